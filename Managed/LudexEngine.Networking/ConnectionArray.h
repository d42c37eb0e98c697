// A table of connections by connection id: remote ones in slots indexed by their transport id,
// in-process ones under -1, -2, ... in the order they were added.
#pragma once

#include "Managed/LudexEngine.Networking/NetworkConnection.h"

namespace LudexEngine::Networking
{
    struct ConnectionArray : System::Object
    {
        // Id -k is element k-1.
        ostrel::Ref<ConnectionList> LocalConnections;
        // Slot i holds the connection with id i, or none. Neither list ever shrinks.
        ostrel::Ref<ConnectionList> RemoteConnections;

        void _ctor();

        ConnectionList* get_LocalConnections() { return LocalConnections; }
        ConnectionList* get_RemoteConnections() { return RemoteConnections; }
        // Every remote slot, occupied or not.
        int32_t get_Count() { return RemoteConnections->get_Count(); }
        // The lowest id in use.
        int32_t get_LocalIndex() { return -LocalConnections->get_Count(); }

        // The id, or -1 (with a warning) for a negative id or an occupied slot.
        int32_t Add(int32_t connectionId, NetworkConnection* connection);
        // The new, negative id, also set on the connection.
        int32_t AddLocal(NetworkConnection* connection);
        // Local ids too; an id past the slots warns.
        NetworkConnection* Get(int32_t connectionId);
        // Remote slots only, without a warning.
        NetworkConnection* GetIfPresent(int32_t connectionId);
        void Remove(int32_t connectionId);
        // Whether a connection holds a valid player of that game object; the connection examined last
        // is given out either way.
        bool ContainsPlayer(GameObject* player, NetworkConnection*& connection);
    };
}
