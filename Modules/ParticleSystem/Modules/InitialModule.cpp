/*
 * Gives new particles their start values and applies gravity to living ones. StartParticles fills
 * a range of the store, StartPendingEmission adds particles that are already partly aged, and both
 * hand the shared part to StartGroupRest; FillParticleRecords instead completes separate records
 * whose fields the caller may have set. All of them draw from the one generator that ResetSeed
 * seeds, so the order of draws decides which values a particle gets. Work runs in groups of four
 * lanes, and a partial last group is written in full, so the arrays need room for the whole group.
 */
#include "Modules/ParticleSystem/Modules/InitialModule.h"

#include <algorithm>
#include <atomic>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/Physics/Public/PhysicsModule.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    std::atomic<bool> g_DefaultGravityWarned{false};
    const float kNoBirthVelocity[3] = {0.0f, 0.0f, 0.0f};

    // Four lanes of one float.
    inline void SplatLanes(float v, float out[4])
    {
        out[0] = out[1] = out[2] = out[3] = v;
    }

    // The setting at the emission time with one fresh draw of the generator (taken whatever the mode).
    inline void DrawAndEvaluate(RandState4& random, const MinMaxCurve& curve, const float time[4], float out[4])
    {
        // Drawing even for a constant keeps the generator in step: switching one curve's mode does
        // not shift the values that later settings receive.
        float r[4];
        random.DrawFloat(r);
        EvaluateMinMaxCurveLanes(curve, time, r, out);
    }

    inline uint8_t MultiplyChannelRounded(uint8_t c, uint8_t o)
    {
        // Divides by 255 with rounding, without a division. For 128 * 128, x is 16512, x >> 8 is
        // 64, and 16576 >> 8 gives 64 (16384 / 255 is 64.25). A factor of 255 returns the other
        // channel unchanged.
        const uint32_t x = uint32_t(c) * uint32_t(o) + 128u;
        return static_cast<uint8_t>((x + (x >> 8)) >> 8);
    }

    inline void SetLanes(ParticleFloatArray& array, size_t j, float v)
    {
        // Writes j to j + 3 without a bounds check, so the array must be padded past the last
        // particle.
        float* p = array.data() + j;
        p[0] = p[1] = p[2] = p[3] = v;
    }
}

Vector3f InitialModule::GetGravity() const
{
    // The test reads only the scalar, whatever the modifier's mode, so a curve with scalar 0 also
    // gives no gravity.
    if (gravityModifier.scalar == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f gravity;
    if (GetPhysicsModule().GetGravity(gravity))
        return gravity;
    constexpr int kDefaultGravityLogLine = 58;
    // exchange returns the previous value, so just one caller sees false and logs, even when
    // several threads get here together.
    if (!g_DefaultGravityWarned.exchange(true))
        LUDEX_LOG_AT(kLogModeScriptingWarning, "./Modules/ParticleSystem/Modules/InitialModule", kDefaultGravityLogLine,
            "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default "
            "value  of 9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix this.");
    return Vector3f(0.0f, -9.81f, 0.0f);
}

void InitialModule::ResetSeed(const ParticleSystemReadOnlyState& settings)
{
    random.Seed(settings.randomSeed);
}

void InitialModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    ParticleSystemParticles& ps, size_t first, size_t end, const float dt[4], bool rotationModulesRun)
{
    const float tn = state.playbackTime / settings.lengthInSec;
    // Runs before the empty-range return, so the default-gravity warning can appear even when
    // there is nothing to move.
    const Vector3f g = GetGravity();
    if (first >= end)
        return;
    // Gravity is a world-space vector. Unless moveWithTransform is 1, velocities are kept in the
    // system's local space, so gravity has to be turned by worldToLocal before it is added.
    const bool toLocal = settings.moveWithTransform != 1;
    const int mode = gravityModifier.minMaxState;
    // These two modes give each particle its own modifier, so the multiplication happens per
    // particle. The other modes share one modifier, which is folded into the velocity step once
    // per lane.
    if (mode == kMMCTwoCurves || mode == kMMCTwoConstants)
    {
        // Per particle: G' = M * (g * dt), times the modifier at tn with the particle's own factor.
        float G[3][4];
        for (int lane = 0; lane < 4; ++lane)
        {
            // Each lane has its own time step, so the velocity step is worked out per lane and
            // reused for every group: the particle at j + lane moves by dt[lane].
            Vector3f v(g.x * dt[lane], g.y * dt[lane], g.z * dt[lane]);
            if (toLocal)
                v = state.worldToLocal.MultiplyVector3(v);
            G[0][lane] = v.x;
            G[1][lane] = v.y;
            G[2][lane] = v.z;
        }
        float t[4];
        SplatLanes(tn, t);
        for (size_t j = first; j < end; j += 4)
        {
            float r[4], m[4];
            // Derived from the particle's stored seed rather than the generator, so a particle
            // keeps the same factor from update to update and no start-value draw is used up.
            for (int lane = 0; lane < 4; ++lane)
                r[lane] = SeededRandom01(ps.randomSeed.data()[j + lane], ParticleRandomOffset::kGravityModifier);
            EvaluateMinMaxCurveLanes(gravityModifier, t, r, m);
            for (int c = 0; c < 3; ++c)
            {
                float* v = ps.velocity[c].data() + j;
                for (int lane = 0; lane < 4; ++lane)
                    v[lane] += G[c][lane] * m[lane];
            }
        }
    }
    else if (g.x * g.x + g.y * g.y + g.z * g.z > 9.99999905e-9f)
    {
        // The threshold above is on the squared length, so gravity shorter than about 0.0001 is
        // skipped, as is the zero vector GetGravity returns for a zero scalar. The random factor
        // can be 0 here because the modes that blend by it took the other branch.
        const float m = gravityModifier.Evaluate(tn, 0.0f);
        float V[3][4];
        for (int lane = 0; lane < 4; ++lane)
        {
            Vector3f v(g.x * m * dt[lane], g.y * m * dt[lane], g.z * m * dt[lane]);
            if (toLocal)
                v = state.worldToLocal.MultiplyVector3(v);
            V[0][lane] = v.x;
            V[1][lane] = v.y;
            V[2][lane] = v.z;
        }
        for (size_t j = first; j < end; j += 4)
            for (int c = 0; c < 3; ++c)
            {
                float* v = ps.velocity[c].data() + j;
                for (int lane = 0; lane < 4; ++lane)
                    v[lane] += V[c][lane];
            }
    }
    for (size_t j = first; j < end; j += 4)
        for (int c = 0; c < 3; ++c)
            SetLanes(ps.animatedVelocity[c], j, 0.0f);
    // Without 3D rotation only the z axis (index 2) is in use. When no rotation module runs, the
    // stored speeds are left as they are.
    if (ps.usesRotationalSpeed && rotationModulesRun)
        for (size_t j = first; j < end; j += 4)
            for (int c = ps.uses3DRotation ? 0 : 2; c < 3; ++c)
                SetLanes(ps.rotationalSpeed[c], j, 0.0f);
}

void InitialModule::EvaluateStartColor(const MinMaxGradient& color, const float time[4], const float random[4],
    ColorRGBA32 out[4])
{
    // A mode above kMMGRandomColor is treated as kMMGRandomColor and lands in the default case.
    const int mode = std::min<int>(color.minMaxState, kMMGRandomColor);
    switch (mode)
    {
        case kMMGColor:
        {
            const ColorRGBA32 c = PackParticleColor(color.maxColor);
            out[0] = out[1] = out[2] = out[3] = c;
            return;
        }
        case kMMGGradient:
            // A missing gradient breaks out of the switch to the fallback at the end, which uses
            // the plain maxColor.
            if (color.maxGradient)
            {
                EvaluateGradient4ToColor32(*color.maxGradient, time, out);
                return;
            }
            break;
        case kMMGRandomBetweenTwoColors:
            // Blends in float before packing; the time plays no part. A random value of 0.25 gives
            // a quarter of the way from minColor to maxColor.
            for (int i = 0; i < 4; ++i)
                out[i] = PackParticleColor(color.minColor + (color.maxColor - color.minColor) * random[i]);
            return;
        case kMMGRandomBetweenTwoGradients:
            if (color.maxGradient && color.minGradient)
            {
                ColorRGBA32 lo[4], hi[4];
                EvaluateGradient4ToColor32(*color.minGradient, time, lo);
                EvaluateGradient4ToColor32(*color.maxGradient, time, hi);
                for (int i = 0; i < 4; ++i)
                    out[i] = BlendColor32(lo[i], hi[i], random[i]);
                return;
            }
            break;
        default:
            if (color.maxGradient)
            {
                // The random value takes the place of the time, so 0.25 picks the colour a quarter
                // of the way along the gradient.
                EvaluateGradient4ToColor32(*color.maxGradient, random, out);
                return;
            }
            break;
    }
    const ColorRGBA32 c = PackParticleColor(color.maxColor);
    out[0] = out[1] = out[2] = out[3] = c;
}

void InitialModule::StartGroupRest(ParticleSystemParticles& ps, size_t j, const float T[4], const uint32_t seeds[4],
    const EmissionOverrides& o, const float birthVelocity[3])
{
    // The store's flag says which axes have arrays, the module's flag whether the axes have curves
    // of their own. Both are needed before the extra curves are drawn; with only the store's flag,
    // y and z copy x.
    const bool sizes3D = ps.uses3DSize && size3D;
    const bool rotations3D = ps.uses3DRotation && rotation3D;
    float sx[4], sy[4], sz[4];
    // Draws run in a fixed order: size x (then y and z), rotation z (then x and y), colour.
    // Reordering them changes the look of every system with a given seed.
    DrawAndEvaluate(random, startSize, T, sx);
    for (int lane = 0; lane < 4; ++lane)
        sx[lane] = std::max(sx[lane], 0.0f);
    if (sizes3D)
    {
        DrawAndEvaluate(random, startSizeY, T, sy);
        DrawAndEvaluate(random, startSizeZ, T, sz);
        for (int lane = 0; lane < 4; ++lane)
        {
            sy[lane] = std::max(sy[lane], 0.0f);
            sz[lane] = std::max(sz[lane], 0.0f);
        }
    }
    else
        for (int lane = 0; lane < 4; ++lane)
            sy[lane] = sz[lane] = sx[lane];
    const float* sizes[3] = {sx, sy, sz};
    const int sizeAxes = ps.uses3DSize ? 3 : 1;
    for (int c = 0; c < sizeAxes; ++c)
        for (int lane = 0; lane < 4; ++lane)
        {
            const float s = sizes[c][lane] * o.sizeMultiplier[c];
            ps.startSize[c].data()[j + lane] = s;
            // The current size begins equal to the start size, multiplier included.
            if (ps.usesSize)
                ps.size[c].data()[j + lane] = s;
        }

    float rz[4], sign[4];
    DrawAndEvaluate(random, startRotation, T, rz);
    for (int lane = 0; lane < 4; ++lane)
    {
        // The flip comes from the particle's seed and costs no draw. With
        // randomizeRotationDirection at 0.25, a value of 0.6 keeps +1 and one of 0.1 gives -1, so
        // about a quarter of the particles turn the other way.
        sign[lane] = SeededRandom01(seeds[lane], ParticleRandomOffset::kRotationSign) > randomizeRotationDirection
            ? 1.0f
            : -1.0f;
        // The sign covers the offset too: offset 1, angle 2 and sign -1 give -3.
        ps.rotation[2].data()[j + lane] = (o.rotationOffset[2] + rz[lane]) * sign[lane];
    }
    if (ps.uses3DRotation)
    {
        if (rotations3D)
        {
            float rx[4], ry[4];
            // x and y are drawn after z here, while FillParticleRecords draws x, y, z, so the two
            // paths give different angles from the same generator state.
            DrawAndEvaluate(random, startRotationX, T, rx);
            DrawAndEvaluate(random, startRotationY, T, ry);
            for (int lane = 0; lane < 4; ++lane)
            {
                ps.rotation[0].data()[j + lane] = (o.rotationOffset[0] + rx[lane]) * sign[lane];
                ps.rotation[1].data()[j + lane] = (o.rotationOffset[1] + ry[lane]) * sign[lane];
            }
        }
        else
        {
            SetLanes(ps.rotation[0], j, 0.0f);
            SetLanes(ps.rotation[1], j, 0.0f);
        }
    }
    if (ps.usesRotationalSpeed)
        for (int c = ps.uses3DRotation ? 0 : 2; c < 3; ++c)
            SetLanes(ps.rotationalSpeed[c], j, 0.0f);
    // Each optional array the store keeps is given a start value, so nothing left in the slot
    // passes to the new particle.
    for (int c = 0; c < 3; ++c)
    {
        if (ps.usesInitialVelocity)
            SetLanes(ps.initialVelocity[c], j, birthVelocity[c]);
        if (ps.usesNoiseSum)
            SetLanes(ps.noiseSum[c], j, 0.0f);
        if (ps.usesNoiseValue)
            SetLanes(ps.noiseValue[c], j, 0.0f);
        if (ps.usesAxisOfRotation)
            SetLanes(ps.axisOfRotation[c], j, o.axisOfRotation[c]);
    }
    // 1 is the neutral value for a factor; 0 would stop the particle.
    if (ps.usesSpeedModifier)
        SetLanes(ps.speedModifier, j, 1.0f);
    // Particles of one parent particle's sub-emitter event share its seed: ribbons split by it.
    if (ps.usesRibbonGroup)
        for (int lane = 0; lane < 4; ++lane)
            ps.ribbonGroup.data()[j + size_t(lane)] = o.parentRandomSeed;

    float r[4];
    random.DrawFloat(r);
    ColorRGBA32 colors[4];
    EvaluateStartColor(startColor, T, r, colors);
    for (int lane = 0; lane < 4; ++lane)
    {
        const ColorRGBA32 c = colors[lane];
        const ColorRGBA32 m = o.color;
        // The override colour tints the evaluated one channel by channel, and white leaves it
        // unchanged. The result is stored packed, so readers must unpack it, as the lights module
        // does.
        ps.color.data()[j + lane] = PackParticleColor32(ColorRGBA32(MultiplyChannelRounded(c.r, m.r),
            MultiplyChannelRounded(c.g, m.g), MultiplyChannelRounded(c.b, m.b), MultiplyChannelRounded(c.a, m.a)));
    }

    for (int a = 0; a < ps.emitAccumulatorCount; ++a)
        SetLanes(ps.emitAccumulator[a], j, 0.0f);
    for (int s = 0; s < 2; ++s)
        if (ps.usesCustomData[s])
            for (ParticleFloatArray& array : ps.customData[s])
                SetLanes(array, j, 0.0f);
    // -1 marks a mesh that has not been chosen; FillParticleRecords uses the same value.
    if (ps.usesMeshIndex)
        std::fill(ps.meshIndex.data() + j, ps.meshIndex.data() + j + 4, -1);
    for (size_t lane = j; lane < j + 4; ++lane)
    {
        // The bit sets can be shorter than the padded group, so each lane is checked against their
        // size.
        if (ps.usesLightFlags && lane < ps.lightFlags.size())
            ps.lightFlags.reset(lane);
        if (ps.usesTriggerInside && lane < ps.triggerInside.size())
            ps.triggerInside.reset(lane);
    }
    // Trail storage has a capacity of its own. With room for 10 particles and j at 8, only 8 and 9
    // are cleared.
    if (ps.usesTrails && j < ps.trails.particleCapacity)
        ps.trails.ClearParticles(j, std::min<size_t>(j + 4, ps.trails.particleCapacity));
}

void InitialModule::StartParticles(ParticleSystemParticles& ps, const Matrix4x4f& emission, size_t first,
    const float time[4])
{
    // The store must already have been grown: the new particles are those from first up to its
    // current size.
    const size_t end = ps.array_size();
    if (first >= end)
        return;
    // Elements 8 to 10 of the emission matrix are the direction and 12 to 14 the position. The
    // direction is normalised so that scale in the matrix does not leak into the velocity, which
    // is left at unit length; startSpeed is not applied here.
    const float axis[3] = {emission.m_Data[8], emission.m_Data[9], emission.m_Data[10]};
    float n[3];
    NormalizeParticleVector(axis, n);
    const float p[3] = {emission.m_Data[12], emission.m_Data[13], emission.m_Data[14]};
    float T[4] = {time[0], time[1], time[2], time[3]};
    // A finite emission time replaces all four lane times; any other value means no override.
    if (std::isfinite(overrides.emissionTime))
        SplatLanes(overrides.emissionTime, T);

    for (size_t j = first; j < end; j += 4)
    {
        uint32_t seeds[4];
        // Seeds come first because StartGroupRest needs them for the rotation sign.
        random.Draw(seeds);
        std::copy(seeds, seeds + 4, ps.randomSeed.data() + j);
        for (int c = 0; c < 3; ++c)
        {
            SetLanes(ps.position[c], j, p[c]);
            SetLanes(ps.velocity[c], j, n[c]);
            SetLanes(ps.animatedVelocity[c], j, 0.0f);
        }
        SetLanes(ps.agePercent, j, 0.0f);

        float L[4];
        DrawAndEvaluate(random, startLifetime, T, L);
        // The lifetime is stored inverted, and the floor keeps the inverse finite. A lifetime of 5
        // with a multiplier of 0.5 becomes 2.5 and is stored as 0.4.
        for (int lane = 0; lane < 4; ++lane)
            ps.invStartLifetime.data()[j + lane] = 1.0f / std::max(L[lane] * overrides.lifetimeMultiplier, 0.00001f);

        StartGroupRest(ps, j, T, seeds, overrides, kNoBirthVelocity);
    }
}

void InitialModule::FillParticleRecords(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    const ParticleSystemParticles& ps, const Matrix4x4f& emission, const EmitParams& params, Particle* records,
    size_t count)
{
    if (count == 0)
        return;
    // Generated fields are written in fours, so records must have room for this many entries: a
    // count of 5 needs 8.
    const size_t padded = RoundUpToFour(count);
    float T[4];
    SplatLanes(state.playbackTime / settings.lengthInSec, T);
    for (size_t i = 0; i < count; ++i)
    {
        Particle& record = records[i];
        for (int c = 0; c < 3; ++c)
        {
            if (!params.positionSet)
                record.position[c] = emission.m_Data[12 + c];
            // Copied at the length it has in the matrix; StartParticles normalises the same axis.
            if (!params.velocitySet)
                record.velocity[c] = emission.m_Data[8 + c];
            if (!params.rotationalSpeedSet)
                record.angularVelocity[c] = 0.0f;
        }
        if (!params.axisOfRotationSet && ps.usesAxisOfRotation)
        {
            record.axisOfRotation[0] = record.axisOfRotation[1] = 0.0f;
            record.axisOfRotation[2] = 1.0f;
        }
    }
    float v[3][4];
    // Fields are filled one after another over all records, and a field the caller set takes no
    // draws. Setting one therefore changes the random values of the fields after it.
    if (!params.rotationSet)
        for (size_t b = 0; b < padded; b += 4)
        {
            if (ps.uses3DRotation)
            {
                DrawAndEvaluate(random, startRotationX, T, v[0]);
                DrawAndEvaluate(random, startRotationY, T, v[1]);
            }
            else
            {
                SplatLanes(0.0f, v[0]);
                SplatLanes(0.0f, v[1]);
            }
            DrawAndEvaluate(random, startRotation, T, v[2]);
            for (int lane = 0; lane < 4; ++lane)
                for (int c = 0; c < 3; ++c)
                    records[b + lane].rotation[c] = v[c][lane];
        }
    if (!params.startSizeSet)
        for (size_t b = 0; b < padded; b += 4)
        {
            DrawAndEvaluate(random, startSize, T, v[0]);
            if (ps.uses3DSize)
            {
                DrawAndEvaluate(random, startSizeY, T, v[1]);
                DrawAndEvaluate(random, startSizeZ, T, v[2]);
            }
            // Without 3D size, all three axes take x. Negative results are raised to 0.
            for (int lane = 0; lane < 4; ++lane)
                for (int c = 0; c < 3; ++c)
                    records[b + lane].startSize[c] = std::max(ps.uses3DSize ? v[c][lane] : v[0][lane], 0.0f);
        }
    if (!params.startColorSet)
        for (size_t b = 0; b < padded; b += 4)
        {
            float r[4];
            random.DrawFloat(r);
            ColorRGBA32 colors[4];
            EvaluateStartColor(startColor, T, r, colors);
            for (int lane = 0; lane < 4; ++lane)
                records[b + lane].startColor = PackParticleColor32(colors[lane]);
        }
    if (!params.randomSeedSet)
        for (size_t b = 0; b < padded; b += 4)
        {
            uint32_t seeds[4];
            random.Draw(seeds);
            for (int lane = 0; lane < 4; ++lane)
                records[b + lane].randomSeed = seeds[lane];
        }
    // A lifetime from the caller is used as given, without the floor below. Either way remaining
    // equals start, so the particle begins at age zero.
    if (params.startLifetimeSet)
        for (size_t i = 0; i < count; ++i)
            records[i].remainingLifetime = records[i].startLifetime;
    else
        for (size_t b = 0; b < padded; b += 4)
        {
            DrawAndEvaluate(random, startLifetime, T, v[0]);
            for (int lane = 0; lane < 4; ++lane)
            {
                const float L = std::max(v[0][lane], 0.00001f);
                records[b + lane].startLifetime = L;
                records[b + lane].remainingLifetime = L;
            }
        }
    if (!params.meshIndexSet)
        for (size_t i = 0; i < count; ++i)
            records[i].meshIndex = -1;
}

void InitialModule::StartPendingEmission(const ParticleSystemReadOnlyState& settings, ParticleSystemParticles& ps,
    const Matrix4x4f& emission, const Vector3f& birthVelocity, const PendingEmission& record, size_t& next)
{
    const int32_t N = record.count;
    if (N <= 0)
        return;
    const float axis[3] = {emission.m_Data[8], emission.m_Data[9], emission.m_Data[10]};
    float n[3];
    NormalizeParticleVector(axis, n);
    const float p[3] = {emission.m_Data[12], emission.m_Data[13], emission.m_Data[14]};
    float T[4];
    // One record shares one emission time, so all lanes evaluate the curves at the same point of
    // the cycle.
    SplatLanes(record.time / settings.lengthInSec, T);
    const float v[3] = {birthVelocity.x, birthVelocity.y, birthVelocity.z};
    // Default overrides are passed on, so the ones set through SetEmissionOverrides do not affect
    // these particles.
    const EmissionOverrides neutral;
    int64_t left = N;
    // 64-bit counters keep b += 4 from overflowing when the count is close to the 32-bit maximum.
    for (int64_t b = 0; b < N; b += 4, left -= 4)
    {
        float L[4], remaining[4];
        // Drawn before the group can be skipped, because the lifetime decides whether it is. A
        // skipped group uses up this draw but none of the later ones.
        DrawAndEvaluate(random, startLifetime, T, L);
        bool anyAlive = false;
        for (int lane = 0; lane < 4; ++lane)
        {
            L[lane] = std::max(L[lane], 0.000001f);
            const uint64_t i = uint64_t(b) + uint64_t(lane);
            // With spacing 0.1, firstOffset 0.5 and i = 2 the offset is 0.25. A lifetime of 5 and
            // an age of 1 then leave 3.75 seconds.
            const float offset = i < record.spacedCount ? record.spacing * (record.firstOffset + float(i)) : 0.0f;
            remaining[lane] = L[lane] - record.age - offset;
            anyAlive = anyAlive || remaining[lane] > 0.0f;
        }
        // Only a group with no live lane is dropped. In a mixed group the dead particles are
        // written too, with an age of 100 percent or more.
        if (!anyAlive)
            continue;
        const size_t k = next;
        // Advances by the real particles only: a count of 6 adds 4, then 2. All four lanes are
        // still written, so the next record starts on the spare ones and overwrites them.
        next = k + size_t(std::min<int64_t>(left, 4));
        uint32_t seeds[4];
        random.Draw(seeds);
        std::copy(seeds, seeds + 4, ps.randomSeed.data() + k);
        for (int c = 0; c < 3; ++c)
        {
            SetLanes(ps.position[c], k, p[c]);
            SetLanes(ps.velocity[c], k, n[c]);
            SetLanes(ps.animatedVelocity[c], k, 0.0f);
        }
        for (int lane = 0; lane < 4; ++lane)
        {
            // Continuing the example, 3.75 of 5 seconds left gives 25 percent. The lower bound
            // stops a particle with more time left than its lifetime from getting a negative age.
            ps.agePercent.data()[k + lane] = std::max(1.0f - remaining[lane] / L[lane], 0.0f) * 100.0f;
            ps.invStartLifetime.data()[k + lane] = 1.0f / L[lane];
        }
        StartGroupRest(ps, k, T, seeds, neutral, v);
    }
}
