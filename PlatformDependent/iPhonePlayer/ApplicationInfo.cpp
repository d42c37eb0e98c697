#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/PlayerCoreServices.h"

namespace
{
    core::string* s_AbsoluteURL = nullptr;

    core::string& AbsoluteURL()
    {
        if (s_AbsoluteURL == nullptr)
            s_AbsoluteURL = LUDEX_NEW(core::string, kMemBootstrap)(kMemBootstrap);
        return *s_AbsoluteURL;
    }
}

void LudexSetAbsoluteURL(const char* url)
{
    AbsoluteURL() = url ? url : "";
}

core::string GetAbsoluteURL()
{
    return AbsoluteURL();
}

bool LudexGetCustomBackgroundBehavior()
{
    const PlayerSettingsValues* settings = GetPlayerCoreServices().GetPlayerSettings();
    return settings && settings->runInBackground;
}

void ResetApplicationInfoForTests()
{
    AbsoluteURL().clear();
}
