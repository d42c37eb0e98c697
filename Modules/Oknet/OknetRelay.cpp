// Relay connections: a host's registration with a relay server (requests, keep-alives, the relay's
// answers and the events the application takes) and connections that reach their peer through it.
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

#include "Modules/Oknet/OknetHost.h"
#include "Modules/Oknet/OknetNetLibraryManager.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Runtime/Network/Sockets.h"

namespace
{
    // Family, port and address of two socket addresses (the relay's answers must come from it).
    bool OknetSameAddress(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength)
    {
        const sockaddr* left = reinterpret_cast<const sockaddr*>(a);
        const sockaddr* right = reinterpret_cast<const sockaddr*>(b);
        // The lengths are checked before the fields are read, so an empty address matches nothing.
        // Different families differ too: an IPv4 address does not match its own IPv6-mapped form.
        if (aLength < sizeof(sa_family_t) || bLength < sizeof(sa_family_t) || left->sa_family != right->sa_family)
            return false;
        if (left->sa_family == AF_INET && aLength >= sizeof(sockaddr_in) && bLength >= sizeof(sockaddr_in))
        {
            const sockaddr_in* l = reinterpret_cast<const sockaddr_in*>(a);
            const sockaddr_in* r = reinterpret_cast<const sockaddr_in*>(b);
            return l->sin_port == r->sin_port && l->sin_addr.s_addr == r->sin_addr.s_addr;
        }
        // Port and address bytes decide; the flow and scope fields of an IPv6 address are left
        // out, so a difference there does not reject an answer.
        if (left->sa_family == AF_INET6 && aLength >= sizeof(sockaddr_in6) && bLength >= sizeof(sockaddr_in6))
        {
            const sockaddr_in6* l = reinterpret_cast<const sockaddr_in6*>(a);
            const sockaddr_in6* r = reinterpret_cast<const sockaddr_in6*>(b);
            return l->sin6_port == r->sin6_port && memcmp(&l->sin6_addr, &r->sin6_addr, sizeof(in6_addr)) == 0;
        }
        return false;
    }
}

bool OknetHost::ResolveRelayAddress(const char* address, int32_t port, uint8_t* primary, int32_t& primaryLength,
    uint8_t* alternate, int32_t& alternateLength) const
{
    // The outputs are set before the first check, so a failure leaves length 0 and alternate
    // length -1. Both buffers must have room for kOknetAddressCapacity bytes.
    primaryLength = 0;
    alternateLength = -1;
    if (address == nullptr || port < 0 || port > 65535)
        return false;
    // The primary form follows the family of the host, since it is the one tried first.
    const int length = ResolveNumericAddress(address, uint16_t(port), reinterpret_cast<sockaddr*>(primary),
        kOknetAddressCapacity, m_Family == AF_INET6 ? AF_INET6 : AF_INET);
    if (length <= 0)
        return false;
    primaryLength = length;
    // Only an IPv4 text has an IPv6 form; the socket layer logs any other.
    const int mapped = ResolveIPv4AsIPv6(address, uint16_t(port), reinterpret_cast<sockaddr*>(alternate),
        kOknetAddressCapacity);
    // A missing alternate is no failure: -1 tells the retry code that there is no second address
    // to turn to.
    alternateLength = mapped > 0 ? mapped : -1;
    return true;
}

bool OknetHost::StartRelayRegistration(const char* address, int32_t port, uint64_t networkId, uint64_t sourceId,
    uint16_t nodeId, TransportError& error)
{
    // Only an idle record may be filled. After a registration has ended, PopRelayEvent must first
    // hand out the disconnect event, which puts the state back to idle; until then a new start
    // gives NoResources.
    const uint32_t state = m_Relay.state.load(std::memory_order_acquire);
    if (state != kOknetRelayIdle)
    {
        OKNET_LOG_WARNING(OKNET_SOURCE_HOST, "Network host has been already existed state={%d}", int(state));
        error = TransportError::NoResources;
        return false;
    }
    OknetRelayRecord& r = m_Relay;
    r.networkId = r.sourceId = ~uint64_t(0);
    r.nodeId = 0;
    r.assignedNodeId = 0;
    r.alternateUsed = false;
    r.alternateLength = -1;
    r.attemptsLeft = m_RelayAttempts;
    int32_t primaryLength = 0;
    int32_t alternateLength = -1;
    uint8_t primary[kOknetAddressCapacity] = {};
    uint8_t alternate[kOknetAddressCapacity] = {};
    // The address is resolved into local buffers, so a bad one leaves the record's address bytes
    // untouched and the state idle, and another start can follow at once.
    if (!ResolveRelayAddress(address, port, primary, primaryLength, alternate, alternateLength))
    {
        error = TransportError::WrongOperation;
        return false;
    }
    memcpy(r.address, primary, sizeof(r.address));
    r.addressLength = primaryLength;
    memcpy(r.alternateAddress, alternate, sizeof(r.alternateAddress));
    r.alternateLength = alternateLength;
    r.networkId = networkId;
    r.sourceId = sourceId;
    r.nodeId = nodeId;
    // The first request goes out on the next pass.
    r.lastSendTime = Oknet::GetTime() - m_RelayConnectTimeout - 1;
    r.attemptsLeft = m_RelayAttempts;
    error = TransportError::Ok;
    // This store comes last and with release order: it hands the plain fields above to RelayStep,
    // which reads them after seeing the connecting state.
    r.state.store(kOknetRelayConnecting, std::memory_order_release);
    return true;
}

TransportEventType OknetHost::PopRelayEvent()
{
    uint32_t state = m_Relay.state.load(std::memory_order_acquire);
    // The exchange lets one call report the connection. If the relay ended the registration in the
    // meantime, the exchange fails and loads the ended state, so the test below reports the
    // disconnect in the same call, with no connect event before it.
    if (state == kOknetRelayRegistered &&
        m_Relay.state.compare_exchange_strong(state, kOknetRelayRelayed, std::memory_order_acq_rel))
        return TransportEventType::ConnectEvent;
    if (state == kOknetRelayEnded)
    {
        // The record is cleared while the state is still ended, and the idle state is stored after
        // that, which lets StartRelayRegistration fill it again.
        m_Relay.networkId = m_Relay.sourceId = ~uint64_t(0);
        m_Relay.nodeId = 0;
        m_Relay.assignedNodeId = 0;
        m_Relay.alternateUsed = false;
        m_Relay.alternateLength = -1;
        m_Relay.state.store(kOknetRelayIdle, std::memory_order_release);
        return TransportEventType::DisconnectEvent;
    }
    return TransportEventType::Nothing;
}

bool OknetHost::RequestRelayUnregister()
{
    // Registered is tried before relayed because PopRelayEvent can move the state from the first
    // to the second, but not straight back. The result is false in the other states, so a
    // registration still connecting is not cancelled here.
    for (uint32_t from : {uint32_t(kOknetRelayRegistered), uint32_t(kOknetRelayRelayed)})
    {
        uint32_t expected = from;
        if (m_Relay.state.compare_exchange_strong(expected, kOknetRelayUnregister, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

void OknetHost::SendToRelay(const uint8_t* bytes, size_t length)
{
    SendSystem(m_Relay.address, uint32_t(m_Relay.addressLength), bytes, length);
}

void OknetHost::RelayStep(uint32_t now)
{
    // A pass acts on the state it loads once at the top: connecting sends or gives up, unregister
    // ends, and the two registered states send keep-alives. Idle and ended do nothing, which
    // leaves the record to the user thread.
    OknetRelayRecord& r = m_Relay;
    const uint32_t state = r.state.load(std::memory_order_acquire);
    if (state == kOknetRelayConnecting)
    {
        // StartRelayRegistration sets the last send time one past the timeout: with a timeout of
        // 2000 and a start at 10000 it is 7999, so a pass at 10000 sees 2001 and sends.
        if (now - r.lastSendTime <= m_RelayConnectTimeout)
            return;
        // The count drops before it is tested. With 3 attempts, two passes send to the first
        // address and the third finds 0; it then switches to the alternate, which gets three
        // requests, or ends the registration if there is none.
        if (r.attemptsLeft > 0)
            --r.attemptsLeft;
        if (r.attemptsLeft == 0)
        {
            if (r.alternateLength > 0 && !r.alternateUsed)
            {
                // The switch falls through to the send below. From here on HandleHostRelayReply
                // compares senders with the alternate, so a late answer from the first address is
                // dropped.
                memcpy(r.address, r.alternateAddress, sizeof(r.address));
                r.addressLength = r.alternateLength;
                r.alternateUsed = true;
                r.attemptsLeft = m_RelayAttempts;
            }
            else
            {
                // Warned before the end is published, as the refusals are: whoever sees the end sees why.
                OKNET_CONSOLE("Warning: Cannot connect to relay server after {%d} attempt\n", int(m_RelayAttempts));
                r.state.store(kOknetRelayEnded, std::memory_order_release);
                return;
            }
        }
        r.lastSendTime = now;
        OknetRelayConnectRequest request;
        request.networkId = r.networkId;
        request.sourceId = r.sourceId;
        request.nodeId = r.nodeId;
        // Zero marks the host's own request; RelayConnectAttempt puts a connection id here, and
        // HandleRelayReply refuses 0 as one.
        request.localId = 0;
        uint8_t bytes[kOknetRelayConnectRequestLength];
        SendToRelay(bytes, OknetWire::WriteRelayConnectRequest(bytes, sizeof(bytes), request));
        return;
    }
    if (state == kOknetRelayUnregister)
    {
        // The relay datagrams wait while the sending packets are all taken, as user packets do.
        if (r.assignedNodeId != 0 && !m_Library.GetSentPacketBus().IsFull())
        {
            uint8_t bytes[kOknetRelayDisconnectRequestLength];
            SendToRelay(bytes, OknetWire::WriteRelayDisconnectRequest(bytes, sizeof(bytes), r.assignedNodeId));
        }
        // The registration ends in this same pass without waiting for an answer. PopRelayEvent
        // then gives a disconnect event for an unregister the application asked for itself, too.
        r.state.store(kOknetRelayEnded, std::memory_order_release);
        return;
    }
    // The send time is shared with the connect requests, so the first keep-alive is measured from
    // the request that was answered, not from the answer.
    if ((state == kOknetRelayRegistered || state == kOknetRelayRelayed) && now - r.lastSendTime > m_RelayPingTimeout)
    {
        // The time moves on before the bus is checked, so a full bus skips this keep-alive and the
        // next is due a whole timeout later.
        r.lastSendTime = now;
        if (m_Library.GetSentPacketBus().IsFull())
            return;
        uint8_t bytes[kOknetRelayPingLength];
        SendToRelay(bytes, OknetWire::WriteRelayPing(bytes, sizeof(bytes), r.assignedNodeId));
    }
}

void OknetHost::HandleHostRelayReply(const OknetPacket* packet)
{
    OknetRelayRecord& r = m_Relay;
    OknetRelayConnectReply reply;
    // The state is tested before the record is touched. It also drops repeated answers: once the
    // first has moved the state on, a second one changes nothing.
    if (r.state.load(std::memory_order_acquire) != kOknetRelayConnecting ||
        !OknetWire::ReadRelayConnectReply(packet->Data(), packet->length, reply) ||
        !OknetSameAddress(packet->address, packet->addressLength, r.address, uint32_t(r.addressLength)))
        return;
    // A refusal ends the registration at once, without using the remaining attempts or the
    // alternate address.
    if (reply.error != 0)
    {
        OKNET_CONSOLE("Error: host connection request failed with error code {%d}\n", int(reply.error));
        r.state.store(kOknetRelayEnded, std::memory_order_release);
        return;
    }
    // For a host both ids must name the same node: 7 and 7 assign node 7, while 7 and 9 end the
    // registration. In a connection's answer the two are different things, see HandleRelayReply.
    if (reply.first != reply.second)
    {
        OKNET_CONSOLE("Error: host connection request failed host nodeid assignment\n");
        r.state.store(kOknetRelayEnded, std::memory_order_release);
        return;
    }
    r.assignedNodeId = reply.first;
    // The id is written before this release store, so whoever sees the registered state sees the
    // id. A plain store is enough because neither PopRelayEvent nor RequestRelayUnregister moves
    // the state out of connecting.
    r.state.store(kOknetRelayRegistered, std::memory_order_release);
}

void OknetHost::HandleHostRelayDisconnect(const OknetPacket* packet)
{
    OknetRelayRecord& r = m_Relay;
    uint64_t networkId = 0;
    if (!OknetWire::ReadRelayDisconnectNotice(packet->Data(), packet->length, networkId))
        return;
    // The record is the user thread's outside these states.
    const uint32_t state = r.state.load(std::memory_order_acquire);
    if (state != kOknetRelayRegistered && state != kOknetRelayRelayed)
    {
        OKNET_CONSOLE("Log: host has been already disconnected\n");
        return;
    }
    // The sender and then the network must match before the registration is ended, so a notice
    // from another address or for another network leaves it running.
    if (!OknetSameAddress(packet->address, packet->addressLength, r.address, uint32_t(r.addressLength)))
        return;
    if (networkId != r.networkId)
    {
        OKNET_CONSOLE("Log: disconnection packet for network {%llX} doesn't match host network {%llX}\n",
            static_cast<unsigned long long>(networkId), static_cast<unsigned long long>(r.networkId));
        return;
    }
    // A state set since the load, relayed or unregister, is overwritten here. Both lead to the
    // same end: the application's next relay event is the disconnect.
    r.state.store(kOknetRelayEnded, std::memory_order_release);
}

void OknetHost::SendToPeer(OknetConnection& connection, const uint8_t* bytes, size_t length)
{
    // Until HandleRelayReply has marked the connection relayed, bytes go out without a prefix;
    // after that the relay needs the prefix to know both ends.
    if (connection.relayState != kOknetRelayRelayed)
    {
        SendSystem(connection.address, connection.addressLength, bytes, length);
        return;
    }
    uint8_t prefixed[kOknetRelayPrefixLength + kOknetConnectViaRelayLength + kOknetPingLength];
    // The buffer is sized for the short connection datagrams. Anything longer than a via-relay
    // connect and a ping together is dropped without a report, so a new, larger kind of datagram
    // needs more room here.
    if (length + kOknetRelayPrefixLength > sizeof(prefixed))
        return;
    OknetWire::WriteRelayPrefix(prefixed, sizeof(prefixed), connection.relayDestinationId, connection.relaySourceId);
    memcpy(prefixed + kOknetRelayPrefixLength, bytes, length);
    SendSystem(connection.address, connection.addressLength, prefixed, length + kOknetRelayPrefixLength);
}

void OknetHost::RelayConnectAttempt(OknetConnection& connection, uint32_t now)
{
    // The entry leaves its timer list first, so a connection dropped below has no attempt pending,
    // and AddConnection at the end gets an entry that is in no list.
    connection.connectEntry.link.Unlink();
    const uint8_t attempts = connection.relayAttemptsLeft;
    if (attempts > 0)
        --connection.relayAttemptsLeft;
    const uint8_t maximum = connection.config->m_ProtocolOptional.m_MaxConnectionAttempt;
    // This tests the count before the decrement. Entered with 3 left, the calls that see 3 and 2
    // send to the current address, and the one that sees 1 switches to the alternate or gives up.
    if (attempts <= 1)
    {
        if (connection.alternateLength > 0 && !connection.alternateUsed)
        {
            // The connection's own address is replaced, so later sends and the sender check in
            // HandleRelayReply both follow the alternate. The flag allows one switch per
            // connection attempt, after which the count running out means a drop.
            memcpy(connection.address, connection.alternateAddress, sizeof(connection.address));
            connection.addressLength = uint32_t(connection.alternateLength);
            connection.alternateUsed = true;
            connection.relayAttemptsLeft = maximum;
        }
        else
        {
            char text[64] = {};
            AddressToHostAndPort(reinterpret_cast<const sockaddr*>(connection.address),
                socklen_t(connection.addressLength), text, sizeof(text), nullptr);
            OKNET_CONSOLE("Log: cannot connect to relay server after %d attempt to address {%s}\n", int(maximum), text);
            // The reason is stored before the drop is requested, so that it already stands when
            // the drop is carried out.
            connection.slot->error.store(uint8_t(TransportError::Timeout), std::memory_order_relaxed);
            RequestDrop(connection);
            return;
        }
    }
    OknetRelayConnectRequest request;
    request.networkId = connection.networkId;
    request.sourceId = connection.sourceId;
    request.nodeId = connection.nodeId;
    request.localId = connection.connectionId;
    uint8_t bytes[kOknetRelayConnectRequestLength];
    SendSystem(connection.address, connection.addressLength, bytes,
        OknetWire::WriteRelayConnectRequest(bytes, sizeof(bytes), request));
    // The entry waits for the relay timeout; HandleRelayReply unlinks it when an accepted answer
    // comes first.
    m_Worker->timer->AddConnection(connection.connectEntry, connection.config->m_ProtocolRequired.m_RelayConnectTimeout,
        now);
}

void OknetHost::HandleRelayReply(OknetPacket* packet, uint32_t now)
{
    OknetRelayConnectReply reply;
    if (!OknetWire::ReadRelayConnectReply(packet->Data(), packet->length, reply))
        return;
    // The id comes from the datagram and is about to index m_Connections, so it is checked first.
    // With 11 slots, ids 1 to 10 pass.
    if (reply.connectionId == 0 || reply.connectionId >= m_User->GetSlotCount())
    {
        OKNET_CONSOLE(
            "Log: malformed connection packet from relay come in, connection id is not in the allowed range\n");
        return;
    }
    OknetConnection& connection = m_Connections[reply.connectionId];
    // A slot not yet handed to the worker is the user thread's; answers come only from the relay's address.
    const uint32_t state = connection.State();
    if (state == kOknetConnectionFree || state == kOknetConnectionAllocated ||
        !OknetSameAddress(packet->address, packet->addressLength, connection.address, connection.addressLength))
        return;
    // An error drops the connection at once; the remaining attempts and the alternate address are
    // not used.
    if (reply.error != 0)
    {
        OKNET_CONSOLE("Error: relay connection request for connection {%d} failed with error code {%d}\n",
            int(connection.connectionId), int(reply.error));
        RequestDrop(connection);
        return;
    }
    // Repeated requests can bring several answers. The first accepted one sets the ids, and later
    // ones must not change them or start the connect again.
    if (connection.relayState == kOknetRelayRelayed)
        return;
    if (connection.relayState != kOknetRelayConnecting)
    {
        OKNET_CONSOLE("Error: receive relay packet for connection {%d} which in the wrong state {%d}\n",
            int(connection.connectionId), int(connection.relayState));
        return;
    }
    // The second id is the peer's and the first is this side's, taken only if none is set: an
    // answer of 12 and 7 gives source 12 and destination 7, but a source already set to 5 stays 5.
    connection.relayDestinationId = reply.second;
    if (connection.relaySourceId == 0)
        connection.relaySourceId = reply.first;
    // The state is set before the connect attempt, because SendToPeer adds the relay prefix in
    // this state alone. Unlinking the entry stops the relay retries before the connect to the peer
    // begins.
    connection.relayState = kOknetRelayRelayed;
    connection.connectEntry.link.Unlink();
    ConnectAttempt(connection, now);
}
