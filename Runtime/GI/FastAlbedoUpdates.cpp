/*
 * Produces a system's albedo and emission by rendering its renderers at double size, reducing the
 * images into texture data and building the kit buffers from that. RenderSystemAlbedo does all of
 * this at once when synchronous. When asynchronous it starts the readbacks and returns, and
 * FinishGPUAlbedoReadback later reduces them; both routes end in InitialiseBuffers. The
 * RadiosityData buffers are shared by all the steps and must exist beforehand. SetEmissionColor
 * bypasses rendering and rebuilds just the emissive buffer.
 */
#include "Runtime/GI/FastAlbedoUpdates.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GIUtilities.h"
#include "Runtime/GI/RadiosityData.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Renderer.h"

namespace
{
    const char* const kFastAlbedoSource = "Runtime/GI/FastAlbedoUpdates";
    // Bytes per texel of RGBA8 albedo and, below, of RGBA half-float emission: four channels of
    // one and of two bytes.
    constexpr int32_t kSystemAlbedoTexelBytes = 4;
    constexpr int32_t kSystemEmissionTexelBytes = 8;

    // Tested before any work because the passes write to these pointers without further checks.
    // The emission side is required even for an albedo-only update, which still clears the
    // emissive texture data.
    bool HasAllAlbedoBuffers(RadiosityData& data)
    {
        return data.GetAlbedoTextureData() != nullptr && data.GetEmissiveTextureData() != nullptr &&
            data.GetAlbedoBuffer() != nullptr && data.GetEmissiveBuffer() != nullptr &&
            data.GetDynamicMaterialWorkspace() != nullptr && data.m_MaterialData != nullptr;
    }

    // The chart mask fits only an image of its own size; another is reduced without one.
    const int32_t* const* AlbedoChartMaskFor(const RadiosityData& data, int32_t width, int32_t height)
    {
        // Callers pass the doubled render size, so for a 64 x 32 output the mask must be 128 x 64.
        // The result points at the mask's own data member and is valid only while that mask
        // exists.
        const ChartMask* mask = data.m_ChartMask;
        if (mask == nullptr || mask->data == nullptr || mask->width != width || mask->height != height)
            return nullptr;
        return &mask->data;
    }

    void ReleaseAlbedoTarget(RenderTexture*& texture)
    {
        if (texture != nullptr)
            if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
                manager->ReleaseTempBuffer(texture);
        texture = nullptr;
    }

    void DeleteAlbedoReadback(AsyncReadbackRequest*& readback)
    {
        LUDEX_DELETE(readback, kMemGI);
        readback = nullptr;
    }

    // Renders one pass at 2w x 2h and reduces it into the texture data.
    bool RenderSystemPass(bool emissionPass, RadiosityData& data, const dynamic_array<AlbedoRenderItem>& items,
        int32_t width, int32_t height)
    {
        const int32_t texelBytes = emissionPass ? kSystemEmissionTexelBytes : kSystemAlbedoTexelBytes;
        // Sized for the reduced image: 64 x 32 emission needs 64 * 32 * 8 = 16384 bytes. The pass
        // writes to scratch memory, so a failed render leaves the previous texture data intact.
        const size_t bytes = size_t(width) * size_t(height) * size_t(texelBytes);
        void* scratch = LUDEX_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16);
        if (scratch == nullptr)
            return false;
        auto* output = static_cast<uint8_t*>(scratch);
        const int32_t* const* mask = AlbedoChartMaskFor(data, width * 2, height * 2);
        const bool rendered = emissionPass
            ? AlbedoRenderer::RenderEmission(width * 2, height * 2, items, output, 1, 1, kAlbedoRenderRealtimeEmission,
                  true, mask)
            : AlbedoRenderer::RenderAlbedo(width * 2, height * 2, items, output, 1, 1, kAlbedoRenderAlbedo, true, mask);
        if (rendered)
            std::memcpy(emissionPass ? data.GetEmissiveTextureData() : data.GetAlbedoTextureData(), output, bytes);
        LUDEX_FREE(kMemTempAlloc, scratch);
        return rendered;
    }

    // A completed readback of 2w x 2h texels, copied (the reduction works in place) and reduced.
    bool FinishAlbedoReadbackPass(bool emissionPass, RadiosityData& data, AsyncReadbackRequest& readback, int32_t width,
        int32_t height)
    {
        const int32_t format = emissionPass ? kTexFormatRGBAHalf : kTexFormatRGBA32;
        const int32_t texelBytes = emissionPass ? kSystemEmissionTexelBytes : kSystemAlbedoTexelBytes;
        // Sized for the unreduced image: 64 x 32 albedo gives 128 * 64 * 4 = 32768 bytes. Widening
        // before multiplying keeps the product from overflowing 32 bits; a null or shorter
        // readback is rejected before any row is read.
        const uint64_t bytes = uint64_t(width) * 2 * uint64_t(height) * 2 * uint64_t(texelBytes);
        if (readback.GetData() == nullptr || readback.GetCapacity() < bytes)
            return false;
        Image copy(width * 2, height * 2, format, kMemTempAlloc);
        if (copy.image == nullptr)
            return false;
        const ImageReference source(width * 2, height * 2, width * 2 * texelBytes, format,
            const_cast<uint8_t*>(readback.GetData()));
        // The readback is tightly packed while the image may pad its rows, so the copy goes row by
        // row.
        for (int32_t y = 0; y < source.height; ++y)
            std::memcpy(copy.GetRow(y), source.GetRow(y), size_t(source.rowBytes));
        const int32_t* const* mask = AlbedoChartMaskFor(data, width * 2, height * 2);
        if (emissionPass)
            AlbedoRenderer::FinishEmission(copy, data.GetEmissiveTextureData(), 1, 1, true, mask);
        else
            AlbedoRenderer::FinishAlbedo(copy, data.GetAlbedoTextureData(), 1, 1, true, mask);
        return true;
    }

    // Starts one pass into its readback, prepared for 2w x 2h texels.
    bool StartAlbedoReadbackPass(bool emissionPass, const dynamic_array<AlbedoRenderItem>& items, int32_t width,
        int32_t height, GPUAlbedoRequest& request)
    {
        AsyncReadbackRequest* readback = emissionPass ? request.emission : request.albedo;
        if (readback == nullptr)
            return false;
        const int32_t texelBytes = emissionPass ? kSystemEmissionTexelBytes : kSystemAlbedoTexelBytes;
        // Room for the whole 2w x 2h image has to be in place before the render is started;
        // FinishAlbedoReadbackPass checks for the same size.
        readback->Init(uint64_t(width) * 2 * uint64_t(height) * 2 * uint64_t(texelBytes), false);
        // One target field: the albedo pass's readback was taken at submission, so its target goes
        // back to the pool before the emission pass takes another.
        ReleaseAlbedoTarget(request.renderTexture);
        const bool started = emissionPass
            ? AlbedoRenderer::RenderEmissionAsync(width * 2, height * 2, items, request, kAlbedoRenderRealtimeEmission)
            : AlbedoRenderer::RenderAlbedoAsync(width * 2, height * 2, items, request, kAlbedoRenderAlbedo);
        if (!started)
            readback->Reset();
        return started;
    }
}

void GPUAlbedoRequest::Release()
{
    ReleaseAlbedoTarget(renderTexture);
    DeleteAlbedoReadback(albedo);
    DeleteAlbedoReadback(emission);
}

bool FastAlbedoUpdates::BuildRenderList(const Hash128& systemGUID, const EnlightenSceneMapping& mapping,
    dynamic_array<AlbedoRenderItem>& outItems)
{
    // Emptied first, so a system that is not found leaves no items from an earlier call.
    outItems.clear();
    const int systemIndex = mapping.FindSystemIndex(systemGUID);
    if (systemIndex < 0)
        return false;
    const EnlightenRendererInformation* records = mapping.GetRenderersInSystem(systemIndex);
    const int count = mapping.GetRendererCountInSystem(systemIndex);
    for (int i = 0; records != nullptr && i < count; ++i)
    {
        const EnlightenRendererInformation& record = records[i];
        const int32_t instanceID = record.renderer.GetInstanceID();
        // The search covers objects already in memory. A renderer that is not there gives null,
        // yet its record still produces an item, so items and records keep the same order and
        // count.
        const Renderer* renderer = dynamic_ludex_cast<Renderer>(Object::FindInstanceIDInMemory(instanceID, false));
        const Vector4f st = mapping.GetDynamicLightmapSTInSystem(renderer, record);
        outItems.push_back(AlbedoRenderItem{instanceID, {st.x, st.y, st.z, st.w}, {1.0f, 1.0f}, {0.0f, 0.0f}});
    }
    return true;
}

bool FastAlbedoUpdates::RenderSystemAlbedo(const Hash128& systemGUID, RadiosityData& data,
    const EnlightenSceneMapping& mapping, bool emission, GPUAlbedoRequest* request, bool asynchronous)
{
    int32_t width = 0, height = 0;
    if (!HasAllAlbedoBuffers(data) || !data.GetOutputSize(width, height) || width <= 0 || height <= 0)
        return false;
    if (asynchronous && request == nullptr)
        return false;
    dynamic_array<AlbedoRenderItem> items(kMemTempAlloc);
    BuildRenderList(systemGUID, mapping, items);

    if (asynchronous)
    {
        // Albedo starts first, because the emission pass recycles the shared target. If emission
        // then fails to start, false is returned with the albedo readback still started, and the
        // request keeps owning it until it is released or finished.
        if (!StartAlbedoReadbackPass(false, items, width, height, *request))
            return false;
        if (emission)
            return StartAlbedoReadbackPass(true, items, width, height, *request);
        // No emission pass will overwrite this data, so emission left from an earlier update is
        // cleared to zero now.
        std::memset(data.GetEmissiveTextureData(), 0, size_t(width) * size_t(height) * kSystemEmissionTexelBytes);
        return true;
    }
    if (!RenderSystemPass(false, data, items, width, height))
        return false;
    if (emission)
    {
        if (!RenderSystemPass(true, data, items, width, height))
            return false;
    }
    else
        std::memset(data.GetEmissiveTextureData(), 0, size_t(width) * size_t(height) * kSystemEmissionTexelBytes);
    return InitialiseBuffers(data, width, height, emission);
}

bool FastAlbedoUpdates::InitialiseBuffers(RadiosityData& data, int32_t width, int32_t height, bool emission)
{
    // The view's last field is the row stride: a width of 64 gives 256 bytes here and 512 for
    // emission, so the texture data must have no row padding.
    const Enlighten::InputTextureView albedo{data.GetAlbedoTextureData(), width, height,
        width * kSystemAlbedoTexelBytes};
    bool ok = Enlighten::InitialiseAlbedoBufferFromTexture(data.GetDynamicMaterialWorkspace(), data.m_MaterialData,
        albedo, data.GetAlbedoBuffer());
    if (emission && ok)
    {
        const Enlighten::InputTextureView emissive{data.GetEmissiveTextureData(), width, height,
            width * kSystemEmissionTexelBytes};
        ok = Enlighten::InitialiseEmissiveBufferFromTexture(data.GetDynamicMaterialWorkspace(), data.m_MaterialData,
            emissive, data.GetEmissiveBuffer());
    }
    return ok;
}

// Call it once the readbacks have completed, with the same emission flag the render was started
// with. The request's readbacks and target are given up on failure as well as success, so a failed
// finish cannot be retried.
bool FastAlbedoUpdates::FinishGPUAlbedoReadback(RadiosityData& data, GPUAlbedoRequest& request, bool emission)
{
    int32_t width = 0, height = 0;
    // The size is asked for again rather than remembered from the start; the reduction fails if a
    // readback is too small for it.
    bool ok = HasAllAlbedoBuffers(data) && data.GetOutputSize(width, height) && width > 0 && height > 0 &&
        request.albedo != nullptr && (!emission || request.emission != nullptr);
    ok = ok && FinishAlbedoReadbackPass(false, data, *request.albedo, width, height);
    DeleteAlbedoReadback(request.albedo);
    if (ok && emission)
        ok = FinishAlbedoReadbackPass(true, data, *request.emission, width, height);
    DeleteAlbedoReadback(request.emission);
    ReleaseAlbedoTarget(request.renderTexture);
    return ok && InitialiseBuffers(data, width, height, emission);
}

// Renders nothing: the colour is set for the instance in the material workspace, and the emissive
// buffer is then rebuilt from the texture data already there. The colour's alpha is ignored.
bool FastAlbedoUpdates::SetEmissionColor(const Hash128& instanceGUID, RadiosityData& data, const ColorRGBAf& color)
{
    int32_t width = 0, height = 0;
    Enlighten::DynamicMaterialWorkspace* workspace = data.GetDynamicMaterialWorkspace();
    if (workspace == nullptr || data.GetEmissiveTextureData() == nullptr || data.GetEmissiveBuffer() == nullptr ||
        data.m_MaterialData == nullptr || !data.GetOutputSize(width, height))
        return false;
    const float linear[3] = {GammaToLinear(color.r), GammaToLinear(color.g), GammaToLinear(color.b)};
    const uint32_t lookupSize = Enlighten::CalcMaterialGuidsLookupWorkspaceSize(data.m_MaterialData);
    void* lookup = Geo::AlignedMalloc(lookupSize, 16, kFastAlbedoSource, __LINE__,
        "Enlighten::CalcMaterialGuidsLookupWorkspaceSize(radData->materialData) 16");
    if (lookup == nullptr)
        return false;
    const Geo::GeoGuid instance{instanceGUID.u64[0], instanceGUID.u64[1]};
    const Geo::GeoGuid any{~0ull, ~0ull};
    // Makes the instance's emission dynamic before setting its colour; if the first call fails,
    // the second is skipped.
    const bool ok =
        Enlighten::InitialiseMaterialEmissiveAsDynamic(workspace, data.m_MaterialData, instance, any, any, lookup) &&
        Enlighten::SetMaterialEmissiveColour(workspace, data.m_MaterialData, instance, any, any, lookup, linear);
    // Freed before the result is tested, so both outcomes release it.
    Geo::AlignedFree(lookup, kFastAlbedoSource, __LINE__, "emissiveWorkspaceMemory");
    if (!ok)
        return false;
    const Enlighten::InputTextureView emissive{data.GetEmissiveTextureData(), width, height,
        width * kSystemEmissionTexelBytes};
    return Enlighten::InitialiseEmissiveBufferFromTexture(workspace, data.m_MaterialData, emissive,
        data.GetEmissiveBuffer());
}
