// The ads managers: the mediation kit's banner, interstitials between attempts and rewarded videos
// (AdsManager), and the app-open ad shown on the return from the background (AppOpenAdManager).
// With the ads-off setting at 1 neither shows an interstitial or an app-open ad.
#include <chrono>

#include "Game/Scripts/Ads.h"
#include "Game/Scripts/AppBootstrap.h"
#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/HomeAndMenus.h"
#include "Game/Scripts/Persistence.h"
#include "Managed/LudexEngine.CoreModule/Screen.h"
#include "Managed/LudexEngine.CoreModule/SystemInfo.h"

namespace Game
{
    using LudexEngine::Debug;
    using LudexEngine::Screen;
    using LudexEngine::Time;
    namespace A = GameLiterals::Ads;

    namespace
    {
        void Log(const char* text)
        {
            Debug::Log(Text::Str(text));
        }

        void LogWith(const char* prefix, System::String* text)
        {
            Debug::Log(Text::Concat(Text::Str(prefix), text));
        }

        // The kit's callbacks may come without an error object; the text is then null.
        System::String* ErrorText(AdsKit::AdError* error)
        {
            return error ? error->GetMessage() : nullptr;
        }

        // Reads the player's data at each call, so a changed setting counts from the next request
        // on. Any value but 1 leaves the ads on.
        bool AdsOff()
        {
            return Ref<PlayerData>(PlayerData::get_Instance())->GetAdsOff() == 1;
        }

        // Binds a member function, fixed at compile time as a template argument, to the object it
        // is to run on. Each call makes a new delegate.
        template<typename D, auto Method>
        D* Handler(System::Object* target)
        {
            return ostrel::NewDelegate<D, Method>(target);
        }

        // A tick is 100 nanoseconds, so ten million make a second.
        constexpr int64_t kAdsTicksPerSecond = 10000000;
        constexpr int64_t kAdsEpochTicks = 621355968000000000;  // 1970-01-01 in ticks from 0001-01-01
        // A DateTime keeps its kind in the top two bits and its ticks in the 62 below. Bit 62
        // alone marks UTC, and the mask below takes the ticks back out.
        constexpr uint64_t kUtcKind = 1ull << 62;
        constexpr uint64_t kTicksMask = 0x3FFFFFFFFFFFFFFFull;

        System::DateTime UtcNow()
        {
            const auto since = std::chrono::system_clock::now().time_since_epoch();
            // Nanoseconds divided by 100 are ticks. One second after the start of 1970 gives
            // 10000000, and with the epoch added 621355968010000000.
            const int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
            return System::DateTime{uint64_t(ticks + kAdsEpochTicks) | kUtcKind};
        }

        // The kind bits are masked off first, or two times of different kinds would differ by far
        // more than their ticks. 72000000000 ticks are 7200 seconds, so 2 hours. The result is
        // negative when 'to' lies before 'from'.
        double HoursBetween(System::DateTime from, System::DateTime to)
        {
            const int64_t ticks = int64_t(to._dateData & kTicksMask) - int64_t(from._dateData & kTicksMask);
            return double(ticks) / double(kAdsTicksPerSecond) / 3600.0;
        }
    }

    // ---- ads manager ----------------------------------------------------------------------------

    void AdsManager::_ctor()
    {
        appKey = Text::Str(A::kAppKey);
        // Stands in until Start puts the kit's own id in its place.
        advertiserId = Text::Str(A::kAdvertiserIdPlaceholder);
        bannerEnabled = true;
    }

    void AdsManager::Awake()
    {
        // The banner and interstitial calls go through Instance, and this makes it available
        // before any Start runs. A second manager would take the place of the first.
        Instance = this;
        bannerEnabled = true;
        Screen::set_fullScreen(true);
    }

    // Sets the kit up in order: client callbacks and user id go in before Init, the event handlers
    // after it. The banner comes last because subscribing to its events also starts its first
    // load.
    void AdsManager::Start()
    {
        Log("Ads manager starting");
        if (AdsKit::AdsAgent::GetConfiguration())
            Ref<AdsKit::AdsConfiguration>(AdsKit::AdsAgent::GetConfiguration())->clientCallbacks = true;
        Ref<System::String> id = AdsKit::AdsAgent::GetAdvertiserId();
        LogWith(A::kAdvertiserIdLog, id);
        Log("Validating the ads integration");
        AdsKit::AdsAgent::ValidateIntegration();
        LogWith(A::kEngineVersionLog, LudexEngine::Application::get_ludexVersion());
        advertiserId = id;
        Log("Initialising the ads kit");
        AdsKit::AdsAgent::SetUserId(LudexEngine::SystemInfo::get_deviceUniqueIdentifier());
        AdsKit::AdsAgent::Init(appKey);
        SubscribeRewardedVideoEvents();
        // The interval counts from time 0, so an unforced interstitial also has to wait out the
        // first interval after the game starts.
        lastInterstitialTime = 0;
        SubscribeInterstitialEvents();
        if (bannerEnabled)
            SubscribeBannerEvents();
    }

    // Four of these events change what the manager knows or answer a waiting caller; opened,
    // started and ended are just logged. The repeated check is started here too, named by text, so
    // the method and the constant must be renamed together.
    void AdsManager::SubscribeRewardedVideoEvents()
    {
        using K = AdsKit::AdsAgent;
        ostrel::AddHandler(K::RewardedAvailabilityChanged,
            Handler<AdsKit::AdBoolAction, &AdsManager::OnRewardedAvailabilityChanged>(this));
        ostrel::AddHandler(K::RewardedRewarded, Handler<AdsKit::AdAction, &AdsManager::OnRewarded>(this));
        ostrel::AddHandler(K::RewardedClosed, Handler<AdsKit::AdAction, &AdsManager::OnRewardedClosed>(this));
        ostrel::AddHandler(K::RewardedShowFailed,
            Handler<AdsKit::AdErrorAction, &AdsManager::OnRewardedShowFailed>(this));
        ostrel::AddHandler(K::RewardedOpened, Handler<AdsKit::AdAction, &AdsManager::OnLoggedEvent>(this));
        ostrel::AddHandler(K::RewardedStarted, Handler<AdsKit::AdAction, &AdsManager::OnLoggedEvent>(this));
        ostrel::AddHandler(K::RewardedEnded, Handler<AdsKit::AdAction, &AdsManager::OnLoggedEvent>(this));
        InvokeRepeatedly(Text::Str(A::kRepeatedCheck), 0.0f, A::kRepeatedCheckSeconds);
    }

    void AdsManager::SubscribeInterstitialEvents()
    {
        using K = AdsKit::AdsAgent;
        ostrel::AddHandler(K::InterstitialClosed, Handler<AdsKit::AdAction, &AdsManager::OnInterstitialClosed>(this));
        // Closed and dismissed share a handler. If both arrive for one ad, the second finds the
        // pending callback already cleared, so the caller is told once.
        ostrel::AddHandler(K::InterstitialDismissed,
            Handler<AdsKit::AdAction, &AdsManager::OnInterstitialClosed>(this));
        ostrel::AddHandler(K::InterstitialShowFailed,
            Handler<AdsKit::AdErrorAction, &AdsManager::OnInterstitialShowFailed>(this));
        ostrel::AddHandler(K::InterstitialReady, Handler<AdsKit::AdAction, &AdsManager::OnLoggedEvent>(this));
        ostrel::AddHandler(K::InterstitialLoadFailed, Handler<AdsKit::AdErrorAction, &AdsManager::OnLoggedError>(this));
        ostrel::AddHandler(K::InterstitialOpened, Handler<AdsKit::AdAction, &AdsManager::OnLoggedEvent>(this));
        ostrel::AddHandler(K::InterstitialShowSucceeded, Handler<AdsKit::AdAction, &AdsManager::OnLoggedEvent>(this));
        ostrel::AddHandler(K::InterstitialClicked, Handler<AdsKit::AdAction, &AdsManager::OnLoggedEvent>(this));
    }

    void AdsManager::SubscribeBannerEvents()
    {
        using K = AdsKit::AdsAgent;
        ostrel::AddHandler(K::BannerLoaded, Handler<AdsKit::AdAction, &AdsManager::OnBannerLoaded>(this));
        ostrel::AddHandler(K::BannerLoadFailed, Handler<AdsKit::AdErrorAction, &AdsManager::OnBannerLoadFailed>(this));
        ostrel::AddHandler(K::BannerClicked, Handler<AdsKit::AdAction, &AdsManager::OnLoggedEvent>(this));
        ostrel::AddHandler(K::BannerScreenPresented, Handler<AdsKit::AdAction, &AdsManager::OnLoggedEvent>(this));
        ostrel::AddHandler(K::BannerScreenDismissed, Handler<AdsKit::AdAction, &AdsManager::OnLoggedEvent>(this));
        ostrel::AddHandler(K::BannerLeftApplication, Handler<AdsKit::AdAction, &AdsManager::OnLoggedEvent>(this));
        // Loading starts after the handlers are attached, so that its outcome reaches
        // OnBannerLoaded or OnBannerLoadFailed.
        LoadBanner();
    }

    // Back from the background, time runs again unless the game was paused (results or pause
    // screen), which keeps its frozen time: a time scale of 1 there would run the world behind the
    // open panel.
    void AdsManager::OnApplicationPause(bool paused)
    {
        Log(paused ? "Application paused" : "Application resumed");
        // The kit hears of both directions, so this stands before the early return for a pause.
        AdsKit::AdsAgent::OnApplicationPause(paused);
        if (paused)
        {
            Log("Ads paused");
            return;
        }
        if (!GameState::Paused)
            Time::set_timeScale(1);
        Log("Restoring the orientation");
        StartCoroutine(RestoreOrientation());
    }

    // Runs over several frames: it sets the current size again as a full-screen window, waits half
    // a second and then looks at the orientation. A landscape screen ends the routine there; a
    // portrait one, upright or upside down, is turned to landscape left.
    ostrel::Coroutine AdsManager::RestoreOrientation()
    {
        Screen::SetResolution(Screen::get_width(), Screen::get_height(), LudexEngine::FullScreenMode::FullScreenWindow,
            0);
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(0.5f);
        const LudexEngine::ScreenOrientation orientation = Screen::get_orientation();
        if (orientation != LudexEngine::ScreenOrientation::Portrait &&
            orientation != LudexEngine::ScreenOrientation::PortraitUpsideDown)
            co_return;
        Screen::set_orientation(LudexEngine::ScreenOrientation::Portrait);
        // Ends the frame between the two settings, so that Portrait is in force for a frame before
        // LandscapeLeft replaces it.
        co_yield nullptr;
        Screen::set_orientation(LudexEngine::ScreenOrientation::LandscapeLeft);
    }

    void AdsManager::LoadBanner()
    {
        Log("Loading a banner");
        AdsKit::AdsAgent::LoadBanner(Text::Str(A::kBannerSize), A::kBannerPosition);
        // Loading must not put the banner on the screen; that is left to ShowBanner.
        // OnBannerLoaded hides it once more when the load is done.
        AdsKit::AdsAgent::HideBanner();
    }

    void AdsManager::ShowBanner()
    {
        if (!Instance)
            return;
        Log("Showing the banner");
        // Without a loaded banner this call starts a load and shows nothing. The load ends hidden,
        // so the banner appears at a later ShowBanner.
        if (!Ref<AdsManager>(Instance)->bannerLoaded)
        {
            LoadBanner();
            return;
        }
        AdsKit::AdsAgent::DisplayBanner();
    }

    void AdsManager::HideBanner()
    {
        Log("Hiding the banner");
        AdsKit::AdsAgent::HideBanner();
    }

    void AdsManager::LoadInterstitial()
    {
        Log("Loading an interstitial");
        if (AdsKit::AdsAgent::IsInterstitialReady())
            return;
        AdsKit::AdsAgent::LoadInterstitial();
    }

    // More than a query: when no ad is ready it also asks for one, and still returns false for
    // this call. Without a manager it returns false and requests nothing.
    bool AdsManager::IsInterstitialReady()
    {
        if (!Instance)
            return false;
        const bool ready = AdsKit::AdsAgent::IsInterstitialReady();
        if (!ready)
            LoadInterstitial();
        return ready;
    }

    void AdsManager::CheckInterstitial()
    {
        // The answer is dropped; the call is made for the load it starts when nothing is ready.
        IsInterstitialReady();
    }

    // 'completed' tells the caller to go on, whether or not an ad was seen. It runs at once when
    // ads are off, none is ready or the last one was too recent, and otherwise when the ad closes
    // or fails to show. It may be null.
    void AdsManager::ShowInterstitial(Callback* completed, bool force)
    {
        Ref<AdsManager> ads = Instance;
        if (AdsOff())
        {
            if (completed)
                completed->Invoke();
            Log("Ads are off: no interstitial");
            return;
        }
        Log("Interstitial asked for");
        // Also covers a missing manager, for which it returns false, so 'ads' is not null below
        // this block.
        if (!IsInterstitialReady())
        {
            if (completed)
                completed->Invoke();
            Log("No interstitial ready");
            LoadInterstitial();
            return;
        }
        // With an interval of 60 and the last ad at 100, a request at 150 is turned away (50 < 60)
        // and one at 160 goes through. A forced request skips the test and, further down, leaves
        // the time of the last ad as it was.
        if (Time::get_time() - ads->lastInterstitialTime < ads->interstitialInterval && !force)
        {
            if (completed)
                completed->Invoke();
            return;
        }
        // Stored before the show call, so that it is in place whenever the kit reports the end of
        // the ad.
        ads->pendingInterstitialCallback = completed;
        if (!force)
            ads->lastInterstitialTime = Time::get_time();
        AdsKit::AdsAgent::ShowInterstitial();
    }

    // Answers through the callback: false at once when no video is available, otherwise true from
    // OnRewarded or false from OnRewardedClosed or OnRewardedShowFailed. The manager must exist
    // and the callback must not be null.
    void AdsManager::ShowRewardedVideo(BoolCallback* callback)
    {
        Ref<AdsManager> ads = Instance;
        ads->pendingRewardCallback = callback;
        if (ads->rewardedAvailable)
        {
            AdsKit::AdsAgent::ShowRewardedVideo();
            // The video is used up, so a further request gets false until the kit reports another
            // one.
            ads->rewardedAvailable = false;
            return;
        }
        Ref<BoolCallback>(callback)->Invoke(false);
        Log("Rewarded video not available");
    }

    void AdsManager::OnInterstitialClosed()
    {
        // Asks for the next interstitial before the caller goes on, which gives it the longest
        // time to load.
        IsInterstitialReady();
        Ref<Callback> completed = pendingInterstitialCallback;
        // Cleared before the call, because the callback may itself ask for an interstitial and
        // store a new one; clearing afterwards would lose that.
        pendingInterstitialCallback = nullptr;
        if (completed)
            completed->Invoke();
        Log("Interstitial closed");
    }

    void AdsManager::OnInterstitialShowFailed(AdsKit::AdError* error)
    {
        // A failed show ends like a closed ad, so the caller waiting on its callback still goes
        // on.
        OnInterstitialClosed();
        LogWith(A::kInterstitialFailedLog, ErrorText(error));
    }

    void AdsManager::OnRewardedAvailabilityChanged(bool available)
    {
        Log(available ? "Rewarded video available: true" : "Rewarded video available: false");
        rewardedAvailable = available;
    }

    void AdsManager::OnRewarded()
    {
        Ref<BoolCallback> callback = pendingRewardCallback;
        // Taking the callback out here is what keeps a later close event from also answering false
        // for a video that was rewarded.
        pendingRewardCallback = nullptr;
        if (callback)
            callback->Invoke(true);
        Log("Rewarded video rewarded");
        // Asks the kit afresh, since ShowRewardedVideo cleared the flag and another video may have
        // loaded meanwhile.
        rewardedAvailable = AdsKit::AdsAgent::IsRewardedVideoAvailable();
    }

    void AdsManager::OnRewardedClosed()
    {
        // Null when OnRewarded has already answered. If it is still set, the video was closed with
        // no reward reported so far, and the caller gets false.
        Ref<BoolCallback> callback = pendingRewardCallback;
        pendingRewardCallback = nullptr;
        if (callback)
            callback->Invoke(false);
        Log("Rewarded video closed");
        rewardedAvailable = AdsKit::AdsAgent::IsRewardedVideoAvailable();
    }

    void AdsManager::OnRewardedShowFailed(AdsKit::AdError* error)
    {
        Ref<BoolCallback> callback = pendingRewardCallback;
        pendingRewardCallback = nullptr;
        if (callback)
            callback->Invoke(false);
        LogWith(A::kRewardedFailedLog, ErrorText(error));
    }

    void AdsManager::OnBannerLoaded()
    {
        // ShowBanner reads this flag to choose between displaying and loading.
        bannerLoaded = true;
        AdsKit::AdsAgent::HideBanner();
        Log("Banner loaded");
    }

    void AdsManager::OnBannerLoadFailed(AdsKit::AdError* error)
    {
        bannerLoaded = false;
        LogWith(A::kBannerFailedLog, ErrorText(error));
    }

    // Shared by many events, so the log line does not tell which one came.
    void AdsManager::OnLoggedEvent()
    {
        Log("Ads event");
    }

    void AdsManager::OnLoggedError(AdsKit::AdError* error)
    {
        LogWith("Ads error: ", ErrorText(error));
    }

    // ---- app-open ad ----------------------------------------------------------------------------

    void AppOpenAdManager::_ctor()
    {
        primaryAdUnitId = Text::Str(A::kPrimaryAppOpenUnit);
        secondaryAdUnitId = Text::Str(A::kSecondaryAppOpenUnit);
        // Loading begins with the primary unit; OnAdLoaded moves between the two.
        currentAdUnitId = primaryAdUnitId;
    }

    void AppOpenAdManager::Start()
    {
        LoadAd();
    }

    // The ad is tested first, so loadTime is not read before an ad has set it. An ad that reaches
    // the maximum age counts as none: ShowAd passes it over and LoadAd fetches another.
    bool AppOpenAdManager::IsAdAvailable()
    {
        return loadedAd && HoursBetween(loadTime, UtcNow()) < A::kAppOpenMaxAgeHours;
    }

    void AppOpenAdManager::LoadAd()
    {
        // A usable ad is kept, so LoadAd can be called at any time without a needless request.
        if (IsAdAvailable())
            return;
        AdsKit::AppOpenAd::Load(currentAdUnitId, int32_t(LudexEngine::ScreenOrientation::LandscapeLeft),
            AdsKit::AdRequest::Build(), Handler<AdsKit::AppOpenLoadCallback, &AppOpenAdManager::OnAdLoaded>(this));
    }

    // A first failure switches to the secondary unit and loads again at once. If that fails too,
    // RetryLoad waits before the next try, which stays on the secondary unit because fallbackInUse
    // is still set. A success returns to the primary unit for the next ad.
    void AppOpenAdManager::OnAdLoaded(AdsKit::AppOpenAd* ad, AdsKit::AdError* error)
    {
        if (error)
        {
            LogWith(A::kAppOpenLoadFailedLog, ErrorText(error));
            if (fallbackInUse)
            {
                retryRoutine = StartCoroutine(RetryLoad());
                return;
            }
            currentAdUnitId = secondaryAdUnitId;
            // Set before LoadAd, so that a second failure takes the waiting branch above and does
            // not start another immediate load.
            fallbackInUse = true;
            LoadAd();
            return;
        }
        Debug::LogError(Text::Str("App-open ad loaded"));
        fallbackInUse = false;
        currentAdUnitId = primaryAdUnitId;
        loadedAd = ad;
        // The ad's age counts from its arrival, not from the request.
        loadTime = UtcNow();
    }

    bool AppOpenAdManager::IsOffline()
    {
        return LudexEngine::Application::get_internetReachability() == LudexEngine::NetworkReachability::NotReachable;
    }

    // Online, the failure was not for want of a network, so it waits a fixed time. Offline, it
    // waits for as long as IsOffline returns true and tries again once a network is back.
    ostrel::Coroutine AppOpenAdManager::RetryLoad()
    {
        if (!IsOffline())
            co_yield ostrel::New<LudexEngine::WaitForSeconds>(A::kAppOpenRetrySeconds);
        else
            co_yield ostrel::New<LudexEngine::WaitWhileTrue>(
                Handler<LudexEngine::WaitWhileTrue::Predicate, &AppOpenAdManager::IsOffline>(this));
        // Cleared before loading: if the load fails again, OnAdLoaded stores a new routine here,
        // which clearing afterwards would wipe out.
        retryRoutine = nullptr;
        LoadAd();
    }

    // The first return from the background after start only arms the next one. Without the
    // bootstrap object there is no flag to keep, so nothing is shown or armed.
    void AppOpenAdManager::OnApplicationPause(bool paused)
    {
        if (paused)
            return;
        // The flag lives on the bootstrap object, not here. The first return finds it false and
        // sets it; the second finds it true and calls ShowAd.
        if (AppBootstrap::Instance && Ref<AppBootstrap>(AppBootstrap::Instance)->resumedOnce)
            ShowAd();
        else if (AppBootstrap::Instance)
            Ref<AppBootstrap>(AppBootstrap::Instance)->resumedOnce = true;
    }

    void AppOpenAdManager::ShowAd()
    {
        // An ad that is too old is not replaced here; this return from the background simply goes
        // without one.
        if (AdsOff() || !IsAdAvailable() || showing)
            return;
        Ref<AdsKit::AppOpenAd> ad = loadedAd;
        // The handlers belong to this one ad object, so each newly loaded ad needs its own,
        // attached before Show so that no event is missed.
        ostrel::AddHandler(ad->OnAdFullScreenContentClosed,
            Handler<AdsKit::AdAction, &AppOpenAdManager::OnAdClosed>(this));
        ostrel::AddHandler(ad->OnAdFullScreenContentFailed,
            Handler<AdsKit::AdErrorAction, &AppOpenAdManager::OnAdFailedToShow>(this));
        ostrel::AddHandler(ad->OnAdFullScreenContentOpened,
            Handler<AdsKit::AdAction, &AppOpenAdManager::OnAdOpened>(this));
        ostrel::AddHandler(ad->OnAdImpressionRecorded,
            Handler<AdsKit::AdAction, &AppOpenAdManager::OnAdImpression>(this));
        ostrel::AddHandler(ad->OnAdPaid, Handler<AdsKit::AdPaidAction, &AppOpenAdManager::OnAdPaid>(this));
        ad->Show();
    }

    void AppOpenAdManager::OnAdOpened()
    {
        // Set when the ad reports itself open, not when Show is called; OnAdClosed resets it.
        showing = true;
        Log("App-open ad opened");
    }

    void AppOpenAdManager::OnAdClosed()
    {
        showing = false;
        // Lets a loading screen, if there is one, go on to its scene now that the ad no longer
        // covers it.
        if (LoadingScreen::Instance)
            Ref<LoadingScreen>(LoadingScreen::Instance)->AllowActivation();
        Log("App-open ad closed");
        if (loadedAd)
            Ref<AdsKit::AppOpenAd>(loadedAd)->Destroy();
        // Has to be null before LoadAd, which would otherwise take the destroyed ad for a usable
        // one and load nothing.
        loadedAd = nullptr;
        LoadAd();
    }

    void AppOpenAdManager::OnAdFailedToShow(AdsKit::AdError* error)
    {
        Debug::LogError(Text::Concat(Text::Str(A::kAppOpenShowFailedLog), ErrorText(error)));
        // The failed ad is given up as after a close: destroyed, forgotten and replaced by a new
        // load.
        if (loadedAd)
            Ref<AdsKit::AppOpenAd>(loadedAd)->Destroy();
        loadedAd = nullptr;
        LoadAd();
    }

    void AppOpenAdManager::OnAdImpression()
    {
        Log("App-open ad impression");
    }

    void AppOpenAdManager::OnAdPaid(int64_t valueMicros, System::String* currency)
    {
        // The amount is logged as it comes, in millionths and not converted: 2500000 in USD reads
        // "App-open ad paid 2500000 USD".
        Debug::LogError(Text::Str("App-open ad paid " + std::to_string(valueMicros) + " " + Text::Utf8(currency)));
    }
}
