// The content builder's small scenes rendered by the player on Mesa's OpenGL ES and compared with their
// stored golden images within a small per-channel tolerance. The golden images are rewritten only when
// LUDEX_UPDATE_GOLDEN=1 is set (see docs/sprites.md and docs/particles.md).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "LudexTestPaths.h"
#include "Shell/Tests/ScenePlayTestSupport.h"
#include "Testing/GoldenImage.h"
#include "Tools/ContentBuilder/ParticleScene.h"
#include "Tools/ContentBuilder/SpriteScene.h"

#if !defined(LUDEX_GOLDEN_DIR)
#error "the golden folder path comes from the build"
#endif

namespace
{
    namespace fs = std::filesystem;

    struct GoldenScene
    {
        const char* builderFlag;
        int screenSize;
        int frames;  // the last frame is the one compared
        const char* golden;
    };

    class SceneGoldenTest : public ScenePlayTest
    {
    protected:
        SceneGoldenTest() : ScenePlayTest("ludex-scene-golden-") {}

        // Builds the scene, plays it and compares its last frame (each channel within 3 of the golden;
        // rasterisation differences stay far below that).
        void ExpectSceneMatchesGolden(const GoldenScene& scene)
        {
            std::string log;
            BuildAndPlay(scene.builderFlag, scene.screenSize, scene.frames, log);
            if (IsSkipped() || HasFatalFailure())
                return;
            EXPECT_EQ(std::string::npos, log.find("Incomplete mesh data")) << log;

            const std::string shot = Shot(scene.frames);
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

// Stretched along their velocities and drawn far to near: the overlaps show the order.
TEST_F(SceneGoldenTest, SortedStretchedParticlesMatchTheirGoldenImage)
{
    ExpectSceneMatchesGolden({"--particle-sorted-scene", ParticleScene::kScreenSize, 6, "particle-sorted-stretched"});
}

// Particles that died at 0.3 s leave trails that shrink towards where they died.
TEST_F(SceneGoldenTest, ParticleTrailsOutliveTheirParticles)
{
    ExpectSceneMatchesGolden({"--particle-trail-scene", ParticleScene::kScreenSize, 9, "particle-trails"});
}

// The burst pushed right by a force and held to a speed limit; size and colour follow the speed.
TEST_F(SceneGoldenTest, ParticlesPushedLimitedAndColouredBySpeedMatchTheirGoldenImage)
{
    ExpectSceneMatchesGolden({"--particle-modules-scene", ParticleScene::kScreenSize, 8, "particle-modules"});
}
