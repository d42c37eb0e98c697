/*
 * Describes the game's classes in one table entry each, written with the OSTREL macros. The head
 * of an entry gives the class, its base type and, where they apply, flags such as Sealed or
 * Serializable. The body names its fields, constructors and methods, without types or values, so
 * no game logic runs here. The names are those of the C++ declarations, so renaming, adding or
 * removing a member there calls for the same change in its entry here.
 */
#include "Game/Scripts/GameClasses.h"

// clang-format off
OSTREL_CLASS(Game::AdsManager, LudexEngine::MonoBehaviour)
{
    // One list may run over several lines, and the same macro may appear more than once in an
    // entry. Here the constructor stands between two method lists, so the kinds of list need not
    // be grouped. The macros follow one another without commas or semicolons between them, while
    // the names inside a list are separated by commas.
    OSTREL_FIELDS(interstitialInterval, appKey, advertiserId, bannerEnabled, lastInterstitialTime, bannerLoaded,
        pendingInterstitialCallback, pendingRewardCallback, rewardedAvailable, Instance)
    OSTREL_METHODS(IsBannerLoaded, ShowBanner, HideBanner, IsInterstitialReady, ShowInterstitial, IsRewardedAvailable, ShowRewardedVideo, OnApplicationPause)
    OSTREL_CTOR()
    OSTREL_METHODS(Awake, Start, SubscribeRewardedVideoEvents, SubscribeInterstitialEvents, SubscribeBannerEvents,
        RestoreOrientation, LoadBanner, LoadInterstitial, CheckInterstitial, OnInterstitialClosed, OnInterstitialShowFailed,
        OnRewardedAvailabilityChanged, OnRewarded, OnRewardedClosed, OnRewardedShowFailed, OnBannerLoaded,
        OnBannerLoadFailed, OnLoggedEvent, OnLoggedError)
}

// The constructor has a macro of its own and is not named among the methods, although Awake and
// OnDestroy are.
OSTREL_CLASS(Game::LoadingScreen, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(referenceRectangle, dotsLabel, minimumTime, loadOperation, startTime, dotCount, Instance)
    OSTREL_CTOR()
    OSTREL_METHODS(Awake, OnDestroy, StartLoading, AllowActivation, UpdateDots, LoadRoutine, ActivateWhenReady)
}

// A plain object with two fields and nothing else. It shares the field name screenId with
// UiListItem below, but the two entries are not related by base type.
OSTREL_CLASS(Game::UiListEntry, System::Object)
{
    OSTREL_FIELDS(screenId, view)
}

// The one entry with OSTREL_VIRTUALS. Its four names are kept apart from the ordinary methods
// because derived classes may replace them. PromoList, at the end of the tables, is the class that
// names this one as its base.
OSTREL_CLASS(Game::UiListItem, LudexEngine::MonoBehaviour)
{
    // The getter is listed under its full accessor name, get_ScreenId. No set_ScreenId is listed,
    // so through this table the property can only be read, while the field screenId is listed in
    // its own right.
    OSTREL_FIELDS(screenId, holder)
    OSTREL_METHODS(get_ScreenId, Init)
    OSTREL_VIRTUALS(OnShown, OnHidden, OnRevealed, OnCovered)
}

OSTREL_CLASS(Game::UnlockableItem, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(itemKey, price, lockedLook, priceText, nameText, unlocked, image, stageIndex, unlockedLook)
    OSTREL_METHODS(Refresh, Buy, CanBuy, Select, SetSprite)
}

// This entry and FeaturedPromoItem list the same six fields but are two separate classes on
// System::Object. Neither derives from the other, so a field added to one does not appear in the
// other.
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

// Much of the state comes in pairs, one half for the list and one for the featured items: images,
// items, pending items, current item, feed file and fetched flag. Several methods are paired in
// the same way, such as AddListItem with AddFeaturedItem and AdvanceListQueue with
// AdvanceFeaturedQueue. When changing one half, look at the other.
OSTREL_CLASS(Game::PromoFeed, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(feedNumber, listImages, featuredImages, listItems, featuredItems, pendingListItems,
        pendingFeaturedItems, currentListItem, currentFeaturedItem, featuredFeedFile, listFeedFile, cacheFolder,
        featuredFetched, listFetched, rotationIndex, Instance)
    OSTREL_CTOR()
    OSTREL_METHODS(ItemCount, ItemAt, Awake, OnDestroy, Start, ReloadAll, ReloadList, CacheRoot, Load, Parse, FindImage)
    OSTREL_METHODS(NextPromo, VisibleListItems, AddListItem, AddFeaturedItem, AdvanceListQueue, AdvanceFeaturedQueue)
    OSTREL_METHODS(StoreFeedText, DelayedAction, LoadFetchedList, LoadFetchedFeatured, DownloadImage)
}

// The targets are reached through AddTarget, RemoveAllTargets and TargetCount. There is no method
// here for removing a single target.
OSTREL_CLASS(Game::CameraFollow, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(targets, offset, blendDuration, blendElapsed)
    OSTREL_METHODS(AddTarget, RemoveAllTargets, TargetCount, LateUpdate)
}

// Sealed and made of fields alone: no method and no constructor is listed, so other code has to
// read and write these values directly.
OSTREL_CLASS(Game::GameState, System::Object, Sealed)
{
    OSTREL_FIELDS(ForceA, PushForce, StageIndex, Launched, Paused)
}

OSTREL_CLASS(Game::LevelStart, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(launchDirection, startPoint, launchForce)
}

// Serializable marks a plain data class whose fields can be stored. The four entries with this
// flag derive from System::Object and list fields only.
OSTREL_CLASS(Game::LevelEntry, System::Object, Serializable)
{
    OSTREL_FIELDS(start, prefab)
}

// The lists are split over several lines only for length, except for Instance, which has its own
// list after the methods. GameAudio below is split the same way, and its header shows Instance to
// be a static member.
OSTREL_CLASS(Game::LaunchController, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(meterImage, meterPeriod, meterRunning, elapsed, rising, falling, ragdoll, vehicle, preLaunchPanel, flightPanel)
    OSTREL_FIELDS(hintObject, levelPrefab, spawnPoint, cameraFollow, levelIndex, levelCount, currentLevelStart, levels, vehicleMode, vehicleSelector)
    OSTREL_FIELDS(restartCount, meterFill)
    OSTREL_CTOR()
    OSTREL_METHODS(Awake, Start, Update, AdvanceMeter, SpawnLevel, SpawnVehicle, ShowLevelIndicator, StartPowerMeter, Launch, Restart, ReloadLevel, PreviousLevel, NextLevel, EjectRider, HideLaunchUi, ShowLaunchPanels, FollowTarget, SetCameraFollowEnabled, ClearVehicleCollisionFlag, SetMeterFill)
    OSTREL_FIELDS(Instance)
}

OSTREL_CLASS(Game::RiderSpawner, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(prefabs, points)
    OSTREL_METHODS(Spawn)
}

OSTREL_CLASS(Game::LevelObjectSelector, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(spawner, selectedIndex, Instance)
    OSTREL_METHODS(Awake, SpawnVehicle, SelectVehicle, KeyToIndex)
}

// The fields of one class are spread over three lists here. Before adding a name, search all of
// them, so that it is not listed twice.
OSTREL_CLASS(Game::RagdollBody, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(mainBody, launchForce, levelStart, limbBodies, launchPower, launched, limitsFreed, seatPoint, flightLatch, flightCheckArmed)
    OSTREL_FIELDS(inVehicle, needsGrips, limbs, pushOverride, ownPushStrength, pushStrength, moving, noGameManager, flips, flipLatch)
    OSTREL_FIELDS(airTime, airborne, stopCountdown, brokenLatch, severeHits)
    OSTREL_CTOR()
    OSTREL_METHODS(Awake, PrepareSeated, LaunchWithPower, Release, ReleaseRoutine, MakeDynamic, SetLimbBodyType, SetLimbInertia, ApplyFlightLimits, FreeAllLimits, Push, Update, OnTriggerEnter2D, OnTriggerExit2D, OnLimbBroken, OnLimbDamaged)
    OSTREL_METHODS(TrackFlip)
}

// The one entry that derives from ScriptableObject instead of MonoBehaviour. It holds colors and
// has no methods.
OSTREL_CLASS(Game::SkinPalette, LudexEngine::ScriptableObject)
{
    OSTREL_FIELDS(colors)
}

// ApplyFlightLimits is listed both here and in RagdollBody. Entries are separate, so equal names
// in two classes do not clash, but renaming one leaves the other as it was.
OSTREL_CLASS(Game::RagdollLimb, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(owner, skinPalette, spriteRenderer, secondColor, joint, maximumForce, overlayRenderer, severeRenderer, flashColor, freeLimits)
    OSTREL_FIELDS(flightLimits, seatedLimits, seated, noGameManager, skinColor, reactionForce, limits, severe, hitLatch, longFlashRunning)
    OSTREL_CTOR()
    OSTREL_METHODS(Start, ApplySkin, ApplyLimits, ApplyFreeLimits, ApplyFlightLimits, LockToCurrentAngle, DamageLevelFor, DamagePointsFor, OnCollisionEnter2D, OnCollisionExit2D, StartHitFlash, HitFlash, LongFlash, ReceiveDamage, SampleReactionForce, UpdateOverlay)
    OSTREL_METHODS(AnchorRoutine)
}

// A component can be pure data: this one lists a single field and no methods, like GripJoints and
// ZoomPoint further down.
OSTREL_CLASS(Game::LimbAnchor, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(reference)
}

OSTREL_CLASS(Game::BreakableJoint, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(joints, breakForce)
    OSTREL_METHODS(Start)
}

// Launch and EjectRider are also method names in LaunchController. The class named in the entry's
// head tells them apart.
OSTREL_CLASS(Game::LaunchVehicle, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(rider, wheelJoints, chassis, runFactor, motorSpeed, motor, riderLayer, vehicleLayer, seatProbeA, seatProbeB)
    OSTREL_FIELDS(armed, riderSpawner, riderIndex, parts, pushPoints, gripsAttached, gripAnchorBody, gripsToAnchor, launcherMode, scoredParts)
    OSTREL_FIELDS(collisionFlag, riderLeftSeat, riderCount, groundImpactLatch)
    OSTREL_CTOR()
    OSTREL_METHODS(Start, SetRiderCollisionIgnored, ResetVehicle, SeatRider, AttachRiderGrips, Launch, MotorTimeout, SetMotors, Update, EjectRider, OnCollisionEnter2D, GroundImpactRearm, PreviousRider, NextRider, DestroyVehicle, CountScoredParts, ClearCollisionFlag)
}

OSTREL_CLASS(Game::GripJoints, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(joints)
}

// endedAttempts stands alone after the methods. The position of a list within the entry does not
// change which class its names belong to.
OSTREL_CLASS(Game::GameSession, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(launchPrompt, countdownText, launchController, inFlightPanel, coinText, vehicleSelect, challenge, resultsPanel, badgeText, badge)
    OSTREL_FIELDS(blinkingRenderer, menuButtons, firstSelectionPending, Instance)
    OSTREL_CTOR()
    OSTREL_METHODS(Start, BadgeDelay, SetLaunchPromptVisible, ShowCountdown, HideCountdown, ShowInFlightPanel, HideInFlightPanel, RestartLevel, EndAttempt)
    OSTREL_METHODS(ShowResults, AfterInterstitial, Update, Retry, Pause, Resume, RefreshCoinsAndFlags, ShowCoins, ShowUnlockBadge, RefreshLevelSelect)
    OSTREL_METHODS(RefreshAfterSelect, HideBanner, ReloadScene, OpenMoreGames)
    OSTREL_FIELDS(endedAttempts)
}

OSTREL_CLASS(Game::HudPanel, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(animator)
    OSTREL_METHODS(Awake, Start, Begin, Show, OpenHome)
}

OSTREL_CLASS(Game::AnimatedPanel, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(animator)
    OSTREL_METHODS(Start, Begin, Replay, Show, PlayHide, Deactivate, StopAnimator)
}

OSTREL_CLASS(Game::AnimatorRebinder, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(animator)
    OSTREL_METHODS(Awake, Play, Reset)
}

// Each line keeps its own lastValue beside pointsPerUnit and lineIndex, so it carries state and
// not only settings.
OSTREL_CLASS(Game::ScoreLine, System::Object, Serializable)
{
    OSTREL_FIELDS(pointsPerUnit, lastValue, lineIndex)
}

// Six fields end in Line and are listed one by one, and there is also a single field named lines.
// A seventh line would need its own name in this list.
OSTREL_CLASS(Game::ScoreBoard, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(resultsPanel, scoreText, bestText, damagePoints, coinLine, damageLine, airTimeLine, flipsLine, severeHitsLine, partsLine)
    OSTREL_FIELDS(settings, levelBest, overallBest, lines, coins, score, Instance)
    OSTREL_METHODS(Start, AddDamagePoints, HasDamagePoints, ResetAttempt, ScoreAttempt, ScoreDamage, ScoreAirTime, ScoreStat2, ScoreStat3, ScoreStat4)
    OSTREL_METHODS(SaveLevelBest, ShowLines, CollectLines)
    OSTREL_FIELDS(scoredAirTime, scoredSevereHits, scoredFlips, scoredParts, scoredAttempts)
}

OSTREL_CLASS(Game::ResultsPanel, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(animator, resultTexts, watchButton, bonusObject, bonusText, doubledText, reward, bonusTaken)
    OSTREL_METHODS(Start, Update, ShowLines, Show, Freeze, WatchVideo, OnVideoResult, GrantBonus, ResetBonus, Hide, ResetAnimator)
}

// Its three field names, description, reward and target, appear again in RewardCalculator, which
// also has a field named state.
OSTREL_CLASS(Game::RewardState, System::Object)
{
    OSTREL_FIELDS(description, reward, target)
}

OSTREL_CLASS(Game::RewardCalculator, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(panel, description, progressLine, reward, target, progress, kind, state, completedPending, Instance)
    OSTREL_CTOR()
    OSTREL_METHODS(Start, RollBonus, ShowChallenge, ShowRewards, UpdateProgress, ClearDisplay, ShowPanel, ShowPanelTimed, HidePanelLater)
}

OSTREL_CLASS(Game::ChallengePanel, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(animator, rewardText, descriptionText, progressText, doneColor)
    OSTREL_METHODS(Start, Begin, ResetColours, SetDoneColour, ShowLine, Show, ShowAgain, Hide, Deactivate, StopAnimator)
}

// SlowMotion and SlowMotionRamp are independent components, each with its own Instance and its own
// Trigger. Check which of the two a caller uses before changing either.
OSTREL_CLASS(Game::SlowMotion, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(active, startCount, triggerCount, duration, slowScale, normalScale, Instance)
    OSTREL_METHODS(Awake, Trigger, Hold, Update)
}

// Fields and methods alternate twice here, so the entry has to be read to its end to see all the
// members.
OSTREL_CLASS(Game::SlowMotionRamp, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(freeze, delay, shakeMagnitude, panel, trigger)
    OSTREL_METHODS(Awake, Trigger, Update)
    OSTREL_FIELDS(Instance, shake)
    OSTREL_METHODS(FreezeLater, Shake)
}

OSTREL_CLASS(Game::CameraZoom, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(zoomCamera, zoomSize, savedSize, zoomPosition, savedPosition, zoomingIn, zoomingOut, speed, follow, zoomButton)
    OSTREL_FIELDS(backButton)
    OSTREL_CTOR()
    OSTREL_METHODS(Start, SetZoomTarget, ZoomIn, ZoomOut, Update, IsNear, FinishZoomOut)
}

OSTREL_CLASS(Game::ZoomPoint, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(focus, cameraSize)
}

OSTREL_CLASS(Game::SmoothFollower, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(target, speed)
    OSTREL_METHODS(Update)
}

OSTREL_CLASS(Game::OffsetFollower, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(target, direction)
    OSTREL_METHODS(Start)
}

OSTREL_CLASS(Game::FrameRotator, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(step, rotating)
    OSTREL_CTOR()
    OSTREL_METHODS(Enable, Disable, Update)
}

OSTREL_CLASS(Game::BackgroundFitter, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(keepWidth, keepHeight, scaleX, scaleY)
    OSTREL_METHODS(Start, FitLater, Fit)
}

// Lists the same three fields as VerticalClamp but also has Start and Layout. VerticalClamp has
// Update alone.
OSTREL_CLASS(Game::ScreenAnchor, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(target, lowerLimit, upperLimit)
    OSTREL_METHODS(Start, Layout, Update)
}

OSTREL_CLASS(Game::VerticalClamp, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(target, lowerLimit, upperLimit)
    OSTREL_METHODS(Update)
}

// The spawners have no common base class: PropSpawner, RandomSpawner and SpawnedEffect each derive
// from MonoBehaviour and list their own members. Only the first and the last of them have a pool
// and a poolSize.
OSTREL_CLASS(Game::PropSpawner, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(spawnPoints, propPrefab, poolSize, pool, timer, interval)
    OSTREL_METHODS(Start, Spawn, Clear, Update, PlaceOne)
    OSTREL_FIELDS(Instance)
}

OSTREL_CLASS(Game::RandomSpawner, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(prefab, timer, origin, count, spawned)
    OSTREL_CTOR()
    OSTREL_METHODS(Start, Update, SpawnOne, Clear)
    OSTREL_FIELDS(Instance)
}

OSTREL_CLASS(Game::SpawnedEffect, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(prefab, pool, poolSize)
    OSTREL_METHODS(Awake, Fill, SpawnAt)
}

OSTREL_CLASS(Game::ParticleToggler, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(particles)
    OSTREL_METHODS(OnEnable, Clear, Update)
}

OSTREL_CLASS(Game::ParticleAttach, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(wheelJoint, particles, probePoint, groundLayer, detached)
    OSTREL_METHODS(Start, Update, DropLater)
}

OSTREL_CLASS(Game::ParentHelper, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(watchFirst, firstHolder, secondHolder, detached)
    OSTREL_METHODS(Start, Reset, Update, IsDetached, SpawnEffect)
}

OSTREL_CLASS(Game::KinematicMover, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(speed, body, target, direction)
    OSTREL_METHODS(Start, FixedUpdate, OnCollisionEnter2D)
}

OSTREL_CLASS(Game::ExplosiveProp, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(explosion, threshold)
    OSTREL_METHODS(Start, OnCollisionEnter2D, Explode, Update)
}

// One field and one method. The field explosion is also listed in ExplosiveProp, which has Explode
// where this class has Detonate.
OSTREL_CLASS(Game::Detonator, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(explosion)
    OSTREL_METHODS(Detonate)
}

OSTREL_CLASS(Game::SkinSpriteSetter, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(sprites, partPrefab, anchor)
    OSTREL_CTOR()
    OSTREL_METHODS(Awake, SetSkin)
}

OSTREL_CLASS(Game::SortingOrderSetter, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(renderers)
    OSTREL_METHODS(Start)
}

OSTREL_CLASS(Game::RandomSoundPlayer, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(ambientClips, startClips, audioSource)
    OSTREL_CTOR()
    OSTREL_METHODS(Start, PlayAmbient)
}

// The sprite, key and price listed here appear again as fields of SkinItem, so a change to one of
// them concerns both classes.
OSTREL_CLASS(Game::SkinItemRecord, System::Object, Serializable)
{
    OSTREL_FIELDS(sprite, key, price)
}

OSTREL_CLASS(Game::LevelSelect, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(root, container, items, records, animator, closing, Instance)
    OSTREL_METHODS(Start, OnDestroy, RefreshAll, Show, Close, FinishClose, CountAffordable)
}

// Has no fields, only FinishClose, a name that LevelSelect also lists.
OSTREL_CLASS(Game::LevelSelectCloser, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(FinishClose)
}

OSTREL_CLASS(Game::SkinItem, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(key, sprite, image, price, nameText, priceText, buyButton, selectButton, unlocked, plainFigure, listening)
    OSTREL_METHODS(Setup, Refresh, Buy, Select, IsAffordableLocked)
}

OSTREL_CLASS(Game::PageLayout, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(container, stageButtons, coinText, sprites, keys, prices, count, Instance)
    OSTREL_METHODS(Start, ShowCoins, Wait)
}

// This entry can be checked against GameAudio.h: ten instance fields in the order of their
// declaration, then the static Instance, which uses the same macro. OSTREL_CTOR() goes with the
// _ctor that the header defines. Methods written inline there, such as MusicSwitched, are listed
// like the others.
OSTREL_CLASS(Game::GameAudio, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(musicSource, effectsSource, clipNames, clipsByName, clipList, clipsPending, lastEffect, repeatTimer, effectsOn, musicOn)
    OSTREL_FIELDS(Instance)
    OSTREL_CTOR()
    OSTREL_METHODS(Start, OnDestroy, LoadClips, ClipNamed, ApplyMusicVolume, ApplyEffectsVolume, MusicSwitched)
    OSTREL_METHODS(EffectsSwitched, RefreshEffects, PlayMusic, StopMusic, PauseMusic, PlayEffect, PlayEffectNamed)
    OSTREL_METHODS(PlayEffectClip, PlayOnce, MuteAll, MuteEverything, UnmuteAll, Update)
}

// The class declares no _ctor, so its entry has no OSTREL_CTOR.
OSTREL_CLASS(Game::ToggleSprite, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(sprites, image)
    OSTREL_METHODS(SetState)
}

// A component of its own beside GameAudio, with separate mute flags, audio sources and clips. The
// flags soundMuted and musicMuted are listed once more in ImpactSounds, so three classes hold
// sound state of their own.
OSTREL_CLASS(Game::SoundToggle, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(soundMuted, musicMuted, toggleSprites, audioSources, clip1, clip2, clip3, clip4, clip5, clip6)
    OSTREL_FIELDS(clip7, Instance)
    OSTREL_METHODS(Start, ApplyMute, ToggleSound, ToggleMusic, ShowSoundState, PlayOn, PlaySound1, PlaySound2, PlaySound3, PlaySound4, PlaySound5, PlayPurchaseSound, PlayEffectSound, StopEffectSound)
}

OSTREL_CLASS(Game::ImpactSounds, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(clipSet1, clipSet2, clipSet3, pickupClip, coinClip, audioSources, musicMuted, soundMuted, Instance)
    OSTREL_METHODS(Start, PlayFrom, PlayLimbImpact, PlaySevereImpact, PlayDetachSound, PlayPickupSound, PlayCoinSound)
}

OSTREL_CLASS(Game::AppOpenAdManager, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(currentAdUnitId, primaryAdUnitId, secondaryAdUnitId, fallbackInUse, loadedAd, showing, loadTime, retryRoutine)
    OSTREL_CTOR()
    OSTREL_METHODS(Start, IsAdAvailable, LoadAd, OnAdLoaded, RetryLoad, IsOffline, OnApplicationPause, ShowAd, OnAdOpened,
        OnAdClosed, OnAdFailedToShow, OnAdImpression, OnAdPaid, IsShowing)
}

// Shares six field names with DailyRewardPanel, from popupHost to rewardMaximum, and the methods
// ShowRewardPopup, OnPopupClosed and ClosePopup. The two have no common base in these tables, so a
// change to the popup handling of one does not reach the other.
OSTREL_CLASS(Game::RewardTimerPanel, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(giftButton, label, windowStartText, windowEndText, windowStartTicks, windowEndTicks, nowTicks, remainingTicks, remainingMilliseconds, timeKnown)
    OSTREL_FIELDS(waitingCountdownOn, readyCountdownOn, giftsText, popupHost, popupShade, animatedObject, animator, rewardMinimum, rewardMaximum)
    OSTREL_CTOR()
    OSTREL_METHODS(Start, FetchTime, OnTimeFetched, Update, TickReady, TickWaiting, SetDisabledText, SetEnabledText)
    OSTREL_METHODS(OnGiftClicked, OnGiftVideoResult, ShowRewardPopup, OnPopupClosed, ClosePopup, ScheduleReminder)
}

OSTREL_CLASS(Game::DailyRewardPanel, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(label, claimButton, progressImage, periodHours, periodMinutes, periodSeconds, claimTicks, periodTicks, remainingTicks, fill)
    OSTREL_FIELDS(timerOn, timerDone, popupHost, popupShade, animatedObject, animator, rewardMinimum, rewardMaximum)
    OSTREL_CTOR()
    OSTREL_METHODS(Start, FetchTime, SetReady, SetWaiting, OnClaimClicked, CheckDay, ComputeRemaining, Update)
    OSTREL_METHODS(ShowRewardPopup, OnPopupClosed, ClosePopup, ClearNotifications)
}

// An event takes three names here: the field, such as Opened, and the accessors add_Opened and
// remove_Opened. A new event needs all three.
OSTREL_CLASS(Game::PopupEvents, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(box, content1, content2, content3, content4, amountText, playTrigger, backdrop, closeButton, busy)
    OSTREL_FIELDS(Opened, Closed)
    OSTREL_METHODS(Show, Hide, OpenRoutine, add_Opened, remove_Opened, add_Closed, remove_Closed)
}

// Only methods are listed, with no field and no constructor, so this entry shows no state kept
// between calls.
OSTREL_CLASS(Game::RewardTimes, System::Object, Sealed)
{
    OSTREL_METHODS(ParseDuration, RewardAmount)
}

OSTREL_CLASS(Game::HomeScreen, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(pausePanel, firstLaunch, menuRoot, menuButtons, secondaryPanel, transitionPanel, Instance, PanelOpen)
    OSTREL_METHODS(Start, SetVisible, OpenPanel, ClosePanel, Resume, Quit, RunAfter, DelayedTap, Play, CheckPromo, InterstitialClosed)
}

// The one entry with OSTREL_CCTOR, which names a static constructor. In .NET terms such a
// constructor runs once for the type and not once for each object, whereas OSTREL_CTOR stands for
// the constructor of an object.
OSTREL_CLASS(Game::UiListItemModel, System::Object, Sealed)
{
    OSTREL_FIELDS(ResourcePrefix, PrefabNames)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(ResourcePath)
}

// The shared object is offered through the getter get_Instance over the field s_Instance, whereas
// many other entries list a plain Instance field.
OSTREL_CLASS(Game::UiListItemFactory, System::Object)
{
    OSTREL_FIELDS(items, s_Instance)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Instance, GetScreen)
}

// Screens and popups have separate stacks and separate methods: OpenScreen, BackTo, Back,
// ReplaceTop and TopScreen for the one, OpenPopup, ClosePopupsTo, ClosePopup and TopPopup for the
// other. Only CloseAll is named for neither.
OSTREL_CLASS(Game::UiListController, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(backgroundLayer, activeLayer, popupLayer, screenStack, popupStack, Instance)
    OSTREL_METHODS(Awake, OnDestroy, OpenScreen, BackTo, Back, ReplaceTop, TopScreen, OpenPopup, ClosePopupsTo, ClosePopup, TopPopup, CloseAll)
}

OSTREL_CLASS(Game::UiListOrdering, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(view, target)
    OSTREL_METHODS(Awake, AttachTo, Detach, Show, Hide)
}

// Matches SkinCoinShopPopup name for name in fields and methods. They are still two classes, each
// with its own Instance, so a member added to one must be added to the other if both are to stay
// alike.
OSTREL_CLASS(Game::CoinShopPopup, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(popupRoot, animator, coinsText, contentPanel, Instance, shownKey, shownPrice, shownMissing)
    OSTREL_METHODS(Awake, OnDestroy, RefreshCoins, Show, Hide, ResetTriggers)
}

OSTREL_CLASS(Game::SkinCoinShopPopup, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(popupRoot, animator, coinsText, contentPanel, Instance, shownKey, shownPrice, shownMissing)
    OSTREL_METHODS(Awake, OnDestroy, RefreshCoins, Show, Hide, ResetTriggers)
}

// The numbering is uneven. Show, Hide and Reset exist for panels 1 to 3 and there are three
// animators, but only two panel fields and two coin texts.
OSTREL_CLASS(Game::MenuPanels, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(panel1, panel2, animator1, animator2, animator3, coinsText1, coinsText2, Instance)
    OSTREL_METHODS(Awake, OnDestroy, Start, RefreshCoins, ShowPanel1, ShowPanel2, ShowPanel3, HidePanel1, HidePanel2, HidePanel3, ResetPanel1, ResetPanel2, ResetPanel3)
}

OSTREL_CLASS(Game::MenuButtons, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(popupPanel, pulseObject, picture, closeButton, spareButton, openButton, pictureButton, shownItem, pulseTween)
    OSTREL_METHODS(Awake, CheckPromo, ShowPromo, HidePanel, OpenPromoTarget, Update, OnDisable)
}

OSTREL_CLASS(Game::SpriteFrameAnimator, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(image, playing, frameTime, nextFrameTime, frameIndex, frames, Instance)
    OSTREL_CTOR()
    OSTREL_METHODS(Awake, OnDestroy, OnEnable, OnDisable, SetPlaying, Update)
}

OSTREL_CLASS(Game::EffectOnEvents, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(particles, triggered)
    OSTREL_METHODS(OnCollisionEnter2D, StopSound)
}

// Instance is the only field, so the entry shows no stored scale or size. Width, height and factor
// are all methods.
OSTREL_CLASS(Game::CanvasAspectScaler, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(Instance)
    OSTREL_METHODS(Awake, OnDestroy, Start, MatchFor, CanvasWidth, CanvasHeight, ScaleFactor)
}

OSTREL_CLASS(Game::KeyedIntEntry, System::Object, Serializable)
{
    OSTREL_FIELDS(name, value)
}

// Keeps lastValue beside the entries, so the table component has state of its own besides its
// KeyedIntEntry data.
OSTREL_CLASS(Game::KeyedIntTable, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(entries, lastValue)
    OSTREL_METHODS(Lookup)
}

OSTREL_CLASS(Game::PromoRecord, System::Object)
{
    OSTREL_FIELDS(field1, field2, field3, field4, imageBase64, fallbackTexture)
    OSTREL_METHODS(GetTexture)
}

// get_Item and get_Count are the accessors of an indexer and a count, the same pair that GameAudio
// uses on its lists to walk from 0 to the count.
OSTREL_CLASS(Game::PromoRecordList, System::Object)
{
    OSTREL_FIELDS(number, records)
    OSTREL_METHODS(get_Item, get_Count)
}

// With two constructors the bare macro would not say which is meant, so each is given with its
// signature: one without arguments, and one taking two strings and a component.
OSTREL_CLASS(Game::NotificationAction, System::Object)
{
    OSTREL_FIELDS(identifier, title, foreground, targetObjectName, targetMethodName)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*, System::String*, LudexEngine::Component*))
}

// Sending and scheduling each come in three forms: the plain one, one ending in After and one
// ending in WithNewId. All are listed under different names, so none needs a signature.
OSTREL_CLASS(Game::LocalNotifications, System::Object, Sealed)
{
    OSTREL_METHODS(Send, SendAfter, SendWithNewId, Schedule, ScheduleAfter, ScheduleWithNewId, Cancel, CancelAll,
        BundleIdentifier, ClearShown, SwapRedBlue, RepeatUnit)
}

// Cancel and CancelAll are also methods of LocalNotifications. This class is a component without
// fields, while that one is a sealed plain object.
OSTREL_CLASS(Game::NotificationScheduler, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(SendSimple, SendWithIcon, SendWithActions, SendRepeating, Cancel, CancelAll, OnAction)
}

OSTREL_CLASS(Game::LeaderboardService, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(leaderboardId, Instance)
    OSTREL_CTOR()
    OSTREL_METHODS(Awake, Start, OnDestroy, Authenticate, ReportScore, ShowLeaderboard, IgnoreResult)
}

OSTREL_CLASS(Game::VersionLabel, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(text)
    OSTREL_METHODS(Start, OnLeaderboardButton)
}

// IsLoaded has both a getter and a setter here, unlike ScreenId in UiListItem. The field behind a
// property need not share its name, and the one listed here is loaded.
OSTREL_CLASS(Game::WebPageView, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(webView, pageAddress, frame, loaded, Instance)
    OSTREL_METHODS(Start, LoadPage, LoadLocalPage, OnPageFinished, OnPageError, Show, Hide, Reload, get_IsLoaded,
        set_IsLoaded, FirstRunWeekOld, FormatFirstRunTime)
}

OSTREL_CLASS(Game::OpenUrlButton, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Open)
}

OSTREL_CLASS(Game::FeaturedPromoPanel, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(popupRoot, picture, shownItem)
    OSTREL_METHODS(OnEnable, ShowRandom, RandomIndex, ShowItem, Close, OnClick, HideBanner)
}

OSTREL_CLASS(Game::ImpactEffects, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(firstSpawner, secondSpawner, Instance)
    OSTREL_METHODS(Awake, PlayPrimary, PlaySecondary)
}

OSTREL_CLASS(Game::EffectTrigger, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(spawner, Instance)
    OSTREL_METHODS(Awake, PlayAt)
}

OSTREL_CLASS(Game::ExplosionEffect, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(particles, audioSource, circle, growing, maximumRadius)
    OSTREL_METHODS(Explode, DestroyLater, Update)
}

OSTREL_CLASS(Game::EffectActivator, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(panel, text, Instance)
    OSTREL_METHODS(Awake, Show)
}

OSTREL_CLASS(Game::VehicleRelauncher, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(vehicle)
    OSTREL_METHODS(Relaunch, LaunchLater)
}

OSTREL_CLASS(Game::SpawnAtPosition, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(zoomPointPrefabs, chosenIndex, cameraZoom)
    OSTREL_METHODS(Start)
}

// UiEventHandlerA to UiEventHandlerE have empty bodies but remain five distinct delegate types.
// Their base, MulticastDelegate, can hold several targets, which are called in the order they were
// added.
OSTREL_CLASS(Game::UiEventHandlerA, System::MulticastDelegate, Sealed)
{
}

OSTREL_CLASS(Game::UiEventHandlerB, System::MulticastDelegate, Sealed)
{
}

OSTREL_CLASS(Game::UiEventHandlerC, System::MulticastDelegate, Sealed)
{
}

OSTREL_CLASS(Game::UiEventHandlerD, System::MulticastDelegate, Sealed)
{
}

OSTREL_CLASS(Game::UiEventHandlerE, System::MulticastDelegate, Sealed)
{
}

// The one entry with OSTREL_IMPLEMENTS, which has a line for each interface. The five pointer
// interfaces match the five OnPointer methods, and there are also five handler fields and five
// Raise methods. A further pointer event would need its interface and its method listed here.
OSTREL_CLASS(Game::UiEventRelay, LudexEngine::MonoBehaviour)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerClickHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerDownHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerUpHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerEnterHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerExitHandler)
    OSTREL_FIELDS(parameter, handlerA, handlerB, handlerC, handlerD, handlerE)
    OSTREL_METHODS(Get, RaiseFirst, RaiseSecond, RaiseThird, RaiseFourth, RaiseFifth, OnPointerClick, OnPointerDown, OnPointerUp, OnPointerEnter, OnPointerExit)
    OSTREL_METHODS(GetTrigger, AddClick, AddValueListener, AddTrigger)
}

// UiClickBinding, UiValueBinding and UiTriggerBinding have the same outline, one callback field
// and one Run method, but are separate sealed types. None of them derives from a shared base in
// these tables.
OSTREL_CLASS(Game::UiClickBinding, System::Object, Sealed)
{
    OSTREL_FIELDS(callback)
    OSTREL_METHODS(Run)
}

OSTREL_CLASS(Game::UiValueBinding, System::Object, Sealed)
{
    OSTREL_FIELDS(callback)
    OSTREL_METHODS(Run)
}

OSTREL_CLASS(Game::UiTriggerBinding, System::Object, Sealed)
{
    OSTREL_FIELDS(callback)
    OSTREL_METHODS(Run)
}

OSTREL_CLASS(Game::PromoAppearEffect, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(duration, elapsed, playing)
    OSTREL_CTOR()
    OSTREL_METHODS(Play, Update)
}

// DelayedAction is also listed in PromoFeed. Here again each class has its own method under that
// name.
OSTREL_CLASS(Game::PromoPanel, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(ownImage, childImage, button, appearEffect, shownItem, displayTime, nextSwitchTime, switchPending)
    OSTREL_CTOR()
    OSTREL_METHODS(Awake, OnEnable, OnDisable, Update, ShowNext, Show, OnListChanged, OnClick, StartFrameAnimator,
        DelayedAction)
}

OSTREL_CLASS(Game::PromoButton, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(button)
    OSTREL_METHODS(Awake, OnClick)
}

OSTREL_CLASS(Game::PromoItemView, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(image, button, caption, shownItem)
    OSTREL_METHODS(Awake, SetItem, Clear, OnClick)
}

// The one entry whose base is another game class. Members of the base are not repeated: screenId,
// holder, get_ScreenId and Init stand only under UiListItem, as do the four virtual methods. A
// member moved between the two classes has to move between the two entries as well.
OSTREL_CLASS(Game::PromoList, Game::UiListItem)
{
    OSTREL_FIELDS(itemTemplate, closeButton, loadingImage, sideImageA, sideImageB, content, views, Instance)
    OSTREL_CTOR()
    OSTREL_METHODS(Awake, OnEnable, Populate, SetImageSize, OnClose, Subscribe)
}
