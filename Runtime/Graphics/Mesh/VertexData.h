// Per-vertex attributes: up to 14 channels placed in up to four interleaved streams of one byte
// buffer, with the layout rules, format conversions and strip helpers that build and convert them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Utilities/dynamic_array.h"

enum VertexAttribute
{
    kVertexPosition = 0,
    kVertexNormal = 1,
    kVertexTangent = 2,
    kVertexColor = 3,
    kVertexTexCoord0 = 4,
    kVertexTexCoord7 = 11,
    kVertexBlendWeight = 12,
    kVertexBlendIndices = 13,
    kVertexChannelCount = 14,
};

enum : uint32_t
{
    kVertexChannelsAll = 0x3FFF,
    kVertexChannelsColorAndTexCoords = 0xFF8,
    kVertexChannelsSkin = 0x3000,
    kVertexStreamCount = 4,
};

enum VertexChannelFormat : uint8_t
{
    kVertexFormatFloat32 = 0,
    kVertexFormatFloat16 = 1,
    kVertexFormatUNorm8 = 2,
    kVertexFormatSNorm8 = 3,
    kVertexFormatUNorm16 = 4,
    kVertexFormatSNorm16 = 5,
    kVertexFormatUInt8 = 6,
    kVertexFormatSInt8 = 7,
    kVertexFormatUInt16 = 8,
    kVertexFormatSInt16 = 9,
    kVertexFormatUInt32 = 10,
    kVertexFormatSInt32 = 11,
    kVertexFormatCount = 12,
};

// Bytes per component of a valid format.
uint32_t GetVertexFormatSize(uint32_t format);
// The name scripts see for a channel ("vertices", "normals", ... "blend indices").
const char* GetVertexChannelScriptName(int channel);

struct StreamInfo
{
    uint32_t channelMask;
    uint32_t offset;
    uint32_t stride;
};

// Per channel: the stream in bits 4-7 and the channel in bits 0-3, in placement order.
struct VertexStreamsLayout
{
    uint8_t entries[kVertexChannelCount];
};
extern const VertexStreamsLayout kVertexStreamsAllInStream0;
extern const VertexStreamsLayout kVertexStreamsSplitPositionNormalTangent;

struct ChannelFormat
{
    uint8_t format;
    uint8_t dimension;
};
struct ChannelFormats
{
    ChannelFormat channels[kVertexChannelCount];
};
extern const ChannelFormats kDefaultChannelFormats;

struct StridedPointer
{
    uint8_t* data;
    uint32_t stride;
};

inline uint32_t GetChannelByteSize(const ChannelInfo& channel)
{
    return uint32_t(channel.GetDimension()) * GetVertexFormatSize(channel.format);
}

class VertexData
{
public:
    VertexData();
    explicit VertexData(MemLabelId ownerLabel);
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    void FreeData();
    void Swap(VertexData& other);
    void CopyLayout(VertexData& to) const;
    static bool SameLayout(const VertexChannelsInfo& a, const StreamInfo* aStreams, const VertexChannelsInfo& b,
        const StreamInfo* bStreams);

    // Changes the description only.
    void UpdateChannelLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
        const VertexStreamsLayout& layout, const ChannelFormats& formats);
    void UpdateStreams();
    // Changes the description and keeps the data of the channels that stay, converted as needed.
    void Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& layout,
        const ChannelFormats& formats);
    static VertexData* CreateConverted(MemLabelId ownerLabel, const VertexData& source, uint32_t channelMask,
        const VertexStreamsLayout& layout, const ChannelFormats& formats);
    // Frees the data and describes `source`'s channels of `channelMask` as CreateConverted lays them out, bits
    // 4-7 of each dimension included.
    void DescribeConverted(const VertexData& source, uint32_t channelMask, const VertexStreamsLayout& layout,
        const ChannelFormats& formats);
    static VertexData* CreateSubset(MemLabelId ownerLabel, const VertexData& source, uint32_t channelMask);
    // An exact copy of `source`'s layout, flags and every stored byte (a stored size past the computed
    // one included); the owner label stays.
    void CopyFrom(const VertexData& source);
    // One channel alone in stream 0, without data: callers point the data at their own array.
    void DescribeSingleChannel(uint32_t vertexCount, int channel, ChannelFormat format);
    void SetExternalData(uint8_t* data) { m_Data = data; }

    StridedPointer GetChannelData(int channel, uint32_t firstVertex) const;
    VertexStreamsLayout GetStreamsLayout() const;
    ChannelFormats GetChannelFormats() const;
    void ClearVertices(uint32_t firstVertex, uint32_t count, uint32_t channelMask);
    void SwapEndianness();

    const VertexChannelsInfo& GetChannels() const { return m_Channels; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels.channels[channel]; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    bool HasChannel(int channel) const { return (m_ChannelMask >> channel) & 1u; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint64_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetData() const { return m_Data; }
    bool IsBatchable() const { return m_Batchable; }
    bool GetSkinBuffer() const { return m_SkinBuffer; }
    void SetSkinBuffer(bool value) { m_SkinBuffer = value; }
    MemLabelId GetOwnerLabel() const { return m_OwnerLabel; }

    // Replaces the buffer by a zero-filled one of `size` used bytes (the stored size of a read).
    void AllocateData(uint64_t size);
    // Sets the records directly, as a reader does, then recomputes the streams.
    void SetChannelsAndCount(const VertexChannelsInfo& channels, uint32_t vertexCount);

private:
    bool ComputeBatchable() const;

    VertexChannelsInfo m_Channels;
    StreamInfo m_Streams[kVertexStreamCount];
    uint32_t m_VertexSize;
    uint32_t m_ChannelMask;
    uint32_t m_VertexCount;
    uint64_t m_DataSize;
    bool m_SkinBuffer;
    bool m_Batchable;
    MemLabelId m_OwnerLabel;
    uint8_t* m_Data;
};

// A channel in place when stored in `format` with at least `minimumDimension` components: {data, stride}
// ({null, 1} without data); {null, 0} when absent or stored otherwise.
StridedPointer GetTypedChannelData(const VertexData& data, int channel, VertexChannelFormat format,
    int minimumDimension);
// One channel converted into a packed array of `format` (vertex count elements; zeros without data),
// and a packed array of `format` converted into a present channel.
void ExtractChannel(const VertexData& source, int channel, ChannelFormat format, void* out);
void InsertChannel(VertexData& target, int channel, ChannelFormat format, const void* in);

// Per-vertex copy of the mask's channels with format and dimension conversion.
void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* sourceStreams,
    const VertexChannelsInfo& sourceChannels, const uint8_t* sourceData, const StreamInfo* destStreams,
    const VertexChannelsInfo& destChannels, uint8_t* destData);

// A single-stream table for placed | alias; alias-only channels read the last placed channel's bytes.
uint32_t BuildPackedChannels(VertexChannelsInfo& out, const ChannelFormats& formats, uint32_t placedMask,
    uint32_t aliasMask);
uint32_t BuildPackedChannels(VertexChannelsInfo& out, uint32_t placedMask, uint32_t aliasMask);
uint32_t BuildPackedChannelsWithDefaults(VertexChannelsInfo& out, const ChannelFormats& formats, uint32_t givenMask,
    uint32_t defaultMask, uint32_t aliasMask);

// The formats the device reads: per format, bit d-1 of `dimensionMasks[format]` marks dimension d as
// supported. Unsupported channels widen their dimension, then their format; with blend indices
// present, position, normal and tangent become Float32 unless skinned meshes are exempt. Returns the
// formats and the mask of changed channels, for Resize.
ChannelFormats AdaptChannelFormatsToDevice(const int32_t* dimensionMasks, bool skinnedMeshesExempt,
    const VertexData& data, uint32_t& changedMask);

// Triangle strips as triangle lists; candidates with two equal indices are dropped.
uint32_t CountStripTriangles(const uint16_t* indices, uint32_t count);
uint32_t CountStripTriangles(const uint32_t* indices, uint32_t count);
void AppendStripAsTriangles(const uint16_t* indices, uint32_t count, dynamic_array<uint32_t>& out);
void AppendStripAsTriangles(const uint32_t* indices, uint32_t count, dynamic_array<uint32_t>& out);
