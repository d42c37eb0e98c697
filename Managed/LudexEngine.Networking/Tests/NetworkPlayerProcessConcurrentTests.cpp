// Two player processes of the network probe bundle on loopback, a host and a client connected through
// a seeded lossy proxy: each side's player appears at the host's start position, each sees the other
// player move to where that side logged its own, and both quit cleanly; bounded in time.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "LudexTestPaths.h"
#include "Testing/LossyUdpProxy.h"
#include "Testing/ProgramRun.h"

namespace
{
    namespace fs = std::filesystem;

    // Starts the player on the bundle with the role (and port) in its environment, output to the file.
    pid_t StartNetworkPlayer(const std::string& root, const std::string& role, const std::string& port,
        const std::string& outputFile)
    {
        const std::vector<std::string> arguments{LUDEX_NETWORK_TEST_PLAYER_PATH, "--bundle", root + "/bundle",
            "--data-dir", root + "/" + role, "--seconds", "40", "--api", "none"};
        fs::create_directories(root + "/" + role);
        const pid_t pid = fork();
        if (pid == 0)
        {
            FILE* out = std::freopen(outputFile.c_str(), "w", stdout);
            if (out == nullptr || dup2(fileno(stdout), 2) < 0)
                _exit(126);
            setenv("LUDEX_NET_ROLE", role.c_str(), 1);
            setenv("LUDEX_NET_PORT", port.c_str(), 1);
            std::vector<char*> argv;
            for (const std::string& a : arguments)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    std::string ReadText(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The exit status, or -1 when the process had to be killed at the deadline.
    int WaitForPlayer(pid_t pid, std::chrono::steady_clock::time_point deadline)
    {
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The text after the last line that starts with the prefix, or "".
    std::string LastLine(const std::string& output, const std::string& prefix)
    {
        std::istringstream lines(output);
        std::string line, last;
        while (std::getline(lines, line))
            if (line.rfind(prefix, 0) == 0)
                last = line.substr(prefix.size());
        return last;
    }
}

TEST(NetworkPlayerProcessConcurrent, AHostAndAClientSeeEachOthersPlayerMoveAndQuitCleanly)
{
    char pattern[] = "/tmp/ludex-network-run-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    std::string built;
    ASSERT_EQ(0, RunProgramToFile({LUDEX_NETWORK_PROBE_BUNDLE_PATH, root + "/bundle"}, root + "/bundle.log", &built))
        << built;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    const pid_t host = StartNetworkPlayer(root, "host", "", root + "/host.log");
    ASSERT_GT(host, 0);
    std::string port;
    while (port.empty() && std::chrono::steady_clock::now() < deadline - std::chrono::seconds(60))
    {
        port = LastLine(ReadText(root + "/host.log"), "host port ");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (port.empty())
    {
        kill(host, SIGKILL);
        waitpid(host, nullptr, 0);
        FAIL() << "the host told no port: " << ReadText(root + "/host.log");
    }
    LossyUdpProxySettings settings;
    settings.seed = 23;
    settings.dropRate = 0.05;
    settings.duplicateRate = 0.05;
    settings.reorderRate = 0.05;
    settings.maxDelayMs = 3;
    LossyUdpProxy proxy(uint16_t(std::atoi(port.c_str())), settings);
    ASSERT_TRUE(proxy.IsOpen());
    proxy.Start();
    const pid_t client = StartNetworkPlayer(root, "client", std::to_string(proxy.GetPort()), root + "/client.log");
    ASSERT_GT(client, 0);
    const int clientStatus = WaitForPlayer(client, deadline);
    const int hostStatus = WaitForPlayer(host, deadline);
    proxy.Stop();

    const std::string hostLog = ReadText(root + "/host.log");
    const std::string clientLog = ReadText(root + "/client.log");
    EXPECT_EQ(0, hostStatus) << hostLog;
    EXPECT_EQ(0, clientStatus) << clientLog;
    // The host's player starts at the first start position and moves along x, the client's at the
    // second and along y; each side's last view of the other is where the other put its own.
    EXPECT_EQ("-1.00 0.00", LastLine(hostLog, "local ")) << hostLog;
    EXPECT_EQ("3.00 2.00", LastLine(clientLog, "local ")) << clientLog;
    EXPECT_EQ(LastLine(clientLog, "local "), LastLine(hostLog, "remote ")) << hostLog;
    EXPECT_EQ(LastLine(hostLog, "local "), LastLine(clientLog, "remote ")) << clientLog;
    EXPECT_NE(std::string::npos, hostLog.find("quitting"));
    EXPECT_NE(std::string::npos, clientLog.find("quitting"));
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// The control panel in the player, driven by the input script: a tap on its host button, the X key,
// taps on the server-only and stop buttons, the H key and the host's stop button.
TEST(NetworkPlayerProcessConcurrent, TheControlPanelStartsAndStopsFromTapsAndKeys)
{
    char pattern[] = "/tmp/ludex-network-hud-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    std::string built;
    ASSERT_EQ(0,
        RunProgramToFile({LUDEX_NETWORK_PROBE_BUNDLE_PATH, root + "/bundle", "--panel"}, root + "/bundle.log", &built))
        << built;
    {
        // Rows from y 40, 24 apart: host, client and address, server only; once running, the status
        // lines come first and the stop button below them.
        std::ofstream script(root + "/input.txt");
        script << "@20 tap 100 50\n@60 key x\n@80 tap 100 98\n@120 tap 100 74\n@140 key h\n@170 tap 100 98\n"
                  "@200 quit\n";
    }
    fs::create_directories(root + "/hud");
    setenv("LUDEX_NET_ROLE", "hud", 1);
    std::string output;
    const int status = RunProgramToFile(
        {LUDEX_NETWORK_TEST_PLAYER_PATH, "--bundle", root + "/bundle", "--data-dir", root + "/hud", "--frames", "400",
            "--api", "none", "--input", root + "/input.txt"},
        root + "/hud.log", &output);
    unsetenv("LUDEX_NET_ROLE");
    EXPECT_EQ(0, status) << output;
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("hud ", 0) == 0)
            lines.push_back(line);
    EXPECT_EQ(
        (std::vector<std::string>{"hud found its manager", "hud server on", "hud client on", "hud server off",
            "hud client off", "hud server on", "hud server off", "hud server on", "hud client on", "hud server off",
            "hud client off"}),
        lines)
        << output;
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
