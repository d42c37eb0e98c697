// The game's classes whose behaviour comes with later work, declared with their fields so that the
// classes above can already name each other. UI, texture, audio and kit objects the engine does not
// have yet are held as their nearest engine base (Component, Object).
#pragma once

#include "Managed/Game/GameCommon.h"

namespace Game
{
    struct UiListItem;

    // ---- ads ----------------------------------------------------------------------------------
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

        // False without a live manager.
        static bool IsBannerLoaded() { return Instance && Ref<AdsManager>(Instance)->bannerLoaded; }
        // Shown and hidden through the ads kit, which comes with the ads work.
        static void ShowBanner() {}
        void HideBanner() {}
    };

    // ---- loading and menus --------------------------------------------------------------------
    struct LoadingScreen : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::Component> referenceRectangle;
        Ref<LudexEngine::Component> dotsLabel;
        float minimumTime;
        Ref<LudexEngine::AsyncOperation> loadOperation;
        float startTime;
        int32_t dotCount;

        static inline Ref<LoadingScreen> Instance;

        void _ctor()
        {
            minimumTime = 5.0f;
            dotCount = 1;
        }
        // Starts the menu scene's load; comes with the loading screen's work.
        void StartLoading() {}
    };

    // An open screen of a CanvasSetup stack.
    struct UiListEntry : System::Object
    {
        int32_t screenId;
        Ref<UiListItem> view;
    };

    struct UiListItem : LudexEngine::MonoBehaviour
    {
        int32_t screenId;
        Ref<LudexEngine::MonoBehaviour> holder;
    };

    struct UnlockableItem : LudexEngine::MonoBehaviour
    {
        Ref<System::String> itemKey;
        int32_t price;
        Ref<LudexEngine::GameObject> lockedLook;
        Ref<LudexEngine::Component> priceText;
        Ref<LudexEngine::Component> nameText;
        bool unlocked;
        Ref<LudexEngine::Component> image;
        int32_t stageIndex;
        Ref<LudexEngine::GameObject> unlockedLook;
    };

    // ---- cross-promotion ----------------------------------------------------------------------
    struct PromoItem : System::Object
    {
        Ref<LudexEngine::Object> image;
        Ref<System::String> title;
        Ref<System::String> bundleIdentifier;
        bool fetched;
        Ref<System::String> imageFile;
        int32_t order;

        void _ctor() { imageFile = Text::Str(""); }
    };

    struct FeaturedPromoItem : System::Object
    {
        Ref<LudexEngine::Object> image;
        Ref<System::String> title;
        Ref<System::String> bundleIdentifier;
        bool fetched;
        Ref<System::String> imageFile;
        int32_t order;

        void _ctor() { imageFile = Text::Str(""); }
    };

    struct PromoFeed : LudexEngine::MonoBehaviour
    {
        int32_t feedNumber;
        Ref<System::Collections::Generic::List<LudexEngine::Object*>> listImages;
        Ref<System::Collections::Generic::List<LudexEngine::Object*>> featuredImages;
        Ref<System::Collections::Generic::List<PromoItem*>> listItems;
        Ref<System::Collections::Generic::List<FeaturedPromoItem*>> featuredItems;
        Ref<System::Collections::Generic::List<PromoItem*>> pendingListItems;
        Ref<System::Collections::Generic::List<FeaturedPromoItem*>> pendingFeaturedItems;
        Ref<PromoItem> currentListItem;
        Ref<FeaturedPromoItem> currentFeaturedItem;
        Ref<System::String> featuredFeedFile;
        Ref<System::String> listFeedFile;
        Ref<System::String> cacheFolder;
        bool featuredFetched;
        bool listFetched;
        int32_t rotationIndex;

        static inline Ref<PromoFeed> Instance;

        // The loaded list items (0 without a live feed).
        static int32_t ItemCount()
        {
            if (!Instance || Ref<PromoFeed>(Instance)->listItems.Get() == nullptr)
                return 0;
            return Ref<PromoFeed>(Instance)->listItems->get_Count();
        }
        static PromoItem* ItemAt(int32_t index) { return Ref<PromoFeed>(Instance)->listItems->get_Item(index); }
    };
}
