// The game's open literals in one place: preference keys, event keys, scene names, resource
// folders, tags, layers, animator parameters, interface texts and other settings. The game's
// scripts and the content builder both read them from here.
#pragma once

#include <cstdint>

namespace GameLiterals
{
    // ---- preference keys ----------------------------------------------------------------------
    namespace Prefs
    {
        // PlayerData, in row order.
        constexpr const char* kPlayerName = "player_name";         // 1, string
        constexpr const char* kPlayerLevel = "player_level";       // 2, int, default 1
        constexpr const char* kPlayerTag = "player_tag";           // 3, string
        constexpr const char* kStatA = "stat_a";                   // 5
        constexpr const char* kStatB = "stat_b";                   // 6
        constexpr const char* kStatC = "stat_c";                   // 7
        constexpr const char* kItemValuePrefix = "item_value_";    // 8, + name
        constexpr const char* kCredit = "credit";                  // 9, clamped at 0
        constexpr const char* kStatD = "stat_d";                   // 10
        constexpr const char* kStatE = "stat_e";                   // 11
        constexpr const char* kLastSeen = "last_seen";             // 12, string
        constexpr const char* kStatF = "stat_f";                   // 13
        constexpr const char* kFloatSetting = "float_setting";     // 14, float, default 0.5
        constexpr const char* kStatG = "stat_g";                   // 15, default 1
        constexpr const char* kStatH = "stat_h";                   // 16
        constexpr const char* kMusicOn = "music_on";               // 17, bool, default true
        constexpr const char* kEffectsOn = "effects_on";           // 18, bool, default true
        constexpr const char* kFlagA = "flag_a";                   // 19, bool, default false
        constexpr const char* kFlagB = "flag_b";                   // 20, bool, default true
        constexpr const char* kStatI = "stat_i";                   // 21
        constexpr const char* kAdsOff = "ads_off";                 // 22
        constexpr const char* kStatJ = "stat_j";                   // 23
        constexpr const char* kStatK = "stat_k";                   // 24
        constexpr const char* kNamedValuePrefix = "named_value_";  // 25, + name
        constexpr const char* kStatL = "stat_l";                   // 26
        constexpr const char* kStatM = "stat_m";                   // 27, default -1
        constexpr const char* kStatN = "stat_n";                   // 28, default 1
        constexpr const char* kProfileText = "profile_text";       // 29, string
        constexpr const char* kLivesA = "lives_a";                 // 30, clamped at 0, default 1
        constexpr const char* kLivesB = "lives_b";                 // 31, clamped at 0, default 1

        constexpr const char* kPlayerNameDefault = "Stuntman";
        constexpr const char* kProfileTextDefault = "default";

        constexpr const char* kCoins = "coins";
        constexpr const char* kUnloadedCoinsLog = "The coin balance was never loaded; the stored one is kept";
        constexpr const char* kGifts = "gifts";
        constexpr const char* kChallengesDone = "challenges_done";  // GameData counter A
        constexpr const char* kItemsBought = "items_bought";        // counter B
        constexpr const char* kSkinsBought = "skins_bought";        // counter C
        constexpr const char* kBonusesTaken = "bonuses_taken";      // counter D

        constexpr const char* kMusicMuted = "music_muted";
        constexpr const char* kSoundMuted = "sound_muted";
        constexpr const char* kDailyClaimText = "daily_claim_text";
        constexpr const char* kDailyClaimDay = "daily_claim_day";
        constexpr const char* kFirstLaunchDone = "first_launch_done";
        constexpr const char* kUnlockSuffix = "_unlocked";
        constexpr const char* kUnlockAll = "unlock_all";
        constexpr const char* kLevelBestSuffix = "_best";
        constexpr const char* kOverallBest = "overall_best";
        constexpr const char* kSelectedVehicle = "selected_vehicle";
        constexpr const char* kFirstRunTime = "first_run_time";
    }

    constexpr int32_t kFirstLaunchCoins = 2000;
    constexpr int32_t kGiftsDefault = 10;

    // ---- messenger event keys -----------------------------------------------------------------
    namespace Events
    {
        constexpr const char* kPromoListChanged = "PromoListChanged";
        constexpr const char* kFeaturedPromosChanged = "FeaturedPromosChanged";
        constexpr const char* kPromoAvailabilityChanged = "PromoAvailabilityChanged";
        constexpr const char* kProgressChanged = "ProgressChanged";
        constexpr const char* kFloatSettingChanged = "FloatSettingChanged";
        constexpr const char* kCreditSpent = "CreditSpent";
    }

    // Messenger error texts: key, the registered handler's type, the offered handler's type.
    constexpr const char* kListenerAddMismatch =
        "Attempting to add listener with inconsistent signature for event type %s. Current listeners have type %s "
        "and listener being added has type %s";
    constexpr const char* kListenerRemoveMismatch =
        "Attempting to remove listener with inconsistent signature for event type %s. Current listeners have type %s "
        "and listener being removed has type %s";
    constexpr const char* kBroadcastMismatchPrefix = "Broadcasting message with wrong signature: ";

    // ---- progress model -----------------------------------------------------------------------
    namespace Progress
    {
        constexpr const char* kDefaultCode = "base";
        constexpr int32_t kFirstNumber = 7;
        constexpr int32_t kSecondNumber = 26;
        constexpr const char* kItemNameFormat = "item%d";
        constexpr const char* kCountNameFormat = "entry%d";
        // MapCode: the model's second text against these gives the result of the same index.
        constexpr const char* kCodes[5] = {"a", "b", "c", "d", "e"};
        constexpr const char* kCodeResults[5] = {"alpha", "beta", "gamma", "delta", "epsilon"};
    }

    // ---- scenes and resources -----------------------------------------------------------------
    namespace Scenes
    {
        constexpr const char* kLoading = "Loading";
        constexpr const char* kMenu = "Menu";
        constexpr const char* kStage = "Stunt";
        constexpr const char* kStagePath = "Assets/Scenes/Stunt.scene";  // the content builder's first scene
        constexpr const char* kLoaderFirst = "Loading";
        constexpr const char* kLoaderSecond = "Menu";
        constexpr const char* kLoaderAsync = "Stunt";
        constexpr const char* kLoaderLabel = "scenes";
    }

    // The shared music and effects player: its two sources' child paths and the clip names of
    // the music and effect ids, in id order.
    namespace Audio
    {
        constexpr const char* kMusicSourcePath = "Music";
        constexpr const char* kEffectsSourcePath = "Effects";
        constexpr const char* kMusic[] = {"Theme", "Launch"};
        constexpr const char* kEffects[] = {"Impact", "Coin", "Launch"};
    }

    namespace Resources
    {
        constexpr const char* kAudioFolder = "Audio";
        constexpr const char* kFramesFolder = "Frames";
        constexpr const char* kScreensFolder = "Screens/";
        constexpr const char* kScreenHolder = "Screens/Holder";
        constexpr const char* kBootstrapPrefab = "AppBootstrap";
        constexpr const char* kPromoFeed = "PromoFeed";
        // The sprite catalog's other accessors: a fixed sprite (also the cached one), named sprites under a
        // folder (and the cached list of them all), numbered ones, and prefabs whose sprite is taken.
        constexpr const char* kCatalogFixed = "Sprites/Default";
        constexpr const char* kCatalogFolder = "Sprites";
        constexpr const char* kCatalogPrefix = "Sprites/";
        constexpr const char* kCatalogNumbered = "Sprites/Item";
        constexpr const char* kCatalogPrefabs = "Prefabs/";
    }

    // The menu screens by id (0 is no screen): each screen's prefab under the screens folder and
    // the name of its copy; its holder's copy adds the suffix.
    namespace Screens
    {
        constexpr int kCount = 10;
        constexpr const char* kNames[kCount] = {"None", "Home", "Stages", "Shop", "Skins", "Settings", "CoinShop",
            "DailyReward", "TimedReward", "Promotions"};
        constexpr const char* kHolderSuffix = "Holder";
    }

    constexpr const char* kCanvasObjectName = "MainCanvas";
    constexpr const char* kStoreAddress = "https://example.com/store";
    constexpr const char* kScreenshotFileName = "/screenshot.png";
    constexpr const char* kScreenshotLog = "Screenshot saved: ";
    constexpr const char* kCoroutineRunnerRoutine = "RunAfterRoutine";

    // ---- tags, layers, animator parameters ----------------------------------------------------
    namespace Tags
    {
        constexpr const char* kPlayer = "Player";
        constexpr const char* kGround = "Ground";
        constexpr const char* kHazard = "Hazard";
        constexpr const char* kVehicle = "Vehicle";
        constexpr const char* kProp = "Prop";
    }
    namespace Layers
    {
        constexpr const char* kRagdoll = "Ragdoll";
        constexpr const char* kVehicle = "Vehicle";
        constexpr const char* kGround = "Ground";
        constexpr const char* kProps = "Props";
        // The layer slots the content builder gives these names (scripts look them up by name).
        constexpr int kRagdollIndex = 8;
        constexpr int kVehicleIndex = 9;
        constexpr int kGroundIndex = 10;
        constexpr int kPropsIndex = 11;
        // The rider and vehicle layers as the decimal text limbs and projectiles compare layer numbers with.
        constexpr const char* kRiderText = "8";
        constexpr const char* kVehicleText = "9";
    }
    namespace AnimatorParams
    {
        constexpr const char* kShow = "Show";
        constexpr const char* kHide = "Hide";
        constexpr const char* kPulse = "Pulse";
        constexpr const char* kCount = "Count";
        constexpr const char* kReplay = "Replay";
    }

    // ---- stage dressing ---------------------------------------------------------------------
    namespace Stage
    {
        // Where a skin's part goes under the figure.
        constexpr const char* kSkinAnchorPath = "Body/SkinAnchor";
        // The ambient sound's repeated call, by name.
        constexpr const char* kAmbientMethod = "PlayAmbient";
        // The number panel's text.
        constexpr const char* kNumberFormat = "+%d";
    }

    // ---- the attempt ------------------------------------------------------------------------
    namespace Attempt
    {
        constexpr const char* kLaunchLog = "Launch with power ";
        // Limbs whose upper free limit is raised by 15, 20 and 30 degrees.
        constexpr const char* kWideLimbs[3] = {"ArmFront", "ArmBack", "Head"};
        // The limb whose child under the path takes the skin colour too.
        constexpr const char* kSecondTintLimb = "Head";
        constexpr const char* kSecondTintPath = "Face";
        // The vehicle items' keys, in the order of LevelObjectSelector.KeyToIndex (1 to 10).
        constexpr const char* kVehicleKeys[10] = {"cart", "buggy", "scooter", "rocket", "sled", "truck", "bike",
            "cannon", "catapult", "plane"};
        constexpr const char* kActivatorFormat = "x%d";
    }

    // ---- the attempt's end: results, challenge, game manager --------------------------------
    namespace Results
    {
        // "points separator1 value separator2 label suffix".
        constexpr const char* kSeparator1 = " (";
        constexpr const char* kSeparator2 = " ";
        constexpr const char* kSuffix = ")";
        constexpr const char* kAirTimeLabel = "Air Time";
        constexpr const char* kCountLabel = "Severe Hits";
        constexpr const char* kFlipsLabel = "Flips";
        constexpr const char* kBestLabel = "Best";
        constexpr const char* kBestSeparator = ": ";
        constexpr const char* kScoreReset = "0";
        constexpr const char* kScoreLog = "Scoring the attempt; score so far: ";
        constexpr const char* kOpenBool = "Open";
        constexpr const char* kCloseTrigger = "Close";
        constexpr const char* kCloseBool = "Closed";
        constexpr const char* kRebinderName = "Play";
        // The E key shows the results again.
        constexpr int32_t kResultsKey = 101;
        constexpr float kBadgeDelaySeconds = 1.0f;
    }

    namespace Challenge
    {
        constexpr const char* kLabels[3] = {"Land", "Do", "Stay in the air for"};
        constexpr const char* kSeparator = " ";
        constexpr const char* kSecondsLabel = "Air Time";
        constexpr const char* kSuffix = "";
        constexpr const char* kProgressPrefix = "";
        constexpr const char* kProgressSeparator = "/";
        constexpr const char* kProgressSuffix = "";
        constexpr const char* kNotReachedLog = "Challenge not complete";
        constexpr const char* kReachedLog = "Challenge complete";
        constexpr float kPanelSeconds = 3.0f;
    }

    namespace VehicleSelect
    {
        // Always unlocked: three items of the select and four stages of the home page.
        constexpr const char* kFixedUnlocks[3] = {"cart", "buggy", "scooter"};
        constexpr const char* kFixedStageUnlocks[4] = {"stage0", "stage1", "stage2", "stage3"};
        constexpr const char* kPlainFigureName = "Stuntman";
    }

    // ---- small behaviours ---------------------------------------------------------------------
    constexpr const char* kLoadingDot = ".";
    constexpr float kOverlayMinimumSeconds = 5.0f;
    constexpr const char* kPromotionPickLog = "Promotion %d of %d";
    constexpr const char* kFpsLabelPrefix = "FPS: ";
    constexpr const char* kFpsFormat = "F1";
    constexpr int32_t kTargetFrameRate = 60;
    constexpr const char* kDateFormat = "%Y-%m-%d";  // zero padded, so DateNumber grows with the date
    constexpr const char* kTimeOfDayFormat = "%H:%M:%S";
    constexpr const char* kRefreshDatesRoutine = "RefreshDates";

    // FormatMinutesSeconds.
    constexpr const char* kClockLeading = "0";
    constexpr const char* kClockSeparator = ":";

    // ---- app bootstrap and configuration ------------------------------------------------------
    // The game's own language members 1 to 5 and the system language name tested before member 2.
    constexpr const char* kLanguageNames[6] = {"", "English", "ChineseSimplified", "ChineseTraditional", "Japanese",
        "Korean"};
    constexpr const char* kLanguageFirstTest = "Chinese";

    namespace Config
    {
        constexpr float kReferenceAspect = 16.0f / 9.0f;
        constexpr int32_t kFirstNumber = 1;
        constexpr const char* kFirstText = "ludexstunt";
        constexpr const char* kSecondText = "Stunt Ragdoll";
        constexpr const char* kTextPrefix = "com.ludex.";
        constexpr const char* kFourthText = "stunt";
        constexpr int32_t kFirstPair[2] = {1000, 2};
        constexpr int32_t kSecondPair[2] = {20, 3};
        constexpr int32_t kThirdNumber = 0;
        constexpr float kReferenceHeight = 1334.0f;
    }

    // ---- text file store ----------------------------------------------------------------------
    // The store's key-derivation salt (8 bytes) and the path separator.
    constexpr uint8_t kTextStoreSalt[8] = {0x4c, 0x75, 0x64, 0x65, 0x78, 0x53, 0x61, 0x6c};
    constexpr int32_t kTextStoreIterations = 1000;
    constexpr const char* kTextStoreSeparator = "/";

    // ---- local notifications ------------------------------------------------------------------
    namespace Notifications
    {
        constexpr const char* kCategory = "reward_reminder";
        constexpr const char* kActionHandler = "OnAction";
        constexpr const char* kActionLogPrefix = "Notification action: ";
        constexpr const char* kRepeatError = "Repeat interval of %lld ms has no calendar unit";
        constexpr const char* kBigIcon = "icon_large";
        // NotificationScheduler's requests.
        constexpr const char* kTitle = "Stunt Ragdoll";
        constexpr const char* kSimpleMessage = "Come back and play!";
        constexpr const char* kIconMessage = "Free coins are waiting for you";
        constexpr const char* kActionsMessage = "Your daily reward is ready!";
        constexpr const char* kSoundName = "reminder";
        constexpr const char* kActionIds[2] = {"later", "open"};
        constexpr const char* kActionTitles[2] = {"OK", "Play"};
        constexpr int64_t kSchedulerDelayMs = 5000;
        constexpr int64_t kSchedulerRepeatMs = 60000;
        constexpr uint8_t kColour[4] = {255, 68, 68, 255};
    }

    // ---- timed gift and daily reward ----------------------------------------------------------
    namespace Rewards
    {
        // Interface text keys (BuiltInTexts).
        constexpr const char* kGiftLoadingText = "Free Gift";
        constexpr const char* kGiftReadyText = "Watch Video";
        constexpr const char* kGiftWaitingText = "Come back tomorrow";
        constexpr const char* kDailyLoadingText = "Daily Reward";
        constexpr const char* kDailyClaimText = "Claim";
        constexpr const char* kDailyWaitingText = "Claimed";
        constexpr const char* kNotificationTitle = "Free Coins";
        constexpr const char* kDailyNotificationMessage = "Your daily reward is ready!";
        constexpr const char* kGiftNotificationMessage = "Gift ready!";
        // The claim key's text right after a claim, until the claim time is fetched.
        constexpr const char* kClaimMarker = "claimed";
        constexpr const char* kTimerDoneLog = "Daily reward timer done";
        constexpr const char* kReminderFailedLog = "Gift reminder not scheduled: ";
        constexpr const char* kReadyBool = "Ready";
        constexpr const char* kWaitingBool = "Waiting";
        constexpr const char* kPopupTrigger = "Play";
        constexpr int32_t kReminderId = 1;
        constexpr int64_t kDailyReminderDelayMs = 1800000;
        constexpr int64_t kGiftReminderDelayMs = 60000;
        constexpr int64_t kGiftReminderRepeatMs = 10800000;
    }

    // ---- cross-promotion feed -----------------------------------------------------------------
    namespace Promo
    {
        // Feed keys.
        constexpr const char* kFeedNumberKey = "number";
        constexpr const char* kItemsKey = "items";
        constexpr const char* kTitleKey = "title";
        constexpr const char* kImageKey = "image";
        constexpr const char* kBundleKey = "bundle";
        constexpr const char* kOrderKey = "order";
        // Feed files (the built-in text resources are these names without the extension).
        constexpr const char* kListFeedFile = "promo_list.txt";
        constexpr const char* kFeaturedFeedFile = "promo_featured.txt";
        constexpr const char* kImagesFolder = "PromoImages";
        constexpr const char* kCacheSuffix = "/promo";
        constexpr const char* kFeedFolderSuffix = "/feeds";
        constexpr const char* kFeaturedImagesSuffix = "/featured_images";
        constexpr const char* kListImagesSuffix = "/list_images";
        constexpr const char* kDownloadSuffix = "/downloads";
        constexpr const char* kDownloadFolders[2] = {"/list", "/featured"};
        // A feed text larger than this, or with more items, is refused.
        constexpr size_t kMaxFeedBytes = 1 << 20;
        constexpr size_t kMaxFeedItems = 1000;
        constexpr size_t kMaxImageFileBytes = 8 << 20;
        constexpr float kStoreDelaySeconds = 0.2f;
        // A record's picture text: a data address of this prefix, then the Base64 of the image file.
        constexpr const char* kRecordImagePrefix = "data:image/png;base64,";
        constexpr int32_t kRecordTextureSize = 72;
        // PromoPanel's and PromoItemView's children, PromoList's children.
        constexpr const char* kPanelChild = "Picture";
        constexpr const char* kItemImageChild = "Image";
        constexpr const char* kItemButtonChild = "Button";
        constexpr const char* kItemCaptionChild = "Caption";
        constexpr const char* kListTemplateChild = "Template";
        constexpr const char* kListCloseChild = "Close";
        constexpr const char* kListLoadingChild = "Loading";
        constexpr const char* kListSideChildren[2] = {"SideLeft", "SideRight"};
        constexpr const char* kListContentChild = "Content";
        constexpr float kPanelAppearScale = 0.3f;
        constexpr float kAnimatorDelaySeconds = 0.1f;
    }

    // ---- web page view ------------------------------------------------------------------------
    namespace WebPage
    {
        constexpr const char* kLocalPage = "promo.html";
        constexpr const char* kFinishedLogPrefix = "Page loaded: ";
        constexpr const char* kErrorLogPrefix = "Page error: ";
        constexpr float kTransitionSeconds = 0.4f;
        constexpr double kWeekSeconds = 604800.0;
    }

    // Boot, home screen, menu screens, shop and menu behaviours.
    namespace Menus
    {
        constexpr const char* kBootstrapCopyName = "AppBootstrap";
        constexpr float kDotSeconds = 0.5f;
        constexpr float kLastDotSeconds = 0.1f;
        constexpr float kDelayedTapSeconds = 0.1f;
        // The three layers of the menu canvas.
        constexpr const char* kBackgroundLayer = "BackgroundLayer";
        constexpr const char* kActiveLayer = "ActiveLayer";
        constexpr const char* kPopupLayer = "PopupLayer";
        constexpr const char* kNotEnoughCoinsLog = "Not enough coins for ";
        constexpr const char* kBoughtLog = "Bought ";
        constexpr const char* kSelectedLog = "Selected stage ";
        // The featured promotion popup's children, found under its object.
        constexpr const char* kPromoPanel = "PromoPopup";
        constexpr const char* kPulseObject = "Pulse";
        constexpr const char* kPicture = "Picture";
        constexpr const char* kCloseButton = "Close";
        constexpr const char* kSpareButton = "Later";
        constexpr const char* kOpenButton = "Open";
        constexpr const char* kPromoCheckLog = "Featured promotions: ";
        constexpr const char* kPromoPickLog = "Featured promotion %d of %d";
        constexpr const char* kPromoShownLog = "Featured promotion shown: ";
        constexpr float kPulseScale = 0.97f;
        constexpr float kPulseSeconds = 0.5f;
        constexpr int32_t kSpaceKey = 32;
        // Hits from the rider's layer leave the effect alone.
        constexpr const char* kEffectIgnoredLayer = Layers::kRiderText;
        constexpr const char* kStopSoundMethod = "StopSound";
        constexpr float kStopSoundSeconds = 1.0f;
        constexpr const char* kAnalyticsErrorFormat = "Could not resolve all analytics dependencies: %d";
    }

    // ---- ads and leaderboards -----------------------------------------------------------------
    namespace Ads
    {
        constexpr const char* kAppKey = "ludexstunt-ads";
        constexpr const char* kAdvertiserIdPlaceholder = "unknown";
        constexpr const char* kBannerSize = "BANNER";
        constexpr int32_t kBannerPosition = 1;
        constexpr const char* kRepeatedCheck = "CheckInterstitial";
        constexpr float kRepeatedCheckSeconds = 30.0f;
        constexpr const char* kAdvertiserIdLog = "Advertiser id: ";
        constexpr const char* kEngineVersionLog = "Engine version: ";
        constexpr const char* kInterstitialFailedLog = "Interstitial show failed: ";
        constexpr const char* kRewardedFailedLog = "Rewarded video show failed: ";
        constexpr const char* kBannerFailedLog = "Banner load failed: ";
        constexpr const char* kPrimaryAppOpenUnit = "app-open-primary";
        constexpr const char* kSecondaryAppOpenUnit = "app-open-secondary";
        constexpr double kAppOpenMaxAgeHours = 4.0;
        constexpr float kAppOpenRetrySeconds = 30.0f;
        constexpr const char* kAppOpenLoadFailedLog = "App-open ad failed to load: ";
        constexpr const char* kAppOpenShowFailedLog = "App-open ad failed to show: ";
    }

    namespace Leaderboards
    {
        constexpr const char* kVersionPrefix = "v";
    }
}
