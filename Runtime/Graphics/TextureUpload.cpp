/*
 * Turns a texture's stored bytes into pixels the graphics device can take and hands them over,
 * either in one go or as a creation followed by a separate copy. Both paths first unpack crunched
 * data, leave out top mips and fill a prepared record. The direct path uploads from that record
 * and frees it at once. The split path may keep the record alive after creating the texture; the
 * copy is then begun, run and ended in that order, and ending it releases the record.
 */
#include "Runtime/Graphics/TextureUpload.h"

#include <algorithm>
#include <cstdint>

#include "Platform/CrunchKit/CrunchKit.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsRules.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // 1x1 in texture format 5, for textures the device cannot hold even after skipping mips.
    const uint8_t kUploadFallbackPixel[4] = {0xFF, 0x80, 0x80, 0xFF};

    // Either sign is enough: a crunched texture format, or bit 2 of the upload flags, so data
    // whose format is not a crunched one can still go through the unpacker.
    bool IsCrunchedUpload(const TextureUploadItem& item)
    {
        return IsCrunchedTextureFormat(item.format) || (item.uploadFlags & 4u) != 0;
    }

    // The block format a crunch format unpacks to; other crunch formats keep the texture's format.
    TextureFormat CrunchedBlockFormat(crunchkit::Format crunchFormat, TextureFormat current)
    {
        switch (crunchFormat)
        {
            case crunchkit::kFormatDXT1: return kTexFormatDXT1;
            case crunchkit::kFormatDXT3: return kTexFormatDXT3;
            case crunchkit::kFormatDXT5: return kTexFormatDXT5;
            case crunchkit::kFormatETC1: return kTexFormatETC_RGB4;
            case crunchkit::kFormatETC2A: return kTexFormatETC2_RGBA8;
            default: return current;
        }
    }
}

// Unpacks levels firstMip to mipCount - 1 into one new buffer, which the caller owns and must free
// under the same label. dataSize and format are in-out: they go in describing the packed data and
// come out describing the buffer. Null means failure, and by then either may already have been
// changed.
uint8_t* CrunchDecompress(const uint8_t* data, uint64_t& dataSize, TextureFormat& format, int mipCount, int width,
    int height, int faceCount, MemLabelId label, int firstMip)
{
    const uint32_t size = uint32_t(std::min<uint64_t>(dataSize, UINT32_MAX));
    crunchkit::UnpackContext* context = crunchkit::BeginUnpack(data, size);
    crunchkit::TextureInfo info;
    info.structSize = sizeof(info);
    if (!crunchkit::GetTextureInfo(data, size, info))
    {
        crunchkit::EndUnpack(context);
        LUDEX_LOG_AT(kLogModeError, "CrunchCompression", __LINE__, "Failed getting crunch texture info.");
        return nullptr;
    }
    // Any value but 1 is refused here, before format and dataSize are touched and before the
    // buffer exists, so only the context has to be closed.
    if (info.userData0 != 1)
    {
        crunchkit::EndUnpack(context);
        LUDEX_LOG_AT(kLogModeError, "CrunchCompression", __LINE__,
            "The texture could not be loaded because it has been encoded with an older version of Crunch. This can "
            "happen when loading AssetBundles containing Crunch-compressed textures built with Ludex version prior "
            "to 2017.3");
        return nullptr;
    }
    format = CrunchedBlockFormat(info.format, format);

    // Keeps at least the last mip: with 5 mips, a firstMip of 9 becomes 4. The size is then
    // shifted to that level, so 256 wide with first 2 starts at 64.
    const int first = std::clamp(firstMip, 0, std::max(mipCount - 1, 0));
    int w = std::max(width >> first, 1);
    int h = std::max(height >> first, 1);
    // Each face owns one whole mip chain, and the faces follow one another. For an 8x8 DXT1
    // texture the levels take 32, 8, 8 and 8 bytes, so a face spans 56 bytes and the 4x4 level of
    // the second face starts at 56 + 32 = 88.
    const uint64_t faceSize = CalculateFullMipChainSize(w, h, format);
    const int faces = std::max(faceCount, 1);
    uint8_t* buffer = static_cast<uint8_t*>(LUDEX_MALLOC_ALIGNED(label, size_t(faceSize * uint64_t(faces)), 16));
    dataSize = faceSize * uint64_t(faces);
    uint64_t written = 0;
    for (int level = first; level < mipCount; ++level)
    {
        const uint64_t levelSize = CalculateCompressedImageSize(w, h, format);
        void* destinations[6] = {};
        for (int face = 0; face < faces && face < 6; ++face)
            destinations[face] = buffer + written + uint64_t(face) * faceSize;
        // Bytes in one row of 4x4 blocks, rounded up: a DXT1 level 10 wide has (10 + 3) / 4 = 3
        // blocks of 8 bytes, a pitch of 24.
        const uint32_t rowPitch = crunchkit::BytesPerBlock(info.format) * uint32_t((w + 3) / 4);
        // The unpacker writes as many faces as the data hold: the caller must ask for as many.
        const bool unpacked = level < int(crunchkit::kMaxLevels) && crunchkit::IsValidContext(context) &&
            int(info.faces) == faces && written + levelSize <= faceSize &&
            crunchkit::UnpackLevel(context, destinations, uint32_t(std::min<uint64_t>(levelSize, UINT32_MAX)), rowPitch,
                uint32_t(level));
        if (!unpacked)
        {
            LUDEX_FREE(label, buffer);
            crunchkit::EndUnpack(context);
            LUDEX_LOG_AT(kLogModeError, "CrunchCompression", __LINE__, "Failed unpacking crunch mip level.");
            return nullptr;
        }
        written += levelSize;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    // A failed close also rejects the result, even though every level was unpacked.
    if (!crunchkit::EndUnpack(context))
    {
        LUDEX_FREE(label, buffer);
        LUDEX_LOG_AT(kLogModeError, "CrunchCompression", __LINE__, "Failed crunch end.");
        return nullptr;
    }
    return buffer;
}

bool PrepareTextureUploadData(const TextureUploadItem& item, PreparedTextureData& prepared)
{
    // Cleared before any return, because CreateTextureOffDeviceThread frees the record even when
    // preparation fails.
    prepared.tempBuffer = nullptr;
    prepared.decrunchedBuffer = nullptr;
    const uint8_t* data = item.data;
    uint64_t dataSize = item.dataSize;
    TextureFormat format = item.format;
    uint32_t flags = item.uploadFlags;
    if (IsCrunchedUpload(item))
    {
        if (data == nullptr)
            return false;
        uint8_t* decrunched = CrunchDecompress(data, dataSize, format, item.mipCount, item.width, item.height, 1,
            kMemTempAlloc, 0);
        if (decrunched == nullptr)
        {
            LUDEX_LOG_AT(kLogModeError, "Texture", __LINE__,
                "Failed to decompress Crunch texture data (size %dx%d format %d mips %d)", item.width, item.height,
                item.format, item.mipCount);
            return false;
        }
        prepared.decrunchedBuffer = decrunched;
        data = decrunched;
        // Bit 0 is dropped only for data unpacked here; the other flags, bit 2 included, reach the
        // device unchanged.
        flags &= ~1u;
    }
    prepared.data = data;
    prepared.width = item.width;
    prepared.height = item.height;
    prepared.mipCount = item.mipCount;
    prepared.skippedMips = 0;
    prepared.format = format;
    prepared.uploadFlags = flags;

    // At least one mip is left to upload: a limit of 10 on a texture with 5 mips asks for 4.
    const int requested = std::min(item.mipLimit, item.mipCount - 1);
    uint64_t skippedBytes = 0;
    int skipped = 0;
    // Taken after unpacking, so the skipped bytes are measured in the block format and not the
    // crunched one. The colour space is left out here; the callers apply it when they choose the
    // device format.
    const GraphicsFormat graphicsFormat = GetTextureGraphicsFormat(format, false);
    bool fits = true;
    if (GetGraphicsCaps().maxTextureSize > 0)
        fits = ComputeMipSkipAndSize(requested, graphicsFormat, item.mipCount, skippedBytes, prepared.width,
            prepared.height, skipped, item.padded);
    else
    {
        // No device limits known (capabilities not filled): only the requested mips are left out.
        for (; skipped < requested; ++skipped)
        {
            // For a 256x256 DXT1 texture with 2 mips requested, this adds 32768 and 8192 bytes and
            // ends at 64x64.
            skippedBytes += ComputeTextureSize(prepared.width, prepared.height, graphicsFormat);
            prepared.width = std::max(prepared.width / 2, 1);
            prepared.height = std::max(prepared.height / 2, 1);
        }
    }
    // The skip must also lie inside the data, or the pointer below would run past its end.
    // mipCount stays the full count, which is why callers pass mipCount - skippedMips to the
    // device.
    if (fits && skippedBytes <= dataSize)
    {
        prepared.data = data + skippedBytes;
        prepared.skippedMips = skipped;
        prepared.dataSize = dataSize - skippedBytes;
    }
    else
    {
        // Still a success for the caller. An unpacked buffer stays in decrunchedBuffer and is
        // freed with the record; the static pixel never is.
        prepared.data = kUploadFallbackPixel;
        prepared.width = prepared.height = 1;
        prepared.format = kTexFormatARGB32;
        prepared.dataSize = sizeof(kUploadFallbackPixel);
        prepared.mipCount = 1;
        prepared.skippedMips = 0;
    }
    return true;
}

// Frees through the owning pointers and not through data, which may point past the skipped mips or
// at the static fallback. Both are nulled, so a second call does nothing.
void FreePreparedTextureData(PreparedTextureData& prepared)
{
    if (prepared.decrunchedBuffer)
        LUDEX_FREE(kMemTempAlloc, prepared.decrunchedBuffer);
    if (prepared.tempBuffer)
        LUDEX_FREE(kMemTempAlloc, prepared.tempBuffer);
    prepared.decrunchedBuffer = nullptr;
    prepared.tempBuffer = nullptr;
}

// False means only that the device has no staged upload for this texture, and the caller then
// uploads directly. A job whose texture could not be made still returns true, so no direct upload
// follows.
bool StagedTextureUpload(GfxDevice& device, TextureID id, const PreparedTextureData& prepared, GraphicsFormat format)
{
    if ((device.GetUploadInfo(id) & kStagedUploadSupported) == 0)
        return false;
    TextureUploadJob* job = device.CreateUploadJob(id, kTexDim2D, prepared.data, prepared.width, prepared.height,
        int(format), prepared.mipCount - prepared.skippedMips, prepared.uploadFlags);
    void* token = nullptr;
    // A job whose texture could not be made is dropped: the device freed its token already.
    if (device.CreateJobTexture(job, &token))
    {
        device.UploadJobData(job);
        device.ReleaseUploadToken(token);
    }
    device.FinishUploadJob(job);
    return true;
}

bool UploadTextureData(GfxDevice& device, const TextureUploadItem& item)
{
    PreparedTextureData prepared;
    // A failed preparation holds no buffer, so there is nothing to free.
    if (!PrepareTextureUploadData(item, prepared))
        return false;
    const GraphicsFormat format = GetTextureGraphicsFormat(prepared.format, item.colorSpace == 1);
    if (!StagedTextureUpload(device, item.textureID, prepared, format))
        device.UploadTexture2D(item.textureID, kTexDim2D, prepared.data, size_t(prepared.dataSize), prepared.width,
            prepared.height, int(format), prepared.mipCount - prepared.skippedMips, prepared.uploadFlags);
    // The pixels go away here, so neither upload route may still need them once its calls have
    // returned.
    FreePreparedTextureData(prepared);
    return true;
}

// Returns the texture, or null when preparation or creation failed. outRecord is set only when a
// texture exists and the item asks for a separate copy; the caller then owns the record, whose
// pixels must outlive that copy, and gives it back through EndTextureCopy.
void* CreateTextureOffDeviceThread(const TextureUploadItem& item, PreparedTextureData*& outRecord)
{
    outRecord = nullptr;
    PreparedTextureData* record = LUDEX_NEW(PreparedTextureData, kMemGfxDevice)();
    void* texture = nullptr;
    if (PrepareTextureUploadData(item, *record))
    {
        const GraphicsFormat format = GetTextureGraphicsFormat(record->format, item.colorSpace == 1);
        texture = GetRealGfxDevice().AsyncTextureCreate(item.textureID, kTexDim2D, record->data, record->width,
            record->height, int(format), record->mipCount - record->skippedMips, record->uploadFlags, item.usageMode);
    }
    if (texture == nullptr || !item.keepForSeparateCopy)
    {
        FreePreparedTextureData(*record);
        LUDEX_DELETE(record, kMemGfxDevice);
        return texture;
    }
    outRecord = record;
    return texture;
}

// Without a kept record there is no copy to do: the handle stays null, and RunTextureCopy and
// EndTextureCopy then skip their device calls.
bool BeginTextureCopy(GfxDevice& device, void* texture, const PreparedTextureData* record,
    AsyncTextureCopyHandle*& outHandle)
{
    outHandle = nullptr;
    if (record == nullptr)
        return false;
    return device.AsyncTextureCopyBegin(texture, &outHandle);
}

void RunTextureCopy(AsyncTextureCopyHandle* handle, void* texture)
{
    if (handle != nullptr)
        GetRealGfxDevice().AsyncTextureCopy(texture, handle);
}

// The copy is ended before its pixels are freed. Both references are nulled, so calling again is
// harmless, and a record whose copy never began is still released.
void EndTextureCopy(GfxDevice& device, PreparedTextureData*& record, AsyncTextureCopyHandle*& handle)
{
    if (handle != nullptr)
        device.AsyncTextureCopyEnd(handle);
    handle = nullptr;
    if (record == nullptr)
        return;
    FreePreparedTextureData(*record);
    LUDEX_DELETE(record, kMemGfxDevice);
    record = nullptr;
}
