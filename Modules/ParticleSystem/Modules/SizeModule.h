// Size over lifetime.
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleModuleSteps.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
struct Particle;

class SizeModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(SizeModule)

    explicit SizeModule(MemLabelId label) : curve(label), y(label), z(label) { ResetDefaults(); }

    void ResetDefaults() override
    {
        enabled = false;
        separateAxes = false;
        curve.Reset(kMMCCurve, 1.0f);
        y.Reset(kMMCCurve, 1.0f);
        z.Reset(kMMCCurve, 1.0f);
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        TransferModuleBase(transfer);
        TransferMinMaxCurve(transfer, curve, "curve");
        TransferMinMaxCurve(transfer, y, "y");
        TransferMinMaxCurve(transfer, z, "z");
        TransferParticleBool(transfer, separateAxes, "separateAxes");
        transfer.Align();
    }

    // size = startSize * max(multiplier at the particle's age, 0) for [first, end), per axis the buffer has.
    void Update(ParticleSystemParticles& ps, size_t first, size_t end) const;
    // Writes the sizes when the buffer has them.
    void RunSizeStep(SizeStep& s) const;
    // The same with a chosen vector type (plain lanes are the reference).
    template<class V>
    void UpdateWith(ParticleSystemParticles& ps, size_t first, size_t end) const;
    // Scales size (x only unless axes3D) for the particle held in record.
    void EvaluateSingle(const Particle& record, bool axes3D, float size[3]) const;

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes;
};
