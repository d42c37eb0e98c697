#include "Modules/Oknet/OknetWireFormat.h"

#include <cstring>

#include "Modules/Oknet/OknetConfiguration.h"
#include "Modules/Oknet/OknetUtility.h"

using namespace Oknet;

namespace
{
    // The common start of a system packet: connection id 0 and the type.
    void OknetWireSystemStart(uint8_t* out, uint8_t type)
    {
        out[0] = 0;
        out[1] = 0;
        out[2] = type;
    }

    bool OknetWireIsSystem(const uint8_t* data, size_t length, uint8_t type)
    {
        return length >= 3 && data[0] == 0 && data[1] == 0 && data[2] == type;
    }
}

size_t OknetWire::WriteConnect(uint8_t* out, size_t room, const OknetConnectPacket& p)
{
    const bool relay = p.type == kOknetConnectViaRelay;
    const size_t length = relay ? kOknetConnectViaRelayLength : kOknetConnectLength;
    if (room < length)
        return 0;
    OknetWireSystemStart(out, relay ? kOknetConnectViaRelay : kOknetConnect);
    WriteU16BE(out + 3, p.packetId);
    WriteU16BE(out + 5, p.sessionId);
    WriteU16BE(out + 7, p.localId);
    WriteU16BE(out + 9, p.remoteId);
    WriteU32LE(out + 11, p.version);
    WriteU32LE(out + 15, p.checksum);
    if (relay)
    {
        WriteU16BE(out + 19, p.relayDestinationId);
        WriteU16BE(out + 21, p.relaySourceId);
        WriteU64LE(out + 23, p.networkId);
    }
    return length;
}

bool OknetWire::ReadConnect(const uint8_t* data, size_t length, OknetConnectPacket& p)
{
    if (length < 3 || data[0] != 0 || data[1] != 0 || (data[2] != kOknetConnect && data[2] != kOknetConnectViaRelay))
        return false;
    const bool relay = data[2] == kOknetConnectViaRelay;
    if (length < (relay ? kOknetConnectViaRelayLength : kOknetConnectLength))
        return false;
    p.type = data[2];
    p.packetId = ReadU16BE(data + 3);
    p.sessionId = ReadU16BE(data + 5);
    p.localId = ReadU16BE(data + 7);
    p.remoteId = ReadU16BE(data + 9);
    p.version = ReadU32LE(data + 11);
    p.checksum = ReadU32LE(data + 15);
    if (relay)
    {
        p.relayDestinationId = ReadU16BE(data + 19);
        p.relaySourceId = ReadU16BE(data + 21);
        p.networkId = ReadU64LE(data + 23);
    }
    return true;
}

size_t OknetWire::WriteDisconnect(uint8_t* out, size_t room, const OknetDisconnectPacket& p)
{
    if (room < kOknetDisconnectLength)
        return 0;
    OknetWireSystemStart(out, kOknetDisconnect);
    WriteU16BE(out + 3, 0);
    WriteU16BE(out + 5, p.sessionId);
    WriteU16BE(out + 7, p.localId);
    WriteU16BE(out + 9, p.remoteId);
    WriteU32BE(out + 11, p.version);
    out[15] = p.reason;
    return kOknetDisconnectLength;
}

bool OknetWire::ReadDisconnect(const uint8_t* data, size_t length, OknetDisconnectPacket& p)
{
    if (!OknetWireIsSystem(data, length, kOknetDisconnect) || length < kOknetDisconnectLength)
        return false;
    p.sessionId = ReadU16BE(data + 5);
    p.localId = ReadU16BE(data + 7);
    p.remoteId = ReadU16BE(data + 9);
    p.version = ReadU32BE(data + 11);
    p.reason = data[15];
    return true;
}

size_t OknetWire::WritePing(uint8_t* out, size_t room, const OknetPingPacket& p)
{
    if (room < kOknetPingLength)
        return 0;
    OknetWireSystemStart(out, kOknetPing);
    WriteU16BE(out + 3, p.packetId);
    WriteU16BE(out + 5, p.sessionId);
    WriteU16BE(out + 7, p.localId);
    WriteU16BE(out + 9, p.remoteId);
    WriteU32BE(out + 11, p.sendTime);
    WriteU32BE(out + 15, p.echo);
    WriteU32BE(out + 19, p.holdTime);
    out[23] = p.overflowDropRate;
    out[24] = p.networkDropRate;
    WriteU16LE(out + 25, p.echoedSessionId);
    return kOknetPingLength;
}

bool OknetWire::ReadPing(const uint8_t* data, size_t length, OknetPingPacket& p)
{
    if (!OknetWireIsSystem(data, length, kOknetPing) || length != kOknetPingLength)
        return false;
    p.packetId = ReadU16BE(data + 3);
    p.sessionId = ReadU16BE(data + 5);
    p.localId = ReadU16BE(data + 7);
    p.remoteId = ReadU16BE(data + 9);
    p.sendTime = ReadU32BE(data + 11);
    p.echo = ReadU32BE(data + 15);
    p.holdTime = ReadU32BE(data + 19);
    p.overflowDropRate = data[23];
    p.networkDropRate = data[24];
    p.echoedSessionId = ReadU16LE(data + 25);
    return true;
}

size_t OknetWire::WriteRelayConnectRequest(uint8_t* out, size_t room, const OknetRelayConnectRequest& p)
{
    if (room < kOknetRelayConnectRequestLength)
        return 0;
    OknetWireSystemStart(out, kOknetRelayConnect);
    const uint8_t fixedBytes[4] = {0x00, 0x01, 0x01, 0x00};
    std::memcpy(out + 3, fixedBytes, 4);
    WriteU64LE(out + 7, p.networkId);
    WriteU64LE(out + 15, p.sourceId);
    WriteU16BE(out + 23, p.nodeId);
    WriteU16BE(out + 25, p.localId);
    return kOknetRelayConnectRequestLength;
}

bool OknetWire::ReadRelayConnectRequest(const uint8_t* data, size_t length, OknetRelayConnectRequest& p)
{
    if (!OknetWireIsSystem(data, length, kOknetRelayConnect) || length != kOknetRelayConnectRequestLength)
        return false;
    p.networkId = ReadU64LE(data + 7);
    p.sourceId = ReadU64LE(data + 15);
    p.nodeId = ReadU16BE(data + 23);
    p.localId = ReadU16BE(data + 25);
    return true;
}

size_t OknetWire::WriteRelayConnectReply(uint8_t* out, size_t room, const OknetRelayConnectReply& p)
{
    if (room < kOknetRelayConnectReplyLength)
        return 0;
    OknetWireSystemStart(out, kOknetRelayConnect);
    out[3] = p.error;
    WriteU16BE(out + 4, p.connectionId);
    WriteU16BE(out + 6, p.first);
    WriteU16BE(out + 8, p.second);
    return kOknetRelayConnectReplyLength;
}

bool OknetWire::ReadRelayConnectReply(const uint8_t* data, size_t length, OknetRelayConnectReply& p)
{
    if (!OknetWireIsSystem(data, length, kOknetRelayConnect) || length != kOknetRelayConnectReplyLength)
        return false;
    p.error = data[3];
    p.connectionId = ReadU16BE(data + 4);
    p.first = ReadU16BE(data + 6);
    p.second = ReadU16BE(data + 8);
    return true;
}

size_t OknetWire::WriteRelayDisconnectRequest(uint8_t* out, size_t room, uint16_t nodeId)
{
    if (room < kOknetRelayDisconnectRequestLength)
        return 0;
    OknetWireSystemStart(out, kOknetRelayDisconnect);
    WriteU16BE(out + 3, nodeId);
    return kOknetRelayDisconnectRequestLength;
}

bool OknetWire::ReadRelayDisconnectRequest(const uint8_t* data, size_t length, uint16_t& nodeId)
{
    if (!OknetWireIsSystem(data, length, kOknetRelayDisconnect) || length != kOknetRelayDisconnectRequestLength)
        return false;
    nodeId = ReadU16BE(data + 3);
    return true;
}

size_t OknetWire::WriteRelayDisconnectNotice(uint8_t* out, size_t room, uint64_t networkId)
{
    if (room < kOknetRelayDisconnectNoticeLength)
        return 0;
    OknetWireSystemStart(out, kOknetRelayDisconnect);
    WriteU64LE(out + 3, networkId);
    return kOknetRelayDisconnectNoticeLength;
}

bool OknetWire::ReadRelayDisconnectNotice(const uint8_t* data, size_t length, uint64_t& networkId)
{
    if (!OknetWireIsSystem(data, length, kOknetRelayDisconnect) || length != kOknetRelayDisconnectNoticeLength)
        return false;
    networkId = ReadU64LE(data + 3);
    return true;
}

size_t OknetWire::WriteRelayPing(uint8_t* out, size_t room, uint16_t nodeId)
{
    if (room < kOknetRelayPingLength)
        return 0;
    OknetWireSystemStart(out, kOknetRelayPing);
    WriteU16BE(out + 3, nodeId);
    return kOknetRelayPingLength;
}

bool OknetWire::ReadRelayPing(const uint8_t* data, size_t length, uint16_t& nodeId)
{
    if (!OknetWireIsSystem(data, length, kOknetRelayPing) || length != kOknetRelayPingLength)
        return false;
    nodeId = ReadU16BE(data + 3);
    return true;
}

size_t OknetWire::WriteBroadcast(uint8_t* out, size_t room, const OknetBroadcastPacket& p)
{
    const size_t length = kOknetBroadcastHeaderLength + p.payloadLength;
    if (room < length)
        return 0;
    OknetWireSystemStart(out, kOknetBroadcastDiscovery);
    WriteU16BE(out + 3, p.port);
    WriteU32BE(out + 5, p.key);
    std::memset(out + 9, 0, 32);
    WriteU32BE(out + 41, p.version);
    WriteU32BE(out + 45, p.subversion);
    if (p.payloadLength != 0)
        std::memcpy(out + kOknetBroadcastHeaderLength, p.payload, p.payloadLength);
    return length;
}

bool OknetWire::ReadBroadcast(const uint8_t* data, size_t length, OknetBroadcastPacket& p)
{
    if (!OknetWireIsSystem(data, length, kOknetBroadcastDiscovery) || length < kOknetBroadcastHeaderLength)
        return false;
    p.port = ReadU16BE(data + 3);
    p.key = ReadU32BE(data + 5);
    p.version = ReadU32BE(data + 41);
    p.subversion = ReadU32BE(data + 45);
    p.payload = data + kOknetBroadcastHeaderLength;
    p.payloadLength = length - kOknetBroadcastHeaderLength;
    return true;
}

size_t OknetWire::WriteRelayPrefix(uint8_t* out, size_t room, uint16_t destinationId, uint16_t sourceId)
{
    if (room < kOknetRelayPrefixLength)
        return 0;
    WriteU16BE(out, destinationId);
    WriteU16BE(out + 2, sourceId);
    return kOknetRelayPrefixLength;
}

size_t OknetWire::UserHeaderSize(uint8_t acksType)
{
    return acksType == 0 ? 6 : 8 + 4 * size_t(acksType);
}

size_t OknetWire::WriteUserHeader(uint8_t* out, size_t room, const OknetUserHeader& h, uint8_t acksType)
{
    const size_t size = UserHeaderSize(acksType);
    if (room < size)
        return 0;
    WriteU16BE(out, h.connectionId);
    WriteU16BE(out + 2, h.packetId);
    WriteU16BE(out + 4, h.sessionId);
    if (acksType != 0)
    {
        WriteU16BE(out + 6, h.ackBase);
        const size_t bitmap = 4 * size_t(acksType);
        for (size_t k = 0; k < bitmap; ++k)
            out[8 + k] = k < sizeof(h.ackBitmap) ? h.ackBitmap[k] : 0;
    }
    return size;
}

bool OknetWire::ReadUserHeader(const uint8_t* data, size_t length, uint8_t acksType, OknetUserHeader& h)
{
    if (length < UserHeaderSize(acksType))
        return false;
    h.connectionId = ReadU16BE(data);
    h.packetId = ReadU16BE(data + 2);
    h.sessionId = ReadU16BE(data + 4);
    if (acksType != 0)
    {
        h.ackBase = ReadU16BE(data + 6);
        const size_t bitmap = 4 * size_t(acksType);
        for (size_t k = 0; k < bitmap && k < sizeof(h.ackBitmap); ++k)
            h.ackBitmap[k] = data[8 + k];
    }
    return true;
}

bool OknetWire::IsAcceptedVersion(uint32_t version)
{
    return version == kOknetProtocolVersion || version == ByteSwap32(kOknetProtocolVersion);
}

bool OknetWire::IsAcceptedChecksum(uint32_t received, uint32_t own)
{
    return received == own || received == ByteSwap32(own);
}

size_t OknetWire::ChannelHeaderSize(uint8_t flags, bool individuallyAcknowledged, bool combined)
{
    if (flags & kOknetQosFragmented)
        return combined ? 1 : 3;
    if (individuallyAcknowledged)
        return 2;
    if (flags & (kOknetQosSequenced | kOknetQosStateUpdate))
        return 1;
    return 0;
}

size_t OknetWire::WriteMessage(uint8_t* out, size_t room, uint8_t channelId, bool combined, const uint8_t* header,
    size_t headerLength, const uint8_t* payload, size_t payloadLength)
{
    const size_t body = headerLength + payloadLength;
    if (body > kOknetMaxLength)
        return 0;
    const size_t lead = combined ? 2 : 1;
    const size_t total = lead + LengthFieldSize(uint16_t(body)) + body;
    if (room < total)
        return 0;
    size_t at = 0;
    if (combined)
        out[at++] = kOknetCombinedLead;
    out[at++] = channelId;
    at += WriteLength(out + at, room - at, uint16_t(body));
    if (headerLength != 0)
        std::memcpy(out + at, header, headerLength);
    at += headerLength;
    if (payloadLength != 0)
        std::memcpy(out + at, payload, payloadLength);
    return at + payloadLength;
}

size_t OknetWire::WriteReliableBlock(uint8_t* out, size_t room, uint16_t sequence, const uint8_t* messages,
    size_t length)
{
    const size_t body = 2 + length;
    if (body > kOknetMaxLength)
        return 0;
    const size_t total = 1 + LengthFieldSize(uint16_t(body)) + body;
    if (room < total)
        return 0;
    size_t at = 0;
    out[at++] = kOknetReliableBlockLead;
    at += WriteLength(out + at, room - at, uint16_t(body));
    WriteU16BE(out + at, sequence);
    at += 2;
    if (length != 0)
        std::memcpy(out + at, messages, length);
    return at + length;
}

size_t OknetWire::WriteCombinedPayload(uint8_t* out, size_t room, const uint8_t* const* parts, const size_t* lengths,
    size_t count)
{
    size_t at = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (lengths[i] > kOknetMaxLength)
            return 0;
        const size_t field = WriteLength(out + at, room - at, uint16_t(lengths[i]));
        if (field == 0 || room - at - field < lengths[i])
            return 0;
        at += field;
        if (lengths[i] != 0)
            std::memcpy(out + at, parts[i], lengths[i]);
        at += lengths[i];
    }
    return at;
}

OknetMessageCursor::OknetMessageCursor(const uint8_t* data, size_t length, const OknetWireChannel* channels,
    size_t channelCount, SequenceCheck isNew, void* userData)
    : m_Data(data)
    , m_Length(length)
    , m_Offset(0)
    , m_BlockEnd(0)
    , m_BlockSequence(0)
    , m_Channels(channels)
    , m_ChannelCount(channelCount)
    , m_IsNew(isNew)
    , m_UserData(userData)
    , m_AckOwed(false)
    , m_Quiet(false)
    , m_BadLead(0)
{
}

size_t OknetMessageCursor::CountMessages(const uint8_t* data, size_t length, const OknetWireChannel* channels,
    size_t channelCount)
{
    OknetMessageCursor cursor(data, length, channels, channelCount);
    cursor.m_Quiet = true;
    OknetWireMessage message;
    size_t count = 0;
    while (cursor.Next(message) == OknetCursorResult::Message)
        ++count;
    return count;
}

OknetCursorResult OknetMessageCursor::Malformed(bool spaceBeforeLineEnd)
{
    if (m_Quiet)
        return OknetCursorResult::Malformed;
    if (spaceBeforeLineEnd)
        OKNET_CONSOLE("Warning: this packet is not well formed. Possible hack attack, connection will be closed. \n");
    else
        OKNET_CONSOLE("Warning: this packet is not well formed. Possible hack attack, connection will be closed.\n");
    return OknetCursorResult::Malformed;
}

OknetCursorResult OknetMessageCursor::Next(OknetWireMessage& message)
{
    for (;;)
    {
        if (m_BlockEnd != 0 && m_Offset >= m_BlockEnd)
            m_BlockEnd = 0;
        const size_t limit = m_BlockEnd != 0 ? m_BlockEnd : m_Length;
        const size_t left = limit - m_Offset;
        if (left == 0)
            return OknetCursorResult::End;
        if (left == 1)
            return Malformed(false);
        const uint8_t lead = m_Data[m_Offset];
        if (lead == kOknetReliableBlockLead)
        {
            // Blocks do not nest.
            if (m_BlockEnd != 0)
                return Malformed(true);
            uint16_t blockLength = 0;
            const size_t field = OknetWire::ReadLength(m_Data + m_Offset + 1, left - 1, blockLength);
            if (field == 0 || blockLength < 2 || blockLength > left - 1 - field)
                return Malformed(true);
            const size_t start = m_Offset + 1 + field;
            const uint16_t sequence = ReadU16BE(m_Data + start);
            m_AckOwed = true;
            if (m_IsNew == nullptr || m_IsNew(sequence, m_UserData))
            {
                m_BlockEnd = start + blockLength;
                m_BlockSequence = sequence;
                m_Offset = start + 2;
            }
            else
            {
                m_Offset = start + blockLength;
            }
            continue;
        }
        size_t at = m_Offset;
        bool combined = false;
        if (lead == kOknetCombinedLead)
        {
            combined = true;
            ++at;
        }
        const size_t rest = limit - at;
        if (rest < 2)
            return Malformed(false);
        const uint8_t channelId = m_Data[at];
        if (channelId >= m_ChannelCount)
        {
            m_BadLead = channelId;
            if (!m_Quiet)
                OKNET_CONSOLE("Warning: Received packet contains message for non-existing channel {%d}. Possible hack "
                              "attack, connection will be closed.\n",
                    int(channelId));
            return OknetCursorResult::NonExistingChannel;
        }
        uint16_t length = 0;
        const size_t field = OknetWire::ReadLength(m_Data + at + 1, rest - 1, length);
        if (field == 0 || length > rest - 1 - field)
            return Malformed(true);
        const OknetWireChannel& channel = m_Channels[channelId];
        const size_t headerLength = OknetWire::ChannelHeaderSize(channel.qosFlags, channel.individuallyAcknowledged,
            combined);
        if (headerLength > length)
            return Malformed(true);
        const uint8_t* body = m_Data + at + 1 + field;
        message.channelId = channelId;
        message.combined = combined;
        message.inReliableBlock = m_BlockEnd != 0;
        message.blockSequence = m_BlockEnd != 0 ? m_BlockSequence : 0;
        message.header = body;
        message.headerLength = headerLength;
        message.payload = body + headerLength;
        message.payloadLength = length - headerLength;
        m_Offset = at + 1 + field + length;
        return OknetCursorResult::Message;
    }
}

bool OknetSplitCombined(const uint8_t* payload, size_t length, OknetSubMessageVisitor visit, void* userData)
{
    size_t at = 0;
    while (at < length)
    {
        uint16_t part = 0;
        const size_t field = OknetWire::ReadLength(payload + at, length - at, part);
        if (field == 0 || part > length - at - field)
            return false;
        if (visit != nullptr)
            visit(payload + at + field, part, userData);
        at += field + part;
    }
    return true;
}
