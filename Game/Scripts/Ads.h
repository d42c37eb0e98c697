// The ads manager and the app-open ads manager.
#pragma once

#include "Game/Scripts/GameTypes.h"
#include "Managed/AdsKit/AdsKit.h"

namespace Game
{
    struct AdsManager : LudexEngine::MonoBehaviour
    {
        float interstitialInterval;
        Ref<System::String> appKey;
        Ref<System::String> advertiserId;
        bool bannerEnabled;
        float lastInterstitialTime;
        bool bannerLoaded;
        Ref<Callback> pendingInterstitialCallback;
        Ref<BoolCallback> pendingRewardCallback;
        bool rewardedAvailable;

        static inline Ref<AdsManager> Instance;

        void _ctor();
        void Awake();
        void Start();
        void SubscribeRewardedVideoEvents();
        void SubscribeInterstitialEvents();
        void SubscribeBannerEvents();
        void OnApplicationPause(bool paused);
        ostrel::Coroutine RestoreOrientation();

        // The menus, panels and the attempt call these statics from scenes whose ads manager object
        // may be gone (it does not survive scene loads) or not made yet: without a live manager
        // they answer "no ad" instead of raising in the caller's flow.
        // False without a live manager.
        static bool IsBannerLoaded() { return Instance && Ref<AdsManager>(Instance)->bannerLoaded; }
        static void LoadBanner();
        // Nothing without a live manager.
        static void ShowBanner();
        void HideBanner();

        static void LoadInterstitial();
        // False without a live manager, without asking the kit: a true answer would lead the
        // caller into ShowInterstitial, which needs the manager's interval and callback fields.
        static bool IsInterstitialReady();
        // Run every 30 s by name.
        void CheckInterstitial();
        static void ShowInterstitial(Callback* completed, bool force = false);
        static bool IsRewardedAvailable() { return Ref<AdsManager>(Instance)->rewardedAvailable; }
        static void ShowRewardedVideo(BoolCallback* callback);

        // The kit's events.
        void OnInterstitialClosed();
        void OnInterstitialShowFailed(AdsKit::AdError* error);
        void OnRewardedAvailabilityChanged(bool available);
        void OnRewarded();
        void OnRewardedClosed();
        void OnRewardedShowFailed(AdsKit::AdError* error);
        void OnBannerLoaded();
        void OnBannerLoadFailed(AdsKit::AdError* error);
        void OnLoggedEvent();
        void OnLoggedError(AdsKit::AdError* error);
    };

    struct AppOpenAdManager : LudexEngine::MonoBehaviour
    {
        Ref<System::String> currentAdUnitId;
        Ref<System::String> primaryAdUnitId;
        Ref<System::String> secondaryAdUnitId;
        bool fallbackInUse;
        Ref<AdsKit::AppOpenAd> loadedAd;
        bool showing;
        System::DateTime loadTime;
        Ref<LudexEngine::Coroutine> retryRoutine;

        void _ctor();
        void Start();
        bool IsAdAvailable();
        void LoadAd();
        void OnAdLoaded(AdsKit::AppOpenAd* ad, AdsKit::AdError* error);
        ostrel::Coroutine RetryLoad();
        bool IsOffline();
        void OnApplicationPause(bool paused);
        void ShowAd();
        void OnAdOpened();
        void OnAdClosed();
        void OnAdFailedToShow(AdsKit::AdError* error);
        void OnAdImpression();
        void OnAdPaid(int64_t valueMicros, System::String* currency);
        bool IsShowing() { return showing; }
    };
}
