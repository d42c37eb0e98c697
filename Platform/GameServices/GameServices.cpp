#include "Platform/GameServices/GameServices.h"

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    struct Report
    {
        int64_t value;
        core::string board;
    };

    struct State
    {
        bool present = true;
        bool authenticated = false;
        bool underage = false;
        bool reportsSucceed = true;
        core::string alias;
        core::string playerId;
        GameServices::AuthenticateHandler handler = nullptr;
        void* handlerUser = nullptr;
        int32_t handlerInstalls = 0;
        dynamic_array<Report> reports{kMemDefault};
        int32_t screensShown = 0;
        core::string lastScreenId;
        int32_t lastScreenTimeScope = 0;
    };

    State& GetState()
    {
        static State state;
        return state;
    }

    void Notify(bool presentsView, const char* error)
    {
        State& state = GetState();
        if (state.handler != nullptr)
            state.handler(state.handlerUser, presentsView, error);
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
        ++state.handlerInstalls;
    }

    bool IsLocalPlayerAuthenticated()
    {
        return GetState().present && GetState().authenticated;
    }

    const char* GetLocalPlayerAlias()
    {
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

    void ReportScore(int64_t value, const char* leaderboardId, ReportDone done, void* user)
    {
        State& state = GetState();
        state.reports.push_back(Report{value, core::string(leaderboardId ? leaderboardId : "")});
        if (done != nullptr)
            done(user, state.reportsSucceed && IsLocalPlayerAuthenticated());
    }

    void ShowLeaderboardScreen(const char* leaderboardId, int32_t timeScope)
    {
        State& state = GetState();
        ++state.screensShown;
        state.lastScreenId = leaderboardId ? leaderboardId : "";
        state.lastScreenTimeScope = timeScope;
    }
}

namespace GameServicesControl
{
    void Reset()
    {
        State& state = GetState();
        state.present = true;
        state.authenticated = false;
        state.underage = false;
        state.reportsSucceed = true;
        state.alias.clear();
        state.playerId.clear();
        state.handler = nullptr;
        state.handlerUser = nullptr;
        state.handlerInstalls = 0;
        state.reports.clear();
        state.screensShown = 0;
        state.lastScreenId.clear();
        state.lastScreenTimeScope = 0;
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
        state.authenticated = true;
        state.alias = alias ? alias : "";
        state.playerId = playerId ? playerId : "";
        state.underage = underage;
        Notify(false, nullptr);
    }

    void FailSignIn(const char* error)
    {
        GetState().authenticated = false;
        Notify(false, error);
    }

    void SetReportsSucceed(bool succeed)
    {
        GetState().reportsSucceed = succeed;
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
        return index < GetState().reports.size() ? GetState().reports[index].value : 0;
    }

    const char* ReportBoard(size_t index)
    {
        return index < GetState().reports.size() ? GetState().reports[index].board.c_str() : "";
    }

    int32_t LeaderboardScreensShown()
    {
        return GetState().screensShown;
    }

    const char* LastLeaderboardScreenId()
    {
        return GetState().lastScreenId.c_str();
    }

    int32_t LastLeaderboardScreenTimeScope()
    {
        return GetState().lastScreenTimeScope;
    }
}
