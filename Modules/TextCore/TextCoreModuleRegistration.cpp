/*
 * Hands the module registry an empty class list and three callbacks through a namespace-scope
 * registration object under the name "TextCore"; the static callback does nothing, and the
 * initialize and cleanup callbacks only set and clear one flag.
 */
#include "Runtime/Modules/ModuleRegistry.h"

namespace
{
    bool s_TextCoreInitialized = false;
    // The module has no native classes of its own: an empty list.
    const void* const kTextCoreClassList[] = {nullptr};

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
        registry.classLists.push_back(kTextCoreClassList);
        registry.staticCallbacks.Register(&TextCoreModuleStatic);
        registry.initializeCallbacks.Register(&InitializeTextCoreModule);
        registry.cleanupCallbacks.Register(&CleanupTextCoreModule);
    }
    StaticModuleRegistration s_TextCoreModuleRegistration("TextCore", &RegisterTextCoreModule);
}
