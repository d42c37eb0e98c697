/*
 * Runs randomly mutated inputs through two fuzz drivers, one for text layout and one for stored
 * fonts. A driver returns null on success and a failure text otherwise. Both tests first run the
 * unchanged seeds, then mutated copies of them in turn.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Modules/TextRendering/Fuzz/FontStreamFuzzDriver.h"
#include "Modules/TextRendering/Fuzz/TextLayoutFuzzDriver.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

// Mutated settings and markup through the parser and the generator, on a static and a dynamic font.
TEST(TextLayoutMutationTests, MutatedTextKeepsWholeFiniteLayouts)
{
    TextRenderingTests::EnsureStarted();
    LogCapture quiet;
    // A fixed seed repeats the same inputs on each run, so the iteration number is enough to find
    // a failing one again.
    std::mt19937 random(9011);
    const std::vector<std::vector<uint8_t>> seeds = text_layout_fuzz::Seeds();
    for (const std::vector<uint8_t>& seed : seeds)
        ASSERT_STREQ(nullptr, text_layout_fuzz::Run(seed.data(), seed.size()));
    for (int iteration = 0; iteration < 1500; ++iteration)
    {
        std::vector<uint8_t> bytes = seeds[size_t(iteration) % seeds.size()];
        // The bound is drawn anew on each pass, giving one to four mutations. Moving it out of the
        // loop would change every later input.
        for (int m = 0; m < 1 + int(random() % 4); ++m)
            fuzz_support::Mutate(bytes, random);
        const char* failure = text_layout_fuzz::Run(bytes.data(), bytes.size());
        ASSERT_STREQ(nullptr, failure) << " at iteration " << iteration;
    }
}

// Mutated stored fonts, static and dynamic, read, woken and laid out.
TEST(TextLayoutMutationTests, MutatedStoredFontsLoadAndLayOut)
{
    TextRenderingTests::EnsureStarted();
    LogCapture quiet;
    std::mt19937 random(9013);
    const std::vector<std::vector<uint8_t>> seeds = font_stream_fuzz::Seeds();
    // A seed that fails unmutated would make the mutated results meaningless.
    for (const std::vector<uint8_t>& seed : seeds)
        ASSERT_STREQ(nullptr, font_stream_fuzz::Run(seed.data(), seed.size()));
    for (int iteration = 0; iteration < 100; ++iteration)
    {
        std::vector<uint8_t> bytes = seeds[size_t(iteration) % seeds.size()];
        for (int m = 0; m < 1 + int(random() % 4); ++m)
            fuzz_support::Mutate(bytes, random);
        ASSERT_STREQ(nullptr, font_stream_fuzz::Run(bytes.data(), bytes.size())) << "at iteration " << iteration;
    }
}
