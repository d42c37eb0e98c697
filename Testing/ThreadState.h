// Lets a test act once another thread of the process blocks (the kernel reports it sleeping)
// instead of guessing how long that takes with a sleep.
#pragma once

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace test_threads
{
    inline pid_t CurrentThreadId()
    {
        return static_cast<pid_t>(syscall(SYS_gettid));
    }

    // The state letter of /proc/self/task/TID/stat ('R' running, 'S' sleeping, ...), or 0 if unknown.
    inline char ThreadState(pid_t tid)
    {
        char path[64];
        std::snprintf(path, sizeof(path), "/proc/self/task/%d/stat", static_cast<int>(tid));
        std::ifstream in(path);
        std::string stat;
        std::getline(in, stat);
        const size_t nameEnd = stat.rfind(')');
        return nameEnd != std::string::npos && nameEnd + 2 < stat.size() ? stat[nameEnd + 2] : 0;
    }

    // True once the thread sleeps; false when it has not within timeoutSeconds.
    inline bool WaitUntilThreadSleeps(pid_t tid, double timeoutSeconds = 10.0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (ThreadState(tid) == 'S')
                return true;
            std::this_thread::yield();
        }
        return false;
    }
}  // namespace test_threads
