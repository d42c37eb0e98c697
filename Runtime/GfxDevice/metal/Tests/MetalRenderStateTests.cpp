/*
 * Follows render state from description to Metal object on a test device. The device's create
 * calls turn equal descriptions into one shared pointer. Setting that same pointer again leaves
 * the dirty flags alone, and it also forms part of the key that finds a depth-stencil state. The
 * flags live in the context's state record, so the tests clear them by hand between two calls. The
 * last test follows a discard from a surface into the store actions of the current pass.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/metal/MetalRenderStates.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"

namespace
{
    // The masks 0x0F and 0xF0 share no bits, so a read mask that ended up as the write mask would
    // show. Fields not set here stay zero through the empty initialiser.
    GfxStencilState TestStencil(uint8_t front, uint8_t back)
    {
        GfxStencilState stencil = {};
        stencil.stencilEnable = 1;
        stencil.readMask = 0x0F;
        stencil.writeMask = 0xF0;
        stencil.stencilFuncFront = front;
        stencil.stencilPassOpFront = 2;  // replace
        stencil.stencilFailOpFront = 8;  // past the table: keep
        stencil.stencilZFailOpFront = 7;
        stencil.stencilFuncBack = back;
        return stencil;
    }
}

TEST(MetalRenderState, DescriptionsAreInternedByEveryByte)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    GfxBlendState blend;
    // Descriptions are compared as raw bytes, so the whole struct is zeroed, including bytes that
    // no member covers; stray values there would make two equal descriptions look different.
    std::memset(&blend, 0, sizeof(blend));
    blend.renderTarget[0].writeMask = 15;
    DeviceBlendState* first = device.CreateBlendState(blend);
    EXPECT_EQ(first, device.CreateBlendState(blend));
    EXPECT_EQ(0, std::memcmp(&first->sourceState, &blend, sizeof(blend)));
    blend.padding[1] = 1;
    EXPECT_NE(first, device.CreateBlendState(blend)) << "a reserved byte counts";
    GfxRasterState raster = {kCullBack, 2, 1.5f, 1, {}};
    EXPECT_EQ(device.CreateRasterState(raster), device.CreateRasterState(raster));
    // Past the first table's room: earlier entries are still found.
    DeviceDepthState* states[40];
    // Only the first field changes, from 0 to 39, which is enough to give 40 separate entries. The
    // second loop asks again once the table has grown, and the count of 40 shows that these
    // lookups added nothing.
    for (uint8_t i = 0; i < 40; ++i)
        states[i] = device.CreateDepthState(GfxDepthState{i, 4, {}});
    for (uint8_t i = 0; i < 40; ++i)
        EXPECT_EQ(states[i], device.CreateDepthState(GfxDepthState{i, 4, {}}));
    EXPECT_EQ(40u, device.GetRenderStateCaches().depth.GetCount());
}

TEST(MetalRenderState, SettersMarkDirtyOnlyOnChange)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    MetalRenderStates& states = support.Context().GetStates();
    const DeviceRasterState* raster = device.CreateRasterState(GfxRasterState{kCullOff, 0, 0.0f, 1, {}});
    device.SetRasterState(raster);
    // The first set may raise the flag, so it is lowered by hand; only then does a false value say
    // something about the repeated call.
    states.rasterDirty = false;
    device.SetRasterState(raster);
    EXPECT_FALSE(states.rasterDirty);
    const DeviceStencilState* stencil = device.CreateStencilState(TestStencil(8, 8));
    device.SetStencilState(stencil, 1);
    states.depthStencilDirty = false;
    device.SetStencilState(stencil, 1);
    EXPECT_FALSE(states.depthStencilDirty);
    device.SetStencilState(stencil, 2);
    EXPECT_TRUE(states.depthStencilDirty) << "a new reference alone";
    states.depthStencilDirty = false;
    // The reference is already 2 from the SetStencilState call above, so this changes nothing,
    // while 4 below does.
    device.SetStencilRef(2);
    EXPECT_FALSE(states.depthStencilDirty);
    device.SetStencilRef(4);
    EXPECT_TRUE(states.depthStencilDirty);
    EXPECT_EQ(states.stencil, stencil);
    EXPECT_EQ(states.stencilRef, 4);
    device.SetSRGBWrite(true);
    EXPECT_TRUE(device.GetSRGBWrite());
}

TEST(MetalRenderState, DepthStencilStatesMirrorDepthAndAreMadeOncePerKey)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    struct Case
    {
        uint8_t engine;
        uint64_t depth, stencil;
    };
    // Each row holds the engine's function, then Metal's for depth and for stencil. Depth is
    // mirrored and stencil is not: engine 2 (less) becomes 4 (greater) for depth but 1 (less) for
    // stencil. Equal, not-equal, never and always read the same both ways, and 0 (disabled) gives
    // 7 (always).
    const Case compares[] = {{0, 7, 7}, {1, 0, 0}, {2, 4, 1}, {3, 2, 2}, {4, 6, 3}, {5, 1, 4}, {6, 5, 5}, {7, 3, 6},
        {8, 7, 7}};
    for (const Case& c : compares)
    {
        EXPECT_EQ(c.depth, MetalDepthCompareFunction(c.engine)) << int(c.engine);
        EXPECT_EQ(c.stencil, MetalStencilCompareFunction(c.engine)) << int(c.engine);
    }
    MetalDepthStencilKey key;
    key.depth = device.CreateDepthState(GfxDepthState{1, kFuncLess, {}});
    // The two faces differ on purpose: the disabled front must leave no face description, while
    // the back must carry its compare function and both masks.
    key.stencil = device.CreateStencilState(TestStencil(kFuncDisabled, kFuncEqual));
    key.hasDepth = 1;
    key.hasStencil = 1;
    const mtl::Ref<mtl::DepthStencilState> state = device.GetDepthStencilState(key);
    ASSERT_TRUE(state);
    EXPECT_EQ("DepthState", state->label());
    EXPECT_EQ(mtl::kCompareFunctionGreater, state->depthCompareFunction);
    EXPECT_TRUE(state->depthWriteEnabled);
    EXPECT_FALSE(state->hasFrontFaceStencil) << "a disabled face keeps Metal's default";
    ASSERT_TRUE(state->hasBackFaceStencil);
    EXPECT_EQ(mtl::kCompareFunctionEqual, state->back.compare);
    EXPECT_EQ(0x0Fu, state->back.readMask);
    EXPECT_EQ(0xF0u, state->back.writeMask);
    EXPECT_EQ(state, device.GetDepthStencilState(key));
    EXPECT_EQ(1u, device.GetDepthStencilStateCount());

    key.invertedProjection = 1;
    EXPECT_NE(state, device.GetDepthStencilState(key)) << "the projection flag makes another state";
    // The key still points at the depth description, so the missing depth writes below come from
    // the cleared attachment flag, not from a null pointer. This is the third distinct key, after
    // the plain one and the one with the inverted projection.
    key.hasStencil = 0;
    key.hasDepth = 0;
    key.stencil = device.CreateStencilState(TestStencil(kFuncAlways, kFuncAlways));
    const mtl::Ref<mtl::DepthStencilState> bare = device.GetDepthStencilState(key);
    EXPECT_FALSE(bare->hasFrontFaceStencil || bare->hasBackFaceStencil) << "no stencil attachment, no stencil";
    EXPECT_FALSE(bare->depthWriteEnabled) << "no depth attachment, no depth writes";
    EXPECT_EQ(3u, device.GetDepthStencilStateCount());
}

TEST(MetalRenderState, DiscardingASurfaceStopsItsStoreWhereBound)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    RenderSurfaceHandle bound = device.CreateRenderColorSurface(7201, 8, 8, 1, 1, -1, 2, 8, 0);
    RenderSurfaceHandle other = device.CreateRenderColorSurface(7202, 8, 8, 1, 1, -1, 2, 8, 0);
    GfxRenderTargetSetup setup = {};
    setup.colors[0] = bound.object;
    setup.colorCount = 1;
    device.ValidateAndSetRenderTargets(setup);
    // Discarding a surface outside the pass changes that surface's own load action and leaves the
    // store action of the bound target as it was.
    device.DiscardContents(other);
    EXPECT_EQ(kRenderBufferDontCare, other.object->loadAction);
    EXPECT_EQ(kRenderBufferStore, support.Context().GetPass().targets.colorStoreActions[0]);
    device.DiscardContents(bound);
    EXPECT_EQ(kRenderBufferStoreDontCare, support.Context().GetPass().targets.colorStoreActions[0]);
    device.DestroyRenderSurface(bound);
    device.DestroyRenderSurface(other);
}
