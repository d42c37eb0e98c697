// Declarations of the core module's classes.
#include "Managed/LudexEngine.CoreModule/CoreModule.h"

using namespace ostrel;

namespace LudexEngine
{
    bool Debug::CallOverridenDebugHandler(System::Exception*, Object*) { return false; }

    void StackTraceUtility::SetProjectFolder(System::String* folder) { projectFolder = folder; }

    System::String* StackTraceUtility::ExtractStackTrace() { return CaptureStackTrace(); }

    void StackTraceUtility::ExtractStringFromExceptionInternal(System::Object* exceptionObject,
        Out<Ref<System::String>> message, Out<Ref<System::String>> stackTrace)
    {
        if (exceptionObject == nullptr)
            ThrowNew("System", "ArgumentException", "ExtractStringFromExceptionInternal called with null exception");
        System::Exception* exception = As<System::Exception>(exceptionObject);
        if (exception == nullptr)
            ThrowNew("System", "ArgumentException",
                "ExtractStringFromExceptionInternal called with an object that is not an exception");
        System::String* text = NewString(ostrel_api_class_name(exception->klass));
        if (System::String* own = exception->get_Message(); !System::String::IsNullOrEmpty(own))
            text = System::String::Concat(System::String::Concat(text, NewString(": ")), own);
        *message = text;
        *stackTrace = exception->get_StackTrace();
    }

    void UnhandledExceptionHandler::RegisterUECatcher() {}

    void LudexSynchronizationContext::InitializeSynchronizationContext() {}
    void LudexSynchronizationContext::ExecutePendingTasks() {}
    void LudexSynchronizationContext::ExecuteTasks() {}
}

OSTREL_NAMESPACE(LudexEngine, "LudexEngine.CoreModule.dll")

OSTREL_CLASS(LudexEngine::Object, System::Object, Serializable)
{
    OSTREL_FIELD(m_CachedPtr, Private)
}

OSTREL_CLASS(LudexEngine::Component, LudexEngine::Object) {}
OSTREL_CLASS(LudexEngine::Behaviour, LudexEngine::Component) {}
OSTREL_CLASS(LudexEngine::MonoBehaviour, LudexEngine::Behaviour) {}
OSTREL_CLASS(LudexEngine::ScriptableObject, LudexEngine::Object, Serializable) {}
OSTREL_CLASS(LudexEngine::Transform, LudexEngine::Component) {}

OSTREL_CLASS(LudexEngine::LudexException, System::Exception, Serializable) {}

OSTREL_CLASS(LudexEngine::Debug, System::Object, Sealed)
{
    OSTREL_METHOD(CallOverridenDebugHandler, Internal)
}

OSTREL_CLASS(LudexEngine::StackTraceUtility, System::Object)
{
    OSTREL_FIELD(projectFolder, Private)
    OSTREL_METHOD(SetProjectFolder, Internal)
    OSTREL_METHOD(ExtractStackTrace)
    OSTREL_METHOD(ExtractStringFromExceptionInternal, Internal)
}

OSTREL_CLASS(LudexEngine::UnhandledExceptionHandler, System::Object, Sealed)
{
    OSTREL_METHOD(RegisterUECatcher, Private)
}

OSTREL_CLASS(LudexEngine::LudexSynchronizationContext, System::Object, Sealed)
{
    OSTREL_METHOD(ExecutePendingTasks, Private)
    OSTREL_METHOD(ExecuteTasks, Private)
    OSTREL_METHOD(InitializeSynchronizationContext, Private)
}
