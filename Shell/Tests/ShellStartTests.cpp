// The shell's process start: the player's own options, and uncaught exceptions logged once with
// name, reason and stack before the earlier handler runs.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/RunLoop.h"
#include "Shell/PlayerOptions.h"
#include "Shell/UncaughtExceptionHandler.h"

namespace
{
    // The outcome of one parse. The error is copied to a std::string so that it compares directly
    // with the expected text.
    struct Parsed
    {
        bool ok;
        std::string error;
        PlayerOptions options;
    };

    // The arguments are taken by value because the program's name is put in front, as in a real
    // argv. An empty list therefore still parses with a count of 1.
    Parsed Parse(std::vector<const char*> arguments)
    {
        arguments.insert(arguments.begin(), "ludex-player");
        Parsed parsed;
        core::string error;
        parsed.ok = ParsePlayerOptions(int(arguments.size()), arguments.data(), parsed.options, error);
        parsed.error = error.c_str();
        return parsed;
    }

    // Copied to standard strings so that the whole list, order included, is compared at once and
    // printed on failure.
    std::vector<std::string> Engine(const PlayerOptions& options)
    {
        return std::vector<std::string>(options.engineArguments.begin(), options.engineArguments.end());
    }
}

TEST(PlayerOptionsTest, PlayerOptionsAreTakenOutAndTheRestGoesToTheEngine)
{
    // "--frames" appears twice on purpose: before "--" it is the player's and takes 12, after it
    // the word belongs to the engine. "-batchmode" needs no "--" to pass through, having a single
    // dash.
    Parsed p = Parse({"--bundle", "/tmp", "-batchmode", "--frames", "12", "--fps", "30", "--device", "iPad7,3",
        "--ios-version", "12.4", "--data-dir", "/tmp/data", "--screen", "256x128", "--", "--frames", "-x"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(core::string("/tmp"), p.options.bundle);
    EXPECT_EQ(12, p.options.frames);
    // -1 stands for no limit in seconds.
    EXPECT_EQ(-1.0, p.options.seconds);
    EXPECT_EQ(30, p.options.framesPerSecond);
    EXPECT_EQ(core::string("iPad7,3"), p.options.device);
    EXPECT_EQ(core::string("12.4"), p.options.systemVersion);
    EXPECT_EQ(core::string("/tmp/data"), p.options.dataFolder);
    EXPECT_EQ(256, p.options.screenWidth);
    EXPECT_EQ(128, p.options.screenHeight);
    EXPECT_FALSE(p.options.realTime);
    // The program's name stays first for the engine and the "--" itself is dropped. The outer
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<std::string>{"ludex-player", "-batchmode", "--frames", "-x"}), Engine(p.options));

    // Without a limit the run lasts the default frames; live input runs in real time.
    p = Parse({"--bundle", "/tmp"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(PlayerOptions::kDefaultFrames, p.options.frames);
    p = Parse({"--bundle", "/tmp", "--input", "-"});
    ASSERT_TRUE(p.ok);
    // Live input drops the default frame count, so the run has no frame limit.
    EXPECT_EQ(-1, p.options.frames);
    EXPECT_TRUE(p.options.realTime);
    p = Parse({"--bundle", "/tmp", "--seconds", "2.5", "--realtime"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(2.5, p.options.seconds);
    // A limit in seconds takes the place of the default frame count too.
    EXPECT_EQ(-1, p.options.frames);
    EXPECT_TRUE(p.options.realTime);
    EXPECT_FALSE(p.options.verbose);
    // The help flag is set even though no bundle is given, and only the flag is looked at.
    EXPECT_TRUE(Parse({"--help"}).options.help);
    EXPECT_TRUE(Parse({"--bundle", "/tmp", "--verbose"}).options.verbose);
    // A relative data folder is resolved once, from the working folder.
    char working[4096] = {};
    ASSERT_NE(getcwd(working, sizeof(working)), nullptr);
    p = Parse({"--bundle", "/tmp", "--data-dir", "build/data"});
    ASSERT_TRUE(p.ok) << p.error;
    // Nothing here creates build/data: the path is only joined to the working folder.
    EXPECT_EQ(std::string(working) + "/build/data", p.options.dataFolder.c_str());

    p = Parse({"--bundle", "/tmp", "--api", "none", "--screenshot", "/tmp/f%%-%04d.png", "--screenshot-every", "5"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(0, p.options.renderingAPI);
    // The pattern is kept as typed. In printf terms frame 1 would give /tmp/f%-0001.png, since
    // "%%" is a plain percent sign and leaves "%04d" as the only number.
    EXPECT_EQ(core::string("/tmp/f%%-%04d.png"), p.options.screenshotPattern);
    EXPECT_EQ(5, p.options.screenshotEvery);
    EXPECT_EQ(-1, Parse({"--bundle", "/tmp"}).options.renderingAPI) << "the settings' list by default";
    EXPECT_EQ(3, Parse({"--bundle", "/tmp", "--api", "gles3"}).options.renderingAPI);
    EXPECT_EQ(4, Parse({"--bundle", "/tmp", "--api", "metal"}).options.renderingAPI);

    // An input script file fixes the random seed unless one is given; live input and no script leave it
    // unpredictable.
    struct SeedCase
    {
        std::vector<const char*> arguments;
        // 64 bits wide, so that -1 for no seed stays apart from 4294967295, the largest seed
        // accepted.
        int64_t seed;
    };
    // The fourth row gives both a script and a seed: the given seed wins over the script's fixed
    // one.
    for (const SeedCase& c :
        std::vector<SeedCase>{{{"--bundle", "/tmp"}, -1}, {{"--bundle", "/tmp", "--input", "-"}, -1},
            {{"--bundle", "/tmp", "--input", "/tmp/script.txt"}, PlayerOptions::kScriptRandomSeed},
            {{"--bundle", "/tmp", "--input", "/tmp/script.txt", "--random-seed", "4294967295"}, 4294967295},
            {{"--bundle", "/tmp", "--random-seed", "7"}, 7}})
    {
        p = Parse(c.arguments);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(c.seed, p.options.randomSeed) << c.arguments.back();
    }
}

TEST(PlayerOptionsTest, BadOptionsAreNamed)
{
    struct Case
    {
        std::vector<const char*> arguments;
        // Compared in full, so a change to a message's wording has to be made here as well.
        const char* error;
    };
    // Number rows cover a sign, trailing letters, overflow and values just outside a range, such
    // as 4294967296 for the seed. The folder rows count on /tmp being a folder, /etc/hostname a
    // file and /nonexistent absent. In the last row the pattern's folder is filled in with the
    // first frame to be shot: with a shot every 7 frames, /nonexistent%d is looked for as
    // /nonexistent7.
    const std::vector<Case> cases = {
        {{}, "no bundle: give --bundle DIR"},
        {{"--bundle", "/nonexistent/bundle"}, "the bundle /nonexistent/bundle does not exist"},
        {{"--bundle", "/etc/hostname"}, "the bundle /etc/hostname is not a folder"},
        {{"--bundle", "/tmp", "--frame", "3"}, "unknown option --frame"},
        {{"--bundle"}, "--bundle needs a value"},
        {{"--bundle", "/tmp", "--frames", "-1"}, "--frames takes a whole number of frames, not \"-1\""},
        {{"--bundle", "/tmp", "--frames", "3x"}, "--frames takes a whole number of frames, not \"3x\""},
        {{"--bundle", "/tmp", "--frames", "99999999999999999999"},
            "--frames takes a whole number of frames, not \"99999999999999999999\""},
        {{"--bundle", "/tmp", "--seconds", "nan"}, "--seconds takes a number of seconds, not \"nan\""},
        {{"--bundle", "/tmp", "--seconds", "1e9"}, "--seconds takes a number of seconds, not \"1e9\""},
        {{"--bundle", "/tmp", "--fps", "0"}, "--fps takes a rate from 1 to 1000, not \"0\""},
        {{"--bundle", "/tmp", "--device", "iPhone 10"},
            "--device takes a model name such as iPhone10,1, not \"iPhone 10\""},
        {{"--bundle", "/tmp", "--ios-version", ""}, "--ios-version takes a version such as 13.0, not \"\""},
        {{"--bundle", "/tmp", "--api", "vulkan"}, "--api takes gles3, gles2, metal or none, not \"vulkan\""},
        {{"--bundle", "/tmp", "--frame-stats", ""}, "--frame-stats takes a file name such as out/stats.txt"},
        {{"--bundle", "/tmp", "--screen", "0x10"}, "--screen takes a size in pixels such as 256x256, not \"0x10\""},
        {{"--bundle", "/tmp", "--screen", "256"}, "--screen takes a size in pixels such as 256x256, not \"256\""},
        {{"--bundle", "/tmp", "--screen", "x256"}, "--screen takes a size in pixels such as 256x256, not \"x256\""},
        {{"--bundle", "/tmp", "--screen", "9000x9"}, "--screen takes a size in pixels such as 256x256, not \"9000x9\""},
        {{"--bundle", "/tmp", "--screenshot", "f%s.png"},
            "--screenshot takes a file name with at most one %d (such as out/f%04d.png), not \"f%s.png\""},
        {{"--bundle", "/tmp", "--screenshot", "f%d%d.png"},
            "--screenshot takes a file name with at most one %d (such as out/f%04d.png), not \"f%d%d.png\""},
        {{"--bundle", "/tmp", "--screenshot", "f%123d.png"},
            "--screenshot takes a file name with at most one %d (such as out/f%04d.png), not \"f%123d.png\""},
        {{"--bundle", "/tmp", "--random-seed", "4294967296"},
            "--random-seed takes a whole number from 0 to 4294967295, not \"4294967296\""},
        {{"--bundle", "/tmp", "--random-seed", "-1"},
            "--random-seed takes a whole number from 0 to 4294967295, not \"-1\""},
        {{"--bundle", "/tmp", "--screenshot-every", "0"},
            "--screenshot-every takes a whole number of frames from 1, not \"0\""},
        // Folders that cannot take what the player would write.
        {{"--bundle", "/tmp", "--data-dir", "/etc/hostname"}, "the data folder /etc/hostname is not a folder"},
        {{"--bundle", "/tmp", "--screenshot", "/nonexistent/shots/f%04d.png"},
            "the screenshot folder /nonexistent/shots does not exist"},
        {{"--bundle", "/tmp", "--screenshot", "/etc/hostname/f.png"},
            "the screenshot folder /etc/hostname is not a folder"},
        {{"--bundle", "/tmp", "--screenshot", "/nonexistent%d/f.png", "--screenshot-every", "7"},
            "the screenshot folder /nonexistent7 does not exist"},
    };
    for (const Case& c : cases)
    {
        const Parsed p = Parse(c.arguments);
        // On failure this prints the message that was expected, which tells the row that was
        // wrongly accepted.
        EXPECT_FALSE(p.ok) << c.error;
        EXPECT_EQ(c.error, p.error);
    }
}

namespace
{
    // Kept at file level because the handlers and the output hook are plain functions and cannot
    // capture a test's locals.
    std::vector<std::string> g_Earlier;
    void EarlierHandler(const plat::Exception& exception)
    {
        g_Earlier.push_back(std::string(exception.name) + ": " + exception.reason);
    }

    std::string g_SystemLog;
    bool CaptureSystemLog(plat::OutputStream stream, const char* text, void*)
    {
        // Text for other streams is left out, so the log can be compared as a whole.
        if (stream == plat::kSystemLog)
            g_SystemLog += text;
        return true;
    }
}

TEST(UncaughtExceptionTest, TheExceptionIsLoggedOnceThenTheEarlierHandlerRuns)
{
    // The handler belongs to the whole process, so the one found here is put back at the end of
    // the test.
    const plat::UncaughtExceptionHandler saved = plat::GetUncaughtExceptionHandler();
    // Has to be set before the install, which takes the handler it finds as the earlier one to
    // call.
    plat::SetUncaughtExceptionHandler(&EarlierHandler);
    InstallUncaughtExceptionHandler();
    EXPECT_EQ(&LogUncaughtException, plat::GetUncaughtExceptionHandler());
    g_Earlier.clear();
    g_SystemLog.clear();
    plat::SetOutputHook(&CaptureSystemLog, nullptr);
    // The handler is called directly and nothing is thrown, so the test goes on afterwards.
    plat::GetUncaughtExceptionHandler()(plat::Exception{"NSInvalidArgumentException", "bad index", "0 main\n1 start"});
    plat::SetOutputHook(nullptr, nullptr);
    // The whole text is compared: a second entry, or a missing newline after the reason or the
    // stack, would fail here.
    EXPECT_EQ("Uncaught exception: NSInvalidArgumentException: bad index\n0 main\n1 start\n", g_SystemLog);
    EXPECT_EQ(std::vector<std::string>{"NSInvalidArgumentException: bad index"}, g_Earlier);

    // Without an earlier handler only the entry is written.
    plat::SetUncaughtExceptionHandler(nullptr);
    // The second install has to pick up the null handler. Had it kept the one from the first
    // install, g_Earlier would gain an entry below.
    InstallUncaughtExceptionHandler();
    g_Earlier.clear();
    plat::SetOutputHook(&CaptureSystemLog, nullptr);
    plat::GetUncaughtExceptionHandler()(plat::Exception{"E", "r", ""});
    plat::SetOutputHook(nullptr, nullptr);
    EXPECT_TRUE(g_Earlier.empty());
    plat::SetUncaughtExceptionHandler(saved);
}

namespace
{
    // Has the signature the run loop calls and ignores its argument.
    void Throw(void*)
    {
        throw std::runtime_error("the ramp is missing");
    }
}

// The DeathTest ending makes GoogleTest run this suite ahead of the ordinary ones.
TEST(UncaughtExceptionDeathTest, AnExceptionEscapingTheRunLoopIsLoggedBeforeTheProcessEnds)
{
    // This style starts the test program afresh for the child, instead of going on in a fork that
    // may lack threads the parent had.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process, so the handler installed there does not reach the other
    // tests. An exception leaving the noexcept lambda calls std::terminate; without it the
    // exception would reach the death test's own code, which counts a throw as a failure to die.
    // The text is a regular expression looked for in the child's stderr.
    EXPECT_DEATH(
        {
            InstallUncaughtExceptionHandler();
            plat::RunLoop::Main().Reset();
            plat::RunLoop::Main().Post(&Throw, nullptr);
            // Nothing above the loop catches, as in the player's main.
            []() noexcept { plat::RunLoop::Main().RunOnce(0); }();
        },
        "Uncaught exception: std::runtime_error: the ramp is missing\n");
}
