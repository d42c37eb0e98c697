// UTF-8 for the wire: managed texts (UTF-16) to bytes and back, with replacement characters.
#pragma once

#include <cstdint>

#include "Platform/Ostrel/Ostrel.h"

namespace LudexEngine::Networking
{
    // The UTF-8 byte count of the text; a lone surrogate counts as the replacement character.
    int64_t NetUtf8ByteCount(System::String* text);
    // Writes NetUtf8ByteCount(text) bytes to out.
    void NetEncodeUtf8(System::String* text, uint8_t* out);
    // Malformed sequences become replacement characters.
    System::String* NetDecodeUtf8(const uint8_t* bytes, uint32_t count);
}
