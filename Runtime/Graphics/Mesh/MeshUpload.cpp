// The mesh's device buffers: uploads of the dirty parts, triangle-list copies of strips and quads,
// and the buffer list and draw ranges renderers take.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/GPUSkinning.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshAsyncUpload.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Bit of the vertex-format flag byte that spares skinned meshes the float position rule.
    constexpr int32_t kSkinnedMeshesKeepFormats = 4;

    // The formats of `data` the device reads (`changed` the channels that differ); all as they are on a device
    // that describes no vertex formats.
    ChannelFormats DeviceChannelFormats(const VertexData& data, uint32_t& changed)
    {
        // Starts at zero so that the early return below reports no differing channels, which
        // ConvertToSupportedFormats takes as nothing to do.
        changed = 0;
        const GraphicsCaps& caps = GetGraphicsCaps();
        // The scan stops before index kVertexFormatCount because that last slot holds the flag
        // byte read below, not a format mask. A device whose flags are set but whose masks are all
        // zero still counts as describing no formats.
        if (IsNullGfxDevice() ||
            std::all_of(caps.vertexFormatUsage, caps.vertexFormatUsage + kVertexFormatCount, [](int32_t mask) {
                return mask == 0;
            }))
            return data.GetChannelFormats();
        return AdaptChannelFormatsToDevice(caps.vertexFormatUsage,
            (caps.vertexFormatUsage[kVertexFormatCount] & kSkinnedMeshesKeepFormats) != 0, data, changed);
    }

    void AppendMeshUploadIndices(dynamic_array<uint8_t>& out, const dynamic_array<uint32_t>& indices, bool small)
    {
        for (uint32_t index : indices)
        {
            // Indices are appended as raw bytes in the mesh's own index width, so the copies can
            // share one buffer with the originals. The cast keeps the low 16 bits, so the 16-bit
            // path relies on indices below 65536.
            if (small)
            {
                const uint16_t value = uint16_t(index);
                out.insert(out.end(), reinterpret_cast<const uint8_t*>(&value),
                    reinterpret_cast<const uint8_t*>(&value) + 2);
            }
            else
                out.insert(out.end(), reinterpret_cast<const uint8_t*>(&index),
                    reinterpret_cast<const uint8_t*>(&index) + 4);
        }
    }
}

// Returns true when `scratch` holds the original indices followed by the triangle copies. On false
// `scratch` is left alone and the caller uploads the plain indices. Either way, a non-empty index
// buffer gets m_TriangulatedRanges sized for the sub-meshes, which GetSubMeshDrawRange reads
// later.
bool Mesh::BuildTriangulatedIndices(const dynamic_array<uint8_t>& indices, dynamic_array<uint8_t>& scratch)
{
    if (indices.empty())
        return false;
    bool triangulated = false;
    for (const SubMesh& s : m_SubMeshes)
        triangulated |= s.topology == kTopologyQuads || s.topology == kTopologyTriangleStrip;
    // Two entries for each sub-mesh s: the byte offset of its copy at 2s and the copy's index
    // count at 2s + 1.
    m_TriangulatedRanges.resize_initialized(m_SubMeshes.size() * 2, 0u);
    if (!triangulated)
        return false;
    // Triangle-list copies of strips and quads go after every sub-mesh's indices.
    const bool small = m_IndexFormat == kIndexFormat16;
    // The originals come first and unchanged, so the sub-meshes' own offsets stay right for draws
    // that use the original topology.
    scratch.assign(indices.begin(), indices.end());
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    for (uint32_t s = 0; s < m_SubMeshes.size(); ++s)
    {
        const int32_t topology = m_SubMeshes[s].topology;
        if (topology != kTopologyQuads && topology != kTopologyTriangleStrip)
            continue;
        GetTriangles(triangles, s, false);
        // The offset is taken before appending. For one sub-mesh of two quads with 16-bit indices,
        // the 8 originals fill 16 bytes, so the range is offset 16 with 12 indices, and `scratch`
        // grows to 40 bytes.
        m_TriangulatedRanges[s * 2] = uint32_t(scratch.size());
        m_TriangulatedRanges[s * 2 + 1] = uint32_t(triangles.size());
        AppendMeshUploadIndices(scratch, triangles, small);
    }
    return true;
}

// Uploads just the parts whose dirty flags are set, then clears both flags. A call with neither
// flag set still takes and releases the shared data and deletes the skin auxiliary buffers, so
// callers test the flags first.
void Mesh::UploadToGpu()
{
    // The asynchronous upload owns the buffers of vertex data that is not on the CPU.
    if (IsVertexDataStreamed())
        return;
    const Vector3f center = m_Bounds.GetCenter();
    // One test on the squared length covers all three components, since a NaN or infinity in any
    // of them carries into the sum. A finite centre fails too if its squares overflow, as 1e20
    // does in single precision.
    if (!std::isfinite(center.x * center.x + center.y * center.y + center.z * center.z))
    {
        const Vector3f low = m_Bounds.GetMin(), high = m_Bounds.GetMax();
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Mesh '%s': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs) due "
            "to errors exporting.\nMesh bounds min=(%.2f, %.2f, %.2f), max=(%.2f, %.2f, %.2f). Please make sure the "
            "mesh is exported without any errors.",
            GetName(), low.x, low.y, low.z, high.x, high.y, high.z);
        // The message above needs the bad bounds, so they are reset only after it is logged. The
        // return comes before the shared data is acquired, so there is no reference to give back.
        m_Bounds = AABB::zero;
        Clear(true);
        return;
    }
    // This reference is handed to the device near the end of the function, so an early return
    // added between the two would leak it.
    SharedMeshData* shared = AcquireSharedMeshData();
    const bool small = shared->indexFormat == kIndexFormat16;
    const uint32_t indexSize = small ? 2 : 4;
    const uint32_t dynamicMode = IsDynamic() ? 1 : 0;
    const uint32_t option = (m_StateFlags & kUploadOption) != 0 ? 1 : 0;

    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    const bool triangulated = (m_StateFlags & kIndicesDirty) != 0 &&
        BuildTriangulatedIndices(shared->indexBuffer, scratch);

    const VertexData& vertexData = shared->vertexData;
    // Without vertex bytes the count is taken as zero, which sends each stream below down the
    // delete branch instead of reading from a null pointer.
    const uint32_t vertexCount = vertexData.GetData() != nullptr ? vertexData.GetVertexCount() : 0;
    if ((m_StateFlags & kVerticesDirty) != 0)
    {
        // Streams the GPU skinning reads, or the GPU blend shapes write. (Nothing sets the vertex
        // data's skin-buffer flag, so the channels alone decide.)
        const uint32_t skinnedChannels = GetSkinInfluenceCount() != 0 && SupportsGPUSkinning()
            ? (1u << kVertexPosition) | (1u << kVertexNormal) | (1u << kVertexTangent) | kVertexChannelsSkin
            : 0;
        // Blend shapes count only when both channel records and shape vertices exist and the
        // device can run them on the GPU. Otherwise the mask is zero and no stream gets the output
        // target.
        const uint32_t blendShapeChannels = !m_Shapes.channels.empty() && !m_Shapes.vertices.empty() &&
                SupportsGPUBlendShapes()
            ? (1u << kVertexPosition) | (1u << kVertexNormal) | (1u << kVertexTangent)
            : 0;
        for (int s = 0; s < int(kVertexStreamCount); ++s)
        {
            const StreamInfo& stream = vertexData.GetStream(s);
            // A stream that has lost its channels or vertices must also lose its buffer, or draws
            // would go on binding the old contents.
            if (vertexCount == 0 || stream.channelMask == 0)
            {
                m_Buffers.DeleteStream(s);
                continue;
            }
            GfxBufferDesc desc;
            // The count is widened before the multiplication, so 100 million vertices of 48 bytes
            // give 4.8 billion rather than wrapping at 32 bits.
            desc.size = uint64_t(vertexCount) * stream.stride;
            desc.stride = stream.stride;
            desc.target = kGfxBufferTargetVertex;
            desc.usage = dynamicMode;
            desc.extra = option;
            GfxBuffer* existing = m_Buffers.vertexStreams[s];
            // A single shared channel is enough: a stream holding positions and colours is still
            // marked as skinning input because of the positions.
            if ((stream.channelMask & skinnedChannels) != 0)
            {
                desc.target |= kGfxBufferTargetSkinningInput;
                // A buffer that already has an ID keeps it across uploads. A new one is created
                // only when there is no buffer yet or its ID is zero.
                desc.bufferID = existing != nullptr && existing->GetDesc().bufferID != 0
                    ? existing->GetDesc().bufferID
                    : GetGfxDevice().CreateBufferID();
            }
            if ((stream.channelMask & blendShapeChannels) != 0)
                desc.target |= kGfxBufferTargetBlendShapeOutput;
            MeshBuffers::UpdateOrCreate(m_Buffers.vertexStreams[s], desc, vertexData.GetData() + stream.offset, true,
                GetName());
        }
        // The layout is taken from the same vertex data as the streams just written, so it has to
        // be refreshed together with them.
        m_Buffers.vertexLayout = GetGfxDevice().GetVertexDeclaration(vertexData.GetChannels());
    }
    if ((m_StateFlags & kIndicesDirty) != 0)
    {
        // `triangulated` can be true only if the index flag was set when it was computed, so
        // `scratch` is filled whenever it is chosen here.
        const dynamic_array<uint8_t>& indices = triangulated ? scratch : shared->indexBuffer;
        if (indices.empty())
            m_Buffers.DeleteIndexBuffer();
        else
        {
            GfxBufferDesc desc;
            desc.size = indices.size();
            desc.stride = indexSize;
            desc.target = kGfxBufferTargetIndex;
            desc.usage = dynamicMode;
            desc.extra = option;
            // The flag differs from the vertex path because `scratch` dies with this function,
            // while the shared index bytes live until the device drops its reference.
            MeshBuffers::UpdateOrCreate(m_Buffers.indexBuffer, desc, indices.data(), !triangulated, GetName());
        }
    }
    // The device drops the reference once it has read the bytes.
    GetGfxDevice().ReleaseSharedMeshData(shared);
    // Cleared after both parts are handled, as each branch above tests its own bit. Other bits,
    // such as kUploadOption, survive the mask.
    m_StateFlags &= uint8_t(~(kVerticesDirty | kIndicesDirty));
    m_Buffers.DeleteSkinAuxiliaryBuffers();
}

// Rewrites the CPU vertices only when the device needs a different format for some channel. The
// vertices are then marked dirty, because buffers in the former layout no longer match.
void Mesh::ConvertToSupportedFormats()
{
    if (m_VertexData.GetData() == nullptr)
        return;
    uint32_t changed = 0;
    const ChannelFormats formats = DeviceChannelFormats(m_VertexData, changed);
    if (changed == 0)
        return;
    ChangeVertexLayout(GetVertexCount(), changed, 0, formats);
    m_StateFlags |= kVerticesDirty;
}

void Mesh::UploadAfterLoad(bool markNoLongerReadable)
{
    // Set ahead of the null-device return, so the mesh becomes unreadable there too, although its
    // CPU data is then kept.
    if (markNoLongerReadable)
        m_IsReadable = false;
    if (IsNullGfxDevice())
        return;
    ClearSkinCaches();
    // Has to come before the flag test, since a conversion sets kVerticesDirty and the upload
    // below must pick it up.
    ConvertToSupportedFormats();
    if ((m_StateFlags & (kVerticesDirty | kIndicesDirty)) != 0)
        UploadToGpu();
    // The CPU copy stays while readable, for CPU skinning, and until the buffers hold the data.
    const bool skinned = m_VertexData.HasChannel(kVertexBlendIndices) || !m_VariableBoneCountWeights.IsEmpty();
    // The dirty flags are tested again because UploadToGpu can return without uploading, as it
    // does for streamed vertex data. Freeing the CPU data then would lose its only remaining copy
    // here.
    if (m_IsReadable || skinned || (m_StateFlags & (kVerticesDirty | kIndicesDirty)) != 0)
        return;
    DropSharedMeshData();
    if (!m_KeepVertices)
        m_VertexData.FreeData();
    FreeIndexDataIfNotKept();
}

// Also reached from TakeAsyncUploadBuffers, so it drops the shared data itself instead of relying
// on UploadAfterLoad having done so.
void Mesh::FreeIndexDataIfNotKept()
{
    if (m_KeepIndices)
        return;
    DropSharedMeshData();
    m_Indices.clear();
    // Clearing alone leaves the capacity allocated; this step is what gives the memory back.
    m_Indices.shrink_to_fit();
}

// Fills `out` with this mesh's buffers, then appends those of the optional second mesh. It returns
// false only when the append fails, and by then `out` already holds this mesh's buffers.
bool Mesh::PrepareDrawBuffers(MeshDrawBuffers& out, Mesh* additionalMesh)
{
    // An unreadable mesh keeps its last buffers through edits; one loaded before the device was
    // made uploads here once.
    auto prepare = [](Mesh& mesh) {
        // Looks at the index buffer and stream 0 alone; either one being present counts as an
        // earlier upload.
        const bool neverUploaded = mesh.m_Buffers.indexBuffer == nullptr && mesh.m_Buffers.vertexStreams[0] == nullptr;
        if ((mesh.m_IsReadable || mesh.m_KeepVertices || neverUploaded) &&
            (mesh.m_StateFlags & (kVerticesDirty | kIndicesDirty)))
            mesh.UploadToGpu();
    };
    prepare(*this);
    m_Buffers.CopyToDrawBuffers(out);
    if (additionalMesh == nullptr)
        return true;
    prepare(*additionalMesh);
    if (additionalMesh->m_Buffers.AppendToDrawBuffers(out))
        return true;
    LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
        "Meshes '%s' and '%s' combined use too many vertex streams (maximum is %d).", GetName(),
        additionalMesh->GetName(), int(MeshDrawBuffers::kMaxVertexBuffers));
    return false;
}

// An out-of-range sub-mesh yields a default-constructed range rather than an error.
MeshDrawRange Mesh::GetSubMeshDrawRange(uint32_t subMesh, bool tessellationActive) const
{
    MeshDrawRange range;
    if (subMesh >= m_SubMeshes.size())
        return range;
    const SubMesh& s = m_SubMeshes[subMesh];
    const uint32_t indexSize = m_IndexFormat == kIndexFormat16 ? 2 : 4;
    range.topology = s.topology;
    // The stored offset counts four bytes per index whatever the real format, so it is rescaled.
    // With firstByte 24, that is index 6, which lies at byte 12 in a 16-bit buffer and at byte 24
    // in a 32-bit one.
    range.firstByte = s.firstByte / 4 * indexSize;
    range.indexCount = s.indexCount;
    range.baseVertex = s.baseVertex;
    range.firstVertex = s.firstVertex;
    range.vertexCount = s.vertexCount;
    // Strips are drawn directly unless tessellation is active, and quads are drawn directly only
    // when it is. The other two cases need the triangle-list copy.
    const bool copy = (s.topology == kTopologyTriangleStrip && tessellationActive) ||
        (s.topology == kTopologyQuads && !tessellationActive);
    // The size check covers ranges not built yet, in which case the sub-mesh's original topology
    // and indices are returned.
    if (copy && subMesh * 2 + 1 < m_TriangulatedRanges.size())
    {
        range.topology = kTopologyTriangles;
        // Already a byte offset in the device's index width, so it is not rescaled like the one
        // above. The vertex fields stay those of the sub-mesh.
        range.firstByte = m_TriangulatedRanges[subMesh * 2];
        range.indexCount = m_TriangulatedRanges[subMesh * 2 + 1];
    }
    return range;
}

void Mesh::ReleaseGpuBuffers()
{
    m_Buffers.DeleteAll();
    m_Buffers.DeleteAuxiliaryBuffers();
    // The buffers are gone, so both parts are marked dirty for the next PrepareDrawBuffers to see
    // work to do.
    m_StateFlags |= kVerticesDirty | kIndicesDirty;
}

namespace
{
    // The loading integration holds a mesh back while its upload is in flight.
    AsyncUploadTicket PendingMeshUpload(Object& object)
    {
        // This is called for objects of any type, so the check must come before the cast. An empty
        // ticket means there is nothing to wait for.
        if (!object.Is<Mesh>())
            return AsyncUploadTicket();
        const AsyncUploadHandle handle = static_cast<Mesh&>(object).GetPendingUpload();
        if (!handle.IsValid() || AsyncUploadManager::IsComplete(handle))
            return AsyncUploadTicket();
        return AsyncUploadManager::TicketFromHandle(handle);
    }

    // The comma expression registers the query during static initialization; the constant exists
    // only to make that happen.
    const bool s_PendingMeshQueryInstalled = (AsyncUploadManager::AddDefaultPendingUploadFunction(&PendingMeshUpload),
        true);

    // What a plain mesh of these channels uploads: the stored formats as the device reads them (as
    // a plain mesh converts its own after loading), in the default streams.
    void DescribeDeviceLayout(const VertexData& stored, VertexData& device, bool variableBoneWeights,
        bool blendShapeChannels)
    {
        // Position is always described, even if the stored data lacks it. The skin channels go in
        // all together or not at all, so a partial set is removed.
        uint32_t mask = stored.GetChannelMask() | (1u << kVertexPosition);
        if ((mask & kVertexChannelsSkin) != kVertexChannelsSkin)
            mask &= ~uint32_t(kVertexChannelsSkin);
        uint32_t changed = 0;
        ChannelFormats formats = DeviceChannelFormats(stored, changed);
        // A missing position has no stored format to adapt, so the default one stands in.
        if (!stored.HasChannel(kVertexPosition))
            formats.channels[kVertexPosition] = kDefaultChannelFormats.channels[kVertexPosition];
        device.DescribeConverted(stored, mask,
            Mesh::DefaultStreamSplit(mask, variableBoneWeights, blendShapeChannels, kVertexStreamsAllInStream0),
            formats);
    }
}

uint32_t Mesh::GetBufferVertexCount() const
{
    return IsVertexDataStreamed() ? m_StreamedLayout.GetVertexCount() : GetVertexCount();
}

// Returns the layout the buffers have, not the stored one: for streamed data it is worked out the
// same way QueueAsyncUpload does, so the two must stay in step.
VertexChannelsInfo Mesh::GetBufferChannels()
{
    if (IsVertexDataStreamed())
    {
        VertexData device(kMemTempAlloc);
        DescribeDeviceLayout(m_StreamedLayout, device, !m_VariableBoneCountWeights.IsEmpty(),
            !m_Shapes.channels.empty());
        return device.GetChannels();
    }
    SharedMeshData* shared = AcquireSharedMeshData();
    // Copied by value, because the shared data is released before the return.
    const VertexChannelsInfo channels = shared->vertexData.GetChannels();
    shared->Release();
    return channels;
}

void Mesh::SetUploadWaitLimit(int milliseconds)
{
    MeshAsyncUploadCommand::SetWaitLimit(milliseconds);
}

AsyncUploadHandle Mesh::GetPendingUpload() const
{
    return m_AsyncUpload != nullptr ? m_AsyncUpload->upload : AsyncUploadHandle();
}

void Mesh::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    QueueAsyncUpload();
}

// Returns true only when this call scheduled a new command, which m_AsyncUpload then holds until
// FinishAsyncUpload or CancelAsyncUpload releases it.
bool Mesh::QueueAsyncUpload()
{
    if (!IsVertexDataStreamed() || m_AsyncUpload != nullptr || m_AsyncUploadQueued)
        return false;
    // Set before the attempt and not undone when scheduling fails, so a later call returns false
    // at the check above rather than trying again.
    m_AsyncUploadQueued = true;
    MeshAsyncUploadCommand* command = MeshAsyncUploadCommand::Acquire();
    command->fileOffset = m_StreamData.offset;
    command->byteSize = m_StreamData.size;
    command->path = m_StreamData.path;
    m_StreamedLayout.CopyLayout(command->storedLayout);
    DescribeDeviceLayout(m_StreamedLayout, command->deviceLayout, !m_VariableBoneCountWeights.IsEmpty(),
        !m_Shapes.channels.empty());
    // The index bytes as a plain mesh uploads them; the command keeps its own copy.
    SharedMeshData* shared = AcquireSharedMeshData();
    // Besides filling the command's bytes, this records the triangle ranges in the mesh, which
    // later draws use with the uploaded buffer.
    if (!BuildTriangulatedIndices(shared->indexBuffer, command->indexData))
        command->indexData.assign(shared->indexBuffer.begin(), shared->indexBuffer.end());
    shared->Release();
    command->indexStride = m_IndexFormat == kIndexFormat16 ? 2 : 4;
    // Counts the appended triangle copies too: 8 quad indices plus 12 copied ones in 16 bits make
    // 40 bytes, hence 20.
    command->indexCount = uint32_t(command->indexData.size() / command->indexStride);
    command->dynamicUsage = IsDynamic() ? 1 : 0;
    command->uploadOption = (m_StateFlags & kUploadOption) != 0 ? 1 : 0;
    command->meshName = GetName();
    command->meshInstanceID = GetInstanceID();
    command->swapBytes = m_StreamedBytesSwapped;
    // Collision meshes stored with the mesh take precedence over cooking.
    command->keepVertexBytes =
        (m_MeshUsageFlags & (CollisionMeshData::kPrecookConvex | CollisionMeshData::kPrecookTriangles)) != 0 &&
        m_StoredCollisionMeshes[0].empty() && m_StoredCollisionMeshes[1].empty();
    if (!MeshAsyncUploadCommand::Schedule(command))
    {
        // m_AsyncUpload is still null here, so the command has no other holder and must be
        // released on the spot.
        MeshAsyncUploadCommand::Release(command);
        return false;
    }
    m_AsyncUpload = command;
    return true;
}

void Mesh::FinishAsyncUpload()
{
    // Read without the loading thread's step: the upload starts now.
    QueueAsyncUpload();
    MeshAsyncUploadCommand* command = m_AsyncUpload;
    if (command == nullptr)
        return;
    // Detached first, so from here on GetPendingUpload reports no upload and the local pointer is
    // the one left to release.
    m_AsyncUpload = nullptr;
    MeshAsyncUploadCommand::State state = MeshAsyncUploadCommand::WaitForCompletion(command);
    // The wait can end with the command still pending. If abandoning it then fails, it reached an
    // end state in the meantime, so the state is read again. If abandoning succeeds, the state
    // stays kPending and neither branch below runs.
    if (state == MeshAsyncUploadCommand::kPending && !MeshAsyncUploadCommand::Abandon(command))
        state = MeshAsyncUploadCommand::State(command->state.load(std::memory_order_acquire));
    if (state == MeshAsyncUploadCommand::kDone)
        TakeAsyncUploadBuffers(*command);
    else if (state == MeshAsyncUploadCommand::kFailed)
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Failed loading async data for mesh");
    MeshAsyncUploadCommand::Release(command);
}

// Unlike FinishAsyncUpload, this neither starts an upload, waits for one, nor logs a failure.
void Mesh::CancelAsyncUpload()
{
    MeshAsyncUploadCommand* command = m_AsyncUpload;
    if (command == nullptr)
        return;
    m_AsyncUpload = nullptr;
    // When it is too late to abandon and the upload succeeded, the finished buffers still need an
    // owner, so the mesh takes them.
    if (!MeshAsyncUploadCommand::Abandon(command) &&
        command->state.load(std::memory_order_acquire) == MeshAsyncUploadCommand::kDone)
        TakeAsyncUploadBuffers(*command);
    MeshAsyncUploadCommand::Release(command);
}

void Mesh::TakeAsyncUploadBuffers(MeshAsyncUploadCommand& command)
{
    // The old buffers are deleted before their pointers are overwritten, otherwise they would
    // leak.
    m_Buffers.DeleteAll();
    for (int s = 0; s < int(kVertexStreamCount); ++s)
        m_Buffers.vertexStreams[s] = command.vertexBuffers[s];
    m_Buffers.indexBuffer = command.indexBuffer;
    // The layout comes from the command's device layout, which describes the streams just taken,
    // not from the mesh's stored formats.
    if (!IsNullGfxDevice())
        m_Buffers.vertexLayout = GetGfxDevice().GetVertexDeclaration(command.deviceLayout.GetChannels());
    m_StateFlags &= uint8_t(~(kVerticesDirty | kIndicesDirty));
    // Cooking is given the whole mesh, so it runs while the CPU indices are still there.
    PrecookFromUploadedVertices(command);
    // The index buffer holds the indices now; a mesh that does not keep them lets its CPU copy go.
    FreeIndexDataIfNotKept();
}

void Mesh::PrecookFromUploadedVertices(MeshAsyncUploadCommand& command)
{
    // Does nothing unless the command kept its vertex bytes, and leaves a mesh with vertices of
    // its own untouched, since the swap below would replace them.
    if (command.vertexBytes.empty() || m_VertexData.GetData() != nullptr)
        return;
    // The collision meshes the usage flags ask for, cooked from the uploaded vertices lent to the
    // mesh for the call (a streamed mesh keeps no vertices of its own).
    VertexData own;
    // The mesh's own layout is set aside because the next line overwrites it with that of the
    // uploaded bytes.
    m_VertexData.CopyLayout(own);
    command.deviceLayout.CopyLayout(m_VertexData);
    m_VertexData.SetExternalData(command.vertexBytes.data());
    m_CollisionMesh.Precook(*this);
    // The borrowed pointer is withdrawn before the layout is restored and the bytes are cleared,
    // so the mesh never points at vertices that are gone.
    m_VertexData.SetExternalData(nullptr);
    own.CopyLayout(m_VertexData);
    command.vertexBytes.clear();
}
