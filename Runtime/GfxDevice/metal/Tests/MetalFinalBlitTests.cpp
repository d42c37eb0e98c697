// The final blit: the letter-box rectangle, the pass and draw it records, the pipeline kept per
// target pixel format, and ids that do not resolve.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/metal/MetalFinalBlit.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // Every texel byte gets the same value, so a test can tell untouched memory from cleared
    // memory by reading it back. Both usage flags are set because the helper makes the blit's
    // source as well as its target.
    mtl::Ref<mtl::Texture> MetalBlitTexture(uint64_t width, uint64_t height, uint64_t format, uint8_t fill)
    {
        mtl::TextureDescriptor descriptor;
        descriptor.width = width;
        descriptor.height = height;
        descriptor.pixelFormat = format;
        descriptor.usage = mtl::kTextureUsageShaderRead | mtl::kTextureUsageRenderTarget;
        mtl::Ref<mtl::Texture> texture = mtl::Make<mtl::Texture>(descriptor);
        std::fill(texture->texels().begin(), texture->texels().end(), fill);
        return texture;
    }

    // The lines of the blit's encoder, from its opening to its end.
    std::vector<std::string> BlitPassLines(const std::vector<std::string>& lines)
    {
        std::vector<std::string> pass;
        bool open = false;
        for (const std::string& line : lines)
        {
            // `open` latches on the first line with this prefix; rfind at position 0 matches only
            // at the line's start, and the text after the colon varies. An earlier endEncoding
            // does not count, later passes are left out, and a log without a render pass gives an
            // empty vector.
            open = open || line.rfind("renderCommandEncoderWithDescriptor:", 0) == 0;
            if (open)
                pass.push_back(line);
            if (open && line == "endEncoding")
                break;
        }
        return pass;
    }
}

TEST(MetalFinalBlit, LetterboxKeepsTheSourceAspectCentred)
{
    struct Case
    {
        uint64_t sourceWidth, sourceHeight, targetWidth, targetHeight;
        MetalBlitRect expected;
    };
    // The smaller scale wins and the spare space is halved. For 64x48 into 160x90, 160/64 is 2.5
    // and 90/48 is 1.875, so the width is 64 * 1.875 = 120 and x is (160 - 120) / 2 = 20. 160x90
    // into 64x48 scales by 0.4 to 64x36, so y is (48 - 36) / 2 = 6.
    const Case cases[] = {
        {64, 48, 160, 90, {20, 0, 120, 90}},  // 4:3 into 16:9: pillar-boxed
        {160, 90, 64, 48, {0, 6, 64, 36}},    // 16:9 into 4:3: letter-boxed
        {32, 32, 64, 64, {0, 0, 64, 64}},     // same aspect: covers the target
        {0, 32, 64, 64, {0, 0, 0, 0}},        // no area: empty
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight));
        const MetalBlitRect rect = MetalLetterboxRect(c.sourceWidth, c.sourceHeight, c.targetWidth, c.targetHeight);
        EXPECT_EQ(c.expected.x, rect.x);
        EXPECT_EQ(c.expected.y, rect.y);
        EXPECT_EQ(c.expected.width, rect.width);
        EXPECT_EQ(c.expected.height, rect.height);
    }
}

TEST(MetalFinalBlit, LetterboxedBlitClearsBlackAndDrawsIntoTheRectangle)
{
    MetalDeviceTestSupport support;
    FinalBlitResources blit;
    const mtl::Ref<mtl::Texture> source = MetalBlitTexture(64, 48, kMTLPixelFormatRGBA8Unorm, 0x33);
    for (bool letterbox : {true, false})
    {
        SCOPED_TRACE(letterbox);
        // A new target for each mode, so the black left by the letter-boxed run cannot leak into
        // the other.
        const mtl::Ref<mtl::Texture> target = MetalBlitTexture(160, 90, kMTLPixelFormatBGRA8Unorm, 0x77);
        mtl::ClearCommandLog();
        ASSERT_TRUE(EnsureFinalBlitPipeline(blit, target));
        FinalBlitTexture(blit, support.Device(), source, 0, 0, 0, 0, letterbox);
        support.Context().Commit(0);
        // In Metal, load action 2 is clear and 0 is don't care; store action 1 keeps the result.
        // The bars need the clear, while a full-target draw covers all earlier content and needs
        // no viewport of its own.
        std::vector<std::string> expected = {
            std::string("renderCommandEncoderWithDescriptor: color0(load ") + (letterbox ? "2" : "0") + ", store 1)"};
        if (letterbox)
            expected.push_back("setViewport: 20 0 120 90 0 1");
        const std::vector<std::string> rest = {"setRenderPipelineState: Final Blit", "setCullMode: 0",
            "setVertexBuffer:offset:atIndex: 0 0", "setFragmentTexture:atIndex: 0",
            "drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:instanceCount: 3 6 0 0 1",
            "endEncoding"};
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(expected, BlitPassLines(support.LogLines()));
        // Nothing is rasterised: a cleared target is black and opaque, another keeps its bytes.
        const std::vector<uint8_t> black = {0, 0, 0, 255};
        // The first pixel is at x 0, left of the rectangle that starts at x 20, so it belongs to a
        // bar. Opaque black has the same bytes in BGRA and RGBA order.
        const std::vector<uint8_t> first(target->texels().begin(), target->texels().begin() + 4);
        EXPECT_EQ(letterbox ? black : std::vector<uint8_t>(4, 0x77), first);
    }
}

TEST(MetalFinalBlit, PipelineIsMadeOncePerTargetFormatAndAFailureIsNotRetried)
{
    MetalDeviceTestSupport support;
    FinalBlitResources blit;
    ASSERT_TRUE(EnsureFinalBlitPipeline(blit, MetalBlitTexture(8, 8, kMTLPixelFormatBGRA8Unorm, 0)));
    // Holding a reference keeps the first pipeline alive, so a later one cannot reuse its address
    // and spoil the comparisons below.
    const mtl::Ref<mtl::RenderPipelineState> bgra = blit.pipeline;
    ASSERT_TRUE(bgra);
    EXPECT_EQ("Final Blit", bgra->label());
    EXPECT_FALSE(bgra->blend[0].blendingEnabled);
    EXPECT_EQ(0u, bgra->depthAttachmentPixelFormat);
    // The size differs but the format does not: the pipeline stays and only the target is swapped.
    const mtl::Ref<mtl::Texture> other = MetalBlitTexture(4, 4, kMTLPixelFormatBGRA8Unorm, 0);
    EnsureFinalBlitPipeline(blit, other);
    EXPECT_EQ(bgra, blit.pipeline);
    EXPECT_EQ(other, blit.target);

    // The setting outlives the call, so it is switched back at once. The target format changes
    // too, which forces a new pipeline, and that one is made with blending on.
    SetMetalPreserveFramebufferAlpha(true);
    EnsureFinalBlitPipeline(blit, MetalBlitTexture(8, 8, kMTLPixelFormatRGBA8Unorm, 0));
    SetMetalPreserveFramebufferAlpha(false);
    ASSERT_TRUE(blit.pipeline);
    EXPECT_NE(bgra, blit.pipeline);
    EXPECT_EQ(uint64_t(kMTLPixelFormatRGBA8Unorm), blit.pipeline->colorPixelFormats[0]);
    EXPECT_TRUE(blit.pipeline->blend[0].blendingEnabled);

    // A format the pipeline cannot render into: printed once, not retried for that format.
    LogCapture log;
    EnsureFinalBlitPipeline(blit, MetalBlitTexture(8, 8, 9999, 0));
    EnsureFinalBlitPipeline(blit, MetalBlitTexture(8, 8, 9999, 0));
    // The earlier RGBA8 pipeline is dropped on failure, not kept for a target it does not fit.
    EXPECT_FALSE(blit.pipeline);
    const std::string text = log.ConsoleText();
    const std::string message = "Metal: Error creating pipeline state: ";
    ASSERT_NE(std::string::npos, text.find(message));
    // The assertion above has to come first: with no match, npos + 1 would wrap to 0 and search
    // the whole text again.
    EXPECT_EQ(std::string::npos, text.find(message, text.find(message) + 1));
}

TEST(MetalFinalBlit, AnIdThatDoesNotResolveBlitsNothing)
{
    MetalDeviceTestSupport support;
    FinalBlitResources blit;
    // The pipeline is ready beforehand, so its absence cannot be why nothing is drawn.
    ASSERT_TRUE(EnsureFinalBlitPipeline(blit, MetalBlitTexture(8, 8, kMTLPixelFormatBGRA8Unorm, 0)));
    LogCapture log;
    mtl::ClearCommandLog();
    // 0x100000 is 1048576, one past the largest id, and gets the message; 777 is in range but has
    // no texture yet.
    FinalBlitTextureId(blit, support.Device(), 0x100000, false);
    FinalBlitTextureId(blit, support.Device(), 777, false);
    support.Context().Commit(0);
    EXPECT_TRUE(log.Contains("Resource ID out of range in GetResource: 1048576 (max is 1048575)"));
    EXPECT_TRUE(BlitPassLines(support.LogLines()).empty());

    // A registered id draws its texture.
    const mtl::Ref<mtl::Texture> texture = MetalBlitTexture(8, 8, kMTLPixelFormatBGRA8Unorm, 0);
    RegisterMetalTexture(777, texture);
    FinalBlitTextureId(blit, support.Device(), 777, false);
    support.Context().Commit(0);
    EXPECT_FALSE(BlitPassLines(support.LogLines()).empty());
    support.Device().DeleteTexture(777);
}
