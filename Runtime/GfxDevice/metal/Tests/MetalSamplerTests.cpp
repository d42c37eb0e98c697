/*
 * Checks how textures and samplers travel from the texture store's slots to Metal's encoders.
 * SetTexture fills a slot and picks a sampler state from a cache keyed by the texture's settings;
 * a later bind call sends the changed slots to the encoder. The tests read the resulting calls
 * back from the command log, after the command buffer has been committed and completed. Stage 1
 * shows up there as vertex calls and stage 2 as fragment calls. Bindings outlive a single encoder,
 * so resets and the flag for a new encoder are covered too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"

namespace
{
    using Lines = std::vector<std::string>;

    // Uploads a 2 by 2 texture with four bytes per texel, hence the 16 bytes, and then sets its
    // sampling parameters. One wrap value goes to all three axes, which is why the labels checked
    // below end in 000 or 111.
    void UploadSamplerTestTexture(GfxDeviceMetal& device, TextureID id, int filter, int wrap, int anisotropy)
    {
        const std::vector<uint8_t> texels(16, 0x40);
        device.UploadTexture2D(id, 2, texels.data(), texels.size(), 2, 2, 8, 1, 0);
        GfxTextureParams params = {};
        params.filter = filter;
        params.wrapU = params.wrapV = params.wrapW = wrap;
        params.anisotropy = anisotropy;
        device.SetTextureParams(id, params);
    }

    // The binding lines of the command log, in order.
    Lines SamplerTestBindings(const MetalDeviceTestSupport& support)
    {
        // Keeps lines that name a texture or a sampler and drops the rest of the log, so encoder
        // and buffer calls don't disturb the exact comparison.
        Lines lines;
        for (const std::string& line : support.LogLines())
            if (line.find("Texture") != std::string::npos || line.find("Sampler") != std::string::npos)
                lines.push_back(line);
        return lines;
    }
}

TEST(MetalSampler, StatesAreCachedByKeyAndBindingsSendOnlyWhatChanged)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    MetalTextureStore& store = device.GetTextures();
    UploadSamplerTestTexture(device, 501, 1, 0, 0);
    UploadSamplerTestTexture(device, 502, 1, 0, 0);
    // The anisotropy of 32 is above Metal's limit of 16, so the sampler made from it must report
    // 16.
    UploadSamplerTestTexture(device, 503, 2, 1, 32);

    ASSERT_TRUE(store.SetTexture(2, 3, 3, -1, 501));
    ASSERT_TRUE(store.SetTexture(2, 7, 7, -1, 502));
    EXPECT_EQ(1u, store.GetSamplerCacheSize()) << "equal settings share one sampler state";
    EXPECT_EQ(store.GetBoundSampler(2, 3), store.GetBoundSampler(2, 7));
    EXPECT_EQ("Sampler_flt1_wrap000", store.GetBoundSampler(2, 3)->label());

    store.SetTexture(1, 0, 0, -1, 503);
    const mtl::Ref<mtl::SamplerState> trilinear = store.GetBoundSampler(1, 0);
    EXPECT_EQ(16u, trilinear->maxAnisotropy);
    EXPECT_EQ(mtl::kSamplerMipFilterLinear, trilinear->mipFilter);
    EXPECT_EQ(mtl::kSamplerMinMagFilterLinear, trilinear->minFilter);
    EXPECT_EQ(mtl::kSamplerAddressModeClampToEdge, trilinear->sAddressMode);
    EXPECT_EQ("Sampler_flt2_wrap111", trilinear->label());

    // Id 0 without a texture binds nothing; another unknown id binds the clamped, point-sampled default.
    EXPECT_FALSE(store.SetTexture(2, 9, 9, -1, 0));
    EXPECT_FALSE(store.GetBoundTexture(2, 9));
    EXPECT_TRUE(store.SetTexture(2, 10, 10, -1, 999));
    ASSERT_TRUE(store.GetBoundTexture(2, 10));
    EXPECT_EQ(4u, store.GetBoundTexture(2, 10)->width());
    EXPECT_EQ("Sampler_flt0_wrap111", store.GetBoundSampler(2, 10)->label());

    mtl::Ref<mtl::CommandBuffer> buffer = support.RecordWork();
    mtl::Ref<mtl::RenderCommandEncoder> encoder = buffer->renderCommandEncoderWithDescriptor(
        mtl::Make<mtl::RenderPassDescriptor>());
    store.BindRenderStageTextures(encoder.get(), false);
    // Unchanged bindings send nothing at the next draw; a new encoder gets every slot again.
    store.SetTexture(2, 3, 3, -1, 501);
    store.BindRenderStageTextures(encoder.get(), false);
    // The last argument says that the encoder is new and holds no bindings, so slots that haven't
    // changed are sent again.
    store.BindRenderStageTextures(encoder.get(), true);
    encoder->endEncoding();
    buffer->commit();
    mtl::CompleteCommandBuffers(1);
    // Two groups for three bind calls: the middle call sent nothing. The range "3 8" is a start
    // and a length. Slots 3, 7 and 10 are filled in the fragment stage, so one call covers 3 to
    // 10, with the empty slots between them included. The vertex stage has a single slot and uses
    // the call for one index.
    EXPECT_EQ(
        (Lines{"setVertexTexture:atIndex: 0", "setVertexSamplerState:atIndex: 0", "setFragmentTextures:withRange: 3 8",
            "setFragmentSamplerStates:withRange: 3 8", "setVertexTexture:atIndex: 0",
            "setVertexSamplerState:atIndex: 0", "setFragmentTextures:withRange: 3 8",
            "setFragmentSamplerStates:withRange: 3 8"}),
        SamplerTestBindings(support));

    // After a reset an unchanged key still binds its state again (the slot is empty).
    store.ResetBindings(2, 2);
    EXPECT_FALSE(store.GetBoundSampler(2, 3));
    store.SetTexture(2, 3, 3, -1, 501);
    EXPECT_TRUE(store.GetBoundSampler(2, 3));
    // The reset emptied slots but not the cache. It still holds three states: the one shared by
    // 501 and 502, the one for 503 and the default for unknown ids.
    EXPECT_EQ(3u, store.GetSamplerCacheSize());
    for (TextureID id : {501u, 502u, 503u})
        device.DeleteTexture(id);
}

// A texture that shaders write is bound at a given level as a view of that level alone, a new view
// each bind; without a level, or for a texture shaders only read, the texture itself is bound.
TEST(MetalSampler, ARandomWriteTextureBoundAtALevelIsAViewOfThatLevel)
{
    MetalDeviceTestSupport support;
    MetalTextureStore& store = support.Device().GetTextures();
    const TextureID written = 8101, readOnly = 8102;
    // The two textures differ only in whether shaders may write to them, so that alone decides
    // between a view and the texture itself.
    for (const auto& [id, usage] : {std::pair<TextureID, uint64_t>{written, mtl::kTextureUsageShaderWrite},
             std::pair<TextureID, uint64_t>{readOnly, mtl::kTextureUsageShaderRead}})
    {
        mtl::Ref<mtl::TextureDescriptor> descriptor = MakeMetalTextureDescriptor(2, kMTLPixelFormatRGBA8Unorm, 16, 8, 1,
            3);
        descriptor->setUsage(usage | mtl::kTextureUsageShaderRead);
        RegisterMetalTexture(id, support.s_Device->newTextureWithDescriptor(descriptor));
    }
    const mtl::Ref<mtl::Texture> texture = FindMetalTextureEntry(written)->texture;
    ASSERT_TRUE(store.SetTexture(0, 1, -1, 2, written));
    const mtl::Ref<mtl::Texture> view = store.GetBoundTexture(0, 1);
    ASSERT_TRUE(view);
    EXPECT_NE(texture, view);
    EXPECT_EQ(texture.get(), view->parentTexture());
    // Level 2 of a 16 by 8 texture is 4 by 2, after 8 by 4 at level 1. The view shows this as its
    // own single level.
    EXPECT_EQ(4u, view->width());
    EXPECT_EQ(2u, view->height());
    EXPECT_EQ(1u, view->mipmapLevelCount());
    // The earlier view is still held here, so the new one can't reuse its address and the
    // comparison is meaningful.
    store.SetTexture(0, 1, -1, 2, written);
    EXPECT_NE(view, store.GetBoundTexture(0, 1)) << "each bind makes a new view";
    store.SetTexture(0, 1, -1, -1, written);
    EXPECT_EQ(texture, store.GetBoundTexture(0, 1));
    store.SetTexture(0, 2, -1, 2, readOnly);
    EXPECT_EQ(FindMetalTextureEntry(readOnly)->texture, store.GetBoundTexture(0, 2));
    // Clears stage 0 before the textures are deleted, so its slots don't keep holding them.
    store.ResetBindings(0, 0);
    support.Device().DeleteTexture(written);
    support.Device().DeleteTexture(readOnly);
}

// On NVIDIA GPUs sampler states go one call per slot of the range, empty slots included; textures
// still go in one ranged call.
TEST(MetalSampler, SamplersGoOneByOneWhereTheGpuAsksForIt)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    MetalTextureStore& store = device.GetTextures();
    UploadSamplerTestTexture(device, 601, 1, 0, 0);
    // This is a setting of the store, so it is switched off again at the end of the test.
    store.SetSendsSamplersOneByOne(true);
    store.SetTexture(2, 3, 3, -1, 601);
    store.SetTexture(2, 7, 7, -1, 601);
    mtl::Ref<mtl::CommandBuffer> buffer = support.RecordWork();
    mtl::Ref<mtl::RenderCommandEncoder> encoder = buffer->renderCommandEncoderWithDescriptor(
        mtl::Make<mtl::RenderPassDescriptor>());
    store.BindRenderStageTextures(encoder.get(), false);
    encoder->endEncoding();
    buffer->commit();
    mtl::CompleteCommandBuffers(1);
    // Slots 3 and 7 span five slots. The textures go as one call with start 3 and length 5, while
    // the samplers take five calls, those for the empty slots 4, 5 and 6 among them.
    EXPECT_EQ(
        (Lines{"setFragmentTextures:withRange: 3 5", "setFragmentSamplerState:atIndex: 3",
            "setFragmentSamplerState:atIndex: 4", "setFragmentSamplerState:atIndex: 5",
            "setFragmentSamplerState:atIndex: 6", "setFragmentSamplerState:atIndex: 7"}),
        SamplerTestBindings(support));
    store.SetSendsSamplersOneByOne(false);
    store.ResetBindings(0, 2);
    device.DeleteTexture(601);
}
