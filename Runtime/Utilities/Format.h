// Composite formatting with numbered and named placeholders:
//   core::Format("{0}.{1} {2}", "Job", "Worker", 3)           -> "Job.Worker 3"
//   core::Format("{0,5}|{1:X4}", 42, 255)                      -> "   42|00FF"
//   core::Format("{name}", core::NamedArg("name", "x"))        -> "x"
// Placeholder: name-or-index [ "," alignment ] [ ":" formatText ]. "{{" and "}}" are literal
// braces; a placeholder with no matching argument is copied unchanged.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "Runtime/Core/Containers/String.h"

namespace core
{
    // Appends the argument in the slot to the output, following the formatText.
    typedef void (*FormatterFunction)(core::string& output, std::string_view formatText, const void* slot);

    struct FormatArgumentEntry
    {
        FormatterFunction formatter;
        const void* typeTag;
    };

    // One table per argument-type signature.
    struct FormatArgumentTable
    {
        int32_t count;
        uint32_t namedMask;  // bit i: argument i is named
        const FormatArgumentEntry* entries;
    };

    // The caller's arguments: one 8-byte slot each. Integers are stored in the slot; texts as a
    // pointer; a named argument's slot points to its NamedArg record.
    struct FormatArgumentList
    {
        const FormatArgumentTable* table;
        const uint64_t* slots;
    };

    template<typename T>
    struct NamedArgRecord
    {
        const char* name;
        T value;
    };

    template<typename T>
    NamedArgRecord<T> NamedArg(const char* name, T value)
    {
        return NamedArgRecord<T>{name, value};
    }

    void FormatInt32(core::string& output, std::string_view formatText, const void* slot);
    void FormatInt64(core::string& output, std::string_view formatText, const void* slot);
    void FormatUInt64(core::string& output, std::string_view formatText, const void* slot);
    void FormatStringView(core::string& output, std::string_view formatText, const void* slot);
    void FormatCoreString(core::string& output, std::string_view formatText, const void* slot);
    void FormatCString(core::string& output, std::string_view formatText, const void* slot);

    void FormatTo(core::string& output, std::string_view format, const FormatArgumentList& arguments);

    namespace format_detail
    {
        template<typename T>
        struct Traits;

        template<typename T>
            requires(std::is_integral_v<T>&& std::is_signed_v<T> && sizeof(T) <= 4)
        struct Traits<T>
        {
            static constexpr FormatterFunction formatter = &FormatInt32;
            static uint64_t Store(T v) { return uint64_t(int64_t(int32_t(v))); }
        };
        template<typename T>
            requires(std::is_integral_v<T>&& std::is_signed_v<T> && sizeof(T) == 8)
        struct Traits<T>
        {
            static constexpr FormatterFunction formatter = &FormatInt64;
            static uint64_t Store(T v) { return uint64_t(v); }
        };
        template<typename T>
            requires(std::is_integral_v<T> && !std::is_signed_v<T> && !std::is_same_v<T, bool>)
        struct Traits<T>
        {
            static constexpr FormatterFunction formatter = &FormatUInt64;
            static uint64_t Store(T v) { return uint64_t(v); }
        };
        template<>
        struct Traits<const char*>
        {
            static constexpr FormatterFunction formatter = &FormatCString;
            static uint64_t Store(const char* v) { return uint64_t(uintptr_t(v)); }
        };
        template<>
        struct Traits<char*> : Traits<const char*>
        {
        };
        template<>
        struct Traits<std::string_view>
        {
            static constexpr FormatterFunction formatter = &FormatStringView;
            static uint64_t Store(const std::string_view& v) { return uint64_t(uintptr_t(&v)); }
        };
        template<>
        struct Traits<core::string>
        {
            static constexpr FormatterFunction formatter = &FormatCoreString;
            static uint64_t Store(const core::string& v) { return uint64_t(uintptr_t(&v)); }
        };

        // A named argument's formatter reads the value stored after the name in its record.
        template<typename T>
        void FormatNamed(core::string& output, std::string_view formatText, const void* slot)
        {
            const NamedArgRecord<T>* record = reinterpret_cast<const NamedArgRecord<T>*>(
                uintptr_t(*static_cast<const uint64_t*>(slot)));
            uint64_t inner = Traits<T>::Store(record->value);
            Traits<T>::formatter(output, formatText, &inner);
        }

        template<typename T>
        struct Arg
        {
            typedef std::remove_cvref_t<std::decay_t<T>> D;
            static constexpr bool kNamed = false;
            static constexpr FormatterFunction formatter = Traits<D>::formatter;
            static uint64_t Store(const T& v) { return Traits<D>::Store(v); }
        };
        template<typename T>
        struct Arg<NamedArgRecord<T>>
        {
            static constexpr bool kNamed = true;
            static constexpr FormatterFunction formatter = &FormatNamed<T>;
            static uint64_t Store(const NamedArgRecord<T>& v) { return uint64_t(uintptr_t(&v)); }
        };

        template<typename T>
        struct TypeTag
        {
            static constexpr char tag = 0;
        };

        template<typename... Args>
        struct Table
        {
            static constexpr FormatArgumentEntry entries[sizeof...(Args) ? sizeof...(Args) : 1] = {
                {Arg<std::remove_cvref_t<Args>>::formatter, &TypeTag<std::remove_cvref_t<Args>>::tag}...};
            static constexpr uint32_t NamedMask()
            {
                uint32_t mask = 0, bit = 1;
                ((mask |= Arg<std::remove_cvref_t<Args>>::kNamed ? bit : 0u, bit <<= 1), ...);
                return mask;
            }
            static constexpr FormatArgumentTable table = {int32_t(sizeof...(Args)), NamedMask(), entries};
        };
    }

    template<typename... Args>
    void FormatTo(core::string& output, std::string_view format, const Args&... args)
    {
        static_assert(sizeof...(Args) <= 32, "at most 32 format arguments");
        const uint64_t slots[sizeof...(Args) ? sizeof...(Args) : 1] = {
            format_detail::Arg<std::remove_cvref_t<Args>>::Store(args)...};
        FormatArgumentList list = {&format_detail::Table<Args...>::table, slots};
        FormatTo(output, format, list);
    }

    // The result is a new string under label TempAlloc.
    template<typename... Args>
    core::string Format(std::string_view format, const Args&... args)
    {
        core::string output(kMemTempAlloc);
        FormatTo(output, format, args...);
        return output;
    }
}
