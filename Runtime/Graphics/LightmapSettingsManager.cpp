/*
 * Three handlers hang on the global scene callbacks, and a static registration object installs and
 * removes them. A load either binds the active settings to the new scene or merges the loaded
 * settings into them; an unload cuts the scene's data out and closes the gaps. Both paths rely on
 * RemapRendererLightmapIndices to keep the renderers' packed indices in step with the arrays. The
 * shifts must fit the array sizes of that moment: a merge reads them before it appends, and an
 * unload takes them from the removal calls.
 */
#include "Runtime/Graphics/LightmapSettingsManager.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/Graphics/GraphicsModuleHelpers.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    const char* const kLightmapSettingsManagerSource = "Runtime/Graphics/LightmapSettingsManager";
    bool s_LightmapSettingsManagerInstalled = false;

    // Gathers renderers of this load only, since those already in use hold indices that fit the
    // active settings. The class check has to precede the static_cast, which verifies nothing
    // itself.
    void CollectLoadedRenderers(const AwakeFromLoadQueue& loadedObjects, dynamic_array<BaseRenderer*>& out)
    {
        const ClassDescriptor* rendererType = TypeOf<Renderer>();
        for (int32_t group = 0; group < AwakeFromLoadQueue::kGroupCount; ++group)
            for (const AwakeItem& item : loadedObjects.GetGroup(group))
                if (item.object && item.classRecord && item.classRecord->IsDerivedFrom(rendererType))
                    out.push_back(static_cast<Renderer*>(item.object));
    }

    void MergeSceneLightmapSettings(int32_t scene, LightmapSettings& active, LightmapSettings& loaded,
        const AwakeFromLoadQueue& loadedObjects)
    {
        EnlightenSceneMapping& loadedMapping = loaded.GetEnlightenSceneMapping();
        const bool hasMapping = loadedMapping.GetSystemCount() > 0 || loadedMapping.GetProbesetCount() > 0;
        // A scene with neither lightmaps nor a mapping shifts nothing, but its light probes are
        // still considered below.
        if (!loaded.GetLightmaps().empty() || hasMapping)
        {
            const int32_t activeMode = active.GetLightmapsMode();
            if (loaded.GetLightmapsMode() != activeMode)
                LogFormattedWithMode(kLogModeScriptingWarning, kLightmapSettingsManagerSource, __LINE__, 0,
                    "The loaded level has a different lightmaps mode than the current one. Current: %s. Loaded: "
                    "%s. Will use: %s.",
                    GetLightmapsModeName(activeMode), GetLightmapsModeName(loaded.GetLightmapsMode()),
                    GetLightmapsModeName(activeMode));
            dynamic_array<BaseRenderer*> renderers(kMemTempAlloc);
            CollectLoadedRenderers(loadedObjects, renderers);
            // The shifts are the lightmap and atlas counts before the append, so this must run
            // first: with 3 active lightmaps, loaded index 1 becomes 4. Read after
            // AppendLightmaps, the size would include the loaded maps too.
            RemapRendererLightmapIndices(renderers, LightmapIndexRemap{0, int32_t(active.GetLightmaps().size())},
                LightmapIndexRemap{0, active.GetEnlightenSceneMapping().GetSystemAtlasCount()});
            active.AppendLightmaps(scene, loaded.GetLightmaps());
            if (hasMapping)
            {
                // OnSceneUnloaded looks a scene's part up by its scene range, so a mapping without
                // ranges is assigned to this scene before it is appended.
                if (loadedMapping.GetSceneRanges().empty())
                    loadedMapping.AssignScene(scene);
                active.GetEnlightenSceneMapping().AppendSceneMapping(scene, loadedMapping);
            }
        }
        LightProbesAssetState probes;
        Object* lightProbes = loaded.GetLightProbes();
        // Probes are replaced, not merged, and only when the asset can be queried and is ready;
        // otherwise the active ones stay.
        if (QueryLightProbesAsset(lightProbes, probes) && probes.ready)
            active.SetLightProbes(lightProbes);
    }
}

const char* GetLightmapsModeName(int32_t mode)
{
    return mode == 0 ? "Non-Directional" : "Directional";
}

// One word packs both indices, baked in the low 16 bits and realtime in the high 16. With baked
// {0, 3} and a realtime delta of 0, 0xFFFF0001 becomes 0xFFFF0004.
void RemapRendererLightmapIndices(const dynamic_array<BaseRenderer*>& renderers, const LightmapIndexRemap& baked,
    const LightmapIndexRemap& realtime)
{
    if (baked.delta == 0 && realtime.delta == 0)
        return;
    for (BaseRenderer* renderer : renderers)
    {
        const uint32_t word = renderer->GetLightmapIndexWord();
        uint32_t low = word & 0xFFFFu;
        uint32_t high = word >> 16;
        // Indices below firstIndex keep their place. The signed 64-bit sum lets a negative delta
        // work on an unsigned index.
        if (low >= baked.firstIndex && low < 0xFFFEu)
            low = uint32_t(int64_t(low) + baked.delta);
        if (high < 0xFFFEu && high >= realtime.firstIndex)
            high = uint32_t(int64_t(high) + realtime.delta);
        renderer->SetLightmapIndexWord((low & 0xFFFFu) | (high & 0xFFFFu) << 16);
    }
}

LightmapSettings* FindSceneLightmapSettings(const AwakeFromLoadQueue& loadedObjects)
{
    const ClassDescriptor* type = TypeOf<LightmapSettings>();
    // Groups are searched in index order, so the lowest group wins when several hold settings.
    for (int32_t group = 0; group < AwakeFromLoadQueue::kGroupCount; ++group)
        for (const AwakeItem& item : loadedObjects.GetGroup(group))
            if (item.object && item.classRecord && item.classRecord->IsDerivedFrom(type))
                return static_cast<LightmapSettings*>(item.object);
    return nullptr;
}

void LightmapSettingsManager::OnSceneLoaded(int32_t scene, AwakeFromLoadQueue& loadedObjects, int32_t loadMode)
{
    LightmapSettings* loaded = FindSceneLightmapSettings(loadedObjects);
    LightmapSettings* active = GetLightmapSettings();
    // These two load modes only rebind the active settings; nothing is merged, even if the scene
    // brought settings of its own.
    if (active && (loadMode == kSceneLoadSingle || loadMode == kSceneLoadFirstScene))
        active->AssignScene(scene);
    else if (active && loaded && loaded != active && (loadMode == kSceneLoadAdditive || loadMode == 5))
        MergeSceneLightmapSettings(scene, *active, *loaded, loadedObjects);
    // Comes after the merge, so Enlighten receives the mapping with the new scene's part in it.
    if (IEnlighten* gi = GetIEnlighten(); gi && active)
        gi->OnSceneLoaded(scene, active, active->GetEnlightenSceneMapping());
}

void LightmapSettingsManager::OnSceneUnloaded(int32_t scene)
{
    LightmapSettings* active = GetLightmapSettings();
    if (!active)
        return;
    EnlightenSceneMapping& mapping = active->GetEnlightenSceneMapping();
    LightmapIndexRemap realtime;
    const int range = EnlightenSceneMapping::FindSceneRange(mapping.GetSceneRanges(), scene);
    if (range >= 0)
    {
        realtime = mapping.RemoveSceneRange(range);
        if (IEnlighten* gi = GetIEnlighten())
            gi->OnSceneMappingChanged(scene, core::string(), mapping);
    }
    const LightmapIndexRemap baked = active->RemoveSceneLightmaps(scene);
    // Both removals come first because their results feed a single pass; shifting twice by the
    // same remap would move indices too far.
    dynamic_array<BaseRenderer*> renderers(kMemTempAlloc);
    CollectSceneRenderers(renderers);
    RemapRendererLightmapIndices(renderers, baked, realtime);
}

void LightmapSettingsManager::OnActiveSceneChanged(LudexScene* previous, LudexScene* next)
{
    if (!previous || !next)
        return;
    LightmapSettings* from = dynamic_ludex_cast<LightmapSettings>(previous->GetLevelManager(2));
    LightmapSettings* to = dynamic_ludex_cast<LightmapSettings>(next->GetLevelManager(2));
    // The previous scene's settings overwrite the next one's, so the values in use carry over.
    // Nothing happens if either is missing or both are the same object.
    if (from && to && from != to)
        to->CopyFrom(*from);
}

void InitializeLightmapSettingsManager()
{
    // The flag makes repeated calls harmless: without it each handler would be registered again
    // and run twice per event.
    if (s_LightmapSettingsManagerInstalled)
        return;
    s_LightmapSettingsManagerInstalled = true;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneUnloaded.Register(&LightmapSettingsManager::OnSceneUnloaded);
    callbacks.afterSceneAwake.Register(&LightmapSettingsManager::OnSceneLoaded);
    callbacks.activeSceneChanged.Register(&LightmapSettingsManager::OnActiveSceneChanged);
}

void CleanupLightmapSettingsManager()
{
    if (!s_LightmapSettingsManagerInstalled)
        return;
    // Clearing the flag lets a later initialize call register the handlers again.
    s_LightmapSettingsManagerInstalled = false;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneUnloaded.Unregister(&LightmapSettingsManager::OnSceneUnloaded);
    callbacks.afterSceneAwake.Unregister(&LightmapSettingsManager::OnSceneLoaded);
    callbacks.activeSceneChanged.Unregister(&LightmapSettingsManager::OnActiveSceneChanged);
}

namespace
{
    void InitializeLightmapSettingsManagerStep(void*)
    {
        InitializeLightmapSettingsManager();
    }

    void CleanupLightmapSettingsManagerStep(void*)
    {
        CleanupLightmapSettingsManager();
    }

    // Constructing this static object registers both steps; they merely adapt the functions to the
    // void* signature.
    RegisterRuntimeInitializeAndCleanup s_LightmapSettingsManagerRegistration(InitializeLightmapSettingsManagerStep,
        CleanupLightmapSettingsManagerStep, 0);
}
