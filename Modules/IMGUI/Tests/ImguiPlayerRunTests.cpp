// The immediate-mode GUI in the player. The input script's tap and key reach the OnGUI of both
// event probes as GUI events of display 0, each preceded by the layout pass, in the probes' order;
// mouse moves are never sent. The default skin written by the content builder draws a box, a button
// (plain and hovered) and a label on Mesa's OpenGL ES, matching the stored golden image
// (LUDEX_UPDATE_GOLDEN=1 rewrites it). A GUILayout window sees the layout, repaint and mouse events,
// its tapped button reports exactly one click, and it draws as its golden image. GUI.DrawTexture
// stretches, fits, crops and tints a texture (golden image too).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/GoldenImage.h"
#include "Testing/ProgramRun.h"

namespace
{
    namespace fs = std::filesystem;

    class ImguiPlayerRunTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Root = fs::temp_directory_path() / ("ludex-imgui-run-" + std::to_string(getpid()));
            fs::create_directories(m_Root / "user");
        }
        void TearDown() override
        {
            std::error_code ignored;
            fs::remove_all(m_Root, ignored);
        }

        std::string Run(const std::vector<std::string>& arguments, const std::string& name, int& status)
        {
            std::string output;
            status = RunProgramToFile(arguments, (m_Root / (name + ".log")).string(), &output);
            return output;
        }

        fs::path m_Root;
    };

    // The probe lines in the order they were logged.
    std::vector<std::string> ImguiProbeLines(const std::string& output)
    {
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);)
            if (const size_t at = line.find("gui probe "); at != std::string::npos)
                lines.push_back(line.substr(at));
        return lines;
    }
}

TEST_F(ImguiPlayerRunTest, ScriptedTapsAndKeysReachEveryProbeAfterTheLayoutPass)
{
    int status = -1;
    const std::string built = Run({LUDEX_IMGUI_PROBE_BUNDLE_PATH, (m_Root / "bundle").string()}, "bundle", status);
    ASSERT_EQ(0, status) << built;
    {
        std::ofstream script(m_Root / "input.txt");
        // Screen pixels from the top left; GUI positions count from the top left too. Key events carry
        // no mouse position.
        script << "@10 tap 100 200\n@20 key a\n@30 quit\n";
    }
    const std::string output = Run(
        {LUDEX_IMGUI_TEST_PLAYER_PATH, "--bundle", (m_Root / "bundle").string(), "--data-dir",
            (m_Root / "user").string(), "--frames", "100", "--api", "none", "--input", (m_Root / "input.txt").string()},
        "run", status);
    EXPECT_EQ(0, status) << output;
    const std::vector<std::string> events = ImguiProbeLines(output);
    // The input events without their layout passes; the mouse the tap emulates goes away after its
    // release, with a mouse-up far off the screen.
    std::vector<std::string> input;
    for (const std::string& line : events)
        if (line.find(" got 8 ") == std::string::npos)
            input.push_back(
                line.find("(340282") != std::string::npos ? line.substr(0, line.find(" at (")) + " away" : line);
    const std::vector<std::string> expected = {
        "gui probe 1 got 0 at (100, 200) display 0",
        "gui probe 2 got 0 at (100, 200) display 0",
        "gui probe 1 got 1 at (100, 200) display 0",
        "gui probe 2 got 1 at (100, 200) display 0",
        "gui probe 1 got 1 away",
        "gui probe 2 got 1 away",
        "gui probe 1 got 4 at (0, 0) display 0",
        "gui probe 2 got 4 at (0, 0) display 0",
        "gui probe 1 got 5 at (0, 0) display 0",
        "gui probe 2 got 5 at (0, 0) display 0",
    };
    EXPECT_EQ(expected, input) << output;
    // Every input event is laid out first by both probes, in their order.
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].find(" got 0 ") != std::string::npos && events[i].find("probe 1") != std::string::npos)
        {
            ASSERT_GE(i, 2u);
            EXPECT_NE(std::string::npos, events[i - 2].find("gui probe 1 got 8"));
            EXPECT_NE(std::string::npos, events[i - 1].find("gui probe 2 got 8"));
        }
    EXPECT_EQ(std::string::npos, output.find("got 2 ")) << "a mouse move is never sent";
}

TEST_F(ImguiPlayerRunTest, TheDefaultSkinDrawsABoxAButtonAndALabel)
{
    int status = -1;
    const std::string built = Run({LUDEX_IMGUI_PROBE_BUNDLE_PATH, (m_Root / "skin").string(), "--skin"}, "bundle",
        status);
    ASSERT_EQ(0, status) << built;
    fs::create_directories(m_Root / "shots");
    const std::string output = Run(
        {LUDEX_IMGUI_TEST_PLAYER_PATH, "--bundle", (m_Root / "skin").string(), "--data-dir", (m_Root / "user").string(),
            "--frames", "4", "--screen", "256x256", "--screenshot", (m_Root / "shots" / "f%04d.png").string(),
            "--screenshot-every", "4"},
        "run", status);
    if (output.find("OPENGL LOG: Creating OpenGL ES") == std::string::npos)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << output;
    EXPECT_EQ(0, status) << output;
    EXPECT_EQ(std::string::npos, output.find("gui skin probe found no skin")) << output;
    EXPECT_EQ(std::string::npos, output.find("Failed to find default skin")) << output;
    EXPECT_EQ(std::string::npos, output.find("Exception")) << output;
    const std::string frame = (m_Root / "shots" / "f0004.png").string();
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(ReadPngRgba(frame, width, height, pixels)) << output;
    ASSERT_EQ(256, width);
    ASSERT_EQ(256, height);
    auto at = [&](int x, int y) { return pixels.data() + (size_t(y) * 256 + size_t(x)) * 4; };
    // Outside the box the sky; the box's edge at its left; the button's fill in its middle, the
    // hovered button lighter.
    const uint8_t* sky = at(4, 4);
    const uint8_t* boxEdge = at(16, 128);
    const uint8_t* plain = at(48, 60);
    const uint8_t* hovered = at(48, 112);
    EXPECT_NE(sky[2], boxEdge[2]);
    EXPECT_NEAR(80, plain[0], 8);
    EXPECT_NEAR(100, hovered[0], 8);
    std::string report;
    const GoldenResult result = CompareWithGolden(frame, std::string(LUDEX_IMGUI_GOLDEN_DIR) + "/gui-skin.png", 3,
        report);
    EXPECT_TRUE(result == GoldenResult::kMatches || result == GoldenResult::kRewritten) << report;
}

namespace
{
    // The rectangle the layout probe logged for a button: x, y, width, height.
    std::vector<float> LayoutRect(const std::string& output, const std::string& name)
    {
        const std::string key = "gui layout " + name + " at (";
        const size_t at = output.find(key);
        std::vector<float> rect;
        if (at == std::string::npos)
            return rect;
        std::istringstream in(output.substr(at + key.size()));
        for (float value = 0; rect.size() < 4 && in >> value; in.ignore(2))
            rect.push_back(value);
        return rect;
    }

    size_t Occurrences(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
}

TEST_F(ImguiPlayerRunTest, ATappedLayoutButtonSeesEveryEventAndClicksOnce)
{
    int status = -1;
    const std::string built = Run({LUDEX_IMGUI_PROBE_BUNDLE_PATH, (m_Root / "layout").string(), "--layout"}, "bundle",
        status);
    ASSERT_EQ(0, status) << built;
    {
        // The middle of the row's second button ("Two" at (50, 25, 45, 22) in the golden image).
        std::ofstream script(m_Root / "input.txt");
        script << "@10 tap 72 36\n@30 quit\n";
    }
    const std::string output = Run(
        {LUDEX_IMGUI_TEST_PLAYER_PATH, "--bundle", (m_Root / "layout").string(), "--data-dir",
            (m_Root / "user").string(), "--api", "none", "--screen", "256x256", "--frames", "100", "--input",
            (m_Root / "input.txt").string()},
        "tapped", status);
    EXPECT_EQ(0, status) << output;
    const std::vector<float> one = LayoutRect(output, "One"), two = LayoutRect(output, "Two"),
                             three = LayoutRect(output, "Three");
    ASSERT_TRUE(one.size() == 4 && two.size() == 4 && three.size() == 4) << output;
    EXPECT_TRUE(two[0] <= 72 && 72 < two[0] + two[2] && two[1] <= 36 && 36 < two[1] + two[3]) << output;
    EXPECT_EQ(one[1], two[1]) << "the row's buttons side by side";
    EXPECT_LT(one[0] + one[2], two[0]);
    EXPECT_LE(two[1] + two[3] + 10, three[1]) << "the third under the row and the space";
    // Without a graphics device nothing repaints; the drawing run below checks Repaint.
    for (const char* type : {"8", "0", "1"})
        EXPECT_NE(std::string::npos, output.find(std::string("gui layout saw ") + type + "\n")) << type << output;
    EXPECT_EQ(1u, Occurrences(output, "gui layout clicked Two")) << output;
    EXPECT_EQ(0u, Occurrences(output, "gui layout clicked One") + Occurrences(output, "gui layout clicked Three"));
}

TEST_F(ImguiPlayerRunTest, AGUILayoutWindowDrawsItsLabelRowAndStretchedButton)
{
    int status = -1;
    const std::string built = Run({LUDEX_IMGUI_PROBE_BUNDLE_PATH, (m_Root / "layout").string(), "--layout"}, "bundle",
        status);
    ASSERT_EQ(0, status) << built;
    fs::create_directories(m_Root / "shots");
    const std::string output = Run(
        {LUDEX_IMGUI_TEST_PLAYER_PATH, "--bundle", (m_Root / "layout").string(), "--data-dir",
            (m_Root / "user").string(), "--frames", "4", "--screen", "256x256", "--screenshot",
            (m_Root / "shots" / "f%04d.png").string(), "--screenshot-every", "4"},
        "run", status);
    if (output.find("OPENGL LOG: Creating OpenGL ES") == std::string::npos)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << output;
    EXPECT_EQ(0, status) << output;
    EXPECT_EQ(std::string::npos, output.find("Exception")) << output;
    EXPECT_NE(std::string::npos, output.find("gui layout saw 7\n")) << output;
    std::string report;
    const GoldenResult result = CompareWithGolden((m_Root / "shots" / "f0004.png").string(),
        std::string(LUDEX_IMGUI_GOLDEN_DIR) + "/gui-layout.png", 3, report);
    EXPECT_TRUE(result == GoldenResult::kMatches || result == GoldenResult::kRewritten) << report;
}

TEST_F(ImguiPlayerRunTest, GUIDrawTextureStretchesFitsCropsAndTints)
{
    int status = -1;
    const std::string built = Run({LUDEX_IMGUI_PROBE_BUNDLE_PATH, (m_Root / "texture").string(), "--texture"}, "bundle",
        status);
    ASSERT_EQ(0, status) << built;
    fs::create_directories(m_Root / "shots");
    const std::string output = Run(
        {LUDEX_IMGUI_TEST_PLAYER_PATH, "--bundle", (m_Root / "texture").string(), "--data-dir",
            (m_Root / "user").string(), "--frames", "4", "--screen", "256x256", "--screenshot",
            (m_Root / "shots" / "f%04d.png").string(), "--screenshot-every", "4"},
        "run", status);
    if (output.find("OPENGL LOG: Creating OpenGL ES") == std::string::npos)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << output;
    EXPECT_EQ(0, status) << output;
    EXPECT_EQ(std::string::npos, output.find("Exception")) << output;
    EXPECT_EQ(1u, Occurrences(output, "null texture passed to GUI.DrawTexture")) << output;
    EXPECT_NE(std::string::npos, output.find("gui texture probe drew null")) << output;
    const std::string frame = (m_Root / "shots" / "f0004.png").string();
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(ReadPngRgba(frame, width, height, pixels)) << output;
    auto at = [&](int x, int y) { return pixels.data() + (size_t(y) * 256 + size_t(x)) * 4; };
    const struct
    {
        int x, y;
        uint8_t r, g, b;
    } drawn[] = {
        {20, 40, 255, 0, 0},   // stretched over (16, 16, 96, 48): red on the left
        {108, 40, 0, 0, 255},  // blue on the right
        {20, 110, 255, 0, 0},  // fitted into (16, 80, 96, 96): a 96 x 48 band from y 104
        {108, 148, 0, 0, 255},
        {148, 60, 255, 0, 0},  // cropped to the texture's middle half over all of (144, 16, 96, 96)
        {236, 60, 0, 0, 255}, {148, 160, 0, 0, 0},  // tinted green: neither red nor blue is left
        {236, 160, 0, 0, 0}, {19, 220, 255, 0, 0},  // the rounded frame over (16, 192, 96, 56): its left side red
        {108, 220, 0, 0, 255},                      // its right side blue
    };
    for (const auto& d : drawn)
    {
        const uint8_t* p = at(d.x, d.y);
        EXPECT_NEAR(d.r, p[0], 8) << d.x << "," << d.y;
        EXPECT_NEAR(d.g, p[1], 8) << d.x << "," << d.y;
        EXPECT_NEAR(d.b, p[2], 8) << d.x << "," << d.y;
    }
    // Above and below the fitted band the sky shows.
    const uint8_t* sky = at(4, 4);
    // So it does inside the rounded frame and outside its rounded corners.
    for (const auto& [x, y] :
        {std::pair{60, 90}, std::pair{60, 170}, std::pair{60, 220}, std::pair{17, 193}, std::pair{110, 246}})
        EXPECT_EQ(0, std::memcmp(sky, at(x, y), 3)) << x << "," << y;
    std::string report;
    const GoldenResult result = CompareWithGolden(frame, std::string(LUDEX_IMGUI_GOLDEN_DIR) + "/gui-texture.png", 3,
        report);
    EXPECT_TRUE(result == GoldenResult::kMatches || result == GoldenResult::kRewritten) << report;
}
