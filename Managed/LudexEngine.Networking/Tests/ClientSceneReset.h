// Puts the client scene's process-wide state back to what a new process has.
#pragma once

#include "Managed/LudexEngine.Networking/ClientScene.h"

namespace NetworkTests
{
    inline void ResetClientScene()
    {
        using LudexEngine::Networking::ClientScene;
        ClientScene::s_LocalPlayerSlots = nullptr;
        ClientScene::s_ReadyServerConnection = nullptr;
        ClientScene::s_IsClientReady = false;
        ClientScene::s_InitialSpawnDone = false;
        ClientScene::s_DormantSceneObjects = nullptr;
        ClientScene::s_ClientObjects = nullptr;
        ClientScene::s_ReconnectOldConnectionId = -1;
        ClientScene::s_ReconnectPeerList = nullptr;
        ClientScene::s_PendingOwnerships = nullptr;
    }
}
