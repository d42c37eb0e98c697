// The client's side of the networked objects: here, the lookup of a spawned object by its id and
// the notice of a lost connection.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.Networking/NetworkIds.h"

namespace LudexEngine::Networking
{
    struct NetworkConnection;

    struct ClientScene : System::Object
    {
        // The connection this client declared itself ready on; none until it does.
        static inline ostrel::Ref<NetworkConnection> s_ReadyServerConnection;

        static NetworkConnection* get_readyServerConnection() { return s_ReadyServerConnection; }
        // A connection was lost: the client scene has no ready connection of its own yet to clear.
        static void OnConnectionLost(NetworkConnection*) {}
        // The game object the client spawned under the id, or none.
        static GameObject* FindClientObject(NetworkObjectId id);
    };
}
