// The crowd's tables of agents and obstacles, their handles, filters and destinations.
#include "Modules/AI/Crowd/CrowdManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Modules/AI/HeightMeshQuery.h"
#include "Runtime/Allocator/MemoryMacros.h"

CrowdManager::CrowdManager() = default;

CrowdManager::~CrowdManager()
{
    Purge();
}

// Frees what the crowd owns by pointer and zeroes the capacities, so that the next growth starts
// from slot 0. Both Init and the destructor run it, and nulling each pointer lets it run
// repeatedly. The height mesh query is borrowed and is not deleted.
void CrowdManager::Purge()
{
    if (m_DefaultFilter)
        LUDEX_DELETE(m_DefaultFilter, kMemAI);
    m_DefaultFilter = nullptr;
    for (CrowdAgent& agent : m_Agents)
        NavMeshVector<PolyRef>().swap(agent.corridor.path);
    if (m_ProximityGrid)
        LUDEX_DELETE(m_ProximityGrid, kMemAI);
    m_ProximityGrid = nullptr;
    if (m_SharedQuery)
        LUDEX_DELETE(m_SharedQuery, kMemAI);
    m_SharedQuery = nullptr;
    for (PathQueryInfoSlot& slot : m_PathQueryInfos)
        PathQueryInfoFree(slot);
    m_PathQueryInfos.clear();
    for (NavMeshQuery*& query : m_RowQueries)
    {
        if (query)
            LUDEX_DELETE(query, kMemAI);
        query = nullptr;
    }
    m_AgentCapacity = m_ObstacleCapacity = 0;
    m_QueuedRequestCount = 0;
}

// Fails for a maxAgents of zero or less, because GrowAgents refuses a count that does not exceed
// the capacity Purge has just zeroed. Purge also deletes the queries, so InitQueries has to follow
// before agents can be added.
bool CrowdManager::Init(int maxAgents)
{
    Purge();
    m_Agents.clear();
    m_Traversals.clear();
    m_Filters.clear();
    m_Obstacles.clear();
    m_RequestQueue.clear();
    m_ActiveAgents.clear();
    m_ActiveObstacles.clear();
    m_FirstFreeAgent = m_FirstFreeObstacle = 0;
    m_ActiveAgentCount = m_ActiveObstacleCount = 0;
    for (ObstacleAvoidanceParams& params : m_AvoidanceParams)
        params = ObstacleAvoidanceParams{};
    m_DefaultFilter = LUDEX_NEW(QueryFilter, kMemAI)();
    if (!GrowAgents(maxAgents))
        return false;
    GrowObstacles(maxAgents);
    if (m_PathBuffer.size() < 32)
        m_PathBuffer.resize(32);
    m_AvoidanceQueries.resize(kRowQueryCount);
    return true;
}

// Enlarges the tables that share the agent slot index, so one slot number addresses an agent, its
// traversal and its filter. Resizing can move the elements, so a pointer or reference to an agent
// must not be kept across this call.
bool CrowdManager::GrowAgents(int count)
{
    if (count <= m_AgentCapacity)
        return false;
    const int old = m_AgentCapacity;
    m_Agents.resize(size_t(count));
    m_Traversals.resize(size_t(count));
    m_Filters.resize(size_t(count));
    m_RequestQueue.resize(size_t(count));
    m_ActiveAgents.reserve(size_t(count));
    for (int i = old; i < count; ++i)
    {
        CrowdAgent& agent = m_Agents[size_t(i)];
        agent.flags &= uint8_t(~kCrowdAgentActive);
        // While a slot is free, neighbourCount holds the index of the next free slot. Growing from
        // 4 to 8 links slot 4 to 5, 5 to 6, 6 to 7 and 7 to 8; 8 equals the new capacity and so
        // ends the list.
        agent.neighbourCount = i + 1;
        agent.version = 1;
        m_Traversals[size_t(i)].link = 0;
    }
    m_AgentCapacity = count;
    // The new slots replace the free list instead of joining it, so growth relies on the old list
    // being used up. AddAgent grows at just that point, and Init starts from empty tables.
    m_FirstFreeAgent = old;
    CreateProximityGrid();
    return true;
}

// Builds the obstacle free list as GrowAgents does for agents, but through the next field. A
// capacity that already suffices counts as success here, while GrowAgents reports it as false.
bool CrowdManager::GrowObstacles(int count)
{
    if (count <= m_ObstacleCapacity)
        return true;
    const int old = m_ObstacleCapacity;
    m_Obstacles.resize(size_t(count));
    m_ActiveObstacles.reserve(size_t(count));
    for (int i = old; i < count; ++i)
    {
        m_Obstacles[size_t(i)].kind = kCrowdObstacleFree;
        m_Obstacles[size_t(i)].next = i + 1;
        m_Obstacles[size_t(i)].version = 1;
    }
    m_ObstacleCapacity = count;
    m_FirstFreeObstacle = old;
    CreateProximityGrid();
    return true;
}

// Sizes the grid from both capacities, so growing either table has to replace it. With 100 agents
// and 100 obstacles, Init gets (100 + 100) * 8 = 1600.
void CrowdManager::CreateProximityGrid()
{
    ProximityGrid* grid = LUDEX_NEW(ProximityGrid, kMemAI)();
    grid->Init((m_AgentCapacity + m_ObstacleCapacity) * 8);
    if (m_ProximityGrid)
        LUDEX_DELETE(m_ProximityGrid, kMemAI);
    m_ProximityGrid = grid;
}

// Binds the path request, the shared query and the row queries to the mesh, replacing queries left
// from an earlier call. A false return can come halfway, with the row queries and height mesh
// query still as they were before.
bool CrowdManager::InitQueries(const NavMesh* mesh, const HeightMeshQuery* heightMeshQuery, int maxNodes)
{
    if (!m_PathRequest.Init(32, maxNodes, mesh))
        return false;
    if (m_SharedQuery)
        LUDEX_DELETE(m_SharedQuery, kMemAI);
    // The shared query serves main lookups such as snapping agents and destinations, with its node
    // count capped: a maxNodes of 4096 gives 512, while 256 stays 256.
    m_SharedQuery = LUDEX_NEW(NavMeshQuery, kMemAI)(mesh, std::min(maxNodes, 512));
    if (!m_SharedQuery->GetNodePool())
        return false;
    for (NavMeshQuery*& query : m_RowQueries)
    {
        if (query)
            LUDEX_DELETE(query, kMemAI);
        query = LUDEX_NEW(NavMeshQuery, kMemAI)(mesh, 500);
    }
    m_HeightMeshQuery = heightMeshQuery;
    return true;
}

// An index outside 0 to kAvoidanceSetCount - 1 is ignored; the getter answers it with null.
void CrowdManager::SetObstacleAvoidanceParams(int index, const ObstacleAvoidanceParams& params)
{
    if (index >= 0 && index < kAvoidanceSetCount)
        m_AvoidanceParams[index] = params;
}

const ObstacleAvoidanceParams* CrowdManager::GetObstacleAvoidanceParams(int index) const
{
    return index >= 0 && index < kAvoidanceSetCount ? &m_AvoidanceParams[index] : nullptr;
}

// Resolves a handle by kind, slot range, version and active flag, in that order, so the table is
// not read for a slot out of range. The version check turns away a handle whose slot has since
// been given to another agent. Most public methods rely on the null result to ignore stale
// handles.
CrowdAgent* CrowdManager::AgentForHandle(CrowdHandle handle)
{
    const uint32_t slot = CrowdHandleSlot(handle);
    if (CrowdHandleKind(handle) != kCrowdKindAgent || slot >= uint32_t(m_AgentCapacity))
        return nullptr;
    CrowdAgent& agent = m_Agents[slot];
    return agent.version == CrowdHandleVersion(handle) && agent.IsActive() ? &agent : nullptr;
}

const CrowdAgent* CrowdManager::AgentForHandle(CrowdHandle handle) const
{
    return const_cast<CrowdManager*>(this)->AgentForHandle(handle);
}

CrowdObstacle* CrowdManager::ObstacleForHandle(CrowdHandle handle)
{
    const uint32_t slot = CrowdHandleSlot(handle);
    if (CrowdHandleKind(handle) != kCrowdKindObstacle || slot >= uint32_t(m_ObstacleCapacity))
        return nullptr;
    CrowdObstacle& obstacle = m_Obstacles[slot];
    return uint32_t(obstacle.version) == CrowdHandleVersion(handle) && obstacle.kind != kCrowdObstacleFree
        ? &obstacle
        : nullptr;
}

// Sets how far from the agent a polygon may lie and still be found. A radius of 0.5 searches 10
// units along x and z and 7.5 along y.
Vector3f CrowdManager::AgentQueryExtents(const CrowdAgent& agent) const
{
    const float r = agent.params.radius;
    return Vector3f(20.0f * r, 15.0f * r, 20.0f * r);
}

// Snaps the position to the nearest polygon the new agent's filter accepts, then takes a slot from
// the free list. It returns 0 when the queries are not set up, no polygon is in reach or the table
// cannot grow. The snap comes first, so a failed search uses up no slot.
CrowdHandle CrowdManager::AddAgent(const Vector3f& position, const CrowdAgentParams& params, uint32_t areaMask,
    int32_t agentTypeID)
{
    if (!m_SharedQuery || !m_SharedQuery->GetNavMesh() || !m_DefaultFilter)
        return 0;
    QueryFilter filter = *m_DefaultFilter;
    filter.includeFlags = areaMask;
    filter.agentTypeID = agentTypeID;
    const float r = params.radius;
    PolyRef ref = 0;
    Vector3f nearest = position;
    m_SharedQuery->FindNearestPoly(position, Vector3f(20.0f * r, 15.0f * r, 20.0f * r), filter, &ref, &nearest);
    if (ref == 0)
        return 0;
    if (m_HeightMeshQuery)
        m_HeightMeshQuery->SetPositionHeight(nearest);
    // Doubles a full table, with at least one slot. The agent reference is taken after this, since
    // growth can move the table.
    if (m_FirstFreeAgent >= m_AgentCapacity && !GrowAgents(std::max(1, 2 * m_AgentCapacity)))
        return 0;
    const int slot = m_FirstFreeAgent;
    CrowdAgent& agent = m_Agents[size_t(slot)];
    // Reads the free-list link before neighbourCount is cleared below for its use in a live agent.
    m_FirstFreeAgent = agent.neighbourCount;
    m_Filters[size_t(slot)] = filter;
    agent.corridor.mesh = m_SharedQuery->GetNavMesh();
    agent.corridor.Reset(ref, nearest);
    agent.boundary.Reset();
    agent.neighbourCount = 0;
    agent.cornerCount = 0;
    agent.position = nearest;
    agent.displacement = agent.desiredVelocity = agent.velocity = agent.newVelocity = Vector3f::zero;
    agent.previousPosition = Vector3f::zero;
    agent.topologyOptimizationTime = 0.0f;
    agent.desiredSpeed = 0.0f;
    // A negative distance means not known, and makes GetRemainingDistance work it out from the
    // corridor.
    agent.remainingDistance = -1.0f;
    agent.targetState = kCrowdTargetNone;
    agent.state = kCrowdAgentIdle;
    // Keeps the top two bits of the slot's old flags, clears the rest and marks the agent active.
    // This has to happen before UpdateAgentParameters, which resolves the handle and would ignore
    // an inactive agent.
    agent.flags = uint8_t((agent.flags & 0xC0) | kCrowdAgentActive);
    agent.destinationPoly = 0;
    agent.requestedDestination = nearest;
    agent.projectedDestination = nearest;
    ++m_ActiveAgentCount;
    const CrowdHandle handle = AgentHandle(slot);
    UpdateAgentParameters(handle, params);
    return handle;
}

void CrowdManager::ClearPathRequest()
{
    m_PathRequest.Clear();
    m_CurrentRequestID = 0;
}

// Closes the gap by moving later entries down, which keeps the requests in order. Removing index 0
// from 4, 7, 2 leaves 7, 2 and a count of 2; the vector keeps its size, so entries past the count
// are stale.
void CrowdManager::RemoveQueueEntry(int index)
{
    std::copy(m_RequestQueue.begin() + index + 1, m_RequestQueue.begin() + m_QueuedRequestCount,
        m_RequestQueue.begin() + index);
    --m_QueuedRequestCount;
}

// Frees the slot after undoing what refers to the agent: its off-mesh link, its running path
// request, its queue entry and its recorded path query. A stale handle does nothing.
void CrowdManager::RemoveAgent(CrowdHandle handle)
{
    CrowdAgent* agent = AgentForHandle(handle);
    if (!agent)
        return;
    const int slot = int(CrowdHandleSlot(handle));
    // Takes the link out of the set of links in use, which would otherwise still hold it after the
    // agent is gone.
    CompleteOffMeshLink(*agent, false);
    agent->flags &= uint8_t(~kCrowdAgentActive);
    agent->corridor.path.clear();
    // The slot goes to the front of the free list, so the next AddAgent reuses it first.
    agent->neighbourCount = m_FirstFreeAgent;
    m_FirstFreeAgent = slot;
    if (agent->targetState != kCrowdTargetNone)
    {
        if (agent->targetState == kCrowdTargetWaitingForPath)
            ClearPathRequest();
        for (int i = 0; i < m_QueuedRequestCount; ++i)
            if (m_RequestQueue[size_t(i)] == slot)
            {
                RemoveQueueEntry(i);
                break;
            }
        agent->targetState = kCrowdTargetNone;
    }
    for (size_t i = 0; i < m_PathQueryInfos.size(); ++i)
        if (m_PathQueryInfos[i] && m_PathQueryInfos[i]->agent == handle)
        {
            PathQueryInfoFree(m_PathQueryInfos[i]);
            m_PathQueryInfos.erase(m_PathQueryInfos.begin() + std::ptrdiff_t(i));
            break;
        }
    // Changing the version makes handles to the removed agent stop matching once the slot is used
    // again.
    agent->version = NextCrowdVersion(agent->version);
    --m_ActiveAgentCount;
}

// Ends a traversal and returns the agent to walking; without a link it changes nothing. With
// moveToEnd the agent's position jumps to the link's end, while the corridor is left alone.
void CrowdManager::CompleteOffMeshLink(CrowdAgent& agent, bool moveToEnd)
{
    // The slot is worked out from the agent's address, so the argument must be an element of
    // m_Agents and not a copy.
    OffMeshLinkTraversal& traversal = m_Traversals[size_t(&agent - m_Agents.data())];
    if (traversal.link == 0)
        return;
    m_OffMeshLinksInUse.erase(traversal.link);
    traversal.link = 0;
    agent.state = kCrowdAgentWalking;
    agent.remainingDistance = -1.0f;
    if (moveToEnd)
        agent.position = traversal.end;
}

void CrowdManager::UpdateAgentParameters(CrowdHandle handle, const CrowdAgentParams& params)
{
    if (CrowdAgent* agent = AgentForHandle(handle))
        agent->params = params;
}

// Marks the agent's path as out of date after a filter change. A zero corridor stamp also stops
// RequestMoveTarget from reusing the corridor for a new destination.
void CrowdManager::InvalidateAgentPath(CrowdAgent& agent)
{
    // A complete path of a single polygon without corners has no route to search again, so its
    // stamp is kept.
    if (agent.cornerCount > 0 || agent.corridor.GetPathCount() > 1 || agent.corridor.IsPartial())
        agent.corridor.stamp = 0;
    // The path request is shared by the whole crowd, so its stamp is cleared only if this agent
    // waits for it, the IDs agree and the search is still running.
    if (agent.targetState == kCrowdTargetWaitingForPath && m_CurrentRequestID == m_PathRequest.GetRequestID() &&
        NavMeshStatusInProgress(m_PathRequest.GetStatus()))
        m_PathRequest.ClearStamp();
}

void CrowdManager::SetAgentFilter(CrowdHandle handle, uint32_t areaMask, int32_t agentTypeID)
{
    CrowdAgent* agent = AgentForHandle(handle);
    if (!agent)
        return;
    QueryFilter& filter = m_Filters[CrowdHandleSlot(handle)];
    if (filter.agentTypeID == agentTypeID)
    {
        // An unchanged mask returns early, so setting the same value repeatedly does not force a
        // new path.
        if (filter.includeFlags == areaMask)
            return;
        filter.includeFlags = areaMask;
        InvalidateAgentPath(*agent);
        return;
    }
    filter.agentTypeID = agentTypeID;
    PolyRef ref = 0;
    Vector3f nearest = agent->position;
    if (m_SharedQuery)
        m_SharedQuery->FindNearestPoly(agent->position, AgentQueryExtents(*agent), filter, &ref, &nearest);
    // The old corridor belongs to the former agent type, so it restarts at the polygon found for
    // the new one. If none is found, ref is 0 and the position stays where it was.
    agent->corridor.Reset(ref, nearest);
    agent->corridor.flags &= uint8_t(~kCorridorValid);
    agent->state = kCrowdAgentIdle;
    agent->remainingDistance = -1.0f;
}

// Copies at most 32 costs, and a shorter array leaves the remaining costs as they were. Unlike a
// mask change, this does not invalidate the path the agent already has.
void CrowdManager::SetAgentAreaCosts(CrowdHandle handle, const float* costs, int count)
{
    if (!AgentForHandle(handle) || count <= 0 || !costs)
        return;
    QueryFilter& filter = m_Filters[CrowdHandleSlot(handle)];
    std::copy(costs, costs + std::min(count, 32), filter.areaCosts);
}

// The pointer leads into the agent table, so it should not be kept across an AddAgent that may
// grow it.
const CrowdAgent* CrowdManager::GetAgent(CrowdHandle handle) const
{
    return AgentForHandle(handle);
}

const QueryFilter* CrowdManager::GetAgentFilter(CrowdHandle handle) const
{
    return AgentForHandle(handle) ? &m_Filters[CrowdHandleSlot(handle)] : nullptr;
}

const OffMeshLinkTraversal* CrowdManager::GetAgentOffMeshLinkTraversal(CrowdHandle handle) const
{
    return AgentForHandle(handle) ? &m_Traversals[CrowdHandleSlot(handle)] : nullptr;
}

// Projects the destination onto the mesh and then either keeps the work under way, retargets the
// corridor or queues a path request. It returns false for a stale handle, a missing query or no
// polygon near the destination. In the last case the raw destination and its flag are already
// stored.
bool CrowdManager::RequestMoveTarget(CrowdHandle handle, const Vector3f& destination)
{
    CrowdAgent* agent = AgentForHandle(handle);
    if (!agent || !m_SharedQuery)
        return false;
    const int slot = int(CrowdHandleSlot(handle));
    agent->requestedDestination = destination;
    agent->flags |= kCrowdAgentHasDestination;
    PolyRef ref = 0;
    Vector3f nearest = destination;
    m_SharedQuery->FindNearestPoly(destination, AgentQueryExtents(*agent), m_Filters[size_t(slot)], &ref, &nearest);
    if (ref == 0)
    {
        agent->destinationPoly = 0;
        return false;
    }
    if (agent->state != kCrowdAgentOffMesh)
        agent->state = kCrowdAgentWalking;
    // A search already running towards the same polygon is kept. For another polygon it is dropped
    // and the agent joins the end of the queue again. Removing entry 0 relies on the waiting agent
    // being at the front.
    if (agent->targetState == kCrowdTargetWaitingForPath)
    {
        if (ref == agent->destinationPoly)
            return true;
        ClearPathRequest();
        RemoveQueueEntry(0);
    }
    else if (agent->targetState == kCrowdTargetRequesting)
    {
        // The agent is already queued, so changing the polygon is enough and a second entry is
        // avoided.
        agent->destinationPoly = ref;
        return true;
    }
    else if (ref == agent->corridor.GetLastPoly() && agent->corridor.stamp != 0 &&
        agent->corridor.stamp == agent->corridor.MeshStamp())
    {
        // The destination lies in the corridor's last polygon and the corridor matches the mesh,
        // so moving its target avoids a search. The cached distance is dropped because the path's
        // end has changed.
        agent->corridor.target = nearest;
        agent->remainingDistance = -1.0f;
        return true;
    }
    // The queue is as long as the agent table, so this write relies on an agent having at most one
    // entry.
    m_RequestQueue[size_t(m_QueuedRequestCount++)] = slot;
    agent->destinationPoly = ref;
    agent->targetState = kCrowdTargetRequesting;
    agent->flags |= kCrowdAgentQueued;
    agent->projectedDestination = nearest;
    return true;
}

void CrowdManager::SetAgentStopped(CrowdHandle handle, bool stopped)
{
    if (CrowdAgent* agent = AgentForHandle(handle))
        agent->flags = stopped
            ? uint8_t(agent->flags | kCrowdAgentStopped)
            : uint8_t(agent->flags & ~kCrowdAgentStopped);
}

// Moves the agent along its corridor using the query of the given row, so concurrent callers do
// not share search state. A stale handle, a row outside 0 to 15 or a row without a query leaves
// the agent unchanged.
void CrowdManager::MoveAgent(NavMeshQuery* const* rowQueries, CrowdHandle handle, int row, const Vector3f& position)
{
    CrowdAgent* agent = AgentForHandle(handle);
    if (!agent || row < 0 || row >= kRowQueryCount || !rowQueries[row])
        return;
    agent->remainingDistance = -1.0f;
    // On an off-mesh link the agent is away from the mesh surface, so the position is taken as
    // given and not constrained by the corridor.
    if (agent->state == kCrowdAgentOffMesh)
    {
        agent->position = position;
        return;
    }
    agent->corridor.MovePosition(position, *rowQueries[row], m_Filters[CrowdHandleSlot(handle)]);
    agent->position = agent->corridor.position;
    // The height correction goes to the agent's position alone; the corridor keeps its own.
    if (m_HeightMeshQuery)
        m_HeightMeshQuery->SetPositionHeight(agent->position);
    // An idle agent has no route to preserve, so its corridor shrinks to the polygon it now stands
    // on.
    if (agent->state == kCrowdAgentIdle)
    {
        agent->corridor.Reset(agent->corridor.GetFirstPoly(), agent->corridor.position);
        agent->cornerCount = 0;
    }
}

// Returns the cached distance if it is known, or measures the path through the next corners
// without storing the result. A stale handle gives 0, and infinity means that the length cannot be
// told.
float CrowdManager::GetRemainingDistance(CrowdHandle handle) const
{
    const CrowdAgent* agent = AgentForHandle(handle);
    if (!agent)
        return 0.0f;
    if (agent->remainingDistance >= 0.0f)
        return agent->remainingDistance;
    if (agent->state == kCrowdAgentOffMesh || !m_SharedQuery)
        return std::numeric_limits<float>::infinity();
    Vector3f corners[kCrowdMaxCorners];
    uint8_t flags[kCrowdMaxCorners];
    PolyRef refs[kCrowdMaxCorners];
    int count = 0;
    const NavMeshStatus status = agent->corridor.FindCorners(corners, flags, refs, &count, kCrowdMaxCorners,
        *m_SharedQuery);
    // A partial corner list covers just the start of the path, and its length would be too short.
    if (!NavMeshStatusSucceed(status) || NavMeshStatusDetail(status, kNavMeshPartialResult))
        return std::numeric_limits<float>::infinity();
    return CalculateCornerPathLength(agent->position, count, flags, corners, agent->corridor);
}

// An agent on a link takes the link's up axis, and otherwise that of its first corridor polygon.
// World up is the fallback for a stale handle, a missing query or a failed lookup.
Vector3f CrowdManager::GetAgentUpAxis(CrowdHandle handle) const
{
    const CrowdAgent* agent = AgentForHandle(handle);
    if (!agent || !m_SharedQuery)
        return Vector3f(0.0f, 1.0f, 0.0f);
    const PolyRef link = m_Traversals[CrowdHandleSlot(handle)].link;
    const PolyRef ref = link ? link : agent->corridor.GetFirstPoly();
    Vector3f up;
    if (ref == 0 || !NavMeshStatusSucceed(m_SharedQuery->GetPolyUpAxis(ref, &up)))
        return Vector3f(0.0f, 1.0f, 0.0f);
    return up;
}

// Writes the traversal's link alone; the agent's state and the set of links in use are not
// touched.
void CrowdManager::SetAgentOffMeshLink(CrowdHandle handle, PolyRef link)
{
    if (AgentForHandle(handle))
        m_Traversals[CrowdHandleSlot(handle)].link = link;
}

// Takes a free slot, doubling a full table from 4 to 8, for example. The obstacle starts as a
// capsule with default values, so the caller still has to give it a shape and a position.
CrowdHandle CrowdManager::AddObstacle()
{
    if (m_FirstFreeObstacle >= m_ObstacleCapacity && !GrowObstacles(std::max(1, 2 * m_ObstacleCapacity)))
        return 0;
    const int slot = m_FirstFreeObstacle;
    CrowdObstacle& obstacle = m_Obstacles[size_t(slot)];
    m_FirstFreeObstacle = obstacle.next;
    // The reset below would wipe the slot's version, so it is saved first and put back; handles to
    // the slot's earlier obstacles then stay invalid.
    const int32_t version = obstacle.version;
    obstacle = CrowdObstacle{};
    obstacle.version = version;
    obstacle.kind = kCrowdObstacleCapsule;
    ++m_ActiveObstacleCount;
    return MakeCrowdHandle(uint32_t(version), uint32_t(slot), kCrowdKindObstacle);
}

void CrowdManager::RemoveObstacle(CrowdHandle handle)
{
    CrowdObstacle* obstacle = ObstacleForHandle(handle);
    if (!obstacle)
        return;
    obstacle->kind = kCrowdObstacleFree;
    // Along with the free kind, the new version keeps old handles from resolving after the slot is
    // reused.
    obstacle->version = NextCrowdVersion(uint32_t(obstacle->version));
    obstacle->next = m_FirstFreeObstacle;
    m_FirstFreeObstacle = int32_t(CrowdHandleSlot(handle));
    --m_ActiveObstacleCount;
}

void CrowdManager::MoveObstacle(CrowdHandle handle, const Vector3f& position, const Vector3f& velocity)
{
    if (CrowdObstacle* obstacle = ObstacleForHandle(handle))
    {
        obstacle->position = position;
        obstacle->velocity = velocity;
    }
}

void CrowdManager::SetCapsuleObstacleShape(CrowdHandle handle, const Vector3f& extents, const Vector3f& axisX,
    const Vector3f& axisY, const Vector3f& axisZ)
{
    CrowdObstacle* obstacle = ObstacleForHandle(handle);
    if (!obstacle)
        return;
    obstacle->kind = kCrowdObstacleCapsule;
    obstacle->extents = extents;
    obstacle->axes[0] = axisX;
    obstacle->axes[1] = axisY;
    obstacle->axes[2] = axisZ;
    // Computed last because it is derived from the obstacle's stored shape; changing the extents
    // or axes elsewhere would leave it out of date.
    obstacle->boundingHalfExtents = GetObstacleBoundingHalfExtents(*obstacle);
}

void CrowdManager::SetBoxObstacleShape(CrowdHandle handle, const Vector3f& extents, const Vector3f& axisX,
    const Vector3f& axisY, const Vector3f& axisZ)
{
    CrowdObstacle* obstacle = ObstacleForHandle(handle);
    if (!obstacle)
        return;
    obstacle->kind = kCrowdObstacleBox;
    obstacle->extents = extents;
    obstacle->axes[0] = axisX;
    obstacle->axes[1] = axisY;
    obstacle->axes[2] = axisZ;
    obstacle->boundingHalfExtents = GetObstacleBoundingHalfExtents(*obstacle);
}

const CrowdObstacle* CrowdManager::GetObstacle(CrowdHandle handle) const
{
    return const_cast<CrowdManager*>(this)->ObstacleForHandle(handle);
}

// Searches the records one by one and returns null if none belongs to the handle. RemoveAgent
// frees an agent's record, so the pointer must not outlive the agent.
const PathQueryInfo* CrowdManager::GetPathQueryInfo(CrowdHandle handle) const
{
    for (const PathQueryInfoSlot& slot : m_PathQueryInfos)
        if (slot && slot->agent == handle)
            return slot;
    return nullptr;
}
