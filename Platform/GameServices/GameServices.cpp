/*
 * Keeps the services' whole pretended state in one process-wide object that both namespaces work
 * on. Control setters copy the caller's data into owning records; a load counts its request,
 * builds temporary views of plain pointers into those records and passes them to the callback.
 * Reports, queries and screens are recorded on the way, so the control getters can tell what was
 * asked. Loads look at neither presence nor sign-in, while score and achievement reports succeed
 * only for a signed-in player. Score loads can be parked and answered later, and Reset brings back
 * the starting state.
 */
#include "Platform/GameServices/GameServices.h"

#include <array>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    using namespace GameServices;
    using GameServicesControl::LoadKind;

    // A copied text that remembers whether it was given at all.
    struct Text
    {
        Text() = default;
        // Null and empty stay apart: Text(nullptr).Get() gives null again, while Text("").Get()
        // gives an empty string. The value falls back to "" because a string cannot be built from
        // null.
        explicit Text(const char* text) : given(text != nullptr), value(text ? text : "") {}
        const char* Get() const { return given ? value.c_str() : nullptr; }
        bool given = false;
        core::string value;
    };

    struct OwnedPlayer
    {
        Text alias, playerId;
        // The view borrows this object's strings, so it holds only while the record lives and its
        // texts are unchanged.
        Player View() const { return Player{alias.Get(), playerId.Get()}; }
    };

    struct OwnedDescription
    {
        Text identifier, title, achieved, unachieved;
        bool hidden = false;
        int32_t points = 0;
        AchievementDescription View() const
        {
            return AchievementDescription{identifier.Get(), title.Get(), achieved.Get(), unachieved.Get(), hidden,
                points};
        }
    };

    struct OwnedAchievement
    {
        Text identifier;
        double percent = 0;
        bool completed = false, hidden = false;
        double lastReported = 0;
        Achievement View() const { return Achievement{identifier.Get(), percent, completed, hidden, lastReported}; }
    };

    struct OwnedScore
    {
        Text leaderboardId, formattedValue, playerId;
        int64_t value = 0;
        double date = 0;
        int32_t rank = 0;
        Score View() const
        {
            return Score{leaderboardId.Get(), value, date, formattedValue.Get(), playerId.Get(), rank};
        }
        // Copies each text, so the caller's score may go away as soon as this returns. View() is
        // the way back.
        static OwnedScore From(const Score& score)
        {
            OwnedScore owned;
            owned.leaderboardId = Text(score.leaderboardId);
            owned.formattedValue = Text(score.formattedValue);
            owned.playerId = Text(score.playerId);
            owned.value = score.value;
            owned.date = score.date;
            owned.rank = score.rank;
            return owned;
        }
    };

    struct StoredPhoto
    {
        // The key that lookups compare. It holds a player id, "" for the local player, or an
        // achievement identifier, since achievement images are looked up in the same list.
        core::string playerId;
        int32_t width, height;
        dynamic_array<uint8_t> png{kMemDefault};
    };

    struct Report
    {
        int64_t value;
        Text board;  // not given: the default board
    };

    struct AchievementReport
    {
        core::string identifier;
        double percent;
        bool banner;
    };

    struct HeldLoad
    {
        // The number LoadScores returned; IsScoreLoadRunning and ForgetScoreLoad find the load by
        // it.
        uint32_t id;
        ScoresLoaded done;
        void* user;
    };

    struct State
    {
        bool present = true;
        // Kept apart from present: with the framework switched off the player counts as signed
        // out, and switching it back on brings the sign-in back.
        bool authenticated = false;
        bool underage = false;
        bool reportsSucceed = true;
        core::string alias;
        core::string playerId;
        AuthenticateHandler handler = nullptr;
        void* handlerUser = nullptr;
        int32_t handlerInstalls = 0;

        dynamic_array<OwnedPlayer> friends{kMemDefault};
        dynamic_array<OwnedPlayer> knownPlayers{kMemDefault};
        dynamic_array<StoredPhoto> photos{kMemDefault};
        dynamic_array<OwnedDescription> descriptions{kMemDefault};
        dynamic_array<OwnedAchievement> achievements{kMemDefault};
        dynamic_array<OwnedScore> scores{kMemDefault};
        // Decides whether localScore is handed out at all; the record itself may still hold an
        // earlier score while this is false.
        bool hasLocalScore = false;
        OwnedScore localScore;
        Text title;
        uint64_t maxRange = 0;
        // Indexed by LoadKind, as is requests. An error stays until SetLoadError replaces it or
        // Reset clears it, so it answers each later load of its kind and not just one.
        std::array<Text, GameServicesControl::kLoadKindCount> errors;
        std::array<int32_t, GameServicesControl::kLoadKindCount> requests = {};

        dynamic_array<Report> reports{kMemDefault};
        dynamic_array<AchievementReport> achievementReports{kMemDefault};
        int32_t resets = 0;

        // Looked at when a load is asked for. Clearing it does not answer loads already held; they
        // wait for AnswerHeldScoreLoads.
        bool holdScoreLoads = false;
        uint32_t nextLoadId = 1;
        dynamic_array<HeldLoad> heldLoads{kMemDefault};
        ScoreQuery lastQuery = {};
        // Owns the text that lastQuery.leaderboardId points to.
        core::string lastQueryBoard;
        core::string lastQueryPlayers;

        int32_t leaderboardScreens = 0;
        int32_t achievementScreens = 0;
        core::string lastScreenId;
        // -1 until a leaderboard screen is opened on a named board, and again after one is opened
        // without a board.
        int32_t lastScreenTimeScope = -1;
        bool screenOpen = false;
        ScreenClosed screenClosed = nullptr;
        void* screenUser = nullptr;
    };

    State& GetState()
    {
        // Built on the first call and shared by every function here, so what one caller sets stays
        // visible to the next until Reset.
        static State state;
        return state;
    }

    void Notify(bool presentsView, const char* error)
    {
        State& state = GetState();
        // With no handler installed the step is dropped; it is not kept for a handler installed
        // later.
        if (state.handler != nullptr)
            state.handler(state.handlerUser, presentsView, error);
    }

    // Counts the request; the error it is to answer with, or null.
    const char* Request(LoadKind kind)
    {
        State& state = GetState();
        // Counted before the outcome is known, so requests that fail or have no callback count
        // too.
        ++state.requests[kind];
        return state.errors[kind].Get();
    }

    template<typename Owned, typename View>
    void Views(const dynamic_array<Owned>& owned, dynamic_array<View>& out)
    {
        out.reserve(owned.size());
        // Entries are taken by reference because the views point into their strings; a copy made
        // per turn would die with its turn and leave the pointers dangling. For the same reason
        // owned must outlive the use of out.
        for (const Owned& entry : owned)
            out.push_back(entry.View());
    }

    void AnswerPlayers(const dynamic_array<OwnedPlayer>& players, const char* error, PlayersLoaded done, void* user)
    {
        // Without a receiver there is nothing to do; the request has already been counted by the
        // caller.
        if (done == nullptr)
            return;
        if (error != nullptr)
        {
            done(user, nullptr, 0, error);
            return;
        }
        dynamic_array<Player> views(kMemTempAlloc);
        Views(players, views);
        // The views live until this call returns, which is why a receiver must copy what it wants
        // to keep.
        done(user, views.data(), views.size(), nullptr);
    }

    void AnswerScores(ScoresLoaded done, void* user)
    {
        State& state = GetState();
        // Read when the answer is given, not when the load was asked for, so an error set while a
        // load is held still reaches it. The request was counted in LoadScores, hence no call to
        // Request here.
        const char* error = state.errors[GameServicesControl::kScoresLoad].Get();
        if (done == nullptr)
            return;
        dynamic_array<Score> views(kMemTempAlloc);
        if (error == nullptr)
            Views(state.scores, views);
        // A local, so the page's pointer to it stays good for the length of the callback.
        const Score local = state.localScore.View();
        // On an error the page carries no scores and no local score, but still the title and the
        // maximum range. With three stored scores and an error set, count is 0 and
        // localPlayerScore is null.
        ScorePage page{views.data(), views.size(), state.hasLocalScore && error == nullptr ? &local : nullptr,
            state.maxRange, state.title.Get()};
        done(user, page, error);
    }
}

namespace GameServices
{
    bool IsPresent()
    {
        return GetState().present;
    }

    void SetLocalPlayerAuthenticateHandler(AuthenticateHandler handler, void* user)
    {
        State& state = GetState();
        state.handler = handler;
        state.handlerUser = user;
        // Counts every call, also one that installs the same handler again or a null one.
        ++state.handlerInstalls;
    }

    bool IsLocalPlayerAuthenticated()
    {
        return GetState().present && GetState().authenticated;
    }

    const char* GetLocalPlayerAlias()
    {
        // The stored alias outlives a failed sign-in, so the check is what keeps it from showing
        // while signed out.
        return IsLocalPlayerAuthenticated() ? GetState().alias.c_str() : "";
    }

    const char* GetLocalPlayerId()
    {
        return IsLocalPlayerAuthenticated() ? GetState().playerId.c_str() : "";
    }

    bool IsLocalPlayerUnderage()
    {
        return IsLocalPlayerAuthenticated() && GetState().underage;
    }

    void LoadFriends(PlayersLoaded done, void* user)
    {
        const char* error = Request(GameServicesControl::kFriendsLoad);
        AnswerPlayers(GetState().friends, error, done, user);
    }

    void LoadPlayers(const char* const* playerIds, size_t count, PlayersLoaded done, void* user)
    {
        const char* error = Request(GameServicesControl::kPlayersLoad);
        State& state = GetState();
        dynamic_array<OwnedPlayer> found(kMemTempAlloc);
        // Walks the ids asked for, not the known players, which gives the answer its order.
        // Unknown ids are left out and an id asked twice is answered twice: with A and B known,
        // asking for B, X, A answers B, A.
        for (size_t i = 0; i < count && playerIds != nullptr; ++i)
            for (const OwnedPlayer& known : state.knownPlayers)
                if (playerIds[i] != nullptr && known.playerId.given && known.playerId.value == playerIds[i])
                {
                    found.push_back(known);
                    break;
                }
        // The records in found are copies that live until the callback has returned, so its views
        // stay good.
        AnswerPlayers(found, error, done, user);
    }

    void LoadPlayerPhoto(const char* playerId, PhotoLoaded done, void* user)
    {
        const char* error = Request(GameServicesControl::kPhotoLoad);
        if (done == nullptr)
            return;
        if (error == nullptr)
            for (const StoredPhoto& photo : GetState().photos)
                if (playerId != nullptr && photo.playerId == playerId && photo.width > 0)
                {
                    // A copy: the answer may change the services' photos.
                    const dynamic_array<uint8_t> png(photo.png);
                    const Photo answer{photo.width, photo.height, png.empty() ? nullptr : png.data(), png.size()};
                    done(user, answer, nullptr);
                    return;
                }
        // A set load error wins over the built-in text, which also serves a null id or one without
        // a stored photo.
        done(user, Photo{0, 0, nullptr, 0}, error ? error : "The player has no photo.");
    }

    void LoadLocalPlayerPhoto(PhotoLoaded done, void* user)
    {
        // The empty id is the local player's key, whoever is signed in. The request counts as a
        // photo load.
        LoadPlayerPhoto("", done, user);
    }

    void LoadAchievementDescriptions(DescriptionsLoaded done, void* user)
    {
        const char* error = Request(GameServicesControl::kDescriptionsLoad);
        if (done == nullptr)
            return;
        if (error != nullptr)
        {
            done(user, nullptr, 0, error);
            return;
        }
        dynamic_array<AchievementDescription> views(kMemTempAlloc);
        Views(GetState().descriptions, views);
        done(user, views.data(), views.size(), nullptr);
    }

    void LoadAchievementImage(const char* identifier, PhotoLoaded done, void* user)
    {
        // An image is found under the achievement's identifier in the same list as the player
        // photos, so SetPhoto supplies it, and the request and its error go by kPhotoLoad.
        LoadPlayerPhoto(identifier, done, user);
    }

    void LoadAchievements(AchievementsLoaded done, void* user)
    {
        const char* error = Request(GameServicesControl::kAchievementsLoad);
        if (done == nullptr)
            return;
        if (error != nullptr)
        {
            done(user, nullptr, 0, error);
            return;
        }
        dynamic_array<Achievement> views(kMemTempAlloc);
        Views(GetState().achievements, views);
        done(user, views.data(), views.size(), nullptr);
    }

    void ReportScore(int64_t value, const char* leaderboardId, ReportDone done, void* user)
    {
        State& state = GetState();
        // Recorded before the outcome is worked out, so a score reported while signed out still
        // raises ReportCount although done gets false. A null board is kept as not given, apart
        // from an empty one.
        state.reports.push_back(Report{value, Text(leaderboardId)});
        if (done != nullptr)
            done(user, state.reportsSucceed && IsLocalPlayerAuthenticated());
    }

    void ReportAchievement(const char* identifier, double percentComplete, bool showsBanner, ReportDone done,
        void* user)
    {
        State& state = GetState();
        const char* error = Request(GameServicesControl::kAchievementReport);
        // Refused reports are recorded too, with a null identifier stored as "".
        state.achievementReports.push_back(
            AchievementReport{core::string(identifier ? identifier : ""), percentComplete, showsBanner});
        // An achievement without an identifier is refused.
        const bool ok = error == nullptr && identifier != nullptr && identifier[0] != '\0' && state.reportsSucceed &&
            IsLocalPlayerAuthenticated();
        if (done != nullptr)
            done(user, ok);
    }

    void ResetAchievements(ReportDone done, void* user)
    {
        State& state = GetState();
        const char* error = Request(GameServicesControl::kAchievementReset);
        // Counts attempts: a reset that answers with an error is included, though it leaves the
        // achievements as they were.
        ++state.resets;
        if (error == nullptr)
            for (OwnedAchievement& achievement : state.achievements)
            {
                // Only the progress is cleared; the entry stays in the list with its identifier,
                // hidden flag and last report time.
                achievement.percent = 0;
                achievement.completed = false;
            }
        if (done != nullptr)
            done(user, error == nullptr);
    }

    uint32_t LoadScores(const ScoreQuery& query, ScoresLoaded done, void* user)
    {
        State& state = GetState();
        // Only the count is wanted here; AnswerScores reads the error itself when it answers.
        Request(GameServicesControl::kScoresLoad);
        state.lastQueryBoard = query.leaderboardId ? query.leaderboardId : "";
        state.lastQueryPlayers.clear();
        // Ids are joined with a comma before each one but the first, and a null id adds nothing:
        // a, null, b becomes "a,,b".
        for (size_t i = 0; i < query.playerCount && query.playerIds != nullptr; ++i)
        {
            if (i > 0)
                state.lastQueryPlayers += ",";
            state.lastQueryPlayers += query.playerIds[i] ? query.playerIds[i] : "";
        }
        // The query is recorded, not applied: the answer holds all the scores set, whatever its
        // range, scopes or players.
        state.lastQuery = query;
        // The copied struct still points at the caller's texts, which may be gone once this
        // returns. The board is moved to the stored copy and the id list dropped; playerCount
        // keeps the number asked for.
        state.lastQuery.leaderboardId = state.lastQueryBoard.c_str();
        state.lastQuery.playerIds = nullptr;
        // Ids start at 1 and go up by one with each load, held or not.
        const uint32_t id = state.nextLoadId++;
        if (state.holdScoreLoads)
            state.heldLoads.push_back(HeldLoad{id, done, user});
        else
            AnswerScores(done, user);
        return id;
    }

    bool IsScoreLoadRunning(uint32_t loadId)
    {
        // Only held loads are listed, so one that was answered, forgotten or dropped by Reset is
        // not running.
        for (const HeldLoad& load : GetState().heldLoads)
            if (load.id == loadId)
                return true;
        return false;
    }

    void ForgetScoreLoad(uint32_t loadId)
    {
        dynamic_array<HeldLoad>& held = GetState().heldLoads;
        for (size_t i = 0; i < held.size(); ++i)
            if (held[i].id == loadId)
            {
                // Erasing shifts the later entries down, which keeps the order they will be
                // answered in. The loop ends here, so the stale index is not used again.
                held.erase(held.begin() + i);
                return;
            }
    }

    bool ShowScreen(int32_t page, const char* leaderboardId, int32_t timeScope, ScreenClosed closed, void* user)
    {
        State& state = GetState();
        if (!state.present)
            return false;
        // Any page other than 1 counts as leaderboards. The achievements page leaves the last
        // board and time scope as they were.
        if (page == 1)
            ++state.achievementScreens;
        else
        {
            ++state.leaderboardScreens;
            state.lastScreenId = leaderboardId ? leaderboardId : "";
            // The time scope means something only together with a board, so without one -1 is
            // stored, whatever was passed.
            state.lastScreenTimeScope = leaderboardId ? timeScope : -1;
        }
        state.screenOpen = true;
        state.screenClosed = closed;
        state.screenUser = user;
        return true;
    }
}

namespace GameServicesControl
{
    void Reset()
    {
        State& state = GetState();
        state.heldLoads.clear();
        // Everything recorded or set goes, the installed handler and an open screen's callback
        // included, and held loads are dropped without an answer. Load ids start at 1 again, so an
        // id from before may later name a new load.
        state = State();
    }

    void SetPresent(bool present)
    {
        GetState().present = present;
    }

    void PresentSignInView()
    {
        Notify(true, nullptr);
    }

    void CompleteSignIn(const char* alias, const char* playerId, bool underage)
    {
        State& state = GetState();
        // The player's data is in place before the handler is told, so a handler that asks for the
        // alias or id at once gets the new ones.
        state.authenticated = true;
        state.alias = alias ? alias : "";
        state.playerId = playerId ? playerId : "";
        state.underage = underage;
        Notify(false, nullptr);
    }

    void FailSignIn(const char* error)
    {
        // Cleared before the handler runs, so it already finds the player signed out. A null error
        // reports a cancel without one.
        GetState().authenticated = false;
        Notify(false, error);
    }

    void SetReportsSucceed(bool succeed)
    {
        GetState().reportsSucceed = succeed;
    }

    void SetFriends(const Player* players, size_t count)
    {
        State& state = GetState();
        state.friends.clear();
        for (size_t i = 0; i < count; ++i)
            state.friends.push_back(OwnedPlayer{Text(players[i].alias), Text(players[i].playerId)});
    }

    void SetKnownPlayers(const Player* players, size_t count)
    {
        State& state = GetState();
        state.knownPlayers.clear();
        for (size_t i = 0; i < count; ++i)
            state.knownPlayers.push_back(OwnedPlayer{Text(players[i].alias), Text(players[i].playerId)});
    }

    void SetPhoto(const char* playerId, int32_t width, int32_t height, const uint8_t* png, size_t pngSize)
    {
        State& state = GetState();
        // A null id becomes "", the local player's key.
        const core::string id(playerId ? playerId : "");
        StoredPhoto* stored = nullptr;
        for (StoredPhoto& photo : state.photos)
            if (photo.playerId == id)
                stored = &photo;
        if (stored == nullptr)
        {
            // Appended first and looked up afterwards, since growing the array may move its
            // entries. Setting a photo for a known id overwrites it, so an id has one entry at
            // most.
            state.photos.push_back(StoredPhoto{id, 0, 0});
            stored = &state.photos.back();
        }
        stored->width = width;
        stored->height = height;
        // The old bytes are replaced, not added to. Null pixels give an empty range whatever
        // pngSize says, and the load then answers the size with a null png.
        stored->png.assign(png, png != nullptr ? png + pngSize : png);
    }

    void SetDescriptions(const AchievementDescription* descriptions, size_t count)
    {
        State& state = GetState();
        state.descriptions.clear();
        for (size_t i = 0; i < count; ++i)
        {
            const AchievementDescription& d = descriptions[i];
            OwnedDescription owned;
            owned.identifier = Text(d.identifier);
            owned.title = Text(d.title);
            owned.achieved = Text(d.achievedDescription);
            owned.unachieved = Text(d.unachievedDescription);
            owned.hidden = d.hidden;
            owned.points = d.maximumPoints;
            state.descriptions.push_back(owned);
        }
    }

    void SetAchievements(const Achievement* achievements, size_t count)
    {
        State& state = GetState();
        state.achievements.clear();
        for (size_t i = 0; i < count; ++i)
        {
            const Achievement& a = achievements[i];
            OwnedAchievement owned;
            owned.identifier = Text(a.identifier);
            owned.percent = a.percentComplete;
            owned.completed = a.completed;
            owned.hidden = a.hidden;
            owned.lastReported = a.lastReported;
            state.achievements.push_back(owned);
        }
    }

    void SetScores(const Score* scores, size_t count)
    {
        State& state = GetState();
        state.scores.clear();
        for (size_t i = 0; i < count; ++i)
            state.scores.push_back(OwnedScore::From(scores[i]));
    }

    void SetLocalPlayerScore(const Score* score)
    {
        State& state = GetState();
        // Null hides the local score by the flag alone; the old record stays but is no longer
        // handed out.
        state.hasLocalScore = score != nullptr;
        if (score != nullptr)
            state.localScore = OwnedScore::From(*score);
    }

    void SetLeaderboardDetails(const char* title, uint64_t maxRange)
    {
        GetState().title = Text(title);
        GetState().maxRange = maxRange;
    }

    void SetLoadError(LoadKind kind, const char* error)
    {
        // The kind is used as an array index, so values outside the enum's kinds are ignored. An
        // empty text still counts as an error; only null clears it.
        if (kind >= 0 && kind < kLoadKindCount)
            GetState().errors[kind] = Text(error);
    }

    void SetHoldsScoreLoads(bool hold)
    {
        GetState().holdScoreLoads = hold;
    }

    size_t AnswerHeldScoreLoads()
    {
        State& state = GetState();
        dynamic_array<HeldLoad> held(kMemTempAlloc);
        // The list is taken over before any callback runs. A receiver may ask for scores again,
        // and with holding still on that load joins the now empty list and waits for the next call
        // instead of growing the array being walked. The loads being answered no longer count as
        // running.
        held.swap(state.heldLoads);
        for (const HeldLoad& load : held)
            AnswerScores(load.done, load.user);
        return held.size();
    }

    size_t HeldScoreLoadCount()
    {
        return GetState().heldLoads.size();
    }

    bool CloseScreen()
    {
        State& state = GetState();
        if (!state.screenOpen)
            return false;
        // The screen is closed and its callback forgotten before the callback runs. A receiver
        // that opens another screen from it would otherwise have the new one's callback wiped
        // afterwards.
        state.screenOpen = false;
        ScreenClosed closed = state.screenClosed;
        void* user = state.screenUser;
        state.screenClosed = nullptr;
        state.screenUser = nullptr;
        if (closed != nullptr)
            closed(user);
        return true;
    }

    int32_t HandlerInstalls()
    {
        return GetState().handlerInstalls;
    }

    size_t ReportCount()
    {
        return GetState().reports.size();
    }

    int64_t ReportValue(size_t index)
    {
        // An index past the end gives 0, which a reported score can be as well; ReportCount tells
        // them apart.
        return index < GetState().reports.size() ? GetState().reports[index].value : 0;
    }

    const char* ReportBoard(size_t index)
    {
        // Past the end gives "", while null means a recorded report without a board.
        return index < GetState().reports.size() ? GetState().reports[index].board.Get() : "";
    }

    size_t AchievementReportCount()
    {
        return GetState().achievementReports.size();
    }

    const char* AchievementReportId(size_t index)
    {
        const State& state = GetState();
        return index < state.achievementReports.size() ? state.achievementReports[index].identifier.c_str() : "";
    }

    double AchievementReportPercent(size_t index)
    {
        const State& state = GetState();
        return index < state.achievementReports.size() ? state.achievementReports[index].percent : 0;
    }

    bool AchievementReportBanner(size_t index)
    {
        const State& state = GetState();
        return index < state.achievementReports.size() && state.achievementReports[index].banner;
    }

    int32_t ResetCount()
    {
        return GetState().resets;
    }

    int32_t RequestCount(LoadKind kind)
    {
        // Achievement images count under kPhotoLoad. Score reports have no kind of their own;
        // ReportCount has those.
        return kind >= 0 && kind < kLoadKindCount ? GetState().requests[kind] : 0;
    }

    ScoreQuery LastScoreQuery()
    {
        // The copy's leaderboardId points into the stored text and holds until the next score load
        // or Reset. It is "" for a query without a board and null before the first load.
        return GetState().lastQuery;
    }

    const char* LastScoreQueryPlayers()
    {
        return GetState().lastQueryPlayers.c_str();
    }

    int32_t LeaderboardScreensShown()
    {
        return GetState().leaderboardScreens;
    }

    int32_t AchievementScreensShown()
    {
        return GetState().achievementScreens;
    }

    const char* LastLeaderboardScreenId()
    {
        // Empty both before the first leaderboard screen and after one opened without a board;
        // LeaderboardScreensShown tells the two apart.
        return GetState().lastScreenId.c_str();
    }

    int32_t LastLeaderboardScreenTimeScope()
    {
        return GetState().lastScreenTimeScope;
    }

    bool IsScreenOpen()
    {
        return GetState().screenOpen;
    }
}
