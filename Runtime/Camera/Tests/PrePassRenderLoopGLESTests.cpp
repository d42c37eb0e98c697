// The light pre-pass loop on the OpenGL ES device without lights: two quads, the near one with
// "PrepassBase" and "PrepassFinal" passes, the far one forward only. The base pass writes a flat
// colour into the normals target; the final pass shows the first texel of "_LightBuffer".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoops/PrePassRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/BuiltinMeshesTestSupport.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Graphics/Tests/GeneratedTexturesTestSupport.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // The size fits the scene: an orthographic half height of 1 at 32 x 16 pixels shows 4 x 2
    // units, so each 2 x 2 quad fills one 16 x 16 half of the target. A change of aspect would
    // move the quads away from the pixels that LeftPixel and RightPixel read.
    constexpr int kPrePassWidth = 32;
    constexpr int kPrePassHeight = 16;
    // These names go to the shader writer as the matrix parameters of each variant, so they must
    // match the uniforms declared in PrePassProgram.
    const std::vector<std::string> kPrePassMatrices = {"ludex_ObjectToWorld", "ludex_MatrixVP"};

    // Both stages share one source and are told apart by VERTEX and FRAGMENT. The raw string
    // starts with #version because GLSL ES 3.00 accepts nothing ahead of it. The uniforms text
    // lands outside main and the body text inside it; each must end with its own line break, since
    // the pieces are simply joined.
    std::string PrePassProgram(const char* uniforms, const char* body)
    {
        return std::string(R"(#version 300 es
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
)") + uniforms +
            "void main()\n{\n" + body + "}\n#endif\n";
    }

    // The flag picks either a shader with the two pre-pass passes or one with a single forward
    // pass. The choice decides whether RenderLegacyDeferred draws the object itself or hands it on
    // in the forward list.
    Shader* LoadObjectShader(bool prePass)
    {
        ShaderFixtureWriter writer(prePass ? "Test/PrePass Object" : "Test/Forward Object", kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        const auto pass = [&](const char* name, const char* lightMode, const std::string& code) {
            SerializedPass& p = writer.Pass(subShader, name, lightMode);
            p.m_State.culling.val = 0.0f;
            writer.Variant(p, code, {}, {}, kPrePassMatrices);
        };
        if (prePass)
        {
            // Three different channel values make a swapped or missing channel visible when the
            // normals target is read back.
            pass("PREPASS", "PrepassBase", PrePassProgram("", "    SV_Target0 = vec4(0.25, 0.5, 0.75, 1.0);\n"));
            // texelFetch takes a whole texel without filtering or texture coordinates, so the
            // whole quad shows one value whatever the size of the bound light buffer. That lets
            // the same shader read a 16 x 16 buffer and a default texture.
            pass("PREPASS", "PrepassFinal",
                PrePassProgram("uniform highp sampler2D _LightBuffer;\n",
                    "    SV_Target0 = vec4(texelFetch(_LightBuffer, ivec2(0), 0).rgb, 1.0);\n"));
        }
        else
            pass("FORWARD", "ForwardBase", PrePassProgram("", "    SV_Target0 = vec4(1.0, 0.0, 0.0, 1.0);\n"));
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // Both pre-pass passes write "_Color": into the normals target and into the camera's.
    Shader* LoadColorPrePassShader()
    {
        // One program serves both passes, so a quad must show the same colour in the normals
        // target and in the camera's target. A difference means that one of the passes took its
        // colour from elsewhere.
        ShaderFixtureWriter writer("Test/PrePass Color", kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        const std::string code = PrePassProgram("uniform mediump vec4 _Color;\n", "    SV_Target0 = _Color;\n");
        for (const char* lightMode : {"PrepassBase", "PrepassFinal"})
        {
            SerializedPass& p = writer.Pass(subShader, "PREPASS", lightMode);
            p.m_State.culling.val = 0.0f;
            writer.Variant(p, code, {}, {"_Color"}, kPrePassMatrices);
        }
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // The pass count is what the tests vary: with two passes the shader is accepted for the
    // lighting, with one it is refused with a logged message and the default texture is used in
    // its place.
    Shader* LoadLegacyLightingShader(int passCount)
    {
        ShaderFixtureWriter writer("Test/PrePass Lighting", kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader();
        for (int p = 0; p < passCount; ++p)
            writer.Variant(writer.Pass(subShader, ""), PrePassProgram("", "    SV_Target0 = vec4(0.0);\n"), {}, {},
                kPrePassMatrices);
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }
}

// SetUp builds a camera and two quads, Render runs the pre-pass loop once and leaves its state
// alive for inspection, and EndRender frees that state. Calls to Render must be paired with
// EndRender, because Render overwrites the raw pointers without freeing what they held.
class PrePassRenderLoopGLESTest : public GfxDeviceGLESTest
{
public:
    void SetUp() override
    {
        GfxDeviceGLESTest::SetUp();
        ObjectModelTests::EnsureObjectModelStarted();
        // The scoped helpers are held by pointer because they may only be made after the base
        // SetUp has run and must be gone before the base TearDown; plain members would outlive
        // both limits.
        m_Screen = new ScopedScreenGLES(kPrePassWidth, kPrePassHeight);
        // The light shapes and the default light buffer textures.
        m_Shapes = new ScopedBuiltinMeshes();
        m_Shapes->AddBuiltin({"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"});
        // Remembers whether the textures were made here, so that TearDown leaves alone a set that
        // existed before the test.
        m_MadeTextures = !AreBuiltinTexturesGenerated();
        if (m_MadeTextures)
            GenerateBuiltinTextures();
        m_Settings = AddManagerIfMissingGLES(GetGraphicsSettingsPtr(), kGraphicsSettings);
        ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kPrePassWidth, kPrePassHeight));
        // The tests pick shaders by index: 0 has the pre-pass passes, 1 is forward only, 2 is the
        // lighting shader with two passes and 3 the one with a single pass. New shaders belong at
        // the end.
        m_Shaders = {LoadObjectShader(true), LoadObjectShader(false), LoadLegacyLightingShader(2),
            LoadLegacyLightingShader(1)};
        for (Shader* shader : m_Shaders)
            ASSERT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();
        // A copy, not a reference: the tests write their own lighting shader into this slot, and
        // TearDown puts the copy back.
        m_SavedSlot = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred);
        m_Materials = {Material::CreateMaterial(m_Shaders[0], 0), Material::CreateMaterial(m_Shaders[1], 0)};
        m_Quad = ObjectModelTests::NewTestObject<Mesh>();
        const Vector3f corners[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
        // Two triangles that share the diagonal from corner 0 to corner 2.
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        m_Quad->SetVertices(corners, 4);
        m_Quad->SetIndices(indices, 6, 0, Mesh::kTopologyTriangles, 0, 0);
        // Culling works on bounds, and Render expects both quads to survive it.
        m_Quad->RecalculateBounds();

        // Looks along +z over 4 x 2 units: the pre-pass quad on the left, the forward one on the right.
        GameObject& cameraObject = CreateGameObject("PrePass Camera", "Transform", "Camera", nullptr);
        // The order of this list matters: the camera is entry 0, the left quad 1 and the right
        // quad 2, and a later test looks the quads up by these indices.
        m_Objects.push_back(&cameraObject);
        m_Camera = cameraObject.QueryComponent<Camera>();
        m_Camera->SetOrthographic(true);
        m_Camera->SetOrthographicSize(1.0f);
        m_Camera->SetNearClipPlane(0.0f);
        // The range from 0 to 10 contains both quads, which stand at depths 2 and 6.
        m_Camera->SetFarClipPlane(10.0f);
        m_Camera->SetClearFlags(kCameraClearSolidColor);
        // Blue is none of the colours the tests expect from a quad in the camera's target, so a
        // quad that was not drawn there cannot pass for a drawn one.
        m_Camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
        AddQuad(Vector3f(-1.0f, 0, 2.0f), m_Materials[0]);
        AddQuad(Vector3f(1.0f, 0, 6.0f), m_Materials[1]);
    }

    // Things go in the order of their dependence: render state first, then the objects, then the
    // materials those objects used, then the shaders of those materials, and the mesh once no
    // renderer refers to it.
    void TearDown() override
    {
        // A test that stopped at a failed ASSERT has not reached its own EndRender. After a test
        // that did, this call finds nothing left to free.
        EndRender();
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        GetRenderBufferManager().CleanupAll();
        GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred) = m_SavedSlot;
        // Drops cached materials before the shaders they may have been made from are destroyed
        // below.
        Material::ClearCachedMaterials();
        for (Object* o : m_Materials)
            Object::DestroyObject(o);
        for (Object* o : m_Shaders)
            Object::DestroyObject(o);
        Object::DestroyObject(m_Quad);
        RemoveManagerGLES(m_Settings, kGraphicsSettings);
        if (m_MadeTextures)
            GeneratedTexturesTests::DestroyGeneratedBuiltinTextures();
        delete m_Shapes;
        delete m_Screen;
        GfxDeviceGLESTest::TearDown();
    }

    // The renderer gets room for one material before slot 0 is set. The object is added to
    // m_Objects, which makes TearDown destroy it.
    void AddQuad(const Vector3f& position, Material* material)
    {
        GameObject& go = CreateGameObject("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        go.QueryComponent<Transform>()->SetLocalPosition(position);
        go.QueryComponent<MeshFilter>()->SetSharedMesh(m_Quad->GetInstanceID());
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material->GetInstanceID(), 0);
        m_Objects.push_back(&go);
    }

    // Takes the camera through culling, object lists and camera setup by hand and then calls the
    // legacy deferred loop directly, so that its outputs can be checked in isolation. A failed
    // ASSERT leaves this method only; whatever was already created stays in the members for
    // EndRender.
    void Render()
    {
        m_Stack = new SingleCameraStackScope(*m_Camera);
        m_Results = new CameraCullResults();
        m_Camera->CullForFrame(*m_Results);
        ASSERT_TRUE(m_Results->isCulled);
        m_Holder = CameraRenderLoop::Create();
        m_Context = RenderLoopContext::Create(m_Camera, m_Results->cullResults, m_Holder);
        // This reference is the one that EndRender gives up through Release.
        m_Context->AddRef();
        SetupRenderLoopCameraData(*m_Context, false);
        BuildRenderObjectLists(*m_Context);
        // Both quads must be in the opaque list, or a missing forward object later could not be
        // blamed on the loop.
        ASSERT_EQ(2u, m_Context->opaqueObjects.size());
        m_Camera->SetupCameraForRender(m_Camera->BuildCameraRenderParameters(), 0);
        // The list is a member and is reused by tests that render several times; without the
        // clear, objects of the previous round would be counted again.
        m_Forward.clear();
        RenderTexture* depthNormals = nullptr;
        RenderLegacyDeferred(*m_Context, m_Context->opaqueObjects, m_Forward, *m_Results->cullResults, m_DepthTexture,
            depthNormals, m_DepthCopied);
    }

    // Frees in the reverse order of creation: the context refers to the holder and the cull
    // results, so it goes first, and the stack scope goes last. It can be called twice, as the
    // pointers are tested or may be null for delete. The context pointer is handed over by address
    // and is the one pointer not reset here.
    void EndRender()
    {
        if (m_Context != nullptr)
            RenderLoopContext::Release(&m_Context);
        if (m_Holder != nullptr)
            CameraRenderLoop::Destroy(m_Holder);
        m_Holder = nullptr;
        delete m_Results;
        m_Results = nullptr;
        delete m_Stack;
        m_Stack = nullptr;
    }

    // Gives null when the loop made no target of that type, which one test expects for the light
    // buffer. Call it between Render and EndRender, while the camera stack is still in place.
    RenderTexture* Target(int type) const
    {
        return GetRenderManager().GetCurrentStackState()->FindTemporaryBuiltinTarget(type);
    }

    // Red, green and blue under the middle of the left quad of what is active.
    std::vector<int> LeftPixel(RenderTexture* texture) { return PixelAt(texture, kPrePassWidth / 4); }

    std::vector<int> RightPixel(RenderTexture* texture) { return PixelAt(texture, kPrePassWidth * 3 / 4); }

    // Makes the texture active, reads the full 32 x 16 area at four bytes a pixel and drops the
    // alpha. For the left quad x is 8 and the row is 8, so the offset is (8 * 32 + 8) * 4 = 1056;
    // for the right one x is 24 and the offset is 1120. The texture must have the camera's size.
    std::vector<int> PixelAt(RenderTexture* texture, int x)
    {
        RenderTexture::SetActive(texture);
        const std::vector<uint8_t> pixels = ReadPixels(kPrePassWidth, kPrePassHeight);
        const uint8_t* p = &pixels[size_t((kPrePassHeight / 2) * kPrePassWidth + x) * 4];
        return {p[0], p[1], p[2]};
    }

    ScopedScreenGLES* m_Screen = nullptr;
    ScopedBuiltinMeshes* m_Shapes = nullptr;
    bool m_MadeTextures = false;
    GraphicsSettings* m_Settings = nullptr;
    BuiltinShaderSettings m_SavedSlot;
    LogCapture m_Log;
    std::vector<Shader*> m_Shaders;
    std::vector<Material*> m_Materials;
    Mesh* m_Quad = nullptr;
    Camera* m_Camera = nullptr;
    std::vector<GameObject*> m_Objects;
    SingleCameraStackScope* m_Stack = nullptr;
    CameraCullResults* m_Results = nullptr;
    CameraRenderLoop* m_Holder = nullptr;
    RenderLoopContext* m_Context = nullptr;
    // Receives the objects the pre-pass loop did not draw itself. In the basic scene that is the
    // right quad alone.
    dynamic_array<RenderObjectData> m_Forward{kMemTempAlloc};
    RenderTexture* m_DepthTexture = nullptr;
    bool m_DepthCopied = false;
};

// Without lights the final pass reads the fake 16x16 light buffer (white for LDR, black for HDR);
// without a usable legacy lighting shader the default white or black texture. Either way the
// object without pre-pass passes is handed to the forward loop.
TEST_F(PrePassRenderLoopGLESTest, WithoutLightsTheFinalPassReadsAFakeOrDefaultLightBuffer)
{
    // A reference to the live settings, so the loop's changes to HDR take effect at once and have
    // to be undone at the end.
    TierGraphicsSettings& tier = GetGraphicsSettings().GetActiveTierSettings();
    const bool savedHDR = tier.useHDR;
    // The shader column is an index into m_Shaders, with 0 standing for no shader in the slot. The
    // value column is the grey level the final pass should show, and a null message means that
    // nothing may be logged. The case {2, true, true, 0} thus uses the lighting shader with two
    // passes in HDR and expects a fake buffer that reads black.
    const struct
    {
        int shader;
        bool hdr;
        bool fake;
        int value;
        const char* message;
    } cases[] = {{2, false, true, 255, nullptr}, {2, true, true, 0, nullptr}, {0, false, false, 255, nullptr},
        {0, true, false, 0, nullptr},
        {3, false, false, 255, "This custom render path shader needs to have at least 2 passes."}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.shader << " hdr " << c.hdr);
        GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred).m_Shader = c.shader != 0
            ? m_Shaders[size_t(c.shader)]->GetInstanceID()
            : 0;
        // The slot's shader changes from case to case, and a material cached for the previous one
        // must not be used again.
        Material::ClearCachedMaterials();
        // HDR is switched in the tier and on the camera together, so that the two never disagree
        // within a case.
        tier.useHDR = c.hdr;
        m_Camera->SetHDR(c.hdr);
        m_Log.Clear();
        Render();
        ASSERT_EQ(1u, m_Forward.size());
        EXPECT_EQ(m_Shaders[1], m_Forward[0].shader);
        RenderTexture* normals = Target(kPrePassTargetNormalsSpec);
        ASSERT_NE(nullptr, normals);
        EXPECT_STREQ("Deferred NormalsSpec", normals->GetName());
        // The base pass colour in bytes: 0.25 * 255 = 63.75 gives 64, 0.5 * 255 = 127.5 gives 128,
        // and 0.75 * 255 = 191.25 gives 191.
        EXPECT_EQ((std::vector<int>{64, 128, 191}), LeftPixel(normals));
        RenderTexture* lightBuffer = Target(kPrePassTargetLightBuffer);
        if (c.fake)
        {
            ASSERT_NE(nullptr, lightBuffer);
            EXPECT_STREQ("Fake Light Buffer", lightBuffer->GetName());
            // The camera is 32 pixels wide, so a width of 16 also shows that this is not a buffer
            // of full size.
            EXPECT_EQ(16, lightBuffer->GetWidth());
        }
        else
            EXPECT_EQ(nullptr, lightBuffer);
        EXPECT_EQ((std::vector<int>{c.value, c.value, c.value}), LeftPixel(m_Camera->GetCurrentTargetTexture()));
        if (c.message == nullptr)
            EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
        else
        {
            ASSERT_EQ(1u, m_Log.Entries().size());
            EXPECT_EQ(c.message, m_Log.Entries()[0].message);
        }
        EndRender();
    }
    tier.useHDR = savedHDR;
}

namespace
{
    // The load action the camera target's depth has once the lighting is done.
    int s_DepthLoadAfterLighting = -1;
    Camera* s_LightingCamera = nullptr;

    // The event executor is set as a plain function, so it can carry no state of its own and works
    // through the two variables above. It ignores other events and other cameras.
    void RecordDepthLoadAfterLighting(Camera& camera, int event, ShaderPassContext&)
    {
        if (event != kCameraEventAfterLighting || &camera != s_LightingCamera)
            return;
        RenderTexture* target = camera.GetCurrentTargetTexture();
        // Without a target texture the camera draws to the back buffer, whose depth surface is
        // then the one to look at.
        RenderSurfaceBase* depth = target != nullptr
            ? target->GetDepthSurface()
            : GetGfxDevice().GetBackBufferDepthSurface().object;
        s_DepthLoadAfterLighting = depth != nullptr ? depth->loadAction : -1;
    }
}

// When no light drew, the depth need not be kept for a final pass that clears it again; a camera
// that clears nothing keeps it and still draws its final pass over the cleared normals.
TEST_F(PrePassRenderLoopGLESTest, WithoutLightsTheDepthIsDiscardedUnlessTheFinalPassKeepsIt)
{
    GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred).m_Shader =
        m_Shaders[2]->GetInstanceID();
    Material::ClearCachedMaterials();
    s_LightingCamera = m_Camera;
    Camera::SetRenderEventExecutor(&RecordDepthLoadAfterLighting);
    for (uint32_t clear : {uint32_t(kCameraClearSolidColor), uint32_t(kCameraClearNothing)})
    {
        SCOPED_TRACE(clear);
        m_Camera->SetClearFlags(clear);
        // Reset for each round, so that a value recorded for the previous clear mode cannot be
        // taken for this one.
        s_DepthLoadAfterLighting = -1;
        Render();
        ASSERT_NE(nullptr, Target(kPrePassTargetLightBuffer));
        EXPECT_STREQ("Fake Light Buffer", Target(kPrePassTargetLightBuffer)->GetName());
        // Compares two truth values. For a solid colour clear the left side is false, so the load
        // action must be kRenderBufferDontCare; for a camera that clears nothing it is true, so
        // the action must be something else.
        EXPECT_EQ(clear == kCameraClearNothing, s_DepthLoadAfterLighting != kRenderBufferDontCare)
            << s_DepthLoadAfterLighting;
        EndRender();
    }
    Camera::SetRenderEventExecutor(nullptr);
    s_LightingCamera = nullptr;
}

// A light of the pre-pass is drawn under the pre-pass's own light marker, not the deferred shading one.
TEST_F(PrePassRenderLoopGLESTest, EachLightIsMarkedAsAPrePassLight)
{
    GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred).m_Shader =
        m_Shaders[2]->GetInstanceID();
    Material::ClearCachedMaterials();
    GameObject& lamp = CreateGameObject("Lamp", "Transform", "Light", nullptr);
    // Registering the lamp leaves its destruction to TearDown.
    m_Objects.push_back(&lamp);
    lamp.QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 1));
    // The counters must exist before Render, as they count the marker's begins from then on.
    MarkerBeginCount prePass("RenderPrePass.Light");
    MarkerBeginCount deferred("RenderDeferred.Light");
    ASSERT_NE(nullptr, prePass.marker);
    Render();
    // The name tells the real light buffer from the one called "Fake Light Buffer", so the lamp
    // did take part in the lighting.
    EXPECT_STREQ("Light Buffer", Target(kPrePassTargetLightBuffer)->GetName());
    EXPECT_EQ(1, prePass.begins);
    EXPECT_EQ(0, deferred.begins);
}

// A legacy deferred camera's render clears its target once, before the final pass.
TEST_F(PrePassRenderLoopGLESTest, ALegacyDeferredCameraClearsItsTargetOnce)
{
    GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred).m_Shader =
        m_Shaders[2]->GetInstanceID();
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool savedSupport = caps.deferredLightingSupported;
    caps.deferredLightingSupported = true;
    // An orthographic camera draws forward.
    m_Camera->SetOrthographic(false);
    // A perspective projection needs a near plane above zero, while SetUp chose 0 for the
    // orthographic camera.
    m_Camera->SetNearClipPlane(0.3f);
    m_Camera->SetRenderingPath(2);
    MarkerBeginCount clears("Clear");
    MarkerBeginCount final("RenderPrePass.FinalPass");
    ASSERT_NE(nullptr, clears.marker);
    // Runs the camera's complete render instead of the fixture's Render, because the clear to be
    // counted may come from any step of it. No render state is left in the members.
    m_Camera->ScriptRender(0);
    // Put back before the checks, so their outcome has no influence on the restored capability.
    caps.deferredLightingSupported = savedSupport;
    // Shows that the legacy path really ran. Without this, a camera that fell back to forward
    // rendering could also give a single clear.
    EXPECT_EQ(1, final.begins);
    EXPECT_EQ(1, clears.begins);
}

TEST_F(PrePassRenderLoopGLESTest, ACameraThatAsksForItClearsTheStencilAfterTheLighting)
{
    GLES_SPY(m_Device->GetApi(), glClear);
    // The callback renders and frees everything again, so each run of it starts without leftover
    // state.
    ExpectStencilClearAfterLighting(*m_Camera, [this] {
        Render();
        EndRender();
    });
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
}

namespace
{
    std::vector<bool> s_FogSeenByForwardLoop;

    // Stands in for the forward loop and draws nothing. Calls for transparent objects or with an
    // empty list are skipped, so the record holds one entry for each opaque call that has work to
    // do.
    void RecordFogOfForwardLoop(RenderLoopContext&, dynamic_array<RenderObjectData>& objects, bool opaque, bool, bool,
        int32_t)
    {
        if (opaque && !objects.empty())
            s_FogSeenByForwardLoop.push_back(GetRenderSettingsPtr()->GetFog());
    }
}

// The forward objects of the legacy path keep the fog (the legacy path fogs them as it fogs the
// rest; only the deferred shading path draws its forward objects without fog), which stays on after.
TEST_F(PrePassRenderLoopGLESTest, TheForwardObjectsOfTheLegacyPathDrawWithFog)
{
    RenderSettings* ownSettings = AddManagerIfMissingGLES(GetRenderSettingsPtr(), kRenderSettings);
    RenderSettings& settings = *GetRenderSettingsPtr();
    const bool savedFog = settings.GetFog();
    settings.SetFogEnabled(true);
    GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred).m_Shader =
        m_Shaders[2]->GetInstanceID();
    // The previous function is kept and set again right after the render, before the checks.
    const ForwardRenderLoopFunction saved = SetForwardRenderLoopFunction(&RecordFogOfForwardLoop);
    s_FogSeenByForwardLoop.clear();
    // Begins like Render but makes no context of its own, since DoRenderLoop is given the holder
    // and the cull results. TearDown's EndRender frees the three objects created here.
    m_Stack = new SingleCameraStackScope(*m_Camera);
    m_Results = new CameraCullResults();
    m_Camera->CullForFrame(*m_Results);
    m_Holder = CameraRenderLoop::Create();
    m_Camera->SetupCameraForRender(m_Camera->BuildCameraRenderParameters(), 0);
    DoRenderLoop(*m_Holder, 2, *m_Results->cullResults, nullptr);
    SetForwardRenderLoopFunction(saved);
    // Compares the whole list, so it demands exactly one opaque forward call, made with fog on.
    EXPECT_EQ(std::vector<bool>{true}, s_FogSeenByForwardLoop);
    EXPECT_TRUE(settings.GetFog());
    settings.SetFogEnabled(savedFog);
    RemoveManagerGLES(ownSettings, kRenderSettings);
}

// Two quads of one material and one mesh join one pass application in both pre-pass passes; each
// keeps its own property block, and a quad without one its material's colour.
TEST_F(PrePassRenderLoopGLESTest, QuadsOfOneMaterialKeepTheirOwnPropertyBlocks)
{
    GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred).m_Shader =
        m_Shaders[2]->GetInstanceID();
    Shader* shader = LoadColorPrePassShader();
    // Added to the list before the ASSERT, so the shader is destroyed even if the test stops
    // there.
    m_Shaders.push_back(shader);
    ASSERT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();
    const int32_t color = FastPropertyName("_Color").index;
    Material* material = Material::CreateMaterial(shader, 0);
    m_Materials.push_back(material);
    // Black is what a quad without a property block should show. It differs from the red and green
    // of the blocks, so a block that leaks from one quad to the other is seen.
    material->SetColor(color, ColorRGBAf(0, 0, 0, 1));
    // The camera, then the near quad on the left and the far one on the right.
    MeshRenderer& left = *m_Objects[1]->QueryComponent<MeshRenderer>();
    MeshRenderer& right = *m_Objects[2]->QueryComponent<MeshRenderer>();
    left.SetMaterial(material->GetInstanceID(), 0);
    right.SetMaterial(material->GetInstanceID(), 0);
    left.GetOrCreateCustomProperties()->sheet.SetVector(color, Vector4f(1, 0, 0, 1));
    const std::vector<int> red{255, 0, 0}, green{0, 255, 0}, black{0, 0, 0};
    // The right quad gets a block of its own in the second case.
    const struct
    {
        const char* what;
        std::vector<int> right;
    } cases[] = {{"plain right quad", black}, {"green right quad", green}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.right == green)
            right.GetOrCreateCustomProperties()->sheet.SetVector(color, Vector4f(0, 1, 0, 1));
        Render();
        // Both quads now use the pre-pass shader, so nothing is left for the forward loop.
        EXPECT_TRUE(m_Forward.empty());
        RenderTexture* normals = Target(kPrePassTargetNormalsSpec);
        ASSERT_NE(nullptr, normals);
        // The normals target holds the result of the base pass and the camera's target that of the
        // final pass. Reading both quads in both targets checks the colours of each pass
        // separately.
        EXPECT_EQ(red, LeftPixel(normals));
        EXPECT_EQ(c.right, RightPixel(normals));
        EXPECT_EQ(red, LeftPixel(m_Camera->GetCurrentTargetTexture()));
        EXPECT_EQ(c.right, RightPixel(m_Camera->GetCurrentTargetTexture()));
        EndRender();
    }
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
}
