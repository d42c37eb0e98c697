// LudexEngine.Application.
#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Scenes.h"

#include "Managed/Corlib/CorlibThreading.h"
#include "Managed/InternalCall.h"
#include "Runtime/Scripting/ScriptingPlayerLoop.h"

using namespace ostrel;

namespace
{
    // The frame asks before it calls the event into managed code.
    const bool s_BeforeRenderProbeInstalled =
        (SetBeforeRenderCallbacksProbe(&LudexEngine::BeforeRenderOrderList::HasCallbacks), true);
}

namespace LudexEngine
{
    namespace
    {
        // The engine calls that the wrappers below forward to, bound by class and method name.
        // Flags are passed to them as 1 or 0 rather than as bool.
        LUDEX_ICALL_STUB(s_ApplicationSetLogCallbackDefined, LudexEngine_Application, SetLogCallbackDefined)
        LUDEX_ICALL_STUB(s_ApplicationGetStackTraceLogType, LudexEngine_Application, GetStackTraceLogType)
        LUDEX_ICALL_STUB(s_ApplicationQuit, LudexEngine_Application, Quit)
        LUDEX_ICALL_STUB(s_ApplicationGetIsPlaying, LudexEngine_Application, get_isPlaying)
        LUDEX_ICALL_STUB(s_ApplicationGetPlatform, LudexEngine_Application, get_platform)
        LUDEX_ICALL_STUB(s_ApplicationSetRunInBackground, LudexEngine_Application, set_runInBackground)
        LUDEX_ICALL_STUB(s_ApplicationGetDataPath, LudexEngine_Application, get_dataPath)
        LUDEX_ICALL_STUB(s_ApplicationGetStreamingAssetsPath, LudexEngine_Application, get_streamingAssetsPath)
        LUDEX_ICALL_STUB(s_ApplicationGetPersistentDataPath, LudexEngine_Application, get_persistentDataPath)
        LUDEX_ICALL_STUB(s_ApplicationGetTemporaryCachePath, LudexEngine_Application, get_temporaryCachePath)
        LUDEX_ICALL_STUB(s_ApplicationGetLudexVersion, LudexEngine_Application, get_ludexVersion)
        LUDEX_ICALL_STUB(s_ApplicationGetVersion, LudexEngine_Application, get_version)
        LUDEX_ICALL_STUB(s_ApplicationGetIdentifier, LudexEngine_Application, get_identifier)
        LUDEX_ICALL_STUB(s_ApplicationGetProductName, LudexEngine_Application, get_productName)
        LUDEX_ICALL_STUB(s_ApplicationGetCloudProjectId, LudexEngine_Application, get_cloudProjectId)
        LUDEX_ICALL_STUB(s_ApplicationOpenURL, LudexEngine_Application, OpenURL)
        LUDEX_ICALL_STUB(s_ApplicationGetSystemLanguage, LudexEngine_Application, get_systemLanguage)
        LUDEX_ICALL_STUB(s_ApplicationGetInternetReachability, LudexEngine_Application, get_internetReachability)
        LUDEX_ICALL_STUB(s_ApplicationSetTargetFrameRate, LudexEngine_Application, set_targetFrameRate)

        LUDEX_ICALL_STUB(s_TimeGetTime, LudexEngine_Time, get_time)
        LUDEX_ICALL_STUB(s_TimeGetDeltaTime, LudexEngine_Time, get_deltaTime)
        LUDEX_ICALL_STUB(s_TimeGetUnscaledTime, LudexEngine_Time, get_unscaledTime)
        LUDEX_ICALL_STUB(s_TimeGetUnscaledDeltaTime, LudexEngine_Time, get_unscaledDeltaTime)
        LUDEX_ICALL_STUB(s_TimeGetFixedDeltaTime, LudexEngine_Time, get_fixedDeltaTime)
        LUDEX_ICALL_STUB(s_TimeSetFixedDeltaTime, LudexEngine_Time, set_fixedDeltaTime)
        LUDEX_ICALL_STUB(s_TimeGetSmoothDeltaTime, LudexEngine_Time, get_smoothDeltaTime)
        LUDEX_ICALL_STUB(s_TimeGetTimeScale, LudexEngine_Time, get_timeScale)
        LUDEX_ICALL_STUB(s_TimeSetTimeScale, LudexEngine_Time, set_timeScale)
        LUDEX_ICALL_STUB(s_TimeGetFrameCount, LudexEngine_Time, get_frameCount)
        LUDEX_ICALL_STUB(s_TimeGetRealtimeSinceStartup, LudexEngine_Time, get_realtimeSinceStartup)

        // Plain read-combine-write, for use from the main thread.
        Application::LogCallback* CombinedLogCallback(Application::LogCallback* a, Application::LogCallback* b)
        {
            // Delegates are immutable, so Combine returns the joined delegate and the caller must
            // store it. When a is null the result is b, so a first subscription needs no special
            // case.
            return static_cast<Application::LogCallback*>(System::Delegate::Combine(a, b));
        }
        Application::LogCallback* RemovedLogCallback(Application::LogCallback* a, Application::LogCallback* b)
        {
            // Remove takes out the last occurrence of b and returns what is left, or null when
            // nothing is left. A delegate that was never added leaves a as it was.
            return static_cast<Application::LogCallback*>(System::Delegate::Remove(a, b));
        }
    }

    void Application::add_logMessageReceived(LogCallback* value)
    {
        // The handler is stored before the engine is told that one exists, so the first entry the
        // engine forwards already finds it.
        s_LogCallbackHandler = CombinedLogCallback(s_LogCallbackHandler, value);
        SetLogCallbackDefined(true);
    }
    void Application::remove_logMessageReceived(LogCallback* value)
    {
        // The engine's flag stays set after a removal. Entries may still arrive at
        // CallLogCallback, which skips a null handler.
        s_LogCallbackHandler = RemovedLogCallback(s_LogCallbackHandler, value);
    }
    void Application::add_logMessageReceivedThreaded(LogCallback* value)
    {
        // The threaded event shares the same engine flag: a subscription to either event turns
        // forwarding on.
        s_LogCallbackHandlerThreaded = CombinedLogCallback(s_LogCallbackHandlerThreaded, value);
        SetLogCallbackDefined(true);
    }
    void Application::remove_logMessageReceivedThreaded(LogCallback* value)
    {
        s_LogCallbackHandlerThreaded = RemovedLogCallback(s_LogCallbackHandlerThreaded, value);
    }

    void Application::RegisterLogCallback(LogCallback* handler, bool threaded)
    {
        // Whether the previous handler was registered as threaded is not remembered, so it is
        // removed from both events; removing it from the one it never joined changes nothing.
        if (s_RegisterLogCallbackDeprecated.Get() != nullptr)
        {
            remove_logMessageReceived(s_RegisterLogCallbackDeprecated);
            remove_logMessageReceivedThreaded(s_RegisterLogCallbackDeprecated);
        }
        // Stored before the null test, so registering null drops the old handler and leaves none
        // to remove next time.
        s_RegisterLogCallbackDeprecated = handler;
        if (handler == nullptr)
            return;
        if (threaded)
            add_logMessageReceivedThreaded(handler);
        else
            add_logMessageReceived(handler);
    }

    void Application::CallLogCallback(System::String* logString, System::String* stackTrace, LogType type,
        bool invokedOnMainThread)
    {
        // An entry logged on the main thread reaches both events, first this one and then the
        // threaded one. An entry from another thread reaches only the threaded one, so subscribers
        // here need not expect other threads.
        if (invokedOnMainThread)
        {
            // The static is read once into a local, so the null test and the call use the same
            // delegate even if a handler unsubscribes meanwhile.
            LogCallback* handler = s_LogCallbackHandler;
            if (handler != nullptr)
                handler->Invoke(logString, stackTrace, type);
        }
        // These handlers run on whichever thread logged the entry, so they must cope with calls
        // from several threads at once.
        LogCallback* threaded = s_LogCallbackHandlerThreaded;
        if (threaded != nullptr)
            threaded->Invoke(logString, stackTrace, type);
    }

    StackTraceLogType Application::GetStackTraceLogType(LogType logType)
    {
        // Both casts keep the number unchanged, so the enumerators must agree with the engine's
        // values; a returned 1 becomes ScriptOnly.
        return StackTraceLogType(s_ApplicationGetStackTraceLogType(int32_t(logType)));
    }

    void Application::SetLogCallbackDefined(bool defined)
    {
        s_ApplicationSetLogCallbackDefined(defined ? 1 : 0);
    }

    // ---- notifications -------------------------------------------------------------------------

    void Application::CallLowMemory()
    {
        // A null field means nobody subscribed. The notifications below follow the same pattern of
        // one read, one test and one call.
        if (LowMemoryCallback* handler = lowMemory)
            handler->Invoke();
    }
    void Application::InvokeFocusChanged(bool focus)
    {
        if (FocusCallback* handler = focusChanged)
            handler->Invoke(focus);
    }
    void Application::InvokeDeepLinkActivated(System::String* url)
    {
        if (DeepLinkCallback* handler = deepLinkActivated)
            handler->Invoke(url);
    }
    void Application::Internal_ApplicationQuit()
    {
        // A notice without an answer: it cannot stop the quit. Nothing is caught here, unlike in
        // the vote below, so an exception from one subscriber leaves this call and later
        // subscribers are not run.
        if (QuittingCallback* handler = quitting)
            handler->Invoke();
    }

    bool Application::Internal_ApplicationWantsToQuit()
    {
        // The vote works on this one delegate, so handlers that subscribe or unsubscribe while it
        // runs do not change who is asked.
        WantsToQuitCallback* vote = wantsToQuit;
        // With no subscribers nobody objects, and the quit goes ahead.
        if (vote == nullptr)
            return true;
        // Invoking the combined delegate would return only its last member's answer, so the
        // members are asked one by one. With the answers true, false, true a combined call would
        // give true, while this loop stops at the second member and returns false.
        Array<Ref<System::Delegate>>* list = vote->_invocationList.Get();
        // A delegate with a single target has no invocation list; it counts as one member and is
        // invoked itself.
        const int64_t count = list != nullptr ? list->Length() : 1;
        for (int64_t i = 0; i < count; ++i)
        {
            auto* member = static_cast<WantsToQuitCallback*>(list != nullptr ? (*list)[i].Get() : vote);
            try
            {
                // The first refusal settles the vote, so later members are not asked and should
                // not rely on being called for every attempt.
                if (!member->Invoke())
                    return false;
            }
            catch (const ManagedException& thrown)
            {
                // Only a System::Exception can be logged; any other thrown object is passed on to
                // the caller. After logging, the loop goes on to the next member, so one that
                // throws followed by one that answers true still gives true.
                auto* exception = As<System::Exception>(thrown.Get());
                if (exception == nullptr)
                    throw;
                Debug::LogException(exception);
            }
        }
        return true;
    }

    void Application::InvokeOnBeforeRender()
    {
        // The engine's entry point for the callbacks. The probe installed at the top lets the
        // frame skip this call while the list is empty.
        BeforeRenderOrderList::Invoke();
    }

    void Application::Quit(int32_t exitCode)
    {
        // Only hands the exit code to the engine. The vote is not run here but when the engine
        // calls Internal_ApplicationWantsToQuit.
        s_ApplicationQuit(exitCode);
    }
    bool Application::get_isPlaying()
    {
        return s_ApplicationGetIsPlaying();
    }
    int32_t Application::get_platform()
    {
        return s_ApplicationGetPlatform();
    }
    void Application::set_runInBackground(bool value)
    {
        s_ApplicationSetRunInBackground(value ? 1 : 0);
    }
    System::String* Application::get_dataPath()
    {
        return s_ApplicationGetDataPath();
    }
    System::String* Application::get_streamingAssetsPath()
    {
        return s_ApplicationGetStreamingAssetsPath();
    }
    System::String* Application::get_persistentDataPath()
    {
        return s_ApplicationGetPersistentDataPath();
    }
    System::String* Application::get_temporaryCachePath()
    {
        return s_ApplicationGetTemporaryCachePath();
    }
    System::String* Application::get_ludexVersion()
    {
        return s_ApplicationGetLudexVersion();
    }
    System::String* Application::get_version()
    {
        return s_ApplicationGetVersion();
    }
    System::String* Application::get_identifier()
    {
        return s_ApplicationGetIdentifier();
    }
    System::String* Application::get_productName()
    {
        return s_ApplicationGetProductName();
    }
    System::String* Application::get_cloudProjectId()
    {
        return s_ApplicationGetCloudProjectId();
    }
    void Application::OpenURL(System::String* url)
    {
        s_ApplicationOpenURL(url);
    }
    void Application::set_targetFrameRate(int32_t value)
    {
        s_ApplicationSetTargetFrameRate(value);
    }
    SystemLanguage Application::get_systemLanguage()
    {
        // The engine's number is cast without a range check, so the enumerators must keep the
        // engine's numbering; 10 becomes English.
        return SystemLanguage(s_ApplicationGetSystemLanguage());
    }
    NetworkReachability Application::get_internetReachability()
    {
        // Also an unchecked cast: 2 becomes ReachableViaLocalAreaNetwork.
        return NetworkReachability(s_ApplicationGetInternetReachability());
    }
    int32_t Application::get_activeSceneBuildIndex()
    {
        // No engine call of its own: the scene manager supplies the active scene, and that scene
        // its index.
        return SceneManagement::SceneManager::GetActiveScene().get_buildIndex();
    }
    void Application::LoadLevel(int32_t index)
    {
        SceneManagement::SceneManager::LoadScene(index, SceneManagement::LoadSceneMode::Single);
    }

    // ---- Time ----------------------------------------------------------------------------------

    float Time::get_time()
    {
        // Time has no fields on the managed side, so each property asks the engine on every read,
        // and a value set through it goes straight there.
        return s_TimeGetTime();
    }
    float Time::get_deltaTime()
    {
        return s_TimeGetDeltaTime();
    }
    float Time::get_unscaledTime()
    {
        return s_TimeGetUnscaledTime();
    }
    float Time::get_unscaledDeltaTime()
    {
        return s_TimeGetUnscaledDeltaTime();
    }
    float Time::get_fixedDeltaTime()
    {
        return s_TimeGetFixedDeltaTime();
    }
    void Time::set_fixedDeltaTime(float value)
    {
        s_TimeSetFixedDeltaTime(value);
    }
    float Time::get_smoothDeltaTime()
    {
        return s_TimeGetSmoothDeltaTime();
    }
    float Time::get_timeScale()
    {
        return s_TimeGetTimeScale();
    }
    void Time::set_timeScale(float value)
    {
        s_TimeSetTimeScale(value);
    }
    int32_t Time::get_frameCount()
    {
        return s_TimeGetFrameCount();
    }
    float Time::get_realtimeSinceStartup()
    {
        return s_TimeGetRealtimeSinceStartup();
    }

    // ---- BeforeRenderOrderList -----------------------------------------------------------------

    void BeforeRenderOrderList::_cctor()
    {
        // The list is a managed object, so it is made when the class is first initialized rather
        // than during C++ static initialization.
        s_OrderBlocks = New<System::Collections::Generic::List<OrderBlock>>();
    }

    bool BeforeRenderOrderList::HasCallbacks()
    {
        // Read without ClassInit, so null is an ordinary result here and means that nothing has
        // been registered yet.
        System::Collections::Generic::List<OrderBlock>* blocks = s_OrderBlocks;
        if (blocks == nullptr)
            return false;
        // Takes the same lock as Invoke, so the count is not read in the middle of a change made
        // under it. The answer may be out of date once the lock is released; Invoke reads the
        // count again for itself.
        MonitorScope lock(blocks);
        return blocks->get_Count() > 0;
    }

    void BeforeRenderOrderList::Invoke()
    {
        // Makes sure _cctor has created the list before it is read, which HasCallbacks
        // deliberately does not do.
        ClassInit<BeforeRenderOrderList>();
        System::Collections::Generic::List<OrderBlock>* blocks = s_OrderBlocks;
        if (blocks == nullptr)
            ostrel_aot_throw_null_reference();
        // The list object is its own lock and stays locked while the callbacks run. Managed
        // monitors are reentrant, so a callback may lock the list again on this thread, but other
        // threads wait until the last callback returns.
        MonitorScope lock(blocks);
        // The count is read again on each pass, because a callback may add or remove blocks; the
        // index is not adjusted for such changes.
        for (int32_t i = 0; i < blocks->get_Count(); ++i)
        {
            // The block is copied out, so the callback being run stays referenced even if it
            // removes its own entry. The order field is not looked at: blocks run by their
            // position, so whoever fills the list must keep it sorted.
            OrderBlock block = blocks->get_Item(i);
            if (block.callback.Get() != nullptr)
                block.callback->Invoke();
        }
    }
}

// clang-format off
OSTREL_ENUM(LudexEngine::StackTraceLogType)
{
    OSTREL_ENUM_VALUES(None, ScriptOnly, Full)
}

OSTREL_ENUM(LudexEngine::SystemLanguage)
{
    // Together the two lists cover the header's 43 enumerators, 0 to 42: 22 names here and 21 in
    // the next. A language added to the header needs its name here too.
    OSTREL_ENUM_VALUES(Afrikaans, Arabic, Basque, Belarusian, Bulgarian, Catalan, Chinese, Czech, Danish, Dutch,
        English, Estonian, Faroese, Finnish, French, German, Greek, Hebrew, Hungarian, Icelandic, Indonesian, Italian)
    OSTREL_ENUM_VALUES(Japanese, Korean, Latvian, Lithuanian, Norwegian, Polish, Portuguese, Romanian, Russian,
        SerboCroatian, Slovak, Slovenian, Spanish, Swedish, Thai, Turkish, Ukrainian, Vietnamese, ChineseSimplified,
        ChineseTraditional, Unknown)
}

OSTREL_ENUM(LudexEngine::NetworkReachability)
{
    OSTREL_ENUM_VALUES(NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork)
}

OSTREL_CLASS(LudexEngine::Application::LogCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
OSTREL_CLASS(LudexEngine::Application::LowMemoryCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
OSTREL_CLASS(LudexEngine::Application::FocusCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
OSTREL_CLASS(LudexEngine::Application::DeepLinkCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
OSTREL_CLASS(LudexEngine::Application::WantsToQuitCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
OSTREL_CLASS(LudexEngine::Application::QuittingCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::Application, System::Object, Sealed)
{
    // The access flags describe visibility to scripts; the C++ members themselves are public. An
    // attribute belongs to the declaration just before it, so the obsolete notice marks only the
    // one-argument RegisterLogCallback, and entries must not be moved in between.
    OSTREL_FIELD(s_LogCallbackHandler, Private)
    OSTREL_FIELD(s_LogCallbackHandlerThreaded, Private)
    OSTREL_FIELD(s_RegisterLogCallbackDeprecated, Private)
    OSTREL_METHODS(add_logMessageReceived, remove_logMessageReceived, add_logMessageReceivedThreaded,
        remove_logMessageReceivedThreaded)
    OSTREL_STATIC_OVERLOAD(RegisterLogCallback, void(LudexEngine::Application::LogCallback*))
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(
            ostrel::NewString("Application.RegisterLogCallback is deprecated. Use Application.logMessageReceived "
                              "instead.")))
    OSTREL_STATIC_OVERLOAD(RegisterLogCallback, void(LudexEngine::Application::LogCallback*, bool))
    OSTREL_METHOD(CallLogCallback, Private)
    OSTREL_METHOD(GetStackTraceLogType, Internal)
    OSTREL_METHOD(SetLogCallbackDefined, Private)
    OSTREL_FIELDS(lowMemory, focusChanged, deepLinkActivated, wantsToQuit, quitting)
    OSTREL_METHOD(CallLowMemory, Private)
    OSTREL_METHOD(InvokeFocusChanged, Private)
    OSTREL_METHOD(InvokeDeepLinkActivated, Private)
    OSTREL_METHOD(Internal_ApplicationWantsToQuit, Private)
    OSTREL_METHOD(Internal_ApplicationQuit, Private)
    OSTREL_METHOD(InvokeOnBeforeRender, Private)
    OSTREL_STATIC_OVERLOAD(Quit, void(int32_t))
    OSTREL_STATIC_OVERLOAD(Quit, void())
    OSTREL_METHODS(get_isPlaying, get_isEditor, get_platform, set_runInBackground, get_dataPath,
        get_streamingAssetsPath, get_persistentDataPath, get_temporaryCachePath, get_ludexVersion, get_version,
        get_identifier, get_productName, get_cloudProjectId, OpenURL, set_targetFrameRate, get_systemLanguage,
        get_internetReachability, get_activeSceneBuildIndex)
    OSTREL_METHOD(LoadLevel)
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute, attribute->_ctor(ostrel::NewString("Use SceneManager.LoadScene")))
}

OSTREL_CLASS(LudexEngine::Time, System::Object, Sealed)
{
    // Only fixedDeltaTime and timeScale have setters; the other values are read-only for scripts.
    OSTREL_METHODS(get_time, get_deltaTime, get_unscaledTime, get_unscaledDeltaTime, get_fixedDeltaTime,
        set_fixedDeltaTime, get_smoothDeltaTime, get_timeScale, set_timeScale, get_frameCount,
        get_realtimeSinceStartup)
}

OSTREL_STRUCT(LudexEngine::BeforeRenderOrderList::OrderBlock)
{
    OSTREL_FIELDS(order, callback)
}

OSTREL_CLASS(LudexEngine::BeforeRenderOrderList, System::Object, Sealed)
{
    // HasCallbacks is not listed, because the native frame code calls it through the probe and
    // scripts have no use for it.
    OSTREL_FIELD(s_OrderBlocks, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHOD(Invoke)
}
