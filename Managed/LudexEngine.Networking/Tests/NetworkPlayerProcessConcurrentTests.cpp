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

    typedef ProgramEnvironment Environment;

    // Starts the player on the bundle with the environment (the role and ports), in its own data
    // folder, output to the file; it stops after that many seconds of its frame clock. The player
    // carries its own socket guard.
    pid_t StartNetworkPlayer(const std::string& root, const std::string& name, const Environment& environment,
        const std::string& outputFile, const char* seconds = "40")
    {
        fs::create_directories(root + "/" + name);
        return StartProgramToFile(
            {LUDEX_NETWORK_TEST_PLAYER_PATH, "--bundle", root + "/bundle", "--data-dir", root + "/" + name, "--seconds",
                seconds, "--api", "none"},
            outputFile, environment, false);
    }

    pid_t StartNetworkPlayer(const std::string& root, const std::string& role, const std::string& port,
        const std::string& outputFile, const char* seconds = "40")
    {
        return StartNetworkPlayer(root, role, {{"LUDEX_NET_ROLE", role}, {"LUDEX_NET_PORT", port}}, outputFile,
            seconds);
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

    LossyUdpProxySettings LossySettings(uint32_t seed)
    {
        LossyUdpProxySettings settings;
        settings.seed = seed;
        settings.dropRate = 0.05;
        settings.duplicateRate = 0.05;
        settings.reorderRate = 0.05;
        settings.maxDelayMs = 3;
        return settings;
    }

    // Waits for a line with the prefix in the file; false at the deadline.
    bool WaitForLine(const std::string& path, const std::string& prefix, std::chrono::steady_clock::time_point deadline)
    {
        while (std::chrono::steady_clock::now() < deadline)
        {
            const std::string text = ReadText(path);
            if (text.find("\n" + prefix) != std::string::npos || text.rfind(prefix, 0) == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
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
    // The host's frames count from its own start, and a loaded machine can take many seconds to start
    // the client: the host gets twice the client's frames (it quits by itself once the client has left).
    const pid_t host = StartNetworkPlayer(root, "host", "", root + "/host.log", "80");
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
    // The client's leave is one disconnect datagram, sent once (the host is removed right after): the proxy
    // spares it, so the host must hear the leave rather than time the client out.
    settings.neverDrop = [](const uint8_t* bytes, size_t length) {
        return length == 16 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 3;
    };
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
    // The client left first, with HaltHost: the host heard it leave, it did not time it out.
    EXPECT_EQ("0", LastLine(hostLog, "client left, error ")) << hostLog;
    EXPECT_EQ(std::string::npos, hostLog.find("lost with error")) << hostLog;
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

// Host migration with three players: a host and two clients, each client through its own seeded lossy
// proxy. The host leaves; the first client to have joined takes over as host on a port of its own, the
// other reconnects to it through a third proxy and gets its parked player back; then each moves its
// player and each sees the other's end where that side logged it. Bounded in time.
TEST(NetworkPlayerProcessConcurrent, AClientTakesOverAsHostAndTheOtherReconnectsToIt)
{
    char pattern[] = "/tmp/ludex-network-migrate-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    std::string built;
    ASSERT_EQ(0, RunProgramToFile({LUDEX_NETWORK_PROBE_BUNDLE_PATH, root + "/bundle"}, root + "/bundle.log", &built))
        << built;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    const pid_t host = StartNetworkPlayer(root, "host", {{"LUDEX_NET_ROLE", "migrate-host"}}, root + "/host.log",
        "150");
    ASSERT_GT(host, 0);
    std::vector<pid_t> started{host};
    auto stopAll = [&started] {
        for (pid_t pid : started)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    };
    if (!WaitForLine(root + "/host.log", "host port ", deadline - std::chrono::seconds(80)))
    {
        stopAll();
        FAIL() << "the host told no port: " << ReadText(root + "/host.log");
    }
    const uint16_t hostPort = uint16_t(std::atoi(LastLine(ReadText(root + "/host.log"), "host port ").c_str()));
    LossyUdpProxy toHostFirst(hostPort, LossySettings(31));
    LossyUdpProxy toHostSecond(hostPort, LossySettings(37));
    // Pointed at the new host once it logged the port it bound.
    LossyUdpProxy toNewHost(0, LossySettings(41));
    for (LossyUdpProxy* proxy : {&toHostFirst, &toHostSecond, &toNewHost})
    {
        ASSERT_TRUE(proxy->IsOpen());
        proxy->Start();
    }
    auto clientEnvironment = [&](const LossyUdpProxy& proxy) {
        return Environment{{"LUDEX_NET_ROLE", "migrate-client"}, {"LUDEX_NET_PORT", std::to_string(proxy.GetPort())},
            {"LUDEX_NET_RECONNECT_PORT", std::to_string(toNewHost.GetPort())}};
    };
    // The second client starts once the first is listed, so the first has the lower connection id.
    const pid_t first = StartNetworkPlayer(root, "first", clientEnvironment(toHostFirst), root + "/first.log", "150");
    ASSERT_GT(first, 0);
    started.push_back(first);
    if (!WaitForLine(root + "/first.log", "peers 2", deadline - std::chrono::seconds(60)))
    {
        stopAll();
        FAIL() << "the first client was never listed: " << ReadText(root + "/first.log");
    }
    const pid_t second = StartNetworkPlayer(root, "second", clientEnvironment(toHostSecond), root + "/second.log",
        "150");
    ASSERT_GT(second, 0);
    started.push_back(second);
    if (!WaitForLine(root + "/first.log", "took over as host on port ", deadline - std::chrono::seconds(30)))
    {
        stopAll();
        FAIL() << "the first client did not take over: " << ReadText(root + "/first.log");
    }
    toNewHost.SetTargetPort(
        uint16_t(std::atoi(LastLine(ReadText(root + "/first.log"), "took over as host on port ").c_str())));
    const int hostStatus = WaitForPlayer(host, deadline);
    const int secondStatus = WaitForPlayer(second, deadline);
    const int firstStatus = WaitForPlayer(first, deadline);
    for (LossyUdpProxy* proxy : {&toHostFirst, &toHostSecond, &toNewHost})
        proxy->Stop();

    const std::string hostLog = ReadText(root + "/host.log");
    const std::string firstLog = ReadText(root + "/first.log");
    const std::string secondLog = ReadText(root + "/second.log");
    EXPECT_EQ(0, hostStatus) << hostLog;
    EXPECT_EQ(0, firstStatus) << firstLog;
    EXPECT_EQ(0, secondStatus) << secondLog;
    EXPECT_NE(std::string::npos, hostLog.find("host offers migration")) << hostLog;
    EXPECT_NE(std::string::npos, secondLog.find("reconnecting to ")) << secondLog;
    // The first client's player started at (3, 0) and moves along x, the second's at (0, 3) along y.
    EXPECT_EQ("4.00 0.00", LastLine(firstLog, "local ")) << firstLog;
    EXPECT_EQ("0.00 4.00", LastLine(secondLog, "local ")) << secondLog;
    EXPECT_EQ(LastLine(secondLog, "local "), LastLine(firstLog, "remote ")) << firstLog;
    EXPECT_EQ(LastLine(firstLog, "local "), LastLine(secondLog, "remote ")) << secondLog;
    std::error_code ignored;
    // The logs stay for a look when something failed.
    if (!HasFailure())
    {
        fs::remove_all(root, ignored);
    }
}
