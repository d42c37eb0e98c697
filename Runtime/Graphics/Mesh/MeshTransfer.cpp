// The stored form of a mesh ("Mesh", version 10): sub-meshes, blend shapes, skin data, the index
// buffer and vertex block (or their compressed form), bounds, flags and streaming info. Older
// forms (vertex arrays up to version 5, "m_Skin" up to version 8) convert while reading.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>

#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexDataTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/MathTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Mutex.h"

LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Mesh)

namespace
{
    // Refers to the box it was made from, so a read lands there directly and nothing is copied
    // back.
    struct MeshStoredAABB
    {
        AABB& box;
        LUDEX_DECLARE_SERIALIZE(AABB)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            MeshVector3Field center{box.m_Center}, extent{box.m_Extent};
            transfer.Transfer(center, "m_Center");
            transfer.Transfer(extent, "m_Extent");
        }
    };

    // Holds its box by value because it is an array element; MeshUnwrapStored copies the values
    // out after a read.
    struct MeshStoredMinMaxAABB
    {
        MinMaxAABB value;
        LUDEX_DECLARE_SERIALIZE(MinMaxAABB)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            MeshVector3Field low{value.m_Min}, high{value.m_Max};
            transfer.Transfer(low, "m_Min");
            transfer.Transfer(high, "m_Max");
        }
    };

    struct MeshStoredSubMesh
    {
        SubMesh value;
        LUDEX_DECLARE_SERIALIZE(SubMesh)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(value.firstByte, "firstByte");
            transfer.Transfer(value.indexCount, "indexCount");
            transfer.Transfer(value.topology, "topology");
            transfer.Transfer(value.baseVertex, "baseVertex");
            transfer.Transfer(value.firstVertex, "firstVertex");
            transfer.Transfer(value.vertexCount, "vertexCount");
            MeshStoredAABB bounds{value.localAABB};
            transfer.Transfer(bounds, "localAABB");
            // Version 1 kept a strip flag instead of the topology.
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
                if (transfer.IsOldVersion(1))
                {
                    // The flag overrides the topology transferred above: nonzero means a strip, 0
                    // means a triangle list.
                    uint32_t isTriStrip = 0;
                    transfer.Transfer(isTriStrip, "isTriStrip");
                    value.topology = isTriStrip != 0 ? Mesh::kTopologyTriangleStrip : Mesh::kTopologyTriangles;
                }
        }
    };

    struct MeshStoredBoneWeights
    {
        BoneWeights4 value = {};
        LUDEX_DECLARE_SERIALIZE(BoneWeights4)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            static const char* const kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
            static const char* const kIndices[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
            // All four weights precede the four indices; this order is part of the stored form.
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(value.weight[i], kWeights[i]);
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(value.boneIndex[i], kIndices[i]);
        }
    };

    // MeshCopyOldArray copies raw bytes from the address of this wrapper, so the value has to
    // remain its first member. The same holds for the vector and colour wrappers below.
    struct MeshStoredVector2
    {
        Vector2f value = Vector2f(0, 0);
        LUDEX_DECLARE_SERIALIZE(Vector2f)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value.x, "x");
            transfer.Transfer(value.y, "y");
        }
    };

    struct MeshStoredVector3
    {
        Vector3f value = Vector3f(0, 0, 0);
        LUDEX_DECLARE_SERIALIZE(Vector3f)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            MeshVector3Field field{value};
            field.Transfer(transfer);
        }
    };

    // An 8-bit colour of the old vertex arrays: one word, red in the low byte.
    struct MeshStoredColor32
    {
        uint32_t rgba = 0;
        LUDEX_DECLARE_SERIALIZE(ColorRGBA)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(rgba, "rgba");
        }
    };

    // Refers to the word array itself, so reading fills the mesh's weights without a copy.
    struct MeshStoredBoneWords
    {
        dynamic_array<uint32_t>& data;
        LUDEX_DECLARE_SERIALIZE(VariableBoneCountWeights)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(data, "m_Data");
            transfer.Align();
        }
    };

    template<class TransferFunction, class Container>
    void MeshTransferVector(TransferFunction& transfer, Container& data, const char* name)
    {
        // A byte array can end at an odd place, for example 6 bytes for three 16-bit indices. The
        // alignment after it runs the same way for reading and writing, which keeps the following
        // fields in step.
        transfer.Transfer(data, name, 1);
        transfer.Align();
    }

    template<typename Stored>
    void MeshCopyOldArray(VertexData& data, int channel, const dynamic_array<Stored>& from, size_t bytes)
    {
        // A shorter array fills the first vertices and a longer one is cut at the vertex count. An
        // empty array has no channel in the block; its count of 0 keeps GetChannelData from being
        // asked for it.
        const uint32_t count = uint32_t(std::min<size_t>(from.size(), data.GetVertexCount()));
        for (uint32_t v = 0; v < count; ++v)
            std::memcpy(data.GetChannelData(channel, v).data, static_cast<const void*>(&from[v]), bytes);
    }

    // Version 5 and older: one array per channel instead of the vertex block.
    void MeshReadOldVertexArrays(SafeBinaryRead& transfer, VertexData& data)
    {
        dynamic_array<MeshStoredVector3> vertices(kMemTempAlloc), normals(kMemTempAlloc);
        dynamic_array<MeshStoredVector2> uv(kMemTempAlloc), uv1(kMemTempAlloc);
        dynamic_array<Vector4f> tangents(kMemTempAlloc);
        dynamic_array<MeshStoredColor32> colors(kMemTempAlloc);
        // All arrays are read before the block is sized, because the channel mask depends on which
        // of them hold anything.
        MeshTransferVector(transfer, vertices, "m_Vertices");
        MeshTransferVector(transfer, uv, "m_UV");
        MeshTransferVector(transfer, uv1, "m_UV1");
        MeshTransferVector(transfer, tangents, "m_Tangents");
        MeshTransferVector(transfer, normals, "m_Normals");
        MeshTransferVector(transfer, colors, "m_Colors");
        uint32_t mask = 0;
        mask |= vertices.empty() ? 0 : 1u << kVertexPosition;
        mask |= normals.empty() ? 0 : 1u << kVertexNormal;
        mask |= tangents.empty() ? 0 : 1u << kVertexTangent;
        mask |= uv.empty() ? 0 : 1u << kVertexTexCoord0;
        mask |= uv1.empty() ? 0 : 1u << (kVertexTexCoord0 + 1);
        mask |= colors.empty() ? 0 : 1u << kVertexColor;
        // The positions set the vertex count, so without them the block has no vertices and the
        // other arrays copy nothing.
        data.Resize(uint32_t(vertices.size()), mask, kVertexChannelsAll & ~mask, kVertexStreamsAllInStream0,
            kDefaultChannelFormats);
        // The sizes are bytes per vertex: 12 for three floats, 16 for four, 8 for two and 4 for
        // the colour word.
        MeshCopyOldArray(data, kVertexPosition, vertices, 12);
        MeshCopyOldArray(data, kVertexNormal, normals, 12);
        MeshCopyOldArray(data, kVertexTangent, tangents, 16);
        MeshCopyOldArray(data, kVertexTexCoord0, uv, 8);
        MeshCopyOldArray(data, kVertexTexCoord0 + 1, uv1, 8);
        MeshCopyOldArray(data, kVertexColor, colors, 4);
    }

    // Resource files whose vertex bytes a mesh read in the other byte order. A copy of a mesh is read
    // in this machine's order and streams from the same file: it takes the order from here.
    struct MeshSwappedResources
    {
        Mutex mutex;
        std::set<std::string> paths;
    };

    // Records or answers the byte order of a resource file. An ordinary read stores its own
    // `swapped` under the path and returns it; a copy ignores the argument and looks the path up,
    // so the read from the file has to come first.
    bool MeshStreamedBytesSwapped(const core::string& path, bool swapped, bool copying)
    {
        // One set serves all meshes, which is why each access takes the lock.
        static MeshSwappedResources resources;
        Mutex::AutoLock lock(resources.mutex);
        const std::string key(path.c_str());
        if (copying)
            return resources.paths.count(key) != 0;
        // Both outcomes are written down, so a path later read in this machine's order loses its
        // earlier entry.
        if (swapped)
            resources.paths.insert(key);
        else
            resources.paths.erase(key);
        return swapped;
    }

    // The reading side's records out of their stored wrappers.
    template<class Stored, class Container>
    void MeshUnwrapStored(const Stored& stored, Container& into)
    {
        into.clear();
        for (const auto& item : stored)
            into.push_back(item.value);
    }

    // The index buffer per index and the vertex block per channel. The old vertex arrays were read
    // scalar by scalar, already swapped.
    void MeshSwapStoredBytes(SharedMeshData& geometry, int32_t indexFormat, bool oldLayout)
    {
        dynamic_array<uint8_t>& buffer = geometry.indexBuffer;
        const size_t size = indexFormat == kIndexFormat16 ? 2 : 4;
        // Steps by whole indices: in 7 bytes of 16-bit data three pairs are reversed and the last
        // byte stays. TakeStoredGeometry then rejects such a buffer.
        for (size_t i = 0; i + size <= buffer.size(); i += size)
            std::reverse(buffer.begin() + i, buffer.begin() + i + size);
        if (!oldLayout)
            geometry.vertexData.SwapEndianness();
    }

}

template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(10);
    // The mesh holds no object references.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        SharedMeshData* geometry = nullptr;
        if constexpr (TransferFunction::kIsReading)
        {
            // A read replaces whatever an earlier read queued.
            CancelAsyncUpload();
            m_AsyncUploadQueued = false;
            // The cached block describes the contents about to be replaced. The read fills a new
            // one instead, and TakeStoredGeometry moves its contents into the mesh.
            DropSharedMeshData();
            geometry = SharedMeshData::Create(kMemGeometry);
        }
        else
        {
            // TransferGeometry writes the bone boxes as they stand, so they are brought up to date
            // before a stored write.
            if constexpr (std::is_same_v<TransferFunction, StreamedWriteTransfer>)
                UpdateBonesAABB();
            geometry = AcquireSharedMeshData();
        }
        TransferGeometry(transfer, *geometry);
        // Created or acquired, the block holds one reference for this function, given back here.
        geometry->Release();
    }
}

// Carries the mesh's fields in both directions through one body. The order of the Transfer calls
// is the stored layout, so a field that is added, moved or removed changes the format for reader
// and writer alike. When reading, the fields are first collected in `geometry` and local wrappers,
// then adjusted, checked and taken over at the end.
template<class TransferFunction>
void Mesh::TransferGeometry(TransferFunction& transfer, SharedMeshData& geometry)
{
    constexpr bool kReading = TransferFunction::kIsReading;
    constexpr bool kConverting = std::is_same_v<TransferFunction, SafeBinaryRead>;
    dynamic_array<MeshStoredSubMesh> subMeshes(kMemTempAlloc);
    dynamic_array<MeshStoredMinMaxAABB> bonesAABB(kMemTempAlloc);
    // When reading, the wrappers start empty and are unwrapped after the last field.
    if constexpr (!kReading)
    {
        for (const SubMesh& s : geometry.subMeshes)
            subMeshes.push_back(MeshStoredSubMesh{s});
        for (const MinMaxAABB& box : m_BonesAABB)
            bonesAABB.push_back(MeshStoredMinMaxAABB{box});
    }
    MeshTransferVector(transfer, subMeshes, "m_SubMeshes");
    transfer.Transfer(m_Shapes, "m_Shapes", 1);
    MeshTransferVector(transfer, m_BindPose, "m_BindPose");
    MeshTransferVector(transfer, m_BoneNameHashes, "m_BoneNameHashes");
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", 1);
    MeshTransferVector(transfer, bonesAABB, "m_BonesAABB");
    MeshStoredBoneWords boneWords{m_VariableBoneCountWeights.GetData()};
    transfer.Transfer(boneWords, "m_VariableBoneCountWeights", 1);
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", 1);
    transfer.Transfer(m_IsReadable, "m_IsReadable", 1);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", 1);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", 1);
    transfer.Align();

    // In-memory copies keep the full data. A level the compressor has no bits for (above 3) would
    // store neither raw nor compressed data and lose the geometry: such a mesh is stored raw.
    const bool compressed = CompressedMesh::GetLevelBits(m_MeshCompression).positions >= 0 &&
        (transfer.GetFlags() & TransferInstructionFlags::CopyingObject) == 0;
    // Kept in a local because the compressed path may still adjust the value before it reaches the
    // geometry block.
    int32_t indexFormat = geometry.indexFormat;
    transfer.Transfer(indexFormat, "m_IndexFormat", 1);
    dynamic_array<uint8_t> noIndices(kMemTempAlloc);
    // A compressed mesh writes an empty index buffer, its indices being in the compressed form.
    // Reading fills the block in either case, and the compressed path clears it again.
    MeshTransferVector(transfer, (compressed && !kReading) ? noIndices : geometry.indexBuffer, "m_IndexBuffer");
    dynamic_array<MeshStoredBoneWeights> oldSkin(kMemTempAlloc);
    bool verticesValid = true;
    bool oldLayout = false;
    bool inlined = false;
    if constexpr (kConverting)
    {
        if (transfer.IsOldVersion(8))
            MeshTransferVector(transfer, oldSkin, "m_Skin");
        oldLayout = transfer.IsOldVersion(5);
        if (oldLayout)
            MeshReadOldVertexArrays(transfer, geometry.vertexData);
    }
    if (!oldLayout)
    {
        VertexData noVertices(kMemTempAlloc);
        // Vertex data kept in a resource file writes its stored layout without bytes (or, swapped, its bytes).
        if constexpr (TransferFunction::kIsWriting)
            inlined = !compressed && ReadSwappedStreamedVertices(transfer.GetFlags(), noVertices);
        // Picks what a write stores: nothing for a compressed mesh, the swapped bytes when they
        // were read in, the layout alone for a streamed mesh, and the full block otherwise.
        VertexData& written = compressed || inlined
            ? noVertices
            : (IsVertexDataStreamed() ? m_StreamedLayout : geometry.vertexData);
        VertexDataField field{kReading ? geometry.vertexData : written, true, true};
        transfer.Transfer(field, "m_VertexData", 1);
        transfer.Align();
        // Remembered until all fields are through, since stopping here would leave the rest of the
        // stored data unread.
        verticesValid = field.valid;
    }
    CompressedMesh compressedMesh;
    if constexpr (!kReading)
        if (compressed)
            compressedMesh.Compress(geometry, m_MeshCompression);
    // Transferred for raw meshes too, as an untouched default, so the field sequence does not
    // depend on the compression level.
    transfer.Transfer(compressedMesh, "m_CompressedMesh", 1);
    bool heldCompressedMesh = true;
    // Asked right after the transfer because the answer concerns the last property. The other
    // readers take the field as present.
    if constexpr (kConverting)
        heldCompressedMesh = transfer.DidReadLastProperty();
    MeshStoredAABB bounds{m_Bounds};
    transfer.Transfer(bounds, "m_LocalAABB", 1);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", 1);
    // Cooked collision meshes come only from stored data (taken by the awake); the writer leaves both empty.
    dynamic_array<uint8_t> noCookedMesh(kMemTempAlloc);
    MeshTransferVector(transfer, kReading ? m_StoredCollisionMeshes[0] : noCookedMesh, "m_BakedConvexCollisionMesh");
    MeshTransferVector(transfer, kReading ? m_StoredCollisionMeshes[1] : noCookedMesh, "m_BakedTriangleCollisionMesh");
    transfer.Transfer(m_MeshMetrics[0], "m_MeshMetrics[0]");
    transfer.Transfer(m_MeshMetrics[1], "m_MeshMetrics[1]");
    transfer.Align();
    StreamingInfo noStream;
    // Once the bytes are written inside the object, the reference to the resource file must not be
    // stored with them, so an empty one takes its place.
    transfer.TransferStreamingInfo(inlined ? noStream : m_StreamData, "m_StreamData");

    if constexpr (kReading)
    {
        // Vertices without bytes are in the resource file "m_StreamData" names, or nowhere.
        const bool external = !compressed && verticesValid && geometry.vertexData.GetVertexCount() != 0 &&
            geometry.vertexData.GetData() == nullptr;
        // A vertex count with neither bytes nor a file to find them in is treated as damaged data.
        if (external && m_StreamData.path.empty())
            verticesValid = false;
        MeshUnwrapStored(bonesAABB, m_BonesAABB);
        MeshUnwrapStored(subMeshes, geometry.subMeshes);
        if (compressed)
        {
            // With the converting reader, a format of 2 or more becomes 16-bit here. Any other
            // unknown value goes on to the check in TakeStoredGeometry.
            if (kConverting && indexFormat >= 2)
                indexFormat = kIndexFormat16;
            geometry.indexFormat = indexFormat;
            // Raw data that came along is discarded, so what the block holds afterwards is the
            // decompressed form. Clearing the old skin keeps the last step from storing it over
            // this geometry.
            geometry.indexBuffer.clear();
            geometry.vertexData.FreeData();
            geometry.vertexData.SetChannelsAndCount(VertexChannelsInfo{}, 0);
            oldSkin.clear();
            // A missing compressed field is no failure: the block then stays without vertices and
            // indices. A field that is present has to decompress.
            verticesValid = !heldCompressedMesh || compressedMesh.Decompress(geometry);
        }
        else
        {
            geometry.indexFormat = indexFormat;
            // Must precede TakeStoredGeometry, which compares the index values with the vertex
            // count.
            if constexpr (kConverting)
                if (transfer.ConvertEndianess())
                    MeshSwapStoredBytes(geometry, indexFormat, oldLayout);
        }
        // With the count at 0 any sub-mesh that has indices fails the range check in
        // TakeStoredGeometry, which leaves the mesh empty.
        if (!verticesValid)
            geometry.vertexData.SetChannelsAndCount(VertexChannelsInfo{}, 0);
        // The layout is kept after the take, because the take begins by clearing the mesh's
        // geometry. Streamed vertices have no bytes to swap in, so the layout is what the mesh
        // retains of them.
        if (TakeStoredGeometry(geometry) && external && verticesValid)
            geometry.vertexData.CopyLayout(m_StreamedLayout);
        bool swapped = false;
        if constexpr (kConverting)
            swapped = transfer.ConvertEndianess();
        // The left side is tested first, so a mesh that does not stream neither records nor looks
        // up a path.
        m_StreamedBytesSwapped = IsVertexDataStreamed() &&
            MeshStreamedBytesSwapped(m_StreamData.path, swapped,
                (transfer.GetFlags() & TransferInstructionFlags::CopyingObject) != 0);
        m_MaxBoneIndex = -1;
        if (!oldSkin.empty())
        {
            // Compared after the geometry was taken, so the number of old entries has to match the
            // vertices the mesh ended up with.
            if (oldSkin.size() == GetVertexCount())
            {
                // Unwrapped into a plain array, which is the form StoreBoneWeights is handed.
                dynamic_array<BoneWeights4> skin(oldSkin.size(), kMemTempAlloc);
                for (size_t i = 0; i < oldSkin.size(); ++i)
                    skin[i] = oldSkin[i].value;
                StoreBoneWeights(skin.data());
            }
            else
                LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Serialized bone weights have unexpected size");
        }
    }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Mesh)

// A written object is in this machine's order, so streamed bytes of the other order go in it; a copy takes the
// order from the file it streams from.
bool Mesh::ReadSwappedStreamedVertices(uint32_t transferFlags, VertexData& into) const
{
    // False makes the caller write the layout and the file reference as usual. That holds for
    // copies, for meshes that do not stream, and for streamed bytes already in this machine's
    // order.
    if ((transferFlags & TransferInstructionFlags::CopyingObject) != 0 || !IsVertexDataStreamed() ||
        !m_StreamedBytesSwapped)
        return false;
    // The layout comes first because swapping works per channel and needs the formats and strides.
    m_StreamedLayout.CopyLayout(into);
    into.AllocateData(m_StreamData.size);
    AsyncReadCommand read;
    read.path = m_StreamData.path;
    read.offset = m_StreamData.offset;
    read.size = m_StreamData.size;
    read.buffer = into.GetData();
    // Blocks the calling thread until the read has ended; `read` and the buffer have to live that
    // long.
    AsyncReadSync(&read);
    // The acquire order pairs with the reader's store of the status, so the bytes are visible once
    // it says complete.
    if (read.status.load(std::memory_order_acquire) != kAsyncReadComplete)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "The vertex data of mesh '%s' could not be read from '%s'; it is written as a reference", GetName(),
            m_StreamData.path.c_str());
        // Drops a partly filled buffer so it cannot pass for vertex data.
        into.FreeData();
        return false;
    }
    into.SwapEndianness();
    return true;
}

// Checks the stored geometry as a whole and then moves it into the mesh, or logs the first fault
// and leaves the mesh empty. The checks read just the given block, so the mesh changes after they
// are done. On success the vertex data is swapped out of `geometry`, which must not be used as the
// source of vertices afterwards.
bool Mesh::TakeStoredGeometry(SharedMeshData& geometry)
{
    const char* fault = nullptr;
    // Formats other than 16-bit are measured as 4 bytes here; an unknown one is reported by the
    // first test below.
    const uint32_t indexSize = geometry.indexFormat == kIndexFormat16 ? 2 : 4;
    const uint32_t vertexCount = geometry.vertexData.GetVertexCount();
    if (geometry.indexFormat != kIndexFormat16 && geometry.indexFormat != kIndexFormat32)
        fault = "an unknown index format";
    else if (geometry.indexBuffer.size() % indexSize != 0)
        fault = "an index buffer of part indices";
    else if (vertexCount != 0 && !geometry.vertexData.HasChannel(kVertexPosition))
        fault = "vertices without positions";
    for (size_t s = 0; s < geometry.subMeshes.size() && fault == nullptr; ++s)
    {
        const SubMesh& subMesh = geometry.subMeshes[s];
        // The sum is formed in 64 bits: an index count of 0x80000000 times 4 would wrap to 0 in 32
        // bits and pass. With 16-bit indices, a first byte of 12 and 6 indices need a buffer of at
        // least 24 bytes.
        if (subMesh.firstByte % indexSize != 0 ||
            uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * indexSize > geometry.indexBuffer.size())
            fault = "a sub-mesh outside the index buffer";
        else if (subMesh.topology < kTopologyTriangles || subMesh.topology > kTopologyPoints)
            fault = "a sub-mesh of unknown topology";
        for (uint32_t i = 0; i < subMesh.indexCount && fault == nullptr; ++i)
        {
            // Zeroed each time because a 16-bit index fills just two of the four bytes.
            uint32_t index = 0;
            std::memcpy(&index, geometry.indexBuffer.data() + subMesh.firstByte + size_t(i) * indexSize, indexSize);
            // The base vertex counts towards the limit: index 90 with a base of 20 makes 110 and
            // fails for 100 vertices. A streamed mesh passes through the same check, as its count
            // is known without its bytes.
            if (uint64_t(index) + subMesh.baseVertex >= vertexCount)
                fault = "indices past the vertex count";
        }
    }
    ClearGeometry();
    // Set for a rejected mesh as well, since emptying it is also a change of vertices and indices.
    m_StateFlags |= kVerticesDirty | kIndicesDirty;
    if (fault != nullptr)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Mesh '%s' was stored with %s (%u vertices); it is left empty.",
            GetName(), fault, vertexCount);
        return false;
    }
    // The stored width is remembered even though the index list below holds 32-bit values.
    m_IndexFormat = geometry.indexFormat;
    // The vertices as stored: every channel keeps its format, dimension and place.
    if (vertexCount != 0 && geometry.vertexData.GetData() != nullptr)
        m_VertexData.Swap(geometry.vertexData);
    // Sub-meshes back to back in the mesh's 32-bit index list.
    m_SubMeshes.clear();
    for (const SubMesh& stored : geometry.subMeshes)
    {
        SubMesh subMesh = stored;
        // The offset follows the growing list, not the stored buffer. Two 16-bit sub-meshes of 6
        // and 3 indices, stored at bytes 0 and 12, move to 0 and 24 in an empty list. Sub-meshes
        // that shared a range get a copy each, and indices outside all ranges are dropped.
        subMesh.firstByte = uint32_t(m_Indices.size() * 4);
        for (uint32_t i = 0; i < stored.indexCount; ++i)
        {
            uint32_t index = 0;
            std::memcpy(&index, geometry.indexBuffer.data() + stored.firstByte + size_t(i) * indexSize, indexSize);
            // The index goes in without its base vertex, which the copied sub-mesh still carries.
            m_Indices.push_back(index);
        }
        m_SubMeshes.push_back(subMesh);
    }
    return true;
}
