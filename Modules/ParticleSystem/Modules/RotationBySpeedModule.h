// Rotation by speed.
#pragma once

#include "Modules/ParticleSystem/Modules/RotationModule.h"
#include "Modules/ParticleSystem/Modules/SizeBySpeedModule.h"

class ParticleSystemParticles;

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(RotationBySpeedModule)

    explicit RotationBySpeedModule(MemLabelId label) : x(label), y(label), curve(label) { ResetDefaults(); }

    void ResetDefaults() override
    {
        enabled = false;
        range = Vector2f(0.0f, 1.0f);
        separateAxes = false;
        x.Reset(kMMCScalar, 0.0f);
        y.Reset(kMMCScalar, 0.0f);
        // This is the third axis, which turns even when separateAxes is false; x and y start at no
        // rotation.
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
        TransferVector2(transfer, range, "range");
        // Both ends are clamped after the transfer, so a range read from data has passed the limit
        // before Update derives its scale and offset from it.
        range.x = ClampParticleSpeedRange(range.x);
        range.y = ClampParticleSpeedRange(range.y);
    }

    // Adds the angular velocity at each particle's normalised speed to its rotational speed for
    // [first, end), turning the same way as under the rotation module.
    void Update(ParticleSystemParticles& ps, float flip, size_t first, size_t end) const;
    // The sub-step time is not needed here, because Update adds to a speed and not to an angle.
    void RunBeforeIntegration(const BeforeIntegrationStep& s) const { Update(s.ps, s.rotationFlip, s.first, s.end); }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    // The speeds between which a particle's speed is normalised before the curves are read.
    Vector2f range;
    // When false, x and y keep their values but Update passes null in their place.
    bool separateAxes;
};
