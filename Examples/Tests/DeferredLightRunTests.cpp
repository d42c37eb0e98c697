// A user's scene drawn by a deferred camera, end to end: the content builder writes the bundle (the deferred
// shaders, the built-in light volumes), the player plays it headless, and the frame of a small point light lit
// through its volume mesh over the G-buffer matches the stored golden. LUDEX_UPDATE_GOLDEN=1 rewrites it (look at
// it before committing).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/GoldenImage.h"
#include "Testing/ProgramRun.h"

namespace
{
    namespace fs = std::filesystem;

    // A floor, a block and a ball, and a lamp whose range covers a part of the view only.
    const char* const kDeferredScene =
        "lighting ambient=1c2030\n"
        "material Floor color=b4b8c2 @floor\n"
        "material Block color=4f8fd0 @block\n"
        "material Ball color=ff8c33 @ball\n"
        "camera sky=101418 fov=50 near=0.5 far=30 y=3 z=-6 rotation=25,0,0 path=deferred\n"
        "node Floor scale=10,1,10\n"
        "  renderer mesh=plane material=@floor\n"
        "node Block x=-1.8 y=0.5 rotation=0,30,0\n"
        "  renderer mesh=cube material=@block\n"
        "node Ball x=0.3 y=0.5 z=0.4\n"
        "  renderer mesh=sphere material=@ball\n"
        "node Lamp x=1.1 y=0.7 z=-0.6\n"
        "  light type=point color=ffd0a0 intensity=1.5 range=2.5\n";

    int Brightness(const std::vector<uint8_t>& pixels, int width, int x, int y)
    {
        const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return p[0] + p[1] + p[2];
    }
}

TEST(DeferredLightRunTest, ASmallPointLightLightsTheSceneThroughItsVolumeAsStored)
{
    const fs::path root = fs::temp_directory_path() / ("ludex-deferred-light-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "content" / "Scenes");
    std::ofstream(root / "content" / "Scenes.content", std::ios::binary) << "scene Main\n";
    std::ofstream(root / "content" / "Scenes" / "Main.content", std::ios::binary) << kDeferredScene;
    std::string log;
    ASSERT_EQ(0,
        RunProgramToFile(
            {LUDEX_CONTENT_BUILDER_PATH, "--out", (root / "bundle").string(), "--content", (root / "content").string()},
            (root / "builder.log").string(), &log))
        << log;
    // The exit status covers the player's shutdown too.
    ASSERT_EQ(0,
        RunProgramToFile(
            {LUDEX_PLAYER_PATH, "--bundle", (root / "bundle").string(), "--data-dir", root.string(), "--frames", "3",
                "--screen", "160x120", "--screenshot", (root / "f%04d.png").string(), "--screenshot-every", "3"},
            (root / "player.log").string(), &log))
        << log;
    if (log.find("OPENGL LOG: Creating OpenGL ES") == std::string::npos)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << log;
    // Every shader and built-in mesh the deferred path asks for is in the bundle.
    for (const char* fault : {"could not be loaded", "passes", "Unsupported", "Error"})
        EXPECT_EQ(std::string::npos, log.find(fault)) << fault << " in " << log;

    const std::string frame = (root / "f0003.png").string();
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(ReadPngRgba(frame, width, height, pixels)) << log;
    // The floor under the lamp is lit; its far corner, out of the lamp's range, has the ambient only.
    EXPECT_GT(Brightness(pixels, width, 100, 70), Brightness(pixels, width, 20, 110) + 100);
    std::string report;
    const GoldenResult result = CompareWithGolden(frame,
        std::string(LudexTestSourcePath("Examples/Tests/Golden")) + "/deferred-point-light.png", 3, report);
    EXPECT_TRUE(result == GoldenResult::kMatches || result == GoldenResult::kRewritten)
        << report << "; the frames are kept under " << root;
    if (!HasFailure())
        fs::remove_all(root);
}
