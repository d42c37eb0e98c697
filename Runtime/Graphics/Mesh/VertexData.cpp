/*
 * Describes, allocates, converts and copies mesh vertex buffers whose channels sit interleaved in
 * up to four streams inside one block. The channel records are the source of truth: UpdateStreams
 * derives strides, stream offsets, the channel mask and the data size from them, so it has to run
 * after a record changes and before a buffer is sized or addressed. Operations that change a
 * layout first describe the new one, then allocate a zeroed buffer, and finally let CopyChannels
 * move or convert the values. Helpers at the end build packed layouts, choose formats a device
 * accepts and turn triangle strips into lists.
 */
#include "Runtime/Graphics/Mesh/VertexData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image/PixelPacking.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Bytes per component, indexed by format number. The entries must stay in the order of the
    // format constants, because sizes, strides and copy lengths all come from here.
    const uint8_t kVertexFormatSizes[kVertexFormatCount] = {4, 2, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};
    const char* const kVertexChannelScriptNames[kVertexChannelCount] = {"vertices", "normals", "tangents", "colors",
        "uv", "uv2", "uv3", "uv4", "uv5", "uv6", "uv7", "uv8", "blend weights", "blend indices"};

    bool IsChannelPresent(const ChannelInfo& c)
    {
        return c.IsUsed();
    }

    // The block is 16 bytes longer than asked, and that tail is zeroed too but not counted in
    // m_DataSize. A size of 0 therefore still requests 16 bytes. Resize relies on the zero fill
    // for new vertices and new channels.
    uint8_t* AllocateVertexBuffer(uint64_t size)
    {
        const size_t bytes = size_t(size) + 16;
        uint8_t* data = static_cast<uint8_t*>(LUDEX_MALLOC_ALIGNED(kMemVertexData, bytes, 32));
        std::memset(data, 0, bytes);
        return data;
    }

    // Both group tests compare format numbers as ranges, so they depend on the order of the format
    // constants. A format in neither group can be copied to the same format but not converted.
    bool IsFloatGroup(uint32_t f)
    {
        return f <= kVertexFormatSNorm8;
    }
    bool IsIntegerGroup(uint32_t f)
    {
        return f >= kVertexFormatUInt8 && f <= kVertexFormatSInt32;
    }

    // The caller passes float group formats only; whatever is not one of the three named cases is
    // read as SNorm8. Byte 255 of a UNorm8 gives 1.0, and byte -127 of an SNorm8 gives -1.0.
    float ReadFloatComponent(const uint8_t* p, uint32_t format, bool toHalf)
    {
        switch (format)
        {
            case kVertexFormatFloat32:
            {
                float v;
                std::memcpy(&v, p, 4);
                return v;
            }
            case kVertexFormatFloat16:
            {
                uint16_t h;
                std::memcpy(&h, p, 2);
                return HalfToFloat(h);
            }
            case kVertexFormatUNorm8: return float(*p) / 255.0f;
            // Dividing by 127 and multiplying by its reciprocal can differ in the last bit, so the
            // target format decides which form is used.
            default: return toHalf ? float(int8_t(*p)) / 127.0f : float(int8_t(*p)) * (1.0f / 127.0f);
        }
    }

    void WriteFloatComponent(uint8_t* p, uint32_t format, float v)
    {
        switch (format)
        {
            case kVertexFormatFloat32: std::memcpy(p, &v, 4); break;
            case kVertexFormatFloat16:
            {
                const uint16_t h = FloatToHalf(v);
                std::memcpy(p, &h, 2);
                break;
            }
            case kVertexFormatUNorm8:
            {
                const float c = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);  // NaN reads as 0
                // NOLINTNEXTLINE(bugprone-incorrect-roundings): clamped to [0, 1], truncation intended
                *p = uint8_t(c * 255.0f + 0.5f);
                break;
            }
            default:
            {
                // Clamping keeps the scaled value inside int8_t, and the v == v test turns NaN
                // into 0. The floor with + 0.5 rounds to nearest for negative values as well: -1.0
                // gives floor(-126.5) = -127, and 0.5 gives floor(64.0) = 64.
                const float c = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : (v == v ? v : 0.0f));
                *p = uint8_t(int8_t(std::floor(c * 127.0f + 0.5f)));
                break;
            }
        }
    }

    // int64_t holds the full range of both UInt32 and SInt32, so signed and unsigned sources share
    // one path without losing a value.
    int64_t ReadIntegerComponent(const uint8_t* p, uint32_t format)
    {
        switch (format)
        {
            case kVertexFormatUInt8: return *p;
            case kVertexFormatSInt8: return int8_t(*p);
            case kVertexFormatUInt16:
            {
                uint16_t v;
                std::memcpy(&v, p, 2);
                return v;
            }
            case kVertexFormatSInt16:
            {
                int16_t v;
                std::memcpy(&v, p, 2);
                return v;
            }
            case kVertexFormatUInt32:
            {
                uint32_t v;
                std::memcpy(&v, p, 4);
                return v;
            }
            default:
            {
                int32_t v;
                std::memcpy(&v, p, 4);
                return v;
            }
        }
    }

    // Keeps the low bits and does not saturate: 300 written to a one-byte format becomes 44, and
    // -1 written to a two-byte format becomes 65535. Signedness does not matter here, so only the
    // component size selects the case.
    void WriteIntegerComponent(uint8_t* p, uint32_t format, int64_t v)
    {
        const uint64_t bits = uint64_t(v);
        switch (GetVertexFormatSize(format))
        {
            case 1: *p = uint8_t(bits); break;
            case 2:
            {
                const uint16_t w = uint16_t(bits);
                std::memcpy(p, &w, 2);
                break;
            }
            default:
            {
                const uint32_t w = uint32_t(bits);
                std::memcpy(p, &w, 4);
                break;
            }
        }
    }

    template<typename Index>
    uint32_t CountStripTrianglesT(const Index* s, uint32_t n)
    {
        uint32_t count = 0;
        // Writing the bound as j + 2 < n keeps it right for n of 0 or 1, where n - 2 would wrap
        // around. Triangles with a repeated index have no area and are not counted.
        for (uint32_t j = 0; j + 2 < n; ++j)
            if (s[j] != s[j + 1] && s[j] != s[j + 2] && s[j + 1] != s[j + 2])
                ++count;
        return count;
    }

    template<typename Index>
    void AppendStripAsTrianglesT(const Index* s, uint32_t n, dynamic_array<uint32_t>& out)
    {
        // The output grows once, by exactly this count, and is not initialised. The skip test
        // below must therefore match the one in CountStripTrianglesT, or entries would stay unset
        // or writes would pass the end.
        const uint32_t count = CountStripTrianglesT(s, n);
        size_t at = out.size();
        out.resize_uninitialized(at + size_t(count) * 3);
        for (uint32_t j = 0; j + 2 < n; ++j)
        {
            if (s[j] == s[j + 1] || s[j] == s[j + 2] || s[j + 1] == s[j + 2])
                continue;
            // Every second strip triangle winds the other way, so its first two indices are
            // swapped: strip 0 1 2 3 gives (0, 1, 2) and (2, 1, 3). Parity follows the strip
            // position, not the number of triangles emitted, so a skipped degenerate still flips
            // the winding of what follows.
            const bool odd = (j & 1) != 0;
            out[at++] = uint32_t(odd ? s[j + 1] : s[j]);
            out[at++] = uint32_t(odd ? s[j] : s[j + 1]);
            out[at++] = uint32_t(s[j + 2]);
        }
    }
}

// Each entry holds the channel in its low four bits and the stream in bits 4-5, and the order of
// entries is the order of placement within a stream. In the split layout, 0x13 puts channel 3 into
// stream 1.
const VertexStreamsLayout kVertexStreamsAllInStream0 = {
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D}};
const VertexStreamsLayout kVertexStreamsSplitPositionNormalTangent = {
    {0x00, 0x01, 0x02, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D}};
// Indexed by channel, as {format, components per vertex}.
const ChannelFormats kDefaultChannelFormats = {{{kVertexFormatFloat32, 3}, {kVertexFormatFloat32, 3},
    {kVertexFormatFloat32, 4}, {kVertexFormatUNorm8, 4}, {kVertexFormatFloat32, 2}, {kVertexFormatFloat32, 2},
    {kVertexFormatFloat32, 2}, {kVertexFormatFloat32, 2}, {kVertexFormatFloat32, 2}, {kVertexFormatFloat32, 2},
    {kVertexFormatFloat32, 2}, {kVertexFormatFloat32, 2}, {kVertexFormatFloat32, 4}, {kVertexFormatUInt32, 4}}};

uint32_t GetVertexFormatSize(uint32_t format)
{
    return format < kVertexFormatCount ? kVertexFormatSizes[format] : 0;
}

const char* GetVertexChannelScriptName(int channel)
{
    return channel >= 0 && channel < kVertexChannelCount ? kVertexChannelScriptNames[channel] : "";
}

VertexData::VertexData() : VertexData(kMemVertexData) {}

// The owner label is only stored here. Vertex bytes are allocated and freed under kMemVertexData
// whatever label is passed.
VertexData::VertexData(MemLabelId ownerLabel)
    : m_Channels{}
    , m_Streams{}
    , m_VertexSize(0)
    , m_ChannelMask(0)
    , m_VertexCount(0)
    , m_DataSize(0)
    , m_SkinBuffer(false)
    , m_Batchable(true)
    , m_OwnerLabel(ownerLabel)
    , m_Data(nullptr)
{
}

VertexData::~VertexData()
{
    FreeData();
}

// Clearing the pointer makes a second call harmless. The layout and m_DataSize stay as they were,
// so a non-zero size does not mean that a buffer exists.
void VertexData::FreeData()
{
    if (m_Data != nullptr)
        LUDEX_FREE(kMemVertexData, m_Data);
    m_Data = nullptr;
}

// Exchanges the buffer pointers, so no vertex bytes are copied and each buffer goes on to be freed
// by its new holder.
void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_ChannelMask, other.m_ChannelMask);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_Batchable, other.m_Batchable);
    std::swap(m_OwnerLabel, other.m_OwnerLabel);
    std::swap(m_Data, other.m_Data);
}

// Copies the description only. The target keeps its own m_Data and owner label, so the caller has
// to free the old buffer and allocate one of the new m_DataSize, as CopyFrom does.
void VertexData::CopyLayout(VertexData& to) const
{
    to.m_Channels = m_Channels;
    std::memcpy(to.m_Streams, m_Streams, sizeof(m_Streams));
    to.m_VertexSize = m_VertexSize;
    to.m_ChannelMask = m_ChannelMask;
    to.m_VertexCount = m_VertexCount;
    to.m_DataSize = m_DataSize;
    to.m_SkinBuffer = m_SkinBuffer;
    to.m_Batchable = m_Batchable;
}

// The bytewise comparison includes stream offsets, and those depend on the vertex count once a
// second stream is in use. Resizing a split layout therefore usually fails this test and goes
// through the per-channel copy.
bool VertexData::SameLayout(const VertexChannelsInfo& a, const StreamInfo* aStreams, const VertexChannelsInfo& b,
    const StreamInfo* bStreams)
{
    return std::memcmp(&a, &b, sizeof(VertexChannelsInfo)) == 0 &&
        std::memcmp(aStreams, bStreams, sizeof(StreamInfo) * kVertexStreamCount) == 0;
}

// Changes the description without touching m_Data, so the caller must save whatever it needs of
// the old layout first. A channel in both masks stays present: its record is cleared, then filled
// with the new format.
void VertexData::UpdateChannelLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
    const VertexStreamsLayout& layout, const ChannelFormats& formats)
{
    addChannels &= kVertexChannelsAll;
    removeChannels &= kVertexChannelsAll;
    const uint32_t mask = (m_ChannelMask & ~removeChannels) | addChannels;
    m_VertexCount = vertexCount;
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (removeChannels & (1u << c))
            m_Channels.channels[c] = ChannelInfo{};
    uint32_t running[kVertexStreamCount] = {};
    uint32_t placed = 0;
    // Walks the layout's entries rather than channel numbers, because their order decides the
    // offsets. The placed mask ignores repeated entries and ends the loop once the wanted channels
    // have a position.
    for (int i = 0; i < kVertexChannelCount && placed != mask; ++i)
    {
        const int c = layout.entries[i] & 0xF;
        const int stream = (layout.entries[i] >> 4) & 0x3;
        if (c >= kVertexChannelCount || !(mask & (1u << c)) || (placed & (1u << c)))
            continue;
        ChannelInfo& channel = m_Channels.channels[c];
        channel.stream = uint8_t(stream);
        // The offset is kept in one byte. Fourteen channels of at most 16 bytes each start no
        // later than offset 208, so it fits as long as no channel has more than four components.
        channel.offset = uint8_t(running[stream]);
        // Only added channels take the given format; kept ones are just moved. The upper four bits
        // of the dimension byte survive, since they carry the widening count and not the component
        // count.
        if (addChannels & (1u << c))
        {
            channel.format = formats.channels[c].format;
            channel.dimension = uint8_t((channel.dimension & 0xF0) | (formats.channels[c].dimension & 0xF));
        }
        running[stream] += GetChannelByteSize(channel);
        placed |= 1u << c;
    }
    UpdateStreams();
}

void VertexData::UpdateStreams()
{
    // The loop below accumulates into these records, so they must start at zero. It also makes
    // unused streams compare equal in SameLayout.
    std::memset(m_Streams, 0, sizeof(m_Streams));
    m_VertexSize = 0;
    m_ChannelMask = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& channel = m_Channels.channels[c];
        if (!IsChannelPresent(channel))
            continue;
        const uint32_t size = GetChannelByteSize(channel);
        m_VertexSize += size;
        m_ChannelMask |= 1u << c;
        StreamInfo& stream = m_Streams[channel.stream & 3];
        stream.channelMask |= 1u << c;
        stream.stride += size;
    }
    uint64_t offset = 0;
    for (StreamInfo& stream : m_Streams)
    {
        if (stream.stride == 0)
            continue;
        // Each used stream starts on a 16-byte boundary. With 3 vertices, a first stream of stride
        // 40 takes 120 bytes, so the second starts at 128; with stride 12 it ends at 164, and that
        // is the data size, since the end is not rounded up.
        offset = (offset + 15) & ~uint64_t(15);
        stream.offset = uint32_t(offset);
        offset += uint64_t(stream.stride) * m_VertexCount;
    }
    m_DataSize = offset;
    m_Batchable = ComputeBatchable();
}

// Position, normal and tangent, where present, must be tightly packed from offset 0 of stream 0 as
// Float32 with 3, 3 and 4 components. A missing one leaves no gap: without normals the tangent
// must sit at 12.
bool VertexData::ComputeBatchable() const
{
    static const uint8_t kDimensions[3] = {3, 3, 4};
    uint32_t expected = 0;
    for (int c = 0; c < 3; ++c)
    {
        const ChannelInfo& channel = m_Channels.channels[c];
        if (!IsChannelPresent(channel))
            continue;
        if (channel.stream != 0 || channel.format != kVertexFormatFloat32 || channel.GetDimension() != kDimensions[c] ||
            channel.offset != expected)
            return false;
        expected += GetChannelByteSize(channel);
    }
    // Colour and texture coordinates must form one unbroken run in channel order, also in stream
    // 0, but the run may start at any offset. Its total must be a multiple of 4: a four-byte
    // colour with a two-component half UV gives 8 and passes, while a lone three-component half UV
    // gives 6 and fails.
    bool first = true;
    uint32_t end = 0, total = 0;
    for (int c = kVertexColor; c <= kVertexTexCoord7; ++c)
    {
        const ChannelInfo& channel = m_Channels.channels[c];
        if (!IsChannelPresent(channel))
            continue;
        if (channel.stream != 0 || (!first && channel.offset != end))
            return false;
        first = false;
        end = channel.offset + GetChannelByteSize(channel);
        total += GetChannelByteSize(channel);
    }
    return total % 4 == 0;
}

// The given size replaces the one derived from the layout, so it has to cover all streams the
// channel records describe.
void VertexData::AllocateData(uint64_t size)
{
    FreeData();
    m_DataSize = size;
    m_Data = AllocateVertexBuffer(size);
}

// Takes the channel records as given, offsets included, and derives the rest. The buffer is not
// touched, so it must be allocated or replaced to match before channel data is read.
void VertexData::SetChannelsAndCount(const VertexChannelsInfo& channels, uint32_t vertexCount)
{
    m_Channels = channels;
    m_VertexCount = vertexCount;
    UpdateStreams();
}

void VertexData::Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
    const VertexStreamsLayout& layout, const ChannelFormats& formats)
{
    // The old layout is saved before UpdateChannelLayout overwrites it, because the old buffer can
    // only be read through its own channel and stream records.
    const VertexChannelsInfo oldChannels = m_Channels;
    StreamInfo oldStreams[kVertexStreamCount];
    std::memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    const uint32_t oldMask = m_ChannelMask;
    const uint32_t oldCount = m_VertexCount;
    uint8_t* oldData = m_Data;
    const uint64_t oldSize = m_DataSize;

    UpdateChannelLayout(vertexCount, addChannels, removeChannels, layout, formats);
    // With no vertices the buffer goes but the new layout stays, so a later resize starts from the
    // same channels.
    if (vertexCount == 0)
    {
        FreeData();
        return;
    }
    if (oldData != nullptr && SameLayout(m_Channels, m_Streams, oldChannels, oldStreams))
    {
        // One stream's data grows or shrinks at its end: keep the bytes, zero the new ones.
        uint8_t* data = AllocateVertexBuffer(m_DataSize);
        std::memcpy(data, oldData, size_t(std::min(oldSize, m_DataSize)));
        LUDEX_FREE(kMemVertexData, oldData);
        m_Data = data;
        return;
    }
    m_Data = AllocateVertexBuffer(m_DataSize);
    if (oldData != nullptr)
    {
        // Only channels in both layouts are carried over, converted if their format changed. Added
        // channels and extra vertices keep the zeros of the fresh buffer. The old buffer is freed
        // after this because it is the source.
        CopyChannels(std::min(oldCount, vertexCount), oldMask & m_ChannelMask, oldStreams, oldChannels, oldData,
            m_Streams, m_Channels, m_Data);
        LUDEX_FREE(kMemVertexData, oldData);
    }
}

void VertexData::DescribeConverted(const VertexData& source, uint32_t channelMask, const VertexStreamsLayout& layout,
    const ChannelFormats& formats)
{
    FreeData();
    m_Channels = VertexChannelsInfo{};
    // With an empty mask every requested channel counts as added, so all formats come from the
    // argument and none from an earlier layout.
    m_ChannelMask = 0;
    // The widening counts (bits 4-7) go with the channels, so a rebuilt or subset block keeps them.
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (channelMask & (1u << c))
            m_Channels.channels[c].dimension = uint8_t(source.m_Channels.channels[c].dimension & 0xF0);
    UpdateChannelLayout(source.m_VertexCount, channelMask, 0, layout, formats);
}

// The caller owns the returned object. A source without a buffer still yields an allocated, zeroed
// one of the new layout.
VertexData* VertexData::CreateConverted(MemLabelId ownerLabel, const VertexData& source, uint32_t channelMask,
    const VertexStreamsLayout& layout, const ChannelFormats& formats)
{
    VertexData* result = LUDEX_NEW(VertexData, ownerLabel)(ownerLabel);
    result->DescribeConverted(source, channelMask, layout, formats);
    // An unchanged layout of the same size is a plain copy of every byte.
    const bool unchanged = source.m_Data != nullptr && result->m_ChannelMask == source.m_ChannelMask &&
        result->m_DataSize == source.m_DataSize &&
        SameLayout(result->m_Channels, result->m_Streams, source.m_Channels, source.m_Streams);
    result->m_Data = AllocateVertexBuffer(result->m_DataSize);
    if (source.m_Data == nullptr)
        return result;
    if (unchanged)
        std::memcpy(result->m_Data, source.m_Data, size_t(source.m_DataSize));
    else
        CopyChannels(source.m_VertexCount, result->m_ChannelMask, source.m_Streams, source.m_Channels, source.m_Data,
            result->m_Streams, result->m_Channels, result->m_Data);
    return result;
}

// Remaining channels close up while keeping their stream, order and format. With position, normal
// and UV at 0, 12 and 24, a subset of position and UV puts the UV at 12.
VertexData* VertexData::CreateSubset(MemLabelId ownerLabel, const VertexData& source, uint32_t channelMask)
{
    return CreateConverted(ownerLabel, source, channelMask & source.m_ChannelMask, source.GetStreamsLayout(),
        source.GetChannelFormats());
}

void VertexData::CopyFrom(const VertexData& source)
{
    // Without this check a self-copy would free the bytes it is about to read.
    if (&source == this)
        return;
    FreeData();
    source.CopyLayout(*this);
    if (source.m_Data == nullptr)
        return;
    m_Data = AllocateVertexBuffer(m_DataSize);
    std::memcpy(m_Data, source.m_Data, size_t(m_DataSize));
}

// The channel lands at offset 0 of stream 0 with a stride of one element, which is exactly a
// tightly packed array. That lets ExtractChannel and InsertChannel treat a caller's array as
// vertex data. The channel index is not range checked, and no buffer is allocated.
void VertexData::DescribeSingleChannel(uint32_t vertexCount, int channel, ChannelFormat format)
{
    m_Channels = VertexChannelsInfo{};
    ChannelInfo& info = m_Channels.channels[channel];
    info.format = format.format;
    info.dimension = uint8_t(format.dimension & 0xF);
    m_VertexCount = vertexCount;
    UpdateStreams();
}

// Callers test the data pointer, not the stride, to learn whether the channel exists. The vertex
// index is not checked against the count.
StridedPointer VertexData::GetChannelData(int channel, uint32_t firstVertex) const
{
    if (channel < 0 || channel >= kVertexChannelCount || m_Data == nullptr ||
        !IsChannelPresent(m_Channels.channels[channel]))
        return StridedPointer{nullptr, 1};
    const ChannelInfo& info = m_Channels.channels[channel];
    const StreamInfo& stream = m_Streams[info.stream & 3];
    // For a stream at 128 with stride 12 and a channel at offset 4, vertex 2 is at 128 + 4 + 24 =
    // 156. The size_t cast keeps the product from wrapping at 32 bits.
    return StridedPointer{m_Data + stream.offset + info.offset + size_t(firstVertex) * stream.stride, stream.stride};
}

// For callers that read the channel directly as one type: the format must match exactly, while
// extra components are accepted because the stride steps over them.
StridedPointer GetTypedChannelData(const VertexData& data, int channel, VertexChannelFormat format,
    int minimumDimension)
{
    if (channel < 0 || channel >= kVertexChannelCount || !data.HasChannel(channel))
        return StridedPointer{nullptr, 0};
    const ChannelInfo& info = data.GetChannel(channel);
    if (info.format != format || info.GetDimension() < minimumDimension)
        return StridedPointer{nullptr, 0};
    return data.GetChannelData(channel, 0);
}

// The output must hold one tightly packed element of the requested format per vertex. An absent
// channel gives zeros; an unsupported conversion logs an error and leaves the output as it was.
void ExtractChannel(const VertexData& source, int channel, ChannelFormat format, void* out)
{
    VertexData target(kMemTempAlloc);
    target.DescribeSingleChannel(source.GetVertexCount(), channel, format);
    if (source.GetData() == nullptr || !source.HasChannel(channel))
    {
        std::memset(out, 0, size_t(target.GetDataSize()));
        return;
    }
    target.SetExternalData(static_cast<uint8_t*>(out));
    CopyChannels(source.GetVertexCount(), 1u << channel, source.GetStreams(), source.GetChannels(), source.GetData(),
        target.GetStreams(), target.GetChannels(), target.GetData());
    // The temporary only borrows the caller's memory. It has to let go before its destructor runs,
    // which would otherwise free that memory.
    target.SetExternalData(nullptr);
}

void InsertChannel(VertexData& target, int channel, ChannelFormat format, const void* in)
{
    if (target.GetData() == nullptr || !target.HasChannel(channel))
        return;
    VertexData source(kMemTempAlloc);
    source.DescribeSingleChannel(target.GetVertexCount(), channel, format);
    // The const_cast only satisfies the setter's signature; CopyChannels takes its source as const
    // and does not write to it.
    source.SetExternalData(static_cast<uint8_t*>(const_cast<void*>(in)));
    CopyChannels(target.GetVertexCount(), 1u << channel, source.GetStreams(), source.GetChannels(), source.GetData(),
        target.GetStreams(), target.GetChannels(), target.GetData());
    source.SetExternalData(nullptr);
}

// Produces a layout from which UpdateChannelLayout places tightly packed channels in the order
// they have now. CreateSubset depends on that.
VertexStreamsLayout VertexData::GetStreamsLayout() const
{
    VertexStreamsLayout layout{};
    bool ordered = true;
    for (int s = 0; s < int(kVertexStreamCount) && ordered; ++s)
    {
        // Checks whether offsets rise with the channel number within each stream. Starting at -1
        // accepts the first channel, and equal offsets, as shared by aliased channels, count as
        // ordered.
        int lastOffset = -1;
        for (int c = 0; c < kVertexChannelCount; ++c)
        {
            const ChannelInfo& info = m_Channels.channels[c];
            if (!IsChannelPresent(info) || info.stream != s)
                continue;
            if (int(info.offset) < lastOffset)
            {
                ordered = false;
                break;
            }
            lastOffset = info.offset;
        }
    }
    if (ordered)
    {
        for (int c = 0; c < kVertexChannelCount; ++c)
            layout.entries[c] = uint8_t(((m_Channels.channels[c].stream & 3) << 4) | c);
        return layout;
    }
    // Each key packs stream, offset and channel from high bits to low, so plain numeric order
    // sorts by stream, then by position. A UV (channel 4) at offset 0 and a position (channel 0)
    // at offset 8 give 0x0004 and 0x0800, so the UV is listed first.
    uint32_t keys[kVertexChannelCount];
    int count = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& info = m_Channels.channels[c];
        if (IsChannelPresent(info))
            keys[count++] = (uint32_t(info.stream & 3) << 16) | (uint32_t(info.offset) << 8) | uint32_t(c);
    }
    // Insertion sort: at most 14 keys.
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && keys[j - 1] > keys[j]; --j)
            std::swap(keys[j - 1], keys[j]);
    int at = 0;
    for (int i = 0; i < count; ++i)
        layout.entries[at++] = uint8_t(((keys[i] >> 16) << 4) | (keys[i] & 0xF));
    // Absent channels fill the remaining entries so that each channel is listed once. A zero entry
    // left over would read as channel 0 in stream 0.
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (!IsChannelPresent(m_Channels.channels[c]))
            layout.entries[at++] = uint8_t(c);
    return layout;
}

ChannelFormats VertexData::GetChannelFormats() const
{
    ChannelFormats formats{};
    for (int c = 0; c < kVertexChannelCount; ++c)
        formats.channels[c] = ChannelFormat{m_Channels.channels[c].format,
            uint8_t(m_Channels.channels[c].GetDimension())};
    return formats;
}

// The range must lie within the vertex count, as it is not checked. Channels the data lacks are
// dropped from the mask.
void VertexData::ClearVertices(uint32_t firstVertex, uint32_t count, uint32_t channelMask)
{
    channelMask &= m_ChannelMask;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if (!(channelMask & (1u << c)))
            continue;
        const StridedPointer p = GetChannelData(c, firstVertex);
        if (p.data == nullptr)
            continue;
        const uint32_t size = GetChannelByteSize(m_Channels.channels[c]);
        // Colour bytes are set to 0xFF, so a UNorm8 colour becomes opaque white where other
        // channels become zero. Vertices are written one at a time because other channels lie
        // between them.
        for (uint32_t v = 0; v < count; ++v)
            std::memset(p.data + size_t(v) * p.stride, c == kVertexColor ? 0xFF : 0x00, size);
    }
}

void VertexData::SwapEndianness()
{
    for (int c = 0; c < int(kVertexChannelCount); ++c)
    {
        const ChannelInfo& info = m_Channels.channels[c];
        if (!IsChannelPresent(info) || (info.format != kVertexFormatFloat32 && info.format != kVertexFormatFloat16))
            continue;
        const StridedPointer p = GetChannelData(c, 0);
        if (p.data == nullptr)
            continue;
        const uint32_t size = GetVertexFormatSize(info.format);
        for (uint32_t v = 0; v < m_VertexCount; ++v)
            for (int k = 0; k < info.GetDimension(); ++k)
            {
                // Bytes are reversed within each component; reversing the whole channel would also
                // swap the order of x, y and z. A Float32 of 1.0 stored as 00 00 80 3F becomes 3F
                // 80 00 00, and a second call restores it.
                uint8_t* component = p.data + size_t(v) * p.stride + size_t(k) * size;
                std::reverse(component, component + size);
            }
    }
}

// Both buffers must hold vertexCount vertices in their own layouts and must not overlap. Channels
// are handled independently, so one that cannot be converted does not stop the others. A channel
// the source lacks has dimension 0 and contributes no components.
void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* sourceStreams,
    const VertexChannelsInfo& sourceChannels, const uint8_t* sourceData, const StreamInfo* destStreams,
    const VertexChannelsInfo& destChannels, uint8_t* destData)
{
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if (!(channelMask & (1u << c)))
            continue;
        const ChannelInfo& src = sourceChannels.channels[c];
        const ChannelInfo& dst = destChannels.channels[c];
        if (!dst.IsUsed())
            continue;
        const StreamInfo& sourceStream = sourceStreams[src.stream & 3];
        const StreamInfo& destStream = destStreams[dst.stream & 3];
        const uint8_t* s = sourceData + sourceStream.offset + src.offset;
        uint8_t* d = destData + destStream.offset + dst.offset;
        const uint32_t srcDim = uint32_t(src.GetDimension());
        const uint32_t dstDim = uint32_t(dst.GetDimension());
        const uint32_t srcSize = GetChannelByteSize(src);
        const uint32_t dstSize = GetChannelByteSize(dst);
        const uint32_t common = std::min(srcDim, dstDim);

        if (src.format == dst.format)
        {
            const uint32_t copy = std::min(srcSize, dstSize);
            // A position widened to four components is a point: w is one, as in a converting copy.
            const bool pointW = c == kVertexPosition && IsFloatGroup(dst.format) && srcDim >= 1 && srcDim < 4 &&
                dstDim == 4;
            const uint32_t dstComponent = GetVertexFormatSize(dst.format);
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                uint8_t* out = d + size_t(v) * destStream.stride;
                if (copy != 0)
                    std::memcpy(out, s + size_t(v) * sourceStream.stride, copy);
                // Components the source does not have become zero, and nothing is cleared when the
                // target is no wider. A Float32 position going from 3 to 4 components copies 12
                // bytes, zeroes 4, then gets 1.0 written at byte 12.
                std::memset(out + copy, 0, dstSize - copy);
                if (pointW)
                    WriteFloatComponent(out + 3 * size_t(dstComponent), dst.format, 1.0f);
            }
            continue;
        }
        // UNorm8 and SNorm8 are in the same group but cover different ranges, so converting
        // between the two is refused.
        const bool floats = IsFloatGroup(src.format) && IsFloatGroup(dst.format) &&
            !(src.format == kVertexFormatUNorm8 && dst.format == kVertexFormatSNorm8) &&
            !(src.format == kVertexFormatSNorm8 && dst.format == kVertexFormatUNorm8);
        const bool integers = IsIntegerGroup(src.format) && IsIntegerGroup(dst.format);
        if (!floats && !integers)
        {
            LUDEX_LOG_ERROR("Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)",
                int(src.format), int(dst.format), int(srcDim), int(dstDim));
            // The destination bytes of this channel stay as they were, which means zeros when the
            // buffer is freshly allocated.
            continue;
        }
        const uint32_t srcComponent = GetVertexFormatSize(src.format);
        const uint32_t dstComponent = GetVertexFormatSize(dst.format);
        const bool toHalf = dst.format == kVertexFormatFloat16;
        const float fourth = c == kVertexPosition ? 1.0f : 0.0f;
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const uint8_t* in = s + size_t(v) * sourceStream.stride;
            uint8_t* out = d + size_t(v) * destStream.stride;
            for (uint32_t k = 0; k < dstDim; ++k)
            {
                uint8_t* component = out + size_t(k) * dstComponent;
                if (floats)
                {
                    // Extra source components are dropped and missing ones filled in: a
                    // two-component half position copied to four floats becomes (x, y, 0, 1),
                    // while another channel would end in 0.
                    const float value = k < common
                        ? ReadFloatComponent(in + size_t(k) * srcComponent, src.format, toHalf)
                        : (k == 3 ? fourth : 0.0f);
                    WriteFloatComponent(component, dst.format, value);
                }
                else
                {
                    WriteIntegerComponent(component, dst.format,
                        k < common ? ReadIntegerComponent(in + size_t(k) * srcComponent, src.format) : 0);
                }
            }
        }
    }
}

// Packs the placed channels into stream 0 in channel order and returns the resulting stride.
// Records of channels in none of the masks are not written, and the upper dimension bits of placed
// ones are kept, so the output must be initialised beforehand.
uint32_t BuildPackedChannelsWithDefaults(VertexChannelsInfo& out, const ChannelFormats& formats, uint32_t givenMask,
    uint32_t defaultMask, uint32_t aliasMask)
{
    const uint32_t placed = givenMask | defaultMask;
    uint32_t offset = 0;
    ChannelInfo last{};
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const uint32_t bit = 1u << c;
        if (!((placed | aliasMask) & bit))
            continue;
        ChannelInfo& channel = out.channels[c];
        if (placed & bit)
        {
            // A channel in both masks takes the given format, not the default.
            const ChannelFormat& f = (givenMask & bit) ? formats.channels[c] : kDefaultChannelFormats.channels[c];
            channel.stream = 0;
            channel.offset = uint8_t(offset);
            channel.format = f.format;
            channel.dimension = uint8_t((channel.dimension & 0xF0) | (f.dimension & 0xF));
            offset += GetChannelByteSize(channel);
            // An aliased channel copies the record of the nearest placed channel before it and so
            // reads the same bytes. With default formats, position and first UV placed and the
            // second UV aliased, the offsets are 0, 12 and 12 and the stride is 20. An alias ahead
            // of every placed channel gets an empty record.
            last = channel;
        }
        else
            channel = last;
    }
    return offset;
}

uint32_t BuildPackedChannels(VertexChannelsInfo& out, const ChannelFormats& formats, uint32_t placedMask,
    uint32_t aliasMask)
{
    return BuildPackedChannelsWithDefaults(out, formats, placedMask, 0, aliasMask);
}

// With no given channels the format argument passed on is never consulted; each placed channel
// takes its default.
uint32_t BuildPackedChannels(VertexChannelsInfo& out, uint32_t placedMask, uint32_t aliasMask)
{
    return BuildPackedChannelsWithDefaults(out, kDefaultChannelFormats, 0, placedMask, aliasMask);
}

// Only chooses formats and converts no data; the result has the form CreateConverted takes. A
// changedMask of 0 means the data already fits.
ChannelFormats AdaptChannelFormatsToDevice(const int32_t* dimensionMasks, bool skinnedMeshesExempt,
    const VertexData& data, uint32_t& changedMask)
{
    ChannelFormats formats = data.GetChannelFormats();
    changedMask = 0;
    // Bit d - 1 of a format's mask stands for d components, so 0b1010 allows 2 and 4. The range
    // test comes first to keep the shift count valid.
    auto supported = [dimensionMasks](uint32_t format, uint32_t dimension) {
        return dimension >= 1 && dimension <= 4 && (dimensionMasks[format] & (1 << (dimension - 1))) != 0;
    };
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& info = data.GetChannel(c);
        // Float32 channels are left alone at this stage. Skipping unknown formats keeps the index
        // into dimensionMasks within the known ones.
        if (!info.IsUsed() || info.format == kVertexFormatFloat32 || info.format >= kVertexFormatCount)
            continue;
        uint32_t format = info.format;
        uint32_t dimension = uint32_t(info.GetDimension());
        while (!supported(format, dimension))
        {
            // One more component is preferred to a wider format: a three-component SNorm8 on a
            // device that takes only four becomes four-component SNorm8. Only the next count is
            // tried, so 2 does not jump to 4.
            if (dimension <= 3 && supported(format, dimension + 1))
            {
                ++dimension;
                continue;
            }
            bool stuck = false;
            switch (format)
            {
                case kVertexFormatUInt8: format = kVertexFormatUInt16; break;
                case kVertexFormatSInt8: format = kVertexFormatSInt16; break;
                case kVertexFormatUInt16: format = kVertexFormatUInt32; break;
                case kVertexFormatSInt16: format = kVertexFormatSInt32; break;
                case kVertexFormatUNorm8:
                case kVertexFormatSNorm8: format = kVertexFormatFloat16; break;
                case kVertexFormatFloat16:
                case kVertexFormatUNorm16:
                case kVertexFormatSNorm16:
                    format = kVertexFormatFloat32;
                    // A non-zero upper half of the dimension byte replaces the component count on
                    // the step to Float32. A half channel with dimension byte 0x34 has 4
                    // components and becomes Float32 with 3.
                    if ((info.dimension >> 4) != 0)
                        dimension = uint32_t(info.dimension >> 4);
                    break;
                // The 32-bit formats have nothing wider to move to, so the search ends with the
                // format reached. Each other step leads to a wider one, which bounds the loop.
                default: stuck = true; break;
            }
            // A Float32 the device lacks in this dimension still tries the next wider one.
            if (stuck)
                break;
        }
        if (format != info.format || dimension != uint32_t(info.GetDimension()))
        {
            formats.channels[c] = ChannelFormat{uint8_t(format), uint8_t(dimension)};
            changedMask |= 1u << c;
        }
    }
    // Data with blend indices gets Float32 position, normal and tangent with 3, 3 and 4 components
    // unless exempt. This runs last so that it overrides the choices made above, and it also
    // narrows a four-component Float32 position to three.
    if (data.HasChannel(kVertexBlendIndices) && !skinnedMeshesExempt)
    {
        static const uint8_t kDimensions[3] = {3, 3, 4};
        for (int c = 0; c < 3; ++c)
        {
            if (!data.HasChannel(c))
                continue;
            const ChannelFormat wanted{kVertexFormatFloat32, kDimensions[c]};
            if (formats.channels[c].format != wanted.format || formats.channels[c].dimension != wanted.dimension)
            {
                formats.channels[c] = wanted;
                changedMask |= 1u << c;
            }
        }
    }
    return formats;
}

// Gives the number of triangles AppendStripAsTriangles adds for the same input, so it can be used
// to size buffers. Fewer than three indices give 0.
uint32_t CountStripTriangles(const uint16_t* indices, uint32_t count)
{
    return CountStripTrianglesT(indices, count);
}
uint32_t CountStripTriangles(const uint32_t* indices, uint32_t count)
{
    return CountStripTrianglesT(indices, count);
}
// Appends after the existing contents and widens 16-bit indices to 32 bits without changing their
// values.
void AppendStripAsTriangles(const uint16_t* indices, uint32_t count, dynamic_array<uint32_t>& out)
{
    AppendStripAsTrianglesT(indices, count, out);
}
void AppendStripAsTriangles(const uint32_t* indices, uint32_t count, dynamic_array<uint32_t>& out)
{
    AppendStripAsTrianglesT(indices, count, out);
}
