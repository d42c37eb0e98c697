#include "Runtime/Player/PlayerCoreServices.h"

void PlayerCoreServices::SetCurrentDirectory(const core::string&)
{
    Called("SetCurrentDirectory");
}

void PlayerCoreServices::AddResourcePathRemap(const core::string&, const core::string&)
{
    Called("AddResourcePathRemap");
}

bool PlayerCoreServices::MountPlayerDataArchive(const core::string&, const core::string&)
{
    Called("MountPlayerDataArchive");
    // False means that no archive was mounted; Called's answer is dropped.
    return false;
}

bool PlayerCoreServices::FileExistsAtPath(const core::string&)
{
    // Called's answer is the result: every path exists by default, and an override returning false
    // makes them all missing.
    return Called("FileExistsAtPath");
}

core::string PlayerCoreServices::LoadGlobalManagers(const char*)
{
    Called("LoadGlobalManagers");
    return core::string();
}

core::string PlayerCoreServices::LoadGameManagerAssets(const char*, const char*)
{
    Called("LoadGameManagerAssets");
    return core::string();
}

AsyncOperation* PlayerCoreServices::LoadFirstScene(bool)
{
    Called("LoadFirstScene");
    // Null even for an asynchronous request, so the caller gets no operation to wait on or
    // release.
    return nullptr;
}

void PlayerCoreServices::SetBatchMode(bool)
{
    Called("SetBatchMode");
}

void PlayerCoreServices::SetSplashScreenWaitingForScene(bool)
{
    Called("SetSplashScreenWaitingForScene");
}

const PlayerSettingsValues* PlayerCoreServices::GetPlayerSettings()
{
    // Until the settings are read from data every player has the default ones.
    static const PlayerSettingsValues kDefaults;
    Called("GetPlayerSettings");
    // The static outlives the call, so the pointer stays valid and is the same each time.
    return &kDefaults;
}

bool PlayerCoreServices::VRRefusesPause(int32_t)
{
    Called("VRRefusesPause");
    return false;
}

void PlayerCoreServices::NotifyVRPause(bool)
{
    Called("NotifyVRPause");
}

void PlayerCoreServices::SendToActiveGameObjects(PlayerMessage, bool)
{
    Called("SendToActiveGameObjects");
}

bool PlayerCoreServices::StartManagedRuntime(const core::string&)
{
    return Called("StartManagedRuntime");
}

void PlayerCoreServices::CallScriptFocusChanged(bool)
{
    Called("CallScriptFocusChanged");
}

void PlayerCoreServices::RecreateScriptDisplayList(void* const*, int)
{
    Called("RecreateScriptDisplayList");
}

void PlayerCoreServices::SetQuitFlags(bool, bool, int32_t)
{
    Called("SetQuitFlags");
}

void PlayerCoreServices::PauseAudioAndDirector(bool)
{
    Called("PauseAudioAndDirector");
}

void PlayerCoreServices::SetCursorLockSuspended(int32_t, bool)
{
    Called("SetCursorLockSuspended");
}

void PlayerCoreServices::ShowDebugDialog(const char*)
{
    Called("ShowDebugDialog");
}

namespace
{
    PlayerCoreServices s_StandIns;
    PlayerCoreServices* s_Installed = nullptr;
}

PlayerCoreServices& GetPlayerCoreServices()
{
    // Chosen anew on each call; a reference kept from before a switch still names the earlier
    // object.
    return s_Installed ? *s_Installed : s_StandIns;
}

void SetPlayerCoreServices(PlayerCoreServices* services)
{
    // Only the pointer changes; the object installed before is not deleted.
    s_Installed = services;
}
