// An in-process stand-in for the platform's game services: the local player's sign-in, friends and
// other players with their photos, achievements, score reports and loads, and the services' own
// screens. Every answer is given on the calling thread, except score loads while a test holds
// them; a test drives outcomes and data through GameServicesControl and reads what was asked.
#pragma once

#include <cstddef>
#include <cstdint>

namespace GameServices
{
    // False when the framework is missing: the engine then answers every request itself.
    bool IsPresent();

    // The handler the local player calls with each step of its sign-in: once with presentsView set
    // when the sign-in screen should be shown, then with the outcome (error null on success or on a
    // cancel without one). The handler stays installed; installing another replaces it.
    typedef void (*AuthenticateHandler)(void* user, bool presentsView, const char* error);
    void SetLocalPlayerAuthenticateHandler(AuthenticateHandler handler, void* user);
    bool IsLocalPlayerAuthenticated();
    // Empty texts while signed out.
    const char* GetLocalPlayerAlias();
    const char* GetLocalPlayerId();
    bool IsLocalPlayerUnderage();

    // A player as the services describe one; a text the services do not give is null.
    struct Player
    {
        const char* alias;
        const char* playerId;
    };
    // An answer's entries are valid only during the call.
    typedef void (*PlayersLoaded)(void* user, const Player* players, size_t count, const char* error);
    void LoadFriends(PlayersLoaded done, void* user);
    void LoadPlayers(const char* const* playerIds, size_t count, PlayersLoaded done, void* user);

    // A photo: its size in points and its PNG encoding (valid only during the call; none when the
    // services hold no pixels for it). 0 x 0 with an error when there is no photo.
    struct Photo
    {
        int32_t width;
        int32_t height;
        const uint8_t* png;
        size_t pngSize;
    };
    typedef void (*PhotoLoaded)(void* user, const Photo& photo, const char* error);
    void LoadPlayerPhoto(const char* playerId, PhotoLoaded done, void* user);
    void LoadLocalPlayerPhoto(PhotoLoaded done, void* user);

    struct AchievementDescription
    {
        const char* identifier;
        const char* title;
        const char* achievedDescription;
        const char* unachievedDescription;
        bool hidden;
        int32_t maximumPoints;
    };
    typedef void (
        *DescriptionsLoaded)(void* user, const AchievementDescription* descriptions, size_t count, const char* error);
    void LoadAchievementDescriptions(DescriptionsLoaded done, void* user);
    void LoadAchievementImage(const char* identifier, PhotoLoaded done, void* user);

    struct Achievement
    {
        const char* identifier;
        double percentComplete;
        bool completed;
        bool hidden;
        double lastReported;  // seconds since 1970-01-01 00:00:00
    };
    typedef void (*AchievementsLoaded)(void* user, const Achievement* achievements, size_t count, const char* error);
    void LoadAchievements(AchievementsLoaded done, void* user);

    // Reports a score (a null board: the default board); done runs with the outcome before this returns.
    typedef void (*ReportDone)(void* user, bool succeeded);
    void ReportScore(int64_t value, const char* leaderboardId, ReportDone done, void* user);
    void ReportAchievement(const char* identifier, double percentComplete, bool showsBanner, ReportDone done,
        void* user);
    void ResetAchievements(ReportDone done, void* user);

    struct Score
    {
        const char* leaderboardId;
        int64_t value;
        double date;  // seconds since 1970-01-01 00:00:00
        const char* formattedValue;
        const char* playerId;
        int32_t rank;
    };
    struct ScoreQuery
    {
        const char* leaderboardId;
        int32_t timeScope;
        int32_t playerScope;
        int32_t rangeStart;  // counted from 1
        int32_t rangeLength;
        // Only these players' scores when set (already resolved players; see LoadPlayers).
        const char* const* playerIds;
        size_t playerCount;
    };
    struct ScorePage
    {
        const Score* scores;
        size_t count;
        const Score* localPlayerScore;  // null when the local player has none
        uint64_t maxRange;
        const char* title;  // null when none
    };
    typedef void (*ScoresLoaded)(void* user, const ScorePage& page, const char* error);
    // The query's texts are copied. Answers at once unless a test holds score loads; the id
    // tells whether the load still runs.
    uint32_t LoadScores(const ScoreQuery& query, ScoresLoaded done, void* user);
    bool IsScoreLoadRunning(uint32_t loadId);
    // The load's answer is dropped: its receiver is gone.
    void ForgetScoreLoad(uint32_t loadId);

    // The services' own screen on a page (0 leaderboards, 1 achievements); with a board identifier
    // it opens on that board and time scope, else on the services' default. closed runs when the
    // player closes it. False when the screen cannot be made.
    typedef void (*ScreenClosed)(void* user);
    bool ShowScreen(int32_t page, const char* leaderboardId, int32_t timeScope, ScreenClosed closed, void* user);
}

namespace GameServicesControl
{
    // Present, signed out, no data, nothing recorded, reports succeed, loads answer at once.
    void Reset();
    void SetPresent(bool present);
    // Steps of a running sign-in, sent to the installed handler.
    void PresentSignInView();
    void CompleteSignIn(const char* alias, const char* playerId, bool underage);
    void FailSignIn(const char* error);
    void SetReportsSucceed(bool succeed);

    // The data the services answer with; texts are copied, a null text stays null.
    void SetFriends(const GameServices::Player* players, size_t count);
    // Players LoadPlayers knows; it answers those asked for, in the order asked.
    void SetKnownPlayers(const GameServices::Player* players, size_t count);
    // A photo for a player id ("" the local player); width 0 answers an error.
    void SetPhoto(const char* playerId, int32_t width, int32_t height, const uint8_t* png = nullptr,
        size_t pngSize = 0);
    void SetDescriptions(const GameServices::AchievementDescription* descriptions, size_t count);
    void SetAchievements(const GameServices::Achievement* achievements, size_t count);
    void SetScores(const GameServices::Score* scores, size_t count);
    void SetLocalPlayerScore(const GameServices::Score* score);
    void SetLeaderboardDetails(const char* title, uint64_t maxRange);
    // The error the next loads of that kind answer with (null: none).
    enum LoadKind
    {
        kFriendsLoad,
        kPlayersLoad,
        kPhotoLoad,
        kDescriptionsLoad,
        kAchievementsLoad,
        kScoresLoad,
        kAchievementReport,
        kAchievementReset,
        kLoadKindCount
    };
    void SetLoadError(LoadKind kind, const char* error);
    // Held score loads keep running until answered.
    void SetHoldsScoreLoads(bool hold);
    // Answers the held score loads in the order they were asked; the count answered.
    size_t AnswerHeldScoreLoads();
    size_t HeldScoreLoadCount();
    // Closes the open screen: its closed callback runs.
    bool CloseScreen();

    int32_t HandlerInstalls();
    size_t ReportCount();
    int64_t ReportValue(size_t index);
    // Null when the score was reported without a board (the default board).
    const char* ReportBoard(size_t index);
    size_t AchievementReportCount();
    const char* AchievementReportId(size_t index);
    double AchievementReportPercent(size_t index);
    bool AchievementReportBanner(size_t index);
    int32_t ResetCount();
    int32_t RequestCount(LoadKind kind);
    // The last score query and the player ids it filtered by, joined with ",".
    GameServices::ScoreQuery LastScoreQuery();
    const char* LastScoreQueryPlayers();
    int32_t LeaderboardScreensShown();
    int32_t AchievementScreensShown();
    const char* LastLeaderboardScreenId();
    // -1 when the screen was opened without a board, so the services chose.
    int32_t LastLeaderboardScreenTimeScope();
    bool IsScreenOpen();
}
