// The client scene's message handlers: a remote client makes, updates and destroys the server's
// objects itself; a host's own client only shows, hides or forgets the server's objects.
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkAnimator.h"
#include "Managed/LudexEngine.Networking/NetworkBehaviour.h"
#include "Managed/LudexEngine.Networking/NetworkClient.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // Returns an owned string, so the c_str() taken at the log calls stays valid only until
        // the end of that statement. Don't keep the pointer in a variable.
        std::string AssetText(NetworkAssetId assetId)
        {
            return NetTextOf(assetId.ToString());
        }

        // The client's live identity under the id, or none.
        NetworkIdentity* ClientIdentity(NetworkObjectId id)
        {
            // The out value is used only when the lookup succeeds, so callers can test the
            // returned pointer alone.
            NetworkIdentity* identity = nullptr;
            return ClientScene::get_clientObjects()->TryGetIdentity(id, identity) ? identity : nullptr;
        }

        // The handler is a template argument, so each static method gets its own delegate type and
        // nothing has to be captured or stored beside it.
        template<auto Handler>
        void Register(NetworkClient* client, int16_t type)
        {
            client->RegisterHandlerIfAbsent(type, ostrel::NewDelegate<NetworkMessageHandler, Handler>());
        }
    }

    // A host's own client shares its objects with the server, so that branch takes no state, list,
    // owner, spawn series or animation state messages; applying them would write the server's
    // values back onto the server's own objects. The three registrations after the branches serve
    // both kinds of client.
    void ClientScene::RegisterClientHandlers(NetworkClient* client, bool localClient)
    {
        using T = NetworkMessageType;
        if (localClient)
        {
            Register<&HandleLocalObjectDestroy>(client, T::ObjectDestroy);
            Register<&HandleLocalObjectHide>(client, T::ObjectHide);
            Register<&HandleLocalObjectSpawn>(client, T::ObjectSpawn);
            Register<&HandleLocalSceneObjectSpawn>(client, T::ObjectSpawnScene);
            Register<&HandleClientAuthority>(client, T::LocalClientAuthority);
        }
        else
        {
            Register<&HandleObjectSpawn>(client, T::ObjectSpawn);
            Register<&HandleSceneObjectSpawn>(client, T::ObjectSpawnScene);
            Register<&HandleSpawnFinished>(client, T::SpawnFinished);
            Register<&HandleObjectDestroy>(client, T::ObjectDestroy);
            // For a remote client a hidden object is a destroyed one. Both types run the same
            // handler, and the object is made anew by a later spawn message.
            Register<&HandleObjectDestroy>(client, T::ObjectHide);
            Register<&HandleUpdateVars>(client, T::UpdateVars);
            Register<&HandleOwner>(client, T::Owner);
            Register<&HandleSyncList>(client, T::SyncList);
            Register<&NetworkAnimator::ClientStateHandler>(client, T::Animation);
            Register<&NetworkAnimator::ClientParametersHandler>(client, T::AnimationParameters);
            Register<&HandleClientAuthority>(client, T::LocalClientAuthority);
        }
        Register<&HandleRpc>(client, T::Rpc);
        Register<&HandleSyncEvent>(client, T::SyncEvent);
        Register<&NetworkAnimator::ClientTriggerHandler>(client, T::AnimationTrigger);
    }

    // Final step of the remote spawn paths. The order matters: the object is activated and
    // positioned, then takes its payload, then its id and its place in the client table, and is
    // started last, so that its start code sees the spawned state. A null newObject means the
    // object is already registered and only needs refreshing.
    void ClientScene::ApplySpawnData(NetworkIdentity* found, Vector3 position, ByteArray* payload, NetworkObjectId id,
        GameObject* newObject, NetworkMessage* message)
    {
        ostrel::Ref<NetworkIdentity> identity = found;
        ostrel::Ref<GameObject> owner = identity->get_gameObject();
        if (!owner->get_activeSelf())
            owner->SetActive(true);
        // As on the server, an object without a transform is left where it is.
        if (Transform* transform = owner->get_transform(); LudexEngine::Object::op_Implicit(transform))
            transform->set_position(position);
        // A null or empty payload leaves the state as it is. The true marks this as the initial
        // state; HandleUpdateVars passes false for later changes.
        if (payload != nullptr && payload->Length() > 0)
            identity->ApplyState(ostrel::New<NetworkReader>(payload), true, message);
        if (newObject == nullptr)
            return;
        newObject->SetActive(true);
        identity->SetObjectId(id);
        SetClientObject(id, newObject);
        // During the initial series objects are registered but not started, so none starts before
        // the others exist. For example, with markers 0 and 1 around spawns of objects 5 and 6,
        // both are started by HandleSpawnFinished at marker 1, while object 7 spawned afterwards
        // is started right here.
        if (s_InitialSpawnDone)
        {
            identity->StartOnClient();
            ClaimPendingOwnership(identity);
        }
    }

    // Makes an object for an id the client doesn't know yet. A registered prefab wins over spawn
    // handlers for the same asset id. If neither exists, or the result has no NetworkIdentity, an
    // error is logged and the id stays unregistered, so later messages for it find no object.
    void ClientScene::InstantiateSpawn(ObjectSpawnMessage* spawn, NetworkMessage* message)
    {
        const NetworkObjectId id = spawn->ObjectId;
        const NetworkAssetId assetId = spawn->AssetId;
        GameObject* prefab = nullptr;
        SpawnHandler* handler = nullptr;
        if (NetworkScene::TryGetPrefab(assetId, prefab))
        {
            ostrel::Ref<GameObject> instance = LudexEngine::Object::Instantiate(prefab, spawn->Position,
                spawn->Rotation);
            if (LogFilter::get_DebugOn())
                NetLogLine("ClientScene: object %u made from the prefab of asset %s at %s, %s", id.m_Value,
                    AssetText(assetId).c_str(), NetTextOf(spawn->Position.ToString()).c_str(),
                    NetTextOf(spawn->Rotation.ToString()).c_str());
            NetworkIdentity* identity = instance->GetComponent<NetworkIdentity>();
            if (!LudexEngine::Object::op_Implicit(identity))
            {
                if (LogFilter::get_ErrorOn())
                    NetLogError("ClientScene: the instance made for asset %s has no NetworkIdentity",
                        AssetText(assetId).c_str());
                return;
            }
            // The reset has to come before ApplySpawnData, which gives the identity its state and
            // id; the other way round it would act on values just applied.
            identity->ResetState();
            ApplySpawnData(identity, spawn->Position, spawn->Payload, id, instance, message);
            return;
        }
        // The lookup can succeed with a null delegate, so both conditions are needed before the
        // call.
        if (NetworkScene::TryGetSpawnHandler(assetId, handler) && handler != nullptr)
        {
            // The handler gets the position and asset id but not the rotation, and ApplySpawnData
            // sets the position only. The object therefore keeps the rotation the handler gave it,
            // unless its payload changes it.
            ostrel::Ref<GameObject> made = handler->Invoke(spawn->Position, assetId);
            if (!LudexEngine::Object::op_Implicit(made.Get()))
            {
                if (LogFilter::get_WarningOn())
                    NetLogWarning("ClientScene: the spawn handler for asset %s made no object",
                        AssetText(assetId).c_str());
                return;
            }
            NetworkIdentity* identity = made->GetComponent<NetworkIdentity>();
            if (!LudexEngine::Object::op_Implicit(identity))
            {
                if (LogFilter::get_ErrorOn())
                    NetLogError("ClientScene: the object the spawn handler made for asset %s has no NetworkIdentity",
                        AssetText(assetId).c_str());
                return;
            }
            identity->ResetState();
            // An object from a handler need not come from the prefab registered for this asset, so
            // it is given the id from the message. HandleObjectDestroy later reads that id back to
            // find the matching unspawn handler.
            identity->AssignAssetId(assetId);
            ApplySpawnData(identity, spawn->Position, spawn->Payload, id, made, message);
            return;
        }
        if (LogFilter::get_ErrorOn())
            NetLogError("ClientScene: nothing makes asset %s for object %u; register a prefab or spawn handlers",
                AssetText(assetId).c_str(), id.m_Value);
    }

    // Handles a spawn by asset id. A repeated spawn for a known id makes no second object but
    // refreshes the existing one. The message buffer is shared with HandleLocalObjectSpawn, and
    // its contents last only until the next read into it.
    void ClientScene::HandleObjectSpawn(NetworkMessage* message)
    {
        ostrel::Ref<ObjectSpawnMessage> spawn = Buffer(s_SpawnMessage);
        message->ReadMessage(spawn);
        const NetworkObjectId id = spawn->ObjectId;
        // Checked before the id lookup, so a message with an invalid asset id doesn't refresh an
        // existing object either.
        if (!spawn->AssetId.get_IsValid())
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("ClientScene: the spawn of object %u has an invalid asset id", id.m_Value);
            return;
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("ClientScene: spawn of object %u, asset %s at %s", id.m_Value, AssetText(spawn->AssetId).c_str(),
                NetTextOf(spawn->Position.ToString()).c_str());
        if (NetworkIdentity* existing = ClientIdentity(id))
        {
            // The null new object makes ApplySpawnData stop after position and payload: the id,
            // the registration and the start are left as they were.
            ApplySpawnData(existing, spawn->Position, spawn->Payload, id, nullptr, message);
            return;
        }
        InstantiateSpawn(spawn, message);
    }

    // Handles the spawn of an object that already lies in a loaded scene. Nothing is instantiated;
    // the waiting object is matched by scene id and then bound to the network id. With scene id 7
    // and object id 40, the waiting object 7 is found by later messages as object 40.
    void ClientScene::HandleSceneObjectSpawn(NetworkMessage* message)
    {
        ostrel::Ref<ObjectSpawnSceneMessage> spawn = Buffer(s_SpawnSceneMessage);
        message->ReadMessage(spawn);
        const NetworkObjectId id = spawn->ObjectId;
        if (LogFilter::get_DebugOn())
            NetLogLine("ClientScene: scene spawn of object %u, scene id %u at %s", id.m_Value, spawn->SceneId.m_Value,
                NetTextOf(spawn->Position.ToString()).c_str());
        if (NetworkIdentity* existing = ClientIdentity(id))
        {
            // Registered and, after the series, started again.
            ApplySpawnData(existing, spawn->Position, spawn->Payload, id, existing->get_gameObject(), message);
            return;
        }
        // Taking the object uses up its entry, so a second spawn with the same scene id but
        // another object id finds nothing until the object is kept dormant or collected again.
        NetworkIdentity* scene = TakeSceneObject(spawn->SceneId);
        if (scene == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("ClientScene: no waiting scene object with scene id %u", spawn->SceneId.m_Value);
            return;
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("ClientScene: object %u takes scene object %u (%s)", id.m_Value, spawn->SceneId.m_Value,
                NetTextOf(scene->get_gameObject()->get_name()).c_str());
        ApplySpawnData(scene, spawn->Position, spawn->Payload, id, scene->get_gameObject(), message);
    }

    // Handles both ends of the initial spawn series: state 0 opens it and any other value closes
    // it. Between the two, ApplySpawnData only registers objects; the closing marker starts them
    // in one pass.
    void ClientScene::HandleSpawnFinished(NetworkMessage* message)
    {
        ostrel::Ref<ObjectSpawnFinishedMessage> finished = Buffer(s_SpawnFinishedMessage);
        message->ReadMessage(finished);
        if (LogFilter::get_DebugOn())
            NetLogLine("ClientScene: spawn series marker %u", finished->State);
        if (finished->State == 0)
        {
            // The collection must happen at the opening marker, because the scene spawns that
            // follow take their objects from it.
            CollectSceneObjects();
            s_InitialSpawnDone = false;
            return;
        }
        ostrel::Ref<SpawnedObjectTable> objects = get_objectsById();
        for (int32_t i = 0; i < objects->get_Count(); ++i)
        {
            ostrel::Ref<NetworkIdentity> identity = objects->get_Item(i).Identity;
            // Entries whose object is gone are skipped, as are those already flagged as client, so
            // that no object is started twice.
            if (!LudexEngine::Object::op_Implicit(identity.Get()) || identity->get_IsClient())
                continue;
            identity->StartOnClient();
            ClaimPendingOwnership(identity);
        }
        // Raised only after the loop. From here on ApplySpawnData starts each new object and
        // claims its ownership itself.
        s_InitialSpawnDone = true;
    }

    // Completes an owner message that came before its object. It must run after the identity has
    // its object id, since records are matched on that id; an identity without a record is left
    // alone. At most one record is used per call.
    void ClientScene::ClaimPendingOwnership(NetworkIdentity* identity)
    {
        ostrel::Ref<PendingOwnershipList> pending = get_pendingOwnerships();
        for (int32_t i = 0; i < pending->get_Count(); ++i)
        {
            const PendingOwnership record = pending->get_Item(i);
            if (record.ObjectId.m_Value != identity->get_ObjectId().m_Value)
                continue;
            // The record holds no connection, so the ready connection is used here, whereas
            // HandleOwner uses the one its message came on.
            ostrel::Ref<NetworkConnection> ready = s_ReadyServerConnection;
            identity->AttachConnectionToServer(ready);
            identity->BecomeLocalPlayer(record.PlayerControllerId);
            if (LogFilter::get_DeveloperOn())
                NetLogLine("ClientScene: %s is a local player now",
                    NetTextOf(identity->get_gameObject()->get_name()).c_str());
            if (ready.Get() == nullptr || ready->ConnectionId < 0)
            {
                if (LogFilter::get_ErrorOn())
                    NetLogError("ClientScene: the ready connection has no remote id; the ownership waits");
                return;
            }
            AttachLocalPlayer(identity, record.PlayerControllerId);
            // Removing shifts the later records down by one, which is harmless only because the
            // loop is left at once.
            pending->RemoveAt(i);
            return;
        }
    }

    // Makes an object this client's player under the given controller id. Owner and spawn messages
    // may come in either order. If object 12 is unknown, the pair (12, 0) is stored; when 12
    // spawns it is claimed at once, or at the closing marker if the series is still running.
    void ClientScene::HandleOwner(NetworkMessage* message)
    {
        ostrel::Ref<OwnerMessage> owner = Buffer(s_OwnerMessage);
        message->ReadMessage(owner);
        ostrel::Ref<NetworkConnection> connection = message->Connection;
        if (LogFilter::get_DebugOn())
            NetLogLine("ClientScene: owner message on connection %d for object %u", connection->ConnectionId,
                owner->ObjectId.m_Value);
        PlayerController* previous = nullptr;
        // Whoever held this controller id on the connection must stop being the local player
        // before the new one takes over. The order of the tests matters: previous is meaningful
        // only when the lookup succeeded.
        if (connection->GetPlayerController(owner->PlayerControllerId, previous) && previous->get_IsValid() &&
            LudexEngine::Object::op_Implicit(previous->Identity.Get()))
            previous->Identity->StopBeingLocalPlayer();
        if (NetworkIdentity* identity = ClientIdentity(owner->ObjectId))
        {
            identity->AttachConnectionToServer(connection);
            identity->BecomeLocalPlayer(owner->PlayerControllerId);
            AttachLocalPlayer(identity, owner->PlayerControllerId);
            return;
        }
        get_pendingOwnerships()->Add(PendingOwnership{owner->ObjectId, owner->PlayerControllerId});
    }

    // Serves both destroy and hide messages. The object is told first, while it is still
    // registered, and then goes one of three ways: to its unspawn handler, to destruction, or, for
    // a scene object, to the dormant table. An unknown id changes nothing.
    void ClientScene::HandleObjectDestroy(NetworkMessage* message)
    {
        ostrel::Ref<ObjectDestroyMessage> destroy = Buffer(s_DestroyMessage);
        message->ReadMessage(destroy);
        const NetworkObjectId id = destroy->ObjectId;
        if (LogFilter::get_DebugOn())
            NetLogLine("ClientScene: destroy of object %u", id.m_Value);
        ostrel::Ref<NetworkIdentity> identity = ClientIdentity(id);
        if (identity.Get() == nullptr)
        {
            if (LogFilter::get_DebugOn())
                NetLogWarning("ClientScene: no object %u to destroy", id.m_Value);
            return;
        }
        identity->NotifyNetworkDestroy();
        ostrel::Ref<GameObject> owner = identity->get_gameObject();
        // A registered unspawn handler takes over the removal completely, even for a scene object,
        // which is then not kept dormant.
        if (!NetworkScene::TryUnspawn(identity->get_AssetId(), owner))
        {
            // An empty scene id means the object was made at run time and can be made again from
            // its asset. A scene object has no such source, so destroying it would leave a later
            // scene spawn with nothing to take.
            if (identity->get_SceneId().get_IsEmpty())
                LudexEngine::Object::Destroy(owner);
            else
                KeepDormant(identity);
        }
        // Done on all three ways, since an entry left behind would send later messages for this id
        // to an object that is gone or dormant.
        get_clientObjects()->RemoveObject(id);
        // HandleSceneObjectSpawn, unlike InstantiateSpawn, doesn't reset the identity it takes, so
        // this flag is the only reset requested here for a scene object that is spawned again.
        identity->FlagForReset();
    }

    void ClientScene::KeepDormant(NetworkIdentity* identity)
    {
        identity->get_gameObject()->SetActive(false);
        // A destroy before any spawn series still keeps the object for a later scene spawn.
        if (s_DormantSceneObjects.Get() == nullptr)
            s_DormantSceneObjects = ostrel::New<DormantSceneObjectTable>();
        ostrel::Ref<DormantSceneObjectTable> table = s_DormantSceneObjects;
        const NetworkSceneObjectId sceneId = identity->get_SceneId();
        // Keeps one entry per scene id. If the table already holds scene id 7, its entry is
        // replaced in place; a second one could later be handed out for the same scene id.
        for (int32_t i = 0; i < table->get_Count(); ++i)
            if (table->get_Item(i).SceneId.m_Value == sceneId.m_Value)
            {
                table->set_Item(i, DormantSceneObject{sceneId, identity});
                return;
            }
        table->Add(DormantSceneObject{sceneId, identity});
    }

    void ClientScene::HandleLocalObjectDestroy(NetworkMessage* message)
    {
        ostrel::Ref<ObjectDestroyMessage> destroy = Buffer(s_DestroyMessage);
        message->ReadMessage(destroy);
        if (LogFilter::get_DebugOn())
            NetLogLine("ClientScene: the local client forgets object %u", destroy->ObjectId.m_Value);
        // Only the client's entry goes. The game object belongs to the server side of the host, so
        // it is neither destroyed nor deactivated here.
        get_clientObjects()->RemoveObject(destroy->ObjectId);
    }

    // The hide message has the same class as destroy and shares its buffer. The object stays
    // registered, so a later spawn message can find it and show it again.
    void ClientScene::HandleLocalObjectHide(NetworkMessage* message)
    {
        ostrel::Ref<ObjectDestroyMessage> hide = Buffer(s_DestroyMessage);
        message->ReadMessage(hide);
        if (LogFilter::get_DebugOn())
            NetLogLine("ClientScene: the local client hides object %u", hide->ObjectId.m_Value);
        if (NetworkIdentity* identity = ClientIdentity(hide->ObjectId))
            identity->SetLocalVisibility(false);
    }

    // For a host's own client a spawn message only means that the object is visible again.
    // Position and payload are ignored because the object already has the server's values, and an
    // unknown id creates nothing.
    void ClientScene::HandleLocalObjectSpawn(NetworkMessage* message)
    {
        ostrel::Ref<ObjectSpawnMessage> spawn = Buffer(s_SpawnMessage);
        message->ReadMessage(spawn);
        if (NetworkIdentity* identity = ClientIdentity(spawn->ObjectId))
            identity->SetLocalVisibility(true);
    }

    // The scene id isn't used: the object is looked up by its network id alone and no dormant
    // entry is taken.
    void ClientScene::HandleLocalSceneObjectSpawn(NetworkMessage* message)
    {
        ostrel::Ref<ObjectSpawnSceneMessage> spawn = Buffer(s_SpawnSceneMessage);
        message->ReadMessage(spawn);
        if (NetworkIdentity* identity = ClientIdentity(spawn->ObjectId))
            identity->SetLocalVisibility(true);
    }

    // Only the id is read here. The rest of the reader is the state itself, which ApplyState reads
    // from the current position, so nothing else may be read in between.
    void ClientScene::HandleUpdateVars(NetworkMessage* message)
    {
        const NetworkObjectId id = message->Reader->ReadObjectId();
        if (LogFilter::get_DeveloperOn())
            NetLogLine("ClientScene: state of object %u on channel %d", id.m_Value, message->ChannelId);
        if (NetworkIdentity* identity = ClientIdentity(id))
        {
            identity->ApplyState(message->Reader, false, message);
            return;
        }
        if (LogFilter::get_WarningOn())
            NetLogWarning("ClientScene: no object %u for a state update", id.m_Value);
    }

    // The hash comes before the object id, and the arguments follow for DispatchRpc to read. This
    // order is fixed by the message layout; swapping the two reads would misread both values.
    void ClientScene::HandleRpc(NetworkMessage* message)
    {
        // The hash travels as unsigned but is used as signed, so a packed 4294967295 becomes -1.
        // Negative hashes are therefore normal.
        const int32_t hash = int32_t(message->Reader->ReadPackedUInt32());
        const NetworkObjectId id = message->Reader->ReadObjectId();
        if (LogFilter::get_DebugOn())
            NetLogLine("ClientScene: remote call %d for object %u", hash, id.m_Value);
        if (NetworkIdentity* identity = ClientIdentity(id))
        {
            identity->DispatchRpc(hash, message->Reader);
            return;
        }
        if (LogFilter::get_WarningOn())
            NetLogWarning("ClientScene: no object %u for the remote call %s", id.m_Value,
                NetTextOf(NetworkBehaviour::InvokerHandlerName(hash)).c_str());
    }

    // Same layout as a remote call: hash, object id, then the event's arguments, left in the
    // reader for DispatchSyncEvent.
    void ClientScene::HandleSyncEvent(NetworkMessage* message)
    {
        const int32_t hash = int32_t(message->Reader->ReadPackedUInt32());
        const NetworkObjectId id = message->Reader->ReadObjectId();
        if (LogFilter::get_DebugOn())
            NetLogLine("ClientScene: event for object %u", id.m_Value);
        if (NetworkIdentity* identity = ClientIdentity(id))
        {
            identity->DispatchSyncEvent(hash, message->Reader);
            return;
        }
        if (LogFilter::get_WarningOn())
            NetLogWarning("ClientScene: no object %u for an event", id.m_Value);
    }

    void ClientScene::HandleSyncList(NetworkMessage* message)
    {
        // Here the object id comes first and the hash second, the reverse of remote calls and
        // events, so the reading code can't be shared as it stands.
        const NetworkObjectId id = message->Reader->ReadObjectId();
        const int32_t hash = int32_t(message->Reader->ReadPackedUInt32());
        if (LogFilter::get_DebugOn())
            NetLogLine("ClientScene: list change for object %u", id.m_Value);
        if (NetworkIdentity* identity = ClientIdentity(id))
        {
            identity->DispatchSyncList(hash, message->Reader);
            return;
        }
        if (LogFilter::get_WarningOn())
            NetLogWarning("ClientScene: no object %u for a list change", id.m_Value);
    }

    // Registered for both kinds of client. It passes the flag on to the identity, whether
    // authority is given or taken away; a message for an unknown object is dropped and not stored,
    // unlike an owner message.
    void ClientScene::HandleClientAuthority(NetworkMessage* message)
    {
        ostrel::Ref<ClientAuthorityMessage> authority = Buffer(s_ClientAuthorityMessage);
        message->ReadMessage(authority);
        if (LogFilter::get_DebugOn())
            NetLogLine("ClientScene: authority message on connection %d for object %u",
                message->Connection->ConnectionId, authority->ObjectId.m_Value);
        if (NetworkIdentity* identity = ClientIdentity(authority->ObjectId))
            identity->ApplyClientAuthority(authority->Authority);
    }
}
