// A host's own client: it takes its messages from a queue instead of a transport host. Its
// connection to the server hands every send to the server's handlers before the send returns; the
// server's connection to it queues every send for the client's next update, in send order.
#pragma once

#include "Managed/LudexEngine.Networking/NetworkClient.h"

namespace LudexEngine::Networking
{
    struct NetworkServer;

    // A framed message (4-byte header, then the body; the array may run past the frame) and its channel.
    struct InternalMessage
    {
        ostrel::Ref<ByteArray> Bytes;
        int32_t ChannelId;
    };

    typedef System::Collections::Generic::List<InternalMessage> InternalMessageList;

    struct LocalClient : NetworkClient
    {
        ostrel::Ref<InternalMessageList> PendingMessages;
        // Messages posted while the pending ones are being delivered.
        ostrel::Ref<InternalMessageList> DeferredMessages;
        ostrel::Ref<NetworkServer> LocalServer;
        bool IsConnectedLocally;
        ostrel::Ref<NetworkMessage> m_DeliveryRecord;

        void _ctor();

        NetworkServer* get_LocalServer() { return LocalServer; }
        bool get_IsConnectedLocally() { return IsConnectedLocally; }
        // With the flag, the connect handler runs on the first update.
        void ConnectToLocalServer(bool generateConnectMessage);
        void DisconnectImpl();
        void UpdateImpl();
        // Called by the server when it adds a player for this client.
        void AddLocalPlayer(PlayerController* player);
        void InvokeHandlerOnClient(int16_t messageType, MessageBase* message, int32_t channelId);
        void InvokeBytesOnClient(ByteArray* bytes, int32_t channelId);
        // Queues the array itself, without copying it.
        void PostInternalMessage(ByteArray* bytes, int32_t channelId);
        // An empty message of the type, on channel 0.
        void PostInternalMessage(int16_t messageType);
        void ProcessInternalMessages();

    private:
        void Deliver(const InternalMessage& message);
    };

    // The server's connection to its in-process client: sends are queued on that client.
    struct LocalConnectionToClient : NetworkConnection
    {
        static constexpr const char* kAddress = "localClient";

        ostrel::Ref<LocalClient> TargetClient;

        void _ctor(LocalClient* client);

        LocalClient* get_TargetClient() { return TargetClient; }
        bool SendByChannelImpl(int16_t messageType, MessageBase* message, int32_t channelId);
        // The bytes are copied: a caller may reuse its array before the client's next update.
        bool SendBytesImpl(ByteArray* bytes, int32_t count, int32_t channelId);
        bool SendWriterImpl(NetworkWriter* writer, int32_t channelId);
        void GetStatsOutImpl(int32_t& messages, int32_t& bufferedMessages, int32_t& bytes,
            int32_t& lastBufferedPerSecond);
        void GetStatsInImpl(int32_t& messages, int32_t& bytes);
    };

    // The in-process client's connection to its server: sends are handled before they return.
    struct LocalConnectionToServer : NetworkConnection
    {
        static constexpr const char* kAddress = "localServer";

        ostrel::Ref<NetworkServer> TargetServer;

        void _ctor(NetworkServer* server);

        NetworkServer* get_TargetServer() { return TargetServer; }
        bool SendByChannelImpl(int16_t messageType, MessageBase* message, int32_t channelId);
        bool SendBytesImpl(ByteArray* bytes, int32_t count, int32_t channelId);
        bool SendWriterImpl(NetworkWriter* writer, int32_t channelId);
        void GetStatsOutImpl(int32_t& messages, int32_t& bufferedMessages, int32_t& bytes,
            int32_t& lastBufferedPerSecond);
        void GetStatsInImpl(int32_t& messages, int32_t& bytes);
    };
}
