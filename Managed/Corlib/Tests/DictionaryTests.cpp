// Dictionary`2: entries in the order they were added, string keys compared by their text, the
// refusals of Add and the indexer, enumeration that notices a change, and the runtime's generic
// instance of two arguments.
#include <gtest/gtest.h>

#include <string>

#include "Managed/Corlib/CorlibCollections.h"

using StringMap = System::Collections::Generic::Dictionary<System::String*, System::String*>;
using NumberMap = System::Collections::Generic::Dictionary<int32_t, System::String*>;

namespace
{
    class DictionaryTest : public ::testing::Test
    {
    protected:
        // Runs before the tests of this fixture, which make managed strings from their first lines
        // on. A fatal failure here skips the test body.
        void SetUp() override { ASSERT_TRUE(ostrel_api_init("CorlibTests")); }

        static System::String* S(const char* text) { return ostrel::NewString(text); }
        // Narrows the units to char, which suits the ASCII texts used here. Null and the empty
        // string both read as "", so a null value has to be checked as a pointer.
        static std::string Ascii(System::String* text)
        {
            std::string out;
            for (int32_t i = 0; text != nullptr && i < text->length; ++i)
                out += char(text->chars[i]);
            return out;
        }
        // Answers the class name of the managed exception, or "(none)" when the action returns.
        // Other C++ exceptions are not caught here and would fail the test.
        template<typename Action>
        static std::string Raised(Action&& action)
        {
            try
            {
                action();
            }
            catch (const ostrel::ManagedException& exception)
            {
                return ostrel_api_class_name(exception.Get()->klass);
            }
            return "(none)";
        }
        // Writes the entries as key=value; in the order the enumerator gives them, so one string
        // comparison checks keys, values and order together.
        static std::string Entries(StringMap* map)
        {
            std::string out;
            StringMap::Enumerator entries = map->GetEnumerator();
            while (entries.MoveNext())
                out += Ascii(entries.get_Current().get_Key()) + "=" + Ascii(entries.get_Current().get_Value()) + ";";
            entries.Dispose();
            return out;
        }
    };
}

TEST_F(DictionaryTest, EntriesKeepTheirOrderAndKeysCompareByText)
{
    ostrel::Ref<StringMap> map = ostrel::New<StringMap>();
    EXPECT_EQ("", Entries(map));
    map->Add(S("b"), S("1"));
    map->set_Item(S("a"), S("2"));
    for (int32_t i = 0; i < 10; ++i)
        map->Add(S(("k" + std::to_string(i)).c_str()), S("x"));
    map->set_Item(S("b"), S("3"));  // a fresh string of the same text replaces in place
    // Twelve are b, a and k0 to k9; replacing the value of b added no entry.
    EXPECT_EQ(12, map->get_Count());
    EXPECT_EQ("3", Ascii(map->get_Item(S("b"))));
    // S makes a new string for the lookup, so a hit shows that the text is compared and not the
    // object.
    EXPECT_TRUE(map->ContainsKey(S("k9")));
    // Case counts: "B" is a different key from "b".
    EXPECT_FALSE(map->ContainsKey(S("B")));
    // Finding the text at position 0 checks the start of the listing. b still leads, although its
    // value was replaced after the others were added.
    EXPECT_EQ(0u, Entries(map).find("b=3;a=2;k0=x;k1=x;"));

    EXPECT_EQ("ArgumentException", Raised([&] { map->Add(S("a"), S("again")); }));
    // The refused Add left the old value in place.
    EXPECT_EQ("2", Ascii(map->get_Item(S("a"))));
    EXPECT_EQ("KeyNotFoundException", Raised([&] { map->get_Item(S("missing")); }));
    EXPECT_EQ("ArgumentNullException", Raised([&] { map->set_Item(nullptr, S("v")); }));

    ostrel::Ref<NumberMap> numbers = ostrel::New<NumberMap>();
    numbers->Add(7, S("seven"));
    // Key 0 and a null value make an ordinary entry: ContainsKey finds it and the indexer answers
    // null, where a missing key would raise.
    numbers->Add(0, nullptr);
    EXPECT_EQ("seven", Ascii(numbers->get_Item(7)));
    EXPECT_TRUE(numbers->ContainsKey(0));
    EXPECT_EQ(nullptr, numbers->get_Item(0));
}

TEST_F(DictionaryTest, EnumerationNoticesAChange)
{
    ostrel::Ref<StringMap> map = ostrel::New<StringMap>();
    map->Add(S("a"), S("1"));
    StringMap::Enumerator entries = map->GetEnumerator();
    ASSERT_TRUE(entries.MoveNext());
    // Replacing the value of a present key counts as a change too, even though the count stays at
    // 1, so the enumerator taken before it raises on its next step.
    map->set_Item(S("a"), S("2"));
    EXPECT_EQ("InvalidOperationException", Raised([&] { entries.MoveNext(); }));
}

TEST_F(DictionaryTest, InstancesAreGenericClassesOfTwoArguments)
{
    OstrelClass* klass = ostrel::ClassOf<StringMap>();
    ASSERT_NE(nullptr, klass);
    EXPECT_STREQ("Dictionary`2", ostrel_api_class_name(klass));
    EXPECT_STREQ("System.Collections.Generic", ostrel_api_class_namespace(klass));
    EXPECT_TRUE(ostrel_api_class_is_generic_instance(klass));
    EXPECT_EQ(ostrel::ClassOf<System::String>(), ostrel_api_class_generic_argument(klass, 1));
    // Both maps are instances of the same generic class with the same value type; the key type
    // alone makes them different classes.
    EXPECT_NE(klass, ostrel::ClassOf<NumberMap>());
}

TEST_F(DictionaryTest, RemoveKeepsTheOrderOfTheRestAndTryGetValueAnswersMissingKeys)
{
    ostrel::Ref<StringMap> map = ostrel::New<StringMap>();
    for (const char* key : {"a", "b", "c"})
        map->Add(S(key), S(key));
    System::String* found = S("stale");
    EXPECT_TRUE(map->TryGetValue(S("b"), found));
    EXPECT_EQ("b", Ascii(found));
    // Started before the removal and moved onto the first entry, so that the next step has to
    // notice the change.
    StringMap::Enumerator walking = map->GetEnumerator();
    ASSERT_TRUE(walking.MoveNext());
    EXPECT_TRUE(map->Remove(S("b")));
    EXPECT_EQ("InvalidOperationException", Raised([&] { walking.MoveNext(); }));
    // Removing a missing key answers false and raises nothing.
    EXPECT_FALSE(map->Remove(S("b")));
    EXPECT_FALSE(map->TryGetValue(S("b"), found));
    // A miss overwrites the variable with null; it does not keep the "b" from the earlier hit.
    EXPECT_EQ(nullptr, found);
    EXPECT_EQ("a=a;c=c;", Entries(map));
    EXPECT_EQ(2, map->get_Count());
    map->Add(S("b"), S("again"));
    // A key added again after its removal goes to the end, not back to its former place between a
    // and c.
    EXPECT_EQ("a=a;c=c;b=again;", Entries(map));
}
