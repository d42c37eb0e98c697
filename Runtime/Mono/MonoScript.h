// The asset that names a script class (assembly, namespace, class name) and holds its execution
// order. Once rebuilt it resolves the class and takes the class's script cache.
#pragma once

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Utilities/Hash128.h"

class MonoScript : public TextAsset
{
    LUDEX_DECLARE_OBJECT(MonoScript, TextAsset)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kTransferVersion = 5
    };

    MonoScript(MemLabelId label, ObjectCreationMode mode);
    ~MonoScript() override;

    void WillDestroy() override;
    // Rebuilds unless the mode has the bit 2.
    void AwakeFromLoad(int32_t awakeMode) override;
    // Right after the script is read from a file: rebuilds.
    void AwakeFromLoadThreaded() override;
    bool ShouldIgnoreInGarbageDependencyTracking() const override { return true; }

    // Finds the class by assembly, namespace and class name and renews the cache; nothing while
    // no assembly is loaded.
    void Rebuild();
    // Lets go of the current cache and takes the class's (type -7 for a null class).
    void Renew(ScriptingClassPtr klass);
    void Init(const core::string& scriptText, const core::string& className, const core::string& namespaze,
        const core::string& assemblyName);
    // Names the class: "Outer/Inner" for a nested class, the outermost class's namespace.
    void InitFromClass(ScriptingClassPtr klass);

    ScriptingClassPtr GetClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr; }
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // -1 without a cache.
    int32_t GetScriptType() const { return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : -1; }
    virtual const core::string& GetScriptClassName() const { return m_ClassName; }
    const core::string& GetNameSpace() const { return m_Namespace; }
    const core::string& GetAssemblyName() const { return m_AssemblyName; }
    // "Namespace.Class", or the class name alone without a namespace.
    core::string GetScriptFullClassName() const;
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }

private:
    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache;
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyName;
};

// A script made at run time for a class that has none, added to the runtime script list.
MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass);
// The class's required components, after making sure the attribute caches exist.
void GetRequiredComponentsOfClass(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out);
