/*
 * Checks the per-frame scratch memory and the heap pool of the Metal device against frame numbers
 * set by hand. The fixture writes the global frame counters; a test then allocates, moves the
 * frames on and compares buffer identity, offsets and pool sizes. The central rule is that memory
 * used in frame N comes back once the last completed frame is greater than N, so the case of
 * equality is tested too. No GPU work is submitted: a call to SetFrames takes its place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Platform/Metal/Metal.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/metal/MetalFrameCounters.h"
#include "Runtime/GfxDevice/metal/MetalHeapPool.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

namespace
{
    const uint32_t kScratchMiB = 1024 * 1024;

    // Drives the two frame numbers by hand: the frame being recorded and the last completed one.
    class MetalScratchMemoryTest : public ::testing::Test
    {
    protected:
        // The counters are global, so their values are kept for TearDown. Starting at frame 100
        // with 99 completed means that what a test allocates first counts as still in use by the
        // GPU.
        void SetUp() override
        {
            m_SavedFrame = GetMetalFrameIndex();
            m_SavedCompleted = GetMetalLastCompletedFrame();
            SetFrames(100, 99);
        }
        // GoogleTest runs this after a fatal assertion too, so a failed test does not pass its
        // frame numbers on to the next one.
        void TearDown() override { SetFrames(m_SavedFrame, m_SavedCompleted); }
        static void SetFrames(int32_t frame, int32_t completed)
        {
            GetMetalFrameCounters().frameIndex.store(frame);
            GetMetalFrameCounters().lastCompletedFrame.store(completed);
        }

        // The scratch buffers and heap pools are given this address. They are locals of the test
        // bodies, so they are gone before the fixture destroys the device.
        mtl::Device m_Device;
        int32_t m_SavedFrame = 0, m_SavedCompleted = 0;
    };
}

TEST_F(MetalScratchMemoryTest, AllocationsAreAlignedInsideOneChunkPerFrame)
{
    MetalScratchBuffer scratch(&m_Device, 0, 4 * kScratchMiB, 16, 4, 0, nullptr);
    MetalScratchAllocation first, second;
    uint8_t* a = static_cast<uint8_t*>(scratch.Allocate(10, &first, 64));
    // The first 10 bytes end at offset 10, which the alignment of 64 rounds up to 64 for this
    // request.
    uint8_t* b = static_cast<uint8_t*>(scratch.Allocate(20, &second, 64));
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0u, first.offset);
    EXPECT_EQ(64u, second.offset);
    EXPECT_EQ(a + 64, b);
    EXPECT_EQ(first.buffer, second.buffer);
    EXPECT_EQ(100u, first.frame);
    EXPECT_EQ(4u * kScratchMiB, first.buffer->length());
    // Index 19 is the last of the 20 bytes asked for. It lies at 64 + 19 = 83 in the shared
    // buffer, which is where the next check reads it back.
    b[19] = 0x5A;  // real memory
    EXPECT_EQ(0x5A, static_cast<uint8_t*>(first.buffer->contents())[64 + 19]);
    // Chunk records are device memory.
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemGfxDevice),
        GetMemoryManager().FindAllocatorOfPointer(scratch.GetCurrentChunk()));

    // A larger request gets a chunk of the next power of two, which then serves small requests.
    MetalScratchAllocation big;
    // 5 MiB do not fit into a 4 MiB chunk, and the next power of two is 8 MiB. The 4 MiB chunk
    // moves to the pool, whose size does not include the current chunk, hence the 1 below.
    ASSERT_NE(nullptr, scratch.Allocate(5 * kScratchMiB, &big, 0));
    EXPECT_EQ(8u * kScratchMiB, big.buffer->length());
    EXPECT_EQ(1u, scratch.GetPoolSize());
}

TEST_F(MetalScratchMemoryTest, ChunksAreReusedOnlyAfterTheirFrameCompleted)
{
    MetalScratchBuffer scratch(&m_Device, 0, 4 * kScratchMiB, 16, 4, 0, nullptr);
    MetalScratchAllocation frame100, frame101, frame102;
    scratch.Allocate(16, &frame100, 16);
    SetFrames(101, 99);
    scratch.Allocate(16, &frame101, 16);
    EXPECT_NE(frame100.buffer, frame101.buffer) << "frame 100 is still on the GPU: a new chunk";
    EXPECT_EQ("ScratchBuffer0_0", frame100.buffer->label());
    EXPECT_EQ("ScratchBuffer0_1", frame101.buffer->label());

    // Frame 100 is now equal to the completed frame. Reuse needs 100 < completed, so this step
    // still forces a new chunk and the next one, with 101 completed, does not.
    SetFrames(102, 100);
    scratch.Allocate(16, &frame102, 16);
    EXPECT_NE(frame100.buffer, frame102.buffer) << "frame 100 completed but is not yet before the completed frame";
    SetFrames(103, 101);
    MetalScratchAllocation frame103;
    scratch.Allocate(16, &frame103, 16);
    EXPECT_EQ(frame100.buffer, frame103.buffer) << "reused once a later frame has completed";
    // A reused chunk starts again from its beginning.
    EXPECT_EQ(0u, frame103.offset);
}

TEST_F(MetalScratchMemoryTest, ASingleChunkKeepsItsBufferOnlyWhenTheGPUIsDone)
{
    // With a single chunk there is no pool to take another from: the buffer is either kept or
    // replaced, and its label carries no chunk number.
    MetalScratchBuffer scratch(&m_Device, 3, 4 * kScratchMiB, 1, 1, mtl::kResourceStorageModePrivate, nullptr);
    MetalScratchAllocation first, second, third;
    EXPECT_NE(nullptr, scratch.Allocate(16, &first, 0));
    EXPECT_EQ(nullptr, first.contents) << "private storage has no CPU contents";
    EXPECT_EQ(mtl::kStorageModePrivate, first.storageMode);
    EXPECT_EQ("ScratchBuffer3", first.buffer->label());
    SetFrames(101, 99);
    scratch.Allocate(16, &second, 0);
    EXPECT_NE(first.buffer, second.buffer) << "the GPU may read it: a new buffer replaces the old one";
    EXPECT_EQ(0u, scratch.GetPoolSize());
    // The second buffer was used in frame 101, which now lies before the completed frame 102, so
    // it is kept.
    SetFrames(102, 102);
    scratch.Allocate(16, &third, 0);
    EXPECT_EQ(second.buffer, third.buffer);
    EXPECT_EQ("ScratchBuffer3", third.buffer->label());
}

TEST_F(MetalScratchMemoryTest, AFailedBufferGivesNullAndNoRecord)
{
    m_Device.SetFailBufferCreation(true);
    MetalScratchBuffer scratch(&m_Device, 0, 4 * kScratchMiB, 16, 4, 0, nullptr);
    MetalScratchAllocation record;
    EXPECT_EQ(nullptr, scratch.Allocate(16, &record, 16));
    EXPECT_FALSE(record.buffer);
    m_Device.SetFailBufferCreation(false);
    // The failure must not stick: once the device makes buffers again, the same scratch object
    // serves the next request.
    SetFrames(101, 100);
    EXPECT_NE(nullptr, scratch.Allocate(16, &record, 16));
}

TEST_F(MetalScratchMemoryTest, ResetDefersAChunkTheGPUMayStillRead)
{
    // Declared outside the inner scope because the scratch buffer puts its chunk here when it is
    // destroyed, so the list has to outlive it.
    MetalDeferredChunks deferred;
    {
        MetalScratchBuffer scratch(&m_Device, 1, 1024, 16, 4, 0, &deferred);
        // The record is optional; a null pointer still gives an allocation and a chunk.
        scratch.Allocate(16, nullptr, 0);
    }
    ASSERT_EQ(1u, deferred.size());
    SetFrames(105, 100);
    MetalScratchBuffer::ReleaseRetiredChunks(deferred, false);
    EXPECT_EQ(1u, deferred.size()) << "examined only on every tenth frame";
    SetFrames(110, 100);
    MetalScratchBuffer::ReleaseRetiredChunks(deferred, false);
    EXPECT_EQ(1u, deferred.size()) << "frame 100 is not before the completed frame yet";
    SetFrames(110, 101);
    MetalScratchBuffer::ReleaseRetiredChunks(deferred, false);
    EXPECT_TRUE(deferred.empty());
}

TEST_F(MetalScratchMemoryTest, TheAdaptivePoolIsTrimmedBackSlowly)
{
    MetalScratchBuffer scratch(&m_Device, 0, 1024, 16, 4, 0, nullptr);
    // A burst of twelve chunks in one frame.
    for (int i = 0; i < 12; ++i)
        scratch.Allocate(1000, nullptr, 0);
    EXPECT_EQ(11u, scratch.GetPoolSize());
    // Then quiet frames of one allocation each, all completed: the pool first grows on while the
    // target (three times the average) still remembers the burst, then gives chunks back every 60
    // updates, at most a third of its spare ones each time.
    size_t peak = 0;
    for (int32_t frame = 101; frame < 101 + 180; ++frame)
    {
        // Completed stays one behind the recorded frame, so the chunk of the previous frame is not
        // free yet and the one before it is.
        SetFrames(frame, frame - 1);
        scratch.FrameUpdate();
        scratch.Allocate(16, nullptr, 0);
        peak = std::max(peak, scratch.GetPoolSize());
    }
    EXPECT_EQ(14u, peak);
    // The 180 updates reach the trimming step three times, which has to bring the pool below the
    // 11 chunks of the burst.
    EXPECT_LT(scratch.GetPoolSize(), 11u);
    EXPECT_GE(scratch.GetPoolSize(), 4u) << "never below the minimum";
    // The average has settled at one chunk a frame, and three times one is 3. That is below the
    // minimum of 4, so the minimum is what holds the pool size now.
    EXPECT_EQ(3u, scratch.GetTargetChunks());
}

TEST_F(MetalScratchMemoryTest, HeapBuffersAreAliasedOnlyAfterTheirFrame)
{
    MetalHeapPool pool;
    pool.SetDevice(&m_Device, true);
    const uint64_t priv = mtl::kResourceStorageModePrivate;
    MetalScratchAllocation record;
    mtl::Ref<mtl::Buffer> first = pool.CreateBuffer(20 * 1024, priv, &record, true);
    ASSERT_TRUE(first);
    EXPECT_EQ(1, MetalHeapPool::SizeClassOf(20 * 1024));
    // The middle index is the size class, 1 for 20 KiB as checked above.
    EXPECT_EQ(1u, pool.GetBufferHeapCount(4, 1, 2));
    EXPECT_EQ(2u * kScratchMiB, first->heap()->size());
    EXPECT_EQ(mtl::kStorageModePrivate, first->heap()->storageMode());
    EXPECT_EQ(first, record.buffer);
    EXPECT_EQ(20u * 1024, record.size);

    // Within the frame the next buffer gets its own memory; after the frame it may share the first's.
    mtl::Ref<mtl::Buffer> sameFrame = pool.CreateBuffer(20 * 1024, priv, nullptr, true);
    EXPECT_EQ(first->heap(), sameFrame->heap());
    EXPECT_EQ(2u * 20 * 1024, first->heap()->usedSize());
    // Both buffers are still referenced here. Making them aliasable nevertheless brings the used
    // size of the heap from 40960 to 0, so later buffers may be placed over them.
    pool.MakeAliasable();
    EXPECT_TRUE(first->isAliasable());
    EXPECT_EQ(0u, first->heap()->usedSize());
    SetFrames(101, 100);
    mtl::Ref<mtl::Buffer> nextFrame = pool.CreateBuffer(20 * 1024, priv, nullptr, true);
    EXPECT_EQ(first->heap(), nextFrame->heap());
    // The count is still 1: the new buffer went into the existing heap instead of opening a second
    // one.
    EXPECT_EQ(1u, pool.GetBufferHeapCount(4, 1, 2));
}

TEST_F(MetalScratchMemoryTest, HeapsAreReleasedWhenEmptyAndUnused)
{
    MetalHeapPool pool;
    pool.SetDevice(&m_Device, true);
    {
        // The reference lives in this scope only, so the same cleanup call can be tried with the
        // buffer alive and after it is gone.
        mtl::Ref<mtl::Buffer> huge = pool.CreateBuffer(100 * 1024 * 1024, 0, nullptr, false);
        ASSERT_TRUE(huge);
        EXPECT_EQ(100u * 1024 * 1024, huge->heap()->size()) << "the largest class: a heap of its own size";
        pool.FrameCleanup();
        EXPECT_EQ(1u, pool.GetBufferHeapCount(0, 7, 0)) << "still in use";
    }
    pool.FrameCleanup();
    EXPECT_EQ(0u, pool.GetBufferHeapCount(0, 7, 0));

    mtl::Ref<mtl::TextureDescriptor> descriptor = mtl::Make<mtl::TextureDescriptor>();
    descriptor->setWidth(64);
    descriptor->setHeight(64);
    descriptor->setUsage(mtl::kTextureUsageRenderTarget);
    mtl::Ref<mtl::Texture> texture = pool.CreateTexture(descriptor, false);
    ASSERT_TRUE(texture->heap());
    EXPECT_EQ(1u, pool.GetTextureHeapCount(0, 0, 1));
    // The texture is given back to the pool and the local reference dropped, so that the heap is
    // empty and only its age can keep it.
    pool.ReleaseTexture(texture);
    texture = nullptr;
    SetFrames(160, 159);
    pool.FrameCleanup();
    EXPECT_EQ(1u, pool.GetTextureHeapCount(0, 0, 1)) << "60 frames after its last placement";
    // The texture was placed in frame 100. At 160 the distance is exactly 60 and the heap stays;
    // at 161 it is 61 and the heap goes.
    SetFrames(161, 160);
    pool.FrameCleanup();
    EXPECT_EQ(0u, pool.GetTextureHeapCount(0, 0, 1));
}

TEST_F(MetalScratchMemoryTest, WithoutHeapsBuffersFallBackAndTexturesComeFromTheDevice)
{
    MetalHeapPool pool;
    pool.SetDevice(&m_Device, false);
    // Without heaps the result is a null reference, which a caller has to test for before using
    // the buffer. Textures need no such test here, as the pool takes them from the device.
    EXPECT_FALSE(pool.CreateBuffer(1024, 0, nullptr, true));
    mtl::Ref<mtl::TextureDescriptor> descriptor = mtl::Make<mtl::TextureDescriptor>();
    mtl::Ref<mtl::Texture> texture = pool.CreateTexture(descriptor, true);
    ASSERT_TRUE(texture);
    EXPECT_FALSE(texture->heap());
    pool.MakeAliasable();
    pool.FrameCleanup();
}
