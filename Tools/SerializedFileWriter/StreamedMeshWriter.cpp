/*
 * Rewrites a serialized mesh so that its vertex bytes live in a separate resource buffer. The mesh
 * is first written whole, then its vertex block is located by content, cut out and appended to the
 * resource, and the stream range at the object's end is filled in to point there. An optional
 * layout rearranges the vertices on the way, in which case the channel records are patched to
 * match.
 */
#include "Tools/SerializedFileWriter/StreamedMeshWriter.h"

#include <cstring>
#include <string>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
    void PutMeshWord(std::vector<uint8_t>& out, uint32_t value)
    {
        const size_t at = out.size();
        out.resize(at + 4);
        std::memcpy(out.data() + at, &value, 4);
    }

    uint32_t GetMeshWord(const dynamic_array<uint8_t>& bytes, size_t at)
    {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    }

    // The offset of the vertex block's byte count: the count followed by the bytes themselves, with
    // the 14 channel records and their array size before it.
    bool FindVertexBytes(const dynamic_array<uint8_t>& written, const VertexData& vertices, size_t& at)
    {
        const uint32_t size = uint32_t(vertices.GetDataSize());
        // Starting at 60 keeps the look back in range: 4 bytes of array size plus 14 records of 4
        // bytes. The two word checks run before the costlier comparison of the whole block.
        for (at = 60; at + 4 + size <= written.size(); ++at)
            if (GetMeshWord(written, at) == size && GetMeshWord(written, at - 60) == uint32_t(kVertexChannelCount) &&
                std::memcmp(written.data() + at + 4, vertices.GetData(), size) == 0)
                return true;
        return false;
    }
}

std::vector<uint8_t> WriteStreamedMeshBytes(Mesh& mesh, const char* resourcePath, std::vector<uint8_t>& resource,
    StreamedMeshRange* range, const StreamedMeshLayout* layout)
{
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToVector(mesh, written);
    SharedMeshData* shared = mesh.AcquireSharedMeshData();
    const VertexData& vertices = shared->vertexData;
    // A zero last word means an empty path, so the mesh is not streamed yet. The size check comes
    // first because the last word is read from the end.
    size_t at = 0;
    // The stream range (offset, size, empty path) is the object's last field.
    const bool found = vertices.GetData() != nullptr && written.size() >= 12 &&
        GetMeshWord(written, written.size() - 4) == 0 && FindVertexBytes(written, vertices, at);
    if (!found)
    {
        shared->Release();
        return {};
    }
    // Stored vertex bytes are padded to four, so a block of 50 bytes occupies 52 after its count.
    const size_t storedEnd = at + 4 + ((size_t(vertices.GetDataSize()) + 3) & ~size_t(3));
    std::vector<uint8_t> bytes(written.begin(), written.begin() + at);
    // Conversion happens after the search, which needs the vertices in the layout that was
    // serialized.
    VertexData* relaid = layout == nullptr
        ? nullptr
        : VertexData::CreateConverted(kMemTempAlloc, vertices, vertices.GetChannelMask(), layout->streams,
              layout->formats);
    const VertexData& stored = relaid != nullptr ? *relaid : vertices;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& channel = stored.GetChannel(c);
        const uint8_t record[4] = {channel.stream, channel.offset, channel.format, channel.dimension};
        // Records begin 56 bytes before the count, so channel 2 is written at 48 bytes before it.
        std::memcpy(bytes.data() + at - 56 + size_t(c) * 4, record, 4);
    }
    // Each block starts at a multiple of 16: a resource of 20 bytes grows to 32 first. Earlier
    // contents stay, so several meshes can share one resource.
    while (resource.size() % 16 != 0)
        resource.push_back(0);
    StreamedMeshRange placed;
    placed.offset = uint32_t(resource.size());
    placed.size = uint32_t(stored.GetDataSize());
    resource.insert(resource.end(), stored.GetData(), stored.GetData() + placed.size);
    PutMeshWord(bytes, 0);  // no vertex bytes in the object
    // The last 12 bytes are the old offset, size and path length, which the words below replace.
    bytes.insert(bytes.end(), written.begin() + storedEnd, written.end() - 12);
    PutMeshWord(bytes, placed.offset);
    PutMeshWord(bytes, placed.size);
    const std::string path(resourcePath ? resourcePath : "");
    PutMeshWord(bytes, uint32_t(path.size()));
    bytes.insert(bytes.end(), path.begin(), path.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    if (relaid != nullptr)
        LUDEX_DELETE(relaid, kMemTempAlloc);
    // Released last, since the vertices reference points into the shared data.
    shared->Release();
    if (range != nullptr)
        *range = placed;
    return bytes;
}

void AddStreamedMesh(SerializedFileWriter& writer, Mesh& mesh, int64_t localID, const char* resourcePath,
    std::vector<uint8_t>& resource, StreamedMeshRange* range, const StreamedMeshLayout* layout)
{
    // The object is added the normal way first, then its bytes are replaced with the streamed
    // form.
    writer.AddObject(mesh, localID);
    writer.objects.back().bytes = WriteStreamedMeshBytes(mesh, resourcePath, resource, range, layout);
}
