/*
 * Exercises the atomic stack, the queue and the multi-writer ring, first on one thread with exact
 * results, then on several threads with checks that hold for any interleaving. The stack and queue
 * tests pass nodes around whose data words identify them, so a node handed out twice or an item
 * out of order can be recognised. The ring tests follow the reserve, commit, read cycle and check
 * positions as well as bytes. Threads count errors in atomics, and the test thread judges the
 * totals after joining them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/MultiWriterSingleReaderAtomicCircularBuffer.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // Node data is written atomically here: a dequeue that lost its race may still read the words
    // of a node that has already been handed back and reused (its claim then fails).
    void SetData(AtomicNode* n, uintptr_t value)
    {
        __atomic_store_n(&n->data[0], reinterpret_cast<void*>(value), __ATOMIC_RELAXED);
    }
    uintptr_t GetData(AtomicNode* n)
    {
        return reinterpret_cast<uintptr_t>(__atomic_load_n(&n->data[0], __ATOMIC_RELAXED));
    }

    // Calls the same body object on count threads at once and joins them; the index passed in lets
    // a body choose its role. Callers capture their locals by reference, which relies on that
    // join.
    template<typename F>
    void RunThreads(int count, F&& body)
    {
        struct Ctx
        {
            F* body;
            int index;
        };
        // Sized before any thread starts: each thread keeps a pointer to its context, which a
        // growing vector would move.
        std::vector<Ctx> contexts(count);
        std::vector<Thread> threads(count);
        for (int i = 0; i < count; ++i)
        {
            contexts[i] = Ctx{&body, i};
            ASSERT_TRUE(threads[i].Run(
                [](void* p) -> void* {
                    Ctx* c = static_cast<Ctx*>(p);
                    (*c->body)(c->index);
                    return nullptr;
                },
                &contexts[i]));
        }
        for (Thread& t : threads)
            t.WaitForExit();
    }
}

TEST(AtomicStack, LastInFirstOut)
{
    AtomicStack* stack = CreateAtomicStack();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stack) % 64, 0u);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->Pop(), nullptr);
    EXPECT_EQ(stack->PopAll(), nullptr);

    AtomicNode nodes[4] = {};
    nodes[0].SetNext(&nodes[1]);
    nodes[1].SetNext(&nodes[2]);
    // The chain goes in as one piece with its head on top, so it pops as 0, 1, 2, while nodes
    // pushed one at a time come out reversed.
    stack->PushAll(&nodes[0], &nodes[2]);
    EXPECT_EQ(stack->Pop(), &nodes[0]);
    EXPECT_EQ(stack->Pop(), &nodes[1]);
    EXPECT_EQ(stack->Pop(), &nodes[2]);
    EXPECT_EQ(stack->Pop(), nullptr);

    stack->Push(&nodes[3]);
    stack->Push(&nodes[2]);
    // PopAll detaches the whole list with its links intact, newest first: node 2 was pushed last
    // and still points to node 3.
    AtomicNode* all = stack->PopAll();
    EXPECT_EQ(all, &nodes[2]);
    EXPECT_EQ(all->Next(), &nodes[3]);
    EXPECT_TRUE(stack->IsEmpty());
    DestroyAtomicStack(stack);
}

TEST(AtomicQueue, DequeueReturnsTheOldDummyWithTheOldestData)
{
    AtomicQueue* queue = CreateAtomicQueue(kMemTest);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->Dequeue(), nullptr);

    // These nodes come from the heap under the queue's own label because the queue takes them over
    // and they are freed with it at the end.
    AtomicNode* a = static_cast<AtomicNode*>(LUDEX_MALLOC(kMemTest, sizeof(AtomicNode)));
    AtomicNode* b = static_cast<AtomicNode*>(LUDEX_MALLOC(kMemTest, sizeof(AtomicNode)));
    a->data[0] = reinterpret_cast<void*>(0xA);
    a->data[2] = reinterpret_cast<void*>(0xA2);
    b->data[0] = reinterpret_cast<void*>(0xB);
    queue->Enqueue(a);
    queue->Enqueue(b);
    EXPECT_FALSE(queue->IsEmpty());

    // The queue always keeps one dummy node. Dequeue returns the current dummy with the oldest
    // entry's data in it, and that entry's node becomes the new dummy. So the first call gives the
    // initial dummy with 0xA, the second gives a with 0xB, and b stays behind.
    AtomicNode* first = queue->Dequeue();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, a);  // the previous dummy
    EXPECT_EQ(first->data[0], reinterpret_cast<void*>(0xA));
    EXPECT_EQ(first->data[2], reinterpret_cast<void*>(0xA2));
    AtomicNode* second = queue->Dequeue();
    EXPECT_EQ(second, a);
    EXPECT_EQ(second->data[0], reinterpret_cast<void*>(0xB));
    EXPECT_EQ(queue->Dequeue(), nullptr);

    // EnqueueAll keeps the chain's order; the pair drain frees every node.
    first->SetNext(second);
    queue->EnqueueAll(first, second);
    AtomicQueuePair pair{queue, CreateAtomicQueue(kMemTest), kMemTest};
    // The queue is destroyed along with its nodes, so the local queue pointer and the node
    // pointers must not be used after this.
    DrainAndDestroyQueuePair(pair);
    EXPECT_EQ(pair.first, nullptr);
}

// Each node carries its own index as data, and inUse has one flag per index. A thread sets the
// flag after a pop and clears it before the push, so an exchange that finds 1 means two threads
// hold the same node.
TEST(AtomicStackConcurrent, NodesAreNeverHandedOutTwice)
{
    constexpr int kNodes = 64;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    AtomicStack* stack = CreateAtomicStack();
    std::vector<AtomicNode> nodes(kNodes);
    std::vector<std::atomic<int>> inUse(kNodes);
    for (int i = 0; i < kNodes; ++i)
    {
        SetData(&nodes[i], static_cast<uintptr_t>(i));
        stack->Push(&nodes[i]);
    }
    std::atomic<int> doubleHandouts{0};
    RunThreads(kThreads, [&](int) {
        AtomicNode* held[3];
        for (int round = 0; round < kRounds; ++round)
        {
            int count = 0;
            // Holds one, two or three nodes in turn, at most 4 x 3 = 12 of the 64 at once. Pushing
            // them back in pop order reverses them, so a node can return to the top with a
            // different successor, which would corrupt a stack that compared only the top pointer.
            for (int k = 0; k < 1 + round % 3; ++k)
            {
                if (AtomicNode* n = stack->Pop())
                {
                    if (inUse[GetData(n)].exchange(1) != 0)
                        doubleHandouts.fetch_add(1);
                    held[count++] = n;
                }
            }
            for (int k = 0; k < count; ++k)
            {
                // The flag must be cleared first: once the node is pushed, another thread may pop
                // it and set the flag, and a late clear would hide a double handout.
                inUse[GetData(held[k])].store(0);
                stack->Push(held[k]);
            }
        }
    });
    EXPECT_EQ(doubleHandouts.load(), 0);
    std::vector<bool> seen(kNodes, false);
    int count = 0;
    // With the threads gone, a full drain shows that no node was lost or linked in twice: 64
    // nodes, each index once.
    while (AtomicNode* n = stack->Pop())
    {
        ASSERT_FALSE(seen[GetData(n)]);
        seen[GetData(n)] = true;
        ++count;
    }
    EXPECT_EQ(count, kNodes);
    DestroyAtomicStack(stack);
}

// Threads 0 and 1 produce, threads 2 and 3 consume, and 256 nodes circulate between the free stack
// and the queue, so they are reused constantly while other threads may still be reading them.
TEST(AtomicQueueConcurrent, TwoProducersTwoConsumersKeepPerProducerOrder)
{
    constexpr int kPerProducer = 20000;
    constexpr int kNodes = 256;
    AtomicQueue* queue = CreateAtomicQueue(kMemTest);
    AtomicStack* freeNodes = CreateAtomicStack();
    for (int i = 0; i < kNodes; ++i)
        freeNodes->Push(static_cast<AtomicNode*>(LUDEX_MALLOC(kMemTest, sizeof(AtomicNode))));
    std::atomic<int> consumed{0};
    std::atomic<int> outOfOrder{0};
    std::atomic<uint64_t> sum{0};
    RunThreads(4, [&](int index) {
        if (index < 2)
        {
            for (int seq = 1; seq <= kPerProducer; ++seq)
            {
                AtomicNode* n;
                // When all nodes are in flight, a producer waits here until a consumer returns
                // one.
                while ((n = freeNodes->Pop()) == nullptr)
                    Thread::Yield();
                // The producer goes in the high 32 bits and the sequence in the low ones: item 5
                // of producer 1 is 0x100000005.
                SetData(n, (static_cast<uintptr_t>(index) << 32) | static_cast<uintptr_t>(seq));
                queue->Enqueue(n);
            }
            return;
        }
        // A consumer gets only some of a producer's items, but their numbers must rise: 3, 4, 9 is
        // fine, 4 then 3 is not. Sequences start at 1, so 0 means none seen yet.
        uint32_t last[2] = {0, 0};
        while (consumed.load() < 2 * kPerProducer)
        {
            AtomicNode* n = queue->Dequeue();
            if (n == nullptr)
            {
                Thread::Yield();
                continue;
            }
            // The value must be read before the node goes back to the free stack, where a producer
            // can take it and overwrite the data.
            const uintptr_t value = GetData(n);
            freeNodes->Push(n);
            const uint32_t producer = static_cast<uint32_t>(value >> 32);
            const uint32_t seq = static_cast<uint32_t>(value);
            if (producer > 1 || seq <= last[producer])
                outOfOrder.fetch_add(1);
            else
                last[producer] = seq;
            sum.fetch_add(seq);
            consumed.fetch_add(1);
        }
    });
    EXPECT_EQ(outOfOrder.load(), 0);
    EXPECT_EQ(consumed.load(), 2 * kPerProducer);
    // Each producer adds 1 + 2 + ... + 20000 = 200010000, so the total is 400020000. A lost item
    // made up for by a repeat of another number passes the count but not this sum.
    EXPECT_EQ(sum.load(), 2ull * kPerProducer * (kPerProducer + 1) / 2);
    EXPECT_TRUE(queue->IsEmpty());
    // The queue's first dummy took the place of one of our nodes, which is now the queue's dummy.
    int freeCount = 0;
    while (AtomicNode* n = freeNodes->Pop())
    {
        LUDEX_FREE(kMemTest, n);
        ++freeCount;
    }
    EXPECT_EQ(freeCount, kNodes);
    DestroyAtomicQueue(queue, kMemTest);
    DestroyAtomicStack(freeNodes);
}

// ---- multi-writer ring

namespace
{
    int32_t ReadLength(void* record)
    {
        int32_t length;
        std::memcpy(&length, record, sizeof(length));
        return length;
    }
}

TEST(MultiWriterRing, RecordsWrapAndRefuseToReachTheReader)
{
    MultiWriterSingleReaderAtomicCircularBuffer ring(64);
    uint8_t payload[56];
    for (int i = 0; i < 56; ++i)
        payload[i] = static_cast<uint8_t>(i);
    void* first = ring.ReserveSpace(56);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ReadLength(first), 56);
    // A record is a 4-byte length followed by the payload, so 4 + 56 = 60 bytes are taken.
    EXPECT_EQ(ring.GetReservedPosition(), 60);
    ring.CommitWrite(first, payload, 0, 56);

    // An empty record would wrap onto the unread first record.
    EXPECT_EQ(ring.ReserveSpace(0), nullptr);
    EXPECT_EQ(ring.PeekNextSize(), 56);
    uint8_t out[64];
    ASSERT_TRUE(ring.ReadNext(out));
    EXPECT_EQ(std::memcmp(out, payload, 56), 0);
    EXPECT_EQ(ring.PeekNextSize(), 0);
    EXPECT_FALSE(ring.ReadNext(out));

    void* empty = ring.ReserveSpace(0);
    ASSERT_NE(empty, nullptr);
    // With the reader now at 60, the empty record fits: its 4-byte length fills offsets 60 to 63
    // and the reserve position wraps from 64 to 0.
    EXPECT_EQ(static_cast<uint8_t*>(empty) - static_cast<uint8_t*>(first), 60);
    EXPECT_EQ(ring.GetReservedPosition(), 0);
    ring.CommitWrite(empty);
    ASSERT_TRUE(ring.ReadNext(out));

    // A payload that wraps byte by byte at the ring's end.
    void* wrapping = ring.ReserveSpace(20);
    ASSERT_NE(wrapping, nullptr);
    // A payload can be written in pieces by offset: bytes 0 to 9 here, then the commit adds bytes
    // 10 to 19 and makes the record readable.
    ring.WriteData(wrapping, payload, 0, 10);
    ring.CommitWrite(wrapping, payload + 10, 10, 10);
    ASSERT_TRUE(ring.ReadNext(out));
    EXPECT_EQ(std::memcmp(out, payload, 20), 0);
}

TEST(MultiWriterRing, FiveByteRecordOccupiesTwelveBytes)
{
    MultiWriterSingleReaderAtomicCircularBuffer ring(64);
    void* r = ring.ReserveSpace(5);
    ring.CommitWrite(r, "abcde", 0, 5);
    EXPECT_EQ(ring.GetReservedPosition(), 12);
    uint8_t out[12];
    // The fill value reveals which bytes ReadNext touches. It copies the padded payload, 8 bytes
    // for a length of 5, so a reader's buffer needs room for the length rounded up to a multiple
    // of 4.
    std::memset(out, 0xEE, sizeof(out));
    ASSERT_TRUE(ring.ReadNext(out));
    EXPECT_EQ(std::memcmp(out, "abcde", 5), 0);
    EXPECT_EQ(out[8], 0xEE);  // 8 bytes copied
    EXPECT_EQ(ring.GetReadPosition(), 12);
}

TEST(MultiWriterRing, RecordLargerThanTheRingIsRefusedUpFront)
{
    MultiWriterSingleReaderAtomicCircularBuffer ring(64);
    EXPECT_EQ(ring.ReserveSpace(60), nullptr);  // 64 bytes: could never leave a gap
    EXPECT_EQ(ring.ReserveSpace(1000), nullptr);
    EXPECT_EQ(ring.ReserveSpace(-1), nullptr);

    // Reserved at 60, reader at 48: a 112-byte record would wrap twice and land below the reader.
    const uint8_t a[44] = {1};
    const uint8_t b[8] = {2, 2, 2, 2, 2, 2, 2, 2};
    ring.CommitWrite(ring.ReserveSpace(44), a, 0, 44);
    ring.CommitWrite(ring.ReserveSpace(8), b, 0, 8);
    uint8_t out[64];
    ASSERT_TRUE(ring.ReadNext(out));
    ASSERT_EQ(ring.GetReservedPosition(), 60);
    ASSERT_EQ(ring.GetReadPosition(), 48);
    // 60 + 112 = 172, which is 44 modulo 64 and so below the reader at 48. A check of the wrapped
    // end position alone would accept the record and let it overwrite the unread one.
    EXPECT_EQ(ring.ReserveSpace(108), nullptr);
    EXPECT_EQ(ring.GetReservedPosition(), 60);
    // The unread record is intact.
    ASSERT_TRUE(ring.ReadNext(out));
    EXPECT_EQ(std::memcmp(out, b, 8), 0);
}

TEST(MultiWriterRingConcurrent, CommitsBecomeReadableInReservationOrder)
{
    MultiWriterSingleReaderAtomicCircularBuffer ring(256);
    void* first = ring.ReserveSpace(4);
    void* second = ring.ReserveSpace(4);
    struct Ctx
    {
        MultiWriterSingleReaderAtomicCircularBuffer* ring;
        void* record;
        std::atomic<bool> done;
    } ctx{&ring, second, {false}};
    Thread late;
    late.Run(
        [](void* p) -> void* {
            Ctx* c = static_cast<Ctx*>(p);
            c->ring->CommitWrite(c->record, "BBBB", 0, 4);  // waits for the first reservation
            c->done.store(true);
            return nullptr;
        },
        &ctx);
    // Gives the other thread time to reach its wait. If it is slower than that, the checks below
    // still hold, so a busy machine cannot make them fail.
    Thread::Sleep(0.01);
    EXPECT_FALSE(ctx.done.load());
    EXPECT_EQ(ring.PeekNextSize(), 0);
    ring.CommitWrite(first, "AAAA", 0, 4);
    late.WaitForExit();
    EXPECT_TRUE(ctx.done.load());
    char out[4];
    ASSERT_TRUE(ring.ReadNext(out));
    EXPECT_EQ(std::memcmp(out, "AAAA", 4), 0);
    ASSERT_TRUE(ring.ReadNext(out));
    EXPECT_EQ(std::memcmp(out, "BBBB", 4), 0);
}

TEST(MultiWriterRingConcurrent, ThreeWritersOneReader)
{
    constexpr int kWriters = 3;
    constexpr int kPerWriter = 4000;
    MultiWriterSingleReaderAtomicCircularBuffer ring(512);
    std::atomic<int> bad{0};
    RunThreads(kWriters + 1, [&](int index) {
        if (index < kWriters)
        {
            for (uint32_t seq = 0; seq < kPerWriter; ++seq)
            {
                // Header {writer, seq}, then seq % 23 bytes of a pattern.
                uint8_t record[8 + 32];
                const int32_t length = 8 + static_cast<int32_t>(seq % 23);
                const uint32_t header[2] = {static_cast<uint32_t>(index), seq};
                std::memcpy(record, header, 8);
                for (int i = 8; i < length; ++i)
                    record[i] = static_cast<uint8_t>(seq + i);
                void* space;
                // Null means there is no room yet. The longest record has 8 + 22 = 30 payload
                // bytes, 36 with padding and length, so it fits the 512-byte ring once the reader
                // catches up.
                while ((space = ring.ReserveSpace(length)) == nullptr)
                    Thread::Yield();
                ring.CommitWrite(space, record, 0, length);
            }
            return;
        }
        uint32_t next[kWriters] = {};
        int received = 0;
        uint8_t out[8 + 32];
        while (received < kWriters * kPerWriter)
        {
            const int32_t length = ring.PeekNextSize();
            // Every record here has at least its 8-byte header, so a size of 0 can only mean that
            // nothing is ready.
            if (length == 0)
            {
                Thread::Yield();
                continue;
            }
            if (!ring.ReadNext(out))
            {
                bad.fetch_add(1);
                break;
            }
            uint32_t header[2];
            std::memcpy(header, out, 8);
            // Records of different writers may interleave freely, but each writer's own sequence
            // must arrive without a gap or repeat, and the length must match the one its sequence
            // number implies.
            if (header[0] >= kWriters || header[1] != next[header[0]] ||
                length != 8 + static_cast<int32_t>(header[1] % 23))
                bad.fetch_add(1);
            else
                ++next[header[0]];
            for (int i = 8; i < length; ++i)
                if (out[i] != static_cast<uint8_t>(header[1] + i))
                    bad.fetch_add(1);
            ++received;
        }
    });
    EXPECT_EQ(bad.load(), 0);
}
