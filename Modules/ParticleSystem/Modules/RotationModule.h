// Rotation over lifetime: angular velocity curves.
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleModuleSteps.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;

// Pi / 4: 45 degrees per second.
constexpr float kDefaultParticleRotationSpeed = 0.7853982f;

class RotationModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(RotationModule)

    explicit RotationModule(MemLabelId label) : x(label), y(label), curve(label) { ResetDefaults(); }

    void ResetDefaults() override
    {
        enabled = false;
        separateAxes = false;
        x.Reset(kMMCScalar, 0.0f);
        y.Reset(kMMCScalar, 0.0f);
        curve.Reset(kMMCScalar, kDefaultParticleRotationSpeed);
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        TransferModuleBase(transfer);
        TransferMinMaxCurve(transfer, x, "x");
        TransferMinMaxCurve(transfer, y, "y");
        TransferMinMaxCurve(transfer, curve, "curve");
        TransferParticleBool(transfer, separateAxes, "separateAxes");
        transfer.Align();
    }

    // Adds the angular velocity at each particle's age to its rotational speed for [first, end); a
    // particle turns the other way when its sign draw is not above flip.
    void Update(ParticleSystemParticles& ps, float flip, size_t first, size_t end) const;
    void RunBeforeIntegration(const BeforeIntegrationStep& s) const { Update(s.ps, s.rotationFlip, s.first, s.end); }

    // Whether the closed form below covers the settings: integrable speeds.
    bool HasClosedForm() const;
    // Adds the angle the speed turned each particle of [first, end) by since its birth.
    void UpdateProcedural(ParticleSystemParticles& ps, float flip, size_t first, size_t end) const;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes;
};
