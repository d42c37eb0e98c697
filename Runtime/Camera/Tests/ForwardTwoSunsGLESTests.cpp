// Two shadowed suns from different directions over the shadowed-cube scene on the OpenGL ES
// device, with the tier's cascaded (screen-space) shadows: the main sun lights the red channel in
// the receivers' base pass, the other the green channel in their additional-light pass, and each
// samples the screen-space mask of its own map. Compared with a stored golden per case;
// LUDEX_UPDATE_GOLDEN=1 rewrites them.
#include "Runtime/Camera/RenderLoops/ForwardShadows.h"

#include <gtest/gtest.h>

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Tests/ShadowMapGLESTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"

namespace
{
    std::string SunProgram(bool shadowed, float ambient)
    {
        const std::string uniforms =
            "uniform vec4 _LightColor0;\n"
            "uniform highp sampler2D _ShadowMapTexture;\n"
            "uniform highp vec4 _ScreenParams;\n";
        const std::string shadow = shadowed
            ? "    shadow = texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;\n"
            : "";
        return std::string(ShadowSceneGLES::kReceiverVertex) + uniforms +
            "void main()\n{\n"
            "    float shadow = 1.0;\n" +
            shadow +
            "    vec3 light = _LightColor0.rgb * max(0.0, dot(normalize(vs_NORMAL), _WorldSpaceLightPos0.xyz)) * "
            "shadow;\n"
            "    SV_Target0 = vec4(_Color.rgb * (" +
            std::to_string(ambient) +
            " + 0.8 * light), 1.0);\n"
            "}\n#endif\n";
    }

    // Base pass: ambient and the main sun; additional pass: the other sun, added. Directional
    // shadows come only from a screen-space mask.
    Shader* LoadSunsReceiverShaderGLES()
    {
        using namespace ShadowSceneGLES;
        ShaderFixtureWriter writer("Test/Two Suns Forward", kBuiltinShaderProgramType);
        writer.ColorProperty("_Color", 1, 1, 1, 1);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        const std::vector<std::string> vectors = {"_Color", "_WorldSpaceLightPos0", "_LightColor0", "_ScreenParams"};
        const std::vector<std::string> matrices = {"ludex_ObjectToWorld", "ludex_MatrixVP"};
        SerializedPass& base = writer.Pass(subShader, "", "ForwardBase");
        writer.Variant(base, SunProgram(false, 0.2f), {"DIRECTIONAL"}, vectors, matrices);
        writer.Variant(base, SunProgram(true, 0.2f), {"DIRECTIONAL", "SHADOWS_SCREEN"}, vectors, matrices);
        SerializedPass& add = writer.Pass(subShader, "", "ForwardAdd");
        add.m_State.zWrite.val = 0.0f;
        add.m_State.rtBlend[0].srcBlend.val = float(kBlendOne);
        add.m_State.rtBlend[0].destBlend.val = float(kBlendOne);
        writer.Variant(add, SunProgram(false, 0.0f), {"DIRECTIONAL"}, vectors, matrices);
        writer.Variant(add, SunProgram(true, 0.0f), {"DIRECTIONAL", "SHADOWS_SCREEN"}, vectors, matrices);
        SerializedPass& caster = writer.Pass(subShader, "SHADOWCASTER", "ShadowCaster");
        writer.Variant(caster, kCasterProgram, {}, {}, matrices);
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    Light& AddSun(ShadowMapGLESTest& test, const char* name, const Vector3f& euler, const ColorRGBAf& color)
    {
        GameObject& sunObject = CreateGameObject(name, "Transform", "Light", nullptr);
        test.m_Objects.push_back(&sunObject);
        sunObject.QueryComponent<Transform>()->SetLocalRotation(EulerToQuaternion(euler, 0));
        Light& sun = *sunObject.QueryComponent<Light>();
        SharedLightData& data = sun.GetWritableData();
        data.m_Type = kLightDirectional;
        data.m_Shadows.m_Type = 1;
        sun.SetColor(color);
        sun.SetIntensity(1.0f);
        return sun;
    }

    struct SunsCase
    {
        const char* golden;
        int32_t cascades, projection;
        float split;
    };

    // The receiver shader, a grey material, a floor and a cube mesh, and hard-shadow quality with two
    // pixel lights in place of the scene's; Finish destroys the scene's objects and puts the quality back.
    struct SunsScene
    {
        Shader* shader = LoadSunsReceiverShaderGLES();
        Material* grey = Material::CreateMaterial(shader, 0);
        Mesh* floor = ObjectModelTests::NewTestObject<Mesh>();
        Mesh* cube = ObjectModelTests::NewTestObject<Mesh>();
        QualitySettings* quality = MakeHardShadowQualityGLES();
        Object* previousQuality = GetManagerFromContext(kQualitySettings);

        explicit SunsScene(const Vector3f& floorHalfExtents)
        {
            grey->SetColor(FastPropertyName("_Color").index, ColorRGBAf(0.8f, 0.8f, 0.8f, 1));
            ShadowSceneGLES::FillBox(*floor, floorHalfExtents);
            ShadowSceneGLES::FillBox(*cube, Vector3f(0.5f, 0.5f, 0.5f));
            quality->GetLevels()[0].pixelLightCount = 2;
            SetManagerInContext(kQualitySettings, quality);
        }

        void Finish(ShadowMapGLESTest& test)
        {
            for (GameObject* go : test.m_Objects)
                DestroyObjectHighLevel(go);
            test.m_Objects.clear();
            GetRenderBufferManager().CleanupAll();
            SetManagerInContext(kQualitySettings, previousQuality);
            for (Object* object : std::vector<Object*>{grey, floor, cube, shader, quality})
                Object::DestroyObject(object);
        }
    };

    struct FloorPoint
    {
        Vector3f floorPoint;
        bool redLit, greenLit;
    };

    // Lit channels read 163, shadowed or unlit ones 41, at each point's pixel and, with a spread of 1,
    // at its eight neighbours.
    void ExpectFloorPoints(Camera& camera, const std::vector<uint8_t>& picture, const std::vector<FloorPoint>& points,
        int spread)
    {
        using ShadowSceneGLES::kShadowSceneSize;
        for (const FloorPoint& point : points)
        {
            const Vector3f screenPoint = camera.WorldToScreenPoint(point.floorPoint);
            const int x = int(screenPoint.x), row = kShadowSceneSize - 1 - int(screenPoint.y);
            ASSERT_TRUE(x >= 1 && x < kShadowSceneSize - 1 && row >= 1 && row < kShadowSceneSize - 1)
                << x << " " << row;
            for (int dy = -spread; dy <= spread; ++dy)
                for (int dx = -spread; dx <= spread; ++dx)
                {
                    const uint8_t* rgba = &picture[(size_t(row + dy) * kShadowSceneSize + size_t(x + dx)) * 4];
                    EXPECT_NEAR(point.redLit ? 163 : 41, rgba[0], 12) << point.floorPoint.x << " " << dx << dy;
                    EXPECT_NEAR(point.greenLit ? 163 : 41, rgba[1], 12) << point.floorPoint.x << " " << dx << dy;
                }
        }
    }
}

// The suns light along (cos p sin y, -sin p, cos p cos y) for their angles (p, y): the red one
// (0.85, 2.6) along (0.340, -0.751, -0.566), the green one (0.85, -1.9) along (-0.625, -0.751,
// -0.213). The cube's centre (0, 0.9, 0) is 1.198 units above the floor along either, so its
// shadow falls on the floor at (0.408, 0, -0.677) from the red sun and at (-0.748, 0, -0.256)
// from the green one; the cube's (0, 1.2, 0.3) throws the green sun's shadow 1.597 units down onto
// (-0.998, 0, -0.041), at view depth 6.37 (beyond the split of the cascaded cases). None of these
// points is in the other sun's shadow, and (1.5, 0, -1.5) is in none.
TEST_F(ShadowMapGLESTest, TwoSunsEachShadowWhereItsOwnLightPutsIt)
{
    using namespace ShadowSceneGLES;
    ObjectModelTests::EnsureObjectModelStarted();
    // Two cascades split at view depth (or sphere radius) 6, across both shadows, close and stable fit.
    const SunsCase cases[] = {{"two-suns-shadows.png", 1, 0, 1.0f / 3.0f},
        {"two-suns-shadows-cascades.png", 2, 0, 0.3f}, {"two-suns-shadows-stable.png", 2, 1, 0.3f}};
    for (const SunsCase& c : cases)
    {
        SCOPED_TRACE(c.golden);
        ScopedScreenGLES screen(kShadowSceneSize, kShadowSceneSize);
        ScopedScreenSpaceShadowsGLES screenSpaceShadows(true);
        LogCapture log;
        SunsScene scene(Vector3f(3.0f, 0.05f, 3.0f));
        ASSERT_TRUE(scene.shader->IsSupported()) << log.ConsoleText();
        QualitySetting& level = scene.quality->GetLevels()[0];
        level.shadowCascades = c.cascades;
        level.shadowProjection = c.projection;
        level.shadowCascade2Split = c.split;

        ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kShadowSceneSize, kShadowSceneSize));
        Camera& camera = AddSceneCamera();
        AddBox("Floor", *scene.floor, *scene.grey, Vector3f(0, -0.05f, 0));
        AddBox("Cube", *scene.cube, *scene.grey, Vector3f(0, 0.9f, 0));
        AddSun(*this, "Red Sun", Vector3f(0.85f, 2.6f, 0), ColorRGBAf(1, 0, 0, 1));
        AddSun(*this, "Green Sun", Vector3f(0.85f, -1.9f, 0), ColorRGBAf(0, 1, 0, 1));

        GetRenderManager().RenderCameras(0, nullptr, nullptr);
        std::vector<uint8_t> picture(size_t(kShadowSceneSize) * kShadowSceneSize * 4);
        FlipRowsIntoGLES(ReadPixels(kShadowSceneSize, kShadowSceneSize), kShadowSceneSize, kShadowSceneSize, picture,
            0);
        m_Device->EndFrame();
        EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
        // Both masks went back to the pool with the list.
        EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());

        // Lit: 0.8 x (0.2 + 0.8 x 0.751) = 0.64 (163); shadowed: the ambient 0.16 (41).
        ExpectFloorPoints(camera, picture,
            {{Vector3f(0.408f, 0, -0.677f), false, true}, {Vector3f(-0.748f, 0, -0.256f), true, false},
                {Vector3f(-0.998f, 0, -0.041f), true, false}, {Vector3f(1.5f, 0, -1.5f), true, true}},
            1);
        ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/" + c.golden, kShadowSceneSize,
            kShadowSceneSize, picture);

        scene.Finish(*this);
    }
}

// The floor's right half is on a layer the green sun, the main light, leaves out, so the red sun
// is its receivers' main light there while the green one stays the main light of the left half:
// each half's base pass shadows with its own main light's mask.
TEST_F(ShadowMapGLESTest, EachMainLightShadowsItsOwnReceiversBasePass)
{
    using namespace ShadowSceneGLES;
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kShadowSceneSize, kShadowSceneSize);
    ScopedScreenSpaceShadowsGLES screenSpaceShadows(true);
    LogCapture log;
    SunsScene scene(Vector3f(1.5f, 0.05f, 3.0f));
    ASSERT_TRUE(scene.shader->IsSupported()) << log.ConsoleText();

    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kShadowSceneSize, kShadowSceneSize));
    Camera& camera = AddSceneCamera();
    constexpr uint32_t kRightLayer = 8;
    AddBox("Left Floor", *scene.floor, *scene.grey, Vector3f(-1.5f, -0.05f, 0));
    AddBox("Right Floor", *scene.floor, *scene.grey, Vector3f(1.5f, -0.05f, 0)).SetLayer(kRightLayer);
    AddBox("Cube", *scene.cube, *scene.grey, Vector3f(0, 0.9f, 0));
    AddSun(*this, "Red Sun", Vector3f(0.85f, 2.6f, 0), ColorRGBAf(1, 0, 0, 1));
    Light& green = AddSun(*this, "Green Sun", Vector3f(0.85f, -1.9f, 0), ColorRGBAf(0, 1, 0, 1));
    green.GetWritableData().m_CullingMask = ~(1u << kRightLayer);

    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    std::vector<uint8_t> picture(size_t(kShadowSceneSize) * kShadowSceneSize * 4);
    FlipRowsIntoGLES(ReadPixels(kShadowSceneSize, kShadowSceneSize), kShadowSceneSize, kShadowSceneSize, picture, 0);
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());

    // Lit 163, shadowed or unlit 41 (see above); the right half never gets green light.
    ExpectFloorPoints(camera, picture,
        {{Vector3f(0.408f, 0, -0.677f), false, false}, {Vector3f(1.5f, 0, -1.5f), true, false},
            {Vector3f(-0.748f, 0, -0.256f), true, false}, {Vector3f(-0.998f, 0, -0.041f), true, false},
            {Vector3f(-1.5f, 0, -1.5f), true, true}},
        0);
    scene.Finish(*this);
}

// The white sun, the scene's main light, casts no shadows; the red and green ones light the floor as
// additional lights (green first), and the box on its own layer (which the white and green suns leave
// out) has the red one as main light. The loop's main shadowed light is that main light, not the
// green one the floor's receivers named first: its mask is collected first, the green one's after it.
TEST_F(ShadowMapGLESTest, TheFirstShadowedMainLightIsTheLoopsMainShadowedLight)
{
    using namespace ShadowSceneGLES;
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kShadowSceneSize, kShadowSceneSize);
    ScopedScreenSpaceShadowsGLES screenSpaceShadows(true);
    LogCapture log;
    SunsScene scene(Vector3f(3.0f, 0.05f, 3.0f));
    ASSERT_TRUE(scene.shader->IsSupported()) << log.ConsoleText();

    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kShadowSceneSize, kShadowSceneSize));
    AddSceneCamera();
    constexpr uint32_t kBoxLayer = 8;
    AddBox("Floor", *scene.floor, *scene.grey, Vector3f(0, -0.05f, 0));
    AddBox("Box", *scene.cube, *scene.grey, Vector3f(0, 0.9f, -2.0f)).SetLayer(kBoxLayer);
    Light& red = AddSun(*this, "Red Sun", Vector3f(0.85f, 2.6f, 0), ColorRGBAf(1, 0, 0, 1));
    Light& green = AddSun(*this, "Green Sun", Vector3f(0.85f, -1.9f, 0), ColorRGBAf(0, 1, 0, 1));
    green.GetWritableData().m_CullingMask = ~(1u << kBoxLayer);
    Light& white = AddSun(*this, "White Sun", Vector3f(1.2f, 0.3f, 0), ColorRGBAf(1, 1, 1, 1));
    // Bright enough to be the main light over the shadowed ones.
    white.SetIntensity(40.0f);
    white.GetWritableData().m_Shadows.m_Type = 0;
    white.GetWritableData().m_CullingMask = ~(1u << kBoxLayer);
    const int32_t last = FastPropertyName("_LastCollectedSun").index;
    RenderingCommandBuffer* buffers[2] = {RenderingCommandBuffer::Create(kMemRenderer),
        RenderingCommandBuffer::Create(kMemRenderer)};
    buffers[0]->SetGlobalVector(last, Vector4f(1, 0, 0, 0));
    buffers[1]->SetGlobalVector(last, Vector4f(2, 0, 0, 0));
    red.AddCommandBuffer(kLightEventBeforeScreenspaceMask, buffers[0]);
    green.AddCommandBuffer(kLightEventBeforeScreenspaceMask, buffers[1]);
    ShaderPropertySheet& globals = GetGlobalPassContext().properties;
    globals.SetVector(last, Vector4f(0, 0, 0, 0));

    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    ASSERT_GE(globals.Find(kShaderPropVector, last), 0);
    EXPECT_EQ(Vector4f(2, 0, 0, 0), globals.GetVectorAt(globals.Find(kShaderPropVector, last)))
        << "the green sun's mask is collected after the red main light's";

    red.RemoveAllCommandBuffers();
    green.RemoveAllCommandBuffers();
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Release();
    scene.Finish(*this);
}
