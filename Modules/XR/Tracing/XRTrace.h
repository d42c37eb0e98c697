// The trace interface: XR plug-ins print to the engine console with an "[XR] " prefix.
#pragma once

#include <cstdint>

class XRTrace
{
public:
    XRTrace();
    virtual ~XRTrace() = default;
    XRTrace(const XRTrace&) = delete;
    XRTrace& operator=(const XRTrace&) = delete;

    // Created on first use (and at engine start); registers the trace table.
    static XRTrace& Get();
    // Formats at most 1023 characters (longer output is cut) and prints "[XR] " and the text to the
    // console with the given log type.
    static void Trace(int32_t logType, const char* format, ...) __attribute__((format(printf, 2, 3)));
};
