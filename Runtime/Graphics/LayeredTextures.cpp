/*
 * Keeps three kinds of layered texture (2D arrays, volumes and cubemap arrays) as one CPU pixel
 * block plus a device texture. The classes are thin: LayeredTextureAccess and the free helpers
 * hold what they share, and each class adds its own limits, size arithmetic and device call.
 * Pixels arrive through InitTexture, which fills a new block, or through Transfer, which checks
 * the stored sizes first. From there UploadTexture sends the block to the device, or
 * AwakeFromLoadThreaded queues an asynchronous upload that AwakeFromLoad later waits for. Bit 0 of
 * m_StateBits records that a device texture exists or is queued, and every deletion here depends
 * on it.
 */
#include "Runtime/Graphics/LayeredTextures.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncUploadTexture.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

LUDEX_IMPLEMENT_CLASS(Texture2DArray, Texture, 187, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Texture2DArray)
LUDEX_IMPLEMENT_CLASS(Texture3D, Texture, 117, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Texture3D)
LUDEX_IMPLEMENT_CLASS(CubemapArray, Texture, 188, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(CubemapArray)

// Each kind's messages name its own source file.
#define LAYERED_LOG_ERROR(source, instanceID, ...) \
    ::LogFormattedWithMode(kLogModeError, (source), __LINE__, (instanceID), __VA_ARGS__)

namespace
{
    const char* const kTexture2DArraySource = "Runtime/Graphics/Texture2DArray";
    const char* const kTexture3DSource = "Runtime/Graphics/Texture3D";
    const char* const kCubemapArraySource = "Runtime/Graphics/CubemapArrayTexture";
    // Callers refuse a size that is equal to or above this, so the largest accepted block is
    // 2147483647 bytes. That still fits the signed 32-bit byte count used when the pixels are
    // serialized.
    constexpr uint64_t kLayeredMaxBytes = uint64_t(1) << 31;
    bool SupportsTextureArrays()
    {
        return GetGraphicsCaps().HasTextureArrays();
    }
    bool SupportsCubeArrays()
    {
        return GetGraphicsCaps().HasCubeArrays();
    }
    // A fixed limit for each side of a volume. The two array kinds take their limits from the
    // graphics caps instead.
    constexpr int kVolumeMaxSide = 2048;

    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4. The
    // value > 0 test is needed because 0 would otherwise pass.
    bool IsPowerOfTwoSide(int value)
    {
        return value > 0 && (value & (value - 1)) == 0;
    }

    // A request can shorten the chain but never lengthen it. With a full chain of 9, a request of
    // 4 gives 4, while 0, -1 or 12 give 9. Without mips the full count is 1, so a request of 4
    // still gives 1.
    int ChooseLayeredMipCount(int fullCount, bool withMips, int requested)
    {
        const int full = withMips ? fullCount : 1;
        return requested > 0 && requested < full ? requested : full;
    }

    // Fills a new pixel block; keeps the old one when the allocation fails.
    bool AllocateLayeredPixels(LayeredTextureData& data, uint64_t size, uint64_t padding, uint8_t fill)
    {
        // The new block is built beside the old one and swapped in at the end, so both exist for a
        // moment and peak memory is their sum. The old block is freed when this local goes out of
        // scope.
        dynamic_array<uint8_t> pixels(data.m_Pixels.get_memory_label());
        pixels.resize_uninitialized(size_t(size + padding));
        // A failed allocation shows up as a size that did not change to the requested one.
        // Returning here leaves data untouched.
        if (pixels.size() != size_t(size + padding))
            return false;
        if (!pixels.empty())
            std::memset(pixels.data(), fill, pixels.size());
        data.m_Pixels.swap(pixels);
        // The padding is left out on purpose: m_DataSize is what gets serialized and handed to the
        // device, while m_Pixels.size() may be larger.
        data.m_DataSize = size;
        return true;
    }

    // Mip 0 of the first slice sits at the start of the block for every kind.
    bool ExtractFirstSlice(const LayeredTextureData& data, const ImageReference& image, int blitMode)
    {
        if (data.m_Pixels.empty())
            return false;
        // Wraps the stored pixels without copying them. The width, height and row size are those
        // of mip 0, so the view ends before any further level or slice. The const_cast is there
        // because ImageReference takes a mutable pointer; the view serves as the source of the
        // blit.
        const ImageReference view(data.m_Width, data.m_Height,
            int32_t(GetGraphicsFormatRowSize(data.m_Width, data.m_Format)), ::GetTextureFormat(data.m_Format),
            const_cast<uint8_t*>(data.m_Pixels.data()));
        BlitImage(image, view, blitMode);
        return true;
    }

    // Does nothing unless bit 0 is set, so calling it twice is harmless. The bit is cleared even
    // with the null device, where there is nothing to delete. The texture ID itself stays as it
    // is, and a later upload uses it again.
    void DeleteLayeredDeviceTexture(Texture& texture, uint8_t& stateBits)
    {
        if (!(stateBits & 1))
            return;
        if (!IsNullGfxDevice())
            GetGfxDevice().DeleteTexture(texture.GetTextureID());
        stateBits &= uint8_t(~1u);
    }

    // Under linear rendering a texture keeps its own colour space; under any other setting the
    // result is 0, so even a texture stored as sRGB is loaded with the linear variant of its
    // format.
    int ActiveLayeredColorSpace(int colorSpace)
    {
        return GetActiveColorSpace() == kColorSpaceLinear ? colorSpace : 0;
    }

    // The shared serialized layout; heightName/depthName differ per kind, volumes align after the mip count.
    template<class TransferFunction>
    void TransferLayered(TransferFunction& transfer, Texture& texture, LayeredTextureData& data, int32_t& colorSpace,
        int32_t& mipCount, TextureSettings& settings, StreamingInfo& stream, const char* secondName,
        const char* thirdName, bool cube, bool volume, uint8_t& stateBits, int classVersion)
    {
        // Older data (known only to readers that look fields up) stores a texture format, and a
        // version-1 volume a mip flag instead of a mip count.
        bool oldFormat = false;
        bool oldMipFlag = false;
        if constexpr (TransferFunction::kIsReading)
        {
            // The requires expression depends on the template parameter, so a reader without
            // DidReadLastProperty yields false instead of a compile error. The version checks are
            // then compiled out for it.
            constexpr bool kLooksUpFields = requires
            {
                transfer.DidReadLastProperty();
            };
            if constexpr (kLooksUpFields)
            {
                // Any version below the current one counts as old format. A volume at class
                // version 3 tests 1 and 2, the array kinds at version 2 test just 1. The mip flag
                // is narrower: a version-2 volume has the old format but already stores a mip
                // count.
                for (int version = 1; version < classVersion; ++version)
                    oldFormat = oldFormat || transfer.IsOldVersion(version);
                oldMipFlag = volume && transfer.IsOldVersion(1);
            }
        }
        // The 2D array's size fields are marked 16 and its image data 1 in the type tree.
        const bool array2D = !cube && !volume;
        const uint32_t sizeFlags = array2D ? 16u : 0u;
        transfer.Transfer(colorSpace, "m_ColorSpace", sizeFlags);
        int32_t format = data.m_Format;
        transfer.Transfer(format, "m_Format", sizeFlags);
        transfer.Transfer(data.m_Width, "m_Width", sizeFlags);
        // A cubemap array has square faces, so it stores its cubemap count in this position and no
        // height. The height is restored from the width further down, once the data has been
        // accepted.
        transfer.Transfer(cube ? data.m_Depth : data.m_Height, secondName, sizeFlags);
        if (!cube)
            transfer.Transfer(data.m_Depth, thirdName, sizeFlags);
        // The sizes have to be read before this point, because the flag only says whether there
        // are mips and the count is worked out from width, height and depth.
        if (oldMipFlag)
        {
            bool mipMap = false;
            transfer.Transfer(mipMap, "m_MipMap");
            mipCount = mipMap ? CalculateMipMapCount3D(data.m_Width, data.m_Height, data.m_Depth) : 1;
        }
        else
            transfer.Transfer(mipCount, "m_MipCount", sizeFlags);
        if (volume)
            transfer.Align();
        // Clamped rather than cast, so an oversized value cannot wrap round to a small one that
        // looks valid. When reading, this start value is replaced by the stored one.
        uint32_t dataSize = uint32_t(std::min<uint64_t>(data.m_DataSize, std::numeric_limits<uint32_t>::max()));
        transfer.Transfer(dataSize, "m_DataSize", sizeFlags);
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(data.m_IsReadable, "m_IsReadable");
        transfer.Align();
        // The byte count can be 0 while m_DataSize is not, when there is no CPU copy to write. It
        // never includes the padding that volumes allocate behind their pixels.
        int32_t byteCount = int32_t(std::min<uint64_t>(data.m_Pixels.empty() ? 0 : data.m_DataSize, INT32_MAX));
        transfer.TransferTypelessDataHeader(byteCount, "image data", array2D ? 1u : 0u);
        if constexpr (!TransferFunction::kIsReading)
        {
            transfer.TransferTypelessDataData(byteCount, data.m_Pixels.empty() ? nullptr : data.m_Pixels.data());
            transfer.TransferStreamingInfo(stream, "m_StreamData");
        }
        else
        {
            // The fields above already describe the incoming texture, so the old pixels and device
            // texture no longer match them. Both go before the new data is judged, which means a
            // rejected load does not bring the old contents back.
            data.m_Pixels.clear_dealloc();
            data.m_DataSize = 0;
            DeleteLayeredDeviceTexture(texture, stateBits);
            colorSpace = colorSpace > 0 ? 1 : 0;
            // The old texture format is mapped to a graphics format with the help of the stored
            // colour space. This must come after colorSpace has been reduced to 0 or 1 on the line
            // above.
            if (oldFormat)
                format = IsValidTextureFormat(format) ? GetTextureGraphicsFormat(format, colorSpace == 1) : 0;
            GraphicsFormat graphics = IsValidGraphicsFormat(format) ? GraphicsFormat(format) : kGraphicsFormatNone;
            // Picks the sRGB or linear variant for the colour space now active, whatever variant
            // was stored. m_ColorSpace keeps the stored choice, so the two can differ after
            // loading.
            if (graphics != kGraphicsFormatNone)
                graphics = ActiveLayeredColorSpace(colorSpace) == 1
                    ? GetSRGBFormat(graphics)
                    : GetLinearFormat(graphics);
            // The stated sizes must agree with the data before any byte is kept.
            const int height = cube ? data.m_Width : data.m_Height;
            // Two cubemaps make 12 layers, each layer being one face. With the 16384 layer limit
            // below, a cubemap array can hold at most 2730 cubemaps, which is 16380 faces.
            const int layers = cube ? 6 * data.m_Depth : data.m_Depth;
            uint64_t expected = 0;
            bool consistent = graphics != kGraphicsFormatNone && data.m_Width > 0 && height > 0 && data.m_Depth > 0 &&
                data.m_Width <= 16384 && height <= 16384 && layers <= 16384 && mipCount >= 1 && mipCount <= 32;
            // Computed only after the ranges hold, so the size functions see positive sides and a
            // mip count from 1 to 32. For example, three 4x4 layers at 4 bytes per pixel and one
            // mip need 64 * 3 = 192 bytes. The stated size must then be 192 with 0 or 192 bytes of
            // image data, or both must be 0.
            if (consistent)
                expected = volume
                    ? ComputeVolumeMipChainSize(data.m_Width, height, data.m_Depth, graphics, mipCount)
                    : ComputeBlockMipChainSize(data.m_Width, height, graphics, mipCount) * uint64_t(layers);
            // A data size of 0 keeps no CPU copy: the pixels are streamed from a resource file, or there are none.
            consistent = consistent && expected < kLayeredMaxBytes &&
                ((dataSize == 0 && byteCount == 0) ||
                    (expected == dataSize && (byteCount == 0 || uint64_t(byteCount) == expected)));
            if (!consistent)
            {
                LAYERED_LOG_ERROR(volume ? kTexture3DSource : (cube ? kCubemapArraySource : kTexture2DArraySource),
                    texture.GetInstanceID(),
                    "Texture data is inconsistent: %dx%dx%d, format %d, %d mips, %u bytes stated, %d bytes of image "
                    "data",
                    data.m_Width, data.m_Height, data.m_Depth, format, mipCount, dataSize, byteCount);
                // Leaves an empty texture with no format, so no later step works from sizes that
                // were refused. The texel sizes fall back to 1 in the caller because the width and
                // height are 0.
                data.m_Width = data.m_Height = data.m_Depth = 0;
                data.m_Format = kGraphicsFormatNone;
                data.m_SliceSize = 0;
                mipCount = 1;
                // The rejected path makes the same two transfer calls in the same order as the
                // accepted one, but gives the bytes no destination.
                transfer.TransferTypelessDataData(byteCount, nullptr);
                transfer.TransferStreamingInfo(stream, "m_StreamData");
                return;
            }
            data.m_Format = graphics;
            if (cube)
                data.m_Height = data.m_Width;
            if (byteCount > 0)
            {
                // Volumes get one extra block behind the pixels, as they do in InitTexture. It is
                // allocated but not counted in the data size.
                const uint64_t padding = volume ? GetBlockSize(graphics) : 0;
                AllocateLayeredPixels(data, expected, padding, 0);
            }
            // Set again because the allocation above is skipped when there are no image bytes. A
            // stated size of 0 stays 0, and that makes the slice size 0 too, which
            // FillUploadInstruction takes as the sign to work the slice out itself.
            data.m_DataSize = dataSize == 0 ? 0 : expected;
            // For three layers in 192 bytes this gives 64, the whole mip chain of one layer. A
            // volume has no such unit, since each of its levels holds all the depth slices of that
            // level.
            data.m_SliceSize = volume || layers == 0 ? 0 : data.m_DataSize / uint64_t(layers);
            transfer.TransferTypelessDataData(byteCount, data.m_Pixels.empty() ? nullptr : data.m_Pixels.data());
            transfer.TransferStreamingInfo(stream, "m_StreamData");
        }
    }
}

// What the three kinds do alike with their base's protected state.
struct LayeredTextureAccess
{
    // Mip reduction 0, not the mip count: the instructions read the whole stored block, and a reduction of the
    // full chain would leave nothing to read.
    template<class LayeredTexture>
    static void QueueAsyncUpload(LayeredTexture& texture)
    {
        texture.Texture::QueueAsyncUpload(0, true);
    }

    // What the three kinds' members of the same name do alike.
    template<class LayeredTexture>
    static void WillDestroy(LayeredTexture& texture)
    {
        const AsyncUploadHandle& pending = texture.m_PendingUpload;
        if (pending.IsValid() && !AsyncUploadManager::IsComplete(pending))
        {
            // The upload still writes into the ID: it is deleted and given back behind it.
            AsyncUploadTexture::ForgetTexture(pending, texture);
            // The queued release takes over the ID. Clearing the state bit and the ID afterwards
            // keeps the deletion below from destroying the same texture a second time while the
            // upload is still running.
            AsyncUploadTexture::QueueTextureRelease(texture.m_TexID, 0, pending);
            texture.UnregisterTextureID(texture.m_TexID);
            texture.m_StateBits &= uint8_t(~1u);
            texture.m_TexID = 0;
        }
        // Covers the ordinary case, where no upload is pending. After the branch above it finds
        // bit 0 clear and does nothing.
        DeleteLayeredDeviceTexture(texture, texture.m_StateBits);
        texture.Texture::WillDestroy();
    }

    // The class part of an asynchronous upload: the whole stored block, one read.
    template<class LayeredTexture>
    static void FillUploadInstruction(LayeredTexture& texture, TextureUploadInstruction& instruction, bool cube,
        bool volume)
    {
        // Width, height, textureID and flags are read from the instruction below, so they must be
        // filled in before this runs.
        const LayeredTextureData& data = texture.m_Data;
        instruction.format = ::GetTextureFormat(data.m_Format);
        VirtualFileSystem* vfs = GetVirtualFileSystem();
        instruction.filePath = vfs ? vfs->ToAbsolutePath(texture.m_StreamData.path.c_str()) : texture.m_StreamData.path;
        instruction.fileOffset = texture.m_StreamData.offset;
        const int mips = texture.GetMipmapCount();
        const int layers = texture.GetLayerCount();
        const uint64_t sliceChain = volume
            ? 0
            : CalculateImageSizeWithMips(data.m_Width, data.m_Height, instruction.format, mips);
        // A streamed texture stores no data size (so no slice size): its description gives the slice.
        instruction.sliceSize = volume ? 0 : (data.m_SliceSize != 0 ? data.m_SliceSize : sliceChain);
        instruction.depth = uint32_t(layers);
        // For cubemap arrays m_Depth counts whole cubemaps, not faces.
        instruction.cubeCount = cube ? uint32_t(data.m_Depth) : 0;
        // Crunched data is compressed to a varying length, so its size cannot be computed from the
        // dimensions and is taken from the stream description. The other formats use the computed
        // size of the full chain.
        if (IsCrunchedTextureFormat(instruction.format))
            instruction.dataSize = texture.m_StreamData.size;
        else if (volume)
            instruction.dataSize = ComputeVolumeMipChainSize(data.m_Width, data.m_Height, data.m_Depth, data.m_Format,
                mips);
        else
            instruction.dataSize = sliceChain * uint64_t(std::max(layers, 0));
        instruction.dataWidth = instruction.width;
        instruction.dataHeight = instruction.height;
        instruction.flags &= uint8_t(~(kUploadNeedsConversion | kUploadSecondItem));
        if (texture.HasMipMap())
            instruction.flags |= kUploadHasMipmaps;
        // Marked as soon as the upload is described, not when it finishes, so that a later unload
        // or destruction knows there is a device texture to delete.
        texture.m_StateBits |= 1;
        instruction.recordedTextureIDs[0] = instruction.textureID;
        instruction.recordedTextureIDs[1] = 0;
    }

    // The Texture:: qualifier matters here and in the helpers below. An unqualified call would
    // find the derived class's own member, which calls back into this helper and would recurse
    // without end.
    template<class LayeredTexture>
    static void Reset(LayeredTexture& texture)
    {
        texture.Texture::Reset();
        texture.m_TextureSettings.Reset();
    }

    // Runs after AwakeFromLoadThreaded may have queued an upload. If waiting reports that none did
    // the job, the CPU copy is uploaded here instead. In modes 0 and 4 a texture without CPU
    // pixels returns first, so it neither waits nor uploads.
    template<class LayeredTexture>
    static void AwakeFromLoad(LayeredTexture& texture, int32_t awakeMode)
    {
        texture.Texture::AwakeFromLoad(awakeMode);
        if ((awakeMode == 0 || awakeMode == 4) && texture.m_Data.m_Pixels.empty())
            return;
        if (!texture.WaitForAsyncUpload())
            texture.UploadTexture();
    }

    // The filter is adjusted to the format before the base applies the settings, so the base works
    // with the adjusted filter.
    template<class LayeredTexture>
    static void ApplySettings(LayeredTexture& texture)
    {
        texture.m_TextureSettings.DemoteFilterForTextureFormat(::GetTextureFormat(texture.m_Data.m_Format));
        texture.Texture::ApplySettings();
    }

    // The mips must be rebuilt before the upload, because uploading an unreadable texture frees
    // the CPU pixels and RebuildMipMaps would then find nothing to work on.
    template<class LayeredTexture>
    static void Apply(LayeredTexture& texture, bool rebuildMips)
    {
        if (rebuildMips)
            texture.RebuildMipMaps();
        texture.UploadTexture();
    }

    // Reading from disk is tried first, and the CPU copy is the fallback. If there is no CPU copy
    // either, the array kinds upload nothing, while a volume still makes its device call with no
    // pixels.
    template<class LayeredTexture>
    static void ReloadToGfxDevice(LayeredTexture& texture)
    {
        if (!texture.ReloadFromDisk(!texture.m_Data.m_Pixels.empty(), texture.m_Data.m_IsReadable))
            texture.UploadTexture();
    }

    // After InitTexture's checks and allocation: the new size and format replace the device texture's.
    template<class LayeredTexture>
    static void FinishInit(LayeredTexture& texture, int width, int height, int depth, GraphicsFormat format,
        uint64_t sliceSize, int mips)
    {
        // Deleted before the description changes, as the device texture still has the old size and
        // format. No new one is made here: that waits for UploadTexture or Apply.
        DeleteLayeredDeviceTexture(texture, texture.m_StateBits);
        LayeredTextureData& data = texture.m_Data;
        data.m_Width = width;
        data.m_Height = height;
        data.m_Depth = depth;
        data.m_Format = format;
        data.m_SliceSize = sliceSize;
        texture.m_ColorSpace = IsSRGBFormat(format) ? 1 : 0;
        texture.m_MipCount = mips;
        // The divisions rely on InitTexture having refused sizes below 1. A width of 256 gives
        // 0.00390625.
        texture.m_TexelSizeX = 1.0f / float(width);
        texture.m_TexelSizeY = 1.0f / float(height);
    }

    // After the device call: registers the ID, pushes the sampler settings, names the device texture and drops
    // the CPU copy of an unreadable texture.
    template<class LayeredTexture>
    static void FinishUpload(LayeredTexture& texture, GfxDevice& device)
    {
        texture.RegisterTextureID(texture.m_TexID);
        texture.ApplySettings();
        device.SetTextureName(texture.m_TexID, texture.GetName());
        texture.m_StateBits |= 1;
        // From here on an unreadable texture has no pixels for ExtractImage, RebuildMipMaps or
        // another upload. m_SliceSize is kept, so it can be nonzero while the block is empty.
        if (!texture.m_Data.m_IsReadable)
        {
            texture.m_Data.m_Pixels.clear_dealloc();
            texture.m_Data.m_DataSize = 0;
        }
    }

    // Everything after the base's fields; a cube array's height is its face size.
    template<class TransferFunction, class LayeredTexture>
    static void Transfer(TransferFunction& transfer, LayeredTexture& texture, int version, const char* secondName,
        const char* thirdName, bool cube, bool volume)
    {
        transfer.SetVersion(version);
        // A pass that remaps object references stops here, before the size fields and the pixel
        // block.
        if (transfer.IsRemapPPtrTransfer())
            return;
        LayeredTextureData& data = texture.m_Data;
        TransferLayered(transfer, texture, data, texture.m_ColorSpace, texture.m_MipCount, texture.m_TextureSettings,
            texture.m_StreamData, secondName, thirdName, cube, volume, texture.m_StateBits, version);
        if constexpr (TransferFunction::kIsReading)
        {
            // The reading branch may have rejected the data and set the sizes to 0; the fallback
            // of 1 avoids dividing by zero.
            texture.m_TexelSizeX = data.m_Width > 0 ? 1.0f / float(data.m_Width) : 1.0f;
            texture.m_TexelSizeY = data.m_Height > 0 ? 1.0f / float(data.m_Height) : 1.0f;
        }
    }
};

// ---- Texture2DArray -------------------------------------------------------------------------------

Texture2DArray::Texture2DArray(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode), m_Data(kMemTexture) {}
Texture2DArray::~Texture2DArray() = default;

void Texture2DArray::WillDestroy()
{
    LayeredTextureAccess::WillDestroy(*this);
}

void Texture2DArray::Reset()
{
    LayeredTextureAccess::Reset(*this);
}

void Texture2DArray::AwakeFromLoad(int32_t awakeMode)
{
    LayeredTextureAccess::AwakeFromLoad(*this, awakeMode);
}

void Texture2DArray::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    LayeredTextureAccess::QueueAsyncUpload(*this);
}

// The mip reduction is ignored because the instruction describes the whole stored block, full
// chain included.
void Texture2DArray::FillUploadInstruction(TextureUploadInstruction& instruction, int /*mipReduction*/)
{
    LayeredTextureAccess::FillUploadInstruction(*this, instruction, false, false);
}

void Texture2DArray::ApplySettings()
{
    LayeredTextureAccess::ApplySettings(*this);
}

bool Texture2DArray::ExtractImage(const ImageReference& image, int blitMode, bool, int) const
{
    return ExtractFirstSlice(m_Data, image, blitMode);
}

// Each check and the allocation come before the first change to a member, so a refused call leaves
// the old texture intact. Success changes the CPU side only; the device sees the new contents
// after UploadTexture or Apply.
bool Texture2DArray::InitTexture(int width, int height, int depth, GraphicsFormat format, uint32_t flags, int mipCount)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!SupportsTextureArrays())
    {
        LAYERED_LOG_ERROR(kTexture2DArraySource, GetInstanceID(),
            "Texture2DArray is not supported on this platform/GPU");
        return false;
    }
    if (!IsValidGraphicsFormat(format))
    {
        LAYERED_LOG_ERROR(kTexture2DArraySource, GetInstanceID(), "Invalid texture format (%i) for Texture2DArray",
            int(format));
        return false;
    }
    // The null-device test comes before the renderer query, so the query is made on a real device
    // only.
    if (format == kGraphicsFormatYUV2 && !IsNullGfxDevice() && GetGfxDevice().GetRenderer() == kGfxRendererMetal)
    {
        LAYERED_LOG_ERROR(kTexture2DArraySource, GetInstanceID(),
            "Metal does not support YUV2 texture format for Texture2DArray");
        return false;
    }
    if (width < 1 || width > caps.maxTextureSize)
    {
        LAYERED_LOG_ERROR(kTexture2DArraySource, GetInstanceID(),
            "Texture2DArray has out of range width (got %i max supported %i)", width, caps.maxTextureSize);
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        LAYERED_LOG_ERROR(kTexture2DArraySource, GetInstanceID(),
            "Texture2DArray has out of range height (got %i max supported %i)", height, caps.maxTextureSize);
        return false;
    }
    if (depth < 1 || depth > caps.maxTextureArraySlices)
    {
        LAYERED_LOG_ERROR(kTexture2DArraySource, GetInstanceID(),
            "Texture2DArray has out of range depth (got %i max supported %i)", depth, caps.maxTextureArraySlices);
        return false;
    }
    // Depth is passed as 1 because slices do not shrink from level to level: the chain length
    // depends on width and height alone, however many slices there are.
    const int mips = ChooseLayeredMipCount(CalculateMipMapCount3D(width, height, 1), flags & 1, mipCount);
    const uint64_t sliceSize = ComputeBlockMipChainSize(width, height, format, mips);
    const uint64_t size = sliceSize * uint64_t(depth);
    // A 256x256 slice at 4 bytes per pixel without mips takes 262144 bytes. With 8191 slices it
    // passes, while 8192 slices make exactly 2^31 bytes and are refused. The product is 64-bit, so
    // it does not wrap at 32 bits before this test.
    if (size >= kLayeredMaxBytes)
    {
        LAYERED_LOG_ERROR(kTexture2DArraySource, GetInstanceID(),
            "Texture2DArray is too large; only support up to 2GB sizes");
        return false;
    }
    if (!AllocateLayeredPixels(m_Data, size, 0, 0xFF))
        return false;
    LayeredTextureAccess::FinishInit(*this, width, height, depth, format, sliceSize, mips);
    return true;
}

void Texture2DArray::UploadTexture()
{
    // A streamed texture has no pixels and no slice size on the CPU side, so this returns without
    // touching the device texture that the asynchronous upload fills.
    if (IsNullGfxDevice() || !SupportsTextureArrays() || m_Data.m_Pixels.empty() || m_Data.m_SliceSize == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    device.UploadTexture2DArray(m_TexID, m_Data.m_Pixels.data(), size_t(m_Data.m_SliceSize), m_Data.m_Width,
        m_Data.m_Height, m_Data.m_Depth, int(m_Data.m_Format), m_MipCount, 0);
    LayeredTextureAccess::FinishUpload(*this, device);
}

void Texture2DArray::RebuildMipMaps()
{
    if (m_MipCount == 1 || m_Data.m_Pixels.empty())
        return;
    if (IsCompressedFormat(m_Data.m_Format))
    {
        LAYERED_LOG_ERROR(kTexture2DArraySource, GetInstanceID(),
            "Rebuilding mipmaps of compressed 2DArray textures is not supported");
        return;
    }
    // Each slice gets its own chain with a depth of 1, so neighbouring slices are never averaged
    // together. Level 0 is the source, and the smaller levels are overwritten.
    for (int slice = 0; slice < m_Data.m_Depth; ++slice)
        CreateMipMap(GetSlice(slice), m_Data.m_Width, m_Data.m_Height, 1, m_MipCount,
            ::GetTextureFormat(m_Data.m_Format));
}

void Texture2DArray::Apply(bool rebuildMips)
{
    LayeredTextureAccess::Apply(*this, rebuildMips);
}

// The CPU pixels are left alone, so ReloadToGfxDevice can upload them again if reading from disk
// does not succeed.
void Texture2DArray::UnloadFromGfxDevice(bool)
{
    DeleteLayeredDeviceTexture(*this, m_StateBits);
}

void Texture2DArray::ReloadToGfxDevice()
{
    LayeredTextureAccess::ReloadToGfxDevice(*this);
}

// The field names are part of the stored layout. Version 2 makes version 1 the one old version,
// whose format field is converted on reading.
template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    LayeredTextureAccess::Transfer(transfer, *this, 2, "m_Height", "m_Depth", false, false);
}
// The template body above lives in this source file, so it has to be instantiated here for other
// code to link against it.
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Texture2DArray)

// ---- Texture3D ------------------------------------------------------------------------------------

Texture3D::Texture3D(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode), m_Data(kMemTexture) {}
Texture3D::~Texture3D() = default;

void Texture3D::WillDestroy()
{
    LayeredTextureAccess::WillDestroy(*this);
}

void Texture3D::Reset()
{
    LayeredTextureAccess::Reset(*this);
}

void Texture3D::AwakeFromLoad(int32_t awakeMode)
{
    LayeredTextureAccess::AwakeFromLoad(*this, awakeMode);
}

void Texture3D::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    LayeredTextureAccess::QueueAsyncUpload(*this);
}

void Texture3D::FillUploadInstruction(TextureUploadInstruction& instruction, int /*mipReduction*/)
{
    LayeredTextureAccess::FillUploadInstruction(*this, instruction, false, true);
}

void Texture3D::ApplySettings()
{
    LayeredTextureAccess::ApplySettings(*this);
}

bool Texture3D::ExtractImage(const ImageReference& image, int blitMode, bool, int) const
{
    return ExtractFirstSlice(m_Data, image, blitMode);
}

// As with the 2D array, nothing changes until the checks and the allocation have succeeded. The
// order of checks decides which message appears: a zero side with mips on a device with limited
// NPOT support is reported as NPOT, not as out of range.
bool Texture3D::InitTexture(int width, int height, int depth, GraphicsFormat format, uint32_t flags, int mipCount)
{
    // The power-of-two rule applies only when mips are asked for. On such a device 64x64x48 is
    // refused with mips but passes this check without them.
    if ((flags & 1) && GetGraphicsCaps().hasNPOT != 2 &&
        (!IsPowerOfTwoSide(width) || !IsPowerOfTwoSide(height) || !IsPowerOfTwoSide(depth)))
    {
        LAYERED_LOG_ERROR(kTexture3DSource, GetInstanceID(), "NPOT Texture3D is not supported (%dx%dx%d)", width,
            height, depth);
        return false;
    }
    if (!IsValidGraphicsFormat(format))
    {
        LAYERED_LOG_ERROR(kTexture3DSource, GetInstanceID(), "Invalid texture format (%d) for Texture3D", int(format));
        return false;
    }
    if (IsCompressedFormat(format))
    {
        LAYERED_LOG_ERROR(kTexture3DSource, GetInstanceID(),
            "Texture3D does not support compressed formats (format %d)", int(format));
        return false;
    }
    // Zero sizes are refused too: no device creates a volume without texels, and its texel size would be infinite.
    if (width < 1 || height < 1 || depth < 1 || width > kVolumeMaxSide || height > kVolumeMaxSide ||
        depth > kVolumeMaxSide)
    {
        LAYERED_LOG_ERROR(kTexture3DSource, GetInstanceID(),
            "Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width, height, depth,
            kVolumeMaxSide);
        return false;
    }
    // Depth counts here, unlike in the arrays, because a volume is halved along all three axes
    // from one level to the next.
    const int mips = ChooseLayeredMipCount(CalculateMipMapCount3D(width, height, depth), flags & 1, mipCount);
    const uint64_t size = ComputeVolumeMipChainSize(width, height, depth, format, mips);
    if (size >= kLayeredMaxBytes)
    {
        LAYERED_LOG_ERROR(kTexture3DSource, GetInstanceID(),
            "Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height, depth);
        return false;
    }
    // The padding is one block, which is a single texel because compressed formats were refused
    // above. The fill byte differs from the 0xFF used by the array kinds.
    if (!AllocateLayeredPixels(m_Data, size, GetBlockSize(format), 0xCD))
        return false;
    LayeredTextureAccess::FinishInit(*this, width, height, depth, format, 0, mips);
    return true;
}

void Texture3D::UploadTexture()
{
    // There is no test for empty pixels, unlike in the array kinds: without a CPU copy the device
    // call is still made, with a null pointer and a size of 0.
    if (IsNullGfxDevice() || !GetGraphicsCaps().has3DTextures)
        return;
    GfxDevice& device = GetGfxDevice();
    // The size passed is m_DataSize, not the size of the block, so the padding at the end is not
    // sent.
    device.UploadTexture3D(m_TexID, m_Data.m_Pixels.empty() ? nullptr : m_Data.m_Pixels.data(),
        m_Data.m_Pixels.empty() ? 0 : size_t(m_Data.m_DataSize), m_Data.m_Width, m_Data.m_Height, m_Data.m_Depth,
        int(m_Data.m_Format), GetMipmapCount(), 0);
    LayeredTextureAccess::FinishUpload(*this, device);
}

void Texture3D::RebuildMipMaps()
{
    if (m_MipCount == 1 || m_Data.m_Pixels.empty())
        return;
    if (IsCompressedFormat(m_Data.m_Format))
    {
        LAYERED_LOG_ERROR(kTexture3DSource, GetInstanceID(),
            "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    // One call covers the whole volume. Passing the real depth lets the smaller levels shrink
    // along the depth axis as well.
    CreateMipMap(m_Data.m_Pixels.data(), m_Data.m_Width, m_Data.m_Height, m_Data.m_Depth, m_MipCount,
        ::GetTextureFormat(m_Data.m_Format));
}

void Texture3D::Apply(bool rebuildMips)
{
    LayeredTextureAccess::Apply(*this, rebuildMips);
}

void Texture3D::UnloadFromGfxDevice(bool)
{
    DeleteLayeredDeviceTexture(*this, m_StateBits);
}

void Texture3D::ReloadToGfxDevice()
{
    LayeredTextureAccess::ReloadToGfxDevice(*this);
}

// The caller must provide room for every texel of the level, across all its depth slices. For mip
// 2 of a 16x8x4 volume that is 4 * 2 * 1 = 8 colours. It needs the CPU copy, so it fails once an
// unreadable texture has been uploaded.
bool Texture3D::GetPixels(ColorRGBAf* out, int mip)
{
    if (out == nullptr)
        return false;
    if (m_Data.m_Pixels.empty())
    {
        LAYERED_LOG_ERROR(kTexture3DSource, GetInstanceID(), "Texture has no data");
        return false;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        LAYERED_LOG_ERROR(kTexture3DSource, GetInstanceID(), "Invalid mip level");
        return false;
    }
    // The size of a chain of mip levels is also the offset of level mip, since the levels lie one
    // after another from the largest down.
    const uint64_t offset = ComputeVolumeMipChainSize(m_Data.m_Width, m_Data.m_Height, m_Data.m_Depth, m_Data.m_Format,
        mip);
    const int w = std::max(m_Data.m_Width >> mip, 1);
    // The depth slices are treated as one tall image: at mip 1 of a 16x8x4 volume, 4 rows times 2
    // slices give 8 rows of 8 texels. The max keeps a side at 1 once the shift would take it to 0.
    const int rows = std::max(m_Data.m_Height >> mip, 1) * std::max(m_Data.m_Depth >> mip, 1);
    return GetImagePixelBlock(m_Data.m_Pixels.data() + offset, w, rows, ::GetTextureFormat(m_Data.m_Format), 0, 0, w,
        rows, out);
}

// Version 3 leaves two older layouts: both store the old format, and version 1 also has a mip flag
// in place of the count. The last argument turns on the volume rules, such as the alignment after
// the mip count.
template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    LayeredTextureAccess::Transfer(transfer, *this, 3, "m_Height", "m_Depth", false, true);
}
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Texture3D)

// ---- CubemapArray ---------------------------------------------------------------------------------

CubemapArray::CubemapArray(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode), m_Data(kMemTexture) {}
CubemapArray::~CubemapArray() = default;

void CubemapArray::WillDestroy()
{
    LayeredTextureAccess::WillDestroy(*this);
}

void CubemapArray::Reset()
{
    LayeredTextureAccess::Reset(*this);
}

void CubemapArray::AwakeFromLoad(int32_t awakeMode)
{
    LayeredTextureAccess::AwakeFromLoad(*this, awakeMode);
}

void CubemapArray::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    LayeredTextureAccess::QueueAsyncUpload(*this);
}

void CubemapArray::FillUploadInstruction(TextureUploadInstruction& instruction, int /*mipReduction*/)
{
    LayeredTextureAccess::FillUploadInstruction(*this, instruction, true, false);
}

void CubemapArray::ApplySettings()
{
    LayeredTextureAccess::ApplySettings(*this);
}

bool CubemapArray::ExtractImage(const ImageReference& image, int blitMode, bool, int) const
{
    return ExtractFirstSlice(m_Data, image, blitMode);
}

// Keeps the same promise as the other kinds: a refused call changes no member. The faces are
// square, so height is range-checked while the storage is laid out from faceSize alone.
bool CubemapArray::InitTexture(int faceSize, int height, int cubemapCount, GraphicsFormat format, uint32_t flags,
    int mipCount)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!SupportsCubeArrays())
    {
        LAYERED_LOG_ERROR(kCubemapArraySource, GetInstanceID(),
            "TextureCubeArray is not supported on this platform/GPU");
        return false;
    }
    if (!IsValidGraphicsFormat(format))
    {
        LAYERED_LOG_ERROR(kCubemapArraySource, GetInstanceID(), "Invalid texture format (%i) for TextureCubeArray",
            int(format));
        return false;
    }
    if (faceSize < 1 || faceSize > caps.maxTextureSize)
    {
        LAYERED_LOG_ERROR(kCubemapArraySource, GetInstanceID(),
            "TextureCubeArray has out of range width (got %i max supported %i)", faceSize, caps.maxTextureSize);
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        LAYERED_LOG_ERROR(kCubemapArraySource, GetInstanceID(),
            "TextureCubeArray has out of range height (got %i max supported %i)", height, caps.maxTextureSize);
        return false;
    }
    // The device limit counts faces, so the cubemap count is multiplied by 6, in 64 bits to avoid
    // overflow. With a limit of 2048, 341 cubemaps (2046 faces) pass and 342 (2052 faces) do not.
    if (cubemapCount < 1 || int64_t(cubemapCount) * 6 > caps.maxTextureArraySlices)
    {
        LAYERED_LOG_ERROR(kCubemapArraySource, GetInstanceID(),
            "TextureCubeArray has out of range cubemap count (got %i max supported %i)", cubemapCount,
            caps.maxTextureArraySlices / 6);
        return false;
    }
    const int mips = ChooseLayeredMipCount(CalculateMipMapCount3D(faceSize, faceSize, 1), flags & 1, mipCount);
    const uint64_t faceBytes = ComputeBlockMipChainSize(faceSize, faceSize, format, mips);
    // Two cubemaps with 4x4 faces at 4 bytes per pixel and one mip need 64 * 2 * 6 = 768 bytes.
    // The slice size stored below is that of one face, 64, not of a whole cubemap.
    const uint64_t size = faceBytes * uint64_t(cubemapCount) * 6;
    if (size >= kLayeredMaxBytes)
    {
        LAYERED_LOG_ERROR(kCubemapArraySource, GetInstanceID(),
            "TextureCubeArray is too large; only support up to 2GB sizes");
        return false;
    }
    if (!AllocateLayeredPixels(m_Data, size, 0, 0xFF))
        return false;
    LayeredTextureAccess::FinishInit(*this, faceSize, faceSize, cubemapCount, format, faceBytes, mips);
    return true;
}

void CubemapArray::UploadTexture()
{
    if (IsNullGfxDevice() || !SupportsCubeArrays() || m_Data.m_Pixels.empty() || m_Data.m_SliceSize == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // The slice size is per face, but the count passed is in cubemaps, so the block behind the
    // pointer holds six slices for each counted cubemap.
    device.UploadTextureCubeArray(m_TexID, m_Data.m_Pixels.data(), size_t(m_Data.m_SliceSize), m_Data.m_Width,
        m_Data.m_Depth, int(m_Data.m_Format), m_MipCount, 0);
    LayeredTextureAccess::FinishUpload(*this, device);
}

void CubemapArray::RebuildMipMaps()
{
    if (m_MipCount == 1 || m_Data.m_Pixels.empty())
        return;
    if (IsCompressedFormat(m_Data.m_Format))
    {
        LAYERED_LOG_ERROR(kCubemapArraySource, GetInstanceID(),
            "Rebuilding mipmaps of compressed CubemapArray textures is not supported");
        return;
    }
    // Faces are numbered straight through all cubemaps, so two cubemaps give 0 to 11, and each
    // face starts m_SliceSize bytes after the last. The offset is computed in 64 bits because the
    // block can approach 2^31 bytes.
    for (int face = 0; face < 6 * m_Data.m_Depth; ++face)
        CreateMipMap(m_Data.m_Pixels.data() + m_Data.m_SliceSize * uint64_t(face), m_Data.m_Width, m_Data.m_Width, 1,
            m_MipCount, ::GetTextureFormat(m_Data.m_Format));
}

void CubemapArray::Apply(bool rebuildMips)
{
    LayeredTextureAccess::Apply(*this, rebuildMips);
}

void CubemapArray::UnloadFromGfxDevice(bool)
{
    DeleteLayeredDeviceTexture(*this, m_StateBits);
}

void CubemapArray::ReloadToGfxDevice()
{
    LayeredTextureAccess::ReloadToGfxDevice(*this);
}

// The cubemap count is stored where the other kinds have their height. The third name can be null
// because the shared layout does not use it for cubemap arrays.
template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    LayeredTextureAccess::Transfer(transfer, *this, 2, "m_CubemapCount", nullptr, true, false);
}
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(CubemapArray)
