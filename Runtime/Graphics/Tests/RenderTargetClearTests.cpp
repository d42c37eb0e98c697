#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GrabPass.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTargetClear.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // Records immediate-mode vertices and knows its active colour target.
    class ClearRecordingDevice : public RecordingGfxDevice
    {
    public:
        // Keeps the first colour surface so that the two getters below answer from what was really
        // bound. The pointer is borrowed and must not be used after its render texture is
        // destroyed.
        void SetRenderTargets(const GfxRenderTargetSetup& setup) override
        {
            RecordingGfxDevice::SetRenderTargets(setup);
            active = setup.colors[0];
        }
        // Slots other than 0 answer with a null surface, which agrees with a target count of at
        // most one.
        RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override
        {
            return RenderSurfaceHandle(index == 0 ? active : nullptr);
        }
        int GetActiveRenderTargetCount() const override { return active ? 1 : 0; }
        ClearRecordingDevice() { GetStereoSupport().InitializeStereo(this); }
        void ImmediateVertex(float x, float y, float z) override { quad.push_back({x, y, z}); }
        // Takes a snapshot at the end of the draw, while the quad's matrices are still set. Each
        // call appends six entries, eye by eye in the order projection, view, kind 4, so the view
        // of eye 1 sits at 1 * 3 + 1 = 4.
        void ImmediateEnd() override
        {
            RecordingGfxDevice::ImmediateEnd();
            // The stereo matrices the quad is drawn with.
            for (int eye = 0; eye < 2; ++eye)
                for (int kind : {int(kStereoMatrixProjection), int(kStereoMatrixView), int(kStereoMatrixKind4)})
                {
                    Matrix4x4f m;
                    GetStereoMatrix(StereoscopicEye(eye), kind, m);
                    stereoMatrices.push_back(m);
                }
        }
        RenderSurfaceBase* active = nullptr;
        std::vector<std::vector<float>> quad;
        std::vector<Matrix4x4f> stereoMatrices;
    };

    // Lives outside the fixture because the loaders are lambdas without captures and can reach
    // only static storage. TearDown destroys whatever it still points to.
    Shader* s_ClearTestShader = nullptr;

    // Gives the grab passes a camera with a small fixed viewport, since these tests have no real
    // camera to supply one.
    bool ClearTestCamera(GrabCameraState& out)
    {
        out.pixelViewport = RectInt(0, 0, 8, 8);
        return true;
    }

    class RenderTargetClearTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // The caps are copied whole before the first change, so a test may alter any field and
            // TearDown still restores them all.
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().maxRenderTextureSize = 4096;
            GetGraphicsCaps().formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
            m_PreviousGrabCamera = GetGrabCurrentCameraFunction();
            m_Previous = InstalledGfxDevice();
            m_PreviousReal = InstalledRealGfxDevice();
            // Both the installed and the real device pointer are redirected, so code that asks for
            // either reaches the recorder.
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
        }
        void TearDown() override
        {
            // Graphics resources are released while the recording device is still installed.
            // Putting the previous device back first would send their release to a device that did
            // not create them.
            ReleaseGrabTextures();
            DestroyRenderBufferManager();
            SetGrabCurrentCameraFunction(m_PreviousGrabCamera);
            SetClearShaderLoader(nullptr);
            // The loader is cleared just before this, so nothing can ask for the shader after it
            // is gone. A null pointer means that the test made no shader or already destroyed it.
            if (s_ClearTestShader)
                Object::DestroyObject(s_ClearTestShader);
            s_ClearTestShader = nullptr;
            SetGfxDevice(m_Previous);
            SetRealGfxDevice(m_PreviousReal);
            GetGraphicsCaps() = m_SavedCaps;
        }

        // A member of the fixture, and gtest builds a new fixture for each test, so call counts
        // and recorded vertices start empty every time.
        ClearRecordingDevice m_Device;
        GfxDevice* m_Previous = nullptr;
        GfxDevice* m_PreviousReal = nullptr;
        GrabCurrentCameraFunction m_PreviousGrabCamera = nullptr;
        GraphicsCaps m_SavedCaps;
        ShaderPassContext m_Context;
    };
}

TEST_F(RenderTargetClearTest, FullViewportClearsOnTheDeviceElseDrawsWithPassOfTheFlags)
{
    // Eight passes that show which one was applied: each grabs into a texture named after it.
    ShaderFixtureWriter writer("Hidden/Internal-Clear", 5);
    // The loop below adds the passes in order, so pass index i and the suffix of its texture name
    // are the same number.
    SerializedSubShader& sub = writer.SubShader();
    for (int i = 0; i < 8; ++i)
        writer.GrabPass(sub, "", ("_ClearPass" + std::to_string(i)).c_str());
    s_ClearTestShader = writer.CreateShader();
    SetClearShaderLoader([] { return s_ClearTestShader; });
    SetGrabCurrentCameraFunction(ClearTestCamera);

    RenderTexture* rt = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    rt->AwakeFromLoad(4);
    rt->SetWidth(512);
    rt->SetHeight(512);
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    // A newly activated 512x512 target has a viewport of the same size, which is the precondition
    // for the device clear expected next.
    EXPECT_TRUE(ViewportCoversTarget(m_Device));
    ClearActiveTarget(3, ColorRGBAf(1, 0, 0, 1), 1.0f, 0, m_Context);
    EXPECT_EQ(1u, m_Device.CountOf("Clear"));
    EXPECT_TRUE(m_Device.quad.empty());

    // A 256x256 viewport covers a quarter of the target. With scissored clears switched off as
    // well, the quad is the remaining way to clear just that part.
    m_Device.SetViewport(RectInt(0, 0, 256, 256));
    EXPECT_FALSE(ViewportCoversTarget(m_Device));
    GetGraphicsCaps().hasScissoredClear = false;
    LogCapture quiet;  // the grab passes bind no program for the quad
    ClearActiveTarget(3, ColorRGBAf(1, 0, 0, 1), 1.0f, 0, m_Context);
    // The count is still the one from the full clear above, so this second clear did not reach the
    // device's Clear.
    EXPECT_EQ(1u, m_Device.CountOf("Clear"));
    // The corners span the unit square, and z is -100 because the clear depth is 1.
    const std::vector<std::vector<float>> expected = {{0, 0, -100}, {0, 1, -100}, {1, 1, -100}, {1, 0, -100}};
    EXPECT_EQ(expected, m_Device.quad);
    // Flags 3 must select pass 3. Find gives a non-negative position for a property that is
    // present and a negative one for a property that is absent, so pass 1 is shown not to have
    // run.
    EXPECT_GE(m_Context.properties.Find(kShaderPropTexture, FastPropertyName("_ClearPass3").index), 0);
    EXPECT_LT(m_Context.properties.Find(kShaderPropTexture, FastPropertyName("_ClearPass1").index), 0);
    EXPECT_EQ(1, m_Context.applyStencil);

    // Single-pass stereo: a full-target clear of one eye draws, with the quad's matrices for both eyes.
    m_Device.SetViewport(RectInt(0, 0, 512, 512));
    m_Device.SetSinglePassStereo(2);
    m_Device.SetStereoActiveEye(1);
    // The recorder appends, so the earlier quad has to be dropped before the sizes below mean
    // anything.
    m_Device.quad.clear();
    m_Device.stereoMatrices.clear();
    ClearActiveTarget(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0, m_Context);
    EXPECT_EQ(1u, m_Device.CountOf("Clear"));
    EXPECT_EQ(4u, m_Device.quad.size());
    Matrix4x4f ortho;
    // This range fits the quad's depth: z runs from 1 at clear depth 0 to -100 at clear depth 1,
    // which are the near and far planes for -1 and 100.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    // One quad gives two eyes times three matrices. It is an ASSERT because the loop below indexes
    // up to element 5.
    ASSERT_EQ(6u, m_Device.stereoMatrices.size());
    for (int eye = 0; eye < 2; ++eye)
    {
        EXPECT_TRUE(Matrix4x4f::CompareApproximately(ortho, m_Device.stereoMatrices[eye * 3])) << eye;
        EXPECT_TRUE(Matrix4x4f::CompareApproximately(Matrix4x4f::identity, m_Device.stereoMatrices[eye * 3 + 1]));
        EXPECT_TRUE(Matrix4x4f::CompareApproximately(Matrix4x4f::identity, m_Device.stereoMatrices[eye * 3 + 2]));
    }
    m_Device.SetStereoActiveEye(3);
    ClearActiveTarget(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0, m_Context);
    EXPECT_EQ(2u, m_Device.CountOf("Clear")) << "both eyes clear on the device";
    // Stereo is switched off and the target unbound before the texture is destroyed, so the device
    // is not left pointing at a dead surface.
    m_Device.SetSinglePassStereo(0);
    RenderTexture::SetActive(nullptr);
    Object::DestroyObject(rt);
}

// A device that clears through the scissor clears a part of the target itself, within the viewport,
// and leaves the scissor as it found it; one that forbids device clears draws even a full clear.
TEST_F(RenderTargetClearTest, PartialClearsUseTheScissorWhereTheDeviceAllows)
{
    ShaderFixtureWriter writer("Hidden/Internal-Clear", 5);
    SerializedSubShader& sub = writer.SubShader();
    for (int i = 0; i < 8; ++i)
        writer.GrabPass(sub, "", ("_ClearPass" + std::to_string(i)).c_str());
    s_ClearTestShader = writer.CreateShader();
    SetClearShaderLoader([] { return s_ClearTestShader; });
    SetGrabCurrentCameraFunction(ClearTestCamera);
    RenderTexture* rt = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    rt->AwakeFromLoad(4);
    rt->SetWidth(512);
    rt->SetHeight(512);
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    // Both caps are set explicitly, so the result does not depend on what the machine's caps held
    // before.
    GetGraphicsCaps().hasScissoredClear = true;
    GetGraphicsCaps().forbidsDeviceClear = false;
    m_Device.SetViewport(RectInt(0, 0, 256, 128));

    // Each case names the scissor state before the clear and the call that must restore it
    // afterwards.
    const struct
    {
        const char* name;
        bool scissorBefore;
        const char* lastCall;
    } cases[] = {{"scissor off", false, "DisableScissor"}, {"scissor on", true, "SetScissorRect(8,8,16,16)"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Brings both cases to a known scissor state. The call log is emptied after this setup, so
        // it holds just what the clear itself does.
        m_Device.DisableScissor();
        if (c.scissorBefore)
            m_Device.SetScissorRect(RectInt(8, 8, 16, 16));
        m_Device.ClearCalls();
        ClearActiveTarget(3, ColorRGBAf(1, 0, 0, 1), 1.0f, 0, m_Context);
        EXPECT_TRUE(m_Device.quad.empty());
        const std::vector<std::string> calls = m_Device.Calls();
        ASSERT_EQ(3u, calls.size()) << ::testing::PrintToString(calls);
        // The scissor is set to the viewport, not to the caller's earlier rectangle. With the
        // scissor on at (8,8,16,16), the clear still covers the whole 256x128.
        EXPECT_EQ("SetScissorRect(0,0,256,128)", calls[0]);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test that ignores the recorded arguments.
        EXPECT_EQ(0u, calls[1].rfind("Clear", 0));
        EXPECT_EQ(c.lastCall, calls[2]);
        EXPECT_EQ(c.scissorBefore, m_Device.IsScissorEnabled());
    }

    GetGraphicsCaps().forbidsDeviceClear = true;
    // The viewport covers the whole target here, so the drawn quad can be due to the forbidden
    // device clear and not to a partial area.
    m_Device.SetViewport(RectInt(0, 0, 512, 512));
    m_Device.ClearCalls();
    LogCapture quiet;  // the grab passes bind no program for the quad
    ClearActiveTarget(3, ColorRGBAf(1, 0, 0, 1), 1.0f, 0, m_Context);
    EXPECT_EQ(0u, m_Device.CountOf("Clear"));
    EXPECT_EQ(4u, m_Device.quad.size());
    RenderTexture::SetActive(nullptr);
    Object::DestroyObject(rt);
}

// The clear shader is asked for once and kept while it lives; once destroyed it is asked for again.
TEST_F(RenderTargetClearTest, ADestroyedClearShaderIsAskedForAgain)
{
    // Static so that the captureless loader can count in it. It is reset by hand because a static
    // keeps its value when the test is repeated in one process.
    static int s_Asked = 0;
    s_Asked = 0;
    SetClearShaderLoader([]() -> Shader* {
        ++s_Asked;
        ShaderFixtureWriter writer("Hidden/Internal-Clear", 5);
        SerializedSubShader& sub = writer.SubShader();
        for (int i = 0; i < 8; ++i)
            writer.GrabPass(sub, "", ("_ClearPass" + std::to_string(i)).c_str());
        s_ClearTestShader = writer.CreateShader();
        return s_ClearTestShader;
    });
    SetGrabCurrentCameraFunction(ClearTestCamera);
    LogCapture quiet;  // the grab passes bind no program for the quad
    // Two clears per round, one shader request per round: after round 0 the counts are 1 request
    // and 8 vertices, after round 1 they are 2 and 16.
    for (int round = 0; round < 2; ++round)
    {
        ClearWithQuad(1, ColorRGBAf(0, 0, 0, 1), m_Context, 1.0f);
        ClearWithQuad(1, ColorRGBAf(0, 0, 0, 1), m_Context, 1.0f);
        EXPECT_EQ(round + 1, s_Asked);
        EXPECT_EQ(8u * (round + 1), m_Device.quad.size()) << "every clear draws its quad";
        if (round == 0)
        {
            // Destroyed directly, without telling the clear code, which has to notice by itself.
            // The pointer is nulled so that TearDown cannot destroy the shader a second time.
            Object::DestroyObject(s_ClearTestShader);
            s_ClearTestShader = nullptr;
        }
    }
}

TEST_F(RenderTargetClearTest, QuadDepthScreenQuadsAndStereoModes)
{
    // The depth maps linearly to 1 - 101 * depth, so 0.5 gives -49.5.
    EXPECT_FLOAT_EQ(-100.0f, ClearQuadZ(1.0f));
    EXPECT_FLOAT_EQ(1.0f, ClearQuadZ(0.0f));
    EXPECT_FLOAT_EQ(1.0f - 0.5f * 101.0f, ClearQuadZ(0.5f));

    // Four vertices of five floats each: x, y, z, u, v. Index 4 is therefore v of vertex 0, 9 is v
    // of vertex 1, 19 is v of vertex 3, and 2 is z of vertex 0.
    float flipped[20];
    ComputeScreenQuadVertices(true, Rectf(0, 0, 1, 1), flipped);
    // Corners at position y 0 (vertices 0 and 3) take v 1 when flipped.
    EXPECT_EQ(1.0f, flipped[4]);
    EXPECT_EQ(1.0f, flipped[19]);
    EXPECT_EQ(0.0f, flipped[9]);
    EXPECT_EQ(0.1f, flipped[2]);
    float plain[20];
    // The rectangle is x, y, width, height, so u runs from 0.25 to 0.75 and v from 0.5 to 0.75.
    ComputeScreenQuadVertices(false, Rectf(0.25f, 0.5f, 0.5f, 0.25f), plain);
    const float corners[4][2] = {{0.25f, 0.5f}, {0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.5f}};
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_EQ(corners[v][0], plain[v * 5 + 3]) << v;
        EXPECT_EQ(corners[v][1], plain[v * 5 + 4]) << v;
    }

    GraphicsCaps& caps = GetGraphicsCaps();
    // Without a layer output from the vertex shader, a request for mode 2 falls back to 0, while
    // mode 1 yields the mode stored in the caps. Turning the cap on makes mode 2 available.
    caps.hasLayerFromVertexShader = false;
    caps.singlePassStereoMode = 3;
    EXPECT_EQ(0, GetSupportedStereoMode(2));
    EXPECT_EQ(3, GetSupportedStereoMode(1));
    EXPECT_EQ(0, GetSupportedStereoMode(5));
    caps.hasLayerFromVertexShader = true;
    EXPECT_EQ(2, GetSupportedStereoMode(2));
}

// While a VR device renders an eye, its full-eye answer decides whether a clear covers the target.
TEST_F(RenderTargetClearTest, AVRDeviceRenderingAnEyeDecidesWhetherTheViewportCoversTheTarget)
{
    // Answers the two questions from plain fields, so one object can serve all the cases in turn.
    struct EyeDevice : IVRDevice
    {
        bool HasActiveEye() override { return eye; }
        bool IsFullEyeViewport() override { return full; }
        bool eye = false, full = false;
    } vr;
    RenderTexture* rt = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    rt->AwakeFromLoad(4);
    rt->SetWidth(64);
    rt->SetHeight(64);
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    // Installed after the last ASSERT, so an early return cannot leave the global pointing at this
    // local object. It is unset again before the object goes out of scope.
    SetVRDevice(&vr);
    // The viewports are chosen to contradict the eye's answer: with an active eye, 32x64 covers
    // the 64x64 target and the full 64x64 does not.
    struct Case
    {
        bool eye, full;
        RectInt viewport;
        bool covers;
    };
    const Case cases[] = {
        {false, false, RectInt(0, 0, 64, 64), true},  // no eye: the viewport against the target
        {false, true, RectInt(0, 0, 32, 64), false},
        {true, true, RectInt(0, 0, 32, 64), true},  // the eye's viewport fills its part of the target
        {true, false, RectInt(0, 0, 64, 64), false},
    };
    for (const Case& c : cases)
    {
        vr.eye = c.eye;
        vr.full = c.full;
        m_Device.SetViewport(c.viewport);
        EXPECT_EQ(c.covers, ViewportCoversTarget(m_Device)) << c.eye << c.full << " " << c.viewport.width;
    }
    SetVRDevice(nullptr);
    RenderTexture::SetActive(nullptr);
    Object::DestroyObject(rt);
}
