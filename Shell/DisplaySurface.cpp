/*
 * Builds, wraps, presents and frees the OpenGL ES buffers behind one display, plus small parts
 * shared with Metal. The builders run in order: system buffers from the drawable layer, then an
 * optional scaled or multisampled target, then depth, then the engine wrappers around whichever
 * framebuffer the engine draws into. At the end of a frame PreparePresentGLES moves the picture
 * towards the system framebuffer and PresentGLES shows it. The support flags filled by
 * InitRenderingGLES steer these steps, so it has to run before the first build.
 * CurrentContextGuardGLES switches contexts around the GL work and puts the former one back.
 */
#include "Shell/DisplaySurface.h"

#include "Platform/EGL/ContextEGL.h"
#include "Platform/UIKit/Output.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"
#include "Shell/DisplayManager.h"
#include "Shell/FrameDriver.h"
#include "Shell/LifeCycleListener.h"

namespace
{
    // All false until InitRenderingGLES has run; buffers built before that get no multisampling,
    // no stencil and no discards.
    SurfaceSupportGLES s_SurfaceSupport = {false, false, false};
    bool s_MultisamplingSupportedMTL = false;

    // The status the texture-cache makers report: this platform has no texture caches.
    const int kTextureCacheAbsentStatus = -6680;

    const ShellFunctionsEGL& ShellGL()
    {
        return *GetShellFunctionsEGL();
    }

    // OpenGL ES 3 has separate draw and read framebuffer targets, while core OpenGL ES 2 knows
    // only GL_FRAMEBUFFER, so attachments and discards have to name the target that fits the
    // surface's API.
    GLenum DrawTargetOfSurface(const LudexDisplaySurfaceGLES* surface)
    {
        return surface->api == apiOpenGLES3 ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    }

    // Sample counts of 0 and 1 both mean no multisampling. A count of 4 on a device without
    // support also gives false, so the builders fall back to plain storage.
    bool WantsMultisampling(const LudexDisplaySurfaceGLES* surface)
    {
        return s_SurfaceSupport.multisampling && surface->msaaSampleCount > 1;
    }

    // Unbinds a framebuffer from both slots of the engine's binding cache before it goes, so that
    // a later name of the same number is bound for real.
    void DeleteSurfaceFramebuffer(uint32_t& framebuffer)
    {
        // A zero name means nothing was built; returning here also leaves the current bindings as
        // they are.
        if (framebuffer == 0)
            return;
        // Slot 0 is the draw side and slot 1 the read side, as the resolve in PreparePresentGLES
        // uses them. Both are cleared because the dying framebuffer may be in either.
        LudexBindGLESFramebuffer(0, 0);
        LudexBindGLESFramebuffer(1, 0);
        GLuint name = framebuffer;
        ShellGL().DeleteFramebuffer(name);
        framebuffer = 0;
    }

    void DeleteSurfaceRenderbuffer(uint32_t& renderbuffer)
    {
        GLuint name = renderbuffer;
        ShellGL().DeleteRenderbuffer(name);
        renderbuffer = 0;
    }

    // Invalidates (OpenGL ES 3) or discards (OpenGL ES 2) attachments of the framebuffer bound to the target.
    void DiscardAttachmentsGLES(const LudexDisplaySurfaceGLES* surface, GLenum target, bool color)
    {
        // Colour stands last, so a count of 2 drops depth and stencil only and a count of 3 drops
        // the picture as well. With neither entry point loaded nothing is discarded, which costs
        // memory traffic but leaves the image correct.
        const GLenum attachments[3] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT, GL_COLOR_ATTACHMENT0};
        const GLsizei count = color ? 3 : 2;
        if (surface->api == apiOpenGLES3 && ShellGL().glInvalidateFramebuffer)
            ShellGL().glInvalidateFramebuffer(target, count, attachments);
        else if (ShellGL().glDiscardFramebufferEXT)
            ShellGL().glDiscardFramebufferEXT(target, count, attachments);
    }

    // Describes the buffers the engine draws into. The sample count is at least 1: a surface with
    // 0 samples is described with 1, one with 4 keeps 4.
    LudexRenderSurfaceDesc TargetDescription(const LudexDisplaySurfaceGLES* surface)
    {
        return LudexRenderSurfaceDesc{int32_t(surface->targetWidth), int32_t(surface->targetHeight), 1,
            surface->msaaSampleCount > 1 ? surface->msaaSampleCount : 1, true};
    }

    LudexRenderSurfaceDesc SystemDescription(const LudexDisplaySurfaceGLES* surface)
    {
        return LudexRenderSurfaceDesc{int32_t(surface->systemWidth), int32_t(surface->systemHeight), 1, 1, true};
    }

    // Takes the pointer by reference and clears it, so the surface no longer holds a destroyed
    // wrapper that the next wrap would pass back to the engine.
    void DestroyEngineSurface(RenderSurfaceBase*& surface)
    {
        LudexDestroyRenderSurface(surface);
        surface = nullptr;
    }
}

const SurfaceSupportGLES& GetSurfaceSupportGLES()
{
    return s_SurfaceSupport;
}

bool IsMultisamplingSupported()
{
    // Each API keeps its own flag; the one of the API not selected has no influence on the answer.
    return LudexSelectedRenderingAPI() == apiMetal ? s_MultisamplingSupportedMTL : s_SurfaceSupport.multisampling;
}

ShellContextEGL* CreateSharedContextGLES(int api)
{
    return CreateShellContextEGL(api, LudexGetSharedContextGLES());
}

void InitRenderingGLES()
{
    const int api = LudexSelectedRenderingAPI();
    if (api != apiOpenGLES2 && api != apiOpenGLES3)
    {
        plat::ReportAssertionFailure(__FILE__, __LINE__, "api == apiOpenGLES2 || api == apiOpenGLES3");
        return;
    }
    // The extension queries need a current context, hence the graphics thread and the guard on the
    // main display's context. The block captures api by value and so does not depend on this
    // function's locals.
    LudexRunOnGfxThread([api] {
        CurrentContextGuardGLES guard(LudexGetMainDisplayContextGLES());
        if (api == apiOpenGLES2)
        {
            // In OpenGL ES 2 these abilities are extensions and are asked for one by one. OpenGL
            // ES 3 has framebuffer invalidation, multisampled renderbuffers and packed
            // depth-stencil in its core, so the other branch sets them all without asking.
            s_SurfaceSupport.discard = LudexIsGLESExtensionSupported("GL_EXT_discard_framebuffer") != 0;
            s_SurfaceSupport.multisampling = LudexIsGLESExtensionSupported("GL_APPLE_framebuffer_multisample") != 0;
            s_SurfaceSupport.packedDepthStencil = LudexIsGLESExtensionSupported("GL_OES_packed_depth_stencil") != 0;
        }
        else
            s_SurfaceSupport = SurfaceSupportGLES{true, true, true};
    });
}

void InitRenderingMTL()
{
    s_MultisamplingSupportedMTL = true;
}

// Makes the renderbuffer that is shown on screen, with storage taken from the layer, and the
// framebuffer around it. It must come before BuildTargetBuffersGLES, which reads the colorFormat
// set here. Old buffers are released first, so it can be called again after a change of size.
void BuildSystemBuffersGLES(LudexDisplaySurfaceGLES* surface)
{
    ReleaseSystemBuffersGLES(surface);
    const ShellFunctionsEGL& gl = ShellGL();
    DrawableLayerEGL* layer = surface->layer;
    if (LudexGetPreserveFramebufferAlpha())
    {
        // Keeping the framebuffer's alpha needs a layer that is not opaque; its background is then
        // white with zero alpha, so it adds no cover of its own.
        layer->opaque = false;
        layer->backgroundColor[0] = layer->backgroundColor[1] = layer->backgroundColor[2] = 1.0f;
        layer->backgroundColor[3] = 0.0f;
    }
    else
        layer->opaque = true;
    layer->retainedBacking = false;
    layer->colorFormat = GL_RGBA8;
    // Also used for the multisampled storage and the engine wrappers. A multisample resolve in
    // OpenGL ES 3 needs matching colour formats on both sides, so the two must not drift apart.
    surface->colorFormat = GL_RGBA8;

    surface->systemColorRenderbuffer = gl.GenRenderbuffer();
    gl.glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    RenderbufferStorageFromDrawableEGL(GL_RENDERBUFFER, layer);
    surface->systemFramebuffer = gl.GenFramebuffer();
    LudexBindGLESFramebuffer(0, surface->systemFramebuffer);
    gl.glFramebufferRenderbuffer(DrawTargetOfSurface(surface), GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
        surface->systemColorRenderbuffer);
}

// The order against ReleaseTargetBuffersGLES decides who frees the depth buffer. Called while a
// target or multisampled framebuffer exists, this leaves the depth buffer alone; called after
// those are gone, their names are 0 and the depth buffer goes here too.
void ReleaseSystemBuffersGLES(LudexDisplaySurfaceGLES* surface)
{
    const ShellFunctionsEGL& gl = ShellGL();
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    LudexBindGLESFramebuffer(0, 0);
    if (surface->systemColorRenderbuffer != 0)
    {
        // The storage call works on the bound renderbuffer, so this one is bound again just to
        // pass a null layer in place of the drawable, and is unbound before its name is deleted.
        gl.glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
        RenderbufferStorageFromDrawableEGL(GL_RENDERBUFFER, nullptr);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        DeleteSurfaceRenderbuffer(surface->systemColorRenderbuffer);
    }
    // Without a target or multisampled framebuffer the depth buffer is the system framebuffer's.
    if (surface->targetFramebuffer == 0 && surface->msaaFramebuffer == 0)
        DeleteSurfaceRenderbuffer(surface->depthRenderbuffer);
    DeleteSurfaceFramebuffer(surface->systemFramebuffer);
}

// Makes the buffers between the engine and the screen, and only those needed. With a system size
// of 2048x1536 and a target of 1024x768, a texture of 1024x768 is made and later scaled up. With
// equal sizes and 4 samples only the multisampled framebuffer is made, which resolves straight
// into the system one. With equal sizes, no multisampling and no useCVCache nothing is made and
// the engine draws into the system framebuffer.
void BuildTargetBuffersGLES(LudexDisplaySurfaceGLES* surface)
{
    ReleaseTargetBuffersGLES(surface);
    const ShellFunctionsEGL& gl = ShellGL();
    const GLenum drawTarget = DrawTargetOfSurface(surface);
    const GLsizei width = GLsizei(surface->targetWidth), height = GLsizei(surface->targetHeight);
    if (surface->targetWidth != surface->systemWidth || surface->targetHeight != surface->systemHeight ||
        surface->useCVCache)
    {
        if (surface->useCVCache)
        {
            surface->cvCache = CreateCVTextureCache();
            if (surface->cvCache)
            {
                surface->cvCacheTexture = CreateReadableRTFromCVTextureCache(surface->cvCache, surface->targetWidth,
                    surface->targetHeight, &surface->cvPixelBuffer);
                surface->targetColorRT = GetGLTextureFromCVTextureCache(surface->cvCacheTexture);
            }
        }
        // A request for the texture cache that yields no cache ends here as well: the target is
        // then an ordinary texture, made even when target and system sizes are equal.
        const bool ownTexture = surface->cvCache == nullptr;
        if (ownTexture)
            surface->targetColorRT = gl.GenTexture();
        // The caller's texture binding is saved here and put back after the set-up, so this work
        // does not disturb what was bound to the active unit.
        GLint previous = 0;
        gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        gl.glBindTexture(GL_TEXTURE_2D, surface->targetColorRT);
        // The texture has a single level, and the default minifying filter expects mipmaps,
        // without which it would be incomplete. Linear filtering also smooths the scaling to the
        // system size, and clamping is what core OpenGL ES 2 demands for sizes that are not powers
        // of two.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (ownTexture)
            gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        surface->targetFramebuffer = gl.GenFramebuffer();
        LudexBindGLESFramebuffer(0, surface->targetFramebuffer);
        gl.glFramebufferTexture2D(drawTarget, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->targetColorRT, 0);
        gl.glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    }
    if (WantsMultisampling(surface))
    {
        // Has the target size, not the system size, because the resolve copies the same rectangle
        // on both sides without scaling.
        surface->msaaColorRenderbuffer = gl.GenRenderbuffer();
        surface->msaaFramebuffer = gl.GenFramebuffer();
        LudexBindGLESFramebuffer(0, surface->msaaFramebuffer);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, surface->msaaColorRenderbuffer);
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, surface->msaaSampleCount, surface->colorFormat, width,
            height);
        gl.glFramebufferRenderbuffer(drawTarget, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->msaaColorRenderbuffer);
    }
}

// The texture is deleted only when it did not come from a cache, so cvCache must be read before it
// is cleared below. The depth buffer is not touched here; ReleaseDepthBufferGLES or a rebuild
// takes care of it.
void ReleaseTargetBuffersGLES(LudexDisplaySurfaceGLES* surface)
{
    const ShellFunctionsEGL& gl = ShellGL();
    if (surface->targetColorRT != 0 && surface->cvCache == nullptr)
    {
        // The engine is told to let go of the texture before the name is deleted, since GL may
        // hand out the same number again for another texture.
        LudexUnbindGLESTexture(surface->targetColorRT);
        GLuint texture = surface->targetColorRT;
        gl.DeleteTexture(texture);
    }
    LudexBindGLESFramebuffer(0, 0);
    LudexBindGLESFramebuffer(1, 0);
    // No texture cache object is ever made on this platform; the references are cleared all the same.
    surface->cvCacheTexture = surface->cvPixelBuffer = surface->cvCache = nullptr;
    surface->targetColorRT = 0;
    DeleteSurfaceFramebuffer(surface->targetFramebuffer);
    DeleteSurfaceRenderbuffer(surface->msaaColorRenderbuffer);
    DeleteSurfaceFramebuffer(surface->msaaFramebuffer);
}

// Must run after the system and target builders, since it attaches to a framebuffer they made.
// With noDepthStencil set the old buffer is still released and depthRenderbuffer stays 0, which
// WrapSurfaceBuffersGLES answers with a dummy depth surface.
void BuildDepthBufferGLES(LudexDisplaySurfaceGLES* surface)
{
    ReleaseDepthBufferGLES(surface);
    if (surface->noDepthStencil)
        return;
    const ShellFunctionsEGL& gl = ShellGL();
    // Without packed support there is depth only, and no stencil is attached below.
    surface->depthFormat = s_SurfaceSupport.packedDepthStencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    surface->depthRenderbuffer = gl.GenRenderbuffer();
    gl.glBindRenderbuffer(GL_RENDERBUFFER, surface->depthRenderbuffer);
    const GLsizei width = GLsizei(surface->targetWidth), height = GLsizei(surface->targetHeight);
    // Size and sample count have to match the colour attachment, or the framebuffer would be
    // incomplete. Without a target framebuffer the target size equals the system size, so the
    // target size fits in each case.
    if (WantsMultisampling(surface))
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, surface->msaaSampleCount, surface->depthFormat, width,
            height);
    else
        gl.glRenderbufferStorage(GL_RENDERBUFFER, surface->depthFormat, width, height);
    // Picks the framebuffer the engine draws into: multisampled first, then target, then system.
    // WrapSurfaceBuffersGLES chooses in the same order, and the two must agree or the engine would
    // draw without its depth buffer.
    const uint32_t framebuffer = surface->msaaFramebuffer ? surface->msaaFramebuffer
        : surface->targetFramebuffer
        ? surface->targetFramebuffer
        : surface->systemFramebuffer;
    LudexBindGLESFramebuffer(0, framebuffer);
    const GLenum drawTarget = DrawTargetOfSurface(surface);
    gl.glFramebufferRenderbuffer(drawTarget, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface->depthRenderbuffer);
    if (s_SurfaceSupport.packedDepthStencil)
        gl.glFramebufferRenderbuffer(drawTarget, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, surface->depthRenderbuffer);
}

void ReleaseDepthBufferGLES(LudexDisplaySurfaceGLES* surface)
{
    DeleteSurfaceRenderbuffer(surface->depthRenderbuffer);
}

// Hands the GL buffers to the engine as render surfaces, so it runs after all three builders. The
// engine pair stands for what is drawn into, the system pair for what is shown, and the resolved
// buffer for the single-sampled texture between them. Existing wrappers are passed back in, and
// those the present layout does not need are destroyed.
void WrapSurfaceBuffersGLES(LudexDisplaySurfaceGLES* surface)
{
    const LudexRenderSurfaceDesc target = TargetDescription(surface);
    const LudexRenderSurfaceDesc system = SystemDescription(surface);
    // Starts from the plain case, drawing straight to the screen. Of texture and renderbuffer
    // exactly one is handed on: a target framebuffer has a texture as its colour, the other two a
    // renderbuffer.
    uint32_t framebuffer = surface->systemFramebuffer, texture = 0, renderbuffer = surface->systemColorRenderbuffer;
    if (surface->msaaFramebuffer)
    {
        framebuffer = surface->msaaFramebuffer;
        renderbuffer = surface->msaaColorRenderbuffer;
    }
    else if (surface->targetFramebuffer)
    {
        framebuffer = surface->targetFramebuffer;
        texture = surface->targetColorRT;
        renderbuffer = 0;
    }
    surface->engineColorBuffer = LudexWrapGLESRenderSurface(surface->engineColorBuffer, 1, texture, renderbuffer,
        surface->colorFormat, target);
    if (surface->depthRenderbuffer)
        surface->engineDepthBuffer = LudexWrapGLESRenderSurface(surface->engineDepthBuffer, 0, 0,
            surface->depthRenderbuffer, surface->depthFormat, target);
    else
        surface->engineDepthBuffer = LudexCreateDummyRenderSurface(surface->engineDepthBuffer, 0, target);
    LudexCreateGLESRenderSurface(surface->engineColorBuffer, surface->engineDepthBuffer, framebuffer);

    if (surface->msaaFramebuffer || surface->targetFramebuffer)
    {
        surface->systemColorBuffer = LudexWrapGLESRenderSurface(surface->systemColorBuffer, 1, 0,
            surface->systemColorRenderbuffer, surface->colorFormat, system);
        // The real depth buffer is attached to the framebuffer the engine draws into, so the
        // system framebuffer has none and gets a dummy.
        surface->systemDepthBuffer = LudexCreateDummyRenderSurface(surface->systemDepthBuffer, 0, system);
        LudexCreateGLESRenderSurface(surface->systemColorBuffer, surface->systemDepthBuffer,
            surface->systemFramebuffer);
        // Only with both framebuffers is there a separate resolved image. With multisampling alone
        // the resolve goes to the system framebuffer, and with a target alone the engine colour
        // buffer already is the texture.
        if (surface->msaaFramebuffer && surface->targetFramebuffer)
            surface->resolvedColorBuffer = LudexWrapGLESRenderSurface(surface->resolvedColorBuffer, 1,
                surface->targetColorRT, 0, surface->colorFormat, target);
        else
            DestroyEngineSurface(surface->resolvedColorBuffer);
    }
    else
    {
        // The engine pair already wraps the system framebuffer, so wrappers left from an earlier
        // layout are dropped.
        DestroyEngineSurface(surface->systemColorBuffer);
        DestroyEngineSurface(surface->systemDepthBuffer);
        DestroyEngineSurface(surface->resolvedColorBuffer);
    }
}

void UnwrapSurfaceBuffersGLES(LudexDisplaySurfaceGLES* surface)
{
    DestroyEngineSurface(surface->engineColorBuffer);
    DestroyEngineSurface(surface->systemColorBuffer);
    DestroyEngineSurface(surface->engineDepthBuffer);
    DestroyEngineSurface(surface->systemDepthBuffer);
    DestroyEngineSurface(surface->resolvedColorBuffer);
}

void StartFrameRenderingGLES(LudexDisplaySurfaceGLES*) {}
void EndFrameRenderingGLES(LudexDisplaySurfaceGLES*) {}

// Brings the finished frame to the system framebuffer in up to three steps: resolve the samples,
// scale the target texture to the screen, then discard what is no longer needed. With 4 samples
// and a reduced target the path is multisampled buffer, target texture, system buffer; with
// neither, the picture is already in place. Must run before PresentGLES.
void PreparePresentGLES(LudexDisplaySurfaceGLES* surface)
{
    const ShellFunctionsEGL& gl = ShellGL();
    const GLsizei width = GLsizei(surface->targetWidth), height = GLsizei(surface->targetHeight);
    {
        // Framebuffer objects belong to the context that made them, even between contexts that
        // share textures, so the surface's own context is made current. The inner scope ends the
        // guard before the delegate is notified.
        CurrentContextGuardGLES guard(surface);
        if (WantsMultisampling(surface) && surface->msaaFramebuffer)
        {
            LudexBindGLESFramebuffer(1, surface->msaaFramebuffer);
            LudexBindGLESFramebuffer(0,
                surface->targetFramebuffer ? surface->targetFramebuffer : surface->systemFramebuffer);
            if (s_SurfaceSupport.discard)
                DiscardAttachmentsGLES(surface, surface->api == apiOpenGLES3 ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER,
                    false);
            gl.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        // Comes after the resolve, so the image read is single-sampled, and before the scaling, so
        // it has the target size. The source is bound to the read slot.
        if (surface->allowScreenshot && LudexFrameCaptureRequested())
        {
            LudexBindGLESFramebuffer(1,
                surface->targetFramebuffer ? surface->targetFramebuffer : surface->systemFramebuffer);
            LudexCaptureFrame(int(width), int(height));
        }
    }
    NotifyRenderDelegateFrameResolved();
    // Nonzero only when an offscreen target exists; otherwise the picture is already in the system
    // framebuffer and no blit is needed.
    if (surface->targetColorRT)
    {
        CurrentContextGuardGLES guard(LudexGetMainDisplayContextGLES());
        if (surface->systemColorBuffer == nullptr || surface->systemDepthBuffer == nullptr)
            plat::ReportAssertionFailure(__FILE__, __LINE__,
                "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        else
            LudexBlitToBackbuffer(
                surface->resolvedColorBuffer ? surface->resolvedColorBuffer : surface->engineColorBuffer,
                surface->systemColorBuffer, surface->systemDepthBuffer);
    }
    if (s_SurfaceSupport.discard)
    {
        CurrentContextGuardGLES guard(surface);
        const GLenum drawTarget = DrawTargetOfSurface(surface);
        // Has to wait until the resolve and the blit have read their sources, because colour is
        // discarded here too.
        if (surface->msaaFramebuffer)
        {
            LudexBindGLESFramebuffer(1, surface->msaaFramebuffer);
            DiscardAttachmentsGLES(surface, surface->api == apiOpenGLES3 ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER, true);
        }
        if (surface->targetFramebuffer)
        {
            LudexBindGLESFramebuffer(0, surface->targetFramebuffer);
            DiscardAttachmentsGLES(surface, drawTarget, true);
        }
        // Colour is kept here, as it is the picture about to be presented; only depth and stencil
        // go.
        LudexBindGLESFramebuffer(0, surface->systemFramebuffer);
        DiscardAttachmentsGLES(surface, drawTarget, false);
    }
}

// Does nothing for a surface without a context or without a system renderbuffer. The present call
// takes the renderbuffer bound at that moment, hence the bind just before it.
void PresentGLES(LudexDisplaySurfaceGLES* surface)
{
    if (surface->context == nullptr || surface->systemColorRenderbuffer == 0)
        return;
    CurrentContextGuardGLES guard(surface);
    ShellGL().glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    PresentRenderbufferEGL(GL_RENDERBUFFER);
}

void UnwrapSurfaceBuffersMTL(LudexDisplaySurfaceMTL* surface)
{
    ReleaseEngineSurfacesMTL(surface);
    DestroyEngineSurface(surface->engineColorBuffer);
    DestroyEngineSurface(surface->systemColorBuffer);
    DestroyEngineSurface(surface->engineDepthBuffer);
    DestroyEngineSurface(surface->systemDepthBuffer);
}

// For a null or Metal surface nothing is entered, m_Changed stays false and the destructor does
// nothing, so callers need not check the API first.
CurrentContextGuardGLES::CurrentContextGuardGLES(const LudexDisplaySurfaceBase* surface)
    : m_Previous(nullptr), m_Changed(false)
{
    if (surface && surface->api != apiMetal)
        Enter(static_cast<const LudexDisplaySurfaceGLES*>(surface)->context);
}

CurrentContextGuardGLES::CurrentContextGuardGLES(ShellContextEGL* context) : m_Previous(nullptr), m_Changed(false)
{
    Enter(context);
}

// Switches only when the wanted context is neither null nor already current. Nested guards on one
// context therefore cost no second switch, and the outermost one does the restoring.
void CurrentContextGuardGLES::Enter(ShellContextEGL* context)
{
    // While the render thread drives the device, the contexts are its own.
    if (!LudexIsGfxDeviceThread())
        return;
    m_Previous = GetCurrentContextGLES();
    if (context == nullptr || GetShellContextNativeEGL(context) == m_Previous)
        return;
    // A failed switch leaves m_Changed false, so the destructor does not restore a context that
    // was never left.
    m_Changed = SetCurrentShellContextEGL(context);
    if (m_Changed)
        LudexSetGLESDefaultFramebuffer(reinterpret_cast<uint64_t>(GetShellContextNativeEGL(context)));
}

// The device's binding cache follows every switch, so it never skips a bind made in the other context.
CurrentContextGuardGLES::~CurrentContextGuardGLES()
{
    if (!m_Changed)
        return;
    // The previous context may be null, when none was current before; that state is restored too,
    // but there is then no context to name to the device.
    MakeCurrentEGL(m_Previous);
    if (m_Previous != nullptr)
        LudexSetGLESDefaultFramebuffer(reinterpret_cast<uint64_t>(m_Previous));
}

// Unlike the guard, this restores nothing later and does not inform the device's binding cache.
void LudexSetCurrentContextGLES(ShellContextEGL* context)
{
    SetCurrentShellContextEGL(context);
}

ShellContextEGL* LudexGetCurrentContextGLES()
{
    return GetCurrentShellContextEGL();
}

// Reports the missing cache and returns null, which makes BuildTargetBuffersGLES create an
// ordinary texture instead.
void* CreateCVTextureCache()
{
    plat::Printf("Error at CVOpenGLESTextureCacheCreate: %d", kTextureCacheAbsentStatus);
    return nullptr;
}

void FlushCVTextureCache(void*) {}

void* CreateTextureFromCVTextureCache(void*, void*, unsigned, unsigned)
{
    plat::Printf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", kTextureCacheAbsentStatus);
    return nullptr;
}

void* CreateHalfFloatTextureFromCVTextureCache(void*, void*, unsigned, unsigned)
{
    plat::Printf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", kTextureCacheAbsentStatus);
    return nullptr;
}

// The check only reports a call under the wrong API; the result is 0 in either case.
// GetTextureFromCVTextureCache picks the getter by the selected API, so its calls pass the check.
uint32_t GetGLTextureFromCVTextureCache(void*)
{
    if (LudexSelectedRenderingAPI() == apiMetal)
        plat::ReportAssertionFailure(__FILE__, __LINE__, "LudexSelectedRenderingAPI() != apiMetal");
    return 0;
}

void* GetMetalTextureFromCVTextureCache(void*)
{
    if (LudexSelectedRenderingAPI() != apiMetal)
        plat::ReportAssertionFailure(__FILE__, __LINE__, "LudexSelectedRenderingAPI() == apiMetal");
    return nullptr;
}

uintptr_t GetTextureFromCVTextureCache(void* texture)
{
    return LudexSelectedRenderingAPI() == apiMetal
        ? reinterpret_cast<uintptr_t>(GetMetalTextureFromCVTextureCache(texture))
        : uintptr_t(GetGLTextureFromCVTextureCache(texture));
}

void* CreatePixelBufferForCVTextureCache(unsigned, unsigned)
{
    return nullptr;
}

// The pixel buffer maker returns null, so the caller's pixelBuffer is set to null and the result
// is null without trying to make a texture. A caller that does not want the buffer may pass null
// for pixelBuffer.
void* CreateReadableRTFromCVTextureCache(void* cache, unsigned width, unsigned height, void** pixelBuffer)
{
    void* buffer = CreatePixelBufferForCVTextureCache(width, height);
    if (pixelBuffer)
        *pixelBuffer = buffer;
    return buffer ? CreateTextureFromCVTextureCache(cache, buffer, width, height) : nullptr;
}

// Returns the flags to their state before initialisation; InitRenderingGLES or InitRenderingMTL
// has to run again before multisampling is reported as supported.
void ForgetSurfaceSupport()
{
    s_SurfaceSupport = SurfaceSupportGLES{false, false, false};
    s_MultisamplingSupportedMTL = false;
}
