// Command arguments by type, for the commands of the device's list that travel as they are: the
// client's writer and the worker's replay of a device method.
#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>

#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

namespace gfxstream
{
    // Bools, integers and enums as 4-byte words, floats, pointers as 8-byte values, other values as
    // records of their size.
    template<typename T>
    void WriteArg(ThreadedStreamBuffer& stream, const T& value)
    {
        if constexpr (std::is_same_v<T, bool>)
            WriteU32(stream, value ? 1u : 0u);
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

    // Reads the method's arguments in order and calls it on the device.
    template<typename Device, typename Result, typename... Params>
    void ReplayCall(Device& device, Result (Device::*method)(Params...), ThreadedStreamBuffer& stream)
    {
        (void)stream;  // unused by methods without parameters
        // A braced list reads its items left to right.
        std::tuple<std::decay_t<Params>...> args{ReadArg<std::decay_t<Params>>(stream)...};
        std::apply([&](auto&... values) { (device.*method)(values...); }, args);
    }
}
