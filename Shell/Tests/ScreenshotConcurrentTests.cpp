#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Shell/Screenshot.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Fills each row it is asked for with the row's number (from 1, bottom row first, as GL reads)
    // and notes the thread it ran on.
    class FrameReadbackDevice : public RecordingGfxDevice
    {
    public:
        bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override
        {
            RecordingGfxDevice::ReadbackImage(image, x, y, width, height, destX, destY);
            readThread = std::this_thread::get_id();
            for (int row = 0; row < height; ++row)
                for (int i = 0; i < width * 4; ++i)
                    image.GetRow(destY + row)[destX * 4 + i] = static_cast<uint8_t>(row + 1);
            return true;
        }

        std::thread::id readThread;
    };

    FrameReadbackDevice* s_FrameReadbackDevice = nullptr;

    GfxDevice* MakeFrameReadbackDevice(int)
    {
        s_FrameReadbackDevice = LUDEX_NEW(FrameReadbackDevice, kMemGfxDevice)();
        return s_FrameReadbackDevice;
    }

    TEST(ScreenshotConcurrent, FramesAreReadBackThroughTheDeviceAndTurnedTopRowFirst)
    {
        const GfxThreadingMode previous = GetGfxThreadingMode();
        SetRealGfxDeviceFactoryOverride(&MakeFrameReadbackDevice);
        for (GfxThreadingMode mode :
            {kGfxThreadingModeDirect, kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            SCOPED_TRACE(mode);
            SetGfxThreadingMode(mode);
            GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES3x, 0);
            ASSERT_NE(nullptr, device);
            SetGfxDevice(device);
            dynamic_array<uint8_t> pixels(kMemTempAlloc);
            ASSERT_TRUE(ReadFramePixels(3, 2, pixels));
            ASSERT_EQ(3u * 2u * 4u, pixels.size());
            EXPECT_EQ(2, pixels[0]);
            EXPECT_EQ(2, pixels[11]);
            EXPECT_EQ(1, pixels[12]);
            // A threaded client reads on the render thread, in command order.
            device->AcquireThreadOwnership();
            EXPECT_TRUE(s_FrameReadbackDevice->Contains("ReadbackImage(0,0,3,2,0,0)"));
            EXPECT_EQ(mode == kGfxThreadingModeThreaded,
                s_FrameReadbackDevice->readThread != std::this_thread::get_id());
            EXPECT_FALSE(ReadFramePixels(0, 2, pixels));
            DestroyGfxDevice();
        }
        SetRealGfxDeviceFactoryOverride(nullptr);
        SetGfxThreadingMode(previous);
    }
}
