#include "Managed/LudexEngine.CoreModule/TextAsset.h"

namespace LudexEngine
{
    namespace
    {
        OSTREL_ICALL(s_TextAssetGetText, "LudexEngine.TextAsset::get_text()", System::String*(TextAsset*))
        OSTREL_ICALL(s_TextAssetGetBytes, "LudexEngine.TextAsset::get_bytes()", ostrel::Array<uint8_t>*(TextAsset*))
    }

    System::String* TextAsset::get_text()
    {
        return s_TextAssetGetText(this);
    }

    ostrel::Array<uint8_t>* TextAsset::get_bytes()
    {
        return s_TextAssetGetBytes(this);
    }
}

OSTREL_CLASS(LudexEngine::TextAsset, LudexEngine::Object)
{
    OSTREL_METHODS(get_text, get_bytes)
}
