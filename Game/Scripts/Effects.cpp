// Slow motion, pooled and one-shot effects, spawners, vehicle parts and projectiles, the game's
// impact sounds and sound switch.
#include <cstdio>
#include <string>

#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/Effects.h"
#include "Game/Scripts/GameAudio.h"
#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.InputLegacyModule/Input.h"

namespace Game
{
    using LudexEngine::GameObject;
    using LudexEngine::Transform;
    using LudexEngine::Vector2;
    using LudexEngine::Vector3;
    using LudexEngine::AudioModule::AudioClip;
    using LudexEngine::AudioModule::AudioSource;

    namespace
    {
        constexpr int32_t kKeyN = 110;

        void LogLine(const char* text)
        {
            LudexEngine::Debug::Log(Text::Str(text));
        }
    }

    // ---- slow motion ------------------------------------------------------------------------

    void SlowMotion::Awake()
    {
        Instance = this;
    }

    // The first trigger starts the hold. Further ones while it runs only raise the count, which
    // Hold notices at the end of its wait, so there is never more than one coroutine at work.
    void SlowMotion::Trigger()
    {
        triggerCount = WrapAdd(triggerCount, 1);
        if (active)
            return;
        // Recorded before the coroutine starts, because Hold compares against it to tell whether
        // more triggers came in.
        startCount = triggerCount;
        active = true;
        StartCoroutine(Hold(duration));
    }

    // Repeats the wait until a whole period has passed without a new trigger. With 2 seconds and
    // triggers at 0 and 1.5, the first wait ends with the counts at 2 and 1, so a second one
    // follows and slow motion ends at 4 seconds. The extension is a full period from the check,
    // not from the last trigger.
    ostrel::Coroutine SlowMotion::Hold(float seconds)
    {
        for (;;)
        {
            // Real time is needed here, as a scaled wait would be stretched by the very slow
            // motion it is timing.
            co_yield ostrel::New<LudexEngine::WaitForSecondsRealtime>(seconds);
            if (triggerCount == startCount)
                break;
            startCount = triggerCount;
        }
        active = false;
        startCount = 0;
        triggerCount = 0;
    }

    void SlowMotion::Update()
    {
        // While paused the time scale is left alone. Otherwise this would overwrite the value set
        // for the pause on the next frame.
        if (GameState::Paused)
            return;
        LudexEngine::Time::set_timeScale(active ? slowScale : normalScale);
        // The physics step shrinks with the time scale, so the number of steps per real second
        // stays the same. At a scale of 0.25 the step is 0.005, which still gives 50 steps a
        // second and keeps slow motion smooth.
        LudexEngine::Time::set_fixedDeltaTime(LudexEngine::Time::get_timeScale() * 0.02f);
    }

    void SlowMotionRamp::Awake()
    {
        Instance = this;
        freeze = false;
    }

    void SlowMotionRamp::Update()
    {
        if (GameState::Paused)
            return;
        // With neither flag set, normal speed is written again on every unpaused frame.
        if (!freeze && !trigger)
        {
            LudexEngine::Time::set_timeScale(1.0f);
            return;
        }
        // Freeze takes precedence when both flags are set. Trigger alone runs at half the speed of
        // freeze.
        LudexEngine::Time::set_timeScale(freeze ? 0.002f : 0.001f);
        LudexEngine::Time::set_fixedDeltaTime(LudexEngine::Time::get_deltaTime() * 0.02f);
    }

    // ---- spawners ---------------------------------------------------------------------------

    void PropSpawner::Start()
    {
        Instance = this;
        Spawn();
    }

    // Creates all props up front, inactive, so PlaceOne only has to move and activate one. The new
    // list replaces the old one, so call Clear before filling again or the earlier props lose
    // their only reference here.
    void PropSpawner::Spawn()
    {
        pool = ostrel::New<System::Collections::Generic::List<GameObject*>>();
        for (int32_t i = 0; i < poolSize; ++i)
        {
            Ref<GameObject> prop = Instantiate(propPrefab);
            prop->SetActive(false);
            pool->Add(prop);
        }
    }

    // Destroyed props keep their entries in the list. The null tests here and in PlaceOne skip
    // them, and nothing can be placed again until Spawn builds a new pool.
    void PropSpawner::Clear()
    {
        if (pool.Get() == nullptr)
            return;
        for (int32_t i = 0; i < pool->get_Count(); ++i)
        {
            Ref<GameObject> prop = pool->get_Item(i);
            if (prop)
                Destroy(prop);
        }
    }

    void PropSpawner::Update()
    {
        if (!GameState::Launched)
            return;
        // Counts scaled time, so slow motion also slows the spawning. The timer restarts from
        // zero, which limits it to one prop per frame however long the frame was.
        timer += LudexEngine::Time::get_deltaTime();
        if (timer >= interval)
        {
            timer = 0;
            PlaceOne();
        }
    }

    // Picks one random spawn point and puts the first idle prop there. If all props are in use,
    // this turn passes without a spawn.
    void PropSpawner::PlaceOne()
    {
        // The upper bound is exclusive, so three points give 0 to 2. There must be at least one
        // spawn point, as an empty array leaves no valid index.
        const int32_t index = LudexEngine::Random::RandomRangeInt(0, int32_t(spawnPoints->Length()));
        for (int32_t i = 0; i < pool->get_Count(); ++i)
        {
            Ref<GameObject> prop = pool->get_Item(i);
            if (!prop || prop->get_activeInHierarchy())
                continue;
            // Moved before it is activated, so the prop does not appear for a moment at its old
            // place.
            prop->get_transform()->set_position(Ref<Transform>((*spawnPoints)[index])->get_position());
            prop->SetActive(true);
            return;
        }
    }

    void RandomSpawner::Start()
    {
        Instance = this;
        origin = get_transform()->get_position();
        count = 0;
        // The size goes with the limit of 99 in Update. Change both together.
        spawned = ostrel::Array<Ref<GameObject>>::New(100);
    }

    void RandomSpawner::Update()
    {
        // The count is also the next free slot, so at 100 the array is full and spawning stops
        // until Clear. At one object per quarter second, that takes at least 25 seconds of game
        // time.
        if (count > 99 || !GameState::Launched)
            return;
        timer += LudexEngine::Time::get_deltaTime();
        if (timer >= 0.25f)
        {
            timer = 0;
            SpawnOne();
        }
    }

    void RandomSpawner::SpawnOne()
    {
        // Whole numbers from -50 to 29, used as an absolute height. Only x comes from the
        // spawner's own position.
        const int32_t y = LudexEngine::Random::RandomRangeInt(-50, 30);
        Ref<GameObject> made = Instantiate(prefab);
        made->get_transform()->set_position(Vector3{origin.x, float(y), 0});
        (*spawned)[count] = made;
        count += 1;
    }

    // Goes through all slots, not just the used ones, and the null test skips those that are empty
    // or already destroyed. Resetting the count lets the spawner fill the array again from the
    // start.
    void RandomSpawner::Clear()
    {
        for (int64_t i = 0; i < spawned->Length(); ++i)
        {
            Ref<GameObject> made = (*spawned)[i];
            if (made)
                Destroy(made);
        }
        count = 0;
        timer = 0;
    }

    // ---- effect pool ------------------------------------------------------------------------

    void SpawnedEffect::Awake()
    {
        Fill();
    }

    // Numbers the copies after the prefab, so a prefab named Puff gives Puff0, Puff1 and so on.
    // They wait inactive under this object until SpawnAt takes them.
    void SpawnedEffect::Fill()
    {
        pool = ostrel::New<System::Collections::Generic::List<GameObject*>>();
        const std::string name = Text::Utf8(prefab->get_name());
        for (int32_t i = 0; i < poolSize; ++i)
        {
            Ref<GameObject> copy = Instantiate(prefab);
            copy->set_name(Text::Str(name + std::to_string(i)));
            copy->SetActive(false);
            copy->get_transform()->SetParent(get_transform(), true);
            pool->Add(copy);
        }
    }

    // Uses the first idle copy and drops the request without a word if all are busy, so the pool
    // size limits how many effects show at once. A copy becomes available again by being
    // deactivated, as ParticleToggler does when its particles have stopped.
    void SpawnedEffect::SpawnAt(float x, float y, float z)
    {
        for (int32_t i = 0; i < pool->get_Count(); ++i)
        {
            Ref<GameObject> copy = pool->get_Item(i);
            if (!copy || copy->get_activeSelf())
                continue;
            copy->get_transform()->set_position(Vector3{x, y, z});
            // Detached so that the effect stays where it was spawned even if the pool's object
            // moves. The world position set above is kept.
            copy->get_transform()->SetParent(nullptr, true);
            copy->SetActive(true);
            return;
        }
    }

    // Runs at each activation, so a pooled copy starts its particles afresh whenever SpawnAt
    // switches it on. The lookup happens only when no system is assigned yet.
    void ParticleToggler::OnEnable()
    {
        if (!particles)
            particles = GetComponent<LudexEngine::ParticleSystemModule::ParticleSystem>();
        particles->Play(true);
    }

    void ParticleToggler::Clear()
    {
        particles->Clear(true);
    }

    void ParticleToggler::Update()
    {
        // Deactivating the object is what hands it back to the pool, since SpawnAt looks for
        // inactive copies.
        if (particles->get_isStopped())
            get_gameObject()->SetActive(false);
    }

    void ParticleAttach::Start()
    {
        groundLayer = GameLayer(GameLiterals::Layers::kGround);
        particles->Stop(true);
    }

    // Looks for ground within 0.25 below the probe. On the ground, a present wheel joint starts
    // the particles and a missing one stops them. The first time no ground is found, the particles
    // are detached and switched off a second later.
    void ParticleAttach::Update()
    {
        const Vector3 from = probePoint->get_position();
        const P2D::RaycastHit2D hit = P2D::Physics2D::Raycast(Vector2{from.x, from.y}, Vector2{0, -1}, 0.25f,
            LayerMaskOf(groundLayer));
        if (P2D::RaycastHit2D::op_Implicit(hit))
        {
            if (wheelJoint)
            {
                // The speed is signed, so a wheel turning at -20 does not start the particles. The
                // second test keeps a running effect from being restarted on every frame.
                if (wheelJoint->get_jointSpeed() > 10 && !particles->get_isPlaying())
                {
                    particles->Clear(true);
                    particles->Play(true);
                }
            }
            else if (particles->get_isPlaying())
                particles->Stop(true);
            return;
        }
        if (detached)
            return;
        // Set once and not cleared here, so the detaching and the timer happen a single time.
        detached = true;
        // Without a parent, the particles already in the air stay behind instead of moving on with
        // the vehicle.
        particles->get_transform()->SetParent(nullptr, true);
        StartCoroutine(DropLater());
    }

    ostrel::Coroutine ParticleAttach::DropLater()
    {
        co_yield ostrel::New<LudexEngine::WaitForSecondsRealtime>(1.0f);
        particles->get_gameObject()->SetActive(false);
    }

    // ---- vehicle parts, projectiles, explosives ----------------------------------------------

    void ParentHelper::Reset()
    {
        // Makes Update watch the holder again. The old parent is not restored here.
        detached = false;
    }

    // Lets a part fall off when the holder it watches is gone. A destroyed engine object tests as
    // null, so the destruction itself is the signal and no event is needed.
    void ParentHelper::Update()
    {
        if (detached)
            return;
        Ref<LudexEngine::Object> watched = watchFirst ? firstHolder : secondHolder;
        if (watched)
            return;
        // Set before anything else, so sound, effect and detaching happen once until Reset.
        detached = true;
        // The effect depends on this test as well as the sound. The part is detached either way.
        if (ImpactSounds::Instance)
        {
            Ref<ImpactSounds>(ImpactSounds::Instance)->PlayDetachSound();
            SpawnEffect();
        }
        get_transform()->SetParent(nullptr, true);
    }

    void ParentHelper::SpawnEffect()
    {
        const Vector3 at = get_transform()->get_position();
        Ref<EffectTrigger>(EffectTrigger::Instance)->PlayAt(at.x, at.y, at.z);
    }

    void KinematicMover::Start()
    {
        // The direction is taken once, so the object flies straight on even if the target moves.
        // Normalizing leaves the speed to the speed field alone.
        direction = (target->get_position() - get_transform()->get_position()).get_normalized();
    }

    void KinematicMover::FixedUpdate()
    {
        // The speed is multiplied by the physics step before it becomes a velocity: a speed of 500
        // with a step of 0.02 gives 10 units per second. Keep this in mind when tuning the value.
        const Vector3 velocity = direction * (speed * LudexEngine::Time::get_fixedDeltaTime());
        body->set_velocity(Vector2{velocity.x, velocity.y});
    }

    // Makes the projectile stick to the first rider or ground it hits. Other collisions are
    // ignored and it flies on.
    void KinematicMover::OnCollisionEnter2D(P2D::Collision2D* collision)
    {
        Ref<P2D::Collision2D> hit = collision;
        Ref<GameObject> other = hit->get_gameObject();
        // The layer number is compared as text because the rider layer is given as a string
        // literal.
        const bool rider = Text::Equals(Text::Str(std::to_string(other->get_layer())),
            GameLiterals::Layers::kRiderText);
        if (!rider && !Ref<P2D::Collider2D>(hit->get_collider())->CompareTag(Text::Str(GameLiterals::Tags::kGround)))
            return;
        // Without its body the projectile is no longer moved by physics and can follow its new
        // parent. The component is disabled along with it, as FixedUpdate would otherwise go on
        // using the destroyed body.
        Destroy(GetComponent<P2D::Rigidbody2D>());
        set_enabled(false);
        // A fixed tilt of 10 degrees, whatever the flight direction was. It is set before the
        // parenting, which keeps the world rotation.
        get_transform()->set_rotation(LudexEngine::Quaternion::Euler(0, 0, 10));
        get_transform()->SetParent(other->get_transform(), true);
    }

    void ExplosiveProp::Start()
    {
        // The explosion must not be a child when Explode deactivates this object, or it would be
        // switched off too, along with its timer.
        explosion->get_transform()->SetParent(nullptr, true);
    }

    void ExplosiveProp::OnCollisionEnter2D(P2D::Collision2D* collision)
    {
        // The impact must be strictly faster than the threshold. A hit exactly at it does nothing.
        if (Ref<P2D::Collision2D>(collision)->get_relativeVelocity().get_magnitude() > threshold)
            Explode();
    }

    // Needs a SlowMotion in the scene, as its instance is used without a test.
    void ExplosiveProp::Explode()
    {
        Ref<SlowMotion>(SlowMotion::Instance)->Trigger();
        // The explosion was detached at the start and has not followed the prop since, so it is
        // brought to the prop's present place first.
        explosion->get_transform()->set_position(get_transform()->get_position());
        explosion->Explode();
        get_gameObject()->SetActive(false);
    }

    void ExplosiveProp::Update()
    {
        LudexEngine::Input::GetKeyDown(LudexEngine::KeyCode(kKeyN));
    }

    // The explosion is detached first because destroying this object would destroy its children as
    // well. Its rotation is reset so that it plays upright however the vehicle is turned.
    void Detonator::Detonate()
    {
        explosion->get_transform()->SetParent(nullptr, true);
        explosion->get_transform()->set_rotation(LudexEngine::Quaternion::Euler(0, 0, 0));
        explosion->Explode();
        Destroy(get_gameObject());
    }

    // ---- impact effects -----------------------------------------------------------------------

    void ImpactEffects::Awake()
    {
        Instance = this;
    }

    void ImpactEffects::PlayPrimary(float x, float y, float z)
    {
        firstSpawner->SpawnAt(x, y, z);
    }

    void ImpactEffects::PlaySecondary(float x, float y, float z)
    {
        secondSpawner->SpawnAt(x, y, z);
    }

    void EffectTrigger::Awake()
    {
        Instance = this;
    }

    void EffectTrigger::PlayAt(float x, float y, float z)
    {
        spawner->SpawnAt(x, y, z);
    }

    // Starts the particles, the sound and the growing circle together. The object destroys itself
    // afterwards, so an explosion can be used only once.
    void ExplosionEffect::Explode()
    {
        particles->Clear(true);
        particles->Play(true);
        audioSource->Play();
        growing = true;
        circle->set_enabled(true);
        StartCoroutine(DestroyLater());
    }

    ostrel::Coroutine ExplosionEffect::DestroyLater()
    {
        // Five real seconds, so the slow motion that ExplosiveProp triggers does not delay the
        // removal.
        co_yield ostrel::New<LudexEngine::WaitForSecondsRealtime>(5.0f);
        Destroy(get_gameObject());
    }

    // Grows the circle by 0.1 per frame, independent of the time scale. From a radius of 0.5 to a
    // maximum of 3 it takes about 25 frames, then the collider is switched off.
    void ExplosionEffect::Update()
    {
        if (growing)
        {
            const float radius = circle->get_radius();
            if (radius < maximumRadius)
                circle->set_radius(radius + 0.1f);
            else
            {
                circle->set_enabled(false);
                growing = false;
            }
        }
        else if (circle->get_enabled())
            circle->set_enabled(false);
    }

    // Resets the vehicle at once and launches it a tenth of a real second later at full strength
    // of 1.
    void VehicleRelauncher::Relaunch()
    {
        LudexEngine::Time::set_timeScale(1.0f);
        vehicle->ResetVehicle();
        StartCoroutine(LaunchLater());
    }

    ostrel::Coroutine VehicleRelauncher::LaunchLater()
    {
        co_yield ostrel::New<LudexEngine::WaitForSecondsRealtime>(0.1f);
        vehicle->Launch(1.0f);
    }

    // ---- impact sounds and the sound switch ------------------------------------------------

    void ImpactSounds::Start()
    {
        Instance = this;
        // A preference that was never saved reads as 0, so both start out audible.
        musicMuted = LudexEngine::PlayerPrefs::GetInt(Text::Str(GameLiterals::Prefs::kMusicMuted), 0) != 0;
        soundMuted = LudexEngine::PlayerPrefs::GetInt(Text::Str(GameLiterals::Prefs::kSoundMuted), 0) != 0;
        char text[48];
        // The longest text has 18 characters, well within the buffer.
        std::snprintf(text, sizeof(text), "Sound muted: %s", soundMuted ? "True" : "False");
        LogLine(text);
    }

    // Plays a random clip from the first count entries, so the set must hold at least that many. A
    // source that is still playing drops the new sound, which keeps a burst of hits from piling
    // up.
    void ImpactSounds::PlayFrom(int32_t source, ostrel::Array<Ref<AudioClip>>* clips, int32_t count)
    {
        // Muted first: a muted call reads no source at all.
        if (soundMuted)
            return;
        Ref<AudioSource> player = (*audioSources)[source];
        if (player->get_isPlaying())
            return;
        const int32_t index = LudexEngine::Random::RandomRangeInt(0, count);
        Ref<ostrel::Array<Ref<AudioClip>>> set = clips;
        player->PlayOneShot((*set)[index], 1.0f);
    }

    // Limb and severe impacts have a source each, so one does not block the other.
    void ImpactSounds::PlayLimbImpact()
    {
        PlayFrom(0, clipSet1, 3);
    }

    void ImpactSounds::PlaySevereImpact()
    {
        PlayFrom(1, clipSet2, 3);
    }

    // Shares its source with the pickup and coin sounds, so a detach is silent while one of those
    // still plays there.
    void ImpactSounds::PlayDetachSound()
    {
        PlayFrom(2, clipSet3, 2);
    }

    // Has no test for a busy source, unlike PlayFrom, so quick pickups overlap and none is lost.
    void ImpactSounds::PlayPickupSound()
    {
        if (!soundMuted)
            Ref<AudioSource>((*audioSources)[2])->PlayOneShot(pickupClip, 1.0f);
    }

    void ImpactSounds::PlayCoinSound()
    {
        if (!soundMuted)
            Ref<AudioSource>((*audioSources)[2])->PlayOneShot(coinClip, 1.0f);
    }

    void SoundToggle::Start()
    {
        Instance = this;
        // Collected once, so a source created later is not in the array and ApplyMute does not
        // reach it.
        Ref<ostrel::Array<Ref<LudexEngine::Object>>> found = FindObjectsOfType(
            ostrel::TypeObjectOf<LudexEngine::AudioModule::AudioSource>());
        audioSources = ostrel::Array<Ref<AudioSource>>::New(found->Length());
        // The plain cast holds because the search asked for audio sources only.
        for (int64_t i = 0; i < found->Length(); ++i)
            (*audioSources)[i] = static_cast<AudioSource*>((*found)[i].Get());
        musicMuted = LudexEngine::PlayerPrefs::GetInt(Text::Str(GameLiterals::Prefs::kMusicMuted), 0) != 0;
        soundMuted = LudexEngine::PlayerPrefs::GetInt(Text::Str(GameLiterals::Prefs::kSoundMuted), 0) != 0;
        ShowSoundState();
        // Comes before the first source is started, so muted music does not sound even briefly.
        ApplyMute();
        if (!soundMuted && audioSources->Length() > 0)
        {
            Ref<AudioSource> first = (*audioSources)[0];
            if (!first->get_isPlaying())
            {
                first->Play();
                first->set_loop(true);
            }
        }
    }

    // The name of the music preference doubles as the tag on music sources. Sources with that tag
    // follow the music switch and the rest follow the sound switch.
    void SoundToggle::ApplyMute()
    {
        Ref<System::String> musicTag = Text::Str(GameLiterals::Prefs::kMusicMuted);
        for (int64_t i = 0; i < audioSources->Length(); ++i)
        {
            Ref<AudioSource> source = (*audioSources)[i];
            source->set_mute(source->CompareTag(musicTag) ? musicMuted : soundMuted);
        }
    }

    // Saves the new state right away, so it survives an abrupt end of the game, and then brings
    // the sources and the switch image in line with it.
    void SoundToggle::ToggleSound()
    {
        soundMuted = !soundMuted;
        LudexEngine::PlayerPrefs::SetInt(Text::Str(GameLiterals::Prefs::kSoundMuted), soundMuted ? 1 : 0);
        LudexEngine::PlayerPrefs::Save();
        ApplyMute();
        ShowSoundState();
    }

    void SoundToggle::ShowSoundState()
    {
        // The sprite shows whether sound is on, hence the negation.
        Ref<ToggleSprite>((*toggleSprites)[1])->SetState(!soundMuted);
    }

    // Changes only what the tagged music sources do, as ApplyMute still gives the others the sound
    // state.
    void SoundToggle::ToggleMusic()
    {
        musicMuted = !musicMuted;
        LudexEngine::PlayerPrefs::SetInt(Text::Str(GameLiterals::Prefs::kMusicMuted), musicMuted ? 1 : 0);
        LudexEngine::PlayerPrefs::Save();
        ApplyMute();
    }

    // The methods below use the indices 1 to 7, so they need at least eight sources in the array.
    // A muted call returns before reading the array.
    void SoundToggle::PlayOn(int32_t source, AudioClip* clip)
    {
        if (soundMuted)
            return;
        Ref<AudioSource>((*audioSources)[source])->PlayOneShot(clip, 1.0f);
    }

    void SoundToggle::PlaySound1()
    {
        PlayOn(1, clip1);
    }
    void SoundToggle::PlaySound2()
    {
        PlayOn(2, clip2);
    }
    void SoundToggle::PlaySound3()
    {
        PlayOn(3, clip3);
    }
    void SoundToggle::PlaySound4()
    {
        PlayOn(4, clip4);
    }
    void SoundToggle::PlaySound5()
    {
        PlayOn(5, clip5);
    }
    void SoundToggle::PlayPurchaseSound()
    {
        PlayOn(6, clip6);
    }
    void SoundToggle::PlayEffectSound()
    {
        PlayOn(7, clip7);
    }
    // Works without a mute test, since stopping a silent source has no effect. Among these methods
    // only PlayEffectSound uses this source, so no other sound is cut off.
    void SoundToggle::StopEffectSound()
    {
        Ref<AudioSource>((*audioSources)[7])->Stop();
    }
}
