// The kit's Bullet backend: every kit object over its Bullet counterparts. Actors are Bullet rigid
// bodies (a compound of their simulation shapes, or the one shape itself when it sits at the body's
// origin); trigger and query-only shapes are collision objects of their own that follow their actor.
// Touch reports are derived from Bullet's contact manifolds after each step.
#pragma once

#include <map>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "Platform/PhysicsKit/PxBulletPairTable.h"
#include "Platform/PhysicsKit/PxKit.h"

namespace physx
{
    class BtScene;
    class BtShape;

    // Memory of kit objects comes from the foundation's allocator.
    void* KitAllocate(size_t size, const char* typeName);
    void KitFree(void* block);
    template<class T, class... Args>
    T* KitNew(Args&&... args)
    {
        void* block = KitAllocate(sizeof(T), "kit object");
        return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
    }
    template<class T>
    void KitDelete(T* object)
    {
        if (!object)
            return;
        object->~T();
        KitFree(object);
    }

    // Where Bullet's own blocks come from while a foundation exists (null for both: the C library), and
    // who hears that one could not be had before the process ends.
    void SetBulletMemoryHost(PxAllocatorCallback* allocator, PxErrorCallback* errors);
    // Room for an actor (BtRigidStatic or BtRigidDynamic, its Bullet body inside), side by side with the
    // others in the order they were made, as a loop of allocations would place them, rather than among
    // the other objects made with each: the step walks the bodies, the scene's passes the actors too.
    // Null when the host gives no memory.
    void* TakeActorSlot();
    void GiveActorSlot(void* slot);

    // Reports through the foundation's error callback when its error level lets the code through.
    void KitReport(PxErrorCode::Enum code, const char* message, const char* file, int line);
#define PX_KIT_REPORT(code, message) ::physx::KitReport((code), (message), __FILE__, __LINE__)

    btVector3 ToBt(const PxVec3& v);
    btQuaternion ToBt(const PxQuat& q);
    btTransform ToBt(const PxTransform& t);
    PxVec3 ToPx(const btVector3& v);
    PxQuat ToPx(const btQuaternion& q);
    PxTransform ToPx(const btTransform& t);
    PxTransform Multiply(const PxTransform& a, const PxTransform& b);
    PxTransform Inverse(const PxTransform& t);

    bool IsValidGeometry(const PxGeometry& geometry);
    // Bullet's shape for a geometry (owned by the caller), or null.
    btCollisionShape* CreateBulletShape(const PxGeometry& geometry);
    // A body whose one simulation shape is a box at its origin collides through a Bullet box shared by
    // every such body of the same half extents (the shape keeps its own for compounds, its own object
    // and queries): the contacts of a pile of equal boxes read one shape. Made again for new extents,
    // never changed; its user index is kBtSharedShape and its user pointer is the cache's.
    btCollisionShape* AcquireSharedBox(const PxGeometry& box);
    void ReleaseSharedBox(btCollisionShape* shape);

    class BtMaterial : public PxMaterial
    {
    public:
        BtMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution);
        // The host's release drops its reference; shapes hold one each while they use the material.
        void release() override;
        void Acquire() { ++m_References; }
        void setDynamicFriction(PxReal value) override { m_Dynamic = value; }
        PxReal getDynamicFriction() const override { return m_Dynamic; }
        void setStaticFriction(PxReal value) override { m_Static = value; }
        PxReal getStaticFriction() const override { return m_Static; }
        void setRestitution(PxReal value) override { m_Restitution = value; }
        PxReal getRestitution() const override { return m_Restitution; }
        void setFrictionCombineMode(PxCombineMode::Enum mode) override { m_FrictionMode = mode; }
        PxCombineMode::Enum getFrictionCombineMode() const override { return m_FrictionMode; }
        void setRestitutionCombineMode(PxCombineMode::Enum mode) override { m_RestitutionMode = mode; }
        PxCombineMode::Enum getRestitutionCombineMode() const override { return m_RestitutionMode; }
        ~BtMaterial() override = default;

    private:
        PxReal m_Static, m_Dynamic, m_Restitution;
        PxCombineMode::Enum m_FrictionMode = PxCombineMode::eAVERAGE;
        PxCombineMode::Enum m_RestitutionMode = PxCombineMode::eAVERAGE;
        PxU32 m_References = 1;
    };

    class BtConvexMesh : public PxConvexMesh
    {
    public:
        explicit BtConvexMesh(std::vector<PxVec3> points) : m_Points(std::move(points)) {}
        void release() override;
        PxU32 getNbVertices() const override { return PxU32(m_Points.size()); }
        const PxVec3* getVertices() const override { return m_Points.data(); }
        PxU32 getReferenceCount() const override { return m_References; }
        void acquireReference() override { ++m_References; }
        ~BtConvexMesh() override = default;

    private:
        std::vector<PxVec3> m_Points;
        PxU32 m_References = 1;
    };

    class BtTriangleMesh : public PxTriangleMesh
    {
    public:
        BtTriangleMesh(std::vector<PxVec3> points, std::vector<PxU32> indices);
        void release() override;
        PxU32 getNbVertices() const override { return PxU32(m_Points.size()); }
        PxU32 getNbTriangles() const override { return PxU32(m_Indices.size() / 3); }
        const PxU32* getTrianglesRemap() const override { return m_Remap.empty() ? nullptr : m_Remap.data(); }
        PxU32 getReferenceCount() const override { return m_References; }
        void acquireReference() override { ++m_References; }
        btBvhTriangleMeshShape* GetBvh() const { return m_Bvh; }
        const std::vector<PxVec3>& GetPoints() const { return m_Points; }
        const std::vector<PxU32>& GetIndices() const { return m_Indices; }
        ~BtTriangleMesh() override;

    private:
        std::vector<PxVec3> m_Points;
        std::vector<PxU32> m_Indices;
        // Triangles keep the order they were cooked in.
        std::vector<PxU32> m_Remap;
        btTriangleIndexVertexArray* m_Array = nullptr;
        btBvhTriangleMeshShape* m_Bvh = nullptr;
        PxU32 m_References = 1;
    };

    class BtHeightField : public PxHeightField
    {
    public:
        BtHeightField(PxU32 rows, PxU32 columns, std::vector<float> heights)
            : m_Rows(rows), m_Columns(columns), m_Heights(std::move(heights))
        {
        }
        void release() override;
        PxU32 getNbRows() const override { return m_Rows; }
        PxU32 getNbColumns() const override { return m_Columns; }
        PxReal getHeight(PxU32 row, PxU32 column) const override
        {
            return row < m_Rows && column < m_Columns ? m_Heights[size_t(row) * m_Columns + column] : 0.0f;
        }
        PxU32 getReferenceCount() const override { return m_References; }
        void acquireReference() override { ++m_References; }
        // The heights with the columns running fastest along Bullet's first axis (x): index z * rows + x.
        const std::vector<float>& GetBulletHeights() const { return m_BulletHeights; }
        float GetLowest() const { return m_Lowest; }
        float GetHighest() const { return m_Highest; }
        void Prepare();
        ~BtHeightField() override = default;

    private:
        PxU32 m_Rows;
        PxU32 m_Columns;
        std::vector<float> m_Heights;  // row by row, as the samples came
        std::vector<float> m_BulletHeights;
        float m_Lowest = 0.0f;
        float m_Highest = 0.0f;
        PxU32 m_References = 1;
    };

    class BtCooking : public PxCooking
    {
    public:
        explicit BtCooking(const PxCookingParams& params) : m_Params(params) {}
        void release() override;
        PxConvexMesh* createConvexMesh(const PxConvexMeshDesc& desc, PxPhysicsInsertionCallback& insertion,
            PxConvexMeshCookingResult::Enum* result) override;
        PxTriangleMesh* createTriangleMesh(const PxTriangleMeshDesc& desc,
            PxPhysicsInsertionCallback& insertion) override;
        bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream,
            PxConvexMeshCookingResult::Enum* result) override;
        bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) override;
        PxHeightField* createHeightField(const PxHeightFieldDesc& desc, PxPhysicsInsertionCallback& insertion) override;
        const PxCookingParams& getParams() const override { return m_Params; }
        void setParams(const PxCookingParams& params) override { m_Params = params; }
        ~BtCooking() override = default;

    private:
        PxCookingParams m_Params;
    };

    struct BtActorCore;

    // What a Bullet collision object stands for: an actor's body or one shape's own object.
    enum BtObjectKind
    {
        kBtObjectActor = 1,
        kBtObjectShape = 2
    };
    // The user index of a shared Bullet shape (see AcquireSharedBox), which stands for no one shape.
    constexpr int kBtSharedShape = 3;

    class BtShape : public PxShape
    {
    public:
        BtShape(const PxGeometry& geometry, btCollisionShape* bullet, PxMaterial* const* materials, PxU16 count,
            bool exclusive, PxU32 flags);
        void release() override;
        PxU32 getReferenceCount() const override { return m_References; }
        void acquireReference() override { ++m_References; }
        const PxGeometry& getGeometry() const override { return m_Geometry; }
        PxGeometryType::Enum getGeometryType() const override { return m_Geometry.type; }
        bool setGeometry(const PxGeometry& geometry) override;
        void setLocalPose(const PxTransform& pose) override;
        PxTransform getLocalPose() const override { return m_LocalPose; }
        void setSimulationFilterData(const PxFilterData& data) override { m_SimulationFilter = data; }
        PxFilterData getSimulationFilterData() const override { return m_SimulationFilter; }
        void setQueryFilterData(const PxFilterData& data) override { m_QueryFilter = data; }
        PxFilterData getQueryFilterData() const override { return m_QueryFilter; }
        void setMaterials(PxMaterial* const* materials, PxU16 count) override;
        PxU16 getNbMaterials() const override { return PxU16(m_Materials.size()); }
        // The first material, or null: what getMaterials gives for one, without the call.
        PxMaterial* FirstMaterial() const { return m_Materials.empty() ? nullptr : m_Materials[0]; }
        PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const override;
        void setFlag(PxShapeFlag::Enum flag, bool value) override;
        void setFlags(PxU32 flags) override;
        PxU32 getFlags() const override { return m_Flags; }
        void setContactOffset(PxReal offset) override;
        PxReal getContactOffset() const override { return m_ContactOffset; }
        void setRestOffset(PxReal offset) override;
        PxReal getRestOffset() const override { return m_RestOffset; }
        PxRigidActor* getActor() const override;
        bool isExclusive() const override { return m_Exclusive; }
        ~BtShape() override;

        // Simulation shapes go into the actor's body; the others get an object of their own.
        bool IsSimulation() const { return (m_Flags & PxShapeFlag::eSIMULATION_SHAPE) != 0; }
        bool IsTrigger() const { return (m_Flags & PxShapeFlag::eTRIGGER_SHAPE) != 0; }
        bool IsQuery() const { return (m_Flags & PxShapeFlag::eSCENE_QUERY_SHAPE) != 0; }
        // Takes part in touch reports.
        bool Reports() const { return IsSimulation() || IsTrigger(); }

        PxU64 id;
        BtActorCore* actor = nullptr;
        btCollisionShape* bullet;
        btCollisionObject* own = nullptr;  // trigger and query-only shapes in a scene

    private:
        void ShapeChanged();

        PxGeometry m_Geometry;
        PxTransform m_LocalPose;
        PxFilterData m_SimulationFilter;
        PxFilterData m_QueryFilter;
        std::vector<PxMaterial*> m_Materials;
        PxU32 m_Flags;
        PxReal m_ContactOffset = 0.02f;
        PxReal m_RestOffset = 0.0f;
        bool m_Exclusive;
        PxU32 m_References = 1;
    };

    // An actor of more shapes than this builds its Bullet shape once before it is next needed (a step,
    // a query, or a call that reads the shape) instead of at each change, and sums its shapes' mass
    // parts as they are attached, so attaching shapes one by one costs each the same at any count.
    constexpr size_t kBulkShapeCount = 64;

    // Running sums of a body's mass parts, over its first `shapes` shapes: volume, volume-weighted
    // centre, and the volume-weighted inertia tensors about the actor's origin per unit mass.
    struct BtMassSums
    {
        bool valid = false;
        bool includeNonSimShapes = false;
        size_t shapes = 0;
        size_t parts = 0;
        btScalar volume = 0;
        btVector3 weighted = btVector3(0, 0, 0);
        btMatrix3x3 tensor = btMatrix3x3(0, 0, 0, 0, 0, 0, 0, 0, 0);
    };

    // State shared by static and dynamic actors.
    struct BtActorCore
    {
        BtActorCore(PxRigidActor& owner, bool isDynamic, const PxTransform& pose);
        ~BtActorCore();
        // The body lives inside: a copy would point at the other's.
        BtActorCore(const BtActorCore&) = delete;
        BtActorCore& operator=(const BtActorCore&) = delete;

        PxRigidActor* self;
        bool dynamic;
        PxU64 id;
        BtScene* scene = nullptr;
        // Its place in the scene's list of actors.
        size_t sceneSlot = 0;
        std::vector<BtShape*> shapes;
        btRigidBody* body = nullptr;
        btCompoundShape* compound = nullptr;
        // The one simulation shape of a body without a compound.
        BtShape* single = nullptr;
        // The shared box the body collides through in place of its single shape's own (or null).
        btCollisionShape* sharedBox = nullptr;
        // The first material of the first simulation shape that has one (null if none): what a contact
        // with the body combines. Found again whenever the shapes, their flags or their materials change.
        const PxMaterial* material = nullptr;
        btEmptyShape empty;
        bool inWorld = false;
        PxTransform cmass;
        bool cmassSet = false;
        int ownObjects = 0;
        PxReal mass = 1.0f;
        PxVec3 inertia = PxVec3(1, 1, 1);
        bool inertiaSet = false;
        bool kinematic = false;
        bool hasTarget = false;
        PxTransform target;
        PxU32 bodyFlags = 0;
        PxU32 actorFlags = 0;
        PxU32 lockFlags = 0;
        PxReal linearDamping = 0.0f;
        PxReal angularDamping = 0.05f;
        PxReal maxAngularVelocity = 7.0f;
        PxReal sleepThreshold = 0.005f;
        PxU32 positionIterations = 4;
        PxU32 velocityIterations = 1;
        // The body's velocities at the start of the last step, before its solve (zero while asleep).
        PxVec3 preSolverLinear;
        PxVec3 preSolverAngular;
        // Speculative continuous detection: how far the body moves in the coming step (set by the
        // scene as the step begins, 0 otherwise), the distance its contacts are looked for within.
        bool speculative = false;
        PxReal reach = 0.0f;

        // The Bullet shape waits to be built from the shapes (an actor of more than kBulkShapeCount);
        // meanwhile the body is out of the Bullet world with the empty shape, though inWorld holds.
        bool shapePending = false;
        BtMassSums massSums;
        // What body points into, beside the fields of the actor that the step and its passes read.
        alignas(16) unsigned char bodyStorage[sizeof(btRigidBody)];

        PxTransform GetPose() const;
        void SetPose(const PxTransform& pose, bool teleport);
        // The shapes changed: rebuilds the body's collision shape from the simulation shapes, re-entering
        // the world, or for an actor of many shapes leaves the world until Settle builds it.
        void RebuildShape();
        // Builds a pending shape and enters the world with it.
        void Settle();
        void ApplyMassProperties();
        void FindMaterial();
        void ApplyBodyKind();
        void PlaceOwnObjects();
        void EnterWorld();
        void LeaveWorld();
        BtShape* ShapeOfPart(int part) const;

    private:
        void BuildShape();
        void AddToWorld();
        void RemoveFromWorld();
    };

    BtActorCore* CoreOf(const PxActor* actor);
    // The actor of a Bullet object (a body or a shape's own object), or null.
    BtActorCore* ActorOfObject(const btCollisionObject* object);

    // The scene's dispatcher: a pair with a body on speculative continuous detection looks for contacts
    // as far apart as the bodies' reach, and its boxes and spheres meet through the general convex
    // algorithm (the box and sphere ones find no contact at a distance).
    class BtDispatcher : public btCollisionDispatcher
    {
    public:
        explicit BtDispatcher(btCollisionConfiguration* configuration);
        btPersistentManifold* getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) override;
        btCollisionAlgorithm* findAlgorithm(const btCollisionObjectWrapper* body0Wrap,
            const btCollisionObjectWrapper* body1Wrap, btPersistentManifold* sharedManifold,
            ebtDispatcherQueryType queryType) override;
        // The contact distance of a pair: Bullet's own, grown by the reach of both sides.
        btScalar ContactDistance(const btCollisionObject& a, const btCollisionObject& b) const;
        // Whether a body of the step about to run is on speculative detection. Without one the step's
        // pairs go to Bullet's own near callback: a body that leaves speculative detection drops its
        // pairs' manifolds, so none has a distance to set back.
        void SetSpeculativeStep(bool speculative);

    private:
        static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
            const btDispatcherInfo& info);
        btCollisionConfiguration& m_Configuration;
    };

    // The scene's broad-phase pairs. Bullet keeps a pair it holds whatever the filter answers when the
    // two boxes meet again, and the scene's records of the pair were made when it was first filtered (a
    // shape whose records are dropped leaves the world, and its pairs with it): only a new pair runs
    // the filter.
    class BtPairCache : public btHashedOverlappingPairCache
    {
    public:
        btBroadphasePair* addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) override
        {
            if (btBroadphasePair* held = findPair(proxy0, proxy1))
                return held;
            return btHashedOverlappingPairCache::addOverlappingPair(proxy0, proxy1);
        }
    };

    // The scene's world: the broad-phase boxes of reaching bodies grow by their reach, so the pairs
    // their speculative contacts need exist.
    class BtWorld : public btDiscreteDynamicsWorld
    {
    public:
        BtWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
            btCollisionConfiguration* configuration)
            : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration)
        {
        }
        void updateAabbs() override;
        // The bodies with a reach in the step under way; emptied when it ends.
        std::vector<BtActorCore*> reaching;
    };

    class BtRigidStatic : public PxRigidStatic
    {
    public:
        explicit BtRigidStatic(const PxTransform& pose) : core(*this, false, pose) {}
        void release() override;
        PxActorType::Enum getType() const override { return PxActorType::eRIGID_STATIC; }
        PxScene* getScene() const override;
        void setActorFlag(PxActorFlag::Enum flag, bool value) override;
        PxU32 getActorFlags() const override { return core.actorFlags; }
        PxTransform getGlobalPose() const override { return core.GetPose(); }
        void setGlobalPose(const PxTransform& pose, bool autowake) override;
        bool attachShape(PxShape& shape) override;
        void detachShape(PxShape& shape, bool wakeOnLostTouch) override;
        PxU32 getNbShapes() const override { return PxU32(core.shapes.size()); }
        PxU32 getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const override;
        ~BtRigidStatic() override = default;
        BtActorCore core;
    };

    class BtRigidDynamic : public PxRigidDynamic
    {
    public:
        explicit BtRigidDynamic(const PxTransform& pose) : core(*this, true, pose) {}
        void release() override;
        PxActorType::Enum getType() const override { return PxActorType::eRIGID_DYNAMIC; }
        PxScene* getScene() const override;
        void setActorFlag(PxActorFlag::Enum flag, bool value) override;
        PxU32 getActorFlags() const override { return core.actorFlags; }
        PxTransform getGlobalPose() const override { return core.GetPose(); }
        void setGlobalPose(const PxTransform& pose, bool autowake) override;
        bool attachShape(PxShape& shape) override;
        void detachShape(PxShape& shape, bool wakeOnLostTouch) override;
        PxU32 getNbShapes() const override { return PxU32(core.shapes.size()); }
        PxU32 getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const override;

        void setCMassLocalPose(const PxTransform& pose) override;
        PxTransform getCMassLocalPose() const override { return core.cmass; }
        void setMass(PxReal mass) override;
        PxReal getMass() const override { return core.mass; }
        void setMassSpaceInertiaTensor(const PxVec3& m) override;
        PxVec3 getMassSpaceInertiaTensor() const override { return core.inertia; }
        void setLinearDamping(PxReal value) override;
        PxReal getLinearDamping() const override { return core.linearDamping; }
        void setAngularDamping(PxReal value) override;
        PxReal getAngularDamping() const override { return core.angularDamping; }
        void setMaxAngularVelocity(PxReal value) override;
        PxReal getMaxAngularVelocity() const override { return core.maxAngularVelocity; }
        PxVec3 getLinearVelocity() const override;
        void setLinearVelocity(const PxVec3& velocity, bool autowake) override;
        PxVec3 getAngularVelocity() const override;
        void setAngularVelocity(const PxVec3& velocity, bool autowake) override;
        void addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake) override;
        void addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake) override;
        void clearForce() override;
        void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value) override;
        PxU32 getRigidBodyFlags() const override { return core.bodyFlags; }

        void setKinematicTarget(const PxTransform& destination) override;
        bool getKinematicTarget(PxTransform& target) const override;
        bool isSleeping() const override;
        void setSleepThreshold(PxReal threshold) override;
        PxReal getSleepThreshold() const override { return core.sleepThreshold; }
        void wakeUp() override;
        void putToSleep() override;
        void setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations) override;
        void getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const override;
        void setRigidDynamicLockFlags(PxU32 flags) override;
        PxU32 getRigidDynamicLockFlags() const override { return core.lockFlags; }
        ~BtRigidDynamic() override = default;
        BtActorCore core;
    };

    // A scene over a Bullet world. Each step runs on the calling thread of simulate (BeginStep), then
    // as a kit task on the host's dispatcher (StepWorld); a scene class derived from this one may
    // replace both and queue the reports its fetch delivers.
    class BtScene : public PxScene
    {
    public:
        BtScene(PxPhysics& physics, const PxSceneDesc& desc);
        ~BtScene() override;
        void release() override;
        PxPhysics& getPhysics() override { return m_Physics; }
        void addActor(PxActor& actor) override;
        void removeActor(PxActor& actor, bool wakeOnLostTouch) override;
        PxU32 getNbActors(PxU32 types) const override;
        void setSimulationEventCallback(PxSimulationEventCallback* callback) override { m_Callback = callback; }
        PxSimulationEventCallback* getSimulationEventCallback() const override { return m_Callback; }
        void setGravity(const PxVec3& gravity) override;
        PxVec3 getGravity() const override { return m_Gravity; }
        void setBounceThresholdVelocity(PxReal velocity) override;
        PxReal getBounceThresholdVelocity() const override { return m_BounceThreshold; }
        void setFrictionType(PxFrictionType::Enum type) override { m_FrictionType = type; }
        PxFrictionType::Enum getFrictionType() const override { return m_FrictionType; }
        PxU32 getFlags() const override { return m_Flags; }
        PxBroadPhaseType::Enum getBroadPhaseType() const override { return m_BroadPhaseType; }
        PxU32 addBroadPhaseRegion(const PxBroadPhaseRegion& region, bool populateRegion) override;
        PxU32 getNbBroadPhaseRegions() const override { return PxU32(m_Regions.size()); }
        void getSimulationStatistics(PxSimulationStatistics& stats) const override;
        PxTaskManager* getTaskManager() const override { return const_cast<PxTaskManager*>(&m_TaskManager); }
        bool simulate(PxReal elapsedTime, PxBaseTask* completionTask, void* scratchMemBlock, PxU32 scratchMemBlockSize,
            bool controlSimulation) override;
        bool fetchResults(bool block) override;
        void resetFiltering(PxActor& actor) override;
        bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
            PxU32 hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const override;
        bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
            PxSweepCallback& hitCall, PxU32 hitFlags, const PxQueryFilterData& filterData,
            PxQueryFilterCallback* filterCall) const override;
        bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
            const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const override;

        btDiscreteDynamicsWorld& World() { return *m_World; }
        // A body's speculative detection was switched: its pairs find their algorithms again.
        void ContinuousDetectionChanged(BtActorCore& actor);
        // Objects entering the world outside a step find their pairs at the next step's broadphase
        // pass, all at once, instead of each against the whole tree as it enters.
        void DeferNewPairs() { m_Broadphase.m_deferedcollide = true; }
        // The pair's filter result (running the shader when the pair is new); false when suppressed.
        bool PairCollides(const BtShape& a, const BtShape& b);
        // The shader's answer for a pair, in the order given.
        PxFilterFlags RunShader(const BtShape& first, const BtShape& second, PxPairFlags& pairFlags) const;
        // Whether the kit looks at the two actors' pair at all (kinematic and static rules).
        bool ActorsMayPair(const BtActorCore& a, const BtActorCore& b) const;
        // A shape leaves the scene: its touching pairs are reported lost at the next fetch.
        void ForgetShape(BtShape& shape, bool actorRemoved);
        bool IsStepping() const { return m_Stepping; }
        // Runs the step on the calling thread (the kit's step task).
        void RunStep();
        // An actor's shape waits to be built (BtActorCore::shapePending), or no longer does.
        void ShapePending(BtActorCore& actor);
        void ShapeSettled(BtActorCore& actor);
        // Builds every pending shape, in the order they became pending.
        void SettleShapes() const;

    protected:
        // Before the step task: kinematic targets and the shapes' own objects follow their actors.
        virtual void BeginStep();
        // The step task: the world's step, the bodies' limits and the touch reports.
        virtual void StepWorld();
        // A body on speculative detection: how far it moves in the coming step (before its kinematic
        // target is taken).
        void MeasureReach(BtActorCore& actor);
        PxReal GetStepLength() const { return m_StepLength; }
        // Reports for the next fetch.
        void QueueContactReport(const PxContactPairHeader& header, const PxContactPair& pair,
            const std::vector<PxContactPairPoint>& points);
        void QueueTriggerReport(const PxTriggerPair& pair) { m_Triggers.push_back(pair); }
        void QueueBrokenConstraint(void* externalReference);

    private:
        // Bullet's broad phase keeps one ray stack per world (the stock build is not thread-safe) and its
        // dispatcher one pool: queries from several threads, as the lens-flare jobs cast, take turns.
        mutable std::mutex m_QueryMutex;
        struct PairState
        {
            PxPairFlags flags = 0;
            bool suppressed = true;
        };
        // A pair whose touches the step collects: it collides and its filter asked for touch reports.
        static bool FollowsTouches(const PairState& state)
        {
            return !state.suppressed &&
                (state.flags &
                    (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS |
                        PxPairFlag::eNOTIFY_TOUCH_LOST));
        }
        struct Touch
        {
            BtShape* shapes[2];
            bool trigger;
            std::vector<PxContactPairPoint> points;
        };
        class StepTask;

        void CollectTouches(std::map<BtPairKey, Touch>& touches);
        void AddReports(const std::map<BtPairKey, Touch>& touches);
        void AddContactReport(const Touch& touch, PxPairFlags events, PxU16 pairFlags, PxU16 headerFlags,
            bool withVelocities = false);
        // Bullet's hook at the start of each internal step: keeps the bodies' velocities before the solve.
        static void KeepPreSolverVelocities(btDynamicsWorld* world, btScalar timeStep);
        // The lost-touch report of a touching pair whose shape leaves.
        void ReportLostTouch(const Touch& touch, PxPairFlags flags, const BtShape& shape, bool actorRemoved);
        void ClampBodies();
        void DeliverReports();
        static PxFilterObjectAttributes AttributesOf(const BtShape& shape);

        PxPhysics& m_Physics;
        btDefaultCollisionConfiguration m_Configuration;
        BtDispatcher m_Dispatcher;
        BtPairCache m_PairCache;
        btDbvtBroadphase m_Broadphase;
        btSequentialImpulseConstraintSolver m_Solver;
        BtWorld* m_World;
        btOverlapFilterCallback* m_OverlapFilter;
        PxSimulationEventCallback* m_Callback;
        PxSimulationFilterShader m_Shader;
        std::vector<char> m_ShaderData;
        PxTaskManager m_TaskManager;
        PxVec3 m_Gravity;
        PxReal m_BounceThreshold;
        PxFrictionType::Enum m_FrictionType = PxFrictionType::ePATCH;
        PxU32 m_Flags;
        PxBroadPhaseType::Enum m_BroadPhaseType;
        std::vector<PxBroadPhaseRegion> m_Regions;
        // The scene's actors in the order added, read through Actors(). Removing an actor leaves a null in its
        // slot, which the next read closes up with the others, so removing many actors one after another
        // costs the same for each.
        std::vector<BtActorCore*>& Actors() const;
        mutable std::vector<BtActorCore*> m_ActorSlots;
        mutable size_t m_RemovedActors = 0;
        // The actors whose shapes wait to be built.
        mutable std::vector<BtActorCore*> m_PendingShapes;
        // Per pair of shapes (the lower id first), the filter's answer.
        BtPairTable<PairState> m_Pairs;
        size_t m_FollowedPairs = 0;  // the pairs of m_Pairs that FollowsTouches
        // Per shape id, the ids of the shapes it has a pair with, so forgetting a shape visits its own pairs.
        std::unordered_map<PxU64, std::unordered_set<PxU64>> m_PartnersOf;
        std::map<BtPairKey, Touch> m_Touching;
        StepTask* m_StepTask;
        PxReal m_StepLength = 0;
        bool m_Stepping = false;
        std::atomic<bool> m_StepDone{false};

        // Reports of the last step, delivered by fetchResults.
        struct ContactReport
        {
            PxContactPairHeader header;
            PxContactPair pair;
            std::vector<PxContactPairPoint> points;
            // The header's extra data when the pair asked for the velocities.
            PxContactPairVelocity velocities;
            bool withVelocities = false;
        };
        std::vector<ContactReport> m_Contacts;
        std::vector<PxTriggerPair> m_Triggers;
        std::vector<PxConstraintInfo> m_Broken;
    };

    class BtPhysics : public PxPhysics
    {
    public:
        BtPhysics(PxFoundation& foundation, const PxTolerancesScale& scale);
        void release() override;
        PxFoundation& getFoundation() override { return m_Foundation; }
        const PxTolerancesScale& getTolerancesScale() const override { return m_Scale; }
        PxScene* createScene(const PxSceneDesc& desc) override;
        PxU32 getNbScenes() const override { return m_SceneCount; }
        PxRigidStatic* createRigidStatic(const PxTransform& pose) override;
        PxRigidDynamic* createRigidDynamic(const PxTransform& pose) override;
        using PxPhysics::createShape;
        PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 materialCount,
            bool isExclusive, PxU32 shapeFlags) override;
        PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution) override;
        PxU32 getNbMaterials() const override { return PxU32(m_Materials.size()); }
        PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const override;
        PxU32 getNbShapes() const override { return m_ShapeCount; }
        PxConvexMesh* createConvexMesh(PxInputStream& stream) override;
        PxTriangleMesh* createTriangleMesh(PxInputStream& stream) override;
        PxPhysicsInsertionCallback& getPhysicsInsertionCallback() override { return m_Insertion; }
        void registerHeightFields(bool unified) override { m_UnifiedHeightFields = unified; }
        ~BtPhysics() override = default;

        void MaterialReleased(PxMaterial* material);
        void SceneReleased() { --m_SceneCount; }
        void ShapeReleased() { --m_ShapeCount; }

    private:
        PxFoundation& m_Foundation;
        PxTolerancesScale m_Scale;
        PxPhysicsInsertionCallback m_Insertion;
        std::vector<PxMaterial*> m_Materials;
        PxU32 m_SceneCount = 0;
        PxU32 m_ShapeCount = 0;
        bool m_UnifiedHeightFields = true;
    };

    PxU64 NextKitId();
    BtPhysics* GetKitPhysics();

    // What a host installs in place of parts of the backend (SetKitStandIn; null: none): it may refuse
    // the kit's start-up calls, as a kit that cannot start does, and make the physics object's scenes.
    class BtKitStandIn
    {
    public:
        enum Call
        {
            kCreateFoundation,
            kCreatePhysics,
            kInitExtensions
        };
        virtual bool Refuses(Call call) const = 0;
        // A scene of a class derived from BtScene (made with KitNew), or null for a Bullet scene.
        virtual BtScene* CreateScene(BtPhysics& physics, const PxSceneDesc& desc) = 0;

    protected:
        ~BtKitStandIn() = default;
    };
    void SetKitStandIn(BtKitStandIn* standIn);
}
