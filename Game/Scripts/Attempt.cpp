// One attempt: the launch controller and its power meter, and the camera-follow kit it aims the
// camera with (the ragdoll: Ragdoll.cpp; the launch vehicle: LaunchVehicle.cpp).
#include <cmath>
#include <cstdint>
#include <string>

#include "Game/Scripts/Ads.h"
#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/AttemptInternal.h"
#include "Game/Scripts/Effects.h"
#include "Game/Scripts/Results.h"
#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.CoreModule/Renderer.h"
#include "Managed/LudexEngine.CoreModule/Sprite.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.InputLegacyModule/Input.h"

namespace Game
{
    namespace
    {
        constexpr int32_t kKeyR = 114;
    }

    // ---- camera-follow kit ----------------------------------------------------------------

    void CameraFollow::AddTarget(Transform* target, float /*horizontalInfluence*/, float /*verticalInfluence*/,
        float duration, Vector2 targetOffset)
    {
        // The list is created by the first target, so the other methods must cope with it being
        // null.
        if (targets.Get() == nullptr)
            targets = ostrel::New<System::Collections::Generic::List<Transform*>>();
        targets->Add(target);
        // Offset and blend belong to the follower, not to the single target: adding a second
        // target replaces both and restarts the blend for the whole group. A target added twice
        // counts twice in the mean.
        offset = targetOffset;
        blendDuration = duration;
        blendElapsed = 0;
    }

    void CameraFollow::RemoveAllTargets(float /*duration*/)
    {
        // Offset and blend values are left as they were. With no targets LateUpdate returns early,
        // so the camera simply stays where it is.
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
            // Dead targets are left out of both the sum and the count, so they do not pull the
            // mean towards the origin.
            if (!target)
                continue;
            sum = sum + XY(target->get_position());
            ++live;
        }
        // Returning before the time is added also avoids a division by zero and keeps the blend
        // waiting until a live target exists.
        if (live == 0)
            return;
        // Targets at (0,0) and (4,2) with offset (1,0) give sum (4,2), mean (2,1) and goal (3,1).
        const Vector2 goal = sum / float(live) + offset;
        blendElapsed += LudexEngine::Time::get_deltaTime();
        // The blend starts from the current position each frame, not from where it began, so it
        // closes in faster than linearly. With a duration of 0.5 s and frames of 0.1 s, t is 0.2
        // and then 0.4, and 52% of the way to a resting target is covered after two frames. From t
        // = 1 on the camera sits on the goal; a duration of 0 gets there at once.
        const float t = blendDuration > 0 ? LudexEngine::Mathf::Clamp01(blendElapsed / blendDuration) : 1.0f;
        Ref<Transform> own = get_transform();
        const Vector3 position = own->get_position();
        const Vector2 moved = Vector2::Lerp(XY(position), goal, t);
        // z is kept, so the camera's distance from the 2D scene does not change.
        own->set_position(Vector3{moved.x, moved.y, position.z});
    }

    // ---- launch controller ----------------------------------------------------------------

    void LaunchController::Awake()
    {
        // Passing false switches collisions between objects on layer 0 on.
        P2D::Physics2D::IgnoreLayerCollision(0, 0, false);
        if (!Instance)
            Instance = this;
    }

    void LaunchController::Start()
    {
        levelIndex = 0;
        // Read in both modes, so the levels array must be set even for a vehicle scene; outside
        // vehicle mode it also needs at least one entry.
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

    // Sweeps the fill up and down, restarting elapsed at each turn. With a period of 2 s the rise
    // passes 1.15 after about 2.3 s, and the fall then starts again from 1, not from 1.15. It
    // turns below -0.15, and the next rise starts from 0. The overshoot makes the meter dwell at
    // the full and empty ends, and Launch clamps it away.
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
        if (LudexEngine::Input::GetKeyDown(LudexEngine::KeyCode(kKeyR)))
            Restart();
    }

    // Spawns at once: delay is only the time the camera takes to blend to the new ragdoll. The
    // meter is stopped and emptied first, so nothing moves until StartPowerMeter.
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
        // This is the transform placed at spawnPoint above, as GetComponent searches the spawned
        // object itself. The level's own start point is therefore the position that stays.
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
        // The camera follows the rider, not the vehicle. The rider is read after ResetVehicle, and
        // must be set by then.
        cameraFollow->AddTarget(Ref<RagdollBody>(vehicle->rider)->get_transform(), 1, 1, delay, Vector2{0, 0});
        Ref<GameSession>(GameSession::Instance)->SetLaunchPromptVisible(true);
    }

    void LaunchController::ShowLevelIndicator()
    {
        for (int32_t i = 0; i < levelCount; ++i)
        {
            Ref<LevelEntry> level = (*levels)[i];
            // Each level's start object is switched on or off, so exactly one is active while
            // levelIndex is in range.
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
        // Together with rising this makes each sweep begin at empty, wherever the last one
        // stopped.
        elapsed = 0;
    }

    void LaunchController::Launch()
    {
        meterRunning = false;
        // Power comes from the image, not from meterFill, and is limited to 0 to 1 for the launch:
        // 1.1 becomes 1 and -0.1 becomes 0.
        float power = meterImage->GetFillAmount();
        if (power > 1)
            power = 1;
        if (power <= 0)
            power = 0;
        GameState::Launched = true;
        preLaunchPanel->SetActive(false);
        flightPanel->SetActive(true);
        LudexEngine::Debug::Log(Text::Concat(Text::Str(GameLiterals::Attempt::kLaunchLog), Text::FloatText(power)));
        if (vehicleMode)
            vehicle->Launch(power);
        else
            ragdoll->LaunchWithPower(power);
    }

    // Rebuilds the attempt: shared objects and score first, then the old figure is removed, the
    // new one spawned and the panels reset. The vehicle and the ragdoll are both checked, because
    // SelectVehicle may have just changed the mode and the old figure can be of the other kind.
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
        // The follower lets go of its targets before their objects are destroyed, and the spawn
        // below adds the new one.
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
        // The count returns to 0 only when an ad is shown. If none is ready at the fifth restart,
        // the sixth and later ones try again.
        if (restartCount >= 5 && AdsManager::Instance && AdsManager::IsInterstitialReady())
        {
            AdsManager::ShowInterstitial(nullptr);
            restartCount = 0;
        }
    }

    // Swaps only the figure. Unlike Restart it leaves score, props, panels and the restart count
    // alone.
    void LaunchController::ReloadLevel()
    {
        cameraFollow->RemoveAllTargets(0);
        // PreviousLevel and NextLevel return before calling this in vehicle mode, so this branch
        // serves direct callers. A vehicle must exist.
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
        // Wraps to the last level: with 3 levels, index 0 becomes 3 and then 2.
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
        // With 3 levels, index 1 goes to 2, and 2 fails the test and goes back to 0.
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
        // The meter stays hidden until Restart activates it again.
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
        // Blend time 0 makes the camera jump to the target on its next LateUpdate.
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
        // prefabs and points are parallel: the index must be valid in both. Position comes from
        // the point, but rotation from the prefab.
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
        // The index and the mode must be set before Restart, which picks its spawn path by
        // vehicleMode and reads the chosen index while spawning.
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
}
