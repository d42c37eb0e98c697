// LudexEngine.Application and the managed logging path: LudexLogWriter, DebugLogHandler and two
// members of Debug.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/File/DataPaths.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LudexVersion.h"

namespace
{
    const int32_t kApplicationPlatformIPhonePlayer = 8;

    ScriptingStringPtr ApplicationNewString(const core::string& text)
    {
        return ScriptingApi::NewStringWithLength(text.c_str(), int32_t(text.size()));
    }

    // The context's instance ID when it is given, alive and read on the main thread; else 0.
    int32_t DebugContextInstanceID(ScriptingObjectPtr context)
    {
        if (context == nullptr || !Thread::IsMainThread())
            return 0;
        // A destroyed object's wrapper no longer points at it and answers 0.
        return Scripting::GetInstanceIDFromScriptingWrapper(context);
    }

    // ---- LudexEngine.Application ----------------------------------------------------------------

    void Application_Quit(int32_t exitCode)
    {
        if (InputManager* input = GetInputManagerIfExists())
            input->RequestQuit(exitCode);
    }
    bool Application_get_isPlaying()
    {
        return IsWorldPlaying();
    }
    int32_t Application_get_platform()
    {
        return kApplicationPlatformIPhonePlayer;
    }
    void Application_set_runInBackground(uint8_t) {}
    ScriptingStringPtr Application_get_dataPath()
    {
        return ApplicationNewString(GetDataFolder());
    }
    ScriptingStringPtr Application_get_streamingAssetsPath()
    {
        return ApplicationNewString(GetStreamingAssetsPath());
    }
    ScriptingStringPtr Application_get_persistentDataPath()
    {
        return ApplicationNewString(GetPersistentDataPath());
    }
    ScriptingStringPtr Application_get_temporaryCachePath()
    {
        return ApplicationNewString(GetTemporaryCachePath());
    }
    ScriptingStringPtr Application_get_ludexVersion()
    {
        return ScriptingApi::NewString(GetVersionText());
    }
    void Application_set_targetFrameRate(int32_t framesPerSecond)
    {
        SetTargetFrameRate(framesPerSecond);
    }
    int32_t Application_GetStackTraceLogType(int32_t logType)
    {
        return GetStackTraceLogType(static_cast<LogType>(logType));
    }

    // ---- Logging ----------------------------------------------------------------------------------

    void LudexLogWriter_WriteStringToLudexLogImpl(ScriptingStringPtr text)
    {
        StringArgumentMarshaller textArgument(text);
        ConsolePrintf("%s", textArgument.GetString().c_str());
    }

    void DebugLogHandler_Internal_Log(int32_t logType, int32_t logOption, ScriptingStringPtr message,
        ScriptingObjectPtr context)
    {
        static const int32_t kTypeModes[] = {kLogModeScriptingError, kLogModeScriptingAssertion,
            kLogModeScriptingWarning, kLogModeScriptingLog, kLogModeScriptingException};
        StringArgumentMarshaller messageArgument(message);
        int32_t mode = logType >= 0 && logType <= 4 ? kTypeModes[logType] : kLogModeScriptingAssertion;
        mode |= kLogModeFromScripting;
        if (logOption & 1)
            mode |= kLogModeDontExtractStacktrace;
        LogEntry entry = {};
        entry.message = messageArgument.GetString().c_str();
        entry.exceptionType = "";
        entry.strippedStackTrace = "";
        entry.stackTrace = "";
        entry.file = "Runtime/Export/Debug/Debug.bindings";
        entry.line = 35;
        entry.column = -1;
        entry.mode = mode;
        entry.instanceID = DebugContextInstanceID(context);
        entry.identifier = 0;
        entry.forwardToCallbacks = true;
        DebugLogEntry(entry);
    }

    void DebugLogHandler_Internal_LogException(ScriptingExceptionPtr exception, ScriptingObjectPtr context)
    {
        Scripting::LogException(exception, DebugContextInstanceID(context));
    }

    void Debug_DrawLine_Injected(const void*, const void*, const void*, float, uint8_t) {}
}

#define APPLICATION_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_Application, "LudexEngine.Application", member, &Application_##member)

APPLICATION_BINDING(Quit)
APPLICATION_BINDING(get_isPlaying)
APPLICATION_BINDING(get_platform)
APPLICATION_BINDING(set_runInBackground)
APPLICATION_BINDING(get_dataPath)
APPLICATION_BINDING(get_streamingAssetsPath)
APPLICATION_BINDING(get_persistentDataPath)
APPLICATION_BINDING(get_temporaryCachePath)
APPLICATION_BINDING(get_ludexVersion)
APPLICATION_BINDING(set_targetFrameRate)
APPLICATION_BINDING(GetStackTraceLogType)
LUDEX_BINDING_REGISTRATION(LudexEngine_LudexLogWriter, "LudexEngine.LudexLogWriter", WriteStringToLudexLogImpl,
    &LudexLogWriter_WriteStringToLudexLogImpl)
LUDEX_BINDING_REGISTRATION(LudexEngine_DebugLogHandler, "LudexEngine.DebugLogHandler", Internal_Log,
    &DebugLogHandler_Internal_Log)
LUDEX_BINDING_REGISTRATION(LudexEngine_DebugLogHandler, "LudexEngine.DebugLogHandler", Internal_LogException,
    &DebugLogHandler_Internal_LogException)
LUDEX_BINDING_REGISTRATION(LudexEngine_Debug, "LudexEngine.Debug", DrawLine_Injected, &Debug_DrawLine_Injected)
