// The occlusion system of this build: a stand-in for baked occlusion. Its data lists the scenes it
// covers and view cells, each a box of camera positions with the static renderers hidden from
// inside it; a camera in no cell has nothing hidden. A static renderer is visible when the
// camera's first cell does not hide it and its bounds are inside the culling planes.
#pragma once

#include "Modules/Occlusion/Public/OcclusionModule.h"
#include "Runtime/Utilities/dynamic_array.h"

class OcclusionStandIn : public IOcclusion
{
public:
    OcclusionStandIn();
    ~OcclusionStandIn() override;

    bool IsRegistered() const override { return true; }
    int32_t CreateData(const OcclusionDataDescription& description) override;
    void DestroyData(int32_t id) override;
    const OcclusionData* FindData(int32_t id) override;
    const OcclusionSceneEntry* GetSceneEntries(const OcclusionData& data, int32_t& count) override;
    void* AllocateQueryData(const OcclusionData& data) override;
    OcclusionVisibility* CreateVisibility(const OcclusionData& data) override;
    void ReleaseVisibility(OcclusionVisibility* visibility) override;
    void CullStatic(const OcclusionData& data, const void* queryData, const OcclusionView& view, const AABB* bounds,
        int32_t count, OcclusionVisibility& out) override;
    int32_t GetVisibleStaticIndices(const OcclusionVisibility& visibility, int32_t* out, int32_t capacity) override;

    void DestroyAllData();

private:
    dynamic_array<OcclusionData*> m_Data;
    int32_t m_NextID;
};
