// The occlusion system as the renderer scene and culling see it: baked occlusion data, the scenes
// whose static renderers it covers, and which of those renderers one camera sees. The occlusion
// module installs itself when the engine registers its modules; until then the getter answers a
// do-nothing system that holds no data, so no cull uses occlusion.
#pragma once

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Vector3.h"

// One scene's static renderers in the data: their offset in the data's static table and their
// count, a further value the culling does not read, and the scene's 16-byte identifier.
struct OcclusionSceneEntry
{
    int32_t indexRenderers;
    int32_t sizeRenderers;
    int64_t extra;
    uint32_t sceneGUID[4];
};

// A camera inside `region` sees none of the listed static renderers (indices into the static table),
// and no dynamic object whose bounds lie wholly inside one of the hidden boxes.
struct OcclusionViewCell
{
    AABB region;
    const int32_t* hiddenStaticIndices;
    int32_t hiddenCount;
    const AABB* hiddenBoxes = nullptr;
    int32_t hiddenBoxCount = 0;
};

// What the data is built from; everything is copied.
struct OcclusionDataDescription
{
    const OcclusionSceneEntry* scenes = nullptr;
    int32_t sceneCount = 0;
    const OcclusionViewCell* cells = nullptr;
    int32_t cellCount = 0;
};

// The view of one static cull: inward culling planes and the camera position.
struct OcclusionView
{
    const Plane* planes = nullptr;
    int32_t planeCount = 0;
    Vector3f position;
};

// The light a shadow culler is made for: a directional light (type 1) by the direction its light
// travels, any other by its position.
struct OcclusionShadowLight
{
    int32_t type = 0;
    Vector3f direction;
    Vector3f position;
};

// The module's own records.
struct OcclusionData;
struct OcclusionVisibility;
struct OcclusionShadowCuller;

class IOcclusion
{
public:
    IOcclusion() = default;
    IOcclusion(const IOcclusion&) = delete;
    IOcclusion& operator=(const IOcclusion&) = delete;
    virtual ~IOcclusion() = default;

    virtual bool IsRegistered() const { return false; }
    // Builds data from the description; its ID (never reused), or 0 with the reason logged.
    virtual int32_t CreateData(const OcclusionDataDescription&) { return 0; }
    // Data in use by the renderer scene goes out of use at its next rebuild.
    virtual void DestroyData(int32_t) {}
    // The data of that ID, or null once destroyed.
    virtual const OcclusionData* FindData(int32_t) { return nullptr; }
    // The data's scene entries (count of them into `count`).
    virtual const OcclusionSceneEntry* GetSceneEntries(const OcclusionData&, int32_t& count)
    {
        count = 0;
        return nullptr;
    }
    // The buffer the renderer scene keeps while it uses the data; freed with the Culling label.
    virtual void* AllocateQueryData(const OcclusionData&) { return nullptr; }
    // One cull's visibility record; released through ReleaseVisibility.
    virtual OcclusionVisibility* CreateVisibility(const OcclusionData&) { return nullptr; }
    virtual void ReleaseVisibility(OcclusionVisibility*) {}
    // Culls the data's static renderers (their world bounds in static-index order) for the view into
    // the record (a job may call it; the data and the query buffer are only read).
    virtual void CullStatic(const OcclusionData&, const void* /*queryData*/, const OcclusionView&,
        const AABB* /*bounds*/, int32_t /*count*/, OcclusionVisibility&)
    {
    }
    // The visible static indices, ascending, at most `capacity`; -1 when the cull could not be done.
    virtual int32_t GetVisibleStaticIndices(const OcclusionVisibility&, int32_t* /*out*/, int32_t /*capacity*/)
    {
        return -1;
    }
    // Whether a dynamic object's box or sphere may be seen from the view of the static cull that
    // filled the record; the culling planes are the caller's. True when that cull could not be done.
    virtual bool IsBoxVisible(const OcclusionVisibility&, const AABB&) { return true; }
    virtual bool IsSphereVisible(const OcclusionVisibility&, const Vector3f& /*centre*/, float /*radius*/)
    {
        return true;
    }
    // A light's shadow culler for the view of the static cull that filled the record, made from the
    // corner points (each box's minimum and maximum, in pairs) of what that view sees outside the
    // static table, the light and its caster culling planes (inward, at most 10). Null when none can
    // be made: casters are then culled by the planes alone. Released through ReleaseShadowCuller.
    virtual OcclusionShadowCuller* CreateShadowCuller(const OcclusionVisibility&, const Vector3f* /*corners*/,
        int32_t /*cornerCount*/, const OcclusionShadowLight&, const Plane* /*planes*/, int32_t /*planeCount*/)
    {
        return nullptr;
    }
    virtual void ReleaseShadowCuller(OcclusionShadowCuller*) {}
    // The indices in [start, end) of the boxes that may cast a shadow the view sees, ascending, into
    // out; their count (a job may call it).
    virtual int32_t CullShadowCasters(const OcclusionShadowCuller&, const AABB* /*bounds*/, int64_t start, int64_t end,
        int32_t* out)
    {
        int32_t size = 0;
        for (int64_t i = start; i < end; ++i)
            out[size++] = int32_t(i);
        return size;
    }
};

IOcclusion& GetOcclusionModule();
// Null puts the do-nothing object back.
void SetOcclusionModule(IOcclusion* module);
