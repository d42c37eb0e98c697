// The lit cube example end to end: the content builder writes its bundle from Examples/LitCube, the player plays it
// headless into PNG frames that match the stored goldens (the cube falling with the sun's shadow under it, landed,
// the camera turned; the lamp casts its shadows too), and a second run with another number of job workers gives
// the same bytes. LUDEX_UPDATE_GOLDEN=1
// rewrites the goldens (look at them before committing).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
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

    constexpr int kFrames = 60;
    constexpr int kEvery = 10;

    std::string LitCubeFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    struct CubeRun
    {
        int status = -1;
        std::string log;
        std::string stats;
        std::map<std::string, std::string> frames;
    };

    class LitCubeRunTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Root = fs::temp_directory_path() / ("ludex-lit-cube-" + std::to_string(getpid()));
            fs::remove_all(m_Root);
            fs::create_directories(m_Root);
        }

        // 60 frames (2 s at the engine's 30 a second) at 160 x 120, every tenth written.
        CubeRun Play(const std::string& name, int workers)
        {
            CubeRun run;
            const fs::path shots = m_Root / name;
            fs::create_directories(shots);
            const std::string stats = (m_Root / (name + "-stats.txt")).string();
            run.status = RunProgramToFile(
                {LUDEX_PLAYER_PATH, "--bundle", (m_Root / "bundle").string(), "--data-dir", m_Root.string(), "--frames",
                    std::to_string(kFrames), "--screen", "160x120", "--random-seed", "0", "--screenshot",
                    (shots / "f%04d.png").string(), "--screenshot-every", std::to_string(kEvery), "--frame-stats",
                    stats, "--", "-job-worker-count", std::to_string(workers)},
                (m_Root / (name + ".log")).string(), &run.log);
            run.stats = LitCubeFile(stats);
            for (const fs::directory_entry& entry : fs::directory_iterator(shots))
                run.frames[entry.path().filename().string()] = LitCubeFile(entry.path());
            return run;
        }

        fs::path m_Root;
    };

    TEST_F(LitCubeRunTest, TheCubeFallsLandsAndCastsItsShadowAsStoredAndReplaysByteForByte)
    {
        std::string builderLog;
        ASSERT_EQ(0,
            RunProgramToFile({LUDEX_CONTENT_BUILDER_PATH, "--out", (m_Root / "bundle").string(), "--content",
                                 LudexTestSourcePath("Examples/LitCube")},
                (m_Root / "builder.log").string(), &builderLog))
            << builderLog;
        const CubeRun first = Play("one", 1);
        ASSERT_EQ(0, first.status) << first.log;
        if (first.log.find("OPENGL LOG: Creating OpenGL ES") == std::string::npos)
            GTEST_SKIP() << "no OpenGL ES device on this machine: " << first.log;
        // Nothing logged a fault: no script raised, no shader failed, no temporary memory outlived its frames.
        for (const char* fault : {"Exception", "JobTempAlloc", "not available in shader blob", "Error"})
            EXPECT_EQ(std::string::npos, first.log.find(fault)) << fault << " in " << first.log;
        // The script's Debug.Log is one line, without its caller's stack.
        const std::string logLine = "LitCube: the camera circles the cube\n";
        const size_t logged = first.log.find(logLine);
        ASSERT_NE(std::string::npos, logged) << first.log;
        EXPECT_EQ(std::string::npos, first.log.find(logLine, logged + 1)) << first.log;
        EXPECT_NE(0u, first.log.compare(logged + logLine.size(), 8, "LudexEng")) << first.log;
        EXPECT_EQ(std::string::npos, first.log.find("CameraDolly:Start()")) << first.log;
        // Each frame draws the cube (12 triangles) and the floor (2) once into the sun's shadow map, 8 times into the
        // faces of the lamp's cube that see them, then once lit by the sun and once more lit by the lamp.
        EXPECT_NE(std::string::npos, first.stats.find("frame 60: draws 14 batches 14 primitives 78 ")) << first.stats;

        for (const auto& [frame, golden] : {std::pair<const char*, const char*>{"f0010.png", "falling.png"},
                 {"f0030.png", "landed.png"}, {"f0060.png", "turned.png"}})
        {
            std::string report;
            const GoldenResult result = CompareWithGolden((m_Root / "one" / frame).string(),
                std::string(LudexTestSourcePath("Examples/LitCube/Tests/Golden")) + "/" + golden, 3, report);
            EXPECT_TRUE(result == GoldenResult::kMatches || result == GoldenResult::kRewritten)
                << golden << ": " << report << "; the frames are kept under " << m_Root;
        }

        const CubeRun second = Play("four", 4);
        ASSERT_EQ(0, second.status) << second.log;
        ASSERT_EQ(size_t(kFrames / kEvery), first.frames.size());
        ASSERT_EQ(first.frames.size(), second.frames.size());
        for (const auto& [name, bytes] : first.frames)
            EXPECT_TRUE(second.frames.count(name) && bytes == second.frames.at(name))
                << name << " differs between 1 and 4 job workers";
        // Kept for a look when something differs.
        if (!HasFailure())
            fs::remove_all(m_Root);
    }
}
