// The main module: start values of new particles, the particle limit and gravity.
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"

class InitialModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(InitialModule)

    explicit InitialModule(MemLabelId label)
        : startLifetime(label)
        , startSpeed(label)
        , startColor(label)
        , startSize(label)
        , startSizeY(label)
        , startSizeZ(label)
        , startRotationX(label)
        , startRotationY(label)
        , startRotation(label)
        , gravityModifier(label)
    {
        ResetDefaults();
    }

    void ResetDefaults() override
    {
        enabled = true;
        randomizeRotationDirection = 0.0f;
        maxNumParticles = 1000;
        size3D = false;
        rotation3D = false;
        gravityModifier.Reset(kMMCScalar, 0.0f);
        startLifetime.Reset(kMMCScalar, 5.0f);
        startSpeed.Reset(kMMCScalar, 5.0f);
        startColor.Reset(kMMGColor);
        startSize.Reset(kMMCScalar, 1.0f);
        startSizeY.Reset(kMMCScalar, 1.0f);
        startSizeZ.Reset(kMMCScalar, 1.0f);
        startRotationX.Reset(kMMCScalar, 0.0f);
        startRotationY.Reset(kMMCScalar, 0.0f);
        startRotation.Reset(kMMCScalar, 0.0f);
        inheritVelocity = 0.0f;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        transfer.SetVersion(3);
        // Always stored as enabled; a read takes the stored value.
        enabled = true;
        TransferModuleBase(transfer);
        TransferMinMaxCurve(transfer, startLifetime, "startLifetime");
        startLifetime.scalar = AtLeast(startLifetime.scalar, 0.0001f);
        startLifetime.minScalar = AtLeast(startLifetime.minScalar, 0.0001f);
        startLifetime.RebuildPolynomial();
        TransferMinMaxCurveClamped(transfer, startSpeed, "startSpeed", -100000.0f, 100000.0f);
        TransferMinMaxGradient(transfer, startColor, "startColor");
        TransferMinMaxCurveClamped(transfer, startSize, "startSize", 0.0f, 100000.0f);
        TransferMinMaxCurveClamped(transfer, startSizeY, "startSizeY", 0.0f, 100000.0f);
        TransferMinMaxCurveClamped(transfer, startSizeZ, "startSizeZ", 0.0f, 100000.0f);
        TransferMinMaxCurveClamped(transfer, startRotationX, "startRotationX", -kMaxRotation, kMaxRotation);
        TransferMinMaxCurveClamped(transfer, startRotationY, "startRotationY", -kMaxRotation, kMaxRotation);
        TransferMinMaxCurveClamped(transfer, startRotation, "startRotation", -kMaxRotation, kMaxRotation);
        transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
        randomizeRotationDirection = ClampFloat(randomizeRotationDirection, 0.0f, 1.0f);
        transfer.Transfer(maxNumParticles, "maxNumParticles");
        maxNumParticles = std::max(maxNumParticles, 0);
        TransferParticleBool(transfer, size3D, "size3D");
        TransferParticleBool(transfer, rotation3D, "rotation3D");
        if constexpr (kIsSafeRead<TransferFunction>)
        {
            if (transfer.IsOldVersion(1))
                transfer.Transfer(inheritVelocity, "inheritVelocity");
        }
        transfer.Align();
        if constexpr (kIsSafeRead<TransferFunction>)
        {
            // Up to version 2 the gravity modifier was a plain float (0 when absent).
            if (transfer.IsOldVersion(2))
            {
                float modifier = 0.0f;
                transfer.Transfer(modifier, "gravityModifier");
                gravityModifier.Reset(kMMCScalar, modifier);
                return;
            }
        }
        TransferMinMaxCurveClamped(transfer, gravityModifier, "gravityModifier", -100000.0f, 100000.0f);
    }

    static constexpr float kMaxRotation = 1745.3292f;

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startSizeY;
    MinMaxCurve startSizeZ;
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotation;
    float randomizeRotationDirection;
    int32_t maxNumParticles;
    bool size3D;
    bool rotation3D;
    MinMaxCurve gravityModifier;
    // Kept from older data only.
    float inheritVelocity;
};
