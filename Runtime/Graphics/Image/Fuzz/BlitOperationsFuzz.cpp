// Arbitrary image descriptions and pixels through the blit entry points. Every view is built by the
// checked view builder over a buffer of exactly the bytes given, so a read or write outside it is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Image/BlitOperations.h"
#include "Testing/FuzzSupport.h"

namespace
{
    const int32_t kFuzzFormats[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 62, 63, 1000,
        1001, 1002, 0, 10, 99};
    const size_t kFuzzFormatCount = sizeof(kFuzzFormats) / sizeof(kFuzzFormats[0]);

    // Header: operation, mode, source format, width, height, pitch slack, destination format, width, height,
    // pitch slack, x, y, destination size; the rest is the source pixels.
    std::vector<uint8_t> Seed(uint8_t op, uint8_t mode, uint8_t from, uint8_t to, uint8_t width, uint8_t height)
    {
        std::vector<uint8_t> bytes = {op, mode, from, width, height, 1, to, uint8_t(width / 2 + 1), uint8_t(height + 1),
            0, 0x80, 0x81, 0xFF};
        for (int i = 0; i < width * height * 16 + 16; ++i)
            bytes.push_back(uint8_t(i * 37));
        return bytes;
    }

    fuzz_support::Seeds BlitSeeds()
    {
        return {Seed(0, 2, 11, 4, 6, 5), Seed(0, 1, 4, 6, 7, 3), Seed(1, 0, 16, 22, 4, 4), Seed(2, 0, 3, 24, 5, 2),
            Seed(4, 0, 0, 6, 3, 3), Seed(0, 2, 15, 17, 3, 4)};
    }
}

LUDEX_FUZZ_SEEDS(BlitSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 13)
        return 0;
    const int op = data[0] % 6;
    const int32_t mode = data[1] % 4;
    const int32_t sourceFormat = kFuzzFormats[data[2] % kFuzzFormatCount];
    const int32_t sourceWidth = int32_t(data[3] % 40) - 1, sourceHeight = int32_t(data[4] % 40) - 1;
    const int32_t sourcePitch = sourceWidth * GetBytesPerPixelOfTextureFormat(sourceFormat) + int32_t(data[5] % 8) - 1;
    const int32_t destinationFormat = kFuzzFormats[data[6] % kFuzzFormatCount];
    const int32_t destinationWidth = int32_t(data[7] % 40) - 1, destinationHeight = int32_t(data[8] % 40) - 1;
    const int32_t destinationPitch = destinationWidth * GetBytesPerPixelOfTextureFormat(destinationFormat) +
        int32_t(data[9] % 8) - 1;
    const int32_t x = int32_t(data[10]) - 128, y = int32_t(data[11]) - 128;
    // The destination buffer holds the bytes its view needs, or fewer, which the builder must refuse.
    const int64_t destinationNeeded = destinationHeight > 0
        ? int64_t(destinationPitch) * (destinationHeight - 1) + destinationPitch
        : 0;
    const size_t destinationSize = size_t(
        std::max<int64_t>(0, destinationNeeded - (data[12] < 0xF0 ? 0 : data[12] & 15)));

    std::vector<uint8_t> source(data + 13, data + size);
    std::vector<uint8_t> destination(destinationSize, 0x5A);
    const ImageReference from = BlitOperations::CheckedImageView(sourceWidth, sourceHeight, sourcePitch, sourceFormat,
        source.data(), source.size());
    const ImageReference to = BlitOperations::CheckedImageView(destinationWidth, destinationHeight, destinationPitch,
        destinationFormat, destination.data(), destination.size());
    const uint8_t color[4] = {data[10], data[11], data[12], data[5]};
    switch (op)
    {
        case 0: BlitOperations::Blit(from, to, mode); break;
        case 1: BlitOperations::BlitFlipped(from, to, mode); break;
        case 2: BlitOperations::BlitAt(from, to, x, y); break;
        case 3: BlitOperations::BlitAtFlipped(from, to, x, y); break;
        case 4: BlitOperations::Clear(to, color, data[1] & 3); break;
        default: BlitOperations::FlipVertical(to); break;
    }
    return 0;
}
