// Line strip geometry: vertex counts, edge offsets, texture coordinates by mode, caps, corner fans,
// degenerate segments and reversing joins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/LineGeometry.h"
#include "Runtime/Graphics/LineParameters.h"

namespace
{
    // Build copies raw vertex bytes straight into this struct, so the field order has to be the
    // writer's: position at byte 0, colour at 12, texture coordinates at 16, 24 bytes in all.
    struct LineVertex
    {
        float x, y, z;
        ColorRGBA32 color;
        float u, v;
    };

    // Asks for the vertex count, lets the writer fill a byte buffer, and checks that the write
    // pointer moved on by that count times the vertex size. With loop set, the count passed on is
    // one more than the points in the array: a triangle gives 4, where the fourth is the closing
    // point.
    std::vector<LineVertex> Build(const LineParameters& parameters, const std::vector<Vector3f>& points,
        bool loop = false, const float* widths = nullptr)
    {
        const int count = int(points.size()) + (loop ? 1 : 0);
        const int64_t expected = GetLineVertexCount(parameters, count, loop);
        const size_t stride = parameters.generateLightingData ? 52 : 24;
        // One vertex more than counted is allocated, so a writer that runs over by a single vertex
        // still lands inside the buffer and shows up as a failed check instead of damaged memory.
        std::vector<uint8_t> bytes(size_t(expected) * stride + stride, 0xAB);
        uint8_t* out = bytes.data();
        const Matrix4x4f identity{Matrix4x4f::IdentityTag{}};
        BuildLineGeometry(out, parameters, identity, identity, points.data(), widths, count, loop, 0.0f);
        EXPECT_EQ(size_t(expected) * stride, size_t(out - bytes.data())) << "writes exactly the counted vertices";
        std::vector<LineVertex> vertices(static_cast<size_t>(expected));
        // Lit vertices are 52 bytes and do not fit LineVertex. For them the loop does not run, and
        // the result holds zeroed vertices of which just the number means anything.
        for (size_t i = 0; i < vertices.size() && stride == 24; ++i)
            std::memcpy(&vertices[i], bytes.data() + i * stride, sizeof(LineVertex));
        return vertices;
    }

    // Offsets in the x-y plane.
    struct FlatLine : LineParameters
    {
        FlatLine() { alignment = 1; }
    };
}

// Padding added by the compiler would break the memcpy in Build, so the size is checked when the
// test is compiled.
static_assert(sizeof(LineVertex) == 24, "the plain vertex layout");

TEST(LineGeometry, TwoPointsMakeTwoEdgePairsWithStretchedCoordinates)
{
    const std::vector<LineVertex> v = Build(FlatLine(), {Vector3f(0, 0, 0), Vector3f(2, 0, 0)});
    ASSERT_EQ(4u, v.size());
    // Columns are x, y, u, v. Each point gives the edge with v 1 first and the edge with v 0
    // second, half the unit width to either side.
    const float expected[4][4] = {{0, -0.5f, 0, 1}, {0, 0.5f, 0, 0}, {2, -0.5f, 1, 1}, {2, 0.5f, 1, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i][0], v[i].x, 1e-6f) << i;
        EXPECT_NEAR(expected[i][1], v[i].y, 1e-6f) << i;
        EXPECT_EQ(expected[i][2], v[i].u) << i;
        EXPECT_EQ(expected[i][3], v[i].v) << i;
        EXPECT_EQ(255, v[i].color.a) << i;
    }
}

TEST(LineGeometry, TextureModesSetTheFirstCoordinate)
{
    const std::vector<Vector3f> points = {Vector3f(0, 0, 0), Vector3f(1.5f, 0, 0), Vector3f(3, 0, 0)};
    const struct
    {
        // The three points are evenly spaced over a length of 3, so modes 0 and 2 share the values
        // 0, 0.5 and 1. Mode 1 gives the distance, 1.5 at the middle point, and mode 3 the index
        // of the point.
        int mode;
        float u[3];
    } cases[] = {{0, {0, 0.5f, 1}}, {1, {0, 1.5f, 3}}, {2, {0, 0.5f, 1}}, {3, {0, 1, 2}}};
    for (const auto& c : cases)
    {
        FlatLine parameters;
        parameters.textureMode = c.mode;
        const std::vector<LineVertex> v = Build(parameters, points);
        ASSERT_EQ(6u, v.size());
        for (int p = 0; p < 3; ++p)
        {
            EXPECT_NEAR(c.u[p], v[size_t(p) * 2].u, 1e-5f) << c.mode << " point " << p;
            EXPECT_EQ(v[size_t(p) * 2].u, v[size_t(p) * 2 + 1].u);
        }
    }
}

TEST(LineGeometry, CapsCornersAndLoopsFollowTheVertexCountRule)
{
    FlatLine capped;
    // The two points give 4 vertices and the ends 8 each, 20 together. The looped triangle counts
    // its closing point, so it has 4 points of 2 vertices.
    capped.numCapVertices = 2;
    EXPECT_EQ(20u, Build(capped, {Vector3f(0, 0, 0), Vector3f(1, 0, 0)}).size()) << "8 per cap";
    const std::vector<Vector3f> triangle = {Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(2, 3, 0)};
    EXPECT_EQ(8u, Build(capped, triangle, true).size()) << "a loop has no caps";
    for (const LineVertex& vertex : Build(capped, {Vector3f(0, 0, 0), Vector3f(1, 0, 0)}))
        EXPECT_LE(std::hypot(vertex.x - std::round(vertex.x), vertex.y), 0.5f + 1e-5f)
            << "caps stay within a half width";

    // Corners on a straight line: 8 vertices at the middle point, all on the two edges.
    FlatLine cornered;
    cornered.numCornerVertices = 3;
    const std::vector<LineVertex> v = Build(cornered, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)});
    ASSERT_EQ(12u, v.size());
    // Vertices 0 and 1 belong to the first point and 10 and 11 to the last. The 8 between them are
    // the middle point's fan, four pairs for 3 corner vertices, even ones on the edge with v 1.
    for (size_t i = 2; i < 10; ++i)
    {
        EXPECT_NEAR(1.0f, v[i].x, 1e-5f) << i;
        EXPECT_NEAR(0.5f, std::fabs(v[i].y), 1e-5f) << i;
        EXPECT_EQ(i % 2 == 0 ? 1.0f : 0.0f, v[i].v) << i;
    }
    EXPECT_EQ(GetLineVertexCount(cornered, 4, true), int64_t(Build(cornered, triangle, true).size()));
}

TEST(LineGeometry, RepeatedPointsAndReversalsStayFiniteAndBounded)
{
    const std::vector<LineVertex> repeated = Build(FlatLine(),
        {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0)});
    for (const LineVertex& vertex : repeated)
        EXPECT_TRUE(std::isfinite(vertex.x) && std::isfinite(vertex.y) && std::isfinite(vertex.u));
    EXPECT_NEAR(0.5f, std::fabs(repeated[0].y), 1e-5f) << "the zero-length segment takes the next direction";

    // A right-angle turn meets its two edges at the mitred corners.
    const std::vector<LineVertex> turn = Build(FlatLine(), {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 2, 0)});
    ASSERT_EQ(6u, turn.size());
    // The right-hand edges y = -0.5 and x = 2.5 cross at (2.5, -0.5), the left-hand ones at (1.5,
    // 0.5). Both corners are 0.707 from the point, further than the half width of 0.5.
    EXPECT_NEAR(2.5f, turn[2].x, 1e-4f);
    EXPECT_NEAR(-0.5f, turn[2].y, 1e-4f);
    EXPECT_NEAR(1.5f, turn[3].x, 1e-4f);
    EXPECT_NEAR(0.5f, turn[3].y, 1e-4f);

    // A full reversal falls back to the plain offset at the turning point.
    const std::vector<LineVertex> reversal = Build(FlatLine(),
        {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 0, 0)});
    ASSERT_EQ(6u, reversal.size());
    // A mitre grows without bound as the turn nears 180 degrees, so here the distance from the
    // turning point must be the half width itself.
    for (size_t i = 2; i < 4; ++i)
        EXPECT_NEAR(0.5f, std::hypot(reversal[i].x - 2.0f, reversal[i].y), 1e-4f) << i;

    // Width factors and the width curve scale each point.
    const float widths[2] = {2.0f, 0.5f};
    const std::vector<LineVertex> scaled = Build(FlatLine(), {Vector3f(0, 0, 0), Vector3f(1, 0, 0)}, false, widths);
    EXPECT_NEAR(1.0f, std::fabs(scaled[0].y), 1e-6f);
    // Vertex 2 is the first one of the second point: a factor of 0.5 on a width of 1 leaves 0.25
    // to each side.
    EXPECT_NEAR(0.25f, std::fabs(scaled[2].y), 1e-6f);
}

TEST(LineGeometry, ViewerFacingStripsAndLitVertices)
{
    LineParameters facing;
    const std::vector<LineVertex> v = Build(facing, {Vector3f(0, 0, 5), Vector3f(1, 0, 5)});
    EXPECT_NEAR(0.5f, std::fabs(v[0].y), 1e-5f) << "offset across the line in the view plane";
    EXPECT_NEAR(5.0f, v[0].z, 1e-6f);

    FlatLine lit;
    lit.generateLightingData = true;
    // Sized to the exact count with no spare vertex, so the write pointer has to end on the end of
    // the vector.
    std::vector<uint8_t> bytes(size_t(GetLineVertexCount(lit, 2, false)) * 52);
    uint8_t* out = bytes.data();
    const Matrix4x4f identity{Matrix4x4f::IdentityTag{}};
    const Vector3f points[2] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    BuildLineGeometry(out, lit, identity, identity, points, nullptr, 2, false, 0.0f);
    ASSERT_EQ(bytes.data() + bytes.size(), out);
    // The first ten floats of a lit vertex: position in 0 to 2, normal in 3 to 5, tangent in 6 to
    // 9.
    float first[10];
    std::memcpy(first, bytes.data(), sizeof(first));
    EXPECT_EQ(0.0f, first[3]);
    EXPECT_EQ(0.0f, first[4]);
    EXPECT_EQ(1.0f, first[5]) << "the normal is the output's z axis";
    EXPECT_NEAR(1.0f, std::fabs(first[6]), 1e-6f) << "the tangent runs along the line";
    EXPECT_EQ(1.0f, first[9]);
}
