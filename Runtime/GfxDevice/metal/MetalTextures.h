// Textures on Metal: one MTLTexture per texture id in the texture-id map, wrapped in an entry that
// also carries the texture's sampler settings. Uploads create the texture with all its levels and
// slices and write the caller's data, converted when Metal stores another layout.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"

struct GfxTextureParams;
class MetalContext;

// Filter (0 point, 1 bilinear, 2 trilinear), wrap U, V, W (0 repeat, 1 clamp, 2 mirror, 3 mirror
// once), anisotropic level (0 none), flags (bit 0: the texture has mip maps).
struct MetalSamplerKey
{
    uint8_t filter = 0;
    uint8_t wrapU = 0;
    uint8_t wrapV = 0;
    uint8_t wrapW = 0;
    uint8_t anisotropy = 0;
    uint8_t flags = 0;

    bool operator==(const MetalSamplerKey& o) const
    {
        return filter == o.filter && wrapU == o.wrapU && wrapV == o.wrapV && wrapW == o.wrapW &&
            anisotropy == o.anisotropy && flags == o.flags;
    }
    bool operator!=(const MetalSamplerKey& o) const { return !(*this == o); }
    bool operator<(const MetalSamplerKey& o) const
    {
        const uint8_t a[6] = {filter, wrapU, wrapV, wrapW, anisotropy, flags};
        const uint8_t b[6] = {o.filter, o.wrapU, o.wrapV, o.wrapW, o.anisotropy, o.flags};
        for (int i = 0; i < 6; ++i)
            if (a[i] != b[i])
                return a[i] < b[i];
        return false;
    }
};

// Slots bound since the last send (dirty) and since the last reset (ever); minimum -1 when none.
struct MetalBindingRange
{
    int32_t everMin = -1;
    int32_t dirtyMin = -1;
    int32_t everMax = 0;
    int32_t dirtyMax = 0;

    void Widen(int32_t slot);
};

enum : uint8_t
{
    kMetalTextureNativePointerTaken = 1,
};

struct MetalTextureEntry
{
    mtl::Ref<mtl::Texture> texture;
    mtl::Ref<mtl::Texture> resolvedTexture;  // the resolve target of a multisampled render texture
    MetalSamplerKey samplerKey;
    uint8_t state = 0;
};

// One texture being created and filled.
struct MetalTextureUpload
{
    TextureID textureID = 0;
    const uint8_t* data = nullptr;
    uint64_t sliceSize = 0;  // bytes of one slice or face with its level chain; 0 for one slice
    int32_t width = 0, height = 0, depth = 1;
    int32_t mipCount = 1;  // levels the native texture has
    int32_t dimension = 2;
    GraphicsFormat format = kGraphicsFormatNone;
    GraphicsFormat uploadFormat = kGraphicsFormatNone;
    mtl::Ref<mtl::Texture> texture;
    bool needsRegistration = false;
    uint32_t uploadFlags = 0;
};

// Stages: 0 compute, 1 vertex, 2 fragment.
class MetalTextureStore
{
public:
    static const int kStageCount = 3;
    static const int kTextureSlots = 64;
    static const int kSamplerSlots = 32;

    explicit MetalTextureStore(mtl::Device& device) : m_Device(device) { m_PendingCopies.reserve(4); }
    // Sub-rectangle updates of private textures go through a blit on this context.
    void SetContext(MetalContext* context) { m_Context = context; }
    ~MetalTextureStore();

    // Binds the id's texture and its sampler state; a negative slot binds nothing of that kind.
    // Unknown ids bind the transparent-black default texture, except id 0 (false, nothing bound).
    bool SetTexture(int stage, int textureSlot, int samplerSlot, int mipLevel, TextureID id);
    // One sampler state per distinct key, made on first use.
    mtl::Ref<mtl::SamplerState> GetSamplerState(const MetalSamplerKey& key);
    // Sends a stage's dirty (or, with all, every ever bound) slots to an encoder: kind 0 compute,
    // 1 the vertex stage of a render encoder, 2 its fragment stage.
    void BindStageTextures(int stage, int kind, mtl::CommandEncoder* encoder, bool all);
    void BindRenderStageTextures(mtl::RenderCommandEncoder* encoder, bool all);
    void BindComputeStageTextures(mtl::ComputeCommandEncoder* encoder, int stage);
    void ResetBindings(int firstStage, int lastStage);
    void ClearSamplerCache();
    size_t GetSamplerCacheSize() const { return m_SamplerStates.size(); }
    void SetSendsSamplersOneByOne(bool oneByOne) { m_SamplersOneByOne = oneByOne; }
    const mtl::Ref<mtl::Texture>& GetBoundTexture(int stage, int slot) const { return m_Bound[stage][slot]; }
    const mtl::Ref<mtl::SamplerState>& GetBoundSampler(int stage, int slot) const { return m_Samplers[stage][slot]; }

    void UploadTexture2D(TextureID id, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
        GraphicsFormat format, int mipCount, uint32_t uploadFlags);
    void UploadTextureCube(TextureID id, const uint8_t* data, size_t dataSize, size_t faceSize, int size,
        GraphicsFormat format, int mipCount, uint32_t uploadFlags);
    void UploadTexture3D(TextureID id, const uint8_t* data, size_t dataSize, int width, int height, int depth,
        GraphicsFormat format, int mipCount, uint32_t uploadFlags);
    void UploadTexture2DArray(TextureID id, const uint8_t* data, size_t sliceSize, int width, int height, int slices,
        GraphicsFormat format, int mipCount, uint32_t uploadFlags);
    // No cube-array type on this device: a 2D array of cubeCount slices.
    void UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t faceSize, int size, int cubeCount,
        GraphicsFormat format, int mipCount, uint32_t uploadFlags);
    // dataSize 0: the caller's data size is not known.
    void UploadTexture(TextureID id, int dimension, GraphicsFormat format, const uint8_t* data, size_t dataSize,
        uint64_t sliceSize, int width, int height, int depth, int mipCount, uint32_t uploadFlags);
    void UploadTextureSubData2D(TextureID id, const uint8_t* data, int mipLevel, int x, int y, int width, int height,
        GraphicsFormat format);
    void DeleteTexture(TextureID id);
    // Stores the sampler settings in the id's entry (bytes of the key; the has-mips flag in bit 0).
    void SetTextureParams(TextureID id, const GfxTextureParams& params);

    // Staged 2D uploads, step by step: the info (out[0]: the id has a texture, out[1]: true; false
    // for other dimensions), the job, its texture (a token the caller gives back), its data, the end.
    bool GetUploadInfo(TextureID id, int dimension, uint8_t out[2]);
    MetalTextureUpload* CreateUploadJob(TextureID id, int dimension, const void* data, int width, int height,
        GraphicsFormat format, int mipCount, uint32_t uploadFlags);
    bool CreateJobTexture(MetalTextureUpload* job, void** outToken);
    void UploadJobData(MetalTextureUpload* job);
    static void ReleaseUploadToken(void* token);
    void FinishUploadJob(MetalTextureUpload* job);

    bool CreateUploadTexture(MetalTextureUpload& job);
    bool UploadTextureData(MetalTextureUpload& job);
    void FinishUpload(MetalTextureUpload& job);

    // Brings textures handed to native code up to date with the ones that replaced them (same
    // shape); run at the end of every render pass.
    void FlushPendingCopies(MetalContext& context);
    size_t GetPendingCopyCount() const { return m_PendingCopies.size(); }

private:
    bool EnsureDefaultTexture();
    // The id's entry takes the new texture; a texture handed to native code is kept up to date
    // (same shape) or let go with an error (another shape).
    void ReplaceEntryTexture(MetalTextureEntry& entry, TextureID id, const mtl::Ref<mtl::Texture>& texture);

    struct PendingCopy
    {
        mtl::Ref<mtl::Texture> texture;
        TextureID textureID;
    };

    mtl::Device& m_Device;
    MetalContext* m_Context = nullptr;
    std::vector<PendingCopy> m_PendingCopies;
    std::map<MetalSamplerKey, mtl::Ref<mtl::SamplerState>> m_SamplerStates;
    mtl::Ref<mtl::Texture> m_Bound[kStageCount][kTextureSlots];
    MetalBindingRange m_TextureRanges[kStageCount];
    mtl::Ref<mtl::SamplerState> m_Samplers[kStageCount][kSamplerSlots];
    MetalSamplerKey m_SamplerKeys[kStageCount][kSamplerSlots];
    MetalBindingRange m_SamplerRanges[kStageCount];
    MetalTextureEntry m_DefaultEntry;
    bool m_SamplersOneByOne = false;
};

// The entry of a texture id, or null (an out-of-range id logs the map's error).
MetalTextureEntry* FindMetalTextureEntry(TextureID id);
// Gives the id the texture, keeping an existing entry's sampler settings and dropping its resolve texture.
void RegisterMetalTexture(TextureID id, const mtl::Ref<mtl::Texture>& texture);
void SetMetalResolvedTexture(TextureID id, const mtl::Ref<mtl::Texture>& texture);
// The texture to hand to native code, or nil. The first call for an id hands out its texture; later
// calls return that same object, kept up to date while later uploads keep its shape.
mtl::Ref<mtl::Texture> GetNativeMetalTexture(TextureID id);
// The levels the native texture of the format gets: the smallest levels under the format's
// minimum mip size are dropped.
int GetMetalTextureLevelCount(GraphicsFormat uploadFormat, int dimension, int width, int height, int depth,
    int mipCount);
// What ApplyMetalTextureDesc fills a texture descriptor from; depth is the slice count of arrays.
struct MetalTextureDesc
{
    int32_t width = 1, height = 1, depth = 1;
    int32_t mipCount = 1;
    int32_t sampleCount = 1;
    int32_t dimension = 2;
    uint64_t pixelFormat = 0;
    uint64_t usage = mtl::kTextureUsageShaderRead;
    uint64_t resourceOptions = 0;
};
// The texture type follows the dimension (2D multisampled for more than one sample); the sample
// count is one the device supports.
void ApplyMetalTextureDesc(mtl::TextureDescriptor& descriptor, const MetalTextureDesc& desc);
// One sample, shader-read usage, options 0.
mtl::Ref<mtl::TextureDescriptor> MakeMetalTextureDescriptor(int dimension, uint64_t pixelFormat, int width, int height,
    int depth, int mipCount);
// From the live device's heap pool when asked and heaps are in use, else from the device (nil
// without a device).
mtl::Ref<mtl::Texture> NewMetalTexture(const mtl::Ref<mtl::TextureDescriptor>& descriptor, bool tryHeap);
// Usage bits of textures beyond read, write and render target.
constexpr uint64_t kMetalTextureUsagePixelFormatView = 0x10;
// A texture of the same shape and format with the usage widened by `extraUsage`; resource options
// -1 keep the old texture's. From a heap when the old texture lives in one.
mtl::Ref<mtl::Texture> CloneMetalTexture(const mtl::Ref<mtl::Texture>& texture, uint64_t extraUsage,
    int64_t resourceOptions);
// Every slice and level of the source into the same slice and level of the destination.
void CopyAllMetalTextureLevels(mtl::BlitCommandEncoder& blit, const mtl::Ref<mtl::Texture>& source,
    const mtl::Ref<mtl::Texture>& destination);
// The id's entry takes the new texture where it held the old one (as texture or resolved texture).
void ReplaceMetalTexture(TextureID id, const mtl::Ref<mtl::Texture>& oldTexture,
    const mtl::Ref<mtl::Texture>& newTexture);
