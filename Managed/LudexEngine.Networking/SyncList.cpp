// The sending half of the synchronised lists, shared by every element type.
#include "Managed/LudexEngine.Networking/SyncList.h"

#include "Managed/LudexEngine.Networking/NetworkMessages.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"

namespace LudexEngine::Networking
{
    // Sends one change of a list from the server to the ready observers of its object.
    // BeginSyncListChange checks the owner and writes the message up to the index; the list then
    // writes the item, and EndSyncListChange closes and sends the message. The fields are object
    // id, list hash, operation, index and item, and SyncList::HandleChange reads the last three in
    // this order. The second half must only be called with a writer that the first half returned,
    // and with the same operation and index.
    NetworkWriter* BeginSyncListChange(NetworkBehaviour* behaviour, int32_t hash, uint8_t operation, int32_t index)
    {
        if (!LudexEngine::Object::op_Implicit(behaviour))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("SyncList not initialized: it has no NetworkBehaviour.");
            return nullptr;
        }
        auto* identity = behaviour->get_gameObject()->GetComponent<NetworkIdentity>();
        if (!LudexEngine::Object::op_Implicit(identity))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("SyncList has no NetworkIdentity on its object.");
            return nullptr;
        }
        // Not an error: off the server the list has changed locally, and nothing is sent or
        // logged.
        if (!identity->get_IsServer())
            return nullptr;
        NetworkWriter* writer = ostrel::New<NetworkWriter>();
        writer->BeginMessage(NetworkMessageType::SyncList);
        writer->WriteObjectId(identity->get_ObjectId());
        // The cast keeps all bits of a negative hash: -1 goes out as 0xFFFFFFFF, which takes five
        // bytes packed.
        writer->WritePackedUInt32(uint32_t(hash));
        writer->WriteByte(operation);
        writer->WritePackedUInt32(uint32_t(index));
        return writer;
    }

    void EndSyncListChange(NetworkBehaviour* behaviour, NetworkWriter* writer, SyncListCallback* callback,
        uint8_t operation, int32_t index)
    {
        // The message is finished before it is sent; the item must already be in it.
        writer->EndMessage();
        NetworkServer::SendWriterToReadyObservers(behaviour->get_gameObject(), writer, behaviour->GetSendChannel());
        // Only a host calls back here. A pure client gets its callback from HandleChange, and a
        // server without a client part gets none.
        if (behaviour->get_IsServer() && behaviour->get_IsClient() && callback != nullptr)
            callback->Invoke(operation, index);
    }

    void ThrowSyncListIndex()
    {
        ostrel::ThrowNew("System", "ArgumentOutOfRangeException",
            "Index was out of range. Must be non-negative and less than the size of the collection.");
    }
}

OSTREL_CLASS(LudexEngine::Networking::SyncListCallback, System::MulticastDelegate, Sealed)
{}
OSTREL_GENERIC_CLASS(LudexEngine::Networking::SyncList, System::Object, Abstract)
OSTREL_CLASS(LudexEngine::Networking::SyncListString, LudexEngine::Networking::SyncList<System::String*>, Sealed)
{
    // ReadNewListImpl takes the name ReadNewList here, so the registration does not touch the C++
    // method marked deprecated.
    OSTREL_CTOR()
    OSTREL_METHODS(WriteList, ReadReference)
    OSTREL_METHOD_AS("ReadNewList", ReadNewListImpl)
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(ostrel::NewString(LudexEngine::Networking::kReadNewListNotice)))
}
OSTREL_CLASS(LudexEngine::Networking::SyncListFloat, LudexEngine::Networking::SyncList<float>, Sealed)
{
    OSTREL_CTOR()
    OSTREL_METHODS(WriteList, ReadReference)
    OSTREL_METHOD_AS("ReadNewList", ReadNewListImpl)
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(ostrel::NewString(LudexEngine::Networking::kReadNewListNotice)))
}
OSTREL_CLASS(LudexEngine::Networking::SyncListInt, LudexEngine::Networking::SyncList<int32_t>, Sealed)
{
    OSTREL_CTOR()
    OSTREL_METHODS(WriteList, ReadReference)
    OSTREL_METHOD_AS("ReadNewList", ReadNewListImpl)
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(ostrel::NewString(LudexEngine::Networking::kReadNewListNotice)))
}
OSTREL_CLASS(LudexEngine::Networking::SyncListUInt, LudexEngine::Networking::SyncList<uint32_t>, Sealed)
{
    OSTREL_CTOR()
    OSTREL_METHODS(WriteList, ReadReference)
    OSTREL_METHOD_AS("ReadNewList", ReadNewListImpl)
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(ostrel::NewString(LudexEngine::Networking::kReadNewListNotice)))
}
// The five registrations differ only in class and element type; a new list type needs its own here
// besides its line in the header.
OSTREL_CLASS(LudexEngine::Networking::SyncListBool, LudexEngine::Networking::SyncList<bool>, Sealed)
{
    OSTREL_CTOR()
    OSTREL_METHODS(WriteList, ReadReference)
    OSTREL_METHOD_AS("ReadNewList", ReadNewListImpl)
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(ostrel::NewString(LudexEngine::Networking::kReadNewListNotice)))
}
