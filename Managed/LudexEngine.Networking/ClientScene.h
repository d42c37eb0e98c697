// The client side's process-wide state of networked play: its local players, the connection it
// declared itself ready on, the objects it spawned, the scene objects waiting for their spawn, the
// ownerships that arrived before their objects, and what it needs to reconnect to a new host.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.Networking/NetworkConnection.h"
#include "Managed/LudexEngine.Networking/NetworkIds.h"
#include "Managed/LudexEngine.Networking/NetworkScene.h"

namespace LudexEngine::Networking
{
    struct LocalClient;
    struct NetworkClient;

    // An owner message for an object the client has not spawned yet.
    struct PendingOwnership
    {
        NetworkObjectId ObjectId;
        int16_t PlayerControllerId;
    };

    struct DormantSceneObject
    {
        NetworkSceneObjectId SceneId;
        ostrel::Ref<NetworkIdentity> Identity;
    };

    typedef System::Collections::Generic::List<PendingOwnership> PendingOwnershipList;
    typedef System::Collections::Generic::List<DormantSceneObject> DormantSceneObjectTable;
    typedef ostrel::Array<ostrel::Ref<PeerInfoMessage>> PeerInfoArray;

    struct ClientScene : System::Object
    {
        static constexpr int16_t kMaxPlayerControllerId = 32;
        static constexpr int16_t kQuietPlayerControllerIds = 16;

        // Index = player controller id; a slot without a player holds an empty record.
        static inline ostrel::Ref<PlayerControllerList> s_LocalPlayerSlots;
        // The connection this client declared itself ready on; none until it does.
        static inline ostrel::Ref<NetworkConnection> s_ReadyServerConnection;
        static inline bool s_IsClientReady = false;
        // The server's series of spawn messages is over.
        static inline bool s_InitialSpawnDone = false;
        // Inactive objects placed in the loaded scenes, by scene id, in the order collected; none
        // before the first collection.
        static inline ostrel::Ref<DormantSceneObjectTable> s_DormantSceneObjects;
        static inline ostrel::Ref<NetworkScene> s_ClientObjects;
        // -1: no reconnect pending.
        static inline int32_t s_ReconnectOldConnectionId = -1;
        static inline ostrel::Ref<PeerInfoArray> s_ReconnectPeerList;
        static inline ostrel::Ref<PendingOwnershipList> s_PendingOwnerships;
        // Every handler reads its message class into one of these.
        static inline ostrel::Ref<ObjectSpawnSceneMessage> s_SpawnSceneMessage;
        static inline ostrel::Ref<ObjectSpawnFinishedMessage> s_SpawnFinishedMessage;
        static inline ostrel::Ref<ObjectDestroyMessage> s_DestroyMessage;
        static inline ostrel::Ref<ObjectSpawnMessage> s_SpawnMessage;
        static inline ostrel::Ref<OwnerMessage> s_OwnerMessage;
        static inline ostrel::Ref<ClientAuthorityMessage> s_ClientAuthorityMessage;

        static PlayerControllerList* get_localPlayerSlots();
        static NetworkConnection* get_readyServerConnection() { return s_ReadyServerConnection; }
        static bool get_isClientReady() { return s_IsClientReady; }
        static int32_t get_reconnectOldConnectionId() { return s_ReconnectOldConnectionId; }
        static NetworkScene* get_clientObjects();
        static SpawnedObjectTable* get_objectsById() { return get_clientObjects()->get_objectsById(); }
        static PrefabTable* get_prefabsByAssetId() { return NetworkScene::get_prefabsByAssetId(); }
        static DormantSceneObjectTable* get_dormantSceneObjects() { return s_DormantSceneObjects; }
        static PendingOwnershipList* get_pendingOwnerships();

        // Ids 0 to 32 (above 16 with a warning). The first call needs the connection; it makes the
        // client ready on it without a ready message.
        static bool RequestAddPlayer(int16_t playerControllerId);
        static bool RequestAddPlayer(NetworkConnection* connection, int16_t playerControllerId);
        static bool RequestAddPlayer(NetworkConnection* connection, int16_t playerControllerId, MessageBase* extra);
        static bool RemoveLocalPlayer(int16_t playerControllerId);
        static bool BecomeReady(NetworkConnection* connection);
        // The ready connection is kept.
        static void ClearReady() { s_IsClientReady = false; }
        // A host's own client, attached to the server with a connect message (Start) or without (Restart).
        static LocalClient* StartLocalClient();
        static LocalClient* RestartLocalClient();
        static void SetReconnectTarget(int32_t oldConnectionId, PeerInfoArray* peers);
        static bool IsReconnectPending() { return s_ReconnectOldConnectionId != -1; }
        // One reconnect request per player the old host knew of this client.
        static bool SendReconnectRequests(MessageBase* extra);
        // Only the ready connection, while ready, makes the client not ready.
        static void OnConnectionLost(NetworkConnection* connection);
        static void ClearLocalPlayers();
        static bool TryGetLocalPlayer(int16_t playerControllerId, PlayerController*& player);
        static void AttachLocalPlayer(NetworkIdentity* identity, int16_t playerControllerId);
        static void CollectSceneObjects();
        // Each scene object is handed out once per collection; none when there is none.
        static NetworkIdentity* TakeSceneObject(NetworkSceneObjectId sceneId);
        // None forgets the id. The is-client flag is raised once the initial spawns are over.
        static void SetClientObject(NetworkObjectId id, GameObject* gameObject);
        // The game object the client spawned under the id, or none.
        static GameObject* FindClientObject(NetworkObjectId id);
        static void DestroyAllObjects() { get_clientObjects()->DestroyAllObjects(); }
        static System::String* DescribeAssetId(NetworkAssetId assetId);
        // The object handlers of a remote client, or of a host's own client.
        static void RegisterClientHandlers(NetworkClient* client, bool localClient);
        // Forgets the objects, the spawn registry, the players and the readiness; restarts the transport layer.
        static void Shutdown();

        static void AddPrefab(GameObject* prefab) { NetworkScene::AddPrefab(prefab); }
        static void AddPrefabWithAssetId(GameObject* prefab, NetworkAssetId assetId)
        {
            NetworkScene::AddPrefabWithAssetId(prefab, assetId);
        }
        static void AddPrefabWithHandlers(GameObject* prefab, SpawnHandler* spawn, UnspawnHandler* unspawn)
        {
            NetworkScene::AddPrefabWithHandlers(prefab, spawn, unspawn);
        }
        static void RemovePrefabHandlers(GameObject* prefab) { NetworkScene::RemovePrefabHandlers(prefab); }
        static void AddSpawnHandlers(NetworkAssetId assetId, SpawnHandler* spawn, UnspawnHandler* unspawn)
        {
            NetworkScene::AddSpawnHandlers(assetId, spawn, unspawn);
        }
        static void RemoveSpawnHandlers(NetworkAssetId assetId) { NetworkScene::RemoveSpawnHandlers(assetId); }
        static void ClearSpawnRegistry() { NetworkScene::ClearSpawnRegistry(); }

        // A remote client's handlers.
        static void HandleObjectSpawn(NetworkMessage* message);
        static void HandleSceneObjectSpawn(NetworkMessage* message);
        static void HandleSpawnFinished(NetworkMessage* message);
        static void HandleObjectDestroy(NetworkMessage* message);
        static void HandleOwner(NetworkMessage* message);
        static void HandleUpdateVars(NetworkMessage* message);
        static void HandleSyncList(NetworkMessage* message);
        // A host's own client's handlers: the objects are the server's.
        static void HandleLocalObjectDestroy(NetworkMessage* message);
        static void HandleLocalObjectHide(NetworkMessage* message);
        static void HandleLocalObjectSpawn(NetworkMessage* message);
        static void HandleLocalSceneObjectSpawn(NetworkMessage* message);
        // Both.
        static void HandleClientAuthority(NetworkMessage* message);
        static void HandleRpc(NetworkMessage* message);
        static void HandleSyncEvent(NetworkMessage* message);

    private:
        static void ApplySpawnData(NetworkIdentity* identity, Vector3 position, ByteArray* payload, NetworkObjectId id,
            GameObject* newObject, NetworkMessage* message);
        static void ClaimPendingOwnership(NetworkIdentity* identity);
        // Deactivated and kept under its scene id for a later scene spawn.
        static void KeepDormant(NetworkIdentity* identity);
        static void InstantiateSpawn(ObjectSpawnMessage* spawn, NetworkMessage* message);
        template<typename T>
        static T* Buffer(ostrel::Ref<T>& buffer)
        {
            if (buffer.Get() == nullptr)
                buffer = ostrel::New<T>();
            return buffer;
        }
        static LocalClient* AttachNewLocalClient(bool generateConnectMessage);
        static void FillExtra(ostrel::Ref<ByteArray>& data, int32_t& size, MessageBase* extra);
    };
}
