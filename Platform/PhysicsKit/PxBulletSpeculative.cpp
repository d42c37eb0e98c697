// Speculative continuous detection over Bullet: a body's contacts are looked for as far out as it
// moves in the step. Bullet's solver already treats a contact at a positive distance as a gap the
// bodies may close within the step but not pass, so a fast body stops at what it would have gone
// through, and a fast kinematic body pushes what lies ahead instead of jumping past it.
#include <cmath>

#include <LinearMath/btTransformUtil.h>

#include "Platform/PhysicsKit/PxBulletKit.h"

namespace physx
{
    namespace
    {
        // Only a body's own object reaches; shapes' own objects (triggers, query shapes) do not.
        const BtActorCore* SpeculativeActorOf(const btCollisionObject* object)
        {
            if (!object || object->getUserIndex() != kBtObjectActor)
                return nullptr;
            const BtActorCore* actor = static_cast<const BtActorCore*>(object->getUserPointer());
            return actor && actor->speculative ? actor : nullptr;
        }

        btScalar ReachOf(const btCollisionObject* object)
        {
            const BtActorCore* actor = SpeculativeActorOf(object);
            return actor ? actor->reach : 0.0f;
        }

        bool FindsNoContactApart(int type0, int type1)
        {
            return (type0 == BOX_SHAPE_PROXYTYPE && type1 == BOX_SHAPE_PROXYTYPE) ||
                (type0 == SPHERE_SHAPE_PROXYTYPE && type1 == SPHERE_SHAPE_PROXYTYPE);
        }
    }

    BtDispatcher::BtDispatcher(btCollisionConfiguration* configuration)
        : btCollisionDispatcher(configuration), m_Configuration(*configuration)
    {
        setNearCallback(&BtDispatcher::NearCallback);
    }

    void BtDispatcher::SetSpeculativeStep(bool speculative)
    {
        setNearCallback(speculative ? &BtDispatcher::NearCallback : &btCollisionDispatcher::defaultNearCallback);
    }

    btScalar BtDispatcher::ContactDistance(const btCollisionObject& a, const btCollisionObject& b) const
    {
        // Bullet's own choice when it makes a manifold.
        const btScalar own = (getDispatcherFlags() & CD_USE_RELATIVE_CONTACT_BREAKING_THRESHOLD)
            ? btMin(a.getCollisionShape()->getContactBreakingThreshold(gContactBreakingThreshold),
                  b.getCollisionShape()->getContactBreakingThreshold(gContactBreakingThreshold))
            : gContactBreakingThreshold;
        return own + ReachOf(&a) + ReachOf(&b);
    }

    btPersistentManifold* BtDispatcher::getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1)
    {
        btPersistentManifold* manifold = btCollisionDispatcher::getNewManifold(b0, b1);
        if (manifold && (SpeculativeActorOf(b0) || SpeculativeActorOf(b1)))
            manifold->setContactBreakingThreshold(ContactDistance(*b0, *b1));
        return manifold;
    }

    btCollisionAlgorithm* BtDispatcher::findAlgorithm(const btCollisionObjectWrapper* body0Wrap,
        const btCollisionObjectWrapper* body1Wrap, btPersistentManifold* sharedManifold,
        ebtDispatcherQueryType queryType)
    {
        const int type0 = body0Wrap->getCollisionShape()->getShapeType();
        const int type1 = body1Wrap->getCollisionShape()->getShapeType();
        if (queryType == BT_CONTACT_POINT_ALGORITHMS && FindsNoContactApart(type0, type1) &&
            (SpeculativeActorOf(body0Wrap->getCollisionObject()) ||
                SpeculativeActorOf(body1Wrap->getCollisionObject())))
        {
            btCollisionAlgorithmConstructionInfo info;
            info.m_dispatcher1 = this;
            info.m_manifold = sharedManifold;
            btCollisionAlgorithmCreateFunc* convex = m_Configuration.getCollisionAlgorithmCreateFunc(
                CONVEX_HULL_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE);
            return convex->CreateCollisionAlgorithm(info, body0Wrap, body1Wrap);
        }
        return btCollisionDispatcher::findAlgorithm(body0Wrap, body1Wrap, sharedManifold, queryType);
    }

    void BtDispatcher::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
        const btDispatcherInfo& info)
    {
        const btCollisionObject* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        const btCollisionObject* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        // The pair's manifolds look as far out as this step's reach (back to Bullet's own when it is 0).
        if (pair.m_algorithm && (SpeculativeActorOf(a) || SpeculativeActorOf(b)))
        {
            const btScalar distance = static_cast<BtDispatcher&>(dispatcher).ContactDistance(*a, *b);
            btManifoldArray manifolds;
            pair.m_algorithm->getAllContactManifolds(manifolds);
            for (int i = 0; i < manifolds.size(); ++i)
                manifolds[i]->setContactBreakingThreshold(distance);
        }
        btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    }

    void BtWorld::updateAabbs()
    {
        btDiscreteDynamicsWorld::updateAabbs();
        for (const BtActorCore* actor : reaching)
        {
            btBroadphaseProxy* proxy = actor->body->getBroadphaseHandle();
            if (!proxy)
                continue;
            const btVector3 grow(actor->reach, actor->reach, actor->reach);
            getBroadphase()->setAabb(proxy, proxy->m_aabbMin - grow, proxy->m_aabbMax + grow, getDispatcher());
        }
    }

    void BtScene::MeasureReach(BtActorCore& actor)
    {
        actor.reach = 0.0f;
        btRigidBody& body = *actor.body;
        if (!actor.speculative || !actor.inWorld || !body.getBroadphaseHandle())
            return;
        const btScalar dt = m_StepLength;
        btVector3 centre;
        btScalar radius = 0;
        body.getCollisionShape()->getBoundingSphere(centre, radius);
        radius += centre.length();
        btVector3 linear, angular;
        if (actor.kinematic)
        {
            // A kinematic body moves to its target, at the speed Bullet gives it for the move.
            if (!actor.hasTarget)
                return;
            btTransformUtil::calculateVelocity(body.getWorldTransform(), ToBt(Multiply(actor.target, actor.cmass)), dt,
                linear, angular);
        }
        else
        {
            if (!body.isActive())
                return;
            linear = body.getLinearVelocity() + (body.getTotalForce() * body.getInvMass() + body.getGravity()) * dt;
            angular = body.getAngularVelocity();
        }
        const btScalar reach = (linear.length() + angular.length() * radius) * dt;
        if (!std::isfinite(reach) || reach <= 0)
            return;
        actor.reach = reach;
        m_World->reaching.push_back(&actor);
    }

    void BtScene::ContinuousDetectionChanged(BtActorCore& actor)
    {
        // Existing pairs drop their algorithms (and manifolds), so boxes and spheres choose again.
        if (actor.inWorld && actor.body->getBroadphaseHandle())
            m_World->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(actor.body->getBroadphaseHandle(),
                &m_Dispatcher);
    }
}
