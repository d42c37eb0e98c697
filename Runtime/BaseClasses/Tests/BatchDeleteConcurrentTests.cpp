/*
 * Deletes objects through the batch deletion thread and checks how many were destroyed and how the
 * work was cut into records. The fixture installs an observer that collects record sizes, then
 * starts the thread. Each test stops the thread before it counts, because stopping finishes the
 * pending work.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/Player/Tests/PlayerCoreAssetTestSupport.h"
#include "Runtime/PreloadManager/GarbageCollectSharedAssets.h"
#include "Testing/LogCapture.h"

using namespace PlayerCoreAssetTests;

namespace
{
    // Guards the list while the observer runs on the deletion thread. The tests read the list
    // without it, which needs the thread to be stopped first.
    std::mutex g_BatchRecordMutex;
    std::vector<uint32_t> g_BatchRecords;
    void RecordBatchRecord(uint32_t count)
    {
        std::lock_guard<std::mutex> lock(g_BatchRecordMutex);
        g_BatchRecords.push_back(count);
    }

    class BatchDeleteConcurrentTest : public CollectionFixture
    {
    protected:
        void SetUp() override
        {
            CollectionFixture::SetUp();
            g_BatchRecords.clear();
            SetBatchDeleteRecordObserver(&RecordBatchRecord);
            StartBatchDelete();
        }
        void TearDown() override
        {
            // The thread stops before the observer goes, so late records are still noted. The
            // tests have already stopped it by then, so a second stop must do nothing.
            StopBatchDelete();
            SetBatchDeleteRecordObserver(nullptr);
            CollectionFixture::TearDown();
        }
    };

    TEST_F(BatchDeleteConcurrentTest, RecordsHoldAtMost256AndStoppingFinishesThem)
    {
        ASSERT_TRUE(IsBatchDeleteRunning());
        // The counter keeps running across tests, so only the difference counts.
        const int before = GCTestAsset::destroyed.load();
        std::vector<int32_t> ids;
        for (int i = 0; i < 598; ++i)
            ids.push_back(NewAsset()->GetInstanceID());
        ids.insert(ids.begin() + 3, 987654321);  // not loaded: a null slot
        ids.push_back(987654323);
        BatchDeleteObjects(ids.data(), ids.size());
        // Out of the instance-ID map at once, destroyed on the thread.
        for (int32_t id : ids)
            EXPECT_FALSE(Alive(id));
        StopBatchDelete();
        EXPECT_EQ(before + 598, GCTestAsset::destroyed.load());
        // Null slots take up room in the records: 598 assets and 2 unknown IDs make 600 = 256 +
        // 256 + 88.
        EXPECT_EQ((std::vector<uint32_t>{256, 256, 88}), g_BatchRecords);
    }

    TEST_F(BatchDeleteConcurrentTest, CollectionHandsUnusedAssetsToTheThread)
    {
        const int before = GCTestAsset::destroyed.load();
        const int32_t kept = NewAsset()->GetInstanceID();
        // The hide flags are the one difference from the 300 assets below, so they are what keeps
        // this one alive.
        Object::FindInstanceIDInMemory(kept, true)->SetHideFlags(32);
        for (int i = 0; i < 300; ++i)
            NewAsset();
        LogCapture log;
        GarbageCollectSharedAssets(false, false);
        StopBatchDelete();
        EXPECT_EQ(before + 300, GCTestAsset::destroyed.load());
        EXPECT_TRUE(Alive(kept));
        Object::DestroyObject(Object::FindInstanceIDInMemory(kept, true));
    }
}
