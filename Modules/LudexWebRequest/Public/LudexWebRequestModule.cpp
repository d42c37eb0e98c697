/*
 * Holds one process-wide pointer that is never null: it starts at a static do-nothing object, and
 * installing null puts it back there, so callers of the getter test CreateRequest's result for
 * null and not the module itself.
 */
#include "Modules/LudexWebRequest/Public/LudexWebRequestModule.h"

namespace
{
    // Answers as an absent module: web requests are not running.
    class NullLudexWebRequestModule : public IWebRequest
    {
    public:
        IWebClientRequest* CreateRequest(const char*, int32_t, const void*, size_t, const char*,
            IWebRequestSink*) override
        {
            return nullptr;
        }
    };

    NullLudexWebRequestModule s_NullLudexWebRequestModule;
    IWebRequest* g_LudexWebRequestModule = &s_NullLudexWebRequestModule;
}

IWebRequest& GetLudexWebRequestModule()
{
    return *g_LudexWebRequestModule;
}

void SetLudexWebRequestModule(IWebRequest* module)
{
    g_LudexWebRequestModule = module != nullptr ? module : &s_NullLudexWebRequestModule;
}
