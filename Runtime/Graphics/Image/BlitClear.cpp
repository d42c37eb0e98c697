// Filling integer-format images with one colour under a channel mask.
#include <cstring>

#include "Runtime/Graphics/Image/BlitOperations.h"
#include "Runtime/Logging/LogAssert.h"

namespace BlitOperations
{
    namespace
    {
        // The colour byte at bit position 'position' of the colour word, moved so that its top bit meets the
        // top bit of the mask.
        uint32_t PlaceChannel(uint32_t color, int position, uint32_t mask)
        {
            // A channel the format lacks adds nothing, and __builtin_clz is undefined for 0.
            if (mask == 0)
                return 0;
            // The mask's top bit is 31 - clz and the byte's is position + 7; the shift is their
            // difference. For mask 0x07E0 and position 8 it is 24 - 21 - 8 = -5, so a byte of 0x80
            // (0x8000 in the word) lands at 0x0400.
            const int shift = 24 - __builtin_clz(mask) - position;
            const uint32_t byte = color & (0xFFu << position);
            return (shift >= 0 ? byte << shift : byte >> -shift) & mask;
        }

        template<int kBytes>
        void FillRow(uint8_t* row, int32_t width, uint32_t value, uint32_t writeMask)
        {
            for (int32_t i = 0; i < width; ++i, row += kBytes)
            {
                uint32_t pixel = 0;
                // Copying bytes allows three-byte pixels and unaligned rows.
                std::memcpy(&pixel, row, kBytes);
                // Bits outside writeMask keep what the image held, so colour can be cleared
                // without touching alpha and the other way round.
                pixel = (value & writeMask) | (pixel & ~writeMask);
                std::memcpy(row, &pixel, kBytes);
            }
        }
    }

    void Clear(const ImageReference& image, const uint8_t* color, int32_t channels)
    {
        if (IsFloatingPointFormat(image.format))
        {
            LUDEX_LOG_AT(kLogModeError, "External/AugurnSDK/BlitOperations/BlitterClear", 202,
                "Clearing float images not supported in player");
            return;
        }
        const BlitFormatDescriptor* descriptor = GetBlitFormatDescriptor(image.format);
        if (descriptor == nullptr || color == nullptr || image.width <= 0 || image.height <= 0 ||
            image.image == nullptr)
            return;
        const uint32_t writeMask =
            ((channels & kClearColor) ? descriptor->redMask | descriptor->greenMask | descriptor->blueMask : 0) |
            ((channels & kClearAlpha) ? descriptor->alphaMask : 0);
        // All four colour bytes are read whatever channels selects, so the caller has to supply
        // four, in the order red, green, blue, alpha.
        const uint32_t word = uint32_t(color[0]) | uint32_t(color[1]) << 8 | uint32_t(color[2]) << 16 |
            uint32_t(color[3]) << 24;
        // Every channel is placed here; writeMask alone decides which of them reach the image.
        const uint32_t value = PlaceChannel(word, 0, descriptor->redMask) |
            PlaceChannel(word, 8, descriptor->greenMask) | PlaceChannel(word, 16, descriptor->blueMask) |
            PlaceChannel(word, 24, descriptor->alphaMask);
        void (*fill)(uint8_t*, int32_t, uint32_t, uint32_t) = nullptr;
        switch (descriptor->bytesPerPixel)
        {
            case 1: fill = &FillRow<1>; break;
            case 2: fill = &FillRow<2>; break;
            case 3: fill = &FillRow<3>; break;
            case 4: fill = &FillRow<4>; break;
            // A pixel size outside 1 to 4 bytes does not fit the 32-bit value, and the image is
            // left unchanged.
            default: return;
        }
        for (int32_t y = 0; y < image.height; ++y)
            fill(image.GetRow(y), image.width, value, writeMask);
    }
}
