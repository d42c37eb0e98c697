// Start-up plumbing of the scripting runtime: the main thread's synchronization context, to which
// any thread posts or sends work that the engine drains once per frame; the handler of exceptions
// nothing caught; and the writer that turns console output into device log text.
#pragma once

#include "Managed/Corlib/CorlibIO.h"
#include "Managed/Corlib/CorlibThreading.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine
{
    struct LudexSynchronizationContext : System::Threading::SynchronizationContext
    {
        // One work item; a sent one carries the event its sender waits on.
        struct WorkRequest
        {
            ostrel::Ref<System::Threading::SendOrPostCallback> callback;
            ostrel::Ref<System::Object> state;
            ostrel::Ref<System::Threading::ManualResetEvent> waitHandle;

            // Runs the work; an exception is logged and the sender released either way.
            void Invoke();
        };
        using WorkList = System::Collections::Generic::List<WorkRequest>;

        ostrel::Ref<WorkList> workQueue;  // shared with every copy; also the lock
        ostrel::Ref<WorkList> currentFrameWork;
        int32_t mainThreadId;

        void _ctor(int32_t mainThreadID);
        void _ctor(WorkList* queue, int32_t mainThreadID);

        // On the main thread the work runs at once; elsewhere the caller waits for the next drain.
        void SendImpl(System::Threading::SendOrPostCallback* callback, System::Object* state);
        void PostImpl(System::Threading::SendOrPostCallback* callback, System::Object* state);
        SynchronizationContext* CreateCopyImpl();

        // One drain: what was queued before it, in order; work posted meanwhile waits for the next.
        void Exec();
        bool HasPendingTasks();

        static void InitializeSynchronizationContext();
        static void ExecuteTasks();
        // Drains until nothing is left or the time is up; true when nothing is left.
        static bool ExecutePendingTasks(int64_t millisecondsTimeout);
    };

    struct UnhandledExceptionHandler : System::Object
    {
        static inline ostrel::Ref<System::UnhandledExceptionEventHandler> s_Handler;

        static void RegisterUECatcher();
        static void HandleUnhandledException(System::Object* sender, System::UnhandledExceptionEventArgs* args);
        static void iOSNativeUnhandledExceptionHandler(System::String* managedExceptionType,
            System::String* managedExceptionMessage, System::String* managedExceptionStack);
    };

    // The console's output: every write goes to the device log unchanged.
    struct LudexLogWriter : System::IO::TextWriter
    {
        static void Init();
        static void WriteStringToLudexLog(System::String* s);
        static void WriteStringToLudexLogImpl(System::String* s);

        void WriteCharImpl(char16_t value);
        void WriteStringImpl(System::String* s);
        void WriteBufferImpl(ostrel::Array<char16_t>* buffer, int32_t index, int32_t count);
    };

    struct ClassLibraryInitializer : System::Object
    {
        static void Init();
    };
}
