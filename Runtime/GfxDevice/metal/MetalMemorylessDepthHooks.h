// What the grab pass needs of the player's memoryless-depth setting, installed by the surface bridge
// (from the settings): whether memoryless depth is forced (mode 1), and how to stop automatic mode from using it.
// Without hooks it is never forced and there is nothing to stop.
#pragma once

struct MetalMemorylessDepthHooks
{
    bool (*isForced)() = nullptr;
    void (*disallowAutomatic)() = nullptr;
};
void SetMetalMemorylessDepthHooks(const MetalMemorylessDepthHooks& hooks);
const MetalMemorylessDepthHooks& GetMetalMemorylessDepthHooks();
