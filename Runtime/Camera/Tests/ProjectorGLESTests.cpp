// A projector on the OpenGL ES device: an orthographic projector throws a red square onto two grey
// quads seen by an orthographic camera at 64x64; the right quad's layer is ignored. The picture is
// compared with a stored golden (LUDEX_UPDATE_GOLDEN=1 rewrites it) and read back pixel by pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

namespace
{
    // The camera below has an orthographic half height of 1.5, so 3 world units span these 64
    // pixels, about 21.3 pixels a unit.
    constexpr int kProjectorSceneSize = 64;

    // Red where the fragment lies inside the projector's texture square; nothing elsewhere.
    Shader* LoadProjectedRedShaderGLES()
    {
        // The vertex stage applies the projector matrix to the object-space position, so the
        // matrix it receives must already contain the object's world transform. The fragment stage
        // divides by w, which keeps the square test valid for a perspective projector too. A
        // discarded fragment leaves the colour drawn before it.
        static const char* const kProgram = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
uniform highp mat4 ludex_Projector;
in highp vec4 in_POSITION0;
out highp vec4 vs_PROJECTED;
void main()
{
    vs_PROJECTED = ludex_Projector * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
precision highp float;
in highp vec4 vs_PROJECTED;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    vec2 uv = vs_PROJECTED.xy / vs_PROJECTED.w;
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0)
        discard;
    SV_Target0 = vec4(1.0, 0.0, 0.0, 1.0);
}
#endif
)";
        ShaderFixtureWriter writer("Test/Projected Red", kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader(0, {{"Queue", "Geometry"}});
        SerializedPass& pass = writer.Pass(subShader, "");
        pass.m_State.culling = SerializedShaderFloatValue{0.0f};
        // The three names are the uniforms that the program above declares and reads.
        writer.Variant(pass, kProgram, {}, {}, {"ludex_ObjectToWorld", "ludex_MatrixVP", "ludex_Projector"});
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // Fills the mesh with a unit quad around the origin in the z 0 plane. Scaled by 1.2 in the
    // test, it reaches 0.6 from its centre on x and y.
    void FillProjectorTestQuad(Mesh& mesh)
    {
        const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        const ColorRGBA32 white(255, 255, 255, 255);
        const ColorRGBA32 colors[4] = {white, white, white, white};
        mesh.SetVertices(positions, 4);
        mesh.SetColors(colors, 4);
        // The two triangles share the diagonal from corner 0 to corner 2.
        const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        mesh.SetIndices(triangles, 6, 0, Mesh::kTopologyTriangles, 0, 0);
        // The bounds come from the vertices, so this follows the calls that set them.
        mesh.RecalculateBounds();
    }
}

class ProjectorGLESTest : public GfxDeviceGLESTest
{
public:
    GameObject& Add(GameObject& go)
    {
        // Stores the address and hands the same reference back, so a creation call can be wrapped
        // in place. The loop at the end of the test destroys what is listed here.
        m_Objects.push_back(&go);
        return go;
    }
    std::vector<GameObject*> m_Objects;
};

// Builds the scene, renders it once through the render manager, then checks four single pixels and
// finally the whole picture. The pixel checks name the rule that broke, where the golden only
// shows a difference.
TEST_F(ProjectorGLESTest, AProjectorDrawsItsMaterialOnTheReceiversItDoesNotIgnore)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kProjectorSceneSize, kProjectorSceneSize);
    // Capturing starts before the shaders load, so their messages can be printed by the two
    // support checks, and a message from loading or rendering fails the empty-log check after the
    // frame.
    LogCapture log;
    Shader* unlit = LoadUnlitMeshShaderGLES();
    Shader* projected = LoadProjectedRedShaderGLES();
    ASSERT_TRUE(unlit->IsSupported()) << log.ConsoleText();
    ASSERT_TRUE(projected->IsSupported()) << log.ConsoleText();
    Material* grey = Material::CreateMaterial(unlit, 0);
    grey->SetColor(FastPropertyName("_Color").index, ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    Material* red = Material::CreateMaterial(projected, 0);
    Mesh* quad = ObjectModelTests::NewTestObject<Mesh>();
    FillProjectorTestQuad(*quad);
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kProjectorSceneSize, kProjectorSceneSize));

    GameObject& cameraObject = Add(CreateGameObject("Camera", "Transform", "Camera", nullptr));
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(1.5f);
    camera.SetFarClipPlane(20.0f);
    camera.SetClearFlags(kCameraClearSolidColor);
    // The blue of 0.4 reads back as 0.4 * 255 = 102, which the last probe expects.
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.4f, 1));
    // Two quads 1.2 wide side by side at z 5; the right one on layer 8.
    for (int side = 0; side < 2; ++side)
    {
        GameObject& go = Add(
            CreateGameObject(side == 0 ? "Left" : "Right", "Transform", "MeshFilter", "MeshRenderer", nullptr));
        go.SetLayer(side == 0 ? 0 : 8);
        Transform& transform = *go.QueryComponent<Transform>();
        // With a half width of 0.6 the quads cover x from -1.3 to -0.1 and from 0.1 to 1.3,
        // leaving a gap of 0.2 in the middle.
        transform.SetLocalPosition(Vector3f(side == 0 ? -0.7f : 0.7f, 0, 5));
        transform.SetLocalScale(Vector3f(1.2f, 1.2f, 1.2f));
        go.QueryComponent<MeshFilter>()->SetSharedMesh(quad->GetInstanceID());
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(grey->GetInstanceID(), 0);
    }
    // An orthographic projector along +z covering x in [-1, 1], y in [-0.4, 0.4].
    GameObject& projectorObject = Add(CreateGameObject("Projector", "Transform", "Projector", nullptr));
    Projector& projector = *projectorObject.QueryComponent<Projector>();
    projector.SetOrthographic(true);
    // The size is a half height: 0.4 up and down, and 0.4 * 2.5 = 1.0 to each side. The quads at z
    // 5 lie between the clip planes 0.1 and 10.
    projector.SetOrthographicSize(0.4f);
    projector.SetAspectRatio(2.5f);
    projector.SetNearClipPlane(0.1f);
    projector.SetFarClipPlane(10.0f);
    // A mask with one bit per layer; bit 8 matches the right quad's layer. That quad reaches into
    // the projected area, so without this bit its probe at x 0.7 would turn red.
    projector.SetIgnoreLayers(1u << 8);
    projector.SetMaterial(red);

    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    std::vector<uint8_t> picture(size_t(kProjectorSceneSize) * kProjectorSceneSize * 4);
    // The picture is stored top row first, which the pixel lookup below relies on.
    FlipRowsIntoGLES(ReadPixels(kProjectorSceneSize, kProjectorSceneSize), kProjectorSceneSize, kProjectorSceneSize,
        picture, 0);
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);

    // World (x, y) to the pixel the camera shows it at (rows top first).
    auto pixel = [&](float x, float y) {
        // For (-0.7, 0) this gives px = int(0.8 / 3 * 64) = 17 and py = int(1.5 / 3 * 64) = 32, so
        // the bytes start at (32 * 64 + 17) * 4 = 8260.
        const int px = int((x + 1.5f) / 3.0f * kProjectorSceneSize);
        const int py = int((1.5f - y) / 3.0f * kProjectorSceneSize);
        const uint8_t* p = &picture[(size_t(py) * kProjectorSceneSize + size_t(px)) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // Grey 0.5 reads back as about 128. The second probe at y 0.5 lies between the projection's
    // edge at 0.4 and the quad's edge at 0.6. The last one is inside the projector's range, but
    // there is no surface there to draw on.
    struct Probe
    {
        const char* what;
        float x, y;
        int rgb[3];
    } probes[] = {
        {"projected onto the left quad", -0.7f, 0.0f, {255, 0, 0}},
        {"the left quad outside the projection", -0.7f, 0.5f, {128, 128, 128}},
        {"the right quad's layer is ignored", 0.7f, 0.0f, {128, 128, 128}},
        {"between the quads the projector meets nothing", 0.0f, 0.0f, {0, 0, 102}},
    };
    for (const Probe& probe : probes)
    {
        const std::vector<int> got = pixel(probe.x, probe.y);
        // A difference of 2 per channel allows for rounding in the colour conversion.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(probe.rgb[c], got[size_t(c)], 2) << probe.what << " channel " << c;
    }
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/projector.png", kProjectorSceneSize,
        kProjectorSceneSize, picture);

    // The objects go first because their renderers and projector refer to the materials and the
    // mesh; in the list below the materials likewise come before their shaders.
    for (GameObject* go : m_Objects)
        DestroyObjectHighLevel(go);
    GetRenderBufferManager().CleanupAll();
    for (Object* object : std::vector<Object*>{grey, red, quad, unlit, projected})
        Object::DestroyObject(object);
}
