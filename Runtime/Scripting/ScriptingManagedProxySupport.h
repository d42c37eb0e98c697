// The proxies of managed types that native code addresses directly, and the process-wide registry
// that resolves them after every load of the managed assemblies and drops them before unloading.
#pragma once

#include <cstdint>

#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

// A field of a proxy's type cached by name: its byte offset in a managed object (-1 while
// unresolved) and its handle.
struct ScriptingFieldAccessor
{
    int32_t offset;
    const char* name;  // the accessor's own name
    const char* fieldName;
    ScriptingFieldPtr field;
};

// One managed type, looked up silently at every load. While resolved, a strong handle keeps an
// empty array of the type alive.
struct ScriptingClassProxy
{
    const char* assembly;
    const char* namespaze;
    const char* typePath;  // nested types as "Outer/Inner"
    ScriptingClassPtr klass;
    ScriptingGCHandle arrayHolder;
    ScriptingFieldAccessor* accessors;
    int32_t accessorCount;

    // Presets the unresolved state (class null, no handle, accessors at -1).
    void Preset();
    void Init();
    void Cleanup();
};

class ScriptingProxyRegistry
{
public:
    typedef void (*Function)();
    struct Entry
    {
        const char* name;
        Function init;
        Function cleanup;
    };

    // Null before the registry's start-up node ran and after its clean-up.
    static ScriptingProxyRegistry* Get();
    static void Add(ScriptingProxyRegistry* registry, const char* name, Function init, Function cleanup);
    // In registration order, skipping null functions; entries appended meanwhile run in the same pass.
    static void InitAll(ScriptingProxyRegistry* registry);
    static void CleanupAll(ScriptingProxyRegistry* registry);

    const dynamic_array<Entry>& GetEntries() const { return m_Entries; }

    // The registry's own start-up and clean-up (a node of order -1).
    static void Create();
    static void Destroy();

    explicit ScriptingProxyRegistry(MemLabelId label) : m_Entries(label) {}

private:
    dynamic_array<Entry> m_Entries;
};
