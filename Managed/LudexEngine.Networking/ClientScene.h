// The client's side of the networked objects: here, the lookup of a spawned object by its id.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.Networking/NetworkIds.h"

namespace LudexEngine::Networking
{
    struct ClientScene : System::Object
    {
        // The game object the client spawned under the id, or none.
        static GameObject* FindClientObject(NetworkObjectId id);
    };
}
