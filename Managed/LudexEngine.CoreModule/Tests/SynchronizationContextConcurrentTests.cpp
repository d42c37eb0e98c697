// The main thread's synchronization context: work posted or sent from worker threads runs on the
// main thread in the next drain, in order; work that posts more waits for the following drain; a
// sender is released even when its work fails.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "Managed/LudexEngine.CoreModule/SynchronizationContext.h"
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

using namespace CoreModuleTests;
using LudexEngine::LudexSynchronizationContext;
using System::Threading::SendOrPostCallback;
using System::Threading::SynchronizationContext;

namespace CoreModuleTests
{
    // Work items: each notes its number and the thread it ran on.
    struct PostedWork : System::Object
    {
        static inline std::vector<int32_t> ran;
        static inline std::vector<std::thread::id> threads;
        static inline std::mutex mutex;

        static void Note(System::Object* state)
        {
            std::lock_guard<std::mutex> lock(mutex);
            ran.push_back(ostrel::Unbox<int32_t>(state));
            threads.push_back(std::this_thread::get_id());
        }
        static void Fail(System::Object*) { ostrel::ThrowNew("System", "InvalidOperationException", "work failed"); }
        // Posts work numbered one higher through the current context.
        static void PostMore(System::Object* state)
        {
            Note(state);
            SynchronizationContext::get_Current()->Post(ostrel::NewDelegate<SendOrPostCallback, &PostedWork::Note>(),
                ostrel::Box(ostrel::Unbox<int32_t>(state) + 1));
        }
    };
}

OSTREL_CLASS(CoreModuleTests::PostedWork, System::Object)
{
    OSTREL_METHODS(Note, Fail, PostMore)
}

namespace
{
    std::atomic<int> s_LoggedWorkExceptions{0};
    void FakeLogWorkException(System::Exception*, LudexEngine::Object*)
    {
        s_LoggedWorkExceptions.fetch_add(1);
    }

    class SynchronizationContextConcurrent : public CoreModuleTest
    {
    protected:
        static void SetUpTestSuite()
        {
            CoreModuleTest::SetUpTestSuite();
            ostrel_api_add_internal_call("LudexEngine.DebugLogHandler::Internal_LogException",
                reinterpret_cast<const void*>(&FakeLogWorkException));
        }
        void SetUp() override
        {
            CoreModuleTest::SetUp();
            PostedWork::ran.clear();
            PostedWork::threads.clear();
            s_LoggedWorkExceptions = 0;
            LudexSynchronizationContext::InitializeSynchronizationContext();
            m_Context = static_cast<LudexSynchronizationContext*>(SynchronizationContext::get_Current());
            m_ContextHandle = ostrel_api_gchandle_new(m_Context, false);
        }
        void TearDown() override
        {
            SynchronizationContext::SetSynchronizationContext(nullptr);
            ostrel_api_gchandle_free(m_ContextHandle);
            CoreModuleTest::TearDown();
        }

        // Runs the body on a thread attached to the runtime.
        template<typename Body>
        static std::thread Worker(Body body)
        {
            return std::thread([body] {
                ostrel_api_thread_attach(ostrel_api_domain());
                body();
            });
        }
        static SendOrPostCallback* NoteWork() { return ostrel::NewDelegate<SendOrPostCallback, &PostedWork::Note>(); }

        LudexSynchronizationContext* m_Context = nullptr;
        uint32_t m_ContextHandle = 0;
    };
}

TEST_F(SynchronizationContextConcurrent, WorkPostedFromWorkersRunsOnTheMainThreadInTheNextDrainInOrder)
{
    // A copy, as the runtime makes one for continuations, shares the queue.
    auto* copy = static_cast<LudexSynchronizationContext*>(m_Context->CreateCopy());
    const uint32_t copyHandle = ostrel_api_gchandle_new(copy, false);
    EXPECT_EQ(m_Context->workQueue.Get(), copy->workQueue.Get());
    for (auto* list : {m_Context->workQueue.Get(), m_Context->currentFrameWork.Get(), copy->currentFrameWork.Get()})
        EXPECT_EQ(20, list->get_Capacity());
    std::thread worker = Worker([copy] {
        for (int32_t i = 0; i < 50; ++i)
            copy->Post(NoteWork(), ostrel::Box(i));
    });
    worker.join();
    ostrel_api_gchandle_free(copyHandle);
    EXPECT_TRUE(PostedWork::ran.empty());  // nothing runs before the drain

    LudexSynchronizationContext::ExecuteTasks();
    ASSERT_EQ(50u, PostedWork::ran.size());
    for (int32_t i = 0; i < 50; ++i)
    {
        EXPECT_EQ(i, PostedWork::ran[size_t(i)]);
        EXPECT_EQ(std::this_thread::get_id(), PostedWork::threads[size_t(i)]);
    }

    // Work that posts more: the new work waits for the following drain.
    m_Context->Post(ostrel::NewDelegate<SendOrPostCallback, &PostedWork::PostMore>(), ostrel::Box(100));
    PostedWork::ran.clear();
    LudexSynchronizationContext::ExecuteTasks();
    EXPECT_EQ((std::vector<int32_t>{100}), PostedWork::ran);
    LudexSynchronizationContext::ExecuteTasks();
    EXPECT_EQ((std::vector<int32_t>{100, 101}), PostedWork::ran);
}

TEST_F(SynchronizationContextConcurrent, SendRunsInlineOnTheMainThreadAndWaitsForTheDrainElsewhere)
{
    m_Context->Send(NoteWork(), ostrel::Box(1));
    EXPECT_EQ((std::vector<int32_t>{1}), PostedWork::ran);

    // A worker's send waits until the main thread's drain ran its work, even when the work fails.
    std::atomic<int> released{0};
    LudexSynchronizationContext* context = m_Context;
    std::thread worker = Worker([context, &released] {
        context->Send(ostrel::NewDelegate<SendOrPostCallback, &PostedWork::Fail>(), nullptr);
        released.fetch_add(1);
        context->Send(NoteWork(), ostrel::Box(2));
        released.fetch_add(1);
    });
    int drains = 0;
    for (; released.load() < 2 && drains < 20000; ++drains)
    {
        LudexSynchronizationContext::ExecuteTasks();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    worker.join();
    EXPECT_EQ(2, released.load());
    EXPECT_EQ(1, s_LoggedWorkExceptions.load());
    EXPECT_EQ((std::vector<int32_t>{1, 2}), PostedWork::ran);
    EXPECT_EQ(std::this_thread::get_id(), PostedWork::threads.back());
}

TEST_F(SynchronizationContextConcurrent, PendingTasksDrainWithinTheTimeoutAndOnlyForThisContext)
{
    m_Context->Post(ostrel::NewDelegate<SendOrPostCallback, &PostedWork::PostMore>(), ostrel::Box(1));
    // Timeout 0: one drain; the work it posted is left.
    EXPECT_FALSE(LudexSynchronizationContext::ExecutePendingTasks(0));
    EXPECT_EQ((std::vector<int32_t>{1}), PostedWork::ran);
    EXPECT_TRUE(LudexSynchronizationContext::ExecutePendingTasks(1000));
    EXPECT_EQ((std::vector<int32_t>{1, 2}), PostedWork::ran);

    // Another context installed: nothing is drained.
    m_Context->Post(NoteWork(), ostrel::Box(3));
    SynchronizationContext::SetSynchronizationContext(ostrel::New<SynchronizationContext>());
    LudexSynchronizationContext::ExecuteTasks();
    EXPECT_TRUE(LudexSynchronizationContext::ExecutePendingTasks(0));
    EXPECT_EQ((std::vector<int32_t>{1, 2}), PostedWork::ran);
    EXPECT_TRUE(m_Context->HasPendingTasks());
}
