/*
 * Walks the object graph depth first: transferring an object brings its references back to
 * GenerateInstanceID, which records each new one and transfers it in turn.
 */
#include "Runtime/Serialize/IDCollector.h"

#include "Runtime/BaseClasses/BaseObject.h"

int32_t IDCollectorFunctor::GenerateInstanceID(int32_t oldInstanceID, uint32_t metaFlags)
{
    if (!(metaFlags & TransferMetaFlags::StrongReference))
        return oldInstanceID;
    Object* object = Object::IDToPointerThreadSafe(oldInstanceID, false);
    if (!object)
        return oldInstanceID;
    // Inserted before the transfer, so a cycle from A to B and back stops at A.
    if (!m_Output->insert(oldInstanceID).second)
        return oldInstanceID;
    PPtrRemapTransfer transfer(0, this, false);
    object->VirtualTransfer(transfer);
    return oldInstanceID;
}

void IDCollectorFunctor::CollectPPtrs(Object& root, std::set<int32_t>& output)
{
    IDCollectorFunctor collector(&output);
    collector.GenerateInstanceID(root.GetInstanceID(), TransferMetaFlags::StrongReference);
}
