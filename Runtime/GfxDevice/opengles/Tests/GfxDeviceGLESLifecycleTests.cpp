// The OpenGL ES device's life around the shell's main context: made whatever the context, it lets
// the main context go when it is destroyed.
#include <gtest/gtest.h>

#include <cstdlib>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Testing/LogCapture.h"

namespace
{
    bool s_MasterContextLetGo = false;

    // The shell offers no context, and none can be made: the display is gone.
    bool InitializeWithoutContextHook(int)
    {
        GLESClearCurrentContext();
        eglTerminate(eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr));
        return false;
    }

    void DestroyMasterContextHook()
    {
        s_MasterContextLetGo = true;
    }

    // 0 when a device made without any GL context still lets the main context go when destroyed.
    int DeviceWithoutContextLetsTheMainContextGo()
    {
        MasterContextHooksEGL hooks;
        hooks.initialize = InitializeWithoutContextHook;
        hooks.destroy = DestroyMasterContextHook;
        SetMasterContextHooksEGL(hooks);
        LogCapture quiet;
        GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
        if (device == nullptr)
            return 2;
        LUDEX_DELETE(device, kMemGfxDevice);
        return s_MasterContextLetGo ? 0 : 1;
    }
}

// Init goes on without a context; the shell still hears that the device let the main context go.
// The display is terminated, so this runs in a child process of its own.
TEST(GfxDeviceGLESLifecycle, ADeviceWithoutAContextStillReleasesTheMainContext)
{
    setenv("LP_NUM_THREADS", "2", 0);
    core::string reason;
    if (!InitializeDisplayEGL(&reason))
        GTEST_SKIP() << reason.c_str();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(DeviceWithoutContextLetsTheMainContextGo()), ::testing::ExitedWithCode(0), "");
}
