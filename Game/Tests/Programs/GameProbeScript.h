// The test player's probe script (GameProbes.GameProbe in "GameProbes.dll"), declared for the probe
// bundle's writer too, which sets the fields of the attempt it plays.
#pragma once

#include "Game/Scripts/Ads.h"
#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/Effects.h"
#include "Game/Scripts/Persistence.h"
#include "Game/Scripts/Results.h"
#include "Game/Scripts/SmallBehaviours.h"

namespace GameProbes
{
    using ostrel::Ref;

    struct GameProbe : LudexEngine::MonoBehaviour
    {
        // Stored: whether the scene holds an attempt to play, and its scripts; watch: the player's taps play it
        // through the game's own interface, the probe only reports.
        bool attempt;
        bool watch;
        Ref<Game::LaunchController> controller;
        Ref<Game::GameSession> session;
        Ref<Game::ScoreBoard> board;
        Ref<Game::SlowMotion> slowMotion;
        Ref<Game::AdsManager> ads;

        Ref<Game::LoadingOverlay> overlay;
        Ref<System::String> lastDots;
        bool reportedPromotion;
        bool reportedReady;
        // What the attempt's log last reported.
        int32_t frame;
        int32_t launchFrame;
        Ref<Game::RagdollBody> lastBody;
        int32_t lastDamage;
        bool lastSlow;
        bool lastAirborne;
        int32_t lastScored;
        float lastPanelScale;
        int32_t lastRestarts;
        Ref<System::String> lastCountdown;
        bool wheelsDriven;
        bool lastLeftSeat;
        bool lastIgnored;
        bool lastVehicleMode;
        bool lastSelectShown;
        bool lastLaunched;

        static inline int32_t s_Starts;
        static inline Ref<Game::GameData> kept;

        void Awake();
        void Start();
        void Update();
        ostrel::Coroutine Drive();
        void StartAttempt();
        void UpdateAttempt();
        void ReportVehicle(Game::LaunchVehicle* cart);
        void ReportChoice();
    };
}
