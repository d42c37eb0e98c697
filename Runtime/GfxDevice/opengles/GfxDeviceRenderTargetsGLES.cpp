// Render targets, readback and present of the OpenGL ES device.
#include <algorithm>
#include <cstring>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsRules.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Resolve warnings name the device, whichever of its files raises them.
    constexpr const char* kRenderTargetLogSourceGLES = "Runtime/GfxDevice/opengles/GfxDeviceGLES";

    // Reads a rectangle of the bound read framebuffer into rows of rowBytes, bottom row first.
    // Reads RGBA pixels, 8-bit or 32-bit float, bottom row first.
    void ReadRectGLES(ApiGLES& api, int x, int y, int width, int height, uint8_t* pixels, int rowBytes,
        bool asFloat = false)
    {
        const GLenum type = asFloat ? GL_FLOAT : GL_UNSIGNED_BYTE;
        api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // With no padding between rows one call fills the whole block. Otherwise each row is read
        // by its own call, so the bytes between the end of a row and rowBytes stay untouched: 100
        // RGBA8 pixels need 400 bytes, and with rowBytes 512 the last 112 of each row keep their
        // contents.
        if (rowBytes == width * (asFloat ? 16 : 4))
        {
            api.glReadPixels(x, y, width, height, GL_RGBA, type, pixels);
            return;
        }
        for (int row = 0; row < height; ++row)
            api.glReadPixels(x, y + row, width, 1, GL_RGBA, type, pixels + ptrdiff_t(row) * rowBytes);
    }

    // The graphics format whose CPU texture format is this one; none when no format has it.
    GraphicsFormat GraphicsFormatOfTextureFormat(int32_t textureFormat)
    {
        // A linear search from format 1 upwards, so when several graphics formats share one
        // texture format the lowest-numbered one is returned. Texture format 0 skips the loop and
        // yields none.
        for (uint32_t format = 1; textureFormat != 0 && format < kGraphicsFormatCount; ++format)
            if (GetTextureFormat(GraphicsFormat(format)) == textureFormat)
                return GraphicsFormat(format);
        return kGraphicsFormatNone;
    }

    uint32_t ComponentCount(GraphicsFormat format)
    {
        return GetColorComponents(format) + GetAlphaComponents(format);
    }

    // Compares all four swizzle entries, so two formats with the same channels in another order
    // count as different.
    bool SameChannelOrder(GraphicsFormat a, GraphicsFormat b)
    {
        const int32_t* x = GetGraphicsFormatDesc(a).swizzle;
        const int32_t* y = GetGraphicsFormatDesc(b).swizzle;
        return std::equal(x, x + 4, y);
    }

    // Whether pixels of the source go into the image as glReadPixels gives them in the source's own
    // format: four components on OpenGL ES, four or one on desktop OpenGL. A half-float source goes
    // as float into a float image only when the image keeps its channels in the source's order (an
    // ARGB image would get them shifted).
    bool ReadsDirectlyGLES(int level, GraphicsFormat source, int32_t imageFormat, bool& asFloat)
    {
        // On this early return asFloat is left as the caller set it, so callers initialise it to
        // false.
        const GraphicsFormat image = GraphicsFormatOfTextureFormat(imageFormat);
        if (image == kGraphicsFormatNone)
            return false;
        const bool same = GetTextureFormat(source) == imageFormat;
        // A half-float RGBA source and a 32-bit float RGBA image do not match by format, but
        // asFloat becomes true and GL widens the values during the read. asFloat can also be true
        // when the component count then refuses the direct read, so it means something only
        // together with a true result.
        asFloat = !same && IsHalfFormat(source) && IsFloat32Format(image) && SameChannelOrder(source, image);
        const uint32_t count = ComponentCount(image);
        const bool countFits = IsDesktopLevelGLES(level) ? (count == 4 || count == 1) : count == 4;
        return (same || asFloat) && countFits;
    }

    // pixelBytes is the size of one pixel as written to memory, and must agree with format and
    // type, because it decides whether the rows are contiguous.
    void ReadRectInFormatGLES(ApiGLES& api, int x, int y, int width, int height, GLenum format, GLenum type,
        uint8_t* pixels, int rowBytes, int pixelBytes)
    {
        // GL's default pack alignment of 4 would pad narrow formats: rows of five one-byte pixels
        // would land 8 bytes apart instead of 5, and a single call would write past the end of a
        // tightly packed image.
        api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (rowBytes == width * pixelBytes)
        {
            api.glReadPixels(x, y, width, height, format, type, pixels);
            return;
        }
        for (int row = 0; row < height; ++row)
            api.glReadPixels(x, y + row, width, 1, format, type, pixels + ptrdiff_t(row) * rowBytes);
    }
}

// The methods here cast the base surface to RenderSurfaceGLES, so the size reported is that of the
// derived type, whatever the flag says.
size_t GfxDeviceGLES::GetRenderSurfaceSize(bool) const
{
    return sizeof(RenderSurfaceGLES);
}

// Gives a texture ID to a multisampled surface with two or more slices that has none yet. Surfaces
// that already have an ID, single-sampled or single-slice ones and placeholders keep what they
// have, and null is ignored.
void GfxDeviceGLES::PrepareSurfaceTextureID(RenderSurfaceBase* surface)
{
    if (surface && surface->textureID == 0 && surface->depth >= 2 && surface->samples >= 2 &&
        !(surface->flags & kSurfacePlaceholder))
        surface->textureID = CreateTextureID();
}

// The texture ID and the format are settled before Prepare and CreateStorage run on the surface. A
// placeholder is prepared but gets no storage.
bool GfxDeviceGLES::CreateColorSurfaceResource(RenderSurfaceBase* surface, uint32_t format)
{
    PrepareSurfaceTextureID(surface);
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    gles->format = static_cast<int32_t>(format);
    RenderSurfaceGLES::Prepare(m_Api, gles);
    if (!(surface->flags & kSurfacePlaceholder))
        RenderSurfaceGLES::CreateStorage(m_Api, gles, 1);
    return true;
}

bool GfxDeviceGLES::CreateDepthSurfaceResource(RenderSurfaceBase* surface, uint32_t depthFormat)
{
    PrepareSurfaceTextureID(surface);
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    // Depth format 1 becomes 90 and 3 becomes 93; every other value, 2 included, becomes 92.
    gles->format = static_cast<int32_t>(depthFormat == 1 ? 90u : (depthFormat == 3 ? 93u : 92u));
    RenderSurfaceGLES::Prepare(m_Api, gles);
    if (surface->flags & kSurfacePlaceholder)
        return true;
    RenderSurfaceGLES::CreateStorage(m_Api, gles, 1);
    // Comparison is sampler state of the depth texture, and GL accepts no sampler state on
    // multisample targets, so only single-sampled surfaces with a texture ID get it.
    if ((surface->flags & kSurfaceShadowCompare) && surface->samples < 2 && surface->textureID != 0)
    {
        const TextureRecordGLES* record = TextureIdMapGLES::FindRecord(surface->textureID);
        if (record && record->texture != 0)
        {
            // The texture is bound just for the two parameter calls, and the previous binding is
            // put back afterwards so that later draws find the texture they expect.
            const ApiGLES::BindingRestore restore = m_Api.BindForWork(record->texture, record->target);
            m_Api.glTexParameteri(record->target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            // With LEQUAL a shadow lookup passes where the reference depth is less than or equal
            // to the stored one.
            m_Api.glTexParameteri(record->target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
            m_Api.RestoreBinding(restore);
        }
    }
    return true;
}

// Detaches the surface from the framebuffer manager and from the mip queue, so that neither keeps
// a pointer to it. The surface object and its texture ID are not freed here; ReleaseTemporary
// shows the full order: this call, then the object, then the ID.
void GfxDeviceGLES::DestroyRenderSurfaceResource(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (FrameBufferGLES* frameBuffer = GetFrameBuffer())
        frameBuffer->ReleaseFramebuffer(static_cast<RenderSurfaceGLES*>(surface), *m_ContextRegistry);
    m_AutoMipQueue.UnqueueMipGeneration(static_cast<RenderSurfaceGLES*>(surface));
}

// Adds a reference to the surface's shared count and, for a non-zero ID, makes that ID an alias of
// the surface's texture. A surface without a reference count is left alone, and with ID 0 only the
// count rises.
void GfxDeviceGLES::AliasRenderSurface(RenderSurfaceBase* surface, TextureID id)
{
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    if (gles == nullptr || gles->refCount == nullptr)
        return;
    gles->refCount->fetch_add(1);
    if (id != 0)
        RenderSurfaceGLES::AliasTexture(surface->textureID, id);
}

void GfxDeviceGLES::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (FrameBufferGLES* frameBuffer = GetFrameBuffer())
        frameBuffer->SetBackBufferSurfacesWithFramebuffer(static_cast<RenderSurfaceGLES*>(color),
            static_cast<RenderSurfaceGLES*>(depth));
    // The base class gets the surfaces even when no framebuffer manager exists for the current
    // context.
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
}

// Records the targets as pending; the switch to them is left to PrepareRenderPass, which the
// readback, resolve and grab methods call before they use the active framebuffer. Without a
// framebuffer manager the request is dropped.
void GfxDeviceGLES::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    FrameBufferGLES* frameBuffer = GetFrameBuffer();
    if (frameBuffer == nullptr)
        return;
    const bool force = (setup.flags & kRenderTargetSetupForceApply) != 0;
    // A setup whose framebuffer key equals the pending one is skipped entirely: no change is
    // counted and the stereo hook does not run. The force flag bypasses this test and also applies
    // the targets at once.
    if (!force && frameBuffer->IsPendingValid() &&
        BuildFramebufferKey(setup) == BuildFramebufferKey(frameBuffer->GetPendingSetup()))
        return;
    ++m_RenderTargetChangeCount;
    frameBuffer->SetRenderTargets(setup);
    if (force)
        frameBuffer->PrepareRenderPass();
    // Runs after the new targets are recorded, and only while a single-pass stereo mode is on
    // (non-zero).
    if (const int stereoMode = GetRenderStateWords().singlePassStereoMode)
        m_StereoSupport.OnSetRenderTargets(stereoMode);
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle& surface)
{
    if (surface.object == nullptr)
        return;
    if (FrameBufferGLES* frameBuffer = GetFrameBuffer())
        frameBuffer->DiscardContents(surface.object);
}

// Answers from the pending setup, so the result matches the last SetRenderTargets call even if the
// pass has not been prepared yet. An index outside the target array, or no framebuffer manager,
// gives an empty handle.
RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    const FrameBufferGLES* frameBuffer = GetFrameBuffer();
    if (frameBuffer == nullptr || index < 0 || index >= kMaxSupportedRenderTargets)
        return RenderSurfaceHandle();
    return RenderSurfaceHandle(frameBuffer->GetPendingSetup().colors[index]);
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface() const
{
    const FrameBufferGLES* frameBuffer = GetFrameBuffer();
    return frameBuffer ? RenderSurfaceHandle(frameBuffer->GetPendingSetup().depthSurface) : RenderSurfaceHandle();
}

// Counts colour targets of the pending setup; the depth surface is not included.
int GfxDeviceGLES::GetActiveRenderTargetCount() const
{
    const FrameBufferGLES* frameBuffer = GetFrameBuffer();
    return frameBuffer ? static_cast<int>(frameBuffer->GetPendingSetup().colorCount) : 0;
}

// Resolves into the destination's texture, so the destination needs an ID in the texture range
// with a live GL texture behind it. Either failed check logs a warning and leaves the destination
// as it was.
void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (source.object == nullptr || destination.object == nullptr || !source.object->isColor ||
        !destination.object->isColor)
    {
        LUDEX_LOG_AT(kLogModeScriptingWarning, kRenderTargetLogSourceGLES, __LINE__,
            "RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const TextureID id = destination.object->textureID;
    const TextureRecordGLES* record = ValidTextureIDForTexturesGLES(id) ? TextureIdMapGLES::FindRecord(id) : nullptr;
    if (record == nullptr || record->texture == 0)
    {
        LUDEX_LOG_AT(kLogModeScriptingWarning, kRenderTargetLogSourceGLES, __LINE__,
            "RenderTexture: Resolving NULL buffers.");
        return;
    }
    // If a shader wrote to the destination through an image binding, those writes must be made
    // visible to framebuffer operations before the resolve touches the texture.
    m_DeviceState.IssueBarrierIfNeeded(record->writeStamp, kBarrierFramebuffer);
    FrameBufferGLES* frameBuffer = GetFrameBuffer();
    // Applies any pending target change before the resolve, so that the framebuffer manager works
    // from the current setup.
    frameBuffer->PrepareRenderPass();
    frameBuffer->ResolveSurface(destination.object, source.object);
}

// Copies the depth of the active framebuffer into the texture of the given depth surface; the
// first handle is not used.
void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depth)
{
    if (depth.object == nullptr)
        return;
    const TextureID id = depth.object->textureID;
    const TextureRecordGLES* record = ValidTextureIDForTexturesGLES(id) ? TextureIdMapGLES::FindRecord(id) : nullptr;
    if (record)
        m_DeviceState.IssueBarrierIfNeeded(record->writeStamp, kBarrierFramebuffer);
    FrameBufferGLES* frameBuffer = GetFrameBuffer();
    frameBuffer->PrepareRenderPass();
    if (record == nullptr || record->texture == 0)
        return;
    // A framebuffer with only the depth surface attached serves as the destination of the blit.
    const FramebufferNameGLES to = frameBuffer->GetFramebuffer(MakeRenderPassSetup(nullptr, depth.object));
    // Index 0 is the draw binding and index 1 the read binding. The blit needs both, so they are
    // saved here and put back after it; otherwise later draws would go into the depth copy.
    const FramebufferNameGLES drawBound = m_Api.GetFramebufferBinding(0);
    const FramebufferNameGLES readBound = m_Api.GetFramebufferBinding(1);
    m_Api.Blit(frameBuffer->GetActiveFramebuffer(), kReadBufferNone, to, depth.object->width, depth.object->height,
        kBlitDepth);
    m_Api.BindFramebuffer(0, drawBound);
    m_Api.BindFramebuffer(1, readBound);
}

// Builds the mip chain immediately, unlike GenerateQueuedMips, which works through the surfaces
// waiting in the queue. Surfaces without a texture are skipped.
void GfxDeviceGLES::GenerateRenderTextureMips(RenderSurfaceBase* surface)
{
    if (surface == nullptr || surface->textureID == 0)
        return;
    const TextureRecordGLES* record = TextureIdMapGLES::FindRecord(surface->textureID);
    if (record && record->texture != 0)
        m_Api.GenerateMipmap(record->texture, record->target);
}

void GfxDeviceGLES::GenerateQueuedMips()
{
    m_AutoMipQueue.GenerateQueuedMips(m_Api);
}

// Reads 8-bit RGBA from the active framebuffer. The buffer must hold width * height * 4 bytes with
// no row padding, and the read binding stays on the active framebuffer afterwards.
bool GfxDeviceGLES::ReadbackImageNative(int x, int y, int width, int height, uint8_t* rgbaPixels)
{
    if (rgbaPixels == nullptr || width <= 0 || height <= 0)
        return false;
    FrameBufferGLES* frameBuffer = GetFrameBuffer();
    if (frameBuffer == nullptr)
        return false;
    frameBuffer->PrepareRenderPass();
    m_Api.BindFramebuffer(1, frameBuffer->GetActiveFramebuffer());
    ReadRectGLES(m_Api, x, y, width, height, rgbaPixels, width * 4);
    return true;
}

// Reads a region of the first active colour target into the image at (destX, destY). Pixels go
// straight into the image when GL can deliver its format, and otherwise through a temporary RGBA
// buffer and ConvertImage. The read binding is restored once the region has been read.
bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    const int32_t pixelBytes = GetBytesPerPixelOfTextureFormat(image.format);
    // False, not success, for an image that cannot hold the region (a read would write past it) and,
    // below, for a format there is no conversion into (nothing was written).
    if (pixelBytes == 0 || image.image == nullptr || width <= 0 || height <= 0 || destX < 0 || destY < 0 ||
        destX + width > image.width || destY + height > image.height ||
        int64_t(image.rowBytes) < int64_t(image.width) * pixelBytes)
    {
        LUDEX_LOG_ERROR("ReadbackImage: the destination cannot take %dx%d pixels at (%d, %d)", width, height, destX,
            destY);
        return false;
    }
    FrameBufferGLES* frameBuffer = GetFrameBuffer();
    if (frameBuffer == nullptr)
        return false;
    frameBuffer->PrepareRenderPass();
    const FramebufferNameGLES readBound = m_Api.GetFramebufferBinding(1);
    // Reads come from the active framebuffer unless ResolveToTemporary below finds that a resolve
    // is needed; it then moves the read binding to the resolved copy.
    m_Api.BindFramebuffer(1, frameBuffer->GetActiveFramebuffer());
    const GfxRenderTargetSetup& active = frameBuffer->GetActiveSetup();
    RenderSurfaceBase* source = active.colorCount > 0 ? active.colors[0] : nullptr;
    // A colour without a format is given 8-bit RGBA first, so that its resolved copy has one too.
    if (source && !source->isBackBuffer && static_cast<RenderSurfaceGLES*>(source)->format == 0)
        static_cast<RenderSurfaceGLES*>(source)->format = 8;
    int32_t sourceFormat = source ? SurfaceFormatGLES(source) : 0;
    if (sourceFormat == 0)
        sourceFormat = 8;  // 8-bit RGBA
    // A multisampled source is read from a resolved copy.
    RenderSurfaceBase* temporary = ResolveToTemporary(source, nullptr);
    // The intermediate buffer follows the source: a float source read as 8-bit RGBA would lose its
    // precision and every value outside 0 to 1.
    const bool floatSource = (GetGraphicsFormatDesc(GraphicsFormat(sourceFormat)).flags & kFormatPropertyFloat) != 0;
    // Address of the region's first pixel: with destX 10 and 4 bytes per pixel it lies 40 bytes
    // into row destY. Rows advance by the image's own rowBytes, so pixels beside the region are
    // kept.
    uint8_t* destination = image.GetRow(destY) + ptrdiff_t(destX) * pixelBytes;
    bool asFloat = false;
    const bool direct = ReadsDirectlyGLES(GetCapsGLES(GetGraphicsCaps()).level, GraphicsFormat(sourceFormat),
        image.format, asFloat);
    bool done = true;
    if (direct)
    {
        // The external format comes from the source's format. For a half-float source going into a
        // float image only the type changes to GL_FLOAT, and pixelBytes is already that of the
        // wider image format.
        const FormatDescGLES& gl = m_Api.translate->GetFormat(GraphicsFormat(sourceFormat));
        ReadRectInFormatGLES(m_Api, x, y, width, height, gl.externalFormat, asFloat ? GLenum(GL_FLOAT) : gl.type,
            destination, image.rowBytes, pixelBytes);
    }
    else
    {
        // Read as 8-bit or float RGBA, then convert into the image's format.
        const int32_t readFormat = floatSource ? kTexFormatRGBAFloat : kTexFormatRGBA32;
        // Four channels of 4 bytes for float, four of 1 byte otherwise: a 64x64 region takes 65536
        // or 16384 bytes.
        const int readBytes = floatSource ? 16 : 4;
        dynamic_array<uint8_t> pixels(kMemTempAlloc);
        // Widened to size_t before multiplying, so that a large region does not overflow int.
        pixels.resize_uninitialized(size_t(width) * size_t(height) * readBytes);
        ReadRectGLES(m_Api, x, y, width, height, pixels.data(), width * readBytes, floatSource);
        const ImageReference read(width, height, width * readBytes, readFormat, pixels.data());
        const ImageReference into(width, height, image.rowBytes, image.format, destination);
        done = ConvertImage(read, into);
        if (!done)
            LUDEX_LOG_ERROR("ReadbackImage: no conversion into texture format %d", image.format);
    }
    // The copy can go only once the pixels are read. The caller's read binding is restored last,
    // because a resolve left it on the copy's framebuffer.
    ReleaseTemporary(temporary);
    m_Api.BindFramebuffer(1, readBound);
    return done;
}

// Takes edges instead of a size: (10, 20, 110, 70) reads 100x50 pixels and needs 20000 bytes. An
// empty or reversed rectangle gives a size of zero or less, which ReadbackImage refuses.
bool GfxDeviceGLES::ReadbackRect(int left, int top, int right, int bottom, uint8_t* rgbaPixels)
{
    const int width = right - left;
    const int height = bottom - top;
    ImageReference image(width, height, width * 4, kTexFormatRGBA32, rgbaPixels);
    return ReadbackImage(image, left, top, width, height, 0, 0);
}

bool GfxDeviceGLES::NeedsResolve(const RenderSurfaceBase* source, const RenderSurfaceBase* destination)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // With multisampled render to texture the driver resolves on its own, so no copy is needed;
    // neither is one without MSAA support.
    if (source == nullptr || !caps.hasMSAA || caps.hasMultisampledRenderToTexture)
        return false;
    // Going from float to non-float or back counts as a resolve even for a single-sampled source,
    // provided the device can blit. Without a destination, as in ReadbackImage, only the sample
    // count decides.
    if (destination && GetCapsGLES(caps).hasBlitFramebuffer)
    {
        const uint32_t a = GetGraphicsFormatDesc(GraphicsFormat(SurfaceFormatGLES(source))).flags;
        const uint32_t b = GetGraphicsFormatDesc(GraphicsFormat(SurfaceFormatGLES(destination))).flags;
        if ((a & kFormatPropertyFloat) != (b & kFormatPropertyFloat))
            return true;
    }
    if (source->isBackBuffer)
    {
        GLint samples = 0;
        // GL_SAMPLES describes the framebuffer bound for drawing, so the answer holds for the back
        // buffer only while it is the bound target; callers prepare the pass first.
        m_Api.glGetIntegerv(GL_SAMPLES, &samples);
        return samples > 0;
    }
    return source->samples > 1;
}

// A back buffer reports the device's default format instead of a stored one. The surface must not
// be null.
int32_t GfxDeviceGLES::SurfaceFormatGLES(const RenderSurfaceBase* surface) const
{
    if (surface->isBackBuffer)
        return int32_t(GetGraphicsCaps().GetDefaultFormat(0));
    return static_cast<const RenderSurfaceGLES*>(surface)->format;
}

namespace
{
    // Component count and bytes per component; depth and stencil formats are (0, 0). A class of
    // colour and alpha counts alone would let 8-bit colour cover a half-float destination, which
    // glCopyTexSubImage2D and a multisampled glBlitFramebuffer refuse on OpenGL ES (nothing copied).
    void CopyClassGLES(int32_t format, int& components, int& componentBytes)
    {
        const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(GraphicsFormat(format));
        components = componentBytes = 0;
        if (desc.flags & (kFormatPropertyDepth | kFormatPropertyStencil))
            return;
        components = desc.colorComponents + desc.alphaComponents;
        // Integer division: an 8-byte pixel of four components gives (4, 2), a 4-byte one (4, 1),
        // and a packed 2-byte pixel of three components (3, 0).
        componentBytes = components > 0 ? desc.blockSize / components : 0;
    }

    // Both the component count and the bytes per component must suffice: (4, 1) covers (1, 1) but
    // not (4, 2). A depth destination, being (0, 0), is covered by any source, which is why the
    // caller also asks CopyClassesNonZeroGLES.
    bool CopyClassCoversGLES(int32_t source, int32_t destination)
    {
        int sc = 0, sb = 0, dc = 0, db = 0;
        CopyClassGLES(source, sc, sb);
        CopyClassGLES(destination, dc, db);
        return sc >= dc && sb >= db;
    }

    bool CopyClassesNonZeroGLES(int32_t source, int32_t destination)
    {
        int sc = 0, sb = 0, dc = 0, db = 0;
        CopyClassGLES(source, sc, sb);
        CopyClassGLES(destination, dc, db);
        return (sc | sb) != 0 && (dc | db) != 0;
    }
}

// Null means that no resolve was needed or that the copy could not be made; callers then go on
// with the original source. A returned surface belongs to the caller, who must save the read
// binding beforehand and hand the surface to ReleaseTemporary.
RenderSurfaceBase* GfxDeviceGLES::ResolveToTemporary(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (!NeedsResolve(source, destination))
        return nullptr;
    RenderSurfaceBase* temporary = AllocRenderSurface(true);
    if (temporary == nullptr)
        return nullptr;
    // ResolveColorSurface refuses a destination without a texture, so the copy needs an ID before
    // its storage is created.
    temporary->textureID = CreateTextureID();
    temporary->width = temporary->scaledWidth = source->width;
    temporary->height = temporary->scaledHeight = source->height;
    temporary->samples = 1;
    temporary->depth = 1;
    temporary->dimension = 2;
    temporary->flags = 0;
    temporary->isBackBuffer = 0;
    // The copy keeps the source's format, so the resolve converts nothing; any change of format is
    // left to the step that reads the copy.
    const int32_t format = SurfaceFormatGLES(source);
    if (!CreateColorSurfaceResource(temporary, uint32_t(format)))
    {
        ReleaseTemporary(temporary);
        return nullptr;
    }
    ResolveColorSurface(RenderSurfaceHandle(source), RenderSurfaceHandle(temporary));
    m_Api.BindFramebuffer(1, GetFrameBuffer()->GetFramebuffer(MakeRenderPassSetup(temporary, nullptr)));
    return temporary;
}

void GfxDeviceGLES::ReleaseTemporary(RenderSurfaceBase* temporary)
{
    if (temporary == nullptr)
        return;
    // The ID is kept in a local because the surface is gone by the time the ID is freed.
    const TextureID id = temporary->textureID;
    if (FrameBufferGLES* frameBuffer = GetFrameBuffer())
        m_Api.BindFramebuffer(0, frameBuffer->GetActiveFramebuffer());
    DestroyRenderSurfaceResource(temporary);
    DeallocRenderSurface(temporary);
    FreeTextureID(id);
}

// Copies a rectangle of the active colour target to the origin of the destination's mip 0. It
// picks the first way that fits: a direct resolve, a GL copy, a framebuffer blit, a read and
// upload through memory, or a draw with the blit program. The second handle is not used.
void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
    int height)
{
    RenderSurfaceBase* destination = color.object;
    if (destination == nullptr || destination->isBackBuffer || width <= 0 || height <= 0)
        return;
    FrameBufferGLES* frameBuffer = GetFrameBuffer();
    frameBuffer->PrepareRenderPass();
    TextureRecordGLES* record = destination->textureID != 0 && destination->textureID <= kMaxTextureIDTexturesGLES
        ? TextureIdMapGLES::FindRecord(destination->textureID)
        : nullptr;
    if (record == nullptr || record->texture == 0)
        return;
    ReleaseConstantTexelsGLES(m_Api, *record);
    // Copied by value: the drawing path below changes the active setup and needs the old one to
    // return to.
    const GfxRenderTargetSetup activeSetup = frameBuffer->GetActiveSetup();
    RenderSurfaceBase* source = activeSetup.colorCount > 0 ? activeSetup.colors[0] : nullptr;
    const FramebufferNameGLES readBound = m_Api.GetFramebufferBinding(1);
    FramebufferNameGLES sourceFramebuffer = frameBuffer->GetActiveFramebuffer();
    m_Api.BindFramebuffer(1, sourceFramebuffer);
    const int32_t destinationFormat = SurfaceFormatGLES(destination);
    RenderSurfaceBase* temporary = nullptr;
    if (NeedsResolve(source, destination))
    {
        m_DeviceState.IssueBarrierIfNeeded(record->writeStamp, kBarrierFramebuffer);
        // A resolve works on the whole surface, so it can go straight into the destination only
        // when the rectangle is the full source and the formats agree or the source covers the
        // destination. A part of the source goes through a temporary copy.
        const bool whole = x == 0 && y == 0 && width == source->width && height == source->height;
        const int32_t sourceFormat = SurfaceFormatGLES(source);
        if (whole && (sourceFormat == destinationFormat || CopyClassCoversGLES(sourceFormat, destinationFormat)))
        {
            ResolveColorSurface(RenderSurfaceHandle(source), color);
            m_Api.BindFramebuffer(1, readBound);
            return;
        }
        temporary = ResolveToTemporary(source, destination);
        if (temporary)
        {
            // From here on the single-sampled copy stands in for the source, so the choices below
            // see an ordinary texture.
            source = temporary;
            sourceFramebuffer = frameBuffer->GetFramebuffer(MakeRenderPassSetup(temporary, nullptr));
        }
    }
    m_DeviceState.IssueBarrierIfNeeded(record->writeStamp, kBarrierTextureUpdate);

    // Without a colour source the destination's format is assumed, which makes the formats equal
    // and selects the plain GL copy.
    const int32_t sourceFormat = source ? SurfaceFormatGLES(source) : destinationFormat;
    const uint32_t sourceFlags = GetGraphicsFormatDesc(GraphicsFormat(sourceFormat)).flags;
    const uint32_t destinationFlags = GetGraphicsFormatDesc(GraphicsFormat(destinationFormat)).flags;
    // A back buffer or a renderbuffer has no texture to sample, so it leaves this null and takes
    // the copying branch.
    const TextureRecordGLES* sourceRecord = source && !source->isBackBuffer &&
            static_cast<RenderSurfaceGLES*>(source)->renderbuffer == 0 && source->textureID <= kMaxTextureIDTexturesGLES
        ? TextureIdMapGLES::FindRecord(source->textureID)
        : nullptr;
    const bool sourceIsTexture = sourceRecord != nullptr && sourceRecord->texture != 0;
    // GL refuses to copy or blit between integer and non-integer colour, so both faster paths
    // depend on this.
    const bool sameIntegerness = (sourceFlags & kFormatPropertyInteger) == (destinationFlags & kFormatPropertyInteger);

    if (!sourceIsTexture || (sourceFlags & kFormatPropertyInteger) != 0)
    {
        const bool desktop = IsDesktopLevelGLES(GetCapsGLES(GetGraphicsCaps()).level);
        // Equal formats always copy. Desktop GL also converts between formats of the same
        // integerness; OpenGL ES is held to non-float sources that cover the destination, so (4,
        // 1) into (1, 1) copies while (1, 1) into (4, 1) moves on to the blit.
        const bool copy = sourceFormat == destinationFormat ||
            (sameIntegerness &&
                (desktop ||
                    ((sourceFlags & kFormatPropertyFloat) == 0 &&
                        CopyClassCoversGLES(sourceFormat, destinationFormat) &&
                        CopyClassesNonZeroGLES(sourceFormat, destinationFormat))));
        if (copy)
        {
            m_Api.BindFramebuffer(1, sourceFramebuffer);
            const ApiGLES::BindingRestore restore = m_Api.BindForWork(record->texture, record->target);
            m_Api.glCopyTexSubImage2D(record->target, 0, 0, 0, x, y, width, height);
            m_Api.RestoreBinding(restore);
        }
        else if (GetCapsGLES(GetGraphicsCaps()).hasBlitFramebuffer && sameIntegerness)
        {
            const FramebufferNameGLES drawBound = m_Api.GetFramebufferBinding(0);
            m_Api.BindFramebuffer(1, sourceFramebuffer);
            m_Api.BindFramebuffer(0, frameBuffer->GetFramebuffer(MakeRenderPassSetup(destination, nullptr)));
            m_Api.glBlitFramebuffer(x, y, x + width, y + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            m_Api.BindFramebuffer(0, drawBound);
        }
        else
        {
            m_DeviceState.IssueBarrierIfNeeded(record->writeStamp, kBarrierPixelBuffer);
            // Last resort, when neither copy nor blit is possible: the pixels pass through memory
            // as 8-bit RGBA.
            dynamic_array<uint8_t> pixels(kMemTempAlloc);
            pixels.resize_uninitialized(size_t(width) * size_t(height) * 4);
            m_Api.BindFramebuffer(1, sourceFramebuffer);
            ReadRectGLES(m_Api, x, y, width, height, pixels.data(), width * 4);
            const ApiGLES::BindingRestore restore = m_Api.BindForWork(record->texture, record->target);
            m_Api.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            m_Api.glTexSubImage2D(record->target, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            m_Api.RestoreBinding(restore);
        }
    }
    else
    {
        // A texture of a colour format: drawn through the blit program into the destination.
        m_CopyBlitProgram.Init(*this, 1, 0);
        GfxRenderTargetSetup restore = activeSetup;
        // The original setup may ask for its targets to be cleared or discarded. Returning to it
        // with those actions would destroy what had been drawn before the grab, so every action
        // becomes a load.
        for (uint8_t& action : restore.colorLoadActions)
            action = kRenderBufferLoad;
        restore.depthLoadAction = kRenderBufferLoad;
        SetRenderTargets(MakeRenderPassSetup(destination, nullptr));
        m_CopyBlitProgram.BlitTextureRect(*this, source->width, source->height, source->textureID, x, y, width, height,
            RectInt(0, 0, width, height));
        SetRenderTargets(restore);
        // Applied at once and not left pending, because ReleaseTemporary below binds the active
        // framebuffer for drawing, and that has to be the original one again.
        frameBuffer->PrepareRenderPass();
    }
    m_Api.BindFramebuffer(1, readBound);
    ReleaseTemporary(temporary);
}

// The order matters: GL state belongs to a context, so the shadow is invalidated right after the
// switch, before queued mips issue GL calls. The framebuffer manager is looked up last because
// each context has its own.
void GfxDeviceGLES::SetActiveContext(ContextHandleGLES context)
{
    m_ContextRegistry->MakeCurrent(m_Api, context);
    // The state has no API pointer until it is set up, and then there is nothing to invalidate.
    if (m_DeviceState.api)
        m_DeviceState.Invalidate(*m_ContextRegistry);
    GenerateQueuedMips();
    if (FrameBufferGLES* frameBuffer = GetFrameBuffer())
        frameBuffer->OnContextActivated();
}

void GfxDeviceGLES::PresentFrame()
{
    GLESPresentFrame();
}

// A context that passes the check may still hold GL state that the shadow does not know, so the
// shadow is dropped before reporting success. CanRenderInFrame makes the same check without that
// cost.
bool GfxDeviceGLES::IsValidState()
{
    if (!GLESCheckContext())
        return false;
    InvalidateState();
    return true;
}

bool GfxDeviceGLES::CanRenderInFrame()
{
    return GLESCheckContext();
}

bool GfxDeviceGLES::IsContextCurrent() const
{
    return GLESContextIsCurrent();
}

void GfxDeviceGLES::AcquireContext()
{
    MakeMasterContextCurrentGLES();
}

void GfxDeviceGLES::ReleaseContext()
{
    // Commands can be submitted only through a current context, so this comes before the context
    // is cleared and is skipped when the thread does not hold it.
    if (IsContextCurrent())
        m_Api.Submit(0);
    GLESClearCurrentContext();
}

// Submits the pending work but leaves the context current, unlike ReleaseContext.
void GfxDeviceGLES::ReleaseThreadOwnership()
{
    m_Api.Submit(0);
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    m_Api.Submit(1);
}
