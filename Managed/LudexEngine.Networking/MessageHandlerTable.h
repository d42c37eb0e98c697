// Message type ids to handlers: ids below 32 belong to the package and are only claimed while free.
#pragma once

#include "Managed/LudexEngine.Networking/NetworkMessages.h"

namespace LudexEngine::Networking
{
    // Combined handlers run in the order they were combined, each with the same record.
    struct NetworkMessageHandler : System::MulticastDelegate
    {
        void Invoke(NetworkMessage* message) { ostrel::InvokeDelegate<void>(this, message); }
        OSTREL_DELEGATE_ASYNC
    };

    // Message type id to its handler, at most one per id.
    typedef System::Collections::Generic::Dictionary<int16_t, NetworkMessageHandler*> MessageHandlerDictionary;

    struct MessageHandlerTable : System::Object
    {
        ostrel::Ref<MessageHandlerDictionary> m_Entries;

        void _ctor() { m_Entries = ostrel::New<MessageHandlerDictionary>(); }
        void RegisterIfAbsent(int16_t messageType, NetworkMessageHandler* handler);
        void Register(int16_t messageType, NetworkMessageHandler* handler);
        void Unregister(int16_t messageType);
        // None when the id has no handler.
        NetworkMessageHandler* Find(int16_t messageType);
        bool Contains(int16_t messageType) { return m_Entries->ContainsKey(messageType); }
        // The underlying dictionary, shared with the owner's connections.
        MessageHandlerDictionary* Entries() { return m_Entries; }
        void Clear() { m_Entries->Clear(); }
    };
}
