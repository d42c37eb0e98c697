// The content builder's particle burst (seeded, coloured over lifetime) rendered by the player on
// Mesa's OpenGL ES at 256 x 256 and compared with the stored golden image within a small per-channel
// tolerance. The golden image is rewritten only when LUDEX_UPDATE_GOLDEN=1 is set (see docs/particles.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Testing/ProgramRun.h"
#include "Tools/ContentBuilder/ParticleScene.h"

#if !defined(LUDEX_PLAYER_PATH) || !defined(LUDEX_CONTENT_BUILDER_PATH) || !defined(LUDEX_GOLDEN_DIR)
#error "the player, content builder and golden folder paths come from the build"
#endif

namespace
{
    namespace fs = std::filesystem;

    // Runs the content builder and then the player as child processes in a folder of this test's
    // own, decodes one screenshot and compares it with the golden image byte by byte. Each process
    // writes a log, which ReadParticleGoldenLog returns for the failure messages, or as an empty
    // text if it cannot be opened. The player's log also decides whether there was a device to
    // draw with. A run either compares or rewrites the golden image, and a rewrite ends as
    // skipped, not passed.
    std::string ReadParticleGoldenLog(const std::string& path)
    {
        std::string text;
        if (FILE* file = std::fopen(path.c_str(), "rb"))
        {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
                text.append(buffer, n);
            std::fclose(file);
        }
        return text;
    }

    class ParticleSceneGoldenTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The process id keeps test processes running at the same time out of each other's
            // folders.
            m_Root = fs::temp_directory_path() / ("ludex-particle-golden-" + std::to_string(getpid()));
            // Creates m_Root as well. The player does not create the screenshot folder: it ends
            // with status 1 if that is missing.
            fs::create_directories(m_Root / "shots");
        }
        void TearDown() override
        {
            // With an error code remove_all reports a failed removal there instead of throwing out
            // of TearDown.
            std::error_code ignored;
            fs::remove_all(m_Root, ignored);
        }
        fs::path m_Root;
    };
}

TEST_F(ParticleSceneGoldenTest, TheParticleBurstMatchesItsGoldenImage)
{
    const std::string bundle = (m_Root / "bundle").string();
    const std::string builderLog = (m_Root / "builder.log").string();
    ASSERT_EQ(0, RunProgramToFile({LUDEX_CONTENT_BUILDER_PATH, "--out", bundle, "--particle-scene"}, builderLog))
        << ReadParticleGoldenLog(builderLog);
    const std::string size = std::to_string(ParticleScene::kScreenSize);
    const std::string playerLog = (m_Root / "player.log").string();
    ASSERT_EQ(0,
        RunProgramToFile({LUDEX_PLAYER_PATH, "--bundle", bundle, "--frames", "6", "--screen", size + "x" + size,
                             "--screenshot", (m_Root / "shots/f%04d.png").string()},
            playerLog))
        << ReadParticleGoldenLog(playerLog);
    const std::string log = ReadParticleGoldenLog(playerLog);
    // Without a device the player still ends with status 0 but writes no screenshot, so this must
    // come before the file is read.
    if (log.find("OPENGL LOG: Creating OpenGL ES") == std::string::npos)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << log;

    // Numbering starts at 1 with a frame from the launch, as the player's process tests count
    // them, so this is the fifth display-link frame and not the run's last image.
    const std::string shot = (m_Root / "shots/f0006.png").string();
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(ReadPngRgba(shot, width, height, pixels)) << log;
    ASSERT_EQ(ParticleScene::kScreenSize, width);
    ASSERT_EQ(ParticleScene::kScreenSize, height);

    const std::string golden = std::string(LUDEX_GOLDEN_DIR) + "/particle-burst.png";
    const char* update = std::getenv("LUDEX_UPDATE_GOLDEN");
    // Reached only after the size checks, so a frame of the wrong size cannot become the golden
    // image.
    if (update != nullptr && std::strcmp(update, "1") == 0)
    {
        fs::create_directories(LUDEX_GOLDEN_DIR);
        fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "the golden image was rewritten: " << golden;
    }
    int goldenWidth = 0, goldenHeight = 0;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(ReadPngRgba(golden, goldenWidth, goldenHeight, expected)) << golden;
    // Equal sizes make both buffers equally long, which the loop relies on when it indexes
    // expected by the positions of pixels.
    ASSERT_EQ(width, goldenWidth);
    ASSERT_EQ(height, goldenHeight);
    // Each channel within 3 of the golden; rasterisation differences stay far below that.
    int worst = 0;
    size_t worstAt = 0, off = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        const int difference = std::abs(int(pixels[i]) - int(expected[i]));
        // A difference of 3 still passes, 4 counts. This counts channels, not pixels, so one pixel
        // can add up to four.
        if (difference > 3)
            ++off;
        if (difference > worst)
        {
            worst = difference;
            worstAt = i;
        }
    }
    // Four bytes make a pixel, row after row. At a width of 256, worstAt 1030 is pixel 257, so (1,
    // 1), channel 2.
    EXPECT_EQ(0u, off)
        << "largest difference " << worst << " at pixel (" << (worstAt / 4) % size_t(width) << ", "
        << (worstAt / 4) / size_t(width) << ") channel " << worstAt % 4 << "; the frame is kept at " << shot;
    // TearDown deletes m_Root with the screenshot in it, so a copy goes outside. The check above
    // is not fatal, which lets a failing run get here.
    if (off != 0)
        fs::copy_file(shot, fs::temp_directory_path() / "particle-burst-actual.png",
            fs::copy_options::overwrite_existing);
}
