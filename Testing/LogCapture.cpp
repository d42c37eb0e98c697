/*
 * Collects log entries and console text while a capture object lives, and counts fatal entries
 * while a counter object lives. The log callback carries its capture as user data; the console
 * hook carries none and finds its capture through a file-level pointer. Constructors save the hook
 * they replace and destructors put it back, so nested objects must end in reverse order of
 * creation. One mutex per capture guards its entries and text, and its readers get copies.
 */
#include "Testing/LogCapture.h"

#include <cstdio>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

namespace
{
    LogCapture* s_ActiveCapture = nullptr;
}

LogCapture::LogCapture(bool passConsoleThrough)
    : m_PassConsoleThrough(passConsoleThrough), m_PreviousHook(GetConsoleHook()), m_PreviousCapture(s_ActiveCapture)
{
    // Set before the hook, so that the first console call already finds this capture.
    s_ActiveCapture = this;
    SetConsoleHook(&LogCapture::OnConsole);
    GlobalCallbacks::Get().logMessage.Register(&LogCapture::OnLog, this);
}

LogCapture::~LogCapture()
{
    GlobalCallbacks::Get().logMessage.Unregister(&LogCapture::OnLog, this);
    SetConsoleHook(m_PreviousHook);
    s_ActiveCapture = m_PreviousCapture;
}

void LogCapture::OnLog(void* userData, const LogEntry& entry, LogType type, bool isMainThread)
{
    LogCapture* self = static_cast<LogCapture*>(userData);
    CapturedLogEntry e;
    // Null texts are stored as empty strings. The entry is built before the lock is taken, which
    // keeps the locked part to the push.
    e.message = entry.message ? entry.message : "";
    e.file = entry.file ? entry.file : "";
    e.stackTrace = entry.stackTrace ? entry.stackTrace : "";
    e.strippedStackTrace = entry.strippedStackTrace ? entry.strippedStackTrace : "";
    e.line = entry.line;
    e.mode = entry.mode;
    e.instanceID = entry.instanceID;
    e.type = type;
    e.isMainThread = isMainThread;
    Mutex::AutoLock lock(self->m_Mutex);
    self->m_Entries.push_back(std::move(e));
}

int LogCapture::OnConsole(int kind, const char* format, va_list args)
{
    LogCapture* self = s_ActiveCapture;
    if (!self)
        return 1;
    va_list copy;
    // Formatting uses up a va_list, so each pass works on its own copy and args stays usable for
    // the second.
    va_copy(copy, args);
    char small[2048];
    const int n = std::vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    std::string text;
    // vsnprintf returns the full length without the terminator: 2047 fits the buffer, 2048 is cut
    // short and formatted again.
    if (n >= static_cast<int>(sizeof(small)))
    {
        text.resize(static_cast<size_t>(n));
        va_list again;
        va_copy(again, args);
        std::vsnprintf(text.data(), text.size() + 1, format, again);
        va_end(again);
    }
    else if (n > 0)
        text.assign(small, static_cast<size_t>(n));
    {
        Mutex::AutoLock lock(self->m_Mutex);
        self->m_Console += text;
    }
    (void)kind;
    return self->m_PassConsoleThrough ? 1 : 0;
}

std::vector<CapturedLogEntry> LogCapture::Entries() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Entries;
}

std::vector<std::string> LogCapture::Messages() const
{
    Mutex::AutoLock lock(m_Mutex);
    std::vector<std::string> r;
    for (const CapturedLogEntry& e : m_Entries)
        r.push_back(e.message);
    return r;
}

std::string LogCapture::ConsoleText() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Console;
}

size_t LogCapture::Count() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Entries.size();
}

size_t LogCapture::CountOfType(LogType type) const
{
    Mutex::AutoLock lock(m_Mutex);
    size_t n = 0;
    for (const CapturedLogEntry& e : m_Entries)
        n += e.type == type ? 1 : 0;
    return n;
}

// Matches the whole message, not a part of it.
bool LogCapture::Contains(const std::string& message) const
{
    Mutex::AutoLock lock(m_Mutex);
    for (const CapturedLogEntry& e : m_Entries)
        if (e.message == message)
            return true;
    return false;
}

void LogCapture::Clear()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Entries.clear();
    m_Console.clear();
}

int ScopedFatalActionCounter::s_Count = 0;
std::string ScopedFatalActionCounter::s_LastMessage;

ScopedFatalActionCounter::ScopedFatalActionCounter() : m_Previous(GetFatalActionHook())
{
    // The hook has no user data, so the count is static and each new counter starts it from zero.
    s_Count = 0;
    s_LastMessage.clear();
    SetFatalActionHook(&ScopedFatalActionCounter::OnFatal);
}

ScopedFatalActionCounter::~ScopedFatalActionCounter()
{
    SetFatalActionHook(m_Previous);
}

int ScopedFatalActionCounter::Count() const
{
    return s_Count;
}

void ScopedFatalActionCounter::OnFatal(const LogEntry& entry)
{
    ++s_Count;
    s_LastMessage = entry.message ? entry.message : "";
}
