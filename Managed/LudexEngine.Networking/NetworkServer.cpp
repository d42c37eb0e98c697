// The server core: the server object, opening and stopping, the built-in handlers, the per-frame
// tick, the simple server's events, the sends to many connections, statistics and adopted
// connections.
#include "Managed/LudexEngine.Networking/NetworkServer.h"

#include <atomic>
#include <mutex>
#include <string>

#include "Managed/LudexEngine.Networking/LocalClient.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/Matchmaking.h"
#include "Managed/LudexEngine.Networking/NetworkAnimator.h"
#include "Managed/LudexEngine.Networking/NetworkCrc.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/NetworkTransform.h"
#include "Managed/LudexEngine.Networking/NetworkTransformChild.h"

namespace LudexEngine::Networking
{
    namespace
    {
        std::mutex s_CreationLock;
        // The server object as published to other threads; s_Current holds it for the collector.
        std::atomic<NetworkServer*> s_Published{nullptr};

        bool ContainsId(ConnectionIdList* ids, int32_t id)
        {
            for (int32_t i = 0; i < ids->get_Count(); ++i)
                if (ids->get_Item(i) == id)
                    return true;
            return false;
        }

        // A null reference, or the engine's error for a destroyed object.
        bool IsMissingObjectError(const ostrel::ManagedException& thrown)
        {
            const std::string name = thrown.Get()->klass->name;
            return name == "NullReferenceException" || name == "MissingReferenceException";
        }
    }

    void ForwardingSimpleServer::_ctor(NetworkServer* owner)
    {
        NetworkSimpleServer::_ctor();
        m_Owner = owner;
    }

    void ForwardingSimpleServer::ConnectFailedImpl(int32_t, int32_t error)
    {
        m_Owner->ReportConnectError(error);
    }

    void ForwardingSimpleServer::DataFailedImpl(NetworkConnection* connection, int32_t error)
    {
        m_Owner->ReportDataError(connection, error);
    }

    void ForwardingSimpleServer::DisconnectFailedImpl(NetworkConnection* connection, int32_t error)
    {
        m_Owner->ReportDisconnectError(connection, error);
    }

    void ForwardingSimpleServer::ConnectionOpenedImpl(NetworkConnection* connection)
    {
        m_Owner->HandleClientConnected(connection);
    }

    void ForwardingSimpleServer::ConnectionClosedImpl(NetworkConnection* connection)
    {
        m_Owner->HandleClientDisconnected(connection);
    }

    void ForwardingSimpleServer::DataArrivedImpl(NetworkConnection* connection, int32_t receivedSize, int32_t channelId)
    {
        m_Owner->HandleClientData(connection, receivedSize, channelId);
    }

    void NetworkServer::_ctor()
    {
        m_LocalConnections = ostrel::New<ConnectionList>();
        m_ChannelFlushDelay = 0.1f;
        NetworkManager::get_TransportLayer()->Init();
        if (LogFilter::get_DeveloperOn())
            NetLogLine("NetworkServer Created version %d", 1);
        m_ExternalConnectionIds = ostrel::New<ConnectionIdList>();
        m_StaleObjectIds = ostrel::New<ObjectIdList>();
        m_ServerScene = ostrel::New<NetworkScene>();
        m_SimpleServer = ostrel::New<ForwardingSimpleServer>(this);
    }

    NetworkServer* NetworkServer::get_Current()
    {
        NetworkServer* current = s_Published.load(std::memory_order_seq_cst);
        if (current != nullptr)
            return current;
        std::lock_guard<std::mutex> guard(s_CreationLock);
        current = s_Published.load(std::memory_order_seq_cst);
        if (current == nullptr)
        {
            current = ostrel::New<NetworkServer>();
            s_Current = current;
            s_Published.store(current, std::memory_order_seq_cst);
        }
        return current;
    }

    void NetworkServer::ForgetCurrent()
    {
        std::lock_guard<std::mutex> guard(s_CreationLock);
        s_Published.store(nullptr, std::memory_order_seq_cst);
        s_Current = nullptr;
    }

    int32_t NetworkServer::get_ChannelCount()
    {
        return get_Topology()->get_DefaultConfig()->get_ChannelCount();
    }

    void NetworkServer::set_ChannelFlushDelay(float seconds)
    {
        NetworkServer* server = get_Current();
        ostrel::Ref<ConnectionSlotView> slots = server->m_SimpleServer->get_ConnectionSlotsView();
        for (int32_t i = 0; i < slots->get_Count(); ++i)
            if (slots->get_Item(i) != nullptr)
                slots->get_Item(i)->SetMaxDelay(seconds);
        server->m_ChannelFlushDelay = seconds;
    }

    bool NetworkServer::SetTopology(ConnectionConfig* config, int32_t maxConnections)
    {
        return get_Current()->m_SimpleServer->SetTopology(config, maxConnections);
    }

    bool NetworkServer::SetTopology(HostTopology* topology)
    {
        return get_Current()->m_SimpleServer->SetTopology(topology);
    }

    void NetworkServer::StoreHostPacketSize()
    {
        s_HostPacketSize = get_Topology()->get_DefaultConfig()->get_PacketSize();
    }

    bool NetworkServer::OpenHostCore(System::String* address, int32_t port)
    {
        ForwardingSimpleServer* simple = get_Current()->m_SimpleServer;
        if (s_ExternalOnly)
            simple->EnsureInitialized();
        else if (address == nullptr ? !simple->OpenHost(port) : !simple->OpenHost(address, port))
            return false;
        StoreHostPacketSize();
        s_Active = true;
        RegisterBuiltInHandlers();
        return true;
    }

    void NetworkServer::OpenRelayHostCore(System::String* relayAddress, int32_t relayPort, uint64_t networkId,
        uint64_t sourceId, uint16_t nodeId)
    {
        get_Current()->m_SimpleServer->OpenRelayHost(relayAddress, relayPort, networkId, sourceId, nodeId);
        s_Active = true;
        RegisterBuiltInHandlers();
    }

    void NetworkServer::OpenRelayHost(System::String* relayAddress, int32_t relayPort, uint64_t networkId,
        uint64_t sourceId, uint16_t nodeId)
    {
        OpenRelayHostCore(relayAddress, relayPort, networkId, sourceId, nodeId);
    }

    bool NetworkServer::OpenHostForMatch(Match::MatchInfo* match, int32_t port)
    {
        if (match == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("OpenHostForMatch needs a match");
            return false;
        }
        if (!match->usingRelay)
            return OpenHostCore(nullptr, port);
        OpenRelayHostCore(match->address, match->port, match->networkId, Match::MatchAccessTokens::GetSourceId(),
            match->nodeId);
        return true;
    }

    void NetworkServer::RegisterBuiltInHandlers()
    {
        ForwardingSimpleServer* simple = get_Current()->m_SimpleServer;
        simple->AddHandlerIfAbsent(NetworkMessageType::Ready,
            ostrel::NewDelegate<NetworkMessageHandler, &NetworkServer::HandleReadyMessage>());
        simple->AddHandlerIfAbsent(NetworkMessageType::Command,
            ostrel::NewDelegate<NetworkMessageHandler, &NetworkServer::HandleCommandMessage>());
        simple->AddHandlerIfAbsent(NetworkMessageType::LocalPlayerTransform,
            ostrel::NewDelegate<NetworkMessageHandler, &NetworkTransform::HandleClientState>());
        simple->AddHandlerIfAbsent(NetworkMessageType::LocalChildTransform,
            ostrel::NewDelegate<NetworkMessageHandler, &NetworkTransformChild::HandleChildClientState>());
        simple->AddHandlerIfAbsent(NetworkMessageType::RemovePlayer,
            ostrel::NewDelegate<NetworkMessageHandler, &NetworkServer::HandleRemovePlayerMessage>());
        simple->AddHandlerIfAbsent(NetworkMessageType::Animation,
            ostrel::NewDelegate<NetworkMessageHandler, &NetworkAnimator::ServerStateHandler>());
        simple->AddHandlerIfAbsent(NetworkMessageType::AnimationParameters,
            ostrel::NewDelegate<NetworkMessageHandler, &NetworkAnimator::ServerParametersHandler>());
        simple->AddHandlerIfAbsent(NetworkMessageType::AnimationTrigger,
            ostrel::NewDelegate<NetworkMessageHandler, &NetworkAnimator::ServerTriggerHandler>());
        simple->AddHandlerIfAbsent(NetworkMessageType::Fragment,
            ostrel::NewDelegate<NetworkMessageHandler, &NetworkConnection::OnFragment>());
        StoreHostPacketSize();
    }

    void NetworkServer::DisconnectAll()
    {
        m_SimpleServer->DropAllConnections();
        if (m_LocalClientConnection.Get() != nullptr)
        {
            m_LocalClientConnection->Disconnect();
            m_LocalClientConnection->Dispose();
            m_LocalClientConnection = nullptr;
        }
        m_LocalClientRunning = false;
    }

    void NetworkServer::DisconnectEveryone()
    {
        get_Current()->DisconnectAll();
    }

    void NetworkServer::StopServer()
    {
        if (NetworkServer* server = PeekCurrent())
        {
            server->DisconnectAll();
            if (!s_ExternalOnly)
                server->m_SimpleServer->CloseHost();
            ForgetCurrent();
        }
        s_ExternalOnly = false;
        s_Active = false;
    }

    void NetworkServer::ResetTransport()
    {
        ITransportLayer* layer = NetworkManager::get_TransportLayer();
        layer->Shutdown();
        layer->Init();
        ForgetCurrent();
        s_Active = false;
    }

    void NetworkServer::Tick()
    {
        ostrel::Ref<NetworkServer> server = PeekCurrent();
        if (server.Get() == nullptr)
            return;
        server->m_SimpleServer->Poll();
        if (s_ExternalOnly)
            server->m_SimpleServer->FlushConnections();
        server->TickServerObjects();
    }

    void NetworkServer::TickServerObjects()
    {
        ostrel::Ref<SpawnedObjectTable> objects = m_ServerScene->get_objectsById();
        for (int32_t i = 0; i < objects->get_Count(); ++i)
        {
            try
            {
                ostrel::Ref<NetworkIdentity> identity = objects->get_Item(i).Identity;
                if (identity.Get() == nullptr)
                    ostrel_aot_throw_null_reference();
                identity->SendDirtyState();
            }
            catch (const ostrel::ManagedException& thrown)
            {
                // An object destroyed behind the server's back stays listed until the next purge.
                if (!IsMissingObjectError(thrown))
                    throw;
            }
        }
        const int32_t count = m_UpdateCounter++;
        if (count % kPurgeInterval == 0)
            PurgeDeadObjects();
    }

    void NetworkServer::PurgeDeadObjects()
    {
        ostrel::Ref<SpawnedObjectTable> objects = m_ServerScene->get_objectsById();
        for (int32_t i = 0; i < objects->get_Count(); ++i)
        {
            NetworkIdentity* identity = objects->get_Item(i).Identity;
            if (!LudexEngine::Object::op_Implicit(identity) ||
                !LudexEngine::Object::op_Implicit(identity->get_gameObject().Get()))
                m_StaleObjectIds->Add(objects->get_Item(i).Id);
        }
        for (int32_t i = 0; i < m_StaleObjectIds->get_Count(); ++i)
            m_ServerScene->RemoveObject(m_StaleObjectIds->get_Item(i));
        m_StaleObjectIds->Clear();
    }

    void NetworkServer::AddHandler(int16_t messageType, NetworkMessageHandler* handler)
    {
        get_Current()->m_SimpleServer->AddHandler(messageType, handler);
    }

    void NetworkServer::RemoveHandler(int16_t messageType)
    {
        get_Current()->m_SimpleServer->RemoveHandler(messageType);
    }

    void NetworkServer::RemoveAllHandlers()
    {
        get_Current()->m_SimpleServer->RemoveAllHandlers();
    }

    void NetworkServer::HandleClientConnected(NetworkConnection* connection)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("Server accepted client:%d", connection->ConnectionId);
        connection->SetMaxDelay(m_ChannelFlushDelay);
        connection->InvokeHandlerNoData(NetworkMessageType::Connect);
        SendScriptCrcTable(connection);
    }

    void NetworkServer::HandleClientDisconnected(NetworkConnection* connection)
    {
        connection->InvokeHandlerNoData(NetworkMessageType::Disconnect);
        ostrel::Ref<PlayerControllerList> players = connection->get_PlayerControllers();
        for (int32_t i = 0; i < players->get_Count(); ++i)
        {
            PlayerController* player = players->get_Item(i);
            if (LudexEngine::Object::op_Implicit(player->GameObject.Get()) && LogFilter::get_WarningOn())
                NetLogWarning("Player not destroyed when connection disconnected.");
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("Server lost client:%d", connection->ConnectionId);
        connection->RemoveObservers();
        connection->Dispose();
    }

    void NetworkServer::HandleClientData(NetworkConnection* connection, int32_t receivedSize, int32_t channelId)
    {
        connection->TransportReceive(m_SimpleServer->get_ReceiveBuffer(), receivedSize, channelId);
    }

    void NetworkServer::ReportConnectError(int32_t error)
    {
        // No connection exists yet to invoke the error handler on: the line is all there is.
        if (LogFilter::get_ErrorOn())
            NetLogError("OnConnectError error:%d", error);
        DeliverError(nullptr, error);
    }

    void NetworkServer::ReportDataError(NetworkConnection* connection, int32_t error)
    {
        if (LogFilter::get_ErrorOn())
            NetLogError("OnDataError error:%d", error);
        DeliverError(connection, error);
    }

    void NetworkServer::ReportDisconnectError(NetworkConnection* connection, int32_t error)
    {
        if (LogFilter::get_ErrorOn())
            NetLogError("OnDisconnectError error:%d conn:%s connectionId:%d", error,
                NetTextOf(connection->ToString()).c_str(), connection->ConnectionId);
        DeliverError(connection, error);
    }

    void NetworkServer::DeliverError(NetworkConnection* connection, int32_t error)
    {
        if (!m_SimpleServer->HandlerTable->Contains(NetworkMessageType::Error) || connection == nullptr)
            return;
        ostrel::Ref<ErrorMessage> message = ostrel::New<ErrorMessage>();
        message->ErrorCode = error;
        ostrel::Ref<NetworkWriter> writer = ostrel::New<NetworkWriter>();
        message->Serialize(writer);
        ostrel::Ref<NetworkReader> reader = ostrel::New<NetworkReader>(writer.Get());
        connection->InvokeHandler(NetworkMessageType::Error, reader, 0);
    }

    template<typename Send>
    bool NetworkServer::SendToEveryConnection(int16_t messageType, Send&& send)
    {
        if (LogFilter::get_DeveloperOn())
            NetLogLine("Server.SendToAll msgType:%d", messageType);
        ostrel::Ref<ConnectionSlotView> slots = get_ConnectionSlots();
        bool result = true;
        for (int32_t i = 0; i < slots->get_Count(); ++i)
        {
            ostrel::Ref<NetworkConnection> connection = slots->get_Item(i);
            if (connection.Get() != nullptr)
                result = send(connection.Get()) && result;
        }
        return result;
    }

    bool NetworkServer::SendToAllConnections(int16_t messageType, MessageBase* message)
    {
        return SendToEveryConnection(messageType, [&](NetworkConnection* connection) {
            return connection->Send(messageType, message);
        });
    }

    bool NetworkServer::SendUnreliableToAllConnections(int16_t messageType, MessageBase* message)
    {
        return SendToEveryConnection(messageType, [&](NetworkConnection* connection) {
            return connection->SendUnreliable(messageType, message);
        });
    }

    bool NetworkServer::SendOnChannelToAllConnections(int16_t messageType, MessageBase* message, int32_t channelId)
    {
        return SendToEveryConnection(messageType, [&](NetworkConnection* connection) {
            return connection->SendByChannel(messageType, message, channelId);
        });
    }

    template<typename Send>
    bool NetworkServer::SendToReadyObserversWith(GameObject* context, int16_t messageType, Send&& send)
    {
        if (LogFilter::get_DeveloperOn())
            NetLogLine("Server.SendToReady msgType:%d", messageType);
        if (!LudexEngine::Object::op_Implicit(context))
        {
            ostrel::Ref<ConnectionSlotView> slots = get_ConnectionSlots();
            for (int32_t i = 0; i < slots->get_Count(); ++i)
            {
                ostrel::Ref<NetworkConnection> connection = slots->get_Item(i);
                if (connection.Get() != nullptr && connection->IsReady)
                    send(connection.Get());
            }
            return true;
        }
        NetworkIdentity* identity = context->GetComponent<NetworkIdentity>();
        if (!LudexEngine::Object::op_Implicit(identity) || identity->ObserverList() == nullptr)
            return false;
        ostrel::Ref<ConnectionList> observers = identity->ObserverList();
        bool result = true;
        for (int32_t i = 0; i < observers->get_Count(); ++i)
        {
            ostrel::Ref<NetworkConnection> connection = observers->get_Item(i);
            if (connection->IsReady)
                result = send(connection.Get()) && result;
        }
        return result;
    }

    bool NetworkServer::SendToReadyObservers(GameObject* context, int16_t messageType, MessageBase* message)
    {
        return SendToReadyObserversWith(context, messageType, [&](NetworkConnection* connection) {
            return connection->Send(messageType, message);
        });
    }

    bool NetworkServer::SendUnreliableToReadyObservers(GameObject* context, int16_t messageType, MessageBase* message)
    {
        return SendToReadyObserversWith(context, messageType, [&](NetworkConnection* connection) {
            return connection->SendUnreliable(messageType, message);
        });
    }

    bool NetworkServer::SendOnChannelToReadyObservers(GameObject* context, int16_t messageType, MessageBase* message,
        int32_t channelId)
    {
        return SendToReadyObserversWith(context, messageType, [&](NetworkConnection* connection) {
            return connection->SendByChannel(messageType, message, channelId);
        });
    }

    void NetworkServer::SendWriterToReadyObservers(GameObject* context, NetworkWriter* writer, int32_t channelId)
    {
        const uint32_t length = writer->m_Buffer->m_Pos;
        if (length >= uint32_t(kMaxWriterBytes))
            ostrel::Throw(
                ostrel::New<LudexEngine::LudexException>(ostrel::NewString("NetworkWriter used buffer is too big!")));
        SendBytesToReadyObservers(context, writer->AsArray(), int32_t(length), channelId);
    }

    void NetworkServer::SendBytesToReadyObservers(GameObject* context, ByteArray* bytes, int32_t count,
        int32_t channelId)
    {
        bool allSent = true;
        if (!LudexEngine::Object::op_Implicit(context))
        {
            ostrel::Ref<ConnectionSlotView> slots = get_ConnectionSlots();
            for (int32_t i = 0; i < slots->get_Count(); ++i)
            {
                ostrel::Ref<NetworkConnection> connection = slots->get_Item(i);
                if (connection.Get() != nullptr && connection->IsReady)
                    allSent = connection->SendBytes(bytes, count, channelId) && allSent;
            }
            if (!allSent && LogFilter::get_WarningOn())
                NetLogWarning("SendBytesToReady failed");
            return;
        }
        ostrel::Ref<GameObject> held = context;
        try
        {
            NetworkIdentity* identity = context->GetComponent<NetworkIdentity>();
            // Not spawned (no identity, or no observers) raises the null reference caught below.
            ostrel::Ref<ConnectionList> observers = LudexEngine::Object::op_Implicit(identity)
                ? identity->ObserverList()
                : nullptr;
            for (int32_t i = 0; i < observers->get_Count(); ++i)
            {
                ostrel::Ref<NetworkConnection> connection = observers->get_Item(i);
                if (connection->IsReady)
                    allSent = connection->SendBytes(bytes, count, channelId) && allSent;
            }
        }
        catch (const ostrel::ManagedException& thrown)
        {
            // Any null reference in this branch, also one from an observer or its send, is reported.
            if (std::string(thrown.Get()->klass->name) != "NullReferenceException")
                throw;
            if (LogFilter::get_WarningOn())
                NetLogWarning("SendBytesToReady object %s has not been spawned", NetTextOf(held->get_name()).c_str());
            return;
        }
        if (!allSent && LogFilter::get_WarningOn())
            NetLogWarning("SendBytesToReady failed for %s", NetTextOf(held->get_name()).c_str());
    }

    bool NetworkServer::SendToAllObservers(GameObject* context, int16_t messageType, MessageBase* message)
    {
        if (LogFilter::get_DeveloperOn())
            NetLogLine("Server.SendToObservers msgType:%d", messageType);
        NetworkIdentity* identity = LudexEngine::Object::op_Implicit(context)
            ? context->GetComponent<NetworkIdentity>()
            : nullptr;
        if (!LudexEngine::Object::op_Implicit(identity) || identity->ObserverList() == nullptr)
            return false;
        ostrel::Ref<ConnectionList> observers = identity->ObserverList();
        bool result = true;
        for (int32_t i = 0; i < observers->get_Count(); ++i)
            result = ostrel::Ref<NetworkConnection>(observers->get_Item(i))->Send(messageType, message) && result;
        return result;
    }

    void NetworkServer::SendBytesToPlayerOwner(GameObject* player, ByteArray* bytes, int32_t count, int32_t channelId)
    {
        ostrel::Ref<ConnectionSlotView> slots = get_ConnectionSlots();
        for (int32_t i = 0; i < slots->get_Count(); ++i)
        {
            ostrel::Ref<NetworkConnection> connection = slots->get_Item(i);
            if (connection.Get() == nullptr)
                continue;
            ostrel::Ref<PlayerControllerList> players = connection->get_PlayerControllers();
            for (int32_t j = 0; j < players->get_Count(); ++j)
            {
                PlayerController* controller = players->get_Item(j);
                if (controller->get_IsValid() && LudexEngine::Object::op_Equality(controller->GameObject.Get(), player))
                {
                    connection->SendBytes(bytes, count, channelId);
                    break;
                }
            }
        }
    }

    bool NetworkServer::SendToPlayerOwner(GameObject* player, int16_t messageType, MessageBase* message)
    {
        ostrel::Ref<ConnectionSlotView> slots = get_ConnectionSlots();
        for (int32_t i = 0; i < slots->get_Count(); ++i)
        {
            ostrel::Ref<NetworkConnection> connection = slots->get_Item(i);
            if (connection.Get() == nullptr)
                continue;
            ostrel::Ref<PlayerControllerList> players = connection->get_PlayerControllers();
            for (int32_t j = 0; j < players->get_Count(); ++j)
            {
                PlayerController* controller = players->get_Item(j);
                if (controller->get_IsValid() && LudexEngine::Object::op_Equality(controller->GameObject.Get(), player))
                    return connection->Send(messageType, message);
            }
        }
        if (LogFilter::get_ErrorOn())
            NetLogError("Failed to send message to player object '%s, not found in connection list",
                LudexEngine::Object::op_Implicit(player) ? NetTextOf(player->get_name()).c_str() : "null");
        return false;
    }

    void NetworkServer::SendToConnectionId(int32_t connectionId, int16_t messageType, MessageBase* message)
    {
        NetworkConnection* connection = get_Current()->m_SimpleServer->ConnectionAt(connectionId);
        if (connection != nullptr)
        {
            ostrel::Ref<NetworkConnection>(connection)->Send(messageType, message);
            return;
        }
        if (LogFilter::get_ErrorOn())
            NetLogError("Failed to send message to connection ID '%d, not found in connection list", connectionId);
    }

    void NetworkServer::SumOutgoingStats(int32_t& messages, int32_t& bufferedMessages, int32_t& bytes,
        int32_t& lastBufferedPerSecond)
    {
        messages = bufferedMessages = bytes = lastBufferedPerSecond = 0;
        ostrel::Ref<ConnectionSlotView> slots = get_ConnectionSlots();
        for (int32_t i = 0; i < slots->get_Count(); ++i)
        {
            NetworkConnection* connection = slots->get_Item(i);
            if (connection == nullptr)
                continue;
            int32_t m = 0, b = 0, n = 0, l = 0;
            connection->GetStatsOut(m, b, n, l);
            messages += m, bufferedMessages += b, bytes += n, lastBufferedPerSecond += l;
        }
    }

    void NetworkServer::SumIncomingStats(int32_t& messages, int32_t& bytes)
    {
        messages = bytes = 0;
        ostrel::Ref<ConnectionSlotView> slots = get_ConnectionSlots();
        for (int32_t i = 0; i < slots->get_Count(); ++i)
        {
            NetworkConnection* connection = slots->get_Item(i);
            if (connection == nullptr)
                continue;
            int32_t m = 0, n = 0;
            connection->GetStatsIn(m, n);
            messages += m, bytes += n;
        }
    }

    MessageTypeStatsList* NetworkServer::CollectMessageStats()
    {
        MessageTypeStatsList* result = ostrel::New<MessageTypeStatsList>();
        ostrel::Ref<ConnectionSlotView> slots = get_ConnectionSlots();
        for (int32_t i = 0; i < slots->get_Count(); ++i)
        {
            NetworkConnection* connection = slots->get_Item(i);
            if (connection == nullptr || connection->get_MessageStats() == nullptr)
                continue;
            MessageTypeStats::MergeInto(result, connection->get_MessageStats());
        }
        return result;
    }

    void NetworkServer::ResetAllStats()
    {
        ostrel::Ref<ConnectionSlotView> slots = get_ConnectionSlots();
        for (int32_t i = 0; i < slots->get_Count(); ++i)
            if (slots->get_Item(i) != nullptr)
                slots->get_Item(i)->ResetStats();
    }

    bool NetworkServer::SendScriptCrcTable(NetworkConnection* connection)
    {
        NetworkCrc* crc = NetworkCrc::s_Instance;
        if (crc == nullptr || !crc->m_ScriptCheckEnabled)
            return false;
        if (connection == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("connection"));
        ScriptChannelTable* scripts = crc->m_Scripts;
        ostrel::Ref<CrcMessage> message = ostrel::New<CrcMessage>();
        message->Scripts = ostrel::Array<CrcMessageEntry>::New(scripts->get_Count());
        int32_t i = 0;
        for (auto entries = scripts->GetEnumerator(); entries.MoveNext(); ++i)
        {
            const auto entry = entries.get_Current();
            (*message->Scripts)[i] = CrcMessageEntry{entry.get_Key(), uint8_t(entry.get_Value())};
        }
        return connection->Send(int16_t(NetworkMessageType::Crc), message);
    }

    bool NetworkServer::AdoptConnection(NetworkConnection* connection)
    {
        const int32_t id = connection->ConnectionId;
        if (id < 0)
            return false;
        NetworkServer* server = get_Current();
        if (server->m_SimpleServer->ConnectionAt(id) != nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("AddExternalConnection failed, already connection for id:%d", id);
            return false;
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("AddExternalConnection external connection %d", id);
        server->m_SimpleServer->PlaceConnection(connection);
        server->m_ExternalConnectionIds->Add(id);
        connection->InvokeHandlerNoData(NetworkMessageType::Connect);
        return true;
    }

    bool NetworkServer::ReleaseConnection(int32_t connectionId)
    {
        NetworkServer* server = get_Current();
        if (!ContainsId(server->m_ExternalConnectionIds, connectionId))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("RemoveExternalConnection failed for %d", connectionId);
            return false;
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("RemoveExternalConnection external connection %d", connectionId);
        if (NetworkConnection* connection = server->m_SimpleServer->ConnectionAt(connectionId))
            connection->RemoveObservers();
        server->m_SimpleServer->ClearSlot(connectionId);
        return true;
    }
}

using namespace LudexEngine::Networking;

OSTREL_CLASS(ForwardingSimpleServer, NetworkSimpleServer)
{
    OSTREL_FIELD(m_Owner, Private)
    OSTREL_CTOR(void(NetworkServer*))
    OSTREL_OVERRIDES(ConnectFailed, DataFailed, DisconnectFailed, ConnectionOpened, ConnectionClosed, DataArrived)
}

OSTREL_CLASS(NetworkServer, System::Object, Sealed)
{
    OSTREL_FIELD(s_Active, Private)
    OSTREL_FIELD(s_ExternalOnly, Private)
    OSTREL_FIELD(s_HostPacketSize, Private)
    OSTREL_FIELD(s_Current, Private)
    OSTREL_FIELD(s_SharedRemovePlayerMessage, Private)
    OSTREL_FIELD(m_LocalClientRunning, Private)
    OSTREL_FIELD(m_LocalConnections, Private)
    OSTREL_FIELD(m_LocalClientConnection, Private)
    OSTREL_FIELD(m_ServerScene, Private)
    OSTREL_FIELD(m_ExternalConnectionIds, Private)
    OSTREL_FIELD(m_SimpleServer, Private)
    OSTREL_FIELD(m_ChannelFlushDelay, Private)
    OSTREL_FIELD(m_StaleObjectIds, Private)
    OSTREL_FIELD(m_UpdateCounter, Private)
    OSTREL_CTOR()
    OSTREL_STATIC_OVERLOAD(SetTopology, bool(ConnectionConfig*, int32_t))
    OSTREL_STATIC_OVERLOAD(SetTopology, bool(HostTopology*))
    OSTREL_STATIC_OVERLOAD(OpenHost, bool(int32_t))
    OSTREL_STATIC_OVERLOAD(OpenHost, bool(System::String*, int32_t))
    OSTREL_STATIC_OVERLOAD(SpawnOnNetwork, void(LudexEngine::GameObject*))
    OSTREL_STATIC_OVERLOAD(SpawnOnNetwork, void(LudexEngine::GameObject*, NetworkAssetId))
    OSTREL_STATIC_OVERLOAD(SpawnOwnedBy, bool(LudexEngine::GameObject*, LudexEngine::GameObject*))
    OSTREL_STATIC_OVERLOAD(SpawnOwnedBy, bool(LudexEngine::GameObject*, NetworkConnection*))
    OSTREL_STATIC_OVERLOAD(SpawnOwnedBy, bool(LudexEngine::GameObject*, NetworkAssetId, NetworkConnection*))
    OSTREL_STATIC_OVERLOAD(AddPlayer, bool(NetworkConnection*, LudexEngine::GameObject*, int16_t))
    OSTREL_STATIC_OVERLOAD(AddPlayer, bool(NetworkConnection*, LudexEngine::GameObject*, int16_t, NetworkAssetId))
    OSTREL_STATIC_OVERLOAD(ReplacePlayer, bool(NetworkConnection*, LudexEngine::GameObject*, int16_t))
    OSTREL_STATIC_OVERLOAD(ReplacePlayer, bool(NetworkConnection*, LudexEngine::GameObject*, int16_t, NetworkAssetId))
    OSTREL_METHODS(get_Current, get_IsActive, get_ExternalOnly, set_ExternalOnly, get_HostPacketSize,
        get_LocalConnectionList, get_BoundPort, get_TransportHostId, get_ConnectionSlots, get_HandlerEntries,
        get_Topology, get_ServerObjects, get_WebSocketHost, set_WebSocketHost, get_LocalClientRunning, get_ChannelCount,
        get_ChannelFlushDelay, set_ChannelFlushDelay, get_ConnectionClass)
    OSTREL_METHOD(get_PeerInfoEnabled)
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(ostrel::NewString(LudexEngine::Networking::kMovedToMigrationManager)))
    OSTREL_METHOD(set_PeerInfoEnabled)
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(ostrel::NewString(LudexEngine::Networking::kMovedToMigrationManager)))
    OSTREL_METHODS(OpenRelayHost, OpenHostForMatch, StopServer, ResetTransport, DisconnectEveryone, Tick, AddHandler,
        RemoveHandler, RemoveAllHandlers, ClearSpawnRegistry, AdoptConnection, ReleaseConnection, SendToAllConnections,
        SendUnreliableToAllConnections, SendOnChannelToAllConnections, SendToReadyObservers,
        SendUnreliableToReadyObservers, SendOnChannelToReadyObservers, SendWriterToReadyObservers,
        SendBytesToReadyObservers, SendToAllObservers, SendBytesToPlayerOwner, SendToPlayerOwner, SendToConnectionId,
        SumOutgoingStats, SumIncomingStats, CollectMessageStats, ResetAllStats, SendScriptCrcTable)
    OSTREL_METHOD(AnnouncePeerInfo)
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(ostrel::NewString(LudexEngine::Networking::kMovedToMigrationManager)))
    OSTREL_METHODS(AttachLocalClient, DetachLocalClient, StartLocalClientObjects, DeliverLocalBytes,
        DeliverLocalMessage, PromoteToHost)
    OSTREL_METHODS(SpawnSceneObjects, DestroyOnNetwork, UnspawnFromNetwork, DestroyConnectionObjects,
        ClearServerObjects, FindServerObject, RecordServerObject, MarkReady, MarkNotReady, MarkAllNotReady, RevealTo,
        ConcealFrom, FindIdentityComponent, HandleReadyMessage, HandleRemovePlayerMessage, HandleCommandMessage)
}
