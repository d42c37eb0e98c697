// The engine-wide record of callback lists.
#pragma once

#include <cstddef>
#include <cstdint>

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

class AwakeFromLoadQueue;
class BaseRenderer;
class Camera;
struct RenderNodePrepareContext;
struct LightCullingContext;
struct CullResults;
struct CullingOutput;
struct RendererCullData;
class RendererScene;

struct GlobalCallbacks
{
    // Called for every log entry with (entry, log type, called on the main thread). Logging happens
    // on any thread, so this list is the thread-safe form.
    ThreadSafeCallbackArray<const LogEntry&, LogType, bool> logMessage;
    // Called before the managed domain is unloaded.
    CallbackArray beforeDomainUnload;
    // Called once the managed assemblies are loaded and the scripting caches are rebuilt.
    CallbackArray assembliesLoaded;

    // Loading: run by the loading thread before each operation it takes.
    CallbackArray loadingThreadStart;
    // After the main thread's preload update (false) and at the steps of a scene's integration (true).
    CallbackArray1<bool> afterPreloadUpdate;
    // After a single or first-scene load has been integrated.
    CallbackArray levelLoaded;
    // Around waking a loaded scene's objects: (scene handle, awake queue, load mode). The second is
    // the scene-loaded list: the scene's objects are integrated and, for a single load, its managers active.
    CallbackArray3<int32_t, AwakeFromLoadQueue&, int32_t> beforeSceneAwake;
    CallbackArray3<int32_t, AwakeFromLoadQueue&, int32_t> afterSceneAwake;

    static GlobalCallbacks& Get();

    // Scene management.
    CallbackArray1<int32_t> sceneUnloaded;                                  // scene handle
    CallbackArray2<LudexScene*, LudexScene*> activeSceneChanged;            // previous (may be null), new
    CallbackArray2<LudexScene*, LudexScene*> scenesMerged;                  // source, destination
    CallbackArray2<GameObject&, LudexScene*> gameObjectChangedScene;        // moved root, new scene
    CallbackArray1<GameObject&> gameObjectSceneKeyChanged;                  // moved root
    CallbackArray2<const SceneLoadTimings&, const char*> sceneLoadTimings;  // timings, scene name
    // The unused-asset collection asks for instance IDs that must stay loaded.
    CallbackArray1<dynamic_array<int32_t>&> unusedAssetRoots;
    // After the world unload before a single load has destroyed the old scenes' objects.
    CallbackArray didUnloadSceneObjects;

    // Time: at the end of every clock reset.
    CallbackArray timeReset;
    // Graphics start-up, just before the graphics device is created.
    CallbackArray beforeGfxDeviceCreated;
    // Graphics shutdown, before the graphics device is destroyed.
    CallbackArray willDestroyGfxDevice;
    // The device reloading every texture (`Texture::ReloadAll`): before the textures leave the device, and
    // once they are on it again.
    CallbackArray willUnloadGfxTextures;
    CallbackArray didReloadGfxTextures;

    // The player's start-up and shutdown, named by the moment they run.
    CallbackArray didLoadGlobalManagers;
    CallbackArray didInitializeGraphics;
    CallbackArray didLoadGameManagerAssets;
    CallbackArray beforeFirstSceneLoad;
    CallbackArray exitPlayMode;
    CallbackArray didLoadScene;
    CallbackArray willCleanupEngine;
    CallbackArray didDestroyNonManagerObjects;
    CallbackArray didCleanupEngine;
    CallbackArray playerQuit;
    // The system asked the application to release memory.
    CallbackArray lowMemory;
    // The player paused (true) or resumed (false).
    CallbackArray1<bool> playerPause;
    // An analytics session changed state: (state, session id, elapsed ms, session count, reason).
    CallbackArray5<int32_t, uint64_t, uint64_t, uint64_t, int32_t> sessionStateChanged;
    // The audio output was restarted or switched (true when the device changed).
    CallbackArray1<bool> audioConfigurationChanged;
    // The splash screen entered a state: 1 showing logos, 2 fading out, 3 done.
    CallbackArray1<int32_t> splashScreenStateChanged;
    // A camera's scene culling finished: (its visible index lists, its renderer lists), both read-only;
    // jobs that gather renderers from the lists may still be running.
    CallbackArray2<const CullingOutput&, const RendererCullData*> afterCulling;
    // Then the renderers it found visible: (the culled scene, static scene indices, their count,
    // dynamic indices counted from the first dynamic node, their count). The renderer scene marks and
    // tells them; the scene comes along because scenes made apart from the process's one share the list.
    CallbackArray5<RendererScene&, const int32_t*, size_t, const int32_t*, size_t> visibleRenderers;
    // Light culling, once for spot lights (type 0) and once for point lights (type 2): callbacks append
    // visible-light records of that type to the context's callback output and count them.
    CallbackArray3<int32_t, LightCullingContext&, CullResults&> lightCulling;
    // A light-probe data set was installed or real-time global illumination relit the probes.
    CallbackArray lightProbesChanged;
    // The start of every camera render, built-in or through a render pipeline, with the camera.
    CallbackArray1<Camera&> beginCameraRender;
    // A camera's script render, with the camera, after the canvas update hooks and before it culls.
    CallbackArray1<Camera&> canvasCameraRender;
    // A camera made from code or instantiated woke: the enabled behaviours of its game object that filter
    // its image register with it.
    CallbackArray1<Camera&> cameraAwokeFromCode;
    // One list per renderer type (0 to 15): node preparation calls it with the type's visible renderers
    // and the camera's prepare context before their nodes are filled (particle renderers schedule their
    // geometry there).
    static constexpr int kPrepareRendererTypeCount = 16;
    CallbackArray3<BaseRenderer**, int32_t, const RenderNodePrepareContext&>
        prepareRenderers[kPrepareRendererTypeCount];
};
