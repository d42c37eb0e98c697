/*
 * Stores string pairs in a list searched from the front, and hands posted notifications straight
 * to the matching observers on the caller's stack. An observer is identified by its function and
 * user data together; the name only selects which posts reach it.
 */
#include "Platform/UIKit/Notifications.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

namespace plat
{
    void Dictionary::Set(const char* key, const char* value)
    {
        if (key == nullptr)
            return;
        for (Entry& entry : m_Entries)
        {
            if (entry.key == key)
            {
                // A null value is stored as an empty string, so Get returns null only for a null
                // or absent key.
                entry.value = value ? value : "";
                return;
            }
        }
        m_Entries.push_back(Entry{core::string(key), core::string(value ? value : "")});
    }

    const char* Dictionary::Get(const char* key) const
    {
        if (key == nullptr)
            return nullptr;
        for (const Entry& entry : m_Entries)
        {
            if (entry.key == key)
                return entry.value.c_str();
        }
        return nullptr;
    }

    NotificationCenter& NotificationCenter::Default()
    {
        static NotificationCenter* s_Center = LUDEX_NEW(NotificationCenter, kMemBootstrap)();
        return *s_Center;
    }

    void NotificationCenter::AddObserver(const char* name, NotificationObserver observer, void* userData)
    {
        if (observer == nullptr)
            return;
        // The flag keeps a null name apart from an empty one, which matches only posts with an
        // empty name. Duplicates are not filtered: a pair added twice is called twice.
        m_Observers.push_back(Observer{core::string(name ? name : ""), name == nullptr, observer, userData});
    }

    // Drops every registration of the pair, whatever its name. After an erase the next entry sits
    // at i, so i advances only when nothing was erased.
    void NotificationCenter::RemoveObserver(NotificationObserver observer, void* userData)
    {
        for (size_t i = 0; i < m_Observers.size();)
        {
            if (m_Observers[i].function == observer && m_Observers[i].userData == userData)
                m_Observers.erase(m_Observers.begin() + i);
            else
                ++i;
        }
    }

    void NotificationCenter::Post(const char* name, const void* object, const Dictionary* userInfo)
    {
        Post(name, object, userInfo, nullptr);
    }

    void NotificationCenter::Post(const char* name, const void* object, const Dictionary* userInfo, const void* payload)
    {
        if (name == nullptr)
            return;
        // Holds the caller's pointers without copying what they point to, so an observer must copy
        // what it needs after the call.
        const Notification notification{name, object, userInfo, payload};
        // Observers may remove themselves while being called: walk a copy.
        dynamic_array<Observer> observers(m_Observers, kMemTempAlloc);
        for (const Observer& observer : observers)
        {
            if (observer.any || observer.name == name)
                observer.function(notification, observer.userData);
        }
    }
}
