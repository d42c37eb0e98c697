// The optional realtime global-illumination runtime, as scene loading sees it. None runs yet, so
// the getter answers null until a runtime installs itself.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"

class Object;
class AsyncOperation;
class EnlightenSceneMapping;

class EnlightenRuntimeManager
{
public:
    virtual ~EnlightenRuntimeManager() {}
    // A scene load is about to read its files.
    virtual void Suspend(AsyncOperation& sceneLoad) = 0;
    // The scene's lightmap settings object, once the scene's objects are read.
    virtual void OnSceneLoaded(int32_t sceneHandle, Object& lightmapSettings) = 0;
    // The two follow-up calls when the scene's lighting data enables realtime GI.
    virtual void GetSceneGIFolder(int32_t sceneHandle, core::string& outFolder) = 0;
    virtual bool LoadSceneGIData(int32_t sceneHandle, const core::string& folder) = 0;
    // After the lightmap settings handled a scene load, in every load mode.
    virtual void SceneLoaded(int32_t /*sceneHandle*/) {}
    // Every system has converged (realtime reflection probes that refresh on awake wait for it).
    virtual bool HaveAllSystemsConverged() const { return true; }
    // After a scene's span was cut out of the active scene mapping.
    virtual void SceneRemoved(int32_t /*sceneHandle*/, const core::string& /*name*/,
        const EnlightenSceneMapping& /*activeMapping*/)
    {
    }
};

EnlightenRuntimeManager* GetEnlightenRuntimeManager();
void SetEnlightenRuntimeManager(EnlightenRuntimeManager* manager);

// The texture format of realtime lightmaps: 22 (shared-exponent RGB) when the runtime found the
// device able to sample it at start-up, else 4.
int32_t GetRealtimeLightmapTextureFormat();
void SetRealtimeLightmapTextureFormat(int32_t format);
