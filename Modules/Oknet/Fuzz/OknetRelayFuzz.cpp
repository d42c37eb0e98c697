// Datagrams from a relay server to a host that registers with it and opens a relayed connection
// through it. The transport runs without its I/O thread; the target drains the host, ticks the
// worker and steps the relay record itself. Each input is a run of datagrams, each behind a
// one-byte length. Checks: the registration's state word only takes its defined values, and a
// registration can start again once its end was taken.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Modules/Oknet/OknetManager.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Testing/FuzzSupport.h"

namespace
{
    // Ignores its arguments and prints nothing. Setup installs it before it creates the manager,
    // so messages from start-up go here too.
    int OknetRelayFuzzQuiet(int, const char*, va_list)
    {
        return 0;
    }

    // One instance serves the whole process, so registration and connection state carry over from
    // one input to the next. A negative host or relay makes the target skip its input.
    struct RelayFuzzSetup
    {
        OknetManager* manager = nullptr;
        int32_t host = -1;
        int relay = -1;
        uint16_t relayPort = 0;
        sockaddr_in hostAddress = {};
    };

    RelayFuzzSetup& Setup()
    {
        static RelayFuzzSetup setup = [] {
            RelayFuzzSetup s;
            SetConsoleHook(&OknetRelayFuzzQuiet);
            OknetGlobalConfig global;
            global.m_ReactorModel = 2;
            s.manager = OknetManager::InitializeClassWithConfig(&global);
            OknetConnectionConfig* config = OknetConfiguration::CreateConnectionConfig();
            OknetConfiguration::AddChannel(*config, 5);
            config->m_ProtocolRequired.m_AcksType = 1;
            config->m_ProtocolRequired.m_RelayConnectTimeout = 0;
            config->m_ProtocolRequired.m_RelayPingTimeout = 0;
            OknetHostTopology* topology = OknetConfiguration::CreateHostTopology(*config, 3);
            s.host = s.manager->AddHost(topology, "127.0.0.1", 0, 0, 0);
            OknetConfiguration::DestroyHostTopology(topology);
            OknetConfiguration::DestroyConnectionConfig(config);
            s.relay = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // sin_port is still zero here, so bind lets the system pick a free port, and
            // getsockname has to follow to learn which one. On failure the socket is closed and
            // relay goes back to -1.
            if (bind(s.relay, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            {
                close(s.relay);
                s.relay = -1;
                return s;
            }
            socklen_t length = sizeof(address);
            getsockname(s.relay, reinterpret_cast<sockaddr*>(&address), &length);
            s.relayPort = ntohs(address.sin_port);
            s.hostAddress.sin_family = AF_INET;
            s.hostAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            s.hostAddress.sin_port = htons(s.manager->GetHostTable().slots[s.host].host->GetHost().GetLocalPort());
            return s;
        }();
        return setup;
    }

    // What the host sent the relay is read and dropped.
    void DrainRelay(int relay)
    {
        uint8_t bytes[2048];
        while (recv(relay, bytes, sizeof(bytes), MSG_DONTWAIT) > 0)
        {
        }
    }

    // Runs one round of the host's work in a fixed order: Drain takes in waiting datagrams, Tick
    // runs the worker, RelayStep advances the registration. The last two share one time value.
    void Step(RelayFuzzSetup& s)
    {
        OknetVirtualUserHost& user = *s.manager->GetHostTable().slots[s.host].host;
        const uint32_t now = Oknet::GetTime();
        user.GetHost().Drain(uint32_t(s.host), s.manager->GetHostTable().slots[s.host].generation.load());
        s.manager->GetWorkerPool().Tick(now);
        user.GetHost().RelayStep(now);
    }

    // The target aborts when this returns false, so a state added to the relay has to be listed
    // here too.
    bool KnownState(uint32_t state)
    {
        return state == kOknetRelayIdle || state == kOknetRelayUnregister || state == kOknetRelayEnded ||
            state == kOknetRelayConnecting || state == kOknetRelayRegistered || state == kOknetRelayRelayed;
    }

    // Writes the format that LLVMFuzzerTestOneInput reads. The length is cut to one byte, so a
    // datagram must not exceed 255 bytes: 300 would be stored as 44 and the reader would lose
    // step.
    std::vector<uint8_t> Framed(std::initializer_list<std::vector<uint8_t>> datagrams)
    {
        std::vector<uint8_t> out;
        for (const std::vector<uint8_t>& d : datagrams)
        {
            out.push_back(uint8_t(d.size()));
            out.insert(out.end(), d.begin(), d.end());
        }
        return out;
    }

    // The packets use the same numbers as the target's own connect calls (0x77, 1 and 4), so a
    // change on one side has to be made on the other.
    fuzz_support::Seeds RelayFuzzSeeds()
    {
        OknetRelayConnectReply host;
        host.first = host.second = 4;
        OknetRelayConnectReply peer;
        peer.connectionId = 1;
        peer.first = 9;
        peer.second = 4;
        std::vector<uint8_t> hostReply(kOknetRelayConnectReplyLength);
        std::vector<uint8_t> peerReply(kOknetRelayConnectReplyLength);
        std::vector<uint8_t> notice(kOknetRelayDisconnectNoticeLength);
        OknetWire::WriteRelayConnectReply(hostReply.data(), hostReply.size(), host);
        OknetWire::WriteRelayConnectReply(peerReply.data(), peerReply.size(), peer);
        OknetWire::WriteRelayDisconnectNotice(notice.data(), notice.size(), 0x77);
        OknetConnectPacket connect;
        connect.type = kOknetConnectViaRelay;
        connect.localId = 1;
        connect.remoteId = 1;
        connect.relayDestinationId = 4;
        connect.relaySourceId = 9;
        connect.networkId = 0x77;
        std::vector<uint8_t> viaRelay(kOknetConnectViaRelayLength);
        OknetWire::WriteConnect(viaRelay.data(), viaRelay.size(), connect);
        return {Framed({hostReply, peerReply}), Framed({hostReply, notice}), Framed({peerReply, viaRelay}),
            Framed({peerReply, peerReply})};
    }
}

LUDEX_FUZZ_SEEDS(RelayFuzzSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RelayFuzzSetup& s = Setup();
    if (s.host < 0 || s.relay < 0)
        return 0;
    OknetVirtualUserHost& user = *s.manager->GetHostTable().slots[s.host].host;
    TransportError error = TransportError::Ok;
    // The state may be left over from an earlier input. From idle a registration must be accepted,
    // so a refusal there is reported as a failure; in other states no new one is tried.
    if (user.GetHost().GetRelayState() == kOknetRelayIdle)
    {
        s.manager->ConnectAsNetworkHost(s.host, "127.0.0.1", s.relayPort, 0x77, 1, 4, error);
        if (error != TransportError::Ok)
        {
            std::fprintf(stderr, "relay registration refused from the idle state: %d\n", int(error));
            std::abort();
        }
    }
    // A new connection is tried only while slot 1 is free. Its outcome is not checked, and error
    // is reset before the pop loop.
    if (user.GetSlot(1).state.load() == kOknetConnectionFree)
        s.manager->ConnectToNetworkPeer(s.host, "127.0.0.1", s.relayPort, 0, 0, 0x77, 1, 4, 0, 0.0f, error);
    Step(s);
    for (size_t at = 0; at < size;)
    {
        const size_t length = data[at++];
        // A length beyond the input is cut to what remains: the bytes 2, A, B, 5, C send AB and
        // then C. A length of zero sends an empty datagram.
        const size_t take = length < size - at ? length : size - at;
        sendto(s.relay, data + at, take, 0, reinterpret_cast<const sockaddr*>(&s.hostAddress), sizeof(s.hostAddress));
        at += take;
        Step(s);
    }
    Step(s);
    // Without this, what the host sends would pile up in the relay socket from input to input.
    DrainRelay(s.relay);
    if (!KnownState(user.GetHost().GetRelayState()))
    {
        std::fprintf(stderr, "relay state word out of range: %u\n", user.GetHost().GetRelayState());
        std::abort();
    }
    // Takes the end of a registration, if there is one, so that a later input can register again.
    s.manager->PopRelayHostData(s.host, error);
    error = TransportError::Ok;
    uint8_t buffer[2048];
    int32_t connection = 0, channel = 0, received = 0;
    // At most 16 events are taken per input. The error is reset before each further pop.
    for (int i = 0; i < 16; ++i, error = TransportError::Ok)
        if (s.manager->PopDataFromHost(s.host, connection, channel, buffer, sizeof(buffer), received, error) ==
            TransportEventType::Nothing)
            break;
    return 0;
}
