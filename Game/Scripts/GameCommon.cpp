/*
 * Bridges the scripts' UTF-8 literals and the engine: layer names become checked layer numbers,
 * and text passes to and from managed strings.
 */
#include "Game/Scripts/GameCommon.h"

#include <charconv>

#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"

namespace Game
{
    int32_t GameLayer(const char* name)
    {
        const int32_t layer = LudexEngine::LayerMask::NameToLayer(Text::Str(name));
        if (IsLayer(layer))
            return layer;
        LudexEngine::Debug::LogWarning(Text::Str(std::string("The layer table has no layer named '") + name +
            "': the game leaves it out of its layer masks."));
        // LayerMaskOf turns -1 into mask 0, so callers can combine masks without checking.
        return -1;
    }
}

namespace Game::Text
{
    std::string Utf8(System::String* text)
    {
        return ostrel::ToUTF8(text);
    }

    bool Equals(System::String* text, const char* utf8)
    {
        // Utf8 gives empty text for null, so without the null test a null string would equal "".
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

    System::String* FloatText(float value)
    {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        // to_chars writes no terminator, so the length comes from its end pointer: 0.5f gives
        // "0.5", length 3.
        return ostrel::NewStringLen(buffer, size_t(result.ptr - buffer));
    }
}
