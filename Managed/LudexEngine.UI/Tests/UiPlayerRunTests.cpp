// The player's input script reaches a scene object through the event system: a tap on a 2D collider
// under the physics raycaster presses and clicks the object's script, a drag from it drags it, and
// a tap elsewhere reaches nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/GoldenImage.h"
#include "Testing/ProgramRun.h"

namespace
{
    namespace fs = std::filesystem;

    std::string UiRunProgram(const std::vector<std::string>& arguments, const std::string& outputFile, int& status)
    {
        std::string output;
        status = RunProgramToFile(arguments, outputFile, &output);
        return output;
    }

    size_t UiCountOf(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
}

TEST(UiPlayerRunTest, AScriptedTapReachesTheHandlersOfTheObjectUnderIt)
{
    char pattern[] = "/tmp/ludex-ui-run-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    int status = -1;
    const std::string built = UiRunProgram({LUDEX_UI_PROBE_BUNDLE_PATH, root + "/bundle"}, root + "/bundle.log",
        status);
    ASSERT_EQ(0, status) << built;
    {
        std::ofstream script(root + "/input.txt");
        // Screen points from the top left of the default device's 1334-pixel-high screen; touches
        // report them from the bottom left.
        script << "@10 tap 600 100\n@20 tap 200 1034\n@30 tap 210 1044\n@40 drag 200 1034 300 1034 5\n@60 quit\n";
    }
    fs::create_directories(root + "/user");
    const std::string output = UiRunProgram(
        {LUDEX_UI_TEST_PLAYER_PATH, "--bundle", root + "/bundle", "--data-dir", root + "/user", "--frames", "200",
            "--api", "none", "--input", root + "/input.txt"},
        root + "/run.log", status);
    EXPECT_EQ(0, status) << output;
    EXPECT_NE(std::string::npos, output.find("tap target down at (200, 300) count 0")) << output;
    EXPECT_NE(std::string::npos, output.find("tap target clicked at (200, 300) count 1")) << output;
    EXPECT_NE(std::string::npos, output.find("tap target clicked at (210, 290)")) << output;
    // The drag starts on the target in its first move (20 pixels) and ends off it: no click.
    EXPECT_NE(std::string::npos, output.find("tap target began a drag at (220, 300)")) << output;
    EXPECT_NE(std::string::npos, output.find("tap target dragged at (300, 300)")) << output;
    EXPECT_NE(std::string::npos, output.find("tap target ended a drag at (300, 300)")) << output;
    // The miss at (600, 1234) reaches nothing: three presses and releases, two clicks.
    EXPECT_EQ(3u, UiCountOf(output, "tap target down"));
    EXPECT_EQ(3u, UiCountOf(output, "tap target up"));
    EXPECT_EQ(2u, UiCountOf(output, "tap target clicked"));
    EXPECT_EQ(1u, UiCountOf(output, "tap target began a drag"));
    EXPECT_EQ(1u, UiCountOf(output, "tap target ended a drag"));
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

namespace
{
    std::string UiReadTree(const std::string& folder)
    {
        std::string text;
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
            if (entry.is_regular_file())
            {
                std::ifstream in(entry.path(), std::ios::binary);
                std::stringstream content;
                content << in.rdbuf();
                text += content.str();
            }
        return text;
    }
}

// An overlay canvas under the graphic raycaster: the front graphic of two takes the tap, graphics
// that are no raycast target or face away let it through to the one behind, and the click
// handler's count reaches the preferences.
TEST(UiPlayerRunTest, AScriptedTapClicksTheFrontmostButtonOfAnOverlayCanvas)
{
    char pattern[] = "/tmp/ludex-ui-canvas-run-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    int status = -1;
    const std::string built = UiRunProgram({LUDEX_UI_PROBE_BUNDLE_PATH, root + "/bundle"}, root + "/bundle.log",
        status);
    ASSERT_EQ(0, status) << built;
    {
        std::ofstream script(root + "/input.txt");
        // The canvas's centre is (375, 667). Front and Back overlap at (495, 787); Ghost lies over
        // Back at (255, 547), Flipped at (475, 567), Once at (275, 767); nothing is at (675, 967).
        // Top-left screen points here.
        script << "@10 tap 495 547\n@20 tap 255 787\n@30 tap 675 367\n@40 tap 495 547\n@50 tap 475 767\n"
                  "@60 tap 275 567\n@70 tap 275 567\n@90 quit\n";
    }
    fs::create_directories(root + "/user");
    const std::string output = UiRunProgram(
        {LUDEX_UI_TEST_PLAYER_PATH, "--bundle", root + "/bundle", "--data-dir", root + "/user", "--frames", "200",
            "--api", "none", "--input", root + "/input.txt"},
        root + "/run.log", status);
    EXPECT_EQ(0, status) << output;
    // The press hit's record: the graphic's depth in its canvas, distance 0 on an overlay canvas,
    // and the canvas's sorting order as the hit's order and the raycaster's priority.
    const char* const expected[] = {
        "ui button Front clicked at (495, 787), click 1; hit depth 1, index 0, distance 0, sorting order 3, priority 3",
        "ui button Back clicked at (255, 547), click 1; hit depth 0, index 0, distance 0, sorting order 3, priority 3",
        "ui button Front clicked at (495, 787), click 2; hit depth 1,",
        // A graphic turned away from the viewer is passed over.
        "ui button Back clicked at (475, 567), click 2; hit depth 0,",
        // Once turns itself off when clicked and leaves its canvas's graphics: the next tap reaches Back.
        "ui button Once clicked at (275, 767), click 1; hit depth 4,",
        "ui button Back clicked at (275, 767), click 3; hit depth 0,",
    };
    size_t at = 0;
    for (const char* line : expected)
    {
        at = output.find(line, at);
        ASSERT_NE(std::string::npos, at) << line << "\n" << output;
    }
    EXPECT_EQ(6u, UiCountOf(output, "ui button "));
    EXPECT_EQ(0u, UiCountOf(output, "ui button Ghost"));
    EXPECT_EQ(0u, UiCountOf(output, "ui button Flipped"));
    EXPECT_EQ(0u, UiCountOf(output, "tap target"));
    const std::string preferences = UiReadTree(root + "/user");
    // The preferences file escapes spaces in keys.
    EXPECT_NE(std::string::npos, preferences.find("ui%20probe%20clicks%20Front 2\n")) << preferences;
    EXPECT_NE(std::string::npos, preferences.find("ui%20probe%20clicks%20Back 3\n")) << preferences;
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// The probe's buttons are graphics that build their own quads: the canvas update rebuilds them
// before the canvas is drawn, and the --screenshot frame shows each where its rect transform is.
TEST(UiPlayerRunTest, TheQuadsOfManagedGraphicsAppearInTheScreenshot)
{
    char pattern[] = "/tmp/ludex-ui-shot-run-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    int status = -1;
    const std::string built = UiRunProgram({LUDEX_UI_PROBE_BUNDLE_PATH, root + "/bundle"}, root + "/bundle.log",
        status);
    ASSERT_EQ(0, status) << built;
    fs::create_directories(root + "/user");
    fs::create_directories(root + "/shots");
    const std::string output = UiRunProgram(
        {LUDEX_UI_TEST_PLAYER_PATH, "--bundle", root + "/bundle", "--data-dir", root + "/user", "--frames", "2",
            "--api", "gles3", "--screenshot", root + "/shots/f%04d.png"},
        root + "/run.log", status);
    if (output.find("OpenGL ES") != std::string::npos && status != 0)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << output;
    ASSERT_EQ(0, status) << output;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(ReadPngRgba(root + "/shots/f0002.png", width, height, pixels)) << output;
    auto at = [&](int x, int yFromBottom) {
        const size_t i = (size_t(height - 1 - yFromBottom) * size_t(width) + size_t(x)) * 4;
        return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    const int cx = width / 2, cy = height / 2;
    const std::vector<int> button{200, 120, 40};
    // Front reaches 200 up and right of the centre, Ghost 200 down and left, Back 150 each way.
    for (const auto& [x, y] : {std::pair{cx + 170, cy + 170}, {cx - 170, cy - 170}, {cx, cy}, {cx + 140, cy - 140}})
    {
        const std::vector<int> got = at(x, y);
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(got[size_t(c)] - button[size_t(c)]), 2) << "at (" << x << ", " << y << ") channel " << c;
    }
    const std::vector<int> corner = at(5, 5);
    EXPECT_NE(button, corner);
    EXPECT_EQ(corner, at(cx + 170, cy - 170));
    EXPECT_EQ(corner, at(cx - 170, cy + 170));
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

namespace
{
    // Writes the probe bundle in the given mode, runs the player on Mesa's OpenGL ES at 256 x 256 for
    // three frames and compares the third with the stored golden image "<name>.png" (each channel
    // within 3); none of the unwanted texts may appear in the player's output.
    // LUDEX_UPDATE_GOLDEN=1 rewrites the golden image instead.
    void ExpectUiSceneMatchesGolden(const char* mode, const std::string& name, const std::vector<std::string>& unwanted)
    {
        std::string pattern = "/tmp/ludex-ui-" + name + "-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        const std::string root = pattern;
        int status = -1;
        const std::string built = UiRunProgram({LUDEX_UI_PROBE_BUNDLE_PATH, root + "/bundle", mode},
            root + "/bundle.log", status);
        ASSERT_EQ(0, status) << built;
        fs::create_directories(root + "/user");
        fs::create_directories(root + "/shots");
        const std::string output = UiRunProgram(
            {LUDEX_UI_TEST_PLAYER_PATH, "--bundle", root + "/bundle", "--data-dir", root + "/user", "--frames", "3",
                "--screen", "256x256", "--api", "gles3", "--screenshot", root + "/shots/f%04d.png"},
            root + "/run.log", status);
        if (output.find("OpenGL ES") != std::string::npos && status != 0)
            GTEST_SKIP() << "no OpenGL ES device on this machine: " << output;
        ASSERT_EQ(0, status) << output;
        for (const std::string& text : unwanted)
            EXPECT_EQ(std::string::npos, output.find(text)) << output;
        const std::string shot = root + "/shots/f0003.png";
        int width = 0, height = 0;
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(ReadPngRgba(shot, width, height, pixels)) << output;
        ASSERT_EQ(256, width);
        ASSERT_EQ(256, height);

        std::string report;
        const GoldenResult result = CompareWithGolden(shot, std::string(LUDEX_UI_GOLDEN_DIR) + "/" + name + ".png", 3,
            report);
        if (result == GoldenResult::kRewritten)
            GTEST_SKIP() << report;
        EXPECT_EQ(GoldenResult::kMatches, result) << report;
        if (result != GoldenResult::kMatches)
            fs::copy_file(shot, fs::temp_directory_path() / (name + "-actual.png"),
                fs::copy_options::overwrite_existing);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
}

// A screen-space camera canvas 5 units before a perspective camera of its own, with a probe button,
// a triangle given to its vertex helper as a stream of UI vertex records and a turned bar.
TEST(UiPlayerRunTest, ACameraCanvasOfManagedGraphicsMatchesItsGoldenImage)
{
    ExpectUiSceneMatchesGolden("--camera-canvas", "camera-canvas", {"UI vertex streams", "is corrupted"});
}

// An overlay canvas of images with sprites drawn at start: sliced, simple with an outline, filled
// radially and horizontally at 0.37 (the latter with a shadow) and tiled with cut tiles.
TEST(UiPlayerRunTest, AnOverlayCanvasOfImagesMatchesItsGoldenImage)
{
    ExpectUiSceneMatchesGolden("--image-canvas", "image-canvas", {"Exception"});
}

namespace
{
    struct ControlFrame
    {
        float dt;
        float colour[4];
    };

    // The controls script's per-frame lines, by frame number.
    std::map<int, ControlFrame> UiControlFrames(const std::string& output)
    {
        std::map<int, ControlFrame> frames;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
        {
            const size_t at = line.find("ui control frame ");
            if (at == std::string::npos)
                continue;
            int frame = 0;
            ControlFrame f{};
            if (std::sscanf(line.c_str() + at, "ui control frame %d dt %f colour %f %f %f %f", &frame, &f.dt,
                    &f.colour[0], &f.colour[1], &f.colour[2], &f.colour[3]) == 6)
                frames[frame] = f;
        }
        return frames;
    }

    // Checks the frames from `first` on against a fade to `to` over `duration`, stepped as the tween
    // runner steps it: the elapsed time grows by each frame's unscaled step, the colour is set, and after
    // the loop the target is set once more (on frame `end`). Transitions earlier in the first frame (the
    // pointer entering, the selection) may have moved the start, so it is solved from the first frame and
    // must lie within `slack` of `from`.
    void ExpectUiFade(const std::map<int, ControlFrame>& frames, int first, const float (&from)[4],
        const float (&to)[4], float duration, float slack, int& end)
    {
        end = first;
        ASSERT_TRUE(frames.count(first)) << "frame " << first;
        const float t1 = std::min(1.0f, frames.at(first).dt / duration);
        ASSERT_LT(t1, 1.0f);
        float start[4];
        for (int c = 0; c < 4; ++c)
        {
            start[c] = (frames.at(first).colour[c] - to[c] * t1) / (1.0f - t1);
            EXPECT_NEAR(from[c], start[c], slack) << "channel " << c << " (fade from frame " << first << ")";
        }
        float elapsed = 0.0f;
        int frame = first;
        while (elapsed < duration)
        {
            ASSERT_TRUE(frames.count(frame)) << "frame " << frame;
            const ControlFrame& f = frames.at(frame);
            elapsed += f.dt;
            const float t = std::min(1.0f, elapsed / duration);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(start[c] + (to[c] - start[c]) * t, f.colour[c], 1e-5f)
                    << "frame " << frame << " channel " << c << " (fade from frame " << first << ")";
            ++frame;
        }
        end = frame;
        ASSERT_TRUE(frames.count(end)) << "frame " << end;
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(to[c], frames.at(end).colour[c], 1e-6f) << "frame " << end << " channel " << c;
    }
}

// A touch held on a button fades it to its pressed colour and, once lifted, clicks it and fades it
// to its selected colour, frame by frame on unscaled time while scaled time stands still; a
// non-interactable button ignores a tap; a drag on a slider's track moves its value, clamped at the end.
TEST(UiPlayerRunTest, ATouchClicksAButtonWithItsColourFadeOnUnscaledTime)
{
    char pattern[] = "/tmp/ludex-ui-controls-run-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    int status = -1;
    const std::string built = UiRunProgram({LUDEX_UI_PROBE_BUNDLE_PATH, root + "/bundle", "--controls-canvas"},
        root + "/bundle.log", status);
    ASSERT_EQ(0, status) << built;
    {
        std::ofstream script(root + "/input.txt");
        // The canvas's centre is (375, 667) in top-left screen points: Play is there, Locked 150 above,
        // Volume's track spans x 225..525 at 200 below.
        script << "@10 touch-down 1 375 667\n@30 touch-up 1 375 667\n@50 tap 375 517\n"
                  "@60 drag 300 867 900 867 4\n@80 quit\n";
    }
    fs::create_directories(root + "/user");
    const std::string output = UiRunProgram(
        {LUDEX_UI_TEST_PLAYER_PATH, "--bundle", root + "/bundle", "--data-dir", root + "/user", "--frames", "200",
            "--api", "none", "--input", root + "/input.txt"},
        root + "/run.log", status);
    EXPECT_EQ(0, status) << output;
    const std::map<int, ControlFrame> frames = UiControlFrames(output);
    ASSERT_TRUE(frames.count(10) && frames.count(60)) << output;

    // The press shows on the frame of the touch; the frames before it keep the normal white.
    int pressFrame = -1;
    for (const auto& [frame, f] : frames)
        if (f.colour[0] != 1.0f)
        {
            pressFrame = frame;
            break;
        }
    ASSERT_GE(pressFrame, 11) << output;
    ASSERT_LE(pressFrame, 13) << output;
    const float white[4] = {1, 1, 1, 1};
    const float pressed[4] = {0.2f, 0.4f, 0.8f, 1};
    const float selected[4] = {1.0f, 0.6f, 0.2f, 1};
    // The player steps a virtual clock, and scaled time stands still: the fade runs on the unscaled step.
    const float dt = frames.at(pressFrame).dt;
    ASSERT_GT(dt, 0.0f);
    int end = 0;
    // The touch also enters and selects Play in the press frame, which start fades of their own first.
    ExpectUiFade(frames, pressFrame, white, pressed, 0.1f, 0.3f, end);
    EXPECT_NEAR(0.1f, float(end - pressFrame) * dt, dt);
    // The pressed colour holds until the release.
    int releaseFrame = end;
    while (frames.count(releaseFrame) && std::fabs(frames.at(releaseFrame).colour[0] - pressed[0]) < 1e-6f)
        ++releaseFrame;
    EXPECT_GE(releaseFrame, 31);
    EXPECT_LE(releaseFrame, 33);
    // The release (and the touch leaving) fade to the selected colour: the button stays selected.
    ExpectUiFade(frames, releaseFrame, pressed, selected, 0.1f, 0.35f, end);
    EXPECT_EQ(1u, UiCountOf(output, "ui control Play clicked")) << output;

    // Locked is not interactable; tapping it also moves the selection off Play, which fades back to white.
    EXPECT_EQ(0u, UiCountOf(output, "ui control Locked clicked")) << output;

    // The drag presses the track at a quarter, then runs past its right end.
    const size_t quarter = output.find("ui control Volume 0.2500");
    EXPECT_NE(std::string::npos, quarter) << output;
    EXPECT_NE(std::string::npos, output.find("ui control Volume 1.0000", quarter)) << output;
    EXPECT_EQ(std::string::npos, output.find("ui control Volume 1.0000", output.find("ui control Volume 1.0000") + 1));
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// The input script's arrow keys move the selection over a grid of buttons through the standalone module's
// move events: automatic navigation finds the nearest button along the key's direction, a key with
// nothing that way keeps the selection, a button without navigation is passed over and an explicit
// neighbour is taken wherever it lies.
TEST(UiPlayerRunTest, ArrowKeysMoveTheSelectionOverAGridOfButtons)
{
    char pattern[] = "/tmp/ludex-ui-navigation-run-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    int status = -1;
    const std::string built = UiRunProgram({LUDEX_UI_PROBE_BUNDLE_PATH, root + "/bundle", "--navigation-grid"},
        root + "/bundle.log", status);
    ASSERT_EQ(0, status) << built;
    {
        std::ofstream script(root + "/input.txt");
        // From B2: right to B3, right again finds nothing, up to A3, left to A2 and A1, down past B1 (no
        // navigation) to C1, right to C2, left to C2's named A3, down to B3.
        script << "@10 key right\n@20 key right\n@30 key up\n@40 key left\n@50 key left\n@60 key down\n"
                  "@70 key right\n@80 key left\n@90 key down\n@100 quit\n";
    }
    fs::create_directories(root + "/user");
    const std::string output = UiRunProgram(
        {LUDEX_UI_TEST_PLAYER_PATH, "--bundle", root + "/bundle", "--data-dir", root + "/user", "--frames", "200",
            "--api", "none", "--input", root + "/input.txt"},
        root + "/run.log", status);
    EXPECT_EQ(0, status) << output;
    std::vector<std::string> selected;
    const std::string marker = "ui selected ";
    for (size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1))
    {
        const size_t start = at + marker.size();
        selected.push_back(output.substr(start, output.find_first_of("\r\n", start) - start));
    }
    const std::vector<std::string> expected = {"B2", "B3", "A3", "A2", "A1", "C1", "C2", "A3", "B3"};
    EXPECT_EQ(expected, selected) << output;
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// An overlay canvas with a stencil mask and a rect mask, each over a child twice its width: the children
// are cut at their mask's edges, so between the masks and right of the rect mask the background shows.
TEST(UiPlayerRunTest, MaskedImagesAreCutAtTheirMasksInTheGoldenImage)
{
    ExpectUiSceneMatchesGolden("--mask-canvas", "mask-canvas", {"Exception", "drawn unmasked"});
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(ReadPngRgba(std::string(LUDEX_UI_GOLDEN_DIR) + "/mask-canvas.png", width, height, pixels));
    // Canvas units are pixels; the canvas's centre is (128, 128) and the masks' row is 50 above it.
    auto at = [&](int x, int y) {
        const size_t i = (size_t(height - 1 - (128 + y)) * size_t(width) + size_t(128 + x)) * 4;
        return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    const std::vector<int> background = at(0, -100);
    const struct
    {
        int x;
        std::vector<int> rgb;
        const char* what;
    } kRow[] = {
        {-60, {240, 140, 40}, "the stencil-masked child inside its mask"},
        {-105, {240, 140, 40}, "the stencil-masked child at its mask's left edge"},
        {-115, background, "the stencil-masked child left of its mask"},
        {0, background, "between the masks: both children are cut"},
        {5, background, "the rect-masked child left of its mask"},
        {60, {30, 170, 160}, "the rect-masked child inside its mask"},
        {105, {30, 170, 160}, "the rect-masked child at its mask's right edge"},
        {115, background, "the rect-masked child right of its mask"},
    };
    for (const auto& point : kRow)
    {
        const std::vector<int> got = at(point.x, 50);
        for (size_t c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(got[c] - point.rgb[c]), 3) << point.what << ", channel " << c;
    }
    // The stencil mask's own graphic shows above and below its child.
    const std::vector<int> window = at(-60, 72);
    EXPECT_LE(std::abs(window[2] - 140), 3);
    EXPECT_NE(background, window);
}

// An overlay canvas of images filled at 0.37, a stencil-masked child, and texts in DejaVu Sans: a title with a
// shadow, a line sized by best fit, and a line cut by a rect mask.
TEST(UiPlayerRunTest, AFrameOfFilledImagesMaskedContentAndTextMatchesItsGoldenImage)
{
    ExpectUiSceneMatchesGolden("--ui-frame", "ui-frame", {"Exception", "drawn unmasked", "Font"});
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(ReadPngRgba(std::string(LUDEX_UI_GOLDEN_DIR) + "/ui-frame.png", width, height, pixels));
    // Counts the pixels of a canvas-space box (centre (128, 128)) that differ from the background.
    const uint8_t* background = &pixels[0];
    auto inked = [&](int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const size_t i = (size_t(height - 1 - (128 + y)) * size_t(width) + size_t(128 + x)) * 4;
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(pixels[i + size_t(c)]) - int(background[c])) > 8)
                    {
                        ++count;
                        break;
                    }
            }
        return count;
    };
    EXPECT_GT(inked(-100, -10, 100, 20), 400) << "the title's glyphs";
    EXPECT_GT(inked(-90, -75, 90, -55), 200) << "the best-fit line inside its box";
    EXPECT_EQ(0, inked(-120, -75, -92, -55)) << "the best-fit line left of its box";
    EXPECT_GT(inked(-60, -115, 60, -85), 100) << "the rect-masked text inside its mask";
    EXPECT_EQ(0, inked(-120, -115, -62, -85)) << "the rect-masked text left of its mask";
    EXPECT_EQ(0, inked(62, -115, 120, -85)) << "the rect-masked text right of its mask";
    EXPECT_EQ(0, inked(-5, 56, -1, 64)) << "the stencil-masked child left of its mask";
}

// Camera canvases behind a 2D collider: the raycaster that blocks by 2D colliders of every layer loses the
// button behind the collider but keeps the one beside it; one whose blocking mask leaves the collider's
// layer out, and one that does not block, still reach the buttons behind it. Hits on a camera canvas lie
// at the canvas's plane distance. A 3D collider blocks the canvas that asks for 3D blocking, and the
// camera's physics raycaster hands the tap to the collider's object instead.
TEST(UiPlayerRunTest, CollidersBeforeACameraCanvasBlockTheRaycastersThatAskForThem)
{
    char pattern[] = "/tmp/ludex-ui-blocked-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    int status = -1;
    const std::string built = UiRunProgram({LUDEX_UI_PROBE_BUNDLE_PATH, root + "/bundle", "--blocked-canvas"},
        root + "/bundle.log", status);
    ASSERT_EQ(0, status) << built;
    {
        std::ofstream script(root + "/input.txt");
        // Top-left screen points of Covered, Open, Passed, Unguarded and Hidden; the view is 256 x 256.
        script << "@5 tap 68 68\n@10 tap 188 68\n@15 tap 68 138\n@20 tap 68 208\n@25 tap 188 208\n@30 quit\n";
    }
    fs::create_directories(root + "/user");
    const std::string output = UiRunProgram(
        {LUDEX_UI_TEST_PLAYER_PATH, "--bundle", root + "/bundle", "--data-dir", root + "/user", "--frames", "100",
            "--screen", "256x256", "--api", "gles3", "--input", root + "/input.txt"},
        root + "/run.log", status);
    if (output.find("OpenGL ES") != std::string::npos && status != 0)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << output;
    ASSERT_EQ(0, status) << output;
    const char* const expected[] = {
        "ui button Open clicked at (188, 188), click 1; hit depth 1, index 0, distance 5,",
        "ui button Passed clicked at (68, 118), click 1;",
        "ui button Unguarded clicked at (68, 48), click 1;",
        "tap target clicked at (188, 48) count 1",
    };
    size_t at = 0;
    for (const char* line : expected)
    {
        at = output.find(line, at);
        ASSERT_NE(std::string::npos, at) << line << "\n" << output;
    }
    EXPECT_EQ(0u, UiCountOf(output, "ui button Covered")) << output;
    EXPECT_EQ(0u, UiCountOf(output, "ui button Hidden")) << output;
    EXPECT_EQ(1u, UiCountOf(output, "tap target clicked")) << output;
    EXPECT_EQ(3u, UiCountOf(output, "ui button "));
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// Buttons on a world-space canvas are hit through the rays of its event camera: a tap at the centre of the
// view clicks "Centre" at the canvas's distance from the camera, one up and right of it "Corner", and one off
// the canvas nothing.
TEST(UiPlayerRunTest, AWorldSpaceCanvasIsClickedThroughItsCamerasRays)
{
    char pattern[] = "/tmp/ludex-ui-world-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    int status = -1;
    const std::string built = UiRunProgram({LUDEX_UI_PROBE_BUNDLE_PATH, root + "/bundle", "--world-canvas"},
        root + "/bundle.log", status);
    ASSERT_EQ(0, status) << built;
    {
        std::ofstream script(root + "/input.txt");
        // Top-left screen points; the view is 256 x 256 and the board's 2 units span about 44 pixels.
        script << "@5 tap 128 128\n@10 tap 146 110\n@15 tap 20 20\n@20 quit\n";
    }
    fs::create_directories(root + "/user");
    const std::string output = UiRunProgram(
        {LUDEX_UI_TEST_PLAYER_PATH, "--bundle", root + "/bundle", "--data-dir", root + "/user", "--frames", "60",
            "--screen", "256x256", "--api", "gles3", "--input", root + "/input.txt"},
        root + "/run.log", status);
    if (output.find("OpenGL ES") != std::string::npos && status != 0)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << output;
    ASSERT_EQ(0, status) << output;
    size_t at = output.find("ui button Centre clicked at (128, 128), click 1; hit depth 0, index 0, distance 10,");
    ASSERT_NE(std::string::npos, at) << output;
    EXPECT_NE(std::string::npos, output.find("ui button Corner clicked at (146, 146), click 1;", at)) << output;
    EXPECT_EQ(2u, UiCountOf(output, "ui button ")) << output;
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// Two focused input fields in DejaVu Sans on an overlay canvas: "Caret" with a red caret 3 wide after its
// text, "Selection" with four characters behind the selection colour.
TEST(UiPlayerRunTest, TheInputFieldsCaretAndSelectionMatchTheirGoldenImage)
{
    ExpectUiSceneMatchesGolden("--input-fields", "input-fields", {"Exception", "Font"});
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(ReadPngRgba(std::string(LUDEX_UI_GOLDEN_DIR) + "/input-fields.png", width, height, pixels));
    auto at = [&](int x, int y) {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    auto near = [](const std::vector<int>& got, const std::vector<int>& want) {
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(got[c] - want[c]) > 3)
                return false;
        return true;
    };
    // The caret's row (the upper field's middle, 40 above the centre) holds exactly three red pixels.
    int red = 0;
    for (int x = 0; x < width; ++x)
        red += near(at(x, 90), {255, 0, 0}) ? 1 : 0;
    EXPECT_EQ(3, red);
    // The selection's colour (168, 206, 255) at 192/255 over the background, above the glyphs of "elec".
    const std::vector<int> background = at(5, 5);
    std::vector<int> blend(3);
    const int selection[3] = {168, 206, 255};
    for (size_t c = 0; c < 3; ++c)
        blend[c] = int(std::lround(background[c] + (selection[c] - background[c]) * 192.0 / 255.0));
    EXPECT_TRUE(near(at(40, 159), blend));
    EXPECT_TRUE(near(at(20, 159), background)) << "the unselected \"S\"";
    EXPECT_TRUE(near(at(110, 159), background)) << "the unselected \"tion\"";
}
