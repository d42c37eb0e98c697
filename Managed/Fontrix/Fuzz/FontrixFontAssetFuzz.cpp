// Stored font assets from arbitrary bytes: their fields read in the streamed form, then woken (converting
// the older layout), their lookups built and characters searched. A damaged asset is refused with a managed
// exception that carries a message. The mutation test is FontrixFontAssetTest.DamagedStoredAssetsAreReadOrRefused.
#include <cstddef>
#include <cstdint>

#include "Managed/Fontrix/Tests/FontrixFontAssetFuzzInput.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    bool FontrixFontAssetFuzzStart()
    {
        fuzz_engine::StartGameScriptingWithAssemblies({"LudexEngine.dll", "LudexEngine.CoreModule.dll",
            "LudexEngine.TextRenderingModule.dll", "LudexEngine.TextCoreModule.dll", "Fontrix.dll"});
        return true;
    }

    bool FontrixFontAssetFuzzStarted()
    {
        static const bool started = FontrixFontAssetFuzzStart();
        return started;
    }

    fuzz_support::Seeds FontrixFontAssetFuzzSeeds()
    {
        return FontrixFontAssetFuzzStarted() ? FontrixFuzz::FontAssetSeeds() : fuzz_support::Seeds();
    }
}

LUDEX_FUZZ_SEEDS(FontrixFontAssetFuzzSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a material the older layout is converted by asking for it.
    if (FontrixFontAssetFuzzStarted() && !FontrixFuzz::RunFontAssetFuzz(data, size, nullptr))
        __builtin_trap();
    return 0;
}
