// The log entry point: every error, warning, assertion, exception report and log message passes
// through DebugLogEntry as one LogEntry record.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace core
{
    template<typename TChar>
    struct StringStorageDefault;
    template<typename TChar, typename TStorage>
    class basic_string;
    typedef basic_string<char, StringStorageDefault<char>> string;
}

// Mode flags of a log entry.
enum LogMessageFlags : int32_t
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeFatal = 0x10,
    kLogModeAssetImportError = 0x40,
    kLogModeAssetImportWarning = 0x80,
    kLogModeScriptingError = 0x100,    // error; file and line always printed
    kLogModeScriptingWarning = 0x200,  // warning; file and line always printed
    kLogModeScriptingLog = 0x400,
    kLogModeScriptCompileError = 0x800,
    kLogModeScriptCompileWarning = 0x1000,
    kLogModeFromScripting = 0x4000,
    kLogModeOutOfMemory = 0x8000,
    kLogModeScriptingException = 0x20000,
    kLogModeDontExtractStacktrace = 0x40000,
    kLogModeScriptingAssertion = 0x200000,
    kLogModeStacktraceIsPostprocessed = 0x400000,

    kLogModeFatalError = kLogModeError | kLogModeFatal,
};

enum LogType : int32_t
{
    LogType_Error = 0,
    LogType_Assert = 1,
    LogType_Warning = 2,
    LogType_Log = 3,
    LogType_Exception = 4,
    LogType_Debug = 5,  // exists in the stack-trace policy tables only
    LogType_NumLevels = 6,
};

enum StackTraceLogType : int32_t
{
    StackTraceLogType_None = 0,
    StackTraceLogType_ScriptOnly = 1,
    StackTraceLogType_Full = 2,
};

// Console kinds handed to the console hook.
enum ConsoleKind : int32_t
{
    kConsoleKindError = 0,
    kConsoleKindAssert = 1,
    kConsoleKindWarning = 2,
    kConsoleKindLog = 3,
    kConsoleKindPrint = 5,
    // A printed line that is one of the engine's details (ConsoleDetailPrintf).
    kConsoleKindDetail = 6,
};

struct LogEntry
{
    const char* message;
    const char* exceptionType;
    const char* strippedStackTrace;
    const char* stackTrace;
    const char* file;
    int32_t line;
    int32_t column;
    int32_t mode;
    int32_t instanceID;
    int32_t reserved;
    int64_t identifier;
    bool forwardToCallbacks;
};

void DebugLogEntry(const LogEntry& entry);
void DebugLogEntryOutput(const LogEntry& entry);

LogType GetLogTypeFromMode(int32_t mode);
int32_t LogTypeToMode(LogType type, bool noStackTrace);

void SetStackTraceLogType(LogType type, StackTraceLogType policy);
void SetForcedStackTraceLogTypeAll(int32_t policy);
void SetForcedStackTraceLogType(LogType type, int32_t policy);
StackTraceLogType GetStackTraceLogType(LogType type);
// Puts both policy tables back to their start-up values.
void ResetStackTraceLogTypes();

typedef void (*StackTraceProvider)(const core::string& message, core::string& strippedStackTrace,
    core::string& stackTrace, core::string& file, int32_t& line, int32_t& column, int32_t mode, int32_t instanceID);
void SetStackTraceProvider(StackTraceProvider provider);

// Whether the console shows the engine's details: the driver's extension list, the unload statistics, the
// shell's start-up traces. On unless a program turns it off (the player does, unless asked with --verbose); the
// places that print a detail ask before they print it, or print it through ConsoleDetailPrintf.
void SetConsoleVerbose(bool verbose);
bool IsConsoleVerbose();

// A console hook receives (kind, format, arguments); answering 0 keeps the text off the console stream.
typedef int (*ConsoleHook)(int kind, const char* format, va_list args);
void SetConsoleHook(ConsoleHook hook);
ConsoleHook GetConsoleHook();

// What happens after a fatal entry (mode 0x10) was output; by default the process raises SIGTRAP
// (aborts in fuzz targets, so that the fuzzer keeps the input: see SetDefaultFatalActionAborts).
// Tests replace it to check fatal paths.
typedef void (*FatalActionHook)(const LogEntry& entry);
void SetFatalActionHook(FatalActionHook hook);
FatalActionHook GetFatalActionHook();
// The default action aborts instead of raising SIGTRAP (libFuzzer catches an abort, not a trap).
void SetDefaultFatalActionAborts(bool aborts);
// True while a hook replaces the default action.
bool IsFatalActionHookReplaced();

void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleVPrintf(int kind, const char* format, va_list args);
// A console line that is one of the engine's details: an installed hook always gets it, the console stream
// only while the console is verbose.
void ConsoleDetailPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsolePrintLongText(const char* text, int maxPiece);

// Builds a LogEntry for a text and hands it to DebugLogEntry (callbacks included).
void LogMessageWithMode(const char* message, int32_t mode, const char* file, int32_t line, int32_t instanceID = 0);
// The same with printf-style formatting; a source file's extension is left out of the entry.
void LogFormattedWithMode(int32_t mode, const char* file, int32_t line, int32_t instanceID, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

#define LUDEX_LOG_ERROR(...) ::LogFormattedWithMode(kLogModeError, __FILE__, __LINE__, 0, __VA_ARGS__)
#define LUDEX_LOG_WARNING(...) ::LogFormattedWithMode(kLogModeScriptingWarning, __FILE__, __LINE__, 0, __VA_ARGS__)
#define LUDEX_LOG(...) ::LogFormattedWithMode(kLogModeLog, __FILE__, __LINE__, 0, __VA_ARGS__)
#define LUDEX_LOG_FATAL(...) ::LogFormattedWithMode(kLogModeFatalError, __FILE__, __LINE__, 0, __VA_ARGS__)
#define LUDEX_LOG_ERROR_OBJECT(instanceID, ...) \
    ::LogFormattedWithMode(kLogModeError, __FILE__, __LINE__, (instanceID), __VA_ARGS__)
#define LUDEX_LOG_WARNING_OBJECT(instanceID, ...) \
    ::LogFormattedWithMode(kLogModeScriptingWarning, __FILE__, __LINE__, (instanceID), __VA_ARGS__)
// Logs with an explicit mode and source file (a file name without extension, as reports print it).
#define LUDEX_LOG_AT(mode, file, line, ...) ::LogFormattedWithMode((mode), (file), (line), 0, __VA_ARGS__)
#define LUDEX_ASSERT_MSG(cond, ...) \
    do \
    { \
        if (!(cond)) \
            ::LogFormattedWithMode(kLogModeAssert, __FILE__, __LINE__, 0, __VA_ARGS__); \
    } while (0)
#define LUDEX_ASSERT(cond) LUDEX_ASSERT_MSG(cond, "Assertion failed: %s", #cond)

// Log-message callbacks, run for the outermost report of a thread when forwardToCallbacks is set.
typedef void (*LogMessageCallback)(const LogEntry& entry, LogType type, bool isMainThread);
typedef void (*LogMessageCallbackWithUserData)(void* userData, const LogEntry& entry, LogType type, bool isMainThread);
