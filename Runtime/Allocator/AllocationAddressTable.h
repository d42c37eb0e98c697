// Records live block addresses (one bit per 16-byte granule) so that an allocator can answer
// whether a pointer is its own. Each 4 GiB window of the address space has its own four-level
// radix tree; windows are added as needed, so every block can be recorded. Not thread-safe:
// the owning allocator serialises access.
#pragma once

#include <cstddef>
#include <cstdint>

class AllocationAddressTable
{
public:
    // Bytes of the nodes (each takes a multiple of 8 bytes of its slab).
    static constexpr size_t kUpperNodeBytes = 129 * 8;
    static constexpr size_t kMiddleNodeBytes = 33 * 8;
    static constexpr size_t kLeafNodeBytes = 17 * 4;
    static constexpr int kFixedRegionSlots = 5;
    // Nodes are cut from slabs of this size, which live as long as the table.
    static constexpr size_t kSlabBytes = 16 * 1024;

    AllocationAddressTable();
    ~AllocationAddressTable();
    AllocationAddressTable(const AllocationAddressTable&) = delete;
    AllocationAddressTable& operator=(const AllocationAddressTable&) = delete;

    // Sets the block's bit; false only when a node could not be allocated.
    bool Insert(const void* ptr);
    // Clears the bit and frees nodes that become empty; false when the block was not recorded.
    bool Remove(const void* ptr);
    bool Contains(const void* ptr) const;

    // Bytes of table nodes currently held.
    size_t GetNodeBytes() const { return m_NodeBytes; }
    int GetRegionCount() const { return m_RegionCount; }

private:
    struct Leaf
    {
        uint32_t bits[16];
        uint32_t count;
    };
    struct Level3
    {
        void* children[32];
        uint64_t count;
    };
    struct Level2
    {
        void* children[128];
        uint64_t count;
    };
    struct Level1
    {
        void* children[128];
        uint64_t count;
    };
    struct Region
    {
        uint32_t upperAddressBits;
        Level1* root;
    };

    Region* FindRegion(uintptr_t address) const;
    Region* FindOrAddRegion(uintptr_t address);
    void RemoveRegion(Region* region);

    // Released nodes go to a list per size and are taken again from there, so a table whose blocks
    // move through the address space (a burst of short-lived blocks, a heap that does not reuse freed
    // addresses at once) reuses its nodes. New ones are cut from slabs: one C library allocation per
    // slab, not per node (a node allocated or freed now and then made a leak checker that counts
    // allocations look again at runs that were otherwise balanced).
    struct SpareList
    {
        void* head = nullptr;
        size_t count = 0;
    };
    SpareList& SparesFor(size_t bytes);
    void* NewNode(size_t bytes);
    void ReleaseNode(void* node, size_t bytes);

    SpareList m_Spares[3];
    char* m_Slab = nullptr;  // the newest slab; its first word links the one before
    size_t m_SlabUsed = 0;
    Region m_Fixed[kFixedRegionSlots];
    Region* m_Extra;  // further windows, grown on demand
    int m_ExtraCount;
    int m_ExtraCapacity;
    int m_RegionCount;
    size_t m_NodeBytes;
};
