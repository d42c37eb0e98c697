/*
 * Records a set of 16-byte-aligned block addresses, one bit for each, so that membership can be
 * tested without touching the blocks. The upper 32 bits of an address pick a region of 4 GB; below
 * it three levels of child tables lead to a leaf whose bits cover 8 KB. Insert builds the path as
 * needed, and Remove takes empty nodes out again by the count that each node keeps. Nodes are cut
 * from zeroed slabs and go back to spare lists, while the slabs are freed only with the table.
 * There is no locking here, so callers must serialise their calls.
 */
#include "Runtime/Allocator/AllocationAddressTable.h"
#include "Runtime/Allocator/MemoryMacros.h"

#include <cstdlib>
#include <cstring>

static_assert(sizeof(void*) == 8, "the address table expects 64-bit pointers");
static_assert(AllocationAddressTable::kUpperNodeBytes + sizeof(char*) <= AllocationAddressTable::kSlabBytes,
    "a slab holds the largest node");

AllocationAddressTable::AllocationAddressTable()
    : m_Extra(nullptr), m_ExtraCount(0), m_ExtraCapacity(0), m_RegionCount(0), m_NodeBytes(0)
{
    std::memset(m_Fixed, 0, sizeof(m_Fixed));
}

AllocationAddressTable::~AllocationAddressTable()
{
    // Every node, in use or spare, lives in a slab.
    while (m_Slab)
    {
        // The first word of a slab links to the one before it, so it has to be read before the
        // slab is freed.
        char* previous = *reinterpret_cast<char**>(m_Slab);
        std::free(m_Slab);
        m_Slab = previous;
    }
    std::free(m_Extra);
}

AllocationAddressTable::SpareList& AllocationAddressTable::SparesFor(size_t bytes)
{
    // bytes must be one of the three node sizes. The first two levels have the same size and share
    // a list.
    return m_Spares[bytes == kUpperNodeBytes ? 0 : (bytes == kMiddleNodeBytes ? 1 : 2)];
}

void* AllocationAddressTable::NewNode(size_t bytes)
{
    SpareList& spares = SparesFor(bytes);
    if (void* node = spares.head)
    {
        // Spares are zeroed but for the link word.
        spares.head = *static_cast<void**>(node);
        *static_cast<void**>(node) = nullptr;
        --spares.count;
        return node;
    }
    // Rounded up to 8 so that the next node in the slab is still aligned for pointers.
    const size_t taken = (bytes + 7) & ~size_t(7);
    if (!m_Slab || m_SlabUsed + taken > kSlabBytes)
    {
        // The slab must be zeroed: callers use a new node at once and count on null children and
        // zero counts. What is left of the previous slab is not used again.
        char* slab = static_cast<char*>(CallocChecked(1, kSlabBytes));
        if (!slab)
            return nullptr;
        *reinterpret_cast<char**>(slab) = m_Slab;
        m_Slab = slab;
        m_SlabUsed = sizeof(char*);
    }
    void* node = m_Slab + m_SlabUsed;
    m_SlabUsed += taken;
    return node;
}

void AllocationAddressTable::ReleaseNode(void* node, size_t bytes)
{
    // An empty node has only zero words left except its count, which is zero as well.
    SpareList& spares = SparesFor(bytes);
    *static_cast<void**>(node) = spares.head;
    spares.head = node;
    ++spares.count;
}

AllocationAddressTable::Region* AllocationAddressTable::FindRegion(uintptr_t address) const
{
    const uint32_t upper = static_cast<uint32_t>(address >> 32);
    Region* fixed = const_cast<Region*>(m_Fixed);
    // Slot 0 is reserved for addresses below 4 GB. Their upper bits are 0, which is also what a
    // free slot holds, so root alone tells whether it is in use.
    if (upper == 0)
        return fixed[0].root ? &fixed[0] : nullptr;
    for (int i = 1; i < kFixedRegionSlots; ++i)
        if (fixed[i].root && fixed[i].upperAddressBits == upper)
            return &fixed[i];
    // No root check is needed here, because m_Extra holds only regions in use; RemoveRegion fills
    // a gap with the last entry.
    for (int i = 0; i < m_ExtraCount; ++i)
        if (m_Extra[i].upperAddressBits == upper)
            return &m_Extra[i];
    return nullptr;
}

// The result points into m_Fixed or m_Extra, so it is good only until the next call that adds or
// removes a region: growing may move m_Extra, and removal moves its last entry.
AllocationAddressTable::Region* AllocationAddressTable::FindOrAddRegion(uintptr_t address)
{
    if (Region* r = FindRegion(address))
        return r;
    const uint32_t upper = static_cast<uint32_t>(address >> 32);
    Region* slot = nullptr;
    if (upper == 0)
        slot = &m_Fixed[0];
    else
    {
        for (int i = 1; i < kFixedRegionSlots && !slot; ++i)
            if (!m_Fixed[i].root)
                slot = &m_Fixed[i];
        if (!slot)
        {
            // All fixed windows are taken: record the block in a further window rather than
            // leaving it out (an unrecorded block could never be freed correctly).
            if (m_ExtraCount == m_ExtraCapacity)
            {
                int newCapacity = m_ExtraCapacity ? m_ExtraCapacity * 2 : 8;
                Region* grown = static_cast<Region*>(std::realloc(m_Extra, sizeof(Region) * newCapacity));
                if (!grown)
                    return nullptr;
                m_Extra = grown;
                m_ExtraCapacity = newCapacity;
            }
            slot = &m_Extra[m_ExtraCount++];
        }
    }
    Level1* root = static_cast<Level1*>(NewNode(kUpperNodeBytes));
    if (!root)
    {
        if (slot >= m_Extra && slot < m_Extra + m_ExtraCapacity)
            --m_ExtraCount;
        return nullptr;
    }
    m_NodeBytes += kUpperNodeBytes;
    slot->upperAddressBits = upper;
    slot->root = root;
    ++m_RegionCount;
    return slot;
}

void AllocationAddressTable::RemoveRegion(Region* region)
{
    ReleaseNode(region->root, kUpperNodeBytes);
    m_NodeBytes -= kUpperNodeBytes;
    region->root = nullptr;
    region->upperAddressBits = 0;
    --m_RegionCount;
    if (region >= m_Extra && region < m_Extra + m_ExtraCount)
    {
        *region = m_Extra[m_ExtraCount - 1];
        --m_ExtraCount;
    }
}

namespace
{
    // These helpers split the lower 32 bits from the top: 7, 7 and 5 bits for the three tables, 4
    // for the word and 5 for the bit; the last 4 are dropped. Address 0x106042340 lies in the
    // region with upper bits 1 and gives children 3, 1 and 1, word 1, bit 20.
    inline unsigned Index1(uintptr_t a)
    {
        return (a >> 25) & 127;
    }
    inline unsigned Index2(uintptr_t a)
    {
        return (a >> 18) & 127;
    }
    inline unsigned Index3(uintptr_t a)
    {
        return (a >> 13) & 31;
    }
    inline unsigned WordIndex(uintptr_t a)
    {
        return (a >> 9) & 15;
    }
    inline uint32_t BitMask(uintptr_t a)
    {
        return 1u << ((a >> 4) & 31);
    }
}

bool AllocationAddressTable::Insert(const void* ptr)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(ptr);
    Region* region = FindOrAddRegion(a);
    if (!region)
        return false;
    Level1* l1 = region->root;
    // l2, and l3 and leaf below, are references to slots in the parent node, so assigning a new
    // node also links it in.
    Level2*& l2 = reinterpret_cast<Level2*&>(l1->children[Index1(a)]);
    if (!l2)
    {
        l2 = static_cast<Level2*>(NewNode(kUpperNodeBytes));
        if (!l2)
            return false;
        m_NodeBytes += kUpperNodeBytes;
    }
    Level3*& l3 = reinterpret_cast<Level3*&>(l2->children[Index2(a)]);
    if (!l3)
    {
        l3 = static_cast<Level3*>(NewNode(kMiddleNodeBytes));
        if (!l3)
            return false;
        m_NodeBytes += kMiddleNodeBytes;
    }
    Leaf*& leaf = reinterpret_cast<Leaf*&>(l3->children[Index3(a)]);
    if (!leaf)
    {
        leaf = static_cast<Leaf*>(NewNode(kLeafNodeBytes));
        if (!leaf)
            return false;
        m_NodeBytes += kLeafNodeBytes;
    }
    uint32_t& word = leaf->bits[WordIndex(a)];
    const uint32_t mask = BitMask(a);
    // A repeated address succeeds without being counted again, since one Remove clears the bit and
    // the counts must match the bits set.
    if (word & mask)
        return true;
    word |= mask;
    leaf->count++;
    l3->count++;
    l2->count++;
    l1->count++;
    return true;
}

bool AllocationAddressTable::Remove(const void* ptr)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(ptr);
    Region* region = FindRegion(a);
    if (!region)
        return false;
    Level1* l1 = region->root;
    Level2*& l2 = reinterpret_cast<Level2*&>(l1->children[Index1(a)]);
    if (!l2)
        return false;
    Level3*& l3 = reinterpret_cast<Level3*&>(l2->children[Index2(a)]);
    if (!l3)
        return false;
    Leaf*& leaf = reinterpret_cast<Leaf*&>(l3->children[Index3(a)]);
    if (!leaf)
        return false;
    uint32_t& word = leaf->bits[WordIndex(a)];
    const uint32_t mask = BitMask(a);
    if (!(word & mask))
        return false;
    word &= ~mask;
    // Each count covers all addresses below its node, so the path empties from the leaf up.
    // Clearing the slot through the reference leaves an emptied parent all zero, as its own
    // release requires.
    if (--leaf->count == 0)
    {
        ReleaseNode(leaf, kLeafNodeBytes);
        leaf = nullptr;
        m_NodeBytes -= kLeafNodeBytes;
    }
    if (--l3->count == 0)
    {
        ReleaseNode(l3, kMiddleNodeBytes);
        l3 = nullptr;
        m_NodeBytes -= kMiddleNodeBytes;
    }
    if (--l2->count == 0)
    {
        ReleaseNode(l2, kUpperNodeBytes);
        l2 = nullptr;
        m_NodeBytes -= kUpperNodeBytes;
    }
    if (--l1->count == 0)
        RemoveRegion(region);
    return true;
}

bool AllocationAddressTable::Contains(const void* ptr) const
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(ptr);
    // Each bit stands for 16 bytes, so without this test an address inside a recorded unit, such
    // as 0x1008 after 0x1000, would be reported as present.
    if (a & 15)
        return false;
    const Region* region = FindRegion(a);
    if (!region)
        return false;
    const Level2* l2 = static_cast<const Level2*>(region->root->children[Index1(a)]);
    if (!l2)
        return false;
    const Level3* l3 = static_cast<const Level3*>(l2->children[Index2(a)]);
    if (!l3)
        return false;
    const Leaf* leaf = static_cast<const Leaf*>(l3->children[Index3(a)]);
    if (!leaf)
        return false;
    return (leaf->bits[WordIndex(a)] & BitMask(a)) != 0;
}
