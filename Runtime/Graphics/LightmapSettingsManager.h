// Keeps one set of lightmaps in use while scenes come and go: an additively loaded scene's
// lightmaps and realtime-GI scene mapping are appended to the active settings and its renderers'
// indices shifted to match; an unloaded scene's spans are cut out again and the remaining
// renderers shifted back. Driven by the scene manager's callbacks, on the main thread.
#pragma once

#include <cstdint>

#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/Utilities/dynamic_array.h"

class AwakeFromLoadQueue;
class BaseRenderer;
class LightmapSettings;
class LudexScene;

namespace LightmapSettingsManager
{
    void OnSceneLoaded(int32_t scene, AwakeFromLoadQueue& loadedObjects, int32_t loadMode);
    void OnSceneUnloaded(int32_t scene);
    void OnActiveSceneChanged(LudexScene* previous, LudexScene* next);
}

void InitializeLightmapSettingsManager();
void CleanupLightmapSettingsManager();

// Moves each renderer's baked and realtime lightmap index by its pair; 0xFFFE and 0xFFFF stay.
void RemapRendererLightmapIndices(const dynamic_array<BaseRenderer*>& renderers, const LightmapIndexRemap& baked,
    const LightmapIndexRemap& realtime);

// The first live LightmapSettings among the loaded objects, or null.
LightmapSettings* FindSceneLightmapSettings(const AwakeFromLoadQueue& loadedObjects);

// The names of the lightmaps modes: 0 "Non-Directional", 1 "Directional".
const char* GetLightmapsModeName(int32_t mode);
