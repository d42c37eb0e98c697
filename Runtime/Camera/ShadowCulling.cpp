/*
 * Finds the shadow casters of each light and sorts them into cascades or cube faces.
 * SetupShadowCullData first copies the camera's state into a ShadowCullData, and lights that cast
 * visible shadows get a ShadowedLight record. The two CullShadowCasters functions then build
 * planes for each record and schedule jobs that write its caster index lists; the record's fence
 * must complete before those lists are read. CullDirectionalCascades and CullPointLightFaces give
 * a caster one bit per split it may shadow, and BuildSplitCasterLists turns those bits into one
 * list per split. Job data is heap-allocated and freed by the last job that uses it.
 */
#include "Runtime/Camera/ShadowCulling.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Modules/Occlusion/Public/OcclusionModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/Quaternion.h"

ShadowedLight& AppendShadowedLight(dynamic_array<ShadowedLight>& shadowedLights)
{
    return shadowedLights.emplace_back();
}

// Links lights and records in both directions by index, since appending may move the records. With
// an empty record array and casting lights 1 and 3, light 1 gets record 0, light 3 gets record 1,
// and the others get -1.
void AddShadowedLightsForVisibleLights(ActiveLight* lights, int32_t first, int32_t count,
    dynamic_array<ShadowedLight>& shadowedLights)
{
    for (int32_t i = first; i < first + count; ++i)
    {
        ActiveLight& light = lights[i];
        if (light.onScreen && light.shadowsVisible && light.light != nullptr && light.light->m_Shadows.m_Type != 0)
        {
            light.shadowRecordIndex = int32_t(shadowedLights.size());
            AppendShadowedLight(shadowedLights).visibleLightIndex = i;
        }
        else
        {
            light.shadowRecordIndex = -1;
        }
    }
}

// ---- Set-up ----

namespace
{
    Plane ToPlane(const FrustumPlane& p)
    {
        return Plane(p.x, p.y, p.z, p.w);
    }

    // Produces the matrix that maps clip-space corners to the world for the shadowed range. A
    // projection built from camera parameters is rebuilt with its far plane at the shadow
    // distance. An explicit one cannot be rebuilt, so the camera's own inverse is kept and
    // shadowFar records its far distance; later code scales by shadowDistance / shadowFar. With a
    // far plane of 1000 and a shadow distance of 150 that ratio is 0.15, against 1 in the rebuilt
    // case.
    void SetupShadowRange(Camera& camera, ShadowCullData& out)
    {
        if (camera.GetProjectionMatrixMode() == kProjectionMatrixExplicit)
        {
            out.shadowRangeClipToWorld = out.cameraMatrices[1];
            out.shadowFar = out.projectionFar;
            return;
        }
        Matrix4x4f projection;
        if (out.orthographic)
        {
            const float size = out.orthographicSize;
            projection.SetOrtho(-size * out.aspect, size * out.aspect, -size, size, out.projectionNear,
                out.shadowDistance);
        }
        else
        {
            projection.SetPerspective(out.fieldOfView, out.aspect, out.projectionNear, out.shadowDistance);
        }
        Matrix4x4f worldToClip;
        MultiplyMatrices4x4(projection, camera.GetWorldToCameraMatrix(), worldToClip);
        InvertMatrix4x4Full(worldToClip, out.shadowRangeClipToWorld);
        out.shadowFar = out.shadowDistance;
    }

    void SetupCullingSphere(int32_t shadowProjection, ShadowCullData& out)
    {
        if (shadowProjection == 0)
        {
            out.cullingSphereCenter = Vector3f(0, 0, 0);
            out.cullingSphereRadius = 1e15f;
            // The huge radius squares to 1e30, which still fits in a float.
            out.cullingSphereRadiusSqr = out.cullingSphereRadius * out.cullingSphereRadius;
            out.useCullingSphere = false;
            return;
        }
        // Places the sphere ahead of the camera so that its front touches the shadow distance.
        // With a field of view of 60 and a distance of 150, f is about 0.267: the centre lies 40
        // ahead and the radius is 110, reaching 150 in front and 70 behind. A wider view pulls the
        // centre back towards the camera.
        const float f = out.orthographic ? 0.4f : 0.4f * std::clamp(1.0f - out.fieldOfView / 180.0f, 0.0f, 1.0f);
        // Column 2 of the camera-to-world matrix points backwards, because views look down -z;
        // subtracting it moves the centre forwards.
        const Vector4f forward = out.cameraMatrices[0].GetColumn(2);
        out.cullingSphereCenter = out.cameraPosition -
            Vector3f(forward.x, forward.y, forward.z) * (f * out.shadowDistance);
        out.cullingSphereRadius = (1.0f - f) * out.shadowDistance;
        out.cullingSphereRadiusSqr = out.cullingSphereRadius * out.cullingSphereRadius;
        out.useCullingSphere = true;
    }
}

void SetupShadowCullData(Camera& camera, Shader* replacementShader, int32_t replacementTag,
    const SceneCullingParameters* sceneCullParameters, int32_t shadowProjection, ShadowCullData& out,
    float shadowDistance)
{
    CameraCullingParameters culling;
    camera.CalculateCullingParameters(culling);
    // The matrices are, in order, camera to world, clip to world, world to camera and world to
    // clip. Other functions address them by these indices.
    out.cameraMatrices[0] = camera.GetCameraToWorldMatrix();
    InvertMatrix4x4Full(camera.GetWorldToClipMatrix(), out.cameraMatrices[1]);
    out.cameraMatrices[2] = camera.GetWorldToCameraMatrix();
    out.cameraMatrices[3] = camera.GetWorldToClipMatrix();
    out.cameraProjection = camera.GetProjectionMatrix();
    out.cullingMatrix = culling.cullingMatrix;
    out.cullingMask = culling.cullingMask;
    out.cameraPosition = culling.position;
    for (int i = 0; i < 3; ++i)
    {
        const Vector4f column = out.cameraMatrices[0].GetColumn(i);
        out.cameraVectors[i] = Vector3f(column.x, column.y, column.z);
    }
    const Rectf pixels = camera.GetScreenViewportRect();
    out.pixelWidth = pixels.width;
    out.pixelHeight = pixels.height;
    out.stereo = sceneCullParameters != nullptr && sceneCullParameters->stereo;
    // The eyes' view-projections give stereo lights their screen rectangles.
    for (int eye = 0; eye < 2; ++eye)
        out.stereoEyeMatrices[eye] = out.stereo ? camera.GetStereoWorldToClipMatrix(eye) : out.cameraMatrices[3];
    out.orthographic = camera.GetOrthographic();
    out.orthographicSize = camera.GetOrthographicSize();
    out.lodPixelHeight = culling.viewportPixelHeight;
    out.nearClipPlane = camera.GetNearClipPlane();
    out.farClipPlane = camera.GetFarClipPlane();
    // The culling far plane is the far clip distance past this offset.
    out.farPlaneOffset = culling.planes[5].w - out.farClipPlane;
    // Set A comes from the culling parameters and set B from the camera's own view-projection.
    // Caster planes are built from B, while A's far plane serves the per-layer distance test
    // together with farPlaneOffset.
    FrustumPlane frustum[6];
    ExtractFrustumPlanes(out.cameraMatrices[3], frustum);
    for (int i = 0; i < 6; ++i)
    {
        out.frustumPlanesA[i] = ToPlane(culling.planes[i]);
        out.frustumPlanesB[i] = ToPlane(frustum[i]);
    }
    out.shadowDistance = shadowDistance;
    out.projectionNear = camera.GetProjectionNear();
    out.projectionFar = camera.GetProjectionFar();
    out.fieldOfView = camera.GetFieldOfView();
    out.aspect = camera.GetAspect();
    std::copy(camera.GetLayerCullDistances(), camera.GetLayerCullDistances() + 32, out.layerCullDistances);
    out.layerCullSpherical = camera.GetLayerCullSpherical();
    // Reads the matrices, projection distances and shadow distance from the output, so it has to
    // follow their assignments. The culling sphere set up at the end depends on earlier fields in
    // the same way.
    SetupShadowRange(camera, out);
    out.replacementShader = replacementShader;
    out.replacementTag = replacementTag;
    // Only the pointer is kept, so the parameters must outlive this data.
    out.sceneCullParameters = sceneCullParameters;
    SetupCullingSphere(shadowProjection, out);
}

// ---- Caster culling planes ----

namespace
{
    constexpr int kLeft = 0, kRight = 1, kBottom = 2, kTop = 3, kNear = 4, kFar = 5;
    // Neighbours in this cycle, including the last and the first, are frustum sides that share an
    // edge. It also alternates horizontal and vertical sides, so the next entry gives the axis
    // along which a side's near or far edge runs.
    constexpr int kSideCycle[4] = {kLeft, kBottom, kRight, kTop};
    // Indexed by the plane constants above. The sum of two entries is the middle of the edge where
    // those planes meet, and adding or subtracting a third gives the edge's ends.
    const Vector3f kClipVectors[6] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 1, 0),
        Vector3f(0, 0, -1), Vector3f(0, 0, 1)};

    struct PlaneBuilder
    {
        bool orthographic;
        const Matrix4x4f* clipToWorld;
        Vector3f cameraPosition;
        bool directional;
        Vector3f lightVector;
        float nearFraction;
        float farFraction;
        Plane* out;
        int count;

        // Unprojects a clip-space point and, for a perspective camera, slides it along the line
        // from the camera by the near or far fraction. With a projection near of 0.5 and a split
        // starting at 20, the near fraction is 40, which moves a near-plane corner out to depth
        // 20. An orthographic camera ignores both fractions. A w close to zero yields the origin
        // in place of a division.
        Vector3f ToWorld(const Vector3f& clip) const
        {
            const Vector4f p = clipToWorld->MultiplyVector4(Vector4f(clip.x, clip.y, clip.z, 1.0f));
            Vector3f world(0, 0, 0);
            if (std::fabs(p.w) > 1e-7f)
                world = Vector3f(p.x, p.y, p.z) / p.w;
            if (!orthographic)
                world = cameraPosition + (world - cameraPosition) * (clip.z < 0.0f ? nearFraction : farFraction);
            return world;
        }

        // Adds the plane that holds the edge between planes a and b and also runs along the light.
        // For left, bottom and far the edge goes from clip (-1, -1, -1) to (-1, -1, 1). A
        // directional light supplies the second direction itself; for other lights it is the line
        // from the edge to the light's position.
        void AddEdgePlane(int a, int b, int c)
        {
            if (count >= kMaxShadowCasterPlanes)
                return;
            const Vector3f base = kClipVectors[a] + kClipVectors[b];
            const Vector3f corner0 = ToWorld(base - kClipVectors[c]);
            const Vector3f corner1 = ToWorld(base + kClipVectors[c]);
            const Vector3f edge = corner1 - corner0;
            const float edgeLength = Magnitude(edge);
            const Vector3f direction = edgeLength < 1e-5f ? Vector3f(0, 0, 0) : edge / edgeLength;
            Vector3f normal = directional ? Cross(direction, lightVector) : Cross(direction, lightVector - corner0);
            const float length = Magnitude(normal);
            // The light is nearly parallel to the edge, so the cross product has no usable
            // direction. Leaving the plane out only lets more casters through.
            if (length < (directional ? 0.001f : 1e-5f))
                return;
            normal /= length;
            // The inside is where the frustum range is: the middle of its near and far centres through the
            // same transform (a cascade's slice; the clip-space centre can lie in front of it).
            const Vector3f inside = (ToWorld(Vector3f(0, 0, -1)) + ToWorld(Vector3f(0, 0, 1))) * 0.5f;
            if (Dot(normal, inside - corner0) < 0.0f)
                normal = -normal;
            // The distance is chosen so that the plane passes through corner0.
            out[count++] = Plane(normal, -Dot(normal, corner0));
        }
    };
}

// Builds the volume that can hold casters for the visible range: the frustum stretched towards the
// light. It keeps the planes behind which a caster could not throw a shadow into the frustum,
// drops the others, and closes the gap with planes through the silhouette edges, where a kept
// plane meets a dropped one. Returns the number of planes written, at most kMaxShadowCasterPlanes,
// so the output array must have that much room.
int CalculateShadowCasterCullingPlanes(bool orthographic, const Plane planes[6], const Matrix4x4f& clipToWorld,
    const Vector3f& cameraPosition, int32_t lightType, const Vector3f& lightVector, Plane* out, const uint8_t skip[6],
    float nearFraction, float farFraction)
{
    const bool directional = lightType == kLightDirectional;
    PlaneBuilder builder{orthographic, &clipToWorld, cameraPosition, directional, lightVector, nearFraction,
        farFraction, out, 0};
    bool facing[6];
    bool significant[6];
    for (int i = 0; i < 6; ++i)
    {
        Plane plane = planes[i];
        bool output;
        if (directional)
        {
            // Normals point into the frustum and the light vector is the direction of travel. For
            // a light shining straight down, the bottom plane with normal (0, 1, 0) gives -1 and
            // is kept; the top plane gives 1 and is dropped, so casters above the view survive.
            const float o = Dot(plane.normal, lightVector);
            facing[i] = o < 0.0f;
            significant[i] = std::fabs(o) > 0.01f;
            output = facing[i];
        }
        else
        {
            // The signed distance of the light's position from the plane. A plane with the light
            // on its inner side is kept, since whatever lies beyond it cannot shadow the inside.
            const float o = Dot(plane.normal, lightVector) + plane.distance;
            facing[i] = o > -0.01f;
            significant[i] = o <= -0.01f || o >= 0.01f;
            output = facing[i];
            // The light is up to 0.01 outside a plane that is still kept, so the plane is pushed
            // out to pass through the light. At -0.005 the distance grows by 0.005.
            if (output && o < 0.0f)
                plane.distance -= o;
        }
        // A skipped plane is not written, but its facing has been computed, because edges with
        // planes that are not skipped still need it.
        if (output && skip[i] == 0 && builder.count < kMaxShadowCasterPlanes)
            out[builder.count++] = plane;
    }
    for (int k = 0; k < 4; ++k)
    {
        const int a = kSideCycle[k];
        const int b = kSideCycle[(k + 1) % 4];
        // Planes nearly edge-on to the light are left out here, because their facing could flip
        // with rounding.
        if (skip[a] == 0 && facing[a] != facing[b] && significant[a] && significant[b])
            builder.AddEdgePlane(a, b, kFar);
    }
    // Handles the edges of the near and far rectangles. With cascades, where the sides are
    // skipped, these are the only edges that can add planes.
    for (int a : {kNear, kFar})
    {
        if (skip[a] != 0)
            continue;
        for (int k = 0; k < 4; ++k)
        {
            const int b = kSideCycle[k];
            if (facing[a] != facing[b] && significant[a] && significant[b])
                builder.AddEdgePlane(a, b, kSideCycle[(k + 1) % 4]);
        }
    }
    return builder.count;
}

// ---- Caster culling jobs ----

namespace
{
    // Ranges of 4,096 would leave a list of 10,000 casters on three threads; results do not depend on the split.
    constexpr int kCasterCullMinimumPerJob = 1024;

    // Shared by the lists of one light; freed by the last job after all lists.
    struct CasterBoundsRecord
    {
        ShadowedLight* record;
        // One per renderer list.
        dynamic_array<MinMaxAABB> lists{kMemTempJobAlloc};
    };

    // The state for one renderer list of one light. Ranges running in parallel share the inputs,
    // but each writes only its own slot in survivors and rangeBounds and its own stretch of the
    // output indices, so no locking is needed.
    struct CasterCullListJob
    {
        const ShadowedLight* record;
        const SharedLightData* light;
        const LODDataRecord* lodData;
        const RendererCullData* list;
        IndexList* output;
        MinMaxAABB* boundsSlot;
        ShadowCasterFilter filter;
        float layerDistances[32];
        bool withOcclusion;
        int64_t rangeSize;
        int32_t rangeCount;
        int32_t survivors[kMaxJobRanges];
        MinMaxAABB rangeBounds[kMaxJobRanges];
    };

    // The tests run in order of precedence: a baked shadow state wins, then a light without an
    // occlusion mask channel keeps lightmapped casters, and only then does the light's caster mode
    // count. Mode 0 defers to the scene parameters, mode 1 skips them, and other modes keep them.
    bool SkipLightmappedCasters(const SharedLightData& light, const SceneCullingParameters& parameters)
    {
        if (GetBakedShadowState(light) != 0)
            return true;
        if (light.m_BakingOutput.occlusionMaskChannel == -1)
            return false;
        if (light.m_LightShadowCasterMode == 0)
            return parameters.lightmapped;
        return light.m_LightShadowCasterMode == 1;
    }

    Vector3f AxisOf(const Matrix4x4f& m, int column)
    {
        const Vector4f c = m.GetColumn(column);
        return Vector3f(c.x, c.y, c.z);
    }

    // Culls nodes start to end of a list into the output array at the same offset. Later steps
    // filter that stretch in place and can only shrink it, so a range never reaches into its
    // neighbour's. The surviving count goes to the range's slot, and CombineCasterRanges closes
    // the gaps afterwards.
    void CullCasterRange(void* userData, unsigned range)
    {
        CasterCullListJob& job = *static_cast<CasterCullListJob*>(userData);
        const ShadowedLight& record = *job.record;
        const int64_t start = int64_t(range) * job.rangeSize;
        const int64_t end = std::min(start + job.rangeSize, int64_t(job.list->count));
        int32_t* out = job.output->indices + start;
        int32_t size;
        if (job.withOcclusion && record.occlusionShadowCuller != nullptr)
        {
            size = GetOcclusionModule().CullShadowCasters(*record.occlusionShadowCuller, job.list->bounds, start, end,
                out);
            // The count from the occlusion module is clamped to the range's length, so later steps
            // never read beyond this stretch. The layer filter is a separate step here; without an
            // occlusion culler CullShadowCasterRange receives it directly.
            size = CullShadowCasterNodes(*job.list, record.cullingParameters, job.lodData, out,
                std::clamp(size, 0, int32_t(end - start)));
            size = FilterShadowCasterNodes(*job.list, job.filter, out, size);
        }
        else
        {
            size = CullShadowCasterRange(record.cullingParameters, job.lodData, job.filter, *job.list, start, end, out);
        }
        const SharedLightData& light = *job.light;
        if (job.withOcclusion)
        {
            if (light.shadowCasterCullCallback != nullptr)
            {
                // The callback edits the index stretch in place and may change the count, which is
                // clamped again for the same reason.
                light.shadowCasterCullCallback(job.list->nodes, job.list->bounds, out, size,
                    light.shadowCasterCullUserData);
                size = std::clamp(size, 0, int32_t(end - start));
            }
        }
        else if (light.m_Shadows.m_UseCullingMatrixOverride || light.m_Type == kLightSpot)
        {
            // For these lights splitPlanes holds the six planes of the light's own frustum, so
            // casters outside the light's reach drop out. A directional light without an override
            // has no such volume and skips both tests.
            size = CullShadowCastersByPlanes(*job.list, record.splitPlanes, record.splitPlaneCount, out, size);
        }
        else if (light.m_Type != kLightDirectional)
        {
            const float radius = light.m_Type == kLightPoint ? light.m_Range : light.boundingRadius;
            size = CullShadowCastersBySphere(*job.list, light.localToWorld.GetPosition(), radius, out, size);
        }
        if (job.boundsSlot != nullptr)
        {
            // Grown in a local: the ranges' boxes share cache lines, and a store per caster would
            // bounce a line between the threads culling neighbouring ranges.
            MinMaxAABB box = job.rangeBounds[range];
            const AABB* bounds = job.list->bounds;
            for (int32_t i = 0; i < size; ++i)
                box.Encapsulate(MinMaxAABB(bounds[out[i]]));
            job.rangeBounds[range] = box;
        }
        job.survivors[range] = size;
    }

    // Runs once after all ranges of a list. It packs the stretches together, stores the final
    // size, merges the boxes and frees the job, so nothing may touch the job afterwards.
    void CombineCasterRanges(void* userData)
    {
        CasterCullListJob* job = static_cast<CasterCullListJob*>(userData);
        int32_t* indices = job->output->indices;
        int32_t total = 0;
        for (int32_t r = 0; r < job->rangeCount; ++r)
        {
            const int32_t start = int32_t(int64_t(r) * job->rangeSize);
            // With a range size of 1024 and 300 survivors in range 0, range 1 moves from 1024 down
            // to 300. The destination never lies beyond the source, so a forward copy is correct
            // even when the two overlap. While the earlier ranges are full there is nothing to
            // move.
            if (start != total)
                std::copy(indices + start, indices + start + job->survivors[r], indices + total);
            total += job->survivors[r];
        }
        job->output->size = total;
        if (job->boundsSlot != nullptr)
            MergeBounds(job->rangeBounds, job->rangeCount, job->boundsSlot);
        LUDEX_DELETE(job, kMemTempJobAlloc);
    }

    // Runs after the combine jobs of all lists, so record->casterBounds is written by a single job
    // and the per-list boxes are final.
    void MergeCasterBoundsJob(void* userData)
    {
        CasterBoundsRecord* bounds = static_cast<CasterBoundsRecord*>(userData);
        MergeBounds(bounds->lists.data(), int32_t(bounds->lists.size()), &bounds->record->casterBounds);
        LUDEX_DELETE(bounds, kMemTempJobAlloc);
    }

    // The light's own planes: the light-wide caster planes, or a spot (or override) frustum.
    void PrepareCasterPlanes(const ShadowCullData& data, const SharedLightData& light, ShadowedLight& record)
    {
        const bool directional = light.m_Type == kLightDirectional;
        const Vector3f lightVector = directional ? AxisOf(light.localToWorld, 2) : light.localToWorld.GetPosition();
        const uint8_t skip[6] = {};
        // Shortens the far corners to the shadow distance when the clip-to-world matrix reaches
        // further, as it does with an explicit projection.
        const float farFraction = data.shadowFar > 0.0f ? data.shadowDistance / data.shadowFar : 1.0f;
        Plane planes[kMaxShadowCasterPlanes];
        const int count = CalculateShadowCasterCullingPlanes(data.orthographic, data.frustumPlanesB,
            data.shadowRangeClipToWorld, data.cameraPosition, light.m_Type, lightVector, planes, skip, 1.0f,
            farFraction);
        std::copy(planes, planes + count, record.splitPlanes);
        record.splitPlaneCount = count;
        // The scene parameters pointer is dereferenced here, so shadow culling needs data that was
        // set up with one.
        SetupCullingParameters(record.cullingParameters, planes, count, data.cullingMask,
            data.sceneCullParameters->sceneCullingMask);
        record.cullingParameters.worldToClipMatrix = data.cullingMatrix;
        record.cullingParameters.position = data.cameraPosition;
        const bool override = light.m_Shadows.m_UseCullingMatrixOverride;
        // Spot lights and overrides go on to replace splitPlanes with their own frustum. The
        // camera-derived planes remain in cullingParameters, so their casters are tested against
        // both sets.
        if (!override && light.m_Type != kLightSpot)
            return;
        Matrix4x4f frustum;
        if (override)
        {
            MultiplyMatrices4x4(light.m_Shadows.m_CullingMatrixOverride, light.worldToLocal, frustum);
        }
        else
        {
            Matrix4x4f projection;
            projection.SetPerspectiveCotan(light.spotCotangent, 0.0001f, light.m_Range);
            // The projection looks down -z while the light shines along its +z axis, so z is
            // negated between the two transforms.
            Matrix4x4f flip = Matrix4x4f::identity;
            flip.Get(2, 2) = -1.0f;
            Matrix4x4f projectionFlipped;
            MultiplyMatrices4x4(projection, flip, projectionFlipped);
            MultiplyMatrices4x4(projectionFlipped, light.worldToLocal, frustum);
        }
        FrustumPlane extracted[6];
        ExtractFrustumPlanesSafeFar(frustum, extracted);
        for (int i = 0; i < 6; ++i)
            record.splitPlanes[i] = Plane(extracted[i].x, extracted[i].y, extracted[i].z, extracted[i].w);
        record.splitPlaneCount = 6;
    }

    void SetupCasterFilter(const ShadowCullData& data, const SharedLightData& light, bool withOcclusion,
        CasterCullListJob& job)
    {
        // A layer has to be enabled on both the light and the camera for its casters to count.
        job.filter.layerMask = light.m_CullingMask & data.cullingMask;
        job.filter.excludeLightmapped = SkipLightmappedCasters(light, *data.sceneCullParameters);
        job.filter.spherical = data.layerCullSpherical;
        job.filter.position = data.cameraPosition;
        job.filter.farPlaneNormal = data.frustumPlanesA[5].normal;
        job.filter.farPlaneOffset = data.farPlaneOffset;
        for (int layer = 0; layer < 32; ++layer)
        {
            float d = data.layerCullDistances[layer];
            if (withOcclusion && light.hasLayerShadowCullDistances)
            {
                const float own = light.layerShadowCullDistances[layer];
                // Zero stands for no distance set, so a plain minimum would wrongly pick it. A
                // camera value of 0 with a light value of 50 gives 50, 80 with 50 gives 50, and 80
                // with 0 gives 80.
                d = d == 0.0f ? own : (own == 0.0f ? d : std::min(d, own));
            }
            job.layerDistances[layer] = d;
        }
        // The filter points into the job itself, so the job must stay at its address and not be
        // copied once this is set.
        job.filter.layerCullDistances = job.layerDistances;
    }

    const SharedLightData& LightOfRecord(const ShadowedLight& record, const CullResults& results)
    {
        return *results.activeLights.lights[size_t(record.visibleLightIndex)].light;
    }

    // Allocates the record's caster lists and fills its planes; the number of renderer lists with nodes.
    int32_t PrepareCasterRecord(ShadowedLight& record, const CullResults& results)
    {
        // Has to finish before the record's jobs are scheduled, because they write into these
        // lists and read these planes. The returned count lets the caller decide whether any job
        // or bounds merge is needed.
        const SceneCullingParameters& parameters = results.sceneCullParameters;
        const int32_t listCount = parameters.rendererListCount;
        record.casterIndexLists = LUDEX_NEW(CullingOutput, kMemTempJobAlloc)();
        AllocateIndexLists(parameters.renderers, listCount, *record.casterIndexLists);
        PrepareCasterPlanes(*results.shadowCullData, LightOfRecord(record, results), record);
        int32_t listsWithNodes = 0;
        for (int32_t i = 0; i < listCount; ++i)
            listsWithNodes += parameters.renderers[i].count > 0 ? 1 : 0;
        return listsWithNodes;
    }

    // Starts one parallel job per list that has nodes and leaves in record.fence a fence covering
    // all of them. The jobs hold pointers to the record, the parameters and the light, so none of
    // these may move or be freed before that fence completes.
    void ScheduleCasterJobs(ShadowedLight& record, CullResults& results, const JobFence& dependency, bool withOcclusion,
        int32_t listsWithNodes)
    {
        const ShadowCullData& data = *results.shadowCullData;
        const SceneCullingParameters& parameters = results.sceneCullParameters;
        const SharedLightData& light = LightOfRecord(record, results);
        const int32_t listCount = parameters.rendererListCount;
        if (listsWithNodes == 0)
        {
            // With nothing to cull the record hands on its dependency, so whoever waits for the
            // light still waits for the earlier work.
            record.fence = dependency;
            return;
        }
        // One list's combine grows the light's box itself, without a merge job after it.
        CasterBoundsRecord* bounds = nullptr;
        // With several lists the combine jobs may run at once, so each gets its own box and a
        // final job merges them; writing straight to the record's box would race.
        if (parameters.computeCasterBounds && listsWithNodes > 1)
        {
            bounds = LUDEX_NEW(CasterBoundsRecord, kMemTempJobAlloc)();
            bounds->record = &record;
            // Sized once for all lists, because the jobs keep pointers to the elements.
            bounds->lists.resize_initialized(size_t(listCount), MinMaxAABB());
        }
        const bool jobs = JobQueueExists();
        // The batch renderer groups' lists follow the scene's.
        dynamic_array<JobFence> fences(kMemTempJobAlloc);
        fences.reserve(size_t(listCount));
        for (int32_t i = 0; i < listCount; ++i)
        {
            const RendererCullData& list = parameters.renderers[i];
            if (list.count == 0)
                continue;
            CasterCullListJob* job = LUDEX_NEW(CasterCullListJob, kMemTempJobAlloc)();
            job->record = &record;
            job->light = &light;
            job->lodData = parameters.lodData;
            job->list = &list;
            job->output = &record.casterIndexLists->visible[i];
            job->boundsSlot = bounds != nullptr
                ? &bounds->lists[i]
                : (parameters.computeCasterBounds ? &record.casterBounds : nullptr);
            job->withOcclusion = withOcclusion;
            SetupCasterFilter(data, light, withOcclusion, *job);
            const int32_t count = int32_t(list.count);
            const int jobCount = jobs ? CalculateJobCountInRounds(count, kCasterCullMinimumPerJob) : 1;
            // Both divisions round up. With 9 nodes and 4 jobs the range size is 3 and the range
            // count 3, so no range starts past the end of the list. The count has to stay within
            // kMaxJobRanges, the length of the per-range arrays.
            job->rangeSize = (int64_t(count) + jobCount - 1) / jobCount;
            job->rangeCount = int32_t((int64_t(count) + job->rangeSize - 1) / job->rangeSize);
            // Without a job queue everything runs here in the same order, and the dependency is
            // not waited for; shadow cullers are likewise created inline in that case.
            if (!jobs)
            {
                for (int32_t r = 0; r < job->rangeCount; ++r)
                    CullCasterRange(job, unsigned(r));
                CombineCasterRanges(job);
                continue;
            }
            fences.push_back(JobFence());
            // CombineCasterRanges frees the job, possibly before this call returns, so the job
            // must not be used after it.
            ScheduleJobForEachDepends(fences.back(), CullCasterRange, job, job->rangeCount, dependency,
                CombineCasterRanges);
        }
        if (!jobs)
        {
            if (bounds != nullptr)
                MergeCasterBoundsJob(bounds);
            record.fence = JobFence();
            return;
        }
        // A single list without a merge can lend its own fence; otherwise a combined fence is
        // made, which also runs the bounds merge when there is one.
        if (fences.size() == 1 && bounds == nullptr)
            record.fence = fences[0];
        else
            record.fence = GetJobQueue()->ScheduleDependencies(bounds != nullptr ? MergeCasterBoundsJob : nullptr,
                bounds, fences.data(), int(fences.size()), kMemTempJobAlloc);
    }
}

namespace
{
    // The corners of every node the camera sees in the renderer lists after the static one, which
    // the occlusion system has seen itself. Freed by its last holder: the caller and each light's job.
    struct ShadowReceiverGather
    {
        const CullResults* results = nullptr;
        dynamic_array<Vector3f> corners{kMemTempJobAlloc};
        // Starts at 1 for the caller's own share.
        std::atomic<int32_t> holders{1};
    };

    // Must run after scene culling, because it reads the visible lists that culling fills. Each
    // visible box contributes its minimum and maximum corner, so 300 visible nodes give 600
    // points.
    void GatherShadowReceiversJob(void* userData)
    {
        ShadowReceiverGather& gather = *static_cast<ShadowReceiverGather*>(userData);
        const CullResults& results = *gather.results;
        const int32_t listCount = std::min(results.sceneCullParameters.rendererListCount, results.output.count);
        size_t total = 0;
        for (int32_t i = 1; i < listCount; ++i)
            total += size_t(results.output.visible[i].size);
        gather.corners.reserve(total * 2);
        for (int32_t i = 1; i < listCount; ++i)
        {
            const IndexList& visible = results.output.visible[i];
            const AABB* bounds = results.sceneCullParameters.renderers[i].bounds;
            for (int32_t k = 0; k < visible.size; ++k)
            {
                const AABB& box = bounds[visible.indices[k]];
                gather.corners.push_back(box.GetMin());
                gather.corners.push_back(box.GetMax());
            }
        }
    }

    void ReleaseShadowReceivers(ShadowReceiverGather* gather)
    {
        // Whoever drops the last share deletes the gather. The ordering makes the other holders'
        // use of it complete before the deletion.
        if (gather->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
            LUDEX_DELETE(gather, kMemTempJobAlloc);
    }

    struct ShadowCullerJob
    {
        ShadowReceiverGather* gather;
        ShadowedLight* record;
        const OcclusionVisibility* visibility;
        OcclusionShadowLight light;
    };

    // Fills in the record's occlusion culler, which CullCasterRange reads; the caster jobs
    // therefore depend on this job's fence. It gives up its share of the gather only after the
    // corners have been used.
    void CreateShadowCullerJob(void* userData)
    {
        ShadowCullerJob* job = static_cast<ShadowCullerJob*>(userData);
        const CullingParameters& planes = job->record->cullingParameters;
        const dynamic_array<Vector3f>& corners = job->gather->corners;
        job->record->occlusionShadowCuller = GetOcclusionModule().CreateShadowCuller(*job->visibility, corners.data(),
            int32_t(corners.size()), job->light, planes.cullingPlanes, planes.cullingPlaneCount);
        ReleaseShadowReceivers(job->gather);
        LUDEX_DELETE(job, kMemTempJobAlloc);
    }

    // Makes the record's shadow culler after the gather; the fence the caster jobs wait for.
    JobFence ScheduleShadowCuller(ShadowedLight& record, const CullResults& results, ShadowReceiverGather& gather,
        const JobFence& gatherFence)
    {
        const SharedLightData& light = LightOfRecord(record, results);
        ShadowCullerJob* job = LUDEX_NEW(ShadowCullerJob, kMemTempJobAlloc)();
        job->gather = &gather;
        job->record = &record;
        job->visibility = results.output.occlusionVisibility;
        job->light.type = light.m_Type;
        job->light.direction = NormalizeSafe(AxisOf(light.localToWorld, 2));
        job->light.position = light.localToWorld.GetPosition();
        // The job's share is taken before the job can start. Taken afterwards, a quick job could
        // release the caller's share and delete the gather while it is still in use.
        gather.holders.fetch_add(1, std::memory_order_relaxed);
        JobFence fence;
        if (JobQueueExists())
            ScheduleJobDepends(fence, CreateShadowCullerJob, job, gatherFence);
        else
            CreateShadowCullerJob(job);
        return fence;
    }
}

void CullShadowCasters(int32_t first, int32_t count, CullResults& results)
{
    if (results.shadowCullData == nullptr)
        return;
    for (int32_t i = first; i < first + count; ++i)
    {
        ShadowedLight& record = results.shadowedLights[size_t(i)];
        // The record is prepared while the arguments are evaluated, so its planes and lists exist
        // before any job is scheduled.
        ScheduleCasterJobs(record, results, JobFence(), false, PrepareCasterRecord(record, results));
    }
}

void CullShadowCastersWithOcclusion(int32_t count, CullResults& results)
{
    const SceneCullingParameters& parameters = results.sceneCullParameters;
    if (!parameters.setupShadows || results.shadowCullData == nullptr)
        return;
    bool anyNodes = false;
    for (int32_t i = 0; i < parameters.rendererListCount; ++i)
        anyNodes |= parameters.renderers[i].count > 0;
    // Returns before any record is prepared, so the records get no caster lists and the combined
    // fence is left as it was.
    if (!anyNodes)
        return;
    // With occlusion the shadow cullers are made from what the scene culling finds visible.
    ShadowReceiverGather* gather = nullptr;
    JobFence gatherFence;
    if (count > 0 && results.output.useOcclusion && results.output.occlusionVisibility != nullptr)
    {
        gather = LUDEX_NEW(ShadowReceiverGather, kMemTempJobAlloc)();
        gather->results = &results;
        if (JobQueueExists())
            ScheduleJobDepends(gatherFence, GatherShadowReceiversJob, gather, results.sceneCullingFence);
        else
            GatherShadowReceiversJob(gather);
    }
    dynamic_array<JobFence> fences(kMemTempJobAlloc);
    for (int32_t i = 0; i < count; ++i)
    {
        ShadowedLight& record = results.shadowedLights[size_t(i)];
        const int32_t listsWithNodes = PrepareCasterRecord(record, results);
        // A light whose lists are all empty needs no shadow culler and falls back to the occlusion
        // fence.
        const JobFence dependency = gather != nullptr && listsWithNodes > 0
            ? ScheduleShadowCuller(record, results, *gather, gatherFence)
            : results.occlusionFence;
        ScheduleCasterJobs(record, results, dependency, true, listsWithNodes);
        fences.push_back(record.fence);
    }
    // The caller's share goes only after the loop, so the gather outlives the scheduling for all
    // lights even if early jobs have already finished.
    if (gather != nullptr)
        ReleaseShadowReceivers(gather);
    // The result's fence covers all lights. Without a job queue the work is already done and the
    // fence is left untouched.
    if (JobQueueExists() && fences.size() == 1)
        results.shadowCasterCullingFence = fences[0];
    else if (JobQueueExists() && !fences.empty())
        results.shadowCasterCullingFence = GetJobQueue()->ScheduleDependencies(nullptr, nullptr, fences.data(),
            int(fences.size()), kMemTempJobAlloc);
}

// ---- Cascades and cube faces ----

namespace
{
    // Only valid cascades get an entry, so an entry's position can differ from its cascade's
    // index. The bit keeps the original index: with cascades 0 and 2 valid, the two entries carry
    // bits 1 and 4.
    struct CascadeEntry
    {
        uint8_t bit;
        Vector3f center;
        float radius;
        Vector3f lightSpaceCenter;
        int planeCount;
        Plane planes[kMaxShadowCasterPlanes];
    };

    // The caster's reach along the light: distance to the frustum along L plus what its size adds.
    float CasterReach(const Vector3f& c, float r, const Vector3f& l, const Plane planes[6])
    {
        float best = kInfinity;
        const Plane* hit = nullptr;
        for (int i = 0; i < 6; ++i)
        {
            // Negative when the light leaves the frustum through this plane. The nearest such
            // crossing ahead of the caster ends its shadow's path.
            const float facing = Dot(l, planes[i].normal);
            if (facing >= -1e-6f)
                continue;
            const float t = -(Dot(planes[i].normal, c) + planes[i].distance) / facing;
            if (t > 0.0f && t < best)
            {
                best = t;
                hit = &planes[i];
            }
        }
        if (hit == nullptr)
            return 0.0f;
        // q is the sine of the angle between light and plane, and s its cosine. A light that hits
        // the plane head-on adds nothing for the caster's size; at 45 degrees it adds about the
        // radius, so a crossing at 10 with radius 2 gives a reach of about 12.
        const float q = std::fabs(Dot(hit->normal, c) + hit->distance) / (best + 0.0001f);
        const float s = std::sqrt(std::max(1.0f - q * q, 0.0f));
        return best + r / (s > 0.0f ? q / s + 0.0001f : kInfinity);
    }

    // Treats the caster as a sphere and finds the cascades whose sphere its shadow can touch as it
    // travels along the light. Entries must run from the nearest cascade to the farthest, since
    // the search stops at the first one that holds the whole shadow.
    uint8_t StableFitMask(const AABB& box, const CascadeEntry* entries, int entryCount, const Matrix4x4f& light,
        const Plane planes[6])
    {
        const Vector3f c = box.GetCenter();
        const float r = Magnitude(box.GetExtent());
        const Vector3f l = AxisOf(light, 2);
        const float reach = CasterReach(c, r, l, planes);
        const Vector3f local(Dot(c, AxisOf(light, 0)), Dot(c, AxisOf(light, 1)), Dot(c, l));
        uint8_t mask = 0;
        for (int k = 0; k < entryCount; ++k)
        {
            const CascadeEntry& e = entries[k];
            const float du = local.x - e.lightSpaceCenter.x;
            const float dv = local.y - e.lightSpaceCenter.y;
            const float rr = (r + e.radius) * (r + e.radius);
            const float side = du * du + dv * dv;
            // Drops a caster that passes beside the cascade's sphere or lies wholly beyond it
            // along the light; one on the light's side is kept at whatever distance. With radii 1
            // and 4 and a squared sideways offset of 9, the limit is sqrt(25 - 9) = 4 past the
            // sphere's centre.
            if (side > rr || local.z > e.lightSpaceCenter.z + std::sqrt(rr - side))
                continue;
            mask |= e.bit;
            const float r2 = e.radius * e.radius;
            // Both the caster and the end of its reach fit inside this cascade's sphere, so later
            // cascades need not draw it. With a sphere radius of 10, a caster radius of 3 and a
            // centre distance of 8, the first test is 100 > 73 and passes.
            if (r2 > r * r + SqrMagnitude(c - e.center) && r2 > r * r + SqrMagnitude(c + l * reach - e.center))
                break;
        }
        return mask;
    }

    // The casters of one cascade split range; the ranges write their own slices of the masks.
    constexpr int kCascadeSplitMinimumPerJob = 1024;

    // Points at arrays owned by the caller, including the entries on its stack, so the caller has
    // to wait for the ranges before it returns.
    struct CascadeSplitJob
    {
        uint8_t* splitMasks;
        const AABB* casterBounds;
        int32_t casterCount;
        int32_t rangeSize;
        const CascadeEntry* entries;
        int entryCount;
        const Matrix4x4f* lightMatrix;
        const Plane* frustumPlanes;
        bool stable;
        bool cullByPlanes;
        uint8_t allBits;
    };

    // Works out one mask per caster: the sphere test or all valid cascades first, then the planes
    // of each remaining cascade clear its bit. A mask may end up 0, and that caster then reaches
    // no split list.
    void SplitCascadeRange(void* userData, unsigned index)
    {
        const CascadeSplitJob& job = *static_cast<const CascadeSplitJob*>(userData);
        const int32_t begin = int32_t(index) * job.rangeSize;
        const int32_t end = std::min(job.casterCount, begin + job.rangeSize);
        for (int32_t i = begin; i < end; ++i)
        {
            const AABB& box = job.casterBounds[i];
            uint8_t mask = job.stable
                ? StableFitMask(box, job.entries, job.entryCount, *job.lightMatrix, job.frustumPlanes)
                : job.allBits;
            if (job.cullByPlanes)
            {
                for (int k = 0; k < job.entryCount; ++k)
                {
                    const CascadeEntry& e = job.entries[k];
                    if ((mask & e.bit) != 0 && !IsAABBVisibleToPlanes(box, e.planes, e.planeCount))
                        mask = uint8_t(mask & ~e.bit);
                }
            }
            job.splitMasks[i] = mask;
        }
    }
}

// Fills one mask per caster, with bit k for cascade k, and stores each cascade's planes in
// cullData. Projection 0 relies on the planes alone; other values add the sphere test.
void CullDirectionalCascades(uint8_t* splitMasks, const AABB* casterBounds, int32_t casterCount,
    const ShadowCascadeInfo* cascades, int32_t cascadeCount, const Matrix4x4f& lightMatrix, ShadowCullData& cullData,
    int32_t shadowProjection)
{
    const bool stable = shadowProjection != 0;
    if (cascadeCount <= 1 && !stable)
    {
        // A single cascade without the sphere test has nothing to separate, so each caster simply
        // gets bit 0.
        std::fill(splitMasks, splitMasks + casterCount, uint8_t(1));
        return;
    }
    const int32_t count = std::clamp(cascadeCount, 0, 4);
    CascadeEntry entries[4];
    int entryCount = 0;
    const Vector3f l = AxisOf(lightMatrix, 2);
    for (int32_t k = 0; k < count; ++k)
    {
        const ShadowCascadeInfo& cascade = cascades[k];
        if (!cascade.valid)
            continue;
        CascadeEntry& e = entries[entryCount++];
        e.bit = uint8_t(1u << k);
        e.center = cascade.sphereCenter;
        e.radius = cascade.sphereRadius;
        e.lightSpaceCenter = Vector3f(Dot(e.center, AxisOf(lightMatrix, 0)), Dot(e.center, AxisOf(lightMatrix, 1)),
            Dot(e.center, l));
        e.planeCount = 0;
        // With one cascade there are no splits to bound, and the plane test is switched off below
        // by the same count.
        if (count < 2)
            continue;
        Plane planes[6];
        std::copy(cullData.frustumPlanesB, cullData.frustumPlanesB + 6, planes);
        planes[kNear].distance += cascade.splitNear - cullData.nearClipPlane;
        planes[kFar].distance += cascade.splitFar - cullData.shadowDistance;
        // Side planes are not written for a cascade, nor the near end of the first or the far end
        // of the last. PrepareCasterPlanes covers all six planes for the light as a whole. With
        // two cascades, the first contributes only its far end and the second only its near end.
        const uint8_t skip[6] = {1, 1, 1, 1, uint8_t(k == 0), uint8_t(k == count - 1)};
        const float nearFraction = cullData.projectionNear > 0.0f ? cascade.splitNear / cullData.projectionNear : 1.0f;
        const float farFraction = cullData.shadowFar > 0.0f ? cascade.splitFar / cullData.shadowFar : 1.0f;
        e.planeCount = CalculateShadowCasterCullingPlanes(cullData.orthographic, planes,
            cullData.shadowRangeClipToWorld, cullData.cameraPosition, kLightDirectional, l, e.planes, skip,
            nearFraction, farFraction);
        // Stored under the cascade's own index, not the entry's, so the two agree only while no
        // earlier cascade is invalid.
        std::copy(e.planes, e.planes + e.planeCount, cullData.splitPlanes[k]);
        cullData.splitPlaneCounts[k] = e.planeCount;
    }
    uint8_t allBits = 0;
    for (int k = 0; k < entryCount; ++k)
        allBits |= entries[k].bit;
    // The range size starts as the whole caster count, so the direct call with index 0 below
    // covers all casters.
    CascadeSplitJob job{splitMasks, casterBounds, casterCount, casterCount, entries, entryCount, &lightMatrix,
        cullData.frustumPlanesB, stable, count >= 2, allBits};
    // Many casters split in ranges on the workers; a caller on a worker helps while it waits.
    const int jobCount = JobQueueExists() ? CalculateJobCountInRounds(casterCount, kCascadeSplitMinimumPerJob) : 1;
    if (jobCount <= 1)
    {
        SplitCascadeRange(&job, 0);
        return;
    }
    job.rangeSize = int32_t((int64_t(casterCount) + jobCount - 1) / jobCount);
    const int rangeCount = int((int64_t(casterCount) + job.rangeSize - 1) / job.rangeSize);
    JobFence fence;
    ScheduleJobForEach(fence, SplitCascadeRange, &job, rangeCount);
    // The job and its entries live on this stack frame, so returning before the ranges finish
    // would leave them with dangling pointers.
    SyncFence(fence);
}

// Sets bit f for each cube face whose sides the caster's box may cross; a box near a cube edge or
// corner gets several bits. When cullData is given it receives all six planes of each face.
void CullPointLightFaces(uint8_t* splitMasks, const AABB* casterBounds, int32_t casterCount,
    const Matrix4x4f projections[6], const Matrix4x4f views[6], ShadowCullData* cullData)
{
    Plane faces[6][6];
    for (int f = 0; f < 6; ++f)
    {
        Matrix4x4f viewProjection;
        MultiplyMatrices4x4(projections[f], views[f], viewProjection);
        FrustumPlane extracted[6];
        ExtractFrustumPlanes(viewProjection, extracted);
        for (int i = 0; i < 6; ++i)
            faces[f][i] = Plane(extracted[i].x, extracted[i].y, extracted[i].z, extracted[i].w);
        if (cullData != nullptr)
        {
            std::copy(faces[f], faces[f] + 6, cullData->splitPlanes[f]);
            cullData->splitPlaneCounts[f] = 6;
        }
    }
    for (int32_t i = 0; i < casterCount; ++i)
    {
        uint8_t mask = 0;
        for (int f = 0; f < 6; ++f)
        {
            // Only the first four planes, the sides, are tested, so near and far distances do not
            // decide which face a caster belongs to.
            if (IsAABBVisibleToPlanes(casterBounds[i], faces[f], 4))
                mask = uint8_t(mask | (1u << f));
        }
        splitMasks[i] = mask;
    }
}

// The masks and caster indices run in parallel: a caster with mask 5 goes into lists 0 and 2. Each
// list is allocated for the full caster count, since all casters may land in one split, and the
// casters keep their order. One byte of mask allows at most eight splits.
void BuildSplitCasterLists(IndexList* out, const uint8_t* splitMasks, const int32_t* casterIndices, int32_t casterCount,
    int32_t splitCount)
{
    for (int32_t s = 0; s < splitCount; ++s)
    {
        AllocateIndexList(out[s], casterCount);
        for (int32_t i = 0; i < casterCount; ++i)
        {
            if ((splitMasks[i] & (1u << s)) != 0)
                out[s].indices[out[s].size++] = casterIndices[i];
        }
    }
}

// Grows the target and never resets it, so whatever box it already holds is kept in the result.
void MergeBounds(const MinMaxAABB* boxes, int32_t count, MinMaxAABB* target)
{
    if (target == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        target->Encapsulate(boxes[i]);
}

void GetShadowCullingCallbackViewInfo(const SharedLightData& light, CullingCallbackViewInfo& out)
{
    out.viewKind = 1;
    out.shadowView = true;
    out.viewToWorld = light.localToWorld;
    // Views look down -z.
    Matrix4x4f flip = Matrix4x4f::identity;
    flip.Get(2, 2) = -1.0f;
    MultiplyMatrices4x4(flip, light.worldToLocal, out.worldToView);
    MatrixToQuaternion(light.localToWorld, out.rotation);
    out.position = light.localToWorld.GetPosition();
    out.orthographic = light.m_Type == kLightDirectional;
    out.nearDistance = 0.0001f;
    // Area lights take their bounding radius as the far distance; the others use the range.
    out.farDistance = light.m_Type == kLightRectangle || light.m_Type == kLightDisc
        ? light.boundingRadius
        : light.m_Range;
    if (out.orthographic)
    {
        out.projection = Matrix4x4f::identity;
        out.fieldOfView = 0.0f;
    }
    else if (light.m_Type == kLightSpot)
    {
        out.projection.SetPerspectiveCotan(light.spotCotangent, out.nearDistance, out.farDistance);
        out.fieldOfView = light.m_SpotAngle;
    }
    else
    {
        // The remaining types are described by a square 90-degree view, the shape of one cube
        // face.
        out.projection.SetPerspective(90.0f, 1.0f, out.nearDistance, out.farDistance);
        out.fieldOfView = 90.0f;
    }
}

// Sorts the surviving casters by renderer type and makes one callback call per type with all of
// its renderers. It reads the final sizes of the caster lists, so the culling jobs that write them
// must have finished.
void InvokeShadowCasterCullingCallbacks(const CullingOutput& casters, const ShadowCullData& cullData,
    const SharedLightData& light)
{
    if (cullData.sceneCullParameters == nullptr)
        return;
    const RendererCullData* renderers = cullData.sceneCullParameters->renderers;
    dynamic_array<BaseRenderer*> perType[kRendererTypeCount];
    bool hasCallbacks[kRendererTypeCount];
    for (int t = 0; t < kRendererTypeCount; ++t)
    {
        perType[t].set_memory_label(kMemTempAlloc);
        // Looked up once per type, so renderers of types without callbacks are never collected.
        hasCallbacks[t] = HasRendererTypeCullingCallbacks(RendererType(t));
    }
    const int32_t listCount = std::min(casters.count, cullData.sceneCullParameters->rendererListCount);
    for (int32_t list = 0; list < listCount; ++list)
    {
        if (list == kListExtensionB)
            continue;
        const IndexList& indices = casters.visible[list];
        for (int32_t i = 0; i < indices.size; ++i)
        {
            BaseRenderer* renderer = renderers[list].nodes[indices.indices[i]].renderer;
            // A missing renderer maps to the count itself, which fails the range check below and
            // so is skipped without a separate branch.
            const uint32_t type = renderer != nullptr
                ? uint32_t(renderer->GetRendererType())
                : uint32_t(kRendererTypeCount);
            if (type < kRendererTypeCount && hasCallbacks[type])
                perType[type].push_back(renderer);
        }
    }
    CullingCallbackViewInfo view;
    GetShadowCullingCallbackViewInfo(light, view);
    for (int t = 0; t < kRendererTypeCount; ++t)
    {
        if (!perType[t].empty())
            InvokeRendererTypeCullingCallbacks(RendererType(t), perType[t].data(), int32_t(perType[t].size()), view);
    }
}
