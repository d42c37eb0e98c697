// The registry through which native plug-ins find the engine's interfaces, and each other's, by a
// 128-bit GUID given as two 64-bit halves (high, then low).
#pragma once

#include <cstdint>

struct LudexInterfaceGUID
{
    uint64_t high;
    uint64_t low;
};

// The table handed to plug-ins; plain C calls.
struct PluginInterfaceRegistry
{
    void* (*FindInterface)(LudexInterfaceGUID guid);
    // The first pointer registered under a GUID stays; later ones are ignored.
    void (*AddInterface)(LudexInterfaceGUID guid, void* interfacePointer);
    void* (*FindInterfaceByHalves)(uint64_t high, uint64_t low);
    void (*AddInterfaceByHalves)(uint64_t high, uint64_t low, void* interfacePointer);
};

// Null before start-up has created the registry and after shutdown.
PluginInterfaceRegistry* GetPluginInterfaceRegistry();
