// Uncaught exceptions of the platform's object runtime. The handler slot keeps one function; the
// process's terminate handler is bridged to it, so an exception that escapes reaches the handler
// with its type name, its text and the call stack before the process ends.
#pragma once

namespace plat
{
    struct Exception
    {
        const char* name;
        const char* reason;
        const char* callStackSymbols;  // one frame a line
    };
    typedef void (*UncaughtExceptionHandler)(const Exception& exception);

    UncaughtExceptionHandler GetUncaughtExceptionHandler();
    void SetUncaughtExceptionHandler(UncaughtExceptionHandler handler);

    // Hands the exception to the installed handler, then ends the process (abort).
    [[noreturn]] void RaiseUncaughtException(const Exception& exception);
    // Installs the terminate handler that turns an escaping exception into RaiseUncaughtException.
    void InstallTerminateBridge();
    // The current call stack, one symbolised frame a line (best effort).
    void FormatCallStack(char* buffer, int size);
}
