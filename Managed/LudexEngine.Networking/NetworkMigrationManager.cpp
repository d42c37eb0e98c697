/*
 * Lets a networked game outlive its host. While the host runs, it sends its connections a peer
 * list, which HandlePeerList stores in m_KnownPeers together with this client's own connection id.
 * When the host is lost, the listed objects are deactivated and parked by old connection id, and a
 * new host is picked from the stored list. That peer turns its client into a server with
 * TakeOverAsHost, while others reconnect and claim parked objects through HandleReconnectPlayer.
 * ResetMigration clears the flags and the own id, so code that needs that id must run before it.
 */
#include "Managed/LudexEngine.Networking/NetworkMigrationManager.h"

#include <string>

#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkIdentity.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"
#include "Managed/LudexEngine.Networking/NetworkText.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // The address the host gives its own entry.
        constexpr const char* kHostEntryAddress = "localHost";

        // The member function is a template argument, so each handler gets its own delegate type
        // binding at compile time, and the manager passed in becomes the delegate's target.
        template<auto Handler>
        NetworkMessageHandler* MigrationHandler(NetworkMigrationManager* manager)
        {
            return ostrel::NewDelegate<NetworkMessageHandler, Handler>(manager);
        }

        // The coordinates are set by calling _ctor explicitly, because declaring a Rect alone does
        // not run it.
        Rect PanelRect(float x, float y, float width, float height)
        {
            Rect rect;
            rect._ctor(x, y, width, height);
            return rect;
        }

        System::String* PanelText(const std::string& text)
        {
            return ostrel::NewString(text.c_str());
        }
    }

    void NetworkMigrationManager::_ctor()
    {
        m_MigrationEnabled = true;
        m_MigrationGuiVisible = true;
        m_GuiOffsetX = 10;
        m_GuiOffsetY = 300;
        // -1 means that no peer list has named this client yet. HandleHostLostOnClient gives up
        // and OnGUI draws no client panel while it holds.
        m_PreviousConnectionId = -1;
        // Gives the field an object from the start; ChooseFromPanel later lets ChooseNewHost
        // replace it.
        m_ChosenHostInfo = ostrel::New<PeerInfoMessage>();
        m_PeerListBuffer = ostrel::New<PeerListMessage>();
        m_OrphanedPlayers = ostrel::New<OrphanedPlayerTable>();
    }

    // True tells the caller to stop. The operation name is used only for the error line, so that
    // the log shows which step was refused.
    bool NetworkMigrationManager::IsUnavailablePlatform(const char* operation)
    {
        if (NetworkEnvironment::Platform() != kUnavailablePlatform)
            return false;
        if (LogFilter::get_ErrorOn())
            NetLogError("%s: host migration is not available on this platform", operation);
        return true;
    }

    // Ends a migration round or prepares a reconnect. The peer list, the chosen address and the
    // parked players are kept, since later steps still read them.
    void NetworkMigrationManager::ResetMigration(int32_t reconnectId)
    {
        m_PreviousConnectionId = -1;
        m_AwaitingHostRole = false;
        m_AwaitingReconnect = false;
        m_LostHost = false;
        m_HostShutDown = false;
        // Callers pass -1 after taking over or disconnecting, 0 when the old host rejoins as a
        // client, and the previous connection id when a client moves to the new host. The id
        // arrives by value, so passing m_PreviousConnectionId still works although the field was
        // cleared above.
        ClientScene::SetReconnectTarget(reconnectId, m_KnownPeers);
        if (NetworkManager* manager = NetworkManager::get_Instance(); Object::op_Implicit(manager))
            manager->SetMigrationComponent(this);
    }

    // Has to run before the first peer list arrives, because it registers the handlers that store
    // the list and keep it current. A null client is accepted: it is stored, no handlers are
    // registered, and a later host loss is reported as an error.
    void NetworkMigrationManager::AttachClient(NetworkClient* client, Match::MatchInfo* match)
    {
        if (LogFilter::get_DeveloperOn())
            NetLogLine("NetworkMigrationManager: client attached");
        m_AttachedClient = client;
        m_AttachedMatch = match;
        if (client != nullptr)
        {
            client->RegisterHandlerIfAbsent(NetworkMessageType::NetworkInfo,
                MigrationHandler<&NetworkMigrationManager::HandlePeerList>(this));
            client->RegisterHandlerIfAbsent(NetworkMessageType::PeerClientAuthority,
                MigrationHandler<&NetworkMigrationManager::HandlePeerAuthority>(this));
        }
        // Set even without a client, since the callback serves the server side, where authority
        // changes are broadcast.
        NetworkIdentity::set_AuthorityChanged(
            ostrel::NewDelegate<AuthorityChangedCallback, &NetworkMigrationManager::BroadcastAuthorityChange>(this));
    }

    void NetworkMigrationManager::BroadcastAuthorityChange(NetworkConnection* connection, NetworkIdentity* identity,
        bool granted)
    {
        // Both are needed to fill the message, so a change that lacks either is not announced.
        if (connection == nullptr || identity == nullptr)
            return;
        // One message serves all recipients because nothing in it depends on who receives it,
        // unlike the peer list.
        ostrel::Ref<PeerAuthorityMessage> message = ostrel::New<PeerAuthorityMessage>();
        message->ConnectionId = connection->ConnectionId;
        message->ObjectId = identity->get_ObjectId();
        message->AuthorityState = granted;
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkMigrationManager: authority change of object %u", message->ObjectId.m_Value);
        ostrel::Ref<ConnectionSlotView> slots = NetworkServer::get_ConnectionSlots();
        // Slots can be empty, so the index runs over the whole view and null entries are skipped.
        // The connection whose authority changed is told as well.
        for (int32_t i = 0; i < slots->get_Count(); ++i)
            if (NetworkConnection* each = slots->get_Item(i); each != nullptr)
                each->Send(int16_t(NetworkMessageType::PeerClientAuthority), message);
    }

    // Builds the peer entry of one connection: its address and port, then its player objects, then
    // the other objects it owns. Slot 0 stands for the host itself.
    PeerInfoMessage* NetworkMigrationManager::DescribeConnection(int32_t slot, NetworkConnection* connection)
    {
        PeerInfoMessage* peer = ostrel::New<PeerInfoMessage>();
        peer->ConnectionId = connection->ConnectionId;
        if (slot == 0)
        {
            // The host's own in-process connection has no transport address.
            peer->Port = NetworkServer::get_BoundPort();
            peer->IsHost = true;
            peer->PeerAddress = ostrel::NewString(kHostEntryAddress);
        }
        else
        {
            ostrel::Ref<System::String> address;
            uint64_t network = 0;
            uint16_t node = 0;
            uint8_t error = 0;
            // Of what this call returns, the entry takes the address and the port. The address is
            // what the other peers use to reach this one if it becomes the host.
            NetworkManager::get_TransportLayer()->GetConnectionInfo(NetworkServer::get_TransportHostId(),
                connection->ConnectionId, address, peer->Port, network, node, error);
            peer->PeerAddress = address;
        }
        System::Collections::Generic::List<PeerInfoPlayer>* players =
            ostrel::New<System::Collections::Generic::List<PeerInfoPlayer>>();
        ostrel::Ref<PlayerControllerList> controllers = connection->get_PlayerControllers();
        for (int32_t i = 0; i < controllers->get_Count(); ++i)
        {
            PlayerController* controller = controllers->get_Item(i);
            // The implicit Object test also rejects an identity that has been destroyed, which a
            // plain null check would let through.
            if (controller == nullptr || !Object::op_Implicit(controller->Identity.Get()))
                continue;
            players->Add(PeerInfoPlayer{controller->Identity->get_ObjectId(), controller->PlayerControllerId});
        }
        ostrel::Ref<ObjectIdList> owned = connection->get_OwnedObjects();
        // The owned list may be null, which the loop condition treats as empty.
        for (int32_t i = 0; owned.Get() != nullptr && i < owned->get_Count(); ++i)
        {
            const NetworkObjectId id = owned->get_Item(i);
            NetworkIdentity* identity = nullptr;
            GameObject* object = NetworkServer::FindServerObject(id);
            // The order of the tests matters: identity is filled in by FindIdentityComponent and
            // is read only after that succeeds. The -1 test keeps a player object from being
            // listed twice. With player 0 on object 7 and owned objects 7 and 12, the result is
            // {7, 0} and {12, -1}.
            if (Object::op_Implicit(object) && NetworkServer::FindIdentityComponent(object, identity) &&
                identity->get_PlayerControllerId() == -1)
                players->Add(PeerInfoPlayer{id, -1});
        }
        // With nothing to list, Players stays null, the same state a receiver gets from a count of
        // 0.
        if (players->get_Count() > 0)
            peer->Players = players->ToArray();
        return peer;
    }

    // Works in two passes: the first describes all connections, the second sends. Sending inside
    // the first pass would give the early recipients an incomplete list.
    void NetworkMigrationManager::BroadcastPeerList()
    {
        if (!m_MigrationEnabled)
            return;
        ostrel::Ref<ConnectionSlotView> slots = NetworkServer::get_ConnectionSlots();
        System::Collections::Generic::List<ostrel::Ref<PeerInfoMessage>>* peers =
            ostrel::New<System::Collections::Generic::List<ostrel::Ref<PeerInfoMessage>>>();
        for (int32_t i = 0; i < slots->get_Count(); ++i)
            if (NetworkConnection* connection = slots->get_Item(i); connection != nullptr)
                peers->Add(DescribeConnection(i, connection));
        ostrel::Ref<PeerListMessage> message = ostrel::New<PeerListMessage>();
        message->PeerEntries = peers->ToArray();
        for (int32_t i = 0; i < slots->get_Count(); ++i)
        {
            NetworkConnection* connection = slots->get_Item(i);
            if (connection == nullptr)
                continue;
            // The only field that differs per recipient. The one message object is reused, so the
            // id must be set before each Send, and Send must have taken the contents when it
            // returns. Connections 0, 1 and 2 get equal entries with the ids 0, 1 and 2.
            message->OldServerConnectionId = connection->ConnectionId;
            connection->Send(int16_t(NetworkMessageType::NetworkInfo), message);
        }
    }

    // Replaces the stored peer list and own id with what the host sent, then marks this client's
    // entry. The marking has to precede the hook, so that overrides see IsYou.
    void NetworkMigrationManager::HandlePeerList(NetworkMessage* message)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkMigrationManager: peer list received");
        ostrel::Ref<PeerListMessage> buffer = m_PeerListBuffer;
        message->ReadMessage(buffer);
        // The field and the buffer now refer to the same array, so later edits by
        // HandlePeerAuthority show in both.
        m_KnownPeers = buffer->PeerEntries;
        m_PreviousConnectionId = buffer->OldServerConnectionId;
        for (int64_t i = 0; m_KnownPeers.Get() != nullptr && i < m_KnownPeers->Length(); ++i)
        {
            PeerInfoMessage* peer = (*m_KnownPeers)[i];
            if (LogFilter::get_DebugOn())
                NetLogLine("NetworkMigrationManager: peer connection %d (this client %d)", peer->ConnectionId,
                    m_PreviousConnectionId);
            if (peer->ConnectionId == m_PreviousConnectionId)
            {
                // ChooseNewHostImpl relies on this mark to tell whether the chosen peer is this
                // one. The search stops at the first match, since a connection id names one peer.
                peer->IsYou = true;
                break;
            }
        }
        OnPeerListUpdated(buffer.Get());
    }

    // Applies one authority change to the stored list. Players is an array of fixed length, so the
    // peer's pairs are copied into a list, edited there and stored back as a new array.
    void NetworkMigrationManager::HandlePeerAuthority(NetworkMessage* message)
    {
        ostrel::Ref<PeerAuthorityMessage> change = ostrel::New<PeerAuthorityMessage>();
        message->ReadMessage(change);
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkMigrationManager: peer authority of object %u", change->ObjectId.m_Value);
        // Without a peer list there is nothing to update, and the hook is not called either.
        if (m_KnownPeers.Get() == nullptr)
            return;
        for (int64_t i = 0; i < m_KnownPeers->Length(); ++i)
        {
            PeerInfoMessage* peer = (*m_KnownPeers)[i];
            if (peer->ConnectionId != change->ConnectionId)
                continue;
            System::Collections::Generic::List<PeerInfoPlayer>* players =
                ostrel::New<System::Collections::Generic::List<PeerInfoPlayer>>();
            int32_t found = -1;
            for (int64_t p = 0; peer->Players.Get() != nullptr && p < peer->Players->Length(); ++p)
            {
                // Remembers the first match only. The copy keeps the order, so the index in the
                // array is also the index in the new list, which RemoveAt below depends on.
                if (found == -1 && (*peer->Players)[p].ObjectId == change->ObjectId)
                    found = int32_t(p);
                players->Add((*peer->Players)[p]);
            }
            if (change->AuthorityState)
            {
                // Already listed, so nothing changes. This leaves the whole method, and the hook
                // is not called for such a repeat.
                if (found != -1)
                    return;
                // Authority over an object does not make it a player, hence the -1, as in
                // DescribeConnection.
                players->Add(PeerInfoPlayer{change->ObjectId, -1});
            }
            else if (found != -1)
                players->RemoveAt(found);
            peer->Players = players->ToArray();
        }
        // Also reached when no entry has the connection id. The object may not exist on this
        // client, so overrides have to expect null.
        OnPeerAuthorityUpdated(ClientScene::FindClientObject(change->ObjectId), change->ConnectionId,
            change->AuthorityState);
    }

    // Returns true only when migration can go on and OnHostLost left the choice at staying in the
    // scene; each failed precondition returns false.
    bool NetworkMigrationManager::HandleHostLostOnClient(NetworkConnection* connection)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkMigrationManager: the client lost its host");
        if (IsUnavailablePlatform("HandleHostLostOnClient"))
            return false;
        if (m_AttachedClient.Get() == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkMigrationManager: the host was lost but no client is attached");
            return false;
        }
        if (!m_MigrationEnabled)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkMigrationManager: the host was lost and migration is disabled");
            return false;
        }
        // Lets OnGUI show the client panel, provided that the own connection id is known.
        m_LostHost = true;
        // Parking needs only the stored list and runs before the hook, so an override of
        // OnHostLost finds the objects already inactive and recorded.
        ParkPlayerObjects();
        if (NetworkConnection* own = m_AttachedClient->get_Connection(); own != nullptr)
        {
            uint8_t ignored = 0;
            // Drops this side of the dead connection in the transport. The result byte is not used
            // because the host is gone either way.
            NetworkManager::get_TransportLayer()->Disconnect(m_AttachedClient->get_ClientHostId(), own->ConnectionId,
                ignored);
        }
        // No list has named this client, so it could not identify itself to a new host, and the
        // hook is not called.
        if (m_PreviousConnectionId == -1)
            return false;
        // The default when OnHostLost does not change its argument.
        int32_t choice = HostLossSceneChoice::StayInScene;
        OnHostLost(connection, choice);
        return choice == HostLossSceneChoice::StayInScene;
    }

    // Deactivates the listed objects that exist here and records each under its owner's old
    // connection id. Every client does this, because any of them may become the host that has to
    // hand the objects back.
    void NetworkMigrationManager::ParkPlayerObjects()
    {
        if (LogFilter::get_DeveloperOn())
            NetLogLine("NetworkMigrationManager: parking the peers' players");
        if (m_KnownPeers.Get() == nullptr)
            return;
        for (int64_t i = 0; i < m_KnownPeers->Length(); ++i)
        {
            ostrel::Ref<PeerInfoMessage> peer = (*m_KnownPeers)[i];
            for (int64_t p = 0; peer->Players.Get() != nullptr && p < peer->Players->Length(); ++p)
            {
                const PeerInfoPlayer pair = (*peer->Players)[p];
                if (LogFilter::get_DeveloperOn())
                    NetLogLine("NetworkMigrationManager: peer %s object %u player %d",
                        NetTextOf(peer->PeerAddress).c_str(), pair.ObjectId.m_Value, pair.PlayerControllerId);
                GameObject* object = ClientScene::FindClientObject(pair.ObjectId);
                if (!Object::op_Implicit(object))
                {
                    if (LogFilter::get_WarningOn())
                        NetLogWarning("NetworkMigrationManager: no object %u of connection %d to park",
                            pair.ObjectId.m_Value, peer->ConnectionId);
                    // One absent object does not stop the others from being parked.
                    continue;
                }
                // Being inactive is also the mark of an unclaimed object: HandleReconnectPlayer
                // refuses one that is active.
                object->SetActive(false);
                AddOrphanedPlayer(object, peer->ConnectionId, pair.ObjectId, pair.PlayerControllerId);
            }
        }
    }

    void NetworkMigrationManager::AddOrphanedPlayer(GameObject* object, int32_t oldConnectionId,
        NetworkObjectId objectId, int16_t playerControllerId)
    {
        OrphanedPlayerList* list = nullptr;
        // The first object of a connection creates its list. With the pairs {7, 0} and {12, -1} of
        // connection 2, the first call adds key 2 and the second extends the same list.
        if (!m_OrphanedPlayers->TryGetValue(oldConnectionId, list))
        {
            list = ostrel::New<OrphanedPlayerList>();
            m_OrphanedPlayers->set_Item(oldConnectionId, list);
        }
        list->Add(OrphanedPlayer{objectId, playerControllerId, object});
    }

    // Object id and player id must both match within the list of the old connection. Null means
    // either an unknown connection or no such record.
    GameObject* NetworkMigrationManager::FindOrphanedPlayer(int32_t oldConnectionId, NetworkObjectId objectId,
        int16_t playerControllerId)
    {
        OrphanedPlayerList* list = nullptr;
        if (!m_OrphanedPlayers->TryGetValue(oldConnectionId, list))
            return nullptr;
        for (int32_t i = 0; i < list->get_Count(); ++i)
        {
            const OrphanedPlayer& record = list->get_Item(i);
            // The recorded object may have been destroyed since it was parked, so the caller tests
            // it before use.
            if (record.ObjectId == objectId && record.PlayerControllerId == playerControllerId)
                return record.Object;
        }
        return nullptr;
    }

    // Forgets the records only; the objects themselves are neither activated nor destroyed.
    void NetworkMigrationManager::RemoveOrphanedPlayers(int32_t oldConnectionId)
    {
        m_OrphanedPlayers->Remove(oldConnectionId);
    }

    // The host's counterpart of HandleHostLostOnClient. It parks nothing and only decides whether
    // to offer the host panel.
    void NetworkMigrationManager::HandleHostShutdownOnHost()
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkMigrationManager: the host was halted");
        if (IsUnavailablePlatform("HandleHostShutdownOnHost"))
            return;
        // Runs before the list is checked, so overrides hear of the shutdown even when there is no
        // peer list.
        OnHostShutdown();
        if (m_KnownPeers.Get() == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkMigrationManager: the host was halted without a peer list");
            return;
        }
        // A list of one entry holds just the host, so there is nobody to hand over to. With two
        // entries the panel appears.
        if (m_KnownPeers->Length() != 1)
            m_HostShutDown = true;
    }

    // Picks the peer with the lowest connection id that is not the host. All peers hold the same
    // entries, so each reaches the same answer without exchanging messages. With ids 0, 2 and 5
    // the choice is 2: that peer gets isThisPeer true, and peer 5 gets false.
    bool NetworkMigrationManager::ChooseNewHostImpl(ostrel::Ref<PeerInfoMessage>& chosen, bool& isThisPeer)
    {
        isThisPeer = false;
        if (m_KnownPeers.Get() == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkMigrationManager: no peers to choose a new host from");
            chosen = nullptr;
            return false;
        }
        if (LogFilter::get_DeveloperOn())
            NetLogLine("NetworkMigrationManager: choosing a new host");
        ostrel::Ref<PeerInfoMessage> choice = ostrel::New<PeerInfoMessage>();
        // A placeholder id that must be greater than any real one, because candidates replace it
        // only when they compare lower.
        choice->ConnectionId = kNoCandidateId;
        choice->PeerAddress = ostrel::NewString("");
        choice->Port = 0;
        // Stays -1 when this peer's entry is skipped, as on the old host, or when none is marked.
        // No candidate has that id, so isThisPeer then ends up false.
        int32_t ownId = -1;
        for (int64_t i = 0; i < m_KnownPeers->Length(); ++i)
        {
            PeerInfoMessage* peer = (*m_KnownPeers)[i];
            if (peer->ConnectionId == 0 || peer->IsHost)
                continue;
            // Must stand before the comparison and apart from it, because the own id is needed
            // even when another peer wins.
            if (peer->IsYou)
                ownId = peer->ConnectionId;
            if (peer->ConnectionId < choice->ConnectionId)
                choice = peer;
        }
        chosen = choice;
        // Only the host was listed. The caller gets false, and chosen holds the placeholder
        // instead of a peer.
        if (choice->ConnectionId == kNoCandidateId)
            return false;
        isThisPeer = choice->ConnectionId == ownId;
        if (LogFilter::get_DeveloperOn())
            NetLogLine("NetworkMigrationManager: new host %s", NetTextOf(choice->PeerAddress).c_str());
        return true;
    }

    // Turns this client into the server. On failure it returns false before any state is reset, so
    // the client panel stays and the user can try again.
    bool NetworkMigrationManager::TakeOverAsHost(int32_t port)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkMigrationManager: taking over as host (match %s)",
                m_AttachedMatch.Get() != nullptr ? NetTextOf(m_AttachedMatch->ToString()).c_str() : "none");
        // Registered before the server takes over, so that a peer reconnecting at once already
        // finds a handler.
        NetworkServer::AddHandler(NetworkMessageType::ReconnectPlayer,
            MigrationHandler<&NetworkMigrationManager::HandleReconnectPlayer>(this));
        // Hands over the attached client, the match and the stored peer list, together with the id
        // this peer had on the old host.
        NetworkClient* client = NetworkServer::PromoteToHost(m_AttachedClient, port, m_AttachedMatch,
            m_PreviousConnectionId, m_KnownPeers);
        if (client == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkMigrationManager: this peer could not become the host");
            return false;
        }
        if (NetworkManager* manager = NetworkManager::get_Instance(); Object::op_Implicit(manager))
        {
            manager->RegisterServerHandlers();
            manager->AttachExternalClient(client);
        }
        else
            NetLogWarning("NetworkMigrationManager: no NetworkManager to run the new host");
        // The client returned by PromoteToHost needs this handler itself, so that the new host
        // also stores the lists it sends.
        client->RegisterHandlerIfAbsent(NetworkMessageType::NetworkInfo,
            MigrationHandler<&NetworkMigrationManager::HandlePeerList>(this));
        // The peer's own parked records are dropped here because it does not send itself a
        // reconnect request. This must come before ResetMigration, which sets the id to -1.
        RemoveOrphanedPlayers(m_PreviousConnectionId);
        ResetMigration(-1);
        // Sent last, so that peers store the new host's connection ids and a further loss of host
        // can be handled the same way.
        BroadcastPeerList();
        return true;
    }

    // Matches a returning peer with its parked object and passes the pair to a hook. It activates
    // and spawns nothing itself; RestorePlayerForConnection and RestoreObjectForConnection do
    // that.
    void NetworkMigrationManager::HandleReconnectPlayer(NetworkMessage* message)
    {
        ostrel::Ref<ReconnectMessage> request = ostrel::New<ReconnectMessage>();
        message->ReadMessage(request);
        if (LogFilter::get_DeveloperOn())
            NetLogLine("NetworkMigrationManager: reconnect of connection %d player %d object %u",
                request->OldConnectionId, request->PlayerControllerId, request->ObjectId.m_Value);
        ostrel::Ref<GameObject> parked = FindOrphanedPlayer(request->OldConnectionId, request->ObjectId,
            request->PlayerControllerId);
        if (!Object::op_Implicit(parked.Get()))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkMigrationManager: no parked object for connection %d player %d object %u",
                    request->OldConnectionId, request->PlayerControllerId, request->ObjectId.m_Value);
            return;
        }
        // An active object has been claimed already, since restoring activates it, so a repeated
        // request ends here.
        if (parked->get_activeSelf())
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkMigrationManager: the object of connection %d is active already",
                    request->OldConnectionId);
            return;
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkMigrationManager: reconnecting %s", NetTextOf(parked->get_name()).c_str());
        NetworkReader* extra = request->MessageSize != 0
            ? ostrel::New<NetworkReader>(request->MessageData.Get())
            : nullptr;
        NetworkConnection* connection = message->Connection;
        // The -1 test comes first, so extra data reaches only player requests. Player 0 with 12
        // bytes goes to the hook with data, player 0 with none to the plain one, and -1 to the
        // object hook.
        if (request->PlayerControllerId == -1)
            OnObjectReconnecting(connection, parked, request->OldConnectionId);
        else if (extra != nullptr)
            OnPlayerReconnectingWithData(connection, parked, request->OldConnectionId, request->PlayerControllerId,
                extra);
        else
            OnPlayerReconnecting(connection, parked, request->OldConnectionId, request->PlayerControllerId);
    }

    // Brings a parked player back under its new connection. It needs an active server and records
    // filed under the old connection id; these records stay in the table afterwards.
    bool NetworkMigrationManager::RestorePlayerForConnection(NetworkConnection* connection, GameObject* parked,
        int32_t oldConnectionId, int16_t playerControllerId)
    {
        if (!NetworkServer::get_IsActive())
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkMigrationManager: a player is restored only on an active server");
            return false;
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkMigrationManager: restoring the player of connection %d on connection %d",
                oldConnectionId, connection != nullptr ? connection->ConnectionId : -1);
        if (!m_OrphanedPlayers->ContainsKey(oldConnectionId))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkMigrationManager: no parked players of connection %d", oldConnectionId);
            return false;
        }
        // Activation comes first, then the spawn, then AddPlayer, so the server takes on an object
        // that is already live and networked.
        parked->SetActive(true);
        NetworkServer::SpawnOnNetwork(parked);
        if (!NetworkServer::AddPlayer(connection, parked, playerControllerId))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkMigrationManager: the server refused the player of connection %d", oldConnectionId);
            return false;
        }
        // The restored player is on a new connection, so the peers' lists are out of date until
        // this is sent.
        if (NetworkServer::get_LocalClientRunning())
            BroadcastPeerList();
        return true;
    }

    // The counterpart for objects that are not players: it spawns the object with the connection
    // as owner instead of adding a player, and it sends no peer list.
    bool NetworkMigrationManager::RestoreObjectForConnection(NetworkConnection* connection, GameObject* parked,
        int32_t oldConnectionId)
    {
        if (!NetworkServer::get_IsActive())
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkMigrationManager: an object is restored only on an active server");
            return false;
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkMigrationManager: restoring an object of connection %d", oldConnectionId);
        if (!m_OrphanedPlayers->ContainsKey(oldConnectionId))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkMigrationManager: no parked objects of connection %d", oldConnectionId);
            return false;
        }
        parked->SetActive(true);
        NetworkIdentity* identity = nullptr;
        // Clears the id given under the old host before the new spawn. An object without an
        // identity component skips this step and is left to SpawnOwnedBy to accept or refuse.
        if (NetworkServer::FindIdentityComponent(parked, identity))
            identity->SetObjectId(NetworkObjectId::get_Zero());
        if (!NetworkServer::SpawnOwnedBy(parked, connection))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkMigrationManager: the server refused the object of connection %d", oldConnectionId);
            return false;
        }
        return true;
    }

    void NetworkMigrationManager::OnPeerListUpdatedImpl(PeerListMessage* peers)
    {
        if (LogFilter::get_DeveloperOn())
            NetLogLine("NetworkMigrationManager: %d peers",
                peers->PeerEntries.Get() != nullptr ? int32_t(peers->PeerEntries->Length()) : 0);
    }

    void NetworkMigrationManager::OnPeerAuthorityUpdatedImpl(GameObject* object, int32_t connectionId, bool granted)
    {
        // The temporary string behind c_str lives until the whole log call has ended, so the
        // pointer stays valid while the line is written.
        if (LogFilter::get_DeveloperOn())
            NetLogLine("NetworkMigrationManager: authority of %s for connection %d %s",
                Object::op_Implicit(object) ? NetTextOf(object->get_name()).c_str() : "none", connectionId,
                granted ? "granted" : "taken");
    }

    // ---- Panels ----

    void NetworkMigrationManager::OnGUI()
    {
        if (!m_MigrationGuiVisible)
            return;
        // The host panel takes precedence. ResetMigration clears both flags, which is how the
        // panels disappear once a choice has been carried out.
        if (m_HostShutDown)
            DrawHostPanel();
        else if (m_LostHost && m_PreviousConnectionId != -1)
            DrawClientPanel();
    }

    // Turns a picked host into the next panel stage. The old host or a client that was not picked
    // goes on to reconnect, and a client that was picked goes on to host. When no host can be
    // picked, no flag changes and the pick button remains.
    void NetworkMigrationManager::ChooseFromPanel(bool fromHost)
    {
        bool isThisPeer = false;
        if (!ChooseNewHost(m_ChosenHostInfo, isThisPeer))
            return;
        m_ChosenHostAddress = m_ChosenHostInfo->PeerAddress;
        // The default choice skips the old host, but ChooseNewHost can be overridden, so the
        // result is checked here.
        if (fromHost && isThisPeer)
            NetLogWarning("NetworkMigrationManager: the old host cannot become the new host");
        else if (fromHost || !isThisPeer)
            m_AwaitingReconnect = true;
        else
            m_AwaitingHostRole = true;
    }

    // Draws the button and, on the click, leaves the session for good. Each stage passes its own y
    // so that the button sits below its other controls.
    void NetworkMigrationManager::DrawStopButton(float y)
    {
        using IMGUIModule::GUI;
        if (!GUI::Button(PanelRect(float(m_GuiOffsetX), y, 200, 20), PanelText("Disconnect")))
            return;
        if (NetworkManager* manager = NetworkManager::get_Instance(); Object::op_Implicit(manager))
        {
            // The component is detached from the manager while HaltHost runs; ResetMigration below
            // attaches it again.
            manager->SetMigrationComponent(nullptr);
            manager->HaltHost();
        }
        else
            NetLogWarning("NetworkMigrationManager: no NetworkManager to stop");
        ResetMigration(-1);
    }

    // Has two stages: pick a new host, then rejoin as a client. m_AwaitingReconnect selects the
    // second.
    void NetworkMigrationManager::DrawHostPanel()
    {
        using IMGUIModule::GUI;
        const float x = float(m_GuiOffsetX);
        const float y = float(m_GuiOffsetY);
        GUI::Label(PanelRect(x, y, 200, 40),
            PanelText("Host Was Shutdown ID(" + std::to_string(m_PreviousConnectionId) + ")"));
        if (NetworkEnvironment::Platform() == kUnavailablePlatform)
        {
            GUI::Label(PanelRect(x, y + 25, 200, 40), PanelText("Host Migration not supported on this platform"));
            return;
        }
        if (m_AwaitingReconnect)
        {
            if (GUI::Button(PanelRect(x, y + 25, 200, 20), PanelText("Reconnect as Client")))
            {
                // 0 is the id that marks the host in the peer list, so the old host rejoins under
                // it. The reset also clears m_HostShutDown, so this panel is not drawn again.
                ResetMigration(0);
                if (NetworkManager* manager = NetworkManager::get_Instance(); Object::op_Implicit(manager))
                {
                    manager->set_ServerAddress(
                        GUI::TextField(PanelRect(x + 100, y + 25, 95, 20), manager->get_ServerAddress()));
                    manager->LaunchClient();
                }
                else
                    NetLogWarning("NetworkMigrationManager: no NetworkManager to reconnect with");
            }
        }
        else if (GUI::Button(PanelRect(x, y + 25, 200, 20), PanelText("Pick New Host")))
            ChooseFromPanel(true);
        DrawStopButton(y + 50);
    }

    // Starts with the pick button; afterwards m_AwaitingHostRole or m_AwaitingReconnect decides
    // which stage is drawn. With the default offset of 300, a later stage has its title at 300,
    // its message at 325, its action at 350 and the disconnect button at 375.
    void NetworkMigrationManager::DrawClientPanel()
    {
        using IMGUIModule::GUI;
        const float x = float(m_GuiOffsetX);
        const float y = float(m_GuiOffsetY);
        GUI::Label(PanelRect(x, y, 200, 40),
            PanelText("Lost Connection To Host ID(" + std::to_string(m_PreviousConnectionId) + ")"));
        if (NetworkEnvironment::Platform() == kUnavailablePlatform)
        {
            GUI::Label(PanelRect(x, y + 25, 200, 40), PanelText("Host Migration not supported on this platform"));
            return;
        }
        NetworkManager* manager = NetworkManager::get_Instance();
        // Tested once, because both later stages need the manager and must still draw their
        // controls without it.
        const bool haveManager = Object::op_Implicit(manager);
        if (m_AwaitingHostRole)
        {
            GUI::Label(PanelRect(x, y + 25, 200, 40), PanelText("You are the new host"));
            if (GUI::Button(PanelRect(x, y + 50, 200, 20), PanelText("Start As Host")))
            {
                // The new host listens on the port set in the manager, not on the one in its peer
                // entry.
                if (haveManager)
                    TakeOverAsHost(manager->get_ServerPort());
                else
                    NetLogWarning("NetworkMigrationManager: no NetworkManager to host with");
            }
            return DrawStopButton(y + 75);
        }
        if (m_AwaitingReconnect)
        {
            GUI::Label(PanelRect(x, y + 25, 200, 40), PanelText("New Host is " + NetTextOf(m_ChosenHostAddress)));
            if (GUI::Button(PanelRect(x, y + 50, 200, 20), PanelText("Reconnect To New Host")))
            {
                // Comes before the connection attempt, so that ClientScene already knows the old
                // id when the new host answers. The chosen address is not cleared by the reset and
                // is still valid below.
                ResetMigration(m_PreviousConnectionId);
                if (haveManager)
                {
                    manager->set_ServerAddress(m_ChosenHostAddress);
                    // Reconnects the manager's existing client instead of starting a new one, so
                    // without a client only a warning results.
                    if (NetworkClient* client = manager->get_Client())
                        client->ReconnectToNewHost(m_ChosenHostAddress, manager->get_ServerPort());
                    else
                        NetLogWarning("NetworkMigrationManager: the NetworkManager has no client to reconnect");
                }
                else
                    NetLogWarning("NetworkMigrationManager: no NetworkManager to reconnect with");
            }
            return DrawStopButton(y + 75);
        }
        if (GUI::Button(PanelRect(x, y + 25, 200, 20), PanelText("Pick New Host")))
            ChooseFromPanel(false);
        DrawStopButton(y + 50);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::Networking::NetworkMigrationManager, LudexEngine::MonoBehaviour)
{
    // The four fields with SerializeField are settings, and _ctor gives their defaults. The
    // remaining fields are the state of a running migration.
    OSTREL_FIELD(m_MigrationEnabled, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MigrationGuiVisible, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_GuiOffsetX, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_GuiOffsetY, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_AttachedClient, Private)
    OSTREL_FIELD(m_AttachedMatch, Private)
    OSTREL_FIELD(m_AwaitingHostRole, Private)
    OSTREL_FIELD(m_AwaitingReconnect, Private)
    OSTREL_FIELD(m_LostHost, Private)
    OSTREL_FIELD(m_HostShutDown, Private)
    OSTREL_FIELD(m_PreviousConnectionId, Private)
    OSTREL_FIELD(m_ChosenHostAddress, Private)
    OSTREL_FIELD(m_ChosenHostInfo, Private)
    OSTREL_FIELD(m_PeerListBuffer, Private)
    OSTREL_FIELD(m_KnownPeers, Private)
    OSTREL_FIELD(m_OrphanedPlayers, Private)
    OSTREL_CTOR()
    OSTREL_VIRTUALS(OnHostLost, OnHostShutdown, OnPlayerReconnecting, OnPlayerReconnectingWithData,
        OnObjectReconnecting, OnPeerListUpdated, OnPeerAuthorityUpdated, ChooseNewHost)
    OSTREL_METHODS(get_MigrationEnabled, set_MigrationEnabled, get_MigrationGuiVisible, set_MigrationGuiVisible,
        get_GuiOffsetX, set_GuiOffsetX, get_GuiOffsetY, set_GuiOffsetY, get_AttachedClient, get_AttachedMatch,
        get_AwaitingHostRole, set_AwaitingHostRole, get_AwaitingReconnect, set_AwaitingReconnect, get_LostHost,
        get_HostShutDown, get_PreviousConnectionId, get_ChosenHostAddress, set_ChosenHostAddress,
        get_ChosenHostInfo, get_PeerListBuffer, get_KnownPeers, get_OrphanedPlayers)
    OSTREL_METHODS(Start, OnGUI, ResetMigration, AttachClient, BroadcastAuthorityChange, BroadcastPeerList,
        HandlePeerList, HandlePeerAuthority, HandleHostLostOnClient, ParkPlayerObjects, HandleHostShutdownOnHost,
        TakeOverAsHost, HandleReconnectPlayer, RestorePlayerForConnection, RestoreObjectForConnection,
        AddOrphanedPlayer, FindOrphanedPlayer, RemoveOrphanedPlayers, DrawHostPanel, DrawClientPanel)
}

// clang-format on

OSTREL_CLASS(LudexEngine::Networking::HostLossSceneChoice, System::Object, Sealed)
{}

using LudexEngine::Networking::OrphanedPlayer;

// The order ObjectId, PlayerControllerId, Object is also the order in which AddOrphanedPlayer
// fills the record.
OSTREL_STRUCT(OrphanedPlayer)
{
    OSTREL_FIELDS(ObjectId, PlayerControllerId, Object)
}
