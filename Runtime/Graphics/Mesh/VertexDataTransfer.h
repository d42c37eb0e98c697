// The stored form of a vertex block ("VertexData", version 3): the vertex count, the channel
// records and the raw buffer bytes. The converting reader also takes versions 1 and 2.
#pragma once

#include <type_traits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Utilities/dynamic_array.h"

// One stored channel record.
struct VertexDataChannelRecord
{
    uint8_t stream = 0, offset = 0, format = 0, dimension = 0;
    LUDEX_DECLARE_SERIALIZE(ChannelInfo)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(stream, "stream");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(format, "format");
        transfer.Transfer(dimension, "dimension");
    }
};

// Version 1 kept a channel bit mask in the old order (position, normal, colour, uv, uv2, tangent)
// instead of records: one record per set bit, packed back to back in that order, with the default
// format of the channel it stands for.
void BuildVertexDataRecordsFromOldMask(uint32_t oldMask, dynamic_array<VertexDataChannelRecord>& records);
// The converting reader's record fixes for a stored version: the old channel order of version 1
// (with six records or more) and the format numbering of versions 1 and 2. The first 14 records
// become the channels; missing ones are zero.
VertexChannelsInfo ConvertVertexDataRecords(const dynamic_array<VertexDataChannelRecord>& records,
    int32_t storedVersion);
// Whether stored channels can describe a block: used channels name a stream, a known format and 1
// to 4 components that lie within their stream's vertex.
bool VertexDataChannelsUsable(const VertexChannelsInfo& channels, uint32_t vertexCount);

// Reads or writes the block. A read whose channels cannot be used, or whose bytes are fewer than
// its vertices need, leaves the block without vertices and answers false. With allowExternalData,
// a read without any bytes keeps its layout and vertex count without data (the bytes are kept
// elsewhere), and a write of a block without data writes its layout and no bytes.
template<class TransferFunction>
bool TransferVertexData(TransferFunction& transfer, VertexData& data, bool allowExternalData = false)
{
    constexpr bool kConverting = std::is_same_v<TransferFunction, SafeBinaryRead>;
    transfer.SetVersion(3);
    uint32_t vertexCount = data.GetVertexCount();
    transfer.Transfer(vertexCount, "m_VertexCount", 1);
    dynamic_array<VertexDataChannelRecord> records(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
    {
        // Always every channel's record.
        records.resize_initialized(kVertexChannelCount);
        for (int c = 0; c < kVertexChannelCount; ++c)
        {
            const ChannelInfo& info = data.GetChannel(c);
            records[c] = VertexDataChannelRecord{info.stream, info.offset, info.format, info.dimension};
        }
    }
    transfer.Transfer(records, "m_Channels", 1);
    int32_t storedVersion = 3;
    if constexpr (kConverting)
    {
        storedVersion = transfer.IsOldVersion(1) ? 1 : (transfer.IsOldVersion(2) ? 2 : 3);
        if (storedVersion == 1 && !transfer.DidReadLastProperty())
        {
            uint32_t oldMask = 0;
            transfer.Transfer(oldMask, "m_CurrentChannels", 1);
            BuildVertexDataRecordsFromOldMask(oldMask, records);
        }
    }
    transfer.Align();
    bool usable = true;
    if constexpr (TransferFunction::kIsReading)
    {
        const VertexChannelsInfo channels = ConvertVertexDataRecords(records, storedVersion);
        usable = VertexDataChannelsUsable(channels, vertexCount);
        data.FreeData();
        data.SetChannelsAndCount(usable ? channels : VertexChannelsInfo{}, usable ? vertexCount : 0);
    }
    int32_t byteCount = data.GetData() != nullptr ? int32_t(data.GetDataSize()) : 0;
    transfer.TransferTypelessDataHeader(byteCount, "m_DataSize", 1);
    if constexpr (TransferFunction::kIsReading)
    {
        if (allowExternalData && usable && byteCount == 0)
        {
            transfer.TransferTypelessDataData(byteCount, nullptr);
            return true;
        }
        // The stored size wins when it is larger; fewer bytes than the vertices need are refused.
        if (!usable || byteCount < 0 || uint64_t(byteCount) < data.GetDataSize())
        {
            data.SetChannelsAndCount(VertexChannelsInfo{}, 0);
            transfer.TransferTypelessDataData(byteCount, nullptr);
            return false;
        }
        if (byteCount != 0)
            data.AllocateData(uint64_t(byteCount));
    }
    transfer.TransferTypelessDataData(byteCount, data.GetData());
    if constexpr (kConverting)
    {
        // Version 1 blocks with a tangent are laid out again by the current rules.
        if (storedVersion == 1 && data.HasChannel(kVertexTangent) && data.GetData() != nullptr)
        {
            VertexData* converted = VertexData::CreateConverted(data.GetOwnerLabel(), data, data.GetChannelMask(),
                data.GetStreamsLayout(), data.GetChannelFormats());
            if (converted != nullptr)
            {
                data.Swap(*converted);
                LUDEX_DELETE(converted, data.GetOwnerLabel());
            }
        }
    }
    return true;
}

// The block as a field of another record ("m_VertexData"); `valid` is the last read's answer.
struct VertexDataField
{
    VertexData& data;
    bool valid = true;
    bool allowExternalData = false;
    LUDEX_DECLARE_SERIALIZE(VertexData)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        valid = TransferVertexData(transfer, data, allowExternalData);
    }
};
