/*
 * Carries a mesh's vertex bytes from a file into device buffers through pooled, reference-counted
 * commands. A caller takes a cleared command from Acquire, fills it and passes it to Schedule;
 * ProcessCallback then prepares the bytes and UploadCallback makes the buffers. The state leaves
 * kPending through one compare-exchange, so either the pipeline or Abandon wins, and that decides
 * who owns the buffers. The mesh and the pipeline each hold a reference, and the last Release puts
 * the command back on the shared list.
 */
#include "Runtime/Graphics/Mesh/MeshAsyncUpload.h"

#include <atomic>
#include <limits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/AsyncUploadUpdate.h"
#include "Runtime/Jobs/CappedSemaphore.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // The free list of commands. Commands keep their strings and arrays while pooled, so streaming
    // many meshes allocates nothing once the list holds enough of them; every command made is
    // remembered so that shutdown frees them all.
    struct MeshAsyncUploadCommandList
    {
        static constexpr int kPrefill = 32;

        // Make locks the mutex and appends to all, which works here because every member is
        // constructed before the body runs.
        MeshAsyncUploadCommandList() : stack(CreateAtomicStack()), all(kMemGfxDevice)
        {
            for (int i = 0; i < kPrefill; ++i)
                stack->Push(Make());
        }
        // The nodes are popped first so the stack is empty when it is destroyed. Deletion goes
        // through all rather than the stack, so commands still in use are freed too and must not
        // be touched afterwards.
        ~MeshAsyncUploadCommandList()
        {
            while (stack->Pop() != nullptr)
            {
            }
            for (MeshAsyncUploadCommand* command : all)
                LUDEX_DELETE(command, kMemGfxDevice);
            DestroyAtomicStack(stack);
        }
        MeshAsyncUploadCommandList(const MeshAsyncUploadCommandList&) = delete;
        MeshAsyncUploadCommandList& operator=(const MeshAsyncUploadCommandList&) = delete;

        // The new command is not on the stack yet: the caller either pushes it or hands it out.
        // The lock covers only the array, not the allocation.
        MeshAsyncUploadCommand* Make()
        {
            MeshAsyncUploadCommand* command = LUDEX_NEW(MeshAsyncUploadCommand, kMemGfxDevice)();
            Mutex::AutoLock lock(mutex);
            all.push_back(command);
            return command;
        }
        // Counts commands made, whether pooled or in use, so the number does not fall when one is
        // released.
        int Count()
        {
            Mutex::AutoLock lock(mutex);
            return int(all.size());
        }

        AtomicStack* stack;
        Mutex mutex;
        dynamic_array<MeshAsyncUploadCommand*> all;
        // Released whenever a command finishes or fails; one unit at most, each waiter checks its own
        // command's state.
        CappedSemaphore semaphore{1};
    };

    std::atomic<MeshAsyncUploadCommandList*> s_List{nullptr};
    std::atomic<int> s_WaitLimitMs{10000};

    // Creates the list on first use without a lock. Threads that race here may each build one, but
    // the exchange lets a single list in.
    MeshAsyncUploadCommandList& GetList()
    {
        MeshAsyncUploadCommandList* list = s_List.load(std::memory_order_acquire);
        if (list != nullptr)
            return *list;
        MeshAsyncUploadCommandList* created = LUDEX_NEW(MeshAsyncUploadCommandList, kMemGfxDevice)();
        if (s_List.compare_exchange_strong(list, created, std::memory_order_acq_rel))
            return *created;
        // Another thread installed its list first. The failed exchange has written that pointer
        // into list, so the spare one is deleted and the winner returned.
        LUDEX_DELETE(created, kMemGfxDevice);
        return *list;
    }

    void CreateList(void*)
    {
        GetList();
    }

    void DestroyList(void*)
    {
        // The pointer is taken out before the delete, so a later GetList builds a new list instead
        // of returning the freed one.
        MeshAsyncUploadCommandList* list = s_List.exchange(nullptr, std::memory_order_acq_rel);
        LUDEX_DELETE(list, kMemGfxDevice);
    }

    RegisterRuntimeInitializeAndCleanup s_ListRegistration(CreateList, DestroyList, 0);

    void ClearLayout(VertexData& layout)
    {
        layout.SetChannelsAndCount(VertexChannelsInfo{}, 0);
    }

    // The bytes to upload, copied for the mesh's collision cooking when it asked for them.
    void KeepVertexBytes(MeshAsyncUploadCommand& command)
    {
        // finalData must already be in the device layout: both callers come here after any swap
        // and conversion.
        if (command.keepVertexBytes && command.finalData != nullptr)
            command.vertexBytes.assign(command.finalData, command.finalData + command.deviceLayout.GetDataSize());
    }

    // Buffers of one description filled with the bytes and named after the mesh; null when the
    // device makes none.
    GfxBuffer* MakeBuffer(GfxDevice& device, const MeshAsyncUploadCommand& command, uint64_t size, uint32_t stride,
        uint32_t target, const void* data)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.stride = stride;
        desc.target = target;
        desc.usage = command.dynamicUsage;
        desc.extra = command.uploadOption;
        GfxBuffer* buffer = device.CreateBuffer(desc);
        if (buffer == nullptr)
            return nullptr;
        // The bytes live in the upload manager's ring buffer, which is reused once this returns.
        device.UpdateBuffer(buffer, data, 0);
        device.SetBufferName(buffer, command.meshName.c_str());
        return buffer;
    }

    void MakeBuffers(GfxDevice& device, MeshAsyncUploadCommand& command)
    {
        const VertexData& layout = command.deviceLayout;
        for (int s = 0; s < int(kVertexStreamCount); ++s)
        {
            const StreamInfo& stream = layout.GetStream(s);
            if (stream.channelMask == 0 || layout.GetVertexCount() == 0)
                continue;
            // Streams are cut from one block by the device layout's offsets. With 100 vertices, a
            // stream of stride 24 at offset 0 uploads bytes 0 to 2399. The cast makes the product
            // 64-bit, so it cannot wrap at 32 bits.
            command.vertexBuffers[s] = MakeBuffer(device, command, uint64_t(layout.GetVertexCount()) * stream.stride,
                stream.stride, kGfxBufferTargetVertex, command.finalData + stream.offset);
        }
        // Index bytes come from the command's own array, not from the block that was read. An
        // empty array leaves indexBuffer null.
        if (!command.indexData.empty())
            command.indexBuffer = MakeBuffer(device, command, command.indexData.size(), command.indexStride,
                kGfxBufferTargetIndex, command.indexData.data());
    }

    // Each slot ends up null even without a device, when there is nothing left to delete the
    // buffers with.
    void DeleteBuffers(GfxDevice* device, MeshAsyncUploadCommand& command)
    {
        for (GfxBuffer*& buffer : command.vertexBuffers)
        {
            if (buffer != nullptr && device != nullptr)
                device->DeleteBuffer(buffer);
            buffer = nullptr;
        }
        if (command.indexBuffer != nullptr && device != nullptr)
            device->DeleteBuffer(command.indexBuffer);
        command.indexBuffer = nullptr;
    }

    // Moves the command from kPending to the given state and tells whether it did. False means
    // Abandon came first, and the state stays kAbandoned. Call it before Release, since the
    // command may be reused once its last reference is gone.
    bool Finish(MeshAsyncUploadCommand& command, MeshAsyncUploadCommand::State state)
    {
        int32_t expected = MeshAsyncUploadCommand::kPending;
        const bool finished = command.state.compare_exchange_strong(expected, state, std::memory_order_acq_rel);
        // Signalled after the state change, so a waiter woken by it finds the new state, and
        // signalled even when the exchange failed.
        GetList().semaphore.Release(1);
        return finished;
    }

    // The acquire load pairs with the exchange in Finish: a thread that sees the command finished
    // also sees the buffer pointers written before it.
    bool IsPending(const MeshAsyncUploadCommand& command)
    {
        return command.state.load(std::memory_order_acquire) == MeshAsyncUploadCommand::kPending;
    }
}

MeshAsyncUploadCommand::MeshAsyncUploadCommand()
    : AtomicNode(), storedLayout(kMemGfxDevice), deviceLayout(kMemGfxDevice), indexData(kMemGfxDevice)
{
}

void MeshAsyncUploadCommand::SetWaitLimit(int milliseconds)
{
    s_WaitLimitMs.store(milliseconds, std::memory_order_relaxed);
}

int MeshAsyncUploadCommand::GetAllocatedCount()
{
    return GetList().Count();
}

MeshAsyncUploadCommand* MeshAsyncUploadCommand::Acquire()
{
    MeshAsyncUploadCommandList& list = GetList();
    MeshAsyncUploadCommand* command = static_cast<MeshAsyncUploadCommand*>(list.stack->Pop());
    if (command == nullptr)
        command = list.Make();
    // Release pushes a command back as it is, so the last user's values are still here. A field
    // added to the command needs its reset in this block.
    command->fileOffset = 0;
    command->byteSize = 0;
    command->path.clear();
    ClearLayout(command->storedLayout);
    ClearLayout(command->deviceLayout);
    command->indexStride = 2;
    command->indexCount = 0;
    command->dynamicUsage = 0;
    command->uploadOption = 0;
    command->meshName.clear();
    command->meshInstanceID = 0;
    // The slots are forgotten, not deleted: whoever waited for the command must have taken its
    // buffers before releasing it.
    for (GfxBuffer*& buffer : command->vertexBuffers)
        buffer = nullptr;
    command->indexBuffer = nullptr;
    command->needsConversion = false;
    command->swapBytes = false;
    command->readData = nullptr;
    command->finalData = nullptr;
    command->state.store(kPending, std::memory_order_relaxed);
    command->upload = AsyncUploadHandle();
    command->indexData.clear();
    command->keepVertexBytes = false;
    command->vertexBytes.clear();
    command->referenceCount.store(1, std::memory_order_release);
    return command;
}

// Checks the sizes, decides whether a conversion is needed and queues the read. On false the
// pipeline holds no reference, and the caller still has to release its own.
bool MeshAsyncUploadCommand::Schedule(MeshAsyncUploadCommand* command)
{
    // The stored range must hold exactly what the stored layout describes: a smaller one would read
    // the neighbouring data, a larger one leaves bytes no channel describes.
    const uint64_t need = command->storedLayout.GetDataSize();
    // A layout that describes no data is refused as well, even when byteSize is also zero.
    if (need == 0 || need != command->byteSize)
    {
        LUDEX_LOG_ERROR_OBJECT(command->meshInstanceID,
            "async mesh load: the streamed data of %s holds %u bytes where its layout needs %llu; not loaded",
            command->meshName.c_str(), command->byteSize, static_cast<unsigned long long>(need));
        return false;
    }
    // Compares channel and stream descriptions only; a difference in byte order is carried
    // separately by swapBytes.
    command->needsConversion = !VertexData::SameLayout(command->storedLayout.GetChannels(),
        command->storedLayout.GetStreams(), command->deviceLayout.GetChannels(), command->deviceLayout.GetStreams());
    // The converted bytes go right behind the read ones: every conversion write is a byte copy, so
    // they need no alignment of their own.
    const uint64_t extra = command->needsConversion ? command->deviceLayout.GetDataSize() : 0;
    // Read and converted bytes share one block, so their sum is what must fit in 32 bits.
    // 3,000,000,000 read plus 2,000,000,000 converted is refused, although each fits alone.
    if (need + extra > std::numeric_limits<uint32_t>::max())
    {
        LUDEX_LOG_ERROR_OBJECT(command->meshInstanceID,
            "async mesh load: the vertex data of %s (%llu bytes, %llu converted) is too large; not loaded",
            command->meshName.c_str(), static_cast<unsigned long long>(need), static_cast<unsigned long long>(extra));
        return false;
    }
    // One reference for the mesh, one for the pipeline.
    command->referenceCount.fetch_add(1, std::memory_order_acq_rel);
    // The second reference and the pending state must be in place before the queue call, because
    // the callbacks can run on other threads from then on.
    command->state.store(kPending, std::memory_order_release);
    AsyncUploadCallbacks callbacks{&ProcessCallback, &UploadCallback, command};
    command->upload = GetAsyncUploadManager().QueueUploadCommand(command->path.c_str(), command->fileOffset,
        command->byteSize, uint32_t(extra), callbacks);
    return true;
}

// Returns the fence of the preparation work. An empty fence means the bytes are ready already or
// the read failed.
JobFence MeshAsyncUploadCommand::ProcessCallback(int readSucceeded, const AsyncUploadData* data)
{
    MeshAsyncUploadCommand* command = static_cast<MeshAsyncUploadCommand*>(data->userData);
    if (!readSucceeded || data->data == nullptr)
    {
        // The pipeline's reference ends here on a failed read, so the upload callback must not run
        // for this command afterwards. Finish comes first because Release may hand the command to
        // another user.
        Finish(*command, kFailed);
        Release(command);
        return JobFence();
    }
    command->readData = static_cast<uint8_t*>(data->data);
    // Extra space was requested only for a conversion. Otherwise finalData aliases readData, so a
    // swap in place also changes the bytes to upload.
    command->finalData = command->needsConversion ? static_cast<uint8_t*>(data->extraData) : command->readData;
    JobFence fence;
    if (!command->needsConversion && !command->swapBytes)
    {
        KeepVertexBytes(*command);
        return fence;
    }
    JobQueue* queue = GetJobQueue();
    // Without a worker thread the preparation runs right here, and the empty fence is returned
    // only after it is done.
    if (queue == nullptr || queue->GetWorkerCount() < 1)
        PreparationJob(command);
    else
        ScheduleJob(fence, &PreparationJob, command);
    return fence;
}

void MeshAsyncUploadCommand::PreparationJob(void* userData)
{
    MeshAsyncUploadCommand& command = *static_cast<MeshAsyncUploadCommand*>(userData);
    VertexData& from = command.storedLayout;
    const VertexData& to = command.deviceLayout;
    if (command.swapBytes)
    {
        // The stored layout owns no data: it borrows the read bytes for the swap and lets go at
        // once, so no pointer into the upload manager's memory stays behind.
        from.SetExternalData(command.readData);
        from.SwapEndianness();
        from.SetExternalData(nullptr);
    }
    // Only channels present in both layouts are copied: stored mask 0111 and device mask 0101 give
    // 0101. The count is the device layout's, so the stored layout must hold at least as many
    // vertices.
    if (command.needsConversion)
        CopyChannels(to.GetVertexCount(), from.GetChannelMask() & to.GetChannelMask(), from.GetStreams(),
            from.GetChannels(), command.readData, to.GetStreams(), to.GetChannels(), command.finalData);
    KeepVertexBytes(command);
}

int32_t MeshAsyncUploadCommand::UploadCallback(GfxDevice* device, const AsyncUploadData* data)
{
    MeshAsyncUploadCommand* command = static_cast<MeshAsyncUploadCommand*>(data->userData);
    // This check only saves work for a command already abandoned. Abandon can still come while the
    // buffers are being made, so the exchange in Finish has the final say.
    if (device != nullptr && IsPending(*command))
        MakeBuffers(*device, *command);
    // A mesh that let go meanwhile never sees these buffers.
    if (!Finish(*command, kDone))
        DeleteBuffers(device, *command);
    // The waiter may be taking the buffers by now, so the pipeline leaves them alone and clears
    // only its index copy, while its own reference still keeps the command out of the pool.
    command->indexData.clear();
    Release(command);
    return kAsyncUploadFinished;
}

MeshAsyncUploadCommand::State MeshAsyncUploadCommand::WaitForCompletion(MeshAsyncUploadCommand* command)
{
    // Pushes an unfinished upload along instead of just waiting for it. UploadCallback accepts a
    // null device: it makes no buffers but still settles the state, so the wait below can end.
    if (!AsyncUploadManager::IsComplete(command->upload))
    {
        if (!IsNullGfxDevice())
            GetGfxDevice().UploadAsyncTextureData(command->upload, GetAsyncUploadSettings());
        else
            GetAsyncUploadManager().SyncUpload(nullptr, command->upload, GetAsyncUploadSettings());
    }
    const int limit = s_WaitLimitMs.load(std::memory_order_relaxed);
    // The semaphore is shared by all commands, so a signal may belong to another one and the loop
    // checks its own state. The second check after a timeout covers a signal that another waiter
    // took. The limit bounds each wait, not the sum of them.
    while (IsPending(*command))
        if (!GetList().semaphore.WaitForSignal(limit) && IsPending(*command))
        {
            LUDEX_LOG_ERROR_OBJECT(command->meshInstanceID,
                "Mesh upload: gave up waiting after %d ms for the data of %s from %s", limit, command->meshName.c_str(),
                command->path.c_str());
            // The pipeline still holds its reference. A caller that gives up should go through
            // Abandon, so that buffers made later are deleted.
            return kPending;
        }
    return State(command->state.load(std::memory_order_acquire));
}

// After success, Finish in the pipeline fails and any buffers made are deleted there. After false,
// a finished command's buffers are the caller's to take. Neither case drops a reference, so
// Release is still due.
bool MeshAsyncUploadCommand::Abandon(MeshAsyncUploadCommand* command)
{
    int32_t expected = kPending;
    return command->state.compare_exchange_strong(expected, kAbandoned, std::memory_order_acq_rel);
}

void MeshAsyncUploadCommand::Release(MeshAsyncUploadCommand* command)
{
    // fetch_sub returns the count before the drop: going from 2 to 1 returns here, and going from
    // 1 to 0 goes on to the push.
    if (command->referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    GetList().stack->Push(command);
}
