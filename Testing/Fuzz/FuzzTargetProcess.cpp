// Linked into every fuzz target: a fatal entry aborts, which libFuzzer catches and keeps the input
// for (a trap it does not catch).
#include "Runtime/Logging/LogAssert.h"

namespace
{
    struct AbortOnFatal
    {
        AbortOnFatal() { SetDefaultFatalActionAborts(true); }
    };
    const AbortOnFatal s_AbortOnFatal;
}
