/*
 * Holds the current TLS module behind a pointer that is never null.
 */
#include "Modules/TLS/Public/TLSModule.h"

namespace
{
    ITLS s_NullTLS;
    ITLS* g_TLS = &s_NullTLS;
}

ITLS& GetTLSModule()
{
    return *g_TLS;
}

void SetTLSModule(ITLS* module)
{
    g_TLS = module != nullptr ? module : &s_NullTLS;
}
