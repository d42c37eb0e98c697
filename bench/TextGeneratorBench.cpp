// Laying out 1,000 characters of wrapped text in a dynamic font whose glyphs are already in its
// texture, against summing FreeType's own advances for the same characters: both sides in one
// benchmark, in alternating slices of 20 layouts timed with the thread's CPU clock.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchFont.h"
#include "bench/BenchMain.h"
#include "bench/BenchObjectModel.h"
#include "bench/BenchPairedSlices.h"

#include "Modules/TextRendering/TextGenerator.h"

namespace
{
    constexpr int kLayoutsPerSlice = 20;
    constexpr int kPairs = 4;

    // Repeats the 76-character sentence until there are exactly 1,000 characters: 13 full copies
    // give 988 and the last 12 are "The quick br". The trailing space keeps a break point between
    // copies.
    std::vector<uint16_t> BenchText()
    {
        const std::string words = "The quick brown fox jumps over the lazy dog while five boxing wizards jump. ";
        std::vector<uint16_t> text;
        while (text.size() < 1000)
            text.push_back(uint16_t(words[text.size() % words.size()]));
        return text;
    }

    // Both sides in alternating slices of kLayoutsPerSlice layouts of the text each.
    void TextGenerator_WrappedWarmGlyphs(benchmark::State& state)
    {
        const std::vector<uint16_t> text = BenchText();
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        // FreeType returns 0 on success, and the short circuit opens the face only once the
        // library exists.
        if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kBenchFontPath, 0, &face) != 0)
        {
            state.SkipWithError("no DejaVu Sans");
            return;
        }
        // Sizes are in 1/64 point, hence the factor 64; a width of 0 means the same as the height.
        // At 72 dpi one point is one pixel.
        FT_Set_Char_Size(face, 0, kBenchFontSize * 64, 72, 72);
        TextGenerationSettings settings;
        settings.font = BenchFont();
        // The narrow width forces wrapping, while the large height leaves ample room for the
        // lines.
        settings.extents = Vector2f(300.0f, 10000.0f);
        settings.pivot = Vector2f(0.0f, 1.0f);
        NativeTextGenerator generator;
        uint32_t error = 0;
        // An untimed first layout brings the glyphs into the font's texture, so the timed layouts
        // find them there.
        generator.Populate(text.data(), int32_t(text.size()), settings, error);
        auto layout = [&] {
            for (int i = 0; i < kLayoutsPerSlice; ++i)
            {
                generator.Populate(text.data(), int32_t(text.size()), settings, error);
                benchmark::DoNotOptimize(generator.vertices.data());
            }
        };
        // The baseline does only a glyph lookup and an advance per character, without line
        // breaking or vertices, so the ratio shows what layout adds on top.
        auto advances = [&] {
            for (int i = 0; i < kLayoutsPerSlice; ++i)
            {
                FT_Fixed sum = 0;
                for (uint16_t c : text)
                {
                    // Starts at zero so that a failed lookup adds nothing to the sum.
                    FT_Fixed advance = 0;
                    FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING, &advance);
                    sum += advance;
                }
                benchmark::DoNotOptimize(sum);
            }
        };
        RunPairedBenchmark(state, kPairs,
            {"generator_us", "freetype_us", kLayoutsPerSlice, 1e6, "text generator / FreeType advances, cpu"}, layout,
            advances);
        // Taken from the last layout; a value above 1 shows that the text really wrapped.
        state.counters["lines"] = double(generator.lines.size());
        // The face goes before the library, since closing the library also destroys the faces it
        // still owns. Both must outlive the paired run, whose advances lambda uses the face.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
}

BENCHMARK(TextGenerator_WrappedWarmGlyphs)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    StartObjectModelForBenchmarks();
    RunWarmBenchmarks(&argc, argv, {}, kBenchPairedRepetitions);
    GetMemoryManager().ThreadCleanup();
    return 0;
}
