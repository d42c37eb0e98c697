// Light culling: which lights a camera keeps, in which order, with which fade and screen rectangles.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Camera/Tests/LightCullingTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/Quaternion.h"
#include "Testing/LogCapture.h"

namespace
{
    // Checks the list of active lights that culling builds for a camera. Several cases add lights
    // through TestLights, cull against the box view of SetupBoxCullData and compare the records,
    // counts and maps in CullResults with worked-out values; FindRecord tells a dropped light
    // (null) from a kept one. Others call single stages directly: the relevance check, the choice
    // of the main light, the screen rectangles, or the list building on hand-filled input. Culling
    // runs behind fences, so results are read only after a sync, which CullLightsNow includes.
    const ActiveLight* FindRecord(const CullResults& results, const SharedLightData& light)
    {
        for (const ActiveLight& record : results.activeLights.lights)
        {
            if (record.light == &light)
                return &record;
        }
        return nullptr;
    }
}

TEST(LightCulling, DistanceOutsideTheFrustumDecidesVisibleNearOrDropped)
{
    TestLights lights;
    // Radius 2 beyond the right plane (x = 10) by d; the last is also 5 beyond the top plane.
    struct Case
    {
        // At (13, 15) the light is 3 beyond the right plane and 5 beyond the top one. The smaller
        // distance counts, 1.5 radii; the larger, 2.5 radii, would drop it.
        float x, y;
        bool kept, offScreen;
        // Fade is 2 minus the distance in radii, held at 1 up to one radius: x = 13 lies 3
        // outside, 3 / 2 = 1.5, which leaves 0.5.
        float fade;
    } cases[] = {
        {11, 0, true, false, 1.0f},  // 0.5 radii: visible
        {12, 0, true, true, 1.0f},   // 1 radius: near, full fade
        {13, 0, true, true, 0.5f},   // 1.5 radii
        {14, 0, false, false, 0},    // 2 radii: dropped
        {13, 15, true, true, 0.5f},  // judged by the plane it is least outside of
        {0, 0, true, false, 1.0f},   // inside
    };
    std::vector<SharedLightData*> made;
    for (const Case& c : cases)
        made.push_back(&lights.Add(kLightPoint, Vector3f(c.x, c.y, 0), 2.0f));
    CullResults results;
    SetupBoxCullData(results);
    CullLightsNow(results);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const ActiveLight* record = FindRecord(results, *made[i]);
        ASSERT_EQ(cases[i].kept, record != nullptr) << i;
        if (record == nullptr)
            continue;
        EXPECT_EQ(cases[i].offScreen, record->offScreen) << i;
        EXPECT_FLOAT_EQ(cases[i].fade, record->fade) << i;
    }
    // On screen are the lights at x = 11 and x = 0, near are x = 12 and the two at x = 13. The
    // dropped one at x = 14 is in neither count.
    EXPECT_EQ(2u, results.activeLights.counts[kOnscreenPointLightCount]);
    EXPECT_EQ(3u, results.activeLights.counts[kOffscreenPointLightCount]);
}

TEST(LightCulling, ListOrderIsDirectionalMainFirstThenOnScreenThenOffScreenByType)
{
    TestLights lights;
    // Added first but expected last: 2.5 beyond the plane at radius 2 is 1.25 radii, so the light
    // is near, not visible.
    SharedLightData& nearPoint = lights.Add(kLightPoint, Vector3f(12.5f, 0, 0), 2.0f);
    SharedLightData& point = lights.Add(kLightPoint, Vector3f(1, 0, 0), 2.0f);
    // dirA and dirB are equally bright and a tie keeps the earlier one, so dirA becomes the main
    // light.
    SharedLightData& dirA = lights.Add(kLightDirectional, Vector3f(), 0.0f);
    SharedLightData& nearSpot = lights.Add(kLightSpot, Vector3f(0, 12.5f, 0), 2.0f);
    SharedLightData& spot = lights.Add(kLightSpot, Vector3f(0, 1, 0), 2.0f);
    SharedLightData& dirB = lights.Add(kLightDirectional, Vector3f(), 0.0f);
    // The brightest, but never the main light.
    SharedLightData& important = lights.Add(kLightDirectional, Vector3f(), 0.0f, 5.0f);
    // Render mode 2 takes a light out of the choice of main light, so even intensity 5 leaves it
    // in its gathered place behind dirB.
    important.m_RenderMode = 2;
    // The culling sphere of a spot light grows with spotSecant, so the range is divided by it. The
    // secant is read after Add, which has run Precalc.
    nearSpot.m_Range = 2.0f / nearSpot.spotSecant;  // a sphere of radius 2
    spot.m_Range = nearSpot.m_Range;

    CullResults results;
    SetupBoxCullData(results);
    CullLightsNow(results);
    const ActiveLights& active = results.activeLights;
    const SharedLightData* expected[] = {&dirA, &dirB, &important, &spot, &point, &nearSpot, &nearPoint};
    ASSERT_EQ(std::size(expected), active.lights.size());
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(expected[i], active.lights[i].light) << i;
    EXPECT_TRUE(active.hasMainLight);
    // Three directional lights, then one on-screen spot and point, then one off-screen spot and
    // point. The zeros are kinds this scene has none of, and the sum is the list's size of 7.
    const uint64_t counts[kActiveLightCountKinds] = {3, 1, 1, 0, 1, 1, 0};
    for (int k = 0; k < kActiveLightCountKinds; ++k)
        EXPECT_EQ(counts[k], active.counts[k]) << k;
    EXPECT_EQ(std::vector<int32_t>({0, 1, 2, 3, 4, 5, 6}),
        std::vector<int32_t>(results.lightIndexMap.begin(), results.lightIndexMap.end()));
    // One flag for each of the four spot and point lights, on screen or not; the three directional
    // lights add none.
    EXPECT_EQ(4u, results.perLightShadowFlags.size());
}

TEST(LightCulling, VisibleLightsWithoutAScreenRectangleMoveOffScreenWithFullFade)
{
    // A view-projection that puts every point behind the camera: no light gets a rectangle.
    CullResults results;
    SetupBoxCullData(results);
    ShadowCullData& data = *results.shadowCullData;
    data.cameraFlag = false;
    // With only the last element set, each point transforms to x = y = z = 0 and w = -1, and a
    // negative w is behind the camera.
    data.cameraMatrices[3].SetZero();
    data.cameraMatrices[3](3, 3) = -1.0f;
    struct Local
    {
        // The frustum planes still come from the box, so by distance three of these lights are
        // visible and only the point at x = 13 is near. The three then lose their place on screen
        // for want of a rectangle.
        int32_t type;
        Vector3f position;
    } locals[] = {{kLightRectangle, Vector3f(0, 0, 0)}, {kLightPoint, Vector3f(13, 0, 0)},
        {kLightPoint, Vector3f(0, 0, 0)}, {kLightSpot, Vector3f(0, 0, 0)}};
    // The gathered lists are filled by hand and the light manager is not involved, so entry i of
    // each list must describe the same light.
    GatheredLights gathered;
    for (const Local& l : locals)
    {
        SharedLightData* light = SharedLightData::Create(kMemRenderer);
        light->m_Type = l.type;
        light->localToWorld.SetTranslate(l.position);
        light->AddRef();  // the gathered list's reference
        gathered.local.push_back(light);
        gathered.spheres.push_back(Sphere(l.position, 2.0f));
        gathered.shadowFlags.push_back(0);
    }
    // Two rectangles per light, one for each eye, and one mask per light. The masks start at zero,
    // which means no eye has a rectangle.
    gathered.rects.resize_initialized(8);
    gathered.rectMasks.resize_initialized(4, uint8_t(0));
    // Keeps the pointers for the checks and the final release, independent of what building the
    // list does to the gathered one.
    std::vector<SharedLightData*> made(gathered.local.begin(), gathered.local.end());
    IndexList visible, nearLights;
    // Room for all four lights in both lists, since any of them could end up in either.
    AllocateIndexList(visible, 4);
    AllocateIndexList(nearLights, 4);
    float fades[4];
    JobFence fence;
    CullLights(fence, JobFence(), results.sceneCullParameters, gathered, visible, nearLights, fades, data);
    // The lists, fades and rectangles are outputs of the scheduled culling, so the fence has to be
    // synced before BuildActiveLights reads them.
    SyncFence(fence);
    LightCullingContext context;
    SetupLightCullingContext(context, data);
    BuildActiveLights(results, context, gathered, visible, fades, nearLights);
    FreeIndexList(visible);
    FreeIndexList(nearLights);

    const ActiveLights& active = results.activeLights;
    // Off-screen order is spot, point, area. Within the points the near one comes first, with its
    // own fade of 0.5 (3 / 2 = 1.5 radii), and the one moved from the visible list follows with
    // fade 1.
    const SharedLightData* order[] = {made[3], made[1], made[2], made[0]};
    const float expectedFades[] = {1.0f, 0.5f, 1.0f, 1.0f};
    ASSERT_EQ(4u, active.lights.size());
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(order[i], active.lights[i].light) << i;
        EXPECT_TRUE(active.lights[i].offScreen) << i;
        EXPECT_FLOAT_EQ(expectedFades[i], active.lights[i].fade) << i;
    }
    EXPECT_EQ(0u, active.counts[kOnscreenSpotLightCount] + active.counts[kOnscreenPointLightCount]);
    EXPECT_EQ(1u, active.counts[kOffscreenAreaLightCount]);
    // Drops the reference from Create; the one added for the gathered list is not released here.
    for (SharedLightData* light : made)
        light->Release();
}

TEST(LightCulling, RelevanceOfALight)
{
    struct Case
    {
        const char* what;
        int32_t type;
        float intensity, range, spotAngle;
        // Compared with the camera mask 0xF passed below: bit 4 lies just outside it, so that
        // light shares no layer with the camera.
        uint32_t mask;
        bool baked;
        bool relevant;
    } cases[] = {
        {"point", kLightPoint, 1, 1, 30, ~0u, false, true},
        {"dim", kLightPoint, 0.0009f, 1, 30, ~0u, false, false},
        {"point without range", kLightPoint, 1, 1e-9f, 30, ~0u, false, false},
        {"spot without range", kLightSpot, 1, 0.0009f, 30, ~0u, false, false},
        {"spot without angle", kLightSpot, 1, 1, 0.0009f, ~0u, false, false},
        {"other layers", kLightPoint, 1, 1, 30, 1u << 4, false, false},
        {"baked", kLightPoint, 1, 1, 30, ~0u, true, false},
        {"disc", kLightDisc, 1, 1, 30, ~0u, false, false},
    };
    for (const Case& c : cases)
    {
        // A fresh light per row, neither registered nor precalculated: relevance is decided from
        // the plain fields alone.
        SharedLightData light(kMemRenderer);
        light.m_Type = c.type;
        light.m_Intensity = c.intensity;
        light.m_Range = c.range;
        light.m_SpotAngle = c.spotAngle;
        light.m_CullingMask = c.mask;
        light.m_BakingOutput.isBaked = c.baked;
        // Set in each row, so the baked row differs from the first one only by isBaked.
        light.m_BakingOutput.lightmapBakeType = 2;
        EXPECT_EQ(c.relevant, IsLightRelevant(light, 0xFu)) << c.what;
    }
}

TEST(LightCulling, BrightestDirectionalLight)
{
    SharedLightData a(kMemRenderer), b(kMemRenderer), c(kMemRenderer);
    SharedLightData* lights[] = {&a, &b, &c};
    EXPECT_EQ(0, FindBrightestDirectionalLight(lights, 3));  // ties keep the earlier
    a.m_Intensity = 4.0f;
    b.m_Shadows.m_Type = 1;  // counts 16 times
    // b keeps its default intensity, but multiplied by 16 for its shadows it beats the 4 of a.
    EXPECT_EQ(1, FindBrightestDirectionalLight(lights, 3));
    b.m_RenderMode = 2;
    a.m_RenderMode = 2;
    // Render mode 2 rules out a and b whatever their brightness, leaving c, the dimmest. Once c is
    // ruled out too, the answer is -1 and not an index.
    EXPECT_EQ(2, FindBrightestDirectionalLight(lights, 3));
    c.m_RenderMode = 2;
    EXPECT_EQ(-1, FindBrightestDirectionalLight(lights, 3));
}

TEST(LightCulling, ScreenRectanglesFromTheLightVolume)
{
    ShadowCullData data;
    // There is no view transform in this matrix, so the camera sits at the origin and looks along
    // -z.
    data.cameraMatrices[3].SetPerspective(90.0f, 1.0f, 0.3f, 100.0f);
    SharedLightData point(kMemRenderer);
    point.m_Type = kLightPoint;
    LightScreenRect rects[2];
    uint8_t mask = 0;
    // The cube around the sphere: its near face at z = -9 spans x and y in [-1/9, 1/9].
    CalculateLightScreenRects(data, Sphere(Vector3f(0, 0, -10), 1.0f), point, rects, mask);
    EXPECT_EQ(1, mask);
    // At 90 degrees the projected x is x / -z, here -1/9 to 1/9. Mapped from [-1, 1] to [0, 1]
    // that starts at (1 - 1/9) / 2 = 4/9 and is 1/9 wide.
    EXPECT_NEAR(4.0f / 9.0f, rects[0].x, 1e-5f);
    EXPECT_NEAR(4.0f / 9.0f, rects[0].y, 1e-5f);
    EXPECT_NEAR(1.0f / 9.0f, rects[0].width, 1e-5f);
    EXPECT_NEAR(1.0f / 9.0f, rects[0].height, 1e-5f);

    // Stereo: one rectangle per eye, each from its own matrix.
    data.stereo = true;
    data.stereoEyeMatrices[0] = data.cameraMatrices[3];
    // The second eye sees the cube shifted 20 to the right. Its leftmost projected x is 19 / 11,
    // about 1.73, which maps to 1.36: rectangles are not clamped to the screen.
    data.stereoEyeMatrices[1] = Matrix4x4f(data.cameraMatrices[3]).Translate(Vector3f(20, 0, 0));
    CalculateLightScreenRects(data, Sphere(Vector3f(0, 0, -10), 1.0f), point, rects, mask);
    EXPECT_EQ(3, mask);
    EXPECT_NEAR(4.0f / 9.0f, rects[0].x, 1e-5f);
    EXPECT_GT(rects[1].x, 1.0f);

    // A spot light whose apex is behind the camera still gets a rectangle from the clipped pyramid.
    data.stereo = false;
    SharedLightData spot(kMemRenderer);
    spot.m_Type = kLightSpot;
    spot.m_Range = 10.0f;
    // The half turn about y aims the light along -z, so it starts 1 behind the camera and reaches
    // to z = -9 in front of it.
    spot.localToWorld.SetTRS(Vector3f(0, 0, 1), Quaternionf(0, 1, 0, 0), Vector3f(1, 1, 1));
    spot.Precalc();
    CalculateLightScreenRects(data, Sphere(Vector3f(0, 0, 1), 11.0f), spot, rects, mask);
    EXPECT_EQ(1, mask);
    EXPECT_GT(rects[0].width, 0.0f);

    // Entirely behind the camera: no rectangle.
    CalculateLightScreenRects(data, Sphere(Vector3f(0, 0, 10), 1.0f), point, rects, mask);
    // The same rects and mask held the spot light's result, so this also shows that a call without
    // a rectangle resets both.
    EXPECT_EQ(0, mask);
    EXPECT_EQ(0.0f, rects[0].width);
    SharedLightData directional(kMemRenderer);
    directional.m_Type = kLightDirectional;
    CalculateLightScreenRects(data, Sphere(), directional, rects, mask);
    EXPECT_EQ(0, mask);
}

TEST(LightCulling, CallbacksAddLightsAfterTheGatheredOnesOfTheirType)
{
    TestLights lights;
    SharedLightData& point = lights.Add(kLightPoint, Vector3f(), 2.0f);
    // Not registered with the light manager, so it can reach the list only through the callback.
    SharedLightData& added = *SharedLightData::Create(kMemRenderer);
    added.m_Type = kLightPoint;
    auto callback = [](void* userData, int32_t type, LightCullingContext& context, CullResults&) {
        // The callback runs for more than one light type, and without this check the light would
        // be added again for each.
        if (type != kLightPoint)
            return;
        ActiveLight record;
        record.light = static_cast<SharedLightData*>(userData);
        record.type = kLightPoint;
        context.callbackLights.push_back(record);
        // The count has to grow with the list, as it tells how many of the callback lights are
        // points.
        ++context.callbackPointCount;
    };
    GlobalCallbacks::Get().lightCulling.Register(callback, &added);
    {
        CullResults results;
        SetupBoxCullData(results);
        CullLightsNow(results);
        ASSERT_EQ(2u, results.activeLights.lights.size());
        EXPECT_EQ(&point, results.activeLights.lights[0].light);
        EXPECT_EQ(&added, results.activeLights.lights[1].light);
        EXPECT_EQ(2u, results.activeLights.counts[kOnscreenPointLightCount]);
        // One reference from Create and one held by the results. The inner scope destroys the
        // results, after which only the first is left.
        EXPECT_EQ(2, added.refCount.load());
        EXPECT_EQ(2u, results.lightIndexMap.size());
    }
    EXPECT_EQ(1, added.refCount.load());
    GlobalCallbacks::Get().lightCulling.Unregister(callback, &added);
    added.Release();
}

TEST(LightCulling, NothingToCullLeavesEveryCountZeroAndUnsupportedTypesAreReported)
{
    CullResults results;
    SetupBoxCullData(results);
    CullLightsNow(results);
    EXPECT_TRUE(results.activeLights.lights.empty());
    for (uint64_t count : results.activeLights.counts)
        EXPECT_EQ(0u, count);

    TestLights lights;
    SharedLightData& odd = lights.Add(7, Vector3f(), 2.0f);
    odd.instanceID = 1234;
    // Capture starts after the setup, so the single expected entry comes from the second culling.
    // It carries the light's instance ID, which leads the message back to its light.
    LogCapture log;
    CullResults again;
    SetupBoxCullData(again);
    CullLightsNow(again);
    EXPECT_TRUE(again.activeLights.lights.empty());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Unsupported light type", log.Messages()[0]);
    EXPECT_EQ(1234, log.Entries()[0].instanceID);
}

TEST(LightCulling, ShadowRecordsForOnScreenShadowCastingLightsWithinShadowDistance)
{
    TestLights lights;
    SharedLightData& plain = lights.Add(kLightPoint, Vector3f(0, 0, 0), 2.0f);
    SharedLightData& caster = lights.Add(kLightPoint, Vector3f(1, 0, 0), 2.0f);
    // z = 19 from the camera, beyond the shadow distance of 15.
    SharedLightData& farCaster = lights.Add(kLightPoint, Vector3f(0, 0, 9), 2.0f);
    SharedLightData& nearCaster = lights.Add(kLightPoint, Vector3f(12.5f, 0, 0), 2.0f);
    // Shadows are switched on after the lights were registered; culling reads the shared data as
    // it is at that moment.
    for (SharedLightData* light : {&caster, &farCaster, &nearCaster})
        light->m_Shadows.m_Type = 1;
    // The same scene under two rendering paths: path 0 makes no shadow records even with
    // setupShadows on, path 1 does.
    for (int32_t path : {0, 1})
    {
        CullResults results;
        SetupBoxCullData(results);
        results.sceneCullParameters.setupShadows = true;
        results.sceneCullParameters.renderingPath = path;
        CullLightsNow(results);
        if (path == 0)
        {
            EXPECT_TRUE(results.shadowedLights.empty());
            continue;
        }
        ASSERT_EQ(1u, results.shadowedLights.size());
        const ActiveLight& record = *FindRecord(results, caster);
        EXPECT_EQ(0, record.shadowRecordIndex);
        // The links run both ways: the light's record holds the index of its shadow record, and
        // the shadow record holds the light's place in the active list.
        EXPECT_EQ(&caster, results.activeLights.lights[size_t(results.shadowedLights[0].visibleLightIndex)].light);
        // A minimum above the maximum marks empty bounds, as no casters have been added to them.
        EXPECT_TRUE(
            results.shadowedLights[0].casterBounds.GetMin().x > results.shadowedLights[0].casterBounds.GetMax().x);
        EXPECT_FALSE(FindRecord(results, farCaster)->shadowsVisible);
        EXPECT_EQ(-1, FindRecord(results, plain)->shadowRecordIndex);
        EXPECT_EQ(-1, FindRecord(results, nearCaster)->shadowRecordIndex);
        // In gathered order: plain, caster, farCaster, nearCaster. The flag follows the light's
        // shadow type, so it is set even for the two casters that get no shadow record.
        EXPECT_EQ(std::vector<uint8_t>({0, 1, 1, 1}),
            std::vector<uint8_t>(results.perLightShadowFlags.begin(), results.perLightShadowFlags.end()));
    }
}
