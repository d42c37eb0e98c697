// Questions about a NavMesh: points on polygons, the nearest polygon under a filter, portals, the
// sliced A* polygon path search, path corners and the local surface queries. One thread at a time
// per query object; it only reads the mesh.
#pragma once

#include "Modules/AI/NavMesh/NavMesh.h"

// By default all areas cost 1, all flag bits are accepted, and agentTypeID -1 matches surfaces of
// any agent type in QueryPolygons.
struct QueryFilter
{
    float areaCosts[32];
    uint32_t includeFlags = 0xFFFFFFFFu;
    int32_t agentTypeID = -1;

    QueryFilter()
    {
        for (float& cost : areaCosts)
            cost = 1.0f;
    }
    // One shared bit is enough. A polygon whose flags are 0 never passes, even with the default
    // mask.
    bool PassFilter(uint32_t flags) const { return (flags & includeFlags) != 0; }
};

// Pool entries are raw zero-filled memory reset field by field in GetNode, so a new field needs
// its reset added there; an initialiser in this struct would not run.
struct SearchNode
{
    // Parent index and state share one 32-bit word: the low 30 bits are the parent, the top two
    // the state. 0x40000005 is an open node whose parent index is 5.
    enum : uint32_t
    {
        kParentMask = 0x3FFFFFFFu,
        kOpen = 0x40000000u,
        kClosed = 0x80000000u,
    };
    Vector3f pos;
    float cost;
    float total;
    uint32_t parentAndState;
    PolyRef id;

    uint32_t Parent() const { return parentAndState & kParentMask; }
    // Replaces only the low 30 bits, so the open and closed bits survive a change of parent.
    void SetParent(uint32_t parent) { parentAndState = (parentAndState & ~kParentMask) | (parent & kParentMask); }
};

// Fixed-size hash table from polygon reference to search node. m_First holds the first node index
// of each bucket and m_Next, parallel to m_Nodes, links the rest of the chain. The pool owns three
// raw arrays, so copying is disabled to prevent a double free.
class SearchNodePool
{
public:
    static constexpr uint16_t kNullIndex = 0xFFFF;
    SearchNodePool(int maxNodes, int hashSize);
    ~SearchNodePool();
    SearchNodePool(const SearchNodePool&) = delete;
    SearchNodePool& operator=(const SearchNodePool&) = delete;

    // Has to be checked after construction: the lookups read the arrays without testing them for
    // null.
    bool IsValid() const { return m_Nodes && m_First && m_Next; }
    void Clear();
    SearchNode* GetNode(PolyRef id);
    SearchNode* FindNode(PolyRef id) const;
    // Indices are one-based so that 0 can mean no node, matching a zero Parent(). The first node
    // has index 1.
    uint32_t GetNodeIndex(const SearchNode* node) const { return node ? uint32_t(node - m_Nodes) + 1 : 0; }
    // The inverse of GetNodeIndex: index 5 is m_Nodes[4] and 0 gives null. There is no upper bound
    // check, so pass only indices that came from the same pool.
    SearchNode* GetNodeAtIndex(uint32_t index) const { return index ? &m_Nodes[index - 1] : nullptr; }
    int GetNodeCount() const { return m_NodeCount; }
    int GetMaxNodes() const { return m_MaxNodes; }

private:
    SearchNode* m_Nodes = nullptr;
    uint16_t* m_First = nullptr;
    uint16_t* m_Next = nullptr;
    int m_MaxNodes;
    int m_HashSize;
    int m_NodeCount = 0;
};

// Binary min-heap ordered by SearchNode::total. It owns the pointer array but not the nodes, which
// must outlive their stay in the heap. Changing the total of a queued node breaks the order until
// Modify is called.
class SearchNodeQueue
{
public:
    explicit SearchNodeQueue(int capacity);
    ~SearchNodeQueue();
    SearchNodeQueue(const SearchNodeQueue&) = delete;
    SearchNodeQueue& operator=(const SearchNodeQueue&) = delete;

    bool IsValid() const { return m_Heap != nullptr; }
    void Clear() { m_Size = 0; }
    bool Empty() const { return m_Size == 0; }
    void Push(SearchNode* node);
    SearchNode* Pop();
    void Modify(SearchNode* node);

private:
    void BubbleUp(int i, SearchNode* node);
    void TrickleDown(int i, SearchNode* node);
    SearchNode** m_Heap;
    int m_Capacity;
    int m_Size = 0;
};

struct NavMeshRayHit
{
    float t;
    Vector3f normal;
    float pathCost;
    PolyRef lastPoly;
    PolyRef blockingPoly;
};

// Each value is a separate bit, so one byte can carry several of them for the same corner.
enum : uint8_t
{
    kCornerStart = 1,
    kCornerEnd = 2,
    kCornerOffMeshConnection = 4,
};

struct SegmentInterval
{
    PolyRef ref;
    int16_t tmin;
    int16_t tmax;
};

int InsertSegmentInterval(SegmentInterval* intervals, int count, int16_t tmin, int16_t tmax, PolyRef ref);
void ProjectPolygonOnAxis(const Vector3f& axis, const Vector3f* verts, int count, float& rmin, float& rmax);

// Cost per unit of length of a valid reference.
float GetTraversalCost(const NavMesh& mesh, const QueryFilter& filter, PolyRef ref);

// Owns its node pools and open list but only borrows the mesh, which must therefore stay alive
// while queries run.
class NavMeshQuery
{
public:
    NavMeshQuery(const NavMesh* mesh, int maxNodes);
    ~NavMeshQuery();
    NavMeshQuery(const NavMeshQuery&) = delete;
    NavMeshQuery& operator=(const NavMeshQuery&) = delete;

    // The constructor calls this and cannot return its status, so call it directly when the
    // outcome matters.
    NavMeshStatus InitPools(const NavMesh* mesh, int maxNodes);
    const NavMesh* GetNavMesh() const { return m_Mesh; }
    // Null when the query was set up with maxNodes of zero or less. InitPools destroys the pool,
    // so do not hold the pointer across a call.
    const SearchNodePool* GetNodePool() const { return m_NodePool; }

    // Points on polygons (world positions unless named otherwise).
    NavMeshStatus ClosestPointOnPoly(PolyRef ref, const Vector3f& pos, Vector3f* closest) const;
    NavMeshStatus ClosestPointOnPolyXZ(PolyRef ref, const Vector3f& pos, Vector3f* closest) const;
    NavMeshStatus GetPolyHeight(PolyRef ref, const Vector3f& surfacePos, float* height) const;
    NavMeshStatus ProjectToPoly(Vector3f* projected, PolyRef ref, const Vector3f& pos) const;
    NavMeshStatus GetPolyUpAxis(PolyRef ref, Vector3f* up) const;
    void FindNearestPoly(const Vector3f& center, const Vector3f& extents, const QueryFilter& filter,
        PolyRef* nearestRef, Vector3f* nearestPt) const;
    NavMeshStatus GetPortal(PolyRef from, PolyRef to, Vector3f* left, Vector3f* right) const;

    // The sliced path search.
    NavMeshStatus BeginPathSearch(PolyRef startRef, PolyRef endRef, const Vector3f& startPos, const Vector3f& endPos,
        const QueryFilter* filter);
    NavMeshStatus ContinuePathSearch(int maxIterations, int* doneIterations);
    NavMeshStatus EndPathSearch(int* pathCount);
    NavMeshStatus EndPathSearchFromCorridor(int* pathCount, const PolyRef* corridor, int corridorCount);
    NavMeshStatus TakePath(PolyRef* path, int* pathCount, int maxPath);

    // Corners of a polygon path.
    NavMeshStatus BuildCorners(const Vector3f& startPos, const Vector3f& endPos, const PolyRef* path, int pathCount,
        Vector3f* points, uint8_t* flags, PolyRef* refs, int* count, int capacity) const;
    int AppendLinkCrossings(int fromIndex, int toIndex, const PolyRef* path, int count, const Vector3f& target,
        Vector3f* points, uint8_t* flags, PolyRef* refs, int capacity) const;

    // Local surface queries (the small node pool).
    NavMeshStatus SlideAlongSurface(PolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
        const QueryFilter& filter, Vector3f* resultPos, PolyRef* visited, int* visitedCount, int maxVisited);
    // Being const, this overload takes the node pool it may write to from the caller instead of
    // using a member.
    NavMeshStatus SlideAlongSurface(PolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
        const QueryFilter& filter, Vector3f* resultPos, PolyRef* visited, int* visitedCount, int maxVisited,
        SearchNodePool& pool) const;
    NavMeshStatus TraceRay(PolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
        const QueryFilter& filter, NavMeshRayHit* hit, PolyRef* visited, int* visitedCount, int maxVisited) const;
    NavMeshStatus CollectLocalPolygons(PolyRef startRef, const Vector3f& center, float radius,
        const QueryFilter& filter, PolyRef* refs, PolyRef* parents, int* count, int maxCount);
    NavMeshStatus CollectWallSegments(PolyRef ref, const QueryFilter& filter, float* segments, PolyRef* segmentRefs,
        int* count, int maxSegments) const;

private:
    // Keeps the search between sliced calls. The node pointers and the filter are plain pointers
    // that own nothing.
    struct PathSearchState
    {
        NavMeshStatus status = 0;
        SearchNode* lastBestNode = nullptr;
        SearchNode* firstPathNode = nullptr;
        float lastBestNodeCost = 0.0f;
        PolyRef startRef = 0;
        PolyRef endRef = 0;
        Vector3f startPos = Vector3f::zero;
        Vector3f endPos = Vector3f::zero;
        const QueryFilter* filter = nullptr;
    };

    void ExpandSearchLink(SearchNode* best, PolyRef parentRef, PolyRef neighbour);
    NavMeshStatus ReversePathChain(SearchNode* from, int* pathCount);
    void FreePools();

    const NavMesh* m_Mesh = nullptr;
    PathSearchState m_Search;
    QueryFilter m_DefaultFilter;
    // Fixed at 64 nodes in 32 buckets and created whatever maxNodes is.
    SearchNodePool* m_TinyNodePool = nullptr;
    // This pool and m_OpenList are built as a pair from maxNodes and stay null when it is not
    // positive.
    SearchNodePool* m_NodePool = nullptr;
    SearchNodeQueue* m_OpenList = nullptr;
};
