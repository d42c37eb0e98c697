// The connection layer's windows and counters on their own: the received-sequence window, the sent
// window's capacity, the bandwidth limiter and the session ids of the random generator.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/Oknet/OknetConnection.h"
#include "Testing/LogCapture.h"

TEST(OknetChannelTests, TheReceivedSequenceWindowTakesEachNumberOnceAndMovesOnlyPastReceivedOnes)
{
    // acksType 1: 4 bytes covering 32 numbers up to the base 32.
    OknetReceivedSequenceWindow window;
    window.Reset(4);
    EXPECT_EQ(32, window.base);
    struct
    {
        uint16_t sequence;
        bool isNew;
    } const steps[] = {
        {1, true},
        {1, false},
        // Ahead of the base while numbers 1 to 8 are not all in: the window cannot move.
        {33, false},
        {2, true},
        {3, true},
        {4, true},
        {5, true},
        {6, true},
        {7, true},
        {8, true},
        {33, true},
        {33, false},
        // Fell out of the 32 numbers the bitmap covers.
        {1, false},
        {9, true},
        // More than 32 ahead.
        {80, false},
    };
    for (const auto& step : steps)
        EXPECT_EQ(step.isNew, window.Mark(step.sequence)) << step.sequence;
    EXPECT_EQ(40, window.base);
    uint8_t bitmap[4];
    window.Write(bitmap);
    // Oldest byte first: 9 is the oldest number, 33 the first of the newest byte.
    EXPECT_EQ(0x80, bitmap[0]);
    EXPECT_EQ(0x00, bitmap[1]);
    EXPECT_EQ(0x00, bitmap[2]);
    EXPECT_EQ(0x80, bitmap[3]);
}

TEST(OknetChannelTests, TheSentWindowHoldsThirtyTwoNumbersPerAcknowledgementType)
{
    OknetSentMessageWindow window;
    window.Reset(32);
    OknetSentRecord records[33];
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(window.Store(&records[i])) << i;
    EXPECT_TRUE(window.IsFull());
    EXPECT_FALSE(window.Store(&records[32]));
    EXPECT_EQ(34u, Oknet::ChannelWindow(1));
    EXPECT_EQ(130u, Oknet::ChannelWindow(4));
    EXPECT_EQ(128u, Oknet::ChannelWindow(5));
}

// Reliable numbers run through 65535 to 0. With acknowledgement type 3 the window has 96 slots, which 65536
// does not divide: every number in flight keeps its own slot across the wrap.
TEST(OknetChannelTests, TheSentWindowKeepsEveryNumberInItsOwnSlotAcrossTheWrap)
{
    for (uint16_t size : {uint16_t(32), uint16_t(96), uint16_t(128)})
    {
        OknetSentMessageWindow window;
        window.Reset(size);
        std::vector<OknetSentRecord> records(size);
        for (uint32_t n = 1; n <= 65536u + 3u * size; ++n)
        {
            if (window.IsFull())
            {
                // The peer acknowledges the oldest eight numbers and the bound moves past them.
                for (uint32_t k = 0; k < 8; ++k)
                {
                    const uint32_t slot = window.SlotOf(uint16_t(window.bound - size + 1 + k));
                    ASSERT_LT(slot, size);
                    window.slots[slot] = nullptr;
                }
                window.bound = uint16_t(window.bound + 8);
            }
            OknetSentRecord& record = records[n % size];
            record.sequence = uint16_t(n);
            ASSERT_TRUE(window.Store(&record)) << n;
            if (n < 65536u - 2u * size)
                continue;
            for (uint16_t q = uint16_t(window.bound - size + 1); q != uint16_t(window.counter + 1); ++q)
            {
                const uint32_t slot = window.SlotOf(q);
                ASSERT_LT(slot, size);
                ASSERT_NE(nullptr, window.slots[slot]) << "size " << size << " number " << q;
                ASSERT_EQ(q, window.slots[slot]->sequence) << "size " << size << " after " << n;
                ASSERT_FALSE(window.IsAcknowledged(q));
            }
        }
    }
}

TEST(OknetChannelTests, TheBandwidthLimiterClampsWaitsAndRefills)
{
    LogCapture log;
    OknetBandwidthLimiter limiter;
    limiter.Reset(300000000, 1.0f, true, 0);
    EXPECT_EQ(0xFFFFFFFu, limiter.maximum);
    EXPECT_TRUE(log.Contains("initial bandwidth is to high {300000000} and will be set to 0xFFFFFFF bytes per sec"));

    limiter.Reset(1000, 2.0f, true, 0);
    EXPECT_EQ(2000u, limiter.bucketSize);
    EXPECT_EQ(0u, limiter.Take(2000, 0));
    // Empty: 500 bytes at 1000 bytes per second is half a second away, and nothing is taken.
    EXPECT_EQ(500u, limiter.Take(500, 0));
    EXPECT_EQ(0u, limiter.tokens);
    // A quarter of a second refills 250 bytes.
    EXPECT_EQ(0u, limiter.Take(250, 250));
    limiter.Give(100);
    EXPECT_EQ(100u, limiter.tokens);
    limiter.TakeFloor(500);
    EXPECT_EQ(0u, limiter.tokens);
}

TEST(OknetChannelTests, SessionIdsAreNeverZero)
{
    for (int i = 0; i < 1000; ++i)
    {
        const uint16_t session = Oknet::DrawSessionId();
        EXPECT_EQ(1, session & 1);
    }
}

// A reliable fragmented channel can put several message numbers in one block; the peer drops a number a
// window or more past the oldest one it lacks, after acknowledging its block. The sender holds such a number
// back until the blocks of the older ones are acknowledged.
TEST(OknetChannelTests, AFragmentedNumberWaitsUntilItFitsThePeersWindow)
{
    // acksType 1: 32 reliable numbers in flight, fragment windows of 34 message numbers.
    OknetSentMessageWindow sent;
    sent.Reset(32);
    OknetSentRecord records[32];
    OknetFragmentFlight flight;
    const uint32_t window = Oknet::ChannelWindow(1);
    // Block 1 carries message 1; blocks 2 to 17 carry two numbers each (2 to 33).
    uint8_t number = 0;
    for (uint16_t block = 1; block <= 17; ++block)
    {
        records[block - 1].sequence = block;
        ASSERT_TRUE(sent.Store(&records[block - 1]));
        for (int k = 0; k < (block == 1 ? 1 : 2); ++k)
        {
            ASSERT_TRUE(flight.Admits(uint8_t(number + 1), window, -1)) << int(number + 1);
            flight.Carry(++number, block);
        }
    }
    EXPECT_EQ(33, number);
    // The peer acknowledged blocks 2 to 17 (their records are released) but not block 1: it still lacks
    // message 1.
    for (uint16_t block = 2; block <= 17; ++block)
        sent.slots[block - 1] = nullptr;
    EXPECT_FALSE(sent.IsAcknowledged(1));
    EXPECT_TRUE(sent.IsAcknowledged(2));
    flight.Settle(sent);
    EXPECT_EQ(1, flight.oldest);
    // 34 is 33 ahead of 1: the last number of the window. 35 would be dropped by the peer.
    EXPECT_TRUE(flight.Admits(34, window, -1));
    EXPECT_FALSE(flight.Admits(35, window, -1));
    // Once block 1 is acknowledged, every number in flight is settled.
    sent.slots[0] = nullptr;
    flight.Settle(sent);
    EXPECT_EQ(0, flight.count);
    EXPECT_TRUE(flight.Admits(35, window, -1));
    // A number staged in the packet under construction counts as in flight.
    EXPECT_FALSE(flight.Admits(70, window, 35));
    EXPECT_TRUE(flight.Admits(68, window, 35));

    // A message whose fragments span blocks 18 to 20 stays in flight while any of them is unacknowledged,
    // across the 8-bit wrap of message numbers.
    flight.Reset();
    for (uint16_t block = 18; block <= 20; ++block)
    {
        records[block - 1].sequence = block;
        ASSERT_TRUE(sent.Store(&records[block - 1]));
        flight.Carry(250, block);
    }
    sent.slots[17] = sent.slots[19] = nullptr;
    flight.Settle(sent);
    EXPECT_EQ(1, flight.count);
    EXPECT_FALSE(flight.Admits(uint8_t(250 + 34), window, -1));
    sent.slots[18] = nullptr;
    flight.Settle(sent);
    EXPECT_EQ(0, flight.count);
}
