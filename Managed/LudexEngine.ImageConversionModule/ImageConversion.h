// LudexEngine.ImageConversion: image bytes decoded into a texture. PNG only so far.
#pragma once

#include "Managed/LudexEngine.CoreModule/Texture.h"

namespace LudexEngine::ImageConversionModule
{
    struct ImageConversion : System::Object
    {
        // Decodes the bytes and replaces the texture's size, format (RGBA32) and pixels; false,
        // with the texture unchanged, when the bytes are not an image this can decode. A null
        // texture or array raises ArgumentNullException.
        static bool LoadImage(Texture2D* texture, ostrel::Array<uint8_t>* data, bool markNonReadable);
    };
}

namespace LudexEngine
{
    using ImageConversionModule::ImageConversion;
}
