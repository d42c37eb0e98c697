/*
 * Exercises the datagram socket wrappers and address helpers against real kernel sockets, keeping
 * the traffic on loopback. Two helpers carry the exchange tests: one polls a socket until a
 * datagram arrives, the other sends a datagram to a server, checks how the sender's address reads
 * there and answers it. Ports are picked by the kernel and read back, so no test depends on a
 * fixed free port. The error tests set errno by hand or pass bad input, then compare the captured
 * log. Tests that need IPv6 skip themselves where its loopback cannot be bound.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Network/Sockets.h"
#include "Testing/LogCapture.h"

namespace
{
    // Creating an IPv6 socket can succeed on a machine where ::1 is not configured, so the answer
    // comes from a real bind. Port 0 lets the kernel choose, which keeps a busy port from looking
    // like missing IPv6.
    bool HasIPv6Loopback()
    {
        const int fd = socket(AF_INET6, SOCK_DGRAM, 0);
        if (fd < 0)
            return false;
        sockaddr_in6 address = {};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(fd);
        return ok;
    }

    // Takes the port in host order and stores it in network order. Port 0 is meant for bind, where
    // the kernel then picks a free one.
    sockaddr_in Loopback4(uint16_t port)
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    // Waits up to a second for a datagram on a blocking or non-blocking descriptor.
    int ReceiveWithin(UdpSocket& socket, char* buffer, size_t size, sockaddr_storage& from, socklen_t& fromLength)
    {
        // A thousand tries with a pause of 1 ms give the one second; sleeping may overshoot, so
        // the real limit is somewhat longer.
        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            // The length is both input and output of a receive, so the full capacity is put back
            // before every try.
            fromLength = sizeof(from);
            const int received = socket.RecvFrom(buffer, size, reinterpret_cast<sockaddr*>(&from), &fromLength);
            // A result of 0 is an empty datagram and counts as received. An error other than
            // "would block" ends the wait at once, with the error number left for the caller.
            if (received >= 0 || !Socket::WouldBlock())
                return received;
            usleep(1000);
        }
        return -1;
    }

    // Sends "hello" from an IPv4 client to 127.0.0.1:port, checks the text of the sender's address as the
    // server sees it, and answers it.
    void ExchangeOverIPv4Loopback(UdpSocket& server, uint16_t port, const char* senderPrefix)
    {
        UdpSocket client;
        EXPECT_EQ(AF_INET, client.GetFamily());
        // On loopback too: a first send from an unbound socket would bind it on every address.
        const sockaddr_in own = Loopback4(0);
        ASSERT_EQ(0, bind(client.GetDescriptor(), reinterpret_cast<const sockaddr*>(&own), sizeof(own)));
        const sockaddr_in target = Loopback4(port);
        ASSERT_EQ(5, client.SendTo("hello", 5, reinterpret_cast<const sockaddr*>(&target), sizeof(target)));
        EXPECT_FALSE(Socket::WouldBlock());

        char buffer[16] = {};
        sockaddr_storage from = {};
        socklen_t fromLength = 0;
        // A stale error is planted so that the two checks after the receive prove it was cleared,
        // and do not pass on a zero left from earlier.
        errno = EAGAIN;
        ASSERT_EQ(5, ReceiveWithin(server, buffer, sizeof(buffer), from, fromLength));
        EXPECT_EQ(0, Socket::GetLastError());  // a successful receive clears the error number
        EXPECT_FALSE(Socket::WouldBlock());
        EXPECT_EQ(std::string("hello"), std::string(buffer, 5));

        // The client was bound to port 0, so the expected text can only be built from the port the
        // kernel gave it.
        const uint16_t clientPort = GetSocketLocalPort(client.GetDescriptor());
        EXPECT_EQ(senderPrefix + std::to_string(clientPort),
            AddressToString(reinterpret_cast<sockaddr*>(&from), fromLength).c_str());

        // The answer goes to the address exactly as it was received. For the dual-stack server
        // that is the IPv4-mapped form, and the IPv4 client must still get it.
        ASSERT_EQ(2, server.SendTo("ok", 2, reinterpret_cast<sockaddr*>(&from), fromLength));
        sockaddr_storage back = {};
        socklen_t backLength = 0;
        // The client made its own descriptor, so it is switched to non-blocking here; otherwise a
        // lost answer would hang in the receive and the try limit would never apply.
        ASSERT_TRUE(client.SetBlocking(false));
        ASSERT_EQ(2, ReceiveWithin(client, buffer, sizeof(buffer), back, backLength));
        EXPECT_EQ(std::string("ok"), std::string(buffer, 2));
    }
}  // namespace

TEST(Sockets, BoundSocketOnIPv4Loopback)
{
    // Starts at a value that is no address family, so the check below shows that the call wrote
    // it.
    int family = -1;
    const int descriptor = CreateBoundSocket("127.0.0.1", 0, &family);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(AF_INET, family);
    UdpSocket server(descriptor);
    ASSERT_TRUE(server.OwnsDescriptor());
    const uint16_t port = GetSocketLocalPort(descriptor);
    // 0 would mean that no port was bound, and 65535 is what the port reader returns on failure.
    EXPECT_NE(0, port);
    EXPECT_NE(65535, port);
    ExchangeOverIPv4Loopback(server, port, "127.0.0.1:");

    // The port is taken now.
    LogCapture log;
    // The server object still holds the port at this point. The whole console text is compared, so
    // an extra logged line would fail the test as well.
    EXPECT_EQ(-1, CreateBoundSocket("127.0.0.1", port, &family));
    EXPECT_EQ("Socket: bind failed, error: Only one usage of each socket address (protocol/network address/port) is "
              "normally permitted.\n",
        log.ConsoleText());
}

TEST(Sockets, DualStackSocketOnLoopbackServesIPv4)
{
    if (!HasIPv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback on this machine";

    // An IPv6 socket on the IPv4-mapped loopback address takes IPv4 datagrams.
    int family = -1;
    const int descriptor = CreateBoundSocket("::ffff:127.0.0.1", 0, &family);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(AF_INET6, family);
    // Begins at -1 so that the 0 checked below must come from the kernel.
    int v6only = -1;
    socklen_t length = sizeof(v6only);
    ASSERT_EQ(0, getsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, &length));
    EXPECT_EQ(0, v6only);
    UdpSocket server(descriptor);
    // The server sees its IPv4 peer through an IPv6 socket, hence the mapped prefix in the
    // expected sender text.
    ExchangeOverIPv4Loopback(server, GetSocketLocalPort(descriptor), "::ffff:127.0.0.1:");
}

TEST(Sockets, BoundSocketOnIPv6Loopback)
{
    if (!HasIPv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback on this machine";

    int family = -1;
    const int descriptor = CreateBoundSocket("::1", 0, &family);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(AF_INET6, family);
    UdpSocket server(descriptor);
    const uint16_t port = GetSocketLocalPort(descriptor);

    sockaddr_in6 target = {};
    ASSERT_EQ(static_cast<int>(sizeof(sockaddr_in6)),
        ResolveNumericAddress("::1", port, reinterpret_cast<sockaddr*>(&target), sizeof(target), AF_INET6));
    int clientFamily = -1;
    // The client is bound to ::1 too, so the peer address the server reports is known in advance.
    // The wrapper takes over the descriptor and closes it at the end of the test.
    UdpSocket client(CreateBoundSocket("::1", 0, &clientFamily));
    ASSERT_EQ(3, client.SendTo("abc", 3, reinterpret_cast<sockaddr*>(&target), sizeof(target)));

    char buffer[8];
    sockaddr_storage from = {};
    socklen_t fromLength = 0;
    ASSERT_EQ(3, ReceiveWithin(server, buffer, sizeof(buffer), from, fromLength));
    char host[64];
    int peerPort = 0;
    AddressToHostAndPort(reinterpret_cast<sockaddr*>(&from), fromLength, host, sizeof(host), &peerPort);
    EXPECT_STREQ("::1", host);
    // Both sides are in host byte order: the local port reader converts it, and so does the split
    // into host and port.
    EXPECT_EQ(GetSocketLocalPort(client.GetDescriptor()), peerPort);
}

TEST(Sockets, ResolveNumericAddress)
{
    struct Case
    {
        const char* host;
        int family;
        int length;
        const char* text;
    } cases[] = {
        {"127.0.0.1", AF_INET, sizeof(sockaddr_in), "127.0.0.1:4242"},
        {"127.0.0.1", AF_INET6, sizeof(sockaddr_in6), "::ffff:127.0.0.1:4242"},  // IPv4-mapped
        {"::1", AF_INET6, sizeof(sockaddr_in6), "::1:4242"},
    };
    for (const Case& c : cases)
    {
        sockaddr_storage destination;
        // Filled with a non-zero pattern so that clearing can be seen. The last byte of the
        // storage lies beyond both the IPv4 and the IPv6 structure, so only an explicit clear of
        // the whole destination makes it 0.
        memset(&destination, 0xAB, sizeof(destination));
        ASSERT_EQ(c.length,
            ResolveNumericAddress(c.host, 4242, reinterpret_cast<sockaddr*>(&destination), sizeof(destination),
                c.family))
            << c.host;
        EXPECT_EQ(c.family, destination.ss_family);
        EXPECT_STREQ(c.text, AddressToString(reinterpret_cast<sockaddr*>(&destination), c.length).c_str());
        // The rest of the destination is cleared.
        EXPECT_EQ(0, reinterpret_cast<const unsigned char*>(&destination)[sizeof(destination) - 1]);
    }

    sockaddr_storage destination = {};
    // A null host is refused with -1 and is not taken as "any address", unlike in
    // CreateBoundSocket.
    EXPECT_EQ(-1,
        ResolveNumericAddress(nullptr, 1, reinterpret_cast<sockaddr*>(&destination), sizeof(destination), AF_INET));
    {
        LogCapture console;
        EXPECT_EQ(-1,
            ResolveNumericAddress("127.0.0.1", 80, reinterpret_cast<sockaddr*>(&destination), sizeof(destination),
                AF_UNIX));
        EXPECT_EQ("invalid address {127.0.0.1} or port {80}\n", console.ConsoleText());
    }
    {
        LogCapture console;
        EXPECT_EQ(-1,
            ResolveNumericAddress("localhost", 80, reinterpret_cast<sockaddr*>(&destination), sizeof(destination),
                AF_INET));
        // A find result of 0 means the text starts with the prefix. What follows is the resolver's
        // own wording, which differs between systems, so it is not compared.
        EXPECT_EQ(0u, console.ConsoleText().rfind("getaddrinfo: ", 0));
    }
}

TEST(Sockets, ResolveNeverWritesPastTheDestination)
{
    // An IPv6 address needs 28 bytes: a 16-byte destination is refused and left untouched.
    unsigned char buffer[32];
    // The array is twice the size given to the calls, so a write past 16 bytes would land in bytes
    // checked below and not in foreign memory.
    memset(buffer, 0xCD, sizeof(buffer));
    LogCapture console;
    EXPECT_EQ(-1, ResolveNumericAddress("::1", 80, reinterpret_cast<sockaddr*>(buffer), 16, AF_INET6));
    EXPECT_EQ(-1, ResolveIPv4AsIPv6("127.0.0.1", 80, reinterpret_cast<sockaddr*>(buffer), 16));
    for (unsigned char b : buffer)
        ASSERT_EQ(0xCD, b);
    EXPECT_FALSE(console.ConsoleText().empty());
}

TEST(Sockets, ResolveIPv4AsIPv6)
{
    sockaddr_in6 destination = {};
    ASSERT_EQ(static_cast<int>(sizeof(sockaddr_in6)),
        ResolveIPv4AsIPv6("127.0.0.1", 9000, reinterpret_cast<sockaddr*>(&destination), sizeof(destination)));
    EXPECT_STREQ("::ffff:127.0.0.1:9000",
        AddressToString(reinterpret_cast<sockaddr*>(&destination), sizeof(destination)).c_str());

    // One octet out of range, one well-formed address that is refused all the same, and one text
    // that is no address.
    for (const char* bad : {"300.1.1.1", "0.0.0.0", "not an address"})
    {
        LogCapture log;
        EXPECT_EQ(-1, ResolveIPv4AsIPv6(bad, 9000, reinterpret_cast<sockaddr*>(&destination), sizeof(destination)));
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ(std::string("Wrong ipv4 address {") + bad + "}", log.Messages()[0]);
        EXPECT_EQ(1, log.Entries()[0].mode);
        // File and line are the values carried by the log entry and are pinned as literals, so a
        // change to what the log call passes has to be repeated here.
        EXPECT_EQ(1013, log.Entries()[0].line);
        EXPECT_STREQ("Runtime/Network/Sockets", log.Entries()[0].file.c_str());
    }
}

TEST(Sockets, AddressText)
{
    const sockaddr_in address = Loopback4(8080);
    EXPECT_STREQ("127.0.0.1:8080",
        AddressToString(reinterpret_cast<const sockaddr*>(&address), sizeof(address)).c_str());

    char host[32];
    int port = 0;
    AddressToHostAndPort(reinterpret_cast<const sockaddr*>(&address), sizeof(address), host, sizeof(host), &port);
    EXPECT_STREQ("127.0.0.1", host);
    EXPECT_EQ(8080, port);

    // An address the resolver cannot print.
    sockaddr broken = {};
    // No address family has this number, so turning the address into text fails and the
    // placeholder is returned.
    broken.sa_family = 12345;
    LogCapture console;
    EXPECT_STREQ("xxxx:xx", AddressToString(&broken, sizeof(broken)).c_str());
    AddressToHostAndPort(&broken, sizeof(broken), host, sizeof(host), &port);
    // The port held 8080 from the successful call above, so -1 shows that a failure overwrites it.
    EXPECT_EQ(-1, port);
    EXPECT_EQ(0u, console.ConsoleText().rfind("getnameinfo: ", 0));
}

TEST(Sockets, LocalPortOfAClosedDescriptor)
{
    const int descriptor = CreateSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_GE(descriptor, 0);
    // The flag keeps a program started through exec from inheriting the socket.
    EXPECT_TRUE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC);
    close(descriptor);
    // The closed number must not be reused before this call, so nothing may open a descriptor in
    // between.
    EXPECT_EQ(65535, GetSocketLocalPort(descriptor));
}

TEST(Sockets, ErrorReports)
{
    {
        LogCapture log;
        // The result decides, not errno: with a result of 0 the stale error is no failure, and it
        // is cleared.
        errno = EBADF;
        EXPECT_FALSE(Socket::CheckError(0, "ignored"));
        EXPECT_EQ(0, Socket::GetLastError());
        errno = EAGAIN;
        EXPECT_FALSE(Socket::CheckError(-1, "ignored", EAGAIN));
        errno = EBADF;
        // Without a message the error is still reported to the caller, but nothing is logged, so
        // the count stays at 0.
        EXPECT_TRUE(Socket::CheckError(-1, nullptr));
        EXPECT_EQ(0u, log.Count());

        errno = EBADF;
        EXPECT_TRUE(Socket::CheckError(-1, "test", 0, 77));
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ(std::string("Socket: test, error: ") + strerror(EBADF) + "(" + std::to_string(EBADF) + ")",
            log.Messages()[0]);
        EXPECT_EQ(415, log.Entries()[0].line);
        EXPECT_EQ(77, log.Entries()[0].instanceID);
    }
    {
        LogCapture log;
        // The family does not exist, so creation fails. The constructor logs this and leaves -1 as
        // the descriptor.
        Socket invalid(-12345, SOCK_DGRAM, 0);
        EXPECT_EQ(-1, invalid.GetDescriptor());
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ(0u, log.Messages()[0].rfind("Socket: unable to create socket, error: ", 0));
    }
    {
        // Adopting a descriptor that cannot be made non-blocking.
        LogCapture log;
        UdpSocket adopted(-1);
        EXPECT_FALSE(adopted.OwnsDescriptor());
        EXPECT_EQ(0, adopted.GetFamily());
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("failed to set blocking mode", log.Messages()[0]);
        EXPECT_EQ(382, log.Entries()[0].line);
        EXPECT_NE(std::string::npos, log.ConsoleText().find("Error: cannot set socket in non block mode\n"));
        // The option setters answer false and log nothing of their own.
        EXPECT_FALSE(adopted.SetBroadcast());
        EXPECT_FALSE(adopted.SetReceiveBufferSize(65536));
        EXPECT_EQ(1u, log.Count());
    }
}

TEST(Sockets, AdoptedDescriptorIsNonBlockingAndClosedOnce)
{
    const int descriptor = CreateSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_GE(descriptor, 0);
    {
        UdpSocket adopted(descriptor);
        EXPECT_TRUE(adopted.OwnsDescriptor());
        // Adoption alone switches the descriptor to non-blocking; the test never asks for it.
        EXPECT_TRUE(fcntl(descriptor, F_GETFL) & O_NONBLOCK);
        char buffer[4];
        sockaddr_storage from;
        socklen_t length = sizeof(from);
        // Nothing was sent to this socket, so the receive must return at once with "would block",
        // which is not a peer error.
        EXPECT_EQ(-1, adopted.RecvFrom(buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&from), &length));
        EXPECT_TRUE(Socket::WouldBlock());
        EXPECT_FALSE(Socket::IsPeerError());
        EXPECT_TRUE(adopted.SetBroadcast());
        EXPECT_TRUE(adopted.SetReceiveBufferSize(65536));
        adopted.Close();
        EXPECT_FALSE(adopted.OwnsDescriptor());
        // Asking for the flags of a closed descriptor fails, which proves the close. The
        // destructor still runs at the end of this block, with ownership already given up.
        EXPECT_EQ(-1, fcntl(descriptor, F_GETFD));
    }
}

TEST(Sockets, BroadcastAddressesAreBoundedByTheCallersArray)
{
    uint32_t all[64];
    const int count = GetBroadcastAddresses(all, 64);
    ASSERT_GE(count, 0);
    // Strictly less covers both promises, ascending order and no duplicates. With fewer than two
    // addresses there is nothing to compare.
    for (int i = 1; i < count; ++i)
        EXPECT_LT(all[i - 1], all[i]);

    // The pattern shows which slots were written: none with capacity 0, only the first with
    // capacity 1.
    uint32_t bounded[2] = {0xDEADBEEF, 0xDEADBEEF};
    EXPECT_EQ(0, GetBroadcastAddresses(bounded, 0));
    EXPECT_EQ(0xDEADBEEFu, bounded[0]);
    // The result is the number written and not the number found, so it is 1 even on a machine with
    // several interfaces.
    EXPECT_EQ(count > 0 ? 1 : 0, GetBroadcastAddresses(bounded, 1));
    if (count > 0)
    {
        EXPECT_EQ(all[0], bounded[0]);
    }
    EXPECT_EQ(0xDEADBEEFu, bounded[1]);
}
