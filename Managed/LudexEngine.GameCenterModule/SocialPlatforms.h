// The managed social API ("LudexEngine.GameCenterModule.dll"): the static facade `Social` over the
// active platform, the interfaces through which callers reach the platform and its local user, the
// user profiles, and the platform class that answers them through the engine's game services.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine::SocialPlatforms
{
    using ostrel::Ref;

    struct SocialCallback : System::MulticastDelegate
    {
        void Invoke(bool success) { ostrel::InvokeDelegate<void>(this, success); }
    };
    struct SocialAuthenticateCallback : System::MulticastDelegate
    {
        void Invoke(bool success, System::String* error) { ostrel::InvokeDelegate<void>(this, success, error); }
    };

    struct LocalUserInterface : System::Object
    {
        OSTREL_DISPATCH(Authenticate) void AuthenticateImpl(SocialCallback* callback);
        OSTREL_DISPATCH(get_authenticated) bool get_authenticatedImpl();
    };

    // The first five slots in order: the local user, a score report, the leaderboard screen and
    // the two authentications (both "Authenticate" to managed code).
    struct SocialPlatformInterface : System::Object
    {
        OSTREL_DISPATCH(get_localUser) LocalUserInterface* get_localUserImpl();
        OSTREL_DISPATCH(ReportScore)
        void ReportScoreImpl(int64_t score, System::String* board, SocialCallback* callback);
        OSTREL_DISPATCH(ShowLeaderboardUI) void ShowLeaderboardUIImpl();
        OSTREL_DISPATCH(AuthenticateUser) void AuthenticateUserImpl(LocalUserInterface* user, SocialCallback* callback);
        OSTREL_DISPATCH(AuthenticateUserWithError)
        void AuthenticateUserWithErrorImpl(LocalUserInterface* user, SocialAuthenticateCallback* callback);
    };

    struct SocialUserProfile : System::Object
    {
        Ref<System::String> m_UserName;
        Ref<System::String> m_ID;
        bool m_IsFriend;
        int32_t m_State;
        Ref<LudexEngine::Object> m_Image;

        void _ctor();
        void SetUserName(System::String* name) { m_UserName = name; }
        void SetUserID(System::String* id) { m_ID = id; }
        void SetImage(LudexEngine::Object* image) { m_Image = image; }
        System::String* get_userName() { return m_UserName; }
        System::String* get_id() { return m_ID; }
        bool get_isFriend() { return m_IsFriend; }
        int32_t get_state() { return m_State; }
        LudexEngine::Object* get_image() { return m_Image; }
    };

    struct SocialLocalUser : SocialUserProfile
    {
        Ref<ostrel::Array<Ref<SocialUserProfile>>> m_Friends;
        bool m_Authenticated;
        bool m_Underage;

        void _ctor();
        // Through the active platform's authentication.
        void Authenticate(SocialCallback* callback);
        bool get_authenticated() { return m_Authenticated; }
        bool get_underage() { return m_Underage; }
        void SetFriends(ostrel::Array<Ref<SocialUserProfile>>* friends) { m_Friends = friends; }
        void SetAuthenticated(bool value) { m_Authenticated = value; }
        void SetUnderage(bool value) { m_Underage = value; }
    };

    struct ActivePlatformHolder : System::Object
    {
        static inline Ref<SocialPlatformInterface> s_Instance;
        // The stored platform, made on first use.
        static SocialPlatformInterface* GetInstance();
        static SocialPlatformInterface* SelectPlatform();
    };

    struct Social : System::Object
    {
        static SocialPlatformInterface* get_Active() { return ActivePlatformHolder::GetInstance(); }
        static LocalUserInterface* get_localUser();
        static void ReportScore(int64_t score, System::String* board, SocialCallback* callback);
        static void ShowLeaderboardUI();
    };
}

namespace LudexEngine::SocialPlatforms::GameCenter
{
    // A bool-and-text authentication callback that hands the bool to a bool callback.
    struct AuthenticateAdapter : System::Object
    {
        Ref<SocialCallback> m_Wrapped;
        void Invoke(bool success, System::String* error);
    };

    // The platform on the engine's game services. Guarded operations answer their callback with
    // false at once, after a message, while the local player is not signed in.
    struct GameCenterPlatform : System::Object
    {
        static inline Ref<SocialAuthenticateCallback> s_AuthenticateCallback;
        static inline Ref<ostrel::Array<Ref<SocialUserProfile>>> s_Friends;
        static inline Ref<ostrel::Array<Ref<SocialUserProfile>>> s_Users;
        static inline Ref<SocialCallback> s_ResetAchievements;
        static inline Ref<SocialLocalUser> m_LocalUser;

        LocalUserInterface* get_localUser();
        void ReportScore(int64_t score, System::String* board, SocialCallback* callback);
        void ShowLeaderboardUI();
        void Authenticate(LocalUserInterface* user, SocialCallback* callback);
        void Authenticate(LocalUserInterface* user, SocialAuthenticateCallback* callback);
        bool CheckAuthenticated();
        static void ShowLeaderboardUI(System::String* board, int32_t timeScope);

        // Called by name by the engine.
        static void AuthenticateCallbackWrapper(int32_t result, System::String* error);
        static void PopulateLocalUser();
        static void ScoreCallbackWrapper(SocialCallback* callback, int32_t success);
        static void ProgressCallbackWrapper(SocialCallback* callback, int32_t success);
        static void LeaderboardCallbackWrapper(SocialCallback* callback, int32_t success);
        static void TriggerResetAchievementCallback(int32_t success);
        static void ClearFriends(int32_t count);
        static void ClearUsers(int32_t count);
        static void TriggerFriendsCallbackWrapper(SocialCallback* callback, int32_t result);
        // The friends, users, achievements and score-load answers (not sent by this engine's game
        // services): accepted and dropped.
        static void ClearAchievementDescriptions(int32_t count);
        static void SetAchievementDescription(void* data, int32_t index);
        static void SetAchievementDescriptionImage(LudexEngine::Object* texture, int32_t index);
        static void TriggerAchievementDescriptionCallback(System::Object* callback);
        static void AchievementCallbackWrapper(System::Object* callback, System::Object* achievements);
        static void ScoreLoaderCallbackWrapper(System::Object* callback, System::Object* scores);
        static void SetFriends(void* data, int32_t index);
        static void SetFriendImage(LudexEngine::Object* texture, int32_t index);
        static void SetUser(void* data, int32_t index);
        static void SetUserImage(LudexEngine::Object* texture, int32_t index);
        static void TriggerUsersCallbackWrapper(System::Object* callback);
        static void SafeSetUserImage(ostrel::Array<Ref<SocialUserProfile>>* profiles, LudexEngine::Object* texture,
            int32_t index);
    };
}
