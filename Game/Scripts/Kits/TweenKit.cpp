/*
 * Scales transforms over time. ScaleTo puts a new tween on the runner's list, where it stands
 * still until Play; the runner's Update then advances the list each frame and drops the killed
 * tweens. Kill, the last loop and a destroyed target all end in the killed state, from which Play
 * cannot bring a tween back.
 */
#include "Game/Scripts/Kits/TweenKit.h"

namespace Game
{
    Tween* Tween::SetEase(TweenEase value)
    {
        ease = value;
        return this;
    }

    Tween* Tween::SetLoops(int32_t count, TweenLoop kind)
    {
        loops = count;
        loopKind = kind;
        return this;
    }

    Tween* Tween::Play()
    {
        if (!killed)
            playing = true;
        return this;
    }

    void Tween::Kill()
    {
        killed = true;
        playing = false;
    }

    float Tween::ValueAt(float seconds)
    {
        // A zero duration counts as complete, which also avoids dividing by zero.
        float t = duration > 0 ? seconds / duration : 1.0f;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        // Odd loops run backwards: going from 1 to 2, a quarter into the second loop t is 0.75 and
        // the scale 1.75.
        if (loopKind == TweenLoop::Yoyo && completedLoops % 2 == 1)
            t = 1.0f - t;
        return from + (to - from) * t;
    }

    bool Tween::Advance(float seconds)
    {
        if (killed)
            return false;
        // Tested before playing, so a tween that was never played is also dropped once its target
        // is gone.
        if (!LudexEngine::Object::op_Implicit(target))
        {
            Kill();
            return false;
        }
        if (!playing)
            return true;
        elapsed += seconds;
        // Whole loops that ended this frame; a zero duration ends one loop a frame.
        while (elapsed >= duration && !killed)
        {
            // The overshoot is carried over: 0.6 seconds into a 0.5 second loop leaves 0.1 for the
            // next one.
            elapsed = duration > 0 ? elapsed - duration : 0;
            completedLoops = WrapAdd(completedLoops, 1);
            // Zero loops count as one, and a negative number never ends.
            if (loops >= 0 && completedLoops >= (loops == 0 ? 1 : loops))
            {
                // Lands exactly on the end value, whatever the overshoot: a yoyo of 2 loops
                // finishes at from, one of 3 at to.
                const float last = loopKind == TweenLoop::Yoyo && completedLoops % 2 == 0 ? from : to;
                target->set_localScale(LudexEngine::Vector3{last, last, last});
                Kill();
                return false;
            }
            // Without this an endless tween of zero duration would never leave the loop.
            if (duration <= 0)
                break;
        }
        const float value = ValueAt(elapsed);
        target->set_localScale(LudexEngine::Vector3{value, value, value});
        return true;
    }

    void TweenRunner::OnDestroy()
    {
        if (Instance.Get() == this)
            Instance = nullptr;
    }

    void TweenRunner::Update()
    {
        const float delta = LudexEngine::Time::get_deltaTime();
        // Tweens started by a tween's frame wait for the next one.
        const int32_t count = tweens->get_Count();
        for (int32_t i = 0; i < count && i < tweens->get_Count(); ++i)
            Ref<Tween>(tweens->get_Item(i))->Advance(delta);
        // Backwards, so a removal does not shift the entries still to be visited.
        for (int32_t i = tweens->get_Count() - 1; i >= 0; --i)
            if (!Ref<Tween>(tweens->get_Item(i))->IsActive())
                tweens->RemoveAt(i);
    }

    TweenRunner* TweenRunner::Get()
    {
        // The engine's own test also fails for a destroyed runner, which is then replaced.
        if (LudexEngine::Object::op_Implicit(Instance))
            return Instance;
        auto* holder = ostrel::New<LudexEngine::GameObject>(Text::Str("Tweens"));
        LudexEngine::Object::DontDestroyOnLoad(holder);
        Instance = holder->AddComponent<TweenRunner>();
        return Instance;
    }

    Tween* TweenKit::ScaleTo(LudexEngine::Transform* target, float value, float duration)
    {
        Ref<LudexEngine::Transform> transform = target;
        Tween* tween = ostrel::New<Tween>();
        tween->target = transform;
        tween->from = transform->get_localScale().x;
        tween->to = value;
        tween->duration = duration;
        tween->loops = 1;
        Ref<TweenRunner>(TweenRunner::Get())->tweens->Add(tween);
        return tween;
    }

    // Looks at Instance and not Get, so counting never creates a runner. Tweens not yet played are
    // counted too, since only killed ones are inactive.
    int32_t TweenKit::ActiveCount()
    {
        if (!LudexEngine::Object::op_Implicit(TweenRunner::Instance))
            return 0;
        int32_t count = 0;
        auto* tweens = Ref<TweenRunner>(TweenRunner::Instance)->tweens.Get();
        for (int32_t i = 0; i < tweens->get_Count(); ++i)
            if (Ref<Tween>(tweens->get_Item(i))->IsActive())
                ++count;
        return count;
    }
}

// clang-format off
OSTREL_ENUM(Game::TweenEase)
{
    OSTREL_ENUM_VALUES(Linear)
}

OSTREL_ENUM(Game::TweenLoop)
{
    OSTREL_ENUM_VALUES(Restart, Yoyo)
}

OSTREL_CLASS(Game::Tween, System::Object)
{
    OSTREL_FIELDS(target, from, to, duration, elapsed, ease, loops, completedLoops, loopKind, playing, killed)
    OSTREL_METHODS(SetEase, SetLoops, Play, Kill, IsActive, Advance, ValueAt)
}

OSTREL_CLASS(Game::TweenRunner, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(tweens, Instance)
    OSTREL_CTOR()
    OSTREL_METHODS(OnDestroy, Update, Get)
}

OSTREL_CLASS(Game::TweenKit, System::Object, Sealed)
{
    OSTREL_METHODS(ScaleTo, ActiveCount)
}
