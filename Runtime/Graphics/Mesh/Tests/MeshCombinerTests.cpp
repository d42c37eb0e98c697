// Combining meshes: index format, submeshes merged or kept, mirrored instances, defaults for missing
// channels, lightmap scale-offsets, skin weights and bind poses, and the refused inputs.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshCombiner.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Each test gets a fresh fixture: the meshes it makes are collected in a list and destroyed in
    // TearDown, and what it logs is held for checking. Messages add up over a whole test, so a
    // count covers every combine made so far.
    struct MeshCombinerTest : ::testing::Test
    {
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        // Destroys whatever is still in the list. A test that destroys its meshes earlier has to
        // empty the list as well, or they would be destroyed twice.
        void TearDown() override
        {
            for (Mesh* mesh : meshes)
                Object::DestroyObject(mesh);
        }

        // Makes an empty named mesh and hands its ownership to the fixture. The reference is to
        // the mesh itself, not to the list's element, so it stays good when later calls grow the
        // list.
        Mesh& NewMesh(const char* name)
        {
            Mesh* mesh = static_cast<Mesh*>(
                Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
            mesh->SetName(name);
            meshes.push_back(mesh);
            return *mesh;
        }
        // One triangle in z = 0, counter-clockwise seen from +z, with texture coordinate set 0.
        Mesh& Triangle(const char* name)
        {
            Mesh& mesh = NewMesh(name);
            const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
            const Vector2f uvs[3] = {{0, 0}, {1, 0}, {0, 1}};
            const uint32_t indices[3] = {0, 1, 2};
            // The checks here are EXPECT rather than ASSERT because a fatal gtest assertion
            // returns without a value, which does not compile in a function that returns a
            // reference.
            EXPECT_TRUE(mesh.SetVertices(positions, 3));
            EXPECT_TRUE(mesh.SetUVs(0, uvs, 3));
            EXPECT_TRUE(mesh.SetIndices(indices, 3, 0, Mesh::kTopologyTriangles, 0, 0));
            return mesh;
        }
        // Sets just the mesh, which may be null, and the transform. Submesh index, lightmap
        // scale-offset and additional streams keep the values a new CombineInstance has; tests
        // that need others assign them afterwards.
        static CombineInstance Instance(Mesh* mesh, const Matrix4x4f& transform = Matrix4x4f::identity)
        {
            CombineInstance instance;
            instance.mesh = mesh;
            instance.transform = transform;
            return instance;
        }
        // Reads one submesh's indices as numbers into the whole mesh's vertices, so a second
        // triangle placed after a first reads 3, 4, 5. The copy outlives the temporary array and
        // compares directly with a vector literal.
        static std::vector<uint32_t> Indices(const Mesh& mesh, uint32_t subMesh)
        {
            dynamic_array<uint32_t> out(kMemTempAlloc);
            mesh.GetIndices(subMesh, out, true);
            return std::vector<uint32_t>(out.begin(), out.end());
        }

        std::vector<Mesh*> meshes;
        LogCapture log;
    };
}

TEST_F(MeshCombinerTest, SubmeshesMergedOrKeptAndTheIndexFormatWidened)
{
    Mesh& a = Triangle("a");
    Mesh& wide = Triangle("wide");
    ASSERT_TRUE(wide.SetIndexFormat(kIndexFormat32));
    const uint32_t indices[3] = {0, 1, 2};
    // The indices are written again after the format change, so the test does not depend on what
    // the change does to those already stored.
    ASSERT_TRUE(wide.SetIndices(indices, 3, 0, Mesh::kTopologyTriangles, 0, 0));
    Mesh& target = NewMesh("target");
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(5, 0, 0));

    const CombineInstance two[2] = {Instance(&a), Instance(&a, moved)};
    // The last two arguments choose merging into one submesh and applying the instances'
    // transforms. The same source may appear twice; each use adds its own copy of the vertices.
    CombineMeshes(two, 2, target, true, true);
    EXPECT_EQ(kIndexFormat16, target.GetIndexFormat());
    // Combining replaces the target's geometry but not its name.
    EXPECT_EQ("target", std::string(target.GetName()));
    ASSERT_EQ(6u, target.GetVertexCount());
    // Vertex 4 is the second copy's vertex 1: (1, 0, 0) moved by 5 in x.
    EXPECT_EQ(Vector3f(6, 0, 0), target.GetPositions()[4]);
    ASSERT_EQ(1u, target.GetSubMeshCount());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5}), Indices(target, 0));
    EXPECT_FLOAT_EQ(6.0f, target.GetBounds().GetMax().x);

    // Merged, the submesh spans every combined vertex, also those no triangle uses.
    Mesh& spare = Triangle("spare");
    // The fourth corner is in no triangle. It counts among the 3 + 4 = 7 combined vertices, but at
    // x = 9 it must not stretch the submesh's box, whose maximum stays at 1.
    const Vector3f corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 0}};
    ASSERT_TRUE(spare.SetVertices(corners, 4));
    ASSERT_TRUE(spare.SetIndices(indices, 3, 0, Mesh::kTopologyTriangles, 0, Mesh::kIndicesSpanWholeMesh));
    const CombineInstance spares[2] = {Instance(&a), Instance(&spare)};
    CombineMeshes(spares, 2, target, true, true);
    ASSERT_EQ(7u, target.GetVertexCount());
    EXPECT_EQ(0u, target.GetSubMesh(0).firstVertex);
    EXPECT_EQ(7u, target.GetSubMesh(0).vertexCount);
    EXPECT_FLOAT_EQ(1.0f, target.GetSubMesh(0).localAABB.GetMax().x) << "bounds of the indexed vertices";

    // Without merging, one submesh per valid instance; the null one is reported and leaves none.
    const CombineInstance four[4] = {Instance(&a), Instance(nullptr), Instance(&wide, moved), Instance(&a)};
    CombineMeshes(four, 4, target, false, false);
    EXPECT_TRUE(log.Contains("Combine mesh instance 1 is null."));
    // One 32-bit source is enough to widen the target, although its nine vertices would fit 16-bit
    // indices.
    EXPECT_EQ(kIndexFormat32, target.GetIndexFormat());
    ASSERT_EQ(3u, target.GetSubMeshCount());
    // The null instance leaves no gap: the wide mesh, third in the input, becomes submesh 1 and
    // its vertices directly follow the first three.
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 5}), Indices(target, 1));
    // Vertex 4 is the wide mesh's vertex 1. With its matrix applied it would be at x = 6.
    EXPECT_EQ(Vector3f(1, 0, 0), target.GetPositions()[4]) << "no matrices";
}

TEST_F(MeshCombinerTest, MirroredInstancesKeepTheirFacesFrontFacing)
{
    Mesh& a = Triangle("a");
    Mesh& target = NewMesh("target");
    Matrix4x4f mirror;
    // A negative scale on one axis turns the winding round. The corners become (0, 0), (-1, 0),
    // (0, 1), and in the order 0, 1, 2 their cross product is -1, clockwise, so the combiner has
    // to reorder the indices.
    mirror.SetScale(Vector3f(-1, 1, 1));
    const CombineInstance one[1] = {Instance(&a, mirror)};
    CombineMeshes(one, 1, target, true, true);
    const std::vector<uint32_t> tri = Indices(target, 0);
    ASSERT_EQ(3u, tri.size());
    const dynamic_array<Vector3f>& p = target.GetPositions();
    const Vector3f e1 = p[tri[1]] - p[tri[0]], e2 = p[tri[2]] - p[tri[0]];
    // The z component of the cross product is positive for a counter-clockwise triangle: the order
    // 0, 2, 1 gives 0 * 0 - 1 * (-1) = 1. Checking the sign accepts any corner as the first one.
    EXPECT_GT(e1.x * e2.y - e1.y * e2.x, 0.0f) << "still counter-clockwise seen from +z";
}

TEST_F(MeshCombinerTest, MissingChannelsGetDefaultsAndLightmapSetsAreMapped)
{
    Mesh& plain = Triangle("plain");
    Mesh& lit = Triangle("lit");
    const Vector3f normals[3] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    const ColorRGBA32 reds[3] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}};
    ASSERT_TRUE(lit.SetNormals(normals, 3));
    ASSERT_TRUE(lit.SetColors(reds, 3));
    Mesh& target = NewMesh("target");
    Matrix4x4f stretch;
    stretch.SetScale(Vector3f(2, 1, 1));
    CombineInstance instances[2] = {Instance(&plain), Instance(&lit, stretch)};
    // The first two components scale and the last two shift. The second instance keeps the
    // default, which has to act as scale 1 and offset 0 for its set to come out as a copy.
    instances[0].lightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0);
    CombineMeshes(instances, 2, target, true, true);

    ASSERT_EQ(6u, target.GetVertexCount());
    // Normals: (0, 1, 0) where the source has none; the stretched ones stay unit length.
    EXPECT_EQ(Vector3f(0, 1, 0), target.GetNormals()[0]);
    // Scaling x by 2 changes the length of a normal along x, so a result of 1 shows that it is
    // normalized after the transform.
    EXPECT_NEAR(1.0f, target.GetNormals()[3].x, 1e-6f);
    // Colours: white where the source has none.
    EXPECT_EQ(255, target.GetColors()[0].g);
    EXPECT_EQ(0, target.GetColors()[3].g);
    // Set 1: set 0 scaled by 0.5 and shifted by 0.25 in u for the first instance, a copy for the second.
    ASSERT_EQ(6u, target.GetUVs(1).size());
    // Neither source has set 1, so it is built from set 0: (1, 0) becomes 1 * 0.5 + 0.25 = 0.75 in
    // u and stays 0 in v.
    EXPECT_EQ(Vector2f(0.75f, 0), target.GetUVs(1)[1]);
    EXPECT_EQ(Vector2f(0.25f, 0.5f), target.GetUVs(1)[2]);
    EXPECT_EQ(Vector2f(1, 0), target.GetUVs(1)[4]);
    // Set 2 has no such fallback from set 0: absent from the sources, it stays absent from the
    // target.
    EXPECT_TRUE(target.GetUVs(2).empty());
}

TEST_F(MeshCombinerTest, TextureSetsTakeTheWidestSourceDimension)
{
    // "deep" has three components in set 0 and one in set 1; "flat" has two in set 0 only.
    Mesh& deep = Triangle("deep");
    // Three floats per vertex, with third components 7, 8 and 9, so a dropped or misplaced
    // component shows up in the result.
    const float set0[9] = {0, 0, 7, 1, 0, 8, 0, 1, 9};
    const float set1[3] = {0.5f, 0.25f, 0.125f};
    ASSERT_TRUE(deep.SetUVs(0, set0, 3, 3));
    // This overload takes the components per vertex before the vertex count: one component for
    // three vertices.
    ASSERT_TRUE(deep.SetUVs(1, set1, 1, 3));
    Mesh& flat = Triangle("flat");
    Mesh& target = NewMesh("target");
    CombineInstance instances[2] = {Instance(&deep), Instance(&flat)};
    instances[1].lightmapScaleOffset = Vector4f(2, 2, 0, 0);
    CombineMeshes(instances, 2, target, true, false);

    ASSERT_EQ(6u, target.GetVertexCount());
    for (int set = 0; set < 2; ++set)
    {
        SCOPED_TRACE(set);
        ASSERT_TRUE(target.GetVertexData().HasChannel(kVertexTexCoord0 + set));
        // Set 1 alone would need two components, for the mapped set 0 of "flat", since "deep" has
        // just one there. It gets three because set 0 has three.
        EXPECT_EQ(3, target.GetVertexData().GetChannel(kVertexTexCoord0 + set).GetDimension())
            << "as wide as the widest source and every set below";
    }
    float uv0[18], uv1[18];
    // Extracted as three floats per vertex, so component c of vertex v is at v * 3 + c, and the
    // six vertices fill all 18 floats.
    target.ExtractChannel(kVertexTexCoord0, ChannelFormat{kVertexFormatFloat32, 3}, uv0);
    target.ExtractChannel(kVertexTexCoord0 + 1, ChannelFormat{kVertexFormatFloat32, 3}, uv1);
    EXPECT_EQ(8.0f, uv0[1 * 3 + 2]) << "the third component is kept";
    EXPECT_EQ(0.0f, uv0[4 * 3 + 2]) << "a narrower source is widened with zeros";
    EXPECT_EQ(0.25f, uv1[1 * 3 + 0]);
    // The single component of "deep" fills u; the components it lacks are zero.
    EXPECT_EQ(0.0f, uv1[1 * 3 + 1]);
    // "flat" has no set 1: its set 0 mapped by the lightmap scale-offset.
    EXPECT_EQ(2.0f, uv1[4 * 3 + 0]);
    // Vertex 5 is the last one of "flat", with (0, 1) in set 0; scaled by 2 its v becomes 2.
    EXPECT_EQ(2.0f, uv1[5 * 3 + 1]);
    EXPECT_EQ(0.0f, uv1[5 * 3 + 2]);
}

TEST_F(MeshCombinerTest, SkinWeightsFollowTheirConcatenatedBindPoses)
{
    Mesh& a = Triangle("a");
    Mesh& b = Triangle("b");
    // Each entry lists four weights, then four bone indices. Vertices 0 and 2 follow bone 1 and
    // vertex 1 follows bone 0.
    const BoneWeights4 onA[3] = {{{1, 0, 0, 0}, {1, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 0, 0, 0}, {1, 0, 0, 0}}};
    ASSERT_TRUE(a.SetBoneWeights(onA, 3));
    a.GetBindPoses().resize_initialized(2, Matrix4x4f::identity);
    a.GetBoneNameHashes().push_back(11);
    a.GetBoneNameHashes().push_back(12);
    a.SetRootBoneNameHash(99);
    ASSERT_TRUE(b.SetBoneWeights(onA, 3));
    Matrix4x4f bBind;
    bBind.SetTranslate(Vector3f(0, 0, 3));
    b.GetBindPoses().push_back(bBind);  // no name hashes
    const BoneWeights4 onB[3] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 0, 0, 0}, {0, 0, 0, 0}}};
    ASSERT_TRUE(b.SetBoneWeights(onB, 3));
    Mesh& target = NewMesh("target");
    const CombineInstance two[2] = {Instance(&a), Instance(&b)};
    CombineMeshes(two, 2, target, true, false);

    ASSERT_EQ(3u, target.GetBindPoses().size());
    // Row 2, column 3 is the z translation, which marks this pose as the one of the second source.
    EXPECT_EQ(3.0f, target.GetBindPoses()[2].Get(2, 3));
    // A source without name hashes adds a zero for each of its bind poses, so hash i still belongs
    // to bind pose i.
    EXPECT_EQ((std::vector<uint32_t>{11, 12, 0}),
        std::vector<uint32_t>(target.GetBoneNameHashes().begin(), target.GetBoneNameHashes().end()));
    ASSERT_EQ(6u, target.GetBoneWeights().size());
    EXPECT_EQ(1, target.GetBoneWeights()[0].boneIndex[0]);
    EXPECT_EQ(2, target.GetBoneWeights()[3].boneIndex[0]) << "offset by the first source's two bind poses";
    // The first source supplies the root bone's hash; the second one never sets any.
    EXPECT_EQ(99u, target.GetRootBoneNameHash());
}

TEST_F(MeshCombinerTest, RefusedInputsLeaveTheTargetAlone)
{
    Mesh& a = Triangle("a");
    Mesh& target = Triangle("target");
    Mesh& locked = Triangle("locked");
    locked.SetIsReadable(false);
    Mesh& empty = NewMesh("empty");

    const CombineInstance withTarget[2] = {Instance(&a), Instance(&target)};
    // A target that is also a source refuses the whole call before anything is cleared, so it
    // keeps its three vertices.
    CombineMeshes(withTarget, 2, target, true, true);
    EXPECT_TRUE(log.Contains("Cannot combine into a mesh that is also in the CombineInstances input: target"));
    EXPECT_EQ(3u, target.GetVertexCount());

    CombineInstance badSubMesh = Instance(&a);
    badSubMesh.subMeshIndex = 4;
    CombineInstance otherStreams = Instance(&a);
    // The streams mesh has no vertices while the source has three, so this instance is refused,
    // with a message that names the source and not the streams.
    otherStreams.additionalStreams = &empty;
    const CombineInstance refused[4] = {badSubMesh, Instance(&locked), Instance(&empty), otherStreams};
    CombineMeshes(refused, 4, target, true, true);
    EXPECT_TRUE(log.Contains("Submesh index 4 is invalid for mesh a."));
    EXPECT_TRUE(log.Contains("Cannot combine mesh that does not allow access: locked"));
    EXPECT_TRUE(log.Contains("Cannot combine mesh: a"));
    // Unlike a refused target, refused instances do not stop the call: the target is still rebuilt
    // from those that remain, here none, and loses its old triangle.
    EXPECT_EQ(0u, target.GetVertexCount()) << "no instance was kept";
    // One message from the first call and three from this one: the mesh without vertices is
    // skipped silently.
    EXPECT_EQ(4u, log.Count()) << log.ConsoleText();

    Mesh& lockedTarget = Triangle("sealed");
    // The flag is cleared after the triangle is built, so the vertex count below tells whether the
    // combine touched the target.
    lockedTarget.SetIsReadable(false);
    const CombineInstance one[1] = {Instance(&a)};
    CombineMeshes(one, 1, lockedTarget, true, true);
    EXPECT_TRUE(log.Contains("Cannot combine into mesh that does not allow access: sealed"));
    EXPECT_EQ(3u, lockedTarget.GetVertexCount());
}

TEST_F(MeshCombinerTest, AnUnskinnedSourceGetsZeroWeightsWithinTheBindPoses)
{
    Mesh& skinned = Triangle("skinned");
    const BoneWeights4 weights[3] = {{{1, 0, 0, 0}, {1, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 0, 0, 0}, {1, 0, 0, 0}}};
    ASSERT_TRUE(skinned.SetBoneWeights(weights, 3));
    skinned.GetBindPoses().resize_initialized(2, Matrix4x4f::identity);
    Mesh& plain = Triangle("plain");
    Mesh& target = NewMesh("target");
    const CombineInstance two[2] = {Instance(&skinned), Instance(&plain)};
    CombineMeshes(two, 2, target, false, false);

    ASSERT_EQ(2u, target.GetBindPoses().size());
    const dynamic_array<BoneWeights4> combined = target.GetBoneWeights();
    ASSERT_EQ(6u, combined.size());
    // Vertices 3 to 5 come from the unskinned source. Their indices must stay 0: offset by the two
    // bind poses before them they would be 2, past the end of the target's poses.
    for (uint32_t v = 3; v < 6; ++v)
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(0.0f, combined[v].weight[i]);
            EXPECT_EQ(0, combined[v].boneIndex[i]) << "vertex " << v;
        }
}

TEST_F(MeshCombinerTest, BindPosesOfASourceWithoutWeightsAreNotConcatenated)
{
    Mesh& posed = Triangle("posed");
    posed.GetBindPoses().resize_initialized(3, Matrix4x4f::identity);  // bind poses, no weights
    Mesh& skinned = Triangle("skinned");
    const BoneWeights4 weights[3] = {{{1, 0, 0, 0}, {1, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 0, 0, 0}, {1, 0, 0, 0}}};
    ASSERT_TRUE(skinned.SetBoneWeights(weights, 3));
    Matrix4x4f second = Matrix4x4f::identity;
    // An x translation of 7 marks the second pose, so the check below can tell which poses reached
    // the target.
    second.Get(0, 3) = 7.0f;
    skinned.GetBindPoses().push_back(Matrix4x4f::identity);
    skinned.GetBindPoses().push_back(second);
    Mesh& target = NewMesh("target");
    const CombineInstance two[2] = {Instance(&posed), Instance(&skinned)};
    CombineMeshes(two, 2, target, true, false);

    // Two poses and not 3 + 2 = 5: a source without weights adds none of its own.
    ASSERT_EQ(2u, target.GetBindPoses().size());
    EXPECT_EQ(7.0f, target.GetBindPoses()[1].Get(0, 3));
    const dynamic_array<BoneWeights4> combined = target.GetBoneWeights();
    ASSERT_EQ(6u, combined.size());
    // The offset counts just the poses that were added. Counting the three skipped ones would turn
    // index 1 into 4.
    EXPECT_EQ(1, combined[3].boneIndex[0]) << "no skinned source before it";
    EXPECT_EQ(0, combined[4].boneIndex[0]);
}

TEST_F(MeshCombinerTest, SkinIsTheBlendWeightChannel)
{
    // Weights without indices are skin (their weights on bone 0); indices without weights are not.
    Mesh& weighted = Triangle("weighted");
    const BoneWeights4 stored[3] = {{{0.5f, 0.5f, 0, 0}, {2, 3, 0, 0}}, {{1, 0, 0, 0}, {4, 0, 0, 0}},
        {{0.75f, 0.25f, 0, 0}, {5, 6, 0, 0}}};
    ASSERT_TRUE(weighted.SetBoneWeights(stored, 3));
    // Resizing to the same count with a smaller channel mask drops the blend indices and keeps the
    // weights. The stored bones 2 to 6 are gone with them, and would not fit the single bind pose
    // anyway.
    weighted.ResizeVertices(3, weighted.GetVertexData().GetChannelMask() & ~(1u << kVertexBlendIndices));
    weighted.GetBindPoses().resize_initialized(1, Matrix4x4f::identity);
    Mesh& indexed = Triangle("indexed");
    // The opposite case: an index channel is added without weights, so this mesh's two bind poses
    // must not be counted.
    indexed.ResizeVertices(3, indexed.GetVertexData().GetChannelMask() | (1u << kVertexBlendIndices));
    indexed.GetBindPoses().resize_initialized(2, Matrix4x4f::identity);
    Mesh& target = NewMesh("target");
    const CombineInstance two[2] = {Instance(&weighted), Instance(&indexed)};
    CombineMeshes(two, 2, target, true, false);
    EXPECT_EQ(1u, target.GetBindPoses().size());
    const dynamic_array<BoneWeights4> combined = target.GetBoneWeights();
    ASSERT_EQ(6u, combined.size());
    // Both halves of the weight survive although both now refer to bone 0.
    EXPECT_EQ(0.5f, combined[0].weight[1]);
    EXPECT_EQ(1.0f, combined[1].weight[0]);
    EXPECT_EQ(0.75f, combined[2].weight[0]);
    EXPECT_EQ(0.25f, combined[2].weight[1]);
    EXPECT_EQ(0, combined[2].boneIndex[1]);
}

TEST_F(MeshCombinerTest, AMeshWithoutItsVerticesOnTheCpuIsRefused)
{
    // Readable, yet its vertex bytes went after the upload: kept, its triangles would move the next
    // instance's indices past that instance's vertices.
    RecordingGfxDevice device;
    GfxDevice* previous = InstalledGfxDevice();
    SetGfxDevice(&device);
    Mesh& freed = Triangle("freed");
    freed.UploadAfterLoad(true);
    // Made readable again so that the refusal below comes from the missing vertex bytes and not
    // from the access check.
    freed.SetIsReadable(true);
    EXPECT_EQ(nullptr, freed.GetVertexData().GetData());
    // The vertex count outlives the bytes, so a check for zero vertices would not catch this mesh.
    EXPECT_EQ(3u, freed.GetVertexCount());
    EXPECT_FALSE(IsValidCombineInstance(Instance(&freed)));
    Mesh& a = Triangle("a");
    Mesh& target = NewMesh("target");
    const CombineInstance two[2] = {Instance(&freed), Instance(&a)};
    CombineMeshes(two, 2, target, true, false);
    EXPECT_TRUE(log.Contains("Cannot combine mesh: freed"));
    EXPECT_EQ(3u, target.GetVertexCount());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), Indices(target, 0));
    // The meshes' buffers belong to this device.
    for (Mesh* mesh : meshes)
        Object::DestroyObject(mesh);
    // The meshes are gone already; with the list emptied, TearDown does not destroy them a second
    // time.
    meshes.clear();
    // Comes after the meshes are destroyed, while the device their buffers belong to is still
    // installed and alive.
    SetGfxDevice(previous);
}

TEST_F(MeshCombinerTest, NothingKeptWithoutMergingLeavesNoSubmesh)
{
    // The target starts with a submesh of its own, so a count of zero shows that the old one was
    // removed.
    Mesh& target = Triangle("target");
    const CombineInstance none[1] = {Instance(nullptr)};
    CombineMeshes(none, 1, target, false, true);
    EXPECT_TRUE(log.Contains("Combine mesh instance 0 is null."));
    EXPECT_EQ(0u, target.GetSubMeshCount());
}

TEST_F(MeshCombinerTest, AdditionalStreamsSupplyPositionsAndSkinWeights)
{
    Mesh& a = Triangle("a");
    // The source has bind poses but no weights. Weights from the streams mesh make it count as
    // skinned, so both poses reach the target.
    a.GetBindPoses().resize_initialized(2, Matrix4x4f::identity);
    Mesh& streams = NewMesh("streams");
    const Vector3f moved[3] = {{0, 0, 7}, {1, 0, 7}, {0, 1, 7}};
    // The streams mesh has no indices: the triangle comes from the source, and z = 7 tells the two
    // sets of positions apart.
    ASSERT_TRUE(streams.SetVertices(moved, 3));
    const BoneWeights4 weights[3] = {{{1, 0, 0, 0}, {1, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 0, 0, 0}, {1, 0, 0, 0}}};
    ASSERT_TRUE(streams.SetBoneWeights(weights, 3));
    Mesh& target = NewMesh("target");
    CombineInstance instance = Instance(&a);
    instance.additionalStreams = &streams;
    CombineMeshes(&instance, 1, target, true, false);

    ASSERT_EQ(3u, target.GetVertexCount());
    EXPECT_EQ(Vector3f(1, 0, 7), target.GetPositions()[1]);
    const dynamic_array<BoneWeights4> combined = target.GetBoneWeights();
    ASSERT_EQ(3u, combined.size());
    EXPECT_EQ(1, combined[0].boneIndex[0]);
    EXPECT_EQ(1.0f, combined[1].weight[0]);
    EXPECT_EQ(2u, target.GetBindPoses().size());
}

namespace
{
    // Counts the "OnDidModifyMeshBounds" messages a mesh sends it.
    class CombinedBoundsRecorder : public Object
    {
        LUDEX_DECLARE_OBJECT(CombinedBoundsRecorder, Object)
    public:
        CombinedBoundsRecorder(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        int bounds = 0;
        // Registered for this one type, so the receiver can be cast back to the recorder without a
        // check.
        static void OnBounds(void* receiver, int32_t, MessageArgument&)
        {
            ++static_cast<CombinedBoundsRecorder*>(receiver)->bounds;
        }
        // Handed to the class registration below, which ties the bounds message to the counter.
        static void InitializeClass()
        {
            GetMessageHandler().RegisterMessageCallback(TypeOf<CombinedBoundsRecorder>(), kOnDidModifyMeshBounds,
                &OnBounds, nullptr);
        }
    };

    LUDEX_IMPLEMENT_CLASS_FULL(CombinedBoundsRecorder, Object, 917125, "", &ProduceObjectOfType<CombinedBoundsRecorder>,
        false, false, &CombinedBoundsRecorder::InitializeClass, nullptr, nullptr)
}

// Merged, the one submesh is set even without triangles, and its bounds are announced on their own
// before the whole mesh's.
TEST_F(MeshCombinerTest, AMergedSubmeshIsAlwaysSetAndAnnouncesItsBounds)
{
    Mesh& lines = NewMesh("lines");
    const Vector3f ends[2] = {{0, 0, 0}, {1, 0, 0}};
    const uint32_t line[2] = {0, 1};
    ASSERT_TRUE(lines.SetVertices(ends, 2));
    // A line submesh yields no triangles to combine: the attempt is logged, yet the merged submesh
    // still covers both vertices.
    ASSERT_TRUE(lines.SetIndices(line, 2, 0, Mesh::kTopologyLines, 0, 0));
    Mesh& target = NewMesh("target");
    const CombineInstance one[1] = {Instance(&lines)};
    CombineMeshes(one, 1, target, true, true);
    ASSERT_EQ(2u, target.GetVertexCount());
    EXPECT_EQ(2u, target.GetSubMesh(0).vertexCount) << "spans the combined vertices";
    EXPECT_TRUE(log.Contains("Failed getting triangles. Submesh topology is lines or points."));

    Mesh& a = Triangle("a");
    // Not in the fixture's mesh list, so the test destroys it itself at the end.
    CombinedBoundsRecorder* user = static_cast<CombinedBoundsRecorder*>(Object::Produce(
        TypeOf<CombinedBoundsRecorder>(), TypeOf<CombinedBoundsRecorder>(), 0, kMemBaseObject, kCreateObjectDefault));
    MeshUserNode node;
    node.owner = user;
    // Added after the first combine, so the counter sees the messages of the second one alone.
    target.AddUser(node);
    const CombineInstance two[2] = {Instance(&a), Instance(&a)};
    CombineMeshes(two, 2, target, true, true);
    // The vertices' bounds, the merged submesh's, then the whole mesh's.
    EXPECT_EQ(3, user->bounds);
    // The node is a local and the target lives until TearDown, so it has to leave the target's
    // user list before the recorder and the node go away.
    node.Unlink();
    Object::DestroyObject(user);
}
