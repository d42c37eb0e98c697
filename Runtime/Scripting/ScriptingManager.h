// What the engine knows about the loaded managed code: the common classes, the maps between native
// classes and their managed counterparts, and the list of script assemblies. MonoManager, the only
// concrete kind, loads the assemblies and drives the rebuilds.
#pragma once

#include <utility>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

struct MonoScriptCache;

class ScriptingManager : public GlobalGameManager
{
public:
    // Empties every member and claims manager slot 5.
    ScriptingManager(MemLabelId label, ObjectCreationMode mode);
    ~ScriptingManager() override;

    CommonScriptingClasses& GetCommonClasses() { return m_CommonScriptingClasses; }

    // For every native class derived from Object: its own managed counterpart or its nearest
    // base's; and the sorted map from managed class back to native class (with five pseudo-types).
    void RebuildNativeTypeToClassTable();
    // The class of that name in "LudexEngine.<module>Module.dll", searched in the engine's
    // namespaces in a fixed order; null when none has it.
    static ScriptingClassPtr FindModuleClass(const char* className, const char* moduleName);
    // The managed class stored for exactly this native class (null when none or out of range).
    ScriptingClassPtr GetScriptingClassOfNativeType(const ClassDescriptor* type) const
    {
        const uint32_t index = type->runtimeTypeIndex;
        return index < m_ScriptingClassByNativeType.size() ? m_ScriptingClassByNativeType[index] : nullptr;
    }
    const ClassDescriptor* GetNativeTypeForClass(ScriptingClassPtr klass) const;
    // A new object of the class without a constructor; null for a null class.
    ScriptingObjectPtr CreateInstance(ScriptingClassPtr klass);

    int32_t GetAssemblyCount() const { return int32_t(m_AssemblyNames.size()); }
    // The name when the assembly is loaded, else an empty string.
    core::string GetAssemblyName(int32_t index) const;

    // One script cache per managed class, under the complement of the class pointer. The registry
    // holds one reference of each cache it has.
    MonoScriptCache* FindScriptCache(uint64_t key) const;
    // Enters the cache under its key unless a cache is there already.
    void RegisterScriptCache(MonoScriptCache* cache);
    // Drops the registry's entry and its reference once it holds the last one; an unknown key is ignored.
    void ReleaseScriptCache(uint64_t key);
    size_t GetScriptCacheCount() const { return m_ScriptCaches.size(); }

    // Instance IDs of the build's scripts, sorted.
    const dynamic_array<int32_t>& GetScripts() const { return m_Scripts; }

protected:
    typedef std::pair<ScriptingClassPtr, const ClassDescriptor*> ClassAndNativeType;

    dynamic_array<int32_t> m_Scripts;
    CommonScriptingClasses m_CommonScriptingClasses;
    dynamic_array<ScriptingClassPtr> m_ScriptingClassByNativeType;
    MemLabelId m_MemLabel;
    core::hash_map<uint64_t, MonoScriptCache*> m_ScriptCaches;
    dynamic_array<ClassAndNativeType> m_NativeTypeByClass;
    dynamic_array<core::string> m_AssemblyNames;
    dynamic_array<int32_t> m_AssemblyTypes;
    dynamic_array<ScriptingImagePtr> m_AssemblyImages;
};

// The option text the runtime is started with: always empty (no managed debugger).
core::string GetDebuggerAgentOptions();
