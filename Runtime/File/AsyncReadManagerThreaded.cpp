/*
 * Runs read commands on one worker thread or on the calling thread and reports each result through
 * ReportResult. Request puts a command in m_Queue and signals the semaphore; WorkerLoop wakes,
 * picks a command and hands it to Execute, which opens the file through the worker's cache.
 * SyncRequest reads in place through a second cache under its own mutex, so it does not wait for a
 * read of the worker. The free functions forward to the global manager and fail the command when
 * there is none.
 */
#include "Runtime/File/AsyncReadManagerThreaded.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    std::atomic<AsyncReadManagerThreaded*> s_AsyncReadManager{nullptr};

    void ReportResult(AsyncReadCommand* command, int32_t result)
    {
        // With a callback the status field is left alone. Otherwise the release store makes the
        // bytes in the buffer visible to a thread that polls status with an acquire load.
        if (command->callback)
            command->callback(command, result);
        else
            command->status.store(result, std::memory_order_release);
    }

    bool ReadExactly(File& file, void* buffer, uint64_t offset, uint64_t size)
    {
        return file.Read(offset, buffer, size) == size;
    }
}

AsyncReadManagerThreaded::AsyncReadManagerThreaded()
    : m_Queue(kMemFile), m_ThreadStarted(false), m_WorkerCache(kMemFile), m_SyncCache(kMemFile)
{
    m_Queue.reserve(16);
}

AsyncReadManagerThreaded::~AsyncReadManagerThreaded()
{
    if (m_ThreadStarted)
    {
        // The quit flag must be set before the signal: a worker woken first could see no quit,
        // find nothing to do and wait again, and the join would hang.
        m_Thread.SignalQuit();
        m_Semaphore.Signal();
        m_Thread.WaitForExit();
        m_ThreadStarted = false;
    }
    {
        Mutex::AutoLock lock(m_WorkerCacheMutex);
        m_WorkerCache.CloseAll();
    }
    {
        Mutex::AutoLock lock(m_SyncCacheMutex);
        m_SyncCache.CloseAll();
    }
}

void AsyncReadManagerThreaded::Start()
{
    if (m_ThreadStarted)
        return;
    m_Thread.SetName("Loading.AsyncRead");
    m_ThreadStarted = m_Thread.Run(&AsyncReadManagerThreaded::ThreadEntry, this, 0, -1);
}

void AsyncReadManagerThreaded::Request(AsyncReadCommand* command)
{
    {
        Mutex::AutoLock lock(m_QueueMutex);
        // Set before the worker can see the command; a later store could overwrite the final
        // status.
        command->status.store(kAsyncReadInProgress, std::memory_order_release);
        m_Queue.push_back(command);
    }
    m_Semaphore.Signal();
}

void* AsyncReadManagerThreaded::ThreadEntry(void* userData)
{
    static_cast<AsyncReadManagerThreaded*>(userData)->WorkerLoop();
    return nullptr;
}

void AsyncReadManagerThreaded::WorkerLoop()
{
    dynamic_array<AsyncReadCommand*> ordinary(kMemFile);
    dynamic_array<AsyncReadCommand*> priority(kMemFile);
    ordinary.reserve(16);
    priority.reserve(16);

    for (;;)
    {
        m_Semaphore.WaitForSignal(-1);
        // The quit is read before the pass, so a command queued just before it (after the previous
        // pass found the queue empty) still runs.
        const bool quit = m_Thread.IsQuitSignaled();
        // One command runs per pass and the queue is collected again in between, so a
        // high-priority request that arrives during a read overtakes the ordinary ones already
        // waiting.
        for (;;)
        {
            {
                Mutex::AutoLock lock(m_QueueMutex);
                for (AsyncReadCommand* queued : m_Queue)
                {
                    if (queued->highPriority != 0)
                        priority.push_back(queued);
                    else
                        ordinary.push_back(queued);
                }
                m_Queue.clear();
            }
            if (priority.empty() && ordinary.empty())
                break;

            dynamic_array<AsyncReadCommand*>& list = priority.empty() ? ordinary : priority;
            AsyncReadCommand* command = list[0];
            int32_t result = Execute(command);
            // The owner may release the command as soon as this reports, so only the pointer in
            // the list is touched afterwards.
            ReportResult(command, result);
            list.erase(list.begin());
        }
        if (quit)
            return;
    }
}

int32_t AsyncReadManagerThreaded::Execute(AsyncReadCommand* command)
{
    // Cancelling works only up to here; a read that has begun runs to its end.
    if (command->cancelled.load(std::memory_order_acquire) != 0)
        return kAsyncReadFailed;

    // Held for the whole read, because the File belongs to a cache slot that CloseCachedFile could
    // otherwise close midway.
    Mutex::AutoLock lock(m_WorkerCacheMutex);
    File* file = m_WorkerCache.OpenFile(*command);
    if (!file)
        return kAsyncReadFailed;
    if (command->chunkCount == 0)
        return ReadExactly(*file, command->buffer, command->offset, command->size)
            ? kAsyncReadComplete
            : kAsyncReadFailed;
    for (uint32_t i = 0; i < command->chunkCount; ++i)
    {
        const AsyncReadChunk& chunk = command->chunks[i];
        if (!ReadExactly(*file, chunk.buffer, chunk.offset, chunk.size))
            return kAsyncReadFailed;
    }
    return kAsyncReadComplete;
}

void AsyncReadManagerThreaded::SyncRequest(AsyncReadCommand* command)
{
    Mutex::AutoLock lock(m_SyncCacheMutex);
    int32_t result = kAsyncReadFailed;
    if (File* file = m_SyncCache.OpenFile(*command))
        result = ReadExactly(*file, command->buffer, command->offset, command->size)
            ? kAsyncReadComplete
            : kAsyncReadFailed;
    ReportResult(command, result);
}

void AsyncReadManagerThreaded::CloseCachedFile(const char* path)
{
    {
        // The two locks are taken one after the other, never together. Each waits for a read in
        // progress on that cache.
        Mutex::AutoLock lock(m_WorkerCacheMutex);
        m_WorkerCache.CloseFile(path);
    }
    {
        Mutex::AutoLock lock(m_SyncCacheMutex);
        m_SyncCache.CloseFile(path);
    }
}

void CreateAsyncReadManager()
{
    if (s_AsyncReadManager.load())
        return;
    AsyncReadManagerThreaded* manager = LUDEX_NEW(AsyncReadManagerThreaded, kMemFile)();
    s_AsyncReadManager.store(manager);
    manager->Start();
}

void DestroyAsyncReadManager()
{
    // The pointer is cleared first, so requests made from now on fail at once instead of entering
    // a queue that is being torn down.
    AsyncReadManagerThreaded* manager = s_AsyncReadManager.exchange(nullptr);
    if (manager)
        LUDEX_DELETE(manager, kMemFile);
}

AsyncReadManagerThreaded* GetAsyncReadManager()
{
    return s_AsyncReadManager.load(std::memory_order_acquire);
}

void AsyncReadRequest(AsyncReadCommand* command)
{
    if (AsyncReadManagerThreaded* manager = GetAsyncReadManager())
        manager->Request(command);
    else
        ReportResult(command, kAsyncReadFailed);
}

void AsyncReadSync(AsyncReadCommand* command)
{
    if (AsyncReadManagerThreaded* manager = GetAsyncReadManager())
        manager->SyncRequest(command);
    else
        ReportResult(command, kAsyncReadFailed);
}

void AsyncReadCloseCachedFile(const char* path)
{
    if (AsyncReadManagerThreaded* manager = GetAsyncReadManager())
        manager->CloseCachedFile(path);
}
