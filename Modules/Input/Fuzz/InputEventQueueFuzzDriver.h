// Arbitrary bytes as a stream of input events: each event's header comes from the input, its size
// field included, and its body is what follows (zero-filled up to the claimed size). A control byte
// before each event says whether an update runs first. Every update walks the handed buffer as the
// managed side does, checking that each event holds at least its header and that the walk ends
// exactly at the reported size. Shared by the fuzz target and the mutation test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Modules/Input/Private/InputSystem.h"

namespace input_event_fuzz
{
    inline const char*& Failure()
    {
        static const char* failure = nullptr;
        return failure;
    }

    inline void ShouldRun(int32_t, bool& run)
    {
        run = true;
    }
    inline void BeforeUpdate(int32_t) {}
    inline void Discovered(int32_t, const core::string&) {}
    inline void Walk(int32_t, InputEventBuffer* buffer)
    {
        const uint8_t* p = static_cast<const uint8_t*>(buffer->events);
        if (buffer->eventCount > 0 && p == nullptr)
            Failure() = "events counted without a buffer";
        if (buffer->sizeInBytes > buffer->capacityInBytes)
            Failure() = "more bytes used than the buffer holds";
        int32_t offset = 0;
        for (int32_t i = 0; i < buffer->eventCount && Failure() == nullptr; ++i)
        {
            offset = (offset + 3) & ~3;
            if (offset + 20 > buffer->sizeInBytes)
            {
                Failure() = "an event header runs past the used bytes";
                break;
            }
            InputEventHeader h;
            std::memcpy(&h, p + offset, sizeof(h));
            if (h.sizeInBytes < 20 || h.sizeInBytes > kInputMaxEventSize)
                Failure() = "an event smaller than its header or larger than the limit";
            if (h.eventId <= 0)
                Failure() = "an event without an ID";
            offset += h.sizeInBytes;
        }
        if (Failure() == nullptr && offset != buffer->sizeInBytes)
            Failure() = "the events do not fill the used bytes";
        buffer->eventCount = 0;
        buffer->sizeInBytes = 0;
    }

    inline const char* Run(const uint8_t* data, size_t size)
    {
        static const InputSystemManagedCalls calls = {&ShouldRun, &BeforeUpdate, &Walk, &Discovered};
        Failure() = nullptr;
        InputSystem::DestroyState();
        InputSystem::CreateState();
        InputSystem::SetManagedCalls(&calls);
        InputSystem::RegisterDevice("fuzz", nullptr);
        size_t at = 0;
        std::vector<uint8_t> event;
        while (at + 1 + sizeof(InputEventHeader) <= size && Failure() == nullptr)
        {
            uint8_t control = data[at++];
            if (control & 1)
                InputSystem::Update(kInputUpdateDynamic);
            if (control & 2)
                InputSystem::QueueDeviceEvent(kInputEventDeviceConfig, int32_t(control >> 2) - 8, -1.0);
            InputEventHeader h;
            std::memcpy(&h, data + at, sizeof(h));
            size_t available = size - at;
            size_t claimed = h.sizeInBytes;
            event.assign(claimed > available ? claimed : available, 0);
            std::memcpy(event.data(), data + at, available < claimed ? available : claimed);
            InputSystem::QueueEvent(reinterpret_cast<InputEventHeader*>(event.data()));
            at += claimed < sizeof(InputEventHeader)
                ? sizeof(InputEventHeader)
                : (claimed > available ? available : claimed);
        }
        if (Failure() == nullptr)
            InputSystem::Update(kInputUpdateFixed);
        InputSystem::SetManagedCalls(nullptr);
        InputSystem::DestroyState();
        return Failure();
    }

    inline std::vector<std::vector<uint8_t>> Seeds()
    {
        std::vector<std::vector<uint8_t>> seeds;
        auto add = [&seeds](uint8_t control, uint32_t type, uint16_t size) {
            std::vector<uint8_t> bytes(1 + (size < 20 ? 20 : size), 0x5A);
            bytes[0] = control;
            InputEventHeader h = {type, size, 1, 0.5, 0};
            std::memcpy(bytes.data() + 1, &h, sizeof(h));
            seeds.push_back(bytes);
        };
        add(0, kInputEventState, 2024);
        add(1, kInputEventDelta, 28);
        add(2, kInputEventDeviceRemoved, 12);
        add(3, InputFourCC('K', 'E', 'Y', 'S'), 1500);
        return seeds;
    }
}
