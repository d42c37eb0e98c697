// The main run loop of the platform kit: one thread, passes of posted tasks, timers and sources.
// A pass runs the tasks and timers that were due when it began (work posted during a pass waits
// for the next one, as a delay of 0 does), then asks every source once. On the virtual clock a
// pass never waits; in real time it sleeps until the next timer or source is due.
#pragma once

#include <atomic>
#include <cstddef>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace plat
{
    typedef void (*RunLoopFunction)(void* userData);

    // Work the loop asks for once per pass: display links, input sources.
    class RunLoopSource
    {
    public:
        virtual ~RunLoopSource() {}
        virtual void Perform(double now) = 0;
        // The loop time at which the source next has work; negative: every pass.
        virtual double NextFireTime() const { return -1.0; }
    };

    class RunLoop
    {
    public:
        RunLoop();
        static RunLoop& Main();

        // Runs in the next pass (a delay of 0, or a block on the main queue). Any thread.
        void Post(RunLoopFunction function, void* userData);
        // Runs in the first pass that begins `delaySeconds` or more from now. Any thread.
        void PostAfter(double delaySeconds, RunLoopFunction function, void* userData);
        // Drops posted tasks and timers that call the function with the user data.
        void Cancel(RunLoopFunction function, void* userData);

        // The loop does not own its sources.
        void AddSource(RunLoopSource* source);
        void RemoveSource(RunLoopSource* source);
        bool HasSource(const RunLoopSource* source) const;
        bool HasAnySource() const { return m_SourceCount > 0; }

        // One pass; in real time it first waits at most maxWaitSeconds for due work. The number of
        // tasks and timers run.
        size_t RunOnce(double maxWaitSeconds);
        // Passes until the clock reaches now + seconds (at least one pass).
        void RunUntil(double seconds);

        void SetRealTime(bool realTime) { m_RealTime = realTime; }
        bool IsRealTime() const { return m_RealTime; }
        size_t PendingTaskCount() const;
        // Forgets every task, timer and source.
        void Reset();

    private:
        struct Task
        {
            RunLoopFunction function;
            void* userData;
            double due;  // negative: the next pass
        };
        static const size_t kMaxSources = 16;

        double NextDueTime(double now) const;

        mutable Mutex m_Mutex;
        dynamic_array<Task> m_Tasks;
        // The size of m_Tasks, stored under the lock: a pass without tasks reads it alone.
        std::atomic<size_t> m_TaskCount{0};
        RunLoopSource* m_Sources[kMaxSources];
        size_t m_SourceCount;
        bool m_RealTime;
    };
}
