// The occlusion system of this build: a stand-in for baked occlusion. Its data lists the scenes it
// covers and view cells, each a box of camera positions with the static renderers hidden from
// inside it and boxes that hide the dynamic objects wholly inside them; a camera in no cell has
// nothing hidden. A static renderer is visible when the camera's first cell does not hide it and its
// bounds are inside the culling planes; a dynamic box or sphere when it lies wholly inside none of
// that cell's hidden boxes. A light's shadow culler keeps the casters inside its planes whose shadow
// volume (the box swept along a directional light, or the cone a local light casts past it) reaches
// the box around everything the view sees: the visible static renderers and the given corners.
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
    bool IsBoxVisible(const OcclusionVisibility& visibility, const AABB& box) override;
    bool IsSphereVisible(const OcclusionVisibility& visibility, const Vector3f& centre, float radius) override;
    OcclusionShadowCuller* CreateShadowCuller(const OcclusionVisibility& visibility, const Vector3f* corners,
        int32_t cornerCount, const OcclusionShadowLight& light, const Plane* planes, int32_t planeCount) override;
    void ReleaseShadowCuller(OcclusionShadowCuller* culler) override;
    int32_t CullShadowCasters(const OcclusionShadowCuller& culler, const AABB* bounds, int64_t start, int64_t end,
        int32_t* out) override;

    void DestroyAllData();

private:
    // A sphere is tested by its bounding box.
    static bool IsSphereOrBoxVisible(const OcclusionVisibility& visibility, const Vector3f& centre,
        const Vector3f& extent);

    dynamic_array<OcclusionData*> m_Data;
    int32_t m_NextID;
};
