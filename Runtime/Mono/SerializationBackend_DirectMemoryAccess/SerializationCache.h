// Transferring the script fields of a managed object with its class's cached command lists.
#pragma once

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/StreamedBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

// Runs the list of that kind for the class over the object. slot keeps the class's lists between
// calls (filled on first use); null uses a local slot.
void TransferScriptFieldsWithKind(void* transfer, TransferKindId kind, ScriptingObjectPtr object,
    ScriptingClassPtr klass, ClassCommandSets** slot);

template<class TransferFunction>
struct ScriptFieldTransferKind;
template<>
struct ScriptFieldTransferKind<StreamedReadTransfer>
{
    static TransferKindId Get(const StreamedReadTransfer&) { return {kTransferKindStreamedRead, 0}; }
};
template<>
struct ScriptFieldTransferKind<StreamedWriteTransfer>
{
    static TransferKindId Get(const StreamedWriteTransfer&) { return {kTransferKindStreamedWrite, 0}; }
};
template<>
struct ScriptFieldTransferKind<SafeBinaryRead>
{
    static TransferKindId Get(const SafeBinaryRead&) { return {kTransferKindSafeRead, 0}; }
};
template<>
struct ScriptFieldTransferKind<PPtrRemapTransfer>
{
    static TransferKindId Get(const PPtrRemapTransfer& t) { return RemapTransferKindId(t.GetFlags()); }
};
template<>
struct ScriptFieldTransferKind<TypeTreeBuilder>
{
    static TransferKindId Get(const TypeTreeBuilder&) { return {kTransferKindTypeTree, 0}; }
};

template<class TransferFunction>
void TransferScriptFields(TransferFunction& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
    ClassCommandSets** slot = nullptr)
{
    TransferScriptFieldsWithKind(&transfer, ScriptFieldTransferKind<TransferFunction>::Get(transfer), object, klass,
        slot);
}
