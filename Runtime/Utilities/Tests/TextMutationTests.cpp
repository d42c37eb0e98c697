/*
 * Feeds damaged text to the parsers and formatters to show that they stay within their buffers and
 * come to an end. One test builds random strings and mostly ignores the results; the other mutates
 * the fuzz target's seeds and relies on the checks inside text_fuzz::Run, which returns null on
 * success and a description on failure. Both use fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Fuzz/TextFuzzDriver.h"
#include "Runtime/Utilities/LudexVersion.h"
#include "Runtime/Utilities/UTF8.h"
#include "Runtime/Utilities/Word.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

// Random bytes through the text parsers: outputs stay inside their buffers and nothing hangs.
TEST(TextMutationTests, RandomBytesThroughParsers)
{
    std::mt19937 rng(777);
    // Favours braces, digits, signs and separators, plus UTF-8 lead and continuation bytes, so
    // that the strings get past the first check of a parser more often than pure noise would.
    const char alphabet[] = "{}0123,:-=+/ \nAZaz\x80\xC3\xE2\xF0\xFF";
    LogCapture quiet;
    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        std::string text(rng() % 40, '\0');
        // One character in four is any byte, including null. The - 1 keeps the literal's
        // terminator out of the alphabet.
        for (char& c : text)
            c = (rng() % 4 == 0) ? char(rng()) : alphabet[rng() % (sizeof(alphabet) - 1)];

        std::vector<uint8_t> decoded(rng() % 32);
        size_t n = Base64Decode(text.data(), text.size(), decoded.data(), decoded.size());
        // With an empty output buffer the bound is what a call with a null output reports.
        ASSERT_LE(n, decoded.size() ? decoded.size() : Base64Decode(text.data(), text.size(), nullptr, 0));

        // UTF-8 never needs more UTF-16 units than it has bytes: four bytes give at most two
        // units. The extra element keeps the buffer non-empty for empty text.
        std::vector<uint16_t> units(text.size() + 1);
        size_t count = 0;
        ConvertUTF8ToUTF16(text.data(), text.size(), units.data(), &count);
        ASSERT_LE(count, text.size());

        FormatWithPlaceholders(text.c_str(), "a", "b", nullptr);
        core::Format(text, 1, "x", core::NamedArg("n", -3));
        StringToInt(text);
        ParseSimpleFloat(text.c_str());
        dynamic_array<std::string_view> parts;
        Split(text, ',', parts, rng() % 4);
        core::string s(text.c_str(), text.size());
        // The search text is empty in at least a third of the rounds, a case in which a replace
        // loop could fail to advance.
        Replace(s, text.substr(0, rng() % 3), "xy");
        LudexVersion version(text.c_str());
    }
}

// The text fuzz target's checks (round trips, shapes of results) over mutations of its seeds.
TEST(TextMutationTests, FuzzChecksHoldOnMutatedSeeds)
{
    LogCapture quiet;
    std::mt19937 random(20261217);
    for (const std::vector<uint8_t>& seed : text_fuzz::Seeds())
    {
        // The untouched seed must pass first, so that a later failure can be put down to the
        // mutation.
        ASSERT_EQ(nullptr, text_fuzz::Run(seed.data(), seed.size()));
        for (int round = 0; round < 400; ++round)
        {
            // Starts from the seed again each round, so mutations do not pile up.
            std::vector<uint8_t> bytes = seed;
            fuzz_support::Mutate(bytes, random);
            const char* failure = text_fuzz::Run(bytes.data(), bytes.size());
            ASSERT_EQ(nullptr, failure) << failure << " for " << BytesToHexString(bytes.data(), bytes.size()).c_str();
        }
    }
}
