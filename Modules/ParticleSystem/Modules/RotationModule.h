// Rotation over lifetime: angular velocity curves.
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"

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

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes;
};
