/*
 * Keeps an operation alive by its reference count and tells its waiters, once, that it ended.
 * Completion runs the native hooks, then the coroutine slot, then the managed object's event;
 * cancelling runs the hooks but only cleans up the coroutine. Hooks and coroutine slot are emptied
 * before their functions are called, so a nested call finds nothing left to run. The hooks receive
 * the operation itself, so a caller needs a reference that lasts through the call.
 */
#include "Runtime/PreloadManager/AsyncOperation.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"

namespace
{
    AsyncOperation::ManagedCompletionInvoker s_AsyncOperationManagedInvoker = nullptr;
}

AsyncOperation::AsyncOperation(MemLabelId label)
    : m_MemLabel(label)
    , m_RefCount(1)
    , m_CompletionHook(nullptr)
    , m_CompletionHookWithUserData(nullptr)
    , m_CompletionUserData(nullptr)
    , m_CoroutineCallback(nullptr)
    , m_CoroutineCleanup(nullptr)
    , m_CoroutineUserData(nullptr)
    , m_CoroutineOwner(0)
{
}

AsyncOperation::~AsyncOperation()
{
    ReleaseManagedObject();
}

void AsyncOperation::Release()
{
    // Acquire-release order lets the thread that drops the last reference see what other threads
    // wrote before dropping theirs.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out because the member is gone once the destructor has run, and the free still needs
    // it.
    const MemLabelId label = m_MemLabel;
    // Gives the address of the most derived object, which can differ from this when a derived
    // class has several bases. It must be taken while the object is still alive.
    void* block = dynamic_cast<void*>(this);
    this->~AsyncOperation();
    LUDEX_FREE(label, block);
}

void AsyncOperation::RunPendingHooks()
{
    // Both hooks are copied before either runs, so a hook set by the first one stays pending
    // instead of being run or cleared here.
    CompletionHook hook = m_CompletionHook;
    CompletionHookWithUserData hookWithUserData = m_CompletionHookWithUserData;
    void* userData = m_CompletionUserData;
    m_CompletionHook = nullptr;
    m_CompletionHookWithUserData = nullptr;
    m_CompletionUserData = nullptr;
    if (hook)
        hook(*this);
    if (hookWithUserData)
        hookWithUserData(*this, userData);
}

void AsyncOperation::InvokeCompletion()
{
    RunPendingHooks();
    InvokeCompletionEvent();
}

void AsyncOperation::CancelHook()
{
    // The managed object is not told and stays held; a later release or the destructor lets it go.
    RunPendingHooks();
    CleanupCoroutine();
}

void AsyncOperation::SetManagedObject(ScriptingObjectPtr managedObject)
{
    ReleaseManagedObject();
    if (managedObject != nullptr)
        m_ManagedObject.AcquireStrong(managedObject);
}

ScriptingObjectPtr AsyncOperation::GetManagedObject() const
{
    return m_ManagedObject.HasTarget() ? m_ManagedObject.Resolve() : nullptr;
}

void AsyncOperation::ReleaseManagedObject()
{
    if (m_ManagedObject.HasTarget())
        m_ManagedObject.Release();
}

void AsyncOperation::SetCoroutineCallback(CoroutineCallback callback, Object* owner, void* userData,
    CoroutineCleanup cleanup)
{
    m_CoroutineCallback = callback;
    // An ID instead of a pointer lets completion notice that the owner was destroyed meanwhile; 0
    // stands for no owner.
    m_CoroutineOwner = owner != nullptr ? owner->GetInstanceID() : 0;
    m_CoroutineUserData = userData;
    m_CoroutineCleanup = cleanup;
}

void AsyncOperation::SetCoroutineOwner(Object* owner)
{
    // Callback, data and clean-up stay as they are. With a null owner, completion skips the resume
    // but still runs the clean-up.
    m_CoroutineOwner = owner != nullptr ? owner->GetInstanceID() : 0;
}

void AsyncOperation::InvokeCompletionEvent()
{
    if (m_CoroutineCallback != nullptr)
    {
        // Taken out first: a second completion, or one started by the callback, resumes nothing.
        const CoroutineCallback callback = m_CoroutineCallback;
        const CoroutineCleanup cleanup = m_CoroutineCleanup;
        void* const userData = m_CoroutineUserData;
        const int32_t ownerID = m_CoroutineOwner;
        SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        if (Object* owner = ownerID != 0 ? Object::IDToPointerThreadSafe(ownerID, false) : nullptr)
            callback(owner, userData);
        if (cleanup != nullptr)
            cleanup(userData);
    }
    // Fetched after the coroutine ran, so an object set or released by the callback is taken into
    // account.
    ScriptingObjectPtr managed = GetManagedObject();
    if (managed == nullptr)
        return;
    if (s_AsyncOperationManagedInvoker != nullptr)
        s_AsyncOperationManagedInvoker(managed);
    // Let go only after the invoker returns, so the strong hold covers the whole call; without an
    // invoker it is dropped all the same.
    ReleaseManagedObject();
}

void AsyncOperation::CleanupCoroutine()
{
    // The callback marks the slot as taken: without one, the clean-up is not run even if it was
    // set.
    if (m_CoroutineCallback == nullptr)
        return;
    const CoroutineCleanup cleanup = m_CoroutineCleanup;
    void* const userData = m_CoroutineUserData;
    SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::SetManagedCompletionInvoker(ManagedCompletionInvoker invoker)
{
    s_AsyncOperationManagedInvoker = invoker;
}
