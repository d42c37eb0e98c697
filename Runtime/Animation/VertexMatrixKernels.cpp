/*
 * Applies a column-major 4x4 matrix to packed vertex data and to arrays of matrices, four floats
 * at a time. The Lanes helpers hide whether SSE or a plain four-float struct does the arithmetic,
 * and Columns holds a matrix as four such vectors. The kernel templates are instantiated into
 * constant tables, so a caller picks a layout by index and the choice costs nothing inside the
 * loop. No state is kept between calls.
 */
#include "Runtime/Animation/VertexMatrixKernels.h"

#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define LUDEX_KERNELS_SSE 1
#endif

namespace
{
#if LUDEX_KERNELS_SSE
    typedef __m128 Lanes;
    inline Lanes Load(const float* p)
    {
        return _mm_loadu_ps(p);
    }
    inline Lanes Splat(float s)
    {
        return _mm_set1_ps(s);
    }
    inline Lanes MulAdd(Lanes a, Lanes b, Lanes c)
    {
        return _mm_add_ps(_mm_mul_ps(a, b), c);
    }
    inline Lanes Mul(Lanes a, Lanes b)
    {
        return _mm_mul_ps(a, b);
    }
    inline void Store(float* p, Lanes v)
    {
        // Unaligned, because destinations advance in steps such as 12 bytes and cannot all fall on
        // a 16-byte boundary.
        _mm_storeu_ps(p, v);
    }
#else
    struct Lanes
    {
        float v[4];
    };
    inline Lanes Load(const float* p)
    {
        Lanes r;
        std::memcpy(r.v, p, 16);
        return r;
    }
    inline Lanes Splat(float s)
    {
        return Lanes{{s, s, s, s}};
    }
    inline Lanes MulAdd(Lanes a, Lanes b, Lanes c)
    {
        // c is a copy, so it serves as the accumulator without touching the caller's value.
        for (int i = 0; i < 4; ++i)
            c.v[i] += a.v[i] * b.v[i];
        return c;
    }
    inline Lanes Mul(Lanes a, Lanes b)
    {
        for (int i = 0; i < 4; ++i)
            a.v[i] *= b.v[i];
        return a;
    }
    inline void Store(float* p, Lanes v)
    {
        std::memcpy(p, v.v, 16);
    }
#endif

    // The matrix's four columns in registers.
    struct Columns
    {
        Lanes c[4];
        explicit Columns(const Matrix4x4f& m)
        {
            for (int j = 0; j < 4; ++j)
                c[j] = Load(m.m_Data + 4 * j);
        }
        explicit Columns(const Lanes (&columns)[4])
        {
            for (int j = 0; j < 4; ++j)
                c[j] = columns[j];
        }
        // Takes w as 1, so column 3 is added whole: with a pure translation of (5, 0, 0), the
        // point (1, 2, 3) gives (6, 2, 3). There is no divide by w.
        Lanes Point(const float* p) const
        {
            return MulAdd(c[2], Splat(p[2]), MulAdd(c[1], Splat(p[1]), MulAdd(c[0], Splat(p[0]), c[3])));
        }
        // Leaves column 3 out, so the same translation returns (1, 2, 3) unchanged.
        Lanes Direction(const float* d) const
        {
            return MulAdd(c[2], Splat(d[2]), MulAdd(c[1], Splat(d[1]), Mul(c[0], Splat(d[0]))));
        }
    };

    // 16 bytes written where the next field or vertex overwrites the last 4; 12 exactly at the very end.
    inline void StoreXYZ(uint8_t* destination, Lanes v, bool exact)
    {
        if (!exact)
        {
            Store(reinterpret_cast<float*>(destination), v);
            return;
        }
        alignas(16) float lanes[4];
        Store(lanes, v);
        std::memcpy(destination, lanes, 12);
    }

    inline void LoadFloats(const uint8_t* source, float* out, size_t count)
    {
        std::memcpy(out, source, count * sizeof(float));
    }

    template<bool Normals, size_t K>
    void TransformStream(const uint8_t* begin, const uint8_t* end, const uint8_t* extra, const Matrix4x4f& matrix,
        uint8_t* destination, size_t stride)
    {
        // A zero stride would leave the loop on the first vertex for good.
        if (!(begin < end) || stride == 0)
            return;
        const Columns m(matrix);
        for (const uint8_t* vertex = begin; vertex < end; vertex += stride, extra += stride)
        {
            // With 40 source bytes and a stride of 20, the vertex at offset 20 is the last, since
            // 20 + 20 reaches the end.
            const bool last = vertex + stride >= end;
            float in[6];
            LoadFloats(vertex, in, Normals ? 6 : 3);
            // The position's spare lane is overwritten by the normal or the copied bytes or the next vertex.
            StoreXYZ(destination, m.Point(in), last && !Normals && K == 0);
            destination += 12;
            if constexpr (Normals)
            {
                // The store covers bytes 12 to 27 of the vertex. The K bytes, at least 4 when
                // there are any, or the next position then replace bytes 24 to 27.
                StoreXYZ(destination, m.Direction(in + 3), last && K == 0);
                destination += 12;
            }
            if constexpr (K != 0)
            {
                std::memcpy(destination, extra, K);
                destination += K;
            }
        }
    }

    template<SpriteVertexLayout Layout>
    void ExpandSprite(const uint8_t* begin, const uint8_t* end, const Matrix4x4f& matrix, uint8_t* destination,
        uint32_t colour)
    {
        const Columns m(matrix);
        // Both vectors depend on the matrix alone, so they are worked out once for all vertices.
        // They equal the directions (0, 0, -1) and (1, 0, 0) put through the matrix, and keep
        // whatever scale it has.
        const float normal[3] = {-matrix.m_Data[8], -matrix.m_Data[9], -matrix.m_Data[10]};
        const float tangent[4] = {matrix.m_Data[0], matrix.m_Data[1], matrix.m_Data[2], -1.0f};
        for (const uint8_t* vertex = begin; vertex < end; vertex += 20)
        {
            float position[3];
            LoadFloats(vertex, position, 3);
            // Always followed by the normal or the colour, which overwrite the spare lane.
            StoreXYZ(destination, m.Point(position), false);
            destination += 12;
            if constexpr (Layout != kSpriteVertexPositionColorUV)
            {
                std::memcpy(destination, normal, 12);
                destination += 12;
            }
            if constexpr (Layout == kSpriteVertexWithNormalTangent)
            {
                std::memcpy(destination, tangent, 16);
                destination += 16;
            }
            // One colour serves every vertex; the uv is taken from source offset 12, just past the
            // position.
            std::memcpy(destination, &colour, 4);
            std::memcpy(destination + 4, vertex + 12, 8);
            destination += 12;
        }
    }

    // a × b, column by column.
    inline void Multiply(const Columns& a, const Matrix4x4f& b, Lanes out[4])
    {
        for (int j = 0; j < 4; ++j)
        {
            const float* column = b.m_Data + 4 * j;
            out[j] = MulAdd(a.c[3], Splat(column[3]),
                MulAdd(a.c[2], Splat(column[2]), MulAdd(a.c[1], Splat(column[1]), Mul(a.c[0], Splat(column[0])))));
        }
    }
}

// Position in the table must stay K / 4: 12 extra bytes select entry 3.
const TransformVertexStreamFunction kTransformVertexStreamPositions[kTransformVertexStreamKernelCount] = {
    TransformStream<false, 0>, TransformStream<false, 4>, TransformStream<false, 8>, TransformStream<false, 12>,
    TransformStream<false, 16>, TransformStream<false, 20>};
const TransformVertexStreamFunction kTransformVertexStreamPositionsNormals[kTransformVertexStreamKernelCount] = {
    TransformStream<true, 0>, TransformStream<true, 4>, TransformStream<true, 8>, TransformStream<true, 12>,
    TransformStream<true, 16>, TransformStream<true, 20>};
// Must follow the order of SpriteVertexLayout, whose values index it.
const ExpandSpriteVerticesFunction kExpandSpriteVertices[kSpriteVertexLayoutCount] = {
    ExpandSprite<kSpriteVertexPositionColorUV>, ExpandSprite<kSpriteVertexWithNormal>,
    ExpandSprite<kSpriteVertexWithNormalTangent>};

void ComputeSkinMatrices(const Matrix4x4f& matrix, const Matrix4x4f* bones, const Matrix4x4f* bindPoses,
    Matrix4x4f* output, size_t count)
{
    // bones[0] is read before the loop, so an empty array has to leave here.
    if (count == 0)
        return;
    const Columns m(matrix);
    Lanes t[4];
    Multiply(m, bones[0], t);
    for (size_t i = 0; i < count; ++i)
    {
        // The next bone is read before output[i] is written, so the output may be the bone array.
        const Matrix4x4f next = bones[i + 1 < count ? i + 1 : i];
        Lanes result[4];
        Multiply(Columns(t), bindPoses[i], result);
        for (int j = 0; j < 4; ++j)
            Store(output[i].m_Data + 4 * j, result[j]);
        // Sets up M × bone for the next turn from the copy taken before the store. On the final
        // turn the copy is bones[i] again, which keeps the read inside the array, and this product
        // goes unused.
        Multiply(m, next, t);
    }
}
