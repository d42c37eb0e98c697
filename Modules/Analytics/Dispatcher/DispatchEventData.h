// One finished analytics event record: type name, JSON text, flags and format, reference counted
// because the dispatcher releases records on its own thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/String.h"

class DispatchEventData
{
public:
    // Flag bits, read by the event queue.
    enum
    {
        kFlagCloseContainer = 1,
        kFlagArchiveNow = 2,
        kFlagAcceptWhileStopped = 4,
    };

    static DispatchEventData* Create();
    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the record when the last reference goes.
    void Release();
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_relaxed); }

    core::string typeName;
    core::string json;
    core::string endpoint;
    uint32_t flags = 0;
    void* owner = nullptr;
    int32_t format = 0;

private:
    DispatchEventData();
    ~DispatchEventData() = default;
    template<class T>
    friend void DeleteDispatchEventData(T*);

    std::atomic<int32_t> m_References{1};
};
