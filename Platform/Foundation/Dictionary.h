// A small stand-in for Foundation's mutable dictionary of strings, shared by reference. Setting a
// key again replaces its value; a nil key or value is refused (the platform raises there).
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "Platform/Foundation/String.h"

namespace plat
{
    class MutableDictionary
    {
    public:
        explicit MutableDictionary(size_t capacity) { m_Entries.reserve(capacity); }

        // False for a nil key or value.
        bool SetObjectForKey(const StringRef& value, const StringRef& key);
        // Nil when the key is absent.
        StringRef ObjectForKey(const char* key) const;
        size_t count() const { return m_Entries.size(); }

    private:
        std::vector<std::pair<StringRef, StringRef>> m_Entries;
    };
    typedef std::shared_ptr<MutableDictionary> MutableDictionaryRef;

    MutableDictionaryRef DictionaryWithCapacity(size_t capacity);
}
