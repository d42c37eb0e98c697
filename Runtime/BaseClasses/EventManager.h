// Event listener lists hung off objects: an object keeps the pointer to its first entry, the
// manager owns the entries (pooled) and runs a list. A listener is the pair (callback, user data).
// Invoking tolerates listeners that remove themselves or others while the list runs.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/MemoryPool.h"

class Object;

typedef void (*EventCallback)(void* userData, Object* sender, int32_t eventCode);

struct EventEntry
{
    void* userData;
    EventEntry* next;
    EventCallback callback;
    int32_t refCount;  // atomic, full barrier
};
static_assert(sizeof(EventEntry) == 32, "one pool element is 32 bytes");

// Event codes the engine sends.
enum
{
    kBecameVisibleEvent = 0,
    kBecameInvisibleEvent = 1,
    kWillDestroyEvent = 2,
    kAnimationEvent = 3,
};

// Changes to one list must not race with each other; only the reference counts are atomic.
class EventManager
{
public:
    EventManager();
    ~EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    // Returns the new first entry (the new listener goes in front).
    EventEntry* AddEvent(EventCallback callback, void* userData, EventEntry* first);
    // Unlinks the first entry matching both callback and user data; returns the new first entry.
    EventEntry* RemoveEvent(EventEntry* first, EventCallback callback, void* userData);
    bool HasEvent(const EventEntry* first, EventCallback callback, void* userData) const;
    void RemoveAll(EventEntry* first);
    // Calls every listener in the list as it was when the call began, skipping those removed meanwhile.
    void InvokeEvent(EventEntry* first, Object* sender, int32_t eventCode);

    size_t GetPoolChunkCount() const { return m_Pool.GetChunkCount(); }

private:
    void Release(EventEntry* entry);

    MemoryPool m_Pool;
};

EventManager& GetEventManager();
