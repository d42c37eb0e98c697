// The mesh asset's edits: index and vertex validation with their messages, sub-mesh ranges,
// triangles read back per topology, normals, and geometry blocks kept by their holders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/GPUSkinning.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Gives each test a fresh mesh made through the object system. The log capture is a member, so
    // it collects from before SetUp until after TearDown; messages pile up over a test unless it
    // calls Clear, and a repeated text can therefore match an earlier message.
    struct MeshTest : ::testing::Test
    {
        // Object::Produce needs the object model running. MeshUploadTest inherits this function,
        // so it runs once for each of the two suites and the call has to bear repeating.
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        void SetUp() override
        {
            mesh = static_cast<Mesh*>(
                Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        }
        // Destroys whatever mesh points to at the end of the test. A test that destroys its mesh
        // itself must put a live one back into the member first, as the identifier and listener
        // tests do.
        void TearDown() override { Object::DestroyObject(mesh); }

        // Four vertices of a unit square in z = 0.
        const Vector3f square_[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        // ASSERT_TRUE in a helper returns from the helper alone: the calling test is marked failed
        // but runs on with the mesh unfilled.
        void FillSquare() { ASSERT_TRUE(mesh->SetVertices(square_, 4)); }
        // Copies the result out of the temporary array into a std::vector, which gtest can compare
        // and print. With applyBaseVertex the returned indices have the sub-mesh's base vertex
        // added; without it they come back as they were given.
        std::vector<uint32_t> Indices(uint32_t subMesh, bool applyBaseVertex = false) const
        {
            dynamic_array<uint32_t> out(kMemTempAlloc);
            mesh->GetIndices(subMesh, out, applyBaseVertex);
            return std::vector<uint32_t>(out.begin(), out.end());
        }

        Mesh* mesh = nullptr;
        LogCapture log;
    };
}

TEST_F(MeshTest, ANewMeshHasOneEmptySubMeshAndZeroBounds)
{
    EXPECT_EQ(1u, mesh->GetSubMeshCount());
    EXPECT_EQ(0u, mesh->GetVertexCount());
    EXPECT_EQ(0u, mesh->GetSubMesh(0).indexCount);
    EXPECT_EQ(Vector3f(0, 0, 0), mesh->GetBounds().GetExtent());
    // The acquired block carries a reference that the caller must give back with Release. Even an
    // empty mesh has a block with its one sub-mesh and the 16-bit format.
    SharedMeshData* data = mesh->AcquireSharedMeshData();
    EXPECT_EQ(kIndexFormat16, data->indexFormat);
    EXPECT_EQ(1u, data->subMeshes.size());
    data->Release();
    EXPECT_TRUE(static_cast<const Object&>(*mesh).ShouldIgnoreInGarbageDependencyTracking());
}

// A valid triangle goes in first, so that each refused call can be shown to have left the earlier
// indices in place, not merely to have returned false.
TEST_F(MeshTest, BadIndicesAreRefusedWithTheirMessageAndChangeNothing)
{
    FillSquare();
    const uint32_t good[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(good, 3, 0, Mesh::kTopologyTriangles, 0, 0));
    const uint32_t five[5] = {0, 1, 2, 3, 0};
    const uint32_t past[3] = {0, 1, 4};
    const uint16_t past16[3] = {0, 3, 1};
    struct Case
    {
        const void* indices;
        uint32_t count;
        uint32_t subMesh;
        uint32_t baseVertex;
        uint32_t flags;
        const char* message;
    };
    // The checks are on index plus base vertex against the vertex count of 4. In the fourth case
    // index 4 is itself too large; in the last one the largest index is 3, but 3 + 1 = 4 is again
    // one past the final vertex.
    const Case cases[] = {
        {nullptr, 3, 0, 0, 0, "failed setting triangles. triangles is NULL"},
        {good, 3, 1, 0, 0, "Failed setting triangles. Submesh index is out of bounds."},
        {five, 5, 0, 0, 0,
            "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {past, 3, 0, 0, 0,
            "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, "
            "VertexCount: 4"},
        {past16, 3, 0, 1, Mesh::kIndicesSource16Bit,
            "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, "
            "VertexCount: 4"},
    };
    for (const Case& c : cases)
    {
        // The last two cases expect the same text. Without this clear the last one would pass on
        // the message left by the case before it.
        log.Clear();
        EXPECT_FALSE(mesh->SetIndices(c.indices, c.count, c.subMesh, Mesh::kTopologyTriangles, c.baseVertex, c.flags))
            << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        EXPECT_EQ(std::vector<uint32_t>({0, 1, 2}), Indices(0));
    }
    // Lines take any count; 16-bit sources widen.
    const uint16_t line[5] = {0, 1, 2, 3, 0};
    EXPECT_TRUE(mesh->SetIndices(line, 5, 0, Mesh::kTopologyLines, 0, Mesh::kIndicesSource16Bit));
    EXPECT_EQ(std::vector<uint32_t>({0, 1, 2, 3, 0}), Indices(0));
    // Five line indices make 5 / 2 = 2 whole lines; the odd index at the end is stored but not
    // counted as a primitive.
    EXPECT_EQ(2u, mesh->GetPrimitiveCount());
}

TEST_F(MeshTest, VerticesAndChannelsMustMatchWhatIsReferenced)
{
    // The order matters in every test here: indices are checked against the vertices present, so
    // the vertices have to be set first.
    FillSquare();
    const int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh->SetTriangles(triangles, 6));
    const Vector3f three[3] = {{5, 5, 5}, {6, 6, 6}, {7, 7, 7}};
    // The triangles reach vertex 3, so at least four vertices must remain. The refused call must
    // leave both the count and the old positions, checked on vertex 2.
    EXPECT_FALSE(mesh->SetVertices(three, 3));
    EXPECT_TRUE(log.Contains(
        "Mesh.vertices is too small. The supplied vertex array has less vertices than are "
        "referenced by the triangles array."));
    EXPECT_EQ(4u, mesh->GetVertexCount());
    EXPECT_EQ(Vector3f(1, 1, 0), mesh->GetPositions()[2]);

    // The same count moves the vertices but keeps the bounds until asked.
    const Vector3f moved[4] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    EXPECT_TRUE(mesh->SetVertices(moved, 4));
    // An extent is half the size. The old 1 by 1 square still gives 0.5 here, and the moved 4 by 4
    // square gives 2 once the bounds are recalculated, for the mesh and for its sub-mesh alike.
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0), mesh->GetBounds().GetExtent());
    mesh->RecalculateBounds();
    EXPECT_EQ(Vector3f(2, 2, 0), mesh->GetBounds().GetExtent());
    EXPECT_EQ(Vector3f(2, 2, 0), mesh->GetSubMesh(0).localAABB.GetExtent());

    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    EXPECT_FALSE(mesh->SetNormals(normals, 3));
    EXPECT_TRUE(log.Contains(
        "Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."));
    const Vector2f uvs[2] = {};
    // UV sets are numbered from 0 in calls but from 1 in messages, so set 1 is reported as uv2.
    EXPECT_FALSE(mesh->SetUVs(1, uvs, 2));
    EXPECT_TRUE(log.Contains(
        "Mesh.uv2 is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."));
    EXPECT_TRUE(mesh->GetNormals().empty());
    EXPECT_TRUE(mesh->SetNormals(normals, 4));
    EXPECT_EQ(4u, mesh->GetNormals().size());
    // Null with a count of 0 is a valid request that removes the channel, unlike a wrong non-zero
    // count, which is refused.
    EXPECT_TRUE(mesh->SetNormals(nullptr, 0));
    EXPECT_TRUE(mesh->GetNormals().empty());

    // Growing the vertices grows the other channels: white colours.
    const ColorRGBA32 red[4] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}};
    ASSERT_TRUE(mesh->SetColors(red, 4));
    const Vector3f five[5] = {};
    EXPECT_TRUE(mesh->SetVertices(five, 5));
    ASSERT_EQ(5u, mesh->GetColors().size());
    // Element 4 is the vertex that was added. It must be white although the four colours given
    // before were red, so growth does not repeat the last value.
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), mesh->GetColors()[4]);
    // Float colours grow white too (1.0, not the NaN of 0xFF bytes).
    const ColorRGBAf dim[5] = {};
    ASSERT_TRUE(mesh->SetColors(dim, 5));
    const Vector3f six[6] = {};
    EXPECT_TRUE(mesh->SetVertices(six, 6));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), mesh->GetFloatColors()[5]);
}

// Fills the sub-meshes from last to first, so each later call has to push the ranges behind it
// along without spoiling their indices.
TEST_F(MeshTest, SubMeshRangesMoveAndReadBackPerTopology)
{
    FillSquare();
    mesh->SetSubMeshCount(3, false);
    const uint32_t quad[4] = {0, 1, 2, 3};
    const uint32_t strip[4] = {0, 1, 3, 2};
    const uint32_t points[2] = {1, 2};
    ASSERT_TRUE(mesh->SetIndices(points, 2, 2, Mesh::kTopologyPoints, 0, 0));
    ASSERT_TRUE(mesh->SetIndices(strip, 4, 1, Mesh::kTopologyTriangleStrip, 0, 0));
    ASSERT_TRUE(mesh->SetIndices(quad, 4, 0, Mesh::kTopologyQuads, 0, 0));
    // The mesh's own ranges are in bytes of 32-bit indices: four quad indices take 4 * 4 = 16
    // bytes, and the four strip indices after them bring sub-mesh 2 to 32.
    EXPECT_EQ(16u, mesh->GetSubMesh(1).firstByte);
    EXPECT_EQ(32u, mesh->GetSubMesh(2).firstByte);
    EXPECT_EQ(std::vector<uint32_t>({1, 2}), Indices(2));
    // The vertex range is worked out from the indices used: points 1 and 2 start at vertex 1 and
    // span two vertices.
    EXPECT_EQ(1u, mesh->GetSubMesh(2).firstVertex);
    EXPECT_EQ(2u, mesh->GetSubMesh(2).vertexCount);
    // A quad counts as two triangles, a strip of four indices as 4 - 2 = 2 triangles, and the
    // points as two.
    EXPECT_EQ(2u + 2u + 2u, mesh->GetPrimitiveCount());

    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    EXPECT_TRUE(mesh->GetTriangles(triangles, 0, false));
    // The quad 0, 1, 2, 3 is split along its 0-2 diagonal into 0, 1, 2 and 0, 2, 3.
    EXPECT_EQ(std::vector<uint32_t>({0, 1, 2, 0, 2, 3}), std::vector<uint32_t>(triangles.begin(), triangles.end()));
    EXPECT_TRUE(mesh->GetTriangles(triangles, 1, false));
    EXPECT_EQ(6u, triangles.size());
    EXPECT_FALSE(mesh->GetTriangles(triangles, 2, false));
    EXPECT_TRUE(log.Contains("Failed getting triangles. Submesh topology is lines or points."));
    EXPECT_FALSE(mesh->GetTriangles(triangles, 3, false));
    EXPECT_TRUE(log.Contains("Failed getting triangles. Submesh index is out of bounds."));
    EXPECT_TRUE(Indices(7).empty());
    EXPECT_TRUE(log.Contains("Failed getting indices. Submesh index is out of bounds."));

    // Shrinking sub-mesh 0 moves the later ones; the block stores them at 16-bit offsets.
    const uint32_t one[3] = {0, 1, 0};
    // Three indices replace four, so sub-mesh 1 now begins at 3 * 4 = 12 bytes. With a base vertex
    // of 1 the indices 0, 1, 0 read back as 1, 2, 1 when the base is applied.
    ASSERT_TRUE(mesh->SetIndices(one, 3, 0, Mesh::kTopologyTriangles, 1, 0));
    EXPECT_EQ(12u, mesh->GetSubMesh(1).firstByte);
    EXPECT_EQ(std::vector<uint32_t>({1, 2, 1}), Indices(0, true));
    EXPECT_EQ(std::vector<uint32_t>({0, 1, 3, 2}), Indices(1));
    SharedMeshData* data = mesh->AcquireSharedMeshData();
    ASSERT_EQ(3u, data->subMeshes.size());
    // The shared block holds the same indices in the mesh's 16-bit format, so the offset of
    // sub-mesh 1 is 3 * 2 = 6 here against 12 in the mesh itself. Offsets from one must not be
    // used on the other.
    EXPECT_EQ(6u, data->subMeshes[1].firstByte);
    EXPECT_EQ(1u, data->subMeshes[0].baseVertex);
    uint16_t stored = 0;
    // Sub-mesh 2 starts after 3 + 4 indices, at byte 14, and its first index is point 1. The copy
    // avoids reading a 16-bit value through a byte pointer.
    std::memcpy(&stored, data->indexBuffer.data() + data->subMeshes[2].firstByte, 2);
    EXPECT_EQ(1u, stored);
    data->Release();

    // Dropping sub-meshes drops their indices as well: of the 3 + 4 + 2 indices, those of sub-mesh
    // 0 remain.
    mesh->SetSubMeshCount(1, false);
    EXPECT_EQ(3u, mesh->GetIndices().size());
}

TEST_F(MeshTest, NormalsMetricsAndHeldBlocks)
{
    FillSquare();
    const int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh->SetTriangles(triangles, 6));
    // Takes a reference before the edit, which obliges the mesh to put the normals into a new
    // block and leave this one as it was.
    SharedMeshData* held = mesh->AcquireSharedMeshData();
    mesh->RecalculateNormals();
    ASSERT_EQ(4u, mesh->GetNormals().size());
    // Both triangles run counter-clockwise in the xy plane. For the first, the edges (1, 0, 0) and
    // (1, 1, 0) have the cross product (0, 0, 1), so the normals point along positive z.
    for (const Vector3f& n : mesh->GetNormals())
        EXPECT_EQ(Vector3f(0, 0, 1), n);
    // The block taken before the edit still has no normals.
    EXPECT_EQ(0u, held->vertexData.GetChannelMask() & (1u << kVertexNormal));
    SharedMeshData* now = mesh->AcquireSharedMeshData();
    // The held reference keeps the old block alive, so its address cannot have been reused and
    // comparing the pointers is a sound test for a new block.
    EXPECT_NE(held, now);
    EXPECT_NE(0u, now->vertexData.GetChannelMask() & (1u << kVertexNormal));
    held->Release();
    now->Release();

    // A mesh without texture coordinates reports 1, and so does a bad set index, which adds a
    // message that contains the mesh's name; hence the name is set before that call.
    EXPECT_EQ(1.0f, mesh->GetMeshMetric(0));
    EXPECT_EQ(1.0f, mesh->GetMeshMetric(2));
    mesh->SetName("Square");
    EXPECT_EQ(1.0f, mesh->GetMeshMetric(-1));
    EXPECT_TRUE(log.Contains("Invalid uvSetIndex -1 for GetMeshMetric on Square"));
}

TEST_F(MeshTest, IndexFormatsBoundTheIndicesAndAChangeEmptiesThem)
{
    // With 70001 vertices the index 70000 refers to an existing vertex, so the out-of-bounds check
    // lets it through. What refuses it is the 16-bit format, whose largest value is 65535.
    std::vector<Vector3f> many(70001, Vector3f(0, 0, 0));
    many.back() = Vector3f(3, 0, 0);
    ASSERT_TRUE(mesh->SetVertices(many.data(), uint32_t(many.size())));
    const uint32_t wide[3] = {0, 1, 70000};
    EXPECT_FALSE(mesh->SetIndices(wide, 3, 0, Mesh::kTopologyTriangles, 0, 0));
    EXPECT_TRUE(log.Contains("Failed setting triangles. Index 70000 does not fit the mesh's 16-bit index format."));
    EXPECT_EQ(0u, mesh->GetSubMesh(0).indexCount);
    EXPECT_FALSE(mesh->SetIndexFormat(2));
    EXPECT_TRUE(log.Contains("Unknown mesh index format 2"));

    ASSERT_TRUE(mesh->SetIndexFormat(kIndexFormat32));
    ASSERT_TRUE(mesh->SetIndices(wide, 3, 0, Mesh::kTopologyTriangles, 0, 0));
    // Vertices 0 and 1 lie at the origin and vertex 70000 at x = 3, so the sub-mesh's box is 3
    // wide and its extent 1.5. This shows that the wide index reached the right vertex.
    EXPECT_EQ(Vector3f(1.5f, 0, 0), mesh->GetSubMesh(0).localAABB.GetExtent());
    SharedMeshData* data = mesh->AcquireSharedMeshData();
    EXPECT_EQ(kIndexFormat32, data->indexFormat);
    uint32_t last = 0;
    // Byte 8 is the third index when each takes four bytes, which proves that the block is stored
    // in 32 bits and the value is not cut.
    std::memcpy(&last, data->indexBuffer.data() + 8, 4);
    EXPECT_EQ(70000u, last);
    data->Release();

    // Adds a second sub-mesh so that the reset is visible: a change of format drops the indices
    // and goes back to one sub-mesh, so the indices must be set again afterwards.
    mesh->SetSubMeshCount(2, false);
    EXPECT_TRUE(mesh->SetIndexFormat(kIndexFormat16));
    EXPECT_EQ(1u, mesh->GetSubMeshCount());
    EXPECT_TRUE(mesh->GetIndices().empty());
}

TEST_F(MeshTest, ResizingTheIndexBufferKeepsIndicesAndLeavesHeldBlocksAlone)
{
    FillSquare();
    const uint32_t triangle[3] = {2, 1, 3};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, Mesh::kTopologyTriangles, 0, 0));
    SharedMeshData* held = mesh->AcquireSharedMeshData();
    // Growing from three to five keeps the old indices and fills the new places with zero. The
    // held block stays at 3 * 2 = 6 bytes, and the next one acquired has 5 * 2 = 10.
    mesh->ResizeIndexBuffer(5);
    EXPECT_EQ((std::vector<uint32_t>{2, 1, 3, 0, 0}),
        std::vector<uint32_t>(mesh->GetIndices().begin(), mesh->GetIndices().end()));
    EXPECT_EQ(6u, held->indexBuffer.size()) << "a holder keeps its block";
    SharedMeshData* resized = mesh->AcquireSharedMeshData();
    EXPECT_EQ(10u, resized->indexBuffer.size()) << "five 16-bit indices";
    resized->Release();
    held->Release();
    mesh->ResizeIndexBuffer(2);
    EXPECT_EQ((std::vector<uint32_t>{2, 1}),
        std::vector<uint32_t>(mesh->GetIndices().begin(), mesh->GetIndices().end()));
    // After the cut to two indices, sub-mesh 0 still claims three. The resize does not touch the
    // ranges, so they reach past the buffer until the caller sets them.
    EXPECT_EQ(3u, mesh->GetSubMesh(0).indexCount) << "the sub-meshes are the caller's to set next";
}

TEST_F(MeshTest, StateBitsDynamicMeshesAndIdentifiers)
{
    // A new mesh starts with both parts dirty, so its first upload covers vertices and indices.
    // MarkDynamic adds its bit and leaves these set.
    EXPECT_EQ(Mesh::kVerticesDirty | Mesh::kIndicesDirty, mesh->GetStateFlags());
    EXPECT_FALSE(mesh->IsDynamic());
    mesh->MarkDynamic();
    EXPECT_EQ(Mesh::kVerticesDirty | Mesh::kIndicesDirty | Mesh::kDynamic, mesh->GetStateFlags());

    // An awake takes an identifier once; a destroyed mesh's identifier is handed out next.
    EXPECT_EQ(0u, mesh->GetMeshID());
    mesh->AwakeFromLoad(0);
    // The identifier is 0 until the first awake, and a second awake must not take another one.
    const uint32_t id = mesh->GetMeshID();
    EXPECT_NE(0u, id);
    mesh->AwakeFromLoad(0);
    EXPECT_EQ(id, mesh->GetMeshID());
    // Destroying the mesh frees its identifier. The replacement goes straight into the member, so
    // TearDown has a live object, and it gets the freed identifier because no other mesh awakes in
    // between.
    Object::DestroyObject(mesh);
    mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->AwakeFromLoad(0);
    EXPECT_EQ(id, mesh->GetMeshID());
}

TEST_F(MeshTest, BoundsTakeBlendShapeDeltasAndSkinReportsItsBones)
{
    FillSquare();
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, Mesh::kTopologyTriangles, 0, 0));
    // The delta moves vertex 2 by 4 in z. The box then spans z from 0 to 4, so its centre and its
    // extent in z are both 2.
    mesh->GetBlendShapeData().vertices.push_back(BlendShapeVertex{Vector3f(0, 0, 4), {}, {}, 2});
    mesh->RecalculateBounds();
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 2), mesh->GetBounds().GetCenter());
    // Sub-mesh bounds leave the deltas out.
    EXPECT_EQ(0.0f, mesh->GetSubMesh(0).localAABB.GetExtent().z);

    // The largest bone index has two special results: -1 for a mesh without a skin, and -2, seen
    // below, for a skin with a negative bone index.
    EXPECT_EQ(-1, mesh->GetMaxBoneIndex());
    EXPECT_EQ(0, mesh->GetSkinInfluenceCount());
    BoneWeights4 skin[4] = {{{1, 0, 0, 0}, {5, 0, 0, 0}}, {}, {}, {}};
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 4));
    EXPECT_EQ(5, mesh->GetMaxBoneIndex());
    EXPECT_EQ(4, mesh->GetSkinInfluenceCount());
    // The negative index sits in a slot whose weight is zero and still turns the result into -2,
    // so unused slots need a valid index too.
    skin[3].boneIndex[1] = -1;
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 4));
    EXPECT_EQ(-2, mesh->GetMaxBoneIndex());
    EXPECT_FALSE(mesh->SetBoneWeights(skin, 3));
    EXPECT_TRUE(log.Contains(
        "Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."));
    // Clearing drops the blend shapes and the skin, and keeps the bounds until vertices come again.
    mesh->Clear(false);
    EXPECT_TRUE(mesh->GetBlendShapeData().IsEmpty());
    EXPECT_TRUE(mesh->GetBoneWeights().empty());
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 2), mesh->GetBounds().GetCenter());
    // The bounds outlive both kinds of clearing, extent included. The next vertices change the
    // count from 0 to 4, which recalculates them; z falls back to 0 because the blend shape is
    // gone.
    mesh->Clear(true);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 2), mesh->GetBounds().GetExtent());
    FillSquare();
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0), mesh->GetBounds().GetExtent());
}

namespace
{
    // Counts the "OnDidModifyMesh" messages a mesh sends it.
    class MeshUserRecorder : public Object
    {
        LUDEX_DECLARE_OBJECT(MeshUserRecorder, Object)
    public:
        MeshUserRecorder(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        int modified = 0;
        // A plain static function, since the handler knows the receiver as an untyped pointer. The
        // cast is unchecked and relies on the callback being registered for this type.
        static void OnModified(void* receiver, int32_t, MessageArgument&)
        {
            ++static_cast<MeshUserRecorder*>(receiver)->modified;
        }
        // Ties the callback to the type and not to one object, so each instance counts its own
        // messages. The class registration below receives this function as a parameter.
        static void InitializeClass()
        {
            GetMessageHandler().RegisterMessageCallback(TypeOf<MeshUserRecorder>(), kOnDidModifyMesh, &OnModified,
                nullptr);
        }
    };

    LUDEX_IMPLEMENT_CLASS_FULL(MeshUserRecorder, Object, 917101, "", &ProduceObjectOfType<MeshUserRecorder>, false,
        false, &MeshUserRecorder::InitializeClass, nullptr, nullptr)

    struct MeshUploadTest : MeshTest
    {
        // The device is a member of the fixture while the installed pointer is global, so TearDown
        // has to put the previous one back before the fixture goes.
        void SetUp() override
        {
            MeshTest::SetUp();
            // Null when no device is set, so that none is set again afterwards.
            previous = InstalledGfxDevice();
            SetGfxDevice(&device);
        }
        void TearDown() override
        {
            // The mesh goes first, while the recording device is still installed, so that any
            // buffers it gives up go to the device that made them.
            MeshTest::TearDown();
            SetGfxDevice(previous);
        }
        RecordingGfxDevice device;
        GfxDevice* previous = nullptr;
    };
}

TEST_F(MeshUploadTest, UploadsDirtyPartsWithTriangleCopiesOfQuads)
{
    FillSquare();
    mesh->SetSubMeshCount(2, false);
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, Mesh::kTopologyTriangles, 0, 0));
    const uint32_t quads[8] = {0, 1, 2, 3, 3, 2, 1, 0};
    ASSERT_TRUE(mesh->SetIndices(quads, 8, 1, Mesh::kTopologyQuads, 0, 0));
    MeshDrawBuffers buffers;
    // Preparing to draw is what uploads: it creates or updates the buffers of the dirty parts and
    // clears their bits, then fills in the buffers to draw with.
    ASSERT_TRUE(mesh->PrepareDrawBuffers(buffers));
    EXPECT_EQ(0, mesh->GetStateFlags() & (Mesh::kVerticesDirty | Mesh::kIndicesDirty));
    // The device gave back the reference the upload took.
    SharedMeshData* held = mesh->AcquireSharedMeshData();
    // One reference belongs to the mesh and one to this test. A third would mean that the upload
    // had kept the block, and the next edit would then need a new one.
    EXPECT_EQ(2, held->GetRefCount());
    held->Release();
    ASSERT_EQ(1u, buffers.vertexBufferCount);
    ASSERT_NE(nullptr, buffers.indexBuffer);
    // 11 indices, then 12 of the two quads' triangles, 16-bit.
    EXPECT_EQ(46u, buffers.indexBuffer->GetDesc().size);
    EXPECT_EQ(48u, buffers.vertexBuffers[0]->GetDesc().size);
    EXPECT_EQ(46 + 48, static_cast<const Object&>(*mesh).GetRuntimeMemorySize()) << "counts its device buffers";
    // With false the range points at the triangle copy, which starts after the 11 stored indices
    // at byte 22. With true it is the stored quads, behind the first triangle's three indices at
    // byte 6.
    const MeshDrawRange quadRange = mesh->GetSubMeshDrawRange(1, false);
    EXPECT_EQ(Mesh::kTopologyTriangles, quadRange.topology);
    EXPECT_EQ(22u, quadRange.firstByte);
    EXPECT_EQ(12u, quadRange.indexCount);
    EXPECT_EQ(Mesh::kTopologyQuads, mesh->GetSubMeshDrawRange(1, true).topology);
    EXPECT_EQ(6u, mesh->GetSubMeshDrawRange(1, true).firstByte);

    // A static mesh gets new buffers for an edit, a dynamic one updates them in place.
    const Vector3f moved[4] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    device.ClearCalls();
    ASSERT_TRUE(mesh->SetVertices(moved, 4));
    mesh->PrepareDrawBuffers(buffers);
    // One new buffer, for the vertices; the index buffer is not dirty and is kept.
    EXPECT_EQ(1u, device.CountOf("CreateBuffer"));
    mesh->MarkDynamic();
    // Draws once between marking the mesh dynamic and clearing the calls, so that anything the
    // change itself creates is not counted against the edit below.
    mesh->PrepareDrawBuffers(buffers);
    device.ClearCalls();
    ASSERT_TRUE(mesh->SetVertices(square_, 4));
    mesh->PrepareDrawBuffers(buffers);
    EXPECT_EQ(0u, device.CountOf("CreateBuffer"));
    EXPECT_EQ(1u, device.CountOf("UpdateBuffer"));
    mesh->ReleaseGpuBuffers();
    EXPECT_EQ(nullptr, mesh->GetMeshBuffers().indexBuffer);
}

// A mesh that is not readable gives up its CPU copy once that copy is on the device. The test
// follows this through an upload, a later edit, and a load without a device.
TEST_F(MeshUploadTest, LoadingUploadsAndAnUnreadableMeshKeepsItsBuffersThroughEdits)
{
    FillSquare();
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, Mesh::kTopologyTriangles, 0, 0));
    mesh->SetIsReadable(false);
    device.ClearCalls();
    mesh->AwakeFromLoad(0);
    // One buffer for the single vertex stream and one for the indices, made by loading itself
    // without a draw.
    EXPECT_EQ(2u, device.CountOf("CreateBuffer"));
    EXPECT_EQ(0, mesh->GetStateFlags() & (Mesh::kVerticesDirty | Mesh::kIndicesDirty));
    GfxBuffer* vertices = mesh->GetMeshBuffers().vertexStreams[0];
    ASSERT_NE(nullptr, vertices);
    // The CPU copy is freed: the count and layout stay, the bytes and indices go.
    EXPECT_EQ(4u, mesh->GetVertexCount());
    EXPECT_EQ(nullptr, mesh->GetVertexData().GetData());
    EXPECT_TRUE(mesh->GetIndices().empty());
    const Vector3f moved[4] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // The edit is accepted and sets the dirty bit, but the draw goes on with the buffer from
    // loading. The bit stays set, as nothing was uploaded.
    ASSERT_TRUE(mesh->SetVertices(moved, 4));
    MeshDrawBuffers buffers;
    ASSERT_TRUE(mesh->PrepareDrawBuffers(buffers));
    EXPECT_EQ(vertices, buffers.vertexBuffers[0]);
    EXPECT_NE(0, mesh->GetStateFlags() & Mesh::kVerticesDirty);

    // Loaded before there is a device: the CPU copy stays and the first draw uploads.
    mesh->ReleaseGpuBuffers();
    // The CPU copy was freed earlier, so vertices and indices have to be supplied again before the
    // mesh can be loaded a second time.
    FillSquare();
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, Mesh::kTopologyTriangles, 0, 0));
    // Without a device there is nothing to upload to, so freeing the CPU copy now would lose the
    // geometry. The device must be back before the draw that makes the buffers.
    SetGfxDevice(nullptr);
    mesh->AwakeFromLoad(0);
    SetGfxDevice(&device);
    EXPECT_EQ(nullptr, mesh->GetMeshBuffers().vertexStreams[0]);
    ASSERT_TRUE(mesh->PrepareDrawBuffers(buffers));
    EXPECT_NE(nullptr, buffers.vertexBuffers[0]);
    EXPECT_NE(nullptr, buffers.indexBuffer);
    EXPECT_EQ(0, mesh->GetStateFlags() & (Mesh::kVerticesDirty | Mesh::kIndicesDirty));
    mesh->ReleaseGpuBuffers();
}

TEST_F(MeshUploadTest, IndexDataNotKeptIsFreedWhileTheIndexBufferDraws)
{
    FillSquare();
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, Mesh::kTopologyTriangles, 0, 0));
    mesh->AwakeFromLoad(0);
    ASSERT_FALSE(mesh->GetIndices().empty()) << "a readable mesh keeps them through loading";
    GfxBuffer* indices = mesh->GetMeshBuffers().indexBuffer;
    ASSERT_NE(nullptr, indices);
    // Frees the indices of the mesh and of its shared block. Loading has already uploaded them and
    // the indices are not marked dirty, so the draw below uses the same index buffer and does not
    // rebuild it from an empty array.
    mesh->FreeIndexDataIfNotKept();
    EXPECT_TRUE(mesh->GetIndices().empty());
    SharedMeshData* shared = mesh->AcquireSharedMeshData();
    EXPECT_TRUE(shared->indexBuffer.empty());
    shared->Release();
    MeshDrawBuffers buffers;
    ASSERT_TRUE(mesh->PrepareDrawBuffers(buffers));
    EXPECT_EQ(indices, buffers.indexBuffer);
    mesh->ReleaseGpuBuffers();
}

TEST_F(MeshUploadTest, BoundsThatAreNotFiniteEmptyTheMeshAndTooManyStreamsAreRefused)
{
    FillSquare();
    const ColorRGBA32 red[4] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}};
    ASSERT_TRUE(mesh->SetColors(red, 4));
    // The mask is 9 = 1 + 8: bit 0 for the positions and bit 3 for the colours.
    ASSERT_EQ(9u, mesh->GetChannelMask());
    // A box with centre NaN and extent 1 gives NaN for both limits in x, and -1 and 1 in y and z,
    // as the message prints them. The check happens on drawing, not here.
    mesh->SetBounds(AABB(Vector3f(std::nanf(""), 0, 0), Vector3f(1, 1, 1)));
    MeshDrawBuffers buffers;
    mesh->PrepareDrawBuffers(buffers);
    EXPECT_TRUE(log.Contains(
        "Mesh '': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity "
        "or NANs) due to errors exporting.\nMesh bounds min=(nan, -1.00, -1.00), max=(nan, 1.00, "
        "1.00). Please make sure the mesh is exported without any errors."))
        << log.ConsoleText();
    EXPECT_EQ(0u, mesh->GetVertexCount());
    EXPECT_EQ(0u, buffers.vertexBufferCount);
    // No vertices, the channels kept: the block and the vertices that come later have them.
    EXPECT_EQ(9u, mesh->GetChannelMask());
    SharedMeshData* empty = mesh->AcquireSharedMeshData();
    EXPECT_EQ(9u, empty->vertexData.GetChannelMask());
    EXPECT_EQ(0u, empty->vertexData.GetVertexCount());
    empty->Release();
    ASSERT_TRUE(mesh->SetVertices(square_, 4));
    EXPECT_EQ(9u, mesh->GetChannelMask());
    // Grown from no vertices: the kept channels are not filled, so the colours stay zero.
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 0), mesh->GetColors()[3]);
    mesh->Clear(true);
    // Clear with true keeps the channel layout, so the colours must be removed separately to get
    // from 9 to 1; Clear with false drops the positions as well. The cast picks the overload,
    // since a bare null fits both colour types.
    mesh->SetColors(static_cast<const ColorRGBA32*>(nullptr), 0);
    EXPECT_EQ(1u, mesh->GetChannelMask());
    mesh->Clear(false);
    EXPECT_EQ(0u, mesh->GetChannelMask());

    MeshBuffers four;
    GfxBuffer* fake = buffers.indexBuffer;
    GfxBufferDesc desc;
    RecordingGfxDevice& d = device;
    for (GfxBuffer*& stream : four.vertexStreams)
        stream = fake = d.CreateBuffer(desc);
    MeshDrawBuffers out;
    out.vertexBufferCount = 5;
    // Four streams on top of five make nine and are refused; on top of four they make eight, which
    // fits. The limit counts the buffers already in the list.
    EXPECT_FALSE(four.AppendToDrawBuffers(out));
    out.vertexBufferCount = 4;
    EXPECT_TRUE(four.AppendToDrawBuffers(out));
    EXPECT_EQ(8u, out.vertexBufferCount);
    // These buffers belong to a local holder and not to the mesh, so no other code in the test
    // would release them.
    four.DeleteAll();
}

TEST_F(MeshUploadTest, SkinnedMeshesSplitTheirStreamsAndEmptyWeightsTellNobody)
{
    FillSquare();
    const BoneWeights4 skin[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {}, {}, {}};
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 4));
    struct Expected
    {
        uint32_t channelMask, offset, stride;
    };
    // Compares each stream of the current block with the list. Streams beyond the list must be
    // empty, and the offset is compared just for streams in use, as it says nothing for an empty
    // one.
    const auto check = [&](const std::vector<Expected>& streams, const char* what) {
        SharedMeshData* data = mesh->AcquireSharedMeshData();
        for (size_t s = 0; s < kVertexStreamCount; ++s)
        {
            const StreamInfo& got = data->vertexData.GetStream(int(s));
            const Expected want = s < streams.size() ? streams[s] : Expected{0, 0, 0};
            EXPECT_EQ(want.channelMask, got.channelMask) << what << " stream " << s;
            EXPECT_EQ(want.stride, got.stride) << what << " stream " << s;
            if (want.stride != 0)
            {
                EXPECT_EQ(want.offset, got.offset) << what << " stream " << s;
            }
        }
        data->Release();
    };
    // Four positions of 12 bytes fill 48 bytes, so the skin starts there. Its stride of 32 is four
    // weights and four bone indices of 4 bytes each.
    check({{1, 0, 12}, {kVertexChannelsSkin, 48, 32}}, "positions and skin");
    const Vector2f uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    ASSERT_TRUE(mesh->SetUVs(0, uv, 4));
    // The new coordinates get a stream of their own between the two: 4 * 8 = 32 bytes at 48, which
    // moves the skin to 80.
    check({{1, 0, 12}, {1u << kVertexTexCoord0, 48, 8}, {kVertexChannelsSkin, 80, 32}}, "with uv0");
    MeshDrawBuffers buffers;
    ASSERT_TRUE(mesh->PrepareDrawBuffers(buffers));
    ASSERT_EQ(3u, buffers.vertexBufferCount);
    // Each stream becomes its own vertex buffer, sized for four vertices: 4 * 12, 4 * 8 and 4 * 32
    // bytes.
    EXPECT_EQ(48u, buffers.vertexBuffers[0]->GetDesc().size);
    EXPECT_EQ(32u, buffers.vertexBuffers[1]->GetDesc().size);
    EXPECT_EQ(128u, buffers.vertexBuffers[2]->GetDesc().size);

    // No weights: the skin goes without a dirty bit or a message; the other channels keep the
    // streams they are in.
    MeshUserRecorder* user = static_cast<MeshUserRecorder*>(Object::Produce(TypeOf<MeshUserRecorder>(),
        TypeOf<MeshUserRecorder>(), 0, kMemBaseObject, kCreateObjectDefault));
    MeshUserNode node;
    node.owner = user;
    mesh->AddUser(node);
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 4));
    // Setting real weights does send a message, which shows that the recorder is linked and gives
    // the count of 1 its meaning further down.
    ASSERT_EQ(1, user->modified);
    // Uploads first so that the dirty bits are clear; a bit set by removing the weights would
    // otherwise be hidden by one already there.
    mesh->PrepareDrawBuffers(buffers);
    const uint8_t before = mesh->GetStateFlags();
    ASSERT_TRUE(mesh->SetBoneWeights(nullptr, 0));
    EXPECT_EQ(0u, mesh->GetChannelMask() & kVertexChannelsSkin);
    EXPECT_EQ(before, mesh->GetStateFlags()) << "no dirty bit";
    EXPECT_EQ(1, user->modified) << "no message";
    check({{1, 0, 12}, {1u << kVertexTexCoord0, 48, 8}}, "unskinned");
    // The node is a local linked into the mesh's list and points to the user. It must leave the
    // list before the user is destroyed and before it goes out of scope, since the mesh outlives
    // both.
    node.Unlink();
    Object::DestroyObject(user);
}

namespace
{
    void* LoadTestKernelShader(const char*)
    {
        // A made-up non-null handle, enough to count as a loaded shader. The stubs below ignore
        // it, and it must not be dereferenced.
        return reinterpret_cast<void*>(uintptr_t(0x40));
    }
    void SetTestKernelInt(void*, int, int32_t, int32_t) {}
    void SetTestKernelFloat(void*, int, int32_t, float) {}
    void SetTestKernelBuffer(void*, int, int32_t, GfxBuffer*) {}
    void DispatchTestKernel(void*, int, uint32_t, uint32_t, uint32_t) {}

    // GPU skinning and blend shapes, where compute shaders and both built-in kernels load, for a scope.
    struct ScopedGPUSkinning
    {
        // Saves the caps before changing them, then installs the hooks and makes the request last;
        // the destructor undoes the steps in the opposite order.
        explicit ScopedGPUSkinning(bool requested) : savedShaderCaps(GetGraphicsCaps().shaderCaps)
        {
            GetGraphicsCaps().shaderCaps |= 0x4000u;
            SetGpuComputeKernelHooks(GpuComputeKernelHooks{&LoadTestKernelShader, &SetTestKernelInt,
                &SetTestKernelFloat, &SetTestKernelBuffer, &DispatchTestKernel});
            SetGPUSkinningRequested(requested);
        }
        ~ScopedGPUSkinning()
        {
            // The request goes back to false and the hooks to empty, not to what they were before.
            // Scopes must therefore follow one another and not be nested.
            SetGPUSkinningRequested(false);
            SetGpuComputeKernelHooks(GpuComputeKernelHooks());
            GetGraphicsCaps().shaderCaps = savedShaderCaps;
        }
        uint32_t savedShaderCaps;
    };
}

// Streams the GPU skinning reads (positions, normals, tangents, skin) carry its target bit and an
// identifier kept through replacements; streams the GPU blend shapes write carry theirs.
TEST_F(MeshUploadTest, StreamsTheGPUSkinningReadsOrBlendShapesWriteAreMarked)
{
    FillSquare();
    const Vector2f uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    ASSERT_TRUE(mesh->SetUVs(0, uv, 4));
    const BoneWeights4 skin[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {}, {}, {}};
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 4));
    // A blend shape needs both its vertices and a channel here. The delta changes a position
    // alone, and in the second case the positions stream is the one expected to carry the output
    // mark.
    mesh->GetBlendShapeData().vertices.push_back(BlendShapeVertex{Vector3f(0, 0, 1), {}, {}, 0});
    mesh->GetBlendShapeData().channels.push_back(MeshBlendShapeChannel());
    const uint32_t skinRead = kGfxBufferTargetVertex | kGfxBufferTargetSkinningInput;
    const struct
    {
        bool requested;
        // The coordinates stay a plain vertex buffer in both cases, because neither the skinning
        // nor the blend shapes touch them.
        uint32_t targets[3];  // positions, uv0, skin
    } cases[] = {{false, {kGfxBufferTargetVertex, kGfxBufferTargetVertex, kGfxBufferTargetVertex}},
        {true, {skinRead | kGfxBufferTargetBlendShapeOutput, kGfxBufferTargetVertex, skinRead}}};
    for (const auto& c : cases)
    {
        ScopedGPUSkinning gpu(c.requested);
        // Setting the same vertices again marks them dirty, so each round makes new buffers under
        // the setting of that round instead of reusing those of the round before.
        ASSERT_TRUE(mesh->SetVertices(square_, 4));
        MeshDrawBuffers buffers;
        ASSERT_TRUE(mesh->PrepareDrawBuffers(buffers));
        ASSERT_EQ(3u, buffers.vertexBufferCount);
        for (int s = 0; s < 3; ++s)
        {
            const GfxBufferDesc& desc = buffers.vertexBuffers[s]->GetDesc();
            EXPECT_EQ(c.targets[s], desc.target) << c.requested << " stream " << s;
            // An identifier is present exactly when the skinning reads the stream; other buffers
            // have 0.
            EXPECT_EQ((desc.target & kGfxBufferTargetSkinningInput) != 0, desc.bufferID != 0)
                << c.requested << " stream " << s;
        }
    }
    // A static mesh's edit replaces the buffer; the identifier stays.
    ScopedGPUSkinning gpu(true);
    // Comes from the buffer made in the loop's last round, the one with skinning requested, so it
    // is a real identifier and not 0.
    const uint32_t id = mesh->GetMeshBuffers().vertexStreams[0]->GetDesc().bufferID;
    ASSERT_TRUE(mesh->SetVertices(square_, 4));
    device.ClearCalls();
    MeshDrawBuffers buffers;
    ASSERT_TRUE(mesh->PrepareDrawBuffers(buffers));
    // Only the positions were set, yet all three streams are replaced: one dirty bit covers the
    // vertices as a whole.
    EXPECT_EQ(3u, device.CountOf("CreateBuffer"));
    EXPECT_EQ(id, buffers.vertexBuffers[0]->GetDesc().bufferID);
    mesh->ReleaseGpuBuffers();
}

// Buffers attached to the mesh: the skin ones go when the skin caches are cleared and after an
// upload, the other one with the rest of the mesh's buffers.
TEST_F(MeshUploadTest, AttachedAuxiliaryBuffersGoWithTheSkinCachesUploadsAndRelease)
{
    FillSquare();
    // A reference to the mesh's own buffers, so the slots filled here are those the mesh clears,
    // and its changes can be seen through it.
    MeshBuffers& attached = mesh->GetMeshBuffers();
    const auto attach = [this](GfxBuffer*& slot) { slot = device.CreateBuffer(GfxBufferDesc()); };
    attach(attached.auxiliaryBuffer);
    attach(attached.skinAuxiliaryBuffers[0]);
    attach(attached.skinAuxiliaryBuffers[3]);
    device.ClearCalls();
    mesh->ClearSkinCaches();
    // Two of the slots were filled, so two deletions; empty slots cause none. The slots must also
    // be null afterwards, or a later release would delete the same buffers again.
    EXPECT_EQ(2u, device.CountOf("DeleteBuffer"));
    EXPECT_EQ(nullptr, attached.skinAuxiliaryBuffers[0]);
    EXPECT_EQ(nullptr, attached.skinAuxiliaryBuffers[3]);
    EXPECT_NE(nullptr, attached.auxiliaryBuffer);

    // Clearing the mesh clears its skin caches too.
    attach(attached.skinAuxiliaryBuffers[0]);
    mesh->Clear(true);
    EXPECT_EQ(nullptr, attached.skinAuxiliaryBuffers[0]);
    // The clear above took the vertices, and the upload below needs some to work on.
    FillSquare();

    attach(attached.skinAuxiliaryBuffers[1]);
    MeshDrawBuffers buffers;
    // An upload makes what was derived from the old vertices stale, so it drops the skin buffers;
    // the other attached buffer stays until the full release.
    ASSERT_TRUE(mesh->PrepareDrawBuffers(buffers));
    EXPECT_EQ(nullptr, attached.skinAuxiliaryBuffers[1]);
    EXPECT_NE(nullptr, attached.auxiliaryBuffer);

    attach(attached.skinAuxiliaryBuffers[2]);
    device.ClearCalls();
    mesh->ReleaseGpuBuffers();
    EXPECT_EQ(nullptr, attached.auxiliaryBuffer);
    EXPECT_EQ(nullptr, attached.skinAuxiliaryBuffers[2]);
    EXPECT_EQ(3u, device.CountOf("DeleteBuffer"));  // the vertex stream and the two attached
}

TEST_F(MeshTest, TextureCoordinatesOfOtherDimensionsAreCheckedAgainstTheVertices)
{
    FillSquare();
    // Sixteen floats are enough for the largest case, four vertices of dimension 4.
    const float values[16] = {};
    // A count other than the vertex count gets the out-of-bounds message in every dimension.
    for (const int dimension : {1, 2, 3, 4})
    {
        // A new capture for each dimension, so that each one has to log the message itself and
        // cannot pass on the one before.
        LogCapture captured;
        EXPECT_FALSE(mesh->SetUVs(7, values, dimension, 1));
        EXPECT_TRUE(captured.Contains(
            "Mesh.uv8 is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."))
            << dimension;
    }
    // Set 8 or dimension 5: nothing, silently.
    LogCapture captured;
    // The sets run from 0 to 7 and the dimensions from 1 to 4. The count of 4 is right in both
    // calls, so the set or the dimension is what gets them refused.
    EXPECT_FALSE(mesh->SetUVs(8, values, 2, 4));
    EXPECT_FALSE(mesh->SetUVs(0, values, 5, 4));
    EXPECT_EQ(0u, captured.Count());
    // Every dimension of the right count is kept as given.
    for (const int dimension : {1, 3, 4, 2})
    {
        EXPECT_TRUE(mesh->SetUVs(7, values, dimension, 4));
        EXPECT_EQ(dimension, mesh->GetVertexData().GetChannel(kVertexTexCoord7).GetDimension());
    }
    EXPECT_EQ(4u, mesh->GetUVs(7).size());
}

TEST_F(MeshTest, BoneBoundsCoverEachBonesVerticesInItsBindPose)
{
    FillSquare();
    // Each entry lists its weights, then its bones. Vertices 0 and 1 hang on bone 0, vertex 3 on
    // bone 1, and vertex 2 is shared half and half, so it has to widen both boxes.
    BoneWeights4 skin[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}},
        {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}, {{0, 1, 0, 0}, {0, 1, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 4));
    Matrix4x4f moved = Matrix4x4f::identity;
    // Row 0, column 3 is the translation in x, so bone 1 sees vertex 2 at (11, 1, 0) and vertex 3
    // at (10, 1, 0).
    moved.Get(0, 3) = 10.0f;
    mesh->GetBindPoses().push_back(Matrix4x4f::identity);
    mesh->GetBindPoses().push_back(moved);
    mesh->UpdateBonesAABB();
    ASSERT_EQ(2u, mesh->GetBonesAABB().size());
    // Bone 0: vertices 0, 1 and 2; bone 1: vertices 2 and 3, moved by 10 in x.
    EXPECT_EQ(Vector3f(0, 0, 0), mesh->GetBonesAABB()[0].GetMin());
    EXPECT_EQ(Vector3f(1, 1, 0), mesh->GetBonesAABB()[0].GetMax());
    EXPECT_EQ(Vector3f(10, 1, 0), mesh->GetBonesAABB()[1].GetMin());
    EXPECT_EQ(Vector3f(11, 1, 0), mesh->GetBonesAABB()[1].GetMax());
    // A bone past the bind poses leaves no boxes.
    skin[3].boneIndex[1] = 2;
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 4));
    ASSERT_TRUE(mesh->SetVertices(square_, 4));
    mesh->UpdateBonesAABB();
    EXPECT_TRUE(log.Contains("Bone index is not within the number of bones."));
    EXPECT_TRUE(mesh->GetBonesAABB().empty());
}

// Follows two listeners through bounds changes, unlinking and the destruction of their mesh,
// counting events as it goes: each change adds one event for each listener linked at that moment.
TEST_F(MeshTest, NativeListenersHearBoundsChangesAndTheMeshGoing)
{
    struct Heard
    {
        std::vector<std::string> events;
    };
    Heard heard;
    MeshListenerNode first, second;
    for (MeshListenerNode* node : {&first, &second})
    {
        node->userData = &heard;
        // The lambdas capture nothing and reach the recorder through the node's userData.
        node->onBoundsChanged = [](MeshListenerNode& n, Mesh&) {
            static_cast<Heard*>(n.userData)->events.push_back("bounds");
        };
        node->onMeshDeleted = [](MeshListenerNode& n, Mesh& m) {
            // Gone from the list before it hears of it.
            EXPECT_FALSE(n.IsLinked());
            // Tells the two calls apart: the first listener is called while the other is still
            // linked, the second when the list is empty. Nodes are thus unlinked one at a time,
            // not all beforehand.
            static_cast<Heard*>(n.userData)->events.push_back(m.GetListenerCount() == 0 ? "last" : "deleted");
        };
    }
    // Listening on another mesh first moves the entry.
    Mesh* other = static_cast<Mesh*>(
        Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    other->AddListener(first);
    // A node can be in one list at a time, so adding it here takes it off the other mesh, whose
    // destruction below then adds no event.
    mesh->AddListener(first);
    mesh->AddListener(second);
    EXPECT_EQ(0u, other->GetListenerCount());
    EXPECT_EQ(2u, mesh->GetListenerCount());
    Object::DestroyObject(other);

    mesh->SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    // One change heard by two listeners makes two events.
    EXPECT_EQ(2u, heard.events.size());
    FillSquare();  // the vertex count changed: bounds recalculated
    EXPECT_EQ(4u, heard.events.size());
    // Indices recalculate only the sub-mesh's bounds: listeners are not told.
    const int32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetTriangles(triangle, 3));
    EXPECT_EQ(4u, heard.events.size());
    second.Unlink();
    mesh->RecalculateBounds();
    // With the second listener unlinked, the recalculation adds one event and not two.
    EXPECT_EQ(5u, heard.events.size());

    mesh->AddListener(second);
    Mesh* going = mesh;
    // Puts a new mesh into the member before the old one is destroyed, so that TearDown does not
    // destroy the same object twice.
    mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    Object::DestroyObject(going);
    // Five bounds events from the steps above, then the two farewells in the order the listeners
    // were added.
    EXPECT_EQ((std::vector<std::string>{"bounds", "bounds", "bounds", "bounds", "bounds", "deleted", "last"}),
        heard.events);
    EXPECT_FALSE(first.IsLinked());
    EXPECT_FALSE(second.IsLinked());
}
