/*
 * Packs a mesh's vertex channels and indices into bit vectors of reduced precision, and unpacks
 * them again. Compress first brings the channels into the formats the packing reads, then fills
 * one vector per kind of data. Decompress checks the item counts with IsConsistent, derives the
 * channel mask and formats from which vectors hold items, sizes the vertex data once and then
 * writes each channel into it. The two directions share unwritten layouts, such as the order of
 * texture coordinate sets and the variable-length skin runs, so a change to one side needs the
 * same change in the other.
 */
#include "Runtime/Graphics/Mesh/CompressedMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/VariableBoneCountWeights.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Items of a bit-less vertex or index vector take no stored bytes, so their count is bounded by
    // this instead. The other vectors' counts follow the vertex count, so they need no bound: a valid
    // mesh of one colour or with every normal facing away has bit-less colours or signs of any size.
    constexpr uint32_t kCompressedMeshZeroBitItemLimit = 1u << 20;

    // Clamped to [0, 1]; not a number gives 0.
    float CompressedUnit(float value)
    {
        return value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
    }

    // Copied bytewise, so the channel data needs no float alignment.
    float CompressedReadFloat(const uint8_t* p)
    {
        float value;
        std::memcpy(&value, p, sizeof(float));
        return value;
    }

    void CompressedWriteFloat(uint8_t* p, float value)
    {
        std::memcpy(p, &value, sizeof(float));
    }

    bool CompressedChannelIs(const VertexData& data, int channel, uint8_t format)
    {
        return data.HasChannel(channel) && data.GetChannel(channel).format == format;
    }

    // x and y of unit vectors, and the signs of the rest (z, then w when asked).
    void CompressUnitVectors(const VertexData& data, int channel, bool withW, int bits, PackedBitVector& xy,
        PackedBitVector& signs)
    {
        const uint32_t n = data.GetVertexCount();
        dynamic_array<float> values(kMemTempAlloc);
        dynamic_array<uint32_t> flags(kMemTempAlloc);
        for (uint32_t v = 0; v < n; ++v)
        {
            const uint8_t* p = data.GetChannelData(channel, v).data;
            values.push_back(CompressedReadFloat(p));
            values.push_back(CompressedReadFloat(p + 4));
            // A zero component stores 0, the same as a negative one.
            flags.push_back(CompressedReadFloat(p + 8) > 0.0f ? 1u : 0u);
            if (withW)
                flags.push_back(CompressedReadFloat(p + 12) > 0.0f ? 1u : 0u);
        }
        // Two floats per vertex, 8 bytes apart. The third component is not stored: only its sign
        // is kept, and its size follows from the unit length.
        xy.PackFloats(values.data(), 2, 8, int(n), bits, false);
        signs.PackInts(flags.data(), uint32_t(flags.size()));
    }

    void DecompressUnitVectors(const PackedBitVector& xy, const PackedBitVector& signs, bool withW, VertexData& data,
        int channel, uint32_t n)
    {
        dynamic_array<float> values(size_t(n) * 2, 0.0f, kMemTempAlloc);
        // Sized by the vector's own item count, since unpacking writes that many. IsConsistent has
        // already matched it to one or two signs per vertex.
        dynamic_array<uint32_t> flags(size_t(signs.m_NumItems), 0u, kMemTempAlloc);
        xy.UnpackFloats(values.data(), 2, 8, 0, int(n));
        signs.UnpackInts(flags.data());
        const uint32_t signsPerVertex = withW ? 2 : 1;
        for (uint32_t v = 0; v < n; ++v)
        {
            float x = values[v * 2], y = values[v * 2 + 1];
            // The squared length left for z. Rounding in the packed values can push it below zero:
            // x = 0.8 and y = 0.61 give -0.0121. Then z stays 0 and x and y are scaled back to
            // unit length, about 0.795 and 0.606, which also avoids the root of a negative number.
            const float zz = 1.0f - x * x - y * y;
            float z = 0.0f;
            if (zz >= 0.0f)
                z = std::sqrt(zz);
            else
            {
                const float length = std::sqrt(x * x + y * y);
                x /= length;
                y /= length;
            }
            // With w the signs alternate z, w for each vertex, so z is at v * 2 and w at v * 2 +
            // 1.
            if (flags[v * signsPerVertex] == 0)
                z = -z;
            uint8_t* p = data.GetChannelData(channel, v).data;
            CompressedWriteFloat(p, x);
            CompressedWriteFloat(p + 4, y);
            CompressedWriteFloat(p + 8, z);
            if (withW)
                CompressedWriteFloat(p + 12, flags[v * 2 + 1] != 0 ? 1.0f : -1.0f);
        }
    }

    // Stores weights in 31sts, as a run of one to three weights per vertex that ends once they add
    // up to 31. No run length is stored, so DecompressSkin finds the end of a run from that sum.
    // Weights 0.4, 0.3, 0.2, 0.1 store 12, 9, 6 and four bones; the fourth weight is implied as 31
    // - 27 = 4.
    void CompressSkinWeights(const VertexData& data, PackedBitVector& weights, PackedBitVector& bones)
    {
        dynamic_array<uint32_t> storedWeights(kMemTempAlloc), storedBones(kMemTempAlloc);
        for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
        {
            const uint8_t* w = data.GetChannelData(kVertexBlendWeight, v).data;
            const uint8_t* b = data.GetChannelData(kVertexBlendIndices, v).data;
            float weight[4];
            uint32_t bone[4];
            std::memcpy(weight, w, sizeof(weight));
            std::memcpy(bone, b, sizeof(bone));
            // The last slot with a nonzero weight, or 0 if there is none. A zero weight before it
            // is still stored, to keep weights and bones in step.
            int last = 0;
            for (int i = 3; i >= 1; --i)
                if (weight[i] != 0.0f)
                {
                    last = i;
                    break;
                }
            uint32_t total = 0;
            for (int m = 0; m < 3 && m <= last && total <= 30; ++m)
            {
                const uint32_t q = uint32_t(CompressedUnit(weight[m]) * 31.0f);
                storedWeights.push_back(q);
                storedBones.push_back(bone[m]);
                total += q;
            }
            // A fourth influence stores its bone alone. If the first three weights already reach
            // 31, the bone is left out too, because the reader stops before looking for it.
            if (last == 3 && total <= 30)
                storedBones.push_back(bone[3]);
            else if (last <= 2 && total <= 30)
                storedWeights.back() += 31 - total;
        }
        weights.PackInts(storedWeights.data(), uint32_t(storedWeights.size()));
        bones.PackInts(storedBones.data(), uint32_t(storedBones.size()));
    }
}

// Higher levels use fewer bits throughout. A level outside 1 to 3 gives -1, on which Compress
// stops with everything empty.
CompressedMesh::LevelBits CompressedMesh::GetLevelBits(int level)
{
    switch (level)
    {
        case 1: return {20, 10, 16, 8};
        case 2: return {16, 8, 10, 6};
        case 3: return {10, 6, 8, 4};
        default: return {-1, -1, -1, -1};
    }
}

void CompressedMesh::Compress(const SharedMeshData& geometry, int level)
{
    *this = CompressedMesh();
    const LevelBits bits = GetLevelBits(level);
    if (bits.positions < 0)
        return;
    // The packing reads positions, normals, tangents and texture coordinates as floats, colours as
    // bytes or floats and skin data as four float weights and four 32-bit indices: channels stored
    // otherwise are packed from a converted copy.
    const VertexData& stored = geometry.vertexData;
    ChannelFormats formats = stored.GetChannelFormats();
    bool convert = false;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if (!stored.HasChannel(c))
            continue;
        ChannelFormat want = formats.channels[c];
        if (c <= kVertexTangent || c >= kVertexBlendWeight)
            want = kDefaultChannelFormats.channels[c];
        else if (c == kVertexColor)
            // Colours are read as floats: only byte colours may be packed from bytes, or values
            // outside 0..1 of other formats would be clamped.
            want = want.format == kVertexFormatUNorm8
                ? kDefaultChannelFormats.channels[c]
                : ChannelFormat{kVertexFormatFloat32, 4};
        else
            want.format = kVertexFormatFloat32;
        convert |= want.format != formats.channels[c].format || want.dimension != formats.channels[c].dimension;
        formats.channels[c] = want;
    }
    // The temporary copy is made only if some channel differs in format or dimension and there is
    // data to convert. It is deleted at the end of the function, so a return added in between
    // would leak it.
    VertexData* converted = convert && stored.GetData() != nullptr
        ? VertexData::CreateConverted(kMemTempAlloc, stored, stored.GetChannelMask(), stored.GetStreamsLayout(),
              formats)
        : nullptr;
    const VertexData& data = converted != nullptr ? *converted : stored;
    const uint32_t n = data.GetVertexCount();
    if (CompressedChannelIs(data, kVertexPosition, kVertexFormatFloat32) && n != 0)
    {
        // Positions are read in place, stepping by the stream's stride, so other channels may lie
        // between them.
        const StridedPointer p = data.GetChannelData(kVertexPosition, 0);
        m_Vertices.PackFloats(reinterpret_cast<const float*>(p.data), 3, int(p.stride), int(n), bits.positions, false);
    }
    const uint32_t indexCount = geometry.GetIndexCount();
    if (geometry.indexFormat == kIndexFormat16)
        m_Triangles.PackInts(reinterpret_cast<const uint16_t*>(geometry.indexBuffer.data()), indexCount);
    else if (geometry.indexFormat == kIndexFormat32)
        m_Triangles.PackInts(reinterpret_cast<const uint32_t*>(geometry.indexBuffer.data()), indexCount);
    else
        LUDEX_LOG_ERROR("Unknown mesh index format %i\n", int(geometry.indexFormat));
    // The sets go end to end into one vector, in ascending order, and so share one value range.
    // Decompress relies on this order to find where each set starts.
    dynamic_array<float> uvs(kMemTempAlloc);
    for (int set = 0; set < 8; ++set)
    {
        const int channel = kVertexTexCoord0 + set;
        if (!CompressedChannelIs(data, channel, kVertexFormatFloat32))
            continue;
        const uint32_t dimension = data.GetChannel(channel).GetDimension();
        // Four bits per set: bit 2 marks the set as present and the low two bits hold its
        // dimension minus one. Two components in set 0 and three in set 1 give 5 | 6 << 4 = 0x65.
        m_UVInfo |= (4u | (dimension - 1)) << (4 * set);
        for (uint32_t v = 0; v < n; ++v)
            for (uint32_t d = 0; d < dimension; ++d)
                uvs.push_back(CompressedReadFloat(data.GetChannelData(channel, v).data + d * 4));
    }
    if (!uvs.empty())
        m_UV.PackFloats(uvs.data(), 1, 4, int(uvs.size()), bits.uvs, true);
    if (CompressedChannelIs(data, kVertexNormal, kVertexFormatFloat32) && n != 0)
        CompressUnitVectors(data, kVertexNormal, false, bits.normals, m_Normals, m_NormalSigns);
    if (CompressedChannelIs(data, kVertexTangent, kVertexFormatFloat32) && n != 0)
        CompressUnitVectors(data, kVertexTangent, true, bits.normals, m_Tangents, m_TangentSigns);
    if (data.HasChannel(kVertexColor) && n != 0)
    {
        const bool bytes = data.GetChannel(kVertexColor).format == kVertexFormatUNorm8;
        dynamic_array<float> colors(kMemTempAlloc);
        for (uint32_t v = 0; v < n; ++v)
        {
            const uint8_t* p = data.GetChannelData(kVertexColor, v).data;
            // Four components are read in either case. Byte colours become 0 to 1 here, so both
            // kinds pack as floats.
            for (int c = 0; c < 4; ++c)
                colors.push_back(bytes ? p[c] / 255.0f : CompressedReadFloat(p + c * 4));
        }
        m_FloatColors.PackFloats(colors.data(), 4, 16, int(n), bits.colors, false);
    }
    if (CompressedChannelIs(data, kVertexBlendWeight, kVertexFormatFloat32) && data.HasChannel(kVertexBlendIndices))
        CompressSkinWeights(data, m_Weights, m_BoneIndices);
    if (converted != nullptr)
        LUDEX_DELETE(converted, kMemTempAlloc);
}

// Checks the counts against each other before Decompress uses them to size buffers and step
// through items. The vertex count isn't stored: it is the number of position items divided by
// three.
bool CompressedMesh::IsConsistent() const
{
    const PackedBitVector* floats[] = {&m_Vertices, &m_UV, &m_Normals, &m_Tangents, &m_FloatColors};
    const PackedBitVector* ints[] = {&m_Weights, &m_NormalSigns, &m_TangentSigns, &m_BoneIndices, &m_Triangles};
    for (const PackedBitVector* v : floats)
        if (!v->HoldsItems(true))
            return false;
    for (const PackedBitVector* v : ints)
        if (!v->HoldsItems(false))
            return false;
    const PackedBitVector* sized[] = {&m_Vertices, &m_Triangles};
    for (const PackedBitVector* v : sized)
        if (v->m_BitSize == 0 && v->m_NumItems > kCompressedMeshZeroBitItemLimit)
            return false;
    if (m_Vertices.m_NumItems % 3 != 0)
        return false;
    // 64-bit, so that the products below cannot wrap for a huge item count.
    const uint64_t n = m_Vertices.m_NumItems / 3;
    // An optional channel is either absent or complete. For 100 vertices, normals need 200 values
    // and 100 signs, tangents 200 and 200, and colours 400 values.
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n))
        return false;
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != 2 * n))
        return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * n)
        return false;
    // Every texture coordinate set the mesh will hold has its values.
    uint64_t uvItems = 0;
    for (int set = 0; set < 8; ++set)
        if ((m_UVInfo >> (4 * set)) & 4u)
            uvItems += n * (((m_UVInfo >> (4 * set)) & 3u) + 1);
    // Skin runs vary in length, so only upper limits can be tested: three weights and four bones
    // per vertex. DecompressSkin guards against running out of either.
    return uvItems <= m_UV.m_NumItems && m_Weights.m_NumItems <= 3 * n && m_BoneIndices.m_NumItems <= 4 * n;
}

void CompressedMesh::DecompressSkin(VertexData& vertexData, uint32_t vertexCount) const
{
    dynamic_array<uint32_t> weights(m_Weights.m_NumItems, 0u, kMemTempAlloc);
    dynamic_array<uint32_t> bones(m_BoneIndices.m_NumItems, 0u, kMemTempAlloc);
    m_Weights.UnpackInts(weights.data());
    m_BoneIndices.UnpackInts(bones.data());
    // Separate read positions, as a vertex with four influences takes four bones but only three
    // weights. Both carry on from vertex to vertex, so the runs can only be read in order.
    size_t w = 0, b = 0;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        // Starts at zero, so unused slots, and vertices left when the items run out, are written
        // as zeros.
        BoneWeights4 record = {};
        uint32_t total = 0;
        for (int slot = 0; slot < 3 && w < weights.size() && b < bones.size(); ++slot)
        {
            const uint32_t q = weights[w++];
            record.weight[slot] = float(q) / 31.0f;
            record.boneIndex[slot] = int32_t(bones[b++]);
            total += q;
            // The sum of 31 ends the vertex's run. The test must come before the fourth bone is
            // read, or a complete three-weight vertex would take the next vertex's bone.
            if (total >= 31)
                break;
            if (slot == 2 && b < bones.size())
            {
                // Three weights that fall short of 31 imply a fourth: 12, 9 and 6 leave 4, which
                // gives 4/31.
                record.weight[3] = float(31 - total) / 31.0f;
                record.boneIndex[3] = int32_t(bones[b++]);
            }
        }
        std::memcpy(vertexData.GetChannelData(kVertexBlendWeight, v).data, record.weight, sizeof(record.weight));
        std::memcpy(vertexData.GetChannelData(kVertexBlendIndices, v).data, record.boneIndex, sizeof(record.boneIndex));
    }
}

// The caller must set geometry.indexFormat beforehand, since it decides the width of the unpacked
// indices. Inconsistent counts return false with the geometry untouched; an unknown index format
// only empties the index buffer, and the vertices are still unpacked.
bool CompressedMesh::Decompress(SharedMeshData& geometry) const
{
    if (!IsConsistent())
    {
        LUDEX_LOG_ERROR("Corrupt compressed mesh");
        return false;
    }
    const uint32_t n = m_Vertices.m_NumItems / 3;
    const uint32_t indexCount = m_Triangles.m_NumItems;
    if (geometry.indexFormat == kIndexFormat32)
    {
        geometry.indexBuffer.resize_initialized(size_t(indexCount) * 4, uint8_t(0));
        m_Triangles.UnpackInts(reinterpret_cast<uint32_t*>(geometry.indexBuffer.data()));
    }
    else if (geometry.indexFormat == kIndexFormat16)
    {
        geometry.indexBuffer.resize_initialized(size_t(indexCount) * 2, uint8_t(0));
        m_Triangles.UnpackInts(reinterpret_cast<uint16_t*>(geometry.indexBuffer.data()));
    }
    else
    {
        LUDEX_LOG_ERROR("Unknown mesh index format %i\n", int(geometry.indexFormat));
        geometry.indexBuffer.clear();
    }

    ChannelFormats formats = kDefaultChannelFormats;
    uint32_t mask = 0;
    if (m_Vertices.m_NumItems != 0)
        mask |= 1u << kVertexPosition;
    if (m_Normals.m_NumItems != 0)
        mask |= 1u << kVertexNormal;
    if (m_Tangents.m_NumItems != 0)
        mask |= 1u << kVertexTangent;
    uint32_t uvInfo = m_UVInfo;
    // UV values without a layout word are read as two-component sets: two sets if there are
    // exactly four values per vertex, otherwise one. For 100 vertices, 400 values give 0x55.
    if (uvInfo == 0 && m_UV.m_NumItems != 0)
        uvInfo = (m_UV.m_NumItems == uint64_t(n) * 4 && n != 0) ? 0x55u : 0x5u;
    for (int set = 0; set < 8; ++set)
        if ((uvInfo >> (4 * set)) & 4u)
        {
            mask |= 1u << (kVertexTexCoord0 + set);
            formats.channels[kVertexTexCoord0 + set] = {kVertexFormatFloat32,
                uint8_t(((uvInfo >> (4 * set)) & 3u) + 1)};
        }
    // The packed value range decides the format: colours within 0 to 1 come back as bytes, even if
    // they were packed from floats. A start of 0 with a range of 2.5 needs floats.
    const bool floatColors = m_FloatColors.m_Start < 0.0f || m_FloatColors.m_Start + m_FloatColors.m_Range > 1.0f;
    if (m_FloatColors.m_NumItems != 0)
    {
        mask |= 1u << kVertexColor;
        formats.channels[kVertexColor] = {floatColors ? kVertexFormatFloat32 : kVertexFormatUNorm8, 4};
    }
    if (m_Weights.m_NumItems != 0)
        mask |= kVertexChannelsSkin;
    VertexData& data = geometry.vertexData;
    // The mask and formats must be complete by now, as this lays out the vertex data. Channel
    // pointers are therefore fetched only after it.
    data.Resize(n, mask, kVertexChannelsAll & ~mask, kVertexStreamsAllInStream0, formats);
    // The indices are already unpacked; without vertices there is no channel data to point at.
    if (n == 0)
        return true;

    const StridedPointer positions = data.GetChannelData(kVertexPosition, 0);
    m_Vertices.UnpackFloats(reinterpret_cast<float*>(positions.data), 3, int(positions.stride), 0, int(n));
    // The first item of the current set. With 100 vertices and sets of two and three components,
    // the sets start at items 0 and 200.
    int item = 0;
    for (int set = 0; set < 8; ++set)
    {
        if (((uvInfo >> (4 * set)) & 4u) == 0)
            continue;
        const int dimension = int((uvInfo >> (4 * set)) & 3u) + 1;
        const StridedPointer uv = data.GetChannelData(kVertexTexCoord0 + set, 0);
        m_UV.UnpackFloats(reinterpret_cast<float*>(uv.data), dimension, int(uv.stride), item, int(n));
        item += int(n) * dimension;
    }
    if (m_Normals.m_NumItems != 0)
        DecompressUnitVectors(m_Normals, m_NormalSigns, false, data, kVertexNormal, n);
    if (m_Tangents.m_NumItems != 0)
        DecompressUnitVectors(m_Tangents, m_TangentSigns, true, data, kVertexTangent, n);
    if (m_FloatColors.m_NumItems != 0)
    {
        // Unpacked to temporary floats first, because the channel itself may hold bytes.
        dynamic_array<float> colors(size_t(n) * 4, 0.0f, kMemTempAlloc);
        m_FloatColors.UnpackFloats(colors.data(), 4, 16, 0, int(n));
        for (uint32_t v = 0; v < n; ++v)
        {
            uint8_t* p = data.GetChannelData(kVertexColor, v).data;
            for (int c = 0; c < 4; ++c)
            {
                const float value = colors[v * 4 + c];
                if (floatColors)
                    CompressedWriteFloat(p + c * 4, value);
                else
                    // The stored form's rounding: add a half and truncate.
                    p[c] = uint8_t(CompressedUnit(value) * 255.0f + 0.5f);  // NOLINT(bugprone-incorrect-roundings)
            }
        }
    }
    if (m_Weights.m_NumItems != 0)
        DecompressSkin(data, n);
    return true;
}
