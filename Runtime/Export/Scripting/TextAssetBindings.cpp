// The internal calls of LudexEngine.TextAsset: its text as a string and as bytes.
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

namespace
{
    // Gives scripts a text asset's contents in two forms: a new managed string, built from the
    // stored text with its length passed explicitly, and the byte array the asset returns. A null
    // or destroyed asset raises before either is read.
    ScriptingStringPtr TextAsset_get_text(ScriptingObjectPtr self)
    {
        const core::string& text = ManagedSelf<TextAsset>(self).GetReference().GetText();
        return ScriptingApi::NewStringWithLength(text.c_str(), int32_t(text.size()));
    }
    ScriptingArrayPtr TextAsset_get_bytes(ScriptingObjectPtr self)
    {
        return ManagedSelf<TextAsset>(self).GetReference().GetBytes();
    }
}

LUDEX_BINDING_REGISTRATION(LudexEngine_TextAsset, get_text, &TextAsset_get_text)
LUDEX_BINDING_REGISTRATION(LudexEngine_TextAsset, get_bytes, &TextAsset_get_bytes)
