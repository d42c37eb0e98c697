// The plain functions through which the shell drives the engine: start-up in four calls, one call
// per frame, lifecycle events, display reports and queries. Each forwards to the player core
// (Runtime/Player/Player.h) or its services and keeps only the small state below. Main thread,
// except where a comment says otherwise.
//
// The engine keeps a started/stopped state: a clean-up of an engine that is not running does
// nothing, and no frame runs on a cleaned-up engine.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "Runtime/Core/Containers/String.h"

// Start-up and shutdown, in calling order.
void LudexInitRuntime(int argc, const char* const* argv);
void LudexLoadEngine(const char* bundlePath);
void LudexInitGraphics();
void LudexLoadFirstScene();
void LudexCleanupEngine();
// The last step of the player's shutdown, after LudexCleanupEngine: forgets the entry points' state
// (engine state, first scene, displays, focus, crash texts), the player core's, the pending notices,
// the absolute URL and the cached device answers, so that the player can start again in this
// process. The shell's shutdown calls it.
void LudexShutdownPlayer();

// The frame.
void LudexFrameStep();
void LudexFrameStepInBatchMode();
void LudexUpdateDeviceInput();
void LudexApplyPendingScreenRequests();

// Lifecycle. The pause functions, called off the main thread, warn and are handed to the main run loop.
void LudexPause(int pause);
int LudexIsPaused();
void LudexPrepareForPause();
void LudexPrepareForResume();
void LudexSetApplicationFocus(int focused);
void LudexLowMemory();
// The handler takes the engine's console text (answering non-zero) instead of the standard output.
typedef int (*LudexLogEntryHandler)(void* userData, const char* format, va_list arguments);
void LudexSetLogEntryHandler(LudexLogEntryHandler handler, void* userData);

// Displays: up to 8 records, each starting with the shell's display handle.
struct DisplayRecord
{
    void* handle;  // null once the display disconnected
    int32_t width;
    int32_t height;
    // Frames per second; 0 when the shell reports none.
    int32_t refreshRate;
    bool sizesQueried;
};
static const int kMaxDisplayRecords = 8;
void LudexSetDisplayList(void* const* handles, int count);
void LudexMarkDisplayResized(void* handle);
int GetDisplayRecordCount();
// Null for a negative index, one not below the count, or a disconnected display. Sizes and the
// refresh rate are asked from the shell on first use after a change.
DisplayRecord* GetDisplayByIndex(int index);
bool IsDisplayRenderedByPlayer(int displayIndex);
int DisplayRelativeMouseAt(float x, float y, float& outX, float& outY);
void NotifyScriptDisplaysUpdated();

// Keys, joysticks and motion from the shell.
void LudexSetKeyState(int key, int pressed);
void LudexSetHardwareKeyState(int key, int pressed);
// 0 when the name is not a key name.
int LudexStringToKey(const char* name);
// A hardware key command's input text (UTF-8), for the new-input back end's text events; nothing
// happens while no back end has installed its receiver.
void LudexSendKeyboardText(const char* text);
// The on-screen keyboard's delegate: its text after every user edit, and its status changes.
void LudexKeyboardTextChanged(const char* text);
void LudexKeyboardStatusChanged(int status);
typedef void (*KeyCommandTextReceiver)(const char* text);
void SetKeyCommandTextReceiver(KeyCommandTextReceiver receiver);
void LudexSetJoystickAxis(int joystick, int axis, float value);
void LudexDidAccelerate(float x, float y, float z, double timestamp);
void LudexSetGyroRotationRate(float x, float y, float z);
void LudexSetGyroRotationRateUnbiased(float x, float y, float z);
void LudexSetGyroGravity(float x, float y, float z);
void LudexSetGyroUserAcceleration(float x, float y, float z);
void LudexSetGyroAttitude(float x, float y, float z, float w);
bool IsGyroscopeAvailable();

// Screen and orientation from and for the shell.
int LudexReportScreenSize(unsigned width, unsigned height, int orientation);
void LudexReportSafeArea(float x, float y, float width, float height);
void LudexReportCutouts(const float* xs, const float* ys, const float* widths, const float* heights, int count);
void LudexGetRenderingResolution(unsigned* width, unsigned* height);
int LudexGetRequestedOrientation();
int LudexIsOrientationEnabled(int orientation);
int LudexShouldChangeOrientation();
int LudexIsAutorotationRequested();
int LudexAutorotationOrientationsChanged();
void LudexClearOrientationChangeRequest();
// The scale of a plat::Screen under the player settings' fixed-DPI scaling: its native scale times
// the wanted DPI over the screen's; -1 (render at the native scale) without fixed-DPI scaling or
// for a screen no denser than wanted.
float LudexGetTargetScaleForScreen(const void* screen);
void GetShellScreenSize(unsigned* width, unsigned* height);

// Writes the rendering-interface codes of the player settings' list (4 Metal, 3 OpenGL ES 3,
// 2 OpenGL ES 2), at most count; the single code 2 when none was written. The number written.
int LudexGetRenderingAPIs(int count, int* codes);

// Platform queries of engine code.
int GetSelectedRenderingAPI();
int GetRuntimePlatform();
const char* GetRuntimePlatformName();
int GetOperatingSystemFamily();
bool SupportsCapabilityBit1();
bool SupportsCapabilityBit2();
// "" above index 41.
const char* SystemLanguageToCode(int languageIndex);
core::string GetClipboardText();
void SetClipboardText(const core::string& text);
// The texts of an unhandled managed exception, kept for a crash report.
void StoreCrashExceptionTexts(const core::string& type, const core::string& message, const core::string& stack);
bool HasCrashExceptionTexts();

// Focus changes, as the entry points make them (pause changes: SetPlayerPause).
void SetApplicationFocus(bool focused, bool forced);

enum LudexEngineState
{
    kEngineNotLoaded,
    kEngineLoaded,   // without graphics
    kEngineRunning,  // graphics and first scene
    kEngineStopped,  // cleaned up
};
LudexEngineState GetLudexEngineState();

// How a failed start ends the process (tests record the status instead); the default flushes
// the output and exits at once.
typedef void (*LudexExitFunction)(int status);
void SetLudexExitFunction(LudexExitFunction function);
