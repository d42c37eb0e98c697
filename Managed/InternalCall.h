// The managed half of an internal call, made from its table row: LUDEX_ICALL_STUB(s_GetParent,
// LudexEngine_Transform, GetParent) names the call site of the row ICallRows::LudexEngine_Transform_GetParent,
// which resolves the row's managed name on first use. Calling it checks every argument against the
// row's signature at compile time: a managed object, string or array where the row says Obj, Str or
// Arr; an IntPtr or address for Ptr; the address of (or a variable of) a struct of N bytes for Ref<N>;
// the integer of the right width (or an enum of it) for the integer kinds. An Obj, Str or Arr result
// converts to a pointer to the managed class the caller expects; a Ptr result to IntPtr or an address.
#pragma once

#include <type_traits>
#include <utility>

#include "Platform/Ostrel/OstrelDeclare.h"
#include "Runtime/Export/RegistrationLists/ICallSignature.h"

namespace ManagedICall
{
    using namespace ICallSignature;

    template<class T>
    using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

    // The managed class behind an argument: T for T* and Ref<T>, void otherwise.
    template<class T>
    struct Referent
    {
        using type = void;
    };
    template<class T>
    struct Referent<T*>
    {
        using type = std::remove_cv_t<T>;
    };
    template<class T>
    struct Referent<ostrel::Ref<T>>
    {
        using type = T;
    };

    template<class Base, class T>
    constexpr bool IsManagedPointer()
    {
        using U = Bare<T>;
        if constexpr (std::is_null_pointer_v<U>)
            return true;
        else if constexpr (std::is_void_v<typename Referent<U>::type>)
            return false;
        else
            return std::is_base_of_v<Base, typename Referent<U>::type>;
    }

    // An integer argument converted to the kind by value: one no wider than the kind, or an int for
    // the kinds narrower than int (the type of most integer expressions).
    template<class Kind, class U>
    constexpr bool IsPromotedInteger()
    {
        if constexpr (!std::is_integral_v<U> || std::is_same_v<U, char16_t>)
            return false;
        else if constexpr (std::is_same_v<Kind, Bool>)
            return sizeof(U) == 1 || std::is_same_v<U, int>;
        else
        {
            constexpr size_t kWidth = sizeof(typename IntegerKind<Kind>::type);
            return sizeof(U) <= kWidth || (std::is_same_v<U, int> && kWidth < sizeof(int));
        }
    }

    // The managed class of the object kinds (Obj, Str, Arr); void for the others.
    template<class Kind>
    using ObjectBase = std::conditional_t<std::is_same_v<Kind, Obj>, System::Object,
        std::conditional_t<std::is_same_v<Kind, Str>, System::String,
            std::conditional_t<std::is_same_v<Kind, Arr>, System::Array, void>>>;

    // Whether a managed argument of type A passes as the kind.
    template<class Kind, class A>
    constexpr bool Fits()
    {
        using U = Bare<A>;
        if constexpr (!std::is_void_v<ObjectBase<Kind>>)
            return IsManagedPointer<ObjectBase<Kind>, U>();
        else if constexpr (std::is_same_v<Kind, Ptr>)
            return std::is_same_v<U, System::IntPtr> || std::is_null_pointer_v<U> ||
                (std::is_pointer_v<U> && !IsManagedPointer<System::Object, U>());
        else if constexpr (RefKind<Kind>::kIsRef)
        {
            constexpr size_t kSize = RefKind<Kind>::kSize;
            if constexpr (std::is_pointer_v<U>)
            {
                using V = std::remove_cv_t<std::remove_pointer_t<U>>;
                if constexpr (std::is_void_v<V> || std::is_function_v<V> || std::is_base_of_v<System::Object, V>)
                    return false;
                else
                    return sizeof(V) == kSize;
            }
            else
                return std::is_lvalue_reference_v<A> && !std::is_base_of_v<System::Object, U> && sizeof(U) == kSize;
        }
        else if constexpr (IntegerKind<Kind>::kIsInteger || std::is_same_v<Kind, Bool>)
            return IsScalarOf<Kind, U>() || IsPromotedInteger<Kind, U>();
        else
            return IsScalarOf<Kind, U>();
    }

    template<class... P, class... A>
    constexpr bool ArgumentsFit(KindList<P...>, KindList<A...>)
    {
        if constexpr (sizeof...(P) != sizeof...(A))
            return true;  // reported as a count of its own
        else
            return (Fits<P, A>() && ...);
    }

    // The C type a kind crosses the call as: the integer kinds' own, these for the others.
    template<class Kind>
    struct Raw
    {
        using type = typename IntegerKind<Kind>::type;
    };
    template<size_t N>
    struct Raw<Ref<N>>
    {
        using type = void*;
    };
#define LUDEX_ICALL_RAW(Kind, Type) \
    template<> \
    struct Raw<Kind> \
    { \
        using type = Type; \
    };
    LUDEX_ICALL_RAW(void, void)
    LUDEX_ICALL_RAW(Bool, uint8_t)
    LUDEX_ICALL_RAW(Char16, char16_t)
    LUDEX_ICALL_RAW(F32, float)
    LUDEX_ICALL_RAW(F64, double)
    LUDEX_ICALL_RAW(Ptr, void*)
    LUDEX_ICALL_RAW(Obj, System::Object*)
    LUDEX_ICALL_RAW(Str, System::Object*)
    LUDEX_ICALL_RAW(Arr, System::Object*)
#undef LUDEX_ICALL_RAW

    template<class Kind, class A>
    typename Raw<Kind>::type ToRaw(A&& argument)
    {
        using U = Bare<A>;
        if constexpr (!std::is_void_v<ObjectBase<Kind>>)
        {
            if constexpr (ostrel::IsRef<U>::value)
                return argument.Get();
            else
                return argument;
        }
        else if constexpr (std::is_same_v<Kind, Ptr>)
        {
            if constexpr (std::is_same_v<U, System::IntPtr>)
                return argument.value;
            else
                return const_cast<void*>(static_cast<const void*>(argument));
        }
        else if constexpr (RefKind<Kind>::kIsRef)
        {
            if constexpr (std::is_pointer_v<U>)
                return const_cast<void*>(static_cast<const void*>(argument));
            else
                return const_cast<void*>(static_cast<const void*>(&argument));
        }
        else
            return static_cast<typename Raw<Kind>::type>(argument);
    }

    // A managed reference result, converted to the pointer the caller asks for.
    template<class Base>
    struct ObjectResult
    {
        System::Object* object;

        template<class T>
            requires(std::is_base_of_v<Base, T> || std::is_base_of_v<T, Base>)
        operator T*() const { return static_cast<T*>(object); }
        template<class T>
            requires(std::is_base_of_v<Base, T> || std::is_base_of_v<T, Base>)
        operator ostrel::Ref<T>() const { return ostrel::Ref<T>(static_cast<T*>(object)); }
    };
    // A native address result.
    struct PtrResult
    {
        void* address;

        operator System::IntPtr() const { return System::IntPtr{address}; }
        template<class T>
            requires(!std::is_base_of_v<System::Object, T>)
        operator T*() const { return static_cast<T*>(address); }
    };

    template<class Kind>
    struct Result
    {
        using type = typename Raw<Kind>::type;
        static type From(type raw) { return raw; }
    };
    template<>
    struct Result<void>
    {
        using type = void;
    };
    template<>
    struct Result<Bool>
    {
        using type = bool;
        static bool From(uint8_t raw) { return raw != 0; }
    };
    template<class Kind>
        requires(!std::is_void_v<ObjectBase<Kind>>)
    struct Result<Kind>
    {
        using type = ObjectResult<ObjectBase<Kind>>;
        static type From(System::Object* raw) { return type{raw}; }
    };
    template<>
    struct Result<Ptr>
    {
        using type = PtrResult;
        static type From(void* raw) { return type{raw}; }
    };

    template<class Sig>
    class Stub;

    template<class R, class... P>
    class Stub<R(P...)> : public ostrel::ICallSite
    {
    public:
        using ICallSite::ICallSite;

        template<class... A>
        typename Result<R>::type operator()(A&&... arguments)
        {
            static_assert(sizeof...(A) == sizeof...(P), "the call passes another number of arguments than its row");
            static_assert(ArgumentsFit(KindList<P...>{}, KindList<A...>{}),
                "an argument of the call does not fit the signature of its row");
            using Function = typename Raw<R>::type (*)(typename Raw<P>::type...);
            Function function = reinterpret_cast<Function>(const_cast<void*>(Resolve()));
            if constexpr (std::is_void_v<R>)
                function(ToRaw<P>(std::forward<A>(arguments))...);
            else
                return Result<R>::From(function(ToRaw<P>(std::forward<A>(arguments))...));
        }
    };

    // The one call site of a row, made where managed code first calls it.
    template<class Row>
    constexpr const char* ManagedNameOf()
    {
        static_assert(Row::kHasParameters, "a row called from managed code names the parameter list it resolves");
        return Row::kManagedName;
    }
    template<class Row>
    inline Stub<typename Row::Sig> kStub{ManagedNameOf<Row>()};
}

// The call site of the table row <ClassToken>_<member>, under a local name.
// NOLINTBEGIN(bugprone-macro-parentheses): variable is the name declared
#define LUDEX_ICALL_STUB(variable, ClassToken, member) \
    [[maybe_unused]] static auto& variable = ::ManagedICall::kStub<::ICallRows::ClassToken##_##member>;
// NOLINTEND(bugprone-macro-parentheses)
