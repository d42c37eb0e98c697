/*
 * Turns a skinning job into one interleaved float vertex buffer, with the vertex work done by
 * compute kernels or by the CPU. On the GPU path the source vertices are uploaded first, blend
 * shape records are dispatched into them, and the bone kernel then writes the result to the output
 * buffer. On the CPU path the job runs to its end in temporary arrays and only the finished floats
 * are uploaded. Both paths use the same interleaving, so the buffer has the same layout whichever
 * one ran. The device buffers are kept between calls and replaced when the byte size they need
 * changes.
 */
#include "Runtime/Graphics/Mesh/GPUSkinning.h"

#include <atomic>
#include <vector>

#include "Runtime/GfxDevice/ComputeBindings.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"

namespace
{
    std::atomic<bool> s_GPUSkinningRequested{false};

    // Vertex buffers the skinning shader also reads or writes as storage (raw compute buffers).
    const uint32_t kSkinBufferTarget = kGfxBufferTargetVertex | kGfxBufferTargetSkinningInput;

    // Takes the pointer by reference and nulls it, so a second call does nothing. The ID has to be
    // freed before the buffer is deleted, because it is read from the buffer's own description.
    void DeleteBuffer(GfxDevice& device, GfxBuffer*& buffer)
    {
        if (buffer == nullptr)
            return;
        device.FreeBufferID(buffer->GetDesc().bufferID);
        device.DeleteBuffer(buffer);
        buffer = nullptr;
    }

    // Makes the buffer hold exactly `size` bytes of `data`, replacing it when its size differs.
    void UploadBuffer(GfxDevice& device, GfxBuffer*& buffer, const void* data, uint64_t size, uint32_t stride)
    {
        // A buffer is never reused for fewer bytes: going from 100 to 90 vertices replaces it just
        // as growing does, so its described size always matches the data.
        if (buffer != nullptr && buffer->GetDesc().size != size)
            DeleteBuffer(device, buffer);
        if (buffer == nullptr)
        {
            GfxBufferDesc desc;
            desc.size = size;
            desc.stride = stride;
            desc.target = kSkinBufferTarget;
            desc.bufferID = device.CreateBufferID();
            buffer = device.CreateBuffer(desc);
        }
        device.UpdateBuffer(buffer, data, 0);
    }

    // The same for a buffer a kernel wrote before: the new bytes land after those writes.
    void UploadKernelWrittenBuffer(GfxDevice& device, GfxBuffer*& buffer, const void* data, uint64_t size,
        uint32_t stride)
    {
        // Only a buffer that is kept needs the ordered write. One that is missing or of another
        // size is created anew by UploadBuffer, and no kernel has written to that yet.
        if (buffer != nullptr && buffer->GetDesc().size == size)
            device.SetComputeBufferData(buffer, data, size_t(size), 0);
        else
            UploadBuffer(device, buffer, data, size, stride);
    }

    // The mesh's weights of the record's influence count, in bytes.
    uint64_t SkinWeightsSize(const SkinningJobRecord& record)
    {
        // With four influences, 100 vertices take 3200 bytes. The variable format has no fixed
        // size per vertex, so its whole array is measured, at four bytes an element. An unknown
        // count gives 0, which SkinOnGPU takes as a reason to refuse the job.
        switch (record.influences)
        {
            case 1: return uint64_t(record.vertexCount) * 4;
            case 2: return uint64_t(record.vertexCount) * 16;
            case 4: return uint64_t(record.vertexCount) * 32;
            case kVariableBoneInfluences:
                return uint64_t(record.sharedMeshData->variableBoneWeights.GetData().size()) * 4;
            default: return 0;
        }
    }

    bool HasBones(const SkinningJobRecord& record)
    {
        return record.influences != 0 && record.boneWeights != nullptr && record.boneCount > 0;
    }

    bool HasBlendShapes(const SkinningJobRecord& record)
    {
        return record.blendShapeCount > 0 && record.blendShapes != nullptr;
    }

    // A delta record as the blend shape kernels read it: ten words.
    struct GPUBlendShapeRecord
    {
        Vector3f position;
        Vector3f normal;
        Vector3f tangent;
        uint32_t index;
    };
    // Three vectors of three floats and one index make 9 * 4 + 4 = 40 bytes. Padding or an extra
    // member would shift each record after the first in the uploaded array.
    static_assert(sizeof(GPUBlendShapeRecord) == 40, "the kernels read ten words a record");

    // Position, then normal and tangent as the layout has them, for every vertex.
    struct VertexArrays
    {
        explicit VertexArrays(uint32_t count) : positions(count), normals(count), tangents(count) {}
        std::vector<Vector3f> positions;
        std::vector<Vector3f> normals;
        std::vector<Vector4f> tangents;

        // A null pointer in the result tells the skinning code to leave that channel out. The
        // pointers refer to this object's vectors, so it has to outlive any job that writes
        // through them.
        SkinningOutput Output(bool withNormals, bool withTangents)
        {
            return SkinningOutput{positions.data(), withNormals ? normals.data() : nullptr,
                withTangents ? tangents.data() : nullptr};
        }

        // The order and the two flags must agree with GetStride: position alone gives 3 floats or
        // 12 bytes a vertex, all three channels give 10 floats or 40 bytes. The reserve assumes
        // the widest case, so the vector does not grow while it is filled.
        std::vector<float> Interleave(bool withNormals, bool withTangents) const
        {
            std::vector<float> floats;
            floats.reserve(positions.size() * 10);
            for (size_t i = 0; i < positions.size(); ++i)
            {
                floats.insert(floats.end(), {positions[i].x, positions[i].y, positions[i].z});
                if (withNormals)
                    floats.insert(floats.end(), {normals[i].x, normals[i].y, normals[i].z});
                if (withTangents)
                    floats.insert(floats.end(), {tangents[i].x, tangents[i].y, tangents[i].z, tangents[i].w});
            }
            return floats;
        }
    };
}

void SetGPUSkinningRequested(bool requested)
{
    // Relaxed order is enough because the flag stands alone: no other data is published through
    // it.
    s_GPUSkinningRequested.store(requested, std::memory_order_relaxed);
}

bool IsGPUSkinningRequested()
{
    return s_GPUSkinningRequested.load(std::memory_order_relaxed);
}

bool SupportsGPUSkinning()
{
    return IsGPUSkinningRequested() && SupportsComputeShaders() && HasGpuSkinningShader();
}

bool SupportsGPUBlendShapes()
{
    return IsGPUSkinningRequested() && SupportsComputeShaders() && HasGpuBlendShapeShader();
}

// A job is not split between the two processors. If it has both bones and blend shapes and only
// one of the shaders is there, the whole job goes to the CPU.
bool ShouldSkinOnGPU(const SkinningJobRecord& record)
{
    const bool bones = HasBones(record), shapes = HasBlendShapes(record);
    return (bones || shapes) && (!bones || SupportsGPUSkinning()) && (!shapes || SupportsGPUBlendShapes());
}

SkinnedVertexBuffer::~SkinnedVertexBuffer()
{
    // The global device is asked for only when a buffer is still held, so an object that was never
    // used, or was already released, can be destroyed without one.
    if (m_Source != nullptr || m_Skin != nullptr || m_Matrices != nullptr || m_Output != nullptr ||
        m_BlendShapes != nullptr)
        Release(GetGfxDevice());
}

bool SkinnedVertexBuffer::Skin(GfxDevice& device, SkinningJobRecord& record, bool onGPU)
{
    if (record.vertexCount == 0 || record.sharedMeshData == nullptr)
        return false;
    return onGPU ? SkinOnGPU(device, record) : SkinOnCPU(device, record);
}

bool SkinnedVertexBuffer::SkinOnGPU(GfxDevice& device, SkinningJobRecord& record)
{
    const bool bones = HasBones(record), shapes = HasBlendShapes(record);
    // Stays 0 for a job without bones, where it is not looked at; with bones, 0 means an influence
    // count that has no known weight format.
    const uint64_t skinSize = bones ? SkinWeightsSize(record) : 0;
    if ((!bones && !shapes) || (bones && skinSize == 0))
        return false;
    // The blend shape kernels have no layout of tangents without normals.
    if (shapes && m_Tangents && !m_Normals)
        return SkinOnCPU(device, record);
    VertexArrays arrays(record.vertexCount);
    const SkinningOutput filled = CopySourceVertices(record, arrays.Output(m_Normals, m_Tangents), 0,
        record.vertexCount);
    // No positions means there is nothing to skin, and returning here leaves the device buffers as
    // they were.
    if (filled.positions == nullptr)
        return false;
    const std::vector<float> source = arrays.Interleave(m_Normals, m_Tangents);
    const uint64_t size = source.size() * sizeof(float);
    // One bit for each channel in the layout: position is always set, so normals alone give 3 and
    // normals with tangents give 7. Both kernels get the same value and must find the floats where
    // Interleave put them.
    const uint32_t flags = 1u | (m_Normals ? 2u : 0u) | (m_Tangents ? 4u : 0u);
    // Without bones the blend shapes go straight into the output.
    if (bones)
        UploadKernelWrittenBuffer(device, m_Source, source.data(), size, 4);
    else
        UploadKernelWrittenBuffer(device, m_Output, source.data(), size, GetStride());
    // Has to come after the source upload, which would overwrite the deltas, and before the bones,
    // which transform the already displaced vertices.
    if (shapes)
        ApplyBlendShapes(device, record, filled, bones ? m_Source : m_Output, flags);
    if (!bones)
        return true;
    UploadBuffer(device, m_Skin, record.boneWeights, skinSize, 4);
    UploadBuffer(device, m_Matrices, record.poseMatrices, uint64_t(record.boneCount) * sizeof(Matrix4x4f), 4);
    // The bone kernel fills the output, so no vertices are uploaded here; the buffer is only made
    // or replaced to have the right size.
    if (m_Output == nullptr || m_Output->GetDesc().size != size)
        UploadBuffer(device, m_Output, nullptr, size, GetStride());
    GPUSkinningInfo info;
    info.sourceBuffer = m_Source;
    info.skinBuffer = m_Skin;
    info.matricesBuffer = m_Matrices;
    info.destinationBuffer = m_Output;
    info.vertexCount = record.vertexCount;
    info.bonesPerVertex = record.influences;
    info.flags = flags;
    device.SkinOnGPU(info);
    return true;
}

// Works in two passes: first the records of all usable frames are gathered in one array, then one
// dispatch is issued for each frame. If no frame is usable, the vertices stay as they were
// uploaded.
void SkinnedVertexBuffer::ApplyBlendShapes(GfxDevice& device, const SkinningJobRecord& record,
    const SkinningOutput& filled, GfxBuffer* vertices, uint32_t flags)
{
    dynamic_array<BlendShapeFrameWeight> frames(kMemTempAlloc);
    ComputeSkinningFrameWeights(record, frames);
    // The applied frames' records, one after the other; a frame's normal or tangent deltas are zero
    // where it has none or the vertices do not carry that channel, as the CPU leaves them out.
    const BlendShapeData& data = *record.blendShapes;
    std::vector<GPUBlendShapeRecord> records;
    std::vector<BlendShapeInfo> dispatches;
    for (const BlendShapeFrameWeight& f : frames)
    {
        const MeshBlendShape& shape = data.shapes[size_t(f.frameIndex)];
        // The sum is taken in 64 bits so that a large first vertex cannot wrap around and pass the
        // test. Such a frame, or an empty one, is left out and the others still apply.
        if (uint64_t(shape.firstVertex) + shape.vertexCount > data.vertices.size() || shape.vertexCount == 0)
            continue;
        const bool normals = shape.hasNormals && filled.normals != nullptr;
        const bool tangents = shape.hasTangents && filled.tangents != nullptr;
        BlendShapeInfo info;
        info.vertexBuffer = vertices;
        // An offset into the combined array, not into the mesh's own deltas: after a frame of 10
        // records the next one starts at 10, wherever its shape begins in the mesh.
        info.firstVertex = uint32_t(records.size());
        info.vertexCount = shape.vertexCount;
        info.flags = flags;
        info.weight = f.weight;
        dispatches.push_back(info);
        const Vector3f zero(0, 0, 0);
        for (uint32_t i = 0; i < shape.vertexCount; ++i)
        {
            const BlendShapeVertex& delta = data.vertices[shape.firstVertex + i];
            records.push_back(GPUBlendShapeRecord{delta.vertex, normals ? delta.normal : zero,
                tangents ? delta.tangent : zero, delta.index});
        }
    }
    if (dispatches.empty())
        return;
    UploadBuffer(device, m_BlendShapes, records.data(), records.size() * sizeof(GPUBlendShapeRecord), 4);
    for (BlendShapeInfo& info : dispatches)
    {
        // Set only now because the upload above may have replaced the buffer, and it needs the
        // total size of all frames.
        info.blendShapeBuffer = m_BlendShapes;
        device.ApplyBlendShapesOnGPU(info);
    }
}

bool SkinnedVertexBuffer::SkinOnCPU(GfxDevice& device, SkinningJobRecord& record)
{
    VertexArrays arrays(record.vertexCount);
    const SkinningOutput out = arrays.Output(m_Normals, m_Tangents);
    // Tries a single vertex to learn whether positions can be read at all before the full job is
    // scheduled.
    if (CopySourceVertices(record, out, 0, 1).positions == nullptr)
        return false;
    ScheduleSkinning(record, out);
    // The job writes into the local arrays, so it must be finished before they are interleaved and
    // before they go out of scope.
    WaitForSkinning(record);
    const std::vector<float> floats = arrays.Interleave(m_Normals, m_Tangents);
    UploadBuffer(device, m_Output, floats.data(), floats.size() * sizeof(float), GetStride());
    return true;
}

// Leaves the pointers null, so the object can be released again or used for another Skin call,
// which makes new buffers.
void SkinnedVertexBuffer::Release(GfxDevice& device)
{
    DeleteBuffer(device, m_Source);
    DeleteBuffer(device, m_Skin);
    DeleteBuffer(device, m_Matrices);
    DeleteBuffer(device, m_Output);
    DeleteBuffer(device, m_BlendShapes);
}
