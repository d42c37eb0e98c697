// What a script behaviour holds of its script: the script reference with the class's script cache,
// and the cache's method array. It decides which scripts a behaviour may take, creates the managed
// instance (kept as the behaviour's cached scripting object) and reports unusable scripts.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/SerializableManagedRef.h"

class MonoBehaviour;
class MonoScript;
class Object;

class ManagedMonoBehaviourRef final : public ObjectStoredSerializableManagedRef
{
public:
    ManagedMonoBehaviourRef() = default;
    ~ManagedMonoBehaviourRef() override;

    // The host's name, "(null)" without a host or a name.
    static core::string GetHostName(const Object* host);
    // OnDisable and OnDisableINTERNAL of a script asset before unused assets go; answers whether
    // the instance is still bound.
    bool SendDisableToScriptObject(MonoBehaviour& host);
    // The behaviour's own rules for taking a script; the reference's general forms stay reachable.
    using SerializableManagedRef::RebuildInstance;
    using SerializableManagedRef::SetScript;
    using SerializableManagedRef::SetScriptFrom;
    using SerializableManagedRef::SetScriptFromClass;
    // Takes the script of that instance ID (0 for none): leaves the update managers while the
    // script changes, binds the new cache and instance, reports an unusable script, and rejoins.
    void SetScript(MonoBehaviour& host, int32_t scriptInstanceID);
    // Takes a script met while the host is produced from a file, before its data is read: binds
    // the script's cache and a new instance when the class is usable, else leaves the host as it is
    // (the read binds and reports as usual).
    void BindStoredScript(MonoBehaviour& host, MonoScript& script);
    // Takes the script of that instance ID and binds an instance that already exists (a script
    // asset made by its managed constructor) instead of making one.
    void BindExistingInstance(MonoBehaviour& host, int32_t scriptInstanceID, ScriptingObjectPtr instance);
    // The reference's rebuild for a behaviour: an existing instance is bound, else the behaviour
    // takes its script again under its own rules.
    void RebuildInstance(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existing) override;
    // Logs the missing-script warning while the world plays and no class is known.
    void ReportMissingScript(const MonoBehaviour& host) const;
    // The warning text for an unusable script type; empty for a usable one.
    core::string GetInstantiationError() const override;
    bool CanAssignScript(const MonoBehaviour& host, int32_t scriptInstanceID) const;
    // Before an instance is made for a class given directly (a script object made from code).
    static bool CanCreateInstance(const MonoScript* script, ScriptingClassPtr klass);
    // Takes the loaded script of that class; without one the host keeps no script and no instance.
    void SetScriptFromClass(MonoBehaviour& host, ScriptingClassPtr klass);
    // Takes the other reference's script: by its instance ID, else by its cache's class.
    void SetScriptFrom(MonoBehaviour& host, const ManagedMonoBehaviourRef& other);
    // Components and script assets: types 0 to 2.
    static bool IsUsableScriptType(int32_t scriptType) { return scriptType >= 0 && scriptType <= 2; }
    bool IsUsableScriptType(const Object& /*owner*/, int32_t scriptType) const override
    {
        return IsUsableScriptType(scriptType);
    }
    // Also keeps the cache's method array.
    void SetScriptCache(MonoScriptCache* cache) override;

    // The cache's method array (null without a cache); read on every message call.
    ScriptingMethodPtr GetMethod(int32_t slot) const
    {
        return m_Methods != nullptr && size_t(slot) < m_MethodCount ? m_Methods[slot] : nullptr;
    }
    bool HasMethods() const { return m_Methods != nullptr; }
    bool IsStateMachineBehaviour() const { return m_ScriptCache != nullptr && m_ScriptCache->isStateMachineBehaviour; }

private:
    const ScriptingMethodPtr* m_Methods = nullptr;
    size_t m_MethodCount = 0;
};

// True when the script's cache is of type 1 or 2 (a script asset).
bool IsScriptableObjectType(const MonoBehaviour& behaviour);
