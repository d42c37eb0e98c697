// Arbitrary datagrams through the transport's datagram reader (the checks a host's dispatch runs). The first byte picks the receiving host:
// its acknowledgement type (bits 0-1), whether connection 1 is still accepting (bit 2), and whether its
// channels include a fragmented and an individually acknowledged one (bit 3); the rest is the datagram.
// Checks: every datagram is counted once; every message lies inside the datagram; an accepted user
// packet or ping whose id the packet history tracks is a duplicate when it comes again; a parsed system packet writes back to its bytes.
// Shared by the fuzz target and the mutation test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Modules/Oknet/OknetConfiguration.h"
#include "Modules/Oknet/OknetDatagramReader.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Modules/Oknet/OknetWireFormat.h"

namespace oknet_datagram_fuzz
{
    constexpr uint16_t kSession = 0x5A17;
    constexpr uint32_t kBroadcastKey = 7;

    struct Bounds
    {
        const uint8_t* begin;
        const uint8_t* end;
        bool outside;
        size_t messages;
    };

    inline void CheckMessage(const OknetWireMessage& message, void* userData)
    {
        Bounds& b = *static_cast<Bounds*>(userData);
        ++b.messages;
        if (message.payload < b.begin || message.payload + message.payloadLength > b.end ||
            (message.headerLength != 0 && (message.header < b.begin || message.header + message.headerLength > b.end)))
            b.outside = true;
    }

    struct Host
    {
        OknetWireChannel channels[4];
        OknetReaderConnection connections[3];
        OknetReaderContext context;
    };

    inline void MakeHost(Host& host, uint8_t control)
    {
        host.channels[0] = {0x00, false};
        host.channels[1] = {0x01, false};
        host.channels[2] = {uint8_t((control & 8) ? 0x02 : 0x08), false};
        host.channels[3] = {uint8_t((control & 8) ? 0x11 : 0x04), (control & 8) != 0};
        for (OknetReaderConnection& c : host.connections)
            c = OknetReaderConnection();
        host.connections[1].state = (control & 4) ? 20 : 8;
        host.connections[1].sessionId = kSession;
        if (!(control & 4))
            host.connections[1].history.Start(100);
        host.connections[2].state = 12;
        host.connections[2].sessionId = kSession;
        host.connections[2].history.Start(0xFFF0);
        host.context = OknetReaderContext();
        host.context.maxPacketSize = 600;
        host.context.slotCount = 3;
        host.context.acksType = uint8_t(control & 3);
        host.context.channels = host.channels;
        host.context.channelCount = 4;
        host.context.ownChecksum = 0x11223344;
        host.context.connections = host.connections;
        host.context.broadcastKey = kBroadcastKey;
    }

    // The system packets whose reader takes every byte write back to the same bytes.
    inline bool WritesBack(const uint8_t* data, size_t size)
    {
        uint8_t out[64] = {};
        OknetConnectPacket connect;
        if (OknetWire::ReadConnect(data, size, connect))
        {
            const size_t n = OknetWire::WriteConnect(out, sizeof(out), connect);
            return n != 0 && std::memcmp(out, data, n) == 0;
        }
        OknetPingPacket ping;
        if (OknetWire::ReadPing(data, size, ping))
            return OknetWire::WritePing(out, sizeof(out), ping) == size && std::memcmp(out, data, size) == 0;
        OknetRelayConnectReply reply;
        if (OknetWire::ReadRelayConnectReply(data, size, reply))
            return OknetWire::WriteRelayConnectReply(out, sizeof(out), reply) == size &&
                std::memcmp(out, data, size) == 0;
        uint64_t network = 0;
        if (OknetWire::ReadRelayDisconnectNotice(data, size, network))
            return OknetWire::WriteRelayDisconnectNotice(out, sizeof(out), network) == size &&
                std::memcmp(out, data, size) == 0;
        uint16_t node = 0;
        if (OknetWire::ReadRelayPing(data, size, node))
            return OknetWire::WriteRelayPing(out, sizeof(out), node) == size && std::memcmp(out, data, size) == 0;
        return true;
    }

    // Null when the checks hold, else what failed.
    inline const char* Run(const uint8_t* data, size_t size)
    {
        const uint8_t control = size > 0 ? data[0] : 0;
        // Exact-size copy, so that a read past the datagram is caught.
        const std::vector<uint8_t> datagram(data + (size > 0 ? 1 : 0), data + size);
        const uint8_t* bytes = datagram.empty() ? nullptr : datagram.data();
        Host host;
        MakeHost(host, control);
        OknetDatagramCounters counters;
        Bounds bounds{bytes, bytes + datagram.size(), false, 0};
        const OknetDatagramResult first = OknetReadDatagram(bytes, datagram.size(), host.context, counters,
            &CheckMessage, &bounds);
        if (counters.Total() != 1)
            return "a datagram was not counted exactly once";
        if (bounds.outside)
            return "a message reaches outside the datagram";
        if (counters.messages != bounds.messages)
            return "the message count differs from the messages handed on";
        // Tracked: on a connection whose history has started, within its 512 newest ids.
        auto tracked = [&](uint16_t connection, uint16_t packetId) {
            const OknetPacketHistory& history = host.connections[connection].history;
            return history.IsValid() && uint16_t(history.GetNewest() - packetId) < OknetPacketHistory::kBits;
        };
        const bool trackedUser = first == OknetDatagramResult::UserPacket &&
            tracked(Oknet::ReadU16BE(bytes), Oknet::ReadU16BE(bytes + 2));
        const bool trackedPing = first == OknetDatagramResult::SystemPacket && datagram.size() == kOknetPingLength &&
            datagram[2] == kOknetPing && tracked(Oknet::ReadU16BE(bytes + 9), Oknet::ReadU16BE(bytes + 3));
        if (trackedUser || trackedPing)
        {
            const OknetDatagramResult again = OknetReadDatagram(bytes, datagram.size(), host.context, counters);
            if (again != OknetDatagramResult::Duplicate)
                return "a replayed datagram was not rejected as a duplicate";
        }
        if (bytes != nullptr && !WritesBack(bytes, datagram.size()))
            return "a parsed system packet writes other bytes";
        // The message layer alone, over the whole datagram.
        OknetMessageCursor cursor(bytes, datagram.size(), host.channels, 4);
        OknetWireMessage message;
        for (size_t steps = 0; steps <= datagram.size(); ++steps)
        {
            const OknetCursorResult result = cursor.Next(message);
            if (result != OknetCursorResult::Message)
                break;
            CheckMessage(message, &bounds);
            if (bounds.outside)
                return "the cursor gave a message outside the datagram";
            if (message.combined)
                OknetSplitCombined(message.payload, message.payloadLength, nullptr, nullptr);
        }
        return nullptr;
    }

    // One datagram of every kind, valid for the host of control byte 0 (and 8 for the last).
    inline std::vector<std::vector<uint8_t>> Seeds()
    {
        std::vector<std::vector<uint8_t>> seeds;
        auto add = [&](uint8_t control, const uint8_t* bytes, size_t length) {
            std::vector<uint8_t> seed(1, control);
            seed.insert(seed.end(), bytes, bytes + length);
            seeds.push_back(seed);
        };
        uint8_t buffer[700];
        OknetConnectPacket connect;
        connect.checksum = 0x11223344;
        add(0, buffer, OknetWire::WriteConnect(buffer, sizeof(buffer), connect));
        connect.type = kOknetConnectViaRelay;
        connect.networkId = 0x0102030405060708ull;
        add(0, buffer, OknetWire::WriteConnect(buffer, sizeof(buffer), connect));
        OknetDisconnectPacket disconnect;
        disconnect.remoteId = 1;
        disconnect.sessionId = kSession;
        add(0, buffer, OknetWire::WriteDisconnect(buffer, sizeof(buffer), disconnect));
        OknetPingPacket ping;
        ping.remoteId = 1;
        ping.sessionId = kSession;
        ping.packetId = 101;
        add(0, buffer, OknetWire::WritePing(buffer, sizeof(buffer), ping));
        OknetRelayConnectReply reply;
        reply.connectionId = 2;
        add(0, buffer, OknetWire::WriteRelayConnectReply(buffer, sizeof(buffer), reply));
        add(0, buffer, OknetWire::WriteRelayDisconnectNotice(buffer, sizeof(buffer), 99));
        const uint8_t payload[] = {'h', 'e', 'l', 'l', 'o'};
        OknetBroadcastPacket broadcast;
        broadcast.key = kBroadcastKey;
        broadcast.payload = payload;
        broadcast.payloadLength = sizeof(payload);
        add(0, buffer, OknetWire::WriteBroadcast(buffer, sizeof(buffer), broadcast));

        // A user packet on connection 1 with a plain, a combined and a reliable-block message.
        OknetUserHeader header;
        header.connectionId = 1;
        header.packetId = 101;
        header.sessionId = kSession;
        size_t at = OknetWire::WriteUserHeader(buffer, sizeof(buffer), header, 0);
        at += OknetWire::WriteMessage(buffer + at, sizeof(buffer) - at, 0, false, nullptr, 0, payload, 5);
        const uint8_t* parts[] = {payload, payload + 2};
        const size_t lengths[] = {2, 3};
        uint8_t combined[16];
        const size_t combinedLength = OknetWire::WriteCombinedPayload(combined, sizeof(combined), parts, lengths, 2);
        at += OknetWire::WriteMessage(buffer + at, sizeof(buffer) - at, 0, true, nullptr, 0, combined, combinedLength);
        uint8_t inner[16];
        const size_t innerLength = OknetWire::WriteMessage(inner, sizeof(inner), 1, false, nullptr, 0, payload, 4);
        at += OknetWire::WriteReliableBlock(buffer + at, sizeof(buffer) - at, 1, inner, innerLength);
        add(0, buffer, at);
        // The same with the acknowledgement block of type 1, a sequenced and a long message.
        header.ackBase = 40;
        header.ackBitmap[0] = 0x80;
        at = OknetWire::WriteUserHeader(buffer, sizeof(buffer), header, 1);
        const uint8_t sequence = 1;
        at += OknetWire::WriteMessage(buffer + at, sizeof(buffer) - at, 2, false, &sequence, 1, payload, 5);
        const std::vector<uint8_t> longPayload(200, 0x42);
        at += OknetWire::WriteMessage(buffer + at, sizeof(buffer) - at, 0, false, nullptr, 0, longPayload.data(),
            longPayload.size());
        add(1, buffer, at);
        // Fragments on a fragmented channel and an individually acknowledged message.
        at = OknetWire::WriteUserHeader(buffer, sizeof(buffer), header, 0);
        const uint8_t fragment[3] = {1, 0, 2};
        at += OknetWire::WriteMessage(buffer + at, sizeof(buffer) - at, 2, false, fragment, 3, payload, 5);
        const uint8_t acknowledged[2] = {0, 7};
        at += OknetWire::WriteMessage(buffer + at, sizeof(buffer) - at, 3, false, acknowledged, 2, payload, 5);
        add(8, buffer, at);
        return seeds;
    }
}
