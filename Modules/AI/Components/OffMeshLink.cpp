/*
 * Keeps a link in the navigation manager in step with two transforms. Attaching registers the
 * component and places the link, and detaching removes the link before unregistering. UpdateLink
 * takes the old link out before placing a new one, and a zero link reference means that nothing is
 * placed. The per-frame check places the link again after a reset or, with automatic updating on,
 * once an end has moved past the tolerance.
 */
#include "Modules/AI/Components/OffMeshLink.h"

#include <algorithm>

#include "Modules/AI/NavMeshManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    constexpr int32_t kNotWalkableArea = 1;
}

OffMeshLink::OffMeshLink(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_CostOverride(-1.0f)
    , m_Area(2)
    , m_AgentTypeID(0)
    , m_AutoUpdatePositions(false)
    , m_NeedsUpdate(false)
    , m_Bidirectional(true)
    , m_Activated(true)
    , m_LinkRef(0)
    , m_EndPoint(Vector3f::zero)
    , m_StartPoint(Vector3f::zero)
    , m_MoveTolerance(0.0f)
{
}

void OffMeshLink::Reset()
{
    Super::Reset();
    m_CostOverride = -1.0f;
    m_Area = 2;
    m_AgentTypeID = 0;
    m_AutoUpdatePositions = false;
    m_Bidirectional = true;
    m_Activated = true;
    // Makes the next UpdateIfMoved place the link again with the default values.
    m_NeedsUpdate = true;
}

void OffMeshLink::AttachToManagers()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterOffMeshLink(*this);
    UpdateLink();
}

void OffMeshLink::DetachFromManagers()
{
    RemoveLink();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterOffMeshLink(*this);
}

void OffMeshLink::AddLink()
{
    NavMeshManager* manager = GetNavMeshManager();
    const Transform* start = m_Start;
    const Transform* end = m_End;
    if (!manager || !start || !end || m_Area == kNotWalkableArea)
        return;
    m_StartPoint = start->GetPosition();
    m_EndPoint = end->GetPosition();
    m_LinkRef = manager->AddOffMeshLink(m_StartPoint, m_EndPoint, uint32_t(GetInstanceID()), m_Bidirectional ? 1 : 0,
        uint8_t(m_Area), m_AgentTypeID);
    if (!m_LinkRef)
        return;
    manager->SetOffMeshLinkCostOverride(m_LinkRef, m_CostOverride);
    manager->SetOffMeshLinkActivated(m_LinkRef, m_Activated);
    // Later movement is measured from the end points the manager reports, not from the transform
    // positions passed in.
    manager->GetOffMeshLinkEndpoints(m_LinkRef, &m_StartPoint, &m_EndPoint);
    const Vector3f extents = manager->GetLinkQueryExtents(m_AgentTypeID);
    // Extents of (0.5, 2, 0.5) give a tolerance of 0.5, which EndpointsMoved squares to 0.25 to
    // compare with squared distances.
    m_MoveTolerance = std::min(extents.x, extents.y);
}

void OffMeshLink::RemoveLink()
{
    if (m_LinkRef == 0)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveOffMeshLink(m_LinkRef);
    m_LinkRef = 0;
}

void OffMeshLink::UpdateLink()
{
    // Returning here leaves m_NeedsUpdate as it was, so a pending request survives until the
    // component can place its link.
    if (!GetGameObjectPtr() || !GetGameObject().IsActive() || !GetEnabled())
        return;
    RemoveLink();
    AddLink();
    m_NeedsUpdate = false;
}

void OffMeshLink::EnsureLink()
{
    if (m_LinkRef == 0)
        UpdateLink();
}

bool OffMeshLink::EndpointsMoved() const
{
    const Transform* start = m_Start;
    const Transform* end = m_End;
    if (!start || !end)
        return false;
    const float tolerance = m_MoveTolerance * m_MoveTolerance;
    return SqrMagnitude(start->GetPosition() - m_StartPoint) > tolerance ||
        SqrMagnitude(end->GetPosition() - m_EndPoint) > tolerance;
}

void OffMeshLink::UpdateIfMoved()
{
    if (m_NeedsUpdate || (m_AutoUpdatePositions && EndpointsMoved()))
        UpdateLink();
}
