// The simulation step of one system (sub-steps, emission, module passes, integration, sizes and
// bounds) and the synchronous simulation used for prewarm.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Modules/ParticleSystem/ParticleSystemInternal.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    float MaximumParticleStep(const ParticleSystemUpdateData& data, float dt)
    {
        const ITimeSource& time = GetTimeSource();
        return GetMaximumParticleStep(data.updateFlags, dt, FixedParticleStep(*data.readOnlyState),
            time.GetMaximumParticleTimestep(), time.IsRegistered() && IsWorldPlaying());
    }

    // Each particle's tail point: position - v * (velocity scale + size * length scale / |v|).
    template<class Grow>
    void GrowByStretchedTails(const ParticleSystemParticles& ps, const ParticleBoundsRendererView& view, Grow&& grow)
    {
        const ParticleFloatArray* sizes = ps.usesSize ? ps.size : ps.startSize;
        const int lengthAxis = ps.uses3DSize ? 1 : 0;
        for (size_t i = 0; i < ps.array_size(); ++i)
        {
            Vector3f v;
            for (int c = 0; c < 3; ++c)
                (&v.x)[c] = ps.velocity[c].data()[i] + ps.animatedVelocity[c].data()[i];
            const float q = SqrMagnitude(v);
            const float inv = q > 1e-30f ? 1.0f / std::sqrt(q) : 0.0f;
            const float k = view.velocityScale + sizes[lengthAxis].data()[i] * view.lengthScale * inv;
            const Vector3f p(ps.position[0].data()[i], ps.position[1].data()[i], ps.position[2].data()[i]);
            grow(p - v * k);
        }
    }

    float FixedDeltaTime()
    {
        return GetTimeSource().GetFixedDeltaTime();
    }

    // The largest value a setting can take (0 included for a constant).
    float MinMaxCurveMaximum(const MinMaxCurve& curve)
    {
        switch (curve.minMaxState)
        {
            case kMMCScalar: return std::max(0.0f, curve.scalar);
            case kMMCTwoConstants: return std::max(curve.minScalar, curve.scalar);
            default:
            {
                std::pair<float, float> range(INFINITY, -INFINITY);
                if (curve.maxCurve)
                    CalculateCurveValueRange(range, curve.maxCurve->curve);
                if (curve.minMaxState == kMMCTwoCurves && curve.minCurve)
                    CalculateCurveValueRange(range, curve.minCurve->curve);
                if (!(range.second >= range.first))
                    return 0.0f;
                return std::max(range.first * curve.scalar, range.second * curve.scalar);
            }
        }
    }
}

float GetMaximumParticleStep(int32_t updateFlags, float dt, float fixedDeltaTime, float maximumParticleTimestep,
    bool worldPlaying)
{
    if (updateFlags & kParticleUpdateFixedStep)
        return worldPlaying ? fixedDeltaTime : 0.02f;
    if (maximumParticleTimestep > 0.0f && dt > maximumParticleTimestep)
        return dt / std::ceil(dt / maximumParticleTimestep);
    return dt;
}

float FixedParticleStep(const ParticleSystemReadOnlyState& settings)
{
    const ITimeSource& time = GetTimeSource();
    return settings.useUnscaledTime ? time.GetFixedUnscaledDeltaTime() : time.GetFixedDeltaTime();
}

float EnlargedParticleStep(float remaining, float previous, float step, float length)
{
    const float limit = remaining > 10.0f ? 1.0f : (remaining > 5.0f ? 0.2f : 0.0f);
    if (limit == 0.0f)
        return step;
    return previous > limit ? previous : std::min(length, limit);
}

// ---- Configuration ----

void ParticleSystem::UpdateParticleArrays()
{
    ParticleSystemParticles& ps = *m_Particles;
    ParticleSystemModuleSet& modules = *m_Modules;
    bool wants3DSize = false, wants3DRotation = false;
    if (modules.initial.rotation3D || (modules.shape.enabled && modules.shape.alignToDirection) ||
        (modules.rotation.enabled && modules.rotation.separateAxes) ||
        (modules.rotationBySpeed.enabled && modules.rotationBySpeed.separateAxes))
        wants3DRotation = true;
    if (modules.initial.size3D || (modules.size.enabled && modules.size.separateAxes) ||
        (modules.sizeBySpeed.enabled && modules.sizeBySpeed.separateAxes))
        wants3DSize = true;
    if (wants3DRotation)
        ps.Enable3DRotation();
    if (wants3DSize)
        ps.Enable3DSize();
    if (modules.rotation.enabled || modules.rotationBySpeed.enabled)
        ps.EnableRotationalSpeed();
    if (modules.size.enabled || modules.sizeBySpeed.enabled)
        ps.EnableSize();
    const MinMaxCurve& inherit = modules.inheritVelocity.curve;
    if (modules.inheritVelocity.enabled && modules.inheritVelocity.mode == kInheritVelocityBirth &&
        (inherit.minMaxState == kMMCCurve || inherit.minMaxState == kMMCTwoCurves))
        ps.EnableInitialVelocity();
    const ModuleUpdateContext& context = m_State->moduleContext;
    if (modules.noise.enabled && context.rendererUsesNoiseSum)
        ps.EnableNoiseSum();
    if (modules.noise.enabled && context.rendererUsesNoiseValue)
        ps.EnableNoiseValue();
    if (modules.noise.enabled && modules.noise.sizeAmount.scalar > 0.0f)
    {
        ps.EnableNoiseValue();
        ps.EnableSize();
    }
    if (modules.velocity.NeedsSpeedModifier())
        ps.EnableSpeedModifier();
    if (modules.lights.enabled)
        ps.EnableLightFlags();
    if (modules.trail.RecordsPoints() && !ps.usesTrails)
        ps.EnableTrails(-1);
    if (modules.trail.enabled && modules.trail.splitSubEmitterRibbons)
        ps.EnableRibbonGroup();
    // The renderer's mesh mode turns particles about their axis (noted on the main thread).
    if (m_State->moduleContext.bounds.present && m_State->moduleContext.bounds.renderMode == kParticleRenderMesh)
        ps.EnableAxisOfRotation();
    if (modules.trail.enabled && modules.trail.sizeAffectsLifetime)
        ps.EnableSize();
    if (modules.customData.enabled)
        for (int stream = 0; stream < 2; ++stream)
            if (modules.customData.mode[stream] != 0)
                ps.EnableCustomData(stream);
    if (!wants3DSize && !m_State->emitted3DSize)
        ps.uses3DSize = false;
    if (!wants3DRotation && !m_State->emitted3DRotation)
        ps.uses3DRotation = false;
}

// ---- Update ----

void ParticleSystem::Update(ParticleSystemUpdateData& data, int32_t collisionBudget)
{
    ParticleSystem& system = *data.system;
    ParticleSystemState& state = *data.state;
    const ParticleSystemReadOnlyState& settings = *data.readOnlyState;
    state.collisionQueryBudget = static_cast<uint64_t>(std::max((collisionBudget + 3) / 4 * 4, 0));
    if (state.resetEmitterPosition)
    {
        state.previousEmitterPosition = state.emitterToWorld.GetPosition();
        state.resetEmitterPosition = false;
    }
    if (data.deltaTime > 1e-4f)
    {
        const Vector3f p = state.emitterToWorld.GetPosition();
        if (state.hasRigidbodyVelocity)
            state.emitterVelocity =
                (state.rigidbodyPreviousPosition - state.previousEmitterPosition - (state.rigidbodyPosition - p)) /
                    data.deltaTime +
                state.rigidbodyVelocity;
        else
            state.emitterVelocity = (p - state.previousEmitterPosition) / data.deltaTime;
    }
    // The sub-emitters' catch-ups step by this update's flags.
    state.updateFlags = data.updateFlags;
    system.m_Particles->collisionEvents.clear();
    system.UpdateParticleArrays();
    // The first two birth sub-emitters carry their per-particle rate fraction in the buffer.
    const int births = state.moduleContext.SubEmitterCount(kSubEmitterBirth);
    if (births > 0)
        system.m_Particles->SetEmitAccumulatorCount(std::min(births, 2));

    const float dt = data.deltaTime * std::max(settings.simulationSpeed, 0.0f);
    const float maximumStep = MaximumParticleStep(data, dt);
    if (maximumStep < 1e-5f)
        return;
    state.accumulatedTime += dt;
    ShapeModule& shape = system.m_Modules->shape;
    if (shape.enabled)
    {
        // The objects were looked up on the main thread, before this step was scheduled.
        shape.TakeUpdateReferences(system.GetInstanceID());
        shape.AdvancePhases(state.playbackTime / settings.lengthInSec, dt);
    }

    const EmissionModule& emission = system.m_Modules->emission;
    if (!state.emissionStopped && emission.enabled && emission.data.rateOverDistance.scalar > 0.0f)
    {
        const float t = state.accumulatedTime + state.playbackTime;
        const float end = settings.looping ? std::fmod(t, settings.lengthInSec) : std::min(t, settings.lengthInSec);
        const int count = EmitOverDistance(state.emissionState, emission.data, state.emitterVelocity, end, dt,
            settings.lengthInSec);
        system.SpawnParticles(data, count, count, end, dt, 0.0f);
    }
    system.UpdateSimulation(data, maximumStep);
    if ((data.updateFlags & kParticleUpdateProcedural) && !state.pendingEmissions.empty())
        system.ProceduralUpdate();
    shape.ReleaseUpdateData();
    system.UpdateBounds();
}

void ParticleSystem::UpdateImmediate(ParticleSystem& system, int32_t updateFlags, int32_t collisionBudget, float time)
{
    ParticleSystemUpdateData data;
    data.system = &system;
    data.readOnlyState = system.m_ReadOnlyState;
    data.state = system.m_State;
    data.deltaTime = system.m_State->playState == kParticleSystemPlaying ? time : 0.0f;
    data.updateFlags = updateFlags;
    system.UpdateTransform();
    if (system.m_Modules->shape.enabled)
        system.m_Modules->shape.ResolveObjects(system.m_State->worldToLocal);
    system.PrepareModuleContext();
    Update(data, collisionBudget);
    system.ReleaseModuleContext();
    system.FinishUpdate();
}

void ParticleSystem::AdvancePlaybackTime(float dt)
{
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    state.playbackTime += dt;
    if (settings.looping)
    {
        // A step of many loops at once: whole loops off in one go rather than one at a time.
        if (state.playbackTime >= settings.lengthInSec * 16.0f)
        {
            const double loops = std::floor(double(state.playbackTime) / double(settings.lengthInSec));
            state.playbackTime = std::fmod(state.playbackTime, settings.lengthInSec);
            state.loopCount = static_cast<int32_t>(std::min(double(state.loopCount) + loops, 2147483647.0));
        }
        while (state.playbackTime >= settings.lengthInSec)
        {
            state.playbackTime -= settings.lengthInSec;
            ++state.loopCount;
        }
    }
    else
        state.playbackTime = std::min(state.playbackTime, settings.lengthInSec);
}

void ParticleSystem::UpdateSimulation(ParticleSystemUpdateData& data, float maximumStep)
{
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    const bool fixedStep = (data.updateFlags & kParticleUpdateFixedStep) != 0;
    const bool procedural = (data.updateFlags & kParticleUpdateProcedural) != 0;
    const float length = settings.lengthInSec;
    float acc = state.accumulatedTime;
    if (acc >= (fixedStep ? maximumStep : 1e-6f))
    {
        const float p0 = state.playbackTime;
        float previous = maximumStep;
        float step;
        do
        {
            step = std::min(acc, maximumStep);
            if (!(data.updateFlags & kParticleUpdateNoStepEnlargement))
                step = EnlargedParticleStep(acc, previous, step, length);
            const float tFrom = state.playbackTime + (step >= length ? 1e-6f : 0.0f);
            if (state.startDelayRemaining < step)
                AdvancePlaybackTime(step - state.startDelayRemaining);
            const float t1 = state.playbackTime;
            if (!settings.looping && t1 >= length && !state.emissionStopped)
            {
                // Stop emitting; the particles live on.
                state.needRestart = true;
                state.emissionStopped = true;
                state.stopTime = state.frameTime;
            }
            if (procedural)
                for (PendingEmission& pending : state.pendingEmissions)
                    pending.age += step;
            else
                UpdateParticles(data, 0, m_Particles->array_size(), step);
            if (!state.emissionStopped)
            {
                float e = step;
                if (p0 == 0.0f && state.startDelayRemaining > 0.0f)
                {
                    const float delay = state.startDelayRemaining;
                    state.startDelayRemaining = std::max(delay - e, 0.0f);
                    e = std::max(e - delay, 0.0f);
                }
                if (e > 0.0f && m_Modules->emission.enabled)
                {
                    int rateCount = 0;
                    const int total = EmitOverTime(state.emissionState, rateCount, m_Modules->emission.data, tFrom, t1,
                        length);
                    if (procedural)
                        RecordProceduralEmission(total, rateCount, t1, e);
                    else
                        SpawnParticles(data, rateCount, total, t1, e, std::max(acc / step - 1.0f, 0.0f));
                }
            }
            acc = state.accumulatedTime - step;
            // A backlog so large that a step no longer shortens it would never end: drop it.
            if (!(acc < state.accumulatedTime))
                acc = 0.0f;
            state.accumulatedTime = acc;
            // Force fields are culled by the bounds: they follow the particles from step to step.
            if (!procedural && acc >= step && m_Modules->externalForces.enabled)
                UpdateBounds();
            previous = step;
        } while (acc >= (fixedStep ? step : 1e-6f));
    }
    if (!SizesInSubSteps())
        UpdateSizes(0, m_Particles->array_size());
}

void ParticleSystem::UpdateParticles(ParticleSystemUpdateData& data, size_t first, size_t end, float h)
{
    const float dt[4] = {h, h, h, h};
    UpdateModulesBeforeIntegration(data, first, end, dt, true);
    ParticleBufferContext context = MakeBufferContext();
    IntegrateAndKill(context, *m_Particles, first, end, dt);
    UpdateModulesAfterIntegration(data, first, std::min(end, m_Particles->array_size()), h);
}

void ParticleSystem::UpdateModulesBeforeIntegration(ParticleSystemUpdateData& data, size_t first, size_t end,
    const float dt[4], bool firstCall)
{
    if (first >= end)
        return;
    ParticleSystemModuleSet& modules = *m_Modules;
    const bool rotationModulesRun = modules.rotation.enabled || modules.rotationBySpeed.enabled;
    modules.initial.Update(*data.readOnlyState, *data.state, *m_Particles, first, end, dt, rotationModulesRun);
    const BeforeIntegrationStep step{*data.readOnlyState, *data.state, data.state->moduleContext, *m_Particles, first,
        end, dt, firstCall, data.state->playbackTime, modules.initial.randomizeRotationDirection};
    modules.ForEachPlaced<particle_module_list::kBeforeIntegration>([&step](auto& module, const char*) {
        if (module.enabled)
            module.RunBeforeIntegration(step);
    });
}

void ParticleSystem::UpdateModulesAfterIntegration(ParticleSystemUpdateData& data, size_t first, size_t end, float h)
{
    ParticleSystemParticles& ps = *m_Particles;
    if (m_Modules->collision.enabled)
    {
        const float dt[4] = {h, h, h, h};
        m_Modules->collision.Update(*data.readOnlyState, *data.state, ps, first, end, dt);
    }
    if (m_Modules->trigger.enabled)
    {
        const float dt[4] = {h, h, h, h};
        m_Modules->trigger.Update(*data.readOnlyState, *data.state, data.state->moduleContext, ps, first, end, dt);
    }
    if (m_Modules->lights.enabled)
        m_Modules->lights.Update(*m_Modules, *data.readOnlyState, *data.state, ps, first, end);
    TrailModule& trail = m_Modules->trail;
    if (trail.RecordsPoints())
        trail.Update(*data.readOnlyState, *data.state, ps, first, end, h);
    else if (ps.usesTrails)
        ps.trails.ClearParticles(first, std::min<size_t>(RoundUpToFour(end), ps.trails.particleCapacity));
    if (SizesInSubSteps())
        UpdateSizes(first, end);
    if (m_Modules->sub.enabled)
    {
        const float dt[4] = {h, h, h, h};
        m_Modules->sub.Update(data.state->moduleContext, ps, first, end, dt);
    }
}

bool ParticleSystem::SizesInSubSteps() const
{
    const ClampVelocityModule& limit = m_Modules->clampVelocity;
    if (limit.enabled && limit.drag.scalar != 0.0f && limit.multiplyDragByParticleSize)
        return true;
    // Each of these reads the particles' sizes inside the step. The trail step reads them for its
    // points' lifetime only: the width follows the sizes at drawing time.
    return m_Modules->collision.enabled || m_Modules->trigger.enabled ||
        (m_Modules->lights.enabled && m_Modules->lights.sizeAffectsRange) ||
        (m_Modules->trail.RecordsPoints() && m_Modules->trail.sizeAffectsLifetime);
}

void ParticleSystem::UpdateSizes(size_t first, size_t end)
{
    SizeStep step{*m_Particles, first, end, false};
    m_Modules->ForEachPlaced<particle_module_list::kSizes>([&step](auto& module, const char*) {
        if (module.enabled)
            module.RunSizeStep(step);
    });
}

float SrgbByteToLinear(uint8_t value)
{
    const float c = float(value) / 255.0f;
    if (c <= 0.04045f)
        return c / 12.92f;
    // x^p as exp2(p * log2(x)): log2 from the exponent bits and a cubic in the mantissa, exp2 from
    // the integer part and a quadratic in the fraction.
    auto fastPow = [](float x, float p) {
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        const float e = float(int32_t((bits >> 23) & 255u) - 127);
        const float m = float(bits & 0x7FFFFFu) * (1.0f / 8388608.0f);
        const float y = p * (e + (1.4379071f * m + m * m * (0.19438113f * m - 0.6322882f)));
        const float i = std::floor(y);
        const float f = y - i;
        return std::ldexp(1.0f + 0.6822701f * f + 0.31772992f * f * f, int(i));
    };
    const float linear = c < 1.0f ? fastPow((c + 0.055f) / 1.055f, 2.4f) : fastPow(c, 2.2f);
    return std::clamp(linear, 0.0f, 1.0f);
}

void ParticleSystem::UpdateRenderModules(const ParticleSystemModuleSet& modules, const ParticleSystemParticles& ps,
    ColorRGBA32* colors, bool linear)
{
    const size_t count = ps.array_size();
    if (count == 0)
        return;
    std::memcpy(static_cast<void*>(colors), ps.color.data(), RoundUpToFour(count) * sizeof(ColorRGBA32));
    if (modules.color.enabled)
        modules.color.Update(ps, colors);
    if (modules.colorBySpeed.enabled)
        modules.colorBySpeed.Update(ps, colors);
    if (!linear)
        return;
    uint8_t table[256];
    for (int v = 0; v < 256; ++v)
    {
        // Half up on a value in [0, 255.5), as the colour packing does.
        table[v] = static_cast<uint8_t>(
            SrgbByteToLinear(uint8_t(v)) * 255.0f + 0.5f);  // NOLINT(bugprone-incorrect-roundings)
    }
    for (size_t i = 0; i < RoundUpToFour(count); ++i)
        colors[i] = ColorRGBA32(table[colors[i].r], table[colors[i].g], table[colors[i].b], table[colors[i].a]);
}

// ---- Procedural mode ----

void ParticleSystem::RecordProceduralEmission(int total, int rateCount, float endTime, float emittingTime)
{
    ParticleSystemState& state = *m_State;
    int64_t pending = 0;
    for (const PendingEmission& p : state.pendingEmissions)
        pending += p.count;
    int64_t allowed = total;
    if (m_ReadOnlyState->ringBufferMode == 0)
        allowed = std::min<int64_t>(allowed, int64_t(m_Modules->initial.maxNumParticles) - pending);
    if (allowed <= 0)
        return;
    const float carry = state.emissionState.carry;
    const float spacing = state.emissionState.spacing * emittingTime;
    const int64_t x = total - allowed;
    auto append = [&](float age, int64_t count, int64_t spaced) {
        if (count > 0)
            state.pendingEmissions.push_back(
                {endTime, age, carry, spacing, int32_t(count), uint64_t(std::max<int64_t>(spaced, 0))});
    };
    if (x < rateCount)
    {
        append(emittingTime, total - (rateCount - x), 0);
        append(0.0f, rateCount - x, rateCount - x);
    }
    else
        append(emittingTime, rateCount + allowed, 0);
    if (m_ReadOnlyState->ringBufferMode != 0)
    {
        // The newest particles replace the oldest: records wholly past the limit are not kept, so a
        // long run at a high rate cannot grow the records without bound.
        const int64_t limit = std::max<int64_t>(m_Modules->initial.maxNumParticles, 0);
        int64_t kept = pending + total;
        size_t drop = 0;
        while (drop < state.pendingEmissions.size() && kept - state.pendingEmissions[drop].count >= limit)
            kept -= state.pendingEmissions[drop++].count;
        if (drop > 0)
            state.pendingEmissions.erase(state.pendingEmissions.begin(), state.pendingEmissions.begin() + drop);
    }
}

void ParticleSystem::ProceduralUpdate()
{
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    ParticleSystemParticles& ps = *m_Particles;
    InitialModule& initial = m_Modules->initial;
    const bool world = settings.moveWithTransform == 1;
    Vector3f g = initial.GetGravity() * initial.gravityModifier.scalar;
    if (!world)
        g = state.worldToLocal.MultiplyVector3(g);

    size_t total = 0;
    for (const PendingEmission& p : state.pendingEmissions)
        total += size_t(std::max(p.count, 0));
    const size_t start = ps.array_size();
    // Room for the last group of a record that starts past a multiple of four.
    const size_t room = RoundUpToFour(start + total) + 4;
    ps.ArrayReserve((room + 31) & ~size_t(31));
    ps.ArrayResize(room);

    Matrix4x4f transform;
    if (world)
        transform = state.emitterToWorld;
    else
        transform.SetIdentity();
    const Vector3f v = world ? state.emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f);
    // Every regeneration places the particles from the same seed.
    ShapeModule& shape = m_Modules->shape;
    if (shape.enabled)
        shape.ResetSeed(settings.randomSeed);
    size_t next = start;
    for (size_t b = 0; b < state.pendingEmissions.size();)
    {
        const PendingEmission& pending = state.pendingEmissions[b];
        const size_t first = next;
        initial.StartPendingEmission(settings, ps, transform, v, pending, next);
        if (first == next)
        {
            // Nothing of this record is alive any more.
            state.pendingEmissions[b] = state.pendingEmissions.back();
            state.pendingEmissions.pop_back();
            continue;
        }
        if (shape.enabled)
            shape.Start(ps, transform, state.emitterScale, ShapeEmitTiming(), first, ps.usesAxisOfRotation,
                uint32_t(next - first));
        float u[4];
        Lanes4(std::clamp(pending.time / settings.lengthInSec, 0.0f, 1.0f), u);
        ApplyStartSpeedAndInheritVelocity(first, next, v, u, true, world);
        ++b;
    }
    ps.ArrayResize(next);
    if (m_Modules->lights.enabled)
        m_Modules->lights.ChooseParticles(ps, start, next - start);

    // Closed-form motion under gravity over each particle's age, then the expired ones go.
    for (size_t i = start; i < next; ++i)
    {
        const float inv = ps.invStartLifetime.data()[i];
        const float age = inv > 0.0f ? ps.agePercent.data()[i] * 0.01f / inv : 0.0f;
        for (int c = 0; c < 3; ++c)
        {
            const float gc = (&g.x)[c];
            float& velocity = ps.velocity[c].data()[i];
            ps.position[c].data()[i] += velocity * age + 0.5f * gc * age * age;
            velocity += gc * age;
        }
    }
    if (m_Modules->rotation.enabled)
        m_Modules->rotation.UpdateProcedural(ps, initial.randomizeRotationDirection, start, next);
    if (m_Modules->velocity.enabled)
        m_Modules->velocity.ApplySinceBirthRange(settings, state, ps, start, next);
    if (m_Modules->force.enabled)
        m_Modules->force.UpdateProcedural(settings, state, ps, start, next);
    ParticleBufferContext context = MakeBufferContext();
    size_t count = next;
    for (size_t i = start; i < count;)
    {
        if (ps.agePercent.data()[i] > 100.0f)
            KillParticle(context, ps, i, count);
        else
            ++i;
    }
    ps.ArrayResize(count);
    UpdateSizes(0, count);
}

// ---- Bounds ----

float ParticleSystem::LargestParticleSize(const ParticleBoundsRendererView& view) const
{
    const ParticleSystemModuleSet& modules = *m_Modules;
    const InitialModule& initial = modules.initial;
    const MinMaxCurve* start[3] = {&initial.startSize, &initial.startSizeY, &initial.startSizeZ};
    const SizeModule& sizeModule = modules.size;
    const SizeBySpeedModule& bySpeed = modules.sizeBySpeed;
    const bool mesh = view.present && view.renderMode == kParticleRenderMesh;
    const bool axes3D = m_Particles->uses3DSize;
    float largest = 0.0f;
    for (int axis = 0; axis < (axes3D ? 3 : 1); ++axis)
    {
        float s = MinMaxCurveMaximum(*start[axis]);
        if (sizeModule.enabled)
        {
            const MinMaxCurve* curves[3] = {&sizeModule.curve, &sizeModule.y, &sizeModule.z};
            s *= std::max(MinMaxCurveMaximum(*curves[sizeModule.separateAxes ? axis : 0]), 0.0f);
        }
        if (bySpeed.enabled)
        {
            const MinMaxCurve* curves[3] = {&bySpeed.curve, &bySpeed.y, &bySpeed.z};
            s *= std::max(MinMaxCurveMaximum(*curves[bySpeed.separateAxes ? axis : 0]), 0.0f);
        }
        if (mesh)
            s *= axes3D
                ? (&view.meshExtent.x)[axis]
                : std::max({view.meshExtent.x, view.meshExtent.y, view.meshExtent.z});
        largest = std::max(largest, s);
    }
    return largest;
}

void ParticleSystem::UpdateBounds()
{
    ParticleSystemParticles& ps = *m_Particles;
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    const InitialModule& initial = m_Modules->initial;
    const size_t count = ps.array_size();
    const ParticleBoundsRendererView& view = state.moduleContext.bounds;
    Vector3f lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    auto grow = [&lo, &hi](const Vector3f& p) {
        lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    };
    if (count > 0)
    {
        // Spare entries repeat the last particle, so four-wide loops read valid data.
        const size_t padded = std::min(RoundUpToFour(count), ps.array_capacity());
        ps.ForEachArray([count, padded](auto& array) {
            for (size_t i = count; i < padded; ++i)
                array.data()[i] = array.data()[count - 1];
        });
    }
    const bool analytic = state.proceduralCapable && !state.scriptEmitted;
    if (!analytic)
    {
        if (count == 0)
        {
            state.boundsMin = lo;
            state.boundsMax = hi;
            return;
        }
        for (size_t i = 0; i < count; ++i)
            grow(Vector3f(ps.position[0].data()[i], ps.position[1].data()[i], ps.position[2].data()[i]));
        if (view.present && view.renderMode == kParticleRenderStretched)
            GrowByStretchedTails(ps, view, grow);
    }
    else
    {
        // From the settings: travel along +z over the longest life at the start speeds, and the fall.
        const float life = MinMaxCurveMaximum(initial.startLifetime);
        const MinMaxCurve& speed = initial.startSpeed;
        float sMin = std::min(0.0f, speed.scalar), sMax = std::max(0.0f, speed.scalar);
        if (speed.minMaxState == kMMCTwoConstants)
        {
            sMin = std::min(speed.minScalar, speed.scalar);
            sMax = std::max(speed.minScalar, speed.scalar);
        }
        else if (speed.minMaxState != kMMCScalar)
        {
            sMax = MinMaxCurveMaximum(speed);
            MinMaxCurve negated(speed);
            negated.scalar = -speed.scalar;
            sMin = -MinMaxCurveMaximum(negated);
        }
        if (m_Modules->shape.enabled)
        {
            // The region new particles start in, widened along their possible directions.
            lo = hi = Vector3f(0.0f, 0.0f, 0.0f);
            float distances[2] = {sMin * life, sMax * life};
            m_Modules->shape.ExpandBounds(lo, hi, state.emitterScale, distances);
        }
        else
        {
            grow(Vector3f(0.0f, 0.0f, 0.0f));
            grow(Vector3f(0.0f, 0.0f, sMin * life));
            grow(Vector3f(0.0f, 0.0f, sMax * life));
        }
        float box[6];
        if (m_Modules->velocity.enabled)
        {
            m_Modules->velocity.CalculateBoundsExtent(box, state.worldToLocal, life);
            lo = lo + Vector3f(box[0], box[1], box[2]);
            hi = hi + Vector3f(box[3], box[4], box[5]);
        }
        if (m_Modules->force.enabled)
        {
            m_Modules->force.CalculateBounds(box, state.worldToLocal, life);
            lo = lo + Vector3f(box[0], box[1], box[2]);
            hi = hi + Vector3f(box[3], box[4], box[5]);
        }
        Vector3f fall = initial.GetGravity() * (0.5f * initial.gravityModifier.scalar * life * life);
        if (settings.moveWithTransform != 1)
            fall = state.worldToLocal.MultiplyVector3(fall);
        hi = hi + Vector3f(std::max(fall.x, 0.0f), std::max(fall.y, 0.0f), std::max(fall.z, 0.0f));
        lo = lo + Vector3f(std::min(fall.x, 0.0f), std::min(fall.y, 0.0f), std::min(fall.z, 0.0f));
        if (view.present && view.renderMode == kParticleRenderStretched)
        {
            // The longest tail: the fastest particle's stretch plus the largest one's length.
            const float startSize = MinMaxCurveMaximum(initial.startSize);
            const float tail = sMax * std::fabs(view.velocityScale) +
                (sMax > 1e-6f ? startSize * std::fabs(view.lengthScale) : 0.0f);
            lo = lo - Vector3f(tail, tail, tail);
            hi = hi + Vector3f(tail, tail, tail);
        }
    }
    // Grown by the largest particle size, its reach past the pivot and a light's range.
    float size = std::max(LargestParticleSize(view), state.maxScriptEmittedSize);
    if (view.present)
    {
        const float reach = size * view.pivotReach;
        lo = lo - Vector3f(reach, reach, reach);
        hi = hi + Vector3f(reach, reach, reach);
    }
    const LightsModule& lights = m_Modules->lights;
    if (lights.enabled)
    {
        // Out to the lights' reach, never inside the particles themselves.
        const SharedLightData* light = lights.GetTemplate();
        size *= std::max((light ? light->m_Range : 1.0f) * MinMaxCurveMaximum(lights.rangeCurve), 1.0f);
    }
    size *= 0.71f;
    if (settings.moveWithTransform == 1)
        size *= std::max({state.simulationScale.x, state.simulationScale.y, state.simulationScale.z});
    const UVModule& uv = m_Modules->uv;
    if (uv.enabled && uv.mode == UVModule::kSprites)
    {
        float factor = 1.0f;
        for (const UVModule::SpriteFrame& frame : uv.spriteFrames)
            factor = std::max({factor, frame.sizeScale[0], frame.sizeScale[1]});
        size *= factor;
    }
    state.boundsMin = lo - Vector3f(size, size, size);
    state.boundsMax = hi + Vector3f(size, size, size);
}

// ---- Simulate and prewarm ----

float ParticleSystem::SubEmitterLifetimeChain(float total, int depth) const
{
    // The longest a particle's descendants can outlive it: each level's longest life after the one
    // that spawned it. A loop of sub-emitters ends at the depth the scheduling allows.
    float longest = total;
    if (depth >= kMaxSubEmitterDepth || !m_Modules->sub.enabled)
        return longest;
    dynamic_array<ParticleSystem*> children(kMemTempAlloc);
    CollectSubEmitters(children);
    for (const ParticleSystem* child : children)
        if (child && child != this)
            longest = std::max(longest,
                child->SubEmitterLifetimeChain(total + MinMaxCurveMaximum(child->m_Modules->initial.startLifetime),
                    depth + 1));
    return longest;
}

void ParticleSystem::RefreshSubEmitterBounds()
{
    dynamic_array<ParticleSystem*> children(kMemTempAlloc);
    CollectSubEmitters(children);
    for (ParticleSystem* child : children)
    {
        if (!child || child == this)
            continue;
        SyncJobs(*child, false);
        child->UpdateTransform();
        child->PrepareModuleContext();
        child->UpdateBounds();
        child->ReleaseModuleContext();
        if (ParticleSystemRenderer* renderer = child->GetRenderer())
            renderer->SetTransformDirty();
    }
}

bool ParticleSystem::ComputeSimulationSpan(float x, float& span)
{
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    const float fixed = FixedDeltaTime();
    const MinMaxCurve& lifetime = m_Modules->initial.startLifetime;
    const float lifeMax = MinMaxCurveMaximum(lifetime);
    const float D = settings.lengthInSec;
    if (!settings.looping && lifeMax + D < x)
        return false;
    const float life = m_Modules->sub.enabled ? SubEmitterLifetimeChain(lifeMax, 0) : lifeMax;
    const float frac = std::fmod(x, fixed);
    span = frac + life;
    float skipped = x - life - frac;
    if (!settings.prewarm)
    {
        span = std::min(span, x);
        skipped = std::max(skipped, 0.0f);
    }
    span = span / std::max(settings.simulationSpeed, 0.001f);
    const float unwrapped = skipped;
    if (skipped < 0.0f)
        skipped += D * std::ceil(-skipped / D);
    state.playbackTime = std::fmod(skipped, D);
    const float end = skipped + std::fabs(unwrapped);
    if (!(fixed + skipped > skipped) || !(fixed + end > end))
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too "
            "large value.");
        return false;
    }
    return true;
}

void ParticleSystem::Simulate(int32_t flags, float time)
{
    ParticleSystemState& state = *m_State;
    SyncJobs(*this, false);
    if (!(flags & kParticleSimulateRestart))
    {
        state.playState = kParticleSystemPlaying;
        UpdateImmediate(*this, flags & 5, 0, time);
    }
    else
    {
        ResetRandomSeeds();
        state.needRestart = true;
        state.emissionStopped = true;
        state.stopTime = 0.0;
        Clear();
        Play(false);
        float x = 0.0f;
        if (!(flags & kParticleSimulateExtraSpan))
        {
            x = time;
            if (state.playbackTime == 0.0f)
            {
                const float delay = std::min(state.startDelayRemaining, x);
                state.startDelayRemaining -= delay;
                x -= delay;
            }
        }
        float span = 0.0f;
        if (!ComputeSimulationSpan(x, span))
        {
            state.needRestart = true;
            state.emissionStopped = true;
            state.stopTime = 0.0;
            Clear();
            RemoveFromManager();
            return;
        }
        // A run that starts part way into a loop has its delay behind it: a delay left pending there
        // would hold the playback time forever, since only a run still at time 0 consumes it.
        if (state.playbackTime != 0.0f)
            state.startDelayRemaining = 0.0f;
        state.playState = kParticleSystemPlaying;
        state.pendingEmissions.clear();
        const bool procedural = state.proceduralCapable && !state.scriptEmitted;
        UpdateImmediate(*this, (flags & kParticleSimulateFixedStep) | (procedural ? kParticleUpdateProcedural : 0), 0,
            span);
        state.pendingEmissions.clear();
        if (flags & kParticleSimulateExtraSpan)
            UpdateImmediate(*this, flags & 5, 0, time);
    }
    state.playState = kParticleSystemPaused;
    state.needRestart = false;
    RemoveFromManager();
    // The sub-emitters took particles from this run: their bounds follow.
    if (m_Modules->sub.enabled)
        RefreshSubEmitterBounds();
}

void ParticleSystem::ReserveParticles()
{
    const float lifeMax = MinMaxCurveMaximum(m_Modules->initial.startLifetime);
    const ParticleSystemEmissionData& emission = m_Modules->emission.data;
    double n = std::ceil(double(lifeMax) *
        (double(MinMaxCurveMaximum(emission.rateOverTime)) + double(MinMaxCurveMaximum(emission.rateOverDistance))));
    float largestBursts = 0.0f;
    for (int i = 0; i < emission.burstCount; ++i)
    {
        float total = 0.0f;
        for (int k = 0; k < emission.burstCount; ++k)
        {
            const float delta = emission.bursts[k].time - emission.bursts[i].time;
            if (delta >= 0.0f && delta <= lifeMax)
                total += MinMaxCurveMaximum(emission.bursts[k].countCurve);
        }
        largestBursts = std::max(largestBursts, total);
    }
    n = std::min(n + double(largestBursts), 50000.0);
    if (m_ReadOnlyState->ringBufferMode == 0)
        n = std::min(n, double(std::max(m_Modules->initial.maxNumParticles, 0)));
    if (!(n > 0.0))
        return;
    const size_t wanted = (static_cast<size_t>(n) + 31) & ~size_t(31);
    if (wanted > m_Particles->array_capacity())
        m_Particles->ArrayReserve(wanted);
}
