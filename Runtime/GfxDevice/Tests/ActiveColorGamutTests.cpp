// The active colour gamut: the first supported gamut of the player settings' list, worked out once
// per frame stamp.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/ColorSpace.h"

namespace
{
    // What the three source callbacks answer from. They are plain functions without a user
    // argument, so they reach it through s_World.
    struct FakeGamutWorld
    {
        bool haveSettings = true;
        std::vector<int> gamuts;
        int stamp = 0;
        bool wideColour = false;
        int supportQueries = 0;
    };
    FakeGamutWorld* s_World = nullptr;

    bool FakeGamuts(const int*& gamuts, int& count)
    {
        if (!s_World->haveSettings)
            return false;
        gamuts = s_World->gamuts.data();
        count = int(s_World->gamuts.size());
        return true;
    }

    int FakeStamp()
    {
        return s_World->stamp;
    }

    bool FakeSupported(int gamut)
    {
        ++s_World->supportQueries;
        // Gamut 0 is supported in every case and 3 only with wideColour; another value, such as 7,
        // is refused.
        return gamut == 0 || (gamut == 3 && s_World->wideColour);
    }

    struct ActiveColorGamutTest : ::testing::Test
    {
        void SetUp() override
        {
            s_World = &world;
            static const ColorGamutSource source = {&FakeGamuts, &FakeStamp, &FakeSupported};
            SetColorGamutSource(&source);
        }
        void TearDown() override
        {
            // The source goes before s_World is cleared, because the callbacks dereference that
            // pointer unchecked.
            SetColorGamutSource(nullptr);
            s_World = nullptr;
        }
        FakeGamutWorld world;
    };
}

TEST_F(ActiveColorGamutTest, FirstSupportedGamutOfTheList)
{
    const struct
    {
        std::vector<int> gamuts;
        bool haveSettings;
        bool wideColour;
        // {7, 3, 0} with wide colour skips 7 and gives 3. An empty list, a list with nothing
        // supported and absent settings all give 0.
        int expected;
    } cases[] = {
        {{3, 0}, true, false, 0},
        {{3, 0}, true, true, 3},
        {{}, true, true, 0},
        {{3}, true, false, 0},
        {{7, 3, 0}, true, true, 3},
        {{3, 0}, false, true, 0},
    };
    for (const auto& c : cases)
    {
        // Every case runs at stamp 0, so the second can turn from 0 to 3 only if setting the
        // source again drops the answer kept from the first.
        world = FakeGamutWorld();
        world.gamuts = c.gamuts;
        world.haveSettings = c.haveSettings;
        world.wideColour = c.wideColour;
        static const ColorGamutSource source = {&FakeGamuts, &FakeStamp, &FakeSupported};
        SetColorGamutSource(&source);
        EXPECT_EQ(c.expected, GetActiveColorGamut()) << c.gamuts.size() << c.wideColour;
        EXPECT_EQ(c.expected == 3, IsDisplayP3Active());
    }
}

TEST_F(ActiveColorGamutTest, AnswerIsKeptForTheFrameAndWorkedOutAgainOnTheNext)
{
    world.gamuts = {3, 0};
    EXPECT_EQ(0, GetActiveColorGamut());
    const int queries = world.supportQueries;
    world.wideColour = true;
    EXPECT_EQ(0, GetActiveColorGamut()) << "the same frame keeps its answer";
    // An unchanged count shows that the answer was kept, not worked out again with the same
    // result.
    EXPECT_EQ(queries, world.supportQueries);
    ++world.stamp;
    EXPECT_EQ(3, GetActiveColorGamut());
    world.stamp = -1;  // the time manager went away
    world.wideColour = false;
    // The stamp went from 1 to -1: any change counts, not just an increase.
    EXPECT_EQ(0, GetActiveColorGamut());
}

TEST(ActiveColorGamut, WithoutASourceTheGivenGamutHolds)
{
    SetColorGamutSource(nullptr);
    EXPECT_EQ(0, GetActiveColorGamut());
    SetActiveColorGamut(3);
    EXPECT_TRUE(IsDisplayP3Active());
    // The gamut is global, so it is put back for the tests that follow.
    SetActiveColorGamut(0);
}
