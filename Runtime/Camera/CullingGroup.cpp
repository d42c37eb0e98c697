/*
 * Keeps one state byte per sphere twice, as last computed and as last reported, and turns the
 * differences into events. The cull jobs write the current bytes through `GetCurrentStates`;
 * `SendStateChanges` then compares, reports and marks them in two passes through one process-wide
 * sender. Because a handler may destroy the group that is sending, active sends form a linked list
 * on the stack, which the destructor uses to warn them.
 */
#include "Runtime/Camera/CullingGroup.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingGroupManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    std::atomic<int> s_LiveCullingGroups{0};
    std::atomic<uint64_t> s_NextCullingGroupSerial{1};
    CullingGroup::EventSender s_CullingGroupEventSender = nullptr;

    // The groups sending events now, innermost first; a group destroyed by a handler is marked.
    struct CullingGroupSendScope
    {
        const CullingGroup* group;
        bool destroyed;
        CullingGroupSendScope* outer;
    };
    CullingGroupSendScope* s_CullingGroupsSending = nullptr;
}

CullingGroup::CullingGroup()
    : m_Serial(s_NextCullingGroupSerial.fetch_add(1, std::memory_order_relaxed))
    , m_CurrentStates(kMemCulling)
    , m_PreviousStates(kMemCulling)
    , m_Bands(kMemCulling)
{
    s_LiveCullingGroups.fetch_add(1, std::memory_order_relaxed);
    if (CullingGroupManager* manager = GetCullingGroupManager())
        manager->AddCullingGroup(*this);
}

CullingGroup::~CullingGroup()
{
    if (m_IndexInManager >= 0)
    {
        if (CullingGroupManager* manager = GetCullingGroupManager())
            manager->RemoveCullingGroup(*this);
    }
    // Walks the whole list, because a handler can start another send of the same group and each of
    // those calls needs the mark.
    for (CullingGroupSendScope* scope = s_CullingGroupsSending; scope != nullptr; scope = scope->outer)
    {
        if (scope->group == this)
            scope->destroyed = true;
    }
    m_ManagedObject.Release();
    s_LiveCullingGroups.fetch_sub(1, std::memory_order_relaxed);
}

int CullingGroup::GetLiveCount()
{
    return s_LiveCullingGroups.load(std::memory_order_relaxed);
}

void CullingGroup::SetEventSender(EventSender sender)
{
    s_CullingGroupEventSender = sender;
}

CullingGroup::EventSender CullingGroup::GetEventSender()
{
    return s_CullingGroupEventSender;
}

void CullingGroup::SetManagedObject(ScriptingObjectPtr object)
{
    m_ManagedObject.Release();
    if (object != nullptr)
        m_ManagedObject.AcquireWeak(object);
}

void CullingGroup::SetBoundingSpheres(const BoundingSphere* spheres, int32_t capacity)
{
    // A null array counts as capacity 0, whatever length was passed. The length of the state
    // arrays then serves as the capacity for `SetBoundingSphereCount`.
    capacity = spheres != nullptr ? std::max(capacity, 0) : 0;
    m_Spheres = spheres;
    // Cleared before resizing, since `resize` alone would keep the old bytes. Both arrays restart
    // at 0, so the first cull reports the spheres whose state is not 0.
    m_CurrentStates.clear();
    m_CurrentStates.resize(size_t(capacity), 0);
    m_PreviousStates.clear();
    m_PreviousStates.resize(size_t(capacity), 0);
    m_SphereCount = std::min(m_SphereCount, capacity);
}

void CullingGroup::SetBoundingSphereCount(int32_t count)
{
    const int32_t capacity = int32_t(m_CurrentStates.size());
    if (count < 0 || count > capacity)
    {
        LUDEX_LOG_ERROR("Bounding sphere count %d is outside 0 to %d, the length of the bounding sphere array.", count,
            capacity);
        return;
    }
    m_SphereCount = count;
}

void CullingGroup::SetBoundingDistances(const float* distances, int32_t count)
{
    if (count > kMaxBands)
    {
        LUDEX_LOG_ERROR("A culling group takes at most %d bounding distances, not %d.", kMaxBands, count);
        return;
    }
    // Null distances or a count of 0 leave no bands, which turns the distance pass off for this
    // group.
    m_Bands.clear();
    for (int32_t i = 0; distances != nullptr && i < count; ++i)
    {
        const float squared = distances[i] * distances[i];
        m_Bands.push_back(CullingGroupBand{{squared, squared, squared, squared}});
    }
}

void CullingGroup::SetDistanceReferencePoint(const Vector3f& point)
{
    m_ReferencePoint = point;
    // Dropped because a transform that resolves would win over the point in
    // `ResolveReferencePoint`.
    m_ReferenceTransform = PPtr<Transform>();
}

void CullingGroup::SetDistanceReferenceTransform(Transform* transform)
{
    m_ReferenceTransform = PPtr<Transform>(transform);
}

Vector3f CullingGroup::ResolveReferencePoint() const
{
    if (Transform* transform = m_ReferenceTransform)
        return transform->GetPosition();
    return m_ReferencePoint;
}

void CullingGroup::SetTargetCamera(Camera* camera)
{
    m_TargetCamera = camera != nullptr ? camera->GetInstanceID() : 0;
}

uint8_t CullingGroup::GetState(int32_t index) const
{
    if (index < 0 || index >= m_SphereCount)
        return 0;
    return m_CurrentStates[size_t(index)];
}

// Changes skipped by `visibleOnly` keep their old `previous` byte, so a later call still finds
// them. A sphere going from 0x80 to 0x01 is passed over in the visible pass and reported by the
// next one.
void CullingGroup::CollectChanges(bool visibleOnly, dynamic_array<CullingGroupEvent>& events)
{
    events.clear();
    for (int32_t i = 0; i < m_SphereCount; ++i)
    {
        const uint8_t current = m_CurrentStates[size_t(i)];
        uint8_t& previous = m_PreviousStates[size_t(i)];
        if (current == previous || (visibleOnly && (current & kVisibleBit) == 0))
            continue;
        events.push_back(CullingGroupEvent{i, previous, current, {0, 0}});
        previous = current;
    }
}

void CullingGroup::SendStateChanges()
{
    dynamic_array<CullingGroupEvent> events(kMemTempAlloc);
    CollectChanges(true, events);
    EventSender sender = s_CullingGroupEventSender;
    // Without a sender the changes are still marked as sent, so one set later hears of later
    // changes only.
    if (sender == nullptr)
    {
        CollectChanges(false, events);
        return;
    }
    CullingGroupSendScope scope{this, false, s_CullingGroupsSending};
    s_CullingGroupsSending = &scope;
    sender(*this, events.data(), int32_t(events.size()));
    // The rest is collected after the first call: its handler may have changed the spheres or
    // destroyed the group.
    if (!scope.destroyed)
    {
        // Takes whatever still differs, which includes visible spheres if the first handler
        // changed their state.
        CollectChanges(false, events);
        sender(*this, events.data(), int32_t(events.size()));
    }
    // Uses only the local scope: after either call to the sender the group, and with it `this`,
    // may be gone.
    s_CullingGroupsSending = scope.outer;
}
