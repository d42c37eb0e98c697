// Host migration: the server keeps every client told of all peers and the objects each owns; a
// client that loses its host parks its copies of the peers' players, one peer (the remaining one
// with the lowest connection id) becomes the new host on the same port, and the others reconnect to
// it and ask for their parked players back. Also the default panel that walks a user through it.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.Networking/Matchmaking.h"
#include "Managed/LudexEngine.Networking/NetworkClient.h"
#include "Managed/LudexEngine.Networking/NetworkMessages.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"

namespace LudexEngine::Networking
{
    struct NetworkIdentity;

    struct HostLossSceneChoice : System::Object
    {
        static constexpr int32_t StayInScene = 0;
        static constexpr int32_t LeaveScene = 1;
    };

    // A parked object of a lost host's peer; player controller id -1 for an owned object that is no player.
    struct OrphanedPlayer
    {
        NetworkObjectId ObjectId;
        int16_t PlayerControllerId;
        ostrel::Ref<GameObject> Object;
    };

    typedef System::Collections::Generic::List<OrphanedPlayer> OrphanedPlayerList;
    typedef System::Collections::Generic::Dictionary<int32_t, OrphanedPlayerList*> OrphanedPlayerTable;

    struct NetworkMigrationManager : MonoBehaviour
    {
        // Never a connection id: the choice before any candidate.
        static constexpr int32_t kNoCandidateId = 50000;
        static constexpr int32_t kUnavailablePlatform = 17;

        bool m_MigrationEnabled;
        bool m_MigrationGuiVisible;
        int32_t m_GuiOffsetX;
        int32_t m_GuiOffsetY;

        ostrel::Ref<NetworkClient> m_AttachedClient;
        ostrel::Ref<Match::MatchInfo> m_AttachedMatch;
        bool m_AwaitingHostRole;
        bool m_AwaitingReconnect;
        bool m_LostHost;
        bool m_HostShutDown;
        int32_t m_PreviousConnectionId;
        ostrel::Ref<System::String> m_ChosenHostAddress;
        ostrel::Ref<PeerInfoMessage> m_ChosenHostInfo;
        ostrel::Ref<PeerListMessage> m_PeerListBuffer;
        ostrel::Ref<PeerInfoArray> m_KnownPeers;
        ostrel::Ref<OrphanedPlayerTable> m_OrphanedPlayers;

        void _ctor();

        bool get_MigrationEnabled() { return m_MigrationEnabled; }
        void set_MigrationEnabled(bool value) { m_MigrationEnabled = value; }
        bool get_MigrationGuiVisible() { return m_MigrationGuiVisible; }
        void set_MigrationGuiVisible(bool value) { m_MigrationGuiVisible = value; }
        int32_t get_GuiOffsetX() { return m_GuiOffsetX; }
        void set_GuiOffsetX(int32_t value) { m_GuiOffsetX = value; }
        int32_t get_GuiOffsetY() { return m_GuiOffsetY; }
        void set_GuiOffsetY(int32_t value) { m_GuiOffsetY = value; }

        NetworkClient* get_AttachedClient() { return m_AttachedClient; }
        Match::MatchInfo* get_AttachedMatch() { return m_AttachedMatch; }
        bool get_AwaitingHostRole() { return m_AwaitingHostRole; }
        void set_AwaitingHostRole(bool value) { m_AwaitingHostRole = value; }
        bool get_AwaitingReconnect() { return m_AwaitingReconnect; }
        void set_AwaitingReconnect(bool value) { m_AwaitingReconnect = value; }
        bool get_LostHost() { return m_LostHost; }
        bool get_HostShutDown() { return m_HostShutDown; }
        int32_t get_PreviousConnectionId() { return m_PreviousConnectionId; }
        System::String* get_ChosenHostAddress() { return m_ChosenHostAddress; }
        void set_ChosenHostAddress(System::String* value) { m_ChosenHostAddress = value; }
        PeerInfoMessage* get_ChosenHostInfo() { return m_ChosenHostInfo; }
        PeerListMessage* get_PeerListBuffer() { return m_PeerListBuffer; }
        PeerInfoArray* get_KnownPeers() { return m_KnownPeers; }
        OrphanedPlayerTable* get_OrphanedPlayers() { return m_OrphanedPlayers; }

        // Engine messages.
        void Start() { ResetMigration(-1); }
        void OnGUI();

        void ResetMigration(int32_t reconnectId);
        void AttachClient(NetworkClient* client, Match::MatchInfo* match);
        void BroadcastAuthorityChange(NetworkConnection* connection, NetworkIdentity* identity, bool granted);
        void BroadcastPeerList();
        void HandlePeerList(NetworkMessage* message);
        void HandlePeerAuthority(NetworkMessage* message);
        // True keeps the current scene: the manager then skips the rest of its disconnect handling.
        bool HandleHostLostOnClient(NetworkConnection* connection);
        void ParkPlayerObjects();
        void HandleHostShutdownOnHost();
        bool TakeOverAsHost(int32_t port);
        void HandleReconnectPlayer(NetworkMessage* message);
        bool RestorePlayerForConnection(NetworkConnection* connection, GameObject* parked, int32_t oldConnectionId,
            int16_t playerControllerId);
        bool RestoreObjectForConnection(NetworkConnection* connection, GameObject* parked, int32_t oldConnectionId);
        void AddOrphanedPlayer(GameObject* object, int32_t oldConnectionId, NetworkObjectId objectId,
            int16_t playerControllerId);
        // The first record of the old connection with both ids, or none.
        GameObject* FindOrphanedPlayer(int32_t oldConnectionId, NetworkObjectId objectId, int16_t playerControllerId);
        void RemoveOrphanedPlayers(int32_t oldConnectionId);
        void DrawHostPanel();
        void DrawClientPanel();
        // The panels' choice button: the choice goes into ChosenHostInfo, found or not.
        void ChooseFromPanel(bool fromHost);

        // The hooks, in slot order (the overloaded reconnect form dispatches under a name of its own).
        OSTREL_DISPATCH(OnHostLost) void OnHostLostImpl(NetworkConnection*, int32_t& choice)
        {
            choice = HostLossSceneChoice::StayInScene;
        }
        OSTREL_DISPATCH(OnHostShutdown) void OnHostShutdownImpl() {}
        OSTREL_DISPATCH(OnPlayerReconnecting)
        void OnPlayerReconnectingImpl(NetworkConnection* connection, GameObject* parked, int32_t oldConnectionId,
            int16_t playerControllerId)
        {
            RestorePlayerForConnection(connection, parked, oldConnectionId, playerControllerId);
        }
        OSTREL_DISPATCH(OnPlayerReconnectingWithData)
        void OnPlayerReconnectingWithDataImpl(NetworkConnection* connection, GameObject* parked,
            int32_t oldConnectionId, int16_t playerControllerId, NetworkReader*)
        {
            RestorePlayerForConnection(connection, parked, oldConnectionId, playerControllerId);
        }
        OSTREL_DISPATCH(OnObjectReconnecting)
        void OnObjectReconnectingImpl(NetworkConnection* connection, GameObject* parked, int32_t oldConnectionId)
        {
            RestoreObjectForConnection(connection, parked, oldConnectionId);
        }
        OSTREL_DISPATCH(OnPeerListUpdated) void OnPeerListUpdatedImpl(PeerListMessage* peers);
        OSTREL_DISPATCH(OnPeerAuthorityUpdated)
        void OnPeerAuthorityUpdatedImpl(GameObject* object, int32_t connectionId, bool granted);
        OSTREL_DISPATCH(ChooseNewHost) bool ChooseNewHostImpl(ostrel::Ref<PeerInfoMessage>& chosen, bool& isThisPeer);

    private:
        bool IsUnavailablePlatform(const char* operation);
        PeerInfoMessage* DescribeConnection(int32_t slot, NetworkConnection* connection);
        void DrawStopButton(float y);
    };
}
