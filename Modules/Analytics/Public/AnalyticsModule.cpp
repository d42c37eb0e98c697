/*
 * Holds the current analytics object, which starts as a do-nothing one and returns to it on null,
 * so the getter can dereference the pointer without a check.
 */
#include "Modules/Analytics/Public/AnalyticsModule.h"

namespace
{
    // Answers as an absent module: every event is dropped.
    class NullAnalyticsModule : public IAnalytics
    {
    public:
        void SendEvent(const char*, JSONWrite&) override {}
    };

    NullAnalyticsModule s_NullAnalyticsModule;
    IAnalytics* g_AnalyticsModule = &s_NullAnalyticsModule;
}

IAnalytics& GetAnalyticsModule()
{
    return *g_AnalyticsModule;
}

void SetAnalyticsModule(IAnalytics* module)
{
    g_AnalyticsModule = module != nullptr ? module : &s_NullAnalyticsModule;
}
