// Particle collision against the 3D physics scene: candidate colliders gathered once per call by
// a box overlap, blocks of four particles rejected by box tests, then a swept sphere per particle.
#include <algorithm>
#include <cmath>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameObjects/GameObject.h"

namespace
{
    // Spheres are swept this much smaller and this much earlier, so a resting particle still hits.
    const float kParticleSkin = 0.151f;

    // Only the two pointers are set when a shape is gathered; pose, center and extents stay at
    // their defaults until ComputeParticleCandidateBounds fills them. The pointers are borrowed
    // from the kit, so a candidate is good only for the call that gathered it.
    struct ParticleCandidate
    {
        const physx::PxRigidActor* actor;
        const physx::PxShape* shape;
        physx::PxTransform pose;
        Vector3f center;
        Vector3f extents;
    };

    // Keeps accepted shapes as candidates, height fields apart, and lets the kit keep nothing; each list
    // holds up to the limit.
    class ParticleCandidateFilter : public CastFilter
    {
    public:
        // The hit type given to the base only has to differ from eNONE, since preFilter uses it
        // just to tell accepted shapes from refused ones. Trigger shapes may pass here, depending
        // on the manager's setting; SweepParticle drops them later.
        ParticleCandidateFilter(uint32_t layerMask, dynamic_array<ParticleCandidate>& out, size_t limit)
            : CastFilter(physx::PxQueryHitType::eTOUCH, layerMask, kQueryTriggerUseGlobal)
            , m_Out(out)
            , m_HeightFields(kMemTempAlloc)
            , m_Limit(limit)
        {
        }
        // Collecting happens as a side effect of filtering. The kit calls this before its exact
        // overlap test, so a shape gets in when its bounds reach the query box, and the eNONE
        // answer makes the kit go on to the next shape without storing a hit.
        physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape,
            const physx::PxRigidActor* actor, physx::PxU32& queryFlags) override
        {
            if (CastFilter::preFilter(filterData, shape, actor, queryFlags) == physx::PxQueryHitType::eNONE)
                return physx::PxQueryHitType::eNONE;
            dynamic_array<ParticleCandidate>& list = shape->getGeometryType() == physx::PxGeometryType::eHEIGHTFIELD
                ? m_HeightFields
                : m_Out;
            // Shapes beyond the limit are dropped in the order the kit visits them, not by
            // distance.
            if (list.size() < m_Limit)
                list.push_back(ParticleCandidate{actor, shape, physx::PxTransform(), Vector3f(), Vector3f()});
            return physx::PxQueryHitType::eNONE;
        }
        // The height fields follow the other shapes, the first one last, within the limit.
        void Finish()
        {
            // Counting down with i - 1 keeps the unsigned index valid and skips the loop for an
            // empty list. With a limit of 4, two shapes in m_Out and height fields A, B, C, this
            // appends C and B and leaves A out. The order matters because SweepParticle stops at
            // the first shape it starts inside.
            for (size_t i = m_HeightFields.size(); i > 0 && m_Out.size() < m_Limit; --i)
                m_Out.push_back(m_HeightFields[i - 1]);
        }

    private:
        dynamic_array<ParticleCandidate>& m_Out;
        dynamic_array<ParticleCandidate> m_HeightFields;
        size_t m_Limit;
    };

    // Boxes are given as centre and half size. They overlap when the centres are no further apart
    // on each axis than the half sizes added together, so touching counts: centres 3 apart with
    // half sizes 1 and 2 overlap. A NaN on any axis makes the comparison false.
    bool ParticleBoxesOverlap(const Vector3f& c0, const Vector3f& e0, const Vector3f& c1, const Vector3f& e1)
    {
        return std::fabs(c0.x - c1.x) <= e0.x + e1.x && std::fabs(c0.y - c1.y) <= e0.y + e1.y &&
            std::fabs(c0.z - c1.z) <= e0.z + e1.z;
    }

    // One lane of a four-particle block, unpacked: its segment, unit direction and length, and the
    // axis-aligned box that the sphere covers on its way.
    struct ParticleEntry
    {
        Vector3f start, end, direction, center, extents;
        float radius, length;
    };

    // Takes lane e (0 to 3) out of the block's per-axis arrays. From (0,0,0) to (3,0,4) with
    // radius 0.5 the length is 5, the direction (0.6,0,0.8), the centre (1.5,0,2) and the half
    // size (2,0.5,2.5).
    ParticleEntry ParticleEntryOf(const ParticleQueryBlock& block, int e)
    {
        ParticleEntry entry;
        entry.start = Vector3f(block.startX[e], block.startY[e], block.startZ[e]);
        entry.end = Vector3f(block.endX[e], block.endY[e], block.endZ[e]);
        entry.radius = block.radius[e];
        const Vector3f segment = entry.end - entry.start;
        entry.length = std::sqrt(segment.x * segment.x + segment.y * segment.y + segment.z * segment.z);
        // A segment too short to divide by gets a zero direction; SweepParticle refuses the same
        // lengths before it uses the direction.
        entry.direction = entry.length > 1e-6f ? segment * (1.0f / entry.length) : Vector3f(0, 0, 0);
        entry.center = (entry.start + entry.end) * 0.5f;
        entry.extents = Vector3f(std::fabs(segment.x) * 0.5f + entry.radius, std::fabs(segment.y) * 0.5f + entry.radius,
            std::fabs(segment.z) * 0.5f + entry.radius);
        return entry;
    }

    // The box around every segment of the blocks, grown by the largest radius; false when not finite.
    template<class BlockAt>
    bool ParticleBlocksBounds(size_t blockCount, BlockAt blockAt, Vector3f& center, Vector3f& half)
    {
        // The box starts inside out, so the first point sets both corners. Both callers turn away
        // an empty block array beforehand.
        Vector3f low(3.4e38f, 3.4e38f, 3.4e38f), high(-3.4e38f, -3.4e38f, -3.4e38f);
        float largest = 0.0f;
        for (size_t b = 0; b < blockCount; ++b)
            for (int e = 0; e < 4; ++e)
            {
                // The accessor lets plain query blocks and the blocks wrapped in
                // ParticleSegmentBlock share this loop. Every lane counts, even one that the
                // collision loop later skips for its index or time step.
                const ParticleQueryBlock& block = blockAt(b);
                const Vector3f points[2] = {Vector3f(block.startX[e], block.startY[e], block.startZ[e]),
                    Vector3f(block.endX[e], block.endY[e], block.endZ[e])};
                for (const Vector3f& p : points)
                {
                    low = Vector3f(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
                    high = Vector3f(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
                }
                largest = std::max(largest, block.radius[e]);
            }
        // One margin serves all lanes, so the box may be larger than needed but never cuts off a
        // sphere. With x from 0 to 4 and a largest radius of 0.5, the half size on x is 2.50001
        // around centre 2.
        half = (high - low) * 0.5f + Vector3f(largest + 1e-5f, largest + 1e-5f, largest + 1e-5f);
        center = (low + high) * 0.5f;
        // Adding the six numbers needs just one test, because a single infinity or NaN makes the
        // whole sum non-finite.
        return std::isfinite(half.x + half.y + half.z + center.x + center.y + center.z);
    }

    // The candidate's world pose and box (actor pose times shape pose), the box grown by 1e-5.
    void ComputeParticleCandidateBounds(ParticleCandidate& candidate)
    {
        // Reads the actor's pose as it is now, so the result is a snapshot and goes stale once the
        // actor moves.
        const physx::PxTransform a = candidate.actor->getGlobalPose();
        const physx::PxTransform l = candidate.shape->getLocalPose();
        const Quaternionf qa(a.q.x, a.q.y, a.q.z, a.q.w);
        // The shape's offset is turned by the actor's rotation before the actor's position is
        // added. An actor at (10,0,0) turned 90 degrees about z, with a shape offset of (1,0,0),
        // puts the shape at (10,1,0).
        const Vector3f p = RotateVectorByQuat(qa, Vector3f(l.p.x, l.p.y, l.p.z)) + Vector3f(a.p.x, a.p.y, a.p.z);
        // Multiplying rotations lets rounding creep in, and the kit's geometry queries expect a
        // unit quaternion.
        const Quaternionf q = NormalizeSafe(qa * Quaternionf(l.q.x, l.q.y, l.q.z, l.q.w));
        candidate.pose = physx::PxTransform(physx::PxVec3(p.x, p.y, p.z), physx::PxQuat(q.x, q.y, q.z, q.w));
        // The last argument is a scale on the box; 1.0 leaves it exact, and the fixed margin added
        // below takes the place of scaling.
        const physx::PxBounds3 bounds = physx::PxGeometryQuery::getWorldBounds(candidate.shape->getGeometry(),
            candidate.pose, 1.0f);
        candidate.center = Vector3f(bounds.minimum.x + bounds.maximum.x, bounds.minimum.y + bounds.maximum.y,
                               bounds.minimum.z + bounds.maximum.z) *
            0.5f;
        candidate.extents = Vector3f(bounds.maximum.x - bounds.minimum.x, bounds.maximum.y - bounds.minimum.y,
                                bounds.maximum.z - bounds.minimum.z) *
                0.5f +
            Vector3f(1e-5f, 1e-5f, 1e-5f);
    }

    // Returns false when the blocks' bounds are not finite or nothing was found, so the caller can
    // leave before any per-particle work. The caller must have checked that maxCandidates is
    // positive, because it is converted to an unsigned size here.
    bool GatherParticleCandidates(physx::PxScene& scene, const ParticleQueryBlock* blocks, size_t blockCount,
        const ParticleCollisionSettings& settings, dynamic_array<ParticleCandidate>& candidates)
    {
        Vector3f center, half;
        if (!ParticleBlocksBounds(
                blockCount, [blocks](size_t b) -> const ParticleQueryBlock& { return blocks[b]; }, center, half))
            return false;
        ParticleCandidateFilter filter(uint32_t(settings.layerMask), candidates, size_t(settings.maxCandidates));
        physx::PxOverlapBuffer buffer;
        // Static shapes are always searched, dynamic ones on request. Without ePREFILTER the kit
        // would not call the filter, and no candidate would ever be collected.
        const physx::PxU32 flags = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::ePREFILTER |
            (settings.dynamicColliders ? physx::PxU32(physx::PxQueryFlag::eDYNAMIC) : 0u);
        // The empty filter data means no querying collider, so the ignored-pair test in
        // CastFilter::preFilter is passed over. The buffer stays empty, as the filter refuses
        // every shape after noting it.
        scene.overlap(physx::PxBoxGeometry(half.x, half.y, half.z),
            physx::PxTransform(physx::PxVec3(center.x, center.y, center.z)), buffer,
            physx::PxQueryFilterData(physx::PxFilterData(), flags), &filter);
        // Finish must come before the bounds loop, or the appended height fields would keep a
        // default pose and an empty box.
        filter.Finish();
        for (ParticleCandidate& candidate : candidates)
            ComputeParticleCandidateBounds(candidate);
        return !candidates.empty();
    }

    // Fills everything but particleIndex, which the caller sets.
    void RecordParticleHit(const ParticleEntry& entry, const Collider& collider, const Vector3f& normal,
        const Vector3f& position, ParticleCollision& out)
    {
        const Rigidbody* body = collider.GetAttachedRigidbody();
        out.collider = collider.GetInstanceID();
        // Holds the body's id when there is one, else the collider's. AddParticleForce relies on
        // this: a collider's id does not cast to Rigidbody, so a hit without a body yields no
        // force.
        out.bodyOrCollider = body ? body->GetInstanceID() : collider.GetInstanceID();
        out.start = entry.start;
        out.direction = entry.direction;
        out.normal = normal;
        out.position = position;
    }

    // The closest non-trigger hit of the entry's swept sphere.
    bool SweepParticle(const ParticleEntry& entry, const dynamic_array<ParticleCandidate>& candidates,
        ParticleCollision& out)
    {
        if (entry.length <= 1e-6f)
            return false;
        // Take radius 1 and a wall 5 ahead. The sphere is swept with radius 0.849 and touches
        // after 4.151; taking the skin of 0.151 off again gives 4, where the full sphere just
        // touches the wall.
        const float skin = kParticleSkin * entry.radius;
        const physx::PxSphereGeometry sphere(std::max(entry.radius - skin, 1e-6f));
        const physx::PxTransform from(physx::PxVec3(entry.start.x, entry.start.y, entry.start.z));
        const physx::PxVec3 direction(entry.direction.x, entry.direction.y, entry.direction.z);
        float best = 3.4e38f;
        bool found = false;
        for (const ParticleCandidate& candidate : candidates)
        {
            // The box made from the full radius still covers the longer sweep: the extra length
            // equals what the radius lost, so the sphere reaches no further past the segment's end
            // than before.
            if (!ParticleBoxesOverlap(entry.center, entry.extents, candidate.center, candidate.extents))
                continue;
            physx::PxSweepHit hit;
            if (!physx::PxGeometryQuery::sweep(direction, entry.length + skin, sphere, from,
                    candidate.shape->getGeometry(), candidate.pose, hit, 0x206))
                continue;
            // Starting inside a shape ends the search there: with a penetration depth the particle is put
            // out along the kit's normal and the hit faces the other way; at distance 0 it has no hit at all.
            if (hit.distance <= 0.0f)
            {
                if (hit.distance == 0.0f)
                    return false;
                const Collider* collider = GetColliderOfShape(candidate.shape);
                // A solid shape replaces whatever an earlier candidate recorded, without comparing
                // distances. A trigger records nothing, and an earlier hit then stands.
                if (collider && !collider->GetIsTrigger())
                {
                    // With distance -0.2, skin 0.151 and normal (0,1,0), t is -0.351 and the
                    // position ends up 0.351 above the start: the penetration depth plus the skin.
                    const float t = hit.distance - skin;
                    const Vector3f n(hit.normal.x, hit.normal.y, hit.normal.z);
                    RecordParticleHit(entry, *collider, n * -1.0f, entry.start - n * t, out);
                    found = true;
                }
                break;
            }
            Vector3f normal(hit.normal.x, hit.normal.y, hit.normal.z);
            if (!std::isfinite(normal.x) || !std::isfinite(normal.y) || !std::isfinite(normal.z))
            {
                const Vector3f away = Vector3f(hit.position.x, hit.position.y, hit.position.z) - entry.start;
                const float length = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
                normal = length > 1e-5f ? away * (1.0f / length) : Vector3f(0, 0, 1);
            }
            // May be slightly negative when the shape lies nearer than the skin: a distance of 0.1
            // with skin 0.151 gives -0.051, a position just behind the start.
            const float t = hit.distance - skin;
            const Collider* collider = GetColliderOfShape(candidate.shape);
            // On equal distances the earlier candidate wins. Leaving triggers out before best is
            // updated keeps them from hiding a solid shape behind them.
            if (t >= best || !collider || collider->GetIsTrigger())
                continue;
            best = t;
            found = true;
            // The recorded position is the particle's centre at the moment of contact, not the
            // point on the surface.
            RecordParticleHit(entry, *collider, normal, entry.start + entry.direction * t, out);
        }
        return found;
    }

    // Only queues the force; PhysicsApplyParticleForces adds it to the body later. The step must
    // be above zero, which the caller checks before sweeping.
    void AddParticleForce(const ParticleEntry& entry, float step, const ParticleCollision& hit,
        const ParticleCollisionSettings& settings, dynamic_array<ParticleForce>& forces)
    {
        Rigidbody* body = dynamic_ludex_cast<Rigidbody>(Object::IDToPointerThreadSafe(hit.bodyOrCollider, false));
        // The negated comparison also turns away a NaN force.
        if (!body || body->GetIsKinematic() || !(settings.colliderForce > 0.0f) || !IsWorldPlaying())
            return;
        // Average speed over the step: a segment 0.1 long in a step of 0.02 gives 5.
        const Vector3f velocity = (entry.end - entry.start) * (1.0f / step);
        const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
        const Vector3f direction = speed > 0.0f ? velocity * (1.0f / speed) : Vector3f(0, 0, 0);
        float magnitude = settings.colliderForce;
        // Head-on contact keeps the full force, a grazing one gives 0, and the clamp stops a
        // particle moving along the normal from pulling the body.
        if (settings.forceScalesWithAngle)
            magnitude *= std::max(0.0f,
                -(direction.x * hit.normal.x + direction.y * hit.normal.y + direction.z * hit.normal.z));
        if (settings.forceScalesWithSpeed)
            magnitude *= speed;
        // Grows with the cube of the radius: 0.5 gives a factor of about 0.524, and doubling the
        // radius makes it eight times larger. The factors multiply, so a force of 10, head-on at
        // speed 5 with that radius, comes to about 26.2.
        if (settings.forceScalesWithSize)
            magnitude *= 4.1887903f * entry.radius * entry.radius * entry.radius;
        forces.push_back(ParticleForce{direction * magnitude, hit.position, body});
    }
}

// Appends to both output lists without clearing them, block by block and lane by lane. A collision
// is always added before its force, but not every collision has one.
void PhysicsParticleWorldCollision(int32_t sceneHandle, const float timeSteps[4], const ParticleQueryBlock* blocks,
    size_t blockCount, const ParticleCollisionSettings& settings, int32_t particleCount,
    dynamic_array<ParticleCollision>& collisions, dynamic_array<ParticleForce>& forces)
{
    PhysicsScene* scene = PhysicsManager::GetPhysicsScene(sceneHandle);
    if (!scene || !scene->GetKitScene() || settings.maxCandidates <= 0 || !blocks || blockCount == 0)
        return;
    dynamic_array<ParticleCandidate> candidates(kMemTempAlloc);
    if (!GatherParticleCandidates(*scene->GetKitScene(), blocks, blockCount, settings, candidates))
        return;
    for (size_t b = 0; b < blockCount; ++b)
    {
        ParticleEntry entries[4];
        bool any = false;
        for (int e = 0; e < 4; ++e)
        {
            // All four entries are built even after a box has matched, because the sweep loop
            // below reuses them.
            entries[e] = ParticleEntryOf(blocks[b], e);
            for (const ParticleCandidate& candidate : candidates)
                any = any ||
                    ParticleBoxesOverlap(entries[e].center, entries[e].extents, candidate.center, candidate.extents);
        }
        if (!any)
            continue;
        for (int e = 0; e < 4; ++e)
        {
            // The steps belong to lanes, so timeSteps[e] applies to lane e of every block. Lanes
            // with no usable step, NaN included, are skipped, as are those whose index lies past
            // the particles, such as the last two lanes when 10 particles fill three blocks.
            if (!(timeSteps[e] >= 1e-6f) || blocks[b].index[e] >= particleCount)
                continue;
            ParticleCollision hit;
            hit.particleIndex = blocks[b].index[e];
            if (!SweepParticle(entries[e], candidates, hit))
                continue;
            collisions.push_back(hit);
            AddParticleForce(entries[e], timeSteps[e], hit, settings, forces);
        }
    }
}

namespace
{
    // Whether the entry's sphere, swept along its segment, touches any candidate whose box meets its own.
    bool ParticleSegmentTouchesAny(const ParticleQueryBlock& block, int e,
        const dynamic_array<ParticleCandidate>& candidates)
    {
        // Sweeps with the full radius and no skin, since only yes or no is wanted and no position
        // has to be worked out.
        ParticleEntry entry = ParticleEntryOf(block, e);
        // A segment without length is still tested, as a sphere standing at its start; the kit
        // needs a unit direction, and any will do for a sweep of length 0.
        if (!(entry.length > 1e-15f))
            entry.direction = Vector3f(0, 1, 0);
        const physx::PxSphereGeometry sphere(std::max(entry.radius, 1e-6f));
        const physx::PxTransform from(physx::PxVec3(entry.start.x, entry.start.y, entry.start.z));
        const physx::PxVec3 direction(entry.direction.x, entry.direction.y, entry.direction.z);
        const float length = entry.length > 1e-15f ? entry.length : 0.0f;
        // Any touch settles the answer, so the order of candidates does not matter. Triggers are
        // not sorted out here and count like other shapes.
        for (const ParticleCandidate& candidate : candidates)
        {
            physx::PxSweepHit hit;
            if (ParticleBoxesOverlap(entry.center, entry.extents, candidate.center, candidate.extents) &&
                physx::PxGeometryQuery::sweep(direction, length, sphere, from, candidate.shape->getGeometry(),
                    candidate.pose, hit, 0))
                return true;
        }
        return false;
    }
}

// Tests the segments against the colliders passed in, not against a scene. Each lane's hit becomes
// 1 or 0.
void PhysicsParticleSegmentsHitAny(ParticleSegmentBlock* blocks, size_t blockCount, Object* const* colliders,
    size_t colliderCount)
{
    if (!blocks)
        return;
    // Cleared first, so every early return below leaves a valid answer of no hits.
    for (size_t b = 0; b < blockCount; ++b)
        for (int32_t& hit : blocks[b].hit)
            hit = 0;
    Vector3f center, half;
    if (blockCount == 0 || !colliders ||
        !ParticleBlocksBounds(
            blockCount, [blocks](size_t b) -> const ParticleQueryBlock& { return blocks[b].segments; }, center, half))
        return;
    dynamic_array<ParticleCandidate> candidates(kMemTempAlloc);
    for (size_t c = 0; c < colliderCount; ++c)
    {
        const Collider* collider = dynamic_ludex_cast<Collider>(colliders[c]);
        const GameObject* object = collider ? collider->GetGameObjectPtr() : nullptr;
        // An inactive object, or a collider that has no kit shape or actor at the moment, cannot
        // be swept against.
        if (!object || !object->IsActive() || !collider->GetShape() || !collider->GetActor())
            continue;
        ParticleCandidate candidate{collider->GetActor(), collider->GetShape(), physx::PxTransform(), Vector3f(),
            Vector3f()};
        ComputeParticleCandidateBounds(candidate);
        // Drops colliders away from all segments once, before the per-block tests.
        if (ParticleBoxesOverlap(center, half, candidate.center, candidate.extents))
            candidates.push_back(candidate);
    }
    if (candidates.empty())
        return;
    for (size_t b = 0; b < blockCount; ++b)
    {
        const ParticleQueryBlock& block = blocks[b].segments;
        bool any = false;
        for (int e = 0; e < 4 && !any; ++e)
        {
            const ParticleEntry entry = ParticleEntryOf(block, e);
            for (const ParticleCandidate& candidate : candidates)
                any = any || ParticleBoxesOverlap(entry.center, entry.extents, candidate.center, candidate.extents);
        }
        // When no lane's box met a candidate, the loop does not run and the hits keep their 0.
        for (int e = 0; any && e < 4; ++e)
            blocks[b].hit[e] = ParticleSegmentTouchesAny(block, e, candidates) ? 1 : 0;
    }
}

// Second half of the work begun in AddParticleForce. The queued body pointers are used directly,
// so the bodies must still exist when this runs.
void PhysicsApplyParticleForces(const dynamic_array<ParticleForce>& forces)
{
    PhysicsManager* manager = GetPhysicsManager();
    for (const ParticleForce& record : forces)
    {
        Rigidbody* body = dynamic_ludex_cast<Rigidbody>(record.body);
        const Vector3f& f = record.force;
        // The kit call below wakes a sleeping body, so a zero force is dropped rather than passed
        // on.
        if (!body || !body->GetActor() || !body->GetPhysicsScene() || (f.x == 0.0f && f.y == 0.0f && f.z == 0.0f))
            continue;
        if (manager)
        {
            // Running physics jobs must end before the body is touched; the sync then brings
            // changed transforms into the scene, so the force acts on the current pose.
            manager->WaitForPhysicsJobs();
            manager->AutoSyncTransforms();
        }
        // Tested again although the force was only queued for a non-kinematic body: that may have
        // changed since, and the kit does not accept forces on kinematic actors.
        if (body->GetIsKinematic())
            continue;
        // The position is in world space, so a push away from the centre of mass also turns the
        // body.
        physx::PxRigidBodyExt::addForceAtPos(*body->GetActor(), physx::PxVec3(f.x, f.y, f.z),
            physx::PxVec3(record.position.x, record.position.y, record.position.z), physx::PxForceMode::eFORCE, true);
    }
}
