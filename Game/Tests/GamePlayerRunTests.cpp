// The game's persistent data and loading overlay in the real player: two runs of the test player
// on one data folder, headless on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Testing/ProgramRun.h"

namespace
{
    namespace fs = std::filesystem;

    struct RunResult
    {
        int status = -1;
        std::string output;  // standard output and error together
    };

    RunResult RunProgram(const std::vector<std::string>& arguments, const std::string& outputFile)
    {
        RunResult result;
        result.status = RunProgramToFile(arguments, outputFile, &result.output);
        return result;
    }

    // The numbers after "at " on the lines that start with the prefix.
    std::vector<double> TimesOf(const std::string& output, const std::string& prefix)
    {
        std::vector<double> times;
        std::istringstream lines(output);
        std::string line;
        while (std::getline(lines, line))
        {
            const size_t start = line.find(prefix);
            if (start == std::string::npos)
                continue;
            const size_t at = line.find(" at ", start);
            if (at != std::string::npos)
                times.push_back(std::atof(line.c_str() + at + 4));
        }
        return times;
    }

    std::vector<int> DotCounts(const std::string& output)
    {
        std::vector<int> counts;
        std::regex dots("dots (\\d) at");
        for (auto it = std::sregex_iterator(output.begin(), output.end(), dots); it != std::sregex_iterator(); ++it)
            counts.push_back(std::stoi((*it)[1]));
        return counts;
    }

    class GamePlayerRunTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            char pattern[] = "/tmp/ludex-game-run-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(pattern));
            m_Root = pattern;
        }
        void TearDown() override
        {
            std::error_code ignored;
            fs::remove_all(m_Root, ignored);
        }
        std::string m_Root;
    };
}

TEST_F(GamePlayerRunTest, PersistentDataRoundTripsAcrossRunsAndTheOverlayKeepsItsMinimumTime)
{
    const std::string bundle = m_Root + "/bundle";
    const RunResult built = RunProgram({LUDEX_GAME_PROBE_BUNDLE_PATH, bundle}, m_Root + "/bundle.log");
    ASSERT_EQ(0, built.status) << built.output;
    const std::string data = m_Root + "/user";
    fs::create_directories(data);
    auto run = [&](const char* log) {
        return RunProgram(
            {LUDEX_GAME_TEST_PLAYER_PATH, "--bundle", bundle, "--data-dir", data, "--frames", "6000", "--api", "none"},
            m_Root + "/" + log);
    };

    const RunResult first = run("first.log");
    ASSERT_EQ(0, first.status) << first.output;
    EXPECT_NE(std::string::npos,
        first.output.find("loaded: coins=0 gifts=10 counterB=0 music=1 effects=1 float=0.50 credit=0 adsOff=0"))
        << first.output;
    EXPECT_NE(std::string::npos, first.output.find("promotion shown: 0")) << first.output;

    // The overlay: dots 1, 2, 3, 1, ... every 0.5 s, and the scene's activation allowed no sooner than
    // its minimum time (5 s), and once both that time has passed and the load is ready, within one
    // more 0.5 s step, the end of a frame and the closing 0.1 s. (The load runs on its own thread, so
    // how much of the player's clock the load and the switch take varies.)
    const std::vector<double> began = TimesOf(first.output, "overlay began");
    const std::vector<double> ready = TimesOf(first.output, "load ready");
    const std::vector<double> allowed = TimesOf(first.output, "activation allowed");
    const std::vector<double> switched = TimesOf(first.output, "scene switched");
    const std::vector<double> dotTimes = TimesOf(first.output, "dots ");
    ASSERT_EQ(1u, began.size()) << first.output;
    ASSERT_EQ(1u, ready.size()) << first.output;
    ASSERT_EQ(1u, allowed.size()) << first.output;
    ASSERT_EQ(1u, switched.size()) << first.output;
    EXPECT_GE(allowed[0] - began[0], 5.0) << first.output;
    const double due = std::max(began[0] + 5.0, ready[0]);
    EXPECT_LE(allowed[0] - due, 0.5 + 0.1 + 3.0 / 30) << first.output;
    EXPECT_GE(switched[0], allowed[0]) << first.output;
    const std::vector<int> counts = DotCounts(first.output);
    ASSERT_GE(counts.size(), 10u) << first.output;
    for (size_t i = 0; i < counts.size(); ++i)
        EXPECT_EQ(int(i % 3) + 1, counts[i]) << i;
    // Each 0.5 s wait ends on the first frame at or past it (30 frames a second here).
    for (size_t i = 1; i < dotTimes.size(); ++i)
    {
        EXPECT_GE(dotTimes[i] - dotTimes[i - 1], 0.5 - 1e-3) << i;
        EXPECT_LE(dotTimes[i] - dotTimes[i - 1], 0.5 + 2.0 / 30) << i;
    }
    // The data kept across the scene load has the run's changes.
    EXPECT_NE(std::string::npos, first.output.find("gifts=9 counterB=1")) << first.output;

    const RunResult second = run("second.log");
    ASSERT_EQ(0, second.status) << second.output;
    EXPECT_NE(std::string::npos,
        second.output.find("loaded: coins=150 gifts=9 counterB=1 music=0 effects=1 float=0.75 credit=0 adsOff=0"))
        << second.output;
}
