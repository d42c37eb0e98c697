// The content builder's render-texture scene through the player on Mesa's OpenGL ES at 256 x 256: a
// camera renders a sprite into its target texture before the main camera, and the frame the player
// writes with --screenshot shows that texture, upright, on a sprite in the middle of the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Shell/Tests/ScenePlayTestSupport.h"
#include "Tools/ContentBuilder/GameBundle.h"
#include "Tools/ContentBuilder/RenderTextureScene.h"

namespace
{
    namespace fs = std::filesystem;

    class RenderTextureSceneTest : public ScenePlayTest
    {
    protected:
        RenderTextureSceneTest() : ScenePlayTest("ludex-target-scene-") {}
    };
}

TEST_F(RenderTextureSceneTest, TheScreenshotShowsTheCamerasTargetTexture)
{
    const int size = RenderTextureScene::kScreenSize;
    std::string log;
    BuildAndPlay("--render-texture-scene", size, 2, log);
    if (IsSkipped() || HasFatalFailure())
        return;

    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(ReadPngRgba(Shot(2), width, height, pixels)) << log;
    ASSERT_EQ(size, width);
    ASSERT_EQ(size, height);

    const ColorRGBAf sky = GameBundle::kSkyColor;
    const unsigned char sky8[3] = {uint8_t(std::lround(sky.r * 255.0f)), uint8_t(std::lround(sky.g * 255.0f)),
        uint8_t(std::lround(sky.b * 255.0f))};
    const unsigned char* clear = RenderTextureScene::kTargetClear;
    const unsigned char* sprite = RenderTextureScene::kTargetSprite;
    // The shown sprite covers kShownSize of the main camera's ten units around the middle; the target's
    // sprite fills its upper right quarter, so an upside-down or mirrored texture fails too.
    const int half = int(float(size) * RenderTextureScene::kShownSize / 20.0f);
    const int mid = size / 2;
    const int q = half / 2;
    struct Probe
    {
        int x, yFromTop;
        const unsigned char* rgb;
    };
    const Probe probes[] = {{mid + q, mid - q, sprite}, {mid - q, mid - q, clear}, {mid - q, mid + q, clear},
        {mid + q, mid + q, clear}, {mid + half - 3, mid - half + 3, sprite}, {mid - half + 3, mid + half - 3, clear},
        {mid - half - 8, mid, sky8}, {mid, mid - half - 8, sky8}, {4, 4, sky8}};
    for (const Probe& probe : probes)
    {
        const uint8_t* p = pixels.data() + (size_t(probe.yFromTop) * size_t(width) + size_t(probe.x)) * 4;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int(probe.rgb[c]), int(p[c]), 3)
                << "pixel (" << probe.x << ", " << probe.yFromTop << " from the top) channel " << c;
    }
}
