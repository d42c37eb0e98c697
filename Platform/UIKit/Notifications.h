// Named notifications posted synchronously to observers, and the small string dictionary that
// launch options, user info and URL options are given in.
#pragma once

#include <cstddef>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace plat
{
    // String keys and values, in insertion order.
    class Dictionary
    {
    public:
        Dictionary() : m_Entries(kMemBootstrap) {}
        // Replaces the value of a key that is present.
        void Set(const char* key, const char* value);
        // Null when absent.
        const char* Get(const char* key) const;
        bool Has(const char* key) const { return Get(key) != nullptr; }
        size_t Count() const { return m_Entries.size(); }
        const char* KeyAt(size_t index) const { return m_Entries[index].key.c_str(); }
        const char* ValueAt(size_t index) const { return m_Entries[index].value.c_str(); }

    private:
        struct Entry
        {
            core::string key;
            core::string value;
        };
        dynamic_array<Entry> m_Entries;
    };

    struct Notification
    {
        const char* name;
        const void* object;
        const Dictionary* userInfo;  // may be null
        // What a notification carries that is not a string dictionary (a local notification, a
        // background session's events); may be null.
        const void* payload = nullptr;
    };
    typedef void (*NotificationObserver)(const Notification& notification, void* userData);

    class NotificationCenter
    {
    public:
        NotificationCenter() : m_Observers(kMemBootstrap) {}
        static NotificationCenter& Default();

        // A null name observes every notification.
        void AddObserver(const char* name, NotificationObserver observer, void* userData);
        void RemoveObserver(NotificationObserver observer, void* userData);
        // Calls the observers of the name in the order they were added, before returning.
        void Post(const char* name, const void* object, const Dictionary* userInfo);
        void Post(const char* name, const void* object, const Dictionary* userInfo, const void* payload);

    private:
        struct Observer
        {
            core::string name;
            bool any;
            NotificationObserver function;
            void* userData;
        };
        dynamic_array<Observer> m_Observers;
    };
}
