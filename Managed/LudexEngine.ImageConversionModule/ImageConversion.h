// LudexEngine.ImageConversion: image bytes decoded into a texture and a texture's PNG bytes, over the
// image conversion module's internal calls.
#pragma once

#include "Managed/LudexEngine.CoreModule/Texture.h"

namespace LudexEngine::ImageConversionModule
{
    struct ImageConversion : System::Object
    {
        // Decodes PNG or JPEG bytes into the texture, which takes the image's size; bytes that are no
        // such image (a null array too) leave an 8 x 8 placeholder and still answer true. A null
        // texture raises ArgumentNullException.
        static bool LoadImage(Texture2D* tex, ostrel::Array<uint8_t>* data, bool markNonReadable);
        static bool LoadImage(Texture2D* tex, ostrel::Array<uint8_t>* data);
        // The PNG bytes of the texture's level 0, or null; a texture that is not readable raises
        // ArgumentException.
        static ostrel::Array<uint8_t>* EncodeToPNG(Texture2D* tex);
    };
}

namespace LudexEngine
{
    using ImageConversionModule::ImageConversion;
}
