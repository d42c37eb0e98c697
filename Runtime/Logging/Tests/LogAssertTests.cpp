/*
 * Checks the path from mode flags to console text: type classification, stack-trace policies,
 * exact output forms, file names, and nested, fatal and concurrent reports. Most tests keep a
 * LogCapture alive around the logging calls and compare its console text or recorded entries with
 * literal results. Policies, the provider, callbacks and hooks are process-wide, so a test that
 * changes them in this process puts them back, through PolicyReset or by hand.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Testing/LogCapture.h"

namespace
{
    // The stack trace stays null from the zero initialisation. DebugLogEntry replaces it for these
    // modes, but a test calling DebugLogEntryOutput directly sees the null.
    LogEntry MakeEntry(const char* message, int mode, const char* file = "Runtime/Test/File", int line = 7)
    {
        LogEntry e = {};
        e.message = message;
        e.exceptionType = "";
        e.file = file;
        e.line = line;
        e.column = -1;
        e.mode = mode;
        e.forwardToCallbacks = true;
        return e;
    }

    // Resets in the destructor, so a failed ASSERT, which leaves the test early, still hands
    // default policies and no provider to the next test.
    struct PolicyReset
    {
        ~PolicyReset()
        {
            ResetStackTraceLogTypes();
            SetStackTraceProvider(nullptr);
        }
    };
}

TEST(LogAssert, ModeClassification)
{
    struct Case
    {
        int mode;
        LogType type;
    };
    // The single bits come first, then combinations that depend on the order of the checks.
    // 0x20001 is an exception although it has an error bit, and 0x201 is an error although it has
    // a warning bit. In 0x8011 the 0x8000 bit is not looked at, so 0x11 decides.
    const Case cases[] = {
        {0x1, LogType_Error},
        {0x10, LogType_Error},
        {0x40, LogType_Error},
        {0x100, LogType_Error},
        {0x800, LogType_Error},
        {0x2, LogType_Assert},
        {0x200000, LogType_Assert},
        {0x80, LogType_Warning},
        {0x200, LogType_Warning},
        {0x1000, LogType_Warning},
        {0x4, LogType_Log},
        {0x400, LogType_Log},
        {0, LogType_Log},
        {0x20000 | 0x1, LogType_Exception},
        {0x8011, LogType_Error},
        {0x200 | 0x1, LogType_Error},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLogTypeFromMode(c.mode), c.type) << std::hex << c.mode;

    // The expected modes are plain numbers, so a change to a flag's value fails here even if both
    // conversion functions still agree with each other.
    EXPECT_EQ(LogTypeToMode(LogType_Error, false), 0x100);
    EXPECT_EQ(LogTypeToMode(LogType_Assert, false), 0x200000);
    EXPECT_EQ(LogTypeToMode(LogType_Warning, false), 0x200);
    EXPECT_EQ(LogTypeToMode(LogType_Log, true), 0x400 | 0x40000);
    EXPECT_EQ(LogTypeToMode(LogType_Exception, false), 0x20000);
    // There is no flag for LogType_Debug; it takes the default branch and shares the assertion
    // mode.
    EXPECT_EQ(LogTypeToMode(LogType_Debug, false), 0x200000);
}

TEST(LogAssert, ConsoleFormsFollowModeAndPolicy)
{
    // The cases rely on the start-up policies and on no provider being set; the guard acts only
    // when the test ends.
    PolicyReset reset;
    struct Case
    {
        int mode;
        const char* expected;
    };
    // The detailed text is built as "hello", a line break, the empty trace, a space, a line break
    // and then the location. The last two cases show that the no-extract flag removes the location
    // unless 0x100 or 0x200 is also set.
    const Case cases[] = {
        // Plain log message, policy None: the message alone.
        {kLogModeLog, "hello\n"},
        // Error with policy ScriptOnly and an empty stack trace: detailed form.
        {kLogModeError, "hello\n \n(Filename: Runtime/Test/File Line: 7)\n\n"},
        // No stack trace, but 0x200 still prints file and line.
        {kLogModeDontExtractStacktrace | kLogModeScriptingWarning,
            "hello\n \n(Filename: Runtime/Test/File Line: 7)\n\n"},
        {kLogModeDontExtractStacktrace, "hello\n"},
        {kLogModeDontExtractStacktrace | kLogModeError, "hello\n"},
    };
    for (const Case& c : cases)
    {
        LogCapture capture;
        DebugLogEntry(MakeEntry("hello", c.mode));
        EXPECT_EQ(capture.ConsoleText(), c.expected) << std::hex << c.mode;
    }
}

TEST(LogAssert, OutputWithoutStackTraceUsesSingleLineSeparators)
{
    // Calls DebugLogEntryOutput directly, because DebugLogEntry would turn the null trace into an
    // empty string and so select the multi-line form.
    LogCapture capture;
    LogEntry e = MakeEntry("one line", kLogModeScriptingError);
    e.stackTrace = nullptr;
    DebugLogEntryOutput(e);
    EXPECT_EQ(capture.ConsoleText(), "one line (Filename: Runtime/Test/File Line: 7)\n");
    capture.Clear();
    // A line break inside the message is enough to switch to the multi-line form, even with a null
    // trace.
    e.message = "two\nlines";
    DebugLogEntryOutput(e);
    EXPECT_EQ(capture.ConsoleText(), "two\nlines \n(Filename: Runtime/Test/File Line: 7)\n\n");
}

TEST(LogAssert, FullPolicyAttachesTheUnsupportedText)
{
    PolicyReset reset;
    // Forcing every type also covers LogType_Log, whose default None would print the message
    // alone.
    SetForcedStackTraceLogTypeAll(StackTraceLogType_Full);
    LogCapture capture;
    DebugLogEntry(MakeEntry("msg", kLogModeLog));
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].stackTrace, "Stacktrace is not supported on this platform.");
    EXPECT_EQ(entries[0].strippedStackTrace, entries[0].stackTrace);
    EXPECT_EQ(capture.ConsoleText(),
        "msg\nStacktrace is not supported on this platform. \n(Filename: Runtime/Test/File Line: 7)\n\n");
}

TEST(LogAssert, StackTracePolicyTables)
{
    PolicyReset reset;
    // Reads the start-up values, so it depends on earlier tests having reset the tables.
    EXPECT_EQ(GetStackTraceLogType(LogType_Log), StackTraceLogType_None);
    EXPECT_EQ(GetStackTraceLogType(LogType_Error), StackTraceLogType_ScriptOnly);
    SetForcedStackTraceLogType(LogType_Warning, StackTraceLogType_Full);
    SetStackTraceLogType(LogType_Warning, StackTraceLogType_None);  // forced value wins
    EXPECT_EQ(GetStackTraceLogType(LogType_Warning), StackTraceLogType_Full);
    SetStackTraceLogType(LogType_Log, StackTraceLogType_ScriptOnly);
    EXPECT_EQ(GetStackTraceLogType(LogType_Log), StackTraceLogType_ScriptOnly);
    SetForcedStackTraceLogTypeAll(-1);  // unforced; effective values stay
    EXPECT_EQ(GetStackTraceLogType(LogType_Warning), StackTraceLogType_Full);
    // With the force lifted, the setter takes effect again.
    SetStackTraceLogType(LogType_Warning, StackTraceLogType_None);
    EXPECT_EQ(GetStackTraceLogType(LogType_Warning), StackTraceLogType_None);
}

namespace
{
    int s_ProviderCalls = 0;
    // Returns a location different from the one MakeEntry fills in, so the test can tell which of
    // the two was reported.
    void TestProvider(const core::string& message, core::string& stripped, core::string& stackTrace, core::string& file,
        int32_t& line, int32_t& column, int32_t, int32_t)
    {
        ++s_ProviderCalls;
        stackTrace.assign("at Script.Method()");
        stripped.assign("Script.Method()");
        file.assign("Assets/Script.cs");
        line = 12;
        column = 3;
        EXPECT_EQ(message, "from script");
    }
}

TEST(LogAssert, StackTraceProviderFillsTracesAndLocation)
{
    PolicyReset reset;
    SetStackTraceProvider(&TestProvider);
    // The counter is static and would carry over if the test ran more than once in a process.
    s_ProviderCalls = 0;
    LogCapture capture;
    DebugLogEntry(MakeEntry("from script", kLogModeError));
    ASSERT_EQ(s_ProviderCalls, 1);
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].file, "Assets/Script.cs");
    EXPECT_EQ(entries[0].line, 12);
    EXPECT_EQ(entries[0].strippedStackTrace, "Script.Method()");
    EXPECT_EQ(capture.ConsoleText(), "from script\nat Script.Method() \n(Filename: Assets/Script.cs Line: 12)\n\n");
    // Policy None (log messages) never asks the provider.
    DebugLogEntry(MakeEntry("from script", kLogModeLog));
    EXPECT_EQ(s_ProviderCalls, 1);
}

namespace
{
    int s_NestedCalls = 0;
    // Logs only for "outer", so even if nested callbacks did run, the recursion would end after
    // one more call and the count would show 2.
    void NestingCallback(const LogEntry& entry, LogType, bool)
    {
        ++s_NestedCalls;
        if (std::string(entry.message) == "outer")
        {
            // Output at depth 2 still happens; its callbacks do not run.
            LogMessageWithMode("inner", kLogModeLog, "f", 1);
        }
    }
    void LogFromConsoleHookCallback(const LogEntry&, LogType, bool) {}
}

TEST(LogAssert, NestedReportsSkipCallbacksAndThirdLevelIsDropped)
{
    LogCapture capture;
    s_NestedCalls = 0;
    GlobalCallbacks::Get().logMessage.Register(&NestingCallback);
    LogMessageWithMode("outer", kLogModeLog, "f", 1);
    GlobalCallbacks::Get().logMessage.Unregister(&NestingCallback);
    EXPECT_EQ(s_NestedCalls, 1);
    // Callbacks run before their entry is printed, which puts "inner" ahead of "outer".
    EXPECT_EQ(capture.ConsoleText(), "inner\nouter\n");
    (void)&LogFromConsoleHookCallback;
}

namespace
{
    // Logs the raw format string as a message from inside the hook, and answers 0 to keep stdout
    // quiet. The limit of 4 is a backstop: if the logger did not drop the third level, the test
    // would fail on its count instead of recursing without end.
    int ReentrantHook(int, const char* format, va_list)
    {
        // A report made while printing a report made while printing: the third level is dropped.
        static int depth = 0;
        ++depth;
        if (depth < 4)
            LogMessageWithMode(format, kLogModeLog, "f", 1);
        --depth;
        return 0;
    }
}

TEST(LogAssert, ThirdNestedReportProducesNoOutput)
{
    int printed = 0;
    // A static member function of a local class cannot use the enclosing function's automatic
    // variables, so it reaches the counter through a static pointer, set anew on each run.
    static int* s_Printed = nullptr;
    s_Printed = &printed;
    struct Counter
    {
        static int Hook(int kind, const char* format, va_list args)
        {
            ++*s_Printed;
            return ReentrantHook(kind, format, args);
        }
    };
    ConsoleHook previous = GetConsoleHook();
    SetConsoleHook(&Counter::Hook);
    LogMessageWithMode("top", kLogModeLog, "f", 1);
    SetConsoleHook(previous);
    EXPECT_EQ(printed, 2);  // depth 1 and depth 2 print, depth 3 is dropped
}

TEST(LogAssert, ConsoleHookAnsweringNonZeroAlsoPrintsToStdout)
{
    struct Hook
    {
        static int PassThrough(int, const char*, va_list) { return 1; }
    };
    // The previous hook is put back before the check, so the pass-through does not leak into later
    // tests.
    ConsoleHook previous = GetConsoleHook();
    SetConsoleHook(&Hook::PassThrough);
    testing::internal::CaptureStdout();
    ConsolePrintf("value %d\n", 5);
    const std::string out = testing::internal::GetCapturedStdout();
    SetConsoleHook(previous);
    EXPECT_EQ(out, "value 5\n");
}

TEST(LogAssert, DetailLinesReachTheHookAlwaysAndTheStreamOnlyWhileVerbose)
{
    struct Hook
    {
        static int PassThrough(int, const char*, va_list) { return 1; }
    };
    const bool wasVerbose = IsConsoleVerbose();
    // In both rounds the hook must receive the line; only what reaches stdout may differ.
    for (const bool verbose : {false, true})
    {
        SetConsoleVerbose(verbose);
        {
            // The inner scope destroys this capture before the pass-through hook is installed for
            // the stdout half.
            LogCapture capture;
            ConsoleDetailPrintf("detail %d\n", 7);
            EXPECT_EQ(capture.ConsoleText(), "detail 7\n") << verbose;
        }
        ConsoleHook previous = GetConsoleHook();
        SetConsoleHook(&Hook::PassThrough);
        testing::internal::CaptureStdout();
        ConsoleDetailPrintf("detail %d\n", 8);
        const std::string out = testing::internal::GetCapturedStdout();
        SetConsoleHook(previous);
        EXPECT_EQ(out, verbose ? "detail 8\n" : "") << verbose;
    }
    SetConsoleVerbose(wasVerbose);
}

TEST(LogAssert, FatalEntryRunsTheFatalActionAfterOutput)
{
    LogCapture capture;
    // Takes the place of the default action, which would raise SIGTRAP and end the test process.
    ScopedFatalActionCounter fatal;
    LUDEX_LOG_FATAL("broken %d", 3);
    EXPECT_EQ(fatal.Count(), 1);
    EXPECT_EQ(fatal.LastMessage(), "broken 3");
    EXPECT_TRUE(capture.Contains("broken 3"));
}

TEST(LogAssertDeathTest, FatalEntryRaisesTrapByDefault)
{
    // The threadsafe style starts the test binary afresh for the child instead of continuing from
    // a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LogMessageWithMode("fatal", kLogModeFatalError, "f", 1), testing::KilledBySignal(SIGTRAP), "");
}

TEST(LogAssertDeathTest, FatalEntryAbortsWhenFuzzTargetsAskIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child process, so the switch to aborting does not reach the tests
    // that follow.
    EXPECT_EXIT(
        {
            SetDefaultFatalActionAborts(true);
            LogMessageWithMode("fatal", kLogModeFatalError, "f", 1);
        },
        testing::KilledBySignal(SIGABRT), "");
    EXPECT_FALSE(IsFatalActionHookReplaced());
}

TEST(LogAssert, MacrosNameTheSourceWithoutExtension)
{
    LogCapture capture;
    LUDEX_LOG_ERROR("value %s", "x");
    LUDEX_LOG_WARNING("warn");
    LUDEX_LOG("plain");
    LUDEX_LOG_AT(kLogModeError, "Runtime/Threads/Posix/PlatformThread", 12, "at %d", 1);
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].message, "value x");
    // Holds when __FILE__ is a path relative to the source root, with or without leading "../"
    // parts; an absolute path would not match.
    EXPECT_EQ(entries[0].file, "Runtime/Logging/Tests/LogAssertTests");
    EXPECT_EQ(entries[0].type, LogType_Error);
    EXPECT_EQ(entries[1].type, LogType_Warning);
    EXPECT_EQ(entries[2].type, LogType_Log);
    // A name without a dot passes through unchanged.
    EXPECT_EQ(entries[3].file, "Runtime/Threads/Posix/PlatformThread");
    EXPECT_EQ(entries[3].line, 12);
    EXPECT_TRUE(entries[0].isMainThread);
}

TEST(LogAssert, SourceNamesDropBuildFolderPrefixesButKeepTheCallersDotSlash)
{
    // In the first case the only dot belongs to the leading "./" and stands before the last slash,
    // so it is not taken for an extension. The third loses both "../" parts as well as ".cpp".
    const struct
    {
        const char* given;
        const char* shown;
    } cases[] = {
        {"./Runtime/Mono/SerializationBackend_DirectMemoryAccess/ShouldTransferField",
            "./Runtime/Mono/SerializationBackend_DirectMemoryAccess/ShouldTransferField"},
        {"./Runtime/Mono/Thing.cpp", "./Runtime/Mono/Thing"},
        {"../../Runtime/Mono/Thing.cpp", "Runtime/Mono/Thing"},
        {"Runtime/Mono/Thing.cpp", "Runtime/Mono/Thing"},
    };
    for (const auto& c : cases)
    {
        LogCapture capture;
        LUDEX_LOG_AT(kLogModeError, c.given, 3, "x");
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].file, c.shown) << c.given;
    }
}

TEST(LogAssert, LongMessagesAreNotCut)
{
    LogCapture capture;
    // 5000 characters exceed the 1024-byte stack buffer, so this takes the second formatting pass.
    std::string text(5000, 'y');
    LUDEX_LOG("%s", text.c_str());
    EXPECT_EQ(capture.Messages().at(0), text);
}

TEST(LogAssert, ConsolePrintLongTextSplitsIntoPieces)
{
    LogCapture capture;
    // Leading breaks are skipped and the run after "first" counts as one break. With pieces of 4,
    // the 11 characters of "second line" become 4, 4 and 3, and the last ten become 4, 4 and 2.
    ConsolePrintLongText("\r\nfirst\r\n\nsecond line\nabcdefghij", 4);
    EXPECT_EQ(capture.ConsoleText(), "firs\nt\nseco\nnd l\nine\nabcd\nefgh\nij\n");
    capture.Clear();
    // A negative limit means 1023, so 1030 characters split into 1023 and 7.
    ConsolePrintLongText(std::string(1030, 'z').c_str(), -1);
    std::string expected(1023, 'z');
    expected.append("\n").append(7, 'z').append("\n");
    EXPECT_EQ(capture.ConsoleText(), expected);
}

namespace
{
    // Atomic because several logging threads may run the callback at once. The total is not
    // checked, since it depends on how many messages fall between a Register and its Unregister.
    std::atomic<int> s_ConcurrentCalls{0};
    void CountingCallback(const LogEntry&, LogType, bool)
    {
        s_ConcurrentCalls++;
    }
}

TEST(LogAssertConcurrent, LoggingWhileCallbacksComeAndGo)
{
    LogCapture capture;
    struct Ctx
    {
        std::atomic<bool> stop{false};
    } ctx;
    auto body = [](void* p) -> void* {
        Ctx* c = static_cast<Ctx*>(p);
        for (int i = 0; i < 2000 && !c->stop.load(); ++i)
            LUDEX_LOG("message %d", i);
        return nullptr;
    };
    Thread threads[3];
    for (Thread& t : threads)
        ASSERT_TRUE(t.Run(body, &ctx));
    // Changes the callback list while the threads are walking it, from the main thread, which logs
    // nothing itself.
    for (int i = 0; i < 500; ++i)
    {
        GlobalCallbacks::Get().logMessage.Register(&CountingCallback);
        GlobalCallbacks::Get().logMessage.Unregister(&CountingCallback);
    }
    // The threads use ctx on this stack, and the count is final only once they have ended.
    for (Thread& t : threads)
        t.WaitForExit();
    // The capture must see all 6000 messages, however often the other callback came and went.
    EXPECT_EQ(capture.Count(), 3u * 2000u);
    const auto entries = capture.Entries();
    EXPECT_FALSE(entries.back().isMainThread);
}
