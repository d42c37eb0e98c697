// A small stand-in for Foundation's string object: immutable UTF-8 text, shared by reference (a null
// reference is nil). Strings are made only from valid UTF-8; other bytes give nil, as the platform's
// UTF-8 constructor does.
#pragma once

#include <memory>
#include <string>

namespace plat
{
    class String
    {
    public:
        explicit String(std::string bytes) : m_Bytes(static_cast<std::string&&>(bytes)) {}
        // The UTF-8 bytes, zero-terminated.
        const char* UTF8String() const { return m_Bytes.c_str(); }
        size_t length() const { return m_Bytes.size(); }

    private:
        std::string m_Bytes;
    };
    typedef std::shared_ptr<const String> StringRef;

    // Nil for a null pointer or bytes that are not valid UTF-8.
    StringRef StringWithUTF8String(const char* bytes);
    // The one empty string constant.
    const StringRef& EmptyString();
}
