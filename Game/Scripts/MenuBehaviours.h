// Small menu behaviours: the sprite frame animator, effects on events, the canvas aspect scaler, the
// keyed int table, hiding the parent object and starting the analytics kit.
#pragma once

#include "Game/Scripts/GameCommon.h"
#include "Game/Scripts/GameTypes.h"
#include "Managed/LudexEngine.ParticleSystemModule/ParticleSystemModule.h"
#include "Managed/LudexEngine.UI/UiImage.h"

namespace Game
{
    struct ParentToggler : LudexEngine::MonoBehaviour
    {
        void HideParent();
    };

    struct AnalyticsStarter : LudexEngine::MonoBehaviour
    {
        void Start();
        // The dependency check's result: an error line for any status but 0, else the kit starts.
        void OnDependencies(int32_t status);
    };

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
}
