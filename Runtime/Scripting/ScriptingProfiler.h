// The scripting profiler hooks: installed once at the runtime start. The collector events would
// drive the "GC.Collect" marker; this runtime reports none.
#pragma once

struct ScriptingProfilerRecord;

namespace ScriptingProfiler
{
    void Start();
    void Stop();
    ScriptingProfilerRecord* Get();
    // Asks the runtime for garbage-collection events.
    void SelectGCEvents();
}
