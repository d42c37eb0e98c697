// A scene's occlusion culling settings: which occlusion data the scene uses (an ID of the occlusion
// system's) and the instance IDs of its static renderers, in the order the data's entry for the
// scene lists them. Each scene holds one; the active scene's is the manager in use, and the
// renderer scene lays out its static renderers from it. No stored form: the settings are set at
// run time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/dynamic_array.h"

class OcclusionCullingSettings : public LevelGameManager
{
    LUDEX_DECLARE_OBJECT(OcclusionCullingSettings, LevelGameManager)
public:
    OcclusionCullingSettings(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(int32_t awakeMode) override;
    void WillDestroy() override;

    // 0: the scene uses no occlusion data.
    int32_t GetOcclusionDataID() const { return m_OcclusionDataID; }
    void SetOcclusionDataID(int32_t id);
    const dynamic_array<int32_t>& GetStaticRenderers() const { return m_StaticRenderers; }
    void SetStaticRenderers(const int32_t* instanceIDs, size_t count);

private:
    int32_t m_OcclusionDataID;
    dynamic_array<int32_t> m_StaticRenderers;
};

// The manager in use (the active scene's), or null.
OcclusionCullingSettings* GetOcclusionCullingSettingsIfExists();
