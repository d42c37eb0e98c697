/*
 * Registers the game's classes with the managed runtime layer by listing their fields and, for
 * some, a constructor and methods. Each field list follows the declaration order of its struct,
 * with the static Instance last where there is one, so a field added to a struct needs its entry
 * here too.
 */
#include "Managed/Game/GameClasses.h"

// clang-format off
OSTREL_CLASS(Game::AdsManager, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(interstitialInterval, appKey, advertiserId, bannerEnabled, lastInterstitialTime, bannerLoaded,
        pendingInterstitialCallback, pendingRewardCallback, rewardedAvailable, Instance)
    OSTREL_METHODS(IsBannerLoaded, ShowBanner, HideBanner)
}

OSTREL_CLASS(Game::LoadingScreen, LudexEngine::MonoBehaviour)
{
    // The registered constructor gives new objects a minimumTime of 5 and a dotCount of 1.
    OSTREL_FIELDS(referenceRectangle, dotsLabel, minimumTime, loadOperation, startTime, dotCount, Instance)
    OSTREL_CTOR()
    OSTREL_METHODS(StartLoading)
}

OSTREL_CLASS(Game::UiListEntry, System::Object)
{
    OSTREL_FIELDS(screenId, view)
}

OSTREL_CLASS(Game::UiListItem, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(screenId, holder)
}

OSTREL_CLASS(Game::UnlockableItem, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(itemKey, price, lockedLook, priceText, nameText, unlocked, image, stageIndex, unlockedLook)
}

OSTREL_CLASS(Game::PromoItem, System::Object)
{
    OSTREL_FIELDS(image, title, bundleIdentifier, fetched, imageFile, order)
    OSTREL_CTOR()
}

OSTREL_CLASS(Game::FeaturedPromoItem, System::Object)
{
    OSTREL_FIELDS(image, title, bundleIdentifier, fetched, imageFile, order)
    OSTREL_CTOR()
}

// ItemCount returns 0 without a live feed or list, but ItemAt reads both unchecked, so check the
// count before asking for an item.
OSTREL_CLASS(Game::PromoFeed, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(feedNumber, listImages, featuredImages, listItems, featuredItems, pendingListItems,
        pendingFeaturedItems, currentListItem, currentFeaturedItem, featuredFeedFile, listFeedFile, cacheFolder,
        featuredFetched, listFetched, rotationIndex, Instance)
    OSTREL_METHODS(ItemCount, ItemAt)
}
