/*
 * Keeps the installed shell pointer and falls back to a static default object while it is null.
 */
#include "PlatformDependent/iPhonePlayer/ShellServices.h"

#include <atomic>
#include <cstdlib>

namespace
{
    ShellServices s_ShellServicesDefaults;
    std::atomic<ShellServices*> s_ShellServicesInstalled{nullptr};
}

void ShellServices::Trap()
{
    std::abort();
}

ShellServices* GetShellServices()
{
    // Acquire pairs with the release store, making the installed object's earlier writes visible.
    ShellServices* installed = s_ShellServicesInstalled.load(std::memory_order_acquire);
    return installed != nullptr ? installed : &s_ShellServicesDefaults;
}

void SetShellServices(ShellServices* services)
{
    s_ShellServicesInstalled.store(services, std::memory_order_release);
}
