// Particles against 2D colliders: the first collider each swept particle hits in a step, the
// pushes on hit dynamic bodies, and the trigger test.
#include <algorithm>
#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_broad_phase.h>
#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_contact_manager.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_time_of_impact.h>
#include <box2d/b2_world.h>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameObjects/GameObject.h"

namespace
{
    // A lane is skipped when its radius is not above the first limit or its time step is below the
    // second. A path no longer than the third can still give a hit, but its record carries a zero
    // direction.
    const float kParticleMinRadius = 0.0001f;
    const float kParticleMinStep = 0.000001f;
    const float kParticleMinMove = 0.00001f;
    const float kParticleMaxValue = 1000000.0f;

    // One child of a fixture's shape, since a chain has a proxy for each of its edges. The overlap
    // flags hold for one block at a time: MarkCandidateOverlaps2D rewrites them before
    // FirstHitCandidate2D reads them.
    struct ParticleCandidate2D
    {
        b2Fixture* fixture;
        int32_t childIndex;
        b2AABB box;
        bool overlaps[4];
    };

    // Collects the fixtures a query box touches that particles may hit, up to a maximum.
    struct ParticleCandidateQuery2D
    {
        const b2BroadPhase* broadPhase;
        const ParticleCollisionParameters2D* parameters;
        dynamic_array<ParticleCandidate2D>* candidates;

        // Returning true lets the tree query go on and false ends it. Rejected fixtures therefore
        // return true and do not count towards the maximum.
        bool QueryCallback(int32 proxyId)
        {
            const auto* proxy = static_cast<const b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
            b2Fixture* fixture = proxy ? proxy->fixture : nullptr;
            if (!fixture || fixture->IsSensor())
                return true;
            if (fixture->GetBody()->GetType() == b2_dynamicBody && !parameters->collideWithDynamic)
                return true;
            const Collider2D* collider = GetCollider2DOfFixture(fixture);
            const GameObject* go = collider ? collider->GetGameObjectPtr() : nullptr;
            // The modulo keeps the shift below the 32 bits of the mask, as a wider shift is
            // undefined. Layer 8 with mask 0x100 shifts down to 1 and passes; layer 9 gives 0 and
            // is passed over.
            if (!go || !((uint32_t(parameters->layerMask) >> (uint32_t(go->GetLayer()) % 32u)) & 1u))
                return true;
            ParticleCandidate2D& candidate = candidates->emplace_back();
            candidate.fixture = fixture;
            candidate.childIndex = proxy->childIndex;
            // The tree query matches fattened boxes, so the fixture's own box is kept for the
            // finer test made for each lane.
            candidate.box = fixture->GetAABB(proxy->childIndex);
            // The count is checked after the insertion, so exactly the maximum is stored: with a
            // maximum of 1 the first candidate is kept and the query stops.
            return int32_t(candidates->size()) < parameters->maxCandidateShapes;
        }
    };

    bool ParticleIsValid(const ParticleBlock2D& block, int lane, int particleCount)
    {
        // The index must be below the count: with 6 particles 0 to 5 pass, while -1 and 6 mark a
        // lane to ignore.
        return block.index[lane] >= 0 && block.index[lane] < particleCount;
    }

    bool WithinParticleRange2D(float value)
    {
        // Both limits are included. NaN fails the comparisons and infinity lies outside, so
        // neither needs a test of its own.
        return value >= -kParticleMaxValue && value <= kParticleMaxValue;
    }

    // Positions and radius within the engine's range: nothing else is handed to Box2D.
    bool FiniteParticle(const ParticleBlock2D& block, int lane)
    {
        return WithinParticleRange2D(block.startX[lane]) && WithinParticleRange2D(block.startY[lane]) &&
            WithinParticleRange2D(block.endX[lane]) && WithinParticleRange2D(block.endY[lane]) &&
            WithinParticleRange2D(block.radius[lane]);
    }

    // The manifold of a circle of the particle's radius at xfB against the candidate's shape child.
    bool CollideParticleWithShape2D(const ParticleCandidate2D& candidate, const b2Transform& xfA,
        const b2CircleShape& circle, const b2Transform& xfB, b2Manifold& manifold)
    {
        const b2Shape* shape = candidate.fixture->GetShape();
        // Cleared first because a shape type without a case below must read as no contact, and the
        // manifold arrives uninitialised.
        manifold.pointCount = 0;
        switch (shape->GetType())
        {
            case b2Shape::e_circle:
                b2CollideCircles(&manifold, static_cast<const b2CircleShape*>(shape), xfA, &circle, xfB);
                break;
            case b2Shape::e_polygon:
                b2CollidePolygonAndCircle(&manifold, static_cast<const b2PolygonShape*>(shape), xfA, &circle, xfB);
                break;
            case b2Shape::e_edge:
                b2CollideEdgeAndCircle(&manifold, static_cast<const b2EdgeShape*>(shape), xfA, &circle, xfB);
                break;
            case b2Shape::e_chain:
            {
                // Box2D has no chain against circle function, so the one edge the candidate stands
                // for is copied into a temporary edge shape, neighbouring vertices included, and
                // collided like a plain edge.
                b2EdgeShape edge;
                static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, candidate.childIndex);
                b2CollideEdgeAndCircle(&manifold, &edge, xfA, &circle, xfB);
                break;
            }
            default: break;
        }
        return manifold.pointCount > 0;
    }

    // The box of every particle's path, grown by the largest radius; false when no particle is usable.
    bool ParticlePathBounds2D(const ParticleBlock2D* blocks, int blockCount, int particleCount, b2AABB& query)
    {
        bool any = false;
        float largestRadius = 0.0f;
        for (int b = 0; b < blockCount; ++b)
            for (int lane = 0; lane < 4; ++lane)
            {
                const ParticleBlock2D& block = blocks[b];
                if (!ParticleIsValid(block, lane, particleCount) || !FiniteParticle(block, lane))
                    continue;
                const b2Vec2 low(std::min(block.startX[lane], block.endX[lane]),
                    std::min(block.startY[lane], block.endY[lane]));
                const b2Vec2 high(std::max(block.startX[lane], block.endX[lane]),
                    std::max(block.startY[lane], block.endY[lane]));
                // The caller passes a box without set bounds, so the first usable particle assigns
                // them and only later ones merge into them.
                query.lowerBound = any ? b2Min(query.lowerBound, low) : low;
                query.upperBound = any ? b2Max(query.upperBound, high) : high;
                largestRadius = std::max(largestRadius, block.radius[lane]);
                any = true;
            }
        if (!any)
            return false;
        // One radius serves all paths: paths from x 0 to 3 with a largest radius of 0.5 give a box
        // from -0.50001 to 3.50001. The small extra margin keeps the box from being flat even when
        // every radius is zero.
        const b2Vec2 grow(largestRadius + 0.00001f, largestRadius + 0.00001f);
        query.lowerBound -= grow;
        query.upperBound += grow;
        return true;
    }

    // Marks the candidates each lane's swept box touches; false when none is touched.
    bool MarkCandidateOverlaps2D(const ParticleBlock2D& block, int particleCount,
        dynamic_array<ParticleCandidate2D>& candidates)
    {
        // All four lanes are grown by the block's largest radius. With radii 0.1 and 0.5 both
        // boxes grow by 0.5, which can only let through extra candidates; the time of impact test
        // still uses each particle's own radius.
        float blockRadius = 0.0f;
        for (int lane = 0; lane < 4; ++lane)
            if (ParticleIsValid(block, lane, particleCount) && std::isfinite(block.radius[lane]))
                blockRadius = std::max(blockRadius, block.radius[lane]);
        bool blockOverlaps = false;
        for (ParticleCandidate2D& candidate : candidates)
            for (int lane = 0; lane < 4; ++lane)
            {
                b2AABB swept;
                swept.lowerBound.Set(std::min(block.startX[lane], block.endX[lane]) - blockRadius,
                    std::min(block.startY[lane], block.endY[lane]) - blockRadius);
                swept.upperBound.Set(std::max(block.startX[lane], block.endX[lane]) + blockRadius,
                    std::max(block.startY[lane], block.endY[lane]) + blockRadius);
                // Every flag is written, even after an overlap is found, because the candidates
                // still carry the flags of the previous block. The index is not checked here;
                // QueryParticleCollisions skips such lanes itself.
                candidate.overlaps[lane] = FiniteParticle(block, lane) && b2TestOverlap(swept, candidate.box);
                blockOverlaps = blockOverlaps || candidate.overlaps[lane];
            }
        return blockOverlaps;
    }

    // One particle's path against the colliders.
    struct ParticlePath2D
    {
        b2Vec2 start, end;
        b2CircleShape circle;
        int lane;
    };

    // The candidate hit first along the path and the fraction of the path where it is hit.
    const ParticleCandidate2D* FirstHitCandidate2D(const dynamic_array<ParticleCandidate2D>& candidates,
        const ParticlePath2D& path, float& bestFraction)
    {
        const ParticleCandidate2D* best = nullptr;
        // Lies beyond the end of the path at 1, so the first hit replaces it. When null is
        // returned it stays 2 and is no usable fraction.
        bestFraction = 2.0f;
        for (const ParticleCandidate2D& candidate : candidates)
        {
            if (!candidate.overlaps[path.lane])
                continue;
            const b2Body* body = candidate.fixture->GetBody();
            b2TOIInput input;
            // Proxy A is the moving particle and proxy B the collider's shape child.
            // ParticleContactAt2D uses the opposite order.
            input.proxyA.Set(&path.circle, 0);
            input.proxyB.Set(candidate.fixture->GetShape(), candidate.childIndex);
            input.sweepA.localCenter.SetZero();
            input.sweepA.c0 = path.start;
            input.sweepA.c = path.end;
            input.sweepA.a0 = input.sweepA.a = 0.0f;
            input.sweepA.alpha0 = 0.0f;
            // The body stands at its pose after the step.
            input.sweepB.localCenter = body->GetLocalCenter();
            // Equal start and end values hold the body still during the sweep, so the particle's
            // path is the whole relative motion and output.t is directly a fraction of that path.
            input.sweepB.c0 = input.sweepB.c = body->GetWorldCenter();
            input.sweepB.a0 = input.sweepB.a = body->GetAngle();
            input.sweepB.alpha0 = 0.0f;
            input.tMax = 1.0f;
            b2TOIOutput output;
            b2TimeOfImpact(&output, &input);
            // A particle that starts inside a shape is reported as overlapped at time 0 and so
            // counts as hit at its start. The separated and failed states count as no hit.
            const bool hit = output.state == b2TOIOutput::e_overlapped || output.state == b2TOIOutput::e_touching;
            // The strict comparison keeps the earlier candidate when two are hit at the same
            // fraction.
            if (hit && output.t <= 1.0f && output.t < bestFraction)
            {
                bestFraction = output.t;
                best = &candidate;
            }
        }
        return best;
    }

    struct ParticleContact2D
    {
        b2Vec2 normal;
        b2Vec2 contactPoint;
        b2Vec2 point;  // the contact point pushed out of the shape by the position correction
    };

    // The contact of the particle at `fraction` of its path with the candidate; false when they do not touch.
    bool ParticleContactAt2D(const ParticleCandidate2D& best, const ParticlePath2D& path, float fraction,
        const Physics2DSolverTuning& tuning, ParticleContact2D& contact)
    {
        // A path from x 0 to 4 hit at fraction 0.25 puts the particle at x 1.
        const b2Vec2 at = path.start + fraction * (path.end - path.start);
        b2Transform particlePose;
        particlePose.Set(at, 0.0f);
        b2Manifold manifold;
        const b2Transform& bodyPose = best.fixture->GetBody()->GetTransform();
        // The sweep and the manifold are separate computations, so a reported hit can still have
        // no contact point. The world manifold must not be read then, and the caller records
        // nothing.
        if (!CollideParticleWithShape2D(best, bodyPose, path.circle, particlePose, manifold))
            return false;
        b2WorldManifold world;
        // The shape is passed as the first body and the particle as the second, so the normal
        // points from the shape towards the particle. The correction below and AddParticleForce2D
        // rely on that direction.
        world.Initialize(&manifold, bodyPose, best.fixture->GetShape()->m_radius, particlePose, path.circle.m_radius);
        contact.normal = world.normal;
        contact.contactPoint = world.points[0];
        contact.point = contact.contactPoint;
        const float separation = world.separations[0];
        if (separation < 1.1920929e-6f)
        {
            // The correction is zero or negative, so subtracting it moves the point outwards along
            // the normal. With baumgarte 0.2 and separation -0.055 it is 0.2 * -0.05 = -0.01, a
            // move of 0.01 if the maximum allows it. At separation -0.003 the sum is positive and
            // clamps to 0, leaving the point in place.
            const float correction = b2Clamp(tuning.baumgarte * (separation + 0.005f), -tuning.maxLinearCorrection,
                0.0f);
            contact.point -= correction * contact.normal;
        }
        return true;
    }

    // The push of a particle on the dynamic body it hit.
    void AddParticleForce2D(const ParticleCollisionParameters2D& parameters, const ParticlePath2D& path,
        const ParticleContact2D& contact, float dt, const b2Vec2& direction, Rigidbody2D* rigidbody,
        dynamic_array<ParticleForce2D>& forces)
    {
        const float radius = path.circle.m_radius;
        // The division relies on the caller having skipped time steps below kParticleMinStep. A
        // path of 0.5 in 0.02 s gives a speed of 25.
        const b2Vec2 velocity = (1.0f / dt) * (path.end - path.start);
        float magnitude = parameters.colliderForce;
        // The normal faces the particle, so a head-on hit has a dot product of -1 and keeps the
        // full force, a hit at 45 degrees keeps about 0.71 of it, and motion along or away from
        // the surface gives none.
        if (parameters.multiplyByAngle)
            magnitude *= std::max(0.0f, -b2Dot(direction, contact.normal));
        if (parameters.multiplyBySpeed)
            magnitude *= velocity.Length();
        // Scales by the area of the particle's circle: radius 0.5 gives a factor of about 0.785.
        if (parameters.multiplyBySize)
            magnitude *= radius * radius * b2_pi;
        // The push acts one particle radius behind the contact point, towards the inside of the
        // shape. It starts from the uncorrected contact point, not from the pushed-out one that
        // the collision record reports.
        const b2Vec2 applied = contact.contactPoint - radius * contact.normal;
        ParticleForce2D& force = forces.emplace_back();
        force.force = Vector3f(direction.x * magnitude, direction.y * magnitude, 0.0f);
        force.point = Vector3f(applied.x, applied.y, 0.0f);
        force.rigidbody = rigidbody;
    }
}

// Works in two stages: one broad-phase query over the box of all paths gathers the candidates,
// then each lane is swept against those its own box touches. A lane yields at most one collision
// record. Both output arrays are appended to, not cleared. No body is pushed here: the forces
// carry plain rigidbody pointers, so those bodies must still exist when ApplyParticleForces
// receives them.
void PhysicsManager2D::QueryParticleCollisions(int32_t handle, const float dt[4], const ParticleBlock2D* blocks,
    int blockCount, int particleCount, const ParticleCollisionParameters2D& parameters,
    dynamic_array<ParticleCollision2D>& collisions, dynamic_array<ParticleForce2D>& forces)
{
    PhysicsScene2D* scene = GetPhysicsScene(handle);
    if (!scene || scene->IsEmpty() || parameters.maxCandidateShapes < 1 || !blocks || blockCount <= 0)
        return;
    b2AABB query;
    if (!ParticlePathBounds2D(blocks, blockCount, particleCount, query))
        return;

    dynamic_array<ParticleCandidate2D> candidates(kMemTempAlloc);
    // Limits only the memory reserved up front. With a maximum of 10000 the array starts with room
    // for 4096 and can still grow to 10000.
    candidates.reserve(size_t(std::min(parameters.maxCandidateShapes, 4096)));
    const b2BroadPhase& broadPhase = scene->GetWorld()->GetContactManager().m_broadPhase;
    ParticleCandidateQuery2D collect{&broadPhase, &parameters, &candidates};
    broadPhase.Query(&collect, query);
    if (candidates.empty())
        return;

    const Physics2DSolverTuning& tuning = GetPhysics2DSolverTuning();
    const bool playing = IsWorldPlaying();
    for (int b = 0; b < blockCount; ++b)
    {
        const ParticleBlock2D& block = blocks[b];
        // Must run before the lanes are swept, as it replaces the flags left by the block before.
        // A block that touches no candidate skips the costlier sweeps altogether.
        if (!MarkCandidateOverlaps2D(block, particleCount, candidates))
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            const float radius = block.radius[lane];
            // The comparisons are written negated so that a NaN time step or radius is skipped
            // too.
            if (!(dt[lane] >= kParticleMinStep) || !ParticleIsValid(block, lane, particleCount) ||
                !(radius > kParticleMinRadius) || !FiniteParticle(block, lane))
                continue;
            ParticlePath2D path{b2Vec2(block.startX[lane], block.startY[lane]),
                b2Vec2(block.endX[lane], block.endY[lane]), b2CircleShape(), lane};
            path.circle.m_radius = radius;
            float fraction = 0.0f;
            // Points into the candidate array, which stays valid because nothing is added to it
            // after the query.
            const ParticleCandidate2D* best = FirstHitCandidate2D(candidates, path, fraction);
            ParticleContact2D contact;
            if (!best || !ParticleContactAt2D(*best, path, fraction, tuning, contact))
                continue;

            const b2Vec2 moved = path.end - path.start;
            const float distance = moved.Length();
            // A particle that hardly moved has no usable direction, and dividing by its distance
            // could blow up. With the zero direction its push is zero as well, whatever the force
            // settings.
            const b2Vec2 direction = distance > kParticleMinMove ? (1.0f / distance) * moved : b2Vec2(0.0f, 0.0f);
            Collider2D* collider = GetCollider2DOfFixture(best->fixture);
            Rigidbody2D* rigidbody = collider ? collider->GetAttachedRigidbody(false) : nullptr;
            ParticleCollision2D& record = collisions.emplace_back();
            record.particleIndex = block.index[lane];
            record.start = Vector3f(path.start.x, path.start.y, block.startZ[lane]);
            record.direction = Vector3f(direction.x, direction.y, 0.0f);
            record.normal = Vector3f(contact.normal.x, contact.normal.y, 0.0f);
            record.point = Vector3f(contact.point.x, contact.point.y, block.startZ[lane]);
            record.colliderInstanceID = collider ? collider->GetInstanceID() : 0;
            // A collider without an attached rigidbody reports its own ID here, so the field is 0
            // only when the collider's ID is.
            record.rigidbodyInstanceID = rigidbody ? rigidbody->GetInstanceID() : record.colliderInstanceID;
            // Records are written outside play too, but pushes are gathered only while the world
            // plays, and only for dynamic bodies.
            if (playing && rigidbody && rigidbody->GetBodyType() == kRigidbodyType2DDynamic &&
                parameters.colliderForce > 0.0f)
                AddParticleForce2D(parameters, path, contact, dt[lane], direction, rigidbody, forces);
        }
    }
}

// Applies the pushes gathered by QueryParticleCollisions. Box2D adds them up on the body until its
// next step, so several particles hitting one body sum, and calling this twice with the same list
// doubles the push.
void PhysicsManager2D::ApplyParticleForces(const ParticleForce2D* forces, int count)
{
    for (int i = 0; i < count; ++i)
    {
        Rigidbody2D* rigidbody = forces[i].rigidbody;
        // The Box2D body and its type are looked up again because either may have changed since
        // the force was gathered.
        b2Body* body = rigidbody ? rigidbody->GetBody() : nullptr;
        if (!body || body->GetType() != b2_dynamicBody)
            continue;
        const b2Vec2 force(forces[i].force.x, forces[i].force.y);
        const b2Vec2 point(forces[i].point.x, forces[i].point.y);
        // A non-finite force or point would spread into the body's velocity and then its pose, so
        // such an entry is dropped.
        if (!force.IsValid() || !point.IsValid())
            continue;
        // Restarts the sleep timer even of a body that is already awake, so a steady stream of
        // particles keeps it from falling asleep.
        body->SetAwake(true);
        body->ApplyForce(force, point, true);
    }
}

// Tests each particle as a point moving from start to end, without its radius. Flags are only ever
// set to 1, so the caller must clear them beforehand to get a fresh answer. Neither the particle
// index nor the time step is looked at.
void PhysicsManager2D::TestParticleTriggers(ParticleTriggerBlock2D* blocks, int blockCount,
    Collider2D* const* colliders, int colliderCount)
{
    if (!blocks || !colliders)
        return;
    for (int b = 0; b < blockCount; ++b)
    {
        ParticleTriggerBlock2D& block = blocks[b];
        for (int lane = 0; lane < 4; ++lane)
        {
            const b2Vec2 start(block.startX[lane], block.startY[lane]);
            const b2Vec2 end(block.endX[lane], block.endY[lane]);
            if (!WithinParticleRange2D(start.x) || !WithinParticleRange2D(start.y) || !WithinParticleRange2D(end.x) ||
                !WithinParticleRange2D(end.y))
                continue;
            for (int c = 0; c < colliderCount; ++c)
            {
                const Collider2D* collider = colliders[c];
                if (!collider || collider->GetIsTrigger())
                    continue;
                for (const b2Fixture* fixture : collider->GetFixtures())
                {
                    const b2Transform& pose = fixture->GetBody()->GetTransform();
                    // The start point is tested first because a ray cast that begins inside a
                    // solid shape reports no hit.
                    bool touches = fixture->GetShape()->TestPoint(pose, start);
                    // A particle that did not move has no ray to cast, so its start point alone
                    // decides.
                    if (!touches && (end - start).LengthSquared() > 0.0f)
                    {
                        b2RayCastInput ray;
                        ray.p1 = start;
                        ray.p2 = end;
                        // Limits the ray to the stretch from start to end. A particle that passes
                        // right through a collider within the step therefore counts as inside,
                        // even if it ends beyond it.
                        ray.maxFraction = 1.0f;
                        b2RayCastOutput output;
                        touches = fixture->GetShape()->RayCast(&output, ray, pose, 0);
                    }
                    if (touches)
                    {
                        block.inside[lane] = 1;
                        // Leaves only the fixture loop: one touched fixture settles this collider,
                        // and the remaining colliders are still visited.
                        break;
                    }
                }
            }
        }
    }
}

// Narrows plain objects to colliders and hands them to the overload above. At most eight are used,
// and later ones are ignored.
void PhysicsManager2D::TestParticleTriggers(ParticleTriggerBlock2D* blocks, int blockCount, Object* const* colliders,
    int colliderCount)
{
    Collider2D* typed[8] = {};
    int count = 0;
    // Null entries and objects of other types take up no place: null, a collider, another object
    // and a collider give a count of 2. A null list gives a count of 0, and no flag is set.
    for (int c = 0; colliders && c < colliderCount && count < 8; ++c)
        if (colliders[c] && colliders[c]->Is<Collider2D>())
            typed[count++] = static_cast<Collider2D*>(colliders[c]);
    TestParticleTriggers(blocks, blockCount, typed, count);
}
