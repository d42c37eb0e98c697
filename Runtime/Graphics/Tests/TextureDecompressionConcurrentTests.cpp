#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Graphics/TextureDecompression.h"

namespace
{
    // Two rows of 4x4 ASTC constant-colour blocks and an 8x8 ETC2 image, decoded once.
    struct DecodeInputs
    {
        std::vector<uint8_t> astc, etc;
    };

    DecodeInputs MakeDecodeInputs()
    {
        DecodeInputs inputs;
        for (int i = 0; i < 8; ++i)
        {
            const uint16_t red = uint16_t(i * 0x2000);
            std::array<uint8_t, 16> block = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, uint8_t(red & 0xFF),
                uint8_t(red >> 8), 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
            inputs.astc.insert(inputs.astc.end(), block.begin(), block.end());
        }
        for (int i = 0; i < 4 * 8; ++i)
            inputs.etc.push_back(uint8_t(i * 53 + 11));
        return inputs;
    }

    std::vector<uint8_t> DecodeBoth(const DecodeInputs& inputs)
    {
        std::vector<uint8_t> out(16 * 8 * 4 + 8 * 8 * 4);
        DecodeCompressedImage(kTexFormatASTC_RGB_4x4, kTexFormatRGBA32, 16, 8, inputs.astc.data(), 16, 8, out.data());
        DecodeCompressedImage(kTexFormatETC2_RGB, kTexFormatRGBA32, 8, 8, inputs.etc.data(), 8, 8,
            out.data() + 16 * 8 * 4);
        return out;
    }
}

// The first ASTC decode sets up the library's context once, whichever thread comes first; decodes
// running at once give the results of a decode alone.
TEST(TextureDecompressionConcurrent, DecodesFromSeveralThreadsAgree)
{
    const DecodeInputs inputs = MakeDecodeInputs();
    std::vector<std::vector<uint8_t>> results(4);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < int(results.size()))
                std::this_thread::yield();
            for (int round = 0; round < 20; ++round)
            {
                std::vector<uint8_t> out = DecodeBoth(inputs);
                if (round == 0)
                    results[t] = out;
                else if (out != results[t])
                    results[t].clear();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    const std::vector<uint8_t> alone = DecodeBoth(inputs);
    EXPECT_EQ(0x20, alone[4 * 4]);  // texel (4, 0): the second block's red, 0x2000 of 0xFFFF
    for (const std::vector<uint8_t>& result : results)
        EXPECT_EQ(alone, result);
}
