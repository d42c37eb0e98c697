// Declaring managed classes to the Ostrel runtime.
//
// A managed class is a C++ struct deriving (directly or through its managed parent) from
// ostrel::Object, with no C++ virtual functions. Each class is declared once, in a .cpp, next to
// its definition; the member lines are in runtime order:
//
//   OSTREL_CLASS(Game::Player, "Game.dll", "Game", "Player", LudexEngine::MonoBehaviour, ostrel::TA_Public)
//       OSTREL_FIELD(speed, ostrel::FA_Public)
//       OSTREL_FIELD(target, ostrel::FA_Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
//       OSTREL_CTOR(_ctor)
//       OSTREL_METHOD(Update, ostrel::MA_Private)
//       OSTREL_METHOD_AS("get_Speed", GetSpeed, ostrel::MA_Public)
//   OSTREL_END_CLASS()
//
// Value types use OSTREL_STRUCT, enums OSTREL_ENUM with OSTREL_ENUM_VALUE lines, interfaces
// OSTREL_INTERFACE. Generic classes are templates that carry OSTREL_GENERIC inside, describe
// their members once with OSTREL_GENERIC_MEMBERS in the header, and register their definition
// with OSTREL_GENERIC_CLASS in a .cpp. Iterators (coroutines) derive from ostrel::Iterator.
// Nothing is allocated at static initialisation: the runtime builds the classes in
// ostrel_api_init.
#pragma once

#include <cstddef>
#include <tuple>
#include <typeinfo>

#include "Platform/Ostrel/Ostrel.h"

namespace ostrel
{
    template<typename T> struct Tag {};

    // Stand-ins for corlib classes the declarations refer to.
    struct ValueTypeBase : Object {};
    struct EnumBase : ValueTypeBase {};
    struct VoidTag {};

    class ClassBuilder;
    using DescribeFn = void (*)(ClassBuilder&);

    struct ClassDecl
    {
        const char* assembly;
        const char* namespaze;
        const char* name;
        uint32_t typeFlags;
        uint32_t kind;
        int32_t instanceSize;
        int32_t valueSize;
        uint8_t elementType;
        Class** slot;
        Class** parentSlot;
        DescribeFn describe;
        int32_t genericParameterCount;
        const char* cppName;
        const ClassDecl* next;

        template<typename Self, typename Parent>
        ClassDecl(Tag<Self> self, Tag<Parent> parent, const char* assembly_, const char* namespaze_, const char* name_,
            uint32_t typeFlags_, DescribeFn describe_)
            : ClassDecl(self, parent, assembly_, namespaze_, name_, typeFlags_, kTypeClass, describe_)
        {
        }

        // elementType_ other than kTypeClass declares a corlib primitive.
        template<typename Self, typename Parent>
        ClassDecl(Tag<Self>, Tag<Parent>, const char* assembly_, const char* namespaze_, const char* name_,
            uint32_t typeFlags_, uint8_t elementType_, DescribeFn describe_)
            : assembly(assembly_), namespaze(namespaze_), name(name_), typeFlags(typeFlags_), kind(0),
              instanceSize(0), valueSize(8), elementType(elementType_), slot(&ClassSlot<Self>::value),
              parentSlot(nullptr), describe(describe_), genericParameterCount(0), cppName(typeid(Self).name()),
              next(nullptr)
        {
            if constexpr (!std::is_void_v<Parent>)
                parentSlot = &ClassSlot<Parent>::value;
            if constexpr (std::is_enum_v<Self>)
            {
                kind = CK_ValueType | CK_Enum;
                valueSize = sizeof(Self);
                instanceSize = sizeof(Self) + sizeof(Object);
                elementType = kTypeValueType;
            }
            else if constexpr (std::is_base_of_v<Object, Self>)
            {
                static_assert(!std::is_polymorphic_v<Self>, "a managed class must not have C++ virtual functions");
                static_assert(std::is_void_v<Parent> || std::is_base_of_v<Parent, Self>,
                    "a managed class must derive in C++ from the parent it declares");
                instanceSize = sizeof(Self);
            }
            else if constexpr (std::is_same_v<Self, VoidTag>)
            {
                kind = CK_ValueType | CK_Primitive;
                valueSize = 0;
                instanceSize = sizeof(Object);
            }
            else
            {
                static_assert(std::is_trivially_copyable_v<Self>, "a managed value type must be trivially copyable");
                kind = CK_ValueType;
                valueSize = sizeof(Self);
                instanceSize = sizeof(Self) + sizeof(Object);
                if (elementType_ != kTypeClass)
                    kind |= CK_Primitive;
                else
                    elementType = kTypeValueType;
            }
            Register(this);
        }

        // Open generic definition of a template with one type parameter.
        template<template<typename> class Template, typename Parent>
        ClassDecl(GenericTag<Template>, Tag<Parent>, const char* assembly_, const char* namespaze_, const char* name_,
            uint32_t typeFlags_)
            : assembly(assembly_), namespaze(namespaze_), name(name_), typeFlags(typeFlags_), kind(CK_GenericDefinition),
              instanceSize(sizeof(Object)), valueSize(8), elementType(kTypeClass),
              slot(&ClassSlot<GenericTag<Template>>::value), parentSlot(&ClassSlot<Parent>::value), describe(nullptr),
              genericParameterCount(1), cppName(typeid(GenericTag<Template>).name()), next(nullptr)
        {
            Register(this);
        }

        static void Register(ClassDecl* decl);
    };

    // Declares that an assembly exists even when it has no classes.
    struct AssemblyDecl
    {
        const char* name;
        const AssemblyDecl* next;
        explicit AssemblyDecl(const char* name_);
    };

    // The runtime side of a class declaration; used by the Builder template below.
    class ClassBuilder
    {
    public:
        explicit ClassBuilder(Class* klass) : m_Class(klass) {}
        Class* GetClass() const { return m_Class; }
        void AddField(const char* name, int32_t offset, const Type& type, uint32_t flags);
        void AddStaticField(const char* name, void* address, const Type& type, uint32_t flags);
        void AddLiteral(const char* name, int64_t value, uint32_t flags);
        Method* AddMethod(const char* name, uint32_t flags, const Type& returnType, const Type* params, int count,
            InvokerFn invoker, void* thunk);
        void AddInterface(Class* iface);
        void AddAttribute(Class* attribute, void (*init)(Object*) = nullptr);
        void SetDeclaringClass(Class* outer);
        void SetClassInit(void (*cctor)());
        void SetElementClass(Class* element);

    private:
        Class* m_Class;
        std::vector<Attribute>* m_LastAttributes = nullptr;
    };

    // Stops with a message naming a C++ type that is used in a declaration but not declared itself.
    [[noreturn]] void UndeclaredType(const char* cppName);
    // Stops with a message naming the class of a virtual method that was called but never declared.
    [[noreturn]] void UndeclaredMethod(const char* cppClassName);

    template<typename T>
    Class* DeclaredClassOf()
    {
        Class* klass = ClassOf<T>();
        if (klass == nullptr)
            UndeclaredType(typeid(T).name());
        return klass;
    }

    // ---- types of fields, parameters and results --------------------------------------------

    template<typename T>
    Type TypeOf()
    {
        if constexpr (std::is_void_v<T>)
            return DeclaredClassOf<VoidTag>()->byval;
        else if constexpr (std::is_lvalue_reference_v<T>)
        {
            using U = std::remove_reference_t<T>;
            Type t = TypeOf<std::remove_cv_t<U>>();
            if constexpr (!std::is_const_v<U>)
                t.byref = true;
            return t;
        }
        else if constexpr (IsOut<T>::value)
        {
            Type t = TypeOf<typename IsOut<T>::Target>();
            t.byref = true;
            t.attrs = kParamOut;
            return t;
        }
        else if constexpr (IsRef<T>::value)
            return DeclaredClassOf<typename IsRef<T>::Target>()->byval;
        else if constexpr (std::is_pointer_v<T>)
        {
            using P = std::remove_cv_t<std::remove_pointer_t<T>>;
            if constexpr (kIsManagedObject<P>)
                return DeclaredClassOf<P>()->byval;
            else
            {
                Type t = TypeOf<P>();
                t.byref = true;
                return t;
            }
        }
        else
            return DeclaredClassOf<std::remove_cv_t<T>>()->byval;
    }

    // ---- invokers -----------------------------------------------------------------------------

    // Argument i of an invocation: values are read through args[i], references are args[i]
    // itself, by-reference parameters get the address in args[i].
    template<typename P>
    struct Arg
    {
        static decltype(auto) Get(void* a)
        {
            if constexpr (std::is_lvalue_reference_v<P>)
                return *static_cast<std::remove_reference_t<P>*>(a);
            else if constexpr (IsOut<P>::value)
                return P{static_cast<typename IsOut<P>::Target*>(a)};
            else if constexpr (IsRef<P>::value)
                return P(static_cast<typename IsRef<P>::Target*>(a));
            else if constexpr (std::is_pointer_v<P>)
                return static_cast<P>(a);
            else
                return *static_cast<P*>(a);
        }
    };

    template<typename R>
    Object* ToObject(const R& result)
    {
        if constexpr (IsRef<R>::value)
            return reinterpret_cast<Object*>(result.Get());
        else if constexpr (std::is_pointer_v<R>)
            return reinterpret_cast<Object*>(const_cast<std::remove_cv_t<std::remove_pointer_t<R>>*>(result));
        else
            return ostrel_aot_box(DeclaredClassOf<R>(), &result);
    }

    template<typename F> struct FnTraits;

    // Instance methods; F is the member-function pointer type (const or not).
    template<typename F, typename S, typename R, typename... A>
    struct MemberFnTraits
    {
        using Self = S;
        using Ret = R;
        using Thunk = R (*)(Object*, A...);
        static constexpr bool kStatic = false;
        static constexpr int kArity = sizeof...(A);
        static void Params(Type* out) { int i = 0; ((out[i++] = TypeOf<A>()), ...); (void)out; (void)i; }

        template<F Fn, size_t... I>
        static Object* Call(void* self, void** args, std::index_sequence<I...>)
        {
            S* object = static_cast<S*>(self);
            if constexpr (std::is_void_v<R>)
            {
                (object->*Fn)(Arg<A>::Get(args[I])...);
                return nullptr;
            }
            else
                return ToObject<R>((object->*Fn)(Arg<A>::Get(args[I])...));
        }
        template<F Fn>
        static Object* Invoke(const Method* method, void* self, void** args)
        {
            FrameScope frame(method);
            (void)args;
            return Call<Fn>(self, args, std::index_sequence_for<A...>{});
        }
        template<F Fn>
        static R DirectCall(Object* self, A... a) { return (static_cast<S*>(self)->*Fn)(std::forward<A>(a)...); }
    };

    template<typename S, typename R, typename... A>
    struct FnTraits<R (S::*)(A...)> : MemberFnTraits<R (S::*)(A...), S, R, A...> {};

    template<typename S, typename R, typename... A>
    struct FnTraits<R (S::*)(A...) const> : MemberFnTraits<R (S::*)(A...) const, S, R, A...> {};

    template<typename R, typename... A>
    struct FnTraits<R (*)(A...)>
    {
        using Self = void;
        using Ret = R;
        using Thunk = R (*)(A...);
        static constexpr bool kStatic = true;
        static constexpr int kArity = sizeof...(A);
        static void Params(Type* out) { int i = 0; ((out[i++] = TypeOf<A>()), ...); (void)out; (void)i; }

        template<R (*Fn)(A...), size_t... I>
        static Object* Call(void** args, std::index_sequence<I...>)
        {
            if constexpr (std::is_void_v<R>)
            {
                Fn(Arg<A>::Get(args[I])...);
                return nullptr;
            }
            else
                return ToObject<R>(Fn(Arg<A>::Get(args[I])...));
        }
        template<R (*Fn)(A...)>
        static Object* Invoke(const Method* method, void*, void** args)
        {
            FrameScope frame(method);
            (void)args;
            return Call<Fn>(args, std::index_sequence_for<A...>{});
        }
    };

    // The runtime method declared for a C++ member function, once the class is built.
    template<auto Fn>
    struct MethodSlot
    {
        static inline const Method* value = nullptr;
    };

    // Calls the override of a virtual or interface method for the object's class.
    template<auto Fn, typename... Args>
    decltype(auto) CallVirt(Object* self, Args&&... args)
    {
        using Tr = FnTraits<decltype(Fn)>;
        static_assert(!Tr::kStatic, "virtual calls need an instance method");
        if (self == nullptr)
            ostrel_aot_throw_null_reference();
        const Method* declared = MethodSlot<Fn>::value;
        if (declared == nullptr)
            UndeclaredMethod(typeid(typename Tr::Self).name());
        const Method* target = ostrel_aot_find_interface_slot(self, declared);
        auto thunk = reinterpret_cast<typename Tr::Thunk>(target->thunk);
        FrameScope frame(target);
        return thunk(self, std::forward<Args>(args)...);
    }

    template<typename Self>
    class Builder
    {
    public:
        explicit Builder(ClassBuilder& builder) : m_Builder(builder) {}
        static constexpr int32_t kOffsetBias = kIsManagedObject<Self> ? 0 : static_cast<int32_t>(sizeof(Object));

        template<typename F>
        void Field(const char* name, size_t offset, uint32_t flags)
        {
            m_Builder.AddField(name, static_cast<int32_t>(offset) + kOffsetBias, TypeOf<F>(), flags);
        }
        template<typename F>
        void StaticField(const char* name, F* address, uint32_t flags)
        {
            m_Builder.AddStaticField(name, address, TypeOf<F>(), flags | FA_Static);
        }
        void Literal(const char* name, int64_t value) { m_Builder.AddLiteral(name, value, FA_Public | FA_Static | FA_Literal); }

        template<auto Fn>
        void Method(const char* name, uint32_t flags)
        {
            using Tr = FnTraits<decltype(Fn)>;
            Type params[Tr::kArity + 1];
            Tr::Params(params);
            void* thunk = nullptr;
            InvokerFn invoker;
            if constexpr (Tr::kStatic)
            {
                invoker = &Tr::template Invoke<Fn>;
                thunk = reinterpret_cast<void*>(Fn);
                flags |= MA_Static;
            }
            else
            {
                invoker = &Tr::template Invoke<Fn>;
                thunk = reinterpret_cast<void*>(&Tr::template DirectCall<Fn>);
            }
            MethodSlot<Fn>::value =
                m_Builder.AddMethod(name, flags | MA_HideBySig, TypeOf<typename Tr::Ret>(), params, Tr::kArity, invoker, thunk);
        }

        template<typename Iface>
        void Implements() { m_Builder.AddInterface(DeclaredClassOf<Iface>()); }
        template<typename A>
        void Attribute(void (*init)(Object*) = nullptr) { m_Builder.AddAttribute(DeclaredClassOf<A>(), init); }
        template<typename Outer>
        void NestedIn() { m_Builder.SetDeclaringClass(DeclaredClassOf<Outer>()); }
        void ClassInit(void (*cctor)()) { m_Builder.SetClassInit(cctor); }
        template<typename E>
        void ElementClass() { m_Builder.SetElementClass(DeclaredClassOf<E>()); }

    private:
        ClassBuilder& m_Builder;
    };

    // ---- iterators ------------------------------------------------------------------------------

    // Base of compiled iterators (coroutines): Self defines bool Step() written with the
    // OSTREL_YIELD_* macros; locals live in fields, where the collector sees them.
    template<typename Self>
    struct Iterator : Object
    {
        int32_t _state;
        Ref<Object> _current;

        bool MoveNext() { return static_cast<Self*>(this)->Step(); }
        Ref<Object> get_Current() { return _current; }
        void Dispose()
        {
            _state = -1;
            _current = nullptr;
        }
        void Reset() { ThrowNew("System", "NotSupportedException", "Specified method is not supported."); }
    };

    // ---- internal calls ---------------------------------------------------------------------

    // One internal-call site: resolved by name on first use, then cached. Every site is recorded
    // so that a test can check that each name resolves.
    class ICallSite
    {
    public:
        explicit ICallSite(const char* name);
        const char* Name() const { return m_Name; }
        const ICallSite* Next() const { return m_Next; }
        static const ICallSite* First();

    protected:
        const void* Resolve()
        {
            const void* fn = m_Function.load(std::memory_order_acquire);
            if (fn == nullptr)
            {
                fn = ostrel_aot_resolve_icall(m_Name);
                m_Function.store(fn, std::memory_order_release);
            }
            return fn;
        }

    private:
        const char* m_Name;
        std::atomic<const void*> m_Function{nullptr};
        const ICallSite* m_Next;
    };

    template<typename Sig> class ICall;

    template<typename R, typename... A>
    class ICall<R(A...)> : public ICallSite
    {
    public:
        using ICallSite::ICallSite;
        R operator()(A... args) { return reinterpret_cast<R (*)(A...)>(const_cast<void*>(Resolve()))(args...); }
    };
}

#define OSTREL_CAT_(a, b) a##b
#define OSTREL_CAT(a, b) OSTREL_CAT_(a, b)

#define OSTREL_DECLARE_(n, Decl, Type, ...)                                                                    \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                    \
    static void OSTREL_CAT(ostrel_describe_, n)(::ostrel::Builder<Type>& b);                                  \
    static void OSTREL_CAT(ostrel_describe_thunk_, n)(::ostrel::ClassBuilder& cb)                             \
    {                                                                                                           \
        ::ostrel::Builder<Type> b(cb);                                                                          \
        OSTREL_CAT(ostrel_describe_, n)(b);                                                                     \
    }                                                                                                           \
    static ::ostrel::ClassDecl OSTREL_CAT(ostrel_decl_, n)(__VA_ARGS__, &OSTREL_CAT(ostrel_describe_thunk_, n)); \
    static void OSTREL_CAT(ostrel_describe_, n)([[maybe_unused]] ::ostrel::Builder<Type>& b)                   \
    {                                                                                                           \
        using Self [[maybe_unused]] = Type;

// A reference class (Type derives from Parent).
#define OSTREL_CLASS(Type, assembly, ns, name, Parent, flags) \
    OSTREL_DECLARE_(__COUNTER__, , Type, ::ostrel::Tag<Type>(), ::ostrel::Tag<Parent>(), assembly, ns, name, flags)
// An interface: a struct deriving from ostrel::Object whose methods are declared OSTREL_ABSTRACT.
#define OSTREL_INTERFACE(Type, assembly, ns, name, flags)                                                    \
    OSTREL_DECLARE_(__COUNTER__, , Type, ::ostrel::Tag<Type>(), ::ostrel::Tag<void>(), assembly, ns, name,   \
        (flags) | ::ostrel::TA_Interface | ::ostrel::TA_Abstract)
// A value type: a trivially copyable struct; field offsets are reported for the boxed form.
#define OSTREL_STRUCT(Type, assembly, ns, name, flags) \
    OSTREL_DECLARE_(__COUNTER__, , Type, ::ostrel::Tag<Type>(), ::ostrel::Tag<::ostrel::ValueTypeBase>(), assembly, ns, name, \
        (flags) | ::ostrel::TA_Sealed)
// An enum (a C++ enum); list its members with OSTREL_ENUM_VALUE.
#define OSTREL_ENUM(Type, assembly, ns, name, flags)                                                         \
    OSTREL_DECLARE_(__COUNTER__, , Type, ::ostrel::Tag<Type>(), ::ostrel::Tag<::ostrel::EnumBase>(), assembly, ns, \
        name, (flags) | ::ostrel::TA_Sealed)                                                                  \
        b.template Field<std::underlying_type_t<Self>>("value__", 0, ::ostrel::FA_Public | 0x600);             \
        b.template ElementClass<std::underlying_type_t<Self>>();
// A corlib primitive (System.Int32 and the like).
#define OSTREL_PRIMITIVE(Type, name, code)                                                                   \
    OSTREL_DECLARE_(__COUNTER__, , Type, ::ostrel::Tag<Type>(), ::ostrel::Tag<::ostrel::ValueTypeBase>(),     \
        "mscorlib.dll", "System", name, ::ostrel::TA_Public | ::ostrel::TA_Sealed | ::ostrel::TA_Serializable, \
        static_cast<uint8_t>(code))
#define OSTREL_END_CLASS() } _Pragma("GCC diagnostic pop")

#define OSTREL_FIELD(f, flags) b.template Field<decltype(Self::f)>(#f, offsetof(Self, f), flags);
#define OSTREL_FIELD_AS(metaName, f, flags) b.template Field<decltype(Self::f)>(metaName, offsetof(Self, f), flags);
#define OSTREL_STATIC_FIELD(f, flags) b.StaticField(#f, &Self::f, flags);
#define OSTREL_ENUM_VALUE(member) b.Literal(#member, static_cast<int64_t>(Self::member));
#define OSTREL_METHOD(m, flags) b.template Method<&Self::m>(#m, flags);
#define OSTREL_METHOD_AS(metaName, m, flags) b.template Method<&Self::m>(metaName, flags);
// An overload: Sig is the member-function pointer type, as in bool (Self::*)(int).
#define OSTREL_METHOD_SIG(metaName, m, Sig, flags) b.template Method<static_cast<Sig>(&Self::m)>(metaName, flags);
#define OSTREL_CTOR(m) \
    b.template Method<&Self::m>(".ctor", ::ostrel::MA_Public | ::ostrel::MA_SpecialName | ::ostrel::MA_RTSpecialName);
#define OSTREL_VIRTUAL(m, flags) \
    b.template Method<&Self::m>(#m, (flags) | ::ostrel::MA_Virtual | ::ostrel::MA_NewSlot);
#define OSTREL_OVERRIDE(m, flags) b.template Method<&Self::m>(#m, (flags) | ::ostrel::MA_Virtual);
#define OSTREL_OVERRIDE_AS(metaName, m, flags) b.template Method<&Self::m>(metaName, (flags) | ::ostrel::MA_Virtual);
// An abstract or interface method. Its C++ body forwards to the override:
//   bool MoveNext() { return ostrel::CallVirt<&IEnumerator::MoveNext>(this); }
#define OSTREL_ABSTRACT(m, flags) \
    b.template Method<&Self::m>(#m, (flags) | ::ostrel::MA_Virtual | ::ostrel::MA_NewSlot | ::ostrel::MA_Abstract);
#define OSTREL_ABSTRACT_AS(metaName, m, flags) \
    b.template Method<&Self::m>(metaName, (flags) | ::ostrel::MA_Virtual | ::ostrel::MA_NewSlot | ::ostrel::MA_Abstract);
#define OSTREL_IMPLEMENTS(Iface) b.template Implements<Iface>();
// Attaches an attribute class to the member declared last, or to the class before any member.
#define OSTREL_ATTRIBUTE(A) b.template Attribute<A>();
// An attribute with arguments: the statements fill `attribute` (an A*) after its constructor ran.
//   OSTREL_ATTRIBUTE_INIT(LudexEngine::DefaultExecutionOrder, attribute->m_Order = -100)
#define OSTREL_ATTRIBUTE_INIT(A, ...)                                     \
    b.template Attribute<A>([](::ostrel::Object* object) {                \
        [[maybe_unused]] A* attribute = static_cast<A*>(object);          \
        __VA_ARGS__;                                                      \
    });
#define OSTREL_NESTED_IN(Outer) b.template NestedIn<Outer>();
// Static initialiser: a static void function of the class, run once by ostrel::ClassInit<T>().
#define OSTREL_CCTOR(fn) b.ClassInit(&Self::fn);

// Inside an iterator's declaration: its state fields and the enumerator methods.
#define OSTREL_ITERATOR()                                                                                     \
    OSTREL_FIELD(_state, ::ostrel::FA_Private)                                                                \
    OSTREL_FIELD(_current, ::ostrel::FA_Private)                                                              \
    OSTREL_METHOD(MoveNext, ::ostrel::MA_Public | ::ostrel::MA_Virtual | ::ostrel::MA_NewSlot | ::ostrel::MA_Final) \
    OSTREL_METHOD(get_Current, ::ostrel::MA_Public | ::ostrel::MA_Virtual | ::ostrel::MA_NewSlot | ::ostrel::MA_Final | ::ostrel::MA_SpecialName) \
    OSTREL_METHOD(Dispose, ::ostrel::MA_Public | ::ostrel::MA_Virtual | ::ostrel::MA_NewSlot | ::ostrel::MA_Final) \
    OSTREL_METHOD(Reset, ::ostrel::MA_Public | ::ostrel::MA_Virtual | ::ostrel::MA_NewSlot | ::ostrel::MA_Final) \
    OSTREL_IMPLEMENTS(::System::Collections::IEnumerator)                                                     \
    OSTREL_IMPLEMENTS(::System::IDisposable)

// Body of Step() of an iterator.
#define OSTREL_YIELD_BEGIN() \
    switch (this->_state)    \
    {                        \
    case 0:
#define OSTREL_YIELD_RETURN(value)     \
    do                                 \
    {                                  \
        this->_current = (value);      \
        this->_state = __LINE__;       \
        return true;                   \
    case __LINE__:;                    \
    } while (0)
#define OSTREL_YIELD_BREAK()     \
    do                           \
    {                            \
        this->_state = -1;       \
        this->_current = nullptr; \
        return false;            \
    } while (0)
#define OSTREL_YIELD_END() \
    default:               \
        break;             \
    }                      \
    this->_state = -1;     \
    this->_current = nullptr; \
    return false

// Inside a generic class template with one parameter T: makes each instance a runtime class.
#define OSTREL_GENERIC(Template, T)                                                                    \
    using OstrelGenericSelf = Template;                                                                \
    using OstrelGenericTag = ::ostrel::GenericTag<Template>;                                         \
    static constexpr int kOstrelGenericArgCount = 1;                                                   \
    static void OstrelGenericArgs(::ostrel::Class** out) { out[0] = ::ostrel::ArgClassOf<T>(); }       \
    static void OstrelDescribe(::ostrel::Builder<Template>& b);                                        \
    static void OstrelDescribeThunk(::ostrel::ClassBuilder& cb)                                        \
    {                                                                                                  \
        ::ostrel::Builder<Template> b(cb);                                                             \
        OstrelDescribe(b);                                                                             \
    }
// After the template, in its header: the members of every instance, in runtime order.
#define OSTREL_GENERIC_MEMBERS(Template)                                                               \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")            \
    template<typename T0>                                                                              \
    void Template<T0>::OstrelDescribe([[maybe_unused]] ::ostrel::Builder<Template<T0>>& b)             \
    {                                                                                                  \
        using Self [[maybe_unused]] = Template<T0>;
// In a .cpp: the open generic definition ("List`1").
#define OSTREL_GENERIC_CLASS(Template, assembly, ns, name, Parent, flags)                                \
    static ::ostrel::ClassDecl OSTREL_CAT(ostrel_generic_decl_, __COUNTER__)(                             \
        ::ostrel::GenericTag<Template>(), ::ostrel::Tag<Parent>(), assembly, ns, name, flags);

#define OSTREL_ASSEMBLY(name) static ::ostrel::AssemblyDecl OSTREL_CAT(ostrel_assembly_, __COUNTER__)(name);

// First line of a managed method body: the method appears in stack traces with its file and line,
// also when other managed code calls it directly.   OSTREL_FRAME(Game::Player::Update)
#define OSTREL_FRAME(...) \
    ::ostrel::FrameScope OSTREL_CAT(ostrel_frame_, __LINE__)(::ostrel::MethodSlot<&__VA_ARGS__>::value, __FILE__, __LINE__);

// An internal call used by managed code: OSTREL_ICALL(s_GetValue, "Ns.Class::GetValue(System.Int32)", int(int));
#define OSTREL_ICALL(variable, name, Sig) static ::ostrel::ICall<Sig> variable(name);
