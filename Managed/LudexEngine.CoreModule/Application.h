// LudexEngine.Application: the application's log callbacks, notifications and quit vote, and the
// internal-call wrappers of the application, Time and SystemInfo.
#pragma once

#include "Managed/LudexEngine.CoreModule/Events.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"

namespace LudexEngine
{
    // The engine's stack-trace setting for a log type.
    enum class StackTraceLogType : int32_t
    {
        None = 0,
        ScriptOnly = 1,
        Full = 2,
    };

    // The device's preferred language; Unknown when it reports none.
    enum class SystemLanguage : int32_t
    {
        Afrikaans = 0,
        Arabic = 1,
        Basque = 2,
        Belarusian = 3,
        Bulgarian = 4,
        Catalan = 5,
        Chinese = 6,
        Czech = 7,
        Danish = 8,
        Dutch = 9,
        English = 10,
        Estonian = 11,
        Faroese = 12,
        Finnish = 13,
        French = 14,
        German = 15,
        Greek = 16,
        Hebrew = 17,
        Hungarian = 18,
        Icelandic = 19,
        Indonesian = 20,
        Italian = 21,
        Japanese = 22,
        Korean = 23,
        Latvian = 24,
        Lithuanian = 25,
        Norwegian = 26,
        Polish = 27,
        Portuguese = 28,
        Romanian = 29,
        Russian = 30,
        SerboCroatian = 31,
        Slovak = 32,
        Slovenian = 33,
        Spanish = 34,
        Swedish = 35,
        Thai = 36,
        Turkish = 37,
        Ukrainian = 38,
        Vietnamese = 39,
        ChineseSimplified = 40,
        ChineseTraditional = 41,
        Unknown = 42,
    };

    enum class NetworkReachability : int32_t
    {
        NotReachable = 0,
        ReachableViaCarrierDataNetwork = 1,
        ReachableViaLocalAreaNetwork = 2,
    };

    struct Application : System::Object
    {
        // (message, stack trace, type)
        struct LogCallback : System::MulticastDelegate
        {
            void Invoke(System::String* condition, System::String* stackTrace, LogType type)
            {
                ostrel::InvokeDelegate<void>(this, condition, stackTrace, type);
            }
            OSTREL_DELEGATE_ASYNC
        };

        // Messages logged on the main thread; every message, from any thread; the one handler set
        // through RegisterLogCallback.
        static inline ostrel::Ref<LogCallback> s_LogCallbackHandler;
        static inline ostrel::Ref<LogCallback> s_LogCallbackHandlerThreaded;
        static inline ostrel::Ref<LogCallback> s_RegisterLogCallbackDeprecated;

        static void add_logMessageReceived(LogCallback* value);
        static void remove_logMessageReceived(LogCallback* value);
        static void add_logMessageReceivedThreaded(LogCallback* value);
        static void remove_logMessageReceivedThreaded(LogCallback* value);
        // Marked obsolete for scripts (the notice sits on the declaration).
        static void RegisterLogCallback(LogCallback* handler) { RegisterLogCallback(handler, false); }
        static void RegisterLogCallback(LogCallback* handler, bool threaded);
        // Called by the engine for every log entry, on the thread that logged.
        static void CallLogCallback(System::String* logString, System::String* stackTrace, LogType type,
            bool invokedOnMainThread);
        static StackTraceLogType GetStackTraceLogType(LogType logType);
        static void SetLogCallbackDefined(bool defined);

        // ---- notifications from the engine ----

        struct LowMemoryCallback : System::MulticastDelegate
        {
            void Invoke() { ostrel::InvokeDelegate<void>(this); }
            OSTREL_DELEGATE_ASYNC
        };
        struct FocusCallback : System::MulticastDelegate
        {
            void Invoke(bool hasFocus) { ostrel::InvokeDelegate<void>(this, hasFocus); }
            OSTREL_DELEGATE_ASYNC
        };
        struct DeepLinkCallback : System::MulticastDelegate
        {
            void Invoke(System::String* url) { ostrel::InvokeDelegate<void>(this, url); }
            OSTREL_DELEGATE_ASYNC
        };
        struct WantsToQuitCallback : System::MulticastDelegate
        {
            bool Invoke() { return ostrel::InvokeDelegate<bool>(this); }
            OSTREL_DELEGATE_ASYNC
        };
        struct QuittingCallback : System::MulticastDelegate
        {
            void Invoke() { ostrel::InvokeDelegate<void>(this); }
            OSTREL_DELEGATE_ASYNC
        };

        static inline ostrel::Ref<LowMemoryCallback> lowMemory;
        static inline ostrel::Ref<FocusCallback> focusChanged;
        static inline ostrel::Ref<DeepLinkCallback> deepLinkActivated;
        static inline ostrel::Ref<WantsToQuitCallback> wantsToQuit;
        static inline ostrel::Ref<QuittingCallback> quitting;

        static void CallLowMemory();
        static void InvokeFocusChanged(bool focus);
        static void InvokeDeepLinkActivated(System::String* url);
        // The quit vote: false as soon as one member answers false; a member that throws is logged
        // and counts as neither.
        static bool Internal_ApplicationWantsToQuit();
        static void Internal_ApplicationQuit();
        static void InvokeOnBeforeRender();

        // ---- the engine's answers ----

        static void Quit(int32_t exitCode);
        static void Quit() { Quit(0); }
        static bool get_isPlaying();
        static bool get_isEditor() { return false; }
        static int32_t get_platform();
        static void set_runInBackground(bool value);
        static System::String* get_dataPath();
        static System::String* get_streamingAssetsPath();
        static System::String* get_persistentDataPath();
        static System::String* get_temporaryCachePath();
        static System::String* get_ludexVersion();
        static System::String* get_version();
        static System::String* get_identifier();
        static System::String* get_productName();
        static System::String* get_cloudProjectId();
        static void OpenURL(System::String* url);
        static void set_targetFrameRate(int32_t value);
        static SystemLanguage get_systemLanguage();
        static NetworkReachability get_internetReachability();

        // The active scene's build index.
        static int32_t get_activeSceneBuildIndex();
        // Loads the build index in single mode; marked obsolete for scripts.
        static void LoadLevel(int32_t index);
    };

    // Frame timing and time scale, from the engine's time manager.
    struct Time : System::Object
    {
        static float get_time();
        static float get_deltaTime();
        static float get_unscaledTime();
        static float get_unscaledDeltaTime();
        static float get_fixedDeltaTime();
        static void set_fixedDeltaTime(float value);
        static float get_smoothDeltaTime();
        static float get_timeScale();
        static void set_timeScale(float value);
        static int32_t get_frameCount();
        static float get_realtimeSinceStartup();
    };

    // Callbacks run before each rendered frame, by order.
    struct BeforeRenderOrderList : System::Object
    {
        struct OrderBlock
        {
            int32_t order;
            ostrel::Ref<Events::LudexEventCallback> callback;
        };

        static inline ostrel::Ref<System::Collections::Generic::List<OrderBlock>> s_OrderBlocks;

        static void _cctor();
        static void Invoke();
        // Whether Invoke has a callback to run, without running the class constructor (before it
        // ran the list does not exist and nothing can be in it).
        static bool HasCallbacks();
    };
}
