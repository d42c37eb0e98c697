/*
 * Forwards both reads of a text asset to the engine through internal-call stubs and registers the
 * class with the runtime; ToString goes through get_text, so both give the same text.
 */
#include "Managed/LudexEngine.CoreModule/TextAsset.h"
#include "Managed/InternalCall.h"

namespace LudexEngine
{
    namespace
    {
        LUDEX_ICALL_STUB(s_TextAssetGetText, LudexEngine_TextAsset, get_text)
        LUDEX_ICALL_STUB(s_TextAssetGetBytes, LudexEngine_TextAsset, get_bytes)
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
    OSTREL_OVERRIDES(ToString)
}
