// Test support: player core services that record every call, in order, with the arguments that
// matter, and answer as the test sets them. A log may be shared with other recorders (the
// shell's lines) so that tests see one order.
#pragma once

#include <string>
#include <vector>

#include "Runtime/Player/PlayerCoreServices.h"

// What the recording services answer.
struct RecordingPlayerCoreAnswers
{
    bool engineNoGraphicsStarts = true;
    bool archiveMounted = false;
    bool fileExists = true;
    std::string globalManagersError;
    bool gfxDeviceCreated = true;
    bool graphicsStarts = true;
    std::string gpuReason;
    std::string gameManagerAssetsError;
    bool managedRuntimeStarts = true;
    bool hasSettings = true;
    PlayerSettingsValues settings;
    bool hasBuildSettings = true;
    bool hasVRDevice = false;
    bool vrSplashScreen = false;
    bool vrRefusesPause = false;
    bool splashRunning = false;
    bool splashFinished = true;
    bool scriptsWantToQuit = true;
    bool quitRequested = false;
    bool exitRequested = false;
    // The pause state when the scripts were asked whether to quit (-1 before).
    int pauseStateWhenAskedToQuit = -1;
    // Handed out (with one more reference) by an asynchronous first-scene load.
    AsyncOperation* firstSceneOperation = nullptr;
    // Runs inside PlayerLoop (a script's work during the frame).
    void (*onPlayerLoop)(class RecordingPlayerCoreServices& services) = nullptr;
};

class RecordingPlayerCoreServices : public PlayerCoreServices, public RecordingPlayerCoreAnswers
{
public:
    explicit RecordingPlayerCoreServices(std::vector<std::string>* sharedLog = nullptr)
        : m_Log(sharedLog ? sharedLog : &m_OwnLog)
    {
    }
    RecordingPlayerCoreServices(const RecordingPlayerCoreServices&) = delete;
    // Takes the other's answers; the log stays where it was, emptied.
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): assigning itself empties the log like any other
    RecordingPlayerCoreServices& operator=(const RecordingPlayerCoreServices& other)
    {
        static_cast<RecordingPlayerCoreAnswers&>(*this) = other;
        m_Log->clear();
        return *this;
    }

    const std::vector<std::string>& Calls() const { return *m_Log; }
    void Clear() { m_Log->clear(); }
    size_t Count(const std::string& call) const;
    bool Contains(const std::string& call) const { return Count(call) > 0; }
    // The calls whose name (the text before "(") is one of the names, in order.
    std::vector<std::string> Only(const std::vector<std::string>& names) const;
    void Record(const std::string& call) { m_Log->push_back(call); }

    void SetCurrentDirectory(const core::string& path) override;
    void AddResourcePathRemap(const core::string& resourceName, const core::string& path) override;
    bool InitializeEngineNoGraphics() override;
    bool MountPlayerDataArchive(const core::string& dataFolder, const core::string& archivePath) override;
    bool FileExistsAtPath(const core::string& path) override;
    core::string LoadGlobalManagers(const char* path) override;
    bool CreateGfxDevice() override;
    bool InitializeEngineGraphics() override;
    core::string CheckGPUSupport() override;
    core::string LoadGameManagerAssets(const char* managersPath, const char* assetsPath) override;
    bool StartVRSplashScreen() override;
    AsyncOperation* LoadFirstScene(bool async) override;
    void SetBatchMode(bool batchMode) override;
    void PlayerLoop() override;
    bool IsSplashScreenRunning() override;
    bool IsSplashScreenFinished() override;
    const PlayerSettingsValues* GetPlayerSettings() override;
    bool HasBuildSettings() override;
    bool HasVRDevice() override;
    bool VRRefusesPause(int32_t state) override;
    void SendToActiveGameObjects(PlayerMessage message, bool value) override;
    bool StartManagedRuntime(const core::string& managedFolder) override;
    bool ScriptsWantToQuit() override;
    void CallScriptFocusChanged(bool focused) override;
    void RecreateScriptDisplayList(void* const* handles, int count) override;
    bool IsQuitRequested() override;
    bool IsExitRequested() override;
    void SetQuitFlags(bool quit, bool exit, int32_t exitCode) override;
    void PauseAudioAndDirector(bool paused) override;
    void SetCursorLockSuspended(int32_t bit, bool suspended) override;
    void ShowDebugDialog(const char* message) override;

protected:
    bool Called(const char* service) override;

private:
    std::vector<std::string> m_OwnLog;
    std::vector<std::string>* m_Log;
};
