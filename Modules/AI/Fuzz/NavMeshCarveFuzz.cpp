/*
 * Passes each fuzz input to nav_carve_fuzz::Run, which aborts on a carved tile that will not load,
 * behind a console hook that prints nothing.
 */
#include <cstdarg>

#include "Modules/AI/Fuzz/NavMeshCarveFuzzDriver.h"
#include "Runtime/Logging/LogAssert.h"
#include "Testing/FuzzSupport.h"

LUDEX_FUZZ_SEEDS(nav_carve_fuzz::Seeds())

namespace
{
    int QuietNavMeshCarveFuzz(int, const char*, va_list)
    {
        return 0;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (SetConsoleHook(&QuietNavMeshCarveFuzz), true);
    (void)quiet;
    volatile int sink = nav_carve_fuzz::Run(data, size);
    (void)sink;
    return 0;
}
