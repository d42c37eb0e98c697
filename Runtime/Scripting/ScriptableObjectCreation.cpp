/*
 * Gives managed data objects their native host, a MonoBehaviour, from either end. When the managed
 * instance exists first, a host is made and bound to it; when only a type is known, the host gets
 * its script first and then supplies the instance. Both paths share the script lookup and the host
 * creation.
 */
#include "Runtime/Scripting/ScriptableObjectCreation.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ManagedMonoBehaviourRef.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"

namespace Scripting
{
    namespace
    {
        const char* const kScriptableObjectCreationSource = "Runtime/Scripting/Scripting";

        // The loaded script of the class, made at run time when there is none.
        MonoScript* ScriptableObjectScriptForClass(ScriptingClassPtr klass)
        {
            MonoScript* script = GetScriptingManager().FindLoadedScript(klass);
            return script != nullptr ? script : CreateMonoScriptForClass(klass);
        }

        MonoBehaviour* NewScriptableObjectHost()
        {
            return static_cast<MonoBehaviour*>(Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0,
                kMemBaseObject, kCreateObjectDefault));
        }
    }

    Object* CreateScriptableObjectFromManaged(ScriptingObjectPtr managed)
    {
        if (managed == nullptr)
            return nullptr;
        // A native pointer marks an object that already has its host, so a repeated call returns
        // the same host without a second warning or binding.
        if (void* existing = ScriptingObjectGetNativePtr(managed))
            return static_cast<Object*>(existing);
        ScriptingClassPtr klass = ScriptingApi::ObjectClass(managed);
        const char* nameSpace = ScriptingApi::ClassNamespace(klass);
        const char* className = ScriptingApi::ClassName(klass);
        // Namespace Game and class Item are reported as Game.Item; with a null or empty namespace
        // the prefix and the dot both drop out, leaving Item.
        const bool qualified = nameSpace != nullptr && *nameSpace != '\0';
        LogFormattedWithMode(kLogModeScriptingWarning, kScriptableObjectCreationSource, __LINE__, 0,
            "%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
            qualified ? nameSpace : "", qualified ? "." : "", className, className);
        MonoScript* script = ScriptableObjectScriptForClass(klass);
        MonoBehaviour* host = NewScriptableObjectHost();
        // Binding comes before the reset and awake so that these find the managed instance in
        // place. Without a script the binding gets instance ID 0.
        host->GetManagedReference().BindExistingInstance(*host, script != nullptr ? script->GetInstanceID() : 0,
            managed);
        ResetAndAwakeFromLoad(*host, true);
        return host;
    }

    ScriptingObjectPtr CreateScriptableObjectWithType(ScriptingObjectPtr typeObject, bool applyDefaults)
    {
        ScriptingClassPtr klass = typeObject != nullptr ? ScriptingApi::ClassFromTypeObject(typeObject) : nullptr;
        if (klass == nullptr)
            return nullptr;
        MonoScript* script = ScriptableObjectScriptForClass(klass);
        // Tested before the host is made, so a refused class leaves no native object behind.
        if (!ManagedMonoBehaviourRef::CanCreateInstance(script, klass))
            return nullptr;
        MonoBehaviour* host = NewScriptableObjectHost();
        host->SetScript(script);
        if (applyDefaults)
            ResetAndAwakeFromLoad(*host, true);
        return host->GetInstance();
    }
}
