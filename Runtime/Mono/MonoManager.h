// The scripting bridge's global manager: the build's script assemblies (loaded into the runtime
// when the manager is read), the set of all scripts, and the lookup of a class by assembly file,
// namespace and name for the whole engine.
#pragma once

#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Scripting/ScriptingManager.h"

class MonoScript;

class MonoManager : public ScriptingManager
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

    // "mscorlib.dll" is the core library. A class asked for in the first listed assembly is also
    // looked for in the later ones flagged kAssemblySearchedFromFirst.
    ScriptingClassPtr FindClass(const char* assembly, const char* namespaze, const char* name) const;
    // -1 when the image is not one of the loaded assemblies.
    int32_t FindAssemblyIndex(ScriptingImagePtr image) const;
    // No bounds check.
    ScriptingImagePtr GetAssemblyImage(int32_t index) const { return m_AssemblyImages[size_t(index)]; }
    // Set first thing in the destructor; exception texts are then not asked of managed code.
    bool IsBeingDestroyed() const { return m_IsBeingDestroyed; }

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

// GetMonoManager requires the manager to exist; GetMonoManagerPtr answers null before it does.
MonoManager& GetMonoManager();
MonoManager* GetMonoManagerPtr();
