// The pooled records the transport moves between its threads: datagrams (OknetPacket) and messages or
// worker events (OknetMessage), the buses they come from, and the thread-safe record allocator.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Modules/Oknet/OknetMessageQueue.h"
#include "Modules/Oknet/OknetTimer.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/SimpleLock.h"
#include "Runtime/Utilities/MemoryPool.h"

class OknetMessageBus;
class OknetLinearAllocator;

enum OknetAllocationKind : uint8_t
{
    kOknetFromBus = 0,
    kOknetFromFragmentAllocator = 1,
    // Message records of a user host's "SentEventBus".
    kOknetFromSentEvents = 2,
};

constexpr size_t kOknetAddressCapacity = 128;

// One datagram: the record, then `capacity` bytes of datagram.
struct OknetPacket
{
    OknetListNode link;
    uint32_t hostId;
    uint8_t generation;
    uint8_t allocationKind;
    uint32_t receiveTime;
    uint8_t address[kOknetAddressCapacity];
    uint32_t addressLength;
    std::atomic<int32_t> referenceCount;
    uint32_t capacity;
    uint16_t length;
    OknetMessageBus* bus;
    // The allocator a joined fragmented message came from (allocation kind 1).
    class OknetLinearAllocator* joinedFrom;

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

// What a worker event asks of its worker.
enum OknetEventKind : uint8_t
{
    kOknetEventData = 0,
    kOknetEventHostRemoved = 1,
    kOknetEventConnect = 2,
    kOknetEventDisconnect = 3,
    kOknetEventSend = 4,
    kOknetEventDropAcknowledged = 5,
    // A received state update: the message waits in its channel's latest-unread slot.
    kOknetEventStateToken = 6,
};

constexpr uint8_t kOknetConnectionEventChannel = 255;
// A message to send of at most this many bytes (order header included) travels inside its record.
constexpr uint32_t kOknetInlinePayload = 72;

// One message or worker event.
struct OknetMessage
{
    OknetListNode link;
    OknetPacket* packet;
    const uint8_t* cursor;
    uint8_t generation;
    uint16_t sessionId;
    uint16_t length;
    uint8_t sequence;
    uint8_t fragmentCount;
    uint8_t fragmentIndex;
    uint8_t combined;
    uint32_t hostId;
    uint16_t connectionId;
    // 255 marks a connection event.
    uint8_t channelId;
    uint8_t allocationKind;
    uint8_t eventKind;

    // The bytes after a record's message: a "SentEventBus" record has kOknetInlinePayload of them.
    static uint8_t* InlineBytesOf(void* record) { return static_cast<uint8_t*>(record) + sizeof(OknetMessage); }
};

// Fixed-size records from a pool, safe from any thread; at most maxBlocks blocks of recordsPerBlock. A
// free takes no lock: the record goes on a lock-free stack, which the next allocation that finds none of
// its own takes whole (records are mostly allocated on one thread and freed on another).
class OknetRecordAllocator
{
public:
    OknetRecordAllocator(const char* name, uint32_t recordSize, uint32_t recordsPerBlock, uint32_t maxBlocks);
    // Null when the block limit is reached. Inline: every message sent and received takes a record.
    void* Allocate()
    {
        ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
        const uint32_t taken = m_Taken.load(std::memory_order_relaxed);
        if (uint64_t(taken - m_Returned.load(std::memory_order_relaxed)) >= GetCapacity())
            return nullptr;
        void* record = TakeMemoryLocked();
        if (record != nullptr)
            m_Taken.store(taken + 1, std::memory_order_relaxed);
        return record;
    }
    void Free(void* record);
    // A record counted as taken now whose memory the keeping thread (the one consumer of the send queues)
    // takes later with TakePromised. False when the pool is at its limit.
    bool Promise()
    {
        ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
        const uint32_t taken = m_Taken.load(std::memory_order_relaxed);
        if (uint64_t(taken - m_Returned.load(std::memory_order_relaxed)) >= GetCapacity())
            return false;
        m_Taken.store(taken + 1, std::memory_order_relaxed);
        return true;
    }
    // Gives back count promised records whose memory was never taken.
    void ReturnPromised(uint32_t count)
    {
        if (count != 0)
            m_Returned.fetch_add(count, std::memory_order_relaxed);
    }
    // The keeping thread only: a promised record's memory, from the records it kept first. Null only when
    // no memory can be had.
    void* TakePromised()
    {
        FreeRecord* record = m_Kept;
        if (record == nullptr)
            return TakePromisedShared();
        m_Kept = record->next;
        --m_KeptCount;
        return record;
    }

    // Records a thread frees one after another, handed back together: one push of the chain and one
    // count update rather than one of each a record. The keeping thread may keep them for its own
    // TakePromised, so their lines stay on its core: the records of its last batches, kKeptLimit or
    // those of one batch at most.
    class FreeBatch
    {
    public:
        explicit FreeBatch(OknetRecordAllocator& allocator, bool keep = false) : m_Allocator(allocator), m_Keep(keep) {}
        ~FreeBatch() { Flush(); }
        FreeBatch(const FreeBatch&) = delete;
        FreeBatch& operator=(const FreeBatch&) = delete;
        void Add(void* record);
        void Flush();

    private:
        OknetRecordAllocator& m_Allocator;
        bool m_Keep;
        void* m_First = nullptr;
        void* m_Last = nullptr;
        uint32_t m_Count = 0;
    };
    const char* GetName() const { return m_Name; }
    int32_t GetLiveCount() const
    {
        return int32_t(m_Taken.load(std::memory_order_relaxed) - m_Returned.load(std::memory_order_relaxed));
    }
    uint64_t GetCapacity() const { return uint64_t(m_RecordsPerBlock) * m_MaxBlocks; }

    static constexpr uint32_t kKeptLimit = 512;

private:
    struct FreeRecord
    {
        FreeRecord* next;
    };

    void* TakePromisedShared();
    // Under the lock: a record from the freed ones, else from the pool (null when it is full).
    void* TakeMemoryLocked()
    {
        if (m_Reusable == nullptr)
            m_Reusable = m_Freed.exchange(nullptr, std::memory_order_acquire);
        void* record = m_Reusable;
        if (m_Reusable != nullptr)
            m_Reusable = m_Reusable->next;
        else
            record = m_Pool.Allocate();
        return record;
    }

    const char* m_Name;
    uint32_t m_RecordsPerBlock;
    uint32_t m_MaxBlocks;
    // Held by allocations only, for the pool and the records taken from the stack: a few instructions,
    // rarely contended (one atomic operation to take, a store to give back).
    ReadWriteSpinLock m_Lock;
    MemoryPool m_Pool;
    FreeRecord* m_Reusable;
    // Records handed out, written under the lock.
    std::atomic<uint32_t> m_Taken;
    // The freed records and their count, on a line of their own.
    alignas(64) std::atomic<FreeRecord*> m_Freed;
    std::atomic<uint32_t> m_Returned;
    // The keeping thread's own records (already counted as returned), on a line of their own.
    alignas(64) FreeRecord* m_Kept = nullptr;
    FreeRecord* m_KeptLast = nullptr;
    uint32_t m_KeptCount = 0;
};

// A pool of packets with room for maxPacketSize bytes each. One thread owns the pool; buffers the other
// thread frees come back through the return queue.
class OknetMessageBus
{
public:
    // capacity 0: unlimited.
    OknetMessageBus(const char* name, uint16_t maxPacketSize, uint16_t capacity);
    ~OknetMessageBus();
    OknetMessageBus(const OknetMessageBus&) = delete;
    OknetMessageBus& operator=(const OknetMessageBus&) = delete;

    // Owner thread. Null when the bus is at its capacity (unless ignoreLimit) or out of memory.
    OknetPacket* Take(bool ignoreLimit = false);
    // Owner thread: straight back to the pool.
    void Release(OknetPacket* packet);
    // Any other thread: through the return queue.
    bool ReleaseFromOtherThread(OknetPacket* packet);

    const char* GetName() const { return m_Name; }
    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetInUse() const { return m_InUse.load(std::memory_order_relaxed); }
    bool IsFull() const { return m_Capacity >= 0 && GetInUse() >= m_Capacity; }
    uint32_t GetPacketCapacity() const { return m_PacketCapacity; }

private:
    const char* m_Name;
    uint32_t m_PacketCapacity;
    MemoryPool m_Pool;
    OknetMessageQueue<OknetPacket*> m_ReturnQueue;
    // Serialises the producers of the return queue (a host may be destroyed on the I/O thread).
    SimpleLock m_ReturnLock;
    int32_t m_Capacity;
    std::atomic<int32_t> m_InUse;
};

// Drops one reference to a packet; the last gives it back to the fragment allocator or its bus, directly on
// the bus's own thread, else through its return queue. The received bus is owned by the I/O thread, the
// other buses by the script thread: onReceiveThread says which one calls.
void OknetReleasePacketReference(OknetPacket* packet, const OknetMessageBus& receivedBus, bool onReceiveThread);

// Thread-safe bump allocator of at most maxBlocks blocks: an allocation takes room at the end of the
// newest block, and a block is used again once everything taken from it was freed. Null when the
// request exceeds a block or every block is full.
class OknetLinearAllocator
{
public:
    OknetLinearAllocator(const char* name, uint32_t blockSize, uint32_t maxBlocks);
    ~OknetLinearAllocator();
    OknetLinearAllocator(const OknetLinearAllocator&) = delete;
    OknetLinearAllocator& operator=(const OknetLinearAllocator&) = delete;

    void* Allocate(uint32_t size);
    void Free(void* memory);
    const char* GetName() const { return m_Name; }
    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetBlockCount() const;
    uint32_t GetLiveCount() const;

private:
    struct Block
    {
        uint8_t* memory;
        uint32_t used;
        uint32_t live;
    };

    const char* m_Name;
    uint32_t m_BlockSize;
    uint32_t m_MaxBlocks;
    // Allocations run on the I/O threads, frees also on the user thread.
    mutable SimpleLock m_Lock;
    Block* m_Blocks;
    uint32_t m_BlockCount = 0;
    uint32_t m_Current = 0;
};
