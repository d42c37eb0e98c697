#include "Runtime/Animation/Fuzz/CurveFuzzDriver.h"
#include "Runtime/Math/Random/rand.h"

#include <gtest/gtest.h>

// Random and bit-flipped byte strings through curves, polynomial forms, gradients and colour parsing.
TEST(CurveMutation, ArbitraryKeysModesAndTimes)
{
    Rand r(2024);
    std::vector<uint8_t> seed(400);
    // A sane start: three ordered keys, clamp modes, then ordinary floats.
    for (size_t i = 0; i < seed.size(); i += 4)
    {
        const float v = static_cast<float>(i % 37) / 17.0f;
        memcpy(&seed[i], &v, 4);
    }
    seed[0] = 3;
    seed[1] = 2;
    seed[2] = 2;
    for (int round = 0; round < 3000; ++round)
    {
        std::vector<uint8_t> bytes = seed;
        const int flips = 1 + static_cast<int>(r.Get() % 24);
        for (int f = 0; f < flips; ++f)
            bytes[r.Get() % bytes.size()] = static_cast<uint8_t>(r.Get());
        if (round % 5 == 0)
        {
            for (uint8_t& b : bytes)
                b = static_cast<uint8_t>(r.Get());
        }
        bytes.resize(r.Get() % (bytes.size() + 1));
        curve_fuzz::Run(bytes.data(), bytes.size());
    }
    SUCCEED();
}
