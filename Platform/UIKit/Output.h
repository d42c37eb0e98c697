// The console of the platform kit: the system log (stderr) and the process's standard output.
// A hook may take the texts instead (tests read the lifecycle lines through it).
#pragma once

#include <cstdarg>

namespace plat
{
    enum OutputStream
    {
        kStandardOutput,
        kSystemLog,
    };
    // Answers true when it took the text; false lets it through to the stream as well.
    typedef bool (*OutputHook)(OutputStream stream, const char* text, void* userData);
    void SetOutputHook(OutputHook hook, void* userData);

    // Writes the text and a line end to the standard output, as puts does.
    void Puts(const char* text);
    // Writes formatted text to the standard output as it is, as printf does.
    void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Formats a line for the system log (a line end is added when missing).
    void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void LogV(const char* format, va_list arguments);
    // A programming error: logged with its place; the program goes on.
    void ReportAssertionFailure(const char* file, int line, const char* message);
}
