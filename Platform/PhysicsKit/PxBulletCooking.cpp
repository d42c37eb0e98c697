// The kit's cooked form of meshes: a header (tag, version, byte-order mark) and the counts, points
// and indices, written in the kit's own byte order for target platforms 0 and 1 and byte-swapped
// for any other. Reading checks every count against what the stream holds and rebuilds the mesh
// through the same checks as cooking, so a damaged stream makes no mesh.
#include <cstring>
#include <vector>

#include "Platform/PhysicsKit/PxBulletKit.h"

namespace physx
{
    namespace
    {
        // A stream starts with its tag, and each reader passes its own to Header, so a triangle
        // mesh stream given to the convex reader is refused there.
        const PxU32 kConvexTag = 0x58435843;    // "CXCX"
        const PxU32 kTriangleTag = 0x4D544D54;  // "TMTM"
        const PxU32 kCookedVersion = 1;
        // The four bytes all differ, so the swapped mark, 0x04030201, can't be mistaken for the
        // plain one; that tells the reader which order the stream was written in.
        const PxU32 kByteOrderMark = 0x01020304;
        // More than any mesh the engine builds (its vertex indices are 32-bit, its counts far smaller).
        const PxU32 kMaxCookedCount = 1u << 24;

        // Reverses the four bytes. Doing it twice gives the value back, so the writer and the
        // reader share this one function.
        PxU32 Swap(PxU32 v)
        {
            return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
        }

        // Failure sticks: after one short write nothing more goes to the stream, so callers write
        // the whole mesh and ask Ok() once at the end.
        class CookedWriter
        {
        public:
            CookedWriter(PxOutputStream& stream, bool swap) : m_Stream(stream), m_Swap(swap) {}
            void Word(PxU32 v)
            {
                v = m_Swap ? Swap(v) : v;
                m_Ok = m_Ok && m_Stream.write(&v, 4) == 4;
            }
            void Real(PxReal r)
            {
                PxU32 v;
                // The bits travel as an integer, since a byte-swapped pattern held in a float
                // could be a NaN and change on the way.
                std::memcpy(&v, &r, 4);
                Word(v);
            }
            void Header(PxU32 tag)
            {
                Word(tag);
                Word(kCookedVersion);
                Word(kByteOrderMark);
            }
            void Points(const std::vector<PxVec3>& points)
            {
                // The count goes first, because the reader needs it to know how many triples of
                // words follow.
                Word(PxU32(points.size()));
                for (const PxVec3& p : points)
                {
                    Real(p.x);
                    Real(p.y);
                    Real(p.z);
                }
            }
            bool Ok() const { return m_Ok; }

        private:
            PxOutputStream& m_Stream;
            bool m_Swap;
            bool m_Ok = true;
        };

        // Mirrors the writer. A failed read or check clears m_Ok, and every later Word then fails
        // without touching the stream, so calls can be chained with ||.
        class CookedReader
        {
        public:
            explicit CookedReader(PxInputStream& stream) : m_Stream(stream) {}
            bool Word(PxU32& v)
            {
                if (!m_Ok || m_Stream.read(&v, 4) != 4)
                    return m_Ok = false;
                v = m_Swap ? Swap(v) : v;
                return true;
            }
            bool Header(PxU32 tag)
            {
                // These three words are read before the byte order is known, so they arrive
                // unswapped. Once the mark shows a foreign order, the tag and version are swapped
                // by hand here, and Word swaps whatever follows.
                PxU32 read = 0, version = 0, mark = 0;
                if (!Word(read) || !Word(version) || !Word(mark))
                    return false;
                if (mark == Swap(kByteOrderMark))
                {
                    m_Swap = true;
                    read = Swap(read);
                    version = Swap(version);
                }
                else if (mark != kByteOrderMark)
                    return m_Ok = false;
                return m_Ok = read == tag && version == kCookedVersion;
            }
            // Grows as the stream delivers, so a count larger than the stream costs nothing.
            bool Count(PxU32& count) { return Word(count) && (m_Ok = count > 0 && count <= kMaxCookedCount); }
            bool Points(std::vector<PxVec3>& points)
            {
                PxU32 count = 0;
                // Zero points or more than 2^24 end the read here, before any point is fetched.
                if (!Count(count))
                    return false;
                for (PxU32 i = 0; i < count; ++i)
                {
                    PxU32 v[3];
                    if (!Word(v[0]) || !Word(v[1]) || !Word(v[2]))
                        return false;
                    PxVec3 p;
                    // The floats are taken over bit for bit. Whether they are finite and in range
                    // is checked later, by ReadPoints, when the mesh is rebuilt.
                    std::memcpy(&p.x, &v[0], 4);
                    std::memcpy(&p.y, &v[1], 4);
                    std::memcpy(&p.z, &v[2], 4);
                    points.push_back(p);
                }
                return true;
            }
            bool Words(PxU32 count, std::vector<PxU32>& out)
            {
                for (PxU32 i = 0; i < count; ++i)
                {
                    PxU32 v = 0;
                    if (!Word(v))
                        return false;
                    out.push_back(v);
                }
                return true;
            }
            // Nothing may follow the mesh.
            bool AtEnd()
            {
                PxU32 extra = 0;
                // Asks for a single byte and expects none; one byte left over is enough to refuse
                // the stream.
                return m_Ok && m_Stream.read(&extra, 1) == 0;
            }

        private:
            PxInputStream& m_Stream;
            bool m_Swap = false;
            bool m_Ok = true;
        };

        bool SwapsFor(const PxCookingParams& params)
        {
            return params.targetPlatform > 1;
        }

        // The result points into the vector, which must therefore outlive it and not be resized
        // while it is in use.
        PxBoundedData PointData(const std::vector<PxVec3>& points)
        {
            PxBoundedData data;
            data.data = points.data();
            data.stride = sizeof(PxVec3);
            data.count = PxU32(points.size());
            return data;
        }
    }

    bool BtCooking::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream,
        PxConvexMeshCookingResult::Enum* result)
    {
        PxPhysicsInsertionCallback insertion;
        // The mesh is built first and its own points are written, so the stream holds the checked
        // and possibly reduced set rather than the descriptor's.
        PxConvexMesh* mesh = createConvexMesh(desc, insertion, result);
        if (!mesh)
            return false;
        // The points are copied out before release(), which may delete the mesh that owns them.
        std::vector<PxVec3> points(mesh->getVertices(), mesh->getVertices() + mesh->getNbVertices());
        mesh->release();
        CookedWriter writer(stream, SwapsFor(m_Params));
        writer.Header(kConvexTag);
        writer.Points(points);
        return writer.Ok();
    }

    bool BtCooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream)
    {
        PxPhysicsInsertionCallback insertion;
        PxTriangleMesh* mesh = createTriangleMesh(desc, insertion);
        if (!mesh)
            return false;
        // The cast relies on createTriangleMesh making a BtTriangleMesh. Points and indices are
        // read from the mesh in place, so it is released only after the last word is written.
        const BtTriangleMesh& cooked = static_cast<const BtTriangleMesh&>(*mesh);
        CookedWriter writer(stream, SwapsFor(m_Params));
        writer.Header(kTriangleTag);
        writer.Points(cooked.GetPoints());
        // This is the number of triangles, not of indices; the reader multiplies it by 3.
        writer.Word(cooked.getNbTriangles());
        for (PxU32 index : cooked.GetIndices())
            writer.Word(index);
        mesh->release();
        return writer.Ok();
    }

    PxConvexMesh* BtPhysics::createConvexMesh(PxInputStream& stream)
    {
        CookedReader reader(stream);
        std::vector<PxVec3> points;
        // The calls must keep the order in which cookConvexMesh writes, and the first one to fail
        // stops the rest.
        if (!reader.Header(kConvexTag) || !reader.Points(points) || !reader.AtEnd())
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER,
                "PxPhysics::createConvexMesh: the stream holds no convex mesh.");
            return nullptr;
        }
        PxConvexMeshDesc desc;
        desc.points = PointData(points);
        // This object lives on the stack, so release(), which deletes the object it is called on,
        // must not be used on it.
        BtCooking cooking{PxCookingParams(m_Scale)};
        return cooking.createConvexMesh(desc, m_Insertion, nullptr);
    }

    PxTriangleMesh* BtPhysics::createTriangleMesh(PxInputStream& stream)
    {
        CookedReader reader(stream);
        std::vector<PxVec3> points;
        std::vector<PxU32> indices;
        PxU32 triangles = 0;
        // Count caps the triangles at 2^24, so triangles * 3 is at most 50331648 and can't
        // overflow 32 bits. The indices themselves are compared with the number of points later,
        // in BtCooking::createTriangleMesh.
        if (!reader.Header(kTriangleTag) || !reader.Points(points) || !reader.Count(triangles) ||
            !reader.Words(triangles * 3, indices) || !reader.AtEnd())
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER,
                "PxPhysics::createTriangleMesh: the stream holds no triangle mesh.");
            return nullptr;
        }
        PxTriangleMeshDesc desc;
        desc.points = PointData(points);
        // Cooking has already applied any flip of the winding to these indices, so no flag is set
        // here; setting it would turn the triangles back. They are 32-bit whatever the width in
        // the original descriptor.
        desc.triangles.data = indices.data();
        desc.triangles.stride = 3 * sizeof(PxU32);
        desc.triangles.count = triangles;
        BtCooking cooking{PxCookingParams(m_Scale)};
        return cooking.createTriangleMesh(desc, m_Insertion);
    }
}
