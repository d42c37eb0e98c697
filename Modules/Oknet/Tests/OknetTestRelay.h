// A fake relay server on 127.0.0.1 for tests: it hands out node ids on registration, gives a
// peer's request its relay slot, and forwards prefixed datagrams (seeded drops) to the slot they
// name, without the prefix. Single-threaded: the test pumps it.
#pragma once

#include <arpa/inet.h>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

#include "Modules/Oknet/OknetManager.h"
#include "Modules/Oknet/OknetUtility.h"

namespace OknetTesting
{
    // How the relay treats a connect request. It is read anew for every request, separately for
    // hosts and peers.
    enum class RelayTestReply
    {
        Normal,
        // The request is counted, but gets neither a slot nor a reply.
        Silent,
        // Matters for host registrations only; a peer's request is answered as with Normal.
        MismatchedNodeIds,
        ErrorCode,
    };

    // One UDP socket serves every host and peer. Handle sorts each datagram into connect request,
    // ping, leave notice or prefixed payload. Connect requests alone fill the slot table, which
    // forwarding and the Send methods then use to find an address. Slots are not removed, so a
    // node that left can still be sent to.
    class OknetTestRelay
    {
    public:
        explicit OknetTestRelay(uint32_t seed, double dropRate = 0) : m_Random(seed), m_DropRate(dropRate)
        {
            m_Socket = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // On failure the port stays 0, which Port() passes on to the tests. On success the
            // system has picked a free port, and getsockname reads it back.
            if (bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
                return;
            socklen_t length = sizeof(address);
            getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length);
            m_Port = ntohs(address.sin_port);
            // 1000 microseconds: the longest an idle Pump blocks.
            timeval wait = {0, 1000};
            setsockopt(m_Socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        }
        ~OknetTestRelay() { close(m_Socket); }

        // 0 when the socket could not be bound.
        uint16_t Port() const { return m_Port; }
        RelayTestReply hostReply = RelayTestReply::Normal;
        RelayTestReply peerReply = RelayTestReply::Normal;
        uint32_t hostRequests = 0;
        uint32_t peerRequests = 0;
        uint32_t pings = 0;
        uint32_t unregisters = 0;
        // Leaves out datagrams that were dropped or named an unknown slot.
        uint32_t forwarded = 0;

        // Takes what arrived for about a millisecond.
        void Pump()
        {
            uint8_t data[2048];
            sockaddr_in from = {};
            socklen_t length = sizeof(from);
            const ssize_t received = recvfrom(m_Socket, data, sizeof(data), 0, reinterpret_cast<sockaddr*>(&from),
                &length);
            // A timeout gives -1 and must not reach the cast, which would turn it into a huge
            // length.
            if (received > 0)
                Handle(data, size_t(received), from);
        }

        void SendTo(uint16_t slot, const uint8_t* data, size_t length)
        {
            // Throws std::out_of_range for a slot without a connect request before it.
            const sockaddr_in& to = m_Slots.at(slot);
            sendto(m_Socket, data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        }

        void SendDisconnectNotice(uint16_t slot, uint64_t network)
        {
            uint8_t notice[kOknetRelayDisconnectNoticeLength];
            OknetWire::WriteRelayDisconnectNotice(notice, sizeof(notice), network);
            SendTo(slot, notice, sizeof(notice));
        }

        // An unasked connect reply to the node of a slot.
        void SendConnectReply(uint16_t slot, uint8_t error, uint16_t connection)
        {
            Reply(m_Slots.at(slot), error, connection, slot, slot);
        }

    private:
        void Reply(const sockaddr_in& to, uint8_t error, uint16_t connection, uint16_t first, uint16_t second)
        {
            OknetRelayConnectReply reply;
            reply.error = error;
            reply.connectionId = connection;
            reply.first = first;
            reply.second = second;
            uint8_t bytes[kOknetRelayConnectReplyLength];
            OknetWire::WriteRelayConnectReply(bytes, sizeof(bytes), reply);
            sendto(m_Socket, bytes, sizeof(bytes), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        }

        void Handle(const uint8_t* data, size_t length, const sockaddr_in& from)
        {
            // The known formats are tried first, because anything longer than the prefix would
            // pass as a datagram to forward.
            OknetRelayConnectRequest request;
            uint16_t node = 0;
            if (OknetWire::ReadRelayConnectRequest(data, length, request))
            {
                // A localId of 0 marks a host's registration; a peer sends its connection id
                // there, which is not 0.
                RelayTestReply mode = request.localId == 0 ? hostReply : peerReply;
                (request.localId == 0 ? hostRequests : peerRequests)++;
                if (mode == RelayTestReply::Silent)
                    return;
                // A host's slot is the node id it asked for, while peers get 100, 101 and so on.
                // Node ids in a test must stay clear of those numbers, or the later request takes
                // over the slot.
                const uint16_t slot = request.localId == 0 ? uint16_t(request.nodeId) : m_NextSlot++;
                // Stored for a refused request too, since only Silent returns earlier.
                m_Slots[slot] = from;
                const uint8_t error = mode == RelayTestReply::ErrorCode ? 3 : 0;
                if (request.localId == 0)
                    Reply(from, error, 0, slot, mode == RelayTestReply::MismatchedNodeIds ? slot + 1 : slot);
                // A peer's reply goes twice: the repeat must change nothing.
                for (int copy = 0; request.localId != 0 && copy < 2; ++copy)
                    Reply(from, error, request.localId, slot, request.nodeId);
                return;
            }
            if (OknetWire::ReadRelayPing(data, length, node))
            {
                ++pings;
                return;
            }
            if (OknetWire::ReadRelayDisconnectRequest(data, length, node))
            {
                ++unregisters;
                return;
            }
            // At least one byte must follow the prefix; this also keeps the read and the
            // subtraction below within the datagram.
            if (length <= kOknetRelayPrefixLength)
                return;
            const uint16_t destination = Oknet::ReadU16BE(data);
            // The draw lies in [0, 1), so a rate of 0 drops nothing and 0.1 about one in ten. An
            // unknown slot is turned away before the draw and uses up no random number.
            if (m_Slots.count(destination) == 0 || std::uniform_real_distribution<double>(0, 1)(m_Random) < m_DropRate)
                return;
            ++forwarded;
            SendTo(destination, data + kOknetRelayPrefixLength, length - kOknetRelayPrefixLength);
        }

        int m_Socket = -1;
        uint16_t m_Port = 0;
        std::mt19937 m_Random;
        double m_DropRate;
        uint16_t m_NextSlot = 100;
        std::map<uint16_t, sockaddr_in> m_Slots;
    };
}
