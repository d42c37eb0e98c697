// Render surfaces on OpenGL ES: the device's render-surface record and the GL objects behind it, a
// texture (when the surface has a texture id) or renderbuffers. Copies of one surface share a
// reference count; the GL objects go with the last reference.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/IncludesGLES.h"

class ApiGLES;
struct TextureRecordGLES;

// Surface flags the OpenGL ES device reads.
enum RenderSurfaceFlagsGLES : uint32_t
{
    kSurfaceMipmaps = 0x02,
    kSurfaceSRGB = 0x04,
    kSurfaceShadowCompare = 0x08,
    kSurfacePlaceholder = 0x40,  // back buffer or placeholder without GL objects
    kSurfaceAutoMipmaps = 0x80,
    kSurfaceMultiviewArray = 0x200,
    kSurfaceVREyeTexture = 0x400,
    kSurfaceMemoryless = 0x2000,
    kSurfaceMultisampledTexture = 0x4000,  // sampled directly rather than resolved
};

// Texture dimensions of render surfaces.
enum SurfaceDimensionGLES : uint32_t
{
    kSurfaceDimension2D = 2,
    kSurfaceDimension3D = 3,
    kSurfaceDimensionCube = 4,
    kSurfaceDimension2DArray = 5,
    kSurfaceDimensionCubeArray = 6,
};

// The size of a surface the platform layer describes.
struct RenderSurfaceSizeGLES
{
    int width;
    int height;
    int layers;
    int samples;
    bool isBackBuffer;
};

struct RenderSurfaceGLES : public RenderSurfaceBase
{
    std::atomic<int32_t>* refCount;  // shared by every copy of the surface
    GLuint renderbuffer;
    int32_t format;
    GLuint stencilRenderbuffer;

    // First half of surface creation: a fresh reference count, samples clamped, the texture record.
    static TextureRecordGLES* Prepare(ApiGLES& api, RenderSurfaceGLES* surface);
    // Second half: texture storage, or renderbuffers. The flag is forwarded to the sampler state.
    static void CreateStorage(ApiGLES& api, RenderSurfaceGLES* surface, int sRGBDecode);
    static TextureRecordGLES* CreateTextureRecord(ApiGLES& api, RenderSurfaceGLES* surface);
    // Releases one reference; the last one deletes the GL objects.
    static void Destroy(ApiGLES& api, RenderSurfaceGLES* surface);
    // Makes the surface's texture id name the source id's texture as well.
    static void AliasTexture(TextureID source, TextureID surfaceTexture);

    // Surfaces of the platform layer.
    static void InitPlaceholder(RenderSurfaceGLES* surface, const RenderSurfaceSizeGLES& size);
    static RenderSurfaceGLES* CreatePlaceholder(bool isColor, const RenderSurfaceSizeGLES& size);
    static TextureID RegisterExternalTexture(RenderSurfaceGLES* surface, GLuint texture);
    static RenderSurfaceGLES* CreateFromGLObjects(ApiGLES& api, RenderSurfaceGLES* surface, bool isColor, int dimension,
        TextureID textureID, GLuint renderbuffer, GraphicsFormat format, uint32_t flags,
        const RenderSurfaceSizeGLES* size);
    static RenderSurfaceGLES* CreateFromGLFormat(ApiGLES& api, RenderSurfaceGLES* surface, bool isColor, int dimension,
        TextureID textureID, GLuint renderbuffer, GLenum internalFormat, uint32_t flags,
        const RenderSurfaceSizeGLES* size);
};

// A zeroed record with one sample (the device's surface allocation); freed with the second call.
RenderSurfaceGLES* AllocRenderSurfaceGLES(bool isColor);
void DeallocRenderSurfaceGLES(RenderSurfaceGLES* surface);
