// The worker side of connections: the handshake, pings with the RTT and bandwidth feedback, timeouts,
// orderly and forced ends, user events and the timer handlers.
#include <cstring>
#include <sys/socket.h>

#include "Modules/Oknet/OknetHost.h"
#include "Modules/Oknet/OknetIOThread.h"
#include "Modules/Oknet/OknetNetLibraryManager.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Runtime/Network/Sockets.h"

// Works from a raw address instead of a connection, so Refuse can answer a sender that never got
// one. With no socket or an empty address nothing is sent and the caller isn't told.
void OknetHost::SendSystem(const uint8_t* address, uint32_t addressLength, const uint8_t* bytes, size_t length)
{
    // Loaded once, so the null check and the send use the same pointer even if another thread
    // changes m_Socket in between.
    UdpSocket* socket = m_Socket.load(std::memory_order_acquire);
    if (socket != nullptr && addressLength != 0)
        socket->SendTo(bytes, length, reinterpret_cast<const sockaddr*>(address), socklen_t(addressLength));
}

namespace
{
    // A refusal comes from no open connection: its version word is 0, so that the requester does not take a
    // version refusal for a stale one and keep trying.
    OknetDisconnectPacket OknetRefusal(uint16_t requesterId, uint8_t reason)
    {
        OknetDisconnectPacket refusal;
        refusal.remoteId = requesterId;
        refusal.version = 0;
        refusal.reason = reason;
        return refusal;
    }
}

// Answers the address the request came from and reads no connection, so it stays usable after the
// slot has been given up.
void OknetHost::Refuse(const OknetPacket& request, uint16_t requesterId, uint8_t reason)
{
    const uint8_t* data = request.Data();
    // Stays 0 for a direct request. For a relayed one it becomes the prefix length, and prefix and
    // disconnect leave as one datagram of at + length bytes.
    size_t at = 0;
    uint8_t bytes[kOknetRelayPrefixLength + kOknetDisconnectLength];
    // The length is tested first because the type and the relay ids up to byte 22 are read from
    // the datagram. The ids are passed in the reverse of their order in the request, matching the
    // swap AcceptConnect makes for later packets.
    if (request.length >= kOknetConnectViaRelayLength && data[2] == kOknetConnectViaRelay)
        at = OknetWire::WriteRelayPrefix(bytes, sizeof(bytes), Oknet::ReadU16BE(data + 21),
            Oknet::ReadU16BE(data + 19));
    const size_t length = OknetWire::WriteDisconnect(bytes + at, sizeof(bytes) - at, OknetRefusal(requesterId, reason));
    SendSystem(request.address, request.addressLength, bytes, at + length);
}

// Pings carry the handshake, the RTT measurement and the loss feedback together. Each call closes
// one loss interval by moving the snapshots, so an extra ping shortens the interval the next one
// reports on.
void OknetHost::SendPing(OknetConnection& connection, uint32_t now)
{
    OknetPingPacket ping;
    // Connect requests draw from the same counter, which ResetConnection starts at a random value.
    ping.packetId = ++connection.packetCounter;
    ping.sessionId = connection.SessionId();
    ping.localId = connection.connectionId;
    ping.remoteId = connection.remoteId;
    ping.sendTime = now;
    // The peer's own send time goes back with the time it was held here, so that the peer can take
    // the hold out of its RTT. A peerPingTime of 0 means no ping has been taken yet, and then both
    // fields are 0.
    ping.echo = connection.peerPingTime;
    ping.holdTime = connection.peerPingTime != 0 ? now - connection.peerPingArrival : 0;
    ping.overflowDropRate = m_Library.GetIOThread() ? m_Library.GetIOThread()->GetOverflowDropRate() : 0;
    // Only what came since the previous ping counts. HandlePing adds lost packets to
    // receivedPackets too, so the rate is a share of what the peer sent: a ping after a gap of 4
    // adds 5 received and 4 lost, which gives 80.
    const uint32_t packets = connection.receivedPackets - connection.receivedSnapshot;
    const uint32_t lost = connection.lostPackets - connection.lostSnapshot;
    ping.networkDropRate = packets ? uint8_t(100u * lost / packets) : 0;
    connection.receivedSnapshot = connection.receivedPackets;
    connection.lostSnapshot = connection.lostPackets;
    // HandlePing on the other end compares this with its own session id and goes no further when
    // they differ, so it's what proves that the peer's session was seen.
    ping.echoedSessionId = connection.remoteSession;
    uint8_t bytes[kOknetPingLength];
    const size_t length = OknetWire::WritePing(bytes, sizeof(bytes), ping);
    SendToPeer(connection, bytes, length);
}

void OknetHost::SendDisconnect(OknetConnection& connection, uint8_t reason)
{
    const uint32_t state = connection.State();
    // A wrong state is only logged; the packet still goes out.
    if (state != kOknetConnectionDisconnecting)
        OKNET_CONSOLE("Log: call disconnect for connection which not in proper state; connection {%d}, state {%d}\n",
            int(connection.connectionId), int(state));
    OknetDisconnectPacket packet;
    packet.sessionId = connection.SessionId();
    packet.localId = connection.connectionId;
    packet.remoteId = connection.remoteId;
    packet.version = connection.protocol == kOknetProtocolOpen ? kOknetProtocolVersion : 0;
    packet.reason = reason;
    uint8_t bytes[kOknetDisconnectLength];
    const size_t length = OknetWire::WriteDisconnect(bytes, sizeof(bytes), packet);
    SendToPeer(connection, bytes, length);
}

// Routes a system packet by its type. The order of the tests matters: a relay reply is handled
// before the connection id is looked at, and a connect before the state and session tests, which
// it couldn't be expected to meet.
void OknetHost::DispatchSystem(OknetPacket* packet, uint32_t now)
{
    const uint8_t* data = packet->Data();
    const size_t length = packet->length;
    const uint8_t type = data[2];
    if (type == kOknetRelayConnect)
    {
        HandleRelayReply(packet, now);
        return;
    }
    const uint16_t remoteId = Oknet::ReadU16BE(data + 9);
    // Id 0 names no connection, and an id from the slot count on would index past the slots in
    // use. Both must be ruled out before m_Connections is indexed.
    if (remoteId == 0 || remoteId >= m_User->GetSlotCount())
    {
        CountedCheck(data, length);
        return;
    }
    OknetConnection& connection = m_Connections[remoteId];
    const uint32_t state = connection.State();
    // The slot learns its peer's session only in AcceptConnect, so a connect can't be held against
    // remoteSession.
    if (type == kOknetConnect || type == kOknetConnectViaRelay)
    {
        AcceptConnect(connection, packet, now);
        return;
    }
    if ((state & kOknetStateRefusesWork) != 0)
    {
        CountedCheck(data, length);
        return;
    }
    if (!OknetCheckSystemSession(data, connection.remoteSession))
    {
        Count(OknetDatagramResult::WrongSession);
        return;
    }
    if (type == kOknetPing)
        HandlePing(connection, packet, now);
    else if (type == kOknetDisconnect)
        HandleDisconnect(connection, packet);
    else
        OKNET_CONSOLE("Warning: received unknown type of system request\n");
}

// Checks a connect request and either gives the slot back or binds it to the sender. An accepted
// one isn't complete yet: the ping sent here must first be answered by a ping that echoes this
// side's session, which HandlePing then passes to Complete.
void OknetHost::AcceptConnect(OknetConnection& connection, OknetPacket* packet, uint32_t now)
{
    const uint8_t* data = packet->Data();
    // The malformed count before and after CountedCheck shows whether this very packet was found
    // malformed, while the check also does its usual counting.
    const OknetDatagramCounters before = GetCounters();
    CountedCheck(data, packet->length);
    const OknetDatagramCounters after = GetCounters();
    OknetConnectPacket connect;
    const bool read = OknetWire::ReadConnect(data, packet->length, connect);
    // Runs even when the read failed. The first branch below then decides, so this result is used
    // only for a connect that was read.
    const OknetDatagramResult checked = OknetCheckConnect(connect, connection.config->m_ChannelChecksum);
    uint8_t reason = 0;
    if (!read || after.Of(OknetDatagramResult::Malformed) != before.Of(OknetDatagramResult::Malformed))
        reason = uint8_t(TransportError::BadMessage);
    else if (checked == OknetDatagramResult::VersionMismatch)
        reason = uint8_t(TransportError::VersionMismatch);
    else if (checked == OknetDatagramResult::ChannelConfigMismatch)
        reason = uint8_t(TransportError::ChannelConfigMismatch);
    if (reason != 0)
    {
        // The slot goes back in a fixed order: the worker index and the new session id are written
        // before the release store of the free state, so a thread that acquires that state sees
        // both.
        connection.protocol = kOknetProtocolClosed;
        // A bad message gets no answer, since the localId to address it to may not have been read.
        if (reason != uint8_t(TransportError::BadMessage))
            Refuse(*packet, connect.localId, reason);
        connection.workerIndex.store(kOknetNoWorker, std::memory_order_release);
        // With a new session id, user events that still carry the old one fail the comparison in
        // HandleUserEvent.
        connection.slot->sessionId.store(Oknet::DrawSessionId(), std::memory_order_relaxed);
        connection.slot->state.store(kOknetConnectionFree, std::memory_order_release);
        return;
    }
    // Whatever is still queued is released, so that nothing queued before this handshake goes to
    // the new peer.
    while (connection.slot->sendQueue->Pop(connection.packingMessage))
    {
        ReleaseMessage(connection.packingMessage);
    }
    // The pointer served as the target of Pop and may still hold a message just released; TearDown
    // would otherwise release it again.
    connection.packingMessage = nullptr;
    connection.lastReceiveTime = now;
    memcpy(connection.address, packet->address, sizeof(connection.address));
    connection.addressLength = packet->addressLength;
    // Ids swap roles between the ends: what the requester calls its local id is the remote id
    // here.
    connection.remoteId = connect.localId;
    connection.remoteSession = connect.sessionId;
    if (connect.type == kOknetConnectViaRelay)
    {
        // The request's relay source is where this side's packets must go, so source and
        // destination are exchanged.
        connection.relayDestinationId = connect.relaySourceId;
        connection.relaySourceId = connect.relayDestinationId;
        connection.networkId = connect.networkId;
        connection.relayState = kOknetRelayRelayed;
    }
    connection.protocol = kOknetProtocolOpen;
    // Set before the ping goes out, because HandlePing completes a handshake only from the
    // connecting or accepting state.
    connection.slot->state.store(kOknetConnectionAccepting, std::memory_order_release);
    SendPing(connection, now);
    // An entry that is already linked keeps its running schedule. CheckTimeout sets the later
    // pings while accepting at the reduced ping timeout.
    if (!connection.pingEntry.link.IsLinked())
        m_Worker->timer->AddPing(connection.pingEntry, connection.config->m_ProtocolOptional.m_MinUpdateTimeout, now);
}

// The last step of the handshake on both ends, reached from HandlePing. The history starts at the
// id of the completing ping, so later pings are checked for duplicates and losses relative to it.
void OknetHost::Complete(OknetConnection& connection, uint16_t packetId)
{
    connection.history.Start(packetId);
    // A relayed connection needs room for the relay prefix ahead of its user header. The test for
    // a headerStart of 0 keeps the prefix from being added to headerSize twice.
    if (connection.relayState == kOknetRelayRelayed && connection.headerStart == 0)
    {
        connection.headerStart = kOknetRelayPrefixLength;
        connection.headerSize += kOknetRelayPrefixLength;
    }
    // The state is stored before the event is pushed, so whoever takes the event already finds the
    // connection pending.
    connection.slot->state.store(kOknetConnectionConnectPending, std::memory_order_release);
    OknetMessage* event = NewEvent(connection);
    if (event != nullptr)
        PushEvent(event);
}

// Takes a ping in stages: duplicate and loss check, parsing, session echo, handshake, RTT,
// bandwidth. Leaving at one stage skips all later ones, so a ping with the wrong session echo
// can't complete a handshake or change the RTT.
void OknetHost::HandlePing(OknetConnection& connection, OknetPacket* packet, uint32_t now)
{
    const uint8_t* data = packet->Data();
    const uint16_t packetId = Oknet::ReadU16BE(data + 3);
    const uint32_t state = connection.State();
    bool newest = true;
    // Until Complete starts the history there is nothing to compare with, so handshake pings skip
    // this part and count as newest.
    if (connection.history.IsValid())
    {
        int32_t lost = 0;
        // Read before the check, which may move the history on to packetId.
        const uint16_t before = connection.history.GetNewest();
        const OknetDatagramResult result = OknetCheckPingHistory(connection.history, packetId, connection.connectionId,
            lost);
        if (result == OknetDatagramResult::Duplicate)
        {
            Count(OknetDatagramResult::Duplicate);
            return;
        }
        if (result == OknetDatagramResult::LostTooMany)
        {
            // The error is written before RequestDrop, whose exchange of the state publishes it: a
            // thread that acquires the dropping state also sees the reason.
            connection.slot->error.store(uint8_t(TransportError::BadMessage), std::memory_order_relaxed);
            RequestDrop(connection);
            return;
        }
        // The signed 16-bit difference holds across the counter's wrap. With 65534 before, id 2
        // gives 4 and is newer, while id 65530 gives -4 and is a late arrival.
        newest = int16_t(uint16_t(packetId - before)) > 0;
        connection.receivedPackets += uint32_t(lost) + 1;
        connection.lostPackets += uint32_t(lost);
    }
    connection.lastReceiveTime = now;
    OknetPingPacket ping;
    if (!OknetWire::ReadPing(data, packet->length, ping))
    {
        OKNET_CONSOLE("Warning: malformed ping received\n");
        Count(OknetDatagramResult::Malformed);
        return;
    }
    Count(OknetDatagramResult::SystemPacket);
    // Traced through a handshake: A connects with session S. B stores S and pings with it as the
    // echo. A finds its own session, learns B's id and session and pings back echoing the latter,
    // and B completes on that ping.
    if (ping.echoedSessionId != connection.SessionId())
        return;
    if (state == kOknetConnectionConnecting || state == kOknetConnectionAccepting)
    {
        // Stops the connect retries on the connecting end and the first ping schedule on the
        // accepting one; a single ping schedule is added again below.
        connection.connectEntry.link.Unlink();
        connection.pingEntry.link.Unlink();
        // Only the connecting end still has 0 here and learns the peer's id and session from the
        // ping. The accepting end took both from the connect.
        if (connection.remoteId == 0)
        {
            connection.remoteId = ping.localId;
            connection.remoteSession = ping.sessionId;
        }
        // Must follow the assignments above: this ping carries the peer's id and echoes its
        // session, without which the accepting end wouldn't complete.
        SendPing(connection, now);
        m_Worker->timer->AddPing(connection.pingEntry, connection.config->m_ProtocolRequired.m_ReducedPingTimeout, now);
        Complete(connection, packetId);
    }
    // A ping overtaken by a later one must not put an older send time back, or the next echo would
    // answer the wrong ping.
    if (newest)
    {
        connection.peerPingTime = ping.sendTime;
        connection.peerPingArrival = now;
        // An echo of 0 means the peer hadn't taken a ping from this side when it sent, so there is
        // nothing to measure.
        if (ping.echo != 0)
        {
            // If this side's ping left at 1000, the peer held it for 40 and the answer arrives at
            // 1100, elapsed is 100 and the sample 60. A hold as long as elapsed or longer gives 0
            // instead of wrapping below it.
            const uint32_t elapsed = now - ping.echo;
            const uint32_t sample = ping.holdTime < elapsed ? elapsed - ping.holdTime : 0;
            connection.rtt = sample;
            connection.sharedRtt.store(sample, std::memory_order_relaxed);
            // The quickest round trip gives the best clock estimate. minRtt starts at the largest
            // value, so the first sample is always taken, and an equal one renews the offset.
            if (sample <= connection.minRtt)
            {
                connection.minRtt = sample;
                // This clock minus the peer's, taking half the round trip as the way here. A send
                // time of 5000 that arrives at 1100 with a sample of 60 gives 1100 - 5000 - 30 =
                // -3930; the cast turns the wrapped unsigned result into that.
                connection.clockOffset = int32_t(now - ping.sendTime - sample / 2);
            }
        }
    }
    connection.peerOverflowRate = ping.overflowDropRate;
    connection.peerNetworkRate = ping.networkDropRate;
    OknetBandwidthLimiter& limit = connection.bandwidth;
    uint32_t next;
    // The peer's overflow rate steers this side's sending: below the threshold the allowance grows
    // by an eighth, otherwise it shrinks by one. From 800 that is 900 or 700. The products are
    // 64-bit so that a large allowance doesn't overflow.
    if (ping.overflowDropRate < connection.config->m_ProtocolOptional.m_OverflowDropThreshold)
    {
        next = uint32_t(uint64_t(limit.allowed) * 9 / 8);
        // Below 8 an eighth rounds away: 5 * 9 / 8 is 5 again. Doubling gets such a small
        // allowance growing.
        if (next == limit.allowed)
            next = limit.allowed * 2;
    }
    else
    {
        next = uint32_t(uint64_t(limit.allowed) * 7 / 8);
        // Reached from an allowance of 1, as 1 * 7 / 8 is 0. Nothing could be sent with it, so the
        // connection is dropped as timed out.
        if (next == 0)
        {
            OKNET_CONSOLE("Warning: From ping, allowed bandwidth is zero; connection {%d} will be closed\n",
                int(connection.connectionId));
            connection.slot->error.store(uint8_t(TransportError::Timeout), std::memory_order_relaxed);
            RequestDrop(connection);
            return;
        }
    }
    limit.allowed = next < limit.maximum ? next : limit.maximum;
}

// Turns the peer's reason into the error kept in the slot, then ends the connection. One case
// returns early and keeps it: a version refusal that names an accepted version.
void OknetHost::HandleDisconnect(OknetConnection& connection, OknetPacket* packet)
{
    OknetDisconnectPacket disconnect;
    if (!OknetWire::ReadDisconnect(packet->Data(), packet->length, disconnect))
        return;
    Count(OknetDatagramResult::SystemPacket);
    std::atomic<uint8_t>& error = connection.slot->error;
    switch (disconnect.reason)
    {
        // The orderly end, as HandleUserEvent sends it; the slot's error stays as it was.
        case 0: break;
        case 4:
            OKNET_CONSOLE("Log: Connected peer has not got free resources\n");
            error.store(4, std::memory_order_relaxed);
            break;
        case 9:
            // An accepted version in the refusal means the two ends can talk after all. The
            // protocol is opened and the attempts are refilled, so the connect timer that is still
            // running sends the next request with the real version.
            if (OknetWire::IsAcceptedVersion(disconnect.version))
            {
                connection.protocol = kOknetProtocolOpen;
                connection.attemptsLeft = connection.config->m_ProtocolOptional.m_MaxConnectionAttempt;
                return;
            }
            OKNET_CONSOLE("Log: Library version mismatch\n");
            error.store(9, std::memory_order_relaxed);
            break;
        case 10:
            OKNET_CONSOLE("Log: Channel configuration mismatch\n");
            error.store(10, std::memory_order_relaxed);
            break;
        default:
            OKNET_CONSOLE("Error: Hack attack in disconnect packet\n");
            error.store(uint8_t(TransportError::BadMessage), std::memory_order_relaxed);
            break;
    }
    EndConnection(connection);
}

// A connected connection goes through RequestDrop, so that the user side is told first and
// TearDown follows its acknowledgement. In the other states it's torn down at once.
void OknetHost::EndConnection(OknetConnection& connection)
{
    if (connection.State() == kOknetConnectionConnected)
        RequestDrop(connection);
    else
        TearDown(connection);
}

// Moves a live connection to dropping and tells the user side, releasing nothing yet. Of several
// calls just one wins the exchange, so a drop is announced once; from states not in the list the
// call does nothing.
void OknetHost::RequestDrop(OknetConnection& connection)
{
    std::atomic<uint32_t>& state = connection.slot->state;
    const uint32_t from[] = {kOknetConnectionConnected, kOknetConnectionAccepting, kOknetConnectionConnecting};
    bool dropped = false;
    for (uint32_t expected : from)
    {
        // A failed exchange writes the state it found into its first argument, so each try needs
        // its own copy.
        uint32_t value = expected;
        if (state.compare_exchange_strong(value, kOknetConnectionDropping, std::memory_order_acq_rel))
        {
            dropped = true;
            break;
        }
    }
    if (!dropped)
        return;
    OknetMessage* event = NewEvent(connection);
    if (event != nullptr)
        PushEvent(event);
}

// Sends one connect request and arms the timer that calls this again. The cycle ends when a ping
// completes the handshake and unlinks the entry, or when the attempts are used up.
void OknetHost::ConnectAttempt(OknetConnection& connection, uint32_t now)
{
    connection.connectEntry.link.Unlink();
    // The last attempt only reports the failure. With 3 allowed, the first two calls send a
    // request each, and the third, a connect timeout after the second, gives up. The test before
    // the decrement keeps 0 from wrapping to 255.
    const uint8_t attempts = connection.attemptsLeft;
    if (attempts > 0)
        --connection.attemptsLeft;
    if (attempts <= 1)
    {
        char text[64] = {};
        AddressToHostAndPort(reinterpret_cast<const sockaddr*>(connection.address), socklen_t(connection.addressLength),
            text, sizeof(text), nullptr);
        OKNET_CONSOLE("Log: cannot connect after {%d} attempt address {%s}\n",
            int(connection.config->m_ProtocolOptional.m_MaxConnectionAttempt), text);
        connection.slot->error.store(uint8_t(TransportError::Timeout), std::memory_order_relaxed);
        RequestDrop(connection);
        return;
    }
    OknetConnectPacket connect;
    connect.packetId = ++connection.packetCounter;
    connect.sessionId = connection.SessionId();
    connect.localId = connection.connectionId;
    connect.remoteId = connection.remoteId;
    // HandleUserEvent opens the protocol before the first attempt, so the version word is 0 only
    // if it was closed since.
    connect.version = connection.protocol == kOknetProtocolOpen ? kOknetProtocolVersion : 0;
    connect.checksum = connection.config->m_ChannelChecksum;
    if (connection.relayState == kOknetRelayRelayed)
    {
        connect.type = kOknetConnectViaRelay;
        connect.relayDestinationId = connection.relayDestinationId;
        connect.relaySourceId = connection.relaySourceId;
        connect.networkId = connection.networkId;
    }
    uint8_t bytes[kOknetConnectViaRelayLength];
    const size_t length = OknetWire::WriteConnect(bytes, sizeof(bytes), connect);
    SendToPeer(connection, bytes, length);
    m_Worker->timer->AddConnection(connection.connectEntry, connection.config->m_ProtocolRequired.m_ConnectTimeout,
        now);
}

// Runs on each ping timer: it either declares the peer lost or pings it and arms the timer again.
void OknetHost::CheckTimeout(OknetConnection& connection, uint32_t now)
{
    const uint32_t state = connection.State();
    // Returning before AddPing ends the ping cycle for a connection whose state no longer runs
    // timers.
    if ((state & kOknetStateRunsTimers) == 0)
        return;
    const uint32_t timeout = connection.config->m_ProtocolRequired.m_DisconnectTimeout;
    // With a timeout of 2000 and a last packet at 10000, a call at 12500 drops the connection.
    // It's also dropped when the RTT alone exceeds the timeout, since no answer could then arrive
    // in time.
    if (Oknet::IsLater(now, connection.lastReceiveTime + timeout) || timeout < connection.rtt)
    {
        char text[64] = {};
        AddressToHostAndPort(reinterpret_cast<const sockaddr*>(connection.address), socklen_t(connection.addressLength),
            text, sizeof(text), nullptr);
        OKNET_CONSOLE("Log: connection {%d} has been disconnected by timeout; address {%s} time {%d}, last rec time "
                      "{%d} rtt {%d} timeout {%d}\n",
            int(connection.connectionId), text, int(now), int(connection.lastReceiveTime), int(connection.rtt),
            int(timeout));
        connection.slot->error.store(uint8_t(TransportError::Timeout), std::memory_order_relaxed);
        RequestDrop(connection);
        return;
    }
    SendPing(connection, now);
    const OknetProtocolRequired& required = connection.config->m_ProtocolRequired;
    // Uses the state read at the top: an accepting connection is still waiting for its handshake
    // and pings at the reduced interval.
    m_Worker->timer->AddPing(connection.pingEntry,
        state == kOknetConnectionAccepting ? required.m_ReducedPingTimeout : required.m_PingTimeout, now);
    ReadyForSendCheck(connection);
}

// Tells the user side that a connection can take messages again, once someone has asked by setting
// pendingSend to the number of places wanted.
void OknetHost::ReadyForSendCheck(OknetConnection& connection)
{
    const uint32_t pending = connection.pendingSend.load(std::memory_order_acquire);
    if (pending == 0)
        return;
    // With a limit of 128 and 10 places wanted, room is 118, and the notice goes out once fewer
    // than 118 messages are queued. If more places are wanted than the limit holds, room is
    // negative and no count passes.
    const int32_t room = int32_t(connection.config->m_ProtocolOptional.m_MaxSentMessageQueueSize) - int32_t(pending);
    if (connection.slot->sendQueue->GetCount() < room)
    {
        // Cleared before the callback, so that a new request made during it isn't wiped out.
        connection.pendingSend.store(0, std::memory_order_release);
        m_Library.GetConfig().m_ConnectionReadyForSend(int32_t(m_HostId), connection.connectionId);
    }
}

// Puts the fields back to their starting values for the next use of the slot. It releases no
// messages, so the caller must do that first: resetting the sent window would lose track of what
// it still holds. The slot's state and session id are left to the caller.
void OknetHost::ResetConnection(OknetConnection& connection, uint32_t now)
{
    const OknetCompiledConnectionConfig& config = *connection.config;
    const uint8_t acksType = config.m_ProtocolRequired.m_AcksType;
    connection.attemptsLeft = config.m_ProtocolOptional.m_MaxConnectionAttempt;
    connection.rtt = 0;
    connection.sharedRtt.store(0, std::memory_order_relaxed);
    connection.minRtt = 0xFFFFFFFFu;
    connection.peerPingTime = connection.peerPingArrival = 0;
    connection.clockOffset = 0;
    connection.peerOverflowRate = connection.peerNetworkRate = 0;
    connection.receivedPackets = connection.lostPackets = 0;
    connection.receivedSnapshot = connection.lostSnapshot = 0;
    connection.headerSize = uint32_t(OknetWire::UserHeaderSize(acksType));
    connection.headerStart = 0;
    connection.relayAttemptsLeft = config.m_ProtocolOptional.m_MaxConnectionAttempt;
    connection.networkId = connection.sourceId = ~uint64_t(0);
    connection.nodeId = 0;
    connection.relayState = kOknetRelayIdle;
    connection.relayDestinationId = connection.relaySourceId = 0;
    connection.alternateUsed = false;
    connection.alternateLength = -1;
    connection.lastReceiveTime = now - 1500;
    connection.remoteId = 0;
    connection.remoteSession = 0;
    memset(connection.address, 0, sizeof(connection.address));
    connection.addressLength = 0;
    connection.history.Clear();
    connection.packetCounter = uint16_t(Oknet::DrawRandom());
    connection.reliableSequence = 0;
    // An acks type from 1 to 4 sizes both windows: type 2 gives 8 for received packets and 64 for
    // sent ones. Any other type gives both a size of 0.
    connection.receivedWindow.Reset(acksType >= 1 && acksType <= 4 ? uint8_t(4 * acksType) : 0);
    connection.sent.Reset(acksType >= 1 && acksType <= 4 ? uint16_t(32 * acksType) : 0);
    connection.lastSendTime = now;
    connection.ackOwed = 0;
    connection.pendingSend.store(0, std::memory_order_relaxed);
    connection.bandwidth.allowed = connection.bandwidth.bucketSize = connection.bandwidth.tokens = 0;
    connection.bandwidth.lastRefill = 0;
    // Replaces the 0 set above: a connection starts with its full allowance and the peer's
    // feedback in HandlePing lowers it from there.
    connection.bandwidth.allowed = connection.bandwidth.maximum;
    connection.protocol = kOknetProtocolClosed;
    for (uint32_t c = 0; c < connection.channelCount; ++c)
    {
        OknetChannel& channel = connection.channels[c];
        channel.sendSequence = channel.lastReceived = 0;
        channel.sendFragmentNumber = 0;
        channel.expected = 1;
        channel.ringBase = 0;
        channel.fragmentBase = 0;
        channel.fragmentBaseNumber = 1;
        if (channel.flight != nullptr)
            channel.flight->Reset();
    }
    for (uint32_t g = 0; g < connection.groupCount; ++g)
    {
        OknetOrderGroup& group = connection.groups[g];
        group.currentOrder = 0;
        group.lastCounter = 0;
        group.base = 0;
        group.expected = 1;
    }
}

// Releases everything the connection holds, resets it and reports it as disconnected. The timers
// are unlinked first so that none fires on a reset connection, and the state comes last, since it
// tells other threads that the work is done.
void OknetHost::TearDown(OknetConnection& connection)
{
    connection.pingEntry.link.Unlink();
    connection.connectEntry.link.Unlink();
    connection.ackEntry.link.Unlink();
    connection.sendEntry.link.Unlink();
    if (connection.packing.packet != nullptr)
        m_Library.GetSentPacketBus().Release(connection.packing.packet);
    connection.packing.packet = nullptr;
    ReleaseMessage(connection.packingMessage);
    connection.packingMessage = nullptr;
    // Has to run before ResetConnection, which resets the window whose size and slots this loop
    // walks.
    for (uint32_t i = 0; i < connection.sent.size; ++i)
        ReleaseSent(connection, connection.sent.slots[i]);
    OknetMessage* queued = nullptr;
    while (connection.slot->sendQueue->Pop(queued))
    {
        ReleaseMessage(queued);
    }
    for (uint32_t c = 0; c < connection.channelCount; ++c)
    {
        OknetChannel& channel = connection.channels[c];
        // The exchange takes the message out in one step, so a thread that swaps the same pointer
        // can't end up with it as well.
        ReleaseMessage(channel.latestUnsent.exchange(nullptr, std::memory_order_acq_rel));
        ReleaseMessage(channel.latestUnread.exchange(nullptr, std::memory_order_acq_rel));
        for (uint32_t i = 0; channel.ring != nullptr && i < channel.window; ++i)
        {
            ReleaseMessage(channel.ring[i]);
            channel.ring[i] = nullptr;
        }
        for (uint32_t i = 0; channel.fragments != nullptr && i < channel.window; ++i)
        {
            OknetFragmentEntry& entry = channel.fragments[i];
            // The cast relies on the list node being at the very start of OknetMessage; moving it
            // would give a wrong address.
            while (OknetListNode* node = entry.fragments.PopFront())
                ReleaseMessage(reinterpret_cast<OknetMessage*>(node));
            entry.received = entry.count = entry.done = 0;
        }
    }
    for (uint32_t g = 0; g < connection.groupCount; ++g)
        for (OknetMessage*& held : connection.groups[g].ring)
        {
            ReleaseMessage(held);
            held = nullptr;
        }
    ResetConnection(connection, Oknet::GetTime());
    // The release store publishes the reset fields to a thread that acquires the disconnected
    // state; the event follows, so its reader finds the slot ready.
    connection.slot->state.store(kOknetConnectionDisconnected, std::memory_order_release);
    OknetMessage* event = NewEvent(connection);
    if (event != nullptr)
        PushEvent(event);
}

// Handles a notice from the user side by looking at the connection's current state rather than at
// the kind of event, so one handler serves connects, sends, disconnects and drop acknowledgements.
void OknetHost::HandleUserEvent(OknetMessage* event)
{
    const uint16_t id = event->connectionId;
    if (m_User == nullptr || id == 0 || id >= m_User->GetSlotCount())
        return;
    OknetConnection& connection = m_Connections[id];
    // Before the queue is read: a send queued from here on posts a notice of its own. One whose sender
    // still saw this notice set is found by the recheck.
    if (event->eventKind == kOknetEventSend)
    {
        connection.slot->sendNoticed.exchange(0, std::memory_order_acq_rel);
        // Pushed before the session test below; RecheckSend compares the session itself.
        m_Worker->rechecks->Push(OknetSendRecheck{event->hostId, id, event->sessionId, event->generation});
    }
    // An event from an earlier use of the slot must not act on the connection that has it now.
    if (event->sessionId != connection.SessionId())
        return;
    const uint32_t now = Oknet::GetTime();
    const uint32_t state = connection.State();
    switch (state)
    {
        case kOknetConnectionDisconnecting:
            // Sent before TearDown, which clears the address and remote id the packet needs.
            SendDisconnect(connection, 0);
            TearDown(connection);
            break;
        // The user side has acknowledged the drop that RequestDrop announced, so the messages can
        // now be released.
        case kOknetConnectionDropAcknowledged: TearDown(connection); break;
        case kOknetConnectionConnecting:
            // A linked entry means attempts are already under way; another event must not use one
            // up early.
            if (!connection.connectEntry.link.IsLinked())
            {
                OknetMessage* queued = nullptr;
                while (connection.slot->sendQueue->Pop(queued))
                {
                    ReleaseMessage(queued);
                }
                // Opened before the attempt, or the request would carry version 0.
                connection.protocol = kOknetProtocolOpen;
                if (connection.relayState == kOknetRelayConnecting)
                    RelayConnectAttempt(connection, now);
                else
                    ConnectAttempt(connection, now);
            }
            break;
        case kOknetConnectionConnected:
        {
            // A send timer that is already running will take this message too, so messages queued
            // within one delay share its packet run.
            if (connection.sendEntry.link.IsLinked())
                break;
            const uint32_t delay = connection.config->m_ProtocolOptional.m_SendDelay;
            if (delay > 0)
                m_Worker->timer->AddSend(connection.sendEntry, delay, now);
            else if (connection.protocol == kOknetProtocolOpen)
                SendPacket(connection, now, false);
            break;
        }
        default: OKNET_CONSOLE("connection in user state {%d}\n", int(state)); break;
    }
}

// Covers a message queued just before HandleUserEvent cleared the notice, whose sender saw it
// still set and posted none. It sends only if nothing else will: a linked send timer or a newly
// set notice already takes care of the queue.
void OknetHost::RecheckSend(uint16_t connectionId, uint16_t sessionId, uint32_t now)
{
    if (m_User == nullptr || connectionId == 0 || connectionId >= m_User->GetSlotCount())
        return;
    OknetConnection& connection = m_Connections[connectionId];
    if (connection.SessionId() != sessionId || connection.State() != kOknetConnectionConnected ||
        connection.protocol != kOknetProtocolOpen || connection.sendEntry.link.IsLinked() ||
        connection.slot->sendNoticed.load(std::memory_order_acquire) != 0 || !connection.slot->sendQueue->HasValue())
        return;
    SendPacket(connection, now, false);
}

// Finds the object a timer entry belongs to and runs the step for its list. Entries carry no
// connection pointer here, so the kind must match the list the entry was put in.
void OknetHost::HandleTimer(OknetWorker&, OknetTimerListKind kind, OknetTimerEntry& entry)
{
    const uint32_t now = Oknet::GetTime();
    if (kind == kOknetTimerResend)
    {
        // Resend entries sit in sent records, not in connections; the cast relies on the entry
        // being the record's first member.
        Resend(reinterpret_cast<OknetSentRecord&>(entry), now);
        return;
    }
    OknetConnection* connection = nullptr;
    switch (kind)
    {
        case kOknetTimerPing:
            // Steps back from the member to the connection that contains it. The offset must name
            // the same member the timer was added with, as in the cases below, or the address
            // comes out wrong.
            connection = static_cast<OknetConnection*>(reinterpret_cast<OknetWorkerConnection*>(
                reinterpret_cast<char*>(&entry) - offsetof(OknetWorkerConnection, pingEntry)));
            CheckTimeout(*connection, now);
            break;
        case kOknetTimerConnect:
            connection = static_cast<OknetConnection*>(reinterpret_cast<OknetWorkerConnection*>(
                reinterpret_cast<char*>(&entry) - offsetof(OknetWorkerConnection, connectEntry)));
            // The state is tested again, since the connection may have stopped connecting after
            // the timer was set. The relay state then picks which kind of attempt is repeated.
            if (connection->State() == kOknetConnectionConnecting && connection->relayState == kOknetRelayConnecting)
                RelayConnectAttempt(*connection, now);
            else if (connection->State() == kOknetConnectionConnecting)
                ConnectAttempt(*connection, now);
            break;
        case kOknetTimerAck:
            connection = static_cast<OknetConnection*>(reinterpret_cast<OknetWorkerConnection*>(
                reinterpret_cast<char*>(&entry) - offsetof(OknetWorkerConnection, ackEntry)));
            SendPacket(*connection, now, true);
            break;
        case kOknetTimerSend:
            connection = static_cast<OknetConnection*>(reinterpret_cast<OknetWorkerConnection*>(
                reinterpret_cast<char*>(&entry) - offsetof(OknetWorkerConnection, sendEntry)));
            SendPacket(*connection, now, false);
            break;
        default: break;
    }
}

// Releases what the worker side holds for each slot in use, without events, state changes or a
// reset. That sets it apart from TearDown, which ends one connection and reports it.
void OknetHost::ReleaseConnections()
{
    if (m_User == nullptr)
        return;
    // Starts at 1 because id 0 names no connection.
    for (uint16_t id = 1; id < m_User->GetSlotCount(); ++id)
    {
        OknetConnection& connection = m_Connections[id];
        const uint32_t state = connection.State();
        if (state == kOknetConnectionFree)
            continue;
        connection.pingEntry.link.Unlink();
        connection.connectEntry.link.Unlink();
        connection.ackEntry.link.Unlink();
        connection.sendEntry.link.Unlink();
        if (connection.packing.packet != nullptr)
            m_Library.GetSentPacketBus().Release(connection.packing.packet);
        connection.packing.packet = nullptr;
        ReleaseMessage(connection.packingMessage);
        connection.packingMessage = nullptr;
        for (uint32_t i = 0; i < connection.sent.size; ++i)
        {
            ReleaseSent(connection, connection.sent.slots[i]);
            // The window isn't reset here, so each slot is cleared to keep a later pass from
            // releasing the same record again.
            connection.sent.slots[i] = nullptr;
        }
    }
}
