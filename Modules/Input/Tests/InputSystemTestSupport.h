// A fake managed side for the input backend: records what the update hands over.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Modules/Input/Private/InputSystem.h"

// A copy of one event taken during the update, since the backend's buffer may be changed or
// replaced afterwards. The body is what follows the 20-byte header.
struct InputTestEvent
{
    uint32_t type;
    uint16_t size;
    uint16_t deviceId;
    int32_t eventId;
    std::vector<uint8_t> body;
};

// Lives as long as the test wants managed calls installed. There can be one at a time, because the
// callbacks find it through s_Current.
struct InputFakeManagedSide
{
    static inline InputFakeManagedSide* s_Current = nullptr;

    bool runUpdate = true;
    bool consumeEvents = true;
    std::vector<InputTestEvent> events;
    std::vector<std::pair<int32_t, std::string>> discoveries;
    std::vector<int32_t> beforeUpdates;
    int32_t updates = 0;
    // When set, NotifyUpdate hands back this buffer of its own.
    std::vector<uint8_t>* replacementBuffer = nullptr;

    InputFakeManagedSide()
    {
        // The pointer is set before the calls are installed and cleared after they are removed, so
        // no callback meets a null object.
        s_Current = this;
        // The backend is given the table's address, so the table is static and outlives the
        // constructor.
        static const InputSystemManagedCalls calls = {&ShouldRun, &BeforeUpdate, &Update, &Discovered};
        InputSystem::SetManagedCalls(&calls);
    }
    ~InputFakeManagedSide()
    {
        InputSystem::SetManagedCalls(nullptr);
        s_Current = nullptr;
    }

    static void ShouldRun(int32_t, bool& run) { run = s_Current->runUpdate; }
    static void BeforeUpdate(int32_t type) { s_Current->beforeUpdates.push_back(type); }
    static void Discovered(int32_t id, const core::string& description)
    {
        s_Current->discoveries.emplace_back(id, std::string(description.c_str()));
    }
    static void Update(int32_t, InputEventBuffer* buffer)
    {
        InputFakeManagedSide& self = *s_Current;
        self.updates += 1;
        const uint8_t* p = static_cast<const uint8_t*>(buffer->events);
        int32_t offset = 0;
        for (int32_t i = 0; i < buffer->eventCount; ++i)
        {
            // Events start on 4-byte boundaries: one that ends at offset 25 is followed by one at
            // 28.
            offset = (offset + 3) & ~3;
            InputEventHeader h;
            std::memcpy(&h, p + offset, sizeof(h));
            InputTestEvent e{h.type, h.sizeInBytes, h.deviceId, h.eventId,
                std::vector<uint8_t>(p + offset + 20, p + offset + h.sizeInBytes)};
            self.events.push_back(std::move(e));
            offset += h.sizeInBytes;
        }
        // No padding is counted after the last event, so the walk must end exactly at the reported
        // size. If not, the extra record upsets the event counts that tests check.
        if (offset != buffer->sizeInBytes)
            self.events.push_back(InputTestEvent{0, 0, 0, -1, {}});  // walked off the buffer's end
        if (self.replacementBuffer != nullptr)
        {
            buffer->events = self.replacementBuffer->data();
            buffer->capacityInBytes = static_cast<int32_t>(self.replacementBuffer->size());
        }
        // Zeroing both fields reports the events as consumed. Left alone, they stay in the buffer
        // and are handed over again by the next update.
        if (self.consumeEvents)
        {
            buffer->eventCount = 0;
            buffer->sizeInBytes = 0;
        }
    }
};
