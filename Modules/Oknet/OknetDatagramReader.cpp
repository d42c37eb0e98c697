// The checks a host runs on every received datagram, in the receive path's order, with the log line
// of each rejection.
#include "Modules/Oknet/OknetDatagramReader.h"

#include "Modules/Oknet/OknetUtility.h"

using namespace Oknet;

namespace
{
    // The numbers are those of OknetConnectionState under other names: 8 is ConnectPending there
    // and 12 is Connected. What counts is the number stored in OknetReaderConnection::state.
    constexpr uint8_t kOknetReaderConnected = 8;
    constexpr uint8_t kOknetReaderRelayed = 12;
    constexpr uint8_t kOknetReaderAccepting = 20;

    // Compares for equality, yet agrees with the mask kOknetStateAcceptsData (0x18) on the states
    // of OknetConnectionState: 12 & 0x18 is 8, 20 & 0x18 is 16, but 4 & 0x18 is 0. The 0 written
    // on closing is refused too.
    bool OknetReaderAcceptsData(uint8_t state)
    {
        return state == kOknetReaderConnected || state == kOknetReaderRelayed || state == kOknetReaderAccepting;
    }

    // Each path through OknetReadDatagram ends in exactly one call of this, so Total() is the
    // number of datagrams read. The OknetCheck functions and OknetReaderMessages only return their
    // result and leave the counting to the caller.
    OknetDatagramResult OknetReaderCount(OknetDatagramCounters& counters, OknetDatagramResult result)
    {
        // The enum value is the index, so Count, which sizes the array, has to stay last in
        // OknetDatagramResult.
        ++counters.results[size_t(result)];
        return result;
    }

    // OknetSplitCombined hands its callback only bytes, a length and one pointer; this carries the
    // rest through that pointer.
    struct OknetReaderVisit
    {
        OknetMessageVisitor visit;
        void* userData;
        // The message the cursor read last. For a combined one it is the template of its
        // sub-messages.
        OknetWireMessage message;
        OknetDatagramCounters* counters;
    };

    void OknetReaderVisitSubMessage(const uint8_t* bytes, size_t length, void* userData)
    {
        OknetReaderVisit& v = *static_cast<OknetReaderVisit*>(userData);
        // A copy, so the splitter's parts do not overwrite the combined message they come from.
        // Only the payload and its length are replaced: the visitor still sees the combined flag
        // set on each part.
        OknetWireMessage part = v.message;
        part.payload = bytes;
        part.payloadLength = length;
        // Counted with or without a visitor. A combined message of three parts adds 3, and nothing
        // for itself.
        ++v.counters->messages;
        if (v.visit != nullptr)
            v.visit(part, v.userData);
    }

    // The messages after the header; false when the packet turned out malformed.
    OknetDatagramResult OknetReaderMessages(const uint8_t* data, size_t length, OknetReaderContext& context,
        OknetDatagramCounters& counters, OknetMessageVisitor visit, void* userData)
    {
        OknetMessageCursor cursor(data, length, context.channels, context.channelCount);
        OknetReaderVisit v{visit, userData, {}, &counters};
        for (;;)
        {
            // Read straight into v, where OknetReaderVisitSubMessage looks for the current
            // combined message.
            const OknetCursorResult result = cursor.Next(v.message);
            if (result == OknetCursorResult::End)
                return OknetDatagramResult::UserPacket;
            if (result == OknetCursorResult::Malformed)
                return OknetDatagramResult::Malformed;
            if (result == OknetCursorResult::NonExistingChannel)
                return OknetDatagramResult::NonExistingChannel;
            if (v.message.combined)
            {
                // Each sub-message is its own data event.
                if (!OknetSplitCombined(v.message.payload, v.message.payloadLength, &OknetReaderVisitSubMessage, &v))
                {
                    OKNET_CONSOLE(
                        "Warning: this packet is not well formed. Possible hack attack, connection will be "
                        "closed. \n");
                    return OknetDatagramResult::Malformed;
                }
                // Skips the count and the visit below, which the callback has already done for
                // each part.
                continue;
            }
            ++counters.messages;
            if (visit != nullptr)
                visit(v.message, userData);
        }
    }

    OknetDatagramResult OknetReaderUserPacket(const uint8_t* data, size_t length, OknetReaderContext& context,
        OknetDatagramCounters& counters, OknetMessageVisitor visit, void* userData)
    {
        // Never 0 here, since OknetReadDatagram sends id 0 to the system packets. With the range
        // check the id is 1 to slotCount - 1, so a slotCount of 1 refuses every user packet.
        const uint16_t connectionId = ReadU16BE(data);
        if (connectionId >= context.slotCount)
        {
            OKNET_CONSOLE("Warning: wrong connectionId in received user packet\n");
            return OknetReaderCount(counters, OknetDatagramResult::WrongConnection);
        }
        if (context.connections == nullptr || !OknetReaderAcceptsData(context.connections[connectionId].state))
            return OknetReaderCount(counters, OknetDatagramResult::NotAccepting);
        OknetReaderConnection& connection = context.connections[connectionId];
        // Kept from before the state changes below, because both the check and the completion
        // depend on it.
        const bool accepting = connection.state == kOknetReaderAccepting;
        const OknetUserPacketCheck check = OknetCheckUserPacket(data, length, connection.sessionId, accepting,
            connection.history, context.maxPacketSize, context.acksType);
        // Returns before the completion, so a packet of another session leaves an accepting
        // connection in state 20, still waiting for its first proper packet.
        if (check.result == OknetDatagramResult::WrongSession || check.result == OknetDatagramResult::Duplicate)
            return OknetReaderCount(counters, check.result);
        // Comes before the check's result is acted on: a first packet with a bad length takes the
        // state from 20 to 8 and then to 0. Start is needed because the check skipped the history
        // for this packet.
        if (accepting)
        {
            // The connection completes; its history starts here and this packet counts as new.
            connection.state = kOknetReaderConnected;
            connection.history.Start(check.packetId);
        }
        OknetDatagramResult result = check.result;
        // A passed check means length is at least headerSize, so the subtraction cannot wrap. The
        // messages can still turn the result into Malformed or NonExistingChannel.
        if (result == OknetDatagramResult::UserPacket)
            result = OknetReaderMessages(data + check.headerSize, length - check.headerSize, context, counters, visit,
                userData);
        // LostTooMany, Malformed and NonExistingChannel close the connection. State 0 takes no
        // data, so later packets for this id count as NotAccepting.
        if (result != OknetDatagramResult::UserPacket)
            connection.state = 0;
        return OknetReaderCount(counters, result);
    }

    // Types other than the relay's and discovery's name a connection by their remote id.
    OknetDatagramResult OknetReaderConnectionPacket(uint8_t type, const uint8_t* data, size_t length,
        OknetReaderContext& context, OknetDatagramCounters& counters)
    {
        // The shortest length for the type. The fallback of 11 is just enough to read the remote
        // id at offsets 9 and 10, which is needed before an unknown type is refused.
        const size_t needed = type == kOknetConnectViaRelay ? kOknetConnectViaRelayLength
            : type == kOknetConnect                         ? kOknetConnectLength
            : type == kOknetDisconnect
            ? kOknetDisconnectLength
            : 11;
        // A ping must have its exact length; the other types handled here may be longer than their
        // minimum.
        if (type == kOknetPing && length != kOknetPingLength)
        {
            OKNET_CONSOLE("Warning: malformed ping received\n");
            return OknetReaderCount(counters, OknetDatagramResult::Malformed);
        }
        if (length < needed)
        {
            OKNET_CONSOLE("Warning: received system packet is too short\n");
            return OknetReaderCount(counters, OknetDatagramResult::Malformed);
        }
        const uint16_t remoteId = ReadU16BE(data + 9);
        if (remoteId >= context.slotCount)
        {
            OKNET_CONSOLE("Warning: received system packet has wrong connection id\n");
            return OknetReaderCount(counters, OknetDatagramResult::WrongConnection);
        }
        // A connect request is judged on version and checksum alone, before the state and session
        // checks, which need an existing connection. No record is read or changed.
        if (type == kOknetConnect || type == kOknetConnectViaRelay)
        {
            OknetConnectPacket connect;
            OknetWire::ReadConnect(data, length, connect);
            return OknetReaderCount(counters, OknetCheckConnect(connect, context.ownChecksum));
        }
        // Refused before the connection lookup, so the result does not depend on the connection's
        // state. A short packet or a wrong id is still reported first.
        if (type != kOknetDisconnect && type != kOknetPing)
        {
            OKNET_CONSOLE("Warning: received unknown type of system request\n");
            return OknetReaderCount(counters, OknetDatagramResult::UnknownSystemType);
        }
        if (context.connections == nullptr || !OknetReaderAcceptsData(context.connections[remoteId].state))
            return OknetReaderCount(counters, OknetDatagramResult::NotAccepting);
        OknetReaderConnection& connection = context.connections[remoteId];
        if (!OknetCheckSystemSession(data, connection.sessionId))
            return OknetReaderCount(counters, OknetDatagramResult::WrongSession);
        // A ping carries a packet id at offset 3 and runs through the same history as the user
        // packets, so the two share one number sequence.
        if (type == kOknetPing)
        {
            int32_t lost = 0;
            const OknetDatagramResult result = OknetCheckPingHistory(connection.history, ReadU16BE(data + 3), remoteId,
                lost);
            // A Duplicate ping is only counted; the connection stays as it was.
            if (result == OknetDatagramResult::LostTooMany)
                connection.state = 0;
            return OknetReaderCount(counters, result);
        }
        return OknetReaderCount(counters, OknetDatagramResult::SystemPacket);
    }

    OknetDatagramResult OknetReaderSystemPacket(const uint8_t* data, size_t length, OknetReaderContext& context,
        OknetDatagramCounters& counters)
    {
        const uint8_t type = data[2];
        if (type == kOknetRelayConnect)
        {
            if (length != kOknetRelayConnectReplyLength)
            {
                OKNET_CONSOLE("Log: malformed connection packet from relay come in\n");
                return OknetReaderCount(counters, OknetDatagramResult::Malformed);
            }
            const uint16_t connectionId = ReadU16BE(data + 4);
            // Id 0 passes whatever slotCount is; with a slotCount of 0 the range test alone would
            // refuse it.
            if (connectionId != 0 && connectionId >= context.slotCount)
            {
                OKNET_CONSOLE(
                    "Log: malformed connection packet from relay come in, connection id is not in the "
                    "allowed range\n");
                return OknetReaderCount(counters, OknetDatagramResult::WrongConnection);
            }
            return OknetReaderCount(counters, OknetDatagramResult::SystemPacket);
        }
        if (type == kOknetRelayDisconnect)
        {
            if (length != kOknetRelayDisconnectNoticeLength)
            {
                OKNET_CONSOLE("Log: malformed disconnection packet from relay come in\n");
                return OknetReaderCount(counters, OknetDatagramResult::Malformed);
            }
            return OknetReaderCount(counters, OknetDatagramResult::SystemPacket);
        }
        if (type == kOknetBroadcastDiscovery)
        {
            OknetBroadcastPacket broadcast;
            // Dropped without a log line, but Rejected() includes it.
            if (!OknetWire::ReadBroadcast(data, length, broadcast))
                return OknetReaderCount(counters, OknetDatagramResult::Ignored);
            // The 32 bytes at offsets 9 to 40 must be zero. One nonzero byte gives
            // WrongCredentials even when key, version and subversion match.
            bool zeros = true;
            for (size_t i = 9; i < 41; ++i)
                zeros = zeros && data[i] == 0;
            if (!zeros || broadcast.key != context.broadcastKey || broadcast.version != context.broadcastVersion ||
                broadcast.subversion != context.broadcastSubversion)
            {
                OKNET_CONSOLE("incoming broadcast packet has wrong credentials\n");
                return OknetReaderCount(counters, OknetDatagramResult::WrongCredentials);
            }
            return OknetReaderCount(counters, OknetDatagramResult::SystemPacket);
        }
        return OknetReaderConnectionPacket(type, data, length, context, counters);
    }
}

OknetUserPacketCheck OknetCheckUserPacket(const uint8_t* data, size_t length, uint16_t sessionId, bool accepting,
    OknetPacketHistory& history, size_t maxPacketSize, uint8_t acksType)
{
    OknetUserPacketCheck check;
    const uint16_t connectionId = ReadU16BE(data);
    // Tested before the history, so a packet of another session cannot mark ids as received.
    if (ReadU16BE(data + 4) != sessionId)
    {
        OKNET_CONSOLE("Warning: received user packet belongs to wrong session\n");
        check.result = OknetDatagramResult::WrongSession;
        return check;
    }
    check.packetId = ReadU16BE(data + 2);
    if (!accepting)
    {
        if (history.Check(check.packetId, check.lost))
        {
            OKNET_CONSOLE("Log: Packet has been already received, connection {%d}\n", int(connectionId));
            check.result = OknetDatagramResult::Duplicate;
            return check;
        }
        // The history reports a gap too large to follow as a negative count.
        if (check.lost < 0)
        {
            OKNET_CONSOLE("Warning: lost enormous amount of packet, connection {%d} will be closed\n",
                int(connectionId));
            check.result = OknetDatagramResult::LostTooMany;
            return check;
        }
    }
    check.headerSize = OknetWire::UserHeaderSize(acksType);
    // The limit leaves out the 6 bytes of connection id, packet id and session: a maximum of 2000
    // lets 2006 through here. OknetReadDatagram has already held the whole datagram to the
    // maximum. The history has taken the packet id by now, even if the length fails.
    if (length - 6 > maxPacketSize)
    {
        OKNET_CONSOLE("Warning: received not well-formed packet, connection {%d} will be closed\n", int(connectionId));
        check.result = OknetDatagramResult::Malformed;
    }
    else if (length < check.headerSize)
    {
        // A cut-off acknowledgement block closes the connection without a line of its own.
        check.result = OknetDatagramResult::Malformed;
    }
    return check;
}

bool OknetCheckSystemSession(const uint8_t* data, uint16_t sessionId)
{
    if (sessionId == 0 || ReadU16BE(data + 5) == sessionId)
        return true;
    OKNET_CONSOLE("Warning: received system packet belongs to wrong session\n");
    return false;
}

OknetDatagramResult OknetCheckPingHistory(OknetPacketHistory& history, uint16_t packetId, uint16_t connectionId,
    int32_t& lost)
{
    // The same history call as in OknetCheckUserPacket, but success is SystemPacket. Closing the
    // connection on LostTooMany is left to the caller.
    if (history.Check(packetId, lost))
    {
        OKNET_CONSOLE("Warning: Packet has been already received, connection {%d}\n", int(connectionId));
        return OknetDatagramResult::Duplicate;
    }
    if (lost < 0)
    {
        OKNET_CONSOLE("Warning: From ping lost enormous amount of packet, connection {%d} will be closed\n",
            int(connectionId));
        return OknetDatagramResult::LostTooMany;
    }
    return OknetDatagramResult::SystemPacket;
}

OknetDatagramResult OknetCheckConnect(const OknetConnectPacket& connect, uint32_t ownChecksum)
{
    // The version goes first, so a request wrong in both reports VersionMismatch.
    if (!OknetWire::IsAcceptedVersion(connect.version))
        return OknetDatagramResult::VersionMismatch;
    if (!OknetWire::IsAcceptedChecksum(connect.checksum, ownChecksum))
        return OknetDatagramResult::ChannelConfigMismatch;
    return OknetDatagramResult::SystemPacket;
}

uint32_t OknetDatagramCounters::Rejected() const
{
    // Whatever was not accepted, Duplicate and Ignored included: 10 datagrams with 6 user and 1
    // system packet give 3.
    return Total() - Of(OknetDatagramResult::UserPacket) - Of(OknetDatagramResult::SystemPacket);
}

uint32_t OknetDatagramCounters::Total() const
{
    uint32_t total = 0;
    for (uint32_t count : results)
        total += count;
    return total;
}

OknetDatagramResult OknetReadDatagram(const uint8_t* data, size_t length, OknetReaderContext& context,
    OknetDatagramCounters& counters, OknetMessageVisitor visit, void* userData)
{
    if (data == nullptr || length < kOknetMinDatagramLength)
    {
        OKNET_CONSOLE("Warning: Received packet has size less than Packet header, possible hack attack\n");
        return OknetReaderCount(counters, OknetDatagramResult::TooShort);
    }
    // The maximum itself is allowed: with 2000, a datagram of 2000 bytes passes and one of 2001 is
    // Oversized. System packets are held to it too.
    if (length > context.maxPacketSize)
    {
        OKNET_CONSOLE("Warning: received packet is longer than the maximum packet size\n");
        return OknetReaderCount(counters, OknetDatagramResult::Oversized);
    }
    // The first two bytes choose the path: 00 01 is a user packet for connection 1, 00 00 a system
    // packet with its type in the next byte.
    if (ReadU16BE(data) != 0)
        return OknetReaderUserPacket(data, length, context, counters, visit, userData);
    return OknetReaderSystemPacket(data, length, context, counters);
}
