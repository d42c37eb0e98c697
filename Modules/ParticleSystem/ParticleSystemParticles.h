// The particle buffer: one structure of arrays per system, indexed by particle, with optional arrays
// that exist only while a module needs them. Every array has room up to the count rounded up to
// a multiple of four, so kernels run whole groups of four.
#pragma once

#include <atomic>
#include <boost/dynamic_bitset.hpp>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Simd/Float4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

typedef dynamic_array<float, 16> ParticleFloatArray;
typedef dynamic_array<uint32_t, 16> ParticleUIntArray;
typedef dynamic_array<int32_t, 16> ParticleIntArray;
typedef boost::dynamic_bitset<uint32_t, stl_allocator<uint32_t, kMemParticlesId, 16>> ParticleBitSet;

inline size_t RoundUpToFour(size_t n)
{
    return (n + 3) & ~size_t(3);
}

// One recorded collision, in world space.
struct ParticleCollisionEvent
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceID;
    int32_t bodyInstanceID;
};

struct ParticleTrailPoint
{
    float x, y, z, time;
};

// Trail points per particle: particle i owns maxPoints consecutive points used as a ring.
struct ParticleTrails
{
    explicit ParticleTrails(MemLabelId label);

    // P particles of K points each (K = -1: the current maxPoints, at least 4); rings are compacted.
    void Resize(size_t particleCapacity, int pointsPerParticle);
    void CopyParticle(size_t dst, size_t src);
    // Empty trails for particles [first, end).
    void ClearParticles(size_t first, size_t end);

    dynamic_array<ParticleTrailPoint> points;
    dynamic_array<uint64_t> headIndex;
    dynamic_array<uint64_t> startIndex;
    dynamic_array<uint64_t> pointCount;
    uint64_t particleCapacity;
    uint64_t maxPoints;
};

// What the add, kill and ageing steps need of the system: its main settings and runtime state.
struct ParticleBufferContext
{
    int32_t ringBufferMode = 0;
    int32_t maxNumParticles = 1000;
    Vector2f ringBufferLoopRange = Vector2f(0.0f, 1.0f);
    // Trails in particle mode that outlive their particle: dead particles wait, still, for their trail.
    bool lingeringTrails = false;
    // The oldest particle in ring order.
    uint32_t* ringBufferIndex = nullptr;
    // Fires the death sub-emitters of one particle before it is removed or overwritten.
    void (*onDeath)(void* user, size_t index) = nullptr;
    void* user = nullptr;
};

class ParticleSystemParticles
{
public:
    explicit ParticleSystemParticles(MemLabelId label);
    ParticleSystemParticles(const ParticleSystemParticles&) = delete;
    ParticleSystemParticles& operator=(const ParticleSystemParticles&) = delete;

    size_t array_size() const { return position[0].size(); }
    size_t array_capacity() const { return position[0].capacity(); }

    void ArrayReserve(size_t capacity);
    void ArrayResize(size_t size);
    void CopyParticle(size_t dst, size_t src);

    void EnableAxisOfRotation();
    void EnableRotationalSpeed();
    void Enable3DRotation();
    void Enable3DSize();
    void EnableSize();
    void EnableInitialVelocity();
    void EnableNoiseSum();
    void EnableNoiseValue();
    void EnableSpeedModifier();
    void EnableRibbonGroup();
    void EnableCustomData(int stream);
    void EnableMeshIndex();
    void SetEmitAccumulatorCount(int count);
    void SetUsesTriggerInside(bool on);
    void SetSendsCollisionEvents(bool on);
    // The lights bit set sized to the capacity, bits clear.
    void EnableLightFlags();
    void EnableTrails(int pointsPerParticle);
    void DisableTrails();

    // Calls f(array) for every present per-particle array.
    template<class F>
    void ForEachArray(F&& f);

    // Shared with the renderer's geometry jobs; the holder that drops the count to 0 destroys.
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // True when this was the last holder.
    bool Release() { return refCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }

    MemLabelId label;
    ParticleFloatArray position[3];
    ParticleFloatArray velocity[3];
    ParticleFloatArray animatedVelocity[3];
    ParticleFloatArray initialVelocity[3];
    ParticleFloatArray axisOfRotation[3];
    ParticleFloatArray rotation[3];
    ParticleFloatArray rotationalSpeed[3];
    ParticleFloatArray startSize[3];
    ParticleFloatArray size[3];
    ParticleUIntArray color;
    ParticleUIntArray randomSeed;
    ParticleUIntArray ribbonGroup;
    ParticleFloatArray agePercent;
    ParticleFloatArray invStartLifetime;
    ParticleFloatArray noiseSum[3];
    ParticleFloatArray noiseValue[3];
    ParticleFloatArray speedModifier;
    ParticleFloatArray emitAccumulator[2];
    ParticleBitSet lightFlags;
    dynamic_array<ParticleCollisionEvent> collisionEvents;
    dynamic_array<int32_t> triggerLists[4];
    ParticleBitSet triggerInside;
    ParticleTrails trails;
    ParticleFloatArray customData[2][4];
    ParticleIntArray meshIndex;

    bool usesAxisOfRotation;
    bool usesRotationalSpeed;
    bool usesSize;
    bool uses3DRotation;
    bool uses3DSize;
    bool usesInitialVelocity;
    bool usesNoiseSum;
    bool usesNoiseValue;
    bool usesSpeedModifier;
    bool usesLightFlags;
    bool usesTrails;
    bool usesCustomData[2];
    bool sendsCollisionEvents;
    bool usesTriggerInside;
    bool usesRibbonGroup;
    bool usesMeshIndex;
    int32_t emitAccumulatorCount;
    std::atomic<int32_t> refCount;

private:
    template<class Array, class T>
    void EnableArray(Array& array, T value);
};

// Reserves room for up to `requested` particles behind the count; writes the number added and the
// first new index, and returns the index from which the caller initialises whole groups of four.
size_t AddParticles(const ParticleBufferContext& context, ParticleSystemParticles& ps, size_t requested,
    size_t& outFirst, size_t& outAdded);
// Moves the new particles down to the old count, sets the final count and applies the ring-buffer mode.
void CommitAddedParticles(const ParticleBufferContext& context, ParticleSystemParticles& ps, size_t alignedStart,
    size_t first, size_t added);
// Removes particle i by moving the last one into its place; the arrays keep their size.
void KillParticle(const ParticleBufferContext& context, ParticleSystemParticles& ps, size_t index, size_t& count);
// Ages, moves and removes the particles of [first, end); dt holds the time step of each lane.
void IntegrateAndKill(const ParticleBufferContext& context, ParticleSystemParticles& ps, size_t first, size_t& end,
    const float dt[4], size_t* pendingCount = nullptr);
// No particles, capacity kept; trigger lists and flags cleared, the ring index back to 0.
void ClearParticles(const ParticleBufferContext& context, ParticleSystemParticles& ps);

// Space conversions of module vectors into the simulation space (columns of four floats).
bool GetSpaceConversion3x3(math::float3x3& toSimulation, math::float3x3& toModule, bool simulationInWorld,
    bool moduleInWorld, const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal);
void GetSpaceConversion4x4(Matrix4x4f& toSimulation, Matrix4x4f& toModule, bool simulationInWorld, bool moduleInWorld,
    const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal);
void GetSpaceConversionScaled3x3(math::float3x3& out, bool simulationInWorld, bool moduleInWorld,
    const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal, const Vector3f& scale);

template<class F>
void ParticleSystemParticles::ForEachArray(F&& f)
{
    for (int c = 0; c < 3; ++c)
    {
        f(position[c]);
        f(velocity[c]);
        f(animatedVelocity[c]);
        if (usesInitialVelocity)
            f(initialVelocity[c]);
        if (usesAxisOfRotation)
            f(axisOfRotation[c]);
        if (c == 2 || uses3DRotation)
            f(rotation[c]);
        if (usesRotationalSpeed && (c == 2 || uses3DRotation))
            f(rotationalSpeed[c]);
        if (c == 0 || uses3DSize)
            f(startSize[c]);
        if (usesSize && (c == 0 || uses3DSize))
            f(size[c]);
        if (usesNoiseSum)
            f(noiseSum[c]);
        if (usesNoiseValue)
            f(noiseValue[c]);
    }
    f(color);
    f(randomSeed);
    if (usesRibbonGroup)
        f(ribbonGroup);
    f(agePercent);
    f(invStartLifetime);
    if (usesSpeedModifier)
        f(speedModifier);
    for (int i = 0; i < emitAccumulatorCount; ++i)
        f(emitAccumulator[i]);
    for (int s = 0; s < 2; ++s)
        if (usesCustomData[s])
            for (ParticleFloatArray& a : customData[s])
                f(a);
    if (usesMeshIndex)
        f(meshIndex);
}
