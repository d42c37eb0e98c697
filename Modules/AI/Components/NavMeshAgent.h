// The component that walks its game object on the navigation mesh: while it is active, enabled and
// the world plays, it owns a crowd agent made at its transform, turns script requests into crowd
// requests and takes back the position and heading the navigation manager writes each frame.
#pragma once

#include "Modules/AI/Crowd/CrowdTypes.h"
#include "Runtime/GameObjects/Behaviour.h"

struct NavMeshPath;
struct TransformAccess;

enum NavMeshAgentUpdateFlags : uint8_t
{
    kAgentUpdatePosition = 1,
    kAgentUpdateRotation = 2,
    kAgentUpdateUpAxis = 4,
};

class NavMeshAgent : public Behaviour
{
    LUDEX_DECLARE_OBJECT(NavMeshAgent, Behaviour)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    NavMeshAgent(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();
    static int32_t s_MoveInterest;
    static int32_t s_ScaleInterest;

    void AwakeFromLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    // A new agent takes its size from the renderer's bounds.
    void ResetOnCreate() override { FitToRenderer(); }
    void FitToRenderer();
    void AttachToManagers() override;
    void DetachFromManagers() override;

    bool SetDestination(const Vector3f& target);
    void SynchronizeSimulationIfMoved();
    float GetRemainingDistance();
    int32_t CalculatePolygonPath(const Vector3f& target, NavMeshPath& path);
    void Stop();
    void SetBaseOffset(float value);
    void ApplyParameters();
    void UpdateCrowdParameters();
    void CreateCrowdAgent();
    void EnsureInCrowd();
    void RemoveCrowdAgent();
    Vector3f GetUpAxis() const;
    PolyRef GetCurrentOffMeshLink() const;
    void SetCurrentOffMeshLink(PolyRef link);
    // Run by the manager's write-back jobs; true when the transform changed.
    bool UpdateTransformFromCrowd(float deltaTime);
    // The crowd position of the transform: its pivot lowered by the scaled base offset.
    Vector3f CrowdPositionOfTransform() const;
    CrowdAgentParams FillCrowdParameters() const;

    CrowdHandle GetCrowdHandle() const { return m_CrowdHandle; }
    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int32_t index) { m_ManagerIndex = index; }
    uint8_t GetUpdateFlags() const { return m_UpdateFlags; }
    void SetUpdateFlag(uint8_t flag, bool set);

    int32_t m_AgentTypeID;
    float m_Radius;
    float m_Height;
    float m_BaseOffset;
    float m_Speed;
    float m_AngularSpeed;
    float m_Acceleration;
    float m_StoppingDistance;

private:
    bool InCrowdOrLog(const char* method) const;
    void SyncTransformToAgent();

    CrowdHandle m_CrowdHandle;
    int32_t m_ManagerIndex;

public:
    int32_t m_ObstacleAvoidanceType;
    uint32_t m_WalkableMask;
    int32_t avoidancePriority;
    bool m_AutoTraverseOffMeshLink;
    bool m_AutoBraking;
    bool m_AutoRepath;

private:
    uint8_t m_UpdateFlags;
};
