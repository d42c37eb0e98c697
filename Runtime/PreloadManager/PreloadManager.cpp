/*
 * Runs queued operations in two halves. A background thread takes the one with the highest
 * priority, performs it and marks it kPerformed; the main thread integrates the taken operations
 * in the order they were taken and marks them kDone. An operation moves from m_Queue to
 * m_Integrating under m_QueueMutex, and its atomic state tells whether Perform has ended.
 * m_WorkSemaphore wakes the thread for each queued operation, while m_IntegratedSemaphore holds it
 * when an operation forbids loading during integration. UpdatePreloading is the frame's entry and
 * chooses between draining everything, frame-locked steps and a time budget.
 */
#include "Runtime/PreloadManager/PreloadManager.h"

#include <climits>

#include "Runtime/Allocator/ManagedTempMemScope.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/AsyncUploadUpdate.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PreloadManager/PreloadClock.h"
#include "Runtime/PreloadManager/UnloadUnusedAssetsOperation.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
    PreloadManager* g_PreloadManager = nullptr;

    double TicksToMs(uint64_t ticks)
    {
        return PreloadTicksToMilliseconds(ticks);
    }
}

PreloadManagerOperation::PreloadManagerOperation(MemLabelId label)
    : AsyncOperation(label)
    , m_State(kQueued)
    , m_PerformStart(0)
    , m_IntegrateTicks(0)
    , m_PerformTicks(0)
    , m_Priority(0)
    , m_Progress(0.0f)
{
}

float PreloadManagerOperation::GetProgress()
{
    // m_Progress is a plain float whose address GetProgressTarget hands out, so atomicity is added
    // at the access. Relaxed order is enough because no other data is published through it.
    return std::atomic_ref<float>(m_Progress).load(std::memory_order_relaxed);
}

void PreloadManagerOperation::SetProgress(float progress)
{
    std::atomic_ref<float>(m_Progress).store(progress, std::memory_order_relaxed);
}

PreloadManager::PreloadManager() : m_Queue(kMemManager), m_Integrating(kMemManager), m_ScriptingDomain(nullptr)
{
    SetName("Loading.PreloadManager");
}

PreloadManager::~PreloadManager()
{
    Shutdown();
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    // The queue's own reference, released by UpdateStep on completion or by Shutdown on
    // cancellation.
    operation->Retain();
    {
        Mutex::AutoLock lock(m_QueueMutex);
        m_Queue.push_back(operation);
        m_OperationCount.fetch_add(1, std::memory_order_release);
    }
    // One signal per operation matches the one operation taken per wake.
    m_WorkSemaphore.Signal();
}

bool PreloadManager::HasPendingOperations()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return !m_Queue.empty() || !m_Integrating.empty();
}

int32_t PreloadManager::GetBudgetForPriority(int32_t priority)
{
    // The budget does not rise steadily with priority: 2 gives 10 ms and 3 gives 4 ms. Values
    // outside 0 to 4 also give 4 ms.
    switch (priority)
    {
        case 0: return 2;
        case 1: return 4;
        case 2: return 10;
        case 3: return 4;
        case 4: return 50;
        default: return 4;
    }
}

void PreloadManager::EnsureThreadStarted()
{
    if (IsRunning())
        return;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_Queue.empty())
            return;
    }
    // Null makes LoadingThreadMain skip the attach, so the loading thread joins the scripting
    // domain only if the thread starting it belongs to one.
    m_ScriptingDomain = ScriptingApi::IsCurrentThreadAttached() ? GetScriptingDomain() : nullptr;
    SetTempAllocatorSize(kLoadingThreadTempAllocatorSize);
    // 0 is the platform's default stack; a negative value is read as that default.
    const int32_t configured = BootConfigParameter<int32_t>(kStackSizeBootOption, 0).Get();
    const size_t stackSize = configured > 0 ? size_t(configured) : 0;
    if (Run(&PreloadManager::LoadingThreadMain, this, stackSize))
        return;
    // A stack size the system refuses must not leave the queue without a thread.
    if (stackSize != 0)
        Run(&PreloadManager::LoadingThreadMain, this, 0);
}

void* PreloadManager::LoadingThreadMain(void* userData)
{
    PreloadManager& manager = *static_cast<PreloadManager*>(userData);
    if (manager.m_ScriptingDomain)
        ScriptingApi::ThreadAttach(static_cast<ScriptingDomainPtr>(manager.m_ScriptingDomain));
    for (;;)
    {
        manager.m_WorkSemaphore.WaitForSignal();
        {
            // Locked and released at once, as a gate: a holder of the mutex stops the thread here,
            // between operations, but does not interrupt one under way.
            Mutex::AutoLock pause(manager.m_PauseMutex);
        }
        ManagedTempMemScope tempMemory;
        GlobalCallbacks::Get().loadingThreadStart.Invoke();
        // Tested after the wake, so Shutdown's extra signal is enough to end a waiting thread.
        // Operations still queued are left for Shutdown to cancel.
        if (manager.IsQuitSignaled())
            break;
        manager.RunNextOperation();
        GetMemoryManager().ThreadTempFrameMaintenance();
    }
    return nullptr;
}

void PreloadManager::RunNextOperation()
{
    PreloadManagerOperation* operation = nullptr;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        size_t best = 0;
        // The strict comparison keeps the earliest of equals: priorities 1, 3, 3 select index 1.
        // With an empty queue best stays 0 and fails the size test below.
        for (size_t i = 1; i < m_Queue.size(); ++i)
            if (m_Queue[i]->GetPriority() > m_Queue[best]->GetPriority())
                best = i;
        if (best < m_Queue.size())
        {
            operation = m_Queue[best];
            m_Queue.erase(m_Queue.begin() + best);
            // Both lists change under one lock, so HasPendingOperations cannot catch the operation
            // in neither.
            m_Integrating.push_back(operation);
        }
    }
    if (operation == nullptr)
        return;

    operation->m_PerformStart = GetPreloadTicks();
    operation->Perform();
    operation->m_PerformTicks = GetPreloadTicks() - operation->m_PerformStart;
    // Asked before the state changes: from then on the main thread may integrate and free it.
    const bool canLoadWhileIntegrating = operation->CanLoadWhileIntegrating();
    // Publishes the results of Perform and the timing fields; the main thread must see this state
    // before it integrates.
    operation->m_State.store(PreloadManagerOperation::kPerformed, std::memory_order_seq_cst);
    if (!canLoadWhileIntegrating)
        m_IntegratedSemaphore.WaitForSignal();
}

bool PreloadManager::UpdateStep(int32_t options, int32_t budgetMs)
{
    if ((options & kUpdateStepForce) == 0)
        EnsureThreadStarted();
    AsyncUploadTimeSlicedUpdate();

    PreloadManagerOperation* operation;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_Integrating.empty())
            return false;
        // Only the first taken operation is stepped, so one that waits for activation holds back
        // those behind it.
        operation = m_Integrating[0];
    }

    // Read before the slice on purpose: Perform may end while the slice runs, and that slice may
    // have missed the last results. The older value then puts off integration until another slice
    // has run.
    const int32_t state = operation->m_State.load(std::memory_order_seq_cst);
    const uint64_t sliceStart = GetPreloadTicks();
    const bool sliceDone = operation->IntegrateTimeSliced(budgetMs);
    operation->m_IntegrateTicks += GetPreloadTicks() - sliceStart;
    if (!sliceDone)
        return false;

    const bool activate = (options & (kUpdateStepForce | kUpdateStepIgnoreActivation)) != 0 ||
        operation->GetAllowSceneActivation();
    if (state != PreloadManagerOperation::kPerformed || !activate)
        return false;

    {
        // Removed before integration, so a nested update from inside IntegrateMainThread does not
        // step this operation again.
        Mutex::AutoLock lock(m_QueueMutex);
        m_Integrating.erase(m_Integrating.begin());
        m_OperationCount.fetch_sub(1, std::memory_order_relaxed);
    }
    const uint64_t integrateStart = GetPreloadTicks();
    operation->IntegrateMainThread();
    const uint64_t integrateEnd = GetPreloadTicks();
    // Pairs with the wait in RunNextOperation. The operation must answer as it did there: a
    // missing signal leaves the loading thread blocked, and a surplus one lets a later hold pass
    // at once.
    if (!operation->CanLoadWhileIntegrating())
        m_IntegratedSemaphore.Signal();
    // The last value runs from the start of Perform to the end of integration, so it includes the
    // waits between the steps.
    operation->ReportTimings(TicksToMs(operation->m_PerformTicks), TicksToMs(integrateEnd - integrateStart),
        TicksToMs(operation->m_IntegrateTicks), TicksToMs(integrateEnd - operation->m_PerformStart));
    // Set before the completion call, so IsDone is already true for its listeners. The release
    // comes last because it may free the operation.
    operation->m_State.store(PreloadManagerOperation::kDone, std::memory_order_seq_cst);
    operation->InvokeCompletion();
    operation->Release();
    return true;
}

namespace
{
    bool g_FrameLocked = false;
}

void PreloadManager::SetFrameLocked(bool locked)
{
    g_FrameLocked = locked;
}

bool PreloadManager::IsFrameLocked()
{
    return g_FrameLocked;
}

void PreloadManager::UpdateFrameLocked()
{
    EnsureThreadStarted();
    for (;;)
    {
        // Waits until the loading thread is idle: every taken operation read, and nothing left queued unless
        // a read operation holds the thread until it is integrated.
        for (;;)
        {
            {
                Mutex::AutoLock lock(m_QueueMutex);
                // A holding operation keeps the loading thread blocked until it is integrated.
                // With A performed and holding and B queued, waiting for an empty queue would
                // never end, so the loop leaves and lets UpdateStep integrate A.
                bool reading = false, holding = false;
                for (PreloadManagerOperation* operation : m_Integrating)
                {
                    if (operation->m_State.load(std::memory_order_seq_cst) == PreloadManagerOperation::kQueued)
                        reading = true;
                    else if (!operation->CanLoadWhileIntegrating())
                        holding = true;
                }
                if (!reading && (m_Queue.empty() || holding))
                    break;
            }
            Thread::Sleep(0.0005);
        }
        // False means that nothing is left or that the first operation cannot complete yet, for
        // instance while activation is not allowed; the frame then goes on without it.
        if (!UpdateStep(0, INT_MAX))
            break;
    }
    GlobalCallbacks::Get().afterPreloadUpdate.Invoke(false);
}

void PreloadManager::UpdatePreloading()
{
    if (m_OperationCount.load(std::memory_order_acquire) == 0)
    {
        // Nothing queued or integrating: no step would find work.
        GlobalCallbacks::Get().afterPreloadUpdate.Invoke(false);
        return;
    }
    bool mustComplete = false;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_Queue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
        for (PreloadManagerOperation* operation : m_Integrating)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
    }
    if (mustComplete)
    {
        // The draining loop invokes afterPreloadUpdate itself on each pass.
        WaitForAllAsyncOperationsToComplete();
        return;
    }
    if (g_FrameLocked)
    {
        UpdateFrameLocked();
        return;
    }

    const int32_t budget = GetBudgetForPriority(GetPriority());
    const uint64_t start = GetPreloadTicks();
    int64_t remaining = budget;
    while (UpdateStep(0, int32_t(remaining)))
    {
        // Time is measured from the start of the whole update, not of the step: with a budget of
        // 10 and 3.6 ms gone, 10 - 4 = 6 remain. The first step runs with the full budget.
        remaining = budget - PreloadTicksToRoundedMilliseconds(GetPreloadTicks() - start);
        if (remaining <= 0)
            break;
    }
    GlobalCallbacks::Get().afterPreloadUpdate.Invoke(false);
}

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    const int32_t previousPriority = GetPriority();
    // Raised while the main thread has nothing to do but wait for loading, and put back at the
    // end.
    SetPriority(kAboveNormalPriority);
    while (HasPendingOperations())
    {
        // Activation is ignored because an operation that disallows it would otherwise keep this
        // loop running.
        UpdateStep(kUpdateStepIgnoreActivation, 16);
        Thread::Sleep(0.010);
        Thread::Sleep(0.001);
        GlobalCallbacks::Get().afterPreloadUpdate.Invoke(HasPendingOperations());
    }
    SetPriority(previousPriority);
}

UnloadUnusedAssetsOperation* PreloadManager::CreateUnloadUnusedAssetsOperation(bool includeScriptReferences,
    bool forceUnload)
{
    UnloadUnusedAssetsOperation* operation = LUDEX_NEW(UnloadUnusedAssetsOperation, kMemManager)(kMemManager,
        includeScriptReferences, forceUnload);
    // The queue takes a second reference, so the returned pointer outlives the release in
    // UpdateStep.
    AddToQueue(operation);
    return operation;
}

void PreloadManager::Shutdown()
{
    // Quit is set before the signal because the thread tests it right after waking.
    SignalQuit();
    m_WorkSemaphore.Signal();
    for (;;)
    {
        bool integrating;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            integrating = !m_Integrating.empty();
        }
        // Both conditions matter: a thread held on m_IntegratedSemaphore can end only after
        // UpdateStep integrates its operation, and a stopped thread may leave performed operations
        // behind.
        if (!IsRunning() && !integrating)
            break;
        UpdateStep(kUpdateStepForce, INT_MAX);
        Thread::Sleep(0.010);
    }
    WaitForExit();
    // Uses up signals of operations that were never taken, so they cannot wake a thread started
    // later.
    while (m_WorkSemaphore.WaitForSignal(0))
    {
    }

    // Operations that never started are told they ended; their hooks run outside the lock so
    // that a hook may queue again.
    dynamic_array<PreloadManagerOperation*> cancelled(kMemManager);
    {
        Mutex::AutoLock lock(m_QueueMutex);
        cancelled.swap(m_Queue);
        m_OperationCount.fetch_sub(cancelled.size(), std::memory_order_relaxed);
    }
    for (PreloadManagerOperation* operation : cancelled)
    {
        operation->CancelHook();
        operation->Release();
    }
    m_ScriptingDomain = nullptr;
}

PreloadManager& GetPreloadManager()
{
    if (g_PreloadManager == nullptr)
        g_PreloadManager = LUDEX_NEW(PreloadManager, kMemManager)();
    return *g_PreloadManager;
}

PreloadManager* GetPreloadManagerPtr()
{
    // Never creates the manager: null before the first GetPreloadManager call and after
    // destruction.
    return g_PreloadManager;
}

void DestroyPreloadManager()
{
    if (g_PreloadManager == nullptr)
        return;
    PreloadManager* manager = g_PreloadManager;
    // Shut down while the global pointer is still set, so hooks that ask for the manager reach
    // this one instead of creating another.
    manager->Shutdown();
    g_PreloadManager = nullptr;
    LUDEX_DELETE(manager, kMemManager);
}
