/*
 * Drives the Metal device's buffers through its create, update, map and read calls, then inspects
 * the memory region behind each buffer to see whether a write stayed in place or moved. Whether
 * the GPU may still read a region is decided by two process-wide frame counters, which the fixture
 * sets by hand, so no test here has to wait for a real frame. The later tests cover the compute
 * counter and the registration by id, and the dynamic vertex and index buffers listed per device.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/MetalFrameCounters.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // Saves the frame counters and puts them back, since they belong to the process and not to the
    // device. The device in m_Support is built before SetUp and destroyed after TearDown, so it
    // goes away with the saved counters in place.
    class MetalBufferTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_SavedFrame = GetMetalFrameIndex();
            m_SavedCompleted = GetMetalLastCompletedFrame();
            // With frame 50 current and 40 the last completed, a region written now counts as in
            // flight, because 50 is later than 40. A test ends that state by calling
            // SetBufferFrames with a completed frame of 50 or more.
            SetBufferFrames(50, 40);
        }
        void TearDown() override { SetBufferFrames(m_SavedFrame, m_SavedCompleted); }
        static void SetBufferFrames(int32_t frame, int32_t completed)
        {
            GetMetalFrameCounters().frameIndex.store(frame);
            GetMetalFrameCounters().lastCompletedFrame.store(completed);
        }
        // Creating the buffer only describes it; the UpdateBuffer call that follows gives it
        // storage and first contents, and is made even when data is null. Otherwise data must hold
        // at least size bytes. The caller has to hand the result to DeleteBuffer while the device
        // is alive.
        BufferMetal* Make(uint64_t size, uint32_t target, uint32_t usage, const void* data, uint32_t id = 0)
        {
            GfxBufferDesc desc;
            desc.size = size;
            desc.target = target;
            desc.usage = usage;
            desc.bufferID = id;
            GfxBuffer* buffer = m_Support.Device().CreateBuffer(desc);
            m_Support.Device().UpdateBuffer(buffer, data, 0);
            return static_cast<BufferMetal*>(buffer);
        }
        // Copies the current region as it lies in memory, including the hidden counter of a
        // compute buffer. The offset is added because contents points at the start of the
        // underlying Metal buffer, not at this region. Call it again after a write, as the region
        // may have moved.
        static std::vector<uint8_t> Bytes(const BufferMetal& buffer)
        {
            const MetalScratchAllocation& region = buffer.GetRegion();
            const uint8_t* p = static_cast<const uint8_t*>(region.contents) + region.offset;
            return std::vector<uint8_t>(p, p + region.size);
        }

        MetalDeviceTestSupport m_Support;
        int32_t m_SavedFrame = 0, m_SavedCompleted = 0;
    };
}

TEST_F(MetalBufferTest, AWriteToABufferInFlightRenamesAndKeepsTheRest)
{
    GfxDeviceMetal& device = m_Support.Device();
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
    BufferMetal* buffer = Make(8, kGfxBufferTargetVertex, 1, data.data());
    ASSERT_TRUE(buffer->RenamesOnWrite());
    EXPECT_EQ(data, Bytes(*buffer));
    // Taken by value, because the write below gives the buffer another region and the old one is
    // still needed for comparison.
    const MetalScratchAllocation first = buffer->GetRegion();

    // Same frame: the first region may still be read by the GPU.
    uint8_t* p = static_cast<uint8_t*>(device.BeginBufferWrite(buffer, 2, 2));
    // The returned pointer already includes the requested offset, so p[0] is byte 2 of the buffer,
    // which held 3.
    p[0] = 0xAA;
    // Two bytes were mapped but one is reported as written. Byte 3 must still read 4 afterwards,
    // which shows that the rename carried the old contents into the new region.
    device.EndBufferWrite(buffer, 1);
    const MetalScratchAllocation second = buffer->GetRegion();
    EXPECT_FALSE(second.buffer == first.buffer && second.offset == first.offset) << "renamed, not overwritten";
    EXPECT_EQ(3, static_cast<const uint8_t*>(first.contents)[first.offset + 2]) << "the old region is untouched";
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 0xAA, 4, 5, 6, 7, 8}), Bytes(*buffer));

    // Once a later frame has completed, the region is written in place.
    SetBufferFrames(60, 55);
    // The second region was last written in frame 50 and frame 55 has completed, so the GPU is
    // done with it and no rename is needed.
    p = static_cast<uint8_t*>(device.BeginBufferWrite(buffer, 0, 1));
    p[0] = 0x11;
    device.EndBufferWrite(buffer, 1);
    EXPECT_TRUE(buffer->GetRegion().buffer == second.buffer && buffer->GetRegion().offset == second.offset);
    EXPECT_EQ(0x11, Bytes(*buffer)[0]);
    // A write in place stamps the region with the current frame too; without that, a further write
    // before frame 60 completes would overwrite data in use.
    EXPECT_EQ(60u, buffer->GetRegion().frame);
    device.DeleteBuffer(buffer);
}

TEST_F(MetalBufferTest, StaticBuffersWriteInPlaceAndZeroSizeGetsOneByte)
{
    GfxDeviceMetal& device = m_Support.Device();
    LogCapture log;
    BufferMetal* empty = Make(0, kGfxBufferTargetVertex, 0, nullptr);
    // The one byte gives even an empty buffer a region with real storage behind it.
    EXPECT_EQ(1u, empty->GetRegion().size);
    EXPECT_NE(std::string::npos, log.ConsoleText().find("Metal: buffer with 0 size was requested\n"));

    const uint16_t indices[3] = {0, 1, 2};
    BufferMetal* buffer = Make(6, kGfxBufferTargetIndex, 0, indices);
    // Usage 0 turns renaming off, so the rewrite below must land in the same Metal buffer although
    // frame 50 has not completed.
    EXPECT_FALSE(buffer->RenamesOnWrite());
    // The buffer and its own scratch memory are device memory.
    BaseAllocator* deviceMemory = GetMemoryManager().GetAllocator(kMemGfxDevice);
    EXPECT_EQ(deviceMemory, GetMemoryManager().FindAllocatorOfPointer(buffer));
    ASSERT_NE(nullptr, buffer->GetOwnScratch());
    EXPECT_EQ(deviceMemory, GetMemoryManager().FindAllocatorOfPointer(buffer->GetOwnScratch()));
    const MetalScratchAllocation region = buffer->GetRegion();
    const uint16_t rewritten[3] = {7, 8, 9};
    device.UpdateBufferReallocate(buffer, rewritten, 0);
    EXPECT_TRUE(region.buffer == buffer->GetRegion().buffer);
    EXPECT_EQ(0, std::memcmp(rewritten, Bytes(*buffer).data(), 6));
    EXPECT_EQ(buffer->GetRegion().buffer.get(), device.GetNativeBufferPointer(buffer));
    EXPECT_EQ(nullptr, device.GetNativeBufferPointer(nullptr));
    EXPECT_EQ(nullptr, device.BeginBufferWriteThreadable(buffer, 0, 6)) << "only usage 4 maps from other threads";
    device.DeleteBuffer(buffer);
    device.DeleteBuffer(empty);
}

// Both kinds exist from the start: one vertex of the kind's defaults, read with stride 0 for any count.
TEST_F(MetalBufferTest, TheDeviceStartsWithBothScratchVertexBuffers)
{
    GfxDeviceMetal& device = m_Support.Device();
    // Seven floats make the 28 bytes expected for kind 1; kind 0 has 20 bytes, room for five
    // floats.
    const float kind1[7] = {0, 0, -1, 1, 0, 0, -1};
    for (int kind = 0; kind < 2; ++kind)
    {
        BufferMetal* buffer = static_cast<BufferMetal*>(device.GetScratchVertexBuffer(kind, 1));
        ASSERT_NE(nullptr, buffer) << kind;
        EXPECT_EQ(0u, buffer->GetDesc().stride) << kind;
        EXPECT_EQ(kind == 0 ? 20u : 28u, buffer->GetSize()) << kind;
        if (kind == 1)
        {
            const std::vector<uint8_t> bytes = Bytes(*buffer);
            // Guards the loop, which reads 28 bytes from the copy.
            ASSERT_GE(bytes.size(), sizeof(kind1));
            for (size_t i = 0; i < 7; ++i)
            {
                float value = 0;
                std::memcpy(&value, bytes.data() + i * sizeof(float), sizeof(float));
                EXPECT_EQ(kind1[i], value) << i;
            }
        }
    }
    // A longer request gets a buffer of its own, a power of two long.
    EXPECT_EQ(128u * 28, device.GetScratchVertexBuffer(1, 100)->GetSize());
    // This buffer holds separate vertices, so it needs the true stride instead of 0. The 100
    // vertices asked for round up to 128, which at 28 bytes each is 3584 bytes.
    EXPECT_EQ(28u, device.GetScratchVertexBuffer(1, 100)->GetDesc().stride);
}

TEST_F(MetalBufferTest, ComputeBuffersKeepAHiddenCounterAndRegisterById)
{
    GfxDeviceMetal& device = m_Support.Device();
    const uint32_t values[4] = {10, 20, 30, 40};
    // Target 0x40 asks for a counter, kept in the first four bytes of the region. Reads and writes
    // of data skip it, so data offset 0 is the value 10 and not the counter.
    BufferMetal* counted = Make(16, 0x40, 1, values, 7);
    EXPECT_EQ("Compute_7", counted->GetName());
    EXPECT_EQ("Compute_7", counted->GetRegion().buffer->label());
    EXPECT_EQ(counted, device.GetComputeBuffers().at(7));

    uint32_t read[4] = {};
    device.GetComputeBufferData(counted, read, sizeof(read), 0);
    EXPECT_EQ(0, std::memcmp(values, read, sizeof(read)));
    // Starts at 1 so that the 0 expected below can only have come from the buffer.
    uint32_t counter = 1;
    std::memcpy(&counter, Bytes(*counted).data(), 4);
    EXPECT_EQ(0u, counter);
    device.SetComputeBufferCounterValue(counted, 99);
    std::memcpy(&counter, Bytes(*counted).data(), 4);
    EXPECT_EQ(99u, counter);
    device.GetComputeBufferData(counted, read, sizeof(read), 0);
    EXPECT_EQ(0, std::memcmp(values, read, sizeof(read))) << "the counter is not data";

    // Reads are clamped to the data; an offset past the end copies nothing.
    uint32_t tail[4] = {0, 0, 0, 0};
    // Sixteen bytes are asked for at offset 8 of 16, so just eight are copied: 30 and 40. The rest
    // of tail keeps its zeros.
    device.GetComputeBufferData(counted, tail, sizeof(tail), 8);
    EXPECT_EQ(30u, tail[0]);
    EXPECT_EQ(40u, tail[1]);
    EXPECT_EQ(0u, tail[2]);
    device.GetComputeBufferData(counted, tail, sizeof(tail), 64);
    // Still the 30 of the previous read, so the call with offset 64 left the destination alone.
    EXPECT_EQ(30u, tail[0]);

    const uint32_t two[2] = {5, 6};
    // The offset counts bytes of data: 4 skips the first value, and 5 and 6 replace 20 and 30.
    device.SetComputeBufferData(counted, two, sizeof(two), 4);
    device.GetComputeBufferData(counted, read, sizeof(read), 0);
    EXPECT_EQ((std::vector<uint32_t>{10, 5, 6, 40}), std::vector<uint32_t>(read, read + 4));

    // Target 0x10 is registered by id like the other compute buffer but has no counter.
    BufferMetal* plain = Make(8, 0x10, 1, nullptr, 8);
    device.SetComputeBufferCounterValue(plain, 5);  // no counter kind: nothing
    EXPECT_FALSE(plain->HasCounter());
    device.DeleteBuffer(counted);
    EXPECT_EQ(0u, device.GetComputeBuffers().count(7));
    EXPECT_EQ(1u, device.GetComputeBuffers().count(8));
    // Deleting the first buffer freed id 7, so a new one can be registered under it.
    BufferMetal* again = Make(4, 0x40, 1, nullptr, 7);
    EXPECT_EQ(again, device.GetComputeBuffers().at(7));
    // A second buffer under a taken id leaves the first one registered, also when it goes.
    BufferMetal* second = Make(4, 0x40, 1, nullptr, 7);
    EXPECT_EQ(again, device.GetComputeBuffers().at(7));
    // Removal has to match the buffer and not just its id, or deleting this one would drop the
    // entry of a buffer that is still alive.
    device.DeleteBuffer(second);
    EXPECT_EQ(again, device.GetComputeBuffers().at(7));
    device.DeleteBuffer(again);
    device.DeleteBuffer(plain);
    EXPECT_TRUE(device.GetComputeBuffers().empty());
}

// The dynamic buffers are listed under their device's address: a device made where a destroyed one
// lived must find none of them.
TEST_F(MetalBufferTest, ADeviceMadeWhereADestroyedOneLivedGetsNoneOfItsDynamicBuffers)
{
    // Building both devices in one block of storage makes their addresses equal for certain; two
    // ordinary allocations might differ and the test would then prove nothing.
    const std::align_val_t alignment{alignof(GfxDeviceMetal)};
    void* storage = ::operator new(sizeof(GfxDeviceMetal), alignment);
    GfxDeviceMetal* first = new (storage) GfxDeviceMetal(kMemGfxDevice, MetalDeviceTestSupport::s_Device);
    // Fills both kinds of per-device state, a frame buffer handed out and a reserved chunk, so
    // that there is something to be left behind.
    EXPECT_NE(nullptr, GetDynamicFrameBuffer(*first, kDynamicVBOVertex, 1024).buffer);
    EXPECT_TRUE(ReserveDynamicVBOSpace(*first, kDynamicVBOVertex, 4, 20));
    // Runs the destructor without freeing the storage. It must clear what is listed under this
    // address before the next device is built there.
    first->~GfxDeviceMetal();

    GfxDeviceMetal* second = new (storage) GfxDeviceMetal(kMemGfxDevice, MetalDeviceTestSupport::s_Device);
    const DynamicFrameBufferCounts counts = GetDynamicFrameBufferCounts(*second);
    EXPECT_EQ(0u, counts.free + counts.waiting + counts.handedOut);
    EXPECT_EQ(nullptr, GetDynamicVBOThreadBuffers(*second).vertex.buffer);
    second->~GfxDeviceMetal();
    ::operator delete(storage, alignment);
}

// The device gives scratch memory: each chunk and each frame buffer starts on fresh storage at offset 0,
// and a frame buffer is free again as soon as its frame is recycled, with no fence to wait for.
TEST_F(MetalBufferTest, DynamicBuffersTakeFreshScratchStoragePerChunkAndFrame)
{
    GfxDevice& device = m_Support.Device();
    ASSERT_TRUE(ReserveDynamicVBOSpace(device, kDynamicVBOVertex, 4, 20));
    // A reference, so the checks after the second reservation see the updated values.
    const DynamicVBOThreadBuffers& tb = GetDynamicVBOThreadBuffers(device);
    ASSERT_NE(nullptr, tb.vertex.scratch);
    const BufferMetal& chunk = *static_cast<const BufferMetal*>(tb.vertex.buffer);
    const MetalScratchAllocation first = chunk.GetRegion();
    EXPECT_EQ(80u, first.size);
    // The first chunk took 4 vertices of 20 bytes, 80 in all, and this one takes 160. A used size
    // of 160 and offset 0, rather than 240 and 80, show that it does not continue the first chunk.
    ASSERT_TRUE(ReserveDynamicVBOSpace(device, kDynamicVBOVertex, 8, 20));
    EXPECT_EQ(0u, tb.vertexChunkOffset);
    EXPECT_EQ(160u, tb.vertexUsed);
    EXPECT_EQ(160u, chunk.GetRegion().size);
    EXPECT_TRUE(chunk.GetRegion().offset != first.offset || chunk.GetRegion().buffer != first.buffer)
        << "a second chunk on the storage of the first";

    const DynamicVBOChunkBuffer frame = GetDynamicFrameBuffer(device, kDynamicVBOIndex, 1000);
    ASSERT_NE(nullptr, frame.buffer);
    EXPECT_NE(nullptr, frame.scratch);
    EXPECT_NE(nullptr, frame.mapped);
    // The size is rounded up to multiples of 2048: 1000 becomes 2048, and the later request for
    // 5000 becomes 6144, three times 2048.
    EXPECT_EQ(2048u, frame.buffer->GetSize());  // whole index granules
    RecycleDynamicFrameBuffers(device);
    DynamicFrameBufferCounts counts = GetDynamicFrameBufferCounts(device);
    EXPECT_EQ(1u, counts.free);
    EXPECT_EQ(0u, counts.waiting);
    // A larger request takes the same buffer on fresh storage of its own size.
    const DynamicVBOChunkBuffer again = GetDynamicFrameBuffer(device, kDynamicVBOIndex, 5000);
    EXPECT_EQ(frame.buffer, again.buffer);
    EXPECT_EQ(6144u, again.buffer->GetSize());
    RecycleDynamicFrameBuffers(device);
    ReleaseDynamicBuffers(device);
}
