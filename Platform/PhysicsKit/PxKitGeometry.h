// The 3D physics kit's materials, geometries, cooked meshes and height fields, and the cooking that
// makes them. Part of the kit's interface (PxKit.h).
#pragma once

#include "Platform/PhysicsKit/PxKitTypes.h"

namespace physx
{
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
        // Cooked triangle -> triangle of the cooking input; null when cooking suppressed the table.
        virtual const PxU32* getTrianglesRemap() const = 0;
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
}
