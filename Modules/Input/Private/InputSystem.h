// The native half of the event-based input system. Devices register with a JSON description and
// queue raw events from any thread; once per update type the collected events go, in one byte
// buffer, to the managed side. Devices that ask for it are polled on a thread of their own.
#pragma once

#include <cstdint>

#include "Modules/Input/Public/InputDevice.h"
#include "Runtime/Core/Containers/String.h"

constexpr uint32_t kInputEventDelta = InputFourCC('D', 'L', 'T', 'A');
constexpr uint32_t kInputEventDeviceRemoved = InputFourCC('D', 'R', 'E', 'M');
constexpr uint32_t kInputEventDeviceConfig = InputFourCC('D', 'C', 'F', 'G');

constexpr int32_t kInputStateHeaderSize = 24;  // header + state format
constexpr int32_t kInputDeltaHeaderSize = 28;  // header + state format + offset
constexpr int32_t kInputMaxDeltaStateBytes = kInputMaxEventSize - kInputDeltaHeaderSize;  // 996
constexpr int32_t kInputMaxDeviceRegistrations = 65535;
constexpr int32_t kInputEventRingSize = 8192;
constexpr int32_t kInputInitialBufferSize = 8192;

enum InputUpdateType : int32_t
{
    kInputUpdateDynamic = 1,
    kInputUpdateFixed = 2,
    kInputUpdateBeforeRender = 4,
};

// What the managed side gets: the events in place, and may hand back a buffer of its own.
struct InputEventBuffer
{
    void* events;  // null when there are none
    int32_t eventCount;
    int32_t sizeInBytes;
    int32_t capacityInBytes;
};

// The managed methods the update calls; by default the Input module's generated wrappers.
struct InputSystemManagedCalls
{
    void (*shouldRunUpdate)(int32_t updateType, bool& runUpdate);
    void (*notifyBeforeUpdate)(int32_t updateType);
    void (*notifyUpdate)(int32_t updateType, InputEventBuffer* buffer);
    void (*notifyDeviceDiscovered)(int32_t deviceId, const core::string& description);
};

namespace InputSystem
{
    // The process-wide state: created at start-up and destroyed at shutdown (tests recreate it).
    void CreateState();
    void DestroyState();
    bool HasState();

    void Initialize();
    void Shutdown();

    // Returns the new device ID, 0 on failure.
    int32_t RegisterDevice(const core::string& description, InputDeviceCallbacks* callbacks);
    // The device description as compact JSON; capabilities only when asked for.
    core::string WriteDeviceDescriptionJSON(const InputDeviceDescription& description, bool withCapabilities);
    // time < 0 means now.
    void RemoveDevice(int32_t deviceId, double time);
    void QueueDeviceEvent(uint32_t type, int32_t deviceId, double time);
    // A command for a registered device's callbacks; -1 when the device has none or did not handle it.
    int64_t DeviceCommand(int32_t deviceId, uint32_t code, void* buffer, int32_t bufferSize);
    // The event's sizeInBytes bytes must be readable; its ID is set in place.
    bool QueueEvent(InputEventHeader* event);
    bool QueueValueEvent(uint32_t type, int32_t deviceId, int32_t value, double time);
    void Update(int32_t updateType);
    // False only while an update cannot reach the managed side: the managed input system's class
    // is not loaded and the managed calls are the generated ones, so Update would return at once
    // and the frame's update steps are passed over. Worked out again by each update, by
    // SetManagedCalls and by RefreshUpdateMayRun; MarkUpdateMayRun sets it (the scripting classes
    // are being made and the class may be found).
    const bool* GetUpdateMayRunWord();
    void RefreshUpdateMayRun();
    void MarkUpdateMayRun();
    double GetCurrentTime();

    void SetHasDeviceDiscoveredCallback(bool value);
    // Start-up clock time of the last time reset seen by the module; -1 before the first.
    double GetLastTimeReset();
    // Null restores the generated wrappers.
    void SetManagedCalls(const InputSystemManagedCalls* calls);

    // Inspection for tests and tools.
    int32_t GetDeviceCount();
    int32_t GetPolledDeviceCount();
    int64_t GetRingEventCount();
    bool IsPollingThreadRunning();
    // The polling thread's sleep; null restores Thread::Sleep.
    void SetPollingSleepFunction(void (*sleep)(double seconds));
}
