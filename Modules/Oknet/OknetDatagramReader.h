// The checks a host runs on every received datagram, in the receive path's order, with the log line of
// each rejection: the steps the host's dispatch runs on its connections, and the reader that runs them
// all on a datagram against a stand-alone record of the host (tests, the fuzz target, and the host's
// count of what it rejects before a connection is involved).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Modules/Oknet/OknetAckWindow.h"
#include "Modules/Oknet/OknetWireFormat.h"

enum class OknetDatagramResult
{
    UserPacket,
    SystemPacket,
    TooShort,
    Oversized,
    WrongConnection,
    NotAccepting,
    WrongSession,
    Duplicate,
    LostTooMany,
    Malformed,
    NonExistingChannel,
    UnknownSystemType,
    VersionMismatch,
    ChannelConfigMismatch,
    WrongCredentials,
    Ignored,
    Count,
};

// The checks of a user packet on a connection that takes data, in the receive path's order: its session,
// the packet history, its length and header. The first packet of a connection still accepting skips the
// history: it completes the connection, and the caller starts the history at its id. Logs each rejection.
// WrongSession and Duplicate change nothing; LostTooMany and Malformed close the connection (Malformed
// after a completion).
struct OknetUserPacketCheck
{
    OknetDatagramResult result = OknetDatagramResult::UserPacket;
    uint16_t packetId = 0;
    // Packets lost before this one, by the history.
    int32_t lost = 0;
    // The messages follow the header.
    size_t headerSize = 0;
};
OknetUserPacketCheck OknetCheckUserPacket(const uint8_t* data, size_t length, uint16_t sessionId, bool accepting,
    OknetPacketHistory& history, size_t maxPacketSize, uint8_t acksType);

// The session check of a system packet: a session stored for the peer (not 0) must match the packet's.
bool OknetCheckSystemSession(const uint8_t* data, uint16_t sessionId);

// The packet history's check of a ping's id: Duplicate, LostTooMany (the connection closes) or
// SystemPacket with the packets lost before it.
OknetDatagramResult OknetCheckPingHistory(OknetPacketHistory& history, uint16_t packetId, uint16_t connectionId,
    int32_t& lost);

// A connect request's protocol version, then its channel checksum against the receiver's.
OknetDatagramResult OknetCheckConnect(const OknetConnectPacket& connect, uint32_t ownChecksum);

// What the datagram reader knows of one connection of the host.
struct OknetReaderConnection
{
    // 8, 12 and 20 accept data; 20 is still accepting and completes with its first user packet.
    uint8_t state = 0;
    uint16_t sessionId = 0;
    OknetPacketHistory history;
};

// What the reader knows of the receiving host.
struct OknetReaderContext
{
    uint16_t maxPacketSize = 2000;
    // Connection ids run from 1 to slotCount − 1.
    uint16_t slotCount = 1;
    uint8_t acksType = 0;
    const OknetWireChannel* channels = nullptr;
    size_t channelCount = 0;
    uint32_t ownChecksum = 0;
    // Indexed by connection id; null when the host has no connection records.
    OknetReaderConnection* connections = nullptr;
    // Broadcast credentials.
    uint32_t broadcastKey = 0;
    uint32_t broadcastVersion = 0;
    uint32_t broadcastSubversion = 0;
};

// Datagrams by what became of them, and the messages the accepted ones carried.
struct OknetDatagramCounters
{
    uint32_t results[size_t(OknetDatagramResult::Count)] = {};
    uint32_t messages = 0;

    uint32_t Of(OknetDatagramResult result) const { return results[size_t(result)]; }
    uint32_t Rejected() const;
    uint32_t Total() const;
};

// Called for every message of an accepted user packet (a combined message once per sub-message).
typedef void (*OknetMessageVisitor)(const OknetWireMessage& message, void* userData);

// Checks one received datagram against the host and its connections, logs why it is rejected, counts
// it and hands on its messages. The packet history of a connection is updated as the receive path
// does; messages read before a malformed one are still handed on.
OknetDatagramResult OknetReadDatagram(const uint8_t* data, size_t length, OknetReaderContext& context,
    OknetDatagramCounters& counters, OknetMessageVisitor visit = nullptr, void* userData = nullptr);
