// The life of the managed runtime inside the engine: its start (internal calls first) and
// shutdown, time-boxed incremental collection, and the scope that lets another thread run
// managed code.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/ManagedTempMemScope.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

namespace ScriptingRuntime
{
    // The function that registers every internal call of the engine (the player's registration
    // list), run first by Start. Installed by the player start; without one Start registers nothing.
    typedef void (*InternalCallRegistration)();
    void SetInternalCallRegistration(InternalCallRegistration registration);

    // Once, before any engine manager exists: registers the internal calls (each passes through
    // the internal-call hooks), starts the runtime, starts the scripting profiler, stores the
    // class user-data offset and installs the time manager's incremental-collection hooks.
    // False when the runtime failed to start.
    bool Start(const core::string& configDirectory, const core::string& dataDirectory, int argc,
        const char* const* argv);
    // Clears the log's managed stack-trace callback, shuts the runtime down, stops the profiler.
    void Shutdown();
}

namespace Scripting
{
    bool IsIncrementalGCEnabled();
    // Runs collector steps within the budget: false when the collector is not incremental or no
    // work remains, true when the budget is spent (also for a budget of 0 or less).
    bool CollectIncremental(int64_t budgetNanoseconds);

    // The collector operations and clock that CollectIncremental runs on.
    struct IncrementalCollector
    {
        bool (*isIncremental)();
        int64_t (*getTimeSlice)();
        void (*setTimeSlice)(int64_t nanoseconds);
        bool (*collectStep)();
        double (*secondsSinceStartup)();
    };
    bool CollectIncremental(const IncrementalCollector& collector, int64_t budgetNanoseconds);
}

// Around managed code run from any thread: lends the thread temporary memory for managed code until
// the scope ends, and attaches a thread other than the main thread to the runtime when it is not yet
// (the thread stays attached afterwards).
class ScriptingThreadScope
{
public:
    explicit ScriptingThreadScope(ScriptingDomainPtr domain);
    ~ScriptingThreadScope() = default;
    ScriptingThreadScope(const ScriptingThreadScope&) = delete;
    ScriptingThreadScope& operator=(const ScriptingThreadScope&) = delete;

private:
    ManagedTempMemScope m_TempMemory;
};
