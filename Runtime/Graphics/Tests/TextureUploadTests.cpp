// Texture uploads on a recording device: mip skipping, crunched data, the fallback pixel, scaled and
// padded copies; and the pixel access of Texture2D.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/CrunchKit/CrunchKit.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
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

TEST_F(TextureUploadTest, UploadItemsSkipMipsDecrunchAndFallBack)
{
    std::vector<uint8_t> data(size_t(CalculateImageSizeWithMips(32, 32, kTexFormatRGBA32, 3)), 0);
    // Marks the first byte of the third mip, at offset 4096 + 1024 = 5120, so the upload can be
    // recognised as starting there.
    data[size_t(CalculateImageSizeWithMips(32, 32, kTexFormatRGBA32, 2))] = 0x5A;
    TextureUploadItem item;
    item.textureID = 7;
    item.data = data.data();
    item.dataSize = data.size();
    item.width = item.height = 32;
    item.mipCount = 3;
    item.format = kTexFormatRGBA32;
    item.uploadFlags = 1;

    // Mip limit 2 on three mips leaves the last one (8x8, at least 8 texels a side).
    item.mipLimit = 2;
    ASSERT_TRUE(UploadTextureData(m_Device, item));
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(8, m_Device.uploads[0].width);
    EXPECT_EQ(1, m_Device.uploads[0].mipCount);
    // Only the 8x8 level is sent, 256 of the 5376 bytes in the chain.
    EXPECT_EQ(size_t(8 * 8 * 4), m_Device.uploads[0].dataSize);
    EXPECT_EQ(0x5A, m_Device.uploads[0].firstBytes[0]);

    // Larger than the device even after skipping: the 1x1 fallback pixel in format 5.
    GetGraphicsCaps().maxTextureSize = 4;
    // No skipping can help now: the smallest mip in the data is 8x8 and the device takes 4.
    item.mipLimit = 0;
    ASSERT_TRUE(UploadTextureData(m_Device, item));
    EXPECT_EQ(1, m_Device.uploads[1].width);
    EXPECT_EQ(int(GetTextureGraphicsFormat(kTexFormatARGB32, false)), m_Device.uploads[1].format);
    // firstBytes covers the whole fallback pixel, since it is four bytes long.
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x80, 0x80, 0xFF}), m_Device.uploads[1].firstBytes);
    // Capabilities not filled by a device: no size limit, only the requested mips go.
    GetGraphicsCaps().maxTextureSize = 0;
    item.mipLimit = 1;
    ASSERT_TRUE(UploadTextureData(m_Device, item));
    // One skipped mip of the three leaves 16x16 with two mips.
    EXPECT_EQ(16, m_Device.uploads[2].width);
    EXPECT_EQ(2, m_Device.uploads[2].mipCount);
    GetGraphicsCaps().maxTextureSize = 4096;

    // Data marked crunched that the crunch kit cannot read fail cleanly.
    LogCapture log;
    // The bytes are still plain RGBA32, so reading them as crunched data has to fail at their
    // header.
    item.format = kTexFormatDXT1Crunched;
    EXPECT_FALSE(UploadTextureData(m_Device, item));
    item.format = kTexFormatRGBA32;
    // Flag value 4 marks the data as crunched even though the format is a plain one, so this goes
    // down the same failing path.
    item.uploadFlags = 4;
    EXPECT_FALSE(UploadTextureData(m_Device, item));
    // Still the three earlier uploads: neither refused item reached the device.
    EXPECT_EQ(3u, m_Device.uploads.size());
    EXPECT_TRUE(log.Contains("Failed getting crunch texture info."));
    EXPECT_TRUE(log.Contains("Failed to decompress Crunch texture data (size 32x32 format 28 mips 3)"));
    // The crunch kit's messages and the upload's name their own source files.
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_EQ(entry.message.find("crunch texture info") != std::string::npos ? "CrunchCompression" : "Texture",
            entry.file)
            << entry.message;
}

// GetPixels32 of crunched pixels gives what the same blocks give unpacked.
TEST_F(TextureUploadTest, GetPixels32DecrunchesCrunchedPixels)
{
    auto plain = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(plain->InitTexture(16, 16, kTexFormatDXT1, Texture2D::kMipmapMask));
    // The getter returns const data; the cast lets the test write compressed blocks directly
    // instead of going through an encoder.
    SharedTextureData* blocks = const_cast<SharedTextureData*>(plain->GetSharedTextureData());
    for (int mip = 0; mip < 5; ++mip)
    {
        const uint64_t begin = blocks->GetMipOffset(mip);
        // The last mip has no successor whose offset could end it, so the image size is used
        // instead.
        const uint64_t end = mip + 1 < 5 ? blocks->GetMipOffset(mip + 1) : blocks->m_ImageSize;
        // Gives each of the five mips its own block byte, 5, 42, 79, 116 and 153, so reading the
        // wrong mip changes the decoded colours.
        std::fill(blocks->m_Data.begin() + begin, blocks->m_Data.begin() + end, uint8_t(mip * 37 + 5));
    }
    // The same blocks, crunched.
    std::vector<std::vector<std::vector<uint8_t>>> levels(1);
    for (int mip = 0; mip < 5; ++mip)
    {
        // Side in 4x4 blocks: 4, 2, 1, 1, 1 for the five mips. The fill bytes have to match those
        // written to the plain texture.
        const int side = (std::max(16 >> mip, 1) + 3) / 4;
        levels[0].push_back(std::vector<uint8_t>(size_t(side * side) * 8, uint8_t(mip * 37 + 5)));
    }
    crunchkit::TextureInfo info;
    info.width = info.height = 16;
    info.levels = 5;
    info.format = crunchkit::kFormatDXT1;
    info.userData0 = 1;
    const std::vector<uint8_t> packed = crunchkit::Pack(info, levels);

    auto texture = ProduceForUpload<Texture2D>();
    // One image of five mips whose size is that of the packed data, not of the pixels it
    // describes.
    SharedTextureData* data = new SharedTextureData(kMemTexture, 16, 16, kTexFormatDXT1Crunched, packed.size(), 1, 5,
        0x100);
    std::copy(packed.begin(), packed.end(), data->m_Data.begin());
    ASSERT_TRUE(texture->SetSharedTextureData(data));
    // The texture holds its own reference after SetSharedTextureData, so the creator's reference
    // is dropped here.
    data->Release();

    for (int mip : {0, 2})
    {
        SCOPED_TRACE(mip);
        // 256 colours hold the largest mip read, 16x16.
        std::vector<ColorRGBA32> expected(256), actual(256);
        ASSERT_TRUE(plain->GetPixels32(mip, expected.data(), 256));
        ASSERT_TRUE(texture->GetPixels32(mip, actual.data(), 256));
        // Mip 0 compares 16x16 colours, mip 2 a single 4x4 block. The rest of the buffer is left
        // out of the comparison.
        const int side = std::max(16 >> mip, 4);
        EXPECT_EQ(0, std::memcmp(expected.data(), actual.data(), size_t(side * side) * 4));
    }
}

TEST_F(TextureUploadTest, CrunchedDataUnpacksFromTheFirstMipIntoItsBlockFormat)
{
    // From mip 2 of a 256x256 chain: the full 64x64 chain, level 2 first.
    std::vector<uint8_t> crunched = MakeCrunched(crunchkit::kFormatDXT1, 256, 9);
    // The size and the format are passed by reference: they go in describing the crunched data and
    // come out describing the unpacked data.
    uint64_t size = crunched.size();
    TextureFormat format = kTexFormatDXT1Crunched;
    uint8_t* out = CrunchDecompress(crunched.data(), size, format, 9, 256, 256, 1, kMemTempAlloc, 2);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(kTexFormatDXT1, format);
    ASSERT_EQ(CalculateFullMipChainSize(64, 64, kTexFormatDXT1), size);
    EXPECT_EQ(2, out[0]);
    // The next level follows directly after the 64x64 one, at 256 blocks * 8 = 2048 bytes.
    EXPECT_EQ(3, out[CalculateCompressedImageSize(64, 64, kTexFormatDXT1)]);
    // The final byte belongs to the 1x1 level, number 8, so the chain was unpacked to its end.
    EXPECT_EQ(8, out[size - 1]);
    // The caller owns the unpacked memory and frees it with the label it passed in.
    LUDEX_FREE(kMemTempAlloc, out);

    struct FormatCase
    {
        crunchkit::Format crunch;
        TextureFormat expected;  // kept crunched: no block size to unpack into, refused
    };
    // DXT5A is the refused case: its expected format is still a crunched one, and that decides
    // below whether a null result is expected.
    const FormatCase formats[] = {{crunchkit::kFormatDXT1, kTexFormatDXT1}, {crunchkit::kFormatDXT3, kTexFormatDXT3},
        {crunchkit::kFormatDXT5, kTexFormatDXT5}, {crunchkit::kFormatETC1, kTexFormatETC_RGB4},
        {crunchkit::kFormatETC2A, kTexFormatETC2_RGBA8}, {crunchkit::kFormatDXT5A, kTexFormatDXT5Crunched}};
    for (const FormatCase& c : formats)
    {
        crunched = MakeCrunched(c.crunch, 8, 2);
        size = crunched.size();
        // Reset for each case because the call overwrites it. The same value goes in each time, so
        // the block format that comes out was taken from the crunched data.
        format = kTexFormatDXT5Crunched;
        out = CrunchDecompress(crunched.data(), size, format, 2, 8, 8, 1, kMemTempAlloc, 0);
        EXPECT_EQ(!IsCrunchedTextureFormat(c.expected), out != nullptr) << int(c.crunch);
        EXPECT_EQ(c.expected, format) << int(c.crunch);
        if (out != nullptr)
            LUDEX_FREE(kMemTempAlloc, out);
    }

    // Format 28 goes to the device as DXT1 with upload flag bit 0 cleared.
    crunched = MakeCrunched(crunchkit::kFormatDXT1, 32, 3);
    TextureUploadItem item;
    item.textureID = 3;
    item.data = crunched.data();
    item.dataSize = crunched.size();
    item.width = item.height = 32;
    item.mipCount = 3;
    item.format = kTexFormatDXT1Crunched;
    // Bits 1, 2 and 4 together are 7; with the lowest one cleared the device receives 6.
    item.uploadFlags = 1 | 2 | 4;
    ASSERT_TRUE(UploadTextureData(m_Device, item));
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(int(GetTextureGraphicsFormat(kTexFormatDXT1, false)), m_Device.uploads[0].format);
    EXPECT_EQ(6u, m_Device.uploads[0].flags);
    EXPECT_EQ(3, m_Device.uploads[0].mipCount);
    // The size is that of the full chain, 512 + 128 + 32 + 8 + 8 + 8 = 696 bytes, although only
    // three mips are announced to the device.
    EXPECT_EQ(size_t(CalculateFullMipChainSize(32, 32, kTexFormatDXT1)), m_Device.uploads[0].dataSize);
}

TEST_F(TextureUploadTest, CrunchedDataThatCannotBeUnpackedIsRefusedWithItsMessage)
{
    // mips and faces are what the call asks for, which in some cases deliberately differs from
    // what the data holds.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> data;
        int mips, faces;
        const char* message;
    };
    // The last argument of MakeCrunched in the first case is the zero user data that gives away an
    // older encoder.
    const Case cases[] = {
        {"older encoder", MakeCrunched(crunchkit::kFormatDXT1, 16, 3, 1, 0), 3, 1,
            "The texture could not be loaded because it has been encoded with an older version of Crunch. This can "
            "happen when loading AssetBundles containing Crunch-compressed textures built with Ludex version prior "
            "to 2017.3"},
        {"fewer levels than mips", MakeCrunched(crunchkit::kFormatDXT1, 16, 2), 3, 1,
            "Failed unpacking crunch mip level."},
        // Six faces in the data would overrun a buffer made for one.
        {"more faces than asked", MakeCrunched(crunchkit::kFormatDXT5, 16, 1, 6), 1, 1,
            "Failed unpacking crunch mip level."},
        {"truncated", MakeCrunched(crunchkit::kFormatDXT1, 16, 3), 3, 1, "Failed unpacking crunch mip level."},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, since three of the cases expect the same message and an
        // earlier one must not satisfy a later check.
        LogCapture log;
        // The case table is const, so truncation works on a copy.
        std::vector<uint8_t> data = c.data;
        if (std::string(c.what) == "truncated")
            data.resize(data.size() - 8);
        uint64_t size = data.size();
        TextureFormat format = kTexFormatDXT1Crunched;
        // The 16x16 size is the same for all cases; the null result means there is nothing to
        // free.
        EXPECT_EQ(nullptr, CrunchDecompress(data.data(), size, format, c.mips, 16, 16, c.faces, kMemTempAlloc, 0))
            << c.what;
        EXPECT_TRUE(log.Contains(c.message)) << c.what;
    }
}

TEST_F(TextureUploadTest, CreationOffTheDeviceThreadKeepsDataOnlyForASeparateCopy)
{
    // Makes the test's device the real device for this scope. The initialiser of previous runs
    // before the constructor body, so it still sees the old device, and the destructor restores it
    // even when an assertion leaves the test early.
    struct RealDeviceScope
    {
        GfxDevice* previous = InstalledRealGfxDevice();
        explicit RealDeviceScope(GfxDevice* device) { SetRealGfxDevice(device); }
        ~RealDeviceScope() { SetRealGfxDevice(previous); }
    } realDevice(&m_Device);
    std::vector<uint8_t> data(size_t(CalculateImageSizeWithMips(32, 32, kTexFormatRGBA32, 3)), 0);
    TextureUploadItem item;
    item.textureID = 9;
    item.data = data.data();
    item.dataSize = data.size();
    item.width = item.height = 32;
    item.mipCount = 3;
    item.format = kTexFormatRGBA32;
    item.uploadFlags = 1;
    item.usageMode = 3;
    item.mipLimit = 1;
    // The expected call has texture 9, dimension 2, size 16x16 after one skipped mip, the format,
    // 2 mips, upload flags 1 and usage mode 3.
    const std::string created = "AsyncTextureCreate(9,2,16,16," +
        std::to_string(int(GetTextureGraphicsFormat(kTexFormatRGBA32, false))) + ",2,1,3)";

    // The first three fields set up the device and the item, the last two say whether a texture
    // and a kept record are expected.
    struct Case
    {
        bool supported, separateCopy, keep;
        bool texture, record;
    };
    const Case cases[] = {
        {false, false, true, false, false},  // the device cannot: nothing kept
        {true, false, false, true, false},   // created, no copy asked for
        {true, true, false, true, false},    // the device copies, the item did not keep its data
        {true, true, true, true, true},      // created and kept for the copy
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.supported << c.separateCopy << c.keep);
        // The call list is emptied for each case because the check at the end of the loop compares
        // it as a whole.
        m_Device.ClearCalls();
        m_Device.SetAsyncTextureCreation(c.supported, c.separateCopy);
        item.keepForSeparateCopy = c.keep;
        PreparedTextureData* record = nullptr;
        void* texture = CreateTextureOffDeviceThread(item, record);
        EXPECT_EQ(c.texture, texture != nullptr);
        ASSERT_EQ(c.record, record != nullptr);
        // The device is asked in every case, including the one where it refuses.
        EXPECT_TRUE(m_Device.Contains(created));
        if (record != nullptr)
        {
            // The kept record starts at the first kept mip.
            EXPECT_EQ(data.data() + 32 * 32 * 4, record->data);
            // The record points into the caller's data at offset 4096 instead of copying it, so
            // that data has to stay alive until the copy has ended.
            EXPECT_EQ(16, record->width);
        }

        AsyncTextureCopyHandle* handle = nullptr;
        // A copy begins only when a record was kept. Without one the handle stays null.
        EXPECT_EQ(c.record, BeginTextureCopy(m_Device, texture, record, handle));
        EXPECT_EQ(c.record, handle != nullptr);
        // Running and ending are called in all cases on purpose: with a null handle they must do
        // nothing on the device.
        RunTextureCopy(handle, texture);
        EXPECT_EQ(c.record ? 1u : 0u, m_Device.OpenTextureCopyCount());
        // Ending takes the record and the handle by reference and sets both to null, so neither
        // can be used again by mistake.
        EndTextureCopy(m_Device, record, handle);
        EXPECT_EQ(nullptr, record);
        EXPECT_EQ(nullptr, handle);
        EXPECT_EQ(0u, m_Device.OpenTextureCopyCount());
        const std::vector<std::string> copyCalls = {"AsyncTextureCopyBegin(9)", "AsyncTextureCopy(9)",
            "AsyncTextureCopyEnd"};
        std::vector<std::string> calls = m_Device.Calls();
        // Drops the creation call, which is the first in the list, leaving just the copy calls to
        // compare.
        calls.erase(calls.begin());
        EXPECT_EQ(c.record ? copyCalls : std::vector<std::string>{}, calls);
    }

    // A preparation that fails never reaches the device.
    LogCapture log;
    m_Device.ClearCalls();
    // The format now claims crunched data while the bytes are plain pixels, so the preparation
    // fails.
    item.format = kTexFormatDXT1Crunched;
    PreparedTextureData* record = nullptr;
    EXPECT_EQ(nullptr, CreateTextureOffDeviceThread(item, record));
    EXPECT_EQ(nullptr, record);
    EXPECT_EQ(0u, m_Device.CountOf("AsyncTextureCreate"));
}

TEST_F(TextureUploadTest, TheBaseDeviceCreatesNothingOffItsThread)
{
    GfxDevice& device = GetNullGfxDevice();
    // Both answers start as 1, so finding 0 proves that the device wrote them and did not just
    // return false.
    uint8_t answer[2] = {1, 1};
    EXPECT_FALSE(device.AsyncTextureCreateSupported(1, kTexDim2D, 4, 4, 8, answer));
    EXPECT_EQ(0, answer[0] | answer[1]);
    uint8_t pixels[64] = {};
    EXPECT_EQ(nullptr, device.AsyncTextureCreate(1, kTexDim2D, pixels, 4, 4, 8, 1, 0, 0));
    AsyncTextureCopyHandle unused;
    // Starts as a non-null pointer to show that a refused copy resets it.
    AsyncTextureCopyHandle* handle = &unused;
    EXPECT_FALSE(device.AsyncTextureCopyBegin(pixels, &handle));
    EXPECT_EQ(nullptr, handle);
}

TEST_F(TextureUploadTest, UnscaledCopyRepeatsTheLastColumnAndRow)
{
    // A 3x3 texture with mips on restricted non-power-of-two support: mip 0 of the 4x4 unscaled copy
    // holds the pixels at the top left and repeats the last column and row over the rest.
    GetGraphicsCaps().hasNPOT = 1;
    auto texture = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(3, 3, kTexFormatRGBA32, Texture2D::kMipmapMask));
    ImageReference image;
    ASSERT_TRUE(texture->GetWritableImageReference(&image, 0, 0));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
        {
            // Rows are addressed through rowBytes, as the stride need not be taken as width times
            // pixel size.
            uint8_t* pixel = image.image + y * image.rowBytes + x * 4;
            // Red encodes the position: column 2, row 1 gives 21. All nine values differ, so any
            // swapped or shifted pixel is noticed.
            pixel[0] = uint8_t(10 * x + y), pixel[1] = pixel[2] = 0, pixel[3] = 255;
        }
    texture->UploadTexture();
    ASSERT_EQ(2u, m_Device.uploads.size());
    const std::vector<uint8_t>& unscaled = m_Device.uploads[1].bytes;
    ASSERT_EQ(texture->GetUnscaledTextureID(), m_Device.uploads[1].id);
    // Only mip 0 of the copy, 64 bytes, is examined below.
    ASSERT_GE(unscaled.size(), size_t(4 * 4 * 4));
    // Coordinates past the source are clamped to 2, so the pixel at 3,3 must hold 22, the value
    // from 2,2.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(10 * std::min(x, 2) + std::min(y, 2), unscaled[size_t(y * 4 + x) * 4]) << x << "," << y;
}

TEST_F(TextureUploadTest, PaddedBlockCopiesTakeTheSourceMipTheirSizeAsksFor)
{
    // 17x17 DXT1 with mips becomes 20x20: its 2x2 level takes the source's 1x1 level, as the
    // asynchronous loader's conversion does (the exponents of 17 and 2 differ by 4).
    auto texture = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(17, 17, kTexFormatDXT1, Texture2D::kMipmapMask));
    auto* data = const_cast<SharedTextureData*>(texture->GetSharedTextureData());
    // The source levels are 17, 8, 4, 2 and 1 texels a side.
    ASSERT_EQ(5, data->m_MipCount);
    // Levels 3 and 4 are one 8-byte block each. Different fill bytes show which of them the padded
    // copy used.
    std::memset(data->GetImageData(0) + data->GetMipOffset(3), 0x33, 8);
    std::memset(data->GetImageData(0) + data->GetMipOffset(4), 0x44, 8);
    texture->UploadTexture();
    ASSERT_EQ(2u, m_Device.uploads.size());
    const UploadRecord& unscaled = m_Device.uploads[1];
    ASSERT_EQ(20, unscaled.width);
    // Offset of the fourth level of the padded texture, whose sides run 20, 10, 5, 2.
    const size_t level3 = size_t(CalculateImageSizeWithMips(20, 20, kTexFormatDXT1, 3));
    ASSERT_GE(unscaled.bytes.size(), level3 + 8);
    // Copying by equal level index would give 0x33 here.
    EXPECT_EQ(std::vector<uint8_t>(8, 0x44),
        std::vector<uint8_t>(unscaled.bytes.begin() + long(level3), unscaled.bytes.begin() + long(level3) + 8));
}

TEST_F(TextureUploadTest, DeviceSizedCopiesWhenTheDeviceNeedsThem)
{
    // Restricted non-power-of-two support with mips: a scaled 128x128 main texture and a padded
    // unscaled copy; scripts keep seeing the data size.
    GetGraphicsCaps().hasNPOT = 1;
    auto texture = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(100, 100, kTexFormatRGBA32, Texture2D::kMipmapMask));
    texture->UploadTexture();
    ASSERT_EQ(2u, m_Device.uploads.size());
    EXPECT_EQ(128, m_Device.uploads[0].width);
    EXPECT_EQ(texture->GetTextureID(), m_Device.uploads[0].id);
    // Both textures get the next power of two above 100; they differ in content, one scaled and
    // the other padded.
    EXPECT_EQ(128, m_Device.uploads[1].width);
    EXPECT_EQ(texture->GetUnscaledTextureID(), m_Device.uploads[1].id);
    EXPECT_NE(texture->GetTextureID(), texture->GetUnscaledTextureID());
    EXPECT_TRUE(texture->HasUnscaledCopy());
    // The texel size stays 1/100, since the main texture is scaled and still spans the full data.
    EXPECT_FLOAT_EQ(1.0f / 100.0f, texture->GetTexelSize().x);

    // The device-sized copies hold the whole chain of their size; both textures get the texture's
    // own three mips.
    auto partial = ProduceForUpload<Texture2D>();
    // The last two arguments are one image and three mips, fewer than a full chain for this size.
    ASSERT_TRUE(partial->InitTexture(100, 100, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, 3));
    m_Device.uploads.clear();
    partial->UploadTexture();
    ASSERT_EQ(2u, m_Device.uploads.size());
    EXPECT_EQ(3, m_Device.uploads[0].mipCount);
    EXPECT_EQ(3, m_Device.uploads[1].mipCount);

    // Usage mode 6: one padded texture, texel size of the device size.
    auto padded = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(padded->InitTexture(100, 100, kTexFormatRGBA32, Texture2D::kMipmapMask));
    // The usage mode decides how the copies are made, so it has to be set before the upload.
    padded->SetUsageMode(6);
    m_Device.uploads.clear();
    padded->UploadTexture();
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(128, m_Device.uploads[0].width);
    EXPECT_FALSE(padded->HasUnscaledCopy());
    // Padding leaves the data in part of a 128-wide texture, so one texel is 1/128 of it.
    EXPECT_FLOAT_EQ(1.0f / 128.0f, padded->GetTexelSize().x);

    // A 6x6 block format is converted: the main texture is RGBA32 at 8x8.
    GetGraphicsCaps().hasNPOT = 2;
    auto blocks = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(blocks->InitTexture(6, 6, kTexFormatETC2_RGB, 0));
    m_Device.uploads.clear();
    blocks->UploadTexture();
    ASSERT_EQ(2u, m_Device.uploads.size());
    EXPECT_EQ(8, m_Device.uploads[0].width);
    EXPECT_EQ(int(GetTextureGraphicsFormat(kTexFormatRGBA32, false)), m_Device.uploads[0].format);
    // The unscaled copy keeps its block format; only the scaled main texture had to be converted.
    EXPECT_EQ(int(GetTextureGraphicsFormat(kTexFormatETC2_RGB, false)), m_Device.uploads[1].format);
}

TEST_F(TextureUploadTest, ApplyReadabilityAndMipRebuild)
{
    auto texture = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kMipmapMask));
    ImageReference level;
    ASSERT_TRUE(texture->GetWritableImageReference(&level, 0, 0));
    // A uniform level of 200 with opaque alpha, so each correctly rebuilt mip averages to 200
    // again.
    for (int i = 0; i < 16 * 4; ++i)
        level.image[i] = uint8_t(i % 4 == 3 ? 255 : 200);
    texture->Apply(true, false);
    // Mip 2 of a 4x4 texture is the 1x1 level. The tolerance is half a step of an 8-bit channel.
    EXPECT_NEAR(200 / 255.0f, texture->GetPixel(0, 0, 0, 2).r, 0.5f / 255.0f);  // rebuilt 1x1 mip
    EXPECT_NE(nullptr, texture->GetSharedTextureData());

    // Apply making it unreadable frees the CPU copy; unloading without force keeps the device texture.
    texture->Apply(true, true);
    EXPECT_EQ(nullptr, texture->GetSharedTextureData());
    m_Device.ClearCalls();
    // With the CPU copy gone the device texture could not be created again, so a call without
    // force must leave it alone.
    texture->UnloadFromGfxDevice(false);
    EXPECT_EQ(0u, m_Device.CountOf("DeleteTexture"));
    LogCapture log;
    texture->UploadTexture();
    EXPECT_TRUE(log.Contains("No texture data available to upload"));

    // Compressed data: mips are not rebuilt, the upload still happens.
    auto compressed = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(compressed->InitTexture(8, 8, kTexFormatETC2_RGB, Texture2D::kMipmapMask));
    m_Device.uploads.clear();
    compressed->RebuildMipMaps();
    EXPECT_TRUE(log.Contains("Rebuilding mipmaps of compressed textures is not supported"));
}

// Reading a rectangle that clipping leaves empty reads nothing from the device, and the mips are
// rebuilt all the same when asked.
TEST_F(TextureUploadTest, ReadPixelsClippedToNothingStillRebuildsTheMips)
{
    // Marks RGBA32 as readable back from the device. The fixture restores the capabilities
    // afterwards.
    GetGraphicsCaps().formatUsage[GetTextureGraphicsFormat(kTexFormatRGBA32, false)] |= 1u << kUsageReadPixels;
    auto texture = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kMipmapMask));
    ImageReference level;
    ASSERT_TRUE(texture->GetWritableImageReference(&level, 0, 0));
    for (int i = 0; i < 16 * 4; ++i)
        level.image[i] = uint8_t(i % 4 == 3 ? 255 : 200);
    m_Device.ClearCalls();
    // A width of 4 from x -8 ends at -4, left of the image, so clipping leaves nothing to read.
    texture->ReadPixels(0, -8, 0, 4, 4, 0, 0, 0x100);  // x -8 leaves no column
    EXPECT_EQ(0u, m_Device.CountOf("ReadbackImage"));
    EXPECT_NEAR(200 / 255.0f, texture->GetPixel(0, 0, 0, 2).r, 0.5f / 255.0f);  // rebuilt 1x1 mip
}

TEST_F(TextureUploadTest, PixelAccessChecksAndCompressedReads)
{
    auto texture = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
    texture->SetWrapMode(0);
    // With wrap mode 0, column -1 wraps to column 3 of the four.
    texture->SetPixel(0, -1, 0, ColorRGBAf(1, 0, 0, 1));  // repeat: the last column
    EXPECT_FLOAT_EQ(1.0f, texture->GetPixel(0, 3, 0, 0).r);
    texture->SetWrapMode(1);
    texture->SetPixel(0, -1, 1, ColorRGBAf(0, 1, 0, 1));  // clamp: column 0
    EXPECT_FLOAT_EQ(1.0f, texture->GetPixel(0, 0, 1, 0).g);

    LogCapture log;
    // The first argument selects the image, and this texture has only image 0.
    texture->SetPixel(1, 0, 0, ColorRGBAf());
    EXPECT_TRUE(log.Contains("SetPixel called on an undefined image (valid values are 0 - 0"));
    ColorRGBAf block[4];
    // Asks for mip 1 of a texture created without mips.
    EXPECT_FALSE(texture->GetPixels(0, 0, 2, 2, 1, block, 0));
    EXPECT_TRUE(log.Contains("Invalid mip level"));
    // The next check looks for the same text, so the earlier message has to go first.
    log.Clear();
    ColorRGBA32 mipColors[16];
    EXPECT_FALSE(texture->GetPixels32(1, mipColors, 16)) << "a mip past the chain is not read";
    EXPECT_TRUE(log.Contains("Invalid mip level"));

    // Not readable: white, and the message once however often it is asked.
    texture->Apply(false, true);
    for (int i = 0; i < 3; ++i)
    {
        const ColorRGBAf white = texture->GetPixelBilinear(0, 0.5f, 0.5f);
        EXPECT_FLOAT_EQ(1.0f, white.r);
        EXPECT_FLOAT_EQ(1.0f, white.a);
    }
    size_t notReadable = 0;
    // Adds one for each message containing the text, so repeated logging would raise the count
    // above 1.
    for (const std::string& message : log.Messages())
        notReadable += message.find("is not readable, the texture memory can not be accessed") != std::string::npos;
    EXPECT_EQ(1u, notReadable);
    // Another message of the same texture is still logged, once.
    texture->SetIsReadable(true);
    texture->GetPixelBilinear(0, 0.5f, 0.5f);
    texture->GetPixelBilinear(0, 0.5f, 0.5f);
    size_t noData = 0;
    for (const std::string& message : log.Messages())
        noData += message.find("' has no data") != std::string::npos;
    EXPECT_EQ(1u, noData);

    // ETC mip 3 of 16x16 is 2x2 but decodes as a 4x4 block: room for 4 colours is not enough.
    auto etc = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(etc->InitTexture(16, 16, kTexFormatETC2_RGB, Texture2D::kMipmapMask));
    ColorRGBA32 colors[16];
    EXPECT_FALSE(etc->GetPixels32(3, colors, 4));
    EXPECT_TRUE(log.Contains("GetPixels32 failed: insufficent pixel buffer size (4), must be at least 4 x 4"));
    // Sixteen colours are enough for the whole 4x4 block that the 2x2 mip decodes to.
    EXPECT_TRUE(etc->GetPixels32(3, colors, 16));
    EXPECT_TRUE(etc->GetPixels(0, 0, 2, 2, 0, block, 0));  // covering block decoded

    // SetPixels32 only on 8-bit formats; resizing empties and refuses compressed targets.
    auto nibbles = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(nibbles->InitTexture(2, 2, kTexFormatRGBA4444, 0));
    // Sixteen bits a pixel is not a layout this call accepts, so it only logs; the message is
    // assembled below from the format's own name and number.
    nibbles->SetPixels32(0, colors, 4);
    const std::string rgba4444 = GetFormatString(GetTextureGraphicsFormat(kTexFormatRGBA4444, false)).c_str();
    EXPECT_TRUE(log.Contains(
        "SetPixels32 can only be called on a RGBA32 or BGRA32 texture but is being called on "
        "GraphicsFormat " +
        rgba4444 + " (" + std::to_string(GetTextureGraphicsFormat(kTexFormatRGBA4444, false)) + ")"));
    EXPECT_TRUE(etc->Resize(8, 8, kTexFormatRGBA32, false));
    // The resized data holds a fill byte of 0xCD instead of anything from the former pixels.
    EXPECT_EQ(0xCD, etc->GetSharedTextureData()->m_Data[0]);
    EXPECT_FALSE(etc->Resize(8, 8, kTexFormatDXT5, false));
    EXPECT_TRUE(log.Contains("Can't resize to a compressed texture format"));
}

TEST_F(TextureUploadTest, CubemapChecksUploadAndMips)
{
    LogCapture log;
    GetGraphicsCaps().hasNPOT = 1;
    auto cube = ProduceForUpload<Cubemap>();
    // A size of 100 is accepted here with a single mip; the same size with its seven mips is
    // refused on the next line.
    EXPECT_TRUE(cube->InitCubemap(100, 100, GetTextureGraphicsFormat(kTexFormatRGBA32, false), 0, 1));
    EXPECT_FALSE(cube->InitCubemap(100, 100, GetTextureGraphicsFormat(kTexFormatRGBA32, false), 0, 7));
    EXPECT_TRUE(log.Contains("NPOT Cubemaps are not supported"));
    EXPECT_FALSE(cube->InitCubemap(64, 32, GetTextureGraphicsFormat(kTexFormatRGBA32, false), 0, 1));
    EXPECT_TRUE(log.Contains("Cubemap faces must be square"));
    EXPECT_EQ(6u, cube->GetSourceTextures().size());

    // Each face's mips come from that face only.
    ASSERT_TRUE(cube->InitCubemap(4, 4, GetTextureGraphicsFormat(kTexFormatRGBA32, false), Texture2D::kMipmapMask));
    EXPECT_EQ(kTexDimCUBE, cube->GetDimension());
    for (int face = 0; face < 6; ++face)
    {
        ImageReference level;
        ASSERT_TRUE(cube->GetWritableImageReference(&level, face, 0));
        // Each face gets its own value from 0 to 200 in steps of 40, so mixing two faces while
        // averaging would be visible.
        for (int i = 0; i < 64; ++i)
            level.image[i] = uint8_t(face * 40);
    }
    cube->RebuildMipMaps();
    for (int face = 0; face < 6; ++face)
        EXPECT_NEAR(face * 40 / 255.0f, cube->GetPixel(face, 0, 0, 2).r, 0.5f / 255.0f) << face;

    // Once the cube is marked unreadable, the upload releases the CPU copy, which the check after
    // it confirms.
    cube->SetIsReadable(false);
    cube->UploadTexture();
    // A 4x4 face with three mips takes 64 + 16 + 4 = 84 bytes, and six faces take 504.
    EXPECT_TRUE(m_Device.Contains("UploadTextureCube(" + std::to_string(cube->GetTextureID()) + ",504,84,4," +
        std::to_string(GetTextureGraphicsFormat(kTexFormatRGBA32, false)) + ",3)"));
    EXPECT_EQ(nullptr, cube->GetSharedTextureData());
    // Without a CPU copy there are no faces to work on, so the rebuild reports that and stops.
    cube->RebuildMipMaps();
    EXPECT_TRUE(log.Contains("Cubemap must have 6 faces"));

    // A CPU copy with fewer than six faces is reported and never read as six.
    auto single = ProduceForUpload<Cubemap>();
    // A cubemap object given a single image through the 2D call, so its face count is wrong
    // although its sides are equal.
    ASSERT_TRUE(single->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1));
    m_Device.ClearCalls();
    single->UploadTexture();
    EXPECT_TRUE(log.Contains("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6"));
    EXPECT_EQ(0u, m_Device.CountOf("UploadTextureCube"));
}

TEST_F(TextureUploadTest, CrunchedCubemapsUploadTheirSixUnpackedFaces)
{
    LogCapture log;
    struct Case
    {
        // Whether the last 8 bytes of the crunched data are cut off.
        bool truncated;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases)
    {
        auto cube = ProduceForUpload<Cubemap>();
        // Sets up six images of three mips; the plain copy this creates is replaced by the
        // crunched one below.
        ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatDXT1Crunched, Texture2D::kMipmapMask, 6, 3));
        std::vector<uint8_t> crunched = MakeCrunched(crunchkit::kFormatDXT1, 16, 3, 6);
        if (c.truncated)
            crunched.resize(crunched.size() - 8);
        // The CPU copy is one crunch block holding all six faces.
        SharedTextureData* data = new SharedTextureData(kMemTexture, 16, 16, kTexFormatDXT1Crunched, crunched.size(), 1,
            3, 0x100);
        std::memcpy(data->m_Data.data(), crunched.data(), crunched.size());
        // The existing CPU copy is detached before the crunched one is attached.
        ASSERT_TRUE(cube->SetSharedTextureData(nullptr));
        ASSERT_TRUE(cube->SetSharedTextureData(data));
        // Leaves the texture as the sole owner, which the reference count check in the truncated
        // case depends on.
        data->Release();
        m_Device.ClearCalls();
        log.Clear();
        cube->UploadTexture();

        EXPECT_FALSE(log.Contains("GetImageCount() != 6"));
        if (c.truncated)
        {
            EXPECT_TRUE(log.Contains("Decrunching failed."));
            EXPECT_EQ(0u, m_Device.CountOf("UploadTextureCube"));
            // A failed upload keeps the CPU copy and does not take it away from the texture.
            ASSERT_NE(nullptr, cube->GetSharedTextureData());
            EXPECT_EQ(1, cube->GetSharedTextureData()->GetRefCount());  // the upload's reference dropped again
            continue;
        }
        // Each face is unpacked into a whole chain's room, level after level.
        const size_t face = size_t(CalculateFullMipChainSize(16, 16, kTexFormatDXT1));
        EXPECT_TRUE(m_Device.Contains("UploadTextureCube(" + std::to_string(cube->GetTextureID()) + "," +
            std::to_string(face * 6) + "," + std::to_string(face) + ",16," +
            std::to_string(GetTextureGraphicsFormat(kTexFormatDXT1, false)) + ",3)"));
        EXPECT_EQ(4u, m_Device.cubeFlags);  // crunched, copied by the device
        ASSERT_EQ(face * 6, m_Device.cubeBytes.size());
        // Level 0 starts at the face itself, level 1 after 128 bytes and level 2 after a further
        // 32, at 160. Each byte read there is the level's number.
        for (int f = 0; f < 6; ++f)
        {
            EXPECT_EQ(0, m_Device.cubeBytes[size_t(f) * face]) << f;
            EXPECT_EQ(1, m_Device.cubeBytes[size_t(f) * face + 128]) << f;
            EXPECT_EQ(2, m_Device.cubeBytes[size_t(f) * face + 160]) << f;
        }
    }
}
