// The C++ face of the Ostrel runtime that managed code is written against: references that
// throw NullReferenceException, managed exceptions, arrays, class lookup from C++ types, virtual
// dispatch, stack frames, object creation and coroutines. Class declarations are in
// OstrelDeclare.h.
#pragma once

#include <coroutine>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "Platform/Ostrel/OstrelApi.h"

namespace System::Collections
{
    struct IEnumerator;
}

template<typename T>
constexpr const char* OstrelPrettyName()
{
    return __PRETTY_FUNCTION__;
}
template<template<typename...> class Template>
constexpr const char* OstrelPrettyTemplateName()
{
    return __PRETTY_FUNCTION__;
}

namespace ostrel
{
    // ---- class lookup from C++ types --------------------------------------------------------

    // Filled by the runtime when it builds the class declared for T.
    template<typename T>
    struct ClassSlot
    {
        static inline Class* value = nullptr;
    };

    // A generic definition, by its template (of one or two type parameters).
    template<template<typename...> class Template>
    struct GenericTag
    {
    };
    // A generic definition of a template with a parameter pack, at one arity ("Action`2", "Action`3").
    template<template<typename...> class Template, int Arity>
    struct GenericArityTag
    {
    };
    template<template<typename> class Template>
    constexpr int32_t GenericArity()
    {
        return 1;
    }
    template<template<typename, typename> class Template>
    constexpr int32_t GenericArity()
    {
        return 2;
    }

    // The compiler's spelling of T's qualified name inside a function signature; the runtime
    // reads the name from it. (Global functions: inside a namespace, the compiler would leave that
    // namespace out of the names of its own types.)
    template<typename T>
    constexpr const char* PrettyName()
    {
        return ::OstrelPrettyName<T>();
    }
    template<template<typename...> class Template>
    constexpr const char* PrettyTemplateName()
    {
        return ::OstrelPrettyTemplateName<Template>();
    }

    template<typename T>
    class Ref;
    template<typename E>
    struct Array;
    template<typename T>
    class ArrayElement;

    // A class whose == and truth test are its own static op_Equality and op_Implicit (engine
    // objects) declares kOstrelOwnEquality; a Ref of it compares through them, as compiled code
    // does for the static type. Other references compare by identity.
    template<typename T>
    concept OwnEquality = requires
    {
        requires T::kOstrelOwnEquality;
    };
    template<typename T>
    struct Out;

    template<typename T>
    struct IsRef : std::false_type
    {
    };
    template<typename T>
    struct IsRef<Ref<T>> : std::true_type
    {
        using Target = T;
    };
    template<typename T>
    struct IsArray : std::false_type
    {
    };
    template<typename E>
    struct IsArray<Array<E>> : std::true_type
    {
        using Element = E;
    };
    template<typename T>
    struct IsOut : std::false_type
    {
    };
    template<typename T>
    struct IsOut<Out<T>> : std::true_type
    {
        using Target = T;
    };

    template<typename T>
    constexpr bool kIsManagedObject = std::is_base_of_v<Object, T>;

    template<typename T>
    concept GenericInstance = requires
    {
        typename T::OstrelGenericSelf;
    }
    &&std::is_same_v<T, typename T::OstrelGenericSelf>;

    class ClassBuilder;
    // A generic instance; a value type when its C++ template is not a managed object. Its parent is the
    // definition's, or parent when given: an instance of the definition's (generic) parent.
    Class* MakeGenericInstance(Class** cache, Class** definitionSlot, Class* const* arguments, int argumentCount,
        int32_t size, bool valueType, void (*describe)(ClassBuilder&), Class* parent = nullptr);

    // A generic instance whose template names its generic parent instance (OSTREL_GENERIC_PARENT).
    template<typename T>
    concept HasGenericParent = requires
    {
        typename T::OstrelGenericParent;
    };

    template<typename T>
    Class* ClassOf();

    // Class of a generic argument or array element: Ref<T> names T's class.
    template<typename T>
    Class* ArgClassOf()
    {
        if constexpr (IsRef<T>::value)
            return ClassOf<typename IsRef<T>::Target>();
        else if constexpr (std::is_pointer_v<T>)
            return ClassOf<std::remove_pointer_t<T>>();
        else
            return ClassOf<T>();
    }

    template<typename T>
    Class* ClassOf()
    {
        using U = std::remove_cv_t<T>;
        if constexpr (IsArray<U>::value)
        {
            Class* cached = __atomic_load_n(&ClassSlot<U>::value, __ATOMIC_ACQUIRE);
            if (cached == nullptr)
            {
                cached = ostrel_api_array_class_of(ArgClassOf<typename IsArray<U>::Element>());
                __atomic_store_n(&ClassSlot<U>::value, cached, __ATOMIC_RELEASE);
            }
            return cached;
        }
        else if constexpr (GenericInstance<U>)
        {
            Class* cached = __atomic_load_n(&ClassSlot<U>::value, __ATOMIC_ACQUIRE);
            if (cached != nullptr)
                return cached;
            Class* arguments[U::kOstrelGenericArgCount];
            U::OstrelGenericArgs(arguments);
            Class* parent = nullptr;
            if constexpr (HasGenericParent<U>)
            {
                static_assert(std::is_base_of_v<typename U::OstrelGenericParent, U>);
                parent = ClassOf<typename U::OstrelGenericParent>();
            }
            return MakeGenericInstance(&ClassSlot<U>::value, &ClassSlot<typename U::OstrelGenericTag>::value, arguments,
                U::kOstrelGenericArgCount, sizeof(U), !kIsManagedObject<U>, &U::OstrelDescribeThunk, parent);
        }
        else
        {
            return ClassSlot<U>::value;
        }
    }

    // Stops with a message naming a C++ type that is used in a declaration but not declared itself.
    [[noreturn]] void UndeclaredType(const char* prettyName);
    // Stops with a message naming the class of a virtual method that was called but never declared.
    [[noreturn]] void UndeclaredMethod(const char* prettyName);

    template<typename T>
    Class* DeclaredClassOf()
    {
        Class* klass = ClassOf<T>();
        if (klass == nullptr)
            UndeclaredType(PrettyName<T>());
        return klass;
    }

    // ---- exceptions -------------------------------------------------------------------------

    // The one C++ exception type that carries a managed exception while native frames unwind.
    // The exception object is pinned by a strong GC handle, since exception memory is not scanned.
    class ManagedException
    {
    public:
        explicit ManagedException(Object* exception);
        ManagedException(const ManagedException& other);
        ManagedException& operator=(const ManagedException&) = delete;
        ~ManagedException();
        Object* Get() const;

    private:
        uint32_t m_Handle;
    };

    // Throws a managed exception. The innermost managed frame takes the place of the throw (the
    // caller's file and line) as its source location; the runtime's own throws pass none.
    [[noreturn]] void Throw(Object* exception, const char* file = __builtin_FILE(), int32_t line = __builtin_LINE());
    // Creates an exception of a corlib class ("System.ArgumentException") with a message and throws it.
    [[noreturn]] void ThrowNew(const char* namespaze, const char* name, const char* message,
        const char* file = __builtin_FILE(), int32_t line = __builtin_LINE());
    Object* NewException(Class* klass, const char* message);

    // ---- references -------------------------------------------------------------------------

    // A managed reference held in a field or local. Access through null raises
    // NullReferenceException; stores go through the runtime's reference store.
    template<typename T>
    class Ref
    {
    public:
        Ref() = default;
        Ref(std::nullptr_t) {}
        Ref(T* p) : m_Ptr(p) {}
        template<typename U, typename = std::enable_if_t<std::is_base_of_v<T, U>>>
        Ref(const Ref<U>& other) : m_Ptr(other.Get())
        {
        }
        // Trivially copyable, so a Ref<T> is passed exactly like a T*.
        Ref(const Ref& other) = default;
        Ref& operator=(const Ref& other) = default;
        Ref& operator=(T* p)
        {
            Store(p);
            return *this;
        }
        Ref& operator=(std::nullptr_t)
        {
            Store(nullptr);
            return *this;
        }
        template<typename U>
        requires std::is_base_of_v<T, U> Ref& operator=(const ArrayElement<U>& element)
        {
            Store(element.Get());
            return *this;
        }

        T* operator->() const
        {
            if (m_Ptr == nullptr)
                ostrel_aot_throw_null_reference();
            return m_Ptr;
        }
        T& operator*() const { return *operator->(); }
        T* Get() const { return m_Ptr; }
        operator T*() const { return m_Ptr; }
        explicit operator bool() const
        {
            if constexpr (OwnEquality<T>)
                return T::op_Implicit(m_Ptr);
            else
                return m_Ptr != nullptr;
        }
        friend bool operator==(const Ref& a, std::nullptr_t)
        {
            if constexpr (OwnEquality<T>)
                return T::op_Equality(a.m_Ptr, nullptr);
            else
                return a.m_Ptr == nullptr;
        }
        template<typename U>
            requires OwnEquality<T> && OwnEquality<U>
        friend bool operator==(const Ref& a, const Ref<U>& b) { return T::op_Equality(a.m_Ptr, b.Get()); }

    private:
        void Store(T* p) { ostrel_api_store_reference(&m_Ptr, reinterpret_cast<Object*>(p)); }
        T* m_Ptr = nullptr;
    };
    static_assert(sizeof(Ref<Object>) == sizeof(void*), "a reference field is one pointer");
    static_assert(std::is_trivially_copyable_v<Ref<Object>>, "a reference is passed like a pointer");

    // By-reference parameter that carries the Out attribute.
    template<typename T>
    struct Out
    {
        T* address;
        T& operator*() const { return *address; }
        T* operator->() const { return address; }
    };
}

// ---- corlib layouts the runtime writes ----------------------------------------------------------

namespace System
{
    namespace Runtime::Serialization
    {
        struct SerializationInfo;
        struct StreamingContext;
    }

    struct Exception : Object
    {
        ::ostrel::Ref<String> _message;
        ::ostrel::Ref<Exception> _innerException;
        ::ostrel::Ref<String> _stackTrace;
        int32_t _HResult;  // NOLINT(bugprone-reserved-identifier): the managed field's name

        void _ctor() {}
        void _ctor(String* message) { _message = message; }
        // The message, inner exception and result code stored in info (Managed/Corlib).
        void _ctor(Runtime::Serialization::SerializationInfo* info, Runtime::Serialization::StreamingContext context);
        String* get_Message() { return _message; }
        String* get_StackTrace() { return _stackTrace; }
        Exception* get_InnerException() { return _innerException; }
        String* ToStringImpl();
    };

    // System.Type: names its runtime class.
    struct Type : Object
    {
        IntPtr _impl;

        ::ostrel::Class* GetClass() const { return static_cast<::ostrel::Class*>(_impl.value); }
        String* get_Name();
        String* get_Namespace();
        String* get_FullName();
        bool get_IsValueType() { return ostrel_api_class_is_value_type(GetClass()); }
        bool get_IsInterface() { return ostrel_api_class_is_interface(GetClass()); }
        bool IsSubclassOf(Type* other);
        bool IsAssignableFrom(Type* other);
    };

    namespace Threading
    {
        // The managed object of an attached thread.
        struct Thread : Object
        {
            IntPtr _native;
        };
    }
}

namespace ostrel
{
    using Exception = System::Exception;
    using TypeObject = System::Type;
    using ThreadObject = System::Threading::Thread;

    // ---- strings ----------------------------------------------------------------------------

    // Allocation from managed code: failures raise (OutOfMemoryException, TypeInitializationException).
    Object* NewObject(Class* klass);
    String* NewString(const char* utf8);
    String* NewStringLen(const char* utf8, size_t length);
    String* NewStringUTF16(const char16_t* chars, int32_t length);
    // The text as UTF-8 (an unpaired surrogate becomes U+FFFD); empty for null.
    std::string ToUTF8(const String* text);
    ArrayHeader* NewArray(Class* elementClass, uintptr_t length);
    // Memory the collector scans and frees once nothing points into it.
    void* AllocateScanned(size_t size);

    // ---- arrays -----------------------------------------------------------------------------

    // A reference element of an array. The array may have been made for a class derived from T
    // (an array of a type chosen at run time), so a store is tested against its element class and
    // one it does not take raises ArrayTypeMismatchException instead of mistyping the array.
    template<typename T>
    class ArrayElement
    {
    public:
        ArrayElement(ArrayHeader* array, Ref<T>& slot) : m_Array(array), m_Slot(slot) {}
        ArrayElement(const ArrayElement&) = default;
        ArrayElement& operator=(const ArrayElement& other)
        {
            if (this == &other || &other.m_Slot == &m_Slot)
                return *this;
            return *this = other.Get();
        }
        template<typename U>
        requires std::is_base_of_v<T, U> ArrayElement& operator=(const ArrayElement<U>& other)
        {
            return *this = static_cast<T*>(other.Get());
        }
        ArrayElement& operator=(T* p)
        {
            ostrel_aot_check_array_store(m_Array, reinterpret_cast<Object*>(p));
            m_Slot = p;
            return *this;
        }
        ArrayElement& operator=(std::nullptr_t)
        {
            m_Slot = nullptr;
            return *this;
        }
        template<typename U>
        requires std::is_base_of_v<T, U> ArrayElement& operator=(const Ref<U>& other)
        {
            return *this = static_cast<T*>(other.Get());
        }

        T* operator->() const { return m_Slot.operator->(); }
        T& operator*() const { return *m_Slot; }
        T* Get() const { return m_Slot.Get(); }
        operator T*() const { return m_Slot.Get(); }
        template<typename U>
            requires std::is_base_of_v<U, T>
        operator Ref<U>() const { return Ref<U>(m_Slot.Get()); }
        explicit operator bool() const { return static_cast<bool>(m_Slot); }
        friend bool operator==(const ArrayElement& a, std::nullptr_t) { return a.m_Slot == nullptr; }
        template<typename U>
            requires OwnEquality<T> && OwnEquality<U>
        friend bool operator==(const ArrayElement& a, const Ref<U>& b) { return a.m_Slot == b; }
        template<typename U>
            requires OwnEquality<T> && OwnEquality<U>
        friend bool operator==(const ArrayElement& a, const ArrayElement<U>& b) { return a.m_Slot == Ref<U>(b.Get()); }

    private:
        ArrayHeader* m_Array;
        Ref<T>& m_Slot;
    };

    // One-dimensional array with elements of E (Ref<T> for references, the value type otherwise).
    template<typename E>
    struct Array : ArrayHeader
    {
        static Array* New(intptr_t length)
        {
            return static_cast<Array*>(ostrel_aot_new_array(ArgClassOf<E>(), length));
        }
        int64_t Length() const { return length; }
        E* Data() { return reinterpret_cast<E*>(reinterpret_cast<char*>(this) + sizeof(ArrayHeader)); }
        decltype(auto) operator[](int64_t index)
        {
            if (static_cast<uint64_t>(index) >= static_cast<uint64_t>(length))
                ostrel_aot_throw_index_out_of_range();
            if constexpr (IsRef<E>::value)
                return ArrayElement<typename IsRef<E>::Target>(this, Data()[index]);
            else
                return (Data()[index]);
        }
    };

    // ---- boxing and casts -------------------------------------------------------------------

    // The runtime library's float hash: 0 for either zero, else the bits as a signed int.
    inline int32_t FloatHash(float f)
    {
        if (f == 0.0f)
            return 0;
        int32_t bits;
        std::memcpy(&bits, &f, sizeof(bits));
        return bits;
    }
    // The runtime library's float Equals: equal values, or both NaN.
    inline bool FloatEquals(float a, float b)
    {
        return a == b || (a != a && b != b);
    }

    template<typename T>
    Object* Box(const T& value)
    {
        return ostrel_aot_box(DeclaredClassOf<T>(), &value);
    }

    template<typename T>
    T Unbox(Object* boxed)
    {
        if (boxed == nullptr)
            ostrel_aot_throw_null_reference();
        if (boxed->klass != ClassOf<T>())
            ostrel_aot_throw_invalid_cast();
        T value;
        std::memcpy(&value, ostrel_aot_unbox_data(boxed), sizeof(T));
        return value;
    }

    // The object as T when it is an instance of T's class or interface, else null.
    template<typename T>
    T* As(Object* object)
    {
        return static_cast<T*>(ostrel_aot_isinst(object, ClassOf<T>()));
    }

    template<typename T>
    void ClassInit()
    {
        ostrel_aot_run_class_init(ClassOf<T>());
    }

    // typeof(T): the System.Type object of T's class.
    template<typename T>
    TypeObject* TypeObjectOf()
    {
        return static_cast<TypeObject*>(ostrel_api_type_object(ostrel_api_class_type(ClassOf<T>())));
    }

    // ---- stack frames -----------------------------------------------------------------------

    // A managed frame of the calling thread. Invokers, virtual calls and New<T> push one for the
    // method they enter; a throw gives the innermost one its source location.
    struct Frame
    {
        const Method* method;
        Frame* caller;
        const char* file;
        int32_t line;
    };

    extern constinit thread_local Frame* t_InnermostFrame;

    class FrameScope
    {
    public:
        explicit FrameScope(const Method* method) : m_Frame{method, t_InnermostFrame, nullptr, 0}
        {
            t_InnermostFrame = &m_Frame;
        }
        ~FrameScope() { t_InnermostFrame = m_Frame.caller; }
        FrameScope(const FrameScope&) = delete;
        FrameScope& operator=(const FrameScope&) = delete;

    private:
        Frame m_Frame;
    };

    // The managed stack trace of the calling thread, innermost frame first, one line per frame.
    String* CaptureStackTrace();

    // ---- virtual calls ----------------------------------------------------------------------

    // The parts of a method's C++ type that a direct call needs.
    template<typename F>
    struct FnSig;
    template<typename S, typename R, typename... A>
    struct FnSig<R (S::*)(A...)>
    {
        using Self = S;
        using Ret = R;
        using Thunk = R (*)(Object*, A...);
        static constexpr bool kStatic = false;
    };
    template<typename S, typename R, typename... A>
    struct FnSig<R (S::*)(A...) const> : FnSig<R (S::*)(A...)>
    {
    };
    template<typename R, typename... A>
    struct FnSig<R (*)(A...)>
    {
        using Self = void;
        using Ret = R;
        using Thunk = R (*)(A...);
        static constexpr bool kStatic = true;
    };

    // The runtime method declared for a C++ function (or for the dispatcher of a virtual method),
    // once the class is built.
    template<auto Fn>
    struct MethodSlot
    {
        static inline const Method* value = nullptr;
    };

    // The implementation of a virtual method for an object's class: the virtual table for class
    // methods, the interface map otherwise; raises when there is none (the object is not of the
    // method's class) or it is abstract.
    inline const Method* VirtualTarget(Object* self, const Method* declared)
    {
        Class* klass = self->klass;
        int32_t slot = declared->slot;
        if (!declared->ofInterface && slot >= 0 && size_t(slot) < klass->vtable.size())
        {
            const Method* target = klass->vtable[size_t(slot)];
            if (target->introducedBy == declared && !target->IsAbstract())
                return target;
        }
        return ostrel_aot_find_interface_slot(self, declared);
    }

    template<auto Key, typename Fn, typename S, typename... A>
    decltype(auto) CallVirt(S* self, A&&... args)
    {
        using Sig = FnSig<Fn>;
        static_assert(!Sig::kStatic, "virtual calls need an instance method");
        if (self == nullptr)
            ostrel_aot_throw_null_reference();
        const Method* declared = MethodSlot<Key>::value;
        if (declared == nullptr)
            UndeclaredMethod(PrettyName<typename Sig::Self>());
        const Method* target = VirtualTarget(static_cast<Object*>(self), declared);
        FrameScope frame(target);
        return reinterpret_cast<typename Sig::Thunk>(
            target->thunk)(static_cast<Object*>(self), static_cast<A&&>(args)...);
    }

    // ---- creation ---------------------------------------------------------------------------

    // The declared constructor of a class that takes arguments of these classes (null: any),
    // for the stack frame of a New<T> call.
    const Method* FindConstructor(Class* klass, Class* const* argumentClasses, int argumentCount);

    // The class of an argument's C++ type, or null when it has none (nullptr).
    template<typename A>
    Class* ArgumentClassOf()
    {
        using U = std::remove_cvref_t<A>;
        if constexpr (IsRef<U>::value ||
            (std::is_pointer_v<U> && kIsManagedObject<std::remove_cv_t<std::remove_pointer_t<U>>>))
            return ArgClassOf<U>();
        else if constexpr (std::is_arithmetic_v<U> || std::is_enum_v<U>)
            return ClassOf<U>();
        else
            return nullptr;
    }

    // Allocates an object of T's class and runs its constructor (the _ctor overload that the
    // arguments select): new T(args...) in managed code.
    template<typename T, typename... A>
    T* New(A&&... args)
    {
        static_assert(kIsManagedObject<T>, "New<T> creates objects of managed classes");
        T* object = static_cast<T*>(NewObject(DeclaredClassOf<T>()));
        static const Method* constructor = [] {
            Class* argumentClasses[] = {ArgumentClassOf<A>()..., nullptr};
            return FindConstructor(ClassOf<T>(), argumentClasses, int(sizeof...(A)));
        }();
        FrameScope frame(constructor);
        object->_ctor(static_cast<A&&>(args)...);
        return object;
    }

    // ---- coroutines -------------------------------------------------------------------------

    // The managed iterator object of a coroutine: MoveNext resumes the C++ coroutine, whose
    // frame is in memory the collector scans and is kept by this object.
    struct CoroutineIterator : Object
    {
        int32_t _state;  // 0 before the first step, the number of yields so far, -1 when ended or running
        Ref<Object> _current;
        IntPtr _frame;

        bool MoveNext();
        Object* get_Current() { return _current; }
        void Reset();
        void Dispose();
    };

    // The return type of a coroutine (a method written as a C++20 coroutine):
    //   ostrel::Coroutine Blink() { co_yield WaitForSeconds::New(0.5f); visible = false; }
    // The runtime sees the result as an IEnumerator; co_yield sets Current (values are boxed).
    // Locals live in the coroutine frame, which the collector scans; they must not own native
    // resources, since an abandoned coroutine's frame is reclaimed without running destructors.
    class Coroutine
    {
    public:
        struct promise_type
        {
            CoroutineIterator* iterator = nullptr;

            static void* operator new(size_t size) { return AllocateScanned(size); }
            static void operator delete(void*) noexcept {}
            Coroutine get_return_object()
            {
                iterator = static_cast<CoroutineIterator*>(NewObject(DeclaredClassOf<CoroutineIterator>()));
                iterator->_frame.value = std::coroutine_handle<promise_type>::from_promise(*this).address();
                return Coroutine(iterator);
            }
            std::suspend_always initial_suspend() noexcept { return {}; }
            std::suspend_always final_suspend() noexcept { return {}; }
            template<typename T>
            std::suspend_always yield_value(T&& value)
            {
                iterator->_current = AsObject(static_cast<T&&>(value));
                return {};
            }
            void return_void() noexcept {}
            void unhandled_exception() { throw; }
        };

        explicit Coroutine(CoroutineIterator* iterator) : m_Iterator(iterator) {}
        CoroutineIterator* Get() const { return m_Iterator; }
        operator Object*() const { return m_Iterator; }
        operator System::Collections::IEnumerator*() const
        {
            return reinterpret_cast<System::Collections::IEnumerator*>(m_Iterator);
        }

        // A yielded value as an object: references as they are, values boxed.
        template<typename T>
        static Object* AsObject(T&& value)
        {
            using U = std::remove_cvref_t<T>;
            if constexpr (std::is_same_v<U, std::nullptr_t>)
                return nullptr;
            else if constexpr (std::is_same_v<U, Coroutine>)
                return value.Get();
            else if constexpr (IsRef<U>::value)
                return reinterpret_cast<Object*>(value.Get());
            else if constexpr (std::is_pointer_v<U>)
            {
                static_assert(kIsManagedObject<std::remove_cv_t<std::remove_pointer_t<U>>>,
                    "a coroutine yields managed objects or values");
                return static_cast<Object*>(value);
            }
            else
                return Box<U>(value);
        }

    private:
        CoroutineIterator* m_Iterator;
    };
}
