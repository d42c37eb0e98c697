// What every internal call's native half shares: the holder of managed references kept in the
// native frame, the typed receiver, and the marshallers of strings and arrays. A binding puts its
// receiver and arguments into these first, checks the receiver, then the arguments declared not
// null, converts the rest, calls the engine and converts the result. Marshallers release their
// temporary state when the binding's frame unwinds, whether it returns or raises.
#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Export/RegistrationLists/ICallSignature.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"
#include "Runtime/Utilities/dynamic_array.h"

// One internal call's registration function, listed at start-up under the name of the table row
// that lists it ("<Class>_<Member>"). The registration list finds it there by name, so the table in
// the scripting layer never links against the modules that hold the calls.
struct BindingRegistration
{
    BindingRegistration(const char* rowName, void (*registerCall)());

    const char* name;
    void (*function)();
    const BindingRegistration* next;
};

// The registrations linked into the program, most recent first.
const BindingRegistration* GetBindingRegistrations();

// The registration function of one internal call: passes the row's name and the native function to
// ScriptingApi::RegisterInternalCall. Named after the table row that lists it
// (Register_<Class>_<Member>) and listed under that name. The function must fit the row's signature.
#define LUDEX_BINDING_REGISTRATION(ClassToken, member, function) \
    static_assert( \
        ::ICallSignature::NativeFunctionFits<::ICallRows::ClassToken##_##member::Sig, decltype(function)>::value, \
        "the native function of " #ClassToken "_" #member " does not fit the signature of its table row"); \
    void Register_##ClassToken##_##member() \
    { \
        ScriptingApi::RegisterInternalCall(::ICallRows::ClassToken##_##member::kName, \
            reinterpret_cast<const void*>(function)); \
    } \
    static const BindingRegistration s_BindingRegistration_##ClassToken##_##member(#ClassToken "_" #member, \
        &Register_##ClassToken##_##member);

// One managed reference held by a binding for the length of its call. Every store goes through
// the runtime's reference store.
class ScriptingObjectHolder
{
public:
    ScriptingObjectHolder() : m_Object(nullptr) {}
    explicit ScriptingObjectHolder(ScriptingObjectPtr object) : m_Object(nullptr) { Set(object); }
    ScriptingObjectHolder(const ScriptingObjectHolder& other) : m_Object(nullptr) { Set(other.m_Object); }
    ScriptingObjectHolder& operator=(const ScriptingObjectHolder& other)
    {
        Set(other.m_Object);
        return *this;
    }
    ScriptingObjectHolder& operator=(ScriptingObjectPtr object)
    {
        Set(object);
        return *this;
    }

    void Set(ScriptingObjectPtr object) { ScriptingApi::StoreReference(&m_Object, object); }
    ScriptingObjectPtr Get() const { return m_Object; }
    bool IsNull() const { return m_Object == nullptr; }

private:
    ScriptingObjectPtr m_Object;
};

namespace Scripting
{
    // Raises NullReferenceException with an empty message.
    [[noreturn]] void RaiseEmptyNullReferenceException();
    // Raises ArgumentNullException for the parameter.
    [[noreturn]] void RaiseArgumentNullException(const char* parameterName);
}

// The native address of a live managed engine object; a null reference or a destroyed object
// raises NullReferenceException with an empty message.
inline void* ScriptingObjectGetNativePtrOrRaise(ScriptingObjectPtr object)
{
    void* native = ScriptingObjectGetNativePtr(object);
    if (native == nullptr)
        Scripting::RaiseEmptyNullReferenceException();
    return native;
}

// A managed engine-object reference typed by its native class: a receiver or an object argument.
// The managed signature guarantees the class; nothing checks it here.
template<class T>
class ManagedSelf
{
public:
    ManagedSelf() = default;
    explicit ManagedSelf(ScriptingObjectPtr object) : m_Object(object) {}

    // Null for a null reference or a destroyed object.
    T* GetPtr() const { return static_cast<T*>(static_cast<Object*>(ScriptingObjectGetNativePtr(m_Object.Get()))); }
    // The receiver rule: NullReferenceException with an empty message.
    T& GetReference() const
    {
        T* native = GetPtr();
        if (native == nullptr)
            Scripting::RaiseEmptyNullReferenceException();
        return *native;
    }
    // The rule of an argument declared not null: ArgumentNullException for the parameter.
    T& GetReferenceOrArgumentNull(const char* parameterName) const
    {
        T* native = GetPtr();
        if (native == nullptr)
            Scripting::RaiseArgumentNullException(parameterName);
        return *native;
    }
    ScriptingObjectPtr GetScriptingObject() const { return m_Object.Get(); }

private:
    ScriptingObjectHolder m_Object;
};

// A managed string argument, converted to UTF-8 only when the binding asks for the text.
class StringArgumentMarshaller
{
public:
    StringArgumentMarshaller() : m_Converted(false), m_Native(kMemString) {}
    explicit StringArgumentMarshaller(ScriptingStringPtr string) : StringArgumentMarshaller() { SetManaged(string); }

    void SetManaged(ScriptingStringPtr string)
    {
        m_Native.clear();
        m_Converted = false;
        m_Managed.Set(string);
    }
    // Converts once, when the string is not null; later calls reuse the copy.
    void EnsureNative()
    {
        if (m_Converted || m_Managed.IsNull())
            return;
        m_Native = ScriptingApi::StringToUTF8(static_cast<ScriptingStringPtr>(m_Managed.Get()));
        m_Converted = true;
    }

    bool IsNull() const { return m_Managed.IsNull(); }
    // The text as an engine string: empty for a null string.
    const core::string& GetString()
    {
        EnsureNative();
        return m_Native;
    }
    // The text as a zero-terminated string: null for a null string.
    const char* GetCString()
    {
        EnsureNative();
        return m_Managed.IsNull() ? nullptr : m_Native.c_str();
    }
    // The text, empty for a null string.
    const char* GetCStringOrEmpty()
    {
        EnsureNative();
        return m_Native.c_str();
    }

private:
    bool m_Converted;
    core::string m_Native;
    ScriptingObjectHolder m_Managed;
};

// The managed element class of a plain element type, from the common classes; null when the cache
// has none (the write-back of an out array then raises).
template<class T>
inline ScriptingClassPtr ScriptingElementClassOf()
{
    return nullptr;
}
template<>
inline ScriptingClassPtr ScriptingElementClassOf<float>()
{
    return GetCommonScriptingClasses().single;
}
template<>
inline ScriptingClassPtr ScriptingElementClassOf<double>()
{
    return GetCommonScriptingClasses().double_;
}
template<>
inline ScriptingClassPtr ScriptingElementClassOf<int32_t>()
{
    return GetCommonScriptingClasses().int32;
}
template<>
inline ScriptingClassPtr ScriptingElementClassOf<uint32_t>()
{
    return GetCommonScriptingClasses().uInt32;
}
template<>
inline ScriptingClassPtr ScriptingElementClassOf<int16_t>()
{
    return GetCommonScriptingClasses().int16;
}
template<>
inline ScriptingClassPtr ScriptingElementClassOf<uint16_t>()
{
    return GetCommonScriptingClasses().uInt16;
}
template<>
inline ScriptingClassPtr ScriptingElementClassOf<int64_t>()
{
    return GetCommonScriptingClasses().int64;
}
template<>
inline ScriptingClassPtr ScriptingElementClassOf<uint8_t>()
{
    return GetCommonScriptingClasses().byte;
}

// A managed array of plain values seen in place: the elements are the managed storage, which the
// array never frees. A null or empty managed array gives an empty array.
template<class T>
class BlittableArrayMarshaller : public dynamic_array<T>
{
public:
    BlittableArrayMarshaller() : dynamic_array<T>(kMemDynamicArray) {}
    explicit BlittableArrayMarshaller(ScriptingArrayPtr array) : dynamic_array<T>(kMemDynamicArray) { View(array); }

    void View(ScriptingArrayPtr array)
    {
        this->clear_dealloc();
        const intptr_t length = ScriptingApi::ArrayLength(array);
        if (length <= 0)
            return;
        T* first = static_cast<T*>(ScriptingArrayElementPtr(array, int32_t(sizeof(T)), 0));
        this->assign_external(first, first + length);
    }
};

// A managed array of plain values that the native code fills. The native code gets a temporary
// array that views the managed storage; WriteBack copies back only when the native code replaced
// that storage, never past the managed length.
template<class T>
class BlittableArrayOutMarshaller
{
public:
    explicit BlittableArrayOutMarshaller(ScriptingArrayPtr array)
    {
        m_Managed.Set(array);
        m_Native = LUDEX_NEW(BlittableArrayMarshaller<T>, kMemTempAlloc)(array);
    }
    ~BlittableArrayOutMarshaller() { Release(); }
    BlittableArrayOutMarshaller(const BlittableArrayOutMarshaller&) = delete;
    BlittableArrayOutMarshaller& operator=(const BlittableArrayOutMarshaller&) = delete;

    dynamic_array<T>& GetNative() { return *m_Native; }

    // Call before the binding returns. Raises ArgumentException when the element type has no
    // managed class.
    void WriteBack()
    {
        if (m_Native == nullptr)
            return;
        if (ScriptingElementClassOf<T>() == nullptr)
        {
            Release();
            Scripting::RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
        }
        ScriptingArrayPtr array = static_cast<ScriptingArrayPtr>(m_Managed.Get());
        const intptr_t length = ScriptingApi::ArrayLength(array);
        if (m_Native->empty() || length <= 0)
            return;
        T* managed = static_cast<T*>(ScriptingArrayElementPtr(array, int32_t(sizeof(T)), 0));
        if (m_Native->data() == managed)
            return;
        const size_t count = m_Native->size() < size_t(length) ? m_Native->size() : size_t(length);
        std::memcpy(static_cast<void*>(managed), m_Native->data(), count * sizeof(T));
    }

private:
    void Release()
    {
        if (m_Native == nullptr)
            return;
        LUDEX_DELETE(static_cast<BlittableArrayMarshaller<T>*>(m_Native), kMemTempAlloc);
        m_Native = nullptr;
    }

    BlittableArrayMarshaller<T>* m_Native = nullptr;
    ScriptingObjectHolder m_Managed;
};

// A managed array of engine objects read by the native code: one native address per element, null
// for a null or destroyed element.
template<class T>
class ObjectArrayMarshaller : public dynamic_array<T*>
{
public:
    explicit ObjectArrayMarshaller(ScriptingArrayPtr array) : dynamic_array<T*>(kMemDynamicArray)
    {
        const intptr_t length = ScriptingApi::ArrayLength(array);
        if (length <= 0)
            return;
        this->resize_uninitialized(size_t(length));
        for (intptr_t i = 0; i < length; ++i)
        {
            ScriptingObjectPtr element = *static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementAddress(array, i));
            (*this)[size_t(i)] = static_cast<T*>(static_cast<Object*>(ScriptingObjectGetNativePtr(element)));
        }
    }
};

// A managed array of engine objects that the native code fills by instance ID: the temporary array
// holds one ID per element (0 for null or destroyed); WriteBack stores the wrapper of the object
// each ID names (loaded when needed), null when none.
template<class T>
class ObjectIDArrayMarshaller
{
public:
    explicit ObjectIDArrayMarshaller(ScriptingArrayPtr array) : m_IDs(kMemDynamicArray)
    {
        m_Managed.Set(array);
        const intptr_t length = ScriptingApi::ArrayLength(array);
        if (length <= 0)
            return;
        m_IDs.resize_uninitialized(size_t(length));
        for (intptr_t i = 0; i < length; ++i)
        {
            ScriptingObjectPtr element = *static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementAddress(array, i));
            m_IDs[size_t(i)] = Scripting::GetInstanceIDFromScriptingWrapper(element);
        }
    }

    dynamic_array<int32_t>& GetNative() { return m_IDs; }

    void WriteBack()
    {
        ScriptingArrayPtr array = static_cast<ScriptingArrayPtr>(m_Managed.Get());
        const intptr_t length = ScriptingApi::ArrayLength(array);
        for (intptr_t i = 0; i < length && size_t(i) < m_IDs.size(); ++i)
        {
            Object* object = PPtr<Object>::FromInstanceID(m_IDs[size_t(i)]);
            Scripting::SetArrayElement(array, i, Scripting::GetManagedWrapper(object));
        }
    }

private:
    dynamic_array<int32_t> m_IDs;
    ScriptingObjectHolder m_Managed;
};

// A new managed array of the managed class registered for T (or its nearest base), holding the wrappers of the native
// objects in order (null for null). Null when T has no managed class.
template<class T>
ScriptingArrayPtr NativeObjectsToScriptingArray(T* const* objects, size_t count)
{
    ScriptingClassPtr klass = Scripting::FindManagedClassForNativeType(TypeOf<T>());
    if (klass == nullptr)
        return nullptr;
    ScriptingObjectHolder array(ScriptingApi::NewArray(klass, int32_t(sizeof(void*)), intptr_t(count)));
    for (size_t i = 0; i < count; ++i)
        Scripting::SetArrayElement(static_cast<ScriptingArrayPtr>(array.Get()), intptr_t(i),
            Scripting::GetManagedWrapper(objects[i]));
    return static_cast<ScriptingArrayPtr>(array.Get());
}

// A new managed string array holding one new string per engine string (its UTF-8 bytes), in order.
// Raises ArgumentException when the managed string class is not known.
ScriptingArrayPtr CoreStringsToScriptingArray(const dynamic_array<core::string>& strings);
