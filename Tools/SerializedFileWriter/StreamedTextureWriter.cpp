/*
 * Moves a texture's pixels out of its serialized bytes and into a resource buffer. The object is
 * first serialized in full, then the pixel block is found by searching those bytes for its count
 * and contents. The result is spliced from the bytes before the block, a new empty block with a
 * stream range, and the bytes after the old range. The Texture2D overloads take the pixels from
 * the texture's shared data, and the adding functions put the result into the writer's newest
 * object.
 */
#include "Tools/SerializedFileWriter/StreamedTextureWriter.h"

#include <cstring>
#include <string>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
    void PutWord(std::vector<uint8_t>& out, uint32_t value)
    {
        const size_t at = out.size();
        out.resize(at + 4);
        std::memcpy(out.data() + at, &value, 4);
    }

    void Align4(std::vector<uint8_t>& out)
    {
        while (out.size() % 4 != 0)
            out.push_back(0);
    }
}

std::vector<uint8_t> WriteStreamedTextureBytes(Object& texture, const uint8_t* pixels, uint32_t pixelBytes,
    const char* resourcePath, std::vector<uint8_t>& resource, StreamedTextureRange* range)
{
    if (pixels == nullptr)
        return {};
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToVector(texture, written);
    // The image data (count, bytes, alignment) is followed by an empty stream range (offset, size,
    // empty path) and whatever the texture's class writes after it.
    size_t at = 0;
    bool found = false;
    // The count and the pixels must both match, so an equal number elsewhere in the object is
    // passed over. The bound leaves room for the 12 bytes of the empty range.
    for (; at + 4 + pixelBytes + 12 <= written.size(); ++at)
    {
        uint32_t count = 0;
        std::memcpy(&count, written.data() + at, 4);
        if (count == pixelBytes && std::memcmp(written.data() + at + 4, pixels, pixelBytes) == 0)
        {
            found = true;
            break;
        }
    }
    if (!found)
        return {};
    // Padding rounds the pixels up to 4 bytes: 10 pixel bytes occupy 12, so the tail starts at + 4
    // + 12 + 12.
    const size_t rangeEnd = at + 4 + ((size_t(pixelBytes) + 3) & ~size_t(3)) + 12;
    std::vector<uint8_t> bytes(written.begin(), written.begin() + at);
    // The resource is touched only after the match, so a failed search leaves it and the caller's
    // range unchanged.
    while (resource.size() % 16 != 0)
        resource.push_back(0);
    StreamedTextureRange stored;
    stored.offset = uint32_t(resource.size());
    stored.size = pixelBytes;
    resource.insert(resource.end(), pixels, pixels + pixelBytes);
    PutWord(bytes, 0);  // no image data
    PutWord(bytes, stored.offset);
    PutWord(bytes, stored.size);
    const std::string path(resourcePath ? resourcePath : "");
    PutWord(bytes, uint32_t(path.size()));
    bytes.insert(bytes.end(), path.begin(), path.end());
    Align4(bytes);
    bytes.insert(bytes.end(), written.begin() + rangeEnd, written.end());
    if (range != nullptr)
        *range = stored;
    return bytes;
}

std::vector<uint8_t> WriteStreamedTextureBytes(Texture2D& texture, const char* resourcePath,
    std::vector<uint8_t>& resource, StreamedTextureRange* range)
{
    const SharedTextureData* data = texture.GetSharedTextureData();
    if (data == nullptr)
        return {};
    return WriteStreamedTextureBytes(texture, data->m_Data.data(),
        uint32_t(data->m_ImageSize * uint64_t(data->m_ImageCount)), resourcePath, resource, range);
}

void AddStreamedTexture(SerializedFileWriter& writer, Texture2D& texture, int64_t localID, const char* resourcePath,
    std::vector<uint8_t>& resource, StreamedTextureRange* range)
{
    writer.AddObject(texture, localID);
    // The object was added with its full bytes; the streamed form replaces them in the last entry.
    writer.objects.back().bytes = WriteStreamedTextureBytes(texture, resourcePath, resource, range);
}

void AddStreamedTexture(SerializedFileWriter& writer, Object& texture, const uint8_t* pixels, uint32_t pixelBytes,
    int64_t localID, const char* resourcePath, std::vector<uint8_t>& resource, StreamedTextureRange* range)
{
    writer.AddObject(texture, localID);
    writer.objects.back().bytes = WriteStreamedTextureBytes(texture, pixels, pixelBytes, resourcePath, resource, range);
}
