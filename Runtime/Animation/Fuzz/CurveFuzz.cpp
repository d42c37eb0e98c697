#include "Runtime/Animation/Fuzz/CurveFuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    volatile float sink = curve_fuzz::Run(data, size);
    (void)sink;
    return 0;
}
