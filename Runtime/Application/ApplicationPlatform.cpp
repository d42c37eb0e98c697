/*
 * Holds the process-wide platform pointer, which is not owned here, and answers with a built-in
 * default object while it is null.
 */
#include "Runtime/Application/ApplicationPlatform.h"

namespace
{
    ApplicationPlatform s_ApplicationPlatformDefaults;
    ApplicationPlatform* s_ApplicationPlatformInstalled = nullptr;
}

ApplicationPlatform& GetApplicationPlatform()
{
    return s_ApplicationPlatformInstalled != nullptr ? *s_ApplicationPlatformInstalled : s_ApplicationPlatformDefaults;
}

void SetApplicationPlatform(ApplicationPlatform* platform)
{
    s_ApplicationPlatformInstalled = platform;
}
