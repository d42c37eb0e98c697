// Asynchronous loading: one background thread ("Loading.PreloadManager") performs the disk-bound
// part of each queued operation; the main thread integrates the results within a per-frame time
// budget, strictly in the order the loading thread took the operations.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

class UnloadUnusedAssetsOperation;

// An operation run by the preload manager: Perform on the loading thread, then IntegrateTimeSliced
// once per update until it answers true, then IntegrateMainThread once.
class PreloadManagerOperation : public AsyncOperation
{
public:
    enum State
    {
        kQueued = 0,
        kPerformed = 1,
        kDone = 2
    };

    explicit PreloadManagerOperation(MemLabelId label);

    bool IsDone() override { return m_State.load(std::memory_order_acquire) == kDone; }
    float GetProgress() override;
    int32_t GetPriority() override { return m_Priority.load(std::memory_order_relaxed); }
    void SetPriority(int32_t priority) override { m_Priority.store(priority, std::memory_order_relaxed); }
    bool GetAllowSceneActivation() override { return true; }
    void SetAllowSceneActivation(bool) override {}

    // Called after main-thread integration with the times in milliseconds.
    virtual void ReportTimings(double /*performMs*/, double /*integrateMs*/, double /*timeSlicedMs*/,
        double /*totalMs*/)
    {
    }
    // Loading thread.
    virtual void Perform() = 0;
    // Main thread, within the budget; true when the time-sliced work is done.
    virtual bool IntegrateTimeSliced(int32_t budgetMs) = 0;
    // Main thread, once, after the time-sliced work and only when activation is allowed.
    virtual void IntegrateMainThread() = 0;
    // True makes the next preload update finish every queued operation.
    virtual bool MustCompleteNextFrame() { return false; }
    // False holds the loading thread after Perform until this operation is integrated.
    virtual bool CanLoadWhileIntegrating() { return true; }
    virtual const char* GetDebugName() { return ""; }

    State GetState() const { return State(m_State.load(std::memory_order_acquire)); }
    int32_t GetLoadingState() override { return int32_t(GetState()); }
    uint64_t GetPerformStartTicks() const { return m_PerformStart; }
    uint64_t GetPerformTicks() const { return m_PerformTicks; }
    uint64_t GetIntegrateTicks() const { return m_IntegrateTicks; }

protected:
    // Written by the loading thread during Perform, read by any thread.
    float* GetProgressTarget() { return &m_Progress; }
    void SetProgress(float progress);

private:
    friend class PreloadManager;

    std::atomic<int32_t> m_State;
    uint64_t m_PerformStart;
    uint64_t m_IntegrateTicks;
    uint64_t m_PerformTicks;
    std::atomic<int32_t> m_Priority;
    float m_Progress;
};

class PreloadManager : public Thread
{
public:
    // Bits of UpdateStep's options.
    enum
    {
        // Do not start the thread; integrate whether or not activation is allowed.
        kUpdateStepForce = 1,
        // Integrate whether or not activation is allowed.
        kUpdateStepIgnoreActivation = 2,
    };
    static constexpr size_t kLoadingThreadTempAllocatorSize = 256 * 1024;
    static constexpr const char* kStackSizeBootOption = "preload-manager-thread-stack-size";

    PreloadManager();
    ~PreloadManager();

    // Takes a reference to the operation and queues it.
    void AddToQueue(PreloadManagerOperation* operation);
    // Main thread, once per frame.
    void UpdatePreloading();
    // One integration step of the first taken operation; true when it completed.
    bool UpdateStep(int32_t options, int32_t budgetMs);
    // Main thread: returns once every queued operation is integrated.
    void WaitForAllAsyncOperationsToComplete();
    bool HasPendingOperations();
    // Finishes the operation under way, cancels the ones never started, ends the thread.
    void Shutdown();

    // Creates the operation, queues it at once and returns the creator's reference.
    UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool includeScriptReferences, bool forceUnload);

    // The main thread's integration budget per frame for a loading-thread priority.
    static int32_t GetBudgetForPriority(int32_t priority);

    // Held, the loading thread pauses before its next operation.
    Mutex& GetPauseMutex() { return m_PauseMutex; }

    // Frame-locked loading (runs on a virtual clock): each update waits for the loading thread to finish
    // reading the operation next in line and integrates it without a time budget, so that what a frame
    // sees of a load does not depend on how fast the machine reads.
    static void SetFrameLocked(bool locked);
    static bool IsFrameLocked();

private:
    static void* LoadingThreadMain(void* userData);
    void EnsureThreadStarted();
    void RunNextOperation();
    void UpdateFrameLocked();

    Semaphore m_WorkSemaphore;
    Semaphore m_IntegratedSemaphore;
    Mutex m_QueueMutex;
    // Operations queued or integrating, read without the lock by the per-frame update.
    std::atomic<size_t> m_OperationCount{0};
    Mutex m_PauseMutex;
    dynamic_array<PreloadManagerOperation*> m_Queue;
    dynamic_array<PreloadManagerOperation*> m_Integrating;
    void* m_ScriptingDomain;
};

PreloadManager& GetPreloadManager();
PreloadManager* GetPreloadManagerPtr();
void DestroyPreloadManager();
