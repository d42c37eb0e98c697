/*
 * Runs queued tasks and registered sources in passes. Tasks may be posted from other threads, so
 * the queue is guarded by m_Mutex and its size mirrored in an atomic; the source list has no such
 * guard in AddSource, RemoveSource or the passes, and belongs to the loop's thread. RunOnce
 * optionally waits, takes the due tasks out of the queue, runs them, then performs the sources;
 * RunUntil repeats it.
 */
#include "Platform/UIKit/RunLoop.h"

#include <algorithm>

#include "Platform/UIKit/VirtualClock.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace plat
{
    RunLoop::RunLoop() : m_Tasks(kMemBootstrap), m_Sources(), m_SourceCount(0), m_RealTime(false) {}

    RunLoop& RunLoop::Main()
    {
        // Never destroyed: tasks may be posted while the process ends.
        static RunLoop* s_Main = LUDEX_NEW(RunLoop, kMemBootstrap)();
        return *s_Main;
    }

    void RunLoop::Post(RunLoopFunction function, void* userData)
    {
        Mutex::AutoLock lock(m_Mutex);
        // The negative due time makes the task due whatever the clock says.
        m_Tasks.push_back(Task{function, userData, -1.0});
        m_TaskCount.store(m_Tasks.size(), std::memory_order_release);
    }

    void RunLoop::PostAfter(double delaySeconds, RunLoopFunction function, void* userData)
    {
        // A negative delay counts as 0, so the task is due at once but still needs a pass to pick
        // it up.
        const double due = CurrentTimeSeconds() + std::max(0.0, delaySeconds);
        Mutex::AutoLock lock(m_Mutex);
        m_Tasks.push_back(Task{function, userData, due});
        m_TaskCount.store(m_Tasks.size(), std::memory_order_release);
    }

    // Removes every queued match, not just the first. Tasks that a running pass has already taken
    // out are no longer in the queue and still run.
    void RunLoop::Cancel(RunLoopFunction function, void* userData)
    {
        Mutex::AutoLock lock(m_Mutex);
        for (size_t i = 0; i < m_Tasks.size();)
        {
            if (m_Tasks[i].function == function && m_Tasks[i].userData == userData)
                m_Tasks.erase(m_Tasks.begin() + i);
            else
                ++i;
        }
        m_TaskCount.store(m_Tasks.size(), std::memory_order_release);
    }

    void RunLoop::AddSource(RunLoopSource* source)
    {
        if (source == nullptr || HasSource(source))
            return;
        if (m_SourceCount == kMaxSources)
        {
            LUDEX_LOG_ERROR("Run loop: more than %d sources", int(kMaxSources));
            return;
        }
        m_Sources[m_SourceCount++] = source;
    }

    void RunLoop::RemoveSource(RunLoopSource* source)
    {
        for (size_t i = 0; i < m_SourceCount; ++i)
        {
            if (m_Sources[i] == source)
            {
                // Closes the gap so that the others keep their order: removing A from A, B, C
                // leaves B, C and a count of 2.
                std::copy(m_Sources + i + 1, m_Sources + m_SourceCount, m_Sources + i);
                m_Sources[--m_SourceCount] = nullptr;
                return;
            }
        }
    }

    bool RunLoop::HasSource(const RunLoopSource* source) const
    {
        return std::find(m_Sources, m_Sources + m_SourceCount, source) != m_Sources + m_SourceCount;
    }

    // Gives now when something is already due, -1 when nothing is waiting, and otherwise the
    // earliest time: at 10, a task due at 12 and a source at 11.5 give 11.5.
    double RunLoop::NextDueTime(double now) const
    {
        double next = -1.0;
        {
            Mutex::AutoLock lock(m_Mutex);
            for (const Task& task : m_Tasks)
            {
                if (task.due < 0 || task.due <= now)
                    return now;
                next = next < 0 ? task.due : std::min(next, task.due);
            }
        }
        // The lock is released by now, so NextFireTime is called without it.
        for (size_t i = 0; i < m_SourceCount; ++i)
        {
            const double fire = m_Sources[i]->NextFireTime();
            if (fire < 0 || fire <= now)
                return now;
            next = next < 0 ? fire : std::min(next, fire);
        }
        return next;
    }

    size_t RunLoop::RunOnce(double maxWaitSeconds)
    {
        if (m_RealTime && maxWaitSeconds > 0)
        {
            // Short slices, so that a signal's stop request is seen soon.
            const double start = CurrentTimeSeconds();
            const double limit = start + maxWaitSeconds;
            for (double now = start; now < limit; now = CurrentTimeSeconds())
            {
                // Asked again after each slice, so a task posted by another thread ends the wait.
                // With due 4 ms away the sleep is 4 ms; with nothing due it is at most 10 ms. A
                // source that has work every pass prevents any wait.
                const double due = NextDueTime(now);
                if (due >= 0 && due <= now)
                    break;
                const double until = due < 0 ? limit : std::min(limit, due);
                Thread::Sleep(std::min(until - now, 0.01));
            }
        }

        // The sources of the pass are those present when it began: one added by a task starts with
        // the next pass.
        RunLoopSource* sources[kMaxSources];
        const size_t count = m_SourceCount;
        std::copy(m_Sources, m_Sources + count, sources);

        // The tasks due when the pass began, in posting order; later ones wait for the next pass.
        // Without a task the lock is not taken: one posted meanwhile waits for the next pass.
        const double now = CurrentTimeSeconds();
        dynamic_array<Task> due(kMemTempAlloc);
        if (m_TaskCount.load(std::memory_order_acquire) != 0)
        {
            Mutex::AutoLock lock(m_Mutex);
            for (size_t i = 0; i < m_Tasks.size();)
            {
                if (m_Tasks[i].due < 0 || m_Tasks[i].due <= now)
                {
                    due.push_back(m_Tasks[i]);
                    m_Tasks.erase(m_Tasks.begin() + i);
                }
                else
                    ++i;
            }
            m_TaskCount.store(m_Tasks.size(), std::memory_order_release);
        }
        // Runs outside the lock, so a task may itself post or cancel; what it posts goes to the
        // queue, not to this list.
        for (const Task& task : due)
            task.function(task.userData);

        // A source removed by another source's work is not asked any more.
        for (size_t i = 0; i < count; ++i)
        {
            // HasSource only compares pointers, so a source that was removed and destroyed is not
            // touched. Each one gets a fresh time, since earlier work may have taken a while.
            if (HasSource(sources[i]))
                sources[i]->Perform(CurrentTimeSeconds());
        }
        return due.size();
    }

    void RunLoop::RunUntil(double seconds)
    {
        const double end = CurrentTimeSeconds() + seconds;
        // On the virtual clock this is a single pass whatever the seconds. In real time the wait
        // shrinks to what is left, and a remainder of 0 or less means no wait.
        do
            RunOnce(end - CurrentTimeSeconds());
        while (m_RealTime && CurrentTimeSeconds() < end);
    }

    size_t RunLoop::PendingTaskCount() const
    {
        Mutex::AutoLock lock(m_Mutex);
        return m_Tasks.size();
    }

    // The real-time setting is kept.
    void RunLoop::Reset()
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Tasks.clear();
        m_TaskCount.store(0, std::memory_order_release);
        std::fill(m_Sources, m_Sources + kMaxSources, nullptr);
        m_SourceCount = 0;
    }
}
