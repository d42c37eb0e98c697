/*
 * Takes a texture's stored bytes from disk to the graphics device in three stages that share one
 * pooled instruction record. Queueing checks sizes and reserves one block for the file bytes plus
 * working space; once the read ends, a callback schedules jobs that convert, decrunch or re-lay
 * the data, and can also create the textures on a job thread; a last callback, given the device,
 * uploads or adopts the result and returns the record. Each stage rewrites the instruction's
 * sizes, format and data pointers, so later stages must read them from the instruction and not
 * from the texture. Releasing a texture is a queued command too, which waits for the upload it
 * names before its IDs are given back.
 */
#include "Runtime/Graphics/AsyncUploadTexture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/ConcurrentFreeList.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsRules.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureDataExtraction.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Graphics/TextureUpload.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // Free lists of raw memory blocks, not of constructed objects: an instruction is constructed
    // by AcquireInstruction and destroyed by ReturnInstruction around its stay outside the pool.
    struct TexturePools
    {
        ConcurrentFreeList instructions{sizeof(TextureUploadInstruction), 32, kMemGfxDevice};
        ConcurrentFreeList releases{sizeof(TextureReleaseCommand), 32, kMemGfxDevice};
        // Held while an instruction tells its texture that the data arrived, and while a texture
        // going away clears itself from its instruction.
        Mutex notifyMutex;
    };

    // Published once by whichever thread gets there first; read it through GetPools, which creates
    // the pools on demand.
    std::atomic<TexturePools*> s_Pools{nullptr};

    // Lock-free lazy creation. Two threads may both build a TexturePools, but only one exchange
    // succeeds; the loser deletes its own copy and uses the winner's.
    TexturePools& GetPools()
    {
        TexturePools* pools = s_Pools.load(std::memory_order_acquire);
        if (pools != nullptr)
            return *pools;
        TexturePools* created = LUDEX_NEW(TexturePools, kMemGfxDevice)();
        // A failed exchange writes the pointer already installed into pools, which is why the last
        // line can dereference it although it was null before.
        if (s_Pools.compare_exchange_strong(pools, created, std::memory_order_acq_rel))
            return *created;
        LUDEX_DELETE(created, kMemGfxDevice);
        return *pools;
    }

    void CreatePools(void*)
    {
        GetPools();
    }

    void DestroyPools(void*)
    {
        // The pointer is cleared before the pools are deleted, so a later GetPools builds new ones
        // instead of answering freed memory.
        TexturePools* pools = s_Pools.exchange(nullptr, std::memory_order_acq_rel);
        LUDEX_DELETE(pools, kMemGfxDevice);
    }

    RegisterRuntimeInitializeAndCleanup s_PoolsRegistration(CreatePools, DestroyPools, 0);

    // Relaxed access is enough for this switch because no other data is published through it.
    std::atomic<bool> s_JobThreadCreation{true};

    int DimensionOf(const TextureUploadInstruction& instruction)
    {
        return TexturePackedSettings::Dimension(instruction.packedSettings);
    }

    // True while a cubemap still carries mips to be dropped. The jobs set mipReduction to 0 once
    // they have dropped them, which turns this false and keeps a second pass from shrinking the
    // faces again.
    bool IsCubeWithReduction(const TextureUploadInstruction& instruction)
    {
        return DimensionOf(instruction) == kTexDimCUBE && instruction.mipReduction > 0;
    }

    // The mip chain from the reduced top mip down to 1x1 (the kept mips of one face).
    struct ReducedChain
    {
        int width = 0, height = 0, mipCount = 0;
        // Bytes of one face; the users multiply by 6.
        uint64_t size = 0;
    };

    // How many top mips to drop for a wanted reduction. Without device limits, a 256x64 texture
    // with reduction 4 would become 16x4; 4 is below 8, so the skip falls to 3 (32x8), and keepOne
    // lowers it to 2.
    int MipSkip(int reduction, int mips, int width, int height, bool keepOne)
    {
        // Without known device limits only the size rule applies.
        if (GetGraphicsCaps().maxTextureSize <= 0)
        {
            int skip = std::max(reduction, 0);
            while (skip > 0 && ((width >> skip) < 8 || (height >> skip) < 8))
                --skip;
            if (keepOne && skip > 0)
                --skip;
            // At least one mip must remain, so a texture with a single mip skips nothing whatever
            // the reduction asks.
            return std::min(skip, std::max(mips - 1, 0));
        }
        return ComputeMipSkip(reduction, mips, width, height, keepOne);
    }

    // With a skip of 2, a 256x256 face of 9 mips becomes 64x64 with 7 mips. ComputeSizes reserves
    // room from this result and CubemapRelayoutJob copies by it, so both must get the same answer
    // for the same instruction.
    ReducedChain ReduceChain(const TextureUploadInstruction& instruction)
    {
        ReducedChain chain;
        const int mips = TexturePackedSettings::MipCount(instruction.packedSettings);
        const int skip = MipSkip(instruction.mipReduction, mips, int(instruction.width), int(instruction.height),
            false);
        chain.width = std::max(int(instruction.width) >> skip, 1);
        chain.height = std::max(int(instruction.height) >> skip, 1);
        chain.mipCount = std::max(mips - skip, 1);
        chain.size = CalculateImageSizeWithMips(chain.width, chain.height, instruction.format, chain.mipCount);
        return chain;
    }

    // Rebuilds the sampler settings from the packed word. FinalUpload calls it after the jobs, so
    // the filter is demoted for the format that decrunching produced, not for the crunched one.
    TextureSettings SettingsOf(const TextureUploadInstruction& instruction)
    {
        TextureSettings settings;
        settings.m_FilterMode = TexturePackedSettings::Filter(instruction.packedSettings);
        settings.m_Aniso = TexturePackedSettings::Aniso(instruction.packedSettings);
        settings.m_MipBias = instruction.mipBias;
        settings.m_WrapU = TexturePackedSettings::WrapU(instruction.packedSettings);
        settings.m_WrapV = TexturePackedSettings::WrapV(instruction.packedSettings);
        settings.m_WrapW = TexturePackedSettings::WrapW(instruction.packedSettings);
        settings.CheckConsistency();
        settings.DemoteFilterForTextureFormat(instruction.format);
        return settings;
    }

    // Decrunched bytes take precedence over the loaded block. CubemapRelayoutJob frees them before
    // it redirects data, otherwise this would keep answering the old faces.
    const uint8_t* SourceData(const TextureUploadInstruction& instruction)
    {
        return instruction.decrunchedData != nullptr ? instruction.decrunchedData : instruction.data;
    }

    // Describes the loaded bytes for the conversion: the stored dimensions (dataWidth, dataHeight)
    // are used rather than width and height, and imageSize is the size of one image, not of all of
    // them.
    TextureDataSource SourceOf(const TextureUploadInstruction& instruction)
    {
        TextureDataSource source;
        source.data = instruction.data;
        source.imageSize = instruction.dataSize;
        source.width = int32_t(instruction.dataWidth);
        source.height = int32_t(instruction.dataHeight);
        source.imageCount = int32_t(instruction.imageCount);
        source.format = instruction.format;
        source.mipCount = TexturePackedSettings::MipCount(instruction.packedSettings);
        return source;
    }

    bool IsPowerOfTwo(int value)
    {
        // Clearing the lowest set bit leaves 0 only for a power of two: 64 & 63 is 0, while 96 &
        // 95 is 64. Zero and negative values are refused first.
        return value > 0 && (value & (value - 1)) == 0;
    }

    // The label must match the one DoDeCruncherJob passes to CrunchDecompress. Clearing the
    // pointer allows repeated calls, as happens when CubemapRelayoutJob frees the data and
    // FinalUpload calls this again.
    void FreeDecrunched(TextureUploadInstruction& instruction)
    {
        if (instruction.decrunchedData != nullptr)
            LUDEX_FREE(kMemTempJobAlloc, instruction.decrunchedData);
        instruction.decrunchedData = nullptr;
    }

    void Apply2DSettings(GfxDevice& device, const TextureUploadInstruction& instruction, const TextureUploadItem& item,
        const TextureSettings& settings)
    {
        const bool converted = (instruction.flags & kUploadNeedsConversion) != 0;
        // Converted data is never reported as non-power-of-two, whatever its size; only textures
        // uploaded in their stored form are tested.
        const bool npot = !converted && (!IsPowerOfTwo(item.width) || !IsPowerOfTwo(item.height));
        settings.Apply(device, item.textureID, kTexDim2D, item.mipCount > 1, instruction.flags & kUploadColorSpaceMask,
            2, npot);
    }

    bool Upload2D(GfxDevice& device, TextureUploadInstruction& instruction, const TextureSettings& settings)
    {
        TextureUploadItem items[2];
        const int count = AsyncUploadTexture::GetUploadItems(instruction, items);
        bool ok = true;
        for (int i = 0; i < count; ++i)
        {
            device.DeleteTexture(items[i].textureID);
            // The upload stands left of the && so that the second item is still uploaded when the
            // first one failed.
            ok = UploadTextureData(device, items[i]) && ok;
            Apply2DSettings(device, instruction, items[i], settings);
        }
        return ok;
    }

    TextureID* InstructionIDs(TextureUploadInstruction& instruction, int item)
    {
        return item == 0 ? &instruction.textureID : &instruction.secondTextureID;
    }

    // IDs taken for creation on a job thread that no created texture moved into the texture's own:
    // given back.
    void FreeCreationID(TextureUploadInstruction& instruction, int item)
    {
        // The ID differs from the recorded one when AskForJobThreadCreation took a fresh one.
        // Restoring the recorded ID afterwards makes a second call free nothing, and the texture's
        // own ID is never freed here.
        TextureID& id = *InstructionIDs(instruction, item);
        if (id != 0 && id != instruction.recordedTextureIDs[item])
            GetRealGfxDevice().FreeTextureID(id);
        id = instruction.recordedTextureIDs[item];
    }

    // Kept data and IDs of the created textures when no upload follows.
    void DropCreatedTextures(GfxDevice* device, TextureUploadInstruction& instruction)
    {
        if (!(instruction.flags & kUploadCreateOnJobThread))
            return;
        for (int i = 0; i < 2; ++i)
        {
            PreparedTextureData* kept = static_cast<PreparedTextureData*>(instruction.keptData[i]);
            AsyncTextureCopyHandle* handle = static_cast<AsyncTextureCopyHandle*>(instruction.copyHandles[i]);
            // The copy job works through this handle, so it has to finish before EndTextureCopy
            // ends the copy.
            if (handle != nullptr)
                SyncFence(handle->fence);
            EndTextureCopy(device != nullptr ? *device : GetRealGfxDevice(), kept, handle);
            instruction.keptData[i] = instruction.copyHandles[i] = nullptr;
            FreeCreationID(instruction, i);
        }
    }

    // With flag bit 6: the textures made on the job thread take the texture's own IDs, every one
    // before any takes its settings.
    bool FinishCreatedTextures(GfxDevice& device, TextureUploadInstruction& instruction,
        const TextureSettings& settings)
    {
        TextureUploadItem items[2];
        const int count = AsyncUploadTexture::GetUploadItems(instruction, items);
        bool ok = true;
        bool finished[2] = {};
        for (int i = 0; i < count; ++i)
        {
            // Creation failed on the job thread: this item gives back its temporary ID and is left
            // out of the settings pass, while the other item still goes on.
            if (instruction.createdTextures[i] == nullptr)
            {
                ok = false;
                FreeCreationID(instruction, i);
                continue;
            }
            device.AsyncTextureFinish(instruction.createdTextures[i]);
            instruction.createdTextures[i] = nullptr;
            TextureID& id = *InstructionIDs(instruction, i);
            if (id != instruction.recordedTextureIDs[i])
            {
                // The new texture was made under a temporary ID while the old one stayed drawable.
                // After this step the instruction holds the texture's own ID again, which
                // FinalUpload relies on when it sets the name.
                device.UpdateExternalTexture(nullptr, instruction.recordedTextureIDs[i], id);
                id = instruction.recordedTextureIDs[i];
            }
            // The items were filled before the IDs changed, so this one still holds the temporary
            // ID; the settings must go to the final one.
            items[i].textureID = id;
            finished[i] = true;
        }
        for (int i = 0; i < count; ++i)
            if (finished[i])
                Apply2DSettings(device, instruction, items[i], settings);
        return ok;
    }

    // Uploads on the device thread when no job created the texture. A dimension the device does
    // not support counts as success: nothing is uploaded, no settings are applied and no error is
    // logged. An unknown dimension answers false, which FinalUpload logs.
    bool UploadByDimension(GfxDevice& device, TextureUploadInstruction& instruction, const TextureSettings& settings)
    {
        const int dimension = DimensionOf(instruction);
        const int mips = TexturePackedSettings::MipCount(instruction.packedSettings);
        const bool hasMips = mips > 1;
        const int colorSpace = instruction.flags & kUploadColorSpaceMask;
        const int format = int(GetTextureGraphicsFormat(instruction.format, colorSpace == 1));
        const GraphicsCaps& caps = GetGraphicsCaps();
        const uint8_t* data = SourceData(instruction);
        switch (dimension)
        {
            case kTexDim2D: return Upload2D(device, instruction, settings);
            case kTexDim3D:
                if (!caps.has3DTextures)
                    return true;
                device.UploadTexture3D(instruction.textureID, data, size_t(instruction.dataSize),
                    int(instruction.width), int(instruction.height), int(instruction.depth), format, mips, 0);
                break;
            case kTexDimCUBE:
                device.DeleteTexture(instruction.textureID);
                device.UploadTextureCube(instruction.textureID, data, size_t(instruction.dataSize),
                    size_t(instruction.faceSize), int(instruction.width), format, mips, 0);
                break;
            case kTexDim2DArray:
                if (!caps.HasTextureArrays())
                    return true;
                device.UploadTexture2DArray(instruction.textureID, data, size_t(instruction.sliceSize),
                    int(instruction.width), int(instruction.height), int(instruction.depth), format, mips, 0);
                break;
            case kTexDimCubeArray:
                if (!caps.HasCubeArrays())
                    return true;
                device.UploadTextureCubeArray(instruction.textureID, data, size_t(instruction.sliceSize),
                    int(instruction.width), int(instruction.cubeCount), format, mips, 0);
                break;
            default: return false;
        }
        // Shared by the dimensions that break out of the switch. 2D textures returned earlier
        // because Upload2D applies settings to each of its items.
        settings.Apply(device, instruction.textureID, dimension, hasMips, colorSpace, 2, false);
        return true;
    }
}

// Bit layout from the lowest: mip count 0-7, aniso 8-13, dimension 14-17, usage mode 18-21, filter
// 22-24, wrap U 25-26, V 27-28, W 29-30. With 10 mips, aniso 1 and zeros elsewhere the word is 10
// + 256 = 266. Values too large for their field are cut, not refused: 256 mips would be stored as
// 0.
uint32_t TexturePackedSettings::Pack(int mipCount, int aniso, int dimension, int usageMode, int filter, int wrapU,
    int wrapV, int wrapW)
{
    return (uint32_t(mipCount) & 0xFFu) | ((uint32_t(aniso) & 0x3Fu) << 8) | ((uint32_t(dimension) & 0xFu) << 14) |
        ((uint32_t(usageMode) & 0xFu) << 18) | ((uint32_t(filter) & 0x7u) << 22) | ((uint32_t(wrapU) & 3u) << 25) |
        ((uint32_t(wrapV) & 3u) << 27) | ((uint32_t(wrapW) & 3u) << 29);
}

// Without worker threads the job runs at once on the calling thread and the fence is left as it
// came. The dependency is not waited for in that case: in ProcessCallback the earlier job went
// through this same path and has already run.
void AsyncUploadTexture::RunUploadJob(JobFence& fence, JobFunc job, void* userData, const JobFence& after)
{
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr || queue->GetWorkerCount() < 1)
    {
        job(userData);
        return;
    }
    ScheduleJobDepends(fence, job, userData, after);
}

void AsyncUploadTexture::SetJobThreadCreation(bool enabled)
{
    s_JobThreadCreation.store(enabled, std::memory_order_relaxed);
}

bool AsyncUploadTexture::GetJobThreadCreation()
{
    return s_JobThreadCreation.load(std::memory_order_relaxed);
}

// Decides whether the 2D texture can be created on a job thread. Every early return before the
// flag is set leaves the instruction unchanged, so FinalUpload then uploads it on the device
// thread.
void AsyncUploadTexture::AskForJobThreadCreation(TextureUploadInstruction& instruction, int width, int height)
{
    if (!GetGraphicsCaps().hasAsyncTextureCreation || !GetJobThreadCreation())
        return;
    const int colorSpace = instruction.flags & kUploadColorSpaceMask;
    const GraphicsFormat format = GetTextureGraphicsFormat(instruction.format, colorSpace == 1);
    uint8_t answer[2] = {0, 0};
    GfxDevice& device = GetRealGfxDevice();
    if (!device.AsyncTextureCreateSupported(instruction.textureID, kTexDim2D, width, height, int(format), answer))
        return;
    instruction.flags |= kUploadCreateOnJobThread;
    if (answer[1] != 0)
        instruction.flags |= kUploadSeparateCopy;
    // Here the device needs no fresh IDs: the texture is created under the ID it already has, and
    // FinishCreatedTextures finds nothing to move when that is the recorded one.
    if (answer[0] == 0)
        return;
    // The texture keeps drawing its old textures until the device thread moves the new ones over.
    instruction.textureID = device.CreateTextureID();
    // An ID of 0 means there is no second texture and must stay 0, or a later step would take the
    // fresh ID for a real one.
    if (instruction.secondTextureID != 0)
        instruction.secondTextureID = device.CreateTextureID();
}

TextureUploadInstruction* AsyncUploadTexture::AcquireInstruction()
{
    // Records come from the pool as their last user left them (or zero-filled): made afresh.
    void* record = GetPools().instructions.Pop();
    return new (record) TextureUploadInstruction();
}

// The destructor must run before the push: from then on another thread may pop the same memory and
// construct a new instruction in it.
void AsyncUploadTexture::ReturnInstruction(TextureUploadInstruction* instruction)
{
    instruction->~TextureUploadInstruction();
    GetPools().instructions.Push(instruction);
}

// Lays out the block: file bytes and padding first, then either layout A's images with padding and
// layout B's with padding, or the six reduced cube faces. With no padding, 100 file bytes, 50 for
// A and 27 for B give layoutBOffset 150 and a total of 177, rounded up to 180. It answers false
// for more than 6 images or a total beyond 32 bits.
bool AsyncUploadTexture::ComputeSizes(const TextureUploadInstruction& instruction, uint64_t& readSize, uint64_t& total,
    uint64_t& layoutBOffset)
{
    readSize = instruction.dataSize * uint64_t(instruction.imageCount);
    total = readSize + uint64_t(GetTextureFormatPadding(instruction.format));
    layoutBOffset = 0;
    if (instruction.flags & kUploadNeedsConversion)
    {
        const TextureDataLayout& a = instruction.layoutA;
        const TextureDataLayout& b = instruction.layoutB;
        layoutBOffset = total + a.mipChainSize * uint64_t(std::max(a.imageCount, 0)) +
            uint64_t(GetTextureFormatPadding(a.format));
        total = layoutBOffset + b.mipChainSize * uint64_t(std::max(b.imageCount, 0)) +
            uint64_t(GetTextureFormatPadding(b.format));
    }
    else if (IsCubeWithReduction(instruction))
        total += 6 * ReduceChain(instruction).size;
    // Rounds up to a multiple of 4; a total that already is one stays unchanged.
    total = (total + 3) & ~uint64_t(3);
    return instruction.imageCount <= 6 && total <= std::numeric_limits<uint32_t>::max();
}

// Prepares an instruction, checks it against the stored range and queues the read. An empty handle
// means refusal, with the error logged and the record returned; otherwise the record belongs to
// the callbacks and must not be touched here again.
AsyncUploadHandle AsyncUploadTexture::QueueTextureUpload(Texture& texture, int mipReduction, bool notify)
{
    TextureUploadInstruction* instruction = AcquireInstruction();
    texture.PrepareUploadInstruction(*instruction, mipReduction, notify);
    uint64_t readSize = 0, total = 0, layoutBOffset = 0;
    const StreamingInfo& stream = texture.GetStreamData();
    // The offset and sizes are passed on as 32-bit values, so both limits are tested before the
    // casts below.
    const bool fits = ComputeSizes(*instruction, readSize, total, layoutBOffset) &&
        instruction->fileOffset <= std::numeric_limits<uint32_t>::max();
    // The stored range must hold exactly what the texture's layout reads: a smaller one would read
    // the neighbouring data, a larger one leaves bytes the layout does not describe.
    const uint64_t skipped = instruction->fileOffset - stream.offset;
    // Leading bytes may be skipped, but the read must end exactly where the range ends: for a
    // range of 5000 bytes at offset 1000, a read from 4000 must be 2000 bytes long. If fileOffset
    // lies before the range, the unsigned difference wraps, hence the separate comparison.
    if (!fits || readSize == 0 || instruction->fileOffset < stream.offset || skipped + readSize != stream.size)
    {
        LUDEX_LOG_ERROR_OBJECT(texture.GetInstanceID(),
            "async texture load: the streamed data of %s holds %u bytes where its layout needs %llu; not loaded",
            instruction->textureName.c_str(), stream.size, static_cast<unsigned long long>(skipped + readSize));
        // Preparation may already have taken IDs for job thread creation; they are given back
        // before the record that holds them goes.
        DropCreatedTextures(nullptr, *instruction);
        ReturnInstruction(instruction);
        return AsyncUploadHandle();
    }
    instruction->totalSize = uint32_t(total);
    AsyncUploadCallbacks callbacks{&ProcessCallback, &UploadCallback, instruction};
    // The last size is the working space behind the file bytes, where the jobs write their
    // converted or re-laid images.
    return GetAsyncUploadManager().QueueUploadCommand(instruction->filePath.c_str(), uint32_t(instruction->fileOffset),
        uint32_t(readSize), uint32_t(total - readSize), callbacks);
}

// Queues a command with no file and no bytes, so that the deletion happens in ReleaseCallback with
// the device at hand. The command keeps the handle of the pending upload and is retried until that
// upload completes.
AsyncUploadHandle AsyncUploadTexture::QueueTextureRelease(TextureID textureID, TextureID secondTextureID,
    const AsyncUploadHandle& pending)
{
    TextureReleaseCommand* command = static_cast<TextureReleaseCommand*>(GetPools().releases.Pop());
    command->pending = pending;
    command->textureID = textureID;
    command->secondTextureID = secondTextureID;
    AsyncUploadCallbacks callbacks{nullptr, &ReleaseCallback, command};
    return GetAsyncUploadManager().QueueUploadCommand(nullptr, 0, 0, 0, callbacks);
}

// Detaches a texture that is going away. The lock is the one ProcessCallback holds while
// notifying, so a notification has either finished before this goes on or will find a null
// pointer.
void AsyncUploadTexture::ForgetTexture(const AsyncUploadHandle& pending, const Texture& texture)
{
    TexturePools& pools = GetPools();
    Mutex::AutoLock lock(pools.notifyMutex);
    // The instruction of a completed command may already be back in the pool or serve another
    // texture, so it must not be looked at.
    if (AsyncUploadManager::IsComplete(pending))
        return;
    TextureUploadInstruction* instruction = static_cast<TextureUploadInstruction*>(pending.command->callbacks.userData);
    if (instruction != nullptr && instruction->textureToNotify == &texture)
        instruction->textureToNotify = nullptr;
}

// Runs when the read has ended: notifies the texture, points the layouts into the block and
// schedules the jobs. The answered fence covers all the work scheduled here; an empty one means
// that nothing is left to wait for.
JobFence AsyncUploadTexture::ProcessCallback(int readSucceeded, const AsyncUploadData* data)
{
    TextureUploadInstruction* instruction = static_cast<TextureUploadInstruction*>(data->userData);
    uint64_t readSize = 0, total = 0, layoutBOffset = 0;
    // Repeats the computation made when queueing, before any job changes the instruction, so the
    // offsets match the block that was reserved.
    ComputeSizes(*instruction, readSize, total, layoutBOffset);
    instruction->totalSize = uint32_t(total);
    instruction->data = static_cast<uint8_t*>(data->data);
    {
        // The lock covers only the notification and is released before jobs are scheduled. The
        // texture is told even when the read failed, since the result is checked only afterwards.
        Mutex::AutoLock lock(GetPools().notifyMutex);
        if (instruction->textureToNotify != nullptr)
            instruction->textureToNotify->OnUploadDataArrived();
        // Told once: nothing later reads the texture through the instruction.
        instruction->textureToNotify = nullptr;
    }
    // The upload ends here: temporary IDs are given back, the record is returned, and nothing
    // below may use the instruction.
    if (!readSucceeded || instruction->data == nullptr)
    {
        LUDEX_LOG_ERROR("async texture load: failed to load %s from %s\n", instruction->textureName.c_str(),
            instruction->filePath.c_str());
        DropCreatedTextures(nullptr, *instruction);
        ReturnInstruction(instruction);
        return JobFence();
    }
    if (instruction->flags & kUploadNeedsConversion)
    {
        // These positions must agree with ComputeSizes: layout A follows the file bytes and their
        // padding, layout B begins at the offset computed there.
        instruction->layoutA.data = instruction->data + readSize + GetTextureFormatPadding(instruction->format);
        instruction->layoutB.data = instruction->data + layoutBOffset;
    }
    JobFunc job = nullptr;
    // The order of these tests matters: conversion wins over decrunching, and decrunching over the
    // cube re-layout. With none of them the loaded bytes are uploaded as they are.
    if (instruction->flags & kUploadNeedsConversion)
        job = &ConversionJob;
    // Crunched data goes to the decruncher even for a reduced cubemap: its bytes hold no face
    // chains that a re-layout could copy, and the decruncher re-lays the decrunched faces itself.
    else if (IsCrunchedTextureFormat(instruction->format))
        job = &DoDeCruncherJob;
    else if (IsCubeWithReduction(*instruction))
        job = &CubemapRelayoutJob;
    JobFence fence;
    if (job != nullptr)
        RunUploadJob(fence, job, instruction);
    if (!(instruction->flags & kUploadCreateOnJobThread))
        return fence;
    JobFence created;
    // Creation depends on the first job because it reads the data and sizes that job leaves
    // behind. Its fence alone is enough for the caller, as it cannot finish before the other.
    RunUploadJob(created, &AsyncResourceUploadJob, instruction, fence);
    return created;
}

// Creates the textures from the finished data. A failed item leaves a null entry, which
// FinishCreatedTextures reads as failure, and does not stop the other item.
void AsyncUploadTexture::AsyncResourceUploadJob(void* userData)
{
    TextureUploadInstruction& instruction = *static_cast<TextureUploadInstruction*>(userData);
    TextureUploadItem items[2];
    const int count = GetUploadItems(instruction, items);
    for (int i = 0; i < count; ++i)
    {
        PreparedTextureData* kept = nullptr;
        instruction.createdTextures[i] = CreateTextureOffDeviceThread(items[i], kept);
        instruction.keptData[i] = kept;
        if (instruction.createdTextures[i] == nullptr)
            LUDEX_LOG_ERROR("AsyncResourceUpload failed.");
    }
}

void AsyncUploadTexture::DoDeCruncherJob(void* userData)
{
    TextureUploadInstruction& instruction = *static_cast<TextureUploadInstruction*>(userData);
    const int mips = TexturePackedSettings::MipCount(instruction.packedSettings);
    const int usage = TexturePackedSettings::UsageMode(instruction.packedSettings);
    const bool padded = (instruction.flags & kUploadNeedsConversion) &&
        (usage == 6 || (instruction.flags & kUploadSecondItem)) &&
        (int(instruction.width) < instruction.layoutB.width || int(instruction.height) < instruction.layoutB.height);
    const int skip = MipSkip(instruction.mipReduction, mips, int(instruction.dataWidth), int(instruction.dataHeight),
        padded);
    const bool cube = DimensionOf(instruction) == kTexDimCUBE;
    uint64_t size = instruction.dataSize;
    TextureFormat format = instruction.format;
    // Size and format go in by reference and come back describing the decrunched data, so they are
    // held in locals until success is known.
    instruction.decrunchedData = CrunchDecompress(instruction.data, size, format, mips, int(instruction.width),
        int(instruction.height), cube ? 6 : 1, kMemTempJobAlloc, skip);
    // On failure the instruction keeps its crunched format and a null decrunchedData; FinalUpload
    // recognises that pair and uploads nothing.
    if (instruction.decrunchedData == nullptr)
    {
        LUDEX_LOG_ERROR("DoDeCruncherJob failed.");
        return;
    }
    instruction.dataSize = size;
    instruction.format = format;
    if (cube)
        instruction.faceSize = size / 6;
    // The instruction must now describe the smaller chain: with a skip of 2, a width of 1024 with
    // 11 mips becomes 256 with 9. The lower bound of 1 keeps the short side of a narrow texture
    // from reaching 0.
    if (skip > 0)
    {
        instruction.width = std::max(instruction.width >> skip, 1u);
        instruction.height = std::max(instruction.height >> skip, 1u);
        instruction.dataWidth = std::max(instruction.dataWidth >> skip, 1u);
        instruction.dataHeight = std::max(instruction.dataHeight >> skip, 1u);
        instruction.packedSettings = TexturePackedSettings::WithMipCount(instruction.packedSettings, mips - skip);
        // The decrunched faces already lack the reduced mips: a re-layout must not drop them again.
        instruction.mipReduction = 0;
    }
    // A reduction can still be set here only if no mip was skipped above.
    if (IsCubeWithReduction(instruction))
        CubemapRelayoutJob(&instruction);
}

// Drops the top mips of each cube face by copying the kept tails behind the loaded data. For 16x16
// faces at 4 bytes a pixel with 5 mips, a face has 1364 bytes; with one mip dropped the kept chain
// is 340 bytes, copied from offset 1024 of each face.
void AsyncUploadTexture::CubemapRelayoutJob(void* userData)
{
    TextureUploadInstruction& instruction = *static_cast<TextureUploadInstruction*>(userData);
    const ReducedChain chain = ReduceChain(instruction);
    // The six faces share the loaded data evenly, largest mip first.
    const uint64_t faceSize = instruction.dataSize / 6;
    const uint8_t* source = SourceData(instruction);
    // Only readSize is used from this call. After decrunching it reflects the new data size, which
    // is why the fit is tested against the totalSize recorded before.
    uint64_t readSize = 0, total = 0, unused = 0;
    ComputeSizes(instruction, readSize, total, unused);
    const uint64_t targetOffset = readSize + GetTextureFormatPadding(instruction.format);
    // After decrunching, the data no longer has the size the block was reserved for: the kept faces
    // must still fit behind it, else the data stays as it is (nothing was left to drop then).
    if (chain.size > faceSize || targetOffset + 6 * chain.size > instruction.totalSize)
        return;
    uint8_t* target = instruction.data + targetOffset;
    // The kept mips are the tail of each face's chain.
    for (int face = 0; face < 6; ++face)
        std::memcpy(target + uint64_t(face) * chain.size, source + uint64_t(face) * faceSize + (faceSize - chain.size),
            size_t(chain.size));
    instruction.dataSize = 6 * chain.size;
    instruction.faceSize = chain.size;
    instruction.width = uint32_t(chain.width);
    instruction.height = uint32_t(chain.height);
    instruction.packedSettings = TexturePackedSettings::WithMipCount(instruction.packedSettings, chain.mipCount);
    instruction.mipReduction = 0;
    // Freed only after the copy, because the source may have been this buffer. With it gone,
    // SourceData answers the new faces through data.
    FreeDecrunched(instruction);
    instruction.data = target;
}

// Fills the layouts that GetUploadItems later turns into items. With usage mode 6 only layout B is
// written and uploaded; otherwise both are written, and layout B's mip count drives the loop for
// the two of them.
void AsyncUploadTexture::ConversionJob(void* userData)
{
    TextureUploadInstruction& instruction = *static_cast<TextureUploadInstruction*>(userData);
    const TextureDataSource source = SourceOf(instruction);
    const bool scaled = TexturePackedSettings::UsageMode(instruction.packedSettings) != 6;
    for (int image = 0; image < source.imageCount; ++image)
        for (int mip = 0; mip < instruction.layoutB.mipCount; ++mip)
        {
            if (scaled)
                ExtractMipImageIntoLayout(source, instruction.layoutA, image, mip, false, true);
            ExtractMipImageIntoLayout(source, instruction.layoutB, image, mip, true, false);
        }
}

// Turns the instruction into one or two uploads and answers how many; the array must have room for
// two. Call it only after the data jobs are done, as it takes sizes, format and pointers as they
// stand. Job thread creation and the device thread both use it, so item indexes mean the same
// texture in each.
int AsyncUploadTexture::GetUploadItems(const TextureUploadInstruction& instruction, TextureUploadItem* items)
{
    const int usage = TexturePackedSettings::UsageMode(instruction.packedSettings);
    auto fill = [&](TextureUploadItem& item, TextureID id, const uint8_t* data, uint64_t size, int width, int height,
                    int mips, TextureFormat format) {
        // Starts from a fresh item so that no padded mark from earlier use of the array survives;
        // the callers set it afterwards.
        item = TextureUploadItem();
        item.textureID = id;
        item.data = data;
        item.dataSize = size;
        item.width = width;
        item.height = height;
        item.mipCount = mips;
        item.format = format;
        item.forcedFallbackFormat = instruction.forcedFallbackFormat;
        item.usageMode = usage;
        item.colorSpace = instruction.flags & kUploadColorSpaceMask;
        item.mipLimit = Texture::GetMasterTextureLimit();
        item.downscaleFallback = (instruction.flags & kUploadDownscaleFallback) != 0;
        item.keepForSeparateCopy = (instruction.flags & kUploadSeparateCopy) != 0;
    };
    auto fromLayout = [&](TextureUploadItem& item, TextureID id, const TextureDataLayout& layout) {
        fill(item, id, layout.data, layout.mipChainSize * uint64_t(std::max(layout.imageCount, 1)), layout.width,
            layout.height, layout.mipCount, layout.format);
    };
    const bool second = (instruction.flags & kUploadSecondItem) != 0;
    if (instruction.flags & kUploadNeedsConversion)
    {
        const TextureDataLayout& b = instruction.layoutB;
        // The stored image does not fill the layout, for example 100 pixels of width in a 128 wide
        // layout, so the item is marked as padded.
        const bool smaller = int(instruction.dataWidth) < b.width || int(instruction.dataHeight) < b.height;
        if (usage == 6)
        {
            fromLayout(items[0], instruction.textureID, b);
            items[0].padded = smaller;
            return 1;
        }
        // Here the main texture gets layout A and the second one, if wanted, layout B; with usage
        // mode 6 the main texture gets B.
        fromLayout(items[0], instruction.textureID, instruction.layoutA);
        if (!second)
            return 1;
        fromLayout(items[1], instruction.secondTextureID, b);
        items[1].padded = smaller;
        return 2;
    }
    const int mips = TexturePackedSettings::MipCount(instruction.packedSettings);
    const uint64_t size = instruction.dataSize * uint64_t(std::max(instruction.imageCount, 1u));
    fill(items[0], instruction.textureID, SourceData(instruction), size, int(instruction.width),
        int(instruction.height), mips, instruction.format);
    if (!second)
        return 1;
    // Without conversion both textures receive the same bytes and differ only in their ID.
    items[1] = items[0];
    items[1].textureID = instruction.secondTextureID;
    return 2;
}

// Last stage of an upload, called again until it answers finished. Without a device it only frees
// what the instruction holds. The record is returned on the finishing call alone, since the
// earlier answers need it for the next call.
int32_t AsyncUploadTexture::UploadCallback(GfxDevice* device, const AsyncUploadData* data)
{
    TextureUploadInstruction* instruction = static_cast<TextureUploadInstruction*>(data->userData);
    const uint8_t separateCopy = kUploadCreateOnJobThread | kUploadSeparateCopy;
    // Both bits are needed: a separate copy makes sense only for textures created on a job thread.
    if (device != nullptr && (instruction->flags & separateCopy) == separateCopy)
    {
        const int32_t status = CopyCreatedTextures(*device, *instruction);
        if (status != kAsyncUploadFinished)
            return status;
    }
    if (device != nullptr)
        FinalUpload(*device, *instruction);
    else
    {
        DropCreatedTextures(nullptr, *instruction);
        FreeDecrunched(*instruction);
    }
    ReturnInstruction(instruction);
    return kAsyncUploadFinished;
}

namespace
{
    void RunTextureCopyJob(void* userData)
    {
        TextureUploadInstruction& instruction = *static_cast<TextureUploadInstruction*>(userData);
        // The index stays put while this job runs, because CopyCreatedTextures advances it only
        // after waiting for the job's fence.
        const int item = instruction.stepIndex;
        RunTextureCopy(static_cast<AsyncTextureCopyHandle*>(instruction.copyHandles[item]),
            instruction.createdTextures[item]);
    }
}

// Copies the kept data of the created textures one item at a time, with stepIndex and copyHandles
// carrying the progress between calls. With two items, the call that completes the first answers
// call again with stepIndex 1, and a later one moves it to 2 and answers finished.
int32_t AsyncUploadTexture::CopyCreatedTextures(GfxDevice& device, TextureUploadInstruction& instruction)
{
    TextureUploadItem items[2];
    const int count = GetUploadItems(instruction, items);
    while (instruction.stepIndex < count)
    {
        const int item = instruction.stepIndex;
        PreparedTextureData* kept = static_cast<PreparedTextureData*>(instruction.keptData[item]);
        AsyncTextureCopyHandle* handle = static_cast<AsyncTextureCopyHandle*>(instruction.copyHandles[item]);
        // An item whose creation failed, or that kept no data, needs no copy and is passed over.
        if (instruction.createdTextures[item] != nullptr && kept != nullptr)
        {
            if (handle == nullptr)
            {
                BeginTextureCopy(device, instruction.createdTextures[item], kept, handle);
                // The copy could not begin yet; nothing has been stored, so the next update tries
                // again from the same point.
                if (handle == nullptr)
                    return kAsyncUploadNextUpdate;
                // Stored before the job starts, because the job fetches its handle from the
                // instruction and not from this local.
                instruction.copyHandles[item] = handle;
                RunUploadJob(handle->fence, &RunTextureCopyJob, &instruction);
            }
            // Polls instead of blocking, so a long copy does not hold up the device thread.
            if (!IsFenceDone(handle->fence))
                return kAsyncUploadNextUpdate;
            SyncFence(handle->fence);
            EndTextureCopy(device, kept, handle);
            // Cleared so that DropCreatedTextures does not end the same copy twice.
            instruction.keptData[item] = instruction.copyHandles[item] = nullptr;
        }
        ++instruction.stepIndex;
        if (instruction.stepIndex < count)
            return kAsyncUploadCallAgain;
    }
    return kAsyncUploadFinished;
}

// Puts the finished data or the created textures under the texture's IDs, then frees the
// decrunched copy, which the upload may still have been reading until then.
bool AsyncUploadTexture::FinalUpload(GfxDevice& device, TextureUploadInstruction& instruction)
{
    const TextureSettings settings = SettingsOf(instruction);
    const bool crunchFailed = IsCrunchedTextureFormat(instruction.format) && instruction.decrunchedData == nullptr &&
        !(instruction.flags & kUploadNeedsConversion);
    // Crunched bytes that did not decrunch are dropped: the device cannot read them.
    bool ok = false;
    // Job-made textures need no check for failed decrunching here: success is judged by whether a
    // texture was created.
    if (instruction.flags & kUploadCreateOnJobThread)
        ok = FinishCreatedTextures(device, instruction, settings);
    else
        ok = !crunchFailed && UploadByDimension(device, instruction, settings);
    FreeDecrunched(instruction);
    if (!ok)
        LUDEX_LOG_ERROR("AsyncResourceUpload failed.");
    // Comes last because FinishCreatedTextures may have changed the ID; a name set earlier would
    // go to the temporary one.
    if (!instruction.textureName.empty())
        device.SetTextureName(instruction.textureID, instruction.textureName.c_str());
    return ok;
}

// Deletes the textures of a release command once its pending upload has completed; until then the
// command is kept and asked again, so the upload cannot write to an ID that was already given
// back.
int32_t AsyncUploadTexture::ReleaseCallback(GfxDevice* device, const AsyncUploadData* data)
{
    TextureReleaseCommand* command = static_cast<TextureReleaseCommand*>(data->userData);
    if (!AsyncUploadManager::IsComplete(command->pending))
        return kAsyncUploadNextUpdate;
    // The IDs were kept from reuse until now: a texture made meanwhile cannot receive them.
    if (device != nullptr)
        for (TextureID id : {command->textureID, command->secondTextureID})
            if (id != 0)
            {
                // The texture is deleted before its ID is freed, because a freed ID can be handed
                // out again at once.
                device->DeleteTexture(id);
                device->FreeTextureID(id);
            }
    // The command goes back to the pool without a device too, in which case the IDs are left
    // alone.
    GetPools().releases.Push(command);
    return kAsyncUploadFinished;
}
