// The game's classes whose behaviour comes with later work, declared with their fields so that the
// classes above can already name each other. UI, texture, audio and kit objects the engine does not
// have yet are held as their nearest engine base (Component, Object).
#pragma once

#include "Game/Scripts/GameCommon.h"
#include "Game/Scripts/WebViewKit.h"
#include "Managed/AdsKit/AdsKit.h"
#include "Managed/LudexEngine.AnimationModule/AnimationModule.h"
#include "Managed/LudexEngine.AudioModule/AudioModule.h"
#include "Managed/LudexEngine.CoreModule/Camera.h"
#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"
#include "Managed/LudexEngine.ParticleSystemModule/ParticleSystemModule.h"
#include "Managed/LudexEngine.Physics2DModule/Physics2DModule.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiRawImage.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"

namespace Game
{
    struct UiListItem;
    struct RagdollBody;
    struct RagdollLimb;
    struct LaunchVehicle;
    struct LevelObjectSelector;
    struct RiderSpawner;
    struct ResultsPanel;
    struct RewardCalculator;
    struct ChallengePanel;
    struct LevelSelect;
    struct MenuButtons;
    struct SkinItem;
    struct BlinkingRenderer;
    struct SpawnedEffect;
    struct ExplosionEffect;
    struct AnimatedPanel;
    struct CameraZoom;
    struct ParentHelper;
    struct ToggleSprite;
    struct UiListOrdering;
    struct LoadingOverlay;
    struct CanvasSetup;
    struct PromoItemView;
    struct UnlockableItem;

    template<typename T>
    using ArrayOf = Ref<ostrel::Array<Ref<T>>>;
    template<typename T>
    using ListOf = Ref<System::Collections::Generic::List<T*>>;
    // UI components, renderers, animators, audio sources and particle systems (not in the engine's
    // scripting API yet).
    using ComponentRef = Ref<LudexEngine::Component>;
    // Textures, sprites and audio clips.
    using AssetRef = Ref<LudexEngine::Object>;
    namespace P2D = LudexEngine::Physics2DModule;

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

        void _ctor();
        void Awake();
        void Start();
        void SubscribeRewardedVideoEvents();
        void SubscribeInterstitialEvents();
        void SubscribeBannerEvents();
        void OnApplicationPause(bool paused);
        ostrel::Coroutine RestoreOrientation();

        // False without a live manager.
        static bool IsBannerLoaded() { return Instance && Ref<AdsManager>(Instance)->bannerLoaded; }
        static void LoadBanner();
        // Nothing without a live manager.
        static void ShowBanner();
        void HideBanner();

        static void LoadInterstitial();
        // False without a live manager.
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

    // ---- loading and menus --------------------------------------------------------------------
    struct LoadingScreen : LudexEngine::MonoBehaviour
    {
        // A UI component on the canvas: its rectangle gives the canvas size.
        Ref<LudexEngine::Component> referenceRectangle;
        Ref<LudexEngine::UI::Text> dotsLabel;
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
        void Awake();
        void OnDestroy();
        // Starts loading the menu scene and hands the canvas size to the bootstrap.
        void StartLoading();
        void AllowActivation();
        void UpdateDots();
        // Starts the load and returns the routine that holds its activation (ActivateWhenReady).
        ostrel::Coroutine LoadRoutine(System::String* sceneName);
        // Dots every half second until the load is ready and the minimum time has passed since the
        // start, then the app-open ads manager, then the activation.
        ostrel::Coroutine ActivateWhenReady();
    };

    // An open screen of a CanvasSetup stack.
    struct UiListEntry : System::Object
    {
        int32_t screenId;
        Ref<UiListItem> view;
    };

    struct UiListOrdering;

    // The base of every menu screen's view, with its notifications (empty here).
    struct UiListItem : LudexEngine::MonoBehaviour
    {
        int32_t screenId;
        Ref<UiListOrdering> holder;

        int32_t get_ScreenId() { return screenId; }
        void Init(int32_t id, UiListOrdering* ordering);
        OSTREL_DISPATCH(OnShown) void OnShownImpl() {}
        OSTREL_DISPATCH(OnHidden) void OnHiddenImpl() {}
        OSTREL_DISPATCH(OnRevealed) void OnRevealedImpl() {}
        OSTREL_DISPATCH(OnCovered) void OnCoveredImpl() {}
    };

    struct UnlockableItem : LudexEngine::MonoBehaviour
    {
        Ref<System::String> itemKey;
        int32_t price;
        Ref<LudexEngine::GameObject> lockedLook;
        Ref<LudexEngine::UI::Text> priceText;
        Ref<LudexEngine::UI::Text> nameText;
        bool unlocked;
        Ref<LudexEngine::UI::Image> image;
        int32_t stageIndex;
        Ref<LudexEngine::GameObject> unlockedLook;

        void Refresh();
        void Buy();
        bool CanBuy();
        void Select();
        void SetSprite(LudexEngine::Sprite* sprite);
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

        // PromoKind.
        static constexpr int32_t kListKind = 0;
        static constexpr int32_t kFeaturedKind = 1;

        void _ctor();
        void Awake();
        void OnDestroy();
        void Start();
        void ReloadAll();
        void ReloadList();
        static System::String* CacheRoot();
        // A cached feed that does not read is replaced by the built-in text.
        void Load(int32_t kind);
        void Parse(System::String* text, int32_t kind);
        static int32_t FindImage(System::Collections::Generic::List<LudexEngine::Object*>* images,
            System::String* fileName);
        PromoItem* NextPromo();
        System::Collections::Generic::List<PromoItem*>* VisibleListItems();
        void AddListItem(PromoItem* item);
        void AddFeaturedItem(FeaturedPromoItem* item);
        void AdvanceListQueue();
        void AdvanceFeaturedQueue();
        void StoreFeedText(int32_t kind, System::String* text);
        ostrel::Coroutine DelayedAction(Callback* action, float seconds);
        void LoadFetchedList();
        void LoadFetchedFeatured();
        // Local-file addresses only: no web request reaches scripts yet.
        ostrel::Coroutine DownloadImage(System::String* url, System::String* fileName, int32_t kind);

        // The loaded list items (0 without a live feed).
        static int32_t ItemCount()
        {
            if (!Instance || Ref<PromoFeed>(Instance)->listItems.Get() == nullptr)
                return 0;
            return Ref<PromoFeed>(Instance)->listItems->get_Count();
        }
        static PromoItem* ItemAt(int32_t index) { return Ref<PromoFeed>(Instance)->listItems->get_Item(index); }
    };

    // ---- camera-follow kit --------------------------------------------------------------------
    // Moves its object's x and y to the mean of its targets' positions (plus offset) after every
    // frame, blending in over the duration given when the target was added.
    struct CameraFollow : LudexEngine::MonoBehaviour
    {
        ListOf<LudexEngine::Transform> targets;
        LudexEngine::Vector2 offset;
        float blendDuration;
        float blendElapsed;

        void AddTarget(LudexEngine::Transform* target, float horizontalInfluence, float verticalInfluence,
            float duration, LudexEngine::Vector2 targetOffset);
        void RemoveAllTargets(float duration);
        int32_t TargetCount();
        void LateUpdate();
    };

    // ---- launch controller and power meter --------------------------------------------
    struct GameState : System::Object
    {
        static inline float ForceA;
        static inline float PushForce;
        static inline int32_t StageIndex;
        static inline bool Launched;
        static inline bool Paused;
    };

    struct LevelStart : LudexEngine::MonoBehaviour
    {
        LudexEngine::Vector3 launchDirection;
        Ref<LudexEngine::Transform> startPoint;
        float launchForce;
    };

    struct LevelEntry : System::Object
    {
        Ref<LevelStart> start;
        Ref<LudexEngine::GameObject> prefab;
    };

    struct LaunchController : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::UI::Image> meterImage;
        float meterPeriod;
        bool meterRunning;
        float elapsed;
        bool rising;
        bool falling;
        Ref<RagdollBody> ragdoll;
        Ref<LaunchVehicle> vehicle;
        Ref<LudexEngine::GameObject> preLaunchPanel;
        Ref<LudexEngine::GameObject> flightPanel;
        Ref<LudexEngine::GameObject> hintObject;
        Ref<LudexEngine::GameObject> levelPrefab;
        Ref<LudexEngine::Transform> spawnPoint;
        Ref<CameraFollow> cameraFollow;
        int32_t levelIndex;
        int32_t levelCount;
        Ref<LevelStart> currentLevelStart;
        ArrayOf<LevelEntry> levels;
        bool vehicleMode;
        Ref<LevelObjectSelector> vehicleSelector;
        int32_t restartCount;
        float meterFill;

        void _ctor() { meterRunning = true; }
        static inline Ref<LaunchController> Instance;

        void Awake();
        void Start();
        void Update();
        void AdvanceMeter(float deltaTime);
        void SpawnLevel(LevelEntry* entry, float delay);
        void SpawnVehicle(float delay);
        void ShowLevelIndicator();
        void StartPowerMeter();
        void Launch();
        void Restart();
        void ReloadLevel();
        void PreviousLevel();
        void NextLevel();
        void EjectRider();
        void HideLaunchUi();
        void ShowLaunchPanels(bool shown);
        void FollowTarget(LudexEngine::Transform* target);
        void SetCameraFollowEnabled(bool enabled);
        void ClearVehicleCollisionFlag();
        void SetMeterFill(float fill);
    };

    struct RiderSpawner : LudexEngine::MonoBehaviour
    {
        ArrayOf<LudexEngine::GameObject> prefabs;
        ArrayOf<LudexEngine::Transform> points;
        LudexEngine::GameObject* Spawn(int32_t index);
    };

    struct LevelObjectSelector : LudexEngine::MonoBehaviour
    {
        Ref<RiderSpawner> spawner;
        int32_t selectedIndex;
        static inline Ref<LevelObjectSelector> Instance;
        void Awake();
        LaunchVehicle* SpawnVehicle();
        void SelectVehicle(System::String* key);
        static int32_t KeyToIndex(System::String* key);
    };

    // ---- ragdoll body and limbs -------------------------------------------------------
    struct RagdollBody : LudexEngine::MonoBehaviour
    {
        Ref<P2D::Rigidbody2D> mainBody;
        float launchForce;
        Ref<LevelStart> levelStart;
        ArrayOf<P2D::Rigidbody2D> limbBodies;
        float launchPower;
        bool launched;
        bool limitsFreed;
        Ref<LudexEngine::Transform> seatPoint;
        bool flightLatch;
        bool flightCheckArmed;
        bool inVehicle;
        bool needsGrips;
        ArrayOf<RagdollLimb> limbs;
        bool pushOverride;
        float ownPushStrength;
        float pushStrength;
        bool moving;
        bool noGameManager;
        float flips;
        bool flipLatch;
        float airTime;
        bool airborne;
        float stopCountdown;
        bool brokenLatch;
        int32_t severeHits;

        void _ctor() { stopCountdown = 3.0f; }
        void Awake();
        void PrepareSeated();
        void LaunchWithPower(float power);
        void Release();
        ostrel::Coroutine ReleaseRoutine();
        void MakeDynamic();
        void SetLimbBodyType(P2D::RigidbodyType2D type);
        void SetLimbInertia(float inertia);
        void ApplyFlightLimits();
        void FreeAllLimits();
        void Push(LudexEngine::Vector2 direction);
        void Update();
        // One frame's rotation sample: a flip counts above 358 degrees, once until the figure turns past 50 to 300.
        void TrackFlip(float angle);
        void OnTriggerEnter2D(P2D::Collider2D* other);
        void OnTriggerExit2D(P2D::Collider2D* other);
        void OnLimbBroken();
        void OnLimbDamaged();
    };

    struct SkinPalette : LudexEngine::ScriptableObject
    {
        Ref<ostrel::Array<LudexEngine::Color>> colors;
    };

    struct RagdollLimb : LudexEngine::MonoBehaviour
    {
        Ref<RagdollBody> owner;
        Ref<SkinPalette> skinPalette;
        ComponentRef spriteRenderer;
        bool secondColor;
        Ref<P2D::HingeJoint2D> joint;
        float maximumForce;
        ComponentRef overlayRenderer;
        ComponentRef severeRenderer;
        LudexEngine::Color32 flashColor;
        Ref<ostrel::Array<float>> freeLimits;
        Ref<ostrel::Array<float>> flightLimits;
        Ref<ostrel::Array<float>> seatedLimits;
        bool seated;
        bool noGameManager;
        LudexEngine::Color skinColor;
        float reactionForce;
        P2D::JointAngleLimits2D limits;
        bool severe;
        bool hitLatch;
        bool longFlashRunning;

        void _ctor()
        {
            freeLimits = ostrel::Array<float>::New(2);
            flightLimits = ostrel::Array<float>::New(2);
            seatedLimits = ostrel::Array<float>::New(2);
        }
        void Start();
        void ApplySkin();
        void ApplyLimits(ostrel::Array<float>* pair);
        void ApplyFreeLimits();
        void ApplyFlightLimits();
        void LockToCurrentAngle();
        // The damage level (0..255) of a hit, and its damage points (-1 for none).
        static int32_t DamageLevelFor(float force, float maximum);
        static int32_t DamagePointsFor(float force, float maximum);
        void OnCollisionEnter2D(P2D::Collision2D* collision);
        void OnCollisionExit2D(P2D::Collision2D* collision);
        void StartHitFlash();
        ostrel::Coroutine HitFlash();
        ostrel::Coroutine LongFlash();
        // After 0.25 s, moves the joint's anchor to the limb-local point of its LimbAnchor's reference.
        ostrel::Coroutine AnchorRoutine();
        void ReceiveDamage();
        void SampleReactionForce();
        void UpdateOverlay();
    };

    // The point a limb's joint anchor can be moved to.
    struct LimbAnchor : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::Transform> reference;
    };

    struct BreakableJoint : LudexEngine::MonoBehaviour
    {
        ArrayOf<P2D::Joint2D> joints;
        float breakForce;
        void Start();
    };

    // ---- launch vehicle ---------------------------------------------------------------
    struct LaunchVehicle : LudexEngine::MonoBehaviour
    {
        Ref<RagdollBody> rider;
        ArrayOf<P2D::WheelJoint2D> wheelJoints;
        Ref<P2D::Rigidbody2D> chassis;
        float runFactor;
        float motorSpeed;
        P2D::JointMotor2D motor;
        int32_t riderLayer;
        int32_t vehicleLayer;
        Ref<LudexEngine::Transform> seatProbeA;
        Ref<LudexEngine::Transform> seatProbeB;
        bool armed;
        Ref<RiderSpawner> riderSpawner;
        int32_t riderIndex;
        ArrayOf<ParentHelper> parts;
        ArrayOf<LudexEngine::Transform> pushPoints;
        bool gripsAttached;
        Ref<P2D::Rigidbody2D> gripAnchorBody;
        bool gripsToAnchor;
        bool launcherMode;
        float scoredParts;
        bool collisionFlag;
        bool riderLeftSeat;
        int32_t riderCount;
        bool groundImpactLatch;

        void _ctor() { pushPoints = ostrel::Array<Ref<LudexEngine::Transform>>::New(2); }
        void Start();
        void SetRiderCollisionIgnored(bool ignored);
        void ResetVehicle();
        void SeatRider();
        void AttachRiderGrips();
        void Launch(float power);
        ostrel::Coroutine MotorTimeout(float seconds);
        void SetMotors(bool on);
        void Update();
        void EjectRider();
        void OnCollisionEnter2D(P2D::Collision2D* collision);
        ostrel::Coroutine GroundImpactRearm();
        void PreviousRider();
        void NextRider();
        void DestroyVehicle();
        float CountScoredParts();
        void ClearCollisionFlag();
    };

    struct GripJoints : LudexEngine::MonoBehaviour
    {
        ArrayOf<P2D::Joint2D> joints;
    };

    // ---- game manager, HUD and countdown ----------------------------------------------
    struct GameSession : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::GameObject> launchPrompt;
        Ref<LudexEngine::UI::Text> countdownText;
        Ref<LaunchController> launchController;
        Ref<LudexEngine::GameObject> inFlightPanel;
        Ref<LudexEngine::UI::Text> coinText;
        Ref<LevelSelect> vehicleSelect;
        Ref<RewardCalculator> challenge;
        Ref<ResultsPanel> resultsPanel;
        Ref<LudexEngine::UI::Text> badgeText;
        Ref<LudexEngine::GameObject> badge;
        Ref<BlinkingRenderer> blinkingRenderer;
        Ref<MenuButtons> menuButtons;
        bool firstSelectionPending;
        static inline Ref<GameSession> Instance;

        void _ctor() { firstSelectionPending = true; }
        // Attempts ended, for the test probes.
        int32_t endedAttempts;

        void Start();
        ostrel::Coroutine BadgeDelay();
        void SetLaunchPromptVisible(bool visible);
        void ShowCountdown(System::String* text);
        void HideCountdown();
        void ShowInFlightPanel();
        void HideInFlightPanel();
        void RestartLevel();
        void EndAttempt();
        void ShowResults();
        void AfterInterstitial();
        void Update();
        void Retry();
        void Pause();
        void Resume();
        void RefreshCoinsAndFlags();
        void ShowCoins();
        void ShowUnlockBadge();
        void RefreshLevelSelect();
        void RefreshAfterSelect();
        void HideBanner();
        void ReloadScene();
        void OpenMoreGames();
    };

    struct HudPanel : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::AnimationModule::Animator> animator;

        void Awake();
        void Begin();
        void Show();
        void OpenHome();
    };

    struct AnimatedPanel : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::AnimationModule::Animator> animator;

        void Begin();
        void Replay();
        void Show();
        void PlayHide();
        void Deactivate();
        void StopAnimator();
    };

    struct AnimatorRebinder : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::AnimationModule::Animator> animator;

        void Awake();
        void Play();
        void Reset();
    };

    // ---- scoring and results ----------------------------------------------------------
    struct ScoreLine : System::Object
    {
        float pointsPerUnit;
        float lastValue;
        int32_t lineIndex;
    };

    struct ScoreBoard : LudexEngine::MonoBehaviour
    {
        Ref<ResultsPanel> resultsPanel;
        Ref<LudexEngine::UI::Text> scoreText;
        Ref<LudexEngine::UI::Text> bestText;
        int32_t damagePoints;
        Ref<ScoreLine> coinLine;
        Ref<ScoreLine> damageLine;
        Ref<ScoreLine> airTimeLine;
        Ref<ScoreLine> flipsLine;
        Ref<ScoreLine> severeHitsLine;
        Ref<ScoreLine> partsLine;
        ArrayOf<ScoreLine> settings;
        int32_t levelBest;
        int32_t overallBest;
        ArrayOf<System::String> lines;
        int32_t coins;
        int32_t score;
        static inline Ref<ScoreBoard> Instance;
        // The last scored attempt's values, for the test probes.
        float scoredAirTime;
        int32_t scoredSevereHits;
        float scoredFlips;
        float scoredParts;
        int32_t scoredAttempts;

        void Start();
        void AddDamagePoints(int32_t points);
        bool HasDamagePoints();
        void ResetAttempt();
        void ScoreAttempt(float airTime, int32_t severeHits, float flips, float parts);
        void ScoreDamage();
        void ScoreAirTime(float airTime);
        void ScoreStat2(float severeHits);
        void ScoreStat3(float flips);
        void ScoreStat4(float parts);
        void SaveLevelBest();
        void ShowLines();
        void CollectLines();
    };

    struct ResultsPanel : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::AnimationModule::Animator> animator;
        ArrayOf<LudexEngine::UI::Text> resultTexts;
        Ref<LudexEngine::UI::Button> watchButton;
        Ref<LudexEngine::GameObject> bonusObject;
        Ref<LudexEngine::UI::Text> bonusText;
        Ref<LudexEngine::UI::Text> doubledText;
        int32_t reward;
        // The rewarded bonus of these results was taken; cleared with the bonus display.
        bool bonusTaken;

        void Start();
        void Update();
        void ShowLines(ostrel::Array<Ref<System::String>>* lines);
        void Show();
        void Freeze();
        void WatchVideo();
        void OnVideoResult(bool rewarded);
        void GrantBonus();
        void ResetBonus();
        void Hide();
        void ResetAnimator();
    };

    // ---- challenge --------------------------------------------------------------------
    struct RewardState : System::Object
    {
        Ref<System::String> description;
        int32_t reward;
        int32_t target;
    };

    struct RewardCalculator : LudexEngine::MonoBehaviour
    {
        Ref<ChallengePanel> panel;
        Ref<System::String> description;
        Ref<System::String> progressLine;
        int32_t reward;
        int32_t target;
        float progress;
        int32_t kind;
        Ref<RewardState> state;
        bool completedPending;
        static inline Ref<RewardCalculator> Instance;

        void _ctor() { state = ostrel::New<RewardState>(); }
        void Start();
        void RollBonus();
        void ShowChallenge();
        void ShowRewards(float severeHits, float flips, float airTime);
        void UpdateProgress();
        void ClearDisplay();
        void ShowPanel();
        void ShowPanelTimed();
        ostrel::Coroutine HidePanelLater();
    };

    struct ChallengePanel : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::AnimationModule::Animator> animator;
        Ref<LudexEngine::UI::Text> rewardText;
        Ref<LudexEngine::UI::Text> descriptionText;
        Ref<LudexEngine::UI::Text> progressText;
        LudexEngine::Color32 doneColor;

        void Begin();
        void ResetColours();
        void SetDoneColour();
        void ShowLine(System::String* rewardLine, System::String* descriptionLine, System::String* progressLine);
        void Show();
        void ShowAgain();
        void Hide();
        void Deactivate();
        void StopAnimator();
    };

    // ---- slow motion and camera -------------------------------------------------------
    struct SlowMotion : LudexEngine::MonoBehaviour
    {
        bool active;
        int32_t startCount;
        int32_t triggerCount;
        float duration;
        float slowScale;
        float normalScale;
        static inline Ref<SlowMotion> Instance;
        void Awake();
        void Trigger();
        ostrel::Coroutine Hold(float seconds);
        void Update();
    };

    struct SlowMotionRamp : LudexEngine::MonoBehaviour
    {
        bool freeze;
        float delay;
        float shakeMagnitude;
        Ref<AnimatedPanel> panel;
        bool trigger;
        static inline Ref<SlowMotionRamp> Instance;
        // Made by Trigger; nothing in the game starts it.
        Ref<System::Object> shake;

        void Awake();
        void Trigger();
        void Update();
        // Waits the delay in real time, then sets the freeze flag.
        ostrel::Coroutine FreezeLater();
        // For the duration, moves the main camera to random x and y within the amplitude (the
        // magnitude for three quarters of it, then falling to 0), then puts it back.
        ostrel::Coroutine Shake(float duration);
    };

    struct CameraZoom : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::Camera> zoomCamera;
        float zoomSize;
        float savedSize;
        LudexEngine::Vector3 zoomPosition;
        LudexEngine::Vector3 savedPosition;
        bool zoomingIn;
        bool zoomingOut;
        float speed;
        Ref<LudexEngine::Behaviour> follow;
        Ref<LudexEngine::UI::Button> zoomButton;
        Ref<LudexEngine::UI::Button> backButton;

        void _ctor() { speed = 100.0f; }
        void Start();
        void SetZoomTarget(LudexEngine::Vector3 position, float size);
        void ZoomIn();
        void ZoomOut();
        void Update();
        bool IsNear(LudexEngine::Vector3 position, LudexEngine::Vector3 goal);
        void FinishZoomOut();
    };

    // The focus and camera size a stage's zoom-point prefab gives the camera zoom.
    struct ZoomPoint : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::Transform> focus;
        float cameraSize;
    };

    struct SmoothFollower : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::Transform> target;
        float speed;
        void Update();
    };

    struct OffsetFollower : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::Transform> target;
        LudexEngine::Vector3 direction;
        void Start();
    };

    struct FrameRotator : LudexEngine::MonoBehaviour
    {
        LudexEngine::Vector3 step;
        bool rotating;

        void _ctor() { step = LudexEngine::Vector3{-1, 0, 0}; }
        void Enable() { rotating = true; }
        void Disable() { rotating = false; }
        void Update();
    };

    struct BackgroundFitter : LudexEngine::MonoBehaviour
    {
        bool keepWidth;
        bool keepHeight;
        float scaleX;
        float scaleY;
        void Start();
        ostrel::Coroutine FitLater();
        void Fit();
    };

    struct ScreenAnchor : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::Transform> target;
        float lowerLimit;
        float upperLimit;
        void Start();
        void Layout();
        void Update();
    };

    struct VerticalClamp : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::Transform> target;
        float lowerLimit;
        float upperLimit;
        void Update();
    };

    // ---- props, spawners and effects --------------------------------------------------
    struct PropSpawner : LudexEngine::MonoBehaviour
    {
        ArrayOf<LudexEngine::Transform> spawnPoints;
        Ref<LudexEngine::GameObject> propPrefab;
        int32_t poolSize;
        ListOf<LudexEngine::GameObject> pool;
        float timer;
        float interval;
        static inline Ref<PropSpawner> Instance;

        void Start();
        void Spawn();
        void Clear();
        void Update();
        void PlaceOne();
    };

    struct RandomSpawner : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::GameObject> prefab;
        float timer;
        LudexEngine::Vector3 origin;
        int32_t count;
        ArrayOf<LudexEngine::GameObject> spawned;

        void _ctor() { spawned = ostrel::Array<Ref<LudexEngine::GameObject>>::New(100); }
        static inline Ref<RandomSpawner> Instance;

        void Start();
        void Update();
        void SpawnOne();
        void Clear();
    };

    struct SpawnedEffect : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::GameObject> prefab;
        ListOf<LudexEngine::GameObject> pool;
        int32_t poolSize;
        void Awake();
        void Fill();
        void SpawnAt(float x, float y, float z);
    };

    struct ParticleToggler : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::ParticleSystemModule::ParticleSystem> particles;

        void OnEnable();
        void Clear();
        void Update();
    };

    struct ParticleAttach : LudexEngine::MonoBehaviour
    {
        Ref<P2D::WheelJoint2D> wheelJoint;
        Ref<LudexEngine::ParticleSystemModule::ParticleSystem> particles;
        Ref<LudexEngine::Transform> probePoint;
        int32_t groundLayer;
        bool detached;
        void Start();
        void Update();
        ostrel::Coroutine DropLater();
    };

    struct ParentHelper : LudexEngine::MonoBehaviour
    {
        bool watchFirst;
        Ref<LudexEngine::Object> firstHolder;
        Ref<LudexEngine::Object> secondHolder;
        bool detached;
        void Reset();
        void Update();
        bool IsDetached() { return detached; }
        void SpawnEffect();
    };

    struct KinematicMover : LudexEngine::MonoBehaviour
    {
        float speed;
        Ref<P2D::Rigidbody2D> body;
        Ref<LudexEngine::Transform> target;
        LudexEngine::Vector3 direction;
        void Start();
        void FixedUpdate();
        void OnCollisionEnter2D(P2D::Collision2D* collision);
    };

    struct ExplosiveProp : LudexEngine::MonoBehaviour
    {
        Ref<ExplosionEffect> explosion;
        float threshold;
        void Start();
        void OnCollisionEnter2D(P2D::Collision2D* collision);
        void Explode();
        void Update();
    };

    struct Detonator : LudexEngine::MonoBehaviour
    {
        Ref<ExplosionEffect> explosion;
        void Detonate();
    };

    struct SkinSpriteSetter : LudexEngine::MonoBehaviour
    {
        ArrayOf<LudexEngine::Sprite> sprites;
        Ref<LudexEngine::GameObject> partPrefab;
        Ref<LudexEngine::Transform> anchor;

        void _ctor() { sprites = ostrel::Array<Ref<LudexEngine::Sprite>>::New(5); }
        void Awake();
        void SetSkin(int32_t index);
    };

    struct SortingOrderSetter : LudexEngine::MonoBehaviour
    {
        ArrayOf<LudexEngine::Renderer> renderers;
        void Start();
    };

    struct RandomSoundPlayer : LudexEngine::MonoBehaviour
    {
        ListOf<LudexEngine::AudioModule::AudioClip> ambientClips;
        ListOf<LudexEngine::AudioModule::AudioClip> startClips;
        Ref<LudexEngine::AudioModule::AudioSource> audioSource;

        void _ctor()
        {
            ambientClips = ostrel::New<System::Collections::Generic::List<LudexEngine::AudioModule::AudioClip*>>();
            startClips = ostrel::New<System::Collections::Generic::List<LudexEngine::AudioModule::AudioClip*>>();
        }
        void Start();
        void PlayAmbient();
    };

    // ---- vehicle select and stage page ------------------------------------------------
    struct SkinItemRecord : System::Object
    {
        AssetRef sprite;
        Ref<System::String> key;
        int32_t price;
    };

    struct LevelSelect : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::GameObject> root;
        Ref<LudexEngine::Transform> container;
        ArrayOf<SkinItem> items;
        ArrayOf<SkinItemRecord> records;
        Ref<LudexEngine::AnimationModule::Animator> animator;
        bool closing;
        static inline Ref<LevelSelect> Instance;

        void Start();
        void OnDestroy();
        void RefreshAll();
        void Show();
        void Close();
        void FinishClose();
        int32_t CountAffordable();
    };

    // Relays the close animation's end to the select next to its animator.
    struct LevelSelectCloser : LudexEngine::MonoBehaviour
    {
        void FinishClose();
    };

    struct SkinItem : LudexEngine::MonoBehaviour
    {
        Ref<System::String> key;
        AssetRef sprite;
        Ref<LudexEngine::UI::Image> image;
        int32_t price;
        Ref<LudexEngine::UI::Text> nameText;
        Ref<LudexEngine::UI::Text> priceText;
        Ref<LudexEngine::UI::Button> buyButton;
        Ref<LudexEngine::UI::Button> selectButton;
        bool unlocked;
        bool plainFigure;
        // The buttons have their click handlers.
        bool listening;

        void Setup(SkinItemRecord* record);
        void Refresh();
        void Buy();
        void Select();
        int32_t IsAffordableLocked();
    };

    struct PageLayout : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::Transform> container;
        ArrayOf<UnlockableItem> stageButtons;
        Ref<LudexEngine::UI::Text> coinText;
        ArrayOf<LudexEngine::Sprite> sprites;
        ArrayOf<System::String> keys;
        Ref<ostrel::Array<int32_t>> prices;
        int32_t count;
        static inline Ref<PageLayout> Instance;

        void Start();
        void ShowCoins();
        ostrel::Coroutine Wait();
    };

    // ---- game audio and sound toggles -------------------------------------------------
    struct GameAudio : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::AudioModule::AudioSource> musicSource;
        Ref<LudexEngine::AudioModule::AudioSource> effectsSource;
        // The clip table: names and their clips at the same index, names compared by code unit.
        ListOf<System::String> clipNames;
        ListOf<LudexEngine::Object> clipsByName;
        ListOf<LudexEngine::Object> clipList;
        bool clipsPending;
        Ref<LudexEngine::AudioModule::AudioClip> lastEffect;
        float repeatTimer;
        bool effectsOn;
        bool musicOn;
        static inline Ref<GameAudio> Instance;

        void _ctor()
        {
            clipsPending = true;
            effectsOn = true;
            musicOn = true;
            clipNames = ostrel::New<System::Collections::Generic::List<System::String*>>();
            clipsByName = ostrel::New<System::Collections::Generic::List<LudexEngine::Object*>>();
        }
        void Start();
        void OnDestroy();
        void LoadClips();
        // The clip of the table under the name; a name without one raises KeyNotFoundException.
        LudexEngine::AudioModule::AudioClip* ClipNamed(System::String* name);
        void ApplyMusicVolume();
        void ApplyEffectsVolume();
        void MusicSwitched() { ApplyMusicVolume(); }
        void EffectsSwitched() { ApplyEffectsVolume(); }
        float RefreshEffects();
        void PlayMusic(int32_t music, bool loop);
        void StopMusic();
        void PauseMusic();
        void PlayEffect(int32_t effect);
        void PlayEffectNamed(System::String* name);
        void PlayEffectClip(LudexEngine::AudioModule::AudioClip* clip);
        // The one-shot rule; true when the clip played.
        bool PlayOnce(LudexEngine::AudioModule::AudioClip* clip);
        void MuteAll();
        void MuteEverything() { MuteAll(); }
        void UnmuteAll();
        void Update();
    };

    struct ToggleSprite : LudexEngine::MonoBehaviour
    {
        ArrayOf<LudexEngine::Sprite> sprites;
        Ref<LudexEngine::UI::Image> image;
        void SetState(bool on);
    };

    struct SoundToggle : LudexEngine::MonoBehaviour
    {
        bool soundMuted;
        bool musicMuted;
        ArrayOf<ToggleSprite> toggleSprites;
        ArrayOf<LudexEngine::AudioModule::AudioSource> audioSources;
        Ref<LudexEngine::AudioModule::AudioClip> clip1;
        Ref<LudexEngine::AudioModule::AudioClip> clip2;
        Ref<LudexEngine::AudioModule::AudioClip> clip3;
        Ref<LudexEngine::AudioModule::AudioClip> clip4;
        Ref<LudexEngine::AudioModule::AudioClip> clip5;
        Ref<LudexEngine::AudioModule::AudioClip> clip6;
        Ref<LudexEngine::AudioModule::AudioClip> clip7;
        static inline Ref<SoundToggle> Instance;

        void Start();
        void ApplyMute();
        void ToggleSound();
        void ToggleMusic();
        // The sound button's toggle sprite (element 1) shows on while sound is not muted.
        void ShowSoundState();
        void PlayOn(int32_t source, LudexEngine::AudioModule::AudioClip* clip);
        void PlaySound1();
        // The second interface sound: its clip once on source 2, nothing while sound is muted.
        void PlaySound2();
        void PlaySound3();
        void PlaySound4();
        void PlaySound5();
        void PlayPurchaseSound();
        void PlayEffectSound();
        void StopEffectSound();
    };

    struct ImpactSounds : LudexEngine::MonoBehaviour
    {
        ArrayOf<LudexEngine::AudioModule::AudioClip> clipSet1;
        ArrayOf<LudexEngine::AudioModule::AudioClip> clipSet2;
        ArrayOf<LudexEngine::AudioModule::AudioClip> clipSet3;
        Ref<LudexEngine::AudioModule::AudioClip> pickupClip;
        Ref<LudexEngine::AudioModule::AudioClip> coinClip;
        ArrayOf<LudexEngine::AudioModule::AudioSource> audioSources;
        bool musicMuted;
        bool soundMuted;
        static inline Ref<ImpactSounds> Instance;
        void Start();
        void PlayFrom(int32_t source, ostrel::Array<Ref<LudexEngine::AudioModule::AudioClip>>* clips, int32_t count);
        void PlayLimbImpact();
        void PlaySevereImpact();
        void PlayDetachSound();
        void PlayPickupSound();
        void PlayCoinSound();
    };

    // ---- ads --------------------------------------------------------------------------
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

    // ---- timed gift and daily reward panels -------------------------------------------
    struct RewardTimerPanel : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::UI::Button> giftButton;
        Ref<LudexEngine::UI::Text> label;
        Ref<System::String> windowStartText;
        Ref<System::String> windowEndText;
        int64_t windowStartTicks;
        int64_t windowEndTicks;
        int64_t nowTicks;
        int64_t remainingTicks;
        double remainingMilliseconds;
        bool timeKnown;
        bool waitingCountdownOn;
        bool readyCountdownOn;
        Ref<LudexEngine::UI::Text> giftsText;
        Ref<LudexEngine::GameObject> popupHost;
        Ref<LudexEngine::GameObject> popupShade;
        Ref<LudexEngine::GameObject> animatedObject;
        Ref<LudexEngine::AnimationModule::Animator> animator;
        int32_t rewardMinimum;
        int32_t rewardMaximum;

        void _ctor()
        {
            rewardMinimum = 5;
            rewardMaximum = 20;
        }
        void Start();
        ostrel::Coroutine FetchTime();
        void OnTimeFetched();
        void Update();
        void TickReady();
        void TickWaiting();
        void SetDisabledText(System::String* key);
        void SetEnabledText(System::String* key);
        void OnGiftClicked();
        void OnGiftVideoResult(bool rewarded);
        void ShowRewardPopup(int32_t amount);
        void OnPopupClosed();
        void ClosePopup();
        // The row-6 reminder; the repeat has no calendar unit, so a one-shot reminder stands in.
        void ScheduleReminder();
    };

    struct DailyRewardPanel : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::UI::Text> label;
        Ref<LudexEngine::UI::Button> claimButton;
        Ref<LudexEngine::UI::Image> progressImage;
        int32_t periodHours;
        int32_t periodMinutes;
        int32_t periodSeconds;
        int64_t claimTicks;
        int64_t periodTicks;
        int64_t remainingTicks;
        float fill;
        bool timerOn;
        bool timerDone;
        Ref<LudexEngine::GameObject> popupHost;
        Ref<LudexEngine::GameObject> popupShade;
        Ref<LudexEngine::GameObject> animatedObject;
        Ref<LudexEngine::AnimationModule::Animator> animator;
        int32_t rewardMinimum;
        int32_t rewardMaximum;

        void _ctor()
        {
            rewardMinimum = 20;
            rewardMaximum = 50;
        }
        void Start();
        ostrel::Coroutine FetchTime();
        void SetReady();
        void SetWaiting();
        void OnClaimClicked();
        void CheckDay();
        void ComputeRemaining();
        void Update();
        void ShowRewardPopup(int32_t amount);
        void OnPopupClosed();
        void ClosePopup();
        void ClearNotifications();
    };

    struct PopupEvents : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::Transform> box;
        Ref<LudexEngine::GameObject> content1;
        Ref<LudexEngine::GameObject> content2;
        Ref<LudexEngine::GameObject> content3;
        Ref<LudexEngine::GameObject> content4;
        Ref<LudexEngine::UI::Text> amountText;
        bool playTrigger;
        Ref<LudexEngine::GameObject> backdrop;
        Ref<LudexEngine::GameObject> closeButton;
        bool busy;
        static inline Ref<Callback> Opened;
        static inline Ref<Callback> Closed;

        void Show(int32_t amount, int32_t step, bool autoClose);
        void Hide();
        ostrel::Coroutine OpenRoutine(int32_t amount, int32_t step, bool autoClose);
        static void add_Opened(Callback* handler);
        static void remove_Opened(Callback* handler);
        static void add_Closed(Callback* handler);
        static void remove_Closed(Callback* handler);
    };

    // Durations as the runtime's invariant time-span text: [-]d, or [-][d.]h:m[:s[.f]] with hours
    // below 24 and minutes and seconds below 60. Other texts raise FormatException, a part out of
    // range OverflowException.
    struct RewardTimes : System::Object
    {
        static int64_t ParseDuration(System::String* text);
        // The reward of a draw in [minimum, maximum], down to a multiple of 5.
        static int32_t RewardAmount(int32_t minimum, int32_t maximum);
    };

    // ---- loading screen and home screen -----------------------------------------------
    struct HomeScreen : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::GameObject> pausePanel;
        bool firstLaunch;
        Ref<LudexEngine::GameObject> menuRoot;
        Ref<MenuButtons> menuButtons;
        Ref<LudexEngine::GameObject> secondaryPanel;
        Ref<LoadingOverlay> transitionPanel;
        static inline Ref<HomeScreen> Instance;
        static inline bool PanelOpen;

        void Start();
        void SetVisible(bool visible);
        void OpenPanel();
        void ClosePanel();
        void Resume();
        void Quit();
        ostrel::Coroutine RunAfter(Callback* action, float seconds);
        void DelayedTap();
        void Play();
        void CheckPromo();
        // The completion of the play button's interstitial: nothing to do.
        void InterstitialClosed() {}
    };

    // ---- menu screens and popups stack ------------------------------------------------
    struct UiListItemModel : System::Object
    {
        static inline Ref<System::String> ResourcePrefix;
        static inline ListOf<System::String> PrefabNames;

        static void _cctor();
        // The prefix and the screen's prefab name; an id without a screen raises KeyNotFoundException.
        static System::String* ResourcePath(int32_t id);
    };

    // Creates each screen once (its prefab and a holder around it) and hands it out afterwards.
    struct UiListItemFactory : System::Object
    {
        ListOf<UiListItem> items;
        static inline Ref<UiListItemFactory> s_Instance;

        void _ctor() { items = ostrel::New<System::Collections::Generic::List<UiListItem*>>(); }
        static UiListItemFactory* get_Instance();
        UiListItem* GetScreen(int32_t id);
    };

    struct UiListController : LudexEngine::MonoBehaviour
    {
        Ref<CanvasSetup> backgroundLayer;
        Ref<CanvasSetup> activeLayer;
        Ref<CanvasSetup> popupLayer;
        Ref<System::Collections::Generic::List<int32_t>> screenStack;
        Ref<System::Collections::Generic::List<int32_t>> popupStack;
        static inline Ref<UiListController> Instance;

        void Awake();
        void OnDestroy();
        void OpenScreen(int32_t id);
        void BackTo(int32_t id);
        // An empty stack raises InvalidOperationException.
        void Back();
        void ReplaceTop(int32_t id);
        int32_t TopScreen();
        void OpenPopup(int32_t id);
        void ClosePopupsTo(int32_t id);
        void ClosePopup();
        int32_t TopPopup();
        void CloseAll();
    };

    // The holder of one screen: places it on a layer and shows or hides it.
    struct UiListOrdering : LudexEngine::MonoBehaviour
    {
        Ref<UiListItem> view;
        ComponentRef target;

        void Awake() { target = get_transform(); }
        // Last child of the parent; with animate also shown, with the view's shown notification.
        void AttachTo(LudexEngine::Transform* parent, bool animate);
        // Second child; with animate also hidden, with the view's hidden notification.
        void Detach(bool animate);
        void Show() { Ref<LudexEngine::Component>(target)->get_gameObject()->SetActive(true); }
        void Hide() { Ref<LudexEngine::Component>(target)->get_gameObject()->SetActive(false); }
    };

    // ---- shop items and menu popups ---------------------------------------------------
    struct CoinShopPopup : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::GameObject> popupRoot;
        Ref<LudexEngine::AnimationModule::Animator> animator;
        Ref<LudexEngine::UI::Text> coinsText;
        Ref<LudexEngine::GameObject> contentPanel;
        static inline Ref<CoinShopPopup> Instance;
        // What the content panel was handed last: the item, its price and the coins it misses.
        Ref<System::String> shownKey;
        int32_t shownPrice;
        int32_t shownMissing;

        void Awake();
        void OnDestroy();
        void RefreshCoins();
        void Show(System::String* itemKey, int32_t itemPrice, int32_t missing);
        void Hide();
        void ResetTriggers();
    };

    struct SkinCoinShopPopup : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::GameObject> popupRoot;
        Ref<LudexEngine::AnimationModule::Animator> animator;
        Ref<LudexEngine::UI::Text> coinsText;
        Ref<LudexEngine::GameObject> contentPanel;
        static inline Ref<SkinCoinShopPopup> Instance;
        // What the content panel was handed last: the item, its price and the coins it misses.
        Ref<System::String> shownKey;
        int32_t shownPrice;
        int32_t shownMissing;

        void Awake();
        void OnDestroy();
        void RefreshCoins();
        void Show(System::String* itemKey, int32_t itemPrice, int32_t missing);
        void Hide();
        void ResetTriggers();
    };

    struct MenuPanels : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::GameObject> panel1;
        Ref<LudexEngine::GameObject> panel2;
        Ref<LudexEngine::AnimationModule::Animator> animator1;
        Ref<LudexEngine::AnimationModule::Animator> animator2;
        Ref<LudexEngine::AnimationModule::Animator> animator3;
        Ref<LudexEngine::UI::Text> coinsText1;
        Ref<LudexEngine::UI::Text> coinsText2;
        static inline Ref<MenuPanels> Instance;

        void Awake();
        void OnDestroy();
        // Shows the third panel.
        void Start() { ShowPanel3(); }
        void RefreshCoins();
        void ShowPanel1();
        void ShowPanel2();
        void ShowPanel3();
        void HidePanel1();
        void HidePanel2();
        void HidePanel3();
        void ResetPanel1();
        void ResetPanel2();
        void ResetPanel3();
    };

    struct MenuButtons : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::GameObject> popupPanel;
        Ref<LudexEngine::GameObject> pulseObject;
        Ref<LudexEngine::UI::RawImage> picture;
        Ref<LudexEngine::UI::Button> closeButton;
        Ref<LudexEngine::UI::Button> spareButton;
        Ref<LudexEngine::UI::Button> openButton;
        Ref<LudexEngine::UI::Button> pictureButton;
        Ref<FeaturedPromoItem> shownItem;
        // The running pulse (a Tween of the tween kit).
        Ref<System::Object> pulseTween;

        void Awake();
        void CheckPromo(bool force);
        void ShowPromo();
        void HidePanel();
        void OpenPromoTarget();
        void Update();
        void OnDisable();
    };

    // ---- small menu behaviours --------------------------------------------------------
    struct SpriteFrameAnimator : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::UI::Image> image;
        bool playing;
        float frameTime;
        float nextFrameTime;
        int32_t frameIndex;
        ListOf<LudexEngine::Object> frames;
        static inline Ref<SpriteFrameAnimator> Instance;

        void _ctor() { frameTime = 0.1f; }
        void Awake();
        void OnDestroy();
        void OnEnable();
        void OnDisable();
        void SetPlaying(bool on);
        void Update();
    };

    struct EffectOnEvents : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::ParticleSystemModule::ParticleSystem> particles;
        bool triggered;

        void OnCollisionEnter2D(P2D::Collision2D* collision);
        void StopSound();
    };

    struct CanvasAspectScaler : LudexEngine::MonoBehaviour
    {
        static inline Ref<CanvasAspectScaler> Instance;

        void Awake() { Instance = this; }
        void OnDestroy();
        void Start();
        // The match the canvas scaler gets for a screen of this width over height.
        static float MatchFor(float aspect);
        static float CanvasWidth();
        static float CanvasHeight();
        static float ScaleFactor();
    };

    struct KeyedIntEntry : System::Object
    {
        Ref<System::String> name;
        int32_t value;
    };

    struct KeyedIntTable : LudexEngine::MonoBehaviour
    {
        ArrayOf<KeyedIntEntry> entries;
        int32_t lastValue;

        int32_t Lookup(System::String* name);
    };

    // ---- cross-promotion feed ---------------------------------------------------------
    struct PromoRecord : System::Object
    {
        Ref<System::Object> field1;
        Ref<System::Object> field2;
        Ref<System::Object> field3;
        Ref<System::Object> field4;
        Ref<System::String> imageBase64;
        AssetRef fallbackTexture;
    };

    struct PromoRecordList : System::Object
    {
        int32_t number;
        ListOf<PromoRecord> records;
    };

    // ---- local notifications ----------------------------------------------------------
    struct NotificationAction : System::Object
    {
        Ref<System::String> identifier;
        Ref<System::String> title;
        bool foreground;
        Ref<System::String> targetObjectName;
        Ref<System::String> targetMethodName;

        void _ctor() { foreground = true; }
        // The target's game object receives the tap through the scheduler's action handler.
        void _ctor(System::String* actionIdentifier, System::String* actionTitle, LudexEngine::Component* target);
    };

    using NotificationActions = ostrel::Array<Ref<NotificationAction>>;

    // Turns the game's requests into records for the shell's notification functions. Title,
    // colour, vibrate, lights and big icon have no meaning on this platform and are not carried.
    struct LocalNotifications : System::Object
    {
        static void Send(int32_t identifier, int64_t delayMilliseconds, System::String* title, System::String* message,
            LudexEngine::Color32 colour, bool sound, bool vibrate, bool lights, System::String* bigIcon,
            System::String* soundName, System::String* category, NotificationActions* actions);
        static void SendAfter(int32_t identifier, System::TimeSpan delay, System::String* title,
            System::String* message, LudexEngine::Color32 colour, bool sound, bool vibrate, bool lights,
            System::String* bigIcon, System::String* soundName, System::String* category, NotificationActions* actions);
        static int32_t SendWithNewId(System::TimeSpan delay, System::String* title, System::String* message,
            LudexEngine::Color32 colour, bool sound, bool vibrate, bool lights, System::String* bigIcon,
            System::String* soundName, System::String* category, NotificationActions* actions);
        static void Schedule(int32_t identifier, int64_t delayMilliseconds, int64_t repeatMilliseconds,
            System::String* title, System::String* message, LudexEngine::Color32 colour, bool sound, bool vibrate,
            bool lights, System::String* bigIcon, System::String* soundName, System::String* category,
            NotificationActions* actions);
        static void ScheduleAfter(int32_t identifier, System::TimeSpan delay, System::TimeSpan repeat,
            System::String* title, System::String* message, LudexEngine::Color32 colour, bool sound, bool vibrate,
            bool lights, System::String* bigIcon, System::String* soundName, System::String* category,
            NotificationActions* actions);
        static int32_t ScheduleWithNewId(System::TimeSpan delay, System::TimeSpan repeat, System::String* title,
            System::String* message, LudexEngine::Color32 colour, bool sound, bool vibrate, bool lights,
            System::String* bigIcon, System::String* soundName, System::String* category, NotificationActions* actions);
        static void Cancel(int32_t identifier);
        static void CancelAll();
        static System::String* BundleIdentifier();
        static void ClearShown() {}
        static int32_t SwapRedBlue(int32_t packed);
        // The calendar unit of a repeat interval; an interval outside the table raises ArgumentException.
        static int64_t RepeatUnit(int64_t repeatMilliseconds);
    };

    struct NotificationScheduler : LudexEngine::MonoBehaviour
    {
        void SendSimple();
        void SendWithIcon();
        void SendWithActions();
        void SendRepeating();
        void Cancel();
        void CancelAll();
        void OnAction(System::String* identifier);
    };

    // ---- leaderboards and version label -----------------------------------------------
    struct LeaderboardService : LudexEngine::MonoBehaviour
    {
        Ref<System::String> leaderboardId;
        static inline Ref<LeaderboardService> Instance;

        void _ctor() { leaderboardId = Text::Str(""); }
        void Awake();
        void Start();
        void OnDestroy();
        void Authenticate();
        void ReportScore(int64_t score);
        static void ShowLeaderboard();
        // The platform's answers, which the game does not use.
        static void IgnoreResult(bool success);
    };

    struct VersionLabel : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::UI::Text> text;

        void Start();
        void OnLeaderboardButton();
    };

    // ---- web page view and promotion links --------------------------------------------
    struct WebPageView : LudexEngine::MonoBehaviour
    {
        Ref<EmbeddedWebView> webView;
        Ref<System::String> pageAddress;
        Ref<LudexEngine::GameObject> frame;
        bool loaded;
        static inline Ref<WebPageView> Instance;

        void Start();
        void LoadPage();
        void LoadLocalPage();
        void OnPageFinished(EmbeddedWebView* view, int32_t statusCode, System::String* address);
        void OnPageError(EmbeddedWebView* view, int32_t errorCode, System::String* message);
        void Show();
        void Hide();
        void Reload() { LoadPage(); }
        bool get_IsLoaded() { return loaded; }
        void set_IsLoaded(bool value) { loaded = value; }
        // The first-run time is stored as UTC "yyyy-MM-ddTHH:mm:ssZ"; a stored text that does not
        // read as one is replaced by now.
        static bool FirstRunWeekOld();
        static System::String* FormatFirstRunTime(int64_t utcSeconds);
        static bool ParseFirstRunTime(System::String* text, int64_t& utcSeconds);
    };

    // Every promotion click: the web page once it is a week old and loaded, else the store.
    struct OpenUrlButton : LudexEngine::MonoBehaviour
    {
        static void Open();
    };

    struct FeaturedPromoPanel : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::GameObject> popupRoot;
        Ref<LudexEngine::UI::RawImage> picture;
        Ref<FeaturedPromoItem> shownItem;

        void OnEnable();
        void ShowRandom();
        int32_t RandomIndex(int32_t count);
        void ShowItem(FeaturedPromoItem* item);
        void Close();
        void OnClick();
        void HideBanner();
    };

    // ---- impact effects and stage spawning --------------------------------------------
    struct ImpactEffects : LudexEngine::MonoBehaviour
    {
        Ref<SpawnedEffect> firstSpawner;
        Ref<SpawnedEffect> secondSpawner;
        static inline Ref<ImpactEffects> Instance;
        void Awake();
        void PlayPrimary(float x, float y, float z);
        void PlaySecondary(float x, float y, float z);
    };

    struct EffectTrigger : LudexEngine::MonoBehaviour
    {
        Ref<SpawnedEffect> spawner;
        static inline Ref<EffectTrigger> Instance;
        void Awake();
        void PlayAt(float x, float y, float z);
    };

    struct ExplosionEffect : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::ParticleSystemModule::ParticleSystem> particles;
        Ref<LudexEngine::AudioModule::AudioSource> audioSource;
        Ref<P2D::CircleCollider2D> circle;

        void Explode();
        ostrel::Coroutine DestroyLater();
        void Update();
        bool growing;
        float maximumRadius;
    };

    struct EffectActivator : LudexEngine::MonoBehaviour
    {
        Ref<AnimatedPanel> panel;
        Ref<LudexEngine::UI::Text> text;
        static inline Ref<EffectActivator> Instance;
        void Awake();
        void Show(int32_t value);
    };

    struct VehicleRelauncher : LudexEngine::MonoBehaviour
    {
        Ref<LaunchVehicle> vehicle;
        void Relaunch();
        ostrel::Coroutine LaunchLater();
    };

    struct SpawnAtPosition : LudexEngine::MonoBehaviour
    {
        ArrayOf<LudexEngine::GameObject> zoomPointPrefabs;
        int32_t chosenIndex;
        Ref<CameraZoom> cameraZoom;
        void Start();
    };

    // ---- UI event binding -------------------------------------------------------------
    // Handlers of the relay's events: (the relay's game object, its parameter object).
    struct UiEventHandlerA : System::MulticastDelegate
    {
        void Invoke(LudexEngine::GameObject* go, System::Object* parameter)
        {
            ostrel::InvokeDelegate<void>(this, go, parameter);
        }
    };

    struct UiEventHandlerB : System::MulticastDelegate
    {
        void Invoke(LudexEngine::GameObject* go, System::Object* parameter)
        {
            ostrel::InvokeDelegate<void>(this, go, parameter);
        }
    };

    struct UiEventHandlerC : System::MulticastDelegate
    {
        void Invoke(LudexEngine::GameObject* go, System::Object* parameter)
        {
            ostrel::InvokeDelegate<void>(this, go, parameter);
        }
    };

    struct UiEventHandlerD : System::MulticastDelegate
    {
        void Invoke(LudexEngine::GameObject* go, System::Object* parameter)
        {
            ostrel::InvokeDelegate<void>(this, go, parameter);
        }
    };

    struct UiEventHandlerE : System::MulticastDelegate
    {
        void Invoke(LudexEngine::GameObject* go, System::Object* parameter)
        {
            ostrel::InvokeDelegate<void>(this, go, parameter);
        }
    };

    struct UiEventRelay : LudexEngine::MonoBehaviour
    {
        Ref<System::Object> parameter;
        Ref<UiEventHandlerA> handlerA;
        Ref<UiEventHandlerB> handlerB;
        Ref<UiEventHandlerC> handlerC;
        Ref<UiEventHandlerD> handlerD;
        Ref<UiEventHandlerE> handlerE;

        // The relay of the object, added when it has none.
        static UiEventRelay* Get(LudexEngine::GameObject* go);
        // Pointer click, down, up, enter and exit, in that order.
        void RaiseFirst();
        void RaiseSecond();
        void RaiseThird();
        void RaiseFourth();
        void RaiseFifth();
        void OnPointerClick(LudexEngine::EventSystems::PointerEventData*) { RaiseFirst(); }
        void OnPointerDown(LudexEngine::EventSystems::PointerEventData*) { RaiseSecond(); }
        void OnPointerUp(LudexEngine::EventSystems::PointerEventData*) { RaiseThird(); }
        void OnPointerEnter(LudexEngine::EventSystems::PointerEventData*) { RaiseFourth(); }
        void OnPointerExit(LudexEngine::EventSystems::PointerEventData*) { RaiseFifth(); }

        static LudexEngine::EventSystems::EventTrigger* GetTrigger(LudexEngine::GameObject* go);
        static void AddClick(LudexEngine::UI::Button* button, Callback* callback);
        static void AddValueListener(LudexEngine::UI::Slider* control, FloatCallback* callback);
        static void AddTrigger(LudexEngine::EventSystems::EventTriggerKind kind, LudexEngine::GameObject* go,
            Callback* callback);
    };

    // The closures the binding operations leave on their listeners.
    struct UiClickBinding : System::Object
    {
        Ref<Callback> callback;
        void Run() { callback->Invoke(); }
    };
    struct UiValueBinding : System::Object
    {
        Ref<FloatCallback> callback;
        void Run(float value) { callback->Invoke(value); }
    };
    struct UiTriggerBinding : System::Object
    {
        Ref<Callback> callback;
        void Run(LudexEngine::EventSystems::BaseEventData*) { callback->Invoke(); }
    };

    // ---- cross-promotion panels -------------------------------------------------------
    // The promotion panel's appear effect: grows its object back to full size.
    struct PromoAppearEffect : LudexEngine::MonoBehaviour
    {
        float duration;
        float elapsed;
        bool playing;

        void _ctor() { duration = 0.25f; }
        void Play();
        void Update();
    };

    struct PromoPanel : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::UI::Image> ownImage;
        Ref<LudexEngine::UI::Image> childImage;
        Ref<LudexEngine::UI::Button> button;
        Ref<PromoAppearEffect> appearEffect;
        Ref<PromoItem> shownItem;
        float displayTime;
        float nextSwitchTime;
        bool switchPending;

        void _ctor()
        {
            displayTime = 5.0f;
            nextSwitchTime = 2.0f;
        }
        void Awake();
        void OnEnable();
        void OnDisable();
        void Update();
        void ShowNext();
        void Show();
        void OnListChanged();
        void OnClick();
        void StartFrameAnimator();
        ostrel::Coroutine DelayedAction(Callback* action, float seconds);
    };

    struct PromoButton : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::UI::Button> button;

        void Awake();
        void OnClick();
    };

    struct PromoItemView : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::UI::Image> image;
        Ref<LudexEngine::UI::Button> button;
        Ref<LudexEngine::UI::Text> caption;
        Ref<PromoItem> shownItem;

        void Awake();
        void SetItem(PromoItem* item);
        void Clear() { shownItem = nullptr; }
        void OnClick();
    };

    struct PromoList : UiListItem
    {
        Ref<LudexEngine::GameObject> itemTemplate;
        Ref<LudexEngine::UI::Button> closeButton;
        Ref<LudexEngine::UI::Image> loadingImage;
        Ref<LudexEngine::UI::Image> sideImageA;
        Ref<LudexEngine::UI::Image> sideImageB;
        Ref<LudexEngine::Transform> content;
        ListOf<PromoItemView> views;
        static inline Ref<PromoList> Instance;

        void _ctor() { views = ostrel::New<System::Collections::Generic::List<PromoItemView*>>(); }
        void Awake();
        void OnEnable();
        void Populate();
        void SetImageSize(float width, float height);
        void OnClose();
        void Subscribe();
    };
}
