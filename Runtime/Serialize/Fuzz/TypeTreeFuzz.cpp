#include "Runtime/Serialize/Fuzz/TypeTreeFuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    volatile size_t sink = type_tree_fuzz::Run(data, size);
    (void)sink;
    return 0;
}
