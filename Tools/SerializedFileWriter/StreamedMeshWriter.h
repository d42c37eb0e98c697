// Writes a mesh as a build stores one whose vertex data lives in a resource file: the object keeps
// the vertex layout and count without bytes and names the range of the resource file that holds
// them. The bytes may be stored in another layout than the mesh's own (other streams or formats).
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Graphics/Mesh/VertexData.h"

class Mesh;
class SerializedFileWriter;

struct StreamedMeshRange
{
    uint32_t offset = 0;
    uint32_t size = 0;
};

// The stored layout of the streamed bytes: the mesh's channels placed by these streams and formats.
struct StreamedMeshLayout
{
    VertexStreamsLayout streams;
    ChannelFormats formats;
};

// The mesh's streamed bytes with its vertex bytes moved out: they are appended to the resource bytes
// (at a 16-byte boundary) and the object names resourcePath, that offset and their size. Empty when
// the mesh has no vertices.
std::vector<uint8_t> WriteStreamedMeshBytes(Mesh& mesh, const char* resourcePath, std::vector<uint8_t>& resource,
    StreamedMeshRange* range = nullptr, const StreamedMeshLayout* layout = nullptr);
// The same object added to a serialized file under the local ID.
void AddStreamedMesh(SerializedFileWriter& writer, Mesh& mesh, int64_t localID, const char* resourcePath,
    std::vector<uint8_t>& resource, StreamedMeshRange* range = nullptr, const StreamedMeshLayout* layout = nullptr);
