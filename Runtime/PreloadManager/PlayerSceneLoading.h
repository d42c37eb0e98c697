// The player's part of a scene load: clearing the world before a single load, the housekeeping
// after it, and the message sent to every active game object.
#pragma once

#include <cstdint>

class MessageIdentifier;

// Marks the loaded scenes as unloading, destroys their unprotected objects, ends them and prints
// the time it took.
void UnloadWorldForSingleLoad();
// The player's work after a single or first-scene load: the scene-loaded callbacks, the free
// temporary render textures released and the device's cached state invalidated, a full managed
// collection, the renderer scene brought up to date, the physics settings applied again, the
// delayed calls that wait for a completed load and the current quality level applied again.
void AfterSceneLoadHousekeeping();
// Resets the platform's input state before a loaded scene wakes up.
void PlatformInputReset();
// The platform layer's reset (its touches); a do-nothing until the platform installs one, and
// again after it installs null.
typedef void (*PlatformInputResetFunction)();
void SetPlatformInputResetFunction(PlatformInputResetFunction function);
// Sends a message with one int argument to every active game object.
void BroadcastMessage(const MessageIdentifier& message, int32_t value);
