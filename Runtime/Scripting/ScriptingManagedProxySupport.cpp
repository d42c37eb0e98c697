/*
 * Resolves managed types and their fields from names to cached handles, and keeps the list of
 * functions that do this for the proxies. A start-up node creates the registry ahead of the order
 * 0 nodes, which can then add their entries; InitAll and CleanupAll later run through that list. A
 * proxy starts with Preset and then alternates between Init and Cleanup.
 */
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"

#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    ScriptingProxyRegistry* s_Registry = nullptr;

    void CreateRegistry(void*)
    {
        ScriptingProxyRegistry::Create();
    }
    void DestroyRegistry(void*)
    {
        ScriptingProxyRegistry::Destroy();
    }

    // Before every proxy's registration (order 0).
    RegisterRuntimeInitializeAndCleanup s_RegistryNode(&CreateRegistry, &DestroyRegistry, -1);
}

// Overwrites the handle without releasing it, so it is meant for a proxy that holds none; on a
// resolved proxy the strong handle would be lost.
void ScriptingClassProxy::Preset()
{
    klass = nullptr;
    arrayHolder.m_Handle = ScriptingGCHandle::kNoHandle;
    arrayHolder.m_Weakness = GCHANDLE_INVALID;
    arrayHolder.m_Object = nullptr;
    for (int32_t i = 0; i < accessorCount; ++i)
    {
        accessors[i].offset = -1;
        accessors[i].field = nullptr;
    }
}

void ScriptingClassProxy::Init()
{
    klass = Scripting::FindClass(assembly, namespaze, typePath);
    // A type that is not found takes no handle and leaves the accessors as Preset or Cleanup left
    // them.
    if (klass == nullptr)
        return;
    arrayHolder.AcquireStrong(ScriptingApi::NewArray(klass, int32_t(sizeof(void*)), 0));
    for (int32_t i = 0; i < accessorCount; ++i)
    {
        ScriptingFieldAccessor& accessor = accessors[i];
        accessor.field = ScriptingApi::ClassFindField(klass, accessor.fieldName);
        // A missing field is not an error here: its offset is -1, which must be tested before the
        // offset is used.
        accessor.offset = accessor.field != nullptr ? ScriptingApi::FieldOffset(accessor.field) : -1;
    }
}

void ScriptingClassProxy::Cleanup()
{
    klass = nullptr;
    arrayHolder.Release();
    for (int32_t i = 0; i < accessorCount; ++i)
    {
        accessors[i].field = nullptr;
        accessors[i].offset = -1;
    }
}

ScriptingProxyRegistry* ScriptingProxyRegistry::Get()
{
    return s_Registry;
}

void ScriptingProxyRegistry::Create()
{
    // A second call keeps the existing registry and its entries.
    if (s_Registry != nullptr)
        return;
    void* memory = LUDEX_MALLOC(kMemScriptingNativeRuntime, sizeof(ScriptingProxyRegistry));
    ScriptingProxyRegistry* registry = new (memory) ScriptingProxyRegistry(kMemDynamicArray);
    registry->m_Entries.reserve(128);
    s_Registry = registry;
}

void ScriptingProxyRegistry::Destroy()
{
    ScriptingProxyRegistry* registry = s_Registry;
    if (registry == nullptr)
        return;
    // Cleared first, so that Get already returns null while the entries are torn down. The object
    // was built by placement new in LUDEX_MALLOC memory, hence the explicit destructor and the
    // free under the same label.
    s_Registry = nullptr;
    registry->~ScriptingProxyRegistry();
    LUDEX_FREE(kMemScriptingNativeRuntime, registry);
}

void ScriptingProxyRegistry::Add(ScriptingProxyRegistry* registry, const char* name, Function init, Function cleanup)
{
    if (registry == nullptr)
        return;
    registry->m_Entries.push_back(Entry{name, init, cleanup});
}

void ScriptingProxyRegistry::InitAll(ScriptingProxyRegistry* registry)
{
    if (registry == nullptr)
        return;
    // Indexed: an init function may append entries.
    for (size_t i = 0; i < registry->m_Entries.size(); ++i)
        if (Function init = registry->m_Entries[i].init)
            init();
}

void ScriptingProxyRegistry::CleanupAll(ScriptingProxyRegistry* registry)
{
    if (registry == nullptr)
        return;
    // Runs in the same order as InitAll, not in reverse: an entry's clean-up finds the earlier
    // entries already cleaned up.
    for (size_t i = 0; i < registry->m_Entries.size(); ++i)
        if (Function cleanup = registry->m_Entries[i].cleanup)
            cleanup();
}
