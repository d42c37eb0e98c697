// The attempt: the launch controller and power meter, the ragdoll and its limbs, the launch vehicle and the
// camera-follow kit.
#pragma once

#include "Game/Scripts/GameTypes.h"
#include "Managed/LudexEngine.UI/UiImage.h"

namespace Game
{
    // Moves its object's x and y to the mean of its targets' positions (plus offset) after every
    // frame, blending in over the duration given when the target was added.
    struct CameraFollow : LudexEngine::MonoBehaviour
    {
        // Null until the first AddTarget. It can hold targets that have since been destroyed;
        // LateUpdate passes over them.
        ListOf<LudexEngine::Transform> targets;
        LudexEngine::Vector2 offset;
        // Seconds, taken from the latest AddTarget; 0 or less means no blend.
        float blendDuration;
        float blendElapsed;

        // Neither influence is read, so every target weighs the same in the mean. The duration
        // given to RemoveAllTargets is not read either.
        void AddTarget(LudexEngine::Transform* target, float horizontalInfluence, float verticalInfluence,
            float duration, LudexEngine::Vector2 targetOffset);
        void RemoveAllTargets(float duration);
        int32_t TargetCount();
        void LateUpdate();
    };

    // Static state shared by the whole attempt. It belongs to no scene object, so loading a scene
    // does not reset it.
    struct GameState : System::Object
    {
        static inline float ForceA;
        static inline float PushForce;
        static inline int32_t StageIndex;
        // Set by LaunchController::Launch just before the vehicle or ragdoll is launched.
        static inline bool Launched;
        static inline bool Paused;
    };

    struct LevelStart : LudexEngine::MonoBehaviour
    {
        LudexEngine::Vector3 launchDirection;
        Ref<LudexEngine::Transform> startPoint;
        // Copied to the ragdoll when it is spawned, so a later change affects only the next spawn.
        float launchForce;
    };

    // Pairs a start object already in the scene with the prefab to spawn for it. The prefab needs
    // a RagdollBody on its root object, where SpawnLevel looks for it.
    struct LevelEntry : System::Object
    {
        Ref<LevelStart> start;
        Ref<LudexEngine::GameObject> prefab;
    };

    // Runs an attempt in a fixed order: a spawn shows the launch prompt, StartPowerMeter starts
    // the sweep, Launch stops it and passes the power on, and Restart begins again. vehicleMode
    // decides at each step whether the vehicle or the ragdoll is driven.
    struct LaunchController : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::UI::Image> meterImage;
        // Seconds for the fill to cover 0 to 1. It is a divisor, so it must be above 0.
        float meterPeriod;
        bool meterRunning;
        // Seconds since the meter last changed direction, not since it was started.
        float elapsed;
        // At most one of rising and falling is true; with neither set, the fill keeps its value.
        bool rising;
        bool falling;
        // Assigned only by SpawnLevel, so in vehicle mode it may be null or refer to a destroyed
        // figure. Test it before use, as Restart does.
        Ref<RagdollBody> ragdoll;
        // Assigned only by SpawnVehicle. EjectRider and ClearVehicleCollisionFlag use it without a
        // test, so they may be called only while a vehicle exists.
        Ref<LaunchVehicle> vehicle;
        Ref<LudexEngine::GameObject> preLaunchPanel;
        Ref<LudexEngine::GameObject> flightPanel;
        Ref<LudexEngine::GameObject> hintObject;
        Ref<LudexEngine::GameObject> levelPrefab;
        Ref<LudexEngine::Transform> spawnPoint;
        // Its enabled flag is the follow switch: while it is off LateUpdate does not run, but the
        // targets are kept.
        Ref<CameraFollow> cameraFollow;
        // Index into levels, kept between 0 and levelCount - 1 by the wrap in PreviousLevel and
        // NextLevel.
        int32_t levelIndex;
        // Read once in Start; replacing levels later does not update it.
        int32_t levelCount;
        Ref<LevelStart> currentLevelStart;
        ArrayOf<LevelEntry> levels;
        bool vehicleMode;
        Ref<LevelObjectSelector> vehicleSelector;
        // Restarts since the last interstitial shown from Restart.
        int32_t restartCount;
        // The unclamped position of the sweep. It can pass 0 and 1 by a little more than 0.15,
        // depending on the frame time.
        float meterFill;

        // The first spawn in Start switches this off again, so the meter does not run before the
        // player starts it.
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

    // Also used for vehicles: LevelObjectSelector spawns through it and expects a LaunchVehicle on
    // the prefab's root.
    struct RiderSpawner : LudexEngine::MonoBehaviour
    {
        ArrayOf<LudexEngine::GameObject> prefabs;
        ArrayOf<LudexEngine::Transform> points;
        LudexEngine::GameObject* Spawn(int32_t index);
    };

    struct LevelObjectSelector : LudexEngine::MonoBehaviour
    {
        Ref<RiderSpawner> spawner;
        // Stays at 0 until SelectVehicle is called, so the spawner's first entry is the default
        // vehicle.
        int32_t selectedIndex;
        static inline Ref<LevelObjectSelector> Instance;
        void Awake();
        LaunchVehicle* SpawnVehicle();
        void SelectVehicle(System::String* key);
        static int32_t KeyToIndex(System::String* key);
    };

    struct RagdollBody : LudexEngine::MonoBehaviour
    {
        Ref<P2D::Rigidbody2D> mainBody;
        // This and levelStart are filled in by SpawnLevel after its call to PrepareSeated, so that
        // method cannot rely on them for a fresh ragdoll.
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
        // Called by the launch controller with a power already limited to 0 to 1.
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

    // An asset, not a scene component: limbs that refer to the same palette share one set of
    // colours.
    struct SkinPalette : LudexEngine::ScriptableObject
    {
        Ref<ostrel::Array<LudexEngine::Color>> colors;
    };

    struct RagdollLimb : LudexEngine::MonoBehaviour
    {
        Ref<RagdollBody> owner;
        Ref<SkinPalette> skinPalette;
        Ref<LudexEngine::SpriteRenderer> spriteRenderer;
        bool secondColor;
        Ref<P2D::HingeJoint2D> joint;
        float maximumForce;
        Ref<LudexEngine::SpriteRenderer> overlayRenderer;
        Ref<LudexEngine::Renderer> severeRenderer;
        LudexEngine::Color32 flashColor;
        // The three limit arrays each hold one pair of joint angles, in the form ApplyLimits
        // takes.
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

        // Gives each limb its own three arrays of length 2, so both elements can be read before
        // any values are set.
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

    // The launch controller calls ResetVehicle right after spawning, Launch with the metered
    // power, and DestroyVehicle before it spawns a replacement.
    struct LaunchVehicle : LudexEngine::MonoBehaviour
    {
        // Must be set once ResetVehicle returns, because the controller aims the camera at it
        // straight away.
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

        // Makes room for two points, but the entries themselves are null until they are assigned.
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
        // In vehicle mode the controller's previous and next level controls come here and to
        // NextRider, and leave the level index unchanged.
        void PreviousRider();
        void NextRider();
        void DestroyVehicle();
        float CountScoredParts();
        void ClearCollisionFlag();
    };

    // Holds references only and has no behaviour of its own; the code that reads joints does the
    // work.
    struct GripJoints : LudexEngine::MonoBehaviour
    {
        ArrayOf<P2D::Joint2D> joints;
    };
}
