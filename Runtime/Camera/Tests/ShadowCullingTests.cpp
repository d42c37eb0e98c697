// Shadow-caster culling on the calling thread: the caster culling planes of a perspective view,
// the caster tests of each light type, caster bounds, and the split of casters among cascades.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/Tests/LightCullingTestSupport.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // A 90-degree view from (0, 0, -10) along +z, near 1, far 30.
    struct PerspectiveView
    {
        Matrix4x4f worldToClip;
        Matrix4x4f clipToWorld;
        Plane planes[6];
        Vector3f position = Vector3f(0, 0, -10);

        PerspectiveView()
        {
            Matrix4x4f projection, view, worldToView;
            projection.SetPerspective(90.0f, 1.0f, 1.0f, 30.0f);
            view.SetTRS(position, Quaternionf(0, 1, 0, 0), Vector3f(1, 1, 1));
            InvertMatrix4x4Full(view, worldToView);
            MultiplyMatrices4x4(projection, worldToView, worldToClip);
            InvertMatrix4x4Full(worldToClip, clipToWorld);
            FrustumPlane extracted[6];
            ExtractFrustumPlanes(worldToClip, extracted);
            for (int i = 0; i < 6; ++i)
                planes[i] = Plane(extracted[i].x, extracted[i].y, extracted[i].z, extracted[i].w);
        }

        std::vector<Vector3f> Corners() const
        {
            std::vector<Vector3f> corners;
            for (int i = 0; i < 8; ++i)
            {
                Vector3f world;
                clipToWorld.PerspectiveMultiplyPoint3(
                    Vector3f(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f), world);
                corners.push_back(world);
            }
            return corners;
        }

        int Planes(int32_t type, const Vector3f& light, Plane* out) const
        {
            const uint8_t skip[6] = {};
            return CalculateShadowCasterCullingPlanes(false, planes, clipToWorld, position, type, light, out, skip,
                1.0f, 1.0f);
        }
    };

    bool SamePlane(const Plane& a, const Plane& b)
    {
        return SqrMagnitude(a.normal - b.normal) < 1e-8f && std::fabs(a.distance - b.distance) < 1e-4f;
    }
}

TEST(ShadowCasterPlanes, EveryPlaneKeepsTheViewInsideAndThereAreNeverMoreThanTen)
{
    const PerspectiveView view;
    const std::vector<Vector3f> corners = view.Corners();
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-40.0f, 40.0f);
    for (int round = 0; round < 400; ++round)
    {
        const bool directional = round % 2 == 0;
        Vector3f light(coordinate(random), coordinate(random), coordinate(random));
        if (directional)
            light = Normalize(light);
        Plane planes[kMaxShadowCasterPlanes + 4];
        const int count = view.Planes(directional ? kLightDirectional : kLightPoint, light, planes);
        ASSERT_LE(count, kMaxShadowCasterPlanes);
        ASSERT_GT(count, 0);
        for (int p = 0; p < count; ++p)
        {
            for (const Vector3f& corner : corners)
                ASSERT_GE(planes[p].GetDistanceToPoint(corner), -1e-2f) << "round " << round << " plane " << p;
            // A point light lies inside every plane: casters between it and the view are kept.
            if (!directional)
            {
                ASSERT_GE(planes[p].GetDistanceToPoint(light), -1e-3f) << "round " << round << " plane " << p;
            }
        }
    }
}

TEST(ShadowCasterPlanes, DirectionalAlongTheViewKeepsTheFarPlaneAndItsFourEdges)
{
    const PerspectiveView view;
    Plane planes[kMaxShadowCasterPlanes];
    ASSERT_EQ(5, view.Planes(kLightDirectional, Vector3f(0, 0, 1), planes));
    EXPECT_TRUE(SamePlane(view.planes[5], planes[0]));
    // The edge planes contain the light direction.
    for (int p = 1; p < 5; ++p)
        EXPECT_NEAR(0.0f, Dot(planes[p].normal, Vector3f(0, 0, 1)), 1e-5f);
    // Parallel to the left plane (within 0.01): no silhouette plane on the left plane's edges, so
    // a direction just off it gives more planes than one on it.
    const Vector3f alongLeft = Normalize(Cross(view.planes[0].normal, Vector3f(0, 1, 0)));
    const int onPlane = view.Planes(kLightDirectional, alongLeft, planes);
    for (int p = 0; p < onPlane; ++p)
        EXPECT_FALSE(SamePlane(view.planes[0], planes[p]));
    const Vector3f offPlane = Normalize(alongLeft - view.planes[0].normal * 0.1f);
    EXPECT_GT(view.Planes(kLightDirectional, offPlane, planes), onPlane);
}

TEST(ShadowCasterPlanes, PointLightNearAFrustumPlane)
{
    const PerspectiveView view;
    const Plane& nearPlane = view.planes[4];
    const Vector3f onNear = Vector3f(0, 0, -10) - nearPlane.normal * nearPlane.GetDistanceToPoint(Vector3f(0, 0, -10));
    struct Case
    {
        float offset;
        bool kept;
        bool moved;
    } cases[] = {{-0.5f, false, false}, {-0.005f, true, true}, {0.005f, true, false}, {2.0f, true, false}};
    for (const Case& c : cases)
    {
        const Vector3f light = onNear + nearPlane.normal * c.offset;
        Plane planes[kMaxShadowCasterPlanes];
        const int count = view.Planes(kLightPoint, light, planes);
        const Plane* found = nullptr;
        for (int p = 0; p < count; ++p)
        {
            if (SqrMagnitude(planes[p].normal - nearPlane.normal) < 1e-8f)
                found = &planes[p];
        }
        ASSERT_EQ(c.kept, found != nullptr) << c.offset;
        if (found == nullptr)
            continue;
        if (c.moved)
            EXPECT_NEAR(0.0f, found->GetDistanceToPoint(light), 1e-5f) << c.offset;
        else
            EXPECT_NEAR(nearPlane.distance, found->distance, 1e-5f) << c.offset;
    }
}

namespace
{
    // One renderer list of casters and the cull results that shadow culling reads.
    struct CasterScene
    {
        std::vector<std::unique_ptr<IntermediateRenderer>> renderers;
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;
        RendererCullData lists[2] = {};
        TestLights lights;

        int32_t Add(const Vector3f& center, uint8_t mode = 1, int32_t layer = 0, bool lightmapped = false)
        {
            renderers.push_back(std::make_unique<IntermediateRenderer>(layer, 0, AABB(center, Vector3f(1, 1, 1))));
            renderers.back()->GetWritableTransformInfo().worldMatrix = Matrix4x4f::identity;
            if (lightmapped)
                renderers.back()->SetLightmapIndexWord(0xFFFF0000u);
            SceneNode node{};
            node.renderer = renderers.back().get();
            node.layer = layer;
            node.shadowCastingMode = mode;
            node.staticIndex = -1;
            nodes.push_back(node);
            bounds.push_back(AABB(center, Vector3f(1, 1, 1)));
            return int32_t(nodes.size()) - 1;
        }

        // Culls the casters of one light with the box view; returns its caster list of list 0.
        std::vector<int32_t> Cull(SharedLightData& light, bool withOcclusion, MinMaxAABB* casterBounds = nullptr)
        {
            CullResults results;
            SetupBoxCasterCullData(results);
            lists[0] = RendererCullData{bounds.data(), nodes.data(), nodes.size()};
            results.sceneCullParameters.renderers = lists;
            results.sceneCullParameters.rendererListCount = 2;
            results.sceneCullParameters.setupShadows = true;
            results.sceneCullParameters.computeCasterBounds = casterBounds != nullptr;
            light.AddRef();
            ActiveLight& active = results.activeLights.lights.emplace_back();
            active.light = &light;
            AppendShadowedLight(results.shadowedLights).visibleLightIndex = 0;
            if (withOcclusion)
                CullShadowCastersWithOcclusion(1, results);
            else
                CullShadowCasters(0, 1, results);
            results.SyncAllFences();
            const ShadowedLight& record = results.shadowedLights[0];
            EXPECT_EQ(0, record.casterIndexLists->visible[1].size);
            if (casterBounds != nullptr)
                *casterBounds = record.casterBounds;
            const IndexList& list = record.casterIndexLists->visible[0];
            return std::vector<int32_t>(list.indices, list.indices + list.size);
        }
    };
}

TEST(ShadowCasterCulling, CasterTestsOfADirectionalLight)
{
    CasterScene scene;
    const int32_t plain = scene.Add(Vector3f(0, 0, 0));
    scene.Add(Vector3f(0, 0, 0), 0);
    const int32_t shadowsOnly = scene.Add(Vector3f(0, 0, 0), 3);
    scene.Add(Vector3f(0, 0, 0), 1, 5);
    const int32_t lightmapped = scene.Add(Vector3f(0, 0, 0), 1, 0, true);
    // Outside the box, and beyond the far plane (z = 10) with the light shining mostly along +z: no
    // shadow can fall back into the view.
    scene.Add(Vector3f(40, 0, 0));
    scene.Add(Vector3f(0, 0, 30));
    // Before the near plane, towards the light: it shadows the view.
    const int32_t upstream = scene.Add(Vector3f(0, 0, -30));
    SharedLightData& light = scene.lights.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f);
    light.m_Shadows.m_Type = 1;
    light.localToWorld.SetTRS(Vector3f(0, 0, 0), Quaternionf(0.1f, -0.15f, 0, 0.98f), Vector3f(1, 1, 1));
    light.m_CullingMask = ~(1u << 5);
    const std::vector<int32_t> expected = {plain, shadowsOnly, lightmapped, upstream};
    EXPECT_EQ(expected, scene.Cull(light, false));
    EXPECT_EQ(expected, scene.Cull(light, true));

    // A fully baked light leaves lightmapped casters to the lightmaps.
    light.m_BakingOutput.isBaked = true;
    light.m_BakingOutput.lightmapBakeType = 2;
    EXPECT_EQ((std::vector<int32_t>{plain, shadowsOnly, upstream}), scene.Cull(light, true));
}

TEST(ShadowCasterCulling, LocalLightsKeepTheCastersInTheirVolume)
{
    CasterScene scene;
    const int32_t nearLight = scene.Add(Vector3f(3, 0, 0));
    const int32_t farFromLight = scene.Add(Vector3f(-8, 0, 0));
    const int32_t aheadOfSpot = scene.Add(Vector3f(0, 0, 5.5f));
    SharedLightData& point = scene.lights.Add(kLightPoint, Vector3f(0, 0, 0), 5.0f);
    EXPECT_EQ((std::vector<int32_t>{nearLight, aheadOfSpot}), scene.Cull(point, false));

    // A spot light at the origin looking along +z with a 30-degree cone.
    SharedLightData& spot = scene.lights.Add(kLightSpot, Vector3f(0, 0, 0), 9.0f);
    spot.worldToLocal = Matrix4x4f::identity;
    EXPECT_EQ(std::vector<int32_t>{aheadOfSpot}, scene.Cull(spot, false));
    // An override frustum replaces the cone: a wide one sees the caster on the left too.
    Matrix4x4f wide;
    wide.SetOrtho(-20, 20, -20, 20, -20, 20);
    spot.m_Shadows.m_UseCullingMatrixOverride = true;
    spot.m_Shadows.m_CullingMatrixOverride = wide;
    EXPECT_EQ((std::vector<int32_t>{nearLight, farFromLight, aheadOfSpot}), scene.Cull(spot, false));

    MinMaxAABB bounds;
    scene.Cull(point, false, &bounds);
    EXPECT_EQ(MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(4, 1, 6.5f)), bounds);
}

TEST(ShadowCasterCulling, NoRenderersSchedulesNothing)
{
    CasterScene scene;
    SharedLightData& light = scene.lights.Add(kLightPoint, Vector3f(0, 0, 0), 5.0f);
    MinMaxAABB bounds;
    EXPECT_TRUE(scene.Cull(light, false, &bounds).empty());
    EXPECT_FALSE(bounds.IsValid());
}

namespace
{
    // Static casters (list 0, at their static indices) and one visible dynamic receiver (list 1) in the box
    // view, culled with the occlusion module's data; the sun shines along +z.
    struct OcclusionCasterScene : CasterScene
    {
        void Add(const Vector3f& center, uint8_t mode, int32_t staticIndex)
        {
            nodes[size_t(CasterScene::Add(center, mode))].staticIndex = staticIndex;
        }

        // The caster lists of the sun, list 0 then list 1.
        std::vector<std::vector<int32_t>> Cull(int32_t dataID, bool occlusion)
        {
            IOcclusion& module = GetOcclusionModule();
            void* query = module.AllocateQueryData(*module.FindData(dataID));
            std::vector<std::vector<int32_t>> casters;
            {
                CullResults results;
                SetupBoxCasterCullData(results);
                ShadowCullData& data = *results.shadowCullData;
                const size_t staticCount = 5;
                lists[0] = RendererCullData{bounds.data(), nodes.data(), staticCount};
                lists[1] = RendererCullData{bounds.data() + staticCount, nodes.data() + staticCount,
                    nodes.size() - staticCount};
                results.rendererLists[0] = lists[0];
                results.rendererLists[1] = lists[1];
                SceneCullingParameters& parameters = results.sceneCullParameters;
                parameters.position = data.cameraPosition;
                parameters.renderers = lists;
                parameters.rendererListCount = 2;
                parameters.setupShadows = true;
                parameters.renderingPath = 1;
                if (occlusion)
                    CullWithOcclusionNow(results, dataID, query);
                else
                    CullLightsNow(results);
                EXPECT_EQ(1u, results.shadowedLights.size());
                if (!results.shadowedLights.empty())
                    for (int32_t l = 0; l < 2; ++l)
                    {
                        const IndexList& list = results.shadowedLights[0].casterIndexLists->visible[l];
                        casters.emplace_back(list.indices, list.indices + list.size);
                    }
            }
            LUDEX_FREE(kMemCulling, query);
            return casters;
        }
    };
}

// With occlusion the sun keeps only casters whose shadow, swept along the light, reaches what the view
// sees (a visible renderer shadows itself): the visible dynamic receiver and the static renderers the
// camera's cell leaves visible. Shadows-only casters stay casters on that path too.
TEST(ShadowCasterCulling, OcclusionKeepsTheCastersWhoseShadowReachesWhatTheViewSees)
{
    ASSERT_TRUE(GetOcclusionModule().IsRegistered());
    OcclusionCasterScene scene;
    scene.Add(Vector3f(0, 0, -15), 1, 0);  // out of view, upstream of the receiver
    scene.Add(Vector3f(6, 0, -15), 1, 1);  // out of view, upstream of the static receiver only
    scene.Add(Vector3f(0, 0, -18), 3, 2);  // shadows only, upstream of the receiver
    scene.Add(Vector3f(20, 0, -5), 1, 3);  // out of view beside everything, inside the sun's caster planes
    scene.Add(Vector3f(6, 0, 8), 1, 4);    // the static receiver
    scene.Add(Vector3f(0, 0, 5), 1, -1);   // the dynamic receiver
    SharedLightData& sun = scene.lights.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f);
    sun.m_Shadows.m_Type = 1;

    const OcclusionSceneEntry entry{0, 5, 0, {}};
    const int32_t hidden[1] = {4};
    // A cell around the camera hides the static receiver.
    const OcclusionViewCell cell{AABB(Vector3f(0, 0, -10), Vector3f(1, 1, 1)), hidden, 1};
    OcclusionDataDescription open;
    open.scenes = &entry;
    open.sceneCount = 1;
    OcclusionDataDescription hiding = open;
    hiding.cells = &cell;
    hiding.cellCount = 1;
    IOcclusion& module = GetOcclusionModule();
    const int32_t openID = module.CreateData(open);
    const int32_t hidingID = module.CreateData(hiding);
    ASSERT_NE(0, openID);
    ASSERT_NE(0, hidingID);
    const struct
    {
        int32_t dataID;
        bool occlusion;
        std::vector<int32_t> statics;
    } cases[] = {
        {openID, false, {0, 1, 2, 3, 4}},
        {openID, true, {0, 1, 2, 4}},
        {hidingID, true, {0, 2}},
    };
    for (const auto& c : cases)
    {
        const std::vector<std::vector<int32_t>> casters = scene.Cull(c.dataID, c.occlusion);
        ASSERT_EQ(2u, casters.size());
        EXPECT_EQ(c.statics, casters[0]) << c.dataID << " " << c.occlusion;
        EXPECT_EQ(std::vector<int32_t>{0}, casters[1]) << c.dataID << " " << c.occlusion;
    }
    module.DestroyData(openID);
    module.DestroyData(hidingID);
}

TEST(ShadowSplits, StableFitStopsAtTheFirstCascadeHoldingTheCaster)
{
    ShadowCullData data;
    // Planes parallel to the light: the caster's reach along it is 0.
    for (Plane& plane : data.frustumPlanesB)
        plane = Plane(0, 0, 1, 100);
    ShadowCascadeInfo cascades[2];
    cascades[0].valid = true;
    cascades[0].sphereCenter = Vector3f(0, 0, 5);
    cascades[0].sphereRadius = 5.0f;
    cascades[1].valid = true;
    cascades[1].sphereCenter = Vector3f(0, 0, 20);
    cascades[1].sphereRadius = 15.0f;
    // The light shines along +y.
    Matrix4x4f light;
    light.SetTRS(Vector3f(0, 0, 0), Quaternionf(-0.70710678f, 0, 0, 0.70710678f), Vector3f(1, 1, 1));
    const AABB casters[3] = {AABB(Vector3f(0, 0, 4), Vector3f(0.1f, 0.1f, 0.1f)),
        AABB(Vector3f(0, 0, 25), Vector3f(0.1f, 0.1f, 0.1f)), AABB(Vector3f(0, 0, 80), Vector3f(1, 1, 1))};
    uint8_t masks[3];
    // With a single cascade and close fit every caster is in it.
    data.orthographic = true;
    CullDirectionalCascades(masks, casters, 3, cascades, 1, light, data, 0);
    EXPECT_EQ((std::vector<uint8_t>{1, 1, 1}), std::vector<uint8_t>(masks, masks + 3));
    CullDirectionalCascades(masks, casters, 3, cascades, 2, light, data, 1);
    EXPECT_EQ(1, masks[0]);
    EXPECT_EQ(2, masks[1]);
    EXPECT_EQ(0, masks[2]);
}

namespace
{
    int32_t s_CallbackCount = 0;
    bool s_CallbackShadowView = false;
    Vector3f s_CallbackPosition;
}

TEST(ShadowCasterCulling, CullingCallbacksSeeTheCastersOfEveryListButTheLastWithTheLightsView)
{
    CasterScene scene;
    for (int i = 0; i < 3; ++i)
        scene.Add(Vector3f(0, 0, 0));
    SharedLightData& light = scene.lights.Add(kLightPoint, Vector3f(1, 2, 3), 5.0f);
    int32_t indices[3] = {0, 1, 2};
    IndexList lists[kSceneRendererListCount] = {};
    lists[0] = IndexList{indices, 2, 3};
    lists[kListExtensionB] = IndexList{indices, 3, 3};
    RendererCullData renderers[kSceneRendererListCount] = {};
    renderers[0] = renderers[kListExtensionB] = RendererCullData{scene.bounds.data(), scene.nodes.data(), 3};
    SceneCullingParameters parameters;
    parameters.renderers = renderers;
    parameters.rendererListCount = kSceneRendererListCount;
    ShadowCullData data;
    data.sceneCullParameters = &parameters;
    CullingOutput casters;
    casters.visible = lists;
    casters.count = kSceneRendererListCount;

    const RendererTypeCullingCallback callback =
        [](BaseRenderer**, int32_t count, const CullingCallbackViewInfo& view) {
            s_CallbackCount += count;
            s_CallbackShadowView = view.shadowView;
            s_CallbackPosition = view.position;
        };
    s_CallbackCount = 0;
    InvokeShadowCasterCullingCallbacks(casters, data, light);
    EXPECT_EQ(0, s_CallbackCount);
    AddRendererTypeCullingCallback(kRendererIntermediate, callback);
    InvokeShadowCasterCullingCallbacks(casters, data, light);
    RemoveRendererTypeCullingCallback(kRendererIntermediate, callback);
    EXPECT_EQ(2, s_CallbackCount);
    EXPECT_TRUE(s_CallbackShadowView);
    EXPECT_EQ(Vector3f(1, 2, 3), s_CallbackPosition);
}

TEST(ShadowSplits, PointLightCastersGoToTheFacesTheyAreSeenFrom)
{
    // Faces looking along +x, -x, +y, -y, +z, -z from the light at the origin.
    const float h = 0.70710678f;
    const Quaternionf rotations[6] = {Quaternionf(0, -h, 0, h), Quaternionf(0, h, 0, h), Quaternionf(h, 0, 0, h),
        Quaternionf(-h, 0, 0, h), Quaternionf(0, 1, 0, 0), Quaternionf(0, 0, 0, 1)};
    Matrix4x4f projections[6], views[6];
    for (int f = 0; f < 6; ++f)
    {
        projections[f].SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
        Matrix4x4f faceToWorld;
        faceToWorld.SetTRS(Vector3f(0, 0, 0), rotations[f], Vector3f(1, 1, 1));
        InvertMatrix4x4Full(faceToWorld, views[f]);
    }
    const Vector3f small(0.1f, 0.1f, 0.1f);
    const AABB casters[4] = {AABB(Vector3f(5, 0, 0), small), AABB(Vector3f(0, -5, 0), small),
        AABB(Vector3f(0, 0, 5), small), AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))};
    uint8_t masks[4];
    ShadowCullData data;
    CullPointLightFaces(masks, casters, 4, projections, views, &data);
    EXPECT_EQ((std::vector<uint8_t>{1, 8, 16, 63}), std::vector<uint8_t>(masks, masks + 4));
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(6, data.splitPlaneCounts[f]);

    const int32_t indices[4] = {10, 11, 12, 13};
    IndexList lists[6];
    BuildSplitCasterLists(lists, masks, indices, 4, 6);
    EXPECT_EQ((std::vector<int32_t>{11, 13}), std::vector<int32_t>(lists[3].indices, lists[3].indices + lists[3].size));
    EXPECT_EQ(1, lists[1].size);
    for (IndexList& list : lists)
        FreeIndexList(list);
}

namespace
{
    // The view above with a 20-unit shadow range, four cascades and a sun shining straight down.
    struct CascadeFit
    {
        PerspectiveView view;
        SharedLightData* sun = SharedLightData::Create(kMemRenderer);
        MinMaxAABB receivers{Vector3f(-30, -1, -10), Vector3f(30, 1, 30)};
        ShadowMapJobHeader* header = nullptr;

        explicit CascadeFit(int32_t projection)
        {
            sun->m_Type = kLightDirectional;
            sun->localToWorld.SetTRS(Vector3f(0, 0, 0), Quaternionf(0.70710678f, 0, 0, 0.70710678f), Vector3f(1, 1, 1));
            header = LUDEX_NEW(ShadowMapJobHeader, kMemTempJobAlloc)(kMemTempJobAlloc, sun);
            ShadowCullData& data = header->cullData;
            Matrix4x4f projectionMatrix, viewMatrix;
            projectionMatrix.SetPerspective(90.0f, 1.0f, 1.0f, 30.0f);
            viewMatrix.SetTRS(view.position, Quaternionf(0, 1, 0, 0), Vector3f(1, 1, 1));
            InvertMatrix4x4Full(viewMatrix, data.cameraMatrices[2]);
            data.cameraMatrices[1] = view.clipToWorld;
            data.cameraMatrices[3] = view.worldToClip;
            data.cameraProjection = projectionMatrix;
            std::copy(view.planes, view.planes + 6, data.frustumPlanesB);
            std::copy(view.planes, view.planes + 6, data.frustumPlanesA);
            data.cameraPosition = view.position;
            data.projectionNear = data.nearClipPlane = 1.0f;
            data.projectionFar = data.farClipPlane = 30.0f;
            data.shadowDistance = data.shadowFar = 20.0f;
            data.fieldOfView = 90.0f;
            header->shadowProjection = projection;
            header->stableFitMatrices[0] = view.worldToClip;
            header->stableFitMatrices[1] = projectionMatrix;
            header->receiverBounds = receivers;
            header->width = header->height = 1024;
            header->atlas.cascadeCount = 4;
            const float split4[3] = {1.0f / 15.0f, 0.2f, 7.0f / 15.0f};
            CalculateShadowSplits(1.0f, 20.0f, 4, 0.33f, split4, header->splitDistances, header->splitFractions);
            RunFit();
        }
        ~CascadeFit()
        {
            header->Release();
            sun->Release();
        }
        void RunFit() { FitDirectionalCascades(*header, receivers); }
        // A point at view depth d on the view's axis.
        Vector3f OnAxis(float d) const { return view.position + Vector3f(0, 0, d); }
    };
}

TEST(ShadowSplits, FittedCascadesTakeTheCastersAlongTheViewInOrder)
{
    for (int32_t projection : {0, 1})
    {
        CascadeFit fit(projection);
        ShadowCascadeInfo infos[4];
        for (int k = 0; k < 4; ++k)
        {
            const ShadowCascadeData& c = fit.header->cascades[k];
            ASSERT_TRUE(c.valid) << projection << " " << k;
            infos[k] = ShadowCascadeInfo{c.valid, c.sphereCenter, c.sphereRadius, c.splitNear, c.splitFar};
        }
        const float depths[] = {1.3f, 2.6f, 5.5f, 11.0f, 16.0f};
        std::vector<AABB> casters;
        for (float d : depths)
            casters.push_back(AABB(fit.OnAxis(d), Vector3f(0.05f, 0.05f, 0.05f)));
        uint8_t masks[5];
        CullDirectionalCascades(masks, casters.data(), 5, infos, 4, fit.header->cascades[0].lightMatrix,
            fit.header->cullData, projection);
        // The nearest caster lands in cascade 0, the farthest in cascade 3, and no caster lands in a
        // cascade nearer than an earlier one's.
        EXPECT_EQ(1, masks[0] & 1) << projection;
        EXPECT_NE(0, masks[4] & 8) << projection;
        for (int i = 1; i < 5; ++i)
            EXPECT_GE(masks[i] & -masks[i], masks[i - 1] & -masks[i - 1]) << projection << " caster " << i;
        // The cascade whose range holds a caster's depth takes it, and its matrix maps the caster
        // into the map (before the atlas offsets).
        for (int i = 0; i < 5; ++i)
        {
            const float depth = depths[i];
            int k = 0;
            while (k < 3 && depth >= fit.header->cascades[k].splitFar)
                ++k;
            EXPECT_NE(0, masks[i] & (1 << k)) << projection << " caster " << i << " cascade " << k;
            Vector3f uv;
            fit.header->cascades[k].worldToShadow.PerspectiveMultiplyPoint3(fit.OnAxis(depths[i]), uv);
            EXPECT_TRUE(uv.x > 0 && uv.x < 1 && uv.y > 0 && uv.y < 1 && uv.z > 0 && uv.z < 1)
                << projection << " caster " << i << " cascade " << k << " at " << uv.x << ", " << uv.y << ", " << uv.z;
        }
    }
}

// Stable fit bounds each cascade's slice by its smallest sphere: centred on the view axis, through
// the near corners as well as the far ones, or around the far face alone when that holds the near
// face too. (A sphere around the corners' mean is larger and misses the near corners.)
TEST(ShadowSplits, StableFitSpheresAreTheSlicesSmallestBoundingSpheres)
{
    CascadeFit fit(1);
    // The view's half-diagonal slope at 90 degrees and aspect 1.
    const float slope = std::sqrt(2.0f);
    for (int k = 0; k < 4; ++k)
    {
        const ShadowCascadeData& c = fit.header->cascades[k];
        ASSERT_TRUE(c.valid) << k;
        const Vector3f centre = fit.header->cullData.cameraMatrices[2].MultiplyPoint3(c.sphereCenter);
        EXPECT_NEAR(0.0f, centre.x, 1e-3f) << k;
        EXPECT_NEAR(0.0f, centre.y, 1e-3f) << k;
        const float depth = std::fabs(centre.z);
        const float nearDepth = c.splitNear;
        const float nearDistance = std::sqrt(
            (depth - nearDepth) * (depth - nearDepth) + slope * slope * nearDepth * nearDepth);
        const bool throughNear = std::fabs(nearDistance - c.sphereRadius) < 1e-3f * c.sphereRadius;
        const bool aroundFar = std::fabs(slope * depth - c.sphereRadius) < 1e-3f * c.sphereRadius &&
            nearDistance <= c.sphereRadius * 1.001f;
        EXPECT_TRUE(throughNear || aroundFar)
            << k << ": radius " << c.sphereRadius << ", near corners at " << nearDistance << ", centre depth " << depth;
        EXPECT_NEAR(c.sphereRadius * c.sphereRadius, fit.header->cascadeSpheres[k].w,
            1e-4f * c.sphereRadius * c.sphereRadius)
            << k;
    }
}

// Three cascades have no atlas layout of their own: the 1 x 1 map holds one cascade over the
// whole shadow range, and the other two are left unfitted instead of drawn over it.
TEST(ShadowSplits, ThreeCascadesFitOneOverTheWholeRange)
{
    for (int32_t projection : {0, 1})
    {
        CascadeFit fit(projection);
        ShadowMapJobHeader& header = *fit.header;
        header.atlas.cascadeCount = 3;
        const float split4[3] = {1.0f / 15.0f, 0.2f, 7.0f / 15.0f};
        CalculateShadowSplits(1.0f, 20.0f, 3, 0.33f, split4, header.splitDistances, header.splitFractions);
        // As a new header has them.
        for (int k = 0; k < 4; ++k)
        {
            header.cascades[k] = ShadowCascadeData();
            header.cascadeSpheres[k] = Vector4f(0, 0, 0, -std::numeric_limits<float>::infinity());
        }
        fit.RunFit();
        EXPECT_EQ(1, header.atlas.columns * header.atlas.rows) << projection;
        ASSERT_TRUE(header.cascades[0].valid) << projection;
        EXPECT_NEAR(1.0f, header.cascades[0].splitNear, 1e-4f) << projection;
        EXPECT_GT(header.cascades[0].splitFar, 10.0f) << projection;
        for (int k = 1; k < 4; ++k)
        {
            EXPECT_FALSE(header.cascades[k].valid) << projection << " " << k;
            EXPECT_EQ(-std::numeric_limits<float>::infinity(), header.cascadeSpheres[k].w) << projection << " " << k;
        }
    }
}

TEST(ShadowSplits, StableFitSnapsTheLightToWholeTexels)
{
    CascadeFit fit(1);
    const ShadowCascadeData before = fit.header->cascades[1];
    // Move the camera a third of a texel along the light's right axis.
    const Vector3f right = before.lightMatrix.GetAxisX();
    const Vector3f offset = right * (before.texelSizeX / 3.0f);
    Matrix4x4f move, moved;
    move.SetTranslate(-offset);
    for (int m : {2, 3})
    {
        MultiplyMatrices4x4(fit.header->cullData.cameraMatrices[m], move, moved);
        fit.header->cullData.cameraMatrices[m] = moved;
    }
    Matrix4x4f back;
    back.SetTranslate(offset);
    MultiplyMatrices4x4(back, fit.header->cullData.cameraMatrices[1], moved);
    fit.header->cullData.cameraMatrices[1] = moved;
    MultiplyMatrices4x4(fit.header->stableFitMatrices[0], move, moved);
    fit.header->stableFitMatrices[0] = moved;
    fit.RunFit();
    const ShadowCascadeData& after = fit.header->cascades[1];
    EXPECT_NEAR(before.texelSizeX, after.texelSizeX, 1e-5f);
    const float shift = Dot(after.lightMatrix.GetPosition() - before.lightMatrix.GetPosition(), right);
    const float texels = shift / before.texelSizeX;
    // The light moves by whole texels only (none, or one when the move crossed a texel edge).
    EXPECT_NEAR(std::round(texels), texels, 1e-2f) << texels;
    EXPECT_LE(std::fabs(texels), 1.01f);
}
