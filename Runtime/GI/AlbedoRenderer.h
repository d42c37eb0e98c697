// The albedo and emission inputs of a GI system: every object of the system drawn with its
// material's META pass into a temporary target laid out like the system's lightmap atlas (an
// orthographic projection over the unit square, each object placed by its lightmap scale-offset),
// then read back at once (dilated and downsampled when asked) or through an asynchronous readback.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
class RenderTexture;
struct AsyncReadbackRequest;
struct ImageReference;

struct AlbedoRenderItem
{
    // A mesh renderer (or a terrain, which this engine has not).
    int32_t instanceID;
    // Scale x, scale y, offset x, offset y of the object's lightmap UVs in the target.
    float lightmapScaleOffset[4];
    // Terrain only: the albedo texture's scale and offset.
    float textureScale[2];
    float textureOffset[2];
};

enum AlbedoRenderFlags : int32_t
{
    kAlbedoRenderAlbedo = 1,
    kAlbedoRenderRealtimeEmission = 2,
    kAlbedoRenderBakedEmission = 4,
    // Positions from the static lightmap UVs instead of the dynamic ones.
    kAlbedoRenderStaticLightmapUVs = 8,
};

// Where an asynchronous render goes: the render texture (set by the call, the caller's afterwards)
// and the readback requests the caller made ready.
struct AlbedoReadbackTarget
{
    RenderTexture* renderTexture = nullptr;
    AsyncReadbackRequest* albedo = nullptr;
    AsyncReadbackRequest* emission = nullptr;
};

class AlbedoRenderer
{
public:
    // Writes (width >> downsampleCount) x (height >> downsampleCount) RGBA8 texels when
    // postProcess (dilated and downsampled), else width x height as read. False without a usable
    // device or target.
    static bool RenderAlbedo(int32_t width, int32_t height, const dynamic_array<AlbedoRenderItem>& items,
        uint8_t* output, int32_t downsampleCount, int32_t dilateCount, int32_t flags, bool postProcess,
        const int32_t* const* chartMask);
    // The same in RGBA half floats (8 bytes a texel).
    static bool RenderEmission(int32_t width, int32_t height, const dynamic_array<AlbedoRenderItem>& items,
        uint8_t* output, int32_t downsampleCount, int32_t dilateCount, int32_t flags, bool postProcess,
        const int32_t* const* chartMask);
    static bool RenderAlbedoAsync(int32_t width, int32_t height, const dynamic_array<AlbedoRenderItem>& items,
        AlbedoReadbackTarget& target, int32_t flags);
    static bool RenderEmissionAsync(int32_t width, int32_t height, const dynamic_array<AlbedoRenderItem>& items,
        AlbedoReadbackTarget& target, int32_t flags);
    // The post-processing of the synchronous renders, for an image read back elsewhere.
    static void FinishAlbedo(const ImageReference& image, uint8_t* output, int32_t downsampleCount, int32_t dilateCount,
        bool postProcess, const int32_t* const* chartMask);
    static void FinishEmission(const ImageReference& image, uint8_t* output, int32_t downsampleCount,
        int32_t dilateCount, bool postProcess, const int32_t* const* chartMask);

    // Renders into a temporary target of the size and leaves it active; null when the pool has
    // none. outBeganFrame tells whether this call began the device frame.
    static RenderTexture* RenderToTemporaryTarget(GfxDevice& device, bool emissionPass, int32_t width, int32_t height,
        const dynamic_array<AlbedoRenderItem>& items, int32_t flags, bool& outBeganFrame);
    static bool RenderAndRead(bool emissionPass, const dynamic_array<AlbedoRenderItem>& items, int32_t flags,
        ImageReference& image, bool swizzle);
    static bool RenderAndRequestReadback(bool emissionPass, int32_t width, int32_t height,
        const dynamic_array<AlbedoRenderItem>& items, int32_t flags, AlbedoReadbackTarget& target);
    static void DrawItems(int32_t flags, const dynamic_array<AlbedoRenderItem>& items, bool emissionPass);
};
