// The completion event of an engine operation (threaded: operations are finalisable, and the
// runtime finalises on its own thread).
#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

namespace AsyncOperationTests
{
    // Counts the completions and keeps the operation passed last, so a test can check both how
    // often the callback ran and with what argument. The count is not set anywhere before the
    // increment, so it relies on a new object starting at zero.
    struct CompletionCounter : System::Object
    {
        int32_t completions;
        ostrel::Ref<LudexEngine::AsyncOperation> seen;
        void Completed(LudexEngine::AsyncOperation* operation)
        {
            ++completions;
            seen = operation;
        }
    };
    struct CompletionCallback : System::MulticastDelegate
    {
    };

    class AsyncOperationConcurrentTest : public CoreModuleTests::CoreModuleTest
    {
    };
}

OSTREL_NAMESPACE(AsyncOperationTests, "CoreModuleTests.dll")

OSTREL_CLASS(AsyncOperationTests::CompletionCounter, System::Object)
{
    OSTREL_FIELDS(completions, seen)
    OSTREL_METHOD(Completed)
}
OSTREL_CLASS(AsyncOperationTests::CompletionCallback, System::MulticastDelegate, Sealed)
{}

using namespace AsyncOperationTests;

TEST_F(AsyncOperationConcurrentTest, CompletionRunsItsCallbackOnce)
{
    auto* operation = ostrel::New<LudexEngine::AsyncOperation>();
    operation->InvokeCompletionEvent();  // no callback: nothing happens
    auto* counter = ostrel::New<CompletionCounter>();
    // Added after the first invocation above, which therefore cannot have counted.
    operation->add_completed(ostrel::NewDelegate<CompletionCallback, &CompletionCounter::Completed>(counter));
    // The first call runs the callback and the second must find none left: the count ends at 1,
    // where a callback that stayed registered would make it 2.
    operation->InvokeCompletionEvent();
    operation->InvokeCompletionEvent();
    EXPECT_EQ(1, counter->completions);
    EXPECT_EQ(operation, counter->seen.Get());
}
