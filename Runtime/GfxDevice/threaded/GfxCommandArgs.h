// Command arguments by type, for the commands of the device's list that travel as they are: the
// client's writer and the worker's replay of a device method.
#pragma once

#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

namespace gfxstream
{
    // Bools, integers and enums as 4-byte words, floats, pointers (function pointers too) as 8-byte
    // values, other values as records of their size.
    template<typename T>
    void WriteArg(ThreadedStreamBuffer& stream, const T& value)
    {
        if constexpr (std::is_same_v<T, bool>)
            WriteU32(stream, value ? 1u : 0u);
        else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>)
            WriteU64(stream, reinterpret_cast<uintptr_t>(value));
        else if constexpr (std::is_pointer_v<T>)
            WritePointer(stream, value);
        else if constexpr (std::is_floating_point_v<T>)
            WriteF32(stream, static_cast<float>(value));
        else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        {
            static_assert(sizeof(T) <= 4, "wider integers travel as records");
            WriteU32(stream, static_cast<uint32_t>(value));
        }
        else
            WriteRecord(stream, value);
    }

    template<typename T>
    T ReadArg(ThreadedStreamBuffer& stream)
    {
        if constexpr (std::is_same_v<T, bool>)
            return ReadU32(stream) != 0;
        else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>)
            return reinterpret_cast<T>(static_cast<uintptr_t>(ReadU64(stream)));
        else if constexpr (std::is_pointer_v<T>)
            return ReadPointer<std::remove_pointer_t<T>>(stream);
        else if constexpr (std::is_floating_point_v<T>)
            return static_cast<T>(ReadF32(stream));
        else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            return static_cast<T>(ReadU32(stream));
        else
            // Copied out: records sit 4-aligned in the stream.
            return ReadRecordCopy<T>(stream);
    }

    // The most bytes an argument takes, with the padding an 8-aligned one may need.
    template<typename T>
    constexpr uint32_t ArgMaxSize()
    {
        if constexpr (std::is_pointer_v<T>)
            return 12;
        else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            return 4;
        else
            return sizeof(T);
    }

    // The argument stored at `offset` of a span as WriteArg places it; answers where it ends.
    template<typename T>
    uint32_t StoreArg(uint8_t* span, uint32_t offset, const T& value)
    {
        if constexpr (std::is_pointer_v<T>)
        {
            offset = (offset + 7u) & ~7u;
            const uint64_t bits = reinterpret_cast<uintptr_t>(value);
            std::memcpy(span + offset, &bits, 8);
            return offset + 8;
        }
        else if constexpr (std::is_same_v<T, bool>)
        {
            const uint32_t word = value ? 1u : 0u;
            std::memcpy(span + offset, &word, 4);
            return offset + 4;
        }
        else if constexpr (std::is_floating_point_v<T>)
        {
            const float word = static_cast<float>(value);
            std::memcpy(span + offset, &word, 4);
            return offset + 4;
        }
        else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        {
            static_assert(sizeof(T) <= 4, "wider integers travel as records");
            const uint32_t word = static_cast<uint32_t>(value);
            std::memcpy(span + offset, &word, 4);
            return offset + 4;
        }
        else
        {
            static_assert(sizeof(T) % 4 == 0, "records are multiples of 4 bytes");
            std::memcpy(span + offset, static_cast<const void*>(&value), sizeof(T));
            return offset + sizeof(T);
        }
    }

    // The argument at `offset` of a span as ReadArg reads it; `offset` moves past it.
    template<typename T>
    T LoadArg(const uint8_t* span, uint32_t& offset)
    {
        if constexpr (std::is_pointer_v<T>)
        {
            offset = (offset + 7u) & ~7u;
            uint64_t bits;
            std::memcpy(&bits, span + offset, 8);
            offset += 8;
            return reinterpret_cast<T>(static_cast<uintptr_t>(bits));
        }
        else if constexpr (std::is_floating_point_v<T>)
        {
            float word;
            std::memcpy(&word, span + offset, 4);
            offset += 4;
            return static_cast<T>(word);
        }
        else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        {
            uint32_t word;
            std::memcpy(&word, span + offset, 4);
            offset += 4;
            if constexpr (std::is_same_v<T, bool>)
                return word != 0;
            else
                return static_cast<T>(word);
        }
        else
        {
            T value{};
            std::memcpy(static_cast<void*>(&value), span + offset, sizeof(T));
            offset += sizeof(T);
            return value;
        }
    }

    // Taken by value: the caller's fast path keeps its arguments in registers.
    template<typename... Values>
    [[gnu::noinline]] void WriteCommandByItems(ThreadedStreamBuffer& stream, uint32_t id, Values... values)
    {
        WriteU32(stream, id);
        (WriteArg(stream, values), ...);
    }

    // A command: its id, then its arguments by type. When the whole command fits before the
    // ring's limit it is stored in one piece, else item by item (which wraps and waits).
    template<typename... Values>
    [[gnu::always_inline]] inline void WriteCommand(ThreadedStreamBuffer& stream, uint32_t id, const Values&... values)
    {
        constexpr uint32_t kMaxSize = 4 + (0 + ... + ArgMaxSize<Values>());
        uint8_t* span;
        uint32_t offset;
        if (stream.GetWriteSpan(kMaxSize, span, offset)) [[likely]]
        {
            std::memcpy(span + offset, &id, 4);
            offset += 4;
            ((offset = StoreArg(span, offset, values)), ...);
            stream.CommitWrite(offset);
            return;
        }
        WriteCommandByItems(stream, id, values...);
    }

    // Writes its arguments in order: `ArgWriter{stream}(a, b)`.
    struct ArgWriter
    {
        ThreadedStreamBuffer& stream;
        template<typename... Values>
        void operator()(const Values&... values) const
        {
            (WriteArg(stream, values), ...);
        }
    };

    template<typename Device, typename Result, typename... Params>
    [[gnu::noinline]] void ReplayCallByItems(Device& device, Result (Device::*method)(Params...),
        ThreadedStreamBuffer& stream)
    {
        // A braced list reads its items left to right.
        std::tuple<std::decay_t<Params>...> args{ReadArg<std::decay_t<Params>>(stream)...};
        std::apply([&](auto&... values) { (device.*method)(values...); }, args);
    }

    // Reads the method's arguments in order and calls it on the device.
    template<typename Device, typename Result, typename... Params>
    [[gnu::always_inline]] inline void ReplayCall(Device& device, Result (Device::*method)(Params...),
        ThreadedStreamBuffer& stream)
    {
        if constexpr (sizeof...(Params) == 0)
        {
            (void)stream;
            (device.*method)();
        }
        else
        {
            // In one piece when all the arguments are published, else item by item (which waits
            // and wraps).
            constexpr uint32_t kMaxSize = (0 + ... + ArgMaxSize<std::decay_t<Params>>());
            const uint8_t* span;
            uint32_t offset;
            if (!stream.GetReadSpan(kMaxSize, span, offset)) [[unlikely]]
                return ReplayCallByItems(device, method, stream);
            // A braced list reads its items left to right.
            std::tuple<std::decay_t<Params>...> args{LoadArg<std::decay_t<Params>>(span, offset)...};
            stream.CommitRead(offset);
            std::apply([&](auto&... values) { (device.*method)(values...); }, args);
        }
    }
}
