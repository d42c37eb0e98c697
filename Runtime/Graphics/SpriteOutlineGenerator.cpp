#include "Runtime/Graphics/SpriteOutlineGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Geometry/Tess2.h"

namespace
{
    // Moore neighbourhood, numbered as the tracer walks it.
    const int kNeighbourX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    const int kNeighbourY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

    const float kSmallestNormalFloat = 1.1754944e-38f;

    inline float Cross(float ax, float ay, float bx, float by)
    {
        return ax * by - ay * bx;
    }

    inline bool SamePosition(const Vector2f& a, const Vector2f& b)
    {
        return a.x == b.x && a.y == b.y;
    }

    inline int Sign(float v)
    {
        return (v > 0.0f) - (v < 0.0f);
    }

    // Direction index (see kNeighbourX/Y) of a step, from the signs of its components; -1 for a zero step.
    int StepDirection(float dx, float dy)
    {
        const int sx = Sign(dx);
        const int sy = Sign(dy);
        for (int d = 0; d < 8; ++d)
            if (kNeighbourX[d] == sx && kNeighbourY[d] == sy)
                return d;
        return -1;
    }

    // Distance in units in the last place between two floats.
    int64_t UlpDistance(float a, float b)
    {
        int32_t ia, ib;
        memcpy(&ia, &a, sizeof(ia));
        memcpy(&ib, &b, sizeof(ib));
        // Map the sign-magnitude encoding onto a monotonic integer line.
        const int64_t la = ia < 0 ? int64_t(INT32_MIN) - ia : ia;
        const int64_t lb = ib < 0 ? int64_t(INT32_MIN) - ib : ib;
        return la > lb ? la - lb : lb - la;
    }

    float DistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
    {
        const float abx = b.x - a.x;
        const float aby = b.y - a.y;
        const float lengthSq = abx * abx + aby * aby;
        float t = 0.0f;
        if (lengthSq > 0.0f)
            t = std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby) / lengthSq, 0.0f, 1.0f);
        const float dx = p.x - (a.x + abx * t);
        const float dy = p.y - (a.y + aby * t);
        return std::sqrt(dx * dx + dy * dy);
    }

    bool LiesOnSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
    {
        return DistanceToSegment(p, a, b) <= 1e-4f;
    }

    // The tessellator's memory comes from the memory manager.
    void* TessAlloc(void*, unsigned int size)
    {
        return MallocInternal(size, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    }

    void* TessRealloc(void*, void* ptr, unsigned int size)
    {
        return ReallocInternal(ptr, size, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    }

    void TessFree(void*, void* ptr)
    {
        if (ptr != nullptr)
            FreeWithLabel(ptr, kMemDefault);
    }

    inline float SnapToPixel(float v)
    {
        return std::floor(v + 0.5f);
    }
}  // namespace

// ---------------------------------------------------------------------------------------------
// OutlineBitGrid

OutlineBitGrid::OutlineBitGrid() : m_Width(0), m_Height(0), m_Bits(kMemDefault) {}

void OutlineBitGrid::Reset(int width, int height)
{
    m_Width = std::max(width, 0);
    m_Height = std::max(height, 0);
    const size_t words = (static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height) + 31) / 32;
    m_Bits.resize_initialized(words, 0u);
    std::fill(m_Bits.begin(), m_Bits.end(), 0u);
}

bool OutlineBitGrid::Get(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return false;
    const size_t bit = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(m_Width);
    return (m_Bits[bit >> 5] >> (bit & 31)) & 1u;
}

void OutlineBitGrid::Set(int x, int y, bool value)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return;
    const size_t bit = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(m_Width);
    if (value)
        m_Bits[bit >> 5] |= 1u << (bit & 31);
    else
        m_Bits[bit >> 5] &= ~(1u << (bit & 31));
}

void OutlineBitGrid::Invert(int x, int y)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return;
    const size_t bit = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(m_Width);
    m_Bits[bit >> 5] ^= 1u << (bit & 31);
}

int64_t OutlineBitGrid::FindFirstSet(int64_t start) const
{
    const int64_t total = static_cast<int64_t>(m_Width) * m_Height;
    if (start < 0)
        start = 0;
    for (int64_t word = start >> 5; word < static_cast<int64_t>(m_Bits.size()); ++word)
    {
        uint32_t bits = m_Bits[word];
        if (word == (start >> 5))
            bits &= ~0u << (start & 31);
        if (bits != 0)
        {
            const int64_t index = word * 32 + __builtin_ctz(bits);
            return index < total ? index : -1;
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Grid construction

void BuildOutlineGrid(const uint8_t* pixels, int width, int height, int alphaTolerance, int extrusion,
    OutlineBitGrid& grid)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    grid.Reset(width + 1, height + 1);
    if (width == 0 || height == 0 || pixels == nullptr)
        return;

    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    dynamic_array<uint8_t> solid(kMemTempAlloc);
    solid.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        solid[i] = pixels[i * 4 + 3] > alphaTolerance ? 1 : 0;

    if (extrusion != 0)
    {
        // City-block distance to the nearest solid pixel, in two passes.
        dynamic_array<int32_t> distance(kMemTempAlloc);
        distance.resize_uninitialized(count);
        const int32_t far = width + height;
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const size_t i = static_cast<size_t>(y) * width + x;
                if (solid[i])
                {
                    distance[i] = 0;
                    continue;
                }
                int32_t d = far;
                if (y > 0)
                    d = std::min(d, distance[i - width] + 1);
                if (x > 0)
                    d = std::min(d, distance[i - 1] + 1);
                distance[i] = d;
            }
        }
        for (int y = height - 1; y >= 0; --y)
        {
            for (int x = width - 1; x >= 0; --x)
            {
                const size_t i = static_cast<size_t>(y) * width + x;
                int32_t d = distance[i];
                if (y + 1 < height)
                    d = std::min(d, distance[i + width] + 1);
                if (x + 1 < width)
                    d = std::min(d, distance[i + 1] + 1);
                distance[i] = d;
            }
        }
        for (size_t i = 0; i < count; ++i)
            if (distance[i] <= extrusion)
                solid[i] = 1;
    }

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            if (!solid[static_cast<size_t>(y) * width + x])
                continue;
            grid.Set(x, y, true);
            grid.Set(x + 1, y, true);
            grid.Set(x, y + 1, true);
            grid.Set(x + 1, y + 1, true);
        }
    }
}

// ---------------------------------------------------------------------------------------------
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
    for (int i = 0; i < count; ++i)
    {
        points[i].position.x += points[i].normal.x * offset;
        points[i].position.y += points[i].normal.y * offset;
    }

    CalculateBounds();
    savedPoints = points;
}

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
        const int angle = std::min(turn, 8 - turn);
        if (angle > 1 || __builtin_popcount(marks) >= 3)
        {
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
    minX = std::min(std::max(minX, 0.0f), w);
    maxX = std::min(std::max(maxX, 0.0f), w);
    minY = std::min(std::max(minY, 0.0f), h);
    maxY = std::min(std::max(maxY, 0.0f), h);
}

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
    const float b = c.x * (p.y - n.y) + c.y * (n.x - p.x) - p.x * (p.y - n.y) - p.y * (n.x - p.x);
    bool convex = b > 0.0f;
    if (b == 0.0f)
        convex = p.y == n.y ? n.x < p.x : p.y < n.y;
    points[Wrap(index)].convexity = convex ? 1 : -1;
}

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

    const float u = np.x * nn.x + np.y * nn.y;
    if (u < 0.0f || UlpDistance(u, 0.0f) <= 10 || UlpDistance(u, 1.0f) <= 10)
        return;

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
    if (!(v >= 0.0f))
        return;

    const Vector2f Pm = Vector2f(P.x + np.x * v, P.y + np.y * v);
    const Vector2f Nm = Vector2f(N.x + nn.x * v, N.y + nn.y * v);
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
        if (SamePosition(e0, a) || SamePosition(e0, b) || SamePosition(e1, a) || SamePosition(e1, b))
            continue;
        const float ex = e1.x - e0.x;
        const float ey = e1.y - e0.y;
        const float u = Cross(ex, ey, sx, sy);
        if (std::fabs(u) < 1e-5f)
            continue;
        const float wx = a.x - e0.x;
        const float wy = a.y - e0.y;
        const float t = Cross(wx, wy, sx, sy) / u;  // along the edge
        const float s = Cross(wx, wy, ex, ey) / u;  // along the segment
        if (t >= 0.0f && t <= 1.0f && s >= 0.0f && s <= 1.0f)
            return true;
    }
    return false;
}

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
                point.collapseCost = -1.0f;
                continue;
            }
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
        for (size_t i = 0; i < workList.size(); ++i)
        {
            const int index = Wrap(workList[i]);
            if (points[index].convexity < 1)
                ConcaveCollapseCost(index);
            else
                ConvexCollapseCost(index);
        }
        workList.clear();

        const int countBefore = static_cast<int>(points.size());
        if (!CollapseCheapestVertex() || countBefore <= target)
            break;
    }
    workList.clear();
}

namespace
{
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
    if (c != d)
    {
        pushSpan(makeSpan(c, d));
        pushSpan(makeSpan(d, c));
    }

    const int rounds = target < 5 ? 2 : target - 2;
    for (int round = 0; round < rounds && !heap.empty(); ++round)
    {
        std::pop_heap(heap.begin(), heap.end(), SpanLess);
        const OutlineSpan top = heap.back();
        heap.pop_back();
        kept[top.split] = 1;
        if (round + 1 == rounds)
            break;
        pushSpan(makeSpan(top.start, top.split));
        pushSpan(makeSpan(top.split, top.end));
    }

    dynamic_array<OutlinePoint> selected(points.get_memory_label());
    for (int i = 0; i < count; ++i)
        if (kept[i])
            selected.push_back(points[i]);
    points.swap(selected);
}

void OutlineContour::Simplify(int method, float detail)
{
    points = savedPoints;
    const int count = static_cast<int>(points.size());
    if (count < 5)
        return;

    const float k = detail < 0.0f ? 1.0f : 1.0f - std::min(detail, 1.0f);
    const int target = static_cast<int>(k * static_cast<float>(count));

    if (method == SpriteOutlineGenerator::kEdgeCollapse)
    {
        SimplifyByEdgeCollapse(target);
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
                OutlinePoint crossing = k;
                if (vertical)
                {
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
                    crossing.position = Vector2f(static_cast<float>(kx), static_cast<float>(bound));
                }
                points.push_back(crossing);
            }
            if (qInside)
                points.push_back(q);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// SpriteOutlineGenerator

SpriteOutlineGenerator::SpriteOutlineGenerator() : contours(kMemDefault), m_ScanStart(0) {}

bool SpriteOutlineGenerator::TraceStep(const Vector2f& previous, const Vector2f& current, Vector2f& next) const
{
    if (SamePosition(previous, current))
        return false;
    const int fromDirection = StepDirection(previous.x - current.x, previous.y - current.y);
    for (int i = 1; i <= 8; ++i)
    {
        const int d = (fromDirection + i) & 7;
        const int x = static_cast<int>(current.x) + kNeighbourX[d];
        const int y = static_cast<int>(current.y) + kNeighbourY[d];
        if (workingGrid.Get(x, y))
        {
            next = Vector2f(static_cast<float>(x), static_cast<float>(y));
            return true;
        }
    }
    return false;
}

void SpriteOutlineGenerator::ClearTracedContour(const dynamic_array<Vector2f>& traced)
{
    const int count = static_cast<int>(traced.size());
    if (count == 0)
        return;
    const int a = static_cast<int>(traced[0].x);
    int previousRow = static_cast<int>(traced[count - 1].y);

    auto invertSpan = [&](int r, int y) {
        for (int c = std::min(r, a); c < std::max(r, a); ++c)
            workingGrid.Invert(c, y);
    };

    int i = 0;
    while (i < count)
    {
        const int row = static_cast<int>(traced[i].y);
        int r = static_cast<int>(traced[i].x);
        int j = i + 1;
        for (; j < count && static_cast<int>(traced[j].y) == row; ++j)
        {
            const int p = static_cast<int>(traced[j].x);
            if ((p < r && previousRow > row) || (p > r && previousRow < row))
                r = p;
        }
        invertSpan(r, row);
        // A turning point (the row is entered and left on the same side) leaves it unchanged.
        if (j < count && row != previousRow && static_cast<int>(traced[j].y) == previousRow)
            invertSpan(r, row);
        previousRow = row;
        i = j;
    }

    for (int k = 0; k < count; ++k)
        workingGrid.Set(static_cast<int>(traced[k].x), static_cast<int>(traced[k].y), false);
}

bool SpriteOutlineGenerator::NextContour(dynamic_array<Vector2f>& traced, int& sign, float& area)
{
    const int gridWidth = workingGrid.GetWidth();
    const int64_t gridBits = static_cast<int64_t>(gridWidth) * workingGrid.GetHeight();
    for (;;)
    {
        // Clearing a traced contour never sets a bit before its start corner, so the scan resumes there.
        const int64_t first = workingGrid.FindFirstSet(m_ScanStart);
        if (first < 0)
            return false;
        m_ScanStart = first;

        const int sx = static_cast<int>(first % gridWidth);
        const int sy = static_cast<int>(first / gridWidth);
        const Vector2f start = Vector2f(static_cast<float>(sx), static_cast<float>(sy));
        sign = referenceGrid.Get(sx, sy) ? OutlineContour::kOuter : OutlineContour::kHole;

        traced.clear();
        double signedArea = 0.0;
        Vector2f previous = Vector2f(static_cast<float>(sx - 1), static_cast<float>(sy));
        Vector2f current = start;
        // Each (corner, entry direction) state is visited at most once on a closed trace.
        const int64_t maxSteps = gridBits * 8 + 8;
        for (int64_t step = 0; step < maxSteps; ++step)
        {
            traced.push_back(current);
            Vector2f next;
            if (!TraceStep(previous, current, next))
                break;
            signedArea += (static_cast<double>(current.x) * next.y - static_cast<double>(next.x) * current.y) / 2.0;
            previous = current;
            current = next;
            if (SamePosition(current, start))
                break;
        }

        ClearTracedContour(traced);

        if (std::fabs(signedArea) < 4.0)
            continue;

        if ((sign == OutlineContour::kOuter && signedArea < 0.0) || (sign == OutlineContour::kHole && signedArea > 0.0))
            std::reverse(traced.begin(), traced.end());
        area = static_cast<float>(std::fabs(signedArea));
        return true;
    }
}

float SpriteOutlineGenerator::CalculateAutoDetail(float signedAreaSum) const
{
    float n = 0.0f;
    for (size_t i = 0; i < contours.size(); ++i)
        n += contours[i].sign == OutlineContour::kHole ? 2.0f : static_cast<float>(contours[i].points.size()) - 2.0f;
    if (!(n > 0.0f))
        return 1.0f;
    const float detail = 1.0f - 0.00040690103f * signedAreaSum / n;
    return std::clamp(detail, 0.0f, 1.0f);
}

void SpriteOutlineGenerator::Generate(const uint8_t* pixels, int width, int height, int alphaTolerance,
    bool holeDetection, int extrusion, int simplificationMethod, float detail, float offset)
{
    contours.clear();
    BuildOutlineGrid(pixels, width, height, alphaTolerance, extrusion, referenceGrid);
    BuildOutlineGrid(pixels, width, height, alphaTolerance, extrusion, workingGrid);
    m_ScanStart = 0;

    const bool autoDetail = detail < 0.0f;
    const float imageArea = static_cast<float>(std::max(width, 0)) * static_cast<float>(std::max(height, 0));
    float signedAreaSum = 0.0f;
    dynamic_array<Vector2f> traced(kMemTempAlloc);
    int sign = 0;
    float area = 0.0f;
    while (NextContour(traced, sign, area))
    {
        if (sign == OutlineContour::kHole)
        {
            if (!holeDetection)
                continue;
            if (autoDetail && area < imageArea * 0.25f)
                continue;
        }
        contours.emplace_back(traced, width, height, sign, area, offset);
        signedAreaSum += sign == OutlineContour::kOuter ? area : -area;
    }

    if (autoDetail)
        detail = CalculateAutoDetail(signedAreaSum);

    for (size_t i = 0; i < contours.size(); ++i)
    {
        OutlineContour& contour = contours[i];
        contour.Simplify(simplificationMethod, detail);
        for (size_t k = 0; k < contour.points.size(); ++k)
        {
            contour.points[k].position.x = SnapToPixel(contour.points[k].position.x);
            contour.points[k].position.y = SnapToPixel(contour.points[k].position.y);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Free functions

bool GetOutlineRect(const SpriteOutlineGenerator& generator, Rectf& rect)
{
    if (generator.contours.empty())
        return false;
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (size_t i = 0; i < generator.contours.size(); ++i)
    {
        const OutlineContour& c = generator.contours[i];
        minX = std::min(minX, c.minX);
        minY = std::min(minY, c.minY);
        maxX = std::max(maxX, c.maxX);
        maxY = std::max(maxY, c.maxY);
    }
    rect.x = minX;
    rect.y = minY;
    rect.width = maxX - minX;
    rect.height = maxY - minY;
    return true;
}

dynamic_array<Vector2f> GetContourPath(const SpriteOutlineGenerator& generator, int index)
{
    dynamic_array<Vector2f> path(kMemDefault);
    if (index < 0 || static_cast<size_t>(index) >= generator.contours.size())
        return path;
    const OutlineContour& contour = generator.contours[index];
    path.reserve(contour.points.size());
    for (size_t i = 0; i < contour.points.size(); ++i)
        path.push_back(contour.points[i].position);
    RemoveCollinearPoints(path);
    return path;
}

void SetImageSize(OutlineContour& contour, int width, int height)
{
    contour.imageWidth = width;
    contour.imageHeight = height;
    contour.CalculateBounds();
}

void RemoveCollinearPoints(dynamic_array<Vector2f>& points)
{
    size_t i = 0;
    while (i + 2 < points.size())
    {
        if (LiesOnSegment(points[i + 1], points[i], points[i + 2]))
            points.erase(points.begin() + i + 1);
        else
            ++i;
    }
    if (points.size() >= 3 && LiesOnSegment(points[0], points[points.size() - 1], points[1]))
        points.erase(points.begin());
    if (points.size() >= 3 && LiesOnSegment(points[points.size() - 1], points[points.size() - 2], points[0]))
        points.pop_back();
}

void TessellateOutline(const SpriteOutlineGenerator& generator, dynamic_array<Vector2f>& vertices,
    dynamic_array<uint16_t>& indices, bool snapToPixels)
{
    if (generator.contours.empty())
        return;
    vertices.clear();
    indices.clear();

    TESSalloc alloc = {};
    alloc.memalloc = TessAlloc;
    alloc.memrealloc = TessRealloc;
    alloc.memfree = TessFree;
    TESStesselator* tess = tessNewTess(&alloc);
    if (tess == nullptr)
        return;

    dynamic_array<Vector2f> path(kMemTempAlloc);
    for (size_t c = 0; c < generator.contours.size(); ++c)
    {
        const OutlineContour& contour = generator.contours[c];
        path.clear();
        for (size_t i = 0; i < contour.points.size(); ++i)
            path.push_back(contour.points[i].position);
        RemoveCollinearPoints(path);
        if (!path.empty())
            tessAddContour(tess, 2, path.data(), sizeof(Vector2f), static_cast<int>(path.size()));
    }

    if (tessTesselate(tess, TESS_WINDING_NONZERO, TESS_POLYGONS, 3, 2, nullptr))
    {
        const TESSreal* tessVertices = tessGetVertices(tess);
        const TESSindex* elements = tessGetElements(tess);
        const int vertexCount = tessGetVertexCount(tess);
        const int elementCount = tessGetElementCount(tess);
        bool overflow = false;
        for (int e = 0; e < elementCount && !overflow; ++e)
        {
            for (int k = 0; k < 3; ++k)
            {
                const TESSindex source = elements[e * 3 + k];
                if (source == TESS_UNDEF || source < 0 || source >= vertexCount)
                    continue;
                const float x = tessVertices[source * 2];
                const float y = tessVertices[source * 2 + 1];
                size_t found = vertices.size();
                for (size_t v = 0; v < vertices.size(); ++v)
                {
                    if (std::fabs(vertices[v].x - x) <= 1e-5f && std::fabs(vertices[v].y - y) <= 1e-5f)
                    {
                        found = v;
                        break;
                    }
                }
                if (found == vertices.size())
                {
                    // Indices are 16-bit: a mesh that needs more vertices is not produced.
                    if (vertices.size() > 0xFFFF)
                    {
                        overflow = true;
                        break;
                    }
                    vertices.push_back(Vector2f(x, y));
                }
                indices.push_back(static_cast<uint16_t>(found));
            }
        }
        if (overflow)
        {
            vertices.clear();
            indices.clear();
        }
    }

    if (snapToPixels)
    {
        for (size_t v = 0; v < vertices.size(); ++v)
        {
            vertices[v].x = SnapToPixel(vertices[v].x);
            vertices[v].y = SnapToPixel(vertices[v].y);
        }
    }
    tessDeleteTess(tess);
}
