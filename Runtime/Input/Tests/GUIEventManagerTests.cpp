/*
 * Checks which event types the GUI event queue accepts, that order survives popping and removal,
 * that one shared word tracks every queue, and that queued events hold their own command names.
 * The fixture's tests share the global queue, emptied before and after each, so they can count
 * from zero. The last test looks at the cursor state and uses no queue.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Input/GUIEventManager.h"

namespace
{
    // The constructor takes only the display and leaves the type at 11, which the queue drops, so
    // the type has to be set here.
    InputEvent Event(int64_t type, int32_t display = 0, int32_t button = 0)
    {
        InputEvent e(display);
        e.type = type;
        e.button = button;
        return e;
    }

    class GUIEventManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override { GetGUIEventManager().Clear(); }
        void TearDown() override { GetGUIEventManager().Clear(); }
        GUIEventManager& Queue() { return GetGUIEventManager(); }
    };

    TEST_F(GUIEventManagerTest, TypeFilter)
    {
        std::vector<int64_t> queued;
        for (int64_t type = -1; type <= 23; ++type)
        {
            // Acceptance is read off the count: a dropped type leaves it unchanged. The range runs
            // past both ends of the accepted types, so -1 and 20 to 23 must be dropped too.
            const int before = Queue().GetEventCount();
            Queue().QueueEvent(Event(type));
            if (Queue().GetEventCount() > before)
                queued.push_back(type);
        }
        EXPECT_EQ((std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 17, 18, 19}), queued);
        // A record never given a type (11) is never queued.
        Queue().Clear();
        Queue().QueueEvent(InputEvent(0));
        EXPECT_EQ(0, Queue().GetEventCount());
    }

    TEST_F(GUIEventManagerTest, PopFindAndRemoveKeepOrder)
    {
        InputEvent out(7);
        out.button = 42;
        EXPECT_FALSE(Queue().PopEvent(out));
        EXPECT_EQ(42, out.button);

        for (int i = 0; i < 5; ++i)
            Queue().QueueEvent(Event(InputEvent::kMouseDown, i % 2, i));
        ASSERT_NE(nullptr, Queue().FindLastEventForDisplay(1));
        // Displays alternate, so display 0 holds buttons 0, 2 and 4 and display 1 holds 1 and 3.
        EXPECT_EQ(3, Queue().FindLastEventForDisplay(1)->button);
        EXPECT_EQ(4, Queue().FindLastEventForDisplay(0)->button);
        EXPECT_EQ(nullptr, Queue().FindLastEventForDisplay(5));

        // Positions 3 then 1, as the GUI dispatch removes used events: 0, 2 and 4 remain.
        Queue().RemoveEventAt(3);
        // Going from the back keeps the lower position valid: the buttons are now 0, 1, 2, 4, so
        // position 1 is still button 1.
        Queue().RemoveEventAt(1);
        ASSERT_EQ(3, Queue().GetEventCount());
        EXPECT_EQ(0, Queue().GetEventAt(0).button);
        EXPECT_EQ(2, Queue().GetEventAt(1).button);
        EXPECT_EQ(4, Queue().GetEventAt(2).button);

        EXPECT_TRUE(Queue().PopEvent(out));
        EXPECT_EQ(0, out.button);
        EXPECT_EQ(2, Queue().GetEventCount());
    }

    // The loop's word stays true while any manager holds an event, through every way a queue
    // fills and empties.
    TEST_F(GUIEventManagerTest, AnyEventsWordFollowsEveryQueue)
    {
        const bool& any = *GUIEventManager::GetAnyEventsQueuedWord();
        EXPECT_FALSE(any);
        Queue().QueueEvent(Event(9));  // filtered out
        EXPECT_FALSE(any);
        Queue().QueueEvent(Event(InputEvent::kMouseDown));
        EXPECT_TRUE(any);
        {
            // This queue goes out of scope with its event unpopped, so its destruction has to give
            // up its share of the word.
            GUIEventManager other;
            other.QueueEvent(Event(InputEvent::kKeyDown));
            InputEvent out(0);
            EXPECT_TRUE(Queue().PopEvent(out));
            EXPECT_TRUE(any);  // the other queue still holds one
        }
        EXPECT_FALSE(any);  // gone with its event
        Queue().QueueEvent(Event(InputEvent::kMouseDown));
        Queue().RemoveEventAt(0);
        EXPECT_FALSE(any);
        Queue().QueueEvent(Event(InputEvent::kMouseDown));
        Queue().Clear();
        EXPECT_FALSE(any);
    }

    TEST_F(GUIEventManagerTest, QueuedEventsOwnTheirCommandNames)
    {
        InputEvent named = Event(InputEvent::kKeyDown);
        named.SetCommandName("SelectAll");
        Queue().QueueEvent(named);
        // Renames the source after queueing; a queue that shared the string would pop the new
        // name.
        named.SetCommandName("Other");
        InputEvent out(0);
        ASSERT_TRUE(Queue().PopEvent(out));
        EXPECT_EQ("SelectAll", std::string(out.commandName));
        Queue().QueueEvent(named);
        Queue().Clear();
        EXPECT_EQ(0, Queue().GetEventCount());
    }

    TEST(CursorState, DefaultCursorNeedsATexture)
    {
        SetDefaultCursor(nullptr, Vector2f(1, 2));
        EXPECT_FALSE(GetCursorState().m_Changed);
    }
}
