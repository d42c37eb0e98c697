// Stereo cameras against a scripted VR device: eye matrices from the device or set explicitly, the
// consistency upgrade of explicit eye views, the combined-culling and single-pass decisions, what
// RenderStereo culls and renders per eye, and the per-eye state handed to the graphics device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/EyeCallsVRDevice.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/extensions/StereoSupportExt.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/StereoRenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    Matrix4x4f Translation(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetTranslate(Vector3f(x, y, z));
        return m;
    }
    Matrix4x4f Times(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        Matrix4x4f out;
        MultiplyMatrices4x4(a, b, out);
        return out;
    }
    bool Same(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        for (int i = 0; i < 16; ++i)
            if (std::fabs(a.m_Data[i] - b.m_Data[i]) > 1e-5f)
                return false;
        return true;
    }

    // Eye views half the separation either side of the centre view; projections told apart by their scale.
    class ScriptedVRDevice : public EyeCallsVRDevice
    {
    public:
        bool IsActive() override { return true; }
        bool GetEnabled() override { return true; }
        bool IsSinglePassStereo() override { return singlePass; }
        bool IsSinglePassDisallowed() override { return disallowed; }
        int32_t GetStereoRenderingMode() override { return mode; }
        Matrix4x4f GetStereoViewMatrix(Camera*, int32_t eye) override
        {
            return eye == 2 ? centre : Times(Translation(eye == 0 ? 0.011f : -0.011f, 0, 0), centre);
        }
        Matrix4x4f GetStereoProjectionMatrix(Camera*, int32_t eye) override { return EyeProjection(eye); }
        VRDeviceResultPair GetStereoCullingParameters(Camera*, Matrix4x4f* matrices, float*) override
        {
            matrices[0] = centre;
            matrices[1] = EyeProjection(2);
            return VRDeviceResultPair();
        }
        VRDeviceResultPair BeginStereoCamera(Camera*, bool combined) override
        {
            calls.push_back(combined ? "begin combined" : "begin separate");
            return VRDeviceResultPair();
        }
        VRDeviceResultPair AttachCameraToNode(Camera*) override
        {
            calls.push_back("attach");
            return VRDeviceResultPair();
        }
        int32_t DetachCameraFromNode(Camera*) override
        {
            calls.push_back("detach");
            return 0;
        }
        float GetEyeAspect(Camera*, int32_t, void*) override { return 0.9f; }
        bool AdjustViewportForEye(int32_t eye, int32_t, const Rectf& in, Rectf* out) override
        {
            *out = Rectf((in.x + float(eye)) * 0.5f, in.y, in.width * 0.5f, in.height);
            return true;
        }
        float GetRenderScale() override { return 0.5f; }
        int32_t GetEyeTextureDepthFormat() override { return eyeDepthFormat; }
        bool RendersSkyboxPerEye() override { return skyPerEye; }
        bool OverridesCameraFieldOfView() override { return deviceFieldOfView > 0.0f; }
        float GetFieldOfView() override { return deviceFieldOfView; }
        bool OverridesStereoSeparation() override { return deviceSeparation > 0.0f; }
        float GetStereoSeparation() override { return deviceSeparation; }
        // Further views 2, 3, ... while there are textures for them.
        bool HasExtraRenderPasses() override { return extraPasses; }
        Texture* GetEyeTexture(int32_t index) override
        {
            return index >= 2 && size_t(index - 2) < furtherViews.size() ? furtherViews[size_t(index - 2)] : nullptr;
        }
        VRDeviceResultPair PrepareEyeTexturesForBlit(StereoRenderTexture* target, bool) override
        {
            calls.push_back(target != nullptr && target->GetEye(0) != nullptr ? "hand over" : "hand over nothing");
            return VRDeviceResultPair();
        }
        // Eye textures of the screen's size; none is made, so the stack draws into a stereo
        // intermediate.
        int32_t GetEyeTextureWidth() override { return 64; }
        int32_t GetEyeTextureHeight() override { return 32; }
        VREyeTextureDesc GetEyeTextureDesc() override
        {
            VREyeTextureDesc desc;
            desc.width = 64;
            desc.height = 32;
            desc.dimension = eyeDimension;
            return desc;
        }

        static Matrix4x4f EyeProjection(int eye)
        {
            Matrix4x4f p;
            p.SetPerspective(60.0f + 10.0f * float(eye), 1.0f, 0.3f, 100.0f);
            return p;
        }

        Matrix4x4f centre = Matrix4x4f::identity;
        bool singlePass = true;
        bool disallowed = false;
        int32_t mode = 1;
        bool skyPerEye = true;
        bool extraPasses = false;
        int32_t eyeDimension = kTexDim2D;
        int32_t eyeDepthFormat = 2;
        float deviceFieldOfView = 0.0f;  // 0: the device leaves the cameras' field of view alone
        float deviceSeparation = 0.0f;   // 0: the device reports no separation of its own
        std::vector<RenderTexture*> furtherViews;
    };

    class StereoScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 64; }
        int32_t GetHeight() override { return 32; }
    };

    struct EyeRender
    {
        uint32_t flags;
        const CameraCullResults* results;
        Matrix4x4f view, projection, culling;
    };
    class RecordingEyeRender : public Camera::PerformEyeRenderFunction
    {
    public:
        void Perform(Camera& camera, CameraCullResults& results, uint32_t renderFlags) override
        {
            renders.push_back(EyeRender{renderFlags, &results, camera.GetWorldToCameraMatrix(),
                camera.GetProjectionMatrix(), results.parameters.cullingMatrix});
        }
        std::vector<EyeRender> renders;
    };

    class CameraStereoTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            m_PreviousScreen = InstalledScreenManager();
            SetScreenManager(&m_Screen);
            m_SavedCaps = GetGraphicsCaps();
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.maxRenderTextureSize = 4096;
            caps.formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
            caps.formatUsage[kFormatDepthAuto] |= 1u << kUsageRender;
            caps.defaultFormats[0] = GraphicsFormat(8);
            m_PreviousVR = InstalledVRDevice();
            GameObject& go = CreateGameObject("Stereo Camera", "Transform", "Camera", nullptr);
            m_Object = &go;
            go.QueryTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
            camera = go.QueryComponent<Camera>();
            // Before the device: the camera's own view is the device's centre view.
            vr.centre = camera->GetWorldToCameraMatrix();
            SetVRDevice(&vr);
        }
        void TearDown() override
        {
            SetVRDevice(m_PreviousVR);
            DestroyObjectHighLevel(m_Object);
            GetRenderBufferManager().CleanupAll();
            GetGraphicsCaps() = m_SavedCaps;
            SetScreenManager(m_PreviousScreen);
        }

        ScriptedVRDevice vr;
        Camera* camera = nullptr;

    private:
        StereoScreen m_Screen;
        GraphicsCaps m_SavedCaps;
        ScreenManager* m_PreviousScreen = nullptr;
        IVRDevice* m_PreviousVR = nullptr;
        GameObject* m_Object = nullptr;
    };
}

TEST_F(CameraStereoTest, EyeMatricesComeFromTheDeviceUntilSetAndMultiplyIntoWorldToClip)
{
    ASSERT_TRUE(camera->IsStereoEnabled());
    EXPECT_TRUE(Same(vr.GetStereoViewMatrix(camera, 1), camera->GetStereoViewMatrix(1)));
    EXPECT_TRUE(Same(ScriptedVRDevice::EyeProjection(0), camera->GetStereoProjectionMatrix(0)));
    EXPECT_TRUE(Same(Times(ScriptedVRDevice::EyeProjection(1), vr.GetStereoViewMatrix(camera, 1)),
        camera->GetStereoWorldToClipMatrix(1)));

    const Matrix4x4f own = Translation(5, 0, 0);
    camera->SetStereoViewMatrix(0, own);
    camera->SetStereoProjectionMatrix(1, own);
    EXPECT_EQ(1, camera->GetStereoViewMatrixMode());
    EXPECT_TRUE(Same(own, camera->GetStereoViewMatrix(0)));
    EXPECT_TRUE(Same(own, camera->GetStereoProjectionMatrix(1)));
    EXPECT_TRUE(Same(camera->GetStereoProjectionMatrix(1), camera->GetStereoNonJitteredProjectionMatrix(1)));
    camera->SetStereoNonJitteredProjectionMatrix(1, Translation(0, 7, 0));
    EXPECT_TRUE(Same(Translation(0, 7, 0), camera->GetStereoNonJitteredProjectionMatrix(1)));

    // Without the device nothing is asked: the stored entries stay.
    camera->ResetStereoViewMatrices();
    SetVRDevice(nullptr);
    EXPECT_FALSE(camera->IsStereoEnabled());
    EXPECT_TRUE(Same(vr.GetStereoViewMatrix(camera, 1), camera->GetStereoViewMatrix(1)));
    EXPECT_EQ(0, camera->GetStereoRenderingMode());
    SetVRDevice(&vr);
    camera->SetTargetEye(0);
    EXPECT_FALSE(camera->IsStereoEnabled()) << "no target eye";
    camera->SetTargetEye(0);
    camera->SetTargetEye(2);
    EXPECT_EQ((std::vector<std::string>{"detach", "attach"}), vr.calls) << "only changes register";

    // Waking a stereo camera registers it with the device; a camera without a target eye is not.
    vr.calls.clear();
    camera->AwakeFromLoad(1);
    EXPECT_EQ((std::vector<std::string>{"attach"}), vr.calls);
    camera->SetTargetEye(0);
    vr.calls.clear();
    camera->AwakeFromLoad(1);
    EXPECT_TRUE(vr.calls.empty());
    camera->SetTargetEye(3);
}

TEST_F(CameraStereoTest, TheDeviceOwnsTheFieldOfViewOfACameraThatDrawsToIt)
{
    const float before = camera->GetFieldOfView();
    {
        LogCapture log;
        camera->SetFieldOfView(before + 10.0f);
        EXPECT_EQ(before, camera->GetFieldOfView());
        EXPECT_EQ(
            (std::vector<std::string>{
                "Cannot set field of view on camera with name 'Stereo Camera' while VR is "
                "enabled."}),
            log.Messages());
    }
    // Without a target eye, or as a camera of another kind (a probe's capture camera), the camera
    // is its own.
    camera->SetCameraType(kCameraTypeReflection);
    camera->SetFieldOfView(before + 5.0f);
    EXPECT_EQ(before + 5.0f, camera->GetFieldOfView());
    camera->SetCameraType(kCameraTypeGame);
    camera->SetTargetEye(0);
    camera->SetFieldOfView(before + 10.0f);
    EXPECT_EQ(before + 10.0f, camera->GetFieldOfView());
}

TEST_F(CameraStereoTest, TheDevicesSeparationReplacesTheCamerasWhileItDrivesTheEyeViews)
{
    camera->SetStereoSeparation(0.03f);
    EXPECT_FLOAT_EQ(0.03f, camera->GetStereoSeparation()) << "the device reports none";
    vr.deviceSeparation = 0.064f;
    EXPECT_FLOAT_EQ(0.064f, camera->GetStereoSeparation());
    EXPECT_FLOAT_EQ(0.064f, camera->BuildCameraRenderParameters().stereoSeparation) << "what the set-up reads";
    camera->SetStereoViewMatrix(0, Translation(5, 0, 0));
    EXPECT_FLOAT_EQ(0.03f, camera->GetStereoSeparation()) << "explicit eye views";
    camera->ResetStereoViewMatrices();
    camera->SetTargetEye(0);
    EXPECT_FLOAT_EQ(0.03f, camera->GetStereoSeparation()) << "not in stereo";
    camera->SetTargetEye(3);
    EXPECT_FLOAT_EQ(0.064f, camera->GetStereoSeparation());
}

TEST_F(CameraStereoTest, EachEyesNonJitteredViewProjectionBecomesItsPreviousAndEyeProjectionsReplane)
{
    camera->SetNonJitteredViewProjectionMatrix(Translation(3, 0, 0));
    camera->SetStereoNonJitteredViewProjectionMatrix(0, Translation(1, 0, 0));
    camera->SetStereoNonJitteredViewProjectionMatrix(1, Translation(2, 0, 0));
    EXPECT_TRUE(Same(Translation(2, 0, 0), camera->GetNonJitteredStereoViewProjectionMatrix(1)));
    camera->CopyNonJitteredToPreviousViewProjection();
    EXPECT_TRUE(Same(Translation(3, 0, 0), camera->GetPreviousViewProjectionMatrix()));
    EXPECT_TRUE(Same(Translation(1, 0, 0), camera->GetPreviousStereoViewProjectionMatrix(0)));
    EXPECT_TRUE(Same(Translation(2, 0, 0), camera->GetPreviousStereoViewProjectionMatrix(1)));

    // A mono camera keeps its eyes' history.
    camera->SetTargetEye(0);
    camera->SetStereoNonJitteredViewProjectionMatrix(0, Translation(4, 0, 0));
    camera->CopyNonJitteredToPreviousViewProjection();
    EXPECT_TRUE(Same(Translation(1, 0, 0), camera->GetPreviousStereoViewProjectionMatrix(0)));
    camera->SetTargetEye(3);

    // The eye's own projection with the near plane moved and the camera's far plane.
    const float nearPlane = 0.003f, farPlane = camera->GetFarClipPlane();
    Matrix4x4f expected = ScriptedVRDevice::EyeProjection(1);
    expected.Get(2, 2) = -(nearPlane + farPlane) / (farPlane - nearPlane);
    expected.Get(2, 3) = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
    EXPECT_TRUE(Same(expected, camera->GetStereoNonObliqueProjectionMatrix(1, nearPlane)));
}

TEST_F(CameraStereoTest, AddingAStereoCameraStartsEachEyesHistoryAndDropsExplicitNonJitteredProjections)
{
    camera->SetStereoNonJitteredProjectionMatrix(0, Translation(0, 7, 0));
    camera->SetStereoNonJitteredProjectionMatrix(1, Translation(0, 8, 0));
    camera->RemoveFromManager();
    camera->AddToManager();
    for (int eye = 0; eye < 2; ++eye)
    {
        EXPECT_TRUE(Same(ScriptedVRDevice::EyeProjection(eye), camera->GetStereoNonJitteredProjectionMatrix(eye)))
            << eye;
        Matrix4x4f projection = ScriptedVRDevice::EyeProjection(eye);
        GetGfxDevice().CalculateDeviceProjectionMatrix(projection, false, false);
        const Matrix4x4f expected = Times(projection, vr.GetStereoViewMatrix(camera, eye));
        EXPECT_TRUE(Same(expected, camera->GetPreviousStereoViewProjectionMatrix(eye))) << eye;
        EXPECT_TRUE(Same(expected, camera->GetNonJitteredStereoViewProjectionMatrix(eye))) << eye;
    }
    EXPECT_FALSE(
        Same(camera->GetPreviousStereoViewProjectionMatrix(0), camera->GetPreviousStereoViewProjectionMatrix(1)));
}

TEST_F(CameraStereoTest, ADeviceFieldOfViewReplacesTheCamerasUntilItIsReset)
{
    camera->SetTargetEye(0);
    camera->SetFieldOfView(45.0f);
    camera->SetTargetEye(3);
    camera->GetProjectionMatrix();
    vr.deviceFieldOfView = 100.0f;
    EXPECT_EQ(100.0f, camera->GetFieldOfView());
    EXPECT_EQ(45.0f, camera->GetSavedFieldOfView());
    Matrix4x4f expected;
    expected.SetPerspective(100.0f, camera->GetAspect(), camera->GetNearClipPlane(), camera->GetFarClipPlane());
    EXPECT_TRUE(Same(expected, camera->GetProjectionMatrix())) << "the projection uses the device's value";
    // Asking again keeps the camera's own value.
    EXPECT_EQ(100.0f, camera->GetFieldOfView());
    EXPECT_EQ(45.0f, camera->GetSavedFieldOfView());

    // Once the device has gone the camera takes its own value back, once.
    SetVRDevice(nullptr);
    camera->ResetFieldOfView();
    EXPECT_EQ(45.0f, camera->GetFieldOfView());
    EXPECT_EQ(0.0f, camera->GetSavedFieldOfView());
    camera->SetFieldOfView(50.0f);
    camera->ResetFieldOfView();
    EXPECT_EQ(50.0f, camera->GetFieldOfView());
    SetVRDevice(&vr);
}

TEST_F(CameraStereoTest, ExplicitEyeViewsMatchingTheCentreViewAreUpgraded)
{
    const Matrix4x4f& centre = vr.centre;
    // 0.01 radians about y.
    Matrix4x4f turned = Matrix4x4f::identity;
    turned.Get(0, 0) = turned.Get(2, 2) = std::cos(0.01f);
    turned.Get(0, 2) = std::sin(0.01f);
    turned.Get(2, 0) = -std::sin(0.01f);
    struct Case
    {
        const char* what;
        Matrix4x4f left, right;
        bool consistent;
    };
    const Case cases[] = {
        {"half the separation either side", Times(Translation(0.011f, 0, 0), centre),
            Times(Translation(-0.011f, 0, 0), centre), true},
        {"a view rotated by 0.01", Times(turned, centre), centre, false},
        {"an eye a whole separation away", Times(Translation(0.022f, 0, 0), centre), centre, false},
    };
    for (const Case& c : cases)
    {
        camera->SetStereoViewMatrix(0, c.left);
        camera->SetStereoViewMatrix(1, c.right);
        EXPECT_EQ(c.consistent, camera->AreStereoEyesConsistent()) << c.what;
        RecordingEyeRender render;
        camera->RenderStereo(kCameraRenderSetViewport, 0, render);
        EXPECT_EQ(c.consistent ? 2 : 1, camera->GetStereoViewMatrixMode()) << c.what;
        // The eyes render with the views given, whatever the mode.
        ASSERT_FALSE(render.renders.empty()) << c.what;
        EXPECT_TRUE(Same(c.left, render.renders[0].view)) << c.what;
    }
}

TEST_F(CameraStereoTest, CombinedCullingAndSinglePassNeedBothEyesImplicitProjectionsOrNonJitteredOnes)
{
    struct Case
    {
        const char* what;
        int32_t targetEye;
        bool explicitProjection, nonJittered, explicitView, singlePass, disallowed;
        bool combined;
        int mode;
    };
    const Case cases[] = {
        {"both eyes from the device", 3, false, false, false, true, false, true, 1},
        {"explicit projections alone", 3, true, false, false, true, false, false, 0},
        {"explicit projections with non-jittered ones", 3, true, true, false, true, false, true, 1},
        {"explicit eye views", 3, false, false, true, true, false, false, 0},
        {"one eye", 1, false, false, false, true, false, false, 0},
        {"a multi-pass device", 3, false, false, false, false, false, true, 0},
        {"a device that rules single pass out", 3, false, false, false, true, true, false, 0},
    };
    for (const Case& c : cases)
    {
        GameObject& go = CreateGameObject("Case Camera", "Transform", "Camera", nullptr);
        Camera& cam = *go.QueryComponent<Camera>();
        cam.SetTargetEye(c.targetEye);
        if (c.explicitProjection)
            for (int eye = 0; eye < 2; ++eye)
                cam.SetStereoProjectionMatrix(eye, ScriptedVRDevice::EyeProjection(eye));
        if (c.nonJittered)
            for (int eye = 0; eye < 2; ++eye)
                cam.SetStereoNonJitteredProjectionMatrix(eye, ScriptedVRDevice::EyeProjection(eye));
        if (c.explicitView)
            cam.SetStereoViewMatrix(0, vr.centre);
        vr.singlePass = c.singlePass;
        vr.disallowed = c.disallowed;
        EXPECT_EQ(c.combined, cam.CanUseCombinedStereoCulling()) << c.what;
        EXPECT_EQ(c.mode, cam.GetStereoRenderingMode()) << c.what;
        DestroyObjectHighLevel(&go);
    }
    vr.singlePass = true;
    vr.disallowed = false;
    vr.mode = 4;
    EXPECT_EQ(0, camera->GetStereoRenderingMode()) << "an unknown device mode renders per eye";
}

TEST_F(CameraStereoTest, RenderStereoCullsAndRendersOncePerPassAndPutsTheCameraBack)
{
    const Rectf viewport(0.1f, 0.2f, 0.5f, 0.6f);
    camera->SetNormalizedViewportRect(viewport);
    const Matrix4x4f combinedCulling = Times(ScriptedVRDevice::EyeProjection(2), vr.centre);
    struct Case
    {
        const char* what;
        int32_t targetEye;
        bool explicitProjections;
        std::vector<std::string> calls;
        std::vector<uint32_t> flags;
        std::vector<int> eyes;  // whose matrices each render has; -1: the combined cull's results
    };
    const Case cases[] = {
        {"single pass, double-wide", 3, false, {"begin combined", "eye 0", "end 0"}, {0x4 | 0x2}, {0}},
        {"left eye only: one eye, one pass, never single pass", 1, false, {"begin separate", "eye 0", "end 0"}, {0x4},
            {0}},
        {"separate culls for explicit projections", 3, true, {"begin separate", "eye 0", "end 0", "eye 1", "end 1"},
            {0x4, 0x4}, {0, 1}},
    };
    for (const Case& c : cases)
    {
        camera->SetTargetEye(c.targetEye);
        vr.calls.clear();
        camera->ResetStereoProjectionMatrices();
        if (c.explicitProjections)
            for (int eye = 0; eye < 2; ++eye)
                camera->SetStereoProjectionMatrix(eye, ScriptedVRDevice::EyeProjection(eye));
        RecordingEyeRender render;
        camera->RenderStereo(kCameraRenderSetViewport, 0, render);
        EXPECT_EQ(c.calls, vr.calls) << c.what;
        ASSERT_EQ(c.flags.size(), render.renders.size()) << c.what;
        for (size_t i = 0; i < render.renders.size(); ++i)
        {
            const EyeRender& r = render.renders[i];
            const int eye = c.eyes[i];
            EXPECT_EQ(c.flags[i], r.flags) << c.what;
            EXPECT_TRUE(Same(vr.GetStereoViewMatrix(camera, eye), r.view)) << c.what << " eye " << eye;
            EXPECT_TRUE(Same(ScriptedVRDevice::EyeProjection(eye), r.projection)) << c.what << " eye " << eye;
            const Matrix4x4f culled = c.calls[0] == "begin combined"
                ? combinedCulling
                : Times(ScriptedVRDevice::EyeProjection(eye), vr.GetStereoViewMatrix(camera, eye));
            EXPECT_TRUE(Same(culled, r.culling)) << c.what << " eye " << eye;
        }
        if (render.renders.size() == 2)
        {
            EXPECT_NE(render.renders[0].results, render.renders[1].results) << "each eye its own cull";
        }
        EXPECT_FALSE(camera->IsRenderingStereoEyes());
        const Rectf after = camera->GetNormalizedViewportRect();
        EXPECT_TRUE(after.x == viewport.x && after.width == viewport.width) << c.what;
        EXPECT_TRUE(camera->GetImplicitAspect()) << c.what;
        EXPECT_TRUE(Same(vr.centre, camera->GetWorldToCameraMatrix())) << "the camera's own view is back";
    }
}

namespace
{
    RenderTexture* MakeFurtherViewTexture()
    {
        RenderTexture* rt = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        rt->AwakeFromLoad(4);
        rt->SetWidth(32);
        rt->SetHeight(32);
        return rt;
    }
}

// After the eyes, each further view the device has a texture for renders with the device's matrices
// for that view and a cull of its own; none without the device's further passes.
TEST_F(CameraStereoTest, FurtherViewsRenderAfterTheEyesWithTheirOwnMatricesAndCulls)
{
    RenderTexture* textures[2] = {MakeFurtherViewTexture(), MakeFurtherViewTexture()};
    struct Case
    {
        bool extraPasses;
        int textureCount;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {false, 2, {"begin combined", "eye 0", "end 0"}},
        {true, 0, {"begin combined", "eye 0", "end 0"}},
        {true, 1, {"begin combined", "eye 0", "end 0", "eye 2", "end 2"}},
        {true, 2, {"begin combined", "eye 0", "end 0", "eye 2", "end 2", "eye 3", "end 3"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.calls.size());
        vr.extraPasses = c.extraPasses;
        vr.furtherViews.assign(textures, textures + c.textureCount);
        vr.calls.clear();
        RecordingEyeRender render;
        camera->RenderStereo(kCameraRenderSetViewport, 0, render);
        EXPECT_EQ(c.calls, vr.calls);
        const size_t views = c.extraPasses ? size_t(c.textureCount) : 0;
        ASSERT_EQ(1 + views, render.renders.size());
        for (size_t i = 1; i < render.renders.size(); ++i)
        {
            const int view = int(i) + 1;
            const EyeRender& r = render.renders[i];
            EXPECT_EQ(uint32_t(kCameraRenderSetViewport), r.flags) << "a further view is drawn alone";
            EXPECT_TRUE(Same(vr.GetStereoViewMatrix(camera, view), r.view)) << view;
            EXPECT_TRUE(Same(ScriptedVRDevice::EyeProjection(view), r.projection)) << view;
            EXPECT_TRUE(
                Same(Times(ScriptedVRDevice::EyeProjection(view), vr.GetStereoViewMatrix(camera, view)), r.culling))
                << view;
            EXPECT_NE(render.renders[0].results, r.results) << "culled on its own";
        }
        EXPECT_TRUE(Same(vr.centre, camera->GetWorldToCameraMatrix())) << "the camera's own view is back";
    }
    vr.furtherViews.clear();
    for (RenderTexture* rt : textures)
        Object::DestroyObject(rt);
}

TEST_F(CameraStereoTest, StereoTargetsSetTheModeKeywordAndEachEyesMatricesAndViewport)
{
    ScopedRecordingGfxDevice recording;
    GfxDevice& device = recording.Device();
    ShaderPassContext context;
    struct Case
    {
        uint32_t flags;
        int mode, keyword;
    };
    for (const Case& c : {Case{0x2, 1, kSinglePassStereoKeyword}, Case{0x100, 2, kStereoInstancingKeyword},
             Case{0x200, 3, kStereoMultiviewKeyword}})
    {
        ASSERT_TRUE(camera->EnableStereoTarget(device, context, c.flags | 0x4));
        EXPECT_EQ(c.mode, device.GetSinglePassStereo());
        EXPECT_TRUE(context.keywords.IsEnabled(c.keyword));
        camera->DisableStereoTarget(device, context, c.flags | 0x4);
        EXPECT_EQ(0, device.GetSinglePassStereo());
        EXPECT_FALSE(context.keywords.IsEnabled(c.keyword));
    }
    EXPECT_FALSE(camera->EnableStereoTarget(device, context, 0x4)) << "no stereo flag";

    // Each eye's matrices, and its half of the 64 x 32 screen at the device's render scale of 0.5.
    camera->SetupStereoTarget(device, context, 0x2, true);
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1, 1, -1));
    for (int eye = 0; eye < 2; ++eye)
    {
        const StereoscopicEye which = StereoscopicEye(eye);
        const Matrix4x4f projection = ScriptedVRDevice::EyeProjection(eye);
        const Matrix4x4f view = vr.GetStereoViewMatrix(camera, eye);
        Matrix4x4f got, inverseProjection, cameraToWorld;
        InvertMatrix4x4Full(projection, inverseProjection);
        InvertMatrix4x4Full(Times(flipZ, view), cameraToWorld);
        const struct
        {
            int kind;
            Matrix4x4f expected;
        } kinds[] = {{kStereoMatrixProjection, projection}, {kStereoMatrixView, view},
            {kStereoMatrixKind16, projection}, {kStereoMatrixKind17, inverseProjection},
            {kStereoMatrixKind4, Times(flipZ, view)}, {kStereoMatrixCameraToWorld, cameraToWorld}};
        for (const auto& k : kinds)
        {
            device.GetStereoMatrix(which, k.kind, got);
            EXPECT_TRUE(Same(k.expected, got)) << "eye " << eye << " kind " << k.kind;
        }
        const RectInt v = device.GetStereoSupport().GetEyeViewport(eye);
        EXPECT_EQ(eye * 32, v.x);
        EXPECT_EQ(64, v.width) << "32 pixels at render scale 0.5";
        EXPECT_EQ(64, v.height);
    }
    camera->DisableStereoTarget(device, context, 0x2);
}

namespace
{
    struct StereoDuringOpaque
    {
        int singlePass = -1;
        bool keyword = false;
        int renders = 0;
        std::vector<RenderTexture*> targets;  // where each pass draws its opaque objects
    };
    StereoDuringOpaque s_StereoDuringOpaque;

    void RecordStereoDuringOpaque(Camera& camera, int event, ShaderPassContext& context)
    {
        if (event != kCameraEventAfterForwardOpaque)
            return;
        s_StereoDuringOpaque.singlePass = GetGfxDevice().GetSinglePassStereo();
        s_StereoDuringOpaque.keyword = context.keywords.IsEnabled(kSinglePassStereoKeyword);
        s_StereoDuringOpaque.targets.push_back(camera.GetCurrentTargetTexture());
        ++s_StereoDuringOpaque.renders;
    }
}

TEST_F(CameraStereoTest, TheFramesCameraLoopRendersAStereoCameraInOnePassWithSinglePassStereoAroundItsRenderLoop)
{
    ScopedRecordingGfxDevice recording;
    s_StereoDuringOpaque = StereoDuringOpaque();
    Camera::SetRenderEventExecutor(&RecordStereoDuringOpaque);
    GetRenderManager().RenderCameras(0);
    Camera::SetRenderEventExecutor(nullptr);
    EXPECT_EQ((std::vector<std::string>{"begin combined", "eye 0", "end 0", "hand over"}), vr.calls);
    EXPECT_EQ(1, s_StereoDuringOpaque.renders);
    EXPECT_EQ(1, s_StereoDuringOpaque.singlePass);
    EXPECT_TRUE(s_StereoDuringOpaque.keyword);
    EXPECT_EQ(0, recording.Device().GetSinglePassStereo()) << "single pass ends with the render loop";
    EXPECT_FALSE(GetGlobalPassContext().keywords.IsEnabled(kSinglePassStereoKeyword));
}

// Through the frame's camera loop the eyes draw into the stack's stereo intermediate, then a further
// view into its own texture, without single-pass stereo; the intermediate goes to the device last.
TEST_F(CameraStereoTest, TheFramesCameraLoopDrawsAFurtherViewIntoItsOwnTextureAfterTheEyes)
{
    ScopedRecordingGfxDevice recording;
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    RenderTexture* spectator = MakeFurtherViewTexture();
    vr.extraPasses = true;
    vr.furtherViews = {spectator};
    s_StereoDuringOpaque = StereoDuringOpaque();
    Camera::SetRenderEventExecutor(&RecordStereoDuringOpaque);
    GetRenderManager().RenderCameras(0);
    Camera::SetRenderEventExecutor(nullptr);
    EXPECT_EQ((std::vector<std::string>{"begin combined", "eye 0", "end 0", "eye 2", "end 2", "hand over"}), vr.calls);
    ASSERT_EQ(2u, s_StereoDuringOpaque.targets.size());
    EXPECT_NE(nullptr, s_StereoDuringOpaque.targets[0]);
    EXPECT_NE(spectator, s_StereoDuringOpaque.targets[0]) << "the eyes draw into the stereo intermediate";
    EXPECT_EQ(spectator, s_StereoDuringOpaque.targets[1]);
    EXPECT_EQ(0, s_StereoDuringOpaque.singlePass) << "the further view is drawn alone";
    vr.furtherViews.clear();
    Object::DestroyObject(spectator);
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(blit);
}

// The device calls of a stereo frame: both eyes active and the stack's stereo intermediate cleared,
// then single pass around the render loop with each eye's half as its viewport (placed again when
// the loop activates the target), again around the halo and lens-flare step, and the whole intermediate again for the copy to the eyes, then once more around the GUI layer step; one pass per eye clears and draws each eye in turn.
// After the eyes the stack hands its intermediate to the VR device.
TEST_F(CameraStereoTest, AStereoFramesDeviceCallsFollowTheEyesInOrder)
{
    ScopedRecordingGfxDevice recording;
    // The stack's stereo intermediate is copied out to the eyes with the blit shader.
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    const std::string clear = "Clear(7,0.192157,0.301961,0.47451,0,1,0)";
    const std::string viewport = "SetViewport(0,0,64,32)";
    for (bool singlePass : {true, false})
    {
        SCOPED_TRACE(singlePass);
        vr.singlePass = singlePass;
        vr.calls.clear();
        recording->ClearCalls();
        GetRenderManager().RenderCameras(0);
        std::vector<std::string> stereo;
        for (const std::string& call : recording->Calls())
            for (const char* name :
                {"SetSinglePassStereo", "SetStereoActiveEye", "SetStereoViewport", "Clear", "SetViewport"})
                if (call.rfind(name, 0) == 0 && (call.size() == std::strlen(name) || call[std::strlen(name)] == '(') &&
                    (stereo.empty() || stereo.back() != call))
                    stereo.push_back(call);
        const std::vector<std::string> expected = singlePass
            ? std::vector<std::string>{"SetStereoActiveEye(3)", viewport, clear, "SetSinglePassStereo(1)",
                  "SetStereoViewport(0,0,0,32,32)", "SetStereoViewport(1,32,0,32,32)", viewport,
                  "SetStereoViewport(0,0,0,32,32)", "SetStereoViewport(1,32,0,32,32)", viewport,
                  "SetSinglePassStereo(0)", "SetSinglePassStereo(1)", "SetStereoViewport(0,0,0,32,32)",
                  "SetStereoViewport(1,32,0,32,32)", "SetSinglePassStereo(0)", viewport, "SetSinglePassStereo(1)",
                  "SetStereoViewport(0,0,0,32,32)", "SetStereoViewport(1,32,0,32,32)", "SetSinglePassStereo(0)",
                  viewport}
            : std::vector<std::string>{viewport, clear, viewport, clear, viewport};
        EXPECT_EQ(expected, stereo);
        const std::vector<std::string> eyes = singlePass
            ? std::vector<std::string>{"begin combined", "eye 0", "end 0", "hand over"}
            : std::vector<std::string>{"begin combined", "eye 0", "end 0", "eye 1", "end 1", "hand over"};
        EXPECT_EQ(eyes, vr.calls);
    }
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(blit);
}

// In single pass the sky takes each eye's projection made infinite (near x 0.01, far at infinity) with
// the eye's view; a device that does not draw the sky per eye keeps the eyes' matrices.
TEST_F(CameraStereoTest, TheSkyInSinglePassTakesEachEyesInfiniteProjectionUnlessTheDeviceKeepsTheEyes)
{
    ScopedRecordingGfxDevice recording;
    GfxDevice& device = recording.Device();
    Material* material = ObjectModelTests::NewTestObject<Material>();
    device.SetSinglePassStereo(1);
    for (bool perEye : {true, false})
    {
        SCOPED_TRACE(perEye);
        vr.skyPerEye = perEye;
        for (int eye = 0; eye < 2; ++eye)
            device.SetStereoMatrix(StereoscopicEye(eye), kStereoMatrixProjection, ScriptedVRDevice::EyeProjection(eye));
        DrawSkybox(material, *camera);
        for (int eye = 0; eye < 2; ++eye)
        {
            Matrix4x4f expected = ScriptedVRDevice::EyeProjection(eye);
            if (perEye)
            {
                const float nearPlane = camera->GetNearClipPlane() * 0.01f;
                expected.Get(2, 2) = -1.0f;
                expected.Get(2, 3) = -2.0f * nearPlane;
                expected.Get(3, 2) = -1.0f;
            }
            Matrix4x4f projection, view;
            device.GetStereoMatrix(StereoscopicEye(eye), kStereoMatrixProjection, projection);
            EXPECT_TRUE(Same(expected, projection)) << "eye " << eye;
            if (perEye)
            {
                device.GetStereoMatrix(StereoscopicEye(eye), kStereoMatrixView, view);
                EXPECT_TRUE(Same(vr.GetStereoViewMatrix(camera, eye), view)) << "eye " << eye;
            }
        }
    }
    device.SetSinglePassStereo(0);
    Object::DestroyObject(material);
}

// A deferred light's full-screen quad in single pass: each active eye draws it alone (the eyes'
// rays come from their own frustums: the OpenGL ES stereo goldens show them), under the
// orthographic projection of its viewport; the eyes' matrices and the active eyes come back
// afterwards.
TEST_F(CameraStereoTest, InSinglePassAFullScreenQuadIsDrawnByEachActiveEyeAlone)
{
    ScopedRecordingGfxDevice recording;
    GfxDevice& device = recording.Device();
    device.SetSinglePassStereo(1);
    const Matrix4x4f eyeView[2] = {Translation(0.5f, 0, 0), Translation(-0.5f, 0, 0)};
    for (int eye = 0; eye < 2; ++eye)
    {
        device.SetStereoMatrix(StereoscopicEye(eye), kStereoMatrixProjection, ScriptedVRDevice::EyeProjection(eye));
        device.SetStereoMatrix(StereoscopicEye(eye), kStereoMatrixView, eyeView[eye]);
    }
    struct Case
    {
        int activeEyes;
        std::vector<std::string> order;
    };
    for (const Case& c :
        {Case{3, {"SetStereoActiveEye(1)", "quad", "SetStereoActiveEye(2)", "quad", "SetStereoActiveEye(3)"}},
            Case{2, {"SetStereoActiveEye(2)", "quad", "SetStereoActiveEye(2)"}}})
    {
        SCOPED_TRACE(c.activeEyes);
        device.SetStereoActiveEye(c.activeEyes);
        recording->ClearCalls();
        const float left[4] = {0.0f, 0.0f, 1.0f, 1.0f}, right[4] = {0.25f, 0.5f, 0.5f, 0.5f};
        DrawFullScreenQuadAtDepth(device, *camera, 1u, left, 0.5f, right);
        std::vector<std::string> order;
        for (const std::string& call : recording->Calls())
            if (call.rfind("SetStereoActiveEye", 0) == 0)
                order.push_back(call);
            else if (call.rfind("EndBufferWrite", 0) == 0 && order.back() != "quad")
                order.push_back("quad");
        EXPECT_EQ(c.order, order);
        for (int eye = 0; eye < 2; ++eye)
        {
            Matrix4x4f projection, view;
            device.GetStereoMatrix(StereoscopicEye(eye), kStereoMatrixProjection, projection);
            device.GetStereoMatrix(StereoscopicEye(eye), kStereoMatrixView, view);
            EXPECT_TRUE(Same(ScriptedVRDevice::EyeProjection(eye), projection)) << "eye " << eye;
            EXPECT_TRUE(Same(eyeView[eye], view)) << "eye " << eye;
        }
    }
    device.SetSinglePassStereo(0);
}

namespace
{
    // What the transparent geometry starts from after something between it and the opaque pass moved
    // the eyes' (or, one pass per eye, the device's) matrices.
    struct MatricesBeforeTransparent
    {
        Matrix4x4f view[2], projection[2], monoProjection;
    };
    MatricesBeforeTransparent s_BeforeTransparent;

    void ScribbleAfterOpaqueAndRecordBeforeTransparent(Camera&, int event, ShaderPassContext&)
    {
        GfxDevice& device = GetGfxDevice();
        Matrix4x4f scribble;
        scribble.SetScale(Vector3f(3.0f, 3.0f, 3.0f));
        if (event == kCameraEventAfterForwardOpaque)
        {
            for (int eye = 0; eye < 2; ++eye)
            {
                device.SetStereoMatrix(StereoscopicEye(eye), kStereoMatrixView, scribble);
                device.SetStereoMatrix(StereoscopicEye(eye), kStereoMatrixProjection, scribble);
            }
            device.SetProjectionMatrix(scribble);
        }
        if (event != kCameraEventBeforeForwardAlpha)
            return;
        for (int eye = 0; eye < 2; ++eye)
        {
            device.GetStereoMatrix(StereoscopicEye(eye), kStereoMatrixView, s_BeforeTransparent.view[eye]);
            device.GetStereoMatrix(StereoscopicEye(eye), kStereoMatrixProjection, s_BeforeTransparent.projection[eye]);
        }
        s_BeforeTransparent.monoProjection = device.GetProjectionMatrix();
    }
}

// The transparent geometry starts from the camera's matrices again: in single pass each eye's view
// and non-jittered projection (the explicit one when set), one pass per eye the camera's non-jittered
// projection, which is the eye's explicit one only while that eye renders.
TEST_F(CameraStereoTest, TransparentGeometryStartsFromEachEyesNonJitteredMatrices)
{
    ScopedRecordingGfxDevice recording;
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    Matrix4x4f nonJittered[2];
    for (int eye = 0; eye < 2; ++eye)
        nonJittered[eye].SetPerspective(40.0f + 5.0f * float(eye), 1.0f, 0.3f, 100.0f);
    Camera::SetRenderEventExecutor(&ScribbleAfterOpaqueAndRecordBeforeTransparent);
    for (bool explicitNonJittered : {false, true})
    {
        if (explicitNonJittered)
            for (int eye = 0; eye < 2; ++eye)
                camera->SetStereoNonJitteredProjectionMatrix(eye, nonJittered[eye]);
        for (bool singlePass : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "explicit " << explicitNonJittered << " single pass " << singlePass);
            vr.singlePass = singlePass;
            s_BeforeTransparent = MatricesBeforeTransparent();
            GetRenderManager().RenderCameras(0);
            const Matrix4x4f lastEye = explicitNonJittered ? nonJittered[1] : ScriptedVRDevice::EyeProjection(1);
            if (singlePass)
                for (int eye = 0; eye < 2; ++eye)
                {
                    const Matrix4x4f projection = explicitNonJittered
                        ? nonJittered[eye]
                        : ScriptedVRDevice::EyeProjection(eye);
                    EXPECT_TRUE(Same(vr.GetStereoViewMatrix(camera, eye), s_BeforeTransparent.view[eye])) << eye;
                    EXPECT_TRUE(Same(projection, s_BeforeTransparent.projection[eye])) << eye;
                }
            else
                EXPECT_TRUE(Same(lastEye, s_BeforeTransparent.monoProjection)) << "the last eye's";
            EXPECT_TRUE(Same(camera->GetProjectionMatrix(), camera->GetNonJitteredProjectionMatrix()))
                << "the eyes' non-jittered projection ends with them";
        }
    }
    Camera::SetRenderEventExecutor(nullptr);
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(blit);
}

namespace
{
    // The depth texture's pass as the camera's depth event sees it.
    struct DepthPass
    {
        int singlePass;
        bool keyword;
        int width, height, slices;
        RectInt rightEye;
    };
    std::vector<DepthPass> s_DepthPasses;

    void RecordDepthPass(Camera& camera, int event, ShaderPassContext& context)
    {
        if (event != kCameraEventBeforeDepthTexture)
            return;
        GfxDevice& device = GetGfxDevice();
        const RenderTexture* depth = camera.GetCameraTexture(kCameraTextureDepth);
        s_DepthPasses.push_back(DepthPass{device.GetSinglePassStereo(),
            context.keywords.IsEnabled(kSinglePassStereoKeyword), depth != nullptr ? depth->GetWidth() : 0,
            depth != nullptr ? depth->GetHeight() : 0, depth != nullptr ? depth->GetVolumeDepth() : 0,
            device.GetStereoSupport().GetEyeViewport(1)});
    }
}

// A stereo camera's depth texture is the eye textures' size within its viewport (a slice per eye for
// array eye textures) and, in single pass, draws both eyes at once into their halves.
TEST_F(CameraStereoTest, TheDepthTextureDrawsBothEyesInSinglePassAtTheEyeTexturesSize)
{
    ScopedRecordingGfxDevice recording;
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    GetGraphicsCaps().hasDepthTextures = true;
    GetGraphicsCaps().shaderCaps |= 1u << 10;  // array textures
    camera->SetDepthTextureMode(kDepthTexDepthBit);
    Camera::SetRenderEventExecutor(&RecordDepthPass);
    struct Case
    {
        bool singlePass;
        float viewportWidth;
        int32_t dimension;
        std::vector<int> singlePassOfPasses;
        int width, slices;
    };
    for (const Case& c : {Case{true, 1.0f, kTexDim2D, {1}, 64, 1}, Case{false, 1.0f, kTexDim2D, {0, 0}, 64, 1},
             Case{true, 0.5f, kTexDim2D, {1}, 32, 1}, Case{false, 1.0f, kTexDim2DArray, {0, 0}, 64, 2}})
    {
        SCOPED_TRACE(testing::Message()
            << "single pass " << c.singlePass << " viewport width " << c.viewportWidth << " dimension " << c.dimension);
        vr.singlePass = c.singlePass;
        vr.eyeDimension = c.dimension;
        camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, c.viewportWidth, 1.0f));
        s_DepthPasses.clear();
        GetRenderManager().RenderCameras(0);
        std::vector<int> singlePassOfPasses;
        for (const DepthPass& pass : s_DepthPasses)
        {
            singlePassOfPasses.push_back(pass.singlePass);
            EXPECT_EQ(pass.singlePass != 0, pass.keyword);
            EXPECT_EQ(c.width, pass.width);
            EXPECT_EQ(32, pass.height);
            EXPECT_EQ(c.slices, pass.slices);
            if (pass.singlePass != 0 && c.viewportWidth == 1.0f)
            {
                EXPECT_EQ(RectInt(32, 0, 32, 32), pass.rightEye) << "the right half";
            }
        }
        EXPECT_EQ(c.singlePassOfPasses, singlePassOfPasses);
        EXPECT_EQ(0, recording.Device().GetSinglePassStereo());
    }
    Camera::SetRenderEventExecutor(nullptr);
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(blit);
}

namespace
{
    int s_WorldDepthFormat = -1;
    void RecordWorldDepthFormat(Camera& camera, int event, ShaderPassContext&)
    {
        if (event == kCameraEventAfterDepthNormalsTexture && camera.GetODSWorldTexture() != nullptr)
            s_WorldDepthFormat = camera.GetODSWorldTexture()->GetDepthFormat();
    }
}

// With a VR device the world-position texture of a stereo panorama face takes the device's
// eye-texture depth format.
TEST_F(CameraStereoTest, TheWorldPositionTextureTakesTheVRDevicesDepthFormat)
{
    ScopedRecordingGfxDevice recording;
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    Shader* world = MakeODSWorldTextureShader().CreateShader();
    GetGraphicsCaps().formatUsage[52] |= (1u << kUsageRender) | (1u << kUsageSample);
    ShaderPassContext& context = GetGlobalPassContext();
    context.keywords.Enable(kStereoPanoramaKeyword);
    Camera::SetRenderEventExecutor(&RecordWorldDepthFormat);
    for (int32_t format : {0, 1})
    {
        vr.eyeDepthFormat = format;
        s_WorldDepthFormat = -1;
        GetRenderManager().RenderCameras(0);
        EXPECT_EQ(format, s_WorldDepthFormat);
    }
    Camera::SetRenderEventExecutor(nullptr);
    context.keywords.Disable(kStereoPanoramaKeyword);
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(world);
    Object::DestroyObject(blit);
}

// The camera's set-up writes its inverse projection, world-to-camera and camera-to-world matrices
// (and the camera's position) into the stereo globals' default view; in a stereo panorama face it
// gives half the eye separation, negative for the left eye.
TEST_F(CameraStereoTest, CameraSetUpFillsTheStereoDefaultViewAndAPanoramaFacesHalfSeparation)
{
    ScopedRecordingGfxDevice recording;
    GfxDevice& device = recording.Device();
    camera->SetStereoSeparation(0.064f);
    const CameraRenderParameters parameters = camera->BuildCameraRenderParameters();
    camera->SetupCameraForRender(parameters, 0);
    Matrix4x4f flipZ, inverseProjection, cameraToWorld;
    flipZ.SetScale(Vector3f(1, 1, -1));
    const Matrix4x4f worldToCamera = Times(flipZ, parameters.worldToCamera);
    InvertMatrix4x4Full(worldToCamera, cameraToWorld);
    InvertMatrix4x4Full(parameters.projection, inverseProjection);
    const StereoConstantImage& image = device.GetStereoSupport().GetImage(0);
    const auto matrixAt = [&image](uint32_t offset) {
        Matrix4x4f m;
        std::memcpy(m.m_Data, image.bytes + offset, 64);
        return m;
    };
    EXPECT_TRUE(Same(inverseProjection, matrixAt(kStereoImageKind17)));
    EXPECT_TRUE(Same(worldToCamera, matrixAt(kStereoImageKind4)));
    EXPECT_TRUE(Same(cameraToWorld, matrixAt(kStereoImageCameraToWorld)));
    float position[4];
    std::memcpy(position, image.bytes + kStereoImageCameraPosition, 16);
    EXPECT_FLOAT_EQ(1.0f, position[0]);
    EXPECT_FLOAT_EQ(2.0f, position[1]);
    EXPECT_FLOAT_EQ(3.0f, position[2]);

    int eyeIndex = -1, half = -1;
    ASSERT_TRUE(FindBuiltinVector("ludex_StereoEyeIndex", &eyeIndex));
    ASSERT_TRUE(FindBuiltinVector("ludex_HalfStereoSeparation", &half));
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    ShaderPassContext& context = GetGlobalPassContext();
    context.keywords.Enable(kStereoPanoramaKeyword);
    for (float eye : {0.0f, 1.0f})
    {
        values.SetVectorParam(eyeIndex, Vector4f(eye, 0, 0, 0));
        camera->SetupCameraForRender(parameters, 0);
        EXPECT_FLOAT_EQ(eye == 0.0f ? -0.032f : 0.032f, values.GetVectorParam(half).x) << eye;
    }
    context.keywords.Disable(kStereoPanoramaKeyword);
}

namespace
{
    // How the camera draws each cube-map face, seen at its last event.
    struct CubeFace
    {
        bool stereo;
        int32_t type;
        bool eyes;
        int singlePass;
        bool operator==(const CubeFace& o) const
        {
            return stereo == o.stereo && type == o.type && eyes == o.eyes && singlePass == o.singlePass;
        }
    };
    std::vector<CubeFace> s_CubeFaces;
    void RecordCubeFace(Camera& camera, int event, ShaderPassContext&)
    {
        if (event == kCameraEventAfterEverything)
            s_CubeFaces.push_back(CubeFace{camera.IsStereoEnabled(), camera.GetCameraType(),
                camera.IsRenderingStereoEyes(), GetGfxDevice().GetSinglePassStereo()});
    }

    RenderTexture* s_CubeTarget = nullptr;
    bool s_InCube = false;
    bool s_EyesAroundCube[2] = {false, false};
    // A script's OnPreCull renders a cube map once.
    void RenderCubeOnPreCull(const char* method, Camera& camera)
    {
        if (std::string(method) != "FireOnPreCull" || s_InCube)
            return;
        s_InCube = true;
        s_EyesAroundCube[0] = camera.IsRenderingStereoEyes();
        camera.RenderToCubemap(s_CubeTarget, 1);
        s_EyesAroundCube[1] = camera.IsRenderingStereoEyes();
    }
}

// A camera that still draws in stereo renders cube-map faces as a mono game camera: a VR camera
// outside play, and a camera rendering a cube map from its OnPreCull inside its eye loop; each is
// what it was again afterwards. Off-screen cameras render without the eye loop.
TEST_F(CameraStereoTest, CubeMapFacesAndOffScreenFramesOfAStereoCameraAreDrawnMono)
{
    ScopedRecordingGfxDevice recording;
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    RenderTexture* cube = MakeFurtherViewTexture();
    cube->SetDimension(kTexDimCUBE);
    RenderTexture* target = MakeFurtherViewTexture();
    s_CubeTarget = cube;
    Camera::SetRenderEventExecutor(&RecordCubeFace);
    const CubeFace mono{false, kCameraTypeGame, false, 0};

    camera->SetCameraType(kCameraTypeVR);
    camera->SetTargetTexture(target->GetInstanceID());
    SetWorldPlayingThisFrame(false);
    ASSERT_TRUE(camera->IsStereoEnabled()) << "a VR camera outside play draws in stereo into its target";
    s_CubeFaces.clear();
    ASSERT_TRUE(camera->RenderToCubemap(cube, 3));
    EXPECT_EQ((std::vector<CubeFace>{mono, mono}), s_CubeFaces);
    EXPECT_EQ(kCameraTypeVR, camera->GetCameraType());
    EXPECT_TRUE(camera->IsStereoEnabled());
    vr.calls.clear();
    s_CubeFaces.clear();
    GetRenderManager().RenderOffscreenCameras();
    // The stereo stack still hands its frame over.
    EXPECT_EQ(std::vector<std::string>{"hand over"}, vr.calls) << "no eye loop for an off-screen camera";
    EXPECT_EQ(1u, s_CubeFaces.size());
    SetWorldPlayingThisFrame(true);
    camera->SetTargetTexture(0);
    camera->SetCameraType(kCameraTypeGame);

    s_CubeFaces.clear();
    s_InCube = false;
    Camera::SetScriptEventHook(&RenderCubeOnPreCull);
    RecordingEyeRender render;
    camera->RenderStereo(kCameraRenderSetViewport, 0, render);
    Camera::SetScriptEventHook(nullptr);
    EXPECT_TRUE(s_InCube);
    EXPECT_TRUE(s_EyesAroundCube[0]) << "inside the eye loop";
    EXPECT_EQ((std::vector<CubeFace>{mono}), s_CubeFaces);
    EXPECT_TRUE(s_EyesAroundCube[1]) << "still inside the eye loop after the cube map";

    Camera::SetRenderEventExecutor(nullptr);
    s_CubeTarget = nullptr;
    GetRenderBufferManager().CleanupAll();
    Object::DestroyObject(cube);
    Object::DestroyObject(target);
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(blit);
}

// Instanced and multiview stereo activate every slice of the camera's target; the other modes slice 0.
TEST_F(CameraStereoTest, ActivatingTheTargetTakesAllSlicesForInstancedAndMultiviewStereo)
{
    const struct
    {
        int32_t mode;
        int32_t slice;
    } cases[] = {{0, 0}, {1, 0}, {2, -1}, {3, -1}};
    for (const auto& c : cases)
    {
        vr.mode = c.mode;
        vr.singlePass = c.mode != 0;
        ASSERT_EQ(c.mode, camera->GetStereoRenderingMode());
        camera->ActivateCameraTarget();
        EXPECT_EQ(c.slice, GetGfxDevice().GetRenderStateWords().activeDepthSlice) << c.mode;
    }
    RenderTexture::SetActive(nullptr);
}
