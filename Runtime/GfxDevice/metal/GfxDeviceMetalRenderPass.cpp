// Render targets on Metal: setting targets records them, the render encoder is made when the first
// draw or a pending clear needs it, and the pass's descriptor carries the load, store and resolve
// actions. Depth is reversed (1 near), so clear depths are stored as 1 - d.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

namespace
{
    // Clear values for attachments whose load action is Clear without a pending Clear call.
    // SwitchRenderTargets rewrites these three variables on a target switch, and the attachment
    // builders read them when the matching bit of pass.clearFlags is off. They are file statics,
    // not members, so device objects share them.
    float s_AttachmentClearColors[kMaxSupportedRenderTargets][4];
    float s_DepthStencilClearDepth = 0.0f;
    int32_t s_DepthStencilClearStencil = 0;

    const GraphicsCapsMetal& MetalCapsRecord()
    {
        return GetCapsMetal(GetGraphicsCaps());
    }

    // The scaled size counts only when both scaled sides are non-zero. With width 1920,
    // scaledWidth 960 and scaledHeight 0 the answer is 1920, so width and height come from the
    // same pair. SurfaceHeight must keep the same test.
    int SurfaceWidth(const RenderSurfaceBase* surface)
    {
        // A missing surface measures 0, so callers can pass an empty colour slot without testing
        // it first.
        if (surface == nullptr)
            return 0;
        return surface->scaledWidth != 0 && surface->scaledHeight != 0 ? surface->scaledWidth : surface->width;
    }

    int SurfaceHeight(const RenderSurfaceBase* surface)
    {
        if (surface == nullptr)
            return 0;
        return surface->scaledWidth != 0 && surface->scaledHeight != 0 ? surface->scaledHeight : surface->height;
    }

    // Compares surfaces and the mip, face and slice, but not load or store actions. Setting the
    // same surfaces with other actions therefore keeps the open encoder; SetRenderTargets merges
    // the actions instead.
    bool TargetsDiffer(const GfxRenderTargetSetup& a, const GfxRenderTargetSetup& b)
    {
        if (a.colorCount != b.colorCount || a.depthSurface != b.depthSurface || a.mipLevel != b.mipLevel ||
            a.cubeFace != b.cubeFace || a.depthSlice != b.depthSlice)
            return true;
        // Slots at or past colorCount are ignored, so stale pointers there do not force a switch.
        for (uint32_t i = 0; i < a.colorCount && i < kMaxSupportedRenderTargets; ++i)
            if (a.colors[i] != b.colors[i])
                return true;
        return false;
    }

    // True where the GPU can't both store and resolve in one action and the surface is memoryless.
    // Such a surface is drawn straight into its resolve texture with one sample, and the format
    // key, the attachments and the store action must agree on that.
    bool IsMemorylessWithoutStoreAndResolve(uint32_t metalFlags)
    {
        return (metalFlags & kMetalSurfaceMemoryless) && !MetalCapsRecord().hasStoreAndResolve;
    }

    // Level, slice and depth plane of an attachment from the targets' mip, face and slice.
    void PlaceAttachment(mtl::RenderPassAttachmentDescriptor& attachment, const RenderSurfaceBase& surface,
        const mtl::Texture& texture, const GfxRenderTargetSetup& targets)
    {
        // At least one level is assumed so that the upper bound of the clamp can't fall below 0.
        // On a texture with 3 levels, mip 5 becomes 2 and mip -1 becomes 0.
        const int levels = static_cast<int>(std::max<uint64_t>(texture.mipmapLevelCount(), 1));
        attachment.setLevel(static_cast<uint64_t>(std::clamp(targets.mipLevel, 0, levels - 1)));
        attachment.setSlice(0);
        attachment.setDepthPlane(0);
        // A negative slice selects slice 0; converted to unsigned as it is, -1 would become a huge
        // index.
        const int32_t slice = std::max(targets.depthSlice, 0);
        // Dimensions 5 and 6 select by array slice, 3 by depth plane and 4 by cube face, where
        // depthSlice is ignored and face -1 becomes 0. Other dimensions stay at slice 0 and plane
        // 0 as set above.
        if (surface.dimension == 5 || surface.dimension == 6)
            attachment.setSlice(static_cast<uint64_t>(slice));
        else if (surface.dimension == 3)
            attachment.setDepthPlane(static_cast<uint64_t>(slice));
        else if (surface.dimension == 4)
            attachment.setSlice(static_cast<uint64_t>(std::clamp(targets.cubeFace, 0, 5)));
    }

    // A clear requested through pass.clearFlags beats the load action of the targets. Bit 1 covers
    // the colour attachments together, so they can't be cleared one by one this way.
    uint64_t ColorLoadAction(const MetalPassState& pass, uint32_t index)
    {
        if (pass.clearFlags & 1)
            return mtl::kLoadActionClear;
        const uint8_t action = pass.targets.colorLoadActions[index];
        if (action == kRenderBufferDontCare)
            return mtl::kLoadActionDontCare;
        // Values other than DontCare and Clear end up as Load, which keeps the old contents.
        return action == kRenderBufferClear ? mtl::kLoadActionClear : mtl::kLoadActionLoad;
    }

    // Serves depth with clearBit 2 and stencil with clearBit 4. Both share depthLoadAction, so
    // Clear there clears the two together, while clearFlags can pick one: with flags 2 and action
    // Load, depth is cleared and stencil is loaded.
    uint64_t DepthLoadAction(const MetalPassState& pass, int32_t clearBit)
    {
        if ((pass.clearFlags & clearBit) || pass.targets.depthLoadAction == kRenderBufferClear)
            return mtl::kLoadActionClear;
        return pass.targets.depthLoadAction == kRenderBufferDontCare ? mtl::kLoadActionDontCare : mtl::kLoadActionLoad;
    }

    // A surface made anew over old contents is cleared by the first pass that uses it.
    void ClearIfRecreated(mtl::RenderPassAttachmentDescriptor& attachment, bool& needsClear)
    {
        if (!needsClear)
            return;
        // The flag is a reference into the surface, so it is used up here and later passes keep
        // what this one draws.
        needsClear = false;
        if (attachment.loadAction == mtl::kLoadActionDontCare)
            attachment.setLoadAction(mtl::kLoadActionClear);
    }

    // An id without an entry gives an empty reference, which callers treat as no texture.
    mtl::Ref<mtl::Texture> TextureOfID(TextureID id)
    {
        MetalTextureEntry* entry = FindMetalTextureEntry(id);
        return entry != nullptr ? entry->texture : mtl::Ref<mtl::Texture>();
    }
}

// Turns the engine's store action into Metal's, given whether a resolve texture is really
// attached. Asking for Store with a resolve texture gives StoreAndMultisampleResolve where the GPU
// has it and plain MultisampleResolve where it doesn't; in the second case the separate samples
// are lost and the resolved image is kept.
uint64_t ChooseStoreAction(uint32_t action, uint32_t metalFlags, uint64_t storageMode, bool hasResolve,
    bool forceResolve)
{
    const bool storeAndResolve = MetalCapsRecord().hasStoreAndResolve;
    // Such a surface is rendered directly into the texture that must survive the pass, so its
    // contents are stored even if the caller asked for DontCare.
    if ((metalFlags & kMetalSurfaceMemoryless) && !storeAndResolve)
        action = kRenderBufferStore;
    if (hasResolve)
    {
        // Memoryless samples have no memory to be stored in, and with DontCare the samples aren't
        // wanted. In both cases the resolved image is still written.
        if (storageMode == mtl::kStorageModeMemoryless || action == kRenderBufferStoreDontCare)
            return mtl::kStoreActionMultisampleResolve;
        // forceResolve makes a difference for kRenderBufferResolve: without it that action falls
        // through to the table and gives a plain resolve, with it the samples are stored too where
        // the GPU allows it.
        if (forceResolve || action == kRenderBufferStore || action == kRenderBufferStoreAndResolve)
            return storeAndResolve ? mtl::kStoreActionStoreAndMultisampleResolve : mtl::kStoreActionMultisampleResolve;
    }
    else if (action == kRenderBufferResolve || action == kRenderBufferStoreAndResolve)
        return mtl::kStoreActionStore;
    // Indexed by the engine's action value, so the order of the entries must follow that enum.
    // Resolve actions without a resolve texture have already returned Store, because Metal rejects
    // a resolving store action that has no resolve texture.
    static const uint64_t kStoreActions[4] = {mtl::kStoreActionStore, mtl::kStoreActionMultisampleResolve,
        mtl::kStoreActionStoreAndMultisampleResolve, mtl::kStoreActionDontCare};
    // Values of 4 and above don't index the table and become DontCare.
    return action < 4 ? kStoreActions[action] : mtl::kStoreActionDontCare;
}

// -- Targets

void GfxDeviceMetalBase::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    // The eye goes back to the left one; its viewport comes back before the first draw, after the
    // switch below has put the viewport to the whole target.
    if (const int stereoMode = m_State.singlePassStereoMode)
        m_StereoSupport.OnSetRenderTargets(stereoMode);
    MetalPassState& pass = m_Context.GetPass();
    // New surfaces end the old pass and start from fresh viewport, scissor and clear values. The
    // same surfaces take the path below, which leaves viewport and scissor alone.
    if (TargetsDiffer(setup, pass.targets))
    {
        ++m_RenderTargetChangeCount;
        SwitchRenderTargets(setup, nullptr, nullptr);
        // Done after the switch, when the encoder of the old targets has already been ended.
        SplitCommandBuffer();
        return;
    }
    // The clear was asked for under the old load actions, so its pass is begun before
    // ApplyRenderTargets overwrites them.
    if (pass.clearPending)
        BeginPendingPass();
    // A discard outlives setting the same surfaces again: if slot 0 is recorded as DontCare and
    // setup says Store, the merged action stays DontCare. Slots can be compared by index because
    // TargetsDiffer has just found the same surfaces in the same order.
    GfxRenderTargetSetup merged = setup;
    for (uint32_t i = 0; i < merged.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (pass.targets.colorStoreActions[i] == kRenderBufferStoreDontCare)
            merged.colorStoreActions[i] = kRenderBufferStoreDontCare;
    if (pass.targets.depthStoreAction == kRenderBufferStoreDontCare)
        merged.depthStoreAction = kRenderBufferStoreDontCare;
    ApplyRenderTargets(merged);
}

// The order of steps matters. The outgoing pass is finished while pass.targets and the static
// clear values still describe it, and only then are the new targets and values written.
// clearColors and depthStencilClear may be null, which leaves zeros.
void GfxDeviceMetalBase::SwitchRenderTargets(const GfxRenderTargetSetup& setup, const float (*clearColors)[4],
    const RenderPassAttachment* depthStencilClear)
{
    MetalPassState& pass = m_Context.GetPass();
    // Needs the old and the new targets side by side, so it comes before ApplyRenderTargets
    // replaces the old ones.
    if (MetalCapsRecord().resolveOnTargetSwitch)
        ResetMetalFlagsOfReplacedTargets(setup, pass.targets, false);
    EndCurrentRenderPass(true);
    ApplyRenderTargets(setup);
    // A depth-only setup, or one with an empty first colour slot, takes its size from the depth
    // surface.
    const RenderSurfaceBase* first = setup.colorCount > 0 && setup.colors[0] ? setup.colors[0] : setup.depthSurface;
    const int mip = std::max(setup.mipLevel, 0);
    // The viewport and scissor cover the mip being drawn to: a 1024x512 surface at mip 2 gives
    // 256x128. A negative mip counts as 0, since shifting by a negative count is undefined.
    const int32_t size[4] = {0, 0, SurfaceWidth(first) >> mip, SurfaceHeight(first) >> mip};
    std::memcpy(pass.viewport, size, sizeof(size));
    std::memcpy(pass.scissorRect, size, sizeof(size));
    // Reset only after EndCurrentRenderPass, which may still build a descriptor for a pending
    // clear of the old targets from these values. Zeroing the whole array keeps colours of an
    // earlier pass out of slots that this one doesn't fill.
    std::memset(s_AttachmentClearColors, 0, sizeof(s_AttachmentClearColors));
    for (uint32_t i = 0; clearColors != nullptr && i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
        std::memcpy(s_AttachmentClearColors[i], clearColors[i], sizeof(s_AttachmentClearColors[i]));
    s_DepthStencilClearDepth = depthStencilClear ? depthStencilClear->clearValue[0] : 0.0f;
    s_DepthStencilClearStencil = depthStencilClear ? static_cast<int32_t>(depthStencilClear->GetClearStencil()) : 0;
}

void GfxDeviceMetalBase::ApplyRenderTargets(const GfxRenderTargetSetup& setup)
{
    MetalPassState& pass = m_Context.GetPass();
    pass.targets = setup;
    // Reads pass.targets, so it has to follow the assignment above.
    pass.passFormatId = ComputePassFormatId();
    // Once the context is marked as using heaps there is nothing more to learn, and the surfaces
    // are no longer examined. The version test also keeps heap() from being called on systems
    // older than 10.0.
    if (m_Context.UsesHeaps() || !mtl::IsOSVersionAtLeast(10, 0))
        return;
    // One heap-backed attachment is enough, so the search stops at the first and depth is looked
    // at only if no colour had one.
    bool fromHeap = false;
    for (uint32_t i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets && !fromHeap; ++i)
        if (RenderSurfaceMetal* color = AsMetalSurface(setup.colors[i]))
            fromHeap = bool(color->texture->heap());
    if (!fromHeap && setup.depthSurface != nullptr)
        fromHeap = bool(AsMetalSurface(setup.depthSurface)->texture->heap());
    m_Context.SetUsesHeaps(fromHeap);
}

// Gives each distinct combination of formats, sample count and colour count a small number, so
// passes can be compared by id. The same combination gets the same id again for as long as the map
// lives.
uint16_t GfxDeviceMetalBase::ComputePassFormatId()
{
    const GfxRenderTargetSetup& targets = m_Context.GetPass().targets;
    // Zeroed first, so empty slots and unused bytes are equal between equal passes; stray bytes
    // would give one layout several ids.
    MetalPassFormatKey key = {};
    // Low byte first. Format value 260 is stored as the bytes 4 and 1; a single byte would confuse
    // it with format 4.
    auto put16 = [&key](size_t offset, uint64_t value) {
        key[offset] = static_cast<uint8_t>(value & 0xFF);
        key[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    };
    const uint32_t count = std::min<uint32_t>(targets.colorCount, kMaxSupportedRenderTargets);
    // Colour i takes bytes 2i and 2i + 1, depth takes 16 and 17, samples byte 20 and the colour
    // count byte 21. Eight colours fill bytes 0 to 15, so a higher target limit would run into the
    // depth bytes.
    for (uint32_t i = 0; i < count; ++i)
        put16(2 * i, SurfaceColorPixelFormat(targets.colors[i]));
    // A depth surface can lack its main texture, in which case the single-sample one supplies the
    // format.
    if (RenderSurfaceMetal* depth = AsMetalSurface(targets.depthSurface))
        put16(16, depth->texture ? depth->texture->pixelFormat() : depth->resolvedTexture->pixelFormat());
    uint32_t samples = 1;
    if (count > 0 && targets.colors[0] != nullptr)
    {
        const RenderSurfaceMetal* first = AsMetalSurface(targets.colors[0]);
        // A memoryless surface drawn straight into its resolve texture counts as one sample,
        // whatever surface->samples says, because the key describes what AddColorAttachment really
        // attaches.
        samples = IsMemorylessWithoutStoreAndResolve(first->metalFlags) ? 1 : first->samples;
    }
    key[20] = static_cast<uint8_t>(samples);
    key[21] = static_cast<uint8_t>(count);
    auto found = m_RenderPassFormatIds.find(key);
    if (found != m_RenderPassFormatIds.end())
        return found->second;
    // The id is the index the key is about to get in m_RenderPassFormats, so it is taken before
    // push_back: the first key gets 0, the next 1. Entries must not be removed or reordered, or
    // ids already handed out would point at other formats.
    const uint16_t id = static_cast<uint16_t>(m_RenderPassFormats.size());
    m_RenderPassFormatIds.emplace(key, id);
    m_RenderPassFormats.push_back(key);
    return id;
}

RenderSurfaceHandle GfxDeviceMetalBase::GetActiveRenderColorSurface(int index) const
{
    const GfxRenderTargetSetup& targets = m_Context.GetPass().targets;
    // Out-of-range indices give an empty handle. A slot inside the count can still hold a null
    // surface, so callers have to test the handle either way.
    if (index < 0 || static_cast<uint32_t>(index) >= targets.colorCount)
        return RenderSurfaceHandle();
    return RenderSurfaceHandle(targets.colors[index]);
}

RenderSurfaceHandle GfxDeviceMetalBase::GetActiveRenderDepthSurface() const
{
    return RenderSurfaceHandle(m_Context.GetPass().targets.depthSurface);
}

int GfxDeviceMetalBase::GetActiveRenderTargetCount() const
{
    return static_cast<int>(m_Context.GetPass().targets.colorCount);
}

// -- The pass descriptor

void GfxDeviceMetalBase::AddColorAttachment(mtl::RenderPassDescriptor& descriptor, uint32_t index)
{
    MetalPassState& pass = m_Context.GetPass();
    const GfxRenderTargetSetup& targets = pass.targets;
    RenderSurfaceMetalColor* surface = AsMetalColor(targets.colors[index]);
    // An empty slot is left out of the descriptor, and the later attachments keep their own
    // indices.
    if (surface == nullptr)
        return;
    // Comes before surface->texture is read, so that a change it makes to the surface is seen by
    // this pass.
    TakePendingDrawable(*surface);
    mtl::Ref<mtl::Texture> render = surface->texture;
    mtl::Ref<mtl::Texture> resolve;
    // Found through the id table, not through the surface's own texture field, so it follows the
    // last registration for that id.
    mtl::Ref<mtl::Texture> resolveSurfaceTexture = surface->resolveSurface
        ? TextureOfID(surface->resolveSurface->textureID)
        : mtl::Ref<mtl::Texture>();
    // Only multisampled surfaces resolve. A separate resolve surface is preferred over the
    // surface's own resolved texture, and a surface whose creation failed offers no texture of its
    // own here.
    if (surface->samples > 1)
        resolve = surface->resolveSurface ? resolveSurfaceTexture
            : !(surface->flags & kSurfaceCreateFailed)
            ? surface->resolvedTexture
            : mtl::Ref<mtl::Texture>();
    // The resolve texture becomes the render target itself, so there is nothing left to resolve
    // and the multisampled texture stays out of the pass.
    if (IsMemorylessWithoutStoreAndResolve(surface->metalFlags) && resolve)
    {
        render = resolve;
        resolve = nullptr;
    }
    if (!render)
        return;
    mtl::Ref<mtl::RenderPassColorAttachmentDescriptor> attachment =
        NewMetalObject<mtl::RenderPassColorAttachmentDescriptor>("MTLRenderPassColorAttachmentDescriptor");
    attachment->setTexture(render);
    PlaceAttachment(*attachment.operator->(), *surface, *render.operator->(), targets);
    // A pending clear paints the attachments in one colour; otherwise each has its own from
    // BeginRenderPass, or zeros.
    const float* clear = (pass.clearFlags & 1) ? pass.clearColor : s_AttachmentClearColors[index];
    attachment->setClearColor(clear[0], clear[1], clear[2], clear[3]);
    attachment->setLoadAction(ColorLoadAction(pass, index));
    // Must follow setLoadAction, because it looks at the action already chosen and may replace it.
    ClearIfRecreated(*attachment.operator->(), surface->needsClear);
    // With deferred store actions Metal lets the action stay unknown while the pass is encoded,
    // but it must be set before the encoder ends. hasResolve keeps what that later choice needs to
    // know.
    if (MetalCapsRecord().useDeferredStoreActions)
    {
        attachment->setStoreAction(mtl::kStoreActionUnknown);
        attachment->setResolveTexture(resolve);
        pass.hasResolve[index] = bool(resolve);
        // A resolve texture is attached even when nothing resolves yet. ResolveColorSurface can
        // still set hasResolve while the pass is open, and the attachments of a running encoder
        // can't be changed.
        if (!resolve)
            attachment->setResolveTexture(resolveSurfaceTexture ? resolveSurfaceTexture : surface->resolvedTexture);
    }
    else
    {
        attachment->setStoreAction(ChooseStoreAction(targets.colorStoreActions[index], surface->metalFlags,
            render->storageMode(), bool(resolve), false));
        attachment->setResolveTexture(resolve);
    }
    descriptor.setColorAttachment(index, attachment);
}

void GfxDeviceMetalBase::AddDepthAttachments(mtl::RenderPassDescriptor& descriptor)
{
    MetalPassState& pass = m_Context.GetPass();
    const GfxRenderTargetSetup& targets = pass.targets;
    const GraphicsCapsMetal& caps = MetalCapsRecord();
    RenderSurfaceMetalDepth* surface = AsMetalDepth(targets.depthSurface);
    if (surface == nullptr)
        return;
    const bool memoryless = (surface->metalFlags & kMetalSurfaceMemoryless) != 0;
    // The single-sample depth texture is made the first time a pass needs it and then kept on the
    // surface. Without it there would be nothing to attach, as direct below picks resolvedTexture.
    if (surface->samples > 1 && memoryless && !caps.hasStoreAndResolve && !surface->resolvedTexture)
        CreateSingleSampleDepthTexture(*surface,
            surface->depthFormat != 0 ? surface->depthFormat : m_DefaultDepthFormat);
    const bool direct = memoryless && !caps.hasStoreAndResolve;
    // Here the pass itself resolves depth. The last condition means that the samples can't be
    // stored as well, so after the pass the depth is found in resolvedTexture.
    const bool resolvesDepth = surface->samples > 1 && !memoryless && surface->resolvedTexture && caps.hasGPUFamily3 &&
        !caps.hasStoreAndResolve;
    // Depth and stencil know only two outcomes: DontCare drops them, and every other action, the
    // resolving ones included, stores them.
    const uint64_t store = targets.depthStoreAction == kRenderBufferStoreDontCare
        ? mtl::kStoreActionDontCare
        : mtl::kStoreActionStore;
    if (mtl::Ref<mtl::Texture> texture = direct ? surface->resolvedTexture : surface->texture)
    {
        mtl::Ref<mtl::RenderPassDepthAttachmentDescriptor> depth =
            NewMetalObject<mtl::RenderPassDepthAttachmentDescriptor>("MTLRenderPassDepthAttachmentDescriptor");
        depth->setTexture(texture);
        PlaceAttachment(*depth.operator->(), *surface, *texture.operator->(), targets);
        // Turns the caller's depth around for the reversed buffer: a clear to 1, the far plane,
        // writes 0, and 0.25 writes 0.75.
        depth->setClearDepth(1.0 - ((pass.clearFlags & 2) ? pass.clearDepth : s_DepthStencilClearDepth));
        depth->setLoadAction(DepthLoadAction(pass, 2));
        ClearIfRecreated(*depth.operator->(), surface->needsClear);
        depth->setStoreAction(resolvesDepth ? mtl::kStoreActionMultisampleResolve : store);
        if (resolvesDepth)
            depth->setResolveTexture(surface->resolvedTexture);
        // Placed after the choices above because it overrides them; the resolve texture stays
        // attached for the action set later.
        if (caps.useDeferredStoreActions)
            depth->setStoreAction(mtl::kStoreActionUnknown);
        descriptor.setDepthAttachment(depth);
    }
    // A memoryless surface rendered single-sampled keeps its stencil in the resolved texture only.
    mtl::Ref<mtl::Texture> stencilTexture = direct ? surface->resolvedStencilTexture : surface->stencilTexture;
    if (!stencilTexture)
        return;
    mtl::Ref<mtl::RenderPassStencilAttachmentDescriptor> stencil =
        NewMetalObject<mtl::RenderPassStencilAttachmentDescriptor>("MTLRenderPassStencilAttachmentDescriptor");
    stencil->setTexture(stencilTexture);
    PlaceAttachment(*stencil.operator->(), *surface, *stencilTexture.operator->(), targets);
    const int32_t clearStencil = (pass.clearFlags & 4) ? pass.clearStencil : s_DepthStencilClearStencil;
    stencil->setClearStencil(static_cast<uint32_t>(clearStencil));
    stencil->setLoadAction(DepthLoadAction(pass, 4));
    // In this case the stencil starts from the clear value whatever load action the targets ask
    // for, so it doesn't carry over from one pass to the next.
    if (memoryless && surface->resolvedStencilTexture && caps.hasGPUFamily3 && !caps.hasStoreAndResolve)
        stencil->setLoadAction(mtl::kLoadActionClear);
    // Stencil has its own flag: sharing needsClear would fail, since the depth attachment has
    // already used that one up.
    ClearIfRecreated(*stencil.operator->(), surface->stencilNeedsClear);
    stencil->setStoreAction(caps.useDeferredStoreActions ? mtl::kStoreActionUnknown : store);
    descriptor.setStencilAttachment(stencil);
}

// Building has side effects: it uses up the pending clear and the needsClear flags of the
// surfaces. The result must therefore start an encoder; a descriptor that is built and dropped
// loses those clears.
mtl::Ref<mtl::RenderPassDescriptor> GfxDeviceMetalBase::BuildPassDescriptor()
{
    MetalPassState& pass = m_Context.GetPass();
    mtl::Ref<mtl::RenderPassDescriptor> descriptor = NewMetalObject<mtl::RenderPassDescriptor>(
        "MTLRenderPassDescriptor");
    // AddColorAttachment writes these flags only with deferred store actions and only for slots it
    // attaches, so leftovers of the last pass are wiped first.
    std::fill(std::begin(pass.hasResolve), std::end(pass.hasResolve), false);
    for (uint32_t i = 0; i < pass.targets.colorCount && i < kMaxSupportedRenderTargets; ++i)
        AddColorAttachment(*descriptor.operator->(), i);
    AddDepthAttachments(*descriptor.operator->());
    // The load actions now carry the clear. Left set, the flag would make EndCurrentRenderPass or
    // SetRenderTargets treat it as still to be done.
    pass.clearPending = false;
    return descriptor;
}

void GfxDeviceMetalBase::BeginPendingPass()
{
    // An open encoder already belongs to the current targets, so repeated calls cost nothing.
    if (m_Context.GetRenderEncoder())
        return;
    mtl::Ref<mtl::RenderPassDescriptor> descriptor = BuildPassDescriptor();
    // A Metal command buffer can have only one encoder open at a time, so the compute encoder has
    // to end first.
    m_Context.EndComputeEncoder();
    m_Context.BeginRenderEncoder(descriptor);
    OnRenderPassBegun();
    // Raster and depth-stencil state belong to an encoder and are lost with the old one. The dirty
    // marks make them count as unset even if their values haven't changed.
    m_Context.GetStates().rasterDirty = true;
    m_Context.GetStates().depthStencilDirty = true;
    // A new encoder starts without pipeline states: the render one and the compute program are set again.
    MetalDrawState& draw = m_Context.GetDraw();
    draw.pipeline = nullptr;
    draw.computeProgram = nullptr;
    draw.boundComputePipeline = nullptr;
    const MetalPassState& pass = m_Context.GetPass();
    mtl::RenderCommandEncoder& encoder = *m_Context.GetRenderEncoder().operator->();
    // A new Metal encoder starts with a viewport over the whole attachment. The recorded one is
    // replayed, which also brings in changes made while no encoder was open.
    mtl::Viewport viewport;
    viewport.originX = pass.viewport[0];
    viewport.originY = pass.viewport[1];
    viewport.width = pass.viewport[2];
    viewport.height = pass.viewport[3];
    encoder.setViewport(viewport);
    // The stored rectangle is the whole target while scissor is off.
    encoder.setScissorRect(MetalScissorRect(pass.scissorRect));
}

void GfxDeviceMetalBase::EndCurrentRenderPass(bool keepTargets)
{
    MetalPassState& pass = m_Context.GetPass();
    if (!m_Context.GetRenderEncoder())
    {
        // A clear with no draw after it still has to reach the textures. An empty pass does that,
        // since its load and store actions run without any draw.
        if (pass.clearPending)
        {
            m_Context.BeginRenderEncoder(BuildPassDescriptor());
            m_Context.EndRenderPass();
        }
        return;
    }
    m_Context.EndRenderPass();
    // Mipmaps are made by a blit encoder, which can't be opened until the render encoder has
    // ended, and they need the finished top level.
    for (uint32_t i = 0; i < pass.targets.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        RenderSurfaceMetal* surface = AsMetalSurface(pass.targets.colors[i]);
        const uint32_t mips = kSurfaceCreateMipmap | kSurfaceCreateAutoGenerateMips;
        // Both flags are required: a surface that has mipmaps but not automatic ones keeps what
        // was written to its levels.
        if (surface == nullptr || !surface->texture || (surface->flags & mips) != mips)
            continue;
        m_Context.GetBlitEncoder()->generateMipmapsForTexture(surface->texture);
        m_Context.EndBlitEncoder();
    }
    // Callers that pass true set targets of their own next or go on with the same ones.
    if (keepTargets)
        return;
    // Starts from the old targets, so fields not named here, such as the load and store actions,
    // carry over.
    GfxRenderTargetSetup backBuffer = pass.targets;
    backBuffer.colors[0] = m_BackBufferColor;
    backBuffer.depthSurface = m_BackBufferDepth;
    backBuffer.colorCount = 1;
    backBuffer.mipLevel = 0;
    const int32_t size[4] = {0, 0, SurfaceWidth(m_BackBufferColor), SurfaceHeight(m_BackBufferColor)};
    std::memcpy(pass.viewport, size, sizeof(size));
    std::memcpy(pass.scissorRect, size, sizeof(size));
    ApplyRenderTargets(backBuffer);
}

void GfxDeviceMetalBase::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
    // Comes after the base class call because it reads m_BackBufferColor and m_BackBufferDepth
    // when it goes back to the back buffer.
    EndCurrentRenderPass(false);
}

void GfxDeviceMetalBase::SetDisplayBackBuffer()
{
    const MetalShellHooks& shell = GetMetalShellHooks();
    // The shell may leave either hook unset; that counts as having no such surface.
    RenderSurfaceBase* color = shell.getMainDisplayColorSurface ? shell.getMainDisplayColorSurface() : nullptr;
    RenderSurfaceBase* depth = shell.getMainDisplayDepthSurface ? shell.getMainDisplayDepthSurface() : nullptr;
    if (color == nullptr && depth == nullptr)
        return;
    (IsNullRealGfxDevice() ? static_cast<GfxDevice&>(*this) : GetRealGfxDevice())
        .SetBackBufferColorDepthSurface(color, depth);
    // Read again from the members, after the call above has had its chance to change them.
    RenderSurfaceMetal* backColor = AsMetalSurface(m_BackBufferColor);
    RenderSurfaceMetal* backDepth = AsMetalSurface(m_BackBufferDepth);
    backColor->loadAction = kRenderBufferClear;
    backDepth->loadAction = kRenderBufferClear;
    // With the flags at 0 both surfaces count as ordinary textures, not memoryless ones, when
    // attachments and store actions are chosen.
    if (MetalCapsRecord().hasGPUFamily3)
        backColor->metalFlags = backDepth->metalFlags = 0;
    // Where this hook is installed it takes over setting the targets, and the direct path below is
    // skipped.
    if (const auto activate = GetGfxDeviceSetupHooks().activateRenderSurfaces)
    {
        activate(*this, 1, &m_BackBufferColor, m_BackBufferDepth, 0, -1, 0, 0);
        return;
    }
    GfxRenderTargetSetup setup = {};
    setup.colors[0] = m_BackBufferColor;
    setup.depthSurface = m_BackBufferDepth;
    setup.colorCount = 1;
    setup.mipLevel = 0;
    setup.cubeFace = -1;
    setup.depthSlice = 0;
    setup.colorLoadActions[0] = kRenderBufferClear;
    setup.depthLoadAction = kRenderBufferClear;
    ValidateAndSetRenderTargets(setup);
}

void GfxDeviceMetalBase::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // Copying a surface onto itself or with a null on either side does nothing.
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    RenderSurfaceMetal& target = *AsMetalSurface(destination);
    const RenderSurfaceMetal& from = *static_cast<const RenderSurfaceMetal*>(source);
    CopyMetalSurface(target, from);
}

// -- Native render passes

void GfxDeviceMetalBase::BeginRenderPass(const RenderPassSetup& setup)
{
    GfxRenderTargetSetup targets = {};
    float clearColors[kMaxSupportedRenderTargets][4] = {};
    const RenderPassAttachment* depth = nullptr;
    // Sorts the flat attachment list into one depth target and consecutive colours. Depth takes no
    // colour index, so colours after it move down by one: with colour, depth, colour and
    // depthAttachment 1, attachments 0 and 2 become colours 0 and 1. NextSubPass applies the same
    // shift to the subpass lists.
    for (size_t i = 0; i < setup.attachments.size(); ++i)
    {
        const RenderPassAttachment& attachment = setup.attachments[i];
        if (static_cast<int32_t>(i) == setup.depthAttachment)
        {
            depth = &attachment;
            targets.depthSurface = attachment.surface;
            targets.depthLoadAction = static_cast<uint8_t>(attachment.loadAction);
            targets.depthStoreAction = static_cast<uint8_t>(attachment.storeAction);
            continue;
        }
        // Colours beyond the limit are left out, while the loop goes on because the depth
        // attachment may still follow.
        if (targets.colorCount >= kMaxSupportedRenderTargets)
            continue;
        const uint32_t index = targets.colorCount++;
        targets.colors[index] = attachment.surface;
        targets.colorLoadActions[index] = static_cast<uint8_t>(attachment.loadAction);
        targets.colorStoreActions[index] = static_cast<uint8_t>(attachment.storeAction);
        std::memcpy(clearColors[index], attachment.clearValue, sizeof(clearColors[index]));
    }
    if (!setup.attachments.empty())
    {
        // The targets have one mip, face and slice for all attachments, and the first attachment
        // decides them.
        targets.mipLevel = setup.attachments[0].GetMipLevel();
        targets.cubeFace = setup.attachments[0].GetCubeFace();
        targets.depthSlice = setup.attachments[0].GetDepthSlice();
    }
    // NextSubPass below reads this index, so it must be set before that call.
    m_Context.GetPass().depthAttachmentIndex = setup.depthAttachment;
    ++m_RenderTargetChangeCount;
    // Switches without asking TargetsDiffer. Even with the same surfaces, the new pass brings its
    // own load actions and clear values, which need a new encoder.
    SwitchRenderTargets(targets, clearColors, depth);
    SplitCommandBuffer();
    NextSubPass();
}

void GfxDeviceMetalBase::NextSubPass()
{
    MetalPassState& pass = m_Context.GetPass();
    const int current = GetCurrentSubPass();
    // Outside the list of subpasses the maps stay as they were.
    if (current < 0 || static_cast<size_t>(current) >= GetRenderPass().subPasses.size())
        return;
    const RenderPassSubPass& subPass = GetRenderPass().subPasses[current];
    // A depth index of -1 becomes the largest unsigned value, so no attachment index is above it
    // and nothing is shifted.
    const uint32_t depth = static_cast<uint32_t>(pass.depthAttachmentIndex);
    // Packs eight slots of 4 bits, slot i at bit 4i. With depth at attachment 1 and the colour
    // list {2, 0}, slot 0 becomes 1 because 2 lies after depth, slot 1 stays 0, and the unlisted
    // slots map to themselves, which gives 0x76543201.
    auto remap = [depth](const dynamic_array<int32_t>& list, bool isInput) {
        uint32_t map = 0;
        for (uint32_t i = 0; i < 8; ++i)
        {
            uint32_t index = i;
            if (i < list.size())
            {
                index = static_cast<uint32_t>(list[i]);
                if (isInput && index == depth)
                    index = 7;
                if (index > depth)
                    --index;
            }
            map |= (index & 0xF) << (4 * i);
        }
        return map;
    };
    pass.subpassOutputMap = remap(subPass.colors, false);
    pass.subpassInputMap = remap(subPass.inputs, true);
}

void GfxDeviceMetalBase::EndRenderPass()
{
    MetalPassState& pass = m_Context.GetPass();
    pass.subpassInputMap = 0x01234567;
    pass.subpassOutputMap = 0x01234567;
}

// -- Resolves

mtl::Ref<mtl::Texture> GfxDeviceMetalBase::GetResolveTexture(const RenderSurfaceBase* surface) const
{
    // Reads the texture from the descriptor the pass was begun with, not from the surface, so it
    // is the one this pass really resolves into. Without a descriptor, or for a surface that isn't
    // bound, the result is empty.
    const mtl::Ref<mtl::RenderPassDescriptor>& descriptor = m_Context.GetPassDescriptor();
    const GfxRenderTargetSetup& targets = m_Context.GetPass().targets;
    for (uint32_t i = 0; descriptor && i < targets.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (targets.colors[i] == surface && descriptor->colorAttachments[i])
            return descriptor->colorAttachments[i]->resolveTexture;
    return mtl::Ref<mtl::Texture>();
}

void GfxDeviceMetalBase::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    RenderSurfaceMetal* source = AsMetalSurface(sourceHandle.object);
    RenderSurfaceMetal* destination = AsMetalSurface(destinationHandle.object);
    if (source == nullptr || destination == nullptr)
        return;
    // The destination takes over the source's texture and no copy is made. Both surfaces then
    // share one texture, and registering it makes lookups by the destination's id find it too.
    if (source->flags & kSurfaceCreateNeverKeep)
    {
        destination->texture = source->samples > 1 ? source->resolvedTexture : source->texture;
        RegisterMetalTexture(destination->textureID, destination->texture);
        return;
    }
    // A source with a resolve surface is resolved by its own pass, so the destination just takes
    // that pass's resolve texture. This works only while the source is bound, hence the search
    // first.
    if (source->resolveSurface != nullptr)
    {
        const GfxRenderTargetSetup& targets = m_Context.GetPass().targets;
        const bool bound =
            std::find(targets.colors, targets.colors + std::min<uint32_t>(targets.colorCount, 8), source) !=
            targets.colors + std::min<uint32_t>(targets.colorCount, 8);
        if (!bound)
            return;
        destination->texture = GetResolveTexture(source);
        RegisterMetalTexture(destination->textureID, destination->texture);
        return;
    }
    MetalPassState& pass = m_Context.GetPass();
    // Marks the attachment as resolving before the pass ends, because with deferred store actions
    // the choice is still open until then.
    for (uint32_t i = 0; i < pass.targets.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (pass.targets.colors[i] == source)
            pass.hasResolve[i] = true;
    // The clear and the blit below need encoders of their own, so the render encoder has to be
    // closed first. The targets stay for the draws that follow.
    EndCurrentRenderPass(true);
    // The copy may cover only part of the destination, so a recreated one is cleared first; doing
    // it after the blit would wipe the copied image.
    ClearUninitializedSurface(*destination);
    BlitSurface(*source, *destination);
}

// The source handle is ignored: what gets copied is the depth surface bound at the moment.
void GfxDeviceMetalBase::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle destinationHandle)
{
    RenderSurfaceMetal* destination = AsMetalSurface(destinationHandle.object);
    RenderSurfaceMetal* bound = AsMetalSurface(m_Context.GetPass().targets.depthSurface);
    if (destination == nullptr || bound == nullptr)
        return;
    EndCurrentRenderPass(true);
    ClearUninitializedSurface(*destination);
    BlitSurface(*bound, *destination);
}

// Copies level 0 of slice 0 at the source's effective size. A texture copy neither scales nor
// converts, so the destination must be at least that large and of a matching format. No render
// encoder may be open here.
void GfxDeviceMetalBase::BlitSurface(const RenderSurfaceMetal& source, const RenderSurfaceMetal& destination)
{
    mtl::Region region;
    region.width = static_cast<uint64_t>(SurfaceWidth(&source));
    region.height = static_cast<uint64_t>(SurfaceHeight(&source));
    region.depth = 1;
    m_Context.GetBlitEncoder()->copyFromTexture(source.texture, 0, 0, region, destination.texture, 0, 0, 0, 0, 0);
    m_Context.EndBlitEncoder();
}

// Clears a recreated surface at once, with an empty pass of its own, for uses that don't go
// through AddColorAttachment or AddDepthAttachments. The callers end the current render pass
// first, since this opens another encoder.
void GfxDeviceMetalBase::ClearUninitializedSurface(RenderSurfaceMetal& surface)
{
    if (!surface.needsClear || !surface.texture)
        return;
    surface.needsClear = false;
    mtl::Ref<mtl::RenderPassDescriptor> descriptor = NewMetalObject<mtl::RenderPassDescriptor>(
        "MTLRenderPassDescriptor");
    // With a resolved texture present the clear is resolved into it too, so it doesn't keep
    // undefined contents.
    const uint64_t store = surface.resolvedTexture ? mtl::kStoreActionMultisampleResolve : mtl::kStoreActionStore;
    if (surface.isColor)
    {
        mtl::Ref<mtl::RenderPassColorAttachmentDescriptor> color =
            NewMetalObject<mtl::RenderPassColorAttachmentDescriptor>("MTLRenderPassColorAttachmentDescriptor");
        color->setTexture(surface.texture);
        color->setClearColor(0.0, 0.0, 0.0, 1.0);
        color->setLoadAction(mtl::kLoadActionClear);
        color->setStoreAction(store);
        color->setResolveTexture(surface.resolvedTexture);
        descriptor->setColorAttachment(0, color);
    }
    else
    {
        RenderSurfaceMetalDepth& depthSurface = *AsMetalDepth(&surface);
        mtl::Ref<mtl::RenderPassDepthAttachmentDescriptor> depth =
            NewMetalObject<mtl::RenderPassDepthAttachmentDescriptor>("MTLRenderPassDepthAttachmentDescriptor");
        depth->setTexture(surface.texture);
        // 0 is the far plane in reversed depth. The value goes straight to Metal, without the 1 -
        // d of AddDepthAttachments.
        depth->setClearDepth(0.0);
        depth->setLoadAction(mtl::kLoadActionClear);
        depth->setStoreAction(store);
        depth->setResolveTexture(surface.resolvedTexture);
        descriptor->setDepthAttachment(depth);
        // Stencil follows its own flag, so contents already drawn by an earlier pass aren't wiped
        // along with the depth.
        if (depthSurface.stencilTexture && depthSurface.stencilNeedsClear)
        {
            depthSurface.stencilNeedsClear = false;
            mtl::Ref<mtl::RenderPassStencilAttachmentDescriptor> stencil =
                NewMetalObject<mtl::RenderPassStencilAttachmentDescriptor>("MTLRenderPassStencilAttachmentDescriptor");
            stencil->setTexture(depthSurface.stencilTexture);
            stencil->setClearStencil(0);
            stencil->setLoadAction(mtl::kLoadActionClear);
            stencil->setStoreAction(mtl::kStoreActionStore);
            descriptor->setStencilAttachment(stencil);
        }
    }
    // Nothing is drawn: the load action clears and the store action writes the result back.
    m_Context.BeginRenderEncoder(descriptor);
    m_Context.EndRenderPass();
}

// Changes only the recorded actions. Without deferred store actions this reaches the pass only if
// its descriptor isn't built yet, as the action is fixed there. SetRenderTargets keeps the mark
// while the same surfaces stay bound.
void GfxDeviceMetalBase::DiscardBoundSurface(const RenderSurfaceBase* surface)
{
    GfxRenderTargetSetup& targets = m_Context.GetPass().targets;
    for (uint32_t i = 0; i < targets.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (targets.colors[i] == surface)
            targets.colorStoreActions[i] = kRenderBufferStoreDontCare;
    if (targets.depthSurface == surface)
        targets.depthStoreAction = kRenderBufferStoreDontCare;
}

// -- Viewport and scissor

mtl::ScissorRect GfxDeviceMetalBase::MetalScissorRect(const int32_t* rect)
{
    // Metal's fields are unsigned, so negatives are raised to 0 before the cast; -5 would
    // otherwise become a number close to 2^64.
    mtl::ScissorRect scissor;
    scissor.x = static_cast<uint64_t>(std::max(rect[0], 0));
    scissor.y = static_cast<uint64_t>(std::max(rect[1], 0));
    scissor.width = static_cast<uint64_t>(std::max(rect[2], 0));
    scissor.height = static_cast<uint64_t>(std::max(rect[3], 0));
    return scissor;
}

void GfxDeviceMetalBase::SetViewport(const RectInt& rect)
{
    MetalPassState& pass = m_Context.GetPass();
    int32_t flipped[4] = {rect.x, rect.y, rect.width, rect.height};
    // Holds the rectangle as given, before the flip. That is what remains recorded in stereo mode
    // 1, where the encoder isn't touched; in other modes ApplyViewportToEncoder replaces it with
    // the flipped one.
    std::memcpy(pass.viewport, flipped, sizeof(flipped));
    FlipRectForSurface(pass.targets.colorCount > 0 ? pass.targets.colors[0] : nullptr, flipped);
    if (m_State.singlePassStereoMode != 1)
        ApplyViewportToEncoder(RectInt(flipped[0], flipped[1], flipped[2], flipped[3]));
}

// Takes a rectangle that is already flipped and records it unchanged. Without an encoder the
// record is enough, as BeginPendingPass replays it.
void GfxDeviceMetalBase::ApplyViewportToEncoder(const RectInt& rect)
{
    MetalPassState& pass = m_Context.GetPass();
    pass.viewport[0] = rect.x;
    pass.viewport[1] = rect.y;
    pass.viewport[2] = rect.width;
    pass.viewport[3] = rect.height;
    if (!m_Context.GetRenderEncoder())
        return;
    mtl::Viewport viewport;
    viewport.originX = rect.x;
    viewport.originY = rect.y;
    viewport.width = rect.width;
    viewport.height = rect.height;
    m_Context.GetRenderEncoder()->setViewport(viewport);
}

RectInt GfxDeviceMetalBase::GetViewport() const
{
    const int32_t* r = m_Context.GetPass().viewport;
    return RectInt(r[0], r[1], r[2], r[3]);
}

void GfxDeviceMetalBase::SetScissorRect(const RectInt& rect)
{
    MetalPassState& pass = m_Context.GetPass();
    pass.scissorRect[0] = rect.x;
    pass.scissorRect[1] = rect.y;
    pass.scissorRect[2] = rect.width;
    pass.scissorRect[3] = rect.height;
    // Set before the call below, which sends the rectangle to the encoder only while scissor is
    // enabled.
    pass.scissorEnabled = true;
    ApplyScissorToEncoder(rect);
}

// Unlike ApplyViewportToEncoder it does the flip itself, so it must be given the unflipped
// rectangle; passing back a recorded one would flip it twice.
void GfxDeviceMetalBase::ApplyScissorToEncoder(const RectInt& rect)
{
    MetalPassState& pass = m_Context.GetPass();
    int32_t flipped[4] = {rect.x, rect.y, rect.width, rect.height};
    FlipRectForSurface(pass.targets.colorCount > 0 ? pass.targets.colors[0] : nullptr, flipped);
    std::memcpy(pass.scissorRect, flipped, sizeof(flipped));
    if (m_Context.GetRenderEncoder() && IsScissorEnabled())
        m_Context.GetRenderEncoder()->setScissorRect(MetalScissorRect(flipped));
}

// Only raises the flag. The recorded rectangle stays, and the encoder sees no change until one is
// applied.
void GfxDeviceMetalBase::SetScissorEnabledFlag()
{
    m_Context.GetPass().scissorEnabled = true;
}

// Metal has no switch for the scissor test, so turning it off means setting a rectangle as large
// as the target.
void GfxDeviceMetalBase::DisableScissor()
{
    MetalPassState& pass = m_Context.GetPass();
    const RenderSurfaceBase* first = pass.targets.colorCount > 0 ? pass.targets.colors[0] : nullptr;
    const int32_t full[4] = {0, 0, SurfaceWidth(first), SurfaceHeight(first)};
    std::memcpy(pass.scissorRect, full, sizeof(full));
    // Tests the flag before it is dropped below: if scissor was already off, the encoder call is
    // skipped.
    if (m_Context.GetRenderEncoder() && pass.scissorEnabled)
        m_Context.GetRenderEncoder()->setScissorRect(MetalScissorRect(full));
    pass.scissorEnabled = false;
}

bool GfxDeviceMetalBase::IsScissorEnabled() const
{
    return m_Context.GetPass().scissorEnabled;
}

RectInt GfxDeviceMetalBase::GetScissorRect() const
{
    const int32_t* r = m_Context.GetPass().scissorRect;
    return RectInt(r[0], r[1], r[2], r[3]);
}
