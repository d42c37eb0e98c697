// Arbitrary floats (NaN and infinities included) through the routines that clip into fixed
// working buffers, and through the pseudo-inverse.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Geometry/FrustumGeometry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Simd/RotationConversions.h"

namespace
{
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
    Vector3f Vector() { float x = Float(), y = Float(); return Vector3f(x, y, Float()); }
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};

    math::float3x3 m;
    bool moderate = true;
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
        {
            m[c][r] = in.Float();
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
