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

    struct MessageHandlerEntry
    {
        int16_t MessageType;
        ostrel::Ref<NetworkMessageHandler> Handler;
    };

    typedef System::Collections::Generic::List<MessageHandlerEntry> MessageHandlerEntryList;

    struct MessageHandlerTable : System::Object
    {
        ostrel::Ref<MessageHandlerEntryList> m_Entries;

        void _ctor() { m_Entries = ostrel::New<MessageHandlerEntryList>(); }
        void RegisterIfAbsent(int16_t messageType, NetworkMessageHandler* handler);
        void Register(int16_t messageType, NetworkMessageHandler* handler);
        void Unregister(int16_t messageType);
        // None when the id has no handler.
        NetworkMessageHandler* Find(int16_t messageType);
        bool Contains(int16_t messageType) { return IndexOf(messageType) >= 0; }
        // The pairs, in the order they were added; the owner's connections look ids up here.
        MessageHandlerEntryList* Entries() { return m_Entries; }
        void Clear() { m_Entries->Clear(); }

    private:
        int32_t IndexOf(int16_t messageType);
    };
}
