// Serialization information, and the exception constructor that reads it.
#include "Managed/Corlib/CorlibSerialization.h"

#include <string>

using namespace ostrel;

namespace System::Runtime::Serialization
{
    // _count is not assigned here, so the code relies on a new object starting with zeroed fields.
    // The starting capacity must not be zero, because AddValue grows the arrays by doubling their
    // length.
    void SerializationInfo::_ctor(Type* type)
    {
        if (type == nullptr)
            Throw(ostrel_api_new_argument_null("type"));
        _type = type;
        _names = ostrel::Array<Ref<String>>::New(4);
        _values = ostrel::Array<Ref<Object>>::New(4);
    }

    // Searches linearly and compares the names' text, case included. The null check here also
    // covers AddValue and GetValue, which both look the name up before they touch the arrays.
    int32_t SerializationInfo::IndexOf(String* name)
    {
        if (name == nullptr)
            Throw(ostrel_api_new_argument_null("name"));
        for (int32_t i = 0; i < _count; ++i)
            if (String::op_Equality((*_names)[i], name))
                return i;
        return -1;
    }

    void SerializationInfo::AddValue(String* name, Object* value)
    {
        if (IndexOf(name) >= 0)
            ThrowNew("System.Runtime.Serialization", "SerializationException",
                "Cannot add the same member twice to a SerializationInfo object.");
        // A name and its value share one index, so both arrays must grow together. The fifth value
        // finds _count at 4, equal to the length, and moves everything into arrays of 8.
        if (_count == _names->Length())
        {
            auto* names = ostrel::Array<Ref<String>>::New(_count * 2);
            auto* values = ostrel::Array<Ref<Object>>::New(_count * 2);
            for (int32_t i = 0; i < _count; ++i)
            {
                (*names)[i] = (*_names)[i];
                (*values)[i] = (*_values)[i];
            }
            _names = names;
            _values = values;
        }
        (*_names)[_count] = name;
        (*_values)[_count] = value;
        // Raised once both slots are filled, since IndexOf searches just the entries below _count.
        ++_count;
    }

    // The type is checked before the name, so passing null for both reports "type".
    Object* SerializationInfo::GetValue(String* name, Type* type)
    {
        if (type == nullptr)
            Throw(ostrel_api_new_argument_null("type"));
        const int32_t index = IndexOf(name);
        if (index < 0)
        {
            const std::string message = "Member '" + ToUTF8(name) + "' was not found.";
            ThrowNew("System.Runtime.Serialization", "SerializationException", message.c_str());
        }
        Object* value = (*_values)[index];
        // A stored null passes for whatever type is asked; the caller then gets null rather than
        // an exception.
        if (value != nullptr && ostrel_aot_isinst(value, type->GetClass()) == nullptr)
            ostrel_aot_throw_invalid_cast();
        return value;
    }

    // The cast needs no check of its own because GetValue has already refused a value that is not
    // a string. The result is null if null was stored.
    String* SerializationInfo::GetString(String* name)
    {
        return static_cast<String*>(GetValue(name, TypeObjectOf<String>()));
    }

    // Expects the boxed form that the int32_t overload of AddValue stores; a value of another type
    // is refused in GetValue before the unboxing.
    int32_t SerializationInfo::GetInt32(String* name)
    {
        return Unbox<int32_t>(GetValue(name, TypeObjectOf<int32_t>()));
    }
}

namespace System
{
    // The members an exception is stored under: "Message", "InnerException" and "HResult".
    void Exception::_ctor(Runtime::Serialization::SerializationInfo* info, Runtime::Serialization::StreamingContext)
    {
        if (info == nullptr)
            Throw(ostrel_api_new_argument_null("info"));
        // The three names must be present, or GetValue raises SerializationException. An exception
        // without an inner one therefore still needs an "InnerException" entry, with null as its
        // value.
        _message = info->GetString(NewString("Message"));
        _innerException = static_cast<Exception*>(
            info->GetValue(NewString("InnerException"), TypeObjectOf<Exception>()));
        _HResult = info->GetInt32(NewString("HResult"));
    }
}

// clang-format off
OSTREL_CLASS(System::Runtime::Serialization::SerializationException, System::SystemException, Serializable) {}

OSTREL_STRUCT(System::Runtime::Serialization::StreamingContext, Serializable)
{
    OSTREL_FIELD(_additionalContext, Private)
    OSTREL_FIELD(_state, Private)
    OSTREL_CTOR(void(int32_t))
    OSTREL_CTOR(void(int32_t, System::Object*))
    OSTREL_METHODS(get_State, get_Context)
}

OSTREL_CLASS(System::Runtime::Serialization::SerializationInfo, System::Object, Sealed)
{
    OSTREL_FIELD(_names, Private)
    OSTREL_FIELD(_values, Private)
    OSTREL_FIELD(_count, Private)
    OSTREL_FIELD(_type, Private)
    OSTREL_CTOR(void(System::Type*))
    OSTREL_METHODS(get_MemberCount, get_ObjectType, GetValue, GetString, GetInt32)
    OSTREL_OVERLOAD(AddValue, void(System::String*, System::Object*))
    OSTREL_OVERLOAD(AddValue, void(System::String*, int32_t))
}
