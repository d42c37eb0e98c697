// The process-wide asynchronous read manager: read commands are queued for the worker thread
// "Loading.AsyncRead" (high-priority commands first) or executed at once on the calling thread.
// Both paths open files through a cache of open files.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/File/OpenFileCache.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

enum AsyncReadStatus : int32_t
{
    kAsyncReadComplete = 0,
    kAsyncReadInProgress = 1,
    kAsyncReadFailed = 2,
};

struct AsyncReadChunk
{
    void* buffer;
    uint64_t offset;
    uint64_t size;
};

// Filled and owned by the caller; must stay alive and unchanged until the command completes.
struct AsyncReadCommand
{
    typedef void (*Callback)(AsyncReadCommand* command, int32_t status);

    core::string path;
    void* buffer = nullptr;
    uint64_t size = 0;
    uint64_t offset = 0;
    // 1 while queued or in progress, 0 completed, 2 failed; other values are the caller's own.
    std::atomic<int32_t> status{-1};
    // Non-zero: the command completes as failed without reading.
    std::atomic<int32_t> cancelled{0};
    // Read instead of the single range when chunkCount is not 0 (queued commands only).
    AsyncReadChunk* chunks = nullptr;
    uint32_t chunkCount = 0;
    void* userData = nullptr;
    // Called on completion; when null the final status is stored in status instead.
    Callback callback = nullptr;
    int32_t highPriority = 0;
};

class AsyncReadManagerThreaded
{
public:
    AsyncReadManagerThreaded();
    ~AsyncReadManagerThreaded();
    AsyncReadManagerThreaded(const AsyncReadManagerThreaded&) = delete;
    AsyncReadManagerThreaded& operator=(const AsyncReadManagerThreaded&) = delete;

    void Start();
    void Request(AsyncReadCommand* command);
    void SyncRequest(AsyncReadCommand* command);
    void CloseCachedFile(const char* path);

    // For inspection in tests; lock the matching mutex around any use.
    OpenFileCache& GetWorkerCache() { return m_WorkerCache; }
    OpenFileCache& GetSyncCache() { return m_SyncCache; }
    Mutex& GetWorkerCacheMutex() { return m_WorkerCacheMutex; }
    Mutex& GetSyncCacheMutex() { return m_SyncCacheMutex; }

private:
    static void* ThreadEntry(void* userData);
    void WorkerLoop();
    int32_t Execute(AsyncReadCommand* command);

    dynamic_array<AsyncReadCommand*> m_Queue;
    Mutex m_QueueMutex;
    Thread m_Thread;
    bool m_ThreadStarted;
    Semaphore m_Semaphore;
    OpenFileCache m_WorkerCache;
    Mutex m_WorkerCacheMutex;
    OpenFileCache m_SyncCache;
    Mutex m_SyncCacheMutex;
};

// Creates and starts the global manager (label File). Called once at player start-up.
void CreateAsyncReadManager();
// Finishes every queued command, stops the thread and destroys the global manager.
void DestroyAsyncReadManager();
AsyncReadManagerThreaded* GetAsyncReadManager();

// Queues a command for the worker thread. Without a manager the command fails at once.
void AsyncReadRequest(AsyncReadCommand* command);
// Reads a command's single range on the calling thread.
void AsyncReadSync(AsyncReadCommand* command);
// Closes the cached open file of the path in both caches.
void AsyncReadCloseCachedFile(const char* path);
