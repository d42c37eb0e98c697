// The player draws an overlay canvas of coloured rectangles over its camera's clear colour on the
// OpenGL ES device, and the --screenshot frame shows them where the canvas puts them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/ProgramRun.h"

TEST(CanvasPlayerRunTest, AnOverlayCanvasOfRectanglesAppearsInTheScreenshot)
{
    char pattern[] = "/tmp/ludex-canvas-run-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    std::string built;
    ASSERT_EQ(0, RunProgramToFile({LUDEX_CANVAS_PROBE_BUNDLE_PATH, root + "/bundle"}, root + "/bundle.log", &built))
        << built;
    RunProgramToFile({"/bin/mkdir", "-p", root + "/shots", root + "/user"}, root + "/mkdir.log");
    std::string output;
    const int status = RunProgramToFile(
        {LUDEX_CANVAS_TEST_PLAYER_PATH, "--bundle", root + "/bundle", "--data-dir", root + "/user", "--frames", "2",
            "--screenshot", root + "/shots/f%04d.png"},
        root + "/run.log", &output);
    if (output.find("OpenGL ES") != std::string::npos && status != 0)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << output;
    ASSERT_EQ(0, status) << output;
    EXPECT_NE(std::string::npos, output.find("canvas probe gave 3 rectangles")) << output;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(ReadPngRgba(root + "/shots/f0002.png", width, height, pixels)) << output;
    // Canvas units are pixels with the origin at the screen's centre; y counts up from the bottom.
    auto at = [&](int x, int yFromBottom) {
        const size_t i = (size_t(height - 1 - yFromBottom) * size_t(width) + size_t(x)) * 4;
        return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    const int cx = width / 2, cy = height / 2;
    const struct
    {
        int x, y;
        std::vector<int> rgb;
    } probes[] = {
        {cx - 200, cy - 200, {255, 0, 0}},
        {cx + 200, cy + 200, {0, 255, 0}},
        {cx, cy, {0, 0, 255}},
        {cx - 40, cy + 40, {0, 0, 255}},
    };
    for (const auto& probe : probes)
    {
        const std::vector<int> got = at(probe.x, probe.y);
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(got[size_t(c)] - probe.rgb[size_t(c)]), 2)
                << "at (" << probe.x << ", " << probe.y << ") channel " << c;
    }
    // Outside the rectangles the camera's clear colour stays.
    const std::vector<int> corner = at(5, 5);
    EXPECT_FALSE(corner == std::vector<int>({255, 0, 0}) || corner == std::vector<int>({0, 0, 255}));
    const std::vector<int> between = at(cx + 80, cy - 200);
    EXPECT_EQ(between, corner);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
