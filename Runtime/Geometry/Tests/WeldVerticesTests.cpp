// Vertex welding: equal positions merge in first-seen order, indices follow, NaN never merges.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Geometry/WeldVertices.h"

namespace
{
    struct WeldCase
    {
        const char* name;
        std::vector<Vector3f> positions;
        std::vector<uint32_t> indices;
        bool merged;
        std::vector<Vector3f> expectedPositions;
        std::vector<uint32_t> expectedIndices;
        std::vector<int32_t> expectedRemap;
    };

    template<class T>
    dynamic_array<T> ToArray(const std::vector<T>& v)
    {
        dynamic_array<T> a(kMemTempAlloc);
        for (const T& x : v)
            a.push_back(x);
        return a;
    }

    bool SameBits(float a, float b)
    {
        uint32_t x, y;
        std::memcpy(&x, &a, 4);
        std::memcpy(&y, &b, 4);
        return x == y;
    }

    bool SameBits(const Vector3f& a, const Vector3f& b)
    {
        return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
    }
}

TEST(WeldVertices, MergesEqualPositionsInFirstSeenOrder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3f a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0), n(nan, 0, 0);
    const std::vector<WeldCase> cases = {
        {"empty", {}, {}, false, {}, {}, {}},
        {"distinct", {a, b, c}, {0, 1, 2}, false, {a, b, c}, {0, 1, 2}, {0, 1, 2}},
        // A quad whose corners appear twice each; the triangles refer to different copies.
        {"quad", {a, b, c, d, c, a, d, b}, {0, 1, 2, 5, 4, 3}, true, {a, b, c, d}, {0, 1, 2, 0, 2, 3},
            {0, 1, 2, 3, 2, 0, 3, 1}},
        // A NaN coordinate never matches, not even a bit-identical copy.
        {"nan", {n, a, n}, {0, 1, 2}, false, {n, a, n}, {0, 1, 2}, {0, 1, 2}},
        {"nan beside a merge", {n, a, a, n}, {3, 2, 1, 0}, true, {n, a, n}, {2, 1, 1, 0}, {0, 1, 1, 2}},
        // Equal as floats: the zeros' sign bits only reach bit 31, which the hash clears.
        {"signed zero", {Vector3f(0.0f, 1.0f, -0.0f), Vector3f(-0.0f, 1.0f, 0.0f), b}, {2, 1, 0}, true,
            {Vector3f(0.0f, 1.0f, -0.0f), b}, {1, 0, 0}, {0, 0, 1}},
        // An index past the vertex count is left as it is, not read through the remap.
        {"bad index", {a, a}, {0, 1, 7}, true, {a}, {0, 0, 7}, {0, 0}},
    };
    for (const WeldCase& wc : cases)
    {
        dynamic_array<Vector3f> positions = ToArray(wc.positions);
        dynamic_array<uint32_t> indices = ToArray(wc.indices);
        dynamic_array<int32_t> remap(kMemTempAlloc);
        const size_t capacity = positions.capacity();
        EXPECT_EQ(wc.merged, WeldVertices(positions, indices, remap)) << wc.name;
        ASSERT_EQ(wc.expectedPositions.size(), positions.size()) << wc.name;
        for (size_t i = 0; i < positions.size(); ++i)
            EXPECT_TRUE(SameBits(wc.expectedPositions[i], positions[i])) << wc.name << " position " << i;
        EXPECT_EQ(wc.expectedIndices, std::vector<uint32_t>(indices.begin(), indices.end())) << wc.name;
        EXPECT_EQ(wc.expectedRemap, std::vector<int32_t>(remap.begin(), remap.end())) << wc.name;
        EXPECT_EQ(capacity, positions.capacity()) << wc.name;
    }
}
