// Monitors, synchronization contexts, manual-reset events and managed thread IDs.
#include "Managed/Corlib/CorlibThreading.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace ostrel;

namespace
{
    // Monitors live in a fixed table of recursive mutexes chosen by the object's address, so no lock
    // needs memory of its own. Two objects may share a mutex; that only serialises them.
    constexpr size_t kMonitorStripes = 64;

    // The owner is atomic because Exit reads it before knowing whether the calling thread holds
    // the mutex. The depth counts entries for all objects that share the stripe.
    struct MonitorStripe
    {
        std::recursive_mutex mutex;
        std::atomic<std::thread::id> owner;
        int32_t depth = 0;  // touched only by the owner
    };

    // Dropping the low four bits spreads neighbouring objects over the table: address 0x1230 gives
    // 0x123, or 291, and stripe 35. Address 0x1630 lands on 35 too. An object must keep its
    // address between Enter and Exit, or Exit would pick another stripe.
    MonitorStripe& MonitorStripeOf(System::Object* obj)
    {
        static MonitorStripe* stripes = new MonitorStripe[kMonitorStripes];  // never destroyed: threads outlive statics
        uintptr_t address = reinterpret_cast<uintptr_t>(obj);
        return stripes[(address >> 4) % kMonitorStripes];
    }

    struct ResetEventState
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool set = false;
    };

    // The event's methods fetch their state through here; a null pointer marks a disposed event.
    // The acquire load pairs with the release store in the constructor, so the state is seen fully
    // built.
    ResetEventState* ResetEventStateOrRaise(System::Threading::ManualResetEvent* event)
    {
        auto* state = static_cast<ResetEventState*>(__atomic_load_n(&event->_state.value, __ATOMIC_ACQUIRE));
        if (state == nullptr)
            ThrowNew("System", "ObjectDisposedException", "Cannot access a disposed object.");
        return state;
    }

    // The calling thread's synchronization context, held by a strong handle (thread storage is not scanned).
    thread_local uint32_t t_SynchronizationContextHandle = 0;
    // Zero means that the thread has not asked for a number yet, which is why the counter below
    // starts at 1.
    thread_local int32_t t_ManagedThreadId = 0;
    std::atomic<int32_t> s_NextManagedThreadId{1};
}

namespace System
{
    void UnhandledExceptionEventArgs::_ctor(Object* exception, bool isTerminating)
    {
        _exception = exception;
        _isTerminating = isTerminating;
    }

    AppDomain* AppDomain::get_CurrentDomain()
    {
        AppDomain* current = s_CurrentDomain;
        if (current == nullptr)
        {
            AppDomain* made = New<AppDomain>();
            auto** slot = reinterpret_cast<Object**>(&s_CurrentDomain);
            // Several threads may each make a domain at the same time. The exchange stores one
            // only if the slot is still null and returns what was there before, so the losers drop
            // their own and all return the same object.
            Object* seen = ostrel_aot_interlocked_compare_exchange_ref(slot, made, nullptr);
            current = seen != nullptr ? static_cast<AppDomain*>(seen) : made;
        }
        return current;
    }

    void AppDomain::RaiseUnhandledException(Object* exception)
    {
        AppDomain* domain = get_CurrentDomain();
        UnhandledExceptionEventHandler* handler = domain->UnhandledException;
        // With no handler attached the exception is dropped here without a trace.
        if (handler == nullptr)
            return;
        try
        {
            // Handlers are always told that the process is terminating. The catch below covers
            // managed exceptions; other C++ exceptions pass through to the caller.
            handler->Invoke(domain, New<UnhandledExceptionEventArgs>(exception, true));
        }
        catch (const ManagedException&)
        {
        }
    }

    int32_t Environment::get_CurrentManagedThreadId()
    {
        // Relaxed order is enough because the numbers only have to be unique, and fetch_add
        // ensures that. The number of a finished thread is not given out again.
        if (t_ManagedThreadId == 0)
            t_ManagedThreadId = s_NextManagedThreadId.fetch_add(1, std::memory_order_relaxed);
        return t_ManagedThreadId;
    }

    namespace Threading
    {
        void Monitor::Enter(Object* obj)
        {
            if (obj == nullptr)
                Throw(ostrel_api_new_argument_null("obj"));
            MonitorStripe& stripe = MonitorStripeOf(obj);
            // The lock must be held before the owner and depth are written. The mutex is
            // recursive, so the owning thread passes straight through and just raises the depth.
            stripe.mutex.lock();
            stripe.owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
            ++stripe.depth;
        }

        void Monitor::Exit(Object* obj)
        {
            if (obj == nullptr)
                Throw(ostrel_api_new_argument_null("obj"));
            MonitorStripe& stripe = MonitorStripeOf(obj);
            // A relaxed load is enough: a thread can find its own ID here only if it stored it
            // itself and has not yet cleared it.
            if (stripe.owner.load(std::memory_order_relaxed) != std::this_thread::get_id())
                ThrowNew("System.Threading", "SynchronizationLockException",
                    "Object synchronization method was called from an unsynchronized block of code.");
            // Two calls of Enter take the depth to 2, and the owner is cleared when the second
            // Exit brings it to 0. This has to precede the unlock, or it could wipe out the ID of
            // the next thread to take the mutex.
            if (--stripe.depth == 0)
                stripe.owner.store(std::thread::id(), std::memory_order_relaxed);
            stripe.mutex.unlock();
        }

        void SynchronizationContext::SendImpl(SendOrPostCallback* d, Object* state)
        {
            if (d == nullptr)
                ostrel_aot_throw_null_reference();
            d->Invoke(state);
        }

        // Runs the callback before returning, like Send. The call goes to this class's SendImpl
        // without dispatch, so a derived class that overrides just Send does not change what Post
        // does.
        void SynchronizationContext::PostImpl(SendOrPostCallback* d, Object* state)
        {
            SendImpl(d, state);
        }

        // Makes a plain base context; a derived class has to override this for its copies to keep
        // their type and data.
        SynchronizationContext* SynchronizationContext::CreateCopyImpl()
        {
            return New<SynchronizationContext>();
        }

        SynchronizationContext* SynchronizationContext::get_Current()
        {
            return t_SynchronizationContextHandle != 0
                ? static_cast<SynchronizationContext*>(ostrel_api_gchandle_target(t_SynchronizationContextHandle))
                : nullptr;
        }

        void SynchronizationContext::SetSynchronizationContext(SynchronizationContext* syncContext)
        {
            uint32_t previous = t_SynchronizationContextHandle;
            // The new handle is taken before the old one is freed, so setting the same context
            // again never leaves it without a handle. Null stores 0, which get_Current reads as no
            // context.
            t_SynchronizationContextHandle = syncContext != nullptr ? ostrel_api_gchandle_new(syncContext, false) : 0;
            if (previous != 0)
                ostrel_api_gchandle_free(previous);
        }

        void ManualResetEvent::_ctor(bool initialState)
        {
            auto* state = new ResetEventState();
            state->set = initialState;
            // Published last, after the flag is set, so that a thread that sees the pointer also
            // sees the initial state.
            __atomic_store_n(&_state.value, static_cast<void*>(state), __ATOMIC_RELEASE);
        }

        bool ManualResetEvent::Set()
        {
            ResetEventState* state = ResetEventStateOrRaise(this);
            // Notified under the lock: a waiter cannot return (and dispose the event) before this ends.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->set = true;
            // Wakes all waiters, not one: the flag stays set, and later calls of WaitOne return at
            // once, until Reset clears it.
            state->changed.notify_all();
            return true;
        }

        bool ManualResetEvent::Reset()
        {
            ResetEventState* state = ResetEventStateOrRaise(this);
            std::lock_guard<std::mutex> lock(state->mutex);
            state->set = false;
            return true;
        }

        bool ManualResetEvent::WaitOne()
        {
            ResetEventState* state = ResetEventStateOrRaise(this);
            std::unique_lock<std::mutex> lock(state->mutex);
            // The predicate handles spurious wake-ups and an event that is already set. It is
            // checked again under the lock, so a thread that was notified but finds the flag
            // cleared by Reset goes on waiting.
            state->changed.wait(lock, [state] { return state->set; });
            return true;
        }

        void ManualResetEvent::Dispose()
        {
            // The exchange hands the pointer to one caller only. A second Dispose, or the
            // finalizer, gets null, and deleting null does nothing. No thread may still be
            // waiting, since its mutex goes away with the state.
            delete static_cast<ResetEventState*>(__atomic_exchange_n(&_state.value, nullptr, __ATOMIC_ACQ_REL));
            GC::SuppressFinalize(this);
        }

        void ManualResetEvent::Finalize()
        {
            delete static_cast<ResetEventState*>(__atomic_exchange_n(&_state.value, nullptr, __ATOMIC_ACQ_REL));
        }
    }
}

// clang-format off
OSTREL_CLASS(System::UnhandledExceptionEventArgs, System::Object, Serializable)
{
    OSTREL_FIELD(_exception, Private)
    OSTREL_FIELD(_isTerminating, Private)
    OSTREL_CTOR(void(System::Object*, bool))
    OSTREL_METHODS(get_ExceptionObject, get_IsTerminating)
}

OSTREL_CLASS(System::UnhandledExceptionEventHandler, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(System::AppDomain, System::Object, Sealed)
{
    OSTREL_FIELD(s_CurrentDomain, Private)
    OSTREL_FIELD(UnhandledException, Private)
    OSTREL_METHODS(get_CurrentDomain, add_UnhandledException, remove_UnhandledException, RaiseUnhandledException)
}

OSTREL_CLASS(System::Environment, System::Object, Sealed)
{
    OSTREL_METHOD(get_CurrentManagedThreadId)
}

OSTREL_CLASS(System::Threading::Monitor, System::Object, Sealed)
{
    OSTREL_METHODS(Enter, Exit)
}

OSTREL_CLASS(System::Threading::SendOrPostCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(System::Threading::SynchronizationContext, System::Object)
{
    OSTREL_CTOR()
    OSTREL_VIRTUALS(Send, Post, CreateCopy)
    OSTREL_METHODS(get_Current, SetSynchronizationContext)
}

// The finalizer is registered so that an event nobody disposed still frees its native state;
// Dispose suppresses it once that is done.
OSTREL_CLASS(System::Threading::ManualResetEvent, System::Object, Sealed)
{
    OSTREL_FIELD(_state, Private)
    OSTREL_CTOR(void(bool))
    OSTREL_METHODS(Set, Reset, WaitOne, Dispose)
    OSTREL_FINALIZER(Finalize)
}
