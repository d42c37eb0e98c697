// An in-process ads kit ("AdsKit.dll"): the mediation agent (banner, interstitials, rewarded
// videos, each with its event lists) and the app-open ad kit. Nothing is ever ready by itself:
// loads are recorded and a test (or the player's settings) completes them through `AdsControl`,
// which also closes shown ads, grants rewards and fails shows.
#pragma once

#include "Managed/Corlib/Corlib.h"
#include "Platform/Ostrel/OstrelDeclare.h"

namespace AdsKit
{
    using ostrel::Ref;

    struct AdError : System::Object
    {
        int32_t code;
        Ref<System::String> message;
        void _ctor(int32_t errorCode, System::String* text)
        {
            code = errorCode;
            message = text;
        }
        System::String* GetMessage() { return message; }
    };

    struct AdAction : System::MulticastDelegate
    {
        void Invoke() { ostrel::InvokeDelegate<void>(this); }
        OSTREL_DELEGATE_ASYNC
    };
    struct AdBoolAction : System::MulticastDelegate
    {
        void Invoke(bool value) { ostrel::InvokeDelegate<void>(this, value); }
        OSTREL_DELEGATE_ASYNC
    };
    struct AdErrorAction : System::MulticastDelegate
    {
        void Invoke(AdError* error) { ostrel::InvokeDelegate<void>(this, error); }
        OSTREL_DELEGATE_ASYNC
    };
    // A paid event: the value in micros and its currency code.
    struct AdPaidAction : System::MulticastDelegate
    {
        void Invoke(int64_t valueMicros, System::String* currency)
        {
            ostrel::InvokeDelegate<void>(this, valueMicros, currency);
        }
        OSTREL_DELEGATE_ASYNC
    };

    // The agent's configuration object.
    struct AdsConfiguration : System::Object
    {
        bool clientCallbacks;
    };

    // The mediation kit's agent: one per process, all static.
    struct AdsAgent : System::Object
    {
        static inline Ref<AdsConfiguration> Configuration;
        static inline Ref<System::String> AppKey;
        static inline Ref<System::String> UserId;
        static inline bool Initialized;
        static inline bool Paused;
        static inline int32_t IntegrationChecks;

        // Rewarded video events.
        static inline Ref<AdBoolAction> RewardedAvailabilityChanged;
        static inline Ref<AdAction> RewardedOpened;
        static inline Ref<AdAction> RewardedStarted;
        static inline Ref<AdAction> RewardedEnded;
        static inline Ref<AdAction> RewardedRewarded;
        static inline Ref<AdAction> RewardedClosed;
        static inline Ref<AdErrorAction> RewardedShowFailed;
        // Interstitial events.
        static inline Ref<AdAction> InterstitialReady;
        static inline Ref<AdErrorAction> InterstitialLoadFailed;
        static inline Ref<AdAction> InterstitialOpened;
        static inline Ref<AdAction> InterstitialShowSucceeded;
        static inline Ref<AdErrorAction> InterstitialShowFailed;
        static inline Ref<AdAction> InterstitialClicked;
        static inline Ref<AdAction> InterstitialClosed;
        static inline Ref<AdAction> InterstitialDismissed;
        // Banner events.
        static inline Ref<AdAction> BannerLoaded;
        static inline Ref<AdErrorAction> BannerLoadFailed;
        static inline Ref<AdAction> BannerClicked;
        static inline Ref<AdAction> BannerScreenPresented;
        static inline Ref<AdAction> BannerScreenDismissed;
        static inline Ref<AdAction> BannerLeftApplication;

        // The configuration object, made on first use.
        static AdsConfiguration* GetConfiguration();
        static System::String* GetAdvertiserId();
        static void ValidateIntegration();
        static void SetUserId(System::String* id);
        static void Init(System::String* appKey);
        static void OnApplicationPause(bool paused);

        static void LoadBanner(System::String* size, int32_t position);
        static void DisplayBanner();
        static void HideBanner();

        static bool IsInterstitialReady();
        static void LoadInterstitial();
        static void ShowInterstitial();

        static bool IsRewardedVideoAvailable();
        static void ShowRewardedVideo();
    };

    struct AppOpenAd;
    struct AppOpenLoadCallback : System::MulticastDelegate
    {
        void Invoke(AppOpenAd* ad, AdError* error) { ostrel::InvokeDelegate<void>(this, ad, error); }
        OSTREL_DELEGATE_ASYNC
    };

    struct AdRequest : System::Object
    {
        static AdRequest* Build() { return ostrel::New<AdRequest>(); }
    };

    // One loaded app-open ad with its events.
    struct AppOpenAd : System::Object
    {
        Ref<System::String> adUnitId;
        bool shown;
        bool destroyed;
        Ref<AdAction> OnAdFullScreenContentOpened;
        Ref<AdAction> OnAdFullScreenContentClosed;
        Ref<AdErrorAction> OnAdFullScreenContentFailed;
        Ref<AdAction> OnAdImpressionRecorded;
        Ref<AdPaidAction> OnAdPaid;

        // Asks for an ad of that unit; the answer comes through the callback when the load completes.
        static void Load(System::String* adUnitId, int32_t orientation, AdRequest* request, AppOpenLoadCallback* done);
        void Show();
        void Destroy() { destroyed = true; }
    };

    // What a test sees and drives. `Reset` forgets every handler, load, counter and ready flag.
    struct AdsControl : System::Object
    {
        static inline bool BannerVisible;
        static inline int32_t BannerLoads;
        static inline int32_t InterstitialLoads;
        static inline int32_t InterstitialsShown;
        static inline int32_t RewardedShown;
        // When set, every interstitial load completes at once, so one is always ready.
        static inline bool FillInterstitials;
        static inline bool InterstitialLoaded;
        static inline bool RewardedAvailable;
        static inline Ref<System::String> LastBannerSize;
        static inline int32_t LastBannerPosition;

        // App-open loads waiting for an answer, oldest first (the first AppOpenWaiting entries),
        // every load asked for, and the ads shown.
        static inline Ref<ostrel::Array<Ref<System::String>>> AppOpenLoadUnits;
        static inline Ref<ostrel::Array<Ref<AppOpenLoadCallback>>> AppOpenLoadCallbacks;
        static inline int32_t AppOpenWaiting;
        static inline int32_t AppOpenLoadCount;
        static inline Ref<System::String> AppOpenLastUnit;
        static inline int32_t AppOpenLastOrientation;
        static inline int32_t AppOpenShown;

        static void Reset();

        static void SetInterstitialLoaded(bool loaded);
        static void CloseInterstitial();
        static void DismissInterstitial();
        static void FailInterstitialShow(System::String* message);

        // Sets the kit's answer and announces it.
        static void SetRewardedAvailable(bool available);
        static void GrantReward();
        static void CloseRewarded();
        static void FailRewardedShow(System::String* message);

        static void CompleteBannerLoad(bool loaded);

        // Answers the oldest waiting app-open load with a new ad (null message) or an error.
        // False when none waits.
        static bool CompleteAppOpenLoad(System::String* errorMessage);
        static void CloseAppOpenAd(AppOpenAd* ad);
        static void FailAppOpenShow(AppOpenAd* ad, System::String* message);
    };
}
