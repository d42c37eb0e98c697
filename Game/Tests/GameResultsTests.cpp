// The end of an attempt in the test process: the score board's lines, coins and bests, the results
// panel's rewarded bonus, the return from the background, the interstitial before the results'
// promotion check, the challenge's draws and progress, and the vehicle select's items and badge.
#include <limits>
#include <string>
#include <vector>

#include "Game/Scripts/Ads.h"
#include "Game/Scripts/AppBootstrap.h"
#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/ChallengeAndSelect.h"
#include "Game/Scripts/Effects.h"
#include "Game/Scripts/Kits/TweenKit.h"
#include "Game/Scripts/Leaderboards.h"
#include "Game/Scripts/Persistence.h"
#include "Game/Scripts/Promotion.h"
#include "Game/Scripts/Results.h"
#include "Game/Scripts/Shop.h"
#include "Game/Scripts/SmallBehaviours.h"
#include "Game/Scripts/StageBehaviours.h"
#include "Game/Tests/GameTestSupport.h"
#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/PlayerPrefs.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.GameCenterModule/SocialPlatforms.h"
#include "Modules/GameCenter/GameCenterCallbackQueue.h"
#include "Modules/GameCenter/GameCenterLocalUser.h"
#include "Platform/GameServices/GameServices.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

using namespace Game;
using namespace GameTests;
using UiText = LudexEngine::UI::Text;

namespace
{
    class GameResultsTest : public GameSceneTest
    {
    protected:
        void SetUp() override
        {
            GameScriptTest::SetUp();
            m_Manager = LoadAssemblies({"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.UI.dll",
                "LudexEngine.AnimationModule.dll", "LudexEngine.Physics2DModule.dll",
                "LudexEngine.GameCenterModule.dll", "Game.dll"});
            m_Time = AddTimeManagerIfMissing();
            // The ads manager's repeating check.
            m_Calls = ReplaceDelayedCalls(m_SavedCalls);
            CoinWallet::Coins = 0;
        }

        void TearDown() override
        {
            DestroyObjects(m_Objects);
            // Scripts made at run time for classes that scripts added go with the manager.
            const dynamic_array<int32_t> scripts(m_Manager->GetScripts());
            for (int32_t id : scripts)
                if (Object* script = Object::FindInstanceIDInMemory(id, false))
                    DestroyObjectHighLevel(script);
            RemoveTimeManager(m_Time);
            SetManagerInContext(kDelayedCallManager, m_SavedCalls);
            Object::DestroyObject(m_Calls);
            Object::DestroyObject(m_Manager);
            GameSession::Instance = nullptr;
            ScoreBoard::Instance = nullptr;
            RewardCalculator::Instance = nullptr;
            AdsManager::Instance = nullptr;
            AdsKit::AdsControl::Reset();
            while (GameCenterCallbackQueue::Count() > 0)
                GameCenterCallbackQueue::ExecutePending();
            GameCenter::ReleaseMadeTextures();
            LudexEngine::SocialPlatforms::GameCenter::GameCenterPlatform::m_LocalUser = nullptr;
            GameServicesControl::Reset();
            LevelSelect::Instance = nullptr;
            SkinCoinShopPopup::Instance = nullptr;
            GameState::StageIndex = 0;
            GameState::Paused = false;
            LudexEngine::Time::set_timeScale(1);
            GameScriptTest::TearDown();
        }

        // On an inactive object: an enabled text makes a generator, whose finalizer starts a thread.
        UiText* NewText(const char* name, const char* text = "")
        {
            GameObject* go = NewObject(name);
            go->SetActive(false);
            UiText* shown = AddScript<UiText>(go, "LudexEngine.UI.dll", "LudexEngine.UI", "Text");
            shown->SetText(Str(text));
            return shown;
        }

        // A launched figure at rest past the end of its countdown, with the controller and the
        // countdown text of the game scene.
        RagdollBody* FigureAtRest()
        {
            GameObject* controllerObject = NewObject("Controller");
            auto* controller = AddScript<LaunchController>(controllerObject, "LaunchController");
            LaunchController::Instance = controller;
            controller->cameraFollow = AddScript<CameraFollow>(NewObject("Camera"), "CameraFollow");
            session->countdownText = NewText("Countdown");
            session->launchController = controller;
            GameObject* figure = NewObject("Figure");
            auto* rider = AddScript<RagdollBody>(figure, "RagdollBody");
            rider->mainBody = reinterpret_cast<P2D::Rigidbody2D*>(
                Scripting::GetManagedWrapper(AddComponentByName(*figure, "Rigidbody2D")));
            rider->launched = true;
            rider->stopCountdown = -1;
            return rider;
        }

        // Runs the figure's frames with an input manager in place.
        template<typename Frames>
        void WithInput(Frames frames)
        {
            auto* input = static_cast<InputManager*>(Object::Produce(TypeOf<InputManager>(), TypeOf<InputManager>(), 0,
                kMemBaseObject, kCreateObjectDefault));
            Object* savedInput = HasManagerInContext(kInputManager) ? GetManagerFromContext(kInputManager) : nullptr;
            SetManagerInContext(kInputManager, input);
            frames();
            SetManagerInContext(kInputManager, savedInput);
            Object::DestroyObject(input);
            LaunchController::Instance = nullptr;
        }

        // The results, the challenge and the session as the game scene wires them; six score
        // lines with the coin line first and `pointsPerUnit` points per unit of every statistic.
        void MakeScene(float pointsPerUnit)
        {
            GameObject* sessionObject = NewObject("Session");
            session = AddScript<GameSession>(sessionObject, "GameSession");
            session->coinText = NewText("Coins");
            GameSession::Instance = session;

            GameObject* resultsObject = NewObject("Results");
            results = AddScript<ResultsPanel>(resultsObject, "ResultsPanel");
            results->animator = NewAnimator(resultsObject);
            results->resultTexts = ostrel::Array<Ref<UiText>>::New(6);
            for (int i = 0; i < 6; ++i)
                (*results->resultTexts)[i] = NewText("Line", "0");
            results->watchButton = NewButton("Watch");
            results->bonusObject = reinterpret_cast<LudexEngine::GameObject*>(
                Scripting::GetManagedWrapper(NewObject("Bonus")));
            results->bonusText = NewText("BonusText");
            results->doubledText = NewText("DoubledText");
            session->resultsPanel = results;

            GameObject* challengeObject = NewObject("Challenge");
            panel = AddScript<ChallengePanel>(challengeObject, "ChallengePanel");
            panel->animator = NewAnimator(challengeObject);
            panel->rewardText = NewText("Reward");
            panel->descriptionText = NewText("Description");
            panel->progressText = NewText("Progress");
            panel->doneColor = LudexEngine::Color32{0, 255, 0, 255};
            challenge = AddScript<RewardCalculator>(challengeObject, "RewardCalculator");
            challenge->panel = panel;
            challenge->Start();
            session->challenge = challenge;

            board = AddScript<ScoreBoard>(NewObject("Board"), "ScoreBoard");
            board->resultsPanel = results;
            board->scoreText = NewText("Score");
            board->bestText = NewText("Best");
            Ref<ScoreLine>* lines[6] = {&board->coinLine, &board->damageLine, &board->airTimeLine, &board->flipsLine,
                &board->severeHitsLine, &board->partsLine};
            for (int i = 0; i < 6; ++i)
            {
                *lines[i] = ostrel::New<ScoreLine>();
                (*lines[i])->lineIndex = i;
                (*lines[i])->pointsPerUnit = pointsPerUnit;
            }
            board->Start();

            ads = AddScript<AdsManager>(NewObject("Ads"), "AdsManager");
            AdsManager::Instance = ads;
            ads->Start();
        }

        // A challenge of the kind with the target, no progress and a reward of 40 coins.
        void SetChallenge(int32_t kind, int32_t target)
        {
            challenge->kind = kind;
            challenge->target = target;
            challenge->reward = 40;
            challenge->progress = 0;
        }

        MonoManager* m_Manager = nullptr;
        TimeManager* m_Time = nullptr;
        DelayedCallManager* m_Calls = nullptr;
        Object* m_SavedCalls = nullptr;
        GameSession* session = nullptr;
        ResultsPanel* results = nullptr;
        ChallengePanel* panel = nullptr;
        RewardCalculator* challenge = nullptr;
        ScoreBoard* board = nullptr;
        AdsManager* ads = nullptr;
    };

    bool IsWhite(LudexEngine::Color color)
    {
        return color.r == 1 && color.g == 1 && color.b == 1 && color.a == 1;
    }
}

// Each statistic's line and the coins paid: the air time shown to two decimals (halves to even),
// points rounded to the nearest integer with halves to even, a hundredth of the score in coins.
TEST_F(GameResultsTest, AnAttemptsLinesScoreAndCoinsFollowTheRoundingRules)
{
    struct Case
    {
        float pointsPerUnit;
        int32_t damage;
        float air, flips, severe, parts;
        const char* airLine;
        int32_t score;
    };
    const Case cases[] = {
        {100, 0, 2.346f, 0, 0, 0, "235 (2.35 Air Time)", 235},
        {1, 99, 0, 0, 0, 0, "0 (0 Air Time)", 99},               // 99 pays no coin
        {1, 150, 2.5f, 0, 0, 0, "2 (2.5 Air Time)", 152},        // 2.5 -> 2
        {1, 192, 3.5f, 2, 1, 0.5f, "4 (3.5 Air Time)", 199},     // 3.5 -> 4, flips 2, severe 1, parts 0.5 -> 0
        {1, 195, 0.004f, 2.5f, 1, 1.5f, "0 (0 Air Time)", 200},  // 0.004 -> 0; 2.5 -> 2; 1.5 -> 2
        {1, 100, 0, 0, 1.5f, 0, "0 (0 Air Time)", 102},          // every statistic a float: 1.5 severe -> 2
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.score);
        MakeScene(c.pointsPerUnit);
        CoinWallet::Coins = 5;
        board->damagePoints = c.damage;
        board->ScoreAttempt(c.air, c.severe, c.flips, c.parts);
        EXPECT_EQ(c.score, board->score);
        EXPECT_EQ(c.score / 100, board->coins);
        EXPECT_EQ(5 + c.score / 100, CoinWallet::Coins);
        EXPECT_EQ(std::to_string(c.score / 100), Shown((*results->resultTexts)[0]));
        EXPECT_EQ(std::to_string(c.damage), Shown((*results->resultTexts)[1]));
        EXPECT_EQ(c.airLine, Shown((*results->resultTexts)[2]));
        EXPECT_EQ(c.score / 100, results->reward);
        EXPECT_EQ(std::to_string(c.score), Shown(board->scoreText));
        EXPECT_EQ(std::to_string(CoinWallet::Coins), Shown(session->coinText));
        // The coins are saved.
        ReloadPreferences();
        CoinWallet::Load();
        EXPECT_EQ(5 + c.score / 100, CoinWallet::Coins);
    }
}

// Bests are saved only when a score exceeds them; the overall best also goes to the leaderboard.
TEST_F(GameResultsTest, BestsAreSavedOnlyWhenAScoreExceedsThem)
{
    GameState::StageIndex = 3;
    LudexEngine::PlayerPrefs::SetInt(Str("3_best"), 150);
    LudexEngine::PlayerPrefs::SetInt(Str(GameLiterals::Prefs::kOverallBest), 300);
    MakeScene(0);
    EXPECT_EQ("Best: 150", Shown(board->bestText));
    auto* service = AddScript<LeaderboardService>(NewObject("Leaderboard"), "LeaderboardService");
    service->leaderboardId = Str("best");
    service->Start();
    GameServicesControl::CompleteSignIn("Ace", "P1", false);

    board->damagePoints = 150;  // equal: nothing saved
    LudexEngine::PlayerPrefs::DeleteKey(Str("3_best"));
    board->ScoreAttempt(0, 0, 0, 0);
    EXPECT_FALSE(LudexEngine::PlayerPrefs::HasKey(Str("3_best")));
    EXPECT_EQ(150, board->levelBest);

    board->ResetAttempt();
    board->damagePoints = 151;
    board->ScoreAttempt(0, 0, 0, 0);
    EXPECT_EQ("Best: 151", Shown(board->bestText));
    EXPECT_EQ(0u, GameServicesControl::ReportCount());  // below the overall best

    board->ResetAttempt();
    board->damagePoints = 301;
    board->ScoreAttempt(0, 0, 0, 0);
    ReloadPreferences();
    EXPECT_EQ(301, LudexEngine::PlayerPrefs::GetInt(Str("3_best"), 0));
    EXPECT_EQ(301, LudexEngine::PlayerPrefs::GetInt(Str(GameLiterals::Prefs::kOverallBest), 0));
    ASSERT_EQ(1u, GameServicesControl::ReportCount());
    EXPECT_EQ(301, GameServicesControl::ReportValue(0));
    EXPECT_STREQ("best", GameServicesControl::ReportBoard(0));
}

// The rewarded video pays the attempt's coins once more, once per results: another video becoming
// ready does not offer the bonus again until the next results, and closing the video before its
// reward pays nothing and leaves the bonus on offer for the next ready video.
TEST_F(GameResultsTest, TheRewardedBonusIsPaidOncePerResults)
{
    MakeScene(1);
    board->damagePoints = 250;
    board->ScoreAttempt(0, 0, 0, 0);
    ASSERT_EQ(2, results->reward);
    results->ResetBonus();
    ASSERT_EQ(2, CoinWallet::Coins);

    AdsKit::AdsControl::SetRewardedAvailable(true);
    results->Update();
    EXPECT_TRUE(Ref<LudexEngine::UI::Button>(results->watchButton)->get_interactable());
    results->WatchVideo();
    EXPECT_EQ(1, AdsKit::AdsControl::RewardedShown);
    EXPECT_FALSE(ads->rewardedAvailable);
    AdsKit::AdsControl::GrantReward();
    AdsKit::AdsControl::CloseRewarded();
    EXPECT_EQ(4, CoinWallet::Coins);
    EXPECT_EQ("2", Shown(results->bonusText));
    EXPECT_EQ("4", Shown(results->doubledText));
    EXPECT_EQ("", Shown((*results->resultTexts)[0]));
    EXPECT_TRUE(Ref<LudexEngine::GameObject>(results->bonusObject)->get_activeSelf());
    EXPECT_EQ("4", Shown(session->coinText));

    // The next video is ready: the button stays off and a press pays nothing.
    AdsKit::AdsControl::SetRewardedAvailable(true);
    results->Update();
    EXPECT_FALSE(Ref<LudexEngine::UI::Button>(results->watchButton)->get_interactable());
    results->WatchVideo();
    EXPECT_EQ(1, AdsKit::AdsControl::RewardedShown);
    EXPECT_EQ(4, CoinWallet::Coins);

    // The next results offer it again; a video closed before its reward pays nothing.
    results->ResetBonus();
    results->Update();
    EXPECT_TRUE(Ref<LudexEngine::UI::Button>(results->watchButton)->get_interactable());
    EXPECT_EQ("", Shown(results->bonusText));
    results->WatchVideo();
    AdsKit::AdsControl::CloseRewarded();
    AdsKit::AdsControl::GrantReward();
    EXPECT_EQ(4, CoinWallet::Coins);
    AdsKit::AdsControl::SetRewardedAvailable(true);
    results->Update();
    EXPECT_TRUE(Ref<LudexEngine::UI::Button>(results->watchButton)->get_interactable());
    results->WatchVideo();
    EXPECT_EQ(3, AdsKit::AdsControl::RewardedShown);
    AdsKit::AdsControl::GrantReward();
    AdsKit::AdsControl::CloseRewarded();
    EXPECT_EQ(6, CoinWallet::Coins);
    // Without a video the press only turns the button off.
    results->ResetBonus();
    results->WatchVideo();
    EXPECT_EQ(3, AdsKit::AdsControl::RewardedShown);
    EXPECT_EQ(6, CoinWallet::Coins);
}

// Every payment stops at the int's maximum instead of wrapping to a negative balance (which would
// load as 0): the attempt's coins, the rewarded bonus and a completed challenge.
TEST_F(GameResultsTest, CoinsEarnedNearTheIntsMaximumStopThere)
{
    constexpr int32_t kMost = std::numeric_limits<int32_t>::max();
    MakeScene(1);
    CoinWallet::Coins = kMost - 1;
    board->damagePoints = 250;
    board->ScoreAttempt(0, 0, 0, 0);
    ASSERT_EQ(2, board->coins);
    EXPECT_EQ(kMost, CoinWallet::Coins);

    CoinWallet::Coins = kMost - 1;
    AdsKit::AdsControl::SetRewardedAvailable(true);
    results->ResetBonus();
    results->WatchVideo();
    AdsKit::AdsControl::GrantReward();
    AdsKit::AdsControl::CloseRewarded();
    EXPECT_EQ(kMost, CoinWallet::Coins);

    CoinWallet::Coins = kMost - 1;
    SetChallenge(2, 10);
    challenge->ShowRewards(0, 10, 0);
    EXPECT_EQ(kMost, CoinWallet::Coins);
    ReloadPreferences();
    CoinWallet::Load();
    EXPECT_EQ(kMost, CoinWallet::Coins);
}

// A figure at rest ends its attempt once: when the results cannot be shown (their animator missing,
// as when the animation module did not load), the next frames do not score the attempt again.
TEST_F(GameResultsTest, AnAttemptWhoseResultsFailIsScoredAndPaidOnce)
{
    MakeScene(1);
    results->animator = nullptr;
    RagdollBody* rider = FigureAtRest();
    CoinWallet::Coins = 5;
    board->damagePoints = 250;

    WithInput([&] {
        EXPECT_NE("(none)", Raised([&] { rider->Update(); }));
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_EQ("(none)", Raised([&] { rider->Update(); })) << frame;
    });
    EXPECT_EQ(1, board->scoredAttempts);
    EXPECT_EQ(250, board->score);
    EXPECT_EQ(7, CoinWallet::Coins);
    EXPECT_FALSE(rider->launched);
}

// The game leaves its launched state only after the attempt is scored: a scoring that raises keeps it.
TEST_F(GameResultsTest, AScoringThatRaisesKeepsTheGameLaunched)
{
    MakeScene(1);
    board->damageLine = nullptr;
    RagdollBody* rider = FigureAtRest();
    board->damagePoints = 250;
    GameState::Launched = true;

    WithInput([&] { EXPECT_NE("(none)", Raised([&] { rider->Update(); })); });
    EXPECT_TRUE(GameState::Launched);
    EXPECT_FALSE(rider->launched);
    GameState::Launched = false;
}

// Back from the background time runs again only when the game is not paused; pause and resume
// return to exactly 1.
TEST_F(GameResultsTest, ReturningFromTheBackgroundKeepsAPausedGameFrozen)
{
    MakeScene(1);
    // Inactive, so the orientation routine of each return is not started (its object would start
    // the collector's finalizer thread).
    ads->get_gameObject()->SetActive(false);
    session->Pause();
    EXPECT_TRUE(GameState::Paused);
    ads->OnApplicationPause(true);
    ads->OnApplicationPause(false);
    EXPECT_EQ(0.0f, LudexEngine::Time::get_timeScale());
    session->Resume();
    EXPECT_EQ(1.0f, LudexEngine::Time::get_timeScale());
    EXPECT_FALSE(GameState::Paused);

    LudexEngine::Time::set_timeScale(0.25f);  // slow motion under way
    ads->OnApplicationPause(false);
    EXPECT_EQ(1.0f, LudexEngine::Time::get_timeScale());
}

// With an interstitial ready the results show it first and the promotion check runs unforced when
// it closes; without one the check runs forced at once.
TEST_F(GameResultsTest, TheResultsShowAReadyInterstitialBeforeThePromotionCheck)
{
    MakeScene(1);
    // The popup shows a featured item when forced; unforced it waits for the feed's count.
    GameObject* menuObject = NewObject("Menu");
    menuObject->SetActive(false);
    session->menuButtons = AddScript<MenuButtons>(menuObject, "MenuButtons");
    Ref<MenuButtons> menu = session->menuButtons;
    GameObject* panel = NewObject("Promo");
    panel->SetActive(false);
    menu->popupPanel = reinterpret_cast<LudexEngine::GameObject*>(Scripting::GetManagedWrapper(panel));
    menu->pulseObject = reinterpret_cast<LudexEngine::GameObject*>(Scripting::GetManagedWrapper(NewObject("Pulse")));
    menu->picture = AddScript<LudexEngine::UI::RawImage>(NewObject("Picture"), "LudexEngine.UI.dll", "LudexEngine.UI",
        "RawImage");
    GameObject* feedObject = NewObject("Feed");
    feedObject->SetActive(false);
    PromoFeed::Instance = AddScript<PromoFeed>(feedObject, "PromoFeed");
    Ref<PromoFeed> feed = PromoFeed::Instance;
    feed->feedNumber = 3;
    feed->featuredItems = ostrel::New<System::Collections::Generic::List<FeaturedPromoItem*>>();
    feed->featuredItems->Add(ostrel::New<FeaturedPromoItem>());
    AppBootstrap::Instance = ostrel::New<AppBootstrap>();

    AdsKit::AdsControl::SetInterstitialLoaded(true);
    session->ShowResults();
    EXPECT_TRUE(results->get_gameObject()->get_activeSelf());
    EXPECT_EQ(1, AdsKit::AdsControl::InterstitialsShown);
    EXPECT_FALSE(panel->IsActive());
    AdsKit::AdsControl::CloseInterstitial();
    EXPECT_FALSE(panel->IsActive());

    // The close asked for the next one, which has not come.
    session->ShowResults();
    EXPECT_EQ(1, AdsKit::AdsControl::InterstitialsShown);
    EXPECT_TRUE(panel->IsActive());
    LudexEngine::Object::DestroyImmediate(Ref<TweenRunner>(TweenRunner::Instance)->get_gameObject());
    PromoFeed::Instance = nullptr;
    AppBootstrap::Instance = nullptr;
}

// The home button clears the bootstrap's one-time interstitial, then loads the home scene; a
// missing bootstrap raises before anything is loaded.
TEST_F(GameResultsTest, GoingHomeClearsTheBootstrapsInterstitialFlagFirst)
{
    MakeScene(1);
    LogCapture log;
    EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object", Raised([&] {
        session->ReloadScene();
    }));
    EXPECT_EQ(0u, log.Count());

    AppBootstrap::Instance = ostrel::New<AppBootstrap>();
    Ref<AppBootstrap>(AppBootstrap::Instance)->oneTimeInterstitial = true;
    Raised([&] { session->ReloadScene(); });
    EXPECT_FALSE(Ref<AppBootstrap>(AppBootstrap::Instance)->oneTimeInterstitial);
    // This process has no home scene to load: the load was asked for and refused.
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(0u, log.Messages()[0].find("Scene 'Menu' couldn't be loaded")) << log.Messages()[0];
    AppBootstrap::Instance = nullptr;
}

// Every draw lies in its kind's ranges, and every kind comes up.
TEST_F(GameResultsTest, ChallengesAreDrawnWithinTheirKindsRanges)
{
    MakeScene(1);
    struct Range
    {
        int32_t targetMin, targetMax, rewardMin, rewardMax;
    };
    const Range ranges[3] = {{12, 50, 50, 250}, {10, 30, 60, 300}, {8, 30, 100, 360}};
    bool seen[3] = {};
    for (int i = 0; i < 300; ++i)
    {
        challenge->progress = 5;
        challenge->RollBonus();
        ASSERT_GE(challenge->kind, 1);
        ASSERT_LE(challenge->kind, 3);
        const Range& r = ranges[challenge->kind - 1];
        seen[challenge->kind - 1] = true;
        EXPECT_GE(challenge->target, r.targetMin);
        EXPECT_LT(challenge->target, r.targetMax);
        EXPECT_GE(challenge->reward, r.rewardMin);
        EXPECT_LT(challenge->reward, r.rewardMax);
        EXPECT_EQ(0.0f, challenge->progress);
        EXPECT_EQ("0/" + std::to_string(challenge->target), Utf8(challenge->progressLine));
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

// Progress counts its nearest integer with halves to even: 11.5 s meets 12, 11.49 s and 12.5 s
// (which counts as 12) fall short of 12 and 13.
TEST_F(GameResultsTest, ChallengeProgressRoundsHalvesToEven)
{
    struct Case
    {
        int32_t kind, target;
        float severe, flips, air;
        bool reached;
        const char* line;
    };
    const Case cases[] = {
        {3, 12, 0, 0, 11.5f, true, "12/12"}, {3, 12, 0, 0, 11.49f, false, "11/12"},
        {3, 13, 0, 0, 12.5f, false, "12/13"}, {1, 12, 13, 0, 0, true, "13/12"},  // beyond the target in one attempt
        {2, 10, 0, 9, 20, false, "9/10"},                                        // only the kind's statistic counts
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        MakeScene(1);
        SetChallenge(c.kind, c.target);
        CoinWallet::Coins = 0;
        challenge->ShowRewards(c.severe, c.flips, c.air);
        EXPECT_EQ(c.line, Shown(panel->progressText));
        EXPECT_EQ(c.reached ? 40 : 0, CoinWallet::Coins);
        EXPECT_EQ(c.reached, challenge->completedPending);
        EXPECT_EQ(!c.reached, IsWhite(Ref<UiText>(panel->progressText)->GetColor()));
    }
}

// A completed challenge pays once; the next retry's display shows its successor in white.
TEST_F(GameResultsTest, ACompletedChallengePaysOnceAndItsSuccessorShowsOnTheNextDisplay)
{
    MakeScene(1);
    SetChallenge(2, 10);
    challenge->ShowRewards(0, 10, 0);
    EXPECT_EQ(40, CoinWallet::Coins);
    EXPECT_EQ("10/10", Shown(panel->progressText));
    EXPECT_EQ(0.0f, challenge->progress);
    challenge->ClearDisplay();
    EXPECT_FALSE(challenge->completedPending);
    EXPECT_EQ(std::to_string(challenge->reward), Shown(panel->rewardText));
    EXPECT_EQ(Utf8(challenge->description), Shown(panel->descriptionText));
    EXPECT_EQ("0/" + std::to_string(challenge->target), Shown(panel->progressText));
    EXPECT_TRUE(IsWhite(Ref<UiText>(panel->progressText)->GetColor()));
    EXPECT_TRUE(IsWhite(Ref<UiText>(panel->descriptionText)->GetColor()));
    const int32_t paid = CoinWallet::Coins;
    challenge->ClearDisplay();
    EXPECT_EQ(paid, CoinWallet::Coins);
}

// The engine's start-up message runs the panels' first steps (the challenge panel's white texts, the HUD's
// and the animated panel's animators turned on) and clears a vehicle part's detached flag.
TEST_F(GameResultsTest, StartingThePanelsAndAPartRunsTheirStartUpSteps)
{
    GameObject* challengeObject = NewObject("Challenge");
    auto* challengePanel = AddScript<ChallengePanel>(challengeObject, "ChallengePanel");
    challengePanel->descriptionText = NewText("Description");
    challengePanel->progressText = NewText("Progress");
    for (UiText* text : {challengePanel->descriptionText.Get(), challengePanel->progressText.Get()})
        text->SetColor(LudexEngine::Color{1, 0, 0, 1});
    GameObject* hudObject = NewObject("Hud");
    auto* hud = AddScript<HudPanel>(hudObject, "HudPanel");
    hud->animator = NewAnimator(hudObject);
    GameObject* animatedObject = NewObject("Animated");
    auto* animated = AddScript<AnimatedPanel>(animatedObject, "AnimatedPanel");
    animated->animator = NewAnimator(animatedObject);
    for (LudexEngine::AnimationModule::Animator* animator : {hud->animator.Get(), animated->animator.Get()})
        animator->set_enabled(false);
    GameObject* partObject = NewObject("Part");
    auto* part = AddScript<ParentHelper>(partObject, "ParentHelper");
    part->watchFirst = true;
    part->firstHolder = Managed(partObject);
    part->detached = true;

    m_Calls->Update(DelayedCallManager::kRunStartupFrame);
    EXPECT_TRUE(IsWhite(Ref<UiText>(challengePanel->descriptionText)->GetColor()));
    EXPECT_TRUE(IsWhite(Ref<UiText>(challengePanel->progressText)->GetColor()));
    EXPECT_TRUE(hud->animator->get_enabled());
    EXPECT_TRUE(animated->animator->get_enabled());
    EXPECT_FALSE(part->detached);
}

namespace
{
    class GameSelectTest : public GameResultsTest
    {
    protected:
        // A select of the plain figure and three vehicles priced 100, 250 and 400, with the
        // session's badge.
        void MakeSelect()
        {
            MakeScene(1);
            GameObject* root = NewObject("Select");
            select = AddScript<LevelSelect>(root, "LevelSelect");
            select->root = reinterpret_cast<LudexEngine::GameObject*>(Scripting::GetManagedWrapper(root));
            GameObject* container = NewObject("Items", root);
            select->container = reinterpret_cast<LudexEngine::Transform*>(
                Scripting::GetManagedWrapper(container->QueryTransform()));
            select->animator = NewAnimator(root);
            const char* keys[4] = {"", "rocket", "truck", "plane"};
            const int32_t prices[4] = {0, 100, 250, 400};
            select->records = ostrel::Array<Ref<SkinItemRecord>>::New(4);
            for (int i = 0; i < 4; ++i)
            {
                GameObject* itemObject = NewObject("Item", container);
                auto* item = AddScript<SkinItem>(itemObject, "SkinItem");
                item->image = AddScript<LudexEngine::UI::Image>(NewObject("Image"), "LudexEngine.UI.dll",
                    "LudexEngine.UI", "Image");
                item->nameText = NewText("Name");
                item->priceText = NewText("Price");
                item->buyButton = NewButton("Buy");
                item->selectButton = NewButton("Pick");
                Ref<SkinItemRecord> record = ostrel::New<SkinItemRecord>();
                record->key = Str(keys[i]);
                record->price = prices[i];
                (*select->records)[i] = record;
            }
            session->vehicleSelect = select;
            session->badgeText = NewText("BadgeText");
            session->badge = reinterpret_cast<LudexEngine::GameObject*>(
                Scripting::GetManagedWrapper(NewObject("Badge")));
            popup = AddScript<SkinCoinShopPopup>(NewObject("Popup"), "SkinCoinShopPopup");
            SkinCoinShopPopup::Instance = popup;
            popup->popupRoot = reinterpret_cast<LudexEngine::GameObject*>(
                Scripting::GetManagedWrapper(NewObject("PopupRoot")));
            popup->animator = NewAnimator(NewObject("PopupAnimator"));
        }

        SkinItem* Item(int i) { return Ref<SkinItem>((*select->items)[i]); }
        static bool BuyShown(SkinItem* item)
        {
            return Ref<LudexEngine::UI::Button>(item->buyButton)->get_gameObject()->get_activeSelf();
        }

        LevelSelect* select = nullptr;
        SkinCoinShopPopup* popup = nullptr;
    };
}

// Buying at exactly the price leaves 0 and unlocks the item for good; short of coins the popup
// shows the missing amount and nothing changes.
TEST_F(GameSelectTest, BuyingAtExactlyThePriceLeavesNothingAndShortOfCoinsChangesNothing)
{
    MakeSelect();
    select->Start();
    EXPECT_TRUE(Item(0)->plainFigure);
    EXPECT_FALSE(BuyShown(Item(0)));
    EXPECT_TRUE(BuyShown(Item(3)));
    EXPECT_EQ("400", Shown(Ref<UiText>(Item(3)->priceText)));

    CoinWallet::Coins = 250;
    Item(2)->Buy();
    EXPECT_EQ(0, CoinWallet::Coins);
    EXPECT_FALSE(BuyShown(Item(2)));
    EXPECT_EQ("0", Shown(session->coinText));
    EXPECT_EQ(1, LudexEngine::PlayerPrefs::GetInt(Str("truck_unlocked"), 0));

    CoinWallet::Coins = 150;
    Item(3)->Buy();
    EXPECT_EQ(150, CoinWallet::Coins);
    EXPECT_TRUE(BuyShown(Item(3)));
    EXPECT_EQ("plane", Utf8(popup->shownKey));
    EXPECT_EQ(400, popup->shownPrice);
    EXPECT_EQ(250, popup->shownMissing);
    EXPECT_EQ(0, LudexEngine::PlayerPrefs::GetInt(Str("plane_unlocked"), 0));

    // The purchase outlives the scene.
    ReloadPreferences();
    select->RefreshAll();
    EXPECT_TRUE(Item(2)->unlocked);
    EXPECT_FALSE(Item(3)->unlocked);
}

// The badge counts the locked items the wallet covers; the unlock-all flag unlocks every item.
TEST_F(GameSelectTest, TheBadgeCountsAffordableLockedItemsAndUnlockAllOpensEveryItem)
{
    MakeSelect();
    select->Start();
    CoinWallet::Coins = 50;
    session->ShowUnlockBadge();
    EXPECT_FALSE(Ref<LudexEngine::GameObject>(session->badge)->get_activeSelf());
    CoinWallet::Coins = 400;
    session->ShowUnlockBadge();
    EXPECT_TRUE(Ref<LudexEngine::GameObject>(session->badge)->get_activeSelf());
    EXPECT_EQ("3", Shown(Ref<UiText>(session->badgeText)));

    LudexEngine::PlayerPrefs::SetInt(Str(GameLiterals::Prefs::kUnlockAll), 1);
    select->RefreshAll();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(Item(i)->unlocked) << i;
        EXPECT_FALSE(BuyShown(Item(i))) << i;
    }
    EXPECT_EQ(0, select->CountAffordable());
}

// A bought item leaves the badge at once, before any refresh, while the coins left still cover it.
TEST_F(GameSelectTest, ABoughtItemLeavesTheBadgeAtOnce)
{
    MakeSelect();
    select->Start();
    CoinWallet::Coins = 350;
    EXPECT_EQ(2, select->CountAffordable());
    Item(1)->Buy();
    EXPECT_EQ(250, CoinWallet::Coins);
    EXPECT_TRUE(Item(1)->unlocked);
    EXPECT_EQ(1, select->CountAffordable());
}

// Choosing the plain figure turns vehicle mode off and restarts with a fresh figure seated at the
// level's start, then closes the select and refreshes the badge.
TEST_F(GameSelectTest, ChoosingThePlainFigureRestartsWithAFreshFigureAndClosesTheSelect)
{
    MakeSelect();
    select->Start();
    CoinWallet::Coins = 100;

    GameObject* controllerObject = NewObject("Controller");
    auto* controller = AddScript<LaunchController>(controllerObject, "LaunchController");
    LaunchController::Instance = controller;
    controller->vehicleMode = true;
    controller->cameraFollow = AddScript<CameraFollow>(NewObject("Camera"), "CameraFollow");
    GameObject& meter = CreateGameObject("Meter", "RectTransform", "CanvasRenderer", nullptr);
    m_Objects.push_back(meter.GetInstanceID());
    meter.SetActive(false);
    controller->meterImage = AddScript<LudexEngine::UI::Image>(&meter, "LudexEngine.UI.dll", "LudexEngine.UI", "Image");
    auto managed = [](GameObject* go) {
        return reinterpret_cast<LudexEngine::GameObject*>(Scripting::GetManagedWrapper(go));
    };
    controller->preLaunchPanel = managed(NewObject("PreLaunch"));
    controller->flightPanel = managed(NewObject("Flight"));
    session->launchPrompt = managed(NewObject("Prompt"));
    session->inFlightPanel = managed(NewObject("InFlight"));
    session->countdownText = NewText("Countdown");
    session->launchController = controller;

    // A figure of one body, seated at the level's start.
    GameObject* startObject = NewObject("Start");
    GameObject* figure = NewObject("Figure");
    figure->SetActive(false);
    auto* body = reinterpret_cast<P2D::Rigidbody2D*>(
        Scripting::GetManagedWrapper(AddComponentByName(*figure, "Rigidbody2D")));
    auto* rider = AddScript<RagdollBody>(figure, "RagdollBody");
    rider->mainBody = body;
    rider->limbBodies = ostrel::Array<Ref<P2D::Rigidbody2D>>::New(0);
    rider->seatPoint = reinterpret_cast<LudexEngine::Transform*>(
        Scripting::GetManagedWrapper(startObject->QueryComponent<Transform>()));
    figure->SetActive(true);
    auto* start = AddScript<LevelStart>(startObject, "LevelStart");
    start->startPoint = start->get_transform();
    start->get_transform()->set_position(LudexEngine::Vector3{7, 3, 0});
    start->launchForce = 12;
    Ref<LevelEntry> level = ostrel::New<LevelEntry>();
    level->start = start;
    level->prefab = managed(figure);
    controller->levels = ostrel::Array<Ref<LevelEntry>>::New(1);
    (*controller->levels)[0] = level;
    controller->levelCount = 1;
    controller->spawnPoint = start->get_transform();

    // Not the first choice, whose timed challenge panel would start a routine (and with its object
    // the collector's finalizer thread).
    session->firstSelectionPending = false;
    ASSERT_EQ("(none)", Raised([&] { Item(0)->Select(); }));
    EXPECT_FALSE(controller->vehicleMode);
    EXPECT_EQ(1, controller->restartCount);
    ASSERT_TRUE(controller->ragdoll);
    EXPECT_NE(rider, controller->ragdoll.Get());  // a copy of the prefab
    EXPECT_EQ(12.0f, Ref<RagdollBody>(controller->ragdoll)->launchForce);
    EXPECT_EQ(7.0f, Ref<RagdollBody>(controller->ragdoll)->get_transform()->get_position().x);
    EXPECT_EQ(1, Ref<CameraFollow>(controller->cameraFollow)->TargetCount());
    EXPECT_TRUE(Ref<LudexEngine::GameObject>(session->launchPrompt)->get_activeSelf());
    EXPECT_TRUE(select->closing);
    EXPECT_TRUE(Ref<LudexEngine::GameObject>(session->badge)->get_activeSelf());  // 100 buys the rocket
    EXPECT_EQ("1", Shown(Ref<UiText>(session->badgeText)));
    LaunchController::Instance = nullptr;
}
