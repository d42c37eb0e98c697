// The entry points through which the engine reads asset data from a stream a script handed it: each
// checks its arguments and writes the stream's answer through the result address it is given.
#pragma once

#include "Managed/Corlib/CorlibIO.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine
{
    struct ManagedStreamHelpers : System::Object
    {
        // Stores the number of bytes read (32-bit).
        static void ManagedStreamRead(ostrel::Array<uint8_t>* buffer, int32_t offset, int32_t count,
            System::IO::Stream* stream, System::IntPtr returnValueAddress);
        // Stores the new position (64-bit).
        static void ManagedStreamSeek(int64_t offset, uint32_t origin, System::IO::Stream* stream,
            System::IntPtr returnValueAddress);
        // Stores the stream's length (64-bit).
        static void ManagedStreamLength(System::IO::Stream* stream, System::IntPtr returnValueAddress);
    };
}
