// The core library subset ("mscorlib.dll"): System.Object, String, Type, Array, the exception
// classes, IDisposable, IEnumerator, IEnumerable and List`1, and the classes the engine looks up by name
// (delegates, attribute usage, fixed buffers, DateTime, the non-generic collections), which have
// no members yet.
#pragma once

#include <tuple>
#include <utility>

#include "Platform/Ostrel/OstrelDeclare.h"

// Object, String, Exception, Type, Array, ValueType, Enum, IntPtr and Threading::Thread are the
// runtime's own layouts (Platform/Ostrel).
namespace System
{
    struct Attribute : Object
    {
        void _ctor() {}
    };

    struct SystemException : Exception
    {
    };
    struct NullReferenceException : SystemException
    {
    };
    struct IndexOutOfRangeException : SystemException
    {
    };
    struct InvalidCastException : SystemException
    {
    };
    struct ArrayTypeMismatchException : SystemException
    {
    };
    struct InvalidOperationException : SystemException
    {
    };
    struct ObjectDisposedException : InvalidOperationException
    {
    };
    struct NotSupportedException : SystemException
    {
    };
    struct NotImplementedException : SystemException
    {
    };
    struct ArgumentException : SystemException
    {
    };
    struct ArgumentNullException : ArgumentException
    {
    };
    struct ArgumentOutOfRangeException : ArgumentException
    {
    };
    struct FormatException : SystemException
    {
    };
    struct ArithmeticException : SystemException
    {
    };
    struct OverflowException : ArithmeticException
    {
    };
    struct DivideByZeroException : ArithmeticException
    {
    };
    struct OutOfMemoryException : SystemException
    {
    };
    struct MissingMethodException : SystemException
    {
    };
    struct TypeInitializationException : SystemException
    {
    };
    namespace Reflection
    {
        // A method invoked through reflection raised; the raised exception is the inner one.
        struct TargetInvocationException : Exception
        {
            void _ctor(String* message, Exception* inner)
            {
                _message = message;
                _innerException = inner;
            }
        };
    }

    // A delegate: a method with its target, or, once combined, the list of its members in the
    // order they were added. Delegate types derive from MulticastDelegate and invoke through
    // ostrel::InvokeDelegate.
    struct Delegate : Object
    {
        ostrel::Ref<Object> _target;                                        // null for a static method
        IntPtr _method;                                                     // the entry R (*)(Object* target, A...)
        ostrel::Ref<ostrel::Array<ostrel::Ref<Delegate>>> _invocationList;  // combined delegates only

        // Single delegates are equal when they are of one class with one target and method;
        // combined ones when their members are, in order.
        bool EqualsImpl(Object* other);
        // Null with b gives b, a with null gives a; otherwise a new delegate calling a's members, then b's.
        static Delegate* Combine(Delegate* a, Delegate* b);
        // Source without the last run of value's members; null when nothing is left.
        static Delegate* Remove(Delegate* source, Delegate* value);
    };
    struct MulticastDelegate : Delegate
    {
    };

    namespace Threading
    {
        struct ManualResetEvent;
    }

    // The state of an asynchronous operation.
    struct IAsyncResult : Object
    {
        OSTREL_DISPATCH(get_IsCompleted) bool get_IsCompletedImpl();
        OSTREL_DISPATCH(get_AsyncWaitHandle) Threading::ManualResetEvent* get_AsyncWaitHandleImpl();
        OSTREL_DISPATCH(get_AsyncState) Object* get_AsyncStateImpl();
        OSTREL_DISPATCH(get_CompletedSynchronously) bool get_CompletedSynchronouslyImpl();
    };
    struct AsyncCallback;

    namespace Runtime::Remoting::Messaging
    {
        // A delegate's call run on a worker thread by BeginInvoke: its arguments (values boxed), then
        // its result or exception, kept for the one EndInvoke.
        struct AsyncResult : Object
        {
            ostrel::Ref<Delegate> _asyncDelegate;
            ostrel::Ref<Object> _asyncState;
            ostrel::Ref<AsyncCallback> _asyncCallback;
            ostrel::Ref<ostrel::Array<ostrel::Ref<Object>>> _arguments;
            ostrel::Ref<Object> _returnValue;
            ostrel::Ref<Exception> _exception;
            ostrel::Ref<Threading::ManualResetEvent> _waitHandle;
            IntPtr _call;  // void (*)(AsyncResult*): the typed call of the delegate's Invoke
            bool _isCompleted;
            bool _endInvokeCalled;

            bool get_IsCompleted() { return __atomic_load_n(&_isCompleted, __ATOMIC_ACQUIRE); }
            Threading::ManualResetEvent* get_AsyncWaitHandle() { return _waitHandle; }
            Object* get_AsyncState() { return _asyncState; }
            bool get_CompletedSynchronously() { return false; }
            Object* get_AsyncDelegate() { return _asyncDelegate; }
            bool get_EndInvokeCalled() { return __atomic_load_n(&_endInvokeCalled, __ATOMIC_ACQUIRE); }
        };
    }

    struct AttributeUsageAttribute : Attribute
    {
    };

    // Marks an API member or type as obsolete, with an optional message.
    struct ObsoleteAttribute : Attribute
    {
        ostrel::Ref<String> _message;
        bool _error;

        void _ctor() {}
        void _ctor(String* message) { _message = message; }
        void _ctor(String* message, bool error)
        {
            _message = message;
            _error = error;
        }
        String* get_Message() { return _message; }
        bool get_IsError() { return _error; }
    };

    // The collector's services that managed code asks for.
    struct GC : Object
    {
        // The object's finaliser will not run; a null object raises ArgumentNullException.
        static void SuppressFinalize(Object* obj)
        {
            if (obj == nullptr)
                ostrel::Throw(ostrel_api_new_argument_null("obj"));
            ostrel_api_gc_suppress_finalize(obj);
        }
        static void WaitForPendingFinalizers() { ostrel_api_gc_wait_for_pending_finalizers(); }
    };

    // Ticks since 0001-01-01 in the low 62 bits, the kind in the top two.
    struct DateTime
    {
        uint64_t _dateData;
    };

    // A 96-bit magnitude with a sign (bit 31 of flags) and a power-of-ten scale (bits 16-23, 0 to 28).
    struct Decimal
    {
        int32_t flags;
        int32_t hi;
        int32_t lo;
        int32_t mid;

        static const uint32_t kSignMask = 0x80000000u;
        static const uint32_t kScaleMask = 0x00FF0000u;

        // The words in the order GetBits gives them; ArgumentException for flag bits outside the sign
        // and the scale, or a scale above 28.
        void _ctor(int32_t lo_, int32_t mid_, int32_t hi_, int32_t flags_)
        {
            const uint32_t bits = uint32_t(flags_);
            if ((bits & ~(kSignMask | kScaleMask)) != 0 || ((bits & kScaleMask) >> 16) > 28)
                ostrel::ThrowNew("System", "ArgumentException",
                    "Decimal byte array constructor requires an array "
                    "of length four containing valid decimal bytes.");
            lo = lo_;
            mid = mid_;
            hi = hi_;
            flags = flags_;
        }
    };

    // A 128-bit identifier; its text is 32 hexadecimal digits in groups of 8-4-4-4-12.
    struct Guid
    {
        int32_t _a;
        int16_t _b;
        int16_t _c;
        uint8_t _d, _e, _f, _g, _h, _i, _j, _k;

        static Guid get_Empty() { return Guid{}; }
        // FormatException for text that is not the grouped form (braces allowed).
        static Guid Parse(String* input);
        String* ToStringImpl() const;
        String* ToString() const { return ToStringImpl(); }
        bool Equals(Guid other) const;
        static bool op_Equality(Guid a, Guid b) { return a.Equals(b); }
        static bool op_Inequality(Guid a, Guid b) { return !a.Equals(b); }
        bool operator==(const Guid& other) const { return Equals(other); }
        bool operator!=(const Guid& other) const { return !Equals(other); }
    };

    // A duration in ticks of 100 ns.
    struct TimeSpan
    {
        int64_t _ticks;
    };

    namespace Runtime::CompilerServices
    {
        struct FixedBufferAttribute : Attribute
        {
        };
    }

    struct IDisposable : Object
    {
        OSTREL_DISPATCH(Dispose) void DisposeImpl();
    };

    namespace Collections
    {
        struct IEnumerator : Object
        {
            OSTREL_DISPATCH(MoveNext) bool MoveNextImpl();
            OSTREL_DISPATCH(get_Current) Object* get_CurrentImpl();
            OSTREL_DISPATCH(Reset) void ResetImpl();
        };

        struct IEnumerable : Object
        {
            OSTREL_DISPATCH(GetEnumerator) IEnumerator* GetEnumeratorImpl();
        };

        struct IList : Object
        {
        };
        struct IDictionary : Object
        {
        };
        struct ArrayList : Object
        {
        };
        struct Hashtable : Object
        {
        };

        // A last-in first-out collection of objects; grows by doubling from 10 slots.
        struct Stack : Object
        {
            ostrel::Ref<ostrel::Array<ostrel::Ref<Object>>> _array;
            int32_t _size;
            int32_t _version;

            void _ctor() { _ctor(10); }
            void _ctor(int32_t initialCapacity);
            int32_t get_Count() { return _size; }
            void Push(Object* item);
            Object* Pop();
            Object* Peek();
            void Clear();
        };
    }

    namespace Collections::Generic
    {
        // List`1: _items at 16, _size at 24, _version at 28.
        template<typename T>
        struct List : Object
        {
            ostrel::Ref<ostrel::Array<T>> _items;
            int32_t _size;
            int32_t _version;

            OSTREL_GENERIC(List, T)

            void _ctor() { _items = ostrel::Array<T>::New(0); }
            int32_t get_Count() { return _size; }
            void Add(T item)
            {
                if (_items.Get() == nullptr || _size == _items->Length())
                    Grow();
                (*_items)[_size++] = item;
                ++_version;
            }
            T get_Item(int32_t index)
            {
                CheckIndex(index);
                return (*_items)[index];
            }
            void set_Item(int32_t index, T value)
            {
                CheckIndex(index);
                (*_items)[index] = value;
                ++_version;
            }
            void RemoveAt(int32_t index)
            {
                CheckIndex(index);
                T* data = _items->Data();
                for (int32_t i = index; i + 1 < _size; ++i)
                    data[i] = data[i + 1];
                data[--_size] = T();
                ++_version;
            }
            int32_t get_Capacity() { return _items.Get() == nullptr ? 0 : int32_t(_items->Length()); }
            void set_Capacity(int32_t value)
            {
                if (value < _size)
                    ostrel::ThrowNew("System", "ArgumentOutOfRangeException",
                        "capacity was less than the current size.");
                if (value == get_Capacity())
                    return;
                ostrel::Array<T>* resized = ostrel::Array<T>::New(value);
                for (int32_t i = 0; i < _size; ++i)
                    resized->Data()[i] = _items->Data()[i];
                _items = resized;
            }
            ostrel::Array<T>* ToArray()
            {
                ostrel::Array<T>* copy = ostrel::Array<T>::New(_size);
                for (int32_t i = 0; i < _size; ++i)
                    copy->Data()[i] = _items->Data()[i];
                return copy;
            }
            void Clear()
            {
                for (int32_t i = 0; i < _size; ++i)
                    _items->Data()[i] = T();
                _size = 0;
                ++_version;
            }

        private:
            void CheckIndex(int32_t index)
            {
                if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size))
                    ostrel::ThrowNew("System", "ArgumentOutOfRangeException",
                        "Index was out of range. Must be non-negative and less than the size of the collection.");
            }
            void Grow()
            {
                int64_t capacity = _items.Get() == nullptr || _items->Length() == 0 ? 4 : _items->Length() * 2;
                ostrel::Array<T>* grown = ostrel::Array<T>::New(capacity);
                for (int32_t i = 0; i < _size; ++i)
                    grown->Data()[i] = _items->Data()[i];
                _items = grown;
            }
        };
    }

}

OSTREL_GENERIC_MEMBERS(System::Collections::Generic::List)
{
    OSTREL_FIELD(_items, Private)
    OSTREL_FIELD(_size, Private)
    OSTREL_FIELD(_version, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Count, Add, get_Item, set_Item, RemoveAt, Clear, get_Capacity, set_Capacity)
}

namespace ostrel
{
    template<typename Fn, Fn F>
    struct DelegateEntry;
    template<typename T, typename R, typename... A, R (T::*F)(A...)>
    struct DelegateEntry<R (T::*)(A...), F>
    {
        static R Call(Object* target, A... args) { return (static_cast<T*>(target)->*F)(args...); }
    };
    template<typename R, typename... A, R (*F)(A...)>
    struct DelegateEntry<R (*)(A...), F>
    {
        static R Call(Object*, A... args) { return F(args...); }
    };

    // Notes the method name behind a delegate entry, taken from the compiler's signature text of
    // DelegateEntrySignature<F>; the first note of an entry stays.
    void NoteDelegateMethodName(const void* entry, const char* signature);
    // The method name noted for the delegate's entry (a combined delegate's last member's), or null.
    const char* DelegateMethodName(System::Delegate* d);
    template<auto F>
    const char* DelegateEntrySignature()
    {
        return __PRETTY_FUNCTION__;
    }

    // A delegate of type D for an instance method of target (NewDelegate<D, &T::Method>(target)) or
    // for a static function (NewDelegate<D, &Function>()).
    template<typename D, auto F>
    D* NewDelegate(Object* target = nullptr)
    {
        static_assert(std::is_base_of_v<System::MulticastDelegate, D>,
            "a delegate type derives from MulticastDelegate");
        if constexpr (std::is_member_function_pointer_v<decltype(F)>)
        {
            if (target == nullptr)
                ThrowNew("System", "ArgumentException", "Delegate to an instance method cannot have null 'this'.");
        }
        D* d = static_cast<D*>(NewObject(DeclaredClassOf<D>()));
        d->_target = target;
        void* entry = reinterpret_cast<void*>(&DelegateEntry<decltype(F), F>::Call);
        static const bool s_Noted = (NoteDelegateMethodName(entry, DelegateEntrySignature<F>()), true);
        (void)s_Noted;
        d->_method.value = entry;
        return d;
    }

    // Calls every member in the order of addition and answers the last result; an exception from a
    // member ends the invocation.
    template<typename R, typename... A>
    R InvokeDelegate(System::Delegate* d, A... args)
    {
        if (d == nullptr)
            ostrel_aot_throw_null_reference();
        auto call = [&](System::Delegate* member) -> R {
            return reinterpret_cast<R (*)(Object*, A...)>(member->_method.value)(member->_target.Get(), args...);
        };
        Array<Ref<System::Delegate>>* members = d->_invocationList.Get();
        if (members == nullptr)
            return call(d);
        const int64_t count = members->Length();
        for (int64_t i = 0; i + 1 < count; ++i)
            call((*members)[i]);
        return call((*members)[count - 1]);
    }

    // Adds or removes an event handler with a compare-and-exchange loop on the event's field.
    template<typename D>
    void AddHandler(Ref<D>& field, D* handler)
    {
        auto** slot = reinterpret_cast<Object**>(&field);
        for (;;)
        {
            Object* seen = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
            Object* combined = System::Delegate::Combine(static_cast<D*>(seen), handler);
            if (ostrel_aot_interlocked_compare_exchange_ref(slot, combined, seen) == seen)
                return;
        }
    }
    template<typename D>
    void RemoveHandler(Ref<D>& field, D* handler)
    {
        auto** slot = reinterpret_cast<Object**>(&field);
        for (;;)
        {
            Object* seen = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
            Object* rest = System::Delegate::Remove(static_cast<D*>(seen), handler);
            if (ostrel_aot_interlocked_compare_exchange_ref(slot, rest, seen) == seen)
                return;
        }
    }
}

// Starts a delegate of one target on a worker thread: `call` invokes it with the arguments (values
// boxed) and keeps its result; the callback, when given, runs on the worker once the call has ended.
System::IAsyncResult* ostrel_aot_delegate_begin_invoke(System::Delegate* d,
    void (*call)(System::Runtime::Remoting::Messaging::AsyncResult*),
    ostrel::Array<ostrel::Ref<System::Object>>* arguments, System::AsyncCallback* callback, System::Object* state);
// Waits for the call that BeginInvoke of d started and answers its result (a value boxed), or raises
// its exception again. A result of another delegate and a second EndInvoke raise InvalidOperationException.
System::Object* ostrel_aot_delegate_end_invoke(System::Delegate* d, System::IAsyncResult* result);

namespace ostrel
{
    // An argument or result of an asynchronous call as an object: references as they are, values of a
    // declared class boxed, other values copied into a byte array.
    template<typename T>
    Object* AsyncStore(const T& value)
    {
        if constexpr (IsRef<T>::value)
            return reinterpret_cast<Object*>(value.Get());
        else if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<Object*>(value);
        else
        {
            static_assert(std::is_trivially_copyable_v<T>, "an asynchronous call takes copyable values");
            if (ClassOf<T>() != nullptr)
                return Box<T>(value);
            auto* bytes = Array<uint8_t>::New(sizeof(T));
            std::memcpy(bytes->Data(), &value, sizeof(T));
            return bytes;
        }
    }
    template<typename T>
    T AsyncLoad(Object* stored)
    {
        if constexpr (IsRef<T>::value)
            return T(reinterpret_cast<typename IsRef<T>::Target*>(stored));
        else if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(stored);
        else
        {
            if (ClassOf<T>() != nullptr)
                return Unbox<T>(stored);
            T value;
            std::memcpy(&value, static_cast<Array<uint8_t>*>(stored)->Data(), sizeof(T));
            return value;
        }
    }

    // The value as T, converted as a call's argument is.
    template<typename T>
    T Implicit(std::type_identity_t<T> value)
    {
        return value;
    }

    template<typename D, typename R, typename... A>
    struct AsyncCall
    {
        static void Run(System::Runtime::Remoting::Messaging::AsyncResult* result)
        {
            D* self = static_cast<D*>(result->_asyncDelegate.Get());
            Array<Ref<Object>>* arguments = result->_arguments;
            [&]<size_t... I>(std::index_sequence<I...>)
            {
                if constexpr (std::is_void_v<R>)
                    self->Invoke(AsyncLoad<A>((*arguments)[I])...);
                else
                    result->_returnValue = AsyncStore<R>(self->Invoke(AsyncLoad<A>((*arguments)[I])...));
            }
            (std::index_sequence_for<A...>{});
        }
    };

    // BeginInvoke(arguments..., callback, state) of a delegate type whose Invoke is `invoke`.
    template<typename D, typename R, typename... A, typename... P>
    System::IAsyncResult* BeginInvokeOf(D* self, R (D::*)(A...), P&&... parameters)
    {
        static_assert(sizeof...(P) == sizeof...(A) + 2, "BeginInvoke takes the arguments, a callback and a state");
        static_assert((!std::is_reference_v<A> && ...), "an asynchronous call takes no by-reference arguments");
        auto all = std::forward_as_tuple(static_cast<P&&>(parameters)...);
        return [&]<size_t... I>(std::index_sequence<I...>)
        {
            auto* arguments = Array<Ref<Object>>::New(intptr_t(sizeof...(A)));
            (((*arguments)[I] = AsyncStore<A>(Implicit<A>(std::get<I>(all)))), ...);
            return ostrel_aot_delegate_begin_invoke(self, &AsyncCall<D, R, A...>::Run, arguments,
                std::get<sizeof...(A)>(all), std::get<sizeof...(A) + 1>(all));
        }
        (std::index_sequence_for<A...>{});
    }

    template<typename D, typename R, typename... A>
    R EndInvokeOf(D* self, R (D::*)(A...), System::IAsyncResult* result)
    {
        Object* stored = ostrel_aot_delegate_end_invoke(self, result);
        if constexpr (!std::is_void_v<R>)
            return AsyncLoad<R>(stored);
    }
}

// The asynchronous members of a delegate type, over its Invoke: BeginInvoke(arguments..., callback,
// state) runs the delegate on a worker thread; EndInvoke(result) waits for it and answers its result.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define OSTREL_DELEGATE_ASYNC \
    template<typename... OstrelP> \
    ::System::IAsyncResult* BeginInvoke(OstrelP&&... parameters) \
    { \
        return ::ostrel::BeginInvokeOf(this, &std::remove_pointer_t<decltype(this)>::Invoke, \
            static_cast<OstrelP&&>(parameters)...); \
    } \
    template<int = 0> \
    auto EndInvoke(::System::IAsyncResult* result) \
    { \
        return ::ostrel::EndInvokeOf(this, &std::remove_pointer_t<decltype(this)>::Invoke, result); \
    }
// NOLINTEND(bugprone-macro-parentheses)

namespace System
{
    struct AsyncCallback : MulticastDelegate
    {
        void Invoke(IAsyncResult* ar) { ostrel::InvokeDelegate<void>(this, ar); }
        OSTREL_DELEGATE_ASYNC
    };
}
