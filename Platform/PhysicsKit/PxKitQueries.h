// The 3D physics kit's scene queries (hits, hit callbacks, query filters), the queries against one
// geometry and the rigid-body helpers. Part of the kit's interface (PxKit.h).
#pragma once

#include "Platform/PhysicsKit/PxKitActors.h"

namespace physx
{
    namespace PxHitFlag
    {
        enum Enum
        {
            ePOSITION = 1,
            eNORMAL = 2,
            eDISTANCE = 4,
            eUV = 8,
            eMESH_MULTIPLE = 32,
            eMESH_BOTH_SIDES = 128,
            // A sweep that starts overlapping a convex shape answers the negative penetration depth as its
            // distance and the direction that takes the swept shape out as its normal.
            eMTD = 512,
            eDEFAULT = ePOSITION | eNORMAL | eDISTANCE
        };
    }

    namespace PxQueryFlag
    {
        enum Enum
        {
            eSTATIC = 1,
            eDYNAMIC = 2,
            ePREFILTER = 4,
            ePOSTFILTER = 8,
            eANY_HIT = 16,
            eNO_BLOCK = 32
        };
    }

    namespace PxQueryHitType
    {
        enum Enum
        {
            eNONE = 0,
            eTOUCH = 1,
            eBLOCK = 2
        };
    }

    struct PxQueryHit
    {
        PxRigidActor* actor = nullptr;
        PxShape* shape = nullptr;
        PxU32 faceIndex = 0xFFFFFFFF;
    };

    struct PxLocationHit : PxQueryHit
    {
        PxU32 flags = 0;
        PxVec3 position;
        PxVec3 normal;
        PxReal distance = 0;
    };

    struct PxRaycastHit : PxLocationHit
    {
        PxReal u = 0, v = 0;
    };

    typedef PxLocationHit PxSweepHit;
    typedef PxQueryHit PxOverlapHit;

    // Receives the hits of one query: the closest blocking hit, and touching hits in a buffer that
    // processTouches empties when it fills (returning false stops the query).
    template<class HitType>
    struct PxHitCallback
    {
        HitType block;
        bool hasBlock = false;
        HitType* touches = nullptr;
        PxU32 maxNbTouches = 0;
        PxU32 nbTouches = 0;
        PxHitCallback(HitType* buffer, PxU32 count) : touches(buffer), maxNbTouches(count) {}
        virtual bool processTouches(const HitType* buffer, PxU32 nbHits) = 0;
        virtual void finalizeQuery() {}
        virtual ~PxHitCallback() {}
        bool hasAnyHits() const { return hasBlock || nbTouches > 0; }
    };

    template<class HitType, int N = 1>
    struct PxHitBuffer : PxHitCallback<HitType>
    {
        HitType storage[N];
        PxHitBuffer() : PxHitCallback<HitType>(N > 1 ? storage : nullptr, N > 1 ? N : 0) {}
        bool processTouches(const HitType*, PxU32) override { return false; }
    };

    typedef PxHitCallback<PxRaycastHit> PxRaycastCallback;
    typedef PxHitCallback<PxSweepHit> PxSweepCallback;
    typedef PxHitCallback<PxOverlapHit> PxOverlapCallback;
    typedef PxHitBuffer<PxRaycastHit> PxRaycastBuffer;
    typedef PxHitBuffer<PxSweepHit> PxSweepBuffer;
    typedef PxHitBuffer<PxOverlapHit> PxOverlapBuffer;

    struct PxQueryFilterData
    {
        PxFilterData data;
        PxU32 flags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC;
        PxQueryFilterData() = default;
        PxQueryFilterData(const PxFilterData& d, PxU32 f) : data(d), flags(f) {}
    };

    class PxQueryFilterCallback
    {
    public:
        virtual PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape,
            const PxRigidActor* actor, PxU32& queryFlags) = 0;
        virtual PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) = 0;
        virtual ~PxQueryFilterCallback() {}
    };

    // Queries against one geometry at a pose, without a scene.
    class PxGeometryQuery
    {
    public:
        // Sweeps geometry0 (convex) from pose0 along unitDir over distance against geometry1 at pose1.
        // A sweep that starts in contact reports distance 0. False without a hit or for invalid input.
        static bool sweep(const PxVec3& unitDir, PxReal distance, const PxGeometry& geometry0, const PxTransform& pose0,
            const PxGeometry& geometry1, const PxTransform& pose1, PxSweepHit& hit,
            PxU32 hitFlags = PxHitFlag::eDEFAULT);
        // The world box of the geometry at the pose, scaled about its centre by inflation.
        static PxBounds3 getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, PxReal inflation = 1.01f);
    };

    class PxRigidBodyExt
    {
    public:
        // A force at a world position: the force at the centre of mass and the torque about it.
        static void addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& position,
            PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
        // Spreads the mass over the body's simulation shapes (and the others when asked) by volume:
        // the centre of mass (at massLocalPose when given), the principal axes and moments. False,
        // with the body unchanged, when no shape takes part.
        static bool setMassAndUpdateInertia(PxRigidBody& body, PxReal mass, const PxVec3* massLocalPose = nullptr,
            bool includeNonSimShapes = false);
    };
}
