#include "Managed/LudexEngine.GameCenterModule/SocialPlatforms.h"

#include "Managed/LudexEngine.CoreModule/Logging.h"

namespace LudexEngine::SocialPlatforms
{
    namespace
    {
        constexpr const char* kDefaultUserName = "Lerpz";
        constexpr int32_t kDefaultUserState = 3;
    }

    void SocialUserProfile::_ctor()
    {
        m_UserName = ostrel::NewString(kDefaultUserName);
        m_ID = ostrel::NewString("0");
        m_IsFriend = false;
        m_State = kDefaultUserState;
    }

    void SocialLocalUser::_ctor()
    {
        SocialUserProfile::_ctor();
        m_Friends = ostrel::Array<Ref<SocialUserProfile>>::New(0);
        m_Authenticated = false;
        m_Underage = false;
    }

    void SocialLocalUser::Authenticate(SocialCallback* callback)
    {
        Ref<SocialPlatformInterface>(ActivePlatformHolder::GetInstance())
            ->AuthenticateUser(reinterpret_cast<LocalUserInterface*>(this), callback);
    }

    SocialPlatformInterface* ActivePlatformHolder::GetInstance()
    {
        if (!s_Instance)
            s_Instance = SelectPlatform();
        return s_Instance;
    }

    SocialPlatformInterface* ActivePlatformHolder::SelectPlatform()
    {
        return reinterpret_cast<SocialPlatformInterface*>(ostrel::New<GameCenter::GameCenterPlatform>());
    }

    LocalUserInterface* Social::get_localUser()
    {
        return Ref<SocialPlatformInterface>(get_Active())->get_localUser();
    }

    void Social::ReportScore(int64_t score, System::String* board, SocialCallback* callback)
    {
        Ref<SocialPlatformInterface>(get_Active())->ReportScore(score, board, callback);
    }

    void Social::ShowLeaderboardUI()
    {
        Ref<SocialPlatformInterface>(get_Active())->ShowLeaderboardUI();
    }
}

namespace LudexEngine::SocialPlatforms::GameCenter
{
    namespace
    {
        OSTREL_ICALL(s_Authenticate, "LudexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Authenticate()",
            void())
        OSTREL_ICALL(s_GetAuthenticated,
            "LudexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetAuthenticated()", bool())
        OSTREL_ICALL(s_UserName, "LudexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName()",
            System::String*())
        OSTREL_ICALL(s_UserID, "LudexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID()",
            System::String*())
        OSTREL_ICALL(s_GetIsUnderage, "LudexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetIsUnderage()",
            bool())
        OSTREL_ICALL(s_GetUserImage, "LudexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetUserImage()",
            LudexEngine::Object*())
        OSTREL_ICALL(s_InternalReportScore,
            "LudexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalReportScore(System.Int64,System.String,"
            "System.Object)",
            void(int64_t, System::String*, System::Object*))
        OSTREL_ICALL(s_ShowLeaderboardUI,
            "LudexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowLeaderboardUI()", void())
        OSTREL_ICALL(s_ShowSpecificLeaderboardUI,
            "LudexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ShowSpecificLeaderboardUI(System.String,"
            "System.Int32)",
            void(System::String*, int32_t))

        void Say(const char* text)
        {
            LudexEngine::Debug::Log(ostrel::NewString(text));
        }

        void Answer(SocialCallback* callback, bool value)
        {
            if (callback)
                callback->Invoke(value);
        }

        // Replaces the array when it is null or of another length.
        void ResizeProfileArray(Ref<ostrel::Array<Ref<SocialUserProfile>>>& profiles, int32_t count)
        {
            if (!profiles || profiles->Length() != count)
                profiles = ostrel::Array<Ref<SocialUserProfile>>::New(count < 0 ? 0 : count);
        }
    }

    void AuthenticateAdapter::Invoke(bool success, System::String*)
    {
        if (m_Wrapped)
            Ref<SocialCallback>(m_Wrapped)->Invoke(success);
    }

    LocalUserInterface* GameCenterPlatform::get_localUser()
    {
        if (!m_LocalUser)
            m_LocalUser = ostrel::New<SocialLocalUser>();
        if (s_GetAuthenticated() &&
            System::String::op_Equality(Ref<SocialLocalUser>(m_LocalUser)->m_ID, ostrel::NewString("0")))
            PopulateLocalUser();
        return reinterpret_cast<LocalUserInterface*>(m_LocalUser.Get());
    }

    bool GameCenterPlatform::CheckAuthenticated()
    {
        const bool authenticated = Ref<LocalUserInterface>(get_localUser())->get_authenticated();
        if (!authenticated)
            Say("Not signed in to the game services: the request is skipped.");
        return authenticated;
    }

    void GameCenterPlatform::Authenticate(LocalUserInterface* user, SocialCallback* callback)
    {
        Ref<AuthenticateAdapter> adapter = ostrel::New<AuthenticateAdapter>();
        adapter->m_Wrapped = callback;
        reinterpret_cast<SocialPlatformInterface*>(this)->AuthenticateUserWithError(user,
            ostrel::NewDelegate<SocialAuthenticateCallback, &AuthenticateAdapter::Invoke>(adapter));
    }

    void GameCenterPlatform::Authenticate(LocalUserInterface*, SocialAuthenticateCallback* callback)
    {
        s_AuthenticateCallback = callback;
        s_Authenticate();
    }

    void GameCenterPlatform::ReportScore(int64_t score, System::String* board, SocialCallback* callback)
    {
        if (!CheckAuthenticated())
        {
            Answer(callback, false);
            return;
        }
        s_InternalReportScore(score, board, callback);
    }

    void GameCenterPlatform::ShowLeaderboardUI()
    {
        if (CheckAuthenticated())
            s_ShowLeaderboardUI();
    }

    void GameCenterPlatform::ShowLeaderboardUI(System::String* board, int32_t timeScope)
    {
        s_ShowSpecificLeaderboardUI(board, timeScope);
    }

    void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result, System::String* error)
    {
        PopulateLocalUser();
        Ref<SocialAuthenticateCallback> callback = s_AuthenticateCallback;
        if (!callback)
            return;
        s_AuthenticateCallback = nullptr;
        callback->Invoke(result == 1, error);
    }

    void GameCenterPlatform::PopulateLocalUser()
    {
        Ref<SocialLocalUser> user = m_LocalUser;
        user->SetAuthenticated(s_GetAuthenticated());
        user->SetUserName(s_UserName());
        user->SetUserID(s_UserID());
        user->SetUnderage(s_GetIsUnderage());
        user->SetImage(s_GetUserImage());
    }

    void GameCenterPlatform::ScoreCallbackWrapper(SocialCallback* callback, int32_t success)
    {
        Answer(callback, success != 0);
    }

    void GameCenterPlatform::ProgressCallbackWrapper(SocialCallback* callback, int32_t success)
    {
        Answer(callback, success != 0);
    }

    void GameCenterPlatform::LeaderboardCallbackWrapper(SocialCallback* callback, int32_t success)
    {
        Answer(callback, success != 0);
    }

    void GameCenterPlatform::TriggerResetAchievementCallback(int32_t success)
    {
        Answer(s_ResetAchievements, success != 0);
    }

    void GameCenterPlatform::ClearFriends(int32_t count)
    {
        ResizeProfileArray(s_Friends, count);
    }

    void GameCenterPlatform::ClearUsers(int32_t count)
    {
        ResizeProfileArray(s_Users, count);
    }

    void GameCenterPlatform::TriggerFriendsCallbackWrapper(SocialCallback* callback, int32_t result)
    {
        if (s_Friends && m_LocalUser)
            Ref<SocialLocalUser>(m_LocalUser)->SetFriends(s_Friends);
        Answer(callback, result == 1);
    }

    void GameCenterPlatform::ClearAchievementDescriptions(int32_t) {}
    void GameCenterPlatform::SetAchievementDescription(void*, int32_t) {}
    void GameCenterPlatform::SetAchievementDescriptionImage(LudexEngine::Object*, int32_t) {}
    void GameCenterPlatform::TriggerAchievementDescriptionCallback(System::Object*) {}
    void GameCenterPlatform::AchievementCallbackWrapper(System::Object*, System::Object*) {}
    void GameCenterPlatform::ScoreLoaderCallbackWrapper(System::Object*, System::Object*) {}
    void GameCenterPlatform::SetFriends(void*, int32_t) {}
    void GameCenterPlatform::SetUser(void*, int32_t) {}
    void GameCenterPlatform::TriggerUsersCallbackWrapper(System::Object*) {}

    void GameCenterPlatform::SetFriendImage(LudexEngine::Object* texture, int32_t index)
    {
        SafeSetUserImage(s_Friends, texture, index);
    }

    void GameCenterPlatform::SetUserImage(LudexEngine::Object* texture, int32_t index)
    {
        SafeSetUserImage(s_Users, texture, index);
    }

    void GameCenterPlatform::SafeSetUserImage(ostrel::Array<Ref<SocialUserProfile>>* profiles,
        LudexEngine::Object* texture, int32_t index)
    {
        if (!profiles || index < 0 || index >= profiles->Length())
        {
            Say("A user image arrived for a profile that is not there.");
            Say("The image is dropped.");
            return;
        }
        Ref<SocialUserProfile> profile = (*profiles)[index];
        if (profile)
            profile->SetImage(texture);
    }
}

OSTREL_NAMESPACE(LudexEngine::SocialPlatforms, "LudexEngine.GameCenterModule.dll")
OSTREL_NAMESPACE(LudexEngine::SocialPlatforms::GameCenter, "LudexEngine.GameCenterModule.dll")

// clang-format off
OSTREL_CLASS(LudexEngine::SocialPlatforms::SocialCallback, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(LudexEngine::SocialPlatforms::SocialAuthenticateCallback, System::MulticastDelegate, Sealed) {}

OSTREL_INTERFACE(LudexEngine::SocialPlatforms::LocalUserInterface)
{
    OSTREL_ABSTRACTS(Authenticate, get_authenticated)
}

OSTREL_INTERFACE(LudexEngine::SocialPlatforms::SocialPlatformInterface)
{
    OSTREL_ABSTRACTS(get_localUser, ReportScore, ShowLeaderboardUI)
    ostrel_b.template Abstract<&Self::OstrelDispatches_AuthenticateUser, decltype(&Self::AuthenticateUserImpl)>(
        "Authenticate");
    ostrel_b.template Abstract<&Self::OstrelDispatches_AuthenticateUserWithError,
        decltype(&Self::AuthenticateUserWithErrorImpl)>("Authenticate");
}

OSTREL_CLASS(LudexEngine::SocialPlatforms::SocialUserProfile, System::Object)
{
    OSTREL_FIELDS(m_UserName, m_ID, m_IsFriend, m_State, m_Image)
    OSTREL_CTOR()
    OSTREL_METHODS(SetUserName, SetUserID, SetImage, get_userName, get_id, get_isFriend, get_state, get_image)
}

OSTREL_CLASS(LudexEngine::SocialPlatforms::SocialLocalUser, LudexEngine::SocialPlatforms::SocialUserProfile)
{
    OSTREL_IMPLEMENTS(LudexEngine::SocialPlatforms::LocalUserInterface)
    OSTREL_FIELDS(m_Friends, m_Authenticated, m_Underage)
    OSTREL_CTOR()
    OSTREL_METHODS(Authenticate, get_authenticated, get_underage, SetFriends, SetAuthenticated, SetUnderage)
}

OSTREL_CLASS(LudexEngine::SocialPlatforms::ActivePlatformHolder, System::Object, Sealed)
{
    OSTREL_FIELDS(s_Instance)
    OSTREL_METHODS(GetInstance, SelectPlatform)
}

OSTREL_CLASS(LudexEngine::SocialPlatforms::Social, System::Object, Sealed)
{
    OSTREL_METHODS(get_Active, get_localUser, ReportScore, ShowLeaderboardUI)
}

OSTREL_CLASS(LudexEngine::SocialPlatforms::GameCenter::AuthenticateAdapter, System::Object, Sealed)
{
    OSTREL_FIELDS(m_Wrapped)
    OSTREL_METHODS(Invoke)
}

OSTREL_CLASS(LudexEngine::SocialPlatforms::GameCenter::GameCenterPlatform, System::Object)
{
    OSTREL_IMPLEMENTS(LudexEngine::SocialPlatforms::SocialPlatformInterface)
    OSTREL_FIELDS(s_AuthenticateCallback, s_Friends, s_Users, s_ResetAchievements, m_LocalUser)
    OSTREL_METHODS(get_localUser, ReportScore)
    OSTREL_OVERLOAD(Authenticate,
        void(LudexEngine::SocialPlatforms::LocalUserInterface*, LudexEngine::SocialPlatforms::SocialCallback*))
    OSTREL_OVERLOAD(Authenticate, void(LudexEngine::SocialPlatforms::LocalUserInterface*,
                                      LudexEngine::SocialPlatforms::SocialAuthenticateCallback*))
    OSTREL_METHODS(CheckAuthenticated)
    OSTREL_OVERLOAD(ShowLeaderboardUI, void())
    OSTREL_STATIC_OVERLOAD(ShowLeaderboardUI, void(System::String*, int32_t))
    OSTREL_METHODS(AchievementCallbackWrapper, AuthenticateCallbackWrapper, ClearAchievementDescriptions,
        ClearFriends, ClearUsers, LeaderboardCallbackWrapper, PopulateLocalUser, ProgressCallbackWrapper,
        SafeSetUserImage, ScoreCallbackWrapper, ScoreLoaderCallbackWrapper, SetAchievementDescription,
        SetAchievementDescriptionImage, SetFriendImage, SetFriends, SetUser, SetUserImage,
        TriggerAchievementDescriptionCallback, TriggerFriendsCallbackWrapper, TriggerResetAchievementCallback,
        TriggerUsersCallbackWrapper)
}
