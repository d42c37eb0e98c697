// The core library subset ("mscorlib.dll"): System.Object, String, Type, Array, the exception
// classes, IDisposable, IEnumerator and List`1.
#pragma once

#include "Platform/Ostrel/OstrelDeclare.h"

namespace System
{
    using Object = ostrel::Object;
    using String = ostrel::String;
    using Exception = ostrel::Exception;
    using Type = ostrel::TypeObject;
    using Array = ostrel::ArrayHeader;
    using ValueType = ostrel::ValueTypeBase;
    using Enum = ostrel::EnumBase;
    using IntPtr = ostrel::IntPtr;

    struct Attribute : Object {};

    struct SystemException : Exception {};
    struct NullReferenceException : SystemException {};
    struct IndexOutOfRangeException : SystemException {};
    struct InvalidCastException : SystemException {};
    struct InvalidOperationException : SystemException {};
    struct ObjectDisposedException : InvalidOperationException {};
    struct NotSupportedException : SystemException {};
    struct NotImplementedException : SystemException {};
    struct ArgumentException : SystemException {};
    struct ArgumentNullException : ArgumentException {};
    struct ArgumentOutOfRangeException : ArgumentException {};
    struct FormatException : SystemException {};
    struct ArithmeticException : SystemException {};
    struct OverflowException : ArithmeticException {};
    struct DivideByZeroException : ArithmeticException {};
    struct OutOfMemoryException : SystemException {};
    struct MissingMethodException : SystemException {};
    struct TypeInitializationException : SystemException {};

    struct IDisposable : Object
    {
        void Dispose() { ostrel::CallVirt<&IDisposable::Dispose>(this); }
    };

    namespace Collections
    {
        struct IEnumerator : Object
        {
            bool MoveNext() { return ostrel::CallVirt<&IEnumerator::MoveNext>(this); }
            Object* get_Current() { return ostrel::CallVirt<&IEnumerator::get_Current>(this); }
            void Reset() { ostrel::CallVirt<&IEnumerator::Reset>(this); }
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

            static List* New()
            {
                List* list = static_cast<List*>(ostrel_aot_new_object(ostrel::ClassOf<List>()));
                list->_ctor();
                return list;
            }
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

    namespace Threading
    {
        using Thread = ostrel::ThreadObject;
    }
}

OSTREL_GENERIC_MEMBERS(System::Collections::Generic::List)
    OSTREL_FIELD(_items, ostrel::FA_Private)
    OSTREL_FIELD(_size, ostrel::FA_Private)
    OSTREL_FIELD(_version, ostrel::FA_Private)
    OSTREL_CTOR(_ctor)
    OSTREL_METHOD(get_Count, ostrel::MA_Public | ostrel::MA_SpecialName)
    OSTREL_METHOD(Add, ostrel::MA_Public)
    OSTREL_METHOD(get_Item, ostrel::MA_Public | ostrel::MA_SpecialName)
    OSTREL_METHOD(set_Item, ostrel::MA_Public | ostrel::MA_SpecialName)
    OSTREL_METHOD(RemoveAt, ostrel::MA_Public)
    OSTREL_METHOD(Clear, ostrel::MA_Public)
OSTREL_END_CLASS()
