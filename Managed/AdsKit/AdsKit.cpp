/*
 * Acts as an ads kit that keeps all its state in memory and puts nothing on screen. The game calls
 * AdsAgent and AppOpenAd, which record each request in static fields and fire the handlers that
 * follow directly from it. What a real ad service would decide, such as a fill, a reward, a close
 * or a failure, is triggered through AdsControl. Handlers run synchronously inside the call that
 * fires them, so state is updated first. App-open loads wait in a queue until CompleteAppOpenLoad
 * answers them, and AdsControl::Reset returns the static state to empty.
 */
#include "Managed/AdsKit/AdsKit.h"

namespace AdsKit
{
    namespace
    {
        // A null delegate means that nobody subscribed, and the event is dropped. The arguments
        // are built by the caller first, so an error object is created even then.
        template<typename D, typename... A>
        void Fire(D* handlers, A... arguments)
        {
            if (handlers)
                handlers->Invoke(arguments...);
        }

        // Codes used in this kit: 1 for a show with no ad ready, 2 for a load that failed, 3 for a
        // show failure forced through AdsControl.
        AdError* NewError(int32_t code, System::String* message)
        {
            return ostrel::New<AdError>(code, message);
        }

        // Returns the same array while there is room, otherwise a larger copy, so the caller must
        // store the result. Capacity goes 0, 4, 8, 16: with 4 entries used out of 4, the fifth
        // gets an array of 8.
        template<typename T>
        ostrel::Array<Ref<T>>* Grown(ostrel::Array<Ref<T>>* items, int32_t used)
        {
            const int32_t capacity = items ? int32_t(items->Length()) : 0;
            if (used < capacity)
                return items;
            auto* grown = ostrel::Array<Ref<T>>::New(capacity == 0 ? 4 : capacity * 2);
            // With a null array used is 0, so the loop doesn't touch it.
            for (int32_t i = 0; i < used; ++i)
                (*grown)[i] = (*items)[i];
            return grown;
        }
    }

    // ---- agent --------------------------------------------------------------------------------

    AdsConfiguration* AdsAgent::GetConfiguration()
    {
        // Created on first request and then shared. After Reset the next call makes a new one.
        if (!Configuration)
            Configuration = ostrel::New<AdsConfiguration>();
        return Configuration;
    }

    System::String* AdsAgent::GetAdvertiserId()
    {
        return ostrel::NewString("00000000-0000-0000-0000-000000000000");
    }

    void AdsAgent::ValidateIntegration()
    {
        ++IntegrationChecks;
    }

    void AdsAgent::SetUserId(System::String* id)
    {
        UserId = id;
    }

    void AdsAgent::Init(System::String* appKey)
    {
        // The key is stored without any check, and no handler fires.
        AppKey = appKey;
        Initialized = true;
    }

    void AdsAgent::OnApplicationPause(bool paused)
    {
        Paused = paused;
    }

    void AdsAgent::LoadBanner(System::String* size, int32_t position)
    {
        // Only records the request. BannerLoaded or BannerLoadFailed fires later, when
        // CompleteBannerLoad is called.
        ++AdsControl::BannerLoads;
        AdsControl::LastBannerSize = size;
        AdsControl::LastBannerPosition = position;
    }

    void AdsAgent::DisplayBanner()
    {
        // Visibility is independent of loading: this sets the flag even if no banner load has
        // completed.
        AdsControl::BannerVisible = true;
    }

    void AdsAgent::HideBanner()
    {
        AdsControl::BannerVisible = false;
    }

    bool AdsAgent::IsInterstitialReady()
    {
        return AdsControl::InterstitialLoaded;
    }

    void AdsAgent::LoadInterstitial()
    {
        // Counts every request, even when one is already loaded. With FillInterstitials set,
        // InterstitialReady fires before this call returns; otherwise the request stays open until
        // SetInterstitialLoaded is called.
        ++AdsControl::InterstitialLoads;
        if (AdsControl::FillInterstitials)
            AdsControl::SetInterstitialLoaded(true);
    }

    void AdsAgent::ShowInterstitial()
    {
        if (!AdsControl::InterstitialLoaded)
        {
            Fire(InterstitialShowFailed.Get(), NewError(1, ostrel::NewString("No interstitial loaded")));
            return;
        }
        // The ad is used up before the handlers run, so a handler that asks IsInterstitialReady
        // gets false and sees the raised count.
        AdsControl::InterstitialLoaded = false;
        ++AdsControl::InterstitialsShown;
        Fire(InterstitialOpened.Get());
        Fire(InterstitialShowSucceeded.Get());
        // The refill comes after both show events. The caller then finds an interstitial ready
        // again on return, and LoadInterstitial's count does not rise for it. Closing is a
        // separate step through CloseInterstitial.
        if (AdsControl::FillInterstitials)
            AdsControl::SetInterstitialLoaded(true);
    }

    bool AdsAgent::IsRewardedVideoAvailable()
    {
        return AdsControl::RewardedAvailable;
    }

    void AdsAgent::ShowRewardedVideo()
    {
        if (!AdsControl::RewardedAvailable)
        {
            Fire(RewardedShowFailed.Get(), NewError(1, ostrel::NewString("No rewarded video available")));
            return;
        }
        // Written directly, so RewardedAvailabilityChanged does not fire here as it does in
        // SetRewardedAvailable. The reward and the close come from GrantReward and CloseRewarded.
        AdsControl::RewardedAvailable = false;
        ++AdsControl::RewardedShown;
        Fire(RewardedOpened.Get());
        Fire(RewardedStarted.Get());
    }

    // ---- app-open ads -------------------------------------------------------------------------

    void AppOpenAd::Load(System::String* adUnitId, int32_t orientation, AdRequest*, AppOpenLoadCallback* done)
    {
        // The number waiting is also the index of the new entry. Both arrays grow by the same
        // rule, so unit and callback stay paired at one index.
        const int32_t used = AdsControl::AppOpenWaiting;
        AdsControl::AppOpenLoadUnits = Grown(AdsControl::AppOpenLoadUnits.Get(), used);
        AdsControl::AppOpenLoadCallbacks = Grown(AdsControl::AppOpenLoadCallbacks.Get(), used);
        (*AdsControl::AppOpenLoadUnits)[used] = adUnitId;
        (*AdsControl::AppOpenLoadCallbacks)[used] = done;
        AdsControl::AppOpenWaiting = used + 1;
        // Counts all loads since Reset; unlike AppOpenWaiting it does not fall when a load
        // completes.
        ++AdsControl::AppOpenLoadCount;
        AdsControl::AppOpenLastUnit = adUnitId;
        AdsControl::AppOpenLastOrientation = orientation;
    }

    void AppOpenAd::Show()
    {
        // Set before the events, so handlers already see the ad as shown. The close and failure
        // events come from AdsControl.
        shown = true;
        ++AdsControl::AppOpenShown;
        Fire(OnAdFullScreenContentOpened.Get());
        Fire(OnAdImpressionRecorded.Get());
        Fire(OnAdPaid.Get(), int64_t(0), ostrel::NewString("USD"));
    }

    // ---- control surface ----------------------------------------------------------------------

    void AdsControl::Reset()
    {
        // Handlers are dropped along with the counters, so delegates from an earlier use are no
        // longer called. Any new static in AdsAgent or AdsControl needs a line here.
        AdsAgent::Configuration = nullptr;
        AdsAgent::AppKey = nullptr;
        AdsAgent::UserId = nullptr;
        AdsAgent::Initialized = false;
        AdsAgent::Paused = false;
        AdsAgent::IntegrationChecks = 0;
        AdsAgent::RewardedAvailabilityChanged = nullptr;
        AdsAgent::RewardedOpened = nullptr;
        AdsAgent::RewardedStarted = nullptr;
        AdsAgent::RewardedEnded = nullptr;
        AdsAgent::RewardedRewarded = nullptr;
        AdsAgent::RewardedClosed = nullptr;
        AdsAgent::RewardedShowFailed = nullptr;
        AdsAgent::InterstitialReady = nullptr;
        AdsAgent::InterstitialLoadFailed = nullptr;
        AdsAgent::InterstitialOpened = nullptr;
        AdsAgent::InterstitialShowSucceeded = nullptr;
        AdsAgent::InterstitialShowFailed = nullptr;
        AdsAgent::InterstitialClicked = nullptr;
        AdsAgent::InterstitialClosed = nullptr;
        AdsAgent::InterstitialDismissed = nullptr;
        AdsAgent::BannerLoaded = nullptr;
        AdsAgent::BannerLoadFailed = nullptr;
        AdsAgent::BannerClicked = nullptr;
        AdsAgent::BannerScreenPresented = nullptr;
        AdsAgent::BannerScreenDismissed = nullptr;
        AdsAgent::BannerLeftApplication = nullptr;
        BannerVisible = false;
        BannerLoads = 0;
        InterstitialLoads = 0;
        InterstitialsShown = 0;
        RewardedShown = 0;
        FillInterstitials = false;
        InterstitialLoaded = false;
        RewardedAvailable = false;
        LastBannerSize = nullptr;
        LastBannerPosition = 0;
        // App-open loads still waiting are discarded without their callbacks being called. The
        // arrays and the waiting count must be cleared together, since the count indexes into
        // them.
        AppOpenLoadUnits = nullptr;
        AppOpenLoadCallbacks = nullptr;
        AppOpenWaiting = 0;
        AppOpenLoadCount = 0;
        AppOpenLastUnit = nullptr;
        AppOpenLastOrientation = 0;
        AppOpenShown = 0;
    }

    // Fires on each call, even if the value is the same: true reports ready, false reports a
    // failed load with code 2.
    void AdsControl::SetInterstitialLoaded(bool loaded)
    {
        InterstitialLoaded = loaded;
        if (loaded)
            Fire(AdsAgent::InterstitialReady.Get());
        else
            Fire(AdsAgent::InterstitialLoadFailed.Get(), NewError(2, ostrel::NewString("No fill")));
    }

    void AdsControl::CloseInterstitial()
    {
        // Only raises the event; the loaded flag and the counters stay as they are.
        Fire(AdsAgent::InterstitialClosed.Get());
    }

    void AdsControl::DismissInterstitial()
    {
        Fire(AdsAgent::InterstitialDismissed.Get());
    }

    void AdsControl::FailInterstitialShow(System::String* message)
    {
        // Raises the failure without a show attempt, so InterstitialsShown is unchanged.
        Fire(AdsAgent::InterstitialShowFailed.Get(), NewError(3, message));
    }

    void AdsControl::SetRewardedAvailable(bool available)
    {
        // Stored before the event, so a handler that checks availability or shows the video at
        // once sees the new value.
        RewardedAvailable = available;
        Fire(AdsAgent::RewardedAvailabilityChanged.Get(), available);
    }

    void AdsControl::GrantReward()
    {
        Fire(AdsAgent::RewardedRewarded.Get());
    }

    void AdsControl::CloseRewarded()
    {
        // Ended fires before closed. No reward is implied: GrantReward has to be called
        // separately.
        Fire(AdsAgent::RewardedEnded.Get());
        Fire(AdsAgent::RewardedClosed.Get());
    }

    void AdsControl::FailRewardedShow(System::String* message)
    {
        Fire(AdsAgent::RewardedShowFailed.Get(), NewError(3, message));
    }

    void AdsControl::CompleteBannerLoad(bool loaded)
    {
        if (loaded)
            Fire(AdsAgent::BannerLoaded.Get());
        else
            Fire(AdsAgent::BannerLoadFailed.Get(), NewError(2, ostrel::NewString("No fill")));
    }

    // Answers the oldest waiting app-open load, with an ad when errorMessage is null and with an
    // error otherwise. Returns false if none is waiting, so a caller can loop until the queue is
    // empty.
    bool AdsControl::CompleteAppOpenLoad(System::String* errorMessage)
    {
        if (AppOpenWaiting == 0)
            return false;
        // Taken out before the shift below overwrites slot 0.
        Ref<System::String> unit = (*AppOpenLoadUnits)[0];
        Ref<AppOpenLoadCallback> done = (*AppOpenLoadCallbacks)[0];
        // Moves the rest down one place to keep arrival order: A, B, C becomes B, C, C, and the
        // last slot is then cleared.
        for (int32_t i = 1; i < AppOpenWaiting; ++i)
        {
            (*AppOpenLoadUnits)[i - 1] = (*AppOpenLoadUnits)[i];
            (*AppOpenLoadCallbacks)[i - 1] = (*AppOpenLoadCallbacks)[i];
        }
        // Lowered first, so it now indexes the freed slot. Clearing that slot keeps the arrays
        // from holding on to a finished request. The queue is complete again before the callback
        // runs, so the callback may call Load itself.
        --AppOpenWaiting;
        (*AppOpenLoadUnits)[AppOpenWaiting] = nullptr;
        (*AppOpenLoadCallbacks)[AppOpenWaiting] = nullptr;
        if (errorMessage)
        {
            // Fire deduces its argument types, so a bare nullptr would not carry the pointer type;
            // the cast supplies it.
            Fire(done.Get(), static_cast<AppOpenAd*>(nullptr), NewError(2, errorMessage));
            return true;
        }
        Ref<AppOpenAd> ad = ostrel::New<AppOpenAd>();
        // Set before the callback, which receives the ad and may read its unit.
        ad->adUnitId = unit;
        Fire(done.Get(), ad.Get(), static_cast<AdError*>(nullptr));
        return true;
    }

    void AdsControl::CloseAppOpenAd(AppOpenAd* ad)
    {
        // App-open handlers belong to the single ad, so other ads hear nothing. A null ad is
        // ignored.
        if (ad)
            Fire(ad->OnAdFullScreenContentClosed.Get());
    }

    void AdsControl::FailAppOpenShow(AppOpenAd* ad, System::String* message)
    {
        if (ad)
            Fire(ad->OnAdFullScreenContentFailed.Get(), NewError(3, message));
    }
}

OSTREL_NAMESPACE(AdsKit, "AdsKit.dll")

// clang-format off
OSTREL_CLASS(AdsKit::AdError, System::Object)
{
    OSTREL_FIELDS(code, message)
    OSTREL_CTOR()
    OSTREL_METHODS(GetMessage)
}

OSTREL_CLASS(AdsKit::AdAction, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(AdsKit::AdBoolAction, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(AdsKit::AdErrorAction, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(AdsKit::AdPaidAction, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(AdsKit::AppOpenLoadCallback, System::MulticastDelegate, Sealed) {}

OSTREL_CLASS(AdsKit::AdsConfiguration, System::Object)
{
    OSTREL_FIELDS(clientCallbacks)
}

OSTREL_CLASS(AdsKit::AdsAgent, System::Object, Sealed)
{
    OSTREL_FIELDS(Configuration, AppKey, UserId, Initialized, Paused, IntegrationChecks,
        RewardedAvailabilityChanged, RewardedOpened, RewardedStarted, RewardedEnded, RewardedRewarded, RewardedClosed,
        RewardedShowFailed, InterstitialReady, InterstitialLoadFailed, InterstitialOpened, InterstitialShowSucceeded,
        InterstitialShowFailed, InterstitialClicked, InterstitialClosed, InterstitialDismissed, BannerLoaded,
        BannerLoadFailed, BannerClicked, BannerScreenPresented, BannerScreenDismissed, BannerLeftApplication)
    OSTREL_METHODS(GetConfiguration, GetAdvertiserId, ValidateIntegration, SetUserId, Init, OnApplicationPause,
        LoadBanner, DisplayBanner, HideBanner, IsInterstitialReady, LoadInterstitial, ShowInterstitial,
        IsRewardedVideoAvailable, ShowRewardedVideo)
}

OSTREL_CLASS(AdsKit::AdRequest, System::Object, Sealed)
{
    OSTREL_METHODS(Build)
}

OSTREL_CLASS(AdsKit::AppOpenAd, System::Object, Sealed)
{
    OSTREL_FIELDS(adUnitId, shown, destroyed, OnAdFullScreenContentOpened, OnAdFullScreenContentClosed,
        OnAdFullScreenContentFailed, OnAdImpressionRecorded, OnAdPaid)
    OSTREL_METHODS(Load, Show, Destroy)
}

OSTREL_CLASS(AdsKit::AdsControl, System::Object, Sealed)
{
    // The same fields that Reset clears; a new one belongs in both places.
    OSTREL_FIELDS(BannerVisible, BannerLoads, InterstitialLoads, InterstitialsShown, RewardedShown, FillInterstitials,
        InterstitialLoaded, RewardedAvailable, LastBannerSize, LastBannerPosition, AppOpenLoadUnits,
        AppOpenLoadCallbacks, AppOpenWaiting, AppOpenLoadCount, AppOpenLastUnit, AppOpenLastOrientation, AppOpenShown)
    OSTREL_METHODS(Reset, SetInterstitialLoaded, CloseInterstitial, DismissInterstitial, FailInterstitialShow,
        SetRewardedAvailable, GrantReward, CloseRewarded, FailRewardedShow, CompleteBannerLoad, CompleteAppOpenLoad,
        CloseAppOpenAd, FailAppOpenShow)
}
