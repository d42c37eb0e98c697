// Where the bytes of a streamed resource live: a range of a side file next to the serialized file.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"

struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path;
};
