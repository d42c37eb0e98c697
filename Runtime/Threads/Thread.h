// Engine threads: named, with a priority and a per-thread temporary allocator; the process's
// main-thread identity; sleeping and yielding.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Posix/PlatformThread.h"

enum ThreadPriority : int32_t
{
    kLowestPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kAboveNormalPriority = 4,
    kHighestPriority = 5,
};

class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);
    typedef pthread_t ThreadID;

    static constexpr size_t kDefaultTempAllocatorSize = 65536;

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the body on a new thread. A stack size of 0 means the platform default. Returns false,
    // with an error logged and the thread not running, when the thread could not be created.
    bool Run(EntryFunction entry, void* userData, size_t stackSize = 0, int32_t processorMask = -1);
    // Joins the thread, first asking it to quit when signalQuit is set.
    void WaitForExit(bool signalQuit = false);
    void SignalQuit();

    bool IsRunning() const { return m_Running.load(std::memory_order_acquire); }
    bool IsQuitSignaled() const { return m_QuitRequested.load(std::memory_order_acquire); }

    void SetPriority(int32_t priority);
    int32_t GetPriority() const { return m_Priority; }
    void SetName(const char* name) { m_Name.assign(name ? name : ""); }
    const char* GetName() const { return m_Name.c_str(); }
    void SetTempAllocatorSize(size_t size) { m_TempAllocatorSize = size; }
    size_t GetTempAllocatorSize() const { return m_TempAllocatorSize; }
    void* GetExitValue() const { return m_ExitValue; }
    const PlatformThread& GetPlatformThread() const { return m_Platform; }

    // Names the calling thread after the thread's name (cut to the system's 15 characters).
    static void SetCurrentThreadName(const Thread& thread);
    static void SetCurrentThreadName(const char* name);
    static void Sleep(double seconds);
    static void YieldProcessor();
    static void Yield();
    static ThreadID GetCurrentThreadID() { return pthread_self(); }
    static bool IsCurrentThread(ThreadID id) { return pthread_equal(id, pthread_self()) != 0; }
    static bool IsMainThread();
    static bool HasMainThread();
    // Meaningful only once HasMainThread holds.
    static ThreadID GetMainThreadID();

private:
    friend class PlatformThread;
    static void* ThreadEntry(void* thread);

    PlatformThread m_Platform;
    void* m_UserData;
    EntryFunction m_EntryFunction;
    std::atomic<bool> m_Running;
    std::atomic<bool> m_QuitRequested;
    int32_t m_Priority;
    size_t m_TempAllocatorSize;
    core::string m_Name;
    void* m_ExitValue;
};

// Records the calling thread as the main thread.
void SetMainThreadID();
