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

namespace
{
    struct UploadRecord
    {
        TextureID id;
        int width, height, format, mipCount;
        size_t dataSize;
        uint32_t flags;
        std::vector<uint8_t> firstBytes;
        std::vector<uint8_t> bytes;
    };

    // Keeps the arguments of every 2D upload.
    class UploadCaptureDevice : public RecordingGfxDevice
    {
    public:
        void UploadTexture2D(TextureID id, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
            int format, int mipCount, uint32_t flags) override
        {
            RecordingGfxDevice::UploadTexture2D(id, dimension, data, dataSize, width, height, format, mipCount, flags);
            uploads.push_back({id, width, height, format, mipCount, dataSize, flags,
                std::vector<uint8_t>(data, data + std::min<size_t>(dataSize, 4)),
                std::vector<uint8_t>(data, data + dataSize)});
        }
        void UploadTexture2DArray(TextureID id, const uint8_t*, size_t sliceSize, int width, int height, int depth,
            int format, int mipCount, uint32_t) override
        {
            Record("UploadTexture2DArray(" + std::to_string(id) + "," + std::to_string(sliceSize) + "," +
                std::to_string(width) + "," + std::to_string(height) + "," + std::to_string(depth) + "," +
                std::to_string(format) + "," + std::to_string(mipCount) + ")");
        }
        void UploadTextureCube(TextureID id, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
            int format, int mipCount, uint32_t flags) override
        {
            RecordingGfxDevice::UploadTextureCube(id, data, dataSize, faceDataSize, size, format, mipCount, flags);
            cubeFlags = flags;
            cubeBytes.assign(data, data + dataSize);
        }
        uint32_t cubeFlags = 0;
        std::vector<uint8_t> cubeBytes;
        void SetRendererKind(GfxDeviceRenderer kind) { m_RendererType = kind; }
        std::vector<UploadRecord> uploads;

        // Staged uploads, taken only when `staged` is set; the job's texture fails when `jobTextureFails`.
        uint32_t GetUploadInfo(TextureID id) override
        {
            Record("GetUploadInfo(" + std::to_string(id) + ")");
            return staged ? kStagedUploadSupported : 0;
        }
        TextureUploadJob* CreateUploadJob(TextureID id, int dimension, const void*, int width, int height, int format,
            int mipCount, uint32_t flags) override
        {
            Record("CreateUploadJob(" + std::to_string(id) + "," + std::to_string(dimension) + "," +
                std::to_string(width) + "," + std::to_string(height) + "," + std::to_string(format) + "," +
                std::to_string(mipCount) + "," + std::to_string(flags) + ")");
            return reinterpret_cast<TextureUploadJob*>(&m_Job);
        }
        bool CreateJobTexture(TextureUploadJob* job, void** outToken) override
        {
            Record(std::string("CreateJobTexture") + (job == Job() ? "" : "(other job)"));
            *outToken = jobTextureFails ? nullptr : &m_Token;
            return !jobTextureFails;
        }
        void UploadJobData(TextureUploadJob* job) override { Record(job == Job() ? "UploadJobData" : "?"); }
        void ReleaseUploadToken(void* token) override { Record(token == &m_Token ? "ReleaseUploadToken" : "?"); }
        void FinishUploadJob(TextureUploadJob* job) override { Record(job == Job() ? "FinishUploadJob" : "?"); }
        bool staged = false, jobTextureFails = false;

    private:
        TextureUploadJob* Job() { return reinterpret_cast<TextureUploadJob*>(&m_Job); }
        int m_Job = 0, m_Token = 0;
    };

    struct UploadObjectDeleter
    {
        void operator()(Object* o) const { Object::DestroyObject(o); }
    };

    template<class T>
    std::unique_ptr<T, UploadObjectDeleter> ProduceForUpload()
    {
        ObjectModelTests::EnsureObjectModelStarted();
        return std::unique_ptr<T, UploadObjectDeleter>(
            static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault)));
    }

    class TextureUploadTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().hasNPOT = 2;
            GetGraphicsCaps().maxTextureSize = 4096;
            m_Previous = InstalledGfxDevice();
            SetGfxDevice(&m_Device);
        }
        void TearDown() override
        {
            SetGfxDevice(m_Previous);
            GetGraphicsCaps() = m_SavedCaps;
            Texture::SetMasterTextureLimit(0);
        }

        UploadCaptureDevice m_Device;
        GfxDevice* m_Previous = nullptr;
        GraphicsCaps m_SavedCaps;
    };
}

TEST_F(TextureUploadTest, UploadItemsSkipMipsDecrunchAndFallBack)
{
    std::vector<uint8_t> data(size_t(CalculateImageSizeWithMips(32, 32, kTexFormatRGBA32, 3)), 0);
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
    EXPECT_EQ(size_t(8 * 8 * 4), m_Device.uploads[0].dataSize);
    EXPECT_EQ(0x5A, m_Device.uploads[0].firstBytes[0]);

    // Larger than the device even after skipping: the 1x1 fallback pixel in format 5.
    GetGraphicsCaps().maxTextureSize = 4;
    item.mipLimit = 0;
    ASSERT_TRUE(UploadTextureData(m_Device, item));
    EXPECT_EQ(1, m_Device.uploads[1].width);
    EXPECT_EQ(int(GetTextureGraphicsFormat(kTexFormatARGB32, false)), m_Device.uploads[1].format);
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x80, 0x80, 0xFF}), m_Device.uploads[1].firstBytes);
    // Capabilities not filled by a device: no size limit, only the requested mips go.
    GetGraphicsCaps().maxTextureSize = 0;
    item.mipLimit = 1;
    ASSERT_TRUE(UploadTextureData(m_Device, item));
    EXPECT_EQ(16, m_Device.uploads[2].width);
    EXPECT_EQ(2, m_Device.uploads[2].mipCount);
    GetGraphicsCaps().maxTextureSize = 4096;

    // Data marked crunched that the crunch kit cannot read fail cleanly.
    LogCapture log;
    item.format = kTexFormatDXT1Crunched;
    EXPECT_FALSE(UploadTextureData(m_Device, item));
    item.format = kTexFormatRGBA32;
    item.uploadFlags = 4;
    EXPECT_FALSE(UploadTextureData(m_Device, item));
    EXPECT_EQ(3u, m_Device.uploads.size());
    EXPECT_TRUE(log.Contains("Failed getting crunch texture info."));
    EXPECT_TRUE(log.Contains("Failed to decompress Crunch texture data (size 32x32 format 28 mips 3)"));
    // The crunch kit's messages and the upload's name their own source files.
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_EQ(entry.message.find("crunch texture info") != std::string::npos ? "CrunchCompression" : "Texture",
            entry.file)
            << entry.message;
}

namespace
{
    // Crunched data of `faces` faces whose every level's blocks hold the level's number.
    std::vector<uint8_t> MakeCrunched(crunchkit::Format format, int size, int levels, int faces = 1,
        uint32_t userData0 = 1)
    {
        crunchkit::TextureInfo info;
        info.width = info.height = uint32_t(size);
        info.levels = uint32_t(levels);
        info.format = format;
        info.userData0 = userData0;
        std::vector<std::vector<std::vector<uint8_t>>> faceLevels(static_cast<size_t>(faces));
        for (auto& chain : faceLevels)
            for (int level = 0; level < levels; ++level)
            {
                const int blocks = (std::max(size >> level, 1) + 3) / 4;
                chain.push_back(
                    std::vector<uint8_t>(size_t(blocks * blocks) * crunchkit::BytesPerBlock(format), uint8_t(level)));
            }
        return crunchkit::Pack(info, faceLevels);
    }
}

// GetPixels32 of crunched pixels gives what the same blocks give unpacked.
TEST_F(TextureUploadTest, GetPixels32DecrunchesCrunchedPixels)
{
    auto plain = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(plain->InitTexture(16, 16, kTexFormatDXT1, Texture2D::kMipmapMask));
    SharedTextureData* blocks = const_cast<SharedTextureData*>(plain->GetSharedTextureData());
    for (int mip = 0; mip < 5; ++mip)
    {
        const uint64_t begin = blocks->GetMipOffset(mip);
        const uint64_t end = mip + 1 < 5 ? blocks->GetMipOffset(mip + 1) : blocks->m_ImageSize;
        std::fill(blocks->m_Data.begin() + begin, blocks->m_Data.begin() + end, uint8_t(mip * 37 + 5));
    }
    // The same blocks, crunched.
    std::vector<std::vector<std::vector<uint8_t>>> levels(1);
    for (int mip = 0; mip < 5; ++mip)
    {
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
    SharedTextureData* data = new SharedTextureData(kMemTexture, 16, 16, kTexFormatDXT1Crunched, packed.size(), 1, 5,
        0x100);
    std::copy(packed.begin(), packed.end(), data->m_Data.begin());
    ASSERT_TRUE(texture->SetSharedTextureData(data));
    data->Release();

    for (int mip : {0, 2})
    {
        SCOPED_TRACE(mip);
        std::vector<ColorRGBA32> expected(256), actual(256);
        ASSERT_TRUE(plain->GetPixels32(mip, expected.data(), 256));
        ASSERT_TRUE(texture->GetPixels32(mip, actual.data(), 256));
        const int side = std::max(16 >> mip, 4);
        EXPECT_EQ(0, std::memcmp(expected.data(), actual.data(), size_t(side * side) * 4));
    }
}

TEST_F(TextureUploadTest, CrunchedDataUnpacksFromTheFirstMipIntoItsBlockFormat)
{
    // From mip 2 of a 256x256 chain: the full 64x64 chain, level 2 first.
    std::vector<uint8_t> crunched = MakeCrunched(crunchkit::kFormatDXT1, 256, 9);
    uint64_t size = crunched.size();
    TextureFormat format = kTexFormatDXT1Crunched;
    uint8_t* out = CrunchDecompress(crunched.data(), size, format, 9, 256, 256, 1, kMemTempAlloc, 2);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(kTexFormatDXT1, format);
    ASSERT_EQ(CalculateFullMipChainSize(64, 64, kTexFormatDXT1), size);
    EXPECT_EQ(2, out[0]);
    EXPECT_EQ(3, out[CalculateCompressedImageSize(64, 64, kTexFormatDXT1)]);
    EXPECT_EQ(8, out[size - 1]);
    LUDEX_FREE(kMemTempAlloc, out);

    struct FormatCase
    {
        crunchkit::Format crunch;
        TextureFormat expected;  // kept crunched: no block size to unpack into, refused
    };
    const FormatCase formats[] = {{crunchkit::kFormatDXT1, kTexFormatDXT1}, {crunchkit::kFormatDXT3, kTexFormatDXT3},
        {crunchkit::kFormatDXT5, kTexFormatDXT5}, {crunchkit::kFormatETC1, kTexFormatETC_RGB4},
        {crunchkit::kFormatETC2A, kTexFormatETC2_RGBA8}, {crunchkit::kFormatDXT5A, kTexFormatDXT5Crunched}};
    for (const FormatCase& c : formats)
    {
        crunched = MakeCrunched(c.crunch, 8, 2);
        size = crunched.size();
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
    item.uploadFlags = 1 | 2 | 4;
    ASSERT_TRUE(UploadTextureData(m_Device, item));
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(int(GetTextureGraphicsFormat(kTexFormatDXT1, false)), m_Device.uploads[0].format);
    EXPECT_EQ(6u, m_Device.uploads[0].flags);
    EXPECT_EQ(3, m_Device.uploads[0].mipCount);
    EXPECT_EQ(size_t(CalculateFullMipChainSize(32, 32, kTexFormatDXT1)), m_Device.uploads[0].dataSize);
}

TEST_F(TextureUploadTest, CrunchedDataThatCannotBeUnpackedIsRefusedWithItsMessage)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> data;
        int mips, faces;
        const char* message;
    };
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
        LogCapture log;
        std::vector<uint8_t> data = c.data;
        if (std::string(c.what) == "truncated")
            data.resize(data.size() - 8);
        uint64_t size = data.size();
        TextureFormat format = kTexFormatDXT1Crunched;
        EXPECT_EQ(nullptr, CrunchDecompress(data.data(), size, format, c.mips, 16, 16, c.faces, kMemTempAlloc, 0))
            << c.what;
        EXPECT_TRUE(log.Contains(c.message)) << c.what;
    }
}

TEST_F(TextureUploadTest, CreationOffTheDeviceThreadKeepsDataOnlyForASeparateCopy)
{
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
    const std::string created = "AsyncTextureCreate(9,2,16,16," +
        std::to_string(int(GetTextureGraphicsFormat(kTexFormatRGBA32, false))) + ",2,1,3)";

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
        m_Device.ClearCalls();
        m_Device.SetAsyncTextureCreation(c.supported, c.separateCopy);
        item.keepForSeparateCopy = c.keep;
        PreparedTextureData* record = nullptr;
        void* texture = CreateTextureOffDeviceThread(item, record);
        EXPECT_EQ(c.texture, texture != nullptr);
        ASSERT_EQ(c.record, record != nullptr);
        EXPECT_TRUE(m_Device.Contains(created));
        if (record != nullptr)
        {
            // The kept record starts at the first kept mip.
            EXPECT_EQ(data.data() + 32 * 32 * 4, record->data);
            EXPECT_EQ(16, record->width);
        }

        AsyncTextureCopyHandle* handle = nullptr;
        EXPECT_EQ(c.record, BeginTextureCopy(m_Device, texture, record, handle));
        EXPECT_EQ(c.record, handle != nullptr);
        RunTextureCopy(handle, texture);
        EXPECT_EQ(c.record ? 1u : 0u, m_Device.OpenTextureCopyCount());
        EndTextureCopy(m_Device, record, handle);
        EXPECT_EQ(nullptr, record);
        EXPECT_EQ(nullptr, handle);
        EXPECT_EQ(0u, m_Device.OpenTextureCopyCount());
        const std::vector<std::string> copyCalls = {"AsyncTextureCopyBegin(9)", "AsyncTextureCopy(9)",
            "AsyncTextureCopyEnd"};
        std::vector<std::string> calls = m_Device.Calls();
        calls.erase(calls.begin());
        EXPECT_EQ(c.record ? copyCalls : std::vector<std::string>{}, calls);
    }

    // A preparation that fails never reaches the device.
    LogCapture log;
    m_Device.ClearCalls();
    item.format = kTexFormatDXT1Crunched;
    PreparedTextureData* record = nullptr;
    EXPECT_EQ(nullptr, CreateTextureOffDeviceThread(item, record));
    EXPECT_EQ(nullptr, record);
    EXPECT_EQ(0u, m_Device.CountOf("AsyncTextureCreate"));
}

TEST_F(TextureUploadTest, TheBaseDeviceCreatesNothingOffItsThread)
{
    GfxDevice& device = GetNullGfxDevice();
    uint8_t answer[2] = {1, 1};
    EXPECT_FALSE(device.AsyncTextureCreateSupported(1, kTexDim2D, 4, 4, 8, answer));
    EXPECT_EQ(0, answer[0] | answer[1]);
    uint8_t pixels[64] = {};
    EXPECT_EQ(nullptr, device.AsyncTextureCreate(1, kTexDim2D, pixels, 4, 4, 8, 1, 0, 0));
    AsyncTextureCopyHandle unused;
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
            uint8_t* pixel = image.image + y * image.rowBytes + x * 4;
            pixel[0] = uint8_t(10 * x + y), pixel[1] = pixel[2] = 0, pixel[3] = 255;
        }
    texture->UploadTexture();
    ASSERT_EQ(2u, m_Device.uploads.size());
    const std::vector<uint8_t>& unscaled = m_Device.uploads[1].bytes;
    ASSERT_EQ(texture->GetUnscaledTextureID(), m_Device.uploads[1].id);
    ASSERT_GE(unscaled.size(), size_t(4 * 4 * 4));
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
    ASSERT_EQ(5, data->m_MipCount);
    std::memset(data->GetImageData(0) + data->GetMipOffset(3), 0x33, 8);
    std::memset(data->GetImageData(0) + data->GetMipOffset(4), 0x44, 8);
    texture->UploadTexture();
    ASSERT_EQ(2u, m_Device.uploads.size());
    const UploadRecord& unscaled = m_Device.uploads[1];
    ASSERT_EQ(20, unscaled.width);
    const size_t level3 = size_t(CalculateImageSizeWithMips(20, 20, kTexFormatDXT1, 3));
    ASSERT_GE(unscaled.bytes.size(), level3 + 8);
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
    EXPECT_EQ(128, m_Device.uploads[1].width);
    EXPECT_EQ(texture->GetUnscaledTextureID(), m_Device.uploads[1].id);
    EXPECT_NE(texture->GetTextureID(), texture->GetUnscaledTextureID());
    EXPECT_TRUE(texture->HasUnscaledCopy());
    EXPECT_FLOAT_EQ(1.0f / 100.0f, texture->GetTexelSize().x);

    // Usage mode 6: one padded texture, texel size of the device size.
    auto padded = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(padded->InitTexture(100, 100, kTexFormatRGBA32, Texture2D::kMipmapMask));
    padded->SetUsageMode(6);
    m_Device.uploads.clear();
    padded->UploadTexture();
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(128, m_Device.uploads[0].width);
    EXPECT_FALSE(padded->HasUnscaledCopy());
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
    EXPECT_EQ(int(GetTextureGraphicsFormat(kTexFormatETC2_RGB, false)), m_Device.uploads[1].format);
}

TEST_F(TextureUploadTest, ApplyReadabilityAndMipRebuild)
{
    auto texture = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kMipmapMask));
    ImageReference level;
    ASSERT_TRUE(texture->GetWritableImageReference(&level, 0, 0));
    for (int i = 0; i < 16 * 4; ++i)
        level.image[i] = uint8_t(i % 4 == 3 ? 255 : 200);
    texture->Apply(true, false);
    EXPECT_NEAR(200 / 255.0f, texture->GetPixel(0, 0, 0, 2).r, 0.5f / 255.0f);  // rebuilt 1x1 mip
    EXPECT_NE(nullptr, texture->GetSharedTextureData());

    // Apply making it unreadable frees the CPU copy; unloading without force keeps the device texture.
    texture->Apply(true, true);
    EXPECT_EQ(nullptr, texture->GetSharedTextureData());
    m_Device.ClearCalls();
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

TEST_F(TextureUploadTest, PixelAccessChecksAndCompressedReads)
{
    auto texture = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
    texture->SetWrapMode(0);
    texture->SetPixel(0, -1, 0, ColorRGBAf(1, 0, 0, 1));  // repeat: the last column
    EXPECT_FLOAT_EQ(1.0f, texture->GetPixel(0, 3, 0, 0).r);
    texture->SetWrapMode(1);
    texture->SetPixel(0, -1, 1, ColorRGBAf(0, 1, 0, 1));  // clamp: column 0
    EXPECT_FLOAT_EQ(1.0f, texture->GetPixel(0, 0, 1, 0).g);

    LogCapture log;
    texture->SetPixel(1, 0, 0, ColorRGBAf());
    EXPECT_TRUE(log.Contains("SetPixel called on an undefined image (valid values are 0 - 0"));
    ColorRGBAf block[4];
    EXPECT_FALSE(texture->GetPixels(0, 0, 2, 2, 1, block, 0));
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
    EXPECT_TRUE(etc->GetPixels32(3, colors, 16));
    EXPECT_TRUE(etc->GetPixels(0, 0, 2, 2, 0, block, 0));  // covering block decoded

    // SetPixels32 only on 8-bit formats; resizing empties and refuses compressed targets.
    auto nibbles = ProduceForUpload<Texture2D>();
    ASSERT_TRUE(nibbles->InitTexture(2, 2, kTexFormatRGBA4444, 0));
    nibbles->SetPixels32(0, colors, 4);
    const std::string rgba4444 = GetFormatString(GetTextureGraphicsFormat(kTexFormatRGBA4444, false)).c_str();
    EXPECT_TRUE(log.Contains(
        "SetPixels32 can only be called on a RGBA32 or BGRA32 texture but is being called on "
        "GraphicsFormat " +
        rgba4444 + " (" + std::to_string(GetTextureGraphicsFormat(kTexFormatRGBA4444, false)) + ")"));
    EXPECT_TRUE(etc->Resize(8, 8, kTexFormatRGBA32, false));
    EXPECT_EQ(0xCD, etc->GetSharedTextureData()->m_Data[0]);
    EXPECT_FALSE(etc->Resize(8, 8, kTexFormatDXT5, false));
    EXPECT_TRUE(log.Contains("Can't resize to a compressed texture format"));
}

TEST_F(TextureUploadTest, CubemapChecksUploadAndMips)
{
    LogCapture log;
    GetGraphicsCaps().hasNPOT = 1;
    auto cube = ProduceForUpload<Cubemap>();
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
        for (int i = 0; i < 64; ++i)
            level.image[i] = uint8_t(face * 40);
    }
    cube->RebuildMipMaps();
    for (int face = 0; face < 6; ++face)
        EXPECT_NEAR(face * 40 / 255.0f, cube->GetPixel(face, 0, 0, 2).r, 0.5f / 255.0f) << face;

    cube->SetIsReadable(false);
    cube->UploadTexture();
    EXPECT_TRUE(m_Device.Contains("UploadTextureCube(" + std::to_string(cube->GetTextureID()) + ",504,84,4," +
        std::to_string(GetTextureGraphicsFormat(kTexFormatRGBA32, false)) + ",3)"));
    EXPECT_EQ(nullptr, cube->GetSharedTextureData());
    cube->RebuildMipMaps();
    EXPECT_TRUE(log.Contains("Cubemap must have 6 faces"));

    // A CPU copy with fewer than six faces is reported and never read as six.
    auto single = ProduceForUpload<Cubemap>();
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
        bool truncated;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases)
    {
        auto cube = ProduceForUpload<Cubemap>();
        ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatDXT1Crunched, Texture2D::kMipmapMask, 6, 3));
        std::vector<uint8_t> crunched = MakeCrunched(crunchkit::kFormatDXT1, 16, 3, 6);
        if (c.truncated)
            crunched.resize(crunched.size() - 8);
        // The CPU copy is one crunch block holding all six faces.
        SharedTextureData* data = new SharedTextureData(kMemTexture, 16, 16, kTexFormatDXT1Crunched, crunched.size(), 1,
            3, 0x100);
        std::memcpy(data->m_Data.data(), crunched.data(), crunched.size());
        ASSERT_TRUE(cube->SetSharedTextureData(nullptr));
        ASSERT_TRUE(cube->SetSharedTextureData(data));
        data->Release();
        m_Device.ClearCalls();
        log.Clear();
        cube->UploadTexture();

        EXPECT_FALSE(log.Contains("GetImageCount() != 6"));
        if (c.truncated)
        {
            EXPECT_TRUE(log.Contains("Decrunching failed."));
            EXPECT_EQ(0u, m_Device.CountOf("UploadTextureCube"));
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
        for (int f = 0; f < 6; ++f)
        {
            EXPECT_EQ(0, m_Device.cubeBytes[size_t(f) * face]) << f;
            EXPECT_EQ(1, m_Device.cubeBytes[size_t(f) * face + 128]) << f;
            EXPECT_EQ(2, m_Device.cubeBytes[size_t(f) * face + 160]) << f;
        }
    }
}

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

    // Without reload only the value changes; the same value again does nothing.
    Texture::SetMasterTextureLimit(1, false);
    EXPECT_TRUE(m_Device.Calls().empty());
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
