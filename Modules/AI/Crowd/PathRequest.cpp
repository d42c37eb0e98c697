/*
 * Runs one path search at a time in slices. Request files the job and hands out an ID, Update
 * begins the search, spends iterations on it over as many calls as it takes and stores the path,
 * and GetResult copies the path out and frees the place for the next request. m_RequestID is 0
 * while the place is free, and m_Status tells Update which stage comes next, with 0 for a search
 * not yet begun. Init has to succeed first, since Update does nothing without m_Query.
 */
#include "Modules/AI/Crowd/PathRequest.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"

PathRequest::~PathRequest()
{
    if (m_Query)
        LUDEX_DELETE(m_Query, kMemAI);
    PathQueryInfoFree(m_QueryInfo);
}

bool PathRequest::Init(int chunkSize, int maxNodes, const NavMesh* mesh)
{
    (void)chunkSize;
    if (m_Query)
        LUDEX_DELETE(m_Query, kMemAI);
    m_Query = nullptr;
    m_Result.clear();
    m_Query = LUDEX_NEW(NavMeshQuery, kMemAI)(mesh, maxNodes);
    if (!m_Query->GetNodePool())
    {
        LUDEX_DELETE(m_Query, kMemAI);
        m_Query = nullptr;
        return false;
    }
    m_ChunkSize = 32;
    m_RequestID = 0;
    m_Result.resize(32);
    return true;
}

uint32_t PathRequest::Request(PolyRef startPoly, PolyRef endPoly, const Vector3f& startPoint, const Vector3f& endPoint,
    const QueryFilter& filter, bool record)
{
    if (m_RequestID != 0)
        return 0;
    m_RequestID = m_NextRequestID;
    // The ID after 0xFFFFFFFF is 1, because 0 means that no request is held.
    m_NextRequestID = m_NextRequestID == 0xFFFFFFFFu ? 1 : m_NextRequestID + 1;
    m_StartPoly = startPoly;
    m_EndPoly = endPoly;
    m_StartPoint = startPoint;
    m_EndPoint = endPoint;
    m_Filter = filter;
    m_Status = 0;
    m_ResultCount = 0;
    m_Uncollected = 0;
    m_Record = record;
    PathQueryInfoFree(m_QueryInfo);
    return m_RequestID;
}

void PathRequest::Update(int maxIterations, int* usedIterations)
{
    *usedIterations = 0;
    if (m_RequestID == 0 || !m_Query)
        return;
    if (NavMeshStatusSucceed(m_Status) || NavMeshStatusFailed(m_Status))
    {
        // A finished result nobody collects is dropped by the third update that finds it.
        if (++m_Uncollected >= 3)
            Clear();
        return;
    }
    if (m_Status == 0)
    {
        m_Status = m_Query->BeginPathSearch(m_StartPoly, m_EndPoly, m_StartPoint, m_EndPoint, &m_Filter);
        m_Stamp = m_Query->GetNavMesh() ? m_Query->GetNavMesh()->GetOffMeshTimestamp() : 0;
    }
    if (NavMeshStatusInProgress(m_Status))
        m_Status = m_Query->ContinuePathSearch(std::max(maxIterations, 0), usedIterations);
    if (!NavMeshStatusSucceed(m_Status))
        return;
    int found = 0;
    const NavMeshStatus end = m_Query->EndPathSearch(&found);
    // The buffer grows in whole chunks: 33 polygons need (33 + 31) / 32 = 2 chunks, or 64 places.
    if (int(m_Result.size()) < found)
        m_Result.resize(size_t((found + m_ChunkSize - 1) / m_ChunkSize) * size_t(m_ChunkSize));
    int count = 0;
    const NavMeshStatus take = NavMeshStatusSucceed(end)
        ? m_Query->TakePath(m_Result.data(), &count, int(m_Result.size()))
        : end;
    m_ResultCount = count;
    // The status of the last step decides success or failure, while the detail bits of the search,
    // such as running out of nodes, are kept for GetResult.
    m_Status = (m_Status & kNavMeshStatusDetailMask) | take;
    if (m_Record)
        PathQueryInfoRecord(m_QueryInfo, m_StartPoly, m_EndPoly, m_StartPoint, m_EndPoint, *m_Query);
}

NavMeshStatus PathRequest::GetResult(uint32_t requestID, PolyRef* buffer, int* count, Vector3f* endPoint,
    int32_t* stamp, PathQueryInfoSlot* record, int capacity)
{
    if (requestID == 0 || requestID != m_RequestID)
        return kNavMeshFailure;
    const NavMeshStatus status = m_Status;
    // Clear resets only the ID and the status, so the path, its count and the end point can still
    // be read below; the status had to be saved first.
    Clear();
    const int n = std::min(m_ResultCount, std::max(capacity, 0));
    std::copy(m_Result.begin(), m_Result.begin() + n, buffer);
    *count = n;
    *endPoint = m_EndPoint;
    *stamp = NavMeshStatusDetail(status, kNavMeshOutOfNodes) ? 0 : m_Stamp;
    if (record)
    {
        PathQueryInfoCopy(*record, m_QueryInfo);
        PathQueryInfoFree(m_QueryInfo);
    }
    return kNavMeshSuccess | (status & kNavMeshStatusDetailMask);
}
