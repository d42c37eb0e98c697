// A mesh stored with lossy compression: positions, texture coordinates, normals, tangents, colours,
// skin weights and indices quantised into packed bit vectors ("CompressedMesh").
#pragma once

#include <cstdint>

#include "Runtime/Graphics/Mesh/PackedBitVector.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"

struct CompressedMesh
{
    PackedBitVector m_Vertices;
    PackedBitVector m_UV;
    PackedBitVector m_Normals;
    PackedBitVector m_Tangents;
    PackedBitVector m_Weights;
    PackedBitVector m_NormalSigns;
    PackedBitVector m_TangentSigns;
    PackedBitVector m_FloatColors;
    PackedBitVector m_BoneIndices;
    PackedBitVector m_Triangles;
    uint32_t m_UVInfo = 0;

    // Bits per value of positions, normals and tangents, texture coordinates and colours for a
    // compression level 1 to 3; -1 for anything else.
    struct LevelBits
    {
        int positions, normals, uvs, colors;
    };
    static LevelBits GetLevelBits(int level);

    // Fills every field from the geometry (channels in the default formats, as meshes build them).
    void Compress(const SharedMeshData& geometry, int level);
    // Rebuilds the geometry's vertices and index buffer (in its index format); false, with
    // "Corrupt compressed mesh" and the geometry unchanged, when the vectors do not fit together.
    bool Decompress(SharedMeshData& geometry) const;
    bool IsConsistent() const;
    bool IsEmpty() const { return m_Vertices.m_NumItems == 0 && m_Triangles.m_NumItems == 0; }

    LUDEX_DECLARE_SERIALIZE(CompressedMesh)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PackedFloatVectorField vertices{m_Vertices}, uv{m_UV}, normals{m_Normals}, tangents{m_Tangents},
            colors{m_FloatColors};
        PackedIntVectorField weights{m_Weights}, normalSigns{m_NormalSigns}, tangentSigns{m_TangentSigns},
            boneIndices{m_BoneIndices}, triangles{m_Triangles};
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(normals, "m_Normals");
        transfer.Transfer(tangents, "m_Tangents");
        transfer.Transfer(weights, "m_Weights");
        transfer.Transfer(normalSigns, "m_NormalSigns");
        transfer.Transfer(tangentSigns, "m_TangentSigns");
        transfer.Transfer(colors, "m_FloatColors");
        transfer.Transfer(boneIndices, "m_BoneIndices");
        transfer.Transfer(triangles, "m_Triangles");
        transfer.Transfer(m_UVInfo, "m_UVInfo");
    }

private:
    void DecompressSkin(VertexData& vertexData, uint32_t vertexCount) const;
};
