#include "Runtime/Modules/ModuleRegistry.h"

namespace
{
    bool s_TextCoreInitialized = false;

    void TextCoreModuleStatic() {}
    void InitializeTextCoreModule()
    {
        s_TextCoreInitialized = true;
    }
    void CleanupTextCoreModule()
    {
        s_TextCoreInitialized = false;
    }

    void RegisterTextCoreModule(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&TextCoreModuleStatic);
        registry.initializeCallbacks.Register(&InitializeTextCoreModule);
        registry.cleanupCallbacks.Register(&CleanupTextCoreModule);
    }
    StaticModuleRegistration s_TextCoreModuleRegistration("TextCore", &RegisterTextCoreModule);
}
