// A movie played full screen in the running shell: the engine pauses, the movie controller is
// presented once the movie is ready, and the end of the movie or a tap dismisses it and resumes
// the engine.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Platform/UIKit/Touches.h"
#include "Shell/Tests/GameViewTestSupport.h"
#include "Shell/VideoPlayer.h"

using namespace GameViewTests;

namespace
{
    // Plays a real movie through the shell with the kit's clock set by hand, so movie time moves
    // only when Pump advances it. The test can thus hold a movie still while looking at it, or run
    // it to its end without waiting in real time.
    class FullScreenVideoConcurrent : public GameViewTest
    {
    protected:
        void TearDown() override
        {
            // Work still on the kit's queues is finished while the shell exists; the manual clock
            // is switched off last, for the tests that follow.
            MediaKitWaitIdle();
            GameViewTest::TearDown();
            MediaKitSetManualClock(false);
        }
        // Bounded in time (the movie loads on the kit's queues, slower on a busy machine) and in the
        // movie time it advances.
        template<typename F>
        static bool Pump(F condition, double advanceSeconds = 0)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // With no advance only the ten seconds count. With an advance there are at most 400
            // turns too: at 0.04 s each that is 16 s of movie time.
            for (int i = 0; std::chrono::steady_clock::now() < deadline && (advanceSeconds == 0 || i < 400); ++i)
            {
                if (advanceSeconds > 0)
                    MediaKitAdvance(advanceSeconds);
                // Waits for the kit's queues before turning the main run loop, so that what they
                // have handed to it can run in this turn and be seen by the condition.
                MediaKitWaitIdle();
                plat::RunLoop::Main().RunOnce(0);
                if (condition())
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return false;
        }
        std::shared_ptr<AVKitVideoPlayback> Play(bool showControls, bool cancelOnTouch)
        {
            // Set before the movie is made, so that it cannot run ahead in real time.
            MediaKitSetManualClock(true);
            return AVKitVideoPlayback::initAndPlay(NSURL::fileURLWithPath(video_test::MoviePath()),
                UIColor{0.25f, 0.5f, 0.75f, 1}, showControls, AVLayerVideoGravityResizeAspect, cancelOnTouch);
        }
        bool Presented(const AVKitVideoPlayback& playback) const
        {
            AVPlayerViewController* controller = playback.videoViewController();
            // The null check matters: with no movie controller and nothing presented, both sides
            // would be null and compare as equal.
            return controller != nullptr &&
                m_Controller->rootViewController()->GetPresentedViewController() == controller;
        }
    };
}

TEST_F(FullScreenVideoConcurrent, AMovieOnAScreenOfItsAspectFillsItPausesTheEngineAndEndsByItself)
{
    // The test movie is square, as this screen is.
    plat::SetMainScreen(plat::Screen{{0, 0, 400, 400}, 2.0, 2.0, 60});
    Start();
    ASSERT_EQ(0, LudexIsPaused());
    std::shared_ptr<AVKitVideoPlayback> playback = Play(false, false);
    EXPECT_EQ(1, LudexIsPaused());
    EXPECT_TRUE(LudexIsFullScreenVideoActive());
    EXPECT_EQ(nullptr, playback->videoViewController()) << "the movie starts at the next run-loop turn";

    ASSERT_TRUE(Pump([&] { return Presented(*playback); }));
    AVPlayerViewController* controller = playback->videoViewController();
    EXPECT_FALSE(controller->showsPlaybackControls);
    EXPECT_FALSE(controller->allowsPictureInPicturePlayback);
    EXPECT_EQ(0.5f, controller->backgroundColor.green);
    // Play asked for the plain aspect gravity. Movie and screen are both 1:1, so filling cuts
    // nothing off and the fill gravity is used; the tall screen of the next test keeps what was
    // asked for.
    EXPECT_EQ(std::string(AVLayerVideoGravityResizeAspectFill), controller->videoGravity);
    EXPECT_TRUE(controller->PrefersStatusBarHidden()) << "no controls";
    EXPECT_EQ(m_Controller->rootViewController()->GetSupportedInterfaceOrientations(),
        controller->GetSupportedInterfaceOrientations());
    EXPECT_TRUE(playback->videoPlayer()->isPlaying());
    EXPECT_EQ(controller->GetView()->GetSuperview(), View()->GetWindow()) << "in front of the game";

    // The movie was held still until now; these steps of 0.04 s carry it to its end, which must
    // finish the playback with no call from the test.
    ASSERT_TRUE(Pump([&] { return !LudexIsFullScreenVideoActive(); }, 0.04));
    EXPECT_EQ(0, LudexIsPaused());
    EXPECT_EQ(nullptr, m_Controller->rootViewController()->GetPresentedViewController());
    EXPECT_EQ(nullptr, playback->videoViewController());
    playback->finish();  // a second finish does nothing
    EXPECT_EQ(0, LudexIsPaused());
}

TEST_F(FullScreenVideoConcurrent, ATapEndsAMovieThatCancelsOnTouchAndOtherAspectsKeepTheirGravity)
{
    Start();
    std::shared_ptr<AVKitVideoPlayback> playback = Play(true, true);
    ASSERT_TRUE(Pump([&] { return Presented(*playback); }));
    AVPlayerViewController* controller = playback->videoViewController();
    EXPECT_EQ(std::string(AVLayerVideoGravityResizeAspect), controller->videoGravity)
        << "a square movie, a tall screen";
    EXPECT_FALSE(controller->PrefersStatusBarHidden()) << "controls shown";
    // Resuming a movie that is already playing must leave it playing.
    LudexResumeFullScreenVideo();
    EXPECT_TRUE(playback->videoPlayer()->isPlaying());

    ASSERT_TRUE(plat::HardwareInput::TouchDown(0, plat::Point{20, 20}));
    // Pumped without any advance, so the movie cannot reach its end: only the touch can finish it.
    // The finger is still down at that point and is lifted afterwards.
    ASSERT_TRUE(Pump([&] { return !LudexIsFullScreenVideoActive(); }));
    plat::HardwareInput::TouchUp(0, plat::Point{20, 20});
    EXPECT_EQ(0, LudexIsPaused());
    EXPECT_EQ(nullptr, m_Controller->rootViewController()->GetPresentedViewController());
    EXPECT_FALSE(LudexIsFullScreenVideoActive());
    LudexResumeFullScreenVideo();  // nothing is current
}
