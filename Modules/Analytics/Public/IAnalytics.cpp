/*
 * Keeps one unowned interface pointer, null at first, which callers must check.
 */
#include "Modules/Analytics/Public/IAnalytics.h"

namespace
{
    IAnalytics* s_AnalyticsInterface = nullptr;
}

IAnalytics* GetIAnalytics()
{
    return s_AnalyticsInterface;
}

void SetIAnalytics(IAnalytics* analytics)
{
    s_AnalyticsInterface = analytics;
}
