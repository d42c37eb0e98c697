// The analytics persistent values: their compact text, what a load keeps and what it replaces.
#include <gtest/gtest.h>

#include "Modules/Analytics/CoreStats/PersistentValues.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Testing/LogCapture.h"

using LudexEngine::Analytics::LoadPersistentValuesFromText;
using LudexEngine::Analytics::PersistentValues;
using LudexEngine::Analytics::SavePersistentValuesToText;

namespace
{
    // Gives the tests one string to compare, which covers all six members and their order at once.
    std::string Saved(const PersistentValues& values)
    {
        core::string text;
        SavePersistentValuesToText(values, text);
        return text.c_str();
    }

    // The values are picked to stress the text form: the etag holds quotes that need escaping, the
    // hash is above 2147483647, the largest signed 32-bit number, and the events are listed with
    // "b" before "a".
    PersistentValues Filled()
    {
        PersistentValues values;
        values.configEtag = "W/\"e1\"";
        values.engineVersion = "1.2";
        values.appVersion = "3";
        values.appInfoHash = 4000000000u;
        values.appInstalled = true;
        values.registeredEvents = {{"b", 2}, {"a", 1}};
        return values;
    }
}

TEST(PersistentValues, TextFormKeepsTheMemberOrderAndReadsBackWhole)
{
    // A fresh record still writes every member, with empty strings, 0, false and an empty array.
    EXPECT_EQ(Saved(PersistentValues()),
        "{\"config_etag\":\"\",\"app_info_hash\":0,\"app_installed\":false,"
        "\"engine_ver\":\"\",\"app_ver\":\"\",\"registered_events\":[]}");
    // The events come out in key order, "a" before "b", whatever order they were inserted in.
    const std::string text = Saved(Filled());
    EXPECT_EQ(text,
        "{\"config_etag\":\"W/\\\"e1\\\"\",\"app_info_hash\":4000000000,\"app_installed\":true,"
        "\"engine_ver\":\"1.2\",\"app_ver\":\"3\",\"registered_events\":[{\"first\":\"a\",\"second\":1},"
        "{\"first\":\"b\",\"second\":2}]}");
    PersistentValues back;
    ASSERT_TRUE(LoadPersistentValuesFromText(back, text.c_str()));
    EXPECT_EQ(Saved(back), text);

    // Values above the signed range are written negative and read back whole.
    PersistentValues large;
    // As signed 32-bit numbers these are 4000000000 - 4294967296 = -294967296 and 4294967295 -
    // 4294967296 = -1. Reading has to wrap them back, while app_info_hash above is written
    // unsigned.
    large.registeredEvents = {{"big", 4000000000u}, {"top", 4294967295u}};
    PersistentValues largeBack;
    ASSERT_TRUE(LoadPersistentValuesFromText(largeBack, Saved(large).c_str()));
    EXPECT_EQ(largeBack.registeredEvents, large.registeredEvents);
}

TEST(PersistentValues, ClearKeepsTheVersionsAndTheEvents)
{
    PersistentValues values = Filled();
    values.Clear();
    // Only the etag, the hash and the installed flag go back to their empty values.
    EXPECT_EQ(Saved(values),
        "{\"config_etag\":\"\",\"app_info_hash\":0,\"app_installed\":false,"
        "\"engine_ver\":\"1.2\",\"app_ver\":\"3\",\"registered_events\":[{\"first\":\"a\","
        "\"second\":1},{\"first\":\"b\",\"second\":2}]}");
}

// Loads over a filled record: what each text leaves of it, and whether the text was taken.
TEST(PersistentValues, LoadChangesOnlyWhatTheTextHolds)
{
    // The expected events are flattened to "key=value," in map order. The logs flag tells whether
    // the text must raise the node type message.
    struct Case
    {
        const char* text;
        bool answer;
        const char* events;
        bool logs;
    };
    // Only the empty text is refused. Text that is no JSON, or has an array at its root, is taken
    // and changes nothing. A null empties the events, while a number or an object in their place
    // keeps them and logs. Of two equal keys the first wins: "a" stays 1. The key 7 becomes the
    // text "7", and {"second":4} gets the empty key with 4, so the later element 5, which would be
    // the empty key with 0, is dropped as a duplicate.
    const Case cases[] = {
        {"", false, "a=1,b=2,", false},
        {"{\"app_installed\":false}", true, "a=1,b=2,", false},
        {"not json", true, "a=1,b=2,", false},
        {"[1,2]", true, "a=1,b=2,", false},
        {"{\"registered_events\":null}", true, "", false},
        {"{\"registered_events\":5}", true, "a=1,b=2,", true},
        {"{\"registered_events\":{\"a\":1}}", true, "a=1,b=2,", true},
        {"{\"registered_events\":[{\"first\":\"a\",\"second\":1},{\"first\":\"a\",\"second\":2}]}", true, "a=1,",
            false},
        {"{\"registered_events\":[{\"first\":7,\"second\":3},{\"second\":4},5]}", true, "=4,7=3,", false},
        // An element that is no object has neither member: the empty key with 0.
        {"{\"registered_events\":[5,{\"first\":\"b\",\"second\":6}]}", true, "=0,b=6,", false},
        {"{\"registered_events\":[\"x\",{\"second\":4}]}", true, "=0,", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Made anew in each pass, so that a message counts for the case that raised it.
        LogCapture log;
        PersistentValues values = Filled();
        EXPECT_EQ(LoadPersistentValuesFromText(values, c.text), c.answer);
        std::string events;
        for (const auto& entry : values.registeredEvents)
            events += std::string(entry.first.c_str()) + "=" + std::to_string(entry.second) + ",";
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(values.configEtag, "W/\"e1\"");
        // Just one case mentions app_installed, and it sets false. Elsewhere the true from Filled
        // must survive, as the etag and the hash do in every case.
        EXPECT_EQ(values.appInstalled, std::string(c.text).find("app_installed") == std::string::npos);
        EXPECT_EQ(values.appInfoHash, 4000000000u);
        EXPECT_EQ(log.Contains("Unexpected node type."), c.logs);
        for (const CapturedLogEntry& entry : log.Entries())
            if (entry.message == "Unexpected node type.")
            {
                EXPECT_EQ(entry.file, "./Modules/JSONSerialize/Public/JSONRead");
            }
    }
}

// The registered events belong to label Default, not to the language's global allocation functions.
TEST(PersistentValues, RegisteredEventsAreAllocatedUnderLabelDefault)
{
    BaseAllocator* byDefault = GetMemoryManager().GetAllocator(kMemDefault);
    BaseAllocator* byNewDelete = GetMemoryManager().GetAllocator(kMemNewDelete);
    ASSERT_NE(byDefault, nullptr);
    ASSERT_NE(byNewDelete, nullptr);
    // With one allocator behind both labels the counts below could not tell them apart.
    ASSERT_NE(byDefault, byNewDelete);
    const int32_t defaultBefore = byDefault->GetAllocationCount();
    const int32_t newDeleteBefore = byNewDelete->GetAllocationCount();
    // Declared outside the block, so the figures taken while the records live can be checked after
    // they are gone.
    int32_t defaultHeld = 0, newDeleteHeld = 0;
    {
        PersistentValues values;
        // The names are too long for a string's inline storage, so each costs an allocation
        // besides its map entry.
        values.registeredEvents.emplace("an event name longer than any short string", 1u);
        values.registeredEvents.emplace("another event name longer than a short string", 2u);
        PersistentValues copy = values;
        defaultHeld = byDefault->GetAllocationCount() - defaultBefore;
        newDeleteHeld = byNewDelete->GetAllocationCount() - newDeleteBefore;
        EXPECT_EQ(copy.registeredEvents, values.registeredEvents);
    }
    // Two entries and two names in each record.
    EXPECT_EQ(newDeleteHeld, 0);
    // Two records, each with two entries and two names, make 2 * (2 + 2) = 8. It is a lower bound,
    // as a container may allocate more than that.
    EXPECT_GE(defaultHeld, 8);
    // Back at the starting count: both records gave back everything they took under this label.
    EXPECT_EQ(byDefault->GetAllocationCount(), defaultBefore);
}
