// A sphere lit on the OpenGL ES device in linear colour space: one directional light (the main
// light) and two point lights (the four vertex lights, evaluated per pixel), over the scene's flat
// ambient probe, drawn by the forward loop with a ForwardBase pass at 128x128 and compared with a
// stored golden; LUDEX_UPDATE_GOLDEN=1 rewrites it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/BuiltinMeshesTestSupport.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/CameraStereoGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/GeneratedTexturesTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    constexpr int kLitMeshSize = 128;

    // Lambert lighting from the main light, the four vertex lights (per pixel, with the 1 / (1 + d²·k)
    // attenuation of their "ludex_4LightAtten0") and the order-2 SH, in linear space; the result is
    // written through the sRGB curve into the 8-bit back buffer.
    Shader* LoadLitForwardShaderGLES()
    {
        const std::string program = std::string(kWorldNormalVertexGLES) + R"(#ifdef FRAGMENT
precision highp float;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 ludex_4LightPosX0;
uniform vec4 ludex_4LightPosY0;
uniform vec4 ludex_4LightPosZ0;
uniform vec4 ludex_4LightAtten0;
uniform vec4 ludex_LightColor0;
uniform vec4 ludex_LightColor1;
uniform vec4 ludex_LightColor2;
uniform vec4 ludex_LightColor3;
uniform vec4 ludex_SHAr;
uniform vec4 ludex_SHAg;
uniform vec4 ludex_SHAb;
in highp vec3 vs_WORLDPOS;
in highp vec3 vs_NORMAL;
layout(location = 0) out mediump vec4 SV_Target0;
vec3 ToGamma(vec3 c)
{
    c = max(c, vec3(0.0));
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
void main()
{
    vec3 n = normalize(vs_NORMAL);
    vec3 light = _LightColor0.rgb * max(0.0, dot(n, _WorldSpaceLightPos0.xyz));
    vec4 dx = ludex_4LightPosX0 - vs_WORLDPOS.x;
    vec4 dy = ludex_4LightPosY0 - vs_WORLDPOS.y;
    vec4 dz = ludex_4LightPosZ0 - vs_WORLDPOS.z;
    vec4 d2 = max(dx * dx + dy * dy + dz * dz, vec4(1e-6));
    vec4 ndotl = max(vec4(0.0), (dx * n.x + dy * n.y + dz * n.z) * inversesqrt(d2));
    vec4 k = ndotl / (1.0 + d2 * ludex_4LightAtten0);
    light += ludex_LightColor0.rgb * k.x + ludex_LightColor1.rgb * k.y + ludex_LightColor2.rgb * k.z +
        ludex_LightColor3.rgb * k.w;
    vec4 n1 = vec4(n, 1.0);
    light += max(vec3(dot(ludex_SHAr, n1), dot(ludex_SHAg, n1), dot(ludex_SHAb, n1)), vec3(0.0));
    SV_Target0 = vec4(ToGamma(_Color.rgb * light), 1.0);
}
#endif
)";
        ShaderFixtureWriter writer("Test/Lit Forward", kBuiltinShaderProgramType);
        writer.ColorProperty("_Color", 1, 1, 1, 1);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        SerializedPass& pass = writer.Pass(subShader, "", "ForwardBase");
        writer.Variant(pass, program, {"DIRECTIONAL", "VERTEXLIGHT_ON"},
            {"_Color", "_WorldSpaceLightPos0", "_LightColor0", "ludex_4LightPosX0", "ludex_4LightPosY0",
                "ludex_4LightPosZ0", "ludex_4LightAtten0", "ludex_LightColor0", "ludex_LightColor1",
                "ludex_LightColor2", "ludex_LightColor3", "ludex_SHAr", "ludex_SHAg", "ludex_SHAb"},
            {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    const char* const kFlatMagentaFragmentGLES = R"(#ifdef FRAGMENT
precision highp float;
layout(location = 0) out mediump vec4 SV_Target0;
void main() { SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0); }
#endif
)";

    // The same surface through the G-buffer: albedo into RT0, no specular, the normal into RT2 and
    // the ambient (the order-2 SH times albedo) into the lighting target, encoded as exp2(-x) as LDR
    // lighting accumulates, with its single-pass stereo twin; with `withForwardBase`, a flat magenta ForwardBase pass before it.
    Shader* LoadLitGBufferShaderGLES(bool withForwardBase = false)
    {
        static const char* const kProgram = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_NORMAL;
void main()
{
    vec4 world = ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_NORMAL = mat3(ludex_ObjectToWorld) * in_NORMAL0;
    gl_Position = ludex_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform vec4 _Color;
uniform vec4 ludex_SHAr;
uniform vec4 ludex_SHAg;
uniform vec4 ludex_SHAb;
in highp vec3 vs_NORMAL;
layout(location = 0) out mediump vec4 SV_Target0;
layout(location = 1) out mediump vec4 SV_Target1;
layout(location = 2) out highp vec4 SV_Target2;
layout(location = 3) out highp vec4 SV_Target3;
void main()
{
    vec3 n = normalize(vs_NORMAL);
    vec4 n1 = vec4(n, 1.0);
    vec3 ambient = max(vec3(dot(ludex_SHAr, n1), dot(ludex_SHAg, n1), dot(ludex_SHAb, n1)), vec3(0.0));
    SV_Target0 = vec4(_Color.rgb, 1.0);
    SV_Target1 = vec4(0.0);
    SV_Target2 = vec4(n * 0.5 + 0.5, 1.0);
    SV_Target3 = vec4(exp2(-_Color.rgb * ambient), 1.0);
}
#endif
)";
        ShaderFixtureWriter writer("Test/Lit GBuffer", kBuiltinShaderProgramType);
        writer.ColorProperty("_Color", 1, 1, 1, 1);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        if (withForwardBase)
            writer.Variant(writer.Pass(subShader, "", "ForwardBase"),
                std::string(kWorldNormalVertexGLES) + kFlatMagentaFragmentGLES, {"DIRECTIONAL"}, {},
                {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        SerializedPass& deferred = writer.Pass(subShader, "", "Deferred");
        const std::vector<std::string> vectors = {"_Color", "ludex_SHAr", "ludex_SHAg", "ludex_SHAb"};
        const std::vector<std::string> matrices = {"ludex_ObjectToWorld", "ludex_MatrixVP"};
        writer.Variant(deferred, kProgram, {}, vectors, matrices);
        writer.Variant(deferred, SinglePassStereoProgramGLES(kProgram), {kSinglePassStereoKeywordName}, vectors,
            matrices);
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // The same surface through the light pre-pass: the normal (no specular power) into the normals
    // target, then albedo times the decoded light buffer (at the pixel) plus the ambient, in linear
    // values; each pass with its single-pass stereo twin.
    Shader* LoadLitPrePassShaderGLES()
    {
        static const char* const kVertex = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_NORMAL;
void main()
{
    vec4 world = ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_NORMAL = mat3(ludex_ObjectToWorld) * in_NORMAL0;
    gl_Position = ludex_MatrixVP * world;
}
#endif
)";
        const std::string base = std::string(kVertex) + R"(#ifdef FRAGMENT
precision highp float;
in highp vec3 vs_NORMAL;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(normalize(vs_NORMAL) * 0.5 + 0.5, 0.0);
}
#endif
)";
        const std::string final = std::string(kVertex) + R"(#ifdef FRAGMENT
precision highp float;
uniform vec4 _Color;
uniform vec4 ludex_SHAr;
uniform vec4 ludex_SHAg;
uniform vec4 ludex_SHAb;
uniform highp sampler2D _LightBuffer;
in highp vec3 vs_NORMAL;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    vec4 n1 = vec4(normalize(vs_NORMAL), 1.0);
    vec3 ambient = max(vec3(dot(ludex_SHAr, n1), dot(ludex_SHAg, n1), dot(ludex_SHAb, n1)), vec3(0.0));
    vec3 light = -log2(max(texelFetch(_LightBuffer, ivec2(gl_FragCoord.xy), 0).rgb, vec3(1e-6)));
    SV_Target0 = vec4(_Color.rgb * (light + ambient), 1.0);
}
#endif
)";
        ShaderFixtureWriter writer("Test/Lit PrePass", kBuiltinShaderProgramType);
        writer.ColorProperty("_Color", 1, 1, 1, 1);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        const std::vector<std::string> matrices = {"ludex_ObjectToWorld", "ludex_MatrixVP"};
        const std::vector<std::string> vectors = {"_Color", "ludex_SHAr", "ludex_SHAg", "ludex_SHAb"};
        SerializedPass& basePass = writer.Pass(subShader, "PREPASS", "PrepassBase");
        writer.Variant(basePass, base, {}, {}, matrices);
        writer.Variant(basePass, SinglePassStereoProgramGLES(base), {kSinglePassStereoKeywordName}, {}, matrices);
        SerializedPass& finalPass = writer.Pass(subShader, "PREPASS", "PrepassFinal");
        writer.Variant(finalPass, final, {}, vectors, matrices);
        writer.Variant(finalPass, SinglePassStereoProgramGLES(final), {kSinglePassStereoKeywordName}, vectors,
            matrices);
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }
}

class LitMeshGLESTest : public GfxDeviceGLESTest
{
public:
    Light& AddLight(const char* name, int32_t type, const Vector3f& position, const Quaternionf& rotation,
        const ColorRGBAf& color, float intensity, float range)
    {
        GameObject& go = CreateGameObject(name, "Transform", "Light", nullptr);
        m_Objects.push_back(&go);
        Transform& transform = *go.QueryComponent<Transform>();
        transform.SetLocalPosition(position);
        transform.SetLocalRotation(rotation);
        Light& light = *go.QueryComponent<Light>();
        SharedLightData& data = light.GetWritableData();
        data.m_Type = type;
        data.m_Range = range;
        light.SetColor(color);
        light.SetIntensity(intensity);
        return light;
    }

    // The sphere with the material's shader, its lights and the scene's flat ambient, seen by a
    // camera 4 units away.
    Camera& BuildScene(Shader* shader)
    {
        m_SavedSpace = GetActiveColorSpace();
        SetActiveColorSpace(kColorSpaceLinear);
        m_Material = Material::CreateMaterial(shader, 0);
        m_Material->SetColor(FastPropertyName("_Color").index, ColorRGBAf(0.9f, 0.9f, 0.9f, 1));
        m_Sphere = ObjectModelTests::NewTestObject<Mesh>();
        FillSphere(*m_Sphere);

        // Flat ambient of the scene's render settings: a dim blue.
        m_Ambient = std::make_unique<ScopedFlatAmbientGLES>(ColorRGBAf(0.15f, 0.15f, 0.25f, 1));

        Camera& camera = AddSceneCameraGLES(m_Objects, 20.0f);

        GameObject& sphereObject = CreateGameObject("Sphere", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Objects.push_back(&sphereObject);
        sphereObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, 4));
        sphereObject.QueryComponent<MeshFilter>()->SetSharedMesh(m_Sphere->GetInstanceID());
        MeshRenderer& renderer = *sphereObject.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(m_Material->GetInstanceID(), 0);

        // A warm sun from the upper left, a red point light to the right and a green one below.
        AddLight("Sun", kLightDirectional, Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0.6f, 0.5f, 0.0f), 0),
            ColorRGBAf(1.0f, 0.9f, 0.7f, 1), 0.8f, 10.0f);
        AddLight("Red", kLightPoint, Vector3f(1.6f, 0.3f, 2.8f), Quaternionf::identity, ColorRGBAf(1, 0.1f, 0.1f, 1),
            1.5f, 6.0f);
        AddLight("Green", kLightPoint, Vector3f(-0.4f, -1.7f, 3.0f), Quaternionf::identity,
            ColorRGBAf(0.1f, 1, 0.2f, 1), 1.2f, 5.0f);
        return camera;
    }

    void DestroyScene(Shader* shader)
    {
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        m_Objects.clear();
        GetRenderBufferManager().CleanupAll();
        m_Ambient.reset();
        for (Object* object : std::vector<Object*>{m_Material, m_Sphere, shader})
            Object::DestroyObject(object);
        SetActiveColorSpace(m_SavedSpace);
    }

    std::vector<GameObject*> m_Objects;
    ColorSpace m_SavedSpace = kColorSpaceGamma;
    Material* m_Material = nullptr;
    Mesh* m_Sphere = nullptr;
    std::unique_ptr<ScopedFlatAmbientGLES> m_Ambient;
};

TEST_F(LitMeshGLESTest, ASphereLitByADirectionalAndTwoPointLights)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kLitMeshSize, kLitMeshSize);
    LogCapture log;
    Shader* shader = LoadLitForwardShaderGLES();
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kLitMeshSize, kLitMeshSize));
    BuildScene(shader);

    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    std::vector<uint8_t> picture(size_t(kLitMeshSize) * kLitMeshSize * 4);
    FlipRowsIntoGLES(ReadPixels(kLitMeshSize, kLitMeshSize), kLitMeshSize, kLitMeshSize, picture, 0);
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/lit-mesh.png", kLitMeshSize, kLitMeshSize,
        picture);
    DestroyScene(shader);
}

// The same scene through a lighting path of the built-in shader slot's shader (the lighting
// shader in `slot`, the stencil-write shader, the generated attenuation texture and light shapes
// that are spheres like the lit one), into an sRGB target (the lighting's final pass writes linear
// values), against the forward golden; the golden is only read here.
class LitMeshLightingPathGLESTest : public LitMeshGLESTest
{
public:
    void SetUp() override
    {
        LitMeshGLESTest::SetUp();
        ObjectModelTests::EnsureObjectModelStarted();
        m_Screen = new ScopedScreenGLES(kLitMeshSize, kLitMeshSize);
        GraphicsCaps& caps = GetGraphicsCaps();
        ASSERT_TRUE(caps.deferredPrerequisite);
        caps.UpdateDeferredSupport(m_Device->GetRenderer(), 0);
        m_Graphics = AddManagerIfMissingGLES(GetGraphicsSettingsPtr(), kGraphicsSettings);
        m_Stencil = LoadShaderAssetForTest(MakeStencilWriteShader(),
            MakeStencilWriteShader().MakePlatformBlobs({kBuiltinShaderPlatform}));
        m_MadeTextures = !AreBuiltinTexturesGenerated();
        if (m_MadeTextures)
            GenerateBuiltinTextures();
        ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kLitMeshSize, kLitMeshSize));
    }

    void TearDown() override
    {
        if (m_Slot >= 0)
            m_Graphics->GetBuiltinShaderSettings(m_Slot) = m_SavedSlot;
        for (Object* object : std::vector<Object*>{m_Target, m_Lighting, m_Stencil})
            if (object != nullptr)
                Object::DestroyObject(object);
        delete m_Shapes;
        if (m_MadeTextures)
            GeneratedTexturesTests::DestroyGeneratedBuiltinTextures();
        RemoveManagerGLES(m_Graphics, kGraphicsSettings);
        delete m_Screen;
        LitMeshGLESTest::TearDown();
    }

    void UseLightingShader(int slot, const ShaderFixtureWriter& writer)
    {
        m_Lighting = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
        ASSERT_TRUE(m_Lighting->IsSupported() && m_Stencil->IsSupported()) << m_Log.ConsoleText();
        m_Slot = slot;
        m_SavedSlot = m_Graphics->GetBuiltinShaderSettings(slot);
        m_Graphics->GetBuiltinShaderSettings(slot).m_Shader = m_Lighting->GetInstanceID();
    }

    // After the scene: its render settings look their spot cookie up while no resources are loaded.
    void MakeLightShapes()
    {
        m_Shapes = new ScopedBuiltinMeshes();
        m_Shapes->AddBuiltin({"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"});
    }

    // Renders the camera on the path into an LDR sRGB target and reads it back top row first.
    std::vector<uint8_t> RenderIntoSRGBTarget(Camera& camera, int32_t path)
    {
        MakeLightShapes();
        m_Target = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Target->AwakeFromLoad(4);
        m_Target->SetWidth(kLitMeshSize);
        m_Target->SetHeight(kLitMeshSize);
        m_Target->SetSRGBReadWrite(true);
        camera.SetRenderingPath(path);
        camera.SetHDR(false);
        camera.SetTargetTexture(m_Target->GetInstanceID());
        EXPECT_EQ(path, camera.GetEffectiveRenderingPath());
        GetRenderManager().RenderOffscreenCameras();
        EXPECT_TRUE(RenderTexture::SetActive(m_Target));
        std::vector<uint8_t> picture(size_t(kLitMeshSize) * kLitMeshSize * 4);
        FlipRowsIntoGLES(ReadPixels(kLitMeshSize, kLitMeshSize), kLitMeshSize, kLitMeshSize, picture, 0);
        RenderTexture::SetActive(nullptr);
        m_Device->EndFrame();
        camera.SetTargetTexture(0);
        return picture;
    }

    // The scene with `shader` through the path into the part `viewport` of the target, which logs nothing.
    std::vector<uint8_t> RenderSceneThroughPath(Shader* shader, int32_t path, const Rectf& viewport = Rectf(0, 0, 1, 1))
    {
        Camera& camera = BuildScene(shader);
        camera.SetNormalizedViewportRect(viewport);
        std::vector<uint8_t> picture = RenderIntoSRGBTarget(camera, path);
        EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
        return picture;
    }

    // The worst channel difference on the sphere is at most `sphereTolerance`; the background is
    // the camera's clear, which the forward picture holds as the back buffer stores the linear value
    // (1) and the sRGB target encoded (13).
    void ExpectMatchesForwardGolden(const std::vector<uint8_t>& picture, int sphereTolerance)
    {
        int width = 0, height = 0;
        std::vector<uint8_t> forward;
        ASSERT_TRUE(ReadPngRGBA(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/lit-mesh.png", width, height, forward));
        ASSERT_EQ(picture.size(), forward.size());
        const uint8_t kForwardBackground = 1, kEncodedBackground = 13;
        int worstSphere = 0, worstBackground = 0;
        for (size_t i = 0; i < picture.size(); i += 4)
        {
            const bool background = forward[i] == kForwardBackground && forward[i + 1] == kForwardBackground &&
                forward[i + 2] == kForwardBackground;
            for (size_t c = 0; c < 3; ++c)
            {
                if (background)
                    worstBackground = std::max(worstBackground, std::abs(int(picture[i + c]) - kEncodedBackground));
                else
                    worstSphere = std::max(worstSphere, std::abs(int(picture[i + c]) - int(forward[i + c])));
            }
        }
        EXPECT_LE(worstSphere, sphereTolerance);
        EXPECT_LE(worstBackground, 1);
    }

    ScopedScreenGLES* m_Screen = nullptr;
    LogCapture m_Log;
    GraphicsSettings* m_Graphics = nullptr;
    int m_Slot = -1;
    BuiltinShaderSettings m_SavedSlot;
    Shader* m_Lighting = nullptr;
    Shader* m_Stencil = nullptr;
    RenderTexture* m_Target = nullptr;
    ScopedBuiltinMeshes* m_Shapes = nullptr;
    bool m_MadeTextures = false;
};

// What the paths may differ in, within 5 of 255 on the sphere: the point lights' attenuation comes
// from the 1024-texel attenuation texture instead of its closed form, normals pass through a 10-bit
// target, the LDR lighting through the exp2 encoding of another, and the point lights are drawn as
// volumes of the sphere mesh.
TEST_F(LitMeshLightingPathGLESTest, TheSphereThroughTheGBufferMatchesTheForwardPicture)
{
    UseLightingShader(kBuiltinShaderDeferred, MakeDeferredShadingShader());
    Shader* shader = LoadLitGBufferShaderGLES();
    ASSERT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();
    ExpectMatchesForwardGolden(RenderSceneThroughPath(shader, 3), 5);
    DestroyScene(shader);
}

// As through the G-buffer, except that normals pass through an 8-bit target and the light buffer
// holds the lights' sum exp2-encoded in 8 bits, which the final pass decodes.
TEST_F(LitMeshLightingPathGLESTest, TheSphereThroughTheLightPrePassMatchesTheForwardPicture)
{
    UseLightingShader(kBuiltinShaderLegacyDeferred, MakePrePassLightingShader());
    Shader* shader = LoadLitPrePassShaderGLES();
    ASSERT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();
    ExpectMatchesForwardGolden(RenderSceneThroughPath(shader, 2), 5);
    DestroyScene(shader);
}

// A subshader with a ForwardBase pass besides its Deferred one draws through the G-buffer alone.
TEST_F(LitMeshLightingPathGLESTest, AForwardBasePassBesideTheDeferredOneStaysOutOfTheDeferredPath)
{
    UseLightingShader(kBuiltinShaderDeferred, MakeDeferredShadingShader());
    Shader* shader = LoadLitGBufferShaderGLES(true);
    ASSERT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();
    ExpectMatchesForwardGolden(RenderSceneThroughPath(shader, 3), 5);
    DestroyScene(shader);
}

// A camera drawing into the lower three quarters of its target: every deferred step keeps its
// viewport, so the sphere is round and centred there, and nothing lands above it.
TEST_F(LitMeshLightingPathGLESTest, ADeferredCameraKeepsItsViewport)
{
    UseLightingShader(kBuiltinShaderDeferred, MakeDeferredShadingShader());
    Shader* shader = LoadLitGBufferShaderGLES();
    ASSERT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();
    const std::vector<uint8_t> picture = RenderSceneThroughPath(shader, 3, Rectf(0.0f, 0.0f, 1.0f, 0.75f));
    int left = kLitMeshSize, right = -1, top = kLitMeshSize, bottom = -1;
    for (int y = 0; y < kLitMeshSize; ++y)
        for (int x = 0; x < kLitMeshSize; ++x)
        {
            const uint8_t* p = &picture[(size_t(y) * kLitMeshSize + size_t(x)) * 4];
            if (std::max({p[0], p[1], p[2]}) <= 30)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, 0) << "the sphere is drawn";
    EXPECT_GE(top, kLitMeshSize / 4);
    EXPECT_NEAR(0.5f * float(left + right + 1), 0.5f * kLitMeshSize, 1.0f);
    EXPECT_NEAR(0.5f * float(top + bottom + 1), 0.625f * kLitMeshSize, 1.0f);
    EXPECT_NEAR(right - left, bottom - top, 2);
    DestroyScene(shader);
}

// A stereo camera on a lighting path through the frame's camera loop, one pass per eye and single
// pass: the stack draws into a stereo intermediate of the eye textures' size (as the G-buffer is),
// copied into each eye's texture. Each eye matches the deferred eye golden within `tolerance` (the
// deferred path's own run alone rewrites them), and the middle of the sphere's image in each eye
// lies between the tangents to it from the eye.
class LitMeshStereoLightingPathGLESTest : public LitMeshLightingPathGLESTest
{
public:
    void ExpectEyesMatchTheDeferredGoldens(Shader* shader, int32_t path, int tolerance)
    {
        Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
        ASSERT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();
        Camera& camera = BuildScene(shader);
        camera.SetRenderingPath(path);
        camera.SetHDR(false);
        MakeLightShapes();
        TwoEyeVRDeviceGLES vr(kLitMeshSize);
        vr.centre = camera.GetWorldToCameraMatrix();
        vr.MakeEyeTextures();
        IVRDevice* previous = InstalledVRDevice();
        SetVRDevice(&vr);
        const bool rewrite = path == 3 && GoldenUpdateRequested();
        for (bool singlePass : {false, true})
        {
            SCOPED_TRACE(singlePass ? "single pass" : "one pass per eye");
            vr.singlePass = singlePass;
            vr.calls.clear();
            const std::vector<std::vector<uint8_t>> eyes = vr.RenderEyes(*m_Device);
            EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
            const std::vector<std::string> calls = singlePass
                ? std::vector<std::string>{"eye 0", "occlusion", "end 0"}
                : std::vector<std::string>{"eye 0", "occlusion", "end 0", "eye 1", "occlusion", "end 1"};
            EXPECT_EQ(calls, vr.calls);
            const Vector3f centre(0, 0, 4);
            for (int eye = 0; eye < 2; ++eye)
            {
                SCOPED_TRACE(eye);
                EXPECT_NEAR(ExpectedStereoSphereMiddleGLES(centre, 1.0f, eye, kLitMeshSize),
                    StereoObjectMiddleGLES(eyes[eye], kLitMeshSize), 0.5f);
                if ((!singlePass && rewrite) || !GoldenUpdateRequested())
                    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/stereo-deferred-eye-" +
                            (eye == 0 ? "left" : "right") + ".png",
                        kLitMeshSize, kLitMeshSize, eyes[eye], tolerance);
            }
            EXPECT_EQ(0, m_Device->GetSinglePassStereo());
        }
        SetVRDevice(previous);
        vr.DestroyEyeTextures();
        ImageFilters::ClearBlitMaterials();
        Object::DestroyObject(blit);
        DestroyScene(shader);
    }
};

TEST_F(LitMeshStereoLightingPathGLESTest, BothEyesOfADeferredStereoCameraMatchTheirGoldensAndDifferByTheParallax)
{
    UseLightingShader(kBuiltinShaderDeferred, MakeDeferredShadingShader());
    ExpectEyesMatchTheDeferredGoldens(LoadLitGBufferShaderGLES(), 3, 3);
}

// Through the light pre-pass, within 8 of the deferred eyes (in mono each path is within 5 of the
// forward picture, the pre-pass through an 8-bit normals target and light buffer): single pass, the
// light buffer is double-wide like the eyes, each eye's lights draw into its half and the final pass
// reads it at its own pixels.
TEST_F(LitMeshStereoLightingPathGLESTest, BothEyesThroughTheLightPrePassMatchTheDeferredEyes)
{
    UseLightingShader(kBuiltinShaderLegacyDeferred, MakePrePassLightingShader());
    ExpectEyesMatchTheDeferredGoldens(LoadLitPrePassShaderGLES(), 2, 8);
}
