// Layered textures (arrays, volumes, cubemap arrays) on the recording device: sizes, formats, limits,
// their layout, image extraction and direct updates; mip chains and staged uploads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/CrunchKit/CrunchKit.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncUploadTexture.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/LayeredTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureUpload.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

#include "Runtime/Graphics/Tests/TextureUploadTestSupport.h"

using namespace TextureUploadTesting;

TEST_F(TextureUploadTest, LayeredTexturesCheckSizesFormatsAndLimits)
{
    LogCapture log;
    GetGraphicsCaps().maxTextureArraySlices = 2048;
    GetGraphicsCaps().shaderCaps |= (1u << 10) | (1u << 13);  // 2D and cube arrays
    GetGraphicsCaps().has3DTextures = true;
    GetGraphicsCaps().hasNPOT = 1;
    const GraphicsFormat rgba = GetTextureGraphicsFormat(kTexFormatRGBA32, false);
    const GraphicsFormat etc = GetTextureGraphicsFormat(kTexFormatETC2_RGB, false);
    auto volume = ProduceForUpload<Texture3D>();
    struct VolumeCase
    {
        int w, h, d;
        GraphicsFormat format;
        uint32_t flags;
        const char* message;
    };
    const VolumeCase volumeCases[] = {
        {2048, 2048, 2048, rgba, 0, "Texture3D (2048x2048x2048) is too large, currently up to 2GB is allowed"},
        {2049, 1, 1, rgba, 0, "Texture3D has out of range width / height / depth (2049x1x1, max allowed 2048)"},
        {3, 4, 4, rgba, 1, "NPOT Texture3D is not supported (3x4x4)"},
        {4, 4, 4, etc, 0, "Texture3D does not support compressed formats (format "},
    };
    for (const VolumeCase& c : volumeCases)
    {
        EXPECT_FALSE(volume->InitTexture(c.w, c.h, c.d, c.format, c.flags, -1)) << c.message;
        bool found = false;
        for (const std::string& m : log.Messages())
            found = found || m.find(c.message) != std::string::npos;
        EXPECT_TRUE(found) << c.message;
    }
    ASSERT_TRUE(volume->InitTexture(3, 4, 4, rgba, 0, -1));  // no mips: any size
    EXPECT_EQ(0xCD, volume->GetData().m_Pixels[0]);
    ASSERT_TRUE(volume->InitTexture(8, 8, 8, rgba, 1, 0));
    EXPECT_EQ(4, volume->GetMipmapCount());
    std::vector<ColorRGBAf> colors(4 * 4 * 4);
    EXPECT_TRUE(volume->GetPixels(colors.data(), 1));
    EXPECT_FALSE(volume->GetPixels(colors.data(), 4));
    EXPECT_TRUE(log.Contains("Invalid mip level"));

    auto array = ProduceForUpload<Texture2DArray>();
    EXPECT_FALSE(array->InitTexture(4, 4, 0, rgba, 0, 1));
    EXPECT_TRUE(log.Contains("Texture2DArray has out of range depth (got 0 max supported 2048)"));
    {
        // YUV2 arrays are refused on the Metal device only.
        struct MetalRendererDevice : RecordingGfxDevice
        {
            MetalRendererDevice() { m_RendererType = kGfxRendererMetal; }
        } metal;
        GfxDevice* const installed = InstalledGfxDevice();
        SetGfxDevice(&metal);
        EXPECT_FALSE(array->InitTexture(4, 4, 1, kGraphicsFormatYUV2, 0, 1));
        SetGfxDevice(installed);
        EXPECT_TRUE(log.Contains("Metal does not support YUV2 texture format for Texture2DArray"));
        EXPECT_TRUE(array->InitTexture(4, 4, 1, kGraphicsFormatYUV2, 0, 1));
    }
    ASSERT_TRUE(array->InitTexture(8, 8, 2, etc, 0, 1));  // compressed formats are accepted
    EXPECT_EQ(0xFF, array->GetData().m_Pixels[0]);
    array->SetIsReadable(false);
    array->Apply(false);
    EXPECT_TRUE(m_Device.Contains(
        "UploadTexture2DArray(" + std::to_string(array->GetTextureID()) + ",32,8,8,2," + std::to_string(etc) + ",1)"));
    EXPECT_TRUE(array->GetData().m_Pixels.empty());
    EXPECT_FALSE(array->IsReloadable());  // neither pixels nor a file
    EXPECT_TRUE(volume->IsReloadable());  // reloads from its own pixels

    auto cubes = ProduceForUpload<CubemapArray>();
    EXPECT_TRUE(cubes->InitTexture(4, 4, 341, rgba, 0, 1));
    EXPECT_FALSE(cubes->InitTexture(4, 4, 342, rgba, 0, 1));
    EXPECT_TRUE(log.Contains("TextureCubeArray has out of range cubemap count (got 342 max supported 341)"));
    EXPECT_EQ(6 * 341, cubes->GetLayerCount());
    EXPECT_FALSE(cubes->InitTexture(4, 4097, 1, rgba, 0, 1));
    EXPECT_TRUE(log.Contains("TextureCubeArray has out of range height (got 4097 max supported 4096)"));
    EXPECT_EQ(6 * 341, cubes->GetLayerCount()) << "a refused initialisation keeps the old pixels";

    // Support is what the device reports, whatever its slice count.
    GetGraphicsCaps().shaderCaps &= ~((1u << 10) | (1u << 13));
    EXPECT_FALSE(array->InitTexture(4, 4, 1, rgba, 0, 1));
    EXPECT_TRUE(log.Contains("Texture2DArray is not supported on this platform/GPU"));
    EXPECT_FALSE(cubes->InitTexture(4, 4, 1, rgba, 0, 1));
    EXPECT_TRUE(log.Contains("TextureCubeArray is not supported on this platform/GPU"));

    // Each kind's messages name its source file.
    for (const CapturedLogEntry& entry : log.Entries())
    {
        const std::string& m = entry.message;
        const char* file = m.find("Texture3D") != std::string::npos || m.find("Invalid mip level") == 0
            ? "Runtime/Graphics/Texture3D"
            : m.find("TextureCubeArray") != std::string::npos
            ? "Runtime/Graphics/CubemapArrayTexture"
            : "Runtime/Graphics/Texture2DArray";
        EXPECT_EQ(file, entry.file) << m;
    }
}

// The CPU pixels of a texture copied into a caller's image: a 2D texture's chosen image and mip, the first
// slice (face 0 of cubemap 0) of the layered kinds; nothing without pixels.
TEST_F(TextureUploadTest, ImagesAreExtractedFromTheCPUPixels)
{
    GetGraphicsCaps().maxTextureArraySlices = 16;
    GetGraphicsCaps().shaderCaps |= (1u << 10) | (1u << 13);  // 2D and cube arrays
    GetGraphicsCaps().has3DTextures = true;
    const GraphicsFormat rgba = GetTextureGraphicsFormat(kTexFormatRGBA32, false);
    auto array = ProduceForUpload<Texture2DArray>();
    auto volume = ProduceForUpload<Texture3D>();
    auto cubes = ProduceForUpload<CubemapArray>();
    ASSERT_TRUE(array->InitTexture(2, 2, 3, rgba, 1, -1));
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, rgba, 0, 1));
    ASSERT_TRUE(cubes->InitTexture(2, 2, 2, rgba, 1, -1));
    // Each texel of the block holds its byte offset / 4, so the copy shows where it was read from.
    const auto number = [](uint8_t* pixels, uint64_t size) {
        for (uint64_t i = 0; i < size; ++i)
            pixels[i] = uint8_t(i / 4);
    };
    number(array->GetSlice(0), array->GetData().m_DataSize);
    number(volume->GetPixelData(), volume->GetData().m_DataSize);
    number(cubes->GetPixelData(), cubes->GetData().m_DataSize);
    const Texture* layered[] = {array.get(), volume.get(), cubes.get()};
    for (const Texture* texture : layered)
    {
        uint8_t out[2 * 2 * 4] = {};
        const ImageReference image(2, 2, 8, kTexFormatRGBA32, out);
        ASSERT_TRUE(texture->ExtractImage(image, 0, false, 1)) << texture->GetDimension();
        for (int texel = 0; texel < 4; ++texel)
            EXPECT_EQ(texel, out[texel * 4]) << "mip 0 of the first slice, dimension " << texture->GetDimension();
    }

    // A 2D texture reads the image and the mip it is asked for.
    auto texture = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kMipmapMask, 2));
    const SharedTextureData* data = texture->GetSharedTextureData();
    uint8_t* pixels = const_cast<uint8_t*>(data->m_Data.data());
    number(pixels, data->m_Data.size());
    uint8_t out[2 * 2 * 4] = {};
    const ImageReference small(2, 2, 8, kTexFormatRGBA32, out);
    ASSERT_TRUE(texture->ExtractImage(small, 0, true, 1));
    const uint8_t mip1 = uint8_t((data->m_ImageSize + 16 * 4) / 4);  // image 1, after its 4x4 mip 0
    EXPECT_EQ(mip1, out[0]);
    EXPECT_EQ(uint8_t(mip1 + 3), out[12]);

    LogCapture log;
    texture->SetIsReadable(false);
    texture->UploadTexture();  // drops the CPU copy
    ASSERT_EQ(nullptr, texture->GetSharedTextureData());
    EXPECT_FALSE(texture->ExtractImage(small, 0, false, 0));
    EXPECT_TRUE(log.Contains("Texture is not accessible."));
    array->SetIsReadable(false);
    array->Apply(false);
    EXPECT_FALSE(array->ExtractImage(small, 0, false, 0));
    EXPECT_EQ(1u, log.Messages().size()) << "the layered kinds answer false without a message";
}

TEST_F(TextureUploadTest, LayeredTexturesRoundTripThroughTheirLayout)
{
    GetGraphicsCaps().maxTextureArraySlices = 256;
    GetGraphicsCaps().shaderCaps |= (1u << 10) | (1u << 13);  // 2D and cube arrays
    const GraphicsFormat rgba = GetTextureGraphicsFormat(kTexFormatRGBA32, false);
    auto volume = ProduceForUpload<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(4, 2, 2, rgba, 1, -1));
    for (uint64_t i = 0; i < volume->GetData().m_DataSize; ++i)
        volume->GetPixelData()[i] = uint8_t(i * 13);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*volume, bytes);
    auto read = ProduceForUpload<Texture3D>();
    ReadObjectFromVector(read.get(), bytes);
    EXPECT_EQ(4, read->GetDataWidth());
    EXPECT_EQ(2, read->GetLayerCount());
    EXPECT_EQ(volume->GetMipmapCount(), read->GetMipmapCount());
    ASSERT_EQ(volume->GetData().m_DataSize, read->GetData().m_DataSize);
    EXPECT_EQ(0, std::memcmp(volume->GetPixelData(), read->GetPixelData(), size_t(read->GetData().m_DataSize)));

    // A stated size that disagrees with the dimensions is refused before any byte is kept.
    auto cubes = ProduceForUpload<CubemapArray>();
    ASSERT_TRUE(cubes->InitTexture(2, 2, 1, rgba, 0, 1));
    const_cast<LayeredTextureData&>(cubes->GetData()).m_DataSize = 64;  // 6 faces of 16 bytes are 96
    WriteObjectToVector(*cubes, bytes);
    LogCapture log;
    auto damaged = ProduceForUpload<CubemapArray>();
    ReadObjectFromVector(damaged.get(), bytes);
    EXPECT_TRUE(damaged->GetData().m_Pixels.empty());
    EXPECT_EQ(0, damaged->GetDataWidth());
    EXPECT_TRUE(log.Contains("Texture data is inconsistent: 2x0x1, format " + std::to_string(rgba) +
        ", 1 mips, 64 bytes stated, 64 bytes of image data"));
}

TEST_F(TextureUploadTest, StreamedLayeredTexturesReadWithoutDataAndAskForTheirWholeChain)
{
    GetGraphicsCaps().maxTextureArraySlices = 256;
    GetGraphicsCaps().shaderCaps |= (1u << 10) | (1u << 13);  // 2D and cube arrays
    const GraphicsFormat rgba = GetTextureGraphicsFormat(kTexFormatRGBA32, false);
    auto array = ProduceForUpload<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 4, 3, rgba, 1, -1));  // 64 + 16 + 4 bytes a slice
    auto volume = ProduceForUpload<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(4, 2, 2, rgba, 1, -1));
    const uint64_t volumeChain = volume->GetData().m_DataSize;
    // As stored for pixels kept in a resource file: no data size, no image data.
    for (Texture* texture : {static_cast<Texture*>(array.get()), static_cast<Texture*>(volume.get())})
    {
        LayeredTextureData& data = const_cast<LayeredTextureData&>(
            texture == array.get() ? array->GetData() : volume->GetData());
        data.m_Pixels.clear_dealloc();
        data.m_DataSize = 0;
        data.m_IsReadable = false;
    }
    LogCapture log;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*array, bytes);
    auto readArray = ProduceForUpload<Texture2DArray>();
    ReadObjectFromVector(readArray.get(), bytes);
    WriteObjectToVector(*volume, bytes);
    auto readVolume = ProduceForUpload<Texture3D>();
    ReadObjectFromVector(readVolume.get(), bytes);
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(4, readArray->GetDataWidth());
    EXPECT_EQ(3, readArray->GetLayerCount());
    EXPECT_EQ(3, readArray->GetMipmapCount());
    EXPECT_TRUE(readArray->GetData().m_Pixels.empty());
    EXPECT_EQ(0u, readArray->GetData().m_DataSize);
    EXPECT_EQ(0u, readArray->GetData().m_SliceSize);
    EXPECT_EQ(2, readVolume->GetLayerCount());

    TextureUploadInstruction instruction;
    readArray->PrepareUploadInstruction(instruction, 0, false);
    EXPECT_EQ(84u, instruction.sliceSize);
    EXPECT_EQ(3u * 84u, instruction.dataSize);
    EXPECT_EQ(3u, instruction.depth);
    TextureUploadInstruction volumeInstruction;
    readVolume->PrepareUploadInstruction(volumeInstruction, 0, false);
    EXPECT_EQ(volumeChain, volumeInstruction.dataSize);
    EXPECT_EQ(2u, volumeInstruction.depth);
}

TEST_F(TextureUploadTest, DirectImageUpdatesNeedNoCPUCopyAndTheSameLayout)
{
    auto texture = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(8, 4, kTexFormatRGBA32, 0));
    std::vector<uint8_t> pixels(8 * 4 * 4, 0x40);
    const ImageReference image(8, 4, 32, kTexFormatRGBA32, pixels.data());
    // A texture that keeps its CPU copy is refused.
    EXPECT_FALSE(texture->UpdateImageDataDirect(image, 1));

    texture->SetIsReadable(false);
    texture->UploadTexture();  // drops the CPU copy
    ASSERT_EQ(nullptr, texture->GetSharedTextureData());
    m_Device.ClearCalls();
    m_Device.uploads.clear();
    EXPECT_FALSE(texture->UpdateImageDataDirect(ImageReference(4, 4, 16, kTexFormatRGBA32, pixels.data()), 1));
    EXPECT_FALSE(texture->UpdateImageDataDirect(ImageReference(8, 4, 24, kTexFormatRGB24, pixels.data()), 1));
    EXPECT_TRUE(m_Device.Calls().empty());

    // The device texture exists: updated in place.
    EXPECT_TRUE(texture->UpdateImageDataDirect(image, 1));
    const std::string id = std::to_string(texture->GetTextureID());
    EXPECT_TRUE(m_Device.Contains("UploadTextureSubData2D(" + id + ",128,0,0,0,8,4," +
        std::to_string(GetTextureGraphicsFormat(kTexFormatRGBA32, false)) + ")"));
    EXPECT_TRUE(m_Device.uploads.empty());

    // A device that re-creates textures on update gets a whole one-mip upload.
    GetGraphicsCaps().recreatesTextureOnUpdate = true;
    EXPECT_TRUE(texture->UpdateImageDataDirect(image, 3));
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(8, m_Device.uploads[0].width);
    EXPECT_EQ(1, m_Device.uploads[0].mipCount);
    EXPECT_EQ(3u, m_Device.uploads[0].flags);
    EXPECT_EQ(0x40, m_Device.uploads[0].firstBytes[0]);
    EXPECT_EQ(texture.get(), Texture::FindTextureByID(texture->GetTextureID()));
}

TEST_F(TextureUploadTest, DevicesWithoutMipRangeLimitsGetACompleteChain)
{
    auto texture = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, 2));
    ImageReference level;
    ASSERT_TRUE(texture->GetWritableImageReference(&level, 0, 1));
    std::memset(level.image, 0x80, 4 * 4 * 4);
    GetGraphicsCaps().hasMipMaxLevel = false;

    // The recording device is no OpenGL device: the two mips go as they are.
    texture->UploadTexture();
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(2, m_Device.uploads[0].mipCount);
    EXPECT_EQ(size_t(CalculateImageSizeWithMips(8, 8, kTexFormatRGBA32, 2)), m_Device.uploads[0].dataSize);

    // OpenGL ES without a mip range limit: four mips, the missing ones filtered from the last one.
    m_Device.SetRendererKind(kGfxRendererOpenGLES3x);
    texture->UploadTexture();
    ASSERT_EQ(2u, m_Device.uploads.size());
    EXPECT_EQ(4, m_Device.uploads[1].mipCount);
    EXPECT_EQ(size_t(CalculateImageSizeWithMips(8, 8, kTexFormatRGBA32, 4)), m_Device.uploads[1].dataSize);
    // The CPU copy keeps its two mips.
    EXPECT_EQ(2, texture->GetSharedTextureData()->m_MipCount);

    GetGraphicsCaps().hasMipMaxLevel = true;
    texture->UploadTexture();
    EXPECT_EQ(2, m_Device.uploads[2].mipCount);
    m_Device.SetRendererKind(kGfxRendererNull);
}

TEST_F(TextureUploadTest, TheGlobalMipLimitRebuildsOnlyTexturesThatFollowIt)
{
    auto withMips = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(withMips->InitTexture(64, 64, kTexFormatRGBA32, Texture2D::kMipmapMask));
    auto ignoring = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(ignoring->InitTexture(16, 16, kTexFormatRGBA32, Texture2D::kMipmapMask));
    ignoring->SetIgnoreMasterTextureLimit(true);
    auto single = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(single->InitTexture(16, 16, kTexFormatRGBA32, 0));
    for (Texture2D* t : {withMips.get(), ignoring.get(), single.get()})
        t->UploadTexture();
    m_Device.ClearCalls();
    m_Device.uploads.clear();

    // Without reload nothing is rebuilt, but the render thread is still waited for; the same value
    // again does nothing.
    Texture::SetMasterTextureLimit(1, false);
    EXPECT_TRUE(m_Device.uploads.empty());
    EXPECT_EQ((std::vector<std::string>{"InsertCPUFence(0)", "WaitOnCPUFence(0)"}), m_Device.Calls());
    m_Device.ClearCalls();
    Texture::SetMasterTextureLimit(1, true);
    EXPECT_TRUE(m_Device.Calls().empty());

    // Other live textures of the process may be rebuilt too: only these three are looked at.
    auto uploadsOf = [this](const Texture2D& t) {
        std::vector<UploadRecord> found;
        for (const UploadRecord& r : m_Device.uploads)
            if (r.id == t.GetTextureID())
                found.push_back(r);
        return found;
    };
    auto deleted = [this](const Texture2D& t) {
        return m_Device.Contains("DeleteTexture(" + std::to_string(t.GetTextureID()) + ")");
    };
    Texture::SetMasterTextureLimit(2, true);
    EXPECT_EQ(2, Texture::GetMasterTextureLimit());
    EXPECT_TRUE(deleted(*withMips));
    EXPECT_FALSE(deleted(*ignoring));
    EXPECT_FALSE(deleted(*single));
    ASSERT_EQ(1u, uploadsOf(*withMips).size());
    EXPECT_EQ(16, uploadsOf(*withMips)[0].width);  // two top mips left out
    EXPECT_TRUE(uploadsOf(*ignoring).empty());
    EXPECT_TRUE(uploadsOf(*single).empty());

    // A texture made at run time that keeps no CPU copy and is not readable is not reloadable.
    withMips->SetIsReadable(false);
    withMips->UploadTexture();
    EXPECT_FALSE(withMips->IsReloadable());
    m_Device.uploads.clear();
    Texture::SetMasterTextureLimit(0, true);
    EXPECT_TRUE(uploadsOf(*withMips).empty());

    // Reading from disk: refused while the texture has data or is readable; the settings survive.
    EXPECT_FALSE(single->ReloadFromDisk(true, false));
    EXPECT_FALSE(single->ReloadFromDisk(false, true));
    single->GetSettings().m_WrapU = 1;
    EXPECT_TRUE(single->ReloadFromDisk(false, false));
    EXPECT_EQ(1, single->GetSettings().m_WrapU);
}

TEST_F(TextureUploadTest, StagedUploadsRunTheDevicesStepsInOrder)
{
    auto texture = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(8, 4, kTexFormatRGBA32, 0));
    const std::string id = std::to_string(texture->GetTextureID());
    const std::string job = "CreateUploadJob(" + id + ",2,8,4," +
        std::to_string(int(GetTextureGraphicsFormat(kTexFormatRGBA32, false))) + "," +
        std::to_string(texture->GetMipmapCount()) + ",3)";
    const auto stagedCalls = [&] {
        std::vector<std::string> calls;
        for (const std::string& call : m_Device.Calls())
            if (call.find("Upload") != std::string::npos || call.find("Job") != std::string::npos)
                calls.push_back(call);
        m_Device.ClearCalls();
        return calls;
    };
    struct Case
    {
        bool staged, jobTextureFails;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {true, false,
            {"GetUploadInfo(" + id + ")", job, "CreateJobTexture", "UploadJobData", "ReleaseUploadToken",
                "FinishUploadJob"}},
        // A job whose texture could not be made is dropped, its token already freed by the device.
        {true, true, {"GetUploadInfo(" + id + ")", job, "CreateJobTexture", "FinishUploadJob"}},
    };
    for (const Case& c : cases)
    {
        m_Device.staged = c.staged;
        m_Device.jobTextureFails = c.jobTextureFails;
        m_Device.ClearCalls();
        m_Device.uploads.clear();
        texture->UploadTexture();
        EXPECT_EQ(c.calls, stagedCalls()) << c.jobTextureFails;
        EXPECT_TRUE(m_Device.uploads.empty());
    }
    // A device without staged uploads gets the whole upload.
    m_Device.staged = false;
    texture->UploadTexture();
    EXPECT_EQ(1u, m_Device.uploads.size());
}
