// The engine's side of the physics kit's callback interfaces: memory through the memory manager,
// kit reports into the log, kit tasks on the job system, and the task that tells the main thread
// that a step is done. The cloth callbacks are kept for a cloth solver (none is built).
#pragma once

#include <atomic>

#include "Platform/PhysicsKit/PxKit.h"

class NovodexAllocator : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};

class ErrorStream : public physx::PxErrorCallback
{
public:
    void reportError(physx::PxErrorCode::Enum code, const char* message, const char* file, int line) override;
};

class PhysxJobDispatcher : public physx::PxCpuDispatcher
{
public:
    void submitTask(physx::PxBaseTask& task) override;
    // The job workers and the main thread, which runs kit tasks while it waits.
    physx::PxU32 getWorkerCount() const override;
};

class CompletionTask : public physx::PxLightCpuTask
{
public:
    void run() override { m_Ran = true; }
    const char* getName() const override { return "Completion Task"; }
    // The continuation first; done is published last, so the waiting thread may prepare the task
    // again as soon as it sees it.
    void release() override
    {
        PxLightCpuTask::release();
        m_Done.store(m_Ran, std::memory_order_release);
    }
    // Before a step: the scene's task manager, one reference, no continuation, not done.
    void Prepare(physx::PxScene& scene);
    // Runs pending jobs (or yields) on the calling thread until the task has run.
    void WaitForCompletion();
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    // Back to a plain task with no task manager.
    void Reset();

private:
    std::atomic<bool> m_Done{false};
    bool m_Ran = false;
    physx::PxScene* m_Scene = nullptr;
};

class ClothAllocator : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};

class ClothErrorStream : public physx::PxErrorCallback
{
public:
    void reportError(physx::PxErrorCode::Enum code, const char* message, const char* file, int line) override;
};

class ClothAssertHandler : public physx::PxAssertHandler
{
public:
    void operator()(const char* expression, const char* file, int line, bool& ignore) override;
};

// The kit set-up record, made on first use; it outlives the kit objects it hands out.
struct PhysicsKitObjects
{
    PhysxJobDispatcher dispatcher;
    ErrorStream errorStream;
    NovodexAllocator allocator;
    physx::PxFoundation* foundation = nullptr;
    physx::PxPhysics* physics = nullptr;
    physx::PxCooking* cooking = nullptr;
    void* visualDebuggerTransport = nullptr;
    physx::PxPvd* visualDebugger = nullptr;
};

PhysicsKitObjects& GetPhysicsKitObjects();
// The kit's physics object, null when 3D physics is unavailable.
inline physx::PxPhysics* GetPhysicsKit()
{
    return GetPhysicsKitObjects().physics;
}

struct ClothKitCallbacks
{
    ClothAllocator allocator;
    ClothErrorStream errorStream;
    ClothAssertHandler assertHandler;
};
ClothKitCallbacks& GetClothKitCallbacks();
class RuntimeStaticBase;
RuntimeStaticBase& GetClothKitCallbacksHolder();

// Formats "<prefix>%s" into the kit message buffer (10,240 bytes, cut to 10,239 characters).
void FormatKitMessage(char (&buffer)[10240], const char* prefix, const char* message);
