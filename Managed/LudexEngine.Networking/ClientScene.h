// The client side's process-wide state of networked play: its local players, the connection it
// declared itself ready on, and the table of the objects it spawned.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.Networking/NetworkConnection.h"
#include "Managed/LudexEngine.Networking/NetworkIds.h"
#include "Managed/LudexEngine.Networking/NetworkScene.h"

namespace LudexEngine::Networking
{
    struct ClientScene : System::Object
    {
        // Index = player controller id; a slot without a player holds an empty record.
        static inline ostrel::Ref<PlayerControllerList> s_LocalPlayerSlots;
        // The connection this client declared itself ready on; none until it does.
        static inline ostrel::Ref<NetworkConnection> s_ReadyServerConnection;
        static inline bool s_IsClientReady = false;
        // The server's series of spawn messages is over.
        static inline bool s_InitialSpawnDone = false;
        static inline ostrel::Ref<NetworkScene> s_ClientObjects;

        static PlayerControllerList* get_localPlayerSlots();
        static NetworkConnection* get_readyServerConnection() { return s_ReadyServerConnection; }
        static bool get_isClientReady() { return s_IsClientReady; }
        static NetworkScene* get_clientObjects();
        static SpawnedObjectTable* get_objectsById() { return get_clientObjects()->get_objectsById(); }

        // Only the ready connection, while ready, makes the client not ready.
        static void OnConnectionLost(NetworkConnection* connection);
        static void AttachLocalPlayer(NetworkIdentity* identity, int16_t playerControllerId);
        // None forgets the id. The is-client flag is raised once the initial spawns are over.
        static void SetClientObject(NetworkObjectId id, GameObject* gameObject);
        // The game object the client spawned under the id, or none.
        static GameObject* FindClientObject(NetworkObjectId id);
    };
}
