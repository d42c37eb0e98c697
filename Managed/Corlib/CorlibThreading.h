// The core library's threading classes that the engine's scripting API needs: object monitors,
// the per-thread synchronization context, manual-reset events and managed thread IDs.
#pragma once

#include "Managed/Corlib/Corlib.h"

namespace System
{
    struct UnhandledExceptionEventArgs : Object
    {
        ostrel::Ref<Object> _exception;
        bool _isTerminating;

        void _ctor(Object* exception, bool isTerminating);
        Object* get_ExceptionObject() { return _exception; }
        bool get_IsTerminating() { return _isTerminating; }
    };

    struct UnhandledExceptionEventHandler : MulticastDelegate
    {
        void Invoke(Object* sender, UnhandledExceptionEventArgs* e) { ostrel::InvokeDelegate<void>(this, sender, e); }
        OSTREL_DELEGATE_ASYNC
    };

    // The one application domain, and its event for exceptions that nothing caught.
    struct AppDomain : Object
    {
        static inline ostrel::Ref<AppDomain> s_CurrentDomain;
        ostrel::Ref<UnhandledExceptionEventHandler> UnhandledException;

        static AppDomain* get_CurrentDomain();
        void add_UnhandledException(UnhandledExceptionEventHandler* value)
        {
            ostrel::AddHandler(UnhandledException, value);
        }
        void remove_UnhandledException(UnhandledExceptionEventHandler* value)
        {
            ostrel::RemoveHandler(UnhandledException, value);
        }
        // Raised by what runs managed code when an exception escaped it; handlers' own exceptions are dropped.
        static void RaiseUnhandledException(Object* exception);
    };

    struct Environment : Object
    {
        // A small number per thread, stable for the thread's life; the first thread to ask gets 1.
        static int32_t get_CurrentManagedThreadId();
    };

    namespace Threading
    {
        // Recursive locks named by objects. Exit by a thread that does not hold the lock is refused.
        struct Monitor : Object
        {
            static void Enter(Object* obj);
            static void Exit(Object* obj);
        };

        struct SendOrPostCallback : MulticastDelegate
        {
            void Invoke(Object* state) { ostrel::InvokeDelegate<void>(this, state); }
            OSTREL_DELEGATE_ASYNC
        };

        // Where work is sent or posted for a thread. The base class runs work on the caller's thread.
        struct SynchronizationContext : Object
        {
            void _ctor() {}
            OSTREL_DISPATCH(Send) void SendImpl(SendOrPostCallback* d, Object* state);
            OSTREL_DISPATCH(Post) void PostImpl(SendOrPostCallback* d, Object* state);
            OSTREL_DISPATCH(CreateCopy) SynchronizationContext* CreateCopyImpl();

            // The calling thread's context, or null.
            static SynchronizationContext* get_Current();
            static void SetSynchronizationContext(SynchronizationContext* syncContext);
        };

        // A flag threads wait on until it is set.
        struct ManualResetEvent : Object
        {
            IntPtr _state;

            void _ctor(bool initialState);
            bool Set();
            bool Reset();
            // Waits without a time limit; a disposed event raises ObjectDisposedException.
            bool WaitOne();
            void Dispose();
            void Finalize();
        };
    }
}

namespace ostrel
{
    // Holds an object's monitor for a C++ scope (lock statement).
    class MonitorScope
    {
    public:
        explicit MonitorScope(System::Object* obj) : m_Object(obj) { System::Threading::Monitor::Enter(obj); }
        ~MonitorScope() { System::Threading::Monitor::Exit(m_Object); }
        MonitorScope(const MonitorScope&) = delete;
        MonitorScope& operator=(const MonitorScope&) = delete;

    private:
        System::Object* m_Object;
    };
}
