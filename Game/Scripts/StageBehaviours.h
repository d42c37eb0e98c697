// Stage behaviours: animated panels, the camera zoom and followers, fitters and anchors, skin and sorting
// setters.
#pragma once

#include "Game/Scripts/GameTypes.h"
#include "Managed/LudexEngine.AnimationModule/AnimationModule.h"
#include "Managed/LudexEngine.AudioModule/AudioModule.h"
#include "Managed/LudexEngine.CoreModule/Camera.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"

namespace Game
{
    // A panel driven by animator triggers. Begin, Replay, Show and PlayHide each enable the
    // animator first, so they also work after StopAnimator.
    struct AnimatedPanel : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::AnimationModule::Animator> animator;

        // The start-up message runs Begin.
        void Start() { Begin(); }
        void Begin();
        void Replay();
        void Show();
        void PlayHide();
        void Deactivate();
        void StopAnimator();
    };

    // Moves the camera between its normal view and a stage's zoom point. Both flags are false in
    // the normal view and also while resting zoomed in; in the second case the back button is
    // visible.
    struct CameraZoom : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::Camera> zoomCamera;
        // Orthographic size to reach when zooming in, set with zoomPosition by SetZoomTarget.
        float zoomSize;
        // Size to return to, captured with savedPosition at each ZoomIn.
        float savedSize;
        LudexEngine::Vector3 zoomPosition;
        LudexEngine::Vector3 savedPosition;
        bool zoomingIn;
        bool zoomingOut;
        // Multiplied by the frame time to give the blend fraction; larger values arrive sooner.
        float speed;
        Ref<CameraFollow> follow;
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
        // Its world x and y become the camera's goal; its z is not used.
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
        // Has length 1 and is set in Start, unless both objects share a position, where no
        // direction exists.
        LudexEngine::Vector3 direction;
        void Start();
    };

    struct FrameRotator : LudexEngine::MonoBehaviour
    {
        // Rotation added in each frame about the object's own axes.
        LudexEngine::Vector3 step;
        // Update does nothing while this is false, so Disable leaves the object at the angle it
        // has reached.
        bool rotating;

        void _ctor() { step = LudexEngine::Vector3{-1, 0, 0}; }
        void Enable() { rotating = true; }
        void Disable() { rotating = false; }
        void Update();
    };

    // Stretches the sprite on this object over the camera's view shortly after the start; without
    // a SpriteRenderer it does nothing.
    struct BackgroundFitter : LudexEngine::MonoBehaviour
    {
        // When true the sprite keeps its natural width at scale 1; keepHeight does the same for
        // the height.
        bool keepWidth;
        bool keepHeight;
        // The last computed scale; it is left untouched while its axis is kept.
        float scaleX;
        float scaleY;
        void Start();
        ostrel::Coroutine FitLater();
        void Fit();
    };

    struct ScreenAnchor : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::Transform> target;
        // Both limits are overwritten by Layout at the start, so values set beforehand do not
        // last.
        float lowerLimit;
        float upperLimit;
        void Start();
        void Layout();
        void Update();
    };

    struct VerticalClamp : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::Transform> target;
        // Bounds for the target's local y, used as they stand; the lower one must not exceed the
        // upper one.
        float lowerLimit;
        float upperLimit;
        void Update();
    };

    struct SkinSpriteSetter : LudexEngine::MonoBehaviour
    {
        ArrayOf<LudexEngine::Sprite> sprites;
        Ref<LudexEngine::GameObject> partPrefab;
        // Looked up again in Awake, which replaces any value assigned earlier.
        Ref<LudexEngine::Transform> anchor;

        // The five slots start empty and have to be filled before SetSkin uses them.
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
            // Both lists exist from construction on but are empty, so clips have to be added
            // before Start picks one.
            ambientClips = ostrel::New<System::Collections::Generic::List<LudexEngine::AudioModule::AudioClip*>>();
            startClips = ostrel::New<System::Collections::Generic::List<LudexEngine::AudioModule::AudioClip*>>();
        }
        void Start();
        void PlayAmbient();
    };

    struct EffectActivator : LudexEngine::MonoBehaviour
    {
        Ref<AnimatedPanel> panel;
        Ref<LudexEngine::UI::Text> text;
        // The first one to wake is kept; later ones leave it alone while that one still exists.
        static inline Ref<EffectActivator> Instance;
        void Awake();
        void Show(int32_t value);
    };

    struct SpawnAtPosition : LudexEngine::MonoBehaviour
    {
        ArrayOf<LudexEngine::GameObject> zoomPointPrefabs;
        int32_t chosenIndex;
        Ref<CameraZoom> cameraZoom;
        void Start();
    };
}
