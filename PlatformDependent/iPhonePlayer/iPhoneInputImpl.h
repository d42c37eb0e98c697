// Touch input of the phone player: the game view's touch callbacks fill a pool of 128 records,
// one per live finger; once per frame, before the player loop, a snapshot is published that the
// touch queries and the input manager's mouse emulation read for the whole frame. A tap that
// starts and ends between two frames is published as began, then as ended one frame later. When
// the player settings disable the legacy input manager, touches become GUI mouse events instead.
// Also: keys and joystick axes to the input manager, accelerometer samples and motion values.
// Main thread only, except the accelerometer samples (their own lock).
#pragma once

#include <cstdint>

#include "Platform/UIKit/View.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Input/GetInput.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

static const int kMaxTouchRecords = 128;

struct TouchRecord : Touch
{
    plat::Touch* touch;  // strong; null: the slot is free
    uint32_t frameStamp;
    double lastTimestamp;
    int32_t pendingPhase;  // 0, or 3/4 when the touch ended in the interval it began in
};

struct AccelerationSample
{
    float x, y, z;
    float deltaTime;
};
static const int kMaxAccelerationSamples = 120;

// The shell's touch callbacks: the phase comes from each touch.
void LudexTouchesBegan(const plat::TouchSet& touches, const plat::TouchEvent& event);
void LudexTouchesEnded(const plat::TouchSet& touches, const plat::TouchEvent& event);
void LudexTouchesCancelled(const plat::TouchSet& touches, const plat::TouchEvent& event);
void LudexTouchesMoved(const plat::TouchSet& touches, const plat::TouchEvent& event);
// Mode 0: the view's touches are ignored; 1: they are measured in the main game view; other: neither.
void LudexSetViewTouchHandling(plat::View* view, int mode);
void LudexSetStylusPreciseLocation(int flag);

// Engine side.
// With native back ends on, the event-based input system's back end is made first (NewInputBackend.h).
void InitializeInput(bool disableOldInputManager, bool nativeInputBackends = false);
void ShutdownInput();
void ResetTouches();
void UpdateTouchSnapshot();
void ProcessTouches(const plat::TouchSet& changed, const plat::TouchSet& all);
bool IsTouchPoolEnabled();
const TouchRecord& GetTouchRecord(int slot);
uint32_t GetTouchRecordsInUse();

bool IsMousePresent();
bool IsMultiTouchEnabled();
bool IsForceTouchAvailable();
bool IsStylusPreciseLocationAvailable();
bool IsStylusSupported();
// Point in the view (points, origin top-left) to screen pixels with the origin at the bottom-left.
Vector2f ViewPointToScreen(const plat::Point& point, const plat::View* view);

// Keys and joysticks, from the shell's entry points.
void SetKeyState(int32_t key, bool down);
void SetJoystickAxis(int32_t joystick, int32_t axis, float value);

// Motion, from the shell's entry points.
void QueueAccelerationSample(float x, float y, float z, double timestamp);
dynamic_array<AccelerationSample> GetAccelerationSamples();
Vector3f GetLastAcceleration();
struct MotionValues
{
    Vector3f rotationRate{0, 0, 0};
    Vector3f rotationRateUnbiased{0, 0, 0};
    Vector3f gravity{0, 0, 0};
    Vector3f userAcceleration{0, 0, 0};
    Quaternionf attitude{0, 0, 0, 1};
};
MotionValues& GetMotionValues();

// The shell's list of controller names, as engine strings.
void GetJoystickNames(dynamic_array<core::string>& names);
