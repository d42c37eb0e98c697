/*
 * Runs script-defined jobs and keeps the records that describe them. New records go into one
 * registry guarded by a read-write lock, and a callback before the domain unloads empties it. To
 * execute, the first job's record selects the method, each job's data is patched in place, and
 * control goes either to a compiled entry or through a managed invocation, inside a job context in
 * both cases. Jobs point to their records directly, so a record must outlive the jobs that use it.
 */
#include "Runtime/Export/Jobs/ManagedJobs.h"

#include <csetjmp>
#include <cstring>

#include "Runtime/Allocator/ManagedTempMemScope.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobContext.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/ScriptingArguments.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // The lock guards the list only. ExecuteManagedJob reads the records through the job's own
    // pointer without taking it.
    struct JobReflectionRegistry
    {
        ReadWriteSpinLock lock;
        dynamic_array<JobReflectionRecord*> records{kMemDynamicArray};
    };
    JobReflectionRegistry* s_JobReflectionRegistry = nullptr;
    bool s_CompiledJobEntriesEnabled = true;

    JobReflectionRegistry& ReflectionRegistry()
    {
        // Made during static initialisation, before any thread runs jobs.
        if (s_JobReflectionRegistry == nullptr)
            s_JobReflectionRegistry = new JobReflectionRegistry();
        return *s_JobReflectionRegistry;
    }

    void RegisterReleaseJobReflectionRecords(void*)
    {
        GlobalCallbacks::Get().beforeDomainUnload.Register(&ReleaseJobReflectionRecords);
    }
    void UnregisterReleaseJobReflectionRecords(void*)
    {
        GlobalCallbacks::Get().beforeDomainUnload.Unregister(&ReleaseJobReflectionRecords);
    }
    RegisterRuntimeInitializeAndCleanup s_ManagedJobsRegistration(&RegisterReleaseJobReflectionRecords,
        &UnregisterReleaseJobReflectionRecords, 0);
    // Forces the registry to exist during static initialisation; otherwise two threads could both
    // find it null on first use and each make one.
    [[maybe_unused]] const bool s_JobReflectionRegistryMade = (ReflectionRegistry(), true);

    // The compiled call, kept apart from every object with a destructor: an abort jumps back here.
    void CallCompiledJobEntry(void* entry, const ManagedJobData* jobs, int jobCount, void* a, void* b,
        std::jmp_buf& jump)
    {
        // The first pass returns 0 and goes on to the call. An abort arrives here with a non-zero
        // value, and the plain return lets the caller close its scopes and leave the job context.
        if (setjmp(jump) != 0)
            return;
        switch (jobCount)
        {
            case 1: reinterpret_cast<CompiledJobEntry1>(entry)(jobs[0].jobData, a, b, nullptr, -1); break;
            case 2:
                reinterpret_cast<CompiledJobEntry2>(entry)(jobs[0].jobData, jobs[1].jobData, a, b, nullptr, -1);
                break;
            // Stands for exactly three jobs, because ExecuteManagedJob has already turned away
            // other counts.
            default:
                reinterpret_cast<CompiledJobEntry3>(
                    entry)(jobs[0].jobData, jobs[1].jobData, jobs[2].jobData, a, b, nullptr, -1);
                break;
        }
    }

    ScriptingObjectPtr JobMethodTarget(const JobMethodHolder& holder)
    {
        // This must be tested first: for kind 2 the handle is an object address, which the 32-bit
        // cast below would cut short.
        if (holder.kind == 2)
            return reinterpret_cast<ScriptingObjectPtr>(holder.handle);
        if (holder.handle == -1)
            return nullptr;
        return ScriptingApi::GCHandleTarget(uint32_t(holder.handle));
    }
}

JobReflectionRecord::JobReflectionRecord() : deferredArrayOffsets(kMemNativeArray), threadIndexOffsets(kMemNativeArray)
{
}

// The registry owns the record, so callers must not delete it. It is listed before being filled
// in; its default handles of -1 mean that releasing it in that state frees no GC handle.
JobReflectionRecord* CreateJobReflectionRecord()
{
    JobReflectionRecord* record = LUDEX_NEW(JobReflectionRecord, kMemNativeArray)();
    JobReflectionRegistry& registry = ReflectionRegistry();
    registry.lock.WriteLock();
    registry.records.push_back(record);
    registry.lock.WriteUnlock();
    return record;
}

size_t GetJobReflectionRecordCount()
{
    JobReflectionRegistry& registry = ReflectionRegistry();
    registry.lock.ReadLock();
    const size_t count = registry.records.size();
    registry.lock.ReadUnlock();
    return count;
}

void ReleaseJobReflectionRecords()
{
    // The count takes and drops the read lock by itself, before the write lock is taken below.
    if (GetJobReflectionRecordCount() == 0)
        return;
    // Pending batched jobs may still point to these records, so they are kicked before any record
    // is freed. There may be no batch at all.
    if (JobBatch* batch = GetBatchedJobs())
        batch->KickJobs();
    JobReflectionRegistry& registry = ReflectionRegistry();
    registry.lock.WriteLock();
    for (JobReflectionRecord* record : registry.records)
    {
        for (JobReflectionRecord::ExecuteKind& kind : record->kinds)
        {
            // Kind 2 holds an object address, not a GC handle, and -1 means none; neither may be
            // passed to GCHandleFree.
            if (kind.holder.kind != 2 && kind.holder.handle != -1)
            {
                uint32_t handle = uint32_t(kind.holder.handle);
                ScriptingApi::GCHandleFree(&handle);
            }
            kind.holder.handle = -1;
        }
        LUDEX_DELETE(record, kMemNativeArray);
    }
    // The registry itself stays, so records can be created again afterwards.
    registry.records.clear_dealloc();
    registry.lock.WriteUnlock();
}

void PatchDeferredJobArrays(const JobReflectionRecord& reflection, void* jobData)
{
    char* data = static_cast<char*>(jobData);
    for (uint32_t offset : reflection.deferredArrayOffsets)
    {
        // The pointer is copied out with memcpy because the offset need not be aligned for a
        // 64-bit read.
        uint64_t pointer;
        std::memcpy(&pointer, data + offset, sizeof(pointer));
        // Bit 0 is a tag, not part of the address: 0x1001 means the 12 bytes at 0x1000, an 8-byte
        // pointer and a 4-byte length, replace the field. An even pointer is left as it is.
        if (pointer & 1)
            std::memcpy(data + offset, reinterpret_cast<const void*>(pointer & ~uint64_t(1)), 12);
    }
}

void ExecuteManagedJob(const ManagedJobData* jobs, int jobCount, int kind, void* argumentA, void* argumentB)
{
    // Calls with bad arguments return silently, before a context is entered, so there is nothing
    // to leave.
    if (jobs == nullptr || jobCount < 1 || jobCount > 3 || kind < 0 || kind >= JobReflectionRecord::kExecuteKindCount)
        return;
    // With several jobs, the first one's record decides the method and entry for all of them; the
    // others supply only their data and patch offsets.
    const JobReflectionRecord::ExecuteKind& execute = jobs[0].reflection->kinds[kind];
    void* entry = s_CompiledJobEntriesEnabled ? execute.compiledEntry : nullptr;

    JobContextScope context;
    context.Enter(entry != nullptr ? kJobContextCompiledCode : kJobContextManagedCall);
    const int32_t threadIndex = GetJobThreadIndex();
    for (int i = 0; i < jobCount; ++i)
    {
        const JobReflectionRecord& reflection = *jobs[i].reflection;
        char* data = static_cast<char*>(jobs[i].jobData);
        // The index is written into the job data itself, so it must happen before the job code
        // runs.
        for (uint32_t offset : reflection.threadIndexOffsets)
            std::memcpy(data + offset, &threadIndex, sizeof(threadIndex));
        PatchDeferredJobArrays(reflection, jobs[i].jobData);
    }

    if (entry != nullptr)
    {
        // This path has no ScriptingThreadScope to provide temporary memory, so it opens its own
        // scope.
        ManagedTempMemScope temporaryMemory(true);
        // Without a slot (all in use) the jump target is this call's own: slot 0's buffer belongs to
        // the thread that holds it, and an abort there must not land on this stack.
        std::jmp_buf unslotted;
        const int32_t value = context.GetValue();
        std::jmp_buf& jump = (value & kJobContextHasSlot) ? GetJobContextJumpBuffer(value) : unslotted;
        CallCompiledJobEntry(entry, jobs, jobCount, argumentA, argumentB, jump);
    }
    else
    {
        // The thread scope lends the job its temporary memory.
        ScriptingThreadScope thread(jobs[0].reflection->domain);
        ScriptingInvocation invocation(execute.method);
        invocation.object = JobMethodTarget(execute.holder);
        // The arguments must follow the order of the compiled entries: data pointers, then A, B,
        // null and -1.
        for (int i = 0; i < jobCount; ++i)
            invocation.AddPointer(jobs[i].jobData);
        invocation.AddIntPtr(argumentA);
        invocation.AddIntPtr(argumentB);
        invocation.AddPointer(nullptr);
        invocation.AddInt(-1);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
    context.Leave();
}

void SetCompiledJobEntriesEnabled(bool enabled)
{
    // ExecuteManagedJob reads the switch once per call, so a job already past that point keeps the
    // path it chose.
    s_CompiledJobEntriesEnabled = enabled;
}
