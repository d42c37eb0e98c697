// The tests' socket guard: a socket bound off loopback is reported whether it was bound through the library or a
// raw system call, in the test's own process, a forked child or a program the test runs. Each socket is bound on
// the wildcard address with a port the system chooses and closed at once.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Testing/LoopbackSocketGuard.h"
#include "Testing/ProgramRun.h"

namespace
{
    std::string g_Reports;

    // Reports of this process are kept here for the test to read, and the test's own report is back after it.
    class LoopbackSocketGuardTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            g_Reports.clear();
            m_Previous = SetLoopbackSocketReport([](const char* text) { g_Reports += std::string(text) + "\n"; });
        }
        void TearDown() override { SetLoopbackSocketReport(m_Previous); }

        LoopbackSocketReport m_Previous = nullptr;
    };

    enum class Call
    {
        kLibrary,
        kSystemCall
    };

    // A UDP socket bound on the address, port chosen by the system, then closed.
    void BindAndClose(const char* ip, Call call)
    {
        const int descriptor = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(descriptor, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        ASSERT_EQ(1, inet_pton(AF_INET, ip, &address.sin_addr));
        const sockaddr* named = reinterpret_cast<const sockaddr*>(&address);
        const long bound = call == Call::kLibrary
            ? bind(descriptor, named, sizeof(address))
            : syscall(SYS_bind, descriptor, named, sizeof(address));
        EXPECT_EQ(0, bound);
        close(descriptor);
    }

    TEST_F(LoopbackSocketGuardTest, ASocketOffLoopbackIsReportedThroughTheLibraryAndARawSystemCall)
    {
        const struct
        {
            const char* ip;
            Call call;
            bool reported;
        } cases[] = {{"0.0.0.0", Call::kLibrary, true}, {"0.0.0.0", Call::kSystemCall, true},
            {"127.0.0.1", Call::kLibrary, false}, {"127.0.0.1", Call::kSystemCall, false}};
        for (const auto& c : cases)
        {
            g_Reports.clear();
            BindAndClose(c.ip, c.call);
            EXPECT_EQ(c.reported, g_Reports.find(std::string("bind udp ") + c.ip) != std::string::npos)
                << c.ip << (c.call == Call::kLibrary ? " bind" : " syscall") << ": " << g_Reports;
        }
        EXPECT_TRUE(TakeOtherProcessSocketReports().empty());
    }

    TEST_F(LoopbackSocketGuardTest, AForkedChildsReportIsTheParentsToGive)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            BindAndClose("0.0.0.0", Call::kSystemCall);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ("", g_Reports);
        // Taken here, the report does not fail this test after it ends.
        const std::string reports = TakeOtherProcessSocketReports();
        EXPECT_NE(std::string::npos, reports.find(std::to_string(child) + " bind udp 0.0.0.0:")) << reports;
    }

    // A program that does not link the guard has it preloaded: it reports, then stops.
    TEST_F(LoopbackSocketGuardTest, AProgramTheTestRunsIsGuardedToo)
    {
#if defined(LUDEX_SANITIZED)
        GTEST_SKIP() << "the sanitizer builds run programs without the guard";
#endif
        const std::string python = "/usr/bin/python3";
        if (access(python.c_str(), X_OK) != 0)
            GTEST_SKIP() << "no " << python;
        std::string output;
        const std::string log = testing::TempDir() + "/socket-guard-program.log";
        const int status = RunProgramToFile(
            {python, "-c",
                "import socket\n"
                "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                "s.bind(('0.0.0.0', 0))\n"},
            log, &output);
        EXPECT_EQ(128 + SIGABRT, status) << output;
        const std::string reports = TakeOtherProcessSocketReports();
        EXPECT_NE(std::string::npos, reports.find(" bind udp 0.0.0.0:")) << reports << output;
        unlink(log.c_str());
    }

    // Without a guard to preload (a test executable built before its guard), the program is not started, with a
    // report that fails the test.
    TEST_F(LoopbackSocketGuardTest, WithoutItsGuardAProgramIsNotRun)
    {
#if defined(LUDEX_SANITIZED)
        GTEST_SKIP() << "the sanitizer builds run programs without the guard";
#endif
        const std::string missing = testing::TempDir() + "/no-such-socket-guard.so";
        EXPECT_EQ(-1, StartProgram({"/bin/true"}, nullptr, {}, true, missing.c_str()));
        const std::string reports = g_Reports;
        EXPECT_NE(std::string::npos,
            reports.find("the socket guard " + missing +
                " cannot be loaded (No such file or directory): the program is not run; build the target "
                "ludex-socket-guard"))
            << reports;
    }
}
