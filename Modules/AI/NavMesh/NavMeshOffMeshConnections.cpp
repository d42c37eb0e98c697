// Off-mesh connections: records in world space, linked to the ground polygons at their two ends.
#include <algorithm>
#include <cmath>

#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMesh/NavMeshGeometry.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    const char* const kOffMeshSource = "Modules/AI/NavMesh/NavMesh";
    // Turns a link's byte range back into a 0 to 1 fraction. The constant is 1/255 rounded up, so
    // code that uses it caps the upper end at 1.
    constexpr float kOffMeshLinkByte = 0.003921569f;

    // Handed to the pool's Alloc. Salt starts at 1 because 0 is a value NextOffMeshSalt never
    // yields.
    void InitOffMeshConnectionElement(OffMeshConnection& connection)
    {
        connection.salt = 1;
        connection.bounds = MinMaxAABB();
    }

    // Keeps the salt within 16 bits and skips 0 on wrap-around: 0xFFFF + 1 is masked to 0 and
    // becomes 1.
    uint32_t NextOffMeshSalt(uint32_t salt)
    {
        salt = (salt + 1) & 0xFFFF;
        return salt == 0 ? 1 : salt;
    }

    // axisX is stored unnormalised, as the cross product of up and the link direction, so it
    // shrinks when the two are nearly parallel. Such a link has no usable side direction; the zero
    // vector returned then makes a wide end collapse to a point instead of dividing by almost
    // nothing.
    Vector3f OffMeshSideAxis(const OffMeshConnection& connection)
    {
        const float length = Magnitude(connection.axisX);
        return length > 1e-5f ? connection.axisX / length : Vector3f::zero;
    }

    // Connections share one reserved tile index, so the polygon index of the ref is simply the
    // slot in m_OffMeshConnections.
    PolyRef OffMeshRefOf(uint32_t salt, uint32_t index)
    {
        return EncodePolyRef(salt, kOffMeshTileIndex, kPolyTypeOffMeshConnection, index);
    }
}

// Called after a connection is added, removed or given a new cost or flags.
// ConnectOffMeshConnection and RemoveOffMeshLinksToTile, which only change links, do not call it
// themselves.
void NavMesh::BumpOffMeshTimestamp()
{
    m_OffMeshTimestamp = NextOffMeshTimestamp(m_OffMeshTimestamp);
}

// Resolves a ref in three steps: its type, the slot range, then the salt. The salt test rejects
// refs to a removed connection even when its slot is in use again, because RemoveOffMeshConnection
// moves the salt on.
const OffMeshConnection* NavMesh::GetOffMeshConnection(PolyRef ref) const
{
    if (!IsOffMeshRef(ref))
        return nullptr;
    const uint32_t index = DecodePolyRefIndex(ref);
    if (index >= m_OffMeshConnections.Capacity())
        return nullptr;
    const OffMeshConnection& connection = m_OffMeshConnections[index];
    return connection.salt == DecodePolyRefSalt(ref) ? &connection : nullptr;
}

// The writable counterpart of GetOffMeshConnection. It waits on the fences before the lookup, so a
// caller may write to the record straight away; still returns null for a stale ref.
OffMeshConnection* NavMesh::GetOffMeshConnectionForChange(PolyRef ref)
{
    WaitForPendingFences();
    return const_cast<OffMeshConnection*>(GetOffMeshConnection(ref));
}

// The live connections form a singly linked list of slot indices, newest first. Slot 0 is a real
// entry and a negative index ends the list, hence the >= 0 tests.
const OffMeshConnection* NavMesh::GetFirstOffMeshConnection() const
{
    return m_FirstOffMeshConnection >= 0 ? &m_OffMeshConnections[uint32_t(m_FirstOffMeshConnection)] : nullptr;
}

const OffMeshConnection* NavMesh::GetNextOffMeshConnection(const OffMeshConnection* connection) const
{
    return connection && connection->next >= 0 ? &m_OffMeshConnections[uint32_t(connection->next)] : nullptr;
}

// A NaN or infinity here would spread into the axes, the bounds and the ground queries. Zero or
// negative width is accepted and means a link between two points.
bool IsOffMeshConnectionPlaceable(const OffMeshConnectionParams& params)
{
    return IsFinite(params.startPos) && IsFinite(params.endPos) && IsFinite(params.up) && std::isfinite(params.width);
}

// Stores the record, derives its axes and bounds, then links both ends to the ground. A connection
// whose ends find no polygon is still kept and gets a valid ref; 0 comes back only for non-finite
// input or when no slot is available.
PolyRef NavMesh::AddOffMeshConnection(const OffMeshConnectionParams& params, float snapRadius, float snapHeight)
{
    if (!IsOffMeshConnectionPlaceable(params))
    {
        LUDEX_LOG_AT(kLogModeError, kOffMeshSource, __LINE__,
            "Failed to add OffMeshLink: its end points, up direction or width are not finite.");
        return 0;
    }
    WaitForPendingFences();
    const int32_t index = m_OffMeshConnections.Alloc(InitOffMeshConnectionElement);
    // The pool itself may hand out a slot beyond the limit, so such a slot is given back before
    // failing. The highest index allowed is kMaxOffMeshConnections - 1.
    if (index < 0 || index > int32_t(kMaxOffMeshConnections) - 1)
    {
        if (index >= 0)
            m_OffMeshConnections.Release(index);
        LUDEX_LOG_AT(kLogModeError, kOffMeshSource, __LINE__,
            "Failed to allocate OffMeshLink. Exceeding maximum count of %d.", int(kMaxOffMeshConnections));
        return 0;
    }
    OffMeshConnection& c = m_OffMeshConnections[uint32_t(index)];
    // The salt must survive the reset below. It was advanced when the slot was last freed, and
    // losing it could make old refs match the new connection.
    const uint32_t salt = c.salt;
    c = OffMeshConnection{};
    c.salt = salt;
    c.next = m_FirstOffMeshConnection;
    m_FirstOffMeshConnection = index;

    c.endPoints[0].pos = params.startPos;
    c.endPoints[1].pos = params.endPos;
    const Vector3f delta = params.endPos - params.startPos;
    const float length = Magnitude(delta);
    // Coinciding ends have no direction; the z axis stands in so that nothing is divided by a
    // length near zero.
    const Vector3f d = length < 1e-5f ? Vector3f::zAxis : delta / length;
    c.axisY = params.up;
    // With up (0,1,0) and d (0,0,1), axisX is (1,0,0) and axisZ is (0,0,1). For a link running
    // straight along up, both come out as zero.
    c.axisX = Cross(params.up, d);
    c.axisZ = Cross(c.axisX, params.up);
    c.width = params.width;
    c.costModifier = params.costModifier;
    c.linkDirection = params.linkDirection;
    c.flags = params.flags;
    c.area = params.area;
    c.linkType = params.linkType;
    c.userID = params.userID;
    c.agentTypeID = params.agentTypeID;
    c.bounds = MinMaxAABB();
    if (c.width > 0.0f)
    {
        // Half the width goes to each side: a width of 2 at (0,0,0) heading along +z gives corners
        // at x = 1 and x = -1.
        const Vector3f n = OffMeshSideAxis(c) * (c.width * 0.5f);
        c.bounds.Encapsulate(params.startPos + n);
        c.bounds.Encapsulate(params.startPos - n);
        c.bounds.Encapsulate(params.endPos + n);
        c.bounds.Encapsulate(params.endPos - n);
    }
    else
    {
        c.bounds.Encapsulate(params.startPos);
        c.bounds.Encapsulate(params.endPos);
    }
    // The list has to be empty before connecting, because the wide path first frees whatever hangs
    // from firstLink.
    c.firstLink = -1;
    ConnectOffMeshConnection(uint32_t(index), snapRadius, snapHeight);
    BumpOffMeshTimestamp();
    return OffMeshRefOf(salt, uint32_t(index));
}

// Links one end and one polygon in both directions. The link from connection to polygon goes into
// the connection's list; the one from polygon to connection goes into the tile's list and is what
// lets a search step onto the connection.
void NavMesh::AddOffMeshLinkPair(OffMeshConnection& connection, PolyRef connectionRef, int end, PolyRef polyRef,
    uint8_t bmin, uint8_t bmax)
{
    const int32_t index = AllocLink();
    if (index >= 0)
    {
        NavMeshLink& link = m_Links[uint32_t(index)];
        link.ref = polyRef;
        // The end number is kept in edge. The end point queries read it to learn where the agent
        // enters, and RemoveOffMeshLinksToTile to learn which end lost its ground.
        link.edge = uint8_t(end);
        link.side = kNavMeshLinkInternal;
        link.bmin = bmin;
        link.bmax = bmax;
        link.next = connection.firstLink;
        connection.firstLink = index;
    }
    // Bit 0 of linkDirection allows entry at end 1. Without it the polygon there gets no link
    // back, so the connection can be left at end 1 but not entered; end 0 can be entered either
    // way.
    if (end == 1 && !(connection.linkDirection & 1))
        return;
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(GetTileAndPolyByRef(polyRef, &tile, &poly)) || !tile->polyLinks)
        return;
    const int32_t back = AllocLink();
    if (back < 0)
        return;
    NavMeshLink& link = m_Links[uint32_t(back)];
    link.ref = connectionRef;
    link.edge = uint8_t(end);
    link.side = kNavMeshLinkInternal;
    link.bmin = bmin;
    link.bmax = bmax;
    // A reference into the tile's per-polygon array of list heads, so assigning to it puts the new
    // link in front of the polygon's other links.
    int32_t& head = tile->polyLinks[DecodePolyRefIndex(polyRef)];
    link.next = head;
    head = back;
}

// Spreads each end into a segment as long as the connection is wide and links it to the polygons
// that segment overlaps, at most 32 per end. Each link records the part of the segment its polygon
// covers.
void NavMesh::ConnectWideOffMeshEnds(OffMeshConnection& connection, float snapHeight)
{
    // Pointer arithmetic recovers the slot, so the argument must be an element of
    // m_OffMeshConnections and never a copy.
    const uint32_t index = uint32_t(&connection - &m_OffMeshConnections[0]);
    const PolyRef connectionRef = OffMeshRefOf(connection.salt, index);
    for (int end = 0; end < 2; ++end)
    {
        OffMeshLinkEndPoint& point = connection.endPoints[end];
        Vector3f n = OffMeshSideAxis(connection);
        // Flipping the axis makes the two segments run in opposite directions. With width 2 and
        // side axis +x around x = 0, end 0 runs from x = -1 to 1 and end 1 from 1 to -1.
        // GetOffMeshConnectionTraversePoints relies on this.
        if (end == 1)
            n = -n;
        point.mapPosition[0] = point.pos - n * (connection.width * 0.5f);
        point.mapPosition[1] = point.pos + n * (connection.width * 0.5f);
        PolyRef refs[32];
        float ranges[64];
        int count = 0;
        FindPolygonsOverlappingSegment(connection.agentTypeID, point.mapPosition[0], point.mapPosition[1], snapHeight,
            refs, ranges, &count, 32);
        for (int i = 0; i < count; ++i)
        {
            if (IsOffMeshRef(refs[i]) || !IsValidPolyRef(refs[i]))
                continue;
            // A wide end may lie over several polygons and this field keeps just the last, so the
            // links are the full record of what the end touches.
            point.tileRef = refs[i];
            // Fractions are truncated to bytes: 0.25 to 0.5 is stored as 63 to 127. A sliver such
            // as 0.5 to 0.501 gives 127 twice and is dropped by the test below.
            const uint8_t bmin = uint8_t(ranges[2 * i] * 255.0f);
            const uint8_t bmax = uint8_t(ranges[2 * i + 1] * 255.0f);
            if (bmin >= bmax)
                continue;
            AddOffMeshLinkPair(connection, connectionRef, end, refs[i], bmin, bmax);
        }
    }
}

// Can be called again after the ground changes. A wide connection is rebuilt from scratch, while a
// zero-width one only looks for ground at ends that have none.
void NavMesh::ConnectOffMeshConnection(uint32_t index, float snapRadius, float snapHeight)
{
    WaitForPendingFences();
    if (index >= m_OffMeshConnections.Capacity())
        return;
    OffMeshConnection& connection = m_OffMeshConnections[index];
    if (connection.width > 0.0f)
    {
        // The wide search finds all overlapped polygons again, so links left from an earlier call
        // would end up duplicated.
        UnconnectOffMeshConnection(index);
        ConnectWideOffMeshEnds(connection, snapHeight);
        return;
    }
    const PolyRef connectionRef = OffMeshRefOf(connection.salt, index);
    const Vector3f extents(snapRadius, snapHeight, snapRadius);
    for (int end = 0; end < 2; ++end)
    {
        OffMeshLinkEndPoint& point = connection.endPoints[end];
        // An end that already has its polygon is left alone, which keeps repeated calls from
        // adding a second pair of links.
        if (point.tileRef != 0)
            continue;
        Vector3f nearest;
        const PolyRef ref = FindNearestPoly(connection.agentTypeID, point.pos, extents, &nearest);
        if (ref == 0 || IsOffMeshRef(ref) || !IsValidPolyRef(ref))
            continue;
        // The query box reaches further at its corners than the radius does. With snapRadius 1, a
        // point at dx = dz = 0.9 lies inside the box, but 1.62 > 1 rejects it.
        const float dx = nearest.x - point.pos.x, dz = nearest.z - point.pos.z;
        if (dx * dx + dz * dz > snapRadius * snapRadius || std::fabs(nearest.y - point.pos.y) > snapHeight)
            continue;
        point.mapPosition[0] = nearest;
        point.mapPosition[1] = nearest;
        point.tileRef = ref;
        AddOffMeshLinkPair(connection, connectionRef, end, ref, 0, 0);
    }
}

// Frees the connection's own links and, through RemoveLinkBetween, the matching ones held by the
// polygons. The tileRef of either end is not touched.
void NavMesh::UnconnectOffMeshConnection(uint32_t index)
{
    WaitForPendingFences();
    if (index >= m_OffMeshConnections.Capacity())
        return;
    OffMeshConnection& connection = m_OffMeshConnections[index];
    const PolyRef connectionRef = OffMeshRefOf(connection.salt, index);
    int32_t link = connection.firstLink;
    connection.firstLink = -1;
    while (link >= 0)
    {
        // Read before FreeLink, since the link's contents cannot be relied on once it is freed.
        const int32_t next = m_Links[uint32_t(link)].next;
        RemoveLinkBetween(m_Links[uint32_t(link)].ref, connectionRef);
        FreeLink(link);
        link = next;
    }
}

// Drops the links into one tile and leaves those into other tiles. Links are matched by tile index
// and salt, so this has to run while the tile still carries the salt its refs were made with. The
// tile must be an element of m_Tiles.
void NavMesh::RemoveOffMeshLinksToTile(const NavMeshTile& tile)
{
    const uint32_t tileIndex = uint32_t(&tile - &m_Tiles[0]);
    for (int32_t c = m_FirstOffMeshConnection; c >= 0; c = m_OffMeshConnections[uint32_t(c)].next)
    {
        OffMeshConnection& connection = m_OffMeshConnections[uint32_t(c)];
        // Links, not the ends' polygons, decide: a wide end over two tiles is cleared by the first
        // tile to go and still holds its links into the second.
        if (connection.firstLink < 0)
            continue;
        const PolyRef connectionRef = OffMeshRefOf(connection.salt, uint32_t(c));
        // cursor points at the index that leads to the current link, either firstLink or the
        // previous link's next. Removing a link is then a single write with no special case for
        // the head, and the cursor stays put to examine the successor.
        for (int32_t* cursor = &connection.firstLink; *cursor >= 0;)
        {
            NavMeshLink& link = m_Links[uint32_t(*cursor)];
            if (IsOffMeshRef(link.ref) || DecodePolyRefTile(link.ref) != tileIndex ||
                DecodePolyRefSalt(link.ref) != tile.salt)
            {
                cursor = &link.next;
                continue;
            }
            const int32_t index = *cursor;
            *cursor = link.next;
            // Clearing tileRef lets ConnectOffMeshConnection search for ground at this end again.
            if (link.edge < 2)
                connection.endPoints[link.edge].tileRef = 0;
            RemoveLinkBetween(link.ref, connectionRef);
            FreeLink(index);
        }
    }
}

NavMeshStatus NavMesh::RemoveOffMeshConnection(PolyRef ref)
{
    if (!GetOffMeshConnection(ref))
        return kNavMeshFailure | kNavMeshInvalidParam;
    WaitForPendingFences();
    const uint32_t index = DecodePolyRefIndex(ref);
    // Must come before the salt changes: it rebuilds the connection's ref from the current salt to
    // find the links that polygons hold to it.
    UnconnectOffMeshConnection(index);
    OffMeshConnection& connection = m_OffMeshConnections[index];
    // The list has no back pointers, so unless the connection is the head, its predecessor is
    // found by walking from the start.
    if (m_FirstOffMeshConnection == int32_t(index))
        m_FirstOffMeshConnection = connection.next;
    else
        for (int32_t c = m_FirstOffMeshConnection; c >= 0; c = m_OffMeshConnections[uint32_t(c)].next)
            if (m_OffMeshConnections[uint32_t(c)].next == int32_t(index))
            {
                m_OffMeshConnections[uint32_t(c)].next = connection.next;
                break;
            }
    // From here on, refs to the removed connection fail the salt test in GetOffMeshConnection.
    connection.salt = NextOffMeshSalt(connection.salt);
    m_OffMeshConnections.Release(int32_t(index));
    BumpOffMeshTimestamp();
    return kNavMeshSuccess;
}

// The link to previousRef tells at which end the agent enters. If its edge is 1, the start is
// endPoints[1] and the end is endPoints[0]. The outputs stay unwritten on failure.
NavMeshStatus NavMesh::GetOffMeshConnectionEndPoints(PolyRef previousRef, PolyRef connectionRef, Vector3f* startPos,
    Vector3f* endPos) const
{
    const OffMeshConnection* connection = GetOffMeshConnection(connectionRef);
    if (!connection)
        return kNavMeshFailure | kNavMeshInvalidParam;
    for (const NavMeshLink* link = GetLink(connection->firstLink); link; link = GetLink(link->next))
    {
        if (link->ref != previousRef)
            continue;
        if (link->edge > 1)
            return kNavMeshFailure;
        *startPos = connection->endPoints[link->edge].pos;
        *endPos = connection->endPoints[1 - link->edge].pos;
        return kNavMeshSuccess;
    }
    return kNavMeshFailure;
}

// Both polygons must be linked to the connection. On a wide one, the agent's position is projected
// onto the entry segment and carried over to the same side of the exit segment, so agents crossing
// side by side keep their spacing where the clamps allow.
NavMeshStatus NavMesh::GetOffMeshConnectionTraversePoints(PolyRef previousRef, PolyRef connectionRef, PolyRef nextRef,
    const Vector3f& agentPosition, Vector3f* startPos, Vector3f* endPos) const
{
    const OffMeshConnection* connection = GetOffMeshConnection(connectionRef);
    if (!connection)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshLink* entry = nullptr;
    const NavMeshLink* exit = nullptr;
    for (const NavMeshLink* link = GetLink(connection->firstLink); link; link = GetLink(link->next))
    {
        if (!entry && link->ref == previousRef)
            entry = link;
        if (!exit && link->ref == nextRef)
            exit = link;
    }
    if (!entry || !exit)
        return kNavMeshFailure;
    if (connection->width <= 0.0f)
        return GetOffMeshConnectionEndPoints(previousRef, connectionRef, startPos, endPos);
    if (entry->edge > 1)
        return kNavMeshFailure;
    const OffMeshLinkEndPoint& in = connection->endPoints[entry->edge];
    const OffMeshLinkEndPoint& out = connection->endPoints[1 - entry->edge];
    float t;
    DistancePtSegSqr2D(agentPosition, in.mapPosition[0], in.mapPosition[1], t);
    // Keeps the point on the part of the segment that the polygon covers. For a link with bytes 63
    // to 127, t = 0.9 is pulled back to about 0.498.
    const float u = std::clamp(t, entry->bmin * kOffMeshLinkByte, std::min(entry->bmax * kOffMeshLinkByte, 1.0f));
    // 1 - t, because the end segments run in opposite directions. With entry from x = -1 to 1 and
    // exit from 1 to -1, t = 0.25 is x = -0.5 on entry, and 0.75 on exit is x = -0.5 as well.
    const float w = std::clamp(1.0f - t, exit->bmin * kOffMeshLinkByte, std::min(exit->bmax * kOffMeshLinkByte, 1.0f));
    *startPos = in.mapPosition[0] + (in.mapPosition[1] - in.mapPosition[0]) * u;
    *endPos = out.mapPosition[0] + (out.mapPosition[1] - out.mapPosition[0]) * w;
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::SetOffMeshConnectionCostModifier(PolyRef ref, float cost)
{
    OffMeshConnection* connection = GetOffMeshConnectionForChange(ref);
    if (!connection)
        return kNavMeshFailure | kNavMeshInvalidParam;
    // Every negative cost is stored as -1, and so is NaN, since its comparison with 0 is false.
    connection->costModifier = cost >= 0.0f ? cost : -1.0f;
    BumpOffMeshTimestamp();
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::SetOffMeshConnectionFlags(PolyRef ref, uint32_t flags)
{
    OffMeshConnection* connection = GetOffMeshConnectionForChange(ref);
    if (!connection)
        return kNavMeshFailure | kNavMeshInvalidParam;
    // Replaces the whole set of flags; bits the caller wants to keep have to be passed in again.
    connection->flags = flags;
    BumpOffMeshTimestamp();
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::GetOffMeshConnectionUserID(PolyRef ref, uint32_t* userID) const
{
    const OffMeshConnection* connection = GetOffMeshConnection(ref);
    if (!connection)
        return kNavMeshFailure | kNavMeshInvalidParam;
    *userID = connection->userID;
    return kNavMeshSuccess;
}
