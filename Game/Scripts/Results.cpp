// The end of an attempt: the game manager with its HUD, countdown, pause and retry; the score board
// with its result lines, coins and bests; the results panel with its rewarded bonus; the challenge
// and its panel.
#include <charconv>
#include <cmath>
#include <string>

#include "Game/Scripts/Ads.h"
#include "Game/Scripts/AppBootstrap.h"
#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/ChallengeAndSelect.h"
#include "Game/Scripts/Effects.h"
#include "Game/Scripts/Leaderboards.h"
#include "Game/Scripts/Persistence.h"
#include "Game/Scripts/Results.h"
#include "Game/Scripts/Shop.h"
#include "Game/Scripts/SmallBehaviours.h"
#include "Game/Scripts/UiUtilities.h"
#include "Game/Scripts/WebPage.h"
#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/PlayerPrefs.h"
#include "Managed/LudexEngine.CoreModule/Scenes.h"
#include "Managed/LudexEngine.InputLegacyModule/Input.h"

namespace Game
{
    using LudexEngine::PlayerPrefs;
    using LudexEngine::Time;
    namespace R = GameLiterals::Results;

    namespace
    {
        System::String* ResultNumber(int32_t value)
        {
            // Decimal digits with a leading minus for negatives and no grouping, the form
            // ParseResultInt can read back from a label.
            return Text::Str(std::to_string(value));
        }

        // Gathers the parts as UTF-8 in one std::string and creates a managed string once at the
        // end, instead of one for each join.
        System::String* JoinTexts(std::initializer_list<System::String*> parts)
        {
            std::string text;
            for (System::String* part : parts)
                text += Text::Utf8(part);
            return Text::Str(text);
        }

        System::String* ResultLabel(const char* text)
        {
            return BuiltInTexts::Get(Text::Str(text));
        }

        // Nearest integer, halves to even; a value outside the int range (or not a number) gives 0.
        int32_t ResultRound(double value)
        {
            // Ties depend on the floating-point rounding mode; under the default one 2.5 gives 2
            // and 3.5 gives 4.
            const double rounded = std::nearbyint(value);
            // The test is written as a negated range check because comparisons with NaN are false,
            // so NaN also lands in the return of 0. Checking before the cast matters, as
            // converting an out-of-range double to int is undefined.
            if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
                return 0;
            return int32_t(rounded);
        }

        // A whole decimal number (sign allowed, blanks around it); anything else raises a format error.
        int32_t ParseResultInt(System::String* text)
        {
            const std::string utf8 = Text::Utf8(text);
            size_t begin = utf8.find_first_not_of(" \t");
            size_t end = utf8.find_last_not_of(" \t");
            int32_t value = 0;
            // Empty or blank text leaves begin at npos and falls through to the format error.
            if (begin != std::string::npos)
            {
                // std::from_chars does not accept a leading plus, so it is stepped over here; a
                // minus is left for it to read.
                const char* first = utf8.data() + begin + (utf8[begin] == '+' ? 1 : 0);
                const char* last = utf8.data() + end + 1;
                const auto result = std::from_chars(first, last, value);
                // The pointer must reach the end of the trimmed text, so "12a" and "1 2" are
                // rejected although digits were read. A number too large for int32_t sets ec and
                // is rejected too.
                if (result.ec == std::errc() && result.ptr == last && first != last)
                    return value;
            }
            Text::Raise<System::FormatException>("Input string was not in a correct format.");
        }

        void SetResultText(LudexEngine::UI::Text* text, System::String* value)
        {
            Ref<LudexEngine::UI::Text>(text)->SetText(value);
        }

        System::String* NoText()
        {
            return Text::Str("");
        }

        void FireResultTrigger(LudexEngine::AnimationModule::Animator* animator, const char* name)
        {
            Ref<LudexEngine::AnimationModule::Animator>(animator)->SetTrigger(Text::Str(name));
        }
    }

    // ---- game manager --------------------------------------------------------------------------

    void GameSession::Start()
    {
        // ScoreBoard::ScoreAttempt reaches the session through Instance to refresh the coin
        // display, so this must have run before an attempt is scored.
        Instance = this;
        SetLaunchPromptVisible(true);
        countdownText->set_enabled(false);
        HideInFlightPanel();
        resultsPanel->get_gameObject()->SetActive(false);
        StartCoroutine(BadgeDelay());
        // Set before the selection screen opens, so that the first RefreshAfterSelect also brings
        // up the challenge panel.
        firstSelectionPending = true;
        RefreshLevelSelect();
    }

    // The wait counts real seconds, so the badge still appears if the time scale is 0 meanwhile.
    ostrel::Coroutine GameSession::BadgeDelay()
    {
        co_yield ostrel::New<LudexEngine::WaitForSecondsRealtime>(R::kBadgeDelaySeconds);
        ShowUnlockBadge();
    }

    void GameSession::SetLaunchPromptVisible(bool visible)
    {
        launchPrompt->SetActive(visible);
    }

    // A null text is shown as an empty one. The countdown is switched through its component's
    // enabled flag, and HideCountdown undoes it the same way.
    void GameSession::ShowCountdown(System::String* text)
    {
        if (!countdownText->get_enabled())
            countdownText->set_enabled(true);
        countdownText->SetText(text != nullptr ? text : NoText());
    }

    void GameSession::HideCountdown()
    {
        if (countdownText->get_enabled())
            countdownText->set_enabled(false);
    }

    void GameSession::ShowInFlightPanel()
    {
        inFlightPanel->SetActive(true);
    }

    void GameSession::HideInFlightPanel()
    {
        inFlightPanel->SetActive(false);
    }

    void GameSession::RestartLevel()
    {
        launchController->Restart();
    }

    // Leaves the game paused at time scale 0. Retry undoes this for the next attempt: it restores
    // time, clears the flag and hides the renderer shown here. Scoring is not done here; that is
    // ScoreBoard::ScoreAttempt.
    void GameSession::EndAttempt()
    {
        endedAttempts = WrapAdd(endedAttempts, 1);
        GameState::Paused = true;
        Time::set_timeScale(0);
        ShowResults();
        challenge->ShowPanel();
        blinkingRenderer->Show();
        launchController->HideLaunchUi();
    }

    // Opens the panel first, then takes one of two paths: with an interstitial ready, the promo
    // check waits for AfterInterstitial and gets false; otherwise it runs at once and gets true.
    void GameSession::ShowResults()
    {
        resultsPanel->Show();
        if (!AdsManager::Instance)
            ostrel::Throw(ostrel::New<System::NullReferenceException>());
        if (AdsManager::IsInterstitialReady())
            AdsManager::ShowInterstitial(ostrel::NewDelegate<Callback, &GameSession::AfterInterstitial>(this));
        else if (menuButtons)
            menuButtons->CheckPromo(true);
    }

    void GameSession::AfterInterstitial()
    {
        if (menuButtons)
            menuButtons->CheckPromo(false);
    }

    void GameSession::Update()
    {
        // This key opens the results and challenge panels without ending the attempt: the pause
        // flag, time scale and attempt count stay as they are.
        if (LudexEngine::Input::GetKeyDown(LudexEngine::KeyCode(R::kResultsKey)))
        {
            ShowResults();
            challenge->ShowPanel();
        }
    }

    // Undoes EndAttempt and prepares the next attempt. The challenge display is cleared before its
    // timed panel is shown, and time starts again only after the controller has restarted.
    void GameSession::Retry()
    {
        launchController->Restart();
        challenge->ClearDisplay();
        challenge->ShowPanelTimed();
        // A panel already put away is not found; raising there would leave the game frozen at time
        // scale 0 and half reset, so the retry goes on without the hide animation.
        Ref<ResultsPanel> shown = LudexEngine::Object::FindObjectOfType<ResultsPanel>();
        if (shown)
            shown->Hide();
        Time::set_timeScale(1);
        GameState::Paused = false;
        blinkingRenderer->Hide();
        // Clears bonusTaken as well as the display; without this the next results would never
        // offer the video bonus.
        resultsPanel->ResetBonus();
    }

    void GameSession::Pause()
    {
        GameState::Paused = true;
        Time::set_timeScale(0);
    }

    void GameSession::Resume()
    {
        Time::set_timeScale(1);
        GameState::Paused = false;
    }

    // Resets the shared flags along with the coin display. The time scale is not set here, so a
    // frozen game also needs Resume or Retry.
    void GameSession::RefreshCoinsAndFlags()
    {
        CoinWallet::Load();
        ShowCoins();
        GameState::Launched = false;
        GameState::Paused = false;
    }

    void GameSession::ShowCoins()
    {
        coinText->SetText(ResultNumber(CoinWallet::Coins));
    }

    // Takes a fresh count on each call: 3 affordable entries show the badge with "3", while 0
    // hides it and leaves its old text unseen.
    void GameSession::ShowUnlockBadge()
    {
        const int32_t affordable = vehicleSelect->CountAffordable();
        if (affordable <= 0)
        {
            badge->SetActive(false);
            return;
        }
        badge->SetActive(true);
        badgeText->SetText(ResultNumber(affordable));
    }

    void GameSession::RefreshLevelSelect()
    {
        vehicleSelect->Show();
    }

    // Closing the selection recounts the badge. The timed challenge panel follows only the first
    // close after Start; the flag then stays down.
    void GameSession::RefreshAfterSelect()
    {
        vehicleSelect->Close();
        ShowUnlockBadge();
        if (firstSelectionPending)
        {
            challenge->ShowPanelTimed();
            firstSelectionPending = false;
        }
    }

    void GameSession::HideBanner()
    {
        if (AdsManager::Instance)
            Ref<AdsManager>(AdsManager::Instance)->HideBanner();
    }

    void GameSession::ReloadScene()
    {
        // The flag belongs to the bootstrap object, not to this session, so it is cleared
        // explicitly before the menu scene loads.
        Ref<AppBootstrap>(AppBootstrap::Instance)->oneTimeInterstitial = false;
        LudexEngine::SceneManagement::SceneManager::LoadScene(Text::Str(GameLiterals::Scenes::kMenu));
    }

    void GameSession::OpenMoreGames()
    {
        OpenUrlButton::Open();
    }

    // ---- HUD panel and animator rebinder -------------------------------------------------------

    void HudPanel::Awake()
    {
        // Both values live in the shared GameState, so a HudPanel waking up overwrites whatever
        // was set there before.
        GameState::ForceA = 3000.0f;
        GameState::PushForce = 4000.0f;
    }

    void HudPanel::Begin()
    {
        Show();
    }

    void HudPanel::Show()
    {
        // Enabled before the trigger is set, since a disabled animator does not play the
        // transition.
        animator->set_enabled(true);
        FireResultTrigger(animator, GameLiterals::AnimatorParams::kShow);
    }

    void AnimatorRebinder::Awake()
    {
        // An animator assigned beforehand is kept; the component on the same object is only the
        // fallback.
        if (!animator)
            animator = GetComponent<LudexEngine::AnimationModule::Animator>();
    }

    void AnimatorRebinder::Play()
    {
        // Rebinding returns the animator to its starting state, so it has to come before the
        // trigger.
        animator->Rebind();
        if (animator)
            FireResultTrigger(animator, R::kRebinderName);
    }

    void AnimatorRebinder::Reset()
    {
        animator->Rebind();
        animator->SetBool(Text::Str(R::kRebinderName), false);
    }

    // ---- score board ---------------------------------------------------------------------------

    namespace
    {
        // Each stage has its own entry: stage 3 gives "3" followed by the suffix. The key is built
        // from the current StageIndex at every call, so Start and SaveLevelBest address the same
        // entry only while the stage stays the same.
        System::String* LevelBestKey()
        {
            return Text::Str(std::to_string(GameState::StageIndex) + GameLiterals::Prefs::kLevelBestSuffix);
        }

        System::String* BestLine(int32_t best)
        {
            return JoinTexts({ResultLabel(R::kBestLabel), Text::Str(R::kBestSeparator), ResultNumber(best)});
        }
    }

    void ScoreBoard::Start()
    {
        Instance = this;
        settings = ostrel::Array<Ref<ScoreLine>>::New(6);
        // A stage without a stored best reads as 0, so the first positive score there becomes its
        // best.
        levelBest = PlayerPrefs::GetInt(LevelBestKey(), 0);
        overallBest = PlayerPrefs::GetInt(Text::Str(GameLiterals::Prefs::kOverallBest), 0);
        bestText->SetText(BestLine(levelBest));
        // Six slots, so each ScoreLine's lineIndex must be 0 to 5. They start as empty strings so
        // that a slot no line has written yet still holds a valid text.
        lines = ostrel::Array<Ref<System::String>>::New(6);
        for (int32_t i = 0; i < 6; ++i)
            (*lines)[i] = NoText();
    }

    // During the attempt the score text shows damage points alone; they enter the score only when
    // ScoreAttempt runs.
    void ScoreBoard::AddDamagePoints(int32_t points)
    {
        damagePoints = WrapAdd(damagePoints, points);
        scoreText->SetText(ResultNumber(damagePoints));
    }

    bool ScoreBoard::HasDamagePoints()
    {
        return damagePoints > 0;
    }

    // Has to run between attempts, because ScoreAttempt adds to the score and damage points
    // already held. Bests and result lines are kept.
    void ScoreBoard::ResetAttempt()
    {
        coins = 0;
        score = 0;
        damagePoints = 0;
        scoreText->SetText(Text::Str(R::kScoreReset));
    }

    // Turns the attempt's figures into score, coins, bests and result lines. The order matters:
    // the five scoring steps complete the score, coins and bests are derived from it, and the
    // lines are shown after the coin line is written.
    void ScoreBoard::ScoreAttempt(float airTime, float severeHits, float flips, float parts)
    {
        scoredAirTime = airTime;
        // The count as a whole number; past the int's range it stops there.
        scoredSevereHits = !(severeHits > 0) ? 0 : severeHits < 2147483520.0f ? int32_t(severeHits) : INT32_MAX;
        scoredFlips = flips;
        scoredParts = parts;
        scoredAttempts = WrapAdd(scoredAttempts, 1);

        // Logged before the scoring steps add anything, so after ResetAttempt it reads 0.
        LudexEngine::Debug::Log(JoinTexts({Text::Str(R::kScoreLog), ResultNumber(score)}));
        ScoreDamage();
        ScoreAirTime(airTime);
        ScoreStat2(severeHits);
        ScoreStat3(flips);
        ScoreStat4(parts);
        // Integer division drops the remainder: a score of 1250 pays 12 coins and one of 99 pays
        // none.
        coins = score / 100;
        (*lines)[coinLine->lineIndex] = ResultNumber(coins);
        CoinWallet::Coins = SaturatingAdd(CoinWallet::Coins, coins);
        CoinWallet::Save();
        Ref<GameSession>(GameSession::Instance)->ShowCoins();
        // Replaces the running damage points with the full score.
        scoreText->SetText(ResultNumber(score));
        // A strict comparison, so equalling the best writes nothing.
        if (score > levelBest)
        {
            levelBest = score;
            SaveLevelBest();
        }
        // Tested apart from the stage best, as another stage may hold the higher score. With a
        // stage best of 900 and an overall best of 2000, a score of 1500 updates only the stage.
        // The leaderboard hears only of a new overall best.
        if (score > overallBest)
        {
            overallBest = score;
            PlayerPrefs::SetInt(Text::Str(GameLiterals::Prefs::kOverallBest), overallBest);
            PlayerPrefs::Save();
            if (LeaderboardService::Instance)
                Ref<LeaderboardService>(LeaderboardService::Instance)->ReportScore(overallBest);
        }
        // The panel parses entry 0 as a whole number to get its reward, so coinLine's lineIndex
        // has to be 0 for the bonus to match the coins paid here.
        ShowLines();
        Ref<RewardCalculator>(RewardCalculator::Instance)->ShowRewards(severeHits, flips, airTime);
    }

    void ScoreBoard::ScoreDamage()
    {
        (*lines)[damageLine->lineIndex] = ResultNumber(damagePoints);
        score = WrapAdd(score, damagePoints);
    }

    namespace
    {
        // Writes one result line and returns its points; adding them to the score is left to the
        // caller. At 50 points per unit a value of 2.5 gives 125 points, and the line shows the
        // points, the value and the label.
        int32_t ScoreStatLine(ScoreLine* settingsLine, ostrel::Array<Ref<System::String>>* lines, float value,
            const char* label)
        {
            Ref<ScoreLine> line = settingsLine;
            line->lastValue = value;
            const int32_t points = ResultRound(double(line->pointsPerUnit * value));
            (*lines)[line->lineIndex] = JoinTexts({ResultNumber(points), Text::Str(R::kSeparator1),
                Text::FloatText(value), Text::Str(R::kSeparator2), ResultLabel(label), Text::Str(R::kSuffix)});
            return points;
        }
    }

    void ScoreBoard::ScoreAirTime(float airTime)
    {
        // Rounded to hundredths before scoring, so the points come from the same time the line
        // shows: 3.14159 becomes 3.14.
        const float value = float(std::nearbyint(double(airTime) * 100.0) / 100.0);
        score = WrapAdd(score, ScoreStatLine(airTimeLine, lines, value, R::kAirTimeLabel));
    }

    void ScoreBoard::ScoreStat2(float severeHits)
    {
        score = WrapAdd(score, ScoreStatLine(severeHitsLine, lines, severeHits, R::kCountLabel));
    }

    void ScoreBoard::ScoreStat3(float flips)
    {
        score = WrapAdd(score, ScoreStatLine(flipsLine, lines, flips, R::kFlipsLabel));
    }

    void ScoreBoard::ScoreStat4(float parts)
    {
        score = WrapAdd(score, ScoreStatLine(partsLine, lines, parts, R::kCountLabel));
    }

    // The caller sets levelBest first; this refreshes the label and stores the value.
    void ScoreBoard::SaveLevelBest()
    {
        bestText->SetText(BestLine(levelBest));
        PlayerPrefs::SetInt(LevelBestKey(), levelBest);
        PlayerPrefs::Save();
    }

    void ScoreBoard::ShowLines()
    {
        resultsPanel->ShowLines(lines);
    }

    // Fills the array that Start allocates, so Start must come first. The order is fixed here and
    // is independent of each line's lineIndex.
    void ScoreBoard::CollectLines()
    {
        Ref<ScoreLine> inOrder[6] = {coinLine, damageLine, airTimeLine, flipsLine, severeHitsLine, partsLine};
        for (int32_t i = 0; i < 6; ++i)
            (*settings)[i] = inOrder[i];
    }

    // ---- results panel -------------------------------------------------------------------------

    void ResultsPanel::Start()
    {
        // The reward is read back from the first label, so it agrees with the screen whether
        // ShowLines ran before or after. That label must hold a whole number, or the parse raises
        // a format error.
        reward = ParseResultInt(Ref<LudexEngine::UI::Text>((*resultTexts)[0])->GetText());
        doubledText->SetText(NoText());
        bonusObject->SetActive(false);
    }

    // The bonus of one results screen is paid once (else every further video would pay the attempt's
    // coins again): once paid, another video becoming ready does not offer it until the next results.
    void ResultsPanel::Update()
    {
        watchButton->set_interactable(AdsManager::IsRewardedAvailable() && !bonusTaken);
    }

    // The loop follows the panel's own text fields, so the array needs at least that many entries.
    // Entry 0 must be a plain number; a line built by ScoreStatLine would not parse.
    void ResultsPanel::ShowLines(ostrel::Array<Ref<System::String>>* shownLines)
    {
        for (int64_t i = 0; i < resultTexts->Length(); ++i)
            SetResultText((*resultTexts)[i], (*Ref<ostrel::Array<Ref<System::String>>>(shownLines))[i]);
        reward = ParseResultInt(Ref<LudexEngine::UI::Text>((*resultTexts)[0])->GetText());
    }

    // The object is activated and the animator enabled first, which also undoes Freeze; the rebind
    // then clears the earlier run before the trigger starts the opening.
    void ResultsPanel::Show()
    {
        get_gameObject()->SetActive(true);
        animator->set_enabled(true);
        animator->Rebind();
        FireResultTrigger(animator, GameLiterals::AnimatorParams::kShow);
    }

    // Stops both the animator and game time. Show re-enables only the animator; the time scale
    // comes back through Retry or Resume.
    void ResultsPanel::Freeze()
    {
        animator->set_enabled(false);
        Time::set_timeScale(0);
    }

    void ResultsPanel::WatchVideo()
    {
        watchButton->set_interactable(false);
        if (bonusTaken)
            return;
        if (AdsManager::Instance && AdsManager::IsRewardedAvailable())
        {
            // Taken before the video starts, so Update keeps the button off while it plays, and a
            // false result arriving during the call is not overwritten afterwards.
            bonusTaken = true;
            AdsManager::ShowRewardedVideo(ostrel::NewDelegate<BoolCallback, &ResultsPanel::OnVideoResult>(this));
        }
    }

    void ResultsPanel::OnVideoResult(bool rewarded)
    {
        if (rewarded)
            GrantBonus();
        else
            bonusTaken = false;  // nothing was paid: the next ready video offers the bonus again
    }

    // Pays the attempt's coins a second time, the first payment being ScoreAttempt's. With a
    // reward of 12, the bonus shows 12, the doubled text 24, and the wallet gains 12.
    void ResultsPanel::GrantBonus()
    {
        bonusObject->SetActive(true);
        bonusText->SetText(ResultNumber(reward));
        doubledText->SetText(ResultNumber(WrapAdd(reward, reward)));
        // The first label is blank from here until ShowLines refills it; the amount is still held
        // in reward.
        SetResultText((*resultTexts)[0], NoText());
        CoinWallet::Coins = SaturatingAdd(CoinWallet::Coins, reward);
        CoinWallet::Save();
        Ref<GameSession>(LudexEngine::Object::FindObjectOfType<GameSession>())->ShowCoins();
        if (ImpactSounds::Instance)
            Ref<ImpactSounds>(ImpactSounds::Instance)->PlayCoinSound();
        if (GameData::Instance)
            Ref<GameData>(GameData::Instance)->AddCounterD(1);
    }

    // Called on retry. The button needs no bonusTaken test here because the flag was just cleared.
    // The reward stays until the next ShowLines replaces it.
    void ResultsPanel::ResetBonus()
    {
        bonusTaken = false;
        bonusObject->SetActive(false);
        bonusText->SetText(NoText());
        doubledText->SetText(NoText());
        watchButton->set_interactable(AdsManager::IsRewardedAvailable());
    }

    // Only starts the closing animation; the object is not deactivated here.
    void ResultsPanel::Hide()
    {
        animator->SetBool(Text::Str(R::kOpenBool), false);
        FireResultTrigger(animator, R::kCloseTrigger);
    }

    // Clears both the open and close flags without playing anything, and does nothing when no
    // animator is assigned.
    void ResultsPanel::ResetAnimator()
    {
        if (!animator)
            return;
        animator->SetBool(Text::Str(R::kOpenBool), false);
        animator->SetBool(Text::Str(R::kCloseBool), false);
    }
}
