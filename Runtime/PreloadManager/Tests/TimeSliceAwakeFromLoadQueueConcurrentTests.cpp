#include <gtest/gtest.h>

#include <thread>

#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/PreloadManager/Tests/PreloadTestSupport.h"
#include "Runtime/PreloadManager/TimeSliceAwakeFromLoadQueue.h"

namespace
{
    typedef std::vector<std::string> Strings;

    class TimeSliceQueueTest : public PreloadTest
    {
    protected:
        // Reads every object of the file as the loading thread does, handing each to the queue.
        void ReadAll(const std::string& path, const std::vector<int64_t>& localIDs)
        {
            std::vector<int32_t> ids;
            for (int64_t local : localIDs)
                ids.push_back(pm->InstanceIDFromPathAndLocalID(path.c_str(), local));
            LoadProgress progress;
            progress.callbacks.push_back({&TimeSliceAwakeFromLoadQueue::QueueForTimeSlicedAwake, &queue});
            pm->LoadObjectsThreaded(ids.data(), int32_t(ids.size()), &progress, false, kLockFlagNone);
        }

        TimeSliceAwakeFromLoadQueue queue;
    };

    // Uploads of objects named in `pending` stay in flight until `complete` is set.
    struct UploadDriver
    {
        std::atomic<bool> complete{false};
        static AsyncUploadTicket Pending(Object& object, void*)
        {
            AsyncUploadTicket ticket;
            if (PreloadNode* node = dynamic_cast<PreloadNode*>(&object))
                if (node->m_Value == 1)
                    ticket.words[0] = 77;
            return ticket;
        }
        static bool Complete(const AsyncUploadTicket& ticket, void* self)
        {
            EXPECT_EQ(77u, ticket.words[0]);
            return static_cast<UploadDriver*>(self)->complete.load();
        }
    };
}

TEST_F(TimeSliceQueueTest, QualifyingObjectsWakeWithinTheBudgetAndTheRestOnHandOver)
{
    EXPECT_TRUE(TimeSliceAwakeFromLoadQueue::QualifiesForTimeSlicedAwake(TypeOf<Sprite>()));
    EXPECT_TRUE(TimeSliceAwakeFromLoadQueue::QualifiesForTimeSlicedAwake(TypeOf<PreloadSprite>()));
    EXPECT_FALSE(TimeSliceAwakeFromLoadQueue::QualifiesForTimeSlicedAwake(TypeOf<PreloadNode>()));

    const std::string path = WriteFile("a.assets", {1, 2}, {"s0", "s1", "s2", "s3", "s4"});
    ReadAll(path, {1, 2, 100, 101, 102, 103, 104});
    PreloadNode::s_AwakeCostMs = 1;

    // A budget of 0 wakes nothing; each slice stops once the clock has used its budget.
    EXPECT_FALSE(queue.IntegrateTimeSliced(0));
    EXPECT_TRUE(log.Events().empty());
    EXPECT_FALSE(queue.IntegrateTimeSliced(2));
    EXPECT_EQ((Strings{"s0", "s1"}), log.With("awake:"));
    EXPECT_TRUE(queue.IntegrateTimeSliced(10));
    EXPECT_EQ((Strings{"s0", "s1", "s2", "s3", "s4"}), log.With("awake:"));
    // Plain objects wait in the persistent manager for the hand-over at the end of the read.
    EXPECT_EQ(2u, pm->GetActivationCount());

    // The hand-over pushes every entry left; sprites already woken are not woken twice.
    log.Clear();
    CopyEntriesToTimeSliceQueue(*pm, queue, kLockFlagNone);
    EXPECT_TRUE(queue.IntegrateTimeSliced(10));
    Strings woken = log.With("awake:");
    std::sort(woken.begin(), woken.end());
    EXPECT_EQ((Strings{"1", "2"}), woken);
    EXPECT_EQ(0u, pm->GetActivationCount());
    EXPECT_NE(nullptr, Object::IDToPointer(pm->InstanceIDFromPathAndLocalID(path.c_str(), 1)));

    // A destroyed queue is empty.
    queue.PushID(12345);
    queue.Destroy();
    EXPECT_TRUE(queue.IntegrateTimeSliced(0));
}

TEST_F(TimeSliceQueueTest, PendingUploadEndsTheSliceAndIsRetriedFirst)
{
    UploadDriver uploads;
    GetAsyncUploadManager().SetPendingUploadFunction(&UploadDriver::Pending, nullptr);
    GetAsyncUploadManager().SetTicketCompleteFunction(&UploadDriver::Complete, &uploads);

    const std::string path = WriteFile("a.assets", {1}, {"s0"});
    ReadAll(path, {100, 1});
    EXPECT_FALSE(queue.IntegrateTimeSliced(10));
    EXPECT_FALSE(queue.IntegrateTimeSliced(10));
    EXPECT_TRUE(log.Events().empty());  // the sprite waits behind the upload

    uploads.complete.store(true);
    EXPECT_TRUE(queue.IntegrateTimeSliced(10));
    EXPECT_EQ((Strings{"1", "s0"}), log.With("awake:"));
}

TEST_F(TimeSliceQueueTest, ConcurrentHeldIntegrationLockEndsTheSliceWithoutWaiting)
{
    const std::string path = WriteFile("a.assets", {}, {"s0"});
    ReadAll(path, {100});
    Semaphore held, release;
    std::thread holder([&] {
        ASSERT_TRUE(pm->TryLockIntegration());
        held.Signal();
        release.WaitForSignal(10000);
        pm->UnlockIntegration();
    });
    held.WaitForSignal(10000);
    EXPECT_FALSE(queue.IntegrateTimeSliced(1000));
    EXPECT_TRUE(log.Events().empty());
    release.Signal();
    holder.join();
    EXPECT_TRUE(queue.IntegrateTimeSliced(1000));
    EXPECT_EQ((Strings{"s0"}), log.With("awake:"));
}
