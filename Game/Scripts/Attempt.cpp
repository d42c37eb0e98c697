// One attempt: the launch controller and its power meter, the ragdoll figure and its limbs, the
// launch vehicle, and the camera-follow kit they aim the camera with.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Game/Scripts/Ads.h"
#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/Effects.h"
#include "Game/Scripts/Results.h"
#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.CoreModule/Renderer.h"
#include "Managed/LudexEngine.CoreModule/Sprite.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.InputLegacyModule/Input.h"

namespace Game
{
    using LudexEngine::GameObject;
    using LudexEngine::Transform;
    using LudexEngine::Vector2;
    using LudexEngine::Vector3;
    using P2D::RigidbodyType2D;

    namespace
    {
        constexpr int32_t kKeySpace = 32;
        constexpr int32_t kKeyR = 114;

        Vector2 XY(Vector3 v)
        {
            return Vector2{v.x, v.y};
        }

        System::String* Decimal(int32_t value)
        {
            return Text::Str(std::to_string(value));
        }

        // The layer number written as decimal text equals the layer's name text.
        bool LayerTextIs(int32_t layer, const char* name)
        {
            return Text::Equals(Decimal(layer), name);
        }

        // 0..1 to 0..255, nearest; not a number gives 0.
        uint8_t ColorByte(float value)
        {
            return value > 0 ? uint8_t(std::lround(LudexEngine::Mathf::Clamp01(value) * 255.0f)) : 0;
        }

        bool HasGroundTag(LudexEngine::Component* component)
        {
            return component->CompareTag(Text::Str(GameLiterals::Tags::kGround));
        }
    }

    // ---- camera-follow kit ----------------------------------------------------------------

    void CameraFollow::AddTarget(Transform* target, float /*horizontalInfluence*/, float /*verticalInfluence*/,
        float duration, Vector2 targetOffset)
    {
        if (targets.Get() == nullptr)
            targets = ostrel::New<System::Collections::Generic::List<Transform*>>();
        targets->Add(target);
        offset = targetOffset;
        blendDuration = duration;
        blendElapsed = 0;
    }

    void CameraFollow::RemoveAllTargets(float /*duration*/)
    {
        if (targets.Get() != nullptr)
            targets->Clear();
    }

    int32_t CameraFollow::TargetCount()
    {
        return targets.Get() == nullptr ? 0 : targets->get_Count();
    }

    void CameraFollow::LateUpdate()
    {
        Vector2 sum{0, 0};
        int32_t live = 0;
        for (int32_t i = 0; i < TargetCount(); ++i)
        {
            Ref<Transform> target = targets->get_Item(i);
            if (!target)
                continue;
            sum = sum + XY(target->get_position());
            ++live;
        }
        if (live == 0)
            return;
        const Vector2 goal = sum / float(live) + offset;
        blendElapsed += LudexEngine::Time::get_deltaTime();
        const float t = blendDuration > 0 ? LudexEngine::Mathf::Clamp01(blendElapsed / blendDuration) : 1.0f;
        Ref<Transform> own = get_transform();
        const Vector3 position = own->get_position();
        const Vector2 moved = Vector2::Lerp(XY(position), goal, t);
        own->set_position(Vector3{moved.x, moved.y, position.z});
    }

    // ---- launch controller ----------------------------------------------------------------

    void LaunchController::Awake()
    {
        P2D::Physics2D::IgnoreLayerCollision(0, 0, false);
        if (!Instance)
            Instance = this;
    }

    void LaunchController::Start()
    {
        levelIndex = 0;
        levelCount = int32_t(levels->Length());
        if (vehicleMode)
            SpawnVehicle(0);
        else
            SpawnLevel((*levels)[0], 0);
        ShowLevelIndicator();
    }

    void LaunchController::SetMeterFill(float fill)
    {
        meterImage->SetFillAmount(fill);
    }

    void LaunchController::AdvanceMeter(float deltaTime)
    {
        elapsed += deltaTime;
        float fill = meterFill;
        if (rising)
            fill = elapsed / meterPeriod;
        if (falling)
            fill = (meterPeriod - elapsed) / meterPeriod;
        if (fill > 1.15f)
        {
            elapsed = 0;
            rising = false;
            falling = true;
        }
        else if (fill < -0.15f)
        {
            elapsed = 0;
            rising = true;
            falling = false;
        }
        meterFill = fill;
        SetMeterFill(fill);
    }

    void LaunchController::Update()
    {
        if (meterRunning)
            AdvanceMeter(LudexEngine::Time::get_deltaTime());
        if (LudexEngine::Input::GetKeyDown(kKeyR))
            Restart();
    }

    void LaunchController::SpawnLevel(LevelEntry* entry, float delay)
    {
        meterRunning = false;
        meterFill = 0;
        SetMeterFill(0);
        Ref<LevelEntry> level = entry;
        currentLevelStart = level->start;
        levelPrefab = level->prefab;
        Ref<GameObject> spawned = Instantiate(levelPrefab);
        spawned->get_transform()->set_position(spawnPoint->get_position());
        ragdoll = spawned->GetComponent<RagdollBody>();
        ragdoll->PrepareSeated();
        ragdoll->levelStart = level->start;
        ragdoll->get_transform()->set_position(currentLevelStart->startPoint->get_position());
        ragdoll->launchForce = currentLevelStart->launchForce;
        cameraFollow->AddTarget(spawned->get_transform(), 1, 1, delay, Vector2{0, 0});
        Ref<GameSession>(GameSession::Instance)->SetLaunchPromptVisible(true);
    }

    void LaunchController::SpawnVehicle(float delay)
    {
        meterRunning = false;
        meterFill = 0;
        SetMeterFill(0);
        vehicle = vehicleSelector->SpawnVehicle();
        vehicle->ResetVehicle();
        cameraFollow->AddTarget(Ref<RagdollBody>(vehicle->rider)->get_transform(), 1, 1, delay, Vector2{0, 0});
        Ref<GameSession>(GameSession::Instance)->SetLaunchPromptVisible(true);
    }

    void LaunchController::ShowLevelIndicator()
    {
        for (int32_t i = 0; i < levelCount; ++i)
        {
            Ref<LevelEntry> level = (*levels)[i];
            level->start->get_gameObject()->SetActive(i == levelIndex);
        }
    }

    void LaunchController::StartPowerMeter()
    {
        Ref<GameSession>(GameSession::Instance)->SetLaunchPromptVisible(false);
        if (hintObject->get_activeInHierarchy())
            hintObject->SetActive(false);
        rising = true;
        falling = false;
        meterRunning = true;
        elapsed = 0;
    }

    void LaunchController::Launch()
    {
        meterRunning = false;
        float power = meterImage->GetFillAmount();
        if (power > 1)
            power = 1;
        if (power <= 0)
            power = 0;
        GameState::Launched = true;
        preLaunchPanel->SetActive(false);
        flightPanel->SetActive(true);
        char text[64];
        std::snprintf(text, sizeof(text), "%s%.9g", GameLiterals::Attempt::kLaunchLog, double(power));
        LudexEngine::Debug::Log(Text::Str(text));
        if (vehicleMode)
            vehicle->Launch(power);
        else
            ragdoll->LaunchWithPower(power);
    }

    void LaunchController::Restart()
    {
        SetCameraFollowEnabled(true);
        meterImage->get_gameObject()->SetActive(true);
        if (PropSpawner::Instance)
        {
            Ref<PropSpawner>(PropSpawner::Instance)->Clear();
            Ref<PropSpawner>(PropSpawner::Instance)->Spawn();
        }
        if (RandomSpawner::Instance)
            Ref<RandomSpawner>(RandomSpawner::Instance)->Clear();
        Ref<GameSession>(GameSession::Instance)->HideCountdown();
        Ref<ScoreBoard>(ScoreBoard::Instance)->ResetAttempt();
        cameraFollow->RemoveAllTargets(0);
        if (vehicle)
            vehicle->DestroyVehicle();
        if (ragdoll)
            Destroy(ragdoll->get_gameObject());
        if (vehicleMode)
            SpawnVehicle(0.5f);
        else
            SpawnLevel((*levels)[levelIndex], 0.5f);
        preLaunchPanel->SetActive(true);
        flightPanel->SetActive(false);
        Ref<GameSession>(GameSession::Instance)->HideInFlightPanel();
        restartCount = WrapAdd(restartCount, 1);
        if (restartCount >= 5 && AdsManager::Instance && AdsManager::IsInterstitialReady())
        {
            AdsManager::ShowInterstitial(nullptr);
            restartCount = 0;
        }
    }

    void LaunchController::ReloadLevel()
    {
        cameraFollow->RemoveAllTargets(0);
        if (vehicleMode)
        {
            vehicle->DestroyVehicle();
            SpawnVehicle(0.5f);
            return;
        }
        Destroy(ragdoll->get_gameObject());
        SpawnLevel((*levels)[levelIndex], 0);
        ShowLevelIndicator();
    }

    void LaunchController::PreviousLevel()
    {
        if (vehicleMode)
        {
            vehicle->PreviousRider();
            return;
        }
        if (levelIndex <= 0)
            levelIndex = levelCount;
        levelIndex -= 1;
        ReloadLevel();
    }

    void LaunchController::NextLevel()
    {
        if (vehicleMode)
        {
            vehicle->NextRider();
            return;
        }
        levelIndex = levelIndex < levelCount - 1 ? levelIndex + 1 : 0;
        ReloadLevel();
    }

    void LaunchController::EjectRider()
    {
        vehicle->EjectRider();
        Ref<GameSession>(GameSession::Instance)->HideInFlightPanel();
    }

    void LaunchController::HideLaunchUi()
    {
        flightPanel->SetActive(false);
        meterImage->get_gameObject()->SetActive(false);
    }

    void LaunchController::ShowLaunchPanels(bool shown)
    {
        preLaunchPanel->SetActive(shown);
        flightPanel->SetActive(false);
    }

    void LaunchController::FollowTarget(Transform* target)
    {
        cameraFollow->RemoveAllTargets(0);
        cameraFollow->AddTarget(target, 1, 1, 0, Vector2{0, 0});
    }

    void LaunchController::SetCameraFollowEnabled(bool enabled)
    {
        cameraFollow->set_enabled(enabled);
    }

    void LaunchController::ClearVehicleCollisionFlag()
    {
        vehicle->ClearCollisionFlag();
    }

    GameObject* RiderSpawner::Spawn(int32_t index)
    {
        Ref<GameObject> prefab = (*prefabs)[index];
        Ref<Transform> point = (*points)[index];
        return Instantiate(prefab, point->get_position(), prefab->get_transform()->get_rotation());
    }

    void LevelObjectSelector::Awake()
    {
        Instance = this;
    }

    LaunchVehicle* LevelObjectSelector::SpawnVehicle()
    {
        Ref<GameObject> spawned = spawner->Spawn(selectedIndex);
        return spawned->GetComponent<LaunchVehicle>();
    }

    void LevelObjectSelector::SelectVehicle(System::String* key)
    {
        selectedIndex = KeyToIndex(key);
        Ref<LaunchController> controller = LaunchController::Instance;
        controller->vehicleMode = true;
        controller->Restart();
    }

    int32_t LevelObjectSelector::KeyToIndex(System::String* key)
    {
        for (int32_t i = 0; i < 10; ++i)
            if (Text::Equals(key, GameLiterals::Attempt::kVehicleKeys[i]))
                return i + 1;
        return 0;
    }

    // ---- ragdoll body -----------------------------------------------------------------------

    void RagdollBody::Awake()
    {
        const int64_t count = limbBodies->Length();
        limbs = ostrel::Array<Ref<RagdollLimb>>::New(count);
        for (int64_t i = 0; i < count; ++i)
            (*limbs)[i] = Ref<P2D::Rigidbody2D>((*limbBodies)[i])->GetComponent<RagdollLimb>();
        pushStrength = pushOverride ? ownPushStrength : GameState::PushForce;
        limitsFreed = false;
    }

    void RagdollBody::PrepareSeated()
    {
        get_transform()->set_position(seatPoint->get_position());
        mainBody->set_bodyType(RigidbodyType2D::Kinematic);
        SetLimbBodyType(RigidbodyType2D::Kinematic);
        SetLimbInertia(0.34f);
        launched = false;
        limitsFreed = false;
        flightLatch = false;
        flightCheckArmed = false;
        moving = true;
        noGameManager = !GameSession::Instance;
        flips = 0;
    }

    void RagdollBody::LaunchWithPower(float power)
    {
        launchPower = power;
        Release();
    }

    void RagdollBody::Release()
    {
        launched = true;
        if (mainBody->get_bodyType() != RigidbodyType2D::Dynamic)
            mainBody->set_bodyType(RigidbodyType2D::Dynamic);
        SetLimbBodyType(RigidbodyType2D::Dynamic);
        StartCoroutine(ReleaseRoutine());
    }

    ostrel::Coroutine RagdollBody::ReleaseRoutine()
    {
        co_yield ostrel::New<LudexEngine::WaitForEndOfFrame>();
        const Vector3 force = levelStart->launchDirection * launchForce * launchPower;
        const Vector3 at = levelStart->get_transform()->get_position();
        mainBody->AddForceAtPosition(XY(force), Vector2{at.x, at.y}, P2D::ForceMode2D::Force);
        airTime = 0;
        flightLatch = false;
        flightCheckArmed = true;
    }

    void RagdollBody::MakeDynamic()
    {
        launched = true;
        limitsFreed = false;
        mainBody->set_bodyType(RigidbodyType2D::Dynamic);
        SetLimbBodyType(RigidbodyType2D::Dynamic);
        SetLimbInertia(0.34f);
    }

    void RagdollBody::SetLimbBodyType(RigidbodyType2D type)
    {
        for (int64_t i = 0; i < limbBodies->Length(); ++i)
            Ref<P2D::Rigidbody2D>((*limbBodies)[i])->set_bodyType(type);
    }

    void RagdollBody::SetLimbInertia(float inertia)
    {
        for (int64_t i = 0; i < limbBodies->Length(); ++i)
            Ref<P2D::Rigidbody2D>((*limbBodies)[i])->set_inertia(inertia);
    }

    void RagdollBody::ApplyFlightLimits()
    {
        for (int64_t i = 0; i < limbs->Length(); ++i)
            Ref<RagdollLimb>((*limbs)[i])->ApplyFlightLimits();
        limitsFreed = false;
    }

    void RagdollBody::FreeAllLimits()
    {
        for (int64_t i = 0; i < limbs->Length(); ++i)
            Ref<RagdollLimb>((*limbs)[i])->ApplyFreeLimits();
    }

    void RagdollBody::Push(Vector2 direction)
    {
        ApplyFlightLimits();
        mainBody->AddForce(direction * pushStrength, P2D::ForceMode2D::Force);
    }

    void RagdollBody::Update()
    {
        if (LudexEngine::Input::GetKeyDown(kKeySpace))
            Release();
        if (launched)
        {
            const float speed = mainBody->get_velocity().get_magnitude();
            if (speed < 1)
            {
                stopCountdown -= LudexEngine::Time::get_deltaTime();
                if (stopCountdown < 2.5f)
                {
                    if (!noGameManager)
                    {
                        const int32_t shown = LudexEngine::Mathf::RoundToInt(stopCountdown + 1);
                        Ref<GameSession>(GameSession::Instance)->ShowCountdown(Decimal(shown));
                        Ref<LaunchController>(LaunchController::Instance)->SetCameraFollowEnabled(false);
                    }
                    moving = false;
                }
                if (stopCountdown < -0.4f)
                {
                    if (!noGameManager)
                    {
                        Ref<ScoreBoard> board = ScoreBoard::Instance;
                        Ref<GameSession> session = GameSession::Instance;
                        if (board->HasDamagePoints())
                        {
                            float parts = 0;
                            if (inVehicle)
                                parts = Ref<LaunchVehicle>(Ref<LaunchController>(LaunchController::Instance)->vehicle)
                                            ->CountScoredParts();
                            board->ScoreAttempt(airTime, severeHits, flips, parts);
                            GameState::Launched = false;
                            session->EndAttempt();
                            session->HideCountdown();
                        }
                        else
                            session->RestartLevel();
                    }
                    moving = false;
                    launched = false;
                }
            }
            else
            {
                stopCountdown = 3.0f;
                moving = true;
                if (!noGameManager)
                {
                    Ref<GameSession>(GameSession::Instance)->HideCountdown();
                    Ref<LaunchController>(LaunchController::Instance)->SetCameraFollowEnabled(true);
                }
            }
        }
        if (!inVehicle && flightCheckArmed && !flightLatch && mainBody->get_velocity().get_magnitude() > 10)
        {
            flightLatch = true;
            SetLimbInertia(0.05f);
            ApplyFlightLimits();
        }
        TrackFlip(get_transform()->get_eulerDegrees().z);
        if (airborne)
            airTime += LudexEngine::Time::get_deltaTime();
    }

    void RagdollBody::TrackFlip(float angle)
    {
        if (angle > 358 && !flipLatch)
        {
            flipLatch = true;
            flips += 1;
        }
        else if (angle > 50 && angle < 300)
            flipLatch = false;
    }

    void RagdollBody::OnTriggerEnter2D(P2D::Collider2D* other)
    {
        Ref<P2D::Collider2D> collider = other;
        if (HasGroundTag(collider))
            airborne = false;
        if (!limitsFreed && collider->CompareTag(Text::Str(GameLiterals::Tags::kHazard)))
        {
            FreeAllLimits();
            limitsFreed = true;
        }
    }

    void RagdollBody::OnTriggerExit2D(P2D::Collider2D* other)
    {
        if (HasGroundTag(Ref<P2D::Collider2D>(other)))
            airborne = true;
    }

    void RagdollBody::OnLimbBroken()
    {
        if (brokenLatch)
            return;
        brokenLatch = true;
        for (int64_t i = 0; i < limbs->Length(); ++i)
        {
            Ref<RagdollLimb> limb = (*limbs)[i];
            limb->StartCoroutine(limb->LongFlash());
        }
    }

    void RagdollBody::OnLimbDamaged()
    {
        for (int64_t i = 0; i < limbs->Length(); ++i)
            Ref<RagdollLimb>((*limbs)[i])->ReceiveDamage();
    }

    // ---- ragdoll limb -----------------------------------------------------------------------

    void RagdollLimb::Start()
    {
        joint = GetComponent<P2D::HingeJoint2D>();
        owner = GetComponentInParent<RagdollBody>();
        seated = owner->inVehicle;
        static constexpr float kWidening[3] = {15, 20, 30};
        for (int i = 0; i < 3; ++i)
            if (Text::Equals(get_name(), GameLiterals::Attempt::kWideLimbs[i]))
                (*freeLimits)[1] += kWidening[i];
        if (seated)
        {
            const float angle = joint->get_jointAngle();
            (*seatedLimits)[0] = angle - 10;
            (*seatedLimits)[1] = angle + 10;
            LockToCurrentAngle();
        }
        else
            ApplyFreeLimits();
        ApplySkin();
    }

    void RagdollLimb::ApplySkin()
    {
        noGameManager = !GameSession::Instance;
        spriteRenderer = GetComponent<LudexEngine::SpriteRenderer>();
        skinColor = (*skinPalette->colors)[secondColor ? 1 : 0];
        spriteRenderer->set_color(skinColor);
        Ref<LudexEngine::SpriteRenderer> overlay = overlayRenderer;
        const LudexEngine::Color tint = overlay->get_color();
        flashColor = LudexEngine::Color32{ColorByte(tint.r), ColorByte(tint.g), ColorByte(tint.b), 0};
        severeRenderer->set_enabled(false);
        UpdateOverlay();
        overlay->set_enabled(true);
        if (Text::Equals(get_name(), GameLiterals::Attempt::kSecondTintLimb))
        {
            Ref<Transform> child = get_transform()->Find(Text::Str(GameLiterals::Attempt::kSecondTintPath));
            Ref<LudexEngine::SpriteRenderer>(child->GetComponent<LudexEngine::SpriteRenderer>())->set_color(skinColor);
        }
    }

    void RagdollLimb::UpdateOverlay()
    {
        Ref<LudexEngine::SpriteRenderer> overlay = overlayRenderer;
        overlay->set_color(LudexEngine::Color{flashColor.r / 255.0f, flashColor.g / 255.0f, flashColor.b / 255.0f,
            flashColor.a / 255.0f});
    }

    void RagdollLimb::ApplyLimits(ostrel::Array<float>* pair)
    {
        Ref<ostrel::Array<float>> values = pair;
        limits = P2D::JointAngleLimits2D{(*values)[0], (*values)[1]};
        joint->set_limits(limits);
    }

    void RagdollLimb::ApplyFreeLimits()
    {
        ApplyLimits(freeLimits);
    }

    void RagdollLimb::ApplyFlightLimits()
    {
        ApplyLimits(flightLimits);
    }

    void RagdollLimb::LockToCurrentAngle()
    {
        ApplyLimits(seatedLimits);
    }

    int32_t RagdollLimb::DamageLevelFor(float force, float maximum)
    {
        if (force >= maximum)
            return 255;
        const float scaled = force / maximum * 255.0f;
        return scaled >= 254.0f ? 254 : (scaled > 0 ? int32_t(scaled) : 0);
    }

    int32_t RagdollLimb::DamagePointsFor(float force, float maximum)
    {
        // Truncated toward zero; a force past the int range (a joint torn apart) saturates.
        auto truncate = [](float points) {
            return points >= 2147483520.0f ? INT32_MAX : (points > 0 ? int32_t(points) : 0);
        };
        if (force >= maximum)
            return truncate(force * 0.2f);
        return force > 200 ? truncate(force * 0.1f) : -1;
    }

    void RagdollLimb::OnCollisionEnter2D(P2D::Collision2D* collision)
    {
        if (!owner->moving)
            return;
        reactionForce = 0;
        Ref<P2D::Collision2D> hit = collision;
        Ref<GameObject> other = hit->get_gameObject();
        if (LayerTextIs(other->get_layer(), GameLiterals::Layers::kRiderText) || hitLatch)
            return;
        hitLatch = true;
        SampleReactionForce();
        const float force = reactionForce;
        const float maximum = maximumForce;
        const int32_t level = DamageLevelFor(force, maximum);
        const bool managed = !noGameManager;
        const int32_t points = DamagePointsFor(force, maximum);
        if (points >= 0 && managed)
            Ref<ScoreBoard>(ScoreBoard::Instance)->AddDamagePoints(points);
        flashColor.a = uint8_t(level);
        if (force > 1000000.0f)
            owner->OnLimbBroken();
        severe = level >= 220;
        const Vector3 own = get_transform()->get_position();
        auto contactPoint = [&]() {
            const Vector2 p = (*hit->get_contacts())[0].point;
            return Vector3{p.x, p.y, 0};
        };
        if (level >= 180)
        {
            const Vector3 at = managed ? contactPoint() : own;
            Ref<ImpactEffects>(ImpactEffects::Instance)->PlaySecondary(at.x, at.y, at.z);
        }
        if (level >= 120 && HasGroundTag(other->get_transform()))
        {
            if (managed)
            {
                const Vector3 at = contactPoint();
                Ref<ImpactEffects>(ImpactEffects::Instance)->PlayPrimary(at.x, at.y, at.z);
                Ref<ImpactSounds>(ImpactSounds::Instance)->PlayLimbImpact();
            }
            else
                Ref<ImpactEffects>(ImpactEffects::Instance)->PlaySecondary(own.x, own.y, own.z);
        }
        StartHitFlash();
    }

    void RagdollLimb::OnCollisionExit2D(P2D::Collision2D* collision)
    {
        Ref<P2D::Collision2D> hit = collision;
        if (LayerTextIs(Ref<GameObject>(hit->get_gameObject())->get_layer(), GameLiterals::Layers::kVehicleText) &&
            GameSession::Instance)
            Ref<LaunchController>(LaunchController::Instance)->ClearVehicleCollisionFlag();
    }

    void RagdollLimb::StartHitFlash()
    {
        if (!longFlashRunning)
            StartCoroutine(HitFlash());
    }

    ostrel::Coroutine RagdollLimb::HitFlash()
    {
        Ref<LudexEngine::Renderer> severeOverlay = severeRenderer;
        if (severe)
        {
            ApplyFreeLimits();
            owner->severeHits = WrapAdd(owner->severeHits, 1);
            if (!noGameManager)
            {
                Ref<SlowMotion>(SlowMotion::Instance)->Trigger();
                Ref<ImpactSounds>(ImpactSounds::Instance)->PlaySevereImpact();
            }
        }
        UpdateOverlay();
        if (severe)
            severeOverlay->set_enabled(true);
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(0.1f);
        flashColor.a = uint8_t(flashColor.a >> 1);
        UpdateOverlay();
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(0.1f);
        flashColor.a = 0;
        UpdateOverlay();
        if (severe)
        {
            severeOverlay->set_enabled(false);
            severe = false;
        }
        hitLatch = false;
    }

    ostrel::Coroutine RagdollLimb::LongFlash()
    {
        longFlashRunning = true;
        hitLatch = true;
        Ref<LudexEngine::Renderer> severeOverlay = severeRenderer;
        severeOverlay->set_enabled(true);
        flashColor.a = 255;
        UpdateOverlay();
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(1.0f);
        hitLatch = false;
        severeOverlay->set_enabled(false);
        flashColor.a = 0;
        UpdateOverlay();
        longFlashRunning = false;
        owner->brokenLatch = false;
    }

    ostrel::Coroutine RagdollLimb::AnchorRoutine()
    {
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(0.25f);
        Ref<LimbAnchor> anchor = GetComponent<LimbAnchor>();
        const Vector3 local = get_transform()->InverseTransformPoint(anchor->reference->get_position());
        joint->set_anchor(Vector2{local.x, local.y});
    }

    void RagdollLimb::ReceiveDamage()
    {
        if (!owner->moving)
            return;
        reactionForce = 0;
        if (hitLatch)
            return;
        hitLatch = true;
        if (maximumForce > 0)
            flashColor.a = 0;
        else
        {
            flashColor.a = 255;
            if (!noGameManager)
                Ref<ScoreBoard>(ScoreBoard::Instance)->AddDamagePoints(0);
        }
        severe = flashColor.a > 219;
        StartHitFlash();
        owner->OnLimbDamaged();
    }

    void RagdollLimb::SampleReactionForce()
    {
        reactionForce = joint->get_reactionForce().get_magnitude();
    }

    void BreakableJoint::Start()
    {
        for (int64_t i = 0; i < joints->Length(); ++i)
            Ref<P2D::Joint2D>((*joints)[i])->set_breakForce(breakForce);
    }

    // ---- launch vehicle ---------------------------------------------------------------------

    void LaunchVehicle::Start()
    {
        riderLayer = GameLiterals::Layers::kRagdollIndex;
        vehicleLayer = GameLiterals::Layers::kVehicleIndex;
        SetRiderCollisionIgnored(true);
        riderIndex = 0;
        riderCount = int32_t(riderSpawner->points->Length());
        runFactor = 10000.0f;
    }

    void LaunchVehicle::SetRiderCollisionIgnored(bool ignored)
    {
        P2D::Physics2D::IgnoreLayerCollision(riderLayer, vehicleLayer, ignored);
        collisionFlag = ignored;
    }

    void LaunchVehicle::ResetVehicle()
    {
        chassis->set_bodyType(RigidbodyType2D::Kinematic);
        for (int64_t i = 0; i < wheelJoints->Length(); ++i)
        {
            Ref<P2D::WheelJoint2D> wheel = (*wheelJoints)[i];
            motor = P2D::JointMotor2D{motorSpeed, 100000.0f};
            wheel->set_motor(motor);
            wheel->set_useMotor(false);
        }
        SeatRider();
        SetRiderCollisionIgnored(true);
        armed = true;
        riderLeftSeat = false;
    }

    void LaunchVehicle::SeatRider()
    {
        Ref<GameObject> spawned = riderSpawner->Spawn(riderIndex);
        rider = spawned->GetComponent<RagdollBody>();
        if (launcherMode)
            rider->get_transform()->RotateBy(Vector3{0, 0, -120}, LudexEngine::Space::Self);
        if (rider->needsGrips)
        {
            gripsAttached = true;
            AttachRiderGrips();
        }
        else
            gripsAttached = false;
        rider->PrepareSeated();
    }

    void LaunchVehicle::AttachRiderGrips()
    {
        Ref<GripJoints> grips = rider->GetComponent<GripJoints>();
        if (gripsToAnchor)
        {
            if (!grips)
                return;
            for (int64_t i = 0; i < grips->joints->Length(); ++i)
                Ref<P2D::Joint2D>((*grips->joints)[i])->set_connectedBody(gripAnchorBody);
            return;
        }
        for (int64_t i = 0; i < grips->joints->Length(); ++i)
            Ref<P2D::Joint2D>((*grips->joints)[i])->set_connectedBody(riderIndex == 3 ? gripAnchorBody : chassis);
    }

    void LaunchVehicle::SetMotors(bool on)
    {
        for (int64_t i = 0; i < wheelJoints->Length(); ++i)
        {
            Ref<P2D::WheelJoint2D> wheel = (*wheelJoints)[i];
            if (wheel)
                wheel->set_useMotor(on);
        }
    }

    void LaunchVehicle::Launch(float power)
    {
        if (GameSession::Instance)
            Ref<GameSession>(GameSession::Instance)->ShowInFlightPanel();
        chassis->set_bodyType(RigidbodyType2D::Dynamic);
        rider->MakeDynamic();
        SetMotors(true);
        StartCoroutine(MotorTimeout(runFactor * power));
    }

    ostrel::Coroutine LaunchVehicle::MotorTimeout(float seconds)
    {
        co_yield ostrel::New<LudexEngine::WaitForSecondsRealtime>(seconds);
        SetMotors(false);
    }

    void LaunchVehicle::Update()
    {
        const int32_t riderMask = 1 << riderLayer;
        if (!riderLeftSeat)
        {
            const P2D::RaycastHit2D hit = P2D::Physics2D::Linecast(XY(seatProbeA->get_position()),
                XY(seatProbeB->get_position()), riderMask);
            if (!P2D::RaycastHit2D::op_Implicit(hit))
            {
                riderLeftSeat = true;
                collisionFlag = false;
            }
        }
        if (!riderLeftSeat)
            return;
        if (armed)
        {
            armed = false;
            SetRiderCollisionIgnored(false);
            if (!launcherMode)
                Ref<GameSession>(GameSession::Instance)->HideInFlightPanel();
            rider->SetLimbInertia(0.05f);
            rider->ApplyFlightLimits();
        }
        if (!collisionFlag && chassis->IsTouchingLayers(riderMask))
            SetRiderCollisionIgnored(true);
    }

    void LaunchVehicle::EjectRider()
    {
        if (gripsAttached)
        {
            Ref<GripJoints> grips = rider->GetComponent<GripJoints>();
            for (int64_t i = 0; i < grips->joints->Length(); ++i)
            {
                Ref<P2D::Joint2D> grip = (*grips->joints)[i];
                if (!grip)
                    continue;
                grip->set_connectedBody(nullptr);
                grip->set_enabled(false);
            }
        }
        const Vector3 from = Ref<Transform>((*pushPoints)[0])->get_position();
        const Vector3 to = Ref<Transform>((*pushPoints)[1])->get_position();
        rider->Push(Vector2{to.x - from.x, to.y - from.y});
    }

    void LaunchVehicle::OnCollisionEnter2D(P2D::Collision2D* collision)
    {
        if (groundImpactLatch)
            return;
        Ref<P2D::Collision2D> hit = collision;
        if (!HasGroundTag(Ref<GameObject>(hit->get_gameObject())->get_transform()))
            return;
        const Vector2 p = (*hit->get_contacts())[0].point;
        Ref<ImpactEffects>(ImpactEffects::Instance)->PlayPrimary(p.x, p.y, 0);
        groundImpactLatch = true;
        StartCoroutine(GroundImpactRearm());
    }

    ostrel::Coroutine LaunchVehicle::GroundImpactRearm()
    {
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(2.0f);
        groundImpactLatch = false;
    }

    void LaunchVehicle::PreviousRider()
    {
        Destroy(rider->get_gameObject());
        if (riderIndex <= 0)
            riderIndex = riderCount;
        riderIndex -= 1;
        SeatRider();
        if (!launcherMode)
            Ref<LaunchController>(LaunchController::Instance)->FollowTarget(rider->get_transform());
    }

    void LaunchVehicle::NextRider()
    {
        Destroy(rider->get_gameObject());
        riderIndex = riderIndex < riderCount - 1 ? riderIndex + 1 : 0;
        SeatRider();
        if (!launcherMode)
            Ref<LaunchController>(LaunchController::Instance)->FollowTarget(rider->get_transform());
    }

    void LaunchVehicle::DestroyVehicle()
    {
        for (int64_t i = 0; i < parts->Length(); ++i)
        {
            Ref<ParentHelper> part = (*parts)[i];
            if (part)
                Destroy(part->get_gameObject());
        }
        if (rider)
            Destroy(rider->get_gameObject());
        Destroy(get_gameObject());
    }

    float LaunchVehicle::CountScoredParts()
    {
        for (int64_t i = 0; i < parts->Length(); ++i)
        {
            Ref<ParentHelper> part = (*parts)[i];
            if (part->detached)
                scoredParts += 1;
        }
        return scoredParts;
    }

    void LaunchVehicle::ClearCollisionFlag()
    {
        collisionFlag = false;
    }
}
