// The registry through which native plug-ins find the engine's interfaces, and each other's, by a
// 128-bit GUID given as two 64-bit halves (high, then low).
#pragma once

#include <cstdint>

#include "Runtime/Threads/ThreadRegistry.h"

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

// The engine's own interfaces, each registered at start-up under its GUID.
constexpr LudexInterfaceGUID kPluginGraphicsInterfaceGUID = {0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};
constexpr LudexInterfaceGUID kPluginProfilerCallbacksGUID = {0x572FDB38CE3C4A2Aull, 0x8C0C4EBF4A8E1B9Dull};
constexpr LudexInterfaceGUID kPluginProfilerCallbacksV2GUID = {0x5AE4A3E0B0C24F41ull, 0x9A7F3B2C61D84E05ull};

// A device event callback receives the event type (0 initialised, 1 shut down).
typedef void (*PluginDeviceEventCallback)(int32_t eventType);

struct PluginGraphicsInterface
{
    // The renderer of the last device initialisation event; 4 before any.
    int32_t (*GetRendererType)();
    void (*AddDeviceEventCallback)(PluginDeviceEventCallback callback);
    void (*RemoveDeviceEventCallback)(PluginDeviceEventCallback callback);
    // Reserves `count` plug-in event ids and returns the counter after the reservation.
    int32_t (*AllocateEventIds)(int32_t count);
};

// What a category-created callback is told.
struct PluginProfilerCategoryDesc
{
    uint16_t id;
    uint16_t flags;
    uint32_t color;
    const char* name;
};

class ProfilerMarker;
typedef void (*PluginProfilerCategoryCallback)(const PluginProfilerCategoryDesc* category, void* userData);
typedef void (*PluginProfilerMarkerCreatedCallback)(const ProfilerMarker* marker, void* userData);
typedef void (*PluginProfilerMarkerEventCallback)(const ProfilerMarker* marker, uint16_t eventType,
    uint16_t eventDataCount, const void* eventData, void* userData);
typedef void (*PluginProfilerFrameCallback)(void* userData);
// A thread-created callback hears of each thread: its id, group name and name.
typedef ThreadRegistryEntry PluginProfilerThreadDesc;
typedef void (*PluginProfilerThreadCallback)(const PluginProfilerThreadDesc* thread, void* userData);

// Every call answers 0 on success, -1 on failure. Version 1 is the first ten entries.
struct PluginProfilerCallbacks
{
    int32_t (*AddCategoryCreatedCallback)(PluginProfilerCategoryCallback callback, void* userData);
    int32_t (*RemoveCategoryCreatedCallback)(PluginProfilerCategoryCallback callback, void* userData);
    int32_t (*AddMarkerCreatedCallback)(PluginProfilerMarkerCreatedCallback callback, void* userData);
    int32_t (*RemoveMarkerCreatedCallback)(PluginProfilerMarkerCreatedCallback callback, void* userData);
    int32_t (*AddMarkerEventCallback)(const ProfilerMarker* marker, PluginProfilerMarkerEventCallback callback,
        void* userData);
    // A null marker removes the callback from every marker it was added to.
    int32_t (*RemoveMarkerEventCallback)(const ProfilerMarker* marker, PluginProfilerMarkerEventCallback callback,
        void* userData);
    int32_t (*AddFrameCallback)(PluginProfilerFrameCallback callback, void* userData);
    int32_t (*RemoveFrameCallback)(PluginProfilerFrameCallback callback, void* userData);
    int32_t (*AddThreadCreatedCallback)(PluginProfilerThreadCallback callback, void* userData);
    int32_t (*RemoveThreadCreatedCallback)(PluginProfilerThreadCallback callback, void* userData);
    int32_t (*ReservedA)(void* userData);
    int32_t (*ReservedB)(void* userData);
};
