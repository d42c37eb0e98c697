/*
 * Gives a particle system's main settings their starting values and removes prewarm and start
 * delay where they conflict with the looping setting.
 */
#include "Modules/ParticleSystem/ParticleSystemReadOnlyState.h"

ParticleSystemReadOnlyState::ParticleSystemReadOnlyState(MemLabelId label) : startDelay(label)
{
    startDelay.Reset(kMMCScalar, 1.0f);
    // Set here because ResetDefaults does not touch it, so a later reset keeps whatever transform
    // was chosen.
    moveWithCustomTransform = PPtr<Transform>();
    ResetDefaults();
}

void ParticleSystemReadOnlyState::ResetDefaults()
{
    startDelay.Reset(kMMCScalar, 0.0f);
    lengthInSec = 5.0f;
    simulationSpeed = 1.0f;
    randomSeed = 0;
    autoRandomSeed = true;
    looping = true;
    prewarm = false;
    playOnAwake = true;
    useUnscaledTime = false;
    useRigidbodyForVelocity = true;
    stopAction = kParticleSystemStopActionNone;
    cullingMode = 0;
    moveWithTransform = 0;
    scalingMode = 1;
    ringBufferMode = 0;
    ringBufferLoopRange = Vector2f(0.0f, 1.0f);
}

void ParticleSystemReadOnlyState::CheckConsistency()
{
    if (!looping)
        prewarm = false;
    if (looping && prewarm)
        startDelay.Reset(kMMCScalar, 0.0f);
}
