/*
 * Checks how colour and depth surfaces get, share, remake and release their Metal textures.
 * Surfaces made through the fixture pass from the device into a list that the fixture empties at
 * the end; records made by other routes are freed by their own test. Capability flags and sample
 * counts are set before the calls that depend on them, since they decide whether a surface is
 * multisampled, memoryless or given a resolve texture. Several tests then bind a surface and build
 * a pass, because some changes to the textures show up only there. The last tests cover textures
 * supplied from outside, the shell bridge and the VR release hook.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Testing/InstalledGlobals.h"

namespace
{
    const uint32_t kSurfaceRGBA8 = 8;  // RGBA8 UNorm

    // Gives each test its own device support and owns the surfaces made through Color and Depth.
    // The pointers these return are borrowed: they stay usable until the handle is destroyed, at
    // the latest in the destructor.
    class MetalRenderSurfaceTest : public ::testing::Test
    {
    protected:
        // Scale memory is reset before a test makes its first surface, so a scale left by an
        // earlier test has no influence.
        MetalRenderSurfaceTest() { ResetSurfaceScaleMemory(); }
        // The destructor's body runs before the members are destroyed, so the device in m_Support
        // still exists while the surfaces are handed back to it.
        ~MetalRenderSurfaceTest() override
        {
            for (RenderSurfaceHandle& surface : m_Surfaces)
                Device().DestroyRenderSurface(surface);
        }

        GfxDeviceMetal& Device() { return m_Support.Device(); }
        GraphicsCapsMetal& Caps() { return GetCapsMetal(GetGraphicsCaps()); }

        // Returns the record behind the handle, not the handle's place in the vector, so a later
        // push_back that moves the handles leaves earlier results valid.
        RenderSurfaceMetalColor* Color(int width, int height, int samples, uint32_t flags = 0)
        {
            m_Surfaces.push_back(
                Device().CreateRenderColorSurface(m_NextID++, width, height, samples, 1, -1, 2, kSurfaceRGBA8, flags));
            return AsMetalColor(m_Surfaces.back().object);
        }

        // The size is fixed at 32 by 32. Format 1 is used for depth alone and format 2 for depth
        // with stencil.
        RenderSurfaceMetalDepth* Depth(int samples, uint32_t format, uint32_t flags = 0)
        {
            m_Surfaces.push_back(Device().CreateRenderDepthSurface(m_NextID++, 32, 32, samples, 1, 2, format, flags));
            return AsMetalDepth(m_Surfaces.back().object);
        }

        MetalDeviceTestSupport m_Support;
        std::vector<RenderSurfaceHandle> m_Surfaces;
        // Counts up for each surface, because textures are registered under these ids and two
        // surfaces with one id would share an entry.
        TextureID m_NextID = 7101;
    };
}

TEST_F(MetalRenderSurfaceTest, ColorSurfacesGetTheirTexturesAndAResolveTextureWhenMultisampled)
{
    RenderSurfaceMetalColor* single = Color(16, 8, 1, kSurfaceCreateMipmap);
    ASSERT_TRUE(single->texture);
    EXPECT_FALSE(single->resolvedTexture);
    EXPECT_EQ(70u, single->texture->pixelFormat());
    // 16 by 8 halves through 8x4, 4x2 and 2x1 to 1x1, which makes five levels.
    EXPECT_EQ(5u, single->texture->mipmapLevelCount());
    EXPECT_EQ(mtl::kTextureUsageShaderRead | mtl::kTextureUsageRenderTarget, single->texture->usage());
    EXPECT_EQ(single->texture, FindMetalTextureEntry(single->textureID)->texture) << "registered under its id";

    RenderSurfaceMetalColor* multi = Color(16, 8, 4);
    ASSERT_TRUE(multi->texture && multi->resolvedTexture);
    EXPECT_EQ(4u, multi->texture->sampleCount());
    EXPECT_EQ(mtl::kTextureType2DMultisample, multi->texture->textureType());
    EXPECT_EQ(1u, multi->resolvedTexture->sampleCount());
    EXPECT_EQ(mtl::kTextureType2D, multi->resolvedTexture->textureType());
    EXPECT_EQ(multi->resolvedTexture, FindMetalTextureEntry(multi->textureID)->resolvedTexture);
    EXPECT_TRUE(multi->resolvedTexture->label().empty()) << "an unlabelled texture gives an unlabelled resolve";

    RenderSurfaceMetalColor* description = Color(16, 8, 1, kSurfaceCreateFailed);
    EXPECT_FALSE(description->texture) << "a description-only surface has no texture";
    EXPECT_EQ(0u, SurfaceColorPixelFormat(description));
}

TEST_F(MetalRenderSurfaceTest, SampleCountsAreClampedToWhatTheDeviceRenders)
{
    // With 1, 2 and 4 on offer, a count in between goes up to the next one (3 gives 4), one beyond
    // the largest comes down (8 gives 4), and 0 counts as 1. Creation is checked beside the helper
    // so that both agree.
    MetalDeviceTestSupport::s_Device->SetSampleCounts({1, 2, 4});
    const int cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {8, 4}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c[1], SupportedSampleCount(c[0])) << c[0];
        EXPECT_EQ(c[1], Color(8, 8, c[0])->samples) << c[0];
    }
}

TEST_F(MetalRenderSurfaceTest, MemorylessMultisampledSurfacesResolveIntoPrivateMemory)
{
    GetGraphicsCaps().hasMemorylessRenderTargets = true;
    RenderSurfaceMetalColor* surface = Color(8, 8, 4, kSurfaceCreateNeverKeep);
    ASSERT_TRUE(surface->texture && surface->resolvedTexture);
    // Memoryless contents last only as long as the pass. The samples can live there, but the
    // resolved image has to outlast the pass and so needs private storage; for the same reason the
    // surface's store action is "don't care".
    EXPECT_EQ(mtl::kStorageModeMemoryless, surface->texture->storageMode());
    EXPECT_EQ(4u, surface->texture->sampleCount());
    EXPECT_EQ(mtl::kStorageModePrivate, surface->resolvedTexture->storageMode());
    EXPECT_EQ(kRenderBufferStoreDontCare, surface->storeAction);
}

TEST_F(MetalRenderSurfaceTest, DepthSurfacesShareTheirTextureWithStencilOnlyWhenTheFormatHasIt)
{
    RenderSurfaceMetalDepth* withStencil = Depth(1, 2);
    ASSERT_TRUE(withStencil->texture);
    // Depth and stencil are one combined texture here, held through two references, rather than
    // two separate textures.
    EXPECT_EQ(withStencil->texture, withStencil->stencilTexture);
    EXPECT_EQ(2, withStencil->depthFormat);
    RenderSurfaceMetalDepth* depthOnly = Depth(4, 1);
    ASSERT_TRUE(depthOnly->texture && depthOnly->resolvedTexture) << "the device resolves depth";
    EXPECT_FALSE(depthOnly->stencilTexture);
    EXPECT_FALSE(depthOnly->resolvedStencilTexture);
    RenderSurfaceMetalDepth* unresolved = Depth(4, 2, kSurfaceCreateNoResolveDepth);
    EXPECT_FALSE(unresolved->resolvedTexture);
}

TEST_F(MetalRenderSurfaceTest, AMemorylessDepthSurfaceWithoutDepthResolveRendersSingleSampled)
{
    // With both capabilities off, a multisampled depth surface gets no resolve texture when it is
    // made, which is the starting point this test needs.
    Caps().hasGPUFamily3 = false;
    Caps().hasStoreAndResolve = false;
    RenderSurfaceMetalDepth* depth = Depth(4, 2);
    EXPECT_FALSE(depth->resolvedTexture);
    // The flag has to be set before the surface is bound: without store-and-resolve, a bound
    // surface has the memoryless flag dropped.
    Device().SetRenderSurfaceFlags(depth, kMetalSurfaceMemoryless);
    GfxRenderTargetSetup setup = {};
    setup.depthSurface = depth;
    setup.cubeFace = -1;
    Device().ValidateAndSetRenderTargets(setup);
    // Building the pass is what settles the textures. Afterwards the multisampled one is gone, and
    // a single-sampled texture in the resolve slot serves as both the depth and the stencil
    // attachment.
    mtl::Ref<mtl::RenderPassDescriptor> descriptor = Device().BuildPassDescriptor();
    ASSERT_TRUE(depth->resolvedTexture);
    EXPECT_FALSE(depth->texture);
    EXPECT_EQ(1u, depth->resolvedTexture->sampleCount());
    EXPECT_EQ(depth->resolvedTexture, descriptor->depthAttachment->texture);
    EXPECT_EQ(depth->resolvedTexture, descriptor->stencilAttachment->texture);
}

TEST_F(MetalRenderSurfaceTest, RescalingRemakesTheTexturesOnceWithTheirLabels)
{
    // The odd height shows the rounding: half of 1001 is 500.5, and the scaled height comes out as
    // 501, not 500.
    RenderSurfaceMetalColor* surface = Color(1000, 1001, 4, kSurfaceCreateDynamicScale);
    ASSERT_TRUE(surface->texture && surface->textureHeap) << "a scaled surface takes its own heap";
    EXPECT_TRUE(surface->texture->isAliasable());
    // Labels belong to the texture object, so a remade texture would lose them unless they were
    // carried over. The two differ so that a mix-up between samples and resolve would show.
    surface->texture->setLabel("Scene");
    surface->resolvedTexture->setLabel("Scene resolved");
    // Holding a reference keeps the old texture alive, so its address can't be reused for the new
    // one and make the comparison below misleading.
    const mtl::Ref<mtl::Texture> before = surface->texture;
    Device().ScaleRenderSurface(surface, 0.5f, 0.5f);
    EXPECT_EQ(500, surface->scaledWidth);
    EXPECT_EQ(501, surface->scaledHeight);
    ASSERT_TRUE(surface->texture && surface->resolvedTexture);
    EXPECT_NE(before, surface->texture);
    EXPECT_EQ(500u, surface->texture->width());
    EXPECT_EQ(501u, surface->texture->height());
    EXPECT_EQ("Scene", surface->texture->label());
    EXPECT_EQ("Scene resolved", surface->resolvedTexture->label());
    EXPECT_TRUE(surface->needsClear);
    EXPECT_EQ(kRenderBufferClear, surface->loadAction);
    const mtl::Ref<mtl::Texture> scaled = surface->texture;
    EXPECT_FALSE(ScaleSurfaceTextures(Device(), *surface, 0.5f, 0.5f));
    EXPECT_EQ(scaled, surface->texture) << "the same scale changes nothing";

    // The first pass clears a remade surface instead of loading it.
    GfxRenderTargetSetup setup = {};
    // The setup asks for "don't care", yet the pass clears: a remade texture has undefined
    // contents, and needsClear overrides the requested action. The flag is used up by this one
    // pass.
    setup.colors[0] = surface;
    setup.colorCount = 1;
    setup.colorLoadActions[0] = kRenderBufferDontCare;
    Device().ValidateAndSetRenderTargets(setup);
    EXPECT_EQ(mtl::kLoadActionClear, Device().BuildPassDescriptor()->colorAttachments[0]->loadAction);
    EXPECT_FALSE(surface->needsClear);
}

TEST_F(MetalRenderSurfaceTest, RecordsCopyAndReleaseTheirTextures)
{
    RenderSurfaceMetalColor* source = Color(8, 8, 1);
    const mtl::Ref<mtl::Texture> texture = source->texture;
    // The count includes the local reference, so the checks below are relative to it: one more
    // while the copy lives, the same again once the copy is freed.
    const int held = texture.get()->retainCount();
    source->metalFlags = kMetalSurfaceMemoryless;
    RenderSurfaceMetalColor* copy = AsMetalColor(Device().AllocRenderSurface(true));
    // The id and size must match the source before the copy is made, since that match is what lets
    // the destination keep its own flags of 0 instead of taking the source's memoryless flag.
    copy->textureID = source->textureID;
    copy->width = copy->height = 8;
    copy->metalFlags = 0;
    Device().CopyRenderSurfaceDesc(copy, source);
    EXPECT_EQ(texture, copy->texture);
    EXPECT_EQ(held + 1, texture.get()->retainCount());
    EXPECT_EQ(0u, copy->metalFlags) << "the same texture id and size keep the destination's flags";
    Device().DeallocRenderSurface(copy);
    EXPECT_EQ(held, texture.get()->retainCount()) << "freeing the record lets go of its textures";

    const TextureID id = source->textureID;
    Device().DestroyRenderSurface(m_Surfaces.front());
    const MetalTextureEntry* entry = FindMetalTextureEntry(id);
    EXPECT_TRUE(entry == nullptr || !entry->texture) << "the id no longer shows the texture";
    // Only the local reference is left, so neither the surface's record nor the id's entry still
    // holds the texture.
    EXPECT_EQ(1, texture.get()->retainCount());
}

TEST_F(MetalRenderSurfaceTest, TheMemorylessFlagIsDroppedForABoundSurfaceWithoutStoreAndResolve)
{
    Caps().hasStoreAndResolve = false;
    RenderSurfaceMetalColor* bound = Color(8, 8, 1);
    RenderSurfaceMetalColor* other = Color(8, 8, 1);
    GfxRenderTargetSetup setup = {};
    setup.colors[0] = bound;
    setup.colorCount = 1;
    Device().ValidateAndSetRenderTargets(setup);
    // The extra low bit shows that only the memoryless bit is taken away: memoryless with 1 leaves
    // 1. The unbound surface keeps its memoryless flag under the same capabilities.
    Device().SetRenderSurfaceFlags(bound, kMetalSurfaceMemoryless | 1u);
    Device().SetRenderSurfaceFlags(other, kMetalSurfaceMemoryless);
    EXPECT_EQ(1u, bound->metalFlags);
    EXPECT_EQ(kMetalSurfaceMemoryless, other->metalFlags);
    // The same operation as the threaded client records it.
    RenderSurfaceMetalColor* recorded = Color(8, 8, 1);
    // The flags travel as a signed int here and must come out as the same bits. The bound surface
    // drops memoryless and keeps 2, and the unbound one keeps memoryless.
    Device().SurfaceOperation141(bound, static_cast<int>(kMetalSurfaceMemoryless | 2u));
    Device().SurfaceOperation141(recorded, static_cast<int>(kMetalSurfaceMemoryless));
    EXPECT_EQ(2u, bound->metalFlags);
    EXPECT_EQ(kMetalSurfaceMemoryless, recorded->metalFlags);
}

// A texture made elsewhere gets the surface's id, or an id of the device's own, and is registered
// under it; a surface described from it takes the description, and a description-only one lets its
// textures go.
TEST_F(MetalRenderSurfaceTest, SurfacesAreDescribedFromTexturesMadeElsewhere)
{
    MetalDeviceTestSupport::s_Device->SetSampleCounts({1, 2, 4});
    mtl::TextureDescriptor descriptor;
    descriptor.pixelFormat = 80;
    descriptor.width = 64;
    descriptor.height = 32;
    const mtl::Ref<mtl::Texture> texture = mtl::Make<mtl::Texture>(descriptor);
    EXPECT_EQ(0u, BindNativeTexture(Device(), nullptr, mtl::Ref<mtl::Texture>())) << "nothing to register";
    // Without a surface the device picks the id itself, and 0 is kept for "nothing registered".
    // Further down, passing the surface gives back the id it already has.
    const TextureID owned = BindNativeTexture(Device(), nullptr, texture);
    ASSERT_NE(0u, owned);
    EXPECT_EQ(texture, FindMetalTextureEntry(owned)->texture);

    MetalNativeSurfaceDesc desc;
    desc.width = 64;
    desc.height = 32;
    // Three is not a supported count, so the described surface must show 4, the next one up.
    desc.samples = 3;
    desc.backBuffer = true;
    // A null record asks for a new one, which stays out of the fixture's list and is therefore
    // freed at the end of this test.
    RenderSurfaceBase* surface = DescribeFromNativeTexture(Device(), nullptr, true, 2, owned,
        kSurfaceCreateMipmap | kSurfaceCreateNeverKeep, desc);
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(1, surface->isColor);
    EXPECT_EQ(owned, surface->textureID);
    EXPECT_EQ(64, surface->width);
    EXPECT_EQ(64, surface->scaledWidth);
    EXPECT_EQ(32, surface->scaledHeight);
    EXPECT_EQ(1, surface->depth);
    EXPECT_EQ(4, surface->samples) << "validated";
    // 64 by 32 halves down to 1 by 1 in seven levels: 64, 32, 16, 8, 4, 2, 1.
    EXPECT_EQ(7, surface->mipCount);
    EXPECT_EQ(1, surface->isBackBuffer);
    EXPECT_EQ(kRenderBufferDontCare, surface->loadAction);
    EXPECT_EQ(kRenderBufferStoreDontCare, surface->storeAction);
    EXPECT_EQ(owned, BindNativeTexture(Device(), surface, texture)) << "the surface's own id";

    // Again with a device that limits mip counts: no more than the record had.
    GetGraphicsCaps().hasMipMaxLevel = true;
    // A 512 by 512 surface would have ten levels, so the 7 found below comes from the existing
    // record and not from the new size.
    desc.width = desc.height = 512;
    EXPECT_EQ(surface, DescribeFromNativeTexture(Device(), surface, true, 2, owned, kSurfaceCreateMipmap, desc));
    EXPECT_EQ(7, surface->mipCount);

    // The texture is put into the record by hand so that the description-only call below has
    // something to let go of.
    AsMetalColor(surface)->texture = texture;
    desc.width = 16;
    desc.height = 8;
    EXPECT_EQ(surface, DescribeFromNativeTexture(Device(), surface, true, 2, 0, kSurfaceCreateFailed, desc));
    EXPECT_FALSE(AsMetalColor(surface)->texture);
    EXPECT_EQ(kSurfaceCreateFailed, surface->flags);
    EXPECT_EQ(16, surface->scaledWidth);
    EXPECT_EQ(8, surface->height);
    Device().DeallocRenderSurface(surface);
}

// The shell bridge wraps its Metal textures through the device: the surface renders into the given
// texture and resolves into the given resolve texture, both found under its id; a memoryless texture
// makes a memoryless surface; a dummy surface is only a description.
TEST_F(MetalRenderSurfaceTest, TheShellBridgeWrapsItsTexturesAsSurfaces)
{
    // The bridge functions take no device argument and work through the installed real device, so
    // this test's device stands in until the previous one is put back at the end.
    GfxDevice* previousReal = InstalledRealGfxDevice();
    SetRealGfxDevice(&Device());
    GetGraphicsCaps().hasMemorylessRenderTargets = true;
    mtl::TextureDescriptor descriptor;
    descriptor.pixelFormat = 80;
    descriptor.width = 8;
    descriptor.height = 4;
    const mtl::Ref<mtl::Texture> resolve = mtl::Make<mtl::Texture>(descriptor);
    descriptor.resourceOptions = mtl::kResourceStorageModeMemoryless;
    descriptor.sampleCount = 4;
    const mtl::Ref<mtl::Texture> samples = mtl::Make<mtl::Texture>(descriptor);
    // Only the address of this variable matters; it comes back as the display surface.
    int owner = 0;
    const LudexRenderSurfaceDesc desc{8, 4, 1, 4, true};
    RenderSurfaceBase* color = LudexWrapMetalColorSurface(nullptr, samples.get(), resolve.get(), desc, &owner);
    ASSERT_NE(nullptr, color);
    RenderSurfaceMetalColor& metal = *AsMetalColor(color);
    EXPECT_EQ(samples, metal.texture);
    EXPECT_EQ(resolve, metal.resolvedTexture);
    EXPECT_EQ(static_cast<void*>(&owner), metal.displaySurface);
    ASSERT_NE(0u, color->textureID);
    EXPECT_EQ(samples, FindMetalTextureEntry(color->textureID)->texture);
    EXPECT_EQ(resolve, FindMetalTextureEntry(color->textureID)->resolvedTexture);
    EXPECT_NE(0u, color->flags & kSurfaceCreateNeverKeep) << "memoryless";
    EXPECT_EQ(4, color->samples);
    EXPECT_EQ(1, color->isBackBuffer);
    // Passing the existing record updates it in place and returns the same pointer. The new
    // texture is not memoryless, so the never-keep flag has to go, and the id now finds the new
    // texture.
    EXPECT_EQ(color, LudexWrapMetalColorSurface(color, resolve.get(), nullptr, desc, nullptr)) << "updated";
    EXPECT_EQ(0u, color->flags & kSurfaceCreateNeverKeep);
    EXPECT_EQ(resolve, FindMetalTextureEntry(color->textureID)->texture);

    descriptor.pixelFormat = 260;  // depth with stencil
    descriptor.resourceOptions = 0;
    const mtl::Ref<mtl::Texture> depthTexture = mtl::Make<mtl::Texture>(descriptor);
    // The same texture is given for depth and for stencil, and its pixel format leads to depth
    // format 2, the one with stencil.
    RenderSurfaceBase* depth = LudexWrapMetalDepthSurface(nullptr, depthTexture.get(), depthTexture.get(), desc);
    ASSERT_NE(nullptr, AsMetalDepth(depth));
    EXPECT_EQ(depthTexture, AsMetalDepth(depth)->texture);
    EXPECT_EQ(depthTexture, AsMetalDepth(depth)->stencilTexture);
    EXPECT_EQ(2, AsMetalDepth(depth)->depthFormat);

    RenderSurfaceBase* dummy = LudexCreateDummyRenderSurface(nullptr, 0, LudexRenderSurfaceDesc{6, 2, 1, 1, false});
    ASSERT_NE(nullptr, dummy);
    EXPECT_EQ(kSurfaceCreateFailed, dummy->flags);
    EXPECT_EQ(6, dummy->width);
    EXPECT_EQ(0u, SurfaceColorPixelFormat(dummy));
    // The surfaces are destroyed while this test's device is still installed, before the previous
    // one returns.
    for (RenderSurfaceBase* surface : {color, depth, dummy})
        LudexDestroyRenderSurface(surface);
    SetRealGfxDevice(previousReal);
}

namespace
{
    // The counter has static storage because the hook is a plain function pointer and can't carry
    // state of its own. The test sets it to zero before use.
    int s_EyeSurfaceReleases = 0;
    bool CountEyeSurfaceRelease(const RenderSurfaceBase*)
    {
        ++s_EyeSurfaceReleases;
        return true;
    }
}

// A VR eye surface tells the VR device before it lets its shared IOSurface go; other surfaces do not.
TEST_F(MetalRenderSurfaceTest, AVREyeSurfaceTellsTheVRDeviceBeforeItsIOSurfaceIsReleased)
{
    const VREyeSurfaceHooks previous = GetVREyeSurfaceHooks();
    // Starts from a copy of the installed hooks, so only the release hook is replaced and the
    // others stay in place.
    VREyeSurfaceHooks hooks = previous;
    hooks.release = &CountEyeSurfaceRelease;
    SetVREyeSurfaceHooks(hooks);
    s_EyeSurfaceReleases = 0;
    int backing = 0;
    RenderSurfaceMetalColor* plain = Color(16, 16, 1);
    // This surface has an IOSurface but lacks the VR eye flag, which shows that the flag is needed
    // for the hook to be called.
    plain->ioSurface = &backing;
    ReleaseSurfaceTextures(*plain);
    EXPECT_EQ(0, s_EyeSurfaceReleases);
    RenderSurfaceMetalColor* eye = Color(16, 16, 1);
    eye->flags |= kSurfaceCreateVREye;
    eye->ioSurface = &backing;
    ReleaseSurfaceTextures(*eye);
    EXPECT_EQ(1, s_EyeSurfaceReleases);
    EXPECT_EQ(nullptr, eye->ioSurface);
    // The first release cleared the ioSurface pointer, so a second one finds nothing to announce
    // and the count stays at 1.
    ReleaseSurfaceTextures(*eye);
    EXPECT_EQ(1, s_EyeSurfaceReleases);
    // The fixture destroys this surface later, when the previous hooks are back, so the VR flag is
    // removed first to keep that release from being treated as a VR eye's.
    eye->flags &= ~kSurfaceCreateVREye;
    SetVREyeSurfaceHooks(previous);
}
