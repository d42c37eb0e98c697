// Arbitrary datagrams through the socket receive path over loopback: the payload is sent to a
// bound socket and received into buffers of chosen sizes, the sender's address is turned into
// text, and the payload is also resolved as a numeric address. The first byte picks the address
// family (bit 0), the receive room (bits 1-3) and the address room (bits 4-6); the second the host
// text room. Received bytes must be the payload's first bytes. Shared by the fuzz target and the
// mutation test.
#pragma once

#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Network/Sockets.h"

namespace datagram_fuzz
{
    struct Endpoint
    {
        UdpSocket* receiver = nullptr;
        UdpSocket* sender = nullptr;
        sockaddr_storage target = {};
        socklen_t targetLength = 0;
        uint16_t senderPort = 0;
        const char* host = "";
    };

    // A receiver bound to the loopback address of the family and a sender; null receiver when
    // the family is not available.
    inline Endpoint Open(int family)
    {
        Endpoint e;
        e.host = family == AF_INET6 ? "::1" : "127.0.0.1";
        int boundFamily = 0;
        const int descriptor = CreateBoundSocket(e.host, 0, &boundFamily);
        if (descriptor < 0)
            return e;
        e.receiver = LUDEX_NEW(UdpSocket, kMemOknet)(descriptor);
        const uint16_t port = GetSocketLocalPort(descriptor);
        const int length = ResolveNumericAddress(e.host, port, reinterpret_cast<sockaddr*>(&e.target), sizeof(e.target),
            family);
        const int senderDescriptor = CreateBoundSocket(e.host, 0, &boundFamily);
        if (length < 0 || senderDescriptor < 0)
        {
            LUDEX_DELETE(e.receiver, kMemOknet);
            e.receiver = nullptr;
            if (senderDescriptor >= 0)
                close(senderDescriptor);
            return e;
        }
        e.targetLength = socklen_t(length);
        e.sender = LUDEX_NEW(UdpSocket, kMemOknet)(senderDescriptor);
        e.senderPort = GetSocketLocalPort(senderDescriptor);
        return e;
    }

    inline Endpoint& EndpointFor(bool ipv6)
    {
        static Endpoint v4 = Open(AF_INET);
        static Endpoint v6 = Open(AF_INET6);
        return ipv6 && v6.receiver ? v6 : v4;
    }

    // Null when the checks hold, else what failed.
    inline const char* Run(const uint8_t* data, size_t size)
    {
        const uint8_t control = size > 0 ? data[0] : 0;
        const size_t hostRoom = size > 1 ? data[1] : 64;
        const size_t skip = std::min<size_t>(size, 2);
        const std::vector<uint8_t> payload(data + skip, data + size);

        Endpoint& e = EndpointFor(control & 1);
        if (!e.receiver)
            return "no loopback socket";
        const size_t rooms[] = {0, 1, 7, payload.size() / 2, payload.size() ? payload.size() - 1 : 0, payload.size(),
            payload.size() + 1, 2048};
        const size_t addressRooms[] = {0, 1, 4, 15, 16, 27, 28, 128};
        const size_t room = rooms[(control >> 1) & 7];
        const size_t addressRoom = addressRooms[(control >> 4) & 7];

        if (e.sender->SendTo(payload.data(), payload.size(), reinterpret_cast<const sockaddr*>(&e.target),
                e.targetLength) != int(payload.size()))
            return nullptr;  // too large for a datagram
        pollfd ready = {e.receiver->GetDescriptor(), POLLIN, 0};
        if (poll(&ready, 1, 2000) != 1)
            return "a sent datagram did not arrive";

        // Exact-size heap blocks, so that a write or read past them is caught.
        std::vector<uint8_t> buffer(room);
        std::vector<uint8_t> address(addressRoom);
        socklen_t addressLength = socklen_t(addressRoom);
        const int received = e.receiver->RecvFrom(buffer.data(), buffer.size(),
            reinterpret_cast<sockaddr*>(address.data()), &addressLength);
        if (received != int(std::min(room, payload.size())))
            return "received another length than the datagram's, cut to the buffer";
        if (received > 0 && std::memcmp(buffer.data(), payload.data(), size_t(received)) != 0)
            return "received other bytes than were sent";

        // The written-back length is the address's own (none without room); only what fits was stored.
        const socklen_t stored = std::min<socklen_t>(addressLength, socklen_t(addressRoom));
        const core::string text = AddressToString(reinterpret_cast<sockaddr*>(address.data()), stored);
        std::vector<char> host(hostRoom);
        int port = 0;
        AddressToHostAndPort(reinterpret_cast<sockaddr*>(address.data()), stored, host.data(), host.size(), &port);
        if (addressLength > 0 && addressLength <= socklen_t(addressRoom))
        {
            const std::string expected = std::string(e.host) + ":" + std::to_string(e.senderPort);
            if (text.c_str() != expected)
                return "the sender's address reads as another text";
            if (hostRoom > 40 && port != e.senderPort)
                return "the sender's port reads as another";
        }

        // The payload as a host text to resolve into the address room.
        const std::string hostText(payload.begin(), payload.end());
        const int family = (control & 1) ? AF_INET6 : AF_INET;
        const int resolved = ResolveNumericAddress(hostText.c_str(), uint16_t(control * 257),
            reinterpret_cast<sockaddr*>(address.data()), address.size(), family);
        if (resolved > int(address.size()))
            return "a resolved address overran its room";
        if (ResolveIPv4AsIPv6(hostText.c_str(), 80, reinterpret_cast<sockaddr*>(address.data()), address.size()) >
            int(address.size()))
            return "a mapped address overran its room";
        return nullptr;
    }

    // Texts, binary data and address literals, received into rooms of every size.
    inline std::vector<std::vector<uint8_t>> Seeds()
    {
        std::vector<std::vector<uint8_t>> seeds;
        const std::string payloads[] = {"hello", "192.168.1.20", "::ffff:10.0.0.1",
            std::string("\x00\x01\xFF\x80 binary", 10), std::string(300, 'x')};
        uint8_t control = 0;
        for (const std::string& payload : payloads)
        {
            for (int k = 0; k < 3; ++k, control = uint8_t(control + 0x23))
            {
                std::vector<uint8_t> seed(2 + payload.size());
                seed[0] = control;
                seed[1] = uint8_t(k == 0 ? 8 : 64);
                std::memcpy(seed.data() + 2, payload.data(), payload.size());
                seeds.push_back(seed);
            }
        }
        return seeds;
    }
}
