// Shared helpers of the job-system tests.
#pragma once

#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Threads/Thread.h"

namespace JobTests
{
    // A job that holds its worker until opened (bounded: gives up after a few seconds).
    struct Gate
    {
        std::atomic<bool> open{false};
        std::atomic<int> entered{0};

        static void Hold(void* userData)
        {
            Gate* gate = static_cast<Gate*>(userData);
            gate->entered.fetch_add(1);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!gate->open.load() && std::chrono::steady_clock::now() < deadline)
                Thread::Sleep(0.0005);
        }
        void WaitEntered(int count) const
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (entered.load() < count && std::chrono::steady_clock::now() < deadline)
                Thread::Sleep(0.0005);
        }
    };

    // The engine's job system with a main queue of a chosen worker count.
    class JobSystemTest : public ::testing::Test
    {
    protected:
        void StartJobSystem(int workers)
        {
            CreateJobQueue("Job", "Worker", workers);
            CreateBackgroundJobQueue();
            CreateBatchedJobs();
        }
        void SetUp() override { StartJobSystem(WorkerCount()); }
        void TearDown() override
        {
            StopJobSystem();
            DestroyJobSystem();
        }
        virtual int WorkerCount() const { return 2; }
        JobQueue& Queue() { return *GetJobQueue(); }
    };
}
