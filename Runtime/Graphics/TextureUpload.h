// The one road of 2D images to the device: crunched data decompressed, top mips left out by the
// mip limit or the device's size limit, then the device's staged upload when it offers one, else
// GfxDevice::UploadTexture2D.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureFormat.h"

class GfxDevice;

struct TextureUploadItem
{
    TextureID textureID = 0;
    const uint8_t* data = nullptr;  // images one after another, each with its mips from the largest
    uint64_t dataSize = 0;
    int32_t width = 0, height = 0;
    int32_t mipCount = 1;
    TextureFormat format = 0;
    int32_t forcedFallbackFormat = 4;
    uint32_t uploadFlags = 0;  // bit 2: crunched data
    int32_t usageMode = 0;
    int32_t colorSpace = 0;  // 1: sRGB data in a linear project
    int32_t mipLimit = 0;    // top mips to leave out
    bool padded = false;
    bool downscaleFallback = false;
    bool keepForSeparateCopy = false;
};

struct PreparedTextureData
{
    const uint8_t* data = nullptr;  // the first kept mip
    int32_t width = 0, height = 0;
    int32_t mipCount = 0;
    int32_t skippedMips = 0;
    uint64_t dataSize = 0;  // from the first kept mip to the end of the data
    uint8_t* tempBuffer = nullptr;
    uint8_t* decrunchedBuffer = nullptr;
    TextureFormat format = 0;
    uint32_t uploadFlags = 0;
};

bool PrepareTextureUploadData(const TextureUploadItem& item, PreparedTextureData& prepared);
void FreePreparedTextureData(PreparedTextureData& prepared);
// GetUploadInfo's bit for a device that takes staged 2D uploads.
constexpr uint32_t kStagedUploadSupported = 1u << 8;
// Uploads prepared data through the device's staged operations, in order: CreateUploadJob,
// CreateJobTexture, UploadJobData, ReleaseUploadToken, FinishUploadJob (a job without a texture
// goes straight to FinishUploadJob, which drops it). False, with nothing asked of the device past
// GetUploadInfo, when the device takes no staged uploads.
bool StagedTextureUpload(GfxDevice& device, TextureID id, const PreparedTextureData& prepared, GraphicsFormat format);
// Prepare, upload and free; false when the preparation failed (nothing reaches the device).
bool UploadTextureData(GfxDevice& device, const TextureUploadItem& item);

// Creation off the device thread, on a job: prepares the item and asks the real device to create
// the texture. outRecord keeps the prepared data (allocated under kMemGfxDevice) only when a
// texture came back and the item keeps its data for a separate copy; otherwise it is null. Answers
// the device's texture object or null.
void* CreateTextureOffDeviceThread(const TextureUploadItem& item, PreparedTextureData*& outRecord);
// Begins the separate copy of a kept record into the created texture; without a record the handle
// is null and the answer false.
bool BeginTextureCopy(GfxDevice& device, void* texture, const PreparedTextureData* record,
    AsyncTextureCopyHandle*& outHandle);
// The copy itself, on the real device; nothing without a handle.
void RunTextureCopy(AsyncTextureCopyHandle* handle, void* texture);
// Ends the copy (when there is a handle) and frees the record; both come back null.
void EndTextureCopy(GfxDevice& device, PreparedTextureData*& record, AsyncTextureCopyHandle*& handle);

// Decompresses crunched data into its block format, from firstMip to the last mip, faceCount full
// chains one after another (allocated under label; dataSize and format become the output's). Null,
// with the reason logged, when the data cannot be unpacked.
uint8_t* CrunchDecompress(const uint8_t* data, uint64_t& dataSize, TextureFormat& format, int mipCount, int width,
    int height, int faceCount, MemLabelId label, int firstMip);
