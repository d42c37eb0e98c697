// The player with its device on the render thread: the sprite scene rendered with the real device
// on the main thread, behind the client on the main thread and behind the client on the render
// thread gives the same bytes in every presented frame; and the game, from its loading screen
// through its menus into a stunt scene, runs there without a data race (the race detector's player
// in the tsan build).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/ProgramRun.h"
#include "Tools/ContentBuilder/SpriteScene.h"

#if !defined(LUDEX_PLAYER_PATH) || !defined(LUDEX_CONTENT_BUILDER_PATH)
#error "the player and content builder paths come from the build"
#endif

namespace
{
    namespace fs = std::filesystem;

    std::string ReadWholeFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    class ThreadedPlayerConcurrent : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Mesa rasterises on the thread that draws: its own worker threads synchronise in ways the
            // race detector cannot see, and the frames do not depend on them.
            const char* threads = std::getenv("LP_NUM_THREADS");
            m_SavedThreads = threads != nullptr ? threads : "";
            m_HadThreads = threads != nullptr;
            setenv("LP_NUM_THREADS", "0", 1);
            m_Root = fs::temp_directory_path() / ("ludex-threaded-player-" + std::to_string(getpid()));
            fs::create_directories(m_Root);
        }
        void TearDown() override
        {
            std::error_code ignored;
            fs::remove_all(m_Root, ignored);
            if (m_HadThreads)
                setenv("LP_NUM_THREADS", m_SavedThreads.c_str(), 1);
            else
                unsetenv("LP_NUM_THREADS");
        }
        fs::path m_Root;
        std::string m_SavedThreads;
        bool m_HadThreads = false;
    };

    TEST_F(ThreadedPlayerConcurrent, SpriteSceneFramesAreTheSameInEveryThreadingMode)
    {
        const std::string bundle = (m_Root / "bundle").string();
        std::string log;
        ASSERT_EQ(0,
            RunProgramToFile({LUDEX_CONTENT_BUILDER_PATH, "--out", bundle, "--sprite-scene"},
                (m_Root / "builder.log").string(), &log))
            << log;
        struct Mode
        {
            const char* option;
            const char* line;
        };
        const Mode modes[] = {{"-force-gfx-direct", nullptr},
            {"-force-gfx-st", "GfxDevice: creating device client; threaded=0"},
            {"-force-gfx-mt", "GfxDevice: creating device client; threaded=1"}};
        const std::string size = std::to_string(SpriteScene::kScreenSize);
        const int kFrames = 4;
        std::vector<std::string> frames[3];
        for (int m = 0; m < 3; ++m)
        {
            SCOPED_TRACE(modes[m].option);
            const fs::path shots = m_Root / ("shots-" + std::to_string(m));
            fs::create_directories(shots);
            ASSERT_EQ(0,
                RunProgramToFile(
                    {LUDEX_PLAYER_PATH, "--bundle", bundle, "--frames", std::to_string(kFrames), "--screen",
                        size + "x" + size, "--screenshot", (shots / "f%04d.png").string(), "--verbose", "--",
                        modes[m].option},
                    (m_Root / "player.log").string(), &log))
                << log;
            if (log.find("OPENGL LOG: Creating OpenGL ES") == std::string::npos)
            {
                GTEST_SKIP() << "no OpenGL ES device on this machine: " << log;
            }
            if (modes[m].line != nullptr)
            {
                EXPECT_NE(std::string::npos, log.find(modes[m].line)) << log;
            }
            // Every presented frame is written (the start's second, the display link's and the
            // pause's), the start's suppressed first frame is not.
            for (const auto& entry : fs::directory_iterator(shots))
                frames[m].push_back(entry.path().filename().string() + ":" + ReadWholeFile(entry.path()));
            std::sort(frames[m].begin(), frames[m].end());
            EXPECT_EQ(size_t(kFrames + 2), frames[m].size());
        }
        EXPECT_TRUE(frames[0] == frames[1]) << "the client on the main thread draws other frames";
        EXPECT_TRUE(frames[0] == frames[2]) << "the render thread draws other frames";
        // The scene is drawn, not only cleared: the frames hold more than one colour.
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        ASSERT_TRUE(ReadPngRgba((m_Root / "shots-2" / "f0002.png").string(), width, height, pixels));
        size_t differing = 0;
        for (size_t i = 4; i < pixels.size(); i += 4)
            differing += pixels[i] != pixels[0] || pixels[i + 1] != pixels[1] || pixels[i + 2] != pixels[2];
        EXPECT_GT(differing, pixels.size() / 16);
    }

    // The loading screen, the shop opened and closed on the home screen (its canvas goes while the
    // render thread still draws it), the stunt scene and its launch texts (new glyphs grow the font
    // texture while the render thread binds textures).
    TEST_F(ThreadedPlayerConcurrent, TheGameFromItsMenusIntoAStuntSceneRunsWithoutARace)
    {
        const std::string bundle = (m_Root / "bundle").string();
        std::string log;
        ASSERT_EQ(0,
            RunProgramToFile({LUDEX_CONTENT_BUILDER_PATH, "--out", bundle}, (m_Root / "builder.log").string(), &log))
            << log;
        const fs::path script = m_Root / "input.txt";
        std::ofstream(script) << "@310 tap 265 957\n@330 tap 105 1264\n@345 tap 375 787\n@390 tap 375 997\n"
                                 "@405 tap 375 667\n";
        const fs::path data = m_Root / "data";
        fs::create_directories(data);
        const int status = RunProgramToFile(
            {LUDEX_PLAYER_PATH, "--bundle", bundle, "--data-dir", data.string(), "--frames", "420", "--input",
                script.string(), "--verbose", "--", "-force-gfx-mt"},
            (m_Root / "player.log").string(), &log);
        const size_t race = log.find("WARNING: ThreadSanitizer");
        EXPECT_EQ(std::string::npos, race) << log.substr(race == std::string::npos ? 0 : race, 8000);
        ASSERT_EQ(0, status) << log.substr(0, 8000);
        if (log.find("OPENGL LOG: Creating OpenGL ES") == std::string::npos)
        {
            GTEST_SKIP() << "no OpenGL ES device on this machine";
        }
        EXPECT_NE(std::string::npos, log.find("GfxDevice: creating device client; threaded=1"));
        EXPECT_NE(std::string::npos, log.find("Launch with power")) << "the script did not reach the launch";
    }
}
