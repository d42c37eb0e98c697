// The game session, the HUD, scoring and the results panel.
#pragma once

#include "Game/Scripts/GameTypes.h"
#include "Managed/LudexEngine.AnimationModule/AnimationModule.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"

namespace Game
{
    // Hub of a play session: it moves the game between selection, flight, results and retry by
    // switching panels and setting the shared pause flag and time scale together.
    struct GameSession : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::GameObject> launchPrompt;
        // Hidden by disabling the component, whereas launchPrompt and inFlightPanel are hidden by
        // deactivating their objects.
        Ref<LudexEngine::UI::Text> countdownText;
        Ref<LaunchController> launchController;
        Ref<LudexEngine::GameObject> inFlightPanel;
        Ref<LudexEngine::UI::Text> coinText;
        Ref<LevelSelect> vehicleSelect;
        // Its panel is shown untimed with the results, and timed on a retry and after the first
        // selection.
        Ref<RewardCalculator> challenge;
        Ref<ResultsPanel> resultsPanel;
        Ref<LudexEngine::UI::Text> badgeText;
        Ref<LudexEngine::GameObject> badge;
        Ref<BlinkingRenderer> blinkingRenderer;
        // Optional: the promo checks are skipped when it is not assigned.
        Ref<MenuButtons> menuButtons;
        // True from Start until the first RefreshAfterSelect.
        bool firstSelectionPending;
        // Null until Start has run.
        static inline Ref<GameSession> Instance;

        void _ctor() { firstSelectionPending = true; }
        // Attempts ended, for the test probes.
        int32_t endedAttempts;

        void Start();
        ostrel::Coroutine BadgeDelay();
        void SetLaunchPromptVisible(bool visible);
        void ShowCountdown(System::String* text);
        void HideCountdown();
        void ShowInFlightPanel();
        void HideInFlightPanel();
        void RestartLevel();
        void EndAttempt();
        void ShowResults();
        void AfterInterstitial();
        void Update();
        void Retry();
        void Pause();
        void Resume();
        void RefreshCoinsAndFlags();
        void ShowCoins();
        void ShowUnlockBadge();
        void RefreshLevelSelect();
        void RefreshAfterSelect();
        void HideBanner();
        void ReloadScene();
        void OpenMoreGames();
    };

    // Opens the HUD animation on start-up and writes the shared force values on waking.
    struct HudPanel : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::AnimationModule::Animator> animator;

        void Awake();
        // The start-up message runs Begin.
        void Start() { Begin(); }
        void Begin();
        void Show();
        void OpenHome();
    };

    struct AnimatorRebinder : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::AnimationModule::Animator> animator;

        void Awake();
        void Play();
        void Reset();
    };

    // Settings and last result of one line on the results panel. Coin and damage lines use only
    // lineIndex, since their numbers are not computed per unit.
    struct ScoreLine : System::Object
    {
        float pointsPerUnit;
        // The value last scored, kept before it is multiplied by pointsPerUnit.
        float lastValue;
        // Slot in ScoreBoard::lines, and so the position among the panel's result texts.
        int32_t lineIndex;
    };

    // Collects damage points during an attempt, then ScoreAttempt turns them and the flight
    // figures into score, coins and bests, and passes the finished lines to the results panel.
    struct ScoreBoard : LudexEngine::MonoBehaviour
    {
        Ref<ResultsPanel> resultsPanel;
        Ref<LudexEngine::UI::Text> scoreText;
        Ref<LudexEngine::UI::Text> bestText;
        // Points gathered in the current attempt; counted into score once, by ScoreDamage.
        int32_t damagePoints;
        Ref<ScoreLine> coinLine;
        Ref<ScoreLine> damageLine;
        Ref<ScoreLine> airTimeLine;
        Ref<ScoreLine> flipsLine;
        Ref<ScoreLine> severeHitsLine;
        Ref<ScoreLine> partsLine;
        ArrayOf<ScoreLine> settings;
        int32_t levelBest;
        int32_t overallBest;
        ArrayOf<System::String> lines;
        // Coins earned by the last scored attempt, not the wallet's total.
        int32_t coins;
        int32_t score;
        static inline Ref<ScoreBoard> Instance;
        // The last scored attempt's values, for the test probes.
        float scoredAirTime;
        // Fractions are cut, so 2.9 is kept as 2; negative values and NaN become 0. The points are
        // still computed from the unrounded float.
        int32_t scoredSevereHits;
        float scoredFlips;
        float scoredParts;
        int32_t scoredAttempts;

        void Start();
        void AddDamagePoints(int32_t points);
        bool HasDamagePoints();
        void ResetAttempt();
        void ScoreAttempt(float airTime, float severeHits, float flips, float parts);
        void ScoreDamage();
        void ScoreAirTime(float airTime);
        void ScoreStat2(float severeHits);
        void ScoreStat3(float flips);
        void ScoreStat4(float parts);
        void SaveLevelBest();
        void ShowLines();
        void CollectLines();
    };

    // Shows the result lines and offers one video bonus equal to the coins on the first line. The
    // bonus runs from WatchVideo through OnVideoResult to GrantBonus, and ResetBonus opens it
    // again for the next attempt.
    struct ResultsPanel : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::AnimationModule::Animator> animator;
        // Filled by position from ScoreBoard::lines; entry 0 is the coin amount that reward is
        // parsed from.
        ArrayOf<LudexEngine::UI::Text> resultTexts;
        Ref<LudexEngine::UI::Button> watchButton;
        Ref<LudexEngine::GameObject> bonusObject;
        Ref<LudexEngine::UI::Text> bonusText;
        Ref<LudexEngine::UI::Text> doubledText;
        // Parsed from the first result text by Start and ShowLines, so GrantBonus can still use it
        // after blanking that text.
        int32_t reward;
        // The rewarded bonus of these results was taken; cleared with the bonus display.
        bool bonusTaken;

        void Start();
        void Update();
        void ShowLines(ostrel::Array<Ref<System::String>>* lines);
        void Show();
        void Freeze();
        void WatchVideo();
        void OnVideoResult(bool rewarded);
        void GrantBonus();
        void ResetBonus();
        void Hide();
        void ResetAnimator();
    };
}
