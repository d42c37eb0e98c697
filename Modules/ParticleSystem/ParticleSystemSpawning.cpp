// Spawning new particles and emission from scripts.
#include <algorithm>
#include <cmath>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemInternal.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"

namespace
{
    constexpr float kSpawnAgeCap = 100.00001f;
}

// ---- Spawning ----

void ParticleSystem::ApplyStartSpeedAndInheritVelocity(size_t first, size_t end, const Vector3f& emitterVelocity,
    const float times[4], bool applyStartSpeed, bool inherit)
{
    ParticleSystemParticles& ps = *m_Particles;
    const InheritVelocityModule& inheritModule = m_Modules->inheritVelocity;
    const bool inheritNow = inherit && inheritModule.enabled && inheritModule.mode == kInheritVelocityBirth;
    const int inheritMode = inheritModule.curve.minMaxState;
    for (size_t j = first; j < end; j += 4)
    {
        const uint32_t* seeds = ps.randomSeed.data() + j;
        if (applyStartSpeed)
        {
            float r[4], s[4];
            for (int lane = 0; lane < 4; ++lane)
                r[lane] = SeededRandom01(seeds[lane], ParticleRandomOffset::kStartSpeed);
            EvaluateMinMaxCurveLanes(m_Modules->initial.startSpeed, times, r, s);
            for (int c = 0; c < 3; ++c)
                for (int lane = 0; lane < 4; ++lane)
                    ps.velocity[c].data()[j + lane] *= s[lane];
        }
        if (!inheritNow)
            continue;
        if (inheritMode == kMMCScalar || inheritMode == kMMCTwoConstants)
        {
            float r[4], m[4];
            for (int lane = 0; lane < 4; ++lane)
                r[lane] = SeededRandom01(seeds[lane], ParticleRandomOffset::kInheritVelocity);
            EvaluateMinMaxCurveLanes(inheritModule.curve, times, r, m);
            for (int c = 0; c < 3; ++c)
                for (int lane = 0; lane < 4; ++lane)
                    ps.velocity[c].data()[j + lane] += m[lane] * (&emitterVelocity.x)[c];
        }
        else if (ps.usesInitialVelocity)
        {
            for (int c = 0; c < 3; ++c)
                for (int lane = 0; lane < 4; ++lane)
                    ps.initialVelocity[c].data()[j + lane] = (&emitterVelocity.x)[c];
        }
    }
}

void ParticleSystem::SpawnParticles(ParticleSystemUpdateData& data, int rateCount, int total, float endTime, float dt,
    float extraTime)
{
    if (total <= 0)
        return;
    ParticleSystemParticles& ps = *m_Particles;
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    ParticleBufferContext context = MakeBufferContext();
    size_t first = 0, added = 0;
    const size_t a = AddParticles(context, ps, static_cast<size_t>(total), first, added);
    if (added == 0)
    {
        CommitAddedParticles(context, ps, a, first, 0);
        return;
    }
    const bool local = settings.moveWithTransform == 0;
    SpawnSource source;
    source.emission = &state.emissionState;
    if (local)
        source.transform.SetIdentity();
    else
        source.transform = state.emitterToWorld;
    source.velocity = local ? Vector3f(0.0f, 0.0f, 0.0f) : state.emitterVelocity;
    source.startTime = (endTime - dt) / settings.lengthInSec;
    source.endTime = endTime / settings.lengthInSec;
    source.dt = dt;
    source.extraTime = extraTime;
    source.inherit = !local;
    source.computeAxis = ps.usesAxisOfRotation;
    InitializeNewParticles(data, source, a, added, rateCount);
    const size_t removed = KillExpiredNewParticles(a, a + added);
    CommitAddedParticles(context, ps, a, first, added - std::min(removed, added));
}

void ParticleSystem::InitializeNewParticles(ParticleSystemUpdateData& data, const SpawnSource& source, size_t a,
    size_t added, int rateCount)
{
    ParticleSystemParticles& ps = *m_Particles;
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    const float u1 = source.endTime;
    const float u0 = source.startTime;
    const float dt = source.dt;
    const Vector3f& v = source.velocity;

    // Start values for the whole groups from a.
    float t0[4];
    Lanes4(u1, t0);
    m_Modules->initial.StartParticles(ps, source.transform, a, t0);
    const ParticleSystemEmissionState& emission = *source.emission;
    if (m_Modules->shape.enabled)
    {
        ShapeEmitTiming timing;
        if (rateCount > 0)
        {
            timing.step = emission.spacing;
            timing.offset = emission.carry;
        }
        m_Modules->shape.Start(ps, source.transform, state.emitterScale, timing, a, source.computeAxis,
            static_cast<uint32_t>(added));
    }
    if (m_Modules->lights.enabled)
        m_Modules->lights.ChooseParticles(ps, a, added);

    const size_t newEnd = a + added;
    const float speed = settings.simulationSpeed;
    const bool sizesInSteps = SizesInSubSteps();
    for (size_t j = a; j < newEnd; j += 4)
    {
        float A[4], u[4], c[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            const size_t i = j - a + static_cast<size_t>(lane);
            float fraction = i < static_cast<size_t>(std::max(rateCount, 0))
                ? emission.spacing * (emission.carry + static_cast<float>(i))
                : 0.0f;
            fraction = std::clamp(fraction, 0.000001f, 1.0f);
            A[lane] = fraction;
            u[lane] = std::clamp(u1 + fraction * (u0 - u1), 0.0f, 1.0f);
            c[lane] = fraction * dt;
        }
        ApplyStartSpeedAndInheritVelocity(j, j + 4, v, u, true, source.inherit);
        UpdateModulesBeforeIntegration(data, j, std::min(j + 4, newEnd), c, false);
        // New particles record their first trail point where they are born.
        if (m_Modules->trail.RecordsPoints())
            m_Modules->trail.Update(settings, state, ps, j, std::min(j + 4, newEnd), 0.0f);
        for (int lane = 0; lane < 4; ++lane)
        {
            const size_t i = j + static_cast<size_t>(lane);
            float& age = ps.agePercent.data()[i];
            age = std::min(age + c[lane] * 100.0f * ps.invStartLifetime.data()[i], kSpawnAgeCap);
            // Back along the emitter's path to where it was at this particle's emission; no time
            // passes at a simulation speed of 0.
            const float back = speed > 0.0f ? (source.extraTime + A[lane]) * dt / speed : 0.0f;
            const float modifier = ps.usesSpeedModifier ? ps.speedModifier.data()[i] : 1.0f;
            for (int axis = 0; axis < 3; ++axis)
            {
                float& p = ps.position[axis].data()[i];
                p -= (&v.x)[axis] * back;
                const float move = (ps.velocity[axis].data()[i] + ps.animatedVelocity[axis].data()[i]) * c[lane];
                p += ps.usesSpeedModifier ? move * modifier : move;
            }
            if (ps.usesRotationalSpeed)
                for (int axis = ps.uses3DRotation ? 0 : 2; axis < 3; ++axis)
                    ps.rotation[axis].data()[i] += ps.rotationalSpeed[axis].data()[i] * c[lane];
        }
        if (sizesInSteps)
            UpdateSizes(j, j + 4);
        const size_t groupEnd = std::min(j + 4, newEnd);
        if (m_Modules->collision.enabled)
            m_Modules->collision.Update(settings, state, ps, j, groupEnd, c);
        if (m_Modules->sub.enabled)
            m_Modules->sub.Update(state.moduleContext, ps, j, groupEnd, c);
    }
}

size_t ParticleSystem::KillExpiredNewParticles(size_t a, size_t end)
{
    // A particle whose lifetime ended during its catch-up dies now.
    ParticleBufferContext context = MakeBufferContext();
    size_t live = end;
    size_t removed = 0;
    for (size_t i = a; i < live;)
    {
        if (m_Particles->agePercent.data()[i] > 100.0f)
        {
            KillParticle(context, *m_Particles, i, live);
            ++removed;
        }
        else
            ++i;
    }
    return removed;
}

// ---- Script emission ----

void ParticleSystem::StartForEmit()
{
    if (!m_GameObject || !m_GameObject->IsActive())
        return;
    ParticleSystemState& state = *m_State;
    if (state.playState != kParticleSystemPlaying)
    {
        // It plays without emitting of its own; a later Play still restarts it.
        state.playState = kParticleSystemPlaying;
        state.emissionStopped = true;
        state.resetEmitterPosition = true;
        if (state.needRestart && !state.isSubEmitter)
            ResetRandomSeeds();
        UpdateTransform();
        SetTransformInterest(true);
        state.proceduralCapable = IsProceduralCapable();
    }
    AddToManager();
}

void ParticleSystem::UpdateParticleArraysForScript()
{
    // On the main thread, outside an update: the renderer is asked directly.
    const ParticleSystemRenderer* renderer = GetRenderer();
    if (renderer != nullptr && renderer->GetSettings().renderMode == kParticleRenderMesh)
        m_Particles->EnableAxisOfRotation();
    UpdateParticleArrays();
}

void ReadScriptParticle(const ParticleSystemParticles& ps, size_t i, Particle& out)
{
    for (int c = 0; c < 3; ++c)
    {
        out.position[c] = ps.position[c].data()[i];
        out.velocity[c] = ps.velocity[c].data()[i];
        out.animatedVelocity[c] = ps.animatedVelocity[c].data()[i];
        out.initialVelocity[c] = ps.usesInitialVelocity ? ps.initialVelocity[c].data()[i] : 0.0f;
        out.axisOfRotation[c] = ps.usesAxisOfRotation ? ps.axisOfRotation[c].data()[i] : (c == 2 ? 1.0f : 0.0f);
        out.rotation[c] = (c == 2 || ps.uses3DRotation) ? ps.rotation[c].data()[i] : 0.0f;
        out.startSize[c] = ps.startSize[ps.uses3DSize ? c : 0].data()[i];
        // Without angular velocity the caller's words stay as they are.
        if (ps.usesRotationalSpeed)
            out.angularVelocity[c] = (c == 2 || ps.uses3DRotation) ? ps.rotationalSpeed[c].data()[i] : 0.0f;
    }
    out.startColor = ps.color.data()[i];
    out.randomSeed = ps.randomSeed.data()[i];
    out.startLifetime = 1.0f / ps.invStartLifetime.data()[i];
    out.remainingLifetime = out.startLifetime * (1.0f - ps.agePercent.data()[i] * 0.01f);
    out.meshIndex = ps.usesMeshIndex ? ps.meshIndex.data()[i] : -1;
    for (int k = 0; k < 2; ++k)
        out.emitAccumulator[k] = k < ps.emitAccumulatorCount ? ps.emitAccumulator[k].data()[i] : 0.0f;
    out.flags = (ps.uses3DSize ? kParticleFlag3DSize : 0u) | (ps.uses3DRotation ? kParticleFlag3DRotation : 0u);
}

size_t ParticleSystem::CopyToScriptParticles(size_t first, size_t count, Particle* out) const
{
    const size_t live = m_Particles->array_size();
    if (out == nullptr || first >= live)
        return 0;
    count = std::min(count, live - first);
    for (size_t k = 0; k < count; ++k)
        ReadScriptParticle(*m_Particles, first + k, out[k]);
    return count;
}

void ParticleSystem::SetParticlesFromScript(const Particle* records, size_t count, size_t first)
{
    ParticleSystemParticles& ps = *m_Particles;
    for (size_t k = 0; k < count; ++k)
    {
        const Particle& r = records[k];
        const size_t i = first + k;
        for (int c = 0; c < 3; ++c)
        {
            ps.position[c].data()[i] = r.position[c];
            ps.velocity[c].data()[i] = r.velocity[c];
            ps.animatedVelocity[c].data()[i] = r.animatedVelocity[c];
            if (ps.usesAxisOfRotation)
                ps.axisOfRotation[c].data()[i] = r.axisOfRotation[c];
            if (ps.usesInitialVelocity)
                ps.initialVelocity[c].data()[i] = r.initialVelocity[c];
        }
        ps.rotation[2].data()[i] = r.rotation[2];
        if (ps.uses3DRotation)
        {
            ps.rotation[0].data()[i] = r.rotation[0];
            ps.rotation[1].data()[i] = r.rotation[1];
        }
        if (ps.usesRotationalSpeed)
        {
            ps.rotationalSpeed[2].data()[i] = r.angularVelocity[2];
            if (ps.uses3DRotation)
            {
                ps.rotationalSpeed[0].data()[i] = r.angularVelocity[0];
                ps.rotationalSpeed[1].data()[i] = r.angularVelocity[1];
            }
        }
        ps.startSize[0].data()[i] = r.startSize[0];
        if (ps.uses3DSize)
        {
            ps.startSize[1].data()[i] = r.startSize[1];
            ps.startSize[2].data()[i] = r.startSize[2];
        }
        ps.color.data()[i] = r.startColor;
        ps.randomSeed.data()[i] = r.randomSeed;
        const float L = r.startLifetime;
        const float R = r.remainingLifetime;
        float age;
        if (L == 0.0f || std::isinf(L))
            age = 0.0f;
        else if (R <= 0.0f)
            age = kSpawnAgeCap;
        else
            age = (L - R) / L * 100.0f;
        ps.agePercent.data()[i] = age;
        ps.invStartLifetime.data()[i] = 1.0f / L;
        for (int a = 0; a < ps.emitAccumulatorCount; ++a)
            ps.emitAccumulator[a].data()[i] = r.emitAccumulator[a];
        if (ps.usesTriggerInside && i < ps.triggerInside.size())
            ps.triggerInside.reset(i);
        if (ps.usesMeshIndex)
            ps.meshIndex.data()[i] = r.meshIndex;
    }
}

namespace
{
    bool NonZero3(const float v[3])
    {
        return v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f;
    }

    // Turns on the arrays a script record asks for.
    void EnableArraysForRecord(ParticleSystemParticles& ps, ParticleSystemState& state, const Particle& record)
    {
        if (NonZero3(record.angularVelocity))
            ps.EnableRotationalSpeed();
        if (record.flags & kParticleFlag3DRotation)
        {
            ps.Enable3DRotation();
            state.emitted3DRotation = true;
        }
        if (record.flags & kParticleFlag3DSize)
        {
            ps.Enable3DSize();
            state.emitted3DSize = true;
        }
        if (record.flags & kParticleFlagMeshIndex)
            ps.EnableMeshIndex();
        if (NonZero3(record.axisOfRotation))
            ps.EnableAxisOfRotation();
    }

    float LargestStartSize(const Particle& record)
    {
        return std::max({record.startSize[0], record.startSize[1], record.startSize[2]});
    }
}

void ParticleSystem::Emit(int count)
{
    if (count <= 0)
        return;
    StartForEmit();
    UpdateParticleArraysForScript();
    ParticleSystemState& state = *m_State;
    const Matrix4x4f localToWorld = state.localToWorld, worldToLocal = state.worldToLocal,
                     emitterToWorld = state.emitterToWorld;
    const Vector3f emitterScale = state.emitterScale, simulationScale = state.simulationScale;
    UpdateTransform();
    ParticleSystemUpdateData data;
    data.system = this;
    data.readOnlyState = m_ReadOnlyState;
    data.state = m_State;
    const size_t before = m_Particles->array_size();
    ShapeModule& shape = m_Modules->shape;
    if (shape.enabled)
        shape.PrepareForUpdate(GetInstanceID(), m_State->worldToLocal);
    SpawnParticles(data, 0, count, state.playbackTime, 0.0f, 0.0f);
    shape.ReleaseUpdateData();
    if (!SizesInSubSteps())
        UpdateSizes(before & ~size_t(3), m_Particles->array_size());
    state.localToWorld = localToWorld;
    state.worldToLocal = worldToLocal;
    state.emitterToWorld = emitterToWorld;
    state.emitterScale = emitterScale;
    state.simulationScale = simulationScale;
}

void ParticleSystem::EmitWithParams(const EmitParams& params, int count)
{
    if (count <= 0)
        return;
    ParticleSystemState& state = *m_State;
    ParticleSystemParticles& ps = *m_Particles;
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    state.scriptEmitted = true;
    StartForEmit();
    UpdateParticleArraysForScript();
    UpdateTransform();
    EnableArraysForRecord(ps, state, params.particle);

    // Without a ring buffer only the free room is filled: records for the rest would be dropped, and a
    // script's huge count would not fit in memory.
    ParticleBufferContext context = MakeBufferContext();
    size_t wanted = static_cast<size_t>(count);
    if (context.ringBufferMode == 0)
    {
        const size_t maximum = static_cast<size_t>(std::max(context.maxNumParticles, 0));
        wanted = std::min(wanted, maximum - std::min(ps.array_size(), maximum));
    }
    const size_t padded = RoundUpToFour(wanted);
    dynamic_array<Particle> records(kMemTempAlloc);
    records.resize_uninitialized(padded);
    const bool world = settings.moveWithTransform == 1;
    for (size_t i = 0; i < padded; ++i)
    {
        records[i] = params.particle;
        for (int c = 0; c < 3; ++c)
            records[i].initialVelocity[c] = world ? (&state.emitterVelocity.x)[c] : 0.0f;
    }
    Matrix4x4f transform;
    if (settings.moveWithTransform == 0)
        transform.SetIdentity();
    else
        transform = state.emitterToWorld;
    m_Modules->initial.FillParticleRecords(settings, state, ps, transform, params, records.data(), wanted);
    for (size_t i = 0; i < wanted; ++i)
    {
        records[i].remainingLifetime = std::min(records[i].remainingLifetime, records[i].startLifetime);
        state.maxScriptEmittedSize = std::max(state.maxScriptEmittedSize, LargestStartSize(records[i]));
    }

    size_t first = 0, added = 0;
    const size_t a = AddParticles(context, ps, wanted, first, added);
    SetParticlesFromScript(records.data(), added, a);
    for (size_t i = a + added; i < RoundUpToFour(a + added); ++i)
        SetParticlesFromScript(records.data(), 1, i);
    ShapeModule& shape = m_Modules->shape;
    if (added > 0 && shape.enabled && (!params.positionSet || params.applyShapeToPosition))
    {
        // All at the current time; the axis only when the caller left it unset. The shape's running
        // generator places them: one reseeded from the system's seed on every call would put each
        // call's particles on the same points.
        shape.PrepareForUpdate(GetInstanceID(), m_State->worldToLocal);
        shape.Start(ps, transform, state.emitterScale, ShapeEmitTiming(), a,
            !params.axisOfRotationSet && ps.usesAxisOfRotation, static_cast<uint32_t>(added));
        shape.ReleaseUpdateData();
        if (params.velocitySet)
            for (size_t i = a; i < a + added; ++i)
                for (int c = 0; c < 3; ++c)
                    ps.velocity[c].data()[i] = params.particle.velocity[c];
    }
    if (added > 0)
    {
        // The lights module picks the lit ones by its ratio, as for its own emission.
        const bool lightsChoose = m_Modules->lights.enabled;
        if (lightsChoose)
            m_Modules->lights.ChooseParticles(ps, a, added);
        for (size_t i = a; i < RoundUpToFour(a + added); ++i)
        {
            if (!lightsChoose && ps.usesLightFlags && i < ps.lightFlags.size())
                ps.lightFlags.reset(i);
            for (int s = 0; s < 2; ++s)
                if (ps.usesCustomData[s])
                    for (ParticleFloatArray& array : ps.customData[s])
                        array.data()[i] = 0.0f;
        }
        if (ps.usesTrails)
            ps.trails.ClearParticles(a, std::min<size_t>(RoundUpToFour(a + added), ps.trails.particleCapacity));
        float u[4];
        Lanes4(state.playbackTime / settings.lengthInSec, u);
        ApplyStartSpeedAndInheritVelocity(a, a + added, state.emitterVelocity, u, !params.velocitySet, world);
        UpdateSizes(a, a + added);
    }
    CommitAddedParticles(context, ps, a, first, added);
    if (state.playState != kParticleSystemPlaying)
        UpdateBoundsOnMainThread();
}

void ParticleSystem::EmitOld(Particle& record)
{
    ParticleSystemState& state = *m_State;
    ParticleSystemParticles& ps = *m_Particles;
    state.scriptEmitted = true;
    record.remainingLifetime = std::min(record.remainingLifetime, record.startLifetime);
    state.maxScriptEmittedSize = std::max(state.maxScriptEmittedSize, LargestStartSize(record));
    if (!(record.remainingLifetime > 0.0f))
        return;
    StartForEmit();
    UpdateParticleArraysForScript();
    EnableArraysForRecord(ps, state, record);
    const size_t count = ps.array_size();
    ParticleBufferContext context = MakeBufferContext();
    size_t first = 0, added = 0;
    const size_t a = AddParticles(context, ps, 1, first, added);
    if (added == 0)
    {
        CommitAddedParticles(context, ps, a, first, 0);
        return;
    }
    const bool world = m_ReadOnlyState->moveWithTransform == 1;
    for (int c = 0; c < 3; ++c)
        record.initialVelocity[c] = world ? (&state.emitterVelocity.x)[c] : 0.0f;
    for (size_t i = a; i < RoundUpToFour(a + 1); ++i)
        SetParticlesFromScript(&record, 1, i);
    CommitAddedParticles(context, ps, a, first, 1);
    UpdateSizes(count & ~size_t(3), ps.array_size());
    if (state.playState != kParticleSystemPlaying)
        UpdateBoundsOnMainThread();
}
