/*
 * Appends a line of text for most service calls to the log m_Log points at, then answers from the
 * fields the test has set in RecordingPlayerCoreAnswers. The plain queries (splash screen state,
 * settings, VR device, quit and exit flags) answer without a line, so they never appear in
 * Calls(). Lines carry their arguments in parentheses, and Count and Only read them back, one by
 * the whole line and the other by the name alone. SetQuitFlags changes answers as well as the log,
 * so later queries see what the player code set.
 */
#include "Testing/RecordingPlayerCoreServices.h"

#include "Runtime/Player/Player.h"
#include "Runtime/PreloadManager/AsyncOperation.h"

namespace
{
    const char* Bool(bool value)
    {
        return value ? "true" : "false";
    }
    std::string Name(const std::string& call)
    {
        // Without a parenthesis find gives npos and substr keeps the whole text: "PlayerLoop"
        // stays as it is, "SetBatchMode(true)" becomes "SetBatchMode".
        return call.substr(0, call.find('('));
    }
}

// Compares whole lines, arguments included: after "SetBatchMode(true)", counting "SetBatchMode"
// gives 0.
size_t RecordingPlayerCoreServices::Count(const std::string& call) const
{
    size_t count = 0;
    for (const std::string& c : *m_Log)
        count += c == call;
    return count;
}

std::vector<std::string> RecordingPlayerCoreServices::Only(const std::vector<std::string>& names) const
{
    std::vector<std::string> out;
    for (const std::string& c : *m_Log)
    {
        for (const std::string& n : names)
        {
            if (Name(c) == n)
            {
                out.push_back(c);
                // One match is enough, so a name listed twice still yields the call once.
                break;
            }
        }
    }
    return out;
}

// Logs the bare service name and answers true, whatever the answer fields hold.
bool RecordingPlayerCoreServices::Called(const char* service)
{
    Record(service);
    return true;
}

void RecordingPlayerCoreServices::SetCurrentDirectory(const core::string& path)
{
    Record("SetCurrentDirectory(" + std::string(path.c_str()) + ")");
}

void RecordingPlayerCoreServices::AddResourcePathRemap(const core::string& resourceName, const core::string& path)
{
    Record("AddResourcePathRemap(" + std::string(resourceName.c_str()) + " -> " + path.c_str() + ")");
}

bool RecordingPlayerCoreServices::InitializeEngineNoGraphics()
{
    Record("InitializeEngineNoGraphics");
    return engineNoGraphicsStarts;
}

bool RecordingPlayerCoreServices::MountPlayerDataArchive(const core::string& dataFolder,
    const core::string& archivePath)
{
    Record("MountPlayerDataArchive(" + std::string(dataFolder.c_str()) + ", " + archivePath.c_str() + ")");
    return archiveMounted;
}

bool RecordingPlayerCoreServices::FileExistsAtPath(const core::string& path)
{
    Record("FileExistsAtPath(" + std::string(path.c_str()) + ")");
    return fileExists;
}

core::string RecordingPlayerCoreServices::LoadGlobalManagers(const char* path)
{
    // The path must not be null, since a std::string is built from it.
    Record("LoadGlobalManagers(" + std::string(path) + ")");
    return core::string(globalManagersError.c_str());
}

bool RecordingPlayerCoreServices::CreateGfxDevice()
{
    Record("CreateGfxDevice");
    return gfxDeviceCreated;
}

bool RecordingPlayerCoreServices::InitializeEngineGraphics()
{
    Record("InitializeEngineGraphics");
    return graphicsStarts;
}

core::string RecordingPlayerCoreServices::CheckGPUSupport()
{
    Record("CheckGPUSupport");
    return core::string(gpuReason.c_str());
}

core::string RecordingPlayerCoreServices::LoadGameManagerAssets(const char* managersPath, const char* assetsPath)
{
    Record("LoadGameManagerAssets(" + std::string(managersPath) + ", " + assetsPath + ")");
    return core::string(gameManagerAssetsError.c_str());
}

bool RecordingPlayerCoreServices::StartVRSplashScreen()
{
    Record("StartVRSplashScreen");
    return vrSplashScreen;
}

AsyncOperation* RecordingPlayerCoreServices::LoadFirstScene(bool async)
{
    Record(async ? "LoadFirstScene(async)" : "LoadFirstScene(sync)");
    // A synchronous load returns null even when the test has set an operation.
    if (!async || firstSceneOperation == nullptr)
        return nullptr;
    // The caller gets a reference of its own, so releasing it leaves the test's reference in
    // place.
    firstSceneOperation->Retain();
    return firstSceneOperation;
}

void RecordingPlayerCoreServices::SetBatchMode(bool batchMode)
{
    // The first piece is made a std::string because two character pointers cannot be added.
    Record(std::string("SetBatchMode(") + Bool(batchMode) + ")");
}

void RecordingPlayerCoreServices::PlayerLoop()
{
    Record("PlayerLoop");
    // Runs after the line is logged, so whatever the callback records follows "PlayerLoop". It
    // receives these services and can change their answers in mid-frame.
    if (onPlayerLoop)
        onPlayerLoop(*this);
}

bool RecordingPlayerCoreServices::IsSplashScreenRunning()
{
    return splashRunning;
}

bool RecordingPlayerCoreServices::IsSplashScreenFinished()
{
    return splashFinished;
}

const PlayerSettingsValues* RecordingPlayerCoreServices::GetPlayerSettings()
{
    // Points at the live member: a later change to settings shows through a pointer already handed
    // out.
    return hasSettings ? &settings : nullptr;
}

bool RecordingPlayerCoreServices::HasBuildSettings()
{
    return hasBuildSettings;
}

bool RecordingPlayerCoreServices::HasVRDevice()
{
    return hasVRDevice;
}

bool RecordingPlayerCoreServices::VRRefusesPause(int32_t state)
{
    Record("VRRefusesPause(" + std::to_string(state) + ")");
    return vrRefusesPause;
}

void RecordingPlayerCoreServices::SendToActiveGameObjects(PlayerMessage message, bool value)
{
    // There is no default case, so any other message leaves no line. The quit message is logged
    // without its value.
    switch (message)
    {
        case kPlayerMessageApplicationQuit: Record("Send(OnApplicationQuit)"); break;
        case kPlayerMessageApplicationPause:
            Record(std::string("Send(OnApplicationPause, ") + Bool(value) + ")");
            break;
        case kPlayerMessageApplicationFocus:
            Record(std::string("Send(OnApplicationFocus, ") + Bool(value) + ")");
            break;
    }
}

bool RecordingPlayerCoreServices::StartManagedRuntime(const core::string& managedFolder)
{
    Record("StartManagedRuntime(" + std::string(managedFolder.c_str()) + ")");
    return managedRuntimeStarts;
}

bool RecordingPlayerCoreServices::ScriptsWantToQuit()
{
    Record("ScriptsWantToQuit");
    // Taken at the moment of the question and overwritten by each further one, so a test can tell
    // whether the player was paused by then.
    pauseStateWhenAskedToQuit = GetPlayerPause();
    return scriptsWantToQuit;
}

void RecordingPlayerCoreServices::CallScriptFocusChanged(bool focused)
{
    Record(std::string("CallScriptFocusChanged(") + Bool(focused) + ")");
}

// The handles are not looked at; only their count reaches the log.
void RecordingPlayerCoreServices::RecreateScriptDisplayList(void* const*, int count)
{
    Record("RecreateScriptDisplayList(" + std::to_string(count) + ")");
}

bool RecordingPlayerCoreServices::IsQuitRequested()
{
    return quitRequested;
}

bool RecordingPlayerCoreServices::IsExitRequested()
{
    return exitRequested;
}

void RecordingPlayerCoreServices::SetQuitFlags(bool quit, bool exit, int32_t exitCode)
{
    Record(std::string("SetQuitFlags(") + Bool(quit) + ", " + Bool(exit) + ", " + std::to_string(exitCode) + ")");
    // IsQuitRequested and IsExitRequested answer with these from now on; the exit code is kept
    // only in the logged line.
    quitRequested = quit;
    exitRequested = exit;
}

void RecordingPlayerCoreServices::PauseAudioAndDirector(bool paused)
{
    Record(std::string("PauseAudioAndDirector(") + Bool(paused) + ")");
}

void RecordingPlayerCoreServices::SetCursorLockSuspended(int32_t bit, bool suspended)
{
    Record("SetCursorLockSuspended(" + std::to_string(bit) + ", " + Bool(suspended) + ")");
}

void RecordingPlayerCoreServices::ShowDebugDialog(const char* message)
{
    Record("ShowDebugDialog(" + std::string(message) + ")");
}
