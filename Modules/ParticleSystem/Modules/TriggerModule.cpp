/*
 * Tests particles against the module's colliders and kills them, lists them or raises trigger
 * sub-emitters. GatherColliders first fills the context with the 3D and 2D colliders. Update then
 * sweeps each particle's last step as a segment, in blocks of four, and merges both physics
 * results into one hit flag per particle. The actions run as separate passes over those flags, and
 * their order matters: enter and exit compare with the inside bits of the previous update, which
 * are overwritten only afterwards. RecordTriggerParticle is the shared last step for listed and
 * killed particles.
 */
#include "Modules/ParticleSystem/Modules/TriggerModule.h"

#include <algorithm>

#include "Modules/ParticleSystem/Modules/ModuleUpdateContext.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/Physics2D/Public/Physics2DModule.h"
#include "Runtime/Camera/IRaycast.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/GameObjects/GameObject.h"

// Named only for the TypeOf checks below; the colliders themselves are handled as Component
// pointers.
class Collider;
class Collider2D;

namespace
{
    // The object of an instance ID when it is in memory; nothing is loaded.
    Object* LoadedObject(int32_t instanceID)
    {
        InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap();
        if (instanceID == 0 || !map)
            return nullptr;
        auto* entry = map->find_value(instanceID);
        return entry ? entry->second : nullptr;
    }

    // With 3D size the largest axis counts, so sizes 1, 3 and 2 give 3.
    float TriggerSize(const ParticleSystemParticles& ps, size_t i)
    {
        const ParticleFloatArray* sizes = ps.usesSize ? ps.size : ps.startSize;
        float size = sizes[0].data()[i];
        if (ps.uses3DSize)
            size = std::max({size, sizes[1].data()[i], sizes[2].data()[i]});
        return size;
    }

    // Only the age is set. The particle keeps its index, so the lists, flags and inside bits stay
    // valid for the passes that follow.
    void Kill(ParticleSystemParticles& ps, size_t i)
    {
        ps.agePercent.data()[i] = 100.0f;
    }

    // One block per four particles of [first, end); spare lanes repeat lane 0 and carry index end.
    void BuildBatch(const TriggerModule& module, const ParticleSystemReadOnlyState& settings,
        const ParticleSystemState& state, const ParticleSystemParticles& ps, size_t first, size_t end,
        const float dt[4], dynamic_array<ParticleSegmentBlock>& blocks)
    {
        // Rounds up, so 5 particles take 2 blocks. Each block therefore has a real particle in
        // lane 0, which the spare lanes copy.
        blocks.resize_uninitialized((end - first + 3) / 4);
        // Size is treated as a diameter: size 2 with a radiusScale of 1 gives radius 1.
        const float radiusFactor = module.radiusScale * 0.5f;
        const bool local = settings.moveWithTransform != 1;
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            ParticleSegmentBlock& block = blocks[b];
            ParticleQueryBlock& s = block.segments;
            for (int lane = 0; lane < 4; ++lane)
            {
                const size_t i = first + 4 * b + size_t(lane);
                // Must start at 0 for spare lanes too, since Test2D ORs its result into this
                // value.
                block.hit[lane] = 0;
                if (i >= end)
                {
                    s.index[lane] = int32_t(end);
                    s.startX[lane] = s.startX[0], s.startY[lane] = s.startY[0], s.startZ[lane] = s.startZ[0];
                    s.endX[lane] = s.endX[0], s.endY[lane] = s.endY[0], s.endZ[lane] = s.endZ[0];
                    s.radius[lane] = s.radius[0];
                    continue;
                }
                Vector3f current, previous;
                for (int c = 0; c < 3; ++c)
                {
                    const float p = ps.position[c].data()[i];
                    // The start of the segment is found by stepping back along the total velocity:
                    // at x = 10 with velocities 4 and 1 and a dt of 0.1, it is 9.5.
                    const float v = ps.velocity[c].data()[i] + ps.animatedVelocity[c].data()[i];
                    (&current.x)[c] = p;
                    (&previous.x)[c] = p - v * dt[lane];
                }
                if (local)
                {
                    // Both ends go through the current matrix, so the segment shows the particle's
                    // own motion and not that of the transform.
                    current = state.localToWorld.MultiplyPoint3(current);
                    previous = state.localToWorld.MultiplyPoint3(previous);
                }
                s.index[lane] = int32_t(i);
                s.startX[lane] = previous.x, s.startY[lane] = previous.y, s.startZ[lane] = previous.z;
                s.endX[lane] = current.x, s.endY[lane] = current.y, s.endZ[lane] = current.z;
                s.radius[lane] = TriggerSize(ps, i) * radiusFactor;
            }
        }
    }

    // Drops z and the radius, tests the flat segments, then adds the 2D hits to those already in
    // the blocks, so a hit in either physics counts as inside.
    void Test2D(dynamic_array<ParticleSegmentBlock>& blocks, const ModuleUpdateContext& context)
    {
        dynamic_array<ParticleTriggerBlock2D> flat(blocks.size(), kMemTempAlloc);
        for (size_t b = 0; b < blocks.size(); ++b)
            for (int lane = 0; lane < 4; ++lane)
            {
                const ParticleQueryBlock& s = blocks[b].segments;
                flat[b].startX[lane] = s.startX[lane], flat[b].startY[lane] = s.startY[lane];
                flat[b].endX[lane] = s.endX[lane], flat[b].endY[lane] = s.endY[lane];
                flat[b].inside[lane] = 0;
            }
        GetPhysics2DModule().TestParticleTriggers(flat.data(), int(flat.size()), context.triggerColliders2D,
            context.triggerCollider2DCount);
        for (size_t b = 0; b < blocks.size(); ++b)
            for (int lane = 0; lane < 4; ++lane)
                blocks[b].hit[lane] |= flat[b].inside[lane] != 0 ? 1 : 0;
    }

    // No collider: every particle is outside, so only pending exits resolve.
    void ResolveWithoutColliders(const TriggerModule& module, ParticleSystemParticles& ps, size_t end)
    {
        const bool bits = ps.usesTriggerInside;
        const size_t n = bits ? std::min(end, ps.triggerInside.size()) : 0;
        // Starts at 0 and not at the first particle of the range, because the reset below clears
        // the whole set.
        for (size_t i = 0; i < n; ++i)
        {
            if (!ps.triggerInside.test(i))
                continue;
            if (module.exit == kTriggerKill)
                Kill(ps, i);
            else if (module.exit == kTriggerCallback)
                ps.triggerLists[kTriggerListExit].push_back(int32_t(i));
        }
        // Without this the same exits would be found again in the next update.
        if (bits)
            ps.triggerInside.reset();
    }
}

void TriggerModule::GatherColliders(ModuleUpdateContext& context) const
{
    context.triggerColliderCount = 0;
    context.triggerCollider2DCount = 0;
    for (const PPtr<Component>& slot : collisionShapes)
    {
        Object* object = LoadedObject(slot.GetInstanceID());
        // The type check must come before the static_cast, as the ID may belong to another kind of
        // object.
        if (!object || !object->Is<Component>())
            continue;
        GameObject* go = static_cast<Component*>(object)->GetGameObjectPtr();
        if (!go)
            continue;
        // The slot may name any component of the object. The first collider in component order
        // wins and ends the search, so a slot adds at most one entry over both arrays, and six
        // slots at most six.
        for (int c = 0; c < go->GetComponentCount(); ++c)
        {
            Component* component = go->GetComponentAtIndex(c);
            if (component->Is(TypeOf<Collider>()))
            {
                context.triggerColliders[context.triggerColliderCount++] = component;
                break;
            }
            if (component->Is(TypeOf<Collider2D>()))
            {
                context.triggerColliders2D[context.triggerCollider2DCount++] = component;
                break;
            }
        }
    }
}

void TriggerModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    const ModuleUpdateContext& context, ParticleSystemParticles& ps, size_t first, size_t end, const float dt[4]) const
{
    // Inside and outside describe the present state, so they are rebuilt, even when the update
    // returns early. The enter and exit lists are not cleared here.
    ps.triggerLists[kTriggerListInside].clear();
    ps.triggerLists[kTriggerListOutside].clear();
    if (first >= end ||
        (inside == kTriggerIgnore && outside == kTriggerIgnore && enter == kTriggerIgnore && exit == kTriggerIgnore))
        return;
    const bool track = TracksInside();
    ps.SetUsesTriggerInside(track);
    if (context.triggerColliderCount == 0 && context.triggerCollider2DCount == 0)
    {
        ResolveWithoutColliders(*this, ps, end);
        return;
    }
    dynamic_array<ParticleSegmentBlock> blocks(kMemTempAlloc);
    BuildBatch(*this, settings, state, ps, first, end, dt, blocks);
    // Runs before Test2D, which merges into the hit values instead of replacing them.
    if (context.triggerColliderCount > 0)
        GetRaycastInterface().ParticleSegmentsHitAny(blocks.data(), blocks.size(), context.triggerColliders,
            size_t(context.triggerColliderCount));
    if (context.triggerCollider2DCount > 0)
        Test2D(blocks, context);
    dynamic_array<uint32_t> flags(kMemTempAlloc);
    flags.reserve(end - first);
    for (size_t i = first; i < end; ++i)
    {
        const size_t k = i - first;
        // Packs index and hit into one number: particle 5 with a hit becomes 11, and each() gets
        // back 11 >> 1 = 5 and 11 & 1 = 1. The index must fit in 31 bits.
        flags.push_back(uint32_t(i << 1) | (blocks[k / 4].hit[k % 4] != 0 ? 1u : 0u));
    }
    // Reads the previous update's result until the track pass below overwrites it. A particle
    // beyond the set counts as outside, so its first hit is an enter.
    auto wasInside = [&ps](size_t i) {
        return ps.usesTriggerInside && i < ps.triggerInside.size() && ps.triggerInside.test(i);
    };
    auto each = [&flags](auto&& f) {
        for (uint32_t entry : flags)
            f(size_t(entry >> 1), (entry & 1u) != 0);
    };
    if (inside == kTriggerCallback)
        each([&](size_t p, bool in) {
            if (in)
                RecordTriggerParticle(&ps.triggerLists[kTriggerListInside], p, context, ps);
        });
    if (outside == kTriggerCallback)
        each([&](size_t p, bool in) {
            if (!in)
                RecordTriggerParticle(&ps.triggerLists[kTriggerListOutside], p, context, ps);
        });
    if (enter == kTriggerCallback)
        each([&](size_t p, bool in) {
            if (in && !wasInside(p))
                RecordTriggerParticle(&ps.triggerLists[kTriggerListEnter], p, context, ps);
        });
    // Leaving means a set bit and no hit now. The kill comes before the record, so sub-emitters
    // see the particle at its full lifetime.
    if (exit != kTriggerIgnore)
        each([&](size_t p, bool in) {
            if (in || !wasInside(p))
                return;
            if (exit == kTriggerCallback)
                RecordTriggerParticle(&ps.triggerLists[kTriggerListExit], p, context, ps);
            else
            {
                Kill(ps, p);
                RecordTriggerParticle(nullptr, p, context, ps);
            }
        });
    // Has to follow the enter and exit passes; storing earlier would make the old and new states
    // equal and hide every change.
    if (track)
        each([&](size_t p, bool in) {
            if (p < ps.triggerInside.size())
                ps.triggerInside[p] = in;
        });
    // Killing on enter needs no history, since a particle found inside dies at once either way;
    // this is why TracksInside leaves that case out. One shared pass also records the particle
    // once when both actions are set to kill.
    if (inside == kTriggerKill || enter == kTriggerKill)
        each([&](size_t p, bool in) {
            if (in)
            {
                Kill(ps, p);
                RecordTriggerParticle(nullptr, p, context, ps);
            }
        });
    if (outside == kTriggerKill)
        each([&](size_t p, bool in) {
            if (!in)
            {
                Kill(ps, p);
                RecordTriggerParticle(nullptr, p, context, ps);
            }
        });
}

// Called once per matching action, so a particle that is listed as both inside and entered raises
// its sub-emitters twice. A null list means the particle was killed and only the sub-emitters run.
void RecordTriggerParticle(dynamic_array<int32_t>* list, size_t index, const ModuleUpdateContext& context,
    ParticleSystemParticles& ps)
{
    if (list)
        list->push_back(int32_t(index));
    const int count = context.SubEmitterCount(kSubEmitterTrigger);
    if (count == 0 || !context.owner)
        return;
    const float n = particle_serialize::ClampFloat(ps.agePercent.data()[index] * 0.01f, 0.0f, 1.0f);
    const float inv = ps.invStartLifetime.data()[index];
    // Turns the normalized age into seconds: 50 percent with an inverse lifetime of 0.25 is 0.5 /
    // 0.25 = 2. An inverse of 0 gives age 0 instead of a division by zero.
    const float age = inv > 0.0f ? n / inv : 0.0f;
    const uint32_t base = context.owner->GetState().emissionState.random.x;
    for (int k = 0; k < count; ++k)
    {
        SubEmitterEmissionRecord record;
        // A new record is seeded for each sub-emitter from the owner's random state and the
        // particle's seed, so no emission state carries over from one to the next.
        record.Seed(base + ps.randomSeed.data()[index]);
        EmitSubEmitterParticles(record, context, ps, kSubEmitterTrigger, k, index, 0.0f, age, n, n, 0.0f);
    }
}
