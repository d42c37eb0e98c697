// A plug-in on the render thread of a threaded client over the Metal device: a render buffer's
// handle is the client's record, and the plug-in interface hands back the real one.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceState.h"
#include "Testing/ScopedThreadedGfxDevice.h"

namespace
{
    // The hooks and the render event are plain functions without captures, so these statics carry
    // everything between them and the test.
    mtl::Ref<mtl::Device> s_PluginDevice;
    mtl::Ref<mtl::CommandQueue> s_PluginQueue;
    void* s_Handle = nullptr;
    RenderSurfaceBase* s_Found = nullptr;
    void* s_FoundTexture = nullptr;

    GfxDevice* MakeMetalDevice(int)
    {
        return CreateGfxDeviceMetal();
    }

    // The plug-in's render event: the surface and texture behind the handle.
    void LookUpHandle(int)
    {
        // Runs on the render thread. The handle is turned into a surface first, and the texture is
        // asked of that surface, not of the client's record.
        PluginMetalInterface& metal = *static_cast<PluginMetalInterface*>(
            GetPluginInterfaceRegistry()->FindInterface(kPluginMetalInterfaceGUID));
        s_Found = metal.GetRenderSurfaceForHandle(s_Handle);
        s_FoundTexture = metal.GetRenderBufferTexture(s_Found);
    }

    TEST(MetalPluginInterfaceConcurrent, RenderBufferHandlesOfTheThreadedClientGiveTheRealSurface)
    {
        const GraphicsCaps savedCaps = GetGraphicsCaps();
        s_PluginDevice = mtl::Make<mtl::Device>("Stand-in test GPU");
        s_PluginQueue = s_PluginDevice->newCommandQueue();
        MetalShellHooks hooks;
        hooks.getDevice = [] { return s_PluginDevice; };
        hooks.getCommandQueue = [] { return s_PluginQueue; };
        // The hooks go in before the scope that creates the device and come out after it has
        // closed, so the Metal device and queue outlive the threaded client that uses them.
        SetMetalShellHooks(hooks);
        {
            ScopedThreadedGfxDevice scoped(&MakeMetalDevice);
            ASSERT_NE(nullptr, scoped.Get());
            GfxDevice& client = *scoped.Get();
            const TextureID id = client.CreateTextureID();
            RenderSurfaceHandle color = client.CreateRenderColorSurface(id, 8, 8, 1, 1, -1, 2, 8, 0);
            ASSERT_NE(nullptr, color.object);
            EXPECT_EQ(1, color.object->isClientRecord);
            // Written before the event is issued, because the render thread reads it. The two
            // results are that thread's to write until ownership has been acquired.
            s_Handle = color.object;
            client.IssuePluginEventWithCallback(&LookUpHandle, 1);
            client.AcquireThreadOwnership();  // the render thread has run the event

            RenderSurfaceBase* real = ClientRealSurface(color.object);
            ASSERT_NE(nullptr, real);
            EXPECT_EQ(0, real->isClientRecord);
            EXPECT_EQ(real, s_Found);
            // A client record resolves to its real surface, a real surface to itself and null to
            // null, so a caller need not know which of them it holds.
            EXPECT_EQ(ResolveRenderSurface(color.object), real);
            EXPECT_EQ(ResolveRenderSurface(real), real);
            EXPECT_EQ(ResolveRenderSurface(nullptr), nullptr);
            ASSERT_NE(nullptr, s_FoundTexture);
            EXPECT_EQ(static_cast<void*>(AsMetalSurface(real)->texture.get()), s_FoundTexture);
            // The surface is destroyed before the texture ID it was created with is given back.
            client.DestroyRenderSurface(color);
            client.FreeTextureID(id);
        }
        // Clears the hooks before the references they return are dropped, then restores the caps,
        // which are global and outlast the device.
        SetMetalShellHooks(MetalShellHooks());
        s_PluginQueue = nullptr;
        s_PluginDevice = nullptr;
        GetGraphicsCaps() = savedCaps;
    }
}
