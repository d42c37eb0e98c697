/*
 * Runs the player from its command line. The parsed options first set up the process-wide state,
 * such as folders, device profile, screen and clock; then the service objects are registered, the
 * shell and the engine runtime are initialised, and the application loop runs until it returns.
 * Screenshots are finished and the shell is shut down afterwards. The exit status is 1 for bad
 * options or a failed setup, 0 for help, and otherwise the loop's own.
 */
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "Modules/Audio/Public/AudioModule.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/CrashReport.h"
#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/InputScript.h"
#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/View.h"
#include "Platform/UIKit/VirtualClock.h"
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "PlatformDependent/iPhoneFiles/UserFolders.h"
#include "PlatformDependent/iPhonePlayer/ApplicationPlatformIPhone.h"
#include "PlatformDependent/iPhonePlayer/EnginePlayerCoreServices.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/PlayerNotices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Random/rand.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Shell/FrameDriver.h"
#include "Shell/FrameStatsLog.h"
#include "Shell/LocalNotificationPlugin.h"
#include "Shell/LudexAppController.h"
#include "Shell/MotionSensors.h"
#include "Shell/PlayerOptions.h"
#include "Shell/Screenshot.h"
#include "Shell/ShellStandIns.h"
#include "Shell/SplashScreen.h"

namespace
{
    // A build marker whose address is logged at start-up.
    const int kModulesMarker = 0;

    void RegisterRuntimeModules() {}

    // The engine's services with the global random numbers seeded as the options ask, right after the
    // start-up functions made the generator and before any script draws from it.
    class SeededCoreServices : public EnginePlayerCoreServices
    {
    public:
        // Negative leaves the generator's seed alone. The 64-bit type leaves room for that beside
        // every 32-bit seed; a larger value wraps, so 4294967296 seeds with 0.
        int64_t randomSeed = -1;

        void RunInitializers() override
        {
            EnginePlayerCoreServices::RunInitializers();
            if (randomSeed < 0)
                return;
            if (Rand* random = GetGlobalRand())
                random->SetSeed(uint32_t(randomSeed));
        }
    };

    // The audio output the options ask for.
    class OptionsAudioOutput : public IAudioOutputRequest
    {
    public:
        // The path is copied, so the pointer GetWavPath returns does not depend on the options
        // object.
        explicit OptionsAudioOutput(const PlayerOptions& options) : m_WavPath(options.audioOut) {}
        const char* GetWavPath() override { return m_WavPath.empty() ? nullptr : m_WavPath.c_str(); }

    private:
        core::string m_WavPath;
    };

    // The device, folders and clock the options ask for; false with a message when the input
    // script cannot be read.
    bool ApplyOptions(const PlayerOptions& options, plat::InputScript& script)
    {
        SetBundlePath(options.bundle.c_str());
        AddBundleLaunchImages(options.bundle.c_str());
        // The data folder is set before the vendor identifier's path is built, because that path
        // is taken from the user library folder once, at that moment.
        if (!options.dataFolder.empty())
            SetUserDataFolder(options.dataFolder.c_str());
        plat::Device::SetIdentifierForVendorFile(
            AppendPathName(GetUserLibraryFolder().view(), "vendor-identifier").c_str());
        // Starting from the current profile keeps the model or system version that the options
        // leave out.
        plat::DeviceProfile profile = plat::Device::GetProfile();
        if (!options.device.empty())
            profile.model = options.device;
        if (!options.systemVersion.empty())
            profile.systemVersion = options.systemVersion;
        plat::Device::SetProfile(profile);
        // The width alone decides: at 0 or below the main screen stays as it is, otherwise the
        // height is taken along with it.
        if (options.screenWidth > 0)
            plat::SetMainScreen(plat::Screen{
                plat::Rect{0, 0, double(options.screenWidth), double(options.screenHeight)}, 1.0, 1.0, 60});
        plat::DisplayLink::SetScreenMaximumFramesPerSecond(options.framesPerSecond);
        SetRenderingAPIOverride(options.renderingAPI);
        if (!options.screenshotPattern.empty())
            InstallScreenshotCapture(options.screenshotPattern.c_str(), options.screenshotEvery);
        if (!options.frameStats.empty())
        {
            if (!OpenFrameStatsLog(options.frameStats.c_str()))
            {
                std::fprintf(stderr, "ludex-player: cannot write the frame statistics to %s\n",
                    options.frameStats.c_str());
                return false;
            }
            // Registered only once the log is open, and as an exit handler so that it also closes
            // when a bad input script below makes main return early.
            std::atexit(&CloseFrameStatsLog);
        }

        // A "-" is not a file name here; main turns it into live input from standard input.
        if (!options.input.empty() && options.input != "-")
        {
            core::string text, error;
            // Parsing is skipped when reading fails, so the message printed is that of the step
            // that failed.
            if (!plat::InputScript::ReadFile(options.input.c_str(), text, error) ||
                !script.Parse(text.c_str(), text.size(), error))
            {
                std::fprintf(stderr, "ludex-player: %s\n", error.c_str());
                return false;
            }
        }
        // Headless runs move on a virtual clock, one frame per pass.
        plat::RunLoop::Main().SetRealTime(options.realTime);
        // With real time the virtual clock is not installed and the preload manager is not locked
        // to frames.
        if (!options.realTime)
        {
            plat::VirtualClock::Install(0);
            PreloadManager::SetFrameLocked(true);
        }
        return true;
    }
}

int main(int argc, char** argv)
{
    // Installed first, so that option parsing and setup are covered too.
    plat::InstallCrashReport();
    PlayerOptions options;
    core::string error;
    if (!ParsePlayerOptions(argc, argv, options, error))
    {
        std::fprintf(stderr, "ludex-player: %s\n%s", error.c_str(), PlayerUsage());
        return 1;
    }
    if (options.help)
    {
        std::fputs(PlayerUsage(), stdout);
        return 0;
    }
    SetConsoleVerbose(options.verbose);
    plat::InputScript script;
    if (!ApplyOptions(options, script))
        return 1;

    // The service objects are static because the setters receive their addresses; locals would be
    // destroyed when main returns, before the exit handlers run.
    static OptionsAudioOutput s_AudioOutput(options);
    SetAudioOutputRequest(&s_AudioOutput);
    static SeededCoreServices s_Services;
    // The seed is stored before the services are handed over, since RunInitializers reads it
    // whenever the engine calls it.
    s_Services.randomSeed = options.randomSeed;
    SetPlayerCoreServices(&s_Services);
    static ApplicationPlatformIPhone s_ApplicationPlatform;
    SetApplicationPlatform(&s_ApplicationPlatform);
    SetLocalNotificationGlue(&ShellLocalNotifications::Shared());
    InstallNotificationWrapperReleasers();
    InstallShellServices();

    LudexInitShell();
    // The engine gets only the arguments the option parser set aside for it, not the whole command
    // line.
    LudexInitRuntime(int(options.engineArguments.size()), options.engineArguments.data());
    RegisterRuntimeModules();
    if (IsConsoleVerbose())
        plat::Log("-> registered mono modules %p\n", static_cast<const void*>(&kModulesMarker));
    LudexApplyShellFeatureFlags();
    // Writing to a pipe whose reader has gone then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    plat::ApplicationMainOptions run;
    run.limits.frames = options.frames;
    run.limits.seconds = options.seconds;
    // The script is a local of main, which is enough because the application loop returns before
    // main does.
    run.script = &script;
    // Descriptor 0 is standard input; -1 means no live input.
    run.liveInputDescriptor = options.input == "-" ? 0 : -1;
    const int status = plat::ApplicationMain(argc, argv, nullptr, AppDelegateClassName, run);
    // A run that ended without terminating the application still writes every frame taken.
    FinishScreenshots();
    // The shell goes down only after the screenshots are finished, and the loop's status is kept
    // across both steps.
    LudexShutdownShell();
    return status;
}
