// The network test player's probe (NetworkProbes.NetworkProbe in "NetworkProbes.dll"): with
// LUDEX_NET_ROLE=host it starts a host on a free loopback port and logs "host port N"; with
// LUDEX_NET_ROLE=client it connects to 127.0.0.1 on LUDEX_NET_PORT. Each side's player appears at
// one of the host's two start positions, moves 2 units (the host's along x, the client's along y)
// and logs "local X Y" and "remote X Y" every 60 frames and when done; a side quits a while after it has
// seen the other player stop where it should, the client first, so that the last states of both arrive.
// With LUDEX_NET_ROLE=hud it puts a NetworkManagerHUD next to its manager, to be driven by the input
// script, and logs "hud server on|off" and "hud client on|off" whenever one changes.
// With LUDEX_NET_ROLE=migrate-host or migrate-client the manager has a NetworkMigrationManager: the
// host (three start positions) leaves once it has three players; the client it lists with the lowest
// connection id takes over as host on a free port and logs "took over as host on port N", the other
// reconnects to the chosen address on LUDEX_NET_RECONNECT_PORT; then each moves its player 1 unit (the new host's along x,
// the other's along y) and logs "local X Y" and "remote X Y" as above.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/NetworkIdentity.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/NetworkManagerHUD.h"
#include "Managed/LudexEngine.Networking/NetworkMigrationManager.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"
#include "Managed/LudexEngine.Networking/NetworkText.h"
#include "Managed/LudexEngine.Networking/NetworkTransform.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkLoopbackLayer.h"
#include "Modules/Oknet/OknetManager.h"

namespace NetworkProbes
{
    using namespace LudexEngine;
    using namespace LudexEngine::Networking;

    // Players are made in code on both sides: the package's settings are not stored by the engine's
    // serializer, so a prefab's copy would lose them.
    struct ProbeManager : NetworkManager
    {
        void _ctor() { NetworkManager::_ctor(); }
        void OnServerPlayerRequestedImpl(NetworkConnection* connection, int16_t playerControllerId);
        // Logs how each client left (error 0: it said so), then the default handling.
        void OnServerClientDisconnectedImpl(NetworkConnection* connection);

        static inline int32_t s_ClientsLeft = 0;
    };

    struct NetworkProbe : MonoBehaviour
    {
        int32_t frame;
        int32_t moves;
        int32_t doneFrame;
        bool host;
        Vector3 lastRemote;
        int32_t stillFrames;
        bool hud;
        int32_t hudState;  // bit 0 server active, bit 1 client connected; -1 before the first frame
        ostrel::Ref<ProbeManager> manager;
        ostrel::Ref<NetworkMigrationManager> migration;
        int32_t migrationStep;  // 0 before the host is lost, 1 choosing, 2 reconnect due, 3 migrated
        int32_t migrationFrame;
        int32_t peerCount;

        void Start();
        void Update();
        void StartWithPanel();
        void LogPanelState();
        void StartMigrating(bool asHost);
        // Whether the players may move: always, or once migrated.
        bool FollowMigration();

        static NetworkAssetId PlayerAssetId()
        {
            NetworkAssetId id{};
            id.SetByte(0, 0x42);
            return id;
        }
        static GameObject* MakePlayer(Vector3 position);
        static GameObject* SpawnPlayer(Vector3 position, NetworkAssetId) { return MakePlayer(position); }
        static void UnspawnPlayer(GameObject* spawned) { Object::Destroy(spawned); }
    };

    namespace
    {
        void LogLine(const char* format, double a = 0, double b = 0)
        {
            char text[128];
            std::snprintf(text, sizeof(text), format, a, b);
            Debug::Log(ostrel::NewString(text));
        }

        GameObject* LocalPlayer()
        {
            PlayerControllerList* slots = ClientScene::get_localPlayerSlots();
            for (int32_t i = 0; i < slots->get_Count(); ++i)
                if (PlayerController* player = slots->get_Item(i);
                    player != nullptr && Object::op_Implicit(player->GameObject))
                    return player->GameObject;
            return nullptr;
        }

        // The first active player object that is not this side's own.
        GameObject* RemotePlayer(bool host)
        {
            SpawnedObjectTable* objects = host ? NetworkServer::get_ServerObjects() : ClientScene::get_objectsById();
            for (int32_t i = 0; i < objects->get_Count(); ++i)
            {
                NetworkIdentity* identity = objects->get_Item(i).Identity;
                if (Object::op_Implicit(identity) && !identity->get_IsLocalPlayer() &&
                    identity->get_gameObject()->get_activeSelf())
                    return identity->get_gameObject();
            }
            return nullptr;
        }

        int32_t PortFrom(const char* name)
        {
            const char* value = std::getenv(name);
            return value != nullptr ? std::atoi(value) : 0;
        }

        // The local port of the server's transport host.
        uint16_t BoundServerPort()
        {
            return OknetManager::Get()
                .GetHostTable()
                .slots[NetworkServer::get_TransportHostId()]
                .host->GetHost()
                .GetLocalPort();
        }

        void AddStart(Vector3 position)
        {
            GameObject* start = ostrel::New<GameObject>(ostrel::NewString("Start"));
            start->get_transform()->set_position(position);
            start->AddComponent<NetworkStartPosition>();
        }
    }

    GameObject* NetworkProbe::MakePlayer(Vector3 position)
    {
        GameObject* player = ostrel::New<GameObject>(ostrel::NewString("Player"));
        player->get_transform()->set_position(position);
        NetworkIdentity* identity = player->AddComponent<NetworkIdentity>();
        identity->set_LocalPlayerAuthority(true);
        identity->AssignAssetId(PlayerAssetId());
        NetworkTransform* sync = player->AddComponent<NetworkTransform>();
        sync->set_SyncKind(TransformSyncKind::Transform);
        sync->set_SyncedAxes(RotationAxes::None);
        sync->set_SendInterval(0.05f);
        return player;
    }

    void ProbeManager::OnServerPlayerRequestedImpl(NetworkConnection* connection, int16_t playerControllerId)
    {
        Transform* start = PickStartPosition();
        GameObject* player = NetworkProbe::MakePlayer(start != nullptr ? start->get_position() : Vector3{0, 0, 0});
        NetworkServer::AddPlayer(connection, player, playerControllerId);
    }

    void ProbeManager::OnServerClientDisconnectedImpl(NetworkConnection* connection)
    {
        LogLine("client left, error %.0f", connection->get_LastError());
        ++s_ClientsLeft;
        NetworkManager::OnServerClientDisconnectedImpl(connection);
    }

    void NetworkProbe::Start()
    {
        const char* role = std::getenv("LUDEX_NET_ROLE");
        const char* port = std::getenv("LUDEX_NET_PORT");
        host = role != nullptr && std::string(role) == "host";
        // Every host of the probe, the client's too, on loopback.
        NetworkManager::set_TransportLayer(NetworkLoopback::NewLoopbackTransportLayer());
        manager = get_gameObject()->AddComponent<ProbeManager>();
        manager->set_PersistAcrossScenes(false);
        // Channel 1, the transform's, reliable and in order: the proxy neither loses a player's last
        // state nor lets an older one overtake it.
        manager->set_UseCustomConfiguration(true);
        // A loaded machine (sanitized builds, many tests at once) can stall a process for seconds: a
        // peer is given up only after 10 s without a word. Orderly leaves are heard at once.
        manager->get_ConnectionSettings()->set_DisconnectTimeout(10000);
        manager->get_ChannelKinds()->Add(5);
        manager->get_ChannelKinds()->Add(5);
        if (role != nullptr && std::string(role) == "hud")
            return StartWithPanel();
        if (role != nullptr && std::string(role).rfind("migrate-", 0) == 0)
            StartMigrating(std::string(role) == "migrate-host");
        if (host)
        {
            AddStart(Vector3{-3, 0, 0});
            AddStart(Vector3{3, 0, 0});
            if (migration.Get() != nullptr)
                AddStart(Vector3{0, 3, 0});
            manager->set_SpawnPositionRule(SpawnPositionRule::RoundRobin);
            manager->set_BindToAddress(true);
            manager->set_BindAddress(ostrel::NewString("127.0.0.1"));
            manager->set_ServerPort(0);
            if (manager->LaunchHost() == nullptr)
            {
                LogLine("host did not start");
                Application::Quit(1);
                return;
            }
            LogLine("host port %.0f", BoundServerPort());
            return;
        }
        ClientScene::AddSpawnHandlers(PlayerAssetId(), ostrel::NewDelegate<SpawnHandler, &NetworkProbe::SpawnPlayer>(),
            ostrel::NewDelegate<UnspawnHandler, &NetworkProbe::UnspawnPlayer>());
        manager->set_ServerAddress(ostrel::NewString("127.0.0.1"));
        manager->set_ServerPort(port != nullptr ? std::atoi(port) : 0);
        manager->LaunchClient();
    }

    void NetworkProbe::StartMigrating(bool asHost)
    {
        host = asHost;
        migration = get_gameObject()->AddComponent<NetworkMigrationManager>();
        migration->set_MigrationGuiVisible(false);
        manager->SetMigrationComponent(migration);
    }

    bool NetworkProbe::FollowMigration()
    {
        if (migration.Get() == nullptr)
            return true;
        PeerInfoArray* peers = migration->get_KnownPeers();
        if (peers != nullptr && int32_t(peers->Length()) != peerCount && migrationStep == 0)
        {
            peerCount = int32_t(peers->Length());
            LogLine("peers %.0f, this one %.0f", peerCount, migration->get_PreviousConnectionId());
        }
        if (host && migrationStep == 0)
        {
            // The first host leaves once every peer's player is there and the lists had time to arrive.
            if (NetworkServer::get_IsActive() && NetworkServer::get_ServerObjects()->get_Count() == 3 &&
                ++migrationFrame == 150)
            {
                LogLine("host leaving");
                manager->HaltHost();
                LogLine(migration->get_HostShutDown() ? "host offers migration" : "host offers no migration");
                Application::Quit(0);
            }
            return false;
        }
        if (migrationStep == 0 && migration->get_LostHost())
        {
            ostrel::Ref<PeerInfoMessage> chosen;
            bool thisPeer = false;
            if (!migration->ChooseNewHost(chosen, thisPeer))
            {
                LogLine("no new host");
                Application::Quit(2);
                return false;
            }
            migration->set_ChosenHostAddress(chosen->PeerAddress);
            if (thisPeer)
            {
                // The port is the system's pick at the bind: one picked before and left free a while can be
                // taken by then.
                manager->set_ServerPort(0);
                if (migration->TakeOverAsHost(0))
                    LogLine("took over as host on port %.0f", BoundServerPort());
                else
                    LogLine("could not take over");
                host = true;
                migrationStep = 3;
            }
            else
            {
                Debug::Log(ostrel::NewString(("reconnecting to " + NetTextOf(chosen->PeerAddress)).c_str()));
                migrationStep = 2;
                migrationFrame = frame + 100;
            }
        }
        if (migrationStep == 2 && frame >= migrationFrame)
        {
            // As the panel's reconnect button does, on the port the new host is reached at.
            manager->set_ServerPort(PortFrom("LUDEX_NET_RECONNECT_PORT"));
            migration->ResetMigration(migration->get_PreviousConnectionId());
            manager->set_ServerAddress(migration->get_ChosenHostAddress());
            manager->get_Client()->ReconnectToNewHost(migration->get_ChosenHostAddress(), manager->get_ServerPort());
            migrationStep = 3;
        }
        return migrationStep == 3;
    }

    void NetworkProbe::StartWithPanel()
    {
        hud = true;
        hudState = -1;
        manager->set_BindToAddress(true);
        manager->set_BindAddress(ostrel::NewString("127.0.0.1"));
        manager->set_ServerAddress(ostrel::NewString("127.0.0.1"));
        manager->set_ServerPort(0);
        NetworkManagerHUD* panel = get_gameObject()->AddComponent<NetworkManagerHUD>();
        LogLine(panel->get_Manager() == manager.Get() ? "hud found its manager" : "hud without manager");
    }

    void NetworkProbe::LogPanelState()
    {
        const int32_t state = (NetworkServer::get_IsActive() ? 1 : 0) | (manager->HasConnectedClient() ? 2 : 0);
        if (hudState != -1 && (state & 1) != (hudState & 1))
            LogLine((state & 1) != 0 ? "hud server on" : "hud server off");
        if (hudState != -1 && (state & 2) != (hudState & 2))
            LogLine((state & 2) != 0 ? "hud client on" : "hud client off");
        hudState = state;
    }

    void NetworkProbe::Update()
    {
        // The frames of a headless run take no time; a few milliseconds each let packets travel.
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        ++frame;
        if (hud)
            return LogPanelState();
        if (!FollowMigration())
            return;
        const int32_t moveCount = migration.Get() != nullptr ? 50 : 100;
        GameObject* local = LocalPlayer();
        GameObject* remote = RemotePlayer(host);
        if (local != nullptr && remote != nullptr && moves < moveCount)
        {
            Transform* transform = local->get_transform();
            const Vector3 step = host ? Vector3{0.02f, 0, 0} : Vector3{0, 0.02f, 0};
            transform->set_position(transform->get_position() + step);
            ++moves;
        }
        if (remote != nullptr)
        {
            const Vector3 at = remote->get_transform()->get_position();
            stillFrames = at == lastRemote ? stillFrames + 1 : 0;
            lastRemote = at;
        }
        // The other player ends 2 units from its start position: the client's at (3, 2), the host's at (-1, 0).
        // After a migration the new host's (from (3, 0)) ends at (4, 0), the other's (from (0, 3)) at (0, 4).
        Vector3 expected = host ? Vector3{3, 2, 0} : Vector3{-1, 0, 0};
        if (migration.Get() != nullptr)
            expected = host ? Vector3{0, 4, 0} : Vector3{4, 0, 0};
        const bool arrived = remote != nullptr && std::fabs(lastRemote.x - expected.x) < 0.001f &&
            std::fabs(lastRemote.y - expected.y) < 0.001f;
        const bool done = moves == moveCount && arrived && stillFrames > 20;
        if (frame % 60 == 0 || (done && doneFrame == 0))
        {
            if (local != nullptr)
                LogLine("local %.2f %.2f", local->get_transform()->get_position().x,
                    local->get_transform()->get_position().y);
            if (remote != nullptr)
                LogLine("remote %.2f %.2f", lastRemote.x, lastRemote.y);
        }
        if (done && doneFrame == 0)
            doneFrame = frame;
        // Both stay a while for their last states to arrive (a lost one is sent again), the host longest and
        // until the client left (or for about six seconds more).
        const bool hostMayGo = ProbeManager::s_ClientsLeft > 0 || frame > doneFrame + 1800;
        if (doneFrame != 0 && frame > doneFrame + (host ? 300 : 150) && (!host || hostMayGo))
        {
            LogLine("quitting");
            manager->HaltHost();
            Application::Quit(0);
        }
    }
}

OSTREL_NAMESPACE(NetworkProbes, "NetworkProbes.dll")

OSTREL_CLASS(NetworkProbes::ProbeManager, LudexEngine::Networking::NetworkManager)
{
    OSTREL_CTOR()
    OSTREL_OVERRIDES(OnServerPlayerRequested, OnServerClientDisconnected)
}

OSTREL_CLASS(NetworkProbes::NetworkProbe, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(frame, Private)
    OSTREL_FIELD(moves, Private)
    OSTREL_FIELD(doneFrame, Private)
    OSTREL_FIELD(host, Private)
    OSTREL_FIELD(lastRemote, Private)
    OSTREL_FIELD(stillFrames, Private)
    OSTREL_FIELD(hud, Private)
    OSTREL_FIELD(hudState, Private)
    OSTREL_FIELD(manager, Private)
    OSTREL_FIELD(migration, Private)
    OSTREL_FIELD(migrationStep, Private)
    OSTREL_FIELD(migrationFrame, Private)
    OSTREL_FIELD(peerCount, Private)
    OSTREL_METHODS(Start, Update, StartWithPanel, LogPanelState, StartMigrating, FollowMigration, MakePlayer,
        SpawnPlayer, UnspawnPlayer)
}
