// Skin weights with any number of influences per vertex in one word array: n + 1 offset words (the
// last is the array size), then influence words, weight in the high 16 bits and bone in the low.
// Offsets come from loaded data: every reader clamps them to the array instead of trusting them.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

struct BoneWeights2
{
    float weight[2];
    int32_t boneIndex[2];
};

struct BoneWeights4
{
    float weight[4];
    int32_t boneIndex[4];
};

class VariableBoneCountWeights
{
public:
    explicit VariableBoneCountWeights(MemLabelId label) : m_Data(label) {}

    dynamic_array<uint32_t>& GetData() { return m_Data; }
    const dynamic_array<uint32_t>& GetData() const { return m_Data; }
    bool IsEmpty() const { return m_Data.empty(); }

    // A vertex without influences yields bone 0.
    void GetFirstBones(int32_t* out, uint32_t vertexCount) const;
    // Weights renormalised over the kept influences; a vertex whose kept weights sum to 0 gets zeros.
    void ToBoneWeights2(BoneWeights2* out, uint32_t vertexCount) const;
    void ToBoneWeights4(BoneWeights4* out, uint32_t vertexCount) const;
    int32_t GetMaxBoneIndex(uint32_t vertexCount) const;
    // One list per bone 0 .. the largest index: the vertices it influences, ascending.
    void BuildBoneVertexLists(dynamic_array<dynamic_array<int32_t>>& out, uint32_t vertexCount) const;
    // New vertices get one influence: full weight on bone 0.
    void Resize(uint32_t oldVertexCount, uint32_t newVertexCount);

private:
    // Vertex v's influence words [first, end), clamped to the array; empty when v has no offset word.
    void GetRange(uint32_t vertex, uint32_t vertexCount, uint32_t& first, uint32_t& end) const;
    template<int kCount, typename Weights>
    void ToBoneWeights(Weights* out, uint32_t vertexCount) const;

    dynamic_array<uint32_t> m_Data;
};
