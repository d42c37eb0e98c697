/*
 * Runs a scene's raycasts, sweeps and overlap tests against its Bullet world and reports the
 * results through the kit's hit callbacks. A query checks its arguments, then takes m_QueryMutex,
 * calls SettleShapes and lets Bullet feed a collector, which maps Bullet objects back to kit
 * shapes and gathers candidates without applying the caller's filter. Once the lock is released,
 * raycast and sweep turn hit fractions into distances and pass the candidates to DeliverHits,
 * which filters, orders and batches them. Overlaps have no nearest hit, so overlap has a filtering
 * loop of its own. The caller's filter and touch callbacks therefore run outside the lock.
 */
#include <algorithm>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "Platform/PhysicsKit/PxBulletKit.h"

namespace physx
{
    namespace
    {
        // One unfiltered result. For rays and sweeps, distance first holds Bullet's fraction of
        // the path (0 to 1) and becomes a length only when the query multiplies it by its reach;
        // sorting and delivery come after that. An overlap fills in just the shape and leaves the
        // rest zero or without a face.
        struct QueryCandidate
        {
            BtShape* shape;
            PxReal distance;
            PxVec3 position;
            PxVec3 normal;
            PxU32 faceIndex;
        };

        // Finds the kit shape behind a Bullet object, or null if the object is neither a kit shape
        // nor a kit actor; the collectors drop such hits. The object's user index says what its
        // user pointer points to, so it must be tested before either cast.
        BtShape* ShapeOfQueryObject(const btCollisionObject* object, const btCollisionWorld::LocalShapeInfo* info)
        {
            if (!object)
                return nullptr;
            if (object->getUserIndex() == kBtObjectShape)
                return static_cast<BtShape*>(object->getUserPointer());
            if (object->getUserIndex() != kBtObjectActor)
                return nullptr;
            const BtActorCore* actor = static_cast<const BtActorCore*>(object->getUserPointer());
            if (!actor->compound)
                return actor->ShapeOfPart(0);
            // A compound names its child in the triangle index; a mesh child names its triangle.
            if (info && info->m_shapePart == -1)
                return actor->ShapeOfPart(info->m_triangleIndex);
            // The info carries a real triangle here, or is absent, so it cannot say which child
            // was hit. The actor's first simulated mesh shape is taken instead, and part 0 if it
            // has none.
            for (BtShape* shape : actor->shapes)
                if (shape->IsSimulation() && shape->getGeometryType() == PxGeometryType::eTRIANGLEMESH)
                    return shape;
            return actor->ShapeOfPart(0);
        }

        // Gives the triangle index for mesh shapes only. For other shapes the same field may hold
        // a compound's child number, so they get 0xFFFFFFFF, meaning no face.
        PxU32 FaceOf(const BtShape* shape, const btCollisionWorld::LocalShapeInfo* info)
        {
            if (!shape || shape->getGeometryType() != PxGeometryType::eTRIANGLEMESH || !info)
                return 0xFFFFFFFF;
            return PxU32(info->m_triangleIndex);
        }

        // Gathers the hits along a ray rather than only the nearest, because the filter may later
        // reject the nearest or turn it into a touch.
        struct RayCollector : btCollisionWorld::RayResultCallback
        {
            btVector3 from, to;
            std::vector<QueryCandidate> hits;
            // Returning m_closestHitFraction unchanged keeps Bullet from shortening the ray.
            // Returning the hit's own fraction would clip away farther shapes, which may still be
            // wanted as touches or as the block.
            btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
            {
                BtShape* shape = ShapeOfQueryObject(result.m_collisionObject, result.m_localShapeInfo);
                if (!shape)
                    return m_closestHitFraction;
                btVector3 normal = result.m_hitNormalLocal;
                // Bullet may give the normal in the object's own frame. Only the rotation is
                // applied, since a direction must not pick up the object's position.
                if (!normalInWorldSpace)
                    normal = result.m_collisionObject->getWorldTransform().getBasis() * normal;
                QueryCandidate hit;
                hit.shape = shape;
                hit.distance = PxReal(result.m_hitFraction);
                hit.position = ToPx(from.lerp(to, result.m_hitFraction));
                hit.normal = ToPx(normal.normalized());
                hit.faceIndex = FaceOf(shape, result.m_localShapeInfo);
                hits.push_back(hit);
                return m_closestHitFraction;
            }
        };

        // The sweep's counterpart of RayCollector: it too leaves the closest fraction alone so
        // that farther hits keep coming.
        struct SweepCollector : btCollisionWorld::ConvexResultCallback
        {
            std::vector<QueryCandidate> hits;
            btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
            {
                BtShape* shape = ShapeOfQueryObject(result.m_hitCollisionObject, result.m_localShapeInfo);
                if (!shape)
                    return m_closestHitFraction;
                btVector3 normal = result.m_hitNormalLocal;
                if (!normalInWorldSpace)
                    normal = result.m_hitCollisionObject->getWorldTransform().getBasis() * normal;
                QueryCandidate hit;
                hit.shape = shape;
                hit.distance = PxReal(result.m_hitFraction);
                // Used as it comes, with no transform, although the normal may need one: Bullet
                // reports a convex cast's hit point in world space despite the field's name.
                hit.position = ToPx(result.m_hitPointLocal);
                hit.normal = ToPx(normal.normalized());
                hit.faceIndex = FaceOf(shape, result.m_localShapeInfo);
                hits.push_back(hit);
                return m_closestHitFraction;
            }
        };

        // Collects the distinct shapes that touch the query object. Bullet reports contact points,
        // and one pair can produce several, so a shape already in the list is not added again.
        struct OverlapCollector : btCollisionWorld::ContactResultCallback
        {
            const btCollisionObject* query = nullptr;
            std::vector<BtShape*> shapes;
            btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* object0, int, int index0,
                const btCollisionObjectWrapper* object1, int, int index1) override
            {
                // A positive distance is a gap between the surfaces. Zero, meaning just touching,
                // still counts as an overlap.
                if (point.getDistance() > 0)
                    return 0;
                // Bullet may pass the query object on either side, so the other object and its
                // child index must be picked from the same side.
                const bool firstIsQuery = object0->getCollisionObject() == query;
                const btCollisionObject* other = firstIsQuery
                    ? object1->getCollisionObject()
                    : object0->getCollisionObject();
                btCollisionWorld::LocalShapeInfo info;
                // Marks the index as a compound child's number, which is how ShapeOfQueryObject
                // reads it for compound actors. For an actor that is not a compound the index is
                // ignored.
                info.m_shapePart = -1;
                info.m_triangleIndex = firstIsQuery ? index1 : index0;
                BtShape* shape = ShapeOfQueryObject(other, &info);
                if (shape && std::find(shapes.begin(), shapes.end(), shape) == shapes.end())
                    shapes.push_back(shape);
                return 0;
            }
        };

        // Filters candidates as the kit's query flags and filter callback say, orders them and hands
        // the closest blocking hit and the touches before it to the callback.
        template<class HitType>
        bool DeliverHits(std::vector<QueryCandidate>& candidates, PxHitCallback<HitType>& callback,
            const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, PxU32 hitFlags)
        {
            // Nearest first, so the loop below can stop at the first block. Equal distances fall
            // back to the shape id, which keeps the order between shapes independent of the order
            // Bullet found them in.
            std::sort(candidates.begin(), candidates.end(), [](const QueryCandidate& a, const QueryCandidate& b) {
                return a.distance != b.distance ? a.distance < b.distance : a.shape->id < b.shape->id;
            });
            callback.hasBlock = false;
            callback.nbTouches = 0;
            std::vector<HitType> touches;
            for (const QueryCandidate& candidate : candidates)
            {
                BtShape& shape = *candidate.shape;
                const BtActorCore* actor = shape.actor;
                if (!actor || !shape.IsQuery())
                    continue;
                // Filter data with neither eSTATIC nor eDYNAMIC set matches nothing.
                const PxU32 kind = actor->dynamic ? PxQueryFlag::eDYNAMIC : PxQueryFlag::eSTATIC;
                if (!(filterData.flags & kind))
                    continue;
                // Without a filter callback a hit blocks. The pre-filter may change that before
                // the hit is built, and the post-filter, which sees the finished hit, has the last
                // word.
                PxQueryHitType::Enum type = PxQueryHitType::eBLOCK;
                PxU32 flags = hitFlags;
                if (filterCall && (filterData.flags & PxQueryFlag::ePREFILTER))
                    type = filterCall->preFilter(filterData.data, &shape, actor->self, flags);
                if (type == PxQueryHitType::eNONE)
                    continue;
                HitType hit;
                hit.actor = actor->self;
                hit.shape = &shape;
                hit.faceIndex = candidate.faceIndex;
                hit.flags = hitFlags;
                hit.position = candidate.position;
                hit.normal = candidate.normal;
                hit.distance = candidate.distance;
                if (filterCall && (filterData.flags & PxQueryFlag::ePOSTFILTER))
                    type = filterCall->postFilter(filterData.data, hit);
                if (type == PxQueryHitType::eNONE)
                    continue;
                if ((filterData.flags & PxQueryFlag::eNO_BLOCK) && type == PxQueryHitType::eBLOCK)
                    type = PxQueryHitType::eTOUCH;
                // Ends the walk: candidates sorted after the block are never filtered or
                // delivered. With a touch at 2, a block at 5 and a touch at 7, the caller gets the
                // touch at 2 and the block at 5. Under eANY_HIT the first hit to survive the
                // filters is stored as the block, even if it was a touch.
                if (type == PxQueryHitType::eBLOCK || (filterData.flags & PxQueryFlag::eANY_HIT))
                {
                    callback.block = hit;
                    callback.hasBlock = true;
                    break;
                }
                touches.push_back(hit);
            }
            size_t next = 0;
            // Touches go out in batches the size of the caller's buffer, and processTouches is
            // called only while more remain. With 10 touches and room for 4, it is called after
            // the first 4 and the next 4; the last 2 stay in the buffer with nbTouches at 2.
            // Without a buffer the touches are dropped.
            while (next < touches.size() && callback.touches && callback.maxNbTouches > 0)
            {
                const size_t count = std::min<size_t>(callback.maxNbTouches, touches.size() - next);
                std::copy(touches.begin() + long(next), touches.begin() + long(next + count), callback.touches);
                callback.nbTouches = PxU32(count);
                next += count;
                if (next < touches.size() && !callback.processTouches(callback.touches, callback.nbTouches))
                    break;
            }
            callback.finalizeQuery();
            return callback.hasAnyHits();
        }

        // Hit distances are a fraction times the reach, which is right only for a direction of
        // length 1. A length of 1.0005 passes; 1.002, zero and non-finite vectors do not.
        bool IsQueryDirection(const PxVec3& dir)
        {
            return dir.isFinite() && std::fabs(dir.magnitude() - 1.0f) < 1e-3f;
        }
    }

    bool BtScene::raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
        PxU32 hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const
    {
        // Cleared before the checks, so a rejected query does not leave an earlier query's results
        // in the callback.
        hitCall.hasBlock = false;
        hitCall.nbTouches = 0;
        // Written as a negated comparison so that a NaN distance is refused along with negative
        // ones.
        if (!origin.isFinite() || !IsQueryDirection(unitDir) || !(distance >= 0.0f))
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxScene::raycast: the ray is not valid.");
            return false;
        }
        // An infinite distance is accepted but cut to 1e7, as an infinite end point would make the
        // interpolated hit positions meaningless.
        const PxReal reach = std::min(distance, 1e7f);
        RayCollector collector;
        collector.from = ToBt(origin);
        collector.to = ToBt(origin + unitDir * reach);
        collector.m_flags = (hitFlags & PxHitFlag::eMESH_BOTH_SIDES)
            ? 0u
            : unsigned(btTriangleRaycastCallback::kF_FilterBackfaces);
        {
            std::lock_guard<std::mutex> queries(m_QueryMutex);
            SettleShapes();
            m_World->rayTest(collector.from, collector.to, collector);
        }
        // Fractions become lengths here: 0.2 of a reach of 50 is 10. The clamped reach must be
        // used, not the caller's distance, because the ray was built from it.
        for (QueryCandidate& hit : collector.hits)
            hit.distance *= reach;
        return DeliverHits(collector.hits, hitCall, filterData, filterCall, hitFlags);
    }

    bool BtScene::sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
        PxSweepCallback& hitCall, PxU32 hitFlags, const PxQueryFilterData& filterData,
        PxQueryFilterCallback* filterCall) const
    {
        hitCall.hasBlock = false;
        hitCall.nbTouches = 0;
        // Bullet can sweep only convex shapes, so triangle meshes and height fields are refused
        // with a report.
        if (!IsValidGeometry(geometry) || geometry.type == PxGeometryType::eTRIANGLEMESH ||
            geometry.type == PxGeometryType::eHEIGHTFIELD || !pose.isValid() || !IsQueryDirection(unitDir) ||
            !(distance >= 0.0f))
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxScene::sweep: the sweep is not valid.");
            return false;
        }
        btCollisionShape* shape = CreateBulletShape(geometry);
        // The cast to btConvexShape below relies on this test. The shape belongs to this function,
        // so it is deleted on this path too; deleting null does nothing.
        if (!shape || !shape->isConvex())
        {
            delete shape;
            return false;
        }
        const PxReal reach = std::min(distance, 1e7f);
        const btTransform from = ToBt(pose);
        // Only the origin moves, so the shape keeps its rotation along the whole sweep.
        btTransform to = from;
        to.setOrigin(from.getOrigin() + ToBt(unitDir * reach));
        SweepCollector collector;
        {
            std::lock_guard<std::mutex> queries(m_QueryMutex);
            SettleShapes();
            m_World->convexSweepTest(static_cast<btConvexShape*>(shape), from, to, collector, 0.0f);
        }
        // The temporary shape can go before delivery, since the collected hits refer to the
        // scene's shapes and not to this one.
        delete shape;
        for (QueryCandidate& hit : collector.hits)
            hit.distance *= reach;
        return DeliverHits(collector.hits, hitCall, filterData, filterCall, hitFlags);
    }

    bool BtScene::overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
        const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const
    {
        hitCall.hasBlock = false;
        hitCall.nbTouches = 0;
        if (!IsValidGeometry(geometry) || !pose.isValid())
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxScene::overlap: the geometry is not valid.");
            return false;
        }
        btCollisionShape* shape = CreateBulletShape(geometry);
        if (!shape)
            return false;
        // A temporary object that is never added to the world. It does not own its shape, which is
        // deleted separately once the test is done.
        btCollisionObject probe;
        probe.setCollisionShape(shape);
        probe.setWorldTransform(ToBt(pose));
        OverlapCollector collector;
        collector.query = &probe;
        {
            std::lock_guard<std::mutex> queries(m_QueryMutex);
            SettleShapes();
            m_World->contactTest(&probe, collector);
        }
        delete shape;
        std::vector<QueryCandidate> candidates;
        for (BtShape* hit : collector.shapes)
            candidates.push_back(QueryCandidate{hit, 0.0f, PxVec3(), PxVec3(), 0xFFFFFFFF});
        // Overlaps have no distance: they come in shape order.
        PxQueryFilterData touching = filterData;
        bool any = false;
        std::sort(candidates.begin(), candidates.end(), [](const QueryCandidate& a, const QueryCandidate& b) {
            return a.shape->id < b.shape->id;
        });
        std::vector<PxOverlapHit> touches;
        for (const QueryCandidate& candidate : candidates)
        {
            BtShape& hitShape = *candidate.shape;
            if (!hitShape.actor || !hitShape.IsQuery())
                continue;
            const PxU32 kind = hitShape.actor->dynamic ? PxQueryFlag::eDYNAMIC : PxQueryFlag::eSTATIC;
            if (!(touching.flags & kind))
                continue;
            PxU32 flags = 0;
            PxQueryHitType::Enum type = PxQueryHitType::eBLOCK;
            if (filterCall && (touching.flags & PxQueryFlag::ePREFILTER))
                type = filterCall->preFilter(touching.data, &hitShape, hitShape.actor->self, flags);
            PxOverlapHit hit;
            hit.actor = hitShape.actor->self;
            hit.shape = &hitShape;
            if (type != PxQueryHitType::eNONE && filterCall && (touching.flags & PxQueryFlag::ePOSTFILTER))
                type = filterCall->postFilter(touching.data, hit);
            if (type == PxQueryHitType::eNONE)
                continue;
            any = true;
            // Only eANY_HIT ends the loop early. Otherwise a hit the filter calls blocking is
            // listed as a touch like the rest, because no overlap is nearer than another.
            if (touching.flags & PxQueryFlag::eANY_HIT)
            {
                hitCall.block = hit;
                hitCall.hasBlock = true;
                break;
            }
            touches.push_back(hit);
        }
        size_t next = 0;
        while (next < touches.size() && hitCall.touches && hitCall.maxNbTouches > 0)
        {
            const size_t count = std::min<size_t>(hitCall.maxNbTouches, touches.size() - next);
            std::copy(touches.begin() + long(next), touches.begin() + long(next + count), hitCall.touches);
            hitCall.nbTouches = PxU32(count);
            next += count;
            if (next < touches.size() && !hitCall.processTouches(hitCall.touches, hitCall.nbTouches))
                break;
        }
        // A caller that gave no touch buffer still learns of one overlap: the accepted shape with
        // the lowest id is passed as the block.
        if (!hitCall.touches && !touches.empty() && !hitCall.hasBlock)
        {
            hitCall.block = touches.front();
            hitCall.hasBlock = true;
        }
        hitCall.finalizeQuery();
        // True if a shape passed the filters, whether or not the callback had room to receive it.
        return any;
    }
}
