// Jobs defined by scripts: plain data with an execute method, run on any thread inside a job
// context, through a natively compiled entry point when the job type has one, else through a
// managed call.
#pragma once

#include <cstdint>

#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

// Compiled entry points take the job data pointers (one to three), then A, B, null and -1.
typedef void (*CompiledJobEntry1)(void*, void*, void*, void*, int32_t);
typedef void (*CompiledJobEntry2)(void*, void*, void*, void*, void*, int32_t);
typedef void (*CompiledJobEntry3)(void*, void*, void*, void*, void*, void*, int32_t);

// Where the execute method's target comes from: a GC handle, or (kind 2) the object itself in
// `handle`; handle -1 means no target.
struct JobMethodHolder
{
    int64_t handle = -1;
    int32_t kind = 0;
};

struct JobReflectionRecord
{
    static constexpr int kExecuteKindCount = 3;
    struct ExecuteKind
    {
        JobMethodHolder holder;
        ScriptingMethodPtr method = nullptr;
        void* compiledEntry = nullptr;
    };

    JobReflectionRecord();
    // Byte offsets in the job data of deferred-array fields ({pointer, int32 length}) and of int32
    // thread-index fields.
    dynamic_array<uint32_t> deferredArrayOffsets;
    dynamic_array<uint32_t> threadIndexOffsets;
    ExecuteKind kinds[kExecuteKindCount];
    ScriptingDomainPtr domain = nullptr;
};

struct ManagedJobData
{
    void* jobData;
    JobReflectionRecord* reflection;
};

// A new record (label NativeArray) held by the registry until the managed domain unloads.
JobReflectionRecord* CreateJobReflectionRecord();
size_t GetJobReflectionRecordCount();
// Before the domain unloads: kicks pending batched jobs, releases the records' GC handles and frees
// them.
void ReleaseJobReflectionRecords();

// A deferred-array field whose pointer has bit 0 set takes the 12-byte record at that address.
void PatchDeferredJobArrays(const JobReflectionRecord& reflection, void* jobData);

// Runs one invocation of `kind`'s execute method over 1 to 3 jobs; A and B are passed through.
void ExecuteManagedJob(const ManagedJobData* jobs, int jobCount, int kind, void* argumentA, void* argumentB);

// Compiled entry points are used while on (the default).
void SetCompiledJobEntriesEnabled(bool enabled);
