/*
 * Deforms a mesh's vertices on the CPU. PrepareSkinningJob takes a reference on the geometry
 * block, fills the weight cache there and copies the pose into a reference-counted record;
 * ScheduleSkinning then splits the vertices into ranges, run as jobs or at once. Each range copies
 * its source vertices, adds the blend shape deltas and applies the blended bone matrix, in that
 * order. Ranges write separate vertices and read the record without changing it, which is why they
 * share no lock. The output is complete once the record's fence has completed.
 */
#include "Runtime/Graphics/Mesh/MeshSkinning.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/GraphicsModuleMarkers.h"
#include "Runtime/Graphics/Mesh/BlendShapeSampling.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Vertices per skinning job.
    constexpr uint32_t kVerticesPerJob = 1024;
    constexpr float kInactiveBlendShapeWeight = 1e-4f;

    // A channel read as 32-bit floats with at least the given dimension, else a null pointer.
    StridedPointer FloatChannel(const SharedMeshData& data, int channel, int dimension, uint32_t first)
    {
        const VertexData& vertices = data.vertexData;
        // A block can declare its channels and still hold no bytes, as the layout of a streamed
        // mesh does, so both are tested.
        if (!vertices.HasChannel(channel) || vertices.GetData() == nullptr)
            return StridedPointer{nullptr, 0};
        const ChannelInfo& info = vertices.GetChannel(channel);
        // Callers copy the bytes as they are and convert nothing, so a half-precision or packed
        // channel has to count as missing here.
        if (info.format != kVertexFormatFloat32 || info.GetDimension() < dimension)
            return StridedPointer{nullptr, 0};
        // The pointer already stands at vertex `first`; callers index the source from 0 and the
        // output from `first`.
        return vertices.GetChannelData(channel, first);
    }

    // The four-bone cache from channels 12 and 13: weights as floats (1.0 on the first influence when
    // there is no weight channel), indices as integers.
    void FillFourBoneCache(SharedMeshData& data)
    {
        const uint32_t count = data.vertexData.GetVertexCount();
        // Sized even when there are no vertex bytes, because a size equal to the vertex count is
        // what marks this cache as filled.
        data.fourBoneWeights.resize_initialized(count, BoneWeights4{});
        if (count == 0 || data.vertexData.GetData() == nullptr)
            return;
        dynamic_array<float> weights(kMemTempAlloc);
        dynamic_array<int32_t> indices(kMemTempAlloc);
        weights.resize_initialized(size_t(count) * 4, 0.0f);
        indices.resize_initialized(size_t(count) * 4, 0);
        const bool hasWeights = data.vertexData.HasChannel(kVertexBlendWeight);
        if (hasWeights)
            ExtractChannel(data.vertexData, kVertexBlendWeight, ChannelFormat{kVertexFormatFloat32, 4}, weights.data());
        // Without an index channel the zeros from above stay, which binds each influence to bone
        // 0.
        if (data.vertexData.HasChannel(kVertexBlendIndices))
            ExtractChannel(data.vertexData, kVertexBlendIndices, ChannelFormat{kVertexFormatSInt32, 4}, indices.data());
        for (uint32_t v = 0; v < count; ++v)
        {
            BoneWeights4& out = data.fourBoneWeights[v];
            for (int i = 0; i < 4; ++i)
            {
                out.weight[i] = hasWeights ? weights[v * 4 + i] : (i == 0 ? 1.0f : 0.0f);
                out.boneIndex[i] = indices[v * 4 + i];
            }
        }
    }

    // Returns the cached weights for 1, 2 or 4 influences, building them when the cache's size
    // differs from the vertex count. Contents are not compared, so changed weights show up only
    // after the cached array was emptied or the vertex count changed. Filling writes to the shared
    // geometry block without a lock, so the first call for a block must not overlap another.
    // Variable-count weights, when present, take precedence over the vertex channels.
    const void* FixedBoneWeights(SharedMeshData& data, int32_t influences, size_t& byteSize)
    {
        const uint32_t count = data.vertexData.GetVertexCount();
        const VariableBoneCountWeights& variable = data.variableBoneWeights;
        // Four floats and four 32-bit indices take 32 bytes, two of each 16, a lone index 4. A
        // mesh of 100 vertices with two influences reports 1600.
        byteSize = size_t(count) * (influences == 4 ? 32 : influences == 2 ? 16 : 4);
        if (influences == 4)
        {
            if (data.fourBoneWeights.size() != count)
            {
                if (!variable.IsEmpty())
                {
                    data.fourBoneWeights.resize_uninitialized(count);
                    variable.ToBoneWeights4(data.fourBoneWeights.data(), count);
                }
                else
                    FillFourBoneCache(data);
            }
            return data.fourBoneWeights.data();
        }
        if (influences == 2 && data.twoBoneWeights.size() != count)
        {
            data.twoBoneWeights.resize_uninitialized(count);
            if (!variable.IsEmpty())
                variable.ToBoneWeights2(data.twoBoneWeights.data(), count);
            else
            {
                // The narrower forms derive from the four-bone cache, which may therefore be
                // filled as a side effect of asking for 1 or 2 influences.
                if (data.fourBoneWeights.size() != count)
                    FillFourBoneCache(data);
                for (uint32_t v = 0; v < count; ++v)
                {
                    const BoneWeights4& four = data.fourBoneWeights[v];
                    const float sum = four.weight[0] + four.weight[1];
                    // Dropping two influences leaves a sum below 1, so the rest is scaled up: 0.5
                    // and 0.3 give a scale of 1.25 and become 0.625 and 0.375. A zero sum skips
                    // the division and leaves both weights 0.
                    const float scale = sum != 0.0f ? 1.0f / sum : 0.0f;
                    data.twoBoneWeights[v] = BoneWeights2{{four.weight[0] * scale, four.weight[1] * scale},
                        {four.boneIndex[0], four.boneIndex[1]}};
                }
            }
        }
        if (influences == 1 && data.oneBoneWeights.size() != count)
        {
            data.oneBoneWeights.resize_uninitialized(count);
            if (!variable.IsEmpty())
                variable.GetFirstBones(data.oneBoneWeights.data(), count);
            else
            {
                if (data.fourBoneWeights.size() != count)
                    FillFourBoneCache(data);
                // The first influence wins by position, without comparing weights, so the stored
                // order decides the bone.
                for (uint32_t v = 0; v < count; ++v)
                    data.oneBoneWeights[v] = data.fourBoneWeights[v].boneIndex[0];
            }
        }
        return influences == 2
            ? static_cast<const void*>(data.twoBoneWeights.data())
            : static_cast<const void*>(data.oneBoneWeights.data());
    }

    // Turns a quality setting into an influence count: 1 and 2 stay, 3 and 4 give 4, anything
    // higher gives 255, and 0 or less gives the caller's `automatic`. Because 255 is above the
    // fixed counts, results can be combined with a plain minimum.
    int32_t InfluencesOfSetting(int32_t setting, int32_t automatic)
    {
        if (setting <= 0)
            return automatic;
        if (setting <= 2)
            return setting;
        return setting <= 4 ? 4 : kVariableBoneInfluences;
    }
}

bool HasSkinData(const SharedMeshData& data)
{
    return data.vertexData.HasChannel(kVertexBlendWeight) || !data.variableBoneWeights.IsEmpty();
}

const void* GetBoneWeights(SharedMeshData& data, int32_t influences, size_t& byteSize)
{
    // Cleared first so that the null returns below report a size of 0.
    byteSize = 0;
    if (influences == kVariableBoneInfluences)
    {
        if (data.variableBoneWeights.IsEmpty())
            return nullptr;
        // The variable words are handed out directly from the geometry block, with no cache in
        // between; each word has 4 bytes.
        byteSize = data.variableBoneWeights.GetData().size() * 4;
        return data.variableBoneWeights.GetData().data();
    }
    // Tested before the count, so a mesh without weights returns null silently, even for a count
    // such as 3.
    if (!HasSkinData(data))
        return nullptr;
    if (influences != 1 && influences != 2 && influences != 4)
    {
        LUDEX_LOG_ERROR("Unknown bonesPerVertex in GetBoneWeights()");
        return nullptr;
    }
    return FixedBoneWeights(data, influences, byteSize);
}

int32_t GetQualityInfluences(int32_t rendererQuality, Mesh* mesh, bool applyQualitySettings)
{
    if (mesh == nullptr)
        return 0;
    // Automatic means no limit for the renderer but 0 for the quality level. A renderer setting of
    // 0 starts at 255, a level of 2 lowers it to 2, and a mesh count of 4 leaves 2. A result of 0
    // makes SkinVertices stop after the blend shapes.
    int32_t influences = InfluencesOfSetting(rendererQuality, kVariableBoneInfluences);
    if (applyQualitySettings)
        if (QualitySettings* quality = GetQualitySettingsPtr())
            influences = std::min(influences, InfluencesOfSetting(quality->GetCurrent().skinWeights, 0));
    return std::min(influences, mesh->GetSkinInfluenceCount());
}

int32_t GetActiveBlendShapeCount(Mesh* mesh, const float* weights, uint32_t weightCount)
{
    if (mesh == nullptr || weights == nullptr || weightCount == 0)
        return 0;
    const BlendShapeData& shapes = mesh->GetBlendShapeData();
    if (shapes.channels.empty())
        return 0;
    const int32_t n = int32_t(std::min<size_t>(weightCount, shapes.channels.size()));
    // One negative full weight switches the trimming off for the whole mesh, so even trailing
    // zeros stay counted.
    for (float full : shapes.fullWeights)
        if (full < 0.0f)
            return n;
    // The result is the length of a prefix, so only the tail is trimmed: 50, 0, 20, 0, 0 gives 3,
    // and the zero in the middle stays. The size is compared without its sign, so -0.5 counts as
    // active.
    int32_t active = n;
    while (active > 0 && std::fabs(weights[active - 1]) <= kInactiveBlendShapeWeight)
        --active;
    return active;
}

SkinningJobRecord* CreateSkinningJobRecord(int32_t boneCount, int32_t blendShapeCount)
{
    // Both counts are raised to their minimum before the size is computed, so a negative count
    // cannot shrink the block. The same `matrices` value places the weights further down; the two
    // uses have to agree.
    const size_t matrices = size_t(std::max(boneCount, 1)) * sizeof(Matrix4x4f);
    const size_t size = sizeof(SkinningJobRecord) + matrices + size_t(std::max(blendShapeCount, 0)) * sizeof(float);
    void* memory = LUDEX_MALLOC_ALIGNED(kMemTempJobAlloc, size, 64);
    // Also clears the two arrays behind the header, which the constructor does not reach. A mesh
    // with bind poses but no weights keeps these zero matrices.
    std::memset(memory, 0, size);
    SkinningJobRecord* record = new (memory) SkinningJobRecord();
    record->refCount.store(1, std::memory_order_relaxed);
    record->boneCount = boneCount;
    record->blendShapeCount = blendShapeCount;
    // The header's alignment pads its size to a multiple of 64, so the matrices right behind it
    // start on a 64-byte boundary as long as the allocation does.
    record->poseMatrices = reinterpret_cast<Matrix4x4f*>(record + 1);
    if ((reinterpret_cast<uintptr_t>(record->poseMatrices) & 63u) != 0)
        LUDEX_LOG_ERROR("cachedPose should be cache line aligned");
    record->blendShapeWeights = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(record->poseMatrices) + matrices);
    return record;
}

void ReleaseSkinningJobRecord(SkinningJobRecord* record)
{
    // fetch_sub answers the count before the decrement, so 1 marks the last holder. The
    // acquire-release order makes what other holders wrote visible before the record is torn down.
    if (record == nullptr || record->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Range jobs read both the record and the geometry block, so the wait has to come before
    // either is let go.
    SyncFence(record->fence);
    if (record->sharedMeshData != nullptr)
        record->sharedMeshData->Release();
    // The record was built by placement new, so its destructor is called by hand before the memory
    // is returned under the label it was allocated with.
    record->~SkinningJobRecord();
    LUDEX_FREE(kMemTempJobAlloc, record);
}

void CalculateSkinMatrices(const Matrix4x4f& root, const Matrix4x4f* bones, const Matrix4x4f* bindPoses,
    Matrix4x4f* out, int32_t count)
{
    // For a vertex the product reads from right to left: the bind pose takes it into the bone's
    // space, the bone matrix into the world, and root into the output space. Doing this once per
    // bone leaves one matrix blend per vertex.
    for (int32_t i = 0; i < count; ++i)
    {
        Matrix4x4f bone;
        MultiplyMatrices4x4(root, bones[i], bone);
        MultiplyMatrices4x4(bone, bindPoses[i], out[i]);
    }
}

namespace
{
    // The largest bone index the weights use; -1 without any, -2 for a negative one.
    int32_t LargestBoneIndex(Mesh& mesh, const SharedMeshData& data)
    {
        if (!data.variableBoneWeights.IsEmpty())
            return data.variableBoneWeights.GetMaxBoneIndex(data.vertexData.GetVertexCount());
        return mesh.GetMaxBoneIndex();
    }

    // Bones and weights fit each other (else logged): enough matrices, bone indices within the bind
    // poses, a complete offset table of variable weights.
    bool SkinDataFits(Mesh& mesh, const SharedMeshData& data, int32_t boneMatrixCount)
    {
        const int32_t bones = int32_t(data.bindPoses.size());
        // More matrices than bind poses are accepted; the surplus is not read.
        if (boneMatrixCount < bones)
        {
            LUDEX_LOG_ERROR_OBJECT(mesh.GetInstanceID(), "Mesh '%s' has %d bind poses but %d bone matrices were given.",
                mesh.GetName(), bones, boneMatrixCount);
            return false;
        }
        const size_t words = data.variableBoneWeights.GetData().size();
        const int32_t largest = LargestBoneIndex(mesh, data);
        // Blending indexes the pose matrices without a range check and relies on this test. With
        // 20 bind poses index 19 passes and 20 fails, while -1 means no influences and passes.
        // Blending also reads words v and v + 1, so 100 vertices need at least 101 words.
        if (largest < -1 || largest >= bones || (words != 0 && words <= data.vertexData.GetVertexCount()))
        {
            LUDEX_LOG_ERROR_OBJECT(mesh.GetInstanceID(), "Mesh '%s' has bone weights outside its %d bind poses.",
                mesh.GetName(), bones);
            return false;
        }
        return true;
    }
}

namespace
{
    // Ends its profiler marker on whichever return leaves the scope. Copying is deleted because a
    // copy would end the marker a second time.
    struct MarkerScope
    {
        explicit MarkerScope(MeshSkinningMarker which) : marker(GetMeshSkinningMarker(which)) { marker.Begin(); }
        ~MarkerScope() { marker.End(); }
        MarkerScope(const MarkerScope&) = delete;
        MarkerScope& operator=(const MarkerScope&) = delete;
        const ProfilerMarker& marker;
    };
}

SkinningJobRecord* PrepareSkinningJob(Mesh& mesh, const Matrix4x4f& root, const Matrix4x4f* boneMatrices,
    int32_t boneMatrixCount, const float* blendShapeWeights, uint32_t weightCount, int32_t rendererQuality)
{
    MarkerScope scope(kMarkerMeshSkinningPrepare);
    if (mesh.GetVertexCount() == 0)
        return nullptr;
    SharedMeshData* data = mesh.AcquireSharedMeshData();
    // Weights without bind poses, or bind poses without weights, do not skin: `influences` stays 0
    // and the record applies blend shapes alone.
    const bool skin = !data->bindPoses.empty() && HasSkinData(*data);
    // Checked before the record exists, so the geometry reference is the one thing to give back on
    // failure.
    if (skin && (boneMatrices == nullptr || !SkinDataFits(mesh, *data, boneMatrixCount)))
    {
        data->Release();
        return nullptr;
    }
    const int32_t bones = int32_t(data->bindPoses.size());
    const int32_t shapes = GetActiveBlendShapeCount(&mesh, blendShapeWeights, weightCount);
    SkinningJobRecord* record = CreateSkinningJobRecord(bones, shapes);
    record->vertexCount = data->vertexData.GetVertexCount();
    // The reference acquired above passes to the record here; ReleaseSkinningJobRecord gives it
    // back.
    record->sharedMeshData = data;
    if (skin)
    {
        record->influences = GetQualityInfluences(rendererQuality, &mesh, true);
        size_t byteSize = 0;
        // Filling the weight cache now, on the calling thread, means the range jobs find it
        // complete and just read it. The pointer stays tied to the geometry block, which the
        // record holds.
        record->boneWeights = GetBoneWeights(*data, record->influences, byteSize);
        // The products are stored in the record, so the caller's bone matrices need not outlive
        // this call.
        CalculateSkinMatrices(root, boneMatrices, data->bindPoses.data(), record->poseMatrices, bones);
    }
    if (shapes > 0)
    {
        // The weights are copied, unlike the shapes, which the record points to inside the mesh.
        std::memcpy(record->blendShapeWeights, blendShapeWeights, size_t(shapes) * sizeof(float));
        record->blendShapes = &mesh.GetBlendShapeData();
    }
    return record;
}

namespace
{
    // A 3x4 affine matrix as 12 floats, column by column (the bottom row dropped).
    struct Affine
    {
        float m[12];
    };

    // Overwrites `out` with the source's upper three rows times the weight. The element at s[c * 4
    // + r] moves to m[c * 3 + r], so the translation, s[12] to s[14], lands in m[9] to m[11] and
    // is weighted too.
    inline void LoadAffine(const Matrix4x4f& source, float weight, Affine& out)
    {
        const float* s = source.GetPtr();
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r)
                out.m[c * 3 + r] = s[c * 4 + r] * weight;
    }

    // Adds to what LoadAffine left; an Affine starts uninitialised, so the first influence has to
    // be loaded and not added.
    inline void AddAffine(const Matrix4x4f& source, float weight, Affine& out)
    {
        const float* s = source.GetPtr();
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r)
                out.m[c * 3 + r] += s[c * 4 + r] * weight;
    }

    inline Vector3f MultiplyPoint(const Affine& a, const Vector3f& p)
    {
        return Vector3f(a.m[0] * p.x + a.m[3] * p.y + a.m[6] * p.z + a.m[9],
            a.m[1] * p.x + a.m[4] * p.y + a.m[7] * p.z + a.m[10], a.m[2] * p.x + a.m[5] * p.y + a.m[8] * p.z + a.m[11]);
    }

    // Leaves out the translation in m[9] to m[11]. Scale in the matrix changes the length, so
    // SkinVertices normalises the result.
    inline Vector3f MultiplyDirection(const Affine& a, const Vector3f& v)
    {
        return Vector3f(a.m[0] * v.x + a.m[3] * v.y + a.m[6] * v.z, a.m[1] * v.x + a.m[4] * v.y + a.m[7] * v.z,
            a.m[2] * v.x + a.m[5] * v.y + a.m[8] * v.z);
    }

    // Variable-count weights either renormalised over the vertex (the mesh's skinning) or taken as
    // their 16-bit fixed-point values (the sampled vertices of particle shapes).
    enum class VariableWeights
    {
        kRenormalised,
        kFixedPoint,
    };
    // This is 1 / 65535: a stored 65535 becomes 1.0 and 32768 about 0.5.
    constexpr float kFixedPointWeightScale = 1.5259022e-5f;

    // The blended matrix of one vertex; false for a vertex without influences (left as it is).
    bool BlendVertexMatrix(const SkinningJobRecord& record, uint32_t v, Affine& out, VariableWeights mode)
    {
        const Matrix4x4f* poses = record.poseMatrices;
        // `influences` tells which type `boneWeights` points to, so the two must be set together,
        // as PrepareSkinningJob does.
        switch (record.influences)
        {
            case 1: LoadAffine(poses[static_cast<const int32_t*>(record.boneWeights)[v]], 1.0f, out); return true;
            case 2:
            {
                const BoneWeights2& w = static_cast<const BoneWeights2*>(record.boneWeights)[v];
                LoadAffine(poses[w.boneIndex[0]], w.weight[0], out);
                AddAffine(poses[w.boneIndex[1]], w.weight[1], out);
                return true;
            }
            case 4:
            {
                const BoneWeights4& w = static_cast<const BoneWeights4*>(record.boneWeights)[v];
                LoadAffine(poses[w.boneIndex[0]], w.weight[0], out);
                AddAffine(poses[w.boneIndex[1]], w.weight[1], out);
                AddAffine(poses[w.boneIndex[2]], w.weight[2], out);
                AddAffine(poses[w.boneIndex[3]], w.weight[3], out);
                return true;
            }
            default: break;
        }
        // Variable count: words v and v + 1 bound the vertex's entries (clamped to the words), each
        // entry the bone in its low half and the weight x 65535 in its high half.
        const uint32_t* words = static_cast<const uint32_t*>(record.boneWeights);
        const size_t size = record.sharedMeshData->variableBoneWeights.GetData().size();
        // With 3 vertices the offsets fill words 0 to 3. If word 0 is 4 and word 1 is 6, the
        // entries of vertex 0 are words 4 and 5. An end below the start is raised to it and gives
        // an empty range.
        const uint32_t first = std::min<uint64_t>(words[v], size);
        const uint32_t end = std::min<uint64_t>(std::max(words[v + 1], first), size);
        float scale = kFixedPointWeightScale;
        if (mode == VariableWeights::kRenormalised)
        {
            // Entries of 30000 and 10000 sum to 40000 and weigh 0.75 and 0.25, whatever their
            // total was meant to be.
            uint32_t sum = 0;
            for (uint32_t i = first; i < end; ++i)
                sum += words[i] >> 16;
            // Stops before dividing by zero; SkinVertices then keeps the vertex as copied and
            // blend-shaped.
            if (sum == 0)
                return false;
            scale = 1.0f / float(sum);
        }
        else if (first == end)
            return false;
        LoadAffine(poses[words[first] & 0xFFFFu], float(words[first] >> 16) * scale, out);
        for (uint32_t i = first + 1; i < end; ++i)
            AddAffine(poses[words[i] & 0xFFFFu], float(words[i] >> 16) * scale, out);
        return true;
    }

    // Adds the weighted frames' deltas of the vertices in [first, end).
    void ApplyBlendShapeRange(const SkinningJobRecord& record, const SkinningOutput& out, uint32_t first, uint32_t end)
    {
        const BlendShapeData& data = *record.blendShapes;
        dynamic_array<BlendShapeFrameWeight> frames(kMemTempJobAlloc);
        // Each range computes the frame list for itself, from the same record, so the ranges agree
        // without sharing an array.
        ComputeSkinningFrameWeights(record, frames);
        for (const BlendShapeFrameWeight& f : frames)
        {
            const MeshBlendShape& shape = data.shapes[size_t(f.frameIndex)];
            // Added in 64 bits so the sum cannot wrap. A frame that reaches past the stored
            // records is skipped as a whole.
            const uint64_t recordsEnd = uint64_t(shape.firstVertex) + shape.vertexCount;
            if (recordsEnd > data.vertices.size())
                continue;
            const BlendShapeVertex* it = data.vertices.data() + shape.firstVertex;
            const BlendShapeVertex* last = data.vertices.data() + recordsEnd;
            // Relies on the records of a frame being sorted by vertex index. For the range from
            // 1024 to 2048 it jumps to the first record at 1024 or later, and the loop stops at
            // the first one from 2048 on.
            it = std::lower_bound(it, last, first, [](const BlendShapeVertex& r, uint32_t index) {
                return r.index < index;
            });
            for (; it != last && it->index < end; ++it)
            {
                out.positions[it->index] += it->vertex * f.weight;
                if (out.normals != nullptr && shape.hasNormals)
                    out.normals[it->index] += it->normal * f.weight;
                if (out.tangents != nullptr && shape.hasTangents)
                {
                    Vector4f& t = out.tangents[it->index];
                    // The delta has three components; w keeps the value copied from the mesh.
                    t = Vector4f(t.x + it->tangent.x * f.weight, t.y + it->tangent.y * f.weight,
                        t.z + it->tangent.z * f.weight, t.w);
                }
            }
        }
    }

    template<typename T>
    void CopyRange(StridedPointer source, T* out, uint32_t count)
    {
        // The source steps by its stride because channels may be interleaved: with a stride of 32,
        // element 2 is read at byte 64. The output is tightly packed.
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(&out[i], source.data + size_t(i) * source.stride, sizeof(T));
    }

    void SkinRangeJob(void* userData, unsigned index)
    {
        SkinningJobRecord& record = *static_cast<SkinningJobRecord*>(userData);
        // For 2500 vertices, index 2 covers 452 vertices from 2048 on. ScheduleSkinning rounds the
        // job count up, so `first` stays below the vertex count and the subtraction cannot wrap.
        const uint32_t first = index * kVerticesPerJob;
        SkinVertices(record, record.output, first, std::min(kVerticesPerJob, record.vertexCount - first));
    }
}

void ComputeSkinningFrameWeights(const SkinningJobRecord& record, dynamic_array<BlendShapeFrameWeight>& out)
{
    out.clear();
    if (record.blendShapeCount <= 0 || record.blendShapes == nullptr)
        return;
    ComputeBlendShapeFrameWeights(out, *record.blendShapes, uint32_t(record.blendShapeCount), record.blendShapeWeights,
        -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
}

SkinningOutput CopySourceVertices(const SkinningJobRecord& record, const SkinningOutput& out, uint32_t first,
    uint32_t count)
{
    const SharedMeshData& data = *record.sharedMeshData;
    // The first test also keeps the unsigned subtraction below from wrapping.
    if (first >= record.vertexCount || out.positions == nullptr)
        return SkinningOutput();
    count = std::min(count, record.vertexCount - first);
    const StridedPointer positions = FloatChannel(data, kVertexPosition, 3, first);
    if (positions.data == nullptr)
        return SkinningOutput();
    const StridedPointer normals = out.normals != nullptr
        ? FloatChannel(data, kVertexNormal, 3, first)
        : StridedPointer{nullptr, 0};
    const StridedPointer tangents = out.tangents != nullptr
        ? FloatChannel(data, kVertexTangent, 4, first)
        : StridedPointer{nullptr, 0};
    // The pointers still address the whole mesh's arrays, so callers index them by vertex number
    // and not by position in the range.
    const SkinningOutput range{out.positions, normals.data != nullptr ? out.normals : nullptr,
        tangents.data != nullptr ? out.tangents : nullptr};
    CopyRange(positions, range.positions + first, count);
    if (range.normals != nullptr)
        CopyRange(normals, range.normals + first, count);
    if (range.tangents != nullptr)
        CopyRange(tangents, range.tangents + first, count);
    return range;
}

void SkinVertices(const SkinningJobRecord& record, const SkinningOutput& out, uint32_t first, uint32_t count)
{
    // From here on `range` is used instead of `out`: its null arrays mark what was not copied, and
    // those stay untouched.
    const SkinningOutput range = CopySourceVertices(record, out, first, count);
    if (range.positions == nullptr)
        return;
    count = std::min(count, record.vertexCount - first);
    const uint32_t end = first + count;
    // The deltas are added to the undeformed source vertices, so this has to precede the bone
    // matrices, which then carry the deltas along.
    if (record.blendShapeCount > 0 && record.blendShapes != nullptr)
        ApplyBlendShapeRange(record, range, first, end);
    if (record.influences == 0 || record.boneWeights == nullptr)
        return;
    Affine m;
    for (uint32_t v = first; v < end; ++v)
    {
        if (!BlendVertexMatrix(record, v, m, VariableWeights::kRenormalised))
            continue;
        range.positions[v] = MultiplyPoint(m, range.positions[v]);
        if (range.normals != nullptr)
            range.normals[v] = NormalizeSafe(MultiplyDirection(m, range.normals[v]));
        if (range.tangents != nullptr)
        {
            Vector4f& t = range.tangents[v];
            const Vector3f d = NormalizeSafe(MultiplyDirection(m, Vector3f(t.x, t.y, t.z)));
            // Keeps w, since the bones turn just the direction.
            t = Vector4f(d.x, d.y, d.z, t.w);
        }
    }
}

void BlendBoneMatrices(const SkinningJobRecord& record, const uint32_t vertices[4], Matrix4x4f out[4])
{
    for (int i = 0; i < 4; ++i)
    {
        Affine m;
        // Set first so that each skipped vertex has a result. The copy below replaces three rows,
        // and the bottom row 0, 0, 0, 1 comes from here.
        out[i] = Matrix4x4f::identity;
        if (record.influences == 0 || record.boneWeights == nullptr || vertices[i] >= record.vertexCount ||
            !BlendVertexMatrix(record, vertices[i], m, VariableWeights::kFixedPoint))
            continue;
        float* o = out[i].GetPtr();
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r)
                o[c * 4 + r] = m.m[c * 3 + r];
    }
}

void ScheduleSkinning(SkinningJobRecord& record, const SkinningOutput& out)
{
    // An earlier run may still be reading `output`, and its fence is about to be reused.
    SyncFence(record.fence);
    record.output = out;
    // Rounds up: 2500 vertices give 3 jobs and 1024 give 1. A single range runs on the calling
    // thread and leaves the fence as it is.
    const uint32_t jobs = (record.vertexCount + kVerticesPerJob - 1) / kVerticesPerJob;
    if (!JobQueueExists() || jobs <= 1)
    {
        SkinVertices(record, out, 0, record.vertexCount);
        return;
    }
    ScheduleJobForEach(record.fence, &SkinRangeJob, &record, int(jobs));
}

void WaitForSkinning(SkinningJobRecord& record)
{
    MarkerScope scope(kMarkerMeshSkinningWaitForSkinThreads);
    SyncFence(record.fence);
}
