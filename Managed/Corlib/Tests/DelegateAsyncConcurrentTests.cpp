// Delegates' asynchronous calls: BeginInvoke runs the delegate on a worker thread, EndInvoke
// answers its result or raises its exception again, the callback gets the state, and a second
// EndInvoke, a foreign result and a combined delegate are refused.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "Managed/Corlib/CorlibThreading.h"

namespace CorlibAsyncTests
{
    // Pairs a value with a reference argument, so a call has both kinds to carry to the worker
    // thread. BeginInvoke takes Invoke's arguments followed by the callback and the state.
    struct Transform : System::MulticastDelegate
    {
        int32_t Invoke(int32_t value, System::String* tag) { return ostrel::InvokeDelegate<int32_t>(this, value, tag); }
        OSTREL_DELEGATE_ASYNC
    };
    // Returns a reference, which lets a test check that the very same object comes back.
    struct Echo : System::MulticastDelegate
    {
        System::String* Invoke(System::String* text) { return ostrel::InvokeDelegate<System::String*>(this, text); }
        OSTREL_DELEGATE_ASYNC
    };

    // Target of all delegates in these tests. Its methods run on a worker thread and leave what
    // they saw in the fields, so a test has to wait, through EndInvoke or the called event, before
    // it reads them.
    struct Worker : System::Object
    {
        int32_t threadId;
        ostrel::Ref<System::String> lastTag;
        ostrel::Ref<System::Object> seenState;
        ostrel::Ref<System::IAsyncResult> seenResult;
        bool completedInCallback;
        ostrel::Ref<System::Threading::ManualResetEvent> called;

        int32_t Scale(int32_t value, System::String* tag)
        {
            threadId = System::Environment::get_CurrentManagedThreadId();
            ostrel_api_gc_collect(0);  // the arguments are still held
            // Allocates after the collection and reads tag, so an argument that had been lost
            // would show in lastTag.
            lastTag = System::String::Concat(tag, ostrel::NewString("!"));
            return value * 3;
        }
        int32_t Fail(int32_t, System::String*) { ostrel::ThrowNew("System", "InvalidOperationException", "no value"); }
        System::String* Same(System::String* text) { return text; }
        // Tells the test it runs, then keeps running a while before its callback ends the call.
        int32_t Slow(int32_t value, System::String*)
        {
            called->Set();
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return value;
        }
        void Finish(System::IAsyncResult*)
        {
            // Collects from the callback, at a time when the test's thread is normally waiting
            // inside ostrel_api_shutdown.
            ostrel_api_gc_collect(0);
            s_Finished.store(true);
        }
        void ShutDown(System::IAsyncResult*)
        {
            ostrel_api_shutdown();  // from the worker itself: it does not wait for itself
            called->Set();
        }
        // Static and therefore shared by all workers, so a test that relies on it must clear it
        // first.
        static inline std::atomic<bool> s_Finished{false};
        void Done(System::IAsyncResult* result)
        {
            seenResult = result;
            seenState = result->get_AsyncState();
            // Read inside the callback, to show that the call already counts as completed when the
            // callback starts.
            completedInCallback = result->get_IsCompleted();
            // Must stay last: it releases the waiting test, which then reads the fields written
            // above.
            called->Set();
        }
    };
}

using namespace CorlibAsyncTests;
using ostrel::NewDelegate;

namespace
{
    class DelegateAsyncConcurrent : public ::testing::Test
    {
    protected:
        // Runs before each test, which matters because two of the tests shut the runtime down.
        void SetUp() override { ASSERT_TRUE(ostrel_api_init("CorlibAsyncTests")); }

        // Gives the class name without its namespace and the message as one string, or "(none)" if
        // nothing was raised, so a missing exception shows up as a plain mismatch. Exceptions of
        // other C++ types pass through.
        template<typename Action>
        static std::string Raised(Action&& action)
        {
            try
            {
                action();
            }
            catch (const ostrel::ManagedException& exception)
            {
                auto* raised = static_cast<System::Exception*>(exception.Get());
                return std::string(ostrel_api_class_name(raised->klass)) + ": " + ostrel::ToUTF8(raised->get_Message());
            }
            return "(none)";
        }
        static Worker* NewWorker()
        {
            auto* worker = ostrel::New<Worker>();
            // Starts unset and, being a manual reset event, stays set after Set, so a WaitOne that
            // comes late returns at once.
            worker->called = ostrel::New<System::Threading::ManualResetEvent>(false);
            return worker;
        }
    };
}

TEST_F(DelegateAsyncConcurrent, TheResultComesBackFromAWorkerThread)
{
    Worker* worker = NewWorker();
    Transform* scale = NewDelegate<Transform, &Worker::Scale>(worker);
    System::IAsyncResult* result = scale->BeginInvoke(14, ostrel::NewString("tag"), nullptr, nullptr);
    // 14 * 3 = 42. EndInvoke waits for the call, which makes the worker's fields ready to read
    // below.
    EXPECT_EQ(42, scale->EndInvoke(result));
    EXPECT_TRUE(result->get_IsCompleted());
    EXPECT_EQ("tag!", ostrel::ToUTF8(worker->lastTag));
    EXPECT_NE(0, worker->threadId);
    // Shows that the call did not simply run on the thread that started it.
    EXPECT_NE(System::Environment::get_CurrentManagedThreadId(), worker->threadId);

    System::String* text = ostrel::NewString("same");
    Echo* echo = NewDelegate<Echo, &Worker::Same>(worker);
    // Compares pointers, so a copy with equal text would fail.
    EXPECT_EQ(text, echo->EndInvoke(echo->BeginInvoke(text, nullptr, nullptr)));
}

TEST_F(DelegateAsyncConcurrent, TheDelegatesExceptionIsRaisedByEndInvoke)
{
    Worker* worker = NewWorker();
    Transform* fail = NewDelegate<Transform, &Worker::Fail>(worker);
    // Starting the call raises nothing here; the exception stays with the result until EndInvoke
    // asks for it.
    System::IAsyncResult* result = fail->BeginInvoke(1, nullptr, nullptr, nullptr);
    EXPECT_EQ("InvalidOperationException: no value", Raised([&] { fail->EndInvoke(result); }));
}

TEST_F(DelegateAsyncConcurrent, TheCallbackRunsWithTheStateOnceTheCallEnded)
{
    Worker* worker = NewWorker();
    Transform* scale = NewDelegate<Transform, &Worker::Scale>(worker);
    auto* done = NewDelegate<System::AsyncCallback, &Worker::Done>(worker);
    System::String* state = ostrel::NewString("state");
    System::IAsyncResult* result = scale->BeginInvoke(2, ostrel::NewString("t"), done, state);
    // The state is available from the result at once, without waiting for the call.
    EXPECT_EQ(state, result->get_AsyncState());
    // Waits for the callback rather than the call, because EndInvoke alone would not show that
    // Done has finished writing.
    worker->called->WaitOne();
    EXPECT_EQ(result, worker->seenResult.Get());
    EXPECT_EQ(state, worker->seenState.Get());
    EXPECT_TRUE(worker->completedInCallback);
    // The callback does not use up the result; EndInvoke still answers 2 * 3 = 6.
    EXPECT_EQ(6, scale->EndInvoke(result));
}

TEST_F(DelegateAsyncConcurrent, MisusedResultsAndCombinedDelegatesAreRefused)
{
    Worker* worker = NewWorker();
    Transform* scale = NewDelegate<Transform, &Worker::Scale>(worker);
    // Same target and method as scale but another delegate object, so the refusal below depends on
    // which delegate started the call.
    Transform* other = NewDelegate<Transform, &Worker::Scale>(worker);
    System::IAsyncResult* result = scale->BeginInvoke(1, ostrel::NewString("t"), nullptr, nullptr);
    EXPECT_EQ("InvalidOperationException: The IAsyncResult object provided does not match this delegate.", Raised([&] {
        other->EndInvoke(result);
    }));
    // The refused attempt by the other delegate has not used up the result, so its owner still
    // gets 1 * 3 = 3. Only this successful call makes the next one a second EndInvoke.
    EXPECT_EQ(3, scale->EndInvoke(result));
    EXPECT_EQ("InvalidOperationException: EndInvoke can only be called once for each asynchronous operation.",
        Raised([&] { scale->EndInvoke(result); }));
    EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: result", Raised([&] {
        scale->EndInvoke(nullptr);
    }));

    // Combining gives a delegate with two targets, which BeginInvoke refuses before there is any
    // result.
    auto* both = static_cast<Transform*>(System::Delegate::Combine(scale, other));
    EXPECT_EQ("ArgumentException: The delegate must have only one target.", Raised([&] {
        both->BeginInvoke(1, ostrel::NewString("t"), nullptr, nullptr);
    }));
}

TEST_F(DelegateAsyncConcurrent, ShutdownWaitsForACallStillRunning)
{
    Worker::s_Finished.store(false);
    Worker* worker = NewWorker();
    Transform* slow = NewDelegate<Transform, &Worker::Slow>(worker);
    auto* finish = NewDelegate<System::AsyncCallback, &Worker::Finish>(worker);
    System::IAsyncResult* result = slow->BeginInvoke(5, nullptr, finish, nullptr);
    // Makes sure Slow is already running, and about to sleep, when the shutdown begins. Without
    // the wait the shutdown might come before the call had started.
    worker->called->WaitOne();
    ostrel_api_shutdown();
    EXPECT_TRUE(Worker::s_Finished.load());  // the callback, too, ran before the runtime went
    EXPECT_TRUE(result->get_IsCompleted());
    // The result object still answers after the shutdown, with the value the call returned.
    EXPECT_EQ(5, slow->EndInvoke(result));
}

TEST_F(DelegateAsyncConcurrent, ACallbackMayShutTheRuntimeDown)
{
    Worker* worker = NewWorker();
    Transform* scale = NewDelegate<Transform, &Worker::Scale>(worker);
    auto* shutDown = NewDelegate<System::AsyncCallback, &Worker::ShutDown>(worker);
    System::IAsyncResult* result = scale->BeginInvoke(4, ostrel::NewString("t"), shutDown, nullptr);
    // ShutDown sets the event only after ostrel_api_shutdown has returned, so a shutdown that
    // waited for its own thread would hang the test here.
    worker->called->WaitOne();
    // The call had ended before its callback ran, so its 4 * 3 = 12 is still there after the
    // shutdown.
    EXPECT_EQ(12, scale->EndInvoke(result));
}

// clang-format off
OSTREL_NAMESPACE(CorlibAsyncTests, "CorlibAsyncTests.dll")

OSTREL_CLASS(CorlibAsyncTests::Transform, System::MulticastDelegate, Sealed)
{
    OSTREL_METHODS(Invoke)
}

OSTREL_CLASS(CorlibAsyncTests::Echo, System::MulticastDelegate, Sealed)
{
    OSTREL_METHODS(Invoke)
}

OSTREL_CLASS(CorlibAsyncTests::Worker, System::Object)
{
    // Names all six instance fields; s_Finished is a plain C++ static and is not among them.
    OSTREL_FIELDS(threadId, lastTag, seenState, seenResult, completedInCallback, called)
    OSTREL_METHODS(Scale, Fail, Same, Done, Slow, Finish, ShutDown)
}
