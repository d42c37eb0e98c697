/*
 * Keeps a table from function names to native addresses for compiled jobs. On construction the
 * service hooks into the scripting layer's internal call registration, so names and addresses
 * reported there pass through PassInternalCallToSporan into RegisterFunction, and FindFunction
 * reads them back. A separate shared table is created and destroyed by runtime init and cleanup
 * callbacks and emptied before a domain unload.
 */
#include "Runtime/Sporan/SporanCompilerService.h"

#include <xxhash.h>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Jobs/JobContext.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    constexpr uint32_t kSporanNameHashSeed = 0x8F37154B;

    RuntimeStatic<SporanCompilerService, true> s_SporanCompilerService(kMemManager, 16, "Managers",
        "SporanCompilerService");

    void PassInternalCallToSporan(const char* name, const void* function)
    {
        // The hook is a plain function without an object, so it looks the service up on each call;
        // while there is no instance the registration is dropped.
        if (SporanCompilerService* service = static_cast<SporanCompilerService*>(s_SporanCompilerService.GetInstance()))
            service->RegisterFunction(name, function);
    }

    // A process-wide table beside the service; nothing fills it, and it is emptied with the job
    // system's managed handles.
    struct SporanSharedTable
    {
        ReadWriteSpinLock lock;
        core::hash_map<core::string, const void*, SporanCompilerService::NameHash> entries;
    };
    SporanSharedTable* s_SporanSharedTable = nullptr;

    void ClearSporanSharedTable()
    {
        if (s_SporanSharedTable == nullptr)
            return;
        // The write lock keeps other users of the lock out while the entries go; the table itself
        // stays usable.
        s_SporanSharedTable->lock.WriteLock();
        s_SporanSharedTable->entries.clear();
        s_SporanSharedTable->lock.WriteUnlock();
    }

    void CreateSporanSharedTable(void*)
    {
        // An existing table is kept, so running this again does not leak one.
        if (s_SporanSharedTable == nullptr)
            s_SporanSharedTable = new SporanSharedTable();
        GlobalCallbacks::Get().beforeDomainUnload.Register(&ClearSporanSharedTable);
    }
    void DestroySporanSharedTable(void*)
    {
        // Unregistered before the delete, so the unload callback cannot reach a table that is
        // being freed.
        GlobalCallbacks::Get().beforeDomainUnload.Unregister(&ClearSporanSharedTable);
        delete s_SporanSharedTable;
        s_SporanSharedTable = nullptr;
    }
    RegisterRuntimeInitializeAndCleanup s_SporanSharedTableRegistration(&CreateSporanSharedTable,
        &DestroySporanSharedTable, 0);
}

size_t SporanCompilerService::NameHash::operator()(const core::string& name) const
{
    // Hashes the bytes by length; the 32-bit result is widened to size_t.
    return XXH32(name.c_str(), name.size(), kSporanNameHashSeed);
}

SporanCompilerService::SporanCompilerService()
{
    ScriptingApi::AddInternalCallHook(&PassInternalCallToSporan);
    RegisterFunction("sporan_abort", reinterpret_cast<const void*>(&CompiledJobAbort));
}

SporanCompilerService::~SporanCompilerService()
{
    // Must be a reference: the erase has to change the scripting layer's own list, or it would go
    // on calling the hook after the service is gone.
    InternalCallHookList& hooks = ScriptingApi::GetInternalCallHookList();
    for (size_t i = 0; i < hooks.size(); ++i)
    {
        if (hooks[i] == &PassInternalCallToSporan)
        {
            hooks.erase(hooks.begin() + i);
            // The constructor adds one hook, so one is removed. Stopping here also avoids going on
            // with an index that the erase has shifted.
            break;
        }
    }
}

void SporanCompilerService::RegisterFunction(const char* name, const void* function)
{
    if (name == nullptr)
        return;
    // The name is copied into the key, so the caller's string need not outlive the call.
    // Registering a name again replaces its address.
    m_Functions[core::string(name)] = function;
}

const void* SporanCompilerService::FindFunction(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // Uses find, so looking up an unknown name adds no entry. Null can mean a null name, an
    // unknown one, or one registered with a null address.
    auto it = m_Functions.find(core::string(name));
    return it != m_Functions.end() ? it->second : nullptr;
}

SporanCompilerService* GetSporanCompilerService()
{
    return s_SporanCompilerService.Get();
}
