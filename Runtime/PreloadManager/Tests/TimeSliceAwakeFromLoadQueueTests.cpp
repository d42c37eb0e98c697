// The time-sliced awake queue's rings: their first blocks and their growth, as the process's
// allocated memory shows them.
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/PreloadManager/TimeSliceAwakeFromLoadQueue.h"

TEST(TimeSliceAwakeFromLoadQueue, RingsStartAt1024AndTheIDRingDoublesOnItsNextID)
{
    MemoryManager& memory = GetMemoryManager();
    const size_t before = memory.GetTotalAllocatedMemory();
    std::unique_ptr<TimeSliceAwakeFromLoadQueue> queue(new TimeSliceAwakeFromLoadQueue());
    const size_t created = memory.GetTotalAllocatedMemory();
    EXPECT_GE(created - before, 1024 * (sizeof(int32_t) + sizeof(PendingUploadItem)));

    for (int32_t id = 1; id <= 1024; ++id)
        queue->PushID(id);
    EXPECT_EQ(created, memory.GetTotalAllocatedMemory());  // the first block holds all 1024

    queue->PushID(1025);
    const size_t grown = memory.GetTotalAllocatedMemory();
    EXPECT_GE(grown - created, 2048 * sizeof(int32_t));
    EXPECT_LT(grown - created, 4096 * sizeof(int32_t));

    queue->Destroy();
    EXPECT_GE(grown - memory.GetTotalAllocatedMemory(),
        (1024 + 2048) * sizeof(int32_t) + 1024 * sizeof(PendingUploadItem));
}
