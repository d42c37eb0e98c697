// Seeded random and mutated byte strings through the managed string conversions.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Runtime/ScriptingBackend/Fuzz/ScriptingStringFuzzDriver.h"

// Passes each seed, then 300 mutated copies of it, to scripting_string_fuzz::Run and stops at the
// first input it rejects. A single generator with a fixed seed drives all the edits, so a failing
// run can be repeated with the same build. The last checks call IsWellFormedUTF8 directly, so a
// checker that accepted everything would fail here.
TEST(ScriptingStringMutation, ArbitraryBytesConvertToWellFormedUTF8)
{
    const std::string seeds[] = {
        "plain",
        "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9D\x84\x9E",
        std::string("\xED\xA0\x80\xED\xB0\x80", 6),
        std::string("\x00\xD8\x41\x00\x00\xDC", 6),
        "\xF4\x90\x80\x80",
        "\xC0\xAF",
    };
    std::mt19937 random(12345);
    for (const std::string& seed : seeds)
    {
        ASSERT_TRUE(scripting_string_fuzz::Run(reinterpret_cast<const uint8_t*>(seed.data()), seed.size())) << seed;
        for (int round = 0; round < 300; ++round)
        {
            // Each round starts again from the seed, so edits do not pile up beyond four.
            std::string mutated = seed;
            int edits = 1 + int(random() % 4);
            for (int e = 0; e < edits; ++e)
            {
                switch (random() % 3)
                {
                    case 0:
                        // An empty string has no byte to replace, and its size would be a zero
                        // divisor.
                        if (!mutated.empty())
                            mutated[random() % mutated.size()] = char(random());
                        break;
                    case 1:
                        // The + 1 allows an insert at the end and keeps the divisor above zero for
                        // an empty string.
                        mutated.insert(mutated.begin() + long(random() % (mutated.size() + 1)), char(random()));
                        break;
                    default:
                        if (!mutated.empty())
                            mutated.erase(mutated.begin() + long(random() % mutated.size()));
                        break;
                }
            }
            ASSERT_TRUE(scripting_string_fuzz::Run(reinterpret_cast<const uint8_t*>(mutated.data()), mutated.size()));
        }
    }
    // The driver's own check rejects what it must.
    EXPECT_FALSE(scripting_string_fuzz::IsWellFormedUTF8("\xED\xA0\x80", 3));
    EXPECT_FALSE(scripting_string_fuzz::IsWellFormedUTF8("\xC0\xAF", 2));
    EXPECT_FALSE(scripting_string_fuzz::IsWellFormedUTF8("\xE2\x82", 2));
    EXPECT_TRUE(scripting_string_fuzz::IsWellFormedUTF8("\xF0\x9D\x84\x9E", 4));
}
