/*
 * Holds the working code of the small shared records: style counters, an extents printout, a float
 * tween and an ordered callback list. Counting a style up or down goes through one lookup from
 * style bit to byte, so an unknown bit is dealt with in one place. The callback list keeps its
 * nodes in two structures at once, a doubly linked list for order and a chain per key for finding
 * an equal delegate; Add and Remove must update both, and the count, together.
 */
#include "Managed/Fontrix/FontrixRecords.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace Fontrix
{
    // The cases are single style bits, so a mask with two bits set, such as 3, matches none and
    // gives null. The uppercase, lowercase and smallcaps counters have no case; of these methods
    // only Clear writes them.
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
        // A Remove without a matching Add leaves the counter at 0 instead of wrapping the byte to
        // 255.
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
        // The clamp stops an overshooting fraction at the target: from 2 to 10, a fraction of 0.25
        // sends 4 and one of 1.5 sends 10.
        const float t = std::clamp(fraction, 0.0f, 1.0f);
        m_Target->Invoke(m_StartValue + (m_TargetValue - m_StartValue) * t);
    }

    void FNX_FloatTween::AddOnChangedCallback(FloatCallback* callback)
    {
        // The event is created with the first listener, so until then ValidTarget is false and
        // TweenValue sends nothing.
        if (m_Target.Get() == nullptr)
            m_Target = ostrel::New<FloatEvent>();
        m_Target->AddListener(callback);
    }

    namespace
    {
        // Equal delegates share their class and last member, which a combined delegate's own target and
        // method repeat; different ones may share a key too and are told apart along the key's chain.
        uint64_t CallbackKey(System::MulticastDelegate* callback)
        {
            uint64_t key = uint64_t(uintptr_t(callback->klass));
            for (uint64_t part :
                {uint64_t(uintptr_t(callback->_target.Get())), uint64_t(uintptr_t(callback->_method.value))})
                key = (key ^ part) * 0x100000001B3ull + (key >> 29);
            return key;
        }
    }

    void FNX_CallbackList::_ctor()
    {
        m_lookup = ostrel::New<FNX_Lookup<FNX_CallbackNode*>>();
        m_count = 0;
    }

    // Takes the head of the key's chain from the lookup and walks sameKey, testing identity before
    // delegate equality. A null before means the match is the head. It has a meaning only when a
    // node is returned, since a failed search leaves it at the last node walked.
    FNX_CallbackNode* FNX_CallbackList::FindEqual(System::MulticastDelegate* callback, FNX_CallbackNode** before)
    {
        FNX_CallbackNode* node = nullptr;
        *before = nullptr;
        m_lookup->TryGetValue(CallbackKey(callback), &node);
        for (; node != nullptr; *before = node, node = node->sameKey)
            if (node->callback.Get() == callback || callback->EqualsImpl(node->callback.Get()))
                return node;
        return nullptr;
    }

    bool FNX_CallbackList::Add(System::MulticastDelegate* callback)
    {
        FNX_CallbackNode* before = nullptr;
        if (callback == nullptr || FindEqual(callback, &before) != nullptr)
            return false;
        auto* node = ostrel::New<FNX_CallbackNode>();
        node->callback = callback;
        node->previous = m_last;
        if (m_last.Get() != nullptr)
            m_last->next = node;
        else
            m_first = node;
        m_last = node;
        const uint64_t key = CallbackKey(callback);
        FNX_CallbackNode* head = nullptr;
        m_lookup->TryGetValue(key, &head);
        // The new node becomes the head of its key's chain and points to the old head, so
        // callbacks with colliding keys stay reachable.
        node->sameKey = head;
        m_lookup->set_Item(key, node);
        ++m_count;
        return true;
    }

    bool FNX_CallbackList::Remove(System::MulticastDelegate* callback)
    {
        FNX_CallbackNode* before = nullptr;
        FNX_CallbackNode* node = callback != nullptr ? FindEqual(callback, &before) : nullptr;
        if (node == nullptr)
            return false;
        if (node->previous.Get() != nullptr)
            node->previous->next = node->next;
        else
            m_first = node->next;
        if (node->next.Get() != nullptr)
            node->next->previous = node->previous;
        else
            m_last = node->previous;
        // The argument's key also fits the stored callback, because equal delegates give equal
        // keys.
        const uint64_t key = CallbackKey(callback);
        // A node further down the chain is bypassed by its predecessor, a head with followers
        // hands the lookup entry to the next node, and a lone node takes its key out of the
        // lookup.
        if (before != nullptr)
            before->sameKey = node->sameKey;
        else if (node->sameKey.Get() != nullptr)
            m_lookup->set_Item(key, node->sameKey.Get());
        else
            m_lookup->Remove(key);
        --m_count;
        return true;
    }

    ostrel::Array<System::MulticastDelegate*>* FNX_CallbackList::ToArray()
    {
        // The array is sized by m_count, so the count has to match the linked nodes exactly. Later
        // changes to the list do not reach the returned array.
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
    OSTREL_FIELDS(callback, previous, next, sameKey)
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
