/*
 * Turns the transport's packets into bytes and back, and walks the messages inside a received
 * packet. System packets run a shared field list through a writer or a reader, after the type and
 * length have been settled. Writers return the number of bytes used, or 0 when the packet does not
 * fit; readers return false on a wrong start or length. User packets have their own header,
 * followed by messages and reliable blocks, which OknetMessageCursor takes one at a time, keeping
 * its place between calls. Payloads are not copied on reading: the pointers lead into the caller's
 * buffer, which must stay alive.
 */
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

    // The length is tested first, so a datagram shorter than three bytes is refused before its
    // bytes are looked at.
    bool OknetWireIsSystem(const uint8_t* data, size_t length, uint8_t type)
    {
        return length >= 3 && data[0] == 0 && data[1] == 0 && data[2] == type;
    }

    // A packet kind's fields are listed once, as calls on one of these two at the fields' offsets: one
    // writes the fields, the other reads them back. Fixed bytes are written and not read.
    struct OknetWireOut
    {
        // The methods do not check bounds, so the caller must have tested the room for the whole
        // packet before it runs a field list.
        uint8_t* out;

        void U8(size_t at, uint8_t v) { out[at] = v; }
        void U16BE(size_t at, uint16_t v) { WriteU16BE(out + at, v); }
        void U16LE(size_t at, uint16_t v) { WriteU16LE(out + at, v); }
        void U32BE(size_t at, uint32_t v) { WriteU32BE(out + at, v); }
        void U32LE(size_t at, uint32_t v) { WriteU32LE(out + at, v); }
        void U64LE(size_t at, uint64_t v) { WriteU64LE(out + at, v); }
        void Fixed(size_t at, const uint8_t* bytes, size_t count) { std::memcpy(out + at, bytes, count); }
        void Zeros(size_t at, size_t count) { std::memset(out + at, 0, count); }
    };

    struct OknetWireIn
    {
        const uint8_t* data;

        void U8(size_t at, uint8_t& v) { v = data[at]; }
        void U16BE(size_t at, uint16_t& v) { v = ReadU16BE(data + at); }
        void U16LE(size_t at, uint16_t& v) { v = ReadU16LE(data + at); }
        void U32BE(size_t at, uint32_t& v) { v = ReadU32BE(data + at); }
        void U32LE(size_t at, uint32_t& v) { v = ReadU32LE(data + at); }
        void U64LE(size_t at, uint64_t& v) { v = ReadU64LE(data + at); }
        // Reading skips fixed bytes without comparing them, so a packet with other values in those
        // places is still accepted.
        void Fixed(size_t, const uint8_t*, size_t) {}
        void Zeros(size_t, size_t) {}
    };

    // The connection's ids that connect, disconnect and ping packets carry after the packet id.
    constexpr auto kConnectionIdFields = [](auto& io, auto& p) {
        // The three ids fill bytes 5 to 10 in each packet that uses this list. The parameters are
        // deduced because p is const when writing and not when reading.
        io.U16BE(5, p.sessionId);
        io.U16BE(7, p.localId);
        io.U16BE(9, p.remoteId);
    };

    constexpr auto kConnectFields = [](auto& io, auto& p, bool relay) {
        io.U16BE(3, p.packetId);
        kConnectionIdFields(io, p);
        io.U32LE(11, p.version);
        io.U32LE(15, p.checksum);
        if (relay)
        {
            io.U16BE(19, p.relayDestinationId);
            io.U16BE(21, p.relaySourceId);
            io.U64LE(23, p.networkId);
        }
    };

    constexpr auto kDisconnectFields = [](auto& io, auto& p) {
        // There is no packet id here; two zero bytes take its place, so that the ids keep their
        // common offsets.
        io.Zeros(3, 2);
        kConnectionIdFields(io, p);
        io.U32BE(11, p.version);
        io.U8(15, p.reason);
    };

    constexpr auto kPingFields = [](auto& io, auto& p) {
        io.U16BE(3, p.packetId);
        kConnectionIdFields(io, p);
        io.U32BE(11, p.sendTime);
        io.U32BE(15, p.echo);
        io.U32BE(19, p.holdTime);
        io.U8(23, p.overflowDropRate);
        io.U8(24, p.networkDropRate);
        io.U16LE(25, p.echoedSessionId);
    };

    constexpr uint8_t kRelayConnectRequestFixed[4] = {0x00, 0x01, 0x01, 0x00};

    constexpr auto kRelayConnectRequestFields = [](auto& io, auto& p) {
        io.Fixed(3, kRelayConnectRequestFixed, sizeof(kRelayConnectRequestFixed));
        io.U64LE(7, p.networkId);
        io.U64LE(15, p.sourceId);
        io.U16BE(23, p.nodeId);
        io.U16BE(25, p.localId);
    };

    constexpr auto kRelayConnectReplyFields = [](auto& io, auto& p) {
        io.U8(3, p.error);
        io.U16BE(4, p.connectionId);
        io.U16BE(6, p.first);
        io.U16BE(8, p.second);
    };

    constexpr auto kNodeIdFields = [](auto& io, auto& nodeId) { io.U16BE(3, nodeId); };

    constexpr auto kNetworkIdFields = [](auto& io, auto& networkId) { io.U64LE(3, networkId); };

    constexpr auto kBroadcastFields = [](auto& io, auto& p) {
        io.U16BE(3, p.port);
        io.U32BE(5, p.key);
        io.Zeros(9, 32);
        io.U32BE(41, p.version);
        io.U32BE(45, p.subversion);
    };

    // The bitmap is not part of the list, since its length depends on acksType; the two functions
    // that use this list handle it themselves.
    constexpr auto kUserHeaderFields = [](auto& io, auto& h, uint8_t acksType) {
        io.U16BE(0, h.connectionId);
        io.U16BE(2, h.packetId);
        io.U16BE(4, h.sessionId);
        if (acksType != 0)
            io.U16BE(6, h.ackBase);
    };

    // How a reader takes the datagram's length against the kind's length.
    enum class OknetWireLength
    {
        Exact,
        AtLeast,
    };

    // A system packet kind: its type, its length (of the fixed part) and its fields.
    template<typename Fields>
    struct OknetSystemKind
    {
        uint8_t type;
        size_t length;
        OknetWireLength check;
        Fields fields;
    };

    // Lets the constants below leave out the template argument. The type of a lambda has no name
    // to write there, and C++17 does not deduce it for a plain aggregate without such a guide.
    template<typename Fields>
    OknetSystemKind(uint8_t, size_t, OknetWireLength, Fields) -> OknetSystemKind<Fields>;

    constexpr OknetSystemKind kDisconnect{kOknetDisconnect, kOknetDisconnectLength, OknetWireLength::AtLeast,
        kDisconnectFields};
    constexpr OknetSystemKind kPing{kOknetPing, kOknetPingLength, OknetWireLength::Exact, kPingFields};
    constexpr OknetSystemKind kRelayConnectRequest{kOknetRelayConnect, kOknetRelayConnectRequestLength,
        OknetWireLength::Exact, kRelayConnectRequestFields};
    // Request and reply carry the same type byte, so the exact length is what tells them apart:
    // the reply's fields end at byte 9, the request's at byte 26. The relay disconnect pair below
    // works the same way.
    constexpr OknetSystemKind kRelayConnectReply{kOknetRelayConnect, kOknetRelayConnectReplyLength,
        OknetWireLength::Exact, kRelayConnectReplyFields};
    constexpr OknetSystemKind kRelayDisconnectRequest{kOknetRelayDisconnect, kOknetRelayDisconnectRequestLength,
        OknetWireLength::Exact, kNodeIdFields};
    constexpr OknetSystemKind kRelayDisconnectNotice{kOknetRelayDisconnect, kOknetRelayDisconnectNoticeLength,
        OknetWireLength::Exact, kNetworkIdFields};
    constexpr OknetSystemKind kRelayPing{kOknetRelayPing, kOknetRelayPingLength, OknetWireLength::Exact, kNodeIdFields};
    // The payload follows the header.
    constexpr OknetSystemKind kBroadcast{kOknetBroadcastDiscovery, kOknetBroadcastHeaderLength,
        OknetWireLength::AtLeast, kBroadcastFields};

    // Writes the start and the fields of one kind. The extra bytes are counted in the room test
    // and in the result but not written, so a caller that passes extra must fill them in itself.
    template<typename Kind, typename Packet>
    size_t WriteSystemPacket(uint8_t* out, size_t room, const Kind& kind, const Packet& p, size_t extra = 0)
    {
        if (room < kind.length + extra)
            return 0;
        OknetWireSystemStart(out, kind.type);
        OknetWireOut io{out};
        kind.fields(io, p);
        return kind.length + extra;
    }

    // Leaves p untouched when it returns false, since the type and length are tested before a
    // field is read.
    template<typename Kind, typename Packet>
    bool ReadSystemPacket(const uint8_t* data, size_t length, const Kind& kind, Packet& p)
    {
        if (!OknetWireIsSystem(data, length, kind.type) ||
            (kind.check == OknetWireLength::Exact ? length != kind.length : length < kind.length))
            return false;
        OknetWireIn io{data};
        kind.fields(io, p);
        return true;
    }
}

// Picks between two lengths by p.type, which is why connect packets do not go through
// WriteSystemPacket. A type other than the relay one is written as a plain connect.
size_t OknetWire::WriteConnect(uint8_t* out, size_t room, const OknetConnectPacket& p)
{
    const bool relay = p.type == kOknetConnectViaRelay;
    const size_t length = relay ? kOknetConnectViaRelayLength : kOknetConnectLength;
    if (room < length)
        return 0;
    OknetWireSystemStart(out, relay ? kOknetConnectViaRelay : kOknetConnect);
    OknetWireOut io{out};
    kConnectFields(io, p, relay);
    return length;
}

bool OknetWire::ReadConnect(const uint8_t* data, size_t length, OknetConnectPacket& p)
{
    if (length < 3 || data[0] != 0 || data[1] != 0 || (data[2] != kOknetConnect && data[2] != kOknetConnectViaRelay))
        return false;
    const bool relay = data[2] == kOknetConnectViaRelay;
    // The length is a minimum, so trailing bytes are tolerated. For a plain connect the relay
    // fields of p keep whatever the caller had in them.
    if (length < (relay ? kOknetConnectViaRelayLength : kOknetConnectLength))
        return false;
    p.type = data[2];
    OknetWireIn io{data};
    kConnectFields(io, p, relay);
    return true;
}

size_t OknetWire::WriteDisconnect(uint8_t* out, size_t room, const OknetDisconnectPacket& p)
{
    return WriteSystemPacket(out, room, kDisconnect, p);
}

bool OknetWire::ReadDisconnect(const uint8_t* data, size_t length, OknetDisconnectPacket& p)
{
    return ReadSystemPacket(data, length, kDisconnect, p);
}

size_t OknetWire::WritePing(uint8_t* out, size_t room, const OknetPingPacket& p)
{
    return WriteSystemPacket(out, room, kPing, p);
}

bool OknetWire::ReadPing(const uint8_t* data, size_t length, OknetPingPacket& p)
{
    return ReadSystemPacket(data, length, kPing, p);
}

size_t OknetWire::WriteRelayConnectRequest(uint8_t* out, size_t room, const OknetRelayConnectRequest& p)
{
    return WriteSystemPacket(out, room, kRelayConnectRequest, p);
}

bool OknetWire::ReadRelayConnectRequest(const uint8_t* data, size_t length, OknetRelayConnectRequest& p)
{
    return ReadSystemPacket(data, length, kRelayConnectRequest, p);
}

size_t OknetWire::WriteRelayConnectReply(uint8_t* out, size_t room, const OknetRelayConnectReply& p)
{
    return WriteSystemPacket(out, room, kRelayConnectReply, p);
}

bool OknetWire::ReadRelayConnectReply(const uint8_t* data, size_t length, OknetRelayConnectReply& p)
{
    return ReadSystemPacket(data, length, kRelayConnectReply, p);
}

size_t OknetWire::WriteRelayDisconnectRequest(uint8_t* out, size_t room, uint16_t nodeId)
{
    return WriteSystemPacket(out, room, kRelayDisconnectRequest, nodeId);
}

bool OknetWire::ReadRelayDisconnectRequest(const uint8_t* data, size_t length, uint16_t& nodeId)
{
    return ReadSystemPacket(data, length, kRelayDisconnectRequest, nodeId);
}

size_t OknetWire::WriteRelayDisconnectNotice(uint8_t* out, size_t room, uint64_t networkId)
{
    return WriteSystemPacket(out, room, kRelayDisconnectNotice, networkId);
}

bool OknetWire::ReadRelayDisconnectNotice(const uint8_t* data, size_t length, uint64_t& networkId)
{
    return ReadSystemPacket(data, length, kRelayDisconnectNotice, networkId);
}

size_t OknetWire::WriteRelayPing(uint8_t* out, size_t room, uint16_t nodeId)
{
    return WriteSystemPacket(out, room, kRelayPing, nodeId);
}

bool OknetWire::ReadRelayPing(const uint8_t* data, size_t length, uint16_t& nodeId)
{
    return ReadSystemPacket(data, length, kRelayPing, nodeId);
}

size_t OknetWire::WriteBroadcast(uint8_t* out, size_t room, const OknetBroadcastPacket& p)
{
    const size_t length = WriteSystemPacket(out, room, kBroadcast, p, p.payloadLength);
    // A length of 0 means that the packet did not fit and nothing was written, so the payload must
    // not be copied either.
    if (length != 0 && p.payloadLength != 0)
        std::memcpy(out + kOknetBroadcastHeaderLength, p.payload, p.payloadLength);
    return length;
}

bool OknetWire::ReadBroadcast(const uint8_t* data, size_t length, OknetBroadcastPacket& p)
{
    if (!ReadSystemPacket(data, length, kBroadcast, p))
        return false;
    p.payload = data + kOknetBroadcastHeaderLength;
    // Cannot wrap below zero, as the read above accepts only datagrams that hold the whole header.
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

// Without acknowledgements the header is three 16-bit fields. Otherwise the ack base adds 2 bytes
// and the bitmap 4 per unit of acksType: 12 bytes in all for 1, 24 for 4.
size_t OknetWire::UserHeaderSize(uint8_t acksType)
{
    return acksType == 0 ? 6 : 8 + 4 * size_t(acksType);
}

size_t OknetWire::WriteUserHeader(uint8_t* out, size_t room, const OknetUserHeader& h, uint8_t acksType)
{
    const size_t size = UserHeaderSize(acksType);
    if (room < size)
        return 0;
    OknetWireOut io{out};
    kUserHeaderFields(io, h, acksType);
    // The bitmap's size on the wire follows acksType alone. Places beyond the end of h.ackBitmap
    // are filled with zeros, so no byte of the header is left unset.
    const size_t bitmap = 4 * size_t(acksType);
    for (size_t k = 0; k < bitmap; ++k)
        out[8 + k] = k < sizeof(h.ackBitmap) ? h.ackBitmap[k] : 0;
    return size;
}

bool OknetWire::ReadUserHeader(const uint8_t* data, size_t length, uint8_t acksType, OknetUserHeader& h)
{
    if (length < UserHeaderSize(acksType))
        return false;
    OknetWireIn io{data};
    kUserHeaderFields(io, h, acksType);
    const size_t bitmap = 4 * size_t(acksType);
    // Stops at the end of h.ackBitmap, however large acksType is; entries past the received bitmap
    // keep their old values.
    for (size_t k = 0; k < bitmap && k < sizeof(h.ackBitmap); ++k)
        h.ackBitmap[k] = data[8 + k];
    return true;
}

// Accepts the version in either byte order, because the packet kinds differ: connect carries it
// little-endian, disconnect and broadcast big-endian. A version of 0x01020304 would also pass as
// 0x04030201.
bool OknetWire::IsAcceptedVersion(uint32_t version)
{
    return version == kOknetProtocolVersion || version == ByteSwap32(kOknetProtocolVersion);
}

bool OknetWire::IsAcceptedChecksum(uint32_t received, uint32_t own)
{
    return received == own || received == ByteSwap32(own);
}

// The order of the tests matters: a fragmented channel gets 1 or 3 bytes even when it is also
// individually acknowledged. Only fragmented channels look at combined. Writer and cursor must
// agree on this size, or payloads would start at the wrong byte.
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
    // Has to come before the casts to 16 bits below, which would cut a larger body to a wrong
    // length. A 1-byte header with a 10-byte payload makes a body of 11.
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
    // The sequence number counts as part of the block, so 10 bytes of messages give a body of 12.
    // The cursor relies on this and refuses a block length below 2.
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

// Writes each part behind its own length field, the form that OknetSplitCombined takes apart. The
// result is 0 both for no parts and for parts that do not fit; in the second case some of them may
// already have been written to out.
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

// Stores the pointers only, so the packet and the channel table must outlive the cursor. A null
// isNew makes every reliable block count as new.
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

// Walks the packet with a cursor of its own that prints nothing. Without a sequence check repeated
// blocks are counted too, and a malformed message ends the count at those before it.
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

// Returns the next message, entering and leaving reliable blocks on the way, so a caller sees one
// flat row of messages. After an error the position stays at the offending item, and a further
// call gives the same result again. Callers should therefore stop at any result other than
// Message.
OknetCursorResult OknetMessageCursor::Next(OknetWireMessage& message)
{
    for (;;)
    {
        // Zero means outside a block. It cannot be a real block end, as a block has at least its
        // lead byte in front.
        if (m_BlockEnd != 0 && m_Offset >= m_BlockEnd)
            m_BlockEnd = 0;
        // Inside a block its end is the limit, so a message there cannot run on into the bytes
        // after the block.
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
            // The block must hold its sequence number and fit in what is left: with 10 bytes left
            // and a one-byte length field, at most 8. Comparing against the remainder keeps the
            // sum from being formed before it is known to fit.
            if (field == 0 || blockLength < 2 || blockLength > left - 1 - field)
                return Malformed(true);
            const size_t start = m_Offset + 1 + field;
            const uint16_t sequence = ReadU16BE(m_Data + start);
            // Set before the sequence check, so a block that arrives a second time still leaves an
            // acknowledgement owed, although its messages are skipped.
            m_AckOwed = true;
            if (m_IsNew == nullptr || m_IsNew(sequence, m_UserData))
            {
                m_BlockEnd = start + blockLength;
                m_BlockSequence = sequence;
                // Only the sequence number is stepped over, and the next turn of the loop reads
                // the first message. A block of exactly 2 bytes is empty and is left again at
                // once.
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
        // Keeps the payload length below from wrapping: a fragmented message that is not combined
        // needs 3 header bytes, so a length of 2 is malformed.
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

// Hands the parts of a combined payload to visit in order. Parts before a bad length have already
// been visited when it returns false, so a caller that needs all or nothing can run it first with
// a null visit. An empty payload gives true without a visit.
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
        // The length field takes at least one byte, so the loop moves forward even over an empty
        // part.
        at += field + part;
    }
    return true;
}
