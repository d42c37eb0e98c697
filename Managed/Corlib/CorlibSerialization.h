// The core library's serialization information: the named values an exception is rebuilt from,
// and the context that travels with them.
#pragma once

#include "Managed/Corlib/Corlib.h"

namespace System::Runtime::Serialization
{
    struct SerializationException : SystemException
    {
    };

    // Where the serialized data comes from or goes to.
    struct StreamingContext
    {
        ostrel::Ref<Object> _additionalContext;
        int32_t _state;

        void _ctor(int32_t state) { _ctor(state, nullptr); }
        void _ctor(int32_t state, Object* additional)
        {
            _state = state;
            _additionalContext = additional;
        }
        int32_t get_State() const { return _state; }
        Object* get_Context() const { return _additionalContext; }
    };

    // Named values in the order they were added. A null name raises ArgumentNullException, a name
    // added twice and a name asked for that was never added raise SerializationException.
    struct SerializationInfo : Object
    {
        ostrel::Ref<ostrel::Array<ostrel::Ref<String>>> _names;
        ostrel::Ref<ostrel::Array<ostrel::Ref<Object>>> _values;
        int32_t _count;
        ostrel::Ref<Type> _type;

        void _ctor(Type* type);
        int32_t get_MemberCount() { return _count; }
        Type* get_ObjectType() { return _type; }
        void AddValue(String* name, Object* value);
        void AddValue(String* name, int32_t value) { AddValue(name, ostrel::Box(value)); }
        // The value stored under name; one that is not of type (when not null) raises InvalidCastException.
        Object* GetValue(String* name, Type* type);
        String* GetString(String* name);
        int32_t GetInt32(String* name);

    private:
        int32_t IndexOf(String* name);
    };
}
