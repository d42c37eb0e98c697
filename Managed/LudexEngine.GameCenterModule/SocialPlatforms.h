// The managed social API ("LudexEngine.GameCenterModule.dll"): the static facade `Social` over the
// active platform, the interfaces through which callers reach the platform and its local user, the
// user profiles, and the platform class that answers them through the engine's game services.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine::SocialPlatforms
{
    using ostrel::Ref;

    // Delegates here derive from MulticastDelegate and add a typed Invoke that passes its
    // arguments to the runtime's InvokeDelegate. The parameter list of Invoke is therefore the
    // callback's contract, and changing it changes what every subscriber receives.
    struct SocialCallback : System::MulticastDelegate
    {
        void Invoke(bool success) { ostrel::InvokeDelegate<void>(this, success); }
        OSTREL_DELEGATE_ASYNC
    };
    struct SocialAuthenticateCallback : System::MulticastDelegate
    {
        // Besides the bool, this variant carries a text. AuthenticateAdapter bridges the two
        // delegate types when the caller holds a plain SocialCallback.
        void Invoke(bool success, System::String* error) { ostrel::InvokeDelegate<void>(this, success, error); }
        OSTREL_DELEGATE_ASYNC
    };

    // Declared ahead because the array aliases below name these types, and the callback delegates
    // use the aliases, before the classes are defined.
    struct SocialUserProfile;
    struct SocialAchievement;
    struct SocialAchievementDescription;
    struct SocialScore;
    using ProfileArray = ostrel::Array<Ref<SocialUserProfile>>;
    using AchievementArray = ostrel::Array<Ref<SocialAchievement>>;
    using DescriptionArray = ostrel::Array<Ref<SocialAchievementDescription>>;
    using ScoreArray = ostrel::Array<Ref<SocialScore>>;

    // The array-carrying callbacks have no success flag. A guarded operation that is refused hands
    // over an empty array, so a subscriber cannot tell a refusal from an empty result by the
    // argument alone.
    struct SocialProfilesCallback : System::MulticastDelegate
    {
        void Invoke(ProfileArray* profiles) { ostrel::InvokeDelegate<void>(this, profiles); }
        OSTREL_DELEGATE_ASYNC
    };
    struct SocialAchievementsCallback : System::MulticastDelegate
    {
        void Invoke(AchievementArray* achievements) { ostrel::InvokeDelegate<void>(this, achievements); }
        OSTREL_DELEGATE_ASYNC
    };
    struct SocialDescriptionsCallback : System::MulticastDelegate
    {
        void Invoke(DescriptionArray* descriptions) { ostrel::InvokeDelegate<void>(this, descriptions); }
        OSTREL_DELEGATE_ASYNC
    };
    struct SocialScoresCallback : System::MulticastDelegate
    {
        void Invoke(ScoreArray* scores) { ostrel::InvokeDelegate<void>(this, scores); }
        OSTREL_DELEGATE_ASYNC
    };

    // Positions counted from 1.
    struct ScoreRange
    {
        int32_t from;
        int32_t count;
        // An ordinary method, not a C++ constructor, so a local ScoreRange declared without this
        // call holds indeterminate numbers. Nothing is checked: zero or negative values are stored
        // as given. With from 1 and count 10 the range covers positions 1 to 10; with from 11 and
        // count 10 it covers 11 to 20.
        void _ctor(int32_t fromValue, int32_t countValue)
        {
            from = fromValue;
            count = countValue;
        }
    };

    // The numbers pass unchanged to the services.
    enum class ScoreTimeScope : int32_t
    {
        // SocialLeaderboard keeps this scope as a plain int32_t and casts it back on reading, so
        // renumbering an entry changes the meaning of values already stored as well as what the
        // services receive.
        Today = 0,
        Week = 1,
        AllTime = 2,
    };
    enum class ScoreUserScope : int32_t
    {
        Global = 0,
        FriendsOnly = 1,
    };
    enum class UserState : int32_t
    {
        // Zero means Online, so a profile whose m_State is zero reports Online from get_state, not
        // Offline or an unknown state.
        Online = 0,
        OnlineAndAway = 1,
        OnlineAndBusy = 2,
        Offline = 3,
        Playing = 4,
    };

    // SocialLeaderboard offers getters of the same names but does not derive from this type in
    // C++; both derive from System::Object. A pointer to one therefore does not convert implicitly
    // to the other, and the match is made through the dispatch entries, not through C++
    // inheritance.
    struct LeaderboardInterface : System::Object
    {
        OSTREL_DISPATCH(get_id) System::String* get_idImpl();
        OSTREL_DISPATCH(get_userScope) ScoreUserScope get_userScopeImpl();
        OSTREL_DISPATCH(get_range) ScoreRange get_rangeImpl();
        OSTREL_DISPATCH(get_timeScope) ScoreTimeScope get_timeScopeImpl();
    };

    // The same arrangement as for leaderboards: SocialLocalUser has a matching Authenticate and
    // get_authenticated, yet it is no C++ subclass of this interface. Renaming either method there
    // would break the match with the dispatch names here.
    struct LocalUserInterface : System::Object
    {
        OSTREL_DISPATCH(Authenticate) void AuthenticateImpl(SocialCallback* callback);
        OSTREL_DISPATCH(get_authenticated) bool get_authenticatedImpl();
    };

    struct SocialLeaderboard;

    // The first five slots in order: the local user, a score report, the leaderboard screen and
    // the two authentications (both "Authenticate" to managed code); then the loads and the rest.
    struct SocialPlatformInterface : System::Object
    {
        // The result is typed as the interface, which exposes authentication and nothing else.
        // Name, ID and friends sit on SocialLocalUser, so code that wants them needs the concrete
        // type.
        OSTREL_DISPATCH(get_localUser) LocalUserInterface* get_localUserImpl();
        OSTREL_DISPATCH(ReportScore)
        void ReportScoreImpl(int64_t score, System::String* board, SocialCallback* callback);
        OSTREL_DISPATCH(ShowLeaderboardUI) void ShowLeaderboardUIImpl();
        // The two authentications have different names here, while GameCenterPlatform declares
        // both as overloads of Authenticate that differ in the callback type.
        OSTREL_DISPATCH(AuthenticateUser) void AuthenticateUserImpl(LocalUserInterface* user, SocialCallback* callback);
        OSTREL_DISPATCH(AuthenticateUserWithError)
        void AuthenticateUserWithErrorImpl(LocalUserInterface* user, SocialAuthenticateCallback* callback);
        OSTREL_DISPATCH(LoadFriends) void LoadFriendsImpl(LocalUserInterface* user, SocialCallback* callback);
        OSTREL_DISPATCH(LoadAchievementDescriptions)
        void LoadAchievementDescriptionsImpl(SocialDescriptionsCallback* callback);
        OSTREL_DISPATCH(ReportProgress)
        void ReportProgressImpl(System::String* id, double progress, SocialCallback* callback);
        OSTREL_DISPATCH(LoadAchievements) void LoadAchievementsImpl(SocialAchievementsCallback* callback);
        // The two score loads answer differently. This one takes a leaderboard ID and hands the
        // scores to the callback as an array; LoadScoresInto takes a leaderboard object and its
        // callback gets just a bool, so the scores are read from that object afterwards.
        // GameCenterPlatform declares both as LoadScores.
        OSTREL_DISPATCH(LoadScoresOfBoard)
        void LoadScoresOfBoardImpl(System::String* board, SocialScoresCallback* callback);
        OSTREL_DISPATCH(LoadScoresInto)
        void LoadScoresIntoImpl(LeaderboardInterface* board, SocialCallback* callback);
        OSTREL_DISPATCH(GetLoading) bool GetLoadingImpl(LeaderboardInterface* board);
        OSTREL_DISPATCH(ShowAchievementsUI) void ShowAchievementsUIImpl();
        OSTREL_DISPATCH(LoadUsers)
        void LoadUsersImpl(ostrel::Array<Ref<System::String>>* ids, SocialProfilesCallback* callback);
        OSTREL_DISPATCH(CreateLeaderboard) LeaderboardInterface* CreateLeaderboardImpl();
        // Typed as System::Object because no achievement interface is declared here, so the caller
        // has to cast before using the result.
        OSTREL_DISPATCH(CreateAchievement) System::Object* CreateAchievementImpl();
    };

    struct SocialUserProfile : System::Object
    {
        Ref<System::String> m_UserName;
        Ref<System::String> m_ID;
        bool m_IsFriend;
        // Held as an integer and cast to UserState in get_state without a range check, so an
        // out-of-range number reaches the caller as an enum value with no name.
        int32_t m_State;
        Ref<LudexEngine::Object> m_Image;

        void _ctor();
        void _ctor(System::String* name, System::String* id, bool isFriend, UserState state,
            LudexEngine::Object* image);
        void SetUserName(System::String* name) { m_UserName = name; }
        void SetUserID(System::String* id) { m_ID = id; }
        // Lets a picture be put in place after the profile exists. The platform takes pictures
        // separately from the user records, through SetFriendImage and SetUserImage, so a profile
        // can be visible before its picture is.
        void SetImage(LudexEngine::Object* image) { m_Image = image; }
        System::String* get_userName() { return m_UserName; }
        System::String* get_id() { return m_ID; }
        bool get_isFriend() { return m_IsFriend; }
        UserState get_state() { return UserState(m_State); }
        LudexEngine::Object* get_image() { return m_Image; }
        System::String* ToString();
    };

    // Inherits the name, ID and picture setters from the profile and adds the sign-in state. The
    // setters below store a value and do nothing else: SetAuthenticated(true) signs nobody in,
    // which is the work of Authenticate.
    struct SocialLocalUser : SocialUserProfile
    {
        Ref<ProfileArray> m_Friends;
        bool m_Authenticated;
        bool m_Underage;

        // Declaring _ctor here hides both _ctor overloads of SocialUserProfile, so reaching the
        // five-argument one through a SocialLocalUser requires the qualified name.
        void _ctor();
        // Through the active platform's authentication.
        void Authenticate(SocialCallback* callback);
        bool get_authenticated() { return m_Authenticated; }
        bool get_underage() { return m_Underage; }
        ProfileArray* get_friends() { return m_Friends; }
        // Stores the reference and not a copy, so a later change to an element of that array shows
        // through get_friends.
        void SetFriends(ProfileArray* friends) { m_Friends = friends; }
        void SetAuthenticated(bool value) { m_Authenticated = value; }
        void SetUnderage(bool value) { m_Underage = value; }
    };

    struct SocialAchievement : System::Object
    {
        // Completion and percentage are independent fields. Calling set_percentCompleted(100.0)
        // leaves m_Completed as it was, and no range check is made on the percentage. The
        // completed and hidden flags have no setters; the five-argument _ctor takes them.
        bool m_Completed;
        bool m_Hidden;
        System::DateTime m_LastReportedDate;
        Ref<System::String> m_Identifier;
        double m_PercentCompleted;

        void _ctor(System::String* id, double percent, bool completed, bool hidden, System::DateTime lastReported);
        void _ctor(System::String* id, double percent);
        void _ctor();
        System::String* get_id() { return m_Identifier; }
        void set_id(System::String* id) { m_Identifier = id; }
        double get_percentCompleted() { return m_PercentCompleted; }
        void set_percentCompleted(double percent) { m_PercentCompleted = percent; }
        bool get_completed() { return m_Completed; }
        bool get_hidden() { return m_Hidden; }
        System::DateTime get_lastReportedDate() { return m_LastReportedDate; }
        System::String* ToString();
    };

    struct SocialAchievementDescription : System::Object
    {
        Ref<System::String> m_Title;
        Ref<LudexEngine::Object> m_Image;
        Ref<System::String> m_AchievedDescription;
        Ref<System::String> m_UnachievedDescription;
        bool m_Hidden;
        int32_t m_Points;
        Ref<System::String> m_Identifier;

        void _ctor(System::String* id, System::String* title, LudexEngine::Object* image, System::String* achieved,
            System::String* unachieved, bool hidden, int32_t points);
        void SetImage(LudexEngine::Object* image) { m_Image = image; }
        System::String* get_id() { return m_Identifier; }
        void set_id(System::String* id) { m_Identifier = id; }
        System::String* get_title() { return m_Title; }
        LudexEngine::Object* get_image() { return m_Image; }
        System::String* get_achievedDescription() { return m_AchievedDescription; }
        System::String* get_unachievedDescription() { return m_UnachievedDescription; }
        bool get_hidden() { return m_Hidden; }
        int32_t get_points() { return m_Points; }
        System::String* ToString();
    };

    struct SocialScore : System::Object
    {
        System::DateTime m_Date;
        // The display text is separate from m_Value. After set_value changes 100 to 200,
        // get_formattedValue still returns the text stored for 100.
        Ref<System::String> m_FormattedValue;
        Ref<System::String> m_UserID;
        int32_t m_Rank;
        Ref<System::String> m_LeaderboardID;
        int64_t m_Value;

        void _ctor(System::String* board, int64_t value);
        void _ctor(System::String* board, int64_t value, System::String* userId, System::DateTime date,
            System::String* formatted, int32_t rank);
        System::String* get_leaderboardID() { return m_LeaderboardID; }
        void set_leaderboardID(System::String* board) { m_LeaderboardID = board; }
        int64_t get_value() { return m_Value; }
        void set_value(int64_t value) { m_Value = value; }
        System::String* get_userID() { return m_UserID; }
        System::DateTime get_date() { return m_Date; }
        System::String* get_formattedValue() { return m_FormattedValue; }
        int32_t get_rank() { return m_Rank; }
        System::String* ToString();
    };

    // Holds both sides of a score load. The ID, user filter, both scopes and the range describe
    // what to ask for; the scores, the local user's score, the maximum range and the title are the
    // answer. GcLeaderboard has setters of similar names through which the engine delivers that
    // answer.
    struct SocialLeaderboard : System::Object
    {
        bool m_Loading;
        Ref<SocialScore> m_LocalUserScore;
        uint32_t m_MaxRange;
        Ref<ScoreArray> m_Scores;
        Ref<System::String> m_Title;
        Ref<ostrel::Array<Ref<System::String>>> m_UserIDs;
        Ref<System::String> m_Identifier;
        int32_t m_UserScope;
        ScoreRange m_Range;
        int32_t m_TimeScope;

        void _ctor();
        void SetLocalUserScore(SocialScore* score) { m_LocalUserScore = score; }
        void SetMaxRange(uint32_t maxRange) { m_MaxRange = maxRange; }
        void SetScores(ScoreArray* scores) { m_Scores = scores; }
        void SetTitle(System::String* title) { m_Title = title; }
        // Hands out the stored array itself, so writing to an element changes this leaderboard's
        // filter without a call to SetUserFilter.
        ostrel::Array<Ref<System::String>>* GetUserFilter() { return m_UserIDs; }
        void SetUserFilter(ostrel::Array<Ref<System::String>>* ids) { m_UserIDs = ids; }
        System::String* get_id() { return m_Identifier; }
        void set_id(System::String* id) { m_Identifier = id; }
        ScoreUserScope get_userScope() { return ScoreUserScope(m_UserScope); }
        void set_userScope(ScoreUserScope scope) { m_UserScope = int32_t(scope); }
        // Returns a copy. Changing from or count on the result leaves the leaderboard untouched
        // until the range is passed back through set_range.
        ScoreRange get_range() { return m_Range; }
        void set_range(ScoreRange range) { m_Range = range; }
        ScoreTimeScope get_timeScope() { return ScoreTimeScope(m_TimeScope); }
        void set_timeScope(ScoreTimeScope scope) { m_TimeScope = int32_t(scope); }
        SocialScore* get_localUserScore() { return m_LocalUserScore; }
        uint32_t get_maxRange() { return m_MaxRange; }
        ScoreArray* get_scores() { return m_Scores; }
        System::String* get_title() { return m_Title; }
        bool get_loading() { return m_Loading; }
        System::String* ToString();
    };

    struct ActivePlatformHolder : System::Object
    {
        // An inline static, so all translation units that include this header share one platform.
        // Go through GetInstance, since a direct read before its first call finds no platform.
        static inline Ref<SocialPlatformInterface> s_Instance;
        // The stored platform, made on first use.
        static SocialPlatformInterface* GetInstance();
        static SocialPlatformInterface* SelectPlatform();
    };

    struct Social : System::Object
    {
        // More than a plain read: the first call creates the platform.
        static SocialPlatformInterface* get_Active() { return ActivePlatformHolder::GetInstance(); }
        static LocalUserInterface* get_localUser();
        static void ReportScore(int64_t score, System::String* board, SocialCallback* callback);
        static void ShowLeaderboardUI();
    };
}

namespace LudexEngine::SocialPlatforms::GameCenter
{
    // Records the engine hands over; their layouts are shared with the engine.
    struct GcUserProfileData
    {
        Ref<System::String> userName;
        Ref<System::String> userID;
        // A 32-bit flag, where the profile has a bool. It occupies bytes 16 to 19, and four bytes
        // of padding follow so that image starts at 24.
        int32_t isFriend;
        Ref<LudexEngine::Object> image;

        // The record has no presence field, so the UserState of the resulting profile does not
        // come from the engine's data.
        SocialUserProfile* MakeProfile();
        // A null array raises; an index outside it is reported and nothing is stored.
        void StoreInArray(Ref<ProfileArray>& profiles, int32_t index);
    };
    // Guards the shared layout: two 8-byte references, the flag with its padding, then the image
    // reference make 32 bytes. It does not notice userName and userID changing places, because
    // they have the same size.
    static_assert(sizeof(GcUserProfileData) == 32 && offsetof(GcUserProfileData, image) == 24);

    // The order of fields differs from SocialAchievementDescription, where the title comes first
    // and the identifier last. A block copy would mix them up, so the conversion has to go field
    // by field.
    struct GcAchievementDescriptionData
    {
        Ref<System::String> m_Identifier;
        Ref<System::String> m_Title;
        Ref<LudexEngine::Object> m_Image;
        Ref<System::String> m_AchievedDescription;
        Ref<System::String> m_UnachievedDescription;
        int32_t m_Hidden;
        int32_t m_Points;

        SocialAchievementDescription* MakeDescription();
    };
    // Five references take 40 bytes, m_Hidden sits at 40 and m_Points at 44, which fills the 48
    // bytes without padding.
    static_assert(sizeof(GcAchievementDescriptionData) == 48 && offsetof(GcAchievementDescriptionData, m_Points) == 44);

    struct GcAchievementData
    {
        Ref<System::String> m_Identifier;
        double m_PercentCompleted;
        int32_t m_Completed;
        int32_t m_Hidden;
        // A 32-bit integer, while SocialAchievement stores a System::DateTime, so MakeAchievement
        // has to convert it. Four bytes of tail padding follow it and bring the record to 32.
        int32_t m_LastReportedDate;

        SocialAchievement* MakeAchievement();
    };
    static_assert(sizeof(GcAchievementData) == 32 && offsetof(GcAchievementData, m_LastReportedDate) == 24);

    struct GcScoreData
    {
        Ref<System::String> m_Category;
        // The value arrives as two halves of the int64_t that SocialScore holds. The low half is
        // unsigned so that its top bit is not taken for a sign, and the high half carries the
        // sign. High 1 and low 5 make 4294967301; high -1 and low 4294967295 make -1.
        uint32_t m_ValueLow;
        int32_t m_ValueHigh;
        int32_t m_Date;
        Ref<System::String> m_FormattedValue;
        Ref<System::String> m_PlayerID;
        int32_t m_Rank;

        SocialScore* MakeScore();
    };
    // These records travel in arrays, so a wrong size would shift every element after the first.
    // The date at 16 needs four bytes of padding before the reference at 24, and the rank at 40
    // needs four more at the end.
    static_assert(sizeof(GcScoreData) == 48 && offsetof(GcScoreData, m_FormattedValue) == 24 &&
        offsetof(GcScoreData, m_Rank) == 40);

    // A bool-and-text authentication callback that hands the bool to a bool callback.
    struct AuthenticateAdapter : System::Object
    {
        Ref<SocialCallback> m_Wrapped;
        void Invoke(bool success, System::String* error);
    };

    // A script's leaderboard paired with the engine's record of its score load.
    struct GcLeaderboard : System::Object
    {
        System::IntPtr m_InternalLeaderboard;
        Ref<SocialLeaderboard> m_GenericLeaderboard;

        // Sets the script's side only. The native handle in m_InternalLeaderboard is not assigned
        // here.
        void _ctor(SocialLeaderboard* board) { m_GenericLeaderboard = board; }
        // Compares identity and not IDs: two SocialLeaderboard objects with the same m_Identifier
        // count as different leaderboards.
        bool Contains(SocialLeaderboard* board) { return m_GenericLeaderboard.Get() == board; }
        // Called by name by the engine.
        void SetScores(ostrel::Array<GcScoreData>* scores);
        void SetLocalScore(GcScoreData& score);
        void SetMaxRange(uint32_t maxRange);
        void SetTitle(System::String* title);
        bool Loading();
        // Can be reached by an explicit call and again from Finalize, so a repeated call has to
        // find nothing left to free.
        void Dispose();
        // Calls Dispose. A native record holds its leaderboard strongly, so an unreachable
        // leaderboard has none left and the finalizer thread frees nothing in normal use.
        void Finalize() { Dispose(); }
    };

    // The platform on the engine's game services. Guarded operations answer their callback with
    // false or an empty array at once, after a message, while the local player is not signed in.
    struct GameCenterPlatform : System::Object
    {
        // AuthenticateCallbackWrapper receives a result and a text but no callback, unlike
        // ScoreCallbackWrapper, so the waiting delegate has to be kept here until the engine
        // answers. The slot is static and single, shared by all requests in flight.
        static inline Ref<SocialAuthenticateCallback> s_AuthenticateCallback;
        static inline Ref<DescriptionArray> s_adCache;
        static inline Ref<ProfileArray> s_Friends;
        static inline Ref<ProfileArray> s_Users;
        // Needed for the same reason as the authentication slot: TriggerResetAchievementCallback
        // is given nothing but a success number.
        static inline Ref<SocialCallback> s_ResetAchievements;
        // Static in spite of its prefix, as are the two leaderboard fields, so all instances of
        // the platform share one local user.
        static inline Ref<SocialLocalUser> m_LocalUser;
        static inline Ref<ostrel::Array<Ref<GcLeaderboard>>> m_GcBoards;
        // The number of entries in use in m_GcBoards, kept apart from the array's own length. Walk
        // the list up to this count, as slots beyond it are not leaderboards. A listed
        // GcLeaderboard stays reachable through the static array, so its finalizer cannot run
        // while it is there.
        static inline int32_t m_GcBoardCount;

        // The lists start empty (the other fields start null).
        static void _cctor();

        LocalUserInterface* get_localUser();
        void ReportScore(int64_t score, System::String* board, SocialCallback* callback);
        void ShowLeaderboardUI();
        // The overloads differ in the callback type alone, so a bare nullptr as the second
        // argument is ambiguous and does not compile; cast it to the intended delegate type.
        void Authenticate(LocalUserInterface* user, SocialCallback* callback);
        void Authenticate(LocalUserInterface* user, SocialAuthenticateCallback* callback);
        bool CheckAuthenticated();
        void LoadFriends(LocalUserInterface* user, SocialCallback* callback);
        void LoadAchievementDescriptions(SocialDescriptionsCallback* callback);
        void ReportProgress(System::String* id, double progress, SocialCallback* callback);
        void LoadAchievements(SocialAchievementsCallback* callback);
        void LoadScores(System::String* board, SocialScoresCallback* callback);
        void LoadScores(LeaderboardInterface* board, SocialCallback* callback);
        bool GetLoading(LeaderboardInterface* board);
        void ShowAchievementsUI();
        void LoadUsers(ostrel::Array<Ref<System::String>>* ids, SocialProfilesCallback* callback);
        LeaderboardInterface* CreateLeaderboard();
        System::Object* CreateAchievement();
        // This and the next two are static and have no entry in SocialPlatformInterface, so they
        // are called on GameCenterPlatform itself and not through Social or the active platform.
        static void ResetAllAchievements(SocialCallback* callback);
        static void ShowDefaultAchievementCompletionBanner(bool value);
        static void ShowLeaderboardUI(System::String* board, ScoreTimeScope timeScope);
        // The leaderboards whose scores were asked for, in order.
        static int32_t LeaderboardCount() { return m_GcBoardCount; }

        // Called by name by the engine.
        static void AuthenticateCallbackWrapper(int32_t result, System::String* error);
        static void PopulateLocalUser();
        // The engine gives back the delegate along with the outcome here, so several score reports
        // can be pending at once without a static slot. Success comes as an int32_t, while the
        // delegate takes a bool.
        static void ScoreCallbackWrapper(SocialCallback* callback, int32_t success);
        static void ProgressCallbackWrapper(SocialCallback* callback, int32_t success);
        static void LeaderboardCallbackWrapper(SocialCallback* callback, int32_t success);
        static void TriggerResetAchievementCallback(int32_t success);
        // Lists of friends, users and descriptions arrive piecewise: a count first, then entries
        // by index, then pictures by index, and finally the trigger that answers the script. The
        // count has to come first because entries are placed by index in an existing array; with
        // count 3 the valid indices are 0 to 2.
        static void ClearFriends(int32_t count);
        static void ClearUsers(int32_t count);
        static void SetFriends(GcUserProfileData& data, int32_t index);
        static void SetUser(GcUserProfileData& data, int32_t index);
        static void SetFriendImage(LudexEngine::Object* texture, int32_t index);
        static void SetUserImage(LudexEngine::Object* texture, int32_t index);
        // Friends and users finish differently. This callback gets a bool and the script reads the
        // list from the local user's get_friends, whereas TriggerUsersCallbackWrapper has no
        // result number and its delegate takes the profiles themselves.
        static void TriggerFriendsCallbackWrapper(SocialCallback* callback, int32_t result);
        static void TriggerUsersCallbackWrapper(SocialProfilesCallback* callback);
        static void ClearAchievementDescriptions(int32_t count);
        static void SetAchievementDescription(GcAchievementDescriptionData& data, int32_t index);
        static void SetAchievementDescriptionImage(LudexEngine::Object* texture, int32_t index);
        static void TriggerAchievementDescriptionCallback(SocialDescriptionsCallback* callback);
        // Achievements and scores come whole, as one array of records, and need none of the clear,
        // set and trigger steps. The elements are the records themselves and not references, so
        // each must be turned into a managed object before a script sees it.
        static void AchievementCallbackWrapper(SocialAchievementsCallback* callback,
            ostrel::Array<GcAchievementData>* achievements);
        static void ScoreLoaderCallbackWrapper(SocialScoresCallback* callback, ostrel::Array<GcScoreData>* scores);
        // Takes the array as a parameter, which lets the friends and users lists share one routine
        // for placing a picture.
        static void SafeSetUserImage(Ref<ProfileArray>& profiles, LudexEngine::Object* texture, int32_t index);
    };
}
