#include "Modules/GameCenter/GameCenterLocalUser.h"

#include "Modules/GameCenter/GameCenterCallbackQueue.h"
#include "Platform/GameServices/GameServices.h"

namespace GameCenter
{
    namespace
    {
        constexpr const char* kAuthenticateCallback = "AuthenticateCallbackWrapper";
        bool s_SignInViewShown = false;

        void OnScoreReported(void* user, bool succeeded)
        {
            ScriptingGCHandle* handle = static_cast<ScriptingGCHandle*>(user);
            QueueGameCenterCallback("ScoreCallbackWrapper", *handle, succeeded ? 1 : 0);
        }
    }

    GcLocalUser& GcLocalUser::GetInstance()
    {
        static GcLocalUser s_Instance;
        s_Instance.m_Supported = GameServices::IsPresent();
        return s_Instance;
    }

    bool GcLocalUser::IsSignInViewShown()
    {
        return s_SignInViewShown;
    }

    void GcLocalUser::Authenticate()
    {
        if (!m_Supported)
        {
            InvokeGameCenterCallbackNow(kAuthenticateCallback, 0, "GameCenter is not supported");
            return;
        }
        if (GetAuthenticated())
        {
            InvokeGameCenterCallbackNow(kAuthenticateCallback, 1, nullptr);
            return;
        }
        GameServices::SetLocalPlayerAuthenticateHandler(&GcLocalUser::OnAuthenticateHandler, this);
    }

    void GcLocalUser::OnAuthenticateHandler(void*, bool presentsView, const char* error)
    {
        if (presentsView)
        {
            s_SignInViewShown = true;
            return;
        }
        s_SignInViewShown = false;
        if (GameServices::IsLocalPlayerAuthenticated())
            QueueGameCenterCallback(kAuthenticateCallback, 1, nullptr);
        else
            QueueGameCenterCallback(kAuthenticateCallback, 0, error);
    }

    bool GcLocalUser::GetAuthenticated() const
    {
        return m_Supported && GameServices::IsLocalPlayerAuthenticated();
    }

    core::string GcLocalUser::GetUserName() const
    {
        return core::string(m_Supported ? GameServices::GetLocalPlayerAlias() : "");
    }

    core::string GcLocalUser::GetUserID() const
    {
        return core::string(m_Supported ? GameServices::GetLocalPlayerId() : "");
    }

    bool GcLocalUser::GetIsUnderage() const
    {
        return m_Supported && GameServices::IsLocalPlayerUnderage();
    }

    void GcScore::ReportScore(int64_t score, const core::string& leaderboardId, ScriptingObjectPtr callback)
    {
        if (!GameServices::IsPresent())
            return;
        ScriptingGCHandle handle;
        handle.AcquireStrong(callback);
        GameServices::ReportScore(score, leaderboardId.c_str(), &OnScoreReported, &handle);
    }

    void GcLeaderboard::ShowLeaderboardUI()
    {
        if (GameServices::IsPresent())
            GameServices::ShowLeaderboardScreen(nullptr, 2);
    }

    void GcLeaderboard::ShowLeaderboardUI(const core::string& leaderboardId, int32_t timeScope)
    {
        if (GameServices::IsPresent())
            GameServices::ShowLeaderboardScreen(leaderboardId.c_str(), timeScope);
    }
}
