// What a script behaviour holds of its script: the script asset's instance ID, the class's script
// cache (retained) and the cache's method array. It decides which scripts a behaviour may take,
// creates the managed instance and reports unusable scripts.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/MonoScriptCache.h"

class MonoBehaviour;
class MonoScript;
class Object;

class ManagedMonoBehaviourRef
{
public:
    ManagedMonoBehaviourRef() = default;
    ~ManagedMonoBehaviourRef();
    ManagedMonoBehaviourRef(const ManagedMonoBehaviourRef&) = delete;
    ManagedMonoBehaviourRef& operator=(const ManagedMonoBehaviourRef&) = delete;

    // The managed instance is the host's wrapper.
    static bool IsInstanceMissing(const Object& host);
    static bool HasInstance(const Object& host) { return !IsInstanceMissing(host); }
    static ScriptingObjectPtr GetInstance(const Object& host);
    static void SetInstance(Object& host, ScriptingObjectPtr instance);

    // The host's name, "(null)" without a host or a name.
    static core::string GetHostName(const Object* host);
    // OnDisable and OnDisableINTERNAL of a script asset before unused assets go; answers whether
    // the instance is still bound.
    bool SendDisableToScriptObject(MonoBehaviour& host);
    // Detaches the instance and lets go of the cache.
    void ReleaseInstance(Object& host);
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
    // Logs the missing-script warning while the world plays and no class is known.
    void ReportMissingScript(const MonoBehaviour& host) const;
    // The warning text for an unusable script type; empty for a usable one.
    core::string GetErrorMessage() const;
    bool CanAssignScript(const MonoBehaviour& host, int32_t scriptInstanceID) const;
    // Before an instance is made for a class given directly (a script object made from code).
    static bool CanCreateInstance(const MonoScript* script, ScriptingClassPtr klass);
    // The first loaded script of the manager's list with that class, when its class may be
    // instantiated; null (with an error for a null class or an unusable script) otherwise.
    static MonoScript* FindScriptForClass(ScriptingClassPtr klass);
    // By the script's type code: -2 and codes from 0 pass; abstract and other codes are reported.
    static bool CheckClassInstantiable(const MonoScript* script, ScriptingClassPtr klass);
    // Takes the loaded script of that class; without one the host keeps no script and no instance.
    void SetScriptFromClass(MonoBehaviour& host, ScriptingClassPtr klass);
    // Takes the other reference's script: by its instance ID, else by its cache's class.
    void SetScriptFrom(MonoBehaviour& host, const ManagedMonoBehaviourRef& other);
    // The script's full class name, else the cache's namespace and class, else empty. The script
    // is looked up under the object lock, so other threads may ask.
    core::string GetScriptFullClassName() const;
    // As above without the namespace.
    core::string GetScriptClassName() const;
    // An instance method of the script class or its bases; null without an instance.
    ScriptingMethodPtr FindMethod(const Object& host, const char* name) const;
    // Calls a parameterless method of that name on the instance; false when there is none.
    // Exceptions are logged against the host.
    bool CallMethod(const Object& host, const char* name) const;
    // Invokes the method on the host's instance; false when it threw (logged) or could not run.
    static bool InvokeMethod(const Object& host, ScriptingMethodPtr method);
    static bool IsUsableScriptType(int32_t scriptType) { return scriptType >= 0 && scriptType <= 2; }
    void SetScriptCache(MonoScriptCache* cache);

    int32_t GetScriptInstanceID() const { return m_ScriptInstanceID; }
    MonoScript* GetScript() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    ScriptingClassPtr GetClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr; }
    int32_t GetScriptType() const { return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : -1; }
    // The cache's second code (the execution order it was built with), 0 without a cache.
    int32_t GetScriptFlags() const { return m_ScriptCache != nullptr ? m_ScriptCache->executionOrder : 0; }
    // The cache's method array (null without a cache); read on every message call.
    ScriptingMethodPtr GetMethod(int32_t slot) const
    {
        return m_Methods != nullptr && size_t(slot) < m_MethodCount ? m_Methods[slot] : nullptr;
    }
    bool HasMethods() const { return m_Methods != nullptr; }
    bool IsStateMachineBehaviour() const { return m_ScriptCache != nullptr && m_ScriptCache->isStateMachineBehaviour; }

private:
    core::string GetScriptNameLocked(bool withNamespace) const;

    int32_t m_ScriptInstanceID = 0;
    MonoScriptCache* m_ScriptCache = nullptr;
    const ScriptingMethodPtr* m_Methods = nullptr;
    size_t m_MethodCount = 0;
};

// True when the script's cache is of type 1 or 2 (a script asset).
bool IsScriptableObjectType(const MonoBehaviour& behaviour);
