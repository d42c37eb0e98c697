// The module's registration with the engine (its frame step, which delivers one queued answer per
// frame) and the native halves of the managed platform's internal calls.
#include "Modules/GameCenter/GameCenterCallbackQueue.h"
#include "Modules/GameCenter/GameCenterLocalUser.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
    bool s_GameCenterModuleInitialized = false;

    void ExecuteGameCenterCallbacks()
    {
        GameCenterCallbackQueue::ExecutePending();
    }

    void GameCenterModuleStatic() {}

    void InitializeGameCenterModule()
    {
        if (s_GameCenterModuleInitialized)
            return;
        s_GameCenterModuleInitialized = true;
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPostLateUpdateExecuteGameCenterCallbacks] =
            &ExecuteGameCenterCallbacks;
    }

    // The frame step stays installed.
    void CleanupGameCenterModule()
    {
        s_GameCenterModuleInitialized = false;
        GameCenter::GcLocalUser::GetInstance().ReleaseUserImage();
    }

    void RegisterGameCenterModule(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&GameCenterModuleStatic);
        registry.initializeCallbacks.Register(&InitializeGameCenterModule);
        registry.cleanupCallbacks.Register(&CleanupGameCenterModule);
    }
    StaticModuleRegistration s_GameCenterModuleRegistration("GameCenter", &RegisterGameCenterModule);

    GameCenter::GcLocalUser& LocalUser()
    {
        return GameCenter::GcLocalUser::GetInstance();
    }

    void GameCenterPlatform_Authenticate()
    {
        LocalUser().Authenticate();
    }

    bool GameCenterPlatform_GetAuthenticated()
    {
        return LocalUser().GetAuthenticated();
    }

    ScriptingStringPtr GameCenterPlatform_Internal_UserName()
    {
        return ScriptingApi::NewString(LocalUser().GetUserName().c_str());
    }

    ScriptingStringPtr GameCenterPlatform_Internal_UserID()
    {
        return ScriptingApi::NewString(LocalUser().GetUserID().c_str());
    }

    bool GameCenterPlatform_GetIsUnderage()
    {
        return LocalUser().GetIsUnderage();
    }

    ScriptingObjectPtr GameCenterPlatform_GetUserImage()
    {
        return LocalUser().GetUserImage();
    }

    void GameCenterPlatform_InternalReportScore(int64_t score, ScriptingStringPtr leaderboardId,
        ScriptingObjectPtr callback)
    {
        StringArgumentMarshaller id(leaderboardId);
        GameCenter::GcScore::ReportScore(score, id.GetString(), callback);
    }

    void GameCenterPlatform_Internal_ShowLeaderboardUI()
    {
        GameCenter::GcLeaderboard::ShowLeaderboardUI();
    }

    void GameCenterPlatform_ShowSpecificLeaderboardUI(ScriptingStringPtr leaderboardId, int32_t timeScope)
    {
        StringArgumentMarshaller id(leaderboardId);
        GameCenter::GcLeaderboard::ShowLeaderboardUI(id.GetString(), timeScope);
    }
}

bool GameCenter::IsGameCenterModuleInitialized()
{
    return s_GameCenterModuleInitialized;
}

#define LUDEX_GAME_CENTER_CALL(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform, \
        "LudexEngine.SocialPlatforms.GameCenter.GameCenterPlatform", member, &GameCenterPlatform_##member)
LUDEX_GAME_CENTER_CALL(Authenticate)
LUDEX_GAME_CENTER_CALL(GetAuthenticated)
LUDEX_GAME_CENTER_CALL(Internal_UserName)
LUDEX_GAME_CENTER_CALL(Internal_UserID)
LUDEX_GAME_CENTER_CALL(GetIsUnderage)
LUDEX_GAME_CENTER_CALL(GetUserImage)
LUDEX_GAME_CENTER_CALL(InternalReportScore)
LUDEX_GAME_CENTER_CALL(Internal_ShowLeaderboardUI)
LUDEX_GAME_CENTER_CALL(ShowSpecificLeaderboardUI)
#undef LUDEX_GAME_CENTER_CALL
