// The threaded client's render surfaces, render targets and back buffers. A threaded client hands
// out its own surface records: the record is made at once and the render thread makes the real
// surface behind it; the targets and what each surface's contents are worth are kept here.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceState.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientRecords.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Logging/LogAssert.h"

using namespace gfxstream;

// Carries a client record's description over to the real surface behind it. The whole base part is
// assigned first, and the two fields that mean something different on the real side are corrected
// after it, so the order of the statements matters.
void CopyClientSurfaceDescription(RenderSurfaceBase& real, const RenderSurfaceBase& description)
{
    // With both references on one record, going on would clear that record's own isClientRecord
    // mark.
    if (&real == &description)
        return;
    real = description;
    // The copied link names a client record. The real device needs the real surface behind that
    // record, so the link is translated as well.
    real.resolveSurface = ClientRealSurface(description.resolveSurface);
    // The assignment also brought over the client mark. Left set, it would make later code cast
    // this real record to ClientDeviceRenderSurface and read fields it does not have.
    real.isClientRecord = 0;
}

RenderSurfaceBase* ResolveRenderSurface(RenderSurfaceBase* surface)
{
    return ClientRealSurface(surface);
}

// Translates a setup made of client records into one the real device can take, starting from a
// copy so that the remaining fields pass through unchanged. With relink set it also writes to the
// real surfaces, renewing their resolve links from the client records.
GfxRenderTargetSetup RealRenderTargetSetup(GfxDevice& realDevice, const GfxRenderTargetSetup& setup, bool relink)
{
    GfxRenderTargetSetup real = setup;
    const uint32_t count = std::min<uint32_t>(setup.colorCount, kMaxSupportedRenderTargets);
    // The loop covers the whole array, not just the used slots, so that no client pointer is left
    // in the copy. With colorCount 2 and colors {A, null}, slot 0 becomes A's real surface, slot 1
    // the real back buffer, and null slots from 2 on stay null.
    for (uint32_t i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        RenderSurfaceBase* surface = ClientRealSurface(setup.colors[i]);
        // A used slot without a real surface means the back buffer. This also holds for a client
        // record whose real surface is still null.
        if (surface == nullptr && i < count)
            surface = realDevice.GetBackBufferColorSurface().object;
        else if (surface != nullptr && relink)
            surface->resolveSurface = ClientRealSurface(setup.colors[i]->resolveSurface);
        real.colors[i] = surface;
    }
    // Depth follows the same rule without a count: no real depth surface means the real back
    // buffer's depth.
    RenderSurfaceBase* depth = ClientRealSurface(setup.depthSurface);
    if (depth != nullptr && relink)
        depth->resolveSurface = ClientRealSurface(setup.depthSurface->resolveSurface);
    else if (depth == nullptr)
        depth = realDevice.GetBackBufferDepthSurface().object;
    real.depthSurface = depth;
    return real;
}

// The render pass counterpart of RealRenderTargetSetup. Subpasses and the depth attachment refer
// to attachments by index, so they are copied as they are and only the attachments' surface
// pointers are translated. A null surface stays null here; no back buffer is put in its place.
RenderPassSetup RealRenderPassSetup(const RenderPassSetup& setup, bool relink)
{
    RenderPassSetup real;
    real.subPasses = setup.subPasses;
    real.attachments = setup.attachments;
    real.depthAttachment = setup.depthAttachment;
    for (RenderPassAttachment& attachment : real.attachments)
    {
        // The client record is kept aside because the next statement overwrites the pointer, and
        // the record's resolve link is still needed after that.
        const RenderSurfaceBase* record = attachment.surface;
        attachment.surface = ClientRealSurface(record);
        if (attachment.surface != nullptr && relink)
            attachment.surface->resolveSurface = ClientRealSurface(record->resolveSurface);
    }
    return real;
}

namespace
{
    // Writes a list as its length followed by the values. Each signed index travels as the same 32
    // bits, so -1 goes out as 0xFFFFFFFF and the cast in ReadRenderPassIndices turns it back into
    // -1.
    void WriteRenderPassIndices(ThreadedStreamBuffer& stream, const dynamic_array<int32_t>& indices)
    {
        WriteRecord(stream, ClientRenderPassCount{static_cast<uint32_t>(indices.size()), 0}, true);
        for (int32_t index : indices)
            WriteU32(stream, static_cast<uint32_t>(index));
    }

    void ReadRenderPassIndices(ThreadedStreamBuffer& stream, dynamic_array<int32_t>& indices)
    {
        const uint32_t count = ReadRecordCopy<ClientRenderPassCount>(stream, true).count;
        // Emptying the list first makes the result exactly what the stream holds, even if the
        // caller passes a list that was already filled.
        indices.clear();
        for (uint32_t i = 0; i < count; ++i)
            indices.push_back(static_cast<int32_t>(ReadU32(stream)));
    }

    // The subpass whose targets are active; null outside a pass or past its last subpass.
    const RenderPassSubPass* CurrentSubPassOf(const GfxDevice& device)
    {
        const int index = device.GetCurrentSubPass();
        const RenderPassSetup& pass = device.GetRenderPass();
        // The sign is tested before the cast to size_t; a current subpass of -1, which means no
        // pass, would otherwise turn into a huge index.
        return index >= 0 && static_cast<size_t>(index) < pass.subPasses.size() ? &pass.subPasses[index] : nullptr;
    }

    // Turns an attachment index into its surface. A negative or too large index gives null, so a
    // pass with a depthAttachment of -1 simply has no depth surface.
    RenderSurfaceBase* AttachmentSurface(const RenderPassSetup& pass, int32_t index)
    {
        return index >= 0 && static_cast<size_t>(index) < pass.attachments.size()
            ? pass.attachments[index].surface
            : nullptr;
    }
}

// Flattens a pass into the stream, since its nested arrays cannot go as one plain record. One
// subpass with no inputs, colors {0} and one attachment, with depthAttachment -1, gives: count 1,
// count 0, count 1, index 0, the depth byte, count 1, the attachment record, 0xFFFFFFFF.
// ReadClientRenderPass must consume exactly this order.
void WriteClientRenderPass(ThreadedStreamBuffer& stream, const RenderPassSetup& setup)
{
    WriteRecord(stream, ClientRenderPassCount{static_cast<uint32_t>(setup.subPasses.size()), 0}, true);
    for (const RenderPassSubPass& subPass : setup.subPasses)
    {
        WriteRenderPassIndices(stream, subPass.inputs);
        WriteRenderPassIndices(stream, subPass.colors);
        WriteByte(stream, subPass.readOnlyDepth != 0);
    }
    WriteRecord(stream, ClientRenderPassCount{static_cast<uint32_t>(setup.attachments.size()), 0}, true);
    // The attachments go out with the surface pointers they have in the setup. Nothing is
    // translated here; RealRenderPassSetup is the function that exchanges client records for real
    // surfaces.
    for (const RenderPassAttachment& attachment : setup.attachments)
        WriteRecord(stream, attachment, true);
    WriteU32(stream, static_cast<uint32_t>(setup.depthAttachment));
}

// Rebuilds the pass that WriteClientRenderPass wrote. The stream has no field tags, so any change
// to the order or width of a field must be made in both functions, or everything read after it is
// shifted.
RenderPassSetup ReadClientRenderPass(ThreadedStreamBuffer& stream)
{
    RenderPassSetup setup;
    const uint32_t subPassCount = ReadRecordCopy<ClientRenderPassCount>(stream, true).count;
    // The subpasses must exist before the loop, which fills them in place by reference.
    setup.subPasses.resize_initialized(subPassCount);
    for (RenderPassSubPass& subPass : setup.subPasses)
    {
        ReadRenderPassIndices(stream, subPass.inputs);
        ReadRenderPassIndices(stream, subPass.colors);
        subPass.readOnlyDepth = ReadByte(stream) ? 1 : 0;
    }
    const uint32_t attachmentCount = ReadRecordCopy<ClientRenderPassCount>(stream, true).count;
    for (uint32_t i = 0; i < attachmentCount; ++i)
        setup.attachments.push_back(ReadRecordCopy<RenderPassAttachment>(stream, true));
    setup.depthAttachment = static_cast<int32_t>(ReadU32(stream));
    return setup;
}

// ---- records

ClientDeviceRenderSurface* GfxDeviceClient::NewClientSurface(bool isColor, MemLabelId label)
{
    void* memory = LUDEX_MALLOC_ALIGNED(label, sizeof(ClientDeviceRenderSurface), 16);
    // The memory is raw and no constructor runs, so the clearing is what gives each field its
    // starting value: null real and resolveSurface pointers and a load state of 0.
    std::memset(memory, 0, sizeof(ClientDeviceRenderSurface));
    ClientDeviceRenderSurface* surface = static_cast<ClientDeviceRenderSurface*>(memory);
    surface->samples = 1;
    surface->isColor = isColor ? 1 : 0;
    // This mark is what lets other code cast a RenderSurfaceBase to the larger client record.
    surface->isClientRecord = 1;
    return surface;
}

// Frees only the client record; the real surface behind it is the caller's business. Null is
// accepted.
void GfxDeviceClient::FreeClientSurface(RenderSurfaceBase* surface, MemLabelId label)
{
    if (surface != nullptr)
        LUDEX_FREE(label, surface);
}

RenderSurfaceBase* GfxDeviceClient::RealSurface(const RenderSurfaceBase* surface) const
{
    return ClientRealSurface(surface);
}

// Aims the two back buffer records at the real device's present surfaces. The records themselves
// stay at the same address, so handles given out earlier remain valid when the real back buffer is
// replaced.
void GfxDeviceClient::RepointBackBuffers(GfxDevice& realDevice)
{
    static_cast<ClientDeviceRenderSurface*>(m_BackBufferColor)->real = realDevice.GetBackBufferColorSurface().object;
    static_cast<ClientDeviceRenderSurface*>(m_BackBufferDepth)->real = realDevice.GetBackBufferDepthSurface().object;
}

// Color and depth use the same record type, so the argument makes no difference.
size_t GfxDeviceClient::GetRenderSurfaceSize(bool /*isColor*/) const
{
    return sizeof(ClientDeviceRenderSurface);
}

// Gives out a record at once in either mode. Without serializing, the real surface is made before
// the return; otherwise real is still null when the caller gets the record, and later commands
// therefore have to name the record and not the real surface.
RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool isColor)
{
    ClientDeviceRenderSurface* surface = NewClientSurface(isColor);
    if (!m_Serializing)
    {
        DirectScope directScope(*this);
        surface->real = m_RealDevice->AllocRenderSurface(isColor);
        return surface;
    }
    // A display list runs its commands again at every call: one that makes surfaces is not kept.
    MarkRecordingOneShot();
    BeginCommand(kGfxCmd_AllocRenderSurface);
    WritePointer(*m_CurrentStream, surface);
    WriteByte(*m_CurrentStream, isColor);
    PublishCommands();
    return surface;
}

// Takes a surface that is about to be freed out of the active targets, so that no mirror points at
// freed memory. Losing one target ends the whole set: with colors {A, B} and depth D, freeing B
// leaves the back buffer color in slot 0, null in the other slots, the back buffer depth, and a
// count of 1.
void GfxDeviceClient::LeaveFreedTarget(const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    bool active = surface == m_ActiveDepth;
    for (RenderSurfaceBase* color : m_ActiveColors)
        active = active || color == surface;
    if (!active)
        return;
    // The real device draws into the back buffer once an active target is gone; the mirrors follow,
    // and the other targets leave with their contents as SetRenderTargets would have it.
    for (RenderSurfaceBase*& color : m_ActiveColors)
    {
        // The surface being freed has no contents worth marking, and the back buffer remains a
        // target, so both are passed over. A load state of 0 is left as it is.
        if (color != nullptr && color != surface && color != m_BackBufferColor && GetSurfaceLoadState(color) != 0)
            SetSurfaceLoadState(color, kSurfaceLoadKept);
        color = nullptr;
    }
    if (m_ActiveDepth != nullptr && m_ActiveDepth != surface && m_ActiveDepth != m_BackBufferDepth &&
        GetSurfaceLoadState(m_ActiveDepth) != 0)
        SetSurfaceLoadState(m_ActiveDepth, kSurfaceLoadKept);
    // Slot 0 is set only after the loop, which has just cleared every slot.
    m_ActiveColors[0] = m_BackBufferColor;
    m_ActiveDepth = m_BackBufferDepth;
    m_ActiveColorCount = 1;
}

// Frees a client record and its real surface. The record must leave the load state map and the
// active targets first, because both are looked up by its address.
void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    m_LoadStates.erase(surface);
    if (surface == nullptr)
        return;
    LeaveFreedTarget(surface);
    if (!m_Serializing)
    {
        // A record may have no real surface behind it; the record itself is freed in either case.
        if (RenderSurfaceBase* real = ClientRealSurface(surface))
        {
            DirectScope directScope(*this);
            m_RealDevice->DeallocRenderSurface(real);
        }
        return FreeClientSurface(surface);
    }
    // The render thread frees both, after every earlier command that uses them.
    MarkRecordingOneShot();
    BeginCommand(kGfxCmd_DeallocRenderSurface);
    // The record must stay allocated after this call, since the command names it and the render
    // thread reads the real surface from it.
    WritePointer(*m_CurrentStream, surface);
    PublishCommands();
}

// Shared body of the color and depth versions. The result is exact only without serializing; with
// it, true means that the command was sent, as the resource has not been made yet at that point.
bool GfxDeviceClient::CreateSurfaceResource(RenderSurfaceBase* surface, uint32_t flags, bool isColor)
{
    if (surface == nullptr)
    {
        DirectScope directScope(*this);
        return isColor
            ? m_RealDevice->CreateColorSurfaceResource(surface, flags)
            : m_RealDevice->CreateDepthSurfaceResource(surface, flags);
    }
    // The real device may adjust the description before the resource is made.
    m_RealDevice->PrepareSurfaceDescription(surface);
    if (!m_Serializing)
    {
        RenderSurfaceBase* real = ClientRealSurface(surface);
        if (real == nullptr)
            return false;
        DirectScope directScope(*this);
        // The real surface must have the current description before the resource is made from it,
        // including what PrepareSurfaceDescription has just changed in the client record.
        CopyClientSurfaceDescription(*real, *surface);
        const bool created = isColor
            ? m_RealDevice->CreateColorSurfaceResource(real, flags)
            : m_RealDevice->CreateDepthSurfaceResource(real, flags);
        // As on the render thread: later users of the real surface see the failure too.
        if (!created)
            real->flags |= kSurfaceCreateFailed;
        return created;
    }
    // The description travels with the command: the engine goes on writing the record.
    const ClientSurfaceResourceRecord record = {flags, 0, surface, *surface};
    MarkRecordingOneShot();
    BeginCommand(isColor ? kGfxCmd_CreateColorSurfaceResource : kGfxCmd_CreateDepthSurfaceResource);
    WriteRecord(*m_CurrentStream, record, true);
    PublishCommands();
    return true;
}

bool GfxDeviceClient::CreateColorSurfaceResource(RenderSurfaceBase* surface, uint32_t flags)
{
    return CreateSurfaceResource(surface, flags, true);
}

bool GfxDeviceClient::CreateDepthSurfaceResource(RenderSurfaceBase* surface, uint32_t flags)
{
    return CreateSurfaceResource(surface, flags, false);
}

// Destroys the resource behind a surface but keeps the client record, which DeallocRenderSurface
// frees separately. Without serializing, a surface that has no real one is silently left alone.
void GfxDeviceClient::DestroyRenderSurfaceResource(RenderSurfaceBase* surface)
{
    if (!m_Serializing)
    {
        RenderSurfaceBase* real = RealSurface(surface);
        if (real == nullptr)
            return;
        DirectScope directScope(*this);
        return m_RealDevice->DestroyRenderSurfaceResource(real);
    }
    MarkRecordingOneShot();
    BeginCommand(kGfxCmd_DestroyRenderSurfaceResource);
    WritePointer(*m_CurrentStream, surface);
    PublishCommands();
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    // Everything but the real surface.
    ClientDeviceRenderSurface* to = static_cast<ClientDeviceRenderSurface*>(destination);
    const ClientDeviceRenderSurface* from = static_cast<const ClientDeviceRenderSurface*>(source);
    // Assigning through the base type copies the description alone and leaves the destination's
    // real pointer untouched. A whole-record assignment would make two records share one real
    // surface. The two client fields worth copying follow by hand.
    static_cast<RenderSurfaceBase&>(*to) = *from;
    to->extra = from->extra;
    to->loadState = from->loadState;
    if (!m_Serializing)
    {
        // The real descriptions are copied only when both sides have a real surface; the client
        // records match by now in any case.
        if (to->real != nullptr && from->real != nullptr)
        {
            DirectScope directScope(*this);
            m_RealDevice->CopyRenderSurfaceDesc(to->real, from->real);
        }
        return;
    }
    MarkRecordingOneShot();
    BeginCommand(kGfxCmd_CopyRenderSurfaceDesc);
    WritePointer(*m_CurrentStream, destination);
    WritePointer(*m_CurrentStream, source);
    PublishCommands();
}

// Always works directly on the real device, in both modes, so there is no command for it. It does
// nothing when the record has no real surface.
void GfxDeviceClient::BindRenderSurfaceTextureID(RenderSurfaceBase* surface, TextureID previousID)
{
    DirectScope directScope(*this);
    RenderSurfaceBase* real = RealSurface(surface);
    if (real == nullptr)
        return;
    // A clone gets its texture id after its description was copied: the real record takes it too.
    CopyClientSurfaceDescription(*real, *surface);
    m_RealDevice->BindRenderSurfaceTextureID(real, previousID);
}

// The real device's own surface operations, carried unchanged.
void GfxDeviceClient::DeviceOperation127(void* value)
{
    if (!m_Serializing)
        return m_RealDevice->DeviceOperation127(value);
    BeginCommand(kGfxCmd_DeviceOperation127);
    WritePointer(*m_CurrentStream, value);
}

void GfxDeviceClient::SurfaceOperation133(RenderSurfaceBase* surface, bool value)
{
    if (!m_Serializing)
        return m_RealDevice->SurfaceOperation133(RealSurface(surface), value);
    BeginCommand(kGfxCmd_SurfaceOperation133);
    // The client record goes into the stream, not the real surface: the command that makes the
    // real one may still be waiting, and then there is no pointer to it yet. The other surface
    // operations do the same.
    WritePointer(*m_CurrentStream, surface);
    WriteByte(*m_CurrentStream, value);
}

void GfxDeviceClient::SurfaceOperation134(RenderSurfaceBase* surface, bool value)
{
    if (!m_Serializing)
        return m_RealDevice->SurfaceOperation134(RealSurface(surface), value);
    BeginCommand(kGfxCmd_SurfaceOperation134);
    WritePointer(*m_CurrentStream, surface);
    WriteByte(*m_CurrentStream, value);
}

// The arguments are written one by one with no names or types, so the reader must take them in
// this order. The signed integers keep their bits through the unsigned cast.
void GfxDeviceClient::SurfaceOperation135(RenderSurfaceBase* surface, int a, int b, bool c, float f)
{
    if (!m_Serializing)
        return m_RealDevice->SurfaceOperation135(RealSurface(surface), a, b, c, f);
    BeginCommand(kGfxCmd_SurfaceOperation135);
    WritePointer(*m_CurrentStream, surface);
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(a));
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(b));
    WriteByte(*m_CurrentStream, c);
    WriteF32(*m_CurrentStream, f);
}

void GfxDeviceClient::SurfaceOperation136(RenderSurfaceBase* surface, bool a, int b, int c, bool d, float f)
{
    if (!m_Serializing)
        return m_RealDevice->SurfaceOperation136(RealSurface(surface), a, b, c, d, f);
    BeginCommand(kGfxCmd_SurfaceOperation136);
    WritePointer(*m_CurrentStream, surface);
    WriteByte(*m_CurrentStream, a);
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(b));
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(c));
    WriteByte(*m_CurrentStream, d);
    WriteF32(*m_CurrentStream, f);
}

void GfxDeviceClient::ScaleRenderSurface(RenderSurfaceBase* surface, float scaleX, float scaleY)
{
    if (!m_Serializing)
        return m_RealDevice->ScaleRenderSurface(RealSurface(surface), scaleX, scaleY);
    // The command for scaling carries a numbered name, in line with the surface operations above.
    BeginCommand(kGfxCmd_SurfaceOperation137);
    WritePointer(*m_CurrentStream, surface);
    WriteF32(*m_CurrentStream, scaleX);
    WriteF32(*m_CurrentStream, scaleY);
}

// ---- targets

int32_t GfxDeviceClient::GetSurfaceLoadState(const RenderSurfaceBase* surface) const
{
    if (surface == nullptr)
        return kSurfaceLoadNotNeeded;
    if (surface->isClientRecord)
        return static_cast<const ClientDeviceRenderSurface*>(surface)->loadState;
    auto found = m_LoadStates.find(surface);
    return found != m_LoadStates.end() ? found->second : kSurfaceLoadNotNeeded;
}

void GfxDeviceClient::SetSurfaceLoadState(const RenderSurfaceBase* surface, int32_t state)
{
    if (surface == nullptr)
        return;
    // The real records a shell hands in keep theirs here, outside the record.
    if (surface->isClientRecord)
        const_cast<ClientDeviceRenderSurface*>(static_cast<const ClientDeviceRenderSurface*>(surface))->loadState =
            state;
    else if (state == kSurfaceLoadNotNeeded)
        m_LoadStates.erase(surface);
    else
        m_LoadStates[surface] = state;
}

// Updates the client's mirrors of the targets at once and then passes the setup on. The old
// targets' load states must be settled first, because the mirrors that name them are overwritten
// right after.
void GfxDeviceClient::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    const int count = static_cast<int>(std::min<uint32_t>(setup.colorCount, kMaxSupportedRenderTargets));
    // A surface that leaves the targets with contents keeps them.
    for (int i = 0; i < kMaxSupportedRenderTargets && TracksSurfaceContents(); ++i)
    {
        RenderSurfaceBase* old = m_ActiveColors[i];
        // The comparison goes slot by slot. Changing from {A, B} to {A} leaves A's state alone and
        // marks B as kept if its state is not 0; a surface that moves to another slot is marked as
        // well.
        if (old != nullptr && (i >= count || setup.colors[i] != old) && GetSurfaceLoadState(old) != 0)
            SetSurfaceLoadState(old, kSurfaceLoadKept);
    }
    if (TracksSurfaceContents() && m_ActiveDepth != nullptr && setup.depthSurface != m_ActiveDepth &&
        GetSurfaceLoadState(m_ActiveDepth) != 0)
        SetSurfaceLoadState(m_ActiveDepth, kSurfaceLoadKept);
    // Slots past the count are cleared, so entries the caller left there never show up as active
    // targets.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColors[i] = i < count ? setup.colors[i] : nullptr;
    m_ActiveDepth = setup.depthSurface;
    m_ActiveColorCount = count;
    const RenderSurfaceBase* color = m_ActiveColors[0];
    // Only the first color target is compared with depth, and back buffer colors are exempt. A
    // mismatch is logged and the change still goes ahead.
    if (color != nullptr && !color->isBackBuffer && m_ActiveDepth != nullptr &&
        (color->width != m_ActiveDepth->width || color->height != m_ActiveDepth->height))
        LUDEX_LOG_ERROR("Dimensions of color surface does not match dimensions of depth surface");
    if (!m_Serializing)
    {
        DirectScope directScope(*this);
        // The real device must not see client records, so the setup is translated first, with the
        // resolve links renewed. In the serialized path the setup is written with its client
        // pointers.
        return m_RealDevice->ValidateAndSetRenderTargets(RealRenderTargetSetup(*m_RealDevice, setup, true));
    }
    BeginCommand(kGfxCmd_SetRenderTargets);
    WriteRecord(*m_CurrentStream, setup, true);
    PublishCommands();
}

// Inside a render pass the targets are the current subpass's attachments.
RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    if (GetCurrentSubPass() != -1)
    {
        const RenderPassSubPass* subPass = CurrentSubPassOf(*this);
        if (subPass == nullptr || index < 0 || index >= GetActiveRenderTargetCount())
            return RenderSurfaceHandle();
        return RenderSurfaceHandle(AttachmentSurface(GetRenderPass(), subPass->colors[index]));
    }
    if (index < 0 || index >= kMaxSupportedRenderTargets)
        return RenderSurfaceHandle();
    return RenderSurfaceHandle(m_ActiveColors[index]);
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderDepthSurface() const
{
    if (GetCurrentSubPass() != -1)
        return RenderSurfaceHandle(AttachmentSurface(GetRenderPass(), GetRenderPass().depthAttachment));
    return RenderSurfaceHandle(m_ActiveDepth);
}

// Inside a pass the count comes from the current subpass and can change with each step; past the
// last subpass it is 0. GetActiveRenderColorSurface relies on it as the upper limit for its index.
int GfxDeviceClient::GetActiveRenderTargetCount() const
{
    if (GetCurrentSubPass() != -1)
    {
        const RenderPassSubPass* subPass = CurrentSubPassOf(*this);
        return subPass != nullptr ? static_cast<int>(subPass->colors.size()) : 0;
    }
    return m_ActiveColorCount;
}

// The other device's state, without its targets: they are that device's surfaces.
void GfxDeviceClient::CopyDeviceStateFrom(const GfxDevice& other)
{
    if (&other == this)
        return;
    GfxDevice::CopyDeviceStateFrom(other);
    // With the mirrors empty, the active width and height read as 0 until targets are set on this
    // client.
    for (RenderSurfaceBase*& color : m_ActiveColors)
        color = nullptr;
    m_ActiveDepth = nullptr;
    m_ActiveColorCount = 0;
    // This member belongs to the client class, so the base copy does not cover it, and it can be
    // taken only if the other device is a client too.
    if (const GfxDeviceClient* client = dynamic_cast<const GfxDeviceClient*>(&other))
        m_SRGBWrite = client->m_SRGBWrite;
}

// ---- render passes: the base device's emulation runs here through this client's targets, unless
// the device has passes of its own, which then get the pass.

void GfxDeviceClient::BeginRenderPass(const RenderPassSetup& setup)
{
    if (!GetGraphicsCaps().hasNativeRenderPass)
        return GfxDevice::BeginRenderPass(setup);
    if (!m_Serializing)
    {
        // The real surfaces get their resolve links renewed here, before the real device validates
        // the pass that uses them.
        const RenderPassSetup real = RealRenderPassSetup(setup, true);
        DirectScope directScope(*this);
        return m_RealDevice->ValidateAndBeginRenderPass(real);
    }
    BeginCommand(kGfxCmd_BeginRenderPass);
    WriteClientRenderPass(*m_CurrentStream, setup);
    PublishCommands();
}

// The next subpass, or the end of the pass.
void GfxDeviceClient::StepRenderPass(bool end)
{
    if (!GetGraphicsCaps().hasNativeRenderPass)
        return end ? GfxDevice::EndRenderPass() : GfxDevice::NextSubPass();
    if (!m_Serializing)
    {
        DirectScope directScope(*this);
        return end ? m_RealDevice->ValidateAndEndRenderPass() : m_RealDevice->ValidateAndNextSubPass();
    }
    BeginCommand(end ? kGfxCmd_EndRenderPass : kGfxCmd_NextSubPass);
    PublishCommands();
}

void GfxDeviceClient::NextSubPass()
{
    StepRenderPass(false);
}

void GfxDeviceClient::EndRenderPass()
{
    StepRenderPass(true);
}

// Width of the first color target, or 0 if there is none. The client record answers when it can;
// GetActiveRenderTargetHeight works the same way.
int GfxDeviceClient::GetActiveRenderTargetWidth() const
{
    const RenderSurfaceBase* surface = m_ActiveColors[0];
    if (surface == nullptr)
        return 0;
    int width = surface->width;
    // A record with no width of its own falls back to the real surface. If that is missing too,
    // the result is 0.
    if (width == 0)
    {
        const RenderSurfaceBase* real = LoadClientRealSurface(surface);
        width = real != nullptr ? real->width : 0;
    }
    // Surfaces with dynamic scale report their scaled size, rounded up: a width of 1919 at a scale
    // of 0.5 is 959.5 and becomes 960.
    if ((surface->flags & kSurfaceCreateDynamicScale) != 0)
        width = static_cast<int>(std::ceil(width * DynamicResolutionScaler::Get().GetWidthScale()));
    return width;
}

int GfxDeviceClient::GetActiveRenderTargetHeight() const
{
    const RenderSurfaceBase* surface = m_ActiveColors[0];
    if (surface == nullptr)
        return 0;
    int height = surface->height;
    if (height == 0)
    {
        const RenderSurfaceBase* real = LoadClientRealSurface(surface);
        height = real != nullptr ? real->height : 0;
    }
    if ((surface->flags & kSurfaceCreateDynamicScale) != 0)
        height = static_cast<int>(std::ceil(height * DynamicResolutionScaler::Get().GetHeightScale()));
    return height;
}

// Marks the contents as worthless on the client side first, so that a later target change does not
// mark them as kept, and then tells the real device.
void GfxDeviceClient::DiscardContents(RenderSurfaceHandle& surface)
{
    if (surface.object == nullptr)
        return;
    SetSurfaceLoadState(surface.object, kSurfaceLoadNotNeeded);
    // The next target change reads the caller's record, as the real device's own after a discard.
    surface.object->loadAction = kRenderBufferDontCare;
    if (!m_Serializing)
    {
        RenderSurfaceHandle real = RealHandle(surface);
        DirectScope directScope(*this);
        return m_RealDevice->DiscardContents(real);
    }
    BeginCommand(kGfxCmd_DiscardContents);
    WritePointer(*m_CurrentStream, surface.object);
    PublishCommands();
}

// Both handles are translated for a direct call; in the stream the client records are written
// source first, then destination.
void GfxDeviceClient::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (!m_Serializing)
    {
        DirectScope directScope(*this);
        return m_RealDevice->ResolveColorSurface(RealHandle(source), RealHandle(destination));
    }
    BeginCommand(kGfxCmd_ResolveColorSurface);
    WritePointer(*m_CurrentStream, source.object);
    WritePointer(*m_CurrentStream, destination.object);
    PublishCommands();
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (!m_Serializing)
    {
        DirectScope directScope(*this);
        return m_RealDevice->ResolveDepthIntoTexture(RealHandle(source), RealHandle(destination));
    }
    BeginCommand(kGfxCmd_ResolveDepthIntoTexture);
    WritePointer(*m_CurrentStream, source.object);
    WritePointer(*m_CurrentStream, destination.object);
    PublishCommands();
}

void GfxDeviceClient::GenerateRenderTextureMips(RenderSurfaceBase* surface)
{
    if (!m_Serializing)
    {
        DirectScope directScope(*this);
        return m_RealDevice->GenerateRenderTextureMips(RealSurface(surface));
    }
    BeginCommand(kGfxCmd_GenerateRenderTextureMips);
    WritePointer(*m_CurrentStream, surface);
    PublishCommands();
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y,
    int width, int height)
{
    if (!m_Serializing)
    {
        DirectScope directScope(*this);
        m_RealDevice->GrabIntoRenderTexture(RealHandle(color), RealHandle(depth), x, y, width, height);
    }
    else
    {
        // Taking the surface pointers and the rectangle into one record lets the whole command be
        // written in one piece.
        const ClientGrabRecord record = {color.object, depth.object, x, y, width, height};
        BeginCommand(kGfxCmd_GrabIntoRenderTexture);
        WriteRecord(*m_CurrentStream, record, true);
        PublishCommands();
    }
    // The grabbed pixels are the record's contents now: the next target change loads them.
    if (color.object != nullptr)
        color.object->loadAction = kRenderBufferLoad;
}

// Real devices prepare their own draws; the client only notes what the active surfaces now hold.
void GfxDeviceClient::BeforeDrawCall()
{
    if (!m_FrameStats.timerRunning)
        return;
    // Empty slots need no test here, because SetSurfaceLoadState ignores null.
    for (RenderSurfaceBase* color : m_ActiveColors)
        SetSurfaceLoadState(color, kSurfaceLoadDrawn);
    SetSurfaceLoadState(m_ActiveDepth, kSurfaceLoadDrawn);
}

// Resets the tracked states only. The targets stay active and no command is sent to the real
// device.
void GfxDeviceClient::ForgetActiveRenderTargetContents()
{
    for (RenderSurfaceBase* color : m_ActiveColors)
        SetSurfaceLoadState(color, kSurfaceLoadNotNeeded);
    SetSurfaceLoadState(m_ActiveDepth, kSurfaceLoadNotNeeded);
}

// The active surfaces' tracked state starts over: a pass that draws on them without a clear.
void GfxDeviceClient::ResetActiveSurfaceFlags()
{
    ForgetActiveRenderTargetContents();
}

void GfxDeviceClient::ForgetRenderSurfaceContents(RenderSurfaceHandle surface)
{
    SetSurfaceLoadState(surface.object, kSurfaceLoadNotNeeded);
}

// ---- back buffers and wrappers

void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // Each back-buffer record takes the given record's description; its real surface stays. The
    // shell of a client without a render thread hands the real device's records: only their
    // description is read.
    RenderSurfaceBase* const backBuffers[2] = {m_BackBufferColor, m_BackBufferDepth};
    RenderSurfaceBase* const given[2] = {color, depth};
    for (int i = 0; i < 2; ++i)
    {
        // No description is copied from a null surface or from the back buffer record itself. The
        // original arguments are still passed on below.
        if (given[i] == nullptr || given[i] == backBuffers[i])
            continue;
        ClientDeviceRenderSurface* to = static_cast<ClientDeviceRenderSurface*>(backBuffers[i]);
        static_cast<RenderSurfaceBase&>(*to) = *given[i];
        if (given[i]->isClientRecord)
        {
            const ClientDeviceRenderSurface* from = static_cast<const ClientDeviceRenderSurface*>(given[i]);
            to->extra = from->extra;
            to->loadState = from->loadState;
        }
        else
            to->resolveSurface = nullptr;
        // Both marks are set again after the copy, since the given record may be a real one or not
        // a back buffer.
        to->isBackBuffer = 1;
        to->isClientRecord = 1;
    }
    if (!m_Serializing)
    {
        DirectScope directScope(*this);
        GfxDeviceWorker::RunSetBackBuffers(*m_RealDevice, color, depth, m_BackBufferColor, m_BackBufferDepth);
        return;
    }
    BeginCommand(kGfxCmd_SetBackBufferColorDepthSurface);
    WritePointer(*m_CurrentStream, color);
    WritePointer(*m_CurrentStream, depth);
    WritePointer(*m_CurrentStream, m_BackBufferColor);
    WritePointer(*m_CurrentStream, m_BackBufferDepth);
    PublishCommands();
}

// Replaces the real back buffer while the caller keeps getting the same two client records. In
// every branch the records point at the new real surfaces before the function returns.
void GfxDeviceClient::RecreateBackBuffer(void* view, RenderSurfaceHandle& color, RenderSurfaceHandle& depth)
{
    if (!m_Serializing)
    {
        DirectScope directScope(*this);
        RenderSurfaceHandle realColor, realDepth;
        m_RealDevice->RecreateBackBuffer(view, realColor, realDepth);
        RepointBackBuffers(*m_RealDevice);
    }
    else if (m_CurrentStream == m_MainStream && m_Worker->IsThreadStarted())
    {
        // The render thread re-points the records before it replies.
        BeginCommand(kGfxCmd_RecreateBackBuffer);
        WritePointer(*m_CurrentStream, view);
        WritePointer(*m_CurrentStream, m_BackBufferColor);
        WritePointer(*m_CurrentStream, m_BackBufferDepth);
        // The wait also delivers the command, which is why no publish comes before it.
        WaitForWorker();
    }
    else
    {
        DirectScope directScope(*this);
        RenderSurfaceHandle realColor, realDepth;
        m_RealDevice->RecreateBackBuffer(view, realColor, realDepth);
        RepointBackBuffers(*m_RealDevice);
    }
    color = RenderSurfaceHandle(m_BackBufferColor);
    depth = RenderSurfaceHandle(m_BackBufferDepth);
}

bool GfxDeviceClient::SelectDisplay(int display, RenderSurfaceHandle& color, RenderSurfaceHandle& depth)
{
    if (!m_Serializing)
    {
        DirectScope directScope(*this);
        RenderSurfaceHandle realColor, realDepth;
        m_RealDevice->SelectDisplay(display, realColor, realDepth);
        RepointBackBuffers(*m_RealDevice);
    }
    else
    {
        // Not waited for: the client hands out the same records either way, and the render thread
        // re-points them when the display was selected.
        BeginCommand(kGfxCmd_SelectDisplay);
        WriteU32(*m_CurrentStream, static_cast<uint32_t>(display));
        WritePointer(*m_CurrentStream, m_BackBufferColor);
        WritePointer(*m_CurrentStream, m_BackBufferDepth);
        PublishCommands();
    }
    color = RenderSurfaceHandle(m_BackBufferColor);
    depth = RenderSurfaceHandle(m_BackBufferDepth);
    return true;
}

// Makes a record that has no real surface until InitRenderSurfaceWrapper gives it one. It is
// allocated under kMemGfxDevice, and DestroyRenderSurfaceWrapper frees it under that same label.
RenderSurfaceBase* GfxDeviceClient::CreateRenderSurfaceWrapper()
{
    ClientDeviceRenderSurface* wrapper = NewClientSurface(false, kMemGfxDevice);
    wrapper->isColor = 0;
    return wrapper;
}

void GfxDeviceClient::InitRenderSurfaceWrapper(RenderSurfaceBase** wrapper, RenderSurfaceBase* realSurface, int value)
{
    if (wrapper == nullptr || *wrapper == nullptr)
        return GfxDevice::InitRenderSurfaceWrapper(wrapper, realSurface, value);
    ClientDeviceRenderSurface* record = static_cast<ClientDeviceRenderSurface*>(*wrapper);
    // The description is copied first, because the copy overwrites isClientRecord and
    // resolveSurface, which are then set to what a client record needs. Without a real surface the
    // earlier description stays.
    if (realSurface != nullptr)
        static_cast<RenderSurfaceBase&>(*record) = *realSurface;
    record->isClientRecord = 1;
    record->resolveSurface = nullptr;
    // The wrapper only points to the real surface and does not own it: destroying the wrapper
    // leaves that surface alone.
    record->real = realSurface;
    record->extra = value;
    record->loadState = kSurfaceLoadNotNeeded;
}

void GfxDeviceClient::DestroyRenderSurfaceWrapper(RenderSurfaceBase** wrapper)
{
    if (wrapper == nullptr)
        return GfxDevice::DestroyRenderSurfaceWrapper(wrapper);
    // The wrapper may be an active target, so the mirrors must let go of it before its memory is
    // freed.
    LeaveFreedTarget(*wrapper);
    // Commands already sent may name the wrapper: the render thread must be past them before it goes.
    if (m_Threaded && m_CurrentStream == m_MainStream)
        WaitOnCPUFence(InsertCPUFence());
    FreeClientSurface(*wrapper, kMemGfxDevice);
    *wrapper = nullptr;
}
