// The legacy VR device answered from the test provider's display: the shim entries while the
// display is initialised, eye textures, matrices, viewports, nodes, stats and the mirror rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/XR/Stats/XRStats.h"
#include "Modules/XR/Subsystems/Display/VRDeviceToXRDisplay.h"
#include "Modules/XR/Subsystems/Input/Public/XRInputTrackingFacade.h"
#include "Modules/XR/Tests/XRDisplayTestSupport.h"
#include "Modules/XR/VRDeviceShim.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/StereoRenderTexture.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/InstalledGlobals.h"

namespace
{
    // A head pose for tracking node 2.
    class XRBridgeHead : public IXRInputBackupTrackingProvider
    {
    public:
        // Every node other than 2 gets a zero pose, so a head offset seen on an eye can only have
        // been combined in from node 2.
        Vector3f GetLocalPosition(int32_t node) override { return node == 2 ? position : Vector3f::zero; }
        Quaternionf GetLocalRotation(int32_t node) override { return node == 2 ? rotation : Quaternionf::identity; }
        Vector3f position = Vector3f::zero;
        Quaternionf rotation = Quaternionf::identity;
    };

    struct XRBridgeTest : XRDisplayTest
    {
        void SetUp() override
        {
            XRDisplayTest::SetUp();
            Physics2DTests::EnsureEngineStarted();
            // The whole struct is saved before it is changed, since these caps are global and
            // later tests read them too.
            savedCaps = GetGraphicsCaps();
            GetGraphicsCaps().maxRenderTextureSize = 4096;
            // The two usage bits are added with OR, so whatever else the entry allows stays as it
            // was.
            GetGraphicsCaps().formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
        }
        void TearDown() override
        {
            // Stays null in tests that never call MakeCamera. The camera goes before the base
            // class tears the display down.
            if (cameraObject != nullptr)
                DestroyObjectHighLevel(cameraObject);
            XRDisplayTest::TearDown();
            // Restored last, so the base teardown still runs with the caps the textures were made
            // under.
            GetGraphicsCaps() = savedCaps;
        }

        // A started display whose passes name eye textures of 32 x 32, one frame in.
        XRTestProviderState& Started(int passes)
        {
            // All other settings stay zero; only the number of passes and the texture size are
            // chosen.
            XRTestProviderState setup = {};
            setup.displayPassCount = passes;
            setup.displayTextureSize = 32;
            XRTestProviderState& state = Provider(setup);
            EXPECT_EQ(display->Start(), 0);
            // Start alone gives no eye textures or passes. One frame has to run before the current
            // frame has anything to read.
            RunFrame();
            return state;
        }
        // The current frame, for cases the provider does not produce.
        LudexXRNextFrameDesc& Desc() { return const_cast<XRDisplayFrame&>(display->GetCurrentFrame()).desc; }
        // Remembers only one object for TearDown to destroy, so call it at most once in a test.
        Camera& MakeCamera()
        {
            cameraObject = &CreateGameObject("Eye Camera", "Transform", "Camera", nullptr);
            return *cameraObject->QueryComponent<Camera>();
        }

        GraphicsCaps savedCaps;
        GameObject* cameraObject = nullptr;
    };

    // Compares element by element, and a failure names the matrix and the index of the element.
    void ExpectMatrixNear(const Matrix4x4f& actual, const Matrix4x4f& expected, const char* what)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " element " << i;
    }
}

TEST_F(XRBridgeTest, ShimAnswersWhileTheDisplayIsInitialisedAndIsRestoredAfter)
{
    EXPECT_FALSE(GetVRDevice().IsRegistered());
    // Creates and initialises the display without starting it. That is enough to install the shim,
    // though IsActive stays false until Start.
    Provider();
    ASSERT_NE(display, nullptr);
    IVRDevice* vr = InstalledVRDevice();
    ASSERT_NE(vr, nullptr);
    EXPECT_TRUE(VRDeviceToXRDisplay::IsInstalled());
    EXPECT_TRUE(vr->GetEnabled());
    EXPECT_EQ(vr->GetDeviceName(), core::string("TestDisplay"));
    EXPECT_FALSE(vr->IsActive());
    EXPECT_TRUE(vr->HasExtraRenderPasses());
    EXPECT_TRUE(vr->SkipsRenderThreadWait());
    EXPECT_TRUE(vr->DevicePausesPlayer());
    // Untouched entries keep their neutral answers; no eye texture yet.
    EXPECT_FALSE(vr->HasInput());
    EXPECT_FALSE(vr->AreEyeTexturesLive());
    EXPECT_EQ(vr->GetEyeTexture(0), nullptr);
    EXPECT_EQ(vr->GetEyeTextureWidth(), 0);
    EXPECT_EQ(vr->GetEyeAspect(nullptr, 0, nullptr), 0.0f);
    // Without an eye texture the description falls back to a width of 256, while
    // GetEyeTextureWidth answers 0.
    EXPECT_EQ(vr->GetEyeTextureDesc().width, 256);
    EXPECT_EQ(vr->GetEyeTextureDimension(), 0);

    ASSERT_EQ(display->Start(), 0);
    EXPECT_TRUE(vr->IsActive());
    // The render scale passes through the shim to the global XR setting; the viewport scale is
    // read back through the shim itself.
    vr->SetRenderScale(1.5f);
    vr->SetRenderViewportScale(0.5f);
    EXPECT_EQ(GetXRRenderScale(), 1.5f);
    EXPECT_EQ(vr->GetRenderViewportScale(), 0.5f);

    // Destroying the subsystem must also take the shim out, which is checked through the globals
    // and no longer through vr.
    GetXRSubsystemManager().DestroyAllInstances();
    EXPECT_FALSE(VRDeviceToXRDisplay::IsInstalled());
    EXPECT_FALSE(GetVRDevice().IsRegistered());
}

TEST_F(XRBridgeTest, TwoPassesGiveAnEyeTextureAndMatricesPerEye)
{
    XRTestProviderState& state = Started(2);
    ASSERT_EQ(state.displayTextureResults[0], 0);
    IVRDevice* vr = InstalledVRDevice();
    ASSERT_NE(vr, nullptr);
    auto* left = dynamic_cast<RenderTexture*>(vr->GetEyeTexture(0));
    auto* right = dynamic_cast<RenderTexture*>(vr->GetAlternateEyeTexture(1));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_NE(left, right);
    // The shim hands out the display's own render texture for the id the provider was given, not a
    // copy.
    EXPECT_EQ(left, display->GetTextureManager().GetRenderTexture(state.displayTextureIds[0]));
    EXPECT_TRUE(vr->AreEyeTexturesLive());
    EXPECT_EQ(vr->GetEyeTextureWidth(), 32);
    EXPECT_EQ(vr->GetEyeTextureHeight(), 32);
    EXPECT_EQ(vr->GetEyeAspect(nullptr, 0, nullptr), 1.0f);
    EXPECT_EQ(vr->GetEyeTextureDesc().width, 32);
    // Dimension 2 stands for a separate texture for each eye; the test with one pass for both eyes
    // gets 5.
    EXPECT_EQ(vr->GetEyeTextureDimension(), 2);
    EXPECT_TRUE(vr->GetEyeTextureCreationFlag());
    EXPECT_EQ(vr->GetStereoRenderingPathSetting(), 0);
    // Both passes name culling pass 0.
    EXPECT_TRUE(vr->IsSinglePassStereo());
    EXPECT_FALSE(vr->IsSinglePassDisallowed());

    Camera& camera = MakeCamera();
    // These distances must come back as the clip planes of the projection, so the expected matrix
    // below is built with 0.5 and 50.
    camera.SetNearClipPlane(0.5f);
    camera.SetFarClipPlane(50.0f);
    for (int eye = 0; eye < 2; ++eye)
    {
        // With two passes each eye has its own pass and uses that pass's first render params.
        const LudexXRRenderParams& params = Desc().renderPasses[eye].renderParams[0];
        Matrix4x4f view;
        // The camera has no parent and there is no head pose, so the view is the inverse of the
        // eye's offset alone. The third row is then negated because view space looks down the
        // negative z axis.
        view.SetTRInverse(Vector3f(params.deviceToEyePose.position[0], 0.0f, 0.0f), Quaternionf::identity);
        for (int column = 0; column < 4; ++column)
            view.Get(2, column) = -view.Get(2, column);
        ExpectMatrixNear(vr->GetStereoViewMatrix(&camera, eye), view, "view");
        ExpectMatrixNear(vr->GetStereoProjectionMatrix(&camera, eye),
            LudexXRProjectionToMatrix(params.projection, 0.5f, 50.0f), "projection");
    }
    // Node 0 is the left eye and node 2 the head, placed midway between the eyes: (-0.032 + 0.032)
    // / 2 = 0. Node 3 has no pose to report here.
    EXPECT_NEAR(vr->GetNodePosition(0).x, -0.032f, 1e-6f);
    EXPECT_NEAR(vr->GetNodePosition(2).x, 0.0f, 1e-6f);
    EXPECT_EQ(vr->GetNodePosition(3), Vector3f::zero);

    Matrix4x4f culling[2];
    float separation = 0.0f;
    vr->GetStereoCullingParameters(&camera, culling, &separation);
    // The distance between the eyes: from -0.032 to 0.032 makes 0.064.
    EXPECT_FLOAT_EQ(separation, 0.064f);
    Matrix4x4f lookDownZ = Matrix4x4f::identity;
    // The culling pose has no offset and no rotation, so its view matrix is the z flip alone.
    lookDownZ.Get(2, 2) = -1.0f;
    ExpectMatrixNear(culling[0], lookDownZ, "culling view");
    // A culling pose of all zeroes has no frustum: the identity projection.
    ExpectMatrixNear(culling[1], Matrix4x4f::identity, "culling projection");

    // A culling pass index past the four passes gives zeroes.
    Desc().renderPasses[0].cullingPassIndex = 4;
    // Set to 1 first, so that a 0 afterwards shows the call wrote the value and did not simply
    // return.
    separation = 1.0f;
    vr->GetStereoCullingParameters(&camera, culling, &separation);
    EXPECT_EQ(separation, 0.0f);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(culling[0][i], 0.0f);
        EXPECT_EQ(culling[1][i], 0.0f);
    }
    // Passes on different culling passes cannot share one.
    EXPECT_TRUE(vr->IsSinglePassDisallowed());
    EXPECT_FALSE(vr->IsSinglePassStereo());
}

TEST_F(XRBridgeTest, OnePassHoldingBothEyesIsASinglePassLayout)
{
    Started(1);
    IVRDevice* vr = InstalledVRDevice();
    ASSERT_NE(vr, nullptr);
    RenderTexture* array = dynamic_cast<RenderTexture*>(vr->GetEyeTexture(0));
    ASSERT_NE(array, nullptr);
    // Both eyes share one texture, and the slice in each eye's render params tells them apart.
    EXPECT_EQ(vr->GetEyeTexture(1), array);
    EXPECT_EQ(vr->GetEyeTextureDimension(), 5);
    // The provider puts eye 1 on slice 1.
    EXPECT_EQ(vr->GetStereoRenderingPathSetting(), 2);
    // With both eyes on slice 0 the path setting drops from 2 to 1. The change counts at once,
    // since the shim reads the current frame on each call.
    Desc().renderPasses[0].renderParams[1].textureArraySlice = 0;
    EXPECT_EQ(vr->GetStereoRenderingPathSetting(), 1);
    EXPECT_TRUE(vr->IsSinglePassStereo());
    EXPECT_FALSE(vr->IsSinglePassDisallowed());

    // Eye 1's matrices come from render params 1 of pass 0.
    Camera& camera = MakeCamera();
    LudexXRRenderParams& second = Desc().renderPasses[0].renderParams[1];
    second.deviceToEyePose.position[1] = 0.25f;
    // The view holds the inverse of the eye pose, so an offset of 0.25 in y appears as -0.25; the
    // z flip does not touch this row.
    EXPECT_NEAR(vr->GetStereoViewMatrix(&camera, 1).Get(1, 3), -0.25f, 1e-6f);
    EXPECT_NEAR(vr->GetNodePosition(1).y, 0.25f, 1e-6f);
}

TEST_F(XRBridgeTest, StereoEyesSetTheCameraViewportUnlessWholeOrDegenerate)
{
    Started(2);
    IVRDevice* vr = InstalledVRDevice();
    ASSERT_NE(vr, nullptr);
    Camera& camera = MakeCamera();
    // Before SetupStereoEye no eye is active, and the viewport does not count as full either.
    EXPECT_FALSE(vr->HasActiveEye());
    EXPECT_FALSE(vr->IsFullEyeViewport());

    struct Case
    {
        // Given as x, y, width and height in fractions of the texture.
        float viewport[4];
        Rectf camera;
        bool full;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 1.0f, 1.0f}, Rectf(0.0f, 0.0f, 1.0f, 1.0f), true},
        {{0.5f, 0.0f, 0.5f, 1.0f}, Rectf(0.5f, 0.0f, 0.5f, 1.0f), false},
        // A width of 0 stands for the whole texture.
        {{0.25f, 0.25f, 0.0f, 1.0f}, Rectf(0.0f, 0.0f, 1.0f, 1.0f), true},
    };
    for (const Case& c : cases)
    {
        // Reset each round, so the half-width rectangle of the second case cannot carry over into
        // the third, which expects the whole area.
        camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        // Only the pass of eye 1 is changed. Eye 0 keeps the whole texture, which the check after
        // the loop relies on.
        std::memcpy(Desc().renderPasses[1].renderParams[0].viewport, c.viewport, sizeof(c.viewport));
        vr->SetupStereoEye(&camera, 1, 0);
        EXPECT_TRUE(vr->HasActiveEye());
        // The render manager reports this eye as 1, while the graphics device reports 2 for the
        // same eye.
        EXPECT_EQ(GetRenderManager().GetCurrentStereoEye(), 1);
        EXPECT_EQ(GetGfxDevice().GetStereoActiveEye(), 2);
        EXPECT_EQ(vr->IsFullEyeViewport(), c.full) << c.viewport[0];
        EXPECT_TRUE(ApproximatelyEqualRect(camera.GetNormalizedViewportRect(), c.camera, 1e-6f)) << c.viewport[0];
        Rectf adjusted;
        // An empty rectangle goes in and the eye's own viewport comes out, with a degenerate one
        // widened to the whole as for the camera.
        EXPECT_TRUE(vr->AdjustViewportForEye(1, 0, Rectf(), &adjusted));
        EXPECT_TRUE(ApproximatelyEqualRect(adjusted, c.camera, 1e-6f));
        vr->EndStereoEye(&camera, 1);
        EXPECT_FALSE(vr->HasActiveEye());
    }
    EXPECT_TRUE(ApproximatelyEqualRect(vr->GetEyeViewportRect(0), Rectf(0.0f, 0.0f, 1.0f, 1.0f), 1e-6f));
}

TEST_F(XRBridgeTest, EyePosesFollowTheHeadUnlessTheProviderGivesThemWhole)
{
    Started(2);
    IVRDevice* vr = InstalledVRDevice();
    ASSERT_NE(vr, nullptr);
    XRBridgeHead head;
    head.position = Vector3f(0.0f, 1.5f, 0.0f);
    // Half of pi, a quarter turn about the y axis.
    head.rotation = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 3.14159265f * 0.5f);
    // Registers a pointer to a local object, so it has to be cleared again before the test
    // returns.
    SetBackupTrackingProvider(&head);
    // Eye 0 sits 0.032 to the left; turned a quarter about y it sits 0.032 further along +z.
    const Vector3f left = vr->GetNodePosition(0);
    EXPECT_NEAR(left.x, 0.0f, 1e-5f);
    EXPECT_NEAR(left.y, 1.5f, 1e-5f);
    EXPECT_NEAR(left.z, 0.032f, 1e-5f);
    // The eyes have no rotation of their own here, so the head node's rotation is that of the
    // tracking provider.
    EXPECT_TRUE(CompareApproximately(vr->GetNodeRotation(2), head.rotation, 1e-5f));

    // Opposite-signed eye rotations of one orientation average to it, not to nothing.
    Desc().renderPasses[0].renderParams[0].deviceToEyePose.rotation[3] = 1.0f;
    // A quaternion and its negative describe the same rotation, but w of 1 and -1 add up to 0, so
    // the signs have to be aligned before the average is taken.
    Desc().renderPasses[1].renderParams[0].deviceToEyePose.rotation[3] = -1.0f;
    EXPECT_TRUE(CompareApproximately(vr->GetNodeRotation(2), head.rotation, 1e-5f));
    EXPECT_EQ(vr->GetNodeRotation(7), Quaternionf::identity);

    // From here on the eye poses count as complete and the head pose is no longer applied: y falls
    // from 1.5 to 0, and x returns to the raw -0.032.
    display->MarkLegacyEyePoses();
    EXPECT_NEAR(vr->GetNodePosition(0).x, -0.032f, 1e-6f);
    EXPECT_NEAR(vr->GetNodePosition(0).y, 0.0f, 1e-6f);
    // A zero rotation normalises to the identity.
    Desc().renderPasses[0].renderParams[0].deviceToEyePose.rotation[3] = 0.0f;
    EXPECT_EQ(vr->GetNodeRotation(0), Quaternionf::identity);
    ClearBackupTrackingProvider(&head);
}

TEST_F(XRBridgeTest, ViewMatricesGoThroughTheCameraParents)
{
    Started(2);
    IVRDevice* vr = InstalledVRDevice();
    ASSERT_NE(vr, nullptr);
    Camera& camera = MakeCamera();
    GameObject& rig = CreateGameObject("Rig", "Transform", nullptr);
    Transform& rigTransform = *rig.QueryComponent<Transform>();
    rigTransform.SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    // The scale doubles the eye's offset from 0.032 to 0.064 before the rig's x of 10 is added.
    rigTransform.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    cameraObject->QueryComponent<Transform>()->SetParent(&rigTransform, false);
    // Eye 0 at x -0.032 in the rig: world x 10 - 0.064.
    const Matrix4x4f view = vr->GetStereoViewMatrix(&camera, 0);
    // The expected value is -9.936. The rig's scale moves the eye but is not in the matrix itself;
    // a plain inverse with the scale would give -4.968.
    EXPECT_NEAR(view.Get(0, 3), -(10.0f - 0.064f), 1e-4f);
    // Detached first, so that destroying the rig does not take the camera with it; TearDown
    // destroys the camera object.
    cameraObject->QueryComponent<Transform>()->SetParent(nullptr, false);
    DestroyObjectHighLevel(&rig);
}

TEST_F(XRBridgeTest, FrameStatsAreReadFromTheDisplaysStats)
{
    // The statistics are shared by the whole process, so values left by earlier tests are dropped
    // before the empty case is checked.
    XRStats::Teardown();
    Started(2);
    IVRDevice* vr = InstalledVRDevice();
    ASSERT_NE(vr, nullptr);
    float seconds = -1.0f;
    int32_t count = -1;
    EXPECT_FALSE(vr->TryGetGPUTimeLastFrame(&seconds));
    EXPECT_FALSE(vr->TryGetDroppedFrameCount(&count));
    // Goes through the plugin interface, the same way a provider plugin reports its statistics.
    auto* stats = static_cast<LudexXRStatsInterface*>(
        GetPluginInterfaceRegistry()->FindInterface(kXRStatsInterfaceGUID));
    ASSERT_NE(stats, nullptr);
    ASSERT_EQ(stats->RegisterStatSource(display), 0);
    // The shim finds a statistic by its name, so these two strings have to match the ones it looks
    // for.
    const uint32_t gpu = stats->RegisterStatDefinition(display, "gpuLastFrameTime", 0);
    const uint32_t dropped = stats->RegisterStatDefinition(display, "droppedFrameCount", 0);
    EXPECT_EQ(stats->SetStatFloat(gpu, 0.011f), 0);
    // The count is cut to a whole number and not rounded: 3.9 must be read as 3.
    EXPECT_EQ(stats->SetStatFloat(dropped, 3.9f), 0);
    // The frame has to be processed between setting the values and reading them through the shim.
    XRStats::Get().ProcessFrame();
    EXPECT_TRUE(vr->TryGetGPUTimeLastFrame(&seconds));
    EXPECT_FLOAT_EQ(seconds, 0.011f);
    EXPECT_TRUE(vr->TryGetDroppedFrameCount(&count));
    EXPECT_EQ(count, 3);
    // No statistic was defined for the present count, so the query reports failure, as it also
    // does for a null result pointer.
    EXPECT_FALSE(vr->TryGetFramePresentCount(&count));
    EXPECT_FALSE(vr->TryGetGPUTimeLastFrame(nullptr));
    // Unregistered while the display still exists, since the source is identified by its pointer.
    stats->UnregisterStatSource(display);
    XRStats::Teardown();
}

TEST_F(XRBridgeTest, EyeTargetsAreResolvedIntoTheEyeTextures)
{
    Started(2);
    IVRDevice* vr = InstalledVRDevice();
    ASSERT_NE(vr, nullptr);
    auto* left = dynamic_cast<RenderTexture*>(vr->GetEyeTexture(0));
    auto* right = dynamic_cast<RenderTexture*>(vr->GetEyeTexture(1));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    RenderTextureDesc desc;
    // The same size as the eye textures, 32 x 32, so each eye can be resolved without scaling.
    desc.width = desc.height = 32;
    desc.vrUsage = 1;
    desc.flags = 0;
    StereoRenderTexture target;
    target.AllocateTemp(desc);
    ASSERT_NE(target.GetEye(0), nullptr);
    // The target must hold a separate texture for each eye, or the count of two resolves below
    // would prove nothing.
    ASSERT_NE(target.GetEye(1), target.GetEye(0));
    // Creates the surfaces now, so the resolves have something to read from.
    for (int eye = 0; eye < 2; ++eye)
        ASSERT_TRUE(target.GetEye(eye)->Create());
    vr->PrepareEyeTexturesForBlit(&target, true);
    // The depth is blitted (VRMirrorDepthGLESTest), never copied surface to surface.
    EXPECT_TRUE(device.device.copies.empty());
    const std::vector<std::string> calls = device.device.Calls();
    // One color resolve for each eye.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("ResolveColorSurface")), 2);
    // Nothing to resolve into without a stereo target.
    device.device.ClearCalls();
    vr->PrepareEyeTexturesForBlit(nullptr, true);
    EXPECT_TRUE(device.device.Calls().empty());
    // Returns the textures to the shared pool without freeing them, which is why the pool is
    // emptied next.
    target.ReleaseTemp();
    // The pooled temporaries belong to this test's device: a later test must not free them on its own.
    GetRenderBufferManager().CleanupAll();
}

TEST(XRBridgeMirror, SourceRectangleIsCroppedToTheScreenAboutItsCentre)
{
    struct Case
    {
        // The viewport and the expected rectangle are in fractions of the texture; the four sizes
        // are in pixels.
        Rectf viewport;
        float textureWidth, textureHeight, screenWidth, screenHeight;
        Rectf expected;
    };
    // The longer side is cut by the ratio of the aspects and the rest centred. In the last case
    // 128 x 32 is 4:1 on a square screen, so the width becomes 1/4 and x is (1 - 0.25) / 2 =
    // 0.375. In the fourth the viewport covers 32 x 32 pixels, already square, so nothing is cut.
    const Case cases[] = {
        // A 2:1 eye on a square screen shows its central square.
        {Rectf(0, 0, 1, 1), 64, 32, 100, 100, Rectf(0.25f, 0, 0.5f, 1)},
        // A square eye on a 2:1 screen shows its middle half-height band.
        {Rectf(0, 0, 1, 1), 32, 32, 200, 100, Rectf(0, 0.25f, 1, 0.5f)},
        {Rectf(0, 0, 1, 1), 32, 32, 100, 100, Rectf(0, 0, 1, 1)},
        // Half the texture as the viewport, cropped within it.
        {Rectf(0.5f, 0, 0.5f, 1), 64, 32, 100, 100, Rectf(0.5f, 0, 0.5f, 1)},
        {Rectf(0, 0, 1, 1), 128, 32, 100, 100, Rectf(0.375f, 0, 0.25f, 1)},
    };
    for (const Case& c : cases)
    {
        // A static function of its arguments alone, so this test needs neither a display nor the
        // fixture.
        const Rectf rect = VRDeviceToXRDisplay::MirrorSourceRect(c.viewport, c.textureWidth, c.textureHeight,
            c.screenWidth, c.screenHeight);
        EXPECT_TRUE(ApproximatelyEqualRect(rect, c.expected, 1e-6f))
            << c.textureWidth << "x" << c.textureHeight << " on " << c.screenWidth << "x" << c.screenHeight << ": "
            << rect.x << "," << rect.y << "," << rect.width << "," << rect.height;
    }
}
