// The animation manager's lists of legacy animations: the list by the active clock, and components
// that add or remove themselves and others while the list is updated.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Modules/Animation/AnimationManager.h"
#include "Modules/Animation/AnimationModuleRegistration.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
    // A list member without a real animation: it records its name and the time it was given. The
    // log belongs to the fixture and is shared by all members of a test, so it shows the order of
    // updates across them.
    struct ListedAnimation : AnimationListNode
    {
        ListedAnimation(const char* n, std::vector<std::string>& l) : name(n), log(l) {}
        void UpdateAnimation(double time) override
        {
            log.push_back(name);
            lastTime = time;
            // The name is logged before the hook runs, so a member that removes itself in its own
            // update still appears in that pass.
            if (onUpdate)
                onUpdate();
        }
        std::string name;
        std::vector<std::string>& log;
        std::function<void()> onUpdate;
        double lastTime = -1.0;
    };

    class AnimationManagerTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void SetUp() override
        {
            // Starts each test with a new manager and empty lists, whatever the test before left;
            // some tests call Cleanup themselves at the end.
            AnimationModule::Cleanup();
            AnimationModule::Initialize();
            time = Physics2DTests::Produce<TimeManager>();
            time->Reset();
            // The time the frame update is expected to hand to its members, checked through
            // lastTime.
            time->SetFrameTime(2.5);
            SetManagerInContext(kTimeManager, time);
        }
        void TearDown() override
        {
            // Taken out of the context before it is destroyed, so the context does not hold a
            // dangling pointer in between.
            SetManagerInContext(kTimeManager, nullptr);
            Object::DestroyObject(time);
        }
        TimeManager* time = nullptr;
        // Asks for the pointer on each call instead of keeping it, because SetUp replaces the
        // manager.
        AnimationManager& Manager() { return *GetAnimationManagerPtr(); }
        std::vector<std::string> log;
    };
}

TEST_F(AnimationManagerTest, TheFixedStepUpdatesThePhysicsListAndTheFrameTheOther)
{
    ListedAnimation walk("walk", log), swing("swing", log), wave("wave", log);
    Manager().Add(walk, false);
    // The second argument selects the list: true for the physics list, false for the frame list.
    Manager().Add(swing, true);
    Manager().Add(wave, false);
    const PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    ASSERT_NE(nullptr, table.slots[PlayerLoopCallbacks::kPreLateUpdateLegacyAnimationUpdate]);
    // Both steps run the same function, so the slot does not decide which list is updated. The
    // time manager's active flag does, and the test has to set it before each kind of step.
    ASSERT_EQ(table.slots[PlayerLoopCallbacks::kPreLateUpdateLegacyAnimationUpdate],
        table.slots[PlayerLoopCallbacks::kFixedUpdateLegacyFixedAnimationUpdate]);

    time->SetTimeActive(false);
    SetWorldPlayingThisFrame(false);
    table.slots[PlayerLoopCallbacks::kPreLateUpdateLegacyAnimationUpdate]();
    SetWorldPlayingThisFrame(true);
    EXPECT_TRUE(log.empty()) << "nothing while the world is not playing";
    table.slots[PlayerLoopCallbacks::kPreLateUpdateLegacyAnimationUpdate]();
    EXPECT_EQ((std::vector<std::string>{"walk", "wave"}), log);
    EXPECT_EQ(2.5, walk.lastTime);
    time->SetTimeActive(true);
    table.slots[PlayerLoopCallbacks::kFixedUpdateLegacyFixedAnimationUpdate]();
    EXPECT_EQ((std::vector<std::string>{"walk", "wave", "swing"}), log);

    // Moving a component to the other list; a destroyed one leaves its list.
    Manager().Add(walk, true);
    {
        ListedAnimation gone("gone", log);
        Manager().Add(gone, true);
    }
    log.clear();
    // Time is still active from the fixed step above, so this direct call runs the physics list;
    // "wave" stays out.
    Manager().Update();
    EXPECT_EQ((std::vector<std::string>{"swing", "walk"}), log);
    // Called while members are still linked, so these locals outlive the manager and must not be
    // left pointing into its lists when they are destroyed.
    AnimationModule::Cleanup();
    EXPECT_FALSE(walk.IsInList()) << "the manager unlinks what it still holds";
    EXPECT_EQ(nullptr, table.slots[PlayerLoopCallbacks::kPreLateUpdateLegacyAnimationUpdate]);
}

TEST_F(AnimationManagerTest, ComponentsAddedOrRemovedDuringAPassWaitOrAreSkipped)
{
    ListedAnimation a("a", log), b("b", log), c("c", log), d("d", log), late("late", log);
    for (ListedAnimation* node : {&a, &b, &c, &d})
        Manager().Add(*node, false);
    // The three hooks cover the cases in one pass: adding a new member, removing the one being
    // updated, and removing one that is still waiting for its turn.
    a.onUpdate = [&] { Manager().Add(late, false); };
    b.onUpdate = [&] { Manager().Remove(b); };
    c.onUpdate = [&] { Manager().Remove(d); };

    Manager().Update();
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), log) << "d was removed, late added";
    log.clear();
    // Otherwise the second pass would add "late" again and move it.
    a.onUpdate = nullptr;
    Manager().Update();
    // In the first pass "late" joined right after "a" had been updated and ahead of the waiting
    // "b" and "c". With "b" and "d" removed, a, late and c remain.
    EXPECT_EQ((std::vector<std::string>{"a", "late", "c"}), log)
        << "an addition joins the list behind the components updated before it";
}

// The steps' word is false only while both lists are empty; a component that unlinks itself leaves
// it set until the next pass.
TEST_F(AnimationManagerTest, TheStepsAreIdleOnlyWhileBothListsAreEmpty)
{
    const PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    // A pointer to the live flag, so each check below reads the current value; both steps share
    // the same flag.
    const bool* word = table.hasWork[PlayerLoopCallbacks::kPreLateUpdateLegacyAnimationUpdate];
    ASSERT_NE(nullptr, word);
    EXPECT_EQ(word, table.hasWork[PlayerLoopCallbacks::kFixedUpdateLegacyFixedAnimationUpdate]);
    EXPECT_FALSE(*word);
    ListedAnimation walk("walk", log);
    Manager().Add(walk, true);
    EXPECT_TRUE(*word);
    Manager().Update();  // the frame list is empty, the physics list is not
    EXPECT_TRUE(*word);
    Manager().Remove(walk);
    // Removal through the manager clears the flag at once, unlike the destructor of the member in
    // the next block, which leaves it set until Update has run.
    EXPECT_FALSE(*word);
    {
        ListedAnimation gone("gone", log);
        Manager().Add(gone, false);
    }
    EXPECT_TRUE(*word);
    Manager().Update();
    EXPECT_FALSE(*word);
    // No member was ever updated: the physics list was never the one run, and the frame list's
    // only member was gone before its pass.
    EXPECT_TRUE(log.empty());
    AnimationModule::Cleanup();
    EXPECT_EQ(nullptr, table.hasWork[PlayerLoopCallbacks::kPreLateUpdateLegacyAnimationUpdate]);
}
