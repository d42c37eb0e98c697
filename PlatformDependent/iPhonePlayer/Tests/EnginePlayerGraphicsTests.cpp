// The player's graphics start-up: the steps it installs into the device set-up act on the device.
#include <gtest/gtest.h>

#include <vector>

#include "PlatformDependent/iPhonePlayer/EnginePlayerCoreServices.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformObjectModel.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/RenderTargetClear.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Player/Plugins.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    RecordingGfxDevice* s_RecordingDevice = nullptr;

    GfxDevice* MakeRecordingDevice(int)
    {
        s_RecordingDevice = LUDEX_NEW(RecordingGfxDevice, kMemGfxDevice)();
        return s_RecordingDevice;
    }

    class EnginePlayerGraphicsTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Hooks = GetGfxDeviceSetupHooks();
            m_Mode = GetGfxThreadingMode();
        }
        void TearDown() override
        {
            DestroyGfxDevice();
            s_RecordingDevice = nullptr;
            UninstallRenderSurfaceBridgeHooks();
            SetGfxDeviceSetupHooks(m_Hooks);
            SetRealGfxDeviceFactoryOverride(nullptr);
            SetGfxThreadingMode(m_Mode);
            GetBootConfig().Clear();
        }

    private:
        GfxDeviceSetupHooks m_Hooks;
        GfxThreadingMode m_Mode;
    };
}

TEST_F(EnginePlayerGraphicsTest, TheStartUpMakesTheBackBufferTheActiveTarget)
{
    InstallSelectedGraphicsAPIHook();
    // The shell's parts of the start-up are not under test.
    GfxDeviceSetupHooks hooks = GetGfxDeviceSetupHooks();
    hooks.getSelectedGraphicsAPI = [] { return 3; };
    hooks.installFrameSyncCallbacks = nullptr;
    hooks.notifyGfxInited = nullptr;
    SetGfxDeviceSetupHooks(hooks);
    SetRealGfxDeviceFactoryOverride(&MakeRecordingDevice);
    GetBootConfig().InitFromText(nullptr, 0, "force-gfx-direct=1\n");

    GfxDevice* device = nullptr;
    {
        LogCapture quiet;  // the XR plug-in discovery before the device prints its line
        device = InitializeGfxDevice();
    }
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device, s_RecordingDevice);
    const std::vector<GfxRenderTargetSetup> setups = s_RecordingDevice->TargetSetups();
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].colorCount, 1u);
    EXPECT_EQ(setups[0].colors[0], device->GetBackBufferColorSurface().object);
    EXPECT_EQ(setups[0].depthSurface, device->GetBackBufferDepthSurface().object);
    EXPECT_EQ(setups[0].mipLevel, 0);
    EXPECT_EQ(setups[0].cubeFace, -1);
    EXPECT_EQ(setups[0].depthSlice, 0);

    // The frame's own steps ask for the back buffer through the same set-up step.
    GetGfxDeviceSetupHooks().activateBackBuffer();
    EXPECT_EQ(s_RecordingDevice->TargetSetups().size(), 2u);
    // The Metal frame start activates the display's surfaces through the render textures' activation.
    EXPECT_EQ(GetGfxDeviceSetupHooks().activateRenderSurfaces, &SetRenderTargetsDirect);
    // A device's plug-in event reaches the player core's render-event plug-ins.
    EXPECT_EQ(GetGfxDeviceSetupHooks().dispatchPluginRenderEvent, &IssuePluginRenderEvent);
}

// The engine's graphics start-up installs what fetches the built-in shaders: clears of part of a
// target need the clear shader in the player, not only where a test installs it.
TEST_F(EnginePlayerGraphicsTest, TheEngineGraphicsStartUpInstallsTheClearShaderLoaderAndShutdownForgetsIt)
{
    SetClearShaderLoader(nullptr);
    EnginePlayerCoreServices services;
    ASSERT_TRUE(services.InitializeEngineGraphics());
    EXPECT_NE(nullptr, GetClearShaderLoader());

    // The graphics shutdown forgets them and puts the global maximum LOD back.
    SetGlobalMaximumShaderLOD(100);
    services.ReleaseGraphicsResources();
    EXPECT_EQ(nullptr, GetClearShaderLoader());
    EXPECT_EQ(2147483647, GetGlobalMaximumShaderLOD());
    Shader::SetDefaultShaderLoader(nullptr);
}

// A device that must recreate its resources reloads every texture and releases every render
// texture through the steps the player's start-up installs.
TEST_F(EnginePlayerGraphicsTest, TheDeviceResourceReloadReachesTexturesAndRenderTextures)
{
    StartPlatformTestObjectModel();
    InstallSelectedGraphicsAPIHook();
    GfxDeviceSetupHooks hooks = GetGfxDeviceSetupHooks();
    hooks.getSelectedGraphicsAPI = [] { return 3; };
    hooks.installFrameSyncCallbacks = nullptr;
    hooks.notifyGfxInited = nullptr;
    SetGfxDeviceSetupHooks(hooks);
    SetRealGfxDeviceFactoryOverride(&MakeRecordingDevice);
    GetBootConfig().InitFromText(nullptr, 0, "force-gfx-direct=1\n");
    GfxDevice* device = nullptr;
    {
        LogCapture quiet;
        device = InitializeGfxDevice();
    }
    ASSERT_NE(device, nullptr);

    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().maxRenderTextureSize = 2048;
    GetGraphicsCaps().formatUsage[8] = (1u << kUsageSample) | (1u << kUsageRender);
    RenderTexture* rt = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    rt->AwakeFromLoad(4);
    rt->SetWidth(32);
    rt->SetHeight(32);
    ASSERT_TRUE(rt->Create());

    static int s_Reloads;
    s_Reloads = 0;
    auto countReload = [] { ++s_Reloads; };
    GlobalCallbacks::Get().didReloadGfxTextures.Register(countReload);
    device->ReloadGraphicsResources(1 | 4);
    GlobalCallbacks::Get().didReloadGfxTextures.Unregister(countReload);

    EXPECT_EQ(1, s_Reloads);
    EXPECT_FALSE(rt->IsCreated());
    Object::DestroyObject(rt);
    GetGraphicsCaps() = savedCaps;
}
