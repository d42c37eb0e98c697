/*
 * Answers the dependency check at once from static state, so the callback has run before the call
 * returns, and makes the default instance on demand; ResetKit returns all of it to the starting
 * values.
 */
#include "Game/Scripts/Kits/AnalyticsKit.h"

namespace Game
{
    void AnalyticsApp::CheckAndFixDependenciesAsync(IntCallback* completed)
    {
        ChecksAsked = WrapAdd(ChecksAsked, 1);
        // Without a callback the check is still counted.
        if (completed != nullptr)
            completed->Invoke(NextStatus);
    }

    AnalyticsApp* AnalyticsApp::get_DefaultInstance()
    {
        if (s_Default.Get() == nullptr)
            s_Default = ostrel::New<AnalyticsApp>();
        return s_Default;
    }

    void AnalyticsApp::ResetKit()
    {
        s_Default = nullptr;
        NextStatus = 0;
        ChecksAsked = 0;
    }
}

// clang-format off
OSTREL_CLASS(Game::AnalyticsApp, System::Object)
{
    OSTREL_FIELD(s_Default, Private)
    OSTREL_FIELDS(NextStatus, ChecksAsked)
    OSTREL_METHODS(CheckAndFixDependenciesAsync, get_DefaultInstance, IsStarted, ResetKit)
}
