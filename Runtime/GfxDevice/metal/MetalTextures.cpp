/*
 * Turns pixel data into Metal textures and keeps the entries that tie them to texture ids. The
 * typed upload methods lead to UploadTexture, which creates the texture, writes its slices and
 * levels and finishes it. The staged path runs the same steps separately: CreateUploadJob,
 * CreateJobTexture, UploadJobData, FinishUploadJob. Entries live in the shared id map, so the free
 * functions and the store see the same state. Textures handed to native code are also cached by
 * id, and FlushPendingCopies brings them up to date after a same-shaped replacement.
 */
#include "Runtime/GfxDevice/metal/MetalTextures.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Allocator/FixedSizeAllocator.h"

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsRules.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalContext.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Entries come from blocks of 255, never one allocation per texture. Process-wide and never
    // destroyed, so that entries still registered at exit stay reachable.
    typedef FixedSizeAllocator<sizeof(MetalTextureEntry), 16, 255> MetalTextureEntryPool;
    MetalTextureEntryPool& TextureEntryPool()
    {
        static MetalTextureEntryPool* pool = new MetalTextureEntryPool(kMemGfxDevice);
        return *pool;
    }

    MetalTextureEntry* NewMetalTextureEntry(const mtl::Ref<mtl::Texture>& texture)
    {
        // The pool supplies raw memory, so the entry is constructed in place.
        MetalTextureEntry* entry = new (TextureEntryPool().Alloc()) MetalTextureEntry();
        entry->texture = texture;
        return entry;
    }

    // A texture placed in one of the device's heaps gives its place back.
    void ReleaseMetalHeapTexture(const mtl::Ref<mtl::Texture>& texture)
    {
        GfxDeviceMetal* device = GetMetalGfxDevice();
        // The version test matches the one in NewMetalTexture, below which no texture is placed in
        // a heap through it.
        if (device != nullptr && texture && mtl::IsOSVersionAtLeast(10, 0))
            device->GetHeapPool().ReleaseTexture(texture);
    }

    void FreeMetalTextureEntry(MetalTextureEntry* entry)
    {
        // The pool takes back plain memory, so the destructor has to run first to release the
        // texture references.
        entry->~MetalTextureEntry();
        TextureEntryPool().Free(entry);
    }

    // A new entry under the id. The map drops (and logs) a store past its range: the entry goes back
    // to the pool then, without a second lookup that would log again.
    void StoreNewMetalTextureEntry(TextureID id, const mtl::Ref<mtl::Texture>& texture)
    {
        MetalTextureEntry* entry = NewMetalTextureEntry(texture);
        GetTextureIdMap().SetResource(id, entry);
        if (id > GfxResourceIDMap::kMaxID)
            FreeMetalTextureEntry(entry);
    }

    // The textures handed to native code, by id.
    typedef GfxDoubleCache<TextureID, mtl::Ref<mtl::Texture>> MetalNativeTextureCache;
    MetalNativeTextureCache& NativeTextureCache()
    {
        static MetalNativeTextureCache* cache = new MetalNativeTextureCache(kMemGfxDevice);
        return *cache;
    }

    const char kTextureReformatMessage[] =
        "You are reformatting texture, after you got pointer to it (through GetNativeTexturePtr).\n"
        "The texture will be updated by creating new Native Texture, and texture returned to you before will never "
        "be updated.\n";

    // A copy of every slice and level needs equal type, level count and extents.
    // ReplaceEntryTexture decides by this between queuing such a copy and giving up the handed-out
    // texture.
    bool SameTextureShape(const mtl::Texture& a, const mtl::Texture& b)
    {
        return a.textureType() == b.textureType() && a.mipmapLevelCount() == b.mipmapLevelCount() &&
            a.sliceCount() == b.sliceCount() && a.width() == b.width() && a.height() == b.height() &&
            a.depth() == b.depth();
    }

    const GraphicsFormat kTextureUploadRGBA8SRGB = static_cast<GraphicsFormat>(4);
    const GraphicsFormat kTextureUploadRGBA8UNorm = static_cast<GraphicsFormat>(8);

    // The smallest level a format may have: blocks of PVRTC, ETC, ETC2 and EAC are never cut.
    uint32_t TextureUploadMinimumMipSize(GraphicsFormat format, int dimension)
    {
        const int value = static_cast<int>(format);
        const bool cube = dimension == 4 || dimension == 6;
        if (cube && (value == 112 || value == 113 || value == 116 || value == 117))
            return 16;
        // Other formats get 1, so none of their levels are dropped.
        if (IsPVRTCFormat(format) || (value >= 118 && value <= 128))
            return GetMinimumTextureDimension(format);
        return 1;
    }

    uint64_t TextureUploadSliceCount(const mtl::Texture& texture)
    {
        return texture.sliceCount();
    }

    // Takes the TextureFormat numbers returned by GetTextureFormat, not the GraphicsFormat numbers
    // tested in TextureUploadMinimumMipSize; the two must not be mixed.
    bool IsTextureUploadCompressedLegacy(int format)
    {
        return (format >= 10 && format <= 12) || (format >= 24 && format <= 34) || (format >= 41 && format <= 53) ||
            (format >= 64 && format <= 71);
    }

    // Writes one image of a level in the upload format, converting the source when the layouts differ.
    bool WriteTextureUploadImage(mtl::Texture& texture, const MetalTextureUpload& job, const uint8_t* source,
        uint64_t sourceImageSize, int level, int slice, int z, int w, int v, std::vector<uint8_t>& scratch)
    {
        // Both formats are compared as TextureFormat values, so two graphics formats that share
        // one are written without conversion.
        const int sourceLegacy = GetTextureFormat(job.format);
        const int uploadLegacy = GetTextureFormat(job.uploadFormat);
        const uint64_t rowPitch = ComputeTextureSize(w, 1, job.uploadFormat);
        const uint64_t imageSize = ComputeTextureSize(w, v, job.uploadFormat);
        const uint8_t* bytes = source;
        if (sourceLegacy != uploadLegacy)
        {
            // The buffer only grows, so one allocation made for the largest level serves the
            // smaller ones after it.
            scratch.resize(std::max<size_t>(scratch.size(), imageSize));
            if (IsTextureUploadCompressedLegacy(sourceLegacy))
            {
                // Compressed sources need the registered decoder. It picks its own output format,
                // which may still differ from the upload format, hence the second conversion
                // below. Without a decoder the write fails.
                CompressedLevelDecoder decoder = GetCompressedLevelDecoder();
                dynamic_array<uint8_t> decoded(kMemTempAlloc);
                const GraphicsFormat got = decoder == nullptr
                    ? kGraphicsFormatNone
                    : decoder(job.format, w, v, source, sourceImageSize, decoded);
                if (got == kGraphicsFormatNone)
                    return false;
                ImageReference from(w, v, static_cast<int32_t>(GetRowSizeFromWidthAndFormat(w, GetTextureFormat(got))),
                    GetTextureFormat(got), decoded.data());
                ImageReference to(w, v, static_cast<int32_t>(rowPitch), uploadLegacy, scratch.data());
                // The smaller of the two sizes bounds the copy, so neither buffer is overrun.
                if (GetTextureFormat(got) == uploadLegacy)
                    std::memcpy(scratch.data(), decoded.data(), std::min<size_t>(decoded.size(), imageSize));
                else if (!ConvertImage(from, to))
                    return false;
            }
            else
            {
                const uint64_t sourcePitch = ComputeTextureSize(w, 1, job.format);
                ImageReference from(w, v, static_cast<int32_t>(sourcePitch), sourceLegacy,
                    const_cast<uint8_t*>(source));
                ImageReference to(w, v, static_cast<int32_t>(rowPitch), uploadLegacy, scratch.data());
                if (!ConvertImage(from, to))
                    return false;
            }
            bytes = scratch.data();
        }
        // PVRTC data is not stored in rows, and Metal requires both pitches to be 0 for it.
        const bool pvrtc = IsPVRTCFormat(job.uploadFormat);
        mtl::Region region;
        region.z = static_cast<uint64_t>(z);
        region.width = static_cast<uint64_t>(w);
        region.height = static_cast<uint64_t>(v);
        texture.replaceRegion(region, static_cast<uint64_t>(level), static_cast<uint64_t>(slice), bytes,
            pvrtc ? 0 : rowPitch, pvrtc ? 0 : imageSize);
        return true;
    }

    // Bytes of the source's level chain the upload reads from one slice.
    uint64_t TextureUploadSourceSliceBytes(const MetalTextureUpload& job)
    {
        // For arrays the depth field holds the number of slices, so it does not add to the size of
        // one slice.
        const int depth = job.dimension == 5 || job.dimension == 6 ? 1 : job.depth;
        uint64_t total = 0;
        // CreateUploadTexture has by then replaced the requested level count with the texture's
        // own, so extra levels in the source are not counted.
        for (int level = 0; level < job.mipCount; ++level)
        {
            // A side never shrinks below 1: an 8 x 2 image is 2 x 1 at level 2.
            const int w = std::max(job.width >> level, 1), v = std::max(job.height >> level, 1);
            total += ComputeTextureSize(w, v, job.format) * static_cast<uint64_t>(std::max(depth >> level, 1));
        }
        return total;
    }
}

MetalTextureEntry* FindMetalTextureEntry(TextureID id)
{
    return static_cast<MetalTextureEntry*>(GetTextureIdMap().GetResource(id));
}

void RegisterMetalTexture(TextureID id, const mtl::Ref<mtl::Texture>& texture)
{
    MetalTextureEntry* entry = FindMetalTextureEntry(id);
    if (entry != nullptr)
    {
        // An existing entry keeps its sampler settings and state. The resolved texture belonged to
        // the previous texture, so it is dropped.
        entry->texture = texture;
        entry->resolvedTexture = nullptr;
        return;
    }
    StoreNewMetalTextureEntry(id, texture);
}

mtl::Ref<mtl::Texture> GetNativeMetalTexture(TextureID id)
{
    MetalTextureEntry* entry = FindMetalTextureEntry(id);
    if (entry == nullptr)
        return nullptr;
    // Once handed out, the same texture is returned even after an upload has given the entry
    // another one, because native code may hold the pointer. FlushPendingCopies copies the new
    // contents into it.
    if (entry->state & kMetalTextureNativePointerTaken)
    {
        const mtl::Ref<mtl::Texture>* handedOut = NativeTextureCache().Find(id);
        return handedOut != nullptr ? *handedOut : nullptr;
    }
    // The flag and the cached texture belong together: whoever erases one must clear the other or
    // free the entry, otherwise the branch above finds nothing and returns null.
    entry->state |= kMetalTextureNativePointerTaken;
    NativeTextureCache().GetOrCreate(id, [entry](TextureID) { return entry->texture; });
    return entry->texture;
}

void SetMetalResolvedTexture(TextureID id, const mtl::Ref<mtl::Texture>& texture)
{
    if (MetalTextureEntry* entry = FindMetalTextureEntry(id))
        entry->resolvedTexture = texture;
}

int GetMetalTextureLevelCount(GraphicsFormat uploadFormat, int dimension, int width, int height, int depth,
    int mipCount)
{
    // A format whose levels may not go below 4 has the sizes 4, 2 and 1 in that chain, so t is 3
    // and two levels are dropped: 9 levels of a 256 texture become 7, ending at 4 x 4.
    const int s = static_cast<int>(TextureUploadMinimumMipSize(uploadFormat, dimension));
    const int t = CalculateMipMapCount3D(s, s, 1);
    const int levels = std::max(mipCount - (t - 1), 1);
    // Slices of an array add no levels: only a volume's depth counts towards the chain.
    const int volumeDepth = dimension == 3 ? depth : 1;
    // Metal rejects more levels than the size allows, so 10 levels asked of a 16 x 16 texture
    // become 5.
    return std::min(levels, std::max(CalculateMipMapCount3D(width, height, volumeDepth), 1));
}

void ApplyMetalTextureDesc(mtl::TextureDescriptor& descriptor, const MetalTextureDesc& desc)
{
    const int samples = desc.sampleCount == 1 ? 1 : SupportedSampleCount(desc.sampleCount);
    const bool arrays = desc.dimension == 5 || desc.dimension == 6;
    // The sample count only affects the type of a plain 2D texture; the dimensions tested below
    // override it.
    uint64_t type = samples > 1 ? mtl::kTextureType2DMultisample : mtl::kTextureType2D;
    if (desc.dimension == 3)
        type = mtl::kTextureType3D;
    else if (desc.dimension == 4)
        type = mtl::kTextureTypeCube;
    else if (desc.dimension == 5)
        type = mtl::kTextureType2DArray;
    else if (desc.dimension == 6)
        type = mtl::kTextureType2D;
    descriptor.setTextureType(type);
    descriptor.setWidth(static_cast<uint64_t>(desc.width));
    descriptor.setHeight(static_cast<uint64_t>(desc.height));
    // The depth field has two meanings: for arrays it is the slice count and goes to the array
    // length, for volumes it is the real depth. Metal wants 1 in the field that does not apply.
    descriptor.setDepth(arrays ? 1 : static_cast<uint64_t>(desc.depth));
    descriptor.setArrayLength(arrays ? static_cast<uint64_t>(desc.depth) : 1);
    descriptor.setPixelFormat(desc.pixelFormat);
    descriptor.setSampleCount(static_cast<uint64_t>(samples));
    descriptor.setMipmapLevelCount(static_cast<uint64_t>(desc.mipCount));
    descriptor.setUsage(desc.usage);
    descriptor.setResourceOptions(desc.resourceOptions);
}

mtl::Ref<mtl::TextureDescriptor> MakeMetalTextureDescriptor(int dimension, uint64_t pixelFormat, int width, int height,
    int depth, int mipCount)
{
    mtl::Ref<mtl::TextureDescriptor> descriptor = mtl::Make<mtl::TextureDescriptor>();
    // Sample count, usage and resource options keep the defaults of MetalTextureDesc; callers who
    // need others set them on the returned descriptor.
    MetalTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.depth = depth;
    desc.mipCount = mipCount;
    desc.dimension = dimension;
    desc.pixelFormat = pixelFormat;
    ApplyMetalTextureDesc(*descriptor.get(), desc);
    return descriptor;
}

mtl::Ref<mtl::Texture> NewMetalTexture(const mtl::Ref<mtl::TextureDescriptor>& descriptor, bool tryHeap)
{
    // Without a device there is nothing to create from, so callers must be ready for a null
    // texture.
    GfxDeviceMetal* device = GetMetalGfxDevice();
    if (device == nullptr)
        return nullptr;
    if (tryHeap && mtl::IsOSVersionAtLeast(10, 0))
    {
        // The pool falls back to the device itself when no heap can be had.
        return device->GetHeapPool().CreateTexture(descriptor, false);
    }
    return device->GetMetalDevice().newTextureWithDescriptor(descriptor);
}

// Copies the description, not the contents; CopyAllMetalTextureLevels can fill the clone
// afterwards.
mtl::Ref<mtl::Texture> CloneMetalTexture(const mtl::Ref<mtl::Texture>& texture, uint64_t extraUsage,
    int64_t resourceOptions)
{
    if (!texture)
        return nullptr;
    mtl::Ref<mtl::TextureDescriptor> descriptor = mtl::Make<mtl::TextureDescriptor>();
    descriptor->setTextureType(texture->textureType());
    descriptor->setPixelFormat(texture->pixelFormat());
    descriptor->setWidth(texture->width());
    descriptor->setHeight(texture->height());
    descriptor->setDepth(texture->depth());
    descriptor->setMipmapLevelCount(texture->mipmapLevelCount());
    descriptor->setSampleCount(texture->sampleCount());
    descriptor->setArrayLength(texture->arrayLength());
    descriptor->setUsage(texture->usage() | extraUsage);
    // -1 keeps the options of the original. Metal stores the CPU cache mode in the low bits and
    // the storage mode from bit 4, so cache mode 0 with private storage, 2, gives 32.
    const uint64_t options = resourceOptions == -1
        ? (texture->cpuCacheMode() | (texture->storageMode() << 4))
        : static_cast<uint64_t>(resourceOptions);
    descriptor->setResourceOptions(options);
    // The clone of a heap texture is tried in a heap too. The version test comes first so that the
    // heap is not asked for on systems that lack it.
    return NewMetalTexture(descriptor, mtl::IsOSVersionAtLeast(10, 0) && texture->heap());
}

void CopyAllMetalTextureLevels(mtl::BlitCommandEncoder& blit, const mtl::Ref<mtl::Texture>& source,
    const mtl::Ref<mtl::Texture>& destination)
{
    if (!source || !destination)
        return;
    // Block-compressed formats cannot be copied in less than one block. With blocks of 4, level 3
    // of a 16 wide texture would be 2 wide and is copied as 4.
    const uint64_t block = GetMetalMinBlockSize(source->pixelFormat());
    const uint64_t slices = source->sliceCount();
    // The destination must have at least the slices and levels of the source, as a clone does. The
    // encoder stays open for the caller to end.
    for (uint64_t slice = 0; slice < slices; ++slice)
        for (uint64_t level = 0; level < source->mipmapLevelCount(); ++level)
        {
            mtl::Region region;
            region.width = std::max<uint64_t>(source->width() >> level, block);
            region.height = std::max<uint64_t>(source->height() >> level, block);
            region.depth = std::max<uint64_t>(source->depth() >> level, 1);
            blit.copyFromTexture(source, slice, level, region, destination, slice, level, 0, 0, 0);
        }
}

void ReplaceMetalTexture(TextureID id, const mtl::Ref<mtl::Texture>& oldTexture,
    const mtl::Ref<mtl::Texture>& newTexture)
{
    MetalTextureEntry* entry = FindMetalTextureEntry(id);
    if (entry == nullptr || !oldTexture)
        return;
    // The entry changes only while it still refers to the old texture, so a late replacement does
    // not overwrite a newer one.
    if (entry->texture == oldTexture)
        entry->texture = newTexture;
    else if (entry->resolvedTexture && entry->resolvedTexture == oldTexture)
        entry->resolvedTexture = newTexture;
}

MetalTextureStore::~MetalTextureStore() = default;

void MetalTextureStore::UploadTexture2D(TextureID id, int dimension, const uint8_t* data, size_t dataSize, int width,
    int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    // An empty image is ignored and the id keeps its present texture. Negative sizes go on to
    // UploadTexture, which reports them and deletes the texture.
    if (width == 0 || height == 0)
        return;
    UploadTexture(id, dimension, format, data, dataSize, 0, width, height, 1, mipCount, uploadFlags);
}

void MetalTextureStore::UploadTextureCube(TextureID id, const uint8_t* data, size_t dataSize, size_t faceSize, int size,
    GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    // The face size is the distance between faces in the data, not just the bytes used, so faces
    // may be padded.
    UploadTexture(id, 4, format, data, dataSize, faceSize, size, size, 1, mipCount, uploadFlags);
}

void MetalTextureStore::UploadTexture3D(TextureID id, const uint8_t* data, size_t dataSize, int width, int height,
    int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    UploadTexture(id, 3, format, data, dataSize, 0, width, height, depth, mipCount, uploadFlags);
}

void MetalTextureStore::UploadTexture2DArray(TextureID id, const uint8_t* data, size_t sliceSize, int width, int height,
    int slices, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    // The total is computed because the caller passes only the size of a slice. Clamping a
    // negative count to 0 keeps the cast from giving a huge size; UploadTexture then rejects the
    // depth.
    UploadTexture(id, 5, format, data, sliceSize * static_cast<size_t>(std::max(slices, 0)), sliceSize, width, height,
        slices, mipCount, uploadFlags);
}

void MetalTextureStore::UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t faceSize, int size,
    int cubeCount, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    UploadTexture(id, 6, format, data, faceSize * static_cast<size_t>(std::max(cubeCount, 0)), faceSize, size, size,
        cubeCount, mipCount, uploadFlags);
}

// The order of the steps matters: CreateUploadTexture settles the upload format and level count in
// the job, and the size check and the writes both read them. Each failure deletes the id's
// texture, so no stale image remains.
void MetalTextureStore::UploadTexture(TextureID id, int dimension, GraphicsFormat format, const uint8_t* data,
    size_t dataSize, uint64_t sliceSize, int width, int height, int depth, int mipCount, uint32_t uploadFlags)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int maxSize = dimension == 4 ? caps.maxCubeMapSize : caps.maxTextureSize;
    if (width <= 0 || height <= 0 || depth <= 0 || width > maxSize || height > maxSize ||
        depth > caps.maxTextureArraySlices)
    {
        ConsolePrintf("Metal: texture size %d x %d x %d with %d levels is not supported (max %d)\n", width, height,
            depth, mipCount, maxSize);
        DeleteTexture(id);  // as when the device makes no texture: the id's old one is gone too
        return;
    }
    if (!IsValidGraphicsFormat(format) || format == kGraphicsFormatNone)
    {
        ConsolePrintf("No supported upload format found for format %d\n", static_cast<int>(format));
        DeleteTexture(id);
        return;
    }
    MetalTextureUpload job;
    job.textureID = id;
    job.dimension = dimension;
    job.format = format;
    job.data = data;
    job.sliceSize = sliceSize;
    job.width = width;
    job.height = height;
    job.depth = depth;
    job.mipCount = mipCount;
    job.uploadFlags = uploadFlags;
    if (!CreateUploadTexture(job))
        return;
    const uint64_t slices = TextureUploadSliceCount(*job.texture.get());
    // Every slice but the last counts with its full distance, the last only with the bytes read.
    // Six faces 1000 apart that use 900 bytes each need 5900.
    const uint64_t needed = (slices - 1) * sliceSize + TextureUploadSourceSliceBytes(job);
    // Checked only after creation because the real level count is known only then. The texture may
    // already be in the id's entry, hence the deletion. A data size of 0 means unknown and skips
    // the check.
    if (data != nullptr && dataSize != 0 && dataSize < needed)
    {
        ConsolePrintf("Metal: texture data of %zu bytes is smaller than the %llu bytes of its levels\n", dataSize,
            static_cast<unsigned long long>(needed));
        DeleteTexture(id);
        return;
    }
    // Without data the texture is still registered, with undefined contents.
    if (data == nullptr || UploadTextureData(job))
        FinishUpload(job);
    else
        DeleteTexture(id);
    job.texture = nullptr;
}

bool MetalTextureStore::CreateUploadTexture(MetalTextureUpload& job)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GraphicsFormat upload = job.format;
    // A compressed format the GPU cannot sample is uploaded uncompressed. Float formats look for a
    // compatible one so that their range survives; the others become RGBA8, with sRGB kept so that
    // sampling still decodes the colours.
    if (IsCompressedFormat(upload) && !caps.IsFormatSupported(upload, kUsageSample))
    {
        ReportFormatDecompression(upload);
        if (IsFloatFormat(upload))
            upload = caps.FindCompatibleFormat(upload, kUsageSample);
        else
            upload = IsSRGBFormat(upload) ? kTextureUploadRGBA8SRGB : kTextureUploadRGBA8UNorm;
    }
    // The format lookup may settle on another storage format than the one asked for. The job keeps
    // that one, and the pixel data is converted to it.
    GraphicsFormat stored = upload;
    const uint64_t pixelFormat = GetMetalPixelFormat(upload, &stored);
    if (pixelFormat == kMTLPixelFormatInvalid)
    {
        ConsolePrintf("No supported upload format found for format %s (%d)\n", GetGraphicsFormatDesc(job.format).name,
            static_cast<int>(job.format));
        DeleteTexture(job.textureID);
        return false;
    }
    job.uploadFormat = stored;
    // Uses the stored format, not the source's: the smallest allowed level depends on what the
    // texture holds.
    const int levels = GetMetalTextureLevelCount(stored, job.dimension, job.width, job.height, job.depth, job.mipCount);
    mtl::Ref<mtl::Texture> texture = m_Device.newTextureWithDescriptor(
        MakeMetalTextureDescriptor(job.dimension, pixelFormat, job.width, job.height, job.depth, levels));
    job.needsRegistration = false;
    if (!texture)
    {
        DeleteTexture(job.textureID);
        return false;
    }
    // A known id switches to the new texture here, before its data is written. An unknown id is
    // registered only in FinishUpload, so it cannot be found half filled.
    MetalTextureEntry* entry = FindMetalTextureEntry(job.textureID);
    if (entry == nullptr)
        job.needsRegistration = true;
    else
        ReplaceEntryTexture(*entry, job.textureID, texture);
    // From here on the job carries the number of levels the texture really has, which may be less
    // than was requested.
    job.mipCount = levels;
    job.texture = texture;
    return true;
}

bool MetalTextureStore::UploadTextureData(MetalTextureUpload& job)
{
    mtl::Texture& texture = *job.texture.get();
    const uint64_t slices = TextureUploadSliceCount(texture);
    const bool arrays = job.dimension == 5 || job.dimension == 6;
    std::vector<uint8_t> scratch;
    for (uint64_t slice = 0; slice < slices; ++slice)
    {
        // Each slice starts from its own offset, so padding or surplus levels at the end of a
        // slice are skipped. Uploads with a single slice pass a slice size of 0.
        const uint8_t* source = job.data + slice * job.sliceSize;
        for (int level = 0; level < job.mipCount; ++level)
        {
            const int w = std::max(job.width >> level, 1), v = std::max(job.height >> level, 1);
            // A volume level consists of several depth images that shrink with the level: depth 8
            // has 2 images at level 2. An array slice has one image per level.
            const int images = arrays ? 1 : std::max(job.depth >> level, 1);
            const uint64_t sourceImage = ComputeTextureSize(w, v, job.format);
            for (int z = 0; z < images; ++z)
            {
                if (!WriteTextureUploadImage(texture, job, source, sourceImage, level, static_cast<int>(slice), z, w, v,
                        scratch))
                {
                    ConsolePrintf("Metal: cannot convert texture data from %s to %s\n",
                        GetGraphicsFormatDesc(job.format).name, GetGraphicsFormatDesc(job.uploadFormat).name);
                    return false;
                }
                // Advances by the size in the source format, which differs from the number of
                // bytes written after a conversion.
                source += sourceImage;
            }
        }
    }
    return true;
}

void MetalTextureStore::ReplaceEntryTexture(MetalTextureEntry& entry, TextureID id,
    const mtl::Ref<mtl::Texture>& texture)
{
    // Native code may still use the old texture, so its heap place is not given back in this case.
    // With the same shape the new contents are copied into it later; otherwise it is abandoned,
    // and clearing the flag lets the next GetNativeMetalTexture hand out the new one.
    if (entry.state & kMetalTextureNativePointerTaken)
    {
        if (entry.texture && SameTextureShape(*entry.texture.get(), *texture.get()))
            m_PendingCopies.push_back(PendingCopy{texture, id});
        else
        {
            LUDEX_LOG_ERROR("%s", kTextureReformatMessage);
            NativeTextureCache().Erase(id);
            entry.state &= static_cast<uint8_t>(~kMetalTextureNativePointerTaken);
        }
    }
    else
        ReleaseMetalHeapTexture(entry.texture);
    // Assigned last, because the steps above still need the old texture.
    entry.texture = texture;
}

void MetalTextureStore::FlushPendingCopies(MetalContext& context)
{
    // Returning early avoids opening a blit encoder for nothing.
    if (m_PendingCopies.empty())
        return;
    mtl::Ref<mtl::BlitCommandEncoder> blit = context.GetBlitEncoder();
    for (const PendingCopy& copy : m_PendingCopies)
    {
        MetalTextureEntry* entry = FindMetalTextureEntry(copy.textureID);
        const mtl::Ref<mtl::Texture>* handedOut = NativeTextureCache().Find(copy.textureID);
        // Only while the entry still holds the texture the copy was queued for.
        if (entry == nullptr || entry->texture != copy.texture || handedOut == nullptr || !*handedOut)
            continue;
        // Holds its own reference to the handed-out texture while the copies are recorded.
        const mtl::Ref<mtl::Texture> target = *handedOut;
        const uint64_t slices = target->sliceCount();
        for (uint64_t slice = 0; slice < slices; ++slice)
            for (uint64_t level = 0; level < target->mipmapLevelCount(); ++level)
            {
                mtl::Region region;
                region.width = std::max<uint64_t>(target->width() >> level, 1);
                region.height = std::max<uint64_t>(target->height() >> level, 1);
                region.depth = std::max<uint64_t>(target->depth() >> level, 1);
                blit->copyFromTexture(copy.texture, slice, level, region, target, slice, level, 0, 0, 0);
            }
    }
    context.EndBlitEncoder();
    // Skipped copies are dropped as well: their entry has moved on to another texture or is gone.
    m_PendingCopies.clear();
}

// Staged uploads are offered for 2D textures only; for other dimensions the output is left
// untouched. The first byte tells whether the id already has an entry.
bool MetalTextureStore::GetUploadInfo(TextureID id, int dimension, uint8_t out[2])
{
    if (dimension != 2)
        return false;
    out[0] = FindMetalTextureEntry(id) != nullptr ? 1 : 0;
    out[1] = 1;
    return true;
}

// The job keeps the data pointer without copying, so the data must stay valid until UploadJobData
// has run. Slice size and depth stay at their defaults, which suits 2D only. FinishUploadJob
// deletes the job.
MetalTextureUpload* MetalTextureStore::CreateUploadJob(TextureID id, int dimension, const void* data, int width,
    int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    MetalTextureUpload* job = new MetalTextureUpload();
    job->textureID = id;
    job->dimension = dimension;
    job->data = static_cast<const uint8_t*>(data);
    job->width = width;
    job->height = height;
    job->format = format;
    job->mipCount = mipCount;
    job->uploadFlags = uploadFlags;
    return job;
}

// On success the caller owns the token and gives it back through ReleaseUploadToken. On failure
// the token is already freed and set to null, but the job is not, so FinishUploadJob is still
// needed.
bool MetalTextureStore::CreateJobTexture(MetalTextureUpload* job, void** outToken)
{
    uint64_t* token = new uint64_t[2]();
    *outToken = token;
    if (job != nullptr && CreateUploadTexture(*job))
        return true;
    ReleaseUploadToken(token);
    *outToken = nullptr;
    return false;
}

void MetalTextureStore::UploadJobData(MetalTextureUpload* job)
{
    // Does nothing when no texture could be created or the job came without data, so the steps can
    // be called in sequence without checks between them.
    if (job != nullptr && job->texture && job->data != nullptr)
        UploadTextureData(*job);
}

void MetalTextureStore::ReleaseUploadToken(void* token)
{
    // The array form has to match the new[] in CreateJobTexture; null is allowed.
    delete[] static_cast<uint64_t*>(token);
}

void MetalTextureStore::FinishUploadJob(MetalTextureUpload* job)
{
    if (job == nullptr)
        return;
    // A job whose texture could not be created is only deleted, and nothing is registered.
    if (job->texture)
        FinishUpload(*job);
    delete job;
}

void MetalTextureStore::FinishUpload(MetalTextureUpload& job)
{
    const int format = static_cast<int>(job.uploadFormat);
    const bool pvrtc = format >= 110 && format <= 117;
    const bool astc = (format >= 129 && format <= 140) || (format >= 145 && format <= 150);
    GfxDeviceMetal* device = GetMetalGfxDevice();
    // Asked for once the levels are written, as the last step on the contents. PVRTC and ASTC
    // textures are left out.
    if (!pvrtc && !astc && device != nullptr)
        device->OptimizeContentsForGPUAccess(job.texture);
    // An id that had an entry received the texture in CreateUploadTexture already.
    if (!job.needsRegistration)
        return;
    // A staged upload may see the id registered between its steps: that entry takes the texture.
    if (job.textureID <= GfxResourceIDMap::kMaxID && FindMetalTextureEntry(job.textureID) != nullptr)
        RegisterMetalTexture(job.textureID, job.texture);
    else
        StoreNewMetalTextureEntry(job.textureID, job.texture);
}

void MetalTextureStore::UploadTextureSubData2D(TextureID id, const uint8_t* data, int mipLevel, int x, int y, int width,
    int height, GraphicsFormat format)
{
    MetalTextureEntry* entry = FindMetalTextureEntry(id);
    if (entry == nullptr || !entry->texture || data == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        mipLevel < 0)
        return;
    mtl::Region region;
    region.x = static_cast<uint64_t>(x);
    region.y = static_cast<uint64_t>(y);
    region.width = static_cast<uint64_t>(width);
    region.height = static_cast<uint64_t>(height);
    // The data is taken as tightly packed rows of the given width, not of the texture's width.
    const uint64_t rowBytes = static_cast<uint64_t>(GetRowSizeFromWidthAndFormat(width, GetTextureFormat(format)));
    // A reference of its own keeps the texture alive through the calls below, whatever happens to
    // the entry.
    const mtl::Ref<mtl::Texture> texture = entry->texture;
    if (texture->storageMode() != mtl::kStorageModePrivate)
    {
        texture->replaceRegion(region, static_cast<uint64_t>(mipLevel), data, rowBytes);
        return;
    }
    // The CPU cannot write a private texture: the data goes through a one-level staging texture.
    if (m_Context == nullptr)
        return;
    const uint64_t pixelFormat = GetMetalPixelFormat(format, nullptr);
    const mtl::Ref<mtl::TextureDescriptor> descriptor = MakeMetalTextureDescriptor(2, pixelFormat, width, height, 1, 1);
    mtl::Ref<mtl::Texture> staging;
    if (mtl::IsOSVersionAtLeast(11, 0))
    {
        // A linear texture over a buffer of rows padded to the format's alignment.
        const uint64_t alignment = std::max<uint64_t>(m_Device.minimumLinearTextureAlignmentForPixelFormat(pixelFormat),
            1);
        // Rounds the row up to the alignment: 100 texels of 4 bytes are 400 bytes, which become
        // 512 at an alignment of 256. The lower bound of 1 above prevents a division by zero.
        const uint64_t pitch = (uint64_t(width) * GetMetalBytesPerPixel(pixelFormat) + alignment - 1) / alignment *
            alignment;
        mtl::Ref<mtl::Buffer> buffer = NewMetalBuffer(nullptr, pitch * uint64_t(height), 0);
        if (buffer)
            staging = buffer->newTextureWithDescriptor(descriptor, 0, pitch);
    }
    else
        staging = m_Device.newTextureWithDescriptor(descriptor);
    if (!staging)
        return;
    // The staging texture holds only the changed rectangle, so it is filled and read from its
    // origin; x and y apply only to the destination.
    mtl::Region whole;
    whole.width = region.width;
    whole.height = region.height;
    staging->replaceRegion(whole, 0, data, rowBytes);
    // The open pass ends as the device ends it: a clear still pending runs first.
    if (GfxDeviceMetal* device = GetMetalGfxDevice())
        device->EndCurrentRenderPass(true);
    else
        m_Context->EndRenderPass();
    // Metal allows one open encoder per command buffer, so the render pass had to end before this.
    // The copy goes to slice 0 of the requested level.
    m_Context->GetBlitEncoder()->copyFromTexture(staging, 0, 0, whole, texture, 0, static_cast<uint64_t>(mipLevel),
        region.x, region.y, 0);
    m_Context->EndBlitEncoder();
}

// Ids without an entry are ignored, so failing uploads can call this without checking first.
void MetalTextureStore::DeleteTexture(TextureID id)
{
    MetalTextureEntry* entry = FindMetalTextureEntry(id);
    if (entry == nullptr)
        return;
    // Erased along with the entry, otherwise a new texture under the same id could return the old
    // native pointer.
    if (entry->state & kMetalTextureNativePointerTaken)
        NativeTextureCache().Erase(id);
    // Both heap places are given back while the entry still holds its references; freeing the
    // entry drops them.
    ReleaseMetalHeapTexture(entry->texture);
    ReleaseMetalHeapTexture(entry->resolvedTexture);
    FreeMetalTextureEntry(entry);
    GetTextureIdMap().SetResource(id, nullptr);
}

// Changes only the entry's key. Slots already bound keep their sampler until SetTexture is called
// again and finds the key different.
void MetalTextureStore::SetTextureParams(TextureID id, const GfxTextureParams& params)
{
    MetalTextureEntry* entry = FindMetalTextureEntry(id);
    if (entry == nullptr)
        return;
    entry->samplerKey.filter = static_cast<uint8_t>(params.filter);
    entry->samplerKey.wrapU = static_cast<uint8_t>(params.wrapU);
    entry->samplerKey.wrapV = static_cast<uint8_t>(params.wrapV);
    entry->samplerKey.wrapW = static_cast<uint8_t>(params.wrapW);
    entry->samplerKey.anisotropy = static_cast<uint8_t>(params.anisotropy);
    // Only bit 0 tells whether there are mips; the other bits are preserved, so flags 6 become 7
    // with mips and stay 6 without.
    entry->samplerKey.flags = static_cast<uint8_t>((entry->samplerKey.flags & ~1u) | (params.hasMips ? 1u : 0u));
}
