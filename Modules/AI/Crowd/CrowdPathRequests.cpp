// The crowd's queue of path requests, served from its head by the one sliced search within the
// per-frame iteration budget; finished paths become the agents' corridors.
#include <algorithm>

#include "Modules/AI/Crowd/CrowdManager.h"

// Takes the finished path of the current request and makes it the corridor of the agent in this
// slot. UpdatePathRequests calls it only after the search has succeeded; where it returns early,
// the agent keeps the polygons it has.
void CrowdManager::ServePathResult(int slot)
{
    CrowdAgent& agent = m_Agents[size_t(slot)];
    // Rounded up to a multiple of 32, so 33 results need 64 entries; the buffer only grows and is
    // shared by all requests.
    const int needed = (m_PathRequest.GetResultCount() + 31) / 32 * 32;
    if (int(m_PathBuffer.size()) < needed)
        m_PathBuffer.resize(size_t(needed));
    PathQueryInfoSlot record = nullptr;
    PathQueryInfoSlot* recordSlot = m_RecordPathQueryInfo ? &record : nullptr;
    int n = 0;
    Vector3f endPoint;
    int32_t stamp = 0;
    const NavMeshStatus status = m_PathRequest.GetResult(m_CurrentRequestID, m_PathBuffer.data(), &n, &endPoint, &stamp,
        recordSlot, int(m_PathBuffer.size()));
    // Set before any early return, so that UpdatePathRequests takes the agent off the queue
    // whatever becomes of the result.
    agent.targetState = kCrowdTargetNone;
    if (record)
    {
        record->agent = AgentHandle(slot);
        auto it = std::find_if(m_PathQueryInfos.begin(), m_PathQueryInfos.end(), [&](const PathQueryInfoSlot& s) {
            return s && s->agent == record->agent;
        });
        if (it != m_PathQueryInfos.end())
        {
            // An agent has at most one record in the list: the old one is freed before its place
            // is taken.
            PathQueryInfoFree(*it);
            *it = record;
        }
        else
            m_PathQueryInfos.push_back(record);
    }
    if (!NavMeshStatusSucceed(status))
        return;
    agent.corridor.stamp = stamp;
    PathCorridor& corridor = agent.corridor;
    // The result must start at the polygon where the corridor ends, or the two cannot be joined.
    if (n <= 0 || corridor.GetLastPoly() != m_PathBuffer[0])
        return;
    // The corridor moved on while the search ran: keep the polygons it walked into.
    const int v = corridor.GetPathCount();
    // Corridor [C, B, S] and result [S, X, Y] join to [C, B, S, X, Y]: the result shifts by v - 1
    // = 2 and the shared S is kept once.
    if (v >= 2)
    {
        const int capacity = int(m_PathBuffer.size());
        // The tail of the result gives way when both do not fit: with capacity 32, n = 31 and v =
        // 3, n drops to 30 and the total is 32.
        if (n + v - 1 > capacity)
            n = capacity - (v - 1);
        if (n <= 0)
            return;
        // Source and target overlap, so the copy has to run from the back.
        std::copy_backward(m_PathBuffer.begin(), m_PathBuffer.begin() + n, m_PathBuffer.begin() + n + v - 1);
        std::copy(corridor.path.begin(), corridor.path.begin() + (v - 1), m_PathBuffer.begin());
        n += v - 1;
    }
    const bool partial = NavMeshStatusDetail(status, kNavMeshPartialResult);
    // The path ends short of the destination polygon, so the end point is brought onto the last
    // polygon kept.
    if (m_PathBuffer[size_t(n - 1)] != agent.destinationPoly)
    {
        Vector3f closest;
        if (!NavMeshStatusSucceed(m_SharedQuery->ClosestPointOnPoly(m_PathBuffer[size_t(n - 1)], endPoint, &closest)))
            return;
        endPoint = closest;
    }
    corridor.SetCorridor(endPoint, *m_SharedQuery, m_PathBuffer.data(), n, partial);
}

void CrowdManager::UpdatePathRequests()
{
    if (m_QueuedRequestCount == 0 || !m_SharedQuery)
        return;
    int budget = m_PathIterationsPerFrame;
    int i = 0;
    do
    {
        const int slot = m_RequestQueue[size_t(i)];
        CrowdAgent& agent = m_Agents[size_t(slot)];
        const QueryFilter& filter = m_Filters[size_t(slot)];
        // An entry whose agent is gone or has lost its queued bit is dropped; the search is
        // cleared here only if this agent was waiting for it.
        if (!(agent.flags & kCrowdAgentActive) || !(agent.flags & kCrowdAgentQueued))
        {
            if (agent.targetState == kCrowdTargetWaitingForPath)
                ClearPathRequest();
            agent.targetState = kCrowdTargetNone;
        }
        if (agent.targetState == kCrowdTargetRequesting)
        {
            PolyRef ref = 0;
            Vector3f nearest = agent.requestedDestination;
            m_SharedQuery->FindNearestPoly(agent.requestedDestination, AgentQueryExtents(agent), filter, &ref,
                &nearest);
            agent.destinationPoly = ref;
            agent.projectedDestination = nearest;
            if (ref == 0)
                agent.targetState = kCrowdTargetNone;
            else
            {
                const PolyRef start = agent.corridor.GetFirstPoly();
                if (start != 0)
                    m_CurrentRequestID = m_PathRequest.Request(start, ref, agent.corridor.position, nearest, filter,
                        m_RecordPathQueryInfo);
                if (m_CurrentRequestID != 0)
                {
                    agent.targetState = kCrowdTargetWaitingForPath;
                    // The corridor shrinks to its first polygon while the search runs, which is
                    // the polygon ServePathResult expects the result to start with.
                    agent.corridor.SetCorridor(agent.corridor.position, *m_SharedQuery, &start, 1, false);
                }
                else
                    agent.targetState = kCrowdTargetNone;
            }
        }
        // Not an else: a request made just above gets its first iterations in the same call.
        if (agent.targetState == kCrowdTargetWaitingForPath)
        {
            int used = 0;
            m_PathRequest.Update(budget, &used);
            const NavMeshStatus status = m_PathRequest.GetStatus();
            if (m_CurrentRequestID != m_PathRequest.GetRequestID() || NavMeshStatusFailed(status))
            {
                agent.corridor.flags &= uint8_t(~kCorridorValid);
                agent.targetState = kCrowdTargetNone;
            }
            else if (NavMeshStatusSucceed(status))
                ServePathResult(slot);
            // What one search leaves over goes to the next entry: of 100 iterations, a search that
            // uses 30 leaves 70.
            budget -= used;
        }
        if (agent.targetState == kCrowdTargetNone)
        {
            agent.flags &= uint8_t(~kCrowdAgentQueued);
            ClearPathRequest();
            // The index stays as it is, since the next entry moves into the freed place.
            RemoveQueueEntry(i);
        }
        else
            ++i;
    } while (budget > 0 && i < m_QueuedRequestCount);
}
