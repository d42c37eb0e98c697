// Declaring managed classes to the Ostrel runtime.
//
// A managed class is a C++ struct deriving (directly or through its managed parent) from
// System::Object, with no C++ virtual functions. It is declared once, in a .cpp next to its
// definition, with its C++ type and parent; its name is the C++ name, and its assembly and
// namespace come from the OSTREL_NAMESPACE line of its C++ namespace. Member lines are in
// runtime order; fields and methods are public unless modifiers say otherwise (Private,
// Protected, Internal, ReadOnly, NotSerialized, Final; classes: Sealed, Abstract, Serializable).
//
//   OSTREL_NAMESPACE(Game, "Game.dll")
//   OSTREL_CLASS(Game::Player, Game::Actor, Sealed)
//   {
//       OSTREL_FIELDS(speed, target)
//       OSTREL_FIELD(cooldown, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
//       OSTREL_METHODS(Start, Update, Blink)
//       OSTREL_OVERRIDE(TakeHit)
//   }
//
// Static fields and methods are found as such. A virtual method is introduced with
// OSTREL_DISPATCH(Name) in the struct (see OstrelTypes.h) and OSTREL_VIRTUAL or OSTREL_ABSTRACT
// here; a class that overrides it writes NameImpl and lists OSTREL_OVERRIDE(Name). Nested
// classes are found from their C++ names. Value types use OSTREL_STRUCT, enums OSTREL_ENUM,
// interfaces OSTREL_INTERFACE. Generic classes are templates that carry OSTREL_GENERIC inside,
// describe their members once with OSTREL_GENERIC_MEMBERS in the header, and declare their
// definition with OSTREL_GENERIC_CLASS in a .cpp (templates of two parameters use OSTREL_GENERIC2
// and OSTREL_GENERIC_MEMBERS2). A class may declare a typed form of a generic class as its parent
// (OSTREL_CLASS(Ns::Scores, Ns::Tally<int32_t>)). Coroutines return ostrel::Coroutine.
// Nothing is allocated at static initialisation: the runtime builds the classes in
// ostrel_api_init, which refuses a class whose declared fields leave part of its object
// undeclared (a reference kept there would be invisible to the collector).
#pragma once

#include <cstddef>
#include <cstring>

#include "Platform/Ostrel/Ostrel.h"

namespace System
{
    struct ValueType : Object
    {
    };
    struct Enum : ValueType
    {
    };
}

namespace ostrel
{
    template<typename T>
    struct Tag
    {
    };

    struct VoidTag
    {
    };

    // Modifiers of a class or member. A raw value holds ECMA-335 attribute bits instead.
    struct Mods
    {
        enum Bits : uint32_t
        {
            kPublic = 1 << 0,
            kPrivate = 1 << 1,
            kProtected = 1 << 2,
            kInternal = 1 << 3,
            kSealed = 1 << 4,
            kAbstract = 1 << 5,
            kSerializable = 1 << 6,
            kNotSerialized = 1 << 7,
            kReadOnly = 1 << 8,
            kFinal = 1 << 9,
            kAccess = kPublic | kPrivate | kProtected | kInternal,
        };

        uint32_t bits = 0;
        uint32_t raw = 0;
        bool hasRaw = false;

        constexpr Mods() = default;
        constexpr Mods(uint32_t rawAttributes) : raw(rawAttributes), hasRaw(true) {}
        static constexpr Mods Of(uint32_t semantic)
        {
            Mods m;
            m.bits = semantic;
            return m;
        }
        friend constexpr Mods operator|(Mods a, Mods b)
        {
            Mods m;
            m.bits = a.bits | b.bits;
            m.raw = a.raw | b.raw;
            m.hasRaw = a.hasRaw || b.hasRaw;
            return m;
        }

        // ECMA-335 attributes for a type, field or method.
        uint32_t TypeFlags(bool nested) const;
        uint32_t FieldFlags() const;
        uint32_t MethodFlags() const;
    };

    // The modifier names that declarations use unqualified.
    struct ModNames
    {
        static constexpr Mods Public = Mods::Of(Mods::kPublic);
        static constexpr Mods Private = Mods::Of(Mods::kPrivate);
        static constexpr Mods Protected = Mods::Of(Mods::kProtected);
        static constexpr Mods Internal = Mods::Of(Mods::kInternal);
        static constexpr Mods Sealed = Mods::Of(Mods::kSealed);
        static constexpr Mods Abstract = Mods::Of(Mods::kAbstract);
        static constexpr Mods Serializable = Mods::Of(Mods::kSerializable);
        static constexpr Mods NotSerialized = Mods::Of(Mods::kNotSerialized);
        static constexpr Mods ReadOnly = Mods::Of(Mods::kReadOnly);
        static constexpr Mods Final = Mods::Of(Mods::kFinal);
    };

    class ClassBuilder;
    using DescribeFn = void (*)(ClassBuilder&);

    // Rules every reference class declaration keeps (checked when it is compiled).
    template<typename Self>
    constexpr bool kHasNoCppVirtuals = !std::is_polymorphic_v<Self>;
    template<typename Self, typename Parent>
    constexpr bool kDerivesFromParent = std::is_void_v<Parent> || std::is_base_of_v<Parent, Self>;

    struct ClassDecl
    {
        const char* assembly;  // null: from the OSTREL_NAMESPACE of the C++ namespace
        const char* namespaze;
        const char* name;        // null: the C++ name
        const char* prettyName;  // PrettyName<T>(): the C++ qualified name is read from it
        Mods mods;
        uint32_t fixedTypeFlags;  // flags of the kind (interface, sealed value type)
        uint32_t kind;
        int32_t instanceSize;
        int32_t valueSize;
        uint8_t elementType;
        Class** slot;
        Class** parentSlot;
        Class* (*genericParent)();  // a parent that is an instance of a generic class, made at link time
        DescribeFn describe;
        int32_t genericParameterCount;
        const ClassDecl* next;

        template<typename Self, typename Parent>
        ClassDecl(Tag<Self>, Tag<Parent>, Mods mods_, uint32_t fixedTypeFlags_, const char* assembly_,
            const char* namespaze_, const char* name_, uint8_t elementType_, DescribeFn describe_)
            : assembly(assembly_)
            , namespaze(namespaze_)
            , name(name_)
            , prettyName(PrettyName<Self>())
            , mods(mods_)
            , fixedTypeFlags(fixedTypeFlags_)
            , kind(0)
            , instanceSize(0)
            , valueSize(8)
            , elementType(elementType_)
            , slot(&ClassSlot<Self>::value)
            , parentSlot(nullptr)
            , genericParent(nullptr)
            , describe(describe_)
            , genericParameterCount(0)
            , next(nullptr)
        {
            if constexpr (GenericInstance<Parent>)
                genericParent = &ClassOf<Parent>;
            else if constexpr (!std::is_void_v<Parent>)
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
                static_assert(kHasNoCppVirtuals<Self>, "a managed class must not have C++ virtual functions");
                static_assert(kDerivesFromParent<Self, Parent>,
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

        // Open generic definition of a template with arity type parameters.
        template<template<typename...> class Template, typename Parent>
        ClassDecl(GenericTag<Template>, Tag<Parent>, Mods mods_, int32_t arity)
            : ClassDecl(PrettyTemplateName<Template>(), &ClassSlot<GenericTag<Template>>::value,
                  &ClassSlot<Parent>::value, mods_, arity)
        {
        }
        // Open generic definition of a template with a parameter pack, at one arity.
        template<template<typename...> class Template, int Arity, typename Parent>
        ClassDecl(GenericArityTag<Template, Arity>, Tag<Parent>, Mods mods_)
            : ClassDecl(PrettyTemplateName<Template>(), &ClassSlot<GenericArityTag<Template, Arity>>::value,
                  &ClassSlot<Parent>::value, mods_, Arity)
        {
        }

        static void Register(ClassDecl* decl);

    private:
        ClassDecl(const char* prettyName_, Class** slot_, Class** parentSlot_, Mods mods_, int32_t arity)
            : assembly(nullptr)
            , namespaze(nullptr)
            , name(nullptr)
            , prettyName(prettyName_)
            , mods(mods_)
            , fixedTypeFlags(0)
            , kind(CK_GenericDefinition)
            , instanceSize(sizeof(Object))
            , valueSize(8)
            , elementType(kTypeClass)
            , slot(slot_)
            , parentSlot(parentSlot_)
            , genericParent(nullptr)
            , describe(nullptr)
            , genericParameterCount(arity)
            , next(nullptr)
        {
            Register(this);
        }
    };

    // Classes whose C++ namespace is cppNamespace, or inside it, belong to this assembly; their
    // managed namespace is managedNamespace (by default the C++ one with dots) followed by the
    // inner C++ namespaces.
    struct NamespaceDecl
    {
        const char* cppNamespace;
        const char* assembly;
        const char* managedNamespace;
        const NamespaceDecl* next;
        NamespaceDecl(const char* cppNamespace_, const char* assembly_, const char* managedNamespace_ = nullptr);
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
        // Special-name flags follow from the name; an override without access takes the access
        // of the method it overrides.
        Method* AddMethod(const char* name, uint32_t flags, const Type& returnType, const Type* params, int count,
            InvokerFn invoker, void* thunk);
        void AddInterface(Class* iface);
        void AddAttribute(Class* attribute, void (*init)(Object*) = nullptr);
        void SetClassInit(void (*cctor)());
        void SetFinalizer(void (*finalizer)(Object*));
        void SetElementClass(Class* element);

    private:
        Class* m_Class;
        std::vector<Attribute>* m_LastAttributes = nullptr;
    };

    // The class of IEnumerator, which the runtime reports as the type of a coroutine.
    Class* EnumeratorClass();

    // ---- types of fields, parameters and results --------------------------------------------

    template<typename T>
    Type TypeOf()
    {
        if constexpr (std::is_void_v<T>)
            return DeclaredClassOf<VoidTag>()->byval;
        else if constexpr (std::is_same_v<std::remove_cv_t<T>, Coroutine>)
            return EnumeratorClass()->byval;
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
        if constexpr (std::is_same_v<R, Coroutine>)
            return result.Get();
        else if constexpr (IsRef<R>::value)
            return reinterpret_cast<Object*>(result.Get());
        else if constexpr (std::is_pointer_v<R>)
            return reinterpret_cast<Object*>(const_cast<std::remove_cv_t<std::remove_pointer_t<R>>*>(result));
        else
            return ostrel_aot_box(DeclaredClassOf<R>(), &result);
    }

    template<typename F>
    struct FnTraits;

    // Instance methods; F is the member-function pointer type (const or not).
    template<typename F, typename S, typename R, typename... A>
    struct MemberFnTraits : FnSig<F>
    {
        static constexpr int kArity = sizeof...(A);
        static void Params(Type* out)
        {
            int i = 0;
            ((out[i++] = TypeOf<A>()), ...);
            (void)out;
            (void)i;
        }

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
        // A value type's method is called on the value inside its boxed object.
        template<F Fn>
        static R DirectCall(Object* self, A... a)
        {
            if constexpr (kIsManagedObject<S>)
                return (static_cast<S*>(self)->*Fn)(std::forward<A>(a)...);
            else
                return (reinterpret_cast<S*>(reinterpret_cast<char*>(self) + sizeof(Object))->*Fn)(
                    std::forward<A>(a)...);
        }
    };

    template<typename S, typename R, typename... A>
    struct FnTraits<R (S::*)(A...)> : MemberFnTraits<R (S::*)(A...), S, R, A...>
    {
    };

    template<typename S, typename R, typename... A>
    struct FnTraits<R (S::*)(A...) const> : MemberFnTraits<R (S::*)(A...) const, S, R, A...>
    {
    };

    template<typename R, typename... A>
    struct FnTraits<R (*)(A...)> : FnSig<R (*)(A...)>
    {
        static constexpr int kArity = sizeof...(A);
        static void Params(Type* out)
        {
            int i = 0;
            ((out[i++] = TypeOf<A>()), ...);
            (void)out;
            (void)i;
        }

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

    // The class a member pointer belongs to, and the member's type.
    template<typename M>
    struct MemberOf;
    template<typename C, typename T>
    struct MemberOf<T C::*>
    {
        using Class = C;
        using Type = T;
    };

    // A member-function pointer type of S from a function type: MemberFnOf<S, void(int)>.
    template<typename S, typename F>
    struct MemberFnOfImpl;
    template<typename S, typename R, typename... A>
    struct MemberFnOfImpl<S, R(A...)>
    {
        using type = R (S::*)(A...);
    };
    template<typename S, typename F>
    using MemberFnOf = typename MemberFnOfImpl<S, F>::type;
    template<typename S, typename F>
    struct ConstMemberFnOfImpl;
    template<typename S, typename R, typename... A>
    struct ConstMemberFnOfImpl<S, R(A...)>
    {
        using type = R (S::*)(A...) const;
    };
    template<typename S, typename F>
    using ConstMemberFnOf = typename ConstMemberFnOfImpl<S, F>::type;

    // Raises MissingMethodException for an abstract method invoked directly.
    Object* InvokeAbstract(const Method* method, void* self, void** args);

    template<typename Self>
    class Builder
    {
    public:
        explicit Builder(ClassBuilder& builder) : m_Builder(builder) {}
        static constexpr int32_t kOffsetBias = kIsManagedObject<Self> ? 0 : static_cast<int32_t>(sizeof(Object));

        // An instance field (a data member pointer) or a static field (a pointer).
        template<auto Member>
        void Field(const char* name, Mods mods = {})
        {
            using M = decltype(Member);
            if constexpr (std::is_member_object_pointer_v<M>)
            {
                static_assert(std::is_same_v<typename MemberOf<M>::Class, Self>,
                    "a declaration lists the fields of its own class");
                static_assert(sizeof(M) == sizeof(std::ptrdiff_t), "a data member pointer holds the member's offset");
                using F = std::remove_extent_t<typename MemberOf<M>::Type>;
                M member = Member;
                std::ptrdiff_t offset;
                std::memcpy(&offset, &member, sizeof(offset));
                m_Builder.AddField(name, static_cast<int32_t>(offset) + kOffsetBias, TypeOf<F>(), mods.FieldFlags());
            }
            else
            {
                static_assert(std::is_pointer_v<M>, "a field is a data member or a static data member");
                using F = std::remove_extent_t<std::remove_pointer_t<M>>;
                m_Builder.AddStaticField(name, Member, TypeOf<F>(), mods.FieldFlags() | FA_Static);
            }
        }
        void Literal(const char* name, int64_t value)
        {
            m_Builder.AddLiteral(name, value, FA_Public | FA_Static | FA_Literal);
        }

        template<auto Fn>
        void Method(const char* name, Mods mods = {}, uint32_t kindFlags = 0)
        {
            MethodSlot<Fn>::value = Add<Fn>(name, mods.MethodFlags() | kindFlags);
        }
        // A virtual method introduced by this class; Key is its dispatcher.
        template<auto Key, auto Fn>
        void Virtual(const char* name, Mods mods = {})
        {
            CheckDispatcher<Key>();
            MethodSlot<Fn>::value = MethodSlot<Key>::value = Add<Fn>(name,
                mods.MethodFlags() | MA_Virtual | MA_NewSlot);
        }
        // An abstract method introduced by this class: F is the type of its (declared only) body.
        template<auto Key, typename F>
        void Abstract(const char* name, Mods mods = {})
        {
            CheckDispatcher<Key>();
            using Tr = FnTraits<F>;
            static_assert(!Tr::kStatic, "an abstract method is an instance method");
            Type params[Tr::kArity + 1];
            Tr::Params(params);
            MethodSlot<Key>::value = m_Builder.AddMethod(name,
                mods.MethodFlags() | MA_Virtual | MA_NewSlot | MA_Abstract, TypeOf<typename Tr::Ret>(), params,
                Tr::kArity, &InvokeAbstract, nullptr);
        }
        template<auto Fn>
        void Override(const char* name, Mods mods = {})
        {
            uint32_t flags = mods.MethodFlags();
            if (!mods.hasRaw && (mods.bits & Mods::kAccess) == 0)
                flags &= ~0x7u;  // the access of the overridden method
            MethodSlot<Fn>::value = Add<Fn>(name, flags | MA_Virtual);
        }

        template<typename Iface>
        void Implements()
        {
            m_Builder.AddInterface(DeclaredClassOf<Iface>());
        }
        template<typename A>
        void Attribute(void (*init)(Object*) = nullptr)
        {
            m_Builder.AddAttribute(DeclaredClassOf<A>(), init);
        }
        void ClassInit(void (*cctor)()) { m_Builder.SetClassInit(cctor); }
        template<auto Fn>
        void Finalizer()
        {
            static_assert(std::is_same_v<decltype(Fn), void (Self::*)()>, "a finaliser is a void instance method");
            m_Builder.SetFinalizer([](Object* object) { (static_cast<Self*>(object)->*Fn)(); });
        }
        template<typename E>
        void ElementClass()
        {
            m_Builder.SetElementClass(DeclaredClassOf<E>());
        }

        // Members every class of its kind has: an enum's value and underlying class.
        void Prologue()
        {
            if constexpr (std::is_enum_v<Self>)
            {
                using U = std::underlying_type_t<Self>;
                m_Builder.AddField("value__", int32_t(sizeof(Object)), TypeOf<U>(), FA_Public | 0x600);
                ElementClass<U>();
            }
        }

    private:
        template<auto Fn>
        const ostrel::Method* Add(const char* name, uint32_t flags)
        {
            using Tr = FnTraits<decltype(Fn)>;
            Type params[Tr::kArity + 1];
            Tr::Params(params);
            void* thunk;
            if constexpr (Tr::kStatic)
            {
                thunk = reinterpret_cast<void*>(Fn);
                flags |= MA_Static;
            }
            else
            {
                static_assert(std::is_same_v<typename Tr::Self, Self>,
                    "a declaration lists the methods of its own class");
                thunk = reinterpret_cast<void*>(&Tr::template DirectCall<Fn>);
            }
            return m_Builder.AddMethod(name, flags | MA_HideBySig, TypeOf<typename Tr::Ret>(), params, Tr::kArity,
                &Tr::template Invoke<Fn>, thunk);
        }
        template<auto Key>
        static void CheckDispatcher()
        {
            static_assert(std::is_same_v<decltype(Key), void (Self::*)()>,
                "OSTREL_DISPATCH(name) belongs in the struct of the class that introduces the virtual method");
        }

        ClassBuilder& m_Builder;
    };

    // What a declaration's member lines see: Self and the modifier names.
    template<typename T>
    struct DescribeBase : ModNames
    {
        using Self = T;
    };

    // The member lines of every instance of a generic template (OSTREL_GENERIC_MEMBERS).
    template<typename T>
    struct GenericMembers;

    // ---- internal calls ---------------------------------------------------------------------

    // One internal-call site: resolved by name on first use, then cached until the name is bound to
    // another function. Every site is recorded so that a test can check that each name resolves.
    class ICallSite
    {
    public:
        explicit ICallSite(const char* name);
        const char* Name() const { return m_Name; }
        const ICallSite* Next() const { return m_Next; }
        static const ICallSite* First();
        // Drops the cached function of every site that resolves through the name (a full name, or
        // one without its parameter list); the runtime calls it, under its lock, on a rebinding.
        static void ForgetResolved(const char* name);

    protected:
        const void* Resolve()
        {
            const void* fn = m_Function.load(std::memory_order_acquire);
            return fn != nullptr ? fn : ResolveAndCache();
        }

    private:
        const void* ResolveAndCache();

        const char* m_Name;
        mutable std::atomic<const void*> m_Function{nullptr};
        const ICallSite* m_Next;
    };

    template<typename Sig>
    class ICall;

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

// OSTREL_FOR_EACH(M, a, b, c) expands to M(a) M(b) M(c); up to 32 items.
#define OSTREL_FE_1(M, x) M(x)
#define OSTREL_FE_2(M, x, ...) M(x) OSTREL_FE_1(M, __VA_ARGS__)
#define OSTREL_FE_3(M, x, ...) M(x) OSTREL_FE_2(M, __VA_ARGS__)
#define OSTREL_FE_4(M, x, ...) M(x) OSTREL_FE_3(M, __VA_ARGS__)
#define OSTREL_FE_5(M, x, ...) M(x) OSTREL_FE_4(M, __VA_ARGS__)
#define OSTREL_FE_6(M, x, ...) M(x) OSTREL_FE_5(M, __VA_ARGS__)
#define OSTREL_FE_7(M, x, ...) M(x) OSTREL_FE_6(M, __VA_ARGS__)
#define OSTREL_FE_8(M, x, ...) M(x) OSTREL_FE_7(M, __VA_ARGS__)
#define OSTREL_FE_9(M, x, ...) M(x) OSTREL_FE_8(M, __VA_ARGS__)
#define OSTREL_FE_10(M, x, ...) M(x) OSTREL_FE_9(M, __VA_ARGS__)
#define OSTREL_FE_11(M, x, ...) M(x) OSTREL_FE_10(M, __VA_ARGS__)
#define OSTREL_FE_12(M, x, ...) M(x) OSTREL_FE_11(M, __VA_ARGS__)
#define OSTREL_FE_13(M, x, ...) M(x) OSTREL_FE_12(M, __VA_ARGS__)
#define OSTREL_FE_14(M, x, ...) M(x) OSTREL_FE_13(M, __VA_ARGS__)
#define OSTREL_FE_15(M, x, ...) M(x) OSTREL_FE_14(M, __VA_ARGS__)
#define OSTREL_FE_16(M, x, ...) M(x) OSTREL_FE_15(M, __VA_ARGS__)
#define OSTREL_FE_17(M, x, ...) M(x) OSTREL_FE_16(M, __VA_ARGS__)
#define OSTREL_FE_18(M, x, ...) M(x) OSTREL_FE_17(M, __VA_ARGS__)
#define OSTREL_FE_19(M, x, ...) M(x) OSTREL_FE_18(M, __VA_ARGS__)
#define OSTREL_FE_20(M, x, ...) M(x) OSTREL_FE_19(M, __VA_ARGS__)
#define OSTREL_FE_21(M, x, ...) M(x) OSTREL_FE_20(M, __VA_ARGS__)
#define OSTREL_FE_22(M, x, ...) M(x) OSTREL_FE_21(M, __VA_ARGS__)
#define OSTREL_FE_23(M, x, ...) M(x) OSTREL_FE_22(M, __VA_ARGS__)
#define OSTREL_FE_24(M, x, ...) M(x) OSTREL_FE_23(M, __VA_ARGS__)
#define OSTREL_FE_25(M, x, ...) M(x) OSTREL_FE_24(M, __VA_ARGS__)
#define OSTREL_FE_26(M, x, ...) M(x) OSTREL_FE_25(M, __VA_ARGS__)
#define OSTREL_FE_27(M, x, ...) M(x) OSTREL_FE_26(M, __VA_ARGS__)
#define OSTREL_FE_28(M, x, ...) M(x) OSTREL_FE_27(M, __VA_ARGS__)
#define OSTREL_FE_29(M, x, ...) M(x) OSTREL_FE_28(M, __VA_ARGS__)
#define OSTREL_FE_30(M, x, ...) M(x) OSTREL_FE_29(M, __VA_ARGS__)
#define OSTREL_FE_31(M, x, ...) M(x) OSTREL_FE_30(M, __VA_ARGS__)
#define OSTREL_FE_32(M, x, ...) M(x) OSTREL_FE_31(M, __VA_ARGS__)
#define OSTREL_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, _21, \
    _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, N, ...) \
    N
#define OSTREL_COUNT(...) \
    OSTREL_COUNT_(__VA_ARGS__, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, \
        10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define OSTREL_FOR_EACH(M, ...) OSTREL_CAT(OSTREL_FE_, OSTREL_COUNT(__VA_ARGS__))(M, __VA_ARGS__)

// A declaration: a struct whose Members function holds the member lines written after the macro.
#define OSTREL_DECLARE_(n, Type, ...) \
    namespace \
    { \
        struct OSTREL_CAT(ostrel_declaration_, n) : ::ostrel::DescribeBase<Type> \
        { \
            static void Members(::ostrel::Builder<Type>& ostrel_b); \
            static void Describe(::ostrel::ClassBuilder& builder) \
            { \
                ::ostrel::Builder<Type> b(builder); \
                b.Prologue(); \
                Members(b); \
            } \
            static inline const ::ostrel::ClassDecl decl{__VA_ARGS__, &Describe}; \
        }; \
    } \
    void OSTREL_CAT(ostrel_declaration_, n)::Members([[maybe_unused]] ::ostrel::Builder<Type>& ostrel_b)

#define OSTREL_ARGC_(_1, _2, _3, _4, _5, _6, N, ...) N
#define OSTREL_ARGC(...) OSTREL_ARGC_(__VA_ARGS__, 6, 5, 4, 3, 2, 1, 0)

// A reference class: OSTREL_CLASS(Type, Parent[, modifiers]) { member lines }.
#define OSTREL_CLASS(...) OSTREL_CAT(OSTREL_CLASS_, OSTREL_ARGC(__VA_ARGS__))(__VA_ARGS__)
#define OSTREL_CLASS_2(Type, Parent) OSTREL_CLASS_3(Type, Parent, )
#define OSTREL_CLASS_3(Type, Parent, mods) \
    OSTREL_DECLARE_(__COUNTER__, Type, ::ostrel::Tag<Type>(), ::ostrel::Tag<Parent>(), ::ostrel::Mods{mods}, 0u, \
        nullptr, nullptr, nullptr, ::ostrel::kTypeClass)
// The earlier form, with explicit names and ECMA-335 flags, closed by OSTREL_END_CLASS():
//   OSTREL_CLASS(Type, "Assembly.dll", "Namespace", "Name", Parent, ostrel::TA_Public) ... OSTREL_END_CLASS()
#define OSTREL_CLASS_6(Type, assembly, ns, name, Parent, flags) \
    OSTREL_DECLARE_(__COUNTER__, Type, ::ostrel::Tag<Type>(), ::ostrel::Tag<Parent>(), ::ostrel::Mods(flags), 0u, \
        assembly, ns, name, ::ostrel::kTypeClass) \
    {
#define OSTREL_END_CLASS() }

// An interface: a struct deriving from System::Object whose methods are OSTREL_ABSTRACT.
#define OSTREL_INTERFACE(Type, ...) \
    OSTREL_DECLARE_(__COUNTER__, Type, ::ostrel::Tag<Type>(), ::ostrel::Tag<void>(), ::ostrel::Mods{__VA_ARGS__}, \
        uint32_t(::ostrel::TA_Interface | ::ostrel::TA_Abstract), nullptr, nullptr, nullptr, ::ostrel::kTypeClass)
// A value type: a trivially copyable struct; field offsets are reported for the boxed form.
#define OSTREL_STRUCT(Type, ...) \
    OSTREL_DECLARE_(__COUNTER__, Type, ::ostrel::Tag<Type>(), ::ostrel::Tag<::System::ValueType>(), \
        ::ostrel::Mods{__VA_ARGS__}, uint32_t(::ostrel::TA_Sealed), nullptr, nullptr, nullptr, ::ostrel::kTypeClass)
// An enum (a C++ enum); list its members with OSTREL_ENUM_VALUES.
#define OSTREL_ENUM(Type, ...) \
    OSTREL_DECLARE_(__COUNTER__, Type, ::ostrel::Tag<Type>(), ::ostrel::Tag<::System::Enum>(), \
        ::ostrel::Mods{__VA_ARGS__}, uint32_t(::ostrel::TA_Sealed), nullptr, nullptr, nullptr, ::ostrel::kTypeClass)
// A corlib primitive (System.Int32 and the like).
#define OSTREL_PRIMITIVE(Type, name, code) \
    OSTREL_DECLARE_(__COUNTER__, Type, ::ostrel::Tag<Type>(), ::ostrel::Tag<::System::ValueType>(), \
        ::ostrel::Mods(::ostrel::TA_Public | ::ostrel::TA_Sealed | ::ostrel::TA_Serializable), 0u, "mscorlib.dll", \
        "System", name, static_cast<uint8_t>(code))

// The assembly of the classes in a C++ namespace (and the namespaces inside it), optionally
// with a managed namespace name other than the C++ one:
//   OSTREL_NAMESPACE(Game, "Game.dll")
//   OSTREL_NAMESPACE(Ludex::Api, "LudexEngine.dll", "LudexEngine")
#define OSTREL_NAMESPACE(Ns, assembly, ...) OSTREL_NAMESPACE_(__COUNTER__, Ns, assembly __VA_OPT__(, ) __VA_ARGS__)
#define OSTREL_NAMESPACE_(n, Ns, ...) \
    namespace \
    { \
        namespace OSTREL_CAT(ostrel_namespace_check_, n) = Ns; \
        const ::ostrel::NamespaceDecl OSTREL_CAT(ostrel_namespace_, n)(#Ns, __VA_ARGS__); \
    }

#define OSTREL_ASSEMBLY(name) static ::ostrel::AssemblyDecl OSTREL_CAT(ostrel_assembly_, __COUNTER__)(name);

// ---- member lines -----------------------------------------------------------------------------

// A field (an instance or static data member); OSTREL_FIELDS lists public ones.
#define OSTREL_FIELD(f, ...) ostrel_b.template Field<&Self::f>(#f, ::ostrel::Mods{__VA_ARGS__});
#define OSTREL_FIELD_AS(metaName, f, ...) ostrel_b.template Field<&Self::f>(metaName, ::ostrel::Mods{__VA_ARGS__});
#define OSTREL_FIELDS(...) OSTREL_FOR_EACH(OSTREL_FIELD, __VA_ARGS__)
#define OSTREL_ENUM_VALUE_(member) ostrel_b.Literal(#member, static_cast<int64_t>(Self::member));
#define OSTREL_ENUM_VALUES(...) OSTREL_FOR_EACH(OSTREL_ENUM_VALUE_, __VA_ARGS__)

// A method (instance or static); OSTREL_METHODS lists public ones. An interface's method is
// implemented by a method of the same name and signature.
#define OSTREL_METHOD(m, ...) ostrel_b.template Method<&Self::m>(#m, ::ostrel::Mods{__VA_ARGS__});
#define OSTREL_METHOD_AS(metaName, m, ...) ostrel_b.template Method<&Self::m>(metaName, ::ostrel::Mods{__VA_ARGS__});
#define OSTREL_METHODS(...) OSTREL_FOR_EACH(OSTREL_METHOD, __VA_ARGS__)
// One overload of a C++ member function or static function, by its function type:
//   OSTREL_OVERLOAD(Log, void(System::String*))   OSTREL_STATIC_OVERLOAD(Max, int32_t(int32_t, int32_t))
#define OSTREL_OVERLOAD(m, ...) \
    ostrel_b.template Method<static_cast<::ostrel::MemberFnOf<Self, __VA_ARGS__>>(&Self::m)>(#m);
// A const member function's overload: OSTREL_CONST_OVERLOAD(Equals, bool(const Vector3&)).
#define OSTREL_CONST_OVERLOAD(m, ...) \
    ostrel_b.template Method<static_cast<::ostrel::ConstMemberFnOf<Self, __VA_ARGS__>>(&Self::m)>(#m);
#define OSTREL_STATIC_OVERLOAD(m, ...) \
    ostrel_b.template Method<static_cast<std::add_pointer_t<__VA_ARGS__>>(&Self::m)>(#m);
// Constructors: the class's _ctor member functions. OSTREL_CTOR() when there is one, otherwise
// one line per overload by its function type: OSTREL_CTOR(void(System::String*)).
#define OSTREL_CTOR(...) OSTREL_CAT(OSTREL_CTOR_, __VA_OPT__(SIG))(__VA_ARGS__)
#define OSTREL_CTOR_() \
    ostrel_b.template Method<&Self::_ctor>(".ctor", ::ostrel::Mods{}, \
        ::ostrel::MA_SpecialName | ::ostrel::MA_RTSpecialName);
#define OSTREL_CTOR_SIG(...) \
    ostrel_b.template Method<static_cast<::ostrel::MemberFnOf<Self, __VA_ARGS__>>(&Self::_ctor)>(".ctor", \
        ::ostrel::Mods{}, ::ostrel::MA_SpecialName | ::ostrel::MA_RTSpecialName);

// Virtual methods: one introduced here (its struct has OSTREL_DISPATCH(m) and mImpl), one
// introduced here without a body, and an override of an inherited one (mImpl in this struct).
#define OSTREL_VIRTUAL(m, ...) \
    ostrel_b.template Virtual<&Self::OstrelDispatches_##m, &Self::m##Impl>(#m, ::ostrel::Mods{__VA_ARGS__});
#define OSTREL_ABSTRACT(m, ...) \
    ostrel_b.template Abstract<&Self::OstrelDispatches_##m, decltype(&Self::m##Impl)>(#m, ::ostrel::Mods{__VA_ARGS__});
#define OSTREL_OVERRIDE(m, ...) ostrel_b.template Override<&Self::m##Impl>(#m, ::ostrel::Mods{__VA_ARGS__});
#define OSTREL_VIRTUALS(...) OSTREL_FOR_EACH(OSTREL_VIRTUAL, __VA_ARGS__)
#define OSTREL_ABSTRACTS(...) OSTREL_FOR_EACH(OSTREL_ABSTRACT, __VA_ARGS__)
#define OSTREL_OVERRIDES(...) OSTREL_FOR_EACH(OSTREL_OVERRIDE, __VA_ARGS__)

#define OSTREL_IMPLEMENTS(Iface) ostrel_b.template Implements<Iface>();
// Attaches an attribute class to the member declared last, or to the class before any member.
#define OSTREL_ATTRIBUTE(A) ostrel_b.template Attribute<A>();
// An attribute with arguments: the statements fill `attribute` (an A*) after its constructor ran.
//   OSTREL_ATTRIBUTE_INIT(LudexEngine::DefaultExecutionOrder, attribute->m_Order = -100)
#define OSTREL_ATTRIBUTE_INIT(A, ...) \
    ostrel_b.template Attribute<A>([](::ostrel::Object* object) { \
        [[maybe_unused]] A* attribute = static_cast<A*>(object); \
        __VA_ARGS__; \
    });
// Static initialiser: a static void function of the class, run once by ostrel::ClassInit<T>().
#define OSTREL_CCTOR(fn) ostrel_b.ClassInit(&Self::fn);
// Finaliser: a void instance method run once on the runtime's finaliser thread after the object
// became unreachable, unless System::GC::SuppressFinalize was called for it. Subclasses inherit it.
#define OSTREL_FINALIZER(fn) ostrel_b.template Finalizer<&Self::fn>();

// ---- generic classes --------------------------------------------------------------------------

// Inside a generic class template with one parameter T: makes each instance a runtime class.
#define OSTREL_GENERIC(Template, T) \
    using OstrelGenericSelf = Template; \
    using OstrelGenericTag = ::ostrel::GenericTag<Template>; \
    static constexpr int kOstrelGenericArgCount = 1; \
    static void OstrelGenericArgs(::ostrel::Class** out) \
    { \
        out[0] = ::ostrel::ArgClassOf<T>(); \
    } \
    static void OstrelDescribeThunk(::ostrel::ClassBuilder& cb) \
    { \
        ::ostrel::Builder<Template> b(cb); \
        ::ostrel::GenericMembers<Template>::Members(b); \
    }
// The same inside a template with two parameters.
#define OSTREL_GENERIC2(Template, T0, T1) \
    using OstrelGenericSelf = Template; \
    using OstrelGenericTag = ::ostrel::GenericTag<Template>; \
    static constexpr int kOstrelGenericArgCount = 2; \
    static void OstrelGenericArgs(::ostrel::Class** out) \
    { \
        out[0] = ::ostrel::ArgClassOf<T0>(); \
        out[1] = ::ostrel::ArgClassOf<T1>(); \
    } \
    static void OstrelDescribeThunk(::ostrel::ClassBuilder& cb) \
    { \
        ::ostrel::Builder<Template> b(cb); \
        ::ostrel::GenericMembers<Template>::Members(b); \
    }
// The same inside a template with a parameter pack: every arity declared with
// OSTREL_GENERIC_CLASS_ARITY is a definition of its own ("LudexEvent`2", "LudexEvent`3").
#define OSTREL_GENERIC_PACK(Template, Pack) \
    using OstrelGenericSelf = Template; \
    using OstrelGenericTag = ::ostrel::GenericArityTag<Template, int(sizeof...(Pack))>; \
    static constexpr int kOstrelGenericArgCount = int(sizeof...(Pack)); \
    static void OstrelGenericArgs(::ostrel::Class** out) \
    { \
        int i = 0; \
        ((out[i++] = ::ostrel::ArgClassOf<Pack>()), ...); \
    } \
    static void OstrelDescribeThunk(::ostrel::ClassBuilder& cb) \
    { \
        ::ostrel::Builder<Template> b(cb); \
        ::ostrel::GenericMembers<Template>::Members(b); \
    }
// Inside a generic class template derived from an instance of another generic class, after
// OSTREL_GENERIC: that instance is the parent of each of its instances. Its open definition is the
// parent given to OSTREL_GENERIC_CLASS, and its arguments are the instance's own.
#define OSTREL_GENERIC_PARENT(...) using OstrelGenericParent = __VA_ARGS__;
// After the template, in its header and at global scope: the member lines of every instance.
// Template is a template name, which takes no parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define OSTREL_GENERIC_MEMBERS(Template) \
    template<typename OstrelT0> \
    struct ostrel::GenericMembers<Template<OstrelT0>> : ::ostrel::ModNames \
    { \
        using Self = Template<OstrelT0>; \
        static void Members(::ostrel::Builder<Self>& ostrel_b); \
    }; \
    template<typename OstrelT0> \
    void ostrel::GenericMembers<Template<OstrelT0>>::Members( \
        [[maybe_unused]] ::ostrel::Builder<Template<OstrelT0>>& ostrel_b)
#define OSTREL_GENERIC_MEMBERS2(Template) \
    template<typename OstrelT0, typename OstrelT1> \
    struct ostrel::GenericMembers<Template<OstrelT0, OstrelT1>> : ::ostrel::ModNames \
    { \
        using Self = Template<OstrelT0, OstrelT1>; \
        static void Members(::ostrel::Builder<Self>& ostrel_b); \
    }; \
    template<typename OstrelT0, typename OstrelT1> \
    void ostrel::GenericMembers<Template<OstrelT0, OstrelT1>>::Members( \
        [[maybe_unused]] ::ostrel::Builder<Template<OstrelT0, OstrelT1>>& ostrel_b)
// Of a template with a parameter pack: OstrelT is the pack.
#define OSTREL_GENERIC_MEMBERS_PACK(Template) \
    template<typename... OstrelT> \
    struct ostrel::GenericMembers<Template<OstrelT...>> : ::ostrel::ModNames \
    { \
        using Self = Template<OstrelT...>; \
        static void Members(::ostrel::Builder<Self>& ostrel_b); \
    }; \
    template<typename... OstrelT> \
    void ostrel::GenericMembers<Template<OstrelT...>>::Members( \
        [[maybe_unused]] ::ostrel::Builder<Template<OstrelT...>>& ostrel_b)
// NOLINTEND(bugprone-macro-parentheses)
// In a .cpp: the open generic definition ("List`1", "Dictionary`2").
#define OSTREL_GENERIC_CLASS(Template, Parent, ...) OSTREL_GENERIC_CLASS_(__COUNTER__, Template, Parent, __VA_ARGS__)
#define OSTREL_GENERIC_CLASS_(n, Template, Parent, ...) \
    namespace \
    { \
        struct OSTREL_CAT(ostrel_generic_declaration_, n) : ::ostrel::ModNames \
        { \
            static inline const ::ostrel::ClassDecl decl{::ostrel::GenericTag<Template>(), ::ostrel::Tag<Parent>(), \
                ::ostrel::Mods{__VA_ARGS__}, ::ostrel::GenericArity<Template>()}; \
        }; \
    }

// The definition of a template with a parameter pack at one arity.
#define OSTREL_GENERIC_CLASS_ARITY(Template, Arity, Parent, ...) \
    OSTREL_GENERIC_CLASS_ARITY_(__COUNTER__, Template, Arity, Parent, __VA_ARGS__)
#define OSTREL_GENERIC_CLASS_ARITY_(n, Template, Arity, Parent, ...) \
    namespace \
    { \
        struct OSTREL_CAT(ostrel_generic_declaration_, n) : ::ostrel::ModNames \
        { \
            static inline const ::ostrel::ClassDecl decl{::ostrel::GenericArityTag<Template, Arity>(), \
                ::ostrel::Tag<Parent>(), ::ostrel::Mods{__VA_ARGS__}}; \
        }; \
    }

// An internal call typed by its site: OSTREL_ICALL(s_GetValue, "Ns.Class::GetValue(System.Int32)", int(int)).
// The engine's calls come from their table rows instead (LUDEX_ICALL_STUB, checked against the row).
#define OSTREL_ICALL(variable, name, Sig) static ::ostrel::ICall<Sig> variable(name);
