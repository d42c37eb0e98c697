/*
 * Implements the two-dimensional texture: its CPU pixels, its device copies and its serialized
 * form. Pixels live in a reference-counted SharedTextureData block, which is copied before writing
 * if anyone else holds it. UploadTexture turns that block into one or two device textures: the
 * main one at a size the device accepts and, when that differs from the stored size, usually a
 * second, unscaled one. Textures whose pixels lie in a resource file take another path:
 * AwakeFromLoadThreaded queues the read, FillUploadInstruction describes it, and AwakeFromLoad
 * waits for it. Bit 0 of m_StateBits says that the device texture exists or is on its way; in
 * m_SizeBits, 1 marks a power-of-two stored size and 2 the second texture.
 */
#include "Runtime/Graphics/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsRules.h"
#include "Runtime/Graphics/AsyncUploadTexture.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/TextureDataExtraction.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/Graphics/TextureUpload.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

LUDEX_IMPLEMENT_CLASS(Texture2D, Texture, 28, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Texture2D)

namespace
{
    constexpr int kMaxTextureSize = 16384;

    bool IsPowerOfTwoSize(int value)
    {
        return value > 0 && (value & (value - 1)) == 0;
    }

    // Rounds up: 100 gives 128, 64 stays 64, and 0 or 1 gives 1. The cap at 1 << 30 keeps the
    // shift from overflowing an int.
    int NextPowerOfTwo(int value)
    {
        int result = 1;
        while (result < value && result < (1 << 30))
            result <<= 1;
        return result;
    }

    // Formats 54 to 59 become 48 to 53 and the rest pass through. Applying it twice changes
    // nothing more, so it can run both before writing and after reading.
    TextureFormat RemapStoredFormat(TextureFormat format)
    {
        return format >= 54 && format <= 59 ? format - 6 : format;
    }

    // Reverses the bytes of each pixel in place: pairs for the two-byte formats listed, groups of
    // four for format 6. Other formats are left as they are, and so is an incomplete pixel at the
    // end.
    void SwapPixelBytes(uint8_t* data, size_t size, TextureFormat format)
    {
        if (format == 2 || format == 7 || format == 13)
            for (size_t i = 0; i + 1 < size; i += 2)
                std::swap(data[i], data[i + 1]);
        else if (format == 6)
            for (size_t i = 0; i + 3 < size; i += 4)
            {
                std::swap(data[i], data[i + 3]);
                std::swap(data[i + 1], data[i + 2]);
            }
    }
}

// The two bytes of flags act separately: a non-zero high byte allocates storage, and a non-zero
// low byte also fills it with 0xCD. So 0x101 allocates and fills, 0x100 allocates without filling,
// and 0 records the layout alone.
SharedTextureData::SharedTextureData(MemLabelId label, int width, int height, TextureFormat format, uint64_t imageSize,
    int imageCount, int mipCount, uint16_t flags)
    : m_Label(label)
    , m_Data(label)
    , m_Width(width)
    , m_Height(height)
    , m_Format(format)
    , m_ImageSize(imageSize)
    , m_ImageCount(imageCount)
    , m_MipCount(mipCount)
{
    if ((flags & 0xFF00) == 0)
        return;
    // Images lie one after another, each m_ImageSize bytes long, and the format's padding comes
    // once, after the last.
    m_Data.resize_uninitialized(size_t(imageSize * uint64_t(imageCount)) + size_t(GetTextureFormatPadding(format)));
    if ((flags & 0xFF) != 0 && !m_Data.empty())
        std::memset(m_Data.data(), 0xCD, m_Data.size());
}

namespace
{
    // Registered during static initialisation, so the device can drop its reference to a pixel
    // block without knowing the block's type.
    const bool s_SharedTextureDataReleaseInstalled =
        (SetSharedDataReleaseFunctions(nullptr, [](void* data) { static_cast<SharedTextureData*>(data)->Release(); }),
            true);
}

void SharedTextureData::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last owner. The
    // acquire-release order makes the other owners' writes visible before the block is deleted.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Compares the layout fields and not the bytes; SetSharedTextureData uses it to decide whether one
// block may replace another.
bool SharedTextureData::HasSameLayout(const SharedTextureData& o) const
{
    return m_Width == o.m_Width && m_Height == o.m_Height && m_Format == o.m_Format && m_ImageSize == o.m_ImageSize &&
        m_ImageCount == o.m_ImageCount && m_MipCount == o.m_MipCount;
}

// The size of the first `mip` levels is also where the next level starts. With 64x64 texels of 4
// bytes, level 0 starts at 0, level 1 at 16384 and level 2 at 16384 + 4096 = 20480.
uint64_t SharedTextureData::GetMipOffset(int mip) const
{
    return CalculateImageSizeWithMips(m_Width, m_Height, m_Format, mip);
}

// The second ID is made at once, although it gets a device texture only when the stored and device
// sizes differ.
Texture2D::Texture2D(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode)
{
    if (!IsNullGfxDevice())
        m_UnscaledTexID = GetGfxDevice().CreateTextureID();
}

Texture2D::~Texture2D()
{
    // An index of -1 means the streaming manager does not hold this texture, so the manager is not
    // called for it.
    if (m_TextureStreamingIndex != -1)
        GetTextureStreamingManager().RemoveTexture(*this);
    DropTextureData();
    DeleteGfxTexture();
}

// Gives up the streaming entry, the global bindings, the device textures and the two IDs, in that
// order, and leaves m_TexID itself to the base class.
void Texture2D::WillDestroy()
{
    GetTextureStreamingManager().RemoveTexture(*this);
    ClearGlobalTextureReferences(m_TexID);
    ClearGlobalTextureReferences(m_UnscaledTexID);
    if (m_PendingUpload.IsValid() && !AsyncUploadManager::IsComplete(m_PendingUpload))
    {
        // The upload still writes into these IDs: they are deleted and given back behind it.
        AsyncUploadTexture::ForgetTexture(m_PendingUpload, *this);
        // The release is queued with the upload's handle, and the IDs and state bits are then
        // cleared. That makes the ordinary clean-up below skip both IDs; otherwise they would be
        // freed twice, and while the upload was still using them.
        AsyncUploadTexture::QueueTextureRelease(m_TexID, m_UnscaledTexID, m_PendingUpload);
        UnregisterTextureID(m_TexID);
        UnregisterTextureID(m_UnscaledTexID);
        m_StateBits &= uint8_t(~1u);
        m_SizeBits &= uint8_t(~2u);
        m_TexID = 0;
        m_UnscaledTexID = 0;
    }
    DeleteGfxTexture();
    UnregisterTextureID(m_UnscaledTexID);
    if (m_UnscaledTexID != 0)
        if (!IsNullGfxDevice())
            GetGfxDevice().FreeTextureID(m_UnscaledTexID);
    m_UnscaledTexID = 0;
    Super::WillDestroy();
}

void Texture2D::Reset()
{
    GetTextureStreamingManager().RemoveTexture(*this);
    Super::Reset();
    m_TextureSettings.Reset();
    m_StreamingMipmaps = false;
    m_StreamingMipmapsPriority = 0;
}

// Counts CPU pixels only, so a texture whose pixels were dropped after the upload reports 0.
int64_t Texture2D::GetRuntimeMemorySize() const
{
    const SharedTextureData* data = GetSharedTextureData();
    return data ? int64_t(data->m_ImageSize * uint64_t(data->m_ImageCount)) : 0;
}

TextureID Texture2D::GetUnscaledTextureID() const
{
    return (m_SizeBits & 2) ? m_UnscaledTexID : m_TexID;
}

Vector2f Texture2D::GetTexelSize() const
{
    // While a second texture exists, the stored size gives the texel size: 100 texels wide gives
    // 1/100, even if the main texture was scaled to 128.
    if ((m_SizeBits & 2) && m_Width > 0 && m_Height > 0)
        return Vector2f(1.0f / float(m_Width), 1.0f / float(m_Height));
    return Texture::GetTexelSize();
}

bool Texture2D::CanUseNonPowerOfTwoSize() const
{
    // With hasNPOT at 1 the device takes such sizes only without mips, so a mip-mapped texture has
    // to be resized.
    return GetGraphicsCaps().hasNPOT != 1 || !HasMipMap();
}

bool Texture2D::IsReloadable() const
{
    // Neither kind can be built again from here: one has given up its pixels, and the other's
    // device texture belongs to someone else.
    if (m_PixelsReleased || (m_CreationFlags & kNativeTexture))
        return false;
    return GetSharedTextureData() != nullptr || m_IsReadable || CanReloadFromFile();
}

TextureFormat Texture2D::GetTextureFormat() const
{
    // The pixel block is asked first, since it describes the bytes actually held. A stored format
    // of -1, left by a refused load, reads as ARGB32.
    if (const SharedTextureData* data = GetSharedTextureData())
        return data->m_Format;
    return m_TextureFormat == -1 ? kTexFormatARGB32 : m_TextureFormat;
}

// Rounds up to whole blocks, then to a power of two if there are mips and hasNPOT is not 2. With
// blocks of 4, a size of 50 becomes (50 + 3) / 4 * 4 = 52; with mips on such a device it becomes
// 64.
int Texture2D::ComputeDeviceSize(int size, bool withMips, TextureFormat format)
{
    const int block = IsBlockCompressed4x4Format(format);
    int result = (size + block - 1) / block * block;
    if (withMips && GetGraphicsCaps().hasNPOT != 2)
        result = NextPowerOfTwo(result);
    return result;
}

// Checks the request and works out the image size before changing anything, so a refusal leaves
// the old texture as it was. A mipCount of 0 or less asks for the whole chain if the mip flag is
// set, and for one level if not. A native pointer wraps an existing device texture and gets no CPU
// pixels.
bool Texture2D::InitTexture(int width, int height, TextureFormat format, uint32_t flags, int imageCount, int mipCount,
    void* nativeTexture, int dimension)
{
    if (width > kMaxTextureSize || height > kMaxTextureSize || width < 0 || height < 0)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture has out of range width / height");
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid texture format (%d) for Texture2D", format);
        return false;
    }
    if (format >= 15 && format <= 22 &&
        !GetGraphicsCaps().IsFormatSupported(GetTextureGraphicsFormat(format, false), kUsageSample, 0))
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "TextureFormat %d is not supported on this platform", format);
        return false;
    }
    // Any bit of the mask asks for a mip chain, so the test is against zero and not against the
    // whole mask.
    const bool withMips = (flags & kMipmapMask) != 0;
    if (mipCount <= 0)
        mipCount = withMips
            ? CalculateMipMapCount3D(ComputeDeviceSize(width, true, format), ComputeDeviceSize(height, true, format), 1)
            : 1;
    if (IsCrunchedTextureFormat(format))
        flags |= kCrunched;
    // Stays 0 for crunched data, whose size does not follow from its width, height and format.
    uint64_t imageSize = 0;
    if (!(flags & kCrunched) && withMips)
        imageSize = CalculateImageSizeWithMips(width, height, format, mipCount);
    else if (!(flags & kCrunched))
    {
        // Levels given without the mip-chain flag are kept too, so their bytes must be there.
        const int fullCount = CalculateMipMapCount3D(ComputeDeviceSize(width, false, format),
            ComputeDeviceSize(height, false, format), 1);
        imageSize = CalculateImageSizeWithMips(width, height, format, mipCount <= fullCount ? mipCount : 1);
    }
    // Worked out in 64 bits and refused if it does not fit in 32. At 16384x16384 with 4 bytes a
    // texel, one image takes 1073741824 bytes: three images fit, while four make 4294967296, one
    // more than the limit. This refusal logs nothing.
    const uint64_t total = imageSize * uint64_t(std::max(imageCount, 0));
    if (imageCount < 0 || total > std::numeric_limits<uint32_t>::max() ||
        total + uint64_t(GetTextureFormatPadding(format)) > std::numeric_limits<uint32_t>::max())
        return false;
    if (nativeTexture)
        flags |= kNativeTexture;
    if (flags & kCrunched)
    {
        // With the crunched flag set, a format in the left column is replaced by its partner on
        // the right, so 10 is stored as 28. A format not in the left column is kept.
        static const TextureFormat kPlain[4][2] = {{10, 28}, {12, 29}, {34, 64}, {47, 65}};
        for (const auto& pair : kPlain)
            if (format == pair[0])
                format = pair[1];
    }
    InitTextureInternal(width, height, format, imageSize, flags, imageCount, mipCount);
    // Registered after the old device textures (and an old native registration) are gone.
    if (nativeTexture && !IsNullGfxDevice())
        GetGfxDevice().RegisterNativeTexture(m_TexID, nativeTexture, dimension);
    // Added last, when size, format and mip count are final; InitTextureInternal took the old
    // entry out.
    GetTextureStreamingManager().AddTexture(*this);
    return true;
}

// Goes through InitTexture with the matching texture format. The sRGB property would be lost on
// that way, so it is stored afterwards as the colour space.
bool Texture2D::InitTextureWithGraphicsFormat(int width, int height, GraphicsFormat format, uint32_t flags,
    int imageCount, int mipCount, void* nativeTexture, int dimension)
{
    if (!InitTexture(width, height, ::GetTextureFormat(format), flags, imageCount, mipCount, nativeTexture, dimension))
        return false;
    SetStoredColorSpace(IsSRGBFormat(format) ? 1 : 0);
    return true;
}

void Texture2D::InitTextureInternal(int width, int height, TextureFormat format, uint64_t imageSize, uint32_t flags,
    int imageCount, int mipCount)
{
    // Registered again by the caller with the new size.
    GetTextureStreamingManager().RemoveTexture(*this);
    // The old pixels and device textures go before the fields below are overwritten, because
    // DeleteGfxTexture reads the old creation flags and size bits to know what it has to give
    // back.
    DropTextureData();
    if (!(flags & kKeepDeviceTexture))
        DeleteGfxTexture();
    m_CreationFlags = flags;
    m_TextureDimension = kTexDim2D;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_ImageSize = imageSize;
    m_ImageCount = imageCount;
    const bool withMips = (flags & kMipmapMask) != 0;
    // The device size, which can be larger than the stored m_Width and m_Height; the two are
    // compared later to see whether a second texture is needed.
    m_GLWidth = ComputeDeviceSize(width, withMips, format);
    m_GLHeight = ComputeDeviceSize(height, withMips, format);
    const int fullCount = CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1);
    // A count beyond the full chain falls back to one level and is not clamped: a 64x64 texture
    // has 7 levels, so asking for 9 gives 1.
    m_MipCount = mipCount <= 0 ? fullCount : (mipCount <= fullCount ? mipCount : 1);
    // The new block goes into m_TexData without AddRef; DropTextureData gives that reference back.
    if (!(flags & kNativeTexture))
        m_TexData = new SharedTextureData(PixelDataLabel(), width, height, format, imageSize, imageCount, m_MipCount,
            (flags & kDontInitializeData) ? 0x100 : 0x101);
    // A side of no texels keeps texel size 1: an infinite one would turn the shaders' texel-size
    // products into NaN.
    m_TexelSizeX = m_GLWidth > 0 ? 1.0f / float(m_GLWidth) : 1.0f;
    m_TexelSizeY = m_GLHeight > 0 ? 1.0f / float(m_GLHeight) : 1.0f;
    // Records the stored size and not the device size: 64x32 sets the bit, 64x48 does not.
    m_SizeBits = (IsPowerOfTwoSize(width) && IsPowerOfTwoSize(height)) ? 1 : 0;
}

MemLabelId Texture2D::PixelDataLabel() const
{
    // Pixels of a texture kept in the texture cache are counted there too.
    return GetMemoryLabel().identifier == kMemTextureCacheId ? kMemTextureCache : kMemTexture;
}

// Gives up this texture's reference only. A device that is still reading the block keeps it alive
// through its own.
void Texture2D::DropTextureData()
{
    if (SharedTextureData* data = static_cast<SharedTextureData*>(m_TexData))
        data->Release();
    m_TexData = nullptr;
}

// Deletes the device textures but keeps both IDs, so a later upload fills the same IDs and
// bindings to them stay good. Calling it again does no harm, since the bits are cleared.
void Texture2D::DeleteGfxTexture()
{
    if (!(m_StateBits & 1))
    {
        // A texture around an external native one gives its registration back.
        if ((m_CreationFlags & kNativeTexture) && m_TexID != 0 && !IsNullGfxDevice())
            GetGfxDevice().UnregisterNativeTexture(m_TexID);
        return;
    }
    if (!IsNullGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        device.DeleteTexture(m_TexID);
        if (m_SizeBits & 2)
            device.DeleteTexture(m_UnscaledTexID);
    }
    m_StateBits &= uint8_t(~1u);
    m_SizeBits &= uint8_t(~2u);
}

// Copies on write: call it before changing pixels, as another owner, such as the device, may still
// be reading them. A sole owner keeps its block, and pointers taken from m_TexData before the call
// may be stale after it.
void Texture2D::UnshareTextureData()
{
    SharedTextureData* data = static_cast<SharedTextureData*>(m_TexData);
    if (!data || data->GetRefCount() == 1)
        return;
    // Made with flags 0, so no storage is allocated only to be replaced by the assign below.
    SharedTextureData* copy = new SharedTextureData(data->m_Label, data->m_Width, data->m_Height, data->m_Format,
        data->m_ImageSize, data->m_ImageCount, data->m_MipCount, 0);
    copy->m_Data.assign(data->m_Data.begin(), data->m_Data.end());
    data->Release();
    m_TexData = copy;
}

// Lets the caller write straight into one mip of one image. It works only for uncompressed
// formats, whose rows can be addressed, and changes CPU pixels only: the device sees them after
// the next upload. The reference holds a raw pointer, which is good only while this block stays in
// m_TexData.
bool Texture2D::GetWritableImageReference(ImageReference* image, int imageIndex, int mip)
{
    SharedTextureData* data = static_cast<SharedTextureData*>(m_TexData);
    if (!data || imageIndex < 0 || imageIndex >= data->m_ImageCount || mip < 0 || mip >= data->m_MipCount ||
        !IsUncompressedTextureFormat(data->m_Format))
        return false;
    // Done after the checks, so a refused request makes no copy; the block may be a new one, hence
    // the second read of m_TexData.
    UnshareTextureData();
    data = static_cast<SharedTextureData*>(m_TexData);
    ++m_UpdateCount;
    // Each side halves per level and stops at 1: level 5 of a 64x16 texture is 2x1.
    const int w = std::max(data->m_Width >> mip, 1), h = std::max(data->m_Height >> mip, 1);
    uint8_t* pixels = data->GetImageData(imageIndex) + data->GetMipOffset(mip);
    *image = ImageReference(w, h, int32_t(GetRowSize(w, data->m_Format)), data->m_Format, pixels);
    return true;
}

// Shares a block with another owner. A different layout is refused while pixels are held, because
// the texture's own size and format fields are not updated here. Null drops the pixels.
bool Texture2D::SetSharedTextureData(SharedTextureData* data)
{
    SharedTextureData* current = static_cast<SharedTextureData*>(m_TexData);
    if (current && data && !current->HasSameLayout(*data))
        return false;
    // The new reference is taken before the old one is dropped; if both are the same block, the
    // other order could delete it.
    if (data)
        data->AddRef();
    DropTextureData();
    m_TexData = data;
    return true;
}

// The caller owns the reference it gets and must Release it; null when there are no CPU pixels.
SharedTextureData* Texture2D::AcquireSharedTextureData()
{
    SharedTextureData* data = static_cast<SharedTextureData*>(m_TexData);
    if (data)
        data->AddRef();
    return data;
}

// Sends the CPU pixels to the device. PrepareUploadData gives two blocks, main and unscaled, each
// with a reference that this method must hand on or release. The main block always goes to
// m_TexID; the other is uploaded only when the stored and device sizes differ and usage mode 6 is
// not set. At the end, a texture that is not readable gives up its CPU pixels.
void Texture2D::UploadTexture()
{
    SharedTextureData* data = static_cast<SharedTextureData*>(m_TexData);
    if (!data)
    {
        if (m_CreationFlags & kNativeTexture)
            LUDEX_LOG_WARNING_OBJECT(GetInstanceID(),
                "You are trying to upload data for texture created with external texture pointer");
        else
            LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "No texture data available to upload");
        return;
    }
    // A texture without texels has nothing to send, and the size would be a divisor further down.
    if (data->m_Width == 0 || data->m_Height == 0)
        return;
    // Fewer bytes than one image (a damaged load) never reach the device.
    if (IsNullGfxDevice() || data->m_ImageCount < 1 || data->m_Data.size() < data->m_ImageSize)
        return;
    GfxDevice& device = GetGfxDevice();
    SharedTextureData* main = nullptr;
    SharedTextureData* unscaled = nullptr;
    PrepareUploadData(main, unscaled);

    const int mipLimit = m_IgnoreMasterTextureLimit ? 0 : GetMasterTextureLimit();
    // In this usage mode the main block is the padded one and takes the place of a scaled copy, so
    // its size becomes the texture's device size and gives the texel size.
    if (m_UsageMode == 6)
    {
        m_GLWidth = main->m_Width;
        m_GLHeight = main->m_Height;
        m_TexelSizeX = 1.0f / float(m_GLWidth);
        m_TexelSizeY = 1.0f / float(m_GLHeight);
    }
    const int colorSpace = GetActiveColorSpace() == kColorSpaceLinear ? m_ColorSpace : 0;
    const bool crunched = IsCrunchedTextureFormat(main->m_Format) || (m_CreationFlags & kCrunched);
    const GfxDeviceRenderer renderer = device.GetRenderer();
    // The texture's own mip count, even where a device-sized copy holds the whole chain of its size.
    int mipCount = m_MipCount;
    // Crunched data keeps its stored chain: the decruncher cannot give levels the data does not hold,
    // so asking it for the full chain would fail the whole upload.
    if ((renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
            renderer == kGfxRendererOpenGLCore) &&
        !GetGraphicsCaps().hasMipMaxLevel && HasMipMap() && !crunched)
    {
        // Takes over the reference to main and returns one to use instead, so main must not be
        // reached through an older pointer afterwards.
        main = CompleteMipChain(main);
        mipCount = main->m_MipCount;
    }
    // Describes the main texture first; the second upload reuses the item and changes only the
    // fields that differ.
    TextureUploadItem item;
    item.textureID = m_TexID;
    item.data = main->m_Data.data();
    item.dataSize = main->m_ImageSize;
    item.width = main->m_Width;
    item.height = main->m_Height;
    // Never more levels than the block holds, whatever count the texture states.
    item.mipCount = std::min(mipCount, main->m_MipCount);
    item.format = main->m_Format;
    item.forcedFallbackFormat = m_ForcedFallbackFormat;
    item.uploadFlags = 1u | (m_IsReadable ? 2u : 0u) | (crunched ? 4u : 0u) | ((m_CreationFlags & (1u << 5)) ? 8u : 0u);
    item.usageMode = m_UsageMode;
    item.colorSpace = colorSpace;
    item.mipLimit = mipLimit;
    // Tells the upload that the block has filler beyond the real picture, which only the padded
    // copy of usage mode 6 has here.
    item.padded = m_UsageMode == 6 && (data->m_Width < main->m_Width || data->m_Height < main->m_Height);
    item.downscaleFallback = m_DownscaleFallback;
    UploadTextureData(device, item);
    RegisterTextureID(m_TexID);
    // Applied after the upload, with the size and mip count of the block really sent, which can
    // differ from the texture's own.
    m_TextureSettings.Apply(device, m_TexID, kTexDim2D, main->m_MipCount > 1, colorSpace, GetShadowSamplingMode(),
        !IsPowerOfTwoSize(main->m_Width) || !IsPowerOfTwoSize(main->m_Height));
    m_StateBits |= 1;
    // The device may still read the pixels after the call (a render thread): it drops this reference
    // once it has.
    device.ReleaseSharedTextureData(main);

    // Here `data` is still the stored block, kept alive by m_TexData. If the sizes match or usage
    // mode 6 is set, one texture is enough and the second reference is simply released.
    if ((data->m_Width != m_GLWidth || data->m_Height != m_GLHeight) && m_UsageMode != 6)
    {
        // From here on GetUnscaledTextureID returns the second ID, and DeleteGfxTexture deletes
        // both textures.
        m_SizeBits |= 2;
        item.textureID = m_UnscaledTexID;
        item.data = unscaled->m_Data.data();
        item.dataSize = unscaled->m_ImageSize;
        item.width = unscaled->m_Width;
        item.height = unscaled->m_Height;
        item.mipCount = std::min(mipCount, unscaled->m_MipCount);
        item.format = unscaled->m_Format;
        item.uploadFlags = 1;
        item.padded = data->m_Width < unscaled->m_Width || data->m_Height < unscaled->m_Height;
        UploadTextureData(device, item);
        RegisterTextureID(m_UnscaledTexID);
        m_TextureSettings.Apply(device, m_UnscaledTexID, kTexDim2D, unscaled->m_MipCount > 1, colorSpace,
            GetShadowSamplingMode(), !IsPowerOfTwoSize(unscaled->m_Width) || !IsPowerOfTwoSize(unscaled->m_Height));
        device.ReleaseSharedTextureData(unscaled);
    }
    else
        unscaled->Release();
    device.SetTextureName(m_TexID, GetName());
    // Comes last because both uploads above read from the block. Pixels the device still needs
    // stay alive through the reference handed to it.
    if (!m_IsReadable)
        DropTextureData();
}

// Consumes the caller's reference and returns one: the same block if nothing can or need be added,
// otherwise a new one.
SharedTextureData* Texture2D::CompleteMipChain(SharedTextureData* data)
{
    // A device that cannot limit a texture's mip range samples only a complete chain: missing levels
    // are added, box-filtered from the last level present (left zero for compressed formats).
    const int full = CalculateMipMapCount3D(data->m_Width, data->m_Height, 1);
    if (data->m_MipCount >= full || data->m_Data.size() < data->m_ImageSize * uint64_t(data->m_ImageCount))
        return data;
    const uint64_t imageSize = CalculateImageSizeWithMips(data->m_Width, data->m_Height, data->m_Format, full);
    SharedTextureData* complete = new SharedTextureData(kMemTexture, data->m_Width, data->m_Height, data->m_Format,
        imageSize, data->m_ImageCount, full, 0x100);
    // The block was allocated without filling, so the levels that are not generated below would
    // hold arbitrary bytes.
    std::memset(complete->m_Data.data(), 0, complete->m_Data.size());
    // Filtering starts at the last level present. For 64x64 with 3 levels the full chain is 7:
    // level 2 measures 16x16, and 7 - 2 = 5 levels are asked for, counting level 2 itself.
    const int last = data->m_MipCount - 1;
    const int lastWidth = std::max(data->m_Width >> last, 1);
    const int lastHeight = std::max(data->m_Height >> last, 1);
    for (int image = 0; image < data->m_ImageCount; ++image)
    {
        std::memcpy(complete->GetImageData(image), data->GetImageData(image), size_t(data->m_ImageSize));
        if (!IsCompressedTextureFormat(data->m_Format))
            CreateMipMap(complete->GetImageData(image) + complete->GetMipOffset(last), lastWidth, lastHeight, 1,
                full - last, data->m_Format);
    }
    data->Release();
    return complete;
}

// Sends the caller's pixels straight to the device without keeping a CPU copy. It is refused when
// the texture holds CPU pixels, which would then no longer match the device, and when size or
// format differ from the texture's.
bool Texture2D::UpdateImageDataDirect(const ImageReference& image, uint32_t uploadFlags)
{
    if (GetSharedTextureData() || image.image == nullptr || image.width != m_Width || image.height != m_Height ||
        image.format != m_TextureFormat)
        return false;
    if (IsNullGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    // Uses the caller's row length, so padded rows count too: 64 rows of 256 bytes make 16384.
    const uint64_t size = uint64_t(image.rowBytes) * uint64_t(image.height);
    const int colorSpace = GetActiveColorSpace() == kColorSpaceLinear ? m_ColorSpace : 0;
    // An existing texture is overwritten in place, which keeps its sampler settings. The first
    // upload, or a device that recreates the texture on each update, takes the longer way below
    // and needs the settings applied again.
    if (!GetGraphicsCaps().recreatesTextureOnUpdate && (m_StateBits & 1))
    {
        device.UploadTextureSubData2D(m_TexID, image.image, size_t(size), 0, 0, 0, image.width, image.height,
            GetTextureGraphicsFormat(m_TextureFormat, colorSpace == 1), uploadFlags);
        return true;
    }
    TextureUploadItem item;
    item.textureID = m_TexID;
    item.data = image.image;
    item.dataSize = size;
    item.width = image.width;
    item.height = image.height;
    item.mipCount = 1;
    item.format = m_TextureFormat;
    item.forcedFallbackFormat = m_ForcedFallbackFormat;
    item.uploadFlags = uploadFlags;
    item.colorSpace = colorSpace;
    item.mipLimit = GetMasterTextureLimit();
    UploadTextureData(device, item);
    // Only the first upload registers the ID; later ones find it in the map.
    if (!(m_StateBits & 1))
        RegisterTextureID(m_TexID);
    ApplySettings();
    m_StateBits |= 1;
    return true;
}

// Chooses what is uploaded and returns two blocks with a reference each, possibly to the same
// block. Take an uncompressed 100x60 texture with mips where hasNPOT is 1: main becomes a 128x64
// copy with the picture stretched to fill it, and unscaled a 128x64 copy with the picture at its
// top left and the edges repeated. Needs m_TexData to be set.
void Texture2D::PrepareUploadData(SharedTextureData*& main, SharedTextureData*& unscaled)
{
    if (m_TextureDimension == kTexDimUnknown || m_TextureDimension == 1)
        m_TextureDimension = kTexDim2D;
    SharedTextureData* data = static_cast<SharedTextureData*>(m_TexData);
    const int block = IsBlockCompressed4x4Format(data->m_Format);
    const bool powerOfTwo = IsPowerOfTwoSize(data->m_Width) && IsPowerOfTwoSize(data->m_Height);
    // The stored block can be used as it is if both sides are whole blocks and the device accepts
    // the size.
    if (data->m_Width % block == 0 && data->m_Height % block == 0 && (powerOfTwo || CanUseNonPowerOfTwoSize()))
    {
        // Two references for two outputs, as the caller gives each back separately even when both
        // name one block.
        data->AddRef();
        data->AddRef();
        main = unscaled = data;
        m_TexelSizeX = 1.0f / float(data->m_Width);
        m_TexelSizeY = 1.0f / float(data->m_Height);
        return;
    }
    const bool scaled = m_UsageMode != 6;
    // Compressed blocks cannot be scaled directly, so the stretched copy is decoded to RGBA32,
    // while the padded copy keeps the stored format.
    main = scaled
        ? CreateDeviceSizedData(IsCompressedTextureFormat(data->m_Format) ? kTexFormatRGBA32 : data->m_Format)
        : nullptr;
    unscaled = CreateDeviceSizedData(data->m_Format);
    for (int image = 0; image < data->m_ImageCount; ++image)
        for (int mip = 0; mip < unscaled->m_MipCount; ++mip)
        {
            if (scaled)
                CopyMipIntoData(*data, *main, image, mip, false, true);
            CopyMipIntoData(*data, *unscaled, image, mip, true, false);
        }
    // Usage mode 6 has no stretched copy: the padded one becomes main, and the stored block, with
    // a reference added for the caller, is returned as unscaled.
    if (!scaled)
    {
        main = unscaled;
        data->AddRef();
        unscaled = data;
    }
}

// Returns a new block at the device size, filled with 0xCD until CopyMipIntoData writes the
// levels; the caller owns it.
SharedTextureData* Texture2D::CreateDeviceSizedData(TextureFormat format) const
{
    const SharedTextureData* data = GetSharedTextureData();
    const bool mips = HasMipMap();
    // Sized by the texture's own format, so a decoded copy matches the block-padded device size.
    const int width = ComputeDeviceSize(data->m_Width, mips, data->m_Format);
    const int height = ComputeDeviceSize(data->m_Height, mips, data->m_Format);
    // The chain belongs to the device size: 100x60 enlarged to 128x64 has 8 levels, from 128 down
    // to 1.
    const int mipCount = mips ? CalculateMipMapCount3D(width, height, 1) : 1;
    const uint64_t imageSize = mips
        ? CalculateFullMipChainSize(width, height, format)
        : CalculateCompressedImageSize(width, height, format);
    return new SharedTextureData(kMemTexture, width, height, format, imageSize, data->m_ImageCount, mipCount, 0x101);
}

// Fills one mip of the target from the source level that suits its size. blockCopy moves
// compressed blocks without decoding them; otherwise the pixels go through an image, stretched if
// scale is set. An empty source or a level the target lacks is skipped.
void CopyMipIntoData(const SharedTextureData& source, SharedTextureData& target, int imageIndex, int mip,
    bool blockCopy, bool scale)
{
    if (source.m_Width == 0 || source.m_Height == 0 || mip >= target.m_MipCount)
        return;
    const int targetWidth = std::max(target.m_Width >> mip, 1), targetHeight = std::max(target.m_Height >> mip, 1);
    uint8_t* destination = target.GetImageData(imageIndex) + target.GetMipOffset(mip);
    if (blockCopy && IsCompressedTextureFormat(source.m_Format))
    {
        // Limited to the levels the source has, so a short chain supplies its last level for the
        // smaller targets.
        const int sourceMip = std::min(
            ChooseSourceMipForSize(source.m_Width, source.m_Height, targetWidth, targetHeight), source.m_MipCount - 1);
        CopyBlockImageWithPadding(source.m_Format, source.GetImageData(imageIndex) + source.GetMipOffset(sourceMip),
            std::max(source.m_Width >> sourceMip, 1), std::max(source.m_Height >> sourceMip, 1), destination,
            targetWidth, targetHeight, true);
        return;
    }
    // Scaled to the target mip, or placed at its top left with the last column and row repeated.
    const ImageReference targetImage(targetWidth, targetHeight, int32_t(GetRowSize(targetWidth, target.m_Format)),
        target.m_Format, destination);
    ExtractMipImageFromTextureData(source, targetImage, scale ? kImageScaleBilinear : kImageScaleNone, true,
        imageIndex);
}

// Sends the same settings to both device textures, so that switching between them does not change
// the filtering. The filter is first lowered to what the format allows, and this changes the
// stored settings too.
void Texture2D::ApplySettings()
{
    if (IsNullGfxDevice() || m_TexID == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    m_TextureSettings.DemoteFilterForTextureFormat(GetTextureFormat());
    const int colorSpace = GetActiveColorSpace() == kColorSpaceLinear ? m_ColorSpace : 0;
    // Taken from the stored size, whereas the base class judges by the device size.
    const bool npot = (m_SizeBits & 1) == 0;
    m_TextureSettings.Apply(device, m_TexID, GetDimension(), HasMipMap(), colorSpace, GetShadowSamplingMode(), npot);
    if (m_SizeBits & 2)
        m_TextureSettings.Apply(device, m_UnscaledTexID, GetDimension(), HasMipMap(), colorSpace,
            GetShadowSamplingMode(), npot);
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // Marked before the upload, because UploadTexture looks at m_IsReadable when it decides
    // whether to keep the CPU pixels.
    if (makeNoLongerReadable)
        MarkNoLongerReadable();
    if (IsCompressedTextureFormat(GetTextureFormat()) || !updateMipmaps)
        ApplyWithoutMipRebuild();
    else
        ApplyWithMipRebuild();
}

void Texture2D::ApplyWithMipRebuild()
{
    RebuildMipMaps();
    UploadTexture();
}

void Texture2D::ApplyWithoutMipRebuild()
{
    UploadTexture();
}

// Rewrites the levels below the top one from level 0, for each image. The result stays on the CPU
// until UploadTexture runs.
void Texture2D::RebuildMipMaps()
{
    if (!GetSharedTextureData() || (!(m_CreationFlags & kMipmapMask) && !HasMipMap()))
        return;
    if (IsCompressedTextureFormat(GetTextureFormat()))
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    // The block may be shared with a device still reading it, so it is made private before it is
    // overwritten, and `data` is read after that.
    UnshareTextureData();
    SharedTextureData* data = static_cast<SharedTextureData*>(m_TexData);
    // A block with fewer bytes than its layout states is left alone, as filtering would run past
    // its end.
    if (data->m_Data.size() < data->m_ImageSize * uint64_t(data->m_ImageCount))
        return;
    for (int image = 0; image < data->m_ImageCount; ++image)
        CreateMipMap(data->GetImageData(image), data->m_Width, data->m_Height, 1, data->m_MipCount, data->m_Format);
}

// A texture that has given up its pixels could not be rebuilt, so it loses its device copy only
// when forced.
void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (m_PixelsReleased && !forceUnloadAll)
        return;
    DeleteGfxTexture();
}

// Pixels in memory are uploaded again. Without them, a texture that is not readable is read from
// its file, which brings it back through loading.
void Texture2D::ReloadToGfxDevice()
{
    if (m_PixelsReleased)
        return;
    if (!GetSharedTextureData() && !m_IsReadable)
        ReloadFromDisk(false, false);
    else
        UploadTexture();
}

void Texture2D::AwakeFromLoad(int32_t awakeMode)
{
    if (awakeMode & 0x20)
        return;
    Super::AwakeFromLoad(awakeMode);
    GetTextureStreamingManager().AddTexture(*this);
    // The wait comes first. It returns false and leaves the CPU pixels in place when there is no
    // resource file, and those are then uploaded here. With a resource file it drops them, so even
    // a failed wait leads to no second upload.
    if (!WaitForAsyncUpload() && GetSharedTextureData())
        UploadTexture();
}

// Queues the read early, off the main path of loading; AwakeFromLoad later waits for it. Streamed
// textures may start with fewer levels, others read their whole chain.
void Texture2D::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    const int reduction = IsStreamedTexture()
        ? StreamingReadReduction(GetTextureStreamingManager().GetLoadReduction())
        : 0;
    QueueAsyncUpload(reduction, true);
}

// Turns the wanted mip level into the number of levels to leave out of the read, so that the limit
// is not counted twice: level 3 with a limit of 1 skips 2, and level 1 with a limit of 2 gives -1,
// which becomes 0.
int Texture2D::StreamingReadReduction(int mip) const
{
    // The device upload leaves out the global mip limit's levels itself.
    const int uploadSkip = m_IgnoreMasterTextureLimit ? 0 : std::max(GetMasterTextureLimit(), 0);
    return std::clamp(mip - uploadSkip, 0, GetMipmapCount());
}

// Streaming needs more than one level to choose from and a file to read them from.
bool Texture2D::IsStreamedTexture() const
{
    return m_StreamingMipmaps && GetMipmapCount() > 1 && !m_StreamData.path.empty();
}

// Asks for no notification, unlike the upload queued at load time; IsUploadDone tells when it has
// finished.
bool Texture2D::QueueStreamingUpload(int mipReduction)
{
    return QueueAsyncUpload(StreamingReadReduction(mipReduction), false);
}

// A texture that never queued an upload counts as done.
bool Texture2D::IsUploadDone() const
{
    return !m_PendingUpload.IsValid() || AsyncUploadManager::IsComplete(m_PendingUpload);
}

bool Texture2D::WaitForAsyncUpload()
{
    if (m_StreamData.path.empty())
        return false;
    // Repeats the size test of UploadTexture, so the second ID is in the map as well; the base
    // class registers the main one.
    if ((m_Width != m_GLWidth || m_Height != m_GLHeight) && m_UsageMode != 6)
        RegisterTextureID(GetUnscaledTextureID());
    const bool waited = Texture::WaitForAsyncUpload();
    // The pixels came from the file and went to the device, so the CPU block is dropped whether or
    // not the wait succeeded.
    DropTextureData();
    return waited;
}

namespace
{
    // The mips an upload instruction leaves out of the top of a chain, with the bytes they take.
    int SkipTopMips(int reduction, TextureFormat format, int mips, int& width, int& height, uint64_t& skippedBytes)
    {
        int skipped = 0;
        if (GetGraphicsCaps().maxTextureSize <= 0)
            return 0;  // no device limits known
        // Changes the caller's width, height and byte position to those of the first level kept,
        // and returns how many levels were left out.
        ComputeMipSkipAndSize(reduction, GetTextureGraphicsFormat(format, false), mips, skippedBytes, width, height,
            skipped, false);
        return skipped;
    }

    // Sizes the chain for the given dimensions; the caller sets the layout's mipCount itself.
    void FillLayout(TextureDataLayout& layout, TextureFormat format, int width, int height, bool mips, int imageCount)
    {
        layout.format = format;
        layout.width = width;
        layout.height = height;
        layout.mipChainSize = mips
            ? CalculateFullMipChainSize(width, height, format)
            : CalculateCompressedImageSize(width, height, format);
        layout.imageCount = imageCount;
    }
}

// Describes the read and the device textures for an asynchronous upload. It also updates this
// texture's texel size and state bits, as UploadTexture would, because no CPU pixels pass through
// here. An example with hasNPOT at 2 and blocks of 4: a 50x50 texture is not made of whole blocks,
// so it is marked for conversion, gets two 52x52 layouts, one decoded and one in its own format,
// and asks for a second texture.
void Texture2D::FillUploadInstruction(TextureUploadInstruction& instruction, int mipReduction)
{
    int mips = GetMipmapCount();
    int width = m_Width, height = m_Height;
    // Starts at the texture's place in the resource file and is moved past any levels that are
    // skipped.
    uint64_t fileOffset = m_StreamData.offset;
    const TextureFormat format = m_TextureFormat;
    const bool crunched = IsCrunchedTextureFormat(format);
    // Several images lie one after another, each with its whole chain: only a single image can
    // start its read past its top mips.
    if (mipReduction > 0 && GetDimension() != kTexDimCUBE && !crunched && m_ImageCount <= 1)
        mips -= SkipTopMips(mipReduction, format, mips, width, height, fileOffset);
    instruction.format = format;
    VirtualFileSystem* vfs = GetVirtualFileSystem();
    instruction.filePath = vfs ? vfs->ToAbsolutePath(m_StreamData.path.c_str()) : m_StreamData.path;
    instruction.fileOffset = fileOffset;
    instruction.width = instruction.dataWidth = uint32_t(width);
    instruction.height = instruction.dataHeight = uint32_t(height);
    instruction.mipReduction = mipReduction;
    const bool hasMips = HasMipMap();
    // The bytes the file holds: a texture stored with fewer mips than its size's full chain would
    // otherwise read into whatever follows it, or past the end of the file.
    instruction.dataSize = crunched ? m_StreamData.size : CalculateImageSizeWithMips(width, height, format, mips);
    instruction.imageCount = uint32_t(std::max(m_ImageCount, 0));
    if (hasMips)
        instruction.flags |= kUploadHasMipmaps;

    const int block = IsBlockCompressed4x4Format(format);
    const bool powerOfTwo = IsPowerOfTwoSize(width) && IsPowerOfTwoSize(height);
    // Based on the reduced size if top levels were skipped, so the device texture shrinks with
    // them.
    const int deviceWidth = ComputeDeviceSize(width, hasMips, format);
    const int deviceHeight = ComputeDeviceSize(height, hasMips, format);
    if (width % block != 0 || height % block != 0 || (!powerOfTwo && !CanUseNonPowerOfTwoSize()))
    {
        instruction.flags |= kUploadNeedsConversion;
        FillLayout(instruction.layoutA, IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format, deviceWidth,
            deviceHeight, hasMips, m_ImageCount);
        FillLayout(instruction.layoutB, format, deviceWidth, deviceHeight, hasMips, m_ImageCount);
        if (m_UsageMode == 6)
        {
            m_GLWidth = deviceWidth;
            m_GLHeight = deviceHeight;
        }
    }
    else
    {
        m_TexelSizeX = 1.0f / float(std::max(GetDataWidth(), 1));
        m_TexelSizeY = 1.0f / float(std::max(GetDataHeight(), 1));
    }
    // The settings were packed with the full mip count before this method ran, so the reduced
    // count has to be put in.
    instruction.packedSettings = TexturePackedSettings::WithMipCount(instruction.packedSettings, mips);
    instruction.layoutA.mipCount = instruction.layoutB.mipCount = mips;
    // Equal sizes need one texture. Otherwise usage mode 6 still keeps one, with the texel size of
    // the padded picture, and the rest get a second texture for the unscaled picture.
    if (width == deviceWidth && height == deviceHeight)
    {
        if (m_UsageMode == 6)
        {
            // The max keeps an empty side from dividing by zero.
            m_TexelSizeX = 1.0f / float(std::max(m_GLWidth, 1));
            m_TexelSizeY = 1.0f / float(std::max(m_GLHeight, 1));
        }
    }
    else if (m_UsageMode == 6)
    {
        m_TexelSizeX = 1.0f / float(std::max(deviceWidth, 1));
        m_TexelSizeY = 1.0f / float(std::max(deviceHeight, 1));
    }
    else
    {
        instruction.flags |= kUploadSecondItem;
        // Set when the upload is queued, so that WaitForAsyncUpload finds the second ID to
        // register through GetUnscaledTextureID.
        m_SizeBits |= 2;
        instruction.secondTextureID = m_UnscaledTexID;
    }
    // Set although the upload has not finished, so that a later DeleteGfxTexture also removes what
    // this upload creates.
    m_StateBits |= 1;
    instruction.recordedTextureIDs[0] = instruction.textureID;
    instruction.recordedTextureIDs[1] = instruction.secondTextureID;
    AsyncUploadTexture::AskForJobThreadCreation(instruction, width, height);
}

// Leaves a valid but empty texture behind: no pixels, size 0x0, format -1 and one mip level. Later
// code can then rely on the fields agreeing with each other.
void Texture2D::RefuseLoadedData()
{
    DropTextureData();
    m_Width = m_Height = m_GLWidth = m_GLHeight = 0;
    m_TextureFormat = -1;
    m_ImageSize = 0;
    m_ImageCount = 0;
    m_MipCount = 1;
}

// Reads and writes share the field list; the order of the calls is the stored order and must stay
// as it is. Values pass through locals, so a read can be checked as a whole before it reaches the
// members that describe the pixels.
template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsRemapPPtrTransfer())
        return;
    constexpr bool kReading = TransferFunction::kIsReading;
    if constexpr (kReading)
        UnshareTextureData();

    // What is written describes the pixel block, not the members, so a texture without one is
    // stored as 0x0 with format 0 and one mip level.
    const SharedTextureData* data = GetSharedTextureData();
    int32_t width = data ? data->m_Width : 0;
    int32_t height = data ? data->m_Height : 0;
    int32_t imageSize = data ? int32_t(data->m_ImageSize) : 0;
    TextureFormat format = data ? data->m_Format : 0;
    int32_t mipCount = data ? data->m_MipCount : 1;
    int32_t imageCount = data ? data->m_ImageCount : 0;
    format = RemapStoredFormat(format);

    transfer.Transfer(width, "m_Width");
    transfer.Transfer(height, "m_Height");
    transfer.Transfer(imageSize, "m_CompleteImageSize");
    transfer.Transfer(format, "m_TextureFormat");
    bool oldMipFlag = false;
    if constexpr (kReading)
    {
        // True only for readers that can tell whether a named field was found; for other readers
        // the old-version branch is not compiled.
        constexpr bool kLooksUpFields = requires
        {
            transfer.DidReadLastProperty();
        };
        if constexpr (kLooksUpFields)
        {
            if (transfer.IsOldVersion(1))
            {
                bool mipMap = false;
                transfer.Transfer(mipMap, "m_MipMap");
                oldMipFlag = true;
                // Version 1 stored only whether mips exist. Here 0 stands for the full chain until
                // the size is known, and the count is filled in further down.
                mipCount = mipMap ? 0 : 1;
            }
        }
    }
    if (!oldMipFlag)
        transfer.Transfer(mipCount, "m_MipCount");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_StreamingMipmaps, "m_StreamingMipmaps");
    transfer.Align();
    transfer.Transfer(m_StreamingMipmapsPriority, "m_StreamingMipmapsPriority");
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount");
    transfer.Transfer(m_TextureDimension, "m_TextureDimension");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");

    // Pixels that were never kept (a texture loaded without its data) are written as none.
    int32_t byteCount = data && !data->m_Data.empty() ? int32_t(data->m_ImageSize * uint64_t(data->m_ImageCount)) : 0;
    transfer.TransferTypelessDataHeader(byteCount, "image data");
    if constexpr (!kReading)
    {
        transfer.TransferTypelessDataData(byteCount, data ? const_cast<uint8_t*>(data->m_Data.data()) : nullptr);
        transfer.TransferStreamingInfo(m_StreamData, "m_StreamData");
        return;
    }
    else
    {
        // Any positive stored value becomes 1, the same rule as in SetStoredColorSpace.
        m_ColorSpace = m_ColorSpace > 0 ? 1 : 0;
        format = RemapStoredFormat(format);
        // The old pixels and device textures go before the new description is set. The block
        // behind `data` may be deleted here, so it is not used again in this branch.
        DropTextureData();
        DeleteGfxTexture();

        // The stated size, format, mip count and data length must agree before any byte is kept.
        const char* problem = nullptr;
        const bool crunched = IsCrunchedTextureFormat(format);
        const int block = IsBlockCompressed4x4Format(format);
        const bool withMips = mipCount != 1;
        // Out-of-range sizes are refused below; the device sizes are worked out on sizes in range.
        const int safeWidth = std::clamp(width, 0, int(kMaxTextureSize));
        const int safeHeight = std::clamp(height, 0, int(kMaxTextureSize));
        const int glWidth = withMips
            ? ComputeDeviceSize(safeWidth, true, format)
            : (safeWidth + block - 1) / block * block;
        const int glHeight = withMips
            ? ComputeDeviceSize(safeHeight, true, format)
            : (safeHeight + block - 1) / block * block;
        const int fullCount = CalculateMipMapCount3D(glWidth, glHeight, 1);
        // Completes the version 1 case: a 64x64 texture with mips gets 7 levels.
        if (oldMipFlag && mipCount == 0)
            mipCount = std::max(fullCount, 1);
        if (width < 0 || height < 0 || width > kMaxTextureSize || height > kMaxTextureSize)
            LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture has out of range width / height");
        // A texture written without pixels stores a 0x0 layout of format 0.
        else if (!IsValidTextureFormat(format) && !(width == 0 && height == 0 && imageSize == 0 && byteCount == 0))
            LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid texture format (%d) for Texture2D", format);
        else if (mipCount < 1 || mipCount > std::max(fullCount, 1))
            problem = "mip count";
        // A larger image size is kept when its bytes are stored: a mip count asked beyond the chain
        // sizes the image for the levels asked while the texture keeps one level. Without stored
        // bytes nothing bounds it, so it would size an allocation from the file alone.
        else if (imageCount < 0 || imageCount > 6 || imageSize < 0 ||
            (!crunched &&
                (uint64_t(imageSize) < CalculateImageSizeWithMips(width, height, format, mipCount) ||
                    (byteCount == 0 &&
                        uint64_t(imageSize) > CalculateImageSizeWithMips(width, height, format, mipCount)))))
            problem = "image size";
        else if (byteCount != 0 &&
            (crunched ? byteCount != imageSize : uint64_t(byteCount) != uint64_t(imageSize) * uint64_t(imageCount)))
            problem = "image data length";
        else
            problem = "";
        if (problem && *problem)
            LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
                "Texture2D data is inconsistent (%s): %dx%d, format %d, %d mips, %d images, image size %d, %d bytes of "
                "image data",
                problem, width, height, format, mipCount, imageCount, imageSize, byteCount);
        // A refused texture still goes through the remaining two reads, without keeping the bytes,
        // so that the reader ends at the same place as after a good load.
        if (!problem || *problem)
        {
            RefuseLoadedData();
            transfer.TransferTypelessDataData(byteCount, nullptr);
            transfer.TransferStreamingInfo(m_StreamData, "m_StreamData");
            return;
        }

        m_Width = width;
        m_Height = height;
        m_TextureFormat = format;
        if (crunched)
            m_CreationFlags |= kCrunched;
        // From here the values have passed the checks and go into the members.
        m_ImageSize = uint64_t(imageSize);
        m_ImageCount = imageCount;
        m_GLWidth = glWidth;
        m_GLHeight = glHeight;
        m_MipCount = mipCount;
        // Only a non-readable texture whose pixels come from its resource file alone keeps no bytes.
        const bool allocate = m_IsReadable || byteCount != 0 ||
            (transfer.GetFlags() & TransferInstructionFlags::BuiltinResourceFile) != 0;
        // Crunched data is held as one run of bytes of the stored length, since its size cannot be
        // divided by image. This block, too, goes into m_TexData without AddRef.
        SharedTextureData* loaded = new SharedTextureData(PixelDataLabel(), width, height, format,
            crunched ? uint64_t(byteCount) : uint64_t(imageSize), crunched ? 1 : imageCount, mipCount,
            allocate ? 0x100 : 0);
        // Clears what the file does not fill: the padding at the end or, for a readable texture
        // stored without bytes, the whole block.
        if (!loaded->m_Data.empty())
            std::memset(loaded->m_Data.data() + byteCount, 0, loaded->m_Data.size() - size_t(byteCount));
        m_TexData = loaded;
        // Texel size 1 for a side of no texels, as at initialisation.
        m_TexelSizeX = glWidth > 0 ? 1.0f / float(glWidth) : 1.0f;
        m_TexelSizeY = glHeight > 0 ? 1.0f / float(glHeight) : 1.0f;
        m_SizeBits = (IsPowerOfTwoSize(width) && IsPowerOfTwoSize(height)) ? 1 : 0;
        transfer.TransferTypelessDataData(byteCount, loaded->m_Data.empty() ? nullptr : loaded->m_Data.data());
        // Swapped only after the bytes are in memory and only when the file's byte order differs;
        // formats made of single bytes pass through unchanged.
        if (byteCount > 0 && (transfer.GetFlags() & TransferInstructionFlags::SwapByteOrder))
            SwapPixelBytes(loaded->m_Data.data(), size_t(byteCount), format);
        // Read last, as it was written. A path found here is what later makes
        // AwakeFromLoadThreaded queue an upload from the resource file.
        transfer.TransferStreamingInfo(m_StreamData, "m_StreamData");
    }
}
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Texture2D)
