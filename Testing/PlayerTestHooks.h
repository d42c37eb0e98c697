// Test hooks of the shell, the engine's platform layer and the platform kit: each forgets or
// replaces state that tests change between cases. They are defined next to the state they touch.
#pragma once

#include <cstdint>

// Shell.
// Forgets the shell's process state, the frame driver's and the surfaces' with it.
void ResetShellStateForTests();
// Forgets the selection, the shared context and the flags.
void ResetFrameDriverForTests();
// Forgets the surfaces' set-up flags.
void ResetSurfaceSupportForTests();
// Forgets the pressed hardware keys.
void ResetHardwareKeysForTests();
// Forgets the motion manager and the controller state.
void ResetMotionSensorsForTests();
// The stand-in keyboard's open and show requests so far, and forgetting the keyboard.
int OnScreenKeyboardShowCountForTests();
void ResetOnScreenKeyboardForTests();

// The engine's platform layer.
// Forgets the state of the entry points.
void ResetLibEntryPointStateForTests();
// Forgets the pending notices.
void ResetPlayerNoticesForTests();
// Forgets the application's URL.
void ResetApplicationInfoForTests();
// The advertising identifier's clock in seconds since start; null restores the engine clock.
void SetAdvertisingIdentifierClockForTests(double (*clock)());
// Forgets the cached device answers.
void ResetDeviceInfoForTests();
// Forgets the cached device settings and frees their texts (tests change the device profile and
// folders).
void ResetDeviceSettingsCachesForTests();
// Forgets the touch pool, the views and the samples.
void ResetInputForTests();

// Platform kit.
namespace plat
{
    // Replaces the reachability answer; null restores the system's.
    void SetReachabilityQueryForTests(bool (*query)(uint32_t& flags));
}
