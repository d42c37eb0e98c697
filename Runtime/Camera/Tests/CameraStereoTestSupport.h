// The stereo camera tests' fixture: matrix helpers, a scripted VR device answering eye matrices and settings,
// a small screen, an eye-render recorder and a camera drawing to the device.
#pragma once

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

namespace CameraStereoTests
{
    inline Matrix4x4f Translation(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetTranslate(Vector3f(x, y, z));
        return m;
    }
    // Returns a * b, so b acts first on a column vector: Times(projection, view) takes a world
    // point through the view and then the projection. Swapping the arguments gives a different
    // matrix.
    inline Matrix4x4f Times(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        Matrix4x4f out;
        MultiplyMatrices4x4(a, b, out);
        return out;
    }
    // Compares all sixteen elements with an absolute tolerance of 1e-5. That is far below the
    // 0.011 between an eye view and the centre view, so a left eye passed off as the centre or the
    // right eye still fails.
    inline bool Same(const Matrix4x4f& a, const Matrix4x4f& b)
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
            // The offset is applied after the centre view, so it is measured along the camera's
            // own x axis wherever the camera stands. Eye 0 moves the world by +0.011 and eye 1 by
            // -0.011, which puts the eyes 0.022 apart; eye 2 is the centre view itself.
            return eye == 2 ? centre : Times(Translation(eye == 0 ? 0.011f : -0.011f, 0, 0), centre);
        }
        Matrix4x4f GetStereoProjectionMatrix(Camera*, int32_t eye) override { return EyeProjection(eye); }
        VRDeviceResultPair GetStereoCullingParameters(Camera*, Matrix4x4f* matrices, float*) override
        {
            // View first, projection second. The combined cull is therefore expected to use
            // EyeProjection(2) * centre, a matrix that neither eye has, which lets a test tell it
            // from a cull made for one eye.
            matrices[0] = centre;
            matrices[1] = EyeProjection(2);
            return VRDeviceResultPair();
        }
        VRDeviceResultPair BeginStereoCamera(Camera*, bool combined) override
        {
            // The list is inherited and shared with the eye begin and end entries the tests
            // expect, so one comparison checks both which calls came and in what order.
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
        float GetEyeAspect(Camera*, int32_t, void*) override { return eyeAspect; }
        // Halves the rectangle and shifts it by eye, as for two eyes side by side in one target. A
        // full-width rectangle gives x 0 and width 0.5 for eye 0, and x 0.5 and width 0.5 for eye
        // 1; an x of 0.1 becomes 0.05 and 0.55.
        bool AdjustViewportForEye(int32_t eye, int32_t, const Rectf& in, Rectf* out) override
        {
            *out = Rectf((in.x + float(eye)) * 0.5f, in.y, in.width * 0.5f, in.height);
            return true;
        }
        Rectf GetEyeViewportRect(int32_t originOnly) override
        {
            // Keeps the argument so that a test can see both what was asked and, while the field
            // is still -1, that nothing was asked.
            askedOriginOnly = originOnly;
            return Rectf(0.0f, 0.0f, 0.8f, 0.6f);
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
            // Index 2 maps to the first entry, 3 to the second. The lower bound is tested first,
            // because a smaller index would wrap to a huge size_t; indices 0 and 1, and those past
            // the end, give null.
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
            // The same 64 by 32 is answered by the width and height getters above and by
            // StereoScreen, so a change of size has to be made in all of them.
            desc.width = 64;
            desc.height = 32;
            desc.dimension = eyeDimension;
            return desc;
        }

        static Matrix4x4f EyeProjection(int eye)
        {
            Matrix4x4f p;
            // The field of view names the eye: 60 degrees for eye 0, 70 for eye 1 and 80 for eye
            // 2, the centre. The function is static so that expected values can be worked out
            // without asking the installed device.
            p.SetPerspective(60.0f + 10.0f * float(eye), 1.0f, 0.3f, 100.0f);
            return p;
        }

        Matrix4x4f centre = Matrix4x4f::identity;
        bool singlePass = true;
        bool disallowed = false;
        int32_t mode = 1;
        float eyeAspect = 0.9f;
        bool skyPerEye = true;
        bool extraPasses = false;
        int32_t eyeDimension = kTexDim2D;
        int32_t eyeDepthFormat = 2;
        float deviceFieldOfView = 0.0f;  // 0: the device leaves the cameras' field of view alone
        float deviceSeparation = 0.0f;   // 0: the device reports no separation of its own
        int32_t askedOriginOnly = -1;
        // Plain pointers that the device never deletes; whoever fills the list keeps the textures
        // alive and destroys them.
        std::vector<RenderTexture*> furtherViews;
    };

    class StereoScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 64; }
        int32_t GetHeight() override { return 32; }
    };

    // What the camera and its cull held at the moment of one eye's render. The matrices are copied
    // because the camera changes them between eyes and puts its own back afterwards; the results
    // pointer serves to tell one cull from another by address.
    struct EyeRender
    {
        uint32_t flags;
        const CameraCullResults* results;
        Matrix4x4f view, projection, culling;
        float aspect;
        bool implicitAspect;
    };
    class RecordingEyeRender : public Camera::PerformEyeRenderFunction
    {
    public:
        void Perform(Camera& camera, CameraCullResults& results, uint32_t renderFlags) override
        {
            // Draws nothing. It has to read the camera here, while RenderStereo still has this
            // eye's view, projection and aspect in place.
            renders.push_back(EyeRender{renderFlags, &results, camera.GetWorldToCameraMatrix(),
                camera.GetProjectionMatrix(), results.parameters.cullingMatrix, camera.GetAspect(),
                camera.GetImplicitAspect()});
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
            // A full copy, taken before the reference below is used to change the live caps, so
            // that TearDown can put everything back with one assignment.
            m_SavedCaps = GetGraphicsCaps();
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.maxRenderTextureSize = 4096;
            // The bits are added to those already set. Entry 8 is the format that
            // defaultFormats[0] is pointed at below, so the two must change together.
            caps.formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
            caps.formatUsage[kFormatDepthAuto] |= 1u << kUsageRender;
            caps.defaultFormats[0] = GraphicsFormat(8);
            m_PreviousVR = InstalledVRDevice();
            // Created before vr is installed, so vr hears nothing of it and each test starts with
            // an empty call list.
            GameObject& go = CreateGameObject("Stereo Camera", "Transform", "Camera", nullptr);
            m_Object = &go;
            // Away from the origin, so that the centre view differs from the identity that
            // vr.centre starts with.
            go.QueryTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
            camera = go.QueryComponent<Camera>();
            // Before the device: the camera's own view is the device's centre view.
            vr.centre = camera->GetWorldToCameraMatrix();
            SetVRDevice(&vr);
        }
        void TearDown() override
        {
            // The device goes first, so destroying the camera no longer reaches vr. The globals
            // must all be put back here, since vr and m_Screen are members and die with the
            // fixture.
            SetVRDevice(m_PreviousVR);
            DestroyObjectHighLevel(m_Object);
            GetRenderBufferManager().CleanupAll();
            GetGraphicsCaps() = m_SavedCaps;
            SetScreenManager(m_PreviousScreen);
        }

        ScriptedVRDevice vr;
        // A component of m_Object, which TearDown destroys; a test that needs to destroy a camera
        // makes one of its own.
        Camera* camera = nullptr;

    private:
        StereoScreen m_Screen;
        GraphicsCaps m_SavedCaps;
        ScreenManager* m_PreviousScreen = nullptr;
        IVRDevice* m_PreviousVR = nullptr;
        GameObject* m_Object = nullptr;
    };
}
