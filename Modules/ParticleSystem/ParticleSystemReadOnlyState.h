// The main settings of a particle system that the simulation only reads.
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Transform/Transform.h"

enum ParticleSystemStopAction
{
    kParticleSystemStopActionNone = 0,
    kParticleSystemStopActionDisable = 1,
    kParticleSystemStopActionDestroy = 2,
    kParticleSystemStopActionCallback = 3,
};

// Transfer clamps single fields but does not check them against each other. After a read, prewarm
// can still be true on a system that does not loop, until CheckConsistency runs.
class ParticleSystemReadOnlyState : public IParticleSystemProperties
{
public:
    explicit ParticleSystemReadOnlyState(MemLabelId label);

    // Leaves moveWithCustomTransform alone.
    void ResetDefaults() override;
    // Not looping: no prewarm; looping with prewarm: no start delay.
    void CheckConsistency();

    // The fields stored inline in the particle system's node, each clamped after it is transferred.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve startDelay;
    float lengthInSec;
    float simulationSpeed;
    uint32_t randomSeed;
    bool autoRandomSeed;
    bool looping;
    bool prewarm;
    bool playOnAwake;
    bool useUnscaledTime;
    bool useRigidbodyForVelocity;
    int32_t stopAction;
    int32_t cullingMode;
    int32_t moveWithTransform;
    int32_t scalingMode;
    PPtr<Transform> moveWithCustomTransform;
    int32_t ringBufferMode;
    Vector2f ringBufferLoopRange;
};

template<class TransferFunction>
void ParticleSystemReadOnlyState::Transfer(TransferFunction& transfer)
{
    using namespace particle_serialize;
    // The version branches below are compiled in for the converting read alone; the other kinds of
    // transfer use the current layout.
    constexpr bool kSafeRead = kIsSafeRead<TransferFunction>;
    transfer.Transfer(lengthInSec, "lengthInSec");
    // The clamp also runs on a write, after the value has gone out, so it corrects the field in
    // memory but not what that write stored.
    lengthInSec = ClampFloat(lengthInSec, 0.05f, 100000.0f);
    transfer.Transfer(simulationSpeed, "simulationSpeed");
    simulationSpeed = ClampFloat(simulationSpeed, 0.0f, 100.0f);
    transfer.Transfer(stopAction, "stopAction");
    stopAction = ClampInt(stopAction, 0, 3);
    transfer.Transfer(cullingMode, "cullingMode");
    cullingMode = ClampInt(cullingMode, 0, 3);
    transfer.Transfer(ringBufferMode, "ringBufferMode");
    ringBufferMode = ClampInt(ringBufferMode, 0, 2);
    TransferVector2(transfer, ringBufferLoopRange, "ringBufferLoopRange");
    ringBufferLoopRange.x = ClampFloat(ringBufferLoopRange.x, 0.0f, 1.0f);
    ringBufferLoopRange.y = ClampFloat(ringBufferLoopRange.y, 0.0f, 1.0f);
    TransferParticleBool(transfer, looping, "looping");
    TransferParticleBool(transfer, prewarm, "prewarm");
    TransferParticleBool(transfer, playOnAwake, "playOnAwake");
    TransferParticleBool(transfer, useUnscaledTime, "useUnscaledTime");
    TransferParticleBool(transfer, autoRandomSeed, "autoRandomSeed");
    TransferParticleBool(transfer, useRigidbodyForVelocity, "useRigidbodyForVelocity");
    transfer.Align();

    bool converted = false;
    if constexpr (kSafeRead)
    {
        // Version 1 stored the start delay as a plain float.
        if (transfer.IsOldVersion(1))
        {
            // Starts from the current scalar, so data without the field keeps it. A stored delay
            // of -2 ends up as a constant curve of 0.
            float delay = startDelay.scalar;
            transfer.Transfer(delay, "startDelay");
            startDelay.Reset(kMMCScalar, AtLeast(delay, 0.0f));
            converted = true;
        }
    }
    if (!converted)
        TransferMinMaxCurveNonNegative(transfer, startDelay, "startDelay");
    transfer.Align();

    converted = false;
    if constexpr (kSafeRead)
    {
        // Up to version 4 the space was a bool: true for local, false for world.
        if (transfer.IsOldVersion(4))
        {
            // Seeded from the current mode; a stored true gives 0 and a stored false gives 1.
            bool local = moveWithTransform == 0;
            TransferParticleBool(transfer, local, "moveWithTransform");
            // Without this test a current mode of 2 would turn into 1 when nothing was read,
            // because the bool cannot express it.
            if (transfer.DidReadLastProperty())
                moveWithTransform = local ? 0 : 1;
            converted = true;
        }
    }
    if (!converted)
        transfer.Transfer(moveWithTransform, "moveWithTransform");
    moveWithTransform = ClampInt(moveWithTransform, 0, 2);
    transfer.Align();
    transfer.Transfer(moveWithCustomTransform, "moveWithCustomTransform");

    if constexpr (kSafeRead)
    {
        // Data of version 1 gets mode 2 without a read, not the 1 that ResetDefaults sets.
        if (transfer.IsOldVersion(1))
            scalingMode = 2;
        else
            transfer.Transfer(scalingMode, "scalingMode");
    }
    else
        transfer.Transfer(scalingMode, "scalingMode");
    scalingMode = ClampInt(scalingMode, 0, 2);

    if constexpr (kSafeRead)
    {
        // Up to version 3 a seed of 0 meant an automatic one, so the flag is derived here and
        // replaces the value transferred above. A stored 0 turns it on; a stored -1 turns it off
        // and gives the seed 4294967295.
        if (transfer.IsOldVersion(3))
        {
            int32_t seed = 0;
            transfer.Transfer(seed, "randomSeed");
            autoRandomSeed = seed == 0;
            randomSeed = static_cast<uint32_t>(seed);
            return;
        }
    }
    // With an automatic seed the stored value is 0 and a read leaves the current seed.
    int32_t stored = autoRandomSeed ? 0 : static_cast<int32_t>(randomSeed);
    transfer.Transfer(stored, "randomSeed");
    if constexpr (TransferFunction::kIsReading)
    {
        // This relies on autoRandomSeed having been transferred earlier, so during a read it
        // already holds the flag that belongs to the stored seed.
        if (!autoRandomSeed)
            randomSeed = static_cast<uint32_t>(stored);
    }
}
