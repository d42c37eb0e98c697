// The player's crash report: a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) prints what happened and
// the native stack of the thread it hit, with symbol names, to the standard error, then ends the process with
// that signal, so the parent sees the status the default action gives (128 + the signal in a shell). The handler
// writes with async-signal-safe calls; naming a frame outside the program asks the dynamic loader, as glibc's
// backtrace_symbols_fd does.
#pragma once

#include <cstddef>

namespace plat
{
    // Installs the handlers and the calling thread's alternate signal stack (so that a stack overflow of that
    // thread is reported too), and does beforehand what the handler must not: loading the unwinder and finding
    // the program's symbol table. Does nothing in the sanitizer builds, whose runtimes report crashes themselves,
    // and leaves every other signal alone (the collector's stop and restart signals among them).
    void InstallCrashReport();

    // "SIGSEGV" for SIGSEGV, "a signal" for a number without a name here. Async-signal-safe.
    const char* SignalName(int signal);

    // Ends the process by the signal's default action, and with 128 + the signal should that not end it.
    // Async-signal-safe.
    [[noreturn]] void EndProcessBySignal(int signal);

    // The qualified name in a plain mangled C++ function name ("_ZN5Space5Thing6UpdateEv" gives
    // "Space::Thing::Update", constructors and destructors too), without the parameters; false for names it
    // does not read (templates, operators, abbreviations, C names), which are shown as they are. Does not
    // allocate.
    bool DemangleFunctionName(const char* mangled, char* out, size_t size);
}
