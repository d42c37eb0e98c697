#include <cstdarg>

#include "Modules/AI/Fuzz/NavMeshTileFuzzDriver.h"
#include "Runtime/Logging/LogAssert.h"
#include "Testing/FuzzSupport.h"

LUDEX_FUZZ_SEEDS(nav_tile_fuzz::Seeds())

namespace
{
    int QuietNavMeshFuzz(int, const char*, va_list)
    {
        return 0;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Refused tiles log on most runs; writing that out took longer than the run.
    static const bool quiet = (SetConsoleHook(&QuietNavMeshFuzz), true);
    (void)quiet;
    volatile float sink = nav_tile_fuzz::Run(data, size);
    (void)sink;
    return 0;
}
