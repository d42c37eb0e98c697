/*
 * Checks that an operation's callbacks fire once, whether it completes or is cancelled, and that
 * the operation lives until its last reference is released. A stub operation reports its own
 * destruction through a counter in the test, and the callbacks append to global strings that are
 * cleared at the start of each pass. The order of the text in those strings is therefore also the
 * order of the calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/PreloadManager/AsyncOperation.h"

namespace
{
    struct CountedOperation : AsyncOperation
    {
        // The counter is borrowed and has to outlive the operation, since the destructor writes to
        // it.
        explicit CountedOperation(int* destroyed) : AsyncOperation(kMemTest), m_Destroyed(destroyed) {}
        ~CountedOperation() override { ++*m_Destroyed; }
        bool IsDone() override { return false; }
        float GetProgress() override { return 0.0f; }
        int32_t GetPriority() override { return 0; }
        void SetPriority(int32_t) override {}
        bool GetAllowSceneActivation() override { return true; }
        void SetAllowSceneActivation(bool) override {}
        int* m_Destroyed;
    };

    std::string g_Calls;
    void NativeHook(AsyncOperation&)
    {
        g_Calls += "native ";
    }
    void UserDataHook(AsyncOperation&, void* userData)
    {
        // The user data has to be a zero-terminated string, as it is appended as text.
        g_Calls += static_cast<const char*>(userData);
    }
}

TEST(AsyncOperation, HooksRunOnceAndTheLastReleaseFreesTheOperation)
{
    for (bool cancel : {false, true})
    {
        SCOPED_TRACE(cancel);
        int destroyed = 0;
        g_Calls.clear();
        CountedOperation* op = LUDEX_NEW(CountedOperation, kMemTest)(&destroyed);
        // A new operation starts with one reference, held by its creator.
        EXPECT_EQ(1, op->GetRefCount());
        op->SetCompletionHook(&NativeHook);
        op->SetCompletionHookWithUserData(&UserDataHook, const_cast<char*>("user"));
        // With this second reference the first Release below takes the count from 2 to 1, and the
        // second one destroys the operation.
        op->Retain();
        if (cancel)
            op->CancelHook();
        else
            op->InvokeCompletion();
        EXPECT_EQ("native user", g_Calls);
        // Neither path may fire a hook again, whichever of them ran first.
        op->InvokeCompletion();
        op->CancelHook();
        EXPECT_EQ("native user", g_Calls);

        op->Release();
        EXPECT_EQ(0, destroyed);
        EXPECT_EQ(1, op->GetRefCount());
        op->Release();
        EXPECT_EQ(1, destroyed);
    }
}

namespace
{
    std::string g_CoroutineCalls;
    bool ResumeWaiter(Object*, void*)
    {
        g_CoroutineCalls += "resume ";
        return true;
    }
    void FreeWaiter(void*)
    {
        g_CoroutineCalls += "cleanup ";
    }
}

TEST(AsyncOperation, AWaiterWhoseOwnerIsGoneIsOnlyCleanedUpAndOnlyOnce)
{
    // One operation serves both passes, which also shows that a new waiter can be set after the
    // previous one was cleaned up.
    int destroyed = 0;
    CountedOperation* op = LUDEX_NEW(CountedOperation, kMemTest)(&destroyed);
    for (bool complete : {true, false})
    {
        SCOPED_TRACE(complete);
        g_CoroutineCalls.clear();
        // No owner object (or one destroyed since): completion cannot resume anything.
        op->SetCoroutineCallback(&ResumeWaiter, nullptr, &destroyed, &FreeWaiter);
        EXPECT_TRUE(op->HasCoroutineCallback());
        if (complete)
            op->InvokeCompletion();
        else
            op->CleanupCoroutine();
        op->InvokeCompletion();
        op->CleanupCoroutine();
        // An entry "resume " would mean that the waiter ran without an owner, and a second
        // "cleanup " that its data was freed twice.
        EXPECT_EQ("cleanup ", g_CoroutineCalls);
        EXPECT_FALSE(op->HasCoroutineCallback());
    }
    // Without a managed object or a waiter, completion is silent.
    op->InvokeCompletion();
    op->Release();
    EXPECT_EQ(1, destroyed);
}
