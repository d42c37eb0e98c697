// The 3D physics kit as the engine calls it: foundation, physics, cooking, scenes, actors, shapes,
// materials, scene queries and capsule controllers, with the callback interfaces the host implements.
// Bullet stands behind it (PxBulletKit.h).
// The value types, geometry, actors and queries are in PxKitTypes.h, PxKitGeometry.h, PxKitActors.h
// and PxKitQueries.h; this header holds the scenes, the physics and foundation objects, the capsule
// controllers and the entry points, and brings in the rest.
#pragma once

#include "Platform/PhysicsKit/PxKitQueries.h"

namespace physx
{
    // Scenes.
    namespace PxBroadPhaseType
    {
        enum Enum
        {
            eSAP = 0,
            eMBP = 1
        };
    }

    namespace PxFrictionType
    {
        enum Enum
        {
            ePATCH = 0,
            eONE_DIRECTIONAL = 1,
            eTWO_DIRECTIONAL = 2
        };
    }

    namespace PxSceneFlag
    {
        enum Enum
        {
            eENABLE_ACTIVE_ACTORS = 1,
            eENABLE_CCD = 4,
            eDISABLE_CCD_RESWEEP = 8,
            eADAPTIVE_FORCE = 0x10,
            eENABLE_KINEMATIC_STATIC_PAIRS = 0x20,
            eENABLE_KINEMATIC_PAIRS = 0x40,
            eENABLE_PCM = 0x200,
            eENABLE_ENHANCED_DETERMINISM = 0x100000,
            eDEPRECATED_TRIGGER_TRIGGER_REPORTS = 0x10000
        };
    }

    struct PxSceneDesc
    {
        explicit PxSceneDesc(const PxTolerancesScale& sc) : scale(sc) {}
        PxTolerancesScale scale;
        PxVec3 gravity;
        PxSimulationEventCallback* simulationEventCallback = nullptr;
        PxSimulationFilterShader filterShader = nullptr;
        const void* filterShaderData = nullptr;
        PxU32 filterShaderDataSize = 0;
        PxCpuDispatcher* cpuDispatcher = nullptr;
        PxBroadPhaseType::Enum broadPhaseType = PxBroadPhaseType::eSAP;
        PxU32 flags = PxSceneFlag::eENABLE_PCM;
        PxReal bounceThresholdVelocity = 0.2f;
        bool isValid() const { return filterShader != nullptr && cpuDispatcher != nullptr && gravity.isFinite(); }
    };

    struct PxBroadPhaseRegion
    {
        PxBounds3 bounds;
        void* userData = nullptr;
    };

    struct PxSimulationStatistics
    {
        PxU32 nbActiveConstraints = 0;
        PxU32 nbActiveDynamicBodies = 0;
        PxU32 nbActiveKinematicBodies = 0;
        PxU32 nbStaticBodies = 0;
        PxU32 nbDynamicBodies = 0;    // every dynamic actor, kinematic ones included
        PxU32 nbKinematicBodies = 0;  // the kinematic ones among them
        PxU32 nbShapes = 0;
    };

    class PxControllerManager;
    class PxPhysics;

    class PxScene
    {
    public:
        virtual void release() = 0;
        virtual PxPhysics& getPhysics() = 0;
        virtual void addActor(PxActor& actor) = 0;
        virtual void removeActor(PxActor& actor, bool wakeOnLostTouch = true) = 0;
        virtual PxU32 getNbActors(PxU32 types) const = 0;
        virtual void setSimulationEventCallback(PxSimulationEventCallback* callback) = 0;
        virtual PxSimulationEventCallback* getSimulationEventCallback() const = 0;
        virtual void setGravity(const PxVec3& gravity) = 0;
        virtual PxVec3 getGravity() const = 0;
        virtual void setBounceThresholdVelocity(PxReal velocity) = 0;
        virtual PxReal getBounceThresholdVelocity() const = 0;
        virtual void setFrictionType(PxFrictionType::Enum type) = 0;
        virtual PxFrictionType::Enum getFrictionType() const = 0;
        virtual PxU32 getFlags() const = 0;
        virtual PxBroadPhaseType::Enum getBroadPhaseType() const = 0;
        // The region's handle, or 0xFFFFFFFF when the kit refuses it.
        virtual PxU32 addBroadPhaseRegion(const PxBroadPhaseRegion& region, bool populateRegion = false) = 0;
        virtual PxU32 getNbBroadPhaseRegions() const = 0;
        virtual void getSimulationStatistics(PxSimulationStatistics& stats) const = 0;
        virtual PxTaskManager* getTaskManager() const = 0;
        // Starts a step on the dispatcher; the completion task runs when the kit's tasks are done.
        // False (with a kit report) for a step not greater than zero or while a step is running.
        virtual bool simulate(PxReal elapsedTime, PxBaseTask* completionTask = nullptr, void* scratchMemBlock = nullptr,
            PxU32 scratchMemBlockSize = 0, bool controlSimulation = true) = 0;
        // Waits for the step and delivers its reports to the event callback on this thread.
        virtual bool fetchResults(bool block = false) = 0;
        // Forgets the filtering of every pair of the actor's shapes; the next step asks the shader again.
        virtual void resetFiltering(PxActor& actor) = 0;
        virtual bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
            PxU32 hitFlags = PxHitFlag::eDEFAULT, const PxQueryFilterData& filterData = PxQueryFilterData(),
            PxQueryFilterCallback* filterCall = nullptr) const = 0;
        virtual bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
            PxSweepCallback& hitCall, PxU32 hitFlags = PxHitFlag::eDEFAULT,
            const PxQueryFilterData& filterData = PxQueryFilterData(),
            PxQueryFilterCallback* filterCall = nullptr) const = 0;
        virtual bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
            const PxQueryFilterData& filterData = PxQueryFilterData(),
            PxQueryFilterCallback* filterCall = nullptr) const = 0;
        void* userData = nullptr;

    protected:
        virtual ~PxScene() {}
    };

    class PxPhysicsInsertionCallback
    {
    public:
        virtual ~PxPhysicsInsertionCallback() {}
    };

    class PxPvd;

    class PxFoundation
    {
    public:
        virtual void release() = 0;
        virtual void setErrorLevel(PxU32 mask) = 0;
        virtual PxU32 getErrorLevel() const = 0;
        virtual PxErrorCallback& getErrorCallback() = 0;
        virtual PxAllocatorCallback& getAllocatorCallback() = 0;

    protected:
        virtual ~PxFoundation() {}
    };

    class PxPhysics
    {
    public:
        virtual void release() = 0;
        virtual PxFoundation& getFoundation() = 0;
        virtual const PxTolerancesScale& getTolerancesScale() const = 0;
        // Null (with a kit report) for an invalid descriptor.
        virtual PxScene* createScene(const PxSceneDesc& desc) = 0;
        virtual PxU32 getNbScenes() const = 0;
        virtual PxRigidStatic* createRigidStatic(const PxTransform& pose) = 0;
        virtual PxRigidDynamic* createRigidDynamic(const PxTransform& pose) = 0;
        // Null (with a kit report) for invalid geometry.
        virtual PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 materialCount,
            bool isExclusive = false,
            PxU32 shapeFlags = PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE |
                PxShapeFlag::eSIMULATION_SHAPE) = 0;
        PxShape* createShape(const PxGeometry& geometry, const PxMaterial& material, bool isExclusive = false,
            PxU32 shapeFlags = PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE |
                PxShapeFlag::eSIMULATION_SHAPE)
        {
            PxMaterial* m = const_cast<PxMaterial*>(&material);
            return createShape(geometry, &m, 1, isExclusive, shapeFlags);
        }
        virtual PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution) = 0;
        virtual PxU32 getNbMaterials() const = 0;
        virtual PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;
        virtual PxU32 getNbShapes() const = 0;
        // A mesh from its cooked form; null (with a kit report) for a stream that does not hold one.
        virtual PxConvexMesh* createConvexMesh(PxInputStream& stream) = 0;
        virtual PxTriangleMesh* createTriangleMesh(PxInputStream& stream) = 0;
        virtual PxPhysicsInsertionCallback& getPhysicsInsertionCallback() = 0;
        // Which height-field collision variant scenes use (both collide the same way here).
        virtual void registerHeightFields(bool unified) = 0;

    protected:
        virtual ~PxPhysics() {}
    };

    // Character controllers: a kinematic capsule moved by sweeps, sliding along what it hits,
    // climbing steps up to its step offset and slopes up to its slope limit.
    class PxController;

    struct PxControllerShapeHit
    {
        PxController* controller = nullptr;
        PxExtendedVec3 worldPos;
        PxVec3 worldNormal;
        PxVec3 dir;
        PxReal length = 0;
        PxShape* shape = nullptr;
        PxRigidActor* actor = nullptr;
        PxU32 triangleIndex = 0xFFFFFFFF;
    };

    // A controller's move touching another controller.
    struct PxControllersHit
    {
        PxController* controller = nullptr;
        PxExtendedVec3 worldPos;
        PxVec3 worldNormal;
        PxVec3 dir;
        PxReal length = 0;
        PxController* other = nullptr;
    };

    class PxUserControllerHitReport
    {
    public:
        virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
        virtual void onControllerHit(const PxControllersHit& hit) { (void)hit; }
        virtual ~PxUserControllerHitReport() {}
    };

    // Whether two controllers collide; without one every pair does.
    class PxControllerFilterCallback
    {
    public:
        virtual ~PxControllerFilterCallback() {}
        virtual bool filter(const PxController& a, const PxController& b) = 0;
    };

    namespace PxControllerCollisionFlag
    {
        enum Enum
        {
            eCOLLISION_SIDES = 1,
            eCOLLISION_UP = 2,
            eCOLLISION_DOWN = 4
        };
    }

    namespace PxControllerNonWalkableMode
    {
        enum Enum
        {
            ePREVENT_CLIMBING = 0,
            ePREVENT_CLIMBING_AND_FORCE_SLIDING = 1
        };
    }

    struct PxCapsuleControllerDesc
    {
        PxExtendedVec3 position;
        PxVec3 upDirection = PxVec3(0, 1, 0);
        PxReal slopeLimit = 0.707f;  // cosine of the steepest walkable slope
        PxReal contactOffset = 0.1f;
        PxReal stepOffset = 0.5f;
        PxReal radius = 0.5f;
        PxReal height = 1.0f;  // between the two sphere centres
        PxMaterial* material = nullptr;
        PxUserControllerHitReport* reportCallback = nullptr;
        PxControllerNonWalkableMode::Enum nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
        void* userData = nullptr;
        bool isValid() const
        {
            return radius > 0 && height > 0 && stepOffset >= 0 && slopeLimit >= 0 &&
                stepOffset <= 2.0f * radius + height && contactOffset > 0 && material != nullptr &&
                std::isfinite(PxReal(position.x)) && std::isfinite(PxReal(position.y)) &&
                std::isfinite(PxReal(position.z));
        }
    };

    struct PxControllerFilters
    {
        const PxFilterData* mFilterData = nullptr;
        PxQueryFilterCallback* mFilterCallback = nullptr;
        PxU32 mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
        // Asked instead of the shape filter when a move meets another controller.
        PxControllerFilterCallback* mCCTFilterCallback = nullptr;
    };

    class PxController
    {
    public:
        virtual void release() = 0;
        // Moves by the displacement; answers the sides that were hit (PxControllerCollisionFlag).
        virtual PxU32 move(const PxVec3& displacement, PxReal minDist, PxReal elapsedTime,
            const PxControllerFilters& filters) = 0;
        virtual bool setPosition(const PxExtendedVec3& position) = 0;
        virtual const PxExtendedVec3& getPosition() const = 0;
        virtual bool setFootPosition(const PxExtendedVec3& position) = 0;
        virtual PxExtendedVec3 getFootPosition() const = 0;
        virtual PxRigidDynamic* getActor() const = 0;
        virtual void setStepOffset(PxReal offset) = 0;
        virtual PxReal getStepOffset() const = 0;
        virtual void setSlopeLimit(PxReal slopeLimit) = 0;
        virtual PxReal getSlopeLimit() const = 0;
        virtual void setContactOffset(PxReal offset) = 0;
        virtual PxReal getContactOffset() const = 0;
        virtual void setUpDirection(const PxVec3& up) = 0;
        virtual PxVec3 getUpDirection() const = 0;
        virtual bool setRadius(PxReal radius) = 0;
        virtual PxReal getRadius() const = 0;
        virtual bool setHeight(PxReal height) = 0;
        virtual PxReal getHeight() const = 0;
        virtual void setNonWalkableMode(PxControllerNonWalkableMode::Enum mode) = 0;
        virtual PxControllerNonWalkableMode::Enum getNonWalkableMode() const = 0;
        // Drops what the controller remembers of its surroundings (this kit keeps nothing).
        virtual void invalidateCache() {}
        void* userData = nullptr;

    protected:
        virtual ~PxController() {}
    };

    class PxControllerManager
    {
    public:
        virtual void release() = 0;
        virtual PxScene& getScene() const = 0;
        virtual PxU32 getNbControllers() const = 0;
        // Null (with a kit report) for an invalid descriptor.
        virtual PxController* createController(const PxCapsuleControllerDesc& desc) = 0;

    protected:
        virtual ~PxControllerManager() {}
    };

    // Entry points. Each answers null when the kit cannot make the object.
    PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback);
    // The debugger object of a foundation: this build has none.
    PxPvd* PxCreatePvd(PxFoundation& foundation);
    PxPhysics* PxCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
        bool trackOutstandingAllocations, PxPvd* pvd);
    bool PxInitExtensions(PxPhysics& physics, PxPvd* pvd);
    void PxCloseExtensions();
    PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params);
    PxControllerManager* PxCreateControllerManager(PxScene& scene, bool lockingEnabled = false);
    void PxRegisterUnifiedHeightFields(PxPhysics& physics);
    void PxRegisterHeightFields(PxPhysics& physics);

    struct PxBroadPhaseExt
    {
        // Splits the bounds into subdivisions x subdivisions regions over the two axes other than
        // the up axis (0 x, 1 y, 2 z); answers the number written (at most maxNbRegions).
        static PxU32 createRegionsFromWorldBounds(PxBounds3* regions, const PxBounds3& globalBounds, PxU32 nbSubdiv,
            PxU32 upAxis = 1, PxU32 maxNbRegions = 256);
    };
}
