/*
 * Keeps the occlusion data ID and static renderer list of a scene, and marks the renderer scene's
 * occlusion state dirty whenever they may have changed. The setters, loading, destruction and a
 * change of active scene all end in that one call, and nothing is recomputed here. The class hooks
 * and unhooks the scene callback once for all instances.
 */
#include "Runtime/Camera/OcclusionCullingSettings.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

// A project ID: the class has no stored form yet.
LUDEX_IMPLEMENT_CLASS_FULL(OcclusionCullingSettings, LevelGameManager, 1104, "",
    &ProduceObjectOfType<OcclusionCullingSettings>, false, false, &OcclusionCullingSettings::InitializeClass, nullptr,
    &OcclusionCullingSettings::CleanupClass)

namespace
{
    // Another scene's settings come into use.
    void MarkOcclusionDirty(LudexScene*, LudexScene*)
    {
        SetRendererSceneOcclusionDirty();
    }
}

OcclusionCullingSettings::OcclusionCullingSettings(MemLabelId label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_OcclusionDataID(0), m_StaticRenderers(kMemRenderer)
{
}

void OcclusionCullingSettings::InitializeClass()
{
    GlobalCallbacks::Get().activeSceneChanged.Register(&MarkOcclusionDirty);
}

void OcclusionCullingSettings::CleanupClass()
{
    // Takes the same function pointer as the registration, so the two must change together.
    GlobalCallbacks::Get().activeSceneChanged.Unregister(&MarkOcclusionDirty);
}

void OcclusionCullingSettings::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // A scene came in: its static renderers may join the static prefix.
    SetRendererSceneOcclusionDirty();
}

void OcclusionCullingSettings::WillDestroy()
{
    Super::WillDestroy();
    SetRendererSceneOcclusionDirty();
}

void OcclusionCullingSettings::SetOcclusionDataID(int32_t id)
{
    m_OcclusionDataID = id;
    SetRendererSceneOcclusionDirty();
}

void OcclusionCullingSettings::SetStaticRenderers(const int32_t* instanceIDs, size_t count)
{
    // Replaces the earlier list rather than adding to it; a count of 0 leaves it empty. The order
    // given is kept, since the occlusion data's entry for the scene relies on it.
    m_StaticRenderers.assign(instanceIDs, instanceIDs + count);
    SetRendererSceneOcclusionDirty();
}

OcclusionCullingSettings* GetOcclusionCullingSettingsIfExists()
{
    return dynamic_ludex_cast<OcclusionCullingSettings>(GetManagerFromContext(kOcclusionCullingSettings));
}
