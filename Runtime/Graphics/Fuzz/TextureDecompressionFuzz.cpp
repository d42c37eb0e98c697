// Arbitrary block data, sizes and formats through the software decoders and the compressed pixel reads.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Testing/FuzzSupport.h"

namespace
{
    constexpr TextureFormat kFuzzSources[] = {30, 31, 32, 33, 34, 41, 42, 43, 45, 46, 47, 48, 49, 50, 51, 52, 53, 66,
        67, 70, 10, 28};
    constexpr TextureFormat kFuzzDestinations[] = {4, 7, 13, 62, 63, 20, 17, 1, 5};

    // One seed per decoder family: ETC2 RGB, EAC RG, PVRTC 4 bpp and ASTC 5x5, with patterned blocks.
    fuzz_support::Seeds DecoderSeeds()
    {
        fuzz_support::Seeds seeds;
        const uint8_t headers[][5] = {{8, 0, 8, 8, 0}, {6, 1, 6, 6, 2}, {2, 0, 8, 8, 0}, {12, 0, 7, 7, 1}};
        for (const auto& header : headers)
        {
            std::vector<uint8_t> bytes(header, header + 5);
            for (int i = 0; i < 256; ++i)
                bytes.push_back(uint8_t(i * 37 + header[0]));
            seeds.push_back(bytes);
        }
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(DecoderSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const TextureFormat source = kFuzzSources[data[0] % (sizeof(kFuzzSources) / sizeof(kFuzzSources[0]))];
    const TextureFormat destination =
        kFuzzDestinations[data[1] % (sizeof(kFuzzDestinations) / sizeof(kFuzzDestinations[0]))];
    const int width = data[2] % 40;
    const int height = data[3] % 40;
    const int extra = data[4] % 5;
    data += 5;
    size -= 5;

    // Exactly the bytes given and exactly the destination asked for, so any overrun shows.
    std::vector<uint8_t> blocks(data, data + size);
    const int destinationWidth = width + extra, destinationHeight = height + extra;
    const TextureFormat produced = GetDecodedTextureFormat(source, destination);
    const size_t destinationSize = size_t(destinationWidth) * size_t(destinationHeight) *
        size_t(produced != 0 ? GetBytesPerPixel(produced) : 16);
    std::vector<uint8_t> out(destinationSize);
    DecodeCompressedImageChecked(source, destination, width, height, blocks.empty() ? nullptr : blocks.data(),
        blocks.size(), destinationWidth, destinationHeight, out.empty() ? nullptr : out.data(), out.size());

    // Pixel reads of a whole image, one rectangle and one wrapped texel.
    if (width > 0 && height > 0 && blocks.size() >= GetDecodeSourceSize(source, width, height))
    {
        std::vector<ColorRGBAf> colors(size_t(width) * size_t(height));
        GetImagePixelBlock(blocks.data(), width, height, source, 0, 0, width, height, colors.data());
        const int x = extra % width, y = (extra * 3) % height;
        GetImagePixelBlock(blocks.data(), width, height, source, x, y, width - x, height - y, colors.data());
        GetImagePixelWrapped(blocks.data(), width, height, source, false, true, x - 7, y + 9);
    }
    return 0;
}
