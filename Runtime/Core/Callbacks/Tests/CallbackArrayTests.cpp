/*
 * Checks which callbacks an array calls, and in what order, when entries come and go, carry user
 * data or exceed the capacity. The named callbacks are plain functions, so they write to a global
 * call log and reach the array under test through a global pointer. Joined turns the log into one
 * string and empties it, so each pass is compared on its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Testing/LogCapture.h"

namespace
{
    std::vector<std::string> g_Calls;
    // The array that the self-changing callbacks below act on. It has to point at the array being
    // invoked before they run, since they dereference it unchecked.
    CallbackArray* g_Array = nullptr;

    void CallA()
    {
        g_Calls.push_back("A");
    }
    void CallB()
    {
        g_Calls.push_back("B");
    }
    void CallC()
    {
        g_Calls.push_back("C");
    }
    void CallD()
    {
        g_Calls.push_back("D");
    }
    // Reads the user data as a null-terminated string, so an entry may be invoked only if it was
    // registered with one.
    void WithData(void* userData)
    {
        g_Calls.push_back(static_cast<const char*>(userData));
    }

    void RemoveSelf()
    {
        g_Calls.push_back("self");
        g_Array->Unregister(&RemoveSelf);
    }
    void RemoveC()
    {
        g_Calls.push_back("removeC");
        g_Array->Unregister(&CallC);
    }
    // Removes itself before adding D, so a second pass does not add D again. During the pass the
    // array holds A, a hole, B and D; compaction then leaves three entries.
    void AddD()
    {
        g_Calls.push_back("addD");
        g_Array->Unregister(&AddD);
        g_Array->Register(&CallD);
    }

    // Clears the log as it reads it; without that, the second pass would be compared with both
    // passes' calls.
    std::string Joined()
    {
        std::string s;
        for (const std::string& c : g_Calls)
            s += (s.empty() ? "" : ",") + c;
        g_Calls.clear();
        return s;
    }

    class CallbackArrayTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            g_Calls.clear();
            g_Array = &array;
        }
        void TearDown() override { g_Array = nullptr; }
        CallbackArray array;
    };
}

TEST_F(CallbackArrayTest, ChangesDuringInvocation)
{
    struct Case
    {
        std::vector<CallbackArray::FunctionType> entries;
        const char* firstPass;
        const char* secondPass;
        uint32_t countAfter;
    };
    const Case cases[] = {
        // Removing itself: not called again, the entries behind it still run once.
        {{&CallA, &RemoveSelf, &CallB, &CallC}, "A,self,B,C", "A,B,C", 3},
        // Removing a later entry stops it in this pass.
        {{&CallA, &RemoveC, &CallB, &CallC}, "A,removeC,B", "A,removeC,B", 3},
        // Adding during the pass: the new entry runs in the same pass, after the others.
        {{&CallA, &AddD, &CallB}, "A,addD,B,D", "A,B,D", 3},
    };
    for (const Case& c : cases)
    {
        CallbackArray local;
        // Replaces the fixture's array, so the callbacks change the array that is being invoked
        // here.
        g_Array = &local;
        for (CallbackArray::FunctionType f : c.entries)
            local.Register(f);
        local.Invoke();
        EXPECT_EQ(Joined(), c.firstPass);
        EXPECT_EQ(local.GetCount(), c.countAfter);
        EXPECT_FALSE(local.IsInvoking());
        // The second pass shows that compaction kept the order and that removed entries stay away.
        // RemoveC now finds no C, which changes nothing.
        local.Invoke();
        EXPECT_EQ(Joined(), c.secondPass);
    }
}

TEST_F(CallbackArrayTest, UserDataTakesPartInMatching)
{
    static char one[] = "one";
    static char two[] = "two";
    array.Register(&WithData, one);
    array.Register(&WithData, two);
    // With a null plain function the second argument is stored, so this entry equals the first
    // one. Duplicates are kept and each is called.
    array.Register(nullptr, &WithData, one);
    ASSERT_EQ(array.GetCount(), 3u);

    array.Unregister(&WithData, two);
    array.Unregister(&CallA);  // not registered: nothing changes
    // The function matches but null is neither entry's user data, so both stay.
    array.Unregister(&WithData, nullptr);
    EXPECT_EQ(array.GetCount(), 2u);
    array.Invoke();
    EXPECT_EQ(Joined(), "one,one");
}

TEST_F(CallbackArrayTest, ArgumentsFollowUserData)
{
    static int sum = 0;
    static int scale = 10;
    // The lambdas capture nothing, which lets them convert to function pointers, so sum and scale
    // are static. The plain entry adds 1 + 2 = 3 and the one with user data adds 10 * 3 = 30,
    // giving 33.
    CallbackArray2<int, int> adders;
    adders.Register([](int a, int b) { sum += a + b; });
    adders.Register([](void* u, int a, int b) { sum += *static_cast<int*>(u) * (a + b); }, &scale);
    adders.Invoke(1, 2);
    EXPECT_EQ(sum, 33);
}

TEST_F(CallbackArrayTest, EntryBeyondCapacityIsRefused)
{
    LogCapture capture;
    // The user data is the numbers 1 to 128 cast to pointers, which makes the entries distinct.
    // They point at no string, so this array must not be invoked.
    for (uint32_t i = 0; i < CallbackArray::kMaxCallback; ++i)
        ASSERT_TRUE(array.Register(&WithData, reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1))));
    EXPECT_TRUE(capture.Messages().empty());

    EXPECT_FALSE(array.Register(&CallA));
    EXPECT_EQ(array.GetCount(), CallbackArray::kMaxCallback);
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0], "Callback registration failed. Increase kMaxCallback.");
    EXPECT_EQ(capture.CountOfType(LogType_Error), 1u);
    EXPECT_EQ(capture.Entries()[0].file, "Runtime/Core/Callbacks/CallbackArray");
    // The last slot still holds the 128th entry, so the refused registration overwrote nothing.
    EXPECT_EQ(array.GetEntry(127).userData, reinterpret_cast<void*>(128));
}
