// The JSON module: its transfer tables join the command system when the module initialises.
#include "Modules/JSONSerialize/JSONScriptingObject.h"
#include "Runtime/Modules/ModuleRegistry.h"

namespace
{
    bool s_JSONSerializeInstalled = false;

    void JSONSerializeModuleStatic() {}

    void InitializeJSONSerializeModule()
    {
        if (s_JSONSerializeInstalled)
            return;
        s_JSONSerializeInstalled = true;
        RegisterJSONTransferBackends();
    }

    void CleanupJSONSerializeModule()
    {
        if (!s_JSONSerializeInstalled)
            return;
        s_JSONSerializeInstalled = false;
        UnregisterJSONTransferBackends();
    }

    void RegisterModule_JSONSerialize(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&JSONSerializeModuleStatic);
        registry.initializeCallbacks.Register(&InitializeJSONSerializeModule);
        registry.cleanupCallbacks.Register(&CleanupJSONSerializeModule);
    }
    StaticModuleRegistration s_JSONSerializeModuleRegistration("JSONSerialize", &RegisterModule_JSONSerialize);
}
