// The collision step: planes or the physics world, then the response of every hit particle.
#include "Modules/ParticleSystem/Modules/CollisionModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/Physics/Public/PhysicsModule.h"
#include "Modules/Physics2D/Public/Physics2DModule.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // The first float above 100, as neighbours there are about 0.0000076 apart. It is the smallest
    // age that a test for more than 100 percent counts as dead.
    constexpr float kDeadAge = 100.00001f;
    // Lanes with a shorter step than this are passed over by the plane test.
    constexpr float kMinStep = 0.000001f;

    // The other modes keep particles in a local space, which this code converts with localToWorld
    // and worldToLocal.
    bool WorldSpace(const ParticleSystemReadOnlyState& settings)
    {
        return settings.moveWithTransform == 1;
    }

    // The velocity a particle really moves with: both parts added, then scaled by the speed
    // modifier. ResolveCollisions undoes these steps in reverse before it stores a result.
    Vector3f CollisionVelocity(const ParticleSystemParticles& ps, size_t i)
    {
        Vector3f v(ps.velocity[0].data()[i] + ps.animatedVelocity[0].data()[i],
            ps.velocity[1].data()[i] + ps.animatedVelocity[1].data()[i],
            ps.velocity[2].data()[i] + ps.animatedVelocity[2].data()[i]);
        return ps.usesSpeedModifier ? v * ps.speedModifier.data()[i] : v;
    }

    Vector3f CollisionPosition(const ParticleSystemParticles& ps, size_t i)
    {
        return Vector3f(ps.position[0].data()[i], ps.position[1].data()[i], ps.position[2].data()[i]);
    }

    // A diameter, the largest axis when sizes are per axis. Callers multiply it by half the radius
    // scale to get a radius.
    float CollisionRadiusSize(const ParticleSystemParticles& ps, size_t i)
    {
        const ParticleFloatArray* sizes = ps.usesSize ? ps.size : ps.startSize;
        float size = sizes[0].data()[i];
        if (ps.uses3DSize)
            size = std::max({size, sizes[1].data()[i], sizes[2].data()[i]});
        return size;
    }

    // Scales the normal to unit length and the distance with it.
    void NormalizePlane(CollisionPlane& plane)
    {
        float reciprocal = 0.0f;
        plane.normal = NormalizeRobust(plane.normal, 1e-5f, reciprocal);
        // Scaling both parts alike leaves the plane where it was: normal (0, 2, 0) with distance
        // -4 becomes (0, 1, 0) with -2.
        plane.distance *= reciprocal;
    }

    // One xorshift128 step of every lane; the draws as floats in [0, 1].
    void DrawLanes(Rand4& random, float out[4])
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const uint32_t x = random.words[0][lane];
            const uint32_t t = x ^ (x << 11);
            const uint32_t w = random.words[3][lane];
            const uint32_t next = w ^ (w >> 19) ^ t ^ (t >> 8);
            // The words move down one place and the new one goes last. Four lanes advance together
            // even when fewer draws are needed.
            random.words[0][lane] = random.words[1][lane];
            random.words[1][lane] = random.words[2][lane];
            random.words[2][lane] = w;
            random.words[3][lane] = next;
            out[lane] = Rand::GetFloatFromInt(next);
        }
    }

    // Expects a unit normal, and takes one minus the dampen and bounce settings. With damp 1, (1,
    // -1, 0) against an upward normal turns into (1, 1, 0) for bounce 0, and into (1, 0.5, 0) for
    // bounce 0.5.
    Vector3f Reflect(const Vector3f& v, const Vector3f& n, float damp, float bounce)
    {
        const Vector3f reflected = damp * (v - 2.0f * Dot(v, n) * n);
        return reflected - bounce * Dot(n, reflected) * n;
    }

    Vector3f ToLocalDirection(const Matrix4x4f& worldToLocal, const Vector3f& direction)
    {
        const Vector3f d = worldToLocal.MultiplyVector3(direction);
        const float lengthSquared = SqrMagnitude(d);
        // A scaled matrix changes the length, so the direction is made unit again. One squashed to
        // almost nothing becomes the z axis instead of a division by zero.
        return lengthSquared > 1e-30f ? d / std::sqrt(lengthSquared) : Vector3f(0.0f, 0.0f, 1.0f);
    }

    // The world query's batch: four particles a group, a short last group repeating its first lane.
    struct SweptBatch
    {
        dynamic_array<ParticleQueryBlock> blocks{kMemTempAlloc};

        void Build(const ParticleSystemParticles& ps, size_t first, size_t end, const float dt[4], float radiusFactor,
            float segmentLength, const Matrix4x4f* localToWorld)
        {
            // Rounds up: five particles make two blocks. The memory is not initialised, so the
            // loop has to fill all four lanes of a block.
            blocks.resize_uninitialized((end - first + 3) / 4);
            for (size_t b = 0; b < blocks.size(); ++b)
                for (int lane = 0; lane < 4; ++lane)
                {
                    const size_t i = first + b * 4 + size_t(lane);
                    const size_t source = i < end ? i : first + b * 4;
                    ParticleQueryBlock& block = blocks[b];
                    // Spare lanes carry the end index, the same value QueryWorld passes to the
                    // query, and so name no particle of the range.
                    block.index[lane] = int32_t(i < end ? i : end);
                    const Vector3f v = CollisionVelocity(ps, source);
                    Vector3f endPoint = CollisionPosition(ps, source);
                    // The position is already the one after the step, so the start is found by
                    // going back along the velocity. The step is chosen by lane, so first must be
                    // a multiple of four to agree with dt[i % 4] elsewhere.
                    Vector3f start = endPoint - v * dt[lane];
                    if (segmentLength > 0.0f)
                    {
                        const Vector3f d = endPoint - start;
                        const float lengthSquared = SqrMagnitude(d);
                        // The segment gets a fixed length from its start, whatever the speed, so
                        // it can reach surfaces ahead of this step's motion. A particle at rest
                        // gets a segment of no length.
                        endPoint = lengthSquared > 1e-30f
                            ? start + d / std::sqrt(lengthSquared) * segmentLength
                            : start;
                    }
                    // Comes after the length is set, so that length is measured in simulation
                    // space.
                    if (localToWorld)
                    {
                        start = localToWorld->MultiplyPoint3(start);
                        endPoint = localToWorld->MultiplyPoint3(endPoint);
                    }
                    block.startX[lane] = start.x;
                    block.startY[lane] = start.y;
                    block.startZ[lane] = start.z;
                    block.endX[lane] = endPoint.x;
                    block.endY[lane] = endPoint.y;
                    block.endZ[lane] = endPoint.z;
                    block.radius[lane] = CollisionRadiusSize(ps, source) * radiusFactor;
                }
        }
    };
}

// Sets up the context for the step: the planes in world space, or the handle of the physics scene
// to query. TransformPlanesToSimulationSpace and the hit search depend on what it leaves there.
void CollisionModule::Prepare(ModuleUpdateContext& context, GameObject* gameObject)
{
    // Made on first need and then kept, so surfaces found in one step can serve later ones.
    if (!cache && type == 1 && quality >= 1)
        cache = std::make_unique<VoxelCollisionCache>();
    context.collisionPlanes.clear();
    // Stands for no scene. In 2D without a game object it stays at -1, and QueryWorld then makes
    // no 2D query.
    context.collisionSceneHandle = -1;
    if (type == 1)
    {
        if (collisionMode == 0)
            context.collisionSceneHandle = GetPhysicsModule().GetDefaultPhysicsSceneHandle();
        else if (gameObject)
            context.collisionSceneHandle = GetPhysics2DModule().GetPhysicsSceneHandle(*gameObject);
        return;
    }
    for (const PPtr<Transform>& reference : planes)
    {
        Transform* transform = reference;
        // An empty slot or a lost reference is passed over, so the context can hold fewer planes
        // than the settings list.
        if (!transform)
            continue;
        CollisionPlane plane;
        // The plane faces along the transform's up axis. Unrotated at height 3 it gets distance
        // -3, so a point at height 5 measures 2.
        plane.normal = RotateVectorByQuat(transform->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
        plane.distance = -Dot(plane.normal, transform->GetPosition());
        NormalizePlane(plane);
        plane.instanceID = transform->GetInstanceID();
        context.collisionPlanes.push_back(plane);
    }
}

void CollisionModule::TransformPlanesToSimulationSpace(ModuleUpdateContext& context,
    const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state) const
{
    // World-space particles can use the planes as Prepare left them. Otherwise the planes are
    // rewritten in place, so this may run once per Prepare.
    if (type != 0 || WorldSpace(settings))
        return;
    for (CollisionPlane& plane : context.collisionPlanes)
    {
        Vector3f n = state.worldToLocal.MultiplyVector3(plane.normal);
        const float length = Magnitude(n);
        n = length > 1e-5f ? n / length : Vector3f(0.0f, 0.0f, 1.0f);
        // The normal times minus the distance is a point on the plane: (0, 1, 0) with -3 gives (0,
        // 3, 0). Moving that point and the normal separately and then deriving the distance again
        // takes in the translation and scale.
        const Vector3f point = state.worldToLocal.MultiplyPoint3(plane.normal * -plane.distance);
        plane.normal = n;
        plane.distance = -Dot(n, point);
        NormalizePlane(plane);
    }
}

void CollisionModule::ReleasePlanes(ModuleUpdateContext& context)
{
    // Gives the memory back as well, where Prepare just empties the list.
    context.collisionPlanes.clear_dealloc();
}

// Starts the four lanes from the system's seed, so the same seed and the same hits give the same
// bounce, dampen and lifetime loss.
void CollisionModule::SeedRandom(const ParticleSystemReadOnlyState& settings)
{
    InitRandState4(random, settings.randomSeed);
}

void CollisionModule::FindPlaneHits(const ModuleUpdateContext& context, const ParticleSystemParticles& ps, size_t first,
    size_t end, const float dt[4], dynamic_array<CollisionHit>& hits) const
{
    const float radiusFactor = radiusScale * 0.5f;
    for (size_t i = first; i < end; ++i)
    {
        if (dt[i % 4] < kMinStep)
            continue;
        const Vector3f v = CollisionVelocity(ps, i);
        const Vector3f p = CollisionPosition(ps, i);
        const float radius = CollisionRadiusSize(ps, i) * radiusFactor;
        for (const CollisionPlane& plane : context.collisionPlanes)
        {
            const float dist = Dot(plane.normal, p) + plane.distance;
            // A particle behind the plane has a negative distance and so counts as touching too,
            // however deep it is.
            if (dist > radius)
                continue;
            const float vn = Dot(v, plane.normal);
            // Motion along the plane never changes the distance, so there is no time of contact to
            // solve for.
            if (vn == 0.0f)
                continue;
            // The time, mostly in the past, at which the centre was one radius from the plane.
            // Distance 0.2, radius 0.5 and normal speed -2 give -0.15, and going back that long
            // restores a distance of 0.5.
            const float t = -(dist - radius) / vn;
            hits.push_back({uint32_t(i), p, v, plane.normal, p + v * t, plane.instanceID, plane.instanceID});
            // The first plane in list order wins, so a particle has at most one plane hit per
            // step.
            break;
        }
    }
}

void CollisionModule::QueryWorld(const ParticleSystemReadOnlyState& settings, ParticleSystemState& state,
    const ParticleSystemParticles& ps, size_t first, size_t end, const float dt[4], dynamic_array<CollisionHit>& hits)
{
    // A start outside this range, left by an earlier step or by particles dying, falls back to the
    // first particle.
    const uint64_t windowStart = state.collisionQueryStart >= first && state.collisionQueryStart < end
        ? state.collisionQueryStart
        : first;
    const uint64_t windowSize = state.collisionQueryBudget;
    // The cache is kept once made, but only the lower qualities use it.
    VoxelCollisionCache* const activeCache = quality >= 1 ? cache.get() : nullptr;
    // Without the cache the whole range is queried. With it, a window the size of the budget is
    // queried and the rest relies on stored surfaces.
    const size_t queryFirst = activeCache ? size_t(windowStart) : first;
    const size_t queryEnd = activeCache ? size_t(std::min<uint64_t>(windowStart + windowSize, end)) : end;
    const uint64_t used = queryEnd > queryFirst ? queryEnd - queryFirst : 0;
    // What is left is rounded up to a whole group: a budget of 100 with 30 used leaves 72, not 70.
    state.collisionQueryBudget = windowSize > used ? (windowSize - used + 3) / 4 * 4 : 0;
    // Moves on by the full window. With 40 particles and a budget of 16, rows 0 to 15 are queried
    // and the next start is 16; once the start passes the end, the test above wraps it.
    state.collisionQueryStart = windowStart + windowSize;

    const bool world = WorldSpace(settings);
    const Matrix4x4f* toWorld = world ? nullptr : &state.localToWorld;
    const float radiusFactor = radiusScale * 0.5f;
    // Marks where this call's hits begin, so the loops below leave earlier entries in the list
    // alone.
    const size_t before = hits.size();
    if (queryEnd > queryFirst)
    {
        SweptBatch batch;
        // With the cache in use the sweep covers four voxels, so a voxel size of 0.5 looks 2 units
        // along the motion.
        batch.Build(ps, queryFirst, queryEnd, dt, radiusFactor, activeCache ? 4.0f * voxelSize : 0.0f, toWorld);
        const int32_t handle = state.moduleContext.collisionSceneHandle;
        // Moving bodies are taken into account at the highest quality alone, where hits are not
        // kept in the cache.
        const bool dynamicBodies = quality == 0 && collidesWithDynamic;
        if (collisionMode == 0)
        {
            ParticleCollisionSettings query;
            query.layerMask = int32_t(collidesWith.bits);
            query.maxCandidates = maxCollisionShapes;
            query.colliderForce = colliderForce;
            query.dynamicColliders = dynamicBodies;
            query.forceScalesWithSize = multiplyColliderForceByParticleSize;
            query.forceScalesWithSpeed = multiplyColliderForceByParticleSpeed;
            query.forceScalesWithAngle = multiplyColliderForceByCollisionAngle;
            dynamic_array<ParticleCollision> found(kMemTempAlloc);
            GetRaycastInterface().ParticleWorldCollision(handle, dt, batch.blocks.data(), batch.blocks.size(), query,
                int32_t(queryEnd), found, state.collisionForces);
            for (const ParticleCollision& c : found)
                hits.push_back({uint32_t(c.particleIndex), c.start, c.direction, c.normal, c.position, c.collider,
                    c.bodyOrCollider});
        }
        else if (handle != -1)
        {
            ParticleCollisionParameters2D query;
            query.layerMask = int32_t(collidesWith.bits);
            query.maxCandidateShapes = maxCollisionShapes;
            query.colliderForce = colliderForce;
            query.collideWithDynamic = dynamicBodies;
            query.multiplyBySize = multiplyColliderForceByParticleSize;
            query.multiplyBySpeed = multiplyColliderForceByParticleSpeed;
            query.multiplyByAngle = multiplyColliderForceByCollisionAngle;
            // The 2D blocks have the same rows as the 3D ones.
            static_assert(sizeof(ParticleBlock2D) == sizeof(ParticleQueryBlock), "same particle rows");
            dynamic_array<ParticleBlock2D> blocks(kMemTempAlloc);
            blocks.resize_uninitialized(batch.blocks.size());
            // An empty array may have no storage, and memcpy must not be given a null pointer even
            // for zero bytes.
            if (!blocks.empty())
                std::memcpy(static_cast<void*>(blocks.data()), batch.blocks.data(),
                    blocks.size() * sizeof(ParticleBlock2D));
            dynamic_array<ParticleCollision2D> found(kMemTempAlloc);
            GetPhysics2DModule().QueryParticleCollisions(handle, dt, blocks.data(), int(blocks.size()), int(queryEnd),
                query, found, state.collisionForces2D);
            for (const ParticleCollision2D& c : found)
                hits.push_back({uint32_t(c.particleIndex), c.start, c.direction, c.normal, c.point,
                    c.colliderInstanceID, c.rigidbodyInstanceID});
        }
    }
    // Has to come before the inserts: the cache is given start and direction in world space, but
    // normal and point in simulation space. lookUp pushes what it finds without converting it.
    if (!world)
        for (size_t k = before; k < hits.size(); ++k)
        {
            hits[k].point = state.worldToLocal.MultiplyPoint3(hits[k].point);
            hits[k].normal = ToLocalDirection(state.worldToLocal, hits[k].normal);
        }
    if (!activeCache)
        return;
    for (size_t k = before; k < hits.size(); ++k)
        activeCache->Insert(hits[k].start, hits[k].direction, hits[k].normal, hits[k].point, hits[k].colliderInstanceID,
            hits[k].bodyInstanceID, voxelSize);
    // Serves the particles that were not queried this step. It rebuilds their motion in world
    // space, and a particle with no stored surface on its way simply gets no hit.
    auto lookUp = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
        {
            const Vector3f p = CollisionPosition(ps, i);
            Vector3f start = p - CollisionVelocity(ps, i) * dt[i % 4];
            Vector3f endPoint = p;
            if (toWorld)
            {
                start = toWorld->MultiplyPoint3(start);
                endPoint = toWorld->MultiplyPoint3(endPoint);
            }
            CollisionHit hit;
            if (activeCache->Find(start, endPoint - start, hit.normal, hit.point, hit.colliderInstanceID,
                    hit.bodyInstanceID, voxelSize))
            {
                hit.particleIndex = uint32_t(i);
                hit.start = start;
                hit.direction = endPoint - start;
                hits.push_back(hit);
            }
        }
    };
    // The two calls cover the rows before and after the window, so no particle is both queried and
    // looked up.
    lookUp(first, queryFirst);
    lookUp(queryEnd, end);
}

void CollisionModule::Update(const ParticleSystemReadOnlyState& settings, ParticleSystemState& state,
    ParticleSystemParticles& ps, size_t first, size_t end, const float dt[4])
{
    if (first >= end)
        return;
    // Set before the early return, so the flag follows the setting even in a step without hits.
    ps.SetSendsCollisionEvents(collisionMessages);
    dynamic_array<CollisionHit> hits(kMemTempAlloc);
    hits.reserve(std::min<size_t>(end - first, 32));
    if (type == 0)
        FindPlaneHits(state.moduleContext, ps, first, end, dt, hits);
    else
        QueryWorld(settings, state, ps, first, end, dt, hits);
    // Also avoids drawing random numbers, so a step without hits leaves the random state as it
    // was.
    if (hits.empty())
        return;
    ResolveCollisions(settings, state, ps, hits, dt);
    if (ps.sendsCollisionEvents)
        std::stable_sort(ps.collisionEvents.begin(), ps.collisionEvents.end(),
            [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b) {
                return a.bodyInstanceID < b.bodyInstanceID;
            });
}

void CollisionModule::ResolveCollisions(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    ParticleSystemParticles& ps, const dynamic_array<CollisionHit>& hits, const float dt[4])
{
    const size_t n = hits.size();
    // Random numbers come four at a time, so five hits need arrays of eight.
    const size_t rounded = (n + 3) / 4 * 4;
    dynamic_array<float> bounceFactor(kMemTempAlloc), lifeLoss(kMemTempAlloc), dampFactor(kMemTempAlloc);
    bounceFactor.resize_uninitialized(rounded);
    lifeLoss.resize_uninitialized(rounded);
    dampFactor.resize_uninitialized(rounded);
    for (size_t g = 0; g < rounded; g += 4)
    {
        float r[4];
        // The order of draws is bounce, lifetime loss, dampen. Changing it would change the result
        // for a given seed.
        DrawLanes(random, r);
        for (int lane = 0; lane < 4; ++lane)
            bounceFactor[g + size_t(lane)] = 1.0f - bounce.Evaluate(0.0f, r[lane]);
        DrawLanes(random, r);
        for (int lane = 0; lane < 4; ++lane)
            lifeLoss[g + size_t(lane)] = energyLossOnCollision.Evaluate(0.0f, r[lane]);
        DrawLanes(random, r);
        for (int lane = 0; lane < 4; ++lane)
            dampFactor[g + size_t(lane)] = 1.0f - dampen.Evaluate(0.0f, r[lane]);
    }

    // The size on entry, which the last line of the method sets again.
    const size_t count = ps.array_size();
    const bool world = WorldSpace(settings);
    const ModuleUpdateContext& context = state.moduleContext;
    // Squared once here, so speeds can be compared without a square root per hit.
    const float minSquared = minKillSpeed * minKillSpeed;
    const float maxSquared = maxKillSpeed * maxKillSpeed;
    const bool usesCache = cache && type == 1 && quality >= 1;
    // Counts down with an unsigned index: the test comes before the decrement, so it ends after 0
    // without wrapping into the body. Velocity and position are read again for each hit, so a
    // second hit on a particle starts from the first one's result.
    for (size_t k = n; k-- > 0;)
    {
        const CollisionHit& hit = hits[k];
        const size_t i = hit.particleIndex;
        if (i >= count)
            continue;
        const Vector3f v = CollisionVelocity(ps, i);
        const Vector3f p = CollisionPosition(ps, i);
        Vector3f point = hit.point;
        const Vector3f& normal = hit.normal;
        if (usesCache)
        {
            // The cached or swept surface, crossed by this step's motion or not at all.
            const Vector3f d = v * dt[i % 4];
            const float s = Dot(normal, d);
            // Drops motion away from the surface, and motion so nearly parallel that the division
            // below would blow up.
            if (s >= 0.0f || std::fabs(s) < 1.1920929e-7f)
                continue;
            const Vector3f previous = p - d;
            // The fraction of this step at which the surface is crossed. From height 1 to -1 over
            // a floor at 0 it is 0.5. Outside 0 to 1 the stored surface was not reached in this
            // step.
            const float t = (Dot(normal, point) - Dot(normal, previous)) / s;
            if (t < 0.0f || t > 1.0f)
                continue;
            point = previous + d * t;
        }

        float& age = ps.agePercent.data()[i];
        const float ageBefore = age;
        // The loss is a share of the whole lifetime: 0.2 adds 20 percent to the age, whatever the
        // age was.
        age = ageBefore + lifeLoss[k] * 100.0f;
        const float speedSquared = SqrMagnitude(v);
        // Tested on the speed before the bounce. NaN needs its own test, since it passes neither
        // speed comparison.
        if (age > 100.0f || speedSquared < minSquared || speedSquared > maxSquared || std::isnan(speedSquared))
            age = kDeadAge;
        const float normalizedAge = std::clamp(age * 0.01f, 0.0f, 1.0f);

        // The part of the motion past the contact point is reflected like the velocity, so the
        // particle ends on the outer side instead of in the surface.
        const Vector3f offset = Reflect(p - point, normal, dampFactor[k], bounceFactor[k]);
        Vector3f velocity = Reflect(v, normal, dampFactor[k], bounceFactor[k]);
        // The stored velocity holds neither the modifier nor the animated part, so the one is
        // divided out here and the other subtracted below.
        if (ps.usesSpeedModifier)
            velocity = velocity / ps.speedModifier.data()[i];
        for (int c = 0; c < 3; ++c)
        {
            ps.position[c].data()[i] = (&point.x)[c] + (&offset.x)[c];
            ps.velocity[c].data()[i] = (&velocity.x)[c] - ps.animatedVelocity[c].data()[i];
        }
        // A particle already dead before this hit, or with a NaN age, emits and reports nothing.
        // One killed by this very hit still does, as the earlier age is tested.
        if (!(ageBefore <= 100.0f))
            continue;
        const int subEmitters = context.SubEmitterCount(kSubEmitterCollision);
        for (int j = 0; j < subEmitters; ++j)
        {
            SubEmitterEmissionRecord record;
            // Mixing in the particle's own seed gives particles that collide in the same step
            // different random streams.
            record.Seed(state.emissionState.random.x + ps.randomSeed.data()[i]);
            // Dividing by the inverse lifetime turns the age into seconds: half of a four second
            // life is 0.5 / 0.25 = 2.
            EmitSubEmitterParticles(record, context, ps, kSubEmitterCollision, j, i, 0.0f,
                normalizedAge / ps.invStartLifetime.data()[i], normalizedAge, normalizedAge, 0.0f);
        }
        if (ps.sendsCollisionEvents && hit.colliderInstanceID != 0)
        {
            // Reports the velocity from before the bounce. The event goes out in world space, so
            // the fields are converted below when the simulation is local.
            ParticleCollisionEvent event{point, normal, v, hit.colliderInstanceID, hit.bodyInstanceID};
            if (!world)
            {
                event.intersection = state.localToWorld.MultiplyPoint3(point);
                event.normal = state.localToWorld.MultiplyVector3(normal);
                event.velocity = state.localToWorld.MultiplyVector3(v);
            }
            ps.collisionEvents.push_back(event);
        }
    }
    ps.ArrayResize(count);
}
