// A user's game whose script goes wrong, played by the player as a program: a script that never returns ends on
// SIGTERM or SIGINT within a second with the signal's status, and a script that crashes the player ends with a
// crash report naming the signal and the script's frame, and with the signal's status.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/ProgramRun.h"

namespace
{
    namespace fs = std::filesystem;
    using Clock = std::chrono::steady_clock;

    std::string ReadText(const fs::path& file)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    class MisbehavingScriptTest : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            s_Root = fs::temp_directory_path() / ("ludex-misbehaving-" + std::to_string(getpid()));
            fs::remove_all(s_Root);
            fs::create_directories(s_Root);
            // The crashes need no core files.
            const rlimit none = {0, 0};
            setrlimit(RLIMIT_CORE, &none);
        }
        static void TearDownTestSuite() { fs::remove_all(s_Root); }

        // The bundle of a content folder whose one scene has a camera and a node running the script (none
        // without a name); empty when the builder fails.
        static std::string Bundle(const std::string& script)
        {
            const fs::path folder = s_Root / (script.empty() ? "quiet" : script);
            fs::create_directories(folder / "Scenes");
            std::ofstream(folder / "Scenes.content") << "assembly MisbehavingScripts.dll\nscene Main\n";
            std::ofstream(folder / "Scenes" / "Main.content")
                << "camera sky=000000 fov=60\nnode Misbehaving\n"
                << (script.empty() ? "" : "  script " + script) << "\n";
            std::string log;
            const int status = RunProgramToFile(
                {LUDEX_MISBEHAVING_CONTENT_BUILDER_PATH, "--out", (folder / "bundle").string(), "--content",
                    folder.string()},
                (folder / "builder.log").string(), &log);
            EXPECT_EQ(0, status) << log;
            return status == 0 ? (folder / "bundle").string() : std::string();
        }

        // Plays the bundle in real time for up to 60 s, the output going to the log.
        static pid_t Play(const std::string& bundle, const fs::path& log)
        {
            return StartProgramToFile(
                {LUDEX_MISBEHAVING_PLAYER_PATH, "--bundle", bundle, "--data-dir", s_Root.string(), "--api", "none",
                    "--realtime", "--seconds", "60"},
                log.string());
        }

        // Waits up to 30 s for the text in the log.
        static bool WaitForText(const fs::path& log, const std::string& text)
        {
            for (const Clock::time_point end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;)
            {
                if (ReadText(log).find(text) != std::string::npos)
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return false;
        }

        // The CPU seconds the process's main thread has used, or -1 once it is gone.
        static double MainThreadSeconds(pid_t pid)
        {
            std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            const size_t name = text.rfind(')');
            if (name == std::string::npos)
                return -1;
            std::istringstream fields(text.substr(name + 2));
            std::string field;
            long long user = 0, system = 0;
            // After the name: state is field 3, user and system time fields 14 and 15.
            for (int i = 3; i <= 15 && fields >> field; ++i)
            {
                if (i == 14)
                    user = std::stoll(field);
                if (i == 15)
                    system = std::stoll(field);
            }
            return double(user + system) / double(sysconf(_SC_CLK_TCK));
        }

        // The exit status, waiting at most the seconds (then the player is killed, and -2 is answered); the main
        // thread's CPU seconds last seen while it ran go to `mainThread`.
        static int WaitForExit(pid_t pid, double seconds, double* took = nullptr, double* mainThread = nullptr)
        {
            const Clock::time_point start = Clock::now();
            int status = -2;
            while (status == -2 && Clock::now() - start < std::chrono::duration<double>(seconds))
            {
                if (mainThread != nullptr)
                    if (const double used = MainThreadSeconds(pid); used >= 0)
                        *mainThread = used;
                status = WaitForProgram(pid, false);
                if (status == -2)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (took != nullptr)
                *took = std::chrono::duration<double>(Clock::now() - start).count();
            if (status == -2)
            {
                kill(pid, SIGKILL);
                WaitForProgram(pid);
            }
            return status;
        }

        static inline fs::path s_Root;
    };

    TEST_F(MisbehavingScriptTest, AScriptThatNeverReturnsEndsOnASignalWithinASecond)
    {
        const std::string bundle = Bundle("LoopsForEver");
        ASSERT_FALSE(bundle.empty());
        for (int signal : {SIGTERM, SIGINT})
        {
            SCOPED_TRACE(signal);
            const fs::path log = s_Root / ("loops-" + std::to_string(signal) + ".log");
            const pid_t player = Play(bundle, log);
            ASSERT_TRUE(WaitForText(log, "LoopsForEver: looping for ever")) << ReadText(log);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const double before = MainThreadSeconds(player);
            kill(player, signal);
            double took = 0, after = before;
            EXPECT_EQ(128 + signal, WaitForExit(player, 8, &took, &after)) << ReadText(log);
            // Half a second of the busy main thread's own time: within a second of the signal on a machine that
            // gives it a core, later (at most the 5 s of a blocked script) when the load keeps it waiting.
            EXPECT_LT(after - before, 0.8);
            EXPECT_LT(took, 6.0);
            EXPECT_NE(std::string::npos,
                ReadText(log).find(std::string(signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                    ", and the main loop has not taken the terminate path in its next 0.5 s"))
                << ReadText(log);
        }
    }

    // Once the terminate path runs the grace is over; a second signal ends a terminate path that never ends. The
    // same signal twice at once (the terminal's and ./run's) counts as one, and a quiet game ends cleanly.
    TEST_F(MisbehavingScriptTest, ASecondSignalEndsATerminatePathThatNeverEnds)
    {
        const std::string bundle = Bundle("QuitsNever");
        ASSERT_FALSE(bundle.empty());
        const fs::path log = s_Root / "quits-never.log";
        const pid_t player = Play(bundle, log);
        ASSERT_TRUE(WaitForText(log, "QuitsNever: running")) << ReadText(log);
        kill(player, SIGTERM);
        ASSERT_TRUE(WaitForText(log, "QuitsNever: quitting for ever")) << ReadText(log);
        EXPECT_EQ(-2, WaitForExit(player, 0.8)) << "the terminate path was cut short\n" << ReadText(log);

        const fs::path againLog = s_Root / "quits-never-again.log";
        const pid_t again = Play(bundle, againLog);
        ASSERT_TRUE(WaitForText(againLog, "QuitsNever: running")) << ReadText(againLog);
        kill(again, SIGTERM);
        ASSERT_TRUE(WaitForText(againLog, "QuitsNever: quitting for ever")) << ReadText(againLog);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(again, SIGTERM);
        double took = 0;
        EXPECT_EQ(128 + SIGTERM, WaitForExit(again, 5, &took)) << ReadText(againLog);
        EXPECT_LT(took, 0.3);

        const std::string quiet = Bundle("");
        ASSERT_FALSE(quiet.empty());
        // A busy machine may hold either signal's handler (or this thread) past the player's 0.2 s window,
        // which makes the second a true one: such a try ends by the signal and is made again.
        bool oneSignal = false;
        std::string last;
        for (int attempt = 0; attempt < 3 && !oneSignal; ++attempt)
        {
            const fs::path quietLog = s_Root / ("quiet-" + std::to_string(attempt) + ".log");
            const pid_t calm = Play(quiet, quietLog);
            ASSERT_TRUE(WaitForText(quietLog, "-> applicationDidBecomeActive()")) << ReadText(quietLog);
            kill(calm, SIGINT);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            kill(calm, SIGINT);
            const int status = WaitForExit(calm, 10);
            last = ReadText(quietLog);
            if (status == 128 + SIGINT)
                continue;
            EXPECT_EQ(0, status) << last;
            EXPECT_NE(std::string::npos, last.find("-> applicationWillTerminate()")) << last;
            oneSignal = true;
        }
        EXPECT_TRUE(oneSignal) << "two signals 30 ms apart ended the player by the signal in three tries\n" << last;
    }

    TEST_F(MisbehavingScriptTest, AScriptThatCrashesEndsWithACrashReportNamingTheSignalAndTheScriptsFrame)
    {
#if defined(LUDEX_SANITIZED)
        GTEST_SKIP() << "the sanitizers' runtimes report crashes in their builds";
#endif
        struct Case
        {
            const char* script;
            int signal;
            std::vector<std::string> lines;  // in this order
        };
        const Case cases[] = {
            {"NullPointer", SIGSEGV,
                {"Received signal SIGSEGV (Segmentation fault) at address 0x0: no memory is mapped there\n",
                    " MisbehavingScripts::NullPointer::Update (ludex-misbehaving-player+0x"}},
            {"Recursion", SIGSEGV,
                {"Received signal SIGSEGV (Segmentation fault) at address 0x",
                    ": no memory is mapped there (the stack overflowed)\n", " MisbehavingScripts::Recursion::Descend (",
                    " MisbehavingScripts::Recursion::Descend (", "     ... the same call ",
                    " MisbehavingScripts::Recursion::Update ("}},
            {"Aborts", SIGABRT,
                {"Received signal SIGABRT (Aborted), raised by the process itself\n", " abort (libc.so.6+0x",
                    " MisbehavingScripts::Aborts::Update ("}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.script);
            const std::string bundle = Bundle(c.script);
            ASSERT_FALSE(bundle.empty());
            const fs::path log = s_Root / (std::string(c.script) + ".log");
            const int status = WaitForExit(Play(bundle, log), 30);
            const std::string text = ReadText(log);
            EXPECT_EQ(128 + c.signal, status) << text;
            std::vector<std::string> expected = {"========== Crash report ==========\n"};
            expected.insert(expected.end(), c.lines.begin(), c.lines.end());
            expected.insert(expected.end(),
                {" main (ludex-misbehaving-player+0x",
                    "========== The process ends with " + std::string(c.signal == SIGSEGV ? "SIGSEGV" : "SIGABRT") +
                        " ==========\n"});
            size_t at = text.find(std::string(c.script) + ": ");
            for (const std::string& line : expected)
            {
                at = at == std::string::npos ? at : text.find(line, at);
                EXPECT_NE(std::string::npos, at) << "no \"" << line << "\" in order in\n" << text;
            }
            EXPECT_NE(std::string::npos, text.find("Native stack of thread \"")) << text;
        }
    }
}
