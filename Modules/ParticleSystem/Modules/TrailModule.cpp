/*
 * Records and ages the position history behind particles that draw a trail. Update advances the
 * module clock, expires old points by ComputeTrailLifetime, then appends the current position if
 * the particle is selected, alive and has moved far enough. Points sit in one ring of maxPoints
 * slots per particle, addressed as i * maxPoints + slot, with startIndex at the oldest, headIndex
 * at the newest and pointCount telling empty from full. Stamps and expiry must use the same clock,
 * the member time.
 */
#include "Modules/ParticleSystem/Modules/TrailModule.h"

#include <algorithm>

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystem.h"

void TrailModule::ResetDefaults()
{
    enabled = false;
    mode = kTrailModeParticles;
    ratio = 1.0f;
    lifetime.Reset(kMMCScalar, 1.0f);
    minVertexDistance = 0.2f;
    textureMode = 0;
    ribbonCount = 1;
    shadowBias = 0.5f;
    worldSpace = false;
    dieWithParticles = true;
    sizeAffectsWidth = true;
    sizeAffectsLifetime = false;
    inheritParticleColor = true;
    generateLightingData = false;
    splitSubEmitterRibbons = false;
    attachRibbonsToTransform = false;
    colorOverLifetime.Reset(0);
    widthOverTrail.Reset(kMMCScalar, 1.0f);
    colorOverTrail.Reset(0);
    resetRequest = false;
    time = 0.0f;
}

// The draw is seeded per particle, so repeated calls agree and the result changes only with age,
// size and the curve.
float TrailModule::ComputeTrailLifetime(const ParticleSystemParticles& ps, size_t i) const
{
    const float t = ps.agePercent[i] * 0.01f;
    const float r = SeededRandom01(ps.randomSeed[i], ParticleRandomOffset::kTrailLifetime);
    float v = lifetime.Evaluate(t, r);
    if (sizeAffectsLifetime)
    {
        const ParticleFloatArray* sizes = ps.usesSize ? ps.size : ps.startSize;
        float size = sizes[0][i];
        if (ps.uses3DSize)
            size = std::max(size, std::max(sizes[1][i], sizes[2][i]));
        v *= size;
    }
    // Dividing by the inverse multiplies by the start lifetime: a curve value of 0.5 and an
    // inverse of 0.25 (4 seconds) give 2 seconds.
    return v / ps.invStartLifetime[i];
}

namespace
{
    void ExpirePoints(ParticleTrails& trails, size_t i, float now, float lifetime)
    {
        const uint64_t ring = trails.maxPoints;
        while (trails.pointCount[i] > 0)
        {
            // The oldest point stays while the one after it lives: the geometry cuts between them.
            const uint64_t oldest = trails.startIndex[i];
            // With now 5, lifetime 1 and stamps 3.5, 3.9 and 4.5, the guard 3.9 has expired, so
            // 3.5 goes; the next guard 4.5 lives, so 3.9 stays.
            const uint64_t guard = trails.pointCount[i] >= 2 ? (oldest + 1) % ring : oldest;
            if (!(now > lifetime + trails.points[i * ring + guard].time))
                return;
            trails.startIndex[i] = (oldest + 1) % ring;
            --trails.pointCount[i];
            if (trails.pointCount[i] == 0)
            {
                trails.startIndex[i] = 0;
                // The head sits one before slot 0, so the next recorded point lands on slot 0,
                // where startIndex points.
                trails.headIndex[i] = ring - 1;
            }
        }
    }
}

void TrailModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    ParticleSystemParticles& ps, size_t first, size_t end, float dt)
{
    ParticleTrails& trails = ps.trails;
    if (resetRequest)
    {
        trails.ClearParticles(0, trails.particleCapacity);
        resetRequest = false;
    }
    time += dt;
    if (!ps.usesTrails || trails.maxPoints == 0)
        return;
    end = std::min<size_t>(end, trails.particleCapacity);
    const bool toWorld = worldSpace && settings.moveWithTransform != 1;
    const float minDistance2 = minVertexDistance * minVertexDistance;
    for (size_t i = first; i < end; ++i)
    {
        // Comes before the selection and age checks, so unselected and dead particles still lose
        // their points.
        if (trails.pointCount[i] > 0)
            ExpirePoints(trails, i, time, ComputeTrailLifetime(ps, i));
        // A draw of exactly 0 would pass the comparison at ratio 0, hence the separate test.
        if (ratio == 0.0f || SeededRandom01(ps.randomSeed[i], ParticleRandomOffset::kTrailRatio) > ratio)
            continue;
        if (ps.agePercent[i] >= 100.0f)
            continue;
        Vector3f p(ps.position[0][i], ps.position[1][i], ps.position[2][i]);
        if (toWorld)
            p = state.localToWorld.MultiplyPoint3(p);
        if (trails.pointCount[i] > 0)
        {
            const ParticleTrailPoint& newest = trails.points[i * trails.maxPoints + trails.headIndex[i]];
            const float dx = p.x - newest.x, dy = p.y - newest.y, dz = p.z - newest.z;
            if (!(dx * dx + dy * dy + dz * dz > minDistance2))
                continue;
        }
        // A full ring doubles instead of overwriting its oldest point; maxPoints is shared, so one
        // long trail grows the ring of every particle.
        if (trails.pointCount[i] == trails.maxPoints)
            trails.Resize(std::max<size_t>(ps.array_capacity(), trails.particleCapacity), int(trails.maxPoints * 2));
        const uint64_t ring = trails.maxPoints;
        const uint64_t slot = (trails.headIndex[i] + 1) % ring;
        trails.points[i * ring + slot] = ParticleTrailPoint{p.x, p.y, p.z, time};
        trails.headIndex[i] = slot;
        ++trails.pointCount[i];
    }
}
