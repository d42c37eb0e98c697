// Script jobs attached to the audio output (output hooks): initialised when added, disposed (with a
// check of what they leaked) once removed. Additions and removals arrive as commands on a lock-free
// queue, processed on the thread that synchronises. The manager also ends every output job and
// disposes every DSP graph when the engine cleans up (domain unload, leaving play mode, engine
// clean-up and quit).
#pragma once

#include <cstdint>

#include "Modules/Audio/DSPGraph/DSPGraphHandles.h"
#include "Runtime/Export/Jobs/ManagedJobs.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/dynamic_array.h"

enum AudioOutputJobCommand : int32_t
{
    kAudioOutputJobAdd = 0,
    kAudioOutputJobRemove = 1,
    kAudioOutputJobSynchronize = 2,
};

// Modes of the output job runs.
enum AudioOutputJobMode : int32_t
{
    kAudioOutputJobModeDispose = 3,
    kAudioOutputJobModeInitialize = 4,
};

class AudioOutputHookManager
{
public:
    struct JobSlot
    {
        JobReflectionRecord* jobReflection = nullptr;  // null: free
        void* jobData = nullptr;
        DSPAllocationRecord* allocations = nullptr;
        DSPHandleNode* handleNode = nullptr;
        int32_t handleVersion = 0;
    };

    AudioOutputHookManager();
    ~AudioOutputHookManager();
    AudioOutputHookManager(const AudioOutputHookManager&) = delete;
    AudioOutputHookManager& operator=(const AudioOutputHookManager&) = delete;

    static AudioOutputHookManager& Get();

    // A handle for a job to add (the script-facing side's job).
    DSPHandle AllocateJobHandle() { return m_HandleFreeList->PopHandle(); }
    // Queue an add (the job data is freed with the audio label after disposal) or a remove; any thread.
    void PostAddJob(DSPHandle handle, JobReflectionRecord* jobReflection, void* jobData);
    void PostRemoveJob(DSPHandle handle);
    void PostCommand(int32_t type, void* payload);

    void AddJobInternal(DSPHandle handle, JobReflectionRecord* jobReflection, void* jobData);
    void RemoveJobInternal(DSPHandle handle);
    void EndJob(int32_t index);
    void ProcessCommands();
    void Synchronize();
    void ProcessEndedJobs();

    static void OnEngineCleanup();

    const dynamic_array<JobSlot>& GetJobs() const { return m_Jobs; }
    // Handed to an output job when it is initialised; the output side fills it.
    void* GetOutputContext() { return m_OutputContext; }

private:
    struct AddPayload
    {
        DSPHandle handle;
        JobReflectionRecord* jobReflection;
        void* jobData;
    };

    AtomicNode* TakeNode();
    void ReturnNode(AtomicNode* node);

    dynamic_array<JobSlot> m_Jobs;
    AtomicQueue* m_CommandQueue;
    AtomicQueue* m_EndedQueue;
    AtomicQueue* m_NodePool;
    DSPHandleFreeList* m_HandleFreeList;
    alignas(16) unsigned char m_OutputContext[32];
    Semaphore m_SyncSemaphore;
    bool m_ProcessInline;
};
