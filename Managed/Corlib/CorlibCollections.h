// The core library's generic dictionary, the least the engine's modules need: Dictionary`2 with its
// entries in the order they were added, keys compared with Equals (strings ordinally) and found by a
// linear search, since the dictionaries of these modules hold a few entries (a form's headers). Also
// ReadOnlyCollection`1, a view of a list that cannot change it, and ArraySegment`1, a view of part of an array.
#pragma once

#include <type_traits>

#include "Managed/Corlib/Corlib.h"

namespace System
{
    // Count elements of an array from an offset, seen without a copy; a C++ value, not a runtime class.
    template<typename T>
    struct ArraySegment
    {
        ostrel::Array<T>* array;
        int32_t offset;
        int32_t count;

        ostrel::Array<T>* get_Array() const { return array; }
        int32_t get_Offset() const { return offset; }
        int32_t get_Count() const { return count; }
    };
}

namespace System::Collections::ObjectModel
{
    // Reads through to the list it wraps, so it sees later changes of that list.
    template<typename T>
    struct ReadOnlyCollection : Object
    {
        ostrel::Ref<Generic::List<T>> list;

        OSTREL_GENERIC(ReadOnlyCollection, T)

        // No list raises ArgumentNullException.
        void _ctor(Generic::List<T>* source)
        {
            if (source == nullptr)
                ostrel::Throw(ostrel_api_new_argument_null("list"));
            list = source;
        }
        int32_t get_Count() { return list->get_Count(); }
        // An index outside the list raises ArgumentOutOfRangeException.
        T get_Item(int32_t index) { return list->get_Item(index); }
        bool Contains(T item)
        {
            for (int32_t i = 0; i < list->get_Count(); ++i)
                if (list->get_Item(i) == item)
                    return true;
            return false;
        }
    };
}

OSTREL_GENERIC_MEMBERS(System::Collections::ObjectModel::ReadOnlyCollection)
{
    OSTREL_FIELD(list, Private)
    OSTREL_CTOR(void(System::Collections::Generic::List<OstrelT0>*))
    OSTREL_METHODS(get_Count, get_Item, Contains)
}

namespace System::Collections::Generic
{
    struct KeyNotFoundException : SystemException
    {
    };

    // One entry as enumeration answers it; a C++ value, not a runtime class.
    template<typename TKey, typename TValue>
    struct KeyValuePair
    {
        TKey key;
        TValue value;

        TKey get_Key() const { return key; }
        TValue get_Value() const { return value; }
    };

    template<typename TKey, typename TValue>
    struct Dictionary : Object
    {
        ostrel::Ref<ostrel::Array<TKey>> _keys;
        ostrel::Ref<ostrel::Array<TValue>> _values;
        int32_t _count;
        int32_t _version;

        OSTREL_GENERIC2(Dictionary, TKey, TValue)

        // Walks the entries in order; a change to the dictionary meanwhile raises
        // InvalidOperationException from MoveNext.
        struct Enumerator
        {
            Dictionary* dictionary;
            int32_t index;
            int32_t version;

            bool MoveNext()
            {
                if (version != dictionary->_version)
                    ostrel::ThrowNew("System", "InvalidOperationException",
                        "Collection was modified; enumeration operation may not execute.");
                if (index + 1 >= dictionary->_count)
                {
                    index = dictionary->_count;
                    return false;
                }
                ++index;
                return true;
            }
            KeyValuePair<TKey, TValue> get_Current() const
            {
                return {(*dictionary->_keys)[index], (*dictionary->_values)[index]};
            }
            void Dispose() {}
        };

        void _ctor()
        {
            _keys = ostrel::Array<TKey>::New(0);
            _values = ostrel::Array<TValue>::New(0);
        }
        int32_t get_Count() { return _count; }
        // A key present already raises ArgumentException; a null key ArgumentNullException.
        void Add(TKey key, TValue value)
        {
            if (IndexOf(key) >= 0)
                ostrel::ThrowNew("System", "ArgumentException", "An item with the same key has already been added.");
            Append(key, value);
        }
        // A missing key raises KeyNotFoundException.
        TValue get_Item(TKey key)
        {
            const int32_t index = IndexOf(key);
            if (index < 0)
                ostrel::ThrowNew("System.Collections.Generic", "KeyNotFoundException",
                    "The given key was not present in the dictionary.");
            return (*_values)[index];
        }
        // Replaces the value of a present key in its place, or adds the entry.
        void set_Item(TKey key, TValue value)
        {
            const int32_t index = IndexOf(key);
            if (index < 0)
                return Append(key, value);
            (*_values)[index] = value;
            ++_version;
        }
        bool ContainsKey(TKey key) { return IndexOf(key) >= 0; }
        bool TryGetValue(TKey key, TValue& value)
        {
            const int32_t index = IndexOf(key);
            value = index < 0 ? TValue{} : (*_values)[index];
            return index >= 0;
        }
        // Later entries keep their order; whether the key was there.
        bool Remove(TKey key)
        {
            const int32_t index = IndexOf(key);
            if (index < 0)
                return false;
            for (int32_t i = index + 1; i < _count; ++i)
            {
                (*_keys)[i - 1] = (*_keys)[i];
                (*_values)[i - 1] = (*_values)[i];
            }
            --_count;
            (*_keys)[_count] = TKey{};
            (*_values)[_count] = TValue{};
            ++_version;
            return true;
        }
        void Clear()
        {
            for (int32_t i = 0; i < _count; ++i)
            {
                (*_keys)[i] = TKey{};
                (*_values)[i] = TValue{};
            }
            _count = 0;
            ++_version;
        }
        Enumerator GetEnumerator() { return Enumerator{this, -1, _version}; }

    private:
        static bool KeysEqual(TKey a, TKey b)
        {
            if constexpr (std::is_pointer_v<TKey>)
                return a == b || (a != nullptr && b != nullptr && a->Equals(b));
            else
                return a == b;
        }
        int32_t IndexOf(TKey key)
        {
            if constexpr (std::is_pointer_v<TKey>)
            {
                if (key == nullptr)
                    ostrel::Throw(ostrel_api_new_argument_null("key"));
            }
            for (int32_t i = 0; i < _count; ++i)
                if (KeysEqual((*_keys)[i], key))
                    return i;
            return -1;
        }
        void Append(TKey key, TValue value)
        {
            if (_count == _keys->Length())
            {
                const int64_t capacity = _count == 0 ? 4 : int64_t(_count) * 2;
                ostrel::Array<TKey>* keys = ostrel::Array<TKey>::New(capacity);
                ostrel::Array<TValue>* values = ostrel::Array<TValue>::New(capacity);
                for (int32_t i = 0; i < _count; ++i)
                {
                    keys->Data()[i] = (*_keys)[i];
                    values->Data()[i] = (*_values)[i];
                }
                _keys = keys;
                _values = values;
            }
            (*_keys)[_count] = key;
            (*_values)[_count] = value;
            ++_count;
            ++_version;
        }
    };
}

OSTREL_GENERIC_MEMBERS2(System::Collections::Generic::Dictionary)
{
    OSTREL_FIELD(_keys, Private)
    OSTREL_FIELD(_values, Private)
    OSTREL_FIELD(_count, Private)
    OSTREL_FIELD(_version, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Count, Add, get_Item, set_Item, ContainsKey, Clear)
}
