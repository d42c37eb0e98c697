/*
 * Traces the solid area of an RGBA image into closed contours and offers them as paths, as a
 * bounding rectangle or as a triangle mesh. Generate builds two equal corner grids: the reference
 * grid stays unchanged and tells outer borders from holes, while the working grid is consumed by
 * the trace. NextContour finds the first set corner, walks the border with TraceStep and lets
 * ClearTracedContour flip the enclosed area, so holes and islands nested inside surface in later
 * passes. Simplification waits until tracing ends, because automatic detail needs the totals.
 */
#include "Runtime/Graphics/SpriteOutlineGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Geometry/Tess2.h"
#include "Runtime/Graphics/SpriteOutlineInternal.h"

namespace
{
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

    // Halves go up on both sides of zero: 2.5 becomes 3 and -2.5 becomes -2, whereas std::round
    // would give -3.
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
    // Rounded up to whole words: a 5 x 7 grid has 35 bits and takes 2 words.
    const size_t words = (static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height) + 31) / 32;
    m_Bits.resize_initialized(words, 0u);
    // Clears words kept from an earlier use as well, whatever the resize leaves in them.
    std::fill(m_Bits.begin(), m_Bits.end(), 0u);
}

bool OutlineBitGrid::Get(int x, int y) const
{
    // Without this test x = -1 would alias the last column of the row before. TraceStep relies on
    // it, as it probes neighbours beyond the border.
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return false;
    // Rows follow each other without padding: with width 5, (3, 6) is bit 33, which is bit 1 of
    // word 1.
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
        // Drops the bits below start in the first word only: start 37 is word 1, shift 5, so
        // indices 32 to 36 are ignored.
        if (word == (start >> 5))
            bits &= ~0u << (start & 31);
        // __builtin_ctz is undefined for 0, so empty words have to be skipped first.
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
    // A row of width pixels has width + 1 corners, hence the extra column and row. The reset comes
    // before the early return, so missing pixels give an empty grid rather than a stale one.
    grid.Reset(width + 1, height + 1);
    if (width == 0 || height == 0 || pixels == nullptr)
        return;

    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    dynamic_array<uint8_t> solid(kMemTempAlloc);
    solid.resize_uninitialized(count);
    // Alpha is the fourth byte of each pixel and the comparison is strict: tolerance 0 accepts
    // alpha 1 and up, 255 accepts nothing.
    for (size_t i = 0; i < count; ++i)
        solid[i] = pixels[i * 4 + 3] > alphaTolerance ? 1 : 0;

    if (extrusion != 0)
    {
        // City-block distance to the nearest solid pixel, in two passes.
        dynamic_array<int32_t> distance(kMemTempAlloc);
        distance.resize_uninitialized(count);
        // Larger than any real distance, since opposite corner pixels are only width + height - 2
        // steps apart.
        const int32_t far = width + height;
        // The forward pass carries distances from above and from the left, the backward pass from
        // below and from the right. In a single row of 4 pixels with only pixel 2 solid, the first
        // pass gives 5, 5, 0, 1 and the second 2, 1, 0, 1; extrusion 1 then makes pixels 1 to 3
        // solid. Growth stops at the image edge.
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
            // Neighbouring solid pixels share corners, so setting one again is harmless.
            grid.Set(x, y, true);
            grid.Set(x + 1, y, true);
            grid.Set(x, y + 1, true);
            grid.Set(x + 1, y + 1, true);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// SpriteOutlineGenerator

SpriteOutlineGenerator::SpriteOutlineGenerator() : contours(kMemDefault), m_ScanStart(0) {}

// Finds the next border corner by turning around current, starting just after the direction that
// leads back to previous. The two must be adjacent lattice corners. Returns false when they
// coincide or when current has no set neighbour.
bool SpriteOutlineGenerator::TraceStep(const Vector2f& previous, const Vector2f& current, Vector2f& next) const
{
    if (SamePosition(previous, current))
        return false;
    const int fromDirection = StepDirection(previous.x - current.x, previous.y - current.y);
    // The eighth try is the direction of previous itself, so at a dead end the path turns back
    // instead of stopping.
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

// Removes a traced contour by flipping everything it encloses: solid corners become clear, and
// clear corners of a hole become set, ready to be traced as a contour of their own. Each border
// crossing of a row inverts the span between itself and column a; where spans overlap they cancel.
// With a = 3 and borders at columns 2 and 7, the spans 2 to 2 and 3 to 6 leave columns 2 to 6
// flipped once.
void SpriteOutlineGenerator::ClearTracedContour(const dynamic_array<Vector2f>& traced)
{
    const int count = static_cast<int>(traced.size());
    if (count == 0)
        return;
    const int a = static_cast<int>(traced[0].x);
    // The path is closed, so the row before the first corner is that of the last one.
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
        // Consecutive corners on one row count as a single crossing. Reached from row 2, a run at
        // columns 5, 4, 3 on row 3 gives r = 5; reached from row 4 it gives r = 3.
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

    // Must follow the inversions, which can leave border corners set or clear and would set
    // cleared ones again.
    for (int k = 0; k < count; ++k)
        workingGrid.Set(static_cast<int>(traced[k].x), static_cast<int>(traced[k].y), false);
}

// Delivers the next contour of at least 4 square pixels, with its points ordered by sign, or
// returns false once the working grid is empty.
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
        // The working grid may have been flipped here, so only the reference grid still knows
        // whether this corner belonged to a solid pixel.
        sign = referenceGrid.Get(sx, sy) ? OutlineContour::kOuter : OutlineContour::kHole;

        traced.clear();
        double signedArea = 0.0;
        // A virtual corner left of the start. The scan found start first, so that position is
        // clear or outside the grid, and the walk begins on the border.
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
            // Shoelace term of one edge. It is added before the test for the start corner, so the
            // closing edge counts too.
            signedArea += (static_cast<double>(current.x) * next.y - static_cast<double>(next.x) * current.y) / 2.0;
            previous = current;
            current = next;
            if (SamePosition(current, start))
                break;
        }

        // Has to precede the area test: a rejected contour left in the grid would be found again
        // forever.
        ClearTracedContour(traced);

        // A 2 x 2 pixel block has area 4 and stays, a 3 x 1 strip has area 3 and is dropped.
        if (std::fabs(signedArea) < 4.0)
            continue;

        // Outer contours get a positive signed area and holes a negative one. As long as later
        // steps keep that order, the windings +1 and -1 add up to 0 inside a hole, which the
        // non-zero rule then leaves unfilled.
        if ((sign == OutlineContour::kOuter && signedArea < 0.0) || (sign == OutlineContour::kHole && signedArea > 0.0))
            std::reverse(traced.begin(), traced.end());
        area = static_cast<float>(std::fabs(signedArea));
        return true;
    }
}

// Derives one detail value for all contours from the net area per estimated triangle. An outer
// contour of p points counts p - 2 triangles, a hole a flat 2. An area of 10000 with n = 10 gives
// about 0.59; a larger area per triangle lowers the detail, so more points are kept.
float SpriteOutlineGenerator::CalculateAutoDetail(float signedAreaSum) const
{
    float n = 0.0f;
    for (size_t i = 0; i < contours.size(); ++i)
        n += contours[i].sign == OutlineContour::kHole ? 2.0f : static_cast<float>(contours[i].points.size()) - 2.0f;
    // Avoids dividing by zero, for instance when there are no contours.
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
    // A reused generator would otherwise resume at the last start corner of the previous image.
    m_ScanStart = 0;

    const bool autoDetail = detail < 0.0f;
    const float imageArea = static_cast<float>(std::max(width, 0)) * static_cast<float>(std::max(height, 0));
    float signedAreaSum = 0.0f;
    dynamic_array<Vector2f> traced(kMemTempAlloc);
    int sign = 0;
    float area = 0.0f;
    while (NextContour(traced, sign, area))
    {
        // Skipping a hole only leaves it out of the result. It is already cleared from the working
        // grid, so islands inside it are still found.
        if (sign == OutlineContour::kHole)
        {
            if (!holeDetection)
                continue;
            // In a 100 x 100 image, automatic detail ignores holes below 2500 square pixels.
            if (autoDetail && area < imageArea * 0.25f)
                continue;
        }
        contours.emplace_back(traced, width, height, sign, area, offset);
        signedAreaSum += sign == OutlineContour::kOuter ? area : -area;
    }

    // Needs every contour collected and its point count not yet reduced by Simplify.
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

// Returns a cleaned copy, which can hold fewer points than the contour; an index out of range
// gives an empty path.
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

// Treats the list as a closed path and drops points lying between their neighbours, within a small
// tolerance. Every removal requires at least 3 points, so 2 or more always remain of such a list.
void RemoveCollinearPoints(dynamic_array<Vector2f>& points)
{
    size_t i = 0;
    while (i + 2 < points.size())
    {
        // After a removal i stays put, so the same anchor is tested against the next point and a
        // long straight run collapses fully.
        if (LiesOnSegment(points[i + 1], points[i], points[i + 2]))
            points.erase(points.begin() + i + 1);
        else
            ++i;
    }
    // The loop never tests the two end points. In (1,0), (2,0), (2,2), (0,2), (0,0) the first
    // point lies between the last and the second and goes here.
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
    // Cleared before anything can fail, so a failed allocation or tessellation leaves empty
    // outputs.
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
        // The tessellator copies the coordinates, which is why path can be reused for the next
        // contour.
        if (!path.empty())
            tessAddContour(tess, 2, path.data(), sizeof(Vector2f), static_cast<int>(path.size()));
    }

    // Asks for polygons of at most 3 corners and 2 coordinates per vertex; the null normal lets
    // the library compute one.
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
                // TESS_UNDEF marks an unused polygon corner.
                if (source == TESS_UNDEF || source < 0 || source >= vertexCount)
                    continue;
                const float x = tessVertices[source * 2];
                const float y = tessVertices[source * 2 + 1];
                size_t found = vertices.size();
                // Welds vertices at the same position with a linear search, so the cost grows with
                // the square of the vertex count.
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
        // Discards the partial mesh, so callers get either all triangles or none.
        if (overflow)
        {
            vertices.clear();
            indices.clear();
        }
    }

    // Runs after welding and moves positions only, so the indices stay valid even if two vertices
    // land on the same pixel.
    if (snapToPixels)
    {
        for (size_t v = 0; v < vertices.size(); ++v)
        {
            vertices[v].x = SnapToPixel(vertices[v].x);
            vertices[v].y = SnapToPixel(vertices[v].y);
        }
    }
    // tessVertices and elements point into the tessellator's memory, so it is released only after
    // they have been copied.
    tessDeleteTess(tess);
}
