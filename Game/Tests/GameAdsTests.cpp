// The ads managers over the in-process ads kit (interstitial pacing, forced calls and the ads-off
// setting, rewarded videos whatever order the kit's events come in, the banner, the app-open ad on
// the return from the background), and the leaderboard over the social platform and the game
// services stand-in (sign-in, reports only while signed in, the queued answers, the version label).
#include <string>
#include <vector>

#include "Game/Scripts/Ads.h"
#include "Game/Scripts/AppBootstrap.h"
#include "Game/Scripts/Leaderboards.h"
#include "Game/Scripts/Persistence.h"
#include "Game/Tests/GameTestSupport.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.GameCenterModule/SocialPlatforms.h"
#include "Modules/GameCenter/GameCenterCallbackQueue.h"
#include "Modules/GameCenter/GameCenterLocalUser.h"
#include "Platform/GameServices/GameServices.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"

using namespace Game;
using namespace GameTests;
using AdsKit::AdsControl;
namespace Social = LudexEngine::SocialPlatforms;
using Social::GameCenter::GameCenterPlatform;

namespace GameAdsTestScripts
{
    // What the callbacks handed to the ads manager saw.
    struct AdsCallbackLog : System::Object
    {
        int32_t completed;
        Ref<System::String> results;  // "T" or "F" per reward answer

        void OnCompleted() { ++completed; }
        void OnReward(bool rewarded) { results = Text::Concat(results, Text::Str(rewarded ? "T" : "F")); }
        // Records the answer and, the first time, reports once more from inside the delivery.
        void OnRewardAndReport(bool rewarded)
        {
            OnReward(rewarded);
            if (completed++ == 0)
                LudexEngine::SocialPlatforms::Social::ReportScore(99, Text::Str("again"),
                    ostrel::NewDelegate<LudexEngine::SocialPlatforms::SocialCallback, &AdsCallbackLog::OnReward>(this));
        }
        void OnAuthenticated(bool success, System::String* error)
        {
            OnReward(success);
            results = Text::Concat(results, error ? Text::Concat(Text::Str(":"), error) : Text::Str(":-"));
        }
    };
}

OSTREL_NAMESPACE(GameAdsTestScripts, "GameAdsTests.dll")

namespace
{
    using GameAdsTestScripts::AdsCallbackLog;

    class GameAdsTest : public GameScriptTest
    {
    protected:
        void SetUp() override
        {
            GameScriptTest::SetUp();
            m_Manager = LoadAssemblies({"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.UI.dll",
                "LudexEngine.GameCenterModule.dll", "Game.dll"});
            m_Time = AddTimeManagerIfMissing();
            // The ads manager's repeating check.
            m_Calls = ReplaceDelayedCalls(m_SavedCalls);
            AdsControl::Reset();
            GameServicesControl::Reset();
            ads = AddScript<AdsManager>("Ads", "AdsManager");
            // The engine starts it (and runs its repeating check) from its delayed calls.
            m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
            EXPECT_TRUE(AdsKit::AdsAgent::Initialized);
            log = ostrel::New<AdsCallbackLog>();
            log->results = Str("");
        }

        void TearDown() override
        {
            DestroyObjects(m_Objects);
            RemoveTimeManager(m_Time);
            SetManagerInContext(kDelayedCallManager, m_SavedCalls);
            Object::DestroyObject(m_Calls);
            Object::DestroyObject(m_Manager);
            AdsManager::Instance = nullptr;
            AppBootstrap::Instance = nullptr;
            AdsControl::Reset();
            while (GameCenterCallbackQueue::Count() > 0)
                GameCenterCallbackQueue::ExecutePending();
            GameCenter::ReleaseMadeTextures();
            GameCenterPlatform::m_LocalUser = nullptr;
            GameCenterPlatform::s_AuthenticateCallback = nullptr;
            GameServicesControl::Reset();
            LudexEngine::Debug::get_logger()->set_logEnabled(true);
            GameScriptTest::TearDown();
        }

        template<typename T>
        T* AddScript(const char* objectName, const char* className, bool active = true,
            const char* assembly = "Game.dll", const char* space = "Game")
        {
            GameObject& go = CreateGameObject(objectName, "Transform", nullptr);
            go.SetActive(active);
            m_Objects.push_back(go.GetInstanceID());
            MonoScript* script = CreateMonoScriptForClass(Scripting::FindClass(assembly, space, className));
            m_Objects.push_back(script->GetInstanceID());
            auto* behaviour = static_cast<::MonoBehaviour*>(AddComponent(go, TypeOf<::MonoBehaviour>()));
            behaviour->SetScript(script);
            return reinterpret_cast<T*>(behaviour->GetInstance());
        }

        Callback* Completed() { return ostrel::NewDelegate<Callback, &AdsCallbackLog::OnCompleted>(log); }
        static Social::SocialCallback* Answered(AdsCallbackLog* into)
        {
            return ostrel::NewDelegate<Social::SocialCallback, &AdsCallbackLog::OnReward>(into);
        }
        // The platform's local user as the social facade gives it.
        static Social::LocalUserInterface* LocalUser() { return Social::Social::get_localUser(); }
        static Social::SocialLocalUser* LocalUserObject()
        {
            return reinterpret_cast<Social::SocialLocalUser*>(LocalUser());
        }
        BoolCallback* Reward() { return ostrel::NewDelegate<BoolCallback, &AdsCallbackLog::OnReward>(log); }
        static void SetAdsOff(int32_t value) { Ref<PlayerData>(PlayerData::get_Instance())->SetAdsOff(value); }

        MonoManager* m_Manager = nullptr;
        TimeManager* m_Time = nullptr;
        DelayedCallManager* m_Calls = nullptr;
        Object* m_SavedCalls = nullptr;
        std::vector<int32_t> m_Objects;
        AdsManager* ads = nullptr;
        Ref<AdsCallbackLog> log;
    };
}

// A shown interstitial restarts the interval and completes when the kit closes it; within the
// interval an unforced call completes at once, a forced one shows and leaves the interval alone;
// with none ready the callback runs at once and one is asked for; ads off shows nothing at all.
TEST_F(GameAdsTest, InterstitialsFollowTheIntervalForcedCallsAndTheAdsOffSetting)
{
    ads->interstitialInterval = 60;
    ads->lastInterstitialTime = -100;  // long ago
    const float now = LudexEngine::Time::get_time();

    AdsControl::SetInterstitialLoaded(true);
    AdsManager::ShowInterstitial(Completed());
    EXPECT_EQ(1, AdsControl::InterstitialsShown);
    EXPECT_EQ(now, ads->lastInterstitialTime);
    EXPECT_EQ(0, log->completed);
    AdsControl::CloseInterstitial();
    EXPECT_EQ(1, log->completed);
    EXPECT_EQ(1, AdsControl::InterstitialLoads);  // the close asked for the next one
    AdsControl::CloseInterstitial();              // a second close finds no callback
    EXPECT_EQ(1, log->completed);

    AdsControl::SetInterstitialLoaded(true);
    AdsManager::ShowInterstitial(Completed());  // within the interval
    EXPECT_EQ(1, AdsControl::InterstitialsShown);
    EXPECT_EQ(2, log->completed);

    ads->lastInterstitialTime = now - 30;
    AdsManager::ShowInterstitial(Completed(), true);
    EXPECT_EQ(2, AdsControl::InterstitialsShown);
    EXPECT_EQ(now - 30, ads->lastInterstitialTime);
    AdsControl::FailInterstitialShow(Str("gone"));  // a failed show completes as a close does
    EXPECT_EQ(3, log->completed);

    const int32_t loads = AdsControl::InterstitialLoads;
    AdsManager::ShowInterstitial(Completed(), true);  // none ready
    EXPECT_EQ(2, AdsControl::InterstitialsShown);
    EXPECT_EQ(4, log->completed);
    EXPECT_LT(loads, AdsControl::InterstitialLoads);

    SetAdsOff(1);
    AdsControl::SetInterstitialLoaded(true);
    ads->lastInterstitialTime = -100;
    AdsManager::ShowInterstitial(Completed());
    AdsManager::ShowInterstitial(nullptr, true);
    EXPECT_EQ(2, AdsControl::InterstitialsShown);
    EXPECT_EQ(5, log->completed);
    EXPECT_TRUE(AdsControl::InterstitialLoaded);
}

// The caller hears true only when the reward comes before the close, and exactly once; a video
// that is not available answers false at once.
TEST_F(GameAdsTest, ARewardedVideoAnswersOnceWithTheRewardOnlyWhenItCameBeforeTheClose)
{
    struct Case
    {
        const char* events;  // R reward, C close, F show failed
        const char* heard;
    };
    const Case cases[] = {{"RC", "T"}, {"CR", "F"}, {"F", "F"}, {"FR", "F"}, {"", ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.events);
        log->results = Str("");
        AdsControl::SetRewardedAvailable(true);
        EXPECT_TRUE(AdsManager::IsRewardedAvailable());
        AdsManager::ShowRewardedVideo(Reward());
        EXPECT_FALSE(AdsManager::IsRewardedAvailable());
        for (const char* e = c.events; *e; ++e)
        {
            if (*e == 'R')
                AdsControl::GrantReward();
            else if (*e == 'C')
                AdsControl::CloseRewarded();
            else
                AdsControl::FailRewardedShow(Str("gone"));
        }
        EXPECT_EQ(c.heard, Utf8(log->results));
        AdsControl::CloseRewarded();  // clears what is left
    }
    const int32_t shown = AdsControl::RewardedShown;
    log->results = Str("");
    AdsManager::ShowRewardedVideo(Reward());
    EXPECT_EQ("F", Utf8(log->results));
    EXPECT_EQ(shown, AdsControl::RewardedShown);
}

// The banner is asked for at start and kept hidden until shown; showing before it loaded asks
// again, and a failed load leaves it unloaded. The repeating interstitial check starts with it.
TEST_F(GameAdsTest, TheBannerLoadsHiddenAndShowsOnlyOnceLoaded)
{
    EXPECT_EQ(1, AdsControl::BannerLoads);
    EXPECT_EQ(1, AdsControl::LastBannerPosition);
    EXPECT_TRUE(AdsKit::AdsAgent::Initialized);
    // The repeating check runs from the next frame on and asks for an interstitial.
    EXPECT_EQ(0, AdsControl::InterstitialLoads);
    m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ(1, AdsControl::InterstitialLoads);
    AdsManager::ShowBanner();
    EXPECT_EQ(2, AdsControl::BannerLoads);
    EXPECT_FALSE(AdsControl::BannerVisible);

    AdsControl::CompleteBannerLoad(true);
    EXPECT_TRUE(AdsManager::IsBannerLoaded());
    AdsManager::ShowBanner();
    EXPECT_TRUE(AdsControl::BannerVisible);
    ads->HideBanner();
    EXPECT_FALSE(AdsControl::BannerVisible);

    AdsControl::CompleteBannerLoad(false);
    EXPECT_FALSE(AdsManager::IsBannerLoaded());
}

// The app-open ad: the first return from the background only arms the next; a loaded ad younger
// than 4 hours shows then, unless ads are off; closing it loads the next. A failed load tries the
// second unit at once, and a second failure waits to retry.
TEST_F(GameAdsTest, TheAppOpenAdShowsFromTheSecondReturnWhenFreshAndAdsAreOn)
{
    AppBootstrap::Instance = AddScript<AppBootstrap>("Bootstrap", "AppBootstrap");
    AppOpenAdManager* open = AddScript<AppOpenAdManager>("Ads", "AppOpenAdManager");
    open->Start();
    EXPECT_EQ(1, AdsControl::AppOpenLoadCount);
    EXPECT_EQ(3, AdsControl::AppOpenLastOrientation);
    EXPECT_EQ(GameLiterals::Ads::kPrimaryAppOpenUnit, Utf8(AdsControl::AppOpenLastUnit));

    ASSERT_TRUE(AdsControl::CompleteAppOpenLoad(Str("no fill")));
    EXPECT_TRUE(open->fallbackInUse);
    EXPECT_EQ(GameLiterals::Ads::kSecondaryAppOpenUnit, Utf8(AdsControl::AppOpenLastUnit));
    // The second failure leaves the retry to a routine (not started here: the object is inactive,
    // since a routine's object would start the collector's finalizer thread).
    open->get_gameObject()->SetActive(false);
    ASSERT_TRUE(AdsControl::CompleteAppOpenLoad(Str("no fill")));
    open->get_gameObject()->SetActive(true);
    EXPECT_EQ(2, AdsControl::AppOpenLoadCount);
    EXPECT_EQ(GameLiterals::Ads::kSecondaryAppOpenUnit, Utf8(open->currentAdUnitId));

    open->LoadAd();
    ASSERT_TRUE(AdsControl::CompleteAppOpenLoad(nullptr));
    EXPECT_FALSE(open->fallbackInUse);
    EXPECT_EQ(GameLiterals::Ads::kPrimaryAppOpenUnit, Utf8(open->currentAdUnitId));
    ASSERT_TRUE(open->IsAdAvailable());
    Ref<AdsKit::AppOpenAd> ad = open->loadedAd;

    open->OnApplicationPause(true);
    open->OnApplicationPause(false);  // the first return
    EXPECT_EQ(0, AdsControl::AppOpenShown);
    SetAdsOff(1);
    open->OnApplicationPause(false);
    EXPECT_EQ(0, AdsControl::AppOpenShown);
    SetAdsOff(0);
    open->OnApplicationPause(false);
    EXPECT_EQ(1, AdsControl::AppOpenShown);
    EXPECT_TRUE(open->IsShowing());
    open->OnApplicationPause(false);  // one at a time
    EXPECT_EQ(1, AdsControl::AppOpenShown);

    const int32_t loads = AdsControl::AppOpenLoadCount;
    AdsControl::CloseAppOpenAd(ad);
    EXPECT_FALSE(open->IsShowing());
    EXPECT_TRUE(ad->destroyed);
    EXPECT_FALSE(open->loadedAd);
    EXPECT_EQ(loads + 1, AdsControl::AppOpenLoadCount);

    // An ad loaded more than 4 hours ago is not shown, and the next request replaces it.
    ASSERT_TRUE(AdsControl::CompleteAppOpenLoad(nullptr));
    open->loadTime._dateData -= uint64_t(4) * 3600 * 10000000 + 1;
    EXPECT_FALSE(open->IsAdAvailable());
    open->OnApplicationPause(false);
    EXPECT_EQ(1, AdsControl::AppOpenShown);
    open->LoadAd();
    EXPECT_EQ(loads + 2, AdsControl::AppOpenLoadCount);
}

// Sign-in and reports end to end: nothing is reported or opened before the sign-in ends; the
// outcome reaches the managed local user in a later frame; reports carry the board's identifier
// unchanged (empty too); the version label shows the version and opens the board, and raises
// without a leaderboard service.
TEST_F(GameAdsTest, TheLeaderboardReportsAndOpensOnlyOnceSignedIn)
{
    auto* service = AddScript<LeaderboardService>("Leaderboard", "LeaderboardService");
    EXPECT_EQ(service, LeaderboardService::Instance.Get());
    auto* second = AddScript<LeaderboardService>("Leaderboard2", "LeaderboardService");
    EXPECT_EQ(service, LeaderboardService::Instance.Get());  // the first stays
    second->OnDestroy();
    EXPECT_EQ(service, LeaderboardService::Instance.Get());
    service->leaderboardId = Str("best");
    service->Start();
    EXPECT_EQ(1, GameServicesControl::HandlerInstalls());

    service->ReportScore(500);
    LeaderboardService::ShowLeaderboard();
    GameServicesControl::PresentSignInView();
    EXPECT_TRUE(GameCenter::GcLocalUser::IsSignInViewShown());
    EXPECT_EQ(0u, GameCenterCallbackQueue::Count());
    EXPECT_EQ(0u, GameServicesControl::ReportCount());
    EXPECT_EQ(0, GameServicesControl::LeaderboardScreensShown());

    GameServicesControl::CompleteSignIn("Ace", "P1", false);
    EXPECT_FALSE(GameCenter::GcLocalUser::IsSignInViewShown());
    ASSERT_EQ(1u, GameCenterCallbackQueue::Count());
    GameCenterCallbackQueue::ExecutePending();
    EXPECT_TRUE(LocalUser()->get_authenticated());
    EXPECT_EQ("Ace", Utf8(LocalUserObject()->get_userName()));
    EXPECT_EQ("P1", Utf8(LocalUserObject()->get_id()));
    // No photo from the services: a placeholder, kept while signed in.
    auto* photo = static_cast<Texture2D*>(
        ScriptingObjectGetNativePtr(reinterpret_cast<ScriptingObjectPtr>(LocalUserObject()->get_image())));
    ASSERT_NE(nullptr, photo);
    EXPECT_EQ(76, photo->GetDataWidth());
    EXPECT_EQ(76, photo->GetDataHeight());
    EXPECT_EQ(reinterpret_cast<ScriptingObjectPtr>(LocalUserObject()->get_image()),
        GameCenter::GcLocalUser::GetInstance().GetUserImage());

    service->ReportScore(int64_t(4294967301));
    service->leaderboardId = Str("");
    service->ReportScore(7);
    ASSERT_EQ(2u, GameServicesControl::ReportCount());
    EXPECT_EQ(int64_t(4294967301), GameServicesControl::ReportValue(0));
    EXPECT_STREQ("best", GameServicesControl::ReportBoard(0));
    EXPECT_STREQ("", GameServicesControl::ReportBoard(1));
    EXPECT_EQ(2u, GameCenterCallbackQueue::Count());  // their answers, one per frame
    LeaderboardService::ShowLeaderboard();
    EXPECT_EQ(1, GameServicesControl::LeaderboardScreensShown());
    EXPECT_EQ(-1, GameServicesControl::LastLeaderboardScreenTimeScope());  // no board: the services' own page

    auto* label = AddScript<VersionLabel>("Version", "VersionLabel");
    label->text = AddScript<LudexEngine::UI::Text>("VersionText", "Text", false, "LudexEngine.UI.dll",
        "LudexEngine.UI");
    label->Start();
    EXPECT_EQ(std::string(GameLiterals::Leaderboards::kVersionPrefix) + Utf8(LudexEngine::Application::get_version()),
        Utf8(Ref<LudexEngine::UI::Text>(label->text)->GetText()));
    label->OnLeaderboardButton();
    EXPECT_EQ(2, GameServicesControl::LeaderboardScreensShown());
    service->OnDestroy();
    EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object", Raised([&] {
        label->OnLeaderboardButton();
    }));
    EXPECT_EQ(2, GameServicesControl::LeaderboardScreensShown());
}

// Without the services the sign-in answers at once with its message and reports answer false at
// once; a failed sign-in brings its error; a second sign-in replaces the first's callback.
TEST_F(GameAdsTest, ASignInWithoutTheServicesOrRefusedAnswersFalseWithItsError)
{
    auto* platform = reinterpret_cast<Social::SocialPlatformInterface*>(Social::Social::get_Active());
    EXPECT_EQ(platform, Social::Social::get_Active());  // made once

    GameServicesControl::SetPresent(false);
    platform->AuthenticateUserWithError(LocalUser(),
        ostrel::NewDelegate<Social::SocialAuthenticateCallback, &AdsCallbackLog::OnAuthenticated>(log));
    EXPECT_EQ("F:GameCenter is not supported", Utf8(log->results));
    log->results = Str("");
    Social::Social::ReportScore(10, Str("best"), Answered(log));
    EXPECT_EQ("F", Utf8(log->results));
    EXPECT_EQ(0u, GameServicesControl::ReportCount());
    // Signed out, every image asked for is a new placeholder, which replaces the one before; the one
    // replaced stays alive for whoever took it.
    ScriptingObjectPtr earlier = GameCenter::GcLocalUser::GetInstance().GetUserImage();
    ScriptingObjectPtr later = GameCenter::GcLocalUser::GetInstance().GetUserImage();
    EXPECT_NE(earlier, later);
    EXPECT_NE(nullptr, ScriptingObjectGetNativePtr(earlier));
    EXPECT_NE(nullptr, ScriptingObjectGetNativePtr(later));

    GameServicesControl::SetPresent(true);
    Ref<AdsCallbackLog> first = ostrel::New<AdsCallbackLog>();
    first->results = Str("");
    platform->AuthenticateUserWithError(LocalUser(),
        ostrel::NewDelegate<Social::SocialAuthenticateCallback, &AdsCallbackLog::OnAuthenticated>(first));
    log->results = Str("");
    platform->AuthenticateUserWithError(LocalUser(),
        ostrel::NewDelegate<Social::SocialAuthenticateCallback, &AdsCallbackLog::OnAuthenticated>(log));
    GameServicesControl::FailSignIn("cancelled");
    EXPECT_EQ("", Utf8(log->results));  // not before the next frame
    GameCenterCallbackQueue::ExecutePending();
    EXPECT_EQ("F:cancelled", Utf8(log->results));
    EXPECT_EQ("", Utf8(first->results));
    EXPECT_FALSE(LocalUser()->get_authenticated());

    // Signed in, a second sign-in answers at once.
    GameServicesControl::CompleteSignIn("Ace", "P1", true);
    GameCenterCallbackQueue::ExecutePending();
    log->results = Str("");
    LocalUser()->Authenticate(Answered(log));
    EXPECT_EQ("T", Utf8(log->results));
    EXPECT_TRUE(LocalUserObject()->get_underage());
}

// Answers queued together are delivered one per frame, first queued first, each to its own
// callback, with the report's outcome; one queued from inside a delivery comes after them.
TEST_F(GameAdsTest, QueuedAnswersArriveOnePerFrameInOrder)
{
    GameServicesControl::CompleteSignIn("Ace", "P1", false);
    Ref<AdsCallbackLog> logs[3];
    for (int i = 0; i < 3; ++i)
    {
        logs[i] = ostrel::New<AdsCallbackLog>();
        logs[i]->results = Str("");
        GameServicesControl::SetReportsSucceed(i != 1);
        Social::Social::ReportScore(i, Str("best"),
            i == 0 ? ostrel::NewDelegate<Social::SocialCallback, &AdsCallbackLog::OnRewardAndReport>(logs[0])
                   : Answered(logs[i]));
    }
    GameServicesControl::SetReportsSucceed(true);
    ASSERT_EQ(3u, GameCenterCallbackQueue::Count());
    const char* expected[4][3] = {{"T", "", ""}, {"T", "F", ""}, {"T", "F", "T"}, {"TT", "F", "T"}};
    for (int frame = 0; frame < 4; ++frame)
    {
        GameCenterCallbackQueue::ExecutePending();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(expected[frame][i], Utf8(logs[i]->results)) << frame << " " << i;
    }
    EXPECT_EQ(4u, GameServicesControl::ReportCount());
    EXPECT_STREQ("again", GameServicesControl::ReportBoard(3));
    GameCenterCallbackQueue::ExecutePending();  // nothing left
    EXPECT_EQ(0u, GameCenterCallbackQueue::Count());
}

OSTREL_CLASS(GameAdsTestScripts::AdsCallbackLog, System::Object)
{
    OSTREL_FIELDS(completed, results)
    OSTREL_METHODS(OnCompleted, OnReward, OnRewardAndReport, OnAuthenticated)
}
