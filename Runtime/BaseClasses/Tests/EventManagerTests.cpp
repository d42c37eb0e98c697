/*
 * Checks event lists, which callers hold by a pointer to the front entry. AddEvent and RemoveEvent
 * return the new front, and the caller has to store it before using the list again. The Record
 * callback appends its listener's name to the fixture's calls, so the order of names shows which
 * entries an invocation reached. Listeners can also be told to add or remove entries from inside
 * the callback, which tests changes to a list that is being walked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/EventManager.h"

namespace
{
    struct Listener;
    // The manager is shared by the whole process while the list belongs to one test, so tests
    // release entries they still hold with RemoveAll.
    struct Fixture
    {
        EventEntry* list = nullptr;
        std::vector<std::string> calls;
        EventManager& manager = GetEventManager();
    };
    struct Listener
    {
        Fixture* fixture;
        std::string name;
        // When set, Record removes or adds that listener's entry during the call.
        Listener* removeOnCall = nullptr;
        Listener* addOnCall = nullptr;
        int lastCode = -1;
    };

    // The name is logged before the list is changed, so a listener that removes itself still shows
    // up in that run.
    void Record(void* userData, Object*, int32_t code)
    {
        Listener* l = static_cast<Listener*>(userData);
        l->lastCode = code;
        l->fixture->calls.push_back(l->name);
        Fixture& f = *l->fixture;
        if (l->removeOnCall)
            f.list = f.manager.RemoveEvent(f.list, &Record, l->removeOnCall);
        if (l->addOnCall)
            f.list = f.manager.AddEvent(&Record, l->addOnCall, f.list);
    }
    // Gives the lookups a function that was not registered, which shows that the user data alone
    // is not enough for a match.
    void Other(void*, Object*, int32_t) {}
}

TEST(EventManager, AddRemoveAndLookUp)
{
    Fixture f;
    Listener a{&f, "a"};
    Listener b{&f, "b"};
    f.manager.InvokeEvent(nullptr, nullptr, 2);  // empty list: nothing
    f.list = f.manager.AddEvent(&Record, &a, f.list);
    f.list = f.manager.AddEvent(&Record, &b, f.list);
    // New entries go to the front, so the list now runs a (newer), b, a (older).
    f.list = f.manager.AddEvent(&Record, &a, f.list);  // same pair again: a second entry
    EXPECT_TRUE(f.manager.HasEvent(f.list, &Record, &a));
    EXPECT_FALSE(f.manager.HasEvent(f.list, &Other, &a));

    f.manager.InvokeEvent(f.list, nullptr, 2);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(a.lastCode, 2);

    // One removal takes only the newer entry (the first found from the front).
    EventEntry* newerA = f.list;
    f.list = f.manager.RemoveEvent(f.list, &Record, &a);
    EXPECT_NE(f.list, newerA);
    EXPECT_TRUE(f.manager.HasEvent(f.list, &Record, &a));
    f.list = f.manager.RemoveEvent(f.list, &Other, &b);  // no match: unchanged
    f.calls.clear();
    f.manager.InvokeEvent(f.list, nullptr, 0);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"b", "a"}));

    f.manager.RemoveAll(f.list);
    f.list = nullptr;
}

TEST(EventManager, ListChangesDuringInvocation)
{
    struct Case
    {
        const char* what;
        int remover;  // index of the listener that removes, -1 none
        int removed;
        int adder;  // index of the listener that adds listener 3
        // A removed entry that was still ahead is skipped in the same run. An added one goes in
        // front of the entry being called, so it is first reached in secondRun.
        std::vector<std::string> firstRun;
        std::vector<std::string> secondRun;
    };
    // The list runs 0, 1, 2 (added 2, 1, 0 so that 0 is in front).
    const Case cases[] = {
        {"removes itself", 1, 1, -1, {"l0", "l1", "l2"}, {"l0", "l2"}},
        {"removes the next", 0, 1, -1, {"l0", "l2"}, {"l0", "l2"}},
        {"removes an earlier one", 2, 0, -1, {"l0", "l1", "l2"}, {"l1", "l2"}},
        {"adds a listener", -1, -1, 1, {"l0", "l1", "l2"}, {"l3", "l0", "l1", "l2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fixture f;
        Listener l[4] = {{&f, "l0"}, {&f, "l1"}, {&f, "l2"}, {&f, "l3"}};
        for (int i = 2; i >= 0; --i)
            f.list = f.manager.AddEvent(&Record, &l[i], f.list);
        if (c.remover >= 0)
            l[c.remover].removeOnCall = &l[c.removed];
        if (c.adder >= 0)
            l[c.adder].addOnCall = &l[3];
        f.manager.InvokeEvent(f.list, nullptr, 3);
        EXPECT_EQ(f.calls, c.firstRun);
        // With the actions cleared, the second run shows the list as the first run left it;
        // otherwise l3 would be added again.
        for (Listener& x : l)
            x.removeOnCall = x.addOnCall = nullptr;
        f.calls.clear();
        f.manager.InvokeEvent(f.list, nullptr, 3);
        EXPECT_EQ(f.calls, c.secondRun);
        f.manager.RemoveAll(f.list);
    }
}

TEST(EventManager, RemovedEntryIsFreedBeforeInvocationReturns)
{
    Fixture f;
    Listener self{&f, "self"};
    self.removeOnCall = &self;
    f.list = f.manager.AddEvent(&Record, &self, nullptr);
    EventEntry* entry = f.list;
    f.manager.InvokeEvent(f.list, nullptr, 1);
    EXPECT_EQ(f.calls.size(), 1u);
    EXPECT_EQ(f.list, nullptr);
    // The pool hands the freed element out again first.
    Listener other{&f, "other"};
    EventEntry* reused = f.manager.AddEvent(&Record, &other, nullptr);
    // Getting the same address back shows that the entry had returned to the pool by the time
    // InvokeEvent ended. Had it still been held, AddEvent would have needed another element.
    EXPECT_EQ(reused, entry);
    f.manager.RemoveAll(reused);
}
