/*
 * Gives scripts profiles, achievements, scores and leaderboards, and carries their requests to the
 * native Game Center calls. A request goes from Social through the one instance kept by
 * ActivePlatformHolder into GameCenterPlatform, where most requests first check sign-in and answer
 * with failure or an empty list when it is missing. Replies enter through the platform's callback
 * methods, which turn the Gc data structs into managed objects before invoking the script's
 * delegate. Lists of friends, users and achievement descriptions are built in shared static
 * arrays: a Clear method sizes the array, Set methods fill it and a Trigger method delivers it.
 * The registrations at the end describe these types to the managed runtime.
 */
#include "Managed/LudexEngine.GameCenterModule/SocialPlatforms.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Texture.h"

namespace LudexEngine::SocialPlatforms
{
    namespace
    {
        constexpr const char* kDefaultUserName = "Lerpz";
        constexpr const char* kDefaultAchievementId = "unknown";
        constexpr const char* kPlaceholder = "unknown";
        constexpr const char* kSeparator = " - ";
        constexpr int32_t kDefaultUserState = 3;

        // A .NET tick is 100 nanoseconds, so ten million of them make a second.
        constexpr int64_t kTicksPerSecond = 10000000;
        constexpr int64_t kEpochTicks = 621355968000000000;  // 1970-01-01 in ticks from 0001-01-01
        // A .NET DateTime keeps its kind in the top two bits of the 64-bit value, and 2 there
        // means local time.
        constexpr uint64_t kLocalKind = 2ull << 62;
        // The low 62 bits, which hold the ticks. A date has to be masked with this before any
        // arithmetic on it.
        constexpr uint64_t kTicksMask = 0x3FFFFFFFFFFFFFFFull;

        System::String* Str(const char* text)
        {
            return ostrel::NewString(text);
        }

        System::String* Join(System::String* a, System::String* b)
        {
            return System::String::Concat(a, b);
        }

        // Null texts join as empty ones.
        System::String* JoinAll(std::initializer_list<System::String*> parts, const char* separator)
        {
            System::String* out = Str("");
            bool first = true;
            for (System::String* part : parts)
            {
                // The separator goes in front of each part but the first, and a null part still
                // gets its own. With " - " the parts a, null, b give "a -  - b", so the later
                // fields keep their positions.
                if (!first)
                    out = Join(out, Str(separator));
                first = false;
                if (part != nullptr)
                    out = Join(out, part);
            }
            return out;
        }

        // Callers with an int32_t cast it to int64_t, because a plain int would convert equally
        // well to this overload and to the double one, and the call would be ambiguous.
        System::String* Number(int64_t value)
        {
            char text[32];
            // The longest value, -9223372036854775808, takes 20 characters, so the buffer has room
            // to spare.
            std::snprintf(text, sizeof(text), "%" PRId64, value);
            return Str(text);
        }

        System::String* Number(double value)
        {
            char text[40];
            // Seventeen significant digits are enough to read the same double back. The cost is
            // visible rounding: 0.1 prints as 0.10000000000000001, while 50.0 prints as 50.
            std::snprintf(text, sizeof(text), "%.17g", value);
            return Str(text);
        }

        System::String* Flag(bool value)
        {
            return Str(value ? "True" : "False");
        }

        // "yyyy-MM-dd HH:mm:ss" of the date's ticks.
        System::String* DateText(System::DateTime date)
        {
            // The kind bits are masked off first; otherwise the local mark would make the signed
            // value negative. What remains is cut to whole seconds and moved to the 1970 epoch:
            // 62135596800 seconds of ticks become 0, and a date of zero ticks becomes
            // -62135596800.
            const int64_t seconds = int64_t(date._dateData & kTicksMask) / kTicksPerSecond -
                kEpochTicks / kTicksPerSecond;
            const time_t t = time_t(seconds);
            tm parts{};
            // Splits the seconds without a time zone. A local date already has its offset inside
            // the ticks, so localtime_r would add it a second time.
            gmtime_r(&t, &parts);
            char text[32];
            std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts);
            return Str(text);
        }

        System::DateTime LocalNow()
        {
            const time_t now = std::time(nullptr);
            tm local{};
            localtime_r(&now, &local);
            // The offset is added to the UTC seconds so that the ticks read as wall-clock time. At
            // two hours ahead of UTC, tm_gmtoff adds 7200.
            const int64_t seconds = int64_t(now) + int64_t(local.tm_gmtoff);
            // The local mark sits above the tick bits, so the OR leaves the ticks unchanged. The
            // time is accurate to one second.
            return System::DateTime{uint64_t(kEpochTicks + seconds * kTicksPerSecond) | kLocalKind};
        }
    }

    // Widens to 64 bits before multiplying, since even 215 seconds of ticks would overflow an
    // int32_t. Zero gives 1 January 1970, and negative seconds give earlier dates. The kind bits
    // stay zero, so the result is not marked as local, unlike LocalNow.
    System::DateTime DateFromEpochSeconds(int32_t seconds)
    {
        return System::DateTime{uint64_t(kEpochTicks + int64_t(seconds) * kTicksPerSecond)};
    }

    void SocialUserProfile::_ctor()
    {
        m_UserName = ostrel::NewString(kDefaultUserName);
        // This id also works as a mark: while the local user still has "0" and the player is
        // signed in, get_localUser fetches the real details.
        m_ID = ostrel::NewString("0");
        m_IsFriend = false;
        m_State = kDefaultUserState;
        // Each profile made this way creates its own 32 by 32 texture, so m_Image is not null
        // before a real picture is set.
        m_Image = ostrel::New<LudexEngine::Texture2D>(int32_t(32), int32_t(32));
    }

    // Keeps the references it is given, and nulls are accepted: ToString prints a null id or name
    // as empty text.
    void SocialUserProfile::_ctor(System::String* name, System::String* id, bool isFriend, UserState state,
        LudexEngine::Object* image)
    {
        m_UserName = name;
        m_ID = id;
        m_IsFriend = isFriend;
        m_State = int32_t(state);
        m_Image = image;
    }

    System::String* SocialUserProfile::ToString()
    {
        // The state is printed as its number and not as its name. A profile from the default
        // constructor gives "0 - Lerpz - False - 3".
        return JoinAll({m_ID, m_UserName, Flag(m_IsFriend), Number(int64_t(m_State))}, kSeparator);
    }

    void SocialLocalUser::_ctor()
    {
        // The base part is set first. It leaves the id at "0", which marks this user as not yet
        // filled in from the native side.
        SocialUserProfile::_ctor();
        m_Friends = ProfileArray::New(0);
        m_Authenticated = false;
        m_Underage = false;
    }

    void SocialLocalUser::Authenticate(SocialCallback* callback)
    {
        // The user does not sign in by itself: it hands itself and the callback to the active
        // platform, creating that platform if this is the first use.
        Ref<SocialPlatformInterface>(ActivePlatformHolder::GetInstance())
            ->AuthenticateUser(reinterpret_cast<LocalUserInterface*>(this), callback);
    }

    // The other two constructors end here, so a new field needs its default in one place only.
    void SocialAchievement::_ctor(System::String* id, double percent, bool completed, bool hidden,
        System::DateTime lastReported)
    {
        m_Identifier = id;
        m_PercentCompleted = percent;
        m_Completed = completed;
        m_Hidden = hidden;
        m_LastReportedDate = lastReported;
    }

    void SocialAchievement::_ctor(System::String* id, double percent)
    {
        // Zero ticks is the first moment of the .NET calendar, 1 January of year 1, so an
        // achievement made by a script starts with that date and not with the current time.
        _ctor(id, percent, false, false, System::DateTime{0});
    }

    void SocialAchievement::_ctor()
    {
        // The shortest form adds only an id and zero progress, then goes through the two-argument
        // form for the rest.
        _ctor(Str(kDefaultAchievementId), 0.0);
    }

    System::String* SocialAchievement::ToString()
    {
        // The percentage is printed as stored, without a percent sign, so half done appears as 50.
        return JoinAll(
            {m_Identifier, Number(m_PercentCompleted), Flag(m_Completed), Flag(m_Hidden), DateText(m_LastReportedDate)},
            kSeparator);
    }

    void SocialAchievementDescription::_ctor(System::String* id, System::String* title, LudexEngine::Object* image,
        System::String* achieved, System::String* unachieved, bool hidden, int32_t points)
    {
        m_Identifier = id;
        m_Title = title;
        m_Image = image;
        m_AchievedDescription = achieved;
        m_UnachievedDescription = unachieved;
        m_Hidden = hidden;
        m_Points = points;
    }

    System::String* SocialAchievementDescription::ToString()
    {
        // Points come before the hidden flag here, while the constructor takes them the other way
        // round. Code that reads this text must follow this order.
        return JoinAll({m_Identifier, m_Title, m_AchievedDescription, m_UnachievedDescription,
                           Number(int64_t(m_Points)), Flag(m_Hidden)},
            kSeparator);
    }

    void SocialScore::_ctor(System::String* board, int64_t value)
    {
        // A score made by a script has no player or rank yet, so it gets user "0", rank -1 and an
        // empty formatted value. It is dated with the current local time, whereas scores from the
        // native side carry UTC seconds.
        _ctor(board, value, Str("0"), LocalNow(), Str(""), -1);
    }

    void SocialScore::_ctor(System::String* board, int64_t value, System::String* userId, System::DateTime date,
        System::String* formatted, int32_t rank)
    {
        m_LeaderboardID = board;
        m_Value = value;
        m_UserID = userId;
        m_Date = date;
        m_FormattedValue = formatted;
        m_Rank = rank;
    }

    System::String* SocialScore::ToString()
    {
        // The labels and quotes are parts of the list themselves, so the separator is empty. A new
        // score of 500 on board b starts with "Rank: '-1' Value: '500' Category: 'b' PlayerID:
        // '0'".
        return JoinAll(
            {Str("Rank: '"), Number(int64_t(m_Rank)), Str("' Value: '"), Number(m_Value), Str("' Category: '"),
                m_LeaderboardID, Str("' PlayerID: '"), m_UserID, Str("' Date: '"), DateText(m_Date), Str("'")},
            "");
    }

    void SocialLeaderboard::_ctor()
    {
        m_Identifier = Str(kPlaceholder);
        // Starts at 1 and asks for 10 entries. The second number is a count and not the last rank,
        // so starting at 11 with the same count would cover 11 to 20.
        m_Range = ScoreRange{1, 10};
        m_UserScope = int32_t(ScoreUserScope::Global);
        m_TimeScope = int32_t(ScoreTimeScope::AllTime);
        m_Loading = false;
        // Gives the board a score object from the start, so m_LocalUserScore is not null before
        // the native side delivers a real one.
        m_LocalUserScore = ostrel::New<SocialScore>(Str(kPlaceholder), int64_t(0));
        m_MaxRange = 0;
        m_Scores = ScoreArray::New(0);
        m_Title = Str(kPlaceholder);
        // An empty filter means no filter: LoadScores turns it into null before the native call.
        m_UserIDs = ostrel::Array<Ref<System::String>>::New(0);
    }

    System::String* SocialLeaderboard::ToString()
    {
        // Scores and user ids are shown as counts, not contents, and a null array counts as 0.
        const int64_t scores = m_Scores ? int64_t(m_Scores->Length()) : 0;
        const int64_t ids = m_UserIDs ? int64_t(m_UserIDs->Length()) : 0;
        return JoinAll(
            {Str("ID: '"), m_Identifier, Str("' Title: '"), m_Title, Str("' Loading: '"), Flag(m_Loading),
                Str("' Range: ["), Number(int64_t(m_Range.from)), Str(","), Number(int64_t(m_Range.count)),
                Str("] MaxRange: '"), Number(int64_t(m_MaxRange)), Str("' Scores: '"), Number(scores),
                Str("' UserScope: '"), Number(int64_t(m_UserScope)), Str("' TimeScope: '"),
                Number(int64_t(m_TimeScope)), Str("' UserFilter: '"), Number(ids), Str("'")},
            "");
    }

    SocialPlatformInterface* ActivePlatformHolder::GetInstance()
    {
        // The platform is created on first use and kept, so later requests reach the same object.
        if (!s_Instance)
            s_Instance = SelectPlatform();
        return s_Instance;
    }

    SocialPlatformInterface* ActivePlatformHolder::SelectPlatform()
    {
        // The one place that decides which platform class is used. The new object is viewed
        // through the interface by casting the same pointer, which works because the class is
        // registered below as implementing it.
        return reinterpret_cast<SocialPlatformInterface*>(ostrel::New<GameCenter::GameCenterPlatform>());
    }

    LocalUserInterface* Social::get_localUser()
    {
        // The active platform is asked for on each call and not kept here, so a change of platform
        // takes effect with the next request.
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

namespace LudexEngine::SocialPlatforms
{
    // Repeats the declaration of the function defined above, which the Gc structs call from the
    // nested namespace.
    System::DateTime DateFromEpochSeconds(int32_t seconds);
}

namespace LudexEngine::SocialPlatforms::GameCenter
{
    namespace
    {
#define GC_PLATFORM "LudexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::"
#define GC_BOARD "LudexEngine.SocialPlatforms.GameCenter.GcLeaderboard::"
        // Each line ties a local name to a native entry point, given by managed class and method
        // name. The local names can differ from the method names: s_BoardLoadScores stands for
        // GcLeaderboard_LoadScores. Renaming a method argument changes which entry point is meant,
        // while renaming the local name affects only this file.
        LUDEX_ICALL_STUB(s_Authenticate, LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform, Authenticate)
        LUDEX_ICALL_STUB(s_GetAuthenticated, LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform,
            GetAuthenticated)
        LUDEX_ICALL_STUB(s_UserName, LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform, Internal_UserName)
        LUDEX_ICALL_STUB(s_UserID, LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform, Internal_UserID)
        LUDEX_ICALL_STUB(s_GetIsUnderage, LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform, GetIsUnderage)
        LUDEX_ICALL_STUB(s_GetUserImage, LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform, GetUserImage)
        LUDEX_ICALL_STUB(s_LoadFriends, LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform, LoadFriends)
        LUDEX_ICALL_STUB(s_InternalLoadAchievementDescriptions,
            LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform, InternalLoadAchievementDescriptions)
        LUDEX_ICALL_STUB(s_InternalLoadAchievements, LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform,
            InternalLoadAchievements)
        LUDEX_ICALL_STUB(s_InternalReportProgress, LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform,
            InternalReportProgress)
        LUDEX_ICALL_STUB(s_InternalReportScore, LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform,
            InternalReportScore)
        LUDEX_ICALL_STUB(s_InternalLoadScores, LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform,
            InternalLoadScores)
        LUDEX_ICALL_STUB(s_ShowAchievementsUI, LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform,
            Internal_ShowAchievementsUI)
        LUDEX_ICALL_STUB(s_ShowLeaderboardUI, LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform,
            Internal_ShowLeaderboardUI)
        LUDEX_ICALL_STUB(s_LoadUsers, LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform, Internal_LoadUsers)
        LUDEX_ICALL_STUB(s_ResetAllAchievements, LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform,
            ResetAllAchievements)
        LUDEX_ICALL_STUB(s_ShowDefaultAchievementBanner, LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform,
            ShowDefaultAchievementBanner)
        LUDEX_ICALL_STUB(s_ShowSpecificLeaderboardUI, LudexEngine_SocialPlatforms_GameCenter_GameCenterPlatform,
            ShowSpecificLeaderboardUI)
        LUDEX_ICALL_STUB(s_BoardLoadScores, LudexEngine_SocialPlatforms_GameCenter_GcLeaderboard,
            GcLeaderboard_LoadScores)
        LUDEX_ICALL_STUB(s_BoardLoading, LudexEngine_SocialPlatforms_GameCenter_GcLeaderboard, GcLeaderboard_Loading)
        LUDEX_ICALL_STUB(s_BoardDispose, LudexEngine_SocialPlatforms_GameCenter_GcLeaderboard, GcLeaderboard_Dispose)
#undef GC_PLATFORM
#undef GC_BOARD

        void Say(const char* text)
        {
            LudexEngine::Debug::Log(ostrel::NewString(text));
        }

        void Answer(SocialCallback* callback, bool value)
        {
            // Scripts may pass no callback, so null is accepted and the answer is simply not
            // delivered.
            if (callback)
                callback->Invoke(value);
        }

        // An empty list for the callback (null: nothing).
        template<typename List, typename Callback>
        void AnswerEmpty(Callback* callback)
        {
            // The array type has to be named by the caller, as it cannot be deduced from the
            // callback. The callback receives a zero-length array and not null, so a script can
            // loop over it without a test.
            if (callback)
                callback->Invoke(List::New(0));
        }

        // Replaces the array when it is null or of another length.
        void ResizeProfileArray(Ref<ProfileArray>& profiles, int32_t count)
        {
            // When the length already fits, the array and its present entries stay, and the Set
            // calls that follow overwrite them slot by slot. A negative count matches no length
            // and gives an empty array.
            if (!profiles || profiles->Length() != count)
                profiles = ProfileArray::New(count < 0 ? 0 : count);
        }

        int64_t ScoreValue(const GcScoreData& data)
        {
            // The native struct carries the 64-bit score in two halves. The high half is made
            // unsigned before the shift, which keeps the shift out of signed arithmetic. High 1
            // and low 5 give 4294967301, and a high half of -1 gives a negative score.
            return int64_t((uint64_t(uint32_t(data.m_ValueHigh)) << 32) | uint64_t(data.m_ValueLow));
        }

        ScoreArray* ToScores(ostrel::Array<GcScoreData>* scores)
        {
            // A null array is treated as empty, so callers get an array back in either case.
            const int64_t count = scores ? scores->Length() : 0;
            Ref<ScoreArray> out = ScoreArray::New(count);
            for (int64_t i = 0; i < count; ++i)
                (*out)[i] = (*scores)[i].MakeScore();
            return out;
        }
    }

    SocialUserProfile* GcUserProfileData::MakeProfile()
    {
        // The data has no presence field, so the profile is given the state Offline whatever the
        // player is doing. isFriend arrives as an integer, and only 1 counts as true.
        return ostrel::New<SocialUserProfile>(userName.Get(), userID.Get(), isFriend == 1, UserState::Offline,
            image.Get());
    }

    void GcUserProfileData::StoreInArray(Ref<ProfileArray>& profiles, int32_t index)
    {
        // The array must exist by now: the class initialiser creates it empty, and the Clear
        // methods give it its size.
        const int64_t length = profiles->Length();
        // Valid places run from 0 to length - 1. With three slots, index 3 or -1 is logged and
        // dropped, so one bad entry does not stop the rest of the delivery.
        if (index < 0 || index >= length)
        {
            Say("A user profile arrived for a place outside the list: it is dropped.");
            return;
        }
        (*profiles)[index] = MakeProfile();
    }

    SocialAchievementDescription* GcAchievementDescriptionData::MakeDescription()
    {
        // The hidden flag arrives as an integer, and any non-zero value means true. The image may
        // still be missing at this point, since SetAchievementDescriptionImage can add it later.
        return ostrel::New<SocialAchievementDescription>(m_Identifier.Get(), m_Title.Get(), m_Image.Get(),
            m_AchievedDescription.Get(), m_UnachievedDescription.Get(), m_Hidden != 0, m_Points);
    }

    SocialAchievement* GcAchievementData::MakeAchievement()
    {
        // The native date is in seconds since 1970 and is turned into ticks here. A value of 0
        // therefore shows as 1 January 1970, not as the zero-tick date of an achievement made by a
        // script.
        return ostrel::New<SocialAchievement>(m_Identifier.Get(), m_PercentCompleted, m_Completed != 0, m_Hidden != 0,
            DateFromEpochSeconds(m_LastReportedDate));
    }

    SocialScore* GcScoreData::MakeScore()
    {
        // The native category becomes the leaderboard id, and the two halves of the value are
        // joined first.
        return ostrel::New<SocialScore>(m_Category.Get(), ScoreValue(*this), m_PlayerID.Get(),
            DateFromEpochSeconds(m_Date), m_FormattedValue.Get(), m_Rank);
    }

    // Lets a callback that takes only a bool serve where the platform expects one that also takes
    // an error text. The text is dropped here, and a null wrapped callback is ignored.
    void AuthenticateAdapter::Invoke(bool success, System::String*)
    {
        if (m_Wrapped)
            Ref<SocialCallback>(m_Wrapped)->Invoke(success);
    }

    void GcLeaderboard::SetScores(ostrel::Array<GcScoreData>* scores)
    {
        // Results are written into the leaderboard object the script passed in, which is how the
        // script gets to see them. With no such object there is nowhere to put them, so they are
        // dropped before any conversion.
        if (m_GenericLeaderboard)
            m_GenericLeaderboard->SetScores(ToScores(scores));
    }

    void GcLeaderboard::SetLocalScore(GcScoreData& score)
    {
        // The native struct is converted only when a board is there to take it, since MakeScore
        // creates a managed object.
        if (m_GenericLeaderboard)
            m_GenericLeaderboard->SetLocalUserScore(score.MakeScore());
    }

    void GcLeaderboard::SetMaxRange(uint32_t maxRange)
    {
        if (m_GenericLeaderboard)
            m_GenericLeaderboard->SetMaxRange(maxRange);
    }

    void GcLeaderboard::SetTitle(System::String* title)
    {
        if (m_GenericLeaderboard)
            m_GenericLeaderboard->SetTitle(title);
    }

    bool GcLeaderboard::Loading()
    {
        // Asks the native side through the stored handle, so the answer is meaningful only after
        // LoadScores has filled that handle in.
        return s_BoardLoading(m_InternalLeaderboard.value);
    }

    void GcLeaderboard::Dispose()
    {
        // The native object is released before the handle is cleared. In the other order the
        // handle would be lost and could no longer be released.
        s_BoardDispose(m_InternalLeaderboard.value);
        m_InternalLeaderboard = System::IntPtr{nullptr};
    }

    void GameCenterPlatform::_cctor()
    {
        // Empty arrays instead of nulls, so code that reads a length before the first load finds
        // 0.
        s_adCache = DescriptionArray::New(0);
        s_Friends = ProfileArray::New(0);
        s_Users = ProfileArray::New(0);
        m_GcBoards = ostrel::Array<Ref<GcLeaderboard>>::New(0);
    }

    LocalUserInterface* GameCenterPlatform::get_localUser()
    {
        // The user object is created once and then reused, so a reference a script keeps goes on
        // showing the current details. It must exist before PopulateLocalUser, which writes into
        // it.
        if (!m_LocalUser)
            m_LocalUser = ostrel::New<SocialLocalUser>();
        // Fills in the details on the first access after sign-in. Once a real id has replaced "0"
        // the test fails, so the native details are not fetched again on each access.
        if (s_GetAuthenticated() &&
            System::String::op_Equality(Ref<SocialLocalUser>(m_LocalUser)->m_ID, ostrel::NewString("0")))
            PopulateLocalUser();
        return reinterpret_cast<LocalUserInterface*>(m_LocalUser.Get());
    }

    bool GameCenterPlatform::CheckAuthenticated()
    {
        // Goes through get_localUser, so a simple check may also create the user and fetch its
        // details. The answer is the user object's own flag, which PopulateLocalUser refreshes.
        const bool authenticated = Ref<LocalUserInterface>(get_localUser())->get_authenticated();
        if (!authenticated)
            Say("Not signed in to the game services: the request is skipped.");
        return authenticated;
    }

    void GameCenterPlatform::Authenticate(LocalUserInterface* user, SocialCallback* callback)
    {
        // The platform has a single sign-in path, which reports a result and an error text. The
        // adapter makes the plain callback fit that path, and the delegate refers to the adapter,
        // which keeps it reachable until the reply.
        Ref<AuthenticateAdapter> adapter = ostrel::New<AuthenticateAdapter>();
        adapter->m_Wrapped = callback;
        reinterpret_cast<SocialPlatformInterface*>(this)->AuthenticateUserWithError(user,
            ostrel::NewDelegate<SocialAuthenticateCallback, &AuthenticateAdapter::Invoke>(adapter));
    }

    void GameCenterPlatform::Authenticate(LocalUserInterface*, SocialAuthenticateCallback* callback)
    {
        // Stored before the native call, so a reply that arrives during the call still finds it.
        // There is one slot for the whole class, so a second request replaces a callback that is
        // still waiting. The user argument is not needed, as sign-in concerns the local player.
        s_AuthenticateCallback = callback;
        s_Authenticate();
    }

    void GameCenterPlatform::ReportScore(int64_t score, System::String* board, SocialCallback* callback)
    {
        // Without sign-in the callback hears false at once, before this method returns, so a
        // caller must be ready for an answer during the call. Otherwise the callback travels with
        // the native request and is not stored here.
        if (!CheckAuthenticated())
        {
            Answer(callback, false);
            return;
        }
        s_InternalReportScore(score, board, callback);
    }

    void GameCenterPlatform::ShowLeaderboardUI()
    {
        // There is no callback to inform, so without sign-in the only sign is the log line from
        // CheckAuthenticated.
        if (CheckAuthenticated())
            s_ShowLeaderboardUI();
    }

    void GameCenterPlatform::LoadFriends(LocalUserInterface*, SocialCallback* callback)
    {
        // The user argument is ignored: the friends requested are those of the signed-in player.
        if (!CheckAuthenticated())
        {
            Answer(callback, false);
            return;
        }
        s_LoadFriends(callback);
    }

    void GameCenterPlatform::LoadAchievementDescriptions(SocialDescriptionsCallback* callback)
    {
        if (!CheckAuthenticated())
        {
            // List requests report a missing sign-in as an empty list, because their callback has
            // no success flag. A script cannot tell this from a real empty result without checking
            // the sign-in itself.
            AnswerEmpty<DescriptionArray>(callback);
            return;
        }
        s_InternalLoadAchievementDescriptions(callback);
    }

    void GameCenterPlatform::ReportProgress(System::String* id, double progress, SocialCallback* callback)
    {
        if (!CheckAuthenticated())
        {
            Answer(callback, false);
            return;
        }
        // The progress is passed on as given, with no limit applied here.
        s_InternalReportProgress(id, progress, callback);
    }

    void GameCenterPlatform::LoadAchievements(SocialAchievementsCallback* callback)
    {
        if (!CheckAuthenticated())
        {
            AnswerEmpty<AchievementArray>(callback);
            return;
        }
        s_InternalLoadAchievements(callback);
    }

    // The form for a bare board id: the scores go straight to the callback. The other overload
    // fills a leaderboard object and reports only success.
    void GameCenterPlatform::LoadScores(System::String* board, SocialScoresCallback* callback)
    {
        if (!CheckAuthenticated())
        {
            AnswerEmpty<ScoreArray>(callback);
            return;
        }
        s_InternalLoadScores(board, callback);
    }

    void GameCenterPlatform::LoadScores(LeaderboardInterface* board, SocialCallback* callback)
    {
        if (!CheckAuthenticated())
        {
            Answer(callback, false);
            return;
        }
        SocialLeaderboard* generic = nullptr;
        // A null board passes this cast, as it does in .NET, and is caught further down. Any other
        // type than SocialLeaderboard raises, so a script's own implementation of the interface is
        // not accepted.
        if (board != nullptr)
        {
            generic = ostrel::As<SocialLeaderboard>(reinterpret_cast<System::Object*>(board));
            if (generic == nullptr)
                ostrel::ThrowNew("System", "InvalidCastException", "Specified cast is not valid.");
        }
        // Links the native request to the script's board. The native side receives this entry and
        // not the board itself.
        Ref<GcLeaderboard> entry = ostrel::New<GcLeaderboard>(generic);
        // The list grows when it is full or not there yet. The capacity goes from 0 to 4 and then
        // doubles to 8, 16 and so on, which keeps copying rare.
        if (!m_GcBoards || m_GcBoardCount == m_GcBoards->Length())
        {
            Ref<ostrel::Array<Ref<GcLeaderboard>>> grown = ostrel::Array<Ref<GcLeaderboard>>::New(
                m_GcBoardCount == 0 ? 4 : int64_t(m_GcBoardCount) * 2);
            // Copies only the entries in use; the slots after them stay null until they are
            // filled.
            for (int32_t i = 0; i < m_GcBoardCount; ++i)
                (*grown)[i] = (*m_GcBoards)[i];
            m_GcBoards = grown;
        }
        (*m_GcBoards)[m_GcBoardCount++] = entry;
        Ref<LeaderboardInterface> view = board;  // null raises here, after the entry is listed
        System::String* id = view->get_id();
        const ScoreRange range = view->get_range();
        const ScoreUserScope userScope = view->get_userScope();
        const ScoreTimeScope timeScope = view->get_timeScope();
        // A null board has already raised above, so generic is set when this line is reached.
        ostrel::Array<Ref<System::String>>* filter = generic->GetUserFilter();
        // The native call gets null for no filter. A board fresh from its constructor has an empty
        // array, which would otherwise be sent as a filter that names nobody.
        if (filter != nullptr && filter->Length() == 0)
            filter = nullptr;
        // The entry is passed along so that results can be set on it, and the returned handle is
        // kept for Loading and Dispose. The scopes travel as plain integers.
        entry->m_InternalLeaderboard.value = s_BoardLoadScores(entry.Get(), id, range.from, range.count, filter,
            int32_t(userScope), int32_t(timeScope), callback);
    }

    bool GameCenterPlatform::GetLoading(LeaderboardInterface* board)
    {
        // Without sign-in nothing is reported as loading, and the list is not searched.
        if (!CheckAuthenticated())
            return false;
        SocialLeaderboard* generic = nullptr;
        if (board != nullptr)
        {
            // The same cast rule as in LoadScores: null passes, and another type raises.
            generic = ostrel::As<SocialLeaderboard>(reinterpret_cast<System::Object*>(board));
            if (generic == nullptr)
                ostrel::ThrowNew("System", "InvalidCastException", "Specified cast is not valid.");
        }
        for (int32_t i = 0; i < m_GcBoardCount; ++i)
        {
            // Entries are searched in the order they were added, and the first one for this board
            // gives the answer. A board that was never loaded through this platform gives false.
            Ref<GcLeaderboard> entry = (*m_GcBoards)[i];
            if (entry->Contains(generic))
                return entry->Loading();
        }
        return false;
    }

    void GameCenterPlatform::ShowAchievementsUI()
    {
        if (CheckAuthenticated())
            s_ShowAchievementsUI();
    }

    void GameCenterPlatform::LoadUsers(ostrel::Array<Ref<System::String>>* ids, SocialProfilesCallback* callback)
    {
        if (!CheckAuthenticated())
        {
            AnswerEmpty<ProfileArray>(callback);
            return;
        }
        // The profiles come back one at a time through SetUser and are delivered together by
        // TriggerUsersCallbackWrapper.
        s_LoadUsers(ids, callback);
    }

    LeaderboardInterface* GameCenterPlatform::CreateLeaderboard()
    {
        // Creates the concrete type that LoadScores and GetLoading insist on, so scripts should
        // get their boards from here.
        return reinterpret_cast<LeaderboardInterface*>(ostrel::New<SocialLeaderboard>());
    }

    System::Object* GameCenterPlatform::CreateAchievement()
    {
        return ostrel::New<SocialAchievement>();
    }

    void GameCenterPlatform::ResetAllAchievements(SocialCallback* callback)
    {
        // The native reset takes no callback, so it waits in this static field until
        // TriggerResetAchievementCallback. The field s_ResetAchievements holds the callback, while
        // s_ResetAllAchievements is the native call; the two names are easily confused.
        s_ResetAchievements = callback;
        s_ResetAllAchievements();
    }

    void GameCenterPlatform::ShowDefaultAchievementCompletionBanner(bool value)
    {
        s_ShowDefaultAchievementBanner(value);
    }

    void GameCenterPlatform::ShowLeaderboardUI(System::String* board, ScoreTimeScope timeScope)
    {
        // This form goes to the native side without the sign-in check that the form without
        // arguments makes.
        s_ShowSpecificLeaderboardUI(board, int32_t(timeScope));
    }

    void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result, System::String* error)
    {
        // Comes before the callback so that a script reading the local user inside it sees the new
        // state. It also runs when nobody waits for an answer.
        PopulateLocalUser();
        Ref<SocialAuthenticateCallback> callback = s_AuthenticateCallback;
        if (!callback)
            return;
        // The slot is emptied before the call, because the callback may start another sign-in.
        // Clearing it afterwards would wipe the callback of that new request. The local reference
        // keeps the old one alive meanwhile.
        s_AuthenticateCallback = nullptr;
        // Only a result of 1 counts as success; any other number is reported as a failure together
        // with the error text.
        callback->Invoke(result == 1, error);
    }

    void GameCenterPlatform::PopulateLocalUser()
    {
        // Requires that the user object exists; get_localUser creates it before calling this. The
        // object is updated in place and not replaced, so references held by scripts stay current.
        Ref<SocialLocalUser> user = m_LocalUser;
        user->SetAuthenticated(s_GetAuthenticated());
        user->SetUserName(s_UserName());
        user->SetUserID(s_UserID());
        user->SetUnderage(s_GetIsUnderage());
        user->SetImage(s_GetUserImage());
    }

    void GameCenterPlatform::ScoreCallbackWrapper(SocialCallback* callback, int32_t success)
    {
        // Any non-zero number is a success here, unlike the sign-in and friends replies, where
        // only 1 is.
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
        // Reads the callback stored by ResetAllAchievements; if none was given, nothing happens.
        Answer(s_ResetAchievements, success != 0);
    }

    void GameCenterPlatform::ClearFriends(int32_t count)
    {
        // Must run before the SetFriends calls of the same load, since entries beyond the current
        // length are dropped. For three friends it is called with 3, and places 0 to 2 can then be
        // filled.
        ResizeProfileArray(s_Friends, count);
    }

    void GameCenterPlatform::ClearUsers(int32_t count)
    {
        ResizeProfileArray(s_Users, count);
    }

    void GameCenterPlatform::SetFriends(GcUserProfileData& data, int32_t index)
    {
        data.StoreInArray(s_Friends, index);
    }

    void GameCenterPlatform::SetUser(GcUserProfileData& data, int32_t index)
    {
        data.StoreInArray(s_Users, index);
    }

    void GameCenterPlatform::SetFriendImage(LudexEngine::Object* texture, int32_t index)
    {
        // The picture can arrive separately from the profile, so it is matched by the same index
        // the profile was stored under.
        SafeSetUserImage(s_Friends, texture, index);
    }

    void GameCenterPlatform::SetUserImage(LudexEngine::Object* texture, int32_t index)
    {
        SafeSetUserImage(s_Users, texture, index);
    }

    void GameCenterPlatform::TriggerFriendsCallbackWrapper(SocialCallback* callback, int32_t result)
    {
        // Without a local user the list has no owner: handing it on would raise a null reference here
        // and the caller's callback would never hear the answer, so the list stays unset.
        if (s_Friends && m_LocalUser)
            Ref<SocialLocalUser>(m_LocalUser)->SetFriends(s_Friends);
        // The answer is sent even when no list could be attached to the user, so a waiting script
        // is not left without a reply.
        Answer(callback, result == 1);
    }

    void GameCenterPlatform::TriggerUsersCallbackWrapper(SocialProfilesCallback* callback)
    {
        // Hands over the shared array itself and not a copy.
        if (callback)
            callback->Invoke(s_Users);
    }

    void GameCenterPlatform::ClearAchievementDescriptions(int32_t count)
    {
        // Follows the same rule as the friend and user lists: an array of the right length is
        // kept, and a negative count gives an empty one.
        if (!s_adCache || s_adCache->Length() != count)
            s_adCache = DescriptionArray::New(count < 0 ? 0 : count);
    }

    // The index has to lie within the size last given to ClearAchievementDescriptions, as it is
    // not tested here, unlike in StoreInArray.
    void GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData& data, int32_t index)
    {
        (*Ref<DescriptionArray>(s_adCache))[index] = data.MakeDescription();
    }

    void GameCenterPlatform::SetAchievementDescriptionImage(LudexEngine::Object* texture, int32_t index)
    {
        // The null test comes first, so the length is read only from an array that exists.
        if (!s_adCache || index < 0 || index >= s_adCache->Length())
        {
            Say("An achievement image arrived for a description that is not there: it is dropped.");
            return;
        }
        // The description must already be in its slot, so SetAchievementDescription has to run
        // before this for the same index.
        Ref<SocialAchievementDescription>((*s_adCache)[index])->SetImage(texture);
    }

    void GameCenterPlatform::TriggerAchievementDescriptionCallback(SocialDescriptionsCallback* callback)
    {
        if (!callback || !s_adCache)
            return;
        // An empty result is logged but still delivered, so the script learns that the request has
        // finished.
        if (s_adCache->Length() == 0)
            Say("No achievement descriptions came back.");
        callback->Invoke(s_adCache);
    }

    void GameCenterPlatform::AchievementCallbackWrapper(SocialAchievementsCallback* callback,
        ostrel::Array<GcAchievementData>* achievements)
    {
        // Leaves before converting anything, as the managed objects would have no receiver.
        if (!callback)
            return;
        const int64_t count = achievements ? achievements->Length() : 0;
        if (count == 0)
            Say("No achievements came back.");
        // The slots are filled in native order, with a new managed object for each, and the array
        // is handed out only when complete. A null input gives an empty array.
        Ref<AchievementArray> out = AchievementArray::New(count);
        for (int64_t i = 0; i < count; ++i)
            (*out)[i] = (*achievements)[i].MakeAchievement();
        callback->Invoke(out);
    }

    void GameCenterPlatform::ScoreLoaderCallbackWrapper(SocialScoresCallback* callback,
        ostrel::Array<GcScoreData>* scores)
    {
        // The conversion happens only when there is a callback to receive it.
        if (callback)
            callback->Invoke(ToScores(scores));
    }

    void GameCenterPlatform::SafeSetUserImage(Ref<ProfileArray>& profiles, LudexEngine::Object* texture, int32_t index)
    {
        // The tests run in this order so that a missing array is not asked for its length. The
        // message is split over two log lines.
        if (!profiles || index < 0 || index >= profiles->Length())
        {
            Say("A user image arrived for a profile that is not there.");
            Say("The image is dropped.");
            return;
        }
        // A late image for a place a newer load emptied has no profile to go to: it is dropped
        // rather than raising a null reference inside the delivery.
        Ref<SocialUserProfile> profile = (*profiles)[index];
        if (profile)
            profile->SetImage(texture);
    }
}

// Names the managed assembly that the types of each namespace belong to.
OSTREL_NAMESPACE(LudexEngine::SocialPlatforms, "LudexEngine.GameCenterModule.dll")
OSTREL_NAMESPACE(LudexEngine::SocialPlatforms::GameCenter, "LudexEngine.GameCenterModule.dll")

// clang-format off
OSTREL_CLASS(LudexEngine::SocialPlatforms::SocialCallback, System::MulticastDelegate, Sealed) {}
// Carries the error text as well as the result, which is why a plain SocialCallback needs
// AuthenticateAdapter to take its place.
OSTREL_CLASS(LudexEngine::SocialPlatforms::SocialAuthenticateCallback, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(LudexEngine::SocialPlatforms::SocialProfilesCallback, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(LudexEngine::SocialPlatforms::SocialAchievementsCallback, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(LudexEngine::SocialPlatforms::SocialDescriptionsCallback, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(LudexEngine::SocialPlatforms::SocialScoresCallback, System::MulticastDelegate, Sealed) {}

OSTREL_STRUCT(LudexEngine::SocialPlatforms::ScoreRange)
{
    // The same order as in the initialiser ScoreRange{1, 10}, where the start comes first and the
    // count second.
    OSTREL_FIELDS(from, count)
    OSTREL_CTOR()
}

// These values are sent to the native side as integers by LoadScores and ShowLeaderboardUI, so
// renumbering them here alone would change what is requested.
OSTREL_ENUM(LudexEngine::SocialPlatforms::ScoreTimeScope)
{
    OSTREL_ENUM_VALUES(Today, Week, AllTime)
}

OSTREL_ENUM(LudexEngine::SocialPlatforms::ScoreUserScope)
{
    OSTREL_ENUM_VALUES(Global, FriendsOnly)
}

OSTREL_ENUM(LudexEngine::SocialPlatforms::UserState)
{
    OSTREL_ENUM_VALUES(Online, OnlineAndAway, OnlineAndBusy, Offline, Playing)
}

OSTREL_INTERFACE(LudexEngine::SocialPlatforms::LocalUserInterface)
{
    // GameCenterPlatform checks the sign-in through get_authenticated on this interface, not on
    // the concrete user class.
    OSTREL_ABSTRACTS(Authenticate, get_authenticated)
}

OSTREL_INTERFACE(LudexEngine::SocialPlatforms::LeaderboardInterface)
{
    OSTREL_ABSTRACTS(get_id, get_userScope, get_range, get_timeScope)
}

OSTREL_INTERFACE(LudexEngine::SocialPlatforms::SocialPlatformInterface)
{
    OSTREL_ABSTRACTS(get_localUser, ReportScore, ShowLeaderboardUI)
    ostrel_b.template Abstract<&Self::OstrelDispatches_AuthenticateUser, decltype(&Self::AuthenticateUserImpl)>(
        "Authenticate");
    // Both sign-in methods are called Authenticate in managed code, but they need different C++
    // names to be dispatched separately. Each is therefore registered by hand with its own
    // signature and the shared name.
    ostrel_b.template Abstract<&Self::OstrelDispatches_AuthenticateUserWithError,
        decltype(&Self::AuthenticateUserWithErrorImpl)>("Authenticate");
    OSTREL_ABSTRACTS(LoadFriends, LoadAchievementDescriptions, ReportProgress, LoadAchievements)
    ostrel_b.template Abstract<&Self::OstrelDispatches_LoadScoresOfBoard, decltype(&Self::LoadScoresOfBoardImpl)>(
        "LoadScores");
    // The two LoadScores forms share a managed name in the same way; their parameter types tell
    // them apart.
    ostrel_b.template Abstract<&Self::OstrelDispatches_LoadScoresInto, decltype(&Self::LoadScoresIntoImpl)>(
        "LoadScores");
    OSTREL_ABSTRACTS(GetLoading, ShowAchievementsUI, LoadUsers, CreateLeaderboard, CreateAchievement)
}

OSTREL_CLASS(LudexEngine::SocialPlatforms::SocialUserProfile, System::Object)
{
    // With two constructors, each one is listed by its signature below, whereas classes with a
    // single constructor use the empty form.
    OSTREL_FIELDS(m_UserName, m_ID, m_IsFriend, m_State, m_Image)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*, System::String*, bool, LudexEngine::SocialPlatforms::UserState,
        LudexEngine::Object*))
    OSTREL_METHODS(SetUserName, SetUserID, SetImage, get_userName, get_id, get_isFriend, get_state, get_image,
        ToString)
}

OSTREL_CLASS(LudexEngine::SocialPlatforms::SocialLocalUser, LudexEngine::SocialPlatforms::SocialUserProfile)
{
    // This entry is what allows a SocialLocalUser to be handed out as a LocalUserInterface, as
    // get_localUser does with a cast.
    OSTREL_IMPLEMENTS(LudexEngine::SocialPlatforms::LocalUserInterface)
    OSTREL_FIELDS(m_Friends, m_Authenticated, m_Underage)
    OSTREL_CTOR()
    OSTREL_METHODS(Authenticate, get_authenticated, get_underage, get_friends, SetFriends, SetAuthenticated,
        SetUnderage)
}

OSTREL_CLASS(LudexEngine::SocialPlatforms::SocialAchievement, System::Object)
{
    OSTREL_FIELDS(m_Completed, m_Hidden, m_LastReportedDate, m_Identifier, m_PercentCompleted)
    OSTREL_CTOR(void(System::String*, double, bool, bool, System::DateTime))
    OSTREL_CTOR(void(System::String*, double))
    OSTREL_CTOR(void())
    OSTREL_METHODS(get_id, set_id, get_percentCompleted, set_percentCompleted, get_completed, get_hidden,
        get_lastReportedDate, ToString)
}

OSTREL_CLASS(LudexEngine::SocialPlatforms::SocialAchievementDescription, System::Object)
{
    OSTREL_FIELDS(m_Title, m_Image, m_AchievedDescription, m_UnachievedDescription, m_Hidden, m_Points,
        m_Identifier)
    OSTREL_CTOR()
    OSTREL_METHODS(SetImage, get_id, set_id, get_title, get_image, get_achievedDescription,
        get_unachievedDescription, get_hidden, get_points, ToString)
}

OSTREL_CLASS(LudexEngine::SocialPlatforms::SocialScore, System::Object)
{
    OSTREL_FIELDS(m_Date, m_FormattedValue, m_UserID, m_Rank, m_LeaderboardID, m_Value)
    OSTREL_CTOR(void(System::String*, int64_t))
    OSTREL_CTOR(void(System::String*, int64_t, System::String*, System::DateTime, System::String*, int32_t))
    OSTREL_METHODS(get_leaderboardID, set_leaderboardID, get_value, set_value, get_userID, get_date,
        get_formattedValue, get_rank, ToString)
}

OSTREL_CLASS(LudexEngine::SocialPlatforms::SocialLeaderboard, System::Object)
{
    // Makes the board usable through the interface, which is how LoadScores reads its id, range
    // and scopes.
    OSTREL_IMPLEMENTS(LudexEngine::SocialPlatforms::LeaderboardInterface)
    OSTREL_FIELDS(m_Loading, m_LocalUserScore, m_MaxRange, m_Scores, m_Title, m_UserIDs, m_Identifier,
        m_UserScope, m_Range, m_TimeScope)
    OSTREL_CTOR()
    OSTREL_METHODS(SetLocalUserScore, SetMaxRange, SetScores, SetTitle, GetUserFilter, SetUserFilter, get_id,
        set_id, get_userScope, set_userScope, get_range, set_range, get_timeScope, set_timeScope,
        get_localUserScore, get_maxRange, get_scores, get_title, get_loading, ToString)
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

OSTREL_STRUCT(LudexEngine::SocialPlatforms::GameCenter::GcUserProfileData)
{
    OSTREL_FIELDS(userName, userID, isFriend, image)
    OSTREL_METHODS(MakeProfile, StoreInArray)
}

OSTREL_STRUCT(LudexEngine::SocialPlatforms::GameCenter::GcAchievementDescriptionData)
{
    OSTREL_FIELDS(m_Identifier, m_Title, m_Image, m_AchievedDescription, m_UnachievedDescription, m_Hidden,
        m_Points)
    OSTREL_METHODS(MakeDescription)
}

OSTREL_STRUCT(LudexEngine::SocialPlatforms::GameCenter::GcAchievementData)
{
    OSTREL_FIELDS(m_Identifier, m_PercentCompleted, m_Completed, m_Hidden, m_LastReportedDate)
    OSTREL_METHODS(MakeAchievement)
}

OSTREL_STRUCT(LudexEngine::SocialPlatforms::GameCenter::GcScoreData)
{
    // The value is split into a low and a high half here; ScoreValue joins them.
    OSTREL_FIELDS(m_Category, m_ValueLow, m_ValueHigh, m_Date, m_FormattedValue, m_PlayerID, m_Rank)
    OSTREL_METHODS(MakeScore)
}

OSTREL_CLASS(LudexEngine::SocialPlatforms::GameCenter::AuthenticateAdapter, System::Object, Sealed)
{
    OSTREL_FIELDS(m_Wrapped)
    OSTREL_METHODS(Invoke)
}

OSTREL_CLASS(LudexEngine::SocialPlatforms::GameCenter::GcLeaderboard, System::Object)
{
    // The entry holds a native handle that the garbage collector knows nothing about, hence the
    // finalizer below. The other field points to the script's own board.
    OSTREL_FIELDS(m_InternalLeaderboard, m_GenericLeaderboard)
    OSTREL_CTOR()
    OSTREL_FINALIZER(Finalize)
    OSTREL_METHODS(Contains, SetScores, SetLocalScore, SetMaxRange, SetTitle, Loading, Dispose)
}

OSTREL_CLASS(LudexEngine::SocialPlatforms::GameCenter::GameCenterPlatform, System::Object)
{
    // Gives the platform the interface through which Social reaches it. Authenticate, LoadScores
    // and ShowLeaderboardUI exist in two forms each, so they are registered with full signatures;
    // a bare name would be ambiguous.
    OSTREL_IMPLEMENTS(LudexEngine::SocialPlatforms::SocialPlatformInterface)
    OSTREL_FIELDS(s_AuthenticateCallback, s_adCache, s_Friends, s_Users, s_ResetAchievements, m_LocalUser,
        m_GcBoards, m_GcBoardCount)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(get_localUser, ReportScore)
    OSTREL_OVERLOAD(Authenticate,
        void(LudexEngine::SocialPlatforms::LocalUserInterface*, LudexEngine::SocialPlatforms::SocialCallback*))
    OSTREL_OVERLOAD(Authenticate, void(LudexEngine::SocialPlatforms::LocalUserInterface*,
                                      LudexEngine::SocialPlatforms::SocialAuthenticateCallback*))
    OSTREL_METHODS(CheckAuthenticated, LoadFriends, LoadAchievementDescriptions, ReportProgress, LoadAchievements)
    OSTREL_OVERLOAD(LoadScores, void(System::String*, LudexEngine::SocialPlatforms::SocialScoresCallback*))
    OSTREL_OVERLOAD(LoadScores, void(LudexEngine::SocialPlatforms::LeaderboardInterface*,
                                    LudexEngine::SocialPlatforms::SocialCallback*))
    OSTREL_METHODS(GetLoading, ShowAchievementsUI, LoadUsers, CreateLeaderboard, CreateAchievement,
        ResetAllAchievements, ShowDefaultAchievementCompletionBanner)
    OSTREL_OVERLOAD(ShowLeaderboardUI, void())
    OSTREL_STATIC_OVERLOAD(ShowLeaderboardUI, void(System::String*, LudexEngine::SocialPlatforms::ScoreTimeScope))
    OSTREL_METHODS(AchievementCallbackWrapper, AuthenticateCallbackWrapper, ClearAchievementDescriptions,
        ClearFriends, ClearUsers, LeaderboardCallbackWrapper, PopulateLocalUser, ProgressCallbackWrapper,
        SafeSetUserImage, ScoreCallbackWrapper, ScoreLoaderCallbackWrapper, SetAchievementDescription,
        SetAchievementDescriptionImage, SetFriendImage, SetFriends, SetUser, SetUserImage,
        TriggerAchievementDescriptionCallback, TriggerFriendsCallbackWrapper, TriggerResetAchievementCallback,
        TriggerUsersCallbackWrapper)
}
