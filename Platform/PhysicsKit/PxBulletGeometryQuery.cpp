#include <cmath>
#include <memory>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "Platform/PhysicsKit/PxBulletKit.h"

namespace physx
{
    namespace
    {
        struct GeometrySweepResult : btCollisionWorld::ConvexResultCallback
        {
            btVector3 normal;
            btVector3 point;
            btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool) override
            {
                if (result.m_hitFraction > m_closestHitFraction)
                    return m_closestHitFraction;
                m_closestHitFraction = result.m_hitFraction;
                normal = result.m_hitNormalLocal;
                point = result.m_hitPointLocal;
                return result.m_hitFraction;
            }
        };

        bool GeometryQueryInputIsValid(const PxGeometry& geometry, const PxTransform& pose)
        {
            return IsValidGeometry(geometry) && pose.isValid();
        }
    }

    bool PxGeometryQuery::sweep(const PxVec3& unitDir, PxReal distance, const PxGeometry& geometry0,
        const PxTransform& pose0, const PxGeometry& geometry1, const PxTransform& pose1, PxSweepHit& hit,
        PxU32 hitFlags)
    {
        if (!GeometryQueryInputIsValid(geometry0, pose0) || !GeometryQueryInputIsValid(geometry1, pose1) ||
            !unitDir.isFinite() || std::fabs(unitDir.magnitude() - 1.0f) >= 1e-3f || !(distance >= 0.0f) ||
            !std::isfinite(distance))
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxGeometryQuery::sweep: the sweep is not valid.");
            return false;
        }
        std::unique_ptr<btCollisionShape> cast(CreateBulletShape(geometry0));
        std::unique_ptr<btCollisionShape> target(CreateBulletShape(geometry1));
        if (!cast || !target || !cast->isConvex())
            return false;
        btCollisionObject object;
        object.setCollisionShape(target.get());
        object.setWorldTransform(ToBt(pose1));
        const btTransform from = ToBt(pose0);
        btTransform to = from;
        to.setOrigin(from.getOrigin() + ToBt(unitDir * distance));
        hit = PxSweepHit();
        hit.flags = hitFlags;
        // Starting in contact: distance 0 (a cast does not report penetration).
        if (target->isConvex())
        {
            btVoronoiSimplexSolver simplex;
            btGjkEpaPenetrationDepthSolver penetration;
            btGjkPairDetector detector(static_cast<btConvexShape*>(cast.get()),
                static_cast<btConvexShape*>(target.get()), &simplex, &penetration);
            btDiscreteCollisionDetectorInterface::ClosestPointInput input;
            input.m_transformA = from;
            input.m_transformB = object.getWorldTransform();
            btPointCollector closest;
            detector.getClosestPoints(input, closest, nullptr);
            if (closest.m_hasResult && closest.m_distance <= 0)
            {
                hit.position = pose0.p;
                hit.normal = -unitDir;
                return true;
            }
        }
        GeometrySweepResult result;
        btCollisionWorld::objectQuerySingle(static_cast<btConvexShape*>(cast.get()), from, to, &object, target.get(),
            object.getWorldTransform(), result, 0.0f);
        if (!result.hasHit())
            return false;
        hit.distance = result.m_closestHitFraction * distance;
        hit.position = ToPx(result.point);
        btVector3 normal = result.normal.length2() > 0 ? result.normal.normalized() : result.normal;
        // The normal faces back along the sweep.
        if (normal.dot(ToBt(unitDir)) > 0)
            normal = -normal;
        hit.normal = ToPx(normal);
        return true;
    }

    PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, PxReal inflation)
    {
        PxBounds3 bounds;
        bounds.minimum = bounds.maximum = pose.p;
        if (!GeometryQueryInputIsValid(geometry, pose) || !std::isfinite(inflation))
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER,
                "PxGeometryQuery::getWorldBounds: the geometry is not valid.");
            return bounds;
        }
        std::unique_ptr<btCollisionShape> shape(CreateBulletShape(geometry));
        if (!shape)
            return bounds;
        btVector3 low, high;
        shape->getAabb(ToBt(pose), low, high);
        const btVector3 centre = (low + high) * 0.5f;
        const btVector3 half = (high - low) * 0.5f * inflation;
        bounds.minimum = ToPx(centre - half);
        bounds.maximum = ToPx(centre + half);
        return bounds;
    }

    void PxRigidBodyExt::addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& position,
        PxForceMode::Enum mode, bool wakeup)
    {
        const PxTransform centre = Multiply(body.getGlobalPose(), body.getCMassLocalPose());
        body.addForce(force, mode, wakeup);
        body.addTorque((position - centre.p).cross(force), mode, wakeup);
    }
}
