// The client scene's players, readiness, reconnection, scene objects and object table.
#include "Managed/LudexEngine.Networking/ClientScene.h"

#include "Managed/LudexEngine.CoreModule/Scenes.h"

#include "Managed/LudexEngine.Networking/LocalClient.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // Hide flag values of objects that never wait for a scene spawn.
        constexpr int32_t kUnsavedSceneHideFlags = 8;
        constexpr int32_t kDriverSceneHideFlags = 61;

        // Lets the log lines describe a connection that may be null.
        std::string ConnectionText(NetworkConnection* connection)
        {
            return connection == nullptr ? std::string("null") : NetTextOf(connection->ToString());
        }
    }

    // Creates the list on first use, so callers need no null test. The index in the list is the
    // player controller id.
    PlayerControllerList* ClientScene::get_localPlayerSlots()
    {
        if (s_LocalPlayerSlots.Get() == nullptr)
            s_LocalPlayerSlots = ostrel::New<PlayerControllerList>();
        return s_LocalPlayerSlots;
    }

    // Created on first use and kept for good: Shutdown empties this table through its own Shutdown
    // instead of replacing it.
    NetworkScene* ClientScene::get_clientObjects()
    {
        if (s_ClientObjects.Get() == nullptr)
            s_ClientObjects = ostrel::New<NetworkScene>();
        return s_ClientObjects;
    }

    PendingOwnershipList* ClientScene::get_pendingOwnerships()
    {
        if (s_PendingOwnerships.Get() == nullptr)
            s_PendingOwnerships = ostrel::New<PendingOwnershipList>();
        return s_PendingOwnerships;
    }

    bool ClientScene::RequestAddPlayer(int16_t playerControllerId)
    {
        return RequestAddPlayer(nullptr, playerControllerId, nullptr);
    }

    bool ClientScene::RequestAddPlayer(NetworkConnection* connection, int16_t playerControllerId)
    {
        return RequestAddPlayer(connection, playerControllerId, nullptr);
    }

    // The other overloads end here. It checks the id, grows the slots, adopts the connection if
    // one is given, makes sure the id is free, and then sends either the reconnect requests or one
    // AddPlayer message. True means that a request was sent, not that a player exists; the slot
    // holds a blank record until AttachLocalPlayer fills it.
    bool ClientScene::RequestAddPlayer(NetworkConnection* connection, int16_t playerControllerId, MessageBase* extra)
    {
        if (playerControllerId < 0)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("ClientScene.RequestAddPlayer: player controller id %d is below 0", playerControllerId);
            return false;
        }
        if (playerControllerId > kMaxPlayerControllerId)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("ClientScene.RequestAddPlayer: player controller id %d is above the limit %d",
                    playerControllerId, kMaxPlayerControllerId);
            return false;
        }
        // Only a warning: ids from 17 up to the limit are still accepted.
        if (playerControllerId > kQuietPlayerControllerIds && LogFilter::get_WarningOn())
            NetLogWarning("ClientScene.RequestAddPlayer: player controller id %d is above 16", playerControllerId);
        ostrel::Ref<PlayerControllerList> slots = get_localPlayerSlots();
        // Slots are indexed by id, so every slot below it must exist as well: id 3 on an empty
        // list adds four blank records.
        while (playerControllerId >= slots->get_Count())
            slots->Add(ostrel::New<PlayerController>());
        // A given connection becomes the ready one, replacing any earlier one, and unlike
        // BecomeReady this sends no Ready message. Without one, the client must be ready already.
        if (connection != nullptr)
        {
            s_IsClientReady = true;
            s_ReadyServerConnection = connection;
        }
        else if (!s_IsClientReady)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("ClientScene.RequestAddPlayer: the first request needs a connection");
            return false;
        }
        ostrel::Ref<NetworkConnection> ready = s_ReadyServerConnection;
        PlayerController* existing = nullptr;
        // An id counts as used only while its record is valid and its game object still exists, so
        // the id of a destroyed player can be requested again.
        if (ready.Get() != nullptr && ready->GetPlayerController(playerControllerId, existing) &&
            existing->get_IsValid() && LudexEngine::Object::op_Implicit(existing->GameObject.Get()))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("ClientScene.RequestAddPlayer: player controller id %d is in use", playerControllerId);
            return false;
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("ClientScene.RequestAddPlayer: id %d on %s", playerControllerId, ConnectionText(ready).c_str());
        // While a reconnect is pending the old connection's players are asked for instead, and the
        // id passed in takes no part in that choice.
        if (IsReconnectPending())
            return SendReconnectRequests(extra);
        if (ready.Get() == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("ClientScene.RequestAddPlayer: no ready connection to send on");
            return false;
        }
        ostrel::Ref<AddPlayerMessage> request = ostrel::New<AddPlayerMessage>();
        request->PlayerControllerId = playerControllerId;
        // Set here because FillExtra leaves the size alone when there is no extra message.
        request->MessageSize = 0;
        FillExtra(request->MessageData, request->MessageSize, extra);
        ready->Send(int16_t(NetworkMessageType::AddPlayer), request);
        return true;
    }

    // Serializes the extra message into a fresh writer and hands back its bytes and size. Without
    // an extra message both outputs stay as the caller left them.
    void ClientScene::FillExtra(ostrel::Ref<ByteArray>& data, int32_t& size, MessageBase* extra)
    {
        if (extra == nullptr)
            return;
        NetworkWriter* writer = ostrel::New<NetworkWriter>();
        extra->Serialize(writer);
        data = writer->ToArray();
        size = int32_t(uint16_t(writer->get_Position()));
    }

    // Tells the server first, then forgets the player on the connection and in the slots, and
    // destroys the game object last. It fails when there is no ready connection or when that
    // connection has no valid record for the id, whatever the slots hold.
    bool ClientScene::RemoveLocalPlayer(int16_t playerControllerId)
    {
        ostrel::Ref<NetworkConnection> ready = s_ReadyServerConnection;
        if (LogFilter::get_DebugOn())
            NetLogLine("ClientScene.RemoveLocalPlayer: id %d on %s", playerControllerId, ConnectionText(ready).c_str());
        PlayerController* found = nullptr;
        if (ready.Get() != nullptr && ready->GetPlayerController(playerControllerId, found) && found->get_IsValid())
        {
            // This reference keeps the record alive after the connection and the slot let go of
            // it, since its game object is still needed for the Destroy below.
            ostrel::Ref<PlayerController> player = found;
            ostrel::Ref<RemovePlayerMessage> message = ostrel::New<RemovePlayerMessage>();
            message->PlayerControllerId = playerControllerId;
            ready->Send(int16_t(NetworkMessageType::RemovePlayer), message);
            ready->RemovePlayerController(playerControllerId);
            ostrel::Ref<PlayerControllerList> slots = get_localPlayerSlots();
            // The slot gets a blank record instead of being removed; removing it would shift every
            // higher id to the wrong index.
            if (playerControllerId < slots->get_Count())
                slots->set_Item(playerControllerId, ostrel::New<PlayerController>());
            LudexEngine::Object::Destroy(player->GameObject);
            return true;
        }
        if (LogFilter::get_ErrorOn())
            NetLogError("ClientScene.RemoveLocalPlayer: no player with id %d", playerControllerId);
        return false;
    }

    // A client is ready on one connection at a time, so a second call is refused, even for the
    // same connection, until the ready state has been cleared, for example by OnConnectionLost or
    // Shutdown. The client's state is changed only after the Ready message has been handed to the
    // connection.
    bool ClientScene::BecomeReady(NetworkConnection* connection)
    {
        if (s_IsClientReady)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("ClientScene.BecomeReady: the client is ready on a connection already");
            return false;
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("ClientScene.BecomeReady on %s", ConnectionText(connection).c_str());
        if (connection == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("ClientScene.BecomeReady: no connection");
            return false;
        }
        ostrel::Ref<NetworkConnection> ready = connection;
        ready->Send(int16_t(NetworkMessageType::Ready), ostrel::New<ReadyMessage>());
        s_IsClientReady = true;
        s_ReadyServerConnection = ready;
        ready->IsReady = true;
        return true;
    }

    // Shared by StartLocalClient and RestartLocalClient, which differ only in whether a connect
    // message is generated. The server starts its local client objects before the client connects.
    LocalClient* ClientScene::AttachNewLocalClient(bool generateConnectMessage)
    {
        ostrel::Ref<LocalClient> client = ostrel::New<LocalClient>();
        NetworkServer::StartLocalClientObjects();
        client->ConnectToLocalServer(generateConnectMessage);
        return client;
    }

    LocalClient* ClientScene::StartLocalClient()
    {
        return AttachNewLocalClient(true);
    }

    LocalClient* ClientScene::RestartLocalClient()
    {
        return AttachNewLocalClient(false);
    }

    // Stores whose players to ask for after a reconnect, and the peer list to find them in.
    // SendReconnectRequests passes -1 and null to clear the target.
    void ClientScene::SetReconnectTarget(int32_t oldConnectionId, PeerInfoArray* peers)
    {
        s_ReconnectOldConnectionId = oldConnectionId;
        s_ReconnectPeerList = peers;
        if (LogFilter::get_DebugOn())
            NetLogLine("ClientScene: reconnect target connection %d", oldConnectionId);
    }

    // Sends one ReconnectPlayer message for each player that the peer list records under the old
    // connection id, so a peer with two players causes two messages. True is returned even if no
    // peer matched.
    bool ClientScene::SendReconnectRequests(MessageBase* extra)
    {
        if (!IsReconnectPending())
            return false;
        if (LogFilter::get_DebugOn())
            NetLogLine("ClientScene: reconnecting the players of connection %d", s_ReconnectOldConnectionId);
        // Local references keep the list and the connection alive while the static fields may be
        // changed, as the reset below does with the list.
        ostrel::Ref<PeerInfoArray> peers = s_ReconnectPeerList;
        ostrel::Ref<NetworkConnection> ready = s_ReadyServerConnection;
        if (peers.Get() == nullptr || ready.Get() == nullptr)
        {
            // The target is dropped on failure too, so a later RequestAddPlayer is not held up by
            // a reconnect that cannot be carried out.
            SetReconnectTarget(-1, nullptr);
            if (LogFilter::get_ErrorOn())
                NetLogError("ClientScene.SendReconnectRequests: no peer list or no ready connection");
            return false;
        }
        for (int64_t i = 0; i < peers->Length(); ++i)
        {
            PeerInfoMessage* peer = (*peers)[i];
            // Skips empty entries, peers without players and the peers of other connections.
            if (peer == nullptr || peer->Players.Get() == nullptr || peer->ConnectionId != s_ReconnectOldConnectionId)
                continue;
            ostrel::Ref<ostrel::Array<PeerInfoPlayer>> players = peer->Players;
            for (int64_t p = 0; p < players->Length(); ++p)
            {
                ostrel::Ref<ReconnectMessage> request = ostrel::New<ReconnectMessage>();
                request->OldConnectionId = s_ReconnectOldConnectionId;
                request->ObjectId = (*players)[p].ObjectId;
                request->PlayerControllerId = (*players)[p].PlayerControllerId;
                request->MessageSize = 0;
                // The extra message is serialized again for every player, so each request owns its
                // own bytes.
                FillExtra(request->MessageData, request->MessageSize, extra);
                if (LogFilter::get_DebugOn())
                    NetLogLine("ClientScene: reconnect request for player %d, object %u", request->PlayerControllerId,
                        request->ObjectId.m_Value);
                ready->Send(int16_t(NetworkMessageType::ReconnectPlayer), request);
            }
        }
        // Cleared once the requests are out, so the same players are not asked for twice.
        SetReconnectTarget(-1, nullptr);
        return true;
    }

    // Reacts only to the connection the client is ready on, so a late notice about an older one
    // does not undo a newer ready state. Player slots and spawned objects are left as they are.
    void ClientScene::OnConnectionLost(NetworkConnection* connection)
    {
        if (connection == nullptr || connection != s_ReadyServerConnection.Get() || !s_IsClientReady)
            return;
        s_IsClientReady = false;
        s_ReadyServerConnection = nullptr;
    }

    void ClientScene::ClearLocalPlayers()
    {
        // Empties the list in place. The slots grow again when a player is next requested or
        // attached.
        get_localPlayerSlots()->Clear();
    }

    // The result and the output differ on purpose: the record is handed out whenever the slot
    // holds one, but the answer is true only if its game object exists. A blank slot therefore
    // gives a record and false, while an id outside the slots gives null and false.
    bool ClientScene::TryGetLocalPlayer(int16_t playerControllerId, PlayerController*& player)
    {
        player = nullptr;
        ostrel::Ref<PlayerControllerList> slots = get_localPlayerSlots();
        if (playerControllerId < 0 || playerControllerId >= slots->get_Count())
        {
            if (LogFilter::get_WarningOn())
                NetLogLine("ClientScene.TryGetLocalPlayer: no slot %d", playerControllerId);
            return false;
        }
        PlayerController* slot = slots->get_Item(playerControllerId);
        if (slot == nullptr)
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("ClientScene.TryGetLocalPlayer: slot %d holds no record", playerControllerId);
            return false;
        }
        player = slot;
        return LudexEngine::Object::op_Implicit(slot->GameObject.Get());
    }

    // Builds a new record for the player and stores it both in the slot of its id and on the ready
    // connection, replacing the blank one left by RequestAddPlayer.
    void ClientScene::AttachLocalPlayer(NetworkIdentity* identity, int16_t playerControllerId)
    {
        if (LogFilter::get_DebugOn())
            NetLogWarning("ClientScene.AttachLocalPlayer: id %d", playerControllerId);
        ostrel::Ref<PlayerControllerList> slots = get_localPlayerSlots();
        if (playerControllerId >= slots->get_Count())
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("ClientScene.AttachLocalPlayer: id %d is past the slots; they grow", playerControllerId);
            // An attach can come without an earlier request, or after ClearLocalPlayers, so the
            // slots up to this id may be missing.
            while (playerControllerId >= slots->get_Count())
                slots->Add(ostrel::New<PlayerController>());
        }
        ostrel::Ref<PlayerController> player = ostrel::New<PlayerController>();
        player->PlayerControllerId = playerControllerId;
        player->Identity = identity;
        // A null or destroyed identity gives a record without a game object, which
        // TryGetLocalPlayer then reports as false.
        player->GameObject = LudexEngine::Object::op_Implicit(identity) ? identity->get_gameObject() : nullptr;
        // A negative id has no slot; the record still reaches the ready connection, which refuses it.
        if (playerControllerId >= 0)
            slots->set_Item(playerControllerId, player);
        if (s_ReadyServerConnection.Get() != nullptr && playerControllerId >= 0)
            s_ReadyServerConnection->SetPlayerController(player);
        else if (LogFilter::get_WarningOn())
            NetLogWarning("ClientScene.AttachLocalPlayer: no ready connection to record the player on");
    }

    // Rebuilds the table of scene objects that wait for a spawn. It starts from a new table, so
    // entries left from an earlier scene are gone, and a search that finds nothing leaves it empty
    // rather than null. TakeSceneObject later removes the entries one by one.
    void ClientScene::CollectSceneObjects()
    {
        s_DormantSceneObjects = ostrel::New<DormantSceneObjectTable>();
        ostrel::Ref<DormantSceneObjectTable> table = s_DormantSceneObjects;
        ostrel::Ref<ostrel::Array<ostrel::Ref<LudexEngine::Object>>> found = Resources::FindObjectsOfTypeAll(
            ostrel::TypeObjectOf<NetworkIdentity>());
        if (found.Get() == nullptr)
            return;
        for (int64_t i = 0; i < found->Length(); ++i)
        {
            NetworkIdentity* identity = ostrel::As<NetworkIdentity>((*found)[i].Get());
            if (!LudexEngine::Object::op_Implicit(identity))
                continue;
            GameObject* owner = identity->get_gameObject();
            const int32_t flags = int32_t(owner->get_hideFlags());
            // Keeps only inactive objects with a scene id: an active one is in use already, and
            // one without an id could not be matched to a spawn. The hide flags are compared as
            // whole values, so other combinations of flags do not exclude an object.
            if (owner->get_activeSelf() || flags == kUnsavedSceneHideFlags || flags == kDriverSceneHideFlags ||
                identity->get_SceneId().get_IsEmpty())
                continue;
            const NetworkSceneObjectId sceneId = identity->get_SceneId();
            int32_t index = 0;
            // Looks for an entry with the same scene id. A later object replaces an earlier one
            // with that id, which keeps ids unique in the table and lets TakeSceneObject stop at
            // its first match.
            while (index < table->get_Count() && table->get_Item(index).SceneId.m_Value != sceneId.m_Value)
                ++index;
            if (index < table->get_Count())
                table->set_Item(index, DormantSceneObject{sceneId, identity});
            else
                table->Add(DormantSceneObject{sceneId, identity});
            if (LogFilter::get_DebugOn())
                NetLogLine("ClientScene: scene object %u waits for its spawn", sceneId.m_Value);
        }
    }

    // Hands out the waiting object and removes its entry, so one object cannot be taken for two
    // spawns. Null means that nothing was collected yet, that the id is unknown or that the object
    // has been destroyed.
    NetworkIdentity* ClientScene::TakeSceneObject(NetworkSceneObjectId sceneId)
    {
        ostrel::Ref<DormantSceneObjectTable> table = s_DormantSceneObjects;
        if (table.Get() == nullptr)
            return nullptr;
        for (int32_t i = 0; i < table->get_Count(); ++i)
            if (table->get_Item(i).SceneId.m_Value == sceneId.m_Value)
            {
                // Read before RemoveAt, after which index i no longer refers to this entry.
                // Removing inside the loop does no harm because the method returns straight away.
                NetworkIdentity* identity = table->get_Item(i).Identity;
                table->RemoveAt(i);
                // One destroyed since it was collected (its scene unloaded, say) waits no more.
                return LudexEngine::Object::op_Implicit(identity) ? identity : nullptr;
            }
        return nullptr;
    }

    void ClientScene::SetClientObject(NetworkObjectId id, GameObject* gameObject)
    {
        get_clientObjects()->SetObject(id, gameObject, s_InitialSpawnDone, false);
    }

    GameObject* ClientScene::FindClientObject(NetworkObjectId id)
    {
        return get_clientObjects()->FindGameObject(id);
    }

    // A registered prefab's name comes first, then the description of a spawn handler, and
    // "unknown" if neither is registered, so the answer can go straight into a message.
    System::String* ClientScene::DescribeAssetId(NetworkAssetId assetId)
    {
        GameObject* prefab = nullptr;
        if (NetworkScene::TryGetPrefab(assetId, prefab))
            return prefab->get_name();
        SpawnHandler* handler = nullptr;
        if (NetworkScene::TryGetSpawnHandler(assetId, handler) && handler != nullptr)
            return ostrel::NewString(NetworkScene::DescribeHandler(handler).c_str());
        return ostrel::NewString("unknown");
    }

    // Returns the scene to its starting state: objects are shut down first, then the players,
    // pending ownerships and readiness are reset. The transport layer is shut down and initialised
    // again, so it ends up ready for a new connection rather than stopped.
    void ClientScene::Shutdown()
    {
        get_clientObjects()->Shutdown();
        s_LocalPlayerSlots = ostrel::New<PlayerControllerList>();
        s_PendingOwnerships = ostrel::New<PendingOwnershipList>();
        s_ReadyServerConnection = nullptr;
        // Null rather than an empty table: TakeSceneObject answers null until CollectSceneObjects
        // runs again.
        s_DormantSceneObjects = nullptr;
        s_IsClientReady = false;
        s_InitialSpawnDone = false;
        s_ReconnectOldConnectionId = -1;
        ITransportLayer* layer = NetworkManager::get_TransportLayer();
        layer->Shutdown();
        layer->Init();
    }
}

using namespace LudexEngine::Networking;

OSTREL_STRUCT(PendingOwnership)
{
    OSTREL_FIELDS(ObjectId, PlayerControllerId)
}
OSTREL_STRUCT(DormantSceneObject)
{
    OSTREL_FIELDS(SceneId, Identity)
}

// RequestAddPlayer has three overloads, so each is listed with its own signature, while the other
// methods are listed by name alone. A new overload needs a line of its own.
OSTREL_CLASS(ClientScene, System::Object, Sealed)
{
    OSTREL_FIELD(s_LocalPlayerSlots, Private)
    OSTREL_FIELD(s_ReadyServerConnection, Private)
    OSTREL_FIELD(s_IsClientReady, Private)
    OSTREL_FIELD(s_InitialSpawnDone, Private)
    OSTREL_FIELD(s_DormantSceneObjects, Private)
    OSTREL_FIELD(s_ClientObjects, Private)
    OSTREL_FIELD(s_ReconnectOldConnectionId, Private)
    OSTREL_FIELD(s_ReconnectPeerList, Private)
    OSTREL_FIELD(s_PendingOwnerships, Private)
    OSTREL_STATIC_OVERLOAD(RequestAddPlayer, bool(int16_t))
    OSTREL_STATIC_OVERLOAD(RequestAddPlayer, bool(NetworkConnection*, int16_t))
    OSTREL_STATIC_OVERLOAD(RequestAddPlayer, bool(NetworkConnection*, int16_t, MessageBase*))
    OSTREL_METHODS(get_localPlayerSlots, get_readyServerConnection, get_isClientReady, get_reconnectOldConnectionId,
        get_clientObjects, get_objectsById, get_prefabsByAssetId, get_dormantSceneObjects, get_pendingOwnerships)
    OSTREL_METHODS(RemoveLocalPlayer, BecomeReady, ClearReady, StartLocalClient, RestartLocalClient, SetReconnectTarget,
        IsReconnectPending, SendReconnectRequests, OnConnectionLost, ClearLocalPlayers, TryGetLocalPlayer,
        AttachLocalPlayer, CollectSceneObjects, TakeSceneObject, SetClientObject, FindClientObject, DestroyAllObjects,
        DescribeAssetId, RegisterClientHandlers, Shutdown)
    OSTREL_METHODS(HandleObjectSpawn, HandleSceneObjectSpawn, HandleSpawnFinished, HandleObjectDestroy, HandleOwner,
        HandleUpdateVars, HandleSyncList, HandleLocalObjectDestroy, HandleLocalObjectHide, HandleLocalObjectSpawn,
        HandleLocalSceneObjectSpawn, HandleClientAuthority, HandleRpc, HandleSyncEvent)
    OSTREL_METHODS(AddPrefab, AddPrefabWithAssetId, AddPrefabWithHandlers, RemovePrefabHandlers, AddSpawnHandlers,
        RemoveSpawnHandlers, ClearSpawnRegistry)
}
