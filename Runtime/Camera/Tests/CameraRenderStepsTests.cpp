// The steps of one camera render around the render loop: the rendering path the device allows, the
// depth textures taken from the pool and given back, the command-buffer events at their points, the
// clear's per-eye scissors in single-pass stereo, shader constants, target textures and colour formats.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Runtime/Camera/Tests/CameraRenderStepsTestSupport.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/Utilities/PlatformTime.h"

using namespace CameraRenderStepsTests;

// Path 2 needs deferred lighting and path 3 needs deferred shading. When its own capability is
// missing, a path falls back to 1 and not to the other deferred path: 3 with only lighting gives
// 1. The unknown path 7 also gives 1, while 0 stays 0 with neither capability.
TEST_F(CameraRenderStepsFixture, DeferredPathsNeedTheDeviceAndAPerspectiveCameraWithoutObliqueProjection)
{
    Camera& camera = MakeCamera("Path");
    Matrix4x4f oblique;
    oblique.SetPerspective(60.0f, 2.0f, 0.3f, 100.0f);
    // A plain perspective matrix has zero in this element, so a value here is enough to make the
    // projection oblique.
    oblique.Get(2, 0) = 0.25f;
    struct
    {
        int32_t path;
        bool lighting, shading, orthographic, obliqueProjection;
        int32_t expected;
    } cases[] = {
        {0, false, false, false, false, 0},
        {1, true, true, false, false, 1},
        {2, true, false, false, false, 2},
        {2, false, true, false, false, 1},
        {3, false, true, false, false, 3},
        {3, true, false, false, false, 1},
        {3, true, true, true, false, 1},
        {3, true, true, false, true, 1},
        {2, true, true, true, false, 1},
        {7, true, true, false, false, 1},
    };
    for (const auto& c : cases)
    {
        GetGraphicsCaps().deferredLightingSupported = c.lighting;
        GetGraphicsCaps().deferredShadingSupported = c.shading;
        camera.SetRenderingPath(c.path);
        camera.SetOrthographic(c.orthographic);
        // One camera serves all the cases, so the projection has to be reset, or the oblique
        // matrix of one case would also decide the next.
        if (c.obliqueProjection)
            camera.SetProjectionMatrix(oblique);
        else
            camera.ResetProjectionMatrix();
        EXPECT_EQ(c.expected, camera.GetEffectiveRenderingPath())
            << c.path << " lighting " << c.lighting << " shading " << c.shading << " ortho " << c.orthographic
            << " oblique " << c.obliqueProjection;
    }
}

namespace
{
    // Shared by the tests that listen to markers. Each clears it before the part it wants to
    // compare.
    std::vector<std::string> s_MarkerLog;

    // Any event that is not a begin is logged as an end, so the listened markers should send just
    // those two kinds.
    void LogCameraMarker(const ProfilerMarker* marker, uint16_t eventType, uint16_t, const void*, void*)
    {
        s_MarkerLog.push_back(
            std::string(eventType == kProfilerMarkerEventBegin ? "begin " : "end ") + marker->GetName());
    }
}

// A frame's camera and a script render are bracketed by their markers, the culling, the depth texture,
// the drawing and its clear inside them.
TEST_F(CameraRenderStepsFixture, ACameraRenderOpensItsMarkersInOrder)
{
    ScopedRecordingGfxDevice device;
    Camera& camera = MakeCamera("Marked");
    // Mode 1 on the forward path gives the camera a depth texture pass, without which the
    // UpdateDepthTexture pair would not appear.
    camera.SetDepthTextureMode(1);
    camera.SetRenderingPath(1);
    const char* names[] = {"Camera.Render", "Camera.CustomRender", "Culling", "Drawing", "Clear", "UpdateDepthTexture"};
    std::vector<ProfilerMarker*> markers;
    for (const char* name : names)
    {
        int count = 0;
        for (ProfilerMarker* m = ProfilerMarker::GetStaticListHead(); m != nullptr; m = m->GetNextStatic())
            if (std::string(m->GetName()) == name)
            {
                markers.push_back(m);
                ++count;
            }
        // A name that is missing or registered twice stops the test here, before any callback is
        // linked that would need unlinking.
        ASSERT_EQ(1, count) << name;
    }
    // Sized once and never grown, because the markers' callback lists will hold the addresses of
    // these elements.
    std::vector<ProfilerMarkerCallbackNode> nodes(markers.size(), {&LogCameraMarker, nullptr, nullptr});
    for (size_t i = 0; i < markers.size(); ++i)
    {
        // The node goes in front of the list and remembers the old head, which is all that is
        // needed to take it out again.
        nodes[i].next = *markers[i]->GetCallbackListHead();
        *markers[i]->GetCallbackListHead() = &nodes[i];
    }
    s_MarkerLog.clear();
    GetRenderManager().RenderCameras(0);
    // A copy, because the log is emptied and used again for the script render.
    const std::vector<std::string> frame = s_MarkerLog;
    s_MarkerLog.clear();
    camera.ScriptRender(0);
    // Both kinds of render share these inner steps. Clear nests inside Drawing, and the depth
    // texture is finished before Drawing begins.
    const std::vector<std::string> inner = {"begin Culling", "end Culling", "begin UpdateDepthTexture",
        "end UpdateDepthTexture", "begin Drawing", "begin Clear", "end Clear", "end Drawing"};
    std::vector<std::string> expected = {"begin Camera.Render"};
    expected.insert(expected.end(), inner.begin(), inner.end());
    expected.push_back("end Camera.Render");
    EXPECT_EQ(expected, frame);
    // Only the outermost pair differs between the two renders, so the first and last entries are
    // swapped and the rest is kept.
    expected.front() = "begin Camera.CustomRender";
    expected.back() = "end Camera.CustomRender";
    EXPECT_EQ(expected, s_MarkerLog);
    // A camera that clears nothing still marks its clear.
    camera.SetClearFlags(kCameraClearNothing);
    s_MarkerLog.clear();
    camera.ScriptRender(0);
    EXPECT_EQ(expected, s_MarkerLog);
    // The nodes are locals, so they must leave the lists before the test returns. The checks since
    // the linking are EXPECTs, which carry on after a failure, so this loop is still reached. Each
    // head goes back to what it was at linking time.
    for (size_t i = 0; i < markers.size(); ++i)
        *markers[i]->GetCallbackListHead() = nodes[i].next;
    // The depth texture went back to the pool, not away. The pool is emptied while the recording
    // device is still installed.
    GetRenderBufferManager().CleanupAll();
}

namespace
{
    // The static markers of a name.
    std::vector<ProfilerMarker*> StaticMarkersNamed(const std::string& name)
    {
        // Returns every match instead of the first, so that a caller can tell a missing marker
        // (size 0) from one registered twice (size 2).
        std::vector<ProfilerMarker*> found;
        for (ProfilerMarker* m = ProfilerMarker::GetStaticListHead(); m != nullptr; m = m->GetNextStatic())
            if (name == m->GetName())
                found.push_back(m);
        return found;
    }

    // Logs the begin and end of the named markers into s_MarkerLog while it lives.
    class ScopedMarkerLog
    {
    public:
        // All markers are gathered before the nodes are made, so the node vector gets its final
        // size before its addresses are linked. Each name should be given once, as every node
        // restores the head that it found.
        explicit ScopedMarkerLog(const std::vector<std::string>& names)
        {
            for (const std::string& name : names)
                for (ProfilerMarker* marker : StaticMarkersNamed(name))
                    m_Markers.push_back(marker);
            m_Nodes.assign(m_Markers.size(), ProfilerMarkerCallbackNode{&LogCameraMarker, nullptr, nullptr});
            for (size_t i = 0; i < m_Markers.size(); ++i)
            {
                m_Nodes[i].next = *m_Markers[i]->GetCallbackListHead();
                *m_Markers[i]->GetCallbackListHead() = &m_Nodes[i];
            }
            // Cleared last, so the log begins with the first event after construction.
            s_MarkerLog.clear();
        }
        // Puts the old heads back while m_Nodes still exists, since members are destroyed only
        // after this body has run. Nothing else may have been linked in front in the meantime, or
        // it would drop out of the list.
        ~ScopedMarkerLog()
        {
            for (size_t i = 0; i < m_Markers.size(); ++i)
                *m_Markers[i]->GetCallbackListHead() = m_Nodes[i].next;
        }

    private:
        std::vector<ProfilerMarker*> m_Markers;
        std::vector<ProfilerMarkerCallbackNode> m_Nodes;
    };
}

// The camera module registers its markers at start-up, each once in category 0 with flags 8; a
// cube-map render, the sky and the image filters open theirs around their work, each with a device
// profile event.
TEST_F(CameraRenderStepsFixture, TheCameraModulesMarkersAreRegisteredAndTheCubeMapAndSkyOpenTheirs)
{
    for (const char* name : {"Clear", "Camera.CustomRender", "Camera.RenderToCubemap", "Camera.GUILayer", "Culling",
             "Drawing", "DrawingMultiCustomPre", "DrawingMultiCustom", "DrawingMultiCustomPost", "UpdateDepthTexture",
             "UpdateDepthNormalsTexture", "UpdateODSWorldTexture", "PrepareSceneCullingParameters",
             "ReflectionProbes.Convolution", "BlendCubemap", "SamplePerObjectReflectionProbes", "Camera.Render",
             "Camera.RenderSkybox"})
    {
        const std::vector<ProfilerMarker*> markers = StaticMarkersNamed(name);
        // An ASSERT, because the next lines read element 0.
        ASSERT_EQ(1u, markers.size()) << name;
        EXPECT_EQ(0, markers[0]->GetCategory()) << name;
        EXPECT_EQ(8, markers[0]->GetFlags()) << name;
    }

    // This device keeps the profile events it is given as "begin" and "end" strings, in the same
    // form as the marker log, so one expected list can check both.
    ScopedProfileEventTestDevice device;
    Camera& camera = MakeCamera("Marked Cube");
    // Made from the fixture's shader and destroyed at the end of the test, before TearDown
    // destroys that shader.
    Material* sky = Material::CreateMaterial(m_Shader, 0);
    {
        ScopedMarkerLog markers({"Camera.RenderToCubemap", "Camera.RenderSkybox", "Camera.ImageEffects"});
        LogCapture log;
        // Refused at once, inside the marker.
        EXPECT_FALSE(camera.RenderToCubemap(nullptr, 63));
        // The refusal of the null target is reported exactly once.
        EXPECT_EQ(1u, log.Entries().size());
        DrawSkybox(sky, camera);
        // No filters, and nothing to copy.
        ImageFilters::DoRender(nullptr, nullptr, dynamic_array<ImageFilter>());
        const std::vector<std::string> expected = {"begin Camera.RenderToCubemap", "end Camera.RenderToCubemap",
            "begin Camera.RenderSkybox", "end Camera.RenderSkybox", "begin Camera.ImageEffects",
            "end Camera.ImageEffects"};
        // The same list must come from the marker callbacks and from the device. A marker that
        // opened without its device event, or in another order, fails one of the two checks.
        EXPECT_EQ(expected, s_MarkerLog);
        EXPECT_EQ(expected, device.device.events);
    }
    Object::DestroyObject(sky);
}

// What OnPostRender leaves mirrored is put back before the flares and the image filters draw.
TEST_F(CameraRenderStepsFixture, TheOddNegativeScaleIsResetAfterThePostRenderCallbacks)
{
    ScopedRecordingGfxDevice device;
    MakeCamera("Mirror");
    // The hook plays the part of a script that leaves the device mirrored. It sees every callback
    // of the camera by name and acts on the post-render one only.
    Camera::SetScriptEventHook([](const char* method, Camera&) {
        if (std::string(method) == "FireOnPostRender")
            GetGfxDevice().SetOddNegativeScale(true);
    });
    GetRenderManager().RenderCameras(0);
    // Taken out before the ASSERT below, which could leave the test early and let the hook run in
    // later tests.
    Camera::SetScriptEventHook(nullptr);
    const std::vector<std::string> calls = device->Calls();
    // Searching from the back finds the last time the scale was switched on.
    const auto mirrored = std::find(calls.rbegin(), calls.rend(), "SetOddNegativeScale(1)");
    ASSERT_NE(calls.rend(), mirrored);
    // The base of a reverse iterator points one past the element it stands for, so this search
    // covers only the calls made after the mirroring. A reset that came earlier does not count.
    EXPECT_NE(calls.end(), std::find(mirrored.base(), calls.end(), "SetOddNegativeScale(0)"));
}

// In the mode, bit 1 asks for depth and bit 2 for depth-normals. Events 0 and 1 enclose the depth
// pass, 2 and 3 the depth-normals pass, and they are missing when the pass is not made. Each case
// renders one frame and compares the events, the textures held midway and the clears.
TEST_F(CameraRenderStepsFixture, DepthTexturesAreDrawnBeforeTheSceneWithTheirEventsAndGoBackToThePool)
{
    ScopedRecordingGfxDevice device;
    Camera& camera = MakeCamera("Depth");
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 1.0f, 1.0f));
    UseDepthNormalsShader(true);
    const int32_t depthProperty = FastPropertyName("_CameraDepthTexture").index;
    const int32_t lastNormalsProperty = FastPropertyName("_LastCameraDepthNormalsTexture").index;

    // The clears are listed in drawing order. In the case with mode 3 on path 1 the depth texture
    // is cleared to white, the depth-normals texture to 0.5, 0.5, 1, 1, and then the scene to the
    // camera's background: three passes, three clears.
    struct
    {
        uint32_t mode;
        int32_t path;
        bool shader;
        bool nativeDeferredDepth;
        std::vector<int> events;
        std::vector<std::string> textures;
        std::vector<std::string> clears;
    } cases[] = {
        {0, 1, true, false, {10, 11, 12, 13, 16, 17, 23, 24, 18, 19, 20}, {}, {"Clear(7,0.25,0.5,1,1,1,0)"}},
        {3, 1, true, false, {0, 1, 2, 3, 10, 11, 12, 13, 16, 17, 23, 24, 18, 19, 20},
            {"Camera DepthTexture 64x32", "Camera DepthNormalsTexture 64x32"},
            {"Clear(7,1,1,1,1,1,0)", "Clear(7,0.5,0.5,1,1,1,0)", "Clear(7,0.25,0.5,1,1,1,0)"}},
        // Without the depth-normals shader only the depth texture is made.
        {2 | 1, 1, false, false, {0, 1, 10, 11, 12, 13, 16, 17, 23, 24, 18, 19, 20}, {"Camera DepthTexture 64x32"},
            {"Clear(7,1,1,1,1,1,0)", "Clear(7,0.25,0.5,1,1,1,0)"}},
        // A deferred camera always wants depth, never a depth-normals pass of its own; with no forward
        // objects it fires no forward opaque events.
        {2, 3, true, false, {0, 1, 12, 13, 16, 17, 23, 24, 18, 19, 20}, {"Camera DepthTexture 64x32"},
            {"Clear(7,1,1,1,1,1,0)", "Clear(7,0.25,0.5,1,1,1,0)"}},
        // Unless the device gives the deferred path's depth natively, even when the camera asks for it.
        {3, 3, true, true, {12, 13, 16, 17, 23, 24, 18, 19, 20}, {}, {"Clear(7,0.25,0.5,1,1,1,0)"}},
    };
    // Without this the cases with path 3 would fall back to path 1 and fire the forward events 10
    // and 11.
    GetGraphicsCaps().deferredShadingSupported = true;
    for (const auto& c : cases)
    {
        camera.SetDepthTextureMode(c.mode);
        camera.SetRenderingPath(c.path);
        UseDepthNormalsShader(c.shader);
        GetGraphicsCaps().hasNativeDeferredDepthTexture = c.nativeDeferredDepth;
        // The recordings of the previous case have to go, as they would otherwise be added to this
        // one's.
        s_RenderStepEvents.clear();
        s_RenderStepTextures.clear();
        device->ClearCalls();
        GetRenderManager().RenderCameras(0);
        EXPECT_EQ(c.events, s_RenderStepEvents) << c.mode << " path " << c.path;
        EXPECT_EQ(c.textures, s_RenderStepTextures) << c.mode << " path " << c.path;
        std::vector<std::string> clears;
        // Keeps the calls that start with "Clear(", bracket included, so a call whose name merely
        // begins with the same word is not taken for a clear.
        for (const std::string& call : device->Calls())
            if (call.rfind("Clear(", 0) == 0)
                clears.push_back(call);
        EXPECT_EQ(c.clears, clears) << c.mode << " path " << c.path;
        // The scene is drawn within the camera's viewport again, and nothing stays taken.
        EXPECT_EQ(RectInt(0, 0, 64, 32), device->GetViewport());
        EXPECT_EQ(nullptr, camera.GetCameraTexture(kCameraTextureDepth));
        EXPECT_EQ(nullptr, camera.GetCameraTexture(kCameraTextureDepthNormals));
        // In use counts the textures that are handed out, not those the pool keeps for later, so
        // it is 0 right after a render that gave its textures back.
        EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
    }
    // The last case left this on, and it is not part of what the rest of the test varies.
    GetGraphicsCaps().hasNativeDeferredDepthTexture = false;
    // The textures the shaders read are bound on the global pass context.
    const ShaderPropertySheet& properties = GetGlobalPassContext().properties;
    // Find gives a negative index for a property that was never set. The bindings are still there
    // although the textures have gone back to the pool.
    EXPECT_GE(properties.Find(kShaderPropTexture, depthProperty), 0);
    EXPECT_GE(properties.Find(kShaderPropTexture, lastNormalsProperty), 0);

    // A device without depth textures makes none.
    GetGraphicsCaps().hasDepthTextures = false;
    // Both textures are asked for, yet the events must equal those of mode 0: no 0 to 3.
    camera.SetDepthTextureMode(3);
    camera.SetRenderingPath(1);
    s_RenderStepEvents.clear();
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ((std::vector<int>{10, 11, 12, 13, 16, 17, 23, 24, 18, 19, 20}), s_RenderStepEvents);
    // The pooled textures belong to this device.
    GetRenderBufferManager().CleanupAll();
}

// A deferred camera with nothing its loop can draw still has its target cleared, once.
TEST_F(CameraRenderStepsFixture, ADeferredCameraWithNothingToDrawStillClearsItsTargetOnce)
{
    ScopedRecordingGfxDevice device;
    Camera& camera = MakeCamera("Empty");
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 1.0f, 1.0f));
    GetGraphicsCaps().deferredLightingSupported = true;
    GetGraphicsCaps().deferredShadingSupported = true;
    // Both deferred paths are tried, as each could lose or double the clear in its own way.
    for (int32_t path : {2, 3})
    {
        camera.SetRenderingPath(path);
        // If the path fell back to forward, the clear below would still be found and the test
        // would prove nothing about deferred rendering.
        ASSERT_EQ(path, camera.GetEffectiveRenderingPath());
        device->ClearCalls();
        GetRenderManager().RenderCameras(0);
        const std::vector<std::string> calls = device->Calls();
        // The string holds the camera's background colour, so the white clear of the depth texture
        // is not counted with it.
        EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "Clear(7,0.25,0.5,1,1,1,0)")) << path;
    }
    GetRenderBufferManager().CleanupAll();
}

namespace
{
    // Gets one entry for each render that made a depth texture, so its length also shows that both
    // renders made one.
    std::vector<bool> s_DepthTextureScales;
    // Reads the flag right after the depth pass, while the camera still holds the texture.
    void RecordDepthTextureScale(Camera& camera, int event, ShaderPassContext&)
    {
        if (event == kCameraEventAfterDepthTexture)
            if (RenderTexture* depth = camera.GetCameraTexture(kCameraTextureDepth))
                s_DepthTextureScales.push_back(depth->GetUseDynamicScale());
    }
}

// The depth texture follows the camera's dynamic resolution.
TEST_F(CameraRenderStepsFixture, TheDepthTextureScalesWithACameraThatUsesDynamicResolution)
{
    ScopedRecordingGfxDevice device;
    Camera& camera = MakeCamera("Scaled");
    camera.SetDepthTextureMode(1);
    camera.SetRenderingPath(1);
    GetGraphicsCaps().supportsDynamicResolution = true;
    // Takes the place of the recorder that the fixture installed, as there is only one executor at
    // a time.
    Camera::SetRenderEventExecutor(&RecordDepthTextureScale);
    s_DepthTextureScales.clear();
    // The order is deliberate: the second render finds the scaling texture of the first back in
    // the pool, and still has to end up with one that does not scale.
    for (bool allow : {true, false})
    {
        camera.SetAllowDynamicResolution(allow);
        GetRenderManager().RenderCameras(0);
    }
    Camera::SetRenderEventExecutor(nullptr);
    EXPECT_EQ((std::vector<bool>{true, false}), s_DepthTextureScales);
    GetRenderBufferManager().CleanupAll();
}

// Every buffer clears with a colour or depth of its own, so the list of clears shows which buffer
// ran when. The target changes between them show that a buffer which draws elsewhere does not
// leave the camera on the wrong target.
TEST_F(CameraRenderStepsFixture, CommandBuffersRunAtTheirEventsInOrderAndTheCameraTargetComesBack)
{
    ScopedRecordingGfxDevice device;
    Camera& camera = MakeCamera("Buffers");
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 1.0f, 1.0f));
    camera.SetDepthTextureMode(1);
    camera.SetRenderingPath(1);
    RenderingCommandBuffer* before = RenderingCommandBuffer::Create(kMemRenderer);
    RenderingCommandBuffer* depth = RenderingCommandBuffer::Create(kMemRenderer);
    RenderingCommandBuffer* last = RenderingCommandBuffer::Create(kMemRenderer);
    // This red clear is expected twice, because the buffer is added at two events.
    before->ClearRenderTarget(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    // After the depth texture: draw into it (the camera's built-in type 3), then a clear there.
    depth->SetRenderTarget(RenderTargetIdentifier{kBuiltinRTDepth, 0, -1});
    // The depth of 0.5 sets this clear apart from the depth pass's own clear to 1.
    depth->ClearRenderTarget(2, ColorRGBAf(0, 0, 0, 0), 0.5f, 0);
    last->ClearRenderTarget(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    camera.AddCommandBuffer(kCameraEventBeforeDepthTexture, before);
    camera.AddCommandBuffer(kCameraEventAfterDepthTexture, depth);
    // Two buffers at one event run in the order they were added: blue from `last`, then red from
    // `before`.
    camera.AddCommandBuffer(kCameraEventAfterEverything, last);
    camera.AddCommandBuffer(kCameraEventAfterEverything, before);

    LogCapture log;
    device->ClearCalls();
    GetRenderManager().RenderCameras(0);
    std::vector<std::string> steps;
    // Target changes and clears are kept in one list, because it is their order relative to each
    // other that matters.
    for (const std::string& call : device->Calls())
        if (call.rfind("Clear(", 0) == 0 || call == "SetRenderTargets")
            steps.push_back(call);
    // The depth texture's target and clear, the buffer before its pass; the next buffer's target
    // (the depth texture again), its clear and the saved target put back; then the camera's target
    // (made active again by the camera's set-up with its viewport), the scene's clear, the camera's
    // set-up again after the opaque and the final image effects, and the two buffers after everything.
    EXPECT_EQ(
        (std::vector<std::string>{"SetRenderTargets", "Clear(7,1,1,1,1,1,0)", "Clear(1,1,0,0,1,1,0)",
            "SetRenderTargets", "Clear(2,0,0,0,0,0.5,0)", "SetRenderTargets", "SetRenderTargets", "SetRenderTargets",
            "Clear(7,0.25,0.5,1,1,1,0)", "SetRenderTargets", "SetRenderTargets", "Clear(1,0,0,1,1,1,0)",
            "Clear(1,1,0,0,1,1,0)"}),
        steps);
    // The message after the check is evaluated only when the check fails, and then there is an
    // entry 0 to read.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    EXPECT_EQ(RectInt(0, 0, 64, 32), device->GetViewport());

    // The camera is destroyed early so that its hold on the buffers can be checked. m_Made is
    // emptied because TearDown would destroy the same object again.
    DestroyObjectHighLevel(&camera.GetGameObject());
    m_Made.clear();
    for (RenderingCommandBuffer* buffer : {before, depth, last})
    {
        // Only the reference from Create is left, also for `before`, which the camera held at two
        // events. The Release below gives up that last one.
        EXPECT_EQ(1, buffer->GetRefCount());
        buffer->Release();
    }
    GetRenderBufferManager().CleanupAll();
}

// Two temporaries are made under one name, 16 and 32 wide. Each lookup or release by name takes
// the oldest one still alive, so the lookups should give the 16 wide texture, then the 32 wide
// one, then none.
TEST_F(CameraRenderStepsFixture, CommandBufferTemporariesAreFoundOldestFirstAndGoBackToThePool)
{
    ScopedRecordingGfxDevice device;
    LogCapture log;
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->SetName("temporaries");
    const int32_t temp = FastPropertyName("_CommandTemp").index;
    const int32_t first = FastPropertyName("_SeenFirst").index;
    const int32_t second = FastPropertyName("_SeenSecond").index;
    const int32_t gone = FastPropertyName("_SeenGone").index;
    RenderTextureDesc desc;
    desc.width = 16;
    desc.height = 8;
    desc.depthFormat = 0;
    desc.mipCount = 1;
    desc.flags = 0;
    buffer->GetTemporaryRT(temp, desc, 1);
    desc.width = 32;
    buffer->GetTemporaryRT(temp, desc, 1);
    // The identifier is a built-in type, an instance ID and a name, of which one is used here: the
    // name. Identifiers that do not go by name carry -1 in that place.
    buffer->SetGlobalTexture(first, RenderTargetIdentifier{0, 0, temp});
    // Releases the 16 wide texture, the older of the two, so the same name now leads to the 32
    // wide one.
    buffer->ReleaseTemporaryRT(temp);
    buffer->SetGlobalTexture(second, RenderTargetIdentifier{0, 0, temp});
    buffer->ReleaseTemporaryRT(temp);
    // Nothing is left under the name. The command sets no property and logs a message, and the run
    // goes on.
    buffer->SetGlobalTexture(gone, RenderTargetIdentifier{0, 0, temp});

    ShaderPassContext context;
    // No list is passed for the temporaries, so none may outlive the run. The commands above have
    // already released both.
    buffer->Execute(context, nullptr, 0, nullptr, kRenderCommandQueueGraphics, nullptr);
    const ShaderPropertySheet& sheet = context.properties;
    const int firstAt = sheet.Find(kShaderPropTexture, first);
    const int secondAt = sheet.Find(kShaderPropTexture, second);
    ASSERT_GE(firstAt, 0);
    ASSERT_GE(secondAt, 0);
    // Negative means the property was never set, so the failed lookup did not bind some leftover
    // texture.
    EXPECT_LT(sheet.Find(kShaderPropTexture, gone), 0);
    // The older texture (16 wide) answered first; the name then found the younger one.
    const int tempAt = sheet.Find(kShaderPropTexture, temp);
    ASSERT_GE(tempAt, 0);
    // Making a temporary also binds it under its own name. The younger one was bound last, so this
    // binding identifies it, and the first lookup must differ from it.
    EXPECT_EQ(sheet.GetTexture(tempAt).textureId, sheet.GetTexture(secondAt).textureId);
    EXPECT_NE(sheet.GetTexture(firstAt).textureId, sheet.GetTexture(secondAt).textureId);
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
    EXPECT_EQ(
        (std::vector<std::string>{
            "CommandBuffer: temporary render texture _CommandTemp not found while "
            "executing temporaries (SetGlobalTexture)"}),
        log.Messages());

    // A caller's list keeps the run's temporaries alive after it.
    RenderingCommandBuffer* keep = RenderingCommandBuffer::Create(kMemRenderer);
    // The descriptor still has the width 32 from above, which is the width checked after the run.
    keep->GetTemporaryRT(temp, desc, 1);
    // Two updates are counted here and the blit adds a third, which gives the 3 expected below.
    keep->IncrementUpdateCount(RenderTargetIdentifier{0, 0, temp});
    keep->IncrementUpdateCount(RenderTargetIdentifier{0, 0, temp});
    // A render texture by instance ID: one never rendered into has no mips to make.
    RenderTexture* plain = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    keep->GenerateMips(plain->GetInstanceID());
    // The two GenerateMips calls lead to one message in the list below, so the ID 0, which names
    // no texture, passes silently.
    keep->GenerateMips(0);
    const int32_t plainProperty = FastPropertyName("_SeenPlain").index;
    // Here the texture is found by its instance ID, and the -1 says that there is no name to look
    // up.
    keep->SetGlobalTexture(plainProperty, RenderTargetIdentifier{0, plain->GetInstanceID(), -1});
    // A blit of the active target into the temporary counts one more update; a missing destination
    // draws nothing.
    const RenderTargetIdentifier active{kBuiltinRTCurrentActive, 0, -1};
    keep->Blit(active, RenderTargetIdentifier{0, 0, temp}, 0, -1, Vector2f(1, 1), Vector2f(0, 0), 0, 0);
    keep->Blit(active, RenderTargetIdentifier{0, 0, FastPropertyName("_NoBlitTarget").index}, 0, -1, Vector2f(1, 1),
        Vector2f(0, 0), 0, 0);
    keep->SetName("keep");
    dynamic_array<RenderingCommandBuffer::TempRT> kept(kMemTempAlloc);
    // Drops the message of the first run, so that the comparison below sees only what this run
    // logs.
    log.Clear();
    // With a list given, the temporaries that were not released by a command are handed to the
    // caller, who then has to return them to the pool.
    keep->Execute(context, nullptr, 0, &kept, kRenderCommandQueueGraphics, nullptr);
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ(32, kept[0].texture->GetWidth());
    EXPECT_EQ(3, kept[0].texture->GetUpdateCount());
    const int plainAt = context.properties.Find(kShaderPropTexture, plainProperty);
    ASSERT_GE(plainAt, 0);
    EXPECT_EQ(plain->GetTextureID(), context.properties.GetTexture(plainAt).textureId);
    EXPECT_EQ(
        (std::vector<std::string>{
            "RenderTexture.GenerateMips failed: render texture is not rendered into yet, "
            "or does not have a color surface.",
            "CommandBuffer: temporary render texture _NoBlitTarget not found while executing keep (Blit "
            "destination)"}),
        log.Messages());
    Object::DestroyObject(plain);
    // The one still in use is the kept temporary. It goes back before the pool is emptied.
    EXPECT_EQ(1u, GetRenderBufferManager().GetInUseCount());
    GetRenderBufferManager().ReleaseTempBuffer(kept[0].texture);
    keep->Release();
    buffer->Release();
    GetRenderBufferManager().CleanupAll();
}

// Three requests are recorded in one buffer and kept after the run, so that the usage each got can
// be read from its texture.
TEST_F(CameraRenderStepsFixture, CommandBufferTemporariesAskedForStereoTakeTheStereoUsageThatRendersNow)
{
    ScopedRecordingGfxDevice device;
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    RenderTextureDesc desc;
    desc.width = 16;
    desc.height = 8;
    desc.depthFormat = 0;
    // The recorded usage of 1 appears in none of the results: when stereo is asked for, the mode
    // at the time of execution decides, giving 0 for the first request and 2 for the second.
    desc.vrUsage = 1;
    // Without VR or single-pass stereo a stereo request is mono; with single-pass stereo it is 2; a
    // request without the flag keeps the recorded usage.
    buffer->GetTemporaryRT(FastPropertyName("_StereoMono").index, desc, 1, true);
    // Recorded like the requests, so it holds from this place in the buffer on. The third request
    // also runs under it and still gets 0, because it does not ask for stereo.
    buffer->SetSinglePassStereo(2);
    buffer->GetTemporaryRT(FastPropertyName("_StereoSinglePass").index, desc, 1, true);
    desc.vrUsage = 0;
    buffer->GetTemporaryRT(FastPropertyName("_StereoNotAsked").index, desc, 1, false);
    buffer->SetSinglePassStereo(0);
    ShaderPassContext context;
    dynamic_array<RenderingCommandBuffer::TempRT> kept(kMemTempAlloc);
    buffer->Execute(context, nullptr, 0, &kept, kRenderCommandQueueGraphics, nullptr);
    ASSERT_EQ(3u, kept.size());
    EXPECT_EQ(0, kept[0].texture->GetVRUsage());
    EXPECT_EQ(2, kept[1].texture->GetVRUsage());
    EXPECT_EQ(0, kept[2].texture->GetVRUsage());
    // The list handed these textures to the test, so each one is returned before the pool is
    // emptied.
    for (const RenderingCommandBuffer::TempRT& pair : kept)
        GetRenderBufferManager().ReleaseTempBuffer(pair.texture);
    buffer->Release();
    GetRenderBufferManager().CleanupAll();
}

namespace
{
    // Keeps the per-eye scissor rectangles and reports a colour target of a given width.
    class StereoScissorDevice : public RecordingGfxDevice
    {
    public:
        // Reads exactly two rectangles, one for each eye, and passes the call on so that it is
        // recorded as well.
        void SetStereoScissorRects(const RectInt* rects) override
        {
            eyes.assign(rects, rects + 2);
            RecordingGfxDevice::SetStereoScissorRects(rects);
        }
        // Gives the same surface for every index. The cast is needed because the method is const
        // while the handle takes a pointer that is not.
        RenderSurfaceHandle GetActiveRenderColorSurface(int) const override
        {
            return RenderSurfaceHandle(const_cast<RenderSurfaceBase*>(&target));
        }
        // Stays empty when no per-eye rectangles were set, which is how the mono case is
        // recognised.
        std::vector<RectInt> eyes;
        RenderSurfaceBase target = {};
    };
}

TEST_F(CameraRenderStepsFixture, SinglePassStereoClearsEachEyeInItsOwnScissorRectangle)
{
    // A device of the test's own type, so it is installed by hand in both device slots and ended
    // with DestroyGfxDevice instead of by a scoped helper.
    StereoScissorDevice* device = LUDEX_NEW(StereoScissorDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    device->target.width = 100;
    Camera& camera = MakeCamera("Eyes");
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetNormalizedViewportRect(Rectf(0, 0, 0.75f, 1));  // 48 x 32 pixels
    // In mode 1 both eyes share one wide target. Half of its 100 pixels is 50, the viewport of 48
    // fits, and the second eye starts at x = 48. In mode 2 both eyes use the same rectangle. Mode
    // 0 sets no eye rectangles.
    struct
    {
        int mode;
        std::vector<RectInt> eyes;
    } cases[] = {
        {0, {}},
        {1, {RectInt(0, 0, 48, 32), RectInt(48, 0, 48, 32)}},
        {2, {RectInt(0, 0, 48, 32), RectInt(0, 0, 48, 32)}},
    };
    for (const auto& c : cases)
    {
        device->StoreSinglePassStereoMode(c.mode);
        // The rectangles of the case before would otherwise pass for this one's, above all where
        // none are expected.
        device->eyes.clear();
        device->ClearCalls();
        camera.Clear();
        EXPECT_EQ(c.eyes, device->eyes) << c.mode;
        // The ordinary scissor is for mono only; in the stereo modes the per-eye rectangles take
        // its place.
        EXPECT_EQ(c.mode == 0 ? 1u : 0u, device->CountOf("SetScissorRect")) << c.mode;
        // One clear serves both eyes. It is not repeated for each rectangle.
        EXPECT_EQ(1u, device->CountOf("Clear")) << c.mode;
    }
    // A double-wide target narrower than two viewports gives each eye half of it.
    device->target.width = 80;
    device->StoreSinglePassStereoMode(1);
    camera.Clear();
    // Half of 80 is 40, less than the viewport's 48, so each eye is cut to 40 and the second one
    // starts at 40.
    EXPECT_EQ((std::vector<RectInt>{RectInt(0, 0, 40, 32), RectInt(40, 0, 40, 32)}), device->eyes);
    device->StoreSinglePassStereoMode(0);
    DestroyGfxDevice();
}

namespace
{
    // A clear that takes a known least time.
    class SlowClearDevice : public RecordingGfxDevice
    {
    public:
        void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
        {
            // A sleep lasts at least as long as asked but may last longer, so the test checks
            // lower bounds only.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            RecordingGfxDevice::Clear(flags, color, depth, stencil);
        }
    };
}

// The camera measures around its clear and adds the ticks to the device's frame statistics. They
// grow with each clear until the counters are reset.
TEST_F(CameraRenderStepsFixture, TheTimeACameraSpendsClearingGoesToTheDevicesClearStatistics)
{
    SlowClearDevice* device = LUDEX_NEW(SlowClearDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    Camera& camera = MakeCamera("Timed");
    camera.SetClearFlags(kCameraClearNothing);
    camera.Clear();
    // Exactly 0 is expected, not merely a small value: with nothing to clear, no time may be added
    // at all.
    EXPECT_EQ(0u, device->GetFrameStats().clearTicks) << "nothing cleared, nothing timed";
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.Clear();
    const uint64_t once = device->GetFrameStats().clearTicks;
    EXPECT_GE(TicksToSeconds(once), 0.002);
    camera.Clear();
    // The total keeps growing, so the time of the second clear is the difference from the value
    // read before it.
    EXPECT_GE(TicksToSeconds(device->GetFrameStats().clearTicks - once), 0.002) << "each clear adds its time";
    device->GetFrameStats().ResetCounters();
    EXPECT_EQ(0u, device->GetFrameStats().clearTicks);
    DestroyGfxDevice();
}

// The near plane at 0.5 and the far plane at 50 make the expected depth parameters easy to work
// out by hand, and the position away from the origin shows whether the reflection matrix leaves it
// out.
TEST_F(CameraRenderStepsFixture, ShaderConstantsFollowTheDepthDirectionTheTargetAndTheCameraRotation)
{
    ScopedRecordingGfxDevice device;
    Camera& camera = MakeCamera("Constants");
    camera.SetNearClipPlane(0.5f);
    camera.SetFarClipPlane(50.0f);
    camera.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(3.0f, 4.0f, 5.0f));
    int zIndex = -1;
    // Looks up the index by name and stops the test if there is none, since the index is used for
    // reading below.
    ASSERT_TRUE(FindBuiltinVector("_ZBufferParams", &zIndex));
    const BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    // r = far / near = 100.
    for (bool reversed : {false, true})
    {
        GetGraphicsCaps().usesReverseZ = reversed;
        camera.SetupCameraForRender(camera.BuildCameraRenderParameters(), 0);
        const Vector4f z = values.GetVectorParam(zIndex);
        // Without reversed depth this is 1 - r, r, and both divided by far: -99, 100, -1.98, 2.
        // With it, r - 1, 1, and both divided by far: 99, 1, 1.98, 0.02. As a check, 1 / (z *
        // depth + w) at the near plane is 1 / 2 = 0.5 in both: depth 0 gives 0 + 2, and reversed
        // depth 1 gives 1.98 + 0.02.
        const Vector4f expected = reversed
            ? Vector4f(99.0f, 1.0f, 99.0f / 50.0f, 1.0f / 50.0f)
            : Vector4f(-99.0f, 100.0f, -99.0f / 50.0f, 100.0f / 50.0f);
        EXPECT_NEAR(expected.x, z.x, 1e-3f) << reversed;
        EXPECT_NEAR(expected.y, z.y, 1e-3f) << reversed;
        // The last two values are 50 times smaller than the first two, so they get a tighter
        // tolerance.
        EXPECT_NEAR(expected.z, z.z, 1e-4f) << reversed;
        EXPECT_NEAR(expected.w, z.w, 1e-4f) << reversed;
    }
    // The reflection matrix drops the camera's position and flips y.
    const dynamic_array<Matrix4x4f> reflection = GetGlobalPassContext().properties.GetMatrixArrayCopy(
        FastPropertyName("_Reflection").index);
    ASSERT_EQ(1u, reflection.size());
    // The camera stands at 3, 4, 5 without rotation. If its position were in the matrix, the
    // result would be shifted away from 1, -2, 3.
    const Vector3f mapped = reflection[0].MultiplyPoint3(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(1.0f, mapped.x, 1e-5f);
    EXPECT_NEAR(-2.0f, mapped.y, 1e-5f);
    EXPECT_NEAR(3.0f, mapped.z, 1e-5f);

    // HDR keyword on while the camera draws into a float target, off for the screen.
    RenderTexture* target = ObjectModelTests::NewTestObject<RenderTexture>();
    target->SetColorFormat(48);
    camera.SetTargetTexture(target->GetInstanceID());
    camera.SetupCameraForRender(camera.BuildCameraRenderParameters(), 0);
    EXPECT_TRUE(GetGlobalPassContext().keywords.IsEnabled(23));
    // The ID 0 takes the target away, so the camera draws to the screen again and no longer refers
    // to the texture that is destroyed below.
    camera.SetTargetTexture(0);
    camera.SetupCameraForRender(camera.BuildCameraRenderParameters(), 0);
    EXPECT_FALSE(GetGlobalPassContext().keywords.IsEnabled(23));
    Object::DestroyObject(target);
}

// A target texture gets its surfaces when the camera takes it, and the camera keeps them.
TEST_F(CameraRenderStepsFixture, TakingATargetTextureCreatesItsSurfaces)
{
    ScopedRecordingGfxDevice device;
    // Made directly and not with MakeCamera, because this test destroys the object itself and the
    // fixture would do so a second time.
    GameObject& go = CreateGameObject("Target", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    RenderTexture* target = ObjectModelTests::NewTestObject<RenderTexture>();
    target->SetWidth(16);
    target->SetHeight(16);
    // Shows that the surfaces do not exist yet, so their creation below can only come from
    // SetTargetTexture.
    ASSERT_FALSE(target->IsCreated());
    camera.SetTargetTexture(target->GetInstanceID());
    EXPECT_TRUE(target->IsCreated());
    EXPECT_NE(nullptr, camera.GetTargetColorBuffer(0));
    // The camera must hold the texture's own surfaces, not others of the same size.
    EXPECT_EQ(target->GetColorSurface(), camera.GetTargetColorBuffer(0));
    EXPECT_EQ(target->GetDepthSurface(), camera.GetTargetDepthBuffer());
    // The camera goes before the texture that it draws into.
    DestroyObjectHighLevel(&go);
    Object::DestroyObject(target);
}

// With the viewport flag the set-up makes the camera's target active again before placing the
// viewport; without it the active target stays as it is.
TEST_F(CameraRenderStepsFixture, SetupWithTheViewportFlagActivatesTheCamerasTarget)
{
    ScopedRecordingGfxDevice device;
    GameObject& go = CreateGameObject("Target", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    RenderTexture* target = ObjectModelTests::NewTestObject<RenderTexture>();
    RenderTexture* other = ObjectModelTests::NewTestObject<RenderTexture>();
    for (RenderTexture* texture : {target, other})
    {
        texture->SetWidth(16);
        texture->SetHeight(16);
        // Both get their surfaces up front, so that making them active later involves no creation.
        ASSERT_TRUE(texture->Create());
    }
    camera.SetTargetTexture(target->GetInstanceID());
    // Half the width makes the camera's viewport 8x16, which cannot be confused with the full
    // 16x16 set on the device below.
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    camera.ActivateCameraTarget();
    ASSERT_EQ(target, camera.GetCurrentTargetTexture());
    for (uint32_t flags : {0u, uint32_t(kCameraRenderSetViewport)})
    {
        SCOPED_TRACE(flags);
        // Another texture is made active on purpose. If the camera's target were still active,
        // nothing would show whether the set-up activates it.
        ASSERT_TRUE(RenderTexture::SetActive(other));
        device->SetViewport(RectInt(0, 0, 16, 16));
        // Cleared after the preparation, whose own target change would otherwise be counted.
        device->ClearCalls();
        camera.SetupCameraForRender(camera.BuildCameraRenderParameters(), flags);
        const std::vector<std::string>& calls = device->Calls();
        EXPECT_EQ(flags != 0 ? 1 : 0, std::count(calls.begin(), calls.end(), std::string("SetRenderTargets")));
        // Without the flag the viewport stays at the 16x16 set above; with it, the camera's 8x16
        // is placed.
        EXPECT_EQ(flags != 0 ? RectInt(0, 0, 8, 16) : RectInt(0, 0, 16, 16), device->GetViewport());
    }
    // Neither texture may still be the active target when it is destroyed.
    RenderTexture::SetActive(nullptr);
    DestroyObjectHighLevel(&go);
    Object::DestroyObject(other);
    Object::DestroyObject(target);
}

// Only the surfaces go with the camera. The texture object stays alive and belongs to the test,
// which can still ask it whether it is created and then destroys it.
TEST_F(CameraRenderStepsFixture, DestroyingACameraReleasesItsTargetTexturesSurfaces)
{
    ScopedRecordingGfxDevice device;
    GameObject& go = CreateGameObject("Target", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    RenderTexture* target = ObjectModelTests::NewTestObject<RenderTexture>();
    target->SetWidth(16);
    target->SetHeight(16);
    // The surfaces exist before the camera takes the texture, so the camera releases them even
    // though it did not create them.
    EXPECT_TRUE(target->Create());
    camera.SetTargetTexture(target->GetInstanceID());
    DestroyObjectHighLevel(&go);
    EXPECT_FALSE(target->IsCreated());
    Object::DestroyObject(target);
}

// For an HDR request the tier's mode picks the format: 1 means 48, and 2 means 74 or, where that
// cannot be rendered, 48. Without high precision, 75 is tried and then 78. Whatever finds no match
// ends at the device's default, 8.
TEST_F(CameraRenderStepsFixture, DefaultColorFormatPrefersTheTiersHDRFormatThenLowPrecisionThenTheDevicesDefault)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.defaultFormats[0] = GraphicsFormat(8);
    // A reference into the live settings, so the loop changes what GetDefaultColorFormat reads.
    // The fixture does not restore the tier, hence the copy that is written back at the end.
    TierGraphicsSettings& tier = GetGraphicsSettings().GetActiveTierSettings();
    const TierGraphicsSettings savedTier = tier;
    // The columns r48 to r78 say which formats can be rendered. The two rows with es2 differ only
    // in `deferred`: with it the result is the default 8, without it the HDR format 48 is still
    // chosen.
    struct
    {
        bool useHDR;
        int32_t mode;
        bool r48, r74, r75, r78;
        bool hdr, deferred, highPrecision, es2;
        int32_t expected;
    } cases[] = {
        {true, 1, true, true, true, true, true, false, true, false, 48},
        {true, 2, true, true, true, true, true, false, true, false, 74},
        {true, 2, true, false, true, true, true, false, true, false, 48},
        {true, 1, false, true, true, true, true, false, true, false, 8},
        {true, 1, true, true, true, true, false, false, true, false, 8},
        {false, 1, true, true, true, true, true, false, true, false, 8},
        {true, 1, true, true, true, true, true, true, true, true, 8},
        {true, 1, true, true, true, true, true, false, true, true, 48},
        {false, 0, false, false, true, true, false, false, false, false, 75},
        {false, 0, false, false, false, true, false, false, false, false, 78},
        {false, 0, false, false, false, false, false, false, false, false, 8},
    };
    for (const auto& c : cases)
    {
        tier.useHDR = c.useHDR;
        tier.hdrMode = c.mode;
        caps.isES2 = c.es2;
        // In the same order as the format numbers below, which the loop pairs by index.
        const bool renderable[] = {c.r48, c.r74, c.r75, c.r78};
        const int formats[] = {48, 74, 75, 78};
        // Assigned and not merged, so a format marked false loses the bits that an earlier case or
        // the device gave it.
        for (int i = 0; i < 4; ++i)
            caps.formatUsage[formats[i]] = renderable[i] ? (1u << kUsageRender) : 0u;
        EXPECT_EQ(c.expected, Camera::GetDefaultColorFormat(c.hdr, c.deferred, c.highPrecision))
            << c.useHDR << c.mode << c.r48 << c.r74 << c.r75 << c.r78 << c.hdr << c.deferred << c.highPrecision
            << c.es2;
    }
    tier = savedTier;
}

namespace
{
    // The script callbacks and the illumination runtime write into this one list, which makes
    // their order relative to each other visible.
    inline std::vector<std::string> s_AfterCameraSteps;

    // A global illumination runtime that notes when the camera asks it to update.
    class AfterCameraGI : public IEnlighten
    {
    public:
        // This and the other overrides do nothing or give a fixed answer, as the interface demands
        // them all; the test relies on UpdateAfterCameraRender alone.
        bool SetRendererEmissionColor(Renderer&, const ColorRGBAf&) override { return false; }
        bool SetRendererAlbedoDirty(int32_t) override { return false; }
        void GetSceneGIFolder(int32_t, core::string&) override {}
        void OnSceneLoaded(int32_t, Object*, EnlightenSceneMapping&) override {}
        void OnSceneMappingChanged(int32_t, const core::string&, EnlightenSceneMapping&) override {}
        bool LoadSceneGIData(int32_t, const core::string&, const EnlightenSceneMapping&) override { return false; }
        void SetAllAlbedoDirty() override {}
        void InvalidateEnvironment() override {}
        void Suspend() override {}
        bool AreAllSystemsReady() override { return true; }
        bool GetSynchronousMode() const override { return false; }
        void SetSynchronousMode(bool) override {}
        int32_t GetEnvironmentResolution() const override { return 0; }
        bool SetEnvironment(const dynamic_array<float>&) override { return false; }
        int32_t GetAlbedoQueueLength() const override { return 0; }
        bool GetGPUAlbedoEnabled() const override { return false; }
        void SetGPUAlbedoEnabled(bool) override {}
        void SetExtraLights(const dynamic_array<Light*>&) override {}
        void UpdateAfterCameraRender() override { s_AfterCameraSteps.push_back("gi"); }
    };
}

// The runtime global illumination updates after the post-render callbacks of every camera that is
// enabled or rendered on purpose, and not for a disabled one the loops draw anyway.
TEST_F(CameraRenderStepsFixture, TheGlobalIlluminationUpdatesAfterTheCallbacksOfEachEnabledOrForcedCamera)
{
    ScopedRecordingGfxDevice device;
    Camera& camera = MakeCamera("Lit");
    AfterCameraGI gi;
    // The replacement is a local of this test, so the previous runtime has to be put back before
    // it goes out of scope.
    IEnlighten* previous = GetIEnlighten();
    SetIEnlighten(&gi);
    Camera::SetScriptEventHook([](const char* method, Camera&) { s_AfterCameraSteps.push_back(method); });
    s_AfterCameraSteps.clear();
    GetRenderManager().RenderCameras(0);
    const std::vector<std::string> frame = {"FireOnPreCull", "FireOnPreRender", "FireOnPostRender", "gi"};
    EXPECT_EQ(frame, s_AfterCameraSteps);
    {
        // Culling is done by hand while the camera is still enabled. The log is cleared after it,
        // so only the steps of Render itself are compared.
        CameraCullResults results;
        camera.CullForFrame(results);
        camera.SetEnabled(false);
        s_AfterCameraSteps.clear();
        camera.Render(results, 0);
        // Both callbacks still fire for the disabled camera; only the illumination update is left
        // out.
        EXPECT_EQ(std::vector<std::string>({"FireOnPreRender", "FireOnPostRender"}), s_AfterCameraSteps);
    }
    s_AfterCameraSteps.clear();
    // The camera is still disabled here, so an update can only come from its being rendered on
    // purpose.
    camera.ScriptRender(0);
    // One update in all, and it is the last step, after the post-render callback.
    EXPECT_EQ(1, std::count(s_AfterCameraSteps.begin(), s_AfterCameraSteps.end(), "gi"));
    EXPECT_EQ("gi", s_AfterCameraSteps.back());
    Camera::SetScriptEventHook(nullptr);
    SetIEnlighten(previous);
    GetRenderBufferManager().CleanupAll();
}
