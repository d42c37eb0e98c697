// The player draws an overlay canvas of coloured rectangles over its camera's clear colour on the
// OpenGL ES device, and the --screenshot frame shows them where the canvas puts them.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
    std::string CanvasRunProgram(const std::vector<std::string>& arguments, const std::string& outputFile, int& status)
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            FILE* out = std::freopen(outputFile.c_str(), "w", stdout);
            if (out == nullptr || dup2(fileno(stdout), 2) < 0)
                _exit(126);
            std::vector<char*> argv;
            for (const std::string& a : arguments)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int raw = 0;
        waitpid(pid, &raw, 0);
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        std::ifstream in(outputFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // RGBA8 pixels, rows top first.
    bool CanvasReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& pixels)
    {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str()))
            return false;
        image.format = PNG_FORMAT_RGBA;
        width = int(image.width);
        height = int(image.height);
        pixels.resize(PNG_IMAGE_SIZE(image));
        return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    }
}

TEST(CanvasPlayerRunTest, AnOverlayCanvasOfRectanglesAppearsInTheScreenshot)
{
    char pattern[] = "/tmp/ludex-canvas-run-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    int status = -1;
    const std::string built = CanvasRunProgram({LUDEX_CANVAS_PROBE_BUNDLE_PATH, root + "/bundle"}, root + "/bundle.log",
        status);
    ASSERT_EQ(0, status) << built;
    CanvasRunProgram({"/bin/mkdir", "-p", root + "/shots", root + "/user"}, root + "/mkdir.log", status);
    const std::string output = CanvasRunProgram(
        {LUDEX_CANVAS_TEST_PLAYER_PATH, "--bundle", root + "/bundle", "--data-dir", root + "/user", "--frames", "2",
            "--screenshot", root + "/shots/f%04d.png"},
        root + "/run.log", status);
    if (output.find("OpenGL ES") != std::string::npos && status != 0)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << output;
    ASSERT_EQ(0, status) << output;
    EXPECT_NE(std::string::npos, output.find("canvas probe gave 3 rectangles")) << output;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(CanvasReadPng(root + "/shots/f0002.png", width, height, pixels)) << output;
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
