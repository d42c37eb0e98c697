// Slow motion, props, spawners and effects, impact sounds and the sound toggle.
#pragma once

#include "Game/Scripts/GameTypes.h"
#include "Managed/LudexEngine.AudioModule/AudioModule.h"
#include "Managed/LudexEngine.ParticleSystemModule/ParticleSystemModule.h"

namespace Game
{
    struct SlowMotion : LudexEngine::MonoBehaviour
    {
        bool active;
        int32_t startCount;
        int32_t triggerCount;
        float duration;
        float slowScale;
        float normalScale;
        // One slot for the whole program rather than one per component; static inline lets the
        // header define it once however many files include it. A later assignment replaces the
        // earlier one, so two live components cannot both be reached through it.
        static inline Ref<SlowMotion> Instance;
        void Awake();
        void Trigger();
        // As a coroutine it can wait across frames without blocking the game. Making the returned
        // object does not run the wait to its end; that takes handing it to the engine.
        ostrel::Coroutine Hold(float seconds);
        void Update();
    };

    struct SlowMotionRamp : LudexEngine::MonoBehaviour
    {
        bool freeze;
        // FreezeLater counts this in real time, so a lowered time scale does not stretch it: a
        // delay of 2 lasts two seconds even at a scale of 0.5, where scaled time would take four.
        float delay;
        // Largest offset on x and y in Shake. With a magnitude of 0.4 and a duration of 2 seconds,
        // offsets stay within 0.4 for the first 1.5 seconds, then the limit falls to 0 over the
        // last 0.5.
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
        // Fixed at the 100 slots made in _ctor: valid indexes run from 0 to 99, and a managed
        // array does not grow.
        ArrayOf<LudexEngine::GameObject> spawned;

        // An ordinary method to C++, so constructing the struct does not by itself make the array.
        // The slots begin as null references, and a walk over the whole array has to allow for
        // empty ones.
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

        // Runs each time the component is enabled, not just once as Start does, so its work has to
        // bear repeating.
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
        // Any engine object: a game object, or a component such as the joint that holds the part on.
        Ref<LudexEngine::Object> firstHolder;
        // Typed as widely as firstHolder, so code that needs a game object or a particular
        // component must first find out which it has.
        Ref<LudexEngine::Object> secondHolder;
        bool detached;
        // The start-up message runs Reset.
        void Start() { Reset(); }
        // Also reached through Start, so a change here alters the start-up state as well as the
        // result of later calls.
        void Reset();
        void Update();
        // Reports the stored flag and does not look at the holders, so a change to them shows here
        // only after the flag has been written.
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
        // Runs once per physics step, which can be no times or several times within one rendered
        // frame.
        void FixedUpdate();
        void OnCollisionEnter2D(P2D::Collision2D* collision);
    };

    struct ExplosiveProp : LudexEngine::MonoBehaviour
    {
        // ExplosionEffect is defined further down. A reference needs only the type's declaration
        // at this point; a member held by value would need the full definition first.
        Ref<ExplosionEffect> explosion;
        float threshold;
        void Start();
        // The engine sends this when contact begins, not while it lasts, so a prop already resting
        // on something gets no new call as the load on it changes.
        void OnCollisionEnter2D(P2D::Collision2D* collision);
        void Explode();
        void Update();
    };

    struct Detonator : LudexEngine::MonoBehaviour
    {
        Ref<ExplosionEffect> explosion;
        void Detonate();
    };

    struct SoundToggle : LudexEngine::MonoBehaviour
    {
        // True means silent, the opposite of what the button shows: with true the sound sprite is
        // off, with false it is on.
        bool soundMuted;
        bool musicMuted;
        // Needs at least two elements, because ShowSoundState uses element 1. Reordering the array
        // changes which sprite that method drives.
        ArrayOf<ToggleSprite> toggleSprites;
        // PlaySound2 plays on source 2, which, counting from 0, takes at least three elements
        // here.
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
        // Separate storage from the flag of the same name in SoundToggle: writing one does not
        // change the other, so both need updating when the setting changes.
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

    struct VehicleRelauncher : LudexEngine::MonoBehaviour
    {
        Ref<LaunchVehicle> vehicle;
        void Relaunch();
        ostrel::Coroutine LaunchLater();
    };
}
