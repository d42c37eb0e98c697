/*
 * Feeds 2000 rounds of fixed-seed pseudo-random geometry, mixed with infinities, NaN and huge
 * values, to the shadow region and NDC bounds routines, checking only output limits and not exact
 * results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Geometry/FrustumGeometry.h"
#include "Runtime/Math/Matrix4x4.h"

// Arbitrary corner sets (twisted, degenerate, non-finite) stay inside the clipping buffers.
TEST(FrustumGeometryMutation, ShadowCasterRegionOfArbitrarySlices)
{
    // The xorshift state must start non-zero, because zero maps to itself.
    uint32_t state = 99u;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const float specials[] = {0.0f, -0.0f, 1e-20f, 1e30f, -1e30f, std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    auto value = [&]() {
        uint32_t r = next();
        // About one value in 16 is special: r = 0x50 has a zero low nibble and picks index 5,
        // infinity.
        if ((r & 15) == 0)
            return specials[(r >> 4) % 8];
        // Ordinary values run from -10 to 10 in steps of 0.01.
        return (float((r >> 8) % 2001) - 1000.0f) / 100.0f;
    };

    dynamic_array<Vector3f> region(kMemDefault);
    for (int i = 0; i < 2000; ++i)
    {
        Vector3f slice[8];
        for (Vector3f& v : slice)
            v = Vector3f(value(), value(), value());
        Vector3f direction(value(), value(), value());
        Vector3f a(value(), value(), value()), b(value(), value(), value());
        CalculateShadowCasterRegion(slice, direction, MinMaxAABB(min(a, b), max(a, b)), region);
        // Every point comes from a bounded working set: at most two per vertex of 256.
        EXPECT_LE(region.size(), 512u);

        // Counts reach 11 at most, so three polygons use no more than 33 of the 36 vertices;
        // counts below 3 occur too.
        uint8_t counts[3] = {uint8_t(next() % 12), uint8_t(next() % 12), uint8_t(next() % 12)};
        Vector3f vertices[36];
        for (Vector3f& v : vertices)
            v = Vector3f(value(), value(), value());
        Matrix4x4f m;
        for (float& f : m.m_Data)
            f = value();
        MinMaxAABB ndc;
        GetPolygonsNDCBounds(vertices, counts, 3, m, ndc);
        if (ndc.IsValid())
        {
            EXPECT_GE(ndc.m_Min.x, -1.0f);
            EXPECT_LE(ndc.m_Max.y, 1.0f);
        }
    }
}
