// An in-process stand-in for the platform's game services: the local player's sign-in, score
// reports to leaderboards and the leaderboard screen. Every answer is given on the calling thread;
// a test drives sign-in and report outcomes through GameServicesControl and reads what was asked.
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

    // Reports a score; done runs with the outcome before this returns.
    typedef void (*ReportDone)(void* user, bool succeeded);
    void ReportScore(int64_t value, const char* leaderboardId, ReportDone done, void* user);

    // Opens the leaderboard screen on a board (null or empty: the default board) and time scope.
    void ShowLeaderboardScreen(const char* leaderboardId, int32_t timeScope);
}

namespace GameServicesControl
{
    // Present, signed out, nothing recorded, reports succeed.
    void Reset();
    void SetPresent(bool present);
    // Steps of a running sign-in, sent to the installed handler.
    void PresentSignInView();
    void CompleteSignIn(const char* alias, const char* playerId, bool underage);
    void FailSignIn(const char* error);
    void SetReportsSucceed(bool succeed);

    int32_t HandlerInstalls();
    size_t ReportCount();
    int64_t ReportValue(size_t index);
    const char* ReportBoard(size_t index);
    int32_t LeaderboardScreensShown();
    const char* LastLeaderboardScreenId();
    int32_t LastLeaderboardScreenTimeScope();
}
