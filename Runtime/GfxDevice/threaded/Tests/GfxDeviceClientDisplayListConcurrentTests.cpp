// The threaded client, continued: invalid devices, render targets and load states, plug-in callbacks, presents,
// shared objects, fences, readback, state invalidation, display lists and their patches, and async uploads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/threaded/Tests/GfxDeviceClientTestSupport.h"

using namespace GfxDeviceClientTests;

namespace
{
    // Chunk data travels in the command stream with its commands, so an invalid device must still
    // read past it. The second chunk proves this: if the first one's bytes were left in the
    // stream, the commands after it would be misread.
    TEST_F(GfxDeviceClientConcurrent, AnInvalidDeviceConsumesAndDropsChunks)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        VertexDeclaration* decl = ClientTestChunkDeclaration();
        DynamicVBO& vbo = device.GetDynamicVBO();
        // 20000 bytes is exactly 1000 vertices of 20 bytes, the size requested from GetChunk
        // below.
        const std::vector<uint8_t> bytes = ClientTestPattern(20000, 9);
        void* vertices = nullptr;
        void* indices = nullptr;
        s_ClientOpsDevice->invalid = true;
        ASSERT_TRUE(vbo.GetChunk(20, 1000, 0, 0, kPrimitiveTriangles, &vertices, &indices));
        std::memcpy(vertices, bytes.data(), bytes.size());
        vbo.ReleaseChunk(1000, 0);
        vbo.DrawChunk(decl);
        // Waits for the first chunk to be consumed before the flag is turned off again. Without
        // this the render thread could reach the chunk late, find a valid device and draw it.
        device.AcquireThreadOwnership();
        // Neither a buffer write nor a draw was recorded; the ownership request is the one call
        // that got through.
        EXPECT_EQ(std::vector<std::string>{"AcquireThreadOwnership"}, s_ClientOpsDevice->Calls());
        s_ClientOpsDevice->invalid = false;
        ASSERT_TRUE(vbo.GetChunk(20, 1000, 0, 0, kPrimitiveTriangles, &vertices, &indices));
        std::memcpy(vertices, bytes.data(), bytes.size());
        vbo.ReleaseChunk(1000, 0);
        vbo.DrawChunk(decl);
        const std::vector<std::string> calls = Calls(device);
        // The checksum covers all 20000 bytes, so data shifted or cut in the stream would not
        // match.
        EXPECT_NE(calls.end(),
            std::find(calls.begin(), calls.end(),
                "written " + ClientTestHex(ClientTestChecksum(bytes.data(), bytes.size()))));
        // The list still includes everything since the device was created, so a count of one also
        // says that the dropped chunk was not drawn later.
        EXPECT_EQ(1, std::count_if(calls.begin(), calls.end(), [](const std::string& c) {
            return c.rfind("DrawBuffers(", 0) == 0;
        }));
    }

    // The getters are asked right after SetRenderTargets without waiting for the render thread:
    // the client answers from its own copy of the targets.
    TEST_F(GfxDeviceClientConcurrent, RenderTargetsAreMirroredAndChecked)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        // Same width, different heights, 32 against 16, which is enough to cause the size message
        // below.
        RenderSurfaceHandle color = device.CreateRenderColorSurface(910, 64, 32, 1, 1, 0, 2, 0, 0);
        RenderSurfaceHandle depth = device.CreateRenderDepthSurface(911, 64, 16, 1, 1, 2, 0, 0);
        GfxRenderTargetSetup setup{};
        setup.colors[0] = color.object;
        setup.depthSurface = depth.object;
        setup.colorCount = 1;
        {
            LogCapture log;
            // The mismatch is reported but not refused: the checks after this block find both
            // surfaces bound all the same.
            device.SetRenderTargets(setup);
            EXPECT_TRUE(log.Contains("Dimensions of color surface does not match dimensions of depth surface"));
        }
        EXPECT_EQ(color.object, device.GetActiveRenderColorSurface(0).object);
        EXPECT_EQ(depth.object, device.GetActiveRenderDepthSurface().object);
        EXPECT_EQ(64, device.GetActiveRenderTargetWidth());
        EXPECT_FALSE(device.IsActiveRenderTargetBackBuffer());
        // The back buffer's depth may differ in size.
        setup.colors[0] = device.GetBackBufferColorSurface().object;
        // The back buffer surface may be null, and then there is nothing to compare. The depth
        // surface of the earlier setup stays in place, so this pairs the back buffer with a depth
        // of 64 by 16.
        if (setup.colors[0] != nullptr)
        {
            LogCapture log;
            device.SetRenderTargets(setup);
            EXPECT_EQ(0u, log.Count());
        }
        // Both surfaces are cleared from the setup while colorCount stays 1, so a null entry
        // inside the count has to be accepted; the active width then falls to 0. This also unbinds
        // the surfaces before they are destroyed.
        setup.colors[0] = nullptr;
        setup.depthSurface = nullptr;
        device.SetRenderTargets(setup);
        EXPECT_EQ(0, device.GetActiveRenderTargetWidth());
        device.DestroyRenderSurface(color);
        device.DestroyRenderSurface(depth);
        const std::vector<std::string> calls = Calls(device);
        // Each client surface gives up its real resource once: one entry for the color surface and
        // one for the depth surface.
        EXPECT_EQ(2, std::count(calls.begin(), calls.end(), "DestroyRenderSurfaceResource"));
    }

    // Follows the load state the client keeps for each surface. By the table below, a surface goes
    // to 1 when cleared, to 2 when drawn to, to 3 when it is unbound after a clear, and back to 0
    // when its contents are discarded. The states are read without waiting for the render thread.
    TEST_F(GfxDeviceClientConcurrent, LoadStatesFollowClearsTargetsAndDiscards)
    {
        GfxDeviceClient& device = static_cast<GfxDeviceClient&>(Create(kGfxThreadingModeThreaded));
        RenderSurfaceHandle a = device.CreateRenderColorSurface(920, 16, 16, 1, 1, 0, 2, 0, 0);
        RenderSurfaceHandle b = device.CreateRenderColorSurface(921, 16, 16, 1, 1, 0, 2, 0, 0);
        RenderSurfaceHandle d = device.CreateRenderDepthSurface(922, 16, 16, 1, 1, 2, 0, 0);
        // Binds one color and one depth surface, either of which may be null. The count follows
        // the color, so a null color gives a setup with no color targets.
        const auto targets = [&](RenderSurfaceBase* color, RenderSurfaceBase* depth) {
            GfxRenderTargetSetup setup{};
            setup.colors[0] = color;
            setup.depthSurface = depth;
            setup.colorCount = color != nullptr ? 1 : 0;
            device.SetRenderTargets(setup);
        };
        // An action and the states expected of a, b and d after it. The steps build on each other,
        // so inserting or moving one changes what all later rows must hold.
        struct Step
        {
            std::function<void()> run;
            int a, b, d;
        };
        // Clear(2) moves just the depth surface and Clear(1) just the color. Binding the same pair
        // again changes nothing. Going from a to b turns a from 1 to 3, while d, bound both before
        // and after, stays at 1; b is never cleared or drawn to and stays 0 throughout.
        const Step steps[] = {
            {[&] { targets(a.object, d.object); }, 0, 0, 0},
            {[&] { device.Clear(2, ColorRGBAf(0, 0, 0, 1), 1, 0); }, 0, 0, 1},
            {[&] { device.Clear(1, ColorRGBAf(0, 0, 0, 1), 1, 0); }, 1, 0, 1},
            {[&] { targets(a.object, d.object); }, 1, 0, 1},
            {[&] { targets(b.object, d.object); }, 3, 0, 1},
            {[&] { targets(a.object, nullptr); }, 3, 0, 3},
            {[&] { targets(b.object, nullptr); }, 3, 0, 3},
            {[&] { device.DiscardContents(a); }, 0, 0, 3},
            // Draws count only inside the statistics interval.
            {[&] { device.BeforeDrawCall(); }, 0, 0, 3},
            {[&] { targets(a.object, d.object); }, 0, 0, 3},
            {[&] {
                 // The same BeforeDrawCall that had no effect two steps earlier now counts,
                 // because it falls between BeginFrameStats and EndFrameStats. Both bound surfaces
                 // move to 2: a from 0 and d from 3.
                 device.BeginFrameStats();
                 device.BeforeDrawCall();
                 device.EndFrameStats();
             },
                2, 0, 2},
            {[&] { device.ForgetRenderSurfaceContents(d); }, 2, 0, 0},
            {[&] { device.Clear(2, ColorRGBAf(0, 0, 0, 1), 1, 0); }, 2, 0, 1},
            {[&] { device.ForgetActiveRenderTargetContents(); }, 0, 0, 0},
            // A dynamic-geometry chunk is a draw too.
            {[&] {
                 DynamicVBO& vbo = device.GetDynamicVBO();
                 void* vertices = nullptr;
                 void* indices = nullptr;
                 // The interval has to be open when DrawChunk runs, otherwise the chunk would
                 // leave the states at 0. An ASSERT that fails in here leaves the lambda but not
                 // the test, so the checks after the step still run.
                 device.BeginFrameStats();
                 ASSERT_TRUE(vbo.GetChunk(12, 3, 0, 0, kPrimitiveTriangles, &vertices, &indices));
                 // Three vertices of 12 bytes make the 36 bytes that are cleared.
                 std::memset(vertices, 0, 36);
                 vbo.ReleaseChunk(3, 0);
                 vbo.DrawChunk(ClientTestChunkDeclaration());
                 device.EndFrameStats();
             },
                2, 0, 2},
        };
        // Used in the failure messages, since the steps have no names; it counts from 0 in the
        // order of the table.
        int index = 0;
        for (const Step& step : steps)
        {
            step.run();
            EXPECT_EQ(step.a, device.GetSurfaceLoadState(a.object)) << "step " << index;
            EXPECT_EQ(step.b, device.GetSurfaceLoadState(b.object)) << "step " << index;
            EXPECT_EQ(step.d, device.GetSurfaceLoadState(d.object)) << "step " << index;
            ++index;
        }
        RenderSurfaceBase* backBuffer = device.GetBackBufferColorSurface().object;
        // A back buffer surface may be absent. Where there is one, presenting takes it from 1 back
        // to 0, without any discard by the caller.
        if (backBuffer != nullptr)
        {
            targets(backBuffer, nullptr);
            device.Clear(1, ColorRGBAf(0, 0, 0, 1), 1, 0);
            EXPECT_EQ(1, device.GetSurfaceLoadState(backBuffer));
            device.PresentFrame();
            EXPECT_EQ(0, device.GetSurfaceLoadState(backBuffer));
        }
        // Unbinds everything first, so none of the surfaces destroyed below is still an active
        // target.
        targets(nullptr, nullptr);
        device.DestroyRenderSurface(a);
        device.DestroyRenderSurface(b);
        device.DestroyRenderSurface(d);
    }

    // The two stereo calls serve as markers around the callbacks: a callback run at once, or
    // gathered up for later, would stand at another place in the list of calls.
    TEST_F(GfxDeviceClientConcurrent, PluginCallbacksRunOnTheRenderThreadInCommandOrder)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        // Two different bytes, so the text shows which data each callback got. The first byte is
        // never changed, so its entry does not tell when it was read; the second is overwritten
        // after the call, and the expected 22 does.
        uint8_t first = 11, second = 22;
        device.ResetStereoTarget(6);
        device.InsertCustomMarkerCallback(&ClientTestPluginCallback, 1, &first, 0);
        device.ResetStereoTarget(9);
        device.InsertCustomMarkerCallback(&ClientTestPluginCallback, 2, &second, 1);
        second = 0;  // the recorded copy was taken at the call; the real device gets its address, no size
        const std::vector<std::string> expected = {"ResetStereoTarget(6)", "InsertCustomMarkerCallback(1)",
            "plug-in 1 11", "ResetStereoTarget(9)", "InsertCustomMarkerCallback(2)", "plug-in 2 22"};
        EXPECT_EQ(expected, Calls(device));
    }

    // Checks how BeginFrame waits for presents, first with two presents in a row and then with one
    // that is held up on purpose. presentsDone is counted by the real device and read here while
    // the render thread may be running.
    TEST_F(GfxDeviceClientConcurrent, AtMostOnePresentIsWaitedFor)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        // The first frame waits for nothing; two presents without a frame between them are waited
        // for once.
        device.BeginFrame();
        device.EndFrame();
        device.PresentFrame();
        device.PresentFrame();
        device.BeginFrame();
        // The wait covers one present, so the second may or may not have finished: both 1 and 2
        // are right at this point.
        EXPECT_GE(s_ClientOpsDevice->presentsDone.load(), 1);
        device.EndFrame();
        // A stale signal of the second present would let this frame begin before its present ran.
        Semaphore hold;
        // Drains the queue, so the second present has run too and the hold can be set without the
        // render thread reading it at the same moment.
        device.AcquireThreadOwnership();
        // The render thread is idle now; it reads the hold after the next publish.
        s_ClientOpsDevice->holdPresent = &hold;
        const int before = s_ClientOpsDevice->presentsDone.load();
        EXPECT_EQ(2, before);
        device.PresentFrame();
        // BeginFrame blocks this thread until the held present is through, so the signal has to
        // come from another one. The 20 milliseconds give a BeginFrame that does not wait the time
        // to return too early and be caught.
        std::thread release([&hold]() {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            hold.Signal();
        });
        device.BeginFrame();
        // Had BeginFrame taken the leftover signal of the second present, the count would still be
        // 2 here; it has to be 3.
        EXPECT_EQ(before + 1, s_ClientOpsDevice->presentsDone.load());
        // The helper thread uses the local semaphore, so it must end before the test returns.
        release.join();
        device.EndFrame();
        // The device holds a pointer to the local semaphore. The queue is drained first, so the
        // render thread is not using that pointer when it is cleared.
        device.AcquireThreadOwnership();
        s_ClientOpsDevice->holdPresent = nullptr;
    }

    // Deletes a buffer through the device when it goes, as a render loop does with the canvas
    // geometry its cull results hold; notes the thread it went on.
    class ClientTestSharedObject : public ThreadSharedObject
    {
    public:
        // destroyedOn belongs to the caller and is written by the destructor, so it has to outlive
        // the object, including the case where the device's destruction is what ends it.
        ClientTestSharedObject(GfxBuffer* buffer, std::thread::id* destroyedOn)
            : ThreadSharedObject(kMemGfxDevice), m_Buffer(buffer), m_DestroyedOn(destroyedOn)
        {
        }

    protected:
        // Protected, so outside code cannot delete the object directly and has to go through its
        // release. The deletion is recorded on the current device, which therefore must still
        // exist when the destructor runs.
        ~ClientTestSharedObject() override
        {
            *m_DestroyedOn = std::this_thread::get_id();
            GetGfxDevice().DeleteBuffer(m_Buffer);
        }

    private:
        GfxBuffer* m_Buffer;
        std::thread::id* m_DestroyedOn;
    };

    // The object's destructor records a device command, and commands are recorded on this thread.
    // So the render thread may release the object but has to hand it back instead of destroying
    // it.
    TEST_F(GfxDeviceClientConcurrent, SharedObjectsTheRenderThreadReleasesGoOnTheRecordingThread)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        GfxBufferDesc desc;
        desc.size = 64;
        std::thread::id destroyedOn;
        // The object is passed on as soon as it is made and no pointer to it is kept, so the
        // thread id is the test's way to see when it goes.
        device.ReleaseSharedObject(
            LUDEX_NEW(ClientTestSharedObject, kMemGfxDevice)(device.CreateBuffer(desc), &destroyedOn));
        device.AcquireThreadOwnership();
        // A default id means that the destructor has not run, although the render thread has
        // already carried out the release.
        EXPECT_EQ(std::thread::id(), destroyedOn) << "destroyed by the render thread";
        // The next frame takes it back; the deletion its destructor records reaches the real device.
        device.BeginFrame();
        // Destroyed during BeginFrame and on this thread, so the DeleteBuffer it records falls
        // inside the new frame.
        EXPECT_EQ(std::this_thread::get_id(), destroyedOn);
        device.EndFrame();
        const std::vector<std::string> calls = Calls(device);
        EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "DeleteBuffer"));

        // One still handed back when the device goes is destroyed then, on this thread.
        std::thread::id lastDestroyedOn;
        // A second object with its own id variable, so the value left by the first cannot satisfy
        // the check. No frame follows, which leaves the object waiting when the device is
        // destroyed.
        device.ReleaseSharedObject(
            LUDEX_NEW(ClientTestSharedObject, kMemGfxDevice)(device.CreateBuffer(desc), &lastDestroyedOn));
        device.AcquireThreadOwnership();
        EXPECT_EQ(std::thread::id(), lastDestroyedOn) << "destroyed by the render thread";
        DestroyGfxDevice();
        EXPECT_EQ(std::this_thread::get_id(), lastDestroyedOn);
    }

    // The threaded client numbers its fences and can tell a number it never gave out; the client
    // without a render thread has nothing to wait for, returns 0 as a fence and accepts any number
    // silently.
    TEST_F(GfxDeviceClientConcurrent, CPUFencesNeverIssuedAreRefused)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            GfxDevice& device = Create(mode);
            const bool threaded = mode == kGfxThreadingModeThreaded;
            // Made after the device, so messages from creating it are not counted.
            LogCapture log;
            device.WaitOnCPUFence(0);
            EXPECT_TRUE(log.Messages().empty());
            // No fence has been inserted yet, so 5 cannot be valid. The threaded client reports it
            // and returns; if it waited instead, the test would hang here.
            device.WaitOnCPUFence(5);
            EXPECT_EQ(threaded ? 1u : 0u, log.Count()) << mode;
            if (threaded)
            {
                EXPECT_EQ("CPU fence is invalid or very old!", log.Messages()[0]);
            }
            const uint32_t fence = device.InsertCPUFence();
            // The first fence issued is 1, which keeps 0 free as the number that needs no waiting,
            // as the first wait above shows.
            EXPECT_EQ(threaded ? 1u : 0u, fence);
            device.WaitOnCPUFence(fence);
            EXPECT_TRUE(device.HasCPUFencePassed(fence));
            // The count is unchanged: waiting for a fence that was issued and asking whether it
            // has passed add no message.
            EXPECT_EQ(threaded ? 1u : 0u, log.Count());
            DestroyGfxDevice();
        }
    }

    // Follows one readback from not started through in flight to done. The status is read from the
    // client's proxy, and the pixels land in a local array that must stay alive until the readback
    // is done.
    TEST_F(GfxDeviceClientConcurrent, AsyncReadbackDeliversAFramesPixelsAfterItCompletes)
    {
        GfxDevice& device = Create(kGfxThreadingModeThreaded);
        GfxAsyncReadbackData* data = device.CreateAsyncReadbackData();
        // Nothing submitted: nothing is in flight and an update records nothing.
        device.UpdateAsyncReadback(data, true);
        EXPECT_EQ(GfxAsyncReadbackData::kStatusNotStarted, data->status);
        EXPECT_EQ(std::vector<std::string>{"CreateAsyncReadbackData"}, Calls(device));

        uint8_t pixel[4] = {};
        // The descriptor is put together as raw bytes: the destination address goes into the first
        // bytes and the rest stays zero. The alignment is needed because the bytes are then read
        // as an AsyncReadbackDesc holding a pointer.
        alignas(8) uint8_t request[56] = {};
        uint8_t* destination = pixel;
        std::memcpy(request, &destination, sizeof(destination));
        device.BeginFrame();
        device.Clear(kGfxClearColor, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1, 0);
        device.SubmitAsyncReadback(data, *reinterpret_cast<const AsyncReadbackDesc*>(request));
        EXPECT_EQ(GfxAsyncReadbackData::kStatusInFlight, data->status);
        // The frame has not completed: still in flight after the render thread looked.
        device.UpdateAsyncReadback(data, true);
        EXPECT_EQ(GfxAsyncReadbackData::kStatusInFlight, data->status);
        // Ending and presenting the frame is what lets the readback complete. The update in the
        // next frame then finds it done, where the same call a moment earlier did not.
        device.EndFrame();
        device.PresentFrame();
        device.BeginFrame();
        device.UpdateAsyncReadback(data, true);
        EXPECT_EQ(GfxAsyncReadbackData::kStatusDone, data->status);
        // The clear color in bytes: 0.2, 0.4, 0.6 and 1.0 times 255 are 51, 102, 153 and 255.
        const uint8_t expected[4] = {51, 102, 153, 255};
        EXPECT_EQ(0, std::memcmp(expected, pixel, 4));
        // Done: later updates answer from the proxy alone.
        s_ClientOpsDevice->ClearCalls();
        // Leaves no entry in the list checked below, which goes straight from EndFrame to the
        // deletion.
        device.UpdateAsyncReadback(data, false);
        device.EndFrame();
        // Takes the caller's pointer by reference and sets it to null, so the proxy cannot be used
        // by mistake afterwards.
        device.DeleteAsyncReadbackData(data);
        EXPECT_EQ(nullptr, data);
        const std::vector<std::string> calls = Calls(device);
        EXPECT_EQ(std::vector<std::string>({"EndFrame", "DeleteAsyncReadbackData"}), calls);
    }

    // The client answers the matrix getters and keeps the stencil bits itself: invalidating starts
    // the matrices over, and the bits never reach the real device.
    TEST_F(GfxDeviceClientConcurrent, InvalidateStateResetsTheMatricesAndStencilBitsStayOnTheClient)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            GfxDeviceClient& client = dynamic_cast<GfxDeviceClient&>(Create(mode));
            Matrix4x4f matrix;
            // Fills the matrix with 2 to 17, so its very first element already differs from the
            // identity and a matrix that was not reset cannot pass.
            for (int i = 0; i < 16; ++i)
                matrix.m_Data[i] = static_cast<float>(i + 2);
            client.SetViewMatrix(matrix);
            client.SetProjectionMatrix(matrix);
            client.SetWorldMatrix(matrix);
            client.InvalidateState();
            Matrix4x4f identity;
            identity.SetIdentity();
            const auto isIdentity = [&identity](const Matrix4x4f& m) {
                return std::equal(std::begin(identity.m_Data), std::end(identity.m_Data), std::begin(m.m_Data));
            };
            // Covers the matrices set above and those derived from them, such as world-view.
            // Resetting the inputs alone and leaving a derived matrix with its old value would
            // fail here.
            for (const Matrix4x4f* m : {&client.GetWorldMatrix(), &client.GetViewMatrix(),
                     &client.GetProjectionMatrix(), &client.GetDeviceProjectionMatrix(), &client.GetWorldViewMatrix()})
                EXPECT_TRUE(isIdentity(*m)) << mode;
            EXPECT_TRUE(isIdentity(*client.UpdateTransformParams().worldView)) << mode;

            // Outside a recording, the current bits and the recorded ones move together to 6.
            client.SetGlobalStencilRefBits(6);
            EXPECT_EQ(6, client.GetGlobalStencilRefBits());
            EXPECT_EQ(6u, client.GetRecordedStencilRefBits());
            // A recording keeps its own copy, which a call of the list brings back.
            ASSERT_TRUE(client.BeginRecording());
            // Inside the recording the new value goes to the list: the client's recorded bits stay
            // 6 while the list ends up with 3.
            client.SetGlobalStencilRefBits(3);
            EXPECT_EQ(6u, client.GetRecordedStencilRefBits());
            GfxDisplayList* list = nullptr;
            ASSERT_TRUE(client.EndRecording(&list, nullptr));
            ASSERT_NE(nullptr, list);
            EXPECT_EQ(3u, static_cast<ThreadedDisplayList*>(list)->GetStencilRefBits());
            // Calling the list makes its bits the client's recorded ones, so 6 becomes 3, just as
            // if SetGlobalStencilRefBits(3) had been called at this point.
            list->Call(nullptr);
            EXPECT_EQ(3u, client.GetRecordedStencilRefBits());
            list->Release();

            const std::vector<std::string> calls = Calls(client);
            ASSERT_FALSE(calls.empty());
            // InvalidateState is the last call the real device saw, so neither the stencil
            // settings nor running the list added anything after it.
            EXPECT_EQ("InvalidateState", calls.back()) << mode;
            EXPECT_EQ(calls.end(), std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
                return call.find("Stencil") != std::string::npos;
            })) << mode;
            EXPECT_EQ(0, s_ClientOpsDevice->GetGlobalStencilRefBits()) << mode;
            DestroyGfxDevice();
        }
    }

    // Values a recorded binding did not take from the local sheet are filled from each call's sheet:
    // by their place in the sheet for the global sheet's values, by name for those found nowhere.
    TEST_F(GfxDeviceClientConcurrent, DisplayListCallsBindTheirSheetsValues)
    {
        static ClientTestGpuProgram program(1);
        GpuProgramParameters parameters;
        // Two vectors of four floats: the tint takes bytes 0 to 15 of the value block and the
        // offset starts at byte 16.
        parameters.AddValueParam("_ListTint", 0, 0, kGpuValueFloat, 4, -1, -1, nullptr);
        parameters.AddValueParam("_ListOffset", 16, 0, kGpuValueFloat, 4, -1, -1, nullptr);
        parameters.ComputeValuesSize();
        const int32_t tint = PropertyIdFromName("_ListTint");
        const int32_t offset = PropertyIdFromName("_ListOffset");
        // The same layout in every sheet: the tint first.
        const auto sheetWith = [&](const Vector4f& tintValue, const Vector4f* offsetValue) {
            // Every sheet gets the tint, the offset just when one is given. Leaving the offset out
            // is how the test makes a sheet that lacks a value the program needs.
            auto sheet = std::make_unique<ShaderPropertySheet>();
            sheet->SetVector(tint, tintValue);
            if (offsetValue != nullptr)
                sheet->SetVector(offset, *offsetValue);
            return sheet;
        };
        // Looks for the 16 raw bytes of a vector anywhere in the block, so the test depends on the
        // values being present and not on where the client puts them. The comparison is bit by
        // bit.
        const auto contains = [](const std::vector<uint8_t>& block, const Vector4f& value) {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(value.GetPtr());
            return std::search(block.begin(), block.end(), bytes, bytes + 16) != block.end();
        };
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            GfxDeviceClient& client = dynamic_cast<GfxDeviceClient&>(Create(mode));
            s_ClientOpsDevice->vertexValues.clear();
            // This sheet is the global one at recording time. It has the tint, so that value can
            // later be found by its place; it has no offset, so that one has to be looked up by
            // name.
            const auto global = sheetWith(Vector4f(1, 2, 3, 4), nullptr);
            const Vector4f firstOffset(9, 8, 7, 6);
            const auto first = sheetWith(Vector4f(5, 6, 7, 8), &firstOffset);
            const auto second = sheetWith(Vector4f(10, 11, 12, 13), nullptr);
            GpuProgramStageBinding stages[kShaderTypeCount];
            stages[kShaderVertex].program = &program;
            stages[kShaderVertex].parameters = &parameters;
            ASSERT_TRUE(client.BeginRecording());
            client.SetShadersMainThread(stages, nullptr, global.get());
            GfxDisplayList* list = nullptr;
            // Ending the recording also runs the list once with the sheet passed here, which gives
            // the first of the three value blocks.
            ASSERT_TRUE(client.EndRecording(&list, first.get()));
            ASSERT_NE(nullptr, list);
            list->Call(second.get());
            // A call without a sheet still has to write its values, otherwise those of the
            // previous call would stay in the block.
            list->Call(nullptr);
            list->Release();
            // Called for its waiting: the blocks are filled as the real device works, so they must
            // not be read before the queue is empty.
            Calls(client);
            const std::vector<std::vector<uint8_t>>& blocks = s_ClientOpsDevice->vertexValues;
            ASSERT_EQ(3u, blocks.size()) << mode;
            EXPECT_TRUE(contains(blocks[0], Vector4f(5, 6, 7, 8))) << mode;
            EXPECT_TRUE(contains(blocks[0], firstOffset)) << mode;
            EXPECT_TRUE(contains(blocks[1], Vector4f(10, 11, 12, 13))) << mode;
            // The second sheet has no offset. Finding 9, 8, 7, 6 here would mean that the first
            // call's value had been left in the list's data.
            EXPECT_FALSE(contains(blocks[1], firstOffset)) << mode;
            // No sheet: the values go back to zeros.
            EXPECT_FALSE(contains(blocks[2], Vector4f(10, 11, 12, 13))) << mode;
            // The tint seen during recording must not come back either: it served to find the
            // value's place and is no fallback for later calls.
            EXPECT_FALSE(contains(blocks[2], Vector4f(1, 2, 3, 4))) << mode;
            DestroyGfxDevice();
        }
    }

    // Takes both kinds of client through three sorts of recordings: one that can be replayed, ones
    // with copies and uploads, and ones that free something. EndRecording returns whether a list
    // was kept; the commands run in either case.
    TEST_F(GfxDeviceClientConcurrent, DisplayListsRunOnEveryCallAndOneShotRecordingsAreNotKept)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            GfxDeviceClient& client = dynamic_cast<GfxDeviceClient&>(Create(mode));
            ASSERT_TRUE(client.BeginRecording());
            client.ResetStereoTarget(6);
            client.SetStereoTarget(kStereoscopicEyeRight);
            // Recorded, not executed, until the recording ends.
            EXPECT_TRUE(s_ClientOpsDevice->Calls().empty());
            GfxDisplayList* list = nullptr;
            EXPECT_TRUE(client.EndRecording(&list, nullptr));
            ASSERT_NE(nullptr, list);
            // Tells the two client modes apart: the client without a render thread also records
            // lists, but is not serializing outside of a recording.
            EXPECT_EQ(mode == kGfxThreadingModeThreaded, client.IsSerializing());
            list->Call(nullptr);
            list->Call(nullptr);
            // The owner lets go while two calls may still be queued: they run all the same.
            list->Release();

            std::vector<std::string> expected;
            // Three rounds of the same two commands: one when the recording ends and one for each
            // of the two calls.
            for (int i = 0; i < 3; ++i)
                expected.insert(expected.end(), {"ResetStereoTarget(6)", "SetStereoTarget(1)"});
            // Copies and uploads run once, at the end of the recording, and the list is discarded.
            const std::pair<std::function<void()>, std::vector<std::string>> oneShots[] = {
                {[&] { client.CopyTexture(1, 2); }, {"CopyTexture(1,2)"}},
                {[&] { client.SetTextureName(7, "t"); }, {"SetTextureName(7) 't'"}},
                {[&] { client.UploadTexture2D(42, 2, nullptr, 64, 4, 4, 4, 1, 0); },
                    {"UploadTexture2D(42,2,64,4,4,4,1)", "pixels 0 " + ClientTestHex(ClientTestChecksum(nullptr, 64))}},
            };
            for (const auto& oneShot : oneShots)
            {
                ASSERT_TRUE(client.BeginRecording());
                oneShot.first();
                // Starts as a pointer that is not null, so the check for null below proves that
                // EndRecording wrote to it. The value is never used as a list.
                GfxDisplayList* kept = reinterpret_cast<GfxDisplayList*>(&client);
                EXPECT_FALSE(client.EndRecording(&kept, nullptr));
                EXPECT_EQ(nullptr, kept);
                // Collected in one vector and compared after the loop, which checks the order
                // across the recordings as well as within each.
                expected.insert(expected.end(), oneShot.second.begin(), oneShot.second.end());
            }
            EXPECT_EQ(expected, Calls(client)) << mode;

            // Shared data released in a recording is released where the list runs, after the commands
            // before it that may read it, and once: the list is not kept.
            SharedMeshData* mesh = reinterpret_cast<SharedMeshData*>(uintptr_t(0x5100));
            // Made-up addresses for the mesh and texture data, distinct so the releases can be
            // told apart. They are passed along and printed, never read through.
            SharedTextureData* texture = reinterpret_cast<SharedTextureData*>(uintptr_t(0x5200));
            s_ClientOpsDevice->ClearCalls();
            ASSERT_TRUE(client.BeginRecording());
            // A null object is recorded like any other and appears in the calls as
            // "ReleaseSharedObject 0".
            client.ReleaseSharedObject(nullptr);
            client.ReleaseSharedMeshData(mesh);
            client.ReleaseSharedTextureData(texture);
            EXPECT_FALSE(s_ClientOpsDevice->Contains("ReleaseSharedTextureData " + ClientTestPtr(texture))) << mode;
            GfxDisplayList* released = nullptr;
            EXPECT_FALSE(client.EndRecording(&released, nullptr)) << mode;
            const std::vector<std::string> releases = {"ReleaseSharedObject 0",
                "ReleaseSharedMeshData " + ClientTestPtr(mesh), "ReleaseSharedTextureData " + ClientTestPtr(texture)};
            EXPECT_EQ(releases, Calls(client)) << mode;

            // Freeing compute programs and constant buffers frees the client's boxes: not replayable.
            static const uint8_t code[4] = {1, 2, 3, 4};
            // The program and the buffer are created before the recording starts, so the list
            // holds nothing but their destruction. A replay would free the same things a second
            // time.
            ComputeProgram* program = client.CreateComputeProgram(code, sizeof(code), "k");
            const uint32_t size = 16;
            ConstantBufferHandle buffer = 0;
            client.CreateComputeConstantBuffers(1, &size, &buffer);
            ASSERT_TRUE(client.BeginRecording());
            client.DestroyComputeProgram(program);
            client.DestroyComputeConstantBuffers(1, &buffer);
            GfxDisplayList* freed = nullptr;
            EXPECT_FALSE(client.EndRecording(&freed, nullptr));
            const std::vector<std::string> calls = Calls(client);
            // The names end in a space, so the prefix matches the whole name of the call and not
            // the beginning of a longer one.
            for (const char* name : {"DestroyComputeProgram ", "DestroyComputeConstantBuffers "})
            {
                EXPECT_EQ(1, std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
                    return call.rfind(name, 0) == 0;
                })) << name;
            }
            DestroyGfxDevice();
        }
    }

    // Dynamic geometry drawn while a list is recorded is part of the list, with or without the render thread.
    TEST_F(GfxDeviceClientConcurrent, DisplayListsKeepTheirDynamicGeometry)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            GfxDeviceClient& client = dynamic_cast<GfxDeviceClient&>(Create(mode));
            const std::vector<uint8_t> bytes = ClientTestPattern(36, 4);
            // Waits for the queue and counts the draws since the last ClearCalls. It looks at the
            // kind of call alone, so buffer writes made for the chunk do not disturb the count.
            const auto draws = [&] {
                const std::vector<std::string> calls = Calls(client);
                return std::count_if(calls.begin(), calls.end(), [](const std::string& c) {
                    return c.rfind("DrawBuffers(", 0) == 0;
                });
            };
            ASSERT_TRUE(client.BeginRecording());
            DynamicVBO& vbo = client.GetDynamicVBO();
            void* vertices = nullptr;
            void* indices = nullptr;
            ASSERT_TRUE(vbo.GetChunk(12, 3, 0, 0, kPrimitiveTriangles, &vertices, &indices));
            std::memcpy(vertices, bytes.data(), bytes.size());
            vbo.ReleaseChunk(3, 0);
            // The vertices were written to memory that the caller has since released. The list has
            // to keep its own copy of them to be able to draw again later.
            vbo.DrawChunk(ClientTestChunkDeclaration());
            EXPECT_TRUE(s_ClientOpsDevice->Calls().empty()) << mode;
            GfxDisplayList* list = nullptr;
            ASSERT_TRUE(client.EndRecording(&list, nullptr));
            ASSERT_NE(nullptr, list);
            EXPECT_EQ(1, draws()) << mode;
            // Removes the draw made when the recording ended, so the next count belongs to the
            // list call alone.
            s_ClientOpsDevice->ClearCalls();
            list->Call(nullptr);
            EXPECT_EQ(1, draws()) << mode;
            list->Release();
            DestroyGfxDevice();
        }
    }

    TEST_F(GfxDeviceClientConcurrent, ARecordingThatCallsAListOrWaitsRunsOnce)
    {
        GfxDeviceClient& client = dynamic_cast<GfxDeviceClient&>(Create(kGfxThreadingModeThreaded));
        ASSERT_TRUE(client.BeginRecording());
        client.ResetStereoTarget(1);
        GfxDisplayList* inner = nullptr;
        // Ending this first recording runs it once, which gives the first "ResetStereoTarget(1)"
        // of the expected calls.
        ASSERT_TRUE(client.EndRecording(&inner, nullptr));
        ASSERT_TRUE(client.BeginRecording());
        inner->Call(nullptr);
        // Synchronous calls inside a recording are answered now instead of waiting for a list that
        // has not run.
        uint8_t pixels[4];
        // The pixels go to a local array and the caller expects them on return, so the readback
        // cannot be put into the list.
        client.ReadbackImageNative(0, 0, 1, 1, pixels);
        client.AcquireThreadOwnership();
        GfxDisplayList* outer = nullptr;
        // The recorded commands still run, but no list is kept.
        EXPECT_FALSE(client.EndRecording(&outer, nullptr));
        EXPECT_EQ(nullptr, outer);
        inner->Release();
        // The readback comes before the second "ResetStereoTarget(1)" although it was called after
        // inner->Call: it was carried out at once, while the inner list waited for the outer
        // recording to end.
        const std::vector<std::string> expected = {"ResetStereoTarget(1)", "ReadbackImageNative(0,0,1,1)",
            "ResetStereoTarget(1)"};
        EXPECT_EQ(expected, Calls(client));
    }

    // Builds the text the recording device writes for a world matrix. It holds a checksum of all
    // the matrix's bytes, so equal text stands for equal contents and a failure shows which call
    // differed but not which element.
    std::string WorldMatrixCall(const Matrix4x4f& m)
    {
        return "SetWorldMatrix " + ClientTestHex(ClientTestChecksum(&m, sizeof(Matrix4x4f)));
    }

    // A patch replaces part of a recorded command's data each time the list runs. These tests aim
    // it at a recorded world matrix, since the result then shows in the checksum of one
    // SetWorldMatrix call, whatever kind of value was patched.
    TEST_F(GfxDeviceClientConcurrent, DisplayListPatchesTakeTheSheetsValuesOrFallBack)
    {
        const int32_t kName = 77;
        Matrix4x4f sheetMatrix;
        for (int i = 0; i < 16; ++i)
            sheetMatrix.m_Data[i] = static_cast<float>(i);
        const float sheetFloats[2] = {7, 8};
        // One patch and the matrix it should leave. slotSize is the room reserved in the recorded
        // data, and sheetHasValue decides whether the sheet is given the value at all.
        struct Case
        {
            const char* name;
            DisplayListPatchKind kind;
            int32_t sheetOffset;
            uint16_t slotSize;
            bool sheetHasValue;
            Matrix4x4f expected;
        };
        // All five offsets are -1, so no place in the sheet is given and the name has to be looked
        // up. Two floats, 7 and 8, in a slot of four give 7, 8, 0, 0: the rest of the slot is
        // cleared. A missing matrix becomes the identity, missing floats become zeros.
        const Case cases[] = {
            {"matrix from the sheet", kDisplayListPatchMatrix, -1, 1, true, sheetMatrix},
            {"missing matrix", kDisplayListPatchMatrix, -1, 1, false, Matrix4x4f::identity},
            {"float array shorter than its slot", kDisplayListPatchFloat, -1, 4, true,
                PatchTestWithFirst({7, 8, 0, 0})},
            {"missing float", kDisplayListPatchFloat, -1, 2, false, PatchTestWithFirst({0, 0})},
            {"texture looked up by name", kDisplayListPatchTexture, -1, 1, true, PatchTestWithFirst({0, 0, 0, 0})},
        };
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
            for (const Case& c : cases)
            {
                GfxDeviceClient& client = dynamic_cast<GfxDeviceClient&>(Create(mode));
                ShaderPropertySheet sheet;
                if (c.sheetHasValue && c.kind == kDisplayListPatchMatrix)
                    sheet.SetMatrix(kName, sheetMatrix);
                if (c.sheetHasValue && c.kind == kDisplayListPatchFloat)
                    sheet.SetArray(kShaderPropFloat, kName, sheetFloats, 2);
                if (c.sheetHasValue && c.kind == kDisplayListPatchTexture)
                    sheet.SetTextureWithId(kName, 9, 2);
                std::vector<std::string> calls;
                PatchedWorldMatrixCall(client, sheet, c.kind,
                    DisplayListPatch{4, kName, c.sheetOffset, 5, 6, 0, c.slotSize, 0, 0}, &calls);
                const std::string call = WorldMatrixCall(c.expected);
                // Two equal calls, from the end of the recording and from the call after it:
                // applying the patch once must not change what the next run produces.
                EXPECT_EQ(std::vector<std::string>({call, call}), calls) << c.name << " mode " << mode;
                DestroyGfxDevice();
            }
    }

    // A built-in id reads the table its tag names, whatever the kind of the patch: a float patch on a
    // vector takes the vector's components, and a copy stops at the end of the table.
    TEST_F(GfxDeviceClientConcurrent, DisplayListBuiltinPatchesReadTheTaggedTable)
    {
        Matrix4x4f builtinMatrix;
        for (int i = 0; i < 16; ++i)
            builtinMatrix.m_Data[i] = static_cast<float>(50 + i);
        // The tag says which table to read and the low part is the index, here the last vector
        // there is.
        const int32_t lastVector = kShaderPropertyBuiltinVectorTag | (kBuiltinVectorCount - 1);
        struct Case
        {
            const char* name;
            DisplayListPatchKind kind;
            int32_t nameID;
            uint16_t slotSize;
            Matrix4x4f expected;
        };
        // Vectors 3 and 4 hold 1 to 4 and 5 to 8, so six floats starting at vector 3 run on into
        // vector 4 and end with 5, 6. A matrix needs 16 floats, but from the last vector just four
        // are left, so the identity is used instead.
        const Case cases[] = {
            {"floats from a vector", kDisplayListPatchFloat, kShaderPropertyBuiltinVectorTag | 3, 4,
                PatchTestWithFirst({1, 2, 3, 4})},
            {"floats past the vector", kDisplayListPatchFloat, kShaderPropertyBuiltinVectorTag | 3, 6,
                PatchTestWithFirst({1, 2, 3, 4, 5, 6})},
            {"matrix from the matrix table", kDisplayListPatchMatrix, kShaderPropertyBuiltinMatrixTag | 2, 1,
                builtinMatrix},
            {"matrix past the vector table's end", kDisplayListPatchMatrix, lastVector, 1, Matrix4x4f::identity},
        };
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
            for (const Case& c : cases)
            {
                GfxDeviceClient& client = dynamic_cast<GfxDeviceClient&>(Create(mode));
                BuiltinShaderParamValues& builtins = client.GetBuiltinParamValues();
                builtins.SetVectorParam(3, Vector4f(1, 2, 3, 4));
                builtins.SetVectorParam(4, Vector4f(5, 6, 7, 8));
                // The last vector is filled with nines, so any part of it copied into the matrix
                // would be seen.
                builtins.SetVectorParam(kBuiltinVectorCount - 1, Vector4f(9, 9, 9, 9));
                builtins.SetMatrixParam(2, builtinMatrix);
                // Left empty, so the values can come from nowhere but the built-in tables.
                ShaderPropertySheet sheet;
                EXPECT_EQ(WorldMatrixCall(c.expected),
                    PatchedWorldMatrixCall(client, sheet, c.kind,
                        DisplayListPatch{4, c.nameID, -1, 5, 6, 0, c.slotSize, 0, 0}, nullptr))
                    << c.name << " mode " << mode;
                DestroyGfxDevice();
            }
    }

    // Gives each dimension its own recognisable texture: dimension 2 gives 42, the number in the
    // refused cases. The second argument makes no difference.
    uint32_t DisplayListTestDefaultTexture(int dimension, bool)
    {
        return 40 + static_cast<uint32_t>(dimension);
    }
    // Texture 9, which the sheet holds, counts as multisampled; 11, the built-in one, does not.
    bool DisplayListTestTextureNineIsMultisampled(uint32_t texture)
    {
        return texture == 9;
    }

    // Texture patches bind as the device does outside a list: a texture whose multisampling differs
    // from its sampler's is refused with an error and the sampler's default texture is bound.
    TEST_F(GfxDeviceClientConcurrent, DisplayListTexturePatchesCheckTheSamplersMultisampling)
    {
        const int32_t kName = 77;
        const int32_t kBuiltin = kShaderPropertyBuiltinTextureTag | 2;
        // binding holds the four words expected in the recorded data, and error the beginning of
        // the message, or null where the texture fits its sampler.
        struct Case
        {
            const char* name;
            int32_t nameID;
            uint16_t samplerMultisampled;
            std::vector<uint32_t> binding;
            const char* error;
        };
        // Both textures meet both kinds of sampler. Where they fit, the last word is the texture
        // itself, 9 or 11; where they do not, it is 42, the default for dimension 2. The first two
        // words are the 5 and 6 given in the patch.
        const Case cases[] = {
            {"multisampled sheet texture, plain sampler", kName, 0, {5, 6, 1, 42},
                "A multisampled texture being bound to a non-multisampled sampler."},
            {"multisampled sheet texture, multisampled sampler", kName, 1, {5, 6, 1, 9}, nullptr},
            {"plain built-in, multisampled sampler", kBuiltin, 1, {5, 6, 0, 42},
                "A non-multisampled texture being bound to a multisampled sampler."},
            {"plain built-in, plain sampler", kBuiltin, 0, {5, 6, 0, 11}, nullptr},
        };
        // Both hooks are set through free functions and not on a device, so they hold for all
        // devices created below and have to be taken out at the end of the test.
        SetDefaultTextureFunction(DisplayListTestDefaultTexture);
        SetTextureMultisampledFunction(DisplayListTestTextureNineIsMultisampled);
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
            for (const Case& c : cases)
            {
                GfxDeviceClient& client = dynamic_cast<GfxDeviceClient&>(Create(mode));
                client.GetBuiltinParamValues().GetWritableTextureParam(2).words[0] = 11;
                ShaderPropertySheet sheet;
                sheet.SetTextureWithId(kName, 9, 2);
                // The sheet's texture is given by its place in the sheet, so this covers the route
                // by offset; a built-in texture has no place there and gets -1.
                const int32_t offset = c.nameID == kName
                    ? ShaderPropertySheet::DataOffsetOf(sheet.GetOffsetWord(sheet.Find(kShaderPropTexture, kName)))
                    : -1;
                Matrix4x4f expected = PatchTestRecordedMatrix();
                // Four words of 32 bits make the 16 bytes copied over the start of the matrix, so
                // each binding in the table must have exactly four entries. The rest of the matrix
                // stays as recorded.
                std::memcpy(expected.m_Data, c.binding.data(), 16);
                LogCapture log;
                EXPECT_EQ(WorldMatrixCall(expected),
                    PatchedWorldMatrixCall(client, sheet, kDisplayListPatchTexture,
                        DisplayListPatch{4, c.nameID, offset, 5, 6, 1, 1, 2, c.samplerMultisampled}, nullptr))
                    << c.name << " mode " << mode;
                // One error for the call at the end of the recording, one for the call after it.
                EXPECT_EQ(c.error != nullptr ? 2u : 0u, log.Count()) << c.name << " mode " << mode;
                // The count is tested again because the check above does not stop the test, and
                // reading the first message of an empty list would be out of range.
                if (c.error != nullptr && log.Count() != 0)
                {
                    // Position 0 means that the message begins with the expected text; anything
                    // after it is not compared.
                    EXPECT_EQ(0u, log.Messages()[0].find(c.error)) << c.name << " mode " << mode;
                }
                DestroyGfxDevice();
            }
        SetTextureMultisampledFunction(nullptr);
        SetDefaultTextureFunction(nullptr);
    }

    // Upload callbacks run where the device's work runs: on the render thread of a threaded client,
    // in the order the updates were recorded.
    TEST_F(GfxDeviceClientConcurrent, AsyncUploadsRunOnTheRenderThread)
    {
        // Written by the callback on the render thread and read by the test thread, hence the
        // atomics. The upload manager gets the probe's address as user data, so the probe must
        // live until the upload has run.
        struct Probe
        {
            std::atomic<int> calls{0};
            std::atomic<bool> onDeviceThread{false};
            static int32_t Upload(GfxDevice* device, const AsyncUploadData* data)
            {
                Probe* probe = static_cast<Probe*>(data->userData);
                // Two conditions in one flag: the callback runs on the thread that owns the real
                // device, and the device it is given is that real one and not the client.
                probe->onDeviceThread.store(IsRealGfxDeviceThreadOwner() && device == &GetRealGfxDevice());
                probe->calls.fetch_add(1);
                return kAsyncUploadFinished;
            }
        };
        AsyncUploadManager& manager = GetAsyncUploadManager();
        AsyncUploadSettings settings;
        // The same upload goes two ways: through the general update, and through a request for
        // this one handle.
        for (bool sync : {false, true})
        {
            GfxDevice& device = Create(kGfxThreadingModeThreaded);
            // The first update delivers the settings; commands queued before it wait for it.
            device.AsyncResourceUpload(0.0f, settings);
            // Lets the render thread finish the update that carries the settings before the
            // command is queued, so the command cannot be picked up by that first update.
            Calls(device);
            Probe probe;
            AsyncUploadCallbacks callbacks;
            callbacks.upload = &Probe::Upload;
            callbacks.userData = &probe;
            const AsyncUploadHandle handle = manager.QueueUploadCommand(nullptr, 0, 0, 0, callbacks);
            if (sync)
                device.UploadAsyncTextureData(handle, settings);
            else
                device.AsyncResourceUpload(1000.0f, settings);
            // Waits for the upload to run. After this the probe can be read, and it is no longer
            // needed by the render thread when it goes out of scope at the end of the round.
            Calls(device);
            // Exactly one call: the callback reports that it is finished, so it must not be run
            // again.
            EXPECT_EQ(1, probe.calls.load()) << sync;
            EXPECT_TRUE(probe.onDeviceThread.load()) << sync;
            EXPECT_TRUE(AsyncUploadManager::IsComplete(handle)) << sync;
            DestroyGfxDevice();
        }
    }
}
