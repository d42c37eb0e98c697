// The headless player's input script: what a line may say and the error each bad line gets,
// random bytes that never crash the parser, and commands handed to the application when their
// second or frame has come on the virtual clock, or as they arrive on a live descriptor.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/InputScript.h"
#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/VirtualClock.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
    // Turns a command into one line of text, so that a whole script can be compared as a list of
    // strings and a failure prints readably.
    std::string Describe(const plat::InputCommand& c)
    {
        // Indexed by the command's type, so the order has to follow the enum's, and only these
        // five types may be passed in. Touch, rotate and accel commands have no name here.
        static const char* const kNames[] = {"quit", "resign", "become", "memory-warning", "open-url"};
        // std::to_string prints a double with six decimals, which is why 1.5 seconds is expected
        // as "1.500000". A frame prints as "@90".
        std::string when = c.immediate ? "now" : c.atFrame ? "@" + std::to_string(c.frame) : std::to_string(c.seconds);
        return when + " " + kNames[c.type] + (c.argument.empty() ? "" : " " + std::string(c.argument.c_str()));
    }

    // Returns the commands as text and the parser's message in error, which is empty when the
    // script was accepted. Parse's own result is dropped here; the random test below checks that
    // it agrees with the message.
    std::vector<std::string> ParseAll(const std::string& text, std::string& error)
    {
        plat::InputScript script;
        core::string message;
        // The length goes along with the pointer, so a NUL byte inside the text reaches the parser
        // instead of ending the text early.
        script.Parse(text.data(), text.size(), message);
        error = message.c_str();
        std::vector<std::string> out;
        for (const plat::InputCommand& c : script.GetCommands())
            out.push_back(Describe(c));
        return out;
    }
}

TEST(InputScriptTest, LinesNameTheirTimeOrFrameAndOneCommand)
{
    std::string error;
    // Covers what may surround a command: a comment, an empty line, a carriage return before the
    // line end, spaces on both sides, and a fraction with no leading digit.
    const std::vector<std::string> commands = ParseAll(
        "# a demo\n\n1.5 resign\n@90 become\r\n  quit  \n"
        "3 memory-warning\n.25 open-url ludex://level/2\n0 quit\n",
        error);
    EXPECT_EQ("", error);
    // A line with no time is "now", which differs from an explicit 0: "quit" gives "now quit",
    // while "0 quit" gives "0.000000 quit".
    EXPECT_EQ((std::vector<std::string>{"1.500000 resign", "@90 become", "now quit", "3.000000 memory-warning",
                  "0.250000 open-url ludex://level/2", "0.000000 quit"}),
        commands);
}

TEST(InputScriptTest, ABadLineIsNamedWithItsNumber)
{
    struct Case
    {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"quit\njump\n", "input script line 2: unknown command 'jump'"},
        {"1.0\n", "input script line 1: no command"},
        {"-1 quit\n", "input script line 1: unknown command '-1'"},
        {"1e3 quit\n", "input script line 1: bad time '1e3'"},
        {"1.2.3 quit\n", "input script line 1: bad time '1.2.3'"},
        {"99999999 quit\n", "input script line 1: bad time '99999999'"},
        {"@ quit\n", "input script line 1: bad frame number '@'"},
        {"@-3 quit\n", "input script line 1: bad frame number '@-3'"},
        {"@9999999999999 quit\n", "input script line 1: bad frame number '@9999999999999'"},
        {"open-url\n", "input script line 1: 'open-url' needs an argument"},
        {"quit now\n", "input script line 1: too many arguments for 'quit'"},
        {"open-url a b\n", "input script line 1: too many arguments for 'open-url'"},
        {std::string("quit\n\nre\0sign\n", 14), "input script line 3: holds a NUL byte"},
        {std::string(5000, 'x'), "input script line 1: longer than 4096 bytes"},
        {"\x1b[2J\n", "input script line 1: unknown command '?[2J'"},
        {"tap 1\n", "input script line 1: 'tap' needs an argument"},
        {"tap 1 2x\n", "input script line 1: bad number '2x'"},
        {"tap 1 9999999\n", "input script line 1: bad number '9999999'"},
        {"tap 1 2 3\n", "input script line 1: too many arguments for 'tap'"},
        {"touch-down -1 2 3\n", "input script line 1: bad touch id '-1'"},
        {"drag 0 0 1 1 0\n", "input script line 1: bad frame count '0'"},
        {"rotate 5\n", "input script line 1: bad orientation '5'"},
        {"accel 1 2 - \n", "input script line 1: bad number '-'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        std::string error;
        // The returned commands are ignored, since a script may hold good lines before the bad
        // one, as "quit" before "jump".
        ParseAll(c.text, error);
        EXPECT_EQ(c.error, error);
    }
}

TEST(InputScriptTest, RandomBytesAreAcceptedOrRejectedWithALineNumber)
{
    // The fixed seed makes each run try the same 3000 texts, so a failure can be repeated.
    std::mt19937 rng(4242);
    // The characters that timed lines are made of. Text drawn mostly from them gets further into
    // the parser than plain noise would.
    const char alphabet[] = "0123456789.@ \t\n\r#quitresignbecomememory-warningopen-url";
    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        // Lengths run from 0 to 79, so empty text is tried as well.
        std::string text(rng() % 80, '\0');
        // About one character in eight is any byte at all, NUL included. The rest come from the
        // alphabet, where the subtracted 1 leaves out the literal's closing NUL.
        for (char& c : text)
            c = rng() % 8 == 0 ? char(rng()) : alphabet[rng() % (sizeof(alphabet) - 1)];
        plat::InputScript script;
        core::string error;
        const bool parsed = script.Parse(text.data(), text.size(), error);
        // Success and an empty message have to go together: a silent failure is as wrong as a
        // message on success.
        ASSERT_EQ(parsed, error.empty()) << text;
        if (!parsed)
        {
            // A find result of 0 means that the message starts with this prefix, not merely that
            // it holds it.
            ASSERT_EQ(0u, std::string(error.c_str()).find("input script line ")) << error.c_str();
        }
    }
}

TEST(InputScriptTest, ReadFileRefusesWhatIsNotASmallRegularFile)
{
    core::string text, error;
    EXPECT_FALSE(plat::InputScript::ReadFile("/nonexistent/demo.txt", text, error));
    EXPECT_EQ(core::string("cannot read the input script /nonexistent/demo.txt: No such file or directory"), error);
    EXPECT_FALSE(plat::InputScript::ReadFile("/tmp", text, error));
    EXPECT_EQ(core::string("cannot read the input script /tmp: not a regular file"), error);
    // A FIFO with no writer is refused at once instead of blocking the start.
    const std::string fifo = "/tmp/ludex-input-fifo-" + std::to_string(getpid());
    // The process id in the name keeps test runs that go on at the same time from meeting on one
    // path. An assertion, because without the FIFO the next check would see a missing file
    // instead.
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    EXPECT_FALSE(plat::InputScript::ReadFile(fifo.c_str(), text, error));
    unlink(fifo.c_str());
    EXPECT_EQ(core::string(("cannot read the input script " + fifo + ": not a regular file").c_str()), error);
}

namespace
{
    // Records the lifecycle events the script delivers, with the frame they came in.
    class RecordingDelegate : public plat::ApplicationDelegate
    {
    public:
        void applicationDidBecomeActive(plat::Application& a) override { Add(a, "become"); }
        void applicationWillResignActive(plat::Application& a) override { Add(a, "resign"); }
        void applicationWillTerminate(plat::Application& a) override { Add(a, "terminate"); }
        void applicationDidReceiveMemoryWarning(plat::Application& a) override { Add(a, "memory-warning"); }
        bool applicationOpenURL(plat::Application& a, const char* url, const plat::Dictionary&) override
        {
            Add(a, std::string("open ") + url);
            return true;
        }
        bool applicationContinueUserActivity(plat::Application& a, const char* webpageURL) override
        {
            Add(a, std::string("activity ") + webpageURL);
            return true;
        }
        // Each entry is "frame:event" in the order of the calls, so one comparison checks what
        // came, when and in which order. Frame 0 is what Launch itself delivers, before the first
        // Step.
        void Add(plat::Application& a, const std::string& event)
        {
            events.push_back(std::to_string(a.GetFramesSinceLaunch()) + ":" + event);
        }
        std::vector<std::string> events;
    };

    // The tests look at delegate events alone, so the display link's callback has nothing to do.
    void NoFrameWork(plat::DisplayLink&, void*) {}

    class ScriptedApplicationTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The main run loop is shared by the whole process, so it is emptied before the test
            // and again after it. The clock is installed before the application and the display
            // link are made, and TearDown removes it only after both are gone.
            plat::RunLoop::Main().Reset();
            plat::VirtualClock::Install(0);
            m_Application = plat::Application::Create(&m_Delegate);
            m_Link = plat::DisplayLink::Create(&NoFrameWork, nullptr);
            m_Link->AddToRunLoop(plat::RunLoop::Main());
        }
        void TearDown() override
        {
            m_Link->Invalidate();
            m_Link->Release();
            plat::Application::Destroy();
            plat::RunLoop::Main().Reset();
            plat::VirtualClock::Uninstall();
        }
        // The application is given a pointer to this delegate, which outlives it because TearDown
        // destroys the application before the fixture's members go. The fixture is new for each
        // test, so the events start empty.
        RecordingDelegate m_Delegate;
        plat::Application* m_Application = nullptr;
        plat::DisplayLink* m_Link = nullptr;
    };
}

TEST_F(ScriptedApplicationTest, CommandsRunWhenTheirSecondOrFrameHasCome)
{
    const std::string text =
        "0.5 resign\n@40 become\n1 open-url ludex://x\n@60 continue-activity https://example.com/x\n@61 quit\n";
    plat::InputScript script;
    core::string error;
    ASSERT_TRUE(script.Parse(text.data(), text.size(), error));
    plat::ScriptInputSource source(*m_Application, script);
    plat::RunLoop::Main().AddSource(&source);
    m_Application->Launch(plat::Dictionary());
    // The limit of 200 steps lies well past the quit at frame 61. If the quit never came, the test
    // would fail on its expectations instead of running forever.
    for (int i = 0; i < 200 && !m_Application->HasEnded(); ++i)
        m_Application->Step();
    // At 60 frames a second, 0.5 s is frame 30 and 1 s frame 60.
    EXPECT_EQ((std::vector<std::string>{"0:become", "30:resign", "40:become", "60:open ludex://x",
                  "60:activity https://example.com/x", "61:resign", "61:terminate"}),
        m_Delegate.events);
    EXPECT_EQ(0, m_Application->GetExitStatus());
    // The source lives on this test's stack, so the loop must have let go of it before the test
    // returns.
    EXPECT_FALSE(plat::RunLoop::Main().HasSource(&source)) << "a finished script leaves the loop";
}

TEST_F(ScriptedApplicationTest, LiveLinesRunAsTheyArriveAndBadOnesAreReported)
{
    int pipeEnds[2];
    ASSERT_EQ(0, pipe(pipeEnds));
    plat::InputScript none;
    // The script is empty, so what runs here comes from the pipe alone.
    plat::ScriptInputSource source(*m_Application, none);
    source.SetLiveDescriptor(pipeEnds[0]);
    plat::RunLoop::Main().AddSource(&source);
    m_Application->Launch(plat::Dictionary());
    std::string log;
    plat::SetOutputHook(
        [](plat::OutputStream, const char* text, void* userData) {
            *static_cast<std::string*>(userData) += text;
            return true;
        },
        &log);

    // Ends in the middle of a word: the first step may run only the finished line and has to keep
    // "jum" for later. The subtracted 1 below keeps the literal's NUL out of the pipe.
    const char first[] = "memory-warning\njum";
    ASSERT_EQ(ssize_t(sizeof(first) - 1), write(pipeEnds[1], first, sizeof(first) - 1));
    m_Application->Step();
    EXPECT_EQ((std::vector<std::string>{"0:become", "1:memory-warning"}), m_Delegate.events);
    // The "p" completes "jump" from the earlier write. The bad line is reported and the "quit"
    // after it still runs.
    const char second[] = "p\nquit";
    ASSERT_EQ(ssize_t(sizeof(second) - 1), write(pipeEnds[1], second, sizeof(second) - 1));
    close(pipeEnds[1]);  // the last line has no line end: the end of input closes it
    m_Application->Step();
    // The hook holds the address of the local log, so it is removed before the log goes out of
    // scope.
    plat::SetOutputHook(nullptr, nullptr);
    close(pipeEnds[0]);
    // The number is 2 although the line arrived in two pieces: lines are counted over the whole
    // input, not for each read.
    EXPECT_EQ("input script line 2: unknown command 'jump'\n", log);
    EXPECT_TRUE(m_Application->HasEnded());
    EXPECT_EQ("2:terminate", m_Delegate.events.back());
}

TEST_F(ScriptedApplicationTest, DueCommandsRunInScriptOrderWhateverTheirClock)
{
    // 0.5 s is frame 30: at frame 30 the earlier line goes first.
    const std::string text =
        "@50 open-url b\n@10 open-url a\n0.5 open-url c\n@30 open-url d\nmemory-warning\n@60 quit\n";
    plat::InputScript script;
    core::string error;
    ASSERT_TRUE(script.Parse(text.data(), text.size(), error));
    plat::ScriptInputSource source(*m_Application, script);
    plat::RunLoop::Main().AddSource(&source);
    m_Application->Launch(plat::Dictionary());
    for (int i = 0; i < 200 && !m_Application->HasEnded(); ++i)
        m_Application->Step();
    // A line that waits does not hold back those after it: the fifth line has no time and runs at
    // frame 1, and "@10" runs before the "@50" written above it. Only c and d, both due at frame
    // 30, depend on their order in the script.
    EXPECT_EQ((std::vector<std::string>{"0:become", "1:memory-warning", "10:open a", "30:open c", "30:open d",
                  "50:open b", "60:resign", "60:terminate"}),
        m_Delegate.events);
}

TEST_F(ScriptedApplicationTest, LongScriptsRunInLinearTimeAndDragsQueueOneStepAtATime)
{
    // Two hundred thousand due lines run in one pass (erasing each from the front took minutes).
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "open-url x\n";
    plat::InputScript many;
    core::string error;
    ASSERT_TRUE(many.Parse(text.data(), text.size(), error)) << error.c_str();
    m_Application->Launch(plat::Dictionary());
    {
        // The inner scope ends this source before the one for the drags is made on the same
        // application.
        plat::ScriptInputSource source(*m_Application, many);
        // Called directly, not through the run loop, so a single pass has to finish all the lines,
        // which carry no time and are due at once.
        source.Perform(0);
        EXPECT_EQ(0u, source.GetPendingCount());
    }
    // The 200000 opened URLs and the one "become" from Launch.
    EXPECT_EQ(200001u, m_Delegate.events.size());

    // A hundred long drags wait as a hundred entries, not a million.
    text.clear();
    for (int i = 0; i < 100; ++i)
        text += "drag 0 0 100 100 10000\n";
    plat::InputScript drags;
    ASSERT_TRUE(drags.Parse(text.data(), text.size(), error)) << error.c_str();
    plat::ScriptInputSource source(*m_Application, drags);
    // One pass starts the drags but ends none of them, as each lasts 10000 frames. Each stays
    // queued as a single entry that stands for its remaining steps.
    source.Perform(0);
    EXPECT_EQ(100u, source.GetPendingCount());
}
