// Writes a 2D texture as a build stores one whose pixels live in a resource file: the object keeps
// no image data and names the range of the resource file that holds its pixels.
#pragma once

#include <cstdint>
#include <vector>

class Object;
class SerializedFileWriter;
class Texture2D;

struct StreamedTextureRange
{
    uint32_t offset = 0;
    uint32_t size = 0;
};

// The texture's streamed bytes with its pixels moved out: they are appended to the resource bytes
// (at a 16-byte boundary) and the object names resourcePath, that offset and their size. The
// texture must keep its CPU copy.
std::vector<uint8_t> WriteStreamedTextureBytes(Texture2D& texture, const char* resourcePath,
    std::vector<uint8_t>& resource, StreamedTextureRange* range = nullptr);
// The same object added to a serialized file under the local ID.
void AddStreamedTexture(SerializedFileWriter& writer, Texture2D& texture, int64_t localID, const char* resourcePath,
    std::vector<uint8_t>& resource, StreamedTextureRange* range = nullptr);
// Any texture class: its stored pixel bytes are given (a volume or array texture's whole block).
std::vector<uint8_t> WriteStreamedTextureBytes(Object& texture, const uint8_t* pixels, uint32_t pixelBytes,
    const char* resourcePath, std::vector<uint8_t>& resource, StreamedTextureRange* range = nullptr);
void AddStreamedTexture(SerializedFileWriter& writer, Object& texture, const uint8_t* pixels, uint32_t pixelBytes,
    int64_t localID, const char* resourcePath, std::vector<uint8_t>& resource, StreamedTextureRange* range = nullptr);
