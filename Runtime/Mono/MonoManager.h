// The scripting bridge's global manager: the build's script assemblies (loaded into the runtime
// when the manager is read), the set of all scripts, and the lookup of a class by assembly file,
// namespace and name for the whole engine.
#pragma once

#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Scripting/ScriptingManager.h"

class MonoScript;

// What the engine outside the scripting bridge asks of the loaded managed code. GetScriptingManager
// answers the loaded MonoManager, or a do-nothing manager before one is loaded: no assemblies,
// classes, scripts or script caches, manager ID 0, and it keeps nothing it is given. Not an engine
// object; nothing is destroyed through it.
class IScriptingManager
{
public:
    // False only for the do-nothing manager.
    virtual bool IsRegistered() const = 0;
    // The manager's instance ID: a new manager is a new ID (0 for the do-nothing one).
    virtual int32_t GetManagerID() const = 0;
    virtual bool IsBeingDestroyed() const = 0;

    virtual ScriptingClassPtr FindClass(const char* assembly, const char* namespaze, const char* name) const = 0;
    // Whether the assembly of that file name is listed and loaded ("mscorlib.dll" always is).
    virtual bool IsAssemblyLoaded(const char* assembly) const = 0;
    virtual int32_t FindAssemblyIndex(ScriptingImagePtr image) const = 0;
    virtual int32_t GetAssemblyCount() const = 0;
    virtual core::string GetAssemblyName(int32_t index) const = 0;
    virtual ScriptingImagePtr GetAssemblyImage(int32_t index) const = 0;
    virtual const ClassDescriptor* GetNativeTypeForClass(ScriptingClassPtr klass) const = 0;
    virtual ScriptingClassPtr GetScriptingClassOfNativeType(const ClassDescriptor* type) const = 0;
    // The loaded script of a class, and of a name (FindScriptByFullName); null when there is none.
    virtual MonoScript* FindLoadedScript(ScriptingClassPtr klass) const = 0;
    virtual MonoScript* FindLoadedScriptByName(const char* name) const = 0;

    virtual MonoScriptCache* FindScriptCache(uint64_t key) const = 0;
    virtual void RegisterScriptCache(MonoScriptCache* cache) = 0;
    virtual void ReleaseScriptCache(uint64_t key) = 0;

protected:
    ~IScriptingManager() = default;
};

// The MonoManager in the manager context, else the do-nothing manager. Never null.
IScriptingManager& GetScriptingManager();

class MonoManager : public ScriptingManager, public IScriptingManager
{
    LUDEX_DECLARE_OBJECT(MonoManager, ScriptingManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    // Flags of an assembly: bits 1 and 2 mark the assemblies that a class asked for in the first
    // assembly is also looked for in.
    enum
    {
        kAssemblySearchedFromFirst = 2 | 4
    };

    MonoManager(MemLabelId label, ObjectCreationMode mode);
    ~MonoManager() override;

    // Loads the assemblies, rebuilds the common classes and the native-type tables, tells the
    // managed side the project folder and installs the log's managed stack-trace callback.
    void AwakeFromLoad(int32_t awakeMode) override;

    bool IsRegistered() const override { return true; }
    int32_t GetManagerID() const override { return GetInstanceID(); }
    // "mscorlib.dll" is the core library. A class asked for in the first listed assembly is also
    // looked for in the later ones flagged kAssemblySearchedFromFirst.
    ScriptingClassPtr FindClass(const char* assembly, const char* namespaze, const char* name) const override;
    bool IsAssemblyLoaded(const char* assembly) const override;
    // -1 when the image is not one of the loaded assemblies.
    int32_t FindAssemblyIndex(ScriptingImagePtr image) const override;
    // No bounds check.
    ScriptingImagePtr GetAssemblyImage(int32_t index) const override { return m_AssemblyImages[size_t(index)]; }
    // Set first thing in the destructor; exception texts are then not asked of managed code.
    bool IsBeingDestroyed() const override { return m_IsBeingDestroyed; }
    MonoScript* FindLoadedScript(ScriptingClassPtr klass) const override
    {
        return FindScriptForClass(GetScripts(), klass);
    }
    MonoScript* FindLoadedScriptByName(const char* name) const override
    {
        return FindScriptByFullName(GetScripts(), name);
    }

    // The scripting manager's own, as the interface's.
    int32_t GetAssemblyCount() const override { return ScriptingManager::GetAssemblyCount(); }
    core::string GetAssemblyName(int32_t index) const override { return ScriptingManager::GetAssemblyName(index); }
    const ClassDescriptor* GetNativeTypeForClass(ScriptingClassPtr klass) const override
    {
        return ScriptingManager::GetNativeTypeForClass(klass);
    }
    ScriptingClassPtr GetScriptingClassOfNativeType(const ClassDescriptor* type) const override
    {
        return ScriptingManager::GetScriptingClassOfNativeType(type);
    }
    MonoScriptCache* FindScriptCache(uint64_t key) const override { return ScriptingManager::FindScriptCache(key); }
    void RegisterScriptCache(MonoScriptCache* cache) override { ScriptingManager::RegisterScriptCache(cache); }
    void ReleaseScriptCache(uint64_t key) override { ScriptingManager::ReleaseScriptCache(key); }

    // The assembly list of a build made in memory (names in load order, flags per name).
    void SetAssemblyList(const dynamic_array<core::string>& names, const dynamic_array<int32_t>& types);
    const dynamic_array<core::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    const dynamic_array<int32_t>& GetAssemblyTypes() const { return m_AssemblyTypes; }
    dynamic_array<int32_t>& GetScriptsForWrite() { return m_Scripts; }

    // Over a list of script instance IDs; scripts that are not loaded are skipped.
    static MonoScript* FindScriptForClass(const dynamic_array<int32_t>& scripts, ScriptingClassPtr klass);
    // "Class" matches the class name; "A.B.Class" the class name and the namespace "A.B".
    static MonoScript* FindScriptByFullName(const dynamic_array<int32_t>& scripts, const char* name);
    // Inserts the script's instance ID, keeping the list sorted, unless it is there.
    static void AddRuntimeScript(dynamic_array<int32_t>& scripts, MonoScript* script);

private:
    void LoadAssemblies();
    void RebuildListedScriptsWithoutClass();
    void SetupCommonClassesAndProjectFolder();

    core::hash_map<core::string, int32_t> m_AssemblyIndexMap;
    bool m_IsBeingDestroyed;
};

// The loaded manager itself; it must be loaded (GetScriptingManager().IsRegistered()).
MonoManager& GetMonoManager();
