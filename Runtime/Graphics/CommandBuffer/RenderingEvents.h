// The command buffers a camera (25 events) or a light (6 events) runs at fixed points of its
// rendering, each with a mask; each attached buffer holds one reference.
#pragma once

#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

class ProfilerMarker;

enum
{
    kRenderingEventsCamera = 25,
    kRenderingEventsLight = 6,
};

enum LightEvent
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
    kLightEventBeforeShadowMapPass = 4,
    kLightEventAfterShadowMapPass = 5,
};

class RenderingEvents
{
public:
    RenderingEvents(MemLabelId label, int eventCount);
    // Every buffer copied (under the buffer's own label), the masks copied.
    RenderingEvents(const RenderingEvents& source);
    // The same buffers (one more reference each) and masks: a private copy of an owner's record
    // that still runs what scripts attached and record into.
    struct ShareTag
    {
    };
    RenderingEvents(const RenderingEvents& source, ShareTag);
    RenderingEvents& operator=(const RenderingEvents&) = delete;
    ~RenderingEvents();

    int GetEventCount() const { return int(m_Buffers.size()); }
    // False (nothing added) for an event outside the table or a null buffer.
    bool AddCommandBuffer(int event, RenderingCommandBuffer* buffer, uint32_t mask = ~0u);
    // Removes every attachment of the buffer to the event.
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int event);
    void RemoveAllCommandBuffers();
    // Empty for an event outside the table.
    const dynamic_array<RenderingCommandBuffer*>& GetCommandBuffers(int event) const;
    const dynamic_array<uint32_t>& GetMasks(int event) const;
    int GetTotalCommandBufferCount() const;
    // Whether any buffer of any event has bit 0 of its flag word.
    bool HasFlaggedCommandBuffer() const;

private:
    MemLabelId m_Label;
    dynamic_array<dynamic_array<RenderingCommandBuffer*>> m_Buffers;
    dynamic_array<dynamic_array<uint32_t>> m_Masks;
};

// The profiler markers of the events: the 25 camera markers, then the 6 light markers.
const ProfilerMarker* const* GetCameraEventMarkers();
const ProfilerMarker* const* GetLightEventMarkers();

// Runs, in order, every buffer of the event whose mask shares a bit with `mask`, inside the
// device's profile scope of the event's marker.
void ExecuteCommandBuffers(const RenderingEvents& events, int event, uint32_t mask, ShaderPassContext& context,
    RenderNodeQueue* queue, const ProfilerMarker* const* markers);
