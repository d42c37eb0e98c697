/*
 * Formats text into fixed stack buffers and passes it to Emit, which offers it to the hook first
 * and writes it to stdout or stderr if there is no hook or the hook declines. Each write is
 * flushed at once, so the text does not linger in the stream's buffer.
 */
#include "Platform/UIKit/Output.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
    std::atomic<plat::OutputHook> s_Hook{nullptr};
    std::atomic<void*> s_HookData{nullptr};

    void Emit(plat::OutputStream stream, const char* text)
    {
        if (plat::OutputHook hook = s_Hook.load(std::memory_order_acquire))
        {
            if (hook(stream, text, s_HookData.load(std::memory_order_acquire)))
                return;
        }
        FILE* file = stream == plat::kStandardOutput ? stdout : stderr;
        std::fputs(text, file);
        std::fflush(file);
    }
}

namespace plat
{
    void SetOutputHook(OutputHook hook, void* userData)
    {
        // The data goes first: a thread that sees the new hook then also sees the data stored
        // before it.
        s_HookData.store(userData, std::memory_order_release);
        s_Hook.store(hook, std::memory_order_release);
    }

    void Puts(const char* text)
    {
        char line[1024];
        std::snprintf(line, sizeof(line), "%s\n", text ? text : "");
        Emit(kStandardOutput, line);
    }

    void Printf(const char* format, ...)
    {
        if (format == nullptr)
            return;
        char text[4096];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof(text), format, arguments);
        va_end(arguments);
        Emit(kStandardOutput, text);
    }

    void LogV(const char* format, va_list arguments)
    {
        if (format == nullptr)
            return;
        char line[4096];
        // One byte is held back for the line end. A text of 5000 characters is cut to 4094, end
        // becomes 4094, the line end goes to index 4094 and the terminator to 4095.
        int length = std::vsnprintf(line, sizeof(line) - 1, format, arguments);
        if (length < 0)
            length = 0;
        size_t end = std::min(size_t(length), sizeof(line) - 2);
        // Testing for 0 first keeps the index from going below the array; an empty or failed
        // format gives a bare line end.
        if (end == 0 || line[end - 1] != '\n')
        {
            line[end] = '\n';
            line[end + 1] = 0;
        }
        Emit(kSystemLog, line);
    }

    void Log(const char* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        LogV(format, arguments);
        va_end(arguments);
    }
}

namespace plat
{
    void ReportAssertionFailure(const char* file, int line, const char* message)
    {
        Log("*** Assertion failure in %s:%d: %s", file ? file : "", line, message ? message : "");
    }
}
