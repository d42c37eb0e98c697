// The host's in-process client and its two local connections.
#include "Managed/LudexEngine.Networking/LocalClient.h"

#include <cstring>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // The size and the type id in front of every queued message.
        const int64_t kQueuedFrameHeaderBytes = 4;

        // Runs a host's own client inside the server's process, with framed byte arrays in a queue
        // taking the place of network traffic. Messages from the server are posted to
        // PendingMessages, and each update hands them to the connection's handlers through one
        // reused message record. Traffic the other way skips the queue and goes straight into
        // NetworkServer. ConnectToLocalServer must run first, because delivery, player setup and
        // disconnecting all use the connection it creates. Arrays a caller may reuse are copied
        // before they are queued.
        ByteArray* CopyOf(ByteArray* bytes)
        {
            ByteArray* copy = ByteArray::New(bytes->Length());
            if (bytes->Length() > 0)
                std::memcpy(copy->Data(), bytes->Data(), size_t(bytes->Length()));
            return copy;
        }

        void ZeroStats(int32_t& messages, int32_t& bufferedMessages, int32_t& bytes, int32_t& lastBufferedPerSecond)
        {
            messages = 0, bufferedMessages = 0, bytes = 0, lastBufferedPerSecond = 0;
        }
    }

    void LocalClient::_ctor()
    {
        // Both lists are made once and then only swapped and cleared, so ProcessInternalMessages
        // can use them without a null check.
        PendingMessages = ostrel::New<InternalMessageList>();
        DeferredMessages = ostrel::New<InternalMessageList>();
        m_DeliveryRecord = ostrel::New<NetworkMessage>();
        IsConnectedLocally = false;
        NetworkClient::_ctor();
    }

    void LocalClient::ConnectToLocalServer(bool generateConnectMessage)
    {
        LocalServer = NetworkServer::get_Current();
        ostrel::Ref<LocalConnectionToServer> connection = ostrel::New<LocalConnectionToServer>(LocalServer.Get());
        Connection = connection.Get();
        SetHandlers(connection);
        // The server picks the connection id and receives this client in the same call, so the
        // connection has no id from the server before this line.
        connection->ConnectionId = NetworkServer::AttachLocalClient(this);
        ConnectState = ClientConnectState::Connected;
        SetActive(true);
        RegisterSystemHandlers(true);
        // Only queued here: the handler runs when ProcessInternalMessages next delivers, after the
        // connected state and the system handlers are in place.
        if (generateConnectMessage)
            PostInternalMessage(int16_t(NetworkMessageType::Connect));
        IsConnectedLocally = true;
    }

    void LocalClient::DisconnectImpl()
    {
        // A local reference keeps the connection alive, and the same one for the detach below,
        // whatever the calls in between do to the field.
        ostrel::Ref<NetworkConnection> connection = Connection;
        ClientScene::OnConnectionLost(connection);
        if (IsConnectedLocally)
        {
            // The disconnect message is queued, not handled here, so its handler runs only if the
            // client is updated again.
            PostInternalMessage(int16_t(NetworkMessageType::Disconnect));
            // Clearing the flag keeps a second disconnect from queueing a second message.
            IsConnectedLocally = false;
        }
        ConnectState = ClientConnectState::Disconnected;
        NetworkServer::DetachLocalClient(connection);
    }

    void LocalClient::UpdateImpl()
    {
        ProcessInternalMessages();
    }

    void LocalClient::AddLocalPlayer(PlayerController* player)
    {
        ostrel::Ref<PlayerController> controller = player;
        ostrel::Ref<NetworkConnection> connection = Connection;
        if (LogFilter::get_DeveloperOn())
            NetLogLine("LocalClient: player %s on connection %d", NetTextOf(controller->GameObject->get_name()).c_str(),
                connection->ConnectionId);
        // Set directly, with no ready message exchanged, since client and server share the
        // process.
        connection->IsReady = true;
        connection->SetPlayerController(controller);
        NetworkIdentity* identity = controller->Identity;
        // Without a usable identity the object is not registered with the scene, but the player is
        // still attached below under its controller id.
        if (LudexEngine::Object::op_Implicit(identity))
        {
            ClientScene::SetClientObject(identity->get_ObjectId(), controller->GameObject);
            identity->AttachConnectionToServer(connection);
        }
        ClientScene::AttachLocalPlayer(identity, controller->PlayerControllerId);
    }

    // Serializes at once, so changes to the message after the call do not reach the handler. A new
    // writer is used for each message because the queue keeps the writer's array without copying
    // it.
    void LocalClient::InvokeHandlerOnClient(int16_t messageType, MessageBase* message, int32_t channelId)
    {
        NetworkWriter* writer = ostrel::New<NetworkWriter>();
        writer->BeginMessage(messageType);
        message->Serialize(writer);
        writer->EndMessage();
        PostInternalMessage(writer->AsArray(), channelId);
    }

    void LocalClient::InvokeBytesOnClient(ByteArray* bytes, int32_t channelId)
    {
        PostInternalMessage(bytes, channelId);
    }

    void LocalClient::PostInternalMessage(ByteArray* bytes, int32_t channelId)
    {
        PendingMessages->Add(InternalMessage{bytes, channelId});
    }

    void LocalClient::PostInternalMessage(int16_t messageType)
    {
        NetworkWriter* writer = ostrel::New<NetworkWriter>();
        writer->BeginMessage(messageType);
        writer->EndMessage();
        PostInternalMessage(writer->AsArray(), 0);
    }

    // Delivers what was queued when the call began; messages posted by handlers wait for the next
    // call. With A and B pending and A's handler posting C, A and B run now, and C is left alone
    // in PendingMessages. This also stops a handler that always posts a reply from keeping the
    // loop running forever.
    void LocalClient::ProcessInternalMessages()
    {
        if (PendingMessages->get_Count() == 0)
            return;
        ostrel::Ref<InternalMessageList> taken = PendingMessages;
        // From here on, new posts land in the other list, so the list being walked does not change
        // under the loop.
        PendingMessages = DeferredMessages;
        for (int32_t i = 0; i < taken->get_Count(); ++i)
            Deliver(taken->get_Item(i));
        taken->Clear();
        // PendingMessages now names the list that collected posts during delivery; its entries
        // move to the emptied list in the order they were posted.
        ostrel::Ref<InternalMessageList> deferred = PendingMessages;
        PendingMessages = taken;
        for (int32_t i = 0; i < deferred->get_Count(); ++i)
            PendingMessages->Add(deferred->get_Item(i));
        deferred->Clear();
        DeferredMessages = deferred;
    }

    void LocalClient::Deliver(const InternalMessage& message)
    {
        ostrel::Ref<NetworkMessage> record = m_DeliveryRecord;
        ostrel::Ref<NetworkConnection> connection = Connection;
        // Guarantees the two 16-bit reads below have their bytes. An array of exactly 4 bytes
        // passes and is a message with an empty body.
        if (message.Bytes.Get() == nullptr || message.Bytes->Length() < kQueuedFrameHeaderBytes)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("LocalClient: a queued message shorter than its frame header is dropped");
            return;
        }
        // The reader is created on the first delivery and pointed at new bytes after that. Since
        // the record and reader are shared by all deliveries, a handler must not keep them past
        // its return.
        if (record->Reader.Get() == nullptr)
            record->Reader = ostrel::New<NetworkReader>(message.Bytes.Get());
        else
            record->Reader->Replace(message.Bytes);
        // Skips the frame size; the next 16-bit value read is the message type, which leaves the
        // reader at the start of the body.
        record->Reader->ReadInt16();
        record->ChannelId = message.ChannelId;
        record->Connection = connection;
        record->MessageType = record->Reader->ReadInt16();
        try
        {
            connection->InvokeHandler(record);
        }
        catch (const ostrel::ManagedException& thrown)
        {
            // A handler that raises ends its own message; the rest of the queue is still delivered.
            auto* exception = ostrel::As<System::Exception>(thrown.Get());
            // A thrown object that is not a System::Exception cannot be logged as one, so it is
            // passed on to the caller.
            if (exception == nullptr)
                throw;
            Debug::LogException(exception);
        }
        // Also reached after a handler's exception was logged, so a failed message still counts as
        // received; one dropped for its length does not.
        connection->LastMessageTime = NetworkEnvironment::GameTime();
    }

    void LocalConnectionToClient::_ctor(LocalClient* client)
    {
        NetworkConnection::_ctor();
        Address = ostrel::NewString(kAddress);
        TargetClient = client;
    }

    // Needs no copy, because the client serializes the message into a new array before this
    // returns. True means queued, not handled.
    bool LocalConnectionToClient::SendByChannelImpl(int16_t messageType, MessageBase* message, int32_t channelId)
    {
        TargetClient->InvokeHandlerOnClient(messageType, message, channelId);
        return true;
    }

    // The count is not used: the whole array is copied, and bytes past the frame are allowed in
    // the queue.
    bool LocalConnectionToClient::SendBytesImpl(ByteArray* bytes, int32_t, int32_t channelId)
    {
        if (bytes != nullptr)
            TargetClient->InvokeBytesOnClient(CopyOf(bytes), channelId);
        return true;
    }

    bool LocalConnectionToClient::SendWriterImpl(NetworkWriter* writer, int32_t channelId)
    {
        // Copied so that the writer can be reused for another message before the client's next
        // update.
        TargetClient->InvokeBytesOnClient(CopyOf(writer->AsArray()), channelId);
        return true;
    }

    // No transport carries these messages, so every counter is reported as zero.
    void LocalConnectionToClient::GetStatsOutImpl(int32_t& messages, int32_t& bufferedMessages, int32_t& bytes,
        int32_t& lastBufferedPerSecond)
    {
        ZeroStats(messages, bufferedMessages, bytes, lastBufferedPerSecond);
    }

    void LocalConnectionToClient::GetStatsInImpl(int32_t& messages, int32_t& bytes)
    {
        messages = 0, bytes = 0;
    }

    void LocalConnectionToServer::_ctor(NetworkServer* server)
    {
        NetworkConnection::_ctor();
        Address = ostrel::NewString(kAddress);
        TargetServer = server;
    }

    // The result is the server's own answer, unlike the client-bound connection, which reports
    // true once a message is queued.
    bool LocalConnectionToServer::SendByChannelImpl(int16_t messageType, MessageBase* message, int32_t channelId)
    {
        return NetworkServer::DeliverLocalMessage(this, messageType, message, channelId);
    }

    bool LocalConnectionToServer::SendBytesImpl(ByteArray* bytes, int32_t count, int32_t channelId)
    {
        // A zero or negative count or a null array is refused here, so DeliverLocalBytes is not
        // called for it.
        if (count <= 0 || bytes == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("LocalConnectionToServer.SendBytes: no bytes to send");
            return false;
        }
        return NetworkServer::DeliverLocalBytes(this, bytes, count, channelId);
    }

    bool LocalConnectionToServer::SendWriterImpl(NetworkWriter* writer, int32_t channelId)
    {
        ByteArray* bytes = writer->AsArray();
        // Passes the full array length as the count, and makes no copy because the server handles
        // the bytes before this returns.
        return NetworkServer::DeliverLocalBytes(this, bytes, int32_t(bytes->Length()), channelId);
    }

    void LocalConnectionToServer::GetStatsOutImpl(int32_t& messages, int32_t& bufferedMessages, int32_t& bytes,
        int32_t& lastBufferedPerSecond)
    {
        ZeroStats(messages, bufferedMessages, bytes, lastBufferedPerSecond);
    }

    void LocalConnectionToServer::GetStatsInImpl(int32_t& messages, int32_t& bytes)
    {
        messages = 0, bytes = 0;
    }
}

using namespace LudexEngine::Networking;

OSTREL_STRUCT(InternalMessage)
{
    OSTREL_FIELDS(Bytes, ChannelId)
}

// PostInternalMessage has two overloads, so each is registered with its signature. Disconnect and
// Update are registered as overrides under those names, while the code for them is in
// DisconnectImpl and UpdateImpl.
OSTREL_CLASS(LocalClient, NetworkClient)
{
    OSTREL_FIELDS(PendingMessages, DeferredMessages, LocalServer, IsConnectedLocally)
    OSTREL_FIELD(m_DeliveryRecord, Private)
    OSTREL_CTOR()
    OSTREL_OVERRIDES(Disconnect, Update)
    OSTREL_OVERLOAD(PostInternalMessage, void(ByteArray*, int32_t))
    OSTREL_OVERLOAD(PostInternalMessage, void(int16_t))
    OSTREL_METHODS(get_LocalServer, get_IsConnectedLocally, ConnectToLocalServer, AddLocalPlayer, InvokeHandlerOnClient,
        InvokeBytesOnClient, ProcessInternalMessages)
}

OSTREL_CLASS(LocalConnectionToClient, NetworkConnection)
{
    OSTREL_FIELD(TargetClient, Private)
    OSTREL_CTOR(void(LocalClient*))
    OSTREL_OVERRIDES(SendByChannel, SendBytes, SendWriter, GetStatsOut, GetStatsIn)
    OSTREL_METHODS(get_TargetClient)
}

OSTREL_CLASS(LocalConnectionToServer, NetworkConnection)
{
    OSTREL_FIELD(TargetServer, Private)
    OSTREL_CTOR(void(NetworkServer*))
    OSTREL_OVERRIDES(SendByChannel, SendBytes, SendWriter, GetStatsOut, GetStatsIn)
    OSTREL_METHODS(get_TargetServer)
}
