// The command stream between the threaded client and the render thread: a ThreadedStreamBuffer
// that publishes its own side's position before it blocks (so a ring nearly full of unpublished
// commands cannot stall both threads), and the item writers and readers both ends share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Threads/ThreadedStreamBuffer.h"

class GfxCommandStream : public ThreadedStreamBuffer
{
public:
    GfxCommandStream(Mode mode, int32_t size, MemLabelId label) : ThreadedStreamBuffer(mode, size, label) {}
    // Read-only view of recorded bytes.
    GfxCommandStream(const void* data, int32_t size) : ThreadedStreamBuffer(data, size) {}

protected:
    bool HandleReadOverflow(uint32_t& start, uint32_t& end) override;
    bool HandleWriteOverflow(uint32_t& start, uint32_t& end) override;
};

// Chunk size of streamed data blocks.
constexpr int32_t kGfxStreamChunkSize = 4096;

namespace gfxstream
{
    // ---- writer side
    inline void WriteU32(ThreadedStreamBuffer& stream, uint32_t value)
    {
        stream.WriteValueType<uint32_t>(value);
    }
    inline void WriteF32(ThreadedStreamBuffer& stream, float value)
    {
        stream.WriteValueType<float>(value);
    }
    inline void WriteByte(ThreadedStreamBuffer& stream, bool value)
    {
        stream.WriteValueType<uint32_t>(value ? 1u : 0u);
    }
    inline void WritePointer(ThreadedStreamBuffer& stream, const void* value)
    {
        stream.WriteValueType<uint64_t>(reinterpret_cast<uintptr_t>(value));
    }
    inline void WriteU64(ThreadedStreamBuffer& stream, uint64_t value)
    {
        stream.WriteValueType<uint64_t>(value);
    }
    // A record of `size` bytes (a multiple of 4), 8-aligned when it holds 8-byte fields.
    inline void WriteRecord(ThreadedStreamBuffer& stream, const void* record, size_t size, bool aligned8)
    {
        if (void* target = stream.GetWriteDataPointer(static_cast<uint32_t>(size), aligned8 ? 8 : 4))
            std::memcpy(target, record, size);
    }
    template<typename T>
    void WriteRecord(ThreadedStreamBuffer& stream, const T& record, bool aligned8 = false)
    {
        static_assert(sizeof(T) % 4 == 0, "records are multiples of 4 bytes");
        WriteRecord(stream, &record, sizeof(T), aligned8);
    }
    // Text of n bytes, no terminator, padded to 4.
    void WriteText(ThreadedStreamBuffer& stream, const char* text, uint32_t length);
    // A data block: by reference (the pointer only), in place when it fits the single-write limit,
    // else chunked. Publishes as the block's form requires.
    void WriteDataBlock(ThreadedStreamBuffer& stream, const void* data, size_t size, bool byReference);
    // Publishes what was written and wakes a sleeping reader.
    inline void Publish(ThreadedStreamBuffer& stream)
    {
        stream.WriteSubmitData();
    }

    // ---- reader side
    inline uint32_t ReadU32(ThreadedStreamBuffer& stream)
    {
        const uint32_t* value = stream.ReadValueType<uint32_t>();
        return value ? *value : 0;
    }
    inline float ReadF32(ThreadedStreamBuffer& stream)
    {
        const float* value = stream.ReadValueType<float>();
        return value ? *value : 0.0f;
    }
    inline bool ReadByte(ThreadedStreamBuffer& stream)
    {
        const uint8_t* slot = static_cast<const uint8_t*>(stream.GetReadDataPointer(4, 4));
        return slot != nullptr && slot[0] != 0;
    }
    inline uint64_t ReadU64(ThreadedStreamBuffer& stream)
    {
        const uint64_t* value = stream.ReadValueType<uint64_t>();
        return value ? *value : 0;
    }
    template<typename T>
    T* ReadPointer(ThreadedStreamBuffer& stream)
    {
        return reinterpret_cast<T*>(static_cast<uintptr_t>(ReadU64(stream)));
    }
    // The record in place; valid until the reader publishes past it.
    inline const void* ReadRecord(ThreadedStreamBuffer& stream, size_t size, bool aligned8)
    {
        return stream.GetReadDataPointer(static_cast<uint32_t>(size), aligned8 ? 8 : 4);
    }
    template<typename T>
    const T* ReadRecord(ThreadedStreamBuffer& stream, bool aligned8 = false)
    {
        return static_cast<const T*>(ReadRecord(stream, sizeof(T), aligned8));
    }
    template<typename T>
    T ReadRecordCopy(ThreadedStreamBuffer& stream, bool aligned8 = false)
    {
        T value{};
        if (const void* record = ReadRecord(stream, sizeof(T), aligned8))
            std::memcpy(static_cast<void*>(&value), record, sizeof(T));
        return value;
    }
    inline const char* ReadText(ThreadedStreamBuffer& stream, uint32_t length)
    {
        return static_cast<const char*>(stream.GetReadDataPointer((length + 3u) & ~3u, 4));
    }
    // Publishes the read position and wakes a sleeping writer.
    inline void PublishRead(ThreadedStreamBuffer& stream)
    {
        stream.ReadReleaseData();
    }
}
