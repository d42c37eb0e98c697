/*
 * Passes fuzz inputs to the blob walk and supplies packed seeds; rejected blobs are normal.
 */
#include "Modules/Animation/Fuzz/BlobFuzzDriver.h"
#include "Testing/FuzzSupport.h"

LUDEX_FUZZ_SEEDS(blob_fuzz::Seeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    volatile float sink = blob_fuzz::Run(data, size);
    (void)sink;
    return 0;
}
