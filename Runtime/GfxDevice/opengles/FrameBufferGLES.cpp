/*
 * Maps render target setups to GL framebuffer objects, caches them by key, and decides when a pass
 * really starts on the GL side. SetRenderTargets only records a pending setup with its rects and
 * load actions; PrepareRenderPass, reached directly or through Clear, binds it, makes it the
 * active setup and handles don't-care contents. Store actions of the active pass are acted on when
 * the next targets are set or a resolve ends. The active and pending setups each carry a valid
 * flag that drops when one of their surfaces is released, and the back buffer then takes their
 * place. Framebuffers of other contexts are queued for release and deleted once their own context
 * is activated.
 */
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // The cast is unchecked: a surface passed in must really be a RenderSurfaceGLES. Null passes
    // through as null.
    RenderSurfaceGLES* SurfaceOf(RenderSurfaceBase* surface)
    {
        return static_cast<RenderSurfaceGLES*>(surface);
    }

    // Null counts as a placeholder, so callers that test this first need no null check of their
    // own.
    bool IsPlaceholder(const RenderSurfaceBase* surface)
    {
        return surface == nullptr || (surface->flags & kSurfacePlaceholder) != 0;
    }

    // The record of a texture id; an id out of range is reported and has none.
    TextureRecordGLES* LookupRecord(TextureID id)
    {
        // Id 0 stands for "no texture", as on surfaces backed by a renderbuffer, and is answered
        // without a map lookup.
        if (id == 0)
            return nullptr;
        return static_cast<TextureRecordGLES*>(GetTextureIdMap().GetResource(id));
    }

    // Two records can describe one GL object, so equal ids match as well as equal addresses. Both
    // records with textureID 7 match; both with 0 do not, since 0 means the surface has no such
    // object. The second argument must not be null.
    bool SameSurface(const RenderSurfaceBase* a, const RenderSurfaceGLES* b)
    {
        if (a == nullptr)
            return false;
        if (a == b)
            return true;
        const RenderSurfaceGLES* s = static_cast<const RenderSurfaceGLES*>(a);
        return (b->textureID != 0 && s->textureID == b->textureID) ||
            (b->renderbuffer != 0 && s->renderbuffer == b->renderbuffer);
    }

    // Compares by ids through SameSurface and so reads every surface the setup names; they must
    // still be alive. ForgetFramebuffersOf compares addresses instead for that reason.
    bool SetupReferences(const GfxRenderTargetSetup& setup, const RenderSurfaceGLES* surface)
    {
        for (uint32_t i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
        {
            if (SameSurface(setup.colors[i], surface))
                return true;
        }
        return SameSurface(setup.depthSurface, surface);
    }

    // Callers rule out id 0 first, because 0 in a key marks an attachment without a texture and
    // would match it. A surface that also has a renderbuffer is stored with texture id 0, so
    // callers must search by renderbuffer too.
    bool KeyReferencesTexture(const FramebufferKeyGLES& key, int texture)
    {
        for (int i = 0; i < key.colorCount; ++i)
        {
            if (key.colorTextureId[i] == texture)
                return true;
        }
        return key.hasDepth && key.depthTextureId == texture;
    }

    // The stencil renderbuffer counts as a reference as well as the depth one. As with textures, 0
    // must be ruled out by the caller, or it would match keys whose attachments are textures.
    bool KeyReferencesRenderbuffer(const FramebufferKeyGLES& key, int renderbuffer)
    {
        for (int i = 0; i < key.colorCount; ++i)
        {
            if (key.colorRenderbuffer[i] == renderbuffer)
                return true;
        }
        return key.hasDepth && (key.depthRenderbuffer == renderbuffer || key.stencilRenderbuffer == renderbuffer);
    }

    // Colour 0 decides the size and depth stands in when that slot is null. A setup with neither
    // gives 0.
    int SurfaceWidth(const GfxRenderTargetSetup& setup)
    {
        const RenderSurfaceBase* surface = setup.colors[0] ? setup.colors[0] : setup.depthSurface;
        return surface ? surface->width : 0;
    }

    int SurfaceHeight(const GfxRenderTargetSetup& setup)
    {
        const RenderSurfaceBase* surface = setup.colors[0] ? setup.colors[0] : setup.depthSurface;
        return surface ? surface->height : 0;
    }
}

// Strict ordering for the framebuffer map. Colour slots past colorCount and the depth ids of a key
// without depth are not compared, so whatever they hold cannot split equal keys. A field that
// changes what gets attached has to be compared here, or two different setups would share one
// framebuffer.
bool FramebufferKeyGLES::operator<(const FramebufferKeyGLES& o) const
{
    if (colorCount != o.colorCount)
        return colorCount < o.colorCount;
    for (int i = 0; i < colorCount; ++i)
    {
        if (colorTextureId[i] != o.colorTextureId[i])
            return colorTextureId[i] < o.colorTextureId[i];
        if (colorRenderbuffer[i] != o.colorRenderbuffer[i])
            return colorRenderbuffer[i] < o.colorRenderbuffer[i];
    }
    if (hasDepth != o.hasDepth)
        return hasDepth < o.hasDepth;
    if (hasDepth)
    {
        if (depthRenderbuffer != o.depthRenderbuffer)
            return depthRenderbuffer < o.depthRenderbuffer;
        if (depthTextureId != o.depthTextureId)
            return depthTextureId < o.depthTextureId;
        if (stencilRenderbuffer != o.stencilRenderbuffer)
            return stencilRenderbuffer < o.stencilRenderbuffer;
    }
    if (mipLevel != o.mipLevel)
        return mipLevel < o.mipLevel;
    if (depthSlice != o.depthSlice)
        return depthSlice < o.depthSlice;
    return cubeFace < o.cubeFace;
}

// Reduces a setup to what identifies its attachments. Load and store actions and sizes are left
// out, so passes that differ only in those share a framebuffer.
FramebufferKeyGLES BuildFramebufferKey(const GfxRenderTargetSetup& setup)
{
    FramebufferKeyGLES key;
    // Null colours are skipped below and keep the zeros written here, so an empty slot yields the
    // same key each time.
    std::memset(&key, 0, sizeof(key));
    key.colorCount = static_cast<int>(std::min<uint32_t>(setup.colorCount, kMaxSupportedRenderTargets));
    // A lone placeholder colour means a depth-only pass: the count becomes 0 and the setup shares
    // its framebuffer with one that names no colours. With two or more colours a placeholder keeps
    // its slot, and GetFramebuffer gives that slot GL_NONE.
    if (key.colorCount == 1 && setup.colors[0] && (setup.colors[0]->flags & kSurfacePlaceholder))
        key.colorCount = 0;
    for (int i = 0; i < key.colorCount; ++i)
    {
        const RenderSurfaceGLES* color = static_cast<const RenderSurfaceGLES*>(setup.colors[i]);
        if (color == nullptr)
            continue;
        key.colorRenderbuffer[i] = static_cast<int>(color->renderbuffer);
        // A renderbuffer takes precedence: with renderbuffer 5 and textureID 9 the key holds 5 and
        // 0. Searches by texture id alone therefore miss such a surface.
        key.colorTextureId[i] = color->renderbuffer != 0 ? 0 : static_cast<int>(color->textureID);
    }
    const RenderSurfaceGLES* depth = static_cast<const RenderSurfaceGLES*>(setup.depthSurface);
    // A placeholder depth gives the same key as no depth at all.
    if (depth && !(depth->flags & kSurfacePlaceholder))
    {
        key.hasDepth = 1;
        key.depthRenderbuffer = static_cast<int>(depth->renderbuffer);
        key.depthTextureId = depth->renderbuffer != 0 ? 0 : static_cast<int>(depth->textureID);
        key.stencilRenderbuffer = static_cast<int>(depth->stencilRenderbuffer);
    }
    key.mipLevel = setup.mipLevel;
    key.depthSlice = setup.depthSlice;
    key.cubeFace = setup.cubeFace;
    return key;
}

// Builds a setup for mip 0 and slice 0, with load and store actions of 0. A null colour gives
// colorCount 0.
GfxRenderTargetSetup MakeRenderPassSetup(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxRenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.colors[0] = color;
    setup.colorCount = color ? 1 : 0;
    setup.depthSurface = depth;
    // -1 selects no single cube face: SetupFramebuffer then attaches the whole cube where
    // glFramebufferTexture exists, and face 0 otherwise.
    setup.cubeFace = -1;
    return setup;
}

// The queue holds plain pointers, so a surface has to leave it before it is destroyed. Duplicates
// of the surface go too, and one that was not queued changes nothing.
void AutoMipQueueGLES::UnqueueMipGeneration(const RenderSurfaceGLES* surface)
{
    m_Surfaces.erase(std::remove(m_Surfaces.begin(), m_Surfaces.end(), surface), m_Surfaces.end());
}

void AutoMipQueueGLES::GenerateQueuedMips(ApiGLES& api)
{
    for (RenderSurfaceGLES* surface : m_Surfaces)
    {
        // A surface whose texture record cannot be found is skipped, and it still leaves the queue
        // with the rest.
        if (const TextureRecordGLES* record = LookupRecord(surface->textureID))
            api.GenerateMipmap(record->texture, record->target);
    }
    m_Surfaces.clear_dealloc();
}

// Opens the write masks for each buffer before clearing, because glClear obeys them: a closed
// depth mask would leave depth untouched. Colour is dropped when colorCount is 0.
void ClearFramebufferGLES(ApiGLES& api, bool clearColor, bool clearDepth, bool clearStencil, const float color[4],
    int stencil, int colorCount, float depth)
{
    GLbitfield mask = 0;
    // With a device, the write masks open through its state objects so that its shadow stays true.
    DeviceStateGLES* state = gDeviceStateGLES && gDeviceStateGLES->api == &api ? gDeviceStateGLES : nullptr;
    if (state)
    {
        state->OpenWriteMasksForClear(clearColor && colorCount > 0, clearDepth, clearStencil, colorCount);
        if (clearColor && colorCount > 0)
            mask |= GL_COLOR_BUFFER_BIT |
                (GetCapsGLES(GetGraphicsCaps()).hasNVCoverageSample ? GL_COVERAGE_BUFFER_BIT_NV : 0);
        if (clearDepth)
            mask |= GL_DEPTH_BUFFER_BIT;
        if (clearStencil)
            mask |= GL_STENCIL_BUFFER_BIT;
        api.Clear(mask, color, false, stencil, depth);
        return;
    }
    if (clearColor && colorCount > 0)
    {
        api.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
        if (GetCapsGLES(GetGraphicsCaps()).hasNVCoverageSample)
            mask |= GL_COVERAGE_BUFFER_BIT_NV;
    }
    if (clearDepth)
    {
        api.glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearStencil)
    {
        // The raw write mask leaves the applied stencil record unknown.
        api.glStencilMask(0xFF);
        api.stencilState = nullptr;
        api.stencilRef = -1;
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    api.Clear(mask, color, false, stencil, depth);
}

// Both setups start on the back buffer with their valid flags off, so nothing is invalidated and
// OnContextActivated binds the back buffer the first time. The setups point at surface records
// inside this object, so its address must stay the same while they are in use.
FrameBufferGLES::FrameBufferGLES(ApiGLES& apiGLES, ContextGLES* owner, AutoMipQueueGLES* queue)
    : activeFramebuffer(kWindowFramebufferGLES)
    , activeValid(false)
    , pendingFramebuffer(kWindowFramebufferGLES)
    , pendingValid(false)
    , depthLoadAction(0)
    , depthStoreAction(0)
    , passPending(false)
    , ownerContext(owner)
    , api(&apiGLES)
    , mipQueue(queue)
    , defaultFramebuffer(kWindowFramebufferGLES)
    , pendingReleaseTextures(kMemGfxDevice)
    , pendingReleaseRenderbuffers(kMemGfxDevice)
    , resolveFramebuffer(kInvalidFramebufferGLES)
{
    // Zero rects differ from the rect of any non-empty target, so the first Activate on one sends
    // viewport and scissor to GL.
    appliedViewport = appliedScissor = pendingViewport = pendingScissor = RectGLES{0, 0, 0, 0};
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        colorLoadActions[i] = colorStoreActions[i] = 0;
    ResetBackBufferRecords();
    activeSetup = pendingSetup = backBufferSetup;
}

// Zeroing leaves texture and renderbuffer ids at 0, so the back buffer gets the same key after
// each reset until other records are copied in. Width, height and format are 0 as well.
void FrameBufferGLES::ResetBackBufferRecords()
{
    std::memset(static_cast<void*>(&defaultColorSurface), 0, sizeof(defaultColorSurface));
    std::memset(static_cast<void*>(&defaultDepthSurface), 0, sizeof(defaultDepthSurface));
    for (RenderSurfaceGLES* surface : {&defaultColorSurface, &defaultDepthSurface})
    {
        surface->dimension = kSurfaceDimension2D;
        surface->samples = 1;
        surface->mipCount = 1;
        surface->isBackBuffer = 1;
    }
    defaultColorSurface.isColor = 1;
    backBufferSetup = MakeRenderPassSetup(&defaultColorSurface, &defaultDepthSurface);
}

// Attaches one surface to one attachment point by dimension, samples and the setup's mip, face or
// slice. The framebuffer being built must already be bound, since the calls act on the current
// binding.
void FrameBufferGLES::SetupFramebuffer(GLenum attachment, RenderSurfaceGLES* surface, const TextureRecordGLES& record,
    GLenum target, const GfxRenderTargetSetup& setup)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    int level = setup.mipLevel;
    if (level != 0 && !GetCapsGLES(caps).canRenderToMipES2)
    {
        LUDEX_LOG_WARNING("Warning: Rendering to mipmap levels other than zero is not supported on this device");
        level = 0;
    }
    // Clamped to the mips the texture has: level 7 of a texture with 5 mips becomes 4. A mipCount
    // of 0 gives -1 from the inner step and then 0.
    level = std::max(0, std::min(level, record.mipCount - 1));
    const GLuint texture = record.texture;
    switch (surface->dimension)
    {
        case kSurfaceDimension2D:
        {
            const bool multisampledTexture = (surface->flags & kSurfaceMultisampledTexture) != 0;
            // The render-to-texture call takes single-sample textures only: a multisampled texture
            // attaches as itself.
            if (surface->samples > 1 && !multisampledTexture && caps.hasMultisampledRenderToTexture &&
                api->glFramebufferTexture2DMultisampleEXT)
                api->glFramebufferTexture2DMultisampleEXT(target, attachment, GL_TEXTURE_2D, texture, level,
                    surface->samples);
            else
                api->glFramebufferTexture2D(target, attachment,
                    multisampledTexture ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D, texture, level);
            break;
        }
        case kSurfaceDimensionCube:
            // With cubeFace -1 all six faces are attached as layers. Without glFramebufferTexture
            // the clamp below turns -1 into face 0, and a value above 5 into face 5.
            if (setup.cubeFace == -1 && api->glFramebufferTexture)
                api->glFramebufferTexture(target, attachment, texture, level);
            else
            {
                const int face = std::max(0, std::min(setup.cubeFace, 5));
                api->glFramebufferTexture2D(target, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, texture, level);
            }
            break;
        default:
            // Multiview needs the whole array: slice -1, the surface flag and the capability
            // together. The views start at layer 0 and number surface->depth.
            if (surface->dimension == kSurfaceDimension2DArray && setup.depthSlice == -1 &&
                (surface->flags & kSurfaceMultiviewArray) && GetCapsGLES(caps).hasOVRMultiview)
            {
                // GetFramebuffer attaches depth first and then stencil from the same texture; the
                // stencil call names the combined point, so both end up with the same views.
                const GLenum multiviewAttachment = attachment == GL_STENCIL_ATTACHMENT
                    ? GL_DEPTH_STENCIL_ATTACHMENT
                    : attachment;
                if (surface->samples > 1 && caps.hasMultiviewMultisampled &&
                    api->glFramebufferTextureMultisampleMultiviewOVR)
                    api->glFramebufferTextureMultisampleMultiviewOVR(GL_DRAW_FRAMEBUFFER, multiviewAttachment, texture,
                        level, surface->samples, 0, surface->depth);
                else if (api->glFramebufferTextureMultiviewOVR)
                    api->glFramebufferTextureMultiviewOVR(GL_DRAW_FRAMEBUFFER, multiviewAttachment, texture, level, 0,
                        surface->depth);
            }
            else if (setup.depthSlice == -1 && api->glFramebufferTexture)
                api->glFramebufferTexture(target, attachment, texture, level);
            else
                api->glFramebufferTextureLayer(target, attachment, texture, level, std::max(setup.depthSlice, 0));
            break;
    }
}

// Returns the cached framebuffer for the setup, or builds one and caches it. The names belong to
// the current context, so that context must be the one this object serves. A hit makes no GL call,
// so a surface whose GL objects change needs its old entries dropped first.
FramebufferNameGLES FrameBufferGLES::GetFramebuffer(const GfxRenderTargetSetup& setup)
{
    const FramebufferKeyGLES key = BuildFramebufferKey(setup);
    const auto found = framebuffers.find(key);
    if (found != framebuffers.end())
        return found->second;

    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLenum target = GetCapsGLES(caps).drawFramebufferTarget;
    const FramebufferNameGLES created = api->GenFramebuffer();
    // Building has to bind the new framebuffer, and callers such as ResolveSurface may be in the
    // middle of a pass; the old binding is put back before returning.
    const FramebufferNameGLES previous = api->GetFramebufferBinding(0);
    api->BindFramebuffer(0, created);

    GLenum drawBuffers[kMaxSupportedRenderTargets];
    for (int i = 0; i < key.colorCount; ++i)
    {
        RenderSurfaceGLES* color = SurfaceOf(setup.colors[i]);
        // Slot i may hold only GL_NONE or colour attachment i in GLES. With colours A,
        // placeholder, B the list is attachment 0, none, attachment 2, so shader outputs keep
        // their positions.
        drawBuffers[i] = GL_NONE;
        if (IsPlaceholder(color))
            continue;
        drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
        TextureRecordGLES* record = LookupRecord(color->textureID);
        // Without a live texture, or with format 0, the surface is attached through its
        // renderbuffer instead.
        if (record && record->texture != 0 && color->format != 0)
        {
            // Drawn into: sampled from its texels again.
            ReleaseConstantTexelsGLES(*api, *record);
            SetupFramebuffer(GL_COLOR_ATTACHMENT0 + i, color, *record, target, setup);
        }
        else
            api->glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, color->renderbuffer);
    }

    RenderSurfaceGLES* depth = SurfaceOf(setup.depthSurface);
    if (key.hasDepth && !IsPlaceholder(depth))
    {
        const bool hasStencil = IsStencilFormat(static_cast<GraphicsFormat>(depth->format));
        const TextureRecordGLES* record = LookupRecord(depth->textureID);
        if (record && record->texture != 0)
        {
            SetupFramebuffer(GL_DEPTH_ATTACHMENT, depth, *record, target, setup);
            // Texture 0 detaches stencil, here for formats without stencil and for the legacy
            // Adreno ES2 case even when the format has it.
            if (!hasStencil || GetCapsGLES(caps).isAdrenoES2Legacy)
                api->glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
            else if (depth->stencilRenderbuffer != 0)
                api->glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                    depth->stencilRenderbuffer);
            else
                SetupFramebuffer(GL_STENCIL_ATTACHMENT, depth, *record, target, setup);
        }
        else
        {
            api->glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
            // A separate stencil renderbuffer wins, then the depth renderbuffer if its format
            // includes stencil. 0 leaves the stencil point empty.
            const GLuint stencil = hasStencil
                ? (depth->stencilRenderbuffer != 0 ? depth->stencilRenderbuffer : depth->renderbuffer)
                : 0;
            api->glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
        }
    }

    // The entry point is missing on plain ES2, where colour attachment 0 is the only draw buffer.
    if (api->glDrawBuffers)
    {
        if (key.colorCount > 0)
            api->SetDrawBuffers(key.colorCount, drawBuffers);
        else
        {
            // A depth-only framebuffer has to say that it draws no colour, because the default for
            // a new one is colour attachment 0.
            const GLenum none = GL_NONE;
            api->SetDrawBuffers(1, &none);
        }
    }

    // The framebuffer takes over a debug label only if all its real attachments carry the same
    // non-empty one. Colour "Shadow" with depth "Shadow" names it "Shadow"; depth "Main" instead
    // leaves it unnamed.
    if (GetCapsGLES(caps).hasDebugLabel && api->glGetObjectLabelEXT)
    {
        char first[129] = {};
        bool same = true;
        bool any = false;
        auto compare = [&](const RenderSurfaceGLES* surface) {
            if (IsPlaceholder(surface))
                return;
            const TextureRecordGLES* record = LookupRecord(surface->textureID);
            const bool isTexture = record && record->texture != 0;
            char label[129] = {};
            GLsizei length = 0;
            api->GetObjectLabel(isTexture ? kObjectTexture : kObjectRenderbuffer,
                isTexture ? record->texture : surface->renderbuffer, sizeof(label), &length, label);
            if (!any)
                std::memcpy(first, label, sizeof(first));
            else if (std::strcmp(first, label) != 0)
                same = false;
            any = true;
        };
        for (int i = 0; i < key.colorCount; ++i)
            compare(SurfaceOf(setup.colors[i]));
        if (key.hasDepth)
            compare(depth);
        if (any && same && first[0] != '\0')
            api->SetObjectLabel(kObjectFramebuffer, created.name, first);
    }

    api->BindFramebuffer(0, previous);
    framebuffers[key] = created;
    return created;
}

// Records the next pass and finds its framebuffer, but leaves the active one bound until
// PrepareRenderPass. Viewport and scissor go back to the full target, so a caller's own rects must
// be set after this call.
void FrameBufferGLES::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    // Has to come first: it works on the outgoing pass, whose framebuffer is still bound.
    InvalidateDontCareStores();
    pendingSetup = setup;
    pendingValid = true;
    passPending = true;
    pendingViewport = pendingScissor = RectGLES{0, 0, SurfaceWidth(setup), SurfaceHeight(setup)};
    pendingFramebuffer = GetFramebuffer(pendingSetup);
    // Slots past colorCount get 0, so a don't-care from an earlier, wider setup cannot linger.
    // Store actions are not taken over yet, because the old pass still owns them until
    // PrepareRenderPass.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        colorLoadActions[i] = i < static_cast<int>(setup.colorCount) ? setup.colorLoadActions[i] : 0;
    depthLoadAction = setup.depthLoadAction;
    const RenderSurfaceBase* color = setup.colors[0];
    // A multisampled colour with several layers will need the scratch read framebuffer in
    // ResolveSurface, so it is created ahead of time, once.
    if (color && color->depth > 1 && color->samples >= 2 && resolveFramebuffer == kInvalidFramebufferGLES)
        resolveFramebuffer = api->GenFramebuffer();
}

// Makes a setup the active one and binds it. The rects come from the pending ones, so callers set
// those beforehand.
void FrameBufferGLES::Activate(const GfxRenderTargetSetup& setup, const FramebufferNameGLES& framebuffer)
{
    activeSetup = setup;
    activeFramebuffer = framebuffer;
    activeValid = true;
    api->BindFramebuffer(0, framebuffer);
    ApplyRect(pendingViewport, appliedViewport, true);
    ApplyRect(pendingScissor, appliedScissor, false);
}

void FrameBufferGLES::ApplyRect(const RectGLES& rect, RectGLES& applied, bool viewport)
{
    // Viewport and scissor are context state that survives a framebuffer switch, so an unchanged
    // rect needs no call. This holds only while the applied copies match GL; Reset clears them
    // when that is in doubt.
    if (rect.x == applied.x && rect.y == applied.y && rect.width == applied.width && rect.height == applied.height)
        return;
    if (viewport)
        api->glViewport(rect.x, rect.y, rect.width, rect.height);
    else
        api->glScissor(rect.x, rect.y, rect.width, rect.height);
    applied = rect;
}

void FrameBufferGLES::PrepareRenderPass(bool skipClear)
{
    if (!passPending)
        return;
    const GraphicsCapsGLES& gles = GetCapsGLES(GetGraphicsCaps());
    const int colorCount = static_cast<int>(std::min<uint32_t>(pendingSetup.colorCount, kMaxSupportedRenderTargets));
    uint32_t dontCareMask = 0;
    int dontCareCount = 0;
    for (int i = 0; i < colorCount; ++i)
    {
        if (colorLoadActions[i] == kRenderBufferDontCare)
        {
            // One bit per colour slot: don't-care on slots 0 and 2 of three gives mask 1 + 4 = 5
            // and a count of 2.
            dontCareMask |= 1u << i;
            ++dontCareCount;
        }
    }
    // Must precede the invalidation below, which reads the active setup and framebuffer and acts
    // on the bound one.
    Activate(pendingSetup, pendingFramebuffer);
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        colorStoreActions[i] = i < colorCount ? pendingSetup.colorStoreActions[i] : 0;
    depthStoreAction = pendingSetup.depthStoreAction;

    if (mipQueue)
    {
        // Mips of earlier passes are generated before this pass queues its own colours. In the
        // other order the new targets would get mips made before anything was drawn to them, and
        // would then leave the queue.
        mipQueue->GenerateQueuedMips(*api);
        for (int i = 0; i < colorCount; ++i)
        {
            RenderSurfaceGLES* color = SurfaceOf(pendingSetup.colors[i]);
            const uint32_t both = kSurfaceMipmaps | kSurfaceAutoMipmaps;
            // Both flags are required: the texture has mips and they are to be filled
            // automatically. The mips are made when the next pass is prepared.
            if (color && (color->flags & both) == both)
                mipQueue->QueueMipGeneration(color);
        }
    }

    const bool depthDontCare = depthLoadAction == kRenderBufferDontCare;
    if (gles.useInvalidateFramebuffer)
        InvalidateColorsAndDepth(dontCareMask, depthDontCare);
    else if (gles.invalidateFramebufferBroken && !skipClear)
    {
        // The clear stands in for invalidation only if every colour is don't-care, 2 of 2 for
        // instance. With no colours at all, 0 equals 0, so depth must be don't-care for there to
        // be anything to do.
        if (dontCareCount == colorCount && (colorCount > 0 || depthDontCare))
        {
            const float black[4] = {0, 0, 0, 1};
            const RenderSurfaceGLES* depth = SurfaceOf(pendingSetup.depthSurface);
            const bool hasDepthSurface = pendingSetup.depthSurface != nullptr;
            // hasDepthSurface is tested before depth is read, which keeps a setup without depth
            // from dereferencing null. A back buffer counts as having stencil whatever format its
            // record holds.
            const bool stencil = depthDontCare && hasDepthSurface &&
                (depth->isBackBuffer || IsStencilFormat(static_cast<GraphicsFormat>(depth->format)));
            ClearFramebufferGLES(*api, colorCount > 0, depthDontCare && hasDepthSurface, stencil, black, 0, colorCount,
                1.0f);
        }
        else
            InvalidateColorsAndDepth(dontCareMask, depthDontCare);
    }
    // From here on SetViewport and SetScissor go straight to GL instead of waiting for a pass.
    passPending = false;
}

void FrameBufferGLES::InvalidateColorsAndDepth(uint32_t colorMask, bool depth)
{
    if (colorMask != 0 || depth)
        InvalidateAttachments(colorMask, depth);
}

// Binds the back buffer at once and leaves the pending setup and passPending alone. Callers follow
// it with SetRenderTargets so that the two setups agree again.
void FrameBufferGLES::ActivateBackBuffer()
{
    pendingViewport = pendingScissor = RectGLES{0, 0, defaultColorSurface.width, defaultColorSurface.height};
    Activate(backBufferSetup, defaultFramebuffer);
}

// While a pass is pending the old framebuffer is still bound, so the rect is only noted and
// Activate applies it.
void FrameBufferGLES::SetViewport(const RectGLES& rect)
{
    pendingViewport = rect;
    if (!passPending)
        ApplyRect(rect, appliedViewport, true);
}

void FrameBufferGLES::SetScissor(const RectGLES& rect)
{
    pendingScissor = rect;
    if (!passPending)
        ApplyRect(rect, appliedScissor, false);
}

// Marks contents as no longer needed without a GL call. For the running pass the store action
// changes, and the invalidation follows at the next SetRenderTargets or at the end of a resolve;
// the surface itself gets a don't-care load action.
void FrameBufferGLES::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // With a pass pending the new targets are not active yet, so the store actions still describe
    // the previous pass and are left alone.
    if (!passPending)
    {
        for (uint32_t i = 0; i < activeSetup.colorCount && i < kMaxSupportedRenderTargets; ++i)
        {
            if (activeSetup.colors[i] == surface)
                colorStoreActions[i] = kRenderBufferStoreDontCare;
        }
        if (activeSetup.depthSurface == surface)
            depthStoreAction = kRenderBufferStoreDontCare;
    }
    surface->loadAction = kRenderBufferDontCare;
}

// Tells GL which attachments of the active pass need not be kept. With two colours of which only
// slot 1 is don't-care, the mask is 2.
void FrameBufferGLES::InvalidateDontCareStores()
{
    // An inactive setup may name surfaces that were already destroyed, so they must not be read.
    if (!activeValid)
        return;
    const bool msrtt = GetGraphicsCaps().hasMultisampledRenderToTexture;
    uint32_t mask = 0;
    for (uint32_t i = 0; i < activeSetup.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        const RenderSurfaceBase* color = activeSetup.colors[i];
        if (color == nullptr || colorStoreActions[i] != kRenderBufferStoreDontCare)
            continue;
        if (msrtt && color->samples > 1 && (color->flags & 0x20))
            continue;
        mask |= 1u << i;
    }
    InvalidateColorsAndDepth(mask, depthStoreAction == kRenderBufferStoreDontCare);
}

// Copies a multisampled colour surface into its destination, by the Apple resolve call, one blit,
// or one blit per layer. Nothing happens without MSAA, or where multisampled render-to-texture
// already resolves as part of rendering.
void FrameBufferGLES::ResolveSurface(RenderSurfaceBase* destination, RenderSurfaceBase* source)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (destination == nullptr || source == nullptr || !caps.hasMSAA || caps.hasMultisampledRenderToTexture)
        return;
    // Depth plays no part in the resolve and can be dropped beforehand. Colours wait until after
    // the copy, since the blit still has to read them.
    if (activeValid && depthStoreAction == kRenderBufferStoreDontCare)
        InvalidateAttachments(0, true);

    // The source's colour in the active pass: the same renderbuffer, else the same texture.
    const RenderSurfaceGLES* from = SurfaceOf(source);
    int attachment = -1;
    for (uint32_t i = 0; activeValid && i < activeSetup.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        const RenderSurfaceGLES* color = SurfaceOf(activeSetup.colors[i]);
        if (color &&
            (from->renderbuffer != 0 ? color->renderbuffer == from->renderbuffer : color->textureID == from->textureID))
        {
            attachment = int(i);
            break;
        }
    }
    // A source outside the active pass is read from a framebuffer of its own.
    const FramebufferNameGLES sourceFramebuffer = attachment >= 0
        ? activeFramebuffer
        : GetFramebuffer(MakeRenderPassSetup(source, nullptr));
    // A framebuffer made for the source alone carries it on attachment 0, so "not found" (-1)
    // becomes 0. A source on slot 2 of the active pass is read from kReadBufferColor0 + 2.
    attachment = std::max(attachment, 0);
    const GraphicsCapsGLES& gles = GetCapsGLES(caps);
    const FramebufferNameGLES previousDraw = api->GetFramebufferBinding(0);
    const FramebufferNameGLES previousRead = api->GetFramebufferBinding(1);

    if (gles.level == kGfxLevelES2 && source->samples > 1 && api->glResolveMultisampleFramebufferAPPLE)
    {
        api->BindFramebuffer(1, sourceFramebuffer);
        api->BindFramebuffer(0, GetFramebuffer(MakeRenderPassSetup(destination, nullptr)));
        api->glResolveMultisampleFramebufferAPPLE();
    }
    else if (gles.hasBlitFramebuffer && destination->depth < 2)
    {
        api->Blit(sourceFramebuffer, kReadBufferColor0 + attachment,
            GetFramebuffer(MakeRenderPassSetup(destination, nullptr)), destination->width, destination->height,
            kBlitColor);
    }
    else if (gles.hasBlitFramebuffer)
    {
        // Layer by layer: the source's layer on the resolve framebuffer, into the destination's slice.
        const TextureRecordGLES* record = from->textureID != 0
            ? TextureIdMapGLES::FindRecord(from->textureID)
            : nullptr;
        if (resolveFramebuffer == kInvalidFramebufferGLES)
            resolveFramebuffer = api->GenFramebuffer();
        // Bounded by both sides: 6 destination layers and 4 source layers give 4 blits. A source
        // depth of 0 counts as 1.
        const int layers = std::min(int(destination->depth), std::max(int(source->depth), 1));
        // Only a source with a live texture can be read by layer; for a renderbuffer source record
        // is null and no blit is made.
        for (int layer = 0; record && record->texture != 0 && layer < layers; ++layer)
        {
            api->BindFramebuffer(1, resolveFramebuffer);
            api->glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, record->texture, 0, layer);
            GfxRenderTargetSetup slice = MakeRenderPassSetup(destination, nullptr);
            // The slice is part of the key, so each destination layer gets its own cached
            // framebuffer, reused by later resolves.
            slice.depthSlice = layer;
            api->Blit(resolveFramebuffer, kReadBufferColor0, GetFramebuffer(slice), destination->width,
                destination->height, kBlitColor);
        }
    }
    // Both bindings return before the last step, because invalidation picks attachments from the
    // active setup but acts on whatever framebuffer is bound.
    api->BindFramebuffer(1, previousRead);
    api->BindFramebuffer(0, previousDraw);
    InvalidateDontCareStores();
}

// Sends one invalidate call for the chosen colours and depth-stencil, and does nothing where the
// call is unavailable. The active framebuffer must be the bound one.
void FrameBufferGLES::InvalidateAttachments(uint32_t colorMask, bool depth)
{
    const GraphicsCapsGLES& gles = GetCapsGLES(GetGraphicsCaps());
    if (!gles.hasInvalidateFramebuffer || api->glInvalidateFramebuffer == nullptr)
        return;
    // GL names the buffers of framebuffer 0 GL_COLOR, GL_DEPTH and GL_STENCIL, and those of other
    // framebuffers by attachment point. A default framebuffer with a non-zero name therefore takes
    // the second form.
    const bool window = activeFramebuffer.name == 0;
    // Room for every colour plus depth and stencil, the most that can be listed.
    GLenum attachments[kMaxSupportedRenderTargets + 2];
    int count = 0;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        if (colorMask & (1u << i))
        {
            if (window)
            {
                attachments[count++] = GL_COLOR;
                // The window has one colour buffer, so it is listed once however many bits are
                // set.
                break;
            }
            attachments[count++] = GL_COLOR_ATTACHMENT0 + i;
        }
    }
    if (depth)
    {
        const RenderSurfaceGLES* depthSurface = SurfaceOf(activeSetup.depthSurface);
        const bool hasDepthFormat = depthSurface &&
            (IsDepthFormat(static_cast<GraphicsFormat>(depthSurface->format)) ||
                IsStencilFormat(static_cast<GraphicsFormat>(depthSurface->format)));
        // Both points are listed whatever the format; GL ignores an attachment the framebuffer
        // does not have.
        if (!window)
        {
            attachments[count++] = GL_DEPTH_ATTACHMENT;
            attachments[count++] = GL_STENCIL_ATTACHMENT;
        }
        else if (hasDepthFormat)
        {
            attachments[count++] = GL_DEPTH;
            attachments[count++] = GL_STENCIL;
        }
    }
    if (count > 0)
        api->glInvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
}

void FrameBufferGLES::InvalidateDepthStencil(bool onlyIfDefault)
{
    if (!GetCapsGLES(GetGraphicsCaps()).hasInvalidateFramebuffer)
        return;
    if (!onlyIfDefault || activeFramebuffer == defaultFramebuffer)
        InvalidateAttachments(0, true);
}

// Starts the pending pass if there is one, then clears only buffers the setup really has. The
// pending setup stays in place after its pass starts, so it also describes the targets of a clear
// in mid-pass.
void FrameBufferGLES::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    const GraphicsCapsGLES& gles = GetCapsGLES(GetGraphicsCaps());
    const RenderSurfaceGLES* depthSurface = SurfaceOf(pendingSetup.depthSurface);
    const RenderSurfaceGLES* color0 = SurfaceOf(pendingSetup.colors[0]);
    bool skipClear = false;
    // Worked out before PrepareRenderPass, which resets passPending. It matters only on the path
    // where a clear replaces invalidation.
    if (gles.invalidateFramebufferBroken && passPending)
    {
        const bool atOrigin = pendingViewport.x == 0 && pendingViewport.y == 0 &&
            pendingViewport.width == SurfaceWidth(pendingSetup) &&
            pendingViewport.height == SurfaceHeight(pendingSetup);
        const bool depthHasStencil = depthSurface && IsStencilFormat(static_cast<GraphicsFormat>(depthSurface->format));
        bool covers = atOrigin && (clearFlags & kGfxClearColor);
        if (depthSurface && !IsPlaceholder(depthSurface))
            covers = covers && (clearFlags & kGfxClearDepth) && (!depthHasStencil || (clearFlags & kGfxClearStencil));
        skipClear = covers;
    }
    PrepareRenderPass(skipClear);
    const bool clearColor = (clearFlags & kGfxClearColor) && color0 && !IsPlaceholder(color0);
    const bool clearDepth = (clearFlags & kGfxClearDepth) && depthSurface && !IsPlaceholder(depthSurface);
    const bool clearStencil = (clearFlags & kGfxClearStencil) && depthSurface &&
        (depthSurface->isBackBuffer || IsStencilFormat(static_cast<GraphicsFormat>(depthSurface->format)));
    ClearFramebufferGLES(*api, clearColor, clearDepth, clearStencil, color, stencil,
        static_cast<int>(pendingSetup.colorCount), depth);
}

// Adopts a framebuffer made elsewhere as the back buffer. The returned pointers refer to records
// inside this object, just reset to size 0, and live as long as it does.
void FrameBufferGLES::SetupDefaultFramebuffer(const FramebufferNameGLES& name, RenderSurfaceGLES** outColor,
    RenderSurfaceGLES** outDepth)
{
    ResetBackBufferRecords();
    // With the name stored under the back buffer's key, GetFramebuffer finds it instead of
    // generating a new one.
    framebuffers[BuildFramebufferKey(backBufferSetup)] = name;
    defaultFramebuffer = name;
    if (outColor)
        *outColor = &defaultColorSurface;
    if (outDepth)
        *outDepth = &defaultDepthSurface;
}

// Copies the given records instead of keeping the pointers, so backBufferSetup goes on pointing at
// this object's own surfaces. The key is built after the copy because it depends on the copied
// ids.
void FrameBufferGLES::SetBackBufferSurfaces(const RenderSurfaceGLES* color, const RenderSurfaceGLES* depth,
    const FramebufferNameGLES& name)
{
    ResetBackBufferRecords();
    if (color)
        std::memcpy(static_cast<void*>(&defaultColorSurface), color, sizeof(defaultColorSurface));
    if (depth)
        std::memcpy(static_cast<void*>(&defaultDepthSurface), depth, sizeof(defaultDepthSurface));
    framebuffers[BuildFramebufferKey(backBufferSetup)] = name;
    defaultFramebuffer = name;
}

void FrameBufferGLES::SetBackBufferSurfacesWithFramebuffer(const RenderSurfaceGLES* color,
    const RenderSurfaceGLES* depth)
{
    ResetBackBufferRecords();
    if (color)
        std::memcpy(static_cast<void*>(&defaultColorSurface), color, sizeof(defaultColorSurface));
    if (depth)
        std::memcpy(static_cast<void*>(&defaultDepthSurface), depth, sizeof(defaultDepthSurface));
    // No name is supplied here, so one is looked up or built from the surfaces' own attachments.
    // As the default framebuffer it is then exempt from deletion in IsDeletable.
    defaultFramebuffer = GetFramebuffer(backBufferSetup);
}

// Stores a name created elsewhere under the setup's key, replacing an entry already there. Later
// GetFramebuffer calls with an equal key return it.
void FrameBufferGLES::RegisterFramebuffer(const GfxRenderTargetSetup& setup, GLuint name, ContextHandleGLES context)
{
    framebuffers[BuildFramebufferKey(setup)] = FramebufferNameGLES{name, context};
}

void FrameBufferGLES::BeginFrame()
{
    // A copy is changed, so backBufferSetup keeps its own load actions for the other places that
    // fall back to it.
    GfxRenderTargetSetup setup = backBufferSetup;
    for (uint8_t& action : setup.colorLoadActions)
        action = kRenderBufferDontCare;
    setup.depthLoadAction = kRenderBufferDontCare;
    SetRenderTargets(setup);
}

// Used when GL state may no longer match the records: the pass is pending again, so the next
// PrepareRenderPass rebinds the framebuffer.
void FrameBufferGLES::Reset()
{
    passPending = true;
    for (int& action : colorLoadActions)
        action = 0;
    if (pendingSetup.depthSurface)
        depthLoadAction = 0;
    // The real binding is read back from the api instead of trusting the old record.
    activeFramebuffer = api->GetFramebufferBinding(0);
    // Zero rects make the next Activate send viewport and scissor again, even if the wanted values
    // are unchanged.
    appliedViewport = appliedScissor = RectGLES{0, 0, 0, 0};
}

// Brings the records back in line after the context becomes current. Other contexts may have
// cleared the valid flags meanwhile, so an invalid setup is replaced here. If both are valid
// nothing is bound yet, and the pass left pending by Reset does it later.
void FrameBufferGLES::OnContextActivated()
{
    // The argument is the member itself, by reference; this works because the record reset does
    // not touch defaultFramebuffer before it is read.
    SetupDefaultFramebuffer(defaultFramebuffer, nullptr, nullptr);
    Reset();
    if (!activeValid && pendingValid)
        PrepareRenderPass(true);
    else if (!activeValid && !pendingValid)
    {
        ActivateBackBuffer();
        SetRenderTargets(backBufferSetup);
    }
    else if (!pendingValid)
        SetRenderTargets(backBufferSetup);
    // Comes last, after the targets have moved off surfaces that other contexts released. This
    // context is now current, so its own framebuffers can be deleted.
    ReleaseQueued();
}

// Detaches the attachments and deletes the GL object, but leaves the map entry for the caller to
// erase. It changes the draw binding, so callers save that first and restore it afterwards.
void FrameBufferGLES::DeleteFramebufferEntry(FramebufferMap::iterator entry)
{
    FramebufferNameGLES name = entry->second;
    const GLenum target = GetCapsGLES(GetGraphicsCaps()).drawFramebufferTarget;
    api->BindFramebuffer(0, name);
    for (int i = 0; i < entry->first.colorCount; ++i)
        api->glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
    if (entry->first.hasDepth)
    {
        api->glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        api->glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    api->DeleteFramebuffer(&name, defaultFramebuffer);
}

// The default framebuffer belongs to the platform layer and the window system's name 0 to GL.
void FrameBufferGLES::ForgetFramebuffersOf(const RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    for (auto entry = framebuffers.begin(); entry != framebuffers.end();)
    {
        const FramebufferKeyGLES& key = entry->first;
        const bool match =
            (surface->textureID != 0 && KeyReferencesTexture(key, static_cast<int>(surface->textureID))) ||
            (surface->renderbuffer != 0 && KeyReferencesRenderbuffer(key, static_cast<int>(surface->renderbuffer)));
        entry = match ? framebuffers.erase(entry) : std::next(entry);
    }
    // By address only: the other surfaces of a setup may be gone already. A setup that names the
    // surface falls back to the back buffer, so that nothing reads it later.
    const auto names = [surface](const GfxRenderTargetSetup& setup) {
        // All slots are checked, not just colorCount of them. The surface is known to be non-null
        // here, so empty slots cannot match.
        for (uint32_t i = 0; i < kMaxSupportedRenderTargets; ++i)
        {
            if (setup.colors[i] == surface)
                return true;
        }
        return setup.depthSurface == surface;
    };
    if (names(activeSetup))
    {
        activeSetup = backBufferSetup;
        // With the flag off, InvalidateDontCareStores skips this setup and OnContextActivated
        // binds a valid one again.
        activeValid = false;
    }
    if (names(pendingSetup))
    {
        pendingSetup = backBufferSetup;
        pendingValid = false;
    }
}

bool FrameBufferGLES::IsDeletable(const FramebufferNameGLES& name) const
{
    return name.name != 0 && name != defaultFramebuffer;
}

// Deletes the framebuffers that use surfaces released from other contexts. Must run with this
// object's context current. With empty queues nothing matches and the binding is just set again.
void FrameBufferGLES::ReleaseQueued()
{
    const FramebufferNameGLES previous = api->GetFramebufferBinding(0);
    bool deletedPrevious = false;
    for (auto entry = framebuffers.begin(); entry != framebuffers.end();)
    {
        bool match = false;
        for (TextureID id : pendingReleaseTextures)
            match = match || KeyReferencesTexture(entry->first, static_cast<int>(id));
        for (GLuint renderbuffer : pendingReleaseRenderbuffers)
            match = match ||
                (renderbuffer != 0 && KeyReferencesRenderbuffer(entry->first, static_cast<int>(renderbuffer)));
        if (match && IsDeletable(entry->second))
        {
            // Noted before the deletion: putting back a binding to a deleted name must be avoided.
            deletedPrevious = deletedPrevious || entry->second == previous;
            DeleteFramebufferEntry(entry);
            entry = framebuffers.erase(entry);
        }
        else
            ++entry;
    }
    if (!deletedPrevious)
        api->BindFramebuffer(0, previous);
    pendingReleaseTextures.clear_dealloc();
    pendingReleaseRenderbuffers.clear_dealloc();
}

// Removes a surface from every context and then destroys it. This context's framebuffers go at
// once, while other contexts only get the ids queued. If the surface was a current target,
// rendering moves to the pending setup or the back buffer.
void FrameBufferGLES::ReleaseFramebuffer(RenderSurfaceGLES* surface, ContextRegistryGLES& registry)
{
    if (resolveFramebuffer != kInvalidFramebufferGLES)
        api->DeleteFramebuffer(&resolveFramebuffer, defaultFramebuffer);

    // GL does not share framebuffer objects between contexts, so each context has to delete its
    // own when it is current. Ids are queued instead of the surface pointer, because the surface
    // is gone by then.
    registry.ForEachContext([&](ContextGLES& context) {
        FrameBufferGLES* other = context.frameBuffer;
        if (other == this)
            return;
        if (surface->textureID != 0)
            other->pendingReleaseTextures.push_back(surface->textureID);
        if (surface->renderbuffer != 0)
            other->pendingReleaseRenderbuffers.push_back(surface->renderbuffer);
        if (surface->stencilRenderbuffer != 0)
            other->pendingReleaseRenderbuffers.push_back(surface->stencilRenderbuffer);
        // The flag alone is cleared; the other context picks new targets in OnContextActivated.
        if (SetupReferences(other->activeSetup, surface))
            other->activeValid = false;
        if (SetupReferences(other->pendingSetup, surface))
            other->pendingValid = false;
    });

    // The next pass would otherwise generate mips through a pointer to a destroyed surface.
    if (mipQueue)
        mipQueue->UnqueueMipGeneration(surface);

    const FramebufferNameGLES previous = api->GetFramebufferBinding(0);
    bool deletedPrevious = false;
    for (auto entry = framebuffers.begin(); entry != framebuffers.end();)
    {
        const FramebufferKeyGLES& key = entry->first;
        const bool match =
            (surface->textureID != 0 && KeyReferencesTexture(key, static_cast<int>(surface->textureID))) ||
            (surface->renderbuffer != 0 && KeyReferencesRenderbuffer(key, static_cast<int>(surface->renderbuffer))) ||
            (surface->stencilRenderbuffer != 0 && key.hasDepth &&
                key.stencilRenderbuffer == static_cast<int>(surface->stencilRenderbuffer));
        // Entries for framebuffer 0 or the default framebuffer stay in the map even when they
        // match.
        if (match && IsDeletable(entry->second))
        {
            deletedPrevious = deletedPrevious || entry->second == previous;
            DeleteFramebufferEntry(entry);
            entry = framebuffers.erase(entry);
        }
        else
            ++entry;
    }
    if (!deletedPrevious)
        api->BindFramebuffer(0, previous);

    // The deletions above may have changed the binding, so the record is refreshed from the api.
    activeFramebuffer = api->GetFramebufferBinding(0);
    // Tested while pendingSetup still names the old targets, since SetRenderTargets below replaces
    // it.
    const bool pendingReferenced = SetupReferences(pendingSetup, surface);
    activeValid = activeValid && !SetupReferences(activeSetup, surface);
    pendingValid = pendingValid && !pendingReferenced;
    if (pendingReferenced)
        LUDEX_LOG_ERROR("RenderTexture warning: Destroying active render texture. Switching to main context.");
    // Four outcomes: a valid pending pass takes over from a lost active one, both lost means the
    // back buffer is bound at once, only pending lost means the back buffer becomes the next pass,
    // and nothing lost changes nothing.
    if (!activeValid && pendingValid)
        PrepareRenderPass(true);
    else if (!activeValid && !pendingValid)
    {
        ActivateBackBuffer();
        SetRenderTargets(backBufferSetup);
    }
    else if (!pendingValid)
        SetRenderTargets(backBufferSetup);

    // Comes last, because the matching and the setup checks above still read the surface's ids.
    RenderSurfaceGLES::Destroy(*api, surface);
}
