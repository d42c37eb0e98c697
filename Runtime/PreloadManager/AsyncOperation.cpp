#include "Runtime/PreloadManager/AsyncOperation.h"

#include "Runtime/Allocator/MemoryMacros.h"

AsyncOperation::AsyncOperation(MemLabelId label)
    : m_MemLabel(label)
    , m_RefCount(1)
    , m_CompletionHook(nullptr)
    , m_CompletionHookWithUserData(nullptr)
    , m_CompletionUserData(nullptr)
    , m_ManagedHandle(nullptr)
{
}

AsyncOperation::~AsyncOperation()
{
    // No managed event can reach the operation any more.
    m_ManagedHandle = nullptr;
}

void AsyncOperation::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabelId label = m_MemLabel;
    void* block = dynamic_cast<void*>(this);
    this->~AsyncOperation();
    LUDEX_FREE(label, block);
}

void AsyncOperation::RunPendingHooks()
{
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
    // The managed completed event is raised by the scripting bridge through the managed handle;
    // without a bridge there is nothing more to run.
}

void AsyncOperation::CancelHook()
{
    RunPendingHooks();
}
