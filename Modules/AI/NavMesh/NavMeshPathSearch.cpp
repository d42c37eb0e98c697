// The sliced A* search over polygons: begin, continue with an iteration budget, end, take the path.
#include <algorithm>

#include "Modules/AI/NavMesh/NavMeshQuery.h"

namespace
{
    // Just under 1, so the estimate stays slightly below the straight-line distance and does not
    // exceed the real cost while traversal costs are at least 1.
    constexpr float kPathHeuristicScale = 0.999f;

    // Strips the state bits and keeps the details, so a search can move from in progress to
    // success without losing notes such as kNavMeshOutOfNodes.
    NavMeshStatus PathSearchDetails(NavMeshStatus status)
    {
        return status & kNavMeshStatusDetailMask;
    }
}

// Starts a search and seeds the open list with the start polygon. Callers then run
// ContinuePathSearch until it leaves the in-progress state, call one of the two EndPathSearch
// methods, and collect the result with TakePath.
NavMeshStatus NavMeshQuery::BeginPathSearch(PolyRef startRef, PolyRef endRef, const Vector3f& startPos,
    const Vector3f& endPos, const QueryFilter* filter)
{
    m_Search = PathSearchState{};
    m_Search.status = kNavMeshFailure;
    m_Search.startRef = startRef;
    m_Search.endRef = endRef;
    m_Search.startPos = startPos;
    m_Search.endPos = endPos;
    // Only the pointer is kept, so a caller's filter has to stay alive and unchanged until the
    // search is over.
    m_Search.filter = filter ? filter : &m_DefaultFilter;
    if (!m_Mesh || !startRef || !endRef || !m_Mesh->IsValidPolyRef(startRef) || !m_Mesh->IsValidPolyRef(endRef))
        return m_Search.status = kNavMeshFailure | kNavMeshInvalidParam;
    if (!m_Search.filter->PassFilter(m_Mesh->GetPolyFlags(startRef)))
        return m_Search.status = kNavMeshFailure;
    // A path within one polygon needs no nodes and succeeds even without pools. The end and take
    // methods repeat this test, because no node chain exists in that case.
    if (startRef == endRef)
        return m_Search.status = kNavMeshSuccess;
    // A query made without a node budget (or whose pools could not be made) cannot search.
    if (!m_NodePool || !m_OpenList)
        return m_Search.status = kNavMeshFailure | kNavMeshOutOfMemory;
    m_NodePool->Clear();
    m_OpenList->Clear();
    Vector3f closest = startPos;
    ClosestPointOnPoly(startRef, endPos, &closest);
    const float h = Magnitude(endPos - closest) * kPathHeuristicScale;
    SearchNode* start = m_NodePool->GetNode(startRef);
    start->pos = startPos;
    start->cost = 0.0f;
    start->total = h;
    start->parentAndState = SearchNode::kOpen;
    m_OpenList->Push(start);
    m_Search.status = kNavMeshInProgress;
    // lastBestNode tracks the node with the smallest estimate to the goal; it is where a partial
    // path ends if the goal is not reached.
    m_Search.lastBestNode = start;
    m_Search.lastBestNodeCost = h;
    return m_Search.status;
}

// Tries to reach neighbour through best, and records the route if the polygon is new or the route
// is cheaper than the known one.
void NavMeshQuery::ExpandSearchLink(SearchNode* best, PolyRef parentRef, PolyRef neighbour)
{
    const QueryFilter& filter = *m_Search.filter;
    if (neighbour == 0 || neighbour == parentRef || !filter.PassFilter(m_Mesh->GetPolyFlags(neighbour)))
        return;
    SearchNode* node = m_NodePool->GetNode(neighbour);
    if (!node)
    {
        // A full pool does not stop the search. The flag is added and the nodes already made go on
        // being expanded.
        m_Search.status |= kNavMeshOutOfNodes;
        return;
    }
    // A node's position is chosen on its first visit and then kept, so later routes to the polygon
    // are compared at the same point.
    const bool known = (node->parentAndState & (SearchNode::kOpen | SearchNode::kClosed)) != 0;
    if (!known)
    {
        Vector3f left, right;
        if (NavMeshStatusFailed(GetPortal(best->id, neighbour, &left, &right)))
            return;
        const Vector3f d = right - left;
        const float lengthSqr = SqrMagnitude(d);
        // Projects the previous position onto the portal but stays 5% away from its corners: on a
        // portal 2 long, a projection at the left corner moves 0.1 inwards. Portals shorter than
        // 0.01 use the left point, which avoids dividing by almost zero.
        if (lengthSqr > 0.0001f)
            node->pos = left + d * std::clamp(Dot(d, best->pos - left) / lengthSqr, 0.05f, 0.95f);
        else
            node->pos = left;
    }
    // The stretch between the two positions crosses best, so best's cost applies: 3 units at cost
    // 2 add 6.
    float cost = best->cost + Magnitude(node->pos - best->pos) * GetTraversalCost(*m_Mesh, filter, best->id);
    float h = 0.0f;
    // The goal also pays for the last stretch to endPos. Its total is then the full path cost with
    // no estimate left in it.
    if (neighbour == m_Search.endRef)
        cost += Magnitude(m_Search.endPos - node->pos) * GetTraversalCost(*m_Mesh, filter, neighbour);
    else
    {
        Vector3f closest;
        if (NavMeshStatusFailed(ClosestPointOnPolyXZ(neighbour, m_Search.endPos, &closest)))
            return;
        h = kPathHeuristicScale * Magnitude(m_Search.endPos - closest);
    }
    if (h < m_Search.lastBestNodeCost)
    {
        m_Search.lastBestNodeCost = h;
        m_Search.lastBestNode = node;
    }
    const float total = cost + h;
    if (known && total >= node->total)
        return;
    node->id = neighbour;
    node->cost = cost;
    node->total = total;
    node->SetParent(m_NodePool->GetNodeIndex(best));
    // An open node only changes place in the queue. A closed one that became cheaper is opened
    // again so that its neighbours get the better cost too.
    const bool wasOpen = (node->parentAndState & SearchNode::kOpen) != 0;
    node->parentAndState &= ~SearchNode::kClosed;
    if (wasOpen)
        m_OpenList->Modify(node);
    else
    {
        node->parentAndState |= SearchNode::kOpen;
        m_OpenList->Push(node);
    }
}

// Expands at most maxIterations nodes and can be called repeatedly. The status stays in progress
// while the budget runs out with nodes still open.
NavMeshStatus NavMeshQuery::ContinuePathSearch(int maxIterations, int* doneIterations)
{
    if (doneIterations)
        *doneIterations = 0;
    if (!NavMeshStatusInProgress(m_Search.status))
        return m_Search.status;
    // The mesh may change between slices, so both ends are checked again on each call.
    if (!m_Mesh->IsValidPolyRef(m_Search.startRef) || !m_Mesh->IsValidPolyRef(m_Search.endRef))
        return m_Search.status = kNavMeshFailure;
    int iterations = 0;
    while (iterations < maxIterations && !m_OpenList->Empty())
    {
        ++iterations;
        SearchNode* best = m_OpenList->Pop();
        best->parentAndState = (best->parentAndState & ~SearchNode::kOpen) | SearchNode::kClosed;
        // The goal counts as reached when it is popped, not when first seen; while it waits in the
        // open list, a cheaper route can still replace the first one.
        if (best->id == m_Search.endRef)
        {
            m_Search.lastBestNode = best;
            m_Search.status = PathSearchDetails(m_Search.status) | kNavMeshSuccess;
            if (doneIterations)
                *doneIterations = iterations;
            return m_Search.status;
        }
        const SearchNode* parent = m_NodePool->GetNodeAtIndex(best->Parent());
        // The start node has no parent and gives 0 here, which excludes no neighbour.
        const PolyRef parentRef = parent ? parent->id : 0;
        if (!m_Mesh->IsValidPolyRef(best->id) || (parentRef && !m_Mesh->IsValidPolyRef(parentRef)))
        {
            m_Search.status = kNavMeshFailure;
            if (doneIterations)
                *doneIterations = iterations;
            return m_Search.status;
        }
        for (const NavMeshLink* link = m_Mesh->GetFirstLink(best->id); link; link = m_Mesh->GetLink(link->next))
            ExpandSearchLink(best, parentRef, link->ref);
    }
    // Running out of nodes to expand also counts as success. EndPathSearch notices that the best
    // node is not the goal and adds kNavMeshPartialResult.
    if (m_OpenList->Empty())
        m_Search.status = PathSearchDetails(m_Search.status) | kNavMeshSuccess;
    if (doneIterations)
        *doneIterations = iterations;
    return m_Search.status;
}

// Parents lead from goal to start, so the chain is turned round in place for TakePath to read
// forwards. C to B to A becomes A to B to C, with A as firstPathNode and a count of 3. The old
// parents are overwritten, so this is done once per search.
NavMeshStatus NavMeshQuery::ReversePathChain(SearchNode* from, int* pathCount)
{
    SearchNode* previous = nullptr;
    SearchNode* node = from;
    int count = 0;
    // A chain longer than the pool can only come from a cycle (negative area costs); it is cut there.
    const int limit = m_NodePool->GetNodeCount();
    do
    {
        SearchNode* next = m_NodePool->GetNodeAtIndex(node->Parent());
        node->SetParent(m_NodePool->GetNodeIndex(previous));
        previous = node;
        node = next;
        ++count;
    } while (node && count < limit);
    m_Search.firstPathNode = previous;
    *pathCount = count;
    m_Search.status = PathSearchDetails(m_Search.status) | kNavMeshSuccess;
    return m_Search.status;
}

// Also accepts a search still in progress, giving the path to the best node so far. Status 0 means
// there is no search to end.
NavMeshStatus NavMeshQuery::EndPathSearch(int* pathCount)
{
    *pathCount = 0;
    if (NavMeshStatusFailed(m_Search.status) || m_Search.status == 0)
    {
        m_Search = PathSearchState{};
        return kNavMeshFailure;
    }
    if (m_Search.startRef == m_Search.endRef)
    {
        *pathCount = 1;
        return PathSearchDetails(m_Search.status) | kNavMeshSuccess;
    }
    if (m_Search.lastBestNode->id != m_Search.endRef)
        m_Search.status |= kNavMeshPartialResult;
    return ReversePathChain(m_Search.lastBestNode, pathCount);
}

NavMeshStatus NavMeshQuery::EndPathSearchFromCorridor(int* pathCount, const PolyRef* corridor, int corridorCount)
{
    *pathCount = 0;
    if (corridorCount <= 0)
        return kNavMeshFailure;
    if (NavMeshStatusFailed(m_Search.status) || m_Search.status == 0)
    {
        m_Search = PathSearchState{};
        return kNavMeshFailure;
    }
    if (m_Search.startRef == m_Search.endRef)
    {
        *pathCount = 1;
        return PathSearchDetails(m_Search.status) | kNavMeshSuccess;
    }
    // Walks the corridor from its far end and takes the first polygon the search has a node for,
    // so the path follows the corridor as far as the search got.
    for (int i = corridorCount - 1; i >= 0; --i)
        if (SearchNode* node = m_NodePool->FindNode(corridor[i]))
            return ReversePathChain(node, pathCount);
    return kNavMeshFailure;
}

NavMeshStatus NavMeshQuery::TakePath(PolyRef* path, int* pathCount, int maxPath)
{
    if (NavMeshStatusFailed(m_Search.status) || m_Search.status == 0)
    {
        m_Search = PathSearchState{};
        return kNavMeshFailure;
    }
    // Copied out because m_Search is reset before the return.
    NavMeshStatus details = PathSearchDetails(m_Search.status);
    int count = 0;
    if (m_Search.startRef == m_Search.endRef)
    {
        if (maxPath >= 1)
            path[count++] = m_Search.startRef;
    }
    else
    {
        // Set by ReversePathChain, so taking a path before ending the search fails here.
        if (!m_Search.firstPathNode)
            return kNavMeshFailure;
        for (const SearchNode* node = m_Search.firstPathNode; node && count < maxPath;
             node = m_NodePool->GetNodeAtIndex(node->Parent()))
        {
            path[count++] = node->id;
            if (count >= maxPath)
            {
                details |= kNavMeshBufferTooSmall;
                break;
            }
        }
    }
    m_Search = PathSearchState{};
    *pathCount = count;
    return details | kNavMeshSuccess;
}
