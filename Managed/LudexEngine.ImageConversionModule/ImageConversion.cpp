#include "Managed/LudexEngine.ImageConversionModule/ImageConversion.h"

namespace LudexEngine::ImageConversionModule
{
    namespace
    {
        OSTREL_ICALL(s_LoadImage,
            "LudexEngine.ImageConversion::LoadImage(LudexEngine.Texture2D,System.Byte[],System.Boolean)",
            bool(Texture2D*, ostrel::Array<uint8_t>*, uint8_t))
        OSTREL_ICALL(s_EncodeToPNG, "LudexEngine.ImageConversion::EncodeToPNG(LudexEngine.Texture2D)",
            ostrel::Array<uint8_t>*(Texture2D*))
    }

    bool ImageConversion::LoadImage(Texture2D* tex, ostrel::Array<uint8_t>* data, bool markNonReadable)
    {
        return s_LoadImage(tex, data, markNonReadable ? 1 : 0);
    }

    bool ImageConversion::LoadImage(Texture2D* tex, ostrel::Array<uint8_t>* data)
    {
        return LoadImage(tex, data, false);
    }

    ostrel::Array<uint8_t>* ImageConversion::EncodeToPNG(Texture2D* tex)
    {
        return s_EncodeToPNG(tex);
    }
}

OSTREL_NAMESPACE(LudexEngine::ImageConversionModule, "LudexEngine.ImageConversionModule.dll", "LudexEngine")

OSTREL_CLASS(LudexEngine::ImageConversionModule::ImageConversion, System::Object, Sealed)
{
    OSTREL_STATIC_OVERLOAD(LoadImage, bool(LudexEngine::Texture2D*, ostrel::Array<uint8_t>*, bool))
    OSTREL_STATIC_OVERLOAD(LoadImage, bool(LudexEngine::Texture2D*, ostrel::Array<uint8_t>*))
    OSTREL_METHODS(EncodeToPNG)
}
