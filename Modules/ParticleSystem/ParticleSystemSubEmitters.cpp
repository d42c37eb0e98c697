// Sub-emitter events: one event of one parent particle turned into an emission of the sub-emitter
// system at that particle, with the values it inherits, caught up to the parent's time.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Matrix3x3.h"

namespace
{
    // Systems whose particles this thread is changing through events; an event never emits into
    // one of them (a system emitting into itself, or a cycle of sub-emitters).
    constexpr int kMaxEmitDepth = 16;
    // Each thread keeps its own chain, so systems being updated on other threads don't block an
    // event here. Only the first t_EmitDepth entries are valid; the slots after them may hold
    // stale pointers from scopes that have ended.
    thread_local ParticleSystem* t_EmitChain[kMaxEmitDepth];
    thread_local int t_EmitDepth = 0;

    bool InEmitChain(const ParticleSystem* system)
    {
        return std::find(t_EmitChain, t_EmitChain + t_EmitDepth, system) != t_EmitChain + t_EmitDepth;
    }

    // Puts a system on the chain for the lifetime of the scope. Scopes must end in reverse order
    // of creation, as locals do, because the destructor simply drops the top entry.
    struct EmitChainScope
    {
        explicit EmitChainScope(ParticleSystem* system) : pushed(!InEmitChain(system))
        {
            // There is no bounds check here. EmitSubEmitterParticles opens two scopes at once and
            // first checks that both have a slot.
            if (pushed)
                t_EmitChain[t_EmitDepth++] = system;
        }
        ~EmitChainScope()
        {
            // A system that an outer scope already listed was not pushed again, so its entry has
            // to stay until that outer scope ends.
            if (pushed)
                --t_EmitDepth;
        }
        EmitChainScope(const EmitChainScope&) = delete;
        EmitChainScope& operator=(const EmitChainScope&) = delete;
        bool pushed;
    };

    void GetParentParticleWorldState(Vector3f& position, Vector3f& velocity, const Particle& r,
        const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state)
    {
        position = Vector3f(r.position[0], r.position[1], r.position[2]);
        // The animated velocity is added so that the result is the particle's actual motion, which
        // later aims the shape and feeds the emission over distance.
        velocity = Vector3f(r.velocity[0] + r.animatedVelocity[0], r.velocity[1] + r.animatedVelocity[1],
            r.velocity[2] + r.animatedVelocity[2]);
        // With moveWithTransform at 1 the particle data is already in world space. Otherwise the
        // position is transformed as a point and the velocity as a vector, so the translation
        // doesn't leak into the velocity.
        if (settings.moveWithTransform == 1)
            return;
        position = state.localToWorld.MultiplyPoint3(position);
        velocity = state.localToWorld.MultiplyVector3(velocity);
    }

    // Fills only the overrides whose bits are set in properties; the others keep the values they
    // were constructed with. Colour and size are recomputed from the start values through the
    // parent's enabled modules, the plain module first and the by-speed module on top of its
    // result.
    void InheritFromParent(EmissionOverrides& out, int32_t properties, const Particle& r, ParticleSystem& parent,
        float duration)
    {
        const ParticleSystemModuleSet& modules = parent.GetModules();
        if (properties & kSubEmitterInheritColor)
        {
            ColorRGBA32 color = UnpackParticleColor32(r.startColor);
            if (modules.color.enabled)
                modules.color.EvaluateSingle(r, color);
            if (modules.colorBySpeed.enabled)
                modules.colorBySpeed.MultiplyColor(r, color);
            out.color = color;
        }
        if (properties & kSubEmitterInheritSize)
        {
            const bool axes3D = parent.GetParticles().uses3DSize;
            float size[3] = {r.startSize[0], r.startSize[1], r.startSize[2]};
            if (modules.size.enabled)
                modules.size.EvaluateSingle(r, axes3D, size);
            if (modules.sizeBySpeed.enabled)
                modules.sizeBySpeed.EvaluateSingle(r, axes3D, size);
            // Without 3D sizes only the x size is meaningful, so it is copied to all three axes.
            for (int c = 0; c < 3; ++c)
                out.sizeMultiplier[c] = axes3D ? size[c] : size[0];
        }
        if (properties & kSubEmitterInheritRotation)
            for (int c = 0; c < 3; ++c)
            {
                out.rotationOffset[c] = r.rotation[c];
                out.axisOfRotation[c] = r.axisOfRotation[c];
            }
        if (properties & kSubEmitterInheritLifetime)
            out.lifetimeMultiplier = r.remainingLifetime;
        if (properties & kSubEmitterInheritProgress)
            out.emissionTime = duration;
    }

    // The shape points along the parent particle's motion.
    Matrix4x4f ComputeEmissionTransform(const Vector3f& position, const Vector3f& velocity, const Matrix3x3f& emitter)
    {
        const float speed = Magnitude(velocity);
        // A particle that is almost at rest has no usable direction. The zero vector avoids a
        // division by a tiny speed, and a failed look rotation falls back to identity below.
        const Vector3f direction = speed > 0.00001f ? velocity / speed : Vector3f(0.0f, 0.0f, 0.0f);
        // The up vector turns from z towards y as the motion nears the z axis. Motion along x has
        // a dot of 0 and keeps up at z, while motion along z has a dot of 1 and gets y, since z
        // would then be parallel to the direction.
        const Vector3f up = Lerp(Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 1.0f, 0.0f),
            std::fabs(Dot(direction, Vector3f(0.0f, 0.0f, 1.0f))));
        Matrix3x3f look;
        if (!LookRotationToMatrix(direction, up, &look))
            look.SetIdentity();
        Matrix3x3f rotation;
        MultiplyMatrices3x3(look, emitter, rotation);
        Matrix4x4f transform(rotation);
        transform.SetPosition(position);
        return transform;
    }
}

void SubEmitterEmissionRecord::Seed(uint32_t seed)
{
    const Rand r(seed);
    x = r.x;
    y = r.y;
    z = r.z;
    w = r.w;
}

// Each death entry starts from a new record with the same seed, and the record is dropped after
// the call because a death happens once. The owner's random state is only read, not advanced;
// particles dying in the same step differ through their own seeds. Zero elapsed times and a
// normalized time of 1 place the event at the end of life.
void TriggerDeathSubEmitters(const ModuleUpdateContext& context, ParticleSystemParticles& ps, size_t index)
{
    if (!context.owner)
        return;
    const uint32_t base = context.owner->GetState().emissionState.random.x;
    for (int k = 0; k < context.SubEmitterCount(kSubEmitterDeath); ++k)
    {
        SubEmitterEmissionRecord record;
        record.Seed(base + ps.randomSeed.data()[index]);
        EmitSubEmitterParticles(record, context, ps, kSubEmitterDeath, k, index, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    }
}

// The record is both input and output: it carries spacing, accumulator and random state from one
// call to the next, so a caller that emits over several steps must pass the same record each time.
void EmitSubEmitterParticles(SubEmitterEmissionRecord& record, const ModuleUpdateContext& context,
    ParticleSystemParticles& ps, int type, int entry, size_t parent, float previousElapsed, float currentElapsed,
    float previousNormalized, float currentNormalized, float maximumElapsed)
{
    ParticleSystem* owner = context.owner;
    if (!owner || type < 0 || type >= kSubEmitterTypeCount || entry < 0 || entry >= context.SubEmitterCount(type) ||
        parent >= ps.array_size())
        return;
    const SubEmitterContextEntry& listed = context.SubEmitters(type)[entry];
    ParticleSystem* target = listed.target;
    // Written as a negated comparison so that a NaN probability is rejected as well as zero and
    // negative ones.
    if (!target || target == owner || !(listed.emitProbability > 0.0f))
        return;
    // The draw depends only on the particle's seed, so the decision stays the same on each step of
    // its life. With a probability of 0.25, a particle that draws 0.6 doesn't emit through this
    // entry at any step. All entries of one particle compare against the same draw.
    if (listed.emitProbability < SeededRandom01(ps.randomSeed.data()[parent], 0x5AA47F98u))
        return;
    // Both the owner and the target may be pushed below, so two free slots are needed: at depth 14
    // they take slots 14 and 15, and at 15 the event is dropped.
    if (InEmitChain(target) || t_EmitDepth >= kMaxEmitDepth - 1)
        return;

    Particle r{};
    ReadScriptParticle(ps, parent, r);
    SubEmitterRequest request;
    GetParentParticleWorldState(request.position, request.velocity, r, owner->GetReadOnlyState(), owner->GetState());

    ParticleSystemEmissionState state;
    state.spacing = record.spacing;
    state.carry = record.accumulator;
    state.random.x = record.x;
    state.random.y = record.y;
    state.random.z = record.z;
    state.random.w = record.w;
    const ParticleSystemEmissionData& emission = target->GetModules().emission.data;
    int distanceCount = 0;
    ParticleSystemEmissionState distanceState;
    int total = 0, rateCount = 0;
    // Birth events emit over distance and over time across the elapsed interval. Other types use
    // only the first burst and leave rateCount at 0.
    if (type == kSubEmitterBirth)
    {
        distanceCount = EmitOverDistance(state, emission, request.velocity, currentElapsed,
            currentElapsed - previousElapsed, maximumElapsed);
        // EmitOverTime goes on to change the state, so the distance particles keep a snapshot from
        // before it for their own request.
        distanceState = state;
        total = EmitOverTime(state, rateCount, emission, previousElapsed, currentElapsed, maximumElapsed);
    }
    else if (emission.burstCount > 0)
        total = EvaluateBurstCount(state, emission.bursts[0], currentNormalized);
    // Written back before the early return, so progress made in a step that yields no particle is
    // not lost.
    record.spacing = state.spacing;
    record.accumulator = state.carry;
    record.x = state.random.x;
    record.y = state.random.y;
    record.z = state.random.z;
    record.w = state.random.w;
    if (distanceCount <= 0 && total <= 0)
        return;

    if (listed.properties != 0)
        InheritFromParent(request.overrides, listed.properties, r, *owner, currentNormalized);
    request.overrides.parentRandomSeed = r.randomSeed;
    request.span = currentElapsed - previousElapsed;
    request.startTime = previousNormalized;
    request.endTime = currentNormalized;
    request.remainingTime = owner->GetState().accumulatedTime;
    request.updateFlags = owner->GetState().updateFlags;

    // Both systems stay listed through the two calls below, so an event raised while the target
    // catches up can't lead back into either of them.
    EmitChainScope ownerScope(owner);
    EmitChainScope targetScope(target);
    if (distanceCount > 0)
    {
        request.emission = &distanceState;
        request.total = request.rateCount = distanceCount;
        target->EmitFromParticle(request);
    }
    // The same request is reused with the later state. A total of 0 is turned away at the top of
    // EmitFromParticle.
    request.emission = &state;
    request.total = total;
    request.rateCount = rateCount;
    target->EmitFromParticle(request);
}

void ParticleSystem::EmitFromParticle(const SubEmitterRequest& request)
{
    if (request.total <= 0)
        return;
    // Held for the whole emission, catch-up included. The mutex is not recursive, so the emit
    // chain also keeps a nested event from locking this system twice on one thread.
    std::lock_guard<std::mutex> lock(m_State->updateMutex);
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    const bool playing = IsWorldPlaying();
    // Particles that would die before the parent's update ends are not worth making.
    if (playing && request.remainingTime >= m_Modules->initial.startLifetime.scalar)
        return;
    UpdateParticleArrays();
    if (m_Modules->shape.enabled)
        m_Modules->shape.TakeUpdateReferences(GetInstanceID());

    ParticleSystemUpdateData data;
    data.system = this;
    data.readOnlyState = m_ReadOnlyState;
    data.state = m_State;
    data.deltaTime = request.span;
    data.updateFlags = request.updateFlags;

    SpawnSource source;
    source.emission = request.emission;
    Vector3f velocity = request.velocity;
    source.transform = ComputeEmissionTransform(request.position, velocity, state.emitterRotation);
    if (settings.moveWithTransform != 1)
    {
        // The world transform is copied first because source.transform is also the output of the
        // multiplication.
        Matrix4x4f world = source.transform;
        MultiplyMatrices3x4(state.worldToLocal, world, source.transform);
        velocity = state.worldToLocal.MultiplyVector3(velocity);
    }
    source.transform.Scale(state.simulationScale);
    source.velocity = velocity;
    source.startTime = request.startTime;
    source.endTime = request.endTime;
    source.dt = request.span;
    source.extraTime = 0.0f;
    source.inherit = true;
    const float* axis = request.overrides.axisOfRotation;
    // An axis is computed only when the arrays store one and the inherited axis is practically
    // zero, with a length below about 0.003.
    source.computeAxis = m_Particles->usesAxisOfRotation &&
        axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] < 0.00001f;

    // The sub-step the catch-up takes, from the time still ahead of the parent.
    float g = request.remainingTime;
    float h = GetMaximumParticleStep(kParticleUpdateFixedStep, g, FixedParticleStep(settings), 0.0f, playing);
    if (!(request.updateFlags & kParticleUpdateNoStepEnlargement))
        h = EnlargedParticleStep(g, h, h, settings.lengthInSec);

    ParticleSystemParticles& ps = *m_Particles;
    ParticleBufferContext context = MakeBufferContext();
    size_t first = 0, added = 0;
    const size_t a = AddParticles(context, ps, static_cast<size_t>(request.total), first, added);
    if (added > 0)
    {
        // The overrides sit in the module that ordinary emission uses too, so they are set just
        // for this initialization and then reset to defaults.
        m_Modules->initial.SetEmissionOverrides(request.overrides);
        InitializeNewParticles(data, source, a, added, request.rateCount);
        m_Modules->initial.SetEmissionOverrides(EmissionOverrides());
        // The clamp keeps the unsigned subtraction from wrapping if more kills are reported than
        // particles were added.
        added -= std::min(KillExpiredNewParticles(a, a + added), added);
        // The new particles end the arrays while they catch up, so the step's removals stay among them.
        ps.ArrayResize(a + added);
        // A step near zero would hardly reduce g, and the loop below might not end.
        if (h > 0.0001f)
        {
            // Whole steps only: with 0.05 left and a step of 0.02, two steps run and the last 0.01
            // is not simulated here.
            while (g >= h && added > 0)
            {
                UpdateParticles(data, a, a + added, h);
                // Particles that died in the step have shortened the arrays, so the count is taken
                // again from the new end.
                added = ps.array_size() - a;
                g -= h;
            }
            if (!SizesInSubSteps())
                UpdateSizes(a, a + added);
        }
    }
    CommitAddedParticles(context, ps, a, first, added);
}
