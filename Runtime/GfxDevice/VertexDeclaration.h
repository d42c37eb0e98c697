// Vertex layouts and the device's vertex declarations: every device turns a layout into a
// declaration of its own kind once and hands out the same object for every byte-equal layout.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"

enum
{
    kShaderChannelCount = 14,
};

// One shader input channel: stream index, byte offset within the vertex, vertex format, and the
// component count in the low four bits of the last byte. All zero: the channel is absent.
struct ChannelInfo
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension;

    bool IsUsed() const { return (stream | offset | format | dimension) != 0; }
    int GetDimension() const { return dimension & 0xF; }
};

struct VertexChannelsInfo
{
    ChannelInfo channels[kShaderChannelCount];
};
static_assert(sizeof(VertexChannelsInfo) == 56, "a layout is 56 bytes");

class VertexDeclaration
{
public:
    explicit VertexDeclaration(const VertexChannelsInfo& layout);
    virtual ~VertexDeclaration() = default;

    // Bit s is set for every stream s a used channel reads.
    uint32_t streamMask;
};

class VertexDeclarationCache
{
public:
    VertexDeclarationCache();
    virtual ~VertexDeclarationCache();
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    // The declaration of the layout, created on first request.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout);
    // Destroys every declaration and forgets it. Derived caches call it while they still exist.
    void Clear();

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& layout) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    // Layouts compared as seven 64-bit words, the last most significant.
    struct LayoutLess
    {
        bool operator()(const VertexChannelsInfo& a, const VertexChannelsInfo& b) const;
    };
    typedef std::map<VertexChannelsInfo, VertexDeclaration*, LayoutLess,
        stl_allocator<std::pair<const VertexChannelsInfo, VertexDeclaration*>, kMemVertexDataId>>
        LayoutMap;
    typedef GfxDoubleCache<VertexChannelsInfo, VertexDeclaration*, GfxGenericHash<VertexChannelsInfo>,
        MemCmpEqualTo<VertexChannelsInfo>>
        DoubleCache;

    LayoutMap m_Map;
    bool m_UseDoubleCache;
    DoubleCache m_DoubleCache;
};

class GfxDevice;

// A caller kind's four most recently used layouts and their declarations, in front of the
// device's cache. No lock: each table is used by one thread at a time.
class RecentVertexDeclarationCache
{
public:
    RecentVertexDeclarationCache();

    // The declaration of the layout; asks the device only for a layout not among the four.
    VertexDeclaration* Get(GfxDevice& device, const VertexChannelsInfo& layout);

    enum
    {
        kSlotCount = 4,
        kEmptySlot = 0xFF,
    };

private:
    VertexDeclaration* m_Declarations[kSlotCount];
    VertexChannelsInfo m_Layouts[kSlotCount];
    uint8_t m_Order[kSlotCount];  // slot numbers, most recently used first
};
