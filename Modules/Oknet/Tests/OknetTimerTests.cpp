#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Modules/Oknet/OknetIOThread.h"
#include "Modules/Oknet/OknetMessageQueue.h"
#include "Modules/Oknet/OknetPacket.h"
#include "Modules/Oknet/OknetSendQueue.h"
#include "Modules/Oknet/OknetTimer.h"
#include "Testing/LogCapture.h"

namespace
{
    // The slot indices PopDue hands out at each time from `from` to `to`.
    std::vector<std::pair<uint32_t, uint32_t>> OknetTimerDueSlots(OknetTimer& timer, uint32_t from, uint32_t to,
        uint32_t step)
    {
        std::vector<std::pair<uint32_t, uint32_t>> due;
        for (uint32_t now = from; now != to + step; now += step)
            while (OknetTimerSlot* slot = timer.PopDue(now))
                due.emplace_back(now, timer.IndexOf(slot));
        return due;
    }
}

TEST(OknetTimerTests, TheWheelHasOneSlotPerStepToItsHorizon)
{
    EXPECT_EQ(12001u, OknetTimer(1, 12000, 0).GetSlotCount());
    EXPECT_EQ(1201u, OknetTimer(10, 12000, 0).GetSlotCount());
}

TEST(OknetTimerTests, MarkedSlotsComeDueOnceAtTheirTime)
{
    OknetTimerEntry a, b;
    OknetTimer timer(10, 12000, 1000);
    EXPECT_EQ(nullptr, timer.PopDue(1005));
    EXPECT_EQ(1000u, timer.GetCurrentTime());
    timer.Insert(kOknetTimerPing, a, 30, 1000);
    timer.Insert(kOknetTimerSend, b, 70, 1000);
    const auto due = OknetTimerDueSlots(timer, 1000, 1200, 5);
    ASSERT_EQ(2u, due.size());
    EXPECT_EQ(std::make_pair(1030u, 3u), due[0]);
    EXPECT_EQ(std::make_pair(1070u, 7u), due[1]);
    EXPECT_FALSE(timer.HasMarkedSlots());
}

// The entries of a due slot are on the list of their kind; a zero delay is due one step later.
TEST(OknetTimerTests, EntriesWaitOnTheListOfTheirKind)
{
    OknetTimerEntry ping, ack, connect, far;
    OknetTimer timer(1, 100, 50);
    timer.Insert(kOknetTimerPing, ping, 0, 50);
    timer.Insert(kOknetTimerAck, ack, 0, 50);
    timer.Insert(kOknetTimerConnect, connect, 5, 50);
    EXPECT_EQ(nullptr, timer.PopDue(50));
    OknetTimerSlot* slot = timer.PopDue(51);
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(&ping.link, slot->lists[kOknetTimerPing].PopFront());
    EXPECT_EQ(&ack.link, slot->lists[kOknetTimerAck].PopFront());
    EXPECT_TRUE(slot->lists[kOknetTimerConnect].IsEmpty());
    EXPECT_EQ(nullptr, timer.PopDue(54));
    slot = timer.PopDue(55);
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(&connect.link, slot->lists[kOknetTimerConnect].PopFront());
    // Delays past the horizon wait in the farthest slot.
    timer.Insert(kOknetTimerResend, far, 100000, 55);
    EXPECT_EQ(55u + 100u, timer.GetNextExpiry());
}

TEST(OknetTimerTests, ABackwardsClockNeitherFiresNorMovesTheWheel)
{
    OknetTimerEntry entry;
    OknetTimer timer(1, 1000, 200);
    timer.Insert(kOknetTimerPing, entry, 3, 200);
    EXPECT_EQ(nullptr, timer.PopDue(201));
    const uint32_t index = timer.GetCurrentIndex();
    EXPECT_EQ(nullptr, timer.PopDue(200));
    EXPECT_EQ(index, timer.GetCurrentIndex());
    EXPECT_EQ(201u, timer.GetCurrentTime());
    EXPECT_NE(nullptr, timer.PopDue(203));
}

// The 32-bit millisecond clock wraps: slots due across the wrap still come due in order.
TEST(OknetTimerTests, TheWheelRunsAcrossTheClockWrap)
{
    const uint32_t start = 0xFFFFFFF0u;
    OknetTimerEntry before, after;
    OknetTimer timer(2, 1000, start);
    timer.Insert(kOknetTimerSend, before, 8, start);
    timer.Insert(kOknetTimerSend, after, 40, start);
    const auto due = OknetTimerDueSlots(timer, start, 60, 2);
    ASSERT_EQ(2u, due.size());
    EXPECT_EQ(0xFFFFFFF8u, due[0].first);
    EXPECT_EQ(24u, due[1].first);
}

TEST(OknetTimerTests, TheInsertionsRefuseOrIgnoreEntriesAlreadyWaiting)
{
    LogCapture log;
    OknetTimerEntry entry, send, ack;
    OknetTimer timer(1, 100, 0);
    entry.id = 4;
    EXPECT_TRUE(timer.AddPing(entry, 10, 0));
    EXPECT_FALSE(timer.AddPing(entry, 10, 0));
    EXPECT_FALSE(timer.AddConnection(entry, 10, 0));
    EXPECT_FALSE(timer.AddResend(entry, 10, 0));
    EXPECT_EQ((std::vector<std::string>{"AddPing: Connection {4} has already in the list",
                  "AddConnection: Connection {4} has already in the list", "Event has already in the list"}),
        log.Messages());
    timer.AddSend(send, 20, 5);
    EXPECT_EQ(25u, send.scheduledTime);
    timer.AddSend(send, 50, 6);
    EXPECT_EQ(25u, send.scheduledTime);
    timer.AddAck(ack, 3, 0);
    timer.AddAck(ack, 30, 0);
    EXPECT_EQ(3u, timer.GetNextExpiry());
}

// The select reactor ticks the workers once the wait since the last tick is past: a drain that leaves
// exactly 0 ends the step, the next select waits 0 and the tick follows it. Taking the awake timeout as the
// select wait starts the clock from then, so the time before that pass is not counted.
TEST(OknetTimerTests, TheReactorTicksOnceTheWaitIsPastAndTheAwakeTimeoutRestartsItsClock)
{
    const uint32_t awake = 10;
    OknetReactorClock clock{10000, 0};
    EXPECT_EQ(10, clock.SelectWait(awake, 20000));
    EXPECT_FALSE(clock.Spend(20003));
    EXPECT_EQ(9997, clock.remainingWait);

    clock.Ticked(awake, 100);
    EXPECT_EQ(10, clock.SelectWait(awake, 100));
    EXPECT_FALSE(clock.Spend(104));
    EXPECT_EQ(6, clock.SelectWait(awake, 104));
    EXPECT_FALSE(clock.Spend(110));
    EXPECT_EQ(0, clock.SelectWait(awake, 110));
    EXPECT_TRUE(clock.Spend(111));
    // Across the clock's wrap.
    clock.Ticked(awake, 0xFFFFFFFCu);
    EXPECT_EQ(10, clock.SelectWait(awake, 0xFFFFFFFEu));
    EXPECT_FALSE(clock.Spend(8));
    EXPECT_TRUE(clock.Spend(9));
}

TEST(OknetTimerTests, AQueueGrowsPastItsNodesAndKeepsTheOrder)
{
    OknetMessageQueue<int> queue(1);
    EXPECT_EQ(2, queue.GetAllocatedNodeCount());
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(queue.Push(i));
    EXPECT_EQ(100, queue.GetCount());
    for (int i = 0; i < 100; ++i)
    {
        int value = -1;
        ASSERT_TRUE(queue.Pop(value));
        EXPECT_EQ(i, value);
    }
    int none = 0;
    EXPECT_FALSE(queue.Pop(none));
    // Popped nodes are reused: another hundred pushes make no new node.
    const int32_t made = queue.GetAllocatedNodeCount();
    for (int i = 0; i < 100; ++i)
        queue.Push(i);
    EXPECT_EQ(made, queue.GetAllocatedNodeCount());
}

TEST(OknetRecordAllocatorTests, RecordsFreedTogetherAreLiveUntilTheBatchEndsThenAllComeBack)
{
    // Two blocks of four: the allocator's whole capacity.
    OknetRecordAllocator records("test records", 64, 4, 2);
    std::vector<void*> taken;
    for (int i = 0; i < 8; ++i)
        taken.push_back(records.Allocate());
    for (void* record : taken)
        ASSERT_NE(record, nullptr);
    EXPECT_EQ(records.Allocate(), nullptr);
    {
        OknetRecordAllocator::FreeBatch batch(records);
        batch.Add(nullptr);
        for (int i = 0; i < 6; ++i)
            batch.Add(taken[size_t(i)]);
        // Nothing is back before the batch ends: the count and the capacity stand.
        EXPECT_EQ(records.GetLiveCount(), 8);
        EXPECT_EQ(records.Allocate(), nullptr);
    }
    EXPECT_EQ(records.GetLiveCount(), 2);
    records.Free(taken[6]);
    // Every freed record comes back once, a single free and the batch's chain alike.
    std::vector<void*> again;
    for (int i = 0; i < 7; ++i)
        again.push_back(records.Allocate());
    EXPECT_EQ(records.Allocate(), nullptr);
    std::vector<void*> expected(taken.begin(), taken.begin() + 7);
    std::sort(again.begin(), again.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, again);
    // An empty batch changes nothing.
    {
        OknetRecordAllocator::FreeBatch empty(records);
    }
    EXPECT_EQ(records.GetLiveCount(), 8);
}

// Small messages fill the ring only while it keeps room for a record entry for each value still allowed, so
// records always fit up to the limit; records freed by the keeping thread serve its promised records.
TEST(OknetSendQueueTests, TheRingKeepsRoomForRecordsUpToTheLimitAndKeptRecordsServeThePromised)
{
    constexpr uint32_t kLimit = 300;
    OknetRecordAllocator records("test records", uint32_t(sizeof(OknetMessage) + kOknetInlinePayload), 1024, 1);
    const int32_t hostId = 3;
    OknetSendQueue queue(records, hostId, 7, kLimit);
    uint8_t bytes[OknetSendQueue::kLargestBytes];
    uint32_t queued = 0;
    for (; queue.HasRoom(int32_t(kLimit)); ++queued)
    {
        uint8_t* to = queue.ReserveBytes(sizeof(bytes));
        if (to == nullptr)
            break;
        ASSERT_TRUE(records.Promise());
        memset(to, int(queued), sizeof(bytes));
        queue.CommitBytes(sizeof(bytes), uint8_t(queued % 5));
    }
    // The ring was full of bytes before the limit; every value left still goes as a record.
    ASSERT_GT(queued, 0u);
    ASSERT_LT(queued, kLimit);
    std::vector<OknetMessage*> sent;
    for (; queue.HasRoom(int32_t(kLimit)); ++queued)
    {
        OknetMessage* record = new (records.Allocate()) OknetMessage();
        record->length = uint16_t(queued);
        sent.push_back(record);
        ASSERT_TRUE(queue.Push(record));
    }
    EXPECT_EQ(kLimit, queued);
    EXPECT_EQ(int32_t(kLimit), queue.GetCount());
    EXPECT_FALSE(queue.Push(sent.front()));
    // In order: the bytes filled into records with the host, connection and channel, then the records.
    OknetRecordAllocator::FreeBatch kept(records, true);
    std::vector<void*> filled;
    for (uint32_t i = 0; i < queued; ++i)
    {
        OknetMessage* message = nullptr;
        ASSERT_TRUE(queue.Pop(message));
        if (i >= queued - sent.size())
        {
            EXPECT_EQ(sent[i - (queued - sent.size())], message);
            records.Free(message);
            continue;
        }
        ASSERT_EQ(sizeof(bytes), message->length);
        EXPECT_EQ(uint8_t(i), message->cursor[0]);
        EXPECT_EQ(uint8_t(i), message->cursor[sizeof(bytes) - 1]);
        EXPECT_EQ(uint32_t(hostId), message->hostId);
        EXPECT_EQ(7, message->connectionId);
        EXPECT_EQ(uint8_t(i % 5), message->channelId);
        EXPECT_EQ(kOknetFromSentEvents, message->allocationKind);
        filled.push_back(message);
        kept.Add(message);
    }
    OknetMessage* none = nullptr;
    EXPECT_FALSE(queue.Pop(none));
    kept.Flush();
    EXPECT_EQ(0, records.GetLiveCount());
    // The kept records come back to the next promised ones, newest first.
    ASSERT_TRUE(records.Promise());
    EXPECT_EQ(filled.back(), records.TakePromised());
}

TEST(OknetLinearAllocatorTests, BlocksFillInTurnAreUsedAgainWhenEmptiedAndRefuseBeyondTheLimit)
{
    // Two blocks of 64 bytes; requests round up to 16.
    OknetLinearAllocator joined("test joined", 64, 2);
    EXPECT_EQ(joined.Allocate(65), nullptr);
    void* a = joined.Allocate(40);
    void* b = joined.Allocate(10);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), 48);
    EXPECT_EQ(joined.GetBlockCount(), 1u);
    void* c = joined.Allocate(64);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(joined.GetBlockCount(), 2u);
    EXPECT_EQ(joined.Allocate(16), nullptr);
    EXPECT_EQ(joined.GetLiveCount(), 3u);
    // The first block comes back only when both of its allocations are freed.
    joined.Free(a);
    EXPECT_EQ(joined.Allocate(16), nullptr);
    joined.Free(b);
    EXPECT_EQ(joined.Allocate(64), a);
    EXPECT_EQ(joined.GetBlockCount(), 2u);
    joined.Free(c);
    joined.Free(nullptr);
    EXPECT_EQ(joined.GetLiveCount(), 1u);
}
