// The leaderboard service and the version label.
#pragma once

#include "Game/Scripts/GameTypes.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"

namespace Game
{
    struct LeaderboardService : LudexEngine::MonoBehaviour
    {
        Ref<System::String> leaderboardId;
        static inline Ref<LeaderboardService> Instance;

        void _ctor() { leaderboardId = Text::Str(""); }
        void Awake();
        void Start();
        void OnDestroy();
        void Authenticate();
        void ReportScore(int64_t score);
        static void ShowLeaderboard();
        // The platform's answers, which the game does not use.
        static void IgnoreResult(bool success);
    };

    struct VersionLabel : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::UI::Text> text;

        void Start();
        void OnLeaderboardButton();
    };
}
