// Streamed write and read of particle settings for the particle tests.
#pragma once

#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace ParticleTests
{
    template<class T>
    dynamic_array<uint8_t> WriteStreamed(T& value)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        value.Transfer(write);
        write.GetCachedWriter().CompleteWriting();
        return bytes;
    }

    template<class T>
    void ReadStreamed(T& value, const dynamic_array<uint8_t>& bytes)
    {
        MemoryCacheReader source(bytes);
        StreamedReadTransfer read(0, kMemParticles);
        read.GetCachedReader().InitRead(source, 0, bytes.size());
        value.Transfer(read);
    }

    template<class T>
    void RoundTrip(T& source, T& destination)
    {
        ReadStreamed(destination, WriteStreamed(source));
    }
}
