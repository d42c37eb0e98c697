// The JSON module: its transfer tables join the command system and its object answers the module's
// interface while the module is initialised.
#include "Modules/JSONSerialize/Public/JSONSerializeModule.h"
#include "Modules/JSONSerialize/JSONScriptingObject.h"
#include "Modules/JSONSerialize/JSONUtility.h"
#include "Runtime/Modules/ModuleRegistry.h"

namespace
{
    // Holds no state of its own and forwards to the free functions in JsonSerialize, so one shared
    // instance is enough.
    class JSONSerializeModule : public IJSONSerialize
    {
    public:
        core::string ToJson(ScriptingObjectPtr object, bool prettyPrint) override
        {
            return JsonSerialize::ToJson(object, prettyPrint);
        }
        ScriptingObjectPtr FromJson(const core::string& json, ScriptingObjectPtr objectToOverwrite,
            ScriptingClassPtr klass, ScriptingExceptionPtr* exception) override
        {
            return JsonSerialize::FromJson(json, objectToOverwrite, klass, exception);
        }
    };

    // SetJSONSerializeModule receives a pointer to this static object, so nobody has to delete it.
    JSONSerializeModule s_JSONSerializeModule;
    bool s_JSONSerializeInstalled = false;

    void JSONSerializeModuleStatic() {}

    // The transfer tables are registered before the interface is published, so whoever obtains the
    // interface finds them in place. A repeated call returns at the flag.
    void InitializeJSONSerializeModule()
    {
        if (s_JSONSerializeInstalled)
            return;
        s_JSONSerializeInstalled = true;
        RegisterJSONTransferBackends();
        SetJSONSerializeModule(&s_JSONSerializeModule);
    }

    // Undoes the initialisation in reverse: the interface is withdrawn first, then the backends
    // behind it go.
    void CleanupJSONSerializeModule()
    {
        if (!s_JSONSerializeInstalled)
            return;
        s_JSONSerializeInstalled = false;
        SetJSONSerializeModule(nullptr);
        UnregisterJSONTransferBackends();
    }

    void RegisterModule_JSONSerialize(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&JSONSerializeModuleStatic);
        registry.initializeCallbacks.Register(&InitializeJSONSerializeModule);
        registry.cleanupCallbacks.Register(&CleanupJSONSerializeModule);
    }
    // A namespace-scope static whose constructor passes on the module's name and register function
    // during static initialisation, so nothing else in this code calls
    // RegisterModule_JSONSerialize.
    StaticModuleRegistration s_JSONSerializeModuleRegistration("JSONSerialize", &RegisterModule_JSONSerialize);
}
