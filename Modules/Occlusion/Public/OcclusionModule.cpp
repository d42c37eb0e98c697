/*
 * Holds the current occlusion system as an unowned pointer that is never null, so the getter
 * dereferences it unchecked.
 */
#include "Modules/Occlusion/Public/OcclusionModule.h"

namespace
{
    IOcclusion s_NullOcclusion;
    IOcclusion* g_Occlusion = &s_NullOcclusion;
}

IOcclusion& GetOcclusionModule()
{
    return *g_Occlusion;
}

void SetOcclusionModule(IOcclusion* module)
{
    g_Occlusion = module != nullptr ? module : &s_NullOcclusion;
}
