/*
 * Builds a cube texture on top of the 2D texture code, with six square faces of one size held one
 * after another in the shared CPU data. Initialisation checks the shape and hands the allocation
 * to the base class. After that the pixels reach the device either from the CPU copy or through an
 * upload instruction that points at a streamed file. Both upload paths force the wrap modes and
 * set the same state bit. Mipmaps are rebuilt in the CPU copy alone, so a new upload has to follow
 * before the device shows them.
 */
#include "Runtime/Graphics/CubemapTexture.h"

#include "Runtime/Graphics/AsyncUploadTexture.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/TextureUpload.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

// The array aligns to 4 after its elements, then the field does again (no effect on the bytes).
template<>
struct SerializeTraits<CubemapSourceTextureList>
{
    static const char* GetTypeString() { return "vector"; }
    static constexpr size_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(CubemapSourceTextureList& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
        transfer.Align();
    }
};

LUDEX_IMPLEMENT_CLASS(Cubemap, Texture2D, 89, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Cubemap)

namespace
{
    bool IsPowerOfTwoFace(int value)
    {
        // A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is
        // 32. The first test is needed because 0 would pass the second.
        return value > 0 && (value & (value - 1)) == 0;
    }
}

Cubemap::Cubemap(MemLabelId label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(label)
{
    m_SourceTextures.resize_initialized(6);
}

Cubemap::~Cubemap() = default;

// Checks the shape before it changes any member, so a call refused for its size leaves the object
// as it was.
bool Cubemap::InitCubemap(int width, int height, GraphicsFormat format, uint32_t flags, int mipCount,
    void* nativeTexture)
{
    // An explicit count of 1 means no mip chain even when the flags ask for one; the flags decide
    // only when the count is zero or negative.
    const bool mips = mipCount > 1 || (mipCount <= 0 && (flags & kMipmapMask));
    if ((!IsPowerOfTwoFace(width) || !IsPowerOfTwoFace(height)) && mips && GetGraphicsCaps().hasNPOT != 2)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "NPOT Cubemaps are not supported");
        return false;
    }
    if (width != height)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Cubemap faces must be square");
        return false;
    }
    // The texture format passed on below does not carry the sRGB choice of the graphics format, so
    // it is stored separately.
    SetStoredColorSpace(IsSRGBFormat(format) ? 1 : 0);
    if (!InitTexture(width, width, ::GetTextureFormat(format), flags, 6, mipCount, nativeTexture, kTexDimCUBE))
        return false;
    m_TextureDimension = kTexDimCUBE;
    return true;
}

// Sends the six faces to the device and then applies the sampler settings and the name. The early
// returns leave the CPU copy in place.
void Cubemap::UploadTexture()
{
    SharedTextureData* data = static_cast<SharedTextureData*>(m_TexData);
    // A crunched CPU copy is one block that holds all six faces.
    auto isCrunched = [this](const SharedTextureData& d) {
        return IsCrunchedTextureFormat(d.m_Format) || (m_CreationFlags & kCrunched);
    };
    // Since a crunched copy is a single block, its face count comes from the texture and not from
    // the data.
    const int images = data ? (isCrunched(*data) ? m_ImageCount : data->m_ImageCount) : 0;
    if (m_GLWidth != m_GLHeight || images != 6)
        LUDEX_LOG_ERROR("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6");
    // Without the six faces' bytes nothing reaches the device: the upload reads six images.
    if (!data || IsNullGfxDevice() || images != 6 || data->m_Width != data->m_Height ||
        data->m_Data.size() < data->m_ImageSize * (isCrunched(*data) ? 1u : 6u))
        return;
    GfxDevice& device = GetGfxDevice();
    UnshareTextureData();
    // Unsharing can put another data object in m_TexData, so the pointer taken above must not be
    // used past this point.
    data = static_cast<SharedTextureData*>(m_TexData);
    const int colorSpace = GetActiveColorSpace() == kColorSpaceLinear ? m_ColorSpace : 0;
    // This reference is given back exactly once: by Release when decrunching fails, otherwise by
    // the device through ReleaseSharedTextureData.
    data->AddRef();
    if (isCrunched(*data))
    {
        // The six faces are unpacked together; the device copies them, so the buffer goes after the call.
        uint64_t size = data->m_ImageSize;
        // CrunchDecompress updates size and blockFormat to describe the unpacked faces, which is
        // why size / 6 is the bytes of one face and the upload format comes from blockFormat.
        TextureFormat blockFormat = data->m_Format;
        uint8_t* faces = CrunchDecompress(data->m_Data.data(), size, blockFormat, data->m_MipCount, data->m_Width,
            data->m_Height, 6, kMemTempAlloc, 0);
        if (faces == nullptr)
        {
            data->Release();
            LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Decrunching failed.");
            return;
        }
        const GraphicsFormat format = GetTextureGraphicsFormat(blockFormat, colorSpace == 1);
        device.UploadTextureCube(m_TexID, faces, size_t(size), size_t(size / 6), data->m_Width, int(format),
            data->m_MipCount, 4);
        LUDEX_FREE(kMemTempAlloc, faces);
    }
    else
    {
        // The device keeps the pixel pointer: its reference keeps the pixels until it has read them.
        const GraphicsFormat format = GetTextureGraphicsFormat(data->m_Format, colorSpace == 1);
        device.UploadTextureCube(m_TexID, data->m_Data.data(), size_t(data->m_ImageSize * 6), size_t(data->m_ImageSize),
            data->m_Width, int(format), data->m_MipCount, 1);
    }
    device.ReleaseSharedTextureData(data);
    RegisterTextureID(m_TexID);
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
    m_StateBits |= 1;
    ApplySettings();
    device.SetTextureName(m_TexID, GetName());
    // Dropping the copy here is possible because the device was handed its own reference above.
    if (!m_IsReadable)
        DropTextureData();
}

// Describes the streamed faces for an upload that reads them from the file. The whole cube counts
// as one image whose faces are told apart by faceSize: with 1000 bytes a face, dataSize is 6000.
void Cubemap::FillUploadInstruction(TextureUploadInstruction& instruction, int mipReduction)
{
    instruction.format = m_TextureFormat;
    VirtualFileSystem* vfs = GetVirtualFileSystem();
    instruction.filePath = vfs ? vfs->ToAbsolutePath(m_StreamData.path.c_str()) : m_StreamData.path;
    instruction.fileOffset = m_StreamData.offset;
    instruction.faceSize = m_ImageSize;
    // The clamp keeps a negative count from turning into a huge unsigned size.
    instruction.dataSize = m_ImageSize * uint64_t(std::max(m_ImageCount, 0));
    instruction.imageCount = 1;
    instruction.width = instruction.dataWidth = uint32_t(m_Width);
    instruction.height = instruction.dataHeight = uint32_t(m_Height);
    instruction.mipReduction = mipReduction;
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    instruction.packedSettings = TexturePackedSettings::WithWraps(instruction.packedSettings, kTexWrapClamp);
    instruction.flags &= uint8_t(~(kUploadNeedsConversion | kUploadSecondItem));
    if (HasMipMap())
        instruction.flags |= kUploadHasMipmaps;
    m_StateBits |= 1;
    instruction.recordedTextureIDs[0] = instruction.textureID;
    instruction.recordedTextureIDs[1] = 0;
}

void Cubemap::RebuildMipMaps()
{
    // The tests run from cheap to costly, and all come before unsharing, so a refused call leaves
    // the data untouched.
    if (!HasMipMap())
        return;
    if (IsCompressedTextureFormat(GetTextureFormat()))
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    const SharedTextureData* current = GetSharedTextureData();
    if (!current || current->m_ImageCount != 6 ||
        current->m_Data.size() < current->m_ImageSize * uint64_t(current->m_ImageCount))
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Cubemap must have 6 faces");
        return;
    }
    UnshareTextureData();
    SharedTextureData* data = static_cast<SharedTextureData*>(m_TexData);
    // Each face starts its own mip chain, so the chains are built one by one; the width serves as
    // the height because faces are square.
    for (int face = 0; face < 6; ++face)
        CreateMipMap(data->GetImageData(face), data->m_Width, data->m_Width, 1, data->m_MipCount, data->m_Format);
}

template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Cubemap)
