// The built player run as a process on bundles written by the built content builder: every way of
// stopping it ends the same clean way with status 0, and every bad bundle, managers file, boot
// configuration or input script ends with a clear message and status 1, never a crash.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/ProgramRun.h"
#include "Tools/ContentBuilder/GameBundle.h"

#ifndef LUDEX_PLAYER_PATH
#error "the player's path comes from the build"
#endif

namespace
{
    namespace fs = std::filesystem;

    struct ProcessResult
    {
        int status = -1;  // the exit status, or 128 + the signal that ended it
        std::string out;
        std::string err;
    };

    // Runs the program with the arguments; stdin gets the text and stays open while `keepInputOpen`.
    // When `signalOnLine` is met on the standard output, `signal` is sent. Ends the child after 60 s.
    ProcessResult RunProcess(const std::vector<std::string>& arguments, const std::string& input = "",
        bool keepInputOpen = false, const std::string& signalOnLine = "", int signal = 0)
    {
        // Made close-on-exec: the child keeps only the ends its standard streams are given.
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return ProcessResult();
        posix_spawn_file_actions_t actions;
        pid_t pid = -1;
        if (posix_spawn_file_actions_init(&actions) == 0)
        {
            if (posix_spawn_file_actions_adddup2(&actions, in[0], 0) == 0 &&
                posix_spawn_file_actions_adddup2(&actions, out[1], 1) == 0 &&
                posix_spawn_file_actions_adddup2(&actions, err[1], 2) == 0)
                pid = StartProgram(arguments, &actions);
            posix_spawn_file_actions_destroy(&actions);
        }
        if (pid <= 0)
        {
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                close(fd);
            return ProcessResult();
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        if (!input.empty() && write(in[1], input.data(), input.size()) != ssize_t(input.size()))
            ADD_FAILURE() << "cannot write the input";
        if (!keepInputOpen)
            close(in[1]);

        ProcessResult result;
        bool signalled = signalOnLine.empty();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        int open = 2;
        while (open > 0 && std::chrono::steady_clock::now() < deadline)
        {
            if (poll(fds, 2, 100) <= 0)
                continue;
            for (int i = 0; i < 2; ++i)
            {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                char buffer[4096];
                const ssize_t got = read(fds[i].fd, buffer, sizeof(buffer));
                if (got <= 0)
                {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                    continue;
                }
                (i == 0 ? result.out : result.err).append(buffer, size_t(got));
            }
            if (!signalled && result.out.find(signalOnLine) != std::string::npos)
            {
                kill(pid, signal);
                signalled = true;
            }
        }
        if (open > 0)
            kill(pid, SIGKILL);
        for (pollfd& p : fds)
            if (p.fd >= 0)
                close(p.fd);
        if (keepInputOpen)
            close(in[1]);
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result;
    }

    const std::string kLifecycle =
        "-> applicationDidFinishLaunching()\n-> applicationDidBecomeActive()\n"
        "-> applicationWillResignActive()\n-> applicationWillTerminate()\n";

    class PlayerProcessTest : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            char pattern[] = "/tmp/ludex-player-test-XXXXXX";
            s_Root = mkdtemp(pattern);
            for (const char* form : {"none", "lz4"})
            {
                const ProcessResult built = RunProcess(
                    {LUDEX_CONTENT_BUILDER_PATH, "--out", s_Root + "/" + form, "--pack", form, "--placeholder-scene"});
                ASSERT_EQ(0, built.status) << built.err;
            }
        }
        static void TearDownTestSuite() { fs::remove_all(s_Root); }

        static std::string Bundle(const char* form = "none") { return s_Root + "/" + form; }
        // A copy of the loose bundle to damage.
        static std::string CopyOfBundle(const std::string& name)
        {
            std::string copy = s_Root + "/" + name;
            fs::remove_all(copy);
            fs::copy(Bundle(), copy, fs::copy_options::recursive);
            return copy;
        }
        static ProcessResult Player(std::vector<std::string> arguments, const std::string& input = "")
        {
            arguments.insert(arguments.begin(), LUDEX_PLAYER_PATH);
            return RunProcess(arguments, input);
        }

        static inline std::string s_Root;
    };

    // The console text without the driver's extension list (between the "GLES:" line and the
    // device's creation line), whose names hold "error" and "mirror".
    std::string WithoutDriverExtensions(std::string text)
    {
        const size_t from = text.find("\nGLES:");
        const size_t to = text.find("OPENGL LOG:");
        if (from != std::string::npos && to != std::string::npos && to > from)
            text.erase(from, to - from);
        return text;
    }
}

TEST_F(PlayerProcessTest, EveryWayOfStoppingEndsCleanlyWithStatusZero)
{
    std::ofstream(s_Root + "/quit.txt")
        << "# quits after half a second (frames come at the engine's 30 a second)\n0.5 resign\n@20 become\n@22 memory-warning\n1.0 quit\n";
    std::ofstream(s_Root + "/fingers.txt")
        << "@2 tap 375 1100\n@3 drag 10 10 300 600 5\n@4 touch-down 1 100 100\n"
           "@5 touch-move 1 120 90.5\n@6 touch-up 1 120 90\n@7 key space\n"
           "@8 key-down left shift\n@9 key-up left shift\n@10 accel 0 -1 0\n"
           "@11 rotate 3\n@12 touch-down 2 5 5\n@13 touch-cancel 2\n@20 quit\n";
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        std::string lifecycle;
    };
    const std::string withInterruption =
        "-> applicationDidFinishLaunching()\n-> applicationDidBecomeActive()\n"
        "-> applicationWillResignActive()\n-> applicationDidBecomeActive()\n"
        "WARNING -> applicationDidReceiveMemoryWarning()\n-> applicationWillResignActive()\n"
        "-> applicationWillTerminate()\n";
    const Case cases[] = {
        {"default frames", {"--bundle", Bundle()}, "", kLifecycle},
        {"no frame", {"--bundle", Bundle(), "--frames", "0"}, "", kLifecycle},
        {"frames", {"--bundle", Bundle(), "--frames", "300"}, "", kLifecycle},
        {"seconds", {"--bundle", Bundle(), "--seconds", "2.5"}, "", kLifecycle},
        {"archive", {"--bundle", Bundle("lz4"), "--frames", "30"}, "", kLifecycle},
        {"input script", {"--bundle", Bundle(), "--input", s_Root + "/quit.txt"}, "", withInterruption},
        {"standard input", {"--bundle", Bundle(), "--input", "-"}, "quit\n", kLifecycle},
        {"fingers and keys", {"--bundle", Bundle(), "--input", s_Root + "/fingers.txt"}, "", kLifecycle},
        {"engine arguments",
            {"--bundle", Bundle(), "--frames", "5", "--", "-batchmode", "-wait-for-native-debugger", "1"}, "",
            kLifecycle},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ProcessResult r = Player(c.arguments, c.input);
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(c.lifecycle, r.out) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("Initialize engine version: ")) << r.err;
        EXPECT_EQ(std::string::npos, WithoutDriverExtensions(r.err).find("rror")) << r.err;
    }
}

TEST_F(PlayerProcessTest, TheDebuggerPromptOfTheBootOptionIsAnsweredWhenHeadless)
{
    const ProcessResult r = Player({"--bundle", Bundle(), "--frames", "1", "--", "-wait-for-native-debugger", "true"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Alert \"Debug\": You can attach a native debugger now if you want"))
        << r.err;
}

TEST_F(PlayerProcessTest, InterruptAndTerminateSignalsTakeTheTerminatePath)
{
    for (int signal : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE(signal);
        const ProcessResult r = RunProcess({LUDEX_PLAYER_PATH, "--bundle", Bundle(), "--input", "-"}, "", true,
            "-> applicationDidBecomeActive()", signal);
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(kLifecycle, r.out) << r.err;
    }
}

TEST_F(PlayerProcessTest, FramesAreRenderedAndWrittenAsPNGOrSkippedWithoutADevice)
{
    const std::string shots = s_Root + "/shots";
    fs::create_directories(shots);
    ProcessResult r = Player({"--bundle", Bundle(), "--frames", "3", "--screenshot", shots + "/f%04d.png"});
    EXPECT_EQ(0, r.status) << r.err;
    if (r.err.find("OPENGL LOG: Creating OpenGL ES") == std::string::npos)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << r.err;
    // Of the start's two frames the first is not presented, the second is; so are three
    // display-link frames and the one rendered at the pause.
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(shots))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::string>{"f0001.png", "f0002.png", "f0003.png", "f0004.png", "f0005.png"}), files);
    std::ifstream png(shots + "/f0001.png", std::ios::binary);
    char header[24] = {};
    png.read(header, sizeof(header));
    EXPECT_EQ(std::string("\x89PNG", 4), std::string(header, 4));
    const auto bigEndian = [&](int at) {
        return (uint32_t(uint8_t(header[at])) << 24) | (uint32_t(uint8_t(header[at + 1])) << 16) |
            (uint32_t(uint8_t(header[at + 2])) << 8) | uint32_t(uint8_t(header[at + 3]));
    };
    EXPECT_EQ(750u, bigEndian(16)) << "the main screen's pixels";
    EXPECT_EQ(1334u, bigEndian(20));
    // The scene's main camera clears the whole screen to its background colour.
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (shots + "/f0001.png").c_str()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    const ColorRGBAf sky = GameBundle::kSkyColor;
    const long expected[4] = {std::lround(sky.r * 255.0f), std::lround(sky.g * 255.0f), std::lround(sky.b * 255.0f),
        std::lround(sky.a * 255.0f)};
    long worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        worst = std::max(worst, std::abs(long(pixels[i]) - expected[i % 4]));
    EXPECT_LE(worst, 2)
        << "first pixel " << int(pixels[0]) << "," << int(pixels[1]) << "," << int(pixels[2]) << "," << int(pixels[3]);

    // Without a device nothing is rendered or written, and the run ends the same way.
    fs::remove_all(shots);
    fs::create_directories(shots);
    r = Player({"--bundle", Bundle(), "--frames", "3", "--api", "none", "--screenshot", shots + "/f%04d.png"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(kLifecycle, r.out);
    EXPECT_EQ(std::string::npos, r.err.find("OPENGL LOG")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("Assertion")) << r.err;
    EXPECT_TRUE(fs::is_empty(shots));
}

// The Metal stand-in records the frames without drawing them: every frame commits a command
// buffer, the GPU timeline completes each, and the frame log says so.
TEST_F(PlayerProcessTest, TheMetalStandInCommitsAndCompletesACommandBufferPerFrame)
{
    const std::string shots = s_Root + "/metal-shots";
    fs::create_directories(shots);
    const ProcessResult r = Player(
        {"--bundle", Bundle(), "--frames", "3", "--api", "metal", "--screenshot", shots + "/f%04d.png"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(kLifecycle, r.out);
    EXPECT_NE(std::string::npos, r.err.find("Initializing Metal device caps: Stand-in GPU\n")) << r.err;
    // Each frame's camera clear runs as a render pass (the first frame's too, though that frame is
    // not presented), so every frame commits a command buffer; the first also commits the blit
    // that readies the textures uploaded before it. The GPU timeline completes them in its own time.
    EXPECT_NE(std::string::npos, r.err.find("Metal frame 1: committed #1 #2;")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Metal frame 2: committed #3;")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Metal frame 3: committed #4;")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(" completed #1")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Metal frames ended:")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("Assertion")) << r.err;
    EXPECT_TRUE(fs::is_empty(shots)) << "nothing is drawn, so nothing is written";
}

// The device asked for directly, behind the client on the main thread and behind the client with
// the device on the render thread presents the same pixels.
TEST_F(PlayerProcessTest, ScreenshotsMatchBetweenDirectAndClientRendering)
{
    struct Run
    {
        const char* option;
        const char* console;
    };
    const Run runs[] = {{"-force-gfx-direct", nullptr}, {"-force-gfx-mt", "creating device client; threaded=1"},
        {"-force-gfx-st", "creating device client; threaded=0"}};
    std::vector<std::string> frames[3];
    for (int i = 0; i < 3; ++i)
    {
        const std::string shots = s_Root + "/threading-shots-" + std::to_string(i);
        fs::create_directories(shots);
        // Verbose: the device client's line is one of the engine's details.
        const ProcessResult r = Player({"--bundle", Bundle(), "--frames", "3", "--screenshot", shots + "/f%04d.png",
            "--verbose", "--", runs[i].option});
        ASSERT_EQ(0, r.status) << r.err;
        if (r.err.find("OPENGL LOG: Creating OpenGL ES") == std::string::npos)
            GTEST_SKIP() << "no OpenGL ES device on this machine: " << r.err;
        if (runs[i].console)
        {
            EXPECT_TRUE(
                r.out.find(runs[i].console) != std::string::npos || r.err.find(runs[i].console) != std::string::npos)
                << runs[i].option;
        }
        for (int frame = 1; frame <= 4; ++frame)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "/f%04d.png", frame);
            std::ifstream png(shots + name, std::ios::binary);
            frames[i].push_back(std::string(std::istreambuf_iterator<char>(png), std::istreambuf_iterator<char>()));
            EXPECT_FALSE(frames[i].back().empty()) << runs[i].option << name;
        }
    }
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[0], frames[2]);
}

TEST_F(PlayerProcessTest, BadBundlesEndWithAClearMessageAndStatusOne)
{
    // No managers file: the engine's two lines.
    const std::string empty = s_Root + "/empty";
    fs::create_directories(empty + "/Data");
    ProcessResult r = Player({"--bundle", empty});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("-> applicationDidFinishLaunching()\n   engine initialization failed\n", r.out);
    EXPECT_NE(std::string::npos,
        r.err.find("No GlobalGameManagers file was found at " + empty + "/Data, quitting player!\n"))
        << r.err;

    // Not a folder, or nowhere.
    r = Player({"--bundle", Bundle() + "/Data/boot.config"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0u, r.err.find("ludex-player: the bundle " + Bundle() + "/Data/boot.config is not a folder\n")) << r.err;
    r = Player({"--bundle", s_Root + "/missing"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(0u, r.err.find("ludex-player: the bundle " + s_Root + "/missing does not exist\n")) << r.err;

    // A boot configuration that cannot be read starts with the defaults, after the reader's reason.
    const std::string folderBoot = CopyOfBundle("folder-boot");
    fs::remove(folderBoot + "/Data/boot.config");
    fs::create_directory(folderBoot + "/Data/boot.config");
    r = Player({"--bundle", folderBoot, "--frames", "1"});
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_NE(std::string::npos,
        r.err.find("Boot config '" + folderBoot + "/Data/boot.config' is not a regular file; it is not read"))
        << r.err;
    EXPECT_NE(std::string::npos, r.err.find("no boot config - using default values"));

    // No game manager assets: the graphics line is followed by the file's name.
    const std::string noAssets = CopyOfBundle("no-assets");
    fs::remove(noAssets + "/Data/globalgamemanagers.assets");
    r = Player({"--bundle", noAssets, "--api", "none"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("-> applicationDidFinishLaunching()\n-> applicationDidBecomeActive()\n   gfx intialization failed\n"
              "   cannot load globalgamemanagers.assets\n",
        r.out);

    // A missing boot configuration is only a warning.
    const std::string noBoot = CopyOfBundle("no-boot");
    fs::remove(noBoot + "/Data/boot.config");
    r = Player({"--bundle", noBoot, "--frames", "1"});
    EXPECT_EQ(0, r.status);
    EXPECT_NE(std::string::npos, r.err.find("no boot config - using default values"));
}

TEST_F(PlayerProcessTest, DamagedManagersFilesEndWithTheSettingsMessage)
{
    const std::string bundle = CopyOfBundle("damaged");
    const std::string managers = bundle + "/Data/globalgamemanagers";
    std::string original;
    {
        std::ifstream file(Bundle() + "/Data/globalgamemanagers", std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(original.size(), 100u);
    std::mt19937 rng(9);
    std::string noise(4096, '\0');
    for (char& c : noise)
        c = char(rng());
    std::string flipped = original;
    for (int i = 0; i < 40; ++i)
        flipped[rng() % flipped.size()] ^= char(1 + rng() % 255);
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"noise", noise},
        {"truncated", original.substr(0, original.size() / 2)},
        {"empty", ""},
        {"header only", original.substr(0, 20)},
        {"flipped bytes", flipped},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::ofstream(managers, std::ios::binary | std::ios::trunc) << c.bytes;
        const ProcessResult r = Player({"--bundle", bundle, "--frames", "3"});
        // Flipped bytes may leave the managers readable: then the player runs; it never crashes.
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
        if (r.status == 1)
        {
            EXPECT_EQ("-> applicationDidFinishLaunching()\n   engine initialization failed\n", r.out);
            EXPECT_NE(std::string::npos, r.err.find("PlayerInitEngineNoGraphics settings: Failed to load ")) << r.err;
        }
        else
            EXPECT_EQ(std::string(c.name), "flipped bytes");
    }

    // A FIFO in place of the managers or of the data archive ends the start with the file named,
    // never waits on it.
    fs::remove(managers);
    ASSERT_EQ(0, mkfifo(managers.c_str(), 0600));
    ProcessResult r = Player({"--bundle", bundle, "--frames", "3"});
    EXPECT_EQ(1, r.status) << r.err;
    EXPECT_EQ("-> applicationDidFinishLaunching()\n   engine initialization failed\n", r.out);
    EXPECT_NE(std::string::npos, r.err.find("Unknown error occurred while loading '" + managers + "'")) << r.err;
    const std::string packed = s_Root + "/packed-fifo";
    fs::remove_all(packed);
    fs::copy(Bundle("lz4"), packed, fs::copy_options::recursive);
    const std::string archive = packed + "/Data/data.ludex3d";
    ASSERT_TRUE(fs::remove(archive));
    ASSERT_EQ(0, mkfifo(archive.c_str(), 0600));
    r = Player({"--bundle", packed, "--frames", "3"});
    EXPECT_EQ(1, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("'" + archive + "' is not a regular file; it is not read")) << r.err;
}

TEST_F(PlayerProcessTest, ABadInputScriptIsNamedBeforeTheStart)
{
    std::ofstream(s_Root + "/bad.txt") << "1 resign\n2 jump\n";
    ProcessResult r = Player({"--bundle", Bundle(), "--input", s_Root + "/bad.txt"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("ludex-player: input script line 2: unknown command 'jump'\n", r.err);
    r = Player({"--bundle", Bundle(), "--input", s_Root + "/none.txt"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("ludex-player: cannot read the input script " + s_Root + "/none.txt: No such file or directory\n", r.err);
    // A FIFO would block the start: only regular files are read.
    const std::string fifo = s_Root + "/fifo.txt";
    fs::remove(fifo);
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    r = Player({"--bundle", Bundle(), "--input", fifo});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("ludex-player: cannot read the input script " + fifo + ": not a regular file\n", r.err);
    // Folders the player would write into are checked before the start.
    r = Player({"--bundle", Bundle(), "--screenshot", s_Root + "/no-shots/f%04d.png"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(0u, r.err.find("ludex-player: the screenshot folder " + s_Root + "/no-shots does not exist\n")) << r.err;
    r = Player({"--bundle", Bundle(), "--data-dir", fifo});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(0u, r.err.find("ludex-player: the data folder " + fifo + " is not a folder\n")) << r.err;
    r = Player({"--bundle", Bundle(), "--fps", "many"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(0u, r.err.find("ludex-player: --fps takes a rate from 1 to 1000, not \"many\"\n")) << r.err;
}

TEST_F(PlayerProcessTest, PreferencesSavedByAScriptAreReadByTheNextRunWithTheSameDataFolder)
{
    const std::string bundle = s_Root + "/counter";
    const ProcessResult built = RunProcess({LUDEX_RUN_COUNTER_BUNDLE_PATH, bundle});
    ASSERT_EQ(0, built.status) << built.err;
    const std::string data = s_Root + "/counter-user";
    const std::string other = s_Root + "/counter-other-user";
    auto run = [&](const std::string& folder) {
        return RunProcess(
            {LUDEX_TEST_PLAYER_PATH, "--bundle", bundle, "--data-dir", folder, "--frames", "3", "--api", "none"});
    };
    const ProcessResult first = run(data);
    ASSERT_EQ(0, first.status) << first.err;
    EXPECT_NE(std::string::npos, (first.out + first.err).find("earlier runs: 0")) << first.out << first.err;
    ASSERT_TRUE(fs::is_directory(data + "/Library/Preferences"));
    std::vector<fs::path> stored;
    for (const auto& entry : fs::directory_iterator(data + "/Library/Preferences"))
        if (entry.path().extension() == ".prefs")
            stored.push_back(entry.path());
    EXPECT_EQ(1u, stored.size());

    const ProcessResult second = run(data);
    ASSERT_EQ(0, second.status) << second.err;
    EXPECT_NE(std::string::npos, (second.out + second.err).find("earlier runs: 1")) << second.out << second.err;
    // Another data folder starts from nothing.
    const ProcessResult elsewhere = run(other);
    ASSERT_EQ(0, elsewhere.status) << elsewhere.err;
    EXPECT_NE(std::string::npos, (elsewhere.out + elsewhere.err).find("earlier runs: 0")) << elsewhere.err;
}

// The input probe of the test player logs, each frame something is touched or pressed, what
// every legacy Input call answers; the touches and keys come from the input script. A command at
// frame @N is answered in frame N + 3 of the probe (the first engine frames are the launch's).
TEST_F(PlayerProcessTest, LegacyInputCallsAnswerFromTheInputScriptsTouchesAndKeys)
{
    const std::string bundle = s_Root + "/input-probe";
    const ProcessResult built = RunProcess({LUDEX_RUN_COUNTER_BUNDLE_PATH, bundle});
    ASSERT_EQ(0, built.status) << built.err;
    std::ofstream(s_Root + "/probe-input.txt")
        << "@3 touch-down 1 100 200\n@4 touch-move 1 130 180\n"
           "@6 touch-up 1 130 180\n@5 key space\n@8 key-down a\n"
           "@10 key-up a\n@9 tap 300 400\n@14 quit\n";
    const ProcessResult r = RunProcess({LUDEX_TEST_PLAYER_PATH, "--bundle", bundle, "--data-dir",
        s_Root + "/input-probe-user", "--api", "none", "--input", s_Root + "/probe-input.txt"});
    ASSERT_EQ(0, r.status) << r.err;
    std::vector<std::string> lines;
    std::istringstream log(r.out + r.err);
    for (std::string line; std::getline(log, line);)
        if (line.rfind("input ", 0) == 0)
            lines.push_back(line);

    // Touch: [finger phase position delta tap type, the touches array agreeing]; keys: held, down,
    // up; mouse button 0 follows the first finger; then the argument errors of the calls.
    const std::string errors = " key670=Invalid KeyCode enum. button7=Invalid mouse button index.";
    const std::vector<std::string> expected = {
        "input 6: touches=1 array=1 [0 0 100.0,1134.0 d0.0,0.0 tap1 type0 same1] space=000 a=000 any=1 none=0 "
        "mouse0=110 text=''" +
            errors + " touch1=Index out of bounds.",
        "input 7: touches=1 array=1 [0 1 130.0,1154.0 d30.0,20.0 tap1 type0 same1] space=000 a=000 any=0 none=0 "
        "mouse0=100 text=''" +
            errors + " touch1=Index out of bounds.",
        "input 8: touches=1 array=1 [0 2 130.0,1154.0 d0.0,0.0 tap1 type0 same1] space=110 a=000 any=1 none=0 "
        "mouse0=100 text=' '" +
            errors + " touch1=Index out of bounds.",
        "input 9: touches=1 array=1 [0 3 130.0,1154.0 d0.0,0.0 tap1 type0 same1] space=001 a=000 any=0 none=0 "
        "mouse0=001 text=''" +
            errors + " touch1=Index out of bounds.",
        "input 11: touches=0 array=0 space=000 a=110 any=1 none=0 mouse0=000 text='a'" + errors +
            " touch0=Index out of bounds.",
        "input 12: touches=1 array=1 [0 0 300.0,934.0 d0.0,0.0 tap1 type0 same1] space=000 a=100 any=1 none=0 "
        "mouse0=110 text=''" +
            errors + " touch1=Index out of bounds.",
        "input 13: touches=1 array=1 [0 3 300.0,934.0 d0.0,0.0 tap1 type0 same1] space=000 a=001 any=0 none=0 "
        "mouse0=001 text=''" +
            errors + " touch1=Index out of bounds.",
    };
    EXPECT_EQ(expected, lines) << r.out << r.err;
}

// Leak detection stays on for the game's player: the loading screen's scene load, the menus' texts,
// the shop and the stunt scene with its animators leave nothing behind at the end of the run (the
// leak detector reports at the player's exit and fails it). The asan build only.
TEST_F(PlayerProcessTest, TheGameLeavesNoLeakAtItsEnd)
{
#if !defined(LUDEX_ASAN)
    GTEST_SKIP() << "leaks are found by the asan build's player";
#endif
    const std::string bundle = s_Root + "/game";
    const ProcessResult built = RunProcess({LUDEX_CONTENT_BUILDER_PATH, "--out", bundle});
    ASSERT_EQ(0, built.status) << built.err;
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string saved = options != nullptr ? options : "";
    setenv("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "detect_leaks=1").c_str(), 1);
    fs::create_directories(s_Root + "/game-data");
    const ProcessResult r = Player(
        {"--bundle", bundle, "--data-dir", s_Root + "/game-data", "--api", "none", "--frames", "420", "--input", "-"},
        "@310 tap 265 957\n@330 tap 105 1264\n@345 tap 375 787\n@390 tap 375 997\n@405 tap 375 667\n");
    if (options != nullptr)
        setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    EXPECT_EQ(std::string::npos, r.err.find("LeakSanitizer")) << r.err.substr(0, 12000);
    EXPECT_EQ(0, r.status);
    EXPECT_NE(std::string::npos, (r.out + r.err).find("Launch with power")) << "the script did not reach the launch";
}

// The lifecycle probe of the test player hears the application's focus and low-memory notices as
// they come, and at the end the quit message, the quit vote (its "no" does not hold back the
// terminate path's forced quit) and the quit, in that order.
TEST_F(PlayerProcessTest, ScriptsHearFocusLowMemoryAndTheQuitInOrder)
{
    const std::string bundle = s_Root + "/lifecycle-probe";
    const ProcessResult built = RunProcess({LUDEX_RUN_COUNTER_BUNDLE_PATH, bundle});
    ASSERT_EQ(0, built.status) << built.err;
    std::ofstream(s_Root + "/lifecycle-input.txt") << "@5 resign\n@8 become\n@10 memory-warning\n@14 quit\n";
    const ProcessResult r = RunProcess({LUDEX_TEST_PLAYER_PATH, "--bundle", bundle, "--data-dir",
        s_Root + "/lifecycle-user", "--api", "none", "--input", s_Root + "/lifecycle-input.txt"});
    ASSERT_EQ(0, r.status) << r.err;
    // The application's notices go to the standard output, the scripts' log to the error output.
    EXPECT_EQ(
        "-> applicationDidFinishLaunching()\n-> applicationDidBecomeActive()\n-> applicationWillResignActive()\n"
        "-> applicationDidBecomeActive()\nWARNING -> applicationDidReceiveMemoryWarning()\n"
        "-> applicationWillResignActive()\n-> applicationWillTerminate()\n",
        r.out);
    std::vector<std::string> lines;
    std::istringstream log(r.err);
    for (std::string line; std::getline(log, line);)
        if (line.rfind("lifecycle: ", 0) == 0)
            lines.push_back(line);
    const std::vector<std::string> expected = {"lifecycle: focus: true", "lifecycle: focus: false",
        "lifecycle: focus: true", "lifecycle: low memory", "lifecycle: focus: false", "lifecycle: OnApplicationQuit",
        "lifecycle: wants to quit: no", "lifecycle: quitting"};
    EXPECT_EQ(expected, lines) << r.out << r.err;
}
