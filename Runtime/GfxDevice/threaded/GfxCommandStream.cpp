/*
 * Publishes a side's own progress before the base class handles a full or empty ring, and writes
 * the payloads of variable length, texts and data blocks.
 */
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

bool GfxCommandStream::HandleReadOverflow(uint32_t& start, uint32_t& end)
{
    // The writer may be waiting for room that this side consumed but has not given back yet.
    if (GetMode() == kModeThreaded)
        ReadReleaseData();
    return ThreadedStreamBuffer::HandleReadOverflow(start, end);
}

bool GfxCommandStream::HandleWriteOverflow(uint32_t& start, uint32_t& end)
{
    // The reader may be waiting for commands that were written but not published yet.
    if (GetMode() == kModeThreaded)
        WriteSubmitData();
    return ThreadedStreamBuffer::HandleWriteOverflow(start, end);
}

namespace gfxstream
{
    void WriteText(ThreadedStreamBuffer& stream, const char* text, uint32_t length)
    {
        // Rounds up to a multiple of 4: a length of 5 takes 8 bytes, and 8 stays 8.
        const uint32_t padded = (length + 3u) & ~3u;
        if (uint8_t* target = static_cast<uint8_t*>(stream.GetWriteDataPointer(padded, 4)))
        {
            if (length != 0)
                std::memcpy(target, text, length);
            std::memset(target + length, 0, padded - length);
        }
    }

    void WriteDataBlock(ThreadedStreamBuffer& stream, const void* data, size_t size, bool byReference)
    {
        if (byReference)
        {
            // Only the address travels, so the memory must stay valid until the reader has used
            // it.
            WritePointer(stream, data);
            stream.WriteSubmitData();
            return;
        }
        if (size > static_cast<size_t>(stream.GetMaxNonStreamingSize()))
        {
            stream.WriteStreamingData(data, static_cast<int32_t>(size), 0, 4, kGfxStreamChunkSize);
            return;
        }
        // Lets the reader work on the earlier commands while the block is copied.
        stream.WriteSubmitData();
        const uint32_t padded = static_cast<uint32_t>((size + 3u) & ~size_t(3));
        if (uint8_t* target = static_cast<uint8_t*>(stream.GetWriteDataPointer(padded, 4)))
        {
            if (size != 0)
                std::memcpy(target, data, size);
            // Clears the 0 to 3 padding bytes, so that no old ring contents travel with the block.
            std::memset(target + size, 0, padded - size);
        }
        stream.WriteSubmitData();
    }
}
