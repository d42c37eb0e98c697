// Object handle: an instance ID. Dereferencing looks the ID up in the instance-ID map and, when
// the object is not in memory, asks the persistent manager to load it.
#pragma once

#include <type_traits>

#include "Runtime/BaseClasses/BaseObject.h"

template<class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    PPtr(const T* object) : m_InstanceID(object ? object->GetInstanceID() : 0) {}
    static PPtr FromInstanceID(int32_t id)
    {
        PPtr p;
        p.m_InstanceID = id;
        return p;
    }

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t id) { m_InstanceID = id; }

    // An object of another class under the ID (a handle read while its target was not loaded) is null.
    operator T*() const
    {
        if (m_InstanceID == 0)
            return nullptr;
        Object* object = nullptr;
        if (InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap())
        {
            auto* entry = map->find_value(m_InstanceID);
            if (entry && entry->second)
                object = entry->second;
        }
        if (object == nullptr)
            object = Object::IDToPointer(m_InstanceID);
        if constexpr (std::is_same_v<T, Object>)
            return object;
        else
            return object && object->Is<T>() ? static_cast<T*>(object) : nullptr;
    }
    T* operator->() const { return static_cast<T*>(*this); }
    bool IsNull() const { return static_cast<T*>(*this) == nullptr; }
    bool operator==(const PPtr& o) const { return m_InstanceID == o.m_InstanceID; }
    bool operator!=(const PPtr& o) const { return m_InstanceID != o.m_InstanceID; }

    static const char* GetTypeString();

    // Serialized as "m_FileID" and "m_PathID"; the transfer kind decides what that means.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(m_InstanceID, TypeOf<T>());
    }

private:
    int32_t m_InstanceID;
};
