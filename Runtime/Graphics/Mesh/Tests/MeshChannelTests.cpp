// Vertex channels in any format and dimension of the layout: typed access, stored forms kept byte for
// byte, converting readers, and the skin queries that read the channels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/PixelPacking.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshCombiner.h"
#include "Runtime/Graphics/Mesh/Tests/MeshStoredFormTestSupport.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/RecordingGfxDevice.h"

using namespace MeshStoredFormTests;

namespace
{
    // Every component is a multiple of 0.5 and exact as a half float, so tests can compare with
    // equality after storing positions as halves. The extremes are x -0.5 to 1, y 0 to 2 and z 0
    // to 4, which puts the centre of the bounds at (0.25, 1, 2).
    const Vector3f kChannelPositions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {-0.5f, 1, 4}};
}

TEST(MeshChannels, EveryFormatAndDimensionIsReachedInPlaceAndSurvivesALoad)
{
    for (uint8_t format = 0; format < kVertexFormatCount; ++format)
        for (uint8_t dimension = 1; dimension <= 4; ++dimension)
        {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << " dimension " << int(dimension));
            // A new pair for each combination, so no layout or data from the previous format and
            // dimension can carry over.
            StoredMeshes meshes;
            ChannelFormats formats = kDefaultChannelFormats;
            formats.channels[kVertexTexCoord0 + 2] = {format, dimension};
            // The tested channel is not the first texture coordinate, so the layout has to cope
            // with the gap of absent channels between it and the position.
            const uint32_t channels = (1u << kVertexPosition) | (1u << (kVertexTexCoord0 + 2));
            meshes.source->ResizeVertices(4, channels, formats);
            ASSERT_TRUE(meshes.source->SetVertices(kChannelPositions, 4));
            const int channel = kVertexTexCoord0 + 2;
            const VertexChannelFormat asked = VertexChannelFormat(format);
            const StridedPointer place = GetTypedChannelData(*meshes.source, channel, asked, dimension);
            ASSERT_NE(nullptr, place.data);
            const uint32_t size = dimension * GetVertexFormatSize(format);
            // Position is three 4-byte floats, and the tested channel is expected to follow
            // without padding. Three half floats take 6 bytes, so that stride is 18.
            EXPECT_EQ(12 + size, place.stride);
            // Another format, more components or an absent channel: nothing.
            const VertexChannelFormat other = VertexChannelFormat((format + 1) % kVertexFormatCount);
            // The modulo wraps the last format round to the first, so the mismatched request still
            // names a valid format.
            EXPECT_EQ(nullptr, GetTypedChannelData(*meshes.source, channel, other, dimension).data);
            // At dimension 4 this asks for five components, one more than the channel stores. A
            // refused request reports a zero stride as well as a null pointer.
            EXPECT_EQ(0u, GetTypedChannelData(*meshes.source, channel, asked, dimension + 1).stride);
            EXPECT_EQ(0u, GetTypedChannelData(*meshes.source, kVertexNormal, asked, 1).stride);
            // The pattern differs by vertex and by byte, so swapped components or a wrong stride
            // show up. The sum wraps at 256: vertex 3, byte 15 would be 277 and is stored as 21.
            for (uint32_t v = 0; v < 4; ++v)
                for (uint32_t b = 0; b < size; ++b)
                    place.data[v * place.stride + b] = uint8_t(v * 37 + b * 11 + 1);

            ReadThroughFile(*meshes.source, *meshes.target);
            const StridedPointer loaded = GetTypedChannelData(*meshes.target, channel, asked, dimension);
            ASSERT_NE(nullptr, loaded.data);
            // Raw bytes are compared because the pattern can form any bit pattern of the format,
            // including a NaN, which is unequal to itself as a float. Each side steps by its own
            // stride.
            for (uint32_t v = 0; v < 4; ++v)
                EXPECT_EQ(0, std::memcmp(place.data + v * place.stride, loaded.data + v * loaded.stride, size));
            // The position shares the vertex with the tested channel, so this catches channel data
            // spilling over its neighbour.
            EXPECT_EQ(meshes.source->GetPositions()[3], meshes.target->GetPositions()[3]);
        }
}

TEST(MeshChannels, HalfPositionsAndWideTextureCoordinatesSaveByteIdenticalAfterALoad)
{
    StoredMeshes meshes;
    ChannelFormats formats = kDefaultChannelFormats;
    // The source positions have three components and the channel four, so writing them has to both
    // convert to half and widen.
    formats.channels[kVertexPosition] = {kVertexFormatFloat16, 4};
    formats.channels[kVertexTexCoord0 + 1] = {kVertexFormatFloat16, 2};
    meshes.source->ResizeVertices(4, (1u << kVertexPosition) | (1u << (kVertexTexCoord0 + 1)), formats);
    ASSERT_TRUE(meshes.source->SetVertices(kChannelPositions, 4));
    const float uv3[12] = {0, 0.5f, 1, 1, 0, 0.25f, 1, 1, 1, 0, 1, 0.75f};
    const float uv4[16] = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0.5f, 1};
    // Channels 0 and 2 are not in the mask given to ResizeVertices, so these calls add them to a
    // mesh that already holds half-float channels. Those must keep their format, as the checks
    // after the load confirm.
    ASSERT_TRUE(meshes.source->SetUVs(0, uv3, 3, 4));
    ASSERT_TRUE(meshes.source->SetUVs(2, uv4, 4, 4));
    // Half-float texture coordinates written in place.
    const StridedPointer halves = GetTypedChannelData(*meshes.source, kVertexTexCoord0 + 1, kVertexFormatFloat16, 2);
    // Fetched after both SetUVs calls, because adding channels changes the vertex layout and with
    // it the address and stride.
    ASSERT_NE(nullptr, halves.data);
    for (uint32_t v = 0; v < 4; ++v)
    {
        // As half floats 0x3800 is 0.5 and 0x3C00 is 1.0. Adding or subtracting v moves the value
        // by v last-place steps, so rounding through a coarser format would change the bytes. The
        // 4 copied below are two 2-byte halves.
        const uint16_t half[2] = {uint16_t(0x3800 + v), uint16_t(0x3C00 - v)};
        std::memcpy(halves.data + v * halves.stride, half, 4);
    }
    const int32_t triangles[] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(meshes.source->SetTriangles(triangles, 6));
    meshes.source->RecalculateBounds();

    // Taken before the load as the reference. The target must later stream to the same bytes,
    // which covers the layout as well as the values.
    const std::vector<uint8_t> written = StreamedMeshBytes(*meshes.source);
    ReadThroughFile(*meshes.source, *meshes.target);
    const VertexData& read = meshes.target->GetVertexData();
    EXPECT_EQ(kVertexFormatFloat16, read.GetChannel(kVertexPosition).format);
    EXPECT_EQ(4, read.GetChannel(kVertexPosition).GetDimension());
    EXPECT_EQ(3, read.GetChannel(kVertexTexCoord0).GetDimension());
    EXPECT_EQ(4, read.GetChannel(kVertexTexCoord0 + 2).GetDimension());
    EXPECT_EQ(kVertexFormatFloat16, read.GetChannel(kVertexTexCoord0 + 1).format);
    EXPECT_EQ(written, StreamedMeshBytes(*meshes.target));
    // Readers convert: half positions come back as floats, and the bounds were taken from them.
    EXPECT_EQ(Vector3f(-0.5f, 1, 4), meshes.target->GetPositions()[3]);
    // The box runs from (-0.5, 0, 0) to (1, 2, 4), so its centre is (0.25, 1, 2).
    EXPECT_EQ(Vector3f(0.25f, 1, 2), meshes.target->GetBounds().GetCenter());
    // Vertex 1 was stored as (1, 0, 0.25). The two-component reader returns the first two and
    // drops the third.
    EXPECT_EQ(Vector2f(1, 0), meshes.target->GetUVs(0)[1]);
}

TEST(MeshChannels, ACompressedMeshPacksChannelsStoredInOtherFormats)
{
    StoredMeshes meshes;
    ChannelFormats formats = kDefaultChannelFormats;
    formats.channels[kVertexPosition] = {kVertexFormatFloat16, 4};
    formats.channels[kVertexColor] = {kVertexFormatUNorm8, 3};
    meshes.source->ResizeVertices(4, (1u << kVertexPosition) | (1u << kVertexColor), formats);
    ASSERT_TRUE(meshes.source->SetVertices(kChannelPositions, 4));
    const int32_t triangles[] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(meshes.source->SetTriangles(triangles, 6));
    // Set before the write, so the file takes the packed form instead of the stored vertex bytes.
    meshes.source->SetMeshCompression(1);
    ReadThroughFile(*meshes.source, *meshes.target);
    ASSERT_EQ(4u, meshes.target->GetVertexCount());
    const dynamic_array<Vector3f> positions = meshes.target->GetPositions();
    for (int v = 0; v < 4; ++v)
        EXPECT_NEAR(0.0f, Magnitude(positions[v] - kChannelPositions[v]), 0.01f) << v;
    // Colours were never written to the source, so just their presence for all four vertices is
    // checked.
    EXPECT_EQ(4u, meshes.target->GetColors().size());
}

TEST(MeshChannels, ACompressedMeshKeepsHalfColoursOutsideTheByteRange)
{
    StoredMeshes meshes;
    ChannelFormats formats = kDefaultChannelFormats;
    formats.channels[kVertexColor] = {kVertexFormatFloat16, 4};
    meshes.source->ResizeVertices(4, (1u << kVertexPosition) | (1u << kVertexColor), formats);
    ASSERT_TRUE(meshes.source->SetVertices(kChannelPositions, 4));
    const StridedPointer halves = GetTypedChannelData(*meshes.source, kVertexColor, kVertexFormatFloat16, 4);
    ASSERT_NE(nullptr, halves.data);
    // 2.0 and -0.5 lie outside 0..1. Clamping to that range would be off by 1.0 and 0.5, far
    // beyond the 0.02 tolerance used below.
    const float values[4] = {2.0f, 0.5f, -0.5f, 1.0f};
    for (uint32_t v = 0; v < 4; ++v)
        for (int c = 0; c < 4; ++c)
        {
            const uint16_t half = FloatToHalf(values[c]);
            // Each component is 2 bytes, hence the c * 2 offset. The channel is written in place,
            // so its half format stays as laid out.
            std::memcpy(halves.data + v * halves.stride + c * 2, &half, 2);
        }
    const int32_t triangles[] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(meshes.source->SetTriangles(triangles, 6));
    meshes.source->SetMeshCompression(1);
    ReadThroughFile(*meshes.source, *meshes.target);
    ASSERT_EQ(4u, meshes.target->GetVertexCount());
    // The range reaches beyond 0..1, so the colours come back as floats with their values.
    const StridedPointer read = GetTypedChannelData(*meshes.target, kVertexColor, kVertexFormatFloat32, 4);
    ASSERT_NE(nullptr, read.data);
    for (uint32_t v = 0; v < 4; ++v)
        for (int c = 0; c < 4; ++c)
        {
            float value;
            std::memcpy(&value, read.data + v * read.stride + c * 4, 4);
            EXPECT_NEAR(values[c], value, 0.02f) << v << " " << c;
        }
}

TEST(MeshChannels, ChannelsChangeFormatOnRequestAndKeepTheirValues)
{
    StoredMeshes meshes;
    Mesh& mesh = *meshes.source;
    ASSERT_TRUE(mesh.SetVertices(kChannelPositions, 4));
    const Vector2f uv[4] = {{0, 0}, {1, 0}, {0.5f, 1}, {0.25f, 0.75f}};
    ASSERT_TRUE(mesh.SetUVs(0, uv, 4));
    ChannelFormats formats = kDefaultChannelFormats;
    formats.channels[kVertexTexCoord0] = {kVertexFormatFloat16, 4};
    formats.channels[kVertexPosition] = {kVertexFormatFloat32, 4};
    // Present channels keep their format unless asked; asked ones convert their data.
    mesh.ResizeVertices(4, mesh.GetChannelMask());
    EXPECT_EQ(2, mesh.GetVertexData().GetChannel(kVertexTexCoord0).GetDimension());
    // The channel already exists, so this call converts it instead of adding it. The mask names
    // the texture coordinate alone, although formats also holds a new position entry.
    mesh.AddChannels(1u << kVertexTexCoord0, formats);
    EXPECT_EQ(kVertexFormatFloat16, mesh.GetVertexData().GetChannel(kVertexTexCoord0).format);
    // 0.25 and 0.75 are exact as half floats, so equality holds after the conversion, and the two
    // added components do not disturb the reader.
    EXPECT_EQ(Vector2f(0.25f, 0.75f), mesh.GetUVs(0)[3]);
    // With the formats passed and the full mask, the position is asked for too and grows from
    // three to four floats.
    mesh.ResizeVertices(4, mesh.GetChannelMask(), formats);
    ASSERT_NE(nullptr, GetTypedChannelData(mesh, kVertexPosition, kVertexFormatFloat32, 4).data);
    EXPECT_EQ(kChannelPositions[3], mesh.GetPositions()[3]);
    mesh.RemoveChannels(1u << kVertexTexCoord0);
    EXPECT_TRUE(mesh.GetUVs(0).empty());
    EXPECT_EQ(1u << kVertexPosition, mesh.GetChannelMask());
}

TEST(MeshChannels, SkinQueriesFollowTheBlendIndicesAndTheirCacheFollowsEdits)
{
    StoredMeshes meshes;
    Mesh& mesh = *meshes.source;
    ASSERT_TRUE(mesh.SetVertices(kChannelPositions, 4));
    // Without a skin the largest bone index is -1 and the influence count 0, which keeps an
    // unskinned mesh apart from one whose weights all use bone 0.
    EXPECT_EQ(-1, mesh.GetMaxBoneIndex());
    EXPECT_EQ(0, mesh.GetSkinInfluenceCount());
    // Each entry is four weights followed by four bone indices. Vertex 1 is split evenly between
    // bones 1 and 3, making 3 the largest index in the set.
    BoneWeights4 skin[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {1, 3, 0, 0}},
        {{1, 0, 0, 0}, {2, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}}};
    // Variable-count weights (one influence on bone 7 a vertex) give way to the four-influence ones.
    const uint32_t variable[9] = {5, 6, 7, 8, 9, 0xFFFF0007u, 0xFFFF0007u, 0xFFFF0007u, 0xFFFF0007u};
    // The first five words are offsets into this same array, one per vertex plus an end. Vertex 0
    // owns words 5 up to 6, and the final 9 is the array length. The low 16 bits of an entry hold
    // the bone, here 7.
    mesh.GetVariableBoneCountWeights().GetData().assign(variable, variable + 9);
    // 255 is the answer for weights with no fixed count per vertex, although each vertex here has
    // a single influence.
    EXPECT_EQ(255, mesh.GetSkinInfluenceCount());
    EXPECT_EQ(7, mesh.GetMaxBoneIndex());
    ASSERT_TRUE(mesh.SetBoneWeights(skin, 4));
    EXPECT_TRUE(mesh.GetVariableBoneCountWeights().IsEmpty());
    EXPECT_EQ(3, mesh.GetMaxBoneIndex());
    EXPECT_EQ(4, mesh.GetSkinInfluenceCount());
    // The query above has already computed 3, so a kept cache would still answer 3 after this
    // edit.
    skin[2].boneIndex[0] = 9;
    ASSERT_TRUE(mesh.SetBoneWeights(skin, 4));
    EXPECT_EQ(9, mesh.GetMaxBoneIndex()) << "the cache is dropped with the weights";
    skin[0].boneIndex[0] = -4;
    ASSERT_TRUE(mesh.SetBoneWeights(skin, 4));
    // One negative index turns the whole answer into -2, even with bone 9 present on vertex 2.
    // That differs from -1, the answer for no skin.
    EXPECT_EQ(-2, mesh.GetMaxBoneIndex());
    // Blend indices of two 8-bit components: two influences, read through the conversion.
    ChannelFormats formats = kDefaultChannelFormats;
    formats.channels[kVertexBlendIndices] = {kVertexFormatUInt8, 2};
    // The negative index must go before the conversion below, as an unsigned 8-bit component
    // cannot hold -4.
    skin[0].boneIndex[0] = 0;
    ASSERT_TRUE(mesh.SetBoneWeights(skin, 4));
    mesh.AddChannels(1u << kVertexBlendIndices, formats);
    EXPECT_EQ(2, mesh.GetSkinInfluenceCount());
    EXPECT_EQ(9, mesh.GetMaxBoneIndex());
    // Bone 3 sits in the second index of vertex 1, the last one that two components can keep.
    EXPECT_EQ(3, mesh.GetBoneWeights()[1].boneIndex[1]);
    EXPECT_EQ(0, mesh.GetBoneWeights()[2].boneIndex[1]);
    // Three or four indices mean four influences; more than four, any number.
    for (const auto& [dimension, influences] : {std::pair{3, 4}, std::pair{4, 4}, std::pair{5, 255}, std::pair{8, 255}})
    {
        // Dimensions 5 and 8 go past the four components of the other channels. Each pass converts
        // the channel left by the one before.
        formats.channels[kVertexBlendIndices] = {kVertexFormatUInt8, uint8_t(dimension)};
        mesh.AddChannels(1u << kVertexBlendIndices, formats);
        EXPECT_EQ(influences, mesh.GetSkinInfluenceCount()) << dimension << " indices";
    }
}

namespace
{
    // A recording device for the test's length, with the vertex formats it reads set in its caps.
    struct ChannelUploadDevice
    {
        ChannelUploadDevice()
        {
            // The installed device and the format table are both saved before a test changes them,
            // so the destructor can put them back.
            previous = InstalledGfxDevice();
            SetGfxDevice(&device);
            std::memcpy(savedUsage, GetGraphicsCaps().vertexFormatUsage, sizeof(savedUsage));
        }
        ~ChannelUploadDevice()
        {
            std::memcpy(GetGraphicsCaps().vertexFormatUsage, savedUsage, sizeof(savedUsage));
            SetGfxDevice(previous);
        }
        // The dimension masks of the formats read; every other format is not read.
        void Reads(int32_t float32, int32_t float16, int32_t unorm8)
        {
            // Bit d - 1 of a mask stands for dimension d: 15 reads 1 to 4, 10 reads 2 and 4, and 8
            // reads 4 alone.
            int32_t* usage = GetGraphicsCaps().vertexFormatUsage;
            std::memset(usage, 0, sizeof(savedUsage));
            usage[kVertexFormatFloat32] = float32;
            usage[kVertexFormatFloat16] = float16;
            usage[kVertexFormatUNorm8] = unorm8;
        }
        // As a member it is destroyed after the destructor body, by which time the previous device
        // is installed again.
        RecordingGfxDevice device;
        GfxDevice* previous = nullptr;
        // Its size sets the byte count of the save, the restore and the clearing in Reads, so it
        // has to match the table in the caps.
        int32_t savedUsage[13] = {};
    };

    // A failed ASSERT inside a helper returns from the helper alone, so the calling test goes on
    // after recording the failure.
    void FillUploadMesh(Mesh& mesh)
    {
        ASSERT_TRUE(mesh.SetVertices(kChannelPositions, 4));
        const int32_t triangles[] = {0, 1, 2, 0, 2, 3};
        ASSERT_TRUE(mesh.SetTriangles(triangles, 6));
    }
}

TEST(MeshChannels, AnUnreadableMeshFreesItsCpuCopyAfterTheLoadUploadUnlessSkinned)
{
    // Declared before the meshes, so it is destroyed after them and they release their buffers
    // while the recording device is still installed.
    ChannelUploadDevice gfx;
    StoredMeshes meshes;
    Mesh& plain = *meshes.source;
    FillUploadMesh(plain);
    plain.UploadAfterLoad(true);
    EXPECT_FALSE(plain.GetIsReadable());
    EXPECT_EQ(nullptr, plain.GetVertexData().GetData());
    EXPECT_TRUE(plain.GetIndices().empty());
    EXPECT_TRUE(plain.GetPositions().empty());
    // It keeps drawing what it uploaded, and readers of the freed data get nothing, safely.
    MeshDrawBuffers buffers;
    ASSERT_TRUE(plain.PrepareDrawBuffers(buffers));
    EXPECT_NE(nullptr, buffers.indexBuffer);
    EXPECT_EQ(1u, buffers.vertexBufferCount);
    // The draw range comes from the submesh, which outlives the index data: it still reports six
    // indices while GetIndices is empty.
    EXPECT_EQ(6u, plain.GetSubMeshDrawRange(0, false).indexCount);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    // Success with an empty list, not a failure, is the answer for a valid submesh whose indices
    // were freed.
    EXPECT_TRUE(plain.GetTriangles(triangles, 0, true));
    EXPECT_TRUE(triangles.empty());
    // New geometry still goes in whole.
    FillUploadMesh(plain);
    EXPECT_EQ(Vector3f(1, 2, 0), plain.GetPositions()[2]);
    EXPECT_TRUE(plain.GetTriangles(triangles, 0, true));
    EXPECT_EQ(6u, triangles.size());

    Mesh& skinned = *meshes.target;
    FillUploadMesh(skinned);
    // All weights are zero. Having the skin channels is enough to keep the CPU copy, whatever they
    // hold.
    const BoneWeights4 skin[4] = {};
    ASSERT_TRUE(skinned.SetBoneWeights(skin, 4));
    skinned.UploadAfterLoad(true);
    EXPECT_NE(nullptr, skinned.GetVertexData().GetData()) << "CPU skinning reads it";
    EXPECT_EQ(6u, skinned.GetIndices().size());
}

TEST(MeshChannels, TheLoadUploadConvertsChannelsTheDeviceCannotRead)
{
    ChannelUploadDevice gfx;
    // Floats in every dimension, halves in 2 and 4, bytes in 4 only.
    gfx.Reads(15, 10, 8);
    StoredMeshes meshes;
    Mesh& mesh = *meshes.source;
    ChannelFormats formats = kDefaultChannelFormats;
    formats.channels[kVertexTexCoord0] = {kVertexFormatUNorm8, 3};
    formats.channels[kVertexTexCoord0 + 1] = {kVertexFormatFloat16, 3};
    formats.channels[kVertexTexCoord0 + 2] = {kVertexFormatFloat16, 2};
    // The mask 0x7 shifted to the first texture coordinate selects channels 0, 1 and 2, one for
    // each format set above.
    mesh.ResizeVertices(4, (1u << kVertexPosition) | (0x7u << kVertexTexCoord0), formats);
    FillUploadMesh(mesh);
    const StridedPointer bytes = GetTypedChannelData(mesh, kVertexTexCoord0, kVertexFormatUNorm8, 3);
    ASSERT_NE(nullptr, bytes.data);
    const uint8_t texel[3] = {255, 128, 0};
    // Written one stride in, to vertex 1, so the conversion must step correctly through both the
    // old and the new stride to carry it over.
    std::memcpy(bytes.data + bytes.stride, texel, 3);
    // Passing false keeps the CPU copy, which the checks below read.
    mesh.UploadAfterLoad(false);
    const VertexData& uploaded = mesh.GetVertexData();
    // Three bytes are not in mask 8, which allows four alone, so the channel gains a component and
    // keeps its format. Three halves widen to four under mask 10 in the same way.
    EXPECT_EQ(4, uploaded.GetChannel(kVertexTexCoord0).GetDimension());
    EXPECT_EQ(kVertexFormatUNorm8, uploaded.GetChannel(kVertexTexCoord0).format);
    EXPECT_EQ(4, uploaded.GetChannel(kVertexTexCoord0 + 1).GetDimension());
    EXPECT_EQ(kVertexFormatFloat16, uploaded.GetChannel(kVertexTexCoord0 + 1).format);
    EXPECT_EQ(2, uploaded.GetChannel(kVertexTexCoord0 + 2).GetDimension()) << "supported: kept";
    // Fetched again, because the conversion changed the layout that the earlier pointer and stride
    // described.
    const StridedPointer widened = GetTypedChannelData(mesh, kVertexTexCoord0, kVertexFormatUNorm8, 4);
    ASSERT_NE(nullptr, widened.data);
    EXPECT_EQ(0, std::memcmp(texel, widened.data + widened.stride, 3)) << "values converted along";
    // The buffers hold the converted layout.
    EXPECT_EQ(0, mesh.GetStateFlags() & Mesh::kVerticesDirty);
    // Size is the converted stride times four vertices. A buffer built from the earlier layout
    // would be smaller, as two channels each gained a component.
    EXPECT_EQ(uploaded.GetStream(0).stride * 4, mesh.GetMeshBuffers().vertexStreams[0]->GetDesc().size);
}

TEST(MeshChannels, CombiningLaysTheTargetOutInFormatsTheDeviceReads)
{
    ChannelUploadDevice gfx;
    // No byte formats: the combined byte colours must become halves.
    gfx.Reads(15, 8, 0);
    StoredMeshes meshes;
    Mesh& source = *meshes.source;
    FillUploadMesh(source);
    // The components are 0 or 255, which become exactly 0 and 1 as halves, so the round trip can
    // be compared byte for byte.
    const ColorRGBA32 colors[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 0}};
    ASSERT_TRUE(source.SetColors(colors, 4));
    CombineInstance instance;
    instance.mesh = &source;
    CombineMeshes(&instance, 1, *meshes.target, true, false);
    const ChannelInfo& color = meshes.target->GetVertexData().GetChannel(kVertexColor);
    // Floats are readable too in this setup, yet the smaller half format with four components is
    // the one expected.
    EXPECT_EQ(kVertexFormatFloat16, color.format);
    EXPECT_EQ(4, color.GetDimension());
    const dynamic_array<ColorRGBA32> read = meshes.target->GetColors();
    // Must stop the test on a mismatch, since the comparison below reads four colours from the
    // result.
    ASSERT_EQ(4u, read.size());
    EXPECT_EQ(0, std::memcmp(colors, read.data(), sizeof(colors))) << "values converted along";
}
