// The device's texture operations: forwarded to the texture store.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"

namespace
{
    // The cast assumes the base object really is a GfxDeviceMetal and is not checked at run time.
    MetalTextureStore& MetalDeviceTextures(GfxDeviceMetalBase& device)
    {
        return static_cast<GfxDeviceMetal&>(device).GetTextures();
    }
}

// The format arrives as a plain int and is cast without a range check, here and in the other
// uploads, so callers must pass a valid GraphicsFormat value.
void GfxDeviceMetalBase::UploadTexture2D(TextureID id, int dimension, const uint8_t* data, size_t dataSize, int width,
    int height, int format, int mipCount, uint32_t uploadFlags)
{
    MetalDeviceTextures(*this).UploadTexture2D(id, dimension, data, dataSize, width, height,
        static_cast<GraphicsFormat>(format), mipCount, uploadFlags);
}

// The data size and the upload flags are dropped. The store therefore cannot compare the region
// with the data, and the caller must supply enough bytes for width by height in the given format.
void GfxDeviceMetalBase::UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t, int mipLevel, int x, int y,
    int width, int height, int format, uint32_t)
{
    MetalDeviceTextures(*this).UploadTextureSubData2D(id, data, mipLevel, x, y, width, height,
        static_cast<GraphicsFormat>(format));
}

void GfxDeviceMetalBase::UploadTextureCube(TextureID id, const uint8_t* data, size_t dataSize, size_t faceDataSize,
    int size, int format, int mipCount, uint32_t uploadFlags)
{
    MetalDeviceTextures(*this).UploadTextureCube(id, data, dataSize, faceDataSize, size,
        static_cast<GraphicsFormat>(format), mipCount, uploadFlags);
}

void GfxDeviceMetalBase::UploadTexture3D(TextureID id, const uint8_t* data, size_t dataSize, int width, int height,
    int depth, int format, int mipCount, uint32_t uploadFlags)
{
    MetalDeviceTextures(*this).UploadTexture3D(id, data, dataSize, width, height, depth,
        static_cast<GraphicsFormat>(format), mipCount, uploadFlags);
}

// Takes the size of one element rather than a total, so the data must hold elementCount blocks of
// elementSize bytes.
void GfxDeviceMetalBase::UploadTexture2DArray(TextureID id, const uint8_t* data, size_t elementSize, int width,
    int height, int elementCount, int format, int mipCount, uint32_t uploadFlags)
{
    MetalDeviceTextures(*this).UploadTexture2DArray(id, data, elementSize, width, height, elementCount,
        static_cast<GraphicsFormat>(format), mipCount, uploadFlags);
}

void GfxDeviceMetalBase::UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t faceDataSize, int size,
    int cubeCount, int format, int mipCount, uint32_t uploadFlags)
{
    MetalDeviceTextures(*this).UploadTextureCubeArray(id, data, faceDataSize, size, cubeCount,
        static_cast<GraphicsFormat>(format), mipCount, uploadFlags);
}

// Returns a bare pointer without adding a reference for the caller. It stays usable only while
// something else keeps the texture alive, so a caller that stores it must retain it.
void* GfxDeviceMetalBase::GetNativeTexturePointer(TextureID id)
{
    return GetNativeMetalTexture(id).get();
}

// UnregisterNativeTexture ends in the same store call, so created and registered textures leave
// the store the same way.
void GfxDeviceMetalBase::DeleteTexture(TextureID id)
{
    MetalDeviceTextures(*this).DeleteTexture(id);
}

void GfxDeviceMetalBase::SetTextureParams(TextureID id, const GfxTextureParams& params)
{
    MetalDeviceTextures(*this).SetTextureParams(id, params);
}
