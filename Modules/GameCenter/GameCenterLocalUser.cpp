#include "Modules/GameCenter/GameCenterLocalUser.h"

#include "Modules/GameCenter/GameCenterCallbackQueue.h"
#include "Platform/GameServices/GameServices.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/Scripting.h"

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

    ScriptingObjectPtr CreatePlaceholderUserTexture(int32_t* instanceID)
    {
        auto* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(76, 76, TextureFormat(5), 0, 1);
        if (instanceID != nullptr)
            *instanceID = texture->GetInstanceID();
        return Scripting::GetManagedWrapper(texture);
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

    void GcLocalUser::OnAuthenticateHandler(void* user, bool presentsView, const char* error)
    {
        if (presentsView)
        {
            s_SignInViewShown = true;
            return;
        }
        s_SignInViewShown = false;
        if (GameServices::IsLocalPlayerAuthenticated())
        {
            // The services give no photos: the photo is a placeholder.
            static_cast<GcLocalUser*>(user)->HoldNewPlaceholder();
            QueueGameCenterCallback(kAuthenticateCallback, 1, nullptr);
        }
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

    ScriptingObjectPtr GcLocalUser::GetUserImage()
    {
        if (GetAuthenticated() && m_UserImage != 0)
            if (Object* held = Object::FindInstanceIDInMemory(m_UserImage, false))
                return Scripting::GetManagedWrapper(held);
        return HoldNewPlaceholder();
    }

    ScriptingObjectPtr GcLocalUser::HoldNewPlaceholder()
    {
        ReleaseUserImage();
        return CreatePlaceholderUserTexture(&m_UserImage);
    }

    void GcLocalUser::ReleaseUserImage()
    {
        if (m_UserImage != 0)
            if (Object* held = Object::FindInstanceIDInMemory(m_UserImage, false))
                Object::DestroyObject(held);
        m_UserImage = 0;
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
