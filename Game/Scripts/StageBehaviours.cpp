// Behaviours that dress a stage: the animated panels, the camera zoom onto a stage's point and
// back, followers, fitters and clamps of screen objects, the slow-motion ramp's freeze and shake,
// skin parts, sorting orders, ambient sounds, the number panel and the stage's zoom point.
#include <cstdio>

#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/Effects.h"
#include "Game/Scripts/Messenger.h"
#include "Game/Scripts/Results.h"
#include "Game/Scripts/StageBehaviours.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/Screen.h"
#include "Managed/LudexEngine.CoreModule/Sprite.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

namespace Game
{
    using LudexEngine::GameObject;
    using LudexEngine::Transform;
    using LudexEngine::Vector3;
    using LudexEngine::Events::LudexEventCallback;

    namespace
    {
        // World distance from the goal at which a zoom counts as finished; a camera exactly this
        // far away has arrived.
        constexpr float kNearDistance = 0.5f;
        constexpr int32_t kFrontSortingOrder = 200;
        // Seconds before the first ambient sound and also between the later ones.
        constexpr float kAmbientPeriod = 30.0f;
        // The ProgressNotifier state in which ambient sounds may play; any other value silences
        // that turn.
        constexpr int32_t kNotifierPlaying = 2;
    }

    // ---- animated panels ------------------------------------------------------------------------

    void AnimatedPanel::Begin()
    {
        Replay();
    }

    // Enabling comes first because StopAnimator may have left the animator off. Rebind then puts
    // it back to its initial state, so the trigger plays from the beginning even when the panel
    // was halfway through another animation.
    void AnimatedPanel::Replay()
    {
        animator->set_enabled(true);
        animator->Rebind();
        animator->SetTrigger(Text::Str(GameLiterals::AnimatorParams::kReplay));
    }

    // Without a Rebind the trigger acts on whatever state the animator is in, so showing continues
    // from the current pose instead of restarting.
    void AnimatedPanel::Show()
    {
        animator->set_enabled(true);
        animator->SetTrigger(Text::Str(GameLiterals::AnimatorParams::kShow));
    }

    void AnimatedPanel::PlayHide()
    {
        animator->set_enabled(true);
        animator->Rebind();
        animator->SetTrigger(Text::Str(GameLiterals::AnimatorParams::kHide));
    }

    // PlayHide only starts the hiding animation; the object itself stays active until this is
    // called.
    void AnimatedPanel::Deactivate()
    {
        get_gameObject()->SetActive(false);
    }

    void AnimatedPanel::StopAnimator()
    {
        animator->set_enabled(false);
    }

    // ---- slow-motion ramp: the freeze and the shake -----------------------------------------

    void SlowMotionRamp::Trigger()
    {
        // Works as a latch: while trigger stays set, further calls do not restart the panel or the
        // shake.
        if (trigger)
            return;
        trigger = true;
        panel->Show();
        // The shake lasts as long as the wait in FreezeLater, because both take delay.
        shake = Shake(delay).Get();
    }

    ostrel::Coroutine SlowMotionRamp::FreezeLater()
    {
        // Real time is used so that a lowered time scale does not stretch the wait.
        co_yield ostrel::New<LudexEngine::WaitForSecondsRealtime>(delay);
        freeze = true;
    }

    // Jolts the main camera for the given unscaled seconds. The amplitude stays at shakeMagnitude
    // for the first three quarters, then falls linearly to zero. With a duration of 1 and a
    // magnitude of 0.4 it is 0.4 up to 0.75 seconds and 0.4 * 0.125 / 0.25 = 0.2 at 0.875. A
    // duration of zero or less skips the loop, so the division is never reached with an empty
    // fade.
    ostrel::Coroutine SlowMotionRamp::Shake(float duration)
    {
        Ref<Transform> camera = LudexEngine::Camera::get_main()->get_transform();
        const Vector3 saved = camera->get_position();
        float elapsed = 0;
        while (elapsed < duration)
        {
            const float fade = duration * 0.75f;
            const float amplitude = elapsed < fade
                ? shakeMagnitude
                : shakeMagnitude * (duration - elapsed) / (duration - fade);
            // x and y are absolute values drawn around zero; only z is taken from the saved
            // position, which keeps the camera's depth.
            camera->set_position(Vector3{LudexEngine::Random::Range(-amplitude, amplitude),
                LudexEngine::Random::Range(-amplitude, amplitude), saved.z});
            elapsed += LudexEngine::Time::get_unscaledDeltaTime();
            co_yield nullptr;
        }
        // Each frame overwrote the position, so the one saved before the first jolt has to be
        // written back.
        camera->set_position(saved);
    }

    // ---- camera zoom ------------------------------------------------------------------------------

    void CameraZoom::Start()
    {
        zoomingIn = false;
        zoomingOut = false;
        zoomButton->get_onClick()->AddListener(ostrel::NewDelegate<LudexEventCallback, &CameraZoom::ZoomIn>(this));
        backButton->get_onClick()->AddListener(ostrel::NewDelegate<LudexEventCallback, &CameraZoom::ZoomOut>(this));
        // The back button stays hidden until a zoom in has arrived, so ZoomOut cannot be pressed
        // before ZoomIn has saved a view to return to.
        backButton->get_gameObject()->SetActive(false);
    }

    // The camera's own z replaces the one passed in, so zooming moves the camera across the view
    // plane and leaves its depth alone. This has to run before ZoomIn, because Update heads for
    // whatever is stored here.
    void CameraZoom::SetZoomTarget(Vector3 position, float size)
    {
        zoomPosition = Vector3{position.x, position.y, zoomCamera->get_transform()->get_position().z};
        zoomSize = size;
    }

    void CameraZoom::ZoomIn()
    {
        Ref<GameSession>(GameSession::Instance)->SetLaunchPromptVisible(false);
        Ref<LaunchController>(LaunchController::Instance)->ShowLaunchPanels(false);
        zoomButton->get_gameObject()->SetActive(false);
        // The view is saved on each zoom in, before Update moves anything, because ZoomOut returns
        // to exactly these values.
        savedSize = zoomCamera->get_orthographicSize();
        savedPosition = zoomCamera->get_transform()->get_position();
        // Following is switched off so that it does not work against the position Update sets each
        // frame.
        follow->set_enabled(false);
        zoomingIn = true;
    }

    // Clearing zoomingIn matters because Update gives it priority when it picks the goal; left
    // set, the camera would keep heading for the zoom point.
    void CameraZoom::ZoomOut()
    {
        backButton->get_gameObject()->SetActive(false);
        zoomingIn = false;
        zoomingOut = true;
    }

    void CameraZoom::Update()
    {
        if (!zoomingIn && !zoomingOut)
            return;
        const Vector3 goal = zoomingIn ? zoomPosition : savedPosition;
        const float goalSize = zoomingIn ? zoomSize : savedSize;
        // The share of the remaining distance covered this frame, so the movement slows as it
        // nears the goal. A speed of 3 and a frame of 0.02 seconds give 0.06, or 6 percent of what
        // is left.
        const float factor = LudexEngine::Time::get_deltaTime() * speed;
        Ref<Transform> moved = zoomCamera->get_transform();
        const Vector3 position = Vector3::Lerp(moved->get_position(), goal, factor);
        moved->set_position(position);
        zoomCamera->set_orthographicSize(
            LudexEngine::Mathf::Lerp(zoomCamera->get_orthographicSize(), goalSize, factor));
        // Arrival is judged by position alone, and nothing snaps to the goal. The camera may rest
        // up to kNearDistance away, with its size wherever the same frame's blend left it.
        if (!IsNear(position, goal))
            return;
        if (zoomingIn)
        {
            zoomingIn = false;
            backButton->get_gameObject()->SetActive(true);
        }
        else
            FinishZoomOut();
    }

    bool CameraZoom::IsNear(Vector3 position, Vector3 goal)
    {
        return Vector3::Distance(position, goal) <= kNearDistance;
    }

    // Brings back what ZoomIn hid: the zoom button, the launch prompt and the launch panels.
    // Clearing zoomingOut makes Update idle again, so this runs once per zoom out.
    void CameraZoom::FinishZoomOut()
    {
        zoomingOut = false;
        zoomButton->get_gameObject()->SetActive(true);
        backButton->get_gameObject()->SetActive(false);
        Ref<GameSession>(GameSession::Instance)->SetLaunchPromptVisible(true);
        Ref<LaunchController>(LaunchController::Instance)->ShowLaunchPanels(true);
    }

    // ---- followers, fitters and clamps -------------------------------------------------------------

    void SmoothFollower::Update()
    {
        // Only the target's x and y are followed; the goal's z is 0, so the object also drifts to
        // that plane. Slerp blends the positions as directions from the world origin, which makes
        // the path an arc rather than a straight line.
        const Vector3 goal = target->get_position();
        get_transform()->set_position(Vector3::Slerp(get_transform()->get_position(), Vector3{goal.x, goal.y, 0},
            speed * LudexEngine::Time::get_deltaTime()));
    }

    void OffsetFollower::Start()
    {
        // A unit vector from this object towards the target, taken once; later movement of either
        // does not update it.
        direction = (target->get_position() - get_transform()->get_position()).get_normalized();
    }

    // The step is applied per frame without frame time, so the turning speed rises and falls with
    // the frame rate.
    void FrameRotator::Update()
    {
        if (rotating)
            get_transform()->RotateBy(step, LudexEngine::Space::Self);
    }

    void BackgroundFitter::Start()
    {
        StartCoroutine(FitLater());
    }

    ostrel::Coroutine BackgroundFitter::FitLater()
    {
        // Waits in real time, so a paused time scale cannot hold the fit back.
        co_yield ostrel::New<LudexEngine::WaitForSecondsRealtime>(0.05f);
        Fit();
    }

    // Scales the sprite to fill the main camera's view. With an orthographic size of 5 the view is
    // 10 high; on a 1080 by 1920 screen it is 10 / 1920 * 1080 = 5.625 wide, so a sprite 4 units
    // wide gets an x scale of about 1.41. The axes are scaled separately, so the sprite's
    // proportions may change.
    void BackgroundFitter::Fit()
    {
        Ref<LudexEngine::SpriteRenderer> renderer = GetComponent<LudexEngine::SpriteRenderer>();
        if (!renderer)
            return;
        Ref<Transform> transform = get_transform();
        // An axis that is kept is not written again below, so this reset is what leaves it at
        // scale 1.
        transform->set_localScale(Vector3{1, 1, 1});
        const Vector3 size = Ref<LudexEngine::Sprite>(renderer->get_sprite())->get_bounds().get_size();
        // The orthographic size is half the height of the view, hence the doubling.
        const float viewHeight = LudexEngine::Camera::get_main()->get_orthographicSize() * 2.0f;
        const float viewWidth = viewHeight / float(LudexEngine::Screen::get_height()) *
            float(LudexEngine::Screen::get_width());
        if (!keepWidth)
        {
            scaleX = viewWidth / size.x;
            Vector3 scale = transform->get_localScale();
            scale.x = scaleX;
            transform->set_localScale(scale);
        }
        if (!keepHeight)
        {
            scaleY = viewHeight / size.y;
            Vector3 scale = transform->get_localScale();
            scale.y = scaleY;
            transform->set_localScale(scale);
        }
    }

    void ScreenAnchor::Start()
    {
        Layout();
    }

    void ScreenAnchor::Layout()
    {
        const float ratio = float(LudexEngine::Screen::get_width()) / float(LudexEngine::Screen::get_height());
        // Rounding to two decimals makes the exact comparison below work: 1024 by 768 gives
        // 1.3333, then 133, and 133 / 100 is the same float as 1.33f. A 1920 by 1080 screen gives
        // 1.78 and takes the other limits.
        const float aspect = float(LudexEngine::Mathf::RoundToInt(ratio * 100.0f)) / 100.0f;
        if (aspect == 1.33f)
        {
            lowerLimit = -1850;
            upperLimit = 250;
        }
        else
        {
            lowerLimit = -1700;
            upperLimit = 100;
        }
        Vector3 local = target->get_localPosition();
        // The target starts at the upper end of its range; Update then keeps it between the two
        // limits.
        local.x = upperLimit;
        target->set_localPosition(local);
    }

    void ScreenAnchor::Update()
    {
        Vector3 local = target->get_localPosition();
        local.x = LudexEngine::Mathf::Clamp(local.x, lowerLimit, upperLimit);
        target->set_localPosition(local);
    }

    void VerticalClamp::Update()
    {
        Vector3 local = target->get_localPosition();
        local.y = LudexEngine::Mathf::Clamp(local.y, lowerLimit, upperLimit);
        target->set_localPosition(local);
    }

    // ---- skins, sorting orders and ambient sounds -------------------------------------------------

    void SkinSpriteSetter::Awake()
    {
        anchor = get_transform()->Find(Text::Str(GameLiterals::Stage::kSkinAnchorPath));
    }

    // Each call adds another part under the anchor. The index goes straight into sprites, so it
    // must lie within that array.
    void SkinSpriteSetter::SetSkin(int32_t index)
    {
        Ref<GameObject> part = Instantiate(partPrefab);
        // Keeping the world placement while reparenting preserves the part's own rotation and
        // size. The local position is zeroed afterwards, so only its place comes from the anchor.
        part->get_transform()->SetParent(anchor, true);
        part->get_transform()->set_localPosition(Vector3{0, 0, 0});
        Ref<LudexEngine::SpriteRenderer>(part->GetComponent<LudexEngine::SpriteRenderer>())
            ->set_sprite((*sprites)[index]);
    }

    void SortingOrderSetter::Start()
    {
        for (int64_t i = 0; i < renderers->Length(); ++i)
            Ref<LudexEngine::Renderer>((*renderers)[i])->set_sortingOrder(kFrontSortingOrder);
    }

    void RandomSoundPlayer::Start()
    {
        audioSource = GetComponent<LudexEngine::AudioModule::AudioSource>();
        // The upper bound is exclusive, so three clips give 0 to 2. The list needs at least one
        // clip, since an empty one has no valid index.
        const int32_t index = LudexEngine::Random::RandomRangeInt(0, startClips->get_Count());
        audioSource->PlayOneShot(startClips->get_Item(index));
        // The repeated method is found by its name string, so renaming it means changing that
        // literal too.
        InvokeRepeatedly(Text::Str(GameLiterals::Stage::kAmbientMethod), kAmbientPeriod, kAmbientPeriod);
    }

    void RandomSoundPlayer::PlayAmbient()
    {
        // A skipped turn is not made up for; the next chance comes with the next repeat.
        if (Ref<ProgressNotifier>(ProgressNotifier::Instance)->state != kNotifierPlaying)
            return;
        const int32_t index = LudexEngine::Random::RandomRangeInt(0, ambientClips->get_Count());
        audioSource->PlayOneShot(ambientClips->get_Item(index));
    }

    // ---- the number panel and the stage's zoom point -----------------------------------------------

    void EffectActivator::Awake()
    {
        // None also once the last one's object is destroyed (a reloaded scene).
        if (!Instance)
            Instance = this;
    }

    void EffectActivator::Show(int32_t value)
    {
        // A 32-bit number takes at most 11 characters with its sign, which leaves 12 for the
        // format's other text and one for the terminator. Anything longer is cut off by snprintf.
        char shown[24];
        std::snprintf(shown, sizeof(shown), GameLiterals::Stage::kNumberFormat, int(value));
        text->SetText(Text::Str(shown));
        // The panel's object may have been switched off by Deactivate, and an animator on an
        // inactive object does not run, so activation precedes the trigger.
        panel->get_gameObject()->SetActive(true);
        panel->Show();
    }

    // Creates the zoom point for the current stage and passes its focus and size to the camera
    // zoom. The stage index must have an entry in zoomPointPrefabs.
    void SpawnAtPosition::Start()
    {
        chosenIndex = GameState::StageIndex;
        Ref<GameObject> point = Instantiate(Ref<GameObject>((*zoomPointPrefabs)[chosenIndex]));
        // The focus is read as a world position, so the root has to be at the origin before that
        // happens.
        point->get_transform()->set_position(Vector3{0, 0, 0});
        Ref<ZoomPoint> zoom = point->GetComponent<ZoomPoint>();
        const Vector3 focus = zoom->focus->get_position();
        // The z of 0 has no effect, because SetZoomTarget puts the camera's own z in its place.
        cameraZoom->SetZoomTarget(Vector3{focus.x, focus.y, 0}, zoom->cameraSize);
    }
}
