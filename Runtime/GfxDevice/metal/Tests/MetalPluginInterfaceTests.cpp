// The Metal plug-in interface: found in the registry under both GUIDs after start-up, reaching the
// live device's command buffer, encoder and pass, and the textures behind render buffers (the back
// buffer's drawable fetched on first use).
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"

namespace
{
    // Looks the table up afresh on each call and dereferences it unchecked, so the interface has
    // to be registered already.
    PluginMetalInterface& MetalInterface()
    {
        return *static_cast<PluginMetalInterface*>(
            GetPluginInterfaceRegistry()->FindInterface(kPluginMetalInterfaceGUID));
    }

    // At namespace scope because the drawable hook captures nothing; the test sets both before
    // use.
    int s_DrawableRequests = 0;
    mtl::Ref<mtl::Texture> s_Drawable;
}

TEST(MetalPluginInterface, BothGuidsFindATableAfterStartUp)
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    ASSERT_NE(nullptr, registry);
    // Looks up by the two 64-bit halves here and by the whole GUID below, so both ways into the
    // registry are used.
    auto* first = static_cast<PluginMetalInterface*>(
        registry->FindInterfaceByHalves(kPluginMetalInterfaceGUID.high, kPluginMetalInterfaceGUID.low));
    auto* second = static_cast<PluginMetalInterface*>(registry->FindInterface(kPluginMetalInterfaceV2GUID));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    // There are two separate tables, but the entry compared next is the same function in each.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetCurrentRenderEncoder, second->GetCurrentRenderEncoder);
    EXPECT_EQ(static_cast<void*>(GetMetalGlobalDevice()), first->GetNativeMetalDevice());
    EXPECT_EQ(nullptr, first->GetMetalBundle()) << "the shell loaded no framework";
    // This test creates no MetalDeviceTestSupport, so there is no live device to take a command
    // buffer from, and the answer is null, not a crash.
    EXPECT_EQ(nullptr, first->GetCurrentCommandBuffer()) << "no device";
}

TEST(MetalPluginInterface, CommandBufferEncoderAndPassAreTheLiveDevicesOwn)
{
    MetalDeviceTestSupport support;
    PluginMetalInterface& metal = MetalInterface();
    EXPECT_EQ(static_cast<void*>(MetalDeviceTestSupport::s_Device.get()), metal.GetNativeMetalDevice());
    void* commandBuffer = metal.GetCurrentCommandBuffer();
    ASSERT_NE(nullptr, commandBuffer);
    // Asking again gives the same buffer: the query does not start a new one.
    EXPECT_EQ(commandBuffer, metal.GetCurrentCommandBuffer());
    EXPECT_EQ(nullptr, metal.GetCurrentRenderEncoder()) << "between passes";

    mtl::Ref<mtl::RenderPassDescriptor> pass = NewMetalObject<mtl::RenderPassDescriptor>("MTLRenderPassDescriptor");
    pass->setColorAttachment(0,
        NewMetalObject<mtl::RenderPassColorAttachmentDescriptor>("MTLRenderPassColorAttachmentDescriptor"));
    // Clear serves as the mark to look for in the plug-in's copy of the descriptor.
    pass->colorAttachments[0]->setLoadAction(mtl::kLoadActionClear);
    support.Context().BeginRenderEncoder(pass);
    ASSERT_NE(nullptr, metal.GetCurrentRenderEncoder());
    EXPECT_EQ(static_cast<void*>(support.Context().GetRenderEncoder().get()), metal.GetCurrentRenderEncoder());
    // The plug-in gets a deep copy: the descriptor and its colour attachment are both other
    // objects with equal contents, so changing them does not alter the live pass.
    auto* copy = static_cast<mtl::RenderPassDescriptor*>(metal.GetCurrentPassDescriptor());
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(static_cast<void*>(support.Context().GetPassDescriptor().get()), static_cast<void*>(copy));
    ASSERT_TRUE(copy->colorAttachments[0]);
    EXPECT_EQ(mtl::kLoadActionClear, copy->colorAttachments[0]->loadAction);
    EXPECT_NE(pass->colorAttachments[0].get(), copy->colorAttachments[0].get());

    // Ending the encoder through the interface also clears it as the current one, so the next
    // query is back to the state between passes.
    metal.EndCurrentRenderEncoder();
    EXPECT_EQ(nullptr, metal.GetCurrentRenderEncoder());
}

TEST(MetalPluginInterface, RenderBufferTexturesTakeThePendingDrawableOnce)
{
    MetalDeviceTestSupport support;
    PluginMetalInterface& metal = MetalInterface();
    // Starts from the hooks already installed, so just the drawable request is replaced and the
    // rest keep working.
    MetalShellHooks hooks = GetMetalShellHooks();
    hooks.acquireDrawableTexture = [](void*) {
        ++s_DrawableRequests;
        return s_Drawable;
    };
    SetMetalShellHooks(hooks);
    mtl::TextureDescriptor descriptor;
    descriptor.pixelFormat = 80;
    s_Drawable = mtl::Make<mtl::Texture>(descriptor);
    s_DrawableRequests = 0;
    // Only its address matters, as a display surface that is not null.
    int layer = 0;

    // Where the drawable goes depends on the samples: without multisampling it becomes the
    // surface's texture; with it, the sample texture stays and the drawable takes the resolve
    // slot.
    for (bool multisampled : {false, true})
    {
        SCOPED_TRACE(multisampled);
        RenderSurfaceMetalColor* color = AsMetalColor(support.Device().AllocRenderSurface(true));
        color->displaySurface = &layer;
        const mtl::Ref<mtl::Texture> samples = mtl::Make<mtl::Texture>(descriptor);
        if (multisampled)
        {
            color->texture = samples;
            color->resolvedTexture = mtl::Make<mtl::Texture>(descriptor);  // replaced by the drawable
        }
        // Counted anew for each round, so the 1 expected below belongs to this surface alone.
        s_DrawableRequests = 0;
        RenderSurfaceBase* surface = metal.GetRenderSurfaceForHandle(color);
        void* texture = metal.GetRenderBufferTexture(surface);
        EXPECT_EQ(static_cast<void*>(multisampled ? samples.get() : s_Drawable.get()), texture);
        EXPECT_EQ(texture, metal.GetRenderBufferTexture(surface));
        EXPECT_EQ(static_cast<void*>(multisampled ? s_Drawable.get() : nullptr),
            metal.GetRenderBufferResolveTexture(surface));
        // Three texture queries have run by now, two for the texture and one for the resolve
        // texture, and just the first fetched the drawable.
        EXPECT_EQ(1, s_DrawableRequests) << "asked once";
        EXPECT_EQ(nullptr, metal.GetRenderBufferStencilTexture(surface));
        support.Device().DeallocRenderSurface(color);
    }

    // The depth surface is the reverse case: no resolve texture, but a stencil texture, which is
    // null for colour.
    RenderSurfaceMetalDepth* depth = AsMetalDepth(support.Device().AllocRenderSurface(false));
    depth->stencilTexture = mtl::Make<mtl::Texture>(descriptor);
    EXPECT_EQ(nullptr, metal.GetRenderBufferResolveTexture(depth));
    EXPECT_EQ(static_cast<void*>(depth->stencilTexture.get()), metal.GetRenderBufferStencilTexture(depth));
    support.Device().DeallocRenderSurface(depth);
    // The static reference would otherwise keep the texture alive after the test.
    s_Drawable = nullptr;
}
