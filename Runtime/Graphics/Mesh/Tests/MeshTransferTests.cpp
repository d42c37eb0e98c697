// The mesh's stored form: a round trip through a serialized file, compressed meshes (and their
// in-memory copies), the packed bit vectors, older stored versions, and damaged data refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Tests/MeshStoredFormTestSupport.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SerializedFileWriter/StreamedMeshWriter.h"

using namespace MeshStoredFormTests;

namespace
{
    // Five vertices with every channel the mesh keeps, a triangle sub-mesh and a quad sub-mesh.
    void FillStoredMesh(Mesh& mesh, int32_t indexFormat)
    {
        // The values are picked so that a dropped or swapped channel shows: the fifth vertex sits
        // at z = 2 while the others lie in the z = 0 plane, so positions and bounds have a real
        // extent on every axis.
        const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 2}};
        const Vector3f normals[] = {{0, 0, 1}, {0, 0, 1}, {0, 0.6f, 0.8f}, {0.6f, 0, -0.8f}, {0, 0, -1}};
        // Vertex 1 has w = -1 and the others +1, so the handedness sign has to survive storage on
        // its own.
        const Vector4f tangents[] = {{1, 0, 0, 1}, {1, 0, 0, -1}, {0, 1, 0, 1}, {0, 0.8f, 0.6f, 1}, {1, 0, 0, 1}};
        const Vector2f uv0[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
        // Set 1 runs from 0 to 8 in x, outside the unit square, so packing cannot assume
        // coordinates between 0 and 1.
        const Vector2f uv1[] = {{0, 8}, {2, 0}, {4, 1}, {6, 1}, {8, 0}};
        const ColorRGBA32 colors[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 0}, {10, 20, 30, 40},
            {255, 255, 255, 255}};
        // Each row holds four weights and then four bone indices. The weights of a row add up to
        // 1, and unused slots hold weight 0 and bone 0, so a rebuilt row can be compared whole.
        const BoneWeights4 skin[] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}},
            {{0.4f, 0.3f, 0.2f, 0.1f}, {0, 1, 2, 3}}, {{1, 0, 0, 0}, {2, 0, 0, 0}}, {{1, 0, 0, 0}, {3, 0, 0, 0}}};
        // A failed ASSERT returns from this helper only, not from the test that called it. The
        // calling test carries on with a half-filled mesh and reports further failures.
        ASSERT_TRUE(mesh.SetIndexFormat(indexFormat));
        ASSERT_TRUE(mesh.SetVertices(positions, 5));
        ASSERT_TRUE(mesh.SetNormals(normals, 5));
        ASSERT_TRUE(mesh.SetTangents(tangents, 5));
        ASSERT_TRUE(mesh.SetUVs(0, uv0, 5));
        ASSERT_TRUE(mesh.SetUVs(1, uv1, 5));
        ASSERT_TRUE(mesh.SetColors(colors, 5));
        ASSERT_TRUE(mesh.SetBoneWeights(skin, 5));
        // Both sub-meshes are made here, before sub-mesh 1 is addressed by the quad below.
        mesh.SetSubMeshCount(2, false);
        const int32_t triangles[] = {0, 1, 2, 0, 2, 3};
        ASSERT_TRUE(mesh.SetTriangles(triangles, 6));
        // In the 16-bit format these indices are the bytes 1 0 2 0 4 0 3 0, placed after the 6 * 2
        // = 12 bytes of the triangles. DamagedDataIsRefusedWithAMessage searches for exactly that
        // run, so a change here has to be made there too.
        const uint32_t quad[] = {1, 2, 4, 3};
        ASSERT_TRUE(mesh.SetIndices(quad, 4, 1, Mesh::kTopologyQuads, 0, 0));
        mesh.SetName("stored");
    }

    // memcmp of n bytes, where either side may be null when n is 0.
    int MeshBytesCompare(const void* a, const void* b, size_t n)
    {
        // memcmp requires valid pointers even for a length of zero, and an empty array may hand
        // out null, so the call is skipped for n = 0.
        return n == 0 ? 0 : std::memcmp(a, b, n);
    }

    // Compares bit for bit, so any lossy step between the two meshes fails here. Each array's size
    // is asserted before its bytes are compared, which keeps the length valid for both sides.
    // Names, blend shapes, bind poses and bone hashes are left to the caller.
    void ExpectSameGeometry(const Mesh& a, const Mesh& b)
    {
        ASSERT_EQ(a.GetVertexCount(), b.GetVertexCount());
        EXPECT_EQ(0, MeshBytesCompare(a.GetPositions().data(), b.GetPositions().data(), a.GetVertexCount() * 12));
        ASSERT_EQ(a.GetNormals().size(), b.GetNormals().size());
        EXPECT_EQ(0, MeshBytesCompare(a.GetNormals().data(), b.GetNormals().data(), a.GetNormals().size() * 12));
        ASSERT_EQ(a.GetTangents().size(), b.GetTangents().size());
        EXPECT_EQ(0, MeshBytesCompare(a.GetTangents().data(), b.GetTangents().data(), a.GetTangents().size() * 16));
        ASSERT_EQ(a.GetColors().size(), b.GetColors().size());
        EXPECT_EQ(0, MeshBytesCompare(a.GetColors().data(), b.GetColors().data(), a.GetColors().size() * 4));
        for (int uv = 0; uv < Mesh::kUVChannelCount; ++uv)
        {
            ASSERT_EQ(a.GetUVs(uv).size(), b.GetUVs(uv).size()) << uv;
            EXPECT_EQ(0, MeshBytesCompare(a.GetUVs(uv).data(), b.GetUVs(uv).data(), a.GetUVs(uv).size() * 8)) << uv;
        }
        ASSERT_EQ(a.GetBoneWeights().size(), b.GetBoneWeights().size());
        EXPECT_EQ(0,
            MeshBytesCompare(a.GetBoneWeights().data(), b.GetBoneWeights().data(),
                a.GetBoneWeights().size() * sizeof(BoneWeights4)));
        // The indices are compared as widened 32-bit values, so this holds whatever the index
        // format; the format itself is checked separately further down.
        EXPECT_EQ(std::vector<uint32_t>(a.GetIndices().begin(), a.GetIndices().end()),
            std::vector<uint32_t>(b.GetIndices().begin(), b.GetIndices().end()));
        ASSERT_EQ(a.GetSubMeshCount(), b.GetSubMeshCount());
        for (uint32_t s = 0; s < a.GetSubMeshCount(); ++s)
        {
            // firstByte is a byte offset, so it depends on the index width: the quad after six
            // triangle indices starts at byte 12 with 16-bit indices and at byte 24 with 32-bit
            // ones.
            EXPECT_EQ(a.GetSubMesh(s).firstByte, b.GetSubMesh(s).firstByte);
            EXPECT_EQ(a.GetSubMesh(s).indexCount, b.GetSubMesh(s).indexCount);
            EXPECT_EQ(a.GetSubMesh(s).topology, b.GetSubMesh(s).topology);
            EXPECT_EQ(a.GetSubMesh(s).vertexCount, b.GetSubMesh(s).vertexCount);
        }
        EXPECT_EQ(a.GetIndexFormat(), b.GetIndexFormat());
        EXPECT_EQ(a.GetBounds().GetCenter(), b.GetBounds().GetCenter());
        EXPECT_EQ(a.GetBounds().GetExtent(), b.GetBounds().GetExtent());
    }

    // The converting reader against the tree the source generates.
    void ReadMeshConverting(Object& source, Mesh& target)
    {
        // The tree and the bytes both come from the source, so they describe each other even when
        // the source is not a Mesh. That is how the fields of MeshVersionStub reach a real Mesh
        // through the mesh's own transfer.
        TypeTree tree;
        ASSERT_TRUE(GenerateTypeTree(&source, 0, tree));
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(source, bytes);
        MemoryCacheReader reader(bytes);
        // The order matters: Setup gives the reader the layout and the size, InitRead attaches the
        // byte source, and only then can the target pull its fields. The bytes and the cache
        // reader have to live until VirtualTransfer returns.
        SafeBinaryRead read;
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
        read.InitRead(reader);
        target.VirtualTransfer(read);
    }
}

TEST(MeshStoredForm, EveryFieldRoundTripsThroughASerializedFileInBothIndexFormats)
{
    for (int32_t format : {kIndexFormat16, kIndexFormat32})
    {
        // A new pair for each format, so nothing read in the 16-bit pass can make the 32-bit pass
        // succeed.
        StoredMeshes m;
        FillStoredMesh(*m.source, format);
        BlendShapeData& shapes = m.source->GetBlendShapeData();
        // The filled mesh has no blend shapes, so a minimal set is added by hand: one vertex delta
        // for mesh vertex 2, one shape over that delta, one channel using that shape, and one full
        // weight. The shape's two flags differ, so swapping them on the way would show as
        // hasTangents being false.
        shapes.vertices.push_back(BlendShapeVertex{Vector3f(0, 1, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0), 2});
        shapes.shapes.push_back(MeshBlendShape{0, 1, false, true});
        shapes.channels.push_back(MeshBlendShapeChannel{core::string("smile"), 77, 0, 1});
        shapes.fullWeights.push_back(100.0f);
        // The bone data below is not tied to the skin's four bones; one distinct value per array
        // is enough to show that each field came back in its own place.
        m.source->GetBindPoses().push_back(Matrix4x4f::identity);
        m.source->GetBoneNameHashes().push_back(1234);
        m.source->SetRootBoneNameHash(99);
        m.source->GetVariableBoneCountWeights().GetData().push_back(7);
        ReadThroughFile(*m.source, *m.target);

        ExpectSameGeometry(*m.source, *m.target);
        EXPECT_STREQ("stored", m.target->GetName());
        BlendShapeData& read = m.target->GetBlendShapeData();
        ASSERT_EQ(1u, read.channels.size());
        EXPECT_EQ(core::string("smile"), read.channels[0].name);
        EXPECT_EQ(2u, read.vertices[0].index);
        EXPECT_TRUE(read.shapes[0].hasTangents);
        EXPECT_EQ(100.0f, read.fullWeights[0]);
        ASSERT_EQ(1u, m.target->GetBindPoses().size());
        // Element (3, 3) is the last of the matrix, so an identity read too short would not give 1
        // here.
        EXPECT_EQ(1.0f, m.target->GetBindPoses()[0].Get(3, 3));
        EXPECT_EQ(99u, m.target->GetRootBoneNameHash());
        EXPECT_EQ(1234u, m.target->GetBoneNameHashes()[0]);
        EXPECT_EQ(7u, m.target->GetVariableBoneCountWeights().GetData()[0]);
        // The streamed form of what was read is the same bytes, and the converting reader agrees.
        EXPECT_EQ(StreamedMeshBytes(*m.source), StreamedMeshBytes(*m.target));
        // This mesh is made apart from the source and target pair, so the test destroys it itself
        // at the end of each pass.
        Mesh* converted = NewStoredMesh();
        ReadMeshConverting(*m.source, *converted);
        ExpectSameGeometry(*m.source, *converted);
        EXPECT_EQ(StreamedMeshBytes(*m.source), StreamedMeshBytes(*converted));
        Object::DestroyObject(converted);
    }
}

TEST(MeshStoredForm, BigEndianDataReadsTheSameIndicesInBothFormats)
{
    for (int32_t format : {kIndexFormat16, kIndexFormat32})
    {
        StoredMeshes m;
        FillStoredMesh(*m.source, format);
        TypeTree tree;
        ASSERT_TRUE(GenerateTypeTree(m.source, 0, tree));
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(*m.source, bytes);
        size_t pos = 0;
        // The index buffer is stored as plain bytes, so the type tree does not tell how wide an
        // index is. The swap therefore carries the width along as it walks, starting from 4, and
        // pos moves on with it. With 16-bit indices the index 4 turns from the bytes 04 00 into 00
        // 04.
        int32_t indexSize = 4;
        SwapMeshStreamedForm(tree.Root(), bytes.data(), pos, indexSize, true);
        // The walk has to end exactly at the last byte. Otherwise some field was skipped or
        // swapped at the wrong width, and a failure further down would say nothing about the mesh
        // reader.
        ASSERT_EQ(bytes.size(), pos);
        MemoryCacheReader reader(bytes);
        SafeBinaryRead read;
        // Apart from the SwapByteOrder flag this is the same setup as in ReadMeshConverting, with
        // the tree left as generated; only the bytes differ.
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), TransferInstructionFlags::SwapByteOrder, kMemBaseObject);
        read.InitRead(reader);
        m.target->VirtualTransfer(read);
        EXPECT_EQ(format, m.target->GetIndexFormat());
        EXPECT_EQ(m.source->GetVertexCount(), m.target->GetVertexCount());
        EXPECT_EQ(std::vector<uint32_t>(m.source->GetIndices().begin(), m.source->GetIndices().end()),
            std::vector<uint32_t>(m.target->GetIndices().begin(), m.target->GetIndices().end()))
            << format;
        ASSERT_EQ(2u, m.target->GetSubMeshCount());
        EXPECT_EQ(Mesh::kTopologyQuads, m.target->GetSubMesh(1).topology);
    }
}

TEST(MeshStoredForm, TheTypeTreeHasTheFieldsInOrderWithTheirVersions)
{
    // The mesh is needed only to generate the tree, which is read after the mesh has been
    // destroyed.
    Mesh* mesh = NewStoredMesh();
    TypeTree tree;
    ASSERT_TRUE(GenerateTypeTree(mesh, 0, tree));
    Object::DestroyObject(mesh);
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(10, root.GetNode().version);
    std::vector<std::string> names;
    // Only the direct children of the root are walked, so a change inside a nested type such as
    // m_VertexData does not show in this list.
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    // The order of the names is the order of the fields in the stored bytes. A field that is
    // moved, renamed or added changes the stored layout and has to change this list with it. The
    // bracketed metrics are two separate fields whose names contain the brackets, not an array.
    const std::vector<std::string> expected = {"m_Name", "m_SubMeshes", "m_Shapes", "m_BindPose", "m_BoneNameHashes",
        "m_RootBoneNameHash", "m_BonesAABB", "m_VariableBoneCountWeights", "m_MeshCompression", "m_IsReadable",
        "m_KeepVertices", "m_KeepIndices", "m_IndexFormat", "m_IndexBuffer", "m_VertexData", "m_CompressedMesh",
        "m_LocalAABB", "m_MeshUsageFlags", "m_BakedConvexCollisionMesh", "m_BakedTriangleCollisionMesh",
        "m_MeshMetrics[0]", "m_MeshMetrics[1]", "m_StreamData"};
    EXPECT_EQ(expected, names);
}

TEST(MeshStoredForm, CompressedMeshesStoreNoRawDataButCopiesKeepIt)
{
    StoredMeshes m;
    FillStoredMesh(*m.source, kIndexFormat32);
    m.source->SetMeshCompression(1);
    ReadThroughFile(*m.source, *m.target);
    // Indices are exact, vertices within the level's quantisation.
    EXPECT_EQ(kIndexFormat32, m.target->GetIndexFormat());
    EXPECT_EQ(std::vector<uint32_t>(m.source->GetIndices().begin(), m.source->GetIndices().end()),
        std::vector<uint32_t>(m.target->GetIndices().begin(), m.target->GetIndices().end()));
    ASSERT_EQ(5u, m.target->GetVertexCount());
    for (uint32_t v = 0; v < 5; ++v)
    {
        // The tolerances differ by channel because each is packed with its own number of bits:
        // positions have to be closest, normals may be off by a hundredth.
        EXPECT_NEAR(m.source->GetPositions()[v].z, m.target->GetPositions()[v].z, 1e-4f) << v;
        EXPECT_NEAR(m.source->GetNormals()[v].z, m.target->GetNormals()[v].z, 1e-2f) << v;
        // The tangent's w is only a sign, so it is compared exactly while the other components go
        // through quantisation.
        EXPECT_EQ(m.source->GetTangents()[v].w, m.target->GetTangents()[v].w) << v;
        EXPECT_NEAR(m.source->GetUVs(1)[v].x, m.target->GetUVs(1)[v].x, 1e-3f) << v;
        EXPECT_NEAR(m.source->GetColors()[v].b, m.target->GetColors()[v].b, 1) << v;
    }
    // Weights in 31ths: (0.5, 0.5) becomes 15/31 and 16/31, (0.4, 0.3, 0.2, 0.1) gets 4/31 last.
    EXPECT_FLOAT_EQ(16.0f / 31.0f, m.target->GetBoneWeights()[1].weight[1]);
    // 0.4, 0.3 and 0.2 times 31 are 12.4, 9.3 and 6.2, cut to 12, 9 and 6. That leaves 31 - 27 = 4
    // for the last weight, although 0.1 * 31 alone would give 3. Giving the rest to the last
    // influence keeps the sum at exactly 1.
    EXPECT_FLOAT_EQ(4.0f / 31.0f, m.target->GetBoneWeights()[2].weight[3]);
    EXPECT_EQ(3, m.target->GetBoneWeights()[2].boneIndex[3]);

    // The stored form holds empty raw data: the streamed bytes are smaller than the plain form.
    const size_t compressedSize = StreamedMeshBytes(*m.source).size();
    // The compressed size was taken first, while the level was still 1; the same mesh at level 0
    // then gives the plain size to compare with.
    m.source->SetMeshCompression(0);
    EXPECT_LT(compressedSize, StreamedMeshBytes(*m.source).size());
    // A level past the known ones stores the raw data rather than nothing.
    m.source->SetMeshCompression(4);
    Mesh* unknownLevel = NewStoredMesh();
    ReadThroughFile(*m.source, *unknownLevel);
    ExpectSameGeometry(*m.source, *unknownLevel);
    Object::DestroyObject(unknownLevel);
    m.source->SetMeshCompression(3);
    // A copy between objects in memory has to stay exact even though level 3 is set on the source.
    // The bitwise comparison would fail if the copy went through the quantised form.
    Mesh* copy = NewStoredMesh();
    CopySerialized(*m.source, *copy);
    ExpectSameGeometry(*m.source, *copy);
    Object::DestroyObject(copy);
}

// Skin data stored with two influences (or indices in another integer format) is packed as four
// float weights and four 32-bit indices, reading nothing past the stored channels.
TEST(MeshStoredForm, CompressingTwoInfluenceSkinPacksWhatTheChannelsHold)
{
    SharedMeshData* geometry = SharedMeshData::Create(kMemGeometry);
    // Starts from the default formats and narrows only the two skin channels, so positions keep
    // their usual layout.
    ChannelFormats formats = kDefaultChannelFormats;
    formats.channels[kVertexBlendWeight] = ChannelFormat{kVertexFormatFloat32, 2};
    formats.channels[kVertexBlendIndices] = ChannelFormat{kVertexFormatUInt16, 2};
    const uint32_t mask = (1u << kVertexPosition) | kVertexChannelsSkin;
    geometry->vertexData.Resize(2, mask, 0, kVertexStreamsAllInStream0, formats);
    // A vertex holds 8 bytes of weights and 4 bytes of bone indices here. Code that assumed four
    // floats and four 32-bit integers would read 16 bytes from each and run into the neighbouring
    // data.
    const float weights[2][2] = {{0.75f, 0.25f}, {1.0f, 0.0f}};
    const uint16_t bones[2][2] = {{1, 2}, {3, 0}};
    for (uint32_t v = 0; v < 2; ++v)
    {
        // All channels share stream 0, so the values of one channel are not contiguous and have to
        // be written vertex by vertex. The copy sizes match the two-component formats set above.
        std::memcpy(geometry->vertexData.GetChannelData(kVertexBlendWeight, v).data, weights[v], sizeof(weights[v]));
        std::memcpy(geometry->vertexData.GetChannelData(kVertexBlendIndices, v).data, bones[v], sizeof(bones[v]));
    }
    CompressedMesh compressed;
    compressed.Compress(*geometry, 1);
    SharedMeshData* restored = SharedMeshData::Create(kMemGeometry);
    ASSERT_TRUE(compressed.Decompress(*restored));
    ASSERT_EQ(2u, restored->vertexData.GetVertexCount());
    // (0.75, 0.25) stores 23 and 7, the last raised to 8; (1, 0) stores 31.
    const struct
    {
        // Vertex 1 gives its first influence all 31 steps, so nothing is left for a second one.
        // Slots that the source never had must come back as weight 0 and bone 0, not as leftover
        // memory.
        float weight[4];
        uint32_t bone[4];
    } expected[2] = {{{23.0f / 31.0f, 8.0f / 31.0f, 0, 0}, {1, 2, 0, 0}}, {{1.0f, 0, 0, 0}, {3, 0, 0, 0}}};
    for (uint32_t v = 0; v < 2; ++v)
    {
        float w[4];
        uint32_t b[4];
        // Four floats and four 32-bit integers can be copied out because the decompressed layout
        // has full-width skin channels, unlike the geometry that went in.
        std::memcpy(w, restored->vertexData.GetChannelData(kVertexBlendWeight, v).data, sizeof(w));
        std::memcpy(b, restored->vertexData.GetChannelData(kVertexBlendIndices, v).data, sizeof(b));
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(expected[v].weight[i], w[i]) << "vertex " << v << " slot " << i;
            EXPECT_EQ(expected[v].bone[i], b[i]) << "vertex " << v << " slot " << i;
        }
    }
    restored->Release();
    geometry->Release();
}

TEST(MeshStoredForm, PackedBitVectorsQuantiseAsSpecified)
{
    PackedBitVector floats;
    const float values[] = {0.0f, 0.5f, 1.0f};
    // Two bits give the steps 0 to 3 over the range 0 to 1, so 0.5 * 3 = 1.5 is rounded up to 2.
    // The byte is then 0 | 2 << 2 | 3 << 4 = 0x38.
    floats.PackFloats(values, 1, 4, 3, 2, false);
    EXPECT_EQ(1.0f, floats.m_Range);
    EXPECT_EQ(2, floats.m_BitSize);
    ASSERT_EQ(1u, floats.m_Data.size());
    EXPECT_EQ(0x38, floats.m_Data[0]);  // 0, 2, 3 from the lowest bit up
    float out[3];
    floats.UnpackFloats(out, 1, 4, 0, -1);
    // Step 2 of 3 comes back as 2/3, not 0.5: with so few bits only the ends of the range are
    // exact.
    EXPECT_FLOAT_EQ(2.0f / 3.0f, out[1]);
    EXPECT_EQ(1.0f, out[2]);

    const float same[] = {4.0f, 4.0f, 4.0f};
    // Equal values have a range of zero, so no bits are stored whatever size is asked for. The
    // value is rebuilt from the start of the range alone, and the data of the earlier packing is
    // gone.
    floats.PackFloats(same, 1, 4, 3, 16, false);
    EXPECT_EQ(0, floats.m_BitSize);
    EXPECT_TRUE(floats.m_Data.empty());
    floats.UnpackFloats(out, 1, 4, 0, -1);
    EXPECT_EQ(4.0f, out[2]);

    PackedBitVector ints;
    const uint32_t small[] = {5, 0, 7};
    // The largest value, 7, needs three bits. 5 | 0 << 3 | 7 << 6 is 0x1C5, which is stored low
    // byte first as C5 01, so the third item crosses a byte boundary.
    ints.PackInts(small, 3);
    EXPECT_EQ(3, ints.m_BitSize);
    EXPECT_EQ((std::vector<uint8_t>{0xC5, 0x01}), std::vector<uint8_t>(ints.m_Data.begin(), ints.m_Data.end()));
    uint32_t back[3];
    ints.UnpackInts(back);
    EXPECT_EQ(7u, back[2]);

    // Texture coordinates over 0..8 at level 1 take 16 + 3 bits.
    const float uvs[] = {0.0f, 8.0f, 3.0f};
    // The last argument, false in the calls above, lets the bit count grow with the range. A range
    // of 8 = 2^3 adds three bits, so large coordinates keep about the same absolute step as
    // coordinates between 0 and 1.
    floats.PackFloats(uvs, 1, 4, 3, CompressedMesh::GetLevelBits(1).uvs, true);
    EXPECT_EQ(19, floats.m_BitSize);
}

// Data without texture-coordinate info: 4 values per vertex are two 2-component sets. Normals whose
// x and y lie outside the unit disc are normalised with z = 0.
TEST(MeshStoredForm, DecompressingOlderDataInfersSetsAndKeepsNormalsValid)
{
    CompressedMesh compressed;
    const float positions[] = {0, 0, 0, 1, 1, 1};
    compressed.m_Vertices.PackFloats(positions, 3, 12, 2, 20, false);
    // Eight values for two vertices are four per vertex, from which the two sets are inferred. The
    // last two values, 1 and 0, are set 1 of vertex 1 and are checked below.
    const float uvs[] = {0, 1, 0, 1, 1, 0, 1, 0};
    compressed.m_UV.PackFloats(uvs, 1, 4, 8, 16, false);
    // Only x and y are packed, and z is rebuilt from them. Vertex 0 gives z = sqrt(1 - 0) = 1.
    // Vertex 1 has 0.64 + 0.64 = 1.28, more than 1, so the root would be of a negative number; z
    // becomes 0 and 0.8 / sqrt(1.28) gives about 0.707 for x and y.
    const float normals[] = {0, 0, 0.8f, 0.8f};
    compressed.m_Normals.PackFloats(normals, 2, 8, 2, 10, false);
    // A sign of 1 stands for a z that is not negative, which is why vertex 0 is expected at +1.
    const uint32_t signs[] = {1, 1};
    compressed.m_NormalSigns.PackInts(signs, 2);
    // A zero here is what makes this the older form, so it is asserted before decompressing rather
    // than assumed.
    ASSERT_EQ(0u, compressed.m_UVInfo);

    SharedMeshData* restored = SharedMeshData::Create(kMemGeometry);
    restored->indexFormat = kIndexFormat16;
    ASSERT_TRUE(compressed.Decompress(*restored));
    const VertexData& data = restored->vertexData;
    ASSERT_EQ(2u, data.GetVertexCount());
    for (int set = 0; set < 2; ++set)
    {
        ASSERT_TRUE(data.HasChannel(kVertexTexCoord0 + set)) << set;
        EXPECT_EQ(2, data.GetChannel(kVertexTexCoord0 + set).GetDimension()) << set;
    }
    EXPECT_FALSE(data.HasChannel(kVertexTexCoord0 + 2));
    float uv1[2];
    std::memcpy(uv1, data.GetChannelData(kVertexTexCoord0 + 1, 1).data, sizeof(uv1));
    EXPECT_EQ(1.0f, uv1[0]);
    EXPECT_EQ(0.0f, uv1[1]);
    float n0[3], n1[3];
    std::memcpy(n0, data.GetChannelData(kVertexNormal, 0).data, sizeof(n0));
    std::memcpy(n1, data.GetChannelData(kVertexNormal, 1).data, sizeof(n1));
    EXPECT_EQ(1.0f, n0[2]);
    EXPECT_NEAR(std::sqrt(0.5f), n1[0], 1e-5f);
    EXPECT_NEAR(std::sqrt(0.5f), n1[1], 1e-5f);
    EXPECT_EQ(0.0f, n1[2]);
    restored->Release();
}

TEST(MeshStoredForm, DamagedDataIsRefusedWithAMessage)
{
    StoredMeshes m;
    FillStoredMesh(*m.source, kIndexFormat16);
    std::vector<uint8_t> plain = StreamedMeshBytes(*m.source);
    // An index past the vertex count: the 16-bit index 4 of the quad (at byte 16 of the buffer) becomes 9.
    const std::vector<uint8_t> quadIndex = {1, 0, 2, 0, 4, 0, 3, 0};
    auto at = std::search(plain.begin(), plain.end(), quadIndex.begin(), quadIndex.end());
    ASSERT_NE(plain.end(), at);
    // This is the low byte of the little-endian index 4. The new value 9 is past the last vertex,
    // 4, while all sizes and counts in the data stay consistent.
    at[4] = 9;
    {
        LogCapture log;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(plain.data(), plain.data() + plain.size());
        ReadObjectFromVector(m.target, bytes);
        EXPECT_TRUE(log.Contains(
            "Mesh 'stored' was stored with indices past the vertex count (5 vertices); it is "
            "left empty."))
            << log.ConsoleText();
        // The vertices go as well as the indices, so a refused mesh is empty as a whole and not
        // half loaded.
        EXPECT_EQ(0u, m.target->GetVertexCount());
        EXPECT_TRUE(m.target->GetIndices().empty());
    }
    // A compressed stream whose counts do not fit together.
    CompressedMesh damaged;
    SharedMeshData* geometry = m.source->AcquireSharedMeshData();
    damaged.Compress(*geometry, 2);
    // Normals take two values per vertex, so this removes one vertex's worth: 8 values for 5
    // vertices.
    damaged.m_Normals.m_NumItems -= 2;
    {
        LogCapture log;
        EXPECT_FALSE(damaged.Decompress(*geometry));
        EXPECT_TRUE(log.Contains("Corrupt compressed mesh"));
    }
    // The target of the refused call is the same geometry that was compressed, and it still has
    // its five vertices: the counts are checked before anything is replaced.
    EXPECT_EQ(5u, geometry->vertexData.GetVertexCount());
    // Bit-less items claim no bytes, so their count is bounded.
    damaged.Compress(*geometry, 2);
    // The earlier damage is undone by compressing again, so the triangle count is the only thing
    // wrong. A default vector with a huge count passes any check of count against data size,
    // because zero bits per item need zero bytes. Unpacked at two bytes an index it would ask for
    // about 4 GB.
    damaged.m_Triangles = PackedBitVector();
    damaged.m_Triangles.m_NumItems = 0x7FFFFFFF;
    {
        LogCapture log;
        EXPECT_FALSE(damaged.Decompress(*geometry));
    }
    geometry->Release();
}

namespace
{
    // An older stored mesh: vertex arrays (version 5) or a vertex block with "m_Skin" (version 8),
    // sub-meshes with the strip flag of their first version.
    class MeshVersionStub : public NamedObject
    {
        LUDEX_DECLARE_OBJECT(MeshVersionStub, NamedObject)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        MeshVersionStub(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        // Static, so it keeps its value from one test to the next and each user sets it first. It
        // must not change between generating the tree and writing the bytes, or the two would
        // carry different versions.
        static int32_t s_Version;
        // Must equal the four vertices written by Transfer for the skin to be kept; a test sets it
        // to 3 to get the mismatch.
        uint32_t skinCount = 4;
    };
    int32_t MeshVersionStub::s_Version = 5;

    struct StubAABB
    {
        Vector3f center = Vector3f(0, 0, 0), extent = Vector3f(0, 0, 0);
        LUDEX_DECLARE_SERIALIZE(AABB)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            MeshVector3Field c{center}, e{extent};
            transfer.Transfer(c, "m_Center");
            transfer.Transfer(e, "m_Extent");
        }
    };

    struct StubSubMesh
    {
        LUDEX_DECLARE_SERIALIZE(SubMesh)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The values are locals, so each transfer writes the same constants and nothing read
            // is kept. The topology says 0 while the strip flag is set: at version 1 the flag
            // decides, and the reader has to turn it into a triangle strip. indexCount also serves
            // as the vertex count, both being 4.
            uint32_t firstByte = 0, indexCount = 4, isTriStrip = 1, zero = 0;
            int32_t topology = 0;
            transfer.SetVersion(1);
            transfer.Transfer(firstByte, "firstByte");
            transfer.Transfer(indexCount, "indexCount");
            transfer.Transfer(topology, "topology");
            transfer.Transfer(zero, "firstVertex");
            transfer.Transfer(indexCount, "vertexCount");
            StubAABB box;
            transfer.Transfer(box, "localAABB");
            transfer.Transfer(isTriStrip, "isTriStrip");
        }
    };

    struct StubWeights
    {
        // All the weight is on bone 2 rather than bone 0, so a default-filled influence cannot
        // pass for one that was read.
        BoneWeights4 value = {{1, 0, 0, 0}, {2, 0, 0, 0}};
        LUDEX_DECLARE_SERIALIZE(BoneWeights4)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            static const char* const kW[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
            static const char* const kB[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(value.weight[i], kW[i]);
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(value.boneIndex[i], kB[i]);
        }
    };

    struct StubVector3
    {
        Vector3f value;
        LUDEX_DECLARE_SERIALIZE(Vector3f)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            MeshVector3Field field{value};
            // The wrapped field's Transfer is called directly and not through transfer.Transfer
            // with a name, so its members sit right under this type with no extra level in the
            // tree.
            field.Transfer(transfer);
        }
    };

    struct StubVector2
    {
        float x = 0, y = 0;
        LUDEX_DECLARE_SERIALIZE(Vector2f)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
        }
    };

    template<class TransferFunction>
    void MeshVersionStub::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(s_Version);
        dynamic_array<StubSubMesh> subMeshes(1, StubSubMesh(), kMemTempAlloc);
        transfer.Transfer(subMeshes, "m_SubMeshes");
        // Format 0 goes with the two bytes per index written below, so the eight bytes hold the
        // indices 0, 1, 2 and 3.
        int32_t indexFormat = 0;
        transfer.Transfer(indexFormat, "m_IndexFormat");
        dynamic_array<uint8_t> indices(kMemTempAlloc);
        for (uint8_t i = 0; i < 4; ++i)
        {
            indices.push_back(i);
            indices.push_back(0);
        }
        transfer.Transfer(indices, "m_IndexBuffer");
        // The byte array could end anywhere, so the stream is aligned before the skin's four-byte
        // values.
        transfer.Align();
        dynamic_array<StubWeights> skin(skinCount, StubWeights(), kMemTempAlloc);
        transfer.Transfer(skin, "m_Skin");
        dynamic_array<StubVector3> vertices(kMemTempAlloc);
        for (int v = 0; v < 4; ++v)
            vertices.push_back(StubVector3{Vector3f(float(v), 1, 2)});
        dynamic_array<StubVector2> uv(4, StubVector2{0.25f, 0.75f}, kMemTempAlloc);
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
    }

    LUDEX_IMPLEMENT_CLASS(MeshVersionStub, NamedObject, 938243, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(MeshVersionStub)

}

// One colour and normals facing away pack into bit-less vectors whose counts follow the vertex count:
// a large mesh of that kind is whole, not corrupt.
TEST(MeshStoredForm, LargeMeshesWithBitlessColoursAndSignsDecompress)
{
    // That is 262145 vertices and 1048580 colour values. The bound that refuses huge bit-less
    // counts in damaged data therefore has to follow the vertex count; a fixed limit of 2^20 would
    // refuse this mesh.
    const uint32_t n = (1u << 18) + 1;  // 4n colour values pass 2^20
    SharedMeshData* geometry = SharedMeshData::Create(kMemGeometry);
    const uint32_t mask = (1u << kVertexPosition) | (1u << kVertexNormal) | (1u << kVertexColor);
    geometry->vertexData.Resize(n, mask, 0, kVertexStreamsAllInStream0, kDefaultChannelFormats);
    for (uint32_t v = 0; v < n; ++v)
    {
        const float position[3] = {float(v % 512), float(v >> 9), 0.0f};
        // Here z is exactly 0 and gets the sign value 0. With every sign 0 the vector needs no
        // bits, which the assertion on m_NormalSigns relies on.
        const float normal[3] = {0.0f, 1.0f, 0.0f};
        std::memcpy(geometry->vertexData.GetChannelData(kVertexPosition, v).data, position, sizeof(position));
        std::memcpy(geometry->vertexData.GetChannelData(kVertexNormal, v).data, normal, sizeof(normal));
        std::memset(geometry->vertexData.GetChannelData(kVertexColor, v).data, 0xFF, 4);
    }
    CompressedMesh compressed;
    compressed.Compress(*geometry, 1);
    // These two are the premise of the test: if either vector took any bits, its count could be
    // checked against its data and the case would not be reached.
    ASSERT_EQ(0, compressed.m_FloatColors.m_BitSize);
    ASSERT_EQ(0, compressed.m_NormalSigns.m_BitSize);
    SharedMeshData* restored = SharedMeshData::Create(kMemGeometry);
    {
        LogCapture log;
        EXPECT_TRUE(compressed.Decompress(*restored));
        EXPECT_FALSE(log.Contains("Corrupt compressed mesh"));
    }
    ASSERT_EQ(n, restored->vertexData.GetVertexCount());
    // The last vertex is looked at because it is the one a cut-off count would lose.
    const uint8_t* color = restored->vertexData.GetChannelData(kVertexColor, n - 1).data;
    EXPECT_EQ(255, color[0]);
    EXPECT_EQ(255, color[3]);
    float normal[3];
    std::memcpy(normal, restored->vertexData.GetChannelData(kVertexNormal, n - 1).data, sizeof(normal));
    EXPECT_LE(normal[2], 0.0f);
    restored->Release();
    geometry->Release();
}

TEST(MeshStoredForm, OlderVersionsConvertVertexArraysSkinAndStripSubMeshes)
{
    ObjectModelTests::EnsureObjectModelStarted();
    MeshVersionStub* stub = ObjectModelTests::NewTestObject<MeshVersionStub>();
    Mesh* mesh = NewStoredMesh();
    // Version 5: positions and UVs only.
    MeshVersionStub::s_Version = 5;
    ReadMeshConverting(*stub, *mesh);
    ASSERT_EQ(4u, mesh->GetVertexCount());
    EXPECT_EQ(Vector3f(3, 1, 2), mesh->GetPositions()[3]);
    EXPECT_EQ(4u, mesh->GetUVs(0).size());
    EXPECT_EQ(0.75f, mesh->GetUVs(0)[2].y);
    // The stub writes no normals or colours, and the missing fields must leave those channels
    // absent rather than zero-filled.
    EXPECT_TRUE(mesh->GetNormals().empty());
    EXPECT_TRUE(mesh->GetColors().empty());
    EXPECT_EQ(Mesh::kTopologyTriangleStrip, mesh->GetSubMesh(0).topology);
    ASSERT_EQ(4u, mesh->GetBoneWeights().size());
    EXPECT_EQ(2, mesh->GetBoneWeights()[3].boneIndex[0]);
    // One weight short of the vertices: the message, and no skin.
    stub->skinCount = 3;
    {
        LogCapture log;
        ReadMeshConverting(*stub, *mesh);
        EXPECT_TRUE(log.Contains("Serialized bone weights have unexpected size"));
        EXPECT_TRUE(mesh->GetBoneWeights().empty());
        EXPECT_EQ(4u, mesh->GetVertexCount());
    }
    Object::DestroyObject(stub);
    Object::DestroyObject(mesh);
}

TEST(MeshStoredForm, BigEndianVertexArraysOfOlderVersionsReadAsStored)
{
    ObjectModelTests::EnsureObjectModelStarted();
    MeshVersionStub* stub = ObjectModelTests::NewTestObject<MeshVersionStub>();
    Mesh* mesh = NewStoredMesh();
    MeshVersionStub::s_Version = 5;
    stub->skinCount = 4;
    TypeTree tree;
    ASSERT_TRUE(GenerateTypeTree(stub, 0, tree));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*stub, bytes);
    size_t pos = 0;
    int32_t indexSize = 4;
    // Swaps the stub's bytes through its own tree. The vertex arrays here are lists of small
    // structures instead of one vertex block, so each float is swapped as a field of its own.
    SwapMeshStreamedForm(tree.Root(), bytes.data(), pos, indexSize, true);
    ASSERT_EQ(bytes.size(), pos);
    MemoryCacheReader reader(bytes);
    SafeBinaryRead read;
    read.Setup(tree.Root(), 0, int64_t(bytes.size()), TransferInstructionFlags::SwapByteOrder, kMemBaseObject);
    read.InitRead(reader);
    mesh->VirtualTransfer(read);
    ASSERT_EQ(4u, mesh->GetVertexCount());
    EXPECT_EQ(Vector3f(3, 1, 2), mesh->GetPositions()[3]);
    ASSERT_EQ(4u, mesh->GetUVs(0).size());
    EXPECT_EQ(0.75f, mesh->GetUVs(0)[2].y);
    // Index 1 is stored as 00 01 in this byte order; read without swapping it would be 256.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3}),
        std::vector<uint32_t>(mesh->GetIndices().begin(), mesh->GetIndices().end()));
    ASSERT_EQ(4u, mesh->GetBoneWeights().size());
    EXPECT_EQ(2, mesh->GetBoneWeights()[3].boneIndex[0]);
    EXPECT_EQ(1.0f, mesh->GetBoneWeights()[3].weight[0]);
    Object::DestroyObject(stub);
    Object::DestroyObject(mesh);
}

TEST(MeshStoredForm, FloatColoursAndTheUpperTextureCoordinateSetsAreKept)
{
    for (uint8_t compression : {uint8_t(0), uint8_t(1)})
    {
        StoredMeshes m;
        FillStoredMesh(*m.source, kIndexFormat16);
        // The first red value is negative, which a byte colour cannot hold, so it can come back
        // only if the float format is kept.
        const ColorRGBAf colors[] = {{-0.5f, 0, 1, 1}, {1, 1, 1, 1}, {0.25f, 0.5f, 0.75f, 1}, {0, 0, 0, 0},
            {1, 0, 0, 1}};
        ASSERT_TRUE(m.source->SetColors(colors, 5));
        // The byte view rounds to the nearest step: 0.25, 0.5 and 0.75 times 255 are 63.75, 127.5
        // and 191.25, giving 64, 128 and 191.
        EXPECT_EQ(ColorRGBA32(64, 128, 191, 255), m.source->GetColors()[2]);
        const Vector2f uv7[] = {{7, 1}, {7, 2}, {7, 3}, {7, 4}, {7, 5}};
        ASSERT_TRUE(m.source->SetUVs(7, uv7, 5));
        m.source->SetMeshCompression(compression);
        ReadThroughFile(*m.source, *m.target);
        ASSERT_EQ(5u, m.target->GetFloatColors().size()) << int(compression);
        // The same tolerance serves both passes: the uncompressed one is exact, and the compressed
        // one spreads its steps over the range from -0.5 to 1.
        EXPECT_NEAR(-0.5f, m.target->GetFloatColors()[0].r, 1e-2f);
        EXPECT_NEAR(0.75f, m.target->GetFloatColors()[2].b, 1e-2f);
        ASSERT_EQ(5u, m.target->GetUVs(7).size());
        EXPECT_NEAR(5.0f, m.target->GetUVs(7)[4].y, 1e-3f);
    }
    // Byte colours given later drop the float ones.
    StoredMeshes m;
    FillStoredMesh(*m.source, kIndexFormat16);
    const ColorRGBAf white[] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    ASSERT_TRUE(m.source->SetColors(white, 5));
    const ColorRGBA32 red[] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255},
        {255, 0, 0, 255}};
    ASSERT_TRUE(m.source->SetColors(red, 5));
    // The channel's format goes back to bytes, so the white float colours set before are not kept
    // next to the red ones.
    EXPECT_EQ(kVertexFormatUNorm8, m.source->GetVertexData().GetChannel(kVertexColor).format);
    // Read as floats, the bytes are divided by 255.
    const dynamic_array<ColorRGBAf> asFloats = m.source->GetFloatColors();
    ASSERT_EQ(5u, asFloats.size());
    EXPECT_EQ(1.0f, asFloats[4].r);
    EXPECT_EQ(0.0f, asFloats[4].g);
    EXPECT_EQ(1.0f, asFloats[4].a);
}

TEST(MeshStoredForm, AReadMeshKeepsTheWholeDimensionByteAndTheStoredDataSize)
{
    StoredMeshes m;
    const Vector3f positions[] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    ASSERT_TRUE(m.source->SetVertices(positions, 3));
    std::vector<uint8_t> bytes = StreamedMeshBytes(*m.source);
    // The position record (after the vertex count and the record count) gets 3 in bits 4-7 ...
    const std::vector<uint8_t> record = {3, 0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 3};
    // The run is the vertex count 3, the record count 14 and the four bytes of the first record,
    // so the dimension is byte 11. Its low four bits stay 3 in 0x33, and the mesh still reads as
    // having three-component positions.
    auto at = std::search(bytes.begin(), bytes.end(), record.begin(), record.end());
    ASSERT_NE(bytes.end(), at);
    at[11] = 0x33;
    // ... and the 36 bytes of data grow to a stored size of 44.
    std::vector<uint8_t> size = {36, 0, 0, 0};
    // A size of 36 alone could match elsewhere in the data, so the first vertex's 12 bytes are
    // added to the search.
    size.insert(size.end(), reinterpret_cast<const uint8_t*>(positions),
        reinterpret_cast<const uint8_t*>(positions) + 12);
    at = std::search(bytes.begin(), bytes.end(), size.begin(), size.end());
    ASSERT_NE(bytes.end(), at);
    at[0] = 44;
    const std::vector<uint8_t> tail = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
    // The tail goes after the 4-byte size and the 36 bytes of vertices. Inserting invalidates the
    // iterator, so the size byte is changed before this.
    bytes.insert(at + 4 + 36, tail.begin(), tail.end());

    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.assign(bytes.data(), bytes.data() + bytes.size());
    ReadObjectFromVector(m.target, stored);
    ASSERT_EQ(3u, m.target->GetVertexCount());
    // Comparing the whole output shows that neither the high bits of the dimension nor the extra
    // eight bytes were normalised away on reading.
    EXPECT_EQ(bytes, StreamedMeshBytes(*m.target));
    // What the upload reads has them too.
    SharedMeshData* shared = m.target->AcquireSharedMeshData();
    EXPECT_EQ(0x33, shared->vertexData.GetChannel(kVertexPosition).dimension);
    ASSERT_EQ(44u, shared->vertexData.GetDataSize());
    EXPECT_EQ(0, std::memcmp(tail.data(), shared->vertexData.GetData() + 36, tail.size()));
    shared->Release();
}

TEST(MeshStoredForm, AMeshWithItsVertexBytesElsewhereKeepsTheWholeDimensionByte)
{
    StoredMeshes m;
    const Vector3f positions[] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    ASSERT_TRUE(m.source->SetVertices(positions, 3));
    std::vector<uint8_t> resource;
    // The vertex bytes go into a separate buffer and the mesh bytes only refer to it by name. That
    // buffer is not handed to the target, so what follows depends on the stored layout alone.
    std::vector<uint8_t> bytes = WriteStreamedMeshBytes(*m.source, "meshes.resS", resource);
    const std::vector<uint8_t> record = {3, 0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 3};
    auto at = std::search(bytes.begin(), bytes.end(), record.begin(), record.end());
    ASSERT_NE(bytes.end(), at);
    at[11] = 0x33;

    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.assign(bytes.data(), bytes.data() + bytes.size());
    ReadObjectFromVector(m.target, stored);
    // Confirms that the target took the streamed path; with the vertex bytes inline, the check
    // would repeat the test before this one.
    ASSERT_TRUE(m.target->IsVertexDataStreamed());
    EXPECT_EQ(bytes, StreamedMeshBytes(*m.target));
    // The layout the upload fills has them too.
    EXPECT_EQ(0x33, m.target->GetBufferChannels().channels[kVertexPosition].dimension);
}
