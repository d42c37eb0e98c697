// Arbitrary text through the rich-text tag parser of one text component, with its switches (orthographic,
// page mode, own style, measuring, tag effects). A recognised tag ends at its '>' and nothing leaves its
// buffer or stack. The mutation test is FontrixTagTest.ArbitraryTagsKeepToTheBuffers.
#include <cstddef>
#include <cstdint>

// The quiet text is declared to the runtime by the input target, in the same program.
#define FONTRIX_FUZZ_TEXT_DECLARED_ELSEWHERE
#include "Managed/Fontrix/Tests/FontrixTagValueFuzzInput.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    // The engine behind the component: tags load resources and write log lines.
    bool FontrixTagFuzzStart()
    {
        fuzz_engine::StartGameScriptingWithAssemblies({"LudexEngine.dll", "LudexEngine.CoreModule.dll",
            "LudexEngine.TextRenderingModule.dll", "LudexEngine.TextCoreModule.dll", "Fontrix.dll"});
        return true;
    }
    bool FontrixTagFuzzStarted()
    {
        static const bool started = FontrixTagFuzzStart();
        return started;
    }
    fuzz_support::Seeds FontrixTagFuzzSeeds()
    {
        return FontrixTagFuzzStarted() ? FontrixFuzz::TagFuzzSeeds() : fuzz_support::Seeds();
    }
}

LUDEX_FUZZ_SEEDS(FontrixTagFuzzSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!FontrixTagFuzzStarted())
        return 0;
    static ostrel::Ref<FontrixFuzz::QuietText> text = ostrel::New<FontrixFuzz::QuietText>();
    try
    {
        if (!FontrixFuzz::RunTagFuzz(text, data, size))
            __builtin_trap();
    }
    catch (const ostrel::ManagedException&)
    {
        __builtin_trap();  // markup never fails loudly
    }
    return 0;
}
