// Size by speed.
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleModuleSteps.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
struct Particle;

// A speed range component that is 0 or less becomes 0 (a NaN stays NaN).
inline float ClampParticleSpeedRange(float v)
{
    return v <= 0.0f ? 0.0f : v;
}

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(SizeBySpeedModule)

    explicit SizeBySpeedModule(MemLabelId label) : curve(label), y(label), z(label) { ResetDefaults(); }

    void ResetDefaults() override
    {
        enabled = false;
        range = Vector2f(0.0f, 1.0f);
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
        TransferVector2(transfer, range, "range");
        range.x = ClampParticleSpeedRange(range.x);
        range.y = ClampParticleSpeedRange(range.y);
        TransferParticleBool(transfer, separateAxes, "separateAxes");
        transfer.Align();
    }

    // size = source * max(multiplier at the particle's normalised speed, 0) for [first, end), per axis
    // the buffer has; the source is the size itself when sized, else the start size.
    void Update(ParticleSystemParticles& ps, size_t first, size_t end, bool sized) const;
    void RunSizeStep(SizeStep& s) const;
    // Scales size (x only unless axes3D) for the particle held in record.
    void EvaluateSingle(const Particle& record, bool axes3D, float size[3]) const;

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    Vector2f range;
    bool separateAxes;
};
