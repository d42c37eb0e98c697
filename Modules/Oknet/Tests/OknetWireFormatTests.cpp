/*
 * Checks the packet byte layout and the code that reads datagrams from it, with no socket
 * involved. Packets are built in local buffers with OknetWire writers, or spelled out as bytes,
 * and then go to the matching readers, to OknetMessageCursor, or to OknetReadDatagram with a host
 * context. That last call changes what it is given: it records packet ids in the connection's
 * history, closes connections and counts results, so the order of calls on one host matters.
 * LogCapture holds the printed text, and several tests compare it exactly, down to spaces and line
 * ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Oknet/OknetConfiguration.h"
#include "Modules/Oknet/OknetDatagramReader.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Modules/Oknet/OknetWireFormat.h"
#include "Testing/LogCapture.h"

namespace
{
    // Copies raw bytes into a vector, so that one EXPECT_EQ checks both length and content and
    // prints the bytes when they differ.
    std::vector<uint8_t> OknetWireBytes(const uint8_t* data, size_t length)
    {
        return std::vector<uint8_t>(data, data + length);
    }

    // What the reader handed over, in order: entry i of both vectors comes from the same message.
    struct OknetWireEvents
    {
        std::vector<std::string> payloads;
        std::vector<int> channels;
    };

    // Message callback for OknetReadDatagram. The userData passed with it must point to an
    // OknetWireEvents, because the cast is unchecked. The payload is copied by its explicit
    // length, so zero bytes inside it are kept and the events don't depend on the packet buffer,
    // which the tests overwrite.
    void OknetWireCollect(const OknetWireMessage& message, void* userData)
    {
        OknetWireEvents& events = *static_cast<OknetWireEvents*>(userData);
        events.payloads.emplace_back(reinterpret_cast<const char*>(message.payload), message.payloadLength);
        events.channels.push_back(message.channelId);
    }

    // A host of three slots whose connection 1 is connected with session 0x0102 and history at 10.
    struct OknetWireHost
    {
        // The index in this table is the channel id used in packets, so ids 0 to 2 exist. The
        // cursor test has the same table: there channel 1 is written without a sequence and
        // channel 2 with one sequence byte.
        OknetWireChannel channels[3] = {{0x00, false}, {0x01, false}, {0x08, false}};
        OknetReaderConnection connections[3];
        // Refers to the channels and connections arrays of this same object, which is how a test
        // sees through connections[1].state that the reader closed the connection. A copied host
        // would still refer to the arrays of the one it was copied from, so each test builds its
        // own.
        OknetReaderContext context;

        OknetWireHost()
        {
            // State 8 is one in which user packets are accepted; the reader sets it to 0 when it
            // closes the connection. Connection 2 keeps its default state and so serves as the one
            // that exists but isn't accepting.
            connections[1].state = 8;
            connections[1].sessionId = 0x0102;
            // Starting at 10 counts 10 itself as already received, so 11 is the first packet id
            // that is new to this host.
            connections[1].history.Start(10);
            context.maxPacketSize = 1000;
            context.slotCount = 3;
            context.channels = channels;
            context.channelCount = 3;
            context.connections = connections;
            context.ownChecksum = 0xAABBCCDD;
        }
    };

    // Writes only the 6-byte header without acknowledgements for connection 1 and returns its
    // size; the caller appends messages at that offset. The default session is the one
    // OknetWireHost expects, so a plain call gives a header that passes.
    size_t OknetWireUserPacket(uint8_t* out, size_t room, uint16_t packetId, uint16_t session = 0x0102)
    {
        OknetUserHeader header;
        header.connectionId = 1;
        header.packetId = packetId;
        header.sessionId = session;
        return OknetWire::WriteUserHeader(out, room, header, 0);
    }
}

// Golden bytes written by hand from the field tables.
TEST(OknetWireFormatTests, SystemPacketsHaveTheirFieldsAtTheirOffsets)
{
    // The first 11 bytes are a zero connection id, the type byte, then packet id, session id,
    // local id and remote id, each with its high byte first. The version and the checksum follow
    // with their low byte first: 0xA1B2C3D4 ends the packet as D4 C3 B2 A1.
    uint8_t out[64];
    OknetConnectPacket connect;
    connect.packetId = 0x1122;
    connect.sessionId = 0x3344;
    connect.localId = 5;
    connect.remoteId = 0;
    connect.checksum = 0xA1B2C3D4;
    ASSERT_EQ(19u, OknetWire::WriteConnect(out, sizeof(out), connect));
    const std::vector<uint8_t> connectBytes = {0, 0, 1, 0x11, 0x22, 0x33, 0x44, 0, 5, 0, 0, 0x01, 0x00, 0x03, 0x00,
        0xD4, 0xC3, 0xB2, 0xA1};
    EXPECT_EQ(connectBytes, OknetWireBytes(out, 19));

    // Here the version has its high byte first, 00 03 00 01, while the connect packet stores the
    // same value as 01 00 03 00. The one-byte reason follows at offset 15, which makes 16 bytes.
    OknetDisconnectPacket disconnect;
    disconnect.sessionId = 0x0A0B;
    disconnect.localId = 2;
    disconnect.remoteId = 3;
    disconnect.reason = 10;
    ASSERT_EQ(16u, OknetWire::WriteDisconnect(out, sizeof(out), disconnect));
    const std::vector<uint8_t> disconnectBytes = {0, 0, 3, 0, 0, 0x0A, 0x0B, 0, 2, 0, 3, 0x00, 0x03, 0x00, 0x01, 10};
    EXPECT_EQ(disconnectBytes, OknetWireBytes(out, 16));

    // Byte order is mixed within a ping: sendTime at offsets 11 to 14 has its high byte first,
    // whereas echoedSessionId at 25 and 26 has its low byte first, so 0xBEEF reads EF BE.
    OknetPingPacket ping;
    ping.packetId = 7;
    ping.sessionId = 0x1234;
    ping.sendTime = 0x01020304;
    ping.echoedSessionId = 0xBEEF;
    ping.networkDropRate = 9;
    ASSERT_EQ(27u, OknetWire::WritePing(out, sizeof(out), ping));
    EXPECT_EQ(0x01, out[11]);
    EXPECT_EQ(0x04, out[14]);
    EXPECT_EQ(9, out[24]);
    EXPECT_EQ(0xEF, out[25]);
    EXPECT_EQ(0xBE, out[26]);

    // The network id starts at offset 7 with its low byte first, hence 01 02 there, while nodeId
    // at offset 23 starts with its high byte 05. The shorter relay packets that follow write their
    // ids high byte first.
    OknetRelayConnectRequest request;
    request.networkId = 0x0807060504030201ull;
    request.nodeId = 0x0506;
    ASSERT_EQ(27u, OknetWire::WriteRelayConnectRequest(out, sizeof(out), request));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 5, 0x00, 0x01, 0x01, 0x00, 0x01, 0x02}), OknetWireBytes(out, 9));
    EXPECT_EQ(0x05, out[23]);
    EXPECT_EQ(5u, OknetWire::WriteRelayDisconnectRequest(out, sizeof(out), 0x0102));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 6, 1, 2}), OknetWireBytes(out, 5));
    EXPECT_EQ(5u, OknetWire::WriteRelayPing(out, sizeof(out), 0x0304));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 7, 3, 4}), OknetWireBytes(out, 5));
    EXPECT_EQ(4u, OknetWire::WriteRelayPrefix(out, sizeof(out), 0x0102, 0x0304));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), OknetWireBytes(out, 4));
    // With room for 18 bytes the 19-byte packet doesn't fit, and the writer reports this by
    // returning 0.
    EXPECT_EQ(0u, OknetWire::WriteConnect(out, 18, connect));
}

// Every datagram type reads back what was written.
TEST(OknetWireFormatTests, EveryDatagramTypeRoundTrips)
{
    uint8_t out[128];
    OknetConnectPacket connect;
    // This type adds the two relay ids and the 8-byte network id after the checksum, so the packet
    // grows from 19 to 31 bytes.
    connect.type = kOknetConnectViaRelay;
    connect.packetId = 65535;
    connect.sessionId = 1;
    connect.localId = 2;
    connect.remoteId = 3;
    connect.checksum = 0x01020304;
    connect.relayDestinationId = 4;
    connect.relaySourceId = 5;
    connect.networkId = 0xF00DFACE12345678ull;
    OknetConnectPacket connectBack;
    // The write runs as an argument of the read, so the length it returns is the length that gets
    // parsed. A failed write would pass 0 and make the assertion fail. The other round trips below
    // work the same way.
    ASSERT_TRUE(OknetWire::ReadConnect(out, OknetWire::WriteConnect(out, sizeof(out), connect), connectBack));
    EXPECT_EQ(31u, OknetWire::WriteConnect(out, sizeof(out), connect));
    EXPECT_EQ(connect.networkId, connectBack.networkId);
    EXPECT_EQ(5, connectBack.relaySourceId);
    EXPECT_EQ(0x01020304u, connectBack.checksum);
    EXPECT_EQ(65535, connectBack.packetId);

    // Version 0 comes back unchanged: ReadDisconnect parses the field and does not compare it with
    // a known version.
    OknetDisconnectPacket disconnect;
    disconnect.reason = 4;
    disconnect.version = 0;
    OknetDisconnectPacket disconnectBack;
    ASSERT_TRUE(
        OknetWire::ReadDisconnect(out, OknetWire::WriteDisconnect(out, sizeof(out), disconnect), disconnectBack));
    EXPECT_EQ(4, disconnectBack.reason);
    EXPECT_EQ(0u, disconnectBack.version);

    OknetPingPacket ping;
    ping.echo = 0xFFFFFFFF;
    ping.holdTime = 12;
    ping.overflowDropRate = 100;
    ping.echoedSessionId = 0x1234;
    OknetPingPacket pingBack;
    ASSERT_TRUE(OknetWire::ReadPing(out, OknetWire::WritePing(out, sizeof(out), ping), pingBack));
    EXPECT_EQ(ping.echo, pingBack.echo);
    EXPECT_EQ(12u, pingBack.holdTime);
    EXPECT_EQ(100, pingBack.overflowDropRate);
    EXPECT_EQ(0x1234, pingBack.echoedSessionId);

    OknetRelayConnectRequest request{11, 22, 33, 44};
    OknetRelayConnectRequest requestBack;
    ASSERT_TRUE(OknetWire::ReadRelayConnectRequest(out, OknetWire::WriteRelayConnectRequest(out, sizeof(out), request),
        requestBack));
    EXPECT_EQ(22u, requestBack.sourceId);
    EXPECT_EQ(44, requestBack.localId);

    OknetRelayConnectReply reply{3, 7, 8, 9};
    OknetRelayConnectReply replyBack;
    ASSERT_TRUE(
        OknetWire::ReadRelayConnectReply(out, OknetWire::WriteRelayConnectReply(out, sizeof(out), reply), replyBack));
    EXPECT_EQ(3, replyBack.error);
    EXPECT_EQ(9, replyBack.second);

    uint16_t node = 0;
    uint64_t network = 0;
    ASSERT_TRUE(OknetWire::ReadRelayDisconnectRequest(out, OknetWire::WriteRelayDisconnectRequest(out, 128, 77), node));
    EXPECT_EQ(77, node);
    ASSERT_TRUE(OknetWire::ReadRelayDisconnectNotice(out, OknetWire::WriteRelayDisconnectNotice(out, 128, 1ull << 40),
        network));
    EXPECT_EQ(1ull << 40, network);
    ASSERT_TRUE(OknetWire::ReadRelayPing(out, OknetWire::WriteRelayPing(out, 128, 78), node));
    EXPECT_EQ(78, node);

    const uint8_t payload[] = {1, 2, 3};
    OknetBroadcastPacket broadcast{4000, 1, 2, 3, payload, 3};
    OknetBroadcastPacket broadcastBack;
    // The 3 payload bytes follow 49 bytes of fixed fields, giving 52.
    const size_t broadcastLength = OknetWire::WriteBroadcast(out, sizeof(out), broadcast);
    EXPECT_EQ(52u, broadcastLength);
    ASSERT_TRUE(OknetWire::ReadBroadcast(out, broadcastLength, broadcastBack));
    EXPECT_EQ(4000, broadcastBack.port);
    EXPECT_EQ(3u, broadcastBack.subversion);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), OknetWireBytes(broadcastBack.payload, broadcastBack.payloadLength));

    // acks is the number of 4-byte bitmap words. With none, the header is 6 bytes and ackBase is
    // left out too; otherwise 2 bytes of base come before the bitmap, giving 12, 16, 20 and 24
    // bytes.
    for (uint8_t acks = 0; acks <= 4; ++acks)
    {
        OknetUserHeader header;
        header.connectionId = 9;
        header.packetId = 10;
        header.sessionId = 11;
        header.ackBase = 12;
        for (uint8_t k = 0; k < 16; ++k)
            header.ackBitmap[k] = uint8_t(k + 1);
        const size_t size = OknetWire::WriteUserHeader(out, sizeof(out), header, acks);
        EXPECT_EQ(acks ? 8u + 4u * acks : 6u, size);
        OknetUserHeader back;
        ASSERT_TRUE(OknetWire::ReadUserHeader(out, size, acks, back));
        EXPECT_EQ(11, back.sessionId);
        EXPECT_EQ(acks ? 12 : 0, back.ackBase);
        // Byte k was filled with k + 1, so the last bitmap byte in use must equal 4 x acks: with
        // acks = 2, byte 7 holds 8. With acks = 0 the index becomes 0 and the product 0, so the
        // check passes without testing the bitmap.
        EXPECT_EQ(acks ? 4 * acks : 0, back.ackBitmap[4 * acks - (acks ? 1 : 0)] * (acks ? 1 : 0));
    }
}

// The top bit of the first byte marks a two-byte length, whose other 15 bits hold the value, high
// part first: 128 becomes 80 80. So 127 is the largest one-byte length, 32767 the largest of all,
// and 32768 is refused with 0.
TEST(OknetWireFormatTests, LengthsTakeOneOrTwoBytes)
{
    uint8_t out[2];
    EXPECT_EQ(1u, OknetWire::WriteLength(out, 2, 127));
    EXPECT_EQ(127, out[0]);
    EXPECT_EQ(2u, OknetWire::WriteLength(out, 2, 128));
    EXPECT_EQ((std::vector<uint8_t>{0x80, 0x80}), OknetWireBytes(out, 2));
    EXPECT_EQ(2u, OknetWire::WriteLength(out, 2, 32767));
    uint16_t length = 0;
    EXPECT_EQ(2u, OknetWire::ReadLength(out, 2, length));
    EXPECT_EQ(32767, length);
    EXPECT_EQ(0u, OknetWire::WriteLength(out, 2, 32768));
    // Only the first byte of a two-byte length is offered, so nothing can be read and the result
    // is 0.
    EXPECT_EQ(0u, OknetWire::ReadLength(out, 1, length));
    // Bitmap byte 0 bit 7 is the oldest number covered, the last byte's bit 0 the base.
    EXPECT_EQ(uint16_t(100 - 32 + 1), OknetWire::AckBitSequence(100, 4, 0, 0));
    EXPECT_EQ(100, OknetWire::AckBitSequence(100, 4, 3, 7));
    // Sequence numbers wrap at 16 bits: the oldest of the 32 numbers ending at 30 is 30 - 31 = -1,
    // which is 65535.
    EXPECT_EQ(65535, OknetWire::AckBitSequence(30, 4, 0, 0));
}

// Plain, combined and block messages come out one by one; a repeated block is skipped whole and what
// follows it is still read; bad framing ends the packet.
TEST(OknetWireFormatTests, TheCursorReadsMessagesAndSkipsRepeatedBlocks)
{
    const OknetWireChannel channels[3] = {{0x00, false}, {0x01, false}, {0x08, false}};
    uint8_t packet[128];
    uint8_t inner[32];
    const uint8_t text[] = {'a', 'b', 'c'};
    // The packet is a reliable block with id 5 that wraps one message for channel 1, followed by a
    // message for channel 2 outside the block. Channel 2 carries the sequence byte 9 ahead of its
    // payload.
    const size_t innerLength = OknetWire::WriteMessage(inner, sizeof(inner), 1, false, nullptr, 0, text, 3);
    size_t at = OknetWire::WriteReliableBlock(packet, sizeof(packet), 5, inner, innerLength);
    const uint8_t sequence = 9;
    at += OknetWire::WriteMessage(packet + at, sizeof(packet) - at, 2, false, &sequence, 1, text, 2);

    // Reads the first length bytes of packet, collects the channel ids and returns the result that
    // ended the loop. The cursor asks its callback whether a block id is new; here the callback
    // ignores the id and returns blockIsNew through the user pointer. An acknowledgement is owed
    // in each of the three runs, the repeated block included.
    auto read = [&](size_t length, bool blockIsNew, std::vector<int>& channelsRead) {
        OknetMessageCursor cursor(
            packet, length, channels, 3, [](uint16_t, void* isNew) { return *static_cast<bool*>(isNew); }, &blockIsNew);
        OknetWireMessage message;
        OknetCursorResult result;
        while ((result = cursor.Next(message)) == OknetCursorResult::Message)
            channelsRead.push_back(message.channelId);
        EXPECT_TRUE(cursor.IsAckOwed());
        return result;
    };
    std::vector<int> fresh, repeated, cut;
    EXPECT_EQ(OknetCursorResult::End, read(at, true, fresh));
    EXPECT_EQ((std::vector<int>{1, 2}), fresh);
    EXPECT_EQ(OknetCursorResult::End, read(at, false, repeated));
    EXPECT_EQ((std::vector<int>{2}), repeated);

    LogCapture log;
    // A single 0 after the last message names channel 0 but has no length byte behind it, so the
    // cursor can't finish the message.
    packet[at] = 0;
    EXPECT_EQ(OknetCursorResult::Malformed, read(at + 1, true, cut));
    EXPECT_NE(std::string::npos,
        log.ConsoleText().find(
            "Warning: this packet is not well formed. Possible hack attack, connection will be "
            "closed.\n"));
    const uint8_t badLead[] = {7, 1, 0};
    OknetMessageCursor cursor(badLead, sizeof(badLead), channels, 3);
    OknetWireMessage message;
    EXPECT_EQ(OknetCursorResult::NonExistingChannel, cursor.Next(message));
    EXPECT_NE(std::string::npos, log.ConsoleText().find("non-existing channel {7}"));
    // The length says 5 but only 2 payload bytes are left, so the message would run past the end
    // of the buffer.
    const uint8_t tooLong[] = {0, 5, 1, 2};
    OknetMessageCursor longCursor(tooLong, sizeof(tooLong), channels, 3);
    EXPECT_EQ(OknetCursorResult::Malformed, longCursor.Next(message));
    EXPECT_NE(std::string::npos, log.ConsoleText().find("will be closed. \n"));
}

// The reader accepts good datagrams, rejects and counts every bad one with its line, and hands each
// sub-message of a combined message on as its own message.
TEST(OknetWireFormatTests, TheReaderRejectsAndCountsBadDatagrams)
{
    LogCapture log;
    OknetWireHost host;
    OknetDatagramCounters counters;
    uint8_t packet[2048];
    const uint8_t hello[] = {'h', 'i', '!'};
    const uint8_t* parts[] = {hello, hello + 1, hello + 2};
    const size_t lengths[] = {1, 1, 1};
    uint8_t combined[8];
    // Packs the three one-byte parts into a single payload. Passing true to WriteMessage marks it
    // as combined, and the reader then reports h, i and ! as separate messages, each with the
    // channel 0 of the message around them.
    const size_t combinedLength = OknetWire::WriteCombinedPayload(combined, sizeof(combined), parts, lengths, 3);
    size_t at = OknetWireUserPacket(packet, sizeof(packet), 11);
    at += OknetWire::WriteMessage(packet + at, sizeof(packet) - at, 0, true, nullptr, 0, combined, combinedLength);
    OknetWireEvents events;
    EXPECT_EQ(OknetDatagramResult::UserPacket,
        OknetReadDatagram(packet, at, host.context, counters, &OknetWireCollect, &events));
    EXPECT_EQ((std::vector<std::string>{"h", "i", "!"}), events.payloads);
    EXPECT_EQ((std::vector<int>{0, 0, 0}), events.channels);
    // Replayed: a duplicate.
    EXPECT_EQ(OknetDatagramResult::Duplicate, OknetReadDatagram(packet, at, host.context, counters));
    EXPECT_NE(std::string::npos, log.ConsoleText().find("Log: Packet has been already received, connection {1}\n"));

    // One bad datagram with the result and the exact console text it must give. An empty line
    // means that nothing may be printed.
    struct Case
    {
        std::vector<uint8_t> bytes;
        OknetDatagramResult result;
        const char* line;
    };
    // Each variant changes one thing in the accepted packet. Byte 5 is the last of the header and
    // belongs to the session id. The packet id sits at offset 2, so farAhead gets 611. The
    // dangling packet needs the new id 12, since 11 is already in the history and would end as a
    // duplicate before its stray last byte was read.
    std::vector<uint8_t> wrongSession(packet, packet + at);
    wrongSession[5] ^= 1;
    std::vector<uint8_t> farAhead(packet, packet + at);
    Oknet::WriteU16BE(farAhead.data() + 2, 11 + 600);
    std::vector<uint8_t> dangling(packet, packet + at);
    Oknet::WriteU16BE(dangling.data() + 2, 12);
    dangling.push_back(0);
    // The cases share one host, so their order counts. The wrong session leaves connection 1 open;
    // the dangling byte then closes it, which is why farAhead is answered with NotAccepting and no
    // line. Connection 3 is outside the three slots, while 2 is a slot that isn't connected. A
    // relay reply (type 5) is malformed at 9 or 11 bytes, and at 10 bytes gets as far as the check
    // of its connection id.
    const Case cases[] = {
        {{0, 1, 0, 0, 0}, OknetDatagramResult::TooShort,
            "Warning: Received packet has size less than Packet header, possible hack attack\n"},
        {std::vector<uint8_t>(1001, 0), OknetDatagramResult::Oversized,
            "Warning: received packet is longer than the maximum packet size\n"},
        {{0, 3, 0, 0, 1, 2}, OknetDatagramResult::WrongConnection,
            "Warning: wrong connectionId in received user packet\n"},
        {{0, 2, 0, 0, 1, 2}, OknetDatagramResult::NotAccepting, ""},
        {wrongSession, OknetDatagramResult::WrongSession, "Warning: received user packet belongs to wrong session\n"},
        {dangling, OknetDatagramResult::Malformed,
            "Warning: this packet is not well formed. Possible hack attack, connection will be closed.\n"},
        {farAhead, OknetDatagramResult::NotAccepting, ""},
        {{0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 1}, OknetDatagramResult::UnknownSystemType,
            "Warning: received unknown type of system request\n"},
        {{0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1}, OknetDatagramResult::Malformed, "Warning: malformed ping received\n"},
        {{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, OknetDatagramResult::Malformed,
            "Warning: received system packet is too short\n"},
        {std::vector<uint8_t>{0, 0, 5, 0, 0, 0, 0, 0, 0}, OknetDatagramResult::Malformed,
            "Log: malformed connection packet from relay come in\n"},
        {std::vector<uint8_t>{0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0}, OknetDatagramResult::Malformed,
            "Log: malformed connection packet from relay come in\n"},
        {std::vector<uint8_t>{0, 0, 5, 0, 0, 9, 0, 0, 0, 0}, OknetDatagramResult::WrongConnection,
            "Log: malformed connection packet from relay come in, connection id is not in the allowed range\n"},
        {std::vector<uint8_t>{0, 0, 6, 0, 0, 0, 0, 0, 0, 0}, OknetDatagramResult::Malformed,
            "Log: malformed disconnection packet from relay come in\n"},
        {std::vector<uint8_t>(48, 0), OknetDatagramResult::UnknownSystemType,
            "Warning: received unknown type of system request\n"},
    };
    // The log and the counters start empty for each case, so exactly one result must be counted
    // and it must also count as a rejection. The host is not reset.
    for (const Case& c : cases)
    {
        log.Clear();
        OknetDatagramCounters one;
        EXPECT_EQ(c.result, OknetReadDatagram(c.bytes.data(), c.bytes.size(), host.context, one));
        EXPECT_EQ(1u, one.Of(c.result));
        EXPECT_EQ(1u, one.Rejected());
        EXPECT_EQ(c.line, log.ConsoleText());
    }
    // The far jump closed the session's history check: the connection was closed by it before the malformed
    // case, which itself closed it; both are no longer accepting.
    EXPECT_EQ(0, host.connections[1].state);
}

TEST(OknetWireFormatTests, TheHistoryClosesAConnectionThatLostTooMany)
{
    LogCapture log;
    OknetWireHost host;
    OknetDatagramCounters counters;
    uint8_t packet[16];
    // Packet 523 is 513 ahead of the history's 10, one more than the 512 it allows. The reader
    // then closes the connection instead of just dropping the packet.
    const size_t length = OknetWireUserPacket(packet, sizeof(packet), 10 + 513);
    EXPECT_EQ(OknetDatagramResult::LostTooMany, OknetReadDatagram(packet, length, host.context, counters));
    EXPECT_EQ("Warning: lost enormous amount of packet, connection {1} will be closed\n", log.ConsoleText());
    EXPECT_EQ(0, host.connections[1].state);
    // A 6-byte user packet with a valid header carries no message.
    OknetWireHost fresh;
    OknetWireEvents events;
    EXPECT_EQ(OknetDatagramResult::UserPacket,
        OknetReadDatagram(packet, OknetWireUserPacket(packet, sizeof(packet), 11), fresh.context, counters,
            &OknetWireCollect, &events));
    EXPECT_TRUE(events.payloads.empty());
}

// With acknowledgements the header is 8 + 4 x acksType bytes: a packet that ends inside the block closes the
// connection silently, and the line of an overlong datagram is not printed for it.
TEST(OknetWireFormatTests, ACutOffAcknowledgementBlockClosesWithoutALine)
{
    LogCapture log;
    OknetWireHost host;
    host.context.acksType = 1;
    OknetDatagramCounters counters;
    // Zeroed because the header is written without acknowledgements and fills just 6 bytes; the
    // bytes after it are then read as an ackBase and bitmap of zeros. For acksType 1 the header
    // needs 8 + 4 = 12 bytes, so a length of 10 cuts the bitmap in half.
    uint8_t packet[16] = {};
    OknetWireUserPacket(packet, sizeof(packet), 11);
    EXPECT_EQ(OknetDatagramResult::Malformed, OknetReadDatagram(packet, 10, host.context, counters));
    EXPECT_EQ("", log.ConsoleText());
    EXPECT_EQ(0, host.connections[1].state);
    // The whole block is there: the packet is read.
    OknetWireHost whole;
    // A new host is needed, because the cut-off packet closed the connection of the first one.
    whole.context.acksType = 1;
    EXPECT_EQ(OknetDatagramResult::UserPacket, OknetReadDatagram(packet, 12, whole.context, counters));
    EXPECT_EQ(8, whole.connections[1].state);
}

// A connect request is accepted with the version in either byte order and refused for another version
// or another channel checksum (a peer with another acknowledgement type has another checksum).
TEST(OknetWireFormatTests, ConnectRequestsAreCheckedForVersionAndChecksum)
{
    // Both configurations have the same single channel and differ only in m_AcksType, so a
    // difference between the compiled checksums comes from that field alone.
    OknetConnectionConfig one;
    OknetConfiguration::AddChannel(one, uint8_t(OknetQosType::Reliable));
    OknetConnectionConfig copiedOne;
    OknetConfiguration::CopyConnectionConfig(copiedOne, one);
    OknetConnectionConfig copiedTwo = copiedOne;
    copiedTwo.m_ProtocolRequired.m_AcksType = 2;
    OknetCompiledConnectionConfig ackOne, ackTwo;
    OknetConfiguration::CompileConnectionConfig(ackOne, copiedOne);
    OknetConfiguration::CompileConnectionConfig(ackTwo, copiedTwo);

    OknetWireHost host;
    host.context.ownChecksum = ackOne.m_ChannelChecksum;
    uint8_t out[32];
    OknetConnectPacket connect;
    connect.checksum = ackOne.m_ChannelChecksum;
    OknetDatagramCounters counters;
    const size_t length = OknetWire::WriteConnect(out, sizeof(out), connect);
    EXPECT_EQ((std::vector<uint8_t>{0x01, 0x00, 0x03, 0x00}), OknetWireBytes(out + 11, 4));
    EXPECT_EQ(OknetDatagramResult::SystemPacket, OknetReadDatagram(out, length, host.context, counters));
    const uint8_t bigEndian[] = {0x00, 0x03, 0x00, 0x01};
    std::memcpy(out + 11, bigEndian, 4);
    EXPECT_EQ(OknetDatagramResult::SystemPacket, OknetReadDatagram(out, length, host.context, counters));
    // The checksum is accepted in either byte order too.
    Oknet::WriteU32BE(out + 15, ackOne.m_ChannelChecksum);
    EXPECT_EQ(OknetDatagramResult::SystemPacket, OknetReadDatagram(out, length, host.context, counters));
    // The version bytes are 00 03 00 01 at this point, so this turns them into 00 04 00 01, which
    // matches in neither byte order.
    out[12] = 0x04;
    EXPECT_EQ(OknetDatagramResult::VersionMismatch, OknetReadDatagram(out, length, host.context, counters));
    connect.checksum = ackTwo.m_ChannelChecksum;
    // Writing the whole packet again also restores the version bytes changed above, so that the
    // checksum is the only mismatch left.
    OknetWire::WriteConnect(out, sizeof(out), connect);
    EXPECT_EQ(OknetDatagramResult::ChannelConfigMismatch, OknetReadDatagram(out, length, host.context, counters));
    // The total covers accepted datagrams as well: three accepted, one wrong version and one wrong
    // checksum.
    EXPECT_EQ(5u, counters.Total());
}

TEST(OknetWireFormatTests, BroadcastsNeedTheReceiversCredentials)
{
    LogCapture log;
    OknetWireHost host;
    host.context.broadcastKey = 5;
    host.context.broadcastVersion = 6;
    host.context.broadcastSubversion = 7;
    uint8_t out[64];
    OknetBroadcastPacket broadcast{1234, 5, 6, 7, nullptr, 0};
    const size_t length = OknetWire::WriteBroadcast(out, sizeof(out), broadcast);
    OknetDatagramCounters counters;
    EXPECT_EQ(OknetDatagramResult::SystemPacket, OknetReadDatagram(out, length, host.context, counters));
    // Changes a byte inside the compared credentials and leaves the length alone. The log then
    // holds just this one line, so the accepted broadcast before it printed nothing.
    out[20] = 1;
    EXPECT_EQ(OknetDatagramResult::WrongCredentials, OknetReadDatagram(out, length, host.context, counters));
    EXPECT_EQ("incoming broadcast packet has wrong credentials\n", log.ConsoleText());
}

TEST(OknetWireFormatTests, ThePacketHistoryCountsLossesAndDuplicates)
{
    // Check returns true only for a number already received; lost is a separate result. Before
    // Start nothing is tracked, so the first check finds neither a duplicate nor a loss.
    OknetPacketHistory history;
    int32_t lost = 0;
    EXPECT_FALSE(history.Check(5, lost));
    EXPECT_EQ(0, lost);
    history.Start(65530);
    EXPECT_TRUE(history.Check(65530, lost));
    // Distances are taken modulo 65536, so 2 is 8 ahead of 65530 and becomes the newest. The seven
    // numbers skipped aren't lost yet: a gap counts only when it leaves the window.
    EXPECT_FALSE(history.Check(2, lost));
    EXPECT_EQ(0, lost);
    EXPECT_EQ(2, history.GetNewest());
    // More than 512 ahead is too far and changes nothing.
    EXPECT_FALSE(history.Check(602, lost));
    // 602 is 600 ahead of 2. The -1 tells this refusal apart from a real loss count, as the return
    // value is false in both cases.
    EXPECT_EQ(-1, lost);
    EXPECT_EQ(2, history.GetNewest());

    history.Start(1000);
    EXPECT_FALSE(history.Check(1010, lost));
    EXPECT_EQ(0, lost);
    // A late packet fills its gap once; its repeat is a duplicate.
    EXPECT_FALSE(history.Check(1008, lost));
    EXPECT_TRUE(history.Check(1008, lost));
    // 503 ahead pushes the oldest gap (1001) out of the window: one lost.
    EXPECT_FALSE(history.Check(1513, lost));
    // With 1513 as the newest, the window of 512 numbers reaches back to 1002. Both 1000 and 1001
    // fall out of it, but 1000 was received, so only 1001 counts.
    EXPECT_EQ(1, lost);
    // An age of 512 or more is neither tracked nor a duplicate.
    EXPECT_FALSE(history.Check(1001, lost));
    // The second check gives the same answer because the first recorded nothing. A repeat this old
    // is therefore not recognised by the history.
    EXPECT_FALSE(history.Check(1001, lost));
}
