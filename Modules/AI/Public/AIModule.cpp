/*
 * Keeps the pointer to the navigation module from ever being null, so callers can use the getter's
 * reference without a test.
 */
#include "Modules/AI/Public/AIModule.h"

namespace
{
    // Answers as an absent module.
    class NullAIModule : public INavigation
    {
    public:
        bool IsRegistered() const override { return false; }
    };

    NullAIModule s_NullAIModule;
    INavigation* g_AIModule = &s_NullAIModule;
}

INavigation& GetAIModule()
{
    return *g_AIModule;
}

void SetAIModule(INavigation* module)
{
    g_AIModule = module != nullptr ? module : &s_NullAIModule;
}
