/*
 * Gives one fixed answer, whatever the kind, format or arguments.
 */
#include "Shell/ApplicationConsoleHook.h"

int ApplicationConsoleHook(int, const char*, va_list)
{
    return 1;
}
