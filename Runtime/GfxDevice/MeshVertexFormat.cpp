/*
 * Turns the channels a shader needs into vertex declarations, filling gaps in a mesh's layout from
 * constant data. The needed channels are reduced to a slot, the slot is widened back into a
 * channel request, and the layout built from it goes to the device. Buffers are bound separately:
 * the functions at the end append default streams, whose place in the stream list has to equal the
 * stream number written into the layout. The manager owns the formats, while declarations come
 * from the device and are not freed here.
 */
#include "Runtime/GfxDevice/MeshVertexFormat.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // Bit c stands for channel c, so these masks and the channel indices below have to change
    // together.
    constexpr uint32_t kNormalTangentColor = 0xE;
    constexpr uint32_t kTexCoords = 0xFF0;
    constexpr uint32_t kSkin = 0x3000;
    constexpr int kChannelNormal = 1;
    constexpr int kChannelTangent = 2;
    constexpr int kChannelColor = 3;
    constexpr int kFirstTexCoord = 4;
    constexpr int kLastTexCoord = 11;
    constexpr int kChannelBlendWeight = 12;
    constexpr int kChannelBlendIndices = 13;
    constexpr uint8_t kFormatFloat32 = 0;
    constexpr uint8_t kFormatUNorm8 = 2;
    constexpr uint8_t kFormatUInt8 = 6;

    RuntimeStatic<MeshVertexFormatManager> s_MeshVertexFormatManager(kMemVertexData, 16, "Managers",
        "MeshVertexFormatManager");

    uint32_t LayoutMask(const VertexChannelsInfo& layout)
    {
        uint32_t mask = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
            if (layout.channels[c].IsUsed())
                mask |= 1u << c;
        return mask;
    }

    // The highest used stream plus one, not the number of distinct streams: use of 0 and 2 gives
    // 3, so a stream numbered from here cannot collide with the layout's own. A layout with no
    // used channel gives 0.
    uint8_t LayoutStreamCount(const VertexChannelsInfo& layout)
    {
        int highest = -1;
        for (int c = 0; c < kShaderChannelCount; ++c)
            if (layout.channels[c].IsUsed() && int(layout.channels[c].stream) > highest)
                highest = layout.channels[c].stream;
        return uint8_t(highest + 1);
    }

    uint32_t LowestBit(uint32_t mask)
    {
        uint32_t bit = 0;
        while (mask != 0 && !(mask & (1u << bit)))
            ++bit;
        return bit;
    }
}

ChannelInfo GetDefaultStreamChannel(int channel, bool floatNormals)
{
    if (floatNormals && channel == kChannelNormal)
        return ChannelInfo{0, 0, kFormatFloat32, 3};
    if (floatNormals && channel == kChannelTangent)
        return ChannelInfo{0, 12, kFormatFloat32, 4};
    switch (channel)
    {
        case kChannelColor: return ChannelInfo{0, 4, kFormatUNorm8, 4};
        case kChannelNormal: return ChannelInfo{0, 8, kFormatUNorm8, 4};
        case kChannelTangent: return ChannelInfo{0, 12, kFormatUNorm8, 4};
        case kChannelBlendWeight: return ChannelInfo{0, 16, kFormatUNorm8, 4};
        case kChannelBlendIndices: return ChannelInfo{0, 0, kFormatUInt8, 4};
        default: return ChannelInfo{0, 0, kFormatUNorm8, 4};
    }
}

MeshVertexFormat::MeshVertexFormat(const VertexChannelsInfo& layout)
    : m_Layout(layout)
    , m_LastMask(0)
    , m_LastDevice(nullptr)
    , m_LastDeclaration(nullptr)
    , m_Declarations{}
    , m_DeclarationDevice(nullptr)
    , m_ChannelMask(LayoutMask(layout))
    , m_StreamCount(LayoutStreamCount(layout))
{
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(GfxDevice& device, uint32_t shaderChannelMask)
{
    // A null declaration does not count as a hit, so a request that failed is made again.
    if (m_LastDevice == &device && m_LastMask == shaderChannelMask && m_LastDeclaration)
        return m_LastDeclaration;
    VertexChannelsInfo selected = {};
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (shaderChannelMask & (1u << c))
            selected.channels[c] = m_Layout.channels[c];
    }
    m_LastDeclaration = device.GetRecentVertexDeclaration(selected, 0);
    m_LastDevice = &device;
    m_LastMask = shaderChannelMask;
    return m_LastDeclaration;
}

// Packs the need into four bits: bit 0 for a missing normal, tangent or color, bits 1 and 2 for
// how far the missing texture coordinates reach, bit 3 for skinning. Missing 0x40 meets 0xFC0 but
// not 0xF00, so it is class 2 and the slot is 4.
uint32_t MeshVertexFormat::GetDeclarationSlot(uint32_t requiredChannels, uint32_t availableChannels)
{
    const uint32_t missing = requiredChannels & ~availableChannels;
    uint32_t slot = (missing & kNormalTangentColor) ? 1u : 0u;
    if (missing & kTexCoords)
    {
        uint32_t texCoordClass = 2;
        if ((missing & 0xFC0) == 0)
            texCoordClass = 1;
        else if (missing & 0xF00)
            texCoordClass = 3;
        slot |= texCoordClass << 1;
    }
    // This bit follows the required channels, not the missing ones, because a mesh that has skin
    // channels still leaves them out when the shader does not read them.
    if (requiredChannels & kSkin)
        slot |= 8;
    return slot;
}

// Expands a slot to the full set it stands for, so that different needs can share one declaration.
// With 0x3 available, needing 0x13 or 0x23 gives slot 2 both times and the request 0x33.
uint32_t MeshVertexFormat::GetSlotChannelRequest(uint32_t slot, uint32_t availableChannels)
{
    static const uint32_t kTexCoordRequests[4] = {0, 0x30, 0xF0, 0xFF0};
    uint32_t request = availableChannels;
    if (slot & 1)
        request |= kNormalTangentColor;
    request |= kTexCoordRequests[(slot >> 1) & 3];
    if (slot & 8)
        request |= kSkin;
    else
        request &= ~kSkin;
    return request;
}

VertexChannelsInfo MeshVertexFormat::BuildDeclarationLayout(uint32_t request, const MeshVertexFormat* additional) const
{
    VertexChannelsInfo layout = m_Layout;
    uint32_t present = m_ChannelMask;
    int defaultStream = m_StreamCount;
    if (additional != nullptr)
    {
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            ChannelInfo record = additional->m_Layout.channels[c];
            if (!record.IsUsed())
                continue;
            // Additional streams are numbered behind the mesh's own: stream 0 becomes 2 on a
            // two-stream mesh. A channel that would land past stream 7 is skipped and leaves the
            // mesh's record in place; otherwise the additional channel replaces it.
            const int stream = int(record.stream) + m_StreamCount;
            if (stream > 7)
                continue;
            record.stream = uint8_t(stream);
            layout.channels[c] = record;
            present |= 1u << c;
        }
        defaultStream = m_StreamCount + additional->m_StreamCount;
    }
    VertexChannelsInfo result = {};
    const ChannelInfo* lastTexCoord = nullptr;
    for (int c = 0; c < kShaderChannelCount && (request >> c) != 0; ++c)
    {
        const bool isTexCoord = c >= kFirstTexCoord && c <= kLastTexCoord;
        if (present & (1u << c))
        {
            if (request & (1u << c))
                result.channels[c] = layout.channels[c];
            // Remembered even when the channel is not requested, since a later missing texture
            // coordinate repeats the nearest lower one that exists. With channel 4 present and 5
            // and 6 requested but absent, both read channel 4's data.
            if (isTexCoord)
                lastTexCoord = &layout.channels[c];
            continue;
        }
        if (!(request & (1u << c)))
            continue;
        if (isTexCoord && lastTexCoord != nullptr)
            result.channels[c] = *lastTexCoord;
        else
        {
            ChannelInfo record = GetDefaultStreamChannel(c, false);
            record.stream = uint8_t(defaultStream);
            result.channels[c] = record;
        }
    }
    return result;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(GfxDevice& device, uint32_t requiredChannels,
    const MeshVertexFormat* additional)
{
    if (additional != nullptr)
    {
        const uint32_t available = m_ChannelMask | additional->m_ChannelMask;
        const uint32_t slot = GetDeclarationSlot(requiredChannels, available);
        return device.GetRecentVertexDeclaration(
            BuildDeclarationLayout(GetSlotChannelRequest(slot, available), additional), 0);
    }
    // The cached declarations are tied to one device, so a change of device forgets them before a
    // slot is read. The pointers are dropped without a release.
    if (m_DeclarationDevice != &device)
    {
        std::memset(m_Declarations, 0, sizeof(m_Declarations));
        m_DeclarationDevice = &device;
    }
    const uint32_t slot = GetDeclarationSlot(requiredChannels, m_ChannelMask);
    if (m_Declarations[slot] == nullptr)
        m_Declarations[slot] = device.GetRecentVertexDeclaration(
            BuildDeclarationLayout(GetSlotChannelRequest(slot, m_ChannelMask), nullptr), 0);
    return m_Declarations[slot];
}

// Compares layouts as seven 64-bit words, 56 bytes, from the last word down. The order itself
// means nothing but is strict, as the map needs; layouts share a format only if all these bytes
// agree.
bool MeshVertexFormatManager::LayoutLess::operator()(const VertexChannelsInfo& a, const VertexChannelsInfo& b) const
{
    uint64_t wa[7], wb[7];
    std::memcpy(wa, &a, sizeof(wa));
    std::memcpy(wb, &b, sizeof(wb));
    for (int i = 6; i >= 0; --i)
        if (wa[i] != wb[i])
            return wa[i] < wb[i];
    return false;
}

MeshVertexFormatManager::MeshVertexFormatManager() = default;

MeshVertexFormatManager::~MeshVertexFormatManager()
{
    for (auto& entry : m_Formats)
        LUDEX_DELETE(entry.second, kMemVertexData);
}

MeshVertexFormat* MeshVertexFormatManager::GetMeshVertexFormat(const VertexChannelsInfo& layout)
{
    auto it = m_Formats.find(layout);
    if (it != m_Formats.end())
        return it->second;
    MeshVertexFormat* format = LUDEX_NEW(MeshVertexFormat, kMemVertexData)(layout);
    m_Formats.emplace(layout, format);
    return format;
}

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    return *s_MeshVertexFormatManager;
}

bool NeedsDefaultStream(uint32_t requiredChannels, uint32_t availableChannels)
{
    const uint32_t missing = requiredChannels & ~availableChannels;
    if (missing == 0)
        return false;
    if (missing & ~kTexCoords)
        return true;
    if (availableChannels & (1u << kFirstTexCoord))
        return false;
    if ((availableChannels & kTexCoords) == 0)
        return true;
    // A missing texture coordinate can repeat a lower one that exists, so the default stream is
    // needed when the lowest missing lies below the lowest available. With channel 5 alone
    // available, a missing 6 gives false and a missing 4 gives true.
    return LowestBit(missing & kTexCoords) < LowestBit(availableChannels & kTexCoords);
}

uint32_t MissingDefaultChannels(uint32_t requiredChannels, uint32_t availableChannels)
{
    const uint32_t missing = requiredChannels & ~availableChannels;
    uint32_t result = missing & kNormalTangentColor;
    // Missing texture coordinates collapse into channel 4's bit, and none is reported when channel
    // 4 is available: needing 0x60 with 0x1 available gives 0x10.
    if ((missing & kTexCoords) && !(availableChannels & (1u << kFirstTexCoord)))
        result |= 1u << kFirstTexCoord;
    return result;
}

VertexChannelsInfo BuildDefaultChannelsLayout(const VertexChannelsInfo& channels, uint32_t requiredChannels,
    int firstDefaultStream, bool useFloatNormals)
{
    VertexChannelsInfo result = {};
    int streams[2] = {-1, -1};
    int next = firstDefaultStream;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!(requiredChannels & (1u << c)))
            continue;
        if (channels.channels[c].IsUsed())
        {
            result.channels[c] = channels.channels[c];
            continue;
        }
        const bool floatStream = useFloatNormals && (c == kChannelNormal || c == kChannelTangent);
        // Each kind of default stream takes its number when its first channel turns up. Starting
        // at 1 with float normals, a missing normal gets stream 1 and a missing color stream 2.
        int& stream = streams[floatStream ? 1 : 0];
        if (stream == -1)
            stream = next++;
        ChannelInfo record = GetDefaultStreamChannel(c, floatStream);
        record.stream = uint8_t(stream);
        result.channels[c] = record;
    }
    return result;
}

VertexDeclaration* BuildDefaultChannelsDeclaration(const VertexChannelsInfo& channels, uint32_t requiredChannels,
    int firstDefaultStream, bool useFloatNormals, GfxDevice& device)
{
    return device.GetRecentVertexDeclaration(
        BuildDefaultChannelsLayout(channels, requiredChannels, firstDefaultStream, useFloatNormals), 2);
}

namespace
{
    // The device's default-stream buffer for the range's highest vertex + 1.
    GfxBuffer* DefaultStreamFor(GfxDevice& device, const DrawBuffersRange& range)
    {
        return device.GetScratchVertexBuffer(kDefaultVertexStream,
            range.firstVertex + range.baseVertex + range.vertexCount);
    }
}

// Call this once the mesh's and the additional streams are in the list, because the declaration
// expects the default stream right after them.
void AddDefaultStreamIfNeeded(GfxDevice& device, dynamic_array<GfxBuffer*>& streams, const DrawBuffersRange& range,
    uint32_t requiredChannels, uint32_t availableChannels)
{
    if (NeedsDefaultStream(requiredChannels, availableChannels))
        streams.push_back(DefaultStreamFor(device, range));
}

void AddDefaultStreamIfNeeded(GfxDevice& device, GfxBuffer** streams, int& streamCount, int capacity,
    const DrawBuffersRange& range, uint32_t requiredChannels, uint32_t availableChannels)
{
    if (streamCount >= 0 && streamCount < capacity && NeedsDefaultStream(requiredChannels, availableChannels))
        streams[streamCount++] = DefaultStreamFor(device, range);
}

// Walks the channels in the same order as BuildDefaultChannelsLayout and pushes one buffer per
// kind at its first missing channel. Buffers and stream numbers therefore match if the list held
// firstDefaultStream entries before the call.
void AddDefaultStreams(GfxDevice& device, dynamic_array<GfxBuffer*>& streams, uint32_t vertexCount,
    uint32_t requiredChannels, uint32_t availableChannels, bool useFloatNormals)
{
    const uint32_t missing = requiredChannels & ~availableChannels;
    bool added[2] = {false, false};
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!(missing & (1u << c)))
            continue;
        const int kind = useFloatNormals && (c == kChannelNormal || c == kChannelTangent) ? 1 : 0;
        if (added[kind])
            continue;
        added[kind] = true;
        streams.push_back(device.GetScratchVertexBuffer(kind, vertexCount));
    }
}
