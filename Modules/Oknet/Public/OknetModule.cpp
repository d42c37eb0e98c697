/*
 * Holds one process-wide pointer to the current network module; it starts at a do-nothing object
 * and goes back to it on null, so callers need no null check.
 */
#include "Modules/Oknet/Public/OknetModule.h"

INetwork::~INetwork() = default;
void INetwork::NetworkUpdate() {}
void INetwork::NetworkOnApplicationQuit() {}

namespace
{
    // Answers as a stopped transport: both operations do nothing.
    class NullOknetModule : public INetwork
    {
    };

    NullOknetModule s_NullOknetModule;
    INetwork* g_OknetModule = &s_NullOknetModule;
}

INetwork& GetOknetModule()
{
    return *g_OknetModule;
}

void SetOknetModule(INetwork* module)
{
    g_OknetModule = module != nullptr ? module : &s_NullOknetModule;
}
