/*
 * Exercises the GL data buffer pool, the buffers that draw from it and the constant block list
 * against a live GL context, checking results by reading bytes back or by counting spied GL calls.
 * Each test calls InitApi() first, since the pool and the capability flags are used right after
 * it. Both are global state: tests switch capability flags to pick a code path, then move time on
 * with AdvanceFrame(). A released or replaced buffer that the GPU may still read waits in a
 * pending list and joins the free list of its usage once its frame has completed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // Fence answers by sync object: signalled or not.
    std::map<GLsync, bool> s_Signalled;

    // A sync object that no test has marked is inserted as false by the lookup, so it reports a
    // timeout until its entry is set to true.
    GLenum GL_APIENTRY FakeClientWaitSync(GLsync sync, GLbitfield, GLuint64)
    {
        return s_Signalled[sync] ? GL_ALREADY_SIGNALED : GL_TIMEOUT_EXPIRED;
    }

    class DataBufferGLESTest : public GLESTest
    {
    protected:
        void TearDown() override
        {
            // The map outlives the fixture, and a later test may get a sync handle with the same
            // value, which would then start out signalled.
            s_Signalled.clear();
            GLESTest::TearDown();
        }

        DataBuffersGLES& Pool() { return DataBuffersGLES::Get(); }

        // Reads a buffer's bytes back from GL.
        std::vector<uint8_t> Contents(const DataBufferGLES& buffer, size_t bytes)
        {
            // Waits for the GPU so that uploads and copies issued earlier have landed before the
            // bytes are read.
            Api().glFinish();
            const void* mapped = Api().MapBufferRange(buffer.name, kBufferTargetCopyWrite, 0,
                static_cast<int64_t>(bytes), GL_MAP_READ_BIT);
            // Starts zeroed and stays so when the mapping returns null, which then shows as a
            // mismatch wherever non-zero bytes are expected.
            std::vector<uint8_t> result(bytes);
            if (mapped)
                std::memcpy(result.data(), mapped, bytes);
            Api().UnmapBuffer(buffer.name, kBufferTargetCopyWrite);
            return result;
        }

        // A free buffer of the usage and size, released into its list.
        DataBufferGLES* FreeBuffer(uint64_t size, uint32_t usage)
        {
            // The buffer is released without a recorded use, so no frame holds it back and it is
            // free at once. The returned pointer serves for comparing addresses; the pool owns the
            // object by then.
            DataBufferGLES* buffer = DataBufferGLES::Create(Pool(), size, usage, false);
            DataBufferGLES::Release(buffer);
            return buffer;
        }
    };
}

// Immutable usage accepts a free buffer up to one and a half times the request: for 100 bytes, 150
// fits, 151 is too large and 99 too small. The dynamic vertex rows want the exact size, so 120 is
// refused for 100. A constant request of 10 is raised to 64 first, so a free 64 fits and a new
// buffer gets 64.
TEST_F(DataBufferGLESTest, FreeBuffersAreReusedBySizeRules)
{
    InitApi();
    struct Case
    {
        uint32_t usage;
        uint64_t freeSize, request;
        bool reused;
        uint64_t newSize;  // size of a new buffer when not reused
    } cases[] = {
        {kDataVertexImmutable, 100, 100, true, 0},
        {kDataVertexImmutable, 150, 100, true, 0},
        {kDataVertexImmutable, 151, 100, false, 100},
        {kDataVertexImmutable, 99, 100, false, 100},
        {kDataVertexDynamic, 100, 100, true, 0},
        {kDataVertexDynamic, 120, 100, false, 100},
        {kDataConstantDynamic, 64, 10, true, 0},
        {kDataConstantDynamic, 100, 10, false, 64},
        {kDataIndexDynamic, 10, 10, true, 0},
    };
    for (const Case& c : cases)
    {
        // Starts each row with an empty pool; otherwise a buffer left by an earlier row could
        // satisfy the request and hide a wrong size rule.
        DataBuffersGLES::Destroy();
        DataBufferGLES* free = FreeBuffer(c.freeSize, c.usage);
        DataBufferGLES* taken = DataBufferGLES::Create(Pool(), c.request, c.usage, false);
        EXPECT_EQ(c.reused, taken == free) << c.usage << ": " << c.freeSize << " for " << c.request;
        if (!c.reused)
        {
            EXPECT_EQ(c.newSize, taken->size) << c.usage << ": " << c.request;
        }
        DataBufferGLES::Release(taken);
    }
}

TEST_F(DataBufferGLESTest, WithoutSyncObjectsABufferStaysInFlightForFourFrames)
{
    InitApi();
    // Without sync objects completion is judged by counting frames alone, which makes the number
    // of frames exact and independent of the GPU's speed.
    GetCapsGLES(GetGraphicsCaps()).hasSyncObjects = false;
    GfxBufferDesc desc = {};
    desc.size = 256;
    desc.target = kBufferFlagVertex;
    desc.usage = 1;
    const std::vector<uint8_t> data(256, 1);
    BufferGLES buffer(desc);
    buffer.Update(data.data());
    DataBufferGLES* used = buffer.GetDataBuffer();
    used->RecordUse();
    // The fence id of the frame that used the buffer. With a use in frame N, the buffer counts as
    // in flight in N to N + 3 and as idle from N + 4, which is the state after the fourth advance.
    const uint32_t usedIn = Pool().GetFrameFence();
    for (int frame = 0; frame < 4; ++frame)
    {
        EXPECT_TRUE(used->IsInFlight()) << frame;
        EXPECT_FALSE(Pool().HasFrameFenceCompleted(usedIn)) << frame;
        Pool().AdvanceFrame();
    }
    EXPECT_FALSE(used->IsInFlight());
    EXPECT_TRUE(Pool().HasFrameFenceCompleted(usedIn));
    EXPECT_TRUE(Pool().HasFrameFenceCompleted(Pool().GetFrameFence() + 1));  // a future id counts as done
    // The buffer is idle again, so the update writes into the same data buffer instead of taking
    // another.
    buffer.Update(data.data());
    EXPECT_EQ(used, buffer.GetDataBuffer());

    // A rewrite while the GPU may read the buffer moves to another GL buffer.
    used->RecordUse();
    buffer.Update(data.data());
    EXPECT_NE(used, buffer.GetDataBuffer());
    // The replaced buffer cannot be reused yet: it waits as pending for the same four frames, then
    // moves to the free list of its usage.
    EXPECT_EQ(1u, Pool().GetPendingCount());
    for (int frame = 0; frame < 4; ++frame)
        Pool().AdvanceFrame();
    EXPECT_EQ(0u, Pool().GetPendingCount());
    EXPECT_EQ(1u, Pool().GetFreeCount(kDataVertexDynamic));
}

TEST_F(DataBufferGLESTest, StreamedWriteAtOffsetZeroTakesAnotherBufferWhileInFlight)
{
    InitApi();
    GfxBufferDesc desc = {};
    desc.size = 64;
    desc.target = kBufferFlagVertex;
    desc.usage = 2;
    BufferGLES buffer(desc);
    // The zero size here maps the whole buffer, as the 64 bytes written next rely on.
    uint8_t* write = static_cast<uint8_t*>(buffer.BeginWrite(0, 0));
    ASSERT_NE(nullptr, write);
    std::memset(write, 0xAB, 64);
    buffer.EndWrite(64);
    DataBufferGLES* first = buffer.GetDataBuffer();
    EXPECT_EQ(std::vector<uint8_t>(64, 0xAB), Contents(*first, 64));
    // Copied now because the next write at offset zero gives this data buffer back to the pool;
    // the comparison below then needs nothing from the old object.
    const GLuint firstName = first->name;

    first->RecordUse();
    // Offset zero starts the stream over. The GPU may still read the old bytes, so the write gets
    // another GL buffer and the old one goes to the pending list.
    write = static_cast<uint8_t*>(buffer.BeginWrite(0, 32));
    std::memset(write, 0xCD, 32);
    buffer.EndWrite(32);
    EXPECT_NE(firstName, buffer.GetDataBuffer()->name);
    EXPECT_EQ(1u, Pool().GetPendingCount());
    std::vector<uint8_t> expected(32, 0xCD);
    EXPECT_EQ(expected, Contents(*buffer.GetDataBuffer(), 32));

    // A write further on appends to the same stream.
    DataBufferGLES* second = buffer.GetDataBuffer();
    second->RecordUse();
    // Although the buffer is in flight it is kept, because a write at 32 continues behind the 32
    // bytes already streamed. Replacing it would lose those bytes, which the earlier draw and the
    // final comparison need.
    write = static_cast<uint8_t*>(buffer.BeginWrite(32, 32));
    std::memset(write, 0xEF, 32);
    buffer.EndWrite(32);
    EXPECT_EQ(second, buffer.GetDataBuffer());
    // Resizing fills just the added half: bytes 0 to 31 stay 0xCD and bytes 32 to 63 become 0xEF.
    expected.resize(64, 0xEF);
    EXPECT_EQ(expected, Contents(*second, 64));

    // Immutable buffers cannot be written through a mapping.
    desc.usage = 0;
    BufferGLES immutable(desc);
    EXPECT_EQ(nullptr, immutable.BeginWrite(0, 0));
}

// The first mapped write of a buffer that has no data buffer yet: a stream written from an
// offset, and a mode-4 buffer that otherwise maps in place.
TEST_F(DataBufferGLESTest, FirstMappedWriteTakesADataBuffer)
{
    InitApi();
    ASSERT_TRUE(GetCapsGLES(GetGraphicsCaps()).hasMapBufferRange);
    for (const uint32_t mode : {2u, 4u})
    {
        SCOPED_TRACE(mode);
        GfxBufferDesc desc = {};
        desc.size = 64;
        desc.target = kBufferFlagVertex;
        desc.usage = mode;
        BufferGLES buffer(desc);
        // No write at offset zero came before, so there is no data buffer to continue. One must be
        // created here at the full 64 bytes, not at the 16 being mapped.
        uint8_t* write = static_cast<uint8_t*>(buffer.BeginWrite(16, 16));
        ASSERT_NE(nullptr, write);
        std::memset(write, 0x5A, 16);
        buffer.EndWrite(16);
        ASSERT_NE(nullptr, buffer.GetDataBuffer());
        EXPECT_EQ(64u, buffer.GetDataBuffer()->size);
        // Bytes 0 to 15 were never written and have no defined value, so the comparison covers 16
        // to 31 alone.
        const std::vector<uint8_t> contents = Contents(*buffer.GetDataBuffer(), 32);
        EXPECT_EQ(std::vector<uint8_t>(16, 0x5A), std::vector<uint8_t>(contents.begin() + 16, contents.end()));
    }
}

TEST_F(DataBufferGLESTest, UploadsAndStagedWritesReachTheGLBuffer)
{
    InitApi();
    GfxBufferDesc desc = {};
    desc.size = 48;
    desc.target = kBufferFlagIndex;
    desc.usage = 0;
    BufferGLES buffer(desc);
    EXPECT_EQ(kDataIndexImmutable, buffer.GetUsage());
    std::vector<uint8_t> data(48);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    buffer.Update(data.data());
    EXPECT_EQ(data, Contents(*buffer.GetDataBuffer(), 48));
    const uint8_t patch[4] = {9, 9, 9, 9};
    // The arguments are the source, the byte count and then the offset: 4 bytes go to 8 to 11 and
    // the rest must survive.
    buffer.UploadRange(patch, 4, 8);
    std::copy(patch, patch + 4, data.begin() + 8);
    EXPECT_EQ(data, Contents(*buffer.GetDataBuffer(), 48));

    // Without map-range support a write goes through the staging copy.
    GetCapsGLES(GetGraphicsCaps()).hasMapBufferRange = false;
    // The same mode that gives null for a mapped write gets a pointer here, since staging memory
    // is written instead. EndWrite() then carries the 8 bytes to offset 40 of the GL buffer.
    uint8_t* write = static_cast<uint8_t*>(buffer.BeginWrite(40, 8));
    std::memset(write, 7, 8);
    buffer.EndWrite(8);
    std::fill(data.begin() + 40, data.end(), 7);
    EXPECT_EQ(data, Contents(*buffer.GetDataBuffer(), 48));

    // A compute buffer is zero-filled at creation and gets its bookkeeping record.
    desc.target = 0x10;
    desc.usage = 1;
    BufferGLES compute(desc);
    compute.Update(nullptr);
    EXPECT_EQ(kDataCompute, compute.GetUsage());
    ASSERT_NE(nullptr, compute.GetComputeRecord());
    // Minus one means that no counter is bound yet.
    EXPECT_EQ(-1, compute.GetComputeRecord()->counterBinding);
    EXPECT_EQ(std::vector<uint8_t>(48, 0), Contents(*compute.GetDataBuffer(), 48));
}

// Large free buffers go sooner than small ones: 600000 bytes after an age of 9 frames, 1000 bytes
// after 59. The two usages differ so that each buffer can be watched through its own free count.
TEST_F(DataBufferGLESTest, IdleFreeBuffersAreTrimmedByAgeAndSize)
{
    InitApi();
    GetCapsGLES(GetGraphicsCaps()).hasSyncObjects = false;
    // Idle since their last use in the current frame.
    DataBufferGLES* small = DataBufferGLES::Create(Pool(), 1000, kDataVertexDynamic, false);
    DataBufferGLES* large = DataBufferGLES::Create(Pool(), 600000, kDataIndexDynamic, false);
    for (DataBufferGLES* buffer : {small, large})
    {
        buffer->RecordUse();
        DataBufferGLES::Release(buffer);
    }
    const uint32_t lastUse = Pool().GetFrameFence();
    // Minus one stands for not trimmed yet. The expected ages never exceed 68, so 80 frames are
    // enough to see both go.
    int largeTrimmedAt = -1, smallTrimmedAt = -1;
    for (int frame = 1; frame <= 80 && smallTrimmedAt < 0; ++frame)
    {
        Pool().AdvanceFrame();
        const uint32_t age = Pool().GetFrameFence() - lastUse;
        // For the first frames both buffers are pending and their free counts are zero as well.
        // Adding the pending count keeps that wait from being taken for a trim.
        if (largeTrimmedAt < 0 && Pool().GetFreeCount(kDataIndexDynamic) + Pool().GetPendingCount() == 0)
            largeTrimmedAt = static_cast<int>(age);
        if (Pool().GetFreeCount(kDataVertexDynamic) == 0 && Pool().GetPendingCount() == 0)
            smallTrimmedAt = static_cast<int>(age);
    }
    // Trimming runs on every tenth frame: the first such frame at an age of at least 9 and 59.
    const int firstTenth = static_cast<int>(10 - lastUse % 10);
    auto firstTrimAge = [&](int minimumAge) {
        int age = firstTenth;
        while (age < minimumAge)
            age += 10;
        return age;
    };
    EXPECT_EQ(firstTrimAge(9), largeTrimmedAt);
    EXPECT_EQ(firstTrimAge(59), smallTrimmedAt);
}

TEST_F(DataBufferGLESTest, FrameFencesCompleteInOrderOnly)
{
    InitApi();
    ASSERT_TRUE(GetCapsGLES(GetGraphicsCaps()).hasSyncObjects);
    // Installed before the first advance, so that every fence polled in this test is answered from
    // the map and not by the driver.
    Api().glClientWaitSync = &FakeClientWaitSync;
    const uint32_t start = Pool().GetFrameFence();
    Pool().AdvanceFrame();
    Pool().AdvanceFrame();
    // An assertion that stops the test, because the lines below index into the fences.
    ASSERT_EQ(2u, Pool().fences.size());
    // The newer fence signalled before the older one: nothing completes yet.
    s_Signalled[Pool().fences[1].sync] = true;
    // Polling stops at the oldest fence that has not signalled, so the signalled one behind it is
    // not counted and the completed frame stays 0.
    Pool().AdvanceFrame();
    EXPECT_EQ(0u, Pool().completedFrame);
    EXPECT_FALSE(Pool().HasFrameFenceCompleted(start));
    s_Signalled[Pool().fences[0].sync] = true;
    Pool().AdvanceFrame();
    // With the older fence signalled too, both complete in one advance. Of the four fences made by
    // now, those of start + 2 and start + 3 remain.
    EXPECT_EQ(start + 1, Pool().completedFrame);
    EXPECT_TRUE(Pool().HasFrameFenceCompleted(start + 1));
    EXPECT_FALSE(Pool().HasFrameFenceCompleted(start + 2));
    EXPECT_EQ(2u, Pool().fences.size());
}

TEST_F(DataBufferGLESTest, RealFencesSignalOnceTheGPUFinished)
{
    InitApi();
    DataBufferGLES* buffer = DataBufferGLES::Create(Pool(), 128, kDataVertexDynamic, true);
    buffer->RecordUse();
    // Closes the frame of the recorded use with a fence. The finish below makes that fence signal,
    // and the second advance polls it, so both advances are needed.
    Pool().AdvanceFrame();
    Api().glFinish();
    Pool().AdvanceFrame();
    EXPECT_FALSE(buffer->IsInFlight());
    // Nothing was written to this buffer: the last argument of Create() asked for zeroed contents.
    EXPECT_EQ(std::vector<uint8_t>(128, 0), Contents(*buffer, 128));
    DataBufferGLES::Release(buffer);
}

TEST_F(DataBufferGLESTest, InvalidUsagePrintsItsErrorAndFallsBackToDynamicDraw)
{
    InitApi();
    // Must exist before the call below, since it collects what is printed while it is alive.
    LogCapture log;
    EXPECT_EQ(static_cast<GLenum>(GL_DYNAMIC_DRAW), GetDataBufferGLUsage(11));
    EXPECT_EQ("ERROR: Invalid DataBufferGLES usage: 11", log.ConsoleText());
    EXPECT_EQ(static_cast<GLenum>(GL_STATIC_COPY), GetDataBufferGLUsage(kDataVertexGPUWritten));
}

TEST_F(DataBufferGLESTest, ConstantBlocksUploadOnlyChangedBytes)
{
    InitApi();
    ApiGLES& api = Api();
    ConstantBufferListGLES list;
    // The upper 32 bits of a key hold the block's size in bytes, here 16, and the lower 32 bits an
    // id. The next id with the same size is therefore another block and is not found.
    const uint64_t key = (uint64_t(16) << 32) | 77;
    const float initial[4] = {1, 2, 3, 4};
    const int index = list.FindOrCreate(key, initial, sizeof(initial));
    EXPECT_EQ(index, list.Find(key));
    EXPECT_EQ(-1, list.Find(key + 1));
    EXPECT_EQ(64u, list.GetRecord(index)->dataBuffer->size);  // constant blocks take at least 64 bytes
    list.SetBinding(index, 2);
    // The spies go in after the block was created, so the counts cover UploadAndBind() alone.
    GLES_SPY(api, glBufferData);
    GLES_SPY(api, glBufferSubData);
    GLES_SPY(api, glBindBufferBase);
    list.UploadAndBind(api, 2, false);
    EXPECT_EQ(1u, GLCallLog::Get().Count("glBufferSubData"));
    EXPECT_EQ(1u,
        GLCallLog::Get().Count(
            GLCall("glBindBufferBase", GL_UNIFORM_BUFFER, 2, list.GetRecord(index)->dataBuffer->name)));

    GLCallLog::Get().Clear();
    const float same = 3;
    // Bytes 8 to 11 already hold 3, the third initial value. SetData() compares before it copies,
    // so the block stays unmarked and the next upload sends nothing.
    list.SetData(index, 8, &same, 4);
    EXPECT_EQ(0u, list.GetRecord(index)->dirty);
    list.UploadAndBind(api, 2, false);
    EXPECT_EQ(0u, GLCallLog::Get().Count("glBufferSubData") + GLCallLog::Get().Count("glBufferData"));

    const float changed = 5;
    list.SetData(index, 8, &changed, 4);
    EXPECT_EQ(1u, list.GetRecord(index)->dirty);
    list.UploadAndBind(api, 2, false);
    // Adding both counts accepts either way of uploading, as long as it happens exactly once.
    EXPECT_EQ(1u, GLCallLog::Get().Count("glBufferSubData") + GLCallLog::Get().Count("glBufferData"));
    // Offset 14 plus 4 bytes ends at 18, beyond the 16 of the block; the write is dropped whole
    // rather than cut short.
    list.SetData(index, 14, &changed, 4);  // past the end of the block: ignored
    list.SetData(9, 0, &changed, 4);       // no such entry: ignored
    EXPECT_EQ(0u, list.GetRecord(index)->dirty);
}

// Block data given with another size than the block's: only the block's bytes are copied, and a
// new block made from fewer bytes has the rest zeroed.
TEST_F(DataBufferGLESTest, ConstantBlockDataIsBoundedByTheBlockSize)
{
    InitApi();
    const uint64_t key = (uint64_t(64) << 32) | 31;
    {
        // Leaves a freed block of the same size full of non-zero bytes behind.
        ConstantBufferListGLES used;
        const std::vector<uint8_t> filled(64, 0xAB);
        // The list is destroyed at the end of this scope, so the allocator may hand the same
        // memory to the next block, where bytes left unzeroed would show as 0xAB.
        used.FindOrCreate(key, filled.data(), 64);
    }
    ConstantBufferListGLES list;
    const uint8_t head[4] = {1, 2, 3, 4};
    const int index = list.FindOrCreate(key, head, sizeof(head));
    std::vector<uint8_t> expected(64, 0);
    std::copy(head, head + 4, expected.begin());
    // This pointer is read again after the second FindOrCreate(), which must find the existing
    // record and refill its storage in place.
    const uint8_t* data = list.GetRecord(index)->data;
    EXPECT_EQ(expected, std::vector<uint8_t>(data, data + 64));

    const std::vector<uint8_t> larger(256, 0x11);
    // A known key returns the same index and takes the new data, but just the 64 bytes named by
    // the key out of the 256 given.
    EXPECT_EQ(index, list.FindOrCreate(key, larger.data(), 256));
    EXPECT_EQ(std::vector<uint8_t>(64, 0x11), std::vector<uint8_t>(data, data + 64));
    EXPECT_EQ(1u, list.GetRecord(index)->dirty);
}

// A negative binding leaves the block's binding as it was; clearing unbinds it.
TEST_F(DataBufferGLESTest, NegativeBindingsAreIgnoredAndClearingUnbinds)
{
    InitApi();
    ApiGLES& api = Api();
    ConstantBufferListGLES list;
    const int index = list.FindOrCreate((uint64_t(16) << 32) | 5, nullptr, 16);
    list.SetBinding(index, 3);
    list.SetBinding(index, -1);
    // An index of -1, which Find() gives for an unknown key, is ignored as well.
    list.SetBinding(-1, 7);
    EXPECT_EQ(3, list.GetRecord(index)->binding);
    list.ClearBinding(index);
    EXPECT_EQ(-1, list.GetRecord(index)->binding);
    GLES_SPY(api, glBindBufferBase);
    // A block without a binding may still be uploaded but must not be bound.
    list.UploadAndBind(api, 2, false);
    EXPECT_EQ(0u, GLCallLog::Get().Count("glBindBufferBase"));
    list.Clear();
}

TEST_F(DataBufferGLESTest, LinkedEyeVariantsAreUploadedAndBoundForTheirEye)
{
    InitApi();
    ApiGLES& api = Api();
    ConstantBufferListGLES list;
    const uint64_t high = uint64_t(16) << 32;
    const int base = list.FindOrCreate(high | 1, nullptr, 16);
    const int left = list.FindOrCreate(high | 2, nullptr, 16);
    list.FindOrCreate(high | 3, nullptr, 16);
    list.SetBinding(base, 4);
    // Takes the left, right and base ids and then the size, from which the keys are rebuilt: id 2
    // with size 16 finds the left block created above.
    list.LinkStereo(2, 3, 1, 16);
    EXPECT_EQ(list.GetRecord(left), list.GetRecord(base)->leftEye);
    // Uploads everything before the spy is installed, so the log holds just the bindings made for
    // the eye.
    list.UploadAndBind(api, 2, false);
    GLES_SPY(api, glBindBufferBase);
    // Eye 0 picks the left variant. Its buffer is bound at the base block's slot 4, though the
    // variant has no binding of its own, and the base's buffer is not bound.
    list.UploadAndBind(api, 0, true);
    EXPECT_EQ(std::vector<std::string>{GLCall("glBindBufferBase", GL_UNIFORM_BUFFER, 4,
                  list.GetRecord(left)->dataBuffer->name)},
        GLCallLog::Get().Calls());
    list.Clear();
    EXPECT_EQ(0u, list.Size());
}
