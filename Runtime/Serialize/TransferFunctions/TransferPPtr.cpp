// Object references in the streamed kinds and the remapper.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

int32_t ResolveTypedReference(int32_t instanceID, const ClassDescriptor* expected, bool threaded)
{
    if (instanceID == 0)
        return 0;
    // A target that cannot be had now (its file not there yet) keeps its ID and resolves once it is
    // loaded; handles test the class again when dereferenced.
    Object* object = Object::IDToPointerThreadSafe(instanceID, threaded);
    if (object && expected && !object->Is(expected))
        return 0;
    return instanceID;
}

void StreamedWriteTransfer::TransferPPtr(int32_t& instanceID, const ClassDescriptor*)
{
    int32_t fileID = instanceID;
    int64_t pathID = 0;
    if (m_Flags & TransferInstructionFlags::PersistentReferences)
    {
        LocalSerializedObjectIdentifier local;
        if (PersistentManager* pm = GetPersistentManagerPtr(); pm && instanceID != 0)
            pm->InstanceIDToStoredRef(instanceID, local);
        fileID = local.localSerializedFileIndex;
        pathID = local.localIdentifierInFile;
    }
    m_Cache.Write(fileID);
    m_Cache.Write(pathID);
}

void StreamedReadTransfer::TransferPPtr(int32_t& instanceID, const ClassDescriptor* expected)
{
    LocalSerializedObjectIdentifier local;
    m_Cache.Read(local.localSerializedFileIndex);
    m_Cache.Read(local.localIdentifierInFile);
    int32_t id = local.localSerializedFileIndex;
    if (m_Flags & TransferInstructionFlags::PersistentReferences)
    {
        PersistentManager* pm = GetPersistentManagerPtr();
        id = 0;
        if (pm)
            pm->InstanceIDFromStoredRef(-1, local, id, 0);
    }
    instanceID = ResolveTypedReference(id, expected, (m_Flags & TransferInstructionFlags::LoadingThread) != 0);
}

void PPtrRemapTransfer::TransferPPtr(int32_t& instanceID, const ClassDescriptor* expected)
{
    const int32_t newID = m_Functor->GenerateInstanceID(instanceID, GetMetaFlags());
    // A handle keeps only an ID of an object of its class: dereferencing a handle casts unchecked.
    if (m_ReadPPtrs)
        instanceID = ResolveTypedReference(newID, expected, false);
}
