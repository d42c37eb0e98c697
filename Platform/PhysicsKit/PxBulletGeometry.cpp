// The Bullet backend's geometry: the checks every geometry passes, the Bullet shape of each kind, and
// the convex meshes, triangle meshes and height fields cooking makes.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include "Platform/PhysicsKit/PxBulletKit.h"

namespace physx
{
    namespace
    {
        // Upper bound for sizes, scales and the coordinates of mesh points alike.
        const float kKitMaxExtent = 1e7f;

        // Both ends are excluded: 0 and 1e7 are refused, as are NaN and infinity.
        bool IsUsableExtent(float value)
        {
            return std::isfinite(value) && value > 0.0f && value < kKitMaxExtent;
        }

        // The sign is dropped before the check, so a mirroring scale such as (-1, 1, 1) passes,
        // while a zero on any axis does not.
        bool IsUsableScale(const PxMeshScale& scale)
        {
            return IsUsableExtent(std::fabs(scale.scale.x)) && IsUsableExtent(std::fabs(scale.scale.y)) &&
                IsUsableExtent(std::fabs(scale.scale.z));
        }

        // Points of a bounded array of PxVec3 with its stride; false when one is not finite.
        bool ReadPoints(const PxBoundedData& data, std::vector<PxVec3>& out)
        {
            if (!data.data || data.count == 0)
                return false;
            // A stride of 0 means tightly packed points. A stride smaller than a point would make
            // neighbours overlap, so it is refused. On false, out may already hold some of the
            // points, and callers must not use it.
            const PxU32 stride = data.stride ? data.stride : PxU32(sizeof(PxVec3));
            if (stride < sizeof(PxVec3))
                return false;
            const char* bytes = static_cast<const char*>(data.data);
            out.resize(data.count);
            for (PxU32 i = 0; i < data.count; ++i)
            {
                // Copying bytes makes no demand on the alignment of the caller's data, and the
                // offset is computed in size_t because count times stride can pass 32 bits.
                std::memcpy(&out[i], bytes + size_t(i) * stride, sizeof(PxVec3));
                if (!out[i].isFinite() || std::fabs(out[i].x) > kKitMaxExtent || std::fabs(out[i].y) > kKitMaxExtent ||
                    std::fabs(out[i].z) > kKitMaxExtent)
                    return false;
            }
            return true;
        }

        // Bullet centres a terrain on its box; the compound puts sample (0, 0) at the shape's origin.
        class BtHeightFieldShape : public btCompoundShape
        {
        public:
            // Rows run along x, heights along y (up axis 1) and columns along z. The compound has
            // one child, so it is made without a tree over its children.
            BtHeightFieldShape(const BtHeightField& field, const PxGeometry& geometry) : btCompoundShape(false, 1)
            {
                const btScalar lowest = field.GetLowest();
                const btScalar highest = field.GetHighest();
                // Bullet keeps the pointer to the heights and does not copy them, so the height
                // field must outlive this shape and Prepare must have run before.
                m_Terrain = new btHeightfieldTerrainShape(int(field.getNbRows()), int(field.getNbColumns()),
                    field.GetBulletHeights().data(), lowest, highest, 1, false);
                const btVector3 scale(geometry.rowScale, geometry.heightScale, geometry.columnScale);
                m_Terrain->setLocalScaling(scale);
                // Half the grid in sample units, then scaled. With 5 rows, 3 columns and heights 0
                // to 10 it is (2, 5, 1); scales of 2 for rows, 0.5 for heights and 2 for columns
                // make it (4, 2.5, 2). The terrain, which spans -4 to 4 in x about its centre,
                // then spans 0 to 8.
                const btVector3 centre(btScalar(field.getNbRows() - 1) * 0.5f, (lowest + highest) * 0.5f,
                    btScalar(field.getNbColumns() - 1) * 0.5f);
                addChildShape(btTransform(btQuaternion::getIdentity(), centre * scale), m_Terrain);
            }
            // Bullet's compound does not delete its children, so the terrain is freed here.
            ~BtHeightFieldShape() override { delete m_Terrain; }

        private:
            btHeightfieldTerrainShape* m_Terrain = nullptr;
        };
    }

    bool IsValidGeometry(const PxGeometry& geometry)
    {
        switch (geometry.type)
        {
            case PxGeometryType::eSPHERE: return IsUsableExtent(geometry.radius);
            case PxGeometryType::eCAPSULE:
                // A half height of 0 is allowed and leaves a sphere, but the radius must be
                // positive.
                return IsUsableExtent(geometry.radius) && std::isfinite(geometry.halfHeight) &&
                    geometry.halfHeight >= 0.0f && geometry.halfHeight < kKitMaxExtent;
            case PxGeometryType::eBOX:
                return IsUsableExtent(geometry.halfExtents.x) && IsUsableExtent(geometry.halfExtents.y) &&
                    IsUsableExtent(geometry.halfExtents.z);
            case PxGeometryType::eCONVEXMESH: return geometry.convexMesh != nullptr && IsUsableScale(geometry.scale);
            case PxGeometryType::eTRIANGLEMESH:
                return geometry.triangleMesh != nullptr && IsUsableScale(geometry.scale);
            // Unlike the mesh scales, these must be positive: no sign is dropped, so a mirrored
            // height field is refused.
            case PxGeometryType::eHEIGHTFIELD:
                return geometry.heightField != nullptr && IsUsableExtent(geometry.heightScale) &&
                    IsUsableExtent(geometry.rowScale) && IsUsableExtent(geometry.columnScale);
            default: return false;
        }
    }

    // Makes a new shape that the caller owns, or null for an unknown type. The geometry is not
    // checked here and mesh pointers are followed as they are, so it must have passed
    // IsValidGeometry first.
    btCollisionShape* CreateBulletShape(const PxGeometry& geometry)
    {
        switch (geometry.type)
        {
            case PxGeometryType::eSPHERE: return new btSphereShape(geometry.radius);
            // The capsule lies along x. Bullet takes the distance between the centres of the two
            // caps, so a half height of 1.5 becomes 3, and with a radius of 0.5 the capsule is 4
            // long.
            case PxGeometryType::eCAPSULE: return new btCapsuleShapeX(geometry.radius, geometry.halfHeight * 2.0f);
            case PxGeometryType::eBOX:
            {
                btBoxShape* box = new btBoxShape(ToBt(geometry.halfExtents));
                return box;
            }
            case PxGeometryType::eCONVEXMESH:
            {
                const PxConvexMesh& mesh = *geometry.convexMesh;
                btConvexHullShape* hull = new btConvexHullShape();
                // Passing false puts off the bounds, which would otherwise be recomputed for every
                // point; recalcLocalAabb does it once after the last one.
                for (PxU32 i = 0; i < mesh.getNbVertices(); ++i)
                    hull->addPoint(ToBt(mesh.getVertices()[i]), false);
                hull->recalcLocalAabb();
                hull->setLocalScaling(ToBt(geometry.scale.scale));
                return hull;
            }
            case PxGeometryType::eTRIANGLEMESH:
            {
                // The new shape only refers to the mesh's tree, so one tree serves every scale,
                // and the mesh must outlive each shape made from it.
                const BtTriangleMesh& mesh = static_cast<const BtTriangleMesh&>(*geometry.triangleMesh);
                return new btScaledBvhTriangleMeshShape(mesh.GetBvh(), ToBt(geometry.scale.scale));
            }
            case PxGeometryType::eHEIGHTFIELD:
                return new BtHeightFieldShape(static_cast<const BtHeightField&>(*geometry.heightField), geometry);
            default: return nullptr;
        }
    }

    namespace
    {
        // The shared boxes by the bits of their half extents; each box points at its entry.
        using SharedBoxKey = std::array<uint32_t, 3>;
        // An entry lives as long as it has users. It keeps its own key so that a release, which
        // starts from the shape alone, can find the entry to erase.
        struct SharedBox
        {
            SharedBoxKey key;
            btCollisionShape* shape;
            size_t users;
        };
        // Guards the map and the user counts; both the acquire and the release hold it from lookup
        // to finish.
        std::mutex g_SharedBoxLock;
        // A std::map does not move its entries when others come or go, which keeps the pointers
        // stored in the shapes good.
        std::map<SharedBoxKey, SharedBox> g_SharedBoxes;
    }

    // Hands out one shape for all boxes whose half extents are equal bit for bit; nearly equal
    // sizes get shapes of their own. Each call must be matched by one ReleaseSharedBox, and the
    // shape must not be changed or deleted by a user, since others may hold it.
    btCollisionShape* AcquireSharedBox(const PxGeometry& box)
    {
        SharedBoxKey key;
        static_assert(sizeof(key) == sizeof(box.halfExtents));
        std::memcpy(key.data(), &box.halfExtents, sizeof(key));
        std::lock_guard<std::mutex> lock(g_SharedBoxLock);
        // A key seen for the first time gets a zeroed entry, so a null shape marks it as new and
        // its count starts at 0.
        SharedBox& shared = g_SharedBoxes[key];
        if (!shared.shape)
        {
            shared.key = key;
            shared.shape = CreateBulletShape(box);
            shared.shape->setUserIndex(kBtSharedShape);
            shared.shape->setUserPointer(&shared);
        }
        ++shared.users;
        return shared.shape;
    }

    // Takes only shapes from AcquireSharedBox, because the user pointer is read as the map entry;
    // null is ignored. With two users the first call just lowers the count, and the second deletes
    // the shape and its entry.
    void ReleaseSharedBox(btCollisionShape* shape)
    {
        if (!shape)
            return;
        std::lock_guard<std::mutex> lock(g_SharedBoxLock);
        SharedBox& shared = *static_cast<SharedBox*>(shape->getUserPointer());
        if (--shared.users > 0)
            return;
        // The key is copied out because shared lives inside the entry that the erase destroys.
        const SharedBoxKey key = shared.key;
        delete shape;
        g_SharedBoxes.erase(key);
    }

    // Gives up one reference. The last one deletes the object, so the caller must not touch the
    // mesh afterwards.
    void BtConvexMesh::release()
    {
        if (--m_References == 0)
            KitDelete(this);
    }

    // Takes over the points and indices and builds Bullet's tree over them. The remap is sized
    // from the member m_Indices, as the parameter has been moved from by then; this needs
    // m_Indices to be declared before m_Remap.
    BtTriangleMesh::BtTriangleMesh(std::vector<PxVec3> points, std::vector<PxU32> indices)
        : m_Points(std::move(points)), m_Indices(std::move(indices)), m_Remap(m_Indices.size() / 3)
    {
        // Triangles keep the order they were given in, so each maps to itself.
        for (size_t i = 0; i < m_Remap.size(); ++i)
            m_Remap[i] = PxU32(i);
        btIndexedMesh part;
        part.m_numTriangles = int(m_Indices.size() / 3);
        // Bullet reads indices and points straight from the two vectors, so neither may be resized
        // or reassigned while the tree exists.
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m_Indices.data());
        part.m_triangleIndexStride = int(3 * sizeof(PxU32));
        part.m_numVertices = int(m_Points.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(m_Points.data());
        part.m_vertexStride = int(sizeof(PxVec3));
        part.m_indexType = PHY_INTEGER;
        part.m_vertexType = PHY_FLOAT;
        m_Array = new btTriangleIndexVertexArray();
        m_Array->addIndexedMesh(part, PHY_INTEGER);
        // The flag asks for quantized bounds in the tree, which take less memory.
        m_Bvh = new btBvhTriangleMeshShape(m_Array, true);
    }

    BtTriangleMesh::~BtTriangleMesh()
    {
        // The tree refers to the array, so it goes first. Bullet's shape does not own the array,
        // hence the second delete.
        delete m_Bvh;
        delete m_Array;
    }

    void BtTriangleMesh::release()
    {
        if (--m_References == 0)
            KitDelete(this);
    }

    void BtCooking::release()
    {
        KitDelete(this);
    }

    // Checks the points, refuses sets that are flat along an axis and thins out large ones. The
    // result pointer may be null; when given, it is set on both refusals as well as on success.
    PxConvexMesh* BtCooking::createConvexMesh(const PxConvexMeshDesc& desc, PxPhysicsInsertionCallback&,
        PxConvexMeshCookingResult::Enum* result)
    {
        std::vector<PxVec3> points;
        if (!ReadPoints(desc.points, points) || points.size() < 4)
        {
            if (result)
                *result = PxConvexMeshCookingResult::eFAILURE;
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER,
                "Cooking::cookConvexMesh: user-provided hull must have at least 4 finite vertices.");
            return nullptr;
        }
        // A flat or degenerate set has no volume.
        PxVec3 lo = points[0], hi = points[0];
        for (const PxVec3& p : points)
        {
            lo = PxVec3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = PxVec3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        // The test is on the bounding box: points spanning 2 in x and 1 in y, but all at z = 3,
        // have a z extent of 0 and are refused.
        if (hi.x - lo.x <= 1e-6f || hi.y - lo.y <= 1e-6f || hi.z - lo.z <= 1e-6f)
        {
            if (result)
                *result = PxConvexMeshCookingResult::eZERO_AREA_TEST_FAILED;
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "Cooking::cookConvexMesh: the points have no volume.");
            return nullptr;
        }
        // Up to 255 points are kept as given, inner ones included; only larger sets are reduced to
        // the corners of their hull.
        if (points.size() > 255)
        {
            btConvexHullShape full;
            for (const PxVec3& p : points)
                full.addPoint(ToBt(p), false);
            // Drops the points that are not corners of the hull, so 1000 points filling a cube
            // come down to about its 8 corners.
            full.optimizeConvexHull();
            points.clear();
            for (int i = 0; i < full.getNumPoints(); ++i)
                points.push_back(ToPx(full.getUnscaledPoints()[i]));
            if (points.size() > 255)
                points.resize(255);
        }
        if (result)
            *result = PxConvexMeshCookingResult::eSUCCESS;
        return KitNew<BtConvexMesh>(std::move(points));
    }

    // Copies the caller's points and indices into vectors of its own, widening 16-bit indices to
    // 32, so the descriptor's memory is not needed after the call.
    PxTriangleMesh* BtCooking::createTriangleMesh(const PxTriangleMeshDesc& desc, PxPhysicsInsertionCallback&)
    {
        std::vector<PxVec3> points;
        const PxU32 triangleCount = desc.triangles.count;
        if (!ReadPoints(desc.points, points) || triangleCount == 0 || !desc.triangles.data)
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER,
                "Cooking::cookTriangleMesh: the mesh descriptor is not valid.");
            return nullptr;
        }
        const PxU32 indexSize = desc.indices16 ? 2 : 4;
        // A stride of 0 means packed triangles: 6 bytes each with 16-bit indices, 12 with 32-bit
        // ones. A smaller stride would make triangles overlap and yields no mesh.
        const PxU32 stride = desc.triangles.stride ? desc.triangles.stride : 3 * indexSize;
        if (stride < 3 * indexSize)
            return nullptr;
        std::vector<PxU32> indices;
        indices.reserve(size_t(triangleCount) * 3);
        const char* bytes = static_cast<const char*>(desc.triangles.data);
        for (PxU32 t = 0; t < triangleCount; ++t)
            for (PxU32 k = 0; k < 3; ++k)
            {
                PxU32 index = 0;
                if (desc.indices16)
                {
                    PxU16 small = 0;
                    // For triangle 2, corner 1 and a stride of 6, the index is read at byte 2 * 6
                    // + 1 * 2 = 14.
                    std::memcpy(&small, bytes + size_t(t) * stride + k * 2, 2);
                    index = small;
                }
                else
                    std::memcpy(&index, bytes + size_t(t) * stride + k * 4, 4);
                // Bullet looks vertices up without a check, so a bad index must be caught here.
                // With 8 points, 7 is the last one accepted.
                if (index >= points.size())
                {
                    PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER,
                        "Cooking::cookTriangleMesh: an index is out of range.");
                    return nullptr;
                }
                indices.push_back(index);
            }
        // Swapping the last two corners turns (0, 1, 2) into (0, 2, 1), which reverses the winding
        // and with it the side the normal points to.
        if (desc.flags & PxMeshFlag::eFLIPNORMALS)
            for (size_t t = 0; t + 2 < indices.size(); t += 3)
                std::swap(indices[t + 1], indices[t + 2]);
        return KitNew<BtTriangleMesh>(std::move(points), std::move(indices));
    }

    void BtHeightField::release()
    {
        if (--m_References == 0)
            KitDelete(this);
    }

    // Builds the copy of the heights that Bullet reads, along with their range. It has to run
    // before a shape is made from the field.
    void BtHeightField::Prepare()
    {
        m_BulletHeights.assign(m_Heights.size(), 0.0f);
        // The samples are stored row by row, while Bullet's width is the number of rows, so there
        // the row index runs fastest. With 2 rows and 3 columns, the sample at row 1, column 0
        // moves from place 3 to place 1.
        for (PxU32 row = 0; row < m_Rows; ++row)
            for (PxU32 column = 0; column < m_Columns; ++column)
                m_BulletHeights[size_t(column) * m_Rows + row] = m_Heights[size_t(row) * m_Columns + column];
        // With no samples both iterators are the end and must not be read; the range is then 0 to
        // 0.
        const auto range = std::minmax_element(m_Heights.begin(), m_Heights.end());
        m_Lowest = range.first != m_Heights.end() ? *range.first : 0.0f;
        m_Highest = range.second != m_Heights.end() ? *range.second : 0.0f;
    }

    PxHeightField* BtCooking::createHeightField(const PxHeightFieldDesc& desc, PxPhysicsInsertionCallback&)
    {
        // At most 2^24 samples, so that the grid's coordinates stay exact in floats.
        if (!desc.isValid() || PxU64(desc.nbRows) * desc.nbColumns > (PxU64(1) << 24))
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER,
                "Cooking::createHeightField: the height field descriptor is not valid.");
            return nullptr;
        }
        const PxU32 stride = desc.samples.stride ? desc.samples.stride : PxU32(sizeof(PxHeightFieldSample));
        const char* bytes = static_cast<const char*>(desc.samples.data);
        // One float per sample, in the sample's own units; the geometry's heightScale is applied
        // later, on the Bullet shape.
        std::vector<float> heights(size_t(desc.nbRows) * desc.nbColumns);
        for (size_t i = 0; i < heights.size(); ++i)
        {
            PxHeightFieldSample sample;
            std::memcpy(&sample, bytes + i * stride, sizeof(sample));
            heights[i] = float(sample.height);
        }
        // The allocation may yield null, so Prepare runs only on a real field, and always before
        // the field is handed out.
        BtHeightField* field = KitNew<BtHeightField>(desc.nbRows, desc.nbColumns, std::move(heights));
        if (field)
            field->Prepare();
        return field;
    }
}
