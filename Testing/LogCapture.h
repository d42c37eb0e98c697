// Test support: records what is logged so that tests can assert exact texts.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

struct CapturedLogEntry
{
    std::string message;
    std::string file;
    std::string stackTrace;
    std::string strippedStackTrace;
    int line;
    int mode;
    int instanceID;
    LogType type;
    bool isMainThread;
};

// While alive: records every log entry handed to the log callbacks, and every text that reaches
// the console (by default keeping it off the standard output). Safe to use from several threads.
class LogCapture
{
public:
    explicit LogCapture(bool passConsoleThrough = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<CapturedLogEntry> Entries() const;
    std::vector<std::string> Messages() const;
    // Everything printed to the console since construction or the last Clear.
    std::string ConsoleText() const;
    size_t Count() const;
    // Entries of a log type.
    size_t CountOfType(LogType type) const;
    bool Contains(const std::string& message) const;
    void Clear();

private:
    static void OnLog(void* userData, const LogEntry& entry, LogType type, bool isMainThread);
    static int OnConsole(int kind, const char* format, va_list args);

    mutable Mutex m_Mutex;
    std::vector<CapturedLogEntry> m_Entries;
    std::string m_Console;
    bool m_PassConsoleThrough;
    ConsoleHook m_PreviousHook;
    LogCapture* m_PreviousCapture;
};

// Replaces the fatal action for its lifetime: a fatal entry is counted instead of ending the process.
class ScopedFatalActionCounter
{
public:
    ScopedFatalActionCounter();
    ~ScopedFatalActionCounter();
    int Count() const;
    const std::string& LastMessage() const { return s_LastMessage; }

private:
    static void OnFatal(const LogEntry& entry);
    FatalActionHook m_Previous;
    static int s_Count;
    static std::string s_LastMessage;
};
