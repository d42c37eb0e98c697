/*
 * These tests pin down how a Polygon2D stores its paths: which indices SetPath accepts, how
 * SetPathCount grows and shrinks the path array, and what SetDefault leaves behind. Each test
 * builds its own polygon, feeds it through MakePath and compares points with ExpectPoints. Labels
 * and capacities are checked as well as points, so a change in how memory is reserved fails here
 * even when the geometry is right.
 */
#include <gtest/gtest.h>

#include "Runtime/Geometry/Polygon2D.h"
#include "Testing/LogCapture.h"

namespace
{
    Polygon2D::TPath MakePath(MemLabelId label, std::initializer_list<Vector2f> points)
    {
        Polygon2D::TPath path(label);
        for (const Vector2f& p : points)
            path.push_back(p);
        return path;
    }

    // Coordinates are compared exactly, without a tolerance, which suits paths that are copied and
    // never computed.
    void ExpectPoints(const Polygon2D::TPath& path, std::initializer_list<Vector2f> expected)
    {
        // The size check must come first because the loop indexes path by the expected count. A
        // fatal failure leaves only this helper; the calling test goes on.
        ASSERT_EQ(expected.size(), path.size());
        size_t i = 0;
        for (const Vector2f& p : expected)
        {
            EXPECT_EQ(p.x, path[i].x) << i;
            EXPECT_EQ(p.y, path[i].y) << i;
            ++i;
        }
    }
}  // namespace

TEST(Polygon2D, SetPathCreatesTheFirstPathOnly)
{
    Polygon2D polygon(kMemPhysics2D);
    const Polygon2D::TPath triangle = MakePath(kMemTempAlloc, {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)});

    {
        LogCapture log;
        // On an empty polygon index 0 is the one that creates a path; 1 would leave a gap, so it
        // is refused with one log entry and the count stays 0.
        polygon.SetPath(1, triangle);
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("Failed setting path. Index is out of bounds.", log.Messages()[0]);
        EXPECT_STREQ("Runtime/Geometry/Polygon2D", log.Entries()[0].file.c_str());
        EXPECT_EQ(27, log.Entries()[0].line);
        EXPECT_EQ(1, log.Entries()[0].mode);
        EXPECT_EQ(0, polygon.GetPathCount());
    }

    polygon.SetPath(0, triangle);
    ASSERT_EQ(1, polygon.GetPathCount());
    EXPECT_EQ(1u, polygon.GetPathCapacity());
    ExpectPoints(polygon.GetPath(0), {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)});
    // The copy takes the polygon's label and exact capacity, whatever the source had.
    EXPECT_EQ(kMemPhysics2D, polygon.GetPath(0).get_memory_label());
    EXPECT_EQ(3u, polygon.GetPath(0).capacity());

    // With one path stored, -1 lies below the range and 1 equals the count. Neither appends.
    for (int index : {-1, 1})
    {
        LogCapture log;
        polygon.SetPath(index, triangle);
        EXPECT_EQ(1u, log.Count()) << index;
        EXPECT_EQ(1, polygon.GetPathCount());
    }
}

TEST(Polygon2D, SetPathCount)
{
    Polygon2D polygon(kMemPhysics2D);
    polygon.SetPath(0, MakePath(kMemDefault, {Vector2f(1, 2), Vector2f(3, 4)}));

    polygon.SetPathCount(3);
    ASSERT_EQ(3, polygon.GetPathCount());
    EXPECT_EQ(3u, polygon.GetPathCapacity());  // exact, no doubling
    ExpectPoints(polygon.GetPath(0), {Vector2f(1, 2), Vector2f(3, 4)});
    for (int i = 1; i < 3; ++i)
    {
        EXPECT_EQ(0u, polygon.GetPath(i).size());
        EXPECT_EQ(0u, polygon.GetPath(i).capacity());
        EXPECT_EQ(kMemPhysics2D, polygon.GetPath(i).get_memory_label());
    }

    // This brings the total to three points, two in path 0 and one in path 2, so the zero total
    // checked below comes from dropping the paths.
    polygon.SetPath(2, MakePath(kMemDefault, {Vector2f(5, 6)}));
    polygon.SetPathCount(0);
    EXPECT_EQ(0, polygon.GetPathCount());
    EXPECT_EQ(3u, polygon.GetPathCapacity());  // the path array keeps its block
    EXPECT_EQ(0u, polygon.GetTotalPointCount());
}

TEST(Polygon2D, SetPathReplacesPointsAndToleratesItself)
{
    Polygon2D polygon(kMemPhysics2D);
    polygon.SetPathCount(2);
    polygon.SetPath(1, MakePath(kMemDefault, {Vector2f(1, 1), Vector2f(2, 2), Vector2f(3, 3)}));
    polygon.SetPath(1, MakePath(kMemDefault, {Vector2f(9, 9)}));
    ExpectPoints(polygon.GetPath(1), {Vector2f(9, 9)});
    // Going from three points to one gives a capacity of 1, so the larger block is not kept.
    EXPECT_EQ(1u, polygon.GetPath(1).capacity());

    // Setting a path from itself keeps its points.
    polygon.SetPath(1, polygon.GetPath(1));
    ExpectPoints(polygon.GetPath(1), {Vector2f(9, 9)});
}

TEST(Polygon2D, SetDefault)
{
    Polygon2D polygon(kMemPhysics2D);
    polygon.SetDefault();
    ASSERT_EQ(1, polygon.GetPathCount());
    // The default is a square of side 2 around the origin, listed counter-clockwise from its lower
    // left corner when y points up.
    ExpectPoints(polygon.GetPath(0), {Vector2f(-1, -1), Vector2f(1, -1), Vector2f(1, 1), Vector2f(-1, 1)});
    EXPECT_EQ(4u, polygon.GetPath(0).capacity());
    EXPECT_EQ(kMemPhysics2D, polygon.GetPath(0).get_memory_label());

    // Further paths are dropped.
    Polygon2D several(kMemPhysics2D);
    several.SetPathCount(3);
    several.SetDefault();
    EXPECT_EQ(1, several.GetPathCount());
    EXPECT_EQ(4u, several.GetPath(0).size());
}
