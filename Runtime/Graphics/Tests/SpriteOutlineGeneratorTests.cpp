/*
 * Paints small alpha images, runs the outline generator over them and checks the contours, their
 * simplification and the triangles made from them. An image passes through Generate, which fills
 * the generator's contours; the rectangle, path and tessellation helpers then read those contours,
 * so Generate or a hand-built contour has to come first. Expected values are worked out by hand on
 * the corner grid, where a block of w by h pixels has area w times h. Signed area and crossing
 * counts are computed here independently of the generator. A last test feeds pseudo-random images
 * through varied settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Graphics/SpriteOutlineGenerator.h"

namespace
{
    // RGBA image, transparent until filled.
    struct TestImage
    {
        int width, height;
        std::vector<uint8_t> pixels;

        // The cast comes first so that the whole product is computed as size_t. Zero bytes mean
        // alpha 0, and a size of 0 gives an empty buffer.
        TestImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0) {}

        // Sets alpha on the half-open range x0 to x1 - 1 and y0 to y1 - 1 and leaves the colour
        // bytes at zero. Fill(2, 3, 6, 5, 255) touches columns 2 to 5 and rows 3 to 4, eight
        // pixels. Nothing is clipped, so the rectangle must lie inside the image. A later call
        // with alpha 0 cuts a hole.
        void Fill(int x0, int y0, int x1, int y1, uint8_t alpha)
        {
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    pixels[(static_cast<size_t>(y) * width + x) * 4 + 3] = alpha;
        }

        // The hole-detection and edge-collapse setup of the sprite mesh path, without offset or detail.
        void Generate(SpriteOutlineGenerator& generator, bool holes = true, int extrusion = 0, int tolerance = 0) const
        {
            generator.Generate(pixels.data(), width, height, tolerance, holes, extrusion,
                SpriteOutlineGenerator::kEdgeCollapse, 0.0f, 0.0f);
        }
    };

    // Signed area by summing cross products of neighbouring points. The square (0,0), (4,0),
    // (4,4), (0,4) adds 0 + 16 + 16 + 0 = 32 and returns 16; the same points in reverse order
    // return -16. The sign therefore tells the winding, which the tests use to tell outer contours
    // from holes.
    double ShoelaceArea(const dynamic_array<OutlinePoint>& points)
    {
        double sum = 0.0;
        for (size_t i = 0; i < points.size(); ++i)
        {
            const Vector2f& a = points[i].position;
            // The modulo joins the last point to the first, because contours do not repeat their
            // starting point.
            const Vector2f& b = points[(i + 1) % points.size()].position;
            sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
        }
        return sum / 2.0;
    }

    // Side of the line from o to p on which q lies: 1, -1, or 0 when the three are collinear. With
    // o = (0,0), p = (1,0) and q = (0,1) the product is 1 * 1 - 0 * 0, so the result is 1.
    int Orientation(const Vector2f& o, const Vector2f& p, const Vector2f& q)
    {
        const double v = (double(p.x) - o.x) * (double(q.y) - o.y) - (double(p.y) - o.y) * (double(q.x) - o.x);
        return (v > 0) - (v < 0);
    }

    // Number of pairs of non-adjacent edges that cross properly.
    int CountSelfCrossings(const dynamic_array<OutlinePoint>& points)
    {
        const int n = static_cast<int>(points.size());
        int crossings = 0;
        for (int i = 0; i < n; ++i)
        {
            // Starting at i + 2 visits each pair of edges once and skips the next edge, which
            // shares a point with edge i.
            for (int j = i + 2; j < n; ++j)
            {
                // The first and the last edge also meet, at point 0, although their indices lie
                // far apart.
                if (i == 0 && j == n - 1)
                    continue;
                const Vector2f& a = points[i].position;
                const Vector2f& b = points[(i + 1) % n].position;
                const Vector2f& c = points[j].position;
                const Vector2f& d = points[(j + 1) % n].position;
                // Edges cross properly when each has its ends strictly on opposite sides of the
                // other. A touch or an overlap yields an orientation of 0 and a product of 0, so
                // it is not counted.
                if (Orientation(a, b, c) * Orientation(a, b, d) < 0 && Orientation(c, d, a) * Orientation(c, d, b) < 0)
                    ++crossings;
            }
        }
        return crossings;
    }

}  // namespace

// Without contours there is no rectangle to report: the call returns false and must leave its
// output argument alone, which the preset values make visible.
TEST(SpriteOutlineGenerator, TransparentImageHasNoOutline)
{
    TestImage image(8, 8);
    SpriteOutlineGenerator generator;
    image.Generate(generator);
    EXPECT_TRUE(generator.contours.empty());
    Rectf rect(1, 2, 3, 4);
    EXPECT_FALSE(GetOutlineRect(generator, rect));
    EXPECT_EQ(Rectf(1, 2, 3, 4), rect);
}

TEST(SpriteOutlineGenerator, FilledBlockGivesOneOuterContour)
{
    TestImage image(8, 8);
    image.Fill(2, 3, 6, 5, 255);  // 4 x 2 pixels
    SpriteOutlineGenerator generator;
    image.Generate(generator);
    ASSERT_EQ(1u, generator.contours.size());
    const OutlineContour& contour = generator.contours[0];
    EXPECT_EQ(OutlineContour::kOuter, contour.sign);
    EXPECT_FLOAT_EQ(8.0f, contour.area);
    // Collinear boundary corners are gone, leaving just the four corners of the block.
    EXPECT_EQ(4u, contour.points.size());
    EXPECT_DOUBLE_EQ(8.0, ShoelaceArea(contour.points));  // outer contours run with positive area

    Rectf rect;
    ASSERT_TRUE(GetOutlineRect(generator, rect));
    // Position and size, not two corners: the block from (2,3) to (6,5) is 4 wide and 2 high.
    EXPECT_EQ(Rectf(2, 3, 4, 2), rect);
}

// The limit is inclusive: an area of exactly 4 is kept. The three cases step through areas 1, 2
// and 4.
TEST(SpriteOutlineGenerator, ContoursBelowFourSquarePixelsAreDropped)
{
    struct Case
    {
        int x0, y0, x1, y1;
        size_t contours;
    } cases[] = {
        {3, 3, 4, 4, 0},  // a single pixel traces an area of 1
        {3, 3, 5, 4, 0},  // 2 x 1: area 2
        {3, 3, 5, 5, 1},  // 2 x 2: area 4
    };
    for (const Case& c : cases)
    {
        TestImage image(8, 8);
        image.Fill(c.x0, c.y0, c.x1, c.y1, 255);
        SpriteOutlineGenerator generator;
        image.Generate(generator);
        EXPECT_EQ(c.contours, generator.contours.size()) << c.x1 - c.x0 << "x" << c.y1 - c.y0;
    }
}

// A frame two pixels thick has an outer contour of 12 x 12 = 144, listed first, and a hole contour
// with the opposite winding.
TEST(SpriteOutlineGenerator, SquareWithHoleGivesOuterAndInnerContour)
{
    TestImage image(16, 16);
    image.Fill(2, 2, 14, 14, 255);
    image.Fill(4, 4, 12, 12, 0);  // 8 x 8 hole

    SpriteOutlineGenerator withHoles;
    image.Generate(withHoles, true);
    ASSERT_EQ(2u, withHoles.contours.size());
    EXPECT_EQ(OutlineContour::kOuter, withHoles.contours[0].sign);
    EXPECT_FLOAT_EQ(144.0f, withHoles.contours[0].area);
    const OutlineContour& hole = withHoles.contours[1];
    EXPECT_EQ(OutlineContour::kHole, hole.sign);
    // The hole is traced through the corners that touch no opaque pixel: 6 x 6.
    EXPECT_FLOAT_EQ(36.0f, hole.area);
    // The stored area is a positive 36 while the signed sum is negative, so code that needs the
    // direction has to use the sign field or the point order.
    EXPECT_DOUBLE_EQ(-36.0, ShoelaceArea(hole.points));
    // The hole pixels span corners 4 to 12. Corners 4 and 12 touch the frame, so the trace runs
    // from 5 to 11.
    EXPECT_FLOAT_EQ(5.0f, hole.minX);
    EXPECT_FLOAT_EQ(11.0f, hole.maxY);

    SpriteOutlineGenerator withoutHoles;
    image.Generate(withoutHoles, false);
    ASSERT_EQ(1u, withoutHoles.contours.size());
    EXPECT_EQ(OutlineContour::kOuter, withoutHoles.contours[0].sign);

    // A hole traces through the corners touching no opaque pixel: 3 x 3 pixels give an area of 1 and are
    // dropped, 4 x 4 give 4 and are kept.
    for (int side : {3, 4})
    {
        TestImage small(16, 16);
        small.Fill(2, 2, 14, 14, 255);
        // For side 3 the free corners are 7 and 8, one unit apart; for side 4 they are 7 to 9, two
        // units apart.
        small.Fill(6, 6, 6 + side, 6 + side, 0);
        SpriteOutlineGenerator generator;
        small.Generate(generator, true);
        EXPECT_EQ(side == 3 ? 1u : 2u, generator.contours.size()) << side;
    }
}

// A negative detail selects the automatic choice, which drops the hole. The second run differs in
// the detail value alone and keeps it, so the drop is not caused by the fixed limit of 4.
TEST(SpriteOutlineGenerator, AutomaticDetailDropsSmallHoles)
{
    TestImage image(16, 16);
    image.Fill(0, 0, 16, 16, 255);
    // The pixels span corners 4 to 10 and the trace runs from 5 to 9, hence 4 x 4 = 16. A quarter
    // of the image is 64.
    image.Fill(4, 4, 10, 10, 0);  // traced hole area 16, below a quarter of 256
    SpriteOutlineGenerator automatic;
    automatic.Generate(image.pixels.data(), 16, 16, 0, true, 0, SpriteOutlineGenerator::kEdgeCollapse, -1.0f, 0.0f);
    EXPECT_EQ(1u, automatic.contours.size());

    SpriteOutlineGenerator fixed;
    fixed.Generate(image.pixels.data(), 16, 16, 0, true, 0, SpriteOutlineGenerator::kEdgeCollapse, 0.0f, 0.0f);
    EXPECT_EQ(2u, fixed.contours.size());
}

TEST(SpriteOutlineGenerator, ExtrusionDilatesAsADiamond)
{
    TestImage image(7, 7);
    image.Fill(3, 3, 4, 4, 255);
    OutlineBitGrid grid;
    BuildOutlineGrid(image.pixels.data(), 7, 7, 0, 1, grid);
    // The grid stores pixel corners, one more than pixels in each direction.
    ASSERT_EQ(8, grid.GetWidth());
    ASSERT_EQ(8, grid.GetHeight());

    // The corner grid of the pixels (3,3), (2,3), (4,3), (3,2), (3,4).
    auto pixelSolid = [](int x, int y) { return std::abs(x - 3) + std::abs(y - 3) <= 1; };
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            // A corner is set when at least one of the four pixels around it is solid. Corner
            // (2,2) stays clear, because its nearest pixel (2,2) is two steps from (3,3); growing
            // as a square instead of a diamond would set it.
            const bool expected = pixelSolid(x, y) || pixelSolid(x - 1, y) || pixelSolid(x, y - 1) ||
                pixelSolid(x - 1, y - 1);
            EXPECT_EQ(expected, grid.Get(x, y)) << x << "," << y;
        }
    }
    // Reading outside the grid yields false, so neighbours of border corners can be queried
    // without a range check.
    EXPECT_FALSE(grid.Get(-1, 0));
    EXPECT_FALSE(grid.Get(8, 0));

    // After extrusion the single pixel is big enough to give a contour.
    SpriteOutlineGenerator generator;
    image.Generate(generator, true, 1);
    ASSERT_EQ(1u, generator.contours.size());
}

// A pixel is solid when its alpha is greater than the tolerance: 1 passes against 0 but not
// against 1, and at 255 not even full alpha passes. The generator is reused, so the empty results
// also show that Generate discards the contours of the call before.
TEST(SpriteOutlineGenerator, AlphaToleranceIsStrict)
{
    TestImage image(6, 6);
    image.Fill(1, 1, 5, 5, 1);
    SpriteOutlineGenerator generator;
    image.Generate(generator, true, 0, 0);
    EXPECT_EQ(1u, generator.contours.size());
    image.Generate(generator, true, 0, 1);
    EXPECT_TRUE(generator.contours.empty());

    image.Fill(1, 1, 5, 5, 255);
    image.Generate(generator, true, 0, 255);
    EXPECT_TRUE(generator.contours.empty());
}

// Checks properties rather than exact points, since the simplified outlines depend on method and
// detail.
TEST(SpriteOutlineGenerator, SimplificationKeepsShapesSimpleAndCoordinatesWhole)
{
    // A disc, a comb and rings with a gap; every method, detail and extrusion.
    const int size = 40;
    TestImage disc(size, size), comb(size, size), rings(size, size);
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            // Measured from the pixel centre, which makes the disc symmetric about (20,20).
            const float dx = x + 0.5f - 20.0f, dy = y + 0.5f - 20.0f;
            if (dx * dx + dy * dy < 15.0f * 15.0f)
                disc.Fill(x, y, x + 1, y + 1, 255);
            // A bar two rows high with one-pixel teeth in every fourth column, giving long thin
            // inlets where a careless shortcut would cut across a neighbour.
            if ((x > 1 && x < size - 2 && y > 1 && y < 4) || (x % 4 == 2 && y > 1 && y < size - 2))
                comb.Fill(x, y, x + 1, y + 1, 255);
            // The larger of the two axis distances gives square rings, two pixels thick and two
            // apart. Clearing row 20 to the right of the centre slits them open; the slit is one
            // pixel high, so extruding by 1 closes the rings again.
            const int ring = std::max(std::abs(x - size / 2), std::abs(y - size / 2));
            if (ring % 4 < 2 && !(y == size / 2 && x > size / 2))
                rings.Fill(x, y, x + 1, y + 1, 255);
        }
    }

    for (const TestImage* image : {&disc, &comb, &rings})
    {
        for (int method : {0, 1})
        {
            for (float detail : {0.0f, 0.5f, 1.0f, -1.0f})
            {
                for (int extrusion : {0, 1})
                {
                    SpriteOutlineGenerator generator;
                    generator.Generate(image->pixels.data(), size, size, 0, true, extrusion, method, detail,
                        extrusion ? 1.0f : 0.0f);
                    ASSERT_FALSE(generator.contours.empty());
                    for (const OutlineContour& contour : generator.contours)
                    {
                        SCOPED_TRACE(testing::Message()
                            << "method " << method << " detail " << detail << " extrusion " << extrusion);
                        // Even full detail reduction must leave four points, the size of a plain
                        // rectangle.
                        EXPECT_GE(contour.points.size(), 4u);
                        // Only edge collapse guards against crossings; vertex selection may cut across.
                        if (method == SpriteOutlineGenerator::kEdgeCollapse)
                        {
                            EXPECT_EQ(0, CountSelfCrossings(contour.points));
                        }
                        for (const OutlinePoint& p : contour.points)
                        {
                            // Points stay on whole coordinates through both simplification and the
                            // extruded runs.
                            EXPECT_EQ(std::floor(p.position.x), p.position.x);
                            EXPECT_EQ(std::floor(p.position.y), p.position.y);
                        }
                    }
                }
            }
        }
    }

    // Lower detail keeps more points.
    SpriteOutlineGenerator fine, coarse;
    fine.Generate(disc.pixels.data(), size, size, 0, true, 0, SpriteOutlineGenerator::kEdgeCollapse, 0.0f, 0.0f);
    coarse.Generate(disc.pixels.data(), size, size, 0, true, 0, SpriteOutlineGenerator::kEdgeCollapse, 0.9f, 0.0f);
    EXPECT_GT(fine.contours[0].points.size(), coarse.contours[0].points.size());
}

// Four points are the floor for both methods, even at detail 1 where the most reduction is asked
// for.
TEST(SpriteOutlineGenerator, SquareIsNeverSimplified)
{
    TestImage image(8, 8);
    image.Fill(1, 1, 7, 7, 255);
    for (int method : {0, 1})
    {
        SpriteOutlineGenerator generator;
        generator.Generate(image.pixels.data(), 8, 8, 0, true, 0, method, 1.0f, 0.0f);
        ASSERT_EQ(1u, generator.contours.size());
        EXPECT_EQ(4u, generator.contours[0].points.size());
    }
}

TEST(SpriteOutlineGenerator, EdgeCollapseStopsBeforeASelfCrossing)
{
    // A U shape: dropping (10,0) would cut through the inner wall at x = 4.
    const Vector2f shape[] = {Vector2f(0, 0), Vector2f(10, 0), Vector2f(10, 10), Vector2f(6, 10), Vector2f(6, 3),
        Vector2f(4, 3), Vector2f(4, 10), Vector2f(0, 10)};
    OutlineContour contour;
    for (const Vector2f& p : shape)
    {
        OutlinePoint point = {};
        point.position = p;
        point.convexity = 1;
        // A negative cost marks a point that is no candidate for removal. The test then enables
        // chosen points by giving them a cost of zero or more.
        point.collapseCost = -1.0f;
        contour.points.push_back(point);
    }
    // This is the edge that would replace (10,0). It meets the inner walls at (6,6) and (4,4). The
    // second segment merely shares its end points with the contour, which does not count as an
    // intersection.
    EXPECT_TRUE(contour.SegmentIntersectsContour(Vector2f(0, 0), Vector2f(10, 10)));
    EXPECT_FALSE(contour.SegmentIntersectsContour(Vector2f(4, 10), Vector2f(0, 0)));

    contour.points[1].collapseCost = 0.0f;  // cheapest, but crossing
    contour.points[7].collapseCost = 5.0f;  // (0,10): removable
    // The cheapest point, (10,0), is tried first and refused, then (0,10) at cost 5 is removed.
    // One successful call thus takes out one point, but may pass over several candidates.
    ASSERT_TRUE(contour.CollapseCheapestVertex());
    EXPECT_EQ(7u, contour.points.size());
    // The refused point stays in place and loses its candidate status, so the search does not try
    // it again.
    EXPECT_FLOAT_EQ(-1.0f, contour.points[1].collapseCost);
    EXPECT_FLOAT_EQ(10.0f, contour.points[1].position.x);
    EXPECT_FLOAT_EQ(4.0f, contour.points[6].position.x);  // (4,10) is now last
    // The cost of the removed point moves on to its successor (0,0), whose accumulated cost was 0
    // before.
    EXPECT_FLOAT_EQ(5.0f, contour.points[0].accumulatedCost);

    // Only crossing candidates left: the collapse fails and keeps every point.
    for (OutlinePoint& p : contour.points)
        p.collapseCost = -1.0f;
    contour.points[1].collapseCost = 0.0f;
    EXPECT_FALSE(contour.CollapseCheapestVertex());
    EXPECT_EQ(7u, contour.points.size());
}

// Drops points lying on the segment between their neighbours, treating the list as closed, and
// keeps the order of the rest.
TEST(SpriteOutlineGenerator, RemoveCollinearPoints)
{
    dynamic_array<Vector2f> points;
    for (const Vector2f& p : {Vector2f(0, 0), Vector2f(1, 0), Vector2f(2, 0), Vector2f(2, 1), Vector2f(2, 2),
             Vector2f(0, 2), Vector2f(0, 1)})
        points.push_back(p);
    RemoveCollinearPoints(points);
    // (1,0) and (2,1) go in the walk; (0,1) lies on the closing segment (0,2)-(0,0).
    ASSERT_EQ(4u, points.size());
    EXPECT_FLOAT_EQ(0.0f, points[0].x);
    EXPECT_FLOAT_EQ(0.0f, points[0].y);
    EXPECT_FLOAT_EQ(2.0f, points[1].x);
    EXPECT_FLOAT_EQ(0.0f, points[1].y);
    EXPECT_FLOAT_EQ(0.0f, points[3].x);
    EXPECT_FLOAT_EQ(2.0f, points[3].y);

    // A point within 1e-4 of the segment counts as on it; the first point may go too.
    dynamic_array<Vector2f> wrapped;
    // The first point lies 0.00005 off the segment from (0,0), the last entry, to (2,0), so it is
    // removed and (2,0) becomes the new start. Callers cannot rely on the first point surviving.
    for (const Vector2f& p : {Vector2f(1, 0.00005f), Vector2f(2, 0), Vector2f(2, 2), Vector2f(0, 2), Vector2f(0, 0)})
        wrapped.push_back(p);
    RemoveCollinearPoints(wrapped);
    ASSERT_EQ(4u, wrapped.size());
    EXPECT_FLOAT_EQ(2.0f, wrapped[0].x);
}

TEST(SpriteOutlineGenerator, TessellationCoversTheOutlineWithUniqueVertices)
{
    TestImage image(16, 16);
    image.Fill(2, 2, 14, 14, 255);
    image.Fill(4, 4, 12, 12, 0);
    SpriteOutlineGenerator generator;
    image.Generate(generator);
    ASSERT_EQ(2u, generator.contours.size());

    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    TessellateOutline(generator, vertices, indices, true);
    ASSERT_EQ(0u, indices.size() % 3);
    // Four corners of the outer contour and four of the hole; no extra vertices are needed.
    EXPECT_EQ(8u, vertices.size());
    double area = 0.0;
    for (size_t i = 0; i < indices.size(); i += 3)
    {
        const Vector2f& a = vertices[indices[i]];
        const Vector2f& b = vertices[indices[i + 1]];
        const Vector2f& c = vertices[indices[i + 2]];
        // The absolute value makes the sum independent of triangle winding. A gap would lower the
        // total below 108, and an overlap or a filled hole would raise it.
        area += std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x)) / 2.0;
    }
    EXPECT_DOUBLE_EQ(144.0 - 36.0, area);
}

TEST(SpriteOutlineGenerator, TessellationMergesSharedVertices)
{
    // Two squares touching at the corner (4,4): the tessellator sees that position twice.
    SpriteOutlineGenerator generator;
    const Vector2f squares[2][4] = {{Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 4), Vector2f(0, 4)},
        {Vector2f(4, 4), Vector2f(8, 4), Vector2f(8, 8), Vector2f(4, 8)}};
    for (const auto& square : squares)
    {
        // Contours are built by hand with just positions set, so the tessellation is tested
        // without tracing.
        generator.contours.emplace_back();
        for (const Vector2f& p : square)
        {
            OutlinePoint point = {};
            point.position = p;
            generator.contours.back().points.push_back(point);
        }
    }
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    TessellateOutline(generator, vertices, indices, false);
    // Each square needs two triangles, so 4 * 3 = 12 indices. The eight corners become seven
    // vertices because (4,4) is stored once.
    EXPECT_EQ(12u, indices.size());
    EXPECT_EQ(7u, vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
        for (size_t j = i + 1; j < vertices.size(); ++j)
            EXPECT_FALSE(vertices[i].x == vertices[j].x && vertices[i].y == vertices[j].y);

    // No contour: the outputs stay as they were.
    SpriteOutlineGenerator empty;
    TessellateOutline(empty, vertices, indices, false);
    EXPECT_EQ(7u, vertices.size());
    EXPECT_EQ(12u, indices.size());
}

TEST(SpriteOutlineGenerator, ContourPathAndImageSize)
{
    TestImage image(8, 8);
    image.Fill(1, 1, 7, 5, 255);
    SpriteOutlineGenerator generator;
    image.Generate(generator);
    ASSERT_EQ(1u, generator.contours.size());
    dynamic_array<Vector2f> path = GetContourPath(generator, 0);
    EXPECT_EQ(4u, path.size());

    OutlineContour& contour = generator.contours[0];
    // Recomputes the bounds and limits them to the given size. The block spans x 1 to 7 and y 1 to
    // 5, so with 4 by 3 the maxima become 4 and 3 while the minimum stays 1.
    SetImageSize(contour, 4, 3);
    EXPECT_FLOAT_EQ(1.0f, contour.minX);
    EXPECT_FLOAT_EQ(4.0f, contour.maxX);
    EXPECT_FLOAT_EQ(3.0f, contour.maxY);

    // With no points left the bounds keep their starting values: minima at the image size and a
    // tiny positive maximum, not zero. The minimum is then above the maximum.
    contour.points.clear();
    SetImageSize(contour, 4, 3);
    EXPECT_FLOAT_EQ(4.0f, contour.minX);
    EXPECT_FLOAT_EQ(3.0f, contour.minY);
    EXPECT_FLOAT_EQ(1.1754944e-38f, contour.maxX);
}

TEST(SpriteOutlineGeneratorMutation, AnyImageIsAccepted)
{
    // Noise of varying density and degenerate sizes, through every setting, then tessellation.
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so that the sequence repeats between
    // runs. Unsigned overflow wraps by definition, and the shift discards the low bits, which are
    // the least random ones in such a generator.
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const int sizes[][2] = {{0, 0}, {1, 1}, {1, 9}, {9, 1}, {2, 2}, {7, 5}, {23, 17}, {33, 40}};
    for (int round = 0; round < 3; ++round)
    {
        for (const auto& size : sizes)
        {
            TestImage image(size[0], size[1]);
            const uint32_t density = next() % 100;
            // Starts at the first alpha byte and steps pixel by pixel; for the 0 x 0 image the
            // loop does not run. About density percent of the pixels receive a random alpha, the
            // others 0.
            for (size_t i = 3; i < image.pixels.size(); i += 4)
                image.pixels[i] = (next() % 100) < density ? static_cast<uint8_t>(next()) : 0;
            for (int method : {0, 1})
            {
                SpriteOutlineGenerator generator;
                // Tolerance runs from 0 to 127 and extrusion from 0 to 2. Detail takes -0.25, 0,
                // 0.25, 0.5 or 0.75, so the automatic choice is covered as well.
                generator.Generate(image.pixels.data(), image.width, image.height, static_cast<int>(next() % 128),
                    next() % 2 == 0, static_cast<int>(next() % 3), method, (next() % 5) * 0.25f - 0.25f, 1.0f);
                for (const OutlineContour& contour : generator.contours)
                {
                    // Simplification may move the outline, but the area limit must still hold for
                    // the contours that remain, holes included.
                    EXPECT_GE(contour.area, 4.0f);
                    EXPECT_FALSE(contour.points.empty());
                }
                dynamic_array<Vector2f> vertices;
                dynamic_array<uint16_t> indices;
                TessellateOutline(generator, vertices, indices, true);
                // An index past the end would make later mesh code read outside the vertex array,
                // hence the hard stop.
                for (uint16_t index : indices)
                    ASSERT_LT(index, vertices.size());
            }
        }
    }
}
