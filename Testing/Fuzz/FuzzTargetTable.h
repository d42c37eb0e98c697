// The fuzz targets linked into the one fuzz program: each Fuzz/<Name>.cpp compiles with its libFuzzer
// entry points renamed after it (cmake/LudexTargets.cmake writes the table).
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzTarget
{
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
    int (*start)(int* argc, char*** argv);  // null when the target has no start-up
};

extern const FuzzTarget kFuzzTargets[];
extern const size_t kFuzzTargetCount;
