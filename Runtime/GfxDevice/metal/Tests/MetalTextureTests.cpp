/*
 * Uploads textures through the Metal device and reads their bytes back from the test device. Most
 * tests follow one path: an upload call stores a texture in the global map under an id,
 * FindMetalTextureEntry fetches the entry, and its contents, sampler settings or resolve texture
 * are compared. Others cover refused input, pointers handed to native code, clones and the staged
 * upload job, whose steps have a fixed order. The map is shared between the tests, so the ids they
 * register have to be deleted again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Runtime/Graphics/TextureUpload.h"
#include "Testing/LogCapture.h"

namespace
{
    // Some tests begin by expecting that this id has no entry, so a test has to leave it without
    // one.
    const TextureID kTextureTestID = 4321;

    struct TextureShapeCase
    {
        // 2 is a 2D texture, 3 a volume, 4 a cube and 5 a 2D array, as the switch in
        // UploadTextureShape reads it.
        int dimension;
        int width, height, depth;  // depth: 3D depth or slice count
        int mips;
    };

    // Bytes of one slice's level chain, and of each image.
    uint64_t TextureTestChainBytes(GraphicsFormat format, const TextureShapeCase& shape, int levels)
    {
        // For a 32 x 16 image of four bytes a pixel, six levels hold 512 + 128 + 32 + 8 + 2 + 1 =
        // 683 pixels, so the chain takes 2732 bytes.
        uint64_t total = 0;
        for (int level = 0; level < levels; ++level)
        {
            // Only a volume loses depth from level to level. For an array the depth is the number
            // of slices, and the caller multiplies by it.
            const int images = shape.dimension == 3 ? std::max(shape.depth >> level, 1) : 1;
            // Sizes stop at 1, so the chain of a 32 x 16 image ends with 2 x 1 and 1 x 1 rather
            // than with a height of 0.
            total += ComputeTextureSize(std::max(shape.width >> level, 1), std::max(shape.height >> level, 1), format) *
                static_cast<uint64_t>(images);
        }
        return total;
    }

    // Picks the upload call for the dimension. The cube and array calls also need the size of one
    // slice's chain, because the slices lie one after the other, each with its own levels.
    void UploadTextureShape(GfxDeviceMetal& device, GraphicsFormat format, const TextureShapeCase& shape,
        const std::vector<uint8_t>& data, uint64_t sliceBytes)
    {
        const int f = static_cast<int>(format);
        switch (shape.dimension)
        {
            case 2:
                device.UploadTexture2D(kTextureTestID, 2, data.data(), data.size(), shape.width, shape.height, f,
                    shape.mips, 0);
                break;
            case 3:
                device.UploadTexture3D(kTextureTestID, data.data(), data.size(), shape.width, shape.height, shape.depth,
                    f, shape.mips, 0);
                break;
            case 4:
                device.UploadTextureCube(kTextureTestID, data.data(), data.size(), sliceBytes, shape.width, f,
                    shape.mips, 0);
                break;
            default:
                // This call gets the bytes of one slice and the slice count instead of the total
                // size of the data.
                device.UploadTexture2DArray(kTextureTestID, data.data(), sliceBytes, shape.width, shape.height,
                    shape.depth, f, shape.mips, 0);
                break;
        }
    }
}

// Every format the device samples without conversion, in every dimension: each level and slice
// reads back the bytes that were uploaded.
TEST(MetalTexture, EveryDimensionAndFormatReadsBackItsBytes)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    const TextureShapeCase shapes[] = {
        {2, 32, 16, 1, 6},
        {3, 16, 8, 4, 5},
        {4, 16, 16, 1, 5},
        {5, 16, 8, 3, 4},
    };
    int uploaded = 0;
    for (int f = 1; f < static_cast<int>(kGraphicsFormatCount); ++f)
    {
        const GraphicsFormat format = static_cast<GraphicsFormat>(f);
        GraphicsFormat stored = format;
        // Keeps the formats whose bytes can be compared directly: sampled by the device, neither
        // depth nor stencil, known to Metal, stored unchanged and with a known block size. A
        // converted format would read back other bytes than were uploaded.
        if (!GetGraphicsCaps().IsFormatSupported(format, kUsageSample) || IsDepthFormat(format) ||
            IsStencilFormat(format) || GetMetalPixelFormat(format, &stored) == kMTLPixelFormatInvalid ||
            stored != format || mtl::PixelFormatBytes(GetMetalPixelFormat(format, &stored), nullptr) == 0)
            continue;
        // The stand-in keeps PVRTC as plain 4 x 4 blocks, without the format's minimum image size.
        if (IsPVRTCFormat(format))
            continue;
        uint32_t block = 1;
        const uint32_t blockBytes = mtl::PixelFormatBytes(GetMetalPixelFormat(format, &stored), &block);
        // The engine and the test device must agree on sizes before contents are compared. With 4
        // x 4 blocks of 16 bytes, 8 x 8 pixels are (8 + 3) / 4 = 2 blocks each way, or 64 bytes.
        ASSERT_EQ(ComputeTextureSize(8, 8, format),
            uint64_t(blockBytes) * ((8 + block - 1) / block) * ((8 + block - 1) / block))
            << "the stand-in stores " << GetGraphicsFormatDesc(format).name << " (" << f << ") in another size";
        for (const TextureShapeCase& shape : shapes)
        {
            SCOPED_TRACE(std::string(GetGraphicsFormatDesc(format).name) + " dimension " +
                std::to_string(shape.dimension) + " format " + std::to_string(f));
            // This may be less than shape.mips, as block formats lose their smallest levels. The
            // data below still holds the full chain, so the upload has to step over the unused
            // tail of each slice.
            const int levels = GetMetalTextureLevelCount(format, shape.dimension, shape.width, shape.height,
                shape.depth, shape.mips);
            const uint64_t sliceBytes = TextureTestChainBytes(format, shape, shape.mips);
            const int slices = shape.dimension == 4 ? 6 : (shape.dimension == 5 ? shape.depth : 1);
            std::vector<uint8_t> data(sliceBytes * static_cast<uint64_t>(slices));
            // The factor 7 is odd, so the pattern repeats only after 256 bytes, and adding f gives
            // neighbouring formats different data. A shifted or swapped level therefore shows up
            // in the comparison.
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<uint8_t>(i * 7 + f);
            UploadTextureShape(device, format, shape, data, sliceBytes);
            MetalTextureEntry* entry = FindMetalTextureEntry(kTextureTestID);
            ASSERT_NE(nullptr, entry);
            ASSERT_TRUE(entry->texture);
            ASSERT_EQ(static_cast<uint64_t>(levels), entry->texture->mipmapLevelCount());
            for (int slice = 0; slice < slices; ++slice)
            {
                // Computed from the slice size instead of carried over from the previous slice:
                // where levels were dropped, the previous slice ends before its data does.
                const uint8_t* expected = data.data() + static_cast<uint64_t>(slice) * sliceBytes;
                for (int level = 0; level < levels; ++level)
                {
                    mtl::Region region;
                    region.width = static_cast<uint64_t>(std::max(shape.width >> level, 1));
                    region.height = static_cast<uint64_t>(std::max(shape.height >> level, 1));
                    region.depth = shape.dimension == 3 ? static_cast<uint64_t>(std::max(shape.depth >> level, 1)) : 1;
                    const uint64_t bytes =
                        ComputeTextureSize(static_cast<int>(region.width), static_cast<int>(region.height), format) *
                        region.depth;
                    // Filled with another value first, so that bytes the read does not write are
                    // noticed.
                    std::vector<uint8_t> read(bytes, 0xEE);
                    // The expected bytes are tightly packed, with no padding between rows or
                    // images, and the read is made the same way.
                    entry->texture->getBytes(read.data(), 0, 0, region, static_cast<uint64_t>(level),
                        static_cast<uint64_t>(slice));
                    ASSERT_EQ(std::vector<uint8_t>(expected, expected + bytes), read)
                        << "slice " << slice << " level " << level;
                    expected += bytes;
                }
            }
            // The next shape reuses the id, and with the entry gone it cannot be compared with the
            // texture of this one.
            device.DeleteTexture(kTextureTestID);
            EXPECT_EQ(nullptr, FindMetalTextureEntry(kTextureTestID));
        }
        ++uploaded;
    }
    // Guards the filter above: if it skipped nearly every format, the loop would pass without
    // having tested much.
    EXPECT_GE(uploaded, 20) << "formats uploaded";
}

TEST(MetalTexture, LayoutsMetalLacksAreConvertedAndBlockFormatsKeepWholeBlocks)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    // RGB8 sRGB is stored as RGBA8 sRGB: four bytes a pixel, alpha opaque.
    const std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    // Twelve bytes are four pixels of three bytes. The stored texture needs sixteen, so the upload
    // cannot pass the data through as it is.
    device.UploadTexture2D(kTextureTestID, 2, rgb.data(), rgb.size(), 2, 2, 3, 1, 0);
    MetalTextureEntry* entry = FindMetalTextureEntry(kTextureTestID);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(kMTLPixelFormatRGBA8Unorm_sRGB, entry->texture->pixelFormat());
    std::vector<uint8_t> read(16);
    mtl::Region region;
    region.width = region.height = 2;
    entry->texture->getBytes(read.data(), 0, 0, region, 0, 0);
    EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255}), read);

    // A sub-rectangle of a level is replaced in place.
    const uint8_t texel[4] = {1, 2, 3, 4};
    // Replaces the single pixel at x 1, y 1 of level 0. In a 2 x 2 image of four bytes a pixel it
    // starts at (1 * 2 + 1) * 4 = 12, the first index checked below.
    device.UploadTextureSubData2D(kTextureTestID, texel, sizeof(texel), 0, 1, 1, 1, 1, 4, 0);
    entry->texture->getBytes(read.data(), 0, 0, region, 0, 0);
    EXPECT_EQ(1, read[12]);
    EXPECT_EQ(4, read[15]);

    // Sampler settings stay with the entry across re-uploads.
    GfxTextureParams params = {};
    params.filter = 2;
    params.wrapU = 1;
    params.anisotropy = 8;
    params.hasMips = 1;
    device.SetTextureParams(kTextureTestID, params);
    // The upload makes the texture anew but must find the existing entry, since the filter and
    // flags are kept there and not in the texture.
    device.UploadTexture2D(kTextureTestID, 2, rgb.data(), rgb.size(), 2, 2, 3, 1, 0);
    EXPECT_EQ(2, FindMetalTextureEntry(kTextureTestID)->samplerKey.filter);
    EXPECT_EQ(1, FindMetalTextureEntry(kTextureTestID)->samplerKey.flags);
    // A zero size is treated as nothing to do. A negative size is refused instead and removes the
    // texture, as the test of bad sizes below checks.
    device.UploadTexture2D(kTextureTestID, 2, rgb.data(), rgb.size(), 0, 2, 3, 1, 0);
    EXPECT_NE(nullptr, FindMetalTextureEntry(kTextureTestID)) << "a zero width creates nothing and keeps the entry";

    // Registering a texture made elsewhere keeps the sampler settings and drops the resolve texture.
    mtl::Ref<mtl::Texture> external = support.s_Device->newTextureWithDescriptor(
        MakeMetalTextureDescriptor(2, kMTLPixelFormatRGBA8Unorm, 8, 8, 1, 1));
    SetMetalResolvedTexture(kTextureTestID, external);
    EXPECT_EQ(external, FindMetalTextureEntry(kTextureTestID)->resolvedTexture);
    // The resolve texture belonged to the texture that was replaced, so it has to go with it; the
    // sampler settings belong to the id and stay.
    RegisterMetalTexture(kTextureTestID, external);
    EXPECT_EQ(external, FindMetalTextureEntry(kTextureTestID)->texture);
    EXPECT_FALSE(FindMetalTextureEntry(kTextureTestID)->resolvedTexture);
    EXPECT_EQ(2, FindMetalTextureEntry(kTextureTestID)->samplerKey.filter);
    device.DeleteTexture(kTextureTestID);
    device.DeleteTexture(kTextureTestID);  // deleting what is not there does nothing

    // Mip rule: levels below the block never exist.
    EXPECT_EQ(6, GetMetalTextureLevelCount(static_cast<GraphicsFormat>(112), 2, 256, 256, 1, 9));
    EXPECT_EQ(5, GetMetalTextureLevelCount(static_cast<GraphicsFormat>(112), 4, 256, 256, 1, 9));
    EXPECT_EQ(5, GetMetalTextureLevelCount(static_cast<GraphicsFormat>(110), 2, 256, 256, 1, 9));
    EXPECT_EQ(9, GetMetalTextureLevelCount(static_cast<GraphicsFormat>(8), 2, 256, 256, 1, 9));
    EXPECT_EQ(7, GetMetalTextureLevelCount(static_cast<GraphicsFormat>(119), 2, 256, 256, 1, 9));

    // A level count below one still makes the one level the data starts with.
    const std::vector<uint8_t> rgba(2 * 2 * 4, 5);
    // Both values stand for a caller that passes no usable count; the sixteen bytes of the first
    // level are there in either case.
    for (int mipCount : {0, -3})
    {
        device.UploadTexture2D(kTextureTestID, 2, rgba.data(), rgba.size(), 2, 2, 8, mipCount, 0);
        MetalTextureEntry* made = FindMetalTextureEntry(kTextureTestID);
        ASSERT_NE(nullptr, made) << mipCount;
        EXPECT_EQ(1u, made->texture->mipmapLevelCount());
        EXPECT_EQ(5, made->texture->texels()[0]);
        device.DeleteTexture(kTextureTestID);
    }
}

// A block format the GPU cannot sample is decompressed in software into RGBA8 of the same colour space.
TEST(MetalTexture, UnsampledBlockFormatsAreDecompressedWithAWarning)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are global, so the two entries changed here are saved and put back at the
    // end of the test.
    const uint32_t usage[2] = {caps.formatUsage[100], caps.formatUsage[101]};
    // Without any usage bits the device takes the two formats as not sampled, which sends the
    // upload through the software decompression.
    caps.formatUsage[100] = caps.formatUsage[101] = 0;
    // One DXT5 block: alpha 255 everywhere, colour 0 (black) for every texel.
    const std::vector<uint8_t> block = {255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const struct
    {
        int format;
        uint64_t pixelFormat;
    } cases[] = {{100, kMTLPixelFormatRGBA8Unorm_sRGB}, {101, kMTLPixelFormatRGBA8Unorm}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        // A new capture for each case, so that the warning is counted for this upload alone.
        LogCapture log;
        device.UploadTexture2D(kTextureTestID, 2, block.data(), block.size(), 4, 4, c.format, 1, 0);
        const std::string console = log.ConsoleText();
        const size_t warning = console.find("format is not supported, decompressing texture\n");
        EXPECT_NE(std::string::npos, warning) << console;
        // The message has 47 characters, so a search from 48 past its start begins behind it and
        // finds only a second warning.
        EXPECT_EQ(std::string::npos, console.find("decompressing texture", warning + 48)) << "once per creation";
        MetalTextureEntry* entry = FindMetalTextureEntry(kTextureTestID);
        ASSERT_NE(nullptr, entry) << console;
        EXPECT_EQ(c.pixelFormat, entry->texture->pixelFormat());
        // The decompressed image is 4 x 4 pixels of four bytes. The 7 is neither of the expected
        // values 0 and 255, so an untouched byte fails the check.
        std::vector<uint8_t> read(64, 7);
        mtl::Region region;
        region.width = region.height = 4;
        entry->texture->getBytes(read.data(), 0, 0, region, 0, 0);
        for (int texel = 0; texel < 16; ++texel)
            EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 255}),
                std::vector<uint8_t>(read.begin() + texel * 4, read.begin() + texel * 4 + 4))
                << "texel " << texel;
        device.DeleteTexture(kTextureTestID);
    }
    caps.formatUsage[100] = usage[0];
    caps.formatUsage[101] = usage[1];
}

TEST(MetalTexture, BadSizesAndFormatsAreRefusedWithAMessage)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    LogCapture log;
    // 64 bytes are exactly one 4 x 4 image of four bytes a pixel, enough for the valid uploads and
    // too little for the 8 x 8 one at the end.
    const std::vector<uint8_t> data(64, 1);
    // A refused upload leaves the id without a texture, as when the device makes none: the one it
    // had before is gone too.
    const auto uploadValid = [&] {
        device.UploadTexture2D(kTextureTestID, 2, data.data(), data.size(), 4, 4, 8, 1, 0);
    };
    // Gives the id a texture first. Without it a null entry after the refused upload would not
    // show that the old texture was removed.
    uploadValid();
    // Both sizes are the largest 32-bit signed value, so their product with the pixel size does
    // not fit into 32 bits. The request has to be refused by its dimensions, before a wrapped size
    // could look small enough.
    device.UploadTexture2D(kTextureTestID, 2, data.data(), data.size(), 0x7FFFFFFF, 0x7FFFFFFF, 8, 1, 0);
    EXPECT_EQ(nullptr, FindMetalTextureEntry(kTextureTestID));
    uploadValid();
    device.UploadTexture2D(kTextureTestID, 2, data.data(), data.size(), -4, 4, 8, 1, 0);
    EXPECT_EQ(nullptr, FindMetalTextureEntry(kTextureTestID));
    // Here the width and height are fine and the depth of 1048576 alone must cause the refusal.
    device.UploadTexture3D(kTextureTestID, data.data(), data.size(), 4, 4, 1 << 20, 8, 1, 0);
    EXPECT_EQ(nullptr, FindMetalTextureEntry(kTextureTestID));
    // The capture covers the whole test, so these searches run over the messages of all uploads so
    // far. The sizes in the text are those the caller passed, negative ones included.
    EXPECT_NE(std::string::npos, log.ConsoleText().find("Metal: texture size 2147483647 x 2147483647 x 1"));
    EXPECT_NE(std::string::npos, log.ConsoleText().find("Metal: texture size -4 x 4 x 1"));

    uploadValid();
    // The number lies outside the format table, so it has to be rejected before it is used to look
    // anything up.
    device.UploadTexture2D(kTextureTestID, 2, data.data(), data.size(), 4, 4, 9999, 1, 0);
    EXPECT_EQ(nullptr, FindMetalTextureEntry(kTextureTestID));
    EXPECT_NE(std::string::npos, log.ConsoleText().find("No supported upload format found for format 9999"));
    // The upload needs 8 * 8 * 4 = 256 bytes. The size check keeps it from reading 192 bytes past
    // the end of the data.
    device.UploadTexture2D(kTextureTestID, 2, data.data(), data.size(), 8, 8, 8, 1, 0);
    EXPECT_EQ(nullptr, FindMetalTextureEntry(kTextureTestID)) << "64 bytes cannot fill 8 x 8 RGBA8";
    EXPECT_NE(std::string::npos,
        log.ConsoleText().find("Metal: texture data of 64 bytes is smaller than the 256 bytes of its levels"));
}

TEST(MetalTexture, TexturesHandedToNativeCodeFollowUploadsOfTheSameShape)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    LogCapture log;
    // Three different fill values, so that the first byte of a texture tells which upload it
    // holds.
    const std::vector<uint8_t> first(4 * 4 * 4, 7), second(4 * 4 * 4, 9), larger(8 * 8 * 4, 3);
    EXPECT_EQ(nullptr, device.GetNativeTexturePointer(kTextureTestID)) << "nothing uploaded yet";
    device.UploadTexture2D(kTextureTestID, 2, first.data(), first.size(), 4, 4, 8, 1, 0);
    // From this call on the texture is known outside the engine. The pointer must stay valid and
    // keep receiving new data as long as the shape does not change.
    void* handedOut = device.GetNativeTexturePointer(kTextureTestID);
    ASSERT_NE(nullptr, handedOut);
    EXPECT_EQ(handedOut, device.GetNativeTexturePointer(kTextureTestID));

    // New data of the same shape: a new texture for the engine, the handed-out one filled at the
    // end of the next render pass.
    device.UploadTexture2D(kTextureTestID, 2, second.data(), second.size(), 4, 4, 8, 1, 0);
    EXPECT_NE(handedOut, FindMetalTextureEntry(kTextureTestID)->texture.get());
    EXPECT_EQ(handedOut, device.GetNativeTexturePointer(kTextureTestID));
    mtl::Texture& native = *static_cast<mtl::Texture*>(handedOut);
    // Still the first upload: the copy into the handed-out texture is only queued, as the pending
    // count below shows.
    EXPECT_EQ(7, native.texels()[0]);
    EXPECT_EQ(1u, device.GetTextures().GetPendingCopyCount());
    support.Context().BeginRenderEncoder(mtl::Make<mtl::RenderPassDescriptor>());
    // Ending the pass is what runs the queued copy. Until then native code sees the old contents.
    support.Context().EndRenderPass();
    EXPECT_EQ(0u, device.GetTextures().GetPendingCopyCount());
    EXPECT_EQ(second, native.texels());
    EXPECT_TRUE(log.Messages().empty());

    // Another shape: the handed-out texture is let go with an error; the next call hands out the new one.
    device.UploadTexture2D(kTextureTestID, 2, larger.data(), larger.size(), 8, 8, 8, 1, 0);
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ(
        "You are reformatting texture, after you got pointer to it (through GetNativeTexturePtr).\n"
        "The texture will be updated by creating new Native Texture, and texture returned to you before will "
        "never be updated.\n",
        log.Messages()[0]);
    // The id has to answer with its current texture again, as the one handed out before gets no
    // more updates.
    EXPECT_EQ(FindMetalTextureEntry(kTextureTestID)->texture.get(), device.GetNativeTexturePointer(kTextureTestID));
    // The texture that was let go must not leave a copy behind in the queue.
    EXPECT_EQ(0u, device.GetTextures().GetPendingCopyCount());

    device.DeleteTexture(kTextureTestID);
    EXPECT_EQ(nullptr, device.GetNativeTexturePointer(kTextureTestID));
    // The shape equals that of the very first upload, yet no message or copy is due: deleting the
    // id also ended the link to native code.
    device.UploadTexture2D(kTextureTestID, 2, first.data(), first.size(), 4, 4, 8, 1, 0);
    EXPECT_EQ(FindMetalTextureEntry(kTextureTestID)->texture.get(), device.GetNativeTexturePointer(kTextureTestID))
        << "after a delete the id hands out its new texture";
    device.DeleteTexture(kTextureTestID);
    support.Context().Commit(0);
    // The largest possible count completes whatever has been committed, so nothing recorded by
    // this test is still outstanding afterwards.
    mtl::CompleteCommandBuffers(size_t(-1));
}

TEST(MetalTexture, PrivateTexturesTakeSubRectanglesThroughAStagingCopy)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    mtl::Ref<mtl::TextureDescriptor> descriptor = MakeMetalTextureDescriptor(2, kMTLPixelFormatRGBA8Unorm, 16, 16, 1,
        3);
    // Metal keeps the storage mode in the resource options from bit 4 upwards, so private mode, 2,
    // becomes 2 << 4 = 32. The CPU cannot write into such a texture directly, which is why the
    // update needs a staging copy.
    descriptor->setResourceOptions(uint64_t(mtl::kStorageModePrivate) << 4);
    mtl::Ref<mtl::Texture> gpuOnly = support.s_Device->newTextureWithDescriptor(descriptor);
    RegisterMetalTexture(kTextureTestID, gpuOnly);
    // A clear asked for before the update runs first, as its own pass.
    RenderSurfaceHandle color = device.CreateRenderColorSurface(7403, 16, 16, 1, 1, -1, 2, 8, 0);
    GfxRenderTargetSetup setup = {};
    setup.colors[0] = color.object;
    setup.colorCount = 1;
    setup.cubeFace = -1;
    device.ValidateAndSetRenderTargets(setup);
    // No pass is open yet, so the clear is only noted as pending. The update that follows has to
    // turn it into a pass before it records its own copy.
    device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    const std::vector<uint8_t> texels = {1, 2, 3, 4, 5, 6, 7, 8};  // 2 x 1
    // Writes to level 2, which is 4 x 4 for a 16 x 16 texture. The two pixels start at x 1, y 2,
    // an offset that would reveal swapped coordinates or a write to level 0.
    device.UploadTextureSubData2D(kTextureTestID, texels.data(), texels.size(), 2, 1, 2, 2, 1, 8, 0);
    std::vector<uint8_t> read(8);
    mtl::Region region;
    region.x = 1;
    region.y = 2;
    region.width = 2;
    region.height = 1;
    gpuOnly->getBytes(read.data(), 0, 0, region, 2, 0);
    EXPECT_EQ(texels, read);
    support.Context().Commit(0);
    mtl::CompleteCommandBuffers(size_t(-1));
    std::vector<std::string> order;
    // Keeps the command names of the two kinds that matter, in the order they were recorded, and
    // drops their arguments. The comparison then also proves that there was one of each.
    for (const std::string& line : support.LogLines())
        if (line.find("copyFromTexture:") == 0 || line.find("renderCommandEncoderWithDescriptor:") == 0)
            order.push_back(line.substr(0, line.find(':')));
    EXPECT_EQ((std::vector<std::string>{"renderCommandEncoderWithDescriptor", "copyFromTexture"}), order);
    // A flag still set would make the next pass clear the target a second time.
    EXPECT_FALSE(support.Context().GetPass().clearPending);
    device.DeleteTexture(kTextureTestID);
    device.DestroyRenderSurface(color);
}

TEST(MetalTexture, ClonesKeepTheShapeAndWidenTheUsage)
{
    MetalDeviceTestSupport support;
    MetalTextureDesc desc;
    desc.width = 16;
    desc.height = 8;
    // For an array this is the number of slices, so the texture gets an array length of 3 and a
    // depth of 1.
    desc.depth = 3;
    desc.mipCount = 4;
    desc.dimension = 5;
    desc.pixelFormat = kMTLPixelFormatBGRA8Unorm;
    desc.usage = mtl::kTextureUsageShaderRead | mtl::kTextureUsageRenderTarget;
    desc.resourceOptions = mtl::kResourceStorageModePrivate | mtl::kResourceCPUCacheModeWriteCombined;
    mtl::Ref<mtl::TextureDescriptor> descriptor = mtl::Make<mtl::TextureDescriptor>();
    ApplyMetalTextureDesc(*descriptor.get(), desc);
    // Made from the same descriptor as the next texture, but by the heap pool, so that cloning can
    // be tried for both origins.
    const mtl::Ref<mtl::Texture> heapTexture = support.Device().GetHeapPool().CreateTexture(descriptor, false);
    const mtl::Ref<mtl::Texture> old = NewMetalTexture(descriptor, false);
    ASSERT_TRUE(old);
    ASSERT_TRUE(heapTexture);
    EXPECT_EQ(mtl::kTextureType2DArray, old->textureType());
    EXPECT_EQ(3u, old->arrayLength());
    EXPECT_EQ(1u, old->depth());

    // The usage given here is added to that of the old texture. The last argument replaces the
    // resource options, and -1 keeps them.
    const mtl::Ref<mtl::Texture> same = CloneMetalTexture(old, kMetalTextureUsagePixelFormatView, -1);
    ASSERT_TRUE(same);
    EXPECT_NE(old, same);
    // Each member pointer names one property to compare. The usage is left out because it is meant
    // to differ.
    for (auto field : {&mtl::Texture::textureType, &mtl::Texture::pixelFormat, &mtl::Texture::width,
             &mtl::Texture::height, &mtl::Texture::depth, &mtl::Texture::mipmapLevelCount, &mtl::Texture::sampleCount,
             &mtl::Texture::arrayLength, &mtl::Texture::resourceOptions})
        EXPECT_EQ((old.get()->*field)(), (same.get()->*field)());
    EXPECT_EQ(desc.usage | kMetalTextureUsagePixelFormatView, same->usage());
    // 0 is a real value for the options and not a request to keep the old ones, so the private,
    // write-combined settings are gone.
    EXPECT_EQ(0u, CloneMetalTexture(old, 0, 0)->resourceOptions());
    // A clone of a heap texture comes from a heap too when the device has them.
    EXPECT_EQ(bool(heapTexture->heap()), bool(CloneMetalTexture(heapTexture, 0, -1)->heap()));
    // The local reference keeps the object alive after the pool has it back, so it can still serve
    // as a texture for the entry below.
    support.Device().GetHeapPool().ReleaseTexture(heapTexture);

    // Replacing finds the old texture as the entry's texture or its resolve texture.
    RegisterMetalTexture(kTextureTestID, old);
    SetMetalResolvedTexture(kTextureTestID, heapTexture);
    // The entry holds two textures and the match is made by the old one: heapTexture is the
    // resolve texture here, so the main texture must not change.
    ReplaceMetalTexture(kTextureTestID, heapTexture, same);
    EXPECT_EQ(old, FindMetalTextureEntry(kTextureTestID)->texture);
    EXPECT_EQ(same, FindMetalTextureEntry(kTextureTestID)->resolvedTexture);
    // Now the old texture is the main one. The resolve texture set above is not touched by this
    // call.
    ReplaceMetalTexture(kTextureTestID, old, heapTexture);
    EXPECT_EQ(heapTexture, FindMetalTextureEntry(kTextureTestID)->texture);
    support.Device().DeleteTexture(kTextureTestID);
}

TEST(MetalTexture, StagedUploadsRegisterTheTextureWhenFinished)
{
    MetalDeviceTestSupport support;
    MetalTextureStore& store = support.Device().GetTextures();
    // Both bytes start with a value the call does not give, so the zero and the one below must
    // have been written by it.
    uint8_t info[2] = {9, 9};
    // The staged path is asked for by dimension: it is refused for a cube and offered for a 2D
    // texture.
    EXPECT_FALSE(store.GetUploadInfo(kTextureTestID, 4, info));
    ASSERT_TRUE(store.GetUploadInfo(kTextureTestID, 2, info));
    EXPECT_EQ(0, info[0]);
    EXPECT_EQ(1, info[1]);

    const std::vector<uint8_t> texels(4 * 4 * 4, 0x3C);
    // The steps have to run in this order: create the job, make its texture, fill in the data,
    // finish. The id is registered only at the end, so until then nobody can bind a half-filled
    // texture.
    MetalTextureUpload* job = store.CreateUploadJob(kTextureTestID, 2, texels.data(), 4, 4, 8, 1, 0);
    void* token = nullptr;
    ASSERT_TRUE(store.CreateJobTexture(job, &token));
    EXPECT_NE(nullptr, token);
    EXPECT_EQ(nullptr, FindMetalTextureEntry(kTextureTestID)) << "registered only when finished";
    store.UploadJobData(job);
    // The token is released on its own, apart from the job, and the job can still be finished
    // afterwards.
    MetalTextureStore::ReleaseUploadToken(token);
    // Emptied after the upload, so that the optimize command found below must have been recorded
    // from the finishing step on.
    mtl::ClearCommandLog();
    store.FinishUploadJob(job);
    ASSERT_NE(nullptr, FindMetalTextureEntry(kTextureTestID));
    EXPECT_EQ(texels, FindMetalTextureEntry(kTextureTestID)->texture->texels());
    ASSERT_TRUE(store.GetUploadInfo(kTextureTestID, 2, info));
    // The first byte was 0 before the upload and is 1 now that the id has a texture.
    EXPECT_EQ(1, info[0]);
    support.Context().Commit(0);
    mtl::CompleteCommandBuffers(size_t(-1));
    const std::vector<std::string> lines = support.LogLines();
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "optimizeContentsForGPUAccess: 70"));

    // A texture that cannot be made gives no token.
    LogCapture log;
    MetalTextureUpload* failing = store.CreateUploadJob(kTextureTestID + 1, 2, nullptr, 4, 4, 0, 1, 0);
    // Starts with a non-null address of no meaning, so that the null checked below shows that the
    // failing call cleared it.
    token = &token;
    EXPECT_FALSE(store.CreateJobTexture(failing, &token));
    EXPECT_EQ(nullptr, token);
    // A job whose texture failed is still passed to the finishing step, which must then register
    // nothing.
    store.FinishUploadJob(failing);
    EXPECT_EQ(nullptr, FindMetalTextureEntry(kTextureTestID + 1));
    support.Device().DeleteTexture(kTextureTestID);

    // The texture module's uploads take the staged road on this device.
    TextureUploadItem item;
    item.textureID = kTextureTestID;
    item.data = texels.data();
    item.dataSize = texels.size();
    item.width = item.height = 4;
    item.format = kTexFormatRGBA32;
    // Masked because the value carries other bits too, among them the one checked after the
    // upload.
    EXPECT_EQ(kStagedUploadSupported, support.Device().GetUploadInfo(kTextureTestID) & kStagedUploadSupported);
    // The same pixels as in the job above, but through the general entry point, which has to
    // choose the staged path by itself.
    ASSERT_TRUE(UploadTextureData(support.Device(), item));
    ASSERT_NE(nullptr, FindMetalTextureEntry(kTextureTestID));
    EXPECT_EQ(texels, FindMetalTextureEntry(kTextureTestID)->texture->texels());
    EXPECT_EQ(1u, support.Device().GetUploadInfo(kTextureTestID) & 1u);
    support.Device().DeleteTexture(kTextureTestID);
}

// An id past the map's range reports each lookup and each store once, and nothing is kept for it.
TEST(MetalTexture, OutOfRangeIdsLogEachMapAccessOnce)
{
    MetalDeviceTestSupport support;
    // 0x100000 is 1048576, one past the largest id the map takes.
    const TextureID outOfRange = 0x100000;
    const std::string lookup = "Resource ID out of range in GetResource: 1048576 (max is 1048575)";
    const std::string store = "Resource ID out of range in SetResource: 1048576 (max is 1048575)";
    const std::vector<uint8_t> texels(4 * 4 * 4, 0x5A);
    LogCapture log;
    support.Device().UploadTexture2D(outOfRange, 2, texels.data(), texels.size(), 4, 4, 8, 1, 0);
    // Comparing the whole list fixes the order and the number: one lookup for an existing entry,
    // then one failed store. A retry or a second lookup would add a line.
    EXPECT_EQ((std::vector<std::string>{lookup, store}), log.Messages());

    log.Clear();
    // A null texture takes the same two steps, so the messages depend on the id and not on what is
    // stored.
    RegisterMetalTexture(outOfRange, nullptr);
    EXPECT_EQ((std::vector<std::string>{lookup, store}), log.Messages());
}
