// Buffer uploads and copies, texture copies, mip generation and debug names on the Metal device,
// checked in the bytes that arrive and the commands the blit encoders record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/MetalDynamicVBOScratchMemory.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    const TextureID kCopySourceID = 6101;
    const TextureID kCopyDestinationID = 6102;
    constexpr uint64_t kCopyETC2RGB8 = 180, kCopyPVRTCRGBA4 = 166;

    // Makes a square texture and fills all slices and levels with one byte value, so a test can
    // tell from any byte whether it was copied.
    mtl::Ref<mtl::Texture> CopyTestTexture(uint64_t format, uint64_t width, uint64_t mips, uint8_t fill,
        uint64_t type = mtl::kTextureType2D, uint64_t arrayLength = 1)
    {
        mtl::TextureDescriptor descriptor;
        descriptor.textureType = type;
        descriptor.pixelFormat = format;
        descriptor.width = width;
        descriptor.height = width;
        descriptor.arrayLength = arrayLength;
        descriptor.mipmapLevelCount = mips;
        mtl::Ref<mtl::Texture> texture = mtl::Make<mtl::Texture>(descriptor);
        for (uint64_t slice = 0; slice < texture->sliceCount(); ++slice)
            for (uint64_t level = 0; level < mips; ++level)
            {
                mtl::Region region;
                // Levels are clamped to one texel: 16 wide at level 4 gives 1, and a further level
                // would otherwise give 0.
                region.width = region.height = std::max<uint64_t>(width >> level, 1);
                // 16 bytes per texel is more than the formats here need. It also leaves enough for
                // a block format, where a level of 1 x 1 still stores a whole 8-byte block.
                const std::vector<uint8_t> bytes(region.width * region.height * 16, fill);
                texture->replaceRegion(region, level, slice, bytes.data(), 0, 0);
            }
        return texture;
    }

    // Reads slice 0 of a square level at four bytes per texel, so it suits the 8-bit four-channel
    // formats and not the block ones.
    std::vector<uint8_t> ReadLevel(const mtl::Texture& texture, uint64_t level)
    {
        const uint64_t size = std::max<uint64_t>(texture.width() >> level, 1);
        std::vector<uint8_t> bytes(size * size * 4);
        mtl::Region region;
        region.width = region.height = size;
        texture.getBytes(bytes.data(), 0, 0, region, level, 0);
        return bytes;
    }

    // The command lines starting with the prefix.
    std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line);
        return found;
    }

    const char* const kTextureCopy = "copyFromTexture:sourceSlice:sourceLevel:sourceOrigin:sourceSize:toTexture:";

    // Fixture for tests that register textures under two fixed IDs and then read the blit
    // commands.
    class MetalCopyTest : public ::testing::Test
    {
    protected:
        void SetUp() override { mtl::ClearCommandLog(); }
        // The texture table outlives the fixture, so both IDs are removed to keep the next test
        // from finding old textures under them.
        void TearDown() override
        {
            m_Support.Device().DeleteTexture(kCopySourceID);
            m_Support.Device().DeleteTexture(kCopyDestinationID);
        }
        GfxDeviceMetal& Device() { return m_Support.Device(); }
        // Commits and completes the work so far, then returns the whole log since it was last
        // cleared. A test that checks a second step clears the log in between, or it would count
        // the first step's commands again.
        std::vector<std::string> Lines()
        {
            m_Support.Context().Commit(0);
            mtl::CompleteCommandBuffers(size_t(-1));
            return m_Support.LogLines();
        }

        MetalDeviceTestSupport m_Support;
    };
}

TEST_F(MetalCopyTest, BufferUploadsAreCountedPerTargetAndTheJobDeviceRefusesBuffers)
{
    GfxDeviceMetal& device = Device();
    GfxBufferDesc desc;
    desc.size = 64;
    // With both targets set, an upload is counted once as vertex data and once as index data.
    desc.target = kGfxBufferTargetVertex | kGfxBufferTargetIndex;
    GfxBuffer* buffer = device.CreateBuffer(desc);
    ASSERT_NE(nullptr, buffer);
    device.GetFrameStats().ResetCounters();
    const std::vector<uint8_t> data(64, 9);
    device.UpdateBuffer(buffer, nullptr, 0);  // re-initialises its own storage, uploads nothing
    EXPECT_EQ(0u, device.GetFrameStats().vertexUploadCount);
    device.UpdateBuffer(buffer, data.data(), 0);
    // Mapping part of the buffer is an upload too. Its 16 bytes and the 64 of the update before
    // make the 80 expected below, in two uploads.
    void* mapped = device.BeginBufferWrite(buffer, 0, 16);
    ASSERT_NE(nullptr, mapped);
    device.EndBufferWrite(buffer, 16);
    const FrameStats& stats = device.GetFrameStats();
    EXPECT_EQ(2u, stats.vertexUploadCount);
    EXPECT_EQ(2u, stats.indexUploadCount);
    EXPECT_EQ(80u, stats.vertexUploadBytes);
    EXPECT_EQ(80u, stats.indexUploadBytes);
    // The device keeps its buffers in a list; the buffer is in it from creation until it is
    // deleted.
    bool linked = false;
    device.ForEachLinkedBuffer([&](GfxBufferListNode* node) { linked = linked || node == &buffer->GetListNode(); });
    EXPECT_TRUE(linked);
    device.DeleteBuffer(buffer);
    linked = false;
    device.ForEachLinkedBuffer([&](GfxBufferListNode* node) { linked = linked || node == &buffer->GetListNode(); });
    EXPECT_FALSE(linked);

    LogCapture log;
    // The qualified name bypasses the virtual call and runs the base class version, which refuses
    // buffer work and logs an error instead.
    EXPECT_EQ(nullptr, device.GfxDeviceMetalBase::CreateBuffer(desc));
    device.GfxDeviceMetalBase::UpdateBuffer(nullptr, data.data(), 0);
    device.GfxDeviceMetalBase::DeleteBuffer(nullptr);
    EXPECT_TRUE(log.Contains("Can't allocate buffers from graphics jobs"));
    EXPECT_TRUE(log.Contains("Can't initialize buffers from graphics jobs"));
    EXPECT_TRUE(log.Contains("Can't delete buffers from graphics jobs"));
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_EQ("Runtime/GfxDevice/metal/GfxDeviceMetal", entry.file) << entry.message;
}

TEST_F(MetalCopyTest, BufferCopiesSkipHeadersAndStopAtTheSmallerBuffer)
{
    GfxDeviceMetal& device = Device();
    GfxBufferDesc big;
    big.size = 32;
    big.target = 0x20;  // a compute kind: 4-byte hidden header
    big.bufferID = 71;
    GfxBufferDesc small;
    small.size = 8;
    small.target = kGfxBufferTargetVertex;
    GfxBuffer* source = device.CreateBuffer(big);
    GfxBuffer* destination = device.CreateBuffer(small);
    std::vector<uint8_t> bytes(32);
    // The values run from 1 to 32, so a copy that started at the hidden header would be shifted
    // and differ in its first bytes.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i + 1);
    device.UpdateBuffer(source, bytes.data(), 0);
    device.UpdateBuffer(destination, nullptr, 0);
    // 32 bytes go into a buffer of 8, so the size of the smaller one, 8, is copied.
    device.CopyBuffer(source, destination);
    // A null source records nothing, which is why exactly one copy command is expected.
    device.CopyBuffer(nullptr, destination);
    std::vector<uint8_t> copied(8);
    device.GetComputeBufferData(destination, copied.data(), 8, 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), copied);
    const std::vector<std::string> copies = LinesStartingWith(Lines(),
        "copyFromBuffer:sourceOffset:toBuffer:destinationOffset:size:");
    ASSERT_EQ(1u, copies.size());
    EXPECT_NE(std::string::npos, copies[0].find(" 8")) << copies[0];
    device.DeleteBuffer(source);
    device.DeleteBuffer(destination);
}

TEST_F(MetalCopyTest, TransientBuffersTakeFreshScratchMemoryOnEveryAcquire)
{
    GfxDeviceMetal& device = Device();
    void* scratch = nullptr;
    // The buffer starts with size 0 and gets its memory and size from the scratch object returned
    // through the pointer, on each Acquire.
    GfxBuffer* buffer = device.CreateTransientBuffer(&scratch, 4096, kGfxBufferTargetVertex, 3);
    ASSERT_NE(nullptr, buffer);
    ASSERT_NE(nullptr, scratch);
    EXPECT_EQ(0u, buffer->GetDesc().size);
    EXPECT_EQ(1u, buffer->GetDesc().usage);
    // The pointer comes back untyped, so the cast has to name the type it was created as.
    DynamicVBOScratchMemory* memory = static_cast<DynamicVBOScratchMemory*>(scratch);
    const BufferMetal& metal = *static_cast<BufferMetal*>(buffer);
    memory->Acquire(buffer, 100);
    const uint32_t first = metal.GetRegion().offset;
    EXPECT_EQ(100u, buffer->GetDesc().size);
    EXPECT_EQ(device.GetConstantScratch().GetCurrentChunk()->buffer, metal.GetRegion().buffer);
    memory->Acquire(buffer, 40);
    EXPECT_EQ(40u, buffer->GetDesc().size);
    // Regions start on multiples of 64 and do not overlap. If the first one began at 0, its 100
    // bytes would put the next at 128.
    EXPECT_EQ(0u, metal.GetRegion().offset % 64);
    EXPECT_GE(metal.GetRegion().offset, first + 100);
    EXPECT_EQ(40u, static_cast<MetalDynamicVBOScratchMemory*>(memory)->GetRequestedSize());
    device.DeleteBuffer(buffer);
    // The scratch object is separate from the buffer and is deleted by its owner, here the test.
    delete memory;
}

TEST_F(MetalCopyTest, SameFormatCopiesBlitEveryCommonMipAndKeepWholeBlocks)
{
    GfxDeviceMetal& device = Device();
    RegisterMetalTexture(kCopySourceID, CopyTestTexture(kMTLPixelFormatRGBA8Unorm, 8, 4, 0x5A));
    // The source has levels of 8, 4, 2 and 1 texels and the destination stops at 2, so three
    // levels are common and three copies are expected.
    const mtl::Ref<mtl::Texture> into = CopyTestTexture(kMTLPixelFormatRGBA8Unorm, 8, 3, 0);
    RegisterMetalTexture(kCopyDestinationID, into);
    device.CopyTexture(kCopySourceID, kCopyDestinationID);
    for (uint64_t level = 0; level < 3; ++level)
        EXPECT_EQ(std::vector<uint8_t>(ReadLevel(*into.get(), level).size(), 0x5A), ReadLevel(*into.get(), level));
    EXPECT_EQ(3u, LinesStartingWith(Lines(), kTextureCopy).size());

    // The last mip of a block format still copies one whole block.
    mtl::ClearCommandLog();
    const uint64_t etc = kCopyETC2RGB8;
    RegisterMetalTexture(kCopySourceID, CopyTestTexture(etc, 16, 5, 0x11));
    const mtl::Ref<mtl::Texture> blocks = CopyTestTexture(etc, 16, 5, 0);
    RegisterMetalTexture(kCopyDestinationID, blocks);
    // Level 4 of a 16-wide texture is a single texel, less than a 4 x 4 block. Copying by texel
    // size would give a partial block, so the size is rounded up to a whole one.
    device.CopyTextureElement(kCopySourceID, 0, 4, kCopyDestinationID, 0, 4);
    std::vector<uint8_t> block(8);
    mtl::Region whole;
    // The level is read as 4 x 4 to get the complete block of 8 bytes.
    whole.width = whole.height = 4;
    blocks->getBytes(block.data(), 0, 0, whole, 4, 0);
    EXPECT_EQ(std::vector<uint8_t>(8, 0x11), block);
    EXPECT_EQ(1u, LinesStartingWith(Lines(), kTextureCopy).size());
}

TEST_F(MetalCopyTest, ViewCopiesWidenTheDestinationAndPvrtcSubregionsAreRefused)
{
    GfxDeviceMetal& device = Device();
    RegisterMetalTexture(kCopySourceID, CopyTestTexture(kMTLPixelFormatRGBA8Unorm, 8, 1, 0x42));
    // The formats differ in channel order but have the same texel size, so the copy can go through
    // a view of the destination in the source's format.
    const mtl::Ref<mtl::Texture> old = CopyTestTexture(kMTLPixelFormatBGRA8Unorm, 8, 1, 0);
    RegisterMetalTexture(kCopyDestinationID, old);
    device.CopyTextureRegion(kCopySourceID, 0, 0, 2, 2, 4, 4, kCopyDestinationID, 0, 0, 0, 0);
    // The old texture lacked the usage flag for format views, so a new one with that flag now
    // stands under the same ID. The old one stays alive through the local reference for the
    // comparison.
    const mtl::Ref<mtl::Texture> widened = FindMetalTextureEntry(kCopyDestinationID)->texture;
    ASSERT_NE(old, widened);
    EXPECT_EQ(kMTLPixelFormatBGRA8Unorm, widened->pixelFormat());
    EXPECT_EQ(old->usage() | kMetalTextureUsagePixelFormatView, widened->usage());
    const std::vector<uint8_t> level = ReadLevel(*widened.get(), 0);
    // Texel (3, 3) is the last one of the 4 x 4 region written at (0, 0); its first byte is at (3
    // * 8 + 3) * 4 = 108.
    EXPECT_EQ(0x42, level[(3 * 8 + 3) * 4]);  // inside the copied 4 x 4
    EXPECT_EQ(0, level[(5 * 8 + 5) * 4]);     // outside it
    // The replacement was filled first, then the region was copied.
    EXPECT_EQ(2u, LinesStartingWith(Lines(), kTextureCopy).size());

    mtl::ClearCommandLog();
    const uint64_t pvrtc = kCopyPVRTCRGBA4;
    RegisterMetalTexture(kCopySourceID, CopyTestTexture(pvrtc, 16, 1, 0x33));
    RegisterMetalTexture(kCopyDestinationID, CopyTestTexture(pvrtc, 16, 1, 0));
    LogCapture log;
    // 8 x 8 is a part of the 16 x 16 texture and is refused with a message. The full size further
    // down is accepted.
    device.CopyTextureRegion(kCopySourceID, 0, 0, 0, 0, 8, 8, kCopyDestinationID, 0, 0, 0, 0);
    EXPECT_NE(std::string::npos,
        log.ConsoleText().find(
            "CopyTexture cannot be used with a subregion of a texture that has a PVRTC pixel format"));
    EXPECT_TRUE(LinesStartingWith(Lines(), kTextureCopy).empty());
    device.CopyTextureRegion(kCopySourceID, 0, 0, 0, 0, 16, 16, kCopyDestinationID, 0, 0, 0, 0);
    // The log was not cleared after the refusal, so one command in total also confirms that the
    // refused call recorded nothing.
    EXPECT_EQ(1u, LinesStartingWith(Lines(), kTextureCopy).size());
}

// A region of a volume is copied from and into the depth slice its element names.
TEST_F(MetalCopyTest, RegionCopiesOfVolumesTakeTheElementAsTheDepthSlice)
{
    mtl::TextureDescriptor descriptor;
    descriptor.textureType = mtl::kTextureType3D;
    descriptor.pixelFormat = kMTLPixelFormatRGBA8Unorm;
    descriptor.width = descriptor.height = descriptor.depth = 4;
    const mtl::Ref<mtl::Texture> source = mtl::Make<mtl::Texture>(descriptor);
    const mtl::Ref<mtl::Texture> destination = mtl::Make<mtl::Texture>(descriptor);
    mtl::Region slice;
    slice.width = slice.height = 4;
    slice.z = 2;
    const std::vector<uint8_t> bytes(4 * 4 * 4, 0x5A);
    // Depth slice 2 is the one slice filled, so reading from another would not bring 0x5A across.
    source->replaceRegion(slice, 0, 0, bytes.data(), 0, 0);
    RegisterMetalTexture(kCopySourceID, source);
    RegisterMetalTexture(kCopyDestinationID, destination);
    // Source element 2 goes to destination element 1, a 2 x 2 region from (0, 0) to (1, 1). The
    // two slices differ so that an exchange of source and destination would be noticed.
    Device().CopyTextureRegion(kCopySourceID, 2, 0, 0, 0, 2, 2, kCopyDestinationID, 1, 0, 1, 1);
    std::vector<uint8_t> read(4 * 4 * 4);
    slice.z = 1;
    destination->getBytes(read.data(), 0, 0, slice, 0, 0);
    // Texel (1, 1) is the first one of the copied region, at byte (1 * 4 + 1) * 4 = 20. Texel (0,
    // 0) is outside it.
    EXPECT_EQ(0x5A, read[(1 * 4 + 1) * 4]);  // inside the copied 2 x 2 at (1, 1)
    EXPECT_EQ(0, read[0]);
}

// Every copy ends the open render pass first, also one whose textures do not resolve.
TEST_F(MetalCopyTest, ACopyOfTexturesThatDoNotResolveStillEndsTheOpenPass)
{
    GfxDeviceMetal& device = Device();
    // Neither this ID nor the destination is registered in this test, and the native copy gets two
    // empty references.
    const TextureID missing = 6109;
    const std::function<void()> copies[] = {
        [&] { device.CopyTexture(missing, kCopyDestinationID); },
        [&] { device.CopyTextureElement(missing, 0, 0, kCopyDestinationID, 0, 0); },
        [&] { device.CopyTextureRegion(missing, 0, 0, 0, 0, 4, 4, kCopyDestinationID, 0, 0, 0, 0); },
        [&] { device.CopyNativeTexture(mtl::Ref<mtl::Texture>(), mtl::Ref<mtl::Texture>()); },
    };
    for (const std::function<void()>& copy : copies)
    {
        // A new pass is opened for each kind of copy, because the one before has ended its own.
        m_Support.Context().BeginRenderEncoder(mtl::Make<mtl::RenderPassDescriptor>());
        ASSERT_TRUE(m_Support.Context().GetRenderEncoder());
        copy();
        EXPECT_FALSE(m_Support.Context().GetRenderEncoder());
    }
    EXPECT_TRUE(LinesStartingWith(Lines(), kTextureCopy).empty());
}

TEST_F(MetalCopyTest, PairsThatCannotBeViewedAreDrawnIntoARenderTargetCopy)
{
    GfxDeviceMetal& device = Device();
    // The same pair of formats as in the view test, but as arrays of two slices, takes the drawing
    // path in place of a blit.
    const mtl::Ref<mtl::Texture> array = CopyTestTexture(kMTLPixelFormatRGBA8Unorm, 8, 1, 0x42,
        mtl::kTextureType2DArray, 2);
    RegisterMetalTexture(kCopySourceID, array);
    const mtl::Ref<mtl::Texture> old = CopyTestTexture(kMTLPixelFormatBGRA8Unorm, 8, 1, 0, mtl::kTextureType2DArray, 2);
    RegisterMetalTexture(kCopyDestinationID, old);
    device.CopyTexture(kCopySourceID, kCopyDestinationID);
    // The source is widened for this copy only; the destination's render-target copy replaces it.
    EXPECT_EQ(array, FindMetalTextureEntry(kCopySourceID)->texture);
    const mtl::Ref<mtl::Texture> target = FindMetalTextureEntry(kCopyDestinationID)->texture;
    ASSERT_NE(old, target);
    // The copy is drawn, so the replacement needs render target usage on top of what the old
    // texture had.
    EXPECT_EQ(old->usage() | mtl::kTextureUsageRenderTarget, target->usage());
    const std::vector<std::string> lines = Lines();
    EXPECT_EQ(2u, LinesStartingWith(lines, "drawIndexedPrimitives:").size());  // one per slice
    EXPECT_EQ(2u, LinesStartingWith(lines, "setRenderPipelineState: Final Blit").size());
}

TEST_F(MetalCopyTest, MultisampledTexturesAreLabelledWithTheirResolveTexture)
{
    GfxDeviceMetal& device = Device();
    mtl::TextureDescriptor descriptor;
    descriptor.sampleCount = 4;
    descriptor.textureType = mtl::kTextureType2DMultisample;
    const mtl::Ref<mtl::Texture> msaa = mtl::Make<mtl::Texture>(descriptor);
    const mtl::Ref<mtl::Texture> resolved = CopyTestTexture(kMTLPixelFormatRGBA8Unorm, 4, 1, 0);
    RegisterMetalTexture(kCopySourceID, msaa);
    // The multisampled texture and its resolve target share one ID, so naming that ID has to label
    // both.
    SetMetalResolvedTexture(kCopySourceID, resolved);
    const mtl::Ref<mtl::Texture> plain = CopyTestTexture(kMTLPixelFormatRGBA8Unorm, 4, 1, 0);
    RegisterMetalTexture(kCopyDestinationID, plain);
    device.SetTextureName(kCopySourceID, "Shadow");
    device.SetTextureName(kCopyDestinationID, "Albedo");
    EXPECT_EQ("Shadow MSAA", msaa->label());
    EXPECT_EQ("Shadow MSAA resolved", resolved->label());
    EXPECT_EQ("Albedo", plain->label());
    LogCapture log;
    // 0x100000 is 1048576, one past the highest valid ID.
    device.SetTextureName(0x100000, "Far");
    EXPECT_TRUE(log.Contains("Resource ID out of range in GetResource: 1048576 (max is 1048575)"));

    RenderSurfaceMetalDepth depth = {};
    depth.isColor = 0;
    depth.samples = 2;
    depth.texture = msaa;
    // The stencil texture gets the same label as the depth one. The suffix follows the sample
    // count of the surface, 2, and not that of the texture, since this one is single-sampled.
    depth.stencilTexture = plain;
    device.SetRenderSurfaceName(&depth, "Depth");
    EXPECT_EQ("Depth MSAA", msaa->label());
    EXPECT_EQ("Depth MSAA", plain->label());
    // With this flag set the surface is left alone and keeps the labels from the previous call.
    depth.flags = 0x40;
    device.SetRenderSurfaceName(&depth, "Other");
    EXPECT_EQ("Depth MSAA", msaa->label());
}

TEST_F(MetalCopyTest, MipsAreGeneratedOnlyForSurfacesWithMips)
{
    RenderSurfaceMetalColor surface = {};
    surface.isColor = 1;
    surface.texture = CopyTestTexture(kMTLPixelFormatRGBA8Unorm, 8, 4, 0);
    // The surface has four levels but no mipmap flag, so nothing is recorded, and neither is
    // anything for null. The one command expected comes from the third call, after the flag is
    // set.
    Device().GenerateRenderTextureMips(&surface);
    Device().GenerateRenderTextureMips(nullptr);
    surface.flags = kSurfaceCreateMipmap;
    Device().GenerateRenderTextureMips(&surface);
    EXPECT_EQ(std::vector<std::string>{"generateMipmapsForTexture: 4"},
        LinesStartingWith(Lines(), "generateMipmapsForTexture:"));
}
