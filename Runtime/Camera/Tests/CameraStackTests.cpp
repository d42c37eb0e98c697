// Camera stacks: which cameras share a stack, where a stack's cameras render (their target, the
// back buffer, an intermediate, the VR eye textures or a stereo intermediate) and the per-stack
// built-in temporaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/GrabPass.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/StereoRenderTexture.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"

namespace
{
    // A fixed size lets the tests write pixel results out by hand: half the width is 32 pixels,
    // the full height 32.
    class CameraStackScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 64; }
        int32_t GetHeight() override { return 32; }
    };

    // A 64x32 screen, own graphics and quality settings (tier HDR, the quality level's anti-aliasing) and caps
    // that render RGBA8 and half floats.
    struct CameraStackFixture : ::testing::Test
    {
        // Each global is saved just before it is replaced, and TearDown puts the saved values
        // back, so tests may change the settings and caps freely.
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            m_PreviousScreen = InstalledScreenManager();
            SetScreenManager(&m_Screen);
            m_SavedCaps = GetGraphicsCaps();
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.maxRenderTextureSize = 4096;
            // formatUsage holds one bit per usage for a format. Both bits are needed here, as the
            // stack renders into such a texture and the filters then read from it.
            for (int format : {8, 48})
                caps.formatUsage[format] |= (1u << kUsageRender) | (1u << kUsageSample);
            caps.formatUsage[kFormatDepthAuto] |= 1u << kUsageRender;
            m_PreviousSettings = GetManagerFromContext(kGraphicsSettings);
            m_Settings = ObjectModelTests::NewTestObject<GraphicsSettings>();
            SetManagerInContext(kGraphicsSettings, m_Settings);
            m_PreviousQuality = GetManagerFromContext(kQualitySettings);
            m_Quality = ObjectModelTests::NewTestObject<QualitySettings>();
            m_Quality->Reset();
            // With a single level selected, the entry SetQuality writes at index 0 is also the one
            // in effect.
            m_Quality->GetLevels().resize(1);
            m_Quality->SetCurrentIndex(0);
            SetManagerInContext(kQualitySettings, m_Quality);
        }
        // Cameras go before the render textures they may target, and pooled temporaries after
        // both. The previous managers are installed again before the test's own are destroyed, so
        // the context does not hold a pointer to a dead object.
        void TearDown() override
        {
            for (GameObject* go : m_Made)
                DestroyObjectHighLevel(go);
            for (RenderTexture* rt : m_Textures)
                Object::DestroyObject(rt);
            GetRenderBufferManager().CleanupAll();
            SetManagerInContext(kQualitySettings, m_PreviousQuality);
            SetManagerInContext(kGraphicsSettings, m_PreviousSettings);
            Object::DestroyObject(m_Quality);
            Object::DestroyObject(m_Settings);
            GetGraphicsCaps() = m_SavedCaps;
            // Several tests leave their camera current, and that camera has been destroyed by now.
            GetRenderManager().SetCurrentCamera(nullptr);
            SetScreenManager(m_PreviousScreen);
        }
        // The fixture owns the camera through its game object. A test that destroys an object
        // itself must not create it here, or TearDown would destroy it a second time.
        Camera& MakeCamera(const char* name)
        {
            GameObject& go = CreateGameObject(name, "Transform", "Camera", nullptr);
            m_Made.push_back(&go);
            return *go.QueryComponent<Camera>();
        }
        // The size stays at the texture's default, since the tests care about the format and the
        // identity of a target. The fixture destroys the texture in TearDown.
        RenderTexture* MakeTarget(int colorFormat, int samples = 1)
        {
            RenderTexture* rt = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(),
                TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
            rt->AwakeFromLoad(4);
            rt->SetColorFormat(colorFormat);
            rt->SetAntiAliasing(samples);
            m_Textures.push_back(rt);
            return rt;
        }
        // Sets the three global inputs of the target decision. A stack reads them while it is
        // being set up, so this has to come before SetupForSingleCamera or SetupFromStack.
        void SetQuality(bool tierHDR, int antiAliasing, bool deviceMSAA)
        {
            m_Settings->GetActiveTierSettings().useHDR = tierHDR;
            m_Quality->GetLevels()[0].antiAliasing = antiAliasing;
            GetGraphicsCaps().hasMSAA = deviceMSAA;
        }

        CameraStackScreen m_Screen;
        ScreenManager* m_PreviousScreen = nullptr;
        // A copy of the whole caps structure, so a test need not restore the single caps it
        // changes.
        GraphicsCaps m_SavedCaps;
        Object* m_PreviousSettings = nullptr;
        Object* m_PreviousQuality = nullptr;
        GraphicsSettings* m_Settings = nullptr;
        QualitySettings* m_Quality = nullptr;
        std::vector<GameObject*> m_Made;
        std::vector<RenderTexture*> m_Textures;
    };

    // Camera settings set before the decision.
    struct CameraCase
    {
        // Names the row in failure messages and also names the camera made for it.
        const char* what;
        bool tierHDR;
        int antiAliasing;
        bool deviceMSAA;
        bool hdr, allowMSAA, forceIntoRT;
        int targetFormat;  // 0: no target texture
        int targetSamples;
        int renderingPath;
        // The kCameraStack target type that both ways of setting up a stack must arrive at.
        int expected;
    };
}

TEST_F(CameraStackFixture, CamerasDrawingIntoTheSamePlaceShareAStackWithTheLastCamerasTarget)
{
    Camera& a = MakeCamera("A");
    Camera& b = MakeCamera("B");
    Camera& c = MakeCamera("C");
    Camera& off = MakeCamera("Off");
    RenderTexture* target = MakeTarget(8);
    // Only B asks for the intermediate, so a stack that took its wish from the first camera would
    // fail the check below.
    b.SetForceIntoRT(true);
    c.SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    // The disabled camera is passed between A and B, where it must neither join the stack nor
    // split it in two.
    off.SetEnabled(false);
    dynamic_array<CameraStack> stacks;

    // A and B differ only in what they want of the stack: one stack, which ORs their wishes.
    BuildCameraStacks(dynamic_array<Camera*>{&a, &off, &b, &c}, stacks);
    // Asserted rather than expected, because the next lines index both stacks.
    ASSERT_EQ(2u, stacks.size());
    // A stack holds its cameras as instance IDs in drawing order, so that is what is compared.
    EXPECT_EQ((std::vector<int32_t>{a.GetInstanceID(), b.GetInstanceID()}),
        std::vector<int32_t>(stacks[0].cameras.begin(), stacks[0].cameras.end()));
    EXPECT_TRUE(stacks[0].forceIntermediate);
    EXPECT_EQ(1u, stacks[1].cameras.size());
    EXPECT_EQ(Rectf(0, 0, 0.5f, 1), stacks[1].info.viewport);

    // A different target texture starts a stack too; the stack keeps the last camera's target.
    c.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    // The viewport is back to the full screen, which leaves the target texture as the only
    // difference between C and the others.
    c.SetTargetTexture(target->GetInstanceID());
    // The array still holds the two stacks of the first call. Finding two again shows that the
    // call replaces the contents and does not append.
    BuildCameraStacks(dynamic_array<Camera*>{&a, &b, &c}, stacks);
    ASSERT_EQ(2u, stacks.size());
    EXPECT_EQ(target, stacks[1].info.targetTexture);
    EXPECT_EQ(nullptr, stacks[0].info.targetTexture);
}

// HDR counts only when the tier and the camera both have it. It then needs an intermediate, unless
// the target texture is already a half-float one. A camera that refuses multisampling on a
// multisampled screen also needs one, but only if the device can multisample at all. A wish to be
// forced into a render texture changes nothing for a camera that has a target texture.
TEST_F(CameraStackFixture, TheTargetTypeFollowsHDRMultisamplingTargetsAndIntermediateWishes)
{
    const CameraCase cases[] = {
        {"plain", false, 0, false, false, true, false, 0, 1, 1, kCameraStackBackBuffer},
        {"HDR on a tier with HDR", true, 0, false, true, true, false, 0, 1, 1, kCameraStackIntermediate},
        {"HDR on a tier without HDR", false, 0, false, true, true, false, 0, 1, 1, kCameraStackBackBuffer},
        {"quality MSAA, camera allows it", false, 4, true, false, true, false, 0, 1, 1, kCameraStackBackBuffer},
        {"quality MSAA, camera refuses it", false, 4, true, false, false, false, 0, 1, 1, kCameraStackIntermediate},
        {"MSAA asked but the device has none", false, 4, false, false, false, false, 0, 1, 1, kCameraStackBackBuffer},
        {"forced into a render texture", false, 0, false, false, true, true, 0, 1, 1, kCameraStackIntermediate},
        {"target texture", true, 0, false, false, true, true, 8, 1, 1, kCameraStackCameraTarget},
        {"HDR into an LDR target", true, 0, false, true, true, false, 8, 1, 1, kCameraStackIntermediate},
        {"HDR into a half-float target", true, 0, false, true, true, false, 48, 1, 1, kCameraStackCameraTarget},
        {"HDR target, tier without HDR", false, 0, false, true, true, false, 8, 1, 1, kCameraStackCameraTarget},
    };
    // Cameras of earlier rows stay alive until TearDown, but they cannot affect a later row
    // because only the row's own camera is passed on.
    for (const CameraCase& c : cases)
    {
        SetQuality(c.tierHDR, c.antiAliasing, c.deviceMSAA);
        Camera& camera = MakeCamera(c.what);
        camera.SetHDR(c.hdr);
        camera.SetAllowMSAA(c.allowMSAA);
        camera.SetForceIntoRT(c.forceIntoRT);
        camera.SetRenderingPath(c.renderingPath);
        if (c.targetFormat != 0)
            camera.SetTargetTexture(MakeTarget(c.targetFormat, c.targetSamples)->GetInstanceID());

        // The state is made anew for the row, so nothing decided for the previous camera can carry
        // over.
        CameraStackState single;
        single.SetupForSingleCamera(camera);
        EXPECT_EQ(c.expected, single.GetTargetType()) << c.what;

        // The frame's grouping decides the same for a stack of this camera alone.
        dynamic_array<CameraStack> stacks;
        BuildCameraStacks(dynamic_array<Camera*>{&camera}, stacks);
        ASSERT_EQ(1u, stacks.size());
        CameraStackState framed;
        // The second argument marks the frame's first stack. The stereo tests below pass false to
        // see the difference.
        framed.SetupFromStack(stacks[0], true);
        EXPECT_EQ(c.expected, framed.GetTargetType()) << c.what;
    }
}

// The camera's wish stays on throughout and only the device cap changes, so the back buffer in the
// first pass shows that the wish alone is not enough.
TEST_F(CameraStackFixture, DynamicResolutionDrawsIntoAScaledIntermediateOnADeviceWithIt)
{
    SetQuality(false, 0, false);
    Camera& camera = MakeCamera("Scaled");
    camera.SetAllowDynamicResolution(true);
    GetRenderManager().SetCurrentCamera(&camera);
    for (bool device : {false, true})
    {
        // Set before the two setups, which is when the target type is decided.
        GetGraphicsCaps().supportsDynamicResolution = device;
        const int expected = device ? kCameraStackIntermediate : kCameraStackBackBuffer;
        CameraStackState single;
        single.SetupForSingleCamera(camera);
        EXPECT_EQ(expected, single.GetTargetType()) << device;
        dynamic_array<CameraStack> stacks;
        BuildCameraStacks(dynamic_array<Camera*>{&camera}, stacks);
        ASSERT_EQ(1u, stacks.size());
        CameraStackState framed;
        framed.SetupFromStack(stacks[0], true);
        EXPECT_EQ(expected, framed.GetTargetType()) << device;
        if (device)
        {
            // The intermediate takes its size from the current camera, so the camera has to be set
            // before the colour target is asked for.
            framed.SetCurrentCamera(&camera);
            RenderTexture* intermediate = framed.GetCurrentColorTarget();
            ASSERT_NE(nullptr, intermediate);
            EXPECT_TRUE(intermediate->GetUseDynamicScale());
            // Hands the intermediate back to the shared pool, where it would otherwise still count
            // as in use.
            framed.ReleaseTemporaries();
        }
    }
}

// Without a target texture a camera's explicit buffers say whether the stack is scaled: the first
// colour buffer's surface, else the depth buffer's, before the cameras' wish for dynamic resolution.
TEST_F(CameraStackFixture, ExplicitTargetBuffersDecideWhetherTheStackIsDynamicallyScaled)
{
    SetQuality(false, 0, false);
    GetGraphicsCaps().supportsDynamicResolution = true;
    Camera& camera = MakeCamera("Buffers");
    // Value initialisation clears the flags, so both surfaces start out unscaled and only the flag
    // set below tells them apart.
    RenderSurfaceBase scaled{}, plain{};
    for (RenderSurfaceBase* surface : {&scaled, &plain})
    {
        surface->width = surface->height = 16;
        surface->isColor = 1;
    }
    scaled.flags = kSurfaceCreateDynamicScale;
    // In the first four rows the camera's wish is the opposite of the expected result, so a stack
    // that followed the wish would fail each of them. In the first two the depth buffer also
    // disagrees with the colour buffer. The last row has no buffers and leaves the wish to decide.
    struct Case
    {
        const char* what;
        RenderSurfaceBase* color;
        RenderSurfaceBase* depth;
        bool allowDynamicResolution;
        bool scaled;
    } cases[] = {
        {"a scaled colour buffer", &scaled, &plain, false, true},
        {"an unscaled colour buffer, whatever the camera wants", &plain, &scaled, true, false},
        {"no colour buffer: the depth buffer's", nullptr, &scaled, false, true},
        {"no colour buffer, an unscaled depth buffer", nullptr, &plain, true, false},
        {"no buffers: the camera's wish", nullptr, nullptr, true, true},
    };
    for (const Case& c : cases)
    {
        camera.SetAllowDynamicResolution(c.allowDynamicResolution);
        // The count passed below stays 1 even when the entry is null, which is how a row says that
        // it has no colour buffer.
        RenderSurfaceBase* colors[1] = {c.color};
        camera.SetTargetBuffers(1, colors, c.depth, nullptr);
        CameraStackState single;
        single.SetupForSingleCamera(camera);
        // The temporary serves as a probe: its dynamic scale flag shows what the stack decided.
        // Its size is given in pixels, so no current camera is needed.
        RenderTexture* temporary = single.GetTemporaryBuiltinTarget(4, 16, 16, 2, 8, 0, 1);
        ASSERT_NE(nullptr, temporary) << c.what;
        EXPECT_EQ(c.scaled, temporary->GetUseDynamicScale()) << c.what;
        single.ReleaseTemporaries();
    }
    // Detaches the camera from the surfaces, which are locals of this test, while the camera lives
    // on until TearDown.
    camera.SetTargetTexture(0);
}

TEST_F(CameraStackFixture, CamerasOnExplicitBuffersFilterInTheirOwnTextureUntilTheLast)
{
    SetQuality(false, 0, false);
    RenderTexture* owner = MakeTarget(8);
    // The surfaces are plain descriptions of 16x16 buffers. The texture behind the colour buffer
    // is named separately, through the owners array.
    RenderSurfaceBase color{}, depth{};
    color.width = color.height = depth.width = depth.height = 16;
    color.isColor = 1;
    RenderSurfaceBase* colors[1] = {&color};
    RenderTexture* owners[1] = {owner};
    Camera& first = MakeCamera("First");
    Camera& last = MakeCamera("Last");
    // Both cameras get the same buffers, which puts them into one stack.
    for (Camera* camera : {&first, &last})
        camera->SetTargetBuffers(1, colors, &depth, owners);
    dynamic_array<CameraStack> stacks;
    BuildCameraStacks(dynamic_array<Camera*>{&first, &last}, stacks);
    ASSERT_EQ(1u, stacks.size());
    CameraStackState state;
    state.SetupFromStack(stacks[0], true);
    // Explicit buffers count as the camera's own target, so there is no intermediate for the
    // filters to use.
    ASSERT_EQ(kCameraStackCameraTarget, state.GetTargetType());

    state.SetCurrentCamera(&first);
    // Activation makes the owner texture the camera's current target, and the first camera's
    // filters then read and write that same texture.
    first.ActivateCameraTarget();
    ASSERT_EQ(owner, first.GetCurrentTargetTexture());
    EXPECT_EQ(owner, state.GetSourceTarget());
    EXPECT_EQ(owner, state.GetDestinationTarget());
    state.SetCurrentCamera(&last);
    last.ActivateCameraTarget();
    EXPECT_EQ(nullptr, state.GetSourceTarget()) << "the last camera has no texture of the stack's";
    EXPECT_EQ(nullptr, state.GetDestinationTarget());
    state.ReleaseTemporaries();
    // The buffers are locals of this test, so both cameras let go of them before it returns.
    for (Camera* camera : {&first, &last})
        camera->SetTargetTexture(0);
}

TEST_F(CameraStackFixture, TheIntermediateIsSharedAndTheFiltersEndOnTheFinalTarget)
{
    SetQuality(true, 0, false);
    Camera& first = MakeCamera("First");
    Camera& last = MakeCamera("Last");
    // Only the first camera is HDR, yet the last one draws into the intermediate too, because the
    // target is chosen for the stack as a whole.
    first.SetHDR(true);
    // Neither camera clears colour. Only the first needs the intermediate filled with the earlier
    // picture, as the last finds the first camera's picture already there.
    last.SetClearFlags(kCameraClearDepthOnly);
    first.SetClearFlags(kCameraClearDepthOnly);
    dynamic_array<CameraStack> stacks;
    BuildCameraStacks(dynamic_array<Camera*>{&first, &last}, stacks);
    ASSERT_EQ(1u, stacks.size());
    CameraStackState state;
    state.SetupFromStack(stacks[0], true);
    ASSERT_EQ(kCameraStackIntermediate, state.GetTargetType());

    // The state and the render manager each keep a current camera, and the test sets both by hand
    // because no render is running to do it.
    state.SetCurrentCamera(&first);
    GetRenderManager().SetCurrentCamera(&first);
    RenderTexture* intermediate = state.GetCurrentColorTarget();
    ASSERT_NE(nullptr, intermediate);
    EXPECT_EQ(48, intermediate->GetColorFormat()) << "the tier's HDR format";
    EXPECT_EQ(64, intermediate->GetWidth()) << "the camera's pixel size";
    EXPECT_EQ(32, intermediate->GetHeight());
    EXPECT_TRUE(state.NeedsIntermediateFill()) << "the first camera keeps what was drawn before";
    EXPECT_EQ(intermediate, state.GetSourceTarget());
    EXPECT_EQ(intermediate, state.GetDestinationTarget()) << "a camera before the last filters in place";

    // Moving on to the last camera must keep the intermediate and change only where the filters
    // end.
    state.SetCurrentCamera(&last);
    EXPECT_EQ(intermediate, state.GetCurrentColorTarget());
    EXPECT_FALSE(state.NeedsIntermediateFill());
    EXPECT_EQ(intermediate, state.GetSourceTarget());
    EXPECT_EQ(nullptr, state.GetDestinationTarget()) << "the last camera's filters end on the back buffer";
    EXPECT_EQ(nullptr, state.GetFinalTarget());

    // One texture is in use although two cameras asked for it several times, which shows that it
    // is made once per stack.
    EXPECT_EQ(1u, GetRenderBufferManager().GetInUseCount());
    state.ReleaseTemporaries();
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
}

namespace
{
    // The camera's target texture kind while it draws its lens flares.
    RenderTexture* s_TargetKindDuringDrawing = nullptr;
    // The same kind, noted when the depth texture has been drawn.
    RenderTexture* s_TargetKindDuringDepth = nullptr;
    // Counts the event so that a null kind can be told apart from an event that did not fire.
    int s_DepthTextureEvents = 0;
    // The executor is a free function with no access to the fixture, so it leaves its findings in
    // statics, which the test resets before a render.
    void RecordTargetKind(Camera& camera, int event, ShaderPassContext&)
    {
        if (event == kCameraEventBeforeHaloAndLensFlares)
            s_TargetKindDuringDrawing = camera.GetCameraTexture(kCameraTextureTarget);
        if (event == kCameraEventAfterDepthTexture)
        {
            ++s_DepthTextureEvents;
            s_TargetKindDuringDepth = camera.GetCameraTexture(kCameraTextureTarget);
        }
    }
}

// The HDR keyword follows what the camera draws into: an HDR camera on the screen draws into the
// stack's HDR intermediate (the camera's target texture kind while it draws), and after the render
// the camera points at its own target again.
TEST_F(CameraStackFixture, TheHDRKeywordFollowsTheIntermediateTheCameraDrawsInto)
{
    // HDR stays on in the tier for the whole test, so the camera's own switch decides alone.
    SetQuality(true, 0, false);
    Camera& camera = MakeCamera("Camera");
    // The right half starts at x = 0.5 * 64 = 32, so a rectangle left at the origin by the
    // intermediate would differ from the screen rectangle compared at the end of the loop.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    Camera::SetRenderEventExecutor(&RecordTargetKind);
    // Going on, off and on again shows that the keyword is both set and cleared by a render and
    // does not stick.
    for (bool hdr : {true, false, true})
    {
        camera.SetHDR(hdr);
        // Without the reset, the pass without HDR could see the texture recorded by the pass
        // before it.
        s_TargetKindDuringDrawing = nullptr;
        camera.ScriptRender(0);
        EXPECT_EQ(hdr, GetGlobalPassContext().keywords.IsEnabled(23)) << hdr;
        // The null test comes first, since a camera without HDR may leave no texture whose name
        // could be read.
        EXPECT_EQ(hdr,
            s_TargetKindDuringDrawing != nullptr &&
                s_TargetKindDuringDrawing->GetName() == std::string("Camera Target"))
            << hdr;
        // The intermediate went back to the pool: the camera's rectangle is its screen rectangle again.
        EXPECT_EQ(nullptr, camera.GetCurrentTargetTexture()) << hdr;
        EXPECT_EQ(camera.GetScreenViewportRect(), camera.GetRenderRectangle()) << hdr;
    }
    // The depth texture is drawn while the camera's target is still its own, not the intermediate.
    const bool depthTextures = GetGraphicsCaps().hasDepthTextures;
    GetGraphicsCaps().hasDepthTextures = true;
    camera.SetDepthTextureMode(1);
    camera.SetHDR(true);
    // Cleared because the renders in the loop went through the same recorder.
    s_DepthTextureEvents = 0;
    s_TargetKindDuringDepth = s_TargetKindDuringDrawing = nullptr;
    camera.ScriptRender(0);
    // Exactly one event shows that the null expected next was recorded by the recorder and is not
    // just the value it was reset to.
    EXPECT_EQ(1, s_DepthTextureEvents);
    EXPECT_EQ(nullptr, s_TargetKindDuringDepth);
    EXPECT_NE(nullptr, s_TargetKindDuringDrawing);
    camera.SetDepthTextureMode(0);
    GetGraphicsCaps().hasDepthTextures = depthTextures;
    // The executor and the keyword are global and TearDown does not restore them, so the test
    // clears both itself.
    Camera::SetRenderEventExecutor(nullptr);
    GetGlobalPassContext().keywords.Disable(23);
}

TEST_F(CameraStackFixture, ABuiltinTemporaryIsMadeOncePerTypeAndStack)
{
    Camera& camera = MakeCamera("Deferred");
    CameraStackState state;
    state.SetupForSingleCamera(camera);
    // Relative sizes are resolved against the render manager's current camera, so setting up the
    // stack for this camera does not replace this call.
    GetRenderManager().SetCurrentCamera(&camera);
    // Half the camera's width.
    RenderTexture* lightBuffer = state.GetTemporaryBuiltinTarget(8, -2, 16, 0, 8, 0, 1);
    ASSERT_NE(nullptr, lightBuffer);
    // A size of -2 divides the camera's: 64 / 2 = 32. The 16 passed as height is ignored because
    // the width is relative, and the height is then the camera's full 32.
    EXPECT_EQ(32, lightBuffer->GetWidth());
    EXPECT_EQ(32, lightBuffer->GetHeight()) << "either size below 1 takes both from the camera";
    // Asked again at another size: the same texture.
    EXPECT_EQ(lightBuffer, state.GetTemporaryBuiltinTarget(8, 16, 16, 0, 8, 0, 1));
    // Finding only looks a type up. For type 10, which was not asked for yet, it returns null and
    // makes nothing.
    EXPECT_EQ(lightBuffer, state.FindTemporaryBuiltinTarget(8));
    EXPECT_EQ(nullptr, state.FindTemporaryBuiltinTarget(10));
    // Type 1 is whatever the device has active, never a slot.
    EXPECT_EQ(RenderTexture::GetActiveFromDevice(0), state.GetTemporaryBuiltinTarget(1, 64, 32, 0, 8, 0, 1));

    {
        LogCapture log;
        // A relative size without a current camera has nothing to be relative to.
        GetRenderManager().SetCurrentCamera(nullptr);
        // Type 10 has no slot yet, so this call has to create the texture and cannot fall back on
        // an earlier one.
        EXPECT_EQ(nullptr, state.GetTemporaryBuiltinTarget(10, -1, 32, 0, 8, 0, 1));
        // Asserted because the next line reads the first entry.
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("Failed to create temporary builtin render texture (type 10 size -1x32 color format 8 depth "
                  "format 0)",
            log.Entries()[0].message);
    }
    // Releasing must empty the stack's slots as well as the pool's count, or a later lookup would
    // find a texture the stack no longer holds.
    state.ReleaseTemporaries();
    EXPECT_EQ(nullptr, state.FindTemporaryBuiltinTarget(8));
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
}

TEST_F(CameraStackFixture, AScopeGivesOneCameraItsOwnStackAndPutsThePreviousOneBack)
{
    Camera& camera = MakeCamera("Script");
    RenderManager& manager = GetRenderManager();
    CameraStackState outer;
    // A stack state other than the default and a null camera are installed first, so putting them
    // back can be told apart from merely resetting both.
    manager.SetCurrentStackState(&outer);
    manager.SetCurrentCamera(nullptr);
    {
        // The constructor installs a stack for the one camera and makes the camera current. The
        // closing brace undoes both.
        SingleCameraStackScope scope(camera);
        ASSERT_NE(&outer, manager.GetCurrentStackState());
        EXPECT_EQ(&camera, manager.GetCurrentCamera());
        EXPECT_EQ(&camera, manager.GetCurrentStackState()->GetCurrentCamera());
        // Being alone in its stack, the camera is also the last one, so its filters end on the
        // final target.
        EXPECT_TRUE(manager.GetCurrentStackState()->IsLastCamera());
    }
    EXPECT_EQ(&outer, manager.GetCurrentStackState());
    EXPECT_EQ(nullptr, manager.GetCurrentCamera());
    // The manager holds a bare pointer to a local, so it is cleared before that local goes away.
    manager.SetCurrentStackState(nullptr);
}

// Set up alone, the camera points at where its stack draws before anything renders: an HDR camera
// at the stack's intermediate, one with a target texture at that texture.
TEST_F(CameraStackFixture, AScopeSetsTheCamerasCurrentTargetWhereItsStackDraws)
{
    // With HDR on in the tier, an HDR camera gets the intermediate that this test looks for.
    SetQuality(true, 0, false);
    Camera& hdr = MakeCamera("HDR");
    hdr.SetHDR(true);
    {
        SingleCameraStackScope scope(hdr);
        CameraStackState* state = GetRenderManager().GetCurrentStackState();
        ASSERT_EQ(kCameraStackIntermediate, state->GetTargetType());
        // Ruled out first, since the comparison below would also hold for two null pointers.
        ASSERT_NE(nullptr, hdr.GetCurrentTargetTexture());
        EXPECT_EQ(state->GetCurrentColorTarget(), hdr.GetCurrentTargetTexture());
    }
    // ReleaseTemporaries is not called here, so a count of 0 means that leaving the scope released
    // the texture.
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount()) << "the scope releases the intermediate";

    Camera& targeted = MakeCamera("Targeted");
    // HDR is on in the tier, and an HDR camera with a format 8 target would draw into an
    // intermediate and not straight into the target.
    targeted.SetHDR(false);
    RenderTexture* target = MakeTarget(8);
    targeted.SetTargetTexture(target->GetInstanceID());
    {
        SingleCameraStackScope scope(targeted);
        EXPECT_EQ(kCameraStackCameraTarget, GetRenderManager().GetCurrentStackState()->GetTargetType());
        EXPECT_EQ(target, targeted.GetCurrentTargetTexture());
    }
}

// A render's callbacks may destroy the camera that was current before it: it does not come back,
// nor does a camera made since at its address.
TEST_F(CameraStackFixture, ACameraDestroyedInsideTheScopeIsNotMadeCurrentAgain)
{
    Camera& camera = MakeCamera("Script");
    RenderManager& manager = GetRenderManager();
    // Created directly and not with MakeCamera, because the test destroys it itself and the
    // fixture would destroy its own objects again.
    GameObject& outerObject = CreateGameObject("Outer", "Transform", "Camera", nullptr);
    manager.SetCurrentCamera(outerObject.QueryComponent<Camera>());
    {
        SingleCameraStackScope scope(camera);
        DestroyObjectHighLevel(&outerObject);
        // Made right after the destruction, when the freed memory is most likely to be handed out
        // again.
        MakeCamera("Made meanwhile");
    }
    EXPECT_EQ(nullptr, manager.GetCurrentCamera());
}

namespace
{
    // Two eye textures (or none), a render scale, a stereo rendering mode and an eye description; it
    // records what the stack hands it after its cameras.
    class StackVRDevice : public IVRDevice
    {
    public:
        bool IsActive() override { return true; }
        bool GetEnabled() override { return true; }
        // An index other than 0 means the second eye, so the lookup stays inside the array.
        Texture* GetEyeTexture(int32_t eye) override { return eyes[eye != 0 ? 1 : 0]; }
        float GetRenderScale() override { return renderScale; }
        int32_t GetStereoRenderingMode() override { return mode; }
        int32_t GetEyeTextureWidth() override { return desc.width; }
        int32_t GetEyeTextureHeight() override { return desc.height; }
        VREyeTextureDesc GetEyeTextureDesc() override { return desc; }
        // Keeps the first eye's texture, which is enough to recognise the intermediate, and
        // reports a default result to the stack.
        VRDeviceResultPair PrepareEyeTexturesForBlit(StereoRenderTexture* target, bool resolve) override
        {
            handed = target != nullptr ? target->GetEye(0) : nullptr;
            resolved = resolve;
            return VRDeviceResultPair();
        }
        void SetStackNotDeferred(bool notDeferred) override { notDeferredHint = notDeferred ? 1 : 0; }

        RenderTexture* eyes[2] = {nullptr, nullptr};
        float renderScale = 1.0f;
        int32_t mode = 1;
        VREyeTextureDesc desc;
        RenderTexture* handed = nullptr;
        bool resolved = false;
        // -1 means the device was not told, which neither answer (0 for deferred, 1 for not
        // deferred) can be mistaken for.
        int notDeferredHint = -1;
    };

    // Runs the camera stack tests with a headset installed. The device is installed last and
    // removed first, so it is in place only while its eye textures exist. Eyes of 40x20 differ
    // from the 64x32 screen, so a size taken from the wrong one shows up.
    struct StereoStackFixture : CameraStackFixture
    {
        void SetUp() override
        {
            CameraStackFixture::SetUp();
            m_PreviousVR = InstalledVRDevice();
            vr.eyes[0] = MakeTarget(8);
            vr.eyes[1] = MakeTarget(8);
            vr.desc.width = 40;
            vr.desc.height = 20;
            // Without this cap the device would not support the deferred path that some tests ask
            // for.
            GetGraphicsCaps().deferredShadingSupported = true;
            SetVRDevice(&vr);
        }
        void TearDown() override
        {
            // The device is a member of this fixture and its eyes are destroyed by the base class,
            // so the global pointer is put back before either goes.
            SetVRDevice(m_PreviousVR);
            CameraStackFixture::TearDown();
        }
        StackVRDevice vr;
        IVRDevice* m_PreviousVR = nullptr;
    };
}

// A stereo stack draws straight into the eye textures unless something needs an intermediate: then
// into one made from the eye textures' description (multisampled where the device cannot draw the
// mode's eyes multisampled).
TEST_F(StereoStackFixture, AStereoStackDrawsIntoTheEyeTexturesOrAStereoIntermediate)
{
    // The flags follow the column names in order. The last two describe the device: instanced
    // drawing (mode 2) reaches the eye textures with multisampling only through multiviewMSAA,
    // mode 5 only through renderToTextureMSAA. The rows that need an intermediate switch on the
    // other cap, so mixing the two up fails.
    const struct
    {
        const char* what;
        bool noEyeTexture, deferred, hdr, halfViewport, notFirst, msaa, multiviewMSAA, renderToTextureMSAA;
        float renderScale;
        int mode, expected;
    } cases[] = {
        {"plain", false, false, false, false, false, false, false, false, 1.0f, 1, kCameraStackEyeTexture},
        {"no eye texture", true, false, false, false, false, false, false, false, 1.0f, 1,
            kCameraStackStereoIntermediate},
        {"deferred", false, true, false, false, false, false, false, false, 1.0f, 1, kCameraStackStereoIntermediate},
        {"HDR", false, false, true, false, false, false, false, false, 1.0f, 1, kCameraStackStereoIntermediate},
        {"half viewport", false, false, false, true, false, false, false, false, 1.0f, 1,
            kCameraStackStereoIntermediate},
        {"not the first stack", false, false, false, false, true, false, false, false, 1.0f, 1,
            kCameraStackStereoIntermediate},
        {"render scale below 1", false, false, false, false, false, false, false, false, 0.5f, 1,
            kCameraStackStereoIntermediate},
        {"MSAA double-wide", false, false, false, false, false, true, false, false, 1.0f, 1, kCameraStackEyeTexture},
        {"MSAA instanced", false, false, false, false, false, true, false, true, 1.0f, 2,
            kCameraStackStereoIntermediateMSAA},
        {"MSAA instanced, device draws it", false, false, false, false, false, true, true, false, 1.0f, 2,
            kCameraStackEyeTexture},
        {"MSAA mode 5", false, false, false, false, false, true, true, false, 1.0f, 5,
            kCameraStackStereoIntermediateMSAA},
        {"MSAA mode 5, device draws it", false, false, false, false, false, true, false, true, 1.0f, 5,
            kCameraStackEyeTexture},
    };
    // The row without an eye texture clears the device's pointer, and later rows restore it from
    // this copy.
    RenderTexture* eyes[2] = {vr.eyes[0], vr.eyes[1]};
    for (const auto& c : cases)
    {
        // The tier allows HDR in all rows, so the HDR column works through the camera alone.
        SetQuality(true, c.msaa ? 4 : 0, c.msaa);
        GetGraphicsCaps().hasMultiviewMultisampled = c.multiviewMSAA;
        GetGraphicsCaps().hasMultisampledRenderToTexture = c.renderToTextureMSAA;
        vr.eyes[0] = c.noEyeTexture ? nullptr : eyes[0];
        vr.renderScale = c.renderScale;
        vr.mode = c.mode;
        Camera& camera = MakeCamera(c.what);
        // Stops here if the camera is not stereo, since the stereo target types below would then
        // mean nothing.
        ASSERT_TRUE(camera.IsStereoEnabled());
        camera.SetHDR(c.hdr);
        camera.SetRenderingPath(c.deferred ? 3 : 1);
        if (c.halfViewport)
            camera.SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
        dynamic_array<CameraStack> stacks;
        BuildCameraStacks(dynamic_array<Camera*>{&camera}, stacks);
        ASSERT_EQ(1u, stacks.size());
        EXPECT_TRUE(stacks[0].info.stereo);
        CameraStackState state;
        // Cleared so that the hint of the previous row cannot pass for this one's.
        vr.notDeferredHint = -1;
        // A stack that is not the frame's first has to leave the picture in the eye textures
        // intact, so it draws into an intermediate.
        state.SetupFromStack(stacks[0], !c.notFirst);
        EXPECT_EQ(c.expected, state.GetTargetType()) << c.what;
        EXPECT_EQ(c.deferred ? 0 : 1, vr.notDeferredHint) << c.what << ": the device hears whether it is deferred";
        // The camera lives until TearDown, so it is switched off to keep it out of later rows.
        camera.SetEnabled(false);
    }
}

// The stereo intermediate, and the built-in temporaries asked for at the screen's size, take the eye
// textures' size within the stack's viewport; each eye draws into its own eye's texture, the filters
// end on the eye textures, and the intermediate goes to the device after the stack.
TEST_F(StereoStackFixture, TheStereoIntermediateAndTemporariesTakeTheEyeTextureSize)
{
    SetQuality(false, 0, false);
    Camera& camera = MakeCamera("Deferred eyes");
    // The deferred path is what forces an intermediate here, as the multisampling and HDR switches
    // are off.
    camera.SetRenderingPath(3);
    GetRenderManager().SetCurrentCamera(&camera);
    EXPECT_EQ(Vector2f(40, 20), camera.GetTargetSize()) << "a stereo camera draws at the eye textures' size";
    vr.desc.vrUsage = 1;
    dynamic_array<CameraStack> stacks;
    BuildCameraStacks(dynamic_array<Camera*>{&camera}, stacks);
    CameraStackState state;
    // Reads the device's eye description, so changes to it must be made before this call.
    state.SetupFromStack(stacks[0], true);
    state.SetCurrentCamera(&camera);
    ASSERT_EQ(kCameraStackStereoIntermediate, state.GetTargetType());

    // The eye index starts at 0, so this is the left eye, the one the device records when the
    // frame is submitted.
    RenderTexture* left = state.GetCurrentColorTarget();
    ASSERT_NE(nullptr, left);
    EXPECT_EQ(40, left->GetWidth());
    EXPECT_EQ(20, left->GetHeight());
    // The getters for the colour, source, destination and final target answer for the eye set
    // here.
    state.SetEyeIndex(1);
    RenderTexture* right = state.GetCurrentColorTarget();
    EXPECT_NE(left, right) << "one texture per eye";
    EXPECT_EQ(right, state.GetSourceTarget());
    EXPECT_EQ(vr.eyes[1], state.GetDestinationTarget()) << "the last camera's filters end on the eye";
    EXPECT_EQ(vr.eyes[1], state.GetFinalTarget());

    // -1 in both sizes asks for the camera's full size, which in a stereo stack is the eye's 40x20
    // and not the screen's 64x32.
    RenderTexture* gbuffer = state.GetTemporaryBuiltinTarget(10, -1, -1, 0, 8, 0, 1);
    ASSERT_NE(nullptr, gbuffer);
    EXPECT_EQ(40, gbuffer->GetWidth());
    EXPECT_EQ(20, gbuffer->GetHeight());
    EXPECT_EQ(1, gbuffer->GetVolumeDepth());

    // Submitted before the release, because what the device receives is a pooled texture that the
    // stack gives up afterwards.
    state.SubmitStereoFrame();
    EXPECT_EQ(left, vr.handed);
    // No resolve is asked for, as the intermediate is the single-sampled kind.
    EXPECT_FALSE(vr.resolved);
    state.ReleaseTemporaries();

    // Eye textures in a 2D array: the temporaries get a slice per eye.
    vr.desc.dimension = kTexDim2DArray;
    vr.desc.vrUsage = 0;
    // A new state is needed: the first one chose its targets from the old description, and a
    // built-in temporary is made only once per type in a stack.
    CameraStackState arrays;
    arrays.SetupFromStack(stacks[0], true);
    arrays.SetCurrentCamera(&camera);
    RenderTexture* slices = arrays.GetTemporaryBuiltinTarget(10, -1, -1, 0, 8, 0, 1);
    ASSERT_NE(nullptr, slices);
    // The one texture holds both eyes, a slice for each.
    EXPECT_EQ(2, slices->GetVolumeDepth());
    EXPECT_EQ(kTexDim2DArray, slices->GetDimension());
}

TEST_F(CameraStackFixture, AGrabTakesTheCurrentCamerasViewportFormatsAndScale)
{
    // The LDR rows expect this default, format 8. Setting it here keeps them independent of the
    // caps the process started with.
    GetGraphicsCaps().defaultFormats[0] = GraphicsFormat(8);
    struct Case
    {
        const char* what;
        // The HDR target format follows the tier alone, whereas the target format is the HDR one
        // only if the camera is HDR as well. Dynamic resolution needs both the camera's wish and
        // the device's support.
        bool tierHDR, hdr, allowDynamic, deviceDynamic;
        int32_t target, hdrTarget;
        bool dynamic;
    } cases[] = {
        {"LDR camera", true, false, false, false, 8, 48, false},
        {"HDR camera", true, true, false, false, 48, 48, false},
        {"HDR camera on a tier without HDR", false, true, false, false, 8, 8, false},
        {"dynamic resolution on a device with it", true, false, true, true, 8, 48, true},
        {"dynamic resolution on a device without it", true, false, true, false, 8, 48, false},
    };
    Camera& camera = MakeCamera("Grabbing");
    // On the 64x32 screen this is x = 0.25 * 64 = 16, y = 0.5 * 32 = 16, width 32 and height 16,
    // the rectangle expected in each row.
    camera.SetNormalizedViewportRect(Rectf(0.25f, 0.5f, 0.5f, 0.5f));
    GrabCurrentCameraFunction current = GetGrabCurrentCameraFunction();
    // The grab reaches the camera through this installed function, so there is nothing to test
    // without it.
    ASSERT_NE(nullptr, current);
    GrabCameraState state;
    GetRenderManager().SetCurrentCamera(nullptr);
    EXPECT_FALSE(current(state)) << "no camera is rendering";
    GetRenderManager().SetCurrentCamera(&camera);
    for (const Case& c : cases)
    {
        SetQuality(c.tierHDR, 0, false);
        camera.SetHDR(c.hdr);
        camera.SetAllowDynamicResolution(c.allowDynamic);
        GetGraphicsCaps().supportsDynamicResolution = c.deviceDynamic;
        // Emptied for the row, so a field that the function leaves unset cannot pass with the
        // previous row's value.
        state = GrabCameraState();
        ASSERT_TRUE(current(state)) << c.what;
        EXPECT_EQ(RectInt(16, 16, 32, 16), state.pixelViewport) << c.what;
        EXPECT_EQ(c.target, state.targetColorFormat) << c.what;
        EXPECT_EQ(c.hdrTarget, state.hdrTargetColorFormat) << c.what;
        EXPECT_EQ(c.dynamic, state.allowDynamicResolution) << c.what;
    }
}

namespace
{
    // Draws nothing: the picture reaches the destination some other way (a compute pass, say).
    void LeaveTheDestinationAlone(Object*, RenderTexture*, RenderTexture*) {}
}

// The filters run from the intermediate into the camera's target, which then holds the picture the
// intermediate held, the same way up, even when no filter blits into it.
TEST_F(CameraStackFixture, TheFiltersDestinationTakesTheSourcesFlipMark)
{
    // An HDR camera draws into an HDR intermediate before its LDR target.
    SetQuality(true, 0, false);
    Camera& camera = MakeCamera("Filtered");
    RenderTexture* target = MakeTarget(8);
    camera.SetTargetTexture(target->GetInstanceID());
    camera.SetHDR(true);
    ImageFilter filter;
    // The callback ignores this object. It acts as the key, together with the function, by which
    // the filter is removed at the end.
    filter.filter = &camera;
    filter.render = &LeaveTheDestinationAlone;
    filter.kind = kImageFilterNormal;
    camera.GetImageFilters().AddImageFilter(filter);
    // Both directions are tried, since a destination whose mark was always set the same way would
    // pass one of them.
    for (bool flipped : {true, false})
    {
        SingleCameraStackScope scope(camera);
        CameraStackState& state = *GetRenderManager().GetCurrentStackState();
        RenderTexture* source = state.GetSourceTarget();
        ASSERT_NE(nullptr, source);
        // If both were the same texture, the marks set below would overwrite each other and the
        // check would prove nothing.
        ASSERT_NE(target, source);
        ASSERT_EQ(target, state.GetDestinationTarget());
        // The two marks start out opposite, so they can agree afterwards only if the filter step
        // copied the source's mark.
        source->SetContentFlipped(flipped);
        target->SetContentFlipped(!flipped);
        // The step returns the texture in which the filtered picture ended up, here the camera's
        // own target.
        EXPECT_EQ(target, RenderImageFilters(camera));
        EXPECT_EQ(flipped, target->GetContentFlipped());
        state.ReleaseTemporaries();
    }
    camera.GetImageFilters().RemoveImageFilter(&camera, &LeaveTheDestinationAlone);
}

namespace
{
    // Counts the two image-effect events, so that a test can tell a keyword that was off from
    // events that did not come.
    int s_ImageEffectEvents = 0;
    int s_PanoramaDuringImageEffectEvents = 0;
    // Reads the keyword from the context handed to the event, which is the state a callback would
    // draw with. Other events are skipped so that they do not disturb the counts.
    void RecordPanoramaKeyword(Camera&, int event, ShaderPassContext& context)
    {
        if (event != kCameraEventBeforeImageEffectsOpaque && event != kCameraEventAfterImageEffectsOpaque)
            return;
        ++s_ImageEffectEvents;
        if (context.keywords.IsEnabled(kStereoPanoramaKeyword))
            ++s_PanoramaDuringImageEffectEvents;
    }
}

// Stereo panorama capture is off for the whole image-effects step, its events included, and on again
// after it.
TEST_F(CameraStackFixture, TheImageEffectsStepRunsWithoutStereoPanoramaCapture)
{
    SetQuality(false, 0, false);
    Camera& camera = MakeCamera("Filtered");
    Camera::SetRenderEventExecutor(&RecordPanoramaKeyword);
    s_ImageEffectEvents = s_PanoramaDuringImageEffectEvents = 0;
    ShaderKeywordSet& keywords = GetGlobalPassContext().keywords;
    {
        SingleCameraStackScope scope(camera);
        // Switched on after the scope is set up and right before the step, so only the step itself
        // is left to switch it off.
        keywords.Enable(kStereoPanoramaKeyword);
        // The step works on the render manager's current stack, so it has to run inside the scope.
        camera.RenderImageEffectsStep(true);
        GetRenderManager().GetCurrentStackState()->ReleaseTemporaries();
    }
    // Both events must have fired, or the zero expected next would hold without the keyword having
    // been looked at.
    EXPECT_EQ(2, s_ImageEffectEvents);
    EXPECT_EQ(0, s_PanoramaDuringImageEffectEvents);
    // The step puts the keyword back to what it was on entry, so a capture in progress goes on
    // after it.
    EXPECT_TRUE(keywords.IsEnabled(kStereoPanoramaKeyword));
    // Keyword and executor are global state outside the fixture's care, so they are reset for the
    // tests that follow.
    keywords.Disable(kStereoPanoramaKeyword);
    Camera::SetRenderEventExecutor(nullptr);
}
