/*
 * Wraps dlopen and dlsym so that a null path, library or name gives null without reaching the
 * loader.
 */
#include "Runtime/Player/Plugins.h"

#include <dlfcn.h>

#include "Runtime/Logging/LogAssert.h"

void* LoadPluginLibrary(const char* path, bool logErrors)
{
    if (!path)
        return nullptr;
    void* library = dlopen(path, RTLD_NOW);
    if (!library && logErrors)
    {
        // dlerror clears its message when read, so it is called once and kept; the result may be
        // null.
        const char* error = dlerror();
        constexpr int kOpenFailedLogLine = 306;
        LUDEX_LOG_AT(kLogModeScriptingWarning, "Runtime/Misc/Plugins", kOpenFailedLogLine,
            "Plugins: Couldn't open %s, error: %s", path, error ? error : "");
    }
    return library;
}

void* FindPluginSymbol(void* library, const char* name)
{
    return library && name ? dlsym(library, name) : nullptr;
}

void IssuePluginRenderEvent(int32_t) {}

int32_t GetRenderEventPluginCount()
{
    return 0;
}
