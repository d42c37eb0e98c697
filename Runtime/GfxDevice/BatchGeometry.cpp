/*
 * Merges meshes into shared index and vertex memory. GetBatchIndexCount and MakeBatchVertexLayout
 * give the space needed; CopyBatchIndices and TransformBatchVertices fill it. The layout and the
 * vertex copy both walk the channels in ascending order and pack the used ones without gaps, so
 * they agree only when given the same source layout and mask. Nothing here keeps state between
 * calls.
 */
#include "Runtime/GfxDevice/BatchGeometry.h"

#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Math/Vector3.h"

namespace
{
    enum
    {
        kBatchChannelPosition = 0,
        kBatchChannelNormal = 1,
        kBatchChannelTangent = 2,
    };

    // Bytes per component of the vertex formats (float32, float16, unorm8 ... sint32).
    const uint8_t kBatchFormatSizes[12] = {4, 2, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};

    Vector3f ReadVector3(const uint8_t* p)
    {
        Vector3f v;
        std::memcpy(&v, p, sizeof(v));
        return v;
    }

    void WriteVector3(uint8_t* p, const Vector3f& v)
    {
        std::memcpy(p, &v, sizeof(v));
    }

    // A vector of almost no length comes back unchanged, since dividing by it could give
    // infinities or NaNs; (0, 3, 4) becomes (0, 0.6, 0.8).
    Vector3f Renormalize(const Vector3f& v)
    {
        const float length = Magnitude(v);
        return length > 1e-20f ? v / length : v;
    }
}

uint32_t GetBatchTransformFlags(uint32_t transformType, uint32_t channelMask)
{
    uint32_t flags = 0;
    if (channelMask & (1u << kBatchChannelPosition))
        flags |= kBatchTransformPosition;
    if (channelMask & (1u << kBatchChannelNormal))
        flags |= kBatchTransformNormal;
    if (channelMask & (1u << kBatchChannelTangent))
        flags |= kBatchTransformTangent;
    if ((transformType & 3u) != 0 && (flags & (kBatchTransformNormal | kBatchTransformTangent)) != 0)
        flags |= kBatchNormalizeVectors;
    return flags;
}

uint32_t GetBatchChannelSize(const ChannelInfo& channel)
{
    if (channel.format >= sizeof(kBatchFormatSizes))
        return 0;
    return uint32_t(channel.GetDimension()) * kBatchFormatSizes[channel.format];
}

VertexChannelsInfo MakeBatchVertexLayout(const VertexChannelsInfo& source, uint32_t channelMask, uint32_t* outStride)
{
    VertexChannelsInfo layout = {};
    uint32_t offset = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& in = source.channels[c];
        if ((channelMask & (1u << c)) == 0 || !in.IsUsed())
            continue;
        ChannelInfo& out = layout.channels[c];
        out.stream = 0;
        // The cast keeps eight bits, so a channel has to start below byte 256. A float3 position,
        // a float3 normal and a four-byte colour land at 0, 12 and 24, with a stride of 28.
        out.offset = uint8_t(offset);
        out.format = in.format;
        out.dimension = in.dimension;
        offset += GetBatchChannelSize(in);
    }
    if (outStride)
        *outStride = offset;
    return layout;
}

uint32_t GetBatchIndexCount(int topology, uint32_t indexCount, bool firstMesh)
{
    switch (topology)
    {
        // Integer division drops an incomplete quad: 10 indices hold two quads and give 12,
        // matching the loop in CopyBatchIndices.
        case kPrimitiveQuads: return indexCount / 4 * 6;
        case kPrimitiveTriangleStrip:
        {
            // The count is rounded up to even before the two joining indices are added: a strip of
            // 5 gives 8, or 6 as the first mesh.
            const uint32_t count = indexCount + (indexCount & 1u) + 2;
            return firstMesh ? count - 2 : count;
        }
        default: return indexCount;
    }
}

uint32_t CopyBatchIndices(uint16_t* dst, const uint16_t* src, uint32_t count, int topology, int32_t rebase,
    int32_t joinWith)
{
    uint16_t* out = dst;
    // The sum is made in 32 bits because the rebase may be negative, and it must fit 16 bits
    // afterwards: index 100 with rebase -60 becomes 40.
    auto rebased = [rebase](uint16_t index) { return uint16_t(int32_t(index) + rebase); };
    if (topology == kPrimitiveQuads)
    {
        for (uint32_t q = 0; q + 4 <= count; q += 4)
        {
            const uint16_t a = rebased(src[q]), b = rebased(src[q + 1]), c = rebased(src[q + 2]),
                           d = rebased(src[q + 3]);
            *out++ = a;
            *out++ = b;
            *out++ = c;
            *out++ = a;
            *out++ = c;
            *out++ = d;
        }
        return uint32_t(out - dst);
    }
    if (topology == kPrimitiveTriangleStrip)
    {
        // Must come before the join, which reads src[0]. An empty strip writes nothing, although
        // GetBatchIndexCount still reckons two indices for it after the first mesh.
        if (count == 0)
            return 0;
        // joinWith is already rebased. Strip 0 1 2 3 followed by 4 5 6 7 becomes 0 1 2 3 3 4 4 5 6
        // 7; the triangles across the seam have no area.
        if (joinWith >= 0)
        {
            *out++ = uint16_t(joinWith);
            *out++ = rebased(src[0]);
        }
        for (uint32_t i = 0; i < count; ++i)
            *out++ = rebased(src[i]);
        // An even length makes the next strip's own indices start at an even position, which keeps
        // its winding; an odd start would flip its faces.
        if (count & 1u)
            *out++ = rebased(src[count - 1]);
        return uint32_t(out - dst);
    }
    for (uint32_t i = 0; i < count; ++i)
        *out++ = rebased(src[i]);
    return count;
}

void TransformBatchVertices(const Matrix4x4f& matrix, const uint8_t* src, uint32_t srcStride,
    const VertexChannelsInfo& srcLayout, uint32_t vertexCount, uint8_t* dst, uint32_t dstStride, uint32_t channelMask,
    uint32_t flags)
{
    // What each vertex gets is decided once: a point or vector transform of three floats (and the
    // bytes after them copied), else a plain copy.
    enum CopyKind
    {
        kCopyBytes,
        kCopyPoint,
        kCopyVector,
    };
    struct Copy
    {
        uint32_t from, to, size;
        CopyKind kind;
    };
    Copy copies[kShaderChannelCount];
    int copyCount = 0;
    uint32_t to = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& in = srcLayout.channels[c];
        if ((channelMask & (1u << c)) == 0 || !in.IsUsed())
            continue;
        const uint32_t size = GetBatchChannelSize(in);
        // Only channels with three or more full floats can be transformed; one in another format
        // is copied as it is, even when its flag is set.
        const bool isFloat3 = in.format == 0 && size >= 12;
        CopyKind kind = kCopyBytes;
        if (c == kBatchChannelPosition && (flags & kBatchTransformPosition) && isFloat3)
            kind = kCopyPoint;
        else if ((c == kBatchChannelNormal && (flags & kBatchTransformNormal) && isFloat3) ||
            (c == kBatchChannelTangent && (flags & kBatchTransformTangent) && isFloat3))
            kind = kCopyVector;
        copies[copyCount++] = {in.offset, to, size, kind};
        to += size;
    }
    const bool normalize = (flags & kBatchNormalizeVectors) != 0;
    // Read as 16 consecutive floats, column by column, with the translation in elements 12 to 14.
    const float* m = &matrix.Get(0, 0);
    auto copyBytes = [](uint8_t* out, const uint8_t* in, uint32_t size) {
        switch (size)
        {
            case 4: std::memcpy(out, in, 4); break;
            case 8: std::memcpy(out, in, 8); break;
            case 12: std::memcpy(out, in, 12); break;
            case 16: std::memcpy(out, in, 16); break;
            default: std::memcpy(out, in, size); break;
        }
    };
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        // Widened first, so on 64-bit targets the byte offset of a late vertex does not wrap at 32
        // bits.
        const uint8_t* in = src + size_t(v) * srcStride;
        uint8_t* out = dst + size_t(v) * dstStride;
        for (int i = 0; i < copyCount; ++i)
        {
            const Copy& copy = copies[i];
            if (copy.kind == kCopyBytes)
            {
                copyBytes(out + copy.to, in + copy.from, copy.size);
                continue;
            }
            const Vector3f p = ReadVector3(in + copy.from);
            Vector3f r;
            if (copy.kind == kCopyPoint)
            {
                // As Matrix4x4f::MultiplyPoint3, inline.
                r = Vector3f(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                    m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
            }
            else
            {
                const Vector3f vector = matrix.MultiplyVector3(p);
                r = normalize ? Renormalize(vector) : vector;
            }
            WriteVector3(out + copy.to, r);
            if (copy.size > 12)
                copyBytes(out + copy.to + 12, in + copy.from + 12, copy.size - 12);  // e.g. the tangent's sign
        }
    }
}
