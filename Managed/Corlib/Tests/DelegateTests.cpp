// Delegates: members run in the order they were added, the last result is answered, an exception
// ends the invocation, and combining and removing follow the null rules; events change their
// field with a compare-and-exchange.
#include <gtest/gtest.h>

#include <string>

#include "Managed/Corlib/Corlib.h"

namespace CorlibTests
{
    // A delegate type for int32_t to int32_t. Invoke hands its argument on unchanged, and the
    // template argument of InvokeDelegate names the result type, so it has to match what the bound
    // methods return.
    struct Step : System::MulticastDelegate
    {
        int32_t Invoke(int32_t value) { return ostrel::InvokeDelegate<int32_t>(this, value); }
    };

    // The target the delegates are bound to. Its noting methods append a letter to trace, so a
    // test can check which members ran and in what order, apart from the one result an invocation
    // answers.
    struct Recorder : System::Object
    {
        int32_t bias;
        ostrel::Ref<System::String> trace;
        ostrel::Ref<Step> changed;  // an event

        // With bias 10, Add(5) notes "A" and answers 15.
        int32_t Add(int32_t value) { return Note("A", value + bias); }
        int32_t Twice(int32_t value) { return Note("T", value * 2); }
        // Raises before any call to Note, so a failed member leaves no letter and the trace shows
        // just the members that ran ahead of it.
        int32_t Fail(int32_t) { ostrel::ThrowNew("System", "InvalidOperationException", "stop"); }
        int32_t Note(const char* tag, int32_t result)
        {
            // trace is null at first and again after Trace has read it, so the first letter is
            // joined to an empty string.
            trace = System::String::Concat(trace.Get() != nullptr ? trace.Get() : ostrel::NewString(""),
                ostrel::NewString(tag));
            return result;
        }
        // Static, so its delegate is made without a target, and it leaves no letter in the trace.
        static int32_t Negate(int32_t value) { return -value; }
    };
}

using namespace CorlibTests;
using ostrel::NewDelegate;
using System::Delegate;

namespace
{
    class DelegateTest : public ::testing::Test
    {
    protected:
        // The runtime has to be up before a test allocates. A fatal failure here keeps the test
        // body from running.
        void SetUp() override { ASSERT_TRUE(ostrel_api_init("CorlibTests")); }

        // Reads the letters and then clears them, so a check sees what ran since the previous
        // check. A null trace reads as the empty text.
        static std::string Trace(Recorder* recorder)
        {
            std::string text;
            System::String* trace = recorder->trace;
            for (int32_t i = 0; trace != nullptr && i < trace->length; ++i)
                text += char(trace->chars[i]);
            recorder->trace = nullptr;
            return text;
        }
        // The static_cast is unchecked; it holds because the tests pass Step delegates or null.
        static Step* Combine(Delegate* a, Delegate* b) { return static_cast<Step*>(Delegate::Combine(a, b)); }
        static Step* Remove(Delegate* a, Delegate* b) { return static_cast<Step*>(Delegate::Remove(a, b)); }
    };
}

TEST_F(DelegateTest, MembersRunInOrderAndTheLastResultIsAnswered)
{
    auto* recorder = ostrel::New<Recorder>();
    recorder->bias = 10;
    Step* add = NewDelegate<Step, &Recorder::Add>(recorder);
    Step* twice = NewDelegate<Step, &Recorder::Twice>(recorder);
    Step* negate = NewDelegate<Step, &Recorder::Negate>();
    EXPECT_EQ(-5, negate->Invoke(5));

    Step* all = Combine(Combine(add, twice), negate);
    // The members receive the same argument, not the previous member's result: Add gives 15, Twice
    // gives 10, Negate gives -5, and the last is answered. Passing results along would have given
    // -30.
    EXPECT_EQ(-5, all->Invoke(5));
    EXPECT_EQ("AT", Trace(recorder));
    // With the order turned round, Negate's -5 is dropped and Twice's 10 is the answer.
    EXPECT_EQ(10, Combine(negate, twice)->Invoke(5));
    EXPECT_EQ("T", Trace(recorder));

    // An exception from a member ends the invocation.
    Step* failing = Combine(Combine(add, NewDelegate<Step, &Recorder::Fail>(recorder)), twice);
    EXPECT_THROW(failing->Invoke(1), ostrel::ManagedException);
    // Add noted its letter, Fail raised, and Twice after it was not reached.
    EXPECT_EQ("A", Trace(recorder));

    // An instance method without a target is refused when the delegate is made, not when it is
    // first invoked. The extra parentheses keep the comma of the template arguments from splitting
    // the macro's argument.
    EXPECT_THROW((NewDelegate<Step, &Recorder::Add>(nullptr)), ostrel::ManagedException);
    Step* none = nullptr;
    // Goes straight to InvokeDelegate, since calling the member function Invoke through a null
    // pointer is undefined in C++.
    EXPECT_THROW(ostrel::InvokeDelegate<int32_t>(none, 1), ostrel::ManagedException);
}

TEST_F(DelegateTest, CombineAndRemoveFollowTheNullRules)
{
    auto* recorder = ostrel::New<Recorder>();
    Step* add = NewDelegate<Step, &Recorder::Add>(recorder);
    Step* twice = NewDelegate<Step, &Recorder::Twice>(recorder);
    // Pointers are compared here: with one side null the answer is the other delegate itself, not
    // a copy.
    EXPECT_EQ(add, Combine(nullptr, add));
    EXPECT_EQ(add, Combine(add, nullptr));
    EXPECT_EQ(nullptr, Combine(nullptr, nullptr));
    EXPECT_EQ(nullptr, Remove(add, NewDelegate<Step, &Recorder::Add>(recorder)));  // equal, not the same object
    // Removing a delegate that is not in the list hands back the same object.
    EXPECT_EQ(add, Remove(add, twice));
    EXPECT_EQ(nullptr, Remove(nullptr, add));
    EXPECT_EQ(add, Remove(add, nullptr));

    // add, twice, add: removing add takes the last one; removing the run (twice, add) leaves add.
    Step* three = Combine(Combine(add, twice), add);
    // Remove answers a new list and leaves three as it was, which the later checks on three rely
    // on.
    Step* rest = Remove(three, add);
    rest->Invoke(1);
    // Taking away the first add instead of the last would leave "TA".
    EXPECT_EQ("AT", Trace(recorder));
    EXPECT_TRUE(Remove(three, Combine(twice, add))->Equals(add));
    // Equality goes by the members in order, so two lists built separately are equal.
    EXPECT_TRUE(three->Equals(Combine(Combine(add, twice), add)));
    EXPECT_FALSE(three->Equals(rest));
}

TEST_F(DelegateTest, EventsAddAndRemoveHandlers)
{
    auto* recorder = ostrel::New<Recorder>();
    Step* add = NewDelegate<Step, &Recorder::Add>(recorder);
    Step* twice = NewDelegate<Step, &Recorder::Twice>(recorder);
    // The field itself is passed, not its value, because the call has to store the combined
    // delegate back. It starts out null, and the first handler is added to that.
    ostrel::AddHandler(recorder->changed, add);
    ostrel::AddHandler(recorder->changed, twice);
    recorder->changed->Invoke(3);
    EXPECT_EQ("AT", Trace(recorder));
    ostrel::RemoveHandler(recorder->changed, add);
    // With one handler left the field holds that very delegate, so comparing pointers works.
    EXPECT_EQ(twice, recorder->changed.Get());
    ostrel::RemoveHandler(recorder->changed, twice);
    // Removing the last handler leaves null, not an empty delegate, so code that raises an event
    // has to check the field first.
    EXPECT_EQ(nullptr, recorder->changed.Get());
}

// clang-format off
OSTREL_NAMESPACE(CorlibTests, "CorlibTests.dll")

OSTREL_CLASS(CorlibTests::Step, System::MulticastDelegate, Sealed)
{
    OSTREL_METHODS(Invoke)
}

OSTREL_CLASS(CorlibTests::Recorder, System::Object)
{
    // The event is registered as an ordinary field next to the data fields. Note is absent from
    // the methods below, since just the other members call it, directly in C++.
    OSTREL_FIELDS(bias, trace, changed)
    OSTREL_METHODS(Add, Twice, Fail, Negate)
}
