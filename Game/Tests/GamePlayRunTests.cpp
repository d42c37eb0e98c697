// The game as ./run plays it: the content builder's bundle in the player on Mesa's OpenGL ES, from the
// default input script (loading screen, home screen, one whole attempt). The same script gives byte-identical
// frames, sound and preferences with 0 and 7 job workers; three frames (home, flight, results) match the
// stored goldens (LUDEX_UPDATE_GOLDEN=1 rewrites them); and a second run on the same data folder starts with the
// coins the first one earned. On the Metal stand-in the same attempt ends with the same preferences and the same
// game log, and every frame has the OpenGL ES device's draw statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/GoldenImage.h"
#include "Testing/ProgramRun.h"

#if !defined(LUDEX_PLAYER_PATH) || !defined(LUDEX_CONTENT_BUILDER_PATH) || !defined(LUDEX_GAME_GOLDEN_DIR) || \
    !defined(LUDEX_GAME_INPUT_DIR)
#error "the player, content builder, golden and input folders come from the build"
#endif

namespace
{
    namespace fs = std::filesystem;

    // The default script's attempt: the home screen is up from frame 310 (after the loading screen's 5 s), its
    // shop screen open from 360 to 380, Play at 400 shows the featured promotion while the stunt scene loads, the
    // figure flies at 650 and the results open from about 1110 (their opening scale settled by 1140).
    constexpr int kPlayFrames = 1140;
    constexpr int kEvery = 10;

    // One line of the frame statistics file.
    struct FrameStatsLine
    {
        long long frame = -1, draws = 0, batches = 0, primitives = 0, vertices = 0, setpass = 0;
    };
    FrameStatsLine ParseFrameStatsLine(const std::string& line)
    {
        FrameStatsLine f;
        if (std::sscanf(line.c_str(), "frame %lld: draws %lld batches %lld primitives %lld vertices %lld setpass %lld",
                &f.frame, &f.draws, &f.batches, &f.primitives, &f.vertices, &f.setpass) != 6)
            f.frame = -1;
        return f;
    }

    // The samples of a float WAV beyond full scale, and the loudest sample's magnitude.
    std::pair<size_t, float> SamplesOverFullScale(const std::string& wav)
    {
        size_t at = 12, over = 0;
        float peak = 0.0f;
        while (at + 8 <= wav.size())
        {
            uint32_t size = 0;
            std::memcpy(&size, wav.data() + at + 4, 4);
            const bool data = wav.compare(at, 4, "data") == 0;
            at += 8;
            if (data)
            {
                for (size_t i = at; i + 4 <= wav.size() && i + 4 <= at + size; i += 4)
                {
                    float sample = 0.0f;
                    std::memcpy(&sample, wav.data() + i, 4);
                    peak = std::max(peak, std::fabs(sample));
                    over += std::fabs(sample) > 1.0f ? 1 : 0;
                }
                break;
            }
            at += size + (size & 1);
        }
        return {over, peak};
    }

    std::string PlayReadFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The coins in a preferences file ("q coins N"), -1 when absent.
    int PlayCoins(const std::string& preferences)
    {
        std::istringstream lines(preferences);
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("q coins ", 0) == 0)
                return std::stoi(line.substr(8));
        return -1;
    }

    // A preferences file without the analytics session id, which is drawn at random for every session, and
    // the first run's wall-clock time.
    std::string PlayPreferencesWithoutRunValues(const std::string& preferences)
    {
        std::istringstream lines(preferences);
        std::string line, kept;
        while (std::getline(lines, line))
            if (line.rfind("$ ludex.player_sessionid ", 0) != 0 && line.rfind("$ first_run_time ", 0) != 0)
                kept += line + "\n";
        return kept;
    }

    struct PlayRun
    {
        int status = -1;
        std::string log;
        std::map<std::string, std::string> frames;  // file name -> bytes
        std::string preferences;
        std::string sound;  // the WAV's bytes
        std::string stats;  // the draw statistics, a line a frame
        std::string data;   // the data folder
    };

    // What the game's scripts logged (the message line above each script log's stack), with the data folder's
    // name left out.
    std::string GameMessages(const std::string& log, const std::string& dataFolder)
    {
        std::istringstream lines(log);
        std::string line, previous, messages;
        while (std::getline(lines, line))
        {
            if (line.rfind("LudexEngine.DebugLogHandler:LogFormat", 0) == 0)
            {
                for (size_t at = previous.find(dataFolder); at != std::string::npos; at = previous.find(dataFolder))
                    previous.replace(at, dataFolder.size(), "DATA");
                messages += previous + "\n";
            }
            previous = line;
        }
        return messages;
    }

    class GamePlayRunTest : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            s_Root = fs::temp_directory_path() / ("ludex-game-play-" + std::to_string(getpid()));
            fs::create_directories(s_Root);
            s_BuilderStatus = RunProgramToFile({LUDEX_CONTENT_BUILDER_PATH, "--out", (s_Root / "bundle").string()},
                (s_Root / "builder.log").string(), &s_BuilderLog);
        }
        // Plays the default script on the data folder (made when missing) with the job workers asked for on the
        // device asked for; the sound goes to name.wav, the draw statistics to name-stats.txt and, on OpenGL ES,
        // every tenth frame to name/.
        static PlayRun Play(const std::string& name, const std::string& dataFolder, int workers,
            const std::string& api = "gles3")
        {
            PlayRun run;
            // Another test of the suite may have cleared the folder, the root with it.
            if (!fs::exists(s_Root / "bundle"))
            {
                fs::create_directories(s_Root);
                s_BuilderStatus = RunProgramToFile({LUDEX_CONTENT_BUILDER_PATH, "--out", (s_Root / "bundle").string()},
                    (s_Root / "builder.log").string(), &s_BuilderLog);
            }
            const fs::path shots = s_Root / name;
            fs::create_directories(shots);
            fs::create_directories(s_Root / dataFolder);
            run.data = (s_Root / dataFolder).string();
            const std::string stats = (s_Root / (name + "-stats.txt")).string();
            std::vector<std::string> args{LUDEX_PLAYER_PATH, "--bundle", (s_Root / "bundle").string(), "--data-dir",
                run.data, "--frames", std::to_string(kPlayFrames), "--input",
                std::string(LUDEX_GAME_INPUT_DIR) + "/one-attempt.txt", "--api", api, "--audio-out",
                (s_Root / (name + ".wav")).string(), "--frame-stats", stats};
            if (api == "gles3")
            {
                for (const std::string& arg : {std::string("--screenshot"), (shots / "f%04d.png").string(),
                         std::string("--screenshot-every"), std::to_string(kEvery)})
                    args.push_back(arg);
            }
            // Script logs keep their callers' stacks, by which GameMessages tells the game's messages from the
            // engine's (the game's own settings print them a line each).
            for (const std::string& arg : {std::string("--"), std::string("-job-worker-count"), std::to_string(workers),
                     std::string("-stackTraceLogType"), std::string("ScriptOnly")})
                args.push_back(arg);
            run.status = RunProgramToFile(args, (s_Root / (name + ".log")).string(), &run.log);
            run.sound = PlayReadFile(s_Root / (name + ".wav"));
            for (const auto& entry : fs::directory_iterator(shots))
                run.frames[entry.path().filename().string()] = PlayReadFile(entry.path());
            run.preferences = PlayReadFile(s_Root / dataFolder / "Library/Preferences/ludex3d.player.prefs");
            run.stats = PlayReadFile(stats);
            return run;
        }

        // The first attempt on a fresh data folder with no job workers: both tests compare against it, so it is
        // played once a suite.
        static const PlayRun& FirstPlay()
        {
            if (!s_First)
                s_First = Play("none", "data", 0);
            return *s_First;
        }

        static bool HasDevice(const PlayRun& run)
        {
            return run.log.find("OPENGL LOG: Creating OpenGL ES") != std::string::npos;
        }

        static inline fs::path s_Root;
        static inline std::optional<PlayRun> s_First;
        static inline int s_BuilderStatus = -1;
        static inline std::string s_BuilderLog;
    };
}

TEST_F(GamePlayRunTest, TheAttemptOnMetalEndsAsOnOpenGLESWithTheSameDrawsEveryFrameBesidesClearQuads)
{
    ASSERT_EQ(0, s_BuilderStatus) << s_BuilderLog;
    const PlayRun& gles = FirstPlay();
    ASSERT_EQ(0, gles.status) << gles.log;
    if (!HasDevice(gles))
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << gles.log;
    const PlayRun metal = Play("metal", "data-metal", 0, "metal");
    ASSERT_EQ(0, metal.status) << metal.log;
    ASSERT_NE(std::string::npos, metal.log.find("Initializing Metal device caps")) << metal.log;

    // The attempt was paid the same, and the game told the same story.
    EXPECT_NE(std::string::npos, gles.preferences.find("q overall_best ")) << gles.preferences;
    EXPECT_EQ(PlayPreferencesWithoutRunValues(gles.preferences), PlayPreferencesWithoutRunValues(metal.preferences));
    const std::string messages = GameMessages(gles.log, gles.data);
    EXPECT_NE(std::string::npos, messages.find("Scoring the attempt")) << messages;
    EXPECT_EQ(messages, GameMessages(metal.log, metal.data));
    // Every shader the game draws with has its Metal programs.
    EXPECT_EQ(std::string::npos, metal.log.find("not available in shader blob")) << metal.log;
    EXPECT_EQ(std::string::npos, metal.log.find("Unsupported:")) << metal.log;
    EXPECT_EQ(std::string::npos, metal.log.find("Metal: ")) << "no compile, entry point or pipeline failure";

    // Frame by frame: draws, batches, primitives, vertices and passes set.
    std::istringstream glesLines(gles.stats), metalLines(metal.stats);
    std::string glesLine, metalLine;
    int frames = 0, drawn = 0;
    while (std::getline(glesLines, glesLine))
    {
        ASSERT_TRUE(bool(std::getline(metalLines, metalLine))) << "the Metal run ended at frame " << frames;
        ++frames;
        // A clear inside an open Metal pass draws a quad (two triangles, four vertices) where OpenGL ES clears
        // on the device: apart from those, both devices draw the same.
        const FrameStatsLine g = ParseFrameStatsLine(glesLine), m = ParseFrameStatsLine(metalLine);
        const long long quads = m.draws - g.draws;
        EXPECT_TRUE(g.frame >= 0 && g.frame == m.frame && g.setpass == m.setpass && quads >= 0 &&
            m.batches - g.batches == quads && m.primitives - g.primitives == 2 * quads &&
            m.vertices - g.vertices == 4 * quads)
            << glesLine << " / " << metalLine;
        drawn += glesLine.find(": draws 0 ") == std::string::npos ? 1 : 0;
        if (HasFailure())
            break;
    }
    EXPECT_FALSE(bool(std::getline(metalLines, metalLine))) << "the Metal run has more frames: " << metalLine;
    EXPECT_GE(frames, kPlayFrames);
    EXPECT_GT(drawn, kPlayFrames / 2) << "most frames draw something";
}

TEST_F(GamePlayRunTest, TheAttemptReplaysBitForBitWithAnyWorkersMatchesItsGoldensAndKeepsItsCoins)
{
    ASSERT_EQ(0, s_BuilderStatus) << s_BuilderLog;
    const PlayRun& first = FirstPlay();
    ASSERT_EQ(0, first.status) << first.log;
    if (!HasDevice(first))
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << first.log;
    const PlayRun second = Play("seven", "data-seven", 7);
    ASSERT_EQ(0, second.status) << second.log;

    // Every written frame, the sound and the final preferences are the same to the byte.
    ASSERT_EQ(size_t(kPlayFrames / kEvery), first.frames.size());
    ASSERT_EQ(first.frames.size(), second.frames.size());
    for (const auto& [name, bytes] : first.frames)
    {
        const auto other = second.frames.find(name);
        ASSERT_NE(second.frames.end(), other) << name;
        EXPECT_TRUE(bytes == other->second) << "frame " << name << " differs between 0 and 7 job workers";
    }
    EXPECT_EQ(PlayPreferencesWithoutRunValues(first.preferences), PlayPreferencesWithoutRunValues(second.preferences));
    EXPECT_NE(std::string::npos, first.preferences.find("$ ludex.player_session_count 1\n")) << first.preferences;
    EXPECT_TRUE(first.sound == second.sound) << "the sound differs between 0 and 7 job workers";
    // The attempt was scored and paid on top of the first launch's 2000 coins: coins and a best in the
    // preferences.
    const int coins = PlayCoins(first.preferences);
    const int earned = coins - 2000;
    EXPECT_GT(earned, 0) << first.preferences;
    EXPECT_NE(std::string::npos, first.preferences.find("q overall_best ")) << first.preferences;

    // The sound covers the whole run through the scene loads (48 kHz float stereo, one 60th of a second a
    // frame), and no clip let its sound go off the main thread.
    const size_t soundBytes = size_t(kPlayFrames) * 48000 / 60 * 8;
    EXPECT_GE(first.sound.size(), soundBytes) << "the sound stopped early";
    // Every sample stays within full scale: the clips' and sources' levels leave room for the impacts that
    // sound together.
    const auto [overloads, peak] = SamplesOverFullScale(first.sound);
    EXPECT_EQ(0u, overloads) << "the attempt's sound peaks at " << peak;
    EXPECT_EQ(std::string::npos, first.log.find("may only be called from main thread")) << first.log;
    // No script raised on the way (a reference the scenes or the screen prefabs lost shows up here).
    EXPECT_EQ(std::string::npos, first.log.find("Exception")) << first.log;

    // The home screen, its shop screen, the featured promotion Play shows while the stunt scene loads, the figure
    // in flight and the open results look as stored.
    for (const auto& [frame, golden] :
        {std::pair<const char*, const char*>{"f0350.png", "home.png"}, {"f0370.png", "shop.png"},
            {"f0410.png", "featured.png"}, {"f0650.png", "flight.png"}, {"f1140.png", "results.png"}})
    {
        std::string report;
        const GoldenResult result = CompareWithGolden((s_Root / "none" / frame).string(),
            std::string(LUDEX_GAME_GOLDEN_DIR) + "/" + golden, 3, report);
        EXPECT_TRUE(result == GoldenResult::kMatches || result == GoldenResult::kRewritten)
            << golden << ": " << report << "; the frame is kept under " << s_Root;
    }

    // A second run on the first one's data folder starts with its coins (no first-launch gift again) and adds
    // the same attempt's.
    const PlayRun again = Play("again", "data", 0);
    ASSERT_EQ(0, again.status) << again.log;
    EXPECT_EQ(coins + earned, PlayCoins(again.preferences)) << again.preferences;
    // Its coin counter shows them once the meter starts, so that frame differs from the first run's.
    EXPECT_FALSE(first.frames.at("f0530.png") == again.frames.at("f0530.png"));
    // Kept for a look when something differs.
    if (HasFailure())
        return;
    std::error_code ignored;
    fs::remove_all(s_Root, ignored);
}
