#include "Managed/LudexEngine.Networking/ClientScene.h"

#include "Managed/LudexEngine.Networking/NetworkConnection.h"

namespace LudexEngine::Networking
{
    GameObject* ClientScene::FindClientObject(NetworkObjectId)
    {
        // Nothing spawns on a client yet, so no id is known.
        return nullptr;
    }
}

OSTREL_CLASS(LudexEngine::Networking::ClientScene, System::Object, Sealed)
{
    OSTREL_FIELD(s_ReadyServerConnection, Private)
    OSTREL_METHODS(get_readyServerConnection, FindClientObject)
}
