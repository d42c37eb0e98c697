// The main module: start values of new particles, the particle limit and gravity.
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Modules/ParticleSystem/ParticleSystemEmitParams.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;

// Particles a deferred run owes: due at `time` in the cycle, `age` seconds old when emitted; the
// first `spacedCount` of them are spread back by spacing * (firstOffset + index).
struct PendingEmission
{
    float time;
    float age;
    float firstOffset;
    float spacing;
    int32_t count;
    uint64_t spacedCount;
};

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
        overrides = EmissionOverrides();
        inheritVelocity = 0.0f;
    }

    // The gravity the module applies, before the modifier; (0, 0, 0) when the modifier's scalar is 0.
    Vector3f GetGravity() const;
    // First update of a range: gravity into the velocity, animated velocity (and, when a rotation
    // module runs, angular velocity) cleared. dt holds one step per lane.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
        ParticleSystemParticles& ps, size_t first, size_t end, const float dt[4], bool rotationModulesRun);
    // Seeds the start-value generator from the system's random seed (entries 367 apart).
    void ResetSeed(const ParticleSystemReadOnlyState& settings);
    void SetEmissionOverrides(const EmissionOverrides& values) { overrides = values; }

    // Start values for particles [first, count) of the store, at normalised time time[0..3].
    void StartParticles(ParticleSystemParticles& ps, const Matrix4x4f& emission, size_t first, const float time[4]);
    // Start values into the fields of `count` records that params leaves unset (batch-wise fields
    // are written up to count rounded up to four).
    void FillParticleRecords(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
        const ParticleSystemParticles& ps, const Matrix4x4f& emission, const EmitParams& params, Particle* records,
        size_t count);
    // Start values for one pending record, written at store index next onwards (groups of four
    // whose particles would all be dead are skipped); next advances by the particles written.
    void StartPendingEmission(const ParticleSystemReadOnlyState& settings, ParticleSystemParticles& ps,
        const Matrix4x4f& emission, const Vector3f& birthVelocity, const PendingEmission& record, size_t& next);
    static void EvaluateStartColor(const MinMaxGradient& color, const float time[4], const float random[4],
        ColorRGBA32 out[4]);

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
    RandState4 random;
    EmissionOverrides overrides;
    // Kept from older data only.
    float inheritVelocity;

private:
    // Sizes, rotations, colour and the optional arrays of the group at j.
    void StartGroupRest(ParticleSystemParticles& ps, size_t j, const float T[4], const uint32_t seeds[4],
        const EmissionOverrides& o, const float birthVelocity[3]);
};
