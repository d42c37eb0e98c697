// Framebuffers on OpenGL ES. One FrameBufferGLES per native GL context owns that context's
// framebuffer objects (one per distinct attachment combination, kept for reuse), the default
// framebuffer, the bound and the requested render pass with their load and store actions, and the
// viewport and scissor. Framebuffers of a dying surface are deleted at once in the current context
// and queued for the others until they are current again.
#pragma once

#include <map>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Utilities/dynamic_array.h"

class ContextRegistryGLES;
struct ContextGLES;

// Identifies the attachments of a render-target setup.
struct FramebufferKeyGLES
{
    int colorCount;
    int colorTextureId[kMaxSupportedRenderTargets];
    int colorRenderbuffer[kMaxSupportedRenderTargets];
    int depthTextureId;
    int depthRenderbuffer;
    int stencilRenderbuffer;
    int mipLevel;
    int depthSlice;
    int cubeFace;
    uint8_t hasDepth;

    bool operator<(const FramebufferKeyGLES& other) const;
    bool operator==(const FramebufferKeyGLES& other) const { return !(*this < other) && !(other < *this); }
};

FramebufferKeyGLES BuildFramebufferKey(const GfxRenderTargetSetup& setup);
// One colour (or none) and one depth surface (or none): mip 0, no cube face, slice 0, no flags.
GfxRenderTargetSetup MakeRenderPassSetup(RenderSurfaceBase* color, RenderSurfaceBase* depth);

// The device's queue of surfaces whose mip levels are generated when the next pass starts.
class AutoMipQueueGLES
{
public:
    AutoMipQueueGLES() : m_Surfaces(kMemDynamicArray) {}
    void QueueMipGeneration(RenderSurfaceGLES* surface) { m_Surfaces.push_back(surface); }
    void UnqueueMipGeneration(const RenderSurfaceGLES* surface);
    void GenerateQueuedMips(ApiGLES& api);
    size_t Size() const { return m_Surfaces.size(); }

private:
    dynamic_array<RenderSurfaceGLES*> m_Surfaces;
};

// Clears the bound framebuffer with every write mask open.
void ClearFramebufferGLES(ApiGLES& api, bool clearColor, bool clearDepth, bool clearStencil, const float color[4],
    int stencil, int colorCount, float depth);

class FrameBufferGLES
{
public:
    FrameBufferGLES(ApiGLES& api, ContextGLES* owner, AutoMipQueueGLES* mipQueue);
    FrameBufferGLES(const FrameBufferGLES&) = delete;
    FrameBufferGLES& operator=(const FrameBufferGLES&) = delete;

    // The framebuffer of the setup's attachments, built on first request.
    FramebufferNameGLES GetFramebuffer(const GfxRenderTargetSetup& setup);
    // Records the setup as the pass to apply before the next draw, clear or read.
    void SetRenderTargets(const GfxRenderTargetSetup& setup);
    void PrepareRenderPass(bool skipClear = false);
    void ActivateBackBuffer();
    void SetViewport(const RectGLES& rect);
    void SetScissor(const RectGLES& rect);
    void DiscardContents(RenderSurfaceBase* surface);
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil);
    void InvalidateAttachments(uint32_t colorMask, bool depth);
    void InvalidateDepthStencil(bool onlyIfDefault);
    // Resolves the multisampled source (read from the active pass when it is one of its colours)
    // into the destination, layer by layer for a layered destination; attachments whose store
    // action is "don't care" are invalidated afterwards.
    void ResolveSurface(RenderSurfaceBase* destination, RenderSurfaceBase* source);

    // The default framebuffer and the back-buffer surfaces.
    void SetupDefaultFramebuffer(const FramebufferNameGLES& name, RenderSurfaceGLES** outColor,
        RenderSurfaceGLES** outDepth);
    void SetBackBufferSurfaces(const RenderSurfaceGLES* color, const RenderSurfaceGLES* depth,
        const FramebufferNameGLES& name);
    void SetBackBufferSurfacesWithFramebuffer(const RenderSurfaceGLES* color, const RenderSurfaceGLES* depth);
    void RegisterFramebuffer(const GfxRenderTargetSetup& setup, GLuint name, ContextHandleGLES context);
    void OnContextActivated();
    void BeginFrame();
    void Reset();
    // Deletes the framebuffers that use the surface (queued for other contexts), then its GL objects.
    void ReleaseFramebuffer(RenderSurfaceGLES* surface, ContextRegistryGLES& registry);
    // Drops the cached framebuffers that use the surface without deleting them (the platform
    // layer owns them), and the setups that name it.
    void ForgetFramebuffersOf(const RenderSurfaceGLES* surface);

    FramebufferNameGLES GetDefaultFramebuffer() const { return defaultFramebuffer; }
    FramebufferNameGLES GetActiveFramebuffer() const { return activeFramebuffer; }
    const GfxRenderTargetSetup& GetActiveSetup() const { return activeSetup; }
    const GfxRenderTargetSetup& GetPendingSetup() const { return pendingSetup; }
    bool IsPassPending() const { return passPending; }
    bool IsActiveValid() const { return activeValid; }
    bool IsPendingValid() const { return pendingValid; }
    const RectGLES& GetAppliedViewport() const { return appliedViewport; }
    size_t GetFramebufferCount() const { return framebuffers.size(); }
    size_t GetQueuedReleaseCount() const { return pendingReleaseTextures.size() + pendingReleaseRenderbuffers.size(); }

private:
    typedef std::map<FramebufferKeyGLES, FramebufferNameGLES, std::less<FramebufferKeyGLES>,
        stl_allocator<std::pair<const FramebufferKeyGLES, FramebufferNameGLES>, kMemGfxDeviceId>>
        FramebufferMap;

    void SetupFramebuffer(GLenum attachment, RenderSurfaceGLES* surface, const TextureRecordGLES& record, GLenum target,
        const GfxRenderTargetSetup& setup);
    void Activate(const GfxRenderTargetSetup& setup, const FramebufferNameGLES& framebuffer);
    void ApplyRect(const RectGLES& rect, RectGLES& applied, bool viewport);
    void InvalidateDontCareStores();
    void InvalidateColorsAndDepth(uint32_t colorMask, bool depth);
    void DeleteFramebufferEntry(FramebufferMap::iterator entry);
    bool IsDeletable(const FramebufferNameGLES& name) const;
    void ReleaseQueued();
    void ResetBackBufferRecords();

    FramebufferMap framebuffers;
    GfxRenderTargetSetup backBufferSetup;
    GfxRenderTargetSetup activeSetup;
    FramebufferNameGLES activeFramebuffer;
    RectGLES appliedViewport;
    RectGLES appliedScissor;
    bool activeValid;
    GfxRenderTargetSetup pendingSetup;
    FramebufferNameGLES pendingFramebuffer;
    RectGLES pendingViewport;
    RectGLES pendingScissor;
    bool pendingValid;
    int colorLoadActions[kMaxSupportedRenderTargets];
    int depthLoadAction;
    int colorStoreActions[kMaxSupportedRenderTargets];
    int depthStoreAction;
    bool passPending;
    [[maybe_unused]] ContextGLES* ownerContext;  // the context that owns this framebuffer set
    ApiGLES* api;
    AutoMipQueueGLES* mipQueue;
    FramebufferNameGLES defaultFramebuffer;
    RenderSurfaceGLES defaultColorSurface;
    RenderSurfaceGLES defaultDepthSurface;
    dynamic_array<TextureID> pendingReleaseTextures;
    dynamic_array<GLuint> pendingReleaseRenderbuffers;
    FramebufferNameGLES resolveFramebuffer;

    friend class ContextRegistryGLES;
};
