// Typed argument list of a call into managed code (up to 12 arguments). Value arguments live in
// the list's slots; reference arguments are passed as the objects themselves.
#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/ScriptingBackend/ScriptingApi.h"

// Collects the arguments of one managed call in fixed parallel arrays and exposes them as an array
// of pointers. For a value, the pointer entry holds the address of the list's own 8-byte slot; for
// a reference or a caller's address it holds that pointer itself, and the type code beside it
// records the kind. The Add calls append in parameter order, and InMemoryArguments gives the
// pointer array to the code that makes the call. Since value entries point into the list, copies
// go through CopyFrom, which rebuilds them.
class ScriptingArguments
{
public:
    enum
    {
        MAXARGS = 12
    };
    enum ArgType
    {
        ARGTYPE_BOOLEAN = 0,
        ARGTYPE_INT = 1,
        ARGTYPE_FLOAT = 2,
        ARGTYPE_VALUE = 3,
        ARGTYPE_STRING = 4,
        ARGTYPE_OBJECT = 5,
        ARGTYPE_POINTER = 6,
        ARGTYPE_ARRAY = 7,
        ARGTYPE_ENUM = 8,
        ARGTYPE_INT64 = 9,
        ARGTYPE_INTPTR = 10,
        ARGTYPE_UINT64 = 11,
        ARGTYPE_OUT_REFERENCE = 12,
    };

    // Only the pointer entries are cleared, so the reference store finds null in a fresh entry.
    // Values and types stay unset until an Add call writes them.
    ScriptingArguments() : m_Count(0) { std::memset(m_Arguments, 0, sizeof(m_Arguments)); }
    ScriptingArguments(const ScriptingArguments& other) : ScriptingArguments() { CopyFrom(other); }
    ScriptingArguments& operator=(const ScriptingArguments& other)
    {
        // CopyFrom sets the count to 0 before it reads the source, so copying a list onto itself
        // would empty it.
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    void AddBoolean(bool value) { AddValueBytes(ARGTYPE_BOOLEAN, uint8_t(value ? 1 : 0)); }
    void AddInt(int32_t value) { AddValueBytes(ARGTYPE_INT, value); }
    void AddFloat(float value) { AddValueBytes(ARGTYPE_FLOAT, value); }
    void AddEnum(int32_t value) { AddValueBytes(ARGTYPE_ENUM, value); }
    void AddInt64(int64_t value) { AddValueBytes(ARGTYPE_INT64, value); }
    void AddUInt64(uint64_t value) { AddValueBytes(ARGTYPE_UINT64, value); }
    void AddIntPtr(void* value) { AddValueBytes(ARGTYPE_INTPTR, value); }
    void AddString(const char* utf8) { AddReference(ARGTYPE_STRING, ScriptingApi::NewString(utf8)); }
    void AddManagedString(ScriptingStringPtr string) { AddReference(ARGTYPE_STRING, string); }
    void AddObject(ScriptingObjectPtr object) { AddReference(ARGTYPE_OBJECT, object); }
    void AddArray(ScriptingArrayPtr array) { AddReference(ARGTYPE_ARRAY, array); }
    void AddPointer(void* address)
    {
        // The address is passed on as it is, so what it points at has to live until the call
        // returns.
        m_Arguments[m_Count] = address;
        m_Types[m_Count++] = ARGTYPE_POINTER;
    }
    void AddOutReference(ScriptingObjectPtr* slot)
    {
        m_Arguments[m_Count] = slot;
        m_Types[m_Count++] = ARGTYPE_OUT_REFERENCE;
    }

    int32_t GetCount() const { return m_Count; }
    bool GetBooleanAt(int32_t index) const { return reinterpret_cast<const uint8_t*>(&m_Values[index])[0] == 1; }
    void** InMemoryArguments() { return m_Arguments; }

    // Drops trailing arguments the method does not take: three added for a method with one
    // parameter leaves the first. It never adds any, so a list that is too short stays short,
    // which MatchesParameterCount reports.
    void TrimToParameterCount(ScriptingMethodPtr method)
    {
        int32_t count = ScriptingApi::MethodParamCount(method);
        if (count < m_Count)
            m_Count = count;
    }
    bool MatchesParameterCount(ScriptingMethodPtr method) const
    {
        return ScriptingApi::MethodParamCount(method) == m_Count;
    }

    // Copies argument by argument so that the copy no longer points into the source: values into
    // the copy's own slots (a boolean becomes 1 only when its byte is 1), references through the
    // reference store, caller addresses (codes 6 and 12) unchanged.
    void CopyFrom(const ScriptingArguments& other)
    {
        m_Count = 0;
        for (int32_t i = 0; i < other.m_Count; ++i)
        {
            const int32_t type = other.m_Types[i];
            switch (type)
            {
                case ARGTYPE_BOOLEAN: AddValueBytes(ARGTYPE_BOOLEAN, uint8_t(other.GetBooleanAt(i) ? 1 : 0)); break;
                case ARGTYPE_INT:
                case ARGTYPE_FLOAT:
                case ARGTYPE_ENUM:
                {
                    // Moves the four bytes as raw bits, so a float is not converted on its way
                    // through uint32_t.
                    uint32_t value;
                    std::memcpy(&value, &other.m_Values[i], sizeof(value));
                    AddValueBytes(type, value);
                    break;
                }
                case ARGTYPE_STRING: AddManagedString(static_cast<ScriptingStringPtr>(other.m_Arguments[i])); break;
                case ARGTYPE_OBJECT:
                case ARGTYPE_ARRAY: AddReference(type, static_cast<ScriptingObjectPtr>(other.m_Arguments[i])); break;
                case ARGTYPE_POINTER:
                case ARGTYPE_OUT_REFERENCE:
                    m_Arguments[m_Count] = other.m_Arguments[i];
                    m_Types[m_Count++] = type;
                    break;
                default:  // 8-byte values (codes 3, 9, 10, 11) and unknown codes
                    AddValueBytes(type, other.m_Values[i]);
                    break;
            }
        }
    }

private:
    template<typename T>
    void AddValueBytes(int32_t type, T value)
    {
        static_assert(sizeof(T) <= sizeof(uint64_t), "an argument slot holds 8 bytes");
        std::memcpy(&m_Values[m_Count], &value, sizeof(T));
        m_Arguments[m_Count] = &m_Values[m_Count];
        m_Types[m_Count++] = type;
    }
    void AddReference(int32_t type, ScriptingObjectPtr object)
    {
        // Unlike a value entry, this one holds the object pointer itself and leaves the matching
        // slot in m_Values unused.
        ScriptingApi::StoreReference(&m_Arguments[m_Count], object);
        m_Types[m_Count++] = type;
    }

    uint64_t m_Values[MAXARGS];
    void* m_Arguments[MAXARGS];
    int32_t m_Types[MAXARGS];
    int32_t m_Count;
};
