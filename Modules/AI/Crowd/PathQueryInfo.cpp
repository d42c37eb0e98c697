/*
 * Keeps a heap-allocated snapshot of a path search in a slot that owns it: the end points, plus
 * the nodes the search touched as a tree of positions and parent indices. Recording and copying
 * both free what the slot held before.
 */
#include "Modules/AI/Crowd/PathQueryInfo.h"

#include "Runtime/Allocator/MemoryMacros.h"

void PathQueryInfoFree(PathQueryInfoSlot& slot)
{
    if (slot)
        LUDEX_DELETE(slot, kMemAI);
    // Clearing the slot makes a second call harmless.
    slot = nullptr;
}

void PathQueryInfoCopy(PathQueryInfoSlot& destination, const PathQueryInfoSlot& source)
{
    PathQueryInfoFree(destination);
    if (!source)
        return;
    destination = LUDEX_NEW(PathQueryInfo, kMemAI)(*source);
}

void PathQueryInfoRecord(PathQueryInfoSlot& slot, PolyRef startPoly, PolyRef endPoly, const Vector3f& startPoint,
    const Vector3f& endPoint, const NavMeshQuery& query)
{
    // Read before the old snapshot is freed, so that the agent's handle carries over to the new
    // one.
    const CrowdHandle agent = slot ? slot->agent : 0;
    PathQueryInfoFree(slot);
    slot = LUDEX_NEW(PathQueryInfo, kMemAI)();
    slot->agent = agent;
    slot->startPoly = startPoly;
    slot->endPoly = endPoly;
    slot->startPoint = startPoint;
    slot->endPoint = endPoint;
    const SearchNodePool* pool = query.GetNodePool();
    if (!pool)
        return;
    // Kept nodes get consecutive indices; a parent not kept becomes -1.
    NavMeshVector<int32_t> keptIndex(size_t(pool->GetNodeCount()) + 1, -1);
    // Pool indices start at 1, and a parent of 0 means none. Numbering needs its own pass because
    // a node's parent can have a higher index than the node.
    for (int i = 1; i <= pool->GetNodeCount(); ++i)
    {
        const SearchNode* node = pool->GetNodeAtIndex(uint32_t(i));
        if (node->parentAndState & (SearchNode::kOpen | SearchNode::kClosed))
        {
            keptIndex[size_t(i)] = int32_t(slot->positions.size());
            slot->positions.push_back(node->pos);
        }
    }
    for (int i = 1; i <= pool->GetNodeCount(); ++i)
    {
        const SearchNode* node = pool->GetNodeAtIndex(uint32_t(i));
        if (!(node->parentAndState & (SearchNode::kOpen | SearchNode::kClosed)))
            continue;
        const uint32_t parent = node->Parent();
        slot->parents.push_back(parent && parent <= uint32_t(pool->GetNodeCount()) ? keptIndex[parent] : -1);
    }
    slot->nodeCount = int32_t(slot->positions.size());
}
