// The content builder's GUI label scene rendered by the player on Mesa's OpenGL ES at 256 x 256: the
// frame rate counter's label, drawn by its OnGUI after the camera, matches the stored golden image
// (LUDEX_UPDATE_GOLDEN=1 rewrites it); hidden, the counter draws nothing over the camera's clear.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/GoldenImage.h"
#include "Testing/ProgramRun.h"
#include "Tools/ContentBuilder/GuiLabelScene.h"

#if !defined(LUDEX_PLAYER_PATH) || !defined(LUDEX_CONTENT_BUILDER_PATH) || !defined(LUDEX_GOLDEN_DIR)
#error "the player, content builder and golden folder paths come from the build"
#endif

namespace
{
    namespace fs = std::filesystem;

    // Reads the whole file in one go. A file that can't be opened gives an empty string, so a
    // player that left no log ends up as a frame that was not rendered.
    std::string GuiLabelLog(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // What one player run left behind. The pixels are filled only when rendered is true, so check
    // that before indexing them.
    struct GuiLabelFrame
    {
        bool rendered = false;
        std::string log;
        std::string file;
        std::vector<uint8_t> pixels;  // RGBA, top row first
    };

    class GuiLabelSceneGoldenTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The process id keeps test processes running at the same time out of each other's
            // folders.
            m_Root = fs::temp_directory_path() / ("ludex-gui-label-" + std::to_string(getpid()));
            fs::create_directories(m_Root);
        }
        void TearDown() override
        {
            // With an error code passed in, a failed removal is ignored instead of throwing out of
            // the teardown.
            std::error_code ignored;
            fs::remove_all(m_Root, ignored);
        }

        // Frame 12 of the scene: the counter has measured its first interval by then.
        GuiLabelFrame Render(const std::string& name, bool shown)
        {
            GuiLabelFrame frame;
            const fs::path bundle = m_Root / (name + "-bundle");
            std::vector<std::string> build = {LUDEX_CONTENT_BUILDER_PATH, "--out", bundle.string(),
                "--gui-label-scene"};
            if (!shown)
                build.push_back("hidden");
            // EXPECT, since the ASSERT macros return without a value and can't be used in a
            // function that returns a frame. A failed build is recorded and the player still runs.
            EXPECT_EQ(0, RunProgramToFile(build, (m_Root / (name + "-builder.log")).string()))
                << GuiLabelLog(m_Root / (name + "-builder.log"));
            const std::string size = std::to_string(GuiLabelScene::kScreenSize);
            const fs::path shots = m_Root / name;
            fs::create_directories(shots);
            const fs::path logFile = m_Root / (name + "-player.log");
            // Twelve frames with a screenshot every twelfth leave the one image wanted, and the
            // %04d pattern makes its name f0012.png.
            EXPECT_EQ(0,
                RunProgramToFile(
                    {LUDEX_PLAYER_PATH, "--bundle", bundle.string(), "--frames", "12", "--screen", size + "x" + size,
                        "--screenshot", (shots / "f%04d.png").string(), "--screenshot-every", "12"},
                    logFile.string()));
            frame.log = GuiLabelLog(logFile);
            // The player's log line decides whether there was a GL device. Without it no image is
            // read, and the caller chooses between skipping and failing.
            frame.rendered = frame.log.find("OPENGL LOG: Creating OpenGL ES") != std::string::npos;
            frame.file = (shots / "f0012.png").string();
            int width = 0, height = 0;
            if (frame.rendered)
            {
                EXPECT_TRUE(ReadPngRgba(frame.file, width, height, frame.pixels)) << frame.log;
                EXPECT_EQ(GuiLabelScene::kScreenSize, width);
                EXPECT_EQ(GuiLabelScene::kScreenSize, height);
            }
            return frame;
        }

        fs::path m_Root;
    };

    // Four bytes per pixel, rows one after another: at 256 wide, (255, 255) starts at byte (255 *
    // 256 + 255) * 4 = 262140, the last pixel. Nothing is bounds-checked here, so the caller
    // checks the buffer's size first.
    const uint8_t* PixelAt(const std::vector<uint8_t>& pixels, int x, int y)
    {
        return pixels.data() + (size_t(y) * GuiLabelScene::kScreenSize + size_t(x)) * 4;
    }
}

TEST_F(GuiLabelSceneGoldenTest, TheShownCounterDrawsItsLabelAtTheTopLeftAndTheHiddenOneNothing)
{
    const GuiLabelFrame shown = Render("shown", true);
    if (!shown.rendered)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << shown.log;
    // Must stop the test on a mismatch, as the pixel reads below rely on a full frame.
    ASSERT_EQ(size_t(GuiLabelScene::kScreenSize * GuiLabelScene::kScreenSize * 4), shown.pixels.size());
    EXPECT_EQ(std::string::npos, shown.log.find("Couldn't load default font")) << shown.log;
    EXPECT_EQ(std::string::npos, shown.log.find("Exception")) << shown.log;

    // The label's text is dark (white GUI colour times the new style's black text) and stays in the
    // band of one 20-point line at the top left; everything below is the camera's sky.
    const uint8_t* sky = PixelAt(shown.pixels, GuiLabelScene::kScreenSize - 1, GuiLabelScene::kScreenSize - 1);
    int dark = 0, inkBelowTheLine = 0;
    for (int y = 0; y < GuiLabelScene::kScreenSize; ++y)
        for (int x = 0; x < GuiLabelScene::kScreenSize; ++x)
        {
            const uint8_t* p = PixelAt(shown.pixels, x, y);
            // All three channels must be under 60, so glyph edges blended towards the sky are not
            // counted as dark.
            if (p[0] < 60 && p[1] < 60 && p[2] < 60)
            {
                ++dark;
                EXPECT_LT(x, 120) << "ink at (" << x << ", " << y << ")";
            }
            // From row 28 down the colour must equal the sky's exactly; alpha is not compared.
            if (y >= 28 && (p[0] != sky[0] || p[1] != sky[1] || p[2] != sky[2]))
                ++inkBelowTheLine;
        }
    // Without this lower bound a frame with no label at all would pass both position checks.
    EXPECT_GT(dark, 50);
    EXPECT_EQ(0, inkBelowTheLine);

    std::string report;
    const GoldenResult result = CompareWithGolden(shown.file, std::string(LUDEX_GOLDEN_DIR) + "/gui-label.png", 3,
        report);
    // A rewritten golden counts as a pass, so an update run succeeds.
    EXPECT_TRUE(result == GoldenResult::kMatches || result == GoldenResult::kRewritten) << report;

    const GuiLabelFrame hidden = Render("hidden", false);
    // No skip this time: the first render has shown that the machine has a device.
    ASSERT_TRUE(hidden.rendered) << hidden.log;
    // An empty buffer would leave the count below at zero and pass without testing anything.
    ASSERT_EQ(shown.pixels.size(), hidden.pixels.size());
    int notSky = 0;
    // The reference is still the shown frame's corner pixel, so both runs must clear to the same
    // colour.
    for (size_t i = 0; i < hidden.pixels.size(); i += 4)
        if (hidden.pixels[i] != sky[0] || hidden.pixels[i + 1] != sky[1] || hidden.pixels[i + 2] != sky[2])
            ++notSky;
    EXPECT_EQ(0, notSky) << "the hidden counter drew; the frame is " << hidden.file;
}
