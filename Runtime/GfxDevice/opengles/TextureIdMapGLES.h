// Texture ids to GL texture records, through the engine's texture-id map (paged, lock-free for
// readers), and the records of sparse textures with their tile geometry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/opengles/IncludesGLES.h"

class ApiGLES;

// What the device knows of one texture; allocated with the graphics-device label.
struct TextureRecordGLES
{
    GLuint texture;       // 0 until created
    uint64_t writeStamp;  // last shader write, 0 at creation
    GLenum target;
    GraphicsFormat format;
    int width, height, depth, mipCount;
    GLenum internalFormat;  // set for render-surface and buffer-texture storage
    GLuint linearView;      // linear-format view of an sRGB texture, 0 = none
    bool constantTexels;    // every texel one colour of 0 and 1 channels, sampled through a constant swizzle
};

struct SparseTextureRecordGLES
{
    TextureID id;
    int width, height;
    int tileWidth, tileHeight;
    int sparseLevels;
    GraphicsFormat format;
};

namespace TextureIdMapGLES
{
    // True for an id inside the map's range; an id above it is logged as an error.
    bool CheckID(TextureID id);
    // The record of the id, created with its GL name (and the target) when missing. An id above the
    // map's range is logged and has no record: null.
    TextureRecordGLES* GetResource(ApiGLES& api, GLenum target, TextureID id);
    // The record of the id, created without a GL name when missing; null for an id out of range.
    TextureRecordGLES* GetRecord(TextureID id);
    // The stored record or null, creating nothing.
    TextureRecordGLES* FindRecord(TextureID id);
    // Stores the record under the id (null forgets it); the caller owns the records.
    void SetRecord(TextureID id, TextureRecordGLES* record);
    TextureRecordGLES* NewRecord();
    void DeleteRecord(TextureRecordGLES* record);
}

// Fills the record's GL texture (made, and bound on the active unit of api's context) with the
// image and its mips, decoding compressed levels the device cannot sample; size, format and mip
// count go into the record. False when the format cannot be uploaded (logged).
bool UploadTextureImageGLES(ApiGLES& api, TextureRecordGLES& record, int dimension, const uint8_t* data,
    size_t sliceSize, int width, int height, int depth, int format, int mipCount);

// Gives a texture sampled through a constant swizzle (an upload of one colour whose channels are all 0 or
// 1) its format's swizzle back: called before anything but a whole upload writes to it.
void ReleaseConstantTexelsGLES(ApiGLES& api, TextureRecordGLES& record);

// Texture IDs of the device's records run up to this; a larger one is logged and refused.
constexpr uint32_t kMaxTextureIDTexturesGLES = 1048575;
bool ValidTextureIDForTexturesGLES(TextureID id);

// Creates sparse storage for the id's texture, bound on unit 0 through the device's SetTextures so
// that its binding records stay true; the tile size, or {1, 1} on failure.
SparseTextureInfo CreateSparseTexture(ApiGLES& api, GfxDevice& device, TextureID id, int width, int height,
    GraphicsFormat format, int mipCount);
// Commits (with data) or decommits (null) one tile of a sparse level, and uploads the data.
void UpdateSparseTextureTile(ApiGLES& api, GfxDevice& device, TextureID id, int tileX, int tileY, int mip,
    const void* data);
void DeleteSparseTexture(TextureID id);
// The sparse record of the id, or null.
const SparseTextureRecordGLES* FindSparseTexture(TextureID id);
