// Runtime-private state shared by the Ostrel sources.
#pragma once

#include "Platform/Ostrel/Ostrel.h"

namespace ostrel
{
    // Corlib classes the runtime itself creates objects of; set by ostrel_api_init.
    struct WellKnown
    {
        Class* object = nullptr;
        Class* string = nullptr;
        Class* array = nullptr;
        Class* type = nullptr;
        Class* thread = nullptr;
        Class* exception = nullptr;
        Class* nullReference = nullptr;
        Class* indexOutOfRange = nullptr;
        Class* invalidCast = nullptr;
        Class* missingMethod = nullptr;
        Class* overflow = nullptr;
        Class* argumentNull = nullptr;
        Class* typeInitialization = nullptr;
        Class* outOfMemory = nullptr;
        uint32_t outOfMemoryHandle = 0xFFFFFFFFu;
    };
    extern WellKnown g_Corlib;
}
