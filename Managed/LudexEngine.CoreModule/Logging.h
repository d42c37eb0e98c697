// The scripts' logging road: Debug hands every message to one default logger, which applies its
// enabled flag and type filter and passes the text to a log handler; the default handler formats it
// and makes the engine's log entry. Also the composite formatter, assertions and the managed
// stack-trace formatter.
#pragma once

#include <type_traits>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.SharedInternalsModule/StringFormatter.h"

namespace LudexEngine
{
    using ObjectArray = ostrel::Array<ostrel::Ref<System::Object>>;

    // The engine's log types; lower is more severe, Exception stands outside the order.
    enum class LogType : int32_t
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4,
    };

    enum class LogOption : int32_t
    {
        None = 0,
        NoStacktrace = 1,
    };

    struct ILogHandler : System::Object
    {
        OSTREL_DISPATCH(LogFormat)
        void LogFormatImpl(LogType logType, LudexEngine::Object* context, System::String* format, ObjectArray* args);
        OSTREL_DISPATCH(LogException) void LogExceptionImpl(System::Exception* exception, LudexEngine::Object* context);
    };

    // The overloads of Log and LogFormat have their own C++ names here; their managed names are
    // "Log" and "LogFormat".
    struct ILogger : ILogHandler
    {
        OSTREL_DISPATCH(get_logHandler) ILogHandler* get_logHandlerImpl();
        OSTREL_DISPATCH(set_logHandler) void set_logHandlerImpl(ILogHandler* value);
        OSTREL_DISPATCH(get_logEnabled) bool get_logEnabledImpl();
        OSTREL_DISPATCH(set_logEnabled) void set_logEnabledImpl(bool value);
        OSTREL_DISPATCH(get_filterLogType) LogType get_filterLogTypeImpl();
        OSTREL_DISPATCH(set_filterLogType) void set_filterLogTypeImpl(LogType value);
        OSTREL_DISPATCH(IsLogTypeAllowed) bool IsLogTypeAllowedImpl(LogType logType);
        OSTREL_DISPATCH(Log) void LogImpl(LogType logType, System::Object* message);
        OSTREL_DISPATCH(LogWithContext)
        void LogWithContextImpl(LogType logType, System::Object* message, LudexEngine::Object* context);
        OSTREL_DISPATCH(LogMessage) void LogMessageImpl(System::Object* message);
        OSTREL_DISPATCH(LogTagged) void LogTaggedImpl(System::String* tag, System::Object* message);
        OSTREL_DISPATCH(LogWarning) void LogWarningImpl(System::String* tag, System::Object* message);
        OSTREL_DISPATCH(LogError) void LogErrorImpl(System::String* tag, System::Object* message);
        OSTREL_DISPATCH(LogFormatTyped)
        void LogFormatTypedImpl(LogType logType, System::String* format, ObjectArray* args);
    };

    struct Logger : System::Object
    {
        ostrel::Ref<ILogHandler> logHandler;
        bool logEnabled;
        LogType filterLogType;

        void _ctor(ILogHandler* logHandler);

        ILogHandler* get_logHandler() { return logHandler; }
        void set_logHandler(ILogHandler* value) { logHandler = value; }
        bool get_logEnabled() { return logEnabled; }
        void set_logEnabled(bool value) { logEnabled = value; }
        LogType get_filterLogType() { return filterLogType; }
        void set_filterLogType(LogType value) { filterLogType = value; }

        bool IsLogTypeAllowed(LogType logType);
        void Log(LogType logType, System::Object* message);
        void Log(LogType logType, System::Object* message, LudexEngine::Object* context);
        void Log(System::Object* message);
        void Log(System::String* tag, System::Object* message);
        void LogWarning(System::String* tag, System::Object* message);
        void LogError(System::String* tag, System::Object* message);
        void LogFormat(LogType logType, System::String* format, ObjectArray* args);
        void LogFormat(LogType logType, LudexEngine::Object* context, System::String* format, ObjectArray* args);
        void LogException(System::Exception* exception, LudexEngine::Object* context);

        // Private in managed code: the text of a message object (the invariant culture for values).
        static System::String* GetString(System::Object* message);
        ILogHandler* HandlerOrRaise();
    };

    struct DebugLogHandler : System::Object
    {
        void LogFormat(LogType logType, LudexEngine::Object* context, System::String* format, ObjectArray* args);
        void LogException(System::Exception* exception, LudexEngine::Object* context);

        static void Internal_Log(LogType level, LogOption options, System::String* msg, LudexEngine::Object* obj);
        static void Internal_LogException(System::Exception* exception, LudexEngine::Object* obj);
    };

    struct Debug : System::Object
    {
        static inline ostrel::Ref<ILogger> s_Logger;

        static void _cctor();
        static ILogger* get_logger();

        static void Log(System::Object* message);
        static void Log(System::Object* message, LudexEngine::Object* context);
        static void LogFormat(System::String* format, ObjectArray* args);
        static void LogError(System::Object* message);
        static void LogError(System::Object* message, LudexEngine::Object* context);
        static void LogErrorFormat(System::String* format, ObjectArray* args);
        static void LogErrorFormat(LudexEngine::Object* context, System::String* format, ObjectArray* args);
        static void LogWarning(System::Object* message);
        static void LogWarning(System::Object* message, LudexEngine::Object* context);
        static void LogWarningFormat(System::String* format, ObjectArray* args);
        static void LogWarningFormat(LudexEngine::Object* context, System::String* format, ObjectArray* args);
        static void LogAssertion(System::Object* message);
        static void LogException(System::Exception* exception);
        static void LogException(System::Exception* exception, LudexEngine::Object* context);

        static bool get_isDebugBuild();
        static void DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest);
        static void DrawLine(Vector3 start, Vector3 end, Color color) { DrawLine(start, end, color, 0.0f, true); }
        static void DrawRay(Vector3 start, Vector3 dir, Color color, float duration, bool depthTest);
        static void DrawRay(Vector3 start, Vector3 dir, Color color, float duration)
        {
            DrawRay(start, dir, color, duration, true);
        }
        static void DrawRay(Vector3 start, Vector3 dir, Color color) { DrawRay(start, dir, color, 0.0f, true); }
        static void DrawRay(Vector3 start, Vector3 dir) { DrawRay(start, dir, Color{1, 1, 1, 1}, 0.0f, true); }

        // Offered each script exception before the engine logs it; true when a replaced log
        // handler took it. The default handler takes none.
        static bool CallOverridenDebugHandler(System::Exception* exception, LudexEngine::Object* obj);
    };

    struct AssertionException : System::Exception
    {
        ostrel::Ref<System::String> userMessage;

        void _ctor(System::String* message, System::String* userMessage);
        System::String* get_Message();
    };

    struct AssertionMessages : System::Object
    {
        static System::String* GetEqualityMessage(System::Object* actual, System::Object* expected, bool expectEqual);
    };

    struct Assert : System::Object
    {
        // Compiled scripts read and write the field without initialising the class first: it starts true,
        // and the initialiser leaves a value a script set before it ran.
        static inline constinit bool raiseExceptions = true;

        static void _cctor() {}
        static void Fail(System::String* message, System::String* userMessage);
        // Calls of the AreEqual forms belong in builds that define "LUDEX_ASSERTIONS" only. Scripts are
        // compiled here with the engine into one debug build (the build settings' isDebugBuild), which is
        // such a build, so the calls are always compiled.
        static void AreEqual(LudexEngine::Object* expected, LudexEngine::Object* actual, System::String* message);
        static void AreEqual(int32_t expected, int32_t actual);
        // The generic form over values compared by Equals (the default comparer).
        static void AreEqual(System::Object* expected, System::Object* actual, System::String* message);
        // The generic form with a comparer (anything with Equals(T, T)): engine objects still compare as
        // engine objects; a null comparer raises NullReferenceException.
        template<typename T, typename Comparer>
        static void AreEqual(T expected, T actual, System::String* message, Comparer* comparer)
        {
            if constexpr (std::is_pointer_v<T> && std::is_base_of_v<LudexEngine::Object, std::remove_pointer_t<T>>)
                AreEqual(static_cast<LudexEngine::Object*>(expected), static_cast<LudexEngine::Object*>(actual),
                    message);
            else if (!ostrel::Ref<Comparer>(comparer)->Equals(actual, expected))
                Fail(AssertionMessages::GetEqualityMessage(MessageObject(actual), MessageObject(expected), true),
                    message);
        }

    private:
        template<typename T>
        static System::Object* MessageObject(T value)
        {
            if constexpr (std::is_pointer_v<T>)
                return value;
            else
                return ostrel::Box(value);
        }
    };
}
