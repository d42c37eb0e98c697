// The box outline over a sliced or tiled sprite: cell classification, single quads that keep the
// corners' distances, scaling without borders, tiled grids, and the cases that leave no result.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/2D/SpriteTiling/TilingShapeGenerator.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    TilingShapeLayout MakeShapeLayout(const Vector4f& border, const Vector2f& newSize, int32_t drawMode)
    {
        TilingShapeLayout p;
        p.border = border;
        p.pivot = Vector2f(0.5f, 0.5f);
        p.oldSize = Vector2f(1, 1);
        p.newSize = newSize;
        p.drawMode = drawMode;
        p.adaptiveTilingThreshold = 0.5f;
        return p;
    }

    // The quads as (left, bottom, right, top).
    std::vector<Vector4f> GenerateShape(const TilingShapeLayout& p, const Vector2f& boxMin, const Vector2f& boxMax)
    {
        Polygon2D result(kMemTempAlloc);
        result.SetDefault();
        JobFence fence;
        TilingShapeGenerator::ScheduleGenerate(fence, p, boxMin, boxMax, result, 0.0025f);
        SyncFence(fence);
        std::vector<Vector4f> quads;
        for (int32_t i = 0; i < result.GetPathCount(); ++i)
        {
            const Polygon2D::TPath& path = result.GetPath(i);
            EXPECT_EQ(4u, path.size());
            if (path.size() == 4)
                quads.push_back(Vector4f(path[0].x, path[0].y, path[2].x, path[2].y));
        }
        return quads;
    }

    void ExpectShapeQuads(const std::vector<Vector4f>& expected, const std::vector<Vector4f>& actual)
    {
        ASSERT_EQ(expected.size(), actual.size());
        for (size_t i = 0; i < expected.size(); ++i)
            for (int a = 0; a < 4; ++a)
                EXPECT_NEAR((&expected[i].x)[a], (&actual[i].x)[a], 1e-5f) << "quad " << i << " value " << a;
    }

    const Vector4f kShapeBorder(0.25f, 0.25f, 0.25f, 0.25f);
}

TEST(TilingShapeGenerator, ClassifiesPointsIntoCellsAndMissingBordersIntoTheMiddle)
{
    const Vector2f rectMin(-0.5f, -0.5f), rectMax(0.5f, 0.5f);
    const struct
    {
        Vector2f point, innerMin, innerMax;
        int32_t cell;
    } cases[] = {
        {{-0.5f, -0.5f}, {-0.25f, -0.25f}, {0.25f, 0.25f}, 0},
        {{0.0f, -0.4f}, {-0.25f, -0.25f}, {0.25f, 0.25f}, 1},
        {{0.25f, 0.25f}, {-0.25f, -0.25f}, {0.25f, 0.25f}, 8},  // ties go to the upper cell
        {{-0.25f, 0.0f}, {-0.25f, -0.25f}, {0.25f, 0.25f}, 4},
        {{0.4f, 0.0f}, {-0.25f, -0.25f}, {0.25f, 0.25f}, 5},
        // No bottom or left border: below and left of the sprite is the middle.
        {{-0.9f, -0.9f}, {-0.5f, -0.5f}, {0.25f, 0.25f}, 4},
        {{0.0f, 0.9f}, {-0.5f, -0.5f}, {0.5f, 0.5f}, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.cell, TilingShapeGenerator::ClassifyPoint(c.point, c.innerMin, c.innerMax, rectMin, rectMax))
            << c.point.x << ", " << c.point.y;
}

TEST(TilingShapeGenerator, SlicedBoxesKeepTheirCornersDistances)
{
    // The full rectangle becomes the new size's rectangle.
    ExpectShapeQuads({Vector4f(-1.0f, -0.5f, 1.0f, 0.5f)},
        GenerateShape(MakeShapeLayout(kShapeBorder, Vector2f(2, 1), 1), Vector2f(-0.5f, -0.5f), Vector2f(0.5f, 0.5f)));
    // Inside the bottom-left corner cell: same size, same distance from the left and bottom edges.
    ExpectShapeQuads({Vector4f(-0.95f, -0.7f, -0.8f, -0.6f)},
        GenerateShape(MakeShapeLayout(kShapeBorder, Vector2f(2, 1.5f), 1), Vector2f(-0.45f, -0.45f),
            Vector2f(-0.3f, -0.35f)));
    // Without borders the box scales by new size / old size about the pivot.
    ExpectShapeQuads({Vector4f(-0.5f, -0.75f, 0.5f, 1.5f)},
        GenerateShape(MakeShapeLayout(Vector4f(), Vector2f(2, 3), 1), Vector2f(-0.25f, -0.25f), Vector2f(0.25f, 0.5f)));
}

TEST(TilingShapeGenerator, TiledBoxCuttingTheCentreBecomesOneQuadPerTile)
{
    // The box starts inside the bottom edge (0.15 into it) and ends at the top-right corner; the edge
    // repeats three times at width 2, so the box's left side repeats in each tile.
    ExpectShapeQuads(
        {Vector4f(-0.6f, -0.5f, -0.25f, 0.5f), Vector4f(-0.1f, -0.5f, 0.25f, 0.5f), Vector4f(0.4f, -0.5f, 1.0f, 0.5f)},
        GenerateShape(MakeShapeLayout(kShapeBorder, Vector2f(2, 1), 2), Vector2f(-0.1f, -0.5f), Vector2f(0.5f, 0.5f)));
    // Not cutting the centre: one quad even when tiled.
    ExpectShapeQuads({Vector4f(-1.0f, -0.5f, 1.0f, 0.5f)},
        GenerateShape(MakeShapeLayout(kShapeBorder, Vector2f(2, 1), 2), Vector2f(-0.5f, -0.5f), Vector2f(0.5f, 0.5f)));
}

TEST(TilingShapeGenerator, BoxesOutsideTheInnerSpanOrTooManyTilesLeaveTheResult)
{
    // No bottom border and the box wholly below the sprite: the result stays as prepared.
    const std::vector<Vector4f> prepared = {Vector4f(-1.0f, -1.0f, 1.0f, 1.0f)};
    ExpectShapeQuads(prepared,
        GenerateShape(MakeShapeLayout(Vector4f(0.25f, 0.0f, 0.25f, 0.25f), Vector2f(2, 1), 1), Vector2f(-0.1f, -0.9f),
            Vector2f(0.1f, -0.7f)));
    // A tiled cell repeated past the tile limit: no result instead of a flood of quads.
    ExpectShapeQuads(prepared,
        GenerateShape(MakeShapeLayout(kShapeBorder, Vector2f(1e5f, 1e5f), 2), Vector2f(-0.1f, -0.1f),
            Vector2f(0.5f, 0.5f)));
    // So past the whole numbers: not a hang.
    ExpectShapeQuads(prepared,
        GenerateShape(MakeShapeLayout(kShapeBorder, Vector2f(1e30f, 1), 2), Vector2f(-0.1f, -0.1f),
            Vector2f(0.5f, 0.5f)));
}
