// The engine-wide interface of the realtime GI runtime: null until GI start-up sets it.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class Renderer;
class Light;
class EnlightenSceneMapping;

class IEnlighten
{
public:
    virtual ~IEnlighten() {}
    virtual bool SetRendererEmissionColor(Renderer& renderer, const ColorRGBAf& color) = 0;
    virtual bool SetRendererAlbedoDirty(int32_t rendererInstanceID) = 0;
    virtual void GetSceneGIFolder(int32_t sceneHandle, core::string& outFolder) = 0;
    // After the lightmap settings merged a loaded scene's lighting data (main thread).
    virtual void OnSceneLoaded(int32_t sceneHandle, Object* sceneObject, EnlightenSceneMapping& mapping) = 0;
    // After a scene's range was cut out of the mapping (main thread).
    virtual void OnSceneMappingChanged(int32_t sceneHandle, const core::string& path,
        EnlightenSceneMapping& mapping) = 0;
    // Reads the mapping's GI files into the data store as the scene's pending records (loading thread).
    virtual bool LoadSceneGIData(int32_t sceneHandle, const core::string& folder,
        const EnlightenSceneMapping& mapping) = 0;
    virtual void SetAllAlbedoDirty() = 0;
    virtual void InvalidateEnvironment() = 0;
    // A scene load starts.
    virtual void Suspend() = 0;
    // The scene loader's objects of a scene are read (loading thread); nothing to do.
    virtual void OnSceneObjectsLoaded(int32_t /*sceneHandle*/, Object& /*lightmapSettings*/) {}
    virtual bool AreAllSystemsReady() = 0;
    virtual bool GetSynchronousMode() const = 0;
    virtual void SetSynchronousMode(bool synchronous) = 0;
    virtual int32_t GetEnvironmentResolution() const = 0;
    virtual bool SetEnvironment(const dynamic_array<float>& cube) = 0;
    virtual int32_t GetAlbedoQueueLength() const = 0;
    virtual bool GetGPUAlbedoEnabled() const = 0;
    virtual void SetGPUAlbedoEnabled(bool enabled) = 0;
    virtual void SetExtraLights(const dynamic_array<Light*>& lights) = 0;
    // Once after every camera render (main thread): the outputs the solver finished meanwhile are
    // uploaded to their textures.
    virtual void UpdateAfterCameraRender() {}
};

IEnlighten* GetIEnlighten();
void SetIEnlighten(IEnlighten* gi);

// The texture format of realtime lightmaps: 22 (shared-exponent RGB) until GI start-up finds the
// device unable to sample it, then 4.
int32_t GetRealtimeLightmapTextureFormat();
void SetRealtimeLightmapTextureFormat(int32_t format);
