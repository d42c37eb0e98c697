// The engine-wide record of callback lists.
#pragma once

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Core/Callbacks/ThreadSafeCallbackArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;
class LudexScene;

// Durations of one scene load, in milliseconds.
struct SceneLoadTimings
{
    int32_t buildIndex;
    double performMs;
    double integrateMs;
    double timeSlicedMs;
    double totalMs;
};

struct GlobalCallbacks
{
    // Called for every log entry with (entry, log type, called on the main thread). Logging happens
    // on any thread, so this list is the thread-safe form.
    ThreadSafeCallbackArray<const LogEntry&, LogType, bool> logMessage;
    // Called before the managed domain is unloaded.
    CallbackArray beforeDomainUnload;

    static GlobalCallbacks& Get();

    // Scene management.
    CallbackArray1<int32_t> sceneUnloaded;                       // scene handle
    CallbackArray2<LudexScene*, LudexScene*> activeSceneChanged;  // previous (may be null), new
    CallbackArray2<LudexScene*, LudexScene*> scenesMerged;        // source, destination
    CallbackArray2<GameObject&, LudexScene*> gameObjectChangedScene;  // moved root, new scene
    CallbackArray1<GameObject&> gameObjectSceneKeyChanged;      // moved root
    CallbackArray2<const SceneLoadTimings&, const char*> sceneLoadTimings;  // timings, scene name
    // The unused-asset collection asks for instance IDs that must stay loaded.
    CallbackArray1<dynamic_array<int32_t>&> unusedAssetRoots;
    // The player's work after a single or first-scene load.
    CallbackArray afterSceneLoadHousekeeping;
};
