// Render surfaces, render targets and render passes as every device shares them.
#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    const char* const kRenderPassSetupFile = "./Runtime/GfxDevice/RenderPassSetup";
    const char* const kGfxDeviceFile = "./Runtime/GfxDevice/GfxDevice";
    // Larger than a real subpass index, so std::min replaces it at the first use, and a "first <
    // subPass" test stays false for an attachment that is in no colour list.
    const int kNeverUsed = 0x7FFFFFF;

// Returns false from the enclosing function, so it fits only functions that return bool. The
// do/while wrapper makes it one statement, which lets it stand under an if without braces.
#define RENDER_PASS_ERROR(...) \
    do \
    { \
        LUDEX_LOG_AT(kLogModeError, kRenderPassSetupFile, 0, __VA_ARGS__); \
        return false; \
    } while (0)

    // Decides both registration with the scaler and its undoing in DestroyRenderSurface, so the
    // flags tested here must not change while a surface is registered.
    // kSurfaceCreateNoDynamicScale counts for depth surfaces only: a colour surface with both
    // flags still follows the scale.
    bool FollowsDynamicScale(const RenderSurfaceBase* surface)
    {
        const uint32_t flags = surface->flags;
        return !(flags & kSurfaceCreateFailed) && (flags & kSurfaceCreateDynamicScale) &&
            (surface->isColor || !(flags & kSurfaceCreateNoDynamicScale));
    }

    // The sign is tested before the cast, so a negative index is refused before it is turned into
    // an unsigned value.
    bool IndexInRange(int32_t index, size_t count)
    {
        return index >= 0 && static_cast<size_t>(index) < count;
    }

    // The record fields both surface kinds set before their resource is made; a mip limit below 0
    // keeps the full mip count.
    void InitRenderSurface(RenderSurfaceBase* surface, TextureID textureID, int width, int height, int samples,
        int depth, int mipLimit, int dimension, uint32_t creationFlags, uint32_t surfaceFlags)
    {
        surface->textureID = textureID;
        // Scaled and full size start out equal. The record holds 16-bit sizes, so larger values
        // would be cut by the casts.
        surface->width = surface->scaledWidth = static_cast<uint16_t>(width);
        surface->height = surface->scaledHeight = static_cast<uint16_t>(height);
        surface->depth = static_cast<uint16_t>(depth);
        surface->samples = static_cast<uint8_t>(samples);
        surface->flags = surfaceFlags;
        surface->dimension = static_cast<uint32_t>(dimension);
        // The low 16 bits of the creation flags carry the graphics format; the full value goes on
        // to the backend's resource creation.
        surface->graphicsFormat = static_cast<uint16_t>(creationFlags & 0xFFFF);
        surface->isBackBuffer = 0;
        if (surfaceFlags & kSurfaceCreateNeverKeep)
            surface->storeAction = kRenderBufferStoreDontCare;
        // Without the mipmap flag mipCount keeps the 0 from AllocRenderSurface. Depth counts
        // towards the mip chain only for dimension 3; for other dimensions 1 is passed in its
        // place.
        if (surfaceFlags & kSurfaceCreateMipmap)
        {
            int mips = CalculateMipMapCount3D(width, height, dimension == 3 ? depth : 1);
            if (mipLimit >= 0 && GetGraphicsCaps().hasMipMaxLevel)
                mips = std::min(mips, mipLimit);
            surface->mipCount = static_cast<uint8_t>(mips);
        }
    }
}

// The stencil value lies in clearValue[1] as raw bits, not as a number. Stencil 1 is stored as the
// pattern 0x00000001, which read as a float is a tiny fraction, so a numeric conversion would give
// 0; memcpy keeps the bits without breaking the aliasing rules.
uint32_t RenderPassAttachment::GetClearStencil() const
{
    uint32_t stencil = 0;
    memcpy(&stencil, &clearValue[1], sizeof(stencil));
    return stencil;
}

// Checks a setup, records its face, mip and slice in m_State, then hands it to the device's
// SetRenderTargets. A refused setup is logged and leaves both m_State and the bound targets as
// they were.
void GfxDevice::ValidateAndSetRenderTargets(const GfxRenderTargetSetup& setup)
{
    // Comes before the loop, which uses colorCount to index the colour array.
    if (setup.colorCount > kMaxSupportedRenderTargets)
    {
        LUDEX_LOG_ERROR("SetRenderTargets: %u color render targets given, at most %d are supported", setup.colorCount,
            static_cast<int>(kMaxSupportedRenderTargets));
        return;
    }
    for (uint32_t i = 0; i < setup.colorCount; ++i)
    {
        // An empty colour slot is allowed and skipped; only a surface of the wrong kind is
        // refused.
        if (setup.colors[i] && !setup.colors[i]->isColor)
        {
            LUDEX_LOG_ERROR("SetRenderTargets: Cannot set a depth surface as a color render target");
            return;
        }
    }
    if (setup.depthSurface && setup.depthSurface->isColor)
    {
        LUDEX_LOG_ERROR("SetRenderTargets: Cannot set a color surface as a depth render target");
        return;
    }
    m_State.activeCubeFace = setup.cubeFace;
    m_State.activeMipLevel = setup.mipLevel;
    m_State.activeDepthSlice = setup.depthSlice;
    m_State.stateDirty = true;
    SetRenderTargets(setup);
}

// Checks everything BeginRenderPass and NextSubPass later index or dereference without a test of
// their own: non-null surfaces, attachment indices and colour counts. It changes no state, and the
// first failure is logged and ends the check.
bool GfxDevice::ValidateRenderPassSetup(const RenderPassSetup& setup)
{
    if (setup.attachments.empty())
        RENDER_PASS_ERROR("BeginRenderPass: No attachments specified");
    if (setup.subPasses.empty())
        RENDER_PASS_ERROR("BeginRenderPass: No subpasses specified");

    int refWidth = 0, refHeight = 0, refSamples = 0;
    for (size_t i = 0; i < setup.attachments.size(); ++i)
    {
        const RenderSurfaceBase* surface = setup.attachments[i].surface;
        if (surface == nullptr)
            RENDER_PASS_ERROR("BeginRenderPass: Attachment surface == NULL");
        // The first attachment with a real size becomes the reference. With sizes 0x0, 1920x1080
        // and 1280x720, the second replaces the first as reference and the third is refused.
        if (i == 0 || refWidth == 0 || refHeight == 0)
        {
            refWidth = surface->width;
            refHeight = surface->height;
            refSamples = surface->samples;
            continue;
        }
        // An attachment without a size is compared with nothing, not even by its sample count.
        if (surface->width == 0 || surface->height == 0)
            continue;
        if (surface->width != refWidth || surface->height != refHeight)
            RENDER_PASS_ERROR("BeginRenderPass: Attachment resolutions must match: (%dx%d) vs (%dx%d) in attachment %d",
                refWidth, refHeight, surface->width, surface->height, static_cast<int>(i));
        if (surface->samples != refSamples)
            RENDER_PASS_ERROR("BeginRenderPass: Attachment AA sample counts must match");
    }

    const size_t count = setup.attachments.size();
    // -1 means a pass without depth. Another value must pass the range check before it is used to
    // index the attachments.
    if (setup.depthAttachment != -1)
    {
        if (!IndexInRange(setup.depthAttachment, count))
            RENDER_PASS_ERROR("BeginRenderPass: Depth attachment index %d is out of range", setup.depthAttachment);
        if (setup.attachments[setup.depthAttachment].surface->isColor)
            RENDER_PASS_ERROR("BeginRenderPass: Cannot use color surface as depth attachment");
    }
    for (const RenderPassSubPass& subPass : setup.subPasses)
    {
        if (subPass.colors.size() > kMaxSupportedRenderTargets)
            RENDER_PASS_ERROR("BeginRenderPass: A subpass has %d color attachments, at most %d are supported",
                static_cast<int>(subPass.colors.size()), static_cast<int>(kMaxSupportedRenderTargets));
        for (int32_t index : subPass.colors)
        {
            if (!IndexInRange(index, count))
                RENDER_PASS_ERROR("BeginRenderPass: Attachment index %d is out of range", index);
            if (!setup.attachments[index].surface->isColor)
                RENDER_PASS_ERROR("BeginRenderPass: Cannot use depth surface as color attachment");
        }
        // Inputs may be colour or depth surfaces, so only their range is checked.
        for (int32_t index : subPass.inputs)
        {
            if (!IndexInRange(index, count))
                RENDER_PASS_ERROR("BeginRenderPass: Attachment index %d is out of range", index);
        }
        if (subPass.inputs.size() > 8)
            RENDER_PASS_ERROR("BeginRenderPass: A subpass has %d inputs, at most 8 are supported",
                static_cast<int>(subPass.inputs.size()));
    }
    return true;
}

// Keeps a copy of the pass in m_RenderPass, because later subpasses and the final resolves read it
// after the caller's setup may be gone. The copy holds plain surface pointers, so the surfaces
// must live until the pass has ended.
void GfxDevice::ValidateAndBeginRenderPass(const RenderPassSetup& setup)
{
    if (!ValidateRenderPassSetup(setup))
        return;
    // The caller may pass m_RenderPass itself; the arrays are then already in place and are not
    // assigned to themselves.
    if (&setup != &m_RenderPass)
    {
        m_RenderPass.subPasses = setup.subPasses;
        m_RenderPass.attachments = setup.attachments;
    }
    m_RenderPass.depthAttachment = setup.depthAttachment;
    // Set before BeginRenderPass, whose shared version ends by binding the subpass this index
    // names.
    m_CurrentSubPass = 0;
    BeginRenderPass(setup);
}

// Advances the index first and binds only if that subpass exists. With two subpasses, the first
// call moves from 0 to 1 and binds; a second call reaches 2, logs an error and leaves the targets
// alone. The pass still counts as open and can be ended.
void GfxDevice::ValidateAndNextSubPass()
{
    if (m_CurrentSubPass == -1)
    {
        LUDEX_LOG_AT(kLogModeError, kGfxDeviceFile, 0, "NextSubPass: Not inside a renderpass");
        return;
    }
    ++m_CurrentSubPass;
    if (static_cast<size_t>(m_CurrentSubPass) < m_RenderPass.subPasses.size())
        NextSubPass();
    else
        LUDEX_LOG_AT(kLogModeError, kGfxDeviceFile, 0, "NextSubPass: Already at the last subpass");
}

void GfxDevice::ValidateAndEndRenderPass()
{
    if (m_CurrentSubPass == -1)
    {
        LUDEX_LOG_AT(kLogModeError, kGfxDeviceFile, 0, "EndRenderPass: Not inside a renderpass");
        return;
    }
    // The index is reset only after the device has ended the pass, so EndRenderPass still runs
    // with the pass marked as open.
    EndRenderPass();
    m_CurrentSubPass = -1;
}

// The shared version turns a pass into ordinary render target changes: it works out load and store
// actions for each subpass from where the attachments are used, keeps them in m_SubPassTargets and
// binds the current subpass. The setup must have passed ValidateRenderPassSetup, as indices are
// used unchecked.
void GfxDevice::BeginRenderPass(const RenderPassSetup& setup)
{
    struct Usage
    {
        int first;
        int last;
        bool usedAsInput;
    };
    const size_t attachmentCount = setup.attachments.size();
    const int subPassCount = static_cast<int>(setup.subPasses.size());
    dynamic_array<Usage> usage(attachmentCount, Usage{kNeverUsed, 0, false}, kMemTempAlloc);
    // Every subpass binds the depth attachment, so it counts as used from subpass 0 on. This
    // assignment precedes the loop because it would otherwise wipe a usedAsInput mark.
    if (setup.depthAttachment != -1)
        usage[setup.depthAttachment] = Usage{0, subPassCount - 1, false};
    for (int i = 0; i < subPassCount; ++i)
    {
        for (int32_t index : setup.subPasses[i].inputs)
            usage[index].usedAsInput = true;
        for (int32_t index : setup.subPasses[i].colors)
        {
            usage[index].first = std::min(usage[index].first, i);
            usage[index].last = std::max(usage[index].last, i);
        }
    }

    // Clear and don't-care hold only for the first subpass that uses the attachment; later ones
    // must load what was drawn. A colour cleared on load and used by subpasses 0 and 2 gets clear
    // in 0 and load in 2, since 0 < 2.
    auto loadFor = [&](int32_t index, int subPass) {
        const int32_t action = setup.attachments[index].loadAction;
        if ((action == kRenderBufferClear || action == kRenderBufferDontCare) && usage[index].first < subPass)
            return static_cast<int32_t>(kRenderBufferLoad);
        return action;
    };
    auto storeFor = [&](int32_t index, int subPass) {
        const int32_t action = setup.attachments[index].storeAction;
        // The resolve happens once, in EndRenderPass, and needs the multisampled contents, so the
        // subpasses themselves only store.
        if (action == kRenderBufferResolve || action == kRenderBufferStoreAndResolve)
            return static_cast<int32_t>(kRenderBufferStore);
        if (action == kRenderBufferStoreDontCare && (usage[index].first < subPass || usage[index].usedAsInput))
            return static_cast<int32_t>(kRenderBufferStore);
        return action;
    };

    m_SubPassTargets.resize_initialized(subPassCount);
    for (int i = 0; i < subPassCount; ++i)
    {
        RenderSubPassTargets& targets = m_SubPassTargets[i];
        // Entries may be left from an earlier pass, so their lists are emptied before actions are
        // appended. Positions then match the subpass's colour list, which NextSubPass relies on.
        targets.colorLoadActions.clear();
        targets.colorStoreActions.clear();
        for (int32_t index : setup.subPasses[i].colors)
        {
            targets.colorLoadActions.push_back(loadFor(index, i));
            targets.colorStoreActions.push_back(storeFor(index, i));
        }
        // Without a depth attachment these two fields keep old values; NextSubPass reads them only
        // when the pass has one.
        if (setup.depthAttachment != -1)
        {
            targets.depthLoadAction = loadFor(setup.depthAttachment, i);
            targets.depthStoreAction = storeFor(setup.depthAttachment, i);
        }
    }
    NextSubPass();
}

// Binds the subpass at m_CurrentSubPass from the pass copy and the action table, clears what has
// to be cleared, and publishes the input textures. An index outside either table does nothing.
void GfxDevice::NextSubPass()
{
    if (m_CurrentSubPass < 0 || static_cast<size_t>(m_CurrentSubPass) >= m_SubPassTargets.size() ||
        static_cast<size_t>(m_CurrentSubPass) >= m_RenderPass.subPasses.size())
        return;
    const RenderPassSubPass& subPass = m_RenderPass.subPasses[m_CurrentSubPass];
    const RenderSubPassTargets& targets = m_SubPassTargets[m_CurrentSubPass];

    GfxRenderTargetSetup setup;
    // Zeroing gives the defaults for what is not filled in below: no depth surface, and mip, face
    // and slice 0 for a subpass without colours.
    memset(&setup, 0, sizeof(setup));
    setup.colorCount = static_cast<uint32_t>(subPass.colors.size());
    bool clearColor = false;
    const float* clearColorValue = nullptr;
    for (size_t j = 0; j < subPass.colors.size(); ++j)
    {
        const RenderPassAttachment& attachment = m_RenderPass.attachments[subPass.colors[j]];
        setup.colors[j] = attachment.surface;
        setup.colorLoadActions[j] = static_cast<uint8_t>(targets.colorLoadActions[j]);
        setup.colorStoreActions[j] = static_cast<uint8_t>(targets.colorStoreActions[j]);
        if (targets.colorLoadActions[j] == kRenderBufferClear)
        {
            // Clear takes a single colour, so the last clearing attachment in the list supplies
            // it.
            clearColor = true;
            clearColorValue = attachment.clearValue;
        }
    }
    if (!subPass.colors.empty())
    {
        // The setup has one mip, face and slice for all targets; the first colour attachment
        // supplies them.
        const RenderPassAttachment& first = m_RenderPass.attachments[subPass.colors[0]];
        setup.mipLevel = first.GetMipLevel();
        setup.cubeFace = first.GetCubeFace();
        setup.depthSlice = first.GetDepthSlice();
    }
    setup.flags = kRenderTargetSetupSubPass | (subPass.readOnlyDepth ? kRenderTargetSetupReadOnlyDepth : 0);
    const RenderPassAttachment* depth = m_RenderPass.depthAttachment != -1
        ? &m_RenderPass.attachments[m_RenderPass.depthAttachment]
        : nullptr;
    bool clearDepth = false;
    if (depth)
    {
        setup.depthSurface = depth->surface;
        setup.depthLoadAction = static_cast<uint8_t>(targets.depthLoadAction);
        setup.depthStoreAction = static_cast<uint8_t>(targets.depthStoreAction);
        clearDepth = targets.depthLoadAction == kRenderBufferClear;
    }
    ValidateAndSetRenderTargets(setup);

    // Follows the binding, because Clear works on the bound targets. If only depth is cleared,
    // clearColorValue is still null and a zero colour is passed, with no colour flag set.
    if (clearColor || clearDepth)
    {
        const ColorRGBAf color = clearColorValue
            ? ColorRGBAf(clearColorValue[0], clearColorValue[1], clearColorValue[2], clearColorValue[3])
            : ColorRGBAf(0, 0, 0, 0);
        const uint32_t flags = (clearColor ? static_cast<uint32_t>(kGfxClearColor) : 0u) |
            (clearDepth ? static_cast<uint32_t>(kGfxClearDepthStencil) : 0u);
        Clear(flags, color, depth ? depth->clearValue[0] : 1.0f, depth ? depth->GetClearStencil() : 0);
    }
    // This default runs on the recording thread: the threaded client runs it itself, and the devices
    // it hands passes to have native passes of their own.
    for (size_t k = 0; k < subPass.inputs.size(); ++k)
    {
        // The position in the input list picks the shader name, not the attachment index: inputs
        // {2, 0} put attachment 2 under name 0 and attachment 0 under name 1.
        const RenderSurfaceBase* surface = m_RenderPass.attachments[subPass.inputs[k]].surface;
        GetGlobalShaderPropertySheet().SetTextureWithId(m_FramebufferInputNames[k], surface->textureID,
            static_cast<int>(surface->dimension));
    }
}

// Carries out the resolves the subpasses put off, going by the attachments' own store actions and
// not the adjusted ones. An attachment that cannot be resolved is logged and skipped, and the rest
// still go on.
void GfxDevice::EndRenderPass()
{
    for (const RenderPassAttachment& attachment : m_RenderPass.attachments)
    {
        if (attachment.storeAction != kRenderBufferResolve && attachment.storeAction != kRenderBufferStoreAndResolve)
            continue;
        RenderSurfaceBase* surface = attachment.surface;
        if (surface->resolveSurface == nullptr)
        {
            LUDEX_LOG_ERROR("Error: Attempting to resolve render surface with no resolve target specified.");
            continue;
        }
        if (surface->samples <= 1)
        {
            LUDEX_LOG_ERROR("Error: Attempting to resolve a render surface that isn't antialiased.");
            continue;
        }
        if (surface->isColor)
            ResolveColorSurface(RenderSurfaceHandle(surface), RenderSurfaceHandle(surface->resolveSurface));
        else
            ResolveDepthIntoTexture(RenderSurfaceHandle(surface), RenderSurfaceHandle(surface->resolveSurface));
    }
}

// Makes only the record, not its GPU resource. The device may ask for a larger record to append
// its own data, but never gets less than the base. Zeroing leaves pointers null and flags clear;
// samples starts at 1, meaning no antialiasing. Answers null when memory runs out.
RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool isColor)
{
    const size_t size = std::max(GetRenderSurfaceSize(isColor), sizeof(RenderSurfaceBase));
    void* memory = LUDEX_MALLOC_ALIGNED(kMemGfxDevice, size, 16);
    if (memory == nullptr)
        return nullptr;
    memset(memory, 0, size);
    RenderSurfaceBase* surface = static_cast<RenderSurfaceBase*>(memory);
    surface->samples = 1;
    surface->isColor = isColor ? 1 : 0;
    return surface;
}

// Frees the record alone; the resource must already have been destroyed, as DestroyRenderSurface
// does. Null is ignored.
void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface)
        LUDEX_FREE(kMemGfxDevice, surface);
}

// Copies the device's own part of the record too, byte for byte, with the size taken from the
// source's kind. The destination must therefore be a record of the same kind. Null or identical
// records are left alone.
void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination && source && destination != source)
        memcpy(static_cast<void*>(destination), source,
            std::max(GetRenderSurfaceSize(source->isColor != 0), sizeof(RenderSurfaceBase)));
}

RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID textureID, int width, int height, int samples,
    int depth, int mipLimit, int dimension, uint32_t creationFlags, uint32_t surfaceFlags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(true);
    if (surface == nullptr)
        return RenderSurfaceHandle();
    InitRenderSurface(surface, textureID, width, height, samples, depth, mipLimit, dimension, creationFlags,
        surfaceFlags);
    // A failed surface keeps its record, so the caller must still destroy it; the flag also keeps
    // it away from the scaler, both here and on destruction.
    if (!CreateColorSurfaceResource(surface, creationFlags))
        surface->flags |= kSurfaceCreateFailed;
    if ((surface->flags & kSurfaceCreateDynamicScale) && !(surface->flags & kSurfaceCreateFailed))
        DynamicResolutionScaler::Get().RegisterSurface(surface);
    surface->loadAction = kRenderBufferDontCare;
    return RenderSurfaceHandle(surface);
}

RenderSurfaceHandle GfxDevice::CreateRenderColorSurfaceUnclamped(TextureID textureID, int width, int height,
    int samples, int depth, int dimension, uint32_t creationFlags, uint32_t surfaceFlags)
{
    return CreateRenderColorSurface(textureID, width, height, samples, depth, -1, dimension, creationFlags,
        surfaceFlags);
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples,
    int depth, int dimension, uint32_t creationFlags, uint32_t surfaceFlags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(false);
    if (surface == nullptr)
        return RenderSurfaceHandle();
    // The mip limit of -1 leaves a depth surface's mip chain unclamped.
    InitRenderSurface(surface, textureID, width, height, samples, depth, -1, dimension, creationFlags, surfaceFlags);
    if (!CreateDepthSurfaceResource(surface, creationFlags))
        surface->flags |= kSurfaceCreateFailed;
    if (FollowsDynamicScale(surface))
        DynamicResolutionScaler::Get().RegisterSurface(surface);
    surface->loadAction = kRenderBufferDontCare;
    return RenderSurfaceHandle(surface);
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceBase* surface = handle.object;
    if (surface == nullptr || surface->isBackBuffer)
        return;
    // Jobs may still be using the surface, so they are finished before anything is taken down. The
    // scaler then drops its pointer before the resource and the record go.
    GetGfxDevice().SyncAllAsyncJobs();
    if (FollowsDynamicScale(surface))
        DynamicResolutionScaler::Get().UnregisterSurface(surface);
    DestroyRenderSurfaceResource(surface);
    DeallocRenderSurface(surface);
    handle.Reset();
}

// Makes a second record with the source's description under another texture ID. The copy brings
// the source's ID along, so the new one is set afterwards and the device is told the previous one
// to bind by. The clone has its own address and so registers with the scaler itself.
RenderSurfaceBase* GfxDevice::CloneRenderSurface(TextureID textureID, const RenderSurfaceBase* source)
{
    if (source == nullptr)
        return nullptr;
    RenderSurfaceBase* surface = AllocRenderSurface(source->isColor != 0);
    if (surface == nullptr)
        return nullptr;
    CopyRenderSurfaceDesc(surface, source);
    surface->textureID = textureID;
    BindRenderSurfaceTextureID(surface, source->textureID);
    if (FollowsDynamicScale(surface))
        DynamicResolutionScaler::Get().RegisterSurface(surface);
    return surface;
}

void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The device's two records are made once and afterwards only overwritten, so pointers to them
    // stay valid when the back buffer changes.
    if (m_BackBufferColor == nullptr && m_BackBufferDepth == nullptr)
    {
        m_BackBufferColor = GfxDevice::AllocRenderSurface(true);
        m_BackBufferDepth = GfxDevice::AllocRenderSurface(false);
        m_OwnsBackBufferRecords = true;
    }
    if (color && m_BackBufferColor)
    {
        CopyRenderSurfaceDesc(m_BackBufferColor, color);
        // Set after the copy, which overwrites the whole record. The mark is what makes
        // DestroyRenderSurface leave it alone.
        m_BackBufferColor->isBackBuffer = 1;
    }
    if (depth && m_BackBufferDepth)
    {
        CopyRenderSurfaceDesc(m_BackBufferDepth, depth);
        m_BackBufferDepth->isBackBuffer = 1;
    }
}

// Turns a rectangle {x, y, width, height} upside down within a surface that is a back buffer or
// has its origin at the top; for others, or null, it stays as it is. At height 100, y 10 with
// height 30 gives top 90 and bottom 60, so y becomes 60 and the height stays 30.
void FlipRectForSurface(const RenderSurfaceBase* surface, int* rect)
{
    if (surface == nullptr || !(surface->isBackBuffer || (surface->flags & kSurfaceCreateOriginTop)))
        return;
    const int top = surface->height - rect[1];
    const int bottom = top - rect[3];
    // Cuts off what falls below 0: at surface height 100, y 90 with height 30 gives top 10 and
    // bottom -20, so y is 0 and the height 10. The min and max also take a negative height.
    rect[1] = std::max(0, std::min(bottom, top));
    rect[3] = std::max(0, std::max(bottom, top) - rect[1]);
}
