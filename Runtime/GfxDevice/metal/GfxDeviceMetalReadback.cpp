// Asynchronous readback on the Metal device: the region is copied into a staging copy when the
// request is encoded (as the stand-in's blits copy), and the command buffer's completion converts it
// into the caller's memory. The completion runs on the GPU timeline's thread, so it publishes through
// a state of its own that the record shares; the device's polls move that into the record's status
// on the device's thread. A deleted record cancels a completion still to come.
#include <atomic>
#include <chrono>
#include <memory>
#include <sched.h>
#include <vector>

#include "Runtime/GfxDevice/AsyncReadbackDesc.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
    // A waiting poll gives the GPU this long before the request is failed.
    constexpr std::chrono::seconds kMetalReadbackWaitLimit(5);

    struct MetalReadbackCompletion
    {
        Mutex mutex;
        bool cancelled = false;  // under the mutex
        std::atomic<int32_t> status{GfxAsyncReadbackData::kStatusNotStarted};
    };

    struct AsyncReadbackDataMetal : GfxAsyncReadbackData
    {
        std::shared_ptr<MetalReadbackCompletion> completion;
    };

    void CancelMetalReadback(AsyncReadbackDataMetal& metal)
    {
        if (!metal.completion)
            return;
        Mutex::AutoLock lock(metal.completion->mutex);
        metal.completion->cancelled = true;
    }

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

void GfxDeviceMetalBase::DeleteAsyncReadbackData(GfxAsyncReadbackData*& data)
{
    AsyncReadbackDataMetal* metal = static_cast<AsyncReadbackDataMetal*>(data);
    if (metal != nullptr)
        CancelMetalReadback(*metal);
    LUDEX_DELETE(metal, kMemGfxDevice);
    data = nullptr;
}

void GfxDeviceMetalBase::SubmitAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackDesc& desc)
{
    if (data == nullptr)
        return;
    AsyncReadbackDataMetal& metal = *static_cast<AsyncReadbackDataMetal*>(data);
    CancelMetalReadback(metal);
    metal.completion = nullptr;
    EndCurrentRenderPass(false);
    if (desc.sourceKind < kAsyncReadbackSource2D || desc.sourceKind > kAsyncReadbackSourceCubeArray)
    {
        metal.status = GfxAsyncReadbackData::kStatusNotStarted;
        return;
    }
    MetalTextureEntry* entry = FindMetalTextureEntry(desc.sourceID);
    if (entry == nullptr || !entry->texture)
        return;
    mtl::Texture& texture = *entry->texture.get();
    if (!ValidateReadbackDesc(desc, uint32_t(texture.width()), uint32_t(texture.height()),
            uint32_t(MetalReadbackSliceCount(texture, desc.sourceKind)), uint32_t(texture.mipmapLevelCount())))
        return;
    const GraphicsFormat sourceFormat = GetGraphicsFormatForMetal(texture.pixelFormat());
    const int32_t from = GetTextureFormat(sourceFormat);
    const int32_t into = GetTextureFormat(GraphicsFormat(desc.destinationFormat));
    const int64_t rowBytes = int64_t(mtl::PixelFormatBytes(texture.pixelFormat(), nullptr)) * desc.width;
    const int64_t intoRowBytes = GetRowSizeFromWidthAndFormat(int32_t(desc.width), into);
    if (from == 0 || rowBytes <= 0 || intoRowBytes <= 0)
        return;
    const uint64_t imageBytes = uint64_t(rowBytes) * desc.height;
    std::shared_ptr<std::vector<uint8_t>> staging = std::make_shared<std::vector<uint8_t>>(imageBytes * desc.depth);
    mtl::Region region;
    region.x = desc.x;
    region.y = desc.y;
    region.width = desc.width;
    region.height = desc.height;
    if (desc.sourceKind == kAsyncReadbackSource3D)
    {
        region.z = desc.z;
        region.depth = desc.depth;
        texture.getBytes(staging->data(), uint64_t(rowBytes), imageBytes, region, desc.mipIndex, 0);
    }
    else
    {
        for (uint32_t i = 0; i < desc.depth; ++i)
            texture.getBytes(staging->data() + i * imageBytes, uint64_t(rowBytes), imageBytes, region, desc.mipIndex,
                desc.z + i);
    }
    MetalContext& context = GetContext();
    context.GetBlitEncoder();
    context.EndBlitEncoder();
    mtl::Ref<mtl::CommandBuffer> commandBuffer = context.GetCommandBuffer(true);
    std::shared_ptr<MetalReadbackCompletion> completion = std::make_shared<MetalReadbackCompletion>();
    completion->status.store(GfxAsyncReadbackData::kStatusInFlight, std::memory_order_relaxed);
    metal.completion = completion;
    commandBuffer->addCompletedHandler(
        [staging, desc, from, into, rowBytes, intoRowBytes, imageBytes, completion](mtl::CommandBuffer&) {
            Mutex::AutoLock lock(completion->mutex);
            if (completion->cancelled)
                return;
            uint8_t* destination = static_cast<uint8_t*>(desc.destination);
            bool converted = true;
            for (uint32_t i = 0; i < desc.depth && converted; ++i)
            {
                const ImageReference source(int32_t(desc.width), int32_t(desc.height), int32_t(rowBytes), from,
                    staging->data() + i * imageBytes);
                const ImageReference target(int32_t(desc.width), int32_t(desc.height), int32_t(intoRowBytes), into,
                    destination + uint64_t(i) * desc.height * uint64_t(intoRowBytes));
                converted = ConvertImage(source, target);
            }
            completion->status.store(
                converted ? GfxAsyncReadbackData::kStatusDone : GfxAsyncReadbackData::kStatusNotStarted,
                std::memory_order_release);
        });
    metal.status = GfxAsyncReadbackData::kStatusInFlight;
    context.Commit(0);
}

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
        if (std::chrono::steady_clock::now() > limit)
        {
            // Failed: a completion still to come is dropped.
            CancelMetalReadback(metal);
            status = GfxAsyncReadbackData::kStatusNotStarted;
            break;
        }
        sched_yield();
        status = completed.load(std::memory_order_acquire);
    }
    metal.status = status;
}
