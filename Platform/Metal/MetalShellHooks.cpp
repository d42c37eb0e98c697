/*
 * Keeps a single copy of the hook table; its pointers start out null.
 */
#include "Platform/Metal/MetalShellHooks.h"

namespace
{
    MetalShellHooks s_MetalShellHooks;
}

void SetMetalShellHooks(const MetalShellHooks& hooks)
{
    s_MetalShellHooks = hooks;
}

const MetalShellHooks& GetMetalShellHooks()
{
    return s_MetalShellHooks;
}
