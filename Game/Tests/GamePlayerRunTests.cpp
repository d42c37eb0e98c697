// The game in the real player: its persistent data and loading overlay over two runs on one data
// folder, one attempt and one vehicle run from the probe bundle, and a vehicle chosen in the whole
// game's select, headless on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Game/Scripts/GameLiterals.h"
#include "LudexTestPaths.h"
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
            "scored: ", "results: ", "panel scale ", "retry: ", "restart: ", "Launch with power ", "flash ", "wheels ",
            "rider ", "select ", "vehicle mode "};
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

    // A vehicle run's rider lines: collisions off at the cart's spawn, then the seat left after the launch with
    // collisions on in the same frame, then off again.
    void ExpectRiderLeavesTheSeat(const std::vector<std::string>& lines, const std::string& firstLine, int launchFrame,
        const std::string& log)
    {
        const std::vector<std::string> riderLines = LinesStarting(lines, "rider ");
        ASSERT_EQ(4u, riderLines.size()) << log;
        EXPECT_EQ(firstLine, riderLines[0]);
        int leftFrame = 0, onFrame = 0, offFrame = 0;
        ASSERT_EQ(1, std::sscanf(riderLines[1].c_str(), "rider left the seat at frame %d", &leftFrame)) << log;
        ASSERT_EQ(1, std::sscanf(riderLines[2].c_str(), "rider collisions on at frame %d", &onFrame)) << log;
        ASSERT_EQ(1, std::sscanf(riderLines[3].c_str(), "rider collisions off at frame %d", &offFrame)) << log;
        EXPECT_GT(leftFrame, launchFrame);
        EXPECT_EQ(leftFrame, onFrame);
        EXPECT_GT(offFrame, onFrame);
    }

    // The fields of a "results: " line, one per scored attempt.
    struct ResultsLine
    {
        int open = 0, paused = 0, score = 0, coins = 0, wallet = 0;
        double scale = -1;
    };

    // The run's results lines, as many as expected.
    void ReadResultsLines(const std::vector<std::string>& lines, const std::string& log, size_t expected,
        std::vector<ResultsLine>& out)
    {
        const std::vector<std::string> results = LinesStarting(lines, "results: ");
        ASSERT_EQ(expected, results.size()) << log;
        out.assign(expected, ResultsLine{});
        for (size_t i = 0; i < expected; ++i)
            ASSERT_EQ(6,
                std::sscanf(results[i].c_str(), "results: open=%d scale=%lf paused=%d score=%d coins=%d wallet=%d",
                    &out[i].open, &out[i].scale, &out[i].paused, &out[i].score, &out[i].coins, &out[i].wallet))
                << results[i];
    }

    void ReadResultsLine(const std::vector<std::string>& lines, const std::string& log, ResultsLine& out)
    {
        std::vector<ResultsLine> all;
        ReadResultsLines(lines, log, 1, all);
        if (!all.empty())
            out = all[0];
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
// and read back by the player, reach the other scripts and the engine objects they name (the figure's
// 2D bodies and hinges among them); a tap starts the power meter, which swings past both ends, and a tap
// at full bar launches with power 1. The figure flies, lands, takes damage that starts slow motion,
// comes to rest under the countdown and is scored, which opens the results with an interstitial; R
// restarts, and the fifth restart shows another. A second run with the same input gives the same log, to the bit.
TEST_F(GamePlayerRunTest, AnAttemptPlaysFromTheBundleAndRepeatsBitForBit)
{
    const std::string bundle = m_Root + "/bundle";
    const RunResult built = RunProgram({LUDEX_GAME_PROBE_BUNDLE_PATH, bundle, "attempt"}, m_Root + "/bundle.log");
    ASSERT_EQ(0, built.status) << built.output;
    const std::string input = m_Root + "/input.txt";
    {
        std::ofstream script(input);
        script << "@20 tap 100 100\n@123 tap 100 100\n@495 key t\n";
        for (int frame = 500; frame < 525; frame += 5)
            script << "@" << frame << " key r\n";
        script << "@530 quit\n";
    }
    auto run = [&](const char* name) {
        const std::string data = m_Root + "/" + name;
        fs::create_directories(data);
        return RunProgram(
            {LUDEX_GAME_TEST_PLAYER_PATH, "--bundle", bundle, "--data-dir", data, "--frames", "600", "--fps", "30",
                "--api", "none", "--input", input},
            m_Root + "/" + name + ".log");
    };
    const RunResult first = run("first");
    ASSERT_EQ(0, first.status) << first.output;
    EXPECT_EQ(std::string::npos, first.output.find("Exception")) << first.output;
    const std::vector<std::string> lines = AttemptLines(first.output);
    const std::string log = Joined(lines);

    // Every reference the writer set reaches the live object of the other script or the engine object.
    EXPECT_NE(std::string::npos,
        log.find("attempt wired: controller=1 session=1 board=1 slow=1 levels=1 start=1 prefab=1 follow=1"))
        << first.output;
    EXPECT_NE(std::string::npos, log.find("attempt start: -6 -2.9000001 force 4000 period 1")) << log;
    EXPECT_NE(std::string::npos, log.find("figure spawned at -6 -2.9000001")) << log;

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

    // Launch at full bar: power 1; the released figure is dynamic and flies off along the launch direction.
    EXPECT_EQ(1u, LinesStarting(lines, "tap: meter started").size()) << log;
    EXPECT_NE(std::string::npos, log.find("Launch with power 1\n")) << log;
    const std::vector<std::string> launched = LinesStarting(lines, "launched: ");
    ASSERT_EQ(1u, launched.size()) << log;
    double vx = 0, vy = 0;
    int dynamic = 0;
    ASSERT_EQ(3, std::sscanf(launched[0].c_str(), "launched: velocity %lf %lf dynamic=%d", &vx, &vy, &dynamic))
        << launched[0];
    EXPECT_EQ(1, dynamic);
    EXPECT_GT(vx, 10.0) << launched[0];
    EXPECT_GT(vy, 0.0) << launched[0];

    // It leaves the ground zone, lands with the air time counted in between, and is scored with it.
    const std::vector<std::string> left = LinesStarting(lines, "left the ground at frame ");
    const std::vector<std::string> landed = LinesStarting(lines, "landed at frame ");
    ASSERT_EQ(1u, left.size()) << log;
    ASSERT_EQ(1u, landed.size()) << log;
    int leftFrame = 0, landedFrame = 0;
    double airTime = 0;
    ASSERT_EQ(1, std::sscanf(left[0].c_str(), "left the ground at frame %d", &leftFrame));
    ASSERT_EQ(2, std::sscanf(landed[0].c_str(), "landed at frame %d, air time %la", &landedFrame, &airTime));
    EXPECT_GT(leftFrame, 125);
    EXPECT_GT(landedFrame, leftFrame + 10);
    EXPECT_NEAR(airTime, (landedFrame - leftFrame + 1) / 30.0, 2.0 / 30) << landed[0];

    // Hits give damage points; a severe one starts slow motion at a quarter scale with the fixed step
    // scaled with it, and it ends at scale 1 and the 0.02 s step.
    const std::vector<std::string> damage = LinesStarting(lines, "damage ");
    ASSERT_FALSE(damage.empty()) << log;
    int lastDamage = 0;
    for (const std::string& line : damage)
    {
        int points = 0;
        ASSERT_EQ(1, std::sscanf(line.c_str(), "damage %d", &points)) << line;
        if (points != 0)
            lastDamage = points;
    }
    EXPECT_GT(lastDamage, 0) << log;
    const std::vector<std::string> slowOn = LinesStarting(lines, "slow motion on");
    ASSERT_FALSE(slowOn.empty()) << log;
    EXPECT_EQ("slow motion on: scale 0.25 fixed 0.00499999989", slowOn[0]);
    EXPECT_EQ(slowOn.size(), LinesStarting(lines, "slow motion off: scale 1 fixed 0.0199999996").size()) << log;

    // Each hit flashes its limb at its damage level for 0.2 s of game time: half of it after 0.1 s,
    // none after 0.2 s (each step on the first frame past its wait).
    struct FlashStep
    {
        int alpha;
        double time;
    };
    std::map<int, std::vector<FlashStep>> flashes;
    for (const std::string& line : LinesStarting(lines, "flash "))
    {
        int limb = 0, alpha = 0;
        double time = 0;
        ASSERT_EQ(3, std::sscanf(line.c_str(), "flash %d %d at %la", &limb, &alpha, &time)) << line;
        flashes[limb].push_back({alpha, time});
    }
    ASSERT_FALSE(flashes.empty()) << log;
    const double frame = 1.0 / 30;
    int checkedFlashes = 0;
    for (const auto& [limb, steps] : flashes)
        for (size_t i = 0; i + 2 < steps.size() || (i + 1 < steps.size() && steps[i].alpha == 1); ++i)
        {
            const FlashStep& start = steps[i];
            if (start.alpha == 0 || (i > 0 && steps[i - 1].alpha != 0))
                continue;
            const FlashStep& half = steps[i + 1];
            EXPECT_EQ(start.alpha >> 1, half.alpha) << "limb " << limb;
            EXPECT_GE(half.time - start.time, 0.1 - 1e-6) << "limb " << limb;
            EXPECT_LT(half.time - start.time, 0.1 + frame) << "limb " << limb;
            if (half.alpha != 0)
            {
                const FlashStep& end = steps[i + 2];
                EXPECT_EQ(0, end.alpha) << "limb " << limb;
                EXPECT_GE(end.time - start.time, 0.2 - 1e-6) << "limb " << limb;
                EXPECT_LT(end.time - start.time, 0.2 + 2 * frame) << "limb " << limb;
            }
            ++checkedFlashes;
        }
    EXPECT_GT(checkedFlashes, 0) << log;

    // At rest: the countdown 3, 2, 1, then the attempt is scored with its damage and air time.
    std::vector<std::string> countdown = LinesStarting(lines, "countdown ");
    EXPECT_EQ((std::vector<std::string>{"countdown 3", "countdown 2", "countdown 1"}), countdown) << log;
    const std::vector<std::string> scored = LinesStarting(lines, "scored: ");
    ASSERT_EQ(1u, scored.size()) << log;
    int scoredDamage = 0, severe = 0;
    double flips = -1, scoredAir = 0;
    ASSERT_EQ(4,
        std::sscanf(scored[0].c_str(), "scored: damage=%d flips=%la air=%la severe=%d", &scoredDamage, &flips,
            &scoredAir, &severe))
        << scored[0];
    EXPECT_EQ(lastDamage, scoredDamage);
    EXPECT_EQ(airTime, scoredAir);
    EXPECT_GE(severe, 1);
    EXPECT_GE(flips, 0.0);

    // Scoring froze time and opened the results, paying a hundredth of the score in coins; retry
    // lets time run again.
    ResultsLine results;
    ReadResultsLine(lines, log, results);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(1, results.open);
    EXPECT_EQ(0.0, results.scale);
    EXPECT_EQ(1, results.paused);
    EXPECT_GT(results.score, scoredDamage);
    EXPECT_EQ(results.score / 100, results.coins);
    EXPECT_GE(results.wallet, results.coins);
    EXPECT_EQ((std::vector<std::string>{"retry: scale=1 paused=0"}), LinesStarting(lines, "retry: ")) << log;

    // The panel's animator pops it in while the game's time stands still (small, past full size, then
    // settled) and the retry shrinks it away. The probe's update reads the scale before the animator's
    // first one on the opening frame.
    std::vector<double> opening, closing;
    bool retried = false;
    for (const std::string& line : lines)
    {
        retried = retried || line.rfind("retry: ", 0) == 0;
        double panelScale = 0;
        if (std::sscanf(line.c_str(), "panel scale %lf", &panelScale) == 1)
            (retried ? closing : opening).push_back(panelScale);
    }
    ASSERT_GE(opening.size(), 3u) << log;
    const auto [smallest, largest] = std::minmax_element(opening.begin(), opening.end());
    EXPECT_LT(*smallest, 0.9) << log;
    EXPECT_GT(*largest, 1.0) << log;
    EXPECT_LT(smallest, largest) << "it grows after it opens: " << log;
    EXPECT_EQ(1.0, opening.back()) << log;
    ASSERT_GE(closing.size(), 2u) << log;
    EXPECT_TRUE(std::is_sorted(closing.rbegin(), closing.rend())) << log;
    EXPECT_EQ(0.0, closing.back()) << log;

    // The results opened with an interstitial; the retry and R restart with a fresh figure and no
    // damage, and the fifth restart shows another.
    EXPECT_EQ(
        (std::vector<std::string>{"restart: count=1 interstitials=1 damage=0 launched=0",
            "restart: count=2 interstitials=1 damage=0 launched=0",
            "restart: count=3 interstitials=1 damage=0 launched=0",
            "restart: count=4 interstitials=1 damage=0 launched=0",
            "restart: count=0 interstitials=2 damage=0 launched=0",
            "restart: count=1 interstitials=2 damage=0 launched=0"}),
        LinesStarting(lines, "restart: "))
        << log;
    EXPECT_EQ(7u, LinesStarting(lines, "figure spawned at -6 -2.9000001").size()) << log;

    const RunResult second = run("second");
    ASSERT_EQ(0, second.status) << second.output;
    EXPECT_EQ(log, Joined(AttemptLines(second.output)));
}

// The vehicle mode from the same writer: the controller spawns the cart with the figure seated, the
// tap at full bar launches it with power 1 and its wheels are driven from the next frame; the rider
// and vehicle layers do not collide while the figure is seated, collide once it has left the seat
// line, and stop again as soon as the chassis touches it. Two runs give the same log.
TEST_F(GamePlayerRunTest, AVehicleRunDrivesItsWheelsAndReleasesItsRider)
{
    const std::string bundle = m_Root + "/bundle";
    const RunResult built = RunProgram({LUDEX_GAME_PROBE_BUNDLE_PATH, bundle, "vehicle"}, m_Root + "/bundle.log");
    ASSERT_EQ(0, built.status) << built.output;
    const std::string input = m_Root + "/input.txt";
    {
        std::ofstream script(input);
        script << "@20 tap 100 100\n@123 tap 100 100\n@480 quit\n";
    }
    auto run = [&](const char* name) {
        const std::string data = m_Root + "/" + name;
        fs::create_directories(data);
        return RunProgram(
            {LUDEX_GAME_TEST_PLAYER_PATH, "--bundle", bundle, "--data-dir", data, "--frames", "520", "--fps", "30",
                "--api", "none", "--input", input},
            m_Root + "/" + name + ".log");
    };
    const RunResult first = run("first");
    ASSERT_EQ(0, first.status) << first.output;
    EXPECT_EQ(std::string::npos, first.output.find("Exception")) << first.output;
    const std::vector<std::string> lines = AttemptLines(first.output);
    const std::string log = Joined(lines);

    EXPECT_NE(std::string::npos, log.find("Launch with power 1\n")) << log;
    const std::vector<std::string> taps = LinesStarting(lines, "tap: launch at frame ");
    ASSERT_EQ(1u, taps.size()) << log;
    int launchFrame = 0;
    ASSERT_EQ(1, std::sscanf(taps[0].c_str(), "tap: launch at frame %d", &launchFrame));
    const std::vector<std::string> driven = LinesStarting(lines, "wheels driven at frame ");
    ASSERT_EQ(1u, driven.size()) << log;
    // The joint's measured speed after its first driven step (its motor's is -600); exact, as the
    // run is.
    EXPECT_EQ("wheels driven at frame " + std::to_string(launchFrame + 1) + ": speed -599.996704", driven[0]);

    // The layers' collisions and the seat, in the order they changed.
    ExpectRiderLeavesTheSeat(lines, "rider collisions off at frame 1", launchFrame, log);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(1u, LinesStarting(lines, "scored: ").size()) << log;

    const RunResult second = run("second");
    ASSERT_EQ(0, second.status) << second.output;
    EXPECT_EQ(log, Joined(AttemptLines(second.output)));
}

// The whole game as the content builder writes it, played through its own interface from the cart's
// input script: Play on the home screen, the cart's card in the stunt scene's vehicle select (shown as the scene starts, put away by its
// close animation's end), the launch prompt, a tap at full bar. The cart is spawned with the rider seated
// and the rider and vehicle layers apart; its wheels are driven from the frame after the launch, the
// layers meet once the rider is off the seat and part again when the chassis touches it; the rider
// tumbles, comes to rest and the results show the attempt's score. Two runs give the same log.
TEST_F(GamePlayerRunTest, ACartChosenInTheGamesSelectRidesAndIsScored)
{
    const std::string bundle = m_Root + "/bundle";
    const RunResult built = RunProgram({LUDEX_GAME_PROBE_BUNDLE_PATH, bundle, "game"}, m_Root + "/bundle.log");
    ASSERT_EQ(0, built.status) << built.output;
    // Play, the cart's card, the prompt, the full bar; the results open by frame 1130.
    const std::string input = std::string(LUDEX_GAME_INPUT_DIR) + "/cart-attempt.txt";
    auto run = [&](const char* name) {
        const std::string data = m_Root + "/" + name;
        fs::create_directories(data);
        return RunProgram(
            {LUDEX_GAME_TEST_PLAYER_PATH, "--bundle", bundle, "--data-dir", data, "--frames", "1160", "--api", "none",
                "--input", input},
            m_Root + "/" + name + ".log");
    };
    const RunResult first = run("first");
    ASSERT_EQ(0, first.status) << first.output;
    EXPECT_EQ(std::string::npos, first.output.find("Exception")) << first.output;
    const std::vector<std::string> lines = AttemptLines(first.output);
    const std::string log = Joined(lines);

    // The select is up from the stunt scene's first frame and put away after the cart is chosen.
    const std::vector<std::string> select = LinesStarting(lines, "select ");
    ASSERT_EQ(2u, select.size()) << log;
    EXPECT_EQ("select shown at frame 1", select[0]);
    const std::vector<std::string> mode = LinesStarting(lines, "vehicle mode ");
    ASSERT_EQ(1u, mode.size()) << log;
    int chosenFrame = 0, awayFrame = 0;
    ASSERT_EQ(1, std::sscanf(mode[0].c_str(), "vehicle mode on at frame %d", &chosenFrame)) << log;
    ASSERT_EQ(1, std::sscanf(select[1].c_str(), "select put away at frame %d", &awayFrame)) << log;
    EXPECT_GT(awayFrame, chosenFrame);
    EXPECT_EQ(2u, LinesStarting(lines, "figure spawned at -6 -2.9000001").size()) << log;

    EXPECT_NE(std::string::npos, log.find("Launch with power 1\n")) << log;
    const std::vector<std::string> taps = LinesStarting(lines, "tap: launch at frame ");
    ASSERT_EQ(1u, taps.size()) << log;
    int launchFrame = 0;
    ASSERT_EQ(1, std::sscanf(taps[0].c_str(), "tap: launch at frame %d", &launchFrame));
    const std::vector<std::string> driven = LinesStarting(lines, "wheels driven at frame ");
    ASSERT_EQ(1u, driven.size()) << log;
    int drivenFrame = 0;
    double speed = 0;
    ASSERT_EQ(2, std::sscanf(driven[0].c_str(), "wheels driven at frame %d: speed %lf", &drivenFrame, &speed));
    EXPECT_EQ(launchFrame + 1, drivenFrame);
    EXPECT_NEAR(-600.0, speed, 0.01);

    ExpectRiderLeavesTheSeat(lines, "rider collisions off at frame " + std::to_string(chosenFrame), launchFrame, log);
    if (HasFatalFailure())
        return;

    // Scored once; the open results pay a hundredth of the score on top of the first launch's 2000 coins.
    EXPECT_EQ(1u, LinesStarting(lines, "scored: ").size()) << log;
    ResultsLine results;
    ReadResultsLine(lines, log, results);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(1, results.open);
    EXPECT_GT(results.score, 0);
    EXPECT_EQ(results.score / 100, results.coins);
    EXPECT_EQ(2000 + results.coins, results.wallet);

    // The loading scene's web page view, kept across the scenes, started the first run's week.
    std::string preferences;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_Root + "/first/Library/Preferences"))
    {
        std::ifstream file(entry.path(), std::ios::binary);
        preferences.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(std::string::npos, preferences.find(GameLiterals::Prefs::kFirstRunTime)) << preferences;

    const RunResult second = run("second");
    ASSERT_EQ(0, second.status) << second.output;
    EXPECT_EQ(log, Joined(AttemptLines(second.output)));
}

// A second attempt in the same run of the whole game, from the game's own interface: after the results'
// Retry (the shrunk results are put away, so the launch prompt under them takes the taps) or after their
// Home and the home screen's Play (the home screen runs the time the results stopped, so its overlay loads
// the stage). Both attempts are launched and scored, and the second's coins go on top of the first's.
TEST_F(GamePlayerRunTest, ASecondAttemptAfterRetryOrHomeIsLaunchedAndScored)
{
    const std::string bundle = m_Root + "/bundle";
    const RunResult built = RunProgram({LUDEX_GAME_PROBE_BUNDLE_PATH, bundle, "game"}, m_Root + "/bundle.log");
    ASSERT_EQ(0, built.status) << built.output;
    for (const std::string script : {"two-attempts", "home-and-again"})
    {
        SCOPED_TRACE(script);
        const std::string data = m_Root + "/" + script;
        fs::create_directories(data);
        const RunResult run = RunProgram(
            {LUDEX_GAME_TEST_PLAYER_PATH, "--bundle", bundle, "--data-dir", data, "--frames", "2100", "--api", "none",
                "--input", std::string(LUDEX_GAME_INPUT_DIR) + "/" + script + ".txt"},
            data + ".log");
        ASSERT_EQ(0, run.status) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
        const std::vector<std::string> lines = AttemptLines(run.output);
        const std::string log = Joined(lines);
        EXPECT_EQ(2u, LinesStarting(lines, "tap: launch at frame ").size()) << log;
        EXPECT_EQ(2u, LinesStarting(lines, "scored: ").size()) << log;
        std::vector<ResultsLine> results;
        ReadResultsLines(lines, log, 2, results);
        if (HasFatalFailure())
            return;
        for (const ResultsLine& shown : results)
        {
            EXPECT_EQ(1, shown.open);
            EXPECT_GT(shown.score, 0);
            EXPECT_EQ(shown.score / 100, shown.coins);
        }
        EXPECT_EQ(2000 + results[0].coins, results[0].wallet);
        EXPECT_EQ(results[0].wallet + results[1].coins, results[1].wallet);
    }
}
