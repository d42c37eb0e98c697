/*
 * Transforms vertices on the CPU and writes them tightly packed, in the order position, normal,
 * tangent, colour, extra words, padding. MakePlan turns the flags into the set of fields and their
 * source offsets, and both the size function and the transform work from that plan, so a new field
 * has to be added to both in step. Values that are the same for the whole batch are computed
 * before the loop. The destination must have room for the vertex count times
 * GetTransformedVertexSize.
 */
#include "Runtime/GfxDevice/TransformVertices.h"

#include <cstring>

#include "Runtime/Math/Matrix3x3.h"

namespace
{
    // The output layout of one flag set, worked out once per call.
    struct VertexPlan
    {
        // The offsets refer to the source vertex; the output has none, as its fields simply follow
        // one another.
        bool normal, constantNormal, tangent, constantTangent, color, padding;
        uint32_t normalOffset, tangentOffset, extraOffset, extraWords;
    };

    VertexPlan MakePlan(uint32_t flags, uint32_t extraBytes)
    {
        VertexPlan plan;
        plan.normal = (flags & kTransformSourceNormal) != 0;
        plan.tangent = (flags & kTransformSourceTangent) != 0;
        // A normal or tangent in the source takes precedence over the constant one, so at most one
        // of each is written.
        plan.constantNormal = !plan.normal && (flags & kTransformConstantNormal) != 0;
        plan.constantTangent = !plan.tangent && (flags & kTransformConstantTangent) != 0;
        plan.color = (flags & kTransformConstantColor) != 0;
        plan.padding = (flags & kTransformZeroPadding) != 0;
        plan.normalOffset = 12;
        // The tangent is at 24 when a normal precedes it in the source, even one that is not to be
        // written, and otherwise at 12.
        const bool normalBeforeTangent = plan.normal || (flags & kTransformTangentAfterNormal) != 0;
        plan.tangentOffset = normalBeforeTangent ? 24 : 12;
        plan.extraOffset = plan.tangent ? plan.tangentOffset + 16 : (plan.normal ? 24 : 12);
        // Rounds down to whole words: 6 bytes give 1 word, and the last 2 are dropped.
        plan.extraWords = extraBytes / 4;
        return plan;
    }

    inline Vector3f Multiply(const Matrix3x3f& m, const float* v)
    {
        return Vector3f(m(0, 0) * v[0] + m(0, 1) * v[1] + m(0, 2) * v[2],
            m(1, 0) * v[0] + m(1, 1) * v[1] + m(1, 2) * v[2], m(2, 0) * v[0] + m(2, 1) * v[1] + m(2, 2) * v[2]);
    }

    // Returns the position after the written bytes. Copying with memcpy means that the output
    // needs no alignment.
    inline uint8_t* Write(uint8_t* out, const void* data, size_t size)
    {
        std::memcpy(out, data, size);
        return out + size;
    }
}

uint32_t GetTransformedVertexSize(uint32_t flags, uint32_t extraBytes)
{
    const VertexPlan plan = MakePlan(flags, extraBytes);
    return 12 + (plan.normal || plan.constantNormal ? 12 : 0) + (plan.tangent || plan.constantTangent ? 16 : 0) +
        (plan.color ? 4 : 0) + plan.extraWords * 4 + (plan.padding ? 8 : 0);
}

void TransformVertices(uint8_t* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const uint8_t* source,
    uint32_t sourceStride, const uint8_t* extraSource, uint32_t extraStride, uint32_t extraBytes, uint32_t flags,
    uint32_t color)
{
    const VertexPlan plan = MakePlan(flags, extraBytes);
    Matrix4x4f positionMatrix = matrix;
    // Negating column 0 or 1 flips the source x or y before the matrix applies. This touches the
    // position matrix alone, so normals and tangents are not mirrored.
    for (int r = 0; r < 4; ++r)
    {
        if (flags & kTransformMirrorX)
            positionMatrix(r, 0) = -positionMatrix(r, 0);
        if (flags & kTransformMirrorY)
            positionMatrix(r, 1) = -positionMatrix(r, 1);
    }
    // The 3x3 part leaves out the translation, which must not affect directions.
    const Matrix3x3f vectors(matrix);
    Matrix3x3f normals(matrix);
    if (flags & kTransformInverseTransposeNormals)
        normals.InvertTranspose();
    const bool negative = (flags & kTransformNegativeOrientation) != 0;
    // The image of the z axis, taken after the optional inverse transpose so that it matches
    // transformed normals. Nothing is renormalised: a uniform scale of 2 gives a normal of length
    // 2.
    Vector3f constantNormal = normals.GetColumn(2);
    if (negative)
        constantNormal = -constantNormal;
    const Vector3f tangentAxis = vectors.GetColumn(0);
    const float constantTangent[4] = {tangentAxis.x, tangentAxis.y, tangentAxis.z, negative ? -1.0f : 1.0f};
    const uint8_t zeros[8] = {};
    // Without a separate stream, the extra words start right after the source fields in use: at 12
    // for a position alone, 24 with a normal, 40 with a normal and a tangent. Their step is then
    // the source stride, which keeps them level with the vertex.
    const uint8_t* extra = extraSource != nullptr ? extraSource : source + plan.extraOffset;
    const uint32_t extraStep = extraSource != nullptr ? extraStride : sourceStride;

    uint8_t* out = destination;
    for (uint32_t v = 0; v < vertexCount; ++v, source += sourceStride, extra += extraStep)
    {
        float in[4];
        std::memcpy(in, source, 12);
        const Vector3f p = positionMatrix.MultiplyPoint3(Vector3f(in[0], in[1], in[2]));
        out = Write(out, &p, 12);
        if (plan.normal)
        {
            std::memcpy(in, source + plan.normalOffset, 12);
            const Vector3f n = Multiply(normals, in);
            out = Write(out, &n, 12);
        }
        else if (plan.constantNormal)
            out = Write(out, &constantNormal, 12);
        if (plan.tangent)
        {
            std::memcpy(in, source + plan.tangentOffset, 16);
            const Vector3f t = Multiply(vectors, in);
            out = Write(out, &t, 12);
            // The fourth component is passed through as read; the matrix applies to the first
            // three.
            out = Write(out, &in[3], 4);
        }
        else if (plan.constantTangent)
            out = Write(out, constantTangent, 16);
        if (plan.color)
            out = Write(out, &color, 4);
        if (plan.extraWords != 0)
            out = Write(out, extra, plan.extraWords * 4);
        if (plan.padding)
            out = Write(out, zeros, 8);
    }
}
