/*
 * Turns the channel records of older data into the current channel table, and checks such a table
 * before a block is built on it. An old bit mask first becomes six records, which then go through
 * the same reordering and renumbering as records that were read. The check lays the channels out
 * in a scratch block and needs no vertex bytes.
 */
#include "Runtime/Graphics/Mesh/VertexDataTransfer.h"

void BuildVertexDataRecordsFromOldMask(uint32_t oldMask, dynamic_array<VertexDataChannelRecord>& records)
{
    // The current channel each old one stands for: position, normal, colour, uv, uv2, tangent.
    static const int kNewChannel[6] = {kVertexPosition, kVertexNormal, kVertexColor, kVertexTexCoord0,
        kVertexTexCoord0 + 1, kVertexTangent};
    // Six records are made even for unset bits, because the reordering of version 1 applies only
    // to six or more. Mask 0x21 gives position in record 0 and tangent in record 5, placed right
    // behind the position's bytes.
    records.resize_initialized(6);
    uint32_t offset = 0;
    for (int i = 0; i < 6; ++i)
    {
        records[i] = VertexDataChannelRecord{};
        if ((oldMask & (1u << i)) == 0)
            continue;
        const ChannelFormat format = kDefaultChannelFormats.channels[kNewChannel[i]];
        records[i] = VertexDataChannelRecord{0, uint8_t(offset), format.format, format.dimension};
        offset += GetVertexFormatSize(format.format) * format.dimension;
    }
}

VertexChannelsInfo ConvertVertexDataRecords(const dynamic_array<VertexDataChannelRecord>& records,
    int32_t storedVersion)
{
    dynamic_array<VertexDataChannelRecord> converted(kMemTempAlloc);
    const size_t count = records.size();
    if (storedVersion <= 1 && count >= 6)
    {
        // Old order: position, normal, colour, uv, uv2, ... and the tangent last.
        converted.resize_initialized(count);
        converted[0] = records[0];
        converted[1] = records[1];
        converted[2] = records[count - 1];
        // With six records, slots 0 to 5 come from records 0, 1, 5, 2, 3 and 4.
        for (size_t k = 3; k < count; ++k)
            converted[k] = records[k - 1];
        VertexDataChannelRecord& color = converted[kVertexColor];
        if (color.format == kVertexFormatUNorm8)
            color.dimension = uint8_t((color.dimension & 0xF0) | 4);
    }
    else
        converted = records;
    VertexChannelsInfo channels = {};
    for (size_t c = 0; c < converted.size() && c < size_t(kVertexChannelCount); ++c)
    {
        VertexDataChannelRecord record = converted[c];
        // Versions 1 and 2 had one more format before the signed bytes.
        if (storedVersion <= 2 && record.format > 2)
            --record.format;
        channels.channels[c] = ChannelInfo{record.stream, record.offset, record.format, record.dimension};
    }
    return channels;
}

bool VertexDataChannelsUsable(const VertexChannelsInfo& channels, uint32_t vertexCount)
{
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& channel = channels.channels[c];
        if (!channel.IsUsed())
            continue;
        // This has to come before the layout below, since component sizes are defined only for
        // known formats.
        if (channel.stream >= kVertexStreamCount || channel.format >= kVertexFormatCount ||
            channel.GetDimension() < 1 || channel.GetDimension() > 4)
            return false;
    }
    // Offsets come from the file: each channel must lie within its stream's vertex.
    VertexData layout;
    layout.SetChannelsAndCount(channels, vertexCount);
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& channel = layout.GetChannel(c);
        // The sum is made in 32 bits, so offset 250 plus 16 bytes gives 266 and does not wrap as a
        // byte would.
        if (layout.HasChannel(c) &&
            uint32_t(channel.offset) + GetChannelByteSize(channel) > layout.GetStream(channel.stream & 3).stride)
            return false;
    }
    return true;
}
