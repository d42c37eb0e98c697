// UTF-16 to UTF-8 and back for strings on the wire.
#include "Managed/LudexEngine.Networking/NetworkText.h"

#include <vector>

#include "Runtime/Utilities/UTF8.h"

namespace LudexEngine::Networking
{
    int64_t NetUtf8ByteCount(System::String* text)
    {
        return int64_t(UTF8LengthOfUTF16(text->chars, size_t(text->length)));
    }

    void NetEncodeUtf8(System::String* text, uint8_t* out)
    {
        ConvertUTF16ToUTF8(text->chars, size_t(text->length), reinterpret_cast<char*>(out));
    }

    // Malformed input becomes the replacement character for each maximal subpart.
    System::String* NetDecodeUtf8(const uint8_t* bytes, uint32_t count)
    {
        std::vector<char16_t> chars;
        chars.reserve(count);
        AppendUTF8AsUTF16(reinterpret_cast<const char*>(bytes), count, chars, UTF8BadSequence::MaximalSubpart);
        return ostrel::NewStringUTF16(chars.data(), int32_t(chars.size()));
    }
}
