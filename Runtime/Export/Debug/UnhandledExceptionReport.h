// The texts of the last managed exception that nothing caught, kept for the crash report.
#pragma once

#include "Runtime/Core/Containers/String.h"

struct UnhandledManagedException
{
    core::string type;
    core::string message;
    core::string stackTrace;
    bool present = false;
};

UnhandledManagedException GetLastUnhandledManagedException();
void ClearLastUnhandledManagedException();
