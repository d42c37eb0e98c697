// The console hook the application installs at launch.
#pragma once

#include <cstdarg>

// There is no separate system log on this platform: the hook answers 1 so that console text
// reaches the standard output.
int ApplicationConsoleHook(int kind, const char* format, va_list args);
