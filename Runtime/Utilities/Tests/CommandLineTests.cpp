/*
 * Tests how an argument list turns into switches, values and run modes, and how version strings
 * are parsed and ordered. The command-line tests share a fixture because ParseCommandLine changes
 * state that outlives a test; each parses a small argument list and then asks the query functions.
 * The version tests build local LudexVersion objects from tables and watch the log to tell
 * accepted text from rejected text.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/LudexVersion.h"
#include "Testing/LogCapture.h"

namespace
{
    // Restores an empty command line and the stack-trace tables after each test.
    class CommandLineTests : public testing::Test
    {
    protected:
        // The boot configuration is cleared too, because a "headless" key left in it would make
        // IsHeadless true in later tests.
        void TearDown() override
        {
            ParseCommandLine(0, nullptr);
            ResetStackTraceLogTypes();
            GetBootConfig().Clear();
        }
    };

    // Copies the values into standard strings so that whole lists can be compared and printed by
    // the test library.
    std::vector<std::string> Values(const char* name)
    {
        std::vector<std::string> out;
        for (const core::string& v : GetCommandLineValues(name))
            out.emplace_back(v.c_str());
        return out;
    }
}

TEST_F(CommandLineTests, SwitchesAndValues)
{
    // A lone minus and "-2" count as values, but the empty argument ends the list, so "after" does
    // not belong to "values". Switch names ignore case.
    const char* argv[] = {"player", "-BATCHMODE", "nographics", "-values", "1", "-", "-2", "", "after", "-next", "-x"};
    ParseCommandLine(11, argv);
    EXPECT_TRUE(IsBatchmode());
    EXPECT_FALSE(IsNoGraphics());  // no leading minus
    EXPECT_FALSE(IsHeadless());
    EXPECT_FALSE(IsInteractiveSession());
    EXPECT_EQ(Values("values"), (std::vector<std::string>{"1", "-", "-2"}));
    EXPECT_EQ(std::string(GetCommandLineValue("values").c_str()), "1");
    // A switch followed directly by another has no value and gives the same empty string as a
    // missing one; GetCommandLineValue cannot tell them apart.
    EXPECT_EQ(std::string(GetCommandLineValue("next").c_str()), "");
    EXPECT_EQ(std::string(GetCommandLineValue("missing").c_str()), "");
    EXPECT_TRUE(Values("x").empty());
    SetBatchmode(false);
    EXPECT_TRUE(IsInteractiveSession());
}

TEST_F(CommandLineTests, RunModes)
{
    const char* headless[] = {"p", "-batchmode", "-nographics"};
    ParseCommandLine(3, headless);
    EXPECT_TRUE(IsHeadless());

    const char* tests[] = {"p", "-runNativeTests"};
    ParseCommandLine(2, tests);
    EXPECT_TRUE(IsTestRun());
    EXPECT_FALSE(IsInteractiveSession());

    const char* automated[] = {"p", "-automated"};
    ParseCommandLine(2, automated);
    EXPECT_TRUE(IsAutomated());
    EXPECT_FALSE(IsInteractiveSession());

    const char* plain[] = {"p"};
    ParseCommandLine(1, plain);
    EXPECT_FALSE(IsHeadless());
    // A bare boot key is enough for headless mode without any switch. It does not imply batch
    // mode, so the session still counts as interactive.
    GetBootConfig().Set("headless", nullptr);
    EXPECT_TRUE(IsHeadless());
    EXPECT_TRUE(IsInteractiveSession());
    EXPECT_FALSE(IsResourceLoadingSuppressed());
    EXPECT_FALSE(IsAudioOutputSuppressed());
}

TEST_F(CommandLineTests, StackTraceSwitches)
{
    ResetStackTraceLogTypes();
    StackTraceLogType assertDefault = GetStackTraceLogType(LogType_Assert);
    // The names after the switch choose the log types to change: Error and Warning move to 2,
    // while Assert, which is not listed, keeps its default.
    const char* argv[] = {"p", "-forceFullStacktrace", "Error", "Warning", "-nographics"};
    ParseCommandLine(5, argv);
    EXPECT_EQ(GetStackTraceLogType(LogType_Assert), assertDefault);
    EXPECT_EQ(Values("forceFullStacktrace"), (std::vector<std::string>{"Error", "Warning"}));
    EXPECT_TRUE(IsNoGraphics());
    EXPECT_EQ(GetStackTraceLogType(LogType_Error), StackTraceLogType(2));
    EXPECT_EQ(GetStackTraceLogType(LogType_Warning), StackTraceLogType(2));
    ResetStackTraceLogTypes();
    StackTraceLogType logDefault = GetStackTraceLogType(LogType_Log);

    const char* lower[] = {"p", "-stackTraceLogType", "full"};
    ParseCommandLine(3, lower);
    EXPECT_EQ(GetStackTraceLogType(LogType_Log), logDefault);  // case-sensitive: nothing changes

    // A single value that names no log type applies to all six, setting each to 0.
    const char* none[] = {"p", "-stackTraceLogType", "None"};
    ParseCommandLine(3, none);
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(GetStackTraceLogType(LogType(t)), StackTraceLogType(0));
}

TEST(LudexVersionTests, ParsingTable)
{
    struct Case
    {
        const char* text;
        int major, minor, revision, type, patch;
    };
    // The letters a, b, f, p and x map to types 0 to 4 in either case. Text that ends before the
    // letter gets type 2, so "2019" equals 2019.0.0 with type 2 and patch 0. Digits after x are
    // not kept as a patch, and text after the patch number is ignored.
    const Case cases[] = {
        {"2019.2.18f1", 2019, 2, 18, 2, 1},
        {"5.0.0a1", 5, 0, 0, 0, 1},
        {"2019", 2019, 0, 0, 2, 0},
        {"2019.3.0x7", 2019, 3, 0, 4, 0},
        {"2019.3", 2019, 3, 0, 2, 0},
        {"1.2.3B4", 1, 2, 3, 1, 4},
        {"1.2.3p12trailing", 1, 2, 3, 3, 12},
        {"", 0, 0, 0, 2, 0},
    };
    for (const Case& c : cases)
    {
        LogCapture capture;
        LudexVersion v(c.text);
        EXPECT_EQ(capture.Count(), 0u) << c.text;
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.revision, c.revision) << c.text;
        EXPECT_EQ(v.type, c.type) << c.text;
        EXPECT_EQ(v.patch, c.patch) << c.text;
    }
}

TEST(LudexVersionTests, ErrorsKeepTheFieldsReadSoFar)
{
    struct Case
    {
        const char* text;
        const char* message;
        int major, minor, revision;
    };
    // Each text breaks at a different stage, and numbers read before that point stay: "2019.2.1q"
    // keeps all three. The type remains 0 here, unlike text that simply ends early, which gets 2.
    const Case cases[] = {
        {"2019-2", "Invalid version provided - separator (.) or end of string expected, got -", 2019, 0, 0},
        {"2019.x", "Invalid version provided - number digit(0 - 9) or end of string expected, got x", 2019, 0, 0},
        {"2019.2.1q", "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q", 2019, 2,
            1},
    };
    for (const Case& c : cases)
    {
        LogCapture capture;
        LudexVersion v(c.text);
        ASSERT_EQ(capture.Count(), 1u) << c.text;
        CapturedLogEntry e = capture.Entries()[0];
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.type, LogType_Error);
        EXPECT_EQ(e.file, "Runtime/Utilities/LudexVersion");
        EXPECT_EQ(v.major, c.major);
        EXPECT_EQ(v.minor, c.minor);
        EXPECT_EQ(v.revision, c.revision);
        EXPECT_EQ(v.type, 0);
        EXPECT_EQ(v.patch, 0);
    }
}

TEST(LudexVersionTests, Ordering)
{
    // Neighbours differ first in a different field: the release letter decides between a1 and b1,
    // the patch between p1 and p2, and the minor number outranks both, so 2019.3.0a1 follows
    // 2019.2.18p2.
    const char* ordered[] = {"5.0.0a1", "2019.2.18a1", "2019.2.18b1", "2019.2.18f1", "2019.2.18p1", "2019.2.18p2",
        "2019.3.0a1", "2020.1"};
    for (size_t i = 0; i + 1 < sizeof(ordered) / sizeof(ordered[0]); ++i)
    {
        EXPECT_TRUE(LudexVersion(ordered[i]) < LudexVersion(ordered[i + 1])) << ordered[i];
        EXPECT_FALSE(LudexVersion(ordered[i + 1]) < LudexVersion(ordered[i])) << ordered[i];
    }
    // Equal versions must not be less than each other, as sorting requires.
    EXPECT_FALSE(LudexVersion("1.0") < LudexVersion("1.0"));
    EXPECT_STREQ(GetBranchText(), "2019.2/staging");
    EXPECT_STREQ(GetVersionText(), "2019.2.18f1 (bbf64de26e34)");
}
