// The shell's GL work reaches the thread that drives the real device: at once on the caller in the
// direct and non-threaded modes, on the render thread in command order with a threaded client.
#include <gtest/gtest.h>

#include <thread>

#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Math/Color.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // The factory is a plain function pointer, so the device it makes is handed to the test
    // through this static. It is valid from CreateGfxDevice to DestroyGfxDevice, and the test does
    // not own it.
    RecordingGfxDevice* s_BridgeRecordingDevice = nullptr;

    GfxDevice* MakeBridgeRecordingDevice(int)
    {
        s_BridgeRecordingDevice = LUDEX_NEW(RecordingGfxDevice, kMemGfxDevice)();
        return s_BridgeRecordingDevice;
    }

    struct QueuedValueBridge
    {
        int value = 0;
        size_t clearsBefore = 0;
        std::thread::id thread;
    };
    QueuedValueBridge s_QueuedValueBridge;

    // Runs on the thread that drives the device and writes without a lock; the test reads the
    // result after AcquireThreadOwnership, when the queued work has run.
    void StoreQueuedValueBridge(int value, void*)
    {
        s_QueuedValueBridge.value = value;
        s_QueuedValueBridge.clearsBefore = s_BridgeRecordingDevice->CountOf("Clear");
        s_QueuedValueBridge.thread = std::this_thread::get_id();
    }

    TEST(RenderSurfaceBridgeConcurrent, ShellWorkRunsWhereTheDeviceRunsInCommandOrder)
    {
        const GfxThreadingMode previous = GetGfxThreadingMode();
        SetRealGfxDeviceFactoryOverride(&MakeBridgeRecordingDevice);
        for (GfxThreadingMode mode :
            {kGfxThreadingModeDirect, kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            SCOPED_TRACE(mode);
            const bool threaded = mode == kGfxThreadingModeThreaded;
            SetGfxThreadingMode(mode);
            GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES3x, 0);
            ASSERT_NE(nullptr, device);
            // The bridge functions take no device, so this one has to be current before they are
            // asked.
            SetGfxDevice(device);
            EXPECT_EQ(!threaded, LudexIsGfxDeviceThread());

            // Synchronous work: after the commands before it, finished when the call returns.
            device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            size_t clearsSeen = 0;
            bool onDeviceThread = false;
            std::thread::id ranOn;
            // The lambda may capture locals by reference because the call returns after the work
            // has run. The device is new for each mode, so the one Clear before it gives a count
            // of 1.
            LudexRunOnGfxThread([&] {
                clearsSeen = s_BridgeRecordingDevice->CountOf("Clear");
                onDeviceThread = LudexIsGfxDeviceThread();
                ranOn = std::this_thread::get_id();
            });
            EXPECT_EQ(1u, clearsSeen);
            EXPECT_TRUE(onDeviceThread);
            EXPECT_EQ(threaded, ranOn != std::this_thread::get_id());

            // Queued values: in order with the commands around them, the caller does not wait.
            s_QueuedValueBridge = QueuedValueBridge();
            // Placed between two Clear commands: one came before and the next follows, so a count
            // of 1 proves the order, while 0 or 2 would mean the work ran early or late.
            LudexQueueOnGfxThread(&StoreQueuedValueBridge, 7);
            device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            device->AcquireThreadOwnership();
            EXPECT_EQ(7, s_QueuedValueBridge.value);
            EXPECT_EQ(1u, s_QueuedValueBridge.clearsBefore);
            EXPECT_EQ(threaded, s_QueuedValueBridge.thread != std::this_thread::get_id());

            // While a display list is recorded the caller takes the device over for the work.
            if (threaded)
            {
                GfxDeviceClient& client = dynamic_cast<GfxDeviceClient&>(*device);
                ASSERT_TRUE(client.BeginRecording());
                LudexRunOnGfxThread([&] {
                    onDeviceThread = LudexIsGfxDeviceThread();
                    ranOn = std::this_thread::get_id();
                });
                EXPECT_TRUE(onDeviceThread);
                // The work ran on this thread although the mode is threaded, the opposite of the
                // check made before recording.
                EXPECT_EQ(std::this_thread::get_id(), ranOn);
                // The list may come back null; otherwise the test holds a reference that it has to
                // release.
                GfxDisplayList* list = nullptr;
                client.EndRecording(&list, nullptr);
                if (list != nullptr)
                    list->Release();
                EXPECT_FALSE(LudexIsGfxDeviceThread()) << "the render thread drives the device again";
            }
            // The next mode needs a real device of its own, so this one is destroyed before the
            // loop goes on and the pointer to it is dropped.
            DestroyGfxDevice();
            s_BridgeRecordingDevice = nullptr;
        }
        SetRealGfxDeviceFactoryOverride(nullptr);
        SetGfxThreadingMode(previous);
        EXPECT_TRUE(LudexIsGfxDeviceThread()) << "without a device the caller does the work";
    }
}
