/*
 * Overwrites one vertex channel of a mesh block from a packed array, adding the channel first if
 * the block lacks it. No vertex is written until the channel has a known element size, enough
 * values are given and the stored layout has exactly that size.
 */
#include "Runtime/Graphics/SpriteDataAccess.h"

#include <cstring>

#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Logging/LogAssert.h"

static_assert(sizeof(BoneWeights4) == 32, "blend weights then indices, 32 bytes");

namespace
{
    // Bytes per vertex written for a channel; 0 for a channel that cannot be written alone.
    uint32_t SpriteChannelElementSize(int channel)
    {
        if (channel == kVertexPosition || channel == kVertexNormal)
            return 12;
        if (channel == kVertexTangent)
            return 16;
        if (channel == kVertexColor)
            return 4;
        if (channel >= kVertexTexCoord0 && channel <= kVertexTexCoord0 + 7)
            return 8;
        if (channel == kVertexBlendWeight)
            return 32;
        // Blend indices end up here as well, because they are written only together with the
        // weights.
        return 0;
    }
}

bool SpriteDataAccess::SetChannelData(SharedMeshData& mesh, int channel, const void* values, size_t valueCount)
{
    const uint32_t elementSize = SpriteChannelElementSize(channel);
    if (elementSize == 0)
    {
        constexpr int kInvalidChannelLogLine = 211;
        LUDEX_LOG_AT(kLogModeError, "Runtime/2D/Common/SpriteDataAccess", kInvalidChannelLogLine,
            "Trying to write to an invalid channel from Sprite");
        return false;
    }
    VertexData& vd = mesh.vertexData;
    const uint32_t vertexCount = vd.GetVertexCount();
    if (valueCount < vertexCount || (vertexCount != 0 && values == nullptr))
    {
        LUDEX_LOG_ERROR("Sprite channel %d needs %u values, %zu were given", channel, vertexCount, valueCount);
        return false;
    }
    // One 32-byte element fills both weights and indices, so both channels must exist. The mask
    // test requires all the added bits: a block with only one of the pair is still resized.
    const uint32_t added = channel == kVertexBlendWeight ? uint32_t(kVertexChannelsSkin) : (1u << channel);
    if ((vd.GetChannelMask() & added) != added)
        vd.Resize(vertexCount, added, 0, kVertexStreamsSplitPositionNormalTangent, kDefaultChannelFormats);
    // With no vertices the call succeeds without copying anything, though the channel has been
    // added by now.
    if (vertexCount == 0 || vd.GetData() == nullptr)
        return true;
    // The written bytes must match the channel's own size (a stored form may have chosen another format).
    const ChannelInfo& info = vd.GetChannel(channel);
    uint32_t channelBytes = GetChannelByteSize(info);
    bool adjacent = true;
    if (channel == kVertexBlendWeight)
    {
        const ChannelInfo& indices = vd.GetChannel(kVertexBlendIndices);
        channelBytes += GetChannelByteSize(indices);
        // The copy below is a single block per vertex, so the indices must start right where the
        // weights end, in the same stream.
        adjacent = indices.stream == info.stream && indices.offset == info.offset + GetChannelByteSize(info);
    }
    if (channelBytes != elementSize || !adjacent)
    {
        LUDEX_LOG_ERROR("Sprite channel %d holds %u bytes a vertex, not %u", channel, channelBytes, elementSize);
        return false;
    }
    const StridedPointer destination = vd.GetChannelData(channel, 0);
    const uint8_t* source = static_cast<const uint8_t*>(values);
    // The source is packed and the destination strided: texture coordinates of vertex 3 are read
    // from source byte 24.
    for (uint32_t i = 0; i < vertexCount; ++i)
        std::memcpy(destination.data + size_t(i) * destination.stride, source + size_t(i) * elementSize, elementSize);
    return true;
}
