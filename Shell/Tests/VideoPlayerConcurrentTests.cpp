// The shell's video component over the media kit: the readiness handshake, frames read forward for
// texture playback, seeks that reset the frame times, and the aspect-fill test.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/RunLoop.h"
#include "Shell/VideoPlayer.h"

namespace
{
    // Counts the callbacks, so a test can tell one call from a repeated one, and stores a null
    // error as "(null)" to keep it visible in the list.
    struct Delegate : VideoPlayerDelegate
    {
        int ready = 0, finished = 0;
        std::vector<std::string> errors;
        void onPlayerReady() override { ++ready; }
        void onPlayerDidFinishPlayingVideo() override { ++finished; }
        void onPlayerError(const std::string* error) override { errors.push_back(error ? *error : "(null)"); }
    };

    // Keeps the kit console's standard output for the test.
    struct ConsoleText
    {
        std::string text;
        ConsoleText() { plat::SetOutputHook(&Take, this); }
        ~ConsoleText() { plat::SetOutputHook(nullptr, nullptr); }
        static bool Take(plat::OutputStream, const char* line, void* self)
        {
            // The hook takes a plain function and a pointer, so the object arrives through self;
            // its destructor must unhook before the text goes away.
            static_cast<ConsoleText*>(self)->text += line;
            return true;
        }
    };

    // Bounded in time, not rounds: the asset loads on the kit's queues, slower on a busy machine.
    template<typename F>
    bool RunUntil(F condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            // The kit's queues are let finish first, so that what they post to the main loop can
            // run in this same round, before the condition is tested.
            MediaKitWaitIdle();
            plat::RunLoop::Main().RunOnce(0);
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Moves the clock in 0.04 s steps and delivers the callbacks after each one. The 1e-9 keeps
    // rounding from adding a step: 0.2 takes 5 steps, while 1.1 takes 28 and so moves 1.12 s.
    void Advance(double seconds)
    {
        for (double done = 0; done < seconds - 1e-9; done += 0.04)
        {
            MediaKitAdvance(0.04);
            MediaKitWaitIdle();
            plat::RunLoop::Main().RunOnce(0);
        }
    }
}

TEST(VideoPlayerConcurrent, AspectFillOnlyWhenAspectsMatch)
{
    EXPECT_TRUE(VideoPlayer::CheckScalingModeAspectFill(CGSize{1920, 1080}, CGSize{1280, 720}));
    // The ratio of the aspects is 1.778 / 1.333 = 1.333, which would turn 1920 into 2560, so the
    // sizes do not match.
    EXPECT_FALSE(VideoPlayer::CheckScalingModeAspectFill(CGSize{1920, 1080}, CGSize{1024, 768}));
    EXPECT_TRUE(VideoPlayer::CanPlayToTexture(*NSURL::fileURLWithPath("/a.mp4")));
    EXPECT_FALSE(VideoPlayer::CanPlayToTexture(*NSURL::URLWithString("http://127.0.0.1/a.mp4")));
}

TEST(VideoPlayerConcurrent, TexturePlaybackReadsFramesForwardAndSeeksReset)
{
    MediaKitSetManualClock(true);
    Delegate delegate;
    ConsoleText console;
    {
        // The player sits in an inner scope so that it unloads while the delegate and the console
        // hook still exist; the checks after the scope cover its teardown too.
        VideoPlayer player;
        player.delegate = &delegate;
        // The volume is refused before the player is ready; the same call succeeds below, after
        // the handshake.
        EXPECT_FALSE(player.setAudioVolume(0.5f));
        ASSERT_TRUE(player.loadVideo(NSURL::fileURLWithPath(video_test::MoviePath())));
        ASSERT_TRUE(RunUntil([&] { return player.readyToPlay(); }));
        EXPECT_EQ(1, delegate.ready);
        EXPECT_FALSE(player.player()->allowsExternalPlayback());
        EXPECT_TRUE(AVAudioSession::sharedInstance().isActive());
        EXPECT_EQ(64.0, player.videoSize().width);
        EXPECT_NEAR(2.0, player.durationSeconds(), 0.05);
        EXPECT_TRUE(player.setAudioVolume(0.5f));
        ASSERT_TRUE(player.playToTexture());
        EXPECT_TRUE(player.isPlaying());

        Advance(0.2);
        // No texture cache on this platform: the frame is read, its texture is 0.
        EXPECT_EQ(0u, player.curFrameTexture());
        const double now = CMTimeGetSeconds(player.player()->currentItem()->currentTime());
        const double frame = CMTimeGetSeconds(player.lastFrameTimestamp());
        // Reading stops at the first frame later than the item's time, so the frame is ahead of
        // the clock, but by no more than about one step.
        EXPECT_GT(frame, now);
        EXPECT_LE(frame, now + 0.041);
        // The same frame time again reads nothing new.
        player.curFrameTexture();
        // The clock has not moved since the last call, so the player returns before it touches the
        // reader.
        EXPECT_EQ(frame, CMTimeGetSeconds(player.lastFrameTimestamp()));

        player.seekTo(1.0f);
        EXPECT_EQ(1.0, CMTimeGetSeconds(player.lastFrameTimestamp()));
        EXPECT_EQ(1.0, CMTimeGetSeconds(player.currentFrameTimestamp()));
        player.pause();
        EXPECT_FALSE(player.isPlaying());
        player.resume();
        EXPECT_TRUE(player.isPlaying());
        // From 1.0 s this plays 1.12 s further, past the end of a movie of about 2 s, and the end
        // must be reported exactly once.
        Advance(1.1);
        EXPECT_EQ(1, delegate.finished);
        player.unloadPlayer();
        EXPECT_FALSE(player.readyToPlay());
        EXPECT_EQ(0.0f, player.durationSeconds());
    }
    EXPECT_TRUE(delegate.errors.empty());
    EXPECT_NE(std::string::npos, console.text.find("Error at CVOpenGLESTextureCacheCreate"));
    MediaKitWaitIdle();
}

TEST(VideoPlayerConcurrent, UnplayableMovieReportsItsError)
{
    const std::string path = video_test::TempPath("video-player-garbage.mp4");
    // The file exists but holds no movie, so loadVideo still succeeds and the failure arrives
    // later through the delegate.
    video_test::WriteBytes(path, std::vector<uint8_t>(4096, 0x33));
    Delegate delegate;
    ConsoleText console;
    {
        VideoPlayer player;
        player.delegate = &delegate;
        ASSERT_TRUE(player.loadVideo(NSURL::fileURLWithPath(path)));
        ASSERT_TRUE(RunUntil([&] { return !delegate.errors.empty(); }));
        EXPECT_FALSE(player.readyToPlay());
        EXPECT_FALSE(player.playToTexture());
        // Position 0 means that the error is the first thing printed; the bracketed word is the
        // category given to reportError.
        EXPECT_EQ(0u, console.text.find("[prepareAsset]Error: Cannot Open: ")) << console.text;
    }
    MediaKitWaitIdle();
}
