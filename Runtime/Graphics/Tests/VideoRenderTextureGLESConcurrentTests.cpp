// A movie's frames uploaded into a render texture on the OpenGL ES device and read back: the test
// pattern's colours at their times, the frame upright.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/Video/Media/AVFoundation/AVFoundationMediaLoader.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/RenderTexture.h"

TEST_F(GfxDeviceGLESTest, VideoFramesReachRenderTextureAtTheirTimes)
{
    ObjectModelTests::EnsureObjectModelStarted();
    MediaKitSetManualClock(true);
    {
        AVFoundationVideoPlayback playback;
        AVFoundationMediaLoader& loader = playback.GetLoader();
        ASSERT_TRUE(loader.OpenWithURL(video_test::MoviePath().c_str()));
        loader.Play();
        ASSERT_TRUE(video_test::PumpUntil(playback, [&] { return loader.IsReady(); }));

        RenderTexture* rt = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        rt->AwakeFromLoad(4);
        rt->SetWidth(64);
        rt->SetHeight(64);
        rt->SetDepthFormat(0);
        double now = 0;
        for (double t : {0.25, 0.75, 1.25, 1.75})
        {
            for (; now < t - 1e-9; now += 0.05)
            {
                MediaKitAdvance(0.05);
                MediaKitWaitIdle();
                playback.Update();
            }
            ASSERT_TRUE(playback.UpdateRenderTexture(rt, t)) << t;
            ASSERT_TRUE(RenderTexture::SetActive(rt));
            const std::vector<uint8_t> pixels = ReadPixels(64, 64);
            ASSERT_TRUE(RenderTexture::SetActive(nullptr));
            const uint32_t expected = TestPatternColor(t);
            // Read-back rows run from the bottom: the frame's top half is at rows 32 to 63.
            const uint8_t* top = &pixels[(size_t(48) * 64 + 32) * 4];
            const uint8_t* bottom = &pixels[(size_t(16) * 64 + 32) * 4];
            EXPECT_NEAR(int((expected >> 16) & 0xFF), int(top[0]), 24) << t;
            EXPECT_NEAR(int((expected >> 8) & 0xFF), int(top[1]), 24) << t;
            EXPECT_NEAR(int(expected & 0xFF), int(top[2]), 24) << t;
            EXPECT_LT(int(bottom[0]) + bottom[1] + bottom[2], 40) << t;
        }
        // No new frame for the same time: the texture is left as it is.
        EXPECT_FALSE(playback.UpdateRenderTexture(rt, 1.75));
        Object::DestroyObject(rt);
    }
    MediaKitWaitIdle();
}
