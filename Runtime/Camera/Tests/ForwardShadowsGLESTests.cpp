// Shadows of additional lights in the forward loop on the OpenGL ES device: the cube and plane of the
// shadowed-cube scene lit only by a shadowed spot light, drawn by the receivers' additional-light
// pass (inside the light's frustum: Lambert times the map's term; outside: ambient). Compared with a
// stored golden; LUDEX_UPDATE_GOLDEN=1 rewrites it. Also the shadow values a point light sets.
#include "Runtime/Camera/RenderLoops/ForwardShadows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Camera/BatchRendererGroup.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Tests/ShadowMapGLESTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/SceneManager/BuildSettings.h"

namespace
{
    // Ambient only: the scene has no main light.
    const char* const kAmbientTerm = "    SV_Target0 = vec4(_Color.rgb * 0.25, 1.0);\n";

    // Builds the fragment text for both additional-light variants around the shared vertex text.
    // `shadowed` only decides whether the map is read; the frustum test and the matrix it needs
    // stay in either way. `compareSampler` picks the sampler type and the matching read, and the
    // two must change together: a `sampler2DShadow` returns the comparison result, while a
    // `sampler2D` returns the stored depth, which the shader compares itself.
    std::string SpotReceiverProgram(bool shadowed, bool compareSampler)
    {
        std::string uniforms = "uniform highp mat4 ludex_WorldToShadow0;\n";
        uniforms += compareSampler
            ? "uniform highp sampler2DShadow _ShadowMapTexture;\n"
            : "uniform highp sampler2D _ShadowMapTexture;\n";
        std::string shadow;
        // The receiver's depth is lowered by 0.002 so that a surface does not shadow itself
        // through rounding in the map. In the manual read, `step` gives 1 when the stored depth is
        // at least the lowered one: for a receiver at 0.500, a stored 0.499 passes against 0.498
        // and is lit, while a stored 0.400 gives 0 and is shadowed.
        if (shadowed)
            shadow = compareSampler
                ? "    shadow = texture(_ShadowMapTexture, vec3(c.xy, c.z - 0.002));\n"
                : "    shadow = step(c.z - 0.002, texture(_ShadowMapTexture, c.xy).r);\n";
        // After the divide by `c.w` a point behind the light can still land in the 0 to 1 square,
        // so `inside` also asks for a positive `c.w`; the divide leaves `c.w` itself unchanged.
        // The bounds are strict, so a point exactly on the edge counts as outside. With `light` at
        // 0 the result is 0.25 of the colour, the same as the base pass writes; a Lambert term of
        // 0.5 without shadow gives 0.25 + 0.75 * 0.5 = 0.625.
        return std::string(ShadowSceneGLES::kReceiverVertex) + uniforms +
            "void main()\n{\n"
            "    vec3 n = normalize(vs_NORMAL);\n"
            "    vec4 c = ludex_WorldToShadow0 * vec4(vs_WORLDPOS, 1.0);\n"
            "    c.xyz /= c.w;\n"
            "    float inside = c.w > 0.0 && all(greaterThan(c.xy, vec2(0.0))) && all(lessThan(c.xy, vec2(1.0)))"
            " ? 1.0 : 0.0;\n"
            "    float shadow = 1.0;\n" +
            shadow +
            "    float light = max(0.0, dot(n, normalize(_WorldSpaceLightPos0.xyz - vs_WORLDPOS))) * shadow * inside;\n"
            "    SV_Target0 = vec4(_Color.rgb * (0.25 + 0.75 * light), 1.0);\n"
            "}\n#endif\n";
    }

    // Without `shadowedAdd` the additional-light pass has no shadow variant.
    Shader* LoadSpotReceiverShaderGLES(bool compareSampler, bool shadowedAdd)
    {
        using namespace ShadowSceneGLES;
        ShaderFixtureWriter writer("Test/Spot Shadowed Forward", kBuiltinShaderProgramType);
        writer.ColorProperty("_Color", 1, 1, 1, 1);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        const std::vector<std::string> vectors = {"_Color", "_WorldSpaceLightPos0"};
        const std::vector<std::string> matrices = {"ludex_ObjectToWorld", "ludex_MatrixVP"};
        SerializedPass& base = writer.Pass(subShader, "", "ForwardBase");
        const std::string ambient = std::string(kReceiverVertex) + "void main()\n{\n" + kAmbientTerm + "}\n#endif\n";
        // Both base variants share the ambient text, so the base pass looks the same whether or
        // not a directional light selects `DIRECTIONAL`.
        writer.Variant(base, ambient, {}, {"_Color"}, matrices);
        writer.Variant(base, ambient, {"DIRECTIONAL"}, {"_Color"}, matrices);
        SerializedPass& add = writer.Pass(subShader, "", "ForwardAdd");
        const std::vector<std::string> shadowMatrices = {"ludex_ObjectToWorld", "ludex_MatrixVP",
            "ludex_WorldToShadow0"};
        // Unshadowed, the frustum comes from the same matrix: a missing map shows as no shadow.
        writer.Variant(add, SpotReceiverProgram(false, compareSampler), {"SPOT"}, vectors, shadowMatrices);
        // The plain `SPOT` variant above exists in either case, so the light is still drawn when
        // this one is left out; only the `SHADOWS_DEPTH` choice goes away.
        if (shadowedAdd)
            writer.Variant(add, SpotReceiverProgram(true, compareSampler), {"SPOT", "SHADOWS_DEPTH"}, vectors,
                shadowMatrices);
        // The caster pass draws the depth into the light's map. It takes only the matrices, since
        // no colour or light position matters there.
        SerializedPass& caster = writer.Pass(subShader, "SHADOWCASTER", "ShadowCaster");
        writer.Variant(caster, kCasterProgram, {}, {}, matrices);
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // Starts from the shared hard-shadow settings and allows two pixel lights at level 0, which
    // leaves room for the scene's single spot light. The caller owns the object: it has to restore
    // the previous manager before destroying this one.
    QualitySettings* MakeShadowQuality()
    {
        QualitySettings* quality = MakeHardShadowQualityGLES();
        quality->GetLevels()[0].pixelLightCount = 2;
        return quality;
    }
}

namespace
{
    // Every instance of every batch stays visible.
    JobFence KeepEveryInstance(BatchRendererGroup&, BatchCullingContext& context, const BatchLODParameters*)
    {
        // Each batch owns a stretch of `visibleIndices` that starts at its `offset`, and the
        // values written are counted within the batch, not across the group. A batch with offset 3
        // and two instances puts 0 and 1 into slots 3 and 4.
        for (int32_t b = 0; b < context.batchCount; ++b)
        {
            BatchVisibility& batch = context.batchVisibility[b];
            batch.visibleCount = batch.instanceCount;
            for (int32_t i = 0; i < batch.instanceCount; ++i)
                context.visibleIndices[batch.offset + i] = i;
        }
        // The culling is finished by the time this returns, so an empty fence is handed back
        // instead of one for a scheduled job.
        return JobFence();
    }

    // The floor and the cube lit by the shadowed spot light, the frame top row first; with
    // `batchedCube` the cube is one instance of a batch renderer group instead of a mesh renderer.
    // `mapRendered` tells whether the spot light's map was rendered.
    std::vector<uint8_t> RenderSpotShadowedCube(ShadowMapGLESTest& test, bool batchedCube, bool shadowedAdd = true,
        bool* mapRendered = nullptr)
    {
        using namespace ShadowSceneGLES;
        ScopedScreenGLES screen(kShadowSceneSize, kShadowSceneSize);
        ScopedScreenSpaceShadowsGLES screenSpaceShadows(false);
        // Capturing starts before the shader is loaded, so the check for an empty log after the
        // frame covers loading as well as drawing.
        LogCapture log;
        Shader* shader = LoadSpotReceiverShaderGLES(GetGraphicsCaps().hasShadowSamplers, shadowedAdd);
        EXPECT_TRUE(shader->IsSupported()) << log.ConsoleText();
        Material* grey = Material::CreateMaterial(shader, 0);
        grey->SetColor(FastPropertyName("_Color").index, ColorRGBAf(0.8f, 0.8f, 0.8f, 1));
        Material* orange = Material::CreateMaterial(shader, 0);
        orange->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1.0f, 0.55f, 0.2f, 1));
        Mesh* floor = ObjectModelTests::NewTestObject<Mesh>();
        ShadowSceneGLES::FillBox(*floor, Vector3f(3.0f, 0.05f, 3.0f));
        Mesh* cube = ObjectModelTests::NewTestObject<Mesh>();
        ShadowSceneGLES::FillBox(*cube, Vector3f(0.5f, 0.5f, 0.5f));
        QualitySettings* quality = MakeShadowQuality();
        // The manager slot is global, so the previous object is kept and put back during teardown,
        // before the temporary one is destroyed.
        Object* previousQuality = GetManagerFromContext(kQualitySettings);
        SetManagerInContext(kQualitySettings, quality);

        std::vector<uint8_t> picture(size_t(kShadowSceneSize) * kShadowSceneSize * 4);
        EXPECT_TRUE(UseBackBufferGLES(*test.m_Device, test.m_Surfaces, kShadowSceneSize, kShadowSceneSize));
        test.AddSceneCamera();
        test.AddBox("Floor", *floor, *grey, Vector3f(0, -0.05f, 0));
        std::unique_ptr<BatchRendererGroup> group;
        // Both branches put the same mesh and material at (0, 0.9, 0), which is what lets them
        // share one golden. The batch's bounds have to enclose the instance at that position,
        // because culling works from them and not from the matrix set afterwards.
        if (batchedCube)
        {
            group = std::make_unique<BatchRendererGroup>(&KeepEveryInstance);
            const Vector3f position(0, 0.9f, 0);
            const int32_t batch = group->AddBatch(cube->GetInstanceID(), 0, orange->GetInstanceID(), 0,
                AABB(position, Vector3f(0.5f, 0.5f, 0.5f)), 1);
            Matrix4x4f matrix = Matrix4x4f::identity;
            matrix.SetTranslate(position);
            group->SetInstanceMatrices(batch, &matrix, 1);
        }
        else
            test.AddBox("Cube", *cube, *orange, Vector3f(0, 0.9f, 0));

        // Above and behind the cube on the right, looking down at the floor in front of it.
        GameObject& spotObject = CreateGameObject("Spot", "Transform", "Light", nullptr);
        // Listed with the fixture's objects so that the teardown loop destroys the light together
        // with the camera and the boxes.
        test.m_Objects.push_back(&spotObject);
        spotObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(1.2f, 4.0f, 1.5f));
        // The angles are in radians: a pitch of 1.15 is about 66 degrees downwards, and a yaw of
        // 3.6 is about 206 degrees, which turns the light towards negative x and z.
        spotObject.QueryComponent<Transform>()->SetLocalRotation(EulerToQuaternion(Vector3f(1.15f, 3.6f, 0), 0));
        Light& spot = *spotObject.QueryComponent<Light>();
        SharedLightData& data = spot.GetWritableData();
        data.m_Type = kLightSpot;
        data.m_Range = 12.0f;
        data.m_SpotAngle = 80.0f;
        // Both values belong to half the cone angle, 80 / 2 = 40 degrees: the cotangent is about
        // 1.192 and the secant about 1.305. They are plain fields written beside `m_SpotAngle`, so
        // a change of the angle has to be repeated here.
        data.spotCotangent = float(1.0 / std::tan(40.0 * 3.14159265358979 / 180.0));
        data.spotSecant = float(1.0 / std::cos(40.0 * 3.14159265358979 / 180.0));
        data.m_Shadows.m_Type = 1;
        spot.SetColor(ColorRGBAf(1, 1, 1, 1));
        spot.SetIntensity(1.0f);
        // This buffer is a probe. It runs at the light's before-shadow-map event and sets a global
        // vector to 1, so the value read after the frame tells whether the renderer got as far as
        // drawing this light's map.
        RenderingCommandBuffer* before = RenderingCommandBuffer::Create(kMemRenderer);
        const int32_t seen = FastPropertyName("_SpotMapSeen").index;
        before->SetGlobalVector(seen, Vector4f(1, 0, 0, 0));
        spot.AddCommandBuffer(kLightEventBeforeShadowMap, before);
        ShaderPropertySheet& globals = GetGlobalPassContext().properties;
        // Globals outlive a call. Without this reset, a second call in the same test would still
        // see the 1 left by the first and report a map that was not rendered.
        globals.SetVector(seen, Vector4f(0, 0, 0, 0));

        GetRenderManager().RenderCameras(0, nullptr, nullptr);
        if (mapRendered != nullptr)
            *mapRendered = globals.GetVectorAt(globals.Find(kShaderPropVector, seen)).x == 1.0f;
        // The buffer is taken off the light before the reference from `Create` is given up.
        spot.RemoveAllCommandBuffers();
        before->Release();
        // The pixels are read before `EndFrame`, while the back buffer still holds this frame.
        // OpenGL ES returns the bottom row first, hence the flip to match the golden's row order.
        FlipRowsIntoGLES(test.ReadPixels(kShadowSceneSize, kShadowSceneSize), kShadowSceneSize, kShadowSceneSize,
            picture, 0);
        test.m_Device->EndFrame();
        EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);

        // Teardown goes from users to what they use: scene objects first, then the batch group,
        // the pooled render buffers and the quality manager, and last the meshes, materials and
        // shader that the renderers and the group refer to.
        for (GameObject* go : test.m_Objects)
            DestroyObjectHighLevel(go);
        // Some tests call this function twice on the same fixture. Pointers left in the list would
        // be destroyed a second time by the next call.
        test.m_Objects.clear();
        group.reset();
        GetRenderBufferManager().CleanupAll();
        SetManagerInContext(kQualitySettings, previousQuality);
        for (Object* object : std::vector<Object*>{grey, orange, floor, cube, shader, quality})
            Object::DestroyObject(object);
        return picture;
    }
}

TEST_F(ShadowMapGLESTest, ASpotLightsShadowIsDrawnByTheAdditionalLightPass)
{
    ObjectModelTests::EnsureObjectModelStarted();
    const std::vector<uint8_t> picture = RenderSpotShadowedCube(*this, false);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/spot-shadowed-cube.png",
        ShadowSceneGLES::kShadowSceneSize, ShadowSceneGLES::kShadowSceneSize, picture);
}

// The cube as a batch renderer group's instance casts the same shadow: its batch is among the
// spot light's casters and its instances are culled against the light's planes.
TEST_F(ShadowMapGLESTest, ABatchRendererGroupsInstanceCastsTheMeshRenderersShadow)
{
    ObjectModelTests::EnsureObjectModelStarted();
    const std::vector<uint8_t> picture = RenderSpotShadowedCube(*this, true);
    // The file is the one the mesh renderer's test uses, so any difference between the two ways of
    // drawing the cube fails here. Rewriting the golden from this test replaces the reference for
    // both.
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/spot-shadowed-cube.png",
        ShadowSceneGLES::kShadowSceneSize, ShadowSceneGLES::kShadowSceneSize, picture);
}

// A receiver whose additional-light pass draws no shadows asks for no map of its additional lights.
TEST_F(ShadowMapGLESTest, ASpotLightGetsNoMapForReceiversWhoseAdditionalPassDrawsNoShadows)
{
    ObjectModelTests::EnsureObjectModelStarted();
    // The shadowed case shows that the probe does fire in this scene, which gives the false result
    // of the second case its meaning.
    for (bool shadowedAdd : {true, false})
    {
        bool mapRendered = false;
        RenderSpotShadowedCube(*this, false, shadowedAdd, &mapRendered);
        EXPECT_EQ(shadowedAdd, mapRendered) << "shadowed additional pass " << shadowedAdd;
    }
}

// A build made without shadows draws no shadow maps, whatever the quality level asks for.
TEST_F(ShadowMapGLESTest, ABuildWithoutShadowsRendersNoMap)
{
    ObjectModelTests::EnsureObjectModelStarted();
    // An existing manager is used as it is; `ownBuild` records what was added here, so that the
    // removal at the end undoes just that.
    BuildSettings* ownBuild = AddManagerIfMissingGLES(GetBuildSettings(), kBuildSettings);
    BuildSettings& build = *GetBuildSettings();
    const bool hadShadows = build.hasShadows;
    for (bool hasShadows : {true, false})
    {
        build.hasShadows = hasShadows;
        // Starts as the opposite of the expected value, so the check passes only if the call
        // really wrote its result.
        bool mapRendered = !hasShadows;
        RenderSpotShadowedCube(*this, false, true, &mapRendered);
        EXPECT_EQ(hasShadows, mapRendered) << "build has shadows " << hasShadows;
    }
    // The flag is restored while the manager is still in place, because `build` refers into it and
    // the removal below may take it away.
    build.hasShadows = hadShadows;
    RemoveManagerGLES(ownBuild, kBuildSettings);
}

// Calls `SetLightShadowParams` directly, without a frame, and reads back what it left in the
// device's built-in values and in the pass context.
TEST_F(ShadowMapGLESTest, APointLightSetsItsPositionRangeProjectionAndTexelOffsets)
{
    ObjectModelTests::EnsureObjectModelStarted();
    SharedLightData* light = SharedLightData::Create(kMemRenderer);
    light->m_Type = kLightPoint;
    light->m_Range = 20.0f;
    light->m_Shadows.m_NearPlane = 0.05f;
    light->m_Shadows.m_Strength = 0.75f;
    Matrix4x4f world;
    world.SetTranslate(Vector3f(1, 2, 3));
    // The inverse is passed in rather than computed, so it has to be kept matching `world` by
    // hand.
    Matrix4x4f inverse;
    inverse.SetTranslate(Vector3f(-1, -2, -3));
    light->SetTransform(world, inverse);
    // The map is deliberately not square in this check: with 64 by 32, texel offsets with width
    // and height swapped would fail.
    RenderTexture* map = GetRenderBufferManager().GetTempBuffer(64, 32, 2, kFormatDepthAuto, 0, 1);
    ASSERT_NE(nullptr, map);
    BuiltinShaderParamValues& builtins = m_Device->GetBuiltinParamValues();
    ShaderPassContext context;
    SetLightShadowParams(*light, *map, Matrix4x4f::identity, Vector4f(0.25f, 0, 0, 0), builtins, context);

    // The position comes from the light's transform and w is the reciprocal of the range, here 1 /
    // 20 = 0.05.
    EXPECT_EQ(Vector4f(1, 2, 3, 1.0f / 20.0f), builtins.GetVectorParam(kShadowVecLightPositionRange));
    // r = 20.2, n = max(0.05, min(0.2, 0.1)) = 0.1.
    const Vector4f projection = builtins.GetVectorParam(kShadowVecLightProjectionParams);
    // With r = 20.2 and n = 0.1, x is about -1.00498 and y about -0.10050. A distance d then gets
    // the depth -x + y / d, which is 0 at d = 0.1 and 1 at d = 20.2, so the pair maps the near and
    // far planes to the ends of the depth range.
    EXPECT_NEAR(20.2f / (0.1f - 20.2f), projection.x, 1e-5f);
    EXPECT_NEAR(20.2f * 0.1f / (0.1f - 20.2f), projection.y, 1e-5f);
    EXPECT_EQ(0.75f, projection.z);
    EXPECT_EQ(0.97f, projection.w);
    EXPECT_EQ(Vector4f(0.25f, 0, 0, 0), builtins.GetVectorParam(kShadowVecLightShadowData));
    // The offsets are half a texel along each axis: 0.5 / 64 = 0.0078125 and 0.5 / 32 = 0.015625.
    // The first and the fourth are checked, which are opposite corners around the sample.
    EXPECT_EQ(Vector4f(-0.5f / 64, -0.5f / 32, 0, 0), builtins.GetVectorParam(kShadowVecShadowOffsets0));
    EXPECT_EQ(Vector4f(0.5f / 64, 0.5f / 32, 0, 0), builtins.GetVectorParam(kShadowVecShadowOffsets0 + 3));
    // `Find` yields an index, so zero or more means the map was bound in the context passed in.
    EXPECT_GE(context.properties.Find(kShaderPropTexture, FastPropertyName("_ShadowMapTexture").index), 0);
    GetRenderBufferManager().ReleaseTempBuffer(map);
    light->Release();
    GetRenderBufferManager().CleanupAll();
}

TEST(ForwardShadowReceivers, APointOrSpotLightBeyondTheShadowDistanceGetsNoEntry)
{
    SharedLightData* lights[4] = {SharedLightData::Create(kMemRenderer), SharedLightData::Create(kMemRenderer),
        SharedLightData::Create(kMemRenderer), SharedLightData::Create(kMemRenderer)};
    // Entries keep pointers to these elements, as the checks below compare addresses, so the array
    // has to outlive `entries` and stay where it is.
    ActiveLight active[4];
    // Looking down +z from the origin (view z = -world z): the sun, a spot at depth 30 with range 5
    // (reach from 25), a point at depth 30 with range 15 (reach from 15), an area light at depth 30
    // whose range is 5 but whose extent is 15 (reach from 15).
    const struct
    {
        int32_t type;
        float z, range, extent;
    } setup[] = {{kLightDirectional, 100.0f, 1.0f, 0.0f}, {kLightSpot, 30.0f, 5.0f, 0.0f},
        {kLightPoint, 30.0f, 15.0f, 0.0f}, {kLightRectangle, 30.0f, 5.0f, 15.0f}};
    for (int i = 0; i < 4; ++i)
    {
        lights[i]->m_Type = setup[i].type;
        lights[i]->m_Range = setup[i].range;
        lights[i]->boundingRadius = setup[i].extent;
        Matrix4x4f world;
        world.SetTranslate(Vector3f(0, 0, setup[i].z));
        Matrix4x4f inverse;
        inverse.SetTranslate(Vector3f(0, 0, -setup[i].z));
        lights[i]->SetTransform(world, inverse);
        active[i].light = lights[i];
    }
    Matrix4x4f view;
    view.SetScale(Vector3f(1, 1, -1));
    dynamic_array<ForwardShadowedLight> entries(kMemTempAlloc);
    // The shadow distance is 20. The spot's reach starts at 30 - 5 = 25 and is dropped, while the
    // point and the area light start at 15 and stay. The area light shows that the extent counts,
    // since its range alone would also give 25. The sun stays although its position is at 100:
    // depth is not applied to a directional light.
    for (const ActiveLight& light : active)
        AddShadowReceiverBounds(AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)), light, view, entries, 20.0f);
    // A second receiver grows the existing entries only.
    for (const ActiveLight& light : active)
        AddShadowReceiverBounds(AABB(Vector3f(4, 0, 5), Vector3f(1, 1, 1)), light, view, entries, 20.0f);
    // The spot is turned down for both receivers, and the second round adds no duplicates, so
    // three entries remain in the order in which the lights were first accepted.
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(&active[0], entries[0].light);
    EXPECT_EQ(&active[2], entries[1].light);
    EXPECT_EQ(&active[3], entries[2].light);
    // The first receiver spans (-1, -1, 4) to (1, 1, 6) and the second (3, -1, 4) to (5, 1, 6);
    // their union is what each entry must hold. The z values stay positive, so the bounds are kept
    // in world space and the view matrix serves only the distance test.
    for (const ForwardShadowedLight& entry : entries)
    {
        EXPECT_EQ(Vector3f(-1, -1, 4), entry.receivers.m_Min);
        EXPECT_EQ(Vector3f(5, 1, 6), entry.receivers.m_Max);
    }
    // The borrowed pointer is cleared before the reference from `Create` is released, so `active`
    // is not left pointing at a freed light.
    for (int i = 0; i < 4; ++i)
    {
        active[i].light = nullptr;
        lights[i]->Release();
    }
}

// The shadow fade goes into the device on each forward shadow step, also when no receiver asks for a
// shadowed light.
TEST_F(ShadowMapGLESTest, TheShadowFadeIsSetWithoutShadowedLights)
{
    using namespace ShadowSceneGLES;
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kShadowSceneSize, kShadowSceneSize);
    ScopedScreenSpaceShadowsGLES screenSpaceShadows(false);
    LogCapture log;
    Shader* shader = LoadSpotReceiverShaderGLES(GetGraphicsCaps().hasShadowSamplers, true);
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    Material* grey = Material::CreateMaterial(shader, 0);
    Mesh* floor = NewBoxMesh(Vector3f(3.0f, 0.05f, 3.0f));
    Object* previousQuality = nullptr;
    QualitySettings* quality = InstallHardShadowQualityGLES(previousQuality);
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kShadowSceneSize, kShadowSceneSize));
    AddSceneCamera();
    // The shader does have a shadowed variant, so it is this flag on the only renderer that keeps
    // any receiver from asking for the sun's shadow.
    AddBox("Floor", *floor, *grey, Vector3f(0, -0.05f, 0)).QueryComponent<MeshRenderer>()->SetReceiveShadows(false);
    AddOverheadSun();

    // A marker value written just before the frame. The check afterwards shows only that the
    // renderer replaced it, not which fade it chose.
    const Vector4f untouched(-7, -7, -7, -7);
    m_Device->GetBuiltinParamValues().SetVectorParam(kShadowVecShadowFadeCenterAndType, untouched);
    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    EXPECT_NE(untouched, m_Device->GetBuiltinParamValues().GetVectorParam(kShadowVecShadowFadeCenterAndType));
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);

    for (GameObject* go : m_Objects)
        DestroyObjectHighLevel(go);
    m_Objects.clear();
    GetRenderBufferManager().CleanupAll();
    // The previous manager goes back in before `quality` is destroyed below, so the global slot
    // does not refer to a dead object.
    SetManagerInContext(kQualitySettings, previousQuality);
    for (Object* object : std::vector<Object*>{grey, floor, shader, quality})
        Object::DestroyObject(object);
}
