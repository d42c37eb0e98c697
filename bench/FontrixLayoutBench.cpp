// Laying out 10,000 characters of tagged, wrapped text with the text-mesh package (element resolution,
// layout, glyph quads and decorations), against the text generator laying out the same characters
// without tags, both with their glyphs already in their atlases: both sides in one benchmark, in
// alternating slices of one layout timed with the thread's CPU clock.
#include <string>
#include <vector>

#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/Fontrix/Tests/FontrixLayoutTestSupport.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "bench/BenchFont.h"
#include "bench/BenchMain.h"
#include "bench/BenchPairedSlices.h"
#include "bench/BenchScripting.h"

namespace
{
    constexpr size_t kCharacters = 10000;
    constexpr int kPairs = 4;
    const char* const kWords[] = {"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog", "while",
        "five", "boxing", "wizards", "jump."};

    // The plain words, and the same words with every third one inside a tag pair.
    void BenchTexts(std::u16string& plain, std::u16string& tagged)
    {
        const char* const opening[] = {"<b>", "<color=#FF8040>", "<u>", "<i>", "<mark=#3060FF80>", "<s>"};
        const char* const closing[] = {"</b>", "</color>", "</u>", "</i>", "</mark>", "</s>"};
        for (size_t w = 0; plain.size() < kCharacters; ++w)
        {
            std::string word = kWords[w % 14];
            word += ' ';
            word.resize(std::min(word.size(), kCharacters - plain.size()));
            plain.append(word.begin(), word.end());
            const bool inTag = w % 3 == 0;
            const std::string before = inTag ? opening[(w / 3) % 6] : "", after = inTag ? closing[(w / 3) % 6] : "";
            tagged.append(before.begin(), before.end());
            tagged.append(word.begin(), word.end());
            tagged.append(after.begin(), after.end());
        }
    }

    struct FontrixBench
    {
        FontrixFuzz::LayoutText* text = nullptr;
        ostrel::Array<Fontrix::FNX_InputChar>* buffer = nullptr;
    };

    FontrixBench* StartFontrix()
    {
        static FontrixBench bench;
        static bool started = false;
        if (started)
            return bench.text != nullptr ? &bench : nullptr;
        started = true;
        if (StartScriptingForBenchmarks(
                {"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.UIModule.dll",
                    "LudexEngine.TextRenderingModule.dll", "LudexEngine.TextCoreModule.dll", "LudexEngine.UI.dll",
                    "Fontrix.dll"},
                true) == nullptr)
            return nullptr;
        Fontrix::FNX_FontAsset* font = FontrixFuzz::DejaVuAsset("DejaVuSans.ttf",
            U"ThequickbrownfoxjumpsoverthelazydogwhilefiveboxingwizardsTWj. _\u2026", 512);
        if (font == nullptr)
            return nullptr;
        // The package settings a player ships with (here with their defaults), so that nothing is looked up
        // in the resources on every character.
        Fontrix::FNX_Settings::SetInstance(
            LudexEngine::ScriptableObject::CreateInstanceFromType<Fontrix::FNX_Settings>());
        bench.text = ostrel::New<FontrixFuzz::LayoutText>();
        ostrel_api_gchandle_new(reinterpret_cast<ostrel::Object*>(bench.text), false);
        FontrixFuzz::UseFont(bench.text, font);
        bench.text->m_fontSize = float(kBenchFontSize);
        bench.text->m_alignment = 257;
        bench.text->m_marginWidth = 300.0f;
        bench.text->m_wordWrap = true;
        bench.text->m_kerning = true;
        std::u16string plain, tagged;
        BenchTexts(plain, tagged);
        bench.buffer = FontrixFuzz::InputBuffer(tagged);
        ostrel_api_gchandle_new(reinterpret_cast<ostrel::Object*>(bench.buffer), false);
        bench.text->m_inputBuffer = bench.buffer;
        return &bench;
    }

    // Both sides in alternating slices of one layout of the whole text each.
    void Fontrix_LayOutTaggedText(benchmark::State& state)
    {
        FontrixBench* bench = StartFontrix();
        if (bench == nullptr)
        {
            state.SkipWithError("the managed runtime or the font asset did not start");
            return;
        }
        FontrixFuzz::LayoutText* text = bench->text;
        std::u16string plain, tagged;
        BenchTexts(plain, tagged);
        const std::vector<uint16_t> units(plain.begin(), plain.end());
        TextGenerationSettings settings;
        settings.font = BenchFont();
        settings.extents = Vector2f(300.0f, 100000.0f);
        settings.pivot = Vector2f(0.0f, 1.0f);
        NativeTextGenerator generator;
        uint32_t error = 0;
        auto fontrix = [&] {
            text->ResolveTextElements(bench->buffer, true);
            text->m_autoSizeAttempts = 0;
            text->GenerateTextMesh();
            benchmark::DoNotOptimize(text->m_textInfo->characterCount);
        };
        auto generate = [&] {
            generator.Populate(units.data(), int32_t(units.size()), settings, error);
            benchmark::DoNotOptimize(generator.vertices.data());
        };
        // One build of each first: the buffers reach their size, as in a text that is rebuilt.
        fontrix();
        generate();
        RunPairedBenchmark(state, kPairs,
            {"tagged_ms", "plain_ms", 1, 1e3, "tagged text mesh / plain text generator, cpu"}, fontrix, generate);
        state.counters["characters"] = double(text->m_textInfo->characterCount);
        state.counters["lines"] = double(text->m_textInfo->lineCount);
        state.counters["plain_lines"] = double(generator.lines.size());
    }
}

BENCHMARK(Fontrix_LayOutTaggedText)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The object model starts with the managed runtime, before the benchmark.
    StartFontrix();
    RunWarmBenchmarks(&argc, argv, {}, kBenchPairedRepetitions);
    GetMemoryManager().ThreadCleanup();
    return 0;
}
