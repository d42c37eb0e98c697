// The exchange form of one particle between scripts and the buffer, and the emission parameters
// that say which of its fields the caller set.
#pragma once

#include <cstdint>

struct Particle
{
    float position[3];
    float velocity[3];
    float animatedVelocity[3];
    float initialVelocity[3];
    float axisOfRotation[3];
    float rotation[3];
    float angularVelocity[3];
    float startSize[3];
    uint32_t startColor;
    uint32_t randomSeed;
    float remainingLifetime;
    float startLifetime;
    int32_t meshIndex;
    float emitAccumulator[2];
    // Bit 0: three-axis size, bit 1: three-axis rotation, bit 2: mesh index given.
    uint32_t flags;
};
static_assert(sizeof(Particle) == 128, "the script particle record is 32 words");

enum ParticleFlagBits : uint32_t
{
    kParticleFlag3DSize = 1,
    kParticleFlag3DRotation = 2,
    kParticleFlagMeshIndex = 4,
};

// Non-zero bytes mark the fields of `particle` that the caller set.
struct EmitParams
{
    Particle particle;
    uint8_t positionSet;
    uint8_t velocitySet;
    uint8_t axisOfRotationSet;
    uint8_t rotationSet;
    uint8_t rotationalSpeedSet;
    uint8_t startSizeSet;
    uint8_t startColorSet;
    uint8_t randomSeedSet;
    uint8_t startLifetimeSet;
    uint8_t meshIndexSet;
    uint8_t applyShapeToPosition;
};
static_assert(sizeof(EmitParams) >= 139, "one byte per flag after the record");
