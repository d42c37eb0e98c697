// The depth blits of the mirror quads and of the intermediate eye copy on the OpenGL ES device: the
// eye's colour and its depth land in the target, seen through a probe drawn at depth 0.5 that passes
// only where the written depth is farther.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/XR/Tests/VRGoldenTestSupport.h"
#include "Modules/XR/Tests/XRDisplayTestSupport.h"
#include "Modules/XR/Tests/XRTestSupport.h"
#include "Modules/XR/VR/VRDeviceData.h"
#include "Modules/XR/VR/VREyeTextureManager.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/StereoRenderTexture.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaderPrograms.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    constexpr int kWidth = 16;
    constexpr int kHeight = 8;

    // A provider with one set of separate eye textures at the native size.
    VRDeviceData SeparateEyesData(int32_t eyeTextureFlags)
    {
        VRDeviceData data;
        memset(&data, 0, sizeof(data));
        data.supportedEyeTextureLayouts = kVREyeLayoutSeparate;
        data.eyeTextureWidth = kWidth;
        data.eyeTextureHeight = kHeight;
        data.eyeTextureSetCount = 1;
        data.eyeTextureFlags = eyeTextureFlags;
        return data;
    }

    Shader* Load(const ShaderFixtureWriter& writer)
    {
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // Green at window depth 0.5 where the depth buffer holds 0.5 or more.
    ShaderFixtureWriter ProbeShader()
    {
        ShaderFixtureWriter writer("Test/DepthProbe", kBuiltinShaderProgramType);
        SerializedPass& pass = writer.Pass(writer.SubShader(), "");
        pass.m_State.zTest.val = 4.0f;
        pass.m_State.zWrite.val = 0.0f;
        pass.m_State.culling.val = 0.0f;
        const char* vertex =
            "#ifdef VERTEX\nuniform highp mat4 ludex_ObjectToWorld;\nuniform highp mat4 ludex_MatrixVP;\n"
            "in highp vec4 in_POSITION0;\nout mediump vec4 vs_COLOR0;\nout highp vec2 vs_TEXCOORD0;\n"
            "void main()\n{\n"
            "    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
            "    gl_Position.z = 0.0;\n    vs_COLOR0 = vec4(1.0);\n    vs_TEXCOORD0 = vec2(0.0);\n}\n"
            "#endif\n";
        writer.Variant(pass, builtin_shaders::Program(vertex, "    SV_Target0 = vec4(0.0, 1.0, 0.0, 1.0);\n"), {}, {},
            builtin_shaders::kMatrices);
        return writer;
    }

    RenderTexture* MakeTarget(int dimension, int slices)
    {
        RenderTexture* rt = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        rt->AwakeFromLoad(4);
        rt->SetWidth(kWidth);
        rt->SetHeight(kHeight);
        rt->SetDepthFormat(2);
        rt->SetDimension(dimension);
        rt->SetVolumeDepth(slices);
        EXPECT_TRUE(rt->Create(false));
        return rt;
    }

    // Colour and depth of the columns [from, to) of the slice.
    void Paint(GfxDevice& device, RenderTexture* texture, int slice, int from, int to, const ColorRGBAf& color,
        float depth)
    {
        RenderTexture::SetActive(texture, 0, -1, slice);
        device.SetScissorRect(RectInt(from, 0, to - from, kHeight));
        device.Clear(kGfxClearColor | kGfxClearDepth, color, depth, 0);
        device.DisableScissor();
    }

    // 'r', 'g' or '.' for each column of the middle row of the active target.
    std::string Columns(GfxDevice& device)
    {
        const std::vector<uint8_t> picture = ReadActiveTopFirstVR(device, kWidth, kHeight);
        std::string columns;
        for (int x = 0; x < kWidth; ++x)
        {
            const uint8_t* p = &picture[(size_t(kHeight / 2) * kWidth + size_t(x)) * 4];
            columns += p[0] > 200 && p[1] < 50 ? 'r' : p[1] > 200 && p[0] < 50 ? 'g' : '.';
        }
        return columns;
    }

    struct VRMirrorDepthGLESTest : ::testing::Test
    {
        void SetUp() override
        {
            device = StartTestDeviceGLES(savedCaps, reason);
            if (device == nullptr)
                GTEST_SKIP() << reason;
            Physics2DTests::EnsureEngineStarted();
            for (BuiltinShaderKind kind : {kBuiltinShaderBlitCopy, kBuiltinShaderBlitToDepth,
                     kBuiltinShaderBlitToDepthMSAA, kBuiltinShaderBlitTexArraySliceToDepth,
                     kBuiltinShaderBlitTexArraySliceToDepthMSAA, kBuiltinShaderBlitTexArraySlice,
                     kBuiltinShaderBlitFromTex2DToTexArraySlice, kBuiltinShaderBlitCopyDepth})
                shaders.push_back(Load(MakeBuiltinShader(kind)));
            shaders.push_back(Load(ProbeShader()));
            probe = Material::CreateMaterial(shaders.back(), 61);
        }
        void TearDown() override
        {
            if (device == nullptr)
                return;
            ImageFilters::ClearBlitMaterials();
            Object::DestroyObject(probe);
            for (Shader* object : shaders)
                Object::DestroyObject(object);
            RenderTexture::SetActive(nullptr);
            StopTestDeviceGLES(device, savedCaps);
        }
        // The target's columns after the probe.
        std::string Probed(RenderTexture* target, int slice)
        {
            ImageFilters::BlitMaterial(GetGlobalPassContext(), nullptr, target, slice, *probe, 0,
                kBlitFlagSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
            RenderTexture::SetActive(target, 0, -1, slice);
            return Columns(*device);
        }

        GraphicsCaps savedCaps;
        std::string reason;
        GfxDeviceGLES* device = nullptr;
        std::vector<Shader*> shaders;
        Material* probe = nullptr;
    };
}

TEST_F(VRMirrorDepthGLESTest, TheDepthBlitShadersAreSupported)
{
    for (Shader* shader : shaders)
        EXPECT_TRUE(shader->IsSupported()) << shader->GetName();
}

// The source is red, near (0.25) on its left half and far (0.75) on its right: the quad brings both
// into the target, whose own depth was the far plane.
TEST_F(VRMirrorDepthGLESTest, AMirrorQuadWritesTheEyesColourAndDepth)
{
    LogCapture log;
    struct Case
    {
        const char* what;
        int dimension;
        int slice;
    } cases[] = {{"a 2D eye texture", kTexDim2D, 0}, {"an array's second slice", kTexDim2DArray, 1}};
    for (const Case& c : cases)
    {
        RenderTexture* source = MakeTarget(c.dimension, c.dimension == kTexDim2DArray ? 2 : 1);
        RenderTexture* target = MakeTarget(kTexDim2D, 1);
        const ColorRGBAf red(1, 0, 0, 1);
        for (int slice = 0; slice < (c.dimension == kTexDim2DArray ? 2 : 1); ++slice)
        {
            // The other slice the other way round, so the slice read shows.
            const bool flipped = slice != c.slice;
            Paint(*device, source, slice, 0, kWidth / 2, red, flipped ? 0.75f : 0.25f);
            Paint(*device, source, slice, kWidth / 2, kWidth, red, flipped ? 0.25f : 0.75f);
        }
        Paint(*device, target, 0, 0, kWidth, ColorRGBAf(0, 0, 0, 1), 1.0f);
        EXPECT_EQ("gggggggggggggggg", Probed(target, 0)) << "the far plane, before the quad";
        BlitMirrorQuad(source, c.slice, Rectf(0, 0, 1, 1), target, Rectf(0, 0, 1, 1));
        RenderTexture::SetActive(target);
        EXPECT_EQ("rrrrrrrrrrrrrrrr", Columns(*device)) << c.what;
        EXPECT_EQ("rrrrrrrrgggggggg", Probed(target, 0)) << c.what;
        RenderTexture::SetActive(nullptr);
        Object::DestroyObject(source);
        Object::DestroyObject(target);
    }
    EXPECT_TRUE(log.Entries().empty()) << log.ConsoleText();
}

// A double-wide intermediate at half the render scale (each eye's half near on its own side) copied
// into separate provider textures of the native size: each gets its own eye's depth, scaled up.
TEST_F(VRMirrorDepthGLESTest, AnIntermediateCopiesEachEyesDepthIntoItsProviderTexture)
{
    LogCapture log;
    // The provider's textures stay at the native size.
    const VRDeviceData data = SeparateEyesData(8);
    VREyeTextureManager manager;
    manager.SetDescription(data);
    manager.Configure(kVREyeLayoutDoubleWide, false, 1);
    // The provider's own surfaces back its colour: its textures keep a depth buffer behind the intermediate.
    ASSERT_TRUE(manager.CreateEyeTextures(0.5f, false, true));
    ASSERT_TRUE(manager.UsesIntermediate());
    manager.SelectSet(0);
    RenderTexture* wide = manager.GetIntermediate().textures[0];
    ASSERT_NE(wide, nullptr);
    ASSERT_EQ(wide->GetWidth(), kWidth);
    const int eyeWidth = kWidth / 2;
    const ColorRGBAf red(1, 0, 0, 1);
    for (int eye = 0; eye < 2; ++eye)
    {
        const int left = eye * eyeWidth;
        Paint(*device, wide, 0, left, left + eyeWidth / 2, red, eye == 0 ? 0.25f : 0.75f);
        Paint(*device, wide, 0, left + eyeWidth / 2, left + eyeWidth, red, eye == 0 ? 0.75f : 0.25f);
        Paint(*device, manager.GetSets()[0].textures[eye], 0, 0, kWidth, ColorRGBAf(0, 0, 0, 1), 1.0f);
    }
    manager.CopyIntermediateToDevice(true);
    const char* const expected[2] = {"rrrrrrrrgggggggg", "ggggggggrrrrrrrr"};
    for (int eye = 0; eye < 2; ++eye)
        EXPECT_EQ(expected[eye], Probed(manager.GetSets()[0].textures[eye], 0)) << "eye " << eye;
    RenderTexture::SetActive(nullptr);
    manager.ReleaseEyeTextures();
    EXPECT_TRUE(log.Entries().empty()) << log.ConsoleText();
}

// Provider textures without a depth buffer behind an intermediate: the requested depth copy still
// runs for each eye, under its marker, and leaves the copied colour in place.
TEST_F(VRMirrorDepthGLESTest, ADepthCopyIntoProviderTexturesWithoutDepthKeepsTheirColour)
{
    LogCapture log;
    const VRDeviceData data = SeparateEyesData(0);
    VREyeTextureManager manager;
    manager.SetDescription(data);
    manager.Configure(kVREyeLayoutDoubleWide, false, 1);
    ASSERT_TRUE(manager.CreateEyeTextures(1.0f, false, false));
    ASSERT_TRUE(manager.UsesIntermediate());
    manager.SelectSet(0);
    RenderTexture* wide = manager.GetIntermediate().textures[0];
    ASSERT_NE(wide, nullptr);
    Paint(*device, wide, 0, 0, 2 * kWidth, ColorRGBAf(1, 0, 0, 1), 0.25f);
    for (int eye = 0; eye < 2; ++eye)
    {
        ASSERT_EQ(manager.GetSets()[0].textures[eye]->GetDepthFormat(), 0);
        Paint(*device, manager.GetSets()[0].textures[eye], 0, 0, kWidth, ColorRGBAf(0, 0, 0, 1), 1.0f);
    }
    static int depthBlits = 0;
    const ProfilerMarkerEventCallback count =
        [](const ProfilerMarker* marker, uint16_t type, uint16_t, const void*, void*) {
            if (type == kProfilerMarkerEventBegin && std::string(marker->GetName()) == "XR.BlitDepth")
                ++depthBlits;
        };
    std::vector<ProfilerMarker*> markers;
    for (ProfilerMarker* m = ProfilerMarker::GetStaticListHead(); m != nullptr; m = m->GetNextStatic())
        if (std::string(m->GetName()) == "XR.BlitDepth")
            markers.push_back(m);
    ASSERT_FALSE(markers.empty());
    std::vector<ProfilerMarkerCallbackNode> nodes(markers.size(), {count, nullptr, nullptr});
    for (size_t i = 0; i < markers.size(); ++i)
    {
        nodes[i].next = *markers[i]->GetCallbackListHead();
        *markers[i]->GetCallbackListHead() = &nodes[i];
    }
    depthBlits = 0;
    manager.CopyIntermediateToDevice(true);
    for (size_t i = 0; i < markers.size(); ++i)
        *markers[i]->GetCallbackListHead() = nodes[i].next;
    EXPECT_EQ(depthBlits, 2);
    for (int eye = 0; eye < 2; ++eye)
    {
        RenderTexture::SetActive(manager.GetSets()[0].textures[eye]);
        EXPECT_EQ("rrrrrrrrrrrrrrrr", Columns(*device)) << "eye " << eye;
    }
    RenderTexture::SetActive(nullptr);
    manager.ReleaseEyeTextures();
    EXPECT_TRUE(log.Entries().empty()) << log.ConsoleText();
}

// The colour blits between a 2D texture and an array's second slice, and a depth texture's copy: each
// lands (the other slice stays as it was) without an error.
TEST_F(VRMirrorDepthGLESTest, BlitsCopyArraySlicesAndDepthTextures)
{
    LogCapture log;
    const ColorRGBAf red(1, 0, 0, 1), black(0, 0, 0, 1);
    RenderTexture* flat = MakeTarget(kTexDim2D, 1);
    RenderTexture* array = MakeTarget(kTexDim2DArray, 2);
    Paint(*device, array, 0, 0, kWidth, black, 1.0f);
    Paint(*device, array, 1, 0, kWidth / 2, red, 1.0f);
    Paint(*device, array, 1, kWidth / 2, kWidth, black, 1.0f);
    Paint(*device, flat, 0, 0, kWidth, black, 1.0f);
    ImageFilters::Blit(GetGlobalPassContext(), array, flat, 1, 0, Vector2f(1, 1), Vector2f(0, 0),
        kBlitFlagSetRenderTarget);
    RenderTexture::SetActive(flat);
    EXPECT_EQ("rrrrrrrr........", Columns(*device)) << "slice 1 of the array into a 2D texture";

    Paint(*device, flat, 0, 0, kWidth / 2, black, 1.0f);
    Paint(*device, flat, 0, kWidth / 2, kWidth, red, 1.0f);
    ImageFilters::Blit(GetGlobalPassContext(), flat, array, 0, 1, Vector2f(1, 1), Vector2f(0, 0),
        kBlitFlagSetRenderTarget);
    RenderTexture::SetActive(array, 0, -1, 1);
    EXPECT_EQ("........rrrrrrrr", Columns(*device)) << "a 2D texture into slice 1";
    RenderTexture::SetActive(array, 0, -1, 0);
    EXPECT_EQ("................", Columns(*device)) << "slice 0 untouched";

    RenderTexture* depth = MakeTarget(kTexDim2D, 1);
    depth->Release();
    depth->SetColorFormat(kFormatDepthAuto);
    ASSERT_TRUE(depth->Create(false));
    ASSERT_TRUE(depth->IsDepthTexture());
    Paint(*device, depth, 0, 0, kWidth / 2, black, 0.25f);
    Paint(*device, depth, 0, kWidth / 2, kWidth, black, 0.75f);
    Paint(*device, flat, 0, 0, kWidth, black, 1.0f);
    ImageFilters::Blit(GetGlobalPassContext(), depth, flat, 0, 0, Vector2f(1, 1), Vector2f(0, 0),
        kBlitFlagSetRenderTarget);
    EXPECT_EQ("........gggggggg", Probed(flat, 0)) << "the depth texture's depth in the target";

    RenderTexture::SetActive(nullptr);
    for (RenderTexture* texture : {flat, array, depth})
        Object::DestroyObject(texture);
    EXPECT_TRUE(log.Entries().empty()) << log.ConsoleText();
}

// The XR display bridge handed a camera stack's eye targets (half the eye textures' height): each eye
// texture gets its target's depth (near on the eye's own side), scaled to its size, and keeps its colour.
TEST_F(VRMirrorDepthGLESTest, TheDisplayBridgeBlitsEachTargetsDepthIntoItsEyeTexture)
{
    LogCapture log;
    GetXRCallbacks().InstallSteps();
    XRPluginFolder plugins;
    const std::string folder = plugins.Add("provider", XRTestProviderManifest(), "XRTestProvider");
    XRSubsystemManager::RegisterInterfacesAndDiscover();
    XRTestProviderState setup = {};
    setup.displayPassCount = 2;
    setup.displayTextureSize = kWidth;
    XRTestProviderState* state = nullptr;
    XRDisplaySubsystem* display = XRDisplayTest::CreateTestDisplay(folder, setup, state);
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->Start(), 0);
    XRDisplayTest::RunFrame();
    IVRDevice* vr = InstalledVRDevice();
    ASSERT_NE(vr, nullptr);
    ASSERT_TRUE(vr->GetEyeTextureCreationFlag());
    RenderTexture* eyes[2] = {};
    for (int eye = 0; eye < 2; ++eye)
    {
        eyes[eye] = dynamic_cast<RenderTexture*>(vr->GetEyeTexture(eye));
        ASSERT_NE(eyes[eye], nullptr);
        Paint(*device, eyes[eye], 0, 0, kWidth, ColorRGBAf(0, 0, 0, 1), 1.0f);
    }
    ASSERT_NE(eyes[0], eyes[1]);
    {
        RenderTextureDesc desc;
        desc.width = kWidth;
        desc.height = kHeight;
        desc.depthFormat = 2;
        desc.vrUsage = 1;
        desc.flags = 0;
        StereoRenderTexture targets;
        targets.AllocateTemp(desc);
        const ColorRGBAf red(1, 0, 0, 1);
        for (int eye = 0; eye < 2; ++eye)
        {
            RenderTexture* target = targets.GetEye(eye);
            ASSERT_NE(target, nullptr);
            ASSERT_TRUE(target->Create(false));
            Paint(*device, target, 0, 0, kWidth / 2, red, eye == 0 ? 0.25f : 0.75f);
            Paint(*device, target, 0, kWidth / 2, kWidth, red, eye == 0 ? 0.75f : 0.25f);
        }
        ASSERT_NE(targets.GetEye(0), targets.GetEye(1));
        vr->PrepareEyeTexturesForBlit(&targets, false);
        targets.ReleaseTemp();
    }
    // The eye textures' own (black) colour stays: what the cameras drew there after the targets.
    const char* const expected[2] = {"........gggggggg", "gggggggg........"};
    for (int eye = 0; eye < 2; ++eye)
        EXPECT_EQ(expected[eye], Probed(eyes[eye], 0)) << "eye " << eye;
    RenderTexture::SetActive(nullptr);
    GetRenderBufferManager().CleanupAll();
    GetXRSubsystemManager().DestroyAllInstances();
    EXPECT_TRUE(log.Entries().empty()) << log.ConsoleText();
}
