// The C++ face of the Ostrel runtime that managed code is written against: references that
// throw NullReferenceException, managed exceptions, arrays, class lookup from C++ types.
// Class declarations (OSTREL_CLASS and friends) are in OstrelDeclare.h.
#pragma once

#include <cstring>
#include <type_traits>
#include <utility>

#include "Platform/Ostrel/OstrelApi.h"

namespace ostrel
{
    // ---- class lookup from C++ types --------------------------------------------------------

    // Filled by the runtime when it builds the class declared for T.
    template<typename T>
    struct ClassSlot
    {
        static inline Class* value = nullptr;
    };

    template<template<typename> class Template>
    struct GenericTag {};

    template<typename T> class Ref;
    template<typename E> struct Array;
    template<typename T> struct Out;

    template<typename T> struct IsRef : std::false_type {};
    template<typename T> struct IsRef<Ref<T>> : std::true_type { using Target = T; };
    template<typename T> struct IsArray : std::false_type {};
    template<typename E> struct IsArray<Array<E>> : std::true_type { using Element = E; };
    template<typename T> struct IsOut : std::false_type {};
    template<typename T> struct IsOut<Out<T>> : std::true_type { using Target = T; };

    template<typename T>
    constexpr bool kIsManagedObject = std::is_base_of_v<Object, T>;

    template<typename T>
    concept GenericInstance = requires { typename T::OstrelGenericSelf; } && std::is_same_v<T, typename T::OstrelGenericSelf>;

    class ClassBuilder;
    Class* MakeGenericInstance(Class** cache, Class** definitionSlot, Class* const* arguments, int argumentCount,
        int32_t size, void (*describe)(ClassBuilder&));

    template<typename T> Class* ClassOf();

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
            return MakeGenericInstance(&ClassSlot<U>::value, &ClassSlot<typename U::OstrelGenericTag>::value, arguments,
                U::kOstrelGenericArgCount, sizeof(U), &U::OstrelDescribeThunk);
        }
        else
        {
            return ClassSlot<U>::value;
        }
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

    [[noreturn]] void Throw(Object* exception);
    // Creates an exception of a corlib class ("System.ArgumentException") with a message and throws it.
    [[noreturn]] void ThrowNew(const char* namespaze, const char* name, const char* message);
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
        Ref(const Ref<U>& other) : m_Ptr(other.Get()) {}
        // Trivially copyable, so a Ref<T> is passed exactly like a T*.
        Ref(const Ref& other) = default;
        Ref& operator=(const Ref& other) = default;
        Ref& operator=(T* p) { Store(p); return *this; }
        Ref& operator=(std::nullptr_t) { Store(nullptr); return *this; }

        T* operator->() const
        {
            if (m_Ptr == nullptr)
                ostrel_aot_throw_null_reference();
            return m_Ptr;
        }
        T& operator*() const { return *operator->(); }
        T* Get() const { return m_Ptr; }
        operator T*() const { return m_Ptr; }
        explicit operator bool() const { return m_Ptr != nullptr; }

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

    // ---- corlib layouts the runtime writes ----------------------------------------------------

    // System.Exception.
    struct Exception : Object
    {
        Ref<String> _message;
        Ref<Exception> _innerException;
        Ref<String> _stackTrace;
        int32_t _HResult;

        void _ctor() {}
        void _ctorMessage(String* message) { _message = message; }
        String* get_Message() { return _message; }
        String* get_StackTrace() { return _stackTrace; }
        Exception* get_InnerException() { return _innerException; }
        String* ToString();
    };

    // System.Type: names its runtime class.
    struct TypeObject : Object
    {
        IntPtr _impl;

        Class* GetClass() const { return static_cast<Class*>(_impl.value); }
        String* get_Name();
        String* get_Namespace();
        String* get_FullName();
        bool get_IsValueType() { return ostrel_api_class_is_value_type(GetClass()); }
        bool get_IsInterface() { return ostrel_api_class_is_interface(GetClass()); }
        bool IsSubclassOf(TypeObject* other);
        bool IsAssignableFrom(TypeObject* other);
    };

    // System.Threading.Thread: the managed object of an attached thread.
    struct ThreadObject : Object
    {
        IntPtr _native;
    };

    // ---- strings ----------------------------------------------------------------------------

    // Allocation from managed code: failures raise (OutOfMemoryException, TypeInitializationException).
    Object* NewObject(Class* klass);
    String* NewString(const char* utf8);
    String* NewStringLen(const char* utf8, size_t length);
    String* NewStringUTF16(const char16_t* chars, int32_t length);
    ArrayHeader* NewArray(Class* elementClass, uintptr_t length);

    // ---- arrays -----------------------------------------------------------------------------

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
        E& operator[](int64_t index)
        {
            if (static_cast<uint64_t>(index) >= static_cast<uint64_t>(length))
                ostrel_aot_throw_index_out_of_range();
            return Data()[index];
        }
    };

    // ---- boxing and casts -------------------------------------------------------------------

    template<typename T>
    Object* Box(const T& value) { return ostrel_aot_box(ClassOf<T>(), &value); }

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
    T* As(Object* object) { return static_cast<T*>(ostrel_aot_isinst(object, ClassOf<T>())); }

    template<typename T>
    void ClassInit() { ostrel_aot_run_class_init(ClassOf<T>()); }

    // typeof(T): the System.Type object of T's class.
    template<typename T>
    TypeObject* TypeObjectOf() { return static_cast<TypeObject*>(ostrel_api_type_object(ostrel_api_class_type(ClassOf<T>()))); }

    // ---- stack frames -----------------------------------------------------------------------

    // Per-thread shadow stack of managed frames, pushed by invokers; exceptions capture it.
    struct Frame
    {
        const Method* method;
        const char* file;   // set by OSTREL_FRAME
        int32_t line;
    };

    class FrameScope
    {
    public:
        explicit FrameScope(const Method* method);
        // Gives the innermost frame of this method a source location, or pushes one when the
        // method was called directly from C++.
        FrameScope(const Method* method, const char* file, int32_t line);
        ~FrameScope();
        FrameScope(const FrameScope&) = delete;
        FrameScope& operator=(const FrameScope&) = delete;

    private:
        bool m_Annotated = false;
    };

    // The managed stack trace of the calling thread, innermost frame first, one line per frame.
    String* CaptureStackTrace();
}
