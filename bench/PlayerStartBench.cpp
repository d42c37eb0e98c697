// The player's start and its headless frame, each against the same program without the engine
// (a bare loop of the platform kit) in the same run:
//   - process start to the first frame: a forked process starts the player on a bundle written
//     by the content builder and reports its first frame; the bare process launches the kit's
//     application whose first display-link frame does nothing but report;
//   - one empty headless frame: one pass of the main run loop driving the engine's frame on the
//     loaded first scene, against one pass of a loop whose display link does nothing.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/VirtualClock.h"
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "PlatformDependent/iPhonePlayer/EnginePlayerCoreServices.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Shell/FrameDriver.h"
#include "Shell/LudexAppController.h"
#include "Tools/ContentBuilder/GameBundle.h"

namespace
{
    std::string g_Bundle;
    int g_ReportFd = -1;

    void Report()
    {
        const char byte = 1;
        if (write(g_ReportFd, &byte, 1) != 1)
            _exit(2);
        _exit(0);
    }

    int Quiet(int, const char*, va_list)
    {
        return 0;
    }
    bool QuietOutput(plat::OutputStream, const char*, void*)
    {
        return true;
    }

    // The engine's services, reporting the first frame the player runs.
    class FirstFrameReporter : public EnginePlayerCoreServices
    {
    public:
        void PlayerLoop() override { Report(); }
    };

    void ReportOnFrame(plat::DisplayLink&, void*)
    {
        Report();
    }

    // The kit's application without the engine: the first activation makes the display link one
    // pass later, as the player's start does.
    class BareDelegate : public plat::ApplicationDelegate
    {
    public:
        void applicationDidBecomeActive(plat::Application&) override
        {
            plat::RunLoop::Main().Post(
                [](void*) { plat::DisplayLink::Create(&ReportOnFrame, nullptr)->AddToRunLoop(plat::RunLoop::Main()); },
                nullptr);
        }
    };

    void SilenceChild()
    {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        close(null);
    }

    void StartPlayerInThisProcess(PlayerCoreServices& services)
    {
        SetConsoleHook(&Quiet);
        plat::SetOutputHook(&QuietOutput, nullptr);
        SetPlayerCoreServices(&services);
        SetBundlePath(g_Bundle.c_str());
        // Without a graphics device, as --api none: the frames measured here are the engine's own.
        SetRenderingAPIOverride(0);
        plat::VirtualClock::Install(0);
        static const char* const kArguments[] = {"ludex-player"};
        LudexInitRuntime(1, kArguments);
        plat::ApplicationDelegate* controller = plat::CreateDelegateByName(AppDelegateClassName);
        plat::Application* application = plat::Application::Create(controller);
        application->Launch(plat::Dictionary());
        application->Step();  // the start, with the first frame
    }

    // Times a forked child from its start to the byte it reports.
    template<class Child>
    void TimeForkedStart(benchmark::State& state, Child child)
    {
        for (auto _ : state)
        {
            int pipeEnds[2];
            if (pipe(pipeEnds) != 0)
            {
                state.SkipWithError("no pipe");
                return;
            }
            const auto start = std::chrono::steady_clock::now();
            const pid_t pid = fork();
            if (pid == 0)
            {
                close(pipeEnds[0]);
                g_ReportFd = pipeEnds[1];
                SilenceChild();
                child();
                _exit(3);
            }
            close(pipeEnds[1]);
            char byte = 0;
            const bool reported = read(pipeEnds[0], &byte, 1) == 1;
            const auto end = std::chrono::steady_clock::now();
            close(pipeEnds[0]);
            int status = 0;
            waitpid(pid, &status, 0);
            if (!reported)
            {
                state.SkipWithError("the child reported no frame");
                return;
            }
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        }
    }

    void BM_Bare_ProcessStartToFirstFrame(benchmark::State& state)
    {
        TimeForkedStart(state, [] {
            plat::VirtualClock::Install(0);
            static BareDelegate delegate;
            plat::Application* application = plat::Application::Create(&delegate);
            application->Launch(plat::Dictionary());
            for (;;)
                application->Step();
        });
    }

    void BM_Engine_ProcessStartToFirstFrame(benchmark::State& state)
    {
        TimeForkedStart(state, [] {
            static FirstFrameReporter services;
            StartPlayerInThisProcess(services);
        });
    }

    void NoFrameWork(plat::DisplayLink&, void*) {}

    void BM_Bare_HeadlessFrame(benchmark::State& state)
    {
        plat::VirtualClock::Install(0);
        plat::RunLoop loop;
        plat::DisplayLink* link = plat::DisplayLink::Create(&NoFrameWork, nullptr);
        link->AddToRunLoop(loop);
        for (auto _ : state)
            loop.RunOnce(0);
        link->Invalidate();
        link->Release();
    }

    void BM_Engine_HeadlessFrame(benchmark::State& state)
    {
        // Started once, after the forked measurements, and left running.
        static EnginePlayerCoreServices services;
        static bool started = false;
        if (!started)
        {
            StartPlayerInThisProcess(services);
            started = true;
        }
        if (GetLudexEngineState() != kEngineRunning)
        {
            state.SkipWithError("the engine did not start");
            return;
        }
        for (auto _ : state)
            plat::RunLoop::Main().RunOnce(0);
    }
}

BENCHMARK(BM_Bare_ProcessStartToFirstFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_ProcessStartToFirstFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare_HeadlessFrame);
BENCHMARK(BM_Engine_HeadlessFrame);

int main(int argc, char** argv)
{
    char folder[] = "/tmp/ludex-bench-bundle-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    g_Bundle = std::string(folder) + "/GameBundle";
    // The bundle is written by a child, so that this process starts the engine fresh.
    const pid_t writer = fork();
    if (writer == 0)
    {
        SetMainThreadID();
        GetMemoryManager().InitializeMainThread();
        StartObjectModelForContent();
        std::string error;
        _exit(GameBundle::Write(g_Bundle, PlayerDataPacking::kLooseFiles, error) ? 0 : 1);
    }
    int status = 0;
    waitpid(writer, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        std::fprintf(stderr, "cannot write the bundle into %s\n", folder);
        return 1;
    }
    RunWarmBenchmarks(&argc, argv);
    std::filesystem::remove_all(folder);
    // The engine started in this process is left running: the process ends here.
    std::fflush(stdout);
    _exit(0);
}
