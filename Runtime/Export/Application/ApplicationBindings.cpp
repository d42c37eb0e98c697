// The internal calls of LudexEngine.Application: the managed log listener and the stack-trace
// settings.
#include <atomic>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    // Hands each log entry to LudexEngine.Application::CallLogCallback on the thread that logged,
    // while the managed runtime is up and that thread is attached to it.
    void ManagedLogListener(const LogEntry& entry, LogType type, bool isMainThread)
    {
        if (GetMonoManagerPtr() == nullptr || !ScriptingApi::IsCurrentThreadAttached())
            return;
        ScriptingInvocation invocation("LudexEngine.CoreModule.dll", "LudexEngine", "Application", "CallLogCallback");
        if (invocation.method == nullptr)
            return;
        invocation.AddString(entry.message != nullptr ? entry.message : "");
        invocation.AddString(entry.strippedStackTrace != nullptr ? entry.strippedStackTrace : "");
        invocation.AddInt(int32_t(type));
        invocation.AddBoolean(isMainThread);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    std::atomic<bool> s_ManagedLogListenerRegistered{false};
    constexpr const char* kLudexEngineVersion = "2019.2.18f1";

    // Registers the listener once, however often scripts add handlers.
    void Application_SetLogCallbackDefined(uint8_t defined)
    {
        if (defined != 0)
        {
            if (!s_ManagedLogListenerRegistered.exchange(true))
                GlobalCallbacks::Get().logMessage.Register(&ManagedLogListener);
        }
        else if (s_ManagedLogListenerRegistered.exchange(false))
            GlobalCallbacks::Get().logMessage.Unregister(&ManagedLogListener);
    }

    ScriptingStringPtr Application_GetLudexVersion()
    {
        return ScriptingApi::NewString(kLudexEngineVersion);
    }

    int32_t Application_GetStackTraceLogType(int32_t logType)
    {
        if (logType < 0 || logType >= LogType_NumLevels)
            return StackTraceLogType_None;
        return ::GetStackTraceLogType(LogType(logType));
    }
}

LUDEX_BINDING_REGISTRATION(LudexEngine_Application, "LudexEngine.Application", SetLogCallbackDefined,
    &Application_SetLogCallbackDefined)
LUDEX_BINDING_REGISTRATION(LudexEngine_Application, "LudexEngine.Application", GetStackTraceLogType,
    &Application_GetStackTraceLogType)
LUDEX_BINDING_REGISTRATION(LudexEngine_Application, "LudexEngine.Application", get_ludexVersion,
    &Application_GetLudexVersion)
