// Starting a program from a threaded test (Testing/ProgramRun.h): the start must not wait on what other
// threads of the test hold.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "Testing/ProgramRun.h"

namespace
{
    std::mutex g_ForkHandlerLock;
    std::atomic<bool> g_ForkHandlerWaits{false};
    std::atomic<bool> g_ForkHandlerRan{false};
}

// A program starts at once while another thread holds a lock that one of the process's fork handlers takes
// (the collector's and other libraries' do): the start runs no fork handler, and none of the test's code in
// the child. The variables it is given arrive and its output lands in the file.
TEST(ProgramStartConcurrent, AProgramStartsWhileAnotherThreadHoldsALockAForkWaitsFor)
{
    static const int registered = pthread_atfork(
        [] {
            if (!g_ForkHandlerWaits.load())
                return;
            g_ForkHandlerRan = true;
            std::lock_guard<std::mutex> wait(g_ForkHandlerLock);
        },
        nullptr, nullptr);
    ASSERT_EQ(0, registered);
    std::atomic<bool> held{false};
    std::atomic<bool> returned{false};
    g_ForkHandlerRan = false;
    g_ForkHandlerWaits = true;
    // Held until the start returns, or 3 s should the start wait for it.
    std::thread holder([&held, &returned] {
        std::lock_guard<std::mutex> hold(g_ForkHandlerLock);
        held = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!returned && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held)
        std::this_thread::yield();
    const std::string log = testing::TempDir() + "/program-start.log";
    const pid_t pid = StartProgramToFile({"/bin/sh", "-c", "echo \"$PROGRAM_START_PROBE\""}, log,
        {{"PROGRAM_START_PROBE", "given"}}, false);
    returned = true;
    holder.join();
    g_ForkHandlerWaits = false;
    ASSERT_GT(pid, 0);
    EXPECT_EQ(0, WaitForProgram(pid));
    // No fork handler ran, so the start could not wait for the held lock (a timed bound flaked under load).
    EXPECT_FALSE(g_ForkHandlerRan.load());
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ("given", line);
    unlink(log.c_str());
}
