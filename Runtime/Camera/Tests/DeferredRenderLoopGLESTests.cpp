// The deferred shading loop on the OpenGL ES device: two quads, the near one with a "Deferred"
// pass that writes a flat colour into each G-buffer target, the far one forward only; the targets
// and the depth copy are read back after the loop. Also the layer stencil table and the stencil
// word the G-buffer writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/DeferredDepthPasses.h"
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/BuiltinMeshesTestSupport.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/Camera/Tests/ProfileEventTestDevice.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    constexpr int kLoopWidth = 32;
    constexpr int kLoopHeight = 16;

    const char* const kLoopVertex = kPositionOnlyVertexGLES;
    const std::vector<std::string> kLoopMatrices = {"ludex_ObjectToWorld", "ludex_MatrixVP"};

    std::string LoopProgram(const char* outputs, const char* uniforms, const char* body)
    {
        return std::string(kLoopVertex) + "#ifdef FRAGMENT\nprecision highp float;\n" + uniforms + outputs +
            "void main()\n{\n" + body + "}\n#endif\n";
    }

    const char* const kOneOutput = "layout(location = 0) out mediump vec4 SV_Target0;\n";

    // A "Deferred" pass writing red, green, blue and yellow into RT0-RT3; a shadow caster; and a
    // forward pass for cameras that do not draw deferred.
    Shader* LoadGBufferShader()
    {
        ShaderFixtureWriter writer("Test/GBuffer Object", kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        SerializedPass& gbuffer = writer.Pass(subShader, "DEFERRED", "Deferred");
        gbuffer.m_State.culling.val = 0.0f;
        writer.Variant(gbuffer,
            LoopProgram(
                "layout(location = 0) out mediump vec4 SV_Target0;\n"
                "layout(location = 1) out mediump vec4 SV_Target1;\n"
                "layout(location = 2) out mediump vec4 SV_Target2;\n"
                "layout(location = 3) out mediump vec4 SV_Target3;\n",
                "",
                "    SV_Target0 = vec4(1.0, 0.0, 0.0, 1.0);\n    SV_Target1 = vec4(0.0, 1.0, 0.0, 1.0);\n"
                "    SV_Target2 = vec4(0.0, 0.0, 1.0, 1.0);\n    SV_Target3 = vec4(1.0, 1.0, 0.0, 1.0);\n"),
            {}, {}, kLoopMatrices);
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // Forward only: a ForwardBase pass and a shadow caster.
    Shader* LoadForwardShader()
    {
        ShaderFixtureWriter writer("Test/Forward Object", kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        const std::string white = LoopProgram(kOneOutput, "", "    SV_Target0 = vec4(1.0);\n");
        SerializedPass& forward = writer.Pass(subShader, "FORWARD", "ForwardBase");
        forward.m_State.culling.val = 0.0f;
        writer.Variant(forward, white, {}, {}, kLoopMatrices);
        // The caster draws into the depth with RT0 bound: it writes what a cleared target holds.
        const std::string none = LoopProgram(kOneOutput, "", "    SV_Target0 = vec4(0.0);\n");
        SerializedPass& caster = writer.Pass(subShader, "SHADOWCASTER", "ShadowCaster");
        caster.m_State.culling.val = 0.0f;
        writer.Variant(caster, none, {}, {}, kLoopMatrices);
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // The deferred shading slot's shader: its passes are not drawn by the G-buffer step.
    Shader* LoadDeferredShadingShader(int passCount)
    {
        ShaderFixtureWriter writer("Test/Deferred Shading", kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader();
        const std::string black = LoopProgram(kOneOutput, "", "    SV_Target0 = vec4(0.0);\n");
        for (int p = 0; p < passCount; ++p)
            writer.Variant(writer.Pass(subShader, ""), black, {}, {}, kLoopMatrices);
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    void SetLoopNamedValue(SerializedShaderFloatValue& value, float literal, const char* property)
    {
        value.val = literal;
        value.name = FastPropertyName(property);
    }

    // Pass 0 writes the probe's blend distance (red) and whether it is drawn as a quad (green),
    // blended by "_SrcBlend" and "_DstBlend"; pass 1 multiplies "_CameraReflectionsTexture" into
    // the lighting target.
    Shader* LoadReflectionsShader(int passCount)
    {
        ShaderFixtureWriter writer("Test/Deferred Reflections", kBuiltinShaderProgramType);
        writer.FloatProperty("_SrcBlend", 1.0f);
        writer.FloatProperty("_DstBlend", 0.0f);
        SerializedSubShader& subShader = writer.SubShader();
        SerializedPass& probe = writer.Pass(subShader, "");
        probe.m_State.zWrite.val = 0.0f;
        probe.m_State.culling.val = 0.0f;
        SetLoopNamedValue(probe.m_State.rtBlend[0].srcBlend, 1.0f, "_SrcBlend");
        SetLoopNamedValue(probe.m_State.rtBlend[0].destBlend, 0.0f, "_DstBlend");
        writer.Variant(probe,
            LoopProgram(kOneOutput, "uniform vec4 ludex_SpecCube1_ProbePosition;\nuniform float _LightAsQuad;\n",
                "    SV_Target0 = vec4(ludex_SpecCube1_ProbePosition.w, _LightAsQuad, 0.0, 1.0);\n"),
            {}, {"ludex_SpecCube1_ProbePosition"}, kLoopMatrices, {"_LightAsQuad"});
        if (passCount > 1)
        {
            SerializedPass& add = writer.Pass(subShader, "");
            add.m_State.zWrite.val = 0.0f;
            add.m_State.zTest.val = float(kFuncAlways);
            add.m_State.rtBlend[0].srcBlend.val = float(kBlendDstColor);
            add.m_State.rtBlend[0].destBlend.val = float(kBlendZero);
            writer.Variant(add,
                LoopProgram(kOneOutput, "uniform highp sampler2D _CameraReflectionsTexture;\n",
                    "    SV_Target0 = texelFetch(_CameraReflectionsTexture, ivec2(gl_FragCoord.xy), 0);\n"),
                {}, {}, kLoopMatrices);
        }
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // Shows "_ShownDepth" as grey.
    Shader* LoadShowLoopDepthShader()
    {
        ShaderFixtureWriter writer("Test/Show GBuffer Depth", kBuiltinShaderProgramType);
        writer.Variant(writer.Pass(writer.SubShader(), ""),
            LoopProgram(kOneOutput, "uniform highp sampler2D _ShownDepth;\n",
                "    highp float d = texelFetch(_ShownDepth, ivec2(gl_FragCoord.xy), 0).r;\n"
                "    SV_Target0 = vec4(d, d, d, 1.0);\n"),
            {}, {}, kLoopMatrices);
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    struct Pixel
    {
        int r, g, b, a;
    };
}

class DeferredRenderLoopGLESTest : public GfxDeviceGLESTest
{
public:
    void SetUp() override
    {
        GfxDeviceGLESTest::SetUp();
        ObjectModelTests::EnsureObjectModelStarted();
        m_Screen = new ScopedScreenGLES(kLoopWidth, kLoopHeight);
        // The light shapes and the reflection box.
        m_BuiltinMeshes = new ScopedBuiltinMeshes();
        m_BuiltinMeshes->AddBuiltin();
        m_Settings = AddManagerIfMissingGLES(GetGraphicsSettingsPtr(), kGraphicsSettings);
        ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kLoopWidth, kLoopHeight));
        // Deferred passes are kept only where the device draws deferred.
        GraphicsCaps& caps = GetGraphicsCaps();
        ASSERT_TRUE(caps.deferredPrerequisite);
        caps.UpdateDeferredSupport(m_Device->GetRenderer(), 0);
        ASSERT_TRUE(caps.deferredShadingSupported);
        m_GBufferShader = LoadGBufferShader();
        m_ForwardShader = LoadForwardShader();
        m_ShadingShader = LoadDeferredShadingShader(2);
        m_ShowShader = LoadShowLoopDepthShader();
        for (Shader* shader : {m_GBufferShader, m_ForwardShader, m_ShadingShader, m_ShowShader})
            ASSERT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();
        m_SavedShading = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferred);
        GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferred).m_Shader =
            m_ShadingShader->GetInstanceID();
        m_GBufferMaterial = Material::CreateMaterial(m_GBufferShader, 0);
        m_ForwardMaterial = Material::CreateMaterial(m_ForwardShader, 0);
        m_ShowMaterial = Material::CreateMaterial(m_ShowShader, 0);

        // A 2 x 2 quad facing the camera.
        m_Quad = ObjectModelTests::NewTestObject<Mesh>();
        const Vector3f corners[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        m_Quad->SetVertices(corners, 4);
        m_Quad->SetIndices(indices, 6, 0, Mesh::kTopologyTriangles, 0, 0);
        m_Quad->RecalculateBounds();

        // Looks along +z over 4 x 2 units, depths 0 to 10: the left half holds the G-buffer quad,
        // the right half the forward one.
        GameObject& cameraObject = CreateGameObject("Deferred Camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(&cameraObject);
        m_Camera = cameraObject.QueryComponent<Camera>();
        m_Camera->SetOrthographic(true);
        m_Camera->SetOrthographicSize(1.0f);
        m_Camera->SetNearClipPlane(0.0f);
        m_Camera->SetFarClipPlane(10.0f);
        m_Camera->SetClearFlags(kCameraClearSolidColor);
        m_Camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
        AddQuad("GBuffer", Vector3f(-1.0f, 0, 2.0f), m_GBufferMaterial);
        AddQuad("Forward", Vector3f(1.0f, 0, 6.0f), m_ForwardMaterial);
    }

    void TearDown() override
    {
        EndRender();
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        GetRenderBufferManager().CleanupAll();
        GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferred) = m_SavedShading;
        for (Object* o : std::vector<Object*>{m_GBufferMaterial, m_ForwardMaterial, m_ShowMaterial, m_Quad,
                 m_GBufferShader, m_ForwardShader, m_ShadingShader, m_ShowShader})
            Object::DestroyObject(o);
        RemoveManagerGLES(m_Settings, kGraphicsSettings);
        delete m_BuiltinMeshes;
        delete m_Screen;
        GfxDeviceGLESTest::TearDown();
    }

    void AddQuad(const char* name, const Vector3f& position, Material* material)
    {
        GameObject& go = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        go.QueryComponent<Transform>()->SetLocalPosition(position);
        go.QueryComponent<MeshFilter>()->SetSharedMesh(m_Quad->GetInstanceID());
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material->GetInstanceID(), 0);
        m_Objects.push_back(&go);
    }

    void Cull()
    {
        m_Stack = new SingleCameraStackScope(*m_Camera);
        m_Results = new CameraCullResults();
        m_Camera->CullForFrame(*m_Results);
        ASSERT_TRUE(m_Results->isCulled);
        m_Holder = CameraRenderLoop::Create();
        m_Context = RenderLoopContext::Create(m_Camera, m_Results->cullResults, m_Holder);
        m_Context->AddRef();
        SetupRenderLoopCameraData(*m_Context, false);
        BuildRenderObjectLists(*m_Context);
        ASSERT_EQ(2u, m_Context->opaqueObjects.size());
        m_Camera->SetupCameraForRender(m_Camera->BuildCameraRenderParameters(), 0);
        m_Camera->Clear(false);
    }

    void Render()
    {
        RenderDeferredShading(*m_Context, m_Context->opaqueObjects, m_Forward, *m_Results->cullResults, m_DepthTexture,
            m_DepthNormals, m_DepthCopied);
    }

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

    RenderTexture* GBufferTarget(int type) const
    {
        return GetRenderManager().GetCurrentStackState()->FindTemporaryBuiltinTarget(type);
    }

    // The pixel under the middle of the left (G-buffer) and right (forward) quad of what is active.
    std::vector<Pixel> LeftAndRight(RenderTexture* texture)
    {
        RenderTexture::SetActive(texture);
        const std::vector<uint8_t> pixels = ReadPixels(kLoopWidth, kLoopHeight);
        std::vector<Pixel> out;
        for (int x : {kLoopWidth / 4, kLoopWidth * 3 / 4})
        {
            const uint8_t* p = &pixels[size_t((kLoopHeight / 2) * kLoopWidth + x) * 4];
            out.push_back(Pixel{p[0], p[1], p[2], p[3]});
        }
        return out;
    }

    std::vector<float> ShowDepth(RenderTexture* depth)
    {
        ShaderPassContext& pass = GetGlobalPassContext();
        depth->SetAsTextureProperty(PropertyIdFromName("_ShownDepth"), pass);
        RenderTexture* shown = GetRenderBufferManager().GetTempBuffer(kLoopWidth, kLoopHeight, 0, 8, 0, 1);
        ImageFilters::BlitMaterial(pass, nullptr, shown, 0, *m_ShowMaterial, 0, kBlitFlagSetRenderTarget, -1,
            Vector2f(1, 1), Vector2f(0, 0));
        const std::vector<Pixel> pixels = LeftAndRight(shown);
        GetRenderBufferManager().ReleaseTempBuffer(shown);
        return {pixels[0].r / 255.0f, pixels[1].r / 255.0f};
    }

    ScopedScreenGLES* m_Screen = nullptr;
    ScopedBuiltinMeshes* m_BuiltinMeshes = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    BuiltinShaderSettings m_SavedShading;
    LogCapture m_Log;
    Shader* m_GBufferShader = nullptr;
    Shader* m_ForwardShader = nullptr;
    Shader* m_ShadingShader = nullptr;
    Shader* m_ShowShader = nullptr;
    Material* m_GBufferMaterial = nullptr;
    Material* m_ForwardMaterial = nullptr;
    Material* m_ShowMaterial = nullptr;
    Mesh* m_Quad = nullptr;
    Camera* m_Camera = nullptr;
    std::vector<GameObject*> m_Objects;
    SingleCameraStackScope* m_Stack = nullptr;
    CameraCullResults* m_Results = nullptr;
    CameraRenderLoop* m_Holder = nullptr;
    RenderLoopContext* m_Context = nullptr;
    dynamic_array<RenderObjectData> m_Forward{kMemTempAlloc};
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormals = nullptr;
    bool m_DepthCopied = false;
};

TEST_F(DeferredRenderLoopGLESTest, TheGBufferHoldsTheDeferredObjectAndTheForwardOneIsHandedBack)
{
    // With a depth texture wanted, the forward object is added to the shared depth as well.
    m_Camera->SetDepthTextureMode(kDepthTexDepthBit);
    Cull();
    Render();
    ASSERT_EQ(1u, m_Forward.size())
        << m_Log.ConsoleText() << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    EXPECT_EQ(m_ForwardShader, m_Forward[0].shader);

    const struct
    {
        int type;
        Pixel left;
    } targets[] = {{kDeferredTargetGBuffer0, {255, 0, 0, 255}}, {kDeferredTargetGBuffer1, {0, 255, 0, 255}},
        {kDeferredTargetGBuffer2, {0, 0, 255, 255}}, {kDeferredTargetGBuffer3, {255, 255, 0, 255}}};
    for (const auto& t : targets)
    {
        SCOPED_TRACE(t.type);
        RenderTexture* target = GBufferTarget(t.type);
        ASSERT_NE(nullptr, target);
        EXPECT_STREQ("Deferred GBuffer", target->GetName());
        const std::vector<Pixel> pixels = LeftAndRight(target);
        EXPECT_EQ((std::vector<int>{t.left.r, t.left.g, t.left.b, t.left.a}),
            (std::vector<int>{pixels[0].r, pixels[0].g, pixels[0].b, pixels[0].a}));
        // The forward object is not in the G-buffer: cleared to black.
        EXPECT_EQ((std::vector<int>{0, 0, 0, 0}),
            (std::vector<int>{pixels[1].r, pixels[1].g, pixels[1].b, pixels[1].a}));
    }
    EXPECT_EQ(nullptr, GBufferTarget(kDeferredTargetGBuffer4));

    // The depth copy stands for the depth texture: z 2 stores 0.6, z 6 (the forward object) 0.8.
    ASSERT_TRUE(m_DepthCopied);
    ASSERT_NE(nullptr, m_DepthTexture);
    EXPECT_STREQ("Deferred Depth", m_DepthTexture->GetName());
    const std::vector<float> depth = ShowDepth(m_DepthTexture);
    EXPECT_NEAR(0.6f, depth[0], 0.02f);
    EXPECT_NEAR(0.8f, depth[1], 0.02f);
    EXPECT_EQ(nullptr, m_DepthNormals);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
}

// A camera drawing into a texture with a 16-bit depth buffer: the depth copy has that format, so the
// resolve copies the depth the G-buffer shares with the texture.
TEST_F(DeferredRenderLoopGLESTest, TheDepthCopyTakesTheDepthFormatOfTheCamerasTarget)
{
    RenderTexture* target = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    target->AwakeFromLoad(4);
    target->SetWidth(kLoopWidth);
    target->SetHeight(kLoopHeight);
    target->SetDepthFormat(1);
    ASSERT_TRUE(target->Create(false));
    m_Camera->SetTargetTexture(target->GetInstanceID());
    m_Camera->SetDepthTextureMode(kDepthTexDepthBit);
    Cull();
    Render();
    ASSERT_TRUE(m_DepthCopied);
    ASSERT_NE(nullptr, m_DepthTexture);
    EXPECT_EQ(1, m_DepthTexture->GetDepthFormat());
    const std::vector<float> depth = ShowDepth(m_DepthTexture);
    EXPECT_NEAR(0.6f, depth[0], 0.02f);
    EXPECT_NEAR(0.8f, depth[1], 0.02f);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    EndRender();
    m_Camera->SetTargetTexture(0);
    RenderTexture::SetActive(nullptr);
    Object::DestroyObject(target);
}

TEST_F(DeferredRenderLoopGLESTest, AnHDRCameraLightsIntoItsOwnTargetAfterItsOwnClear)
{
    TierGraphicsSettings& tier = GetGraphicsSettings().GetActiveTierSettings();
    const bool savedHDR = tier.useHDR;
    tier.useHDR = true;
    m_Camera->SetHDR(true);
    Cull();
    Render();
    tier.useHDR = savedHDR;
    // RT3 is the camera's target, the one-camera stack's HDR intermediate: the background under the
    // forward object, yellow under the other.
    EXPECT_EQ(nullptr, GBufferTarget(kDeferredTargetGBuffer3));
    RenderTexture* target = m_Camera->GetCurrentTargetTexture();
    ASSERT_NE(nullptr, target);
    const std::vector<Pixel> pixels = LeftAndRight(target);
    EXPECT_EQ((std::vector<int>{255, 255, 0}), (std::vector<int>{pixels[0].r, pixels[0].g, pixels[0].b}));
    EXPECT_EQ((std::vector<int>{0, 0, 255}), (std::vector<int>{pixels[1].r, pixels[1].g, pixels[1].b}));
    const std::vector<Pixel> albedo = LeftAndRight(GBufferTarget(kDeferredTargetGBuffer0));
    EXPECT_EQ(255, albedo[0].r);
    EXPECT_EQ(0, albedo[1].r);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
}

// A deferred camera's render clears its target once, in the loop: an HDR target (the lighting target)
// before the G-buffer, an LDR one colour only before the final pass.
TEST_F(DeferredRenderLoopGLESTest, ADeferredCameraClearsItsTargetOnce)
{
    TierGraphicsSettings& tier = GetGraphicsSettings().GetActiveTierSettings();
    const bool savedHDR = tier.useHDR;
    // An orthographic camera draws forward.
    m_Camera->SetOrthographic(false);
    m_Camera->SetNearClipPlane(0.3f);
    m_Camera->SetRenderingPath(3);
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr);
        tier.useHDR = hdr;
        m_Camera->SetHDR(hdr);
        MarkerBeginCount clears("Clear");
        MarkerBeginCount gbuffer("RenderDeferred.GBuffer");
        ASSERT_NE(nullptr, clears.marker);
        m_Camera->ScriptRender(0);
        EXPECT_EQ(1, gbuffer.begins);
        EXPECT_EQ(1, clears.begins);
    }
    tier.useHDR = savedHDR;
}

TEST_F(DeferredRenderLoopGLESTest, WithoutAUsableShadingShaderNothingIsDrawn)
{
    Shader* onePass = LoadDeferredShadingShader(1);
    const struct
    {
        int32_t shader;
        const char* message;
    } cases[] = {{0, nullptr},
        {onePass->GetInstanceID(), "This custom render path shader needs to have at least 2 passes."}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shader);
        GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferred).m_Shader = c.shader;
        m_Log.Clear();
        Cull();
        Render();
        EXPECT_TRUE(m_Forward.empty());
        EXPECT_EQ(nullptr, m_DepthTexture);
        EXPECT_EQ(nullptr, GBufferTarget(kDeferredTargetGBuffer0));
        if (c.message == nullptr)
            EXPECT_TRUE(m_Log.Entries().empty());
        else
        {
            ASSERT_EQ(1u, m_Log.Entries().size());
            EXPECT_EQ(c.message, m_Log.Entries()[0].message);
        }
        EndRender();
    }
    Object::DestroyObject(onePass);
}

TEST_F(DeferredRenderLoopGLESTest, ALightmappedObjectUnderASubtractiveMainLightIsDrawnForward)
{
    Cull();
    ActiveLights& lights = m_Results->cullResults->activeLights;
    lights.hasMainLight = true;
    lights.lights.push_back(ActiveLight());
    lights.lights[0].bakedShadowState = 1;
    RenderNode* nodes = m_Results->cullResults->nodes.GetNodes();
    for (const RenderObjectData& object : m_Context->opaqueObjects)
        nodes[object.nodeIndex].lightmapIndex = 0;
    Render();
    lights.lights.clear();
    // Both objects are forward now; the G-buffer is still made and cleared.
    EXPECT_EQ(2u, m_Forward.size());
    const std::vector<Pixel> albedo = LeftAndRight(GBufferTarget(kDeferredTargetGBuffer0));
    EXPECT_EQ(0, albedo[0].r);
    EXPECT_EQ(0, albedo[1].r);
}

TEST_F(DeferredRenderLoopGLESTest, AShadowMaskLightAddsAFifthTargetClearedToWhite)
{
    Cull();
    m_Results->cullResults->activeLights.hasShadowMaskMixedDirectionalLight = true;
    Render();
    m_Results->cullResults->activeLights.hasShadowMaskMixedDirectionalLight = false;
    RenderTexture* mask = GBufferTarget(kDeferredTargetGBuffer4);
    ASSERT_NE(nullptr, mask);
    // Cleared to white where no G-buffer object drew (the test's pass writes four targets).
    const std::vector<Pixel> pixels = LeftAndRight(mask);
    EXPECT_EQ((std::vector<int>{255, 255, 255, 255}),
        (std::vector<int>{pixels[1].r, pixels[1].g, pixels[1].b, pixels[1].a}));
    EXPECT_EQ(255, LeftAndRight(GBufferTarget(kDeferredTargetGBuffer0))[0].r);
}

// While the shadow mask has a target of its own, each G-buffer object writes its own probe occlusion
// (all ones for an object without probe data), not what an earlier draw left in the device.
TEST_F(DeferredRenderLoopGLESTest, TheGBufferWritesEachObjectsOwnProbeOcclusion)
{
    ShaderFixtureWriter writer("Test/GBuffer Probe Occlusion", kBuiltinShaderProgramType);
    SerializedPass& gbuffer = writer.Pass(writer.SubShader(0, {{"RenderType", "Opaque"}}), "DEFERRED", "Deferred");
    gbuffer.m_State.culling.val = 0.0f;
    writer.Variant(gbuffer,
        LoopProgram(kOneOutput, "uniform vec4 ludex_ProbesOcclusion;\n", "    SV_Target0 = ludex_ProbesOcclusion;\n"),
        {}, {"ludex_ProbesOcclusion"}, kLoopMatrices);
    Shader* shader = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    ASSERT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();
    m_GBufferMaterial->SetShader(shader);

    Cull();
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(kBuiltinVecProbesOcclusion,
        Vector4f(0.25f, 0.25f, 0.25f, 0.25f));
    m_Results->cullResults->activeLights.hasShadowMaskMixedDirectionalLight = true;
    Render();
    m_Results->cullResults->activeLights.hasShadowMaskMixedDirectionalLight = false;
    const Pixel occlusion = LeftAndRight(GBufferTarget(kDeferredTargetGBuffer0))[0];
    EXPECT_EQ((std::vector<int>{255, 255, 255, 255}),
        (std::vector<int>{occlusion.r, occlusion.g, occlusion.b, occlusion.a}));
    EndRender();
    m_GBufferMaterial->SetShader(m_GBufferShader);
    Object::DestroyObject(shader);
}

// Without a depth copy the depth textures are the shared depth buffer's own texture, not the
// colour of the target it belongs to; a depth buffer without a texture binds nothing.
TEST_F(DeferredRenderLoopGLESTest, WithoutACopyTheDepthTexturesAreTheSharedDepthBuffers)
{
    RenderTexture* target = GetRenderBufferManager().GetTempBuffer(kLoopWidth, kLoopHeight, 2, 8, 0, 1);
    ASSERT_NE(nullptr, target);
    ASSERT_TRUE(target->Create(false));
    RenderSurfaceBase* depth = target->GetDepthSurface();
    ASSERT_NE(nullptr, depth);
    ASSERT_NE(0u, depth->textureID);
    ASSERT_NE(target->GetTextureID(), depth->textureID);
    auto bound = [](const ShaderPassContext& pass, const char* name) {
        const int i = pass.properties.Find(kShaderPropTexture, PropertyIdFromName(name));
        return i < 0 ? 0u : pass.properties.GetTexture(i).textureId;
    };
    ShaderPassContext pass;
    SetDeferredDepthTextures(nullptr, false, depth, pass);
    EXPECT_EQ(depth->textureID, bound(pass, "_CameraDepthTexture"));
    EXPECT_EQ(depth->textureID, bound(pass, "_LastCameraDepthTexture"));

    RenderSurfaceBase backBufferDepth = *depth;
    backBufferDepth.textureID = 0;
    ShaderPassContext untouched;
    SetDeferredDepthTextures(nullptr, false, &backBufferDepth, untouched);
    EXPECT_EQ(0u, bound(untouched, "_CameraDepthTexture"));
    GetRenderBufferManager().ReleaseTempBuffer(target);
}

TEST(DeferredStencil, LayersExcludedByLightsGetTheFirstFourStencilBits)
{
    ActiveLights lights;
    for (int layer : {3, 7, 9, 12, 20})
    {
        lights.lights.push_back(ActiveLight());
        lights.lights.back().cullingMask = ~(1u << layer);
    }
    // A light without a culling mask excludes nothing.
    lights.lights.push_back(ActiveLight());
    const uint32_t excluded = GetLayersExcludedByLights(lights);
    EXPECT_EQ((1u << 3) | (1u << 7) | (1u << 9) | (1u << 12) | (1u << 20), excluded);
    LayerStencilTable table;
    BuildLayerStencilTable(table, excluded | (1u << 25));
    EXPECT_EQ(4, table.count);
    EXPECT_EQ((std::vector<int32_t>{3, 2, 1, 0, -1, -1}),
        (std::vector<int32_t>{table.bits[3], table.bits[7], table.bits[9], table.bits[12], table.bits[20],
            table.bits[0]}));
    EXPECT_EQ(0, GetLayerStencilBits(0xFFFFFFFFu, table));
    EXPECT_EQ((1 << 2) | (1 << 0), GetLayerStencilBits(~((1u << 7) | (1u << 12) | (1u << 20)), table));

    const struct
    {
        uint32_t layer;
        uint16_t lightmapIndex;
        int32_t lightingMode;
        uint32_t word;
    } words[] = {
        {0, 0xFFFF, 1, 0xC0},   // not lightmapped, ambient only
        {7, 0xFFFE, 0, 0xC4},   // its layer's bit
        {3, 0, 1, 0x88},        // lightmapped
        {20, 0xFFFF, 2, 0x80},  // lit by probes; a layer without a bit
    };
    for (const auto& w : words)
    {
        RenderNode node;
        node.layer = w.layer;
        node.lightmapIndex = w.lightmapIndex;
        EXPECT_EQ(w.word, GetGBufferStencilWord(node, w.lightingMode, table)) << w.layer;
    }
}

class DeferredReflectionsGLESTest : public DeferredRenderLoopGLESTest
{
public:
    void SetUp() override
    {
        DeferredRenderLoopGLESTest::SetUp();
        ReflectionProbes::Initialize();
        m_StencilWrite = LoadShaderAssetForTest(MakeStencilWriteShader(),
            MakeStencilWriteShader().MakePlatformBlobs({kBuiltinShaderPlatform}));
        m_SavedReflections = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections);
        Material::ClearCachedMaterials();
    }

    void TearDown() override
    {
        GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections) = m_SavedReflections;
        EndRender();
        for (GameObject* go : m_Probes)
            DestroyObjectHighLevel(go);
        Material::ClearCachedMaterials();
        for (Object* o : std::vector<Object*>{m_Reflections, m_StencilWrite})
            if (o != nullptr)
                Object::DestroyObject(o);
        DeferredRenderLoopGLESTest::TearDown();
    }

    void UseReflections(int passCount)
    {
        m_Reflections = LoadReflectionsShader(passCount);
        ASSERT_TRUE(m_Reflections->IsSupported()) << m_Log.ConsoleText();
        GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Shader =
            m_Reflections->GetInstanceID();
    }

    void AddProbe(const Vector3f& center, float size, float blend, int16_t importance)
    {
        GameObject& go = CreateGameObject("Probe", "Transform", nullptr);
        m_Probes.push_back(&go);
        go.QueryComponent<Transform>()->SetPosition(center);
        ReflectionProbe& probe = *static_cast<ReflectionProbe*>(AddComponent(go, TypeOf<ReflectionProbe>()));
        probe.SetBoxSize(Vector3f(size, size, size));
        probe.SetBlendDistance(blend);
        probe.SetImportance(importance);
    }

    Shader* m_Reflections = nullptr;
    Shader* m_StencilWrite = nullptr;
    BuiltinShaderSettings m_SavedReflections;
    std::vector<GameObject*> m_Probes;
};

TEST_F(DeferredReflectionsGLESTest, ProbesBlendInOrderOverTheGBufferAndAreAddedToTheLighting)
{
    UseReflections(2);
    // Around the G-buffer quad (z 2): a big and a small box of the same importance, then a more
    // important one; the last drawn wins under the quad's middle.
    AddProbe(Vector3f(-1, 0, 2), 1.0f, 0.25f, 0);
    AddProbe(Vector3f(-1, 0, 2), 3.0f, 0.5f, 0);
    const struct
    {
        bool important;
        int red;
    } cases[] = {{false, 64}, {true, 191}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.important);
        if (c.important)
            AddProbe(Vector3f(-1, 0, 2), 2.0f, 0.75f, 1);
        Cull();
        Render();
        const std::vector<Pixel> reflections = LeftAndRight(GBufferTarget(kDeferredTargetReflections));
        EXPECT_NEAR(c.red, reflections[0].r, 1);
        EXPECT_EQ(0, reflections[0].g);
        // Outside the G-buffer nothing is drawn.
        EXPECT_EQ(0, reflections[1].r);
        // Multiplied into the yellow lighting target.
        const std::vector<Pixel> lighting = LeftAndRight(GBufferTarget(kDeferredTargetGBuffer3));
        EXPECT_NEAR(c.red, lighting[0].r, 1);
        EXPECT_EQ(0, lighting[0].g);
        EndRender();
    }
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
}

TEST_F(DeferredReflectionsGLESTest, ABoxAroundTheWholeViewIsDrawnAsAQuadAndOnePassAddsNothing)
{
    UseReflections(1);
    AddProbe(Vector3f(0, 0, 5), 100.0f, 0.0f, 0);
    Cull();
    Render();
    // The quad covers the background as well; the final pass shows G-buffer pixels only.
    const std::vector<Pixel> reflections = LeftAndRight(GBufferTarget(kDeferredTargetReflections));
    EXPECT_EQ(255, reflections[0].g);
    EXPECT_EQ(255, reflections[1].g);
    // A single pass: the lighting target keeps what the G-buffer wrote.
    const std::vector<Pixel> lighting = LeftAndRight(GBufferTarget(kDeferredTargetGBuffer3));
    EXPECT_EQ((std::vector<int>{255, 255, 0}), (std::vector<int>{lighting[0].r, lighting[0].g, lighting[0].b}));
}

TEST_F(DeferredReflectionsGLESTest, WithoutProbesOrADefaultReflectionTheTargetStaysBlack)
{
    UseReflections(2);
    Cull();
    Render();
    const std::vector<Pixel> reflections = LeftAndRight(GBufferTarget(kDeferredTargetReflections));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}),
        (std::vector<int>{reflections[0].r, reflections[0].g, reflections[0].b, reflections[0].a}));
    // Still multiplied in: the lighting target turns black under the G-buffer.
    const std::vector<Pixel> lighting = LeftAndRight(GBufferTarget(kDeferredTargetGBuffer3));
    EXPECT_EQ(0, lighting[0].r);
}

TEST_F(DeferredRenderLoopGLESTest, ACameraThatAsksForItClearsTheStencilAfterTheLighting)
{
    GLES_SPY(m_Device->GetApi(), glClear);
    ExpectStencilClearAfterLighting(*m_Camera, [this] {
        Cull();
        Render();
        EndRender();
    });
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
}

// The device's global stencil reference bits are OR-ed into the stencil references the loop sets:
// the G-buffer's word (192 for the default layer) through the pass override, and the reset after it.
TEST_F(DeferredRenderLoopGLESTest, TheGlobalStencilBitsJoinTheReferencesTheLoopSets)
{
    GLES_SPY(m_Device->GetApi(), glStencilFuncSeparate);
    const auto front = [](int reference) {
        return GLCall("glStencilFuncSeparate", GL_FRONT, GL_ALWAYS, reference, 255);
    };
    for (int bits : {0, 0x20})
    {
        SCOPED_TRACE(bits);
        GetGfxDevice().SetGlobalStencilRefBits(bits);
        GLCallLog::Get().Clear();
        Cull();
        Render();
        EndRender();
        EXPECT_EQ(1u, GLCallLog::Get().Count(front(192 | bits)));
        if (bits != 0)
        {
            EXPECT_EQ(0u, GLCallLog::Get().Count(front(192)));
            EXPECT_EQ(1u, GLCallLog::Get().Count(front(bits)));
        }
    }
    GetGfxDevice().SetGlobalStencilRefBits(0);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
}

// The built-in reflections shader, found by name: a probe of one colour is reflected over the G-buffer's green
// specular and multiplied, exp2-encoded, into the yellow LDR lighting target.
TEST_F(DeferredReflectionsGLESTest, TheBuiltinShaderReflectsAProbeOverTheSpecularColour)
{
    m_Reflections = LoadShaderAssetForTest(MakeDeferredReflectionsShader(),
        MakeDeferredReflectionsShader().MakePlatformBlobs({kBuiltinShaderPlatform}));
    ASSERT_TRUE(m_Reflections->IsSupported()) << m_Log.ConsoleText();
    // A slot that is on and names no shader draws with the built-in one.
    BuiltinShaderSettings& slot = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections);
    slot.m_Mode = 1;
    slot.m_Shader = 0;
    Cubemap* cube = static_cast<Cubemap*>(
        Object::Produce(TypeOf<Cubemap>(), TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(cube->InitCubemap(4, 4, GetTextureGraphicsFormat(kTexFormatRGBA32, false), 0, 1));
    for (int face = 0; face < 6; ++face)
    {
        ImageReference level;
        ASSERT_TRUE(cube->GetWritableImageReference(&level, face, 0));
        for (int i = 0; i < 16; ++i)
            for (int k = 0; k < 4; ++k)
                level.image[i * 4 + k] = uint8_t(k == 1 ? 102 : 255);
    }
    cube->Apply(false, false);
    AddProbe(Vector3f(-1, 0, 2), 3.0f, 0.5f, 0);
    ReflectionProbe& probe = *m_Probes.back()->QueryComponent<ReflectionProbe>();
    probe.SetMode(kReflectionProbeCustom);
    probe.SetCustomBakedTexture(cube->GetInstanceID());
    GetReflectionProbesManager()->Update();
    Cull();
    Render();
    const std::vector<Pixel> reflections = LeftAndRight(GBufferTarget(kDeferredTargetReflections));
    EXPECT_EQ((std::vector<int>{0, 102, 0}), (std::vector<int>{reflections[0].r, reflections[0].g, reflections[0].b}));
    // Yellow times exp2(-0.4) in green.
    const std::vector<Pixel> lighting = LeftAndRight(GBufferTarget(kDeferredTargetGBuffer3));
    EXPECT_EQ(255, lighting[0].r);
    EXPECT_NEAR(193, lighting[0].g, 2);
    EXPECT_EQ(0, lighting[0].b);
    EndRender();
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    Object::DestroyObject(cube);
}

// The reflections and their addition into the lighting are marked on the device as well.
TEST_F(DeferredReflectionsGLESTest, TheReflectionStepsAreMarkedOnTheDevice)
{
    UseReflections(2);
    std::vector<std::string> events;
    {
        ScopedProfileEventTestDevice scoped;
        LogCapture log;
        RenderLoopContext context(kMemTempAlloc);
        context.camera = m_Camera;
        DeferredRenderLoop* loop = LUDEX_NEW(DeferredRenderLoop, kMemTempAlloc)(kMemTempAlloc);
        loop->context = &context;
        // Outside a camera stack there is no reflections target: the step ends at once.
        RenderTexture* reflections = nullptr;
        RenderDeferredReflections(*loop, nullptr, reflections);
        EXPECT_EQ(nullptr, reflections);
        reflections = GetRenderBufferManager().GetTempBuffer(8, 8, 0, 8, 0, 1);
        RenderTexture* lighting = GetRenderBufferManager().GetTempBuffer(8, 8, 0, 8, 0, 1);
        RenderReflectionsToEmissive(*loop, reflections, lighting);
        RenderTexture::SetActive(nullptr);
        // The context is this test's own, on the stack: the loop must not release it.
        loop->context = nullptr;
        loop->Release();
        GetRenderBufferManager().CleanupAll();
        events = scoped.device.events;
    }
    const std::vector<std::string> expected = {"begin RenderDeferred.Reflections", "end RenderDeferred.Reflections",
        "begin RenderDeferred.ReflectionsToEmissive", "end RenderDeferred.ReflectionsToEmissive"};
    EXPECT_EQ(expected, events);
}

// Adding the reflections into the lighting leaves the camera's view and projection as it found them, and their
// product too: the lights drawn next place their volumes through it.
TEST_F(DeferredReflectionsGLESTest, AddingTheReflectionsGivesTheCamerasViewProjectionBack)
{
    UseReflections(2);
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f projection, view;
    projection.SetPerspective(50.0f, 2.0f, 0.5f, 20.0f);
    view.SetTranslate(Vector3f(1, 2, 3));
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    const Matrix4x4f before = device.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj);
    RenderLoopContext context(kMemTempAlloc);
    context.camera = m_Camera;
    DeferredRenderLoop* loop = LUDEX_NEW(DeferredRenderLoop, kMemTempAlloc)(kMemTempAlloc);
    loop->context = &context;
    RenderTexture* reflections = GetRenderBufferManager().GetTempBuffer(8, 8, 0, 8, 0, 1);
    RenderTexture* lighting = GetRenderBufferManager().GetTempBuffer(8, 8, 0, 8, 0, 1);
    RenderReflectionsToEmissive(*loop, reflections, lighting);
    const Matrix4x4f& after = device.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(before.m_Data[i], after.m_Data[i]) << i;
    RenderTexture::SetActive(nullptr);
    // The context is this test's own, on the stack: the loop must not release it.
    loop->context = nullptr;
    loop->Release();
    GetRenderBufferManager().CleanupAll();
}

// The depth copy runs on the OpenGL families only, marked on the device as well.
TEST_F(DeferredRenderLoopGLESTest, TheDepthCopyIsMarkedOnTheDevice)
{
    const struct
    {
        GfxDeviceRenderer renderer;
        bool copies;
    } cases[] = {{kGfxRendererOpenGLCore, true}, {kGfxRendererOpenGLES3x, true}, {kGfxRendererMetal, false}};
    for (const auto& c : cases)
    {
        ProfileEventTestDevice device;
        device.SetRenderer(c.renderer);
        RenderLoopContext context(kMemTempAlloc);
        context.camera = m_Camera;
        RenderTexture* depthPassTexture = nullptr;
        TextureID id;
        bool copied = false;
        // Outside a camera stack there is no target to resolve into.
        RenderDeferredDepthCopy(device, context, 2, depthPassTexture, id, copied);
        EXPECT_FALSE(copied);
        const std::vector<std::string> marked = {"begin RenderDeferred.CopyDepth", "end RenderDeferred.CopyDepth"};
        EXPECT_EQ(c.copies ? marked : std::vector<std::string>{}, device.events) << int(c.renderer);
    }
}

// The G-buffer pass is marked on the device as well, around its camera events.
TEST_F(DeferredRenderLoopGLESTest, TheGBufferPassIsMarkedOnTheDevice)
{
    std::vector<std::string> events;
    {
        ScopedProfileEventTestDevice scoped;
        RenderLoopContext context(kMemTempAlloc);
        context.camera = m_Camera;
        DeferredRenderLoop* loop = LUDEX_NEW(DeferredRenderLoop, kMemTempAlloc)(kMemTempAlloc);
        loop->context = &context;
        DeferredRenderLoopScratch* partition = LUDEX_NEW(DeferredRenderLoopScratch, kMemTempAlloc)(kMemTempAlloc);
        RenderTexture* targets[kDeferredGBufferMaxTargets] = {};
        int count = 0;
        RenderDeferredGBuffer(*loop, nullptr, targets, false, *partition, count, nullptr);
        EXPECT_EQ(4, count);
        partition->Release();
        // The context is this test's own, on the stack: the loop must not release it.
        loop->context = nullptr;
        loop->Release();
        GetRenderBufferManager().CleanupAll();
        events = scoped.device.events;
    }
    const std::vector<std::string> expected = {"begin RenderDeferred.GBuffer", "end RenderDeferred.GBuffer"};
    EXPECT_EQ(expected, events);
}
