// The main thread's synchronization context, the unhandled-exception handler, the console writer
// and the class library's start-up.
#include "Managed/LudexEngine.CoreModule/SynchronizationContext.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Runtime/Scripting/ScriptingPlayerLoop.h"

using namespace ostrel;
using System::Threading::ManualResetEvent;
using System::Threading::SendOrPostCallback;

namespace LudexEngine
{
    namespace
    {
        // Brings work from other threads to the main thread, and routes unhandled exceptions and
        // console output to the engine. Send and Post add requests to workQueue under its monitor
        // and raise a shared counter. Exec, reached through ExecuteTasks or ExecutePendingTasks,
        // moves the queue into currentFrameWork under the same monitor and runs it after letting
        // go. The exception handler logs the whole chain of exceptions before it calls the native
        // handler, and the log writer takes the place of the console's output at start-up.
        LUDEX_ICALL_STUB(s_UnhandledExceptionNative, LudexEngine_UnhandledExceptionHandler,
            iOSNativeUnhandledExceptionHandler)
        LUDEX_ICALL_STUB(s_WriteStringToLudexLogImpl, LudexEngine_LudexLogWriter, WriteStringToLudexLogImpl)

        // Clears a drain's scratch list on every way out, so no work runs twice.
        struct CurrentFrameWorkClear
        {
            LudexSynchronizationContext::WorkList* list;
            ~CurrentFrameWorkClear() { list->Clear(); }
        };

        // Room for a frame's usual work before the list grows.
        LudexSynchronizationContext::WorkList* NewWorkList()
        {
            auto* list = New<LudexSynchronizationContext::WorkList>();
            list->set_Capacity(20);
            return list;
        }

        // Gives null when the thread has no context and also when another kind is installed, so
        // callers treat both alike. The exact class comparison is enough because the class is
        // sealed, and it is what makes the cast below valid.
        LudexSynchronizationContext* InstalledMainThreadContext()
        {
            System::Threading::SynchronizationContext* current =
                System::Threading::SynchronizationContext::get_Current();
            if (current == nullptr || current->klass != DeclaredClassOf<LudexSynchronizationContext>())
                return nullptr;
            return static_cast<LudexSynchronizationContext*>(current);
        }
    }

    // ---- WorkRequest ---------------------------------------------------------------------------

    void LudexSynchronizationContext::WorkRequest::Invoke()
    {
        // The sender is released even when the work fails, whatever it throws.
        struct Release
        {
            // Null for posted work, which has no one waiting. The guard is declared outside the
            // try, so it fires after the catch block: a waiting sender wakes once the exception
            // has been logged.
            ManualResetEvent* handle;
            ~Release()
            {
                if (handle != nullptr)
                    handle->Set();
            }
        } release{waitHandle.Get()};
        try
        {
            callback->Invoke(state);
        }
        catch (const ManagedException& thrown)
        {
            // A System::Exception is logged and ends here, so the requests after this one still
            // run. A thrown object of another type is passed on to Exec's caller.
            auto* exception = As<System::Exception>(thrown.Get());
            if (exception == nullptr)
                throw;
            Debug::LogException(exception);
        }
    }

    // ---- LudexSynchronizationContext -----------------------------------------------------------

    void LudexSynchronizationContext::_ctor(int32_t mainThreadID)
    {
        // With two lists, work queued by a running callback lands in workQueue and waits for the
        // next drain.
        workQueue = NewWorkList();
        currentFrameWork = NewWorkList();
        mainThreadId = mainThreadID;
    }

    void LudexSynchronizationContext::_ctor(WorkList* queue, int32_t mainThreadID)
    {
        // The queue is shared with the context it came from, and so is the monitor that guards it;
        // only the scratch list is new.
        workQueue = queue;
        currentFrameWork = NewWorkList();
        mainThreadId = mainThreadID;
    }

    void LudexSynchronizationContext::SendImpl(SendOrPostCallback* callback, System::Object* state)
    {
        // On the main thread the callback runs at once, because waiting there would block the very
        // thread that drains the queue. An exception then reaches the sender directly, whereas one
        // from queued work is only logged.
        if (System::Environment::get_CurrentManagedThreadId() == mainThreadId)
        {
            if (callback == nullptr)
                ostrel_aot_throw_null_reference();
            callback->Invoke(state);
            return;
        }
        ManualResetEvent* waitHandle = New<ManualResetEvent>(false);
        {
            // The lock ends before the wait. Held through WaitOne, it would keep Exec from taking
            // the request, and the event would never be set.
            MonitorScope lock(workQueue.operator->());
            workQueue->Add(WorkRequest{callback, state, waitHandle});
            PostedScriptTaskCount().fetch_add(1, std::memory_order_release);
        }
        waitHandle->WaitOne();
        waitHandle->Dispose();
    }

    // Returns without waiting. The null handle tells WorkRequest::Invoke that there is no sender
    // to release.
    void LudexSynchronizationContext::PostImpl(SendOrPostCallback* callback, System::Object* state)
    {
        MonitorScope lock(workQueue.operator->());
        workQueue->Add(WorkRequest{callback, state, nullptr});
        PostedScriptTaskCount().fetch_add(1, std::memory_order_release);
    }

    // The copy works on the same queue and main thread id, so work posted through either context
    // can be drained by either.
    System::Threading::SynchronizationContext* LudexSynchronizationContext::CreateCopyImpl()
    {
        return New<LudexSynchronizationContext>(workQueue.Get(), mainThreadId);
    }

    void LudexSynchronizationContext::Exec()
    {
        // With nothing queued, a call costs one atomic read and no lock. The counter is not tied
        // to one context, so it can be non-zero while this queue is empty; taken is then 0 and
        // nothing runs.
        if (PostedScriptTaskCount().load(std::memory_order_acquire) == 0)
            return;
        {
            // The batch is copied under the lock but run after it, so other threads can keep
            // queuing while callbacks run. With three requests waiting, taken is 3, the queue is
            // emptied and the counter falls by 3; the counter was raised under this same lock, so
            // those three were already counted.
            MonitorScope lock(workQueue.operator->());
            const int32_t taken = workQueue->get_Count();
            for (int32_t i = 0; i < taken; ++i)
                currentFrameWork->Add(workQueue->get_Item(i));
            workQueue->Clear();
            PostedScriptTaskCount().fetch_sub(taken, std::memory_order_relaxed);
        }
        CurrentFrameWorkClear clear{currentFrameWork};
        for (int32_t i = 0; i < currentFrameWork->get_Count(); ++i)
            currentFrameWork->get_Item(i).Invoke();
    }

    // Other threads can add work at any moment, so the answer may be out of date as soon as the
    // lock is released.
    bool LudexSynchronizationContext::HasPendingTasks()
    {
        MonitorScope lock(workQueue.operator->());
        return workQueue->get_Count() != 0;
    }

    // Has to run on the main thread: it records the calling thread's id and installs the context
    // for that thread.
    void LudexSynchronizationContext::InitializeSynchronizationContext()
    {
        SetSynchronizationContext(New<LudexSynchronizationContext>(System::Environment::get_CurrentManagedThreadId()));
    }

    void LudexSynchronizationContext::ExecuteTasks()
    {
        if (PostedScriptTaskCount().load(std::memory_order_acquire) == 0)
            return;
        if (LudexSynchronizationContext* context = InstalledMainThreadContext())
            context->Exec();
    }

    // Drains repeatedly until the queue is empty or the time is up, and returns whether it ended
    // empty. Without this kind of context there is nothing to wait for, so the answer is true.
    bool LudexSynchronizationContext::ExecutePendingTasks(int64_t millisecondsTimeout)
    {
        LudexSynchronizationContext* context = InstalledMainThreadContext();
        if (context == nullptr)
            return true;
        const auto start = std::chrono::steady_clock::now();
        while (context->HasPendingTasks())
        {
            const int64_t elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            // Time is checked between drains, so a long batch can run past the limit. With a
            // timeout of 0, a first pass at 0 ms still drains once, since 0 is not greater than 0.
            if (elapsed > millisecondsTimeout)
                break;
            context->Exec();
            // The pause gives other threads a chance to queue follow-up work and keeps the loop
            // from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !context->HasPendingTasks();
    }

    // ---- UnhandledExceptionHandler -------------------------------------------------------------

    void UnhandledExceptionHandler::RegisterUECatcher()
    {
        if (s_Handler.Get() == nullptr)
            s_Handler = NewDelegate<System::UnhandledExceptionEventHandler, &HandleUnhandledException>();
        // Registering again (the assemblies loaded again) keeps one subscription.
        System::AppDomain* domain = System::AppDomain::get_CurrentDomain();
        // Removing a handler that is not subscribed does nothing, so the first registration passes
        // through here too. Keeping the delegate in s_Handler lets the removal find the earlier
        // subscription.
        domain->remove_UnhandledException(s_Handler);
        domain->add_UnhandledException(s_Handler);
    }

    void UnhandledExceptionHandler::HandleUnhandledException(System::Object*, System::UnhandledExceptionEventArgs* args)
    {
        if (args == nullptr)
            ostrel_aot_throw_null_reference();
        // The object may be something other than a System::Exception; the native handler is then
        // called with three nulls and nothing is logged.
        auto* exception = As<System::Exception>(args->get_ExceptionObject());
        if (exception == nullptr)
        {
            iOSNativeUnhandledExceptionHandler(nullptr, nullptr, nullptr);
            return;
        }
        // Logs the outermost exception first and then each inner one. Only the outermost is
        // described to the native handler.
        for (System::Exception* e = exception; e != nullptr; e = e->get_InnerException())
            Debug::LogException(e);
        iOSNativeUnhandledExceptionHandler(NewString(exception->klass->name), exception->get_Message(),
            exception->get_StackTrace());
    }

    void UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler(System::String* managedExceptionType,
        System::String* managedExceptionMessage, System::String* managedExceptionStack)
    {
        s_UnhandledExceptionNative(managedExceptionType, managedExceptionMessage, managedExceptionStack);
    }

    // ---- LudexLogWriter ------------------------------------------------------------------------

    void LudexLogWriter::Init()
    {
        System::Console::SetOut(New<LudexLogWriter>());
    }

    void LudexLogWriter::WriteStringToLudexLog(System::String* s)
    {
        // Null is dropped here, so writing a null string logs nothing.
        if (s != nullptr)
            WriteStringToLudexLogImpl(s);
    }

    void LudexLogWriter::WriteStringToLudexLogImpl(System::String* s)
    {
        s_WriteStringToLudexLogImpl(s);
    }

    // The character is wrapped in a string of length one, so each call makes its own log write.
    void LudexLogWriter::WriteCharImpl(char16_t value)
    {
        WriteStringToLudexLog(NewStringUTF16(&value, 1));
    }

    void LudexLogWriter::WriteStringImpl(System::String* s)
    {
        WriteStringToLudexLog(s);
    }

    void LudexLogWriter::WriteBufferImpl(Array<char16_t>* buffer, int32_t index, int32_t count)
    {
        if (buffer == nullptr)
            Throw(ostrel_api_new_argument_null("buffer"));
        // The sum is formed in 64 bits because index 2147483647 with count 1 would overflow
        // int32_t. An index equal to the length is accepted with count 0.
        if (index < 0 || count < 0 || int64_t(index) + count > buffer->Length())
            ThrowNew("System", "ArgumentOutOfRangeException",
                "Index and count must refer to a location within the buffer.");
        WriteStringToLudexLog(NewStringUTF16(buffer->Data() + index, count));
    }

    void ClassLibraryInitializer::Init()
    {
        LudexLogWriter::Init();
    }
}

// clang-format off
OSTREL_STRUCT(LudexEngine::LudexSynchronizationContext::WorkRequest)
{
    // The quoted names are the ones registered for managed code, so they stay as spelled even if
    // the C++ members are renamed.
    OSTREL_FIELD_AS("m_DelagateCallback", callback, Private)
    OSTREL_FIELD_AS("m_DelagateState", state, Private)
    OSTREL_FIELD_AS("m_WaitHandle", waitHandle, Private)
}

OSTREL_CLASS(LudexEngine::LudexSynchronizationContext, System::Threading::SynchronizationContext, Sealed)
{
    OSTREL_FIELD(workQueue, Private | ReadOnly)
    OSTREL_FIELD(currentFrameWork, Private | ReadOnly)
    OSTREL_FIELD(mainThreadId, Private | ReadOnly)
    OSTREL_CTOR(void(int32_t))
    OSTREL_CTOR(void(LudexEngine::LudexSynchronizationContext::WorkList*, int32_t))
    OSTREL_OVERRIDES(Send, Post, CreateCopy)
    OSTREL_METHOD(Exec, Private)
    OSTREL_METHOD(HasPendingTasks, Private)
    OSTREL_METHOD(InitializeSynchronizationContext, Private)
    OSTREL_METHOD(ExecuteTasks, Private)
    OSTREL_METHOD(ExecutePendingTasks, Private)
}

OSTREL_CLASS(LudexEngine::UnhandledExceptionHandler, System::Object, Sealed)
{
    OSTREL_FIELD(s_Handler, Private)
    OSTREL_METHOD(RegisterUECatcher, Private)
    OSTREL_METHOD(HandleUnhandledException, Private)
    OSTREL_METHOD(iOSNativeUnhandledExceptionHandler, Private)
}

// The three bodies have different C++ names, but each overrides a Write of the base class, told
// apart by its parameters.
OSTREL_CLASS(LudexEngine::LudexLogWriter, System::IO::TextWriter)
{
    OSTREL_METHOD(Init)
    OSTREL_METHOD(WriteStringToLudexLog)
    OSTREL_METHOD(WriteStringToLudexLogImpl, Private)
    ostrel_b.template Override<&Self::WriteCharImpl>("Write");
    ostrel_b.template Override<&Self::WriteStringImpl>("Write");
    ostrel_b.template Override<&Self::WriteBufferImpl>("Write");
}

OSTREL_CLASS(LudexEngine::ClassLibraryInitializer, System::Object, Sealed)
{
    OSTREL_METHOD(Init)
}
