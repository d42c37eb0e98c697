#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Threads/Thread.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    class RenderSurfaceGLESConcurrent : public GLESTest
    {
    };
}

// Off the device's thread, wrapping GL objects makes the device's context current for the duration.
TEST_F(RenderSurfaceGLESConcurrent, WrappingOffTheDeviceThreadTakesTheContextForTheCall)
{
    InitApi();
    ScopedTextureDeletingDevice device;
    SetRealGfxDeviceThreadOwnership(Thread::GetCurrentThreadID());
    const RenderSurfaceSizeGLES size = {16, 16, 1, 1, false};
    // Renderbuffer only: no GL call, so the other thread needs no context of its own.
    const auto wrap = [&] {
        return RenderSurfaceGLES::CreateFromGLObjects(Api(), nullptr, true, kSurfaceDimension2D, 0, 0, 8, 0, &size);
    };
    RenderSurfaceGLES* own = wrap();
    EXPECT_TRUE(device.Device().Calls().empty());
    RenderSurfaceGLES* other = nullptr;
    std::thread([&] { other = wrap(); }).join();
    EXPECT_EQ((std::vector<std::string>{"BindToCurrentThread", "UnbindFromCurrentThread"}), device.Device().Calls());
    for (RenderSurfaceGLES* surface : {own, other})
    {
        RenderSurfaceGLES::Destroy(Api(), surface);
        DeallocRenderSurfaceGLES(surface);
    }
}
