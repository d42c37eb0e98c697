// Delegates' asynchronous calls: BeginInvoke starts the call on a worker thread of its own (one the
// runtime's shutdown joins), EndInvoke waits for it and answers its result or raises its exception again.
#include <pthread.h>

#include <cstdint>

#include "Managed/Corlib/CorlibThreading.h"

using namespace ostrel;
using System::Runtime::Remoting::Messaging::AsyncResult;

namespace
{
    using AsyncCallFn = void (*)(AsyncResult*);

    // The worker: the result is kept by a strong handle until the callback has run.
    void RunAsyncCall(void* argument)
    {
        const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument));
        pthread_setname_np(pthread_self(), "Ostrel.Async");
        ostrel_api_thread_attach(ostrel_api_domain());
        auto* result = static_cast<AsyncResult*>(ostrel_api_gchandle_target(handle));
        try
        {
            reinterpret_cast<AsyncCallFn>(result->_call.value)(result);
        }
        catch (const ManagedException& exception)
        {
            result->_exception = static_cast<System::Exception*>(exception.Get());
        }
        __atomic_store_n(&result->_isCompleted, true, __ATOMIC_RELEASE);
        result->_waitHandle->Set();
        if (System::AsyncCallback* callback = result->_asyncCallback)
        {
            try
            {
                callback->Invoke(reinterpret_cast<System::IAsyncResult*>(result));
            }
            catch (const ManagedException& exception)
            {
                System::AppDomain::RaiseUnhandledException(exception.Get());
            }
        }
        ostrel_api_gchandle_free(handle);
    }
}

System::IAsyncResult* ostrel_aot_delegate_begin_invoke(System::Delegate* d, AsyncCallFn call,
    Array<Ref<System::Object>>* arguments, System::AsyncCallback* callback, System::Object* state)
{
    if (d == nullptr)
        ostrel_aot_throw_null_reference();
    if (d->_invocationList.Get() != nullptr && d->_invocationList->Length() > 1)
        ThrowNew("System", "ArgumentException", "The delegate must have only one target.");
    auto* result = New<AsyncResult>();
    result->_asyncDelegate = d;
    result->_asyncState = state;
    result->_asyncCallback = callback;
    result->_arguments = arguments;
    result->_waitHandle = New<System::Threading::ManualResetEvent>(false);
    result->_call.value = reinterpret_cast<void*>(call);
    const uint32_t handle = ostrel_api_gchandle_new(result, false);
    if (!ostrel_api_worker_start(&RunAsyncCall, reinterpret_cast<void*>(uintptr_t(handle))))
    {
        ostrel_api_gchandle_free(handle);
        ThrowNew("System", "OutOfMemoryException", "No thread could be started for the asynchronous call.");
    }
    return reinterpret_cast<System::IAsyncResult*>(result);
}

System::Object* ostrel_aot_delegate_end_invoke(System::Delegate* d, System::IAsyncResult* result)
{
    if (result == nullptr)
        Throw(ostrel_api_new_argument_null("result"));
    auto* call = As<AsyncResult>(result);
    if (call == nullptr || call->_asyncDelegate.Get() != d)
        ThrowNew("System", "InvalidOperationException",
            "The IAsyncResult object provided does not match this delegate.");
    if (__atomic_exchange_n(&call->_endInvokeCalled, true, __ATOMIC_ACQ_REL))
        ThrowNew("System", "InvalidOperationException",
            "EndInvoke can only be called once for each asynchronous operation.");
    call->_waitHandle->WaitOne();
    if (System::Exception* exception = call->_exception)
        throw ManagedException(exception);
    return call->_returnValue;
}

// clang-format off
OSTREL_INTERFACE(System::IAsyncResult)
{
    OSTREL_ABSTRACTS(get_IsCompleted, get_AsyncWaitHandle, get_AsyncState, get_CompletedSynchronously)
}

OSTREL_CLASS(System::AsyncCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(System::Runtime::Remoting::Messaging::AsyncResult, System::Object)
{
    OSTREL_IMPLEMENTS(System::IAsyncResult)
    OSTREL_FIELD(_asyncDelegate, Private)
    OSTREL_FIELD(_asyncState, Private)
    OSTREL_FIELD(_asyncCallback, Private)
    OSTREL_FIELD(_arguments, Private)
    OSTREL_FIELD(_returnValue, Private)
    OSTREL_FIELD(_exception, Private)
    OSTREL_FIELD(_waitHandle, Private)
    OSTREL_FIELD(_call, Private)
    OSTREL_FIELD(_isCompleted, Private)
    OSTREL_FIELD(_endInvokeCalled, Private)
    OSTREL_METHODS(get_IsCompleted, get_AsyncWaitHandle, get_AsyncState, get_CompletedSynchronously,
        get_AsyncDelegate, get_EndInvokeCalled)
}
