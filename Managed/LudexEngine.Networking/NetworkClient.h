// The client side: its own transport host, the connect sequence to one server (with an
// asynchronous host-name lookup), the per-frame poll of its host, and sends that check the state.
#pragma once

#include <string>
#include <vector>

#include "Managed/LudexEngine.Networking/NetworkSimpleServer.h"

namespace LudexEngine::Networking::Match
{
    struct MatchInfo;
}

namespace LudexEngine::Networking
{
    struct PeerInfoMessage;

    struct ClientConnectState : System::Object
    {
        static constexpr int32_t None = 0;
        static constexpr int32_t Resolving = 1;
        static constexpr int32_t Resolved = 2;
        static constexpr int32_t Connecting = 3;
        static constexpr int32_t Connected = 4;
        static constexpr int32_t Disconnected = 5;
        static constexpr int32_t Failed = 6;
    };

    // The platform's name lookup, run on a worker thread: the addresses as text, and 0 or the socket
    // error code of a failure.
    typedef int32_t (*HostAddressLookup)(const std::string& host, std::vector<std::string>& addresses);

    struct NetworkClient;
    typedef System::Collections::Generic::List<NetworkClient*> ClientList;

    struct NetworkClient : System::Object
    {
        static constexpr int32_t kReceiveBufferSize = 65535;
        static const int32_t MaxEventsPerFrame = 500;
        // A lookup that found nothing, reported to the error handler.
        static const int32_t kErrorDnsFailure = 11;
        static constexpr const char* kLoopbackAddress = "127.0.0.1";
        static constexpr const char* kLocalHostName = "localhost";

        ostrel::Ref<NetworkConnectionFactory> ConnectionClass;
        ostrel::Ref<HostTopology> Topology;
        int32_t HostPort;
        bool UseSimulator;
        int32_t SimulatedLatency;
        float PacketLoss;
        ostrel::Ref<System::String> ServerIp;
        int32_t ServerPort;
        int32_t ClientHostId;
        int32_t ClientConnectionId;
        ostrel::Ref<System::Net::EndPoint> RemoteEndPoint;
        ostrel::Ref<MessageHandlerTable> Handlers;
        ostrel::Ref<NetworkConnection> Connection;
        ostrel::Ref<ByteArray> ReceiveBuffer;
        ostrel::Ref<NetworkReader> ReceiveReader;
        int32_t ConnectState;
        ostrel::Ref<System::String> RequestedServerHost;
        // The native record of a lookup in flight (shared with its worker thread), or 0.
        System::IntPtr m_PendingLookup;

        static inline ostrel::Ref<ClientList> AllClients;
        static inline bool Active = false;
        // The received script channel table, read again for each table.
        static inline ostrel::Ref<LudexEngine::Networking::CrcMessage> s_CrcMessage;
        // Replaces the platform lookup (tests); null puts it back.
        static inline HostAddressLookup s_HostAddressLookup = nullptr;

        void _ctor();
        void _ctor(NetworkConnection* connection);

        static ClientList* get_AllClients();
        static LudexEngine::Networking::CrcMessage* get_CrcMessage();
        static bool get_Active() { return Active; }
        System::String* get_ServerIp() { return ServerIp; }
        System::Net::EndPoint* get_RemoteEndPoint() { return RemoteEndPoint; }
        int32_t get_ServerPort() { return ServerPort; }
        NetworkConnection* get_Connection() { return Connection; }
        int32_t get_ClientHostId() { return ClientHostId; }
        HostTopology* get_Topology() { return Topology; }
        NetworkConnectionFactory* get_ConnectionClass() { return ConnectionClass; }
        MessageHandlerDictionary* get_Handlers() { return Handlers->Entries(); }
        int32_t get_NumChannels() { return Topology->get_DefaultConfig()->get_ChannelCount(); }
        int32_t get_HostPort() { return HostPort; }
        // Below 0 or above 65535: an argument error, and the port stays.
        void set_HostPort(int32_t value);
        bool get_IsConnected() { return ConnectState == ClientConnectState::Connected; }
        // Kept for old scripts: always none (the peers are the migration manager's).
        ostrel::Array<ostrel::Ref<PeerInfoMessage>>* get_Peers() { return nullptr; }
        int32_t get_ConnectState() { return ConnectState; }
        template<typename T>
        void SetConnectionClass()
        {
            ConnectionClass = ostrel::NewDelegate<NetworkConnectionFactory, &NetworkSimpleServer::NewConnectionOf<T>>();
        }

        bool Configure(ConnectionConfig* config, int32_t maxConnections);
        bool Configure(HostTopology* topology);
        void Connect(System::String* serverIp, int32_t serverPort);
        void ConnectWithSimulator(System::String* serverIp, int32_t serverPort, int32_t latency, float packetLoss);
        // An IP end point connects by its address; a secure-tunnel end point through the transport. No
        // end point, another family than IPv4 or IPv6, another type or a refused connect leave the
        // client Failed.
        void Connect(System::Net::EndPoint* endPoint);
        // Through the match's relay, as a peer of the network it names.
        void Connect(Match::MatchInfo* match);
        bool ReconnectToNewHost(System::String* serverIp, int32_t serverPort);
        bool ReconnectToNewHost(System::Net::EndPoint* endPoint);
        OSTREL_DISPATCH(Disconnect) void DisconnectImpl();
        OSTREL_DISPATCH(Update) void UpdateImpl();
        void Shutdown();

        bool Send(int16_t messageType, MessageBase* message);
        bool SendUnreliable(int16_t messageType, MessageBase* message);
        bool SendByChannel(int16_t messageType, MessageBase* message, int32_t channelId);
        bool SendBytes(ByteArray* bytes, int32_t count, int32_t channelId);
        bool SendWriter(NetworkWriter* writer, int32_t channelId);
        void SetMaxDelay(float seconds);
        void GetStatsOut(int32_t& messages, int32_t& bufferedMessages, int32_t& bytes, int32_t& lastBufferedPerSecond);
        void GetStatsIn(int32_t& messages, int32_t& bytes);
        MessageTypeStatsList* GetConnectionStats();
        void ResetConnectionStats() {}
        int32_t GetRtt();

        void RegisterHandler(int16_t messageType, NetworkMessageHandler* handler);
        void RegisterHandlerIfAbsent(int16_t messageType, NetworkMessageHandler* handler);
        void UnregisterHandler(int16_t messageType);
        void SetHandlers(NetworkConnection* connection) { connection->SetHandlers(Handlers); }
        void RegisterSystemHandlers(bool localClient);
        // Checks the server's script channel table against this process's; a difference is only logged.
        void OnCrc(NetworkMessage* message);

        static void AddClient(NetworkClient* client);
        static bool RemoveClient(NetworkClient* client);
        static void UpdateClients();
        static void ShutdownAll();
        static void SetActive(bool state);
        static MessageTypeStatsList* GetTotalConnectionStats();

    private:
        void PrepareForConnect(bool usePlatformSpecificProtocols);
        void StartHostLookup(System::String* host);
        void TakeHostLookupResult();
        void ContinueConnect();
        // Steps after the host is prepared; false when the client is left Failed.
        bool ConnectToEndPoint(System::Net::EndPoint* endPoint);
        bool CanReconnect();
        // Drops the connection and opens a new host; the previous host stays.
        void DropForReconnect();
        void ConnectWithRelay(Match::MatchInfo* match);
        void MakeConnection(System::String* address);
        bool HandleEvent(int32_t kind, int32_t channelId, int32_t receivedSize, uint8_t error);
        void GenerateConnectError(int32_t error);
        void GenerateDataError(int32_t error);
        void GenerateDisconnectError(int32_t error);
        void GenerateError(int32_t error);
        bool CanSend(const char* operation);
        int32_t CheckedChannelCount();
    };
}
