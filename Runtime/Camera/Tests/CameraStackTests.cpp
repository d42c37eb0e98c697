// Camera stacks: which cameras share a stack, where a stack's cameras render (their target, the
// back buffer or an intermediate) and the per-stack built-in temporaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"

namespace
{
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
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            m_PreviousScreen = InstalledScreenManager();
            SetScreenManager(&m_Screen);
            m_SavedCaps = GetGraphicsCaps();
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.maxRenderTextureSize = 4096;
            for (int format : {8, 48})
                caps.formatUsage[format] |= (1u << kUsageRender) | (1u << kUsageSample);
            caps.formatUsage[kFormatDepthAuto] |= 1u << kUsageRender;
            m_PreviousSettings = GetManagerFromContext(kGraphicsSettings);
            m_Settings = ObjectModelTests::NewTestObject<GraphicsSettings>();
            SetManagerInContext(kGraphicsSettings, m_Settings);
            m_PreviousQuality = GetManagerFromContext(kQualitySettings);
            m_Quality = ObjectModelTests::NewTestObject<QualitySettings>();
            m_Quality->Reset();
            m_Quality->GetLevels().resize(1);
            m_Quality->SetCurrentIndex(0);
            SetManagerInContext(kQualitySettings, m_Quality);
        }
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
            GetRenderManager().SetCurrentCamera(nullptr);
            SetScreenManager(m_PreviousScreen);
        }
        Camera& MakeCamera(const char* name)
        {
            GameObject& go = CreateGameObject(name, "Transform", "Camera", nullptr);
            m_Made.push_back(&go);
            return *go.QueryComponent<Camera>();
        }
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
        void SetQuality(bool tierHDR, int antiAliasing, bool deviceMSAA)
        {
            m_Settings->GetTierSettings(0).useHDR = tierHDR;
            m_Quality->GetLevels()[0].antiAliasing = antiAliasing;
            GetGraphicsCaps().hasMSAA = deviceMSAA;
        }

        CameraStackScreen m_Screen;
        ScreenManager* m_PreviousScreen = nullptr;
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
        const char* what;
        bool tierHDR;
        int antiAliasing;
        bool deviceMSAA;
        bool hdr, allowMSAA, forceIntoRT;
        int targetFormat;  // 0: no target texture
        int targetSamples;
        int renderingPath;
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
    b.SetForceIntoRT(true);
    c.SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    off.SetEnabled(false);
    dynamic_array<CameraStack> stacks;

    // A and B differ only in what they want of the stack: one stack, which ORs their wishes.
    BuildCameraStacks(dynamic_array<Camera*>{&a, &off, &b, &c}, stacks);
    ASSERT_EQ(2u, stacks.size());
    EXPECT_EQ((std::vector<int32_t>{a.GetInstanceID(), b.GetInstanceID()}),
        std::vector<int32_t>(stacks[0].cameras.begin(), stacks[0].cameras.end()));
    EXPECT_TRUE(stacks[0].forceIntermediate);
    EXPECT_EQ(1u, stacks[1].cameras.size());
    EXPECT_EQ(Rectf(0, 0, 0.5f, 1), stacks[1].info.viewport);

    // A different target texture starts a stack too; the stack keeps the last camera's target.
    c.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    c.SetTargetTexture(target->GetInstanceID());
    BuildCameraStacks(dynamic_array<Camera*>{&a, &b, &c}, stacks);
    ASSERT_EQ(2u, stacks.size());
    EXPECT_EQ(target, stacks[1].info.targetTexture);
    EXPECT_EQ(nullptr, stacks[0].info.targetTexture);
}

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

        CameraStackState single;
        single.SetupForSingleCamera(camera);
        EXPECT_EQ(c.expected, single.GetTargetType()) << c.what;

        // The frame's grouping decides the same for a stack of this camera alone.
        dynamic_array<CameraStack> stacks;
        BuildCameraStacks(dynamic_array<Camera*>{&camera}, stacks);
        ASSERT_EQ(1u, stacks.size());
        CameraStackState framed;
        framed.SetupFromStack(stacks[0], true);
        EXPECT_EQ(c.expected, framed.GetTargetType()) << c.what;
    }
}

TEST_F(CameraStackFixture, TheIntermediateIsSharedAndTheFiltersEndOnTheFinalTarget)
{
    SetQuality(true, 0, false);
    Camera& first = MakeCamera("First");
    Camera& last = MakeCamera("Last");
    first.SetHDR(true);
    last.SetClearFlags(kCameraClearDepthOnly);
    first.SetClearFlags(kCameraClearDepthOnly);
    dynamic_array<CameraStack> stacks;
    BuildCameraStacks(dynamic_array<Camera*>{&first, &last}, stacks);
    ASSERT_EQ(1u, stacks.size());
    CameraStackState state;
    state.SetupFromStack(stacks[0], true);
    ASSERT_EQ(kCameraStackIntermediate, state.GetTargetType());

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

    state.SetCurrentCamera(&last);
    EXPECT_EQ(intermediate, state.GetCurrentColorTarget());
    EXPECT_FALSE(state.NeedsIntermediateFill());
    EXPECT_EQ(intermediate, state.GetSourceTarget());
    EXPECT_EQ(nullptr, state.GetDestinationTarget()) << "the last camera's filters end on the back buffer";
    EXPECT_EQ(nullptr, state.GetFinalTarget());

    EXPECT_EQ(1u, GetRenderBufferManager().GetInUseCount());
    state.ReleaseTemporaries();
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
}

TEST_F(CameraStackFixture, ABuiltinTemporaryIsMadeOncePerTypeAndStack)
{
    Camera& camera = MakeCamera("Deferred");
    CameraStackState state;
    state.SetupForSingleCamera(camera);
    GetRenderManager().SetCurrentCamera(&camera);
    // Half the camera's width.
    RenderTexture* lightBuffer = state.GetTemporaryBuiltinTarget(8, -2, 16, 0, 8, 0, 1);
    ASSERT_NE(nullptr, lightBuffer);
    EXPECT_EQ(32, lightBuffer->GetWidth());
    EXPECT_EQ(32, lightBuffer->GetHeight()) << "either size below 1 takes both from the camera";
    // Asked again at another size: the same texture.
    EXPECT_EQ(lightBuffer, state.GetTemporaryBuiltinTarget(8, 16, 16, 0, 8, 0, 1));
    EXPECT_EQ(lightBuffer, state.FindTemporaryBuiltinTarget(8));
    EXPECT_EQ(nullptr, state.FindTemporaryBuiltinTarget(10));
    // Type 1 is whatever the device has active, never a slot.
    EXPECT_EQ(RenderTexture::GetActiveFromDevice(0), state.GetTemporaryBuiltinTarget(1, 64, 32, 0, 8, 0, 1));

    {
        LogCapture log;
        // A relative size without a current camera has nothing to be relative to.
        GetRenderManager().SetCurrentCamera(nullptr);
        EXPECT_EQ(nullptr, state.GetTemporaryBuiltinTarget(10, -1, 32, 0, 8, 0, 1));
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("Failed to create temporary builtin render texture (type 10 size -1x32 color format 8 depth "
                  "format 0)",
            log.Entries()[0].message);
    }
    state.ReleaseTemporaries();
    EXPECT_EQ(nullptr, state.FindTemporaryBuiltinTarget(8));
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
}

TEST_F(CameraStackFixture, AScopeGivesOneCameraItsOwnStackAndPutsThePreviousOneBack)
{
    Camera& camera = MakeCamera("Script");
    RenderManager& manager = GetRenderManager();
    CameraStackState outer;
    manager.SetCurrentStackState(&outer);
    manager.SetCurrentCamera(nullptr);
    {
        SingleCameraStackScope scope(camera);
        ASSERT_NE(&outer, manager.GetCurrentStackState());
        EXPECT_EQ(&camera, manager.GetCurrentCamera());
        EXPECT_EQ(&camera, manager.GetCurrentStackState()->GetCurrentCamera());
        EXPECT_TRUE(manager.GetCurrentStackState()->IsLastCamera());
    }
    EXPECT_EQ(&outer, manager.GetCurrentStackState());
    EXPECT_EQ(nullptr, manager.GetCurrentCamera());
    manager.SetCurrentStackState(nullptr);
}
