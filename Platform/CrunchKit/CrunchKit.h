// The stand-in of the crunch kit: reads the texture information of crunched texture data and
// unpacks its levels into block-compressed images. Its data are a header of little-endian uint32
// fields ('CRK1', width, height, levels, faces, format, bytes per block, two user values) followed by
// every level from the largest, each holding its faces one after another as rows of blocks.
#pragma once

#include <cstdint>
#include <vector>

namespace crunchkit
{
    // Block formats of crunched data; 3 to 8 are further 16-byte block variants.
    enum Format : uint32_t
    {
        kFormatDXT1 = 0,
        kFormatDXT3 = 1,
        kFormatDXT5 = 2,
        kFormatDXT5A = 9,
        kFormatETC1 = 10,
        kFormatETC2 = 11,
        kFormatETC2A = 12,
        kFormatCount = 13
    };

    constexpr uint32_t kMaxLevels = 16;

    // Bytes of one 4x4 block: 8 for DXT1, DXT5A, ETC1 and ETC2, 16 for the others.
    uint32_t BytesPerBlock(Format format);

    struct TextureInfo
    {
        uint32_t structSize = 0;  // set to sizeof(TextureInfo) by the caller
        uint32_t width = 0, height = 0;
        uint32_t levels = 0, faces = 0;
        uint32_t bytesPerBlock = 0;
        uint32_t userData0 = 0, userData1 = 0;
        Format format = kFormatDXT1;
    };

    struct UnpackContext;

    // False when the data are too short, of another kind, or the record's size is not set.
    bool GetTextureInfo(const void* data, uint32_t size, TextureInfo& info);
    // Null when the data are not whole (every level of every face present).
    UnpackContext* BeginUnpack(const void* data, uint32_t size);
    bool IsValidContext(const UnpackContext* context);
    // Writes each face of the level into its destination, one block row per rowPitch bytes; false for
    // a level past the data's, a pitch below a block row, or a face larger than destinationSize.
    bool UnpackLevel(UnpackContext* context, void* const* faceDestinations, uint32_t destinationSize, uint32_t rowPitch,
        uint32_t level);
    // Frees the context; false for none.
    bool EndUnpack(UnpackContext* context);

    // Builds crunched data from block images: faceLevels[face][level] holds the level's blocks. The
    // header's width, height, levels, faces, format and user values come from info.
    std::vector<uint8_t> Pack(const TextureInfo& info,
        const std::vector<std::vector<std::vector<uint8_t>>>& faceLevels);
}
