// The transport's static entry points over its natives, and the names of its error bytes.
#include "Managed/LudexEngine.Networking/NetworkTransportCalls.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/TunnelEndPoints.h"
#include "Modules/Oknet/Public/OknetModule.h"

namespace LudexEngine::Networking
{
    namespace
    {
        using System::String;
        using ErrorByte = uint8_t&;

        // The transport's entry points.
        LUDEX_ICALL_STUB(s_InitializeClass, LudexEngine_Networking_NetworkTransport, InitializeClass)
        LUDEX_ICALL_STUB(s_InitializeClassWithConfig, LudexEngine_Networking_NetworkTransport,
            InitializeClassWithConfig)
        LUDEX_ICALL_STUB(s_AddHostInternal, LudexEngine_Networking_NetworkTransport, AddHostInternal)
        LUDEX_ICALL_STUB(s_AddWsHostInternal, LudexEngine_Networking_NetworkTransport, AddWsHostInternal)
        LUDEX_ICALL_STUB(s_ConnectAsNetworkHostInternal, LudexEngine_Networking_NetworkTransport,
            ConnectAsNetworkHostInternal)
        LUDEX_ICALL_STUB(s_ReceiveRelayEventFromHostInternal, LudexEngine_Networking_NetworkTransport,
            ReceiveRelayEventFromHostInternal)
        LUDEX_ICALL_STUB(s_ConnectToNetworkPeerInternal, LudexEngine_Networking_NetworkTransport,
            ConnectToNetworkPeerInternal)
        LUDEX_ICALL_STUB(s_GetCurrentRTT, LudexEngine_Networking_NetworkTransport, GetCurrentRTT)
        LUDEX_ICALL_STUB(s_GetConnectionInfo, LudexEngine_Networking_NetworkTransport, GetConnectionInfo)
        LUDEX_ICALL_STUB(s_GetMaxPacketSize, LudexEngine_Networking_NetworkTransport, GetMaxPacketSize)
        LUDEX_ICALL_STUB(s_RemoveHost, LudexEngine_Networking_NetworkTransport, RemoveHost)
        LUDEX_ICALL_STUB(s_IsStartedInternal, LudexEngine_Networking_NetworkTransport, IsStartedInternal)
        LUDEX_ICALL_STUB(s_Connect, LudexEngine_Networking_NetworkTransport, Connect)
        LUDEX_ICALL_STUB(s_ConnectWithSimulatorInternal, LudexEngine_Networking_NetworkTransport,
            ConnectWithSimulatorInternal)
        LUDEX_ICALL_STUB(s_Disconnect, LudexEngine_Networking_NetworkTransport, Disconnect)
        LUDEX_ICALL_STUB(s_Internal_ConnectEndPoint, LudexEngine_Networking_NetworkTransport, Internal_ConnectEndPoint)
        LUDEX_ICALL_STUB(s_SendWrapper, LudexEngine_Networking_NetworkTransport, SendWrapper)
        LUDEX_ICALL_STUB(s_PopData, LudexEngine_Networking_NetworkTransport, PopData)
        LUDEX_ICALL_STUB(s_PopDataFromHost, LudexEngine_Networking_NetworkTransport, PopDataFromHost)
        LUDEX_ICALL_STUB(s_SetPacketStat, LudexEngine_Networking_NetworkTransport, SetPacketStat)
        LUDEX_ICALL_STUB(s_SetNetworkEventAvailableCallback, LudexEngine_Networking_NetworkTransport,
            SetNetworkEventAvailableCallback)
        LUDEX_ICALL_STUB(s_SetConnectionReadyForSendCallback, LudexEngine_Networking_NetworkTransport,
            SetConnectionReadyForSendCallback)
        LUDEX_ICALL_STUB(s_Cleanup, LudexEngine_Networking_NetworkTransport, Cleanup)
        LUDEX_ICALL_STUB(s_StartBroadcastDiscoveryWithData, LudexEngine_Networking_NetworkTransport,
            StartBroadcastDiscoveryWithData)
        LUDEX_ICALL_STUB(s_StartBroadcastDiscoveryWithoutData, LudexEngine_Networking_NetworkTransport,
            StartBroadcastDiscoveryWithoutData)
        LUDEX_ICALL_STUB(s_StopBroadcastDiscovery, LudexEngine_Networking_NetworkTransport, StopBroadcastDiscovery)
        LUDEX_ICALL_STUB(s_SetBroadcastCredentials, LudexEngine_Networking_NetworkTransport, SetBroadcastCredentials)
        LUDEX_ICALL_STUB(s_GetBroadcastConnectionInfo, LudexEngine_Networking_NetworkTransport,
            GetBroadcastConnectionInfo)
        LUDEX_ICALL_STUB(s_SetMulticastLock, LudexEngine_Networking_NetworkTransport, SetMulticastLock)
        LUDEX_ICALL_STUB(s_GetBroadcastConnectionMessageInternal, LudexEngine_Networking_NetworkTransport,
            GetBroadcastConnectionMessageInternal)

        // A probe of a TCP port: true when something at the address (a name or a numeric address of
        // either family) accepts within 500 ms in all.
        bool TcpPortAnswers(const char* address, int32_t port)
        {
            // Both address families are asked for, so a name may give several candidates, tried in
            // turn until one accepts. A name that can't be resolved counts as a port that doesn't
            // answer.
            addrinfo hints = {};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            if (getaddrinfo(address, std::to_string(port).c_str(), &hints, &found) != 0)
                return false;
            // The clock starts after the name lookup and is shared by all candidates: if the first
            // one uses up 300 ms, the second has about 200 ms left.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            bool answered = false;
            for (const addrinfo* at = found; at != nullptr && !answered; at = at->ai_next)
            {
                // The socket is non-blocking so that connect returns at once and the wait can be
                // bounded by poll; a blocking connect could hold the caller far longer than the
                // deadline. A family the system can't open is skipped.
                const int probe = socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK, at->ai_protocol);
                if (probe < 0)
                    continue;
                answered = connect(probe, at->ai_addr, at->ai_addrlen) == 0;
                // errno has to be read directly after connect, before another call can change it.
                // EINPROGRESS means the attempt is still running; any other error, such as an
                // immediate refusal, moves on to the next candidate.
                if (!answered && errno == EINPROGRESS)
                {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now());
                    pollfd wait = {probe, POLLOUT, 0};
                    int failure = 0;
                    socklen_t length = sizeof(failure);
                    // The time left is checked first because poll takes a negative timeout as
                    // "wait for ever". A writable socket only says that the attempt has ended, and
                    // a refused one ends that way too, so SO_ERROR must also be 0 before the port
                    // counts as answering.
                    answered = left.count() > 0 && poll(&wait, 1, int(left.count())) == 1 &&
                        getsockopt(probe, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 && failure == 0;
                }
                // Each probe is closed on success as well as on failure; the connection served
                // only to learn that someone is listening.
                close(probe);
            }
            freeaddrinfo(found);
            return answered;
        }

    }

    // The position in the table is the error's number, so the names must stay in this order: 6
    // gives "Timeout" and 12 gives "UsageError". A number outside the table comes back as its
    // digits, so 13 gives "13" and -1 gives "-1".
    std::string TransportErrorName(int32_t error)
    {
        static const char* const kNames[] = {"Ok", "WrongHost", "WrongConnection", "WrongChannel", "NoResources",
            "BadMessage", "Timeout", "MessageTooLong", "WrongOperation", "VersionMismatch", "ChannelConfigMismatch",
            "DnsFailure", "UsageError"};
        if (error >= 0 && error < int32_t(sizeof(kNames) / sizeof(kNames[0])))
            return kNames[error];
        return std::to_string(error);
    }

    void NetworkTransport::Init()
    {
        s_InitializeClass();
    }

    // Starts the transport with the caller's settings. The callbacks are handed over before the
    // class is initialized, and one that is null is skipped, which leaves whatever was registered
    // earlier in place.
    void NetworkTransport::Init(GlobalConfig* config)
    {
        if (config == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "global configuration is null");
        if (config->m_NetworkEventAvailableCallback != nullptr)
            s_SetNetworkEventAvailableCallback(config->m_NetworkEventAvailableCallback);
        if (config->m_ConnectionReadyForSendCallback != nullptr)
            s_SetConnectionReadyForSendCallback(config->m_ConnectionReadyForSendCallback);
        GlobalConfigInternal* native = ostrel::New<GlobalConfigInternal>(config);
        // The guard holds the native form of the configuration until the scope ends, so it
        // outlives the call below and is let go even if that call throws.
        TransportDetail::Disposing<GlobalConfigInternal> release(native);
        s_InitializeClassWithConfig(native);
    }

    void NetworkTransport::Shutdown()
    {
        s_Cleanup();
    }

    bool NetworkTransport::IsStarted()
    {
        return s_IsStartedInternal();
    }

    // Refuses a topology whose packets would not fit the transport's limit. Both ways of adding a
    // host call this before they build the native topology.
    void NetworkTransport::CheckTopology(HostTopology* topology)
    {
        if (topology == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "topology is not set");
        const int32_t maximum = GetMaxPacketSize();
        // A size equal to the maximum passes: with a maximum of 1400, a packet size of 1400 is
        // accepted and 1401 throws.
        if (topology->m_DefConfig->m_PacketSize > maximum)
            TransportDetail::ThrowOutOfRange(
                "Default config: packet size should be less than packet size in global config: " +
                std::to_string(maximum));
        // Special configurations are held to the same limit, and the message names the first one
        // that breaks it by its index from 0.
        for (int32_t i = 0; i < topology->get_SpecialConnectionConfigsCount(); ++i)
            if (topology->m_SpecialConnections->get_Item(i)->m_PacketSize > maximum)
                TransportDetail::ThrowOutOfRange("Special config " + std::to_string(i) +
                    ": packet size should be less than packet size in global config: " + std::to_string(maximum));
    }

    int32_t NetworkTransport::GetMaxPacketSize()
    {
        return s_GetMaxPacketSize();
    }

    namespace
    {
        // The native socket address families: IPv6 as the platform numbers it.
        const uint8_t kNativeInet = 2;
        const uint8_t kNativeInet6 = 30;
        // The size of an IPv6 socket address: length 1, family 1, port 2, flow information 4,
        // address 16 and scope 4 bytes, 28 in all.
        const int32_t kNativeInet6Size = 28;

        // The checks below use a value right after testing it, so they rely on the throw not
        // coming back to them.
        void ThrowArgument(const char* message)
        {
            ostrel::ThrowNew("System", "ArgumentException", message);
        }

        // The full name includes the namespace. ConnectEndPoint and UsesPlatformProtocols compare
        // it as text, so an end point of a derived class, having another name, doesn't match.
        std::string TypeNameOf(System::Net::EndPoint* endPoint)
        {
            return NetTextOf(endPoint->GetType()->get_FullName());
        }

        // The storage record behind a storage tunnel end point, in the native IPv6 socket address form.
        ByteArray* StorageTunnelAddress(System::Net::EndPoint* endPoint)
        {
            if (endPoint->get_AddressFamily() != System::Net::AddressFamily::InterNetworkV6)
                ThrowArgument("Wrong address family of the storage tunnel end point");
            // The serialized form doesn't hold the address itself, only a signature and a
            // reference to the storage that does. The size is checked before a byte is read.
            ByteArray* bytes = endPoint->Serialize();
            if (bytes == nullptr || bytes->Length() != StorageTunnelEndPoint::kSize)
                ThrowArgument("Wrong size of the storage tunnel socket address");
            const uint8_t* in = bytes->Data();
            if (in[0] != 0 || in[1] != 0)
                ThrowArgument("Wrong family signature of the storage tunnel socket address");
            uint32_t signature = 0;
            uint64_t reference = 0;
            // Both numbers are stored low byte first: the signature in bytes 2 to 5, the reference
            // in bytes 6 to 13. Signature bytes 0x34, 0x12, 0, 0 would give 0x1234. Each byte is
            // widened before the shift, without which the upper bytes of the 64-bit reference
            // would be lost.
            for (int32_t i = 0; i < 4; ++i)
                signature |= uint32_t(in[2 + i]) << (8 * i);
            for (int32_t i = 0; i < 8; ++i)
                reference |= uint64_t(in[6 + i]) << (8 * i);
            // The signature must match before the reference is followed, as otherwise the eight
            // bytes could be anything.
            if (signature != StorageTunnelEndPoint::kSignature)
                ThrowArgument("Wrong signature of the storage tunnel socket address");
            uint8_t storage[StorageTunnelEndPoint::kStorageSize] = {};
            if (!StorageTunnelEndPoint::ReadStorage(reference, storage))
                ThrowArgument("The storage tunnel end point names no socket storage");
            // The storage begins with the managed family number, low byte first, which differs
            // from the native number written below.
            if ((storage[0] | (storage[1] << 8)) != System::Net::AddressFamily::InterNetworkV6)
                ThrowArgument("The storage tunnel end point's socket storage is corrupt");
            ByteArray* native = ByteArray::New(StorageTunnelEndPoint::kStorageSize);
            uint8_t* out = native->Data();
            // The managed form spends its first two bytes on the family, the native one on a
            // length byte and a family byte. From offset 2 on the layouts agree, so the remaining
            // 28 - 2 = 26 bytes are copied as they are. The array keeps the full storage size, and
            // that is the length ConnectEndPoint passes on.
            out[0] = uint8_t(kNativeInet6Size);
            out[1] = kNativeInet6;
            memcpy(out + 2, storage + 2, size_t(kNativeInet6Size - 2));
            return native;
        }

        // This end point already serializes to the native form, so its bytes are only checked and
        // returned unchanged. Byte 0 must repeat the total size and byte 1 must be the native IPv4
        // family.
        ByteArray* SocketTunnelAddress(System::Net::EndPoint* endPoint)
        {
            ByteArray* bytes = endPoint->Serialize();
            if (bytes == nullptr || bytes->Length() != SocketTunnelEndPoint::kSize)
                ThrowArgument("Wrong size of the socket tunnel socket address");
            if (bytes->Data()[0] != SocketTunnelEndPoint::kSize)
                ThrowArgument("Wrong size value in the socket tunnel socket address");
            if (bytes->Data()[1] != kNativeInet)
                ThrowArgument("Wrong family value in the socket tunnel socket address");
            return bytes;
        }
    }

    // Connects through a tunnel end point. The type's name picks the conversion to a native
    // address, and a type other than the two tunnel kinds throws.
    int32_t NetworkTransport::ConnectEndPoint(int32_t hostId, System::Net::EndPoint* endPoint,
        int32_t exceptionConnectionId, uint8_t& error)
    {
        // Set before the first check, so the caller's error byte has a defined value even when an
        // exception leaves this method.
        error = uint8_t(TransportError::Ok);
        if (endPoint == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "Null EndPoint provided");
        const std::string type = TypeNameOf(endPoint);
        ByteArray* address = nullptr;
        if (type == StorageTunnelEndPoint::kTypeName)
            address = StorageTunnelAddress(endPoint);
        else if (type == SocketTunnelEndPoint::kTypeName)
            address = SocketTunnelAddress(endPoint);
        else
            ThrowArgument("Endpoint of this type is not supported");
        // The address is set by now, because the branch for unsupported types throws. The error
        // byte is passed on for the native call to fill.
        return s_Internal_ConnectEndPoint(hostId, address, int32_t(address->Length()), exceptionConnectionId, error);
    }

    // Tells whether a socket tunnel end point carries a non-zero value in bytes 8 and 9 of its
    // serialized address. Other end point types give false, and null throws as in ConnectEndPoint.
    bool NetworkTransport::UsesPlatformProtocols(System::Net::EndPoint* endPoint)
    {
        if (endPoint == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "Null EndPoint provided");
        if (TypeNameOf(endPoint) != SocketTunnelEndPoint::kTypeName)
            return false;
        ByteArray* bytes = endPoint->Serialize();
        // Byte 9 is the last one read, so at least 10 bytes are needed; a shorter address gives
        // false instead of a read past its end. One non-zero byte of the two is enough.
        return bytes != nullptr && bytes->Length() > 9 && (bytes->Data()[8] != 0 || bytes->Data()[9] != 0);
    }

    // A plain host is a simulated one with both timeouts 0, so the topology check and the
    // conversion live in one place.
    int32_t NetworkTransport::AddHost(HostTopology* topology, int32_t port, System::String* ip)
    {
        return AddHostWithSimulator(topology, 0, 0, port, ip);
    }

    // Leaves the address null, which reaches the native call as it is.
    int32_t NetworkTransport::AddHostWithSimulator(HostTopology* topology, int32_t minTimeout, int32_t maxTimeout,
        int32_t port)
    {
        return AddHostWithSimulator(topology, minTimeout, maxTimeout, port, nullptr);
    }

    int32_t NetworkTransport::AddHostWithSimulator(HostTopology* topology, int32_t minTimeout, int32_t maxTimeout,
        int32_t port, System::String* ip)
    {
        // Checked first, so a null or oversized topology throws before anything native is built
        // from it.
        CheckTopology(topology);
        HostTopologyInternal* native = ostrel::New<HostTopologyInternal>(topology);
        // The returned host id is computed before the guard goes out of scope, so the native
        // topology is still there during the call.
        TransportDetail::Disposing<HostTopologyInternal> release(native);
        return s_AddHostInternal(native, ip, port, minTimeout, maxTimeout);
    }

    // Adds a web socket host after probing whether the port is already taken. The probe comes
    // before the topology check, so with both a busy port and a bad topology the caller sees the
    // port's exception.
    int32_t NetworkTransport::AddWebsocketHost(HostTopology* topology, int32_t port, System::String* ip)
    {
        // The loopback address stands in for a null one in the probe alone; the native call below
        // still gets the caller's null.
        const std::string address = ip != nullptr ? NetTextOf(ip) : std::string("127.0.0.1");
        // Port 0 is not probed, as it names no particular port. For other ports an accepted
        // connection means a listener is there; the probe can take up to about half a second, plus
        // the name lookup, and blocks the caller meanwhile.
        if (port != 0 && TcpPortAnswers(address.c_str(), port))
            ostrel::ThrowNew("System", "InvalidOperationException",
                ("Cannot open web socket on port " + std::to_string(port) + " It has been already occupied.").c_str());
        CheckTopology(topology);
        HostTopologyInternal* native = ostrel::New<HostTopologyInternal>(topology);
        TransportDetail::Disposing<HostTopologyInternal> release(native);
        return s_AddWsHostInternal(native, ip, port);
    }

    bool NetworkTransport::RemoveHost(int32_t hostId)
    {
        return s_RemoveHost(hostId);
    }

    int32_t NetworkTransport::Connect(int32_t hostId, System::String* address, int32_t port,
        int32_t exceptionConnectionId, uint8_t& error)
    {
        return s_Connect(hostId, address, port, exceptionConnectionId, error);
    }

    // The simulator settings are converted to a native object that lives only for this call, so a
    // later change to the caller's config has no effect through it.
    int32_t NetworkTransport::ConnectWithSimulator(int32_t hostId, System::String* address, int32_t port,
        int32_t exceptionConnectionId, uint8_t& error, ConnectionSimulatorConfig* config)
    {
        ConnectionSimulatorConfigInternal* native = ostrel::New<ConnectionSimulatorConfigInternal>(config);
        TransportDetail::Disposing<ConnectionSimulatorConfigInternal> release(native);
        return s_ConnectWithSimulatorInternal(hostId, address, port, exceptionConnectionId, error, native);
    }

    void NetworkTransport::ConnectAsNetworkHost(int32_t hostId, System::String* address, int32_t port, uint64_t network,
        uint64_t source, uint16_t node, uint8_t& error)
    {
        s_ConnectAsNetworkHostInternal(hostId, address, port, network, source, node, error);
    }

    int32_t NetworkTransport::ConnectToNetworkPeer(int32_t hostId, System::String* address, int32_t port,
        int32_t exceptionConnectionId, int32_t relaySlotId, uint64_t network, uint64_t source, uint16_t node,
        uint8_t& error)
    {
        // Without throttling: 0 bytes a second and a bucket factor of 0.
        return ConnectToNetworkPeer(hostId, address, port, exceptionConnectionId, relaySlotId, network, source, node, 0,
            0.0f, error);
    }

    // The full form, with throttling by bytes per second and a bucket factor. The shorter overload
    // ends up here too, so a change to how peers are connected belongs in this one.
    int32_t NetworkTransport::ConnectToNetworkPeer(int32_t hostId, System::String* address, int32_t port,
        int32_t exceptionConnectionId, int32_t relaySlotId, uint64_t network, uint64_t source, uint16_t node,
        int32_t bytesPerSec, float bucketSizeFactor, uint8_t& error)
    {
        return s_ConnectToNetworkPeerInternal(hostId, address, port, exceptionConnectionId, relaySlotId, network,
            source, node, bytesPerSec, bucketSizeFactor, error);
    }

    bool NetworkTransport::Disconnect(int32_t hostId, int32_t connectionId, uint8_t& error)
    {
        return s_Disconnect(hostId, connectionId, error);
    }

    // A null buffer throws here. The size is not compared with the buffer's length at this level,
    // and a failure in the transport is reported through the result and the error byte.
    bool NetworkTransport::Send(int32_t hostId, int32_t connectionId, int32_t channelId, ByteArray* buffer,
        int32_t size, uint8_t& error)
    {
        if (buffer == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "send buffer is not initialized");
        return s_SendWrapper(hostId, connectionId, channelId, buffer, size, error);
    }

    // Passes its arguments straight on; the null check is Send's alone.
    bool NetworkTransport::SendWrapper(int32_t hostId, int32_t connectionId, int32_t channelId, ByteArray* buffer,
        int32_t size, uint8_t& error)
    {
        return s_SendWrapper(hostId, connectionId, channelId, buffer, size, error);
    }

    // The host, connection and channel are references that the native call can fill, so one call
    // serves whichever host has something waiting.
    int32_t NetworkTransport::Receive(int32_t& hostId, int32_t& connectionId, int32_t& channelId, ByteArray* buffer,
        int32_t bufferSize, int32_t& receivedSize, uint8_t& error)
    {
        return s_PopData(hostId, connectionId, channelId, buffer, bufferSize, receivedSize, error);
    }

    // Here the host id goes in by value: the caller chooses the host, and only the connection,
    // channel, size and error come back.
    int32_t NetworkTransport::ReceiveFromHost(int32_t hostId, int32_t& connectionId, int32_t& channelId,
        ByteArray* buffer, int32_t bufferSize, int32_t& receivedSize, uint8_t& error)
    {
        return s_PopDataFromHost(hostId, connectionId, channelId, buffer, bufferSize, receivedSize, error);
    }

    int32_t NetworkTransport::ReceiveRelayEventFromHost(int32_t hostId, uint8_t& error)
    {
        return s_ReceiveRelayEventFromHostInternal(hostId, error);
    }

    int32_t NetworkTransport::GetCurrentRTT(int32_t hostId, int32_t connectionId, uint8_t& error)
    {
        return s_GetCurrentRTT(hostId, connectionId, error);
    }

    System::String* NetworkTransport::GetConnectionInfo(int32_t hostId, int32_t connectionId, int32_t& port,
        uint64_t& network, uint16_t& dstNode, uint8_t& error)
    {
        return s_GetConnectionInfo(hostId, connectionId, port, network, dstNode, error);
    }

    // The same query for callers that want the address in an out parameter. It differs from the
    // other overload only in that extra argument, which is how the call inside picks the one
    // returning a string.
    void NetworkTransport::GetConnectionInfo(int32_t hostId, int32_t connectionId, ostrel::Ref<System::String>& address,
        int32_t& port, uint64_t& network, uint16_t& dstNode, uint8_t& error)
    {
        address = GetConnectionInfo(hostId, connectionId, port, network, dstNode, error);
    }

    void NetworkTransport::SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion,
        uint8_t& error)
    {
        s_SetBroadcastCredentials(hostId, key, version, subversion, error);
    }

    // Starts a broadcast with or without a payload, depending on the buffer. The exceptions cover
    // only a bad size; other failures come back through the result and the error byte.
    bool NetworkTransport::StartBroadcastDiscovery(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
        int32_t subversion, ByteArray* buffer, int32_t size, int32_t timeout, uint8_t& error)
    {
        // A null buffer means no payload, and the size is then ignored, whatever it is.
        if (buffer == nullptr)
            return s_StartBroadcastDiscoveryWithoutData(hostId, broadcastPort, key, version, subversion, timeout,
                error);
        // For a buffer of 10 bytes, sizes up to 10 pass; 11 and negative sizes throw with this
        // message.
        if (size < 0 || int64_t(size) > buffer->Length())
            TransportDetail::ThrowOutOfRange("Size: " + std::to_string(size) +
                " is greater than buffer length: " + std::to_string(buffer->Length()));
        // A buffer given with size 0 is refused rather than treated as no payload; a caller who
        // wants none passes null instead.
        if (size == 0)
            TransportDetail::ThrowOutOfRange("Cannot broadcast an empty payload");
        return s_StartBroadcastDiscoveryWithData(hostId, broadcastPort, key, version, subversion, buffer, size, timeout,
            error);
    }

    void NetworkTransport::StopBroadcastDiscovery()
    {
        s_StopBroadcastDiscovery();
    }

    System::String* NetworkTransport::GetBroadcastConnectionInfo(int32_t hostId, int32_t& port, uint8_t& error)
    {
        return s_GetBroadcastConnectionInfo(hostId, port, error);
    }

    // Wraps the overload above, storing its string in the caller's reference.
    void NetworkTransport::GetBroadcastConnectionInfo(int32_t hostId, ostrel::Ref<System::String>& address,
        int32_t& port, uint8_t& error)
    {
        address = GetBroadcastConnectionInfo(hostId, port, error);
    }

    // Goes directly to the native call, without the payload checks of StartBroadcastDiscovery; the
    // caller answers for the buffer and size.
    bool NetworkTransport::StartBroadcastDiscoveryWithData(int32_t hostId, int32_t broadcastPort, int32_t key,
        int32_t version, int32_t subversion, ByteArray* buffer, int32_t size, int32_t timeout, uint8_t& error)
    {
        return s_StartBroadcastDiscoveryWithData(hostId, broadcastPort, key, version, subversion, buffer, size, timeout,
            error);
    }

    // Returns nothing itself: the message lands in the caller's buffer, with its length in
    // receivedSize and the outcome in the error byte.
    void NetworkTransport::GetBroadcastConnectionMessage(int32_t hostId, ByteArray* buffer, int32_t bufferSize,
        int32_t& receivedSize, uint8_t& error)
    {
        s_GetBroadcastConnectionMessageInternal(hostId, buffer, bufferSize, receivedSize, error);
    }

    void NetworkTransport::SetPacketStat(int32_t direction, int32_t packetStatId, int32_t numMsgs, int32_t numBytes)
    {
        s_SetPacketStat(direction, packetStatId, numMsgs, numBytes);
    }

    void NetworkTransport::SetMulticastLock(bool enabled)
    {
        s_SetMulticastLock(enabled);
    }
}

using namespace LudexEngine::Networking;

OSTREL_CLASS(NetworkEventType, System::Object, Sealed)
{}

OSTREL_CLASS(NetworkError, System::Object, Sealed)
{}

// Overloaded methods are registered one by one with their signatures, since the bare name would
// not say which is meant; the others are listed by name. A changed parameter list of an overload
// must be repeated here.
OSTREL_CLASS(NetworkTransport, System::Object, Sealed)
{
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(
            ostrel::NewString("The Oknet transport will be removed in the future as soon a replacement is ready.")))
    OSTREL_STATIC_OVERLOAD(Init, void())
    OSTREL_STATIC_OVERLOAD(Init, void(GlobalConfig*))
    OSTREL_STATIC_OVERLOAD(ConnectToNetworkPeer,
        int32_t(int32_t, System::String*, int32_t, int32_t, int32_t, uint64_t, uint64_t, uint16_t, uint8_t&))
    OSTREL_STATIC_OVERLOAD(ConnectToNetworkPeer,
        int32_t(int32_t, System::String*, int32_t, int32_t, int32_t, uint64_t, uint64_t, uint16_t, int32_t, float,
            uint8_t&))
    OSTREL_STATIC_OVERLOAD(AddHostWithSimulator, int32_t(HostTopology*, int32_t, int32_t, int32_t))
    OSTREL_STATIC_OVERLOAD(AddHostWithSimulator, int32_t(HostTopology*, int32_t, int32_t, int32_t, System::String*))
    OSTREL_STATIC_OVERLOAD(GetConnectionInfo,
        System::String*(int32_t, int32_t, int32_t&, uint64_t&, uint16_t&, uint8_t&))
    OSTREL_STATIC_OVERLOAD(GetConnectionInfo,
        void(int32_t, int32_t, ostrel::Ref<System::String>&, int32_t&, uint64_t&, uint16_t&, uint8_t&))
    OSTREL_STATIC_OVERLOAD(GetBroadcastConnectionInfo, System::String*(int32_t, int32_t&, uint8_t&))
    OSTREL_STATIC_OVERLOAD(GetBroadcastConnectionInfo, void(int32_t, ostrel::Ref<System::String>&, int32_t&, uint8_t&))
    OSTREL_METHODS(Shutdown, IsStarted, AddHost, AddWebsocketHost, CheckTopology, GetMaxPacketSize, ConnectEndPoint,
        UsesPlatformProtocols, RemoveHost, Connect, ConnectWithSimulator, ConnectAsNetworkHost, Disconnect, Send,
        Receive, ReceiveFromHost, ReceiveRelayEventFromHost, GetCurrentRTT, SetBroadcastCredentials,
        StartBroadcastDiscovery, StopBroadcastDiscovery, GetBroadcastConnectionMessage, SetPacketStat, SetMulticastLock)
}
