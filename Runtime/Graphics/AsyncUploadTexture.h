// Asynchronous loading of texture data kept in a resource file: the texture describes the load in a
// pooled instruction, the upload manager reads the bytes on its read thread, a job decrunches,
// re-lays or converts them, and the upload callback hands them to the device in the time slice.
// Deleting the device textures of a texture destroyed mid-upload waits behind that upload.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/AtomicQueue.h"

class Texture;
class GfxDevice;
struct AsyncUploadData;
struct TextureUploadItem;

// Where the conversion writes one copy of the data.
struct TextureDataLayout
{
    uint8_t* data = nullptr;
    uint64_t mipChainSize = 0;  // one image
    int32_t width = 0, height = 0;
    int32_t imageCount = 0;
    TextureFormat format = 0;
    int32_t mipCount = 0;
};

enum TextureUploadInstructionFlags : uint8_t
{
    kUploadColorSpaceMask = 3u,
    kUploadNeedsConversion = 1u << 2,
    kUploadSecondItem = 1u << 3,
    kUploadHasMipmaps = 1u << 4,
    kUploadDownscaleFallback = 1u << 5,
    kUploadCreateOnJobThread = 1u << 6,
    kUploadSeparateCopy = 1u << 7,
};

// Packed settings: mip count, anisotropic level, dimension, usage mode, filter and wraps.
namespace TexturePackedSettings
{
    uint32_t Pack(int mipCount, int aniso, int dimension, int usageMode, int filter, int wrapU, int wrapV, int wrapW);
    inline int MipCount(uint32_t p)
    {
        return int(p & 0xFF);
    }
    inline int Aniso(uint32_t p)
    {
        return int((p >> 8) & 0x3F);
    }
    inline int Dimension(uint32_t p)
    {
        return int((p >> 14) & 0xF);
    }
    inline int UsageMode(uint32_t p)
    {
        return int((p >> 18) & 0xF);
    }
    inline int Filter(uint32_t p)
    {
        return int((p >> 22) & 0x7);
    }
    inline int WrapU(uint32_t p)
    {
        return int((p >> 25) & 0x3);
    }
    inline int WrapV(uint32_t p)
    {
        return int((p >> 27) & 0x3);
    }
    inline int WrapW(uint32_t p)
    {
        return int((p >> 29) & 0x3);
    }
    inline uint32_t WithMipCount(uint32_t p, int mips)
    {
        return (p & ~0xFFu) | (uint32_t(mips) & 0xFFu);
    }
    inline uint32_t WithWraps(uint32_t p, int wrap)
    {
        return (p & ~(0x3Fu << 25)) | (uint32_t(wrap & 3) << 25) | (uint32_t(wrap & 3) << 27) |
            (uint32_t(wrap & 3) << 29);
    }
}

struct TextureUploadInstruction : AtomicNode
{
    TextureID textureID;
    TextureID secondTextureID;
    uint64_t dataSize;  // one image's mip chain as stored (after decrunching: decrunched)
    uint64_t faceSize;
    uint64_t sliceSize;
    uint32_t imageCount;
    uint32_t cubeCount;
    uint32_t width, height;
    uint32_t depth;
    uint32_t dataWidth, dataHeight;
    float mipBias;
    TextureFormat format;
    TextureFormat forcedFallbackFormat;
    uint32_t packedSettings;
    uint8_t flags;
    TextureID recordedTextureIDs[2];
    uint8_t* data;
    uint8_t* decrunchedData;
    TextureDataLayout layoutB;  // the texture's format, padded
    TextureDataLayout layoutA;  // RGBA32 for block-compressed sources, scaled
    int32_t stepIndex;
    void* createdTextures[2];
    void* keptData[2];
    void* copyHandles[2];
    uint64_t fileOffset;
    uint32_t totalSize;
    int32_t mipReduction;
    core::string filePath;
    core::string textureName;
    Texture* textureToNotify;
};

struct TextureReleaseCommand : AtomicNode
{
    AsyncUploadHandle pending;
    TextureID textureID;
    TextureID secondTextureID;
};

namespace AsyncUploadTexture
{
    // Fills an instruction through the texture and queues it; an invalid handle when the texture's
    // description is refused (logged).
    AsyncUploadHandle QueueTextureUpload(Texture& texture, int mipReduction, bool notify);
    // Deletes the device textures once the pending upload is complete.
    AsyncUploadHandle QueueTextureRelease(TextureID textureID, TextureID secondTextureID,
        const AsyncUploadHandle& pending);
    // Stops the instruction of a pending upload from telling a texture that is going away.
    void ForgetTexture(const AsyncUploadHandle& pending, const Texture& texture);

    // Read size = data size x image count; the total adds padding, the conversion layouts or the
    // room for a re-laid cubemap, rounded up to 4. False when a size overflows 32 bits.
    bool ComputeSizes(const TextureUploadInstruction& instruction, uint64_t& readSize, uint64_t& total,
        uint64_t& layoutBOffset);

    JobFence ProcessCallback(int readSucceeded, const AsyncUploadData* data);
    int32_t UploadCallback(GfxDevice* device, const AsyncUploadData* data);
    int32_t ReleaseCallback(GfxDevice* device, const AsyncUploadData* data);
    bool FinalUpload(GfxDevice& device, TextureUploadInstruction& instruction);
    // The device textures to upload (one or two); answers the count.
    int GetUploadItems(const TextureUploadInstruction& instruction, TextureUploadItem* items);

    // Runs the job at once on this thread when the job queue has no workers (the fence stays
    // empty), else schedules it under the fence, after `after`.
    void RunUploadJob(JobFence& fence, JobFunc job, void* userData, const JobFence& after = JobFence());

    // The switch for creating device textures on job threads where the device can (on by default).
    void SetJobThreadCreation(bool enabled);
    bool GetJobThreadCreation();
    // For a 2D texture of the size: asks the device whether it creates it on a job thread (flag
    // bit 6) and copies its data in a separate step (bit 7); creation takes fresh texture IDs,
    // which the final upload moves into the texture's own.
    void AskForJobThreadCreation(TextureUploadInstruction& instruction, int width, int height);
    // After the CPU job: creates the device textures of the upload items off the device thread.
    void AsyncResourceUploadJob(void* instruction);
    // With flag bits 6 and 7, on the device thread: the separate copy of one item a call, in order
    // (status 1 while items remain, 2 while a copy runs, 0 when all are copied).
    int32_t CopyCreatedTextures(GfxDevice& device, TextureUploadInstruction& instruction);

    // The CPU jobs the process callback chooses between. The conversion fills both layouts image by
    // image and mip by mip (layout A only when the usage mode is not 6); the cubemap re-layout copies
    // the kept tail of each sixth of the data just past it and points the data there.
    void DoDeCruncherJob(void* instruction);
    void CubemapRelayoutJob(void* instruction);
    void ConversionJob(void* instruction);

    // Pools, made at start-up (or first use).
    TextureUploadInstruction* AcquireInstruction();
    void ReturnInstruction(TextureUploadInstruction* instruction);
}
