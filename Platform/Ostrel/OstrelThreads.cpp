// Threads: attaching to the runtime, registering with the collector, and the workers the runtime
// starts for managed code, which its shutdown joins.
#include <ucontext.h>

#include <system_error>
#include <thread>

#include "Platform/Ostrel/OstrelInternal.h"

using namespace ostrel;

// ---- threads -----------------------------------------------------------------------------------------

namespace
{
    // Unregisters a helper thread from the collector when it exits.
    struct ThreadRegistration
    {
        bool registered = false;
        uint32_t threadObject = 0xFFFFFFFFu;
        ~ThreadRegistration()
        {
            ostrel_api_gchandle_free(threadObject);
            if (!registered)
                return;
            const CollectorCall call;
            GC_unregister_my_thread();
        }
    };
    thread_local ThreadRegistration t_Thread;
}

OstrelThread* ostrel_api_thread_attach(OstrelDomain*)
{
    LetCollectorSignalsIn();
    if (t_Thread.threadObject != 0xFFFFFFFFu)
        return ostrel_api_gchandle_target(t_Thread.threadObject);
    {
        const CollectorCall call;
        if (!GC_thread_is_registered())
        {
            struct GC_stack_base base;
            if (GC_get_stack_base(&base) != GC_SUCCESS)
                return nullptr;
            GC_register_my_thread(&base);
            t_Thread.registered = true;
        }
    }
    Object* thread = ostrel_api_new_object(g_Corlib.thread);
    if (thread == nullptr)
        return nullptr;
    t_Thread.threadObject = ostrel_api_gchandle_new(thread, true);
    return thread;
}

OstrelThread* ostrel_api_current_thread()
{
    return t_Thread.threadObject != 0xFFFFFFFFu ? ostrel_api_gchandle_target(t_Thread.threadObject) : nullptr;
}

bool ostrel_api_thread_is_registered_with_collector()
{
    const CollectorCall call;
    return GC_thread_is_registered() != 0;
}

// ---- workers ---------------------------------------------------------------------------------------

namespace
{
    struct WorkerThreads
    {
        std::mutex lock;
        uint64_t nextId = 0;
        std::unordered_map<uint64_t, std::thread> running;
        std::vector<std::thread> ended;  // returned from their entry, not joined yet
    };

    // Never destroyed: a worker may end while the process exits.
    WorkerThreads& Workers()
    {
        static WorkerThreads* workers = new WorkerThreads();
        return *workers;
    }

    void JoinAll(std::vector<std::thread>& threads)
    {
        for (std::thread& thread : threads)
            thread.join();
        threads.clear();
    }

    void RunWorker(uint64_t id, void (*entry)(void*), void* argument)
    {
        entry(argument);
        WorkerThreads& workers = Workers();
        const auto guard = LockReachably(workers.lock);
        const auto found = workers.running.find(id);
        if (found == workers.running.end())
            return;  // a shutdown took it and joins it
        workers.ended.push_back(std::move(found->second));
        workers.running.erase(found);
    }
}

bool ostrel_api_worker_start(void (*entry)(void*), void* argument)
{
    WorkerThreads& workers = Workers();
    std::vector<std::thread> ended;
    bool started = false;
    {
        const auto guard = LockReachably(workers.lock);
        ended.swap(workers.ended);
        const uint64_t id = workers.nextId++;
        try
        {
            workers.running.emplace(id, std::thread(&RunWorker, id, entry, argument));
            started = true;
        }
        catch (const std::system_error&)
        {
        }
    }
    JoinAll(ended);
    return started;
}

void ostrel::JoinWorkerThreads()
{
    WorkerThreads& workers = Workers();
    const std::thread::id self = std::this_thread::get_id();
    for (;;)
    {
        std::vector<std::thread> joining;
        {
            const auto guard = LockReachably(workers.lock);
            joining.swap(workers.ended);
            for (auto it = workers.running.begin(); it != workers.running.end();)
            {
                if (it->second.get_id() == self)
                {
                    ++it;  // a worker that shuts the runtime down does not wait for itself
                    continue;
                }
                joining.push_back(std::move(it->second));
                it = workers.running.erase(it);
            }
        }
        if (joining.empty())
            return;
        JoinAll(joining);  // a worker may have started another meanwhile: look again
    }
}

// ---- the collector's stop signal under ThreadSanitizer -------------------------------------------------
// The sanitizer runs a signal that arrived outside its blocking calls later, with every signal blocked
// and the thread's mask saved, and the collector's restart signal, taken the same way inside the stop
// handler, saves its mask over that one: the thread came back with every signal blocked, and the next
// collection waited for ever on it. The stop handler therefore runs with the mask the thread had when
// the signal arrived, the one both saves then hold, but for the restart signal: that one stays blocked
// until the handler's own wait opens it (one taken before would be used up there, and the collector
// would send it again only after a tenth of a second), and the thread goes on with it blocked until
// the runtime's next entry point, which no collection needs. With the stop signal open, a stop signal
// the collector sends again while the thread answers one is left out (the collector's handler
// acknowledges before it marks the stop as answered, and would acknowledge twice); one for the next
// collection left out that way is sent again.

#if defined(LUDEX_TSAN)
namespace
{
    struct sigaction g_CollectorStop;
    constinit thread_local bool t_AnsweringStop = false;

    void StopWithTheThreadsMask(int signal, siginfo_t* info, void* context)
    {
        if (t_AnsweringStop)
            return;
        t_AnsweringStop = true;
        if (context != nullptr)
        {
            sigset_t mask = static_cast<ucontext_t*>(context)->uc_sigmask;
            sigaddset(&mask, GC_get_thr_restart_signal());
            pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        }
        if ((g_CollectorStop.sa_flags & SA_SIGINFO) != 0)
            g_CollectorStop.sa_sigaction(signal, info, context);
        else
            g_CollectorStop.sa_handler(signal);
        t_AnsweringStop = false;
    }
}

void ostrel::KeepSignalMasksAcrossCollections()
{
    const int signal = GC_get_suspend_signal();
    if (sigaction(signal, nullptr, &g_CollectorStop) != 0 || g_CollectorStop.sa_sigaction == &StopWithTheThreadsMask)
        return;
    const bool plain = (g_CollectorStop.sa_flags & SA_SIGINFO) == 0;
    if (plain && (g_CollectorStop.sa_handler == SIG_DFL || g_CollectorStop.sa_handler == SIG_IGN))
        return;
    struct sigaction wrapper = g_CollectorStop;
    wrapper.sa_flags |= SA_SIGINFO;
    wrapper.sa_sigaction = &StopWithTheThreadsMask;
    sigaction(signal, &wrapper, nullptr);
}
#endif
