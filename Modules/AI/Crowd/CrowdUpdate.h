// The job phases of one crowd step: each job works on the agents of its row with the row's own
// query, and reads other agents as the previous phase left them.
#pragma once

#include <algorithm>
#include <atomic>

#include "Modules/AI/Crowd/CrowdManager.h"

class HeightMeshQuery;

struct CrowdUpdateRow
{
    int start;
    int count;
};

struct CrowdUpdateJobData
{
    CrowdAgent* agents = nullptr;
    OffMeshLinkTraversal* traversals = nullptr;
    const QueryFilter* filters = nullptr;
    const CrowdObstacle* obstacles = nullptr;
    int agentCapacity = 0;
    int obstacleCapacity = 0;
    const int32_t* activeAgents = nullptr;
    int activeCount = 0;
    CrowdUpdateRow rows[CrowdManager::kRowQueryCount] = {};
    int rowCount = 0;
    NavMeshQuery* const* rowQueries = nullptr;
    ObstacleAvoidanceQuery* avoidanceQueries = nullptr;
    const ProximityGrid* grid = nullptr;
    const ObstacleAvoidanceParams* avoidanceParams = nullptr;
    const NavMesh* mesh = nullptr;
    const HeightMeshQuery* heightMesh = nullptr;
    float predictionTime = 2.0f;
    float deltaTime = 0.0f;
    // Positions by slot between integration and the end of collision separation: each pass reads
    // one array and writes the other, so rows never write what another row reads.
    Vector3f* separationRead = nullptr;
    Vector3f* separationWrite = nullptr;
    // Velocities by slot written by integration, taken by the first separation pass.
    Vector3f* integratedVelocities = nullptr;
    // The last separation pass writes the agents' positions and moves them along the surface.
    bool lastSeparationPass = false;
    // Runs the phases in place of the job system when set (CrowdManager::SetPhaseRunner).
    CrowdManager::PhaseRunner phaseRunner = nullptr;
    void* phaseRunnerContext = nullptr;
    // The next chunk of active agents a row of the running phase takes (reset before each phase).
    mutable std::atomic<int> nextChunk{0};
};

// Agents a row takes at a time: rows take chunks until none is left, so a row of costly agents
// does not hold up the phase while the other workers wait.
constexpr int kCrowdChunkAgents = 8;

// Calls visit(begin, end) for each chunk of active-agent indices the row takes.
template<class Visit>
void ForEachCrowdChunk(const CrowdUpdateJobData& data, Visit visit)
{
    for (;;)
    {
        const int begin = data.nextChunk.fetch_add(1, std::memory_order_relaxed) * kCrowdChunkAgents;
        if (begin >= data.activeCount)
            return;
        visit(begin, std::min(begin + kCrowdChunkAgents, data.activeCount));
    }
}

// Calls visit(agent, slot) for the active agents with indices in [begin, end).
template<class Visit>
void ForEachCrowdAgentIn(const CrowdUpdateJobData& data, int begin, int end, Visit visit)
{
    for (int i = begin; i < end; ++i)
    {
        const int slot = data.activeAgents[i];
        visit(data.agents[size_t(slot)], slot);
    }
}

// Phases in step order; avoidance and steering are split where one row's writes would race with
// another row's reads of its neighbours.
void CrowdUpdateJobA(void* jobData, unsigned row);          // path validity and local replanning
void CrowdUpdateJobB(void* jobData, unsigned row);          // neighbours and local boundary
void CrowdUpdateJobC(void* jobData, unsigned row);          // corners, shortcuts, steering
void CrowdUpdateJobCSeparate(void* jobData, unsigned row);  // separation from neighbours
// Obstacle avoidance, then integration into separationWrite and integratedVelocities (the
// agents' own positions and velocities stay as the other rows read them).
void CrowdUpdateJobD(void* jobData, unsigned row);
// A pass of collision separation from separationRead to separationWrite; the last pass writes the
// agents' positions and moves them along the surface, corners again.
void CrowdUpdateJobCollide(void* jobData, unsigned row);

bool CheckPathValidity(NavMeshQuery& query, CrowdAgent& agent, const QueryFilter& filter, PolyRef* polygon,
    Vector3f* position);
void UpdateLocalBoundary(CrowdLocalBoundary& boundary, PolyRef polygon, const Vector3f& position, NavMeshQuery& query,
    const QueryFilter& filter, float range);
void InsertBoundarySegment(CrowdLocalBoundary& boundary, const Vector3f& start, const Vector3f& end, float distance);
void CollectNeighbourObstacles(CrowdAgent& agent, const CrowdUpdateJobData& data);
void OptimizePathVisibility(CrowdAgent& agent, const Vector3f& target, NavMeshQuery& query, const QueryFilter& filter);
float DistanceToPathEnd(const CrowdAgent& agent, float bound);
// Rotation of the tile under the agent's first corridor polygon (identity without one).
Quaternionf CrowdTileRotation(const NavMesh* mesh, PolyRef ref);
