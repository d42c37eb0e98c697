// Internal calls: native functions registered by name and resolved by managed code.
#include <cstring>
#include <mutex>
#include <string>

#include "Platform/Ostrel/OstrelDeclare.h"
#include "Platform/Ostrel/OstrelInternal.h"

using namespace ostrel;

// ---- internal calls -----------------------------------------------------------------------------------

namespace
{
    // Set once a site has cached a function: until then a rebinding has no site to visit.
    bool g_AnySiteResolved = false;

    // The function bound to the name, or to the name without its parameter list; null when neither
    // is bound (a name bound to null is unbound). The caller holds the runtime's lock.
    const void* FindInternalCall(Runtime& r, const char* name)
    {
        auto it = r.internalCalls.find(name);
        if (it != r.internalCalls.end() && it->second != nullptr)
            return it->second;
        const char* paren = std::strchr(name, '(');
        if (paren == nullptr)
            return nullptr;
        it = r.internalCalls.find(std::string(name, paren));
        return it != r.internalCalls.end() ? it->second : nullptr;
    }
}

void ostrel_api_add_internal_call(const char* name, const void* function)
{
    Runtime& r = R();
    const auto guard = LockReachably(r.lock);
    const void*& bound = r.internalCalls[name];
    if (bound == function)
        return;
    bound = function;
    // Sites that called the old function (or one found without the parameter list) resolve again:
    // a site that kept the replaced function would go on calling what its registrant withdrew (a
    // stand-in, or code that is gone), so a cached slot is emptied only here, never otherwise.
    if (g_AnySiteResolved)
        ICallSite::ForgetResolved(name);
}

const void* ostrel_aot_resolve_icall(const char* name)
{
    Runtime& r = R();
    {
        const auto guard = LockReachably(r.lock);
        if (const void* function = FindInternalCall(r, name))
            return function;
    }
    Throw(NewException(g_Corlib.missingMethod, name), nullptr, 0);
}

namespace ostrel
{
    const void* ICallSite::ResolveAndCache()
    {
        Runtime& r = R();
        {
            // Stored under the lock, so a rebinding in between cannot leave the old function cached.
            const auto guard = LockReachably(r.lock);
            if (const void* function = FindInternalCall(r, m_Name))
            {
                m_Function.store(function, std::memory_order_release);
                g_AnySiteResolved = true;
                return function;
            }
        }
        Throw(NewException(g_Corlib.missingMethod, m_Name), nullptr, 0);
    }

    void ICallSite::ForgetResolved(const char* name)
    {
        const size_t length = std::strlen(name);
        const bool bare = std::strchr(name, '(') == nullptr;
        for (const ICallSite* site = First(); site != nullptr; site = site->Next())
        {
            const bool same = std::strcmp(site->m_Name, name) == 0;
            const bool throughBareName = bare && std::strncmp(site->m_Name, name, length) == 0 &&
                site->m_Name[length] == '(';
            if (same || throughBareName)
                site->m_Function.store(nullptr, std::memory_order_release);
        }
    }
}
