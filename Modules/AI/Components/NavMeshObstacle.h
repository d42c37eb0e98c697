// The component that makes its game object an obstacle to navigation: a box or a capsule that
// agents steer around as a moving crowd obstacle or that carves a hole into the navigation mesh,
// at once or only once it has stood still for a while. The navigation manager drives it each frame
// from its transform's changes. The class is not registered with the engine here (the game creates
// no such component); the manager works with any object of this type a registration produces.
#pragma once

#include "Modules/AI/Carving/TileCarvingManager.h"
#include "Runtime/GameObjects/Behaviour.h"

enum NavMeshObstacleShape : int32_t
{
    kObstacleShapeCapsule = 0,
    kObstacleShapeBox = 1,
};

enum NavMeshObstacleChange : int32_t
{
    kObstaclePositionChanged = 1,
    kObstacleRotationChanged = 2,
    kObstacleScaleChanged = 4,
    kObstacleForceUpdate = 8,
};

class NavMeshObstacle : public Behaviour, public CarvingObstacle
{
    LUDEX_DECLARE_OBJECT(NavMeshObstacle, Behaviour)
public:
    NavMeshObstacle(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();
    // The transform-change system that reports the obstacles' moves, turns and scalings.
    static int32_t s_ChangeInterest;

    void Reset() override;
    void AttachToManagers() override;
    void DetachFromManagers() override;

    // Box: the half size per axis; capsule: the radius and the vertical extent, scaled by the
    // transform's lossy scale.
    Vector3f GetScaledExtents() const;
    // The world position of the centre and the world axes of the transform.
    void GetWorldTransform(Vector3f& position, Vector3f& xAxis, Vector3f& yAxis, Vector3f& zAxis) const;
    int32_t GetCarveVersion() const override { return m_CarveVersion; }
    void GetCarveShape(NavMeshCarveShape& shape) const override;
    // Whether the transform moved, turned or was scaled beyond the threshold since it was remembered.
    bool HasMovedBeyond(float threshold) const;
    void RememberTransform();
    // Run by the manager each frame before it syncs carving and the crowd obstacle.
    void UpdateCarveState(float deltaTime);
    void OnNavMeshSystemsCreated() {}
    void OnNavMeshSystemsDestroyed() {}

    int32_t GetShape() const { return m_Shape; }
    void SetShape(int32_t shape);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetExtents() const { return m_Extents; }
    void SetExtents(const Vector3f& extents);
    bool GetCarving() const { return m_Carve; }
    void SetCarving(bool carve);
    bool GetCarveOnlyStationary() const { return m_CarveOnlyStationary; }
    void SetCarveOnlyStationary(bool only);
    float GetMoveThreshold() const { return m_MoveThreshold; }
    void SetMoveThreshold(float threshold) { m_MoveThreshold = threshold; }
    float GetTimeToStationary() const { return m_TimeToStationary; }
    void SetTimeToStationary(float seconds) { m_TimeToStationary = seconds; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    void SetVelocity(const Vector3f& velocity) { m_Velocity = velocity; }

    int32_t GetChangeMask() const { return m_ChangeMask; }
    void AddChanges(int32_t mask) { m_ChangeMask |= mask; }
    bool IsMoving() const { return m_Moving != 0; }
    float GetStationaryTime() const { return m_StationaryTime; }
    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int32_t index) { m_ManagerIndex = index; }

private:
    void ForceUpdate() { m_ChangeMask |= kObstacleForceUpdate; }

    int32_t m_Shape;
    Vector3f m_Center;
    Vector3f m_Extents;
    bool m_Carve;
    bool m_CarveOnlyStationary;
    float m_MoveThreshold;
    float m_TimeToStationary;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    Quaternionf m_LastRotation;
    Vector3f m_LastScale;
    float m_LastExtentsSqr;
    int32_t m_ChangeMask;
    int32_t m_Moving;
    float m_StationaryTime;
    int32_t m_CarveVersion;
    int32_t m_ManagerIndex;
};
