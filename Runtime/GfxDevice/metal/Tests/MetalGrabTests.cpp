// Reading rendered pixels back on the Metal device: bounds, the flip from Metal's top-left rows,
// write-only back buffers, and grabs into render textures by blit and through the CPU.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/MetalMemorylessDepthHooks.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    const uint32_t kGrabRGBA8 = 8;  // RGBA8 UNorm

    class MetalGrabTest : public ::testing::Test
    {
    protected:
        // A destructor's body runs before the members are destroyed, so the device inside
        // m_Support is still alive when the surfaces go back to it.
        ~MetalGrabTest() override
        {
            for (RenderSurfaceHandle& surface : m_Surfaces)
                Device().DestroyRenderSurface(surface);
        }

        GfxDeviceMetal& Device() { return m_Support.Device(); }
        // A reference into the global caps, not a copy: a test that writes through it has to put
        // the old values back itself.
        GraphicsCapsMetal& Caps() { return GetCapsMetal(GetGraphicsCaps()); }

        // A render texture whose byte i of row r (Metal's rows, top first) is r * 16 + i % 4.
        RenderSurfaceMetal* Target(int width, int height, uint32_t format = kGrabRGBA8, int samples = 1)
        {
            // Each surface takes a fresh texture ID. m_Surfaces owns it until the fixture ends;
            // the pointer handed out is to the surface object, so it stays good when the vector
            // grows.
            m_Surfaces.push_back(
                Device().CreateRenderColorSurface(m_NextID++, width, height, samples, 1, -1, 2, format, 0));
            RenderSurfaceMetal* surface = AsMetalSurface(m_Surfaces.back().object);
            std::vector<uint8_t>& texels = surface->texture->texels();
            const size_t row = texels.size() / size_t(height);
            // In a 4 by 6 RGBA8 target a row is 96 / 6 = 16 bytes, so byte 83 lies in row 5 and
            // holds 5 * 16 + 3 = 83. All pixels of a row are alike: a byte tells its row, not its
            // column. From row 16 on the values would wrap.
            for (size_t i = 0; i < texels.size(); ++i)
                texels[i] = uint8_t((i / row) * 16 + i % 4);
            return surface;
        }

        RenderSurfaceBase* DepthTarget(int width, int height)
        {
            m_Surfaces.push_back(Device().CreateRenderDepthSurface(m_NextID++, width, height, 1, 1, 2, 2, 0));
            return m_Surfaces.back().object;
        }

        void SetTargets(RenderSurfaceBase* color, RenderSurfaceBase* depth = nullptr)
        {
            GfxRenderTargetSetup setup = {};
            setup.colors[0] = color;
            setup.colorCount = 1;
            setup.depthSurface = depth;
            setup.cubeFace = -1;
            Device().ValidateAndSetRenderTargets(setup);
        }

        MetalDeviceTestSupport m_Support;
        std::vector<RenderSurfaceHandle> m_Surfaces;
        TextureID m_NextID = 7301;
    };
}

TEST_F(MetalGrabTest, ReadbackIsBoundedFlippedAndKeepsTheTargetsContents)
{
    RenderSurfaceMetal* target = Target(4, 6);
    SetTargets(target);
    // 0xEE is above every value in the target's pattern, whose largest here is 83, so a byte that
    // was never written can be told from one that was read.
    std::vector<uint8_t> pixels(4 * 2 * 4, 0xEE);
    ImageReference image(4, 2, 16, kTexFormatRGBA32, pixels.data());
    LogCapture log;
    // The rectangle starts at column 1 and is 4 wide, so it ends at column 5 of a target that has
    // only 4.
    EXPECT_FALSE(Device().ReadbackImage(image, 1, 0, 4, 2, 0, 0));
    EXPECT_TRUE(log.Contains("Reading pixels out of bounds of the current active render texture"));
    EXPECT_EQ(0xEE, pixels[0]) << "nothing read";
    // An empty rectangle inside the target reads nothing and is no error.
    EXPECT_TRUE(Device().ReadbackImage(image, 4, 6, 0, 0, 0, 0));
    // With an empty rectangle a null destination is accepted too. The log still holds just the
    // message from the out-of-bounds read above.
    EXPECT_TRUE(Device().ReadbackImageNative(0, 0, 0, 0, nullptr));
    EXPECT_EQ(1u, log.Messages().size());
    EXPECT_EQ(0xEE, pixels[0]);

    // Rows 0 and 1 from the bottom are Metal's rows 5 and 4; image row 0 receives Metal row 5.
    target->loadAction = 1;
    // The load action was set to 1 just before, so the 0 found afterwards, on the surface and in
    // the current pass, can only come from the read. The next pass must load what the target
    // already holds.
    ASSERT_TRUE(Device().ReadbackImage(image, 0, 0, 4, 2, 0, 0));
    EXPECT_EQ(5 * 16, pixels[0]);
    // Byte 3 of the second image row: Metal row 4 gives 4 * 16 + 3 = 67.
    EXPECT_EQ(4 * 16 + 3, pixels[16 + 3]);
    EXPECT_EQ(0, target->loadAction);
    EXPECT_EQ(0, m_Support.Context().GetPass().targets.colorLoadActions[0]);

    // A target whose contents are not kept is not read.
    target->flags |= 0x2000;
    // The successful read has overwritten the marker bytes, so they are written again before the
    // refused one.
    pixels.assign(pixels.size(), 0xEE);
    EXPECT_FALSE(Device().ReadbackImage(image, 0, 0, 4, 2, 0, 0));
    EXPECT_EQ(0xEE, pixels[0]);
}

TEST_F(MetalGrabTest, AWriteOnlyBackBufferIsReportedAndReadsZeros)
{
    // The back buffer is global, so its texture and size are kept and put back at the end. The
    // checks in between are all EXPECT, which carries on after a failure; an ASSERT would return
    // early and leave the 4 by 4 texture in place.
    RenderSurfaceMetalColor& backBuffer = GetMetalBackBufferColor();
    const mtl::Ref<mtl::Texture> previous = backBuffer.texture;
    mtl::TextureDescriptor descriptor;
    descriptor.width = 4;
    descriptor.height = 4;
    backBuffer.texture = mtl::Make<mtl::Texture>(descriptor);
    backBuffer.texture->setFramebufferOnly(true);
    // The texture holds 0x77 and the array 0xEE, so the zeros expected below can come from
    // neither: the read has to write them.
    std::fill(backBuffer.texture->texels().begin(), backBuffer.texture->texels().end(), 0x77);
    const uint16_t width = backBuffer.width, height = backBuffer.height;
    backBuffer.width = backBuffer.height = 4;
    std::vector<uint8_t> pixels(2 * 2 * 4, 0xEE);
    LogCapture log;
    // The call returns true even though no pixel can be fetched; the log message is the only sign
    // of it. The test binds no target of its own first.
    EXPECT_TRUE(Device().ReadbackImageNative(0, 0, 2, 2, pixels.data()));
    EXPECT_TRUE(log.Contains(
        "Metal: Cannot read pixels from write-only backbuffer. Uncheck 'Metal Write-Only Backbuffer' in PlayerSettings."));
    EXPECT_EQ(std::vector<uint8_t>(pixels.size(), 0), pixels);
    backBuffer.texture = previous;
    backBuffer.width = width;
    backBuffer.height = height;
}

TEST_F(MetalGrabTest, SameFormatGrabsBlitTheFlippedRectangleAndTheDestinationLoadsNext)
{
    RenderSurfaceMetal* source = Target(8, 8);
    RenderSurfaceMetal* destination = Target(4, 4);
    destination->loadAction = 1;
    SetTargets(source);
    // The arguments are x 2, y 1, then 4 by 4. Counted from the top, the first row is 8 - 1 - 4 =
    // 3.
    Device().GrabIntoRenderTexture(RenderSurfaceHandle(destination), RenderSurfaceHandle(), 2, 1, 4, 4);
    // Engine rows 1 to 4 from the bottom are Metal rows 3 to 6.
    EXPECT_EQ(3 * 16, destination->texture->texels()[0]);
    // Both textures keep their top row first, so the blit itself turns nothing over: destination
    // row 3 is Metal row 6, which holds 96.
    EXPECT_EQ(6 * 16, destination->texture->texels()[3 * 16]);
    EXPECT_EQ(0, destination->loadAction);
}

TEST_F(MetalGrabTest, GrabStoreActionsAndMultisampledTargetsWithoutStoreAndResolve)
{
    // A full copy of the global caps, written back on the last line. Only EXPECT checks stand
    // between the two, so the restore is always reached.
    const GraphicsCapsMetal saved = Caps();
    Caps().useDeferredStoreActions = false;
    Caps().hasStoreAndResolve = false;
    // Four samples in the source against one in the destination: the grab needs a resolve, while
    // later drawing needs the samples stored as well.
    RenderSurfaceMetal* source = Target(8, 8, kGrabRGBA8, 4);
    RenderSurfaceMetal* destination = Target(8, 8);
    SetTargets(source);
    LogCapture log;
    Device().GrabIntoRenderTexture(RenderSurfaceHandle(destination), RenderSurfaceHandle(), 0, 0, 8, 8);
    EXPECT_TRUE(log.Contains(
        "Metal: GrabPass was requested with MSAA RenderTarget and "
        "MTLStoreActionStoreAndMultisampleResolve not supported.\nThis will result in MSAA rt "
        "being resolved but not stored, hence rendering to it after GrabPass will be broken."));

    Caps().useDeferredStoreActions = true;
    // With deferred store actions the choice shows in the surface and in the pass, which have to
    // agree. The unsupported case runs second, so its 1 must replace the 2 left by the first
    // round.
    for (bool storeAndResolve : {true, false})
    {
        Caps().hasStoreAndResolve = storeAndResolve;
        Device().GrabIntoRenderTexture(RenderSurfaceHandle(destination), RenderSurfaceHandle(), 0, 0, 8, 8);
        EXPECT_EQ(storeAndResolve ? 2 : 1, source->storeAction);
        EXPECT_EQ(storeAndResolve ? 2 : 1, m_Support.Context().GetPass().targets.colorStoreActions[0]);
    }
    Caps() = saved;
}

TEST_F(MetalGrabTest, GrabsIntoAFloatTargetGoThroughTheCPUIntoASharedTexture)
{
    RenderSurfaceMetal* source = Target(4, 4);
    const GraphicsFormat halfFloat = GetGraphicsFormatForMetal(115);
    // 0 would mean that no engine format matches, and the destination could not be made.
    ASSERT_NE(0, int(halfFloat));
    RenderSurfaceMetal* destination = Target(2, 2, uint32_t(halfFloat));
    // A render texture in private storage.
    const mtl::Ref<mtl::Texture> before = CloneMetalTexture(destination->texture, 0, mtl::kResourceStorageModePrivate);
    ASSERT_EQ(mtl::kStorageModePrivate, before->storageMode());
    // The surface and the texture table both have to name the private texture, since the grab is
    // later expected to leave the two in agreement. The reference in before keeps the old texture
    // alive for the comparisons.
    destination->texture = before;
    RegisterMetalTexture(destination->textureID, before);
    SetTargets(source);
    Device().GrabIntoRenderTexture(RenderSurfaceHandle(destination), RenderSurfaceHandle(), 1, 1, 2, 2);
    // The CPU cannot reach private storage, so the grab has to put a new shared texture in its
    // place, in the surface and under the texture ID.
    ASSERT_NE(before, destination->texture);
    EXPECT_EQ(mtl::kStorageModeShared, destination->texture->storageMode());
    EXPECT_EQ(destination->texture, FindMetalTextureEntry(destination->textureID)->texture);
    // The grabbed red of image row 0 (Metal row 2) as a half float: 32 / 255.
    uint16_t red = 0;
    // Red is the first two bytes of the pixel; memcpy reads them out of the byte array without an
    // alignment or aliasing problem.
    std::memcpy(&red, destination->texture->texels().data(), 2);
    EXPECT_NE(0, red);
    EXPECT_EQ(before->texels(), destination->texture->texels()) << "the old texture got the same pixels";
}

TEST_F(MetalGrabTest, MemorylessDepthWithoutStoreStopsTheGrab)
{
    // A static local can be used by a lambda that captures nothing.
    static int s_Disallowed = 0;
    MetalMemorylessDepthHooks hooks;
    hooks.isForced = [] { return true; };
    hooks.disallowAutomatic = [] { ++s_Disallowed; };
    const MetalMemorylessDepthHooks saved = GetMetalMemorylessDepthHooks();
    SetMetalMemorylessDepthHooks(hooks);
    RenderSurfaceMetal* source = Target(4, 4);
    RenderSurfaceMetal* destination = Target(4, 4);
    // Covers the pattern from Target, whose first byte is 0, so an untouched destination is plain
    // to see.
    std::fill(destination->texture->texels().begin(), destination->texture->texels().end(), 0xEE);
    RenderSurfaceBase* depth = DepthTarget(4, 4);
    // The same flag that makes a colour target unreadable in the first test, here on the depth
    // surface and set before the pass is set up with it.
    depth->flags |= 0x2000;
    SetTargets(source, depth);
    LogCapture log;
    // The grab gives up as a whole: one log entry, one call of disallowAutomatic, and no pixel
    // copied, although the colour source could be read.
    Device().GrabIntoRenderTexture(RenderSurfaceHandle(destination), RenderSurfaceHandle(), 0, 0, 4, 4);
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ(1, s_Disallowed);
    EXPECT_EQ(0xEE, destination->texture->texels()[0]);
    SetMetalMemorylessDepthHooks(saved);
}
