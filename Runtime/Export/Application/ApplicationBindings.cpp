// The internal calls of LudexEngine.Application: the managed log listener, the stack-trace
// settings, the player's folders, versions and identity, URL opening, language and reachability.
#include <atomic>

#include "Runtime/Application/ApplicationPlatform.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/File/DataPaths.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
    // Hands each log entry to LudexEngine.Application::CallLogCallback on the thread that logged,
    // while the managed runtime is up and that thread is attached to it.
    void ManagedLogListener(const LogEntry& entry, LogType type, bool isMainThread)
    {
        if (!GetScriptingManager().IsRegistered() || !ScriptingApi::IsCurrentThreadAttached())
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

    // Registers the listener once, however often scripts add handlers; a registration refused by a
    // full list is tried again at the next call.
    void Application_SetLogCallbackDefined(uint8_t defined)
    {
        if (defined != 0)
        {
            if (!s_ManagedLogListenerRegistered.exchange(true) &&
                !GlobalCallbacks::Get().logMessage.Register(&ManagedLogListener))
                s_ManagedLogListenerRegistered = false;
        }
        else if (s_ManagedLogListenerRegistered.exchange(false))
            GlobalCallbacks::Get().logMessage.Unregister(&ManagedLogListener);
    }

    int32_t Application_GetStackTraceLogType(int32_t logType)
    {
        if (logType < 0 || logType >= LogType_NumLevels)
            return StackTraceLogType_None;
        return ::GetStackTraceLogType(LogType(logType));
    }

    ScriptingStringPtr ApplicationPathString(const core::string& text)
    {
        return ScriptingApi::NewStringWithLength(text.c_str(), int32_t(text.size()));
    }

    // Nothing to switch on this platform.
    void Application_set_runInBackground(uint8_t) {}
    ScriptingStringPtr Application_get_dataPath()
    {
        return ApplicationPathString(GetDataFolder());
    }
    ScriptingStringPtr Application_get_streamingAssetsPath()
    {
        return ApplicationPathString(GetStreamingAssetsPath());
    }
    ScriptingStringPtr Application_get_persistentDataPath()
    {
        return ApplicationPathString(GetPersistentDataPath());
    }
    ScriptingStringPtr Application_get_temporaryCachePath()
    {
        return ApplicationPathString(GetTemporaryCachePath());
    }
    // The release number alone, without the build's revision.
    ScriptingStringPtr Application_get_ludexVersion()
    {
        return ScriptingApi::NewString("2019.2.18f1");
    }
    ScriptingStringPtr Application_get_version()
    {
        return ApplicationPathString(GetApplicationPlatform().GetApplicationVersion());
    }
    ScriptingStringPtr Application_get_identifier()
    {
        return ApplicationPathString(GetApplicationPlatform().GetApplicationIdentifier());
    }
    // Empty until the player settings are loaded.
    ScriptingStringPtr Application_get_productName()
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        return ApplicationPathString(settings != nullptr ? settings->productName : core::string());
    }
    ScriptingStringPtr Application_get_cloudProjectId()
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        return ApplicationPathString(settings != nullptr ? settings->cloudProjectId : core::string());
    }
    // The URL is handed to the platform as data; a null URL is the empty text.
    void Application_OpenURL(ScriptingStringPtr url)
    {
        StringArgumentMarshaller text(url);
        GetApplicationPlatform().OpenURL(core::string(text.GetCStringOrEmpty()));
    }
    int32_t Application_get_systemLanguage()
    {
        return GetApplicationPlatform().GetSystemLanguage();
    }
    int32_t Application_get_internetReachability()
    {
        return GetApplicationPlatform().GetInternetReachability();
    }
}

LUDEX_BINDING_REGISTRATION(LudexEngine_Application, SetLogCallbackDefined, &Application_SetLogCallbackDefined)
LUDEX_BINDING_REGISTRATION(LudexEngine_Application, GetStackTraceLogType, &Application_GetStackTraceLogType)

#define LUDEX_APPLICATION_PATH_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_Application, member, &Application_##member)
LUDEX_APPLICATION_PATH_BINDING(set_runInBackground)
LUDEX_APPLICATION_PATH_BINDING(get_dataPath)
LUDEX_APPLICATION_PATH_BINDING(get_streamingAssetsPath)
LUDEX_APPLICATION_PATH_BINDING(get_persistentDataPath)
LUDEX_APPLICATION_PATH_BINDING(get_temporaryCachePath)
LUDEX_APPLICATION_PATH_BINDING(get_ludexVersion)
LUDEX_APPLICATION_PATH_BINDING(get_version)
LUDEX_APPLICATION_PATH_BINDING(get_identifier)
LUDEX_APPLICATION_PATH_BINDING(get_productName)
LUDEX_APPLICATION_PATH_BINDING(get_cloudProjectId)
LUDEX_APPLICATION_PATH_BINDING(OpenURL)
LUDEX_APPLICATION_PATH_BINDING(get_systemLanguage)
LUDEX_APPLICATION_PATH_BINDING(get_internetReachability)
#undef LUDEX_APPLICATION_PATH_BINDING
