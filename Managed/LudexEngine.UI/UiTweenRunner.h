// The tween runner's bodies, for tween types outside this assembly (ColorTween and FloatTween are
// instantiated in Graphic.cpp).
#pragma once

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"

namespace LudexEngine::UI
{
    // Each resume adds one frame's time and sends the clamped progress. With a duration of 0.5 and
    // frames of 0.2 the tween gets 0.4, 0.8 and 1.0, then 1.0 again after the loop. A duration of
    // zero or less skips the loop and goes straight to the end value.
    template<typename T>
    ostrel::Coroutine TweenRunner<T>::Start(T tweenInfo)
    {
        if (!tweenInfo.ValidTarget())
            co_return;
        float elapsed = 0.0f;
        while (elapsed < tweenInfo.m_Duration)
        {
            elapsed += tweenInfo.m_IgnoreTimeScale ? Time::get_unscaledDeltaTime() : Time::get_deltaTime();
            tweenInfo.TweenValue(Mathf::Clamp01(elapsed / tweenInfo.m_Duration));
            co_yield nullptr;
        }
        tweenInfo.TweenValue(1.0f);
    }

    template<typename T>
    void TweenRunner<T>::StartTween(T info)
    {
        if (!LudexEngine::Object::op_Implicit(m_CoroutineContainer.Get()))
        {
            Debug::LogWarning(ostrel::NewString("The tween has no owner to run on."));
            return;
        }
        // The running tween is stopped before the active check, so an inactive owner also drops
        // its old tween before it takes the new end value.
        StopTween();
        if (!m_CoroutineContainer->get_gameObject()->get_activeInHierarchy())
        {
            info.TweenValue(1.0f);
            return;
        }
        System::Collections::IEnumerator* routine = Start(info);
        // Stored before the start, so code run from within StartCoroutine already finds this
        // routine as the current one.
        m_Tween = routine;
        m_CoroutineContainer->StartCoroutine(routine);
    }

    template<typename T>
    void TweenRunner<T>::StopTween()
    {
        // A tween that has run to its end leaves m_Tween set, so null means that none was started
        // since the last stop.
        if (m_Tween.Get() == nullptr)
            return;
        if (LudexEngine::Object::op_Implicit(m_CoroutineContainer.Get()))
            m_CoroutineContainer->StopCoroutine(m_Tween);
        m_Tween = nullptr;
    }
}
