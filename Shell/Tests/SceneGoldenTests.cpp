// The content builder's small scenes rendered by the player on Mesa's OpenGL ES and compared with their
// stored golden images within a small per-channel tolerance. The golden images are rewritten only when
// LUDEX_UPDATE_GOLDEN=1 is set (see docs/sprites.md and docs/particles.md).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Testing/GoldenImage.h"
#include "Testing/ProgramRun.h"
#include "Tools/ContentBuilder/ParticleScene.h"
#include "Tools/ContentBuilder/SpriteScene.h"

#if !defined(LUDEX_PLAYER_PATH) || !defined(LUDEX_CONTENT_BUILDER_PATH) || !defined(LUDEX_GOLDEN_DIR)
#error "the player, content builder and golden folder paths come from the build"
#endif

namespace
{
    namespace fs = std::filesystem;

    std::string ReadGoldenLog(const std::string& path)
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

    struct GoldenScene
    {
        const char* builderFlag;
        int screenSize;
        int frames;  // the last frame is the one compared
        const char* golden;
    };

    class SceneGoldenTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Root = fs::temp_directory_path() / ("ludex-scene-golden-" + std::to_string(getpid()));
            fs::create_directories(m_Root / "shots");
        }
        void TearDown() override
        {
            std::error_code ignored;
            fs::remove_all(m_Root, ignored);
        }

        // Builds the scene, plays it and compares its last frame (each channel within 3 of the golden;
        // rasterisation differences stay far below that).
        void ExpectSceneMatchesGolden(const GoldenScene& scene)
        {
            const std::string bundle = (m_Root / "bundle").string();
            const std::string builderLog = (m_Root / "builder.log").string();
            ASSERT_EQ(0, RunProgramToFile({LUDEX_CONTENT_BUILDER_PATH, "--out", bundle, scene.builderFlag}, builderLog))
                << ReadGoldenLog(builderLog);
            const std::string size = std::to_string(scene.screenSize);
            const std::string playerLog = (m_Root / "player.log").string();
            ASSERT_EQ(0,
                RunProgramToFile(
                    {LUDEX_PLAYER_PATH, "--bundle", bundle, "--frames", std::to_string(scene.frames), "--screen",
                        size + "x" + size, "--screenshot", (m_Root / "shots/f%04d.png").string()},
                    playerLog))
                << ReadGoldenLog(playerLog);
            const std::string log = ReadGoldenLog(playerLog);
            if (log.find("OPENGL LOG: Creating OpenGL ES") == std::string::npos)
                GTEST_SKIP() << "no OpenGL ES device on this machine: " << log;
            EXPECT_EQ(std::string::npos, log.find("Incomplete mesh data")) << log;

            char name[32];
            std::snprintf(name, sizeof(name), "shots/f%04d.png", scene.frames);
            const std::string shot = (m_Root / name).string();
            int width = 0, height = 0;
            std::vector<uint8_t> pixels;
            ASSERT_TRUE(ReadPngRgba(shot, width, height, pixels)) << log;
            ASSERT_EQ(scene.screenSize, width);
            ASSERT_EQ(scene.screenSize, height);

            std::string report;
            const GoldenResult result = CompareWithGolden(shot,
                std::string(LUDEX_GOLDEN_DIR) + "/" + scene.golden + ".png", 3, report);
            if (result == GoldenResult::kRewritten)
                GTEST_SKIP() << report;
            EXPECT_EQ(GoldenResult::kMatches, result) << report;
            if (result != GoldenResult::kMatches)
                fs::copy_file(shot, fs::temp_directory_path() / (std::string(scene.golden) + "-actual.png"),
                    fs::copy_options::overwrite_existing);
        }

        fs::path m_Root;
    };
}

TEST_F(SceneGoldenTest, TheSpriteSceneMatchesItsGoldenImage)
{
    ExpectSceneMatchesGolden({"--sprite-scene", SpriteScene::kScreenSize, 2, "sprite-scene"});
}

// The particle burst is seeded and coloured over its lifetime.
TEST_F(SceneGoldenTest, TheParticleBurstMatchesItsGoldenImage)
{
    ExpectSceneMatchesGolden({"--particle-scene", ParticleScene::kScreenSize, 6, "particle-burst"});
}
