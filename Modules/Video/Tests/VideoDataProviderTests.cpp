// The in-file data source over a byte range of a file, and the read-buffer pools with their trim timer.
#include <gtest/gtest.h>
#include <vector>

#include "Modules/Video/Base/VideoDataProvider.h"
#include "Modules/Video/Media/AVFoundation/AVFoundationVideoPlayback.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

namespace
{
    class VideoDataProviderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The file system is destroyed in TearDown only if this fixture created it, so one set
            // up elsewhere survives.
            m_Created = GetVirtualFileSystem() == nullptr;
            if (m_Created)
                CreateVirtualFileSystem();
            std::vector<uint8_t> bytes(100);
            // Each byte equals its file offset, so a value read back shows where it came from.
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = uint8_t(i);
            m_Path = video_test::TempPath("video-range.bin");
            video_test::WriteBytes(m_Path, bytes);
        }
        void TearDown() override
        {
            if (m_Created)
                DestroyVirtualFileSystem();
        }
        bool m_Created = false;
        std::string m_Path;
    };
}

TEST_F(VideoDataProviderTest, RangeIsCutToTheFileAndReadsStayInside)
{
    struct Case
    {
        uint64_t offset, size, expectOffset, expectSize;
    };
    // A size of 0 means up to the end of the file, a size past the end is cut to the 90 bytes
    // left, and an offset of 150 is pulled back to 100 with nothing to read.
    for (const Case& c : {Case{10, 20, 10, 20}, Case{10, 0, 10, 90}, Case{10, 500, 10, 90}, Case{150, 5, 100, 0}})
    {
        VideoDataFileProvider p;
        ASSERT_TRUE(p.Init(m_Path.c_str(), c.offset, c.size));
        EXPECT_EQ(c.expectOffset, p.GetOffset());
        EXPECT_EQ(c.expectSize, p.GetSize());
        EXPECT_EQ(0u, p.GetPosition());
    }
    VideoDataFileProvider p;
    ASSERT_TRUE(p.Init(m_Path.c_str(), 10, 20));
    uint8_t buffer[64] = {};
    EXPECT_EQ(0u, p.ReadAt(20, 4, buffer));
    // Positions count from the start of the range: 15 leaves 5 of its 20 bytes, and the first is
    // file byte 10 + 15 = 25.
    EXPECT_EQ(5u, p.ReadAt(15, 40, buffer));
    EXPECT_EQ(25, buffer[0]);
    EXPECT_EQ(29, buffer[4]);
    // Seeking past the end succeeds but stops at the end, so the next read gives 0 bytes.
    EXPECT_TRUE(p.Seek(500));
    EXPECT_EQ(p.GetSize(), p.GetPosition());
    EXPECT_EQ(0u, p.Read(4, buffer));
    EXPECT_TRUE(p.Seek(18));
    EXPECT_EQ(2u, p.Read(10, buffer));
    EXPECT_EQ(28, buffer[0]);

    VideoDataFileProvider missing;
    EXPECT_FALSE(missing.Init((m_Path + ".none").c_str(), 0, 0));
    EXPECT_EQ(0u, missing.ReadAt(0, 4, buffer));
    EXPECT_FALSE(missing.Seek(0));
}

TEST(VideoReadBufferPools, SizeClassesReuseAndTrimTimer)
{
    // Ticks now come from MediaKitFireTimers, which makes the ages below exact.
    MediaKitSetManualTimers(true);
    EXPECT_EQ(0, AVFoundationVideoPlayback::GetReadBufferClass(1));
    EXPECT_EQ(0, AVFoundationVideoPlayback::GetReadBufferClass(131072));
    EXPECT_EQ(1, AVFoundationVideoPlayback::GetReadBufferClass(131073));
    EXPECT_EQ(7, AVFoundationVideoPlayback::GetReadBufferClass(16777216));

    // The pools are shared by the whole process, so the counts below hold only if they start
    // empty.
    ASSERT_EQ(0, AVFoundationVideoPlayback::GetPooledReadBufferCount());
    void* a = AVFoundationVideoPlayback::AcquireReadBuffer(1000);
    void* b = AVFoundationVideoPlayback::AcquireReadBuffer(1000);
    AVFoundationVideoPlayback::ReleaseReadBuffer(a, 1000);
    EXPECT_TRUE(AVFoundationVideoPlayback::HasDispatchTimer());
    const size_t timers = MediaKitLiveTimerCount();
    AVFoundationVideoPlayback::ReleaseReadBuffer(b, 1000);
    // The second return must not start another timer.
    EXPECT_EQ(timers, MediaKitLiveTimerCount());
    // The most recently returned buffer comes back first.
    EXPECT_EQ(b, AVFoundationVideoPlayback::AcquireReadBuffer(500));
    AVFoundationVideoPlayback::ReleaseReadBuffer(b, 500);
    EXPECT_EQ(2, AVFoundationVideoPlayback::GetPooledReadBufferCount(0));
    // Two entries: the front one goes once its age passes 8, the other once its age passes 9.
    int ticks = 0;
    while (AVFoundationVideoPlayback::GetPooledReadBufferCount() > 0 && ticks < 20)
    {
        MediaKitFireTimers();
        ++ticks;
    }
    // Tick t sees age t - 1. Tick 10 frees the front buffer at age 9 > 8, while the other stays at
    // its limit of 9. On tick 11 that one is alone, with age 10 against a limit of 9, and goes.
    EXPECT_EQ(11, ticks);
    EXPECT_FALSE(AVFoundationVideoPlayback::HasDispatchTimer());

    // A crowded pool gives up all its old entries in one tick: of 100 returned together, the third
    // tick frees the 92 whose age 2 passes max(10 - 100 + j, 1).
    std::vector<void*> held(100);
    for (void*& buffer : held)
        buffer = AVFoundationVideoPlayback::AcquireReadBuffer(1000);
    for (void* buffer : held)
        AVFoundationVideoPlayback::ReleaseReadBuffer(buffer, 1000);
    for (int tick = 0; tick < 3; ++tick)
        MediaKitFireTimers();
    // Entry 92 has the limit max(10 - 100 + 92, 1) = 2, which age 2 does not pass, so entries 92
    // to 99 remain.
    EXPECT_EQ(8, AVFoundationVideoPlayback::GetPooledReadBufferCount());
    // The last 8 go one per tick: at age 3 the front limit is 10 - 8 = 2 and the next is 3. The
    // bound of 20 ends the loop even if trimming stalls.
    for (int tick = 0; tick < 20 && AVFoundationVideoPlayback::GetPooledReadBufferCount() > 0; ++tick)
        MediaKitFireTimers();
    EXPECT_FALSE(AVFoundationVideoPlayback::HasDispatchTimer());
    MediaKitSetManualTimers(false);
}
