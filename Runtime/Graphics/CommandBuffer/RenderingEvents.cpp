// Per-event command-buffer lists of cameras and lights, and running an event's buffers.
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"

#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Profiler/ProfilerMarker.h"

namespace
{
    // GetCommandBuffers and GetMasks return references, so an event outside the table needs lists
    // that outlive the call. These two empty ones are shared by all such calls.
    const dynamic_array<RenderingCommandBuffer*> kNoBuffers;
    const dynamic_array<uint32_t> kNoMasks;

    // Camera markers first, then the light markers, made once at start-up.
    const ProfilerMarker s_EventMarkers[kRenderingEventsCamera + kRenderingEventsLight] = {
        {0, "CommandBuffer.BeforeDepthTexture"}, {0, "CommandBuffer.AfterDepthTexture"},
        {0, "CommandBuffer.BeforeDepthNormalsTexture"}, {0, "CommandBuffer.AfterDepthNormalsTexture"},
        {0, "CommandBuffer.BeforeGBuffer"}, {0, "CommandBuffer.AfterGBuffer"}, {0, "CommandBuffer.BeforeLighting"},
        {0, "CommandBuffer.AfterLighting"}, {0, "CommandBuffer.BeforeFinalPass"}, {0, "CommandBuffer.AfterFinalPass"},
        {0, "CommandBuffer.BeforeForwardOpaque"}, {0, "CommandBuffer.AfterForwardOpaque"},
        {0, "CommandBuffer.BeforeImageEffectsOpaque"}, {0, "CommandBuffer.AfterImageEffectsOpaque"},
        {0, "CommandBuffer.BeforeSkybox"}, {0, "CommandBuffer.AfterSkybox"}, {0, "CommandBuffer.BeforeForwardAlpha"},
        {0, "CommandBuffer.AfterForwardAlpha"}, {0, "CommandBuffer.BeforeImageEffects"},
        {0, "CommandBuffer.AfterImageEffects"}, {0, "CommandBuffer.AfterEverything"},
        {0, "CommandBuffer.BeforeReflections"}, {0, "CommandBuffer.AfterReflections"},
        {0, "CommandBuffer.BeforeHaloAndLensFlares"}, {0, "CommandBuffer.AfterHaloAndLensFlares"},
        {0, "CommandBuffer.BeforeShadowMap"}, {0, "CommandBuffer.AfterShadowMap"},
        {0, "CommandBuffer.BeforeScreenspaceMask"}, {0, "CommandBuffer.AfterScreenspaceMask"},
        {0, "CommandBuffer.BeforeShadowMapPass"}, {0, "CommandBuffer.AfterShadowMapPass"}};

    // Filled on the first call and kept. The inner table is static as well, so the returned
    // pointer stays valid after the lambda ends. Entry i points at marker i, so the marker names
    // must stay in the order of the event numbers.
    const ProfilerMarker* const* MarkerTable()
    {
        static const ProfilerMarker* const* s_Table = [] {
            static const ProfilerMarker* table[kRenderingEventsCamera + kRenderingEventsLight];
            for (int i = 0; i < kRenderingEventsCamera + kRenderingEventsLight; ++i)
                table[i] = &s_EventMarkers[i];
            return table;
        }();
        return s_Table;
    }
}

const ProfilerMarker* const* GetCameraEventMarkers()
{
    return MarkerTable();
}

// Light events count from 0 again, so their view starts 25 entries in: light event 2 reads entry
// 27, the BeforeScreenspaceMask marker.
const ProfilerMarker* const* GetLightEventMarkers()
{
    return MarkerTable() + kRenderingEventsCamera;
}

// The lists are made in pairs, one of buffers and one of masks for each event. Entry i of one
// belongs to entry i of the other, so a change to either list must be made to both.
RenderingEvents::RenderingEvents(MemLabelId label, int eventCount) : m_Label(label), m_Buffers(label), m_Masks(label)
{
    for (int i = 0; i < eventCount; ++i)
    {
        m_Buffers.push_back(dynamic_array<RenderingCommandBuffer*>(label));
        m_Masks.push_back(dynamic_array<uint32_t>(label));
    }
}

// Nothing is recorded into the source's buffers through this object, since it holds copies. They
// are stored as CreateCopy returns them, without an AddRef, and the destructor releases each one
// once.
RenderingEvents::RenderingEvents(const RenderingEvents& source)
    : m_Label(source.m_Label), m_Buffers(source.m_Label), m_Masks(source.m_Masks, source.m_Label)
{
    for (const dynamic_array<RenderingCommandBuffer*>& event : source.m_Buffers)
    {
        dynamic_array<RenderingCommandBuffer*> copies(m_Label);
        for (const RenderingCommandBuffer* buffer : event)
            copies.push_back(RenderingCommandBuffer::CreateCopy(buffer->GetLabel(), *buffer));
        m_Buffers.push_back(std::move(copies));
    }
}

RenderingEvents::RenderingEvents(const RenderingEvents& source, ShareTag)
    : m_Label(source.m_Label), m_Buffers(source.m_Buffers, source.m_Label), m_Masks(source.m_Masks, source.m_Label)
{
    // Copying the lists copied only the pointers. Each entry needs a reference of its own because
    // this object and the source both release their entries when they are destroyed.
    for (const dynamic_array<RenderingCommandBuffer*>& event : m_Buffers)
        for (RenderingCommandBuffer* buffer : event)
            buffer->AddRef();
}

RenderingEvents::~RenderingEvents()
{
    RemoveAllCommandBuffers();
}

// The checks come before AddRef, so a refused call takes no reference. A buffer may be added to an
// event more than once, and each entry then has its own reference and mask.
bool RenderingEvents::AddCommandBuffer(int event, RenderingCommandBuffer* buffer, uint32_t mask)
{
    if (event < 0 || event >= GetEventCount() || buffer == nullptr)
        return false;
    buffer->AddRef();
    m_Buffers[event].push_back(buffer);
    m_Masks[event].push_back(mask);
    return true;
}

void RenderingEvents::RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    if (event < 0 || event >= GetEventCount())
        return;
    dynamic_array<RenderingCommandBuffer*>& buffers = m_Buffers[event];
    dynamic_array<uint32_t>& masks = m_Masks[event];
    // The entries that stay are moved down in place and keep their order. Removing A from A, B, A
    // releases the first, moves B and its mask to index 0, releases the last and ends with kept at
    // 1.
    size_t kept = 0;
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        if (buffers[i] == buffer)
        {
            // One release per entry matches the one AddRef per entry. The pointer is only compared
            // by address afterwards, so the loop still works if this was the last reference.
            buffer->Release();
            continue;
        }
        buffers[kept] = buffers[i];
        masks[kept] = masks[i];
        ++kept;
    }
    // The new size is never above the old one, so this only cuts off the tail and no uninitialized
    // entry appears.
    buffers.resize_uninitialized(kept);
    masks.resize_uninitialized(kept);
}

void RenderingEvents::RemoveCommandBuffers(int event)
{
    if (event < 0 || event >= GetEventCount())
        return;
    for (RenderingCommandBuffer* buffer : m_Buffers[event])
        buffer->Release();
    m_Buffers[event].clear();
    m_Masks[event].clear();
}

void RenderingEvents::RemoveAllCommandBuffers()
{
    for (int event = 0; event < GetEventCount(); ++event)
        RemoveCommandBuffers(event);
}

const dynamic_array<RenderingCommandBuffer*>& RenderingEvents::GetCommandBuffers(int event) const
{
    return event >= 0 && event < GetEventCount() ? m_Buffers[event] : kNoBuffers;
}

const dynamic_array<uint32_t>& RenderingEvents::GetMasks(int event) const
{
    return event >= 0 && event < GetEventCount() ? m_Masks[event] : kNoMasks;
}

int RenderingEvents::GetTotalCommandBufferCount() const
{
    int total = 0;
    for (const dynamic_array<RenderingCommandBuffer*>& event : m_Buffers)
        total += int(event.size());
    return total;
}

bool RenderingEvents::HasFlaggedCommandBuffer() const
{
    for (const dynamic_array<RenderingCommandBuffer*>& event : m_Buffers)
        for (const RenderingCommandBuffer* buffer : event)
            if (buffer->GetFlagWord() & 1)
                return true;
    return false;
}

void ExecuteCommandBuffers(const RenderingEvents& events, int event, uint32_t mask, ShaderPassContext& context,
    RenderNodeQueue* queue, const ProfilerMarker* const* markers)
{
    // An event outside the table gets the empty list and returns here, so the masks and markers
    // below are indexed only with a valid event. An event without buffers opens no profile scope
    // either.
    const dynamic_array<RenderingCommandBuffer*>& buffers = events.GetCommandBuffers(event);
    if (buffers.empty())
        return;
    const dynamic_array<uint32_t>& masks = events.GetMasks(event);
    GfxDevice& device = GetGfxDevice();
    // The table must belong to the same kind of owner as the events, because camera and light
    // events both start at 0. A null table runs the buffers without a scope.
    const ProfilerMarker* marker = markers ? markers[event] : nullptr;
    if (marker)
        device.BeginProfileEvent(marker);
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        // With mask 2, a buffer attached with 6 runs, since 6 & 2 is 2, and one attached with 8 is
        // skipped. A buffer attached with mask 0 never runs.
        if ((masks[i] & mask) == 0)
            continue;
        const int32_t queueType = buffers[i]->GetQueueType();
        // The other queue starts after what the graphics queue has recorded so far.
        GPUFenceManager* fences = GPUFenceManager::Get();
        if (queueType != kRenderCommandQueueGraphics && fences != nullptr)
        {
            // The order matters: the fence is set before the queue type changes, and the wait is
            // issued after it, so that the wait belongs to the new queue. If no fence can be made,
            // the switch and the wait are left out and the buffer still executes.
            if (GPUFence* fence = fences->CreateFence(0))
            {
                device.SetFrameFenceBase(fence);
                device.SetCommandQueueType(queueType);
                device.WaitOnGPUFence(fence, 1);
            }
        }
        buffers[i]->Execute(context, queue, 0, nullptr, queueType, nullptr);
    }
    if (marker)
        device.EndProfileEvent(marker);
}
