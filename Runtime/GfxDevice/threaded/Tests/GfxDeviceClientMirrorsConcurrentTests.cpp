// What the client keeps of its own while the real device gets the calls: the stereo matrices it
// answers from, and the load actions of the surface records the engine reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/extensions/StereoSupportExt.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Testing/MainThreadJobsWait.h"
#include "Testing/RecordingGfxDevice.h"
#include "Testing/ScopedThreadedGfxDevice.h"

namespace
{
    // Plays the real device behind the client: each override leaves a line in the call list, so a
    // test can tell what was forwarded, how often and in what order.
    class MirrorTestDevice : public RecordingGfxDevice
    {
    public:
        // Its scratch buffers exist before a client asks for them, as a real device's do.
        MirrorTestDevice() { CreateInitialScratchVertexBuffers(); }
        void SetStereoMatrix(StereoscopicEye eye, int kind, const Matrix4x4f&) override
        {
            // Notes the eye and the kind but neither stores the matrix nor passes it on, so a
            // matrix that the client answers later cannot have come from this device.
            Record("SetStereoMatrix(" + std::to_string(eye) + "," + std::to_string(kind) + ")");
        }
        void UploadTextureStreamingData(int count, const StreamingTextureUploadRequest&) override
        {
            Record("UploadTextureStreamingData(" + std::to_string(count) + ")");
        }
        void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
        {
            // Keeps the mapped address so that EndBufferWrite can look at the bytes. One pointer
            // holds one write at a time: a second begin before the end would replace it.
            mapped = static_cast<uint8_t*>(RecordingGfxDevice::BeginBufferWrite(buffer, offset, size));
            return mapped;
        }
        void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override
        {
            // The first byte is read when the write ends, so the entry shows what the memory held
            // by then. A null mapping or an empty write leaves no "written" entry.
            if (mapped != nullptr && bytesWritten != 0)
                Record("written " + std::to_string(mapped[0]));
            RecordingGfxDevice::EndBufferWrite(buffer, bytesWritten);
        }
        uint8_t* mapped = nullptr;
        void UpdateStereoViewProjectionMatrix(StereoscopicEye eye) override
        {
            GfxDevice::UpdateStereoViewProjectionMatrix(eye);
            Record("UpdateStereoViewProjectionMatrix(" + std::to_string(eye) + ")");
        }
    };

    // Set by every factory call, so it names the real device of the client made last.
    MirrorTestDevice* s_MirrorTestDevice = nullptr;
    GfxDevice* MakeMirrorTestDevice(int)
    {
        s_MirrorTestDevice = LUDEX_NEW(MirrorTestDevice, kMemGfxDevice)();
        return s_MirrorTestDevice;
    }

    std::vector<std::string> MirrorTestCalls(GfxDevice& device)
    {
        // Taking ownership first makes the render thread finish what was recorded, so the list is
        // complete when it is copied. Clearing it afterwards lets the next call return just what
        // happened since.
        device.AcquireThreadOwnership();
        std::vector<std::string> calls = s_MirrorTestDevice->Calls();
        // The take-over itself may leave the last entry, which is no part of the test:
        // {"SetStereoMatrix(0,0)", "AcquireThreadOwnership"} becomes {"SetStereoMatrix(0,0)"}. The
        // empty check comes first because back() on an empty vector is undefined.
        if (!calls.empty() && calls.back() == "AcquireThreadOwnership")
            calls.pop_back();
        s_MirrorTestDevice->ClearCalls();
        return calls;
    }

    Matrix4x4f MirrorTestMatrix(float first)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        // Two elements with different values, so a test can check either: 3 gives 3 and 6, 7 gives
        // 7 and 14. The rest stays identity.
        m.m_Data[12] = first;
        m.m_Data[13] = first * 2;
        return m;
    }

    // Runs the body once on a client without a render thread and once on a threaded one, with a
    // fresh device each time. A failed ASSERT returns from this function, so the remaining mode is
    // then skipped.
    template<typename Body>
    void ForEachMirrorClientMode(Body body)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            ScopedThreadedGfxDevice scoped(&MakeMirrorTestDevice, mode);
            ASSERT_NE(nullptr, scoped.Get()) << mode;
            GfxDeviceClient& client = dynamic_cast<GfxDeviceClient&>(*scoped.Get());
            // Drops the calls made while the device was set up, so the body starts from an empty
            // list.
            MirrorTestCalls(client);
            body(client, mode);
        }
    }

    TEST(GfxDeviceClientMirrorsConcurrent, StereoSettersReachTheRealDeviceOnceAndTheClientAnswers)
    {
        ForEachMirrorClientMode([](GfxDeviceClient& client, GfxThreadingMode mode) {
            const Matrix4x4f view = MirrorTestMatrix(3);
            // Setting a view updates the eye's view-projection on the client without a call of its own.
            Matrix4x4f identity;
            // With identity projections the view-projection equals the view, so the answers below
            // can be compared directly with the view's own elements.
            identity.SetIdentity();
            client.SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixProjection, identity);
            client.SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixProjection, identity);
            client.SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixView, view);
            client.UpdateStereoViewProjectionMatrix(kStereoscopicEyeBoth);
            // Three setters and one explicit update give four entries. If setting the right eye's
            // view also forwarded its own update, a fifth entry would show here.
            const std::vector<std::string> expected = {"SetStereoMatrix(0,0)", "SetStereoMatrix(1,0)",
                "SetStereoMatrix(1,1)", "UpdateStereoViewProjectionMatrix(2)"};
            EXPECT_EQ(expected, MirrorTestCalls(client)) << mode;

            Matrix4x4f answered;
            client.GetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixViewProjection, answered);
            EXPECT_EQ(3, answered.m_Data[12]) << mode;
            // Both eyes work on the values stored for the left eye.
            client.SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixView, MirrorTestMatrix(7));
            // The right eye still holds the view made from 3, whose element 13 is 6, while the
            // left one now has 14. Reading 14 back for both eyes therefore proves that the left
            // eye's values were used.
            client.UpdateStereoViewProjectionMatrix(kStereoscopicEyeBoth);
            client.GetStereoMatrix(kStereoscopicEyeBoth, kStereoMatrixViewProjection, answered);
            EXPECT_EQ(14, answered.m_Data[13]) << mode;
        });
    }

    TEST(GfxDeviceClientMirrorsConcurrent, DiscardsAndGrabsSetTheLoadActionOfTheCallersRecord)
    {
        ForEachMirrorClientMode([](GfxDeviceClient& client, GfxThreadingMode mode) {
            RenderSurfaceHandle color = client.CreateRenderColorSurface(930, 8, 8, 1, 1, 0, 2, 0, 0);
            ASSERT_NE(nullptr, color.object) << mode;
            // Starts from a value that neither call below produces, so both changes of the load
            // action are visible.
            color.object->loadAction = kRenderBufferClear;
            client.DiscardContents(color);
            EXPECT_EQ(kRenderBufferDontCare, color.object->loadAction) << mode;
            // The grabbed pixels are kept by the next target change.
            client.GrabIntoRenderTexture(color, RenderSurfaceHandle(), 0, 0, 8, 8);
            EXPECT_EQ(kRenderBufferLoad, color.object->loadAction) << mode;
            // With both handles empty there is no record to mark, and the grab still has to go
            // through. The drain after it lets the render thread run it before the surface is
            // destroyed.
            client.GrabIntoRenderTexture(RenderSurfaceHandle(), RenderSurfaceHandle(), 0, 0, 8, 8);
            MirrorTestCalls(client);
            client.DestroyRenderSurface(color);
        });
    }

    TEST(GfxDeviceClientMirrorsConcurrent, CopyingAnotherDevicesStateLeavesItsTargetsBehind)
    {
        ForEachMirrorClientMode([](GfxDeviceClient& client, GfxThreadingMode mode) {
            RenderSurfaceHandle color = client.CreateRenderColorSurface(931, 8, 8, 1, 1, 0, 2, 0, 0);
            GfxRenderTargetSetup setup{};
            setup.colors[0] = color.object;
            setup.colorCount = 1;
            client.SetRenderTargets(setup);
            // From itself nothing changes.
            client.CopyDeviceStateFrom(client);
            EXPECT_EQ(color.object, client.GetActiveRenderColorSurface(0).object) << mode;

            RecordingGfxDevice otherReal;
            // A second client with its own real device serves as the source. It has no targets
            // set, while the first client has one colour target bound.
            GfxDeviceClient other(kMemGfxDevice, 0, 64 * 1024, nullptr);
            other.AttachRealDevice(&otherReal);
            other.SetSRGBWrite(true);
            other.SetWorldMatrix(MirrorTestMatrix(5));
            client.CopyDeviceStateFrom(other);
            // The world matrix and the sRGB flag come across, but the target count drops from 1 to
            // 0 and the active surfaces become null instead of keeping the colour bound above.
            EXPECT_EQ(5, client.GetWorldMatrix().m_Data[12]) << mode;
            EXPECT_TRUE(client.GetSRGBWrite()) << mode;
            EXPECT_EQ(0, client.GetActiveRenderTargetCount()) << mode;
            EXPECT_EQ(nullptr, client.GetActiveRenderColorSurface(0).object) << mode;
            EXPECT_EQ(nullptr, client.GetActiveRenderDepthSurface().object) << mode;
            // The second real device is a local object, so the client is detached from it before
            // either goes out of scope.
            other.AttachRealDevice(nullptr);
            client.DestroyRenderSurface(color);
        });
    }

    TEST(GfxDeviceClientMirrorsConcurrent, RandomWriteTargetsCountOnlyOnADeviceThatHasThem)
    {
        ForEachMirrorClientMode([](GfxDeviceClient& client, GfxThreadingMode mode) {
            GraphicsCaps& caps = GetGraphicsCaps();
            // The caps are global, so the old limit is put back at the end for the tests that
            // follow.
            const int32_t saved = caps.maxRandomWriteTargets;
            client.SetRandomWriteTargetTexture(0, 12);
            // The texture stays bound while the limit changes: with 0 it does not count, with 4
            // the same binding does. The last check keeps the limit at 4, so its false answer
            // comes from the clear alone.
            caps.maxRandomWriteTargets = 0;
            EXPECT_FALSE(client.HasRandomWriteTargets()) << mode;
            caps.maxRandomWriteTargets = 4;
            EXPECT_TRUE(client.HasRandomWriteTargets()) << mode;
            client.ClearRandomWriteTargets();
            EXPECT_FALSE(client.HasRandomWriteTargets()) << mode;
            caps.maxRandomWriteTargets = saved;
        });
    }

    TEST(GfxDeviceClientMirrorsConcurrent, ScratchBuffersAreTheRealDevicesOnlyWhenItKeepsTheirSize)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        const uint32_t saved = caps.scratchBufferFlags;
        for (uint32_t flags : {0u, 1u})
        {
            caps.scratchBufferFlags = flags;
            ForEachMirrorClientMode([flags](GfxDeviceClient& client, GfxThreadingMode mode) {
                // A buffer too small for the count is replaced; one the real device still holds is not
                // deleted for it.
                GfxBuffer* buffer = client.GetScratchVertexBuffer(0, 1000);
                ASSERT_NE(nullptr, buffer) << mode;
                const std::vector<std::string> calls = MirrorTestCalls(client);
                EXPECT_EQ(calls.end(), std::find(calls.begin(), calls.end(), "DeleteBuffer")) << mode << " " << flags;
                // Asks the real device itself for its current buffer. With flags 0 the client must
                // have handed out a different one, with flags 1 this very one.
                GfxBuffer* own = s_MirrorTestDevice->GetScratchVertexBuffer(0, 0);
                EXPECT_EQ(flags != 0, buffer == own) << mode << " " << flags;
                // A buffer of the client's own is deleted by the test; the real device's buffer is
                // left to that device.
                if (buffer != own)
                    client.DeleteBuffer(buffer);
            });
        }
        caps.scratchBufferFlags = saved;
    }

    TEST(GfxDeviceClientMirrorsConcurrent, AStreamingUploadReachesTheRenderThreadWithoutAnotherCommand)
    {
        ScopedThreadedGfxDevice scoped(&MakeMirrorTestDevice, kGfxThreadingModeThreaded);
        ASSERT_NE(nullptr, scoped.Get());
        MirrorTestCalls(*scoped.Get());
        // Nothing is sent after the upload, so it has to get the render thread going by itself.
        // Polling is used because MirrorTestCalls would take ownership and push the command
        // through.
        scoped.Get()->UploadTextureStreamingData(3, StreamingTextureUploadRequest{});
        EXPECT_TRUE(WaitUntil([] { return s_MirrorTestDevice->Contains("UploadTextureStreamingData(3)"); }, 2.0));
    }

    std::atomic<bool> s_RenderThreadReleased{false};
    void HoldRenderThread(int, void*)
    {
        // Runs as a marker callback on the render thread and keeps it there, so commands recorded
        // behind the marker wait until the flag is set.
        while (!s_RenderThreadReleased.load())
            std::this_thread::yield();
    }

    TEST(GfxDeviceClientMirrorsConcurrent, RangesByReferenceAreReadWhenTheRenderThreadRunsThem)
    {
        ScopedThreadedGfxDevice scoped(&MakeMirrorTestDevice, kGfxThreadingModeThreaded);
        ASSERT_NE(nullptr, scoped.Get());
        GfxDevice& device = *scoped.Get();
        GfxBufferDesc desc;
        desc.size = 16;
        GfxBuffer* buffer = device.CreateBuffer(desc);
        // Flags 0 copy the data at the call; bit 0 leaves it to the caller until the render thread ran it.
        const struct
        {
            uint32_t flags;
            const char* written;
        } cases[] = {{0, "written 7"}, {1, "written 9"}};
        for (const auto& c : cases)
        {
            MirrorTestCalls(device);
            // Static storage keeps the byte and the range at valid addresses whenever the render
            // thread reads them.
            static uint8_t byte = 0;
            byte = 7;
            static GfxBufferRange range = {0, 1, &byte};
            // Reset before the marker is recorded: the first round leaves the flag true, and the
            // second would otherwise run straight through the hold.
            s_RenderThreadReleased = false;
            device.InsertCustomMarkerCallback(&HoldRenderThread, 0, nullptr, 0);
            device.UpdateBufferRanges(buffer, &range, 1, 0, 4, c.flags);
            // Changed while the render thread still stands before the update. A copy taken at the
            // call holds 7, a read at execution finds 9. The atomic store that follows makes the
            // new byte visible to the render thread.
            byte = 9;
            s_RenderThreadReleased = true;
            // Waits until the held update has run, as its "written" entry is made on the render
            // thread.
            device.AcquireThreadOwnership();
            EXPECT_TRUE(s_MirrorTestDevice->Contains(c.written)) << c.flags;
        }
        device.DeleteBuffer(buffer);
    }
}
