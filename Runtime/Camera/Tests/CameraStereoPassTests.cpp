// Stereo cameras, continued: further views after the eyes, stereo targets' keyword and viewports, the frame's
// camera loop in one pass, the sky, full-screen quads, transparent geometry, the depth and world-position
// textures in single-pass stereo.
#include <gtest/gtest.h>

#include "Runtime/Camera/Tests/CameraStereoTestSupport.h"
#include "Runtime/Profiler/ProfilerMarker.h"

using namespace CameraStereoTests;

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

namespace
{
    int s_CameraRenderMarkerEvents = 0;

    void CountCameraRenderMarker(const ProfilerMarker*, uint16_t, uint16_t, const void*, void*)
    {
        ++s_CameraRenderMarkerEvents;
    }
}

// A stereo camera goes through the eye loop instead of the single camera's render and its
// "Camera.Render" marker; it is still the current camera meanwhile.
TEST_F(CameraStereoTest, TheFramesCameraLoopRendersAStereoCameraWithoutTheSingleCameraMarker)
{
    ScopedRecordingGfxDevice recording;
    ProfilerMarker* render = nullptr;
    for (ProfilerMarker* m = ProfilerMarker::GetStaticListHead(); m != nullptr; m = m->GetNextStatic())
        if (std::string(m->GetName()) == "Camera.Render")
            render = m;
    ASSERT_NE(nullptr, render);
    ProfilerMarkerCallbackNode node = {&CountCameraRenderMarker, nullptr, *render->GetCallbackListHead()};
    *render->GetCallbackListHead() = &node;
    s_CameraRenderMarkerEvents = 0;
    GetRenderManager().RenderCameras(0);
    *render->GetCallbackListHead() = node.next;
    EXPECT_EQ((std::vector<std::string>{"begin combined", "eye 0", "end 0", "hand over"}), vr.calls);
    EXPECT_EQ(0, s_CameraRenderMarkerEvents);
    EXPECT_EQ(camera, GetRenderManager().GetCurrentCamera());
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

// The device calls of a stereo frame: both eyes active, then single pass around the render loop with
// each eye's half as its viewport (placed again each time the target is activated: by the loop and by
// the camera's set-up inside it), the loop clearing the stack's stereo intermediate within it; again
// around the halo and lens-flare step, and the whole intermediate again for the copy to the eyes, then
// once more around the GUI layer step; one pass per eye clears and draws each eye in turn.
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
            ? std::vector<std::string>{"SetStereoActiveEye(3)", viewport, "SetSinglePassStereo(1)",
                  "SetStereoViewport(0,0,0,32,32)", "SetStereoViewport(1,32,0,32,32)", clear, viewport,
                  "SetStereoViewport(0,0,0,32,32)", "SetStereoViewport(1,32,0,32,32)", viewport,
                  "SetStereoViewport(0,0,0,32,32)", "SetStereoViewport(1,32,0,32,32)", viewport,
                  "SetSinglePassStereo(0)", "SetSinglePassStereo(1)", "SetStereoViewport(0,0,0,32,32)",
                  "SetStereoViewport(1,32,0,32,32)", "SetSinglePassStereo(0)", viewport, "SetSinglePassStereo(1)",
                  viewport, "SetStereoViewport(0,0,0,1,1)", "SetStereoViewport(1,1,0,1,1)", viewport,
                  "SetSinglePassStereo(0)", "SetSinglePassStereo(1)", "SetStereoViewport(0,0,0,32,32)",
                  "SetStereoViewport(1,32,0,32,32)", "SetSinglePassStereo(0)", viewport}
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
// the eye's view, an orthographic camera's too; a device that does not draw the sky per eye keeps the
// eyes' matrices.
TEST_F(CameraStereoTest, TheSkyInSinglePassTakesEachEyesInfiniteProjectionUnlessTheDeviceKeepsTheEyes)
{
    ScopedRecordingGfxDevice recording;
    GfxDevice& device = recording.Device();
    Material* material = ObjectModelTests::NewTestObject<Material>();
    device.SetSinglePassStereo(1);
    for (const auto& [perEye, orthographic] : {std::pair{true, false}, std::pair{false, false}, std::pair{true, true}})
    {
        SCOPED_TRACE(testing::Message() << "per eye " << perEye << ", orthographic " << orthographic);
        vr.skyPerEye = perEye;
        camera->SetOrthographic(orthographic);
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
    camera->SetOrthographic(false);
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
