// Stored font assets from arbitrary bytes: their fields read in the streamed form, then woken (converting
// the older layout), their lookups built and characters searched. A damaged asset is refused with a managed
// exception that carries a message. The mutation test is FontrixFontAssetTest.DamagedStoredAssetsAreReadOrRefused.
#include <cstddef>
#include <cstdint>

#include "Managed/Fontrix/Tests/FontrixFontAssetFuzzInput.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Mono/MonoManager.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    bool FontrixFontAssetFuzzStart()
    {
        fuzz_engine::StartGameScripting();
        InitializeModules();
        auto* manager = static_cast<MonoManager*>(
            Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        dynamic_array<core::string> names(kMemTempAlloc);
        dynamic_array<int32_t> types(kMemTempAlloc);
        for (const char* assembly : {"LudexEngine.dll", "LudexEngine.CoreModule.dll",
                 "LudexEngine.TextRenderingModule.dll", "LudexEngine.TextCoreModule.dll", "Fontrix.dll"})
        {
            types.push_back(names.empty() ? 0 : MonoManager::kAssemblySearchedFromFirst);
            names.push_back(core::string(assembly));
        }
        manager->SetAssemblyList(names, types);
        manager->AwakeFromLoad(0);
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
