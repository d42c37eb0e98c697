// Velocity sampling that avoids other agents, moving obstacles and walls, in a 2D frame on the
// surface under the agent; and the cross-sections of box and capsule obstacles in a height band.
#pragma once

#include "Modules/AI/Crowd/CrowdTypes.h"

struct AvoidancePoint2D
{
    float x;
    float z;
};

// Capsule cut to the band [lo, hi] of a frame whose y is up: 0, 1 or 2 points with the radius.
int SliceCapsuleObstacle(const Vector3f& centre, const Vector3f& extents, const Vector3f& axis, float lo, float hi,
    AvoidancePoint2D* points, float* radius);
// Box cut to the band [lo, hi]: its convex outline, clockwise; fewer than 3 points means none.
int BoxObstacleOutline(const Vector3f& centre, const Vector3f& extents, const Vector3f* axes, float lo, float hi,
    AvoidancePoint2D* outline);
// Monotone-chain hull, clockwise, without collinear points; returns the hull's size. hull holds
// count + 1 points.
int ConvexHull2D(const AvoidancePoint2D* points, int count, AvoidancePoint2D* hull);
// Depth of the obstacle in the cylinder of the agent standing at the origin (band 0 to height).
float CapsulePenetrationDepth(const Vector3f& centre, const Vector3f& extents, const Vector3f& axis, float agentRadius,
    float agentHeight);
float BoxPenetrationDepth(const Vector3f& centre, const Vector3f& extents, const Vector3f* axes, float agentRadius,
    float agentHeight);

bool SweepCircleCircle(const AvoidancePoint2D& position, const AvoidancePoint2D& relativeVelocity,
    const AvoidancePoint2D& circleCentre, float radius, float& tEnter, float& tExit);

class ObstacleAvoidanceQuery
{
public:
    static constexpr int kMaxEntries = 104;

    void Reset(const Vector3f& agentPosition, const Quaternionf& rotation, float radius, float height);
    void AddCircle(const Vector3f& position, const Vector3f& velocity, float radius, float weight);
    void AddWallSegment(const Vector3f& start, const Vector3f& end);
    void AddCapsuleObstacle(const Vector3f& centre, const Vector3f& extents, const Vector3f& axis,
        const Vector3f& velocity);
    void AddBoxObstacle(const Vector3f& centre, const Vector3f& extents, const Vector3f& axis0, const Vector3f& axis1,
        const Vector3f& axis2, const Vector3f& velocity);
    int SampleVelocityAdaptive(Vector3f* newVelocity, const Vector3f& velocity, const Vector3f& desiredVelocity,
        const ObstacleAvoidanceParams& params, float vmax, float horizon);
    float ProcessSample(const AvoidancePoint2D& candidate, const AvoidancePoint2D& velocity,
        const AvoidancePoint2D& desiredVelocity) const;

    int GetCircleCount() const { return m_CircleCount; }
    int GetWallSegmentCount() const { return m_WallCount; }
    int GetSweptSegmentCount() const { return m_SweptCount; }

private:
    struct Circle
    {
        AvoidancePoint2D position, velocity;
        float radius, weight;
    };
    struct Wall
    {
        AvoidancePoint2D start, end;
        float weight;
    };
    struct Swept
    {
        AvoidancePoint2D start, end, velocity, centre, direction;
        float halfLength, radius, weight;
    };

    AvoidancePoint2D LocalPoint(const Vector3f& world) const;
    AvoidancePoint2D LocalVector(const Vector3f& world) const;
    void PushCircle(const AvoidancePoint2D& position, const AvoidancePoint2D& velocity, float radius, float weight);
    void PushSwept(const AvoidancePoint2D& start, const AvoidancePoint2D& end, const AvoidancePoint2D& velocity,
        float radius);

    Circle m_Circles[kMaxEntries];
    Wall m_Walls[kMaxEntries];
    Swept m_Swept[kMaxEntries];
    ObstacleAvoidanceParams m_Params;
    Vector3f m_Origin = Vector3f::zero;
    Quaternionf m_Rotation = Quaternionf::identity;
    Quaternionf m_InverseRotation = Quaternionf::identity;
    float m_Radius = 0.0f;
    float m_Height = 0.0f;
    float m_Horizon = 0.0f;
    float m_InvHorizon = 0.0f;
    float m_InvVmax = 0.0f;
    int m_CircleCount = 0;
    int m_WallCount = 0;
    int m_SweptCount = 0;
};
