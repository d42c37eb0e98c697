/*
 * Gives XR plug-ins a printf-style entry to the engine console: constructing the XRTrace singleton
 * registers a table holding Trace, and each call formats into a stack buffer before printing it
 * with the prefix.
 */
#include "Modules/XR/Tracing/XRTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Modules/XR/XRProviderInterface.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    RuntimeStatic<XRTrace, true> s_XRTraceStatic(kMemVR, 16);
    const LudexXRTraceInterface s_XRTraceTable = {&XRTrace::Trace};

    void PrintXRTraceLine(int32_t logType, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        ConsoleVPrintf(logType, format, args);
        va_end(args);
    }
}

XRTrace::XRTrace()
{
    if (PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry())
        registry->AddInterface(kXRTraceInterfaceGUID, const_cast<LudexXRTraceInterface*>(&s_XRTraceTable));
}

XRTrace& XRTrace::Get()
{
    return *s_XRTraceStatic.Get();
}

void XRTrace::Trace(int32_t logType, const char* format, ...)
{
    char text[1024];
    std::memset(text, 0, sizeof(text));
    if (format != nullptr)
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
    }
    // The text goes in as an argument, not as the format, so percent signs left in it are not
    // expanded a second time.
    PrintXRTraceLine(logType, "[XR] %s", text);
}
