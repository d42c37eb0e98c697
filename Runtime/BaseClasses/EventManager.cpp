#include "Runtime/BaseClasses/EventManager.h"

#include <new>

#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    RuntimeStatic<EventManager, true> s_EventManager(kMemManager, 16, "BaseClasses", "EventManager");

    inline int32_t AddRef(EventEntry* e, int32_t delta)
    {
        return __atomic_add_fetch(&e->refCount, delta, __ATOMIC_SEQ_CST);
    }
}

EventManager& GetEventManager()
{
    return *s_EventManager;
}

EventManager::EventManager() : m_Pool(kMemManager, sizeof(EventEntry), 4096, 16) {}

EventManager::~EventManager() {}

EventEntry* EventManager::AddEvent(EventCallback callback, void* userData, EventEntry* first)
{
    void* memory = m_Pool.Allocate();
    if (memory == nullptr)
        return first;
    EventEntry* entry = static_cast<EventEntry*>(memory);
    entry->userData = userData;
    entry->next = first;
    entry->callback = callback;
    entry->refCount = 1;
    return entry;
}

void EventManager::Release(EventEntry* entry)
{
    if (AddRef(entry, -1) == 0)
        m_Pool.Deallocate(entry);
}

EventEntry* EventManager::RemoveEvent(EventEntry* first, EventCallback callback, void* userData)
{
    EventEntry* previous = nullptr;
    for (EventEntry* e = first; e != nullptr; previous = e, e = e->next)
    {
        if (e->callback != callback || e->userData != userData)
            continue;
        // The removed entry keeps its own `next`, so a walk standing on it goes on correctly.
        if (previous == nullptr)
            first = e->next;
        else
            previous->next = e->next;
        Release(e);
        break;
    }
    return first;
}

bool EventManager::HasEvent(const EventEntry* first, EventCallback callback, void* userData) const
{
    for (const EventEntry* e = first; e != nullptr; e = e->next)
    {
        if (e->callback == callback && e->userData == userData)
            return true;
    }
    return false;
}

void EventManager::RemoveAll(EventEntry* first)
{
    while (first != nullptr)
    {
        EventEntry* next = first->next;
        Release(first);
        first = next;
    }
}

void EventManager::InvokeEvent(EventEntry* first, Object* sender, int32_t eventCode)
{
    for (EventEntry* e = first; e != nullptr; e = e->next)
        AddRef(e, 1);
    for (EventEntry* e = first; e != nullptr;)
    {
        // Above 1: still in the list (the other count is this invocation's hold).
        if (__atomic_load_n(&e->refCount, __ATOMIC_SEQ_CST) > 1)
            e->callback(e->userData, sender, eventCode);
        EventEntry* next = e->next;
        Release(e);
        e = next;
    }
}
