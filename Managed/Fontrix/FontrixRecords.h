// Small records the package shares: style counters of the tag parser, the range copy of its stacks, the
// extents of a text, the float tween of the dropdown and the event manager's callback list.
#pragma once

#include "Managed/Fontrix/FontrixAssets.h"
#include "Managed/Fontrix/FontrixLookup.h"
#include "Managed/LudexEngine.CoreModule/Events.h"

namespace Fontrix
{
    // Ten byte counters; seven are addressed by a style bit.
    struct FNX_FontStyleCounters
    {
        uint8_t bold, italic, underline, strikethrough, highlight, superscript, subscript, uppercase, lowercase,
            smallcaps;

        // The new count, or 0 for a bit without a counter.
        uint8_t Add(int32_t style);
        // Not below 0; the new count, or 0 for a bit without a counter.
        uint8_t Remove(int32_t style);
        void Clear();

    private:
        uint8_t* CounterOf(int32_t style);
    };

    // A stack's cached array filled from a range of a source array.
    template<typename T>
    struct FNX_RangeCopy
    {
        // Replaced by an array of exactly `count` elements when missing or shorter; a range past the end
        // of the source raises IndexOutOfRangeException.
        static ostrel::Array<T>* Copy(Ref<ostrel::Array<T>>& cached, ostrel::Array<T>* source, int32_t start,
            int32_t count)
        {
            if (cached.Get() == nullptr || cached->Length() < count)
                cached = ostrel::Array<T>::New(count < 0 ? 0 : count);
            if (count < 1)
                return cached;
            if (source == nullptr)
                ostrel::ThrowNew("System", "NullReferenceException", "The source array is null.");
            for (int32_t i = 0; i < count; ++i)
                (*cached)[i] = (*source)[int64_t(start) + i];
            return cached;
        }
    };

    struct FNX_Extents
    {
        LudexEngine::Vector2 min;
        LudexEngine::Vector2 max;

        void _ctor(LudexEngine::Vector2 minimum, LudexEngine::Vector2 maximum)
        {
            min = minimum;
            max = maximum;
        }
        // "Min (x, y)   Max (x, y)", two decimals each.
        System::String* ToString();
    };

    struct FNX_FloatTween
    {
        using FloatEvent = LudexEngine::Events::Generic::LudexEvent<float>;
        using FloatCallback = LudexEngine::Events::Generic::LudexEventCallback<float>;

        Ref<FloatEvent> m_Target;
        float m_StartValue;
        float m_TargetValue;
        float m_Duration;
        bool m_IgnoreTimeScale;

        float get_startValue() { return m_StartValue; }
        void set_startValue(float value) { m_StartValue = value; }
        float get_targetValue() { return m_TargetValue; }
        void set_targetValue(float value) { m_TargetValue = value; }
        float get_duration() { return m_Duration; }
        void set_duration(float value) { m_Duration = value; }
        bool get_ignoreTimeScale() { return m_IgnoreTimeScale; }
        void set_ignoreTimeScale(bool value) { m_IgnoreTimeScale = value; }
        // Start to target at the fraction clamped to 0..1, to the listeners.
        void TweenValue(float fraction);
        bool ValidTarget() { return m_Target.Get() != nullptr; }
        void AddOnChangedCallback(FloatCallback* callback);
    };

    // One callback of a callback list.
    struct FNX_CallbackNode : System::Object
    {
        void _ctor() {}
        Ref<System::MulticastDelegate> callback;
        Ref<FNX_CallbackNode> previous;
        Ref<FNX_CallbackNode> next;
        // The next node whose callback has the same lookup key.
        Ref<FNX_CallbackNode> sameKey;
    };

    // Callbacks in the order added, each once by delegate equality (class, targets and methods): a new
    // delegate for the same method removes the one added. Removal is constant time through the node lookup.
    struct FNX_CallbackList : System::Object
    {
        Ref<FNX_CallbackNode> m_first;
        Ref<FNX_CallbackNode> m_last;
        Ref<FNX_Lookup<FNX_CallbackNode*>> m_lookup;
        int32_t m_count;

        void _ctor();
        int32_t get_Count() { return m_count; }
        // False when the callback is already in the list.
        bool Add(System::MulticastDelegate* callback);
        bool Remove(System::MulticastDelegate* callback);
        // The callbacks in order, as a new array.
        ostrel::Array<System::MulticastDelegate*>* ToArray();

    private:
        // The node of an equal callback, with the node before it in its key's chain.
        FNX_CallbackNode* FindEqual(System::MulticastDelegate* callback, FNX_CallbackNode** before);
    };
}
