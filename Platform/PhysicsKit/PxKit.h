// The 3D physics kit as the engine calls it: foundation, physics, cooking, scenes, actors, shapes,
// materials, scene queries and capsule controllers, with the callback interfaces the host implements.
// Bullet stands behind it (PxBulletKit.h).
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace physx
{
    typedef uint8_t PxU8;
    typedef uint16_t PxU16;
    typedef int16_t PxI16;
    typedef uint32_t PxU32;
    typedef int32_t PxI32;
    typedef uint64_t PxU64;
    typedef float PxReal;
    typedef double PxF64;

    static const PxU32 PX_FOUNDATION_VERSION = 0x1000000;
    static const PxU32 PX_PHYSICS_VERSION = 0x3040200;

    struct PxVec3
    {
        PxReal x = 0, y = 0, z = 0;
        PxVec3() = default;
        PxVec3(PxReal ax, PxReal ay, PxReal az) : x(ax), y(ay), z(az) {}
        PxVec3 operator+(const PxVec3& o) const { return PxVec3(x + o.x, y + o.y, z + o.z); }
        PxVec3 operator-(const PxVec3& o) const { return PxVec3(x - o.x, y - o.y, z - o.z); }
        PxVec3 operator-() const { return PxVec3(-x, -y, -z); }
        PxVec3 operator*(PxReal s) const { return PxVec3(x * s, y * s, z * s); }
        PxReal dot(const PxVec3& o) const { return x * o.x + y * o.y + z * o.z; }
        PxVec3 cross(const PxVec3& o) const { return PxVec3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
        PxReal magnitude() const { return std::sqrt(dot(*this)); }
        bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    };

    struct PxExtendedVec3
    {
        PxF64 x = 0, y = 0, z = 0;
        PxExtendedVec3() = default;
        PxExtendedVec3(PxF64 ax, PxF64 ay, PxF64 az) : x(ax), y(ay), z(az) {}
    };

    struct PxQuat
    {
        PxReal x = 0, y = 0, z = 0, w = 1;
        PxQuat() = default;
        PxQuat(PxReal ax, PxReal ay, PxReal az, PxReal aw) : x(ax), y(ay), z(az), w(aw) {}
        bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
        PxReal magnitudeSquared() const { return x * x + y * y + z * z + w * w; }
    };

    struct PxTransform
    {
        PxQuat q;
        PxVec3 p;
        PxTransform() = default;
        explicit PxTransform(const PxVec3& position) : p(position) {}
        PxTransform(const PxVec3& position, const PxQuat& rotation) : q(rotation), p(position) {}
        // Finite, with a unit rotation.
        bool isValid() const { return p.isFinite() && q.isFinite() && std::fabs(q.magnitudeSquared() - 1.0f) < 1e-3f; }
    };

    struct PxBounds3
    {
        PxVec3 minimum, maximum;
    };

    struct PxFilterData
    {
        PxU32 word0 = 0, word1 = 0, word2 = 0, word3 = 0;
        PxFilterData() = default;
        PxFilterData(PxU32 w0, PxU32 w1, PxU32 w2, PxU32 w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    };

    struct PxTolerancesScale
    {
        PxReal length = 1.0f;
        PxReal mass = 1000.0f;
        PxReal speed = 10.0f;
    };

    namespace PxErrorCode
    {
        enum Enum
        {
            eNO_ERROR = 0,
            eDEBUG_INFO = 1,
            eDEBUG_WARNING = 2,
            eINVALID_PARAMETER = 4,
            eINVALID_OPERATION = 8,
            eOUT_OF_MEMORY = 16,
            eINTERNAL_ERROR = 32,
            eABORT = 64,
            ePERF_WARNING = 128,
            eMASK_ALL = -1
        };
    }

    // Host callbacks: memory, error reports and asserts.
    class PxAllocatorCallback
    {
    public:
        virtual ~PxAllocatorCallback() {}
        virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
        virtual void deallocate(void* ptr) = 0;
    };

    class PxErrorCallback
    {
    public:
        virtual ~PxErrorCallback() {}
        virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) = 0;
    };

    class PxAssertHandler
    {
    public:
        virtual ~PxAssertHandler() {}
        virtual void operator()(const char* expression, const char* file, int line, bool& ignore) = 0;
    };

    // Tasks: the kit hands runnable tasks to the host's dispatcher; a light task runs once its
    // reference count drops to zero, then releases its continuation.
    class PxTaskManager;

    class PxBaseTask
    {
    public:
        virtual ~PxBaseTask() {}
        virtual void run() = 0;
        virtual const char* getName() const = 0;
        virtual void addReference() = 0;
        virtual void removeReference() = 0;
        virtual PxI32 getReference() const = 0;
        virtual void release() = 0;
        PxTaskManager* getTaskManager() const { return mTm; }

    protected:
        PxU64 mContextID = 0;
        PxTaskManager* mTm = nullptr;
    };

    class PxCpuDispatcher
    {
    public:
        virtual void submitTask(PxBaseTask& task) = 0;
        virtual PxU32 getWorkerCount() const = 0;
        virtual ~PxCpuDispatcher() {}
    };

    class PxLightCpuTask : public PxBaseTask
    {
    public:
        // Holds the task with one reference and takes one on the continuation.
        void setContinuation(PxTaskManager& tm, PxBaseTask* continuation);
        void addReference() override;
        void removeReference() override;
        PxI32 getReference() const override { return mRefCount.load(std::memory_order_acquire); }
        void release() override
        {
            if (mCont)
                mCont->removeReference();
        }

    protected:
        friend class PxTaskManager;
        PxBaseTask* mCont = nullptr;
        std::atomic<PxI32> mRefCount{0};
    };

    class PxTaskManager
    {
    public:
        explicit PxTaskManager(PxCpuDispatcher* dispatcher) : m_Dispatcher(dispatcher) {}
        PxCpuDispatcher* getCpuDispatcher() const { return m_Dispatcher; }
        void addReference(PxLightCpuTask& task) { task.mRefCount.fetch_add(1, std::memory_order_acq_rel); }
        // Submits the task through the dispatcher when its count reaches zero.
        void decrReference(PxLightCpuTask& task);

    private:
        PxCpuDispatcher* m_Dispatcher;
    };

    // Materials and geometry.
    namespace PxCombineMode
    {
        enum Enum
        {
            eAVERAGE = 0,
            eMIN = 1,
            eMULTIPLY = 2,
            eMAX = 3
        };
    }

    class PxMaterial
    {
    public:
        virtual void release() = 0;
        virtual void setDynamicFriction(PxReal value) = 0;
        virtual PxReal getDynamicFriction() const = 0;
        virtual void setStaticFriction(PxReal value) = 0;
        virtual PxReal getStaticFriction() const = 0;
        virtual void setRestitution(PxReal value) = 0;
        virtual PxReal getRestitution() const = 0;
        virtual void setFrictionCombineMode(PxCombineMode::Enum mode) = 0;
        virtual PxCombineMode::Enum getFrictionCombineMode() const = 0;
        virtual void setRestitutionCombineMode(PxCombineMode::Enum mode) = 0;
        virtual PxCombineMode::Enum getRestitutionCombineMode() const = 0;
        void* userData = nullptr;

    protected:
        virtual ~PxMaterial() {}
    };

    namespace PxGeometryType
    {
        enum Enum
        {
            eSPHERE = 0,
            ePLANE = 1,
            eCAPSULE = 2,
            eBOX = 3,
            eCONVEXMESH = 4,
            eTRIANGLEMESH = 5,
            eHEIGHTFIELD = 6,
            eINVALID = -1
        };
    }

    class PxConvexMesh;
    class PxTriangleMesh;
    class PxHeightField;

    struct PxMeshScale
    {
        PxVec3 scale = PxVec3(1, 1, 1);
        PxQuat rotation;
    };

    // One geometry record for every kind; the kind says which members count. Capsules lie along x.
    struct PxGeometry
    {
        PxGeometryType::Enum type = PxGeometryType::eINVALID;
        PxVec3 halfExtents;
        PxReal radius = 0;
        PxReal halfHeight = 0;
        PxConvexMesh* convexMesh = nullptr;
        PxTriangleMesh* triangleMesh = nullptr;
        PxMeshScale scale;
        // Height fields: sample heights times heightScale; rows along x, columns along z.
        PxHeightField* heightField = nullptr;
        PxReal heightScale = 1.0f;
        PxReal rowScale = 1.0f;
        PxReal columnScale = 1.0f;
        PxGeometryType::Enum getType() const { return type; }
    };

    struct PxBoxGeometry : PxGeometry
    {
        explicit PxBoxGeometry(const PxVec3& he)
        {
            type = PxGeometryType::eBOX;
            halfExtents = he;
        }
        PxBoxGeometry(PxReal hx, PxReal hy, PxReal hz) : PxBoxGeometry(PxVec3(hx, hy, hz)) {}
    };

    struct PxSphereGeometry : PxGeometry
    {
        explicit PxSphereGeometry(PxReal r)
        {
            type = PxGeometryType::eSPHERE;
            radius = r;
        }
    };

    struct PxCapsuleGeometry : PxGeometry
    {
        PxCapsuleGeometry(PxReal r, PxReal hh)
        {
            type = PxGeometryType::eCAPSULE;
            radius = r;
            halfHeight = hh;
        }
    };

    struct PxConvexMeshGeometry : PxGeometry
    {
        explicit PxConvexMeshGeometry(PxConvexMesh* mesh, const PxMeshScale& meshScale = PxMeshScale())
        {
            type = PxGeometryType::eCONVEXMESH;
            convexMesh = mesh;
            scale = meshScale;
        }
    };

    struct PxTriangleMeshGeometry : PxGeometry
    {
        explicit PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& meshScale = PxMeshScale())
        {
            type = PxGeometryType::eTRIANGLEMESH;
            triangleMesh = mesh;
            scale = meshScale;
        }
    };

    // A grid of heights: sample (row, column) lies at (row x rowScale, height x heightScale,
    // column x columnScale) in the shape's frame.
    struct PxHeightFieldGeometry : PxGeometry
    {
        PxHeightFieldGeometry(PxHeightField* field, PxU32 flags, PxReal heightScaling, PxReal rowScaling,
            PxReal columnScaling)
        {
            (void)flags;
            type = PxGeometryType::eHEIGHTFIELD;
            heightField = field;
            heightScale = heightScaling;
            rowScale = rowScaling;
            columnScale = columnScaling;
        }
    };

    // Cooked meshes, shared by the shapes that use them (reference counted).
    class PxConvexMesh
    {
    public:
        virtual void release() = 0;
        virtual PxU32 getNbVertices() const = 0;
        virtual const PxVec3* getVertices() const = 0;
        virtual PxU32 getReferenceCount() const = 0;
        virtual void acquireReference() = 0;

    protected:
        virtual ~PxConvexMesh() {}
    };

    class PxTriangleMesh
    {
    public:
        virtual void release() = 0;
        virtual PxU32 getNbVertices() const = 0;
        virtual PxU32 getNbTriangles() const = 0;
        virtual PxU32 getReferenceCount() const = 0;
        virtual void acquireReference() = 0;

    protected:
        virtual ~PxTriangleMesh() {}
    };

    // One height-field sample: its height and the materials of its cell's two triangles.
    struct PxHeightFieldSample
    {
        PxI16 height = 0;
        PxU8 materialIndex0 = 0;
        PxU8 materialIndex1 = 0;
    };

    namespace PxHeightFieldFormat
    {
        enum Enum
        {
            eS16_TM = 1
        };
    }

    struct PxStridedData
    {
        const void* data = nullptr;
        PxU32 stride = 0;
    };

    struct PxHeightFieldDesc
    {
        PxU32 nbRows = 0;
        PxU32 nbColumns = 0;
        PxHeightFieldFormat::Enum format = PxHeightFieldFormat::eS16_TM;
        PxStridedData samples;  // PxHeightFieldSample each, row by row
        PxReal convexEdgeThreshold = 0.0f;
        PxU32 flags = 0;
        bool isValid() const
        {
            return nbRows >= 2 && nbColumns >= 2 && samples.data != nullptr &&
                (samples.stride == 0 || samples.stride >= sizeof(PxHeightFieldSample)) &&
                format == PxHeightFieldFormat::eS16_TM && std::isfinite(convexEdgeThreshold);
        }
    };

    class PxHeightField
    {
    public:
        virtual void release() = 0;
        virtual PxU32 getNbRows() const = 0;
        virtual PxU32 getNbColumns() const = 0;
        // The sample's height; 0 outside the grid.
        virtual PxReal getHeight(PxU32 row, PxU32 column) const = 0;
        virtual PxU32 getReferenceCount() const = 0;
        virtual void acquireReference() = 0;

    protected:
        virtual ~PxHeightField() {}
    };

    struct PxBoundedData
    {
        const void* data = nullptr;
        PxU32 stride = 0;
        PxU32 count = 0;
    };

    namespace PxConvexFlag
    {
        enum Enum
        {
            eCOMPUTE_CONVEX = 2
        };
    }

    namespace PxMeshFlag
    {
        enum Enum
        {
            eFLIPNORMALS = 1
        };
    }

    struct PxConvexMeshDesc
    {
        PxBoundedData points;  // PxVec3 each
        PxBoundedData polygons;
        PxBoundedData indices;
        PxU32 flags = 0;
        PxU16 vertexLimit = 255;
        PxU16 quantizedCount = 255;
    };

    struct PxTriangleMeshDesc
    {
        PxBoundedData points;     // PxVec3 each
        PxBoundedData triangles;  // three indices each
        bool indices16 = false;
        PxU32 flags = 0;  // PxMeshFlag
    };

    namespace PxMeshPreprocessingFlag
    {
        enum Enum
        {
            eWELD_VERTICES = 1,
            eDISABLE_CLEAN_MESH = 2,
            eDISABLE_ACTIVE_EDGES_PRECOMPUTE = 4,
            eFORCE_32BIT_INDICES = 8
        };
    }

    namespace PxMeshCookingHint
    {
        enum Enum
        {
            eSIM_PERFORMANCE = 0,
            eCOOKING_PERFORMANCE = 1
        };
    }

    // Cooking settings. This kit reads the target platform (0 and 1 its own byte order) and keeps
    // the others for the host; the cooked form does not depend on them.
    struct PxCookingParams
    {
        explicit PxCookingParams(const PxTolerancesScale& sc) : scale(sc) {}
        PxU32 targetPlatform = 0;
        PxReal skinWidth = 0.025f;
        PxReal areaTestEpsilon = 0.06f;
        PxReal planeTolerance = 0.0007f;
        PxU32 convexMeshCookingType = 1;
        bool suppressTriangleMeshRemapTable = false;
        bool buildTriangleAdjacencies = false;
        bool buildGPUData = false;
        PxTolerancesScale scale;
        PxU32 meshPreprocessParams = 0;  // PxMeshPreprocessingFlag
        PxU32 meshCookingHint = PxMeshCookingHint::eSIM_PERFORMANCE;
        PxReal meshSizePerformanceTradeOff = 0.55f;
        PxReal meshWeldTolerance = 0.0f;
        PxU32 midphaseType = 0;
        PxU32 gaussMapLimit = 32;
    };

    // Byte streams of cooked meshes: the host writes them out and reads them back.
    class PxOutputStream
    {
    public:
        virtual ~PxOutputStream() {}
        virtual PxU32 write(const void* src, PxU32 count) = 0;
    };

    class PxInputStream
    {
    public:
        virtual ~PxInputStream() {}
        // Answers the bytes copied: fewer than asked at the end of the stream.
        virtual PxU32 read(void* dest, PxU32 count) = 0;
    };

    class PxPhysicsInsertionCallback;

    namespace PxConvexMeshCookingResult
    {
        enum Enum
        {
            eSUCCESS = 0,
            eZERO_AREA_TEST_FAILED = 1,
            ePOLYGONS_LIMIT_REACHED = 2,
            eFAILURE = 3
        };
    }

    class PxCooking
    {
    public:
        virtual void release() = 0;
        // Null (with a kit report) for input that makes no mesh.
        virtual PxConvexMesh* createConvexMesh(const PxConvexMeshDesc& desc, PxPhysicsInsertionCallback& insertion,
            PxConvexMeshCookingResult::Enum* result = nullptr) = 0;
        virtual PxTriangleMesh* createTriangleMesh(const PxTriangleMeshDesc& desc,
            PxPhysicsInsertionCallback& insertion) = 0;
        // The cooked form of a mesh, read back by PxPhysics::createConvexMesh / createTriangleMesh;
        // false (nothing or part written) for input that makes no mesh.
        virtual bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream,
            PxConvexMeshCookingResult::Enum* result = nullptr) = 0;
        virtual bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) = 0;
        // Null (with a kit report) for a descriptor that is not valid.
        virtual PxHeightField* createHeightField(const PxHeightFieldDesc& desc,
            PxPhysicsInsertionCallback& insertion) = 0;
        virtual const PxCookingParams& getParams() const = 0;
        virtual void setParams(const PxCookingParams& params) = 0;

    protected:
        virtual ~PxCooking() {}
    };

    // Actors and shapes.
    class PxScene;
    class PxShape;
    class PxRigidActor;

    namespace PxActorType
    {
        enum Enum
        {
            eRIGID_STATIC = 0,
            eRIGID_DYNAMIC = 1
        };
    }

    namespace PxActorTypeFlag
    {
        enum Enum
        {
            eRIGID_STATIC = 1,
            eRIGID_DYNAMIC = 2
        };
    }

    namespace PxActorFlag
    {
        enum Enum
        {
            eVISUALIZATION = 1,
            eDISABLE_GRAVITY = 2,
            eSEND_SLEEP_NOTIFIES = 4,
            eDISABLE_SIMULATION = 8
        };
    }

    class PxActor
    {
    public:
        virtual void release() = 0;
        virtual PxActorType::Enum getType() const = 0;
        virtual PxScene* getScene() const = 0;
        virtual void setActorFlag(PxActorFlag::Enum flag, bool value) = 0;
        virtual PxU32 getActorFlags() const = 0;
        void* userData = nullptr;

    protected:
        virtual ~PxActor() {}
    };

    class PxRigidActor : public PxActor
    {
    public:
        virtual PxTransform getGlobalPose() const = 0;
        virtual void setGlobalPose(const PxTransform& pose, bool autowake = true) = 0;
        // False (with a kit report) when the shape is already attached elsewhere.
        virtual bool attachShape(PxShape& shape) = 0;
        virtual void detachShape(PxShape& shape, bool wakeOnLostTouch = true) = 0;
        virtual PxU32 getNbShapes() const = 0;
        virtual PxU32 getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;
    };

    class PxRigidStatic : public PxRigidActor
    {
    };

    namespace PxForceMode
    {
        enum Enum
        {
            eFORCE = 0,
            eIMPULSE = 1,
            eVELOCITY_CHANGE = 2,
            eACCELERATION = 3
        };
    }

    namespace PxRigidBodyFlag
    {
        enum Enum
        {
            eKINEMATIC = 1,
            eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = 2,
            eENABLE_CCD = 4,
            eENABLE_CCD_FRICTION = 8
        };
    }

    namespace PxRigidDynamicLockFlag
    {
        enum Enum
        {
            eLOCK_LINEAR_X = 1,
            eLOCK_LINEAR_Y = 2,
            eLOCK_LINEAR_Z = 4,
            eLOCK_ANGULAR_X = 8,
            eLOCK_ANGULAR_Y = 16,
            eLOCK_ANGULAR_Z = 32
        };
    }

    class PxRigidBody : public PxRigidActor
    {
    public:
        virtual void setCMassLocalPose(const PxTransform& pose) = 0;
        virtual PxTransform getCMassLocalPose() const = 0;
        virtual void setMass(PxReal mass) = 0;
        virtual PxReal getMass() const = 0;
        virtual void setMassSpaceInertiaTensor(const PxVec3& m) = 0;
        virtual PxVec3 getMassSpaceInertiaTensor() const = 0;
        virtual void setLinearDamping(PxReal value) = 0;
        virtual PxReal getLinearDamping() const = 0;
        virtual void setAngularDamping(PxReal value) = 0;
        virtual PxReal getAngularDamping() const = 0;
        virtual void setMaxAngularVelocity(PxReal value) = 0;
        virtual PxReal getMaxAngularVelocity() const = 0;
        virtual PxVec3 getLinearVelocity() const = 0;
        virtual void setLinearVelocity(const PxVec3& velocity, bool autowake = true) = 0;
        virtual PxVec3 getAngularVelocity() const = 0;
        virtual void setAngularVelocity(const PxVec3& velocity, bool autowake = true) = 0;
        virtual void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE,
            bool autowake = true) = 0;
        virtual void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE,
            bool autowake = true) = 0;
        virtual void clearForce() = 0;
        virtual void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value) = 0;
        virtual PxU32 getRigidBodyFlags() const = 0;
    };

    class PxRigidDynamic : public PxRigidBody
    {
    public:
        // Kinematic bodies only: the pose the body moves to within the next step.
        virtual void setKinematicTarget(const PxTransform& destination) = 0;
        virtual bool getKinematicTarget(PxTransform& target) const = 0;
        virtual bool isSleeping() const = 0;
        virtual void setSleepThreshold(PxReal threshold) = 0;
        virtual PxReal getSleepThreshold() const = 0;
        virtual void wakeUp() = 0;
        virtual void putToSleep() = 0;
        virtual void setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations = 1) = 0;
        virtual void getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const = 0;
        virtual void setRigidDynamicLockFlags(PxU32 flags) = 0;
        virtual PxU32 getRigidDynamicLockFlags() const = 0;
    };

    namespace PxShapeFlag
    {
        enum Enum
        {
            eSIMULATION_SHAPE = 1,
            eSCENE_QUERY_SHAPE = 2,
            eTRIGGER_SHAPE = 4,
            eVISUALIZATION = 8
        };
    }

    class PxShape
    {
    public:
        virtual void release() = 0;
        virtual PxU32 getReferenceCount() const = 0;
        virtual void acquireReference() = 0;
        virtual const PxGeometry& getGeometry() const = 0;
        virtual PxGeometryType::Enum getGeometryType() const = 0;
        // False (with a kit report) for a geometry of another kind or with invalid values.
        virtual bool setGeometry(const PxGeometry& geometry) = 0;
        virtual void setLocalPose(const PxTransform& pose) = 0;
        virtual PxTransform getLocalPose() const = 0;
        virtual void setSimulationFilterData(const PxFilterData& data) = 0;
        virtual PxFilterData getSimulationFilterData() const = 0;
        virtual void setQueryFilterData(const PxFilterData& data) = 0;
        virtual PxFilterData getQueryFilterData() const = 0;
        virtual void setMaterials(PxMaterial* const* materials, PxU16 count) = 0;
        virtual PxU16 getNbMaterials() const = 0;
        virtual PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;
        virtual void setFlag(PxShapeFlag::Enum flag, bool value) = 0;
        virtual void setFlags(PxU32 flags) = 0;
        virtual PxU32 getFlags() const = 0;
        virtual void setContactOffset(PxReal offset) = 0;
        virtual PxReal getContactOffset() const = 0;
        virtual void setRestOffset(PxReal offset) = 0;
        virtual PxReal getRestOffset() const = 0;
        virtual PxRigidActor* getActor() const = 0;
        virtual bool isExclusive() const = 0;
        void* userData = nullptr;

    protected:
        virtual ~PxShape() {}
    };

    // Simulation filtering and events.
    typedef PxU32 PxFilterObjectAttributes;

    namespace PxFilterObjectType
    {
        enum Enum
        {
            eRIGID_STATIC = 0,
            eRIGID_DYNAMIC = 1
        };
    }

    namespace PxFilterObjectFlag
    {
        enum Enum
        {
            eKINEMATIC = 1 << 4,
            eTRIGGER = 1 << 5
        };
    }

    namespace PxFilterFlag
    {
        enum Enum
        {
            eDEFAULT = 0,
            eKILL = 1,
            eSUPPRESS = 2,
            eCALLBACK = 4,
            eNOTIFY = 12
        };
    }

    namespace PxPairFlag
    {
        enum Enum
        {
            eSOLVE_CONTACT = 1,
            eMODIFY_CONTACTS = 2,
            eNOTIFY_TOUCH_FOUND = 4,
            eNOTIFY_TOUCH_PERSISTS = 8,
            eNOTIFY_TOUCH_LOST = 16,
            eNOTIFY_TOUCH_CCD = 32,
            eNOTIFY_CONTACT_POINTS = 512,
            eDETECT_DISCRETE_CONTACT = 1024,
            eDETECT_CCD_CONTACT = 2048
        };
    }

    typedef PxU32 PxFilterFlags;
    typedef PxU32 PxPairFlags;
    typedef PxFilterFlags (*PxSimulationFilterShader)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
        PxFilterObjectAttributes attributes1, PxFilterData filterData1, PxPairFlags& pairFlags,
        const void* constantBlock, PxU32 constantBlockSize);

    namespace PxContactPairHeaderFlag
    {
        enum Enum
        {
            eREMOVED_ACTOR_0 = 1,
            eREMOVED_ACTOR_1 = 2
        };
    }

    namespace PxContactPairFlag
    {
        enum Enum
        {
            eREMOVED_SHAPE_0 = 1,
            eREMOVED_SHAPE_1 = 2,
            eACTOR_PAIR_HAS_FIRST_TOUCH = 4,
            eACTOR_PAIR_LOST_TOUCH = 8,
            eINTERNAL_HAS_IMPULSES = 16
        };
    }

    struct PxContactPairHeader
    {
        PxRigidActor* actors[2] = {nullptr, nullptr};
        PxU16 flags = 0;
    };

    struct PxContactPairPoint
    {
        PxVec3 position;
        PxReal separation = 0;
        PxVec3 normal;
        PxU32 internalFaceIndex0 = 0;
        PxVec3 impulse;
        PxU32 internalFaceIndex1 = 0;
    };

    struct PxContactPair
    {
        PxShape* shapes[2] = {nullptr, nullptr};
        PxU8 contactCount = 0;
        PxU16 flags = 0;
        PxPairFlags events = 0;
        // The kit's points of this pair (normal from shape 1 towards shape 0).
        const PxContactPairPoint* points = nullptr;
        PxU32 extractContacts(PxContactPairPoint* buffer, PxU32 bufferSize) const;
    };

    namespace PxTriggerPairFlag
    {
        enum Enum
        {
            eREMOVED_SHAPE_TRIGGER = 1,
            eREMOVED_SHAPE_OTHER = 2
        };
    }

    struct PxTriggerPair
    {
        PxShape* triggerShape = nullptr;
        PxRigidActor* triggerActor = nullptr;
        PxShape* otherShape = nullptr;
        PxRigidActor* otherActor = nullptr;
        PxPairFlag::Enum status = PxPairFlag::eNOTIFY_TOUCH_FOUND;
        PxU8 flags = 0;
    };

    class PxConstraint;

    struct PxConstraintInfo
    {
        PxConstraint* constraint = nullptr;
        void* externalReference = nullptr;
        PxU32 type = 0;
    };

    class PxSimulationEventCallback
    {
    public:
        virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
        virtual void onWake(PxActor** actors, PxU32 count) = 0;
        virtual void onSleep(PxActor** actors, PxU32 count) = 0;
        virtual void onContact(const PxContactPairHeader& pairHeader, const PxContactPair* pairs, PxU32 nbPairs) = 0;
        virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;
        virtual void onAdvance(const PxRigidBody* const* bodyBuffer, const PxTransform* poseBuffer,
            const PxU32 count) = 0;
        virtual ~PxSimulationEventCallback() {}
    };

    // Scene queries.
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
    };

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
