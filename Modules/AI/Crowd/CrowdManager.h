// The crowd: navigation agents and moving obstacles in handle-addressed tables, their path
// corridors and filters, the queue of path requests and the per-frame step that moves them.
#pragma once

#include <set>

#include "Modules/AI/Crowd/CrowdTypes.h"
#include "Modules/AI/Crowd/ObstacleAvoidance.h"
#include "Modules/AI/Crowd/PathRequest.h"
#include "Modules/AI/Crowd/ProximityGrid.h"

class HeightMeshQuery;
struct CrowdUpdateJobData;

// Owns the tables and the queries that work on them. Callers hold handles made of a kind, a slot
// and a version, which stay usable when a table grows and stop resolving once their entry is
// removed. Copying is disabled because the class deletes raw pointers.
class CrowdManager
{
public:
    // Number of separate queries for parallel rows; MoveAgent rejects a row at or above it.
    static constexpr int kRowQueryCount = 16;
    static constexpr int kAvoidanceSetCount = 5;

    CrowdManager();
    ~CrowdManager();
    CrowdManager(const CrowdManager&) = delete;
    CrowdManager& operator=(const CrowdManager&) = delete;

    // Resets the whole crowd, dropping its agents, obstacles and queries. Call it before
    // InitQueries, and call InitQueries again after each later Init.
    bool Init(int maxAgents);
    bool InitQueries(const NavMesh* mesh, const HeightMeshQuery* heightMeshQuery, int maxNodes);
    void SetObstacleAvoidanceParams(int index, const ObstacleAvoidanceParams& params);
    const ObstacleAvoidanceParams* GetObstacleAvoidanceParams(int index) const;

    CrowdHandle AddAgent(const Vector3f& position, const CrowdAgentParams& params, uint32_t areaMask,
        int32_t agentTypeID);
    void RemoveAgent(CrowdHandle handle);
    void UpdateAgentParameters(CrowdHandle handle, const CrowdAgentParams& params);
    void SetAgentFilter(CrowdHandle handle, uint32_t areaMask, int32_t agentTypeID);
    void SetAgentAreaCosts(CrowdHandle handle, const float* costs, int count);
    const CrowdAgent* GetAgent(CrowdHandle handle) const;
    const QueryFilter* GetAgentFilter(CrowdHandle handle) const;
    const OffMeshLinkTraversal* GetAgentOffMeshLinkTraversal(CrowdHandle handle) const;
    // True means that a polygon was found for the destination, not that a path exists yet; the
    // search may still be waiting in the queue.
    bool RequestMoveTarget(CrowdHandle handle, const Vector3f& destination);
    // Sets or clears a flag and leaves the destination, corridor and queued request in place, so
    // the agent keeps them while stopped.
    void SetAgentStopped(CrowdHandle handle, bool stopped);
    // Safe from parallel jobs when each passes its own row and agent.
    void MoveAgent(NavMeshQuery* const* rowQueries, CrowdHandle handle, int row, const Vector3f& position);
    float GetRemainingDistance(CrowdHandle handle) const;
    Vector3f GetAgentUpAxis(CrowdHandle handle) const;
    void SetAgentOffMeshLink(CrowdHandle handle, PolyRef link);
    // Takes a reference to an element of the agent table, not a handle, because the slot is
    // computed from the address.
    void CompleteOffMeshLink(CrowdAgent& agent, bool moveToEnd);

    CrowdHandle AddObstacle();
    void RemoveObstacle(CrowdHandle handle);
    // Stores the velocity along with the position; the shape and its bounds are unaffected.
    void MoveObstacle(CrowdHandle handle, const Vector3f& position, const Vector3f& velocity);
    void SetCapsuleObstacleShape(CrowdHandle handle, const Vector3f& extents, const Vector3f& axisX,
        const Vector3f& axisY, const Vector3f& axisZ);
    void SetBoxObstacleShape(CrowdHandle handle, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
        const Vector3f& axisZ);
    // Null for a stale handle. The pointer is into the obstacle table and does not survive its
    // growth.
    const CrowdObstacle* GetObstacle(CrowdHandle handle) const;

    void UpdatePathRequests();
    void Update(float deltaTime);

    void SetAvoidancePredictionTime(float seconds) { m_AvoidancePredictionTime = seconds; }
    float GetAvoidancePredictionTime() const { return m_AvoidancePredictionTime; }
    void SetPathfindingIterationsPerFrame(int iterations) { m_PathIterationsPerFrame = iterations; }
    int GetPathfindingIterationsPerFrame() const { return m_PathIterationsPerFrame; }
    void SetRecordPathQueryInfo(bool record) { m_RecordPathQueryInfo = record; }
    const PathQueryInfo* GetPathQueryInfo(CrowdHandle handle) const;

    int GetAgentCapacity() const { return m_AgentCapacity; }
    int GetActiveAgentCount() const { return m_ActiveAgentCount; }
    int GetObstacleCapacity() const { return m_ObstacleCapacity; }
    int GetQueuedRequestCount() const { return m_QueuedRequestCount; }
    uint32_t GetCurrentRequestID() const { return m_CurrentRequestID; }
    const PathRequest& GetPathRequest() const { return m_PathRequest; }
    const NavMeshQuery* GetSharedQuery() const { return m_SharedQuery; }
    // The array to pass to MoveAgent; its entries are null until InitQueries has run.
    NavMeshQuery* const* GetRowQueries() const { return m_RowQueries; }
    // Rows of the last step's job phases.
    int GetLastRowCount() const { return m_LastRowCount; }
    // Row sizes for n agents with w job workers.
    static int CalculateRowCount(int agentCount, int workerCount);
    // Runs each job phase of the step over its rows in place of the job system (nullptr: the job
    // system, or the calling thread without one); the rows are cut as for workerCount workers.
    using PhaseRunner = void (*)(void* context, void (*job)(void*, unsigned), void* jobData, int rowCount);
    // The context is stored as a bare pointer and not owned, so it has to stay valid for as long
    // as the runner is set.
    void SetPhaseRunner(PhaseRunner runner, void* context, int workerCount)
    {
        m_PhaseRunner = runner;
        m_PhaseRunnerContext = context;
        m_PhaseRunnerWorkers = workerCount;
    }

    // Step pieces run on the main thread between the job phases.
    void CollectActiveAgents();
    void CollectActiveObstacles();
    void UpdateTopologyOptimization(float deltaTime);
    void OptimizePathTopology(CrowdAgent& agent, NavMeshQuery& query, const QueryFilter& filter);
    void UpdateProximityGrid();

private:
    friend struct CrowdUpdateJobData;

    void Purge();
    bool GrowAgents(int count);
    bool GrowObstacles(int count);
    void CreateProximityGrid();
    CrowdAgent* AgentForHandle(CrowdHandle handle);
    const CrowdAgent* AgentForHandle(CrowdHandle handle) const;
    CrowdObstacle* ObstacleForHandle(CrowdHandle handle);
    void InvalidateAgentPath(CrowdAgent& agent);
    Vector3f AgentQueryExtents(const CrowdAgent& agent) const;
    void ClearPathRequest();
    void RemoveQueueEntry(int index);
    void ServePathResult(int slot);
    void RunUpdatePhases(float deltaTime);
    void SeparateCollisions(CrowdUpdateJobData& data);
    void StartOffMeshLinks(float deltaTime);
    void TraverseOffMeshLinks(float deltaTime);
    bool MoveOverOffMeshLink(CrowdAgent& agent, PolyRef link, const Vector3f& agentPosition, Vector3f* start,
        Vector3f* end);
    Quaternionf AgentTileRotation(const CrowdAgent& agent) const;
    // Builds the handle from the slot's current version without checking that the agent is active,
    // so the slot must come from a live agent.
    CrowdHandle AgentHandle(int slot) const
    {
        return MakeCrowdHandle(m_Agents[size_t(slot)].version, uint32_t(slot), kCrowdKindAgent);
    }

    // Owned here: InitQueries replaces them and Purge deletes them.
    NavMeshQuery* m_RowQueries[kRowQueryCount] = {};
    int32_t m_AgentCapacity = 0;
    // Head of the list of free agent slots; a value equal to the capacity means that none is left.
    // The obstacle table follows the same rule.
    int32_t m_FirstFreeAgent = 0;
    int32_t m_ActiveAgentCount = 0;
    int32_t m_ObstacleCapacity = 0;
    int32_t m_FirstFreeObstacle = 0;
    int32_t m_ActiveObstacleCount = 0;
    // The template copied for each new agent, which then gets its own area mask and agent type.
    // AddAgent fails without it.
    QueryFilter* m_DefaultFilter = nullptr;
    // Runs parallel to m_Traversals and m_Filters: the same slot in all three belongs to one
    // agent, so they must be resized together.
    NavMeshVector<CrowdAgent> m_Agents;
    NavMeshVector<OffMeshLinkTraversal> m_Traversals;
    NavMeshVector<QueryFilter> m_Filters;
    NavMeshVector<PolyRef> m_PathBuffer;
    NavMeshVector<CrowdObstacle> m_Obstacles;
    // Slots of agents waiting for a path, oldest first. The entries below m_QueuedRequestCount are
    // valid; the vector's size is the agent capacity, not the queue length.
    NavMeshVector<int32_t> m_RequestQueue;
    NavMeshVector<int32_t> m_ActiveAgents;
    NavMeshVector<int32_t> m_ActiveObstacles;
    // Recorded path queries found by agent handle, not by slot. The entries are freed explicitly
    // with PathQueryInfoFree before they are erased.
    NavMeshVector<PathQueryInfoSlot> m_PathQueryInfos;
    // The single path search the crowd runs at a time, which is why further requests wait in the
    // queue.
    PathRequest m_PathRequest;
    ObstacleAvoidanceParams m_AvoidanceParams[kAvoidanceSetCount];
    ProximityGrid* m_ProximityGrid = nullptr;
    // Links that agents are crossing; CompleteOffMeshLink takes a link out when its traversal ends
    // or its agent is removed.
    std::set<PolyRef, std::less<PolyRef>, stl_allocator<PolyRef, kMemAIId>> m_OffMeshLinksInUse;
    bool m_RecordPathQueryInfo = false;
    float m_AvoidancePredictionTime = 2.0f;
    int32_t m_PathIterationsPerFrame = 100;
    // Compared with the path request's own ID to tell whether the running search is the one being
    // waited for; ClearPathRequest sets it to 0.
    uint32_t m_CurrentRequestID = 0;
    int32_t m_QueuedRequestCount = 0;
    // Used by AddAgent, RequestMoveTarget and the distance and up-axis getters, so parallel rows
    // have their own queries instead.
    NavMeshQuery* m_SharedQuery = nullptr;
    // Borrowed from the caller of InitQueries, which must keep it alive. Null is allowed and skips
    // the height correction.
    const HeightMeshQuery* m_HeightMeshQuery = nullptr;
    NavMeshVector<ObstacleAvoidanceQuery> m_AvoidanceQueries;
    // Positions and velocities by slot during collision separation (CrowdUpdateJobData).
    NavMeshVector<Vector3f> m_SeparationPositions[2];
    NavMeshVector<Vector3f> m_IntegratedVelocities;
    int m_LastRowCount = 0;
    PhaseRunner m_PhaseRunner = nullptr;
    void* m_PhaseRunnerContext = nullptr;
    int m_PhaseRunnerWorkers = 0;
};
