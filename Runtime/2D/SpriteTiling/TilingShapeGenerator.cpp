/*
 * Maps an axis-aligned box given on the source sprite to polygon paths on the sliced or tiled
 * drawing of that sprite. ScheduleGenerate packs the layout and the two box corners into a heap
 * record, which GenerateJob consumes on a worker or inline. Generate finds the grid cell of each
 * corner, has MapCellShape repeat that corner over the tiles of its section, and pairs the two
 * resulting point lists into quads. The record's cell polygons are the scratch state between these
 * steps: inputs are relative to a cell's lower left corner, outputs are in the drawing's space
 * around the pivot.
 */
#include "Runtime/2D/SpriteTiling/TilingShapeGenerator.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    // Absolute slack in units, used when comparing points and borders with cell boundaries; it is
    // separate from the merge tolerance carried in the job data.
    const float kShapeEpsilon = 1e-6f;

    // Bit flags, so that a corner cell can carry two sides at once.
    enum ShapeSide : uint32_t
    {
        kShapeSideLeft = 1,
        kShapeSideBottom = 2,
        kShapeSideRight = 4,
        kShapeSideTop = 8,
    };

    // The sides of each cell that lie on the sprite's outline.
    const uint32_t kCellOuterSides[9] = {kShapeSideLeft | kShapeSideBottom, kShapeSideBottom,
        kShapeSideBottom | kShapeSideRight, kShapeSideLeft, 0, kShapeSideRight, kShapeSideLeft | kShapeSideTop,
        kShapeSideTop, kShapeSideRight | kShapeSideTop};

    // A point a rounding error below a boundary still counts as having reached it.
    bool ShapeAtLeast(float a, float b)
    {
        return a >= b - kShapeEpsilon;
    }
    // Used to tell whether a border has any thickness: equal inner and outer edges mean that row
    // or column does not exist.
    bool ShapeDiffers(float a, float b)
    {
        return std::fabs(a - b) > kShapeEpsilon;
    }

    // The 3 by 3 grid of the source sprite, relative to its pivot. A 4 by 4 sprite with pivot 0.5
    // and borders of 1 gives a rect of -2 to 2 and an inner part of -1 to 1. Borders wider than
    // the sprite make innerMin exceed innerMax, so users of these fields can't assume an order.
    struct ShapeCellGeometry
    {
        Vector2f rectMin, rectMax, innerMin, innerMax;

        explicit ShapeCellGeometry(const TilingShapeLayout& p)
        {
            const Vector2f pivotOffset(p.pivot.x * p.oldSize.x, p.pivot.y * p.oldSize.y);
            rectMin = Vector2f(-pivotOffset.x, -pivotOffset.y);
            rectMax = Vector2f(p.oldSize.x - pivotOffset.x, p.oldSize.y - pivotOffset.y);
            innerMin = Vector2f(p.border.x - pivotOffset.x, p.border.y - pivotOffset.y);
            innerMax = Vector2f(p.oldSize.x - p.border.z - pivotOffset.x, p.oldSize.y - p.border.w - pivotOffset.y);
        }
        // Lower left corner of a cell, the origin of its local coordinates. In the 4 by 4 example
        // cell 5 (right column, middle row) starts at (1, -1).
        Vector2f CellCorner(int32_t cell) const
        {
            const float xs[3] = {rectMin.x, innerMin.x, innerMax.x};
            const float ys[3] = {rectMin.y, innerMin.y, innerMax.y};
            return Vector2f(xs[cell % 3], ys[cell / 3]);
        }
    };

    // Compares squared distances, so the caller passes the tolerance squared. The test is strict:
    // a tolerance of zero merges nothing, not even equal points.
    bool ShapeNearAny(const Polygon2D::TPath& path, const Vector2f& q, float toleranceSq)
    {
        for (const Vector2f& p : path)
        {
            const float dx = p.x - q.x, dy = p.y - q.y;
            if (dx * dx + dy * dy < toleranceSq)
                return true;
        }
        return false;
    }

    // One axis of a whole tile: offset from the tile's centre.
    float MapWholeTileAxis(float p, float source, float tile, bool nearOuter)
    {
        // Beyond the source's far edge the overhang keeps its length instead of being scaled: p =
        // 5, source 4, tile 6 gives 3 + 1 = 4 from the centre.
        if (p > source)
            return tile * 0.5f + (p - source);
        // The same for an overhang before the near edge, but only on the sprite's outline: p = -1
        // with tile 6 gives -4. In other cells a negative p is scaled below like an inner point.
        if (p < 0.0f && nearOuter)
            return -(tile * 0.5f - p);
        // Inside the source the position scales with the tile: p = 1, source 4, tile 6 gives (1 -
        // 2) * 6 / 4 = -1.5. A source without extent maps to the tile's centre, which avoids
        // dividing by zero.
        return source != 0.0f ? (p - source * 0.5f) * tile / source : 0.0f;
    }

    // The section slot whose cell is one of `cells`, first in section order.
    int32_t FindShapeSlot(const TilingShapeJobData& data, std::initializer_list<int32_t> cells)
    {
        for (int32_t s = 0; s < data.sectionCount; ++s)
            for (int32_t c : cells)
                if (data.sections[s].index == c)
                    return s;
        return -1;
    }

    int32_t ShapeCeil(float count)
    {
        const float c = std::ceil(count);
        // The range is checked before the cast because converting a float that doesn't fit an int
        // is undefined. A NaN fails both comparisons and gives 0 too.
        return c > 0.0f && c < 2147483647.0f ? int32_t(c) : 0;
    }
}

// All nine elements are spelled out because an array member can't hand one argument to each
// element; elements left out would be built without the label.
TilingShapeJobData::TilingShapeJobData(MemLabelId label)
    : cellInput{Polygon2D(label), Polygon2D(label), Polygon2D(label), Polygon2D(label), Polygon2D(label),
          Polygon2D(label), Polygon2D(label), Polygon2D(label), Polygon2D(label)}
    , cellOutput{Polygon2D(label), Polygon2D(label), Polygon2D(label), Polygon2D(label), Polygon2D(label),
          Polygon2D(label), Polygon2D(label), Polygon2D(label), Polygon2D(label)}
{
}

namespace TilingShapeGenerator
{
    // Returns column + 3 * row of the source cell holding the point. The far border is tested
    // first, so a point on innerMax belongs to the far cell, and points outside the sprite fall
    // into the nearest existing cell. With an inner part of -1 to 1 in a rect of -2 to 2, (1.5, 0)
    // gives row 3 and column 2, cell 5.
    int32_t ClassifyPoint(const Vector2f& point, const Vector2f& innerMin, const Vector2f& innerMax,
        const Vector2f& rectMin, const Vector2f& rectMax)
    {
        int32_t row = 3;
        if (ShapeAtLeast(point.y, innerMax.y) && ShapeDiffers(innerMax.y, rectMax.y))
            row = 6;
        else if (ShapeAtLeast(point.y, innerMin.y) && ShapeDiffers(innerMin.y, rectMax.y))
            row = 3;
        else if (innerMin.y > rectMin.y + kShapeEpsilon)
            row = 0;
        // Same scheme as the rows. A left border without thickness leaves points beyond it in the
        // middle column.
        int32_t column = 1;
        if (ShapeAtLeast(point.x, innerMax.x) && ShapeDiffers(innerMax.x, rectMax.x))
            column = 2;
        else if (ShapeAtLeast(point.x, innerMin.x) && ShapeDiffers(innerMin.x, rectMax.x))
            column = 1;
        else if (innerMin.x > rectMin.x + kShapeEpsilon)
            column = 0;
        return row + column;
    }

    // Repeats the cell's input paths over each tile of its section and appends the results to the
    // cell's output. It doesn't clear the output, so a caller mapping the same cell twice must
    // empty it in between.
    void MapCellShape(TilingShapeJobData& data, int32_t slot)
    {
        const TilingSection& section = data.sections[slot];
        const int32_t cell = section.index;
        const Polygon2D& input = data.cellInput[cell];
        const TilingShapeLayout& p = data.property;
        const TilingTileCounts t = SpriteTiling::GetTileCounts(section, p.drawMode, p.adaptiveTiling,
            p.adaptiveTilingThreshold);
        // Written as a negated comparison so that a NaN count returns as well.
        if (input.GetPathCount() == 0 || !(t.countY > 0.0f))
            return;
        const uint32_t outer = kCellOuterSides[cell];
        const float toleranceSq = data.tolerance * data.tolerance;
        const float sw = section.sourceSize.x, sh = section.sourceSize.y;
        // Zero or negative: how much smaller the destination is than the source on each axis. It
        // later pulls overhanging points back by the same amount.
        const Vector2f shrink(section.destSize.x < sw ? section.destSize.x - sw : 0.0f,
            section.destSize.y < sh ? section.destSize.y - sh : 0.0f);
        Polygon2D& output = data.cellOutput[cell];
        // Tiles run row by row from the bottom, left to right within a row. Generate indexes the
        // collected points as row * columns + column and depends on this order.
        for (float j = 0.0f; t.countY - j > 0.0f; j += 1.0f)
        {
            // Part of the tile that is visible: a count of 2.5 gives 1, 1 and 0.5. Adaptive tiles
            // are stretched to fit, so their last one is treated as whole.
            const float fy = t.countY - j > 1.0f ? 1.0f : (p.adaptiveTiling ? 1.0f : t.countY - j);
            for (float i = 0.0f; t.countX - i > 0.0f; i += 1.0f)
            {
                const float fx = t.countX - i > 1.0f ? 1.0f : (p.adaptiveTiling ? 1.0f : t.countX - i);
                const Vector2f o(section.destPosition.x + i * t.tileWidth, section.destPosition.y + j * t.tileHeight);
                for (int32_t pathIndex = 0; pathIndex < input.GetPathCount(); ++pathIndex)
                {
                    const Polygon2D::TPath& in = input.GetPath(pathIndex);
                    if (in.empty())
                        continue;
                    Polygon2D::TPath out(output.GetMemoryLabel());
                    // The path is closed, so the predecessor of the first point is the last one.
                    Vector2f previous = in.back();
                    for (const Vector2f& point : in)
                    {
                        // In a whole tile each input point yields at most one output point,
                        // dropped if it lies within the tolerance of one already in this path.
                        if (fx == 1.0f && fy == 1.0f)
                        {
                            const Vector2f mapped(o.x + t.tileWidth * 0.5f +
                                    MapWholeTileAxis(point.x, sw, t.tileWidth, (outer & kShapeSideLeft) != 0),
                                o.y + t.tileHeight * 0.5f +
                                    MapWholeTileAxis(point.y, sh, t.tileHeight, (outer & kShapeSideBottom) != 0));
                            if (!ShapeNearAny(out, mapped, toleranceSq))
                                out.push_back(mapped);
                            previous = point;
                            continue;
                        }
                        // Extent of the visible part of a cut tile: width 4 with fx 0.5 ends at 2.
                        const float ex = fx * t.tileWidth, ey = fy * t.tileHeight;
                        // At most two entries are filled for a point: one from the branches below
                        // and the fully clamped point after them.
                        Vector2f candidates[3];
                        int32_t candidateCount = 0;
                        Vector2f q = point;
                        // The point survives the cut; it is only held back at near sides that
                        // border another cell, while an outline side may keep its overhang.
                        if (point.x <= ex && point.y <= ey)
                        {
                            if (!(outer & kShapeSideLeft))
                                q.x = std::max(q.x, 0.0f);
                            if (!(outer & kShapeSideBottom))
                                q.y = std::max(q.y, 0.0f);
                            const Vector2f c(o.x + q.x, o.y + q.y);
                            if (!ShapeNearAny(out, c, toleranceSq))
                                candidates[candidateCount++] = c;
                        }
                        else if (outer & (kShapeSideRight | kShapeSideTop))
                        {
                            const float source[2] = {sw, sh};
                            const float extent[2] = {ex, ey};
                            for (int a = 0; a < 2; ++a)
                            {
                                // An overhang past the source moves in with the shrunken outline;
                                // a point between the cut and the source's edge lands on the cut.
                                // With source 4, destination 3 and extent 3, point 5 becomes 4,
                                // still 1 outside, and 3.5 becomes 3.
                                if (q[a] > source[a])
                                    q[a] += shrink[a];
                                else if (q[a] > extent[a])
                                    q[a] = extent[a];
                                // The predecessor is moved in a similar way, so that the distance
                                // sort below measures from about where it was placed.
                                if (previous[a] > source[a] && previous[a] > extent[a])
                                    previous[a] += shrink[a];
                                else if (previous[a] <= source[a] && previous[a] > extent[a])
                                    previous[a] = extent[a];
                            }
                            const Vector2f c(o.x + q.x, o.y + q.y);
                            if (!ShapeNearAny(out, c, toleranceSq))
                                candidates[candidateCount++] = c;
                        }
                        // Now clamp to the tile on the sides shared with other cells. Outline
                        // sides stay open, so q keeps an overhang there.
                        if (!(outer & kShapeSideLeft))
                            q.x = std::max(q.x, 0.0f);
                        if (!(outer & kShapeSideBottom))
                            q.y = std::max(q.y, 0.0f);
                        if (!(outer & kShapeSideRight))
                            q.x = std::min(q.x, ex);
                        if (!(outer & kShapeSideTop))
                            q.y = std::min(q.y, ey);
                        const Vector2f c(o.x + q.x, o.y + q.y);
                        bool nearEarlier = ShapeNearAny(out, c, toleranceSq);
                        // The candidates of this point aren't in the path yet, so they need their
                        // own duplicate test.
                        for (int32_t k = 0; k < candidateCount && !nearEarlier; ++k)
                        {
                            const float dx = candidates[k].x - c.x, dy = candidates[k].y - c.y;
                            nearEarlier = dx * dx + dy * dy < toleranceSq;
                        }
                        if (!nearEarlier)
                            candidates[candidateCount++] = c;
                        const Vector2f from(o.x + previous.x, o.y + previous.y);
                        // Nearest to the predecessor goes first, which keeps the outline from
                        // doubling back. The stable sort keeps insertion order at equal distances.
                        std::stable_sort(candidates, candidates + candidateCount,
                            [&](const Vector2f& a, const Vector2f& b) {
                                const float da = (a.x - from.x) * (a.x - from.x) + (a.y - from.y) * (a.y - from.y);
                                const float db = (b.x - from.x) * (b.x - from.x) + (b.y - from.y) * (b.y - from.y);
                                return da < db;
                            });
                        for (int32_t k = 0; k < candidateCount; ++k)
                            out.push_back(candidates[k]);
                        // Stores the unmodified point, discarding the adjustments made to previous
                        // above.
                        previous = point;
                    }
                    // Generate passes one-point paths, and a whole tile turns each into a single
                    // point, so a minPathLength above 1 would drop those tiles.
                    if (int32_t(out.size()) >= data.minPathLength)
                    {
                        output.SetPathCount(output.GetPathCount() + 1);
                        output.SetPath(output.GetPathCount() - 1, out);
                    }
                }
            }
        }
    }

    // Expects the box in cellInput[0], path 0: lower corner first, upper corner second. The early
    // returns happen before the result polygon is touched, so it then keeps what it held.
    void Generate(TilingShapeJobData& data)
    {
        const TilingShapeLayout& p = data.property;
        const ShapeCellGeometry g(p);
        if (data.cellInput[0].GetPathCount() == 0 || data.cellInput[0].GetPath(0).size() < 2)
            return;
        Vector2f corner[2] = {data.cellInput[0].GetPath(0)[0], data.cellInput[0].GetPath(0)[1]};
        // Cell 0 only carried the corners, which are copied by now; from here on it serves as a
        // real cell's input.
        data.cellInput[0].SetPathCount(0);
        const float minX = corner[0].x, minY = corner[0].y, maxX = corner[1].x, maxY = corner[1].y;

        const bool spanX = g.innerMax.x - g.innerMin.x >= kShapeEpsilon;
        const bool spanY = g.innerMax.y - g.innerMin.y >= kShapeEpsilon;
        // True if the box edge lies inside the stretching part, so the edge repeats in each tile
        // and leaves gaps. With an inner part of -1 to 1, minX = -0.5 cuts, while -1 doesn't: the
        // box then covers the tile from its start.
        const bool minCutsX = spanX && g.innerMin.x < minX && minX <= g.innerMax.x;
        const bool maxCutsX = spanX && g.innerMin.x <= maxX && maxX < g.innerMax.x;
        const bool minCutsY = spanY && g.innerMin.y < minY && minY <= g.innerMax.y;
        const bool maxCutsY = spanY && g.innerMin.y <= maxY && maxY < g.innerMax.y;

        // Lower left corner of the drawing relative to the pivot: pivot 0.5 and size 10 give -5.
        const Vector2f origin(-p.pivot.x * p.newSize.x, -p.pivot.y * p.newSize.y);
        SpriteTiling::ComputeSections(p.border, origin, p.newSize, p.oldSize, data.sections, data.sectionCount);

        int32_t cells[2], slots[2];
        for (int c = 0; c < 2; ++c)
        {
            cells[c] = ClassifyPoint(corner[c], g.innerMin, g.innerMax, g.rectMin, g.rectMax);
            // Slots index the sections of this layout, cells index the grid. A slot of -1 means
            // that the cell has no section at this size.
            slots[c] = FindShapeSlot(data, {cells[c]});
        }
        if (slots[0] < 0 && slots[1] < 0)
            return;
        for (int c = 0; c < 2; ++c)
        {
            if (slots[c] >= 0)
                continue;
            // A missing edge or centre cell is replaced by a neighbour that has a section; a
            // missing corner cell takes the other box corner's slot. The cell is updated with it,
            // since local coordinates and outline sides depend on the cell.
            int32_t substitute;
            switch (cells[c])
            {
                case 1: substitute = FindShapeSlot(data, {0, 2}); break;
                case 3: substitute = FindShapeSlot(data, {6, 0}); break;
                case 4: substitute = FindShapeSlot(data, {1, 3, 5, 7}); break;
                case 5: substitute = FindShapeSlot(data, {8, 2}); break;
                case 7: substitute = FindShapeSlot(data, {8, 6}); break;
                default: substitute = slots[1 - c]; break;
            }
            slots[c] = substitute;
            if (substitute >= 0)
                cells[c] = data.sections[substitute].index;
        }
        const bool middleRows = cells[0] / 3 == 1 && cells[1] / 3 == 1;
        const bool middleColumns = cells[0] % 3 == 1 && cells[1] % 3 == 1;
        // The box lies wholly beside the middle band both corners were assigned to. Without this
        // return the clamping below would flatten it onto the band's edge: with a band starting at
        // -2, a box from -5 to -3 would end up at -2 on both sides.
        if ((middleRows && (maxY < g.innerMin.y || minY > g.innerMax.y)) ||
            (middleColumns && (maxX < g.innerMin.x || minX > g.innerMax.x)))
            return;

        const bool tiled = p.drawMode == 2;
        const bool sliced = p.drawMode == 1;
        Polygon2D::TPath lists[2] = {Polygon2D::TPath(kMemTempJobAlloc), Polygon2D::TPath(kMemTempJobAlloc)};
        TilingTileCounts counts[2];
        for (int c = 0; c < 2; ++c)
        {
            // No neighbour was found either, so share the other corner's section; at least one
            // slot is valid here. The output is emptied because the first corner's points may
            // still be in it.
            if (slots[c] < 0)
            {
                slots[c] = slots[1 - c];
                cells[c] = cells[1 - c];
                data.cellOutput[cells[c]].SetPathCount(0);
            }
            const int32_t cell = cells[c];
            // std::clamp needs its lower bound not to exceed the upper one, hence the min and max:
            // oversized borders swap innerMin and innerMax.
            if (cell / 3 == 1)
                corner[c].y = std::clamp(corner[c].y, std::min(g.innerMin.y, g.innerMax.y),
                    std::max(g.innerMin.y, g.innerMax.y));
            if (cell % 3 == 1)
                corner[c].x = std::clamp(corner[c].x, std::min(g.innerMin.x, g.innerMax.x),
                    std::max(g.innerMin.x, g.innerMax.x));
            const TilingSection& section = data.sections[slots[c]];
            counts[c] = SpriteTiling::GetTileCounts(section, p.drawMode, p.adaptiveTiling, p.adaptiveTilingThreshold);
            // Also refuses counts that are not numbers or too large for whole tiles.
            const double tiles = std::ceil(double(counts[c].countX)) * std::ceil(double(counts[c].countY));
            // Cut tiles count as whole here: 2.5 by 1.2 tiles are 3 * 2 = 6.
            if (!(tiles <= double(kMaxTiles)))
                return;
            const Vector2f cellCorner = g.CellCorner(cell);
            Polygon2D::TPath start(kMemTempJobAlloc);
            // One point local to the cell: corner (1.5, 0) in a cell starting at (1, -1) becomes
            // (0.5, 1).
            start.push_back(Vector2f(corner[c].x - cellCorner.x, corner[c].y - cellCorner.y));
            data.cellInput[cell].SetPathCount(1);
            data.cellInput[cell].SetPath(0, start);
            MapCellShape(data, slots[c]);
            const Polygon2D& output = data.cellOutput[cell];
            // The lower corner is needed from each tile only if it cuts a tiled middle, the upper
            // one if it cuts in a mode other than sliced. Otherwise the outermost point is enough:
            // the first for the lower corner, the last for the upper.
            const bool allPoints = c == 0 ? (minCutsX || minCutsY) && tiled : !((!maxCutsX && !maxCutsY) || sliced);
            if (allPoints)
            {
                for (int32_t k = 0; k < output.GetPathCount(); ++k)
                    for (const Vector2f& point : output.GetPath(k))
                        lists[c].push_back(point);
            }
            else
            {
                if (output.GetPathCount() > 0 && !output.GetPath(c == 0 ? 0 : output.GetPathCount() - 1).empty())
                {
                    const Polygon2D::TPath& path = output.GetPath(c == 0 ? 0 : output.GetPathCount() - 1);
                    lists[c].push_back(c == 0 ? path.front() : path.back());
                }
                // The list holds at most one point now, so its grid must be 1 by 1 for the
                // indexing below.
                counts[c].countX = counts[c].countY = 1.0f;
            }
            // Both corners share this cell; the second mapping must start from an empty output or
            // its list would include the first corner's points.
            if (c == 0 && cells[0] == cells[1])
                data.cellOutput[cell].SetPathCount(0);
        }

        if (lists[0].empty() || lists[1].empty())
            return;
        Polygon2D& result = *data.result;
        // Nothing repeats: both lists hold one point, and a single quad spans them.
        if (sliced || (!minCutsX && !minCutsY && !maxCutsX && !maxCutsY))
        {
            const Vector2f a = lists[0][0], b = lists[1][0];
            Polygon2D::TPath quad(result.GetMemoryLabel());
            quad.push_back(Vector2f(a.x, a.y));
            quad.push_back(Vector2f(a.x, b.y));
            quad.push_back(Vector2f(b.x, b.y));
            quad.push_back(Vector2f(b.x, a.y));
            result.SetPathCount(1);
            result.SetPath(0, quad);
            return;
        }

        // Grid size of each list, cut tiles included: a count of 2.5 gives 3 columns. The lower
        // bound of 1 keeps the index arithmetic valid.
        const int32_t C0 = std::max(ShapeCeil(counts[0].countX), 1), R0 = std::max(ShapeCeil(counts[0].countY), 1);
        const int32_t C1 = std::max(ShapeCeil(counts[1].countX), 1), R1 = std::max(ShapeCeil(counts[1].countY), 1);
        const TilingSection& s0 = data.sections[slots[0]];
        const TilingSection& s1 = data.sections[slots[1]];
        const float w0 = counts[0].tileWidth, h0 = counts[0].tileHeight;
        const float w1 = counts[1].tileWidth, h1 = counts[1].tileHeight;
        const float x0 = s0.destPosition.x, y0 = s0.destPosition.y, x1 = s1.destPosition.x, y1 = s1.destPosition.y;
        const int32_t rows = std::max(R0, R1), columns = std::max(C0, C1);
        result.SetPathCount(rows * columns);
        int32_t next = 0;
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t k = 0; k < columns; ++k)
            {
                // A point list shorter than its grid (merged points) reads its last point.
                const size_t ai = std::min(size_t(std::min(r, R0 - 1)) * size_t(C0) + size_t(std::min(k, C0 - 1)),
                    lists[0].size() - 1);
                // Row-major like ai, but not limited to the list's end; a missing point makes the
                // quad end at its tile's edge instead.
                const size_t bi = size_t(std::min(r, R1 - 1)) * size_t(C1) + size_t(std::min(k, C1 - 1));
                const Vector2f a = lists[0][ai];
                const bool hasB = bi < lists[1].size();
                // Columns past the first list's grid begin at the tile edge of the upper corner's
                // section.
                const float left = k < C0 ? a.x : x1 + float(k) * w1;
                const float bottom = r < R0 ? a.y : y1 + float(r) * h1;
                // If the right edge doesn't cut the middle, quads before the last column run to
                // their tile's end: x0 = -4, w0 = 2, k = 1 gives 0. The last one reaches to the
                // mapped upper corner, closing the strip.
                const float right = (k < C0 - 1 && !maxCutsX) || !hasB ? x0 + float(k + 1) * w0 : lists[1][bi].x;
                const float top = (r < R0 - 1 && !maxCutsY) || !hasB ? y0 + float(r + 1) * h0 : lists[1][bi].y;
                Polygon2D::TPath quad(result.GetMemoryLabel());
                quad.push_back(Vector2f(left, bottom));
                quad.push_back(Vector2f(left, top));
                quad.push_back(Vector2f(right, top));
                quad.push_back(Vector2f(right, bottom));
                result.SetPath(next++, quad);
            }
    }

    // Takes ownership of the record and frees it with the label it was allocated with. The result
    // polygon stays with the caller.
    void GenerateJob(TilingShapeJobData* data)
    {
        Generate(*data);
        LUDEX_DELETE(data, kMemTempJobAlloc);
    }

    // The job writes through a pointer to result, so that polygon must stay alive and untouched
    // until the fence has completed.
    void ScheduleGenerate(JobFence& fence, const TilingShapeLayout& property, const Vector2f& boxMin,
        const Vector2f& boxMax, Polygon2D& result, float tolerance)
    {
        TilingShapeJobData* data = LUDEX_NEW(TilingShapeJobData, kMemTempJobAlloc)(kMemTempJobAlloc);
        data->property = property;
        data->result = &result;
        data->tolerance = tolerance;
        Polygon2D::TPath corners(kMemTempJobAlloc);
        corners.push_back(boxMin);
        corners.push_back(boxMax);
        data->cellInput[0].SetPathCount(1);
        data->cellInput[0].SetPath(0, corners);
        // Without a job queue the work is done before returning, and the fence isn't touched.
        if (GetJobQueue() == nullptr)
        {
            GenerateJob(data);
            return;
        }
        // The record belongs to the job from here on and may already be freed when this call
        // returns.
        ScheduleJob(
            fence, [](void* d) { GenerateJob(static_cast<TilingShapeJobData*>(d)); }, data, kJobFlagNone);
    }
}
