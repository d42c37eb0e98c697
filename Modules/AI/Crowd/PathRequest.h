// The one sliced path search that serves the crowd's queue of path requests, a budget of
// iterations at a time, with its own node pool so that it can pause between steps.
#pragma once

#include "Modules/AI/Crowd/PathQueryInfo.h"

class PathRequest
{
public:
    PathRequest() = default;
    ~PathRequest();
    PathRequest(const PathRequest&) = delete;
    PathRequest& operator=(const PathRequest&) = delete;

    bool Init(int chunkSize, int maxNodes, const NavMesh* mesh);
    uint32_t Request(PolyRef startPoly, PolyRef endPoly, const Vector3f& startPoint, const Vector3f& endPoint,
        const QueryFilter& filter, bool record);
    void Update(int maxIterations, int* usedIterations);
    NavMeshStatus GetResult(uint32_t requestID, PolyRef* buffer, int* count, Vector3f* endPoint, int32_t* stamp,
        PathQueryInfoSlot* record, int capacity);
    // Forgets the request in flight (ID and status 0).
    void Clear()
    {
        m_RequestID = 0;
        m_Status = 0;
    }

    uint32_t GetRequestID() const { return m_RequestID; }
    NavMeshStatus GetStatus() const { return m_Status; }
    int GetResultCount() const { return m_ResultCount; }
    void ClearStamp() { m_Stamp = 0; }
    const NavMeshQuery* GetQuery() const { return m_Query; }

private:
    uint32_t m_RequestID = 0;
    Vector3f m_StartPoint = Vector3f::zero;
    Vector3f m_EndPoint = Vector3f::zero;
    PolyRef m_StartPoly = 0;
    PolyRef m_EndPoly = 0;
    NavMeshVector<PolyRef> m_Result;
    int32_t m_ResultCount = 0;
    NavMeshStatus m_Status = 0;
    int32_t m_Uncollected = 0;
    int32_t m_Stamp = 0;
    QueryFilter m_Filter;
    bool m_Record = false;
    PathQueryInfoSlot m_QueryInfo = nullptr;
    uint32_t m_NextRequestID = 1;
    int32_t m_ChunkSize = 32;
    NavMeshQuery* m_Query = nullptr;
};
