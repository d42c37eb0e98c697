// The connection layer's windows and counters on their own: the received-sequence window, the sent
// window's capacity, the bandwidth limiter and the session ids of the random generator.
#include <gtest/gtest.h>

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
