#include "Game/Scripts/GameCommon.h"

namespace Game::Text
{
    std::string Utf8(System::String* text)
    {
        return ostrel::ToUTF8(text);
    }

    bool Equals(System::String* text, const char* utf8)
    {
        return text != nullptr && Utf8(text) == utf8;
    }

    System::String* Concat(System::String* a, System::String* b)
    {
        return System::String::Concat(a, b);
    }

    System::String* FromUtf8Bytes(const uint8_t* bytes, size_t size)
    {
        return ostrel::NewStringLen(reinterpret_cast<const char*>(bytes), size);
    }
}
