// The server facade: here, whether a server is active and the lookup of its spawned objects.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.Networking/NetworkIds.h"

namespace LudexEngine::Networking
{
    struct NetworkServer : System::Object
    {
        static inline bool s_Active = false;

        static bool get_IsActive() { return s_Active; }
        // The game object the server spawned under the id, or none.
        static GameObject* FindServerObject(NetworkObjectId id);
    };
}
