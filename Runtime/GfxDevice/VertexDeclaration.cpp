/*
 * Turns a vertex layout into one shared declaration, looked up by the layout's raw bytes. A lookup
 * first walks a four-entry recent table, which asks the device on a miss. The device-side cache
 * keeps its entries in a map, or in a double cache when the threading mode is threaded or higher,
 * and calls the derived class to create and destroy them.
 */
#include "Runtime/GfxDevice/VertexDeclaration.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

VertexDeclaration::VertexDeclaration(const VertexChannelsInfo& layout) : streamMask(0)
{
    for (const ChannelInfo& channel : layout.channels)
    {
        // The modulo keeps the shift below 32, where it would be undefined: stream 33 sets bit 1.
        if (channel.IsUsed())
            streamMask |= 1u << (channel.stream % 32);
    }
}

bool VertexDeclarationCache::LayoutLess::operator()(const VertexChannelsInfo& a, const VertexChannelsInfo& b) const
{
    uint64_t wordsA[7], wordsB[7];
    std::memcpy(wordsA, &a, sizeof(wordsA));
    std::memcpy(wordsB, &b, sizeof(wordsB));
    // Byte-equal layouts reach the end and answer false in both directions, which the map takes as
    // the same key.
    for (int i = 6; i >= 0; --i)
    {
        if (wordsA[i] != wordsB[i])
            return wordsA[i] < wordsB[i];
    }
    return false;
}

VertexDeclarationCache::VertexDeclarationCache()
    : m_UseDoubleCache(GetGfxThreadingMode() >= kGfxThreadingModeThreaded), m_DoubleCache(kMemGfxDevice)
{
}

VertexDeclarationCache::~VertexDeclarationCache() = default;

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelsInfo& layout)
{
    if (m_UseDoubleCache)
        return m_DoubleCache.GetOrCreate(layout, [this](const VertexChannelsInfo& key) {
            return CreateVertexDeclaration(key);
        });
    auto found = m_Map.lower_bound(layout);
    // lower_bound gives the first key not less than the layout, so it is a match unless the layout
    // sorts before it. On a miss the same iterator serves as the insertion hint.
    if (found != m_Map.end() && !m_Map.key_comp()(layout, found->first))
        return found->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    m_Map.insert(found, std::make_pair(layout, declaration));
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    if (m_UseDoubleCache)
    {
        m_DoubleCache.ForEach([this](const VertexChannelsInfo&, VertexDeclaration* declaration) {
            if (declaration)
                DestroyVertexDeclaration(declaration);
        });
        m_DoubleCache.Clear();
    }
    for (auto& entry : m_Map)
        DestroyVertexDeclaration(entry.second);
    m_Map.clear();
}

RecentVertexDeclarationCache::RecentVertexDeclarationCache()
{
    memset(m_Declarations, 0, sizeof(m_Declarations));
    memset(m_Layouts, 0, sizeof(m_Layouts));
    memset(m_Order, kEmptySlot, sizeof(m_Order));
}

VertexDeclaration* RecentVertexDeclarationCache::Get(GfxDevice& device, const VertexChannelsInfo& layout)
{
    int slot = -1;
    for (int i = 0; i < kSlotCount; ++i)
    {
        const uint8_t s = m_Order[i];
        if (s == kEmptySlot)
        {
            // Slots fill in number order, so the first empty position i is also the first free
            // slot.
            slot = i;
            break;
        }
        if (memcmp(&m_Layouts[s], &layout, sizeof(layout)) == 0)
        {
            // A hit moves to the front: order 2,0,3,1 with a hit on 3 becomes 3,2,0,1.
            memmove(m_Order + 1, m_Order, i);
            m_Order[0] = s;
            return m_Declarations[s];
        }
    }
    if (slot < 0)
        slot = m_Order[kSlotCount - 1];
    m_Layouts[slot] = layout;
    m_Declarations[slot] = device.GetVertexDeclaration(layout);
    // The dropped last entry is either an empty marker or the slot just reused.
    memmove(m_Order + 1, m_Order, kSlotCount - 1);
    m_Order[0] = static_cast<uint8_t>(slot);
    return m_Declarations[slot];
}
