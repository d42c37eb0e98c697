// A cube over a plane lit by a directional light with hard shadows on the OpenGL ES device: the
// forward loop renders the light's shadow map from the cube's shadow-caster pass and the receivers'
// base pass darkens what the map hides from the light. 96x96, compared with a stored golden;
// LUDEX_UPDATE_GOLDEN=1 rewrites it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace ShadowSceneGLES
{
    constexpr int kShadowSceneSize = 96;

    // The text starts right after the opening parenthesis because #version has to be on the first
    // line of an ES 3.00 shader. It stops inside the open FRAGMENT block: ReceiverProgram adds the
    // shadow uniforms, main and the closing #endif, so it does not compile alone.
    inline const char* const kReceiverVertex = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_WORLDPOS;
out highp vec3 vs_NORMAL;
void main()
{
    vec4 world = ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_WORLDPOS = world.xyz;
    vs_NORMAL = mat3(ludex_ObjectToWorld) * in_NORMAL0;
    gl_Position = ludex_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
in highp vec3 vs_WORLDPOS;
in highp vec3 vs_NORMAL;
layout(location = 0) out mediump vec4 SV_Target0;
)";

    // The world normal through, for the fragments below.
    inline const char* const kNormalVertex = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_NORMAL;
void main()
{
    vs_NORMAL = mat3(ludex_ObjectToWorld) * in_NORMAL0;
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
)";

    // Albedo, no specular, the normal, and a dim ambient in the exp2-encoded LDR lighting target.
    inline const char* const kGBufferFragment = R"(#ifdef FRAGMENT
precision highp float;
uniform vec4 _Color;
in highp vec3 vs_NORMAL;
layout(location = 0) out mediump vec4 SV_Target0;
layout(location = 1) out mediump vec4 SV_Target1;
layout(location = 2) out highp vec4 SV_Target2;
layout(location = 3) out highp vec4 SV_Target3;
void main()
{
    SV_Target0 = vec4(_Color.rgb, 1.0);
    SV_Target1 = vec4(0.0);
    SV_Target2 = vec4(normalize(vs_NORMAL) * 0.5 + 0.5, 1.0);
    SV_Target3 = vec4(exp2(-_Color.rgb * 0.15), 1.0);
}
#endif
)";

    // Lambert from the main light times its shadow term, over a flat ambient.
    inline std::string ReceiverProgram(const char* shadowUniforms, const char* shadowTerm)
    {
        // `shadowTerm` is pasted in after `shadow` is set to 1.0 and may overwrite it; an empty
        // term leaves the surface lit. Facing the light, a lit surface gets 0.25 + 0.75 = 1.0 of
        // its colour and a shadowed one 0.25, so a grey of 0.8 drops to 0.2.
        return std::string(kReceiverVertex) + shadowUniforms +
            "void main()\n{\n"
            "    vec3 n = normalize(vs_NORMAL);\n"
            "    float shadow = 1.0;\n" +
            shadowTerm +
            "    float light = max(0.0, dot(n, _WorldSpaceLightPos0.xyz)) * shadow;\n"
            "    SV_Target0 = vec4(_Color.rgb * (0.25 + 0.75 * light), 1.0);\n"
            "}\n#endif\n";
    }

    // The colour is a constant: what the shadow map needs from this pass is depth. The position
    // has to be computed as the receivers compute theirs, or the stored depth would belong to
    // another surface point.
    inline const char* const kCasterProgram = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
precision highp float;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(0.0);
}
#endif
)";

    // With shadow samplers the map compares in hardware; without, the depth is compared here. The
    // caster pass runs `caster`, which may read "_Color".
    inline Shader* LoadShadowReceiverShaderGLES(bool compareSampler, const char* caster = kCasterProgram)
    {
        const char* uniforms = compareSampler
            ? "uniform highp mat4 ludex_WorldToShadow0;\nuniform highp sampler2DShadow _ShadowMapTexture;\n"
            : "uniform highp mat4 ludex_WorldToShadow0;\nuniform highp sampler2D _ShadowMapTexture;\n";
        // Both forms pull the receiver 0.004 towards the light before comparing, or rounding could
        // let a lit surface shadow itself. With 0.500 stored, a receiver at 0.503 compares as
        // 0.499 and stays lit, while one at 0.600 compares as 0.596 and goes dark. There is no
        // divide by w, which holds for a directional light's orthographic projection but not for a
        // perspective one.
        const char* term = compareSampler
            ? "    vec4 c = ludex_WorldToShadow0 * vec4(vs_WORLDPOS, 1.0);\n"
              "    shadow = texture(_ShadowMapTexture, vec3(c.xy, c.z - 0.004));\n"
            : "    vec4 c = ludex_WorldToShadow0 * vec4(vs_WORLDPOS, 1.0);\n"
              "    shadow = step(c.z - 0.004, texture(_ShadowMapTexture, c.xy).r);\n";
        ShaderFixtureWriter writer("Test/Shadowed Forward", kBuiltinShaderProgramType);
        writer.ColorProperty("_Color", 1, 1, 1, 1);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        SerializedPass& base = writer.Pass(subShader, "", "ForwardBase");
        writer.Variant(base, ReceiverProgram("", ""), {"DIRECTIONAL"}, {"_Color", "_WorldSpaceLightPos0"},
            {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        // The lists name the vectors and matrices that the variant's own text reads: the matrix to
        // shadow space here, _ScreenParams in the screen-space variant, which finds its texel from
        // gl_FragCoord and needs no shadow matrix.
        writer.Variant(base, ReceiverProgram(uniforms, term), {"DIRECTIONAL", "SHADOWS_DEPTH"},
            {"_Color", "_WorldSpaceLightPos0"}, {"ludex_ObjectToWorld", "ludex_MatrixVP", "ludex_WorldToShadow0"});
        // The screen-space mask, looked up at the pixel.
        writer.Variant(base,
            ReceiverProgram("uniform highp sampler2D _ShadowMapTexture;\nuniform highp vec4 _ScreenParams;\n",
                "    shadow = texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;\n"),
            {"DIRECTIONAL", "SHADOWS_SCREEN"}, {"_Color", "_WorldSpaceLightPos0", "_ScreenParams"},
            {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        SerializedPass& casterPass = writer.Pass(subShader, "SHADOWCASTER", "ShadowCaster");
        // This compares pointers, not text. A caller's own program gets _Color listed whether it
        // reads it or not, and so would a copy of kCasterProgram at another address.
        const std::vector<std::string> casterVectors = caster == kCasterProgram
            ? std::vector<std::string>{}
            : std::vector<std::string>{"_Color"};
        writer.Variant(casterPass, caster, {}, casterVectors, {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // An axis-aligned box of the half size with flat face normals, outside front-facing.
    inline void FillBox(Mesh& mesh, const Vector3f& half)
    {
        std::vector<Vector3f> positions, normals;
        std::vector<uint32_t> indices;
        for (int axis = 0; axis < 3; ++axis)
            for (float sign : {-1.0f, 1.0f})
            {
                Vector3f n(0, 0, 0);
                n[axis] = sign;
                // `u` and `v` are the next two axes in cyclic order, so that u cross v points
                // along +axis: axis 0 gives 1 and 2, axis 1 gives 2 and 0, axis 2 gives 0 and 1.
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                // Taken before the four corners are added, so it is the index of the face's first
                // vertex: 0, 4, 8 and so on up to 20. Faces do not share corners because a shared
                // vertex could not carry a flat normal for each of them.
                const uint32_t first = uint32_t(positions.size());
                const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
                for (const auto& c : corners)
                {
                    Vector3f p = n;
                    p[u] = c[0];
                    // Mirroring v on the negative side keeps the winding outward. The -x face
                    // starts (-1, -1, 1), (-1, 1, 1), (-1, 1, -1); the cross product of its two
                    // edges is (-4, 0, 0), along the normal. Without the sign, the three negative
                    // faces would be wound inside out.
                    p[v] = c[1] * sign;
                    // Scaling comes last and touches the position alone, so the normals keep unit
                    // length even for a floor of half height 0.05.
                    positions.push_back(Vector3f(p.x * half.x, p.y * half.y, p.z * half.z));
                    normals.push_back(n);
                }
                const uint32_t quad[6] = {first, first + 1, first + 2, first, first + 2, first + 3};
                indices.insert(indices.end(), quad, quad + 6);
            }
        mesh.SetVertices(positions.data(), uint32_t(positions.size()));
        mesh.SetNormals(normals.data(), uint32_t(normals.size()));
        mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, Mesh::kTopologyTriangles, 0, 0);
        mesh.RecalculateBounds();
    }
}

// Fixture for the shadow scenes. The using declarations make the device, the surfaces and
// ReadPixels public, because RenderShadowedCubeScene is a free function and works on the fixture
// from outside. The Add helpers record the game objects they make in m_Objects, which that
// function empties at its end.
class ShadowMapGLESTest : public GfxDeviceGLESTest
{
public:
    using GfxDeviceGLESTest::m_Device;
    using GfxDeviceGLESTest::m_Surfaces;
    using GfxDeviceGLESTest::ReadPixels;

    // Filter and renderer get the mesh and material by instance ID, and the fixture records just
    // the game object. The caller still has to destroy both, after the object that uses them.
    GameObject& AddBox(const char* name, Mesh& mesh, Material& material, const Vector3f& position)
    {
        GameObject& go = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Objects.push_back(&go);
        go.QueryComponent<Transform>()->SetLocalPosition(position);
        go.QueryComponent<MeshFilter>()->SetSharedMesh(mesh.GetInstanceID());
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material.GetInstanceID(), 0);
        return go;
    }

    // A box mesh of these half extents.
    static Mesh* NewBoxMesh(const Vector3f& halfExtents)
    {
        Mesh* mesh = ObjectModelTests::NewTestObject<Mesh>();
        ShadowSceneGLES::FillBox(*mesh, halfExtents);
        return mesh;
    }

    // A white shadow-casting sun straight overhead.
    Light& AddOverheadSun()
    {
        GameObject& sunObject = CreateGameObject("Sun", "Transform", "Light", nullptr);
        m_Objects.push_back(&sunObject);
        sunObject.QueryComponent<Transform>()->SetLocalRotation(EulerToQuaternion(Vector3f(1.5707964f, 0, 0), 0));
        Light& sun = *sunObject.QueryComponent<Light>();
        sun.GetWritableData().m_Type = kLightDirectional;
        sun.GetWritableData().m_Shadows.m_Type = 1;
        sun.SetColor(ColorRGBAf(1, 1, 1, 1));
        sun.SetIntensity(1.0f);
        return sun;
    }

    // The shadow scenes' camera: up and behind the floor, looking down at it, drawing forward.
    Camera& AddSceneCamera()
    {
        GameObject& cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(&cameraObject);
        Transform& cameraTransform = *cameraObject.QueryComponent<Transform>();
        cameraTransform.SetLocalPosition(Vector3f(0, 4.0f, -5.0f));
        // A pitch of 0.68 radians, about 39 degrees, drops 0.81 for each unit forward. From a
        // height of 4 the view axis meets y = 0 after about 4.95 units, at z = -0.05, so the
        // picture is centred close to the origin.
        cameraTransform.SetLocalRotation(EulerToQuaternion(Vector3f(0.68f, 0, 0), 0));
        Camera& camera = *cameraObject.QueryComponent<Camera>();
        camera.SetFieldOfView(50.0f);
        camera.SetNearClipPlane(0.5f);
        camera.SetFarClipPlane(20.0f);
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.1f, 0.12f, 0.18f, 1));
        // Forward, whatever the tier's own path.
        camera.SetRenderingPath(1);
        return camera;
    }

    // Whoever destroys these objects has to clear the list too: a scene rendered again on the same
    // fixture would otherwise destroy them a second time.
    std::vector<GameObject*> m_Objects;
};

// Sets the tier's cascaded (screen-space) shadows and the screen-space shadows shader for a scope.
class ScopedScreenSpaceShadowsGLES
{
public:
    explicit ScopedScreenSpaceShadowsGLES(bool screenSpace)
        : m_Made(AddManagerIfMissingGLES(GetGraphicsSettingsPtr(), kGraphicsSettings))
        , m_Slot(GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows))
        , m_SavedSlot(m_Slot)
        , m_SavedCascaded(GetGraphicsSettings().GetActiveTierSettings().useCascadedShadowMaps)
    {
        // Written in both cases, so that a run without the mask does not depend on the tier's own
        // value. The slot and the shader are changed with `screenSpace` alone; otherwise m_Shader
        // stays null.
        GetGraphicsSettings().GetActiveTierSettings().useCascadedShadowMaps = screenSpace;
        if (!screenSpace)
            return;
        ShaderFixtureWriter writer = MakeScreenSpaceShadowsShader();
        m_Shader = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
        m_Slot.m_Mode = 1;
        m_Slot.m_Shader = m_Shader->GetInstanceID();
    }
    ~ScopedScreenSpaceShadowsGLES()
    {
        // The order matters: the slot goes back before the shader it names is destroyed, and the
        // manager is removed last because m_Slot refers into the settings.
        m_Slot = m_SavedSlot;
        GetGraphicsSettings().GetActiveTierSettings().useCascadedShadowMaps = m_SavedCascaded;
        if (m_Shader != nullptr)
            Object::DestroyObject(m_Shader);
        RemoveManagerGLES(m_Made, kGraphicsSettings);
    }
    ScopedScreenSpaceShadowsGLES(const ScopedScreenSpaceShadowsGLES&) = delete;
    ScopedScreenSpaceShadowsGLES& operator=(const ScopedScreenSpaceShadowsGLES&) = delete;

private:
    // Members are initialised in the order declared here, whatever order the constructor lists.
    // m_Made has to stay first, since it adds the settings manager that the next ones read.
    // m_SavedSlot is a copy, taken before the slot behind the m_Slot reference is changed.
    GraphicsSettings* m_Made;
    BuiltinShaderSettings& m_Slot;
    BuiltinShaderSettings m_SavedSlot;
    bool m_SavedCascaded;
    Shader* m_Shader = nullptr;
};

// Quality settings of hard shadows, one cascade, close fit, within 20 units.
inline QualitySettings* MakeHardShadowQualityGLES()
{
    QualitySettings* quality = ObjectModelTests::NewTestObject<QualitySettings>();
    quality->Reset();
    quality->GetLevels().resize(1);
    quality->SetCurrentIndex(0);
    // Taken after the resize, which may move the levels and would leave an earlier reference
    // dangling.
    QualitySetting& level = quality->GetLevels()[0];
    level.shadows = 1;
    level.shadowDistance = 20.0f;
    level.shadowCascades = 1;
    level.shadowProjection = 0;
    level.shadowResolution = 1;
    level.shadowNearPlaneOffset = 0.0f;
    return quality;
}

// The same, installed; the settings they replace in `previous`.
inline QualitySettings* InstallHardShadowQualityGLES(Object*& previous)
{
    // The caller has to put `previous` back before destroying these settings, or the context would
    // keep a pointer to a destroyed object.
    QualitySettings* quality = MakeHardShadowQualityGLES();
    previous = GetManagerFromContext(kQualitySettings);
    SetManagerInContext(kQualitySettings, quality);
    return quality;
}

// With `screenSpace` the main light's map is collected into the screen-space mask first, which the
// receivers sample instead: the picture is the same golden.
inline void RenderShadowedCubeScene(ShadowMapGLESTest& test, bool screenSpace = false)
{
    using namespace ShadowSceneGLES;

    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kShadowSceneSize, kShadowSceneSize);
    ScopedScreenSpaceShadowsGLES screenSpaceShadows(screenSpace);
    // Capturing starts before the shader is loaded, so the check for an empty log near the end
    // covers loading as well as drawing.
    LogCapture log;
    Shader* shader = LoadShadowReceiverShaderGLES(GetGraphicsCaps().hasShadowSamplers);
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    ASSERT_TRUE(GetGraphicsCaps().supportsShadows);
    Material* grey = Material::CreateMaterial(shader, 0);
    grey->SetColor(FastPropertyName("_Color").index, ColorRGBAf(0.8f, 0.8f, 0.8f, 1));
    Material* orange = Material::CreateMaterial(shader, 0);
    orange->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1.0f, 0.55f, 0.2f, 1));
    Mesh* floor = ObjectModelTests::NewTestObject<Mesh>();
    FillBox(*floor, Vector3f(3.0f, 0.05f, 3.0f));
    Mesh* cube = ObjectModelTests::NewTestObject<Mesh>();
    FillBox(*cube, Vector3f(0.5f, 0.5f, 0.5f));

    Object* previousQuality = nullptr;
    QualitySettings* quality = InstallHardShadowQualityGLES(previousQuality);

    ASSERT_TRUE(UseBackBufferGLES(*test.m_Device, test.m_Surfaces, kShadowSceneSize, kShadowSceneSize));
    test.AddSceneCamera();

    // The floor's half height is 0.05, so at y = -0.05 its top lies at 0. The cube's centre at 0.9
    // puts its underside at 0.4, clear of the floor.
    test.AddBox("Floor", *floor, *grey, Vector3f(0, -0.05f, 0));
    test.AddBox("Cube", *cube, *orange, Vector3f(0, 0.9f, 0));
    // The sun from high up behind the cube on the right: the shadow falls towards the camera, left.
    GameObject& sunObject = CreateGameObject("Sun", "Transform", "Light", nullptr);
    test.m_Objects.push_back(&sunObject);
    sunObject.QueryComponent<Transform>()->SetLocalRotation(EulerToQuaternion(Vector3f(0.85f, 2.6f, 0), 0));
    Light& sun = *sunObject.QueryComponent<Light>();
    SharedLightData& data = sun.GetWritableData();
    data.m_Type = kLightDirectional;
    data.m_Shadows.m_Type = 1;
    sun.SetColor(ColorRGBAf(1, 1, 1, 1));
    sun.SetIntensity(1.0f);

    // Light command buffers: around the map, before cascade 0's pass, and one for a second cascade
    // that a single-cascade map never draws.
    RenderingCommandBuffer* buffers[4] = {RenderingCommandBuffer::Create(kMemRenderer),
        RenderingCommandBuffer::Create(kMemRenderer), RenderingCommandBuffer::Create(kMemRenderer),
        RenderingCommandBuffer::Create(kMemRenderer)};
    const int32_t seen = FastPropertyName("_ShadowEventsSeen").index;
    // The buffers overwrite one global, so its final value tells which ran last. The plain run
    // goes to (1, 0, 0, 0), then to (1, 64, 0, 0) at cascade 0's pass. The wrong order would leave
    // y at 0, and a pass for a second cascade would leave x at -1. The screen-space run ends with
    // the 3 in z.
    buffers[0]->SetGlobalVector(seen, Vector4f(1, 0, 0, 0));
    buffers[1]->SetGlobalVector(seen, Vector4f(1, 64, 0, 0));
    buffers[2]->SetGlobalVector(seen, Vector4f(-1, 128, 0, 0));
    sun.AddCommandBuffer(kLightEventBeforeShadowMap, buffers[0]);
    sun.AddCommandBuffer(kLightEventBeforeShadowMapPass, buffers[1], 64u);
    sun.AddCommandBuffer(kLightEventBeforeShadowMapPass, buffers[2], 128u);
    // After the screen-space mask, which only the screen-space run collects.
    buffers[3]->SetGlobalVector(seen, Vector4f(1, 64, 3, 0));
    sun.AddCommandBuffer(kLightEventAfterScreenspaceMask, buffers[3]);
    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    const ShaderPropertySheet& globals = GetGlobalPassContext().properties;
    const int seenAt = globals.Find(kShaderPropVector, seen);
    ASSERT_GE(seenAt, 0);
    EXPECT_EQ(Vector4f(1, 64, screenSpace ? 3.0f : 0.0f, 0), globals.GetVectorAt(seenAt));
    sun.RemoveAllCommandBuffers();
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Release();
    std::vector<uint8_t> picture(size_t(kShadowSceneSize) * kShadowSceneSize * 4);
    // OpenGL returns the bottom row first, so the rows are flipped into the top-down order of an
    // image file. The buffer holds 96 * 96 * 4 = 36864 bytes.
    FlipRowsIntoGLES(test.ReadPixels(kShadowSceneSize, kShadowSceneSize), kShadowSceneSize, kShadowSceneSize, picture,
        0);
    test.m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    // The map lookup's golden is rewritten by that run alone.
    if (!screenSpace || !GoldenUpdateRequested())
        ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/shadowed-cube.png", kShadowSceneSize,
            kShadowSceneSize, picture);

    for (GameObject* go : test.m_Objects)
        DestroyObjectHighLevel(go);
    // The scene may be rendered again with the same fixture.
    test.m_Objects.clear();
    GetRenderBufferManager().CleanupAll();
    SetManagerInContext(kQualitySettings, previousQuality);
    // Users go before what they use: the game objects above, then the materials ahead of their
    // shader, and the quality settings once the context no longer points at them.
    for (Object* object : std::vector<Object*>{grey, orange, floor, cube, shader, quality})
        Object::DestroyObject(object);
}
