// The reference-counted geometry block of meshes and sprites: vertex data, an index buffer and its
// submeshes. Jobs and render nodes hold references; a change first makes the block private.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/VariableBoneCountWeights.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

enum IndexFormat : int32_t
{
    kIndexFormat16 = 0,
    kIndexFormat32 = 1,
};

struct SubMesh
{
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = 0;  // 0 triangles
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    AABB localAABB;
};

struct SharedMeshData
{
    explicit SharedMeshData(MemLabelId label);
    SharedMeshData(const SharedMeshData&) = delete;
    SharedMeshData& operator=(const SharedMeshData&) = delete;

    static SharedMeshData* Create(MemLabelId label);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one frees the block.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    // A private copy for writing when others hold the block (this reference moves to the copy).
    static SharedMeshData* Unshare(SharedMeshData* data);

    // Sprite geometry: n vertices holding exactly position and texture coordinate 0 in their default
    // formats (a missing one added, one stored otherwise converted, every other channel removed),
    // position in stream 0 and the texture coordinates in stream 1; kept channels keep their data for
    // the vertices that remain.
    void ResizeSpriteVertices(uint32_t n);
    // n 16-bit indices, not cleared (the caller writes every one); a smaller capacity grows to exactly that.
    void ResizeIndices16(uint32_t n);

    // A shift, not a division by a size only known at run time (this is read per sprite per frame).
    uint32_t GetIndexCount() const { return uint32_t(indexBuffer.size() >> (indexFormat == kIndexFormat16 ? 1 : 2)); }

    MemLabelId label;
    // What render nodes copy to tell geometries apart: the owner's identifier (a mesh's ID; 0 for
    // none) and a word of the vertex layout (0 for none). The batcher merges draws by them.
    uint32_t geometryID = 0;
    uint32_t formatWord = 0;
    VertexData vertexData;
    dynamic_array<uint8_t> indexBuffer;
    int32_t indexFormat = kIndexFormat16;
    dynamic_array<SubMesh> subMeshes;
    // One per bone of a skinned mesh: mesh space to the bone's space in the bind pose.
    dynamic_array<Matrix4x4f> bindPoses;
    // Skin weights with any number of influences per vertex (empty without).
    VariableBoneCountWeights variableBoneWeights;
    // Skin caches, empty until first asked for (GetBoneWeights): the first bone of each vertex, the
    // first two influences renormalised, all four influences.
    dynamic_array<int32_t> oneBoneWeights;
    dynamic_array<BoneWeights2> twoBoneWeights;
    dynamic_array<BoneWeights4> fourBoneWeights;

    ~SharedMeshData() = default;

    // A non-zero word that differs between vertex layouts (channels, formats, streams).
    static uint32_t ComputeFormatWord(const VertexData& vertices);

private:
    std::atomic<int> m_RefCount{1};
};
