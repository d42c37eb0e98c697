/*
 * Runs a thread's body through m_Platform and provides main-thread identity, sleeping and
 * yielding. Run stores the body and its state before creating the thread; ThreadEntry then sets up
 * the allocator, name and registry entry on the new thread, calls the body and takes the setup
 * down again. The starting thread and the new one share m_Running and m_QuitRequested, both
 * atomic. The main-thread queries depend on an earlier SetMainThreadID call.
 */
#include "Runtime/Threads/Thread.h"

#include <csignal>
#include <ctime>
#include <sched.h>
#include <unistd.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/ThreadRegistry.h"

namespace
{
    // Not atomic itself: it is written before the release store of the flag, so a thread that sees
    // the flag set also sees the id.
    pthread_t s_MainThread;
    std::atomic<bool> s_HasMainThread{false};

    // ThreadSanitizer holds a signal back until the thread enters a blocking call or the sanitizer's
    // runtime, and a signal held back could leave the thread with every signal blocked. The managed runtime's
    // collector stops threads with signals and gives up when one never answers, so under the
    // sanitizer a thread that spins makes such a call now and then and unblocks signals again
    // (engine threads block none).
    inline void LetHeldSignalsIn(unsigned every)
    {
#if defined(LUDEX_TSAN)
        thread_local unsigned spins = 0;
        if (++spins >= every)
        {
            spins = 0;
            usleep(0);
            sigset_t none;
            sigemptyset(&none);
            pthread_sigmask(SIG_SETMASK, &none, nullptr);
        }
#else
        (void)every;
#endif
    }
}

void SetMainThreadID()
{
    s_MainThread = pthread_self();
    s_HasMainThread.store(true, std::memory_order_release);
}

Thread::ThreadID Thread::GetMainThreadID()
{
    return s_MainThread;
}

bool Thread::HasMainThread()
{
    return s_HasMainThread.load(std::memory_order_acquire);
}

bool Thread::IsMainThread()
{
    // The flag is tested first, so an id that was never recorded is not compared.
    return HasMainThread() && pthread_equal(s_MainThread, pthread_self()) != 0;
}

Thread::Thread()
    : m_UserData(nullptr)
    , m_EntryFunction(nullptr)
    , m_Running(false)
    , m_QuitRequested(false)
    , m_Priority(kNormalPriority)
    , m_TempAllocatorSize(kDefaultTempAllocatorSize)
    , m_Name(kMemThread)
    , m_ExitValue(nullptr)
{
}

Thread::~Thread() {}

bool Thread::Run(EntryFunction entry, void* userData, size_t stackSize, int32_t processorMask)
{
    // Clears a request left from an earlier run, which would otherwise tell the new body to quit.
    m_QuitRequested.store(false, std::memory_order_relaxed);
    m_EntryFunction = entry;
    m_UserData = userData;
    m_ExitValue = nullptr;
    // Set before creation: a short body may finish before Create returns, and a later store of
    // true would overwrite its false.
    m_Running.store(true, std::memory_order_seq_cst);
    if (!m_Platform.Create(this, stackSize, processorMask))
    {
        m_Running.store(false, std::memory_order_seq_cst);
        return false;
    }
    return true;
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();
    m_Platform.Join(this);
    m_Running.store(false, std::memory_order_seq_cst);
}

void Thread::SignalQuit()
{
    // Only raises a flag; the body has to poll IsQuitSignaled and return by itself.
    m_QuitRequested.store(true, std::memory_order_seq_cst);
}

void Thread::SetPriority(int32_t priority)
{
    if (priority == m_Priority)
        return;
    m_Priority = priority;
    if (IsRunning())
        m_Platform.UpdatePriority(this);
}

void* Thread::ThreadEntry(void* arg)
{
    Thread* thread = static_cast<Thread*>(arg);
    thread->m_Platform.WaitForHandle();
    GetMemoryManager().ThreadInitialize(thread->m_TempAllocatorSize);
    SetCurrentThreadName(*thread);
    GetThreadRegistry()->RegisterCurrentThread(thread->GetName());
    void* result = thread->m_EntryFunction(thread->m_UserData);
    GetThreadRegistry()->UnregisterCurrentThread();
    // Stored before m_Running goes false, so whoever sees IsRunning return false can read the
    // result.
    thread->m_ExitValue = result;
    // The thread still has its allocator cleanup to do after this, so a false IsRunning does not
    // replace the join.
    thread->m_Running.store(false, std::memory_order_seq_cst);
    GetMemoryManager().ThreadCleanup();
    return result;
}

void Thread::Sleep(double seconds)
{
    if (seconds < 0)
        seconds = 0;
    timespec ts;
    ts.tv_sec = static_cast<time_t>(seconds);
    // The fraction is cut to whole microseconds: 1.25 seconds gives 1 second and 250000
    // microseconds, or 250000000 nanoseconds.
    ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1000000.0) * 1000;
    nanosleep(&ts, nullptr);
}

void Thread::YieldProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
    LetHeldSignalsIn(32);
}

void Thread::Yield()
{
    sched_yield();
    LetHeldSignalsIn(1);
}
