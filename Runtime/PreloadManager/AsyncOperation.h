// The script-visible asynchronous operation: reference counted (the count starts at 1 and the
// operation frees itself, under its own memory label, when it drops to 0), with completion hooks
// and the handle of its managed object.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

class AsyncOperation
{
public:
    typedef void (*CompletionHook)(AsyncOperation& operation);
    typedef void (*CompletionHookWithUserData)(AsyncOperation& operation, void* userData);

    explicit AsyncOperation(MemLabelId label);
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    virtual ~AsyncOperation();
    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual int32_t GetPriority() = 0;
    virtual void SetPriority(int32_t priority) = 0;
    virtual bool GetAllowSceneActivation() = 0;
    virtual void SetAllowSceneActivation(bool allow) = 0;
    // Runs the native hook, then the hook with user data, then the managed completed event. Each
    // hook runs at most once over the operation's life.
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
    // operation is told it ended.
    void CancelHook();

    // The managed operation object (opaque; null while scripts hold none).
    void* GetManagedHandle() const { return m_ManagedHandle; }
    void SetManagedHandle(void* handle) { m_ManagedHandle = handle; }

private:
    void RunPendingHooks();

    MemLabelId m_MemLabel;
    std::atomic<int32_t> m_RefCount;
    CompletionHook m_CompletionHook;
    CompletionHookWithUserData m_CompletionHookWithUserData;
    void* m_CompletionUserData;
    void* m_ManagedHandle;
};
