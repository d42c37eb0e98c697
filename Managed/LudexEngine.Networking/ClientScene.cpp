#include "Managed/LudexEngine.Networking/ClientScene.h"

#include "Managed/LudexEngine.Networking/LogFilter.h"

namespace LudexEngine::Networking
{
    PlayerControllerList* ClientScene::get_localPlayerSlots()
    {
        if (s_LocalPlayerSlots.Get() == nullptr)
            s_LocalPlayerSlots = ostrel::New<PlayerControllerList>();
        return s_LocalPlayerSlots;
    }

    NetworkScene* ClientScene::get_clientObjects()
    {
        if (s_ClientObjects.Get() == nullptr)
            s_ClientObjects = ostrel::New<NetworkScene>();
        return s_ClientObjects;
    }

    void ClientScene::OnConnectionLost(NetworkConnection* connection)
    {
        if (connection == nullptr || connection != s_ReadyServerConnection.Get() || !s_IsClientReady)
            return;
        s_IsClientReady = false;
        s_ReadyServerConnection = nullptr;
    }

    void ClientScene::AttachLocalPlayer(NetworkIdentity* identity, int16_t playerControllerId)
    {
        if (LogFilter::get_DebugOn())
            NetLogWarning("ClientScene:InternalAddPlayer playerControllerId : %d", playerControllerId);
        ostrel::Ref<PlayerControllerList> slots = get_localPlayerSlots();
        if (playerControllerId >= slots->get_Count())
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("ClientScene:InternalAddPlayer: playerControllerId higher than expected: %d",
                    playerControllerId);
            while (playerControllerId >= slots->get_Count())
                slots->Add(ostrel::New<PlayerController>());
        }
        ostrel::Ref<PlayerController> player = ostrel::New<PlayerController>();
        player->PlayerControllerId = playerControllerId;
        player->Identity = identity;
        player->GameObject = LudexEngine::Object::op_Implicit(identity) ? identity->get_gameObject() : nullptr;
        if (playerControllerId >= 0)
            slots->set_Item(playerControllerId, player);
        if (s_ReadyServerConnection.Get() != nullptr)
            s_ReadyServerConnection->SetPlayerController(player);
        else if (LogFilter::get_WarningOn())
            NetLogWarning("No ready connection found for setting player controller during InternalAddPlayer");
    }

    void ClientScene::SetClientObject(NetworkObjectId id, GameObject* gameObject)
    {
        get_clientObjects()->SetObject(id, gameObject, s_InitialSpawnDone, false);
    }

    GameObject* ClientScene::FindClientObject(NetworkObjectId id)
    {
        return get_clientObjects()->FindGameObject(id);
    }
}

OSTREL_CLASS(LudexEngine::Networking::ClientScene, System::Object, Sealed)
{
    OSTREL_FIELD(s_LocalPlayerSlots, Private)
    OSTREL_FIELD(s_ReadyServerConnection, Private)
    OSTREL_FIELD(s_IsClientReady, Private)
    OSTREL_FIELD(s_InitialSpawnDone, Private)
    OSTREL_FIELD(s_ClientObjects, Private)
    OSTREL_METHODS(get_localPlayerSlots, get_readyServerConnection, get_isClientReady, get_clientObjects,
        get_objectsById, OnConnectionLost, AttachLocalPlayer, SetClientObject, FindClientObject)
}
