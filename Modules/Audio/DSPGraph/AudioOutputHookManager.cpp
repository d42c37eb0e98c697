/*
 * Takes output jobs through add, Initialize run, end and Dispose run. The Post methods wrap a
 * request in a queue node, and ProcessCommands drains that queue and applies it to m_Jobs. An
 * ended job leaves the table at once, but its data and allocation list wait in a second queue
 * until ProcessEndedJobs runs its Dispose job. Synchronize therefore comes before
 * ProcessEndedJobs, as in OnEngineCleanup. Nodes of both queues are drawn from one shared pool.
 */
#include "Modules/Audio/DSPGraph/AudioOutputHookManager.h"

#include <cstring>

#include "Modules/Audio/DSPGraph/DSPGraph.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    constexpr int kOutputHookHandlePrefill = 128;
    constexpr size_t kJobTableGrowth = 4;

    RuntimeStatic<AudioOutputHookManager, true> s_AudioOutputHookManager(kMemAudio, 16, "Audio",
        "AudioOutputHookManager");

    // Initialize and Dispose runs both go through here as a batch of one job. The mode travels by
    // value in a pointer-sized argument, so it points at nothing and must not be dereferenced.
    void RunOutputJob(JobReflectionRecord* reflection, void* data, void* extra, int32_t mode)
    {
        const ManagedJobData job = {data, reflection};
        ExecuteManagedJob(&job, 1, 0, extra, reinterpret_cast<void*>(intptr_t(mode)));
    }
}

AudioOutputHookManager::AudioOutputHookManager()
    : m_Jobs(kMemAudio)
    , m_CommandQueue(CreateAtomicQueue(kMemAudio))
    , m_EndedQueue(CreateAtomicQueue(kMemAudio))
    , m_NodePool(CreateAtomicQueue(kMemAudio))
    , m_HandleFreeList(LUDEX_NEW(DSPHandleFreeList, kMemAudio)(kOutputHookHandlePrefill, kMemAudio))
    , m_OutputContext{}
    , m_ProcessInline(true)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeDomainUnload.Register(&AudioOutputHookManager::OnEngineCleanup);
    callbacks.exitPlayMode.Register(&AudioOutputHookManager::OnEngineCleanup);
    callbacks.willCleanupEngine.Register(&AudioOutputHookManager::OnEngineCleanup);
    callbacks.playerQuit.Register(&AudioOutputHookManager::OnEngineCleanup);
}

AudioOutputHookManager::~AudioOutputHookManager()
{
    // Unregistered first, because OnEngineCleanup reaches the manager through Get, which must not
    // happen while it is being torn down.
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeDomainUnload.Unregister(&AudioOutputHookManager::OnEngineCleanup);
    callbacks.exitPlayMode.Unregister(&AudioOutputHookManager::OnEngineCleanup);
    callbacks.willCleanupEngine.Unregister(&AudioOutputHookManager::OnEngineCleanup);
    callbacks.playerQuit.Unregister(&AudioOutputHookManager::OnEngineCleanup);
    // Commands never processed: their payloads go with them.
    while (AtomicNode* node = m_CommandQueue->Dequeue())
    {
        LUDEX_FREE(kMemAudio, node->data[1]);
        LUDEX_FREE(kMemAudio, node);
    }
    DestroyAtomicQueue(m_CommandQueue, kMemAudio);
    while (AtomicNode* node = m_EndedQueue->Dequeue())
        LUDEX_FREE(kMemAudio, node);
    DestroyAtomicQueue(m_EndedQueue, kMemAudio);
    while (AtomicNode* node = m_NodePool->Dequeue())
        LUDEX_FREE(kMemAudio, node);
    DestroyAtomicQueue(m_NodePool, kMemAudio);
    LUDEX_DELETE(m_HandleFreeList, kMemAudio);
}

AudioOutputHookManager& AudioOutputHookManager::Get()
{
    return *s_AudioOutputHookManager.Get();
}

AtomicNode* AudioOutputHookManager::TakeNode()
{
    return TakeCleanQueueNode(m_NodePool);
}

void AudioOutputHookManager::ReturnNode(AtomicNode* node)
{
    ReturnCleanQueueNode(m_NodePool, node);
}

void AudioOutputHookManager::PostCommand(int32_t type, void* payload)
{
    AtomicNode* node = TakeNode();
    // The type is stored as the pointer's own value, so a remove is simply 1; ProcessCommands
    // casts it back the same way.
    StoreNodeData(node, 0, reinterpret_cast<void*>(intptr_t(type)));
    StoreNodeData(node, 1, payload);
    m_CommandQueue->Enqueue(node);
}

void AudioOutputHookManager::PostAddJob(DSPHandle handle, JobReflectionRecord* jobReflection, void* jobData)
{
    // The payload belongs to the queued command from here on: ProcessCommands frees it once
    // applied, or the destructor does if the command was never taken.
    AddPayload* payload = static_cast<AddPayload*>(LUDEX_MALLOC(kMemAudio, sizeof(AddPayload)));
    *payload = AddPayload{handle, jobReflection, jobData};
    PostCommand(kAudioOutputJobAdd, payload);
}

void AudioOutputHookManager::PostRemoveJob(DSPHandle handle)
{
    DSPHandle* payload = static_cast<DSPHandle*>(LUDEX_MALLOC(kMemAudio, sizeof(DSPHandle)));
    *payload = handle;
    PostCommand(kAudioOutputJobRemove, payload);
}

void AudioOutputHookManager::Synchronize()
{
    // Reset comes before the post. After it, the reset could wipe out the signal of a thread that
    // had already processed the command, and the wait would not end.
    m_SyncSemaphore.Reset();
    PostCommand(kAudioOutputJobSynchronize, nullptr);
    if (m_ProcessInline)
        ProcessCommands();
    else
        m_SyncSemaphore.WaitForSignal(-1);
}

void AudioOutputHookManager::ProcessCommands()
{
    while (AtomicNode* node = m_CommandQueue->Dequeue())
    {
        const int32_t type = int32_t(reinterpret_cast<intptr_t>(node->data[0]));
        void* payload = node->data[1];
        switch (type)
        {
            case kAudioOutputJobAdd:
            {
                const AddPayload& add = *static_cast<AddPayload*>(payload);
                AddJobInternal(add.handle, add.jobReflection, add.jobData);
                LUDEX_FREE(kMemAudio, payload);
                break;
            }
            case kAudioOutputJobRemove:
                RemoveJobInternal(*static_cast<DSPHandle*>(payload));
                LUDEX_FREE(kMemAudio, payload);
                break;
            case kAudioOutputJobSynchronize:
                // Synchronising does more than flush: it ends each job still in the table, even
                // one added earlier in the same drain. The signal follows the loop, so a woken
                // waiter finds these jobs already in the ended queue.
                for (size_t i = 0; i < m_Jobs.size(); ++i)
                {
                    if (m_Jobs[i].jobReflection != nullptr)
                        EndJob(int32_t(i));
                }
                m_SyncSemaphore.Signal();
                break;
            default: LUDEX_LOG_ERROR("Unknown job command %d", type); break;
        }
        ReturnNode(node);
    }
}

void AudioOutputHookManager::AddJobInternal(DSPHandle handle, JobReflectionRecord* jobReflection, void* jobData)
{
    if (!handle.IsValid())
    {
        LUDEX_LOG_ERROR("Invalid handle passed to AudioOutputHookManager::AddJobInternal");
        return;
    }
    // The search runs on to the end, so the last free slot wins. From an empty table the first add
    // grows it to 4 and takes slot 0; the next adds take 3, 2 and 1, and the fifth grows it to 8
    // and takes slot 4.
    int32_t slot = -1;
    for (size_t i = 0; i < m_Jobs.size(); ++i)
    {
        if (m_Jobs[i].jobReflection == nullptr)
            slot = int32_t(i);
    }
    if (slot < 0)
    {
        slot = int32_t(m_Jobs.size());
        m_Jobs.resize(m_Jobs.size() + kJobTableGrowth,
            JobSlot{nullptr, nullptr, nullptr, GetDSPPlaceholderHandleNode(), -1});
    }
    handle.SetIndex(slot);
    JobSlot& job = m_Jobs[slot];
    job = JobSlot{jobReflection, jobData, nullptr, handle.node, handle.version};
    // Allocations of the Initialize run are listed in the slot itself, for EndJob to pass on. The
    // scope holds a pointer into m_Jobs, so the table must not grow while the job runs; a job that
    // posts another add only queues it.
    DSPJobAllocationScope allocations(&job.allocations);
    RunOutputJob(jobReflection, jobData, m_OutputContext, kAudioOutputJobModeInitialize);
}

void AudioOutputHookManager::RemoveJobInternal(DSPHandle handle)
{
    if (!handle.HasSlot())
    {
        LUDEX_LOG_ERROR("Invalid handle passed to AudioOutputHookManager::RemoveJobInternal");
        return;
    }
    // EndJob needs the index, which it resets to -1 in the handle node, so the node goes back to
    // the free list only afterwards.
    EndJob(handle.Index());
    m_HandleFreeList->Push(handle.node);
}

void AudioOutputHookManager::EndJob(int32_t index)
{
    if (index < 0 || size_t(index) >= m_Jobs.size() || m_Jobs[index].jobReflection == nullptr)
        return;
    // Copied before the slot is cleared: the copy feeds the ended node, while the null
    // jobReflection frees the slot for the next add.
    const JobSlot job = m_Jobs[index];
    m_Jobs[index] = JobSlot{};
    AtomicNode* node = TakeNode();
    StoreNodeData(node, 0, job.jobReflection);
    StoreNodeData(node, 1, job.jobData);
    StoreNodeData(node, 2, job.allocations);
    m_EndedQueue->Enqueue(node);
    DSPHandle handle{job.handleNode, job.handleVersion};
    if (handle.HasSlot())
    {
        // Handle copies share this node, so dropping the index and raising the version here makes
        // each copy with the old version stale.
        handle.node->index.store(-1, std::memory_order_release);
        handle.node->version.fetch_add(1, std::memory_order_acq_rel);
    }
}

void AudioOutputHookManager::ProcessEndedJobs()
{
    while (AtomicNode* node = m_EndedQueue->Dequeue())
    {
        JobReflectionRecord* reflection = static_cast<JobReflectionRecord*>(node->data[0]);
        void* jobData = node->data[1];
        DSPAllocationRecord* list = static_cast<DSPAllocationRecord*>(node->data[2]);
        {
            // The scope works on the local list head, so what the Dispose job frees or allocates
            // shows up in list. The inner block closes the scope before the list is counted;
            // whatever remains is a leak of the job.
            DSPJobAllocationScope allocations(&list);
            RunOutputJob(reflection, jobData, nullptr, kAudioOutputJobModeDispose);
        }
        const uint32_t leaked = CountDSPAllocations(list);
        if (leaked > 0)
        {
            LUDEX_LOG_WARNING("%u leaked output job allocations", leaked);
            FreeDSPAllocationList(list);
        }
        // Freed last, as the Dispose run still reads the job data.
        LUDEX_FREE(kMemAudio, jobData);
        ReturnNode(node);
    }
}

void AudioOutputHookManager::OnEngineCleanup()
{
    AudioOutputHookManager& manager = Get();
    // Two rounds, because a Dispose job run by the first may itself post commands; the second
    // round applies those and disposes what they leave. The graphs follow once the output jobs are
    // gone, and the Exists test keeps clean-up from creating a factory just to empty it.
    manager.Synchronize();
    manager.ProcessEndedJobs();
    manager.Synchronize();
    manager.ProcessEndedJobs();
    if (DSPGraphFactory::Exists())
        DSPGraphFactory::Get().DisposeAllGraphs();
}
