// Job phases C to F of the crowd step: corners and steering, separation, avoidance, integration,
// the move along the surface and the achieved velocity.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Modules/AI/Crowd/CrowdUpdate.h"
#include "Modules/AI/HeightMeshQuery.h"

namespace
{
    // Turns corridors into motion: job C finds corners and a desired velocity,
    // CrowdUpdateJobCSeparate adds separation, job D applies avoidance and integrates, and
    // CrowdUpdateJobCollide pushes overlapping agents apart and moves them along the mesh. Each
    // phase reads what the one before left in the agents, including other agents' positions, so a
    // phase has to finish for all agents before the next begins. Integrated positions and
    // velocities go through separate arrays, which keeps the result independent of the order in
    // which agents are visited.
    template<class Visit>
    void ForEachSteeringAgent(const CrowdUpdateJobData& data, unsigned, Visit visit)
    {
        ForEachCrowdChunk(data, [&](int begin, int end) { ForEachCrowdAgentIn(data, begin, end, visit); });
    }

    // Refreshes the corners and remaining distance, then tries to straighten the start of the
    // corridor. A shortcut changes only the corridor; the corners found here stay in use for this
    // step's steering.
    void SteeringFindCorners(CrowdAgent& agent, NavMeshQuery& query, const QueryFilter& filter)
    {
        PathCorridor& corridor = agent.corridor;
        NavMeshStatus status = corridor.FindCorners(agent.cornerPositions, agent.cornerFlags, agent.cornerPolys,
            &agent.cornerCount, kCrowdMaxCorners, query);
        if (!NavMeshStatusSucceed(status))
        {
            // The usual check covers only the first polygons and tolerates a break farther on.
            // With this flag the whole path is tested and no broken corridor is kept. The flag is
            // cleared again only if the check succeeds.
            corridor.flags |= kCorridorCheckAll;
            PolyRef polygon;
            Vector3f position;
            if (CheckPathValidity(query, agent, filter, &polygon, &position))
            {
                status = corridor.FindCorners(agent.cornerPositions, agent.cornerFlags, agent.cornerPolys,
                    &agent.cornerCount, kCrowdMaxCorners, query);
                corridor.flags &= uint8_t(~kCorridorCheckAll);
            }
        }
        agent.remainingDistance = CalculateCornerPathLength(agent.position, agent.cornerCount, agent.cornerFlags,
            agent.cornerPositions, corridor);
        if (agent.cornerCount == 1)
        {
            // A single corner from a partial result does not lead on along the path, so the
            // corridor loses its valid flag instead of being optimised.
            if (NavMeshStatusDetail(status, kNavMeshPartialResult))
                corridor.flags &= uint8_t(~kCorridorValid);
            else if (SqrMagnitude(agent.cornerPositions[0] - corridor.position) >= 1e-4f)
                OptimizePathVisibility(agent, agent.cornerPositions[0], query, filter);
        }
        else if (agent.cornerCount >= 2 && SqrMagnitude(agent.cornerPositions[1] - corridor.position) >= 1e-4f)
        {
            // Compares going straight to the second corner with going by way of the first. The
            // second ray starts at the first corner and therefore needs that corner's polygon.
            NavMeshRayHit direct, first, second;
            query.TraceRay(corridor.GetFirstPoly(), corridor.position, agent.cornerPositions[1], filter, &direct,
                nullptr, nullptr, 0);
            query.TraceRay(corridor.GetFirstPoly(), corridor.position, agent.cornerPositions[0], filter, &first,
                nullptr, nullptr, 0);
            query.TraceRay(agent.cornerPolys[0], agent.cornerPositions[0], agent.cornerPositions[1], filter, &second,
                nullptr, nullptr, 0);
            // The shortcut has to be cheaper by path cost, not just shorter. A direct cost of 5
            // beats legs of 3 and 4, while a direct line costing 8 is left alone.
            if (direct.pathCost >= 1.0f && direct.pathCost < first.pathCost + second.pathCost)
                OptimizePathVisibility(agent, agent.cornerPositions[1], query, filter);
        }
    }

    // Sets the desired direction and speed, slowing or stopping the agent at the path's end. The
    // braking flag set here tells IntegrateAgent to bypass avoidance and, when slowing, the
    // acceleration limit.
    void SteeringDesiredVelocity(CrowdAgent& agent, float dt)
    {
        // Cleared before the early return, so that an agent which stopped walking does not keep
        // last step's braking.
        agent.flags &= uint8_t(~kCrowdAgentBraking);
        if (agent.state != kCrowdAgentWalking)
        {
            agent.desiredVelocity = Vector3f::zero;
            agent.desiredSpeed = 0.0f;
            return;
        }
        PathCorridor& corridor = agent.corridor;
        Vector3f direction = Vector3f::zero;
        if (agent.cornerCount > 0)
            direction = agent.cornerPositions[0] - agent.position;
        else if (corridor.GetPathCount() > 0)
            direction = corridor.target - agent.position;
        const float length = Magnitude(direction);
        // An agent exactly on its corner has no direction; zero avoids a division by zero.
        direction = length > 0.0f ? direction / length : Vector3f::zero;
        float speed = (agent.flags & kCrowdAgentStopped) ? 0.0f : agent.params.maxSpeed;
        if (agent.remainingDistance < agent.params.stoppingDistance &&
            (agent.cornerCount > 0 || corridor.GetPathCount() > 1))
            speed = 0.0f;
        if (agent.params.updateFlags & kCrowdUpdateAutoBraking)
        {
            // Braking starts within one agent diameter of the end. Below, u is the distance to the
            // end capped at that window, v the current speed and d the distance covered in this
            // step.
            const float t = 2.0f * agent.params.radius;
            const float u = DistanceToPathEnd(agent, t);
            const float v = Magnitude(agent.velocity);
            const float d = dt * v;
            // The end would be reached within this step, so the agent is put onto it rather than
            // overshooting. The second half handles fast agents whose single step is longer than
            // the whole braking window, where u alone could not show that the end is near.
            if ((t > u && u < d + 1e-4f) || (t < d && DistanceToPathEnd(agent, d) < d))
            {
                speed = 0.0f;
                corridor.CollapseToTarget();
                // Collapsing the corridor moved its position; the agent has to follow or the two
                // would disagree.
                agent.position = corridor.position;
                agent.velocity = Vector3f::zero;
                agent.boundary.Reset();
                agent.flags |= kCrowdAgentBraking;
            }
            else if (t > u && u * agent.params.maxSpeed < t * v)
            {
                // Applies the constant deceleration v * v / (2 * u), which stops exactly at the
                // end. With v 3, u 0.5 and dt 0.1 the speed drops to 2.1. The case above has
                // already taken every u smaller than this step's travel, so u is not zero and the
                // speed loses at most half.
                speed = v - dt * v * v / (2.0f * u);
                agent.boundary.Reset();
                agent.flags |= kCrowdAgentBraking;
            }
        }
        agent.desiredVelocity = direction * speed;
        agent.desiredSpeed = speed;
    }
}

void CrowdUpdateJobC(void* jobData, unsigned row)
{
    CrowdUpdateJobData& data = *static_cast<CrowdUpdateJobData*>(jobData);
    NavMeshQuery& query = *data.rowQueries[row];
    ForEachCrowdChunk(data, [&](int begin, int end) {
        ForEachCrowdAgentIn(data, begin, end, [&](CrowdAgent& agent, int slot) {
            if (agent.state == kCrowdAgentWalking)
                SteeringFindCorners(agent, query, data.filters[slot]);
        });
        // Runs for every agent in the chunk, not only walking ones, because the others need their
        // desired velocity set to zero.
        ForEachCrowdAgentIn(data, begin, end, [&](CrowdAgent& agent, int) {
            SteeringDesiredVelocity(agent, data.deltaTime);
        });
    });
}

// Adds a push away from nearby agents to the desired velocity. It reads other agents' positions,
// which job C may still change when it snaps a braking agent to its target, so it cannot be merged
// into that job. Agents without avoidance have an empty neighbour list from job B and are left
// alone.
void CrowdUpdateJobCSeparate(void* jobData, unsigned row)
{
    CrowdUpdateJobData& data = *static_cast<CrowdUpdateJobData*>(jobData);
    ForEachSteeringAgent(data, row, [&](CrowdAgent& agent, int) {
        if (agent.state != kCrowdAgentWalking || agent.neighbourCount == 0)
            return;
        const float range = 2.5f * agent.params.radius;
        Vector3f sum = Vector3f::zero;
        float count = 0.0f;
        for (int i = 0; i < agent.neighbourCount; ++i)
        {
            const CrowdHandle handle = agent.neighbours[i].handle;
            if (CrowdHandleKind(handle) != kCrowdKindAgent)
                continue;
            const CrowdAgent& other = data.agents[CrowdHandleSlot(handle)];
            const Vector3f offset = agent.position - other.position;
            const float distSqr = SqrMagnitude(offset);
            // Nearly coincident agents give no usable direction and would make the division by
            // dist explode; SeparationDisplacement deals with those.
            if (distSqr < 1e-5f || distSqr > range * range)
                continue;
            const float dist = std::sqrt(distSqr);
            // Equal priorities push normally, and an agent facing a higher priority number is
            // pushed twice as hard.
            const float p = other.params.priority == agent.params.priority
                ? 1.0f
                : (agent.params.priority < other.params.priority ? 2.0f : 0.0f);
            // Dividing by dist normalises the offset, so the push depends only on the falloff.
            // With range 1, distance 0.5 and equal priority the weight is 1.05 and the push 0.525;
            // it fades to zero at the range.
            const float weight = (1.0f - (dist / range) * (dist / range)) * 0.7f * p / dist;
            sum += offset * weight;
            count += 1.0f;
        }
        if (count > 1e-4f)
        {
            agent.desiredVelocity += sum / count;
            const float lengthSqr = SqrMagnitude(agent.desiredVelocity);
            const float speedSqr = agent.desiredSpeed * agent.desiredSpeed;
            if (lengthSqr > speedSqr)
                agent.desiredVelocity *= speedSqr / lengthSqr;
        }
    });
}

namespace
{
    // Loads the row's avoidance query with everything this agent has to avoid. The query is reused
    // for one agent after another, so Reset has to come before anything is added.
    void FillAvoidanceQuery(ObstacleAvoidanceQuery& query, const CrowdAgent& agent, CrowdHandle self,
        const CrowdUpdateJobData& data)
    {
        const Quaternionf rotation = CrowdTileRotation(data.mesh, agent.corridor.GetFirstPoly());
        query.Reset(agent.position, rotation, agent.params.radius, agent.params.height);
        for (int i = 0; i < agent.neighbourCount; ++i)
        {
            const CrowdHandle handle = agent.neighbours[i].handle;
            const uint32_t slot = CrowdHandleSlot(handle);
            if (CrowdHandleKind(handle) == kCrowdKindObstacle)
            {
                const CrowdObstacle& o = data.obstacles[slot];
                if (o.kind == kCrowdObstacleBox)
                    query.AddBoxObstacle(o.position, o.extents, o.axes[0], o.axes[1], o.axes[2], o.velocity);
                else if (o.kind == kCrowdObstacleCapsule)
                    query.AddCapsuleObstacle(o.position, o.extents, o.axes[1], o.velocity);
                continue;
            }
            const CrowdAgent& other = data.agents[slot];
            // Checks whether the other agent also has this one in its list. If it does, the effort
            // can be shared; if not, the other will not react and this agent has to do all the
            // avoiding.
            bool mutual = false;
            for (int k = 0; k < other.neighbourCount && !mutual; ++k)
                mutual = other.neighbours[k].handle == self;
            float weight = 1.0f;
            // Among agents that see each other, equals take half each, and the one facing a higher
            // priority number does everything.
            if (mutual)
                weight = other.params.priority > agent.params.priority
                    ? 1.0f
                    : (other.params.priority == agent.params.priority ? 0.5f : 0.0f);
            const Quaternionf otherRotation = CrowdTileRotation(data.mesh, other.corridor.GetFirstPoly());
            // A quaternion and its negation describe the same rotation, so both differences are
            // tried and the smaller one decides.
            const float same = std::min(SqrMagnitude(otherRotation - rotation), SqrMagnitude(otherRotation + rotation));
            if (same <= 1e-10f)
            {
                const Vector3f up = RotateVectorByQuat(rotation, Vector3f(0.0f, 1.0f, 0.0f));
                const float h = Dot(up, other.position - agent.position);
                // Both bodies extend upwards from their positions, so they can meet only if their
                // height ranges overlap. With two agents of height 2, one standing 2.5 above the
                // other is skipped, for example on a floor overhead.
                if (h >= -other.params.height && h <= agent.params.height)
                    query.AddCircle(other.position, other.velocity, other.params.radius, weight);
                continue;
            }
            // On a differently oriented tile the other agent is tilted relative to this one, so a
            // flat circle no longer fits. It is added as a capsule along its own up axis, centred
            // half its height above its position.
            const Vector3f upOther = RotateVectorByQuat(otherRotation, Vector3f(0.0f, 1.0f, 0.0f));
            const float halfHeight = other.params.height * 0.5f;
            query.AddCapsuleObstacle(other.position + upOther * halfHeight,
                Vector3f(other.params.radius, halfHeight, other.params.radius), upOther, other.velocity);
        }
        for (int i = 0; i < agent.boundary.segmentCount; ++i)
            query.AddWallSegment(agent.boundary.segments[i].start, agent.boundary.segments[i].end);
    }
}

namespace
{
    // Acceleration-limited integration of one agent: its new position and velocity go to the
    // separation arrays, so the avoidance of other rows still reads the old ones.
    void IntegrateAgent(CrowdAgent& agent, int slot, const CrowdUpdateJobData& data)
    {
        const float dt = data.deltaTime;
        agent.previousPosition = agent.position;
        Vector3f velocity = agent.velocity;
        if (agent.state == kCrowdAgentOffMesh)
        {
            // The collision passes read these arrays for every slot, so an agent that is not
            // integrated still has to fill its entries.
            data.separationWrite[slot] = agent.position;
            data.integratedVelocities[slot] = velocity;
            return;
        }
        // The position advances with the velocity from before this step; the change made below
        // takes effect on the next move.
        data.separationWrite[slot] = agent.position + velocity * dt;
        const float maxDelta = dt * agent.params.maxAcceleration;
        // Moves v towards goal by at most maxDelta and lands on goal exactly when it is within
        // reach. With dt 0.1 and an acceleration of 8 the limit is 0.8, so going from 2 towards 4
        // gives 2.8. The division is reached only when length is greater than zero.
        const auto approach = [maxDelta](Vector3f& v, const Vector3f& goal) {
            const Vector3f difference = goal - v;
            const float length = Magnitude(difference);
            if (length > maxDelta)
                v += difference * (maxDelta / length);
            else
                v = goal;
        };
        if (!(agent.flags & kCrowdAgentBraking))
            approach(velocity, agent.newVelocity);
        else if (Magnitude(agent.desiredVelocity) > Magnitude(velocity))
        {
            // Even while braking, speeding up stays within the acceleration limit. The limited
            // value is written back so that all three velocities agree.
            approach(velocity, agent.desiredVelocity);
            agent.desiredVelocity = agent.newVelocity = velocity;
        }
        else
            velocity = agent.newVelocity = agent.desiredVelocity;
        data.integratedVelocities[slot] = velocity;
    }

    // Moves the agent's corridor to its separated position and finds its corners again.
    void MoveAlongSurface(CrowdAgent& agent, int slot, NavMeshQuery& query, const CrowdUpdateJobData& data)
    {
        if (agent.state == kCrowdAgentOffMesh)
        {
            agent.remainingDistance = std::numeric_limits<float>::infinity();
            return;
        }
        PathCorridor& corridor = agent.corridor;
        corridor.MovePosition(agent.position, query, data.filters[slot]);
        // The corridor may have stopped short of the requested position, for example at a wall, so
        // its result is taken back.
        agent.position = corridor.position;
        if (agent.state == kCrowdAgentIdle)
            corridor.Reset(corridor.GetFirstPoly(), agent.position);
        // These corners also serve the next step: jobs A and B read them before job C computes new
        // ones.
        corridor.FindCorners(agent.cornerPositions, agent.cornerFlags, agent.cornerPolys, &agent.cornerCount,
            kCrowdMaxCorners, query);
        agent.remainingDistance = CalculateCornerPathLength(agent.position, agent.cornerCount, agent.cornerFlags,
            agent.cornerPositions, corridor);
        // The height is adjusted last, so the corridor keeps its position on the navmesh while the
        // agent's own takes the detailed height.
        if (data.heightMesh)
            data.heightMesh->SetPositionHeight(agent.position);
    }

    // Displacement of one agent out of its neighbours, from the positions of the previous pass.
    Vector3f SeparationDisplacement(const CrowdAgent& agent, int slot, const CrowdUpdateJobData& data)
    {
        // Everything is measured from the read array. The agents' own position fields still hold
        // the values from before integration until the last pass.
        const Vector3f* positions = data.separationRead;
        const Vector3f position = positions[slot];
        Vector3f d = Vector3f::zero;
        float w = 0.0f;
        // The tile frame is needed only for obstacles.
        bool haveFrame = false;
        Quaternionf inverse = Quaternionf::identity;
        for (int i = 0; i < agent.neighbourCount; ++i)
        {
            const CrowdHandle handle = agent.neighbours[i].handle;
            const uint32_t other = CrowdHandleSlot(handle);
            if (CrowdHandleKind(handle) == kCrowdKindAgent)
            {
                const CrowdAgent& n = data.agents[other];
                const Vector3f difference = position - positions[other];
                const float radii = agent.params.radius + n.params.radius;
                const float distSqr = SqrMagnitude(difference);
                if (distSqr > radii * radii)
                    continue;
                const float dist = std::sqrt(distSqr);
                // Without a usable direction between them, the agent steps sideways to its own
                // desired velocity. The slot comparison gives the two opposite signs, so a pair
                // heading the same way parts instead of moving together.
                if (dist < 1e-4f)
                {
                    Vector3f side(agent.desiredVelocity.z, 0.0f, -agent.desiredVelocity.x);
                    if (int(other) < slot)
                        side = -side;
                    d += side * 0.01f;
                }
                else
                {
                    // How much of the overlap this agent resolves: all against a higher priority
                    // number, half between equals, nothing against a lower one.
                    const float priority = agent.params.priority < n.params.priority
                        ? 1.0f
                        : (agent.params.priority == n.params.priority ? 0.5f : 0.0f);
                    // With radii summing to 1, distance 0.8 and equal priorities, each agent moves
                    // 0.2 * 0.5 * 0.7 = 0.07. The pair closes only part of the overlap in one
                    // pass, and further passes reduce the rest.
                    d += difference * ((radii - dist) * priority * 0.7f / dist);
                }
                w += 1.0f;
                continue;
            }
            const CrowdObstacle& o = data.obstacles[other];
            if (o.kind != kCrowdObstacleCapsule && o.kind != kCrowdObstacleBox)
                continue;
            if (!haveFrame)
            {
                inverse = Inverse(CrowdTileRotation(data.mesh, agent.corridor.GetFirstPoly()));
                haveFrame = true;
            }
            const Vector3f v = RotateVectorByQuat(inverse, o.position - position);
            const Vector3f axes[3] = {RotateVectorByQuat(inverse, o.axes[0]), RotateVectorByQuat(inverse, o.axes[1]),
                RotateVectorByQuat(inverse, o.axes[2])};
            float depth = o.kind == kCrowdObstacleCapsule
                ? CapsulePenetrationDepth(v, o.extents, axes[1], agent.params.radius, agent.params.height)
                : BoxPenetrationDepth(v, o.extents, axes, agent.params.radius, agent.params.height);
            // Obstacles that do not overlap are not counted in w either, so they do not weaken the
            // average.
            if (depth <= 0.0f)
                continue;
            depth *= 0.7f;
            const float length = Magnitude(v);
            d += length > 1e-4f ? v * (-depth / length) : Vector3f(depth, 0.0f, 0.0f);
            w += 1.0f;
        }
        // Averages over the overlapping neighbours, so a crowded agent is not thrown out by the
        // sum of all pushes.
        return w > 1e-4f ? d / w : d;
    }
}

// Chooses the new velocity and integrates. Off-mesh agents skip avoidance but still go through
// IntegrateAgent, which fills their array entries.
void CrowdUpdateJobD(void* jobData, unsigned row)
{
    CrowdUpdateJobData& data = *static_cast<CrowdUpdateJobData*>(jobData);
    ObstacleAvoidanceQuery& query = data.avoidanceQueries[row];
    ForEachSteeringAgent(data, row, [&](CrowdAgent& agent, int slot) {
        if (agent.state != kCrowdAgentOffMesh)
        {
            if (!(agent.params.updateFlags & kCrowdUpdateAvoidance))
                agent.newVelocity = agent.desiredVelocity;
            else
            {
                // The handle has to be built the same way as those in the neighbour lists, version
                // included, or the check for mutual neighbours would never match.
                FillAvoidanceQuery(query, agent, MakeCrowdHandle(agent.version, uint32_t(slot), kCrowdKindAgent), data);
                // A type beyond the available parameter sets uses the last one instead of reading
                // past the array.
                const int set = std::min(int(agent.params.obstacleAvoidanceType), CrowdManager::kAvoidanceSetCount - 1);
                query.SampleVelocityAdaptive(&agent.newVelocity, agent.velocity, agent.desiredVelocity,
                    data.avoidanceParams[set], agent.desiredSpeed, data.predictionTime);
            }
        }
        IntegrateAgent(agent, slot, data);
    });
}

// One pass of pushing agents apart, run repeatedly with the read and write arrays supplied by the
// caller. Earlier passes only write new positions; the last one commits them to the agents and
// moves the corridors.
void CrowdUpdateJobCollide(void* jobData, unsigned row)
{
    CrowdUpdateJobData& data = *static_cast<CrowdUpdateJobData*>(jobData);
    NavMeshQuery& query = *data.rowQueries[row];
    ForEachSteeringAgent(data, row, [&](CrowdAgent& agent, int slot) {
        // The first pass takes the integrated velocity: avoidance no longer reads it.
        if (data.integratedVelocities)
            agent.velocity = data.integratedVelocities[slot];
        Vector3f position = data.separationRead[slot];
        if (agent.state != kCrowdAgentOffMesh)
        {
            agent.displacement = SeparationDisplacement(agent, slot, data);
            position += agent.displacement;
        }
        // Until the last pass the result goes only to the write array, so every agent in this pass
        // sees the same input positions whichever row handles it first.
        if (!data.lastSeparationPass)
        {
            data.separationWrite[slot] = position;
            return;
        }
        agent.position = position;
        MoveAlongSurface(agent, slot, query, data);
    });
}
