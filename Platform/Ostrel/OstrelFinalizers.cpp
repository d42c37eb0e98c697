// Finalisers: the collector queues unreachable objects of classes with a finaliser, and one
// thread of the runtime ("Ostrel.Finalize") runs them, so that no finaliser runs inside an
// allocation of another thread. The runtime's shutdown runs what is pending and joins it; a
// finalisable object made after that starts it again.
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "Platform/Ostrel/OstrelInternal.h"

namespace ostrel
{
    namespace
    {
        struct FinalizerThreadState
        {
            std::mutex lock;
            std::condition_variable wake;
            std::condition_variable done;
            std::thread thread;
            std::atomic<bool> started{false};
            bool running = false;
            bool stopping = false;
            uint64_t requested = 0;  // passes asked for
            uint64_t completed = 0;  // passes done
        };

        // Never destroyed: finalisable objects may be made until the process ends.
        FinalizerThreadState& Finalizers()
        {
            static FinalizerThreadState* state = new FinalizerThreadState();
            return *state;
        }

        thread_local bool t_IsFinalizerThread = false;

        void RunFinalizerOf(void* memory, void*)
        {
            Object* object = static_cast<Object*>(memory);
            const OutsideCollectorCall outside;
            try
            {
                object->klass->finalizer(object);
            }
            catch (const ManagedException&)
            {
                // An exception leaving a finaliser ends that finaliser only.
            }
            catch (const std::exception&)
            {
            }
        }

        void FinalizerLoop()
        {
            t_IsFinalizerThread = true;
            pthread_setname_np(pthread_self(), "Ostrel.Finalize");
            ostrel_api_thread_attach(ostrel_api_domain());
            FinalizerThreadState& state = Finalizers();
            std::unique_lock<std::mutex> guard = LockReachably(state.lock);
            for (;;)
            {
                LetCollectorSignalsIn();
                state.wake.wait(guard, [&] { return state.completed != state.requested || state.stopping; });
                if (state.completed == state.requested)
                    return;  // stopping, nothing left to run
                const uint64_t pass = state.requested;
                guard.unlock();
                while (GC_should_invoke_finalizers())
                {
                    const CollectorCall call;
                    GC_invoke_finalizers();
                }
                guard = LockReachably(state.lock);
                state.completed = pass;
                state.done.notify_all();
            }
        }

        // Called by the collector when objects wait for their finalisers.
        void WakeFinalizerThread()
        {
            FinalizerThreadState& state = Finalizers();
            const auto guard = LockReachably(state.lock);
            if (!state.running)
                return;
            ++state.requested;
            state.wake.notify_one();
        }

        void StartFinalizerThread()
        {
            FinalizerThreadState& state = Finalizers();
            const auto guard = LockReachably(state.lock);
            if (state.running)
                return;
            state.running = true;
            ++state.requested;  // runs what waited while the thread was stopped
            state.thread = std::thread(FinalizerLoop);
            state.started.store(true, std::memory_order_release);
        }
    }

    void InitializeFinalization()
    {
        const CollectorCall call;
        GC_set_finalize_on_demand(1);
        GC_set_finalizer_notifier(&WakeFinalizerThread);
    }

    void RegisterForFinalization(Object* object)
    {
        if (!Finalizers().started.load(std::memory_order_acquire))
            StartFinalizerThread();
        const CollectorCall call;
        GC_register_finalizer_no_order(object, &RunFinalizerOf, nullptr, nullptr, nullptr);
    }

    void StopFinalizerThread()
    {
        FinalizerThreadState& state = Finalizers();
        std::thread thread;
        {
            const auto guard = LockReachably(state.lock);
            if (!state.running || t_IsFinalizerThread)
                return;
            state.stopping = true;
            ++state.requested;  // a last pass for what is pending
            state.wake.notify_one();
            thread = std::move(state.thread);
        }
        thread.join();
        const auto guard = LockReachably(state.lock);
        state.running = false;
        state.stopping = false;
        state.completed = state.requested;
        state.started.store(false, std::memory_order_release);
        state.done.notify_all();
    }
}

using namespace ostrel;

void ostrel_api_gc_wait_for_pending_finalizers()
{
    LetCollectorSignalsIn();
    FinalizerThreadState& state = Finalizers();
    std::unique_lock<std::mutex> guard = LockReachably(state.lock);
    if (!state.running || t_IsFinalizerThread)
        return;
    const uint64_t pass = ++state.requested;
    state.wake.notify_one();
    state.done.wait(guard, [&] { return state.completed >= pass; });
}

void ostrel_api_gc_suppress_finalize(OstrelObject* object)
{
    if (object != nullptr && object->klass->finalizer != nullptr)
    {
        const CollectorCall call;
        GC_register_finalizer_no_order(object, nullptr, nullptr, nullptr, nullptr);
    }
}

bool ostrel_api_is_finalizer_thread()
{
    return t_IsFinalizerThread;
}
