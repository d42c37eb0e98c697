#include "Managed/Fontrix/FontrixRecords.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace Fontrix
{
    uint8_t* FNX_FontStyleCounters::CounterOf(int32_t style)
    {
        switch (style)
        {
            case 1: return &bold;
            case 2: return &italic;
            case 4: return &underline;
            case 64: return &strikethrough;
            case 512: return &highlight;
            case 128: return &superscript;
            case 256: return &subscript;
            default: return nullptr;
        }
    }

    uint8_t FNX_FontStyleCounters::Add(int32_t style)
    {
        uint8_t* counter = CounterOf(style);
        if (counter == nullptr)
            return 0;
        return ++*counter;
    }

    uint8_t FNX_FontStyleCounters::Remove(int32_t style)
    {
        uint8_t* counter = CounterOf(style);
        if (counter == nullptr)
            return 0;
        if (*counter > 0)
            --*counter;
        return *counter;
    }

    void FNX_FontStyleCounters::Clear()
    {
        bold = italic = underline = strikethrough = highlight = superscript = subscript = uppercase = lowercase =
            smallcaps = 0;
    }

    System::String* FNX_Extents::ToString()
    {
        char text[160];
        std::snprintf(text, sizeof(text), "Min (%.2f, %.2f)   Max (%.2f, %.2f)", double(min.x), double(min.y),
            double(max.x), double(max.y));
        return ostrel::NewString(text);
    }

    void FNX_FloatTween::TweenValue(float fraction)
    {
        if (!ValidTarget())
            return;
        const float t = std::clamp(fraction, 0.0f, 1.0f);
        m_Target->Invoke(m_StartValue + (m_TargetValue - m_StartValue) * t);
    }

    void FNX_FloatTween::AddOnChangedCallback(FloatCallback* callback)
    {
        if (m_Target.Get() == nullptr)
            m_Target = ostrel::New<FloatEvent>();
        m_Target->AddListener(callback);
    }

    namespace
    {
        uint64_t CallbackKey(System::MulticastDelegate* callback)
        {
            return uint64_t(uintptr_t(callback));
        }
    }

    void FNX_CallbackList::_ctor()
    {
        m_lookup = ostrel::New<FNX_Lookup<FNX_CallbackNode*>>();
        m_count = 0;
    }

    bool FNX_CallbackList::Add(System::MulticastDelegate* callback)
    {
        if (callback == nullptr || m_lookup->ContainsKey(CallbackKey(callback)))
            return false;
        auto* node = ostrel::New<FNX_CallbackNode>();
        node->callback = callback;
        node->previous = m_last;
        if (m_last.Get() != nullptr)
            m_last->next = node;
        else
            m_first = node;
        m_last = node;
        m_lookup->Add(CallbackKey(callback), node);
        ++m_count;
        return true;
    }

    bool FNX_CallbackList::Remove(System::MulticastDelegate* callback)
    {
        FNX_CallbackNode* node = nullptr;
        if (callback == nullptr || !m_lookup->TryGetValue(CallbackKey(callback), &node) || node == nullptr)
            return false;
        if (node->previous.Get() != nullptr)
            node->previous->next = node->next;
        else
            m_first = node->next;
        if (node->next.Get() != nullptr)
            node->next->previous = node->previous;
        else
            m_last = node->previous;
        m_lookup->Remove(CallbackKey(callback));
        --m_count;
        return true;
    }

    ostrel::Array<System::MulticastDelegate*>* FNX_CallbackList::ToArray()
    {
        auto* out = ostrel::Array<System::MulticastDelegate*>::New(m_count);
        int32_t i = 0;
        for (FNX_CallbackNode* node = m_first; node != nullptr; node = node->next)
            (*out)[i++] = node->callback;
        return out;
    }
}

// clang-format off
OSTREL_STRUCT(Fontrix::FNX_FontStyleCounters)
{
    OSTREL_FIELDS(bold, italic, underline, strikethrough, highlight, superscript, subscript, uppercase, lowercase,
        smallcaps)
    OSTREL_METHODS(Add, Remove, Clear)
}

OSTREL_STRUCT(Fontrix::FNX_Extents)
{
    OSTREL_FIELDS(min, max)
    OSTREL_CTOR(void(LudexEngine::Vector2, LudexEngine::Vector2))
    OSTREL_METHODS(ToString)
}

OSTREL_STRUCT(Fontrix::FNX_FloatTween)
{
    OSTREL_FIELD(m_Target, Private)
    OSTREL_FIELD(m_StartValue, Private)
    OSTREL_FIELD(m_TargetValue, Private)
    OSTREL_FIELD(m_Duration, Private)
    OSTREL_FIELD(m_IgnoreTimeScale, Private)
    OSTREL_METHODS(get_startValue, set_startValue, get_targetValue, set_targetValue, get_duration, set_duration,
        get_ignoreTimeScale, set_ignoreTimeScale, TweenValue, ValidTarget, AddOnChangedCallback)
}

OSTREL_CLASS(Fontrix::FNX_CallbackNode, System::Object, Sealed)
{
    OSTREL_FIELDS(callback, previous, next)
    OSTREL_CTOR()
}

OSTREL_CLASS(Fontrix::FNX_CallbackList, System::Object)
{
    OSTREL_FIELD(m_first, Private)
    OSTREL_FIELD(m_last, Private)
    OSTREL_FIELD(m_lookup, Private)
    OSTREL_FIELD(m_count, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Count, Add, Remove, ToArray)
}
// clang-format on
