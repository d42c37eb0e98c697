/*
 * The installer saves the handler it finds in a file-level pointer before replacing it, and the
 * logging handler reads that pointer to pass the exception on.
 */
#include "Shell/UncaughtExceptionHandler.h"

#include <cstdlib>

#include "Platform/UIKit/Output.h"

namespace
{
    plat::UncaughtExceptionHandler s_PreviousHandler = nullptr;
}

void InstallUncaughtExceptionHandler()
{
    s_PreviousHandler = plat::GetUncaughtExceptionHandler();
    plat::SetUncaughtExceptionHandler(&LogUncaughtException);
    plat::InstallTerminateBridge();
}

void LogUncaughtException(const plat::Exception& exception)
{
    plat::Log("Uncaught exception: %s: %s\n%s", exception.name ? exception.name : "",
        exception.reason ? exception.reason : "", exception.callStackSymbols ? exception.callStackSymbols : "");
    // After a second install the saved handler is LogUncaughtException itself, and calling it
    // would recurse without end.
    if (s_PreviousHandler != nullptr && s_PreviousHandler != &LogUncaughtException)
        s_PreviousHandler(exception);
}

void LudexTrap()
{
    std::abort();
}
