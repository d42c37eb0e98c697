// Mesh vertex formats: declaration slots by class of missing channels, texture coordinates reusing
// lower sets, the default stream after the geometry's streams, and one shared format per layout.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Position, normal and texture coordinate 0 in stream 0.
    VertexChannelsInfo PositionNormalUV()
    {
        VertexChannelsInfo layout = {};
        layout.channels[0] = ChannelInfo{0, 0, 0, 3};
        layout.channels[1] = ChannelInfo{0, 12, 0, 3};
        layout.channels[4] = ChannelInfo{0, 24, 0, 2};
        return layout;
    }

    bool SameRecord(const ChannelInfo& a, const ChannelInfo& b)
    {
        return std::memcmp(&a, &b, sizeof(ChannelInfo)) == 0;
    }

    // Answers every scratch request with one marker buffer and records the vertex counts asked for.
    class ScratchRecordingDevice : public RecordingGfxDevice
    {
    public:
        GfxBuffer* GetScratchVertexBuffer(int kind, uint32_t vertexCount) override
        {
            requests.push_back({kind, vertexCount});
            return reinterpret_cast<GfxBuffer*>(&marker);
        }
        std::vector<std::pair<int, uint32_t>> requests;
        int marker = 0;
    };
}

TEST(MeshVertexFormat, MissingChannelsReuseTexCoordsOrReadTheDefaultStream)
{
    MeshVertexFormat format(PositionNormalUV());
    EXPECT_EQ(0x13u, format.GetChannelMask());
    EXPECT_EQ(1u, format.GetStreamCount());

    // Texture coordinate 1 missing: slot 2, reads texture coordinate 0, no default stream.
    const uint32_t needsUV2 = 0x33;
    EXPECT_EQ(2u, MeshVertexFormat::GetDeclarationSlot(needsUV2, format.GetChannelMask()));
    VertexChannelsInfo layout = format.BuildDeclarationLayout(
        MeshVertexFormat::GetSlotChannelRequest(2, format.GetChannelMask()), nullptr);
    EXPECT_TRUE(SameRecord(layout.channels[4], layout.channels[5]));
    EXPECT_FALSE(NeedsDefaultStream(needsUV2, format.GetChannelMask()));

    // Colour missing: slot 1, UNorm8 x4 at offset 4 of the default stream, stream 1.
    const uint32_t needsColor = 0x1B;
    EXPECT_EQ(1u, MeshVertexFormat::GetDeclarationSlot(needsColor, format.GetChannelMask()));
    layout = format.BuildDeclarationLayout(MeshVertexFormat::GetSlotChannelRequest(1, format.GetChannelMask()),
        nullptr);
    EXPECT_TRUE(SameRecord(ChannelInfo{1, 4, 2, 4}, layout.channels[3]));
    EXPECT_TRUE(NeedsDefaultStream(needsColor, format.GetChannelMask()));

    // Blend weights without skin channels: the skin bit, both skin channels from the default stream.
    const uint32_t needsSkin = 0x1003;
    const uint32_t slot = MeshVertexFormat::GetDeclarationSlot(needsSkin, format.GetChannelMask());
    EXPECT_EQ(8u, slot & 8u);
    layout = format.BuildDeclarationLayout(MeshVertexFormat::GetSlotChannelRequest(slot, format.GetChannelMask()),
        nullptr);
    EXPECT_TRUE(SameRecord(ChannelInfo{1, 16, 2, 4}, layout.channels[12]));
    EXPECT_TRUE(SameRecord(ChannelInfo{1, 0, 6, 4}, layout.channels[13]));

    // Texture coordinates only: a lower set to reuse means no default stream.
    EXPECT_TRUE(NeedsDefaultStream(0x10, 0x20));
    EXPECT_FALSE(NeedsDefaultStream(0x40, 0x20));
    EXPECT_TRUE(NeedsDefaultStream(0x10, 0x1));
    EXPECT_EQ(0x18u, MissingDefaultChannels(0x48, 0x21));
    EXPECT_EQ(0x08u, MissingDefaultChannels(0x48, 0x11));
}

TEST(MeshVertexFormat, GeometryLessLayoutsAndSharedFormats)
{
    // Float normals read from their own stream, numbered in order of first use.
    VertexChannelsInfo layout = BuildDefaultChannelsLayout(VertexChannelsInfo{}, 0x0F, 2, true);
    EXPECT_TRUE(SameRecord(ChannelInfo{2, 0, 2, 4}, layout.channels[0]));
    EXPECT_TRUE(SameRecord(ChannelInfo{3, 0, 0, 3}, layout.channels[1]));
    EXPECT_TRUE(SameRecord(ChannelInfo{3, 12, 0, 4}, layout.channels[2]));
    EXPECT_TRUE(SameRecord(ChannelInfo{2, 4, 2, 4}, layout.channels[3]));

    MeshVertexFormatManager manager;
    MeshVertexFormat* a = manager.GetMeshVertexFormat(PositionNormalUV());
    MeshVertexFormat* b = manager.GetMeshVertexFormat(PositionNormalUV());
    VertexChannelsInfo other = PositionNormalUV();
    other.channels[13] = ChannelInfo{1, 0, 10, 4};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, manager.GetMeshVertexFormat(other));
    EXPECT_EQ(2u, manager.GetFormatCount());
    EXPECT_EQ(2u, manager.GetMeshVertexFormat(other)->GetStreamCount());
    // The manager's map nodes are counted as geometry memory.
    const bool geometryNodes = std::is_same_v<MeshVertexFormatManager::FormatMap::allocator_type,
        stl_allocator<std::pair<const VertexChannelsInfo, MeshVertexFormat*>, kMemGeometryId>>;
    EXPECT_TRUE(geometryNodes);
}

// The default stream covers the draw's highest vertex: first vertex + base vertex + vertex count;
// both stream-list forms append it only when a channel must read it.
TEST(MeshVertexFormat, TheDefaultStreamIsSizedForTheDrawRangesHighestVertex)
{
    ScratchRecordingDevice device;
    DrawBuffersRange range{};
    range.firstVertex = 3;
    range.baseVertex = 2;
    range.vertexCount = 5;
    const uint32_t mesh = 0x13;
    dynamic_array<GfxBuffer*> list(kMemTempAlloc);
    AddDefaultStreamIfNeeded(device, list, range, 0x33, mesh);
    EXPECT_TRUE(list.empty()) << "texture coordinate 1 reuses set 0";
    AddDefaultStreamIfNeeded(device, list, range, 0x1B, mesh);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(reinterpret_cast<GfxBuffer*>(&device.marker), list[0]);

    GfxBuffer* fixed[2] = {nullptr, nullptr};
    int count = 1;
    AddDefaultStreamIfNeeded(device, fixed, count, 2, range, 0x1B, mesh);
    EXPECT_EQ(2, count);
    AddDefaultStreamIfNeeded(device, fixed, count, 2, range, 0x1B, mesh);
    EXPECT_EQ(2, count) << "a full array takes nothing";
    const std::vector<std::pair<int, uint32_t>> expected = {{0, 10u}, {0, 10u}};
    EXPECT_EQ(expected, device.requests);
}
