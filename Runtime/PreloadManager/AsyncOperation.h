// The script-visible asynchronous operation: reference counted (the count starts at 1 and the
// operation frees itself, under its own memory label, when it drops to 0), with completion hooks,
// one slot for a coroutine that waits on it and a strong hold on its managed object until it
// completed and told that object so.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

class Object;

class AsyncOperation
{
public:
    typedef void (*CompletionHook)(AsyncOperation& operation);
    typedef void (*CompletionHookWithUserData)(AsyncOperation& operation, void* userData);
    // Resumes the waiting coroutine (its answer is not used); the clean-up frees its data.
    typedef bool (*CoroutineCallback)(Object* owner, void* userData);
    typedef void (*CoroutineCleanup)(void* userData);
    // Raises the managed object's completed event; installed by the scripting layer.
    typedef void (*ManagedCompletionInvoker)(ScriptingObjectPtr managedObject);

    explicit AsyncOperation(MemLabelId label);
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    // Releases the managed object when it still holds it.
    virtual ~AsyncOperation();
    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual int32_t GetPriority() = 0;
    virtual void SetPriority(int32_t priority) = 0;
    virtual bool GetAllowSceneActivation() = 0;
    virtual void SetAllowSceneActivation(bool allow) = 0;
    // 0 while queued or loading, 1 once the loading thread is done and the main-thread completion
    // waits, 2 when completed.
    virtual int32_t GetLoadingState() { return IsDone() ? 2 : 0; }
    // Runs the native hook, then the hook with user data, then InvokeCompletionEvent. Each hook
    // runs at most once over the operation's life.
    virtual void InvokeCompletion();

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys and frees the operation when this was the last reference.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelId GetMemoryLabel() const { return m_MemLabel; }

    void SetCompletionHook(CompletionHook hook) { m_CompletionHook = hook; }
    void SetCompletionHookWithUserData(CompletionHookWithUserData hook, void* userData)
    {
        m_CompletionHookWithUserData = hook;
        m_CompletionUserData = userData;
    }
    // For an operation that never ran: the pending hooks run once, so that whoever waits on the
    // operation is told it ended; a waiting coroutine is dropped without being resumed.
    void CancelHook();

    // Main thread only from here on.
    // Holds the managed LudexEngine.AsyncOperation strongly until completion.
    void SetManagedObject(ScriptingObjectPtr managedObject);
    // The held managed object, or null.
    ScriptingObjectPtr GetManagedObject() const;
    void ReleaseManagedObject();

    // The waiting coroutine: its resume function, the behaviour that runs it (kept by instance ID),
    // its data and the clean-up of that data. Null values empty the slot without running anything.
    void SetCoroutineCallback(CoroutineCallback callback, Object* owner, void* userData, CoroutineCleanup cleanup);
    void SetCoroutineOwner(Object* owner);
    bool HasCoroutineCallback() const { return m_CoroutineCallback != nullptr; }
    int32_t GetCoroutineOwnerInstanceID() const { return m_CoroutineOwner; }
    void* GetCoroutineUserData() const { return m_CoroutineUserData; }
    // Resumes the waiting coroutine when its owner still exists, runs its clean-up either way and
    // empties the slot; then raises the managed completed event once and lets the object go.
    void InvokeCompletionEvent();
    // Drops the waiting coroutine without resuming it (its clean-up runs once).
    void CleanupCoroutine();

    static void SetManagedCompletionInvoker(ManagedCompletionInvoker invoker);

private:
    void RunPendingHooks();

    MemLabelId m_MemLabel;
    std::atomic<int32_t> m_RefCount;
    CompletionHook m_CompletionHook;
    CompletionHookWithUserData m_CompletionHookWithUserData;
    void* m_CompletionUserData;
    CoroutineCallback m_CoroutineCallback;
    CoroutineCleanup m_CoroutineCleanup;
    void* m_CoroutineUserData;
    int32_t m_CoroutineOwner;
    ScriptingGCHandle m_ManagedObject;
};
