/*
 * Forwards texture decoding and PNG encoding to internal calls bound by the stubs below, then
 * declares the class to the managed type system. No state is kept here, and arguments reach the
 * engine unchecked.
 */
#include "Managed/LudexEngine.ImageConversionModule/ImageConversion.h"
#include "Managed/InternalCall.h"

namespace LudexEngine::ImageConversionModule
{
    namespace
    {
        LUDEX_ICALL_STUB(s_LoadImage, LudexEngine_ImageConversion, LoadImage)
        LUDEX_ICALL_STUB(s_EncodeToPNG, LudexEngine_ImageConversion, EncodeToPNG)
    }

    bool ImageConversion::LoadImage(Texture2D* tex, ostrel::Array<uint8_t>* data, bool markNonReadable)
    {
        // The flag crosses as an integer, so true becomes 1 and false 0.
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
    // LoadImage is overloaded, so each form is declared with its full signature.
    OSTREL_STATIC_OVERLOAD(LoadImage, bool(LudexEngine::Texture2D*, ostrel::Array<uint8_t>*, bool))
    OSTREL_STATIC_OVERLOAD(LoadImage, bool(LudexEngine::Texture2D*, ostrel::Array<uint8_t>*))
    OSTREL_METHODS(EncodeToPNG)
}
