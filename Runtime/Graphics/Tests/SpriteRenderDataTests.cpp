// The sprite render record: the quad and its mapping, the UV pass and its flags, copy on write,
// GPU buffers, channel writes, and the stored forms (current, and the two older ones converted).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/SpriteDataAccess.h"
#include "Runtime/Graphics/SpriteRenderData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/SpriteRenderDataWriter.h"

namespace
{
    // Objects can be produced only once the object model runs, so SetUp starts it. The fixture
    // tracks a single texture and destroys it in TearDown, which means MakeTexture is to be called
    // at most once per test.
    struct SpriteRDTest : ::testing::Test
    {
        void SetUp() override { ObjectModelTests::EnsureObjectModelStarted(); }
        void TearDown() override
        {
            if (texture)
                Object::DestroyObject(texture);
        }
        Texture2D* MakeTexture()
        {
            texture = static_cast<Texture2D*>(
                Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            // The size matches the 100 x 50 rectangle used by most quads here, so their UVs span
            // the full range from 0 to 1.
            texture->InitTexture(100, 50, kTexFormatRGBA32);
            return texture;
        }
        Texture2D* texture = nullptr;
    };

    // Collects one float channel of all vertices into a flat list, vertex after vertex. With three
    // components, entry 3 is the x of vertex 1, an index several tests use. The stride is followed
    // because a stream may interleave channels.
    std::vector<float> SpriteRDChannel(const SharedMeshData& mesh, int channel, int components)
    {
        std::vector<float> out;
        const StridedPointer p = mesh.vertexData.GetChannelData(channel, 0);
        for (uint32_t v = 0; v < mesh.vertexData.GetVertexCount(); ++v)
            for (int c = 0; c < components; ++c)
            {
                float value;
                // Copied bytewise, so the address needs no float alignment.
                std::memcpy(&value, p.data + v * p.stride + c * 4, 4);
                out.push_back(value);
            }
        return out;
    }

    // Flattens each matrix to 16 floats, so comparing two lists also compares the number and order
    // of the poses.
    std::vector<float> SpriteRDBindPoses(const SharedMeshData& mesh)
    {
        std::vector<float> out;
        for (const Matrix4x4f& m : mesh.bindPoses)
            out.insert(out.end(), m.GetPtr(), m.GetPtr() + 16);
        return out;
    }

    // The index buffer is raw bytes holding 16-bit indices, hence half as many entries as bytes.
    std::vector<uint16_t> SpriteRDIndices(const SharedMeshData& mesh)
    {
        std::vector<uint16_t> out(mesh.indexBuffer.size() / 2);
        std::memcpy(out.data(), mesh.indexBuffer.data(), out.size() * 2);
        return out;
    }

}

// Half of 100 x 50 is 50 x 25, and at 100 pixels per unit the corners lie at 0.5 and 0.25 around
// the centre. Vertices run top left, top right, bottom left, bottom right, and the two triangles
// share the edge between 1 and 2.
TEST_F(SpriteRDTest, QuadCornersAndMappingFollowTheRectanglePivotAndScale)
{
    SpriteRenderData data(kMemSprites);
    // A new record starts with both passes due, so neither UVs nor buffers count as current before
    // they are first built.
    EXPECT_TRUE(data.uvDirty && data.buffersDirty);
    EXPECT_EQ(Vector2f(-1, -1), data.atlasRectOffset);
    EXPECT_EQ(Vector4f(1, 0, 1, 0), data.uvTransform);
    data.GenerateQuad(Rectf(0, 0, 100, 50), Vector2f(0, 0), 100.0f);
    const SharedMeshData& mesh = *data.GetSharedMesh();
    EXPECT_EQ((std::vector<float>{-0.5f, 0.25f, 0, 0.5f, 0.25f, 0, -0.5f, -0.25f, 0, 0.5f, -0.25f, 0}),
        SpriteRDChannel(mesh, kVertexPosition, 3));
    // Scale and offset per axis: a position times 100, plus 50 or 25, gives the pixel inside the
    // rectangle.
    EXPECT_EQ(Vector4f(100, 50, 100, 25), data.uvTransform);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), SpriteRDIndices(mesh));
    ASSERT_EQ(1u, mesh.subMeshes.size());
    EXPECT_EQ(6u, mesh.subMeshes[0].indexCount);
    EXPECT_EQ(4u, mesh.subMeshes[0].vertexCount);
    // Position alone in stream 0, texcoord0 in stream 1.
    EXPECT_EQ(0, mesh.vertexData.GetChannel(kVertexPosition).stream);
    EXPECT_EQ(1, mesh.vertexData.GetChannel(kVertexTexCoord0).stream);
}

TEST_F(SpriteRDTest, QuadCornersAreDividedByPixelsPerUnit)
{
    // 30 / 100 and 30 * (1 / 100) are different floats.
    SpriteRenderData data(kMemSprites);
    data.GenerateQuad(Rectf(0, 0, 60, 140), Vector2f(0, 0), 100.0f);
    const std::vector<float> positions = SpriteRDChannel(*data.GetSharedMesh(), kVertexPosition, 3);
    // Volatile makes the division happen at run time, so the expected value is a true quotient.
    // The comparison below is exact and would notice the last bit.
    volatile float ppu = 100.0f;
    const float x = 30.0f / ppu, y = 70.0f / ppu;
    EXPECT_EQ((std::vector<float>{-x, y, 0, x, y, 0, -x, -y, 0, x, -y, 0}), positions);
}

// With a scale of 0 a plain division would produce infinities. All twelve position floats are
// expected to be 0 instead, and the mesh still has its four vertices.
TEST_F(SpriteRDTest, QuadWithoutPixelsPerUnitCollapsesToThePivotInsteadOfInfinities)
{
    SpriteRenderData data(kMemSprites);
    data.GenerateQuad(Rectf(0, 0, 100, 50), Vector2f(10, 5), 0.0f);
    const SharedMeshData& mesh = *data.GetSharedMesh();
    EXPECT_EQ(std::vector<float>(12, 0.0f), SpriteRDChannel(mesh, kVertexPosition, 3));
    // The scales are 0, but the offsets are still derived: centre plus pivot, 50 + 10 = 60 and 25
    // + 5 = 30.
    EXPECT_EQ(Vector4f(0, 60, 0, 30), data.uvTransform);
    EXPECT_EQ(4u, mesh.subMeshes[0].vertexCount);
}

// The three outline points lie on one line, so no triangle can come out. The sprite must still be
// drawable, and the ordinary quad takes the place of the empty mesh.
TEST_F(SpriteRDTest, TightMeshWithoutTrianglesBecomesTheQuadOverTheWholeRectangle)
{
    SpriteRenderData data(kMemSprites);
    data.texture = MakeTexture();
    // A flat outline: it has bounds but no area to triangulate.
    dynamic_array<dynamic_array<Vector2f>> outlines(kMemTempAlloc);
    outlines.resize_initialized(1);
    outlines[0].push_back(Vector2f(-10, 0));
    outlines[0].push_back(Vector2f(0, 0));
    outlines[0].push_back(Vector2f(10, 0));
    Rectf traced(0, 0, 100, 50);
    data.GenerateTightMesh(Rectf(0, 0, 100, 50), Vector2f(0, 0), 0, traced, false, &outlines, 100.0f, 1.0f);
    const SharedMeshData& mesh = *data.GetSharedMesh();
    EXPECT_EQ(std::vector<uint16_t>({0, 1, 2, 2, 1, 3}), SpriteRDIndices(mesh));
    ASSERT_EQ(1u, mesh.subMeshes.size());
    EXPECT_EQ(4u, mesh.subMeshes[0].vertexCount);
    // The rectangle is passed in and out; after the fallback it has to describe the whole quad and
    // not the flat outline.
    EXPECT_EQ(Rectf(0, 0, 100, 50), traced);
    // New geometry makes both the UVs and the GPU buffers outdated, also when it comes from the
    // fallback.
    EXPECT_TRUE(data.uvDirty);
    EXPECT_TRUE(data.buffersDirty);
}

// Walks through the three outcomes of the UV pass in order: no texture, held back by the skip bit,
// and forced. Only the forced call clears the dirty flag.
TEST_F(SpriteRDTest, UVPassNeedsATextureAndHonoursTheSkipBit)
{
    SpriteRenderData data(kMemSprites);
    data.GenerateQuad(Rectf(0, 0, 100, 50), Vector2f(0, 0), 100.0f);
    data.textureRect = Rectf(0, 0, 100, 50);
    // No texture: nothing changes and the pass stays due.
    data.GenerateUVs(false, Vector2f(0.5f, 0.5f), Rectf(0, 0, 100, 50));
    EXPECT_TRUE(data.uvDirty);

    data.texture = PPtr<Texture2D>(MakeTexture());
    data.settingsRaw |= SpriteRenderData::kSettingsSkipUVUpdate;
    data.GenerateUVs(false, Vector2f(0.5f, 0.5f), Rectf(0, 0, 100, 50));
    EXPECT_TRUE(data.uvDirty) << "the skip bit holds an unforced pass";
    EXPECT_NE(0u, data.settingsRaw & SpriteRenderData::kSettingsSkipUVUpdate);
    data.GenerateUVs(true, Vector2f(0.5f, 0.5f), Rectf(0, 0, 100, 50));
    EXPECT_FALSE(data.uvDirty);
    EXPECT_TRUE(data.buffersDirty);
    // A forced pass also uses up the skip bit, so later unforced passes are no longer held.
    EXPECT_EQ(0u, data.settingsRaw & SpriteRenderData::kSettingsSkipUVUpdate);
    // Vertex 0 at (-0.5, 0.25) maps to pixel -0.5 * 100 + 50 = 0 and 0.25 * 100 + 25 = 50. Divided
    // by the 100 x 50 texture that is (0, 1).
    EXPECT_EQ((std::vector<float>{0, 1, 1, 1, 0, 0, 1, 0}),
        SpriteRDChannel(*data.GetSharedMesh(), kVertexTexCoord0, 2));
}

TEST_F(SpriteRDTest, AWriterCopiesABlockThatARenderJobHolds)
{
    SpriteRenderData data(kMemSprites);
    data.GenerateQuad(Rectf(0, 0, 100, 50), Vector2f(0, 0), 100.0f);
    SharedMeshData* held = data.AcquireSharedMeshData();
    // One reference belongs to the record and one to the holder. A count above 1 is what forces
    // the next writer to copy.
    EXPECT_EQ(2, held->GetRefCount());
    data.GenerateQuad(Rectf(0, 0, 200, 200), Vector2f(0, 0), 100.0f);
    // The record moved to a new block and gave up its reference to the old one, leaving the holder
    // as sole owner.
    EXPECT_NE(held, data.GetSharedMesh());
    EXPECT_EQ(1, held->GetRefCount());
    // Entry 3 is the x of vertex 1: half of 100 pixels is 0.5 units in the old block, half of 200
    // is 1.0 in the new one.
    EXPECT_FLOAT_EQ(0.5f, SpriteRDChannel(*held, kVertexPosition, 3)[3]) << "the job's geometry is unchanged";
    EXPECT_FLOAT_EQ(1.0f, SpriteRDChannel(*data.GetSharedMesh(), kVertexPosition, 3)[3]);
    // This is the last reference to the old block, so the test has to give it back.
    held->Release();
}

TEST_F(SpriteRDTest, ACopiedBlockWithoutVerticesKeepsItsChannels)
{
    SpriteRenderData data(kMemSprites);
    data.GenerateQuad(Rectf(0, 0, 100, 50), Vector2f(0, 0), 100.0f);
    // Done before the block is shared, so this edit happens in place. The resize removes the
    // vertices but leaves the channel layout and the indices.
    data.GetWritableMesh().ResizeSpriteVertices(0);
    SharedMeshData* held = data.AcquireSharedMeshData();
    // Now that the block is held twice, asking for write access makes the copy. A copy driven by
    // vertex bytes alone would have nothing to carry over here, yet the layout has to survive for
    // a later resize.
    const SharedMeshData& copy = data.GetWritableMesh();
    ASSERT_NE(held, &copy);
    EXPECT_TRUE(copy.vertexData.HasChannel(kVertexPosition));
    EXPECT_TRUE(copy.vertexData.HasChannel(kVertexTexCoord0));
    EXPECT_EQ(held->vertexData.GetStream(1).stride, copy.vertexData.GetStream(1).stride);
    EXPECT_EQ(std::vector<uint16_t>({0, 1, 2, 2, 1, 3}), SpriteRDIndices(copy));
    held->Release();
}

TEST_F(SpriteRDTest, GPUBuffersMirrorTheMeshOnlyForWhatItHas)
{
    // Declared before the record, so the device outlives the record and the buffers created
    // through it.
    ScopedRecordingGfxDevice device;
    SpriteRenderData data(kMemSprites);
    data.GenerateQuad(Rectf(0, 0, 100, 50), Vector2f(0, 0), 100.0f);
    data.UpdateGPUBuffers();
    EXPECT_FALSE(data.buffersDirty);
    ASSERT_NE(nullptr, data.GetIndexBuffer());
    // Six 16-bit indices make 12 bytes. Four positions of three floats make 48, and four texcoords
    // of two floats make 32.
    EXPECT_EQ(12u, data.GetIndexBuffer()->GetSize());
    ASSERT_NE(nullptr, data.GetVertexBuffer(0));
    EXPECT_EQ(48u, data.GetVertexBuffer(0)->GetSize());
    ASSERT_NE(nullptr, data.GetVertexBuffer(1));
    EXPECT_EQ(32u, data.GetVertexBuffer(1)->GetSize());
    // The mesh has channels in streams 0 and 1 alone, so the next stream gets no buffer.
    EXPECT_EQ(nullptr, data.GetVertexBuffer(2));
    // Plain static buffers, as the mesh's own: no device buffer identifier is taken for them.
    for (GfxBuffer* buffer : {data.GetIndexBuffer(), data.GetVertexBuffer(0), data.GetVertexBuffer(1)})
    {
        EXPECT_EQ(0u, buffer->GetDesc().bufferID);
        EXPECT_EQ(0u, buffer->GetDesc().usage);
    }

    // Without indices there is no index buffer; without vertices no vertex buffer.
    data.GetWritableMesh().indexBuffer.clear();
    data.InvalidateBuffers();
    // Invalidating already drops the buffer; the following update must not bring it back, because
    // there are no index bytes to upload.
    EXPECT_EQ(nullptr, data.GetIndexBuffer());
    data.UpdateGPUBuffers();
    EXPECT_EQ(nullptr, data.GetIndexBuffer());
    EXPECT_NE(nullptr, data.GetVertexBuffer(0));
    // Zero vertices and no channels: the vertex buffer that survived the previous update has to
    // disappear now.
    data.GetWritableMesh().vertexData.Resize(0, 0, 0, kVertexStreamsSplitPositionNormalTangent, kDefaultChannelFormats);
    data.InvalidateBuffers();
    data.UpdateGPUBuffers();
    EXPECT_EQ(nullptr, data.GetVertexBuffer(0));
    data.Release();
}

// Writing blend weights adds two channels at once, since each value carries weights and bone
// indices together. The vertex data is laid out anew for that, and the existing channels must be
// carried across.
TEST_F(SpriteRDTest, ChannelWritesAddBlendChannelsAndRefuseUnknownChannels)
{
    SpriteRenderData data(kMemSprites);
    data.GenerateQuad(Rectf(0, 0, 100, 50), Vector2f(0, 0), 100.0f);
    SharedMeshData& mesh = data.GetWritableMesh();
    BoneWeights4 weights[4];
    for (int v = 0; v < 4; ++v)
        weights[v] = BoneWeights4{{0.5f, 0.25f, 0.25f, 0}, {v, v + 1, v + 2, 0}};
    EXPECT_TRUE(SpriteDataAccess::SetChannelData(mesh, kVertexBlendWeight, weights, 4));
    EXPECT_TRUE(mesh.vertexData.HasChannel(kVertexBlendWeight));
    EXPECT_TRUE(mesh.vertexData.HasChannel(kVertexBlendIndices));
    EXPECT_FLOAT_EQ(0.5f, SpriteRDChannel(mesh, kVertexPosition, 3)[3]) << "positions survive the resize";
    const StridedPointer indices = mesh.vertexData.GetChannelData(kVertexBlendIndices, 3);
    int32_t index;
    // The second of four bone indices of vertex 3, 4 bytes into the value. It was set to v + 1,
    // which is 4.
    std::memcpy(&index, indices.data + 4, 4);
    EXPECT_EQ(4, index);

    // Two numbers that are no channel, and the blend indices, which are written through the
    // weights and refused on their own. Each refusal returns false and logs exactly one error.
    for (int channel : {14, -1, int(kVertexBlendIndices)})
    {
        LogCapture log;
        EXPECT_FALSE(SpriteDataAccess::SetChannelData(mesh, channel, weights, 4)) << channel;
        ASSERT_EQ(1u, log.Messages().size()) << channel;
        EXPECT_EQ("Trying to write to an invalid channel from Sprite", log.Messages()[0]);
        // The reported file, line and severity are part of the expectation, not just the message
        // text.
        EXPECT_EQ("Runtime/2D/Common/SpriteDataAccess", log.Entries()[0].file);
        EXPECT_EQ(211, log.Entries()[0].line);
        EXPECT_EQ(LogType_Error, log.Entries()[0].type);
    }
    LogCapture log;
    // Three values cannot fill four vertices. The refusal comes before the channel is added, so no
    // half-filled normals remain.
    EXPECT_FALSE(SpriteDataAccess::SetChannelData(mesh, kVertexNormal, weights, 3)) << "fewer values than vertices";
    EXPECT_FALSE(mesh.vertexData.HasChannel(kVertexNormal));
}

TEST_F(SpriteRDTest, StreamedFormRestoresEveryField)
{
    SpriteRenderData written(kMemSprites);
    written.GenerateQuad(Rectf(0, 0, 100, 50), Vector2f(10, 5), 100.0f);
    written.texture = PPtr<Texture2D>(MakeTexture());
    // The fields get values that differ from one another and from a new record's defaults, so a
    // skipped or swapped field shows up in the comparison.
    written.textureRect = Rectf(1, 2, 30, 40);
    written.textureRectOffset = Vector2f(3, 4);
    written.settingsRaw = 0x45;
    written.downscaleMultiplier = 0.5f;
    Matrix4x4f bindPose;
    bindPose.SetTRS(Vector3f(1, 2, 3), Quaternionf::identity, Vector3f(2, 2, 2));
    // Two poses, one identity and one not, so that both the count and the order have to survive.
    written.GetSharedMesh()->bindPoses.push_back(Matrix4x4f::identity);
    written.GetSharedMesh()->bindPoses.push_back(bindPose);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        written.Transfer(write);
        // The writer caches its output; completing it is what makes the byte array whole before it
        // is read back.
        write.GetCachedWriter().CompleteWriting();
    }
    SpriteRenderData read(kMemSprites);
    // Held across the read so that the block has two owners. Reading has to fill a block of its
    // own, or the holder would see its mesh change.
    SharedMeshData* other = read.AcquireSharedMeshData();
    {
        MemoryCacheReader source(bytes);
        StreamedReadTransfer transfer(0, kMemTempAlloc);
        transfer.GetCachedReader().InitRead(source, 0, bytes.size());
        read.Transfer(transfer);
    }
    EXPECT_EQ(0u, other->vertexData.GetVertexCount()) << "another holder keeps the old block";
    other->Release();
    EXPECT_EQ(written.texture, read.texture);
    EXPECT_EQ(Rectf(1, 2, 30, 40), read.textureRect);
    EXPECT_EQ(Vector2f(3, 4), read.textureRectOffset);
    // This offset was left alone in the written record, so the default itself has to come back.
    EXPECT_EQ(Vector2f(-1, -1), read.atlasRectOffset);
    EXPECT_EQ(0x45u, read.settingsRaw);
    EXPECT_EQ(written.uvTransform, read.uvTransform);
    EXPECT_EQ(0.5f, read.downscaleMultiplier);
    EXPECT_EQ(SpriteRDChannel(*written.GetSharedMesh(), kVertexPosition, 3),
        SpriteRDChannel(*read.GetSharedMesh(), kVertexPosition, 3));
    EXPECT_EQ(SpriteRDIndices(*written.GetSharedMesh()), SpriteRDIndices(*read.GetSharedMesh()));
    // The geometry was just replaced, so any GPU buffers must be built again.
    EXPECT_TRUE(read.buffersDirty);
    EXPECT_EQ(SpriteRDBindPoses(*written.GetSharedMesh()), SpriteRDBindPoses(*read.GetSharedMesh()));

    // The converting reader keeps them too.
    TypeTree tree;
    // The same record in its stored form with a type tree. The converting reader uses that tree to
    // find the fields, a different route from the streamed read above.
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    WriteSpriteRenderDataCurrent(written, tree, stored);
    SpriteRenderData converted(kMemSprites);
    ReadSpriteRenderDataConverting(converted, tree, stored.data(), stored.size());
    EXPECT_EQ(SpriteRDBindPoses(*written.GetSharedMesh()), SpriteRDBindPoses(*converted.GetSharedMesh()));
}

// Every array of the record is followed by an alignment mark in its type tree.
TEST_F(SpriteRDTest, TypeTreeMarksEveryArrayAligned)
{
    SpriteRenderData data(kMemSprites);
    data.GenerateQuad(Rectf(0, 0, 10, 10), Vector2f(0, 0), 1.0f);
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteSpriteRenderDataCurrent(data, tree, bytes);
    struct Field
    {
        const char* name;
        uint32_t metaFlags;
    };
    // The two entries with 0 are no arrays and serve as the counter-check: the mark must not
    // appear on them.
    const Field fields[] = {{"texture", 0}, {"secondaryTextures", TransferMetaFlags::AlignAfter},
        {"m_SubMeshes", TransferMetaFlags::AlignAfter | 1}, {"m_IndexBuffer", TransferMetaFlags::AlignAfter | 1},
        {"m_Bindpose", TransferMetaFlags::AlignAfter | 1}, {"textureRect", 0}};
    for (const Field& field : fields)
    {
        const TypeTreeNode* found = nullptr;
        // Level 1 holds the direct fields of the record, so a field of the same name nested deeper
        // is not mistaken for it.
        for (const TypeTreeNode& node : tree.data->nodes)
            if (node.level == 1 && std::strcmp(tree.GetString(node.nameStrOffset), field.name) == 0)
                found = &node;
        ASSERT_NE(nullptr, found) << field.name;
        // The flag about aligned children is masked out, so that just the marks set on the field
        // itself are compared.
        EXPECT_EQ(field.metaFlags, found->metaFlags & ~uint32_t(TransferMetaFlags::ChildAligns)) << field.name;
    }
    // The streamed bytes stay as they were: every array already ends on four bytes.
    SpriteRenderData read(kMemSprites);
    // Reading back with the marked tree shows that the reader and the writer agree on where each
    // array ends.
    ReadSpriteRenderDataConverting(read, tree, bytes.data(), bytes.size());
    EXPECT_EQ(4u, read.GetSharedMesh()->vertexData.GetVertexCount());
    EXPECT_EQ(data.uvTransform, read.uvTransform);
}

// The oldest form stores interleaved vertices and a plain index list and knows no submeshes.
// Reading splits the vertices into channels and makes one submesh covering the 6 indices and 4
// vertices.
TEST_F(SpriteRDTest, VersionOneVerticesAndIndicesBecomeOneSubmesh)
{
    const std::vector<SpriteRenderDataOldVertex> vertices = {{{-1, 1, 0}, {0, 1}}, {{1, 1, 0}, {1, 1}},
        {{-1, -1, 0}, {0, 0}}, {{1, -1, 0}, {1, 0}}};
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteSpriteRenderDataVersion1(vertices, {0, 1, 2, 2, 1, 3}, Rectf(1, 2, 3, 4), 5, tree, bytes);
    SpriteRenderData read(kMemSprites);
    ReadSpriteRenderDataConverting(read, tree, bytes.data(), bytes.size());
    const SharedMeshData& mesh = *read.GetSharedMesh();
    EXPECT_EQ(4u, mesh.vertexData.GetVertexCount());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), SpriteRDIndices(mesh));
    ASSERT_EQ(1u, mesh.subMeshes.size());
    EXPECT_EQ(6u, mesh.subMeshes[0].indexCount);
    EXPECT_EQ(4u, mesh.subMeshes[0].vertexCount);
    EXPECT_EQ((std::vector<float>{-1, 1, 0, 1, 1, 0, -1, -1, 0, 1, -1, 0}), SpriteRDChannel(mesh, kVertexPosition, 3));
    EXPECT_EQ((std::vector<float>{0, 1, 1, 1, 0, 0, 1, 0}), SpriteRDChannel(mesh, kVertexTexCoord0, 2));
    EXPECT_EQ(Rectf(1, 2, 3, 4), read.textureRect);
    EXPECT_EQ(5u, read.settingsRaw);

    // Without vertices the mesh is left as it was; indices past the vertices drop the mesh.
    TypeTree emptyTree;
    // Three indices with no vertices: there is no mesh to convert, so the quad generated
    // beforehand stays, with its 4 vertices.
    WriteSpriteRenderDataVersion1({}, {0, 1, 2}, Rectf(0, 0, 1, 1), 0, emptyTree, bytes);
    SpriteRenderData keep(kMemSprites);
    keep.GenerateQuad(Rectf(0, 0, 10, 10), Vector2f(0, 0), 1.0f);
    ReadSpriteRenderDataConverting(keep, emptyTree, bytes.data(), bytes.size());
    EXPECT_EQ(4u, keep.GetSharedMesh()->vertexData.GetVertexCount());
    TypeTree farTree;
    // Four vertices allow indices 0 to 3, and 9 points past them. The record notes the refusal in
    // a flag that callers can test.
    WriteSpriteRenderDataVersion1(vertices, {0, 1, 9}, Rectf(0, 0, 1, 1), 0, farTree, bytes);
    ReadSpriteRenderDataConverting(keep, farTree, bytes.data(), bytes.size());
    EXPECT_TRUE(keep.meshRefused);
}

// This form keeps the skin in a list apart from the vertices. It is taken over when it has one
// entry per vertex; three entries for four vertices are dropped while the mesh itself is kept.
TEST_F(SpriteRDTest, VersionTwoSkinOfTheVertexCountBecomesBlendChannels)
{
    for (const size_t count : {size_t(4), size_t(3)})
    {
        SpriteRenderData source(kMemSprites);
        source.GenerateQuad(Rectf(0, 0, 100, 50), Vector2f(0, 0), 100.0f);
        std::vector<BoneWeights4> skin;
        for (size_t i = 0; i < count; ++i)
            skin.push_back(BoneWeights4{{1, 0, 0, 0}, {int32_t(i), 0, 0, 0}});
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteSpriteRenderDataVersion2(source, skin, tree, bytes);
        SpriteRenderData read(kMemSprites);
        ReadSpriteRenderDataConverting(read, tree, bytes.data(), bytes.size());
        const SharedMeshData& mesh = *read.GetSharedMesh();
        EXPECT_EQ(4u, mesh.vertexData.GetVertexCount()) << count;
        EXPECT_EQ(count == 4, mesh.vertexData.HasChannel(kVertexBlendWeight)) << count;
        EXPECT_EQ(count == 4, mesh.vertexData.HasChannel(kVertexBlendIndices)) << count;
    }

    // An empty mesh matches an empty (or absent) skin: it takes the blend channels without vertices.
    {
        SpriteRenderData source(kMemSprites);
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteSpriteRenderDataVersion2(source, {}, tree, bytes);
        SpriteRenderData read(kMemSprites);
        ReadSpriteRenderDataConverting(read, tree, bytes.data(), bytes.size());
        // A record that was never given geometry still reads back as a mesh block, not as a null
        // pointer.
        ASSERT_NE(nullptr, read.GetSharedMesh());
        EXPECT_EQ(0u, read.GetSharedMesh()->vertexData.GetVertexCount());
        EXPECT_TRUE(read.GetSharedMesh()->vertexData.HasChannel(kVertexBlendWeight));
        EXPECT_TRUE(read.GetSharedMesh()->vertexData.HasChannel(kVertexBlendIndices));
    }

    // A stored channel offset past its stream's vertex is refused, not read past the bytes when the skin is added.
    SpriteRenderData source(kMemSprites);
    source.GenerateQuad(Rectf(0, 0, 100, 50), Vector2f(0, 0), 100.0f);
    VertexData& vertices = source.GetSharedMesh()->vertexData;
    VertexChannelsInfo channels = vertices.GetChannels();
    // The texcoord stream is 4 * 8 = 32 bytes long, so an offset moved by 200 lies far outside it.
    channels.channels[kVertexTexCoord0].offset = uint8_t(channels.channels[kVertexTexCoord0].offset + 200);
    vertices.SetChannelsAndCount(channels, vertices.GetVertexCount());
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // A skin of matching size is supplied on purpose: adding it makes the reader rearrange the
    // vertex data, and that is the step which would follow the bad offset.
    WriteSpriteRenderDataVersion2(source, std::vector<BoneWeights4>(4, BoneWeights4{{1, 0, 0, 0}, {0, 0, 0, 0}}), tree,
        bytes);
    SpriteRenderData read(kMemSprites);
    // The refusal may log; the capture keeps those messages out of the test output.
    LogCapture quiet;
    ReadSpriteRenderDataConverting(read, tree, bytes.data(), bytes.size());
    const SharedMeshData* refused = read.GetSharedMesh();
    // Either no mesh or an empty one is accepted, so the reader is free in how it refuses.
    EXPECT_TRUE(refused == nullptr || refused->vertexData.GetVertexCount() == 0);
    EXPECT_TRUE(read.IsMeshConsistent());
}

// Changes one byte at a time in all three stored forms and reads the result. What a damaged form
// turns into is left open; the mesh just has to be consistent afterwards.
TEST_F(SpriteRDTest, MutatedStoredFormsNeverLeaveAnInconsistentMesh)
{
    SpriteRenderData source(kMemSprites);
    source.GenerateQuad(Rectf(0, 0, 100, 50), Vector2f(0, 0), 100.0f);
    TypeTree trees[3];
    dynamic_array<uint8_t> forms[3] = {dynamic_array<uint8_t>(kMemTempAlloc), dynamic_array<uint8_t>(kMemTempAlloc),
        dynamic_array<uint8_t>(kMemTempAlloc)};
    WriteSpriteRenderDataVersion1({{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {1, 0}}, {{0, 1, 0}, {0, 1}}}, {0, 1, 2},
        Rectf(0, 0, 1, 1), 0, trees[0], forms[0]);
    WriteSpriteRenderDataVersion2(source, std::vector<BoneWeights4>(4, BoneWeights4{{1, 0, 0, 0}, {0, 0, 0, 0}}),
        trees[1], forms[1]);
    WriteSpriteRenderDataCurrent(source, trees[2], forms[2]);
    // One record is used for all rounds, so each read starts from whatever the damaged one before
    // it left behind.
    SpriteRenderData read(kMemSprites);
    read.texture = PPtr<Texture2D>(MakeTexture());
    LogCapture quiet;
    for (int f = 0; f < 3; ++f)
        for (size_t i = 0; i < forms[f].size(); ++i)
        {
            // A new copy each time, so that exactly one position is changed per round and damage
            // does not add up.
            dynamic_array<uint8_t> mutated(forms[f]);
            // The mask varies with the position: 0xA5 for byte 0, 0xA6 for byte 1. It wraps to 0
            // at i = 91, which leaves that byte as it was.
            mutated[i] ^= uint8_t(0xA5 + i);
            // Every seventh round also cuts the end off: i = 14 drops 7 bytes and i = 0 drops
            // none. The cut is smaller than the form, so some bytes always remain.
            ReadSpriteRenderDataConverting(read, trees[f], mutated.data(), mutated.size() - (i % 7 == 0 ? i / 2 : 0));
            EXPECT_TRUE(read.IsMeshConsistent()) << f << " " << i;
            // The forced UV pass works on whatever mesh was accepted, so a wrong verdict of the
            // consistency check can surface as a bad access.
            read.GenerateUVs(true, Vector2f(0.5f, 0.5f), Rectf(0, 0, 100, 50));
        }
}
