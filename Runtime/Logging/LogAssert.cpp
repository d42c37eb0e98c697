/*
 * Turns a message and its mode bits into console text, log callbacks and, for fatal entries, a
 * call of the fatal action. A formatted report flows from LogFormattedWithMode through
 * LogMessageWithMode to DebugLogEntry, which attaches the stack trace the policy asks for, and on
 * to DebugLogEntryOutput, which runs callbacks, prints and then handles fatality. Text is offered
 * to the console hook first and reaches stdout only if the hook lets it through. Policy tables,
 * hooks and verbosity are shared by the whole process; the nesting count belongs to a thread.
 */
#include "Runtime/Logging/LogAssert.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // Indexed by LogType with StackTraceLogType values, so only LogType_Log starts at None. The
    // effective table must start equal to this one, because a reset copies these values back.
    const int32_t kDefaultPolicy[LogType_NumLevels] = {1, 1, 1, 0, 1, 1};
    int32_t s_EffectivePolicy[LogType_NumLevels] = {1, 1, 1, 0, 1, 1};
    // -1 means the type is not forced.
    int32_t s_ForcedPolicy[LogType_NumLevels] = {-1, -1, -1, -1, -1, -1};

    StackTraceProvider s_StackTraceProvider = nullptr;
    ConsoleHook s_ConsoleHook = nullptr;

    bool s_DefaultFatalActionAborts = false;
    bool s_ConsoleVerbose = true;

    void DefaultFatalAction(const LogEntry&)
    {
        if (s_DefaultFatalActionAborts)
            std::abort();
        std::raise(SIGTRAP);
    }
    FatalActionHook s_FatalAction = DefaultFatalAction;

    // Thread-local, so reports running at the same time on other threads do not use up this
    // thread's nesting levels.
    thread_local int t_RecursionDepth = 0;

    const char kNoStackTraceText[] = "Stacktrace is not supported on this platform.";

    // The format attribute sits on a separate declaration because GCC does not accept it on a
    // function definition.
    void PrintToConsole(int kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintToConsole(int kind, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        ConsoleVPrintf(kind, format, args);
        va_end(args);
    }
}

// With several bits set the first match decides: 0x201 holds an error and a warning bit and yields
// LogType_Error. A mode with none of the tested bits, 0 included, is LogType_Log.
LogType GetLogTypeFromMode(int32_t mode)
{
    if (mode & kLogModeScriptingException)
        return LogType_Exception;
    if (mode & 0x951)
        return LogType_Error;
    if (mode & 0x200002)
        return LogType_Assert;
    if (mode & 0x1280)
        return LogType_Warning;
    return LogType_Log;
}

int32_t LogTypeToMode(LogType type, bool noStackTrace)
{
    int32_t mode;
    switch (type)
    {
        case LogType_Error: mode = kLogModeScriptingError; break;
        case LogType_Assert: mode = kLogModeScriptingAssertion; break;
        case LogType_Warning: mode = kLogModeScriptingWarning; break;
        case LogType_Log: mode = kLogModeScriptingLog; break;
        case LogType_Exception: mode = kLogModeScriptingException; break;
        // LogType_Debug has no mode flag and lands here, so GetLogTypeFromMode turns the result
        // back into LogType_Assert.
        default: mode = kLogModeScriptingAssertion; break;
    }
    if (noStackTrace)
        mode |= kLogModeDontExtractStacktrace;
    return mode;
}

void SetStackTraceLogType(LogType type, StackTraceLogType policy)
{
    if (type < 0 || type >= LogType_NumLevels)
        return;
    // While a type is forced, the requested policy is dropped, not remembered for the time after
    // the force is lifted.
    s_EffectivePolicy[type] = s_ForcedPolicy[type] != -1 ? s_ForcedPolicy[type] : policy;
}

void SetForcedStackTraceLogType(LogType type, int32_t policy)
{
    if (type < 0 || type >= LogType_NumLevels)
        return;
    s_ForcedPolicy[type] = policy;
    // Passing -1 only lifts the force; the effective value stays until a setter or a reset changes
    // it.
    if (policy != -1)
        s_EffectivePolicy[type] = policy;
}

void SetForcedStackTraceLogTypeAll(int32_t policy)
{
    for (int t = 0; t < LogType_NumLevels; ++t)
        SetForcedStackTraceLogType(static_cast<LogType>(t), policy);
}

StackTraceLogType GetStackTraceLogType(LogType type)
{
    if (type < 0 || type >= LogType_NumLevels)
        return StackTraceLogType_None;
    return static_cast<StackTraceLogType>(s_EffectivePolicy[type]);
}

void ResetStackTraceLogTypes()
{
    for (int t = 0; t < LogType_NumLevels; ++t)
    {
        s_EffectivePolicy[t] = kDefaultPolicy[t];
        s_ForcedPolicy[t] = -1;
    }
}

void SetConsoleVerbose(bool verbose)
{
    s_ConsoleVerbose = verbose;
}

bool IsConsoleVerbose()
{
    return s_ConsoleVerbose;
}

void SetStackTraceProvider(StackTraceProvider provider)
{
    s_StackTraceProvider = provider;
}
void SetConsoleHook(ConsoleHook hook)
{
    s_ConsoleHook = hook;
}
ConsoleHook GetConsoleHook()
{
    return s_ConsoleHook;
}
void SetFatalActionHook(FatalActionHook hook)
{
    // Null selects the default action, so DebugLogEntryOutput can call the pointer unchecked.
    s_FatalAction = hook ? hook : DefaultFatalAction;
}
FatalActionHook GetFatalActionHook()
{
    return s_FatalAction;
}
void SetDefaultFatalActionAborts(bool aborts)
{
    s_DefaultFatalActionAborts = aborts;
}
bool IsFatalActionHookReplaced()
{
    return s_FatalAction != DefaultFatalAction;
}

void DebugLogEntry(const LogEntry& entry)
{
    const int32_t policy = (entry.mode & kLogModeDontExtractStacktrace)
        ? StackTraceLogType_None
        : s_EffectivePolicy[GetLogTypeFromMode(entry.mode)];
    // An entry that already carries processed traces goes out unchanged. Under policy None it
    // takes the path below, which replaces both traces with empty strings.
    if ((entry.mode & kLogModeStacktraceIsPostprocessed) && policy != StackTraceLogType_None)
    {
        DebugLogEntryOutput(entry);
        return;
    }

    LogEntry copy = entry;
    // These strings own the text that copy points to, so they must live until the output call
    // returns.
    core::string stackTrace(kMemTempAlloc);
    core::string stripped(kMemTempAlloc);
    core::string file(kMemTempAlloc);
    if (policy == StackTraceLogType_Full)
    {
        stackTrace.assign(kNoStackTraceText);
        stripped = stackTrace;
    }
    else if (policy == StackTraceLogType_ScriptOnly && s_StackTraceProvider)
    {
        file.assign(entry.file ? entry.file : "");
        core::string message(entry.message ? entry.message : "", kMemTempAlloc);
        s_StackTraceProvider(message, stripped, stackTrace, file, copy.line, copy.column, entry.mode, entry.instanceID);
        // Read after the provider has run, since writing to the string can move its buffer.
        copy.file = file.c_str();
    }
    // Without a trace these are empty strings, not null, so DebugLogEntryOutput still appends a
    // line break and uses its multi-line form.
    copy.strippedStackTrace = stripped.c_str();
    copy.stackTrace = stackTrace.c_str();
    DebugLogEntryOutput(copy);
}

void DebugLogEntryOutput(const LogEntry& entry)
{
    const LogType type = GetLogTypeFromMode(entry.mode);
    const int depth = ++t_RecursionDepth;
    // Callbacks, the console hook and the fatal action may log again on this thread. Depth 1 runs
    // callbacks and prints, depth 2 skips the callbacks, and depth 3 is dropped whole, fatal
    // action included, which stops endless recursion. Every return must undo the increment.
    if (depth > 2)
    {
        --t_RecursionDepth;
        return;
    }

    // Runs before printing, so text logged by a callback appears ahead of the entry that triggered
    // it.
    if (depth == 1 && entry.forwardToCallbacks)
        GlobalCallbacks::Get().logMessage.Invoke(entry, type, Thread::IsMainThread());

    int kind;
    if (entry.mode & 0x404)
        kind = kConsoleKindLog;
    else if (entry.mode & 0x280)
        kind = kConsoleKindWarning;
    else if (entry.mode & 0x200002)
        kind = kConsoleKindAssert;
    else
        kind = kConsoleKindError;

    const char* message = entry.message ? entry.message : "";
    core::string text(kMemTempAlloc);
    text.assign(message);
    if (entry.stackTrace)
    {
        text.push_back('\n');
        text.append(entry.stackTrace);
    }

    // These two modes print file and line even when the policy is None or no trace may be
    // extracted.
    const bool alwaysFileLine = (entry.mode & (kLogModeScriptingError | kLogModeScriptingWarning)) != 0;
    bool detailed;
    if (entry.mode & kLogModeDontExtractStacktrace)
        detailed = alwaysFileLine;
    else
        detailed = s_EffectivePolicy[type] != StackTraceLogType_None || alwaysFileLine;

    if (detailed)
    {
        // A null trace and a one-line message give "msg (Filename: f Line: 7)" on one line;
        // otherwise the location moves to its own line and a blank line follows.
        const bool multiLine = entry.stackTrace != nullptr || std::strchr(text.c_str(), '\n') != nullptr;
        PrintToConsole(kind, "%s %s(Filename: %s Line: %i)%s", text.c_str(), multiLine ? "\n" : "",
            entry.file ? entry.file : "", entry.line, multiLine ? "\n\n" : "\n");
    }
    else
    {
        PrintToConsole(kind, "%s\n", message);
    }

    if (entry.mode & kLogModeFatal)
        s_FatalAction(entry);

    --t_RecursionDepth;
}

void ConsoleVPrintf(int kind, const char* format, va_list args)
{
    if (s_ConsoleHook)
    {
        // The hook may consume its argument list, and vfprintf still needs an unread one if the
        // answer is not 0.
        va_list copy;
        va_copy(copy, args);
        const int answer = s_ConsoleHook(kind, format, copy);
        va_end(copy);
        if (answer == 0)
            return;
    }
    std::vfprintf(stdout, format, args);
    std::fflush(stdout);
}

void ConsoleDetailPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (s_ConsoleHook)
    {
        va_list copy;
        va_copy(copy, args);
        const int answer = s_ConsoleHook(kConsoleKindDetail, format, copy);
        va_end(copy);
        if (answer == 0)
        {
            va_end(args);
            return;
        }
    }
    if (s_ConsoleVerbose)
    {
        std::vfprintf(stdout, format, args);
        std::fflush(stdout);
    }
    va_end(args);
}

void ConsolePrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleVPrintf(kConsoleKindPrint, format, args);
    va_end(args);
}

void ConsolePrintLongText(const char* text, int maxPiece)
{
    if (text == nullptr)
        return;
    if (maxPiece < 0)
        maxPiece = 1023;
    while (*text == '\r' || *text == '\n')
        ++text;
    while (*text)
    {
        size_t len = 0;
        // Counts bytes up to a line break or the limit. With a limit of 4, "first" prints as
        // "firs" and "t".
        while (text[len] && text[len] != '\n' && text[len] != '\r' && len < static_cast<size_t>(maxPiece))
            ++len;
        core::string piece(text, len, kMemString);
        ConsolePrintf("%s\n", piece.c_str());
        text += len;
        if (*text == '\n' || *text == '\r')
        {
            // Swallows a whole run of line breaks, so blank lines in the text are not printed.
            while (*text == '\r' || *text == '\n')
                ++text;
        }
        else if (len == 0)
        {
            break;  // maxPiece of 0 would never advance
        }
    }
}

void LogMessageWithMode(const char* message, int32_t mode, const char* file, int32_t line, int32_t instanceID)
{
    LogEntry entry;
    entry.message = message;
    entry.exceptionType = "";
    entry.strippedStackTrace = "";
    entry.stackTrace = "";
    entry.file = file ? file : "";
    entry.line = line;
    entry.column = -1;
    entry.mode = mode;
    entry.instanceID = instanceID;
    entry.reserved = 0;
    entry.identifier = 0;
    entry.forwardToCallbacks = true;
    DebugLogEntry(entry);
}

void LogFormattedWithMode(int32_t mode, const char* file, int32_t line, int32_t instanceID, const char* format, ...)
{
    char small[1024];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof(small), format, args);
    va_end(args);

    core::string big(kMemTempAlloc);
    const char* message = small;
    // vsnprintf returns the full length without the terminator: 1023 still fits, while 1024 or
    // more needs a second pass. That pass reads copy, because the first one used up args.
    if (n >= static_cast<int>(sizeof(small)))
    {
        big.resize_uninitialized(static_cast<size_t>(n));
        std::vsnprintf(big.data(), static_cast<size_t>(n) + 1, format, copy);
        message = big.c_str();
    }
    va_end(copy);

    // Reports name their source without the file extension.
    char fileName[512];
    const char* shownFile = file ? file : "";
    // Build paths relative to the build folder start with "../"; reports name files from the source root.
    // A name given as "./Runtime/..." is the caller's text and stays as it is.
    while (std::strncmp(shownFile, "../", 3) == 0)
        shownFile += 3;
    const char* dot = std::strrchr(shownFile, '.');
    const char* slash = std::strrchr(shownFile, '/');
    // A dot counts as an extension only after the last slash, so "./Runtime/Name" stays whole. A
    // stem too long for the buffer keeps its extension.
    if (dot && (!slash || dot > slash) && static_cast<size_t>(dot - shownFile) < sizeof(fileName))
    {
        std::memcpy(fileName, shownFile, static_cast<size_t>(dot - shownFile));
        fileName[dot - shownFile] = '\0';
        shownFile = fileName;
    }
    LogMessageWithMode(message, mode, shownFile, line, instanceID);
}
