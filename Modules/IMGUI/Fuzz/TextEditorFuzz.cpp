// Events of one GUI text field and its editor: key events, typed units, mouse selections, the
// clipboard and the editor's operations. The mutation test is
// TextEditorTest.MutatedEventsKeepTheEditorInItsText.
#include <cstdio>
#include <cstdlib>

#include "Modules/IMGUI/Fuzz/TextEditorFuzzDriver.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    text_editor_fuzz::Field* TextEditorFuzzStart()
    {
        fuzz_engine::StartGameScriptingWithAssemblies({"LudexEngine.dll", "LudexEngine.CoreModule.dll",
            "LudexEngine.TextRenderingModule.dll", "LudexEngine.IMGUIModule.dll"});
        static text_editor_fuzz::Field field = text_editor_fuzz::MakeField();
        return &field;
    }
    text_editor_fuzz::Field& TextEditorFuzzField()
    {
        static text_editor_fuzz::Field* field = TextEditorFuzzStart();
        return *field;
    }
}

LUDEX_FUZZ_SEEDS((TextEditorFuzzField(), text_editor_fuzz::Seeds()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* failure = text_editor_fuzz::Run(TextEditorFuzzField(), data, size))
    {
        std::fprintf(stderr, "text editor check failed: %s %s\n", failure, TextEditorFuzz::FieldBox::s_Thrown.c_str());
        std::abort();
    }
    return 0;
}
