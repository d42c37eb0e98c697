// Stereo cameras against a scripted VR device: eye matrices from the device or set explicitly, the
// consistency upgrade of explicit eye views, the combined-culling and single-pass decisions, what
// RenderStereo culls and renders per eye, and the per-eye state handed to the graphics device.
#include <gtest/gtest.h>

#include "Runtime/Camera/Tests/CameraStereoTestSupport.h"

using namespace CameraStereoTests;

TEST_F(CameraStereoTest, EyeMatricesComeFromTheDeviceUntilSetAndMultiplyIntoWorldToClip)
{
    ASSERT_TRUE(camera->IsStereoEnabled());
    EXPECT_TRUE(Same(vr.GetStereoViewMatrix(camera, 1), camera->GetStereoViewMatrix(1)));
    EXPECT_TRUE(Same(ScriptedVRDevice::EyeProjection(0), camera->GetStereoProjectionMatrix(0)));
    EXPECT_TRUE(Same(Times(ScriptedVRDevice::EyeProjection(1), vr.GetStereoViewMatrix(camera, 1)),
        camera->GetStereoWorldToClipMatrix(1)));

    const Matrix4x4f own = Translation(5, 0, 0);
    // Only eye 0's view is set, and that alone puts the camera in view mode 1. The projection is
    // set for the other eye, so a setter writing to the wrong index would be caught.
    camera->SetStereoViewMatrix(0, own);
    camera->SetStereoProjectionMatrix(1, own);
    EXPECT_EQ(1, camera->GetStereoViewMatrixMode());
    EXPECT_TRUE(Same(own, camera->GetStereoViewMatrix(0)));
    EXPECT_TRUE(Same(own, camera->GetStereoProjectionMatrix(1)));
    // Until a non-jittered projection is set for the eye, its getter answers with the eye's
    // ordinary projection, here the explicit one.
    EXPECT_TRUE(Same(camera->GetStereoProjectionMatrix(1), camera->GetStereoNonJitteredProjectionMatrix(1)));
    camera->SetStereoNonJitteredProjectionMatrix(1, Translation(0, 7, 0));
    EXPECT_TRUE(Same(Translation(0, 7, 0), camera->GetStereoNonJitteredProjectionMatrix(1)));

    // Without the device nothing is asked: the stored entries stay.
    camera->ResetStereoViewMatrices();
    SetVRDevice(nullptr);
    EXPECT_FALSE(camera->IsStereoEnabled());
    // The expected value comes from calling vr directly, which works although it is not installed.
    // The camera can match it only from the view it stored while the device was there.
    EXPECT_TRUE(Same(vr.GetStereoViewMatrix(camera, 1), camera->GetStereoViewMatrix(1)));
    EXPECT_EQ(0, camera->GetStereoRenderingMode());
    SetVRDevice(&vr);
    camera->SetTargetEye(0);
    EXPECT_FALSE(camera->IsStereoEnabled()) << "no target eye";
    // Repeats the current value and must add no entry. Going from the initial eyes to 0 gives
    // "detach", this line nothing, and going from 0 to 2 gives "attach".
    camera->SetTargetEye(0);
    camera->SetTargetEye(2);
    EXPECT_EQ((std::vector<std::string>{"detach", "attach"}), vr.calls) << "only changes register";

    // Waking a stereo camera registers it with the device; a camera without a target eye is not.
    vr.calls.clear();
    camera->AwakeFromLoad(1);
    EXPECT_EQ((std::vector<std::string>{"attach"}), vr.calls);
    camera->SetTargetEye(0);
    // Cleared after the change of target eye, because that change logs a "detach" of its own.
    vr.calls.clear();
    camera->AwakeFromLoad(1);
    EXPECT_TRUE(vr.calls.empty());
    camera->SetTargetEye(3);
}

TEST_F(CameraStereoTest, TheDeviceOwnsTheFieldOfViewOfACameraThatDrawsToIt)
{
    const float before = camera->GetFieldOfView();
    {
        // The capture lives only in this block, so the exact comparison below sees the refused
        // call's message and nothing from the rest of the test.
        LogCapture log;
        camera->SetFieldOfView(before + 10.0f);
        // The refusal holds even though deviceFieldOfView is 0 here: drawing to the device is
        // enough, whether or not it supplies a value.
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
    // Back to a game camera before the target eye is dropped, so each of the two exceptions is
    // shown to work by itself. The value that was refused at the start, before + 10, is now
    // accepted.
    camera->SetCameraType(kCameraTypeGame);
    camera->SetTargetEye(0);
    camera->SetFieldOfView(before + 10.0f);
    EXPECT_EQ(before + 10.0f, camera->GetFieldOfView());
}

TEST_F(CameraStereoTest, TheDevicesSeparationReplacesTheCamerasWhileItDrivesTheEyeViews)
{
    camera->SetStereoSeparation(0.03f);
    EXPECT_FLOAT_EQ(0.03f, camera->GetStereoSeparation()) << "the device reports none";
    // Any value above 0 makes the scripted device report that it overrides the separation. The
    // camera's 0.03 must survive underneath, since the later steps expect it back without setting
    // it again.
    vr.deviceSeparation = 0.064f;
    EXPECT_FLOAT_EQ(0.064f, camera->GetStereoSeparation());
    EXPECT_FLOAT_EQ(0.064f, camera->BuildCameraRenderParameters().stereoSeparation) << "what the set-up reads";
    // One explicit eye view is enough to hand the separation back to the camera. The reset below
    // undoes it, so that the next check rests on the target eye alone.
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
    // Three different offsets, 3 for the camera and 1 and 2 for its eyes, so that a copy taken
    // from the wrong slot shows up.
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
    // With no target eye the copy must skip the eyes: eye 0's previous matrix stays at the offset
    // 1 copied earlier and does not take the new 4.
    camera->SetStereoNonJitteredViewProjectionMatrix(0, Translation(4, 0, 0));
    camera->CopyNonJitteredToPreviousViewProjection();
    EXPECT_TRUE(Same(Translation(1, 0, 0), camera->GetPreviousStereoViewProjectionMatrix(0)));
    camera->SetTargetEye(3);

    // The eye's own projection with the near plane moved and the camera's far plane.
    const float nearPlane = 0.003f, farPlane = camera->GetFarClipPlane();
    Matrix4x4f expected = ScriptedVRDevice::EyeProjection(1);
    // These two elements are the ones that depend on the clip planes, so the eye's 70 degree field
    // of view is untouched. A point at z = -nearPlane comes out as -nearPlane and is divided by w
    // = nearPlane, giving depth -1; a point at -farPlane gives +1.
    expected.Get(2, 2) = -(nearPlane + farPlane) / (farPlane - nearPlane);
    expected.Get(2, 3) = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
    EXPECT_TRUE(Same(expected, camera->GetStereoNonObliqueProjectionMatrix(1, nearPlane)));
}

TEST_F(CameraStereoTest, AddingAStereoCameraStartsEachEyesHistoryAndDropsExplicitNonJitteredProjections)
{
    camera->SetStereoNonJitteredProjectionMatrix(0, Translation(0, 7, 0));
    camera->SetStereoNonJitteredProjectionMatrix(1, Translation(0, 8, 0));
    // Leaving and rejoining the manager is what starts the history. It must also forget the two
    // explicit projections just set, or the device's would not be returned below.
    camera->RemoveFromManager();
    camera->AddToManager();
    for (int eye = 0; eye < 2; ++eye)
    {
        EXPECT_TRUE(Same(ScriptedVRDevice::EyeProjection(eye), camera->GetStereoNonJitteredProjectionMatrix(eye)))
            << eye;
        Matrix4x4f projection = ScriptedVRDevice::EyeProjection(eye);
        // Converts the projection in place to the graphics device's conventions before it is
        // multiplied with the view. The stored history is in that form, so a plain projection *
        // view is not the value to compare with.
        GetGfxDevice().CalculateDeviceProjectionMatrix(projection, false, false);
        const Matrix4x4f expected = Times(projection, vr.GetStereoViewMatrix(camera, eye));
        EXPECT_TRUE(Same(expected, camera->GetPreviousStereoViewProjectionMatrix(eye))) << eye;
        // The current matrix equals the previous one straight after adding, so a first frame
        // compared with its history shows no movement.
        EXPECT_TRUE(Same(expected, camera->GetNonJitteredStereoViewProjectionMatrix(eye))) << eye;
    }
    // The loop could also pass if both eyes had the same device matrices; this makes sure that
    // each eye has a history of its own.
    EXPECT_FALSE(
        Same(camera->GetPreviousStereoViewProjectionMatrix(0), camera->GetPreviousStereoViewProjectionMatrix(1)));
}

TEST_F(CameraStereoTest, ADeviceFieldOfViewReplacesTheCamerasUntilItIsReset)
{
    // A camera that draws to the device refuses SetFieldOfView, so the target eye is taken away
    // while 45 is set and then given back.
    camera->SetTargetEye(0);
    camera->SetFieldOfView(45.0f);
    camera->SetTargetEye(3);
    // Asks for the projection while the camera still uses its own 45 degrees. A projection kept
    // from this call would fail the comparison made after the device's 100 arrives.
    camera->GetProjectionMatrix();
    vr.deviceFieldOfView = 100.0f;
    EXPECT_EQ(100.0f, camera->GetFieldOfView());
    // The camera's own value is put aside when the device's replaces it. Asking twice must not
    // save the replacement: a second save would store 100 and lose the 45.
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
    // 0 stands for nothing saved. That is why the second reset below leaves the new 50 alone and
    // does not bring the 45 back.
    EXPECT_EQ(0.0f, camera->GetSavedFieldOfView());
    camera->SetFieldOfView(50.0f);
    camera->ResetFieldOfView();
    EXPECT_EQ(50.0f, camera->GetFieldOfView());
    SetVRDevice(&vr);
}

TEST_F(CameraStereoTest, AnimationReadsTheDevicesFieldOfViewOutsidePhysicalMode)
{
    camera->SetTargetEye(0);
    camera->SetFieldOfView(45.0f);
    camera->SetTargetEye(3);
    vr.deviceFieldOfView = 100.0f;
    // This is the first question about the field of view since the device's value was set, so the
    // animation getter itself has to make the replacement and save the 45.
    EXPECT_EQ(100.0f, camera->GetFieldOfViewForAnimation());
    EXPECT_EQ(45.0f, camera->GetSavedFieldOfView());
    SetVRDevice(nullptr);
    camera->ResetFieldOfView();
    EXPECT_EQ(45.0f, camera->GetFieldOfViewForAnimation());
    SetVRDevice(&vr);
}

TEST_F(CameraStereoTest, ExplicitEyeViewsMatchingTheCentreViewAreUpgraded)
{
    const Matrix4x4f& centre = vr.centre;
    // 0.01 radians about y.
    Matrix4x4f turned = Matrix4x4f::identity;
    // A small turn: the cosine is about 0.99995 and the sine about 0.01, so the off-diagonal
    // elements are what mainly sets this view apart from the centre.
    turned.Get(0, 0) = turned.Get(2, 2) = std::cos(0.01f);
    turned.Get(0, 2) = std::sin(0.01f);
    turned.Get(2, 0) = -std::sin(0.01f);
    struct Case
    {
        const char* what;
        Matrix4x4f left, right;
        bool consistent;
    };
    // The first and last cases both have eyes 0.022 apart. They differ in where the centre lies:
    // halfway between the eyes in the first, but exactly at the right eye in the last, so the
    // distance between the eyes alone does not decide.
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
        // The mode is read after this call. The first case ends in mode 2, so the second can pass
        // only if giving new views or rendering them brings the mode back to 1.
        camera->RenderStereo(kCameraRenderSetViewport, 0, render);
        EXPECT_EQ(c.consistent ? 2 : 1, camera->GetStereoViewMatrixMode()) << c.what;
        // The eyes render with the views given, whatever the mode.
        ASSERT_FALSE(render.renders.empty()) << c.what;
        // The first render recorded is the left eye's. An upgrade must not swap the given view for
        // one that the device would supply.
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
    // Combined culling and single pass are separate decisions. A multi-pass device still allows
    // one cull for both eyes while the mode is 0, whereas a device that rules single pass out
    // loses both; no case has single pass without the combined cull.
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
        // A new camera for each case, so explicit matrices from one cannot carry over to the next.
        // The two device flags outlive the camera and are therefore assigned in every case.
        GameObject& go = CreateGameObject("Case Camera", "Transform", "Camera", nullptr);
        Camera& cam = *go.QueryComponent<Camera>();
        cam.SetTargetEye(c.targetEye);
        // The matrices equal the ones the device would give, so the outcome turns on their being
        // set explicitly and not on their values.
        if (c.explicitProjection)
            for (int eye = 0; eye < 2; ++eye)
                cam.SetStereoProjectionMatrix(eye, ScriptedVRDevice::EyeProjection(eye));
        if (c.nonJittered)
            for (int eye = 0; eye < 2; ++eye)
                cam.SetStereoNonJitteredProjectionMatrix(eye, ScriptedVRDevice::EyeProjection(eye));
        // Only the left eye is set, and it lies on the centre view itself, not half a separation
        // beside it.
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
    // Single pass is allowed again just above, so the 0 expected next comes from the mode value 4
    // and not from the flags of the last case.
    vr.mode = 4;
    EXPECT_EQ(0, camera->GetStereoRenderingMode()) << "an unknown device mode renders per eye";
}

TEST_F(CameraStereoTest, RenderStereoCullsAndRendersOncePerPassAndPutsTheCameraBack)
{
    const Rectf viewport(0.1f, 0.2f, 0.5f, 0.6f);
    camera->SetNormalizedViewportRect(viewport);
    // The pair that the scripted device returns for culling, multiplied as projection * view.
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
    // Every expected render carries 0x4, and only the single pass adds 0x2. Single pass covers
    // both eyes in one render, so the device hears the begin and end of eye 0 alone.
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
        // Cleared after the target eye is set, since changing it can log "attach" or "detach"
        // entries that are not part of the render.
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
            // The first call tells which cull is expected. After a combined begin the culling
            // matrix has the 80 degree centre projection although the render itself has eye 0's 60
            // degrees; after a separate begin, culling and rendering use the same eye.
            const Matrix4x4f culled = c.calls[0] == "begin combined"
                ? combinedCulling
                : Times(ScriptedVRDevice::EyeProjection(eye), vr.GetStereoViewMatrix(camera, eye));
            EXPECT_TRUE(Same(culled, r.culling)) << c.what << " eye " << eye;
        }
        if (render.renders.size() == 2)
        {
            // The culling matrices could be right even if one results object were filled twice;
            // different addresses show that the eyes do not share it.
            EXPECT_NE(render.renders[0].results, render.renders[1].results) << "each eye its own cull";
        }
        EXPECT_FALSE(camera->IsRenderingStereoEyes());
        const Rectf after = camera->GetNormalizedViewportRect();
        // Compared exactly, so the rectangle has to be saved and put back, not worked out in
        // reverse. One left at eye 0's half would have x 0.05 and width 0.25 where 0.1 and 0.5 are
        // expected.
        EXPECT_TRUE(after.x == viewport.x && after.width == viewport.width) << c.what;
        // Rendering the eyes with the device's aspect must not leave the camera with an explicit
        // one.
        EXPECT_TRUE(camera->GetImplicitAspect()) << c.what;
        EXPECT_TRUE(Same(vr.centre, camera->GetWorldToCameraMatrix())) << "the camera's own view is back";
    }
}

namespace
{
    // Destroys the camera's game object from the first eye's render, as native code on it may.
    class DestroyingEyeRender : public Camera::PerformEyeRenderFunction
    {
    public:
        void Perform(Camera& camera, CameraCullResults&, uint32_t) override
        {
            // Counted first, because the camera reference is dead once its game object has been
            // destroyed; nothing after that call may use it.
            ++renders;
            DestroyObjectHighLevel(&camera.GetGameObject());
        }
        int renders = 0;
    };
}

// A camera destroyed while it draws its eyes ends the eye loop there: the device hears the eye end, and
// no further cull or eye runs.
// The eyes draw with the device's aspect; a device that gives none leaves the camera's own.
TEST_F(CameraStereoTest, TheEyesTakeTheDevicesAspectUnlessItGivesNone)
{
    // Makes the aspect implicit, so that own is the value the camera works out for itself and the
    // device's 0 has something to fall back on.
    camera->ResetAspect();
    const float own = camera->GetAspect();
    for (float given : {0.9f, 0.0f})
    {
        vr.eyeAspect = given;
        RecordingEyeRender render;
        camera->RenderStereo(kCameraRenderSetViewport, 0, render);
        ASSERT_FALSE(render.renders.empty());
        EXPECT_FLOAT_EQ(given > 0.0f ? given : own, render.renders[0].aspect);
        // With 0.9 the eye draws with an explicit aspect; with 0 the camera's implicit one is
        // never replaced. After the render it is implicit in both cases.
        EXPECT_EQ(given == 0.0f, render.renders[0].implicitAspect);
        EXPECT_TRUE(camera->GetImplicitAspect());
    }
    vr.eyeAspect = 0.9f;
}

TEST_F(CameraStereoTest, ACameraDestroyedInItsEyeLoopEndsItThere)
{
    const struct
    {
        const char* what;
        bool explicitProjections;
        bool inCull;
        std::vector<std::string> calls;
        int renders;
    } cases[] = {
        {"by the single-pass render", false, false, {"begin combined", "eye 0", "end 0"}, 1},
        {"by the first of two eyes' renders", true, false, {"begin separate", "eye 0", "end 0"}, 1},
        {"by the first eye's OnPreCull", true, true, {"begin separate"}, 0},
    };
    for (const auto& c : cases)
    {
        GameObject& go = CreateGameObject("Doomed", "Transform", "Camera", nullptr);
        Camera& doomed = *go.QueryComponent<Camera>();
        // Taken while the camera exists. Once RenderStereo has returned, doomed and go may refer
        // to destroyed objects, and the id is the only thing left to ask about.
        const int32_t id = doomed.GetInstanceID();
        doomed.SetTargetEye(3);
        if (c.explicitProjections)
            for (int eye = 0; eye < 2; ++eye)
                doomed.SetStereoProjectionMatrix(eye, ScriptedVRDevice::EyeProjection(eye));
        if (c.inCull)
            Camera::SetScriptEventHook([](const char* method, Camera& camera) {
                if (std::string(method) == "FireOnPreCull")
                    DestroyObjectHighLevel(&camera.GetGameObject());
            });
        // Creating the camera and choosing its eyes happen with the device installed and may log
        // calls, so the list is emptied just before the render.
        vr.calls.clear();
        DestroyingEyeRender render;
        doomed.RenderStereo(kCameraRenderSetViewport, 0, render);
        // The hook is global and destroys any camera that reaches OnPreCull, so it must be gone
        // before the next case renders.
        Camera::SetScriptEventHook(nullptr);
        EXPECT_FALSE(Camera::IsAlive(id)) << c.what;
        EXPECT_EQ(c.calls, vr.calls) << c.what;
        EXPECT_EQ(c.renders, render.renders) << c.what;
        // Reached only when the camera wrongly survived. The checks above do not stop the test, so
        // this still runs after a failure, and when they pass it avoids destroying the object
        // twice.
        if (Camera::IsAlive(id))
            DestroyObjectHighLevel(&go);
    }
}

// Only a VR eye texture drawn as an eye other than 0 takes the device's eye viewport, asked with
// its origin at 0; no texture, eye 0, a plain texture or no device keep the camera's own rectangle.
TEST_F(CameraStereoTest, EyeViewportComesFromTheDeviceForAnEyeTextureOnly)
{
    const Rectf own(0.25f, 0.1f, 0.5f, 0.7f);
    camera->SetNormalizedViewportRect(own);
    const auto makeTexture = [](bool eyeTexture) {
        // The test owns both textures it makes here and destroys them at its end.
        RenderTexture* rt = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        rt->AwakeFromLoad(4);
        rt->SetWidth(32);
        rt->SetHeight(32);
        rt->SetEyeTexture(eyeTexture);
        return rt;
    };
    RenderTexture* eye = makeTexture(true);
    RenderTexture* plain = makeTexture(false);
    // The same numbers that the scripted GetEyeViewportRect returns; all but the height and width
    // would be too close to tell apart if own were at the origin too.
    const Rectf device(0.0f, 0.0f, 0.8f, 0.6f);
    struct Case
    {
        const Texture* texture;
        int eye;
        bool fromDevice;
    };
    // Each of the first three cases lacks one condition: the texture, an eye other than 0, or the
    // eye texture mark. Eye 2 shows that the rule covers further views and not just the right eye.
    const Case cases[] = {{nullptr, 1, false}, {eye, 0, false}, {plain, 1, false}, {eye, 1, true}, {eye, 2, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.eye);
        // Set back for every case, or a 1 left by an earlier case would look like a question asked
        // in this one.
        vr.askedOriginOnly = -1;
        const Rectf r = camera->GetEyeViewportRect(c.texture, c.eye);
        const Rectf expected = c.fromDevice ? device : own;
        EXPECT_EQ(expected.x, r.x);
        EXPECT_EQ(expected.y, r.y);
        EXPECT_EQ(expected.width, r.width);
        EXPECT_EQ(expected.height, r.height);
        EXPECT_EQ(c.fromDevice ? 1 : -1, vr.askedOriginOnly);
    }
    SetVRDevice(nullptr);
    // The same texture and eye that took the device's 0.8 in the loop; with the device gone the
    // width is the camera's own 0.5.
    EXPECT_EQ(own.width, camera->GetEyeViewportRect(eye, 1).width) << "no device";
    SetVRDevice(&vr);
    Object::DestroyObject(eye);
    Object::DestroyObject(plain);
}
