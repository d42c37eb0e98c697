// The component that places an off-mesh link between two transforms into the navigation mesh and
// places it again when they move. The class is not registered with the engine here (the game
// creates no such component); the navigation manager works with any object of this type a
// registration produces.
#pragma once

#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"

class Transform;

class OffMeshLink : public Behaviour
{
    LUDEX_DECLARE_OBJECT(OffMeshLink, Behaviour)
public:
    OffMeshLink(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void AttachToManagers() override;
    void DetachFromManagers() override;

    // Places the link between the transforms' positions; the placed end points are kept.
    void AddLink();
    void RemoveLink();
    // Places the link again (only while the game object is active and the component enabled).
    void UpdateLink();
    // Places the link when it is not in the mesh (after navigation data loads).
    void EnsureLink();
    // Whether an end transform is farther than the move tolerance from its placed end point.
    bool EndpointsMoved() const;
    // Run by the manager each frame while the world plays.
    void UpdateIfMoved();

    PolyRef GetLinkRef() const { return m_LinkRef; }
    const Vector3f& GetStartPoint() const { return m_StartPoint; }
    const Vector3f& GetEndPoint() const { return m_EndPoint; }
    float GetMoveTolerance() const { return m_MoveTolerance; }

    PPtr<Transform> m_Start;
    PPtr<Transform> m_End;
    float m_CostOverride;
    int32_t m_Area;
    int32_t m_AgentTypeID;
    bool m_AutoUpdatePositions;
    bool m_NeedsUpdate;
    bool m_Bidirectional;
    bool m_Activated;

private:
    PolyRef m_LinkRef;
    Vector3f m_EndPoint;
    Vector3f m_StartPoint;
    float m_MoveTolerance;
};
