// The signature of an internal call as its table row writes it: a function type over the kinds
// below, which both halves of the call are checked against at compile time. The native half sees
// scripting handles and engine types, the managed half managed classes and structs; a kind says
// only what crosses the call:
//   void, Bool (one byte, 0 or 1), I8 U8 I16 U16 Char16 I32 U32 I64 U64 (integers of that width,
//   an enum of that width too), F32 F64, Ptr (a native address: IntPtr, void*, a native handle),
//   Obj Str Arr (a managed object, string, array), Ref<N> (the address of an N-byte value: a
//   struct, an out or ref argument).
// Each row also gives the call's managed name and its parameter list, so ICallRows::<Class>_<member>
// carries the name, the parameter list and the signature of one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/ScriptingBackend/ScriptingApi.h"

namespace ICallSignature
{
    struct Bool;
    struct I8;
    struct U8;
    struct I16;
    struct U16;
    struct Char16;
    struct I32;
    struct U32;
    struct I64;
    struct U64;
    struct F32;
    struct F64;
    struct Ptr;
    struct Obj;
    struct Str;
    struct Arr;
    template<size_t N>
    struct Ref;

    // An integer kind: its width and signedness.
    template<class Kind>
    struct IntegerKind
    {
        static constexpr bool kIsInteger = false;
    };
#define LUDEX_ICALL_INTEGER_KIND(Kind, Type) \
    template<> \
    struct IntegerKind<Kind> \
    { \
        static constexpr bool kIsInteger = true; \
        using type = Type; \
    };
    LUDEX_ICALL_INTEGER_KIND(I8, int8_t)
    LUDEX_ICALL_INTEGER_KIND(U8, uint8_t)
    LUDEX_ICALL_INTEGER_KIND(I16, int16_t)
    LUDEX_ICALL_INTEGER_KIND(U16, uint16_t)
    LUDEX_ICALL_INTEGER_KIND(I32, int32_t)
    LUDEX_ICALL_INTEGER_KIND(U32, uint32_t)
    LUDEX_ICALL_INTEGER_KIND(I64, int64_t)
    LUDEX_ICALL_INTEGER_KIND(U64, uint64_t)
#undef LUDEX_ICALL_INTEGER_KIND

    // Whether T passes as the integer kind: an integer of the same width and signedness (not bool
    // nor a character), or an enum of the same width.
    template<class Kind, class T>
    constexpr bool IsIntegerOf()
    {
        if constexpr (!IntegerKind<Kind>::kIsInteger)
            return false;
        else
        {
            using K = typename IntegerKind<Kind>::type;
            using U = std::remove_cv_t<T>;
            if constexpr (std::is_enum_v<U>)
                return sizeof(U) == sizeof(K);
            else if constexpr (std::is_integral_v<U> && !std::is_same_v<U, bool> && !std::is_same_v<U, char16_t>)
                return sizeof(U) == sizeof(K) && std::is_signed_v<U> == std::is_signed_v<K>;
            else
                return false;
        }
    }

    // Whether T passes as the scalar kind (void, Bool, the integers, Char16, F32, F64), on either half.
    template<class Kind, class T>
    constexpr bool IsScalarOf()
    {
        using U = std::remove_cv_t<T>;
        if constexpr (std::is_void_v<Kind>)
            return std::is_void_v<U>;
        else if constexpr (std::is_same_v<Kind, Bool>)
            return std::is_same_v<U, bool> || std::is_same_v<U, uint8_t>;
        else if constexpr (std::is_same_v<Kind, Char16>)
            return std::is_same_v<U, char16_t> || std::is_same_v<U, uint16_t>;
        else if constexpr (std::is_same_v<Kind, F32>)
            return std::is_same_v<U, float>;
        else if constexpr (std::is_same_v<Kind, F64>)
            return std::is_same_v<U, double>;
        else
            return IsIntegerOf<Kind, U>();
    }

    template<class Kind>
    struct RefKind
    {
        static constexpr bool kIsRef = false;
    };
    template<size_t N>
    struct RefKind<Ref<N>>
    {
        static constexpr bool kIsRef = true;
        static constexpr size_t kSize = N;
    };

    // Whether the native half's type T passes as the kind: the scripting handle of the kind for
    // Obj, Str and Arr, an address for Ptr, the address of a value of N bytes for Ref<N>.
    template<class Kind, class T>
    constexpr bool NativeFits()
    {
        using U = std::remove_cv_t<T>;
        if constexpr (std::is_same_v<Kind, Obj>)
            return std::is_same_v<U, ScriptingObjectPtr>;
        else if constexpr (std::is_same_v<Kind, Str>)
            return std::is_same_v<U, ScriptingStringPtr>;
        else if constexpr (std::is_same_v<Kind, Arr>)
            return std::is_same_v<U, ScriptingArrayPtr>;
        else if constexpr (std::is_same_v<Kind, Ptr>)
            return std::is_pointer_v<U> && !std::is_base_of_v<ScriptingObject, std::remove_pointer_t<U>>;
        else if constexpr (RefKind<Kind>::kIsRef)
        {
            if constexpr (std::is_pointer_v<U>)
            {
                using V = std::remove_cv_t<std::remove_pointer_t<U>>;
                if constexpr (std::is_void_v<V> || std::is_function_v<V> || std::is_base_of_v<ScriptingObject, V>)
                    return false;
                else
                    return sizeof(V) == RefKind<Kind>::kSize;
            }
            else
                return false;
        }
        else
            return IsScalarOf<Kind, U>();
    }

    template<class... P>
    struct KindList
    {
    };
    template<class... P, class... NP>
    constexpr bool NativeArgumentsFit(KindList<P...>, KindList<NP...>)
    {
        if constexpr (sizeof...(P) != sizeof...(NP))
            return false;
        else
            return (NativeFits<P, NP>() && ...);
    }

    // Whether the native function pointer type fits the row's signature.
    template<class Sig, class Function>
    struct NativeFunctionFits : std::false_type
    {
    };
    template<class R, class... P, class NR, class... NP>
    struct NativeFunctionFits<R(P...), NR (*)(NP...)>
        : std::bool_constant<NativeFits<R, NR>() && NativeArgumentsFit(KindList<P...>{}, KindList<NP...>{})>
    {
    };
}

// One type per built call, from the table: ICallRows::LudexEngine_Transform_GetParent::kName is
// "LudexEngine.Transform::GetParent", kManagedName adds the parameter list the managed half
// resolves, and Sig is the signature.
namespace ICallRows
{
    using namespace ICallSignature;
#define LUDEX_PSEUDO_TYPE(name, id)
#define LUDEX_NATIVE_CLASS(module, name, id)
#define LUDEX_LINKED_MODULE(name)
#define LUDEX_ICALL_CLASS(module, className, count)
#define LUDEX_ICALL(ClassToken, className, member, parameters, Signature) \
    struct ClassToken##_##member \
    { \
        static constexpr const char* kName = className "::" #member; \
        static constexpr const char* kManagedName = className "::" #member parameters; \
        static constexpr bool kHasParameters = sizeof(parameters) > 1; \
        using Sig = Signature; \
    };
#include "Runtime/Export/RegistrationLists/RegistrationTable.def"
#undef LUDEX_ICALL
#undef LUDEX_PSEUDO_TYPE
#undef LUDEX_NATIVE_CLASS
#undef LUDEX_LINKED_MODULE
#undef LUDEX_ICALL_CLASS
}
