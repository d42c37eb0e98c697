/*
 * Finds the lights that matter to a camera and turns them into ActiveLight records, ordered with
 * directional lights first, then on-screen and then off-screen local lights, each local group
 * sorted by type. ScheduleLightCulling drives it: it gathers lights and adds directional records
 * on the calling thread, then tests local spheres against the culling planes in parallel ranges,
 * and a last job builds the local records and their shadow work. A heap-allocated pass carries the
 * gathered lights and index lists between these steps, and the last job frees it. Gathered local
 * lights and finished records hold separate references, so a light's data outlives both the jobs
 * and the results. The cull results passed in must stay in place until the culling and combine
 * fences have completed. Particle lights use the same tests one at a time through
 * CullParticleLight and FillActiveLight.
 */
#include "Runtime/Camera/LightCulling.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    constexpr int kLightCullMinimumPerJob = 16;
    // Clip-space points closer to w = 0 than this are cut away before the divide.
    constexpr float kMinClipW = 1e-5f;
    // Cutting a convex quad with one plane leaves at most five points, so eight leaves room.
    // AddPolygon fills its input without a bounds check and must be given no more than eight
    // indices.
    constexpr int kMaxClipVertices = 8;

    struct ClipPolygon
    {
        Vector4f points[kMaxClipVertices];
        int count = 0;
    };

    // Keeps the part of the polygon with w >= kMinClipW.
    void ClipPolygonW(const ClipPolygon& in, ClipPolygon& out)
    {
        out.count = 0;
        for (int i = 0; i < in.count; ++i)
        {
            const Vector4f& a = in.points[i];
            const Vector4f& b = in.points[(i + 1) % in.count];
            const bool aIn = a.w >= kMinClipW;
            const bool bIn = b.w >= kMinClipW;
            if (aIn && out.count < kMaxClipVertices)
                out.points[out.count++] = a;
            if (aIn != bIn && out.count < kMaxClipVertices)
            {
                // The two ends lie on different sides of the limit, so the divisor cannot be zero.
                // With a.w = 1 and b.w = -1, t is about 0.5 and the new point sits halfway along
                // the edge.
                const float t = (kMinClipW - a.w) / (b.w - a.w);
                out.points[out.count++] = Vector4f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                    kMinClipW);
            }
        }
    }

    struct ScreenBounds
    {
        // The box starts inside out, so the first point added sets all four sides. The flag tells
        // an untouched box from a real one.
        float minX = kInfinity, minY = kInfinity, maxX = -kInfinity, maxY = -kInfinity;
        bool any = false;
    };

    // Projects one face, clips it and grows the bounds by what is left. Clipping must come before
    // the divide: a corner behind the eye has negative w and would land mirrored on the wrong side
    // of the screen.
    void AddPolygon(const Matrix4x4f& viewProjection, const Vector3f* corners, const int* indices, int count,
        ScreenBounds& bounds)
    {
        ClipPolygon polygon;
        for (int i = 0; i < count; ++i)
            polygon.points[polygon.count++] = viewProjection.MultiplyVector4(Vector4f(corners[indices[i]], 1.0f));
        ClipPolygon clipped;
        ClipPolygonW(polygon, clipped);
        for (int i = 0; i < clipped.count; ++i)
        {
            const float x = clipped.points[i].x / clipped.points[i].w;
            const float y = clipped.points[i].y / clipped.points[i].w;
            bounds.minX = std::min(bounds.minX, x);
            bounds.minY = std::min(bounds.minY, y);
            bounds.maxX = std::max(bounds.maxX, x);
            bounds.maxY = std::max(bounds.maxY, y);
            bounds.any = true;
        }
    }

    // The apex and the four corners at the range of a spot light's pyramid, in world space.
    void GetSpotPyramid(const SharedLightData& light, Vector3f out[5])
    {
        const float range = light.m_Range;
        // Half the base width is the range divided by the cotangent: range 10 with cotangent 2
        // gives 5. A cotangent of zero or less would divide by zero or flip the pyramid, so the
        // range itself is used.
        const float half = light.spotCotangent > 0.0f ? range / light.spotCotangent : range;
        out[0] = light.localToWorld.GetPosition();
        out[1] = light.localToWorld.MultiplyPoint3(Vector3f(-half, -half, range));
        out[2] = light.localToWorld.MultiplyPoint3(Vector3f(half, -half, range));
        out[3] = light.localToWorld.MultiplyPoint3(Vector3f(half, half, range));
        out[4] = light.localToWorld.MultiplyPoint3(Vector3f(-half, half, range));
    }

    void GetCubeCorners(const Sphere& sphere, Vector3f out[8])
    {
        const float r = sphere.m_Radius;
        // The bits of the index choose the signs: bit 0 is x, bit 1 is y and bit 2 is z. Corner 5
        // is (+r, -r, +r). The face table in AddLightVolume depends on this numbering.
        for (int i = 0; i < 8; ++i)
            out[i] = sphere.m_Center + Vector3f(i & 1 ? r : -r, i & 2 ? r : -r, i & 4 ? r : -r);
    }

    // Projects whole faces rather than loose corners, because when the volume reaches behind the
    // eye its outline on screen comes from the points where edges are cut. A spot light gets its
    // tighter pyramid, unless an override sphere replaces its shape; other lights use the cube
    // around their sphere.
    void AddLightVolume(const Matrix4x4f& viewProjection, const Sphere& sphere, const SharedLightData& light,
        ScreenBounds& bounds)
    {
        if (light.m_Type == kLightSpot && !light.m_UseBoundingSphereOverride)
        {
            Vector3f pyramid[5];
            GetSpotPyramid(light, pyramid);
            static constexpr int kBase[4] = {1, 2, 3, 4};
            static constexpr int kSides[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}};
            AddPolygon(viewProjection, pyramid, kBase, 4, bounds);
            for (const auto& side : kSides)
                AddPolygon(viewProjection, pyramid, side, 3, bounds);
            return;
        }
        Vector3f cube[8];
        GetCubeCorners(sphere, cube);
        // Neighbouring indices in a face differ in one bit, so each list runs round the face's
        // edge. An order that crossed the diagonal would make the clipper cut lines that are not
        // edges.
        static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2},
            {4, 6, 7, 5}};
        for (const auto& face : kFaces)
            AddPolygon(viewProjection, cube, face, 4, bounds);
    }

    // How far the point lies outside the planes: the smallest distance among the planes it is
    // outside of, 0 when it is inside all of them.
    float DistanceOutsidePlanes(const Vector3f& p, const Plane* planes, int count)
    {
        // Plane distances are positive on the inside. A point at -3 from one plane, -5 from
        // another and +2 from a third gives 3. Infinity marks that no plane rejected the point and
        // becomes 0, as it also does with no planes.
        float d = kInfinity;
        for (int i = 0; i < count; ++i)
        {
            const float distance = planes[i].GetDistanceToPoint(p);
            if (distance < 0.0f)
                d = std::min(d, -distance);
        }
        return d == kInfinity ? 0.0f : d;
    }

    float LightRange(const SharedLightData& light)
    {
        return light.m_Type == kLightRectangle || light.m_Type == kLightDisc ? light.boundingRadius : light.m_Range;
    }

    // The sphere a local light can reach: the override when set, else its range (through the cone's
    // secant for a spot light, the bounding radius for an area light).
    Sphere LocalLightSphere(const SharedLightData& light)
    {
        const Vector3f position = light.localToWorld.GetPosition();
        // Area lights are handled before the override is looked at, so an override does not affect
        // them.
        if (light.m_Type == kLightRectangle || light.m_Type == kLightDisc)
            return Sphere(position, light.boundingRadius);
        if (light.m_UseBoundingSphereOverride)
        {
            const Vector4f& o = light.m_BoundingSphereOverride;
            // The override's centre is in the light's local space and moves with it, while its
            // radius is taken as it stands, without the transform's scale.
            return Sphere(light.localToWorld.MultiplyPoint3(Vector3f(o.x, o.y, o.z)), o.w);
        }
        // For a spot light the product is the distance from the apex to the rim of the cone: range
        // 10 with a secant of 1.25 gives a radius of 12.5.
        return Sphere(position, light.m_Type == kLightSpot ? light.m_Range * light.spotSecant : light.m_Range);
    }

    // Fills the fields that directional and local records share, and takes the reference that
    // ActiveLights::Clear later gives back. Both setup functions start with it, so every record
    // they fill owns one reference.
    void FillCommonRecord(SharedLightData& light, ActiveLight& out)
    {
        light.AddRef();
        out.light = &light;
        out.bakingOutput = light.m_BakingOutput;
        out.shadowRecordIndex = -1;
        out.bakedShadowState = GetBakedShadowState(light);
        out.cullingMask = light.m_CullingMask;
        out.sharedByte = light.sharedByte;
        out.cookieBinding = light.hasCookie ? light.cookieBinding : LightCookieBinding();
        out.renderMode = light.m_RenderMode;
        out.type = light.m_Type;
        out.importance = GetLightImportance(light);
    }

    // Reads the baking output stored with the light, not the mode GetLightBakeMode returns, which
    // GetBakedShadowState uses.
    bool IsShadowMaskMixed(const LightBakingOutput& baking)
    {
        return baking.lightmapBakeType == 1 && baking.mixedLightingMode == 2;
    }

    // Goes from cheap to exact: first sphere against sphere, then the centre of the box, then the
    // nearest point of the box. With radii 5 and 10 and centres 16 apart, 256 exceeds 225 and the
    // light is rejected at once. Comparing squares avoids the roots.
    bool LightMeetsCullingSphere(const ShadowCullData& cullData, const Sphere& sphere, const AABB& bounds)
    {
        const Vector3f delta = sphere.m_Center - cullData.cullingSphereCenter;
        const float reach = sphere.m_Radius + cullData.cullingSphereRadius;
        if (Dot(delta, delta) > reach * reach)
            return false;
        const Vector3f toCenter = bounds.GetCenter() - cullData.cullingSphereCenter;
        if (Dot(toCenter, toCenter) <= cullData.cullingSphereRadiusSqr)
            return true;
        return SqrDistancePointAABB(cullData.cullingSphereCenter, bounds) <= cullData.cullingSphereRadiusSqr;
    }

    // Whole-view rectangles for a camera that asks for them, else the light's projected volume.
    void ComputeScreenRects(const ShadowCullData& cullData, const Sphere& sphere, const SharedLightData& light,
        LightScreenRect rects[2], uint8_t& mask)
    {
        if (!cullData.cameraFlag)
        {
            CalculateLightScreenRects(cullData, sphere, light, rects, mask);
            return;
        }
        mask = 0;
        for (int e = 0; e < (cullData.stereo ? 2 : 1); ++e)
        {
            rects[e] = LightScreenRect{0, 0, 1, 1};
            // One bit per eye: the mask ends as 1 for a mono camera and 3 for stereo. A zero mask
            // would make the combine treat the light as off screen.
            mask |= uint8_t(1u << e);
        }
    }

    // Shared by all ranges of one cull. Ranges write only to their own slots of the count arrays
    // and their own stretch of the lists, so no locking is needed. The pointers refer to data in
    // the pass and the cull results, which must outlive the jobs; CombineLightRanges frees the
    // struct itself.
    struct LightCullJob
    {
        const CullingParameters* parameters;
        const ShadowCullData* cullData;
        GatheredLights* lights;
        IndexList* visible;
        IndexList* nearLights;
        float* fades;
        JobRange ranges[kMaxJobRanges];
        int32_t visibleCounts[kMaxJobRanges];
        int32_t nearCounts[kMaxJobRanges];
        int32_t rangeCount;
    };

    // Sorts each light of the range into one of three cases by d, its centre's distance outside
    // the planes. With radius 10, d = 8 is visible, d = 15 goes to the near list with a fade of
    // 0.5, and d = 20 or more is dropped.
    void CullLightRange(void* userData, unsigned index)
    {
        LightCullJob& job = *static_cast<LightCullJob*>(userData);
        const JobRange& range = job.ranges[index];
        GatheredLights& lights = *job.lights;
        const ShadowCullData& cullData = *job.cullData;
        // Output starts at the range's own offset. A range cannot produce more entries than it has
        // lights, so it never runs into the next one's stretch.
        int32_t* visible = job.visible->indices + range.start;
        int32_t* nearLights = job.nearLights->indices + range.start;
        float* fades = job.fades + range.start;
        int32_t visibleCount = 0;
        int32_t nearCount = 0;
        for (int64_t k = range.start; k < range.start + range.count; ++k)
        {
            lights.rectMasks[k] = 0;
            const Sphere& sphere = lights.spheres[k];
            const float d = DistanceOutsidePlanes(sphere.m_Center, job.parameters->cullingPlanes,
                job.parameters->cullingPlaneCount);
            if (d < sphere.m_Radius)
            {
                visible[visibleCount++] = int32_t(k);
                ComputeScreenRects(cullData, sphere, *lights.local[k], &lights.rects[size_t(k) * 2],
                    lights.rectMasks[k]);
            }
            else if (d < 2.0f * sphere.m_Radius)
            {
                // Falls from 1 at the sphere's edge to 0 at twice the radius. A radius of 0 cannot
                // get here, since d is never negative and both comparisons then fail, so the
                // division is sound.
                fades[nearCount] = 1.0f - (d - sphere.m_Radius) / sphere.m_Radius;
                nearLights[nearCount++] = int32_t(k);
            }
        }
        job.visibleCounts[index] = visibleCount;
        job.nearCounts[index] = nearCount;
    }

    // Closes the gaps between the ranges' outputs. With ranges starting at 0 and 16 that found 3
    // and 5 lights, the second block moves from 16 to 3 and the size becomes 8. Ranges are taken
    // in ascending order, so a block never lands on one still to be read, and light order is kept.
    void CombineLightRanges(void* userData)
    {
        LightCullJob* job = static_cast<LightCullJob*>(userData);
        int32_t visibleTotal = 0;
        int32_t nearTotal = 0;
        for (int32_t r = 0; r < job->rangeCount; ++r)
        {
            const int64_t start = job->ranges[r].start;
            int32_t* visible = job->visible->indices;
            std::copy(visible + start, visible + start + job->visibleCounts[r], visible + visibleTotal);
            int32_t* nearLights = job->nearLights->indices;
            std::copy(nearLights + start, nearLights + start + job->nearCounts[r], nearLights + nearTotal);
            std::copy(job->fades + start, job->fades + start + job->nearCounts[r], job->fades + nearTotal);
            visibleTotal += job->visibleCounts[r];
            nearTotal += job->nearCounts[r];
        }
        // The list sizes become valid only here; until then they read 0, as CullLights set them.
        job->visible->size = visibleTotal;
        job->nearLights->size = nearTotal;
        // This is the job's last use: whoever scheduled or ran the ranges must not touch it
        // afterwards.
        LUDEX_DELETE(job, kMemTempJobAlloc);
    }

    // What the light step keeps from gathering to the combine.
    struct LightCullingPass
    {
        CullResults* results;
        const ShadowCullData* cullData;
        LightCullingContext context;
        GatheredLights lights;
        IndexList visible;
        IndexList nearLights;
        float* fades = nullptr;
    };

    // Runs after the culling ranges have been combined, because it reads the final list sizes. It
    // releases the lists and fades by hand before deleting the pass, whose members do not include
    // an owner for them.
    void BuildActiveLightsJob(void* userData)
    {
        LightCullingPass* pass = static_cast<LightCullingPass*>(userData);
        BuildActiveLights(*pass->results, pass->context, pass->lights, pass->visible, pass->fades, pass->nearLights);
        FreeIndexList(pass->visible);
        FreeIndexList(pass->nearLights);
        if (pass->fades != nullptr)
            LUDEX_FREE(kMemTempJobAlloc, pass->fades);
        LUDEX_DELETE(pass, kMemTempJobAlloc);
    }

    // Appends the on-screen local records, type by type, so each type forms one unbroken run in
    // the array. Within a type, culled lights come first and the lights added by callbacks follow.
    void AddLocalRecords(CullResults& results, const LightCullingContext& context, GatheredLights& lights,
        const IndexList& visible, dynamic_array<int32_t>& offIndices, dynamic_array<float>& offFades)
    {
        ActiveLights& active = results.activeLights;
        const ShadowCullData& cullData = *results.shadowCullData;
        static constexpr int32_t kTypes[3] = {kLightSpot, kLightPoint, kLightRectangle};
        active.hasShadowMaskMixedLocalLight = false;
        for (int t = 0; t < 3; ++t)
        {
            const size_t before = active.lights.size();
            for (int32_t i = 0; i < visible.size; ++i)
            {
                const int32_t k = visible.indices[i];
                SharedLightData& light = *lights.local[size_t(k)];
                if (light.m_Type != kTypes[t])
                    continue;
                // The sphere passed the planes, but nothing of the volume projected in front of an
                // eye. The light moves to the off-screen list, at full fade since it is not in the
                // fading band.
                if (lights.rectMasks[size_t(k)] == 0)
                {
                    offIndices.push_back(k);
                    offFades.push_back(1.0f);
                    continue;
                }
                ActiveLight& record = active.lights.emplace_back();
                SetupLocalActiveLight(context, cullData, light, lights.spheres[size_t(k)], &lights.rects[size_t(k) * 2],
                    cullData.stereo, true, record, 1.0f);
                if (IsShadowMaskMixed(record.bakingOutput))
                    active.hasShadowMaskMixedLocalLight = true;
            }
            for (const ActiveLight& added : context.callbackLights)
            {
                if (added.type != kTypes[t])
                    continue;
                // The copied record brings a pointer but no reference of its own, so one is taken
                // here to balance the release in ActiveLights::Clear. Callback records may have no
                // light at all.
                ActiveLight& record = active.lights.emplace_back(added);
                if (record.light != nullptr)
                    record.light->AddRef();
            }
            // Indexing by t relies on the on-screen count slots following the same order as
            // kTypes: spot, point, area. The count includes callback lights.
            active.counts[kOnscreenSpotLightCount + t] = active.lights.size() - before;
        }
    }
}

ActiveLights::ActiveLights() : lights(kMemTempJobAlloc) {}

ActiveLights::~ActiveLights()
{
    Clear();
}

// Gives back each record's reference before dropping the records, then resets counts and flags so
// that the object can be filled again for the next cull.
void ActiveLights::Clear()
{
    for (ActiveLight& light : lights)
    {
        if (light.light != nullptr)
            light.light->Release();
    }
    lights.clear();
    hasMainLight = false;
    std::fill(std::begin(counts), std::end(counts), uint64_t(0));
    hasShadowedDirectionalLight = false;
    hasShadowMaskMixedDirectionalLight = false;
    hasShadowMaskMixedLocalLight = false;
}

LightCullingContext::LightCullingContext() : callbackLights(kMemTempJobAlloc) {}

GatheredLights::GatheredLights()
    : directional(kMemTempJobAlloc)
    , local(kMemTempJobAlloc)
    , spheres(kMemTempJobAlloc)
    , shadowFlags(kMemTempJobAlloc)
    , rects(kMemTempJobAlloc)
    , rectMasks(kMemTempJobAlloc)
{
}

GatheredLights::~GatheredLights()
{
    // Covers lights gathered but never handed on. BuildActiveLights releases and clears the list
    // itself, so nothing is released twice. Directional entries hold no reference and are left
    // alone.
    for (SharedLightData* light : local)
        light->Release();
}

// The result 2 makes IsLightRelevant drop the light. Disc lights always get it, whatever their
// bake mode, so they never reach the type switch in GatherLights.
int32_t GetBakedShadowState(const SharedLightData& light)
{
    if (light.m_Type == kLightDisc)
        return 2;
    const LightBakeMode mode = GetLightBakeMode(light);
    if (mode.lightmapBakeType == 2)
        return 2;
    if (mode.lightmapBakeType == 1 && mode.mixedLightingMode == 1)
        return 1;
    return 0;
}

float GetLightImportance(const SharedLightData& light)
{
    const ColorRGBAf& c = light.m_Color;
    // The weights add up to 1, so a white light of intensity 2 scores 2, while a pure green one of
    // intensity 1 scores 0.59. Alpha and range play no part.
    return light.m_Intensity * (0.3f * c.r + 0.59f * c.g + 0.11f * c.b);
}

// Rejects lights that can add nothing for this mask: fully handled by baking, on no common layer,
// too dim, or with no reach. Negative intensities fail the dimness test too. Rectangle lights have
// no range test.
bool IsLightRelevant(const SharedLightData& light, uint32_t cullingMask)
{
    if (GetBakedShadowState(light) == 2)
        return false;
    if ((cullingMask & light.m_CullingMask) == 0)
        return false;
    if (light.m_Intensity < 0.001f)
        return false;
    if (light.m_Type == kLightPoint && light.m_Range < 1e-8f)
        return false;
    if (light.m_Type == kLightSpot && (light.m_Range < 0.001f || light.m_SpotAngle < 0.001f))
        return false;
    return true;
}

// Fills parallel arrays: entry k of the spheres and shadow flags belongs to local light k, so they
// must be pushed together. Only the local list takes references, since jobs read it later;
// directional lights are turned into records before ScheduleLightCulling returns.
void GatherLights(GatheredLights& out, const ShadowCullData& cullData)
{
    // Lights whose transform moved since the last cull take their new matrices first.
    GetLightManager().UpdateChangedTransforms();
    const uint64_t sceneMask = cullData.sceneCullParameters != nullptr
        ? cullData.sceneCullParameters->sceneCullingMask
        : ~uint64_t(0);
    for (const LightManager::Entry& entry : GetLightManager().GetLights())
    {
        SharedLightData& light = *entry.light;
        if (!IsLightRelevant(light, cullData.cullingMask) || (entry.sceneMask & sceneMask) == 0)
            continue;
        switch (light.m_Type)
        {
            // This continue moves on to the next light, skipping the reference and the push onto
            // the local list below. The unsupported case does the same, which keeps the parallel
            // arrays aligned.
            case kLightDirectional: out.directional.push_back(&light); continue;
            case kLightSpot:
            case kLightPoint:
                out.spheres.push_back(LocalLightSphere(light));
                out.shadowFlags.push_back(light.m_Shadows.m_Type != 0 && light.m_Shadows.m_Strength >= 1.0f);
                break;
            case kLightRectangle:
                out.spheres.push_back(LocalLightSphere(light));
                out.shadowFlags.push_back(0);
                break;
            default: LUDEX_LOG_ERROR_OBJECT(light.instanceID, "Unsupported light type"); continue;
        }
        light.AddRef();
        out.local.push_back(&light);
    }
    // Each light has two rectangles, one per eye, at 2k and 2k + 1. Sizing them before the jobs
    // start means that the jobs write to fixed storage.
    out.rects.resize_initialized(out.local.size() * 2);
    out.rectMasks.resize_initialized(out.local.size(), uint8_t(0));
}

// Writes one rectangle per eye and sets that eye's bit when part of the volume lies in front of
// it. A directional light, or a volume wholly behind, leaves empty rectangles and clear bits; a
// mono camera uses only the first.
void CalculateLightScreenRects(const ShadowCullData& cullData, const Sphere& sphere, const SharedLightData& light,
    LightScreenRect rects[2], uint8_t& mask)
{
    mask = 0;
    rects[0] = rects[1] = LightScreenRect();
    if (light.m_Type == kLightDirectional)
        return;
    const int eyes = cullData.stereo ? 2 : 1;
    for (int e = 0; e < eyes; ++e)
    {
        const Matrix4x4f& viewProjection = cullData.stereo ? cullData.stereoEyeMatrices[e] : cullData.cameraMatrices[3];
        ScreenBounds bounds;
        AddLightVolume(viewProjection, sphere, light, bounds);
        if (!bounds.any)
            continue;
        // Maps clip coordinates from -1..1 to 0..1 and stores position and size. Bounds of -0.5 to
        // 0.5 become a start of 0.25 and a width of 0.5. Nothing is clamped, so a rectangle can
        // reach beyond the view.
        rects[e] = LightScreenRect{(bounds.minX + 1.0f) * 0.5f, (bounds.minY + 1.0f) * 0.5f,
            (bounds.maxX - bounds.minX) * 0.5f, (bounds.maxY - bounds.minY) * 0.5f};
        mask |= uint8_t(1u << e);
    }
}

// Returns -1 for an empty list or when every light has render mode 2. On a tie the earlier light
// wins.
int32_t FindBrightestDirectionalLight(SharedLightData* const* lights, int32_t count)
{
    int32_t best = -1;
    float bestImportance = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const SharedLightData& light = *lights[i];
        if (light.m_RenderMode == 2)
            continue;
        // Casting shadows counts sixteenfold: a shadowed light of importance 1 beats an unshadowed
        // one of 10, but loses to one of 20.
        const float importance = GetLightImportance(light) * (light.m_Shadows.m_Type != 0 ? 16.0f : 1.0f);
        // The test for no choice yet lets a light of importance 0 win when nothing better follows.
        if (best < 0 || importance > bestImportance)
        {
            best = i;
            bestImportance = importance;
        }
    }
    return best;
}

// Searches the manager's lights directly, without a cull. The returned pointer carries no
// reference, so a caller that keeps it must take one.
SharedLightData* FindMainLight(bool checkRelevance, uint64_t sceneMask)
{
    dynamic_array<SharedLightData*> candidates(kMemTempAlloc);
    for (const LightManager::Entry& entry : GetLightManager().GetLights())
    {
        if (entry.light->m_Type != kLightDirectional || (entry.sceneMask & sceneMask) == 0)
            continue;
        if (checkRelevance && !IsLightRelevant(*entry.light, ~0u))
            continue;
        candidates.push_back(entry.light);
    }
    const int32_t best = FindBrightestDirectionalLight(candidates.data(), int32_t(candidates.size()));
    return best >= 0 ? candidates[size_t(best)] : nullptr;
}

void SetupDirectionalActiveLight(SharedLightData& light, ActiveLight& out)
{
    FillCommonRecord(light, out);
    out.onScreen = true;
    out.shadowsVisible = true;
    // A directional light reaches everywhere, so its bounds are infinite and its rectangles cover
    // the whole view; no bounds test can then cull it.
    out.bounds = AABB(Vector3f(0, 0, 0), Vector3f::infinityVec);
    out.screenRects[0] = out.screenRects[1] = LightScreenRect{0, 0, 1, 1};
    out.offScreen = false;
    out.fade = 1.0f;
}

// Puts the main light ahead of the others and then adds the rest in their given order. If no light
// qualifies as main, all are still added and hasMainLight is left as it was.
void AddDirectionalLights(SharedLightData* const* lights, int32_t count, ActiveLights& out)
{
    const int32_t main = FindBrightestDirectionalLight(lights, count);
    auto add = [&out](SharedLightData& light) {
        SetupDirectionalActiveLight(light, out.lights.emplace_back());
        if (light.m_Shadows.m_Type != 0)
            out.hasShadowedDirectionalLight = true;
        if (IsShadowMaskMixed(light.m_BakingOutput))
            out.hasShadowMaskMixedDirectionalLight = true;
    };
    if (main >= 0)
    {
        add(*lights[main]);
        out.hasMainLight = true;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (i != main)
            add(*lights[i]);
    }
    out.counts[kDirectionalLightCount] = uint64_t(std::max(count, 0));
}

// Builds a local light's record from its sphere and rectangles. The depths that decide plane
// crossing and shadow visibility are measured from the plane through the camera, so they are along
// the view direction and not straight-line distances.
void SetupLocalActiveLight(const LightCullingContext& context, const ShadowCullData& cullData, SharedLightData& light,
    const Sphere& sphere, const LightScreenRect rects[2], bool stereo, bool onScreen, ActiveLight& out, float fade)
{
    FillCommonRecord(light, out);
    out.boundingSphere = sphere;
    out.screenRects[0] = rects[0];
    out.screenRects[1] = rects[1];
    out.stereo = stereo;
    out.fade = fade;
    out.position = light.localToWorld.GetPosition();
    out.range = LightRange(light);
    out.offScreen = !onScreen;
    out.onScreen = onScreen;
    const float z = context.cameraForwardPlane.GetDistanceToPoint(sphere.m_Center);
    const float r = sphere.m_Radius;
    const float nearClip = cullData.nearClipPlane;
    const float farClip = cullData.farClipPlane;
    float t;
    if (light.m_Type == kLightSpot)
    {
        Vector3f pyramid[5];
        GetSpotPyramid(light, pyramid);
        MinMaxAABB box;
        float a = kInfinity;
        float b = -kInfinity;
        for (const Vector3f& p : pyramid)
        {
            box.Encapsulate(p);
            const float depth = context.cameraForwardPlane.GetDistanceToPoint(p);
            a = std::min(a, depth);
            b = std::max(b, depth);
        }
        out.bounds = box.ToAABB();
        // The 0.1 percent margin counts a light that just touches the plane as crossing it: with a
        // near plane at 0.3, any depth up to 0.3003 does.
        out.crossesNearPlane = nearClip * 1.001f >= a;
        out.crossesFarPlane = farClip * 0.999f <= b;
        // Both values are lower limits on the light's depth, and the larger is the tighter one.
        // With z = 20, r = 15 and a pyramid starting at 12, t is 12 and not 5.
        t = std::max(z - r, a);
        // Even the nearest part of the light lies past the far distance. This has to come before
        // the shadow test below, which reads onScreen and so leaves the shadows off as well.
        if (context.farDistance < t)
        {
            out.onScreen = false;
            out.screenRects[0] = out.screenRects[1] = LightScreenRect();
        }
    }
    else
    {
        out.bounds = AABB(sphere.m_Center, Vector3f(r, r, r));
        // The sphere's reach is widened by the factor: at depth 10 with radius 5, the span tested
        // is 3.65 to 16.35.
        out.crossesNearPlane = nearClip * 1.001f >= z - 1.27f * r;
        out.crossesFarPlane = farClip * 0.999f <= z + 1.27f * r;
        t = z - r;
    }
    out.shadowsVisible = false;
    // Shadows need the light's nearest depth to be inside the shadow distance. The culling-sphere
    // test can only narrow this result further.
    if (t < cullData.shadowDistance && context.shadowsEnabled)
    {
        out.shadowsVisible = out.onScreen;
        if (cullData.useCullingSphere && out.shadowsVisible)
            out.shadowsVisible = LightMeetsCullingSphere(cullData, sphere, out.bounds);
    }
}

void SetupLightCullingContext(LightCullingContext& context, const ShadowCullData& cullData)
{
    const Vector3f forward = cullData.frustumPlanesA[4].normal;
    // The plane passes through the camera position, so a point's distance to it is its depth along
    // the normal: 0 at the camera and negative behind it.
    context.cameraForwardPlane = Plane(forward, -Dot(forward, cullData.cameraPosition));
    context.farDistance = cullData.farClipPlane;
    context.shadowsEnabled = cullData.shadowDistance > cullData.nearClipPlane;
    context.cullingMask = cullData.cullingMask;
    // Empties the callback list, so this must run before the callbacks are invoked, or their
    // lights would be lost.
    context.callbackLights.clear();
    context.callbackSpotCount = context.callbackPointCount = context.callbackAreaCount = 0;
}

// Lets listeners add their own lights, first for spot and then for point lights. Each light added
// also gets an entry in the index map holding its own position, so the map starts as an identity.
void InvokeLightCullingCallbacks(LightCullingContext& context, CullResults& results)
{
    const size_t before = context.callbackLights.size();
    CallbackArray3<int32_t, LightCullingContext&, CullResults&>& callbacks = GlobalCallbacks::Get().lightCulling;
    callbacks.Invoke(int32_t(kLightSpot), context, results);
    callbacks.Invoke(int32_t(kLightPoint), context, results);
    for (size_t i = before; i < context.callbackLights.size(); ++i)
        results.lightIndexMap.push_back(int32_t(results.lightIndexMap.size()));
}

// Tests the gathered local lights and fills the two lists. Without a job queue the work is
// finished on return; with one, the lists and fades may be read only after the fence. The list
// storage and fades need room for one entry per local light.
void CullLights(JobFence& fence, const JobFence& dependency, const CullingParameters& parameters,
    GatheredLights& lights, IndexList& visible, IndexList& nearLights, float* fades, const ShadowCullData& cullData)
{
    // Resetting the fence and sizes first means that the early return for no lights leaves empty
    // lists and nothing to wait for.
    fence = JobFence();
    visible.size = 0;
    nearLights.size = 0;
    const int32_t count = int32_t(lights.local.size());
    if (count == 0)
        return;
    LightCullJob* job = LUDEX_NEW(LightCullJob, kMemTempJobAlloc)();
    job->parameters = &parameters;
    job->cullData = &cullData;
    job->lights = &lights;
    job->visible = &visible;
    job->nearLights = &nearLights;
    job->fades = fades;
    const bool jobs = JobQueueExists();
    const int jobCount = jobs ? CalculateJobCount(count, kLightCullMinimumPerJob) : 1;
    job->rangeCount = ConfigureJobRanges(job->ranges, count, jobCount);
    if (!jobs)
    {
        // Inline ranges have no scheduler to hold them back, so the dependency is awaited here.
        WaitForFence(dependency);
        for (int32_t r = 0; r < job->rangeCount; ++r)
            CullLightRange(job, unsigned(r));
        CombineLightRanges(job);
        return;
    }
    ScheduleJobForEachDepends(fence, CullLightRange, job, job->rangeCount, dependency, CombineLightRanges);
}

// Adds the local records after the directional ones already present, then sets up shadows for the
// on-screen part. It consumes the gathered local lights: their list is empty afterwards.
void BuildActiveLights(CullResults& results, const LightCullingContext& context, GatheredLights& lights,
    const IndexList& visible, const float* fades, const IndexList& nearLights)
{
    ActiveLights& active = results.activeLights;
    dynamic_array<int32_t> offIndices(kMemTempJobAlloc);
    dynamic_array<float> offFades(kMemTempJobAlloc);
    // Starts with the near lights and their fades; AddLocalRecords then appends the lights with no
    // screen rectangle, pushing to both arrays so that indices and fades stay paired.
    offIndices.assign(nearLights.indices, nearLights.indices + nearLights.size);
    offFades.assign(fades, fades + nearLights.size);
    const size_t firstLocal = active.lights.size();
    AddLocalRecords(results, context, lights, visible, offIndices, offFades);
    const size_t onScreenEnd = active.lights.size();
    static constexpr int32_t kTypes[3] = {kLightSpot, kLightPoint, kLightRectangle};
    for (int t = 0; t < 3; ++t)
    {
        const size_t before = active.lights.size();
        for (size_t i = 0; i < offIndices.size(); ++i)
        {
            const int32_t k = offIndices[i];
            SharedLightData& light = *lights.local[size_t(k)];
            if (light.m_Type != kTypes[t])
                continue;
            SetupLocalActiveLight(context, *results.shadowCullData, light, lights.spheres[size_t(k)],
                &lights.rects[size_t(k) * 2], results.shadowCullData->stereo, false, active.lights.emplace_back(),
                offFades[i]);
        }
        active.counts[kOffscreenSpotLightCount + t] = active.lights.size() - before;
    }
    const SceneCullingParameters& parameters = results.sceneCullParameters;
    if (parameters.setupShadows && parameters.renderingPath != 0)
    {
        const int32_t before = int32_t(results.shadowedLights.size());
        // Covers only the on-screen local records: with 2 directional and 3 on-screen local
        // lights, it starts at 2 and takes 3. ScheduleLightCulling has already handled the
        // directional ones.
        AddShadowedLightsForVisibleLights(active.lights.data(), int32_t(firstLocal), int32_t(onScreenEnd - firstLocal),
            results.shadowedLights);
        // Only the shadowed lights added just now are culled for casters, counted from the size
        // noted before the call.
        CullShadowCasters(before, int32_t(results.shadowedLights.size()) - before, results);
    }
    // Tops the map up to one entry per record, keeping the entries the callbacks added earlier.
    while (results.lightIndexMap.size() < active.lights.size())
        results.lightIndexMap.push_back(int32_t(results.lightIndexMap.size()));
    // The finished records hold their own references by now, so the ones taken while gathering can
    // go. Clearing the list keeps the destructor from releasing them again.
    for (SharedLightData* light : lights.local)
        light->Release();
    lights.local.clear();
}

// Entry point for a camera's light cull. The caller must wait for the combine fence before reading
// the local records. The order matters: the context is set up before callbacks use it, and
// directional lights become records before jobs are scheduled.
void ScheduleLightCulling(CullResults& results)
{
    results.activeLights.Clear();
    const ShadowCullData& cullData = results.GetOrCreateShadowCullData();
    LightCullingPass* pass = LUDEX_NEW(LightCullingPass, kMemTempJobAlloc)();
    pass->results = &results;
    pass->cullData = &cullData;
    SetupLightCullingContext(pass->context, cullData);
    GatherLights(pass->lights, cullData);
    if (GlobalCallbacks::Get().lightCulling.GetCount() > 0)
        InvokeLightCullingCallbacks(pass->context, results);
    GatheredLights& lights = pass->lights;
    if (lights.directional.empty() && lights.local.empty() && pass->context.callbackLights.empty())
    {
        LUDEX_DELETE(pass, kMemTempJobAlloc);
        return;
    }
    AddDirectionalLights(lights.directional.data(), int32_t(lights.directional.size()), results.activeLights);
    const bool setupShadows = results.sceneCullParameters.setupShadows;
    if (setupShadows)
    {
        // Caster jobs point at their records, so the array must not move when the combine adds more.
        results.shadowedLights.reserve(results.shadowedLights.size() + lights.directional.size() + lights.local.size() +
            pass->context.callbackLights.size());
        AddShadowedLightsForVisibleLights(results.activeLights.lights.data(), 0,
            int32_t(results.activeLights.lights.size()), results.shadowedLights);
    }
    // Copied into the results because the pass, with its own flags, is gone once the combine has
    // run.
    results.perLightShadowFlags.assign(lights.shadowFlags.begin(), lights.shadowFlags.end());
    const int32_t count = int32_t(lights.local.size());
    AllocateIndexList(pass->visible, count);
    AllocateIndexList(pass->nearLights, count);
    // With no local lights the fades stay null, which the combine checks for before freeing. It
    // still runs when there are directional or callback lights.
    if (count > 0)
        pass->fades = static_cast<float*>(LUDEX_MALLOC(kMemTempJobAlloc, sizeof(float) * size_t(count)));
    CullLights(results.lightCullingFence, results.occlusionFence, results.sceneCullParameters, lights, pass->visible,
        pass->nearLights, pass->fades, cullData);
    if (setupShadows)
        CullShadowCastersWithOcclusion(int32_t(results.shadowedLights.size()), results);
    if (!JobQueueExists())
    {
        // CullLights has already run inline in this case, so the lists are ready. The call deletes
        // the pass, which must not be used after it; the same goes for scheduling the job below.
        BuildActiveLightsJob(pass);
        return;
    }
    ScheduleJobDepends(results.lightCombineFence, BuildActiveLightsJob, pass, results.lightCullingFence);
}

// A shorter test than IsLightRelevant: it looks at bake type, layers and intensity, but not at
// range, cone angle or light type.
bool IsLightEnabledForLayers(const SharedLightData& light, uint32_t layerMask)
{
    if (GetLightBakeMode(light).lightmapBakeType == 2)
        return false;
    if ((light.m_CullingMask & layerMask) == 0)
        return false;
    return light.m_Intensity >= 0.001f;
}

// Single-light form of the range test, without a fading near band. The scratch sphere and
// rectangles are kept for FillActiveLight, so the two calls must be given the same light and
// results.
void CullParticleLight(const CullResults& results, const SharedLightData& light, LightCullScratch& scratch,
    bool& visible)
{
    visible = false;
    scratch = LightCullScratch();
    scratch.sphere = LocalLightSphere(light);
    const ShadowCullData* cullData = results.shadowCullData;
    if (cullData == nullptr)
        return;
    const CullingParameters& parameters = results.sceneCullParameters;
    const float d = DistanceOutsidePlanes(scratch.sphere.m_Center, parameters.cullingPlanes,
        parameters.cullingPlaneCount);
    // Written as a negated comparison so that a NaN distance also counts as not visible.
    if (!(d < scratch.sphere.m_Radius))
        return;
    ComputeScreenRects(*cullData, scratch.sphere, light, scratch.rects, scratch.rectMask);
    visible = scratch.rectMask != 0;
}

// Call it only for a light that CullParticleLight found visible: it uses the shadow cull data
// without a check, and visibility implies that it exists.
void FillActiveLight(const CullResults& results, const LightCullingContext& context, const LightCullScratch& scratch,
    SharedLightData& light, ActiveLight& out)
{
    SetupLocalActiveLight(context, *results.shadowCullData, light, scratch.sphere, scratch.rects,
        results.shadowCullData->stereo, true, out, 1.0f);
    // Callback records hold no reference: the visible list's copy takes its own. The caller holds
    // one, so this never frees the light.
    light.Release();
}
