// Declarations of the coroutine and wait-instruction classes.
#include "Managed/LudexEngine.CoreModule/Coroutines.h"

#include "Managed/LudexEngine.CoreModule/Application.h"

#include "Managed/InternalCall.h"
#include <cstring>
#include <string>

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        // Each stub gives one engine function a file-local name; the bodies below use these names
        // for every call they make into the engine.
        LUDEX_ICALL_STUB(s_CoroutineReleaseCoroutine, LudexEngine_Coroutine, ReleaseCoroutine)
        LUDEX_ICALL_STUB(s_AsyncOperationInternalDestroy, LudexEngine_AsyncOperation, InternalDestroy)
        LUDEX_ICALL_STUB(s_AsyncOperationGetIsDone, LudexEngine_AsyncOperation, get_isDone)
        LUDEX_ICALL_STUB(s_AsyncOperationGetProgress, LudexEngine_AsyncOperation, get_progress)
        LUDEX_ICALL_STUB(s_AsyncOperationSetAllowSceneActivation, LudexEngine_AsyncOperation, set_allowSceneActivation)

        std::string ManagedStringToUtf8(System::String* text)
        {
            // The engine API returns method names as char strings, so the managed name has to
            // become UTF-8 before strcmp can compare it.
            return ostrel::ToUTF8(text);
        }

        // The instance method of that name and parameter count, searched from the class up.
        OstrelMethod* FindInvokeMemberTarget(OstrelClass* klass, const char* name, int32_t parameterCount)
        {
            // Starting at the object's own class means a method declared there is found before a
            // base method of the same name and count. The loop advances its own copy of klass, so
            // the caller still holds the starting class for its error message.
            for (; klass != nullptr; klass = ostrel_api_class_parent(klass))
            {
                // The iterator belongs to one class's enumeration and must start at null again for
                // each base class.
                void* iterator = nullptr;
                // Only name and parameter count are compared, not parameter types. Between
                // overloads such as Hit(int) and Hit(float), the first one enumerated is taken,
                // and InvokeMember then checks the argument against that one.
                while (OstrelMethod* method = ostrel_api_class_next_method(klass, &iterator))
                    if (ostrel_api_method_is_instance(method) &&
                        ostrel_api_method_param_count(method) == parameterCount &&
                        std::strcmp(ostrel_api_method_name(method), name) == 0)
                        return method;
            }
            return nullptr;
        }
    }

    // A handle whose record address is null releases nothing.
    void Coroutine::Finalize()
    {
        if (void* record = PlainWrapper::Take(nativeCoroutine))
            s_CoroutineReleaseCoroutine(record);
    }

    // The getter also drives the timer. A negative resumeTime means idle, so the first query fixes
    // the end time and later queries only compare with it. With realSeconds 2 and a first query at
    // 10, resumeTime becomes 12: a query at 11.9 answers true, one at 12 answers false and returns
    // to idle. Changing realSeconds during a wait does not move the end already fixed.
    bool WaitForSecondsRealtime::get_stillWaitingImpl()
    {
        if (resumeTime < 0.0f)
            resumeTime = Time::get_realtimeSinceStartup() + realSeconds;
        const float now = Time::get_realtimeSinceStartup();
        // Kept in a local because resumeTime may be overwritten before the answer is formed.
        const float end = resumeTime;
        // Written as a negated less-than so that a NaN end time also finishes the wait, in
        // agreement with the value returned below.
        if (!(now < end))
            resumeTime = -1.0f;
        return now < end;
    }

    // The three calls below pass the managed object itself to the engine, whereas Finalize passes
    // the native operation's address.
    bool AsyncOperation::get_isDone()
    {
        return s_AsyncOperationGetIsDone(this);
    }
    float AsyncOperation::get_progress()
    {
        return s_AsyncOperationGetProgress(this);
    }
    void AsyncOperation::set_allowSceneActivation(bool value)
    {
        s_AsyncOperationSetAllowSceneActivation(this, value ? 1 : 0);
    }

    void AsyncOperation::Finalize()
    {
        if (void* operation = PlainWrapper::Take(operationPtr))
            s_AsyncOperationInternalDestroy(operation);
    }

    void AsyncOperation::add_completed(System::MulticastDelegate* handler)
    {
        ostrel::AddHandler(completed, handler);
    }

    void AsyncOperation::remove_completed(System::MulticastDelegate* handler)
    {
        ostrel::RemoveHandler(completed, handler);
    }

    // Does nothing when no handler is registered. The field is cleared after the handlers return,
    // so another call does not raise them again and the operation no longer keeps them reachable.
    void AsyncOperation::InvokeCompletionEvent()
    {
        if (System::MulticastDelegate* handler = completed.Get())
        {
            // The operation passes itself as the argument, so one handler can serve several
            // operations.
            ostrel::InvokeDelegate<void>(handler, this);
            completed = nullptr;
        }
    }

    void SetupCoroutine::InvokeMoveNext(System::Collections::IEnumerator* enumerator, System::IntPtr returnValueAddress)
    {
        // The address is checked before the enumerator, so no script code runs when there is
        // nowhere to put the answer. If both are null, the ArgumentException is the one raised.
        if (returnValueAddress.value == nullptr)
            ThrowNew("System", "ArgumentException",
                "Return value address cannot be 0.\nParameter name: returnValueAddress");
        // The byte is written after MoveNext returns; if the enumerator throws, the byte keeps its
        // earlier value.
        if (enumerator == nullptr)
            ostrel_aot_throw_null_reference();
        *static_cast<uint8_t*>(returnValueAddress.value) = enumerator->MoveNext() ? 1 : 0;
    }

    System::Object* SetupCoroutine::InvokeMember(System::Object* behaviour, System::String* name,
        System::Object* variable)
    {
        if (behaviour == nullptr)
            ostrel_aot_throw_null_reference();
        const std::string methodName = ManagedStringToUtf8(name);
        OstrelClass* klass = ostrel_api_object_class(reinterpret_cast<OstrelObject*>(behaviour));
        // A null argument selects the method without parameters. A method that exists only with
        // one parameter is therefore not found when variable is null, and the call ends in
        // MissingMethodException.
        const int32_t count = variable != nullptr ? 1 : 0;
        OstrelMethod* method = FindInvokeMemberTarget(klass, methodName.c_str(), count);
        if (method == nullptr)
        {
            std::string message("Method '");
            message.append(ostrel_api_class_namespace(klass)).append(".").append(ostrel_api_class_name(klass));
            message.append(".").append(methodName).append("' not found.");
            ThrowNew("System", "MissingMethodException", message.c_str());
        }
        // One slot is enough because the search accepts methods with zero or one parameter. It
        // stays null when there is no argument.
        void* arguments[1] = {nullptr};
        if (variable != nullptr)
        {
            // The argument must be of the parameter's type: a value type exactly, a class or a
            // derived one; anything else is refused before the call.
            OstrelType* parameterType = ostrel_api_method_param_type(method, 0);
            OstrelClass* parameterClass = ostrel_api_type_class(parameterType);
            OstrelClass* argumentClass = ostrel_api_object_class(reinterpret_cast<OstrelObject*>(variable));
            // The null test comes first because a parameter type may have no class; such a
            // parameter is refused below.
            const bool valueParameter = parameterClass != nullptr && ostrel_api_class_is_value_type(parameterClass);
            bool fits;
            if (ostrel_api_type_is_byref(parameterType) || parameterClass == nullptr)
                fits = false;
            else if (valueParameter)
                fits = argumentClass == parameterClass;
            else
                fits = argumentClass == parameterClass ||
                    ostrel_api_class_is_subclass_of(argumentClass, parameterClass, true);
            if (!fits)
            {
                std::string message("Object of type '");
                message.append(ostrel_api_class_namespace(argumentClass)).append(".");
                message.append(ostrel_api_class_name(argumentClass)).append("' cannot be converted to type '");
                message.append(ostrel_api_type_name(parameterType)).append("'.");
                ThrowNew("System", "ArgumentException", message.c_str());
            }
            // A value type is passed as the address of the data inside its box, a reference type
            // as the object pointer itself. Mixing the two would make the method read an object
            // header as its value, or a value as a pointer.
            arguments[0] = valueParameter
                ? ostrel_api_object_unbox(reinterpret_cast<OstrelObject*>(variable))
                : static_cast<void*>(variable);
        }
        OstrelException* exception = nullptr;
        OstrelObject* result = ostrel_api_invoke(method, behaviour, arguments, &exception);
        // An exception from the script method comes back through the out parameter, so it has to
        // be thrown again here to reach the caller. The result is used only when there is none.
        if (exception != nullptr)
            Throw(reinterpret_cast<System::Object*>(exception));
        return reinterpret_cast<System::Object*>(result);
    }
}

OSTREL_CLASS(LudexEngine::YieldInstruction, System::Object, Serializable)
{
    OSTREL_CTOR()
}

// No constructor is registered, since the engine creates these objects itself.
OSTREL_CLASS(LudexEngine::Coroutine, LudexEngine::YieldInstruction, Sealed)
{
    OSTREL_FIELD(nativeCoroutine, Internal)
    OSTREL_FINALIZER(Finalize)
}

OSTREL_CLASS(LudexEngine::WaitForSeconds, LudexEngine::YieldInstruction, Sealed)
{
    // Must remain the first field, because the engine reads it by position.
    OSTREL_FIELD(seconds, Internal)
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::WaitForEndOfFrame, LudexEngine::YieldInstruction, Sealed)
{
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::WaitForFixedUpdate, LudexEngine::YieldInstruction, Sealed)
{
    OSTREL_CTOR()
}

// Derives from System::Object, not YieldInstruction: the engine steps it through IEnumerator,
// where MoveNext forwards to the overridden get_stillWaiting.
OSTREL_CLASS(LudexEngine::CustomYieldInstruction, System::Object, Abstract)
{
    OSTREL_IMPLEMENTS(System::Collections::IEnumerator)
    OSTREL_CTOR()
    OSTREL_ABSTRACT(get_stillWaiting)
    OSTREL_METHODS(get_Current, MoveNext, Reset)
}

OSTREL_CLASS(LudexEngine::WaitForSecondsRealtime, LudexEngine::CustomYieldInstruction)
{
    OSTREL_FIELD(realSeconds, Private)
    OSTREL_FIELD(resumeTime, Private)
    OSTREL_CTOR(void(float))
    OSTREL_METHODS(get_realSeconds, set_realSeconds)
    OSTREL_OVERRIDE(get_stillWaiting)
}

OSTREL_CLASS(LudexEngine::WaitWhileTrue::Predicate, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

// The predicate is called on every query and no answer is kept, so its side effects repeat with
// each step.
OSTREL_CLASS(LudexEngine::WaitWhileTrue, LudexEngine::CustomYieldInstruction, Sealed)
{
    OSTREL_FIELD(m_Predicate, Private)
    OSTREL_CTOR(void(LudexEngine::WaitWhileTrue::Predicate*))
    OSTREL_OVERRIDE(get_stillWaiting)
}

OSTREL_CLASS(LudexEngine::AsyncOperation, LudexEngine::YieldInstruction)
{
    // Keep operationPtr ahead of completed; the engine stores the native address in the first
    // field.
    OSTREL_FIELD(operationPtr, Internal)
    OSTREL_FIELD(completed, Private)
    OSTREL_METHODS(get_isDone, get_progress, set_allowSceneActivation)
    OSTREL_FINALIZER(Finalize)
    OSTREL_METHODS(add_completed, remove_completed)
    OSTREL_METHOD(InvokeCompletionEvent, Private)
}

OSTREL_CLASS(LudexEngine::SetupCoroutine, System::Object, Sealed)
{
    OSTREL_METHODS(InvokeMoveNext, InvokeMember)
}
