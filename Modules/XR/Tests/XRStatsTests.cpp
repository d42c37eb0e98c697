// The XR statistics store: definitions per source, values applied by frame, values that reset,
// the full queue and the teardown when the last source leaves.
#include <gtest/gtest.h>

#include <string>

#include "Modules/XR/Stats/XRStats.h"
#include "Testing/LogCapture.h"

namespace
{
    // A store with one source; torn down afterwards.
    struct XRStatsTest : ::testing::Test
    {
        void SetUp() override
        {
            // The store is shared by the whole process. Clearing leftovers first lets the tests
            // rely on indices and frame numbers that begin at 0.
            XRStats::Teardown();
            // Looks the interface up by GUID, the way a plug-in reaches it, so the registration is
            // tested along with the functions.
            stats = static_cast<LudexXRStatsInterface*>(
                GetPluginInterfaceRegistry()->FindInterface(kXRStatsInterfaceGUID));
            ASSERT_NE(stats, nullptr);
            // The address of an int serves as the subsystem handle. It tells sources apart and its
            // value plays no part.
            ASSERT_EQ(stats->RegisterStatSource(&sourceA), 0);
        }
        void TearDown() override { XRStats::Teardown(); }

        // One frame of the main thread: the frame start advances its number, the frame end applies.
        void Frame()
        {
            stats->IncrementStatFrame();
            XRStats::Get().ProcessFrame();
        }
        // A null source stands for sourceA. The value starts at -1, which no test stores, so a
        // failed lookup cannot pass for a real result.
        float Value(const char* name, LudexSubsystemHandle source = nullptr)
        {
            float value = -1.0f;
            EXPECT_TRUE(XRStats::Get().GetStat(source ? source : &sourceA, name, value)) << name;
            return value;
        }

        LudexXRStatsInterface* stats = nullptr;
        int sourceA = 0, sourceB = 0;
    };
}

TEST_F(XRStatsTest, NamesGiveOneIndexPerSourceAndInvalidOnesAreRefused)
{
    LogCapture log;
    ASSERT_EQ(stats->RegisterStatSource(&sourceB), 0);
    // Indices are shared between the sources: sourceA's "frame" gets 0 and gets it again when
    // repeated, sourceB's "frame" gets 1, and the 127-character name gets 2. Refused names use up
    // no index.
    const uint32_t a = stats->RegisterStatDefinition(&sourceA, "frame", 0);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(stats->RegisterStatDefinition(&sourceA, "frame", 0), a);
    EXPECT_EQ(stats->RegisterStatDefinition(&sourceB, "frame", 0), 1u);
    EXPECT_EQ(stats->RegisterStatDefinition(&sourceA, std::string(127, 'n').c_str(), 0), 2u);
    EXPECT_EQ(stats->RegisterStatDefinition(&sourceA, std::string(128, 'n').c_str(), 0), kLudexXRStatInvalid);
    EXPECT_EQ(stats->RegisterStatDefinition(&sourceA, nullptr, 0), kLudexXRStatInvalid);
    // Never registered as a source, so its address is a handle the store does not know.
    int unknown = 0;
    EXPECT_EQ(stats->RegisterStatDefinition(&unknown, "frame", 0), kLudexXRStatInvalid);
    EXPECT_TRUE(log.Contains("XRStats::RegisterStatDefinition Failed. The name was invalid."));
    EXPECT_TRUE(log.Contains("XRStats::RegisterStatDefinition failed. Subsystem handle was invalid"));
    // Indices 0 to 2 are in use, which makes 3 the first one past the end. Setting it gives the
    // same error 2 as the invalid marker.
    EXPECT_EQ(stats->SetStatFloat(3, 1.0f), 2);
    EXPECT_EQ(stats->SetStatFloat(kLudexXRStatInvalid, 1.0f), 2);
    EXPECT_EQ(stats->UnregisterStatSource(&unknown), 2);
}

TEST_F(XRStatsTest, ValuesAppearWithTheirFrameAndOldOnesAreDropped)
{
    const uint32_t kept = stats->RegisterStatDefinition(&sourceA, "kept", 0);
    const uint32_t cleared = stats->RegisterStatDefinition(&sourceA, "cleared", kLudexXRStatOptionClearOnUpdate);
    // The numbers below count from here. The thread's frame moves with IncrementStatFrame and the
    // store's with ProcessFrame, whose first call applies frame 0, the second frame 1, and so on.
    ASSERT_EQ(XRStats::GetThreadStatFrame(), 0);
    EXPECT_EQ(stats->SetStatFloat(kept, 4.0f), 0);
    XRStats::Get().ProcessFrame();
    EXPECT_EQ(Value("kept"), 4.0f);
    // Tagged with frame 0, which is processed already: dropped.
    EXPECT_EQ(stats->SetStatFloat(kept, 9.0f), 0);
    XRStats::Get().ProcessFrame();
    EXPECT_EQ(Value("kept"), 4.0f);

    // Two ProcessFrame calls have used up frames 0 and 1. Two increments bring the thread to frame
    // 2, the one the next call applies.
    stats->IncrementStatFrame();
    stats->IncrementStatFrame();
    stats->SetStatFloat(kept, 5.0f);
    stats->SetStatFloat(cleared, 6.0f);
    XRStats::Get().ProcessFrame();
    EXPECT_EQ(Value("kept"), 5.0f);
    EXPECT_EQ(Value("cleared"), 6.0f);
    // A frame without values: the cleared stat reads 0, the other keeps its value.
    Frame();
    EXPECT_EQ(Value("kept"), 5.0f);
    EXPECT_EQ(Value("cleared"), 0.0f);
    // A value of a later frame waits for it.
    stats->IncrementStatFrame();
    // The thread goes from frame 3 to frame 5 while the store has applied 3. The next ProcessFrame
    // handles 4 and leaves the value queued, and the one after it handles 5 and applies it.
    stats->IncrementStatFrame();
    stats->SetStatFloat(kept, 7.0f);
    XRStats::Get().ProcessFrame();
    EXPECT_EQ(Value("kept"), 5.0f);
    XRStats::Get().ProcessFrame();
    EXPECT_EQ(Value("kept"), 7.0f);
}

TEST_F(XRStatsTest, AFullQueueLosesTheValueAndSaysSo)
{
    LogCapture log;
    const uint32_t index = stats->RegisterStatDefinition(&sourceA, "many", 0);
    int32_t last = 0;
    // Stops at the first value that is refused. The bound of 4096 keeps the loop finite, so a
    // queue that never filled would fail the check below instead of hanging the test.
    for (int i = 0; i < 4096 && last == 0; ++i)
        last = stats->SetStatFloat(index, float(i));
    // 1 means the queue is full and a later retry can succeed, unlike 2, which marks an invalid
    // index or handle.
    EXPECT_EQ(last, 1);
    EXPECT_TRUE(log.Contains("XRStats::SetStatFloat failed. Stats queue full! Stats for this frame will be lost."));
    // Processing a frame takes the queued values out, which makes room for the next one.
    XRStats::Get().ProcessFrame();
    EXPECT_EQ(stats->SetStatFloat(index, 1.0f), 0);
}

TEST_F(XRStatsTest, TheLastSourceLeavingTearsTheStoreDownAndIndicesStartAgain)
{
    EXPECT_EQ(stats->RegisterStatDefinition(&sourceA, "a", 0), 0u);
    EXPECT_EQ(stats->RegisterStatDefinition(&sourceA, "b", 0), 1u);
    // sourceA is the only source, so its leaving removes the store together with both definitions.
    EXPECT_EQ(stats->UnregisterStatSource(&sourceA), 0);
    EXPECT_EQ(XRStats::GetIfExists(), nullptr);
    // Index 0 was valid a moment ago. After the teardown it is refused like any unknown index.
    EXPECT_EQ(stats->SetStatFloat(0, 1.0f), 2);
    ASSERT_EQ(stats->RegisterStatSource(&sourceA), 0);
    // "b" had index 1 before the teardown and gets 0 now, so a plug-in must not keep indices
    // across one.
    EXPECT_EQ(stats->RegisterStatDefinition(&sourceA, "b", 0), 0u);
    float value = 1.0f;
    // "a" was not defined again, so the new store does not know it.
    EXPECT_FALSE(XRStats::Get().GetStat(&sourceA, "a", value));
}
