// Adaptive velocity sampling against circles, swept segments and walls in the agent's surface
// frame, and the band cross-sections of box and capsule obstacles.
#include "Modules/AI/Crowd/ObstacleAvoidance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Modules/AI/NavMesh/NavMeshGeometry.h"

namespace
{
    // Positive when b lies counterclockwise of a, seen with x to the right and z up. The inside,
    // facing and wall-side tests below depend on this sign.
    inline float AvoidCross(const AvoidancePoint2D& a, const AvoidancePoint2D& b)
    {
        return a.x * b.z - a.z * b.x;
    }
    inline float AvoidDot(const AvoidancePoint2D& a, const AvoidancePoint2D& b)
    {
        return a.x * b.x + a.z * b.z;
    }
    inline AvoidancePoint2D AvoidSub(const AvoidancePoint2D& a, const AvoidancePoint2D& b)
    {
        return AvoidancePoint2D{a.x - b.x, a.z - b.z};
    }
    inline AvoidancePoint2D AvoidAdd(const AvoidancePoint2D& a, const AvoidancePoint2D& b)
    {
        return AvoidancePoint2D{a.x + b.x, a.z + b.z};
    }
    inline AvoidancePoint2D AvoidScale(const AvoidancePoint2D& a, float s)
    {
        return AvoidancePoint2D{a.x * s, a.z * s};
    }
    inline float AvoidLength(const AvoidancePoint2D& a)
    {
        return std::sqrt(a.x * a.x + a.z * a.z);
    }
    inline AvoidancePoint2D AvoidXZ(const Vector3f& v)
    {
        return AvoidancePoint2D{v.x, v.z};
    }

    // Squared distance from p to segment a-b in the plane.
    float AvoidSegmentDistanceSqr(const AvoidancePoint2D& p, const AvoidancePoint2D& a, const AvoidancePoint2D& b)
    {
        const AvoidancePoint2D ab = AvoidSub(b, a);
        const float lengthSqr = AvoidDot(ab, ab);
        // A zero-length segment takes t = 0, which measures to point a and avoids dividing by
        // zero.
        float t = lengthSqr > 0.0f ? AvoidDot(AvoidSub(p, a), ab) / lengthSqr : 0.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        const AvoidancePoint2D d = AvoidSub(AvoidAdd(a, AvoidScale(ab, t)), p);
        return AvoidDot(d, d);
    }
}

// Sorts a copy by x, then z, and walks it forwards for one chain and backwards for the other. The
// unit square comes out as (0,0), (0,1), (1,1), (1,0). Points that coincide or all lie on one line
// give at most 2, which callers use to reject flat shapes.
int ConvexHull2D(const AvoidancePoint2D* points, int count, AvoidancePoint2D* hull)
{
    if (count <= 0)
        return 0;
    AvoidancePoint2D local[64];
    NavMeshVector<AvoidancePoint2D> heap;
    AvoidancePoint2D* sorted = local;
    if (count > 64)
    {
        heap.resize(size_t(count));
        sorted = heap.data();
    }
    std::copy(points, points + count, sorted);
    std::sort(sorted, sorted + count, [](const AvoidancePoint2D& a, const AvoidancePoint2D& b) {
        return a.x < b.x || (a.x == b.x && a.z < b.z);
    });
    // Positive for a clockwise turn at last. Popping on zero as well removes collinear and
    // repeated points.
    const auto turn = [](const AvoidancePoint2D& prev, const AvoidancePoint2D& last, const AvoidancePoint2D& p) {
        return (last.z - prev.z) * (p.x - prev.x) - (last.x - prev.x) * (p.z - prev.z);
    };
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        while (n >= 2 && turn(hull[n - 2], hull[n - 1], sorted[i]) <= 0.0f)
            --n;
        hull[n++] = sorted[i];
    }
    const int lower = n;
    for (int i = count - 2; i >= 0; --i)
    {
        // The first condition keeps the return chain from popping the point where the forward
        // chain ended, since that point belongs to both chains.
        while (n - lower + 1 >= 2 && n >= 2 && turn(hull[n - 2], hull[n - 1], sorted[i]) <= 0.0f)
            --n;
        hull[n++] = sorted[i];
    }
    // The return walk ends by writing the first point a second time, so it is left out of the
    // size. That closing copy is why hull needs one slot more than count.
    return count > 1 ? n - 1 : n;
}

// Orders the ends of the inner segment by height, then handles a band below the segment, a band
// above it, and a band that meets it. In the first two only an end cap can reach the band, so the
// radius shrinks to that of the cap's cross-section.
int SliceCapsuleObstacle(const Vector3f& centre, const Vector3f& extents, const Vector3f& axis, float lo, float hi,
    AvoidancePoint2D* points, float* radius)
{
    const float r = std::max(extents.x, extents.z);
    // extents.y is the half height with the caps included, so taking off the radius leaves the
    // half length of the inner segment. It is zero when the capsule is really a sphere.
    const float l = std::max(extents.y - r, 0.0f);
    // Flipping the axis by its sign makes p0 the lower end and p1 the upper one, so y0 <= y1 holds
    // below.
    const float s = axis.y >= 0.0f ? 1.0f : -1.0f;
    const float ay = std::fabs(axis.y);
    const Vector3f p0 = centre - axis * (l * s);
    const Vector3f p1 = centre + axis * (l * s);
    const float y0 = centre.y - l * ay;
    const float y1 = centre.y + l * ay;
    // Height allowance for tilt: zero for an upright axis and the full radius for a level one.
    const float v = r * (1.0f - ay);
    // Turns a height above y0 into a point on the segment. A level segment has no height range, so
    // it yields p1.
    const auto lerp = [&](float k) {
        const float range = y1 - y0;
        const float t = range > 0.0f ? std::clamp(k / range, 0.0f, 1.0f) : 1.0f;
        return AvoidancePoint2D{p0.x + (p1.x - p0.x) * t, p0.z + (p1.z - p0.z) * t};
    };
    if (hi < y0)
    {
        // The band's top is e below the lower cap's centre. With r = 0.5 and e = 0.3 the section's
        // radius is sqrt(0.25 - 0.09) = 0.4; with e above r nothing reaches the band.
        const float e = y0 - hi;
        if (r < e)
            return 0;
        points[0] = AvoidXZ(p0);
        *radius = std::sqrt(r * r - e * e);
        // The ends of a nearly upright capsule almost coincide in the plane, so one circle is
        // enough.
        if (ay > 0.99f)
            return 1;
        points[1] = r > y1 - hi ? AvoidXZ(p1) : lerp(v + e);
        return 2;
    }
    if (lo > y1)
    {
        const float e = lo - y1;
        if (r < e)
            return 0;
        points[0] = AvoidXZ(p1);
        *radius = std::sqrt(r * r - e * e);
        if (ay > 0.99f)
            return 1;
        // The lower end is used if its own cap also reaches the band. Otherwise the segment is cut
        // at the height v below lo.
        points[1] = r > lo - y0 ? AvoidXZ(p0) : lerp(lo - y0 - v);
        return 2;
    }
    *radius = r;
    // An end inside the band is kept, and an end outside is cut back to v beyond the band's edge.
    // With y0 = -1, y1 = 1, lo = 0 and v = 0.2, k is 0.8 and t is 0.4.
    points[0] = y0 >= lo ? AvoidXZ(p0) : lerp(lo - y0 - v);
    points[1] = hi >= y1 ? AvoidXZ(p1) : lerp(hi - y0 + v);
    return 2;
}

// Collects the corners inside the band and the points where edges cross its two planes, projects
// them on the plane and takes their hull. outline must have room for one point more than were
// collected, at most 33.
int BoxObstacleOutline(const Vector3f& centre, const Vector3f& extents, const Vector3f* axes, float lo, float hi,
    AvoidancePoint2D* outline)
{
    Vector3f corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = centre + axes[0] * ((i & 1) ? extents.x : -extents.x) +
            axes[1] * ((i & 2) ? extents.y : -extents.y) + axes[2] * ((i & 4) ? extents.z : -extents.z);
    // Room for the worst case: 8 corners plus 12 edges that cross 2 planes each.
    AvoidancePoint2D points[8 + 24];
    int n = 0;
    for (const Vector3f& c : corners)
        if (c.y > lo && c.y < hi)
            points[n++] = AvoidXZ(c);
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
        {
            // Bit k of a corner's index picks its side along axis k. Starting only from corners
            // with that bit clear visits each of the 12 edges once.
            if (i & (1 << k))
                continue;
            const Vector3f& a = corners[i];
            const Vector3f& b = corners[i | (1 << k)];
            // An edge that runs right through the band adds a point at each height. The strict
            // comparisons also mean a.y and b.y differ, so the division is defined.
            for (const float h : {hi, lo})
                if ((a.y < h && b.y > h) || (a.y > h && b.y < h))
                {
                    const float t = (h - a.y) / (b.y - a.y);
                    points[n++] = AvoidancePoint2D{a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t};
                }
        }
    const int count = ConvexHull2D(points, n, outline);
    // A point or a line encloses no area, so it counts as no outline.
    return count >= 3 ? count : 0;
}

// The frame has the agent at its origin, so the depth is both radii less the distance to the
// sliced segment. With d = 0.6, r = 0.5 and agentRadius = 0.3 it is 0.2. Touching and being apart
// both give 0.
float CapsulePenetrationDepth(const Vector3f& centre, const Vector3f& extents, const Vector3f& axis, float agentRadius,
    float agentHeight)
{
    AvoidancePoint2D points[2];
    float r = 0.0f;
    const int n = SliceCapsuleObstacle(centre, extents, axis, 0.0f, agentHeight, points, &r);
    if (n == 0)
        return 0.0f;
    const AvoidancePoint2D origin{0.0f, 0.0f};
    const float d = n == 1 ? AvoidLength(points[0]) : std::sqrt(AvoidSegmentDistanceSqr(origin, points[0], points[1]));
    const float a = d - r - agentRadius;
    return a <= 0.0f ? -a : 0.0f;
}

// Finds the hull edge whose wedge, seen from the hull's mean point, holds the agent at the origin,
// and measures to that edge. Inside the outline the distance adds to the agent's radius; outside
// it is taken off. With radius 0.3 and distance 0.1 the depth is 0.4 inside and 0.2 outside.
float BoxPenetrationDepth(const Vector3f& centre, const Vector3f& extents, const Vector3f* axes, float agentRadius,
    float agentHeight)
{
    AvoidancePoint2D hull[64];
    const int n = BoxObstacleOutline(centre, extents, axes, 0.0f, agentHeight, hull);
    if (n < 3)
        return 0.0f;
    AvoidancePoint2D c{0.0f, 0.0f};
    for (int i = 0; i < n; ++i)
        c = AvoidAdd(c, hull[i]);
    c = AvoidScale(c, 1.0f / float(n));
    const AvoidancePoint2D p{0.0f, 0.0f};
    const AvoidancePoint2D pc = AvoidSub(p, c);
    for (int i = 0, g = n - 1; i < n; g = i++)
    {
        // The hull is clockwise, so the origin must be clockwise of hull[g] and counterclockwise
        // of hull[i]. If it lies exactly on the mean point, both products are zero and the first
        // edge is taken.
        if (!(AvoidCross(AvoidSub(hull[g], c), pc) <= 0.0f && AvoidCross(AvoidSub(hull[i], c), pc) >= 0.0f))
            continue;
        const float dSqr = AvoidSegmentDistanceSqr(p, hull[g], hull[i]);
        const float d = std::sqrt(dSqr);
        // The inside of a clockwise outline lies to the right of each edge, where the product is
        // negative.
        if (AvoidCross(AvoidSub(hull[i], hull[g]), AvoidSub(p, hull[g])) < 0.0f)
            return d + agentRadius;
        return dSqr < agentRadius * agentRadius ? agentRadius - d : 0.0f;
    }
    return 0.0f;
}

// Solves |relativeVelocity * t - s| = radius for t. From the origin at velocity (2, 0) towards a
// circle at (5, 0) with radius 1, a = 4, b = 10 and disc = 4, so tEnter = 2 and tExit = 3. Either
// time can be negative, when the circle is behind or already overlapped. On false neither output
// is written.
bool SweepCircleCircle(const AvoidancePoint2D& position, const AvoidancePoint2D& relativeVelocity,
    const AvoidancePoint2D& circleCentre, float radius, float& tEnter, float& tExit)
{
    const float a = AvoidDot(relativeVelocity, relativeVelocity);
    // A relative speed below 0.01 counts as no motion, which also keeps a usable as a divisor.
    if (a < 1e-4f)
        return false;
    const AvoidancePoint2D s = AvoidSub(circleCentre, position);
    const float b = AvoidDot(relativeVelocity, s);
    const float disc = b * b - a * (AvoidDot(s, s) - radius * radius);
    if (disc < 0.0f)
        return false;
    const float root = std::sqrt(disc);
    tEnter = (b - root) / a;
    tExit = (b + root) / a;
    return true;
}

// Has to run before the obstacles are added: they are converted with this origin, rotation, radius
// and height as they arrive, so a later change would not reach them.
void ObstacleAvoidanceQuery::Reset(const Vector3f& agentPosition, const Quaternionf& rotation, float radius,
    float height)
{
    m_CircleCount = m_WallCount = m_SweptCount = 0;
    m_Origin = agentPosition;
    m_Rotation = rotation;
    m_InverseRotation = Inverse(rotation);
    m_Radius = radius;
    m_Height = height;
}

AvoidancePoint2D ObstacleAvoidanceQuery::LocalPoint(const Vector3f& world) const
{
    // The height is dropped only after the rotation, so it is lost along the surface's normal and
    // not along the world's y.
    return AvoidXZ(RotateVectorByQuat(m_InverseRotation, world - m_Origin));
}

AvoidancePoint2D ObstacleAvoidanceQuery::LocalVector(const Vector3f& world) const
{
    return AvoidXZ(RotateVectorByQuat(m_InverseRotation, world));
}

void ObstacleAvoidanceQuery::PushCircle(const AvoidancePoint2D& position, const AvoidancePoint2D& velocity,
    float radius, float weight)
{
    // Once the array is full, further entries are dropped without notice, so the order of adding
    // decides which ones count. Walls and swept segments behave the same way.
    if (m_CircleCount >= kMaxEntries)
        return;
    m_Circles[m_CircleCount++] = Circle{position, velocity, radius, weight};
}

void ObstacleAvoidanceQuery::PushSwept(const AvoidancePoint2D& start, const AvoidancePoint2D& end,
    const AvoidancePoint2D& velocity, float radius)
{
    if (m_SweptCount >= kMaxEntries)
        return;
    Swept& s = m_Swept[m_SweptCount++];
    // Leaves centre, direction and halfLength at zero until SampleVelocityAdaptive fills them from
    // start and end.
    s = Swept{};
    s.start = start;
    s.end = end;
    s.velocity = velocity;
    s.radius = radius;
    s.weight = 1.0f;
}

void ObstacleAvoidanceQuery::AddCircle(const Vector3f& position, const Vector3f& velocity, float radius, float weight)
{
    // Adding the agent's radius here lets the sampler treat the agent as a point at the origin.
    PushCircle(LocalPoint(position), LocalVector(velocity), radius + m_Radius, weight);
}

// Walls are one-sided. The agent has to be on the right of the direction from start to end, and a
// wall facing the other way is dropped unless it is within 0.05 of the agent.
void ObstacleAvoidanceQuery::AddWallSegment(const Vector3f& start, const Vector3f& end)
{
    if (m_WallCount >= kMaxEntries)
        return;
    AvoidancePoint2D p = LocalPoint(start), q = LocalPoint(end);
    const AvoidancePoint2D pq = AvoidSub(q, p);
    const float length = AvoidLength(pq);
    const AvoidancePoint2D d = length > 1e-5f ? AvoidScale(pq, 1.0f / length) : AvoidancePoint2D{0.0f, 0.0f};
    const AvoidancePoint2D origin{0.0f, 0.0f};
    if (AvoidSegmentDistanceSqr(origin, p, q) < 0.0025f)
    {
        // AvoidCross(d, q) is the wall's signed distance from the agent along (-d.z, d.x). The
        // shift raises it to at least 0.025, so an agent on or slightly past the wall is put back
        // on its open side: at -0.01, e is 0.035.
        const float e = std::max(0.025f - AvoidCross(d, q), 0.0f);
        const AvoidancePoint2D shift{-d.z * e, d.x * e};
        p = AvoidAdd(p, shift);
        q = AvoidAdd(q, shift);
    }
    else if (AvoidCross(d, p) < 0.0f)
        return;
    // ProcessSample divides the time to impact by this weight, so a wall 1 second away counts as 2
    // seconds.
    m_Walls[m_WallCount++] = Wall{p, q, 0.5f};
}

// A tilted capsule becomes two end circles joined by a swept segment, which together cover a
// stadium shape. The ends are needed because the segment's hit test covers only the rectangle
// between them.
void ObstacleAvoidanceQuery::AddCapsuleObstacle(const Vector3f& centre, const Vector3f& extents, const Vector3f& axis,
    const Vector3f& velocity)
{
    const Vector3f localCentre = RotateVectorByQuat(m_InverseRotation, centre - m_Origin);
    const Vector3f localAxis = RotateVectorByQuat(m_InverseRotation, axis);
    AvoidancePoint2D points[2];
    float r = 0.0f;
    const int n = SliceCapsuleObstacle(localCentre, extents, localAxis, 0.0f, m_Height, points, &r);
    const AvoidancePoint2D v = LocalVector(velocity);
    for (int i = 0; i < n; ++i)
        PushCircle(points[i], v, r + m_Radius, 1.0f);
    if (n == 2)
        PushSwept(points[0], points[1], v, r + m_Radius);
}

void ObstacleAvoidanceQuery::AddBoxObstacle(const Vector3f& centre, const Vector3f& extents, const Vector3f& axis0,
    const Vector3f& axis1, const Vector3f& axis2, const Vector3f& velocity)
{
    const Vector3f localCentre = RotateVectorByQuat(m_InverseRotation, centre - m_Origin);
    const Vector3f axes[3] = {RotateVectorByQuat(m_InverseRotation, axis0),
        RotateVectorByQuat(m_InverseRotation, axis1), RotateVectorByQuat(m_InverseRotation, axis2)};
    AvoidancePoint2D outline[64];
    const int n = BoxObstacleOutline(localCentre, extents, axes, 0.0f, m_Height, outline);
    if (n < 3)
        return;
    const AvoidancePoint2D origin{0.0f, 0.0f};
    // The 0.05 margin keeps an edge that the agent has slightly crossed and so no longer faces.
    const float nearSqr = (m_Radius + 0.05f) * (m_Radius + 0.05f);
    bool marked[64];
    // Edge k runs from vertex k - 1 to vertex k: marked when the agent faces it or is near it.
    for (int k = 0; k < n; ++k)
    {
        const AvoidancePoint2D& a = outline[(k + n - 1) % n];
        const AvoidancePoint2D& b = outline[k];
        marked[k] = AvoidCross(AvoidSub(origin, a), AvoidSub(b, a)) <= 0.0f ||
            AvoidSegmentDistanceSqr(origin, a, b) < nearSqr;
    }
    const AvoidancePoint2D v = LocalVector(velocity);
    for (int k = 0; k < n; ++k)
    {
        if (marked[k])
            PushSwept(outline[(k + n - 1) % n], outline[k], v, m_Radius);
        // Vertex k ends edge k and starts edge k + 1, so it gets one rounded corner when either
        // edge is in use. The outline has no radius of its own, hence only the agent's.
        if (marked[k] || marked[(k + 1) % n])
            PushCircle(outline[k], v, m_Radius, 1.0f);
    }
}

// Scores a pattern of candidate velocities, recentres on the best one, halves the pattern and
// repeats for each level. Returns how many candidates were scored.
int ObstacleAvoidanceQuery::SampleVelocityAdaptive(Vector3f* newVelocity, const Vector3f& velocity,
    const Vector3f& desiredVelocity, const ObstacleAvoidanceParams& params, float vmax, float horizon)
{
    // Swept segments need no check, because each Add method that pushes one also pushes a circle.
    // The desired velocity is returned here without being limited to vmax.
    if (horizon < 1e-5f || (m_CircleCount == 0 && m_WallCount == 0))
    {
        *newVelocity = desiredVelocity;
        return 0;
    }
    *newVelocity = Vector3f::zero;
    if (vmax < 1e-5f)
        return 0;
    for (int i = 0; i < m_SweptCount; ++i)
    {
        Swept& s = m_Swept[i];
        const AvoidancePoint2D se = AvoidSub(s.end, s.start);
        const float length = AvoidLength(se);
        s.centre = AvoidScale(AvoidAdd(s.start, s.end), 0.5f);
        if (length < 1e-6f)
        {
            s.halfLength = 0.0f;
            s.direction = AvoidancePoint2D{0.0f, 0.0f};
        }
        else
        {
            s.halfLength = length * 0.5f;
            s.direction = AvoidScale(se, 1.0f / length);
        }
    }
    // ProcessSample reads these members and the swept segments' derived fields, so all of them
    // must be set before the first candidate is scored.
    m_Params = params;
    m_Horizon = horizon;
    m_InvHorizon = 1.0f / horizon;
    m_InvVmax = 1.0f / vmax;
    const AvoidancePoint2D vel = LocalVector(velocity);
    const AvoidancePoint2D dvel = LocalVector(desiredVelocity);

    // The clamps keep the pattern within its 1 + 3 * 7 points.
    const int rings = std::clamp(int(params.adaptiveRings), 1, 3);
    const int divisions = std::clamp(int(params.adaptiveDivisions), 1, 7);
    AvoidancePoint2D pattern[1 + 3 * 7];
    int patternCount = 0;
    pattern[patternCount++] = AvoidancePoint2D{0.0f, 0.0f};
    const float step = 6.2831855f / float(divisions);
    const float heading = std::atan2(dvel.z, dvel.x);
    for (int i = 0; i < rings; ++i)
    {
        // The outermost ring comes first: three rings have factors 1, 2/3 and 1/3. Odd rings are
        // turned by half a step so that their points fall between those of their neighbours.
        const float factor = float(rings - i) / float(rings);
        float a = heading + ((i & 1) ? step * 0.5f : 0.0f);
        for (int j = 0; j < divisions; ++j, a += step)
            pattern[patternCount++] = AvoidancePoint2D{factor * std::cos(a), factor * std::sin(a)};
    }

    // The second term leans the centre 4% to the right of the desired direction. Two agents
    // meeting head on therefore lean to opposite sides of their common line instead of mirroring
    // each other.
    AvoidancePoint2D centre = AvoidAdd(AvoidScale(dvel, params.velocityBias),
        AvoidancePoint2D{0.04f * dvel.z, -0.04f * dvel.x});
    int samples = 0;
    if (params.adaptiveDepth > 0)
    {
        // With velocityBias = 0.4 and vmax = 3.5 the levels use radii 2.1, 1.05, 0.525 and so on.
        float radius = (1.0f - params.velocityBias) * vmax;
        // The small tolerance keeps a candidate at exactly vmax from being lost to rounding.
        const float limitSqr = (vmax + 0.001f) * (vmax + 0.001f);
        for (int level = 0; level < params.adaptiveDepth; ++level)
        {
            float bestPenalty = FLT_MAX;
            AvoidancePoint2D best{0.0f, 0.0f};
            for (int m = 0; m < patternCount; ++m)
            {
                // The very first candidate is the desired velocity itself and not the biased
                // centre. On later levels pattern[0] scores the previous winner again, so a finer
                // level cannot end with a worse penalty.
                const AvoidancePoint2D candidate = level == 0 && m == 0
                    ? dvel
                    : AvoidAdd(centre, AvoidScale(pattern[m], radius));
                if (AvoidDot(candidate, candidate) > limitSqr)
                    continue;
                const float penalty = ProcessSample(candidate, vel, dvel);
                ++samples;
                // The strict comparison lets the earlier candidate win a tie, so on the first
                // level the desired velocity beats equal alternatives.
                if (penalty < bestPenalty)
                {
                    bestPenalty = penalty;
                    best = candidate;
                }
            }
            centre = best;
            radius *= 0.5f;
        }
    }
    *newVelocity = RotateVectorByQuat(m_Rotation, Vector3f(centre.x, 0.0f, centre.z));
    return samples;
}

// Finds the earliest weighted impact within the horizon over circles, swept segments and walls,
// then combines it with the distances from the desired and current velocities. Lower is better.
float ObstacleAvoidanceQuery::ProcessSample(const AvoidancePoint2D& candidate, const AvoidancePoint2D& velocity,
    const AvoidancePoint2D& desiredVelocity) const
{
    const AvoidancePoint2D origin{0.0f, 0.0f};
    float tmin = m_Horizon;
    for (int i = 0; i < m_CircleCount; ++i)
    {
        const Circle& c = m_Circles[i];
        // The weight is the share of avoidance this agent takes. At 1 the other body is assumed to
        // hold its velocity; at 0.5 the candidate is compared with the mean of both current
        // velocities.
        const AvoidancePoint2D r = AvoidSub(candidate,
            AvoidAdd(AvoidScale(c.velocity, c.weight), AvoidScale(velocity, 1.0f - c.weight)));
        float tEnter, tExit;
        if (!SweepCircleCircle(origin, r, c.position, c.radius, tEnter, tExit))
            continue;
        // For an existing overlap the score rewards leaving quickly: entry at -1 gives 0.5 if the
        // exit is at 4, but 2 if it is at 1. A later value means a lower penalty.
        if (tEnter < 0.0f && tExit > 0.0f)
            tEnter = -2.0f * tEnter / tExit;
        if (tEnter >= 0.0f && tEnter < tmin)
            tmin = tEnter;
    }
    for (int i = 0; i < m_SweptCount; ++i)
    {
        const Swept& s = m_Swept[i];
        const AvoidancePoint2D r = AvoidSub(candidate,
            AvoidAdd(AvoidScale(s.velocity, s.weight), AvoidScale(velocity, 1.0f - s.weight)));
        float tEnter, tExit;
        // A segment this short has no usable direction, so it is handled as a circle.
        if (s.halfLength < 1e-6f)
        {
            if (!SweepCircleCircle(origin, r, s.centre, s.radius, tEnter, tExit))
                continue;
            if (tEnter < 0.0f && tExit > 0.0f)
                tEnter = -2.0f * tEnter / tExit;
        }
        else
        {
            tEnter = -FLT_MAX;
            tExit = FLT_MAX;
            bool limited = false;
            // Clips the motion against a rectangle, along the segment by its half length and
            // across it by the radius. The overlap of the two time intervals is the time spent
            // inside.
            const AvoidancePoint2D axes[2] = {s.direction, AvoidancePoint2D{-s.direction.z, s.direction.x}};
            const float halfWidths[2] = {s.halfLength, s.radius};
            const AvoidancePoint2D rel = AvoidSub(origin, s.centre);
            for (int k = 0; k < 2; ++k)
            {
                const float rv = AvoidDot(axes[k], r);
                if (std::fabs(rv) <= 1e-6f)
                    continue;
                const float p0 = AvoidDot(axes[k], rel);
                // With a half width of 1, p0 = -4 and rv = 2 the interval runs from 1.5 to 2.5.
                float t1 = (-halfWidths[k] - p0) / rv, t2 = (halfWidths[k] - p0) / rv;
                if (t1 > t2)
                    std::swap(t1, t2);
                tEnter = std::max(tEnter, t1);
                tExit = std::min(tExit, t2);
                limited = true;
            }
            if (!limited || tExit < tEnter)
                continue;
            if (tEnter < 0.0f && tExit > 0.0f)
                tEnter = -2.0f * tEnter / tExit;
            const AvoidancePoint2D se = AvoidSub(s.end, s.start);
            const float lengthSqr = AvoidDot(se, se);
            const AvoidancePoint2D x = AvoidScale(r, tEnter);
            const float k = lengthSqr > 0.0f
                ? std::clamp(AvoidDot(se, AvoidSub(x, s.start)) / lengthSqr, 0.0f, 1.0f)
                : 0.0f;
            // Scales the time by 1 at either end of the segment and by 0.5 in its middle. A hit in
            // the middle therefore looks more urgent, which favours candidates that pass near an
            // end.
            tEnter *= (1.0f - 2.0f * k) * (1.0f - 2.0f * k) * 0.5f + 0.5f;
        }
        if (tEnter >= 0.0f && tEnter < tmin)
            tmin = tEnter;
    }
    for (int i = 0; i < m_WallCount; ++i)
    {
        const Wall& w = m_Walls[i];
        const AvoidancePoint2D v = AvoidSub(w.end, w.start);
        const AvoidancePoint2D wo = AvoidSub(origin, w.start);
        // Zero for a candidate that is parallel to the wall or stands still; neither gives a
        // crossing.
        const float d = AvoidCross(candidate, v);
        if (std::fabs(d) < 1e-6f)
            continue;
        const float t = AvoidCross(v, wo) / d;
        const float s = AvoidCross(candidate, wo) / d;
        if (t < 0.0f || s < 0.0f || s > 1.0f)
            continue;
        tmin = std::min(tmin, t / w.weight);
    }
    // Dividing by vmax makes the velocity terms independent of the agent's speed. The 0.1 bounds
    // the impact term: an immediate hit costs 10 times its weight, a clear horizon about 0.91
    // times.
    const float penalty = m_Params.weightDesiredVelocity * AvoidLength(AvoidSub(candidate, desiredVelocity)) *
            m_InvVmax +
        m_Params.weightCurrentVelocity * AvoidLength(AvoidSub(candidate, velocity)) * m_InvVmax +
        m_Params.weightTimeToImpact / (tmin * m_InvHorizon + 0.1f);
    return penalty;
}
