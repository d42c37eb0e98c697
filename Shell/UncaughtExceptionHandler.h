// Uncaught-exception logging: the shell chains a handler that logs the exception's name, reason
// and call stack, then calls whatever handler was installed before. LudexTrap ends the process.
#pragma once

#include "Platform/UIKit/UncaughtException.h"

// Keeps the installed handler and installs LogUncaughtException; called once at start-up.
void InstallUncaughtExceptionHandler();
// Logs "Uncaught exception: %@: %@\n%@" with name, reason and call stack, then calls the kept handler.
void LogUncaughtException(const plat::Exception& exception);
// Ends the process at once.
[[noreturn]] void LudexTrap();
