/*
 * Passes each fuzz input to nav_data_fuzz::Run, which parses, loads, searches and unloads it,
 * behind a console hook that prints nothing.
 */
#include <cstdarg>

#include "Modules/AI/Fuzz/NavMeshDataFuzzDriver.h"
#include "Runtime/Logging/LogAssert.h"
#include "Testing/FuzzSupport.h"

LUDEX_FUZZ_SEEDS(nav_data_fuzz::Seeds())

namespace
{
    int QuietNavMeshDataFuzz(int, const char*, va_list)
    {
        return 0;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Refused tiles and links log on most runs.
    static const bool quiet = (SetConsoleHook(&QuietNavMeshDataFuzz), true);
    (void)quiet;
    // A volatile store cannot be optimised away, so the result stays in use.
    volatile float sink = nav_data_fuzz::Run(data, size);
    (void)sink;
    return 0;
}
