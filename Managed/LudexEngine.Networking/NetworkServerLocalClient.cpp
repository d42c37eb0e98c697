// The server's side of a host's in-process client: attaching and detaching it, starting the
// server's objects on it, and handling its messages inside their send.
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/LocalClient.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/Matchmaking.h"
#include "Managed/LudexEngine.Networking/NetworkIdentity.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"

namespace LudexEngine::Networking
{
    // Both refusals come before the first use of get_Current, so a refused call makes no server
    // object. The order after that is topology, host, objects, handlers and, last, the new
    // in-process client. The client's objects and the old client are changed only after the host
    // step, so a port that cannot be bound leaves both as they were.
    NetworkClient* NetworkServer::PromoteToHost(NetworkClient* oldClient, int32_t port, Match::MatchInfo* match,
        int32_t oldConnectionId, PeerInfoArray* peers)
    {
        if (s_Active)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkServer.PromoteToHost: this process is a server already");
            return nullptr;
        }
        if (!NetworkClient::get_Active())
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkServer.PromoteToHost: no active client to promote");
            return nullptr;
        }
        // The peers reconnect with the channels they spoke to the old host: the old client's, with the
        // server's own connection limit.
        if (oldClient != nullptr && oldClient->get_Topology() != nullptr)
        {
            // The connection limit is read from the server's own topology, so the simple server is
            // initialized before get_Topology is asked for it.
            get_Current()->m_SimpleServer->EnsureInitialized();
            SetTopology(oldClient->get_Topology()->get_DefaultConfig(), get_Topology()->get_MaxDefaultConnections());
        }
        if (match != nullptr)
        {
            if (LogFilter::get_DeveloperOn())
                NetLogLine("NetworkServer.PromoteToHost: relay network %llu", (unsigned long long)match->networkId);
            OpenRelayHost(match->address, match->port, match->networkId, Match::MatchAccessTokens::GetSourceId(),
                match->nodeId);
        }
        else
        {
            if (LogFilter::get_DeveloperOn())
                NetLogLine("NetworkServer.PromoteToHost: listening on port %d", port);
            if (!OpenHost(port))
            {
                if (LogFilter::get_ErrorOn())
                    NetLogError("NetworkServer.PromoteToHost: could not bind port %d", port);
                return nullptr;
            }
        }
        // The client's copies become the server's objects under the same ids.
        ostrel::Ref<SpawnedObjectTable> objects = ClientScene::get_objectsById();
        for (int32_t i = 0; i < objects->get_Count(); ++i)
        {
            // An entry whose identity or game object is gone is passed over and does not reach the
            // server's table.
            ostrel::Ref<NetworkIdentity> identity = objects->get_Item(i).Identity;
            if (!LudexEngine::Object::op_Implicit(identity.Get()) ||
                !LudexEngine::Object::op_Implicit(identity->get_gameObject()))
                continue;
            // The id is kept: an object known as 12 on the client is recorded as 12 on the server,
            // so a message that names 12 still finds it. Reserving and recording both come before
            // StartOnServer, which then runs on an object the server scene already knows.
            NetworkIdentity::ReserveObjectId(identity->get_ObjectId());
            get_ServerScene()->SetObject(identity->get_ObjectId(), identity->get_gameObject(), false, false);
            identity->StartOnServer(true);
        }
        if (LogFilter::get_DeveloperOn())
            NetLogLine("NetworkServer.PromoteToHost: old connection %d", oldConnectionId);
        // The handlers go in once the objects are recorded, so a built-in handler that looks an
        // object up by id can find it.
        RegisterBuiltInHandlers();
        // An old client that was not listed is only logged; the promotion goes on.
        if (!NetworkClient::RemoveClient(oldClient) && LogFilter::get_ErrorOn())
            NetLogError("NetworkServer.PromoteToHost: the old client was not listed");
        if (LogFilter::get_DeveloperOn())
            NetLogLine("NetworkServer.PromoteToHost: starting the host's client");
        ostrel::Ref<LocalClient> client = ClientScene::RestartLocalClient();
        // The new client is made ready and told its old connection id and peers before it asks for
        // player 0, so the request is made with the reconnect data in place.
        ClientScene::BecomeReady(client->get_Connection());
        ClientScene::SetReconnectTarget(oldConnectionId, peers);
        ClientScene::RequestAddPlayer(ClientScene::get_readyServerConnection(), 0);
        return client;
    }

    int32_t NetworkServer::AttachLocalClient(LocalClient* client)
    {
        NetworkServer* server = get_Current();
        // This test keeps the list of local connections to one entry at a time.
        if (server->m_LocalConnections->get_Count() != 0)
        {
            NetLogError("NetworkServer.AttachLocalClient: a local connection is attached already");
            return -1;
        }
        ostrel::Ref<LocalConnectionToClient> connection = ostrel::New<LocalConnectionToClient>(client);
        connection->ConnectionId = 0;
        server->m_LocalClientConnection = connection.Get();
        server->m_SimpleServer->PlaceConnection(connection);
        // Slot 0 may be taken by a transport connection; the local one still answers to the server's handlers.
        connection->SetHandlers(server->m_SimpleServer->HandlerTable);
        server->m_LocalConnections->Add(connection.Get());
        // The connect handler runs inside this call, so it comes last. By now the connection has
        // its id and handlers, is listed, and is stored in m_LocalClientConnection, through which
        // the two DeliverLocal methods reach it.
        connection->InvokeHandlerNoData(NetworkMessageType::Connect);
        return 0;
    }

    void NetworkServer::DetachLocalClient(NetworkConnection* connection)
    {
        NetworkServer* server = get_Current();
        ostrel::Ref<ConnectionList> locals = server->m_LocalConnections;
        // The entry is matched by connection id, not by reference. The loop ends after one
        // removal, so the shifted indexes are not used.
        for (int32_t i = 0; i < locals->get_Count(); ++i)
            if (connection != nullptr && locals->get_Item(i)->ConnectionId == connection->ConnectionId)
            {
                locals->RemoveAt(i);
                break;
            }
        if (ostrel::Ref<NetworkConnection> local = server->m_LocalClientConnection; local.Get() != nullptr)
        {
            local->Disconnect();
            local->Dispose();
            // With this reference gone, DeliverLocalBytes and DeliverLocalMessage return false.
            // The running flag is lowered next, so that StartLocalClientObjects works again for a
            // client attached later.
            server->m_LocalClientConnection = nullptr;
        }
        server->m_LocalClientRunning = false;
        // Only the local connection's own slot: a transport connection placed there stays.
        NetworkSimpleServer* simple = server->m_SimpleServer;
        if (ostrel::As<LocalConnectionToClient>(simple->ConnectionAt(0)) != nullptr)
            simple->ClearSlot(0);
    }

    void NetworkServer::StartLocalClientObjects()
    {
        NetworkServer* server = get_Current();
        if (server->m_LocalClientRunning)
            return;
        // Raised before the loop, so a call made from inside an object's start-up returns at once.
        server->m_LocalClientRunning = true;
        ostrel::Ref<SpawnedObjectTable> objects = get_ServerObjects();
        for (int32_t i = 0; i < objects->get_Count(); ++i)
        {
            ostrel::Ref<NetworkIdentity> identity = objects->get_Item(i).Identity;
            // Objects already started as client objects are skipped. StartLocalObservers makes the
            // same test, so whichever of the two comes first starts the object.
            if (!LudexEngine::Object::op_Implicit(identity.Get()) || identity->get_IsClient())
                continue;
            ostrel::Ref<GameObject> gameObject = identity->get_gameObject();
            if (LogFilter::get_DeveloperOn())
                NetLogLine("NetworkServer: object %u (%s) starts on the local client", identity->get_ObjectId().m_Value,
                    NetTextOf(gameObject->get_name()).c_str());
            // The object is entered in the client scene before StartOnClient, so code run by that
            // call can look it up by id.
            ClientScene::SetClientObject(identity->get_ObjectId(), gameObject);
            identity->StartOnClient();
        }
    }

    bool NetworkServer::DeliverLocalBytes(NetworkConnection*, ByteArray* bytes, int32_t, int32_t channelId)
    {
        NetworkServer* server = get_Current();
        // A frame opens with two 16-bit values, 4 bytes in all: 3 bytes are refused, while exactly
        // 4 make a message with no body.
        if (bytes == nullptr || bytes->Length() < 4)
            return false;
        NetworkReader* reader = ostrel::New<NetworkReader>(bytes);
        // The first value is read only to step past it. The message type follows, and the reader
        // is left at the body for the handler.
        reader->ReadInt16();
        const int16_t messageType = reader->ReadInt16();
        ostrel::Ref<NetworkConnection> local = server->m_LocalClientConnection;
        if (local.Get() == nullptr || !server->m_SimpleServer->HandlerTable->Contains(messageType))
            return false;
        local->InvokeHandler(messageType, reader, channelId);
        return true;
    }

    bool NetworkServer::DeliverLocalMessage(NetworkConnection* connection, int16_t messageType, MessageBase* message,
        int32_t channelId)
    {
        NetworkServer* server = get_Current();
        ostrel::Ref<NetworkConnection> local = server->m_LocalClientConnection;
        if (local.Get() == nullptr || !server->m_SimpleServer->HandlerTable->Contains(messageType))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkServer.DeliverLocalMessage: no handler or no local connection for connection %d, "
                            "message %d",
                    connection == nullptr ? -1 : connection->ConnectionId, messageType);
            return false;
        }
        // The message is written out and read back, so the handler gets a reader, as it does in
        // DeliverLocalBytes. There is no frame header here, because type and channel are passed as
        // arguments.
        NetworkWriter* writer = ostrel::New<NetworkWriter>();
        message->Serialize(writer);
        local->InvokeHandler(messageType, ostrel::New<NetworkReader>(writer), channelId);
        return true;
    }

    // Returns false for a connection that is not in-process, which sends AddPlayerCore and
    // ReplacePlayerCore on to CompletePlayer. For the in-process client the calls below replace
    // the Owner message, and the callers return at once.
    bool NetworkServer::SetUpInProcessPlayer(NetworkConnection* connection, NetworkIdentity* identity,
        PlayerController* controller)
    {
        if (LogFilter::get_DeveloperOn())
            NetLogLine("NetworkServer: in-process player set-up for object %u", identity->get_ObjectId().m_Value);
        LocalConnectionToClient* local = ostrel::As<LocalConnectionToClient>(connection);
        if (local == nullptr)
            return false;
        if (LogFilter::get_DeveloperOn())
            NetLogLine("NetworkServer: the player is set up on the local client");
        if (identity->get_ObjectId().m_Value == 0)
            identity->StartOnServer(true);
        // Observers are rebuilt before SendSpawn, because a null connection there means every
        // ready observer of the object.
        identity->RebuildObservers(true);
        SendSpawn(identity, nullptr);
        local->get_TargetClient()->AddLocalPlayer(controller);
        identity->SetAuthorityOwner(connection);
        identity->SetAuthority(true);
        identity->BecomeLocalPlayer(controller->PlayerControllerId);
        return true;
    }
}
