/*
 * Supplies memory that one thread takes and another gives back: message records, datagram packets
 * and variable-size room. Freed records are chained through their own first bytes onto a lock-free
 * stack, which a later allocation takes whole under its lock. A packet carries a reference count,
 * and the last reference sends it straight to the pool on its bus's own thread, or through a
 * locked return queue that Take looks in first. Limits are kept by counting what is in use, apart
 * from the memory itself, so the two can move at different moments.
 */
#include "Modules/Oknet/OknetPacket.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    // Room for 1024 elements rounded down to whole pages, plus a page.
    int32_t OknetBusChunkSize(uint32_t elementSize)
    {
        // The result exceeds the room for 1024 elements by 1 to 4096 bytes: elements of 1701 bytes
        // need 1741824, which rounds down to 1740800 and gives 1744896.
        const uint64_t room = uint64_t(elementSize) * 1024u;
        return int32_t((room & ~uint64_t(4095)) + 4096);
    }
}

// Record sizes are rounded up to 16 bytes, so 100 becomes 112. The pool's initialiser reads
// m_RecordsPerBlock, which must therefore stay declared before m_Pool. The pool is not told of
// maxBlocks: the limit is the count check in Allocate and Promise, and maxBlocks 0 makes both
// refuse.
OknetRecordAllocator::OknetRecordAllocator(const char* name, uint32_t recordSize, uint32_t recordsPerBlock,
    uint32_t maxBlocks)
    : m_Name(name)
    , m_RecordsPerBlock(recordsPerBlock ? recordsPerBlock : 1)
    , m_MaxBlocks(maxBlocks)
    , m_Pool(kMemOknet, int32_t((recordSize + 15) & ~15u), int32_t(((recordSize + 15) & ~15u) * m_RecordsPerBlock), 16)
    , m_Reusable(nullptr)
    , m_Taken(0)
    , m_Freed(nullptr)
    , m_Returned(0)
{
}

void OknetRecordAllocator::Free(void* record)
{
    if (record == nullptr)
        return;
    // The link overwrites the record's first bytes, so its content is gone once it is freed. A
    // failed exchange reloads head and the loop links again. The release order pairs with the
    // acquire in TakeMemoryLocked, which lets the taker follow next.
    FreeRecord* node = static_cast<FreeRecord*>(record);
    FreeRecord* head = m_Freed.load(std::memory_order_relaxed);
    do
        node->next = head;
    while (!m_Freed.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
    m_Returned.fetch_add(1, std::memory_order_relaxed);
}

void* OknetRecordAllocator::TakePromisedShared()
{
    // m_Taken stays as it is, because Promise has already counted this record.
    ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
    return TakeMemoryLocked();
}

void OknetRecordAllocator::FreeBatch::Add(void* record)
{
    if (record == nullptr)
        return;
    // The chain runs from the newest record to the oldest, so m_Last is set by the first Add alone
    // and stays the tail that Flush links onward.
    static_cast<FreeRecord*>(record)->next = static_cast<FreeRecord*>(m_First);
    if (m_First == nullptr)
        m_Last = record;
    m_First = record;
    ++m_Count;
}

void OknetRecordAllocator::FreeBatch::Flush()
{
    if (m_First == nullptr)
        return;
    FreeRecord* first = static_cast<FreeRecord*>(m_First);
    FreeRecord* last = static_cast<FreeRecord*>(m_Last);
    if (m_Keep)
    {
        // The records kept before go to the others when the two would pass the limit: the newest stay.
        FreeRecord* keptFirst = m_Allocator.m_Kept;
        // With 400 kept and a batch of 200, 600 passes the limit of 512: the 400 go to the shared
        // stack and the 200 stay. A single batch of 600 is kept whole, since the limit is not
        // applied to the batch itself.
        if (keptFirst != nullptr && m_Allocator.m_KeptCount + m_Count > kKeptLimit)
        {
            FreeRecord* keptLast = m_Allocator.m_KeptLast;
            FreeRecord* shared = m_Allocator.m_Freed.load(std::memory_order_relaxed);
            do
                keptLast->next = shared;
            // m_Returned is left alone here: these records were counted as returned when they were
            // first kept.
            while (!m_Allocator.m_Freed.compare_exchange_weak(shared, keptFirst, std::memory_order_release,
                std::memory_order_relaxed));
            keptFirst = nullptr;
            m_Allocator.m_KeptCount = 0;
        }
        last->next = keptFirst;
        // The tail changes only when the kept list was empty; otherwise the new chain goes in
        // front and the old tail still ends it.
        if (keptFirst == nullptr)
            m_Allocator.m_KeptLast = last;
        m_Allocator.m_Kept = first;
        m_Allocator.m_KeptCount += m_Count;
        // Kept records count as returned although other threads cannot reach them, so the limit
        // bounds the records in use and the pool may hold memory for more.
        m_Allocator.m_Returned.fetch_add(m_Count, std::memory_order_relaxed);
        m_First = nullptr;
        m_Last = nullptr;
        m_Count = 0;
        return;
    }
    FreeRecord* head = m_Allocator.m_Freed.load(std::memory_order_relaxed);
    do
        last->next = head;
    while (
        !m_Allocator.m_Freed.compare_exchange_weak(head, first, std::memory_order_release, std::memory_order_relaxed));
    // One exchange has published the whole chain, so the count rises by the batch at once.
    // Clearing the batch afterwards makes the destructor's Flush do nothing.
    m_Allocator.m_Returned.fetch_add(m_Count, std::memory_order_relaxed);
    m_First = nullptr;
    m_Last = nullptr;
    m_Count = 0;
}

OknetMessageBus::OknetMessageBus(const char* name, uint16_t maxPacketSize, uint16_t capacity)
    : m_Name(name)
    , m_PacketCapacity(maxPacketSize)
    , m_Pool(kMemOknet, int32_t(sizeof(OknetPacket) + maxPacketSize),
          OknetBusChunkSize(uint32_t(sizeof(OknetPacket) + maxPacketSize)), 16)
    , m_Capacity(capacity == 0 ? -1 : int32_t(capacity))
    , m_InUse(0)
{
}

OknetMessageBus::~OknetMessageBus()
{
    // The pool's chunks go with it; nothing in the return queue needs more.
}

OknetPacket* OknetMessageBus::Take(bool ignoreLimit)
{
    if (!ignoreLimit && IsFull())
        return nullptr;
    OknetPacket* packet = nullptr;
    // Returned packets are used before new pool memory. They were constructed when first taken, so
    // placement new is needed for fresh memory alone.
    if (!m_ReturnQueue.Pop(packet))
    {
        void* memory = m_Pool.Allocate();
        if (memory == nullptr)
            return nullptr;
        packet = new (memory) OknetPacket();
    }
    // A recycled packet still holds the values of its last use, so the header is set again here.
    // The address bytes and joinedFrom are not cleared, and addressLength starts as the room in
    // address, not as the length of a valid one.
    packet->link = OknetListNode();
    packet->hostId = 0;
    packet->generation = 0;
    packet->allocationKind = kOknetFromBus;
    packet->receiveTime = 0;
    packet->addressLength = kOknetAddressCapacity;
    packet->referenceCount.store(1, std::memory_order_relaxed);
    packet->capacity = m_PacketCapacity;
    packet->length = 0;
    packet->bus = this;
    m_InUse.fetch_add(1, std::memory_order_relaxed);
    return packet;
}

void OknetMessageBus::Release(OknetPacket* packet)
{
    if (packet == nullptr)
        return;
    // GetInUse falls by one for each packet given back, here or in ReleaseFromOtherThread; a
    // second release of the same packet would upset both the count and the pool.
    m_InUse.fetch_sub(1, std::memory_order_relaxed);
    m_Pool.Deallocate(packet);
}

void OknetReleasePacketReference(OknetPacket* packet, const OknetMessageBus& receivedBus, bool onReceiveThread)
{
    // fetch_sub gives the count before the drop, so of two holders the first sees 2 and leaves,
    // and the second sees 1 and frees. Acquire and release order makes the other holders' writes
    // visible to the last one.
    if (packet == nullptr || packet->referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // A joined packet is tested first because its memory belongs to no bus pool. The comparison
    // then picks the direct way when both sides agree: the received bus on the receive thread, or
    // another bus on the script thread.
    if (packet->allocationKind == kOknetFromFragmentAllocator)
        packet->joinedFrom->Free(packet);
    else if ((packet->bus == &receivedBus) == onReceiveThread)
        packet->bus->Release(packet);
    else
        packet->bus->ReleaseFromOtherThread(packet);
}

bool OknetMessageBus::ReleaseFromOtherThread(OknetPacket* packet)
{
    if (packet == nullptr)
        return true;
    // The count falls before the packet is queued, so a Take in between may pass the limit and
    // draw on the pool instead.
    m_InUse.fetch_sub(1, std::memory_order_relaxed);
    SimpleLock::AutoLock lock(m_ReturnLock);
    return m_ReturnQueue.Push(packet);
}

// The zeroed block table is made at its full size now, while the blocks are allocated on demand.
// If the table cannot be had, Allocate returns null.
OknetLinearAllocator::OknetLinearAllocator(const char* name, uint32_t blockSize, uint32_t maxBlocks)
    : m_Name(name)
    , m_BlockSize((blockSize + 15) & ~15u)
    , m_MaxBlocks(maxBlocks)
    , m_Blocks(static_cast<Block*>(LUDEX_CALLOC(kMemOknet, maxBlocks ? maxBlocks : 1, sizeof(Block))))
{
}

OknetLinearAllocator::~OknetLinearAllocator()
{
    for (uint32_t i = 0; i < m_BlockCount; ++i)
        LUDEX_FREE(kMemOknet, m_Blocks[i].memory);
    LUDEX_FREE(kMemOknet, m_Blocks);
}

void* OknetLinearAllocator::Allocate(uint32_t size)
{
    // The sum is 64-bit so that a huge size cannot wrap to a small one: 20 becomes 32, and
    // 0xFFFFFFF8 becomes 0x100000000, which exceeds a block. Size 0 gives null.
    const uint64_t need = (uint64_t(size) + 15) & ~uint64_t(15);
    if (need == 0 || need > m_BlockSize || m_Blocks == nullptr)
        return nullptr;
    SimpleLock::AutoLock lock(m_Lock);
    // A request that does not fit leaves the current block's tail unused until that block has
    // emptied.
    if (m_BlockCount == 0 || m_Blocks[m_Current].used + need > m_BlockSize)
    {
        // An emptied block before a new one.
        uint32_t found = m_BlockCount;
        for (uint32_t i = 0; i < m_BlockCount && found == m_BlockCount; ++i)
            if (m_Blocks[i].live == 0)
                found = i;
        if (found == m_BlockCount)
        {
            if (m_BlockCount >= m_MaxBlocks)
                return nullptr;
            void* memory = LUDEX_MALLOC_NULL(kMemOknet, m_BlockSize);
            // The block is counted only once its memory exists, so a failed allocation leaves the
            // table as it was.
            if (memory == nullptr)
                return nullptr;
            m_Blocks[found].memory = static_cast<uint8_t*>(memory);
            ++m_BlockCount;
        }
        m_Blocks[found].used = 0;
        m_Current = found;
    }
    Block& block = m_Blocks[m_Current];
    void* memory = block.memory + block.used;
    block.used += uint32_t(need);
    ++block.live;
    return memory;
}

void OknetLinearAllocator::Free(void* memory)
{
    if (memory == nullptr)
        return;
    SimpleLock::AutoLock lock(m_Lock);
    const uint8_t* p = static_cast<const uint8_t*>(memory);
    // The owning block is found by address range, as an allocation has no header. An address in
    // none of the blocks is ignored.
    for (uint32_t i = 0; i < m_BlockCount; ++i)
    {
        Block& block = m_Blocks[i];
        if (p < block.memory || p >= block.memory + m_BlockSize)
            continue;
        // Room comes back by whole blocks: with two allocations of 400 in a block of 1024, freeing
        // one leaves used at 800, and freeing the other sets it to 0.
        if (block.live != 0 && --block.live == 0)
            block.used = 0;
        return;
    }
}

uint32_t OknetLinearAllocator::GetBlockCount() const
{
    SimpleLock::AutoLock lock(m_Lock);
    return m_BlockCount;
}

uint32_t OknetLinearAllocator::GetLiveCount() const
{
    SimpleLock::AutoLock lock(m_Lock);
    uint32_t live = 0;
    for (uint32_t i = 0; i < m_BlockCount; ++i)
        live += m_Blocks[i].live;
    return live;
}
