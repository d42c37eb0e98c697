/*
 * Checks the end-of-frame callback queues with a callback that logs its id and may enqueue another
 * while it runs. One test follows the order of ids in the log over three triggers; the other runs
 * the engine's clean-up in a child process and reads the outcome from its exit code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Runtime/Core/Callbacks/EndOfFrameCallback.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    struct Recorder : EndOfFrameCallback
    {
        std::vector<int>* log;
        int id;
        Recorder* chained = nullptr;
        bool chainNextFrame = false;
        Recorder(std::vector<int>* l, int i) : log(l), id(i) {}
        void Callback() override
        {
            log->push_back(id);
            if (chained)
                EndOfFrameCallback::Enqueue(chained, chainNextFrame);
        }
    };
}

TEST(EndOfFrameCallback, CurrentAndNextFrameQueues)
{
    // Empties the queues first, so callbacks left by earlier code can't add to the log.
    DrainAllEndOfFrameCallbacks();
    std::vector<int> log;
    Recorder now(&log, 1), later(&log, 2), sameDrain(&log, 3), afterChain(&log, 4);
    now.chained = &sameDrain;  // queued during a drain for the current frame: runs in that drain
    sameDrain.chained = &afterChain;
    sameDrain.chainNextFrame = true;
    EndOfFrameCallback::Enqueue(&now, false);
    EndOfFrameCallback::Enqueue(&later, true);

    TriggerEndOfFrameCallbacks();
    // 1 queues 3 into the running drain; 3 queues 4 for the next frame, behind 2, which already
    // waits there.
    EXPECT_EQ(log, (std::vector<int>{1, 3}));
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(log, (std::vector<int>{1, 3, 2, 4}));
    TriggerEndOfFrameCallbacks();  // nothing queued: only the queues swap
    EXPECT_EQ(log.size(), 4u);
}

namespace
{
    // Exit code 0 when the engine's clean-up pass ran a callback queued for the next frame.
    [[noreturn]] void QueueThenShutDown()
    {
        std::vector<int> log;
        Recorder pending(&log, 7);
        EndOfFrameCallback::Enqueue(&pending, true);
        RunAllCleanups();
        std::_Exit(log == std::vector<int>{7} ? 0 : 1);
    }
}

TEST(EndOfFrameCallbackDeathTest, EngineShutdownRunsTheQueuedCallbacks)
{
    // This style starts the test binary afresh for the child instead of going on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(QueueThenShutDown(), ::testing::ExitedWithCode(0), "");
}
