/*
 * Gathers input events from any thread and hands them to managed code in one byte buffer on each
 * update that runs. QueueEvent numbers an event, then appends it directly to the buffer on the
 * main thread or puts it into an atomic ring on other threads; Update drains that ring into the
 * same buffer. The buffer has no lock, so Update belongs on the main thread too. Device lists and
 * the device count are guarded by m_DeviceLock, which the polling thread holds for reading while
 * it calls the devices. State is created on demand, and the polling thread must end before that
 * state is freed.
 */
#include "Modules/Input/Private/InputSystem.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Threads/MultiWriterSingleReaderAtomicCircularBuffer.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "artifacts/iOS/codegenerator/InputScriptingProxies.h"

namespace
{
    // A registration waiting to be reported. It stays listed until an update runs with the
    // discovery flag set, so devices registered before managed code is listening are still
    // announced.
    struct InputPendingDiscovery
    {
        int32_t deviceId;
        core::string description;
        InputDeviceCallbacks* callbacks;
    };

    // One entry per device registered with callbacks, polled or not, because DeviceCommand finds
    // its target here as well.
    struct InputPolledDevice
    {
        int32_t deviceId;
        InputDeviceCallbacks* callbacks;
        // The answer WantsPolling gave at registration; later changes of mind in the device have
        // no effect.
        bool polled;
    };

    struct InputSystemState
    {
        InputSystemState() : m_EventRing(kInputEventRingSize) {}

        MultiWriterSingleReaderAtomicCircularBuffer m_EventRing;
        // Events committed to the ring and not yet drained. It is raised only after the commit, so
        // a counted event has already been written.
        std::atomic<int64_t> m_RingEventCount{0};
        std::atomic<int64_t> m_NextEventId{1};
        uint8_t* m_EventBuffer = nullptr;
        int32_t m_EventBufferCapacity = 0;
        // False while the buffer is one that managed code handed back; such memory is never freed
        // here.
        bool m_OwnsEventBuffer = true;
        // Bytes up to the end of the last event, without padding after it; the next event starts
        // at this value rounded up to 4.
        int32_t m_EventBufferUsed = 0;
        int32_t m_EventBufferCount = 0;
        ReadWriteLock m_DeviceLock;
        // Registrations so far, failed ones included. Removal does not lower it, so IDs are not
        // reused.
        int32_t m_DeviceCount = 0;
        std::atomic<bool> m_HasDeviceDiscoveredCallback{false};
        std::vector<InputPendingDiscovery> m_PendingDiscoveries;
        std::vector<InputPolledDevice> m_PolledDevices;
        Thread m_PollingThread;
        // 1 from the moment a registration claims the thread start until the loop ends or the
        // start fails, otherwise 0.
        std::atomic<int> m_PollingStarted{0};
    };

    InputSystemState* s_InputState = nullptr;

    // Leaves runUpdate untouched when the class is missing. Update passes in false, so it returns
    // before reaching the other three wrappers, which make no such check.
    void InputCallShouldRunUpdate(int32_t updateType, bool& runUpdate)
    {
        // Without the managed input system loaded there is nothing to update (and no record to build).
        if (Scripting::LudexEngineInternal::Input::NativeInputSystemProxy::Get().klass == nullptr)
            return;
        Scripting::LudexEngineInternal::Input::NativeInputSystemProxy::ShouldRunUpdate(updateType, runUpdate);
    }
    void InputCallNotifyBeforeUpdate(int32_t updateType)
    {
        Scripting::LudexEngineInternal::Input::NativeInputSystemProxy::NotifyBeforeUpdate(updateType);
    }
    void InputCallNotifyUpdate(int32_t updateType, InputEventBuffer* buffer)
    {
        Scripting::LudexEngineInternal::Input::NativeInputSystemProxy::NotifyUpdate(updateType, buffer);
    }
    void InputCallNotifyDeviceDiscovered(int32_t deviceId, const core::string& description)
    {
        Scripting::LudexEngineInternal::Input::NativeInputSystemProxy::NotifyDeviceDiscovered(deviceId, description);
    }

    const InputSystemManagedCalls kInputGeneratedCalls = {&InputCallShouldRunUpdate, &InputCallNotifyBeforeUpdate,
        &InputCallNotifyUpdate, &InputCallNotifyDeviceDiscovered};
    InputSystemManagedCalls s_InputManagedCalls = kInputGeneratedCalls;
    // See InputSystem::GetUpdateMayRunWord; true until first worked out.
    bool s_InputUpdateMayRun = true;

    void InputDefaultPollingSleep(double seconds)
    {
        Thread::Sleep(seconds);
    }
    // Atomic because the polling thread loads it on each pass while another thread may replace it.
    std::atomic<void (*)(double)> s_InputPollingSleep{&InputDefaultPollingSleep};

    // Creates the state when there is none, so a call made before start-up works, and one made
    // after DestroyState brings up a fresh state.
    InputSystemState& InputState()
    {
        if (s_InputState == nullptr)
            InputSystem::CreateState();
        return *s_InputState;
    }

    // Rounds up to a multiple of 4: 30 becomes 32, and 32 stays 32.
    int32_t InputAlign4(int32_t value)
    {
        return (value + 3) & ~3;
    }

    // Appends one event to the main-thread buffer, growing it by at least 1024 bytes.
    void InputAppendToEventBuffer(InputSystemState& state, const void* event, int32_t size)
    {
        // Events start on 4-byte boundaries. With 30 bytes used, a 24-byte event goes to offset 32
        // and leaves 56 used.
        int32_t offset = InputAlign4(state.m_EventBufferUsed);
        if (offset + size > state.m_EventBufferCapacity)
        {
            int32_t growth = InputAlign4(size);
            if (growth < 1024)
                growth = 1024;
            int32_t capacity = state.m_EventBufferCapacity + growth;
            // Needed when a handed-back buffer has an odd capacity. With 1001 bytes all used and a
            // 1024-byte event, the offset is 1004 and the end 2028, but 1001 + 1024 gives only
            // 2025.
            if (capacity < offset + size)
                capacity = InputAlign4(offset + size);
            uint8_t* grown = static_cast<uint8_t*>(LUDEX_MALLOC(kMemInput, capacity));
            if (state.m_EventBufferUsed > 0)
                std::memcpy(grown, state.m_EventBuffer, state.m_EventBufferUsed);
            // The old bytes are copied out before this, and a managed buffer is simply let go. The
            // new block is always owned.
            if (state.m_OwnsEventBuffer && state.m_EventBuffer != nullptr)
                LUDEX_FREE(kMemInput, state.m_EventBuffer);
            state.m_EventBuffer = grown;
            state.m_EventBufferCapacity = capacity;
            state.m_OwnsEventBuffer = true;
        }
        std::memcpy(state.m_EventBuffer + offset, event, size);
        state.m_EventBufferUsed = offset + size;
        state.m_EventBufferCount += 1;
    }

    void* InputPollingThreadMain(void* userData)
    {
        InputSystemState& state = *static_cast<InputSystemState*>(userData);
        while (!state.m_PollingThread.IsQuitSignaled())
        {
            uint64_t t0 = GetHighPrecisionTicks();
            {
                // Held for the whole pass, so the device list cannot change under the loop. A Poll
                // must therefore not register or remove devices, which needs the write lock;
                // QueueEvent does not touch this lock.
                ReadWriteLock::AutoReadLock lock(state.m_DeviceLock);
                for (const InputPolledDevice& device : state.m_PolledDevices)
                    if (device.polled && device.callbacks != nullptr)
                        device.callbacks->Poll(t0);
            }
            double elapsed = TicksToSeconds(GetHighPrecisionTicks() - t0);
            // Aims at 60 passes a second: a pass of 4 ms rests about 12.7 ms, and one longer than
            // 16.7 ms is followed at once by the next. The lock is already released, so writers
            // get their turn during the rest.
            double rest = 1.0 / 60.0 - elapsed;
            if (rest > 0.0)
                s_InputPollingSleep.load()(rest);
        }
        // Lets a later registration start the thread again.
        state.m_PollingStarted.store(0);
        return nullptr;
    }

    void InputCreateStateAtStartup(void*)
    {
        InputSystem::CreateState();
    }
    void InputDestroyStateAtShutdown(void*)
    {
        InputSystem::DestroyState();
    }
    RegisterRuntimeInitializeAndCleanup s_InputStateRegistration(&InputCreateStateAtStartup,
        &InputDestroyStateAtShutdown);
}

namespace InputSystem
{
    void CreateState()
    {
        if (s_InputState != nullptr)
            return;
        s_InputState = LUDEX_NEW(InputSystemState, kMemInput)();
        s_InputState->m_EventBuffer = static_cast<uint8_t*>(LUDEX_MALLOC(kMemInput, kInputInitialBufferSize));
        s_InputState->m_EventBufferCapacity = kInputInitialBufferSize;
    }

    void DestroyState()
    {
        if (s_InputState == nullptr)
            return;
        // The thread works on this state through a plain reference, so it has to be gone before
        // anything is freed.
        if (s_InputState->m_PollingThread.IsRunning())
            s_InputState->m_PollingThread.WaitForExit(true);
        if (s_InputState->m_OwnsEventBuffer && s_InputState->m_EventBuffer != nullptr)
            LUDEX_FREE(kMemInput, s_InputState->m_EventBuffer);
        LUDEX_DELETE(s_InputState, kMemInput);
        s_InputState = nullptr;
    }

    bool HasState()
    {
        return s_InputState != nullptr;
    }

    void Initialize()
    {
        InputState();
        ConsolePrintf("New input system (experimental) initialized\n");
    }

    // Stops only the polling thread. Devices, queued events and the state itself remain, and
    // registering another polled device starts the thread again.
    void Shutdown()
    {
        if (s_InputState != nullptr && s_InputState->m_PollingThread.IsRunning())
            s_InputState->m_PollingThread.WaitForExit(true);
    }

    int32_t RegisterDevice(const core::string& description, InputDeviceCallbacks* callbacks)
    {
        InputSystemState& state = InputState();
        ReadWriteLock::AutoWriteLock lock(state.m_DeviceLock);
        int32_t previous = state.m_DeviceCount;
        // The count keeps growing past the limit but never wraps.
        if (previous < INT32_MAX)
            state.m_DeviceCount = previous + 1;
        if (previous >= kInputMaxDeviceRegistrations)
        {
            ConsolePrintf(
                "Couldn't register input device (%s); exceeded maximum number of device registrations (65535)\n",
                description.c_str());
            return 0;
        }
        // IDs run from 1 to 65535, which leaves 0 free for failure and fits the 16-bit field of
        // the event header.
        int32_t id = previous + 1;
        state.m_PendingDiscoveries.push_back({id, description, callbacks});
        if (callbacks != nullptr)
        {
            // Called with the write lock held, so WantsPolling must not call back into functions
            // that take the device lock.
            bool polled = callbacks->WantsPolling(id);
            state.m_PolledDevices.push_back({id, callbacks, polled});
            int expected = 0;
            if (polled && state.m_PollingStarted.compare_exchange_strong(expected, 1))
            {
                // The flag was 0, so an earlier loop has already taken its last lock, and waiting
                // for it while holding the write lock cannot block it.
                if (state.m_PollingThread.IsRunning() || state.m_PollingThread.IsQuitSignaled())
                    state.m_PollingThread.WaitForExit(false);
                state.m_PollingThread.SetName("InputPolling");
                if (!state.m_PollingThread.Run(&InputPollingThreadMain, &state))
                    state.m_PollingStarted.store(0);
            }
        }
        return id;
    }

    core::string WriteDeviceDescriptionJSON(const InputDeviceDescription& description, bool withCapabilities)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        // Passes the length explicitly, so the text is not cut at an embedded null. Values are
        // written as JSON strings: capabilities of {"a":1} come out as quoted, escaped text, not
        // as a nested object.
        auto member = [&writer](const char* key, const core::string& value) {
            writer.Key(key);
            writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
        };
        member("interface", description.interfaceName);
        member("type", description.type);
        member("product", description.product);
        member("manufacturer", description.manufacturer);
        member("serial", description.serial);
        member("version", description.version);
        if (withCapabilities)
            member("capabilities", description.capabilities);
        writer.EndObject();
        return core::string(buffer.GetString(), buffer.GetSize());
    }

    void RemoveDevice(int32_t deviceId, double time)
    {
        // Queued before the write lock is taken, because QueueDeviceEvent takes the same lock for
        // reading.
        QueueDeviceEvent(kInputEventDeviceRemoved, deviceId, time);
        InputSystemState& state = InputState();
        // Waits for a polling pass in progress, so once this function returns, Poll is no longer
        // called for this ID.
        ReadWriteLock::AutoWriteLock lock(state.m_DeviceLock);
        for (size_t i = 0; i < state.m_PolledDevices.size(); ++i)
            if (state.m_PolledDevices[i].deviceId == deviceId)
            {
                state.m_PolledDevices.erase(state.m_PolledDevices.begin() + i);
                break;
            }
    }

    int64_t DeviceCommand(int32_t deviceId, uint32_t code, void* buffer, int32_t bufferSize)
    {
        InputDeviceCallbacks* callbacks = nullptr;
        {
            InputSystemState& state = InputState();
            ReadWriteLock::AutoReadLock lock(state.m_DeviceLock);
            for (const InputPolledDevice& device : state.m_PolledDevices)
                if (device.deviceId == deviceId)
                    callbacks = device.callbacks;
        }
        // Runs after the lock is released, so the command handler may itself use functions that
        // take it. An unknown ID gives -1, the same as an unhandled command.
        return callbacks != nullptr ? callbacks->DeviceCommand(deviceId, code, buffer, bufferSize) : -1;
    }

    void QueueDeviceEvent(uint32_t type, int32_t deviceId, double time)
    {
        InputSystemState& state = InputState();
        int32_t count;
        {
            ReadWriteLock::AutoReadLock lock(state.m_DeviceLock);
            count = state.m_DeviceCount;
        }
        // IDs past the registration limit were never given out and do not fit the header.
        if (deviceId <= 0 || deviceId > count || deviceId > kInputMaxDeviceRegistrations)
            return;
        if (time < 0.0)
            time = GetTimeSinceStartup();
        InputEventHeader event = {type, uint16_t(sizeof(InputEventHeader)), uint16_t(deviceId), time, 0};
        QueueEvent(&event);
    }

    bool QueueEvent(InputEventHeader* event)
    {
        if (event == nullptr)
            return false;
        int32_t size = event->sizeInBytes;
        if (size > kInputMaxEventSize)
        {
            // Only state events can be cut up; any other type above 1024 bytes is refused.
            if (event->type != kInputEventState)
                return false;
            // Cut the state into partial-state events of at most 1024 bytes each.
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(event);
            uint32_t format;
            std::memcpy(&format, bytes + sizeof(InputEventHeader), 4);
            const uint8_t* stateBytes = bytes + kInputStateHeaderSize;
            int32_t stateSize = size - kInputStateHeaderSize;
            alignas(8) uint8_t chunk[kInputMaxEventSize];
            // A 2024-byte event carries 2000 state bytes and becomes pieces of 996, 996 and 8
            // bytes at offsets 0, 996 and 1992, sized 1024, 1024 and 36. Each piece fits the
            // limit, so the nested QueueEvent call never splits again, and each gets an ID of its
            // own.
            for (int32_t offset = 0; offset < stateSize; offset += kInputMaxDeltaStateBytes)
            {
                int32_t n = stateSize - offset < kInputMaxDeltaStateBytes
                    ? stateSize - offset
                    : kInputMaxDeltaStateBytes;
                InputEventHeader header = {kInputEventDelta, uint16_t(kInputDeltaHeaderSize + n), event->deviceId,
                    event->time, 0};
                std::memcpy(chunk, &header, sizeof(header));
                std::memcpy(chunk + 20, &format, 4);
                uint32_t chunkOffset = uint32_t(offset);
                std::memcpy(chunk + 24, &chunkOffset, 4);
                std::memcpy(chunk + kInputDeltaHeaderSize, stateBytes + offset, n);
                QueueEvent(reinterpret_cast<InputEventHeader*>(chunk));
            }
            return true;
        }
        // An event smaller than its header would have its ID written past its end.
        if (size < static_cast<int32_t>(sizeof(InputEventHeader)))
            return false;

        InputSystemState& state = InputState();
        // Set before the copy, so the caller's event and the queued one carry the same ID. An
        // event dropped by a full ring still uses up its number, which leaves a gap.
        event->eventId = static_cast<int32_t>(state.m_NextEventId.fetch_add(1));
        if (Thread::IsMainThread())
        {
            InputAppendToEventBuffer(state, event, size);
            return true;
        }
        void* record = state.m_EventRing.ReserveSpace(size);
        if (record == nullptr)
            return false;
        state.m_EventRing.CommitWrite(record, event, 0, size);
        state.m_RingEventCount.fetch_add(1);
        return true;
    }

    // Builds a 24-byte event: the 20-byte header, then the value at offset 20. The time goes out
    // as given; a negative one is not replaced by the current time, as QueueDeviceEvent does.
    bool QueueValueEvent(uint32_t type, int32_t deviceId, int32_t value, double time)
    {
        alignas(8) uint8_t bytes[24];
        InputEventHeader header = {type, 24, uint16_t(deviceId), time, 0};
        std::memcpy(bytes, &header, sizeof(header));
        std::memcpy(bytes + 20, &value, 4);
        return QueueEvent(reinterpret_cast<InputEventHeader*>(bytes));
    }

    const bool* GetUpdateMayRunWord()
    {
        return &s_InputUpdateMayRun;
    }

    void RefreshUpdateMayRun()
    {
        // A replaced shouldRunUpdate can answer without the managed class, so it alone makes
        // updates possible.
        s_InputUpdateMayRun = s_InputManagedCalls.shouldRunUpdate != &InputCallShouldRunUpdate ||
            Scripting::LudexEngineInternal::Input::NativeInputSystemProxy::Get().klass != nullptr;
    }

    void MarkUpdateMayRun()
    {
        s_InputUpdateMayRun = true;
    }

    void Update(int32_t updateType)
    {
        RefreshUpdateMayRun();
        InputSystemState& state = InputState();
        bool runUpdate = false;
        s_InputManagedCalls.shouldRunUpdate(updateType, runUpdate);
        if (!runUpdate)
            return;

        if (state.m_HasDeviceDiscoveredCallback.load())
        {
            // Swapped out so the callbacks run without the lock and may register or remove
            // devices. They come before the events, so managed code hears of a device before its
            // first input.
            std::vector<InputPendingDiscovery> discoveries;
            {
                // Registration holds the write lock, so this reader has the list to itself.
                ReadWriteLock::AutoReadLock lock(state.m_DeviceLock);
                discoveries.swap(state.m_PendingDiscoveries);
            }
            for (const InputPendingDiscovery& d : discoveries)
                s_InputManagedCalls.notifyDeviceDiscovered(d.deviceId, d.description);
        }

        s_InputManagedCalls.notifyBeforeUpdate(updateType);

        // Read once, so events that other threads keep adding cannot prolong the drain. Ring
        // events land behind those queued on the main thread: if a worker queues ID 5 and the main
        // thread then queues 6, the buffer holds 6 first.
        int64_t ringEvents = state.m_RingEventCount.load();
        alignas(8) uint8_t event[kInputMaxEventSize + 8];
        for (int64_t i = 0; i < ringEvents; ++i)
        {
            int32_t size = state.m_EventRing.PeekNextSize();
            // Stops when the next record is not readable or would not fit the local array; what is
            // left stays in the ring for a later update.
            if (size <= 0 || size > kInputMaxEventSize)
                break;
            state.m_EventRing.ReadNext(event);
            InputAppendToEventBuffer(state, event, size);
            state.m_RingEventCount.fetch_sub(1);
        }

        InputEventBuffer record = {state.m_EventBufferCount > 0 ? state.m_EventBuffer : nullptr,
            state.m_EventBufferCount, state.m_EventBufferUsed, state.m_EventBufferCapacity};
        s_InputManagedCalls.notifyUpdate(updateType, &record);

        // Managed code replaced the buffer. Ours is freed and theirs is used in place until an
        // append outgrows it and copies the contents into owned memory.
        if (record.events != nullptr && record.events != state.m_EventBuffer)
        {
            if (state.m_OwnsEventBuffer && state.m_EventBuffer != nullptr)
                LUDEX_FREE(kMemInput, state.m_EventBuffer);
            state.m_EventBuffer = static_cast<uint8_t*>(record.events);
            state.m_EventBufferCapacity = record.capacityInBytes;
            state.m_OwnsEventBuffer = false;
        }
        // Whatever the managed side leaves stays for the next update; never past the buffer.
        int32_t used = record.sizeInBytes;
        if (used < 0 || used > state.m_EventBufferCapacity)
            used = used < 0 ? 0 : state.m_EventBufferCapacity;
        // When managed code has consumed everything, both values are 0 and the next event starts
        // at the front of the buffer.
        state.m_EventBufferUsed = used;
        state.m_EventBufferCount = record.eventCount < 0 ? 0 : record.eventCount;
    }

    double GetCurrentTime()
    {
        return GetTimeSinceStartup();
    }

    void SetHasDeviceDiscoveredCallback(bool value)
    {
        InputState().m_HasDeviceDiscoveredCallback.store(value);
    }

    void SetManagedCalls(const InputSystemManagedCalls* calls)
    {
        // The table is copied, so the caller's struct need not outlive the call.
        s_InputManagedCalls = calls != nullptr ? *calls : kInputGeneratedCalls;
        RefreshUpdateMayRun();
    }

    int32_t GetDeviceCount()
    {
        InputSystemState& state = InputState();
        ReadWriteLock::AutoReadLock lock(state.m_DeviceLock);
        return state.m_DeviceCount;
    }

    // Counts devices registered with callbacks, including those that declined polling.
    int32_t GetPolledDeviceCount()
    {
        InputSystemState& state = InputState();
        ReadWriteLock::AutoReadLock lock(state.m_DeviceLock);
        return static_cast<int32_t>(state.m_PolledDevices.size());
    }

    int64_t GetRingEventCount()
    {
        return InputState().m_RingEventCount.load();
    }

    // Reads the pointer directly instead of calling InputState, so asking does not create the
    // state.
    bool IsPollingThreadRunning()
    {
        return s_InputState != nullptr && s_InputState->m_PollingStarted.load() != 0;
    }

    void SetPollingSleepFunction(void (*sleep)(double seconds))
    {
        s_InputPollingSleep.store(sleep != nullptr ? sleep : &InputDefaultPollingSleep);
    }
}
