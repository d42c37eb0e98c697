/*
 * Registers the runtime's profiler callbacks and turns matching collector start and end events
 * into the Begin and End of one marker. A single record, owned by this code, marks whether Start
 * has run. The callbacks ignore the record pointer they are given.
 */
#include "Runtime/Scripting/ScriptingProfiler.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

struct ScriptingProfilerRecord
{
    int32_t reserved;
};

namespace
{
    ProfilerMarker s_GCCollect(kProfilerGC, "GC.Collect", 8);
    ScriptingProfilerRecord* s_Record = nullptr;

    enum
    {
        kGCEventStart = 6,
        kGCEventEnd = 9,
        kGCEventMask = 256,
    };

    void OnRuntimeShutdown(void*) {}
    void OnHeapResize(void*, int64_t) {}
    void OnGCEvent(void*, int event, int)
    {
        // Events other than these two are ignored, so no other phase of a collection opens or
        // closes the marker.
        if (event == kGCEventStart)
            s_GCCollect.Begin();
        else if (event == kGCEventEnd)
            s_GCCollect.End();
    }
}

namespace ScriptingProfiler
{
    void Start()
    {
        // A repeated Start neither allocates a second record nor installs the callbacks again.
        if (s_Record != nullptr)
            return;
        s_Record = LUDEX_NEW(ScriptingProfilerRecord, kMemProfiler)();
        ScriptingApi::ProfilerInstall(s_Record, OnRuntimeShutdown);
        ScriptingApi::ProfilerInstallGC(OnGCEvent, OnHeapResize);
    }

    void Stop()
    {
        if (s_Record == nullptr)
            return;
        LUDEX_DELETE(s_Record, kMemProfiler);
        // Clearing the pointer makes a second Stop do nothing and lets Start run again.
        s_Record = nullptr;
    }

    ScriptingProfilerRecord* Get()
    {
        return s_Record;
    }

    void SelectGCEvents()
    {
        ScriptingApi::ProfilerSetEvents(kGCEventMask);
    }
}
