/*
 * Checks that SetRenderTargetsDirect hands surfaces, level, face, slice and flags to the device in
 * a single call, and leaves viewport, projection flag and resolves alone. A recording device keeps
 * the last setup for comparison.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    class SetupKeepingDevice : public RecordingGfxDevice
    {
    public:
        void SetRenderTargets(const GfxRenderTargetSetup& setup) override
        {
            RecordingGfxDevice::SetRenderTargets(setup);
            // A copy of the struct, because the reference need not outlive the call. The surface
            // pointers inside it still refer to the test's locals.
            last = setup;
            ++calls;
        }
        void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override
        {
            RecordingGfxDevice::ResolveColorSurface(source, destination);
            ++resolves;
        }

        GfxRenderTargetSetup last = {};
        int calls = 0;
        int resolves = 0;
    };
}

TEST(RenderTargetsDirect, TakesTheSurfacesActionsAndNothingElse)
{
    SetupKeepingDevice device;
    GfxDevice* previous = InstalledGfxDevice();
    SetGfxDevice(&device);
    // Unusual values, so that a reset to some default would show up in the checks at the end.
    device.SetViewport(RectInt(1, 2, 3, 4));
    device.SetInvertProjectionMatrix(true);

    RenderSurfaceBase color = {};
    color.width = color.height = 16;
    color.isColor = 1;
    // Both actions are non-zero, which makes their consumption visible when they read 0
    // afterwards.
    color.loadAction = kRenderBufferDontCare;
    color.storeAction = kRenderBufferStoreDontCare;
    RenderSurfaceBase depth = {};
    depth.width = depth.height = 16;
    depth.flags = kRTSurfaceMemoryless;
    RenderSurfaceBase* colors[1] = {&color};
    // Level 5 does not exist for a 16x16 surface, whose last level is 4 (1x1), so clamping would
    // be noticed.
    SetRenderTargetsDirect(device, 1, colors, &depth, 5, 2, 0, kRenderTargetSetupForceApply);

    ASSERT_EQ(1, device.calls);
    const GfxRenderTargetSetup& setup = device.last;
    EXPECT_EQ(&color, setup.colors[0]);
    EXPECT_EQ(&depth, setup.depthSurface);
    EXPECT_EQ(1u, setup.colorCount);
    // Taken as given: no clamping of the level, no flag translation.
    EXPECT_EQ(5, setup.mipLevel);
    EXPECT_EQ(2, setup.cubeFace);
    EXPECT_EQ(0, setup.depthSlice);
    EXPECT_EQ(kRenderTargetSetupForceApply, setup.flags);
    EXPECT_EQ(kRenderBufferDontCare, setup.colorLoadActions[0]);
    EXPECT_EQ(kRenderBufferStoreDontCare, setup.colorStoreActions[0]);
    // The memoryless depth is corrected and keeps its own pending actions; the colour's are consumed.
    EXPECT_EQ(kRenderBufferDontCare, setup.depthLoadAction);
    EXPECT_EQ(kRenderBufferStoreDontCare, setup.depthStoreAction);
    EXPECT_EQ(0, color.loadAction);
    EXPECT_EQ(0, color.storeAction);
    EXPECT_EQ(kRenderBufferLoad, depth.loadAction);
    // No viewport, resolve or projection handling.
    EXPECT_EQ(RectInt(1, 2, 3, 4), device.GetViewport());
    EXPECT_TRUE(device.GetInvertProjectionMatrix());
    EXPECT_EQ(0, device.resolves);
    // The device is a local, so the previous one must be back before it is destroyed.
    SetGfxDevice(previous);
}
