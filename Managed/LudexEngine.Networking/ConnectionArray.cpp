#include "Managed/LudexEngine.Networking/ConnectionArray.h"

#include "Managed/LudexEngine.Networking/LogFilter.h"

namespace LudexEngine::Networking
{
    void ConnectionArray::_ctor()
    {
        LocalConnections = ostrel::New<ConnectionList>();
        RemoteConnections = ostrel::New<ConnectionList>();
    }

    int32_t ConnectionArray::Add(int32_t connectionId, NetworkConnection* connection)
    {
        if (connectionId < 0)
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("ConnectionArray.Add: id %d is below 0", connectionId);
            return -1;
        }
        if (connectionId < get_Count() && RemoteConnections->get_Item(connectionId) != nullptr)
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("ConnectionArray.Add: id %d is taken", connectionId);
            return -1;
        }
        while (connectionId >= get_Count())
            RemoteConnections->Add(nullptr);
        RemoteConnections->set_Item(connectionId, connection);
        return connectionId;
    }

    int32_t ConnectionArray::AddLocal(NetworkConnection* connection)
    {
        LocalConnections->Add(connection);
        const int32_t id = -LocalConnections->get_Count();
        connection->ConnectionId = id;
        return id;
    }

    NetworkConnection* ConnectionArray::Get(int32_t connectionId)
    {
        if (connectionId < 0)
        {
            const int32_t index = -connectionId - 1;
            return index < LocalConnections->get_Count() ? LocalConnections->get_Item(index) : nullptr;
        }
        if (connectionId >= get_Count())
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("ConnectionArray.Get: no slot %d", connectionId);
            return nullptr;
        }
        return RemoteConnections->get_Item(connectionId);
    }

    NetworkConnection* ConnectionArray::GetIfPresent(int32_t connectionId)
    {
        if (connectionId < 0 || connectionId >= get_Count())
            return nullptr;
        return RemoteConnections->get_Item(connectionId);
    }

    void ConnectionArray::Remove(int32_t connectionId)
    {
        if (connectionId < 0)
        {
            const int32_t index = -connectionId - 1;
            if (index < LocalConnections->get_Count())
                LocalConnections->set_Item(index, nullptr);
            return;
        }
        if (connectionId >= get_Count())
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("ConnectionArray.Remove: no slot %d", connectionId);
            return;
        }
        RemoteConnections->set_Item(connectionId, nullptr);
    }

    bool ConnectionArray::ContainsPlayer(GameObject* player, NetworkConnection*& connection)
    {
        connection = nullptr;
        if (!LudexEngine::Object::op_Implicit(player))
            return false;
        for (int32_t id = get_LocalIndex(); id < get_Count(); ++id)
        {
            connection = Get(id);
            if (connection == nullptr)
                continue;
            ostrel::Ref<PlayerControllerList> players = connection->get_PlayerControllers();
            for (int32_t i = 0; i < players->get_Count(); ++i)
            {
                PlayerController* controller = players->get_Item(i);
                if (controller->get_IsValid() && controller->GameObject.Get() == player)
                    return true;
            }
        }
        return false;
    }
}

OSTREL_CLASS(LudexEngine::Networking::ConnectionArray, System::Object)
{
    OSTREL_FIELDS(LocalConnections, RemoteConnections)
    OSTREL_CTOR()
    OSTREL_METHODS(get_LocalConnections, get_RemoteConnections, get_Count, get_LocalIndex, Add, AddLocal, Get,
        GetIfPresent, Remove, ContainsPlayer)
}
