// 2D texture assets: size, format, the reference-counted CPU copy of their pixels (copied on write),
// creation checks, the serialized layout and the upload after loading.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/dynamic_array.h"

// CPU pixels of a 2D texture: images one after another, each with its mips from the largest, then
// the format's padding.
struct SharedTextureData
{
    // flags: high byte allocates the pixels, low byte (with it) fills them with 0xCD.
    SharedTextureData(MemLabelId label, int width, int height, TextureFormat format, uint64_t imageSize, int imageCount,
        int mipCount, uint16_t flags);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the data with the last reference.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    bool HasSameLayout(const SharedTextureData& other) const;

    uint8_t* GetImageData(int image) { return m_Data.data() + uint64_t(image) * m_ImageSize; }
    const uint8_t* GetImageData(int image) const { return m_Data.data() + uint64_t(image) * m_ImageSize; }
    // Offset of a mip inside one image.
    uint64_t GetMipOffset(int mip) const;

    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount{1};
    dynamic_array<uint8_t> m_Data;
    int32_t m_Width = 0, m_Height = 0;
    TextureFormat m_Format = 0;
    uint64_t m_ImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_MipCount = 0;
};

class Texture2D : public Texture
{
    LUDEX_DECLARE_OBJECT(Texture2D, Texture)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    enum CreationFlags : uint32_t
    {
        kMipmapMask = 1u << 0,
        kDontInitializeData = 1u << 2,
        kKeepDeviceTexture = 1u << 3,
        kNativeTexture = 1u << 4,
        kCrunched = 1u << 6,
    };

    Texture2D(MemLabelId label, ObjectCreationMode mode);
    ~Texture2D() override;

    void WillDestroy() override;
    void Reset() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    // After loading, on the loading side: pixels kept in a resource file start their asynchronous upload.
    void AwakeFromLoadThreaded() override;
    int64_t GetRuntimeMemorySize() const override;

    TextureID GetUnscaledTextureID() const override;
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    Vector2f GetTexelSize() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return m_TextureDimension; }
    bool IsReadable() const override { return m_IsReadable; }
    bool CanUseNonPowerOfTwoSize() const override;
    bool IsReloadable() const override;

    virtual void UploadTexture();
    // The stored format, or that of the CPU data when there is one; unset reads as 5.
    virtual TextureFormat GetTextureFormat() const;
    virtual bool InitTexture(int width, int height, TextureFormat format, uint32_t flags = 0, int imageCount = 1,
        int mipCount = -1, void* nativeTexture = nullptr, int dimension = kTexDim2D);
    bool InitTextureWithGraphicsFormat(int width, int height, GraphicsFormat format, uint32_t flags = 0,
        int imageCount = 1, int mipCount = -1, void* nativeTexture = nullptr, int dimension = kTexDim2D);

    void UnshareTextureData();
    // A writable view of one mip of one image (uncompressed formats only); counts as a change.
    bool GetWritableImageReference(ImageReference* image, int imageIndex, int mip);
    bool SetSharedTextureData(SharedTextureData* data);
    SharedTextureData* AcquireSharedTextureData();
    const SharedTextureData* GetSharedTextureData() const { return static_cast<SharedTextureData*>(m_TexData); }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // What Apply does with its no-longer-readable flag.
    void MarkNoLongerReadable()
    {
        m_IsReadable = false;
        m_PixelsReleased = true;
    }
    int GetImageCount() const { return m_ImageCount; }
    uint32_t GetCreationFlags() const { return m_CreationFlags; }

    static int ComputeDeviceSize(int size, bool withMips, TextureFormat format);

    // Upload: main and unscaled data (each with one reference for the caller), device-sized copies.
    void PrepareUploadData(SharedTextureData*& main, SharedTextureData*& unscaled);
    SharedTextureData* CreateDeviceSizedData(TextureFormat format) const;
    // Uploads an image of the texture's size and format straight to the device; only for textures
    // that keep no CPU copy. False when the image does not fit.
    bool UpdateImageDataDirect(const ImageReference& image, uint32_t uploadFlags);
    void ApplySettings() override;
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    void ApplyWithMipRebuild();
    void ApplyWithoutMipRebuild();
    virtual void RebuildMipMaps();
    void DestroyGfxTextures() { DeleteGfxTexture(); }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void ReloadToGfxDevice() override;
    bool GetIgnoreMasterTextureLimit() const override { return m_IgnoreMasterTextureLimit; }
    void SetIgnoreMasterTextureLimit(bool ignore) { m_IgnoreMasterTextureLimit = ignore; }
    bool IsUploadDone() const;
    // Mipmapped, marked for streaming and with its pixels in a resource file.
    bool IsStreamedTexture() const;
    int32_t GetStreamingMipmapsPriority() const { return m_StreamingMipmapsPriority; }
    void SetStreamingMipmaps(bool streaming, int32_t priority)
    {
        m_StreamingMipmaps = streaming;
        m_StreamingMipmapsPriority = priority;
    }
    // Reloads the texture from its resource file so that its top mip is mip mipReduction.
    bool QueueStreamingUpload(int mipReduction);
    // The mips a streamed read leaves out for that top mip, besides those the upload leaves out.
    int StreamingReadReduction(int mip) const;
    int32_t GetTextureStreamingIndex() const { return m_TextureStreamingIndex; }
    void SetTextureStreamingIndex(int32_t index) { m_TextureStreamingIndex = index; }
    void FillUploadInstruction(TextureUploadInstruction& instruction, int mipReduction) override;
    bool WaitForAsyncUpload() override;
    // Without CPU data: "Texture is not accessible." and false.
    bool ExtractImage(const ImageReference& image, int blitMode, bool chooseMip, int imageIndex) const override;
    bool HasUnscaledCopy() const { return (m_SizeBits & 2) != 0; }
    bool ArePixelsReleased() const { return m_PixelsReleased; }

    // Pixel access of the CPU data; misuse is logged and leaves the texture unchanged.
    bool CheckPixelAccess();
    void SetPixel(int imageIndex, int x, int y, const ColorRGBAf& color);
    ColorRGBAf GetPixel(int imageIndex, int x, int y, int mip);
    ColorRGBAf GetPixelBilinear(int imageIndex, float u, float v, int mip = 0);
    void SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors, int mip,
        int imageIndex);
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* out, int imageIndex);
    bool GetPixels32Block(int x, int y, int width, int height, int mip, ColorRGBA32* out, int imageIndex);
    bool GetPixels32(int mip, ColorRGBA32* out, int capacity);
    void SetPixels32(int mip, const ColorRGBA32* colors, int colorCount);
    bool Resize(int width, int height, TextureFormat format, bool withMips);
    // Reads a rectangle of the active render target into mip 0 of an image. Flags bits 0-7: flip the
    // rows read; bits 8-15: rebuild the mips. Nothing is uploaded.
    void ReadPixels(int imageIndex, int sourceX, int sourceY, int width, int height, int destX, int destY,
        uint32_t flags);

protected:
    void InitTextureInternal(int width, int height, TextureFormat format, uint64_t imageSize, uint32_t flags,
        int imageCount, int mipCount);
    void DropTextureData();
    // The memory label of new pixel data: the texture cache's for a texture allocated there.
    MemLabelId PixelDataLabel() const;
    void DeleteGfxTexture();
    // Empties a texture whose serialized layout is inconsistent.
    void RefuseLoadedData();
    SharedTextureData* CompleteMipChain(SharedTextureData* data);

    int32_t m_TextureDimension = 0;
    int32_t m_Width = 0, m_Height = 0;
    TextureFormat m_TextureFormat = -1;
    uint64_t m_ImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_GLWidth = 0, m_GLHeight = 0;
    uint32_t m_CreationFlags = 0;
    uint8_t m_SizeBits = 1;  // bit 0: power-of-two data size; bit 1: an unscaled copy exists
    bool m_IsReadable = true;
    bool m_StreamingMipmaps = false;
    int32_t m_StreamingMipmapsPriority = 0;
    int32_t m_TextureStreamingIndex = -1;
    bool m_PixelsReleased = false;
    TextureID m_UnscaledTexID = 0;
    bool m_IgnoreMasterTextureLimit = false;
    uint8_t m_LoggedPixelAccess = 0;  // one bit per pixel-access message already logged
};

// Copies one mip of one image of source into target: blocks with zero padding (blockCopy of a
// compressed format), else decoded and converted, scaled to the target mip or at its top left.
void CopyMipIntoData(const SharedTextureData& source, SharedTextureData& target, int imageIndex, int mip,
    bool blockCopy, bool scale);
