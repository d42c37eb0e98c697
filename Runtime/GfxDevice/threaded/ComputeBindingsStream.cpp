/*
 * Carries a set of compute bindings through the command stream as 32-bit words.
 * WriteComputeBindings flattens the texture, sampler, buffer and UAV groups, each as a count
 * followed by one run of words per field, and ReadComputeBindings rebuilds them in the caller's
 * storage. The stream holds no tags or field names, so both functions must visit groups and fields
 * in the same order, and a change to one needs its twin in the other.
 */
#include "Runtime/GfxDevice/threaded/ComputeBindingsStream.h"

#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

using namespace gfxstream;

namespace
{
    // One field of every slot of a group, in slot order.
    template<typename Slot, typename Field>
    void WriteWords(ThreadedStreamBuffer& stream, const Slot* slots, int count, Field field)
    {
        // The cast keeps the bits of signed fields: -1 travels as 0xFFFFFFFF and the reader's
        // int32_t cast restores it. With a count of 0 the slots pointer is never touched.
        for (int i = 0; i < count; ++i)
            WriteU32(stream, static_cast<uint32_t>(field(slots[i])));
    }
    // Splits each 64-bit detail into its low word, then its high word; 0x0000000500000002 is
    // written as 2, then 5.
    template<typename Slot>
    void WriteDetails(ThreadedStreamBuffer& stream, const Slot* slots, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            WriteU32(stream, static_cast<uint32_t>(slots[i].detail));
            WriteU32(stream, static_cast<uint32_t>(slots[i].detail >> 32));
        }
    }
    // Takes one word per slot already in the array, so ReadCount must have sized the group first.
    template<typename Slot, typename Field>
    void ReadWords(ThreadedStreamBuffer& stream, dynamic_array<Slot>& slots, Field field)
    {
        for (Slot& slot : slots)
            field(slot, ReadU32(stream));
    }
    template<typename Slot>
    void ReadDetails(ThreadedStreamBuffer& stream, dynamic_array<Slot>& slots)
    {
        for (Slot& slot : slots)
        {
            // The low word is read in a statement of its own because C++ doesn't fix the order of
            // two calls within one expression. The high word is widened before the shift, as
            // shifting a 32-bit value by 32 is undefined.
            const uint64_t low = ReadU32(stream);
            slot.detail = low | (uint64_t(ReadU32(stream)) << 32);
        }
    }
    template<typename Slot>
    void ReadCount(ThreadedStreamBuffer& stream, dynamic_array<Slot>& slots)
    {
        // An empty group still has its count word; the reads that follow then consume nothing.
        slots.resize_initialized(ReadU32(stream));
    }
}

void WriteComputeBindings(ThreadedStreamBuffer& stream, const ComputeBufferBindings& b)
{
    // A null array counts as empty whatever its count says, here and for the other three groups,
    // so the reader always finds a count.
    const int textures = b.textures != nullptr ? b.textureCount : 0;
    WriteU32(stream, uint32_t(textures));
    WriteWords(stream, b.textures, textures, [](const ComputeTextureSlot& s) { return s.bindPoint; });
    WriteWords(stream, b.textures, textures, [](const ComputeTextureSlot& s) { return s.samplerBindPoint; });
    WriteWords(stream, b.textures, textures, [](const ComputeTextureSlot& s) { return s.textureID; });
    WriteWords(stream, b.textures, textures, [](const ComputeTextureSlot& s) { return s.dimension; });

    const int samplers = b.samplers != nullptr ? b.samplerCount : 0;
    WriteU32(stream, uint32_t(samplers));
    WriteWords(stream, b.samplers, samplers, [](const ComputeBuiltinSamplerSlot& s) { return s.sampler; });
    WriteWords(stream, b.samplers, samplers, [](const ComputeBuiltinSamplerSlot& s) { return s.bindPoint; });

    const int buffers = b.buffers != nullptr ? b.bufferCount : 0;
    WriteU32(stream, uint32_t(buffers));
    WriteWords(stream, b.buffers, buffers, [](const ComputeBufferSlot& s) { return s.bindPoint; });
    WriteWords(stream, b.buffers, buffers, [](const ComputeBufferSlot& s) { return s.bufferID; });
    WriteDetails(stream, b.buffers, buffers);

    const int uavs = b.uavs != nullptr ? b.uavCount : 0;
    WriteU32(stream, uint32_t(uavs));
    WriteWords(stream, b.uavs, uavs, [](const ComputeUAVSlot& s) { return s.bindPoint; });
    WriteWords(stream, b.uavs, uavs, [](const ComputeUAVSlot& s) { return s.bufferID; });
    WriteWords(stream, b.uavs, uavs, [](const ComputeUAVSlot& s) { return s.textureID; });
    // Mips are packed four to a word, the first in the lowest byte: mips 1, 2, 3 and 4 become
    // 0x04030201. Five UAVs take two words, and the unused bytes of the second stay zero.
    for (int i = 0; i < uavs; i += 4)
    {
        uint32_t word = 0;
        for (int j = 0; j < 4 && i + j < uavs; ++j)
            word |= uint32_t(b.uavs[i + j].mip) << (8 * j);
        WriteU32(stream, word);
    }
    WriteWords(stream, b.uavs, uavs, [](const ComputeUAVSlot& s) { return s.dimension; });
    WriteDetails(stream, b.uavs, uavs);
}

// The returned bindings own nothing: they point into storage, which must outlive them and not be
// resized or refilled while they are in use.
ComputeBufferBindings ReadComputeBindings(ThreadedStreamBuffer& stream, ComputeBindingsStorage& storage)
{
    ReadCount(stream, storage.textures);
    ReadWords(stream, storage.textures, [](ComputeTextureSlot& s, uint32_t v) { s.bindPoint = int32_t(v); });
    ReadWords(stream, storage.textures, [](ComputeTextureSlot& s, uint32_t v) { s.samplerBindPoint = int32_t(v); });
    ReadWords(stream, storage.textures, [](ComputeTextureSlot& s, uint32_t v) { s.textureID = v; });
    ReadWords(stream, storage.textures, [](ComputeTextureSlot& s, uint32_t v) { s.dimension = int32_t(v); });

    ReadCount(stream, storage.samplers);
    ReadWords(stream, storage.samplers, [](ComputeBuiltinSamplerSlot& s, uint32_t v) { s.sampler = v; });
    ReadWords(stream, storage.samplers, [](ComputeBuiltinSamplerSlot& s, uint32_t v) { s.bindPoint = int32_t(v); });

    ReadCount(stream, storage.buffers);
    ReadWords(stream, storage.buffers, [](ComputeBufferSlot& s, uint32_t v) { s.bindPoint = int32_t(v); });
    ReadWords(stream, storage.buffers, [](ComputeBufferSlot& s, uint32_t v) { s.bufferID = v; });
    ReadDetails(stream, storage.buffers);

    ReadCount(stream, storage.uavs);
    ReadWords(stream, storage.uavs, [](ComputeUAVSlot& s, uint32_t v) { s.bindPoint = v; });
    ReadWords(stream, storage.uavs, [](ComputeUAVSlot& s, uint32_t v) { s.bufferID = v; });
    ReadWords(stream, storage.uavs, [](ComputeUAVSlot& s, uint32_t v) { s.textureID = v; });
    // Must consume exactly as many words as the writer packed, the UAV count divided by four and
    // rounded up, or the dimensions and details after it would be read from the wrong place.
    for (size_t i = 0; i < storage.uavs.size(); i += 4)
    {
        const uint32_t word = ReadU32(stream);
        for (size_t j = 0; j < 4 && i + j < storage.uavs.size(); ++j)
            storage.uavs[i + j].mip = uint8_t(word >> (8 * j));
    }
    ReadWords(stream, storage.uavs, [](ComputeUAVSlot& s, uint32_t v) { s.dimension = int32_t(v); });
    ReadDetails(stream, storage.uavs);

    // The pointers are taken only now, after the arrays have their final sizes, since resizing may
    // move their elements.
    ComputeBufferBindings bindings;
    bindings.textures = storage.textures.data();
    bindings.textureCount = int(storage.textures.size());
    bindings.samplers = storage.samplers.data();
    bindings.samplerCount = int(storage.samplers.size());
    bindings.buffers = storage.buffers.data();
    bindings.bufferCount = int(storage.buffers.size());
    bindings.uavs = storage.uavs.data();
    bindings.uavCount = int(storage.uavs.size());
    return bindings;
}
