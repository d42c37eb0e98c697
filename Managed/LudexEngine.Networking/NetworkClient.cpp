// The client: preparing its host, the connect sequence with the name lookup, the per-frame poll,
// the errors reported to its handlers, sends, statistics and teardown.
#include "Managed/LudexEngine.Networking/NetworkClient.h"

#include <netdb.h>
#include <sys/socket.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <thread>

#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/Matchmaking.h"
#include "Managed/LudexEngine.Networking/NetworkCrc.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"
#include "Managed/LudexEngine.Networking/TunnelEndPoints.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // On this platform Connect and ReconnectToNewHost hand the address text on as it stands
        // and start no name lookup.
        const int32_t kPlatformWebPlayer = 17;
        // Size of the array that GenerateError serializes its ErrorMessage into.
        const int32_t kErrorMessageBufferSize = 200;

        // The platform's socket error codes of a failed lookup.
        const int32_t kSocketHostNotFound = 11001;
        // This code and its neighbours are what SystemHostAddressLookup returns for a failed
        // lookup. They must stay nonzero, because TakeHostLookupResult takes 0 as success.
        const int32_t kSocketTryAgain = 11002;
        const int32_t kSocketNoRecovery = 11003;
        const int32_t kSocketError = -1;

        // A lookup in flight: the client and its worker thread each hold one reference.
        struct PendingHostLookup
        {
            // Starts at 2 because both owners exist from the start: m_PendingLookup and the
            // worker. Whichever calls Release last deletes the object, so neither has to wait for
            // the other.
            std::atomic<int32_t> references{2};
            // The worker fills addresses and socketError first and sets this flag afterwards.
            // Until it reads true, the client must not touch those two fields.
            std::atomic<bool> done{false};
            std::string host;
            std::vector<std::string> addresses;
            int32_t socketError = 0;

            // fetch_sub returns the count before the subtraction, so 1 marks the last owner. With
            // two references the first call sees 2 and leaves the object alone, the second sees 1
            // and deletes it. After Release the caller must not use its pointer again.
            void Release()
            {
                if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
                    LUDEX_DELETE(this, kMemNetwork);
            }
        };

        // Runs on the worker thread and blocks until the resolver answers. It returns 0 or a
        // nonzero socket code and appends the IPv4 addresses in the resolver's order, which
        // matters because the client connects to the first one.
        int32_t SystemHostAddressLookup(const std::string& host, std::vector<std::string>& addresses)
        {
            addrinfo hints{};
            hints.ai_family = AF_INET;
            // Naming one socket type keeps getaddrinfo from listing the same address once per
            // type.
            hints.ai_socktype = SOCK_DGRAM;
            addrinfo* found = nullptr;
            // No service name is passed, so the results carry no port. The port travels separately
            // in ServerPort.
            const int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
            if (result != 0)
            {
                if (result == EAI_NONAME)
                    return kSocketHostNotFound;
                if (result == EAI_AGAIN)
                    return kSocketTryAgain;
                return result == EAI_FAIL ? kSocketNoRecovery : kSocketError;
            }
            // An entry that cannot be turned into text is skipped, so a result of 0 can still come
            // with an empty list. TakeHostLookupResult treats that case as a failure of its own.
            for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next)
            {
                char text[INET_ADDRSTRLEN] = {};
                const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
                if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) != nullptr)
                    addresses.push_back(text);
            }
            // The list belongs to this function once getaddrinfo succeeds. The texts were copied
            // into addresses, so nothing refers to it any more.
            freeaddrinfo(found);
            return 0;
        }

        // The client keeps its lookup as a bare pointer, so the reference behind it is counted by
        // hand. A null pointer gives null, which the callers read as no lookup in flight.
        PendingHostLookup* LookupOf(System::IntPtr pointer)
        {
            return static_cast<PendingHostLookup*>(pointer.value);
        }

        bool IsValidIpV6(const std::string& address)
        {
            for (char c : address)
            {
                const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                if (!hex && c != ':')
                    return false;
            }
            return true;
        }

        // The comparison is exact, so a different casing of the local host name goes through the
        // name lookup instead.
        bool IsLoopbackText(const std::string& address)
        {
            return address == NetworkClient::kLoopbackAddress || address == NetworkClient::kLocalHostName;
        }
    }

    // Leaves the client idle: state None and host id -1, so UpdateImpl returns at once until a
    // Connect call has added a host. Configure may be called in between to replace the default
    // topology.
    void NetworkClient::_ctor()
    {
        if (LogFilter::get_DeveloperOn())
            NetLogLine("Client created version %d", 1);
        ConnectionClass = ostrel::NewDelegate<NetworkConnectionFactory, &NetworkSimpleServer::NewConnection>();
        HostPort = 0;
        UseSimulator = false;
        SimulatedLatency = 0;
        PacketLoss = 0;
        ServerIp = ostrel::NewString("");
        ServerPort = 0;
        // -1 stands for no host. UpdateImpl, GetRtt, DisconnectImpl and Shutdown all test for it
        // before they use the id.
        ClientHostId = -1;
        ClientConnectionId = -1;
        Handlers = ostrel::New<MessageHandlerTable>();
        ReceiveBuffer = ByteArray::New(kReceiveBufferSize);
        // The reader is built over the same array that the transport receives into, so HandleEvent
        // rewinds it for a new event instead of creating another reader.
        ReceiveReader = ostrel::New<NetworkReader>(ReceiveBuffer.Get());
        ConnectState = ClientConnectState::None;
        RequestedServerHost = ostrel::NewString("");
        m_PendingLookup.value = nullptr;
        // From here on UpdateClients polls this client. It stays in the shared list until Shutdown
        // takes it out.
        AddClient(this);
    }

    // Adopts a connection that already exists and goes straight to Connected, which lets CanSend
    // pass at once. No host is added, so ClientHostId stays -1: UpdateImpl does no receiving for
    // such a client and GetRtt gives 0.
    void NetworkClient::_ctor(NetworkConnection* connection)
    {
        _ctor();
        SetActive(true);
        Connection = connection;
        ConnectState = ClientConnectState::Connected;
        connection->SetHandlers(Handlers);
        RegisterSystemHandlers(false);
    }

    // Creates the list on first use. ShutdownAll puts a new list in its place, so a pointer
    // obtained here should not be kept across that call.
    ClientList* NetworkClient::get_AllClients()
    {
        if (AllClients.Get() == nullptr)
            AllClients = ostrel::New<ClientList>();
        return AllClients;
    }

    // Accepts 0 to 65535, both ends included. A bad value raises before the assignment, so the old
    // port remains. The port is read when a host is added, so a change does not affect a host that
    // is already open.
    void NetworkClient::set_HostPort(int32_t value)
    {
        if (value < 0)
            ostrel::ThrowNew("System", "ArgumentException", "Port must not be a negative number.");
        if (value > 65535)
            ostrel::ThrowNew("System", "ArgumentException", "Port must not be greater than 65535.");
        HostPort = value;
    }

    // The topology is read in PrepareForConnect, so it has to be set before Connect. Without it
    // that method builds a default one. The result is true in both overloads.
    bool NetworkClient::Configure(ConnectionConfig* config, int32_t maxConnections)
    {
        Topology = ostrel::New<HostTopology>(config, maxConnections);
        return true;
    }

    bool NetworkClient::Configure(HostTopology* topology)
    {
        Topology = topology;
        return true;
    }

    // Common first step of the Connect overloads. SetActive comes first because it initializes the
    // transport layer on the first activation, and AddHost below needs that layer. The handlers
    // are registered before the host exists, so no event can arrive ahead of them.
    void NetworkClient::PrepareForConnect(bool usePlatformSpecificProtocols)
    {
        SetActive(true);
        RegisterSystemHandlers(false);
        // A topology set through Configure is left untouched, so the protocol argument has an
        // effect only when the default is built here. The default survives in Topology, and a
        // second Connect uses it again.
        if (Topology.Get() == nullptr)
        {
            ConnectionConfig* config = ostrel::New<ConnectionConfig>();
            config->AddChannel(5);
            config->AddChannel(0);
            config->set_UsePlatformSpecificProtocols(usePlatformSpecificProtocols);
            Topology = ostrel::New<HostTopology>(config, 8);
        }
        ITransportLayer* layer = NetworkManager::get_TransportLayer();
        if (UseSimulator)
        {
            // Below 6 the division would give a minimum of 0 or less, so 1 is used instead. A
            // latency of 5 gives 1 and 15, a latency of 100 gives 100 / 3 - 1 = 32 and 300.
            const int32_t minimum = SimulatedLatency < 6 ? 1 : SimulatedLatency / 3 - 1;
            const int32_t maximum = SimulatedLatency * 3;
            if (LogFilter::get_DebugOn())
                NetLogLine("AddHost Using Simulator %d/%d", minimum, maximum);
            ClientHostId = layer->AddHostWithSimulator(Topology.Get(), minimum, maximum, HostPort);
        }
        else
        {
            ClientHostId = layer->AddHost(Topology.Get(), HostPort, nullptr);
        }
    }

    // Sends nothing yet. It picks the address and leaves the state at Resolved or Resolving; the
    // next UpdateImpl then opens the connection through ContinueConnect. A caller therefore learns
    // the outcome from the state or the handlers, not from this call.
    void NetworkClient::Connect(System::String* serverIp, int32_t serverPort)
    {
        PrepareForConnect(false);
        const std::string address = NetTextOf(serverIp);
        if (LogFilter::get_DebugOn())
            NetLogLine("Client Connect: %s:%d", address.c_str(), serverPort);
        ServerPort = serverPort;
        if (NetworkEnvironment::Platform() == kPlatformWebPlayer)
        {
            ServerIp = serverIp;
            ConnectState = ClientConnectState::Resolved;
        }
        else if (IsLoopbackText(address))
        {
            ServerIp = ostrel::NewString(kLoopbackAddress);
            ConnectState = ClientConnectState::Resolved;
        }
        else if (address.find(':') != std::string::npos && IsValidIpV6(address))
        {
            // An IPv6 literal needs no lookup, and SystemHostAddressLookup asks for IPv4 results
            // only. A dotted IPv4 literal has no colon and takes the lookup path below.
            ServerIp = serverIp;
            ConnectState = ClientConnectState::Resolved;
        }
        else
        {
            if (LogFilter::get_DebugOn())
                NetLogLine("Async DNS START:%s", address.c_str());
            // Kept for the log lines of TakeHostLookupResult, which runs in a later poll when the
            // argument is no longer at hand.
            RequestedServerHost = serverIp;
            ConnectState = ClientConnectState::Resolving;
            StartHostLookup(serverIp);
        }
    }

    // The simulator settings must be stored before Connect, because PrepareForConnect already
    // chooses the kind of host by them. They stay set, so a later plain Connect on this client is
    // simulated too.
    void NetworkClient::ConnectWithSimulator(System::String* serverIp, int32_t serverPort, int32_t latency,
        float packetLoss)
    {
        UseSimulator = true;
        SimulatedLatency = latency;
        PacketLoss = packetLoss;
        Connect(serverIp, serverPort);
    }

    void NetworkClient::StartHostLookup(System::String* host)
    {
        // A lookup still in flight is abandoned: its worker finishes alone.
        if (PendingHostLookup* earlier = LookupOf(m_PendingLookup))
            earlier->Release();
        PendingHostLookup* lookup = LUDEX_NEW(PendingHostLookup, kMemNetwork)();
        // The host text is copied into the lookup before the thread starts, so the worker does not
        // touch the managed string.
        lookup->host = NetTextOf(host);
        m_PendingLookup.value = lookup;
        // A function set in s_HostAddressLookup replaces the system resolver. The choice is made
        // here, on the calling thread, so changing it later does not affect a lookup that is
        // already running.
        const HostAddressLookup resolve = s_HostAddressLookup != nullptr
            ? s_HostAddressLookup
            : &SystemHostAddressLookup;
        // The thread captures the lookup and the function but not the client. The client can start
        // another lookup or shut down while a slow one is still running, and the worker's own
        // reference keeps the object alive until it ends.
        std::thread([lookup, resolve]() {
            lookup->socketError = resolve(lookup->host, lookup->addresses);
            // The release store pairs with the acquire load in TakeHostLookupResult: a client that
            // sees true also sees the finished addresses and error code. Setting the flag earlier
            // would let it read a vector that is still being filled.
            lookup->done.store(true, std::memory_order_release);
            lookup->Release();
        }).detach();
    }

    // Polled from UpdateImpl while the state is Resolving. With no finished lookup it returns
    // without waiting and leaves the state alone, so the next poll asks again. Otherwise the state
    // becomes Resolved or Failed.
    void NetworkClient::TakeHostLookupResult()
    {
        PendingHostLookup* lookup = LookupOf(m_PendingLookup);
        if (lookup == nullptr || !lookup->done.load(std::memory_order_acquire))
            return;
        // The pointer is cleared while the client's reference is still held, and the Release at
        // the end gives that reference back. Leaving it set would make StartHostLookup or Shutdown
        // release the same reference a second time.
        m_PendingLookup.value = nullptr;
        if (lookup->socketError != 0)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("DNS resolution failed: %d", lookup->socketError);
            if (LogFilter::get_DebugOn())
                NetLogLine("Exception:%s", NetTextOf(LogFilter::SocketErrorText(lookup->socketError)).c_str());
            ConnectState = ClientConnectState::Failed;
        }
        else if (lookup->addresses.empty())
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("DNS lookup failed for:%s", NetTextOf(RequestedServerHost).c_str());
            ConnectState = ClientConnectState::Failed;
        }
        else
        {
            // Only the first address is tried. The others are dropped with the lookup, and there
            // is no fallback to them if connecting fails.
            ServerIp = ostrel::NewString(lookup->addresses.front().c_str());
            ConnectState = ClientConnectState::Resolved;
            if (LogFilter::get_DebugOn())
                NetLogLine("Async DNS Result:%s for %s", lookup->addresses.front().c_str(),
                    NetTextOf(RequestedServerHost).c_str());
        }
        lookup->Release();
    }

    // Passes ClientHostId and ClientConnectionId on to the new connection, so both must be set
    // first. The callers therefore ask the transport to connect before they come here. Any earlier
    // Connection is replaced.
    void NetworkClient::MakeConnection(System::String* address)
    {
        Connection = ConnectionClass->Invoke();
        // ConnectionClass is a delegate that can be replaced, so its result is checked before it
        // is used.
        if (Connection.Get() == nullptr)
            ostrel::ThrowNew("System", "InvalidCastException", "The connection class made no NetworkConnection");
        Connection->SetHandlers(Handlers);
        Connection->Initialize(address, ClientHostId, ClientConnectionId, Topology.Get());
    }

    // Second half of a connect by address, run from UpdateImpl once ServerIp is settled. It
    // returns before the link is up: the state stays Connecting until a ConnectEvent arrives.
    void NetworkClient::ContinueConnect()
    {
        ITransportLayer* layer = NetworkManager::get_TransportLayer();
        uint8_t error = 0;
        if (UseSimulator)
        {
            // Integer division would give 0 for latencies below 3, so 1 is used there. A latency
            // of 2 gives delay 1, a latency of 100 gives delay 33 with 100 as the upper figure.
            const int32_t delay = SimulatedLatency < 3 ? 1 : SimulatedLatency / 3;
            if (LogFilter::get_DebugOn())
                NetLogLine("Connect Using Simulator %d/%d", SimulatedLatency / 3, SimulatedLatency);
            ConnectionSimulatorConfig* simulator = ostrel::New<ConnectionSimulatorConfig>(delay, SimulatedLatency,
                delay, SimulatedLatency, PacketLoss);
            ClientConnectionId = layer->ConnectWithSimulator(ClientHostId, ServerIp.Get(), ServerPort, 0, error,
                simulator);
        }
        else
        {
            ClientConnectionId = layer->Connect(ClientHostId, ServerIp.Get(), ServerPort, 0, error);
        }
        MakeConnection(ServerIp.Get());
    }

    void NetworkClient::Connect(System::Net::EndPoint* endPoint)
    {
        // No end point asks for no platform protocols rather than raising before its own check.
        ITransportLayer* layer = NetworkManager::get_TransportLayer();
        PrepareForConnect(endPoint != nullptr && layer->UsesPlatformProtocols(endPoint));
        if (LogFilter::get_DebugOn())
            NetLogLine("Client Connect to remoteSockAddr");
        // The result is not needed here, because a failure is also left in ConnectState as Failed
        // and UpdateImpl reports it from there.
        ConnectToEndPoint(endPoint);
    }

    // Expects a host to exist already, from PrepareForConnect or DropForReconnect. True means that
    // the attempt has begun, not that the server has answered. On failure the state is Failed,
    // except when something other than a System::Exception is thrown on.
    bool NetworkClient::ConnectToEndPoint(System::Net::EndPoint* endPoint)
    {
        if (endPoint == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Connect failed: null endpoint passed in");
            ConnectState = ClientConnectState::Failed;
            return false;
        }
        const int32_t family = endPoint->get_AddressFamily();
        if (family != System::Net::AddressFamily::InterNetwork && family != System::Net::AddressFamily::InterNetworkV6)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Connect failed: Endpoint AddressFamily must be InterNetwork or InterNetworkV6");
            ConnectState = ClientConnectState::Failed;
            return false;
        }
        // The type is matched by its exact full name, so a class derived from IPEndPoint is not
        // taken as one and ends in the error below. The exact match is also what justifies the
        // static_cast that follows.
        const std::string type = NetTextOf(endPoint->GetType()->get_FullName());
        if (type == System::Net::IPEndPoint::kTypeName)
        {
            auto* address = static_cast<System::Net::IPEndPoint*>(endPoint);
            Connect(address->get_Address(), address->get_Port());
            // The string overload ends in Resolved or Resolving, so a name or address problem
            // shows up in a later poll and not in this result.
            return ConnectState != ClientConnectState::Failed;
        }
        if (type != SocketTunnelEndPoint::kTypeName && type != StorageTunnelEndPoint::kTypeName)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Connect failed: invalid Endpoint (not IPEndPoint or a secure tunnel end point)");
            ConnectState = ClientConnectState::Failed;
            return false;
        }
        RemoteEndPoint = endPoint;
        // Tunnel end points need no name lookup, so the state skips Resolved. The transport is
        // called right here rather than from the next UpdateImpl.
        ConnectState = ClientConnectState::Connecting;
        uint8_t error = 0;
        try
        {
            ClientConnectionId = NetworkManager::get_TransportLayer()->ConnectEndPoint(ClientHostId, endPoint, 0,
                error);
        }
        catch (const ostrel::ManagedException& thrown)
        {
            // A System::Exception becomes a logged failure with a false result. Anything else is
            // thrown on unchanged, with the state still Connecting.
            auto* exception = ostrel::As<System::Exception>(thrown.Get());
            if (exception == nullptr)
                throw;
            if (LogFilter::get_ErrorOn())
                NetLogError("Connect failed: Exception when trying to connect to EndPoint: %s",
                    NetTextOf(exception->ToString()).c_str());
            ConnectState = ClientConnectState::Failed;
            return false;
        }
        // The transport signals failure through connection id 0; the error code serves the log
        // line only.
        if (ClientConnectionId == 0)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Connect failed: Unable to connect to EndPoint (%d)", int32_t(error));
            ConnectState = ClientConnectState::Failed;
            return false;
        }
        MakeConnection(ServerIp.Get());
        return true;
    }

    void NetworkClient::Connect(Match::MatchInfo* match)
    {
        PrepareForConnect(false);
        ConnectWithRelay(match);
    }

    void NetworkClient::ConnectWithRelay(Match::MatchInfo* match)
    {
        // Set before Update because in UpdateImpl the state None returns at once, while Connecting
        // reaches the receive loop.
        ConnectState = ClientConnectState::Connecting;
        Update();
        uint8_t error = 0;
        ClientConnectionId = NetworkManager::get_TransportLayer()->ConnectToNetworkPeer(ClientHostId, match->address,
            match->port, 0, 0, match->networkId, Match::MatchAccessTokens::GetSourceId(), match->nodeId, error);
        MakeConnection(match->address);
        if (error != 0)
            NetLogError("ConnectWithRelay error: %d", int32_t(error));
    }

    // Guards both ReconnectToNewHost overloads. DropForReconnect uses Connection without a test,
    // so it must not run unless this returned true.
    bool NetworkClient::CanReconnect()
    {
        if (!Active)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Reconnect - NetworkClient must be active");
            return false;
        }
        if (Connection.Get() == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Reconnect - no old connection exists");
            return false;
        }
        return true;
    }

    void NetworkClient::DropForReconnect()
    {
        // ClientScene is told while Connection still refers to the old connection. Once it is
        // disconnected and cleared below, there would be nothing left to pass.
        ClientScene::OnConnectionLost(Connection.Get());
        ClientScene::ClearLocalPlayers();
        Connection->Disconnect();
        Connection = nullptr;
        ClientHostId = NetworkManager::get_TransportLayer()->AddHost(Topology.Get(), HostPort, nullptr);
    }

    // Works like the string Connect: afterwards the state is Resolved or Resolving and UpdateImpl
    // carries on. False means that nothing was changed; true means that the old connection is gone
    // and the new attempt has begun.
    bool NetworkClient::ReconnectToNewHost(System::String* serverIp, int32_t serverPort)
    {
        if (!CanReconnect())
            return false;
        if (LogFilter::get_InfoOn())
            NetLogLine("NetworkClient Reconnect %s:%d", NetTextOf(serverIp).c_str(), serverPort);
        DropForReconnect();
        ServerPort = serverPort;
        const std::string address = NetTextOf(serverIp);
        if (NetworkEnvironment::Platform() == kPlatformWebPlayer)
        {
            ServerIp = serverIp;
            ConnectState = ClientConnectState::Resolved;
        }
        else if (IsLoopbackText(address))
        {
            ServerIp = ostrel::NewString(kLoopbackAddress);
            ConnectState = ClientConnectState::Resolved;
        }
        else
        {
            if (LogFilter::get_DebugOn())
                NetLogLine("Async DNS START:%s", address.c_str());
            ConnectState = ClientConnectState::Resolving;
            StartHostLookup(serverIp);
        }
        return true;
    }

    bool NetworkClient::ReconnectToNewHost(System::Net::EndPoint* endPoint)
    {
        if (!CanReconnect())
            return false;
        if (LogFilter::get_InfoOn())
            NetLogLine("NetworkClient Reconnect to remoteSockAddr");
        DropForReconnect();
        return ConnectToEndPoint(endPoint);
    }

    // ClientScene gets the connection before it is closed and disposed, and the host is removed
    // last because the connection runs on it. A second call finds no connection and returns early.
    void NetworkClient::DisconnectImpl()
    {
        ConnectState = ClientConnectState::Disconnected;
        ClientScene::OnConnectionLost(Connection.Get());
        if (Connection.Get() == nullptr)
            return;
        Connection->Disconnect();
        Connection->Dispose();
        Connection = nullptr;
        if (ClientHostId != -1)
        {
            NetworkManager::get_TransportLayer()->RemoveHost(ClientHostId);
            // Resetting the id stops further polling in UpdateImpl and keeps Shutdown from
            // removing the same host again.
            ClientHostId = -1;
        }
    }

    void NetworkClient::Shutdown()
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("Shutting down client %d", ClientHostId);
        // A lookup in flight is given up without waiting. The worker still holds its own reference
        // and deletes the object when it finishes.
        if (PendingHostLookup* lookup = LookupOf(m_PendingLookup))
        {
            m_PendingLookup.value = nullptr;
            lookup->Release();
        }
        if (ClientHostId != -1)
        {
            NetworkManager::get_TransportLayer()->RemoveHost(ClientHostId);
            ClientHostId = -1;
        }
        // Must come before the count below: the last client sees an empty list only after removing
        // itself, and that is what switches the active flag off.
        RemoveClient(this);
        if (get_AllClients()->get_Count() == 0)
            SetActive(false);
    }

    // One poll, driven by ConnectState. The early states advance the connect sequence or return;
    // the remaining ones, such as Connecting and Connected, drain transport events up to a limit
    // and then flush the outgoing channels.
    void NetworkClient::UpdateImpl()
    {
        if (ClientHostId == -1)
            return;
        switch (ConnectState)
        {
            case ClientConnectState::Resolving:
                TakeHostLookupResult();
                // A finished lookup is acted on in the same poll. The nested call goes no deeper
                // than one level, because the state is now Resolved or Failed and both of those
                // cases return without calling again.
                if (ConnectState != ClientConnectState::Resolving)
                    UpdateImpl();
                return;
            case ClientConnectState::None:
            case ClientConnectState::Disconnected: return;
            case ClientConnectState::Resolved:
                // Changed before the call, so that an exception from ContinueConnect does not make
                // the next poll try to connect again.
                ConnectState = ClientConnectState::Connecting;
                ContinueConnect();
                return;
            case ClientConnectState::Failed:
                // Any route to Failed ends here, rejected end points included, and all are
                // reported with the same error code. The move to Disconnected makes the report
                // happen once.
                GenerateConnectError(kErrorDnsFailure);
                ConnectState = ClientConnectState::Disconnected;
                return;
            default: break;
        }
        ITransportLayer* layer = NetworkManager::get_TransportLayer();
        int32_t events = 0;
        for (;;)
        {
            int32_t connectionId = 0;
            int32_t channelId = 0;
            int32_t receivedSize = 0;
            uint8_t error = 0;
            const int32_t kind = layer->ReceiveFromHost(ClientHostId, connectionId, channelId, ReceiveBuffer.Get(),
                kReceiveBufferSize, receivedSize, error);
            // Stored after each receive, so a 0 from a good one replaces an older error.
            if (Connection.Get() != nullptr)
                Connection->set_LastError(error);
            if (kind != NetworkEventType::Nothing && LogFilter::get_DeveloperOn())
                NetLogLine("Client event: host=%d event=%d error=%d", ClientHostId, kind, error);
            // False means that an event carried an error which has already been reported. The poll
            // ends there and skips the flush below.
            if (!HandleEvent(kind, channelId, receivedSize, error))
                return;
            // Bounds the time spent in one frame. Events beyond the limit are left for the next
            // poll, and the channels are still flushed.
            if (++events >= MaxEventsPerFrame)
            {
                if (LogFilter::get_DebugOn())
                    NetLogLine("MaxEventsPerFrame hit (%d)", MaxEventsPerFrame);
                break;
            }
            // A handler run by HandleEvent may have disconnected or shut down this client, which
            // sets the id to -1. Receiving again would then use a host that has been removed.
            if (ClientHostId == -1 || kind == NetworkEventType::Nothing)
                break;
        }
        // Tested after the loop for the same reason: handlers can drop the connection, and a
        // DisconnectEvent changes the state.
        if (Connection.Get() != nullptr && ConnectState == ClientConnectState::Connected)
            Connection->FlushChannels();
    }

    // Returns false for a data or connect event with an error, which ends the poll. Disconnect
    // errors and unknown kinds are reported but let the loop go on.
    bool NetworkClient::HandleEvent(int32_t kind, int32_t channelId, int32_t receivedSize, uint8_t error)
    {
        switch (kind)
        {
            case NetworkEventType::DataEvent:
                if (error != 0)
                {
                    GenerateDataError(error);
                    return false;
                }
                ReceiveReader->Rewind();
                if (Connection.Get() != nullptr)
                    Connection->TransportReceive(ReceiveBuffer.Get(), receivedSize, channelId);
                return true;
            case NetworkEventType::ConnectEvent:
                if (LogFilter::get_DebugOn())
                    NetLogLine("Client connected");
                if (error != 0)
                {
                    GenerateConnectError(error);
                    return false;
                }
                // Set before the handler runs, so that a Connect handler can already send: CanSend
                // refuses any other state.
                ConnectState = ClientConnectState::Connected;
                if (Connection.Get() != nullptr)
                    Connection->InvokeHandlerNoData(NetworkMessageType::Connect);
                return true;
            case NetworkEventType::DisconnectEvent:
                if (LogFilter::get_DebugOn())
                    NetLogLine("Client disconnected");
                // Set before the handlers run, so that a Send from a Disconnect handler is refused
                // by CanSend.
                ConnectState = ClientConnectState::Disconnected;
                // A timeout counts as an ordinary disconnect: the Disconnect handler still runs,
                // but no error message is generated for it.
                if (error != 0 && error != NetworkError::Timeout)
                    GenerateDisconnectError(error);
                ClientScene::OnConnectionLost(Connection.Get());
                if (Connection.Get() != nullptr)
                    Connection->InvokeHandlerNoData(NetworkMessageType::Disconnect);
                return true;
            case NetworkEventType::Nothing: return true;
            default:
                if (LogFilter::get_ErrorOn())
                    NetLogError("Unknown network message type received: %d", kind);
                return true;
        }
    }

    void NetworkClient::GenerateConnectError(int32_t error)
    {
        if (LogFilter::get_ErrorOn())
            NetLogError("Client connect error: %d", error);
        GenerateError(error);
    }

    void NetworkClient::GenerateDataError(int32_t error)
    {
        if (LogFilter::get_ErrorOn())
            NetLogError("Client data error: %s", TransportErrorName(error).c_str());
        GenerateError(error);
    }

    void NetworkClient::GenerateDisconnectError(int32_t error)
    {
        if (LogFilter::get_ErrorOn())
            NetLogError("Client disconnect error: %s", TransportErrorName(error).c_str());
        GenerateError(error);
    }

    // Delivers a local error through the same handler table as network messages. The error is
    // written into a buffer and read back, so the handler decodes it like one that came over the
    // wire. With no Error handler registered, nothing happens beyond the caller's log line.
    void NetworkClient::GenerateError(int32_t error)
    {
        NetworkMessageHandler* handler = Handlers->Find(NetworkMessageType::Error);
        if (handler == nullptr)
            return;
        ErrorMessage* message = ostrel::New<ErrorMessage>();
        message->ErrorCode = error;
        ByteArray* bytes = ByteArray::New(kErrorMessageBufferSize);
        NetworkWriter* writer = ostrel::New<NetworkWriter>(bytes);
        message->Serialize(writer);
        NetworkMessage* record = ostrel::New<NetworkMessage>();
        record->MessageType = NetworkMessageType::Error;
        // Can be null, for example when the name lookup failed before any connection was made.
        // Error handlers have to allow for that.
        record->Connection = Connection;
        // The array holds just the message body, since no BeginMessage header was written. A fresh
        // reader at position 0 therefore starts at the first field.
        record->Reader = ostrel::New<NetworkReader>(bytes);
        record->ChannelId = 0;
        handler->Invoke(record);
    }

    // Gate for the five send methods. Their && relies on it: Connection is used only after this
    // has returned true. The operation text names the caller in the log.
    bool NetworkClient::CanSend(const char* operation)
    {
        if (Connection.Get() == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkClient %s with no connection", operation);
            return false;
        }
        if (ConnectState != ClientConnectState::Connected)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkClient %s when not connected to a server", operation);
            return false;
        }
        return true;
    }

    // False can come from CanSend or from the connection's own Send. The first case leaves an
    // error in the log if that level is on.
    bool NetworkClient::Send(int16_t messageType, MessageBase* message)
    {
        return CanSend("Send") && Connection->Send(messageType, message);
    }

    bool NetworkClient::SendUnreliable(int16_t messageType, MessageBase* message)
    {
        return CanSend("SendUnreliable") && Connection->SendUnreliable(messageType, message);
    }

    bool NetworkClient::SendByChannel(int16_t messageType, MessageBase* message, int32_t channelId)
    {
        return CanSend("SendByChannel") && Connection->SendByChannel(messageType, message, channelId);
    }

    bool NetworkClient::SendBytes(ByteArray* bytes, int32_t count, int32_t channelId)
    {
        return CanSend("SendBytes") && Connection->SendBytes(bytes, count, channelId);
    }

    bool NetworkClient::SendWriter(NetworkWriter* writer, int32_t channelId)
    {
        return CanSend("SendWriter") && Connection->SendWriter(writer, channelId);
    }

    // Applies to the present connection and is not remembered, so it must be called again after a
    // reconnect.
    void NetworkClient::SetMaxDelay(float seconds)
    {
        if (Connection.Get() == nullptr)
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("SetMaxDelay failed, not connected.");
            return;
        }
        Connection->SetMaxDelay(seconds);
    }

    void NetworkClient::GetStatsOut(int32_t& messages, int32_t& bufferedMessages, int32_t& bytes,
        int32_t& lastBufferedPerSecond)
    {
        // Cleared first so that the caller gets zeros rather than leftover values when there is no
        // connection.
        messages = bufferedMessages = bytes = lastBufferedPerSecond = 0;
        if (Connection.Get() != nullptr)
            Connection->GetStatsOut(messages, bufferedMessages, bytes, lastBufferedPerSecond);
    }

    void NetworkClient::GetStatsIn(int32_t& messages, int32_t& bytes)
    {
        messages = bytes = 0;
        if (Connection.Get() != nullptr)
            Connection->GetStatsIn(messages, bytes);
    }

    // Gives null without a connection, so callers must test the result.
    MessageTypeStatsList* NetworkClient::GetConnectionStats()
    {
        return Connection.Get() == nullptr ? nullptr : Connection->get_MessageStats();
    }

    // 0 also stands for no host, so it does not prove a fast link.
    int32_t NetworkClient::GetRtt()
    {
        if (ClientHostId == -1)
            return 0;
        uint8_t error = 0;
        return NetworkManager::get_TransportLayer()->GetCurrentRtt(ClientHostId, ClientConnectionId, error);
    }

    void NetworkClient::RegisterHandler(int16_t messageType, NetworkMessageHandler* handler)
    {
        Handlers->Register(messageType, handler);
    }

    void NetworkClient::RegisterHandlerIfAbsent(int16_t messageType, NetworkMessageHandler* handler)
    {
        Handlers->RegisterIfAbsent(messageType, handler);
    }

    void NetworkClient::UnregisterHandler(int16_t messageType)
    {
        Handlers->Unregister(messageType);
    }

    // Called on each connect, so it has to cope with handlers that are already there. The IfAbsent
    // form keeps a Crc or Fragment handler that was registered earlier.
    void NetworkClient::RegisterSystemHandlers(bool localClient)
    {
        ClientScene::RegisterClientHandlers(this, localClient);
        RegisterHandlerIfAbsent(NetworkMessageType::Crc,
            ostrel::NewDelegate<NetworkMessageHandler, &NetworkClient::OnCrc>(this));
        // This delegate has no target object, unlike the Crc one, which is bound to this client
        // because OnCrc needs its topology.
        RegisterHandlerIfAbsent(NetworkMessageType::Fragment,
            ostrel::NewDelegate<NetworkMessageHandler, &NetworkConnection::OnFragment>());
    }

    // One message object is created on first use and filled again for each Crc message, so its
    // contents last only until the next one arrives.
    CrcMessage* NetworkClient::get_CrcMessage()
    {
        if (s_CrcMessage.Get() == nullptr)
            s_CrcMessage = ostrel::New<LudexEngine::Networking::CrcMessage>();
        return s_CrcMessage;
    }

    void NetworkClient::OnCrc(NetworkMessage* message)
    {
        CrcMessage* table = get_CrcMessage();
        message->ReadMessage(table);
        NetworkCrc::Validate(table->Scripts, CheckedChannelCount());
    }

    // The client's own topology wins, then that of an active server in the same process. With
    // neither the count is 0.
    int32_t NetworkClient::CheckedChannelCount()
    {
        if (Topology.Get() != nullptr)
            return get_NumChannels();
        // The host's own client has no transport configuration: its messages keep to the server's.
        HostTopology* serverTopology = NetworkServer::get_IsActive() ? NetworkServer::get_Topology() : nullptr;
        return serverTopology != nullptr ? serverTopology->get_DefaultConfig()->get_ChannelCount() : 0;
    }

    void NetworkClient::AddClient(NetworkClient* client)
    {
        get_AllClients()->Add(client);
    }

    // Compares by identity and returns right after the removal, since RemoveAt shifts the later
    // entries. A client that is not listed gives false, so a repeated Shutdown does no harm here.
    bool NetworkClient::RemoveClient(NetworkClient* client)
    {
        ClientList* clients = get_AllClients();
        for (int32_t i = 0; i < clients->get_Count(); ++i)
        {
            if (clients->get_Item(i) == client)
            {
                clients->RemoveAt(i);
                return true;
            }
        }
        return false;
    }

    void NetworkClient::UpdateClients()
    {
        ClientList* clients = get_AllClients();
        // The count is read afresh at each step because handlers run by Update can add clients or
        // shut them down.
        for (int32_t i = 0; i < clients->get_Count(); ++i)
        {
            NetworkClient* client = clients->get_Item(i);
            if (client != nullptr)
                client->Update();
            else
                clients->RemoveAt(i);
        }
    }

    void NetworkClient::ShutdownAll()
    {
        ClientList* clients = get_AllClients();
        // Takes index 0 each time because Shutdown removes the client from this very list. The
        // loop ends only as long as Shutdown keeps doing so.
        while (clients->get_Count() != 0)
            clients->get_Item(0)->Shutdown();
        AllClients = ostrel::New<ClientList>();
        // Written directly as well, because with an empty list no Shutdown ran to clear it.
        Active = false;
        ClientScene::Shutdown();
    }

    // Init runs only on the change from inactive to active, so a second client does not repeat it.
    // Going inactive just clears the flag and leaves the transport layer as it is.
    void NetworkClient::SetActive(bool state)
    {
        if (!Active && state)
            NetworkManager::get_TransportLayer()->Init();
        Active = state;
    }

    MessageTypeStatsList* NetworkClient::GetTotalConnectionStats()
    {
        // Built anew for each call, so the caller gets a snapshot that later traffic does not
        // extend with new merges.
        MessageTypeStatsList* total = ostrel::New<MessageTypeStatsList>();
        ClientList* clients = get_AllClients();
        for (int32_t c = 0; c < clients->get_Count(); ++c)
        {
            NetworkConnection* connection = clients->get_Item(c)->Connection;
            // Clients that have not connected yet, or have disconnected, contribute nothing.
            if (connection == nullptr)
                continue;
            MessageTypeStats::MergeInto(total, connection->get_MessageStats());
        }
        return total;
    }
}

using namespace LudexEngine::Networking;

OSTREL_CLASS(ClientConnectState, System::Object, Sealed)
{}

// Registers the members by name, so renaming or removing one in the class must be matched here.
// Overloaded methods are listed with their signatures, because the name alone would not tell
// Connect(String, int) from Connect(EndPoint).
OSTREL_CLASS(NetworkClient, System::Object)
{
    OSTREL_FIELD(ConnectionClass, Private)
    OSTREL_FIELD(Topology, Private)
    OSTREL_FIELD(HostPort, Private)
    OSTREL_FIELDS(UseSimulator, SimulatedLatency, PacketLoss)
    OSTREL_FIELD(ServerIp, Private)
    OSTREL_FIELD(ServerPort, Private)
    OSTREL_FIELD(ClientHostId, Private)
    OSTREL_FIELD(ClientConnectionId, Private)
    OSTREL_FIELD(RemoteEndPoint, Private)
    OSTREL_FIELD(Handlers, Private)
    OSTREL_FIELD(Connection, Private)
    OSTREL_FIELD(ReceiveBuffer, Private)
    OSTREL_FIELD(ReceiveReader, Private)
    OSTREL_FIELD(ConnectState, Private)
    OSTREL_FIELD(RequestedServerHost, Private)
    OSTREL_FIELD(m_PendingLookup, Private)
    OSTREL_FIELD(AllClients, Private)
    OSTREL_FIELD(Active, Private)
    OSTREL_FIELD(s_CrcMessage, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(NetworkConnection*))
    OSTREL_OVERLOAD(Configure, bool(ConnectionConfig*, int32_t))
    OSTREL_OVERLOAD(Configure, bool(HostTopology*))
    OSTREL_OVERLOAD(Connect, void(System::String*, int32_t))
    OSTREL_OVERLOAD(Connect, void(System::Net::EndPoint*))
    OSTREL_OVERLOAD(Connect, void(LudexEngine::Networking::Match::MatchInfo*))
    OSTREL_OVERLOAD(ReconnectToNewHost, bool(System::String*, int32_t))
    OSTREL_OVERLOAD(ReconnectToNewHost, bool(System::Net::EndPoint*))
    OSTREL_VIRTUALS(Disconnect, Update)
    OSTREL_METHODS(get_AllClients, get_Active, get_ServerIp, get_RemoteEndPoint, get_ServerPort, get_Connection,
        get_ClientHostId, get_Topology, get_ConnectionClass, get_Handlers, get_NumChannels, get_HostPort, set_HostPort,
        get_IsConnected, ConnectWithSimulator, Shutdown, Send, SendUnreliable, SendByChannel, SendBytes, SendWriter,
        SetMaxDelay, GetRtt, RegisterHandler, RegisterHandlerIfAbsent, UnregisterHandler, SetHandlers,
        RegisterSystemHandlers, UpdateClients, ShutdownAll, SetActive, GetTotalConnectionStats)
    OSTREL_METHODS(OnCrc, get_CrcMessage, get_ConnectState, GetStatsOut, GetStatsIn, GetConnectionStats,
        ResetConnectionStats)
    OSTREL_METHOD(get_Peers)
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(ostrel::NewString("Moved to NetworkMigrationManager.")))
}
