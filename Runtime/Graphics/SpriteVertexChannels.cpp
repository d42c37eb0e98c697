/*
 * Decides whether a sprite mesh needs more than the plain position and texcoord0 vertex, lays out
 * one interleaved vertex for it, and copies the mesh into that layout. The layout step fixes
 * formats, offsets and the stride; the copy step walks the same channel range and places each
 * channel by those offsets. One layout can serve several meshes, so a channel that the layout
 * holds and a mesh lacks is filled with a default. The caller provides output buffers large enough
 * for the mesh's vertices and indices.
 */
#include "Runtime/Graphics/SpriteVertexChannels.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/Mesh/SharedMeshData.h"

namespace
{
    constexpr uint32_t kPlainSpriteChannels = (1u << kVertexPosition) | (1u << kVertexTexCoord0);
    // Bits 4 to 11; a request for any one of them brings texcoord0 into the layout when the mesh
    // has none there.
    constexpr uint32_t kTexCoordChannels = 0xFF0;

    // Rounds up to a multiple of four so that each channel's offset stays four-byte aligned: 6
    // becomes 9 & ~3 = 8, while 8 stays 8.
    uint32_t AlignedSize(uint32_t bytes)
    {
        return (bytes + 3u) & ~3u;
    }

    // Leaves out the matrix's fourth column, so translation has no effect. The flips apply before
    // the matrix, and the result is not normalized.
    Vector3f TransformDirection(const Matrix4x4f& m, float sx, float sy, const float* v)
    {
        const float x = v[0] * sx, y = v[1] * sy, z = v[2];
        return Vector3f(m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 2) * z,
            m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 2) * z, m.Get(2, 0) * x + m.Get(2, 1) * y + m.Get(2, 2) * z);
    }

    uint8_t TintByte(uint8_t value, uint8_t tint)
    {
        // Adding 127 rounds to the nearest value: 200 tinted by 128 gives (25600 + 127) / 255 =
        // 100. A tint of 255 returns the value unchanged.
        return uint8_t((uint32_t(value) * tint + 127u) / 255u);
    }

    // One channel of one vertex, from the mesh's bytes (null when the mesh lacks the channel).
    void WriteChannel(int channel, const ChannelInfo& out, const ChannelInfo* in, const uint8_t* source,
        const Matrix4x4f& matrix, float sx, float sy, ColorRGBA32 tint, uint8_t* vertex)
    {
        uint8_t* target = vertex + out.offset;
        const uint32_t size = GetChannelByteSize(out);
        const bool floats = in != nullptr && in->format == kVertexFormatFloat32;
        if (channel == kVertexPosition)
        {
            float p[3] = {0.0f, 0.0f, 0.0f};
            // Two stored components leave z at 0, which is why position may differ in size from
            // the layout's three floats.
            std::memcpy(p, source, (in->GetDimension() >= 3 ? 3 : 2) * sizeof(float));
            const Vector3f world = matrix.MultiplyPoint3(Vector3f(p[0] * sx, p[1] * sy, p[2]));
            std::memcpy(target, &world, sizeof(world));
        }
        else if ((channel == kVertexNormal || channel == kVertexTangent) && floats && in->GetDimension() >= 3)
        {
            float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            std::memcpy(v, source, size_t(std::min(in->GetDimension(), 4)) * sizeof(float));
            const Vector3f d = TransformDirection(matrix, sx, sy, v);
            std::memcpy(target, &d, sizeof(d));
            if (channel == kVertexTangent && out.GetDimension() == 4)
                std::memcpy(target + 12, &v[3], sizeof(float));
        }
        else if (in != nullptr && channel == kVertexColor && in->format == kVertexFormatUNorm8)
        {
            std::memcpy(target, source, size);
            // Tints the copied bytes in place, and only as many components as the layout holds.
            for (int k = 0; k < 4 && k < out.GetDimension(); ++k)
                target[k] = TintByte(target[k], tint[k]);
        }
        else if (in != nullptr && channel == kVertexColor && floats)
        {
            std::memcpy(target, source, size);
            for (int k = 0; k < 4 && k < out.GetDimension(); ++k)
            {
                float c;
                std::memcpy(&c, target + k * 4, sizeof(c));
                // Brings the tint byte into the range 0 to 1; the product is not clamped, so
                // stored colours above 1 can stay above 1.
                c *= float(tint[k]) / 255.0f;
                std::memcpy(target + k * 4, &c, sizeof(c));
            }
        }
        else if (in != nullptr)
            std::memcpy(target, source, size);
        else if (channel == kVertexNormal)
        {
            const float normal[3] = {0.0f, 0.0f, -1.0f};
            std::memcpy(target, normal, sizeof(normal));
        }
        else if (channel == kVertexTangent)
        {
            const float tangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};
            std::memcpy(target, tangent, sizeof(tangent));
        }
        else if (channel == kVertexColor)
            std::memcpy(target, &tint, sizeof(tint));
        else
            std::memset(target, 0, size);
    }
}

bool SpriteMeshHasOwnChannels(const VertexData& vertices)
{
    return (vertices.GetChannelMask() & ~(kPlainSpriteChannels | kVertexChannelsSkin)) != 0;
}

SpriteVertexLayout MakeSpriteVertexLayout(const VertexData& vertices, uint32_t requestedChannels)
{
    SpriteVertexLayout layout;
    const uint32_t mesh = vertices.GetChannelMask();
    uint32_t offset = 0;
    for (int c = kVertexPosition; c <= kVertexTexCoord7; ++c)
    {
        ChannelInfo info{};
        // Position is laid out as three floats whatever the mesh stores, because WriteChannel
        // writes a whole Vector3f there.
        if (c == kVertexPosition)
            info = ChannelInfo{0, 0, kVertexFormatFloat32, 3};
        else if (mesh & (1u << c))
        {
            const ChannelInfo& stored = vertices.GetChannel(c);
            info = ChannelInfo{0, 0, stored.format, uint8_t(stored.GetDimension())};
        }
        else if ((c == kVertexNormal || c == kVertexTangent || c == kVertexColor) && (requestedChannels & (1u << c)))
            info = ChannelInfo{0, 0, kDefaultChannelFormats.channels[c].format,
                kDefaultChannelFormats.channels[c].dimension};
        else if (c == kVertexTexCoord0 && (requestedChannels & kTexCoordChannels) != 0)
            info = ChannelInfo{0, 0, kVertexFormatFloat32, 2};
        // A zero dimension means that neither the mesh nor the request supplies the channel; the
        // copy loop skips it by the same test.
        if (info.dimension == 0)
            continue;
        // The offset is taken before it advances: position fills bytes 0 to 11, a two-float
        // texcoord0 then starts at 12, and the stride ends at 20.
        info.offset = uint8_t(offset);
        layout.channels.channels[c] = info;
        offset += AlignedSize(GetChannelByteSize(info));
    }
    layout.stride = offset;
    return layout;
}

void CopySpriteVerticesWithChannels(const SharedMeshData& mesh, const SpriteVertexLayout& layout,
    const Matrix4x4f& matrix, bool flipX, bool flipY, ColorRGBA32 tint, uint32_t baseVertex, uint8_t* vertexOut,
    uint16_t* indexOut)
{
    const VertexData& vd = mesh.vertexData;
    const uint32_t vertexCount = vd.GetVertexCount();
    const float sx = flipX ? -1.0f : 1.0f;
    const float sy = flipY ? -1.0f : 1.0f;
    for (int c = kVertexPosition; c <= kVertexTexCoord7; ++c)
    {
        const ChannelInfo& out = layout.channels.channels[c];
        if (out.dimension == 0)
            continue;
        const bool present = vd.HasChannel(c) && vd.GetData() != nullptr;
        const ChannelInfo* in = present ? &vd.GetChannel(c) : nullptr;
        // A stored channel of another size than the layout's (another mesh of a run) reads as missing.
        if (in != nullptr && c != kVertexPosition && GetChannelByteSize(*in) != GetChannelByteSize(out))
            in = nullptr;
        // A null source goes with a null channel, which sends WriteChannel to its default values.
        const StridedPointer source = in != nullptr ? vd.GetChannelData(c, 0) : StridedPointer{nullptr, 0};
        for (uint32_t v = 0; v < vertexCount; ++v)
            WriteChannel(c, out, in, in != nullptr ? source.data + size_t(v) * source.stride : nullptr, matrix, sx, sy,
                tint, vertexOut + size_t(v) * layout.stride);
    }
    const uint32_t indexCount = mesh.GetIndexCount();
    const uint8_t* indices = mesh.indexBuffer.data();
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        uint16_t index;
        std::memcpy(&index, indices + size_t(i) * 2, sizeof(index));
        // With baseVertex 100, index 3 becomes 103. The sum is cut to 16 bits, so baseVertex plus
        // the largest index has to stay at or below 65535.
        indexOut[i] = uint16_t(baseVertex + index);
    }
}
