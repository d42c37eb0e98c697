// One crowd step: job phases over rows of agents, with the main-thread work between them (path
// requests, topology optimisation, the proximity grid, collision separation, off-mesh links).
#include "Modules/AI/Crowd/CrowdUpdate.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    // Runs the job once for each row, through the phase runner if one is set, else on the job
    // system, else inline. The main thread changes agents between phases, so a phase has to be
    // finished when this returns, and a phase runner must keep to that too.
    void RunCrowdPhase(JobForEachFunc job, CrowdUpdateJobData& data)
    {
        if (data.rowCount <= 0)
            return;
        // Rows take chunks by counting this up. Left at the last phase's end value, it would give
        // the rows of this phase no agents.
        data.nextChunk.store(0, std::memory_order_relaxed);
        if (data.phaseRunner)
        {
            data.phaseRunner(data.phaseRunnerContext, job, &data, data.rowCount);
            return;
        }
        if (!JobQueueExists())
        {
            // With no job queue the rows run one after another on the calling thread.
            for (int row = 0; row < data.rowCount; ++row)
                job(&data, unsigned(row));
            return;
        }
        JobFence fence;
        ScheduleJobForEach(fence, job, &data, data.rowCount);
        // Waits for every row; data lives on the caller's stack and must outlast the jobs.
        SyncFence(fence);
    }
}

// About ten agents a row, and no more than 4 * workers + 4 rows: 100 agents on 4 workers give
// min(20, 10) = 10, if kRowQueryCount allows it. That cap holds because each row needs its own
// query and its own entry in the rows array. The result is at least 1, so callers may divide by
// it.
int CrowdManager::CalculateRowCount(int agentCount, int workerCount)
{
    if (workerCount <= 0 || agentCount <= 0)
        return 1;
    return std::max(1, std::min({4 * workerCount + 4, kRowQueryCount, (agentCount - 1) / 10 + 1}));
}

// Rebuilds both lists at each step, with slots in ascending order. The links in use are read back
// from the traversals, so a link is free again once no active agent's traversal names it.
void CrowdManager::CollectActiveAgents()
{
    m_ActiveAgents.clear();
    m_OffMeshLinksInUse.clear();
    for (int i = 0; i < m_AgentCapacity; ++i)
    {
        if (!m_Agents[size_t(i)].IsActive())
            continue;
        m_ActiveAgents.push_back(i);
        if (m_Traversals[size_t(i)].link)
            m_OffMeshLinksInUse.insert(m_Traversals[size_t(i)].link);
    }
}

void CrowdManager::CollectActiveObstacles()
{
    m_ActiveObstacles.clear();
    for (int i = 0; i < m_ObstacleCapacity; ++i)
        if (m_Obstacles[size_t(i)].kind != kCrowdObstacleFree)
            m_ActiveObstacles.push_back(i);
}

void CrowdManager::Update(float deltaTime)
{
    // No time passed: nothing moves (the achieved velocity would divide by 0).
    if (!(deltaTime > 0.0f))
        return;
    CollectActiveAgents();
    if (m_ActiveAgents.empty() || !m_SharedQuery || !m_RowQueries[0])
        return;
    CollectActiveObstacles();
    RunUpdatePhases(deltaTime);
}

// One step in fixed order. The pointers gathered in data are used by all phases, so the arrays
// behind them must not be reallocated before the step ends.
void CrowdManager::RunUpdatePhases(float deltaTime)
{
    CrowdUpdateJobData data;
    data.agents = m_Agents.data();
    data.traversals = m_Traversals.data();
    data.filters = m_Filters.data();
    data.obstacles = m_Obstacles.data();
    data.agentCapacity = m_AgentCapacity;
    data.obstacleCapacity = m_ObstacleCapacity;
    data.activeAgents = m_ActiveAgents.data();
    data.activeCount = int(m_ActiveAgents.size());
    data.rowQueries = m_RowQueries;
    data.avoidanceQueries = m_AvoidanceQueries.data();
    data.grid = m_ProximityGrid;
    data.avoidanceParams = m_AvoidanceParams;
    data.mesh = m_SharedQuery->GetNavMesh();
    data.heightMesh = m_HeightMeshQuery;
    data.predictionTime = m_AvoidancePredictionTime;
    data.deltaTime = deltaTime;
    data.phaseRunner = m_PhaseRunner;
    data.phaseRunnerContext = m_PhaseRunnerContext;
    // The phase runner brings its own worker count; without runner or job queue it is 0, which
    // makes a single row.
    const int workers = m_PhaseRunner ? m_PhaseRunnerWorkers : JobQueueExists() ? GetJobQueueWorkerThreadCount() : 0;
    data.rowCount = CalculateRowCount(data.activeCount, workers);
    m_LastRowCount = data.rowCount;
    int placed = 0;
    for (int row = 0; row < data.rowCount; ++row)
    {
        // Shares out what is left over the rows that are left: 23 agents in 3 rows give 7, 8 and
        // 8, starting at 0, 7 and 15. The last row divides by 1 and so takes all the rest.
        const int count = (data.activeCount - placed) / (data.rowCount - row);
        data.rows[row] = CrowdUpdateRow{placed, count};
        placed += count;
    }

    RunCrowdPhase(&CrowdUpdateJobA, data);
    for (const int32_t slot : m_ActiveAgents)
    {
        CrowdAgent& agent = m_Agents[size_t(slot)];
        // Replanning changes the request queue and the single search, which all agents share, so
        // it is done here on the main thread and not in a row's job.
        if (!(agent.flags & kCrowdAgentReplan))
            continue;
        // A reset agent still in the queue (its queued bit cleared) would be dropped from it
        // without a search: it queues again from its new start.
        if (agent.targetState != kCrowdTargetNone && !(agent.flags & kCrowdAgentQueued))
        {
            // The running search belongs to this agent; it would deliver a path from the old
            // start.
            if (agent.targetState == kCrowdTargetWaitingForPath)
                ClearPathRequest();
            for (int i = 0; i < m_QueuedRequestCount; ++i)
                if (m_RequestQueue[size_t(i)] == slot)
                {
                    RemoveQueueEntry(i);
                    break;
                }
            agent.targetState = kCrowdTargetNone;
        }
        // Uses the destination as first requested, so that it is projected onto the mesh again.
        RequestMoveTarget(AgentHandle(slot), agent.requestedDestination);
        agent.flags &= uint8_t(~kCrowdAgentReplan);
    }
    UpdatePathRequests();
    UpdateTopologyOptimization(deltaTime);
    // Must come before phase B, which gathers neighbours from the grid.
    UpdateProximityGrid();
    RunCrowdPhase(&CrowdUpdateJobB, data);
    RunCrowdPhase(&CrowdUpdateJobC, data);
    RunCrowdPhase(&CrowdUpdateJobCSeparate, data);
    SeparateCollisions(data);
    // Runs before the traversal, so a crossing that begins in this step also advances in it.
    StartOffMeshLinks(deltaTime);
    TraverseOffMeshLinks(deltaTime);
    // Achieved velocity.
    for (const int32_t slot : m_ActiveAgents)
    {
        CrowdAgent& agent = m_Agents[size_t(slot)];
        // Up to here the field holds the position before the move; from here on it holds a
        // velocity. A move from x = 1 to x = 1.07 in 0.02 s gives 3.5.
        agent.previousPosition = (agent.position - agent.previousPosition) / deltaTime;
    }
}

// Improves the corridor of at most one agent a step, the one that has waited longest beyond half a
// second. This bounds the cost however many agents walk, and the others keep their time and get
// their turn later.
void CrowdManager::UpdateTopologyOptimization(float deltaTime)
{
    CrowdAgent* best = nullptr;
    for (const int32_t slot : m_ActiveAgents)
    {
        CrowdAgent& agent = m_Agents[size_t(slot)];
        if (agent.state != kCrowdAgentWalking || agent.corridor.GetPathCount() < 3)
            continue;
        agent.topologyOptimizationTime += deltaTime;
        // The comparison is strict, so of two equal times the lower slot wins.
        if (agent.topologyOptimizationTime > 0.5f &&
            (!best || agent.topologyOptimizationTime > best->topologyOptimizationTime))
            best = &agent;
    }
    if (!best)
        return;
    // The slot is the agent's offset in the contiguous agent array; filter and handle are found by
    // it.
    const int slot = int(best - m_Agents.data());
    OptimizePathTopology(*best, *m_SharedQuery, m_Filters[size_t(slot)]);
    // Reset even if no better path was found, or the same agent would be picked again at the next
    // step.
    best->topologyOptimizationTime = 0.0f;
    if (!m_RecordPathQueryInfo)
        return;
    const CrowdHandle handle = AgentHandle(slot);
    auto it = std::find_if(m_PathQueryInfos.begin(), m_PathQueryInfos.end(), [handle](const PathQueryInfoSlot& s) {
        return s && s->agent == handle;
    });
    if (it == m_PathQueryInfos.end())
    {
        // A null entry for PathQueryInfoRecord to fill; the record is dereferenced right after
        // that call.
        m_PathQueryInfos.push_back(nullptr);
        it = m_PathQueryInfos.end() - 1;
    }
    PathQueryInfoSlot& record = *it;
    PathQueryInfoRecord(record, best->corridor.GetFirstPoly(), best->corridor.GetLastPoly(), best->corridor.position,
        best->corridor.target, *m_SharedQuery);
    record->agent = handle;
}

// Runs a short search from the front of the corridor to its end and splices what it finds into the
// start of the path. It uses the query's sliced search state from begin to take, so the query must
// not be in the middle of another search.
void CrowdManager::OptimizePathTopology(CrowdAgent& agent, NavMeshQuery& query, const QueryFilter& filter)
{
    PathCorridor& corridor = agent.corridor;
    // With fewer than three polygons there is nothing between the ends to replace.
    if (corridor.GetPathCount() < 3)
        return;
    constexpr int kMaxIterations = 8, kMaxResult = 8;
    query.BeginPathSearch(corridor.GetFirstPoly(), corridor.GetLastPoly(), corridor.position, corridor.target, &filter);
    const NavMeshStatus status = query.ContinuePathSearch(kMaxIterations, nullptr);
    // Only failure stops here: a search still unfinished after 8 iterations is closed against the
    // present corridor and can yield a shortcut for its first part.
    if (NavMeshStatusFailed(status))
        return;
    int count = 0;
    if (NavMeshStatusFailed(query.EndPathSearchFromCorridor(&count, corridor.path.data(), corridor.GetPathCount())))
        return;
    PolyRef result[kMaxResult];
    if (NavMeshStatusSucceed(query.TakePath(result, &count, kMaxResult)) && count > 0)
        corridor.MergeStartShortcut(result, count);
}

// Sizes the cells to the average item, including the way it covers in the prediction time, then
// enters all active agents and obstacles. Radius 0.5, speed 3.5 along x and a time of 2 count as 1
// + 7 = 8 along x. A cell is never smaller than 1, and with no items it is exactly 1.
void CrowdManager::UpdateProximityGrid()
{
    const float T = m_AvoidancePredictionTime;
    float sumX = 0.0f, sumZ = 0.0f;
    int items = 0;
    for (const int32_t slot : m_ActiveAgents)
    {
        const CrowdAgent& a = m_Agents[size_t(slot)];
        sumX += 2.0f * a.params.radius + std::fabs(a.velocity.x) * T;
        sumZ += 2.0f * a.params.radius + std::fabs(a.velocity.z) * T;
        ++items;
    }
    for (const int32_t slot : m_ActiveObstacles)
    {
        const CrowdObstacle& o = m_Obstacles[size_t(slot)];
        sumX += 2.0f * o.boundingHalfExtents.x + std::fabs(o.velocity.x) * T;
        sumZ += 2.0f * o.boundingHalfExtents.z + std::fabs(o.velocity.z) * T;
        ++items;
    }
    const float cellX = items ? std::max(1.0f, sumX / float(items)) : 1.0f;
    const float cellZ = items ? std::max(1.0f, sumZ / float(items)) : 1.0f;
    m_ProximityGrid->Clear();
    m_ProximityGrid->SetCellSize(cellX, cellZ);
    for (const int32_t slot : m_ActiveAgents)
    {
        const CrowdAgent& a = m_Agents[size_t(slot)];
        // The bounds cover the whole way from the present to the predicted position: x = 10, speed
        // 3.5, time 2 and radius 0.5 give 9.5 to 17.5. Taking min and max makes this hold for
        // negative velocities too.
        const Vector3f p = a.position, q = a.position + a.velocity * T;
        const float r = a.params.radius;
        m_ProximityGrid->AddItem(AgentHandle(slot), std::min(p.x, q.x) - r, std::min(p.z, q.z) - r,
            std::max(p.x, q.x) + r, std::max(p.z, q.z) + r);
    }
    for (const int32_t slot : m_ActiveObstacles)
    {
        const CrowdObstacle& o = m_Obstacles[size_t(slot)];
        const Vector3f p = o.position, q = o.position + o.velocity * T;
        const Vector3f& h = o.boundingHalfExtents;
        // Agents and obstacles share the grid; the kind in the handle tells them apart, as their
        // slot numbers may coincide.
        m_ProximityGrid->AddItem(MakeCrowdHandle(uint32_t(o.version), uint32_t(slot), kCrowdKindObstacle),
            std::min(p.x, q.x) - h.x, std::min(p.z, q.z) - h.z, std::max(p.x, q.x) + h.x, std::max(p.z, q.z) + h.z);
    }
}

void CrowdManager::SeparateCollisions(CrowdUpdateJobData& data)
{
    // Avoidance and integration, then the passes of collision separation, each reading the
    // positions the previous one wrote; the last also moves the agents along the surface.
    m_SeparationPositions[0].resize(size_t(m_AgentCapacity));
    m_SeparationPositions[1].resize(size_t(m_AgentCapacity));
    m_IntegratedVelocities.resize(size_t(m_AgentCapacity));
    // Integration has to write array 0, because the first pass reads it. The pointers are taken
    // after the resizes, which may move the storage.
    data.separationWrite = m_SeparationPositions[0].data();
    data.integratedVelocities = m_IntegratedVelocities.data();
    RunCrowdPhase(&CrowdUpdateJobD, data);
    constexpr int kSeparationPasses = 4;
    for (int pass = 0; pass < kSeparationPasses; ++pass)
    {
        // The two arrays swap roles at each pass: passes 0 and 2 read array 0 and write array 1,
        // passes 1 and 3 the reverse.
        data.separationRead = m_SeparationPositions[size_t(pass & 1)].data();
        data.separationWrite = m_SeparationPositions[size_t((pass + 1) & 1)].data();
        data.lastSeparationPass = pass == kSeparationPasses - 1;
        RunCrowdPhase(&CrowdUpdateJobCollide, data);
        // Null from the second pass on, so that the integrated velocities are taken only once.
        data.integratedVelocities = nullptr;
    }
}

// Cuts the corridor so that it begins just beyond the link, and gives the two ends of the
// crossing. For link L, path [A, B, L, C, D] becomes [C, D], with B as previous and C as next
// polygon. The link needs a polygon after it, or nothing is changed.
bool CrowdManager::MoveOverOffMeshLink(CrowdAgent& agent, PolyRef link, const Vector3f& agentPosition, Vector3f* start,
    Vector3f* end)
{
    NavMeshVector<PolyRef>& path = agent.corridor.path;
    const auto it = std::find(path.begin(), path.end(), link);
    if (it == path.end() || it + 1 == path.end())
        return false;
    const size_t index = size_t(it - path.begin());
    // Both neighbours are read before the erase, which shifts the path.
    const PolyRef previous = index > 0 ? path[index - 1] : 0;
    const PolyRef next = path[index + 1];
    path.erase(path.begin(), path.begin() + std::ptrdiff_t(index + 1));
    const NavMesh* mesh = m_SharedQuery->GetNavMesh();
    const OffMeshConnection* connection = mesh->GetOffMeshConnection(link);
    // The path is already cut at this point, so a false result can leave a changed corridor;
    // StartOffMeshLinks then clears its valid bit.
    if (!connection || previous == 0)
        return false;
    // On a link with width the crossing points depend on where the agent stands; otherwise they
    // are the link's end points.
    const NavMeshStatus status = connection->width > 0.0f
        ? mesh->GetOffMeshConnectionTraversePoints(previous, link, next, agentPosition, start, end)
        : mesh->GetOffMeshConnectionEndPoints(previous, link, start, end);
    if (!NavMeshStatusSucceed(status))
        return false;
    // The corridor jumps to the far side at once, while the agent's own position follows in
    // TraverseOffMeshLinks.
    agent.corridor.position = *end;
    return true;
}

void CrowdManager::StartOffMeshLinks(float deltaTime)
{
    for (const int32_t slot : m_ActiveAgents)
    {
        CrowdAgent& agent = m_Agents[size_t(slot)];
        if (agent.state == kCrowdAgentOffMesh)
            continue;
        const int n = agent.cornerCount;
        bool triggers = false;
        // The count is tested first: with no corners, n - 1 would index before the arrays. Past
        // the trigger test, n is therefore at least 1.
        if (n > 0 && (agent.cornerFlags[n - 1] & kCornerOffMeshConnection))
        {
            const float distSqr = SqrMagnitude(agent.cornerPositions[n - 1] - agent.position);
            const float near = 2.25f * agent.params.radius;
            const float step = deltaTime * Magnitude(agent.velocity);
            // Close means within 2.25 radii, 1.125 for radius 0.5, or within the distance of one
            // step, so that a fast agent does not run past the link between two steps.
            triggers = distSqr < near * near || distSqr < step * step;
        }
        if (!triggers)
        {
            // The agent is no longer near the link, pushed away or on another path, so it stops
            // waiting.
            if (agent.state == kCrowdAgentWaitingOffMesh)
                agent.state = kCrowdAgentWalking;
            continue;
        }
        agent.state = kCrowdAgentWaitingOffMesh;
        const PolyRef link = agent.cornerPolys[n - 1];
        // One agent at a time crosses a link. The others stay in the waiting state and try again
        // at each step while they are close.
        if (m_OffMeshLinksInUse.count(link))
            continue;
        Vector3f start, end;
        if (!MoveOverOffMeshLink(agent, link, agent.position, &start, &end))
        {
            agent.corridor.flags &= uint8_t(~kCorridorValid);
            continue;
        }
        OffMeshLinkTraversal& traversal = m_Traversals[size_t(slot)];
        // The crossing runs from the corner the agent was steering to, and its length is measured
        // from there as well.
        traversal = OffMeshLinkTraversal{agent.position, agent.cornerPositions[n - 1], end, link, 0.0f,
            Magnitude(end - agent.cornerPositions[n - 1])};
        // Entered at once, so that agents later in this same loop find the link taken.
        m_OffMeshLinksInUse.insert(link);
        agent.state = kCrowdAgentOffMesh;
        // Corners and neighbours belong to the side being left and would still steer the agent.
        agent.cornerCount = 0;
        agent.neighbourCount = 0;
    }
}

void CrowdManager::TraverseOffMeshLinks(float deltaTime)
{
    for (const int32_t slot : m_ActiveAgents)
    {
        CrowdAgent& agent = m_Agents[size_t(slot)];
        OffMeshLinkTraversal& t = m_Traversals[size_t(slot)];
        // A stopped agent halts in the middle of the link and goes on from the same progress when
        // released. Without the auto-traverse flag the crossing does not advance here.
        if ((agent.flags & kCrowdAgentStopped) || t.link == 0 || !(agent.params.updateFlags & kCrowdUpdateAutoTraverse))
            continue;
        // Progress grows at twice the maximum speed: 3.5 and 0.02 s add 0.14, so a link of length
        // 4 takes 29 steps.
        t.progress += 2.0f * agent.params.maxSpeed * deltaTime;
        const float length = t.length;
        // The first leg, from where the agent stood to the link start, takes this share of the
        // progress: min(0.6, 1.125) = 0.6 for length 4 and radius 0.5.
        const float a = std::min(0.15f * length, 2.25f * agent.params.radius);
        Vector3f direction;
        if (t.progress < a)
        {
            const float u = a > 0.0f ? t.progress / a : 1.0f;
            agent.position = t.initialPoint * (1.0f - u) + t.start * u;
            direction = t.start - t.initialPoint;
        }
        else
        {
            // For a link of length 0 both terms are 0 and u is 1, so the crossing ends in its
            // first step without a division by 0.
            const float u = length - a > 0.0f ? (t.progress - a) / (length - a) : 1.0f;
            const Vector3f point = t.start * (1.0f - u) + t.end * u;
            if (t.progress < length)
            {
                agent.position = point;
                direction = t.end - t.start;
            }
            else
            {
                // Copied before the link is completed, as t refers to the stored traversal and the
                // direction below still needs the end point.
                const Vector3f end = t.end;
                CompleteOffMeshLink(agent, false);
                agent.position = point;
                // On the last step u can exceed 1, which puts the point a little past the end:
                // progress 4.06 of 4 gives 3.46 / 3.4. The corridor takes up the overshoot, and
                // the agent then adopts the corridor's position.
                agent.corridor.MovePosition(point, *m_SharedQuery, m_Filters[size_t(slot)]);
                agent.position = agent.corridor.position;
                direction = agent.position - end;
            }
        }
        const float len = Magnitude(direction);
        // A zero direction stays zero, and so does the velocity, instead of being divided by 0.
        if (len > 0.0f)
            direction = direction / len;
        agent.velocity = agent.newVelocity = direction * agent.params.maxSpeed;
    }
}
