// The leaderboard over the engine's social platform (the best score reported, the platform's
// leaderboard screen, both only while the local player is signed in) and the version label.
#include "Game/Scripts/Leaderboards.h"
#include "Managed/LudexEngine.GameCenterModule/SocialPlatforms.h"

namespace Game
{
    namespace S = LudexEngine::SocialPlatforms;

    namespace
    {
        S::SocialCallback* Ignored()
        {
            return ostrel::NewDelegate<S::SocialCallback, &LeaderboardService::IgnoreResult>();
        }

        bool SignedIn()
        {
            return Ref<S::LocalUserInterface>(S::Social::get_localUser())->get_authenticated();
        }
    }

    void LeaderboardService::Awake()
    {
        if (!Instance)
            Instance = this;
    }

    // Signs in when the service starts.
    void LeaderboardService::Start()
    {
        Authenticate();
    }

    void LeaderboardService::OnDestroy()
    {
        if (Instance.Get() == this)
            Instance = nullptr;
    }

    void LeaderboardService::Authenticate()
    {
        Ref<S::LocalUserInterface>(S::Social::get_localUser())->Authenticate(Ignored());
    }

    void LeaderboardService::ReportScore(int64_t score)
    {
        if (SignedIn())
            S::Social::ReportScore(score, leaderboardId, Ignored());
    }

    void LeaderboardService::ShowLeaderboard()
    {
        if (SignedIn())
            S::Social::ShowLeaderboardUI();
    }

    void LeaderboardService::IgnoreResult(bool) {}

    void VersionLabel::Start()
    {
        text->SetText(Text::Concat(Text::Str(GameLiterals::Leaderboards::kVersionPrefix),
            LudexEngine::Application::get_version()));
    }

    void VersionLabel::OnLeaderboardButton()
    {
        if (!LeaderboardService::Instance)
            ostrel_aot_throw_null_reference();
        LeaderboardService::ShowLeaderboard();
    }
}
