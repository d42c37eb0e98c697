// A small tween kit: a uniform-scale tween of a transform with a duration, a linear ease, loops that
// restart or go back and forth, played and killed through its handle. Running tweens advance once a
// frame, by the frame's scaled delta, on a runner object the kit makes on first use and keeps
// across scenes.
#pragma once

#include "Game/Scripts/GameCommon.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

namespace Game
{
    enum class TweenEase : int32_t
    {
        Linear = 0,
    };

    enum class TweenLoop : int32_t
    {
        Restart = 0,
        Yoyo = 1,
    };

    struct Tween : System::Object
    {
        Ref<LudexEngine::Transform> target;
        float from;
        float to;
        float duration;
        float elapsed;
        TweenEase ease;
        // Loops to play (-1: endless) and loops completed.
        int32_t loops;
        int32_t completedLoops;
        TweenLoop loopKind;
        bool playing;
        bool killed;

        Tween* SetEase(TweenEase value);
        Tween* SetLoops(int32_t count, TweenLoop kind);
        Tween* Play();
        void Kill();
        bool IsActive() { return !killed; }
        // Moves the tween on by the seconds; false once it is over (killed, finished or its target gone).
        bool Advance(float seconds);
        // The scale reached at the given seconds into the current loop.
        float ValueAt(float seconds);
    };

    struct TweenRunner : LudexEngine::MonoBehaviour
    {
        Ref<System::Collections::Generic::List<Tween*>> tweens;

        static inline Ref<TweenRunner> Instance;

        void _ctor() { tweens = ostrel::New<System::Collections::Generic::List<Tween*>>(); }
        void OnDestroy();
        void Update();
        // The live runner, made on first use.
        static TweenRunner* Get();
    };

    struct TweenKit : System::Object
    {
        // A tween of the target's uniform scale from its current x scale to the value, not yet played.
        static Tween* ScaleTo(LudexEngine::Transform* target, float value, float duration);
        // Running tweens (for tests and the runner).
        static int32_t ActiveCount();
    };
}
