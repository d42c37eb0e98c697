// A quad lit only by its baked lightmap on the OpenGL ES device: the forward loop binds lightmap 0 of
// the scene's lightmap settings as "ludex_Lightmap" with the renderer's scale-offset in
// "ludex_LightmapST" and the decode vector "ludex_Lightmap_HDR", at 96x96, against a stored golden;
// LUDEX_UPDATE_GOLDEN=1 rewrites it. The scale-offset picks the middle 2x2 texels of a 4x4 map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // Builds a small scene in code, renders one frame and compares the pixels with a stored
    // picture. The helpers make the three assets: a shader with a lightmapped and a plain variant,
    // a 4x4 lightmap with a known colour in each texel, and a quad whose UVs run from 0 to 1. The
    // test puts the lightmap into a temporary settings manager, points the renderer at it, draws
    // through the render manager and reads the back buffer. The manager slot is shared state, so
    // the previous manager is put back before the temporary one is destroyed.
    constexpr int kLightmappedSize = 96;

    // Both variants go into the same ForwardBase pass and differ only in the LIGHTMAP_ON keyword,
    // so the picture also shows which variant the forward loop chose.
    Shader* LoadLightmappedShaderGLES()
    {
        // The vertex stage maps the mesh UV into the lightmap by scale (xy) and offset (zw). The
        // fragment stage multiplies the texel by the decode factor and the material colour, then
        // clamps at 1.
        static const char* const kProgram = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
uniform highp vec4 ludex_LightmapST;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_LIGHTMAPUV;
void main()
{
    vs_LIGHTMAPUV = in_TEXCOORD0 * ludex_LightmapST.xy + ludex_LightmapST.zw;
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform vec4 _Color;
uniform vec4 ludex_Lightmap_HDR;
uniform mediump sampler2D ludex_Lightmap;
in highp vec2 vs_LIGHTMAPUV;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    vec3 baked = texture(ludex_Lightmap, vs_LIGHTMAPUV).rgb * ludex_Lightmap_HDR.x;
    SV_Target0 = vec4(min(_Color.rgb * baked, vec3(1.0)), 1.0);
}
#endif
)";
        static const char* const kUnlitProgram = R"(#version 300 es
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
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0);
}
#endif
)";
        ShaderFixtureWriter writer("Test/Lightmapped Forward", kBuiltinShaderProgramType);
        writer.ColorProperty("_Color", 1, 1, 1, 1);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        SerializedPass& pass = writer.Pass(subShader, "", "ForwardBase");
        pass.m_State.culling.val = 0.0f;
        // Without LIGHTMAP_ON the quad would come out flat magenta.
        writer.Variant(pass, kUnlitProgram, {}, {}, {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        // The two name lists repeat the vector and matrix uniforms declared in kProgram, so
        // renaming a uniform means changing it in both places.
        writer.Variant(pass, kProgram, {"LIGHTMAP_ON"}, {"_Color", "ludex_Lightmap_HDR", "ludex_LightmapST"},
            {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // Texel (x, y) = (40 + 50x, 40 + 50y, 120): each of the middle four differs.
    Texture2D* MakeLightmapTexture()
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0);
        SharedTextureData* data = texture->AcquireSharedTextureData();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                // Rows are tightly packed at 4 bytes per texel: texel (2, 1) starts at byte (1 * 4
                // + 2) * 4 = 24 and holds (140, 90, 120, 255).
                uint8_t* texel = data->m_Data.data() + (y * 4 + x) * 4;
                texel[0] = uint8_t(40 + 50 * x);
                texel[1] = uint8_t(40 + 50 * y);
                texel[2] = 120;
                texel[3] = 255;
            }
        data->Release();
        // Nearest filtering keeps each texel a flat block. Blending would mix in the outer texels
        // along the edges of the middle 2x2 part.
        texture->SetFilterMode(kTexFilterNearest);
        // The upload comes after the texel bytes and the filter mode are set.
        texture->UploadTexture();
        return texture;
    }

    void FillQuad(Mesh& mesh)
    {
        // Positions and UVs pair up by index, so UV (0, 0) sits at the lower left corner and (1,
        // 1) at the upper right.
        const Vector3f positions[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
        const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        // The two triangles share the diagonal from corner 0 to corner 2 and wind the same way.
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh.SetVertices(positions, 4);
        mesh.SetUVs(0, uvs, 4);
        mesh.SetIndices(indices, 6, 0, Mesh::kTopologyTriangles, 0, 0);
        mesh.RecalculateBounds();
    }
}

class LightmappedMeshGLESTest : public GfxDeviceGLESTest
{
};

TEST_F(LightmappedMeshGLESTest, AQuadShowsItsPartOfTheBakedLightmap)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kLightmappedSize, kLightmappedSize);
    // The capture starts before the shader is loaded, so messages from loading count in the
    // empty-log check after rendering as well.
    LogCapture log;
    Shader* shader = LoadLightmappedShaderGLES();
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 0.9f, 0.8f, 1));
    Mesh* quad = ObjectModelTests::NewTestObject<Mesh>();
    FillQuad(*quad);
    Texture2D* lightmap = MakeLightmapTexture();

    // Kept so that the slot can be restored at the end of the test.
    Object* previousSettings = GetManagerFromContext(kLightmapSettings);
    LightmapSettings* settings = ObjectModelTests::NewTestObject<LightmapSettings>();
    SetManagerInContext(kLightmapSettings, settings);
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.push_back(LightmapData());
    lightmaps.back().m_Lightmap = lightmap;
    settings->SetLightmaps(lightmaps);
    // Runs after SetLightmaps, so that it works on the list that was just set.
    settings->RebuildTextureIDs();

    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kLightmappedSize, kLightmappedSize));
    std::vector<GameObject*> objects;
    GameObject& cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    objects.push_back(&cameraObject);
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    camera.SetFieldOfView(40.0f);
    camera.SetFarClipPlane(20.0f);
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.05f, 0.05f, 0.05f, 1));

    GameObject& quadObject = CreateGameObject("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    objects.push_back(&quadObject);
    // At distance 3.5 a 40 degree field of view reaches about 1.27 to each side, so the quad,
    // reaching 1, leaves a border of background.
    quadObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, 3.5f));
    quadObject.QueryComponent<MeshFilter>()->SetSharedMesh(quad->GetInstanceID());
    MeshRenderer& renderer = *quadObject.QueryComponent<MeshRenderer>();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material->GetInstanceID(), 0);
    // The low 16 bits are 0, the position of the only entry pushed into the lightmap list.
    renderer.SetLightmapIndexWord(0xFFFF0000u);
    // UV 0 to 1 becomes 0.25 to 0.75, which covers texels 1 and 2 on each axis. The lower left
    // quarter of the quad thus samples (90, 90, 120), and the upper right (140, 140, 120).
    const float middle[4] = {0.5f, 0.5f, 0.25f, 0.25f};
    renderer.SetLightmapST(middle);

    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    std::vector<uint8_t> picture(size_t(kLightmappedSize) * kLightmappedSize * 4);
    // OpenGL ES returns the bottom row first; the flip puts the top row first for the comparison.
    FlipRowsIntoGLES(ReadPixels(kLightmappedSize, kLightmappedSize), kLightmappedSize, kLightmappedSize, picture, 0);
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/lightmapped-mesh.png", kLightmappedSize,
        kLightmappedSize, picture);

    // The scene objects go first, while the mesh, material and lightmap they refer to still exist.
    for (GameObject* go : objects)
        DestroyObjectHighLevel(go);
    GetRenderBufferManager().CleanupAll();
    // Must precede the loop below, which destroys settings; otherwise the slot would keep a
    // pointer to a destroyed object.
    SetManagerInContext(kLightmapSettings, previousSettings);
    // The explicit vector type gives these pointers of different classes the common type Object*.
    for (Object* object : std::vector<Object*>{material, quad, shader, settings, lightmap})
        Object::DestroyObject(object);
}
