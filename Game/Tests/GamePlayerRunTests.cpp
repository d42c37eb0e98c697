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

namespace
{
    // The lines of the attempt's log (the probe's and the game's own), in order.
    std::vector<std::string> AttemptLines(const std::string& output)
    {
        static const char* const kPrefixes[] = {"attempt ", "tap: ", "meter ", "figure ",
            "launched: ", "left the ground", "landed", "damage ", "slow motion ", "countdown ",
            "scored: ", "restart: ", "Launch with power "};
        std::vector<std::string> lines;
        std::istringstream in(output);
        std::string line;
        while (std::getline(in, line))
            for (const char* prefix : kPrefixes)
                if (line.rfind(prefix, 0) == 0)
                {
                    lines.push_back(line);
                    break;
                }
        return lines;
    }

    std::vector<std::string> LinesStarting(const std::vector<std::string>& lines, const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    std::string Joined(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }
}

// One attempt from a bundle the content builder writes: the scene's script fields, set by the writer
// and read back by the player, reach the other scripts and the engine objects they name; a tap starts
// the power meter, which swings past both ends, and a tap at full bar launches with power 1. A second
// run with the same input gives the same log.
TEST_F(GamePlayerRunTest, AnAttemptPlaysFromTheBundleAndRepeatsBitForBit)
{
    const std::string bundle = m_Root + "/bundle";
    const RunResult built = RunProgram({LUDEX_GAME_PROBE_BUNDLE_PATH, bundle, "attempt"}, m_Root + "/bundle.log");
    ASSERT_EQ(0, built.status) << built.output;
    const std::string input = m_Root + "/input.txt";
    {
        std::ofstream script(input);
        script << "@20 tap 100 100\n@123 tap 100 100\n@150 quit\n";
    }
    auto run = [&](const char* name) {
        const std::string data = m_Root + "/" + name;
        fs::create_directories(data);
        return RunProgram(
            {LUDEX_GAME_TEST_PLAYER_PATH, "--bundle", bundle, "--data-dir", data, "--frames", "200", "--fps", "30",
                "--api", "none", "--input", input},
            m_Root + "/" + name + ".log");
    };
    const RunResult first = run("first");
    ASSERT_EQ(0, first.status) << first.output;
    const std::vector<std::string> lines = AttemptLines(first.output);
    const std::string log = Joined(lines);

    // Every reference the writer set reaches the live object of the other script or the engine object.
    EXPECT_NE(std::string::npos,
        log.find("attempt wired: controller=1 session=1 board=1 slow=1 levels=1 start=1 prefab=1 follow=1"))
        << first.output;
    EXPECT_NE(std::string::npos, log.find("attempt start: -6 -3.20000005 force 700 period 1")) << log;
    EXPECT_NE(std::string::npos, log.find("figure spawned at -6 -3.20000005")) << log;

    // The meter rises past 1.15, jumps back to 1 and falls past -0.15, jumps to 0; the bar stays in 0..1.
    std::vector<double> fills;
    for (const std::string& line : LinesStarting(lines, "meter "))
    {
        double fill = 0, shown = 0;
        ASSERT_EQ(2, std::sscanf(line.c_str(), "meter %lf %lf", &fill, &shown)) << line;
        EXPECT_GE(shown, 0.0) << line;
        EXPECT_LE(shown, 1.0) << line;
        fills.push_back(fill);
    }
    ASSERT_GE(fills.size(), 80u) << log;
    bool sawTop = false, sawBottom = false;
    for (size_t i = 1; i < fills.size(); ++i)
    {
        if (fills[i - 1] > 1.15 && fills[i] <= 1.0)
            sawTop = true;
        if (fills[i - 1] < -0.15 && fills[i] >= 0.0)
            sawBottom = true;
    }
    EXPECT_TRUE(sawTop) << log;
    EXPECT_TRUE(sawBottom) << log;

    // Launch at full bar: power 1.
    EXPECT_EQ(1u, LinesStarting(lines, "tap: meter started").size()) << log;
    EXPECT_NE(std::string::npos, log.find("Launch with power 1\n")) << log;

    const RunResult second = run("second");
    ASSERT_EQ(0, second.status) << second.output;
    EXPECT_EQ(log, Joined(AttemptLines(second.output)));
}
