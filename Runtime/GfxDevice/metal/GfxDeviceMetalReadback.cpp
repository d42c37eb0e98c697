// Asynchronous readback on the Metal device: a blit copies the buffer range or texture region into
// a shared staging buffer, the command buffer is committed at once, and its completion converts the
// staged bytes into the caller's memory. The completion runs on the GPU timeline's thread, so it publishes through
// a state of its own that the record shares; the device's polls move that into the record's status
// on the device's thread. A deleted record cancels a completion still to come.
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <sched.h>
#include <vector>

#include "Runtime/GfxDevice/AsyncReadbackDesc.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
    // A waiting poll gives the GPU this long before the request is failed.
    constexpr std::chrono::seconds kMetalReadbackWaitLimit(5);

    // Shared by the record and the completion handler, so it lives until both have let go and a
    // late handler never reaches into a deleted record.
    struct MetalReadbackCompletion
    {
        // Held by the handler for the whole conversion. Cancelling therefore waits for a
        // conversion in progress, and once it returns the caller's memory is no longer written.
        Mutex mutex;
        bool cancelled = false;  // under the mutex
        // Atomic so that a poll can read it without the mutex, and so without blocking behind a
        // long conversion.
        std::atomic<int32_t> status{GfxAsyncReadbackData::kStatusNotStarted};
    };

    struct AsyncReadbackDataMetal : GfxAsyncReadbackData
    {
        // Null until a submission has encoded its copy; polls and cancellation both test for that.
        std::shared_ptr<MetalReadbackCompletion> completion;
    };

    void CancelMetalReadback(AsyncReadbackDataMetal& metal)
    {
        if (!metal.completion)
            return;
        Mutex::AutoLock lock(metal.completion->mutex);
        metal.completion->cancelled = true;
    }

    // Gives ValidateReadbackDesc its slice limit. A 3D texture counts its depth, so one 32 deep
    // has 32 slices, and an array length of 0 is treated as 1.
    uint64_t MetalReadbackSliceCount(const mtl::Texture& texture, uint32_t kind)
    {
        if (kind == kAsyncReadbackSource3D)
            return texture.depth() * std::max<uint64_t>(texture.arrayLength(), 1);
        if (texture.textureType() == mtl::kTextureType2DArray || texture.textureType() == 1)
            return std::max<uint64_t>(texture.arrayLength(), 1);
        return texture.textureType() == mtl::kTextureTypeCube ? 6 : 1;
    }
}

GfxAsyncReadbackData* GfxDeviceMetalBase::CreateAsyncReadbackData()
{
    return LUDEX_NEW(AsyncReadbackDataMetal, kMemGfxDevice)();
}

// Cancels before freeing, so a handler still to come finds the flag and leaves the destination
// alone. The caller's pointer is cleared, and a null one is accepted.
void GfxDeviceMetalBase::DeleteAsyncReadbackData(GfxAsyncReadbackData*& data)
{
    AsyncReadbackDataMetal* metal = static_cast<AsyncReadbackDataMetal*>(data);
    if (metal != nullptr)
        CancelMetalReadback(*metal);
    LUDEX_DELETE(metal, kMemGfxDevice);
    data = nullptr;
}

namespace
{
    struct MetalStagedReadback
    {
        mtl::Ref<mtl::Buffer> staging;
        std::shared_ptr<MetalReadbackCompletion> completion;
    };

    // The completion of a staged copy: the conversion runs unless the record was deleted.
    template<typename Convert>
    void AddMetalReadbackCompletion(MetalContext& context, AsyncReadbackDataMetal& metal,
        const mtl::Ref<mtl::Buffer>& staging, Convert convert)
    {
        mtl::Ref<mtl::CommandBuffer> commandBuffer = context.GetCommandBuffer(false);
        // Each submission gets a new state. A cancelled older handler keeps its own and cannot
        // publish into this request.
        std::shared_ptr<MetalReadbackCompletion> completion = std::make_shared<MetalReadbackCompletion>();
        // Relaxed is enough, because no other thread can see the state before the handler is added
        // and committed.
        completion->status.store(GfxAsyncReadbackData::kStatusInFlight, std::memory_order_relaxed);
        metal.completion = completion;
        // Must be added before the commit, as Metal takes no handlers afterwards. Capturing by
        // value keeps the staging buffer and the state alive until the GPU is finished.
        commandBuffer->addCompletedHandler([staging, completion, convert](mtl::CommandBuffer&) {
            Mutex::AutoLock lock(completion->mutex);
            if (completion->cancelled)
                return;
            const bool converted = convert(static_cast<const uint8_t*>(staging->contents()));
            // The release store pairs with the acquire loads in UpdateAsyncReadback: a thread that
            // sees kStatusDone also sees the converted bytes. A failed conversion is reported as
            // kStatusNotStarted.
            completion->status.store(
                converted ? GfxAsyncReadbackData::kStatusDone : GfxAsyncReadbackData::kStatusNotStarted,
                std::memory_order_release);
        });
        metal.status = GfxAsyncReadbackData::kStatusInFlight;
        // Committed now, so the copy does not wait for the end of the frame.
        context.Commit(0);
    }
}

// Private storage cannot be filled by the CPU, so with that option the data is ignored and the
// caller has to upload it. Without a device the result is an empty Ref, which callers test.
mtl::Ref<mtl::Buffer> NewMetalBuffer(const void* data, uint64_t length, uint64_t options)
{
    GfxDeviceMetal* device = GetMetalGfxDevice();
    if (device == nullptr)
        return mtl::Ref<mtl::Buffer>();
    if (data == nullptr || (options & mtl::kResourceStorageModePrivate) != 0)
        return device->GetMetalDevice().newBufferWithLength(length, options);
    return device->GetMetalDevice().newBufferWithBytes(data, length, options);
}

void GfxDeviceMetalBase::SubmitBufferReadback(GfxAsyncReadbackData& data, const AsyncReadbackDesc& desc)
{
    GfxDeviceMetal* device = GetMetalGfxDevice();
    if (device == nullptr)
        return;
    auto found = device->GetComputeBuffers().find(desc.sourceID);
    if (found == device->GetComputeBuffers().end() || found->second->GetNativeBuffer() == nullptr)
        return;
    BufferMetal& buffer = *found->second;
    // The readable length: the region past the hidden header.
    const MetalScratchAllocation& region = buffer.GetRegion();
    // Guards the unsigned subtraction: a 1024-byte region with a 16-byte header leaves 1008, and a
    // region no larger than its header leaves 0.
    const uint64_t length = region.size > buffer.GetHeaderSize() ? region.size - buffer.GetHeaderSize() : 0;
    // A buffer is checked as a single row of bytes with one slice and one mip. The length is
    // capped first, since casting a larger one to 32 bits would keep just its low part.
    if (!ValidateReadbackDesc(desc, uint32_t(std::min<uint64_t>(length, UINT32_MAX)), 1, 1, 1))
        return;
    mtl::Ref<mtl::Buffer> staging = NewMetalBuffer(nullptr, desc.width, mtl::kResourceStorageModeShared);
    if (!staging)
        return;
    MetalContext& context = GetContext();
    // The bytes start after the buffer's header, in its own region of the Metal buffer.
    const uint64_t source = buffer.GetHeaderSize() + region.offset + desc.x;
    // With a 16-byte header, a region offset of 256 and desc.x of 32, the copy starts at byte 304.
    context.GetBlitEncoder()->copyFromBuffer(region.buffer, source, staging, 0, desc.width);
    context.EndBlitEncoder();
    // The descriptor is copied into the handler, but its destination pointer is not owned: that
    // memory must stay valid until the request has finished or been cancelled.
    AddMetalReadbackCompletion(context, static_cast<AsyncReadbackDataMetal&>(data), staging,
        [desc](const uint8_t* bytes) {
            std::memcpy(desc.destination, bytes, desc.width);
            return true;
        });
}

void GfxDeviceMetalBase::SubmitAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackDesc& desc)
{
    if (data == nullptr)
        return;
    AsyncReadbackDataMetal& metal = *static_cast<AsyncReadbackDataMetal*>(data);
    // Reusing a record drops its earlier request first, so two completions cannot both write for
    // it.
    CancelMetalReadback(metal);
    metal.completion = nullptr;
    // The blit encoder below cannot open while a render encoder is active.
    EndCurrentRenderPass(false);
    if (desc.sourceKind == kAsyncReadbackSourceBuffer)
    {
        SubmitBufferReadback(metal, desc);
        return;
    }
    if (desc.sourceKind < kAsyncReadbackSource2D || desc.sourceKind > kAsyncReadbackSourceCubeArray)
    {
        metal.status = GfxAsyncReadbackData::kStatusNotStarted;
        return;
    }
    MetalTextureEntry* entry = FindMetalTextureEntry(desc.sourceID);
    if (entry == nullptr || !entry->texture)
        return;
    const mtl::Ref<mtl::Texture> texture = entry->texture;
    if (!ValidateReadbackDesc(desc, uint32_t(texture->width()), uint32_t(texture->height()),
            uint32_t(MetalReadbackSliceCount(*texture.get(), desc.sourceKind)), uint32_t(texture->mipmapLevelCount())))
        return;
    const GraphicsFormat sourceFormat = GetGraphicsFormatForMetal(texture->pixelFormat());
    const int32_t from = GetTextureFormat(sourceFormat);
    const int32_t into = GetTextureFormat(GraphicsFormat(desc.destinationFormat));
    // The staged row uses the texture's native pixel size, while intoRowBytes follows the
    // requested format, so the two layouts can differ in stride.
    const int64_t rowBytes = int64_t(mtl::PixelFormatBytes(texture->pixelFormat(), nullptr)) * desc.width;
    const int64_t intoRowBytes = GetRowSizeFromWidthAndFormat(int32_t(desc.width), into);
    if (from == 0 || rowBytes <= 0 || intoRowBytes <= 0)
        return;
    const uint64_t imageBytes = uint64_t(rowBytes) * desc.height;
    // Slices are staged back to back. For 64x64 pixels of 4 bytes, one image is 16384 bytes and
    // three slices need 49152.
    mtl::Ref<mtl::Buffer> staging = NewMetalBuffer(nullptr, imageBytes * desc.depth, mtl::kResourceStorageModeShared);
    if (!staging)
        return;
    mtl::Region region;
    region.x = desc.x;
    region.y = desc.y;
    region.width = desc.width;
    region.height = desc.height;
    MetalContext& context = GetContext();
    mtl::Ref<mtl::BlitCommandEncoder> blit = context.GetBlitEncoder();
    // A volume is copied by one command, with its z range in the region. Array slices and cube
    // faces are separate images in Metal, so each needs its own copy, placed i * imageBytes into
    // the staging buffer.
    if (desc.sourceKind == kAsyncReadbackSource3D)
    {
        region.z = desc.z;
        region.depth = desc.depth;
        blit->copyFromTextureToBuffer(texture, 0, desc.mipIndex, region, staging, 0, uint64_t(rowBytes), imageBytes);
    }
    else
    {
        for (uint32_t i = 0; i < desc.depth; ++i)
            blit->copyFromTextureToBuffer(texture, desc.z + i, desc.mipIndex, region, staging, i * imageBytes,
                uint64_t(rowBytes), imageBytes);
    }
    context.EndBlitEncoder();
    // Everything is captured by value, as this runs after the submitting call has returned.
    AddMetalReadbackCompletion(context, metal, staging,
        [desc, from, into, rowBytes, intoRowBytes, imageBytes](const uint8_t* bytes) {
            uint8_t* destination = static_cast<uint8_t*>(desc.destination);
            for (uint32_t i = 0; i < desc.depth; ++i)
            {
                const ImageReference source(int32_t(desc.width), int32_t(desc.height), int32_t(rowBytes), from,
                    const_cast<uint8_t*>(bytes) + i * imageBytes);
                // Target images are packed by their own row size. Going from 4 to 8 bytes per
                // pixel at 64x64, slice 1 is read at 16384 and written at 32768.
                const ImageReference target(int32_t(desc.width), int32_t(desc.height), int32_t(intoRowBytes), into,
                    destination + uint64_t(i) * desc.height * uint64_t(intoRowBytes));
                // The first failure fails the whole request, though slices before it have already
                // been written.
                if (!ConvertImage(source, target))
                    return false;
            }
            return true;
        });
}

// Without wait this is a single look at the shared status; with it, the loop runs until the status
// changes or the limit passes. Once a final status is stored, later calls return at the first
// test.
void GfxDeviceMetalBase::UpdateAsyncReadback(GfxAsyncReadbackData* data, bool wait)
{
    if (data == nullptr || data->status != GfxAsyncReadbackData::kStatusInFlight)
        return;
    AsyncReadbackDataMetal& metal = *static_cast<AsyncReadbackDataMetal*>(data);
    if (!metal.completion)
        return;
    std::atomic<int32_t>& completed = metal.completion->status;
    int32_t status = completed.load(std::memory_order_acquire);
    const auto limit = std::chrono::steady_clock::now() + kMetalReadbackWaitLimit;
    while (wait && status == GfxAsyncReadbackData::kStatusInFlight)
    {
        // If the handler is converting at this moment, the cancel waits for it to finish, and the
        // request is still reported as failed.
        if (std::chrono::steady_clock::now() > limit)
        {
            // Failed: a completion still to come is dropped.
            CancelMetalReadback(metal);
            status = GfxAsyncReadbackData::kStatusNotStarted;
            break;
        }
        // Gives up the rest of the time slice, so the thread that runs the completion can get the
        // core.
        sched_yield();
        status = completed.load(std::memory_order_acquire);
    }
    metal.status = status;
}
