#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/GfxDevice/AsyncReadbackDesc.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Testing/LogCapture.h"

namespace
{
    // Reads the surface's texture back asynchronously: pending after the submit, polled (without
    // waiting a bounded number of times, then waiting) until done.
    std::vector<uint8_t> ReadAsynchronously(GfxDevice& device, TextureID id, int size)
    {
        std::vector<uint8_t> pixels(size_t(size) * size * 4, 0xCD);
        AsyncReadbackDesc desc = {};
        desc.sourceID = id;
        desc.destination = pixels.data();
        desc.destinationFormat = 8;
        desc.sourceKind = kAsyncReadbackSource2D;
        desc.width = desc.height = uint32_t(size);
        desc.depth = 1;
        GfxAsyncReadbackData* data = device.CreateAsyncReadbackData();
        device.SubmitAsyncReadback(data, desc);
        EXPECT_EQ(GfxAsyncReadbackData::kStatusInFlight, data->status);
        for (int i = 0; i < 100 && data->status == GfxAsyncReadbackData::kStatusInFlight; ++i)
            device.UpdateAsyncReadback(data, false);
        if (data->status == GfxAsyncReadbackData::kStatusInFlight)
            device.UpdateAsyncReadback(data, true);
        EXPECT_EQ(GfxAsyncReadbackData::kStatusDone, data->status);
        device.DeleteAsyncReadbackData(data);
        return pixels;
    }

    // Draws a small frame with clears and a scissor, and reads it back through the device; the
    // asynchronous readback of the same target must give the same bytes.
    std::vector<uint8_t> RenderFrame(GfxDevice& device)
    {
        const int size = 16;
        const TextureID id = device.CreateTextureID();
        RenderSurfaceHandle surface = device.CreateRenderColorSurface(id, size, size, 1, 1, -1, 2, 8, 0);
        device.SetRenderTargets(MakeRenderPassSetup(surface.object, nullptr));
        device.SetViewport(RectInt(0, 0, size, size));
        device.Clear(kGfxClearAll, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
        device.SetScissorRect(RectInt(4, 4, 6, 5));
        device.Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        device.DisableScissor();
        std::vector<uint8_t> pixels(size * size * 4, 0xCD);
        EXPECT_TRUE(device.ReadbackImageNative(0, 0, size, size, pixels.data()));
        EXPECT_EQ(pixels, ReadAsynchronously(device, id, size));
        device.DestroyRenderSurface(surface);
        device.FreeTextureID(id);
        return pixels;
    }

    // The OpenGL ES device renders the same pixels directly and through the render thread, which
    // holds the context while the main thread records.
    TEST(GfxDeviceGLESThreadedConcurrent, FramesMatchDirectRendering)
    {
        setenv("LP_NUM_THREADS", "2", 0);
        core::string reason;
        if (!InitializeDisplayEGL(&reason))
            GTEST_SKIP() << reason.c_str();
        const GraphicsCaps savedCaps = GetGraphicsCaps();
        const GfxThreadingMode savedMode = GetGfxThreadingMode();
        SetRealGfxDeviceFactoryOverride(&CreateGfxDeviceGLES);
        std::vector<uint8_t> frames[2];
        const GfxThreadingMode modes[2] = {kGfxThreadingModeDirect, kGfxThreadingModeThreaded};
        for (int i = 0; i < 2; ++i)
        {
            LogCapture quiet;
            SetGfxThreadingMode(modes[i]);
            GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES3x, 0);
            ASSERT_NE(nullptr, device);
            SetGfxDevice(device);
            EXPECT_EQ(i == 1, dynamic_cast<GfxDeviceClient*>(device) != nullptr);
            frames[i] = RenderFrame(*device);
            DestroyGfxDevice();
            // The frame's own target is destroyed while active, which the device reports; nothing
            // else may be logged.
            for (const std::string& message : quiet.Messages())
                if (message.rfind("RenderTexture warning: Destroying active render texture", 0) != 0)
                    ADD_FAILURE() << message;
        }
        SetRealGfxDeviceFactoryOverride(nullptr);
        SetGfxThreadingMode(savedMode);
        GetGraphicsCaps() = savedCaps;
        EXPECT_EQ(frames[0], frames[1]);
        // Bottom-left origin: row 4, column 4 lies inside the scissor, the corner outside.
        const size_t inside = (4 * 16 + 4) * 4;
        EXPECT_EQ(255, frames[1][inside]);
        EXPECT_EQ(64, frames[1][0]);
    }
}
