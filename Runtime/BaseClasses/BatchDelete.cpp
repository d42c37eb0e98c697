#include "Runtime/BaseClasses/BatchDelete.h"

#include <algorithm>
#include <atomic>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
    struct BatchDeleteService
    {
        Thread thread;
        ThreadedStreamBuffer stream;

        explicit BatchDeleteService(int32_t size)
            : stream(ThreadedStreamBuffer::kModeThreaded, size, kMemGarbageCollector)
        {
        }
    };

    BatchDeleteService* g_BatchDeleteService = nullptr;
    std::atomic<BatchDeleteRecordObserver> g_BatchDeleteObserver{nullptr};

    void* BatchDeleteThreadMain(void* userData)
    {
        ThreadedStreamBuffer& stream = static_cast<BatchDeleteService*>(userData)->stream;
        for (;;)
        {
            const uint32_t* count = stream.ReadValueType<uint32_t>();
            const uint32_t n = count ? *count : 0;
            if (BatchDeleteRecordObserver observer = g_BatchDeleteObserver.load(std::memory_order_acquire);
                observer && n)
                observer(n);
            for (uint32_t i = 0; i < n; ++i)
            {
                Object* const* object = stream.ReadValueType<Object*>();
                if (object && *object)
                    Object::FreeUnregistered(*object);
            }
            stream.ReadReleaseData();
            if (n == 0)
                return nullptr;
        }
    }
}

void StartBatchDelete()
{
    if (g_BatchDeleteService)
        return;
    const int32_t size = SystemInfo::GetPhysicalMemoryMB() >= 2048 ? 1024 * 1024 : 256 * 1024;
    g_BatchDeleteService = new BatchDeleteService(size);
    g_BatchDeleteService->thread.SetName("BatchDeleteObjects");
    g_BatchDeleteService->thread.SetPriority(kBelowNormalPriority);
    if (!g_BatchDeleteService->thread.Run(&BatchDeleteThreadMain, g_BatchDeleteService))
    {
        delete g_BatchDeleteService;
        g_BatchDeleteService = nullptr;
    }
}

void StopBatchDelete()
{
    if (!g_BatchDeleteService)
        return;
    g_BatchDeleteService->stream.WriteValueType<uint32_t>(0);
    g_BatchDeleteService->stream.WriteSubmitData();
    g_BatchDeleteService->thread.WaitForExit();
    delete g_BatchDeleteService;
    g_BatchDeleteService = nullptr;
}

bool IsBatchDeleteRunning()
{
    return g_BatchDeleteService != nullptr;
}

BatchDelete BeginBatchDelete(uint32_t count)
{
    BatchDelete batch;
    batch.capacity = std::min(count, BatchDelete::kMaxBatchSize);
    return batch;
}

void EndBatchDelete(BatchDelete& batch)
{
    const uint32_t n = std::min(batch.length, batch.capacity);
    {
        Mutex::AutoLock lock(Object::GetObjectLock());
        for (uint32_t i = 0; i < n; ++i)
            if (batch.objects[i])
                Object::UnregisterInstanceID(batch.objects[i]);
    }
    for (uint32_t i = n; i < batch.capacity; ++i)
        batch.objects[i] = nullptr;
    if (!g_BatchDeleteService)
    {
        for (uint32_t i = 0; i < n; ++i)
            Object::FreeUnregistered(batch.objects[i]);
    }
    else if (batch.capacity > 0)
    {
        ThreadedStreamBuffer& stream = g_BatchDeleteService->stream;
        stream.WriteValueType<uint32_t>(batch.capacity);
        for (uint32_t i = 0; i < batch.capacity; ++i)
            stream.WriteValueType<Object*>(batch.objects[i]);
        stream.WriteSubmitData();
    }
    batch.length = 0;
    batch.capacity = 0;
}

void BatchDeleteObjects(const int32_t* instanceIDs, size_t count)
{
    size_t done = 0;
    while (done < count)
    {
        BatchDelete batch = BeginBatchDelete(uint32_t(std::min<size_t>(count - done, BatchDelete::kMaxBatchSize)));
        {
            Mutex::AutoLock lock(Object::GetObjectLock());
            InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap();
            for (uint32_t i = 0; i < batch.capacity; ++i)
            {
                Object* object = nullptr;
                if (map)
                    if (auto* entry = map->find_value(instanceIDs[done + i]))
                        object = entry->second;
                batch.objects[i] = object;
            }
        }
        batch.length = batch.capacity;
        done += batch.capacity;
        EndBatchDelete(batch);
    }
}

void SetBatchDeleteRecordObserver(BatchDeleteRecordObserver observer)
{
    g_BatchDeleteObserver.store(observer, std::memory_order_release);
}
