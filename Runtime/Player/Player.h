// The player core's start-up in stages and its shutdown: runtime start, the engine without
// graphics (global managers), the engine with graphics, the first scene, the quit handshake and
// the quit sequence, runtime shutdown. Every stage reaches the rest of the engine through the
// player core services (PlayerCoreServices.h). Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/BootConfig.h"

class AsyncOperation;

// Player pause states.
enum PlayerPauseState
{
    kPlayerRunning = 0,
    kPlayerPausedWithoutNotification = 1,
    kPlayerPaused = 2,
};

// Runtime start-up and shutdown; each does nothing in the wrong state.
void RuntimeInitialize();
void RuntimeCleanup();
bool IsRuntimeStarted();

// dataFolder is the bundle's "Data" folder, applicationFolder the bundle. False (after printing
// the reason) when the player cannot start.
bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder);
bool InitializeEngineNoGraphics();
void RegisterDefaultResourceFiles(const core::string& applicationFolder);
// Needs the graphics device. When a file could not be loaded, failedFile (if given) names it.
bool PlayerInitEngineGraphics(core::string* failedFile = nullptr);
// Idempotent.
bool InitializeEngineGraphics();
bool IsGraphicsInitialized();

// The blocking prompts that let a developer attach a debugger: the native one when the boot
// option "wait-for-native-debugger" is set, the managed one when "wait-for-managed-debugger" is set
// or the environment has LUDEX_GIVE_CHANCE_TO_ATTACH_DEBUGGER. Each is shown at most once per start
// of the player.
void WaitForNativeDebuggerIfRequested();
void WaitForManagedDebuggerIfRequested();

// The boot parameters of a file system served over HTTP ("http-filesystem-enable", "-prefix",
// "-apikey", "-pubkey"), declared with their defaults. The player mounts no such file system, so
// they change nothing; the key and the public key are never logged.
extern const BootConfigParameter<bool> kHttpFileSystemEnable;
extern const BootConfigParameter<const char*> kHttpFileSystemPrefix;
extern const BootConfigParameter<const char*> kHttpFileSystemApiKey;
extern const BootConfigParameter<const char*> kHttpFileSystemPubKey;

// The empty untitled scene becomes active, then "level0" with "sharedassets0.assets" loads:
// synchronously (null once loaded and integrated) or started (one reference for the caller).
// Null as well when a VR splash screen took the first scene over.
AsyncOperation* PlayerStartFirstScene(bool async);

// The quit handshake with the scripts; false when the quit was cancelled.
bool PlayerWantsToQuit(bool forced);
// The quit sequence; true when the engine was taken down. A cancelled quit leaves it running.
bool PlayerCleanup(bool forced);
void CleanupEngine();
void CleanupEngineGraphics();

int32_t GetPlayerPause();
// Only the stored state; SetPlayerPause makes the change with everything it involves.
void SetPlayerPauseState(int32_t state);
// A pause-state change as the player makes it: the VR device may refuse it; audio, director, time
// and cursor follow; states 0 and 2 notify with sendCallbacks.
void SetPlayerPause(int32_t state, bool sendCallbacks);

// Forgets the player core's process state once the engine is down (the runtime and graphics flags,
// the prompts shown, the pause state), so that the player can start again in this process. The
// entry points' shutdown (LudexShutdownPlayer) calls it.
void ForgetPlayerCoreState();
