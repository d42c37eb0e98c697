// The deferred paths' depth passes on the OpenGL ES device, read back through a shader that shows
// a depth texture as grey: forward-only objects added into a depth buffer and its resolved copy,
// the base-pass depth of the legacy path and the depth-normals combine.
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
#include "Runtime/Camera/RenderLoops/DeferredDepthPasses.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // Runs the deferred depth passes on a real OpenGL ES device over a scene of two sprites and
    // checks the resulting pixels. SetUp builds the scene, its materials and the camera; each test
    // then calls Cull, which makes the render loop context and the opaque list that the passes
    // take. Depth results go through ShowDepth, which draws them as grey and reads them back.
    // State that leaves no trace in pixels, such as depth bias or target slice, is recorded by
    // callbacks put in place of the nodes' own drawing.
    constexpr int kWidth = 32;
    constexpr int kHeight = 16;

    // Only the position feeds the result, and its w is replaced by 1. The VERTEX guard keeps this
    // stage apart from the FRAGMENT part that Program appends to the same source.
    const char* const kVertex = R"(
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
void main()
{
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
)";
    // These must stay the same names as the two matrix uniforms in kVertex, since every variant
    // below is written with this list.
    const std::vector<std::string> kMatrices = {"ludex_ObjectToWorld", "ludex_MatrixVP"};

    // Joins both stages into one source: `uniforms` lands at global scope of the fragment stage
    // and `body` inside its main, where it has to write SV_Target0. The version directive goes
    // first because GLSL ES allows nothing but white space and comments before it.
    std::string Program(const char* uniforms, const char* body)
    {
        return std::string("#version 300 es\n") + kVertex + "#ifdef FRAGMENT\nprecision highp float;\n" + uniforms +
            "layout(location = 0) out mediump vec4 SV_Target0;\nvoid main()\n{\n" + body + "}\n#endif\n";
    }

    // Opaque objects: a forward pass, a shadow caster and a legacy base pass, all writing depth.
    Shader* LoadObjectShader()
    {
        ShaderFixtureWriter writer("Test/Deferred Depth Object", kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        const std::string flat = Program("", "    SV_Target0 = vec4(1.0, 0.0, 0.0, 1.0);\n");
        writer.Variant(writer.Pass(subShader, "FORWARD"), flat, {}, {}, kMatrices);
        writer.Variant(writer.Pass(subShader, "SHADOWCASTER", "ShadowCaster"), flat, {}, {}, kMatrices);
        writer.Variant(writer.Pass(subShader, "PREPASS", "PrepassBase"), flat, {}, {}, kMatrices);
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // Shows "_ShownDepth" as grey.
    Shader* LoadShowDepthShader()
    {
        ShaderFixtureWriter writer("Test/Show Depth", kBuiltinShaderProgramType);
        writer.Variant(writer.Pass(writer.SubShader(), ""),
            Program("uniform highp sampler2D _ShownDepth;\n",
                "    highp float d = texelFetch(_ShownDepth, ivec2(gl_FragCoord.xy), 0).r;\n"
                "    SV_Target0 = vec4(d, d, d, 1.0);\n"),
            {}, {}, kMatrices);
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // The depth-normals stand-in: one colour for every opaque object.
    Shader* LoadDepthNormalsShader()
    {
        ShaderFixtureWriter writer("Test/Depth Normals", kBuiltinShaderProgramType);
        // Has the same RenderType value as the object shader's subshader, "Opaque", which is what
        // ties this shader to the sprites drawn with that one.
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}});
        writer.Variant(writer.Pass(subShader, ""), Program("", "    SV_Target0 = vec4(0.25, 0.5, 0.75, 1.0);\n"), {},
            {}, kMatrices);
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // The combine stand-in: normals from "_CameraGBufferTexture2", depth in the last two channels.
    Shader* LoadCombineShader()
    {
        ShaderFixtureWriter writer("Hidden/Internal-CombineDepthNormals", kBuiltinShaderProgramType);
        // Red and green are copied from the source texture while blue is a constant 0.25. A blue
        // of about 64 in the output therefore proves that this shader ran, whatever the source
        // held.
        writer.Variant(writer.Pass(writer.SubShader(), ""),
            Program("uniform highp sampler2D _CameraGBufferTexture2;\n",
                "    SV_Target0 = vec4(texelFetch(_CameraGBufferTexture2, ivec2(gl_FragCoord.xy), 0).rg, 0.25, 1.0);\n"),
            {}, {}, kMatrices);
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }
}

// Owns everything through raw pointers that start as null. SetUp fills the assets and the scene,
// Cull fills the four render loop members, and TearDown frees both groups.
class DeferredDepthPassesGLESTest : public GfxDeviceGLESTest
{
public:
    void SetUp() override
    {
        GfxDeviceGLESTest::SetUp();
        ObjectModelTests::EnsureObjectModelStarted();
        m_Screen = new ScopedScreenGLES(kWidth, kHeight);
        // Kept so that TearDown can hand the same manager back to RemoveManagerGLES; two tests
        // also change a shader slot in it and restore it.
        m_Settings = AddManagerIfMissingGLES(GetGraphicsSettingsPtr(), kGraphicsSettings);
        ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kWidth, kHeight));
        m_ObjectShader = LoadObjectShader();
        m_ShowShader = LoadShowDepthShader();
        ASSERT_TRUE(m_ObjectShader->IsSupported() && m_ShowShader->IsSupported()) << m_Log.ConsoleText();
        m_ObjectMaterial = Material::CreateMaterial(m_ObjectShader, 0);
        m_ShowMaterial = Material::CreateMaterial(m_ShowShader, 0);

        m_White = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_White->InitTexture(4, 4, kTexFormatRGBA32, 0);
        SharedTextureData* data = m_White->AcquireSharedTextureData();
        // Every byte at 255 gives opaque white texels. The write has to come before UploadTexture,
        // which sends the data on to the device.
        std::memset(data->m_Data.data(), 255, data->m_ImageSize);
        data->Release();
        m_White->UploadTexture();
        m_Sprite = static_cast<Sprite*>(
            Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The 4 x 4 texel rectangle at 4 texels per unit makes a sprite of 1 x 1 unit, centred on
        // its pivot. AddSprite doubles that to 2 x 2 units, half of the camera's view.
        m_Sprite->Initialize(m_White, Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), false, 4.0f, -1.0f,
            nullptr, nullptr, false, nullptr);

        // Looks along +z over 4 x 2 units, depths 0 to 10: the left half holds the near sprite, the
        // right half the far one.
        GameObject& cameraObject = CreateGameObject("Deferred Depth Camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(&cameraObject);
        m_Camera = cameraObject.QueryComponent<Camera>();
        m_Camera->SetOrthographic(true);
        // The orthographic size is half the view's height, so the view is 2 units high; the 32 x
        // 16 screen has an aspect of 2, which makes it 4 units wide.
        m_Camera->SetOrthographicSize(1.0f);
        m_Camera->SetNearClipPlane(0.0f);
        m_Camera->SetFarClipPlane(10.0f);
        // At x = -1 and 2 units wide, this sprite spans x from -2 to 0, and the far one spans 0 to
        // 2. They meet at the middle without overlapping, so each half of the image shows the
        // depth of one sprite.
        AddSprite("Near", Vector3f(-1.0f, 0, 2.0f));
        AddSprite("Far", Vector3f(1.0f, 0, 6.0f));
    }

    // Takes things down from the users to what they use: the context before its holder, both
    // before the cull results, and the scene before materials, sprite and texture, with shaders
    // last. The null checks cover a test that ended before Cull had made the context or the
    // holder.
    void TearDown() override
    {
        if (m_Context != nullptr)
            RenderLoopContext::Release(&m_Context);
        if (m_Holder != nullptr)
            CameraRenderLoop::Destroy(m_Holder);
        delete m_Results;
        delete m_Stack;
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        // Nothing in the fixture releases the buffers from ClearedDepthBuffer one by one, so they
        // are left to this call, made while the device is still up.
        GetRenderBufferManager().CleanupAll();
        for (Object* o :
            std::vector<Object*>{m_ObjectMaterial, m_ShowMaterial, m_Sprite, m_White, m_ObjectShader, m_ShowShader})
            Object::DestroyObject(o);
        RemoveManagerGLES(m_Settings, kGraphicsSettings);
        delete m_Screen;
        GfxDeviceGLESTest::TearDown();
    }

    // Needs m_Sprite and m_ObjectMaterial to exist already. The new object joins m_Objects,
    // through which TearDown destroys it.
    void AddSprite(const char* name, const Vector3f& position)
    {
        GameObject& go = CreateGameObject(name, "Transform", "SpriteRenderer", nullptr);
        go.QueryComponent<Transform>()->SetLocalPosition(position);
        go.QueryComponent<Transform>()->SetLocalScale(Vector3f(2.0f, 2.0f, 1.0f));
        SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
        renderer.SetSprite(m_Sprite);
        // The slot count is set first so that index 0 exists when the material is assigned to it.
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(m_ObjectMaterial->GetInstanceID(), 0);
        m_Objects.push_back(&go);
    }

    // Culls the camera and builds its lists; `receivers` marks the nodes (in list order) that
    // receive shadows.
    void Cull(const std::vector<bool>& receivers)
    {
        // Call Cull once per test: it assigns the owning pointers without freeing earlier values.
        m_Stack = new SingleCameraStackScope(*m_Camera);
        m_Results = new CameraCullResults();
        m_Camera->CullForFrame(*m_Results);
        ASSERT_TRUE(m_Results->isCulled);
        m_Holder = CameraRenderLoop::Create();
        // The context is given the cull results held by m_Results, so these have to outlive it.
        m_Context = RenderLoopContext::Create(m_Camera, m_Results->cullResults, m_Holder);
        m_Context->AddRef();
        SetupRenderLoopCameraData(*m_Context, false);
        BuildRenderObjectLists(*m_Context);
        // The loop below indexes the opaque list by the size of `receivers`, so both must have the
        // same length: two, one entry per sprite.
        ASSERT_EQ(receivers.size(), m_Context->opaqueObjects.size());
        RenderNode* nodes = m_Results->cullResults->nodes.GetNodes();
        for (size_t i = 0; i < receivers.size(); ++i)
        {
            // The flag lives on the node, not on the list entry, hence the step through nodeIndex.
            // It is set or cleared outright, so the renderer's own shadow setting has no
            // influence, and it changes after the lists are built, so it cannot alter their
            // content or order.
            uint32_t& flags = nodes[m_Context->opaqueObjects[i].nodeIndex].rendererFlags;
            flags = receivers[i]
                ? (flags | BaseRenderer::kReceiveShadowsBit)
                : (flags & ~BaseRenderer::kReceiveShadowsBit);
        }
        m_Camera->SetupCameraForRender(m_Camera->BuildCameraRenderParameters(), 0);
    }

    // Every opaque node draws through `callback` instead of its own drawing.
    void DrawOpaqueNodesWith(RenderNodeDrawCallback callback)
    {
        // The nodes belong to the cull results, so Cull has to run before this.
        RenderNode* nodes = m_Results->cullResults->nodes.GetNodes();
        for (const RenderObjectData& object : m_Context->opaqueObjects)
        {
            // Without a batch callback, the single-draw callback is the one left to take the draw.
            // The test of the pass channels puts a batch callback back on purpose.
            nodes[object.nodeIndex].customCallback = nullptr;
            nodes[object.nodeIndex].drawCallback = callback;
        }
    }

    // The depth texture's value under the middle of the near (left) and far (right) sprite.
    std::vector<float> ShowDepth(RenderTexture* depth)
    {
        ShaderPassContext& pass = GetGlobalPassContext();
        // The texture is bound in the same pass context that the blit below draws with; binding it
        // in another one would leave the shader without it.
        depth->SetAsTextureProperty(PropertyIdFromName("_ShownDepth"), pass);
        RenderTexture* shown = GetRenderBufferManager().GetTempBuffer(kWidth, kHeight, 0, 8, 0, 1);
        ImageFilters::BlitMaterial(pass, nullptr, shown, 0, *m_ShowMaterial, 0, kBlitFlagSetRenderTarget, -1,
            Vector2f(1, 1), Vector2f(0, 0));
        // ReadPixels is given no target. It relies on the blit having made `shown` the active one,
        // and has to run before that buffer is released. Callers that want to read another texture
        // afterwards must activate it again.
        const std::vector<uint8_t> pixels = ReadPixels(kWidth, kHeight);
        GetRenderBufferManager().ReleaseTempBuffer(shown);
        const int row = kHeight / 2;
        // Samples the red byte of row 8 at columns 8 and 24. With four bytes per pixel these are
        // the offsets (8 * 32 + 8) * 4 = 1056 and (8 * 32 + 24) * 4 = 1120, each scaled to 0..1.
        return {pixels[size_t(row * kWidth + kWidth / 4) * 4] / 255.0f,
            pixels[size_t(row * kWidth + kWidth * 3 / 4) * 4] / 255.0f};
    }

    // The depth buffer the G-buffer targets share, cleared to the far plane.
    RenderTexture* ClearedDepthBuffer()
    {
        RenderTexture* target = GetRenderBufferManager().GetTempBuffer(kWidth, kHeight, 2, 8, 0, 1);
        RenderTexture::SetActive(target);
        // A depth of 1.0 is what the tests expect wherever no object was drawn. The clear acts on
        // the active target, so SetActive has to come first, and the buffer stays active on
        // return.
        GetGfxDevice().Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        m_Temporaries.push_back(target);
        return target;
    }

    ScopedScreenGLES* m_Screen = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    // Collects log messages during the test. Several tests end by requiring it to be empty, so a
    // pass that draws correctly but logs something still fails.
    LogCapture m_Log;
    Shader* m_ObjectShader = nullptr;
    Shader* m_ShowShader = nullptr;
    Material* m_ObjectMaterial = nullptr;
    Material* m_ShowMaterial = nullptr;
    Texture2D* m_White = nullptr;
    Sprite* m_Sprite = nullptr;
    Camera* m_Camera = nullptr;
    // The camera object and both sprites, in order of creation.
    std::vector<GameObject*> m_Objects;
    std::vector<RenderTexture*> m_Temporaries;
    // This and the next three members stay null until Cull runs.
    SingleCameraStackScope* m_Stack = nullptr;
    CameraCullResults* m_Results = nullptr;
    CameraRenderLoop* m_Holder = nullptr;
    RenderLoopContext* m_Context = nullptr;
};

TEST_F(DeferredDepthPassesGLESTest, ForwardObjectsGoIntoTheSharedDepthAndTheCopyResolvesIt)
{
    // Near first in the list: only it receives shadows.
    Cull({true, false});
    const struct
    {
        // With false, the far sprite is left out because Cull cleared its shadow flag, and its
        // half stays at 1.0. With true, the flag no longer matters and both are drawn.
        bool allObjects;
        bool farDrawn;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.allObjects ? "all objects" : "shadow receivers");
        RenderTexture* buffer = ClearedDepthBuffer();
        RenderForwardObjectsToDepth(*m_Context, &m_Context->opaqueObjects, buffer->GetColorSurface(),
            buffer->GetDepthSurface(), c.allObjects, GetGlobalPassContext());
        // Goes in as the shared buffer and comes back as the resolved copy, so `buffer` is kept
        // apart for the comparison below.
        RenderTexture* depthPassTexture = buffer;
        TextureID id = 0;
        bool copied = false;
        RenderDeferredDepthCopy(GetGfxDevice(), *m_Context, 2, depthPassTexture, id, copied);
        ASSERT_TRUE(copied);
        ASSERT_NE(buffer, depthPassTexture);
        EXPECT_STREQ("Deferred Depth", depthPassTexture->GetName());
        EXPECT_EQ(depthPassTexture->GetTextureID(), id);
        const std::vector<float> depth = ShowDepth(depthPassTexture);
        // Orthographic over 0..10 with the 0..w clip depth stored as 0.5 + 0.5 z: z 2 stores 0.6,
        // z 6 stores 0.8.
        EXPECT_NEAR(0.6f, depth[0], 0.02f);
        // The tolerance of 0.02 is about five of the 255 grey steps, enough for the rounding to 8
        // bits yet far below the gap of 0.2 between the possible values.
        EXPECT_NEAR(c.farDrawn ? 0.8f : 1.0f, depth[1], 0.02f);
    }
    // An empty list leaves the buffer as it was.
    RenderTexture* buffer = ClearedDepthBuffer();
    dynamic_array<RenderObjectData> none(kMemTempAlloc);
    // Passing true for all objects rules out the shadow filter as the reason that nothing is
    // drawn; only the empty list can be.
    RenderForwardObjectsToDepth(*m_Context, &none, buffer->GetColorSurface(), buffer->GetDepthSurface(), true,
        GetGlobalPassContext());
    RenderTexture* depthPassTexture = buffer;
    TextureID id = 0;
    bool copied = false;
    RenderDeferredDepthCopy(GetGfxDevice(), *m_Context, 2, depthPassTexture, id, copied);
    EXPECT_EQ((std::vector<float>{1.0f, 1.0f}), ShowDepth(depthPassTexture));
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
}

namespace
{
    // Kept at file scope because the draw callback is a plain function with no argument for a
    // test's own data. Tests clear it before each case.
    std::vector<Vector2f> s_BiasAtDraw;

    // Reads the bias at the moment of the draw, as the pass is expected to have reset it by the
    // time it returns. It draws nothing itself.
    void RecordDepthBias(const RenderNode*, uint32_t, int32_t, int32_t)
    {
        float bias = 0.0f, slope = 0.0f;
        GetGfxDevice().GetGlobalDepthBias(bias, slope);
        s_BiasAtDraw.push_back(Vector2f(bias, slope));
    }
}

// A device whose capabilities ask for it draws the forward objects into the depth with the global
// depth bias (1, 0), and takes it off after; other devices draw them without.
TEST_F(DeferredDepthPassesGLESTest, ForwardObjectsGoIntoTheDepthWithTheBiasTheDeviceAsksFor)
{
    Cull({true, true});
    DrawOpaqueNodesWith(&RecordDepthBias);
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are global, so the old value is put back at the end for the tests that
    // follow.
    const bool saved = caps.biasesForwardObjectsIntoDepth;
    for (bool biased : {false, true})
    {
        SCOPED_TRACE(biased ? "biased" : "plain");
        caps.biasesForwardObjectsIntoDepth = biased;
        s_BiasAtDraw.clear();
        RenderTexture* buffer = ClearedDepthBuffer();
        RenderForwardObjectsToDepth(*m_Context, &m_Context->opaqueObjects, buffer->GetColorSurface(),
            buffer->GetDepthSurface(), true, GetGlobalPassContext());
        // One entry per sprite. Without this check, a pass that drew nothing would slip through
        // the loop below.
        ASSERT_EQ(2u, s_BiasAtDraw.size());
        for (const Vector2f& bias : s_BiasAtDraw)
            EXPECT_EQ(biased ? Vector2f(1, 0) : Vector2f(0, 0), bias);
        // Starting from -1 shows that the zeros checked next were written by the getter and are
        // not left from here.
        float bias = -1.0f, slope = -1.0f;
        GetGfxDevice().GetGlobalDepthBias(bias, slope);
        EXPECT_EQ(Vector2f(0, 0), Vector2f(bias, slope));
    }
    caps.biasesForwardObjectsIntoDepth = saved;
}

namespace
{
    std::vector<int> s_SliceAtDraw;

    // Notes which slice of the target is active when a node is drawn, since the depth pixels of a
    // single-slice buffer would not show it.
    void RecordDepthSlice(const RenderNode*, uint32_t, int32_t, int32_t)
    {
        s_SliceAtDraw.push_back(GetActiveRenderTargetDepthSlice());
    }
}

// Single-pass instanced and multiview stereo draw the forward objects into every slice of the depth.
TEST_F(DeferredDepthPassesGLESTest, ForwardObjectsGoIntoEverySliceInInstancedStereo)
{
    Cull({true, true});
    DrawOpaqueNodesWith(&RecordDepthSlice);
    const struct
    {
        // Modes 0 and 1 draw into slice 0, while modes 2 and 3 expect -1, which selects all slices
        // at once.
        int stereoMode, slice;
    } cases[] = {{0, 0}, {1, 0}, {2, -1}, {3, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stereoMode);
        s_SliceAtDraw.clear();
        RenderTexture* buffer = ClearedDepthBuffer();
        // Stereo is switched on only around the pass: the buffer is made and cleared before, and
        // the mode is back at 0 before the next case starts.
        GetGfxDevice().SetSinglePassStereo(c.stereoMode);
        RenderForwardObjectsToDepth(*m_Context, &m_Context->opaqueObjects, buffer->GetColorSurface(),
            buffer->GetDepthSurface(), true, GetGlobalPassContext());
        GetGfxDevice().SetSinglePassStereo(0);
        // Two equal entries, one per sprite, so a missing or repeated draw fails as well as a
        // wrong slice.
        EXPECT_EQ(std::vector<int>(2, c.slice), s_SliceAtDraw);
    }
}

// The depth and depth-normals passes after the opaque objects also take every slice in instanced and
// multiview stereo, into a resolved copy as into the shared depth.
TEST_F(DeferredDepthPassesGLESTest, ObjectsAfterTheOpaqueGoIntoEverySliceInInstancedStereo)
{
    Cull({true, true});
    DrawOpaqueNodesWith(&RecordDepthSlice);
    Shader* depthNormalsShader = LoadDepthNormalsShader();
    ASSERT_TRUE(depthNormalsShader->IsSupported()) << m_Log.ConsoleText();
    // `slot` refers to the live settings, so the assignments below take effect at once, and the
    // copy in `saved` is what undoes them.
    BuiltinShaderSettings& slot = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
    const BuiltinShaderSettings saved = slot;
    slot.m_Mode = 1;
    slot.m_Shader = depthNormalsShader->GetInstanceID();
    // Both bits are set so that the depth pass and the depth-normals pass run in the same call.
    m_Camera->SetDepthTextureMode(kDepthTexDepthBit | kDepthTexDepthNormalsBit);
    const struct
    {
        int stereoMode, slice;
    } cases[] = {{0, 0}, {1, 0}, {2, -1}, {3, -1}};
    for (const auto& c : cases)
        for (bool copied : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "stereo " << c.stereoMode << (copied ? ", copy" : ", shared"));
            s_SliceAtDraw.clear();
            // Both variants get the same kind of cleared buffer. Only the `copied` flag passed to
            // the pass differs, so any difference in slices would come from that flag.
            RenderTexture* depthTexture = ClearedDepthBuffer();
            RenderTexture* normals = GetRenderBufferManager().GetTempBuffer(kWidth, kHeight, 0, 8, 0, 1);
            GetGfxDevice().SetSinglePassStereo(c.stereoMode);
            RenderDepthPassesAfterOpaque(*m_Context, depthTexture, normals, m_Context->opaqueObjects, copied, false,
                GetGlobalPassContext());
            GetGfxDevice().SetSinglePassStereo(0);
            GetRenderBufferManager().ReleaseTempBuffer(normals);
            // Two objects into the depth, then the same two into the depth-normals texture.
            EXPECT_EQ(std::vector<int>(4, c.slice), s_SliceAtDraw);
        }
    // Restored before the shader is destroyed, so the settings do not go on holding the instance
    // ID of a dead object.
    slot = saved;
    Object::DestroyObject(depthNormalsShader);
}

TEST_F(DeferredDepthPassesGLESTest, TheBasePassDepthFollowsTheOrderArraysObjects)
{
    // No node receives shadows here, so the far sprite's depth below also shows that this pass
    // does not depend on that flag.
    Cull({false, false});
    dynamic_array<int32_t> order(kMemTempAlloc);
    // The order array holds indices into the opaque list. Index 1 is the far sprite, so the near
    // half must stay at the cleared 1.0 and the far half must read 0.5 + 0.5 * 0.6 = 0.8.
    order.push_back(1);
    RenderTexture* target = RenderBasePassDepth(*m_Context, m_Context->opaqueObjects, order, GetGlobalPassContext());
    ASSERT_NE(nullptr, target);
    EXPECT_STREQ("Deferred BasePassDepth", target->GetName());
    // Only the far sprite (second in the list) is in the order array.
    const std::vector<float> depth = ShowDepth(target);
    EXPECT_NEAR(1.0f, depth[0], 0.02f);
    EXPECT_NEAR(0.8f, depth[1], 0.02f);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
}

namespace
{
    std::vector<int32_t> s_ChannelsAtDraw;

    void RecordDrawChannels(const RenderNode*, uint32_t, int32_t channels, int32_t)
    {
        s_ChannelsAtDraw.push_back(channels);
    }

    void RecordBatchDraw(const RenderNode*, const BatchRenderData&, int32_t)
    {
        // -2 marks a draw that came through the batch callback. Its lowest bit is 0, so it also
        // fails the test's check for the position input.
        s_ChannelsAtDraw.push_back(-2);
    }
}

// The legacy base pass hands each node's single-draw callback the vertex inputs of the pass it
// applied, so that inputs the geometry lacks get default values; a batch callback beside it is not used.
TEST_F(DeferredDepthPassesGLESTest, TheBasePassDepthDrawsWithThePassChannels)
{
    Cull({false, false});
    DrawOpaqueNodesWith(&RecordDrawChannels);
    // Has to follow DrawOpaqueNodesWith, which clears this callback. With both set, the records
    // show which one the pass picks.
    for (const RenderObjectData& object : m_Context->opaqueObjects)
        m_Results->cullResults->nodes.GetNodes()[object.nodeIndex].customCallback = &RecordBatchDraw;
    s_ChannelsAtDraw.clear();
    dynamic_array<int32_t> order(kMemTempAlloc);
    order.push_back(0);
    order.push_back(1);
    ASSERT_NE(nullptr, RenderBasePassDepth(*m_Context, m_Context->opaqueObjects, order, GetGlobalPassContext()));
    ASSERT_EQ(2u, s_ChannelsAtDraw.size());
    for (int32_t channels : s_ChannelsAtDraw)
        EXPECT_NE(0, channels & 1) << channels;  // the position input
}

TEST_F(DeferredDepthPassesGLESTest, TheDepthNormalsCombineNeedsItsShader)
{
    Cull({false, false});
    // A context of its own, so a depth-normals texture bound in the global one by other code
    // cannot affect the lookups.
    ShaderPassContext pass;
    const int32_t depthNormals = PropertyIdFromName("_CameraDepthNormalsTexture");
    // Gives 0 when the property is not in the context, so "not bound" can be compared like any
    // other id.
    const auto boundDepthNormals = [&pass, depthNormals]() {
        const int at = pass.properties.Find(kShaderPropTexture, depthNormals);
        return at >= 0 ? pass.properties.GetTexture(at).textureId : TextureID(0);
    };
    // Must run before LoadCombineShader: with no combine shader loaded, the pass returns null and
    // binds nothing.
    EXPECT_EQ(nullptr, RenderDepthNormalsCombine(*m_Context, pass));
    EXPECT_EQ(TextureID(0), boundDepthNormals());

    Shader* combine = LoadCombineShader();
    ASSERT_TRUE(combine->IsSupported()) << m_Log.ConsoleText();
    RenderTexture* normals = GetRenderBufferManager().GetTempBuffer(kWidth, kHeight, 0, 8, 0, 1);
    RenderTexture::SetActive(normals);
    // The clear stands in for G-buffer normals: 0.5 and 0.75 should come out as about 128 and 191.
    // Blue is cleared to 0, so the 64 expected there cannot come from this texture.
    GetGfxDevice().Clear(kGfxClearColor, ColorRGBAf(0.5f, 0.75f, 0, 0), 1.0f, 0);
    normals->SetAsTextureProperty(PropertyIdFromName("_CameraGBufferTexture2"), pass);
    RenderTexture* target = RenderDepthNormalsCombine(*m_Context, pass);
    ASSERT_NE(nullptr, target);
    EXPECT_STREQ("Camera DepthNormals", target->GetName());
    EXPECT_EQ(target->GetTextureID(), boundDepthNormals());
    // Reads the active target, and so depends on the combine having left its own result active.
    const std::vector<uint8_t> pixels = ReadPixels(kWidth, kHeight);
    EXPECT_NEAR(128, pixels[0], 1);
    EXPECT_NEAR(191, pixels[1], 1);
    EXPECT_NEAR(64, pixels[2], 1);
    GetRenderBufferManager().ReleaseTempBuffer(normals);
    Object::DestroyObject(combine);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
}

TEST_F(DeferredDepthPassesGLESTest, ObjectsAfterTheOpaqueGoIntoTheDepthAndDepthNormalsTexturesTheCameraWants)
{
    Cull({false, false});
    Shader* depthNormalsShader = LoadDepthNormalsShader();
    ASSERT_TRUE(depthNormalsShader->IsSupported()) << m_Log.ConsoleText();
    BuiltinShaderSettings& slot = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
    const BuiltinShaderSettings saved = slot;
    slot.m_Mode = 1;
    slot.m_Shader = depthNormalsShader->GetInstanceID();
    const struct
    {
        // Depth is drawn only if its bit is set and skipDepth is false; the normals depend on
        // their bit alone, as the fourth case shows with depth skipped and normals still drawn.
        uint32_t mode;
        bool skipDepth;
        bool depthDrawn;
        bool normalsDrawn;
    } cases[] = {
        {0, false, false, false},
        {kDepthTexDepthBit, false, true, false},
        {kDepthTexDepthBit, true, false, false},
        {kDepthTexDepthBit | kDepthTexDepthNormalsBit, true, false, true},
        {kDepthTexDepthNormalsBit, false, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.skipDepth ? ", depth skipped" : ""));
        m_Camera->SetDepthTextureMode(c.mode);
        RenderTexture* normals = GetRenderBufferManager().GetTempBuffer(kWidth, kHeight, 0, 8, 0, 1);
        // Cleared to zero so that a case without the normals pass reads 0 instead of what an
        // earlier use of the buffer left.
        RenderTexture::SetActive(normals);
        GetGfxDevice().Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        RenderTexture::SetActive(nullptr);
        GetGfxDevice().Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        // A resolved copy of a cleared depth: drawn into alone.
        RenderTexture* buffer = ClearedDepthBuffer();
        TextureID id = 0;
        bool copied = false;
        RenderDeferredDepthCopy(GetGfxDevice(), *m_Context, 2, buffer, id, copied);
        ASSERT_TRUE(copied);
        // A second pointer, because the pass sets the one it is given to null after drawing into
        // it, while `buffer` is still needed to read the depth back.
        RenderTexture* depthTexture = buffer;
        RenderDepthPassesAfterOpaque(*m_Context, depthTexture, normals, m_Context->opaqueObjects, true, c.skipDepth,
            GetGlobalPassContext());
        // Once drawn into, the depth texture takes no more passes.
        EXPECT_EQ(c.depthDrawn ? nullptr : buffer, depthTexture);
        const std::vector<float> depth = ShowDepth(buffer);
        EXPECT_NEAR(c.depthDrawn ? 0.6f : 1.0f, depth[0], 0.02f);
        EXPECT_NEAR(c.depthDrawn ? 0.8f : 1.0f, depth[1], 0.02f);
        // ShowDepth has changed the active target, so the normals have to be activated again
        // before reading.
        RenderTexture::SetActive(normals);
        const std::vector<uint8_t> pixels = ReadPixels(kWidth, kHeight);
        const size_t far = size_t((kHeight / 2) * kWidth + kWidth * 3 / 4) * 4;
        EXPECT_NEAR(c.normalsDrawn ? 64 : 0, pixels[far], 1);
        EXPECT_NEAR(c.normalsDrawn ? 191 : 0, pixels[far + 2], 1);
        GetRenderBufferManager().ReleaseTempBuffer(normals);
    }
    slot = saved;
    Object::DestroyObject(depthNormalsShader);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
}
