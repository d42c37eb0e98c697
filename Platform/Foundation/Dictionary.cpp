/*
 * Keeps string pairs in insertion order and finds them by walking the list and comparing the UTF-8
 * text of the keys, so two distinct string objects with equal text are the same key.
 */
#include "Platform/Foundation/Dictionary.h"

#include <cstring>

namespace plat
{
    bool MutableDictionary::SetObjectForKey(const StringRef& value, const StringRef& key)
    {
        if (value == nullptr || key == nullptr)
            return false;
        for (std::pair<StringRef, StringRef>& entry : m_Entries)
            if (std::strcmp(entry.first->UTF8String(), key->UTF8String()) == 0)
            {
                // The first key object and its position stay, so the count does not change.
                entry.second = value;
                return true;
            }
        m_Entries.emplace_back(key, value);
        return true;
    }

    StringRef MutableDictionary::ObjectForKey(const char* key) const
    {
        if (key == nullptr)
            return nullptr;
        for (const std::pair<StringRef, StringRef>& entry : m_Entries)
            if (std::strcmp(entry.first->UTF8String(), key) == 0)
                return entry.second;
        return nullptr;
    }

    MutableDictionaryRef DictionaryWithCapacity(size_t capacity)
    {
        return std::make_shared<MutableDictionary>(capacity);
    }
}
