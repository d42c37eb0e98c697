// Arbitrary floats (NaN and infinities included) through the routines that clip into fixed
// working buffers, and through the pseudo-inverse.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Runtime/Geometry/FrustumGeometry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Simd/RotationConversions.h"
#include "Testing/FuzzSupport.h"

namespace
{
    // Takes values off the front of the input and yields zeros once it runs out, so short input
    // still reaches both geometry calls. One to three leftover bytes are too few for Float(),
    // which leaves them for Byte() to read.
    struct Reader
    {
        const uint8_t* data;
        size_t size;
        float Float()
        {
            float v = 0.0f;
            if (size >= 4)
            {
                std::memcpy(&v, data, 4);
                data += 4;
                size -= 4;
            }
            return v;
        }
        uint8_t Byte()
        {
            if (size == 0)
                return 0;
            --size;
            return *data++;
        }
        Vector3f Vector()
        {
            // x and y are read in their own declarators because the order in which call arguments
            // are evaluated is unspecified; three Float() calls in one argument list could swap
            // components.
            float x = Float(), y = Float();
            return Vector3f(x, y, Float());
        }
    };
}

namespace
{
    void PutFloats(std::vector<uint8_t>& bytes, std::initializer_list<float> values)
    {
        for (float v : values)
        {
            uint8_t b[4];
            std::memcpy(b, &v, 4);
            bytes.insert(bytes.end(), b, b + 4);
        }
    }

    // A rotation-and-scale matrix, a view slice of a box looked at from above, its light direction
    // and bounds, then quads under a perspective-like matrix.
    fuzz_support::Seeds GeometrySeeds()
    {
        fuzz_support::Seeds seeds;
        for (int form = 0; form < 2; ++form)
        {
            std::vector<uint8_t> b;
            // The first nine values fill m column by column: (0, 1, 0), (-2, 0, 0), (0, 0, 3). The
            // second form zeroes the last column, which makes the matrix singular.
            PutFloats(b, {0.0f, 1.0f, 0.0f, -2.0f, 0.0f, 0.0f, 0.0f, 0.0f, form ? 0.0f : 3.0f});
            for (int corner = 0; corner < 8; ++corner)
            {
                const float near = corner < 4 ? 1.0f : 4.0f;
                PutFloats(b, {(corner & 1 ? 1.0f : -1.0f) * near, (corner & 2 ? 1.0f : -1.0f) * near, near});
            }
            PutFloats(b, {0.3f, -1.0f, 0.2f, -5.0f, -5.0f, -5.0f, 5.0f, 5.0f, 5.0f});
            // The counts add up to 32, the number of vertices written below. They include polygons
            // of 0 and 1 vertices, and 15, the largest count the reader lets through.
            const uint8_t counts[8] = {4, 3, 0, 5, 4, 0, 1, 15};
            b.insert(b.end(), counts, counts + 8);
            for (int v = 0; v < 32; ++v)
                PutFloats(b, {float(v % 5) - 2.0f, float(v % 3), 1.0f + float(v % 7)});
            PutFloats(b,
                {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, -1.0f, 0.0f, 0.0f, -0.2f, 0.0f});
            seeds.push_back(b);
        }
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(GeometrySeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reads below follow the order in which GeometrySeeds() writes; changing one without the
    // other makes the seeds decode as different values.
    Reader in{data, size};

    math::float3x3 m;
    bool moderate = true;
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
        {
            m[c][r] = in.Float();
            // A NaN fails this comparison too, so a finite pseudo-inverse is demanded only when
            // all nine inputs are finite and below 1e12 in magnitude. The inverse is computed in
            // either case.
            moderate = moderate && std::fabs(m[c][r]) < 1e12f;
        }
        m[c][3] = 0.0f;
    }
    math::float3x3 p = math::PseudoInverse3x3(m);
    if (moderate)
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                if (!std::isfinite(p[c][r]))
                    std::abort();

    Vector3f slice[8];
    for (Vector3f& v : slice)
        v = in.Vector();
    Vector3f direction = in.Vector();
    MinMaxAABB bounds(in.Vector(), in.Vector());
    dynamic_array<Vector3f> region(kMemDefault);
    CalculateShadowCasterRegion(slice, direction, bounds, region);

    uint8_t counts[8];
    int total = 0;
    for (uint8_t& c : counts)
    {
        // The remainder is at most 15, so eight polygons need at most 120 vertices and fit the 128
        // entries below.
        c = in.Byte() % 16;
        total += c;
    }
    Vector3f vertices[8 * 16];
    for (int i = 0; i < total; ++i)
        vertices[i] = in.Vector();
    Matrix4x4f matrix;
    for (float& v : matrix.m_Data)
        v = in.Float();
    MinMaxAABB ndc;
    GetPolygonsNDCBounds(vertices, counts, 8, matrix, ndc);
    return 0;
}
