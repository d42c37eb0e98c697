/*
 * Keeps the installed back end behind a pointer that is never null: it starts at a static object
 * whose calls do nothing, and installing null returns it there.
 */
#include "Modules/LudexWebRequest/Public/WebRequestBackend.h"

namespace
{
    // Answers as an absent back end: no request is made, so none is started or released.
    class NullWebRequestBackend : public IWebRequestBackend
    {
    public:
        WebNativeRequest* CreateNativeRequest(IWebRequestEvents&, const char*, const WebRequestHeaderPair*, size_t,
            const char*) override
        {
            return nullptr;
        }
        void StartNativeRequest(WebNativeRequest*, uint64_t, uint64_t, bool) override {}
        void CancelNativeRequest(WebNativeRequest*) override {}
        void ReleaseNativeRequest(WebNativeRequest*) override {}
        bool RunOnBackendThread(void (*)(void*), void*) override { return false; }
    };

    NullWebRequestBackend s_NullWebRequestBackend;
    IWebRequestBackend* g_WebRequestBackend = &s_NullWebRequestBackend;
}

IWebRequestBackend& GetWebRequestBackend()
{
    return *g_WebRequestBackend;
}

void SetWebRequestBackend(IWebRequestBackend* backend)
{
    // The pointer is neither atomic nor locked, so an install has to happen while no other thread
    // calls the getter.
    g_WebRequestBackend = backend != nullptr ? backend : &s_NullWebRequestBackend;
}
