// Debug, Logger, DebugLogHandler, assertions and StackTraceUtility.
#include "Managed/LudexEngine.CoreModule/Logging.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.SharedInternalsModule/StringUnits.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        // Every log call made through Debug runs the same path: the static method fetches the
        // default logger, the logger applies its enabled flag and type filter, and its handler
        // formats the text and passes it to the engine through an internal call. Debug's class
        // initialiser builds that logger and handler pair, so the logger is read only after the
        // class is initialised. Assertions join this path when they are set not to throw. The
        // stack-trace half walks the runtime's frame list and exception chains into text and
        // shares only the stored project folder between calls. The registrations at the end
        // describe these types and their overloads to the managed runtime.
        LUDEX_ICALL_STUB(s_DebugLogHandlerInternalLog, LudexEngine_DebugLogHandler, Internal_Log)
        LUDEX_ICALL_STUB(s_DebugLogHandlerInternalLogException, LudexEngine_DebugLogHandler, Internal_LogException)
        LUDEX_ICALL_STUB(s_DebugGetIsDebugBuild, LudexEngine_Debug, get_isDebugBuild)
        LUDEX_ICALL_STUB(s_DebugDrawLine, LudexEngine_Debug, DrawLine_Injected)

        constexpr const char* kNullMessageText = "Null";
        // A message travels as an argument and not as the format itself, so a text such as "{0}
        // left" is logged with its braces instead of being read as a placeholder.
        constexpr const char* kOneArgumentFormat = "{0}";
        constexpr const char* kTagFormat = "{0}: {1}";

        using U16 = std::u16string;

        // Null, empty and whitespace-only texts count as blank. Besides the ASCII blanks only the
        // no-break space 0xA0 is recognised, so other Unicode spaces count as text.
        bool IsBlankLogText(System::String* text)
        {
            if (text == nullptr)
                return true;
            for (int32_t i = 0; i < text->length; ++i)
            {
                char16_t c = text->chars[i];
                if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\v' && c != u'\f' && c != 0xA0)
                    return false;
            }
            return true;
        }
    }

    // ---- Logger ----------------------------------------------------------------------------------

    void Logger::_ctor(ILogHandler* handler)
    {
        logHandler = handler;
        logEnabled = true;
        filterLogType = LogType::Log;
    }

    // The enabled flag outranks everything, exceptions included. After that exceptions pass
    // whatever the filter is, and the other types are compared by number.
    bool Logger::IsLogTypeAllowed(LogType logType)
    {
        if (!logEnabled)
            return false;
        if (logType == LogType::Exception)
            return true;
        // With the filter at Warning (2), Error (0), Assert (1) and Warning pass and Log (3) is
        // dropped. Exception (4) as a filter needs its own test: by number alone it would let all
        // the lower types through, while here it means exceptions only.
        return filterLogType != LogType::Exception && int32_t(logType) <= int32_t(filterLogType);
    }

    // A null message becomes the text "Null" here, so it never reaches the formatter as a null
    // argument.
    System::String* Logger::GetString(System::Object* message)
    {
        if (message == nullptr)
            return NewString(kNullMessageText);
        return StringFormatter::ArgumentText(message, nullptr);
    }

    // Going through the reference's arrow operator, and not its plain conversion to a pointer, is
    // what raises NullReferenceException when the handler was set to null.
    ILogHandler* Logger::HandlerOrRaise()
    {
        return logHandler.operator->();
    }

    namespace
    {
        // The count is passed separately because a null second argument is still an argument: with
        // a count of 2 its slot exists and holds null. With a count of 1 the second value is
        // ignored. The count must be at least 1, as slot 0 is always written.
        ObjectArray* LoggingArguments(System::Object* first, System::Object* second = nullptr, int count = 1)
        {
            ObjectArray* args = ObjectArray::New(count);
            (*args)[0] = first;
            if (count > 1)
                (*args)[1] = second;
            return args;
        }
    }

    // The filter is tested before anything else, so a dropped message costs no text conversion or
    // array, and a null handler raises only for messages that pass.
    void Logger::Log(LogType logType, System::Object* message)
    {
        if (IsLogTypeAllowed(logType))
            HandlerOrRaise()->LogFormat(logType, static_cast<LudexEngine::Object*>(nullptr),
                NewString(kOneArgumentFormat), LoggingArguments(GetString(message)));
    }
    void Logger::Log(LogType logType, System::Object* message, LudexEngine::Object* context)
    {
        if (IsLogTypeAllowed(logType))
            HandlerOrRaise()->LogFormat(logType, context, NewString(kOneArgumentFormat),
                LoggingArguments(GetString(message)));
    }
    void Logger::Log(System::Object* message)
    {
        Log(LogType::Log, message);
    }

    namespace
    {
        // Common body of the three tagged methods, which differ only in log type. The tag "Net"
        // with a null message gives "Net: Null". No context object is passed on.
        void LogTaggedMessage(Logger* logger, LogType logType, System::String* tag, System::Object* message)
        {
            if (logger->IsLogTypeAllowed(logType))
                logger->HandlerOrRaise()->LogFormat(logType, static_cast<LudexEngine::Object*>(nullptr),
                    NewString(kTagFormat), LoggingArguments(tag, Logger::GetString(message), 2));
        }
    }

    void Logger::Log(System::String* tag, System::Object* message)
    {
        LogTaggedMessage(this, LogType::Log, tag, message);
    }
    void Logger::LogWarning(System::String* tag, System::Object* message)
    {
        LogTaggedMessage(this, LogType::Warning, tag, message);
    }
    void Logger::LogError(System::String* tag, System::Object* message)
    {
        LogTaggedMessage(this, LogType::Error, tag, message);
    }
    // The format and its arguments go to the handler unformatted; a replaced handler therefore
    // sees the original pieces and decides itself how to combine them.
    void Logger::LogFormat(LogType logType, System::String* format, ObjectArray* args)
    {
        if (IsLogTypeAllowed(logType))
            HandlerOrRaise()->LogFormat(logType, static_cast<LudexEngine::Object*>(nullptr), format, args);
    }
    void Logger::LogFormat(LogType logType, LudexEngine::Object* context, System::String* format, ObjectArray* args)
    {
        if (IsLogTypeAllowed(logType))
            HandlerOrRaise()->LogFormat(logType, context, format, args);
    }
    // Only the enabled flag is tested, which agrees with IsLogTypeAllowed: the type filter never
    // holds back an exception.
    void Logger::LogException(System::Exception* exception, LudexEngine::Object* context)
    {
        if (logEnabled)
            HandlerOrRaise()->LogException(exception, context);
    }

    // ---- DebugLogHandler -------------------------------------------------------------------------

    void DebugLogHandler::LogFormat(LogType logType, LudexEngine::Object* context, System::String* format,
        ObjectArray* args)
    {
        // This is where the format and arguments become one string. The engine call takes finished
        // text.
        Internal_Log(logType, LogOption::None, StringFormatter::Format(format, args), context);
    }
    void DebugLogHandler::LogException(System::Exception* exception, LudexEngine::Object* context)
    {
        // The null check comes before the internal call, so the caller gets a managed
        // ArgumentNullException and the engine is not entered.
        if (exception == nullptr)
            Throw(ostrel_api_new_argument_null("exception"));
        Internal_LogException(exception, context);
    }
    void DebugLogHandler::Internal_Log(LogType level, LogOption options, System::String* msg, LudexEngine::Object* obj)
    {
        // The enums cross to the engine as plain 32-bit integers, so their numeric values in the
        // header are part of the contract with it.
        s_DebugLogHandlerInternalLog(int32_t(level), int32_t(options), msg, obj);
    }
    void DebugLogHandler::Internal_LogException(System::Exception* exception, LudexEngine::Object* obj)
    {
        s_DebugLogHandlerInternalLogException(exception, obj);
    }

    // ---- Debug -----------------------------------------------------------------------------------

    void Debug::_cctor()
    {
        // Logger and DebugLogHandler derive in C++ from System::Object alone; that they implement
        // the interfaces is known only from the registrations below. A static_cast would not
        // compile, hence the reinterpret_cast, which keeps the object pointer as it is.
        s_Logger = reinterpret_cast<ILogger*>(New<Logger>(reinterpret_cast<ILogHandler*>(New<DebugLogHandler>())));
    }

    ILogger* Debug::get_logger()
    {
        // Without this the static could be read before _cctor has filled it, and the first log
        // call would find a null logger.
        ClassInit<Debug>();
        return s_Logger;
    }

    namespace
    {
        // Turns a null logger into a managed NullReferenceException, so the Debug methods can call
        // through the result without a check of their own.
        ILogger* DefaultLoggerOrRaise()
        {
            ILogger* logger = Debug::get_logger();
            if (logger == nullptr)
                ostrel_aot_throw_null_reference();
            return logger;
        }
    }

    void Debug::Log(System::Object* message)
    {
        DefaultLoggerOrRaise()->Log(LogType::Log, message);
    }
    void Debug::Log(System::Object* message, LudexEngine::Object* context)
    {
        DefaultLoggerOrRaise()->LogWithContext(LogType::Log, message, context);
    }
    void Debug::LogFormat(System::String* format, ObjectArray* args)
    {
        DefaultLoggerOrRaise()->LogFormatTyped(LogType::Log, format, args);
    }
    void Debug::LogError(System::Object* message)
    {
        DefaultLoggerOrRaise()->Log(LogType::Error, message);
    }
    void Debug::LogError(System::Object* message, LudexEngine::Object* context)
    {
        DefaultLoggerOrRaise()->LogWithContext(LogType::Error, message, context);
    }
    void Debug::LogErrorFormat(System::String* format, ObjectArray* args)
    {
        DefaultLoggerOrRaise()->LogFormatTyped(LogType::Error, format, args);
    }
    void Debug::LogErrorFormat(LudexEngine::Object* context, System::String* format, ObjectArray* args)
    {
        DefaultLoggerOrRaise()->LogFormat(LogType::Error, context, format, args);
    }
    void Debug::LogWarning(System::Object* message)
    {
        DefaultLoggerOrRaise()->Log(LogType::Warning, message);
    }
    void Debug::LogWarning(System::Object* message, LudexEngine::Object* context)
    {
        DefaultLoggerOrRaise()->LogWithContext(LogType::Warning, message, context);
    }
    void Debug::LogWarningFormat(System::String* format, ObjectArray* args)
    {
        DefaultLoggerOrRaise()->LogFormatTyped(LogType::Warning, format, args);
    }
    void Debug::LogWarningFormat(LudexEngine::Object* context, System::String* format, ObjectArray* args)
    {
        DefaultLoggerOrRaise()->LogFormat(LogType::Warning, context, format, args);
    }
    void Debug::LogAssertion(System::Object* message)
    {
        DefaultLoggerOrRaise()->Log(LogType::Assert, message);
    }
    void Debug::LogException(System::Exception* exception)
    {
        // The typed null stands for "no context object"; the interface has just the one
        // LogException form, with a context.
        DefaultLoggerOrRaise()->LogException(exception, static_cast<LudexEngine::Object*>(nullptr));
    }
    void Debug::LogException(System::Exception* exception, LudexEngine::Object* context)
    {
        DefaultLoggerOrRaise()->LogException(exception, context);
    }

    bool Debug::get_isDebugBuild()
    {
        return s_DebugGetIsDebugBuild();
    }
    void Debug::DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
    {
        // The vectors and the colour are passed by address. They are this method's own by-value
        // copies, so the pointers hold only for the length of the call.
        s_DebugDrawLine(&start, &end, &color, duration, depthTest ? 1 : 0);
    }
    void Debug::DrawRay(Vector3 start, Vector3 dir, Color color, float duration, bool depthTest)
    {
        // The direction is an offset and is not normalised, so its length is the length of the
        // line: start (1, 0, 0) with dir (0, 2, 0) draws to (1, 2, 0).
        DrawLine(start, Vector3{start.x + dir.x, start.y + dir.y, start.z + dir.z}, color, duration, depthTest);
    }

    // The result says whether the exception was handed to a replaced handler. The class test is
    // exact, so a handler of a class derived from DebugLogHandler counts as replaced.
    bool Debug::CallOverridenDebugHandler(System::Exception* exception, LudexEngine::Object* obj)
    {
        ILogger* logger = DefaultLoggerOrRaise();
        ILogHandler* handler = logger->get_logHandler();
        // No handler at all: the engine reports the exception itself.
        if (handler == nullptr || handler->klass == DeclaredClassOf<DebugLogHandler>())
            return false;
        // The exception goes through the logger and not straight to the handler, so the enabled
        // flag still applies. With logging disabled, Logger forwards nothing and the result is
        // true all the same.
        logger->LogException(exception, obj);
        return true;
    }

    // ---- assertions ------------------------------------------------------------------------------

    void AssertionException::_ctor(System::String* message, System::String* userMessageText)
    {
        // The generated text goes into the base exception's message field and the user's text is
        // kept apart; get_Message joins them on each read.
        _message = message;
        userMessage = userMessageText;
    }

    // The user's text follows the generated one on a new line: "Values differ" with "hp" reads
    // "Values differ\nhp". Only null means no user text; an empty string still adds the line end.
    System::String* AssertionException::get_Message()
    {
        System::String* text = _message;
        if (userMessage.Get() != nullptr)
            text = System::String::Concat(System::String::Concat(text, NewString("\n")), userMessage);
        return text;
    }

    // Actual comes before expected here, the reverse of the AreEqual parameters. For actual 3,
    // expected 5 and expectEqual true the result is "Assertion failure. Values are not
    // equal.\nExpected: 3 == 5".
    System::String* AssertionMessages::GetEqualityMessage(System::Object* actual, System::Object* expected,
        bool expectEqual)
    {
        // Formats the items through a new argument array, in the order of the list, so item 2
        // fills "{2}" wherever that stands in the format.
        auto format = [](const char* f, std::initializer_list<System::Object*> items) {
            ObjectArray* args = ObjectArray::New(intptr_t(items.size()));
            int64_t i = 0;
            for (System::Object* item : items)
                (*args)[i++] = item;
            return StringFormatter::Format(NewString(f), args);
        };
        // The failure states the opposite of the expectation: "not " is inserted when equality was
        // expected, and the expectation line then uses "==".
        System::String* failure = format("Values are {0}equal.", {NewString(expectEqual ? "not " : "")});
        System::String* expectation = format("{0} {2} {1}", {actual, expected, NewString(expectEqual ? "==" : "!=")});
        // Text already built is passed on as arguments and never as a format, so braces that come
        // from a compared object's own text are not parsed in the later rounds.
        System::String* body = format("{0}{1}{2}{3}", {failure, NewString("\n"), NewString("Expected: "), expectation});
        return format("{0} {1}", {NewString("Assertion failure."), body});
    }

    // Either throws or logs, depending on raiseExceptions. When it throws, nothing is logged here
    // and both texts go into the exception as they are, null included.
    void Assert::Fail(System::String* message, System::String* userMessage)
    {
        ClassInit<Assert>();
        if (raiseExceptions)
            Throw(New<AssertionException>(message, userMessage));
        // The fallback text serves the logging branch only. Here the user's text comes first,
        // unlike in AssertionException: a null message with the user text "hp" logs "hp\nAssertion
        // has failed".
        System::String* text = message != nullptr ? message : NewString("Assertion has failed");
        if (userMessage != nullptr)
            text = System::String::Concat(System::String::Concat(userMessage, NewString("\n")), text);
        Debug::LogAssertion(text);
    }

    // Engine objects are compared by their own equality operator and not by Equals, so this
    // overload has to be the one reached for them; the object form below redirects here for that
    // reason.
    void Assert::AreEqual(LudexEngine::Object* expected, LudexEngine::Object* actual, System::String* message)
    {
        if (!LudexEngine::Object::op_Equality(actual, expected))
            Fail(AssertionMessages::GetEqualityMessage(actual, expected, true), message);
    }

    void Assert::AreEqual(int32_t expected, int32_t actual)
    {
        // Comparing the plain integers first keeps a passing assertion free of boxing. On a
        // mismatch the boxed values go to the object form, which finds them unequal again and
        // builds the message.
        if (expected == actual)
            return;
        AreEqual(Box(expected), Box(actual), static_cast<System::String*>(nullptr));
    }

    void Assert::AreEqual(System::Object* expected, System::Object* actual, System::String* message)
    {
        LudexEngine::Object* expectedObject = As<LudexEngine::Object>(expected);
        LudexEngine::Object* actualObject = As<LudexEngine::Object>(actual);
        // The engine comparison is taken when each side is null or an engine object and at least
        // one is an engine object. Null against an engine object therefore goes there, while two
        // nulls, or an engine object against a boxed integer, fall through to Equals.
        if ((expected == nullptr || expectedObject != nullptr) && (actual == nullptr || actualObject != nullptr) &&
            (expectedObject != nullptr || actualObject != nullptr))
        {
            AreEqual(expectedObject, actualObject, message);
            return;
        }
        // Equals is called on the actual value, so a null there has to be settled first: it equals
        // only a null expected value.
        bool equal = actual == nullptr ? expected == nullptr : actual->Equals(expected);
        if (!equal)
            Fail(AssertionMessages::GetEqualityMessage(actual, expected, true), message);
    }

    // ---- StackTraceUtility -----------------------------------------------------------------------

    namespace
    {
        constexpr const char* kProjectFolderFrom = "\\";
        constexpr const char* kProjectFolderTo = "/";

        // Replaces from left to right and resumes after the inserted text, so a replacement that
        // contains the searched text is not replaced again.
        U16 ReplacedAllUnits(U16 text, const U16& from, const U16& to)
        {
            // An empty search text is found at every position, so the loop below would never reach
            // npos.
            if (from.empty())
                return text;
            for (size_t at = text.find(from); at != U16::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
            return text;
        }

        // Picks out the logging plumbing itself. Such frames keep their line in the trace;
        // FormatStackFrames only leaves out their file and line number.
        bool IsExcludedFrame(const ostrel::Method* method)
        {
            struct ClassKey
            {
                const char* name;
                const char* namespaze;
            };
            static const ClassKey kExcludedClasses[] = {{"Debug", "LudexEngine"}, {"Logger", "LudexEngine"},
                {"DebugLogHandler", "LudexEngine"}, {"Assert", "LudexEngine"}};
            const ostrel::Class* klass = method->klass;
            // A class without a namespace is treated as having an empty one, because strcmp must
            // not be given null.
            const char* ns = klass->namespaze != nullptr ? klass->namespaze : "";
            for (const ClassKey& key : kExcludedClasses)
                if (std::strcmp(klass->name, key.name) == 0 && std::strcmp(ns, key.namespaze) == 0)
                    return true;
            // Here a single method is excluded and not the whole class; other methods of
            // Application keep their location.
            return std::strcmp(method->name, "CallLogCallback") == 0 && std::strcmp(klass->name, "Application") == 0 &&
                std::strcmp(ns, "LudexEngine") == 0;
        }

        // One line per frame: "Namespace.Class:Method(Param,Param) (at file:line)".
        U16 FormatStackFrames(const ostrel::Frame* first)
        {
            U16 out;
            out.reserve(255);
            // Read once for the whole trace. SetProjectFolder has already turned its separators
            // into forward slashes, which the prefix test below relies on.
            U16 folder = StringUnits(StackTraceUtility::projectFolder.Get());
            for (const ostrel::Frame* frame = first; frame != nullptr; frame = frame->caller)
            {
                const ostrel::Method* method = frame->method;
                // Frames without a method or class have nothing to print and are passed over; the
                // loop still steps on to their caller.
                if (method == nullptr || method->klass == nullptr)
                    continue;
                const ostrel::Class* klass = method->klass;
                // A class outside a namespace is printed without a leading dot, as in
                // "Player:Hit(Int32, String)".
                if (klass->namespaze != nullptr && klass->namespaze[0] != 0)
                    out += StringUnits(klass->namespaze) + u".";
                out += StringUnits(klass->name) + u":" + StringUnits(method->name) + u"(";
                for (size_t i = 0; i < method->params.size(); ++i)
                {
                    if (i != 0)
                        out += u", ";
                    const ostrel::Class* type = method->params[i].klass;
                    // A parameter of unknown type leaves an empty name but keeps its separator, so
                    // the number of parameters can still be read from the line.
                    out += type != nullptr ? StringUnits(type->name) : U16();
                }
                out += u")";
                if (frame->file != nullptr && !IsExcludedFrame(method))
                {
                    U16 file = StringUnits(frame->file);
                    if (!folder.empty())
                    {
                        // The normalised copy serves only the comparison. One character replaces
                        // one, so both texts have equal length and the folder's size cuts the
                        // original path at the right place: with the folder "C:/proj/",
                        // "C:\proj\Assets\A.cs" becomes "Assets\A.cs", its remaining backslashes
                        // kept. The match is case-sensitive.
                        U16 normalized = ReplacedAllUnits(file, StringUnits(kProjectFolderFrom),
                            StringUnits(kProjectFolderTo));
                        if (normalized.compare(0, folder.size(), folder) == 0)
                            file = file.substr(folder.size());
                    }
                    out += u" (at " + file + u":" + StringUnits(std::to_string(frame->line).c_str()) + u")";
                }
                out += u"\n";
            }
            return out;
        }

        // The frames of the calling thread without the given method's own frame.
        const ostrel::Frame* FramesSkipping(const ostrel::Method* own)
        {
            // The innermost frame is dropped only if it belongs to the given method. If that
            // method has no frame at the top, the list is returned whole and no caller is lost.
            const ostrel::Frame* first = ostrel::t_InnermostFrame;
            if (first != nullptr && own != nullptr && first->method == own)
                first = first->caller;
            return first;
        }
    }

    void StackTraceUtility::SetProjectFolder(System::String* folder)
    {
        // Null and empty folders are stored as given. Any other folder is overwritten just below
        // by its forward-slash form, the one the frame formatter compares with.
        projectFolder = folder;
        if (!System::String::IsNullOrEmpty(folder))
            projectFolder = UnitsString(
                ReplacedAllUnits(StringUnits(folder), StringUnits(kProjectFolderFrom), StringUnits(kProjectFolderTo)));
    }

    System::String* StackTraceUtility::ExtractStackTrace()
    {
        // Its own method is named so that the trace starts at the caller.
        return UnitsString(FormatStackFrames(FramesSkipping(MethodSlot<&StackTraceUtility::ExtractStackTrace>::value)));
    }

    // Both results are written only at the very end, so a call that throws leaves the caller's
    // variables untouched.
    void StackTraceUtility::ExtractStringFromExceptionInternal(System::Object* exceptionObject,
        Out<Ref<System::String>> message, Out<Ref<System::String>> stackTrace)
    {
        if (exceptionObject == nullptr)
            ThrowNew("System", "ArgumentException", "ExtractStringFromExceptionInternal called with null exception");
        // The cast yields null for an object of another class, which gets its own error text,
        // distinct from that for a null argument.
        System::Exception* exception = As<System::Exception>(exceptionObject);
        if (exception == nullptr)
            ThrowNew("System", "ArgumentException",
                "ExtractStringFromExceptionInternal called with an object that is not an exception");

        U16 builder;
        U16 messageText;
        U16 accumulated;
        // Walks from the outermost exception to the innermost, putting each deeper trace in front.
        // Outer A "a" with trace TA around inner B "b" with trace TB gives the message "B: b" and
        // the trace "TB\nRethrow as A: a\nTA\n", followed by the current frames.
        for (System::Exception* e = exception; e != nullptr; e = e->_innerException.Get())
        {
            // The runtime ends a stored trace with a line end; the line ends between parts are added here.
            U16 own = StringUnits(e->_stackTrace.Get());
            if (!own.empty() && own.back() == u'\n')
                own.pop_back();
            U16 trace = accumulated.empty() ? own : own + u"\n" + accumulated;
            U16 thisMessage = StringUnits(e->klass->name);
            System::String* eMessage = e->get_Message();
            // A blank message leaves just the class name, without a dangling colon.
            if (!IsBlankLogText(eMessage))
                thisMessage += u": " + StringUnits(eMessage);
            // Overwritten on every pass, so the message handed back is that of the innermost
            // exception, the root cause.
            messageText = thisMessage;
            if (e->_innerException.Get() != nullptr)
            {
                // Holds everything gathered from the outer exceptions so far; the next pass places
                // its own trace above it.
                accumulated = u"Rethrow as " + thisMessage + u"\n" + trace;
                continue;
            }
            // Reached once, for the exception without an inner one, when the trace holds the whole
            // chain.
            builder = trace + u"\n";
        }
        // The frames active during this call are added below the exception's own trace, again
        // without this method's frame.
        builder += FormatStackFrames(
            FramesSkipping(MethodSlot<&StackTraceUtility::ExtractStringFromExceptionInternal>::value));
        *message = UnitsString(messageText);
        *stackTrace = UnitsString(builder);
    }
}

// clang-format off
OSTREL_ENUM(LudexEngine::LogType)
{
    OSTREL_ENUM_VALUES(Error, Assert, Warning, Log, Exception)
}

OSTREL_ENUM(LudexEngine::LogOption)
{
    OSTREL_ENUM_VALUES(None, NoStacktrace)
}

OSTREL_INTERFACE(LudexEngine::ILogHandler)
{
    OSTREL_ABSTRACTS(LogFormat, LogException)
}

OSTREL_INTERFACE(LudexEngine::ILogger)
{
    // The LogFormat form with a context and LogException are inherited from ILogHandler, so only
    // the form without a context is added to this interface.
    OSTREL_IMPLEMENTS(LudexEngine::ILogHandler)
    OSTREL_ABSTRACTS(get_logHandler, set_logHandler, get_logEnabled, set_logEnabled, get_filterLogType,
        set_filterLogType, IsLogTypeAllowed, Log)
    ostrel_b.template Abstract<&Self::OstrelDispatches_LogWithContext, decltype(&Self::LogWithContextImpl)>("Log");
    // The dispatcher's own C++ name picks the member and the type of its Impl method gives the
    // signature, which is what tells the entries sharing one managed name apart.
    ostrel_b.template Abstract<&Self::OstrelDispatches_LogMessage, decltype(&Self::LogMessageImpl)>("Log");
    ostrel_b.template Abstract<&Self::OstrelDispatches_LogTagged, decltype(&Self::LogTaggedImpl)>("Log");
    OSTREL_ABSTRACTS(LogWarning, LogError)
    ostrel_b.template Abstract<&Self::OstrelDispatches_LogFormatTyped, decltype(&Self::LogFormatTypedImpl)>(
        "LogFormat");
}

OSTREL_CLASS(LudexEngine::Logger, System::Object)
{
    // This entry is what makes a Logger usable as an ILogger, since the C++ struct does not derive
    // from it; the cast in Debug::_cctor depends on it.
    OSTREL_IMPLEMENTS(LudexEngine::ILogger)
    OSTREL_FIELD(logHandler, Private)
    OSTREL_FIELD(logEnabled, Private)
    OSTREL_FIELD(filterLogType, Private)
    OSTREL_CTOR(void(LudexEngine::ILogHandler*))
    OSTREL_METHODS(get_logHandler, set_logHandler, get_logEnabled, set_logEnabled, get_filterLogType,
        set_filterLogType, IsLogTypeAllowed)
    OSTREL_OVERLOAD(Log, void(LudexEngine::LogType, System::Object*))
    OSTREL_OVERLOAD(Log, void(LudexEngine::LogType, System::Object*, LudexEngine::Object*))
    OSTREL_OVERLOAD(Log, void(System::Object*))
    OSTREL_OVERLOAD(Log, void(System::String*, System::Object*))
    OSTREL_METHODS(LogWarning, LogError)
    OSTREL_OVERLOAD(LogFormat, void(LudexEngine::LogType, System::String*, LudexEngine::ObjectArray*))
    OSTREL_OVERLOAD(LogFormat,
        void(LudexEngine::LogType, LudexEngine::Object*, System::String*, LudexEngine::ObjectArray*))
    OSTREL_METHOD(LogException)
    OSTREL_METHOD(GetString, Private)
}

OSTREL_CLASS(LudexEngine::DebugLogHandler, System::Object)
{
    OSTREL_IMPLEMENTS(LudexEngine::ILogHandler)
    OSTREL_METHODS(LogFormat, LogException)
    OSTREL_METHOD(Internal_Log, Private)
    OSTREL_METHOD(Internal_LogException, Private)
}

OSTREL_CLASS(LudexEngine::Debug, System::Object, Sealed)
{
    // The logger reference is read-only to managed code. Output is redirected by setting another
    // handler on the logger, and not by replacing the logger.
    OSTREL_FIELD(s_Logger, Private | ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHOD(get_logger)
    OSTREL_STATIC_OVERLOAD(Log, void(System::Object*))
    OSTREL_STATIC_OVERLOAD(Log, void(System::Object*, LudexEngine::Object*))
    OSTREL_METHOD(LogFormat)
    OSTREL_STATIC_OVERLOAD(LogError, void(System::Object*))
    OSTREL_STATIC_OVERLOAD(LogError, void(System::Object*, LudexEngine::Object*))
    OSTREL_STATIC_OVERLOAD(LogErrorFormat, void(System::String*, LudexEngine::ObjectArray*))
    OSTREL_STATIC_OVERLOAD(LogErrorFormat, void(LudexEngine::Object*, System::String*, LudexEngine::ObjectArray*))
    OSTREL_STATIC_OVERLOAD(LogWarning, void(System::Object*))
    OSTREL_STATIC_OVERLOAD(LogWarning, void(System::Object*, LudexEngine::Object*))
    OSTREL_STATIC_OVERLOAD(LogWarningFormat, void(System::String*, LudexEngine::ObjectArray*))
    OSTREL_STATIC_OVERLOAD(LogWarningFormat, void(LudexEngine::Object*, System::String*, LudexEngine::ObjectArray*))
    OSTREL_METHOD(LogAssertion)
    OSTREL_STATIC_OVERLOAD(LogException, void(System::Exception*))
    OSTREL_STATIC_OVERLOAD(LogException, void(System::Exception*, LudexEngine::Object*))
    OSTREL_METHOD(get_isDebugBuild)
    OSTREL_STATIC_OVERLOAD(DrawLine, void(LudexEngine::Vector3, LudexEngine::Vector3, LudexEngine::Color, float, bool))
    OSTREL_STATIC_OVERLOAD(DrawLine, void(LudexEngine::Vector3, LudexEngine::Vector3, LudexEngine::Color))
    OSTREL_STATIC_OVERLOAD(DrawRay, void(LudexEngine::Vector3, LudexEngine::Vector3, LudexEngine::Color, float, bool))
    OSTREL_STATIC_OVERLOAD(DrawRay, void(LudexEngine::Vector3, LudexEngine::Vector3, LudexEngine::Color, float))
    OSTREL_STATIC_OVERLOAD(DrawRay, void(LudexEngine::Vector3, LudexEngine::Vector3, LudexEngine::Color))
    OSTREL_STATIC_OVERLOAD(DrawRay, void(LudexEngine::Vector3, LudexEngine::Vector3))
    OSTREL_METHOD(CallOverridenDebugHandler, Internal)
}

OSTREL_CLASS(LudexEngine::AssertionException, System::Exception, Serializable)
{
    // Only the user's text needs a field here; the generated message sits in the base exception.
    OSTREL_FIELD(userMessage, Private)
    OSTREL_CTOR(void(System::String*, System::String*))
    OSTREL_METHOD(get_Message)
}

OSTREL_CLASS(LudexEngine::AssertionMessages, System::Object, Sealed)
{
    OSTREL_METHOD(GetEqualityMessage, Internal)
}

OSTREL_CLASS(LudexEngine::Assert, System::Object, Sealed)
{
    OSTREL_FIELD(raiseExceptions)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHOD(Fail)
    OSTREL_STATIC_OVERLOAD(AreEqual, void(LudexEngine::Object*, LudexEngine::Object*, System::String*))
    OSTREL_STATIC_OVERLOAD(AreEqual, void(int32_t, int32_t))
    OSTREL_STATIC_OVERLOAD(AreEqual, void(System::Object*, System::Object*, System::String*))
}

OSTREL_CLASS(LudexEngine::StackTraceUtility, System::Object)
{
    OSTREL_FIELD(projectFolder, Private)
    OSTREL_METHOD(SetProjectFolder, Internal)
    OSTREL_METHOD(ExtractStackTrace)
    OSTREL_METHOD(ExtractStringFromExceptionInternal, Internal)
}
