// The view-projections the motion-vector loop draws with and keeps for the next frame: the camera's
// own, the eye's that a stereo camera renders one at a time, or both eyes' in single-pass stereo.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/RenderLoopObjects.h"
#include "Runtime/Camera/Tests/EyeCallsVRDevice.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    Matrix4x4f Translation(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetTranslate(Vector3f(x, y, z));
        return m;
    }

    Matrix4x4f Perspective(float fieldOfView)
    {
        Matrix4x4f p;
        p.SetPerspective(fieldOfView, 1.0f, 0.3f, 100.0f);
        return p;
    }

    // Multiplies projection by view after the installed device has adjusted a copy of the
    // projection in place. The tests call it while their ScopedRecordingGfxDevice is in scope, so
    // the expected matrix gets that same device's adjustment.
    Matrix4x4f DeviceViewProjection(const Matrix4x4f& projection, const Matrix4x4f& view)
    {
        Matrix4x4f adjusted = projection;
        GetGfxDevice().CalculateDeviceProjectionMatrix(adjusted, false, false);
        Matrix4x4f out;
        MultiplyMatrices4x4(adjusted, view, out);
        return out;
    }

    // Compares element by element with an absolute tolerance: 1.0 and 1.000005 match, 1.0 and
    // 1.0001 do not.
    bool Same(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        for (int i = 0; i < 16; ++i)
            if (std::fabs(a.m_Data[i] - b.m_Data[i]) > 1e-5f)
                return false;
        return true;
    }

    class StereoVRDevice : public EyeCallsVRDevice
    {
    public:
        bool IsActive() override { return true; }
        bool GetEnabled() override { return true; }
    };

    class MotionScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 64; }
        int32_t GetHeight() override { return 32; }
    };

    // The fake screen and VR device are members of the fixture, and the global slots point at them
    // while a test runs, so TearDown must put the old pointers back before the members are
    // destroyed.
    class MotionVectorMatricesTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // Each old global is read before it is replaced; otherwise TearDown would reinstall
            // the fixture's own objects.
            m_PreviousScreen = InstalledScreenManager();
            SetScreenManager(&m_Screen);
            m_PreviousVR = InstalledVRDevice();
            m_Object = &CreateGameObject("Motion Camera", "Transform", "Camera", nullptr);
            camera = m_Object->QueryComponent<Camera>();
            SetVRDevice(&vr);
            for (int eye = 0; eye < 2; ++eye)
            {
                // The two views are shifted in opposite directions, so a loop that mixed up the
                // eyes' views would fail the comparison even with the right projections.
                camera->SetStereoViewMatrix(eye, Translation(eye == 0 ? 1.0f : -1.0f, 0.0f, 0.0f));
                // 50 degrees is the value the loop must not pick up: a matrix built from it
                // matches neither the 60 nor the 70 degrees the tests expect.
                camera->SetStereoProjectionMatrix(eye, Perspective(50.0f));
                // Each eye's non-jittered projection differs from its (jittered) one.
                camera->SetStereoNonJitteredProjectionMatrix(eye, Perspective(eye == 0 ? 60.0f : 70.0f));
            }
        }
        void TearDown() override
        {
            SetVRDevice(m_PreviousVR);
            DestroyObjectHighLevel(m_Object);
            SetScreenManager(m_PreviousScreen);
        }

        StereoVRDevice vr;
        Camera* camera = nullptr;

    private:
        MotionScreen m_Screen;
        ScreenManager* m_PreviousScreen = nullptr;
        IVRDevice* m_PreviousVR = nullptr;
        GameObject* m_Object = nullptr;
    };
}

TEST_F(MotionVectorMatricesTest, SinglePassStereoUsesAndKeepsEachEyesNonJitteredMatrices)
{
    ScopedRecordingGfxDevice recording;
    ASSERT_TRUE(camera->IsStereoEnabled());
    // With this set, the results are read from the entry's per-eye stereo arrays; the second test
    // leaves it unset and reads nonJitteredViewProjection instead.
    recording.Device().SetSinglePassStereo(1);
    MotionVectorEntry entry{};
    MotionVectorRenderLoop::ComputeFrameMatrices(*camera, entry);
    for (int eye = 0; eye < 2; ++eye)
    {
        const Matrix4x4f expected = DeviceViewProjection(Perspective(eye == 0 ? 60.0f : 70.0f),
            camera->GetStereoViewMatrix(eye));
        EXPECT_TRUE(Same(expected, entry.stereoNonJitteredViewProjection[eye])) << "eye " << eye;
        EXPECT_TRUE(Same(camera->GetPreviousStereoViewProjectionMatrix(eye), entry.stereoPreviousViewProjection[eye]));
    }
    EXPECT_FALSE(Same(entry.stereoNonJitteredViewProjection[0], entry.stereoNonJitteredViewProjection[1]));

    // Two steps carry a matrix to the next frame: the store gives the camera this frame's
    // non-jittered matrix, and the copy then makes that one the previous. In the other order the
    // copy would take the older matrix.
    MotionVectorRenderLoop::StorePreviousMatrices(*camera, entry);
    camera->CopyNonJitteredToPreviousViewProjection();
    for (int eye = 0; eye < 2; ++eye)
        EXPECT_TRUE(
            Same(entry.stereoNonJitteredViewProjection[eye], camera->GetPreviousStereoViewProjectionMatrix(eye)))
            << "eye " << eye << " is the next frame's previous matrix";
    recording.Device().SetSinglePassStereo(0);
}

TEST_F(MotionVectorMatricesTest, AStereoCameraRenderingOneEyeUsesThatEyesMatricesAndAMonoCameraItsOwn)
{
    ScopedRecordingGfxDevice recording;
    // Eye 1 is the one set up with 70 degrees and a view shifted by -1.
    recording.Device().SetStereoEyeIndex(1);
    MotionVectorEntry entry{};
    MotionVectorRenderLoop::ComputeFrameMatrices(*camera, entry);
    const Matrix4x4f right = DeviceViewProjection(Perspective(70.0f), camera->GetStereoViewMatrix(1));
    EXPECT_TRUE(Same(right, entry.nonJitteredViewProjection));
    MotionVectorRenderLoop::StorePreviousMatrices(*camera, entry);
    EXPECT_TRUE(Same(right, camera->GetNonJitteredStereoViewProjectionMatrix(1)));
    EXPECT_FALSE(Same(right, camera->GetNonJitteredStereoViewProjectionMatrix(0))) << "the other eye is kept";
    recording.Device().SetStereoEyeIndex(0);

    SetVRDevice(nullptr);
    ASSERT_FALSE(camera->IsStereoEnabled());
    // The entry still holds the right eye's matrix from above, so this call has to overwrite it
    // for the comparison to pass.
    MotionVectorRenderLoop::ComputeFrameMatrices(*camera, entry);
    // Nothing here jitters the mono camera, so its plain projection serves as the non-jittered
    // one.
    EXPECT_TRUE(Same(DeviceViewProjection(camera->GetProjectionMatrix(), camera->GetWorldToCameraMatrix()),
        entry.nonJitteredViewProjection));
    EXPECT_TRUE(Same(camera->GetPreviousViewProjectionMatrix(), entry.previousViewProjection));
}
