/*
 * Gives render surfaces their GL backing, either a texture found through the texture ID map or a
 * renderbuffer, and takes it away again. A surface starts as zeroed memory, gets a reference count
 * and a clamped sample count, and then has its texture record looked up. CreateStorage allocates
 * the GL storage, while the CreateFrom functions wrap objects that already exist. Destroy drops
 * one reference, and the last holder deletes the GL objects. The steps communicate through the
 * surface's fields and the record, so the sample count and renderbuffer must be set before the
 * record is requested.
 */
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

namespace
{
    // The count starts at 1 for the surface being set up, so a single Destroy is enough to release
    // an unshared surface.
    std::atomic<int32_t>* NewRefCount()
    {
        return LUDEX_NEW(std::atomic<int32_t>, kMemGfxDevice)(1);
    }

    // Keeps the result between 1 and the driver's limit: with a limit of 4, a request for 8 gives
    // 4 and a request for 0 gives 1. A limit of 0 counts as 1.
    int ClampSamples(int samples)
    {
        const int maximum = std::max(GetCapsGLES(GetGraphicsCaps()).maxSamples, 1);
        return std::max(1, std::min(samples, maximum));
    }

    // Reads the sample count as well as the flags, so callers clamp the samples first. Dimensions
    // without a case fall back to a plain 2D target.
    GLenum TargetOf(const RenderSurfaceGLES& surface)
    {
        const bool multisampledTexture = (surface.flags & kSurfaceMultisampledTexture) != 0;
        switch (surface.dimension)
        {
            case kSurfaceDimension2D: return multisampledTexture ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
            case kSurfaceDimension3D: return GL_TEXTURE_3D;
            case kSurfaceDimensionCube: return GL_TEXTURE_CUBE_MAP;
            case kSurfaceDimension2DArray:
                // An array with two or more samples becomes a multisample array even without the
                // flag, unless multisampled multiview is supported. With that support, 4 samples
                // and no flag stay on the ordinary array target.
                if (multisampledTexture || (surface.samples >= 2 && !GetGraphicsCaps().hasMultiviewMultisampled))
                    return GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
                return GL_TEXTURE_2D_ARRAY;
            case kSurfaceDimensionCubeArray: return GL_TEXTURE_CUBE_MAP_ARRAY;
            default: return GL_TEXTURE_2D;
        }
    }

    // Hands a VR eye surface's texture to the VR device; true when the device made it. A texture of
    // another name replaces the record's own, which is deleted, whatever the device answers.
    bool CreateVREyeTexture(ApiGLES& api, RenderSurfaceGLES* surface, TextureRecordGLES* record)
    {
        const VREyeSurfaceHooks& hooks = GetVREyeSurfaceHooks();
        if ((surface->flags & kSurfaceVREyeTexture) == 0 || hooks.create == nullptr)
            return false;
        // The GL name travels in a pointer-sized value that the hook may overwrite. Getting back 0
        // or the same name leaves the record as it was.
        void* native = reinterpret_cast<void*>(static_cast<uintptr_t>(record->texture));
        const bool created = hooks.create(surface->textureID, surface, &native);
        const GLuint texture = static_cast<GLuint>(reinterpret_cast<uintptr_t>(native));
        if (texture != 0 && texture != record->texture)
        {
            GLuint old = record->texture;
            api.DeleteTexture(&old);
            record->texture = texture;
        }
        return created;
    }

    // Off the thread that owns the device, the device makes the main GL context current here for
    // the duration of the scope.
    class ScopedDeviceContextGLES
    {
    public:
        // The decision is taken once and stored, so the destructor unbinds exactly when the
        // constructor bound, even if thread ownership changes in between.
        ScopedDeviceContextGLES() : m_Bound(!IsNullGfxDevice() && !IsRealGfxDeviceThreadOwner())
        {
            if (m_Bound)
                GetGfxDevice().BindToCurrentThread();
        }
        ~ScopedDeviceContextGLES()
        {
            if (m_Bound)
                GetGfxDevice().UnbindFromCurrentThread();
        }
        // A copy would unbind the context a second time.
        ScopedDeviceContextGLES(const ScopedDeviceContextGLES&) = delete;
        ScopedDeviceContextGLES& operator=(const ScopedDeviceContextGLES&) = delete;

    private:
        bool m_Bound;
    };

    // Describes a single layer with a single mip and leaves the record's GL name and target alone.
    void DescribeRecord(TextureRecordGLES* record, GraphicsFormat format, int width, int height)
    {
        record->format = format;
        record->width = width;
        record->height = height;
        record->depth = 1;
        record->mipCount = 1;
    }
}

// Zeroed fields mean no texture ID, no renderbuffer and no reference count, which the functions
// below test for. Until a count is attached, Destroy does nothing to the surface.
RenderSurfaceGLES* AllocRenderSurfaceGLES(bool isColor)
{
    void* memory = LUDEX_MALLOC(kMemGfxDevice, sizeof(RenderSurfaceGLES));
    std::memset(memory, 0, sizeof(RenderSurfaceGLES));
    RenderSurfaceGLES* surface = static_cast<RenderSurfaceGLES*>(memory);
    surface->samples = 1;
    surface->isColor = isColor;
    return surface;
}

// Frees the struct alone. The count and the GL objects are released by Destroy, which has to run
// first.
void DeallocRenderSurfaceGLES(RenderSurfaceGLES* surface)
{
    LUDEX_FREE(kMemGfxDevice, surface);
}

// Expects a surface without a count, since the pointer is overwritten unconditionally. Returns
// null when the surface has no texture ID or is already backed by a renderbuffer.
TextureRecordGLES* RenderSurfaceGLES::Prepare(ApiGLES& api, RenderSurfaceGLES* surface)
{
    surface->refCount = NewRefCount();
    // Clamped before the record is requested because the texture target depends on it: 4 samples
    // on a driver limited to 1 must select the non-multisampled array.
    surface->samples = static_cast<uint8_t>(ClampSamples(surface->samples));
    TextureRecordGLES* record = CreateTextureRecord(api, surface);
    if (record)
        record->format = surface->format;
    return record;
}

TextureRecordGLES* RenderSurfaceGLES::CreateTextureRecord(ApiGLES& api, RenderSurfaceGLES* surface)
{
    if (surface->textureID == 0 || surface->renderbuffer != 0)
        return nullptr;
    return TextureIdMapGLES::GetResource(api, TargetOf(*surface), surface->textureID);
}

// A record with a nonzero GL name gets texture storage. Without a record, or with a name of 0, the
// surface falls through to renderbuffers.
void RenderSurfaceGLES::CreateStorage(ApiGLES& api, RenderSurfaceGLES* surface, int sRGBDecode)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsFormat format = static_cast<GraphicsFormat>(surface->format);
    TextureRecordGLES* record = surface->textureID != 0 ? TextureIdMapGLES::FindRecord(surface->textureID) : nullptr;
    if (record)
    {
        record->internalFormat = api.translate->GetFormat(format).internalFormat;
        if (record->texture != 0)
        {
            // Depth shrinks along the mip chain only for 3D textures. Array layers do not, so a
            // 64x64 array of 256 layers is counted as 64x64x1.
            const int depthForMips = surface->dimension == kSurfaceDimension3D ? surface->depth : 1;
            const int mipCount = (surface->flags & kSurfaceMipmaps)
                ? CalculateMipMapCount3D(surface->width, surface->height, depthForMips)
                : 1;
            // When the hook swaps the name but reports false, storage is allocated here for the
            // new name, since the record already holds it.
            if (!CreateVREyeTexture(api, surface, record))
                api.CreateTexture(record->texture, record->target, format, mipCount, surface->samples, surface->width,
                    surface->height, surface->depth);
            record->width = surface->width;
            record->height = surface->height;
            record->depth = surface->dimension == kSurfaceDimensionCube ? 6 : surface->depth;
            record->mipCount = mipCount;
            if (surface->dimension == kSurfaceDimension2D)
            {
                // The filter is forced to 0 for float formats that cannot be filtered linearly;
                // OpenGL ES treats such a texture as incomplete under linear filtering.
                TextureSamplingGLES sampling = {1, 1, 1, 1, 1, 0.0f, false, -1};
                if (IsFloatFormat(format) && !caps.IsFormatSupported(format, kUsageLinear))
                    sampling.filter = 0;
                // The texture is bound just for the sampling calls, and the previous binding is
                // put back so the device's other work is not disturbed.
                const ApiGLES::BindingRestore restore = api.BindForWork(record->texture, record->target);
                api.SetTextureSampling(*record, record->target, sampling, sRGBDecode);
                api.RestoreBinding(restore);
            }
            return;
        }
    }
    // An existing renderbuffer is kept, so a repeated call does not replace it and lose its name.
    if (surface->renderbuffer == 0)
        surface->renderbuffer = api.CreateRenderbuffer(surface->samples, format, surface->width, surface->height);
    // Without packed depth-stencil support, one renderbuffer cannot hold both, so a second one is
    // made for stencil.
    if ((IsDepthFormat(format) || IsStencilFormat(format)) && surface->stencilRenderbuffer == 0 &&
        !GetCapsGLES(caps).isAdrenoES2Legacy && !GetCapsGLES(caps).hasPackedDepthStencil)
        surface->stencilRenderbuffer = api.CreateRenderbuffer(surface->samples, 95, surface->width, surface->height);
}

// Both paths clear the surface's count pointer, which makes a second call on the same surface
// return at once.
void RenderSurfaceGLES::Destroy(ApiGLES& api, RenderSurfaceGLES* surface)
{
    if (surface->refCount == nullptr)
        return;
    // fetch_sub returns the value before the subtraction, so 1 identifies the last holder. The
    // acquire-release order makes the other holders' earlier writes visible before anything is
    // deleted.
    if (surface->refCount->fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        LUDEX_DELETE(surface->refCount, kMemGfxDevice);
        surface->refCount = nullptr;
        const VREyeSurfaceHooks& hooks = GetVREyeSurfaceHooks();
        const bool handedBack = (surface->flags & kSurfaceVREyeTexture) != 0 && hooks.release != nullptr &&
            hooks.release(surface);
        if (handedBack && surface->textureID != 0)
        {
            // The VR device owns the texture: only the record goes.
            if (TextureRecordGLES* record = TextureIdMapGLES::FindRecord(surface->textureID))
            {
                // The map entry is cleared before the record is deleted, so no lookup can return a
                // dangling pointer.
                TextureIdMapGLES::SetRecord(surface->textureID, nullptr);
                TextureIdMapGLES::DeleteRecord(record);
            }
        }
        else if (surface->textureID != 0)
            GetRealGfxDevice().DeleteTexture(surface->textureID);
        // This includes a renderbuffer passed to CreateFromGLObjects: the surface takes ownership
        // of it.
        api.DeleteRenderbuffer(&surface->renderbuffer);
        api.DeleteRenderbuffer(&surface->stencilRenderbuffer);
        return;
    }
    // Other holders remain, so the count and GL objects stay alive. This surface forgets the count
    // and removes the record under its own texture ID.
    surface->refCount = nullptr;
    if (surface->textureID != 0)
    {
        if (TextureRecordGLES* record = TextureIdMapGLES::FindRecord(surface->textureID))
        {
            TextureIdMapGLES::SetRecord(surface->textureID, nullptr);
            TextureIdMapGLES::DeleteRecord(record);
        }
    }
}

// Gives a second ID its own copy of the source's record, so both name the same GL texture while
// each record can be deleted separately. Later changes to the source record do not reach the copy.
// A source without a record leaves the target ID untouched.
void RenderSurfaceGLES::AliasTexture(TextureID source, TextureID surfaceTexture)
{
    // IDs beyond the map's limit get an empty entry instead of an alias.
    if (surfaceTexture > GfxResourceIDMap::kMaxID)
    {
        TextureIdMapGLES::SetRecord(surfaceTexture, nullptr);
        return;
    }
    const TextureRecordGLES* original = TextureIdMapGLES::FindRecord(source);
    if (original == nullptr)
        return;
    TextureRecordGLES* alias = TextureIdMapGLES::NewRecord();
    *alias = *original;
    TextureIdMapGLES::SetRecord(surfaceTexture, alias);
}

// Sizes are narrowed to 16 bits, so they must not exceed 65535. No GL call is made.
void RenderSurfaceGLES::InitPlaceholder(RenderSurfaceGLES* surface, const RenderSurfaceSizeGLES& size)
{
    surface->width = surface->scaledWidth = static_cast<uint16_t>(size.width);
    surface->height = surface->scaledHeight = static_cast<uint16_t>(size.height);
    surface->isBackBuffer = size.isBackBuffer;
    // Replaces all earlier flags rather than adding to them.
    surface->flags = kSurfacePlaceholder;
    if (surface->refCount == nullptr)
        surface->refCount = NewRefCount();
}

RenderSurfaceGLES* RenderSurfaceGLES::CreatePlaceholder(bool isColor, const RenderSurfaceSizeGLES& size)
{
    RenderSurfaceGLES* surface = AllocRenderSurfaceGLES(isColor);
    InitPlaceholder(surface, size);
    return surface;
}

// Reuses the surface's ID, or makes one when there is a texture to register. A new ID is not
// stored in the surface, so the caller has to keep the returned value. Returns 0 when there is
// neither a texture nor an ID.
TextureID RenderSurfaceGLES::RegisterExternalTexture(RenderSurfaceGLES* surface, GLuint texture)
{
    TextureID id = surface ? surface->textureID : 0;
    if (texture != 0 && id == 0)
        id = GetGfxDevice().CreateTextureID();
    if (id == 0)
        return 0;
    TextureRecordGLES* record = TextureIdMapGLES::GetRecord(id);
    if (record == nullptr)
        return id;
    // Passing texture 0 with an existing ID clears the name held by its record.
    record->texture = texture;
    if (surface)
        DescribeRecord(record, static_cast<GraphicsFormat>(surface->format), surface->width, surface->height);
    else
        DescribeRecord(record, 8, 1, 1);
    return id;
}

// isColor matters only when the surface is allocated here; a surface passed in keeps its own
// value. A null size describes a 1x1 surface with one layer and one sample.
RenderSurfaceGLES* RenderSurfaceGLES::CreateFromGLObjects(ApiGLES& api, RenderSurfaceGLES* surface, bool isColor,
    int dimension, TextureID textureID, GLuint renderbuffer, GraphicsFormat format, uint32_t flags,
    const RenderSurfaceSizeGLES* size)
{
    // Declared first so that it is destroyed last and the context covers the whole function.
    const ScopedDeviceContextGLES context;
    const RenderSurfaceSizeGLES noSize = {1, 1, 1, 1, false};
    const RenderSurfaceSizeGLES& described = size ? *size : noSize;
    if (surface == nullptr)
        surface = AllocRenderSurfaceGLES(isColor);
    if (flags & kSurfacePlaceholder)
    {
        InitPlaceholder(surface, described);
        return surface;
    }
    surface->textureID = textureID;
    surface->width = surface->scaledWidth = static_cast<uint16_t>(described.width);
    surface->height = surface->scaledHeight = static_cast<uint16_t>(described.height);
    surface->depth = static_cast<uint16_t>(described.layers);
    surface->samples = static_cast<uint8_t>(described.samples);
    surface->flags = flags;
    surface->dimension = dimension;
    surface->isBackBuffer = described.isBackBuffer;
    if (flags & kSurfaceMemoryless)
    {
        surface->loadAction = kRenderBufferDontCare;
        surface->storeAction = kRenderBufferStoreDontCare;
    }
    if (flags & kSurfaceMipmaps)
    {
        int mips = CalculateMipMapCount3D(described.width, described.height, 1);
        // A nonzero mip count already in the surface acts as a cap where the maximum level can be
        // set: a full chain of 9 with a count of 4 gives 4. Zero means no cap.
        if (GetGraphicsCaps().hasMipMaxLevel && surface->mipCount != 0)
            mips = std::min<int>(mips, surface->mipCount);
        surface->mipCount = static_cast<uint8_t>(mips);
    }
    // A surface being reinitialised keeps its count, so other holders stay in step.
    if (surface->refCount == nullptr)
        surface->refCount = NewRefCount();
    surface->samples = static_cast<uint8_t>(ClampSamples(surface->samples));
    // Must be set before CreateTextureRecord, which returns null for a surface backed by a
    // renderbuffer.
    surface->renderbuffer = renderbuffer;
    surface->format = static_cast<int32_t>(format);
    surface->stencilRenderbuffer = 0;
    if (TextureRecordGLES* record = CreateTextureRecord(api, surface))
        DescribeRecord(record, format, size ? size->width : 1, size ? size->height : 1);
    return surface;
}

// Searches the format table backwards, from GL internal format to engine format, then wraps the
// objects as CreateFromGLObjects does.
RenderSurfaceGLES* RenderSurfaceGLES::CreateFromGLFormat(ApiGLES& api, RenderSurfaceGLES* surface, bool isColor,
    int dimension, TextureID textureID, GLuint renderbuffer, GLenum internalFormat, uint32_t flags,
    const RenderSurfaceSizeGLES* size)
{
    // The first matching row wins, row 0 (no format) included.
    GraphicsFormat format = kGraphicsFormatNone;
    bool found = false;
    for (GraphicsFormat row = 0; row < kGraphicsFormatCount && !found; ++row)
    {
        found = api.translate->GetFormat(row).internalFormat == internalFormat;
        if (found)
            format = row;
    }
    // Internal formats that match no row are mapped by hand, and an unknown one becomes format 8
    // instead of failing.
    if (!found)
    {
        if (internalFormat == GL_SRGB_ALPHA_EXT)
            format = 4;
        else if (internalFormat == GL_ETC1_RGB8_OES)
            format = 120;
        else if (internalFormat == GL_BGRA8_EXT)
            format = 59;
        else
            format = 8;
    }
    return CreateFromGLObjects(api, surface, isColor, dimension, textureID, renderbuffer, format, flags, size);
}
