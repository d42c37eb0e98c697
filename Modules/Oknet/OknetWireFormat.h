// The bytes of every datagram a host sends or accepts: the connection-id prefix that splits system
// packets from user packets, the system packets, the user packet header with its acknowledgement
// block, the framing of messages and the per-channel headers. Multi-byte fields are big-endian unless
// a field says little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Modules/Oknet/OknetAckWindow.h"

enum OknetSystemPacketType : uint8_t
{
    kOknetConnect = 1,
    kOknetConnectViaRelay = 2,
    kOknetDisconnect = 3,
    kOknetPing = 4,
    kOknetRelayConnect = 5,
    kOknetRelayDisconnect = 6,
    kOknetRelayPing = 7,
    kOknetBroadcastDiscovery = 9,
};

constexpr uint32_t kOknetProtocolVersion = 0x00030001;
constexpr size_t kOknetConnectLength = 19;
constexpr size_t kOknetConnectViaRelayLength = 31;
constexpr size_t kOknetDisconnectLength = 16;
constexpr size_t kOknetPingLength = 27;
constexpr size_t kOknetRelayConnectRequestLength = 27;
constexpr size_t kOknetRelayConnectReplyLength = 10;
constexpr size_t kOknetRelayDisconnectRequestLength = 5;
constexpr size_t kOknetRelayDisconnectNoticeLength = 11;
constexpr size_t kOknetRelayPingLength = 5;
constexpr size_t kOknetBroadcastHeaderLength = 49;
constexpr size_t kOknetRelayPrefixLength = 4;
// Datagrams of this length or less are dropped before any parsing.
constexpr size_t kOknetMinDatagramLength = 6;
constexpr uint8_t kOknetCombinedLead = 254;
constexpr uint8_t kOknetReliableBlockLead = 255;
constexpr uint16_t kOknetMaxLength = 32767;

// Connect (type 1) and ConnectViaRelay (type 2).
struct OknetConnectPacket
{
    uint8_t type = kOknetConnect;
    uint16_t packetId = 0;
    uint16_t sessionId = 0;
    uint16_t localId = 0;
    uint16_t remoteId = 0;
    // As read little-endian; either byte order of the protocol version is accepted.
    uint32_t version = kOknetProtocolVersion;
    // As read little-endian: the compiled configuration's stored (byte-swapped) checksum.
    uint32_t checksum = 0;
    uint16_t relayDestinationId = 0;
    uint16_t relaySourceId = 0;
    uint64_t networkId = 0;
};

struct OknetDisconnectPacket
{
    uint16_t sessionId = 0;
    uint16_t localId = 0;
    uint16_t remoteId = 0;
    uint32_t version = kOknetProtocolVersion;
    uint8_t reason = 0;
};

struct OknetPingPacket
{
    uint16_t packetId = 0;
    uint16_t sessionId = 0;
    uint16_t localId = 0;
    uint16_t remoteId = 0;
    uint32_t sendTime = 0;
    uint32_t echo = 0;
    uint32_t holdTime = 0;
    uint8_t overflowDropRate = 0;
    uint8_t networkDropRate = 0;
    // The receiver's session id, little-endian on the wire.
    uint16_t echoedSessionId = 0;
};

struct OknetRelayConnectRequest
{
    uint64_t networkId = 0;
    uint64_t sourceId = 0;
    uint16_t nodeId = 0;
    uint16_t localId = 0;
};

struct OknetRelayConnectReply
{
    uint8_t error = 0;
    uint16_t connectionId = 0;
    uint16_t first = 0;
    uint16_t second = 0;
};

struct OknetBroadcastPacket
{
    uint16_t port = 0;
    uint32_t key = 0;
    uint32_t version = 0;
    uint32_t subversion = 0;
    const uint8_t* payload = nullptr;
    size_t payloadLength = 0;
};

// The user packet header: 6 bytes, or 8 + 4 × acksType with the acknowledgement block.
struct OknetUserHeader
{
    uint16_t connectionId = 0;
    uint16_t packetId = 0;
    uint16_t sessionId = 0;
    uint16_t ackBase = 0;
    uint8_t ackBitmap[16] = {};
};

namespace OknetWire
{
    // Every writer returns the bytes written, 0 when the room is too small.
    size_t WriteConnect(uint8_t* out, size_t room, const OknetConnectPacket& packet);
    size_t WriteDisconnect(uint8_t* out, size_t room, const OknetDisconnectPacket& packet);
    size_t WritePing(uint8_t* out, size_t room, const OknetPingPacket& packet);
    size_t WriteRelayConnectRequest(uint8_t* out, size_t room, const OknetRelayConnectRequest& packet);
    size_t WriteRelayConnectReply(uint8_t* out, size_t room, const OknetRelayConnectReply& packet);
    size_t WriteRelayDisconnectRequest(uint8_t* out, size_t room, uint16_t nodeId);
    size_t WriteRelayDisconnectNotice(uint8_t* out, size_t room, uint64_t networkId);
    size_t WriteRelayPing(uint8_t* out, size_t room, uint16_t nodeId);
    size_t WriteBroadcast(uint8_t* out, size_t room, const OknetBroadcastPacket& packet);
    size_t WriteRelayPrefix(uint8_t* out, size_t room, uint16_t destinationId, uint16_t sourceId);
    size_t WriteUserHeader(uint8_t* out, size_t room, const OknetUserHeader& header, uint8_t acksType);

    // Readers check the type byte and the exact length (the length the datagram must have).
    bool ReadConnect(const uint8_t* data, size_t length, OknetConnectPacket& packet);
    bool ReadDisconnect(const uint8_t* data, size_t length, OknetDisconnectPacket& packet);
    bool ReadPing(const uint8_t* data, size_t length, OknetPingPacket& packet);
    bool ReadRelayConnectRequest(const uint8_t* data, size_t length, OknetRelayConnectRequest& packet);
    bool ReadRelayConnectReply(const uint8_t* data, size_t length, OknetRelayConnectReply& packet);
    bool ReadRelayDisconnectRequest(const uint8_t* data, size_t length, uint16_t& nodeId);
    bool ReadRelayDisconnectNotice(const uint8_t* data, size_t length, uint64_t& networkId);
    bool ReadRelayPing(const uint8_t* data, size_t length, uint16_t& nodeId);
    // The payload points into data.
    bool ReadBroadcast(const uint8_t* data, size_t length, OknetBroadcastPacket& packet);
    bool ReadUserHeader(const uint8_t* data, size_t length, uint8_t acksType, OknetUserHeader& header);

    size_t UserHeaderSize(uint8_t acksType);
    bool IsAcceptedVersion(uint32_t version);
    // The stored checksums of both ends, in either byte order.
    bool IsAcceptedChecksum(uint32_t received, uint32_t own);

    // One byte below 128, else two: ((first & 0x7F) << 8) | second. Inline: every message's frame has one.
    inline size_t WriteLength(uint8_t* out, size_t room, uint16_t length)
    {
        if (length > kOknetMaxLength)
            return 0;
        if (length < 128)
        {
            if (room < 1)
                return 0;
            out[0] = uint8_t(length);
            return 1;
        }
        if (room < 2)
            return 0;
        out[0] = uint8_t(0x80 | (length >> 8));
        out[1] = uint8_t(length);
        return 2;
    }
    // The bytes the field took, 0 when it is cut.
    inline size_t ReadLength(const uint8_t* data, size_t available, uint16_t& length)
    {
        if (available < 1)
            return 0;
        if ((data[0] & 0x80) == 0)
        {
            length = data[0];
            return 1;
        }
        if (available < 2)
            return 0;
        length = uint16_t(((data[0] & 0x7F) << 8) | data[1]);
        return 2;
    }
    inline size_t LengthFieldSize(uint16_t length)
    {
        return length < 128 ? 1 : 2;
    }

    // The reliable sequence number bit 7 − j of byte k stands for, with N bitmap bytes and base B.
    inline uint16_t AckBitSequence(uint16_t base, uint32_t bytes, uint32_t k, uint32_t j)
    {
        return uint16_t(base - 8 * bytes + 8 * k + j + 1);
    }

    // The channel header's size for a channel's flags (individually acknowledged: all-cost delivery,
    // or a reliable channel in a shared order group); a combined message on a fragmented channel
    // carries only its message number.
    size_t ChannelHeaderSize(uint8_t qosFlags, bool individuallyAcknowledged, bool combined);

    // Messages for the writer: lead byte, length, header and payload. Returns the bytes written.
    size_t WriteMessage(uint8_t* out, size_t room, uint8_t channelId, bool combined, const uint8_t* header,
        size_t headerLength, const uint8_t* payload, size_t payloadLength);
    // A reliable block around already framed messages.
    size_t WriteReliableBlock(uint8_t* out, size_t room, uint16_t sequence, const uint8_t* messages, size_t length);
    // The payload of a combined message from sub-messages.
    size_t WriteCombinedPayload(uint8_t* out, size_t room, const uint8_t* const* parts, const size_t* lengths,
        size_t count);
}

// One channel as the reader sees it.
struct OknetWireChannel
{
    uint8_t qosFlags = 0;
    bool individuallyAcknowledged = false;
};

// One message read from a user packet. Pointers are into the datagram.
struct OknetWireMessage
{
    uint8_t channelId = 0;
    bool combined = false;
    // Set when the message came from a reliable block, with its sequence number.
    bool inReliableBlock = false;
    uint16_t blockSequence = 0;
    const uint8_t* header = nullptr;
    size_t headerLength = 0;
    const uint8_t* payload = nullptr;
    size_t payloadLength = 0;
};

enum class OknetCursorResult
{
    Message,
    End,
    Malformed,
    NonExistingChannel,
};

// Reads the messages after a user packet header one by one.
class OknetMessageCursor
{
public:
    // Answers whether a reliable block's sequence number is new; null takes every number as new.
    typedef bool (*SequenceCheck)(uint16_t sequence, void* userData);

    OknetMessageCursor(const uint8_t* data, size_t length, const OknetWireChannel* channels, size_t channelCount,
        SequenceCheck isNew = nullptr, void* userData = nullptr);

    OknetCursorResult Next(OknetWireMessage& message);
    // The messages a cursor hands out before it ends or stops at a malformed one; logs nothing (the read
    // that follows reports what is wrong).
    static size_t CountMessages(const uint8_t* data, size_t length, const OknetWireChannel* channels,
        size_t channelCount);
    // Set when a reliable block was seen (also a repeat): an acknowledgement is owed.
    bool IsAckOwed() const { return m_AckOwed; }
    // The channel id of a non-existing-channel result.
    uint8_t GetBadLead() const { return m_BadLead; }

private:
    OknetCursorResult Malformed(bool spaceBeforeLineEnd);

    const uint8_t* m_Data;
    size_t m_Length;
    size_t m_Offset;
    // End of the reliable block being read, 0 outside one.
    size_t m_BlockEnd;
    uint16_t m_BlockSequence;
    const OknetWireChannel* m_Channels;
    size_t m_ChannelCount;
    SequenceCheck m_IsNew;
    void* m_UserData;
    bool m_AckOwed;
    bool m_Quiet;
    uint8_t m_BadLead;
};

// Splits a combined message's payload into its sub-messages; false when the payload is malformed.
typedef void (*OknetSubMessageVisitor)(const uint8_t* bytes, size_t length, void* userData);
bool OknetSplitCombined(const uint8_t* payload, size_t length, OknetSubMessageVisitor visit, void* userData);
