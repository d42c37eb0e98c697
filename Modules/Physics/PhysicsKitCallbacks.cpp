/*
 * Connects the physics and cloth kits to the engine's memory, log and job system. Kit tasks go in
 * through the dispatcher and run as jobs; a step's completion task ends the chain by setting a
 * flag that the waiting thread polls while it helps with jobs. Reports share one formatter and one
 * logging routine, and physics reports also obey a switch on the physics manager.
 */
#include "Modules/Physics/PhysicsKitCallbacks.h"

#include <cstdio>
#include <cstring>

#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    const char* const kClothSource = "Modules/Cloth/ClothManager";

    // Made on first use under the physics label; the shutdown pass frees it.
    RuntimeStatic<ClothKitCallbacks> s_ClothKitCallbacks(kMemPhysics, 16, "Physics", "ClothKitCallbacks");

    // The release must follow the run and be the last use of the task: it lets the continuation
    // proceed, and a completion task may be prepared again by the waiting thread as soon as it is
    // released.
    void RunKitTaskJob(void* userData)
    {
        physx::PxBaseTask* task = static_cast<physx::PxBaseTask*>(userData);
        task->run();
        task->release();
    }

    // Logs a kit report: code 1 also as a plain entry, then every code as an error at the kit's file.
    void LogKitReport(physx::PxErrorCode::Enum code, const char* prefix, const char* message, const char* file,
        int line, const char* source)
    {
        char text[10240];
        FormatKitMessage(text, prefix, message);
        if (code == physx::PxErrorCode::eDEBUG_INFO)
            LogMessageWithMode(text, kLogModeLog, source, 0, 0);
        LogMessageWithMode(text, kLogModeError, file ? file : "", line, 0);
    }
}

void FormatKitMessage(char (&buffer)[10240], const char* prefix, const char* message)
{
    std::snprintf(buffer, sizeof(buffer), "%s%s", prefix, message ? message : "");
}

void* NovodexAllocator::allocate(size_t size, const char*, const char*, int)
{
    // The kit requires 16-byte aligned memory. deallocate must use the same label as this call.
    return MallocInternal(size, 16, kMemPhysics, kAllocateOptionNone, kPhysicsManagerSource, __LINE__);
}

void NovodexAllocator::deallocate(void* ptr)
{
    FreeWithLabel(ptr, kMemPhysics);
}

void ErrorStream::reportError(physx::PxErrorCode::Enum code, const char* message, const char* file, int line)
{
    // These two warning kinds are dropped before any formatting.
    if (code == physx::PxErrorCode::eDEBUG_WARNING || code == physx::PxErrorCode::ePERF_WARNING)
        return;
    // Until the scene registry is initialised there is no switch to ask, so early reports are
    // logged. The same happens later if no manager exists.
    if (GetPhysicsSceneRegistry().initialised)
    {
        const PhysicsManager* manager = GetPhysicsManager();
        if (manager && !manager->GetReportKitErrors())
            return;
    }
    LogKitReport(code, "[Physics.PhysX] ", message, file, line, kPhysicsManagerSource);
}

void PhysxJobDispatcher::submitTask(physx::PxBaseTask& task)
{
    // Without a job system the task runs at once, on the submitting thread.
    if (!JobQueueExists())
    {
        RunKitTaskJob(&task);
        return;
    }
    ScheduleJobWithoutFence(&RunKitTaskJob, &task, kJobFlagImmediate);
}

physx::PxU32 PhysxJobDispatcher::getWorkerCount() const
{
    // With 4 workers the kit is told 5; with none, or a negative count, it is told 1, so the
    // answer is never 0.
    const int workers = GetJobQueueWorkerThreadCount();
    return physx::PxU32(workers > 0 ? workers : 0) + 1;
}

// Needed before each step: with m_Done still true from the last one, WaitForCompletion would
// return at once. The single reference is the one whose removal makes the kit submit the task.
void CompletionTask::Prepare(physx::PxScene& scene)
{
    mTm = scene.getTaskManager();
    mRefCount.store(1, std::memory_order_release);
    mCont = nullptr;
    m_Ran = false;
    m_Done.store(false, std::memory_order_release);
    m_Scene = &scene;
}

void CompletionTask::WaitForCompletion()
{
    // Helping with queued jobs keeps the wait from stalling when no worker is free. The acquire
    // load pairs with the release store in release().
    while (!m_Done.load(std::memory_order_acquire))
        if (!ExecuteOneJobQueueJob())
            Thread::Yield();
}

// The done flag is left as it was, so IsDone still answers for the last step.
void CompletionTask::Reset()
{
    mTm = nullptr;
    mCont = nullptr;
    mRefCount.store(0, std::memory_order_release);
    m_Scene = nullptr;
}

void* ClothAllocator::allocate(size_t size, const char*, const char*, int)
{
    return MallocInternal(size, 16, kMemPhysics, kAllocateOptionNone, kClothSource, __LINE__);
}

void ClothAllocator::deallocate(void* ptr)
{
    FreeWithLabel(ptr, kMemPhysics);
}

void ClothErrorStream::reportError(physx::PxErrorCode::Enum code, const char* message, const char* file, int line)
{
    if (code == physx::PxErrorCode::eDEBUG_WARNING || code == physx::PxErrorCode::ePERF_WARNING)
        return;
    LogKitReport(code, "[Cloth.NvCloth] ", message, file, line, kClothSource);
}

// The unnamed flag is not written, so the kit keeps its own setting for ignoring the assertion.
void ClothAssertHandler::operator()(const char* expression, const char* file, int line, bool&)
{
    char text[10240];
    FormatKitMessage(text, "[Cloth.NvCloth] ", expression);
    LogMessageWithMode(text, kLogModeLog, kClothSource, 0, 0);
    LogMessageWithMode(text, kLogModeError, file ? file : "", line, 0);
}

PhysicsKitObjects& GetPhysicsKitObjects()
{
    // Only the pointer is static, so no destructor runs at exit and kit objects that go late can
    // still reach their allocator and dispatcher.
    static PhysicsKitObjects* s_Objects = new PhysicsKitObjects();
    return *s_Objects;
}

ClothKitCallbacks& GetClothKitCallbacks()
{
    return *s_ClothKitCallbacks;
}

RuntimeStaticBase& GetClothKitCallbacksHolder()
{
    // Returns the holder without dereferencing it, so asking for it does not create the callbacks.
    return s_ClothKitCallbacks;
}
