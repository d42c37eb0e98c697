// A vertex layout that hands out the device's vertex declarations for the channels a shader reads.
// Channels the geometry lacks read from a constant default stream; the manager keeps one format per
// distinct layout for the life of the program.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxBuffer;
class GfxDevice;
struct DrawBuffersRange;

enum DefaultVertexStreamKind
{
    // 20 bytes a vertex, UNorm8 x4 values for every channel.
    kDefaultVertexStream = 0,
    // 28 bytes a vertex: a Float32 normal and tangent.
    kDefaultVertexStreamFloatNormals = 1,
};

class MeshVertexFormat
{
public:
    explicit MeshVertexFormat(const VertexChannelsInfo& layout);

    // The declaration of the layout's channels that the mask selects (bit c for channel c).
    VertexDeclaration* GetVertexDeclaration(GfxDevice& device, uint32_t shaderChannelMask);
    // The declaration for a shader needing `requiredChannels`: missing channels read from the default
    // stream after the layout's streams. Cached per class of missing channels unless `additional`
    // (extra streams of the renderer) is given.
    VertexDeclaration* GetVertexDeclaration(GfxDevice& device, uint32_t requiredChannels,
        const MeshVertexFormat* additional);
    // The layout GetVertexDeclaration asks the device for.
    VertexChannelsInfo BuildDeclarationLayout(uint32_t request, const MeshVertexFormat* additional) const;
    static uint32_t GetDeclarationSlot(uint32_t requiredChannels, uint32_t availableChannels);
    static uint32_t GetSlotChannelRequest(uint32_t slot, uint32_t availableChannels);

    const VertexChannelsInfo& GetLayout() const { return m_Layout; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    uint32_t GetStreamCount() const { return m_StreamCount; }

private:
    enum
    {
        kSlotCount = 16
    };

    VertexChannelsInfo m_Layout;
    uint32_t m_LastMask;
    GfxDevice* m_LastDevice;
    VertexDeclaration* m_LastDeclaration;
    VertexDeclaration* m_Declarations[kSlotCount];
    GfxDevice* m_DeclarationDevice;
    uint32_t m_ChannelMask;
    uint8_t m_StreamCount;
};

class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager();
    ~MeshVertexFormatManager();
    MeshVertexFormatManager(const MeshVertexFormatManager&) = delete;
    MeshVertexFormatManager& operator=(const MeshVertexFormatManager&) = delete;

    struct LayoutLess
    {
        bool operator()(const VertexChannelsInfo& a, const VertexChannelsInfo& b) const;
    };
    // Map nodes are geometry memory; the formats themselves vertex data.
    typedef std::map<VertexChannelsInfo, MeshVertexFormat*, LayoutLess,
        stl_allocator<std::pair<const VertexChannelsInfo, MeshVertexFormat*>, kMemGeometryId>>
        FormatMap;

    // The one format of the layout, created on first request.
    MeshVertexFormat* GetMeshVertexFormat(const VertexChannelsInfo& layout);
    size_t GetFormatCount() const { return m_Formats.size(); }

private:
    FormatMap m_Formats;
};

MeshVertexFormatManager& GetMeshVertexFormatManager();

// The default-stream record a missing channel reads.
ChannelInfo GetDefaultStreamChannel(int channel, bool floatNormals);
bool NeedsDefaultStream(uint32_t requiredChannels, uint32_t availableChannels);
uint32_t MissingDefaultChannels(uint32_t requiredChannels, uint32_t availableChannels);
// For geometry-less or partly described draws: missing channels read from the default streams,
// numbered from `firstDefaultStream` in order of first use.
VertexChannelsInfo BuildDefaultChannelsLayout(const VertexChannelsInfo& channels, uint32_t requiredChannels,
    int firstDefaultStream, bool useFloatNormals);
VertexDeclaration* BuildDefaultChannelsDeclaration(const VertexChannelsInfo& channels, uint32_t requiredChannels,
    int firstDefaultStream, bool useFloatNormals, GfxDevice& device);
// When NeedsDefaultStream, appends the device's default-stream buffer sized for the range's highest
// vertex + 1 (first vertex + base vertex + vertex count).
void AddDefaultStreamIfNeeded(GfxDevice& device, dynamic_array<GfxBuffer*>& streams, const DrawBuffersRange& range,
    uint32_t requiredChannels, uint32_t availableChannels);
// The same on a fixed array of `capacity` streams, `streamCount` of them in use; a full array gets nothing.
void AddDefaultStreamIfNeeded(GfxDevice& device, GfxBuffer** streams, int& streamCount, int capacity,
    const DrawBuffersRange& range, uint32_t requiredChannels, uint32_t availableChannels);
void AddDefaultStreams(GfxDevice& device, dynamic_array<GfxBuffer*>& streams, uint32_t vertexCount,
    uint32_t requiredChannels, uint32_t availableChannels, bool useFloatNormals);
