/*
 * Reads and resizes skin weights held in one word array: an offset per vertex, an end offset, then
 * influence words with the weight in the high 16 bits and the bone in the low 16. The vertex count
 * comes from the caller and has to match the offsets. Readers get each vertex's influences through
 * GetRange, which clamps the stored offsets to the array, while Resize rewrites offsets and
 * influences in place as vertices are added or removed at the end.
 */
#include "Runtime/Graphics/Mesh/VariableBoneCountWeights.h"

#include <cstring>

void VariableBoneCountWeights::GetRange(uint32_t vertex, uint32_t vertexCount, uint32_t& first, uint32_t& end) const
{
    const uint32_t size = uint32_t(m_Data.size());
    first = end = 0;
    // The sum is taken in 64 bits, so a count of 0xFFFFFFFF cannot wrap to zero and get past the
    // check.
    if (vertex >= vertexCount || uint64_t(vertexCount) + 1 > size)
        return;
    const uint32_t headerEnd = vertexCount + 1;
    first = m_Data[vertex];
    end = m_Data[vertex + 1];
    if (first < headerEnd)
        first = headerEnd;
    if (end > size)
        end = size;
    // Offsets that run backwards end as an empty range, so end - first cannot wrap in the callers.
    // With three vertices, offsets 1 and 0 become 4 and 0, then 0 and 0.
    if (first > end)
        first = end;
}

void VariableBoneCountWeights::GetFirstBones(int32_t* out, uint32_t vertexCount) const
{
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        uint32_t first, end;
        GetRange(v, vertexCount, first, end);
        out[v] = first < end ? int32_t(m_Data[first] & 0xFFFFu) : 0;
    }
}

// Takes the first kCount influences in stored order, without looking for the heaviest, and
// rescales them to sum to one. A zero sum keeps the weights at zero but still writes the bones.
template<int kCount, typename Weights>
void VariableBoneCountWeights::ToBoneWeights(Weights* out, uint32_t vertexCount) const
{
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        Weights& w = out[v];
        std::memset(&w, 0, sizeof(w));
        uint32_t first, end;
        GetRange(v, vertexCount, first, end);
        const uint32_t count = end - first < uint32_t(kCount) ? end - first : uint32_t(kCount);
        uint32_t sum = 0;
        for (uint32_t j = 0; j < count; ++j)
            sum += m_Data[first + j] >> 16;
        const float scale = sum != 0 ? 1.0f / float(sum) : 0.0f;
        for (uint32_t j = 0; j < count; ++j)
        {
            w.weight[j] = float(m_Data[first + j] >> 16) * scale;
            w.boneIndex[j] = int32_t(m_Data[first + j] & 0xFFFFu);
        }
    }
}

void VariableBoneCountWeights::ToBoneWeights2(BoneWeights2* out, uint32_t vertexCount) const
{
    ToBoneWeights<2>(out, vertexCount);
}

void VariableBoneCountWeights::ToBoneWeights4(BoneWeights4* out, uint32_t vertexCount) const
{
    ToBoneWeights<4>(out, vertexCount);
}

int32_t VariableBoneCountWeights::GetMaxBoneIndex(uint32_t vertexCount) const
{
    int32_t result = 0;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        uint32_t first, end;
        GetRange(v, vertexCount, first, end);
        for (uint32_t i = first; i < end; ++i)
            if (int32_t(m_Data[i] & 0xFFFFu) > result)
                result = int32_t(m_Data[i] & 0xFFFFu);
    }
    return result;
}

// Counts first so that each list is reserved once, then fills them in vertex order; a vertex
// naming a bone twice is listed twice.
void VariableBoneCountWeights::BuildBoneVertexLists(dynamic_array<dynamic_array<int32_t>>& out,
    uint32_t vertexCount) const
{
    out.clear();
    if (m_Data.empty())
        return;
    const uint32_t bones = uint32_t(GetMaxBoneIndex(vertexCount)) + 1;
    dynamic_array<uint32_t> counts(size_t(bones), 0u, kMemTempAlloc);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        uint32_t first, end;
        GetRange(v, vertexCount, first, end);
        for (uint32_t i = first; i < end; ++i)
            ++counts[m_Data[i] & 0xFFFFu];
    }
    for (uint32_t b = 0; b < bones; ++b)
    {
        out.emplace_back(m_Data.get_memory_label());
        out.back().reserve(counts[b]);
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        uint32_t first, end;
        GetRange(v, vertexCount, first, end);
        for (uint32_t i = first; i < end; ++i)
            out[m_Data[i] & 0xFFFFu].push_back(int32_t(v));
    }
}

void VariableBoneCountWeights::Resize(uint32_t oldVertexCount, uint32_t newVertexCount)
{
    if (newVertexCount == oldVertexCount || m_Data.size() < size_t(oldVertexCount) + 1)
        return;
    if (newVertexCount < oldVertexCount)
    {
        const uint32_t removed = oldVertexCount - newVertexCount;
        uint32_t first, end;
        GetRange(newVertexCount, oldVertexCount, first, end);
        const uint32_t cut = first;  // old offset of the first removed vertex
        const uint32_t oldHeaderEnd = oldVertexCount + 1;
        const uint32_t newHeaderEnd = newVertexCount + 1;
        // Kept influence words move down by the removed offset words.
        std::memmove(m_Data.data() + newHeaderEnd, m_Data.data() + oldHeaderEnd,
            size_t(cut - oldHeaderEnd) * sizeof(uint32_t));
        for (uint32_t v = 0; v < newVertexCount; ++v)
        {
            uint32_t o = m_Data[v];
            // Limiting the offset first keeps one that pointed into the old header from landing
            // inside the new one.
            o = o < oldHeaderEnd ? oldHeaderEnd : (o > cut ? cut : o);
            m_Data[v] = o - removed;
        }
        m_Data[newVertexCount] = cut - removed;
        m_Data.resize_uninitialized(size_t(cut - removed));
        return;
    }
    const uint32_t grow = newVertexCount - oldVertexCount;
    const size_t oldSize = m_Data.size();
    // Each added vertex costs an offset word and an influence word. The data pointer is taken
    // afterwards, as resizing may move the array.
    m_Data.resize_uninitialized(oldSize + size_t(grow) * 2);
    uint32_t* d = m_Data.data();
    // Shift the old end word and the influences up by the inserted offset words.
    std::memmove(d + oldVertexCount + 1 + grow, d + oldVertexCount + 1,
        (oldSize - oldVertexCount - 1) * sizeof(uint32_t));
    for (uint32_t v = 0; v < oldVertexCount; ++v)
        d[v] += grow;
    // Adding one vertex to the five words 3, 4, 5 and two influences gives 5 + 1 = 6, which
    // replaces the old end offset. The influence written there is weight 65535 on bone 0.
    const uint32_t firstNew = uint32_t(oldSize) + grow;
    for (uint32_t g = 0; g < grow; ++g)
    {
        d[oldVertexCount + g] = firstNew + g;
        d[firstNew + g] = 0xFFFF0000u;
    }
    d[newVertexCount] = uint32_t(m_Data.size());
}
