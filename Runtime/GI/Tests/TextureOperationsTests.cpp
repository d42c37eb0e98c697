// Dilation and downsampling of the GI albedo (8-bit) and emission (half float) images.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GI/TextureOperations.h"
#include "Runtime/Graphics/Image/PixelPacking.h"
#include "Testing/LogCapture.h"

namespace
{
    using Texel8 = std::array<uint8_t, 4>;

    struct Image8
    {
        int32_t width, height;
        std::vector<Texel8> texels;
        Image8(int32_t w, int32_t h) : width(w), height(h), texels(size_t(w) * size_t(h), Texel8{0, 0, 0, 0}) {}
        Texel8& At(int32_t x, int32_t y) { return texels[size_t(y) * size_t(width) + size_t(x)]; }
        ImageReference Reference()
        {
            return ImageReference(width, height, width * 4, kTexFormatARGB32, texels[0].data());
        }
    };

    std::vector<Texel8> Run8(Image8& image, int32_t downsample, int32_t dilate, const int32_t* mask = nullptr)
    {
        std::vector<Texel8> out(size_t((image.width >> downsample) * (image.height >> downsample)));
        TextureOperations::DilateAndDownsampleRGBA8(image.Reference(), downsample, dilate, out[0].data(),
            mask != nullptr ? &mask : nullptr);
        return out;
    }

    using TexelHalf = std::array<uint16_t, 4>;
    TexelHalf Half(float r, float g, float b, float a)
    {
        return {FloatToHalf(r), FloatToHalf(g), FloatToHalf(b), FloatToHalf(a)};
    }
    std::array<float, 4> Floats(const TexelHalf& texel)
    {
        return {HalfToFloat(texel[0]), HalfToFloat(texel[1]), HalfToFloat(texel[2]), HalfToFloat(texel[3])};
    }
}

TEST(TextureOperations, DilationGrowsCoverageOneTexelAPassWithTheAlphaWeightedMean)
{
    Image8 image(5, 5);
    image.At(1, 1) = {200, 100, 50, 255};
    const std::vector<Texel8> once = Run8(image, 0, 1);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x)
        {
            const Texel8 want = x <= 2 && y <= 2 ? Texel8{200, 100, 50, 255} : Texel8{0, 0, 0, 0};
            EXPECT_EQ(want, once[size_t(y * 5 + x)]) << x << "," << y;
        }
    const std::vector<Texel8> thrice = Run8(image, 0, 3);
    EXPECT_EQ((Texel8{200, 100, 50, 255}), thrice[24]) << "a corner three texels away needs three passes";
    EXPECT_EQ((Texel8{0, 0, 0, 0}), Run8(image, 0, 2)[24]);

    // Between red (alpha 1) and blue (alpha 0.4): colours weighted by alpha, alpha the plain mean,
    // every channel truncated.
    Image8 pair(3, 1);
    pair.At(0, 0) = {255, 0, 0, 255};
    pair.At(2, 0) = {0, 0, 255, 102};
    EXPECT_EQ((Texel8{182, 0, 72, 178}), Run8(pair, 0, 1)[1]);
    pair.At(2, 0) = {0, 0, 255, 255};
    EXPECT_EQ((Texel8{127, 0, 127, 255}), Run8(pair, 0, 1)[1]);

    // With a chart mask the middle texel takes only its own chart's neighbour.
    const int32_t charts[3] = {4, 4, 9};
    EXPECT_EQ((Texel8{255, 0, 0, 255}), Run8(pair, 0, 1, charts)[1]);
    const int32_t* noArray = nullptr;
    std::vector<Texel8> unmasked(3);
    TextureOperations::DilateAndDownsampleRGBA8(pair.Reference(), 0, 1, unmasked[0].data(), &noArray);
    EXPECT_EQ((Texel8{127, 0, 127, 255}), unmasked[1]) << "a mask pointer to no array is no mask";
}

TEST(TextureOperations, CoveredImagesPassUnchangedAndDownsamplingAveragesFourTexels)
{
    // 32 x 32 texels take the scratch buffers off the stack.
    Image8 covered(32, 32);
    for (size_t i = 0; i < covered.texels.size(); ++i)
        covered.texels[i] = {uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), uint8_t(1 + i % 255)};
    EXPECT_EQ(covered.texels, Run8(covered, 0, 2));
    EXPECT_EQ(covered.texels, Run8(covered, 0, 0));

    Image8 square(2, 2);
    square.texels = {Texel8{10, 20, 30, 40}, Texel8{11, 21, 31, 41}, Texel8{12, 22, 32, 42}, Texel8{14, 24, 34, 44}};
    EXPECT_EQ(std::vector<Texel8>{(Texel8{11, 21, 31, 41})}, Run8(square, 1, 0));

    // 4 x 2 down to 2 x 1: each output texel from its own 2 x 2 block.
    Image8 wide(4, 2);
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 2; ++y)
            wide.At(x, y) = x < 2 ? Texel8{100, 0, 0, 255} : Texel8{0, 0, 200, 255};
    EXPECT_EQ((std::vector<Texel8>{Texel8{100, 0, 0, 255}, Texel8{0, 0, 200, 255}}), Run8(wide, 1, 0));

    // An odd width reads no texel past the image: the first block's mean.
    Image8 odd(3, 2);
    odd.texels.assign(6, Texel8{40, 80, 120, 200});
    EXPECT_EQ(std::vector<Texel8>{(Texel8{40, 80, 120, 200})}, Run8(odd, 1, 0));
}

TEST(TextureOperations, HalfTexelsDilateAndDownsampleInFloat)
{
    std::vector<TexelHalf> texels(4, Half(0, 0, 0, 0));
    texels[0] = Half(2.0f, 4.0f, 8.0f, 0.5f);
    texels[3] = Half(6.0f, 0.0f, 1.0f, 1.5f);
    const ImageReference image(2, 2, 16, kTexFormatRGBAHalf, reinterpret_cast<uint8_t*>(texels.data()));
    std::vector<TexelHalf> dilated(4);
    TextureOperations::DilateAndDownsampleRGBAHalf(image, 0, 1, reinterpret_cast<uint8_t*>(dilated.data()), nullptr);
    // (2, 4, 8) x 0.5 and (6, 0, 1) x 1.5 over an alpha sum of 2; alpha the mean of the two.
    EXPECT_EQ((std::array<float, 4>{5.0f, 1.0f, 2.75f, 1.0f}), Floats(dilated[1]));
    EXPECT_EQ(Floats(dilated[1]), Floats(dilated[2]));
    EXPECT_EQ(Floats(texels[3]), Floats(dilated[3]));

    TexelHalf mean;
    TextureOperations::DilateAndDownsampleRGBAHalf(image, 1, 0, reinterpret_cast<uint8_t*>(mean.data()), nullptr);
    EXPECT_EQ((std::array<float, 4>{2.0f, 1.0f, 2.25f, 0.5f}), Floats(mean)) << "the float mean, empty texels counted";
}

// Scratch blocks are reported under this module's source name when the memory runs out.
TEST(TextureOperations, ScratchThatCannotBeAllocatedIsReportedUnderItsSource)
{
#if defined(LUDEX_SANITIZED)
    GTEST_SKIP() << "a sanitizer's heap aborts on a 64 TiB request instead of refusing it";
#else
    if (void* probe = std::malloc(size_t(1) << 46))
    {
        std::free(probe);
        GTEST_SKIP() << "the system heap grants a 64 TiB request here";
    }
#endif
    LogCapture capture;
    ScopedFatalActionCounter fatal;
    uint8_t texel[8] = {};
    uint8_t output[8] = {};
    // 2^23 x 2^20 half texels: 64 TiB a scratch buffer, never read from the image.
    const ImageReference image(1 << 23, 1 << 20, 8, kTexFormatRGBAHalf, texel);
    TextureOperations::DilateAndDownsampleRGBAHalf(image, 0, 0, output, nullptr);
    const auto entries = capture.Entries();
    ASSERT_FALSE(entries.empty());
    for (const auto& entry : entries)
        EXPECT_NE(entry.message.find("in Runtime/GI/TextureOperations\n"), std::string::npos) << entry.message;
}
