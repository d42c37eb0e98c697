// A GI system's albedo and emission inputs: its renderers drawn by the albedo renderer at twice
// the output size, reduced into the system's texture data and turned into the kit's buffers; and
// the fast path that only changes a renderer's emission colour.
#pragma once

#include <cstdint>

#include "Runtime/GI/AlbedoRenderer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Hash128.h"

class EnlightenSceneMapping;
struct RadiosityData;

// An asynchronous albedo render in flight: its target and readbacks, owned by the request.
struct GPUAlbedoRequest : AlbedoReadbackTarget
{
    // Frees the readbacks and gives the target back to the pool.
    void Release();
};

namespace FastAlbedoUpdates
{
    // The system's renderers with their scale-offsets in the system; false when the system is not
    // in the mapping.
    bool BuildRenderList(const Hash128& systemGUID, const EnlightenSceneMapping& mapping,
        dynamic_array<AlbedoRenderItem>& outItems);
    // Synchronously the texture data and the kit buffers are filled; asynchronously the renders are
    // started into the request's readbacks (Init'd here), which FinishGPUAlbedoReadback completes.
    bool RenderSystemAlbedo(const Hash128& systemGUID, RadiosityData& data, const EnlightenSceneMapping& mapping,
        bool emission, GPUAlbedoRequest* request, bool asynchronous);
    // The kit buffers from the texture data (w x h RGBA8 albedo, RGBA half emission).
    bool InitialiseBuffers(RadiosityData& data, int32_t width, int32_t height, bool emission);
    // Reduces the completed readbacks into the texture data and fills the kit buffers.
    bool FinishGPUAlbedoReadback(RadiosityData& data, GPUAlbedoRequest& request, bool emission);
    // The gamma colour's linear RGB as the system's dynamic emission.
    bool SetEmissionColor(const Hash128& instanceGUID, RadiosityData& data, const ColorRGBAf& color);
}
