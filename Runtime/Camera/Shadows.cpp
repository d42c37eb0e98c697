/*
 * Prepares the shadow map of one light: chooses its size and format, gathers the parts that cast,
 * and fits the light's matrices to what the camera sees. PrepareShadowMap fills a
 * reference-counted ShadowMapJobHeader on the calling thread, then runs RunPrepareShadowMapJob
 * inline or schedules it on the header's fence. That job copies the light's data, collects parts
 * and bounds, and branches to directional cascades, six cube faces or one spot frustum, writing
 * everything into the header. What the job writes may be read after the fence is synced. The
 * remaining functions keep finished maps between uses and hand cascade data to the shaders.
 */
#include "Runtime/Camera/Shadows.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/BatchRendererGroup.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Geometry/FrustumGeometry.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLabShader.h"

namespace
{
    ProfilerMarker s_PrepareShadowMapMarker(0, "Shadows.PrepareShadowmap", 8);
    // Registered for tools that list markers; the fitting job itself emits none.
    ProfilerMarker s_PrepareJobMarker(0, "Shadows.PrepareJob", 8);

    // Marks an empty box (minimum +infinity, maximum -infinity) and gives cascade spheres that
    // were never fitted a radius below any squared distance.
    constexpr float kShadowBoundsInfinity = std::numeric_limits<float>::infinity();

    // A pixel count as an int: NaN and negatives are 0, huge and infinite counts stop at 2^30.
    int32_t ClampedPixels(float pixels)
    {
        // A comparison with NaN is false, so NaN takes the 0 branch. The cap comes before the cast
        // because converting a float that does not fit an int is undefined.
        return pixels > 0.0f ? int32_t(std::min(pixels, 1073741824.0f)) : 0;
    }

    // Rounds up to a power of two by copying the highest set bit of n - 1 into all lower bits and
    // adding one: 1000 gives 999, then 1023, then 1024. Subtracting first keeps exact powers as
    // they are (1024 stays 1024). Zero and negative counts give 1, and the cap at 2^30 keeps the
    // result inside an int.
    int32_t NextPow2(int32_t n)
    {
        uint32_t v = uint32_t(std::max(n, 1)) - 1;
        v |= v >> 1;
        v |= v >> 2;
        v |= v >> 4;
        v |= v >> 8;
        v |= v >> 16;
        return int32_t(std::min<uint32_t>(v + 1, 1u << 30));
    }

    // One untouched corner is enough to call the box empty, but that corner must be infinite on
    // all three axes. A box that is unbounded along a single axis does not count as empty.
    bool IsEmptyBox(const MinMaxAABB& box)
    {
        return (box.m_Min.x == kShadowBoundsInfinity && box.m_Min.y == kShadowBoundsInfinity &&
                   box.m_Min.z == kShadowBoundsInfinity) ||
            (box.m_Max.x == -kShadowBoundsInfinity && box.m_Max.y == -kShadowBoundsInfinity &&
                box.m_Max.z == -kShadowBoundsInfinity);
    }

    // The comparisons allow equality, so a flat box or a single point passes; a box inverted on
    // any axis fails, which is how a box that never took in a caster is told apart.
    bool HasVolume(const MinMaxAABB& box)
    {
        return box.m_Min.x <= box.m_Max.x && box.m_Min.y <= box.m_Max.y && box.m_Min.z <= box.m_Max.z;
    }

    // Takes the upper three rows and drops the bottom one, so for an affine matrix columns 0 to 2
    // are the axes, with their scale, and column 3 is the position.
    Vector3f Column(const Matrix4x4f& m, int c)
    {
        return Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c));
    }

    Matrix4x4f MatrixFromAxes(const Vector3f& right, const Vector3f& up, const Vector3f& forward, const Vector3f& pos)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        const Vector3f axes[4] = {right, up, forward, pos};
        for (int c = 0; c < 4; ++c)
        {
            m.Get(0, c) = axes[c].x;
            m.Get(1, c) = axes[c].y;
            m.Get(2, c) = axes[c].z;
        }
        return m;
    }

    // The device's form of a projection: z negated with reversed depth.
    Matrix4x4f DeviceProjection(const Matrix4x4f& projection, bool reversed)
    {
        // Negating the whole z row, the translation term included, mirrors clip depth: a point at
        // z = -w moves to z = +w, so the near plane ends up with the largest depth.
        Matrix4x4f out = projection;
        if (reversed)
            for (int c = 0; c < 4; ++c)
                out.Get(2, c) = -out.Get(2, c);
        return out;
    }

    // Clip space to texture coordinates and the depth the map holds.
    Matrix4x4f ClipToTexture(const ShadowMapJobHeader& header)
    {
        // x and y go from -1..1 to 0..1 as 0.5 * v + 0.5: -1 gives 0 and 1 gives 1.
        Matrix4x4f t = Matrix4x4f::identity;
        for (int r = 0; r < 3; ++r)
        {
            t.Get(r, r) = 0.5f;
            t.Get(r, 3) = 0.5f;
        }
        // Depth has its own scale and offset, because the range a map holds depends on the device.
        // With scale 0.25 and offset 0.75, clip depth -1 becomes 0.5 and 1 becomes 1.
        t.Get(2, 2) = header.depthScale;
        t.Get(2, 3) = header.depthOffset;
        return t;
    }

    // Transforms with the perspective divide and falls back to the plain affine transform when the
    // divide reports failure, so the caller gets a point in either case.
    Vector3f ProjectThrough(const Matrix4x4f& m, const Vector3f& p)
    {
        Vector3f out;
        if (!m.PerspectiveMultiplyPoint3(p, out))
            return m.MultiplyPoint3(p);
        return out;
    }

    // The eight corners of the slice [t0, t1] of a clip-to-world frustum: near 0-3, far 4-7.
    void FrustumSliceCorners(const Matrix4x4f& clipToWorld, float t0, float t1, Vector3f out[8])
    {
        // The corners run around the quad, so neighbours in the list share an edge. The face and
        // edge tables in SweptSliceHalfSpaces depend on this order.
        const float xy[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f n = ProjectThrough(clipToWorld, Vector3f(xy[i][0], xy[i][1], -1));
            const Vector3f f = ProjectThrough(clipToWorld, Vector3f(xy[i][0], xy[i][1], 1));
            // The interpolation runs along the world-space edge from near to far corner, so t is a
            // linear fraction of view depth for perspective and orthographic cameras alike.
            // Interpolating clip z instead would crowd a perspective slice towards the near plane.
            out[i] = n + (f - n) * t0;
            out[i + 4] = n + (f - n) * t1;
        }
    }

    // A point is inside when Eval is zero or more; with a unit normal the value is its distance
    // from the plane.
    struct HalfSpace
    {
        Vector3f normal;  // inward
        float distance;
        float Eval(const Vector3f& p) const { return Dot(normal, p) + distance; }
    };

    // Turns the plane so that `inside` lies on its positive side. Callers can therefore pass
    // normals of either sign and need not care about the winding of a face.
    HalfSpace PlaneThrough(const Vector3f& a, const Vector3f& normal, const Vector3f& inside)
    {
        Vector3f n = NormalizeSafe(normal);
        HalfSpace h{n, -Dot(n, a)};
        if (h.Eval(inside) < 0.0f)
            h = HalfSpace{-n, Dot(n, a)};
        return h;
    }

    // The half-spaces of a frustum slice swept towards the light (against `forward`), clipped by
    // the box: the slice faces that look away from the light, the planes through the silhouette
    // edges along the light, and the box's six faces.
    int SweptSliceHalfSpaces(const Vector3f corners[8], const Vector3f& forward, const MinMaxAABB& box,
        HalfSpace out[24])
    {
        // Faces are near, far, then the four sides, with corners listed around the quad. An edge
        // holds its two corners followed by the indices of the two faces that share it, so {4, 5,
        // 1, 2} joins corners 4 and 5 between the far face and the first side. Reordering kFaces
        // means renumbering kEdges.
        static const int kFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6},
            {3, 0, 4, 7}};
        static const int kEdges[12][4] = {{0, 1, 0, 2}, {1, 2, 0, 3}, {2, 3, 0, 4}, {3, 0, 0, 5}, {4, 5, 1, 2},
            {5, 6, 1, 3}, {6, 7, 1, 4}, {7, 4, 1, 5}, {0, 4, 2, 5}, {1, 5, 2, 3}, {2, 6, 3, 4}, {3, 7, 4, 5}};
        // The mean of the corners lies inside the convex slice, which makes it a usable reference
        // point for orienting the planes.
        Vector3f centre(0, 0, 0);
        for (int i = 0; i < 8; ++i)
            centre += corners[i];
        centre = centre * 0.125f;
        HalfSpace faces[6];
        bool kept[6];
        int count = 0;
        for (int f = 0; f < 6; ++f)
        {
            const Vector3f& a = corners[kFaces[f][0]];
            Vector3f n = Cross(corners[kFaces[f][1]] - a, corners[kFaces[f][3]] - a);
            // If the first two corners coincide, the first product is zero; the diagonal to the
            // third corner then supplies the normal.
            if (SqrMagnitude(n) < 1e-20f)
                n = Cross(corners[kFaces[f][2]] - a, corners[kFaces[f][3]] - a);
            faces[f] = PlaneThrough(a, n, centre);
            // An inward normal along the light's travel: the face looks towards the light and the
            // sweep passes through it.
            kept[f] = Dot(faces[f].normal, forward) <= 0.0f;
            if (kept[f])
                out[count++] = faces[f];
        }
        // An edge between a kept and a dropped face lies on the outline seen from the light. The
        // sweep drags it along the light, so the side plane there holds both the edge and
        // `forward`.
        for (const int* e : kEdges)
            if (kept[e[2]] != kept[e[3]])
            {
                const Vector3f n = Cross(corners[e[1]] - corners[e[0]], forward);
                // An edge that runs along the light sweeps out a line, not a plane, and adds
                // nothing.
                if (SqrMagnitude(n) > 1e-20f)
                    out[count++] = PlaneThrough(corners[e[0]], n, centre - forward * 1e4f);
            }
        // The swept slice is open towards the light. The box closes it: x >= min becomes normal +x
        // with distance -min, and x <= max becomes normal -x with distance max.
        for (int axis = 0; axis < 3; ++axis)
        {
            Vector3f n(0, 0, 0);
            n[axis] = 1.0f;
            out[count++] = HalfSpace{n, -box.m_Min[axis]};
            out[count++] = HalfSpace{-n, box.m_Max[axis]};
        }
        return count;
    }

    // The vertices of the intersection of the half-spaces: every triple of planes meeting in one
    // point that lies inside all of them.
    int HalfSpaceVertices(const HalfSpace* planes, int count, dynamic_array<Vector3f>& out)
    {
        // Tries every triple, which for the full 24 planes is 2024 candidates, each tested against
        // the planes. That is affordable for the small counts used here but grows with the fourth
        // power of the count.
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j)
                for (int k = j + 1; k < count; ++k)
                {
                    const Vector3f& a = planes[i].normal;
                    const Vector3f& b = planes[j].normal;
                    const Vector3f& c = planes[k].normal;
                    const Vector3f bc = Cross(b, c);
                    const float det = Dot(a, bc);
                    // A determinant near zero means the three planes have no single common point,
                    // for example because two of them are parallel.
                    if (std::fabs(det) < 1e-6f)
                        continue;
                    // Cramer's rule for the three equations Dot(normal, p) = -distance.
                    const Vector3f p = (bc * -planes[i].distance + Cross(c, a) * -planes[j].distance +
                                           Cross(a, b) * -planes[k].distance) *
                        (1.0f / det);
                    bool inside = true;
                    // The point lies on three of the tested planes, where rounding can make Eval
                    // slightly negative, so an exact test would lose real vertices. The tolerance
                    // grows with the distance from the origin, as float error does: 0.001 at the
                    // origin, about 1 at 999 units.
                    for (int m = 0; m < count && inside; ++m)
                        inside = planes[m].Eval(p) >= -1e-3f * (1.0f + Magnitude(p));
                    if (inside)
                        out.push_back(p);
                }
        // Points are appended without clearing `out`, so it must arrive empty for the count to
        // mean this call. A vertex where more than three planes meet appears several times, which
        // does not matter to a bounding box.
        return int(out.size());
    }

    // Leaves defined matrices behind, not just a cleared flag: RunPrepareShadowMapJob passes
    // cascade 0's lightMatrix to the culling without testing `valid`.
    void InvalidateCascade(ShadowCascadeData& cascade)
    {
        cascade.valid = false;
        cascade.lightMatrix = Matrix4x4f::identity;
        cascade.projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    }

    // Close fit: the light-space box of the slice swept along the light and clipped by the receivers.
    bool CloseFitBox(const Vector3f corners[8], const Vector3f axes[3], const Vector3f& lightPos,
        const MinMaxAABB& receivers, MinMaxAABB& out)
    {
        // 24 is the most SweptSliceHalfSpaces can write: 6 slice faces, 12 edges and 6 box faces.
        HalfSpace planes[24];
        const int count = SweptSliceHalfSpaces(corners, axes[2], receivers, planes);
        dynamic_array<Vector3f> points(kMemTempAlloc);
        // No vertex means the swept slice does not meet the receivers' box, so nothing in this
        // cascade can show a shadow and it stays invalid.
        if (HalfSpaceVertices(planes, count, points) == 0)
            return false;
        out = MinMaxAABB();
        for (const Vector3f& p : points)
        {
            // The box is measured along the light's axes relative to lightPos; FinishCascade adds
            // lightPos back, so both must be given the same point and axes.
            const Vector3f d = p - lightPos;
            out.Encapsulate(Vector3f(Dot(d, axes[0]), Dot(d, axes[1]), Dot(d, axes[2])));
        }
        return true;
    }

    // Finds the factor for the shadow distance at which the frustum's far corners touch the
    // culling sphere. In units of that distance the sphere is centred f along the view with radius
    // 1 - f, and a corner at depth s has squared length g * s^2, so s solves g * s^2 - 2 * f * s -
    // (1 - 2 * f) = 0. For f = 0.4 and g = 1.5 this gives (0.4 + sqrt(0.46)) / 1.5, about 0.72.
    // Every fallback returns 1, which leaves the distance unscaled.
    float StableRangeScale(const ShadowMapJobHeader& header)
    {
        Matrix4x4f inverse;
        if (!InvertMatrix4x4Full(header.stableFitMatrices[1], inverse))
            return 1.0f;
        // The homogeneous w of the unprojected corner (1, 1, 1). MultiplyPoint3 does not divide by
        // it, so the division happens below, and a w near zero has to be ruled out first.
        const float e = inverse.Get(3, 0) + inverse.Get(3, 1) + inverse.Get(3, 2) + inverse.Get(3, 3);
        if (std::fabs(e) <= 1e-7f)
            return 1.0f;
        const ShadowCullData& data = header.cullData;
        const Vector3f corner = inverse.MultiplyPoint3(Vector3f(1, 1, 1));
        // How far the corner is from the camera relative to the far plane's depth: 1 straight
        // ahead, and larger the wider the view is.
        const float g0 = Magnitude(corner) / e / data.projectionFar;
        const float g = g0 * g0;
        const float f = GetShadowCullingSphereOffset(data.orthographic, data.fieldOfView, 0.4f);
        return g > 0.0f ? (f + std::sqrt(f * f + g * (1.0f - 2.0f * f))) / g : 1.0f;
    }

    // The light-space box of one cascade; false leaves the cascade invalid.
    bool FitCascadeBox(ShadowMapJobHeader& header, ShadowCascadeData& cascade, float t0, float t1,
        const Vector3f axes[3], const Vector3f& lightPos, MinMaxAABB& box)
    {
        const ShadowCullData& data = header.cullData;
        const bool stable = header.shadowProjection == 1;
        Matrix4x4f clipToWorld = data.cameraMatrices[1];
        if (stable)
            InvertMatrix4x4Full(header.stableFitMatrices[0], clipToWorld);
        Vector3f corners[8];
        FrustumSliceCorners(clipToWorld, t0, t1, corners);
        // Close fit leaves the sphere fields alone; from here on the code serves stable fit.
        if (!stable)
            return CloseFitBox(corners, axes, lightPos, header.receiverBounds, box);
        // The slice's smallest bounding sphere.
        Vector3f centre;
        float r = 0.0f;
        CalculateFrustumSliceBoundingSphere(corners, centre, r);
        const Vector3f viewCentre = data.cameraMatrices[2].MultiplyPoint3(centre);
        // The sphere reaches past the end of the slice, so the cascade's far split moves out to
        // the sphere's far side, without passing the shadow distance. A centre at depth 15 with
        // radius 8 gives 23, cut to 20 if shadows end there. fabs removes the sign of the
        // view-space z.
        cascade.splitFar = std::min(data.shadowDistance, r + std::fabs(viewCentre.z));
        cascade.sphereCenter = centre;
        cascade.sphereRadius = r;
        const Vector3f d = centre - lightPos;
        const Vector3f c(Dot(d, axes[0]), Dot(d, axes[1]), Dot(d, axes[2]));
        // A cube around the sphere has the same size whichever way the camera or the light turns.
        // The texel size therefore stays constant, and with the snapping in FinishCascade shadow
        // edges do not crawl as the camera moves.
        box = MinMaxAABB(c - Vector3f(r, r, r), c + Vector3f(r, r, r));
        return true;
    }

    // Turns a light-space box into the cascade's matrices. SetupAtlas must have run before,
    // because the texel size comes from the tile's size, and the header's reversedDepth,
    // depthScale and depthOffset must be set.
    void FinishCascade(ShadowMapJobHeader& header, ShadowCascadeData& cascade, const MinMaxAABB& box,
        const Vector3f axes[3], const Vector3f& lightPos)
    {
        const ShadowAtlas& atlas = header.atlas;
        float w = box.m_Max.x - box.m_Min.x;
        float h = box.m_Max.y - box.m_Min.y;
        const float d = box.m_Max.z - box.m_Min.z;
        if (atlas.cascadeCount > 1)
        {
            // With several tiles in one map, the box is widened by about ten texels, five on a
            // side. This keeps the fitted area off the tile's border, where filtering would pick
            // up the neighbouring cascade.
            w += 10.0f * w / float(std::max(atlas.cascadeWidth, 1));
            h += 10.0f * h / float(std::max(atlas.cascadeHeight, 1));
        }
        cascade.texelSizeX = w / float(std::max(atlas.cascadeWidth, 1));
        cascade.texelSizeY = h / float(std::max(atlas.cascadeHeight, 1));
        const Vector3f localCentre = (box.m_Min + box.m_Max) * 0.5f;
        Vector3f centre = lightPos + axes[0] * localCentre.x + axes[1] * localCentre.y + axes[2] * localCentre.z;
        // A box without width or height has a texel size of zero, and fmod by zero would put NaN
        // into the matrices.
        if (cascade.texelSizeX > 0.0f && cascade.texelSizeY > 0.0f)
        {
            // Snaps the centre to whole texels along the light's x and y axes, so the same world
            // point keeps falling on the same texel position while the view moves. At 10.3 with a
            // texel of 0.25 the remainder is 0.05 and the centre moves to 10.25. Double precision
            // keeps the remainder usable far from the origin.
            const double sx = std::fmod(double(Dot(centre, axes[0])), double(cascade.texelSizeX));
            const double sy = std::fmod(double(Dot(centre, axes[1])), double(cascade.texelSizeY));
            centre = centre - axes[0] * float(sx) - axes[1] * float(sy);
        }
        // The light stands 0.6 * d before the centre, so the box spans depths 0.1 * d to 1.1 * d,
        // and the planes below at 0.05 * d and 1.15 * d leave a small margin. For d = 100 the box
        // runs from 10 to 110 between planes at 5 and 115.
        const Vector3f position = centre - axes[2] * (d * 0.5f * 1.2f);
        cascade.lightMatrix = MatrixFromAxes(axes[0], axes[1], axes[2], position);
        cascade.farPlane = 2.3f * d * 0.5f;
        // The offset pulls the near plane back towards the light, to take in casters in front of
        // the box. The result may be negative, which an orthographic projection allows.
        cascade.nearPlane = 0.1f * d * 0.5f - 10.0f * std::max(header.nearPlaneOffset, 0.0f);
        cascade.projection.SetOrtho(-w * 0.5f, w * 0.5f, -h * 0.5f, h * 0.5f, cascade.nearPlane, cascade.farPlane);
        // The light looks along its +z axis while the projection expects a view looking down -z,
        // so the z axis is reversed before inverting.
        Matrix4x4f flipped = cascade.lightMatrix;
        for (int r = 0; r < 3; ++r)
            flipped.Get(r, 2) = -flipped.Get(r, 2);
        InvertMatrix3x4(flipped, cascade.viewMatrix);
        MultiplyMatrices4x4(DeviceProjection(cascade.projection, header.reversedDepth), cascade.viewMatrix,
            cascade.deviceViewProjection);
        // Needs the device form of the matrix, since the shadow lookup must produce the same depth
        // that drawing wrote into the map.
        MultiplyMatrices4x4(ClipToTexture(header), cascade.deviceViewProjection, cascade.worldToShadow);
        cascade.valid = true;
    }

    // Lays out one cascade as 1x1, two side by side and four as 2x2; a 2048x1024 map with two
    // cascades has two tiles of 1024x1024.
    void SetupAtlas(ShadowMapJobHeader& header)
    {
        ShadowAtlas& atlas = header.atlas;
        const int32_t count = atlas.cascadeCount;
        atlas.columns = count == 2 || count == 4 ? 2 : 1;
        atlas.rows = count == 4 ? 2 : 1;
        atlas.cascadeWidth = header.width / atlas.columns;
        atlas.cascadeHeight = header.height / atlas.rows;
    }

    // The cascades that get a tile of the atlas: a count without a layout of its own (3) fits one.
    int32_t FittedCascadeCount(const ShadowAtlas& atlas)
    {
        // Four cascades give 4 and two give 2, while three meet a 1x1 layout and give 1. The clamp
        // also keeps the result within the four-element cascade arrays.
        return std::clamp(std::min(atlas.cascadeCount, atlas.columns * atlas.rows), 0, 4);
    }
}

ShadowMapJobHeader::ShadowMapJobHeader(MemLabelId label, SharedLightData* sharedLight)
    : GfxDeviceAsyncCommand::Arg(label)
    , light(sharedLight)
    , casterRanges(label)
    , splitMasks(label)
    , casterParts(label)
    , nodes(label)
{
    // The job reads the light through this pointer, so the header holds a reference until it is
    // destroyed.
    if (light != nullptr)
        light->AddRef();
    for (Vector4f& sphere : cascadeSpheres)
        sphere = Vector4f(0, 0, 0, -kShadowBoundsInfinity);
}

ShadowMapJobHeader::~ShadowMapJobHeader()
{
    // The job writes into this object, so it must have ended before any member is torn down.
    SyncFence(fence);
    nodes.Clear();
    if (light != nullptr)
        light->Release();
}

PersistentShadowMaps* PersistentShadowMaps::Create()
{
    return LUDEX_NEW(PersistentShadowMaps, kMemShadow)();
}

void PersistentShadowMaps::Destroy(PersistentShadowMaps* maps)
{
    LUDEX_DELETE(maps, kMemShadow);
}

// Returns the buffers to the render buffer manager before dropping the entries, because an entry
// holds a plain pointer that does not release its map.
void PersistentShadowMaps::Clear(PersistentShadowMaps& maps)
{
    for (auto& [key, entry] : maps.m_Entries)
        if (entry.shadowMap != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(entry.shadowMap);
    maps.m_Entries.clear();
}

// Returns null for an unknown light. The pointer refers to the stored entry, so it must not be
// used after Forget or Clear removes that entry.
const PersistentShadowMapEntry* PersistentShadowMaps::Find(const PersistentShadowMaps& maps, int32_t lightKey)
{
    const auto it = maps.m_Entries.find(lightKey);
    return it != maps.m_Entries.end() ? &it->second : nullptr;
}

// emplace leaves an existing entry with the same key in place, so replacing a light's map takes a
// Forget first.
void PersistentShadowMaps::Store(PersistentShadowMaps& maps, const PersistentShadowMapEntry& entry, int32_t lightKey)
{
    maps.m_Entries.emplace(lightKey, entry);
}

// Removes the entry without releasing its buffer, unlike Clear; whoever calls this remains
// responsible for the map.
void PersistentShadowMaps::Forget(PersistentShadowMaps& maps, int32_t lightKey)
{
    maps.m_Entries.erase(lightKey);
}

// Copies the values SetCascadedShadowBuiltins takes, so the map can still be sampled after the
// header is gone. The job fills most of them, so its fence must be synced before this call.
PersistentShadowMapEntry MakePersistentShadowMapEntry(const ShadowMapJobHeader& header, RenderTexture* map)
{
    PersistentShadowMapEntry entry;
    entry.shadowMap = map;
    for (int i = 0; i < 4; ++i)
    {
        entry.worldToShadow[i] = header.cascades[i].worldToShadow;
        entry.cascadeSpheres[i] = header.cascadeSpheres[i];
    }
    for (int i = 0; i < 5; ++i)
        entry.splitDistances[i] = header.splitDistances[i];
    entry.cascadeCount = header.atlas.cascadeCount;
    return entry;
}

// A custom resolution is bounded by the device limit alone; otherwise a cap by light type applies,
// halved on devices with less video memory. The shift matters to directional lights only, where
// shift 0 doubles the cap: with ample memory 4096 at shift 0 and 2048 otherwise.
int32_t GetShadowMapMaxSize(int32_t lightType, int32_t customResolution, int32_t resolutionShift)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t deviceLimit = std::min(caps.maxTextureSize, 16384);
    const int32_t cubeLimit = std::min(caps.maxCubeMapSize, 16384);
    const bool bigMemory = caps.videoMemoryMB >= 480.0f;
    switch (lightType)
    {
        case kLightSpot: return customResolution > 0 ? deviceLimit : std::min(bigMemory ? 2048 : 1024, deviceLimit);
        case kLightDirectional:
            if (customResolution > 0)
                return deviceLimit;
            return std::min(bigMemory ? (resolutionShift == 0 ? 4096 : 2048) : (resolutionShift == 0 ? 2048 : 1024),
                deviceLimit);
        case kLightPoint: return customResolution > 0 ? cubeLimit : std::min(bigMemory ? 1024 : 512, cubeLimit);
        default: return 128;
    }
}

// Sizes the map by how much of the screen the light covers, rounded up to a power of two and
// halved once per shift step. A spot light covering half of a 1920x1080 view in both directions
// has screen = 960, so 1920 rounds to 2048 and shift 1 gives 1024. A directional light there takes
// 3.8 * 1920 = 7296, so 8192, then 4096 at shift 1, before the cap.
int32_t CalculateShadowMapSize(const ShadowCullData& data, int32_t lightType, float rectWidth, float rectHeight,
    int32_t resolutionShift, int32_t customResolution)
{
    if (lightType != kLightSpot && lightType != kLightDirectional && lightType != kLightPoint)
        return 128;
    // Shifting by a negative count or by 32 and more is undefined, so the shift is bounded before
    // use.
    const int32_t shift = std::clamp(resolutionShift, 0, 30);
    const float screen = std::max(rectWidth * data.pixelWidth, rectHeight * data.pixelHeight);
    int32_t base;
    // An explicit resolution ignores both screen coverage and the quality shift, but is still
    // rounded up: 1000 becomes 1024.
    if (customResolution > 0)
        base = NextPow2(customResolution);
    else if (lightType == kLightSpot)
        base = NextPow2(ClampedPixels(2.0f * screen)) >> shift;
    else if (lightType == kLightDirectional)
        base = NextPow2(ClampedPixels(3.8f * float(ClampedPixels(std::max(data.pixelWidth, data.pixelHeight))))) >>
            shift;
    else
        base = NextPow2(ClampedPixels(screen)) >> shift;
    const int32_t lower = lightType == kLightDirectional ? 32 : 16;
    if (base < lower)
        return lower;
    return std::min(base, GetShadowMapMaxSize(lightType, customResolution, shift));
}

// Splits near..far into cascades, as distances and as fractions of the range. With near 0, far
// 100, two cascades and a split of 0.25, the distances are 0, 25, 100, 101 and 102.01. Three
// cascades have no split values of their own, so their fractions stay 1 and the first one covers
// the whole range, matching the single tile it gets.
void CalculateShadowSplits(float nearPlane, float farPlane, int32_t cascadeCount, float split2, const float split4[3],
    float distances[5], float fractions[5])
{
    const int32_t count = std::clamp(cascadeCount, 1, 4);
    fractions[0] = 0.0f;
    for (int i = 1; i < 5; ++i)
        fractions[i] = 1.0f;
    if (count == 4)
        for (int i = 0; i < 3; ++i)
            fractions[i + 1] = split4[i];
    else if (count == 2)
        fractions[1] = split2;
    fractions[count] = 1.0f;
    distances[0] = nearPlane;
    // The last distance is set to farPlane itself, so rounding cannot leave a gap before the end.
    for (int i = 1; i <= count; ++i)
        distances[i] = i == count ? farPlane : nearPlane + (farPlane - nearPlane) * fractions[i];
    // Unused entries continue 1% further each, which keeps the list rising and puts those cascades
    // beyond the end of the shadows.
    for (int i = count + 1; i < 5; ++i)
    {
        distances[i] = distances[i - 1] * 1.01f;
        fractions[i] = fractions[i - 1] * 1.01f;
    }
}

// Fits the cascades that have a tile of the atlas. `fittingBox` decides whether there is anything
// to fit, while the cascade boxes come from the camera slices. The light copy is not used here,
// but cullData and the split fractions must be filled.
void FitDirectionalCascades(ShadowMapJobHeader& header, const MinMaxAABB& fittingBox)
{
    SetupAtlas(header);
    const ShadowCullData& data = header.cullData;
    const SharedLightData& light = *header.light;
    // Normalizing removes the light object's scale, which would otherwise distort the distances
    // measured along the axes.
    const Vector3f axes[3] = {NormalizeSafe(Column(light.localToWorld, 0)),
        NormalizeSafe(Column(light.localToWorld, 1)), NormalizeSafe(Column(light.localToWorld, 2))};
    const Vector3f c = (fittingBox.m_Min + fittingBox.m_Max) * 0.5f;
    const float rho = Magnitude(fittingBox.m_Max - fittingBox.m_Min) * 0.5f;
    const float s = header.shadowProjection == 1 ? StableRangeScale(header) : 1.0f;
    const float range = data.projectionFar - data.projectionNear;
    // The split fractions are relative to the shadow distance, the slice corners to the camera's
    // full depth range; `a` converts between them. With near 0, far 1000 and a distance of 100, a
    // is 0.1, so a fraction of 0.25 becomes t = 0.025, a depth of 25. An empty range gives 0,
    // which leaves the cascades invalid.
    const float a = range > 0.0f ? (s * data.shadowDistance - data.projectionNear) / range : 0.0f;
    // An origin for the light-space boxes, not the light's final position, which FinishCascade
    // derives for itself.
    const Vector3f lightPos = c - axes[2] * (rho * 1.2f);
    const int32_t fitted = FittedCascadeCount(header.atlas);
    for (int32_t k = 0; k < fitted; ++k)
    {
        ShadowCascadeData& cascade = header.cascades[k];
        cascade.worldToShadow = Matrix4x4f::identity;
        cascade.sphereCenter = Vector3f(0, 0, 0);
        cascade.sphereRadius = -1e9f;
        InvalidateCascade(cascade);
        if (HasVolume(fittingBox) && a > 1e-5f)
        {
            const float t0 = a * header.splitFractions[k];
            const float t1 = a * header.splitFractions[k + 1];
            cascade.splitNear = data.projectionNear + range * t0;
            cascade.splitFar = data.projectionNear + range * t1;
            MinMaxAABB box;
            // Stable fit replaces the splitFar set above with the sphere's reach, so the call has
            // to come after the assignment.
            if (FitCascadeBox(header, cascade, t0, t1, axes, lightPos, box))
                FinishCascade(header, cascade, box, axes, lightPos);
        }
        // An invalid or close-fit cascade keeps the -1e9 radius: its squared radius is 1e18.
        header.cascadeSpheres[k] = Vector4f(cascade.sphereCenter.x, cascade.sphereCenter.y, cascade.sphereCenter.z,
            cascade.sphereRadius * cascade.sphereRadius);
    }
}

void FitPointLightFaces(ShadowMapJobHeader& header)
{
    // The rows of the world-to-view rotations, for faces looking along +x, -x, +y, -y, +z and -z.
    // A view looks down its own -z, so the third row is the opposite of the looking direction:
    // {-1, 0, 0} for the +x face.
    static const float kRows[6][3][3] = {{{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
    const ShadowLightCopy& light = header.lightCopy;
    // The near plane is 1% of the range but at most 0.1, unless the light asks for more: a range
    // of 5 gives 0.05 and a range of 50 gives 0.1.
    const float nearPlane = std::max(light.shadowNearPlane, std::min(0.1f, 0.01f * light.range));
    for (int f = 0; f < 6; ++f)
    {
        Matrix4x4f rotation = Matrix4x4f::identity;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                rotation.Get(r, c) = kRows[f][r][c];
        Matrix4x4f translation;
        translation.SetTranslate(-light.position);
        // The world is moved to the light first and rotated afterwards; the other order would
        // rotate the light's position as well.
        MultiplyMatrices4x4(rotation, translation, header.faceViews[f]);
        // Six square 90 degree frusta cover every direction without overlap. The extra 1% of depth
        // keeps receivers at the very edge of the range inside the far plane.
        header.faceProjections[f].SetPerspective(90.0f, 1.0f, nearPlane, 1.01f * light.range);
    }
}

// Fits a single frustum into cascade 0, for any light that is neither directional nor point.
// lightCopy must be filled before, as range and near plane come from there.
void FitSpotLight(ShadowMapJobHeader& header)
{
    const SharedLightData& light = *header.light;
    const ShadowLightCopy& copy = header.lightCopy;
    ShadowCascadeData& cascade = header.cascades[0];
    // The light's local +z is its forward direction; mirroring z makes it the -z a view looks
    // along.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    MultiplyMatrices4x4(flip, light.worldToLocal, cascade.viewMatrix);
    cascade.nearPlane = std::max(copy.shadowNearPlane, std::min(0.01f * copy.range, 0.1f));
    cascade.farPlane = copy.range;
    cascade.projection.SetPerspectiveCotan(light.spotCotangent, cascade.nearPlane, cascade.farPlane);
    MultiplyMatrices4x4(DeviceProjection(cascade.projection, header.reversedDepth), cascade.viewMatrix,
        cascade.deviceViewProjection);
    MultiplyMatrices4x4(ClipToTexture(header), cascade.deviceViewProjection, cascade.worldToShadow);
    cascade.lightMatrix = light.localToWorld;
    cascade.valid = true;
    // Mirrors the result into face 0, with the projection before the device's depth reversal.
    header.faceViews[0] = cascade.viewMatrix;
    header.faceProjections[0] = cascade.projection;
}

// Appends one part for each material slot that has a usable shadow caster pass, and a range
// [first, end) that ties them to the node. A node without such a slot adds no range, which is what
// RunPrepareShadowMapJob checks to skip it.
void CollectShadowCasterParts(ShadowMapJobHeader& header, int32_t nodeIndex, const RenderNode& node)
{
    if (node.materials == nullptr)
        return;
    const int32_t first = int32_t(header.casterParts.size());
    const ShadowCullData& data = header.cullData;
    for (int32_t i = 0; i < node.materialCount; ++i)
    {
        const SharedMaterialData* material = node.materials[i].sharedMaterialData;
        Shader* shader = material != nullptr ? material->shader : nullptr;
        if (shader == nullptr)
            continue;
        // The lookup needs the material's own shader, so it comes before the swap below. After the
        // swap the index and the pass refer to the replacement shader.
        const int subShader = GetReplacementSubShaderIndex(shader, data.replacementShader, data.replacementTag,
            *material);
        if (data.replacementShader != nullptr)
            shader = data.replacementShader;
        int passIndex = 0;
        if (subShader < 0 || shader->GetShadowCasterPassToUse(subShader, passIndex) == nullptr)
            continue;
        int32_t subMesh = int32_t(node.staticBatchFirstSubMesh) + i;
        // Material slots beyond the node's last sub-mesh draw that last one again: with first 4
        // and count 2, slots 0, 1 and 2 map to sub-meshes 4, 5 and 5. A count of zero means no
        // such limit.
        if (node.staticBatchSubMeshCount != 0 && uint32_t(i) >= node.staticBatchSubMeshCount)
            subMesh = int32_t(node.staticBatchFirstSubMesh) + node.staticBatchSubMeshCount - 1;
        header.casterParts.push_back(ShadowCasterPart{subMesh, subShader, shader, material});
    }
    const int32_t end = int32_t(header.casterParts.size());
    if (end > first)
        header.casterRanges.push_back(ShadowCasterRange{nodeIndex, first, end});
}

// Does the work that may run on a job thread. The order matters: the light copy feeds the fitting,
// the parts decide whether anything is fitted, and the culling needs the fitted matrices.
void RunPrepareShadowMapJob(ShadowMapJobHeader& header)
{
    const SharedLightData& light = *header.light;
    ShadowLightCopy& copy = header.lightCopy;
    copy.type = light.m_Type;
    // Area lights use their bounding radius in place of the plain range.
    copy.range = (light.m_Type == kLightRectangle || light.m_Type == kLightDisc) ? light.boundingRadius : light.m_Range;
    copy.shadowType = light.m_Shadows.m_Type;
    copy.bias = light.m_Shadows.m_Bias;
    copy.normalBias = light.m_Shadows.m_NormalBias;
    copy.shadowNearPlane = light.m_Shadows.m_NearPlane;
    copy.position = light.GetPosition();
    copy.forward = light.GetForward();

    const bool directional = copy.type == kLightDirectional;
    MinMaxAABB inside, outside;
    dynamic_array<AABB> bounds(kMemTempJobAlloc);
    for (size_t n = 0; n < header.nodes.size(); ++n)
    {
        const RenderNode& node = header.nodes[n];
        const size_t before = header.casterRanges.size();
        CollectShadowCasterParts(header, int32_t(n), node);
        if (header.casterRanges.size() == before)
            continue;
        // Added only for nodes that got a range, so bounds, casterRanges and splitMasks share one
        // index. Adding bounds for skipped nodes would give casters each other's masks.
        bounds.push_back(node.worldAABB);
        const MinMaxAABB box(node.worldAABB.GetMin(), node.worldAABB.GetMax());
        // A directional light keeps casters in view apart from those that merely throw shadows
        // into it; for other lights every caster counts as inside.
        if (!directional || IsAABBVisibleToPlanes(node.worldAABB, header.cullData.frustumPlanesA, 6))
            inside.Encapsulate(box);
        else
            outside.Encapsulate(box);
    }
    MinMaxAABB fitting = inside;
    // Casters outside the view define the box only when none is inside it.
    if (!HasVolume(inside))
        fitting.Encapsulate(outside);

    for (ShadowCascadeData& cascade : header.cascades)
    {
        cascade.worldToShadow = Matrix4x4f::identity;
        // Starts with a matrix that sends every position to texture coordinate 0 at the near end
        // of the depth range, which is 0, or 1 with reversed depth. Cascades that are never fitted
        // keep it.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                cascade.worldToShadow.Get(r, c) = (r == 3 && c == 3) ? 1.0f : 0.0f;
        if (header.reversedDepth)
            cascade.worldToShadow.Get(2, 3) = 1.0f;
    }
    if (header.casterParts.empty())
        return;
    // Bit 0 stands for the first split. A spot light has no other and keeps this value; for
    // directional and point lights the culling functions receive the array.
    header.splitMasks.resize_initialized(header.casterRanges.size(), uint8_t(1));
    if (directional)
    {
        FitDirectionalCascades(header, fitting);
        ShadowCascadeInfo infos[4];
        for (int k = 0; k < 4; ++k)
        {
            const ShadowCascadeData& cascade = header.cascades[k];
            infos[k] = ShadowCascadeInfo{cascade.valid, cascade.sphereCenter, cascade.sphereRadius, cascade.splitNear,
                cascade.splitFar};
        }
        const ShadowAtlas& atlas = header.atlas;
        const int32_t fitted = FittedCascadeCount(atlas);
        CullDirectionalCascades(header.splitMasks.data(), bounds.data(), int32_t(bounds.size()), infos, fitted,
            header.cascades[0].lightMatrix, header.cullData, header.shadowProjection);
        for (int32_t k = 0; k < fitted; ++k)
        {
            ShadowCascadeData& cascade = header.cascades[k];
            if (!cascade.valid)
                continue;
            // Tiles fill row by row: in a 2x2 atlas cascade 3 gets column 1, row 1, so its
            // coordinates are halved and shifted by 0.5 on both axes. Only worldToShadow changes;
            // deviceViewProjection still covers the full clip range.
            const int32_t column = k % atlas.columns, row = k / atlas.columns;
            Matrix4x4f tile = Matrix4x4f::identity;
            tile.Get(0, 0) = 1.0f / float(atlas.columns);
            tile.Get(1, 1) = 1.0f / float(atlas.rows);
            tile.Get(0, 3) = float(column) / float(atlas.columns);
            tile.Get(1, 3) = float(row) / float(atlas.rows);
            MultiplyMatrices4x4(tile, cascade.worldToShadow, cascade.worldToShadow);
        }
    }
    else if (copy.type == kLightPoint)
    {
        // The culling tests against the face matrices, so they have to be built first.
        FitPointLightFaces(header);
        CullPointLightFaces(header.splitMasks.data(), bounds.data(), int32_t(bounds.size()), header.faceProjections,
            header.faceViews, &header.cullData);
    }
    else
        FitSpotLight(header);
}

namespace
{
    // Drops the job's reference as it ends: the caller waits for the fence before its own release, so the header
    // is freed in the frame that made it (a release job of its own could run frames later, as nothing waits on it).
    void PrepareShadowMapJob(void* userData)
    {
        auto* header = static_cast<ShadowMapJobHeader*>(userData);
        RunPrepareShadowMapJob(*header);
        // The caller must still hold its reference here. If this were the last one, the destructor
        // would wait on the fence of the job it is running in.
        header->Release();
    }

    // The header's format by light type; false when no renderable format fits.
    bool SelectShadowMapFormat(ShadowMapJobHeader& header, int32_t lightType)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        auto renderable = [&caps](int32_t format) {
            return caps.IsFormatSupported(GraphicsFormat(format), kUsageRender);
        };
        header.isCube = lightType == kLightPoint;
        // A 2D map uses a comparison-sampled depth format where the device has shadow samplers and
        // a plain depth format elsewhere, so this path does not fail.
        if (!header.isCube)
        {
            header.graphicsFormat = caps.hasShadowSamplers ? kFormatShadowAuto : kFormatDepthAuto;
            return true;
        }
        if (caps.hasShadowSamplers && caps.hasDepthCubemaps)
        {
            header.graphicsFormat = kFormatShadowAuto;
            return true;
        }
        if (caps.prefersRGBA8ShadowCubemaps)
        {
            header.graphicsFormat = 8;
            return renderable(8);
        }
        // Tries the formats in order of preference and takes the first that can be rendered to.
        for (int32_t format : {49, 50, 45})
            if (renderable(format))
            {
                header.graphicsFormat = format;
                return true;
            }
        return false;
    }

    // The context was opened on the header's nodes, so it has to be ended before the release can
    // free them.
    void DestroyHeader(ShadowMapJobHeader* header, RenderNodeQueuePrepareContext* context)
    {
        if (context != nullptr)
            EndPrepareRenderNodeQueue(context);
        header->Release();
    }
}

static ShadowMapJobHeader* StartShadowMapJob(CullResults& results, const ActiveLight& active,
    const MinMaxAABB& receiverBounds);

// Returns null when the light gets no shadow map: no receivers, no shadow record, no casters, or
// no fitting format. Otherwise the caller owns one reference and must sync the header's fence
// before reading job results or releasing it.
ShadowMapJobHeader* PrepareShadowMap(CullResults& results, const ActiveLight& active, const MinMaxAABB& receiverBounds)
{
    if (IsEmptyBox(receiverBounds) || active.light == nullptr || active.shadowRecordIndex < 0 ||
        size_t(active.shadowRecordIndex) >= results.shadowedLights.size() || results.shadowCullData == nullptr)
        return nullptr;
    DeferredMarkerScope marker(s_PrepareShadowMapMarker, GetGfxDevice());
    return StartShadowMapJob(results, active, receiverBounds);
}

static ShadowMapJobHeader* StartShadowMapJob(CullResults& results, const ActiveLight& active,
    const MinMaxAABB& receiverBounds)
{
    ShadowedLight& record = results.shadowedLights[size_t(active.shadowRecordIndex)];
    // Both fences are waited for before the record's planes and caster lists are read.
    SyncFence(record.fence);
    SyncFence(results.shadowCasterCullingFence);
    // The batch renderer groups cull their instances against the light's caster planes, a directional
    // light's too: with the camera's culling output its casters outside the view would cast nothing.
    if (record.batchRendererGroupContext == nullptr)
        record.batchRendererGroupContext = CullBatchRendererGroups(record.splitPlaneCount, record.splitPlanes,
            &results.lodParameters, results.sceneCullParameters.sceneCullingMask);
    if (record.batchRendererGroupContext != nullptr)
        SyncBatchRendererGroupFences(*record.batchRendererGroupContext);
    if (record.casterIndexLists != nullptr)
        GlobalCallbacks::Get().afterCulling.Invoke(*record.casterIndexLists, results.sceneCullParameters.renderers);
    // Renderers the callbacks moved are drawn into the map where they now are.
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    if (record.casterIndexLists != nullptr)
        InvokeShadowCasterCullingCallbacks(*record.casterIndexLists, *results.shadowCullData, *active.light);

    const SharedLightData& light = *active.light;
    const QualitySettings* qualitySettings = GetQualitySettingsPtr();
    const QualitySetting quality = qualitySettings != nullptr ? qualitySettings->GetCurrent() : QualitySetting();
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const bool cascaded = settings != nullptr && settings->GetActiveTierSettings().useCascadedShadowMaps;
    const bool prefer32 = settings != nullptr && settings->GetActiveTierSettings().prefer32BitShadowMaps;

    ShadowMapJobHeader* header = LUDEX_NEW(ShadowMapJobHeader, kMemTempJobAlloc)(kMemTempJobAlloc, active.light);
    header->receiverBounds = receiverBounds;
    // A light set to -1 takes the resolution level from the quality settings. Level 3 gives shift
    // 0, the full size, and level 0 gives shift 3, an eighth of it.
    header->resolutionShift = 3 -
        (light.m_Shadows.m_Resolution == -1 ? quality.shadowResolution : light.m_Shadows.m_Resolution);
    header->customResolution = light.m_Shadows.m_CustomResolution;
    // Copied by value, since the split planes may be replaced for this light below and the shared
    // data must stay as it is for the others.
    header->cullData = *results.shadowCullData;
    // A spot light's one split culls by the light's own caster planes (its frustum).
    if (light.m_Type != kLightDirectional && light.m_Type != kLightPoint)
    {
        const int32_t count = std::clamp(record.splitPlaneCount, 0, kMaxShadowCasterPlanes);
        std::copy(record.splitPlanes, record.splitPlanes + count, header->cullData.splitPlanes[0]);
        header->cullData.splitPlaneCounts[0] = count;
    }
    header->cullResults = &results;
    const ShadowCullData& data = header->cullData;
    // Cascades serve a directional light seen by a perspective camera; every other combination
    // uses one split.
    const bool single = light.m_Type != kLightDirectional || data.orthographic;
    header->atlas.cascadeCount = single ? 1 : (cascaded ? std::clamp(quality.shadowCascades, 1, 4) : 1);
    const float split4[3] = {quality.shadowCascade4Split.x, quality.shadowCascade4Split.y,
        quality.shadowCascade4Split.z};
    CalculateShadowSplits(data.nearClipPlane, data.shadowDistance, header->atlas.cascadeCount,
        quality.shadowCascade2Split, split4, header->splitDistances, header->splitFractions);
    header->shadowProjection = quality.shadowProjection;
    if (header->shadowProjection == 1)
    {
        header->stableFitMatrices[0] = data.cameraMatrices[3];
        header->stableFitMatrices[1] = data.cameraProjection;
    }
    header->useCascadedShadowMaps = cascaded;
    header->qualityShadows = quality.shadows;
    header->qualityShadowDistance = quality.shadowDistance;
    header->nearPlaneOffset = quality.shadowNearPlaneOffset;

    // The caster lists (the batch renderer groups' after the scene's) become the header's nodes (the
    // extension list is never prepared here), then the nodes of the results' extra sources.
    dynamic_array<VisibleRendererList> lists(kMemTempAlloc);
    const SceneCullingParameters& scene = results.sceneCullParameters;
    if (record.casterIndexLists != nullptr)
        for (int32_t l = 0; l < record.casterIndexLists->count && l < scene.rendererListCount; ++l)
        {
            const IndexList& list = record.casterIndexLists->visible[l];
            // The skipped list keeps its slot with a size of 0, so the lists after it keep their
            // positions.
            lists.push_back(VisibleRendererList{list.indices, l == kVisibleListNotPrepared ? 0 : list.size,
                scene.renderers[l].nodes});
        }
    RenderNodeQueuePrepareContext* context = BeginPrepareRenderNodeQueue(header->nodes, lists.data(),
        int32_t(lists.size()), scene.lodData, SumRenderNodeSourceCounts(results.extraNodeSources), 0, nullptr,
        record.batchRendererGroupContext);
    if (context == nullptr)
    {
        header->Release();
        return nullptr;
    }
    header->depthFormat = prefer32 ? 2 : 1;
    const LightScreenRect& rect = active.screenRects[0];
    float rectWidth = rect.width, rectHeight = rect.height;
    // Both eyes share one map, so it is sized for the larger of the two screen rectangles.
    if (active.stereo)
    {
        rectWidth = std::max(rectWidth, active.screenRects[1].width);
        rectHeight = std::max(rectHeight, active.screenRects[1].height);
    }
    header->width = header->height = CalculateShadowMapSize(data, light.m_Type, rectWidth, rectHeight,
        header->resolutionShift, header->customResolution);
    // Two cascades lie side by side, so halving the height keeps their tiles square: 2048x1024
    // holds two of 1024x1024.
    if (light.m_Type != kLightPoint && header->atlas.cascadeCount == 2)
        header->height = header->width / 2;
    if (!SelectShadowMapFormat(*header, light.m_Type))
    {
        DestroyHeader(header, context);
        return nullptr;
    }
    // Without the probe-sampling flag the sources get no light-probe context.
    EndPrepareRenderNodeQueue(context, &results.extraNodeSources);
    if (header->nodes.size() == 0)
    {
        header->Release();
        return nullptr;
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The fitting functions read this and the depth scale and offset below, so they must be set
    // before the job starts.
    header->reversedDepth = caps.usesReverseZ;
    // An OpenGL-family device that draws with a 0..w clip depth still maps it through the -1..1
    // window range, so the map holds 0.5 + 0.5 * z of that clip depth.
    if ((caps.isGLES || caps.isDesktopGL) && !caps.keepsGLDepthRange)
    {
        header->depthScale = 0.25f;
        header->depthOffset = 0.75f;
    }
    if (!JobQueueExists())
    {
        RunPrepareShadowMapJob(*header);
        return header;
    }
    // The job's own reference must exist before scheduling, because the job may finish and release
    // it before ScheduleJob returns.
    header->AddRef();
    ScheduleJob(header->fence, &PrepareShadowMapJob, header);
    return header;
}

void SetCascadedShadowBuiltins(const Matrix4x4f worldToShadow[4], int32_t cascadeCount, const float splitDistances[5],
    const Vector4f cascadeSpheres[4], ShaderKeywordSet& keywords)
{
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    // Starts at 1, so the matrix of cascade 0 is not written by this function.
    for (int i = 1; i < 4; ++i)
        builtins.SetMatrixParam(kShadowMatWorldToShadow0 + i, worldToShadow[i]);
    // Near and far are the same list shifted by one, so cascade i covers distances[i] to
    // distances[i + 1]: for 0, 10, 25, 50, 100 cascade 1 covers 10 to 25.
    builtins.SetVectorParam(kShadowVecLightSplitsNear,
        Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]));
    builtins.SetVectorParam(kShadowVecLightSplitsFar,
        Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]));
    for (int i = 0; i < 4; ++i)
        builtins.SetVectorParam(kShadowVecShadowSplitSpheres0 + i, cascadeSpheres[i]);
    // The w components already hold squared radii, so a shader can compare squared distances
    // without a square root.
    builtins.SetVectorParam(kShadowVecShadowSplitSqRadii,
        Vector4f(cascadeSpheres[0].w, cascadeSpheres[1].w, cascadeSpheres[2].w, cascadeSpheres[3].w));
    float scales[4];
    // The length of the first column tells how far one world unit along x moves in shadow space.
    // The ratios below relate cascade 0 to the others. A cascade that was not fitted has a zero
    // column, and the small addend keeps it from causing a division by zero.
    for (int i = 0; i < 4; ++i)
        scales[i] = Magnitude(Column(worldToShadow[i], 0)) + 1e-6f;
    builtins.SetVectorParam(kShadowVecShadowCascadeScales,
        Vector4f(1.0f, scales[0] / scales[1], scales[0] / scales[2], scales[0] / scales[3]));
    if (cascadeCount < 2)
        keywords.Enable(kKeywordShadowsSingleCascade);
    else
        keywords.Disable(kKeywordShadowsSingleCascade);
}

// Walks the keyword ids as one unbroken range, so a shadow keyword has to be declared between
// these two to be cleared here, and an unrelated one must not be.
void DisableShadowKeywords(ShaderKeywordSet& keywords)
{
    for (int k = kKeywordShadowsDepth; k <= kKeywordShadowsSingleCascade; ++k)
        keywords.Disable(k);
}
