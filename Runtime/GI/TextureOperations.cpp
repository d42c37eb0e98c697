/*
 * Fills empty texels from covered neighbours and halves images, with one set of templates serving
 * both texel layouts. Rgba8 and RgbaHalf supply the reading, storing, averaging and emptiness test
 * that Fill, Dilate and Downsample are written against. DilateAndDownsample copies the image into
 * the first of two zeroed scratch buffers, lets the dilation passes swap the two, then shrinks the
 * latest result in place and copies it to output. Dilation has to come first, because the chart
 * mask is indexed at full resolution.
 */
#include "Runtime/GI/TextureOperations.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image/PixelPacking.h"

namespace TextureOperations
{
    namespace
    {
        constexpr size_t kStackScratchBytes = 2000;
        const char* const kScratchSource = "Runtime/GI/TextureOperations";

        // The 3 x 3 neighbourhood of a texel, the texel included, clipped at the image border.
        int32_t Neighbourhood(int32_t x, int32_t y, int32_t width, int32_t height, int32_t rowLength, int32_t* offsets)
        {
            // Offsets are in texels relative to (x, y), and the array needs room for nine. An
            // inner texel gets 9, an edge 6, a corner 4: with a row length of 5, texel (0, 0)
            // gives 0, 1, 5 and 6.
            int32_t count = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    if (x + dx >= 0 && x + dx < width && y + dy >= 0 && y + dy < height)
                        offsets[count++] = dy * rowLength + dx;
            return count;
        }

        // The 8-bit layout: channels are read as 0 to 1 floats, and alpha in byte 3 decides
        // whether a texel is covered.
        struct Rgba8
        {
            static constexpr size_t kBytes = 4;
            static bool IsEmpty(const uint8_t* texel) { return texel[3] == 0; }
            static float Channel(const uint8_t* texel, int c) { return float(texel[c]) / 255.0f; }
            static void Store(uint8_t* texel, const float* values)
            {
                // Truncated toward zero, as the sums are never negative.
                for (int c = 0; c < 4; ++c)
                    texel[c] = uint8_t(std::min(values[c] * 255.0f, 255.0f));
            }
            static void Average(const uint8_t* const (&texels)[4], uint8_t* out)
            {
                // The bytes are summed as int, so four times 255 does not overflow. The shift
                // rounds down: 10, 11, 12 and 14 sum to 47 and give 11.
                for (int c = 0; c < 4; ++c)
                    out[c] = uint8_t((texels[0][c] + texels[1][c] + texels[2][c] + texels[3][c]) >> 2);
            }
        };

        // The half float layout: two bytes a channel, neither scaled nor clamped, so emission
        // above 1 keeps its value.
        struct RgbaHalf
        {
            static constexpr size_t kBytes = 8;
            static uint16_t Half(const uint8_t* texel, int c)
            {
                uint16_t half;
                // Copied bytewise, as a uint8_t pointer promises no alignment for a uint16_t read.
                std::memcpy(&half, texel + 2 * c, 2);
                return half;
            }
            // Compared as a float, so that a negative zero alpha counts as empty too.
            static bool IsEmpty(const uint8_t* texel) { return HalfToFloat(Half(texel, 3)) == 0.0f; }
            static float Channel(const uint8_t* texel, int c) { return HalfToFloat(Half(texel, c)); }
            static void Store(uint8_t* texel, const float* values)
            {
                for (int c = 0; c < 4; ++c)
                {
                    const uint16_t half = FloatToHalf(values[c]);
                    std::memcpy(texel + 2 * c, &half, 2);
                }
            }
            static void Average(const uint8_t* const (&texels)[4], uint8_t* out)
            {
                // A plain mean, not weighted by alpha: empty texels pull the result down. Alphas
                // 0.5, 0, 0 and 1.5 give 0.5.
                float values[4];
                for (int c = 0; c < 4; ++c)
                    values[c] = (Channel(texels[0], c) + Channel(texels[1], c) + Channel(texels[2], c) +
                                    Channel(texels[3], c)) *
                        0.25f;
                Store(out, values);
            }
        };

        // Colours are weighted by alpha, while the new alpha is the plain mean over the covered
        // neighbours. Opaque red beside blue of alpha 0.4 sums to alpha 1.4: red 1 / 1.4, blue 0.4
        // / 1.4, alpha 1.4 / 2, stored in 8 bits as 182, 72 and 178.
        template<class Format>
        void Fill(const uint8_t* source, uint8_t* destination, const int32_t* offsets, int32_t count,
            const int32_t* maskEntry)
        {
            float alpha = 0.0f, colour[3] = {}, covered = 0.0f;
            for (int32_t i = 0; i < count; ++i)
            {
                // maskEntry points at the texel's own entry, so the same offsets index the mask
                // and the image, and both must share one row length.
                if (maskEntry != nullptr && maskEntry[offsets[i]] != *maskEntry)
                    continue;
                const uint8_t* neighbour = source + ptrdiff_t(offsets[i]) * ptrdiff_t(Format::kBytes);
                if (Format::IsEmpty(neighbour))
                    continue;
                const float a = Format::Channel(neighbour, 3);
                alpha += a;
                for (int c = 0; c < 3; ++c)
                    colour[c] += a * Format::Channel(neighbour, c);
                covered += 1.0f;
            }
            // With no covered neighbour there is nothing to divide by, and the destination keeps
            // its content.
            if (!(covered > 0.5f))
                return;
            const float values[4] = {colour[0] / alpha, colour[1] / alpha, colour[2] / alpha, alpha / covered};
            Format::Store(destination, values);
        }

        // Reads only source and writes only destination, so a texel filled in this pass cannot
        // feed its neighbours until the next one. That limits growth to one texel a pass.
        template<class Format>
        void Dilate(uint8_t*& source, uint8_t*& destination, int32_t width, int32_t height, int32_t rowLength,
            const int32_t* chartMask)
        {
            int32_t offsets[9];
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                {
                    const size_t index = size_t(y) * size_t(rowLength) + size_t(x);
                    const uint8_t* from = source + index * Format::kBytes;
                    uint8_t* to = destination + index * Format::kBytes;
                    if (!Format::IsEmpty(from))
                    {
                        std::memcpy(to, from, Format::kBytes);
                        continue;
                    }
                    const int32_t count = Neighbourhood(x, y, width, height, rowLength, offsets);
                    // The offsets include the texel itself, which does no harm: it is empty here,
                    // and Fill skips empty texels.
                    Fill<Format>(from, to, offsets, count, chartMask != nullptr ? chartMask + index : nullptr);
                }
            // Leaves the newest image in source, ready for another pass or for the downsampling.
            std::swap(source, destination);
        }

        template<class Format>
        void Downsample(uint8_t* buffer, int32_t width, int32_t height, int32_t rowLength)
        {
            // The result is packed at half the row length, so a following step must be given
            // rowLength / 2, as DilateAndDownsample does.
            const int32_t outWidth = (width + 1) / 2, outHeight = (height + 1) / 2, outRow = rowLength / 2;
            for (int32_t y = 0; y < outHeight; ++y)
                for (int32_t x = 0; x < outWidth; ++x)
                {
                    // Reads stay inside the image for sizes outside the contract too.
                    const int32_t x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
                    const int32_t y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
                    const uint8_t* texels[4] = {buffer + (size_t(y0) * rowLength + x0) * Format::kBytes,
                        buffer + (size_t(y0) * rowLength + x1) * Format::kBytes,
                        buffer + (size_t(y1) * rowLength + x0) * Format::kBytes,
                        buffer + (size_t(y1) * rowLength + x1) * Format::kBytes};
                    // Averaged into a local first, because the output may be one of the four
                    // inputs: block (0, 0) writes over texel 0. Later writes land on texels
                    // already consumed; in a 4 x 2 image the second block goes to texel 1, which
                    // the first block has read.
                    uint8_t result[Format::kBytes];
                    Format::Average(texels, result);
                    std::memcpy(buffer + (size_t(y) * outRow + x) * Format::kBytes, result, Format::kBytes);
                }
        }

        // Scratch memory from the stack below 2,000 bytes, else from the temporary label.
        struct Scratch
        {
            explicit Scratch(size_t bytes) : size(bytes)
            {
                // A 22 x 22 image of 8-bit texels needs 1,936 bytes and stays on the stack; 32 x
                // 32 needs 4,096 and is allocated. data is null when the allocation fails, which
                // the user has to check.
                data = bytes < kStackScratchBytes
                    ? stack
                    : static_cast<uint8_t*>(
                          MallocInternal(bytes, 16, kMemTempAlloc, kAllocateOptionNone, kScratchSource, __LINE__));
                // Dilation does not write texels that stay empty, so the destination must start
                // out as empty texels rather than leftover memory.
                if (data != nullptr)
                    std::memset(data, 0, bytes);
            }
            ~Scratch()
            {
                if (data != stack)
                    LUDEX_FREE(kMemTempAlloc, data);
            }
            // data may point into the object's own stack array, so a copy would refer to the wrong
            // object's memory.
            Scratch(const Scratch&) = delete;
            Scratch& operator=(const Scratch&) = delete;

            alignas(16) uint8_t stack[kStackScratchBytes];
            uint8_t* data;
            size_t size;
        };

        template<class Format>
        void DilateAndDownsample(const ImageReference& image, int32_t downsampleCount, int32_t dilateCount,
            uint8_t* output, const int32_t* const* chartMask)
        {
            int32_t width = image.width, height = image.height, rowLength = image.width;
            if (width <= 0 || height <= 0 || image.image == nullptr || output == nullptr)
                return;
            const size_t bytes = size_t(width) * size_t(height) * Format::kBytes;
            Scratch first(bytes), second(bytes);
            if (first.data == nullptr || second.data == nullptr)
                return;
            const size_t rowBytes = size_t(width) * Format::kBytes;
            // Goes row by row through GetRow, so padding in the image's rows is dropped and the
            // scratch copy is tightly packed, with rowLength equal to the width.
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(first.data + size_t(y) * rowBytes, image.GetRow(y), rowBytes);
            const int32_t* mask = chartMask != nullptr ? *chartMask : nullptr;
            uint8_t* source = first.data;
            uint8_t* destination = second.data;
            for (int32_t i = 0; i < dilateCount; ++i)
                Dilate<Format>(source, destination, width, height, rowLength, mask);
            // A side of 1 halves to 0, which ends the loop; the check below then leaves output
            // untouched.
            for (int32_t i = 0; i < downsampleCount && width > 0 && height > 0; ++i)
            {
                Downsample<Format>(source, width, height, rowLength);
                width /= 2;
                height /= 2;
                rowLength /= 2;
            }
            if (width > 0 && height > 0)
                std::memcpy(output, source, size_t(width) * size_t(height) * Format::kBytes);
        }
    }

    void DilateAndDownsampleRGBA8(const ImageReference& image, int32_t downsampleCount, int32_t dilateCount,
        uint8_t* output, const int32_t* const* chartMask)
    {
        DilateAndDownsample<Rgba8>(image, downsampleCount, dilateCount, output, chartMask);
    }

    void DilateAndDownsampleRGBAHalf(const ImageReference& image, int32_t downsampleCount, int32_t dilateCount,
        uint8_t* output, const int32_t* const* chartMask)
    {
        DilateAndDownsample<RgbaHalf>(image, downsampleCount, dilateCount, output, chartMask);
    }

    // The caller owns both buffers here. Texels without a covered neighbour are not written, so
    // whatever destination held at those places shows in the result.
    void DilateRGBA8(uint8_t*& source, uint8_t*& destination, int32_t width, int32_t height, int32_t rowLength,
        const int32_t* chartMask)
    {
        Dilate<Rgba8>(source, destination, width, height, rowLength, chartMask);
    }

    void DilateRGBAHalf(uint8_t*& source, uint8_t*& destination, int32_t width, int32_t height, int32_t rowLength,
        const int32_t* chartMask)
    {
        Dilate<RgbaHalf>(source, destination, width, height, rowLength, chartMask);
    }

    void DownsampleRGBA8(uint8_t* buffer, int32_t width, int32_t height, int32_t rowLength)
    {
        Downsample<Rgba8>(buffer, width, height, rowLength);
    }

    void DownsampleRGBAHalf(uint8_t* buffer, int32_t width, int32_t height, int32_t rowLength)
    {
        Downsample<RgbaHalf>(buffer, width, height, rowLength);
    }

    void FillTexelRGBA8(const uint8_t* source, uint8_t* destination, const int32_t* offsets, int32_t count)
    {
        Fill<Rgba8>(source, destination, offsets, count, nullptr);
    }

    // A null maskEntry turns the chart test off, making this the same as FillTexelRGBA8.
    void FillTexelRGBA8Masked(const uint8_t* source, uint8_t* destination, const int32_t* offsets, int32_t count,
        const int32_t* maskEntry)
    {
        Fill<Rgba8>(source, destination, offsets, count, maskEntry);
    }

    void FillTexelRGBAHalf(const uint8_t* source, uint8_t* destination, const int32_t* offsets, int32_t count)
    {
        Fill<RgbaHalf>(source, destination, offsets, count, nullptr);
    }

    void FillTexelRGBAHalfMasked(const uint8_t* source, uint8_t* destination, const int32_t* offsets, int32_t count,
        const int32_t* maskEntry)
    {
        Fill<RgbaHalf>(source, destination, offsets, count, maskEntry);
    }
}
