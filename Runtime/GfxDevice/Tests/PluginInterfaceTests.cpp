/*
 * Exercises the registry that hands engine interfaces to plug-ins, and the callback tables reached
 * through it. Interfaces are looked up by a GUID of two 64-bit halves and cast from untyped
 * pointers. The counting callbacks mostly write into a PluginCallbackCounts passed as user data,
 * so one function can be registered several times with separate results. The registry and the
 * profiler manager outlive a single test, so each test takes its callbacks out again before its
 * local counters go out of scope.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Player/Plugins.h"
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"

TEST(PluginInterfaceRegistry, InterfacesAreFoundByGuidHalvesAndTheFirstRegistrationStays)
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    ASSERT_NE(registry, nullptr);  // the test main ran the start-up registrations
    // Three plain ints stand in for interfaces, because the registry is only asked to give back
    // their addresses.
    int first = 0, second = 0, other = 0;
    const LudexInterfaceGUID guid = {0x8C5AD4926EB17B11ull, 0xBB65C3F8A3D4E210ull};
    registry->AddInterface(guid, &first);
    // Both ways of adding fill the same table, so this second registration under the GUID is
    // dropped and the lookups below still give &first.
    registry->AddInterfaceByHalves(guid.high, guid.low, &second);
    // Same high half, different low half: another interface.
    registry->AddInterfaceByHalves(guid.high, guid.low + 1, &other);
    EXPECT_EQ(registry->FindInterface(guid), &first);
    EXPECT_EQ(registry->FindInterfaceByHalves(guid.high, guid.low), &first);
    EXPECT_EQ(registry->FindInterfaceByHalves(guid.high, guid.low + 1), &other);
    EXPECT_EQ(registry->FindInterfaceByHalves(guid.low, guid.high), nullptr);  // halves in the wrong order
    EXPECT_EQ(registry->FindInterface(LudexInterfaceGUID{0, 0}), nullptr);
}

namespace
{
    struct PluginCallbackCounts
    {
        int categories = 0;
        int markers = 0;
        int events = 0;
        const char* lastCategoryName = nullptr;
    };

    void CountPluginCategory(const PluginProfilerCategoryDesc* category, void* userData)
    {
        PluginCallbackCounts& counts = *static_cast<PluginCallbackCounts*>(userData);
        ++counts.categories;
        // Keeps the pointer, not a copy, so the text has to outlive the reads of this record.
        counts.lastCategoryName = category->name;
    }
    void CountPluginMarker(const ProfilerMarker*, void* userData)
    {
        ++static_cast<PluginCallbackCounts*>(userData)->markers;
    }
    void CountPluginMarkerEvent(const ProfilerMarker*, uint16_t, uint16_t, const void*, void* userData)
    {
        ++static_cast<PluginCallbackCounts*>(userData)->events;
    }
    // A device event callback gets no user data, so its count has to be a global.
    int g_PluginDeviceEvents = 0;
    void CountPluginDeviceEvent(int32_t)
    {
        ++g_PluginDeviceEvents;
    }

    PluginProfilerCallbacks& PluginProfilerTable()
    {
        return *static_cast<PluginProfilerCallbacks*>(GetPluginInterfaceRegistry()->FindInterfaceByHalves(
            kPluginProfilerCallbacksV2GUID.high, kPluginProfilerCallbacksV2GUID.low));
    }
}

TEST(PluginInterfaceRegistry, EngineInterfacesAreRegisteredUnderTheirGuids)
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    ASSERT_NE(registry, nullptr);
    auto* graphics = static_cast<PluginGraphicsInterface*>(
        registry->FindInterfaceByHalves(kPluginGraphicsInterfaceGUID.high, kPluginGraphicsInterfaceGUID.low));
    auto* v1 = static_cast<PluginProfilerCallbacks*>(registry->FindInterface(kPluginProfilerCallbacksGUID));
    auto* v2 = static_cast<PluginProfilerCallbacks*>(registry->FindInterface(kPluginProfilerCallbacksV2GUID));
    ASSERT_NE(graphics, nullptr);
    ASSERT_NE(v1, nullptr);
    ASSERT_NE(v2, nullptr);
    // The two versions are separate tables. ReservedA is null in the first and callable in the
    // second, so a plug-in must go by the GUID it asked for.
    EXPECT_NE(static_cast<void*>(v1), static_cast<void*>(v2));
    EXPECT_EQ(v1->ReservedA, nullptr);  // version 1 has ten entries
    EXPECT_EQ(0, v2->ReservedA(nullptr));
    EXPECT_EQ(0, v2->ReservedB(nullptr));
    // Null callbacks (and a null marker) are refused rather than stored.
    EXPECT_EQ(-1, v2->AddThreadCreatedCallback(nullptr, nullptr));
    EXPECT_EQ(-1, v2->AddCategoryCreatedCallback(nullptr, nullptr));
    EXPECT_EQ(-1, v2->AddMarkerCreatedCallback(nullptr, nullptr));
    EXPECT_EQ(-1, v2->AddMarkerEventCallback(nullptr, &CountPluginMarkerEvent, nullptr));
    EXPECT_EQ(-1, v2->AddFrameCallback(nullptr, nullptr));

    // Ids are handed out in consecutive blocks: if this call returns 15, the next block of four
    // starts at 19.
    const int32_t first = graphics->AllocateEventIds(4);
    EXPECT_GE(first, 15);
    EXPECT_EQ(first + 4, graphics->AllocateEventIds(4));

    // Sending a device event also sets the current renderer type, so the old value is kept here
    // and sent again at the end to restore it.
    const int32_t renderer = graphics->GetRendererType();
    // Adding a null callback must not disturb the dispatch: the event below still raises the count
    // to exactly 1.
    graphics->AddDeviceEventCallback(nullptr);
    graphics->AddDeviceEventCallback(&CountPluginDeviceEvent);
    SendGfxDeviceEventToPlugins(17, 0);
    EXPECT_EQ(17, graphics->GetRendererType());
    EXPECT_EQ(1, g_PluginDeviceEvents);
    // Taken out before the restoring event, which therefore leaves the count at 1.
    graphics->RemoveDeviceEventCallback(&CountPluginDeviceEvent);
    SendGfxDeviceEventToPlugins(renderer, 0);
    EXPECT_EQ(1, g_PluginDeviceEvents);
}

TEST(PluginInterfaceRegistry, CreationCallbacksHaveFourSlotsAndRemovedOnesAreNotCalled)
{
    PluginProfilerCallbacks& table = PluginProfilerTable();
    ProfilerManager* manager = GetProfilerManagerPtr();
    ASSERT_NE(manager, nullptr);

    PluginCallbackCounts categories[5];
    // One function can fill all four slots because each registration has its own user data. The
    // fifth gets -1 and is told nothing, so categories[4] stays at 0.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(0, table.AddCategoryCreatedCallback(&CountPluginCategory, &categories[i]));
    EXPECT_EQ(-1, table.AddCategoryCreatedCallback(&CountPluginCategory, &categories[4]));
    // The last callback to register still got the whole list, so the existing categories are
    // replayed for each newcomer and not just for the first.
    EXPECT_GE(categories[3].categories, int(kProfilerCategoryCount));  // every category announced
    EXPECT_STREQ(GetProfilerCategoryName(kProfilerCategoryCount - 1), categories[3].lastCategoryName);
    EXPECT_EQ(0, categories[4].categories);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0, table.RemoveCategoryCreatedCallback(&CountPluginCategory, &categories[i]));
    // Removing a category callback that is already gone gives -1, unlike a marker-created
    // callback, where the same mistake gives 0 further down.
    EXPECT_EQ(-1, table.RemoveCategoryCreatedCallback(&CountPluginCategory, &categories[0]));

    PluginCallbackCounts a, b, c;
    for (PluginCallbackCounts* counts : {&a, &b, &c})
        ASSERT_EQ(0, table.AddMarkerCreatedCallback(&CountPluginMarker, counts));
    // Taking out the first of three shows that the others survive the gap: b and c must each hear
    // of the new marker once, and a not at all.
    EXPECT_EQ(0, table.RemoveMarkerCreatedCallback(&CountPluginMarker, &a));
    // Registering replays the markers that already exist, so the counts are zeroed afterwards and
    // only the new marker is measured.
    a = b = c = PluginCallbackCounts();
    manager->CreateMarker(kProfilerRender, "PluginInterfaceTests.NewMarker");
    EXPECT_EQ(0, a.markers);
    EXPECT_EQ(1, b.markers);
    EXPECT_EQ(1, c.markers);
    EXPECT_EQ(0, table.RemoveMarkerCreatedCallback(&CountPluginMarker, &a));  // not registered: still 0
    EXPECT_EQ(0, table.RemoveMarkerCreatedCallback(&CountPluginMarker, &b));
    EXPECT_EQ(0, table.RemoveMarkerCreatedCallback(&CountPluginMarker, &c));
}

TEST(PluginInterfaceRegistry, MarkerEventCallbacksLeaveEveryMarkerOnARemoveWithoutMarker)
{
    PluginProfilerCallbacks& table = PluginProfilerTable();
    ProfilerManager* manager = GetProfilerManagerPtr();
    ASSERT_NE(manager, nullptr);
    ProfilerMarker* first = manager->CreateMarker(kProfilerRender, "PluginInterfaceTests.EventsA");
    ProfilerMarker* second = manager->CreateMarker(kProfilerRender, "PluginInterfaceTests.EventsB");
    PluginCallbackCounts counts, other;
    // The same function sits on the second marker twice, told apart by user data. One Begin on
    // each marker then gives counts two events, one per marker, and other a single event from the
    // second.
    ASSERT_EQ(0, table.AddMarkerEventCallback(first, &CountPluginMarkerEvent, &counts));
    ASSERT_EQ(0, table.AddMarkerEventCallback(second, &CountPluginMarkerEvent, &counts));
    ASSERT_EQ(0, table.AddMarkerEventCallback(second, &CountPluginMarkerEvent, &other));
    first->Begin();
    second->Begin();
    EXPECT_EQ(2, counts.events);
    EXPECT_EQ(1, other.events);

    // A marker takes only its first matching record; a null marker takes all of them.
    EXPECT_EQ(0, table.RemoveMarkerEventCallback(second, &CountPluginMarkerEvent, &other));
    // counts was registered on both markers and one call without a marker clears both, so the
    // Begin and End below leave it at 2.
    EXPECT_EQ(0, table.RemoveMarkerEventCallback(nullptr, &CountPluginMarkerEvent, &counts));
    first->Begin();
    second->End();
    EXPECT_EQ(2, counts.events);
    EXPECT_EQ(1, other.events);
    // No record pairs this function with null user data, and the call answers -1.
    EXPECT_EQ(-1, table.RemoveMarkerEventCallback(nullptr, &CountPluginMarkerEvent, nullptr));
}

TEST(PluginInterfaceRegistry, FrameCallbacksRunAtEveryProfilerFrameUntilRemoved)
{
    PluginProfilerCallbacks& table = PluginProfilerTable();
    ProfilerManager* manager = GetProfilerManagerPtr();
    ASSERT_NE(manager, nullptr);
    // A lambda without captures converts to the plain function pointer the table takes, so it can
    // reach the total only through static storage and the step only through user data. A static
    // also keeps its value if the test is repeated in one process, hence the reset.
    static int s_Frames;
    s_Frames = 0;
    const PluginProfilerFrameCallback count = [](void* userData) { s_Frames += *static_cast<int*>(userData); };
    int step = 1;
    ASSERT_EQ(0, table.AddFrameCallback(count, &step));
    manager->InvokeFrameCallbacks();
    manager->InvokeFrameCallbacks();
    EXPECT_EQ(2, s_Frames);
    // Removal needs the same function and user data pair that was added. The third frame then adds
    // nothing, and the total stays at two frames of step 1.
    ASSERT_EQ(0, table.RemoveFrameCallback(count, &step));
    manager->InvokeFrameCallbacks();
    EXPECT_EQ(2, s_Frames);
}
