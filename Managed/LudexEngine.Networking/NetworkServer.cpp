#include "Managed/LudexEngine.Networking/NetworkServer.h"

namespace LudexEngine::Networking
{
    GameObject* NetworkServer::FindServerObject(NetworkObjectId)
    {
        // Nothing spawns on a server yet, so no id is known.
        return nullptr;
    }
}

OSTREL_CLASS(LudexEngine::Networking::NetworkServer, System::Object, Sealed)
{
    OSTREL_FIELD(s_Active, Private)
    OSTREL_METHODS(get_IsActive, FindServerObject)
}
