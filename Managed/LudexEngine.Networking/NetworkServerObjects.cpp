// The server's objects: spawning and destruction, readiness, players, commands, and objects spawned
// under a client's authority.
#include <string>

#include "Managed/LudexEngine.CoreModule/Scenes.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/LocalClient.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // Hide flag values of objects that are never spawned from a scene.
        constexpr int32_t kDontSaveFlag = 8;
        constexpr int32_t kDriverFlags = 61;

        std::string ObjectName(GameObject* gameObject)
        {
            return LudexEngine::Object::op_Implicit(gameObject) ? NetTextOf(gameObject->get_name()) : "null";
        }

        // The payload of a spawn message: the object's whole state, none when it is empty.
        ByteArray* SpawnPayload(NetworkIdentity* identity)
        {
            // The state is written in full, not as changes, because the receiver may have no
            // earlier state of the object to apply changes to.
            ostrel::Ref<NetworkWriter> writer = ostrel::New<NetworkWriter>();
            identity->SerializeAllState(writer);
            if (writer->m_Buffer->m_Pos == 0)
                return nullptr;
            return writer->ToArray();
        }

        // An object without a transform stands at the origin.
        void PlacementOf(GameObject* gameObject, Vector3& position, Quaternion& rotation)
        {
            // The defaults are written first, so both outputs are set even on the early return.
            // The rotation 0, 0, 0, 1 is the identity quaternion.
            position = Vector3{0, 0, 0};
            rotation = Quaternion{0, 0, 0, 1};
            Transform* transform = gameObject->get_transform();
            if (!LudexEngine::Object::op_Implicit(transform))
                return;
            position = transform->get_position();
            rotation = transform->get_rotation();
        }
    }

    // Looks in the server's scene, not in the client scene's table, which on a host is kept
    // separately. Callers test the result, since an id may no longer have an object.
    GameObject* NetworkServer::FindServerObject(NetworkObjectId id)
    {
        return get_Current()->m_ServerScene->FindGameObject(id);
    }

    void NetworkServer::RecordServerObject(NetworkObjectId id, GameObject* gameObject)
    {
        if (LogFilter::get_DeveloperOn())
            NetLogLine("SetLocalObjectOnServer %u %s", id.m_Value, ObjectName(gameObject).c_str());
        get_Current()->m_ServerScene->SetObject(id, gameObject, false, true);
    }

    // On false the output is null, even when the component was found but fails the engine's object
    // test, so a caller cannot go on with a dead identity. The failure is logged here, and several
    // callers add a message of their own with the object's name.
    bool NetworkServer::FindIdentityComponent(GameObject* gameObject, NetworkIdentity*& identity)
    {
        identity = LudexEngine::Object::op_Implicit(gameObject) ? gameObject->GetComponent<NetworkIdentity>() : nullptr;
        if (LudexEngine::Object::op_Implicit(identity))
            return true;
        identity = nullptr;
        if (LogFilter::get_ErrorOn())
            NetLogError("Networking failure. GameObject doesn't have NetworkIdentity.");
        return false;
    }

    void NetworkServer::SpawnOnNetwork(GameObject* gameObject)
    {
        if (CanSpawn(gameObject))
            SpawnCore(gameObject);
    }

    void NetworkServer::SpawnOnNetwork(GameObject* gameObject, NetworkAssetId assetId)
    {
        if (!CanSpawn(gameObject))
            return;
        // The asset id is set before spawning because SendSpawn reads it from the identity. An
        // object without an identity is let through here, and SpawnCore reports it.
        if (LudexEngine::Object::op_Implicit(gameObject))
        {
            NetworkIdentity* identity = gameObject->GetComponent<NetworkIdentity>();
            if (LudexEngine::Object::op_Implicit(identity))
                identity->AssignAssetId(assetId);
        }
        SpawnCore(gameObject);
    }

    // Needs an active server and an object with an identity; otherwise it logs and returns. Since
    // nothing is returned, a caller that must know the outcome looks at the identity afterwards,
    // as SpawnOwnedBy does.
    void NetworkServer::SpawnCore(GameObject* gameObject)
    {
        if (!s_Active)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("SpawnObject for %s, NetworkServer is not active. Cannot spawn objects without an active "
                            "server.",
                    ObjectName(gameObject).c_str());
            return;
        }
        NetworkIdentity* found = nullptr;
        if (!FindIdentityComponent(gameObject, found))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("SpawnObject %s has no NetworkIdentity. Please add a NetworkIdentity to %s",
                    ObjectName(gameObject).c_str(), ObjectName(gameObject).c_str());
            return;
        }
        ostrel::Ref<NetworkIdentity> identity = found;
        // Reset comes first, because the object may have been on the network before:
        // DestroyNetworked flags its identity for reset. The object id is read only after
        // StartOnServer, as an id of 0 stands for an object not yet started.
        identity->ResetState();
        identity->StartOnServer(false);
        if (LogFilter::get_DebugOn())
            NetLogLine("SpawnObject instance ID %u asset ID %s", identity->get_ObjectId().m_Value,
                NetTextOf(identity->get_AssetId().ToString()).c_str());
        // Nothing is sent directly from this method; who gets to see the object is left to the
        // observer rebuild, which needs the object started on the server.
        identity->RebuildObservers(true);
    }

    // The connection must not be null here, although SendSpawn accepts null. One that is not ready
    // gets nothing now; when it becomes ready, SendReadySpawns goes through the server's objects
    // for it.
    void NetworkServer::RevealTo(NetworkIdentity* identity, NetworkConnection* connection)
    {
        if (connection->IsReady)
            SendSpawn(identity, connection);
    }

    void NetworkServer::ConcealFrom(NetworkIdentity* identity, NetworkConnection* connection)
    {
        // Hiding reuses the destroy message's layout, just an object id, and the message type
        // tells the two apart. The object stays spawned on the server, and readiness is not
        // tested.
        ostrel::Ref<ObjectDestroyMessage> message = ostrel::New<ObjectDestroyMessage>();
        message->ObjectId = identity->get_ObjectId();
        ostrel::Ref<NetworkConnection>(connection)->Send(int16_t(NetworkMessageType::ObjectHide), message);
    }

    // With a connection, the message goes to that one alone and readiness is the caller's concern.
    // With null, it goes to every ready observer of the object. Server-only objects stop at the
    // first test, so neither route announces them.
    void NetworkServer::SendSpawn(NetworkIdentity* identity, NetworkConnection* connection)
    {
        if (identity->get_ServerOnly())
            return;
        ostrel::Ref<GameObject> owner = identity->get_gameObject();
        Vector3 position{};
        Quaternion rotation{};
        PlacementOf(owner, position, rotation);
        ostrel::Ref<MessageBase> message;
        int16_t messageType = 0;
        // Scene id 0 marks an object that was not placed in a scene, so the client is given an
        // asset id to make it from. With scene id 7, say, the other branch sends 7 instead, naming
        // an object of the scene.
        if (identity->get_SceneId().m_Value == 0)
        {
            ObjectSpawnMessage* spawn = ostrel::New<ObjectSpawnMessage>();
            spawn->ObjectId = identity->get_ObjectId();
            spawn->AssetId = identity->get_AssetId();
            spawn->Position = position;
            spawn->Rotation = rotation;
            spawn->Payload = SpawnPayload(identity);
            message = spawn;
            messageType = NetworkMessageType::ObjectSpawn;
        }
        else
        {
            // This message carries the position but no rotation, and the scene id in place of the
            // asset id.
            ObjectSpawnSceneMessage* spawn = ostrel::New<ObjectSpawnSceneMessage>();
            spawn->ObjectId = identity->get_ObjectId();
            spawn->SceneId = identity->get_SceneId();
            spawn->Position = position;
            spawn->Payload = SpawnPayload(identity);
            message = spawn;
            messageType = NetworkMessageType::ObjectSpawnScene;
        }
        if (connection != nullptr)
            ostrel::Ref<NetworkConnection>(connection)->Send(messageType, message);
        else
            SendToReadyObservers(owner, messageType, message);
    }

    // Works in two passes over one search result: the first resets and activates all eligible
    // objects, the second spawns them. It returns true on each path, also when the server is
    // inactive or nothing was found, so the result does not tell whether anything was spawned.
    bool NetworkServer::SpawnSceneObjects()
    {
        if (!s_Active)
            return true;
        ostrel::Ref<ostrel::Array<ostrel::Ref<LudexEngine::Object>>> found = Resources::FindObjectsOfTypeAll(
            ostrel::TypeObjectOf<NetworkIdentity>());
        if (found.Get() == nullptr)
            return true;
        for (int64_t i = 0; i < found->Length(); ++i)
        {
            NetworkIdentity* identity = ostrel::As<NetworkIdentity>((*found)[i].Get());
            if (identity == nullptr || !IsSpawnableSceneObject(identity))
                continue;
            ostrel::Ref<GameObject> owner = identity->get_gameObject();
            if (LogFilter::get_DebugOn())
                NetLogLine("SpawnObjects sceneId:%u name:%s", identity->get_SceneId().m_Value,
                    ObjectName(owner).c_str());
            identity->ResetState();
            owner->SetActive(true);
        }
        // Spawning waits for a pass of its own so that an object starting on the server finds the
        // other scene objects already active. Eligibility is tested again, because activating
        // objects may have changed it.
        for (int64_t i = 0; i < found->Length(); ++i)
        {
            NetworkIdentity* identity = ostrel::As<NetworkIdentity>((*found)[i].Get());
            if (identity == nullptr || !IsSpawnableSceneObject(identity))
                continue;
            ostrel::Ref<GameObject> owner = identity->get_gameObject();
            SpawnOnNetwork(owner);
            // Scene objects stay under the server's authority, even with local-player authority.
            identity->SetAuthority(true);
        }
        return true;
    }

    bool NetworkServer::IsSpawnableSceneObject(NetworkIdentity* identity)
    {
        ostrel::Ref<GameObject> owner = identity->get_gameObject();
        // The flags are compared as whole values, not bit by bit: exactly 8 or exactly 61 rules an
        // object out, while any other combination goes on to the scene id test.
        const int32_t flags = int32_t(owner->get_hideFlags());
        if (flags == kDontSaveFlag || flags == kDriverFlags)
            return false;
        return identity->get_SceneId().m_Value != 0;
    }

    // Reached from the client's ready message and from AddPlayerCore. Whichever comes second
    // returns at the first test, so the objects are not announced twice. The connection must not
    // be null.
    void NetworkServer::MarkReady(NetworkConnection* connection)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("SetClientReadyInternal for conn:%d", connection->ConnectionId);
        if (connection->IsReady)
        {
            if (LogFilter::get_DebugOn())
                NetLogLine("SetClientReady conn %d already ready", connection->ConnectionId);
            return;
        }
        // Being ready without a player is allowed; this is only a notice. AddPlayerCore registers
        // the player controller before it calls here and so does not cause it.
        if (connection->get_PlayerControllers()->get_Count() == 0 && LogFilter::get_DebugOn())
            NetLogWarning("Ready with no player object");
        // The flag goes up before any observer is added, because RevealTo sends nothing to a
        // connection that is not ready.
        connection->IsReady = true;
        if (ostrel::As<LocalConnectionToClient>(connection) != nullptr)
        {
            StartLocalObservers(connection);
            return;
        }
        SendReadySpawns(connection);
    }

    void NetworkServer::StartLocalObservers(NetworkConnection* connection)
    {
        // No spawn-finished markers: the in-process client sees the server's own objects.
        if (LogFilter::get_DeveloperOn())
            NetLogLine("NetworkServer: the local client is ready");
        ostrel::Ref<SpawnedObjectTable> objects = get_ServerObjects();
        for (int32_t i = 0; i < objects->get_Count(); ++i)
        {
            ostrel::Ref<NetworkIdentity> identity = objects->get_Item(i).Identity;
            if (!LudexEngine::Object::op_Implicit(identity.Get()) ||
                !LudexEngine::Object::op_Implicit(identity->get_gameObject()))
                continue;
            // Observing and starting are separate. An object that refuses this observer is still
            // started on the client below, because host and client share one process and one set
            // of objects.
            if (identity->AllowsObserver(connection))
                identity->AddObserver(connection);
            // StartLocalClientObjects may have started the object already; this test keeps it from
            // being started again.
            if (!identity->get_IsClient())
            {
                if (LogFilter::get_DeveloperOn())
                    NetLogLine("NetworkServer: an object starts on the local client");
                identity->StartOnClient();
            }
        }
    }

    // Puts the objects between two marker messages, so the client can tell when the first batch
    // begins and ends. With three observable objects it gets state 0, then what the three observer
    // additions send, then state 1.
    void NetworkServer::SendReadySpawns(NetworkConnection* connection)
    {
        ostrel::Ref<SpawnedObjectTable> objects = get_ServerObjects();
        if (LogFilter::get_DebugOn())
            NetLogLine("Spawning %d objects for conn %d", objects->get_Count(), connection->ConnectionId);
        ostrel::Ref<ObjectSpawnFinishedMessage> marker = ostrel::New<ObjectSpawnFinishedMessage>();
        marker->State = 0;
        connection->Send(int16_t(NetworkMessageType::SpawnFinished), marker);
        for (int32_t i = 0; i < objects->get_Count(); ++i)
        {
            ostrel::Ref<NetworkIdentity> identity = objects->get_Item(i).Identity;
            // A dead entry is skipped, not removed, so the table is not changed in the middle of
            // the walk.
            if (!LudexEngine::Object::op_Implicit(identity.Get()))
            {
                if (LogFilter::get_WarningOn())
                    NetLogWarning("Invalid object found in server local object list (null NetworkIdentity).");
                continue;
            }
            ostrel::Ref<GameObject> owner = identity->get_gameObject();
            // An object switched off itself is left out; an inactive parent does not count, since
            // only the object's own flag is read.
            if (!LudexEngine::Object::op_Implicit(owner.Get()) || !owner->get_activeSelf())
                continue;
            if (LogFilter::get_DebugOn())
                NetLogLine("Sending spawn message for current server objects name='%s' netId=%u",
                    ObjectName(owner).c_str(), identity->get_ObjectId().m_Value);
            // SendSpawn is not called here: the connection is made an observer, and only if the
            // object allows it.
            if (identity->AllowsObserver(connection))
                identity->AddObserver(connection);
        }
        // The same marker object serves twice, so its state may be changed only after the first
        // Send has returned.
        marker->State = 1;
        connection->Send(int16_t(NetworkMessageType::SpawnFinished), marker);
    }

    void NetworkServer::HandleReadyMessage(NetworkMessage* message)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("Default handler for ready message from %s", NetTextOf(message->Connection->ToString()).c_str());
        MarkReady(message->Connection);
    }

    // A connection that is already not ready is left alone, so the client is not told twice. To
    // receive objects again it has to pass through MarkReady, which starts over with the whole
    // batch.
    void NetworkServer::MarkNotReady(NetworkConnection* connection)
    {
        if (!connection->IsReady)
            return;
        if (LogFilter::get_DebugOn())
            NetLogLine("PlayerNotReady %s", NetTextOf(connection->ToString()).c_str());
        // The flag is lowered before the observers are removed, so a RevealTo made during the
        // removal sends nothing.
        connection->IsReady = false;
        connection->RemoveObservers();
        ostrel::Ref<NotReadyMessage> message = ostrel::New<NotReadyMessage>();
        // Sent straight on the connection, since the ready-only send methods would now pass it by.
        connection->Send(int16_t(NetworkMessageType::NotReady), message);
    }

    void NetworkServer::MarkAllNotReady()
    {
        ostrel::Ref<ConnectionSlotView> slots = get_ConnectionSlots();
        for (int32_t i = 0; i < slots->get_Count(); ++i)
        {
            // A slot can be empty, for instance after ReleaseConnection.
            ostrel::Ref<NetworkConnection> connection = slots->get_Item(i);
            if (connection.Get() != nullptr)
                MarkNotReady(connection);
        }
    }

    // A null or dead object is accepted and only noted in the developer log, so callers may pass a
    // reference whose object has already gone, as HandleRemovePlayerMessage can.
    void NetworkServer::DestroyOnNetwork(GameObject* gameObject)
    {
        if (!LudexEngine::Object::op_Implicit(gameObject))
        {
            if (LogFilter::get_DeveloperOn())
                NetLogLine("NetworkServer DestroyObject is null");
            return;
        }
        NetworkIdentity* identity = nullptr;
        if (FindIdentityComponent(gameObject, identity))
            DestroyNetworked(identity, true);
    }

    void NetworkServer::UnspawnFromNetwork(GameObject* gameObject)
    {
        if (!LudexEngine::Object::op_Implicit(gameObject))
        {
            if (LogFilter::get_DeveloperOn())
                NetLogLine("NetworkServer UnspawnObject is null");
            return;
        }
        NetworkIdentity* identity = nullptr;
        // Clients get the same destroy message as for DestroyOnNetwork; only the server's game
        // object is spared, and it can be spawned again later.
        if (FindIdentityComponent(gameObject, identity))
            DestroyNetworked(identity, false);
    }

    // The order matters throughout: the id is read first, the table and the owner let go of the
    // object, observers are told, and only then is the observer list cleared and the object
    // destroyed.
    void NetworkServer::DestroyNetworked(NetworkIdentity* found, bool destroyGameObject)
    {
        ostrel::Ref<NetworkIdentity> identity = found;
        const NetworkObjectId id = identity->get_ObjectId();
        if (LogFilter::get_DebugOn())
            NetLogLine("DestroyObject instance:%u", id.m_Value);
        // Once the entry is out of the table, a command still on its way for this id ends in
        // HandleCommandMessage as an instance not found.
        get_Current()->m_ServerScene->RemoveObject(id);
        if (NetworkConnection* owner = identity->get_ClientAuthorityOwner())
            owner->RemoveOwnedObject(identity);
        ostrel::Ref<ObjectDestroyMessage> message = ostrel::New<ObjectDestroyMessage>();
        message->ObjectId = id;
        ostrel::Ref<GameObject> gameObject = identity->get_gameObject();
        // Must come before ClearObservers, which would leave nobody to send to. Observers that are
        // not ready are told too, since they may hold a copy from before.
        SendToAllObservers(gameObject, NetworkMessageType::ObjectDestroy, message);
        identity->ClearObservers();
        // On a host the client side is cleaned up directly: the object gets its network-destroy
        // call while it still exists, and the client scene's entry for the id is set to none.
        if (NetworkClient::get_Active() && get_Current()->m_LocalClientRunning)
        {
            identity->NotifyNetworkDestroy();
            ClientScene::SetClientObject(id, nullptr);
        }
        if (destroyGameObject)
            LudexEngine::Object::Destroy(gameObject);
        // Marks the identity for the ResetState call that SpawnCore makes if the object is spawned
        // again, which matters after an unspawn.
        identity->FlagForReset();
    }

    void NetworkServer::ClearServerObjects()
    {
        get_Current()->m_ServerScene->ClearObjects();
    }

    // Destroys the objects the connection owns first, then its players, and ends with an empty
    // player list. With no players there is only a warning.
    void NetworkServer::DestroyConnectionObjects(NetworkConnection* connection)
    {
        ostrel::Ref<PlayerControllerList> players = connection->get_PlayerControllers();
        if (players->get_Count() == 0)
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("Empty player list given to NetworkServer.Destroy(), nothing to do.");
            return;
        }
        if (ObjectIdList* owned = connection->get_OwnedObjects())
        {
            // The ids are copied because DestroyNetworked takes each object off the owner's list
            // while this loop runs. With ids 5 and 6 in the live list, removing 5 would move 6 to
            // index 0, and the walk at index 1 would miss it.
            ostrel::Ref<ObjectIdList> copy = ostrel::New<ObjectIdList>();
            for (int32_t i = 0; i < owned->get_Count(); ++i)
                copy->Add(owned->get_Item(i));
            for (int32_t i = 0; i < copy->get_Count(); ++i)
            {
                ostrel::Ref<GameObject> object = FindServerObject(copy->get_Item(i));
                // An id whose object is already gone gives none here and is skipped.
                if (LudexEngine::Object::op_Implicit(object.Get()))
                    DestroyOnNetwork(object);
            }
        }
        for (int32_t i = 0; i < players->get_Count(); ++i)
        {
            PlayerController* player = players->get_Item(i);
            if (!player->get_IsValid())
                continue;
            if (LudexEngine::Object::op_Implicit(player->Identity.Get()))
                DestroyNetworked(player->Identity, true);
            // Cleared as well as removed from the list, so code still holding this controller does
            // not keep the destroyed object.
            player->GameObject = nullptr;
        }
        players->Clear();
    }

    // Accepts 0 to 32. For example, 16 passes silently, 17 and 32 pass with a warning, and 33 and
    // -1 are refused. The warning does not affect the result.
    bool NetworkServer::CheckPlayerControllerId(int16_t playerControllerId)
    {
        if (playerControllerId < 0)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("AddPlayer: playerControllerId of %d is negative", playerControllerId);
            return false;
        }
        if (playerControllerId > kMaxPlayerControllerId)
        {
            if (LogFilter::get_ErrorOn())
                NetLogLine("AddPlayer: playerControllerId of %d is too high. max is %d", playerControllerId,
                    kMaxPlayerControllerId);
            return false;
        }
        if (playerControllerId > kQuietPlayerControllerIds && LogFilter::get_WarningOn())
            NetLogWarning("AddPlayer: playerControllerId of %d is unusually high", playerControllerId);
        return true;
    }

    bool NetworkServer::AddPlayer(NetworkConnection* connection, GameObject* player, int16_t playerControllerId)
    {
        return AddPlayerCore(connection, player, playerControllerId);
    }

    bool NetworkServer::AddPlayer(NetworkConnection* connection, GameObject* player, int16_t playerControllerId,
        NetworkAssetId assetId)
    {
        NetworkIdentity* identity = LudexEngine::Object::op_Implicit(player)
            ? player->GetComponent<NetworkIdentity>()
            : nullptr;
        // Set before the core method runs, because the spawn message takes the asset id from the
        // identity. A missing identity is reported by the core method.
        if (LudexEngine::Object::op_Implicit(identity))
            identity->AssignAssetId(assetId);
        return AddPlayerCore(connection, player, playerControllerId);
    }

    // Checks come first, then the controller is registered, the connection made ready, and the
    // player finished either in-process or by message. False means that no controller was
    // registered and the connection's readiness was not changed.
    bool NetworkServer::AddPlayerCore(NetworkConnection* connection, GameObject* player, int16_t playerControllerId)
    {
        NetworkIdentity* found = nullptr;
        if (!FindIdentityComponent(player, found))
        {
            if (LogFilter::get_ErrorOn())
                NetLogLine("AddPlayer: playerGameObject has no NetworkIdentity. Please add a NetworkIdentity to %s",
                    ObjectName(player).c_str());
            return false;
        }
        ostrel::Ref<NetworkIdentity> identity = found;
        identity->ResetState();
        if (!CheckPlayerControllerId(playerControllerId))
            return false;
        PlayerController* existing = nullptr;
        // Only a controller with a living game object blocks the id. An entry whose object was
        // destroyed is replaced by the new controller below.
        if (connection->GetPlayerController(playerControllerId, existing) &&
            LudexEngine::Object::op_Implicit(existing->GameObject.Get()))
        {
            if (LogFilter::get_ErrorOn())
                NetLogLine("AddPlayer: player object already exists for playerControllerId of %d", playerControllerId);
            return false;
        }
        PlayerController* controller = ostrel::New<PlayerController>(player, playerControllerId);
        connection->SetPlayerController(controller);
        identity->AttachConnectionToClient(connection, playerControllerId);
        // The connection has to be ready before the player is spawned, or RevealTo would keep the
        // player's own spawn message from it.
        MarkReady(connection);
        // True means the player belongs to the host's own client and is complete; the steps below
        // are for remote clients.
        if (SetUpInProcessPlayer(connection, identity, controller))
            return true;
        if (LogFilter::get_DebugOn())
            NetLogLine("Adding new playerGameObject object netId: %u asset ID %s", identity->get_ObjectId().m_Value,
                NetTextOf(identity->get_AssetId().ToString()).c_str());
        CompletePlayer(connection, identity, player);
        if (identity->get_LocalPlayerAuthority())
            identity->SetAuthorityOwner(connection);
        return true;
    }

    bool NetworkServer::ReplacePlayer(NetworkConnection* connection, GameObject* player, int16_t playerControllerId)
    {
        return ReplacePlayerCore(connection, player, playerControllerId);
    }

    bool NetworkServer::ReplacePlayer(NetworkConnection* connection, GameObject* player, int16_t playerControllerId,
        NetworkAssetId assetId)
    {
        NetworkIdentity* identity = LudexEngine::Object::op_Implicit(player)
            ? player->GetComponent<NetworkIdentity>()
            : nullptr;
        // As in AddPlayer, the asset id has to be in place before a spawn message is built from
        // the identity.
        if (LudexEngine::Object::op_Implicit(identity))
            identity->AssignAssetId(assetId);
        return ReplacePlayerCore(connection, player, playerControllerId);
    }

    // Differs from AddPlayerCore in that an existing player under the id is expected, the identity
    // is not reset, and the connection's readiness is left as it is. The new object may already be
    // spawned; CompletePlayer then sends only the Owner message.
    bool NetworkServer::ReplacePlayerCore(NetworkConnection* connection, GameObject* player, int16_t playerControllerId)
    {
        NetworkIdentity* found = nullptr;
        if (!FindIdentityComponent(player, found))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("ReplacePlayer: playerGameObject has no NetworkIdentity. Please add a NetworkIdentity to "
                            "%s",
                    ObjectName(player).c_str());
            return false;
        }
        ostrel::Ref<NetworkIdentity> identity = found;
        if (!CheckPlayerControllerId(playerControllerId))
            return false;
        if (LogFilter::get_DeveloperOn())
            NetLogLine("NetworkServer ReplacePlayer");
        PlayerController* previous = nullptr;
        // The old object loses its local-player role and its authority owner but is not destroyed
        // or unspawned here; that is left to the caller. This is done before SetPlayerController
        // puts the new controller under the same id.
        if (connection->GetPlayerController(playerControllerId, previous) &&
            LudexEngine::Object::op_Implicit(previous->Identity.Get()))
        {
            previous->Identity->StopBeingLocalPlayer();
            previous->Identity->ClearAuthorityOwner();
        }
        PlayerController* controller = ostrel::New<PlayerController>(player, playerControllerId);
        connection->SetPlayerController(controller);
        identity->AttachConnectionToClient(connection, playerControllerId);
        if (LogFilter::get_DeveloperOn())
            NetLogLine("NetworkServer ReplacePlayer setup local");
        if (SetUpInProcessPlayer(connection, identity, controller))
            return true;
        if (LogFilter::get_DebugOn())
            NetLogLine("Replacing playerGameObject object netId: %u asset ID %s", identity->get_ObjectId().m_Value,
                NetTextOf(identity->get_AssetId().ToString()).c_str());
        CompletePlayer(connection, identity, player);
        if (identity->get_LocalPlayerAuthority())
            identity->SetAuthorityOwner(connection);
        return true;
    }

    void NetworkServer::CompletePlayer(NetworkConnection* connection, NetworkIdentity* identity, GameObject* player)
    {
        // An id of 0 means the object has not been spawned. Spawning comes first because it gives
        // the identity the id that the Owner message must name; an object that already has an id
        // is not spawned a second time.
        if (identity->get_ObjectId().m_Value == 0)
            SpawnOnNetwork(player);
        ostrel::Ref<OwnerMessage> message = ostrel::New<OwnerMessage>();
        message->ObjectId = identity->get_ObjectId();
        message->PlayerControllerId = identity->get_PlayerControllerId();
        connection->Send(int16_t(NetworkMessageType::Owner), message);
    }

    // The player is looked up only among the sending connection's controllers, so the id in the
    // message cannot name another client's player.
    void NetworkServer::HandleRemovePlayerMessage(NetworkMessage* message)
    {
        // One message object is made on first use and filled again by each call. The id is
        // therefore copied out at once, before other code runs that could lead to another read.
        if (s_SharedRemovePlayerMessage.Get() == nullptr)
            s_SharedRemovePlayerMessage = ostrel::New<RemovePlayerMessage>();
        message->ReadMessage(s_SharedRemovePlayerMessage);
        const int16_t id = s_SharedRemovePlayerMessage->PlayerControllerId;
        ostrel::Ref<NetworkConnection> connection = message->Connection;
        PlayerController* player = nullptr;
        if (connection->GetPlayerController(id, player))
        {
            // The game object is taken from the controller before the controller is removed, and
            // destroyed only afterwards, when the connection no longer lists it.
            ostrel::Ref<GameObject> gameObject = player->GameObject;
            connection->RemovePlayerController(id);
            DestroyOnNetwork(gameObject);
            return;
        }
        if (LogFilter::get_ErrorOn())
            NetLogError("Received remove player message but could not find the player ID: %d", id);
    }

    // Reads the command's hash and target id, finds the target, checks that the sender may command
    // it, and only then dispatches. A failed step logs a warning and drops the command; nothing is
    // sent back to the client.
    void NetworkServer::HandleCommandMessage(NetworkMessage* message)
    {
        NetworkReader* reader = message->Reader;
        // The fields must be read in this order, as the reader has no other way to find them. The
        // hash is read as unsigned but used as signed: 4294967295 becomes -1.
        const int32_t hash = int32_t(reader->ReadPackedUInt32());
        const NetworkObjectId id = reader->ReadObjectId();
        ostrel::Ref<GameObject> target = FindServerObject(id);
        if (!LudexEngine::Object::op_Implicit(target.Get()))
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("Instance not found when handling Command message [netId=%u]", id.m_Value);
            return;
        }
        ostrel::Ref<NetworkIdentity> identity = target->GetComponent<NetworkIdentity>();
        if (!LudexEngine::Object::op_Implicit(identity.Get()))
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("NetworkIdentity deleted when handling Command message [netId=%u]", id.m_Value);
            return;
        }
        ostrel::Ref<NetworkConnection> connection = message->Connection;
        // A sender may command its own player objects, or an object it holds authority over. With
        // players 4 and 9, a command for 9 is allowed by the loop, while one for 12 depends on the
        // owner test after it.
        bool allowed = false;
        ostrel::Ref<PlayerControllerList> players = connection->get_PlayerControllers();
        for (int32_t i = 0; i < players->get_Count() && !allowed; ++i)
        {
            PlayerController* player = players->get_Item(i);
            allowed = LudexEngine::Object::op_Implicit(player->GameObject.Get()) &&
                LudexEngine::Object::op_Implicit(player->Identity.Get()) &&
                player->Identity->get_ObjectId().m_Value == id.m_Value;
        }
        // Compared by reference, so it must be the very connection the message came from.
        if (!allowed)
            allowed = identity->get_ClientAuthorityOwner() == connection.Get();
        if (!allowed)
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("Command for object without authority [netId=%u]", id.m_Value);
            return;
        }
        if (LogFilter::get_DeveloperOn())
            NetLogLine("OnCommandMessage for netId=%u conn=%s", id.m_Value, NetTextOf(connection->ToString()).c_str());
        // The reader now stands just behind the object id, so the command's handler reads its
        // arguments from there.
        identity->DispatchCommand(hash, reader);
    }

    bool NetworkServer::SpawnOwnedBy(GameObject* gameObject, GameObject* player)
    {
        NetworkIdentity* identity = LudexEngine::Object::op_Implicit(player)
            ? player->GetComponent<NetworkIdentity>()
            : nullptr;
        if (!LudexEngine::Object::op_Implicit(identity))
        {
            NetLogError("SpawnWithClientAuthority player object has no NetworkIdentity");
            return false;
        }
        // The connection is attached by AddPlayerCore or ReplacePlayerCore, so an object that has
        // an identity but was not made a player is refused here.
        if (identity->get_ConnectionToClient() == nullptr)
        {
            NetLogError("SpawnWithClientAuthority player object is not a player.");
            return false;
        }
        return SpawnOwnedBy(gameObject, identity->get_ConnectionToClient());
    }

    // A missing or unready connection is refused before spawning, so in that case the object is
    // not put on the network at all.
    bool NetworkServer::SpawnOwnedBy(GameObject* gameObject, NetworkConnection* connection)
    {
        if (connection == nullptr || !connection->IsReady)
        {
            NetLogError("SpawnWithClientAuthority NetworkConnection is not ready!");
            return false;
        }
        SpawnOnNetwork(gameObject);
        NetworkIdentity* identity = LudexEngine::Object::op_Implicit(gameObject)
            ? gameObject->GetComponent<NetworkIdentity>()
            : nullptr;
        // SpawnOnNetwork returns nothing, so success is read from the identity: it must exist and
        // have been started on the server. Otherwise there is nothing to grant authority over.
        if (!LudexEngine::Object::op_Implicit(identity) || !identity->get_IsServer())
            return false;
        return identity->GrantClientAuthority(connection);
    }

    bool NetworkServer::SpawnOwnedBy(GameObject* gameObject, NetworkAssetId assetId, NetworkConnection* connection)
    {
        SpawnOnNetwork(gameObject, assetId);
        NetworkIdentity* identity = LudexEngine::Object::op_Implicit(gameObject)
            ? gameObject->GetComponent<NetworkIdentity>()
            : nullptr;
        if (!LudexEngine::Object::op_Implicit(identity) || !identity->get_IsServer())
            return false;
        // As in the overload above, the result is that of the grant, not of the spawn: on false
        // the object may still be spawned, under the server's authority.
        return identity->GrantClientAuthority(connection);
    }
}
