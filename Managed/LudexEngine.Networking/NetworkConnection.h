// One end of a link between a client and a server: its transport identity, its channel buffers,
// the parse of received packets into frames, and the dispatch of each frame to its handler.
#pragma once

#include "Managed/LudexEngine.Networking/ChannelBuffer.h"
#include "Managed/LudexEngine.Networking/MessageHandlerTable.h"
#include "Managed/LudexEngine.Networking/NetworkTransport.h"
#include "Managed/LudexEngine.Networking/PlayerController.h"

namespace LudexEngine::Networking
{
    struct MessageTypeStats;
    // Per message type id, its counters.
    typedef System::Collections::Generic::Dictionary<int16_t, MessageTypeStats*> MessageTypeStatsList;

    struct MessageTypeStats : System::Object
    {
        int16_t m_MessageType;
        int32_t m_Count;
        int32_t m_Bytes;

        void _ctor() { m_MessageType = 0, m_Count = 0, m_Bytes = 0; }
        void _ctor(MessageTypeStats* other);
        System::String* ToStringImpl();
        System::String* ToString() { return ToStringImpl(); }
        // Adds the counters of stats into total by message type id (copies for ids new to total).
        static void MergeInto(MessageTypeStatsList* total, MessageTypeStatsList* stats);
    };

    typedef ostrel::Array<ostrel::Ref<ChannelBuffer>> ChannelBufferArray;
    typedef System::Collections::Generic::List<PlayerController*> PlayerControllerList;
    typedef System::Collections::Generic::List<NetworkIdentity*> IdentityList;
    typedef System::Collections::Generic::List<NetworkObjectId> ObjectIdList;

    struct NetworkConnection;
    typedef System::Collections::Generic::List<NetworkConnection*> ConnectionList;
    typedef System::Collections::ObjectModel::ReadOnlyCollection<NetworkConnection*> ConnectionSlotView;

    struct NetworkConnection : System::Object
    {
        static const int32_t kMaxLoggedBytes = 148;
        static const int32_t kMaxLoggedReceivedBytes = 152;

        ostrel::Ref<ChannelBufferArray> m_Channels;
        ostrel::Ref<PlayerControllerList> m_PlayerControllers;
        ostrel::Ref<NetworkMessage> m_ReceiveRecord;
        ostrel::Ref<IdentityList> m_VisibleObjects;
        ostrel::Ref<NetworkWriter> m_Writer;
        ostrel::Ref<MessageHandlerTable> m_HandlerTable;
        ostrel::Ref<ObjectIdList> m_OwnedObjects;
        ostrel::Ref<NetworkMessage> m_InvokeRecord;
        int32_t m_LastError;
        int32_t HostId;
        int32_t ConnectionId;
        bool IsReady;
        ostrel::Ref<System::String> Address;
        float LastMessageTime;
        bool LogNetworkMessages;
        ostrel::Ref<MessageTypeStatsList> m_MessageStats;
        bool m_Disposed;

        void _ctor();

        bool get_IsConnected() { return HostId != -1; }
        PlayerControllerList* get_PlayerControllers() { return m_PlayerControllers; }
        IdentityList* get_VisibleObjects() { return m_VisibleObjects; }
        ObjectIdList* get_OwnedObjects() { return m_OwnedObjects; }
        MessageTypeStatsList* get_MessageStats() { return m_MessageStats; }
        int32_t get_LastError() { return m_LastError; }
        void set_LastError(int32_t value) { m_LastError = value; }
        int32_t ChannelCount() { return m_Channels.Get() == nullptr ? 0 : int32_t(m_Channels->Length()); }
        // None for an id outside the channels.
        ChannelBuffer* ChannelAt(int32_t channelId);

        OSTREL_DISPATCH(Initialize)
        void InitializeImpl(System::String* address, int32_t hostId, int32_t connectionId, HostTopology* topology);
        OSTREL_DISPATCH(Dispose) void DisposeImpl(bool disposing);
        OSTREL_DISPATCH(Send) bool SendImpl(int16_t messageType, MessageBase* message);
        OSTREL_DISPATCH(SendUnreliable) bool SendUnreliableImpl(int16_t messageType, MessageBase* message);
        OSTREL_DISPATCH(SendByChannel)
        bool SendByChannelImpl(int16_t messageType, MessageBase* message, int32_t channelId);
        OSTREL_DISPATCH(SendBytes) bool SendBytesImpl(ByteArray* bytes, int32_t count, int32_t channelId);
        OSTREL_DISPATCH(SendWriter) bool SendWriterImpl(NetworkWriter* writer, int32_t channelId);
        OSTREL_DISPATCH(GetStatsOut)
        void GetStatsOutImpl(int32_t& messages, int32_t& bufferedMessages, int32_t& bytes,
            int32_t& lastBufferedPerSecond);
        OSTREL_DISPATCH(GetStatsIn) void GetStatsInImpl(int32_t& messages, int32_t& bytes);
        OSTREL_DISPATCH(TransportReceive) void TransportReceiveImpl(ByteArray* bytes, int32_t count, int32_t channelId);
        // Deprecated (the runtime declaration carries the notice).
        OSTREL_DISPATCH(TransportRecieve) void TransportRecieveImpl(ByteArray* bytes, int32_t count, int32_t channelId);
        OSTREL_DISPATCH(TransportSend)
        bool TransportSendImpl(ByteArray* bytes, int32_t count, int32_t channelId, uint8_t& error);

        // Not overridable; a second call does nothing more to the channels. The reclaim-time
        // Dispose(false) no longer runs after it.
        void Dispose()
        {
            Dispose(true);
            System::GC::SuppressFinalize(this);
        }
        // The script method "Dispose" (IDisposable), named apart from the dispatch of Dispose(bool).
        void DisposeFromScript() { Dispose(); }
        // A connection reclaimed without having been disposed: Dispose(false), on the runtime's finaliser thread.
        void Finalize() { Dispose(false); }
        System::String* ToStringImpl();
        System::String* ToString() { return ToStringImpl(); }

        void SetHandlers(MessageHandlerTable* handlers)
        {
            if (handlers == nullptr)
                ostrel_aot_throw_null_reference();
            m_HandlerTable = handlers;
        }
        bool HasHandler(int16_t messageType);
        void RegisterHandler(int16_t messageType, NetworkMessageHandler* handler);
        void UnregisterHandler(int16_t messageType);
        void Disconnect();

        bool InvokeHandler(int16_t messageType, NetworkReader* reader, int32_t channelId);
        bool InvokeHandler(NetworkMessage* message);
        bool InvokeHandlerNoData(int16_t messageType) { return InvokeHandler(messageType, nullptr, 0); }
        void HandleFragment(NetworkReader* reader, int32_t channelId);
        static void OnFragment(NetworkMessage* message);

        void FlushChannels();
        void SetMaxDelay(float seconds);
        bool SetChannelOption(int32_t channelId, int32_t option, int32_t value);
        bool CheckChannel(int32_t channelId);

        void SetPlayerController(PlayerController* player);
        void RemovePlayerController(int16_t playerControllerId);
        bool GetPlayerController(int16_t playerControllerId, PlayerController*& player);
        // The server shows the object to this connection's client (a spawn message when ready).
        void AddToVisibleSet(NetworkIdentity* identity);
        // Unless the object was destroyed, the server hides it from this connection's client.
        void RemoveFromVisibleSet(NetworkIdentity* identity, bool destroyed);
        // Every visible object forgets this connection as an observer, without messages.
        void RemoveObservers();
        void AddOwnedObject(NetworkIdentity* identity);
        void RemoveOwnedObject(NetworkIdentity* identity);
        void ResetStats() {}

    private:
        void HandleBytes(ByteArray* bytes, int32_t count, int32_t channelId);
        void HandleReader(NetworkReader* reader, int32_t count, int32_t channelId);
        bool DispatchFrame(int16_t messageType, ByteArray* body, int32_t channelId);
        void LogSend(ByteArray* bytes, int32_t count);
    };
}
