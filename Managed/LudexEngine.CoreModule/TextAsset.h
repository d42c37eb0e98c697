// LudexEngine.TextAsset: a text or binary resource, read as a string or as its bytes.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine
{
    struct TextAsset : Object
    {
        // The bytes as UTF-8 text.
        System::String* get_text();
        ostrel::Array<uint8_t>* get_bytes();
        System::String* ToStringImpl() { return get_text(); }
    };
}
