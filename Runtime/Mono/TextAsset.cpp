/*
 * Gives scripts a managed copy of the asset's bytes and serializes the text after the data of the
 * named base.
 */
#include "Runtime/Mono/TextAsset.h"

#include <cstring>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS(TextAsset, NamedObject, 49, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(TextAsset)

TextAsset::~TextAsset() {}

ScriptingArrayPtr TextAsset::GetBytes() const
{
    ScriptingClassPtr byteClass = GetCommonScriptingClasses().byte;
    if (byteClass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = ScriptingApi::NewArray(byteClass, 1, intptr_t(m_Script.size()));
    // An empty text yields an empty array, which has no first element to point at, so the copy is
    // skipped. A null result means there was no byte class or no array.
    if (array != nullptr && !m_Script.empty())
        std::memcpy(ScriptingArrayElementPtr(array, 1, 0), m_Script.data(), m_Script.size());
    return array;
}

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The text holds no handles: remapping sees only the named part.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_Script, "m_Script", 0x4000001);
        // The text can have any length, so the stream is aligned again for what follows.
        transfer.Align();
    }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(TextAsset)
