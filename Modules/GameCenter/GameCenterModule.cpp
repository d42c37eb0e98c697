// The module's registration with the engine (its frame step, which delivers one queued answer per
// frame) and the native halves of the managed platform's internal calls.
#include "Modules/GameCenter/GameCenterCallbackQueue.h"
#include "Modules/GameCenter/GameCenterLocalUser.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
    // Guards the installation below and is what IsGameCenterModuleInitialized reports. Clean-up
    // sets it back to false while the player-loop slot keeps its function.
    bool s_GameCenterModuleInitialized = false;

    // A plain function without parameters, so that its address can be stored in the player-loop
    // slot. Whatever the services code puts in the queue waits for this step, while calls made
    // with InvokeGameCenterCallbackNow do not pass through here.
    void ExecuteGameCenterCallbacks()
    {
        GameCenterCallbackQueue::ExecutePending();
    }

    // Empty on purpose: the module has no work at the static stage, but RegisterGameCenterModule
    // still registers a function for it.
    void GameCenterModuleStatic() {}

    void InitializeGameCenterModule()
    {
        if (s_GameCenterModuleInitialized)
            return;
        s_GameCenterModuleInitialized = true;
        // The slot is assigned, not appended to, so installing again after a clean-up stores the
        // same address and the step still runs once per pass of the loop.
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPostLateUpdateExecuteGameCenterCallbacks] =
            &ExecuteGameCenterCallbacks;
    }

    // The frame step stays installed.
    void CleanupGameCenterModule()
    {
        // Clearing the flag lets a later initialization get past its early return.
        s_GameCenterModuleInitialized = false;
        GameCenter::ReleaseMadeTextures();
    }

    void RegisterGameCenterModule(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&GameCenterModuleStatic);
        registry.initializeCallbacks.Register(&InitializeGameCenterModule);
        registry.cleanupCallbacks.Register(&CleanupGameCenterModule);
    }
    // Nothing in this file calls RegisterGameCenterModule. This file-scope object hands it over
    // under the module's name when static initialization constructs it.
    StaticModuleRegistration s_GameCenterModuleRegistration("GameCenter", &RegisterGameCenterModule);

    // Every binding for the local player goes through this one instance, so they share its
    // supported flag and its held image.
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
        // GetUserName returns a temporary string that lives until the end of the full expression,
        // so the c_str pointer is valid for the NewString call. Splitting this into two statements
        // around a raw pointer would leave it dangling.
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
        // The marshaller has to be a named local: the text from GetCString is used during the
        // whole ReportScore call and must not outlive its owner.
        StringArgumentMarshaller id(leaderboardId);
        GameCenter::GcScore::ReportScore(score, id.GetCString(), callback);
    }

    void GameCenterPlatform_LoadFriends(ScriptingObjectPtr callback)
    {
        LocalUser().LoadFriends(callback);
    }

    void GameCenterPlatform_Internal_LoadUsers(ScriptingArrayPtr ids, ScriptingObjectPtr callback)
    {
        LocalUser().LoadUsers(ids, callback);
    }

    void GameCenterPlatform_InternalLoadAchievementDescriptions(ScriptingObjectPtr callback)
    {
        GameCenter::GcAchievementDescription::LoadAchievementDescriptions(callback);
    }

    void GameCenterPlatform_InternalLoadAchievements(ScriptingObjectPtr callback)
    {
        GameCenter::GcAchievement::LoadAchievements(callback);
    }

    void GameCenterPlatform_InternalReportProgress(ScriptingStringPtr id, double progress, ScriptingObjectPtr callback)
    {
        // ReportProgress copies the identifier into its own report, so the text has to last for
        // this call and no longer.
        StringArgumentMarshaller identifier(id);
        GameCenter::GcAchievement::ReportProgress(identifier.GetCString(), progress, callback);
    }

    void GameCenterPlatform_ResetAllAchievements()
    {
        GameCenter::GcAchievement::ResetAllAchievements();
    }

    void GameCenterPlatform_ShowDefaultAchievementBanner(bool show)
    {
        GameCenter::GcAchievement::ShowDefaultAchievementBanner(show);
    }

    void GameCenterPlatform_Internal_ShowAchievementsUI()
    {
        GameCenter::GcAchievementDescription::ShowAchievementsUI();
    }

    void GameCenterPlatform_InternalLoadScores(ScriptingStringPtr leaderboardId, ScriptingObjectPtr callback)
    {
        StringArgumentMarshaller id(leaderboardId);
        GameCenter::GcScore::LoadScores(id.GetCString(), callback);
    }

    // Makes a new native record per call and returns it as an opaque handle. The managed side owns
    // that handle and has to give it back to Dispose once; until then the record holds a strong
    // handle on the board. The doubled name comes from the registration macro, which puts
    // GcLeaderboard_ before the member name GcLeaderboard_LoadScores.
    void* GcLeaderboard_GcLeaderboard_LoadScores(ScriptingObjectPtr board, ScriptingStringPtr leaderboardId,
        int32_t rangeStart, int32_t rangeLength, ScriptingArrayPtr playerIds, int32_t playerScope, int32_t timeScope,
        ScriptingObjectPtr callback)
    {
        StringArgumentMarshaller id(leaderboardId);
        auto* record = LUDEX_NEW(GameCenter::GcLeaderboard, kMemScriptingNativeRuntime)(board);
        // The services may answer inside this call, so the board can receive its scores before the
        // script has the returned handle.
        record->LoadScores(playerIds, id.GetString(), rangeStart, rangeLength, playerScope, timeScope, callback);
        return record;
    }

    // A null handle counts as not loading. Any other value is cast unchecked, so it must come from
    // LoadScores and not have been disposed.
    bool GcLeaderboard_GcLeaderboard_Loading(void* handle)
    {
        return handle != nullptr && static_cast<GameCenter::GcLeaderboard*>(handle)->IsLoading();
    }

    void GcLeaderboard_GcLeaderboard_Dispose(void* handle)
    {
        // The destructor drops a load that is still running and releases the script handles. The
        // memory label must match the one used by LUDEX_NEW above. Null is accepted, so a board
        // without a record can be disposed too.
        if (handle != nullptr)
            LUDEX_DELETE(static_cast<GameCenter::GcLeaderboard*>(handle), kMemScriptingNativeRuntime);
    }

    void GameCenterPlatform_Internal_ShowLeaderboardUI()
    {
        GameCenter::GcLeaderboard::ShowLeaderboardUI();
    }

    void GameCenterPlatform_ShowSpecificLeaderboardUI(ScriptingStringPtr leaderboardId, int32_t timeScope)
    {
        StringArgumentMarshaller id(leaderboardId);
        GameCenter::GcLeaderboard::ShowLeaderboardUI(id.GetCString(), timeScope);
    }
}

bool GameCenter::IsGameCenterModuleInitialized()
{
    return s_GameCenterModuleInitialized;
}

// The member name is used twice, as the managed method's name and pasted onto the native prefix:
// Authenticate registers &GameCenterPlatform_Authenticate. A native function whose name does not
// follow this pattern fails to compile here.
#define LUDEX_GAME_CENTER_CALL(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform, member, \
        &GameCenterPlatform_##member)
LUDEX_GAME_CENTER_CALL(Authenticate)
LUDEX_GAME_CENTER_CALL(GetAuthenticated)
LUDEX_GAME_CENTER_CALL(Internal_UserName)
LUDEX_GAME_CENTER_CALL(Internal_UserID)
LUDEX_GAME_CENTER_CALL(GetIsUnderage)
LUDEX_GAME_CENTER_CALL(GetUserImage)
LUDEX_GAME_CENTER_CALL(InternalReportScore)
LUDEX_GAME_CENTER_CALL(Internal_ShowLeaderboardUI)
LUDEX_GAME_CENTER_CALL(ShowSpecificLeaderboardUI)
LUDEX_GAME_CENTER_CALL(LoadFriends)
LUDEX_GAME_CENTER_CALL(Internal_LoadUsers)
LUDEX_GAME_CENTER_CALL(InternalLoadAchievementDescriptions)
LUDEX_GAME_CENTER_CALL(InternalLoadAchievements)
LUDEX_GAME_CENTER_CALL(InternalReportProgress)
LUDEX_GAME_CENTER_CALL(ResetAllAchievements)
LUDEX_GAME_CENTER_CALL(ShowDefaultAchievementBanner)
LUDEX_GAME_CENTER_CALL(Internal_ShowAchievementsUI)
LUDEX_GAME_CENTER_CALL(InternalLoadScores)
#undef LUDEX_GAME_CENTER_CALL

#define LUDEX_GAME_CENTER_BOARD_CALL(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_SocialPlatforms_GameCenter_GcLeaderboard, member, &GcLeaderboard_##member)
LUDEX_GAME_CENTER_BOARD_CALL(GcLeaderboard_LoadScores)
LUDEX_GAME_CENTER_BOARD_CALL(GcLeaderboard_Loading)
LUDEX_GAME_CENTER_BOARD_CALL(GcLeaderboard_Dispose)
#undef LUDEX_GAME_CENTER_BOARD_CALL
