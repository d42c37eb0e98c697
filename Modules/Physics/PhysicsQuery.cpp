/*
 * Runs ray, sphere and box queries against a physics scene and offers ray casts and the particle
 * calls to the engine through one static service object. A query syncs transforms, finds its kit
 * scene by handle and runs the kit with a CastFilter that decides, shape by shape, what counts.
 * Blocking hits yield a single result, while touching hits arrive in batches at a collector that
 * copies them to the caller's list or array. The box query stores no hits and hands over colliders
 * from inside the filter.
 */
#include "Modules/Physics/PhysicsQuery.h"

#include <cmath>
#include <limits>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GameObjects/GameObject.h"

namespace
{
    // Size of one batch, not a limit on results: when the buffer is full the kit calls
    // processTouches and then reuses it.
    const int kQueryTouchBufferSize = 128;

    // Syncs before looking up the scene, so that a query sees objects where their transforms now
    // place them. Null means there is no such scene, and the callers then report no hit.
    physx::PxScene* QueryKitScene(int32_t sceneHandle)
    {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->AutoSyncTransforms();
        PhysicsScene* scene = PhysicsManager::GetPhysicsScene(sceneHandle);
        return scene ? scene->GetKitScene() : nullptr;
    }

    // Swaps infinity for the largest finite float, so that the kit gets a finite length; other
    // values pass unchanged.
    float QueryDistance(float distance)
    {
        return distance == std::numeric_limits<float>::infinity() ? 3.4028235e38f : distance;
    }

    // The flags choose which fields the kit fills in, and ToRaycastHit reads all of them. Back
    // faces of meshes are reported only when the manager's setting asks for it.
    physx::PxU32 RaycastHitFlags()
    {
        const PhysicsManager* manager = GetPhysicsManager();
        const physx::PxU32 flags = physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL |
            physx::PxHitFlag::eDISTANCE | physx::PxHitFlag::eUV;
        return manager && manager->GetQueriesHitBackfaces() ? flags | physx::PxHitFlag::eMESH_BOTH_SIDES : flags;
    }

    // Turns a kit hit into the engine's form, holding the collider by instance id so that the
    // result does not point at an object that may go away. The id is 0 when the shape has no
    // collider, and faceIndex is -1 for shapes other than triangle meshes.
    RaycastHit ToRaycastHit(const physx::PxRaycastHit& kit)
    {
        RaycastHit hit;
        const Collider* collider = GetColliderOfShape(kit.shape);
        hit.collider = collider ? collider->GetInstanceID() : 0;
        hit.point = Vector3f(kit.position.x, kit.position.y, kit.position.z);
        hit.normal = Vector3f(kit.normal.x, kit.normal.y, kit.normal.z);
        hit.distance = kit.distance;
        hit.u = kit.u;
        hit.v = kit.v;
        hit.faceIndex = -1;
        // A mesh hit names the triangle of the source mesh.
        if (kit.shape && kit.shape->getGeometryType() == physx::PxGeometryType::eTRIANGLEMESH)
            if (const physx::PxTriangleMesh* mesh = kit.shape->getGeometry().triangleMesh)
            {
                // Cooking may reorder triangles, and the remap table leads back to the source
                // order: kit face 5 with remap[5] equal to 12 is reported as 12. Without a table
                // the kit's own index is used. The range test guards the table against a face
                // index that names no triangle.
                const physx::PxU32* remap = mesh->getTrianglesRemap();
                if (kit.faceIndex < mesh->getNbTriangles())
                    hit.faceIndex = remap ? int32_t(remap[kit.faceIndex]) : int32_t(kit.faceIndex);
            }
        return hit;
    }

    // Collects every touch into a growing list. The buffer lives inside the object, and the base
    // keeps a pointer to it, so the collector must stay in place while the query runs.
    struct RaycastCollector : physx::PxRaycastCallback
    {
        physx::PxRaycastHit buffer[kQueryTouchBufferSize];
        dynamic_array<RaycastHit>& hits;
        explicit RaycastCollector(dynamic_array<RaycastHit>& out)
            : physx::PxRaycastCallback(buffer, kQueryTouchBufferSize), hits(out)
        {
        }
        bool processTouches(const physx::PxRaycastHit* touches, physx::PxU32 count) override
        {
            for (physx::PxU32 i = 0; i < count; ++i)
                hits.push_back(ToRaycastHit(touches[i]));
            // True asks the kit to go on with the next batch.
            return true;
        }
    };

    // Same scheme for a fixed array. The kit does not sort touches by distance, so when the array
    // is too small the hits kept are not necessarily the nearest.
    struct RaycastCollectorNonAlloc : physx::PxRaycastCallback
    {
        physx::PxRaycastHit buffer[kQueryTouchBufferSize];
        RaycastHit* hits;
        int32_t capacity;
        int32_t written = 0;
        RaycastCollectorNonAlloc(RaycastHit* out, int32_t count)
            : physx::PxRaycastCallback(buffer, kQueryTouchBufferSize), hits(out), capacity(count)
        {
        }
        bool processTouches(const physx::PxRaycastHit* touches, physx::PxU32 count) override
        {
            for (physx::PxU32 i = 0; i < count && written < capacity; ++i)
                hits[written++] = ToRaycastHit(touches[i]);
            // False ends the query once the array is full. With room for 100 and a first batch of
            // 128, 100 are copied and the search stops.
            return written < capacity;
        }
    };

    struct OverlapCollector : physx::PxOverlapCallback
    {
        physx::PxOverlapHit buffer[kQueryTouchBufferSize];
        dynamic_array<Collider*>& colliders;
        explicit OverlapCollector(dynamic_array<Collider*>& out)
            : physx::PxOverlapCallback(buffer, kQueryTouchBufferSize), colliders(out)
        {
        }
        bool processTouches(const physx::PxOverlapHit* touches, physx::PxU32 count) override
        {
            // Shapes without a collider are left out, so the list holds no null pointers.
            for (physx::PxU32 i = 0; i < count; ++i)
                if (Collider* collider = GetColliderOfShape(touches[i].shape))
                    colliders.push_back(collider);
            return true;
        }
    };

    // Hands every accepted shape's collider to the caller and keeps no hit.
    class PostFilteredUserCollector : public CastFilter
    {
    public:
        PostFilteredUserCollector(uint32_t layerMask, int32_t triggerInteraction,
            PhysicsQuery::ColliderCollector& collector)
            : CastFilter(physx::PxQueryHitType::eTOUCH, layerMask, triggerInteraction), m_Collector(collector)
        {
        }
        // Runs for shapes that passed both preFilter and the exact overlap test. It has to replace
        // the base version, which reads a distance that overlap hits do not carry. Answering eNONE
        // keeps the kit searching, so each accepted shape is reported.
        physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData&, const physx::PxQueryHit& hit) override
        {
            if (Collider* collider = GetColliderOfShape(hit.shape))
                m_Collector.Collect(*collider);
            return physx::PxQueryHitType::eNONE;
        }

    private:
        PhysicsQuery::ColliderCollector& m_Collector;
    };

    // Refuses what the kit cannot handle. A zero direction would make QueryUnitDirection divide by
    // zero, and distance >= 0 is false for NaN but true for infinity, which QueryDistance then
    // replaces.
    bool QueryRayIsValid(const Ray& ray, float distance)
    {
        const Vector3f& o = ray.GetOrigin();
        const Vector3f& d = ray.GetDirection();
        return std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z) && std::isfinite(d.x) &&
            std::isfinite(d.y) && std::isfinite(d.z) && (d.x != 0.0f || d.y != 0.0f || d.z != 0.0f) && distance >= 0.0f;
    }

    // Call only after QueryRayIsValid. The kit needs a unit direction, and it makes hit distances
    // world lengths whatever the ray's own scale: (0,0,2) becomes (0,0,1).
    physx::PxVec3 QueryUnitDirection(const Ray& ray)
    {
        const Vector3f& d = ray.GetDirection();
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        return physx::PxVec3(d.x / length, d.y / length, d.z / length);
    }

    physx::PxVec3 QueryOrigin(const Ray& ray)
    {
        return physx::PxVec3(ray.GetOrigin().x, ray.GetOrigin().y, ray.GetOrigin().z);
    }
}

// Works out the trigger rule once for the whole query: an explicit collide or ignore wins, and any
// other value takes the manager's setting, or no triggers when there is no manager.
CastFilter::CastFilter(physx::PxQueryHitType::Enum hitType, uint32_t layerMask, int32_t triggerInteraction)
    : m_HitType(hitType), m_IgnoredActor(nullptr), m_LayerMask(layerMask), m_HitTriggers(false)
{
    if (triggerInteraction == kQueryTriggerCollide)
        m_HitTriggers = true;
    else if (triggerInteraction != kQueryTriggerIgnore)
    {
        const PhysicsManager* manager = GetPhysicsManager();
        m_HitTriggers = manager && manager->GetQueriesHitTriggers();
    }
}

// Decides before the exact test whether a shape takes part. The tests can only refuse, so a shape
// must pass them all to get the hit type chosen in the constructor.
physx::PxQueryHitType::Enum CastFilter::preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape,
    const physx::PxRigidActor* actor, physx::PxU32&)
{
    // With no ignored actor set, this also refuses a shape that comes without an actor.
    if (!shape || actor == m_IgnoredActor)
        return physx::PxQueryHitType::eNONE;
    if ((shape->getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE) && !m_HitTriggers)
        return physx::PxQueryHitType::eNONE;
    // The actor's userData is taken for a Rigidbody without any check, so nothing else may be
    // stored there; null stands for an actor without a body.
    const Rigidbody* body = actor ? static_cast<const Rigidbody*>(actor->userData) : nullptr;
    if (body && !body->GetDetectCollisions())
        return physx::PxQueryHitType::eNONE;
    const physx::PxFilterData data = shape->getQueryFilterData();
    const Collider* own = GetColliderOfShape(shape);
    // The querying collider's address travels in two 32-bit words, the low half in word1 and the
    // high half in word3: 0x1000 and 0x7f make 0x7f00001000. The queries in these files pass empty
    // filter data, which gives null and skips the pair test.
    const Collider* querying = reinterpret_cast<const Collider*>(
        uintptr_t(filterData.word1) | (uint64_t(filterData.word3) << 32));
    // Asked both ways, so it is enough for either collider to ignore the other.
    if (querying && own && (querying->IgnoresCollider(own) || own->IgnoresCollider(querying)))
        return physx::PxQueryHitType::eNONE;
    // The low five bits of word0 are the shape's layer, 0 to 31. Layer 8 needs bit 256 in the
    // mask.
    if ((m_LayerMask & (1u << (data.word0 & 31u))) == 0)
        return physx::PxQueryHitType::eNONE;
    return m_HitType;
}

// Refuses hits at distance 0, which is what the kit reports when a ray starts inside a solid
// shape, so such a shape does not stop the ray. The cast holds for hits that have a location;
// overlap queries must not reach this version.
physx::PxQueryHitType::Enum CastFilter::postFilter(const physx::PxFilterData&, const physx::PxQueryHit& hit)
{
    return static_cast<const physx::PxLocationHit&>(hit).distance > 0.0f ? m_HitType : physx::PxQueryHitType::eNONE;
}

// Answers only whether something is hit. eANY_HIT lets the kit stop at the first accepted shape
// instead of looking for the nearest, and no hit details are requested.
bool PhysicsQuery::RaycastTest(int32_t sceneHandle, const Ray& ray, float distance, uint32_t layerMask,
    int32_t triggerInteraction) const
{
    physx::PxScene* scene = QueryKitScene(sceneHandle);
    if (!scene || !QueryRayIsValid(ray, distance))
        return false;
    // Blocking hits are needed here, as the result is read from hasBlock.
    CastFilter filter(physx::PxQueryHitType::eBLOCK, layerMask, triggerInteraction);
    physx::PxRaycastBuffer buffer;
    const physx::PxU32 flags = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC |
        physx::PxQueryFlag::ePREFILTER | physx::PxQueryFlag::ePOSTFILTER | physx::PxQueryFlag::eANY_HIT;
    scene->raycast(QueryOrigin(ray), QueryUnitDirection(ray), QueryDistance(distance), buffer, 0,
        physx::PxQueryFilterData(physx::PxFilterData(), flags), &filter);
    return buffer.hasBlock;
}

// Finds the nearest accepted hit: each blocking hit shortens the ray for the rest of the search.
// The caller's hit is written only when true is returned.
bool PhysicsQuery::Raycast(int32_t sceneHandle, const Ray& ray, float distance, RaycastHit& hit, uint32_t layerMask,
    int32_t triggerInteraction) const
{
    physx::PxScene* scene = QueryKitScene(sceneHandle);
    if (!scene || !QueryRayIsValid(ray, distance))
        return false;
    CastFilter filter(physx::PxQueryHitType::eBLOCK, layerMask, triggerInteraction);
    physx::PxRaycastBuffer buffer;
    const physx::PxU32 flags = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC |
        physx::PxQueryFlag::ePREFILTER | physx::PxQueryFlag::ePOSTFILTER;
    scene->raycast(QueryOrigin(ray), QueryUnitDirection(ray), QueryDistance(distance), buffer, RaycastHitFlags(),
        physx::PxQueryFilterData(physx::PxFilterData(), flags), &filter);
    if (!buffer.hasBlock || !buffer.block.shape)
        return false;
    hit = ToRaycastHit(buffer.block);
    return true;
}

// Reports every accepted shape along the ray. Hits are appended in the kit's order, unsorted, and
// what the list already holds stays.
void PhysicsQuery::RaycastAll(int32_t sceneHandle, const Ray& ray, float distance, uint32_t layerMask,
    int32_t triggerInteraction, dynamic_array<RaycastHit>& hits) const
{
    physx::PxScene* scene = QueryKitScene(sceneHandle);
    if (!scene || !QueryRayIsValid(ray, distance))
        return;
    // As touching hits, shapes do not cut the ray short; with eBLOCK only one would be left.
    CastFilter filter(physx::PxQueryHitType::eTOUCH, layerMask, triggerInteraction);
    RaycastCollector collector(hits);
    const physx::PxU32 flags = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC |
        physx::PxQueryFlag::ePREFILTER | physx::PxQueryFlag::ePOSTFILTER;
    scene->raycast(QueryOrigin(ray), QueryUnitDirection(ray), QueryDistance(distance), collector, RaycastHitFlags(),
        physx::PxQueryFilterData(physx::PxFilterData(), flags), &filter);
    // Takes the touches still counted in the buffer when the query returns.
    if (collector.nbTouches > 0)
        collector.processTouches(collector.touches, collector.nbTouches);
}

// Writes at most count hits and returns how many; entries past that number are left as they were.
int32_t PhysicsQuery::RaycastNonAlloc(int32_t sceneHandle, const Ray& ray, RaycastHit* hits, int32_t count,
    float distance, uint32_t layerMask, int32_t triggerInteraction) const
{
    if (!hits || count <= 0)
        return 0;
    physx::PxScene* scene = QueryKitScene(sceneHandle);
    if (!scene || !QueryRayIsValid(ray, distance))
        return 0;
    CastFilter filter(physx::PxQueryHitType::eTOUCH, layerMask, triggerInteraction);
    RaycastCollectorNonAlloc collector(hits, count);
    const physx::PxU32 flags = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC |
        physx::PxQueryFlag::ePREFILTER | physx::PxQueryFlag::ePOSTFILTER;
    scene->raycast(QueryOrigin(ray), QueryUnitDirection(ray), QueryDistance(distance), collector, RaycastHitFlags(),
        physx::PxQueryFilterData(physx::PxFilterData(), flags), &filter);
    // A query stopped by a full array can still show touches in the buffer; the test on written
    // keeps them from being handled again.
    if (collector.nbTouches > 0 && collector.written < count)
        collector.processTouches(collector.touches, collector.nbTouches);
    return collector.written;
}

void PhysicsQuery::OverlapSphere(int32_t sceneHandle, const Vector3f& center, float radius, uint32_t layerMask,
    int32_t triggerInteraction, dynamic_array<Collider*>& colliders) const
{
    physx::PxScene* scene = QueryKitScene(sceneHandle);
    // The negated test refuses a NaN radius as well as a negative one; radius 0 is allowed.
    if (!scene || !std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(center.z) || !(radius >= 0.0f))
        return;
    CastFilter filter(physx::PxQueryHitType::eTOUCH, layerMask, triggerInteraction);
    OverlapCollector collector(colliders);
    // No ePOSTFILTER, because the base postFilter reads a distance and overlap hits have none.
    const physx::PxU32 flags = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC |
        physx::PxQueryFlag::ePREFILTER;
    // The cap also turns an infinite radius into a finite one.
    scene->overlap(physx::PxSphereGeometry(std::min(radius, 1.5811388e16f)),
        physx::PxTransform(physx::PxVec3(center.x, center.y, center.z)), collector,
        physx::PxQueryFilterData(physx::PxFilterData(), flags), &filter);
    if (collector.nbTouches > 0)
        collector.processTouches(collector.touches, collector.nbTouches);
}

// The collector is called while the kit is still searching, so it must not change the scene from
// there. Position, size and rotation go to the kit as given, so the rotation must already be of
// unit length.
void PhysicsQuery::OverlapBoxWithCollector(int32_t sceneHandle, const Vector3f& center, const Vector3f& halfExtents,
    const Quaternionf& rotation, uint32_t layerMask, int32_t triggerInteraction, ColliderCollector& collector) const
{
    physx::PxScene* scene = QueryKitScene(sceneHandle);
    if (!scene)
        return;
    PostFilteredUserCollector filter(layerMask, triggerInteraction, collector);
    // Stays empty; ePOSTFILTER below is what brings the colliders to the collector.
    physx::PxOverlapBuffer buffer;
    const physx::PxU32 flags = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC |
        physx::PxQueryFlag::ePREFILTER | physx::PxQueryFlag::ePOSTFILTER;
    const physx::PxTransform pose(physx::PxVec3(center.x, center.y, center.z),
        physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w));
    scene->overlap(physx::PxBoxGeometry(halfExtents.x, halfExtents.y, halfExtents.z), pose, buffer,
        physx::PxQueryFilterData(physx::PxFilterData(), flags), &filter);
}

namespace
{
    // Adapter from the engine's interface to the query class and the particle functions. The
    // interface takes distance last while PhysicsQuery wants it right after the ray, so keep an
    // eye on the order when changing either side.
    class PhysXRaycast final : public IRaycast
    {
    public:
        bool Raycast(int32_t sceneHandle, const Ray& ray, uint32_t layerMask, int32_t triggerInteraction,
            RaycastHit& hit, float distance) override
        {
            return PhysicsQuery().Raycast(sceneHandle, ray, distance, hit, layerMask, triggerInteraction);
        }
        void RaycastAll(int32_t sceneHandle, const Ray& ray, uint32_t layerMask, int32_t triggerInteraction,
            dynamic_array<RaycastHit>& hits, float distance) override
        {
            PhysicsQuery().RaycastAll(sceneHandle, ray, distance, layerMask, triggerInteraction, hits);
        }
        // Prefers the object that carries the attached body, so a hit on a child collider of a
        // compound body names the body's object. The collider is looked up by id, and null is
        // returned when that yields none.
        GameObject* GetHitGameObject(const RaycastHit& hit) override
        {
            Collider* collider = dynamic_ludex_cast<Collider>(Object::IDToPointerThreadSafe(hit.collider, false));
            if (!collider)
                return nullptr;
            if (Rigidbody* body = collider->GetAttachedRigidbody(); body && body->GetGameObjectPtr())
                return body->GetGameObjectPtr();
            return collider->GetGameObjectPtr();
        }
        void ParticleWorldCollision(int32_t sceneHandle, const float timeSteps[4], const ParticleQueryBlock* blocks,
            size_t blockCount, const ParticleCollisionSettings& settings, int32_t particleCount,
            dynamic_array<ParticleCollision>& collisions, dynamic_array<ParticleForce>& forces) override
        {
            PhysicsParticleWorldCollision(sceneHandle, timeSteps, blocks, blockCount, settings, particleCount,
                collisions, forces);
        }
        void ParticleSegmentsHitAny(ParticleSegmentBlock* blocks, size_t blockCount, Object* const* colliders,
            size_t colliderCount) override
        {
            PhysicsParticleSegmentsHitAny(blocks, blockCount, colliders, colliderCount);
        }
        void ApplyForcesAtPositions(const dynamic_array<ParticleForce>& forces) override
        {
            PhysicsApplyParticleForces(forces);
        }
    };

    // One shared instance for the whole program; callers get a reference to it and must not delete
    // it.
    PhysXRaycast s_PhysXRaycast;
}

IRaycast& GetPhysicsRaycastService()
{
    return s_PhysXRaycast;
}
