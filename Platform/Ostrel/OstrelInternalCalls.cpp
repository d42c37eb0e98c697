// Internal calls: native functions registered by name and resolved by managed code.
#include <cstring>
#include <mutex>
#include <string>

#include "Platform/Ostrel/OstrelInternal.h"

using namespace ostrel;

// ---- internal calls -----------------------------------------------------------------------------------

void ostrel_api_add_internal_call(const char* name, const void* function)
{
    Runtime& r = R();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    r.internalCalls[name] = function;
}

const void* ostrel_aot_resolve_icall(const char* name)
{
    Runtime& r = R();
    {
        std::lock_guard<std::recursive_mutex> guard(r.lock);
        auto it = r.internalCalls.find(name);
        if (it == r.internalCalls.end())
        {
            const char* paren = std::strchr(name, '(');
            if (paren != nullptr)
                it = r.internalCalls.find(std::string(name, paren));
        }
        if (it != r.internalCalls.end())
            return it->second;
    }
    Throw(NewException(g_Corlib.missingMethod, name), nullptr, 0);
}
