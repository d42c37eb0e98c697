// The engine's splash screen in the player, on Mesa's OpenGL ES: a bundle whose player settings turn it on
// (the placeholder scene, the engine's cube logo alone) shows the background first, the logo a second in
// (matching the stored golden image; LUDEX_UPDATE_GOLDEN=1 rewrites it), then the first scene, which completes
// as the splash starts its fade and shows through it as it ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Shell/Tests/ScenePlayTestSupport.h"
#include "Testing/GoldenImage.h"

#if !defined(LUDEX_GOLDEN_DIR)
#error "the golden folder path comes from the build"
#endif

namespace
{
    constexpr int kSplashRunScreen = 96;

    class EngineSplashScreenRunTest : public ScenePlayTest
    {
    protected:
        EngineSplashScreenRunTest() : ScenePlayTest("ludex-engine-splash-") {}

        std::vector<uint8_t> Frame(int frame)
        {
            int width = 0, height = 0;
            std::vector<uint8_t> pixels;
            EXPECT_TRUE(ReadPngRgba(Shot(frame), width, height, pixels)) << Shot(frame);
            EXPECT_EQ(kSplashRunScreen, width);
            return pixels;
        }
    };

    // Pixels within 2 of the colour on every channel but alpha.
    int CountNear(const std::vector<uint8_t>& pixels, int r, int g, int b)
    {
        int count = 0;
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            count += std::abs(pixels[i] - r) <= 2 && std::abs(pixels[i + 1] - g) <= 2 &&
                std::abs(pixels[i + 2] - b) <= 2;
        return count;
    }
}

TEST_F(EngineSplashScreenRunTest, TheSplashShowsItsLogoBeforeTheFirstScene)
{
    std::string log;
    BuildAndPlay(std::vector<std::string>{"--placeholder-scene", "--splash"}, kSplashRunScreen, 90, log);
    if (IsSkipped() || HasFatalFailure())
        return;
    EXPECT_EQ(std::string::npos, log.find("Could not find splash screen shader")) << log;

    // The default background colour (35, 31, 32), the logo barely faded in; 30 frames a second.
    const int all = kSplashRunScreen * kSplashRunScreen;
    EXPECT_GT(CountNear(Frame(1), 35, 31, 32), all - 400);
    const std::vector<uint8_t> logo = Frame(30);
    EXPECT_LT(CountNear(logo, 35, 31, 32), all - 200) << "the logo covers part of the screen";
    EXPECT_GT(CountNear(logo, 255, 255, 255), 30) << "the white top face of the cube";

    std::string report;
    const GoldenResult result = CompareWithGolden(Shot(30), std::string(LUDEX_GOLDEN_DIR) + "/engine-splash.png", 3,
        report);
    if (result == GoldenResult::kRewritten)
        GTEST_SKIP() << report;
    EXPECT_EQ(GoldenResult::kMatches, result) << report;

    // After the 2 s logo the first scene completes and its camera draws; the rest of the fade goes on
    // over the scene's frames, the background halfway between its colour and the sky's.
    EXPECT_GT(CountNear(Frame(60), 35, 31, 32), all - 400) << "the logo's last frame";
    const std::vector<uint8_t> fading = Frame(68);
    const std::vector<uint8_t> scene = Frame(90);
    EXPECT_EQ(0, CountNear(scene, 35, 31, 32));
    for (int channel : {0, 2})
    {
        const int background = channel == 0 ? 35 : 32;
        EXPECT_GT(fading[channel], background + 10) << channel;
        EXPECT_LT(fading[channel], scene[channel] - 10) << channel;
    }
}
