/*
 * Turns a traced pixel contour into a polygon with fewer points. The constructor thins the trace,
 * pushes the points along their normals, and records the bounds and a copy of the result. Simplify
 * starts from that copy and reduces it either by collapsing vertices one at a time, with workList
 * carrying the indices whose data must be recomputed, or by choosing a subset of the existing
 * points. Outer contours are clipped to the recorded bounds after collapsing. The points form a
 * closed ring, so neighbour indices wrap around.
 */
#include "Runtime/Graphics/SpriteOutlineGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Runtime/Graphics/SpriteOutlineInternal.h"

namespace
{
    // Starting value for the running maxima in CalculateBounds: positive but practically zero, so
    // a negative coordinate never becomes a maximum.
    const float kSmallestNormalFloat = 1.1754944e-38f;

    inline float Cross(float ax, float ay, float bx, float by)
    {
        return ax * by - ay * bx;
    }

    // Distance in units in the last place between two floats.
    int64_t UlpDistance(float a, float b)
    {
        // INT32_MIN - ia sends -0.0 to 0 and the negative float nearest zero to -1, so
        // neighbouring floats stay 1 apart across the sign change. The 64-bit results keep the
        // subtraction from overflowing when the signs differ.
        int32_t ia, ib;
        memcpy(&ia, &a, sizeof(ia));
        memcpy(&ib, &b, sizeof(ib));
        // Map the sign-magnitude encoding onto a monotonic integer line.
        const int64_t la = ia < 0 ? int64_t(INT32_MIN) - ia : ia;
        const int64_t lb = ib < 0 ? int64_t(INT32_MIN) - ib : ib;
        return la > lb ? la - lb : lb - la;
    }
}  // namespace

// OutlineContour

OutlineContour::OutlineContour()
    : points(kMemDefault)
    , imageWidth(0)
    , imageHeight(0)
    , sign(kOuter)
    , area(0.0f)
    , minX(0.0f)
    , minY(0.0f)
    , maxX(0.0f)
    , maxY(0.0f)
    , savedPoints(kMemDefault)
    , workList(kMemDefault)
{
}

// The steps depend on each other: normals are taken from the thinned points, the offset uses the
// normals, and the bounds and saved copy describe the offset points.
OutlineContour::OutlineContour(const dynamic_array<Vector2f>& traced, int width, int height, int contourSign,
    float contourArea, float offset)
    : OutlineContour()
{
    imageWidth = width;
    imageHeight = height;
    sign = contourSign;
    area = contourArea;

    SimplifyAlongRuns(traced);

    const int count = static_cast<int>(points.size());
    for (int i = 0; i < count; ++i)
        CalculateVertexNormal(i);
    // Points move only after all normals are known; moving them in the loop above would let a
    // shifted neighbour bend the next normal.
    for (int i = 0; i < count; ++i)
    {
        points[i].position.x += points[i].normal.x * offset;
        points[i].position.y += points[i].normal.y * offset;
    }

    CalculateBounds();
    savedPoints = points;
}

// The ring must not be empty, since the count is the divisor. The remainder keeps the sign of the
// index, hence the correction: with 5 points, -2 gives -2 and then 3.
int OutlineContour::Wrap(int index) const
{
    const int count = static_cast<int>(points.size());
    index %= count;
    return index < 0 ? index + count : index;
}

void OutlineContour::SimplifyAlongRuns(const dynamic_array<Vector2f>& traced)
{
    const int count = static_cast<int>(traced.size());
    points.clear();

    // Break points: where a run of steps turns more than 45 degrees or meets a third direction.
    dynamic_array<int32_t> breaks(kMemTempAlloc);
    // State of the current run: its first direction, and one bit for each direction met since.
    int runDirection = -1;
    uint32_t marks = 0;
    for (int i = 0; i < count; ++i)
    {
        const Vector2f& from = traced[i];
        const Vector2f& to = traced[(i + 1) % count];
        const int direction = StepDirection(to.x - from.x, to.y - from.y);
        if (direction < 0)
            continue;
        if (runDirection < 0)
        {
            runDirection = direction;
            marks = 1u << direction;
            continue;
        }
        marks |= 1u << direction;
        const int turn = std::abs(direction - runDirection);
        // Directions are cyclic with eight values, so 7 against 0 is a turn of 7 but an angle of
        // min(7, 1) = 1, which is 45 degrees and does not break the run.
        const int angle = std::min(turn, 8 - turn);
        if (angle > 1 || __builtin_popcount(marks) >= 3)
        {
            // The break is the point where the offending step starts. That step does not open the
            // new run; the next step with a direction does.
            breaks.push_back(i);
            runDirection = -1;
            marks = 0;
        }
    }

    auto appendPoint = [&](int index) {
        OutlinePoint point = {};
        point.position = traced[index];
        points.push_back(point);
    };

    const int breakCount = static_cast<int>(breaks.size());
    // With fewer than two breaks there is no pair to draw a chord between, so the trace is kept
    // whole.
    if (breakCount < 2)
    {
        for (int i = 0; i < count; ++i)
            appendPoint(i);
        return;
    }

    // Between consecutive break points keep the points that deviate from the chord by more than half a step.
    dynamic_array<int32_t> pending(kMemTempAlloc);
    for (int b = 0; b < breakCount; ++b)
    {
        const int from = breaks[b];
        const int to = breaks[(b + 1) % breakCount];
        // Offsets along the cycle from the break point "from".
        const int span = ((to - from) % count + count) % count;
        pending.clear();
        // The stack holds chord ends, nearest on top, and current is the last offset emitted.
        // Splits go on top, so the nearer part is finished first and points come out in contour
        // order. Only targets are appended, so each break point is emitted once, by the span that
        // ends at it.
        pending.push_back(span);
        int current = 0;
        while (!pending.empty())
        {
            const int target = pending.back();
            if (target == current || target == current + 1)
            {
                appendPoint((from + target) % count);
                current = target;
                pending.pop_back();
                continue;
            }
            const Vector2f& a = traced[(from + current) % count];
            const Vector2f& b2 = traced[(from + target) % count];
            const float dx = b2.x - a.x;
            const float dy = b2.y - a.y;
            float best = -1.0f;
            int split = current + 1;
            // The target itself scores 0 and a later value must be strictly greater to win, so it
            // is never the split and each push shortens the chord.
            for (int k = current + 1; k <= target; ++k)
            {
                const Vector2f& p = traced[(from + k) % count];
                const float value = std::fabs(Cross(dx, dy, p.x - a.x, p.y - a.y));
                if (value > best)
                {
                    best = value;
                    split = k;
                }
            }
            // The cross product divided by the longer chord component is the deviation along the
            // other axis. For a chord of (10, 2) and a point at (5, 2) from its start, the value
            // is 10 against a limit of 5: the point is one unit off and is kept.
            if (best > std::max(std::fabs(dx), std::fabs(dy)) * 0.5f)
            {
                pending.push_back(split);
                continue;
            }
            appendPoint((from + target) % count);
            current = target;
            pending.pop_back();
        }
    }
}

void OutlineContour::CalculateBounds()
{
    minX = FLT_MAX;
    minY = FLT_MAX;
    maxX = kSmallestNormalFloat;
    maxY = kSmallestNormalFloat;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const Vector2f& p = points[i].position;
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    const float w = static_cast<float>(imageWidth);
    const float h = static_cast<float>(imageHeight);
    // The box is clamped to the image, so points that the offset pushed outside it do not widen
    // it.
    minX = std::min(std::max(minX, 0.0f), w);
    maxX = std::min(std::max(maxX, 0.0f), w);
    minY = std::min(std::max(minY, 0.0f), h);
    maxY = std::min(std::max(maxY, 0.0f), h);
}

// Adds the unit perpendiculars of the two adjoining edges and normalizes the sum. For (0,0),
// (1,0), (1,1) the terms are (0,-1) and (1,0), so the normal points towards (1,-1), to the right
// of the travel direction with y up. Edges of almost no length add nothing, and if the terms
// cancel the normal is zero and the offset leaves the point in place.
void OutlineContour::CalculateVertexNormal(int index)
{
    const Vector2f& p = points[Wrap(index - 1)].position;
    const Vector2f& c = points[Wrap(index)].position;
    const Vector2f& n = points[Wrap(index + 1)].position;

    float sx = 0.0f, sy = 0.0f;
    auto addTerm = [&](float vx, float vy) {
        const float length = std::sqrt(vx * vx + vy * vy);
        if (length > 1e-5f)
        {
            sx += -vy / length;
            sy += vx / length;
        }
    };
    addTerm(p.x - c.x, p.y - c.y);
    addTerm(c.x - n.x, c.y - n.y);

    const float length = std::sqrt(sx * sx + sy * sy);
    OutlinePoint& point = points[Wrap(index)];
    if (length > 1e-5f)
        point.normal = Vector2f(sx / length, sy / length);
    else
        point.normal = Vector2f(0.0f, 0.0f);
}

void OutlineContour::CalculateConvexity(int index)
{
    if (points.size() < 3)
        return;
    const Vector2f& p = points[Wrap(index - 1)].position;
    const Vector2f& c = points[Wrap(index)].position;
    const Vector2f& n = points[Wrap(index + 1)].position;
    // Twice the signed area of the triangle formed with both neighbours. It is positive when the
    // vertex normal points towards the chord between them: (0,0), (1,1), (2,0) gives 2 and
    // therefore 1.
    const float b = c.x * (p.y - n.y) + c.y * (n.x - p.x) - p.x * (p.y - n.y) - p.y * (n.x - p.x);
    bool convex = b > 0.0f;
    // A vertex on a straight line is classed by travel direction: 1 when heading towards larger y,
    // or towards smaller x at equal y, otherwise -1.
    if (b == 0.0f)
        convex = p.y == n.y ? n.x < p.x : p.y < n.y;
    points[Wrap(index)].convexity = convex ? 1 : -1;
}

// Cost of dropping the vertex and joining its neighbours directly: twice the area of the triangle
// cut off or filled in. No neighbour moves, so moveDistance is 0.
void OutlineContour::ConvexCollapseCost(int index)
{
    if (points.size() < 3)
        return;
    const Vector2f& p = points[Wrap(index - 1)].position;
    const Vector2f& c = points[Wrap(index)].position;
    const Vector2f& n = points[Wrap(index + 1)].position;
    const float f = (n.x - p.x) * (c.y - p.y) - (p.y - n.y) * (p.x - c.x);
    OutlinePoint& point = points[Wrap(index)];
    point.collapseCost = f >= 0.0f ? f : -1.0f;
    point.moveDistance = 0.0f;
}

// Cost of dropping the vertex while sliding both neighbours along their normals by one shared
// distance, chosen so that the new edge between them passes through the removed vertex. It reads
// two vertices on each side, hence the minimum of five. The neighbours' normals must be current.
// Each early return leaves the cost at -1, which bars the collapse.
void OutlineContour::ConcaveCollapseCost(int index)
{
    if (points.size() < 5)
        return;
    OutlinePoint& current = points[Wrap(index)];
    const OutlinePoint& prev = points[Wrap(index - 1)];
    const OutlinePoint& next = points[Wrap(index + 1)];
    const Vector2f& P = prev.position;
    const Vector2f& N = next.position;
    const Vector2f& C = current.position;
    const Vector2f& PP = points[Wrap(index - 2)].position;
    const Vector2f& NN = points[Wrap(index + 2)].position;
    const Vector2f& np = prev.normal;
    const Vector2f& nn = next.normal;

    current.collapseCost = -1.0f;
    current.moveDistance = 0.0f;

    // Cosine of the angle between the neighbours' normals. Normals at right angles or wider, and
    // practically parallel ones, are rejected.
    const float u = np.x * nn.x + np.y * nn.y;
    if (u < 0.0f || UlpDistance(u, 0.0f) <= 10 || UlpDistance(u, 1.0f) <= 10)
        return;

    // Coefficients of H*v*v - I*v + J = 0, the condition that the moved neighbours and the vertex
    // lie on one line.
    const float H = np.y * nn.x - nn.y * np.x;
    const float I = np.y * (P.x - N.x) - (P.y - N.y) * np.x + (nn.x - np.x) * (C.y - P.y) - (nn.y - np.y) * (C.x - P.x);
    const float J = (P.x - N.x) * (C.y - P.y) - (P.y - N.y) * (C.x - P.x);

    float v;
    if (std::fabs(H) < 1e-5f)
    {
        if (std::fabs(I) <= 1e-5f)
            return;
        v = J / I;
        if (!(v > -1.0f))
            v = -1.0f;
    }
    else
    {
        const float L = I * I - 4.0f * H * J;
        if (L < 0.0f)
            return;
        const float root = std::sqrt(L);
        const float r1 = (I + root) / (2.0f * H);
        const float r2 = (I - root) / (2.0f * H);
        if (r1 > 0.0f && r2 > 0.0f)
            v = std::min(r1, r2);
        else
            v = std::max(r1, r2);
    }
    // Written as a negation so that NaN is rejected along with negative distances.
    if (!(v >= 0.0f))
        return;

    const Vector2f Pm = Vector2f(P.x + np.x * v, P.y + np.y * v);
    const Vector2f Nm = Vector2f(N.x + nn.x * v, N.y + nn.y * v);
    // Sums twice the signed areas of four triangles: one on each side of the removed vertex and
    // one at each outer neighbour. The doubled scale matches the convex cost, so both kinds can be
    // compared. A negative sum bars the vertex just as -1 does.
    float cost = (N.y - C.y) * (Nm.x - C.x) - (C.x - N.x) * (C.y - Nm.y);
    cost += (C.x - Pm.x) * (P.y - Pm.y) - (Pm.x - P.x) * (Pm.y - C.y);
    cost += (Pm.x - PP.x) * (P.y - PP.y) - (PP.x - P.x) * (PP.y - Pm.y);
    cost += (N.y - Nm.y) * (NN.x - Nm.x) - (Nm.x - N.x) * (Nm.y - NN.y);
    current.collapseCost = cost;
    current.moveDistance = v;
}

bool OutlineContour::SegmentIntersectsContour(const Vector2f& a, const Vector2f& b) const
{
    const int count = static_cast<int>(points.size());
    const float sx = b.x - a.x;
    const float sy = b.y - a.y;
    for (int i = 0; i < count; ++i)
    {
        const Vector2f& e0 = points[i].position;
        const Vector2f& e1 = points[(i + 1) % count].position;
        // Edges that share an endpoint with the segment would count as touching it, so they are
        // left out.
        if (SamePosition(e0, a) || SamePosition(e0, b) || SamePosition(e1, a) || SamePosition(e1, b))
            continue;
        const float ex = e1.x - e0.x;
        const float ey = e1.y - e0.y;
        const float u = Cross(ex, ey, sx, sy);
        if (std::fabs(u) < 1e-5f)
            continue;
        const float wx = a.x - e0.x;
        const float wy = a.y - e0.y;
        // Solves for the crossing of both lines. Edge (0,0)-(2,0) and segment (1,-1)-(1,1) give u
        // = 4 and t = s = 0.5, a hit.
        const float t = Cross(wx, wy, sx, sy) / u;  // along the edge
        const float s = Cross(wx, wy, ex, ey) / u;  // along the segment
        if (t >= 0.0f && t <= 1.0f && s >= 0.0f && s <= 1.0f)
            return true;
    }
    return false;
}

// Removes at most one vertex, the cheapest whose new edges pass the intersection test, and leaves
// in workList the vertices to recompute. False means that nothing was removed.
bool OutlineContour::CollapseCheapestVertex()
{
    const int count = static_cast<int>(points.size());
    if (count < 5)
        return false;

    for (int attempt = 0; attempt < count; ++attempt)
    {
        int best = -1;
        float bestCost = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            if (points[i].collapseCost < 0.0f)
                continue;
            const float cost = points[i].collapseCost + points[i].accumulatedCost;
            if (best < 0 || cost < bestCost)
            {
                best = i;
                bestCost = cost;
            }
        }
        if (best < 0)
            return false;

        OutlinePoint& point = points[best];
        const int prev = Wrap(best - 1);
        const int next = Wrap(best + 1);
        if (point.convexity == 1)
        {
            if (SegmentIntersectsContour(points[prev].position, points[next].position))
            {
                // Barring the vertex makes the next attempt pick another one. Each failed attempt
                // bars one vertex, so as many attempts as points are enough.
                point.collapseCost = -1.0f;
                continue;
            }
            // Neighbours inherit the cost, so repeated removals in one place grow dearer and the
            // reduction spreads along the contour.
            points[prev].accumulatedCost += point.collapseCost;
            points[next].accumulatedCost += point.collapseCost;
            workList.push_back(prev);
            workList.push_back(next);
        }
        else
        {
            const int prevPrev = Wrap(best - 2);
            const int nextNext = Wrap(best + 2);
            const float t = point.moveDistance;
            const Vector2f& P = points[prev].position;
            const Vector2f& N = points[next].position;
            const Vector2f Pm = Vector2f(P.x + points[prev].normal.x * t, P.y + points[prev].normal.y * t);
            const Vector2f Nm = Vector2f(N.x + points[next].normal.x * t, N.y + points[next].normal.y * t);
            // All three new edges are tested before either neighbour moves, so a refusal leaves
            // the positions unchanged.
            if (SegmentIntersectsContour(points[prevPrev].position, Pm) || SegmentIntersectsContour(Pm, Nm) ||
                SegmentIntersectsContour(Nm, points[nextNext].position))
            {
                point.collapseCost = -1.0f;
                continue;
            }
            points[prev].position = Pm;
            points[next].position = Nm;
            points[prev].accumulatedCost += point.collapseCost;
            points[next].accumulatedCost += point.collapseCost;
            workList.push_back(prevPrev);
            workList.push_back(prev);
            workList.push_back(next);
            workList.push_back(nextNext);
        }

        points.erase(points.begin() + best);
        // Erasing shifts later points down by one: after removing index 4, an entry of 6 must
        // become 5.
        for (size_t i = 0; i < workList.size(); ++i)
            if (workList[i] > best)
                --workList[i];
        return true;
    }
    return false;
}

void OutlineContour::SimplifyByEdgeCollapse(int target)
{
    target = std::max(target, 5);
    workList.clear();
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        workList.push_back(i);

    for (;;)
    {
        for (size_t i = 0; i < workList.size(); ++i)
        {
            CalculateVertexNormal(workList[i]);
            CalculateConvexity(workList[i]);
        }
        // A separate pass, because the concave cost reads the normals of neighbours that may come
        // later in the list.
        for (size_t i = 0; i < workList.size(); ++i)
        {
            const int index = Wrap(workList[i]);
            if (points[index].convexity < 1)
                ConcaveCollapseCost(index);
            else
                ConvexCollapseCost(index);
        }
        // Emptied before the collapse, which fills it with the indices for the next pass.
        workList.clear();

        const int countBefore = static_cast<int>(points.size());
        // The collapse runs before the count is compared, so the last one happens at the target
        // itself: from 8 points with a target of 5 the count goes 7, 6, 5, 4. It ends earlier if
        // no vertex can be removed.
        if (!CollapseCheapestVertex() || countBefore <= target)
            break;
    }
    workList.clear();
}

namespace
{
    // A stretch of the ring from start forward to end. count is the number of points strictly
    // between them, and split is the one farthest from the straight segment.
    struct OutlineSpan
    {
        int32_t start;
        int32_t end;
        int32_t split;  // -1: no point between start and end
        int32_t count;
    };

    // Larger spans first; equal counts by start index, for a deterministic order.
    inline bool SpanLess(const OutlineSpan& a, const OutlineSpan& b)
    {
        if (a.count != b.count)
            return a.count < b.count;
        return a.start > b.start;
    }
}  // namespace

// Keeps a subset of the points without moving any. Two far-apart points divide the ring into two
// spans; then the span with the most points is split at its farthest point, again and again.
// Distance decides where a span is split, not which span comes next.
void OutlineContour::SimplifyByVertexSelection(int target)
{
    const int count = static_cast<int>(points.size());
    auto distanceSq = [&](int a, int b) {
        const float dx = points[a].position.x - points[b].position.x;
        const float dy = points[a].position.y - points[b].position.y;
        return dx * dx + dy * dy;
    };
    auto farthestFrom = [&](int origin) {
        int best = 0;
        float bestDistance = -1.0f;
        for (int i = 0; i < count; ++i)
        {
            const float d = distanceSq(origin, i);
            if (d >= bestDistance)
            {
                bestDistance = d;
                best = i;
            }
        }
        return best;
    };
    const int c = farthestFrom(0);
    const int d = farthestFrom(c);

    dynamic_array<uint8_t> kept(kMemTempAlloc);
    kept.resize_initialized(static_cast<size_t>(count), static_cast<uint8_t>(0));
    kept[c] = 1;
    kept[d] = 1;

    auto makeSpan = [&](int start, int end) {
        OutlineSpan span = {start, end, -1, 0};
        const Vector2f& a = points[start].position;
        const Vector2f& b = points[end].position;
        float best = -1.0f;
        for (int i = (start + 1) % count; i != end; i = (i + 1) % count)
        {
            ++span.count;
            const float distance = DistanceToSegment(points[i].position, a, b);
            if (distance >= best)
            {
                best = distance;
                span.split = i;
            }
        }
        return span;
    };

    dynamic_array<OutlineSpan> heap(kMemTempAlloc);
    auto pushSpan = [&](const OutlineSpan& span) {
        if (span.split < 0)
            return;
        heap.push_back(span);
        std::push_heap(heap.begin(), heap.end(), SpanLess);
    };
    // Both searches return the same index only when all points coincide; then no span exists and a
    // single point is kept.
    if (c != d)
    {
        pushSpan(makeSpan(c, d));
        pushSpan(makeSpan(d, c));
    }

    // The two seeds count towards the target, so 10 needs 8 rounds. Targets below 5 still get 2
    // rounds, for up to 4 points.
    const int rounds = target < 5 ? 2 : target - 2;
    for (int round = 0; round < rounds && !heap.empty(); ++round)
    {
        std::pop_heap(heap.begin(), heap.end(), SpanLess);
        const OutlineSpan top = heap.back();
        heap.pop_back();
        kept[top.split] = 1;
        // The last round needs no further spans, so their scans are skipped.
        if (round + 1 == rounds)
            break;
        pushSpan(makeSpan(top.start, top.split));
        pushSpan(makeSpan(top.split, top.end));
    }

    // Collecting by index restores contour order, whatever order the points were chosen in.
    dynamic_array<OutlinePoint> selected(points.get_memory_label());
    for (int i = 0; i < count; ++i)
        if (kept[i])
            selected.push_back(points[i]);
    points.swap(selected);
}

void OutlineContour::Simplify(int method, float detail)
{
    // Restarting from the saved points keeps repeated calls from building on each other's
    // reductions.
    points = savedPoints;
    const int count = static_cast<int>(points.size());
    if (count < 5)
        return;

    // Higher detail values give fewer points: 0.25 on 40 points gives a target of 30, while 0 or
    // any negative value gives 40.
    const float k = detail < 0.0f ? 1.0f : 1.0f - std::min(detail, 1.0f);
    const int target = static_cast<int>(k * static_cast<float>(count));

    if (method == SpriteOutlineGenerator::kEdgeCollapse)
    {
        SimplifyByEdgeCollapse(target);
        // Collapsing can push points past the recorded bounds, so outer contours are cut back to
        // them.
        if (sign == kOuter)
            ClipToBounds();
    }
    else
    {
        SimplifyByVertexSelection(target);
    }
}

void OutlineContour::ClipToBounds()
{
    // Sutherland-Hodgman against x >= minX, x <= maxX, y >= minY, y <= maxY; crossings in double precision.
    dynamic_array<OutlinePoint> input(points.get_memory_label());
    for (int line = 0; line < 4 && !points.empty(); ++line)
    {
        input.swap(points);
        points.clear();
        const bool vertical = line < 2;
        const double bound = line == 0 ? minX : line == 1 ? maxX : line == 2 ? minY : maxY;
        auto inside = [&](const Vector2f& p) {
            switch (line)
            {
                case 0: return p.x >= minX;
                case 1: return p.x <= maxX;
                case 2: return p.y >= minY;
                default: return p.y <= maxY;
            }
        };
        const size_t n = input.size();
        for (size_t i = 0; i < n; ++i)
        {
            // Index 0 pairs with the last point, which closes the ring.
            const OutlinePoint& p = input[(i + n - 1) % n];
            const OutlinePoint& q = input[i];
            const bool pInside = inside(p.position);
            const bool qInside = inside(q.position);
            if (pInside != qInside)
            {
                const OutlinePoint& k = pInside ? p : q;
                const double s = (static_cast<double>(q.position.y) - p.position.y) /
                    (static_cast<double>(q.position.x) - p.position.x);
                const double kx = k.position.x;
                const double ky = k.position.y;
                // The crossing inherits the normal and costs of the endpoint inside the bound;
                // only its position is replaced.
                OutlinePoint crossing = k;
                if (vertical)
                {
                    // The endpoints lie on opposite sides of a vertical bound, so their x differs
                    // and the slope is finite. From (2,1) to (6,3) with a bound of 4 the slope is
                    // 0.5 and the crossing is (4,2).
                    crossing.position = Vector2f(static_cast<float>(bound),
                        static_cast<float>(ky - kx * s + s * bound));
                }
                else if (std::isfinite(s))
                {
                    crossing.position = Vector2f(static_cast<float>((bound - (ky - kx * s)) / s),
                        static_cast<float>(bound));
                }
                else
                {
                    // Both endpoints share one x, so the slope is infinite and the crossing keeps
                    // that x.
                    crossing.position = Vector2f(static_cast<float>(kx), static_cast<float>(bound));
                }
                points.push_back(crossing);
            }
            // Added after the crossing, so an edge that enters the bounds yields its points in
            // contour order.
            if (qInside)
                points.push_back(q);
        }
    }
}
