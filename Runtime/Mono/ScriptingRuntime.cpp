/*
 * Starts and stops the managed runtime and runs its incremental collector in time-limited steps.
 * Start puts the configuration in place before the runtime is initialized, and only a successful
 * start goes on to the profiler and the collection hooks. Those hooks lead through
 * CollectWithinBudget to CollectIncremental, which works on a table of function pointers. Shutdown
 * detaches the callbacks before it ends the runtime.
 */
#include "Runtime/Mono/ScriptingRuntime.h"

#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingProfiler.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    ScriptingRuntime::InternalCallRegistration s_InternalCallRegistration = nullptr;

    void CollectWithinBudget(uint64_t nanoseconds)
    {
        Scripting::CollectIncremental(int64_t(nanoseconds));
    }

    // Filled by position, so the order must match the fields of IncrementalCollector. The first
    // and fourth entries have the same signature, and swapping them would still compile.
    const Scripting::IncrementalCollector kRuntimeCollector = {
        &ScriptingApi::GCIsIncremental,
        &ScriptingApi::GCGetTimeSlice,
        &ScriptingApi::GCSetTimeSlice,
        &ScriptingApi::GCCollectStep,
        &GetTimeSinceStartup,
    };
}

namespace ScriptingRuntime
{
    void SetInternalCallRegistration(InternalCallRegistration registration)
    {
        s_InternalCallRegistration = registration;
    }

    bool Start(const core::string& configDirectory, const core::string& dataDirectory, int argc,
        const char* const* argv)
    {
        if (s_InternalCallRegistration != nullptr)
            s_InternalCallRegistration();
        ScriptingApi::SetRuntimeCommandLine(argc, argv);
        ScriptingApi::SetRuntimeDirectories(configDirectory.c_str(), dataDirectory.c_str());
        ScriptingApi::SetDebuggerOptions(GetDebuggerAgentOptions().c_str());
        // On failure neither the profiler nor the hooks are installed.
        if (!ScriptingApi::InitializeRuntime("OSTREL Root Domain"))
            return false;
        ScriptingApi::SetRuntimeConfig("unused_application_configuration");
        ScriptingProfiler::Start();
        g_ScriptingClassUserDataOffset = ScriptingApi::ClassUserDataOffset();
        SetIncrementalCollectionHooks(
            IncrementalCollectionHooks{&Scripting::IsIncrementalGCEnabled, &CollectWithinBudget});
        return true;
    }

    void Shutdown()
    {
        // Both callbacks go first, so that nothing calls through them into a runtime that is
        // shutting down.
        SetStackTraceProvider(nullptr);
        SetIncrementalCollectionHooks(IncrementalCollectionHooks{nullptr, nullptr});
        ScriptingApi::ShutdownRuntime();
        ScriptingProfiler::Stop();
    }
}

namespace Scripting
{
    bool IsIncrementalGCEnabled()
    {
        return ScriptingApi::GCIsIncremental();
    }

    bool CollectIncremental(int64_t budgetNanoseconds)
    {
        return CollectIncremental(kRuntimeCollector, budgetNanoseconds);
    }

    bool CollectIncremental(const IncrementalCollector& collector, int64_t budgetNanoseconds)
    {
        if (!collector.isIncremental())
            return false;
        // Kept so that both exits below can put the collector's own slice back.
        const int64_t previousSlice = collector.getTimeSlice();
        while (budgetNanoseconds > 0)
        {
            const double start = collector.secondsSinceStartup();
            collector.setTimeSlice(budgetNanoseconds);
            if (!collector.collectStep())
            {
                collector.setTimeSlice(previousSlice);
                return false;
            }
            // With a budget of 3,000,000 ns, a step that takes 0.001 s leaves 2,000,000, which
            // becomes the next slice. A step that overruns makes the budget negative and ends the
            // loop.
            budgetNanoseconds -= int64_t((collector.secondsSinceStartup() - start) * 1e9);
        }
        collector.setTimeSlice(previousSlice);
        return true;
    }
}

ScriptingThreadScope::ScriptingThreadScope(ScriptingDomainPtr domain)
{
    // The temporary memory member is constructed before this body, on every thread; the domain is
    // used only when attaching.
    if (!Thread::IsMainThread() && !ScriptingApi::IsCurrentThreadAttached())
        ScriptingApi::ThreadAttach(domain);
}
