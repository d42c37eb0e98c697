/*
 * Stands in for the network transport in tests: the layer's methods keep nothing in the object
 * itself and work on one file-wide state that a test reads and scripts through FakeTransport().
 * Host, connect and broadcast calls leave a line of text in that state, accepted sends leave a
 * copy of their bytes, and receives take events from the front of a queue filled by PushEvent. The
 * fixture resets this state and installs the layer and a hand-driven clock before a test, then
 * takes them out again. The recording handlers cover the other end, noting which messages reached
 * a handler.
 */
#include "Managed/LudexEngine.Networking/Tests/NetworkTransportFake.h"

#include <algorithm>
#include <cstring>

#include "Managed/LudexEngine.Networking/NetworkServer.h"

using namespace LudexEngine::Networking;

namespace NetworkTests
{
    namespace
    {
        // Kept outside the layer object, so a test can script it without holding the layer, and
        // replacing the layer does not clear it. SetUp does the clearing.
        FakeTransportState s_FakeTransport;
        std::vector<RecordedMessage> s_Recorded;
    }

    FakeTransportState& FakeTransport()
    {
        return s_FakeTransport;
    }

    std::vector<RecordedMessage>& Recorded()
    {
        return s_Recorded;
    }

    void FakeTransportLayer::Init()
    {
        // Counts starts through InitWithConfig too, as that calls Init. Shutdown leaves the count
        // alone, so a restart shows as 2.
        ++s_FakeTransport.initCount;
        s_FakeTransport.started = true;
    }

    void FakeTransportLayer::InitWithConfig(GlobalConfig*)
    {
        Init();
    }

    bool FakeTransportLayer::IsStarted()
    {
        return s_FakeTransport.started;
    }

    void FakeTransportLayer::Shutdown()
    {
        s_FakeTransport.started = false;
    }

    // The call is noted before the refusal is decided, so a refused attempt still appears in
    // calls. A refusal returns -1 and uses up no id: after one refusal the next accepted host
    // still gets 0 in a fresh state.
    int32_t FakeTransportLayer::AddHost(HostTopology*, int32_t port, System::String*)
    {
        s_FakeTransport.calls.push_back("AddHost(" + std::to_string(port) + ")");
        if (s_FakeTransport.refuseHosts)
            return -1;
        return s_FakeTransport.nextHostId++;
    }

    // Shares the id counter with AddHost but ignores refuseHosts, which applies to plain hosts
    // only.
    int32_t FakeTransportLayer::AddWebSocketHost(HostTopology*, int32_t port, System::String*)
    {
        s_FakeTransport.calls.push_back("AddWebSocketHost(" + std::to_string(port) + ")");
        return s_FakeTransport.nextHostId++;
    }

    // The noted text leaves out the host id, unlike Connect's. Success is reported in the error
    // byte whatever connectResult holds.
    int32_t FakeTransportLayer::ConnectWithSimulator(int32_t, System::String* address, int32_t port, int32_t,
        uint8_t& error, ConnectionSimulatorConfig*)
    {
        s_FakeTransport.calls.push_back(
            "ConnectWithSimulator(" + NetTextOf(address) + ":" + std::to_string(port) + ")");
        error = 0;
        return s_FakeTransport.connectResult;
    }

    int32_t FakeTransportLayer::Connect(int32_t hostId, System::String* address, int32_t port, int32_t, uint8_t& error)
    {
        s_FakeTransport.calls.push_back(
            "Connect(" + std::to_string(hostId) + "," + NetTextOf(address) + ":" + std::to_string(port) + ")");
        error = 0;
        return s_FakeTransport.connectResult;
    }

    void FakeTransportLayer::ConnectAsNetworkHost(int32_t hostId, System::String* address, int32_t port,
        uint64_t network, uint64_t source, uint16_t node, uint8_t& error)
    {
        s_FakeTransport.calls.push_back("ConnectAsNetworkHost(" + std::to_string(hostId) + "," + NetTextOf(address) +
            ":" + std::to_string(port) + "," + std::to_string(network) + "," + std::to_string(source) + "," +
            std::to_string(node) + ")");
        error = 0;
    }

    // The one connect call whose error byte can be scripted. connectResult is returned even with a
    // nonzero peerConnectError, so the two can be set independently.
    int32_t FakeTransportLayer::ConnectToNetworkPeer(int32_t hostId, System::String* address, int32_t port,
        int32_t exceptionConnectionId, int32_t relaySlotId, uint64_t network, uint64_t source, uint16_t node,
        uint8_t& error)
    {
        s_FakeTransport.calls.push_back("ConnectToNetworkPeer(" + std::to_string(hostId) + "," + NetTextOf(address) +
            ":" + std::to_string(port) + "," + std::to_string(exceptionConnectionId) + "," +
            std::to_string(relaySlotId) + "," + std::to_string(network) + "," + std::to_string(source) + "," +
            std::to_string(node) + ")");
        error = s_FakeTransport.peerConnectError;
        return s_FakeTransport.connectResult;
    }

    // The text carries the full type name of the end point rather than its address. The end point
    // is dereferenced for it and must not be null.
    int32_t FakeTransportLayer::ConnectEndPoint(int32_t hostId, System::Net::EndPoint* endPoint,
        int32_t exceptionConnectionId, uint8_t& error)
    {
        s_FakeTransport.calls.push_back("ConnectEndPoint(" + std::to_string(hostId) + "," +
            NetTextOf(endPoint->GetType()->get_FullName()) + "," + std::to_string(exceptionConnectionId) + ")");
        error = 0;
        return s_FakeTransport.connectResult;
    }

    // Asks the real NetworkTransport, so a test sees the same answer for an end point as it would
    // without the fake.
    bool FakeTransportLayer::UsesPlatformProtocols(System::Net::EndPoint* endPoint)
    {
        return NetworkTransport::UsesPlatformProtocols(endPoint);
    }

    int32_t FakeTransportLayer::AddHostWithSimulator(HostTopology*, int32_t minTimeout, int32_t maxTimeout,
        int32_t port)
    {
        s_FakeTransport.calls.push_back("AddHostWithSimulator(" + std::to_string(minTimeout) + "," +
            std::to_string(maxTimeout) + "," + std::to_string(port) + ")");
        return s_FakeTransport.nextHostId++;
    }

    bool FakeTransportLayer::RemoveHost(int32_t hostId)
    {
        s_FakeTransport.calls.push_back("RemoveHost(" + std::to_string(hostId) + ")");
        return true;
    }

    // A scripted error is consumed first, then the size is checked, and only a send that passes
    // both is stored. With sendErrors holding 0 and 4, the first non-empty send succeeds, the
    // second fails with 4 and the third succeeds.
    bool FakeTransportLayer::Send(int32_t hostId, int32_t connectionId, int32_t channelId, ByteArray* buffer,
        int32_t size, uint8_t& error)
    {
        error = 0;
        if (!s_FakeTransport.sendErrors.empty())
        {
            // One entry is used up per send, also by an empty message, so a 0 in the queue lets
            // one send through before a later error.
            error = s_FakeTransport.sendErrors.front();
            s_FakeTransport.sendErrors.pop_front();
        }
        // As the transport does: a message of 0 bytes is refused (BadMessage).
        if (error == 0 && size <= 0)
            error = 5;
        if (error != 0)
            return false;
        // The bytes are copied, so the caller may reuse its buffer for the next message. The size
        // is above 0 here, which keeps the range valid.
        s_FakeTransport.sent.push_back(
            FakeSent{hostId, connectionId, channelId, Bytes(buffer->Data(), buffer->Data() + size)});
        return true;
    }

    int32_t FakeTransportLayer::Receive(int32_t& hostId, int32_t& connectionId, int32_t& channelId, ByteArray* buffer,
        int32_t bufferSize, int32_t& receivedSize, uint8_t& error)
    {
        // Events carry no host id, so whatever is queued is reported as coming from host 0.
        hostId = 0;
        return ReceiveFromHost(0, connectionId, channelId, buffer, bufferSize, receivedSize, error);
    }

    // Hands out one event per call, oldest first, whichever host is asked for.
    int32_t FakeTransportLayer::ReceiveFromHost(int32_t, int32_t& connectionId, int32_t& channelId, ByteArray* buffer,
        int32_t bufferSize, int32_t& receivedSize, uint8_t& error)
    {
        // With the queue empty, only the error and the size are written; the connection and
        // channel keep the caller's values.
        if (s_FakeTransport.events.empty())
        {
            error = 0;
            receivedSize = 0;
            return NetworkEventType::Nothing;
        }
        // Copied out because pop_front destroys the queued element.
        FakeEvent event = s_FakeTransport.events.front();
        s_FakeTransport.events.pop_front();
        connectionId = event.connectionId;
        channelId = event.channelId;
        error = event.error;
        if (event.kind == NetworkEventType::BroadcastEvent)
        {
            s_FakeTransport.lastBroadcast = event.bytes;
            s_FakeTransport.broadcastSender = "127.0.0." + std::to_string(event.connectionId);
            receivedSize = 0;
            return event.kind;
        }
        // The full size is reported even when the message does not fit, and then nothing is
        // copied: 10 bytes for a buffer of 4 give a receivedSize of 10 and an untouched buffer.
        receivedSize = int32_t(event.bytes.size());
        if (!event.bytes.empty() && receivedSize <= bufferSize)
            std::memcpy(buffer->Data(), event.bytes.data(), event.bytes.size());
        return event.kind;
    }

    int32_t FakeTransportLayer::ReceiveRelayEventFromHost(int32_t, uint8_t& error)
    {
        error = 0;
        return NetworkEventType::Nothing;
    }

    int32_t FakeTransportLayer::GetCurrentRtt(int32_t, int32_t, uint8_t& error)
    {
        error = 0;
        return 25;
    }

    void FakeTransportLayer::GetConnectionInfo(int32_t, int32_t, ostrel::Ref<System::String>& address, int32_t& port,
        uint64_t& network, uint16_t& dstNode, uint8_t& error)
    {
        address = ostrel::NewString("127.0.0.1");
        port = 7777;
        network = 0;
        dstNode = 0;
        error = 0;
    }

    // Only notes the call. No disconnect event is queued, so a test that needs one pushes it
    // itself.
    bool FakeTransportLayer::Disconnect(int32_t hostId, int32_t connectionId, uint8_t& error)
    {
        s_FakeTransport.calls.push_back(
            "Disconnect(" + std::to_string(hostId) + "," + std::to_string(connectionId) + ")");
        error = 0;
        return true;
    }

    void FakeTransportLayer::SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion,
        uint8_t& error)
    {
        s_FakeTransport.calls.push_back("SetBroadcastCredentials(" + std::to_string(hostId) + "," +
            std::to_string(key) + "," + std::to_string(version) + "," + std::to_string(subversion) + ")");
        error = 0;
    }

    // The payload itself is not noted, only its size.
    bool FakeTransportLayer::StartBroadcastDiscovery(int32_t hostId, int32_t broadcastPort, int32_t key,
        int32_t version, int32_t subversion, ByteArray*, int32_t size, int32_t timeout, uint8_t& error)
    {
        s_FakeTransport.calls.push_back("StartBroadcastDiscovery(" + std::to_string(hostId) + "," +
            std::to_string(broadcastPort) + "," + std::to_string(key) + "," + std::to_string(version) + "," +
            std::to_string(subversion) + "," + std::to_string(size) + "," + std::to_string(timeout) + ")");
        // A refusal sets the error byte and the false result together; the call has been noted
        // either way.
        error = s_FakeTransport.refuseBroadcast ? 6 : 0;
        return !s_FakeTransport.refuseBroadcast;
    }

    void FakeTransportLayer::GetBroadcastConnectionInfo(int32_t, ostrel::Ref<System::String>& address, int32_t& port,
        uint8_t& error)
    {
        address = ostrel::NewString(s_FakeTransport.broadcastSender.c_str());
        port = 0;
        error = 0;
    }

    // The bytes copied and the size reported are worked out separately, so a test can pose as a
    // peer that claims more than it sent: 3 bytes with a broadcastSize of 2000 copy 3 and report
    // 2000.
    void FakeTransportLayer::GetBroadcastConnectionMessage(int32_t, ByteArray* buffer, int32_t bufferSize,
        int32_t& receivedSize, uint8_t& error)
    {
        const Bytes& bytes = s_FakeTransport.lastBroadcast;
        // A negative buffer size becomes 0 before the cast, as size_t would turn it into a huge
        // number and defeat the limit.
        const size_t fits = std::min(bytes.size(), size_t(bufferSize < 0 ? 0 : bufferSize));
        if (fits != 0)
            std::memcpy(buffer->Data(), bytes.data(), fits);
        receivedSize = s_FakeTransport.broadcastSize != -1 ? s_FakeTransport.broadcastSize : int32_t(bytes.size());
        error = 0;
    }

    void FakeTransportLayer::StopBroadcastDiscovery()
    {
        s_FakeTransport.calls.push_back("StopBroadcastDiscovery");
    }

    void FakeTransportLayer::SetPacketStat(int32_t, int32_t, int32_t, int32_t) {}

    void NetworkTransportTest::SetUp()
    {
        NetworkTest::SetUp();
        // Replaces the whole state, so host ids start at 0 again and no scripted error, event or
        // noted call carries over from an earlier test.
        s_FakeTransport = FakeTransportState();
        s_Recorded.clear();
        s_Now = 0;
        // The clocks read s_Now at each call, so Advance takes effect at the next reading and time
        // stands still otherwise.
        NetworkEnvironment::s_RealtimeSource = [] { return s_Now; };
        NetworkEnvironment::s_GameTimeSource = [] { return s_Now; };
        NetworkEnvironment::s_PlatformSource = [] { return int32_t(0); };
        // FakeTransportLayer does not derive from ITransportLayer in C++, hence the
        // reinterpret_cast; the interface is declared in the class registration below.
        NetworkManager::s_TransportLayer = reinterpret_cast<ITransportLayer*>(ostrel::New<FakeTransportLayer>());
        NetworkClient::AllClients = nullptr;
        NetworkClient::Active = false;
        ChannelBuffer::FreePacketPool = nullptr;
    }

    void NetworkTransportTest::TearDown()
    {
        // Runs first, while the fake layer and the test clock are still in place for whatever the
        // server does as it stops.
        NetworkServer::StopServer();
        NetworkManager::s_TransportLayer = nullptr;
        NetworkClient::AllClients = nullptr;
        NetworkClient::Active = false;
        // SetUp does not touch this hook, so a test that sets it relies on this line to keep it
        // from the next test.
        NetworkClient::s_HostAddressLookup = nullptr;
        ChannelBuffer::FreePacketPool = nullptr;
        NetworkEnvironment::s_RealtimeSource = nullptr;
        NetworkEnvironment::s_GameTimeSource = nullptr;
        NetworkEnvironment::s_PlatformSource = nullptr;
        NetworkTest::TearDown();
    }

    HostTopology* NetworkTransportTest::Topology(const std::vector<int32_t>& qualities, uint16_t packetSize,
        uint16_t fragmentSize)
    {
        ConnectionConfig* config = ostrel::New<ConnectionConfig>();
        for (int32_t quality : qualities)
            config->AddChannel(quality);
        // Sizes the topology's own check refuses are set on its copy.
        HostTopology* topology = ostrel::New<HostTopology>(config, 8);
        topology->get_DefaultConfig()->set_PacketSize(packetSize);
        topology->get_DefaultConfig()->set_FragmentSize(fragmentSize);
        return topology;
    }

    NetworkConnection* NetworkTransportTest::NewConnection(HostTopology* topology, MessageHandlerTable* table)
    {
        NetworkConnection* connection = ostrel::New<NetworkConnection>();
        connection->SetHandlers(table);
        connection->Initialize(ostrel::NewString("127.0.0.1"), 1, 7, topology);
        return connection;
    }

    // Both numbers are 16 bits, low byte first, and the size counts the body without these 4
    // bytes. A body of 300 bytes with type 35 starts 2C 01 23 00. The body must stay within 65535
    // bytes for its size to fit.
    Bytes NetworkTransportTest::Frame(int16_t type, const Bytes& body)
    {
        Bytes frame = {uint8_t(body.size() & 0xFF), uint8_t(body.size() >> 8), uint8_t(uint16_t(type) & 0xFF),
            uint8_t(uint16_t(type) >> 8)};
        frame.insert(frame.end(), body.begin(), body.end());
        return frame;
    }

    // Events come out in the order they are pushed. The error comes before the channel here, the
    // other way round from FakeEvent, so that the channel can be left out more easily.
    void NetworkTransportTest::PushEvent(int32_t kind, int32_t connectionId, const Bytes& bytes, uint8_t error,
        int32_t channelId)
    {
        s_FakeTransport.events.push_back(FakeEvent{kind, connectionId, channelId, bytes, error});
    }

    // Takes the body from the reader's current position to its end, so bytes read earlier are not
    // included and the reader is left at the end. A message without a reader is recorded with an
    // empty body.
    void RecordingHandlers::Record(NetworkMessage* message)
    {
        RecordedMessage record{message->MessageType, message->ChannelId, {}};
        if (message->Reader.Get() != nullptr)
        {
            NetworkReader* reader = message->Reader;
            const int32_t length = reader->get_Length();
            for (int32_t i = int32_t(reader->get_Position()); i < length; ++i)
                record.body.push_back(reader->ReadByte());
        }
        s_Recorded.push_back(record);
    }

    void RecordingHandlers::ReadTooFar(NetworkMessage* message)
    {
        // Recorded before the read, so the test can tell that the handler ran even if the read
        // does not return normally.
        s_Recorded.push_back(RecordedMessage{message->MessageType, message->ChannelId, {}});
        // One more than the whole length is too much from any position, even for an empty body.
        message->Reader->ReadBytes(message->Reader->get_Length() + 1);
    }

    NetworkMessageHandler* RecordingHandlers::Recorder()
    {
        return ostrel::NewDelegate<NetworkMessageHandler, &RecordingHandlers::Record>();
    }

    NetworkMessageHandler* RecordingHandlers::TooFarReader()
    {
        return ostrel::NewDelegate<NetworkMessageHandler, &RecordingHandlers::ReadTooFar>();
    }
}

// Declares to the runtime that the class implements ITransportLayer, which the cast in SetUp
// relies on.
OSTREL_CLASS(NetworkTests::FakeTransportLayer, System::Object)
{
    OSTREL_IMPLEMENTS(LudexEngine::Networking::ITransportLayer)
    OSTREL_METHODS(Init, InitWithConfig, IsStarted, Shutdown, AddHost, AddWebSocketHost, ConnectWithSimulator, Connect,
        ConnectAsNetworkHost, ConnectToNetworkPeer, ConnectEndPoint, UsesPlatformProtocols, AddHostWithSimulator,
        RemoveHost, Send, Receive, ReceiveFromHost, ReceiveRelayEventFromHost, GetCurrentRtt, GetConnectionInfo,
        Disconnect, SetBroadcastCredentials, StartBroadcastDiscovery, GetBroadcastConnectionInfo,
        GetBroadcastConnectionMessage, StopBroadcastDiscovery, SetPacketStat)
}

OSTREL_CLASS(NetworkTests::RecordingHandlers, System::Object)
{
    OSTREL_METHODS(Record, ReadTooFar, Recorder, TooFarReader)
}
