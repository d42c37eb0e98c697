// Tracked nodes (eyes, head, hands, ...) derived from connected XR input devices through their role
// and pose usages: node events for scripts, and the node poses the VR and XR display code asks for.
#pragma once

#include "Modules/XR/Subsystems/Input/XRInputSubsystem.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct XRTrackedNode
{
    core::string name;
    int32_t nodeType = 0;
    uint64_t deviceId = 0;
    const XRInputDeviceRecord* device = nullptr;
    int32_t position = -1;
    int32_t rotation = -1;
    int32_t velocity = -1;
    int32_t angularVelocity = -1;
    int32_t acceleration = -1;
    int32_t angularAcceleration = -1;
    int32_t trackingState = -1;
    int32_t isTracked = -1;
    bool tracked = false;
};

enum XRTrackingEventType : int32_t
{
    kXRTrackingNodeAdded = 0,
    kXRTrackingNodeRemoved = 1,
    kXRTrackingAcquired = 2,
    kXRTrackingLost = 3,
};

struct XRTrackingEvent
{
    int32_t eventType;
    int32_t nodeType;
    uint64_t deviceId;
    bool tracked;
};
static_assert(sizeof(XRTrackingEvent) == 24, "tracking event");

class XRInputTracking final : public IXRInputSubsystemListener
{
public:
    XRInputTracking();
    ~XRInputTracking() override;

    static XRInputTracking& Get();

    void OnDeviceConnected(const XRInputDeviceRecord* device) override;
    void OnDeviceDisconnected(const XRInputDeviceRecord* device) override;
    void Update(uint32_t updateType) override;

    // The first node of that type, when valid (tracked, and its tracking state has the bit).
    bool GetNodePosition(int32_t node, Vector3f& position) const;
    // Normalised; (0, 0, 0, 1) for a quaternion of no length.
    bool GetNodeRotation(int32_t node, Quaternionf& rotation) const;

    const dynamic_array<XRTrackedNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<XRTrackingEvent>& GetPendingEvents() const { return m_PendingEvents; }
    int32_t GetUpdateCount() const { return m_UpdateCount; }

    // Events reach scripts once a scene has loaded; the flag is never cleared.
    static void EnableEvents();
    static bool AreEventsEnabled();

private:
    const XRTrackedNode* FindNode(int32_t nodeType, int32_t validityBit) const;
    void Queue(int32_t eventType, int32_t nodeType, uint64_t deviceId, bool tracked);
    void Deliver();

    dynamic_array<XRTrackedNode> m_Nodes;
    dynamic_array<XRTrackingEvent> m_PendingEvents;
    void* m_Class;
    void* m_Method;
    int32_t m_UpdateCount;
};

// Whether a node's device says it is tracked: true without an "IsTracked" feature.
bool IsXRTrackedNodeTracked(const XRTrackedNode& node);
