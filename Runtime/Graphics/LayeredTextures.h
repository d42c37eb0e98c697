// Textures of several 2D images in one device texture: volumes (Texture3D), 2D arrays
// (Texture2DArray) and cube arrays (CubemapArray). Each keeps an optional CPU copy as one block and
// uploads it with one device call.
#pragma once

#include <cstdint>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/dynamic_array.h"

// What the three kinds share: size, graphics format, the pixel block and readability.
class LayeredTextureData
{
public:
    explicit LayeredTextureData(MemLabelId label) : m_Pixels(label) {}

    int32_t m_Width = 0, m_Height = 0, m_Depth = 0;
    GraphicsFormat m_Format = 0;
    dynamic_array<uint8_t> m_Pixels;
    uint64_t m_DataSize = 0;
    uint64_t m_SliceSize = 0;  // one slice's (or face's) mip chain; unused for volumes
    bool m_IsReadable = true;
};

struct LayeredTextureAccess;

class Texture2DArray : public Texture
{
    LUDEX_DECLARE_OBJECT(Texture2DArray, Texture)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    Texture2DArray(MemLabelId label, ObjectCreationMode mode);
    ~Texture2DArray() override;

    void WillDestroy() override;
    void Reset() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    // After loading: pixels kept in a resource file start their asynchronous upload.
    void AwakeFromLoadThreaded() override;
    void FillUploadInstruction(TextureUploadInstruction& instruction, int mipReduction) override;
    void ApplySettings() override;
    int GetDataWidth() const override { return m_Data.m_Width; }
    int GetDataHeight() const override { return m_Data.m_Height; }
    int GetLayerCount() const override { return m_Data.m_Depth; }
    int GetDimension() const override { return kTexDim2DArray; }
    bool IsReadable() const override { return m_Data.m_IsReadable; }
    // Mip 0 of the first slice (face 0 of cubemap 0) into the caller's image; false without pixels.
    bool ExtractImage(const ImageReference& image, int blitMode, bool chooseMip, int imageIndex) const override;

    bool InitTexture(int width, int height, int depth, GraphicsFormat format, uint32_t flags, int mipCount);
    void UploadTexture();
    void RebuildMipMaps();
    void Apply(bool rebuildMips);
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void ReloadToGfxDevice() override;
    // Its own pixels, or the file it was loaded from.
    bool IsReloadable() const override { return !m_Data.m_Pixels.empty() || CanReloadFromFile(); }
    void SetIsReadable(bool readable) { m_Data.m_IsReadable = readable; }
    const LayeredTextureData& GetData() const { return m_Data; }
    uint8_t* GetSlice(int slice)
    {
        return m_Data.m_Pixels.empty() ? nullptr : m_Data.m_Pixels.data() + m_Data.m_SliceSize * slice;
    }

private:
    friend struct LayeredTextureAccess;
    LayeredTextureData m_Data;
};

class Texture3D : public Texture
{
    LUDEX_DECLARE_OBJECT(Texture3D, Texture)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    Texture3D(MemLabelId label, ObjectCreationMode mode);
    ~Texture3D() override;

    void WillDestroy() override;
    void Reset() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    // After loading: pixels kept in a resource file start their asynchronous upload.
    void AwakeFromLoadThreaded() override;
    void FillUploadInstruction(TextureUploadInstruction& instruction, int mipReduction) override;
    void ApplySettings() override;
    int GetDataWidth() const override { return m_Data.m_Width; }
    int GetDataHeight() const override { return m_Data.m_Height; }
    int GetLayerCount() const override { return m_Data.m_Depth; }
    int GetDimension() const override { return kTexDim3D; }
    bool IsReadable() const override { return m_Data.m_IsReadable; }
    // Mip 0 of the first slice (face 0 of cubemap 0) into the caller's image; false without pixels.
    bool ExtractImage(const ImageReference& image, int blitMode, bool chooseMip, int imageIndex) const override;

    bool InitTexture(int width, int height, int depth, GraphicsFormat format, uint32_t flags, int mipCount);
    void UploadTexture();
    void RebuildMipMaps();
    void Apply(bool rebuildMips);
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void ReloadToGfxDevice() override;
    // Its own pixels, or the file it was loaded from.
    bool IsReloadable() const override { return !m_Data.m_Pixels.empty() || CanReloadFromFile(); }
    // All colours of one mip, slice after slice.
    bool GetPixels(ColorRGBAf* out, int mip);
    void SetIsReadable(bool readable) { m_Data.m_IsReadable = readable; }
    const LayeredTextureData& GetData() const { return m_Data; }
    uint8_t* GetPixelData() { return m_Data.m_Pixels.empty() ? nullptr : m_Data.m_Pixels.data(); }

private:
    friend struct LayeredTextureAccess;
    LayeredTextureData m_Data;
};

class CubemapArray : public Texture
{
    LUDEX_DECLARE_OBJECT(CubemapArray, Texture)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    CubemapArray(MemLabelId label, ObjectCreationMode mode);
    ~CubemapArray() override;

    void WillDestroy() override;
    void Reset() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    // After loading: pixels kept in a resource file start their asynchronous upload.
    void AwakeFromLoadThreaded() override;
    void FillUploadInstruction(TextureUploadInstruction& instruction, int mipReduction) override;
    void ApplySettings() override;
    int GetDataWidth() const override { return m_Data.m_Width; }
    int GetDataHeight() const override { return m_Data.m_Width; }
    int GetLayerCount() const override { return 6 * m_Data.m_Depth; }
    int GetDimension() const override { return kTexDimCubeArray; }
    bool IsReadable() const override { return m_Data.m_IsReadable; }
    // Mip 0 of the first slice (face 0 of cubemap 0) into the caller's image; false without pixels.
    bool ExtractImage(const ImageReference& image, int blitMode, bool chooseMip, int imageIndex) const override;

    // Callers pass the face size twice; the second is checked as the height and the faces stay square.
    bool InitTexture(int faceSize, int height, int cubemapCount, GraphicsFormat format, uint32_t flags, int mipCount);
    void UploadTexture();
    void RebuildMipMaps();
    void Apply(bool rebuildMips);
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void ReloadToGfxDevice() override;
    // Its own pixels, or the file it was loaded from.
    bool IsReloadable() const override { return !m_Data.m_Pixels.empty() || CanReloadFromFile(); }
    void SetIsReadable(bool readable) { m_Data.m_IsReadable = readable; }
    const LayeredTextureData& GetData() const { return m_Data; }
    uint8_t* GetPixelData() { return m_Data.m_Pixels.empty() ? nullptr : m_Data.m_Pixels.data(); }

private:
    friend struct LayeredTextureAccess;
    LayeredTextureData m_Data;  // m_Depth: cubemap count; m_SliceSize: one face's mip chain
};
