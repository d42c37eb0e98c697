/*
 * Wraps datagram and general sockets and converts between address structures and text. The Socket
 * methods leave errno as the error channel: success resets it to 0, failure keeps it for
 * WouldBlock, IsPeerError and GetLastError, which must be asked before another call changes it.
 * UdpSocket adds ownership of the descriptor and per-direction headers for addresses. The free
 * functions create and bind sockets, resolve numeric addresses without name lookups, and list
 * broadcast addresses.
 */
#include "Runtime/Network/Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    const char* const kSocketsSourceFile = "Runtime/Network/Sockets";

// Linux has no SO_NOSIGPIPE: sends carry MSG_NOSIGNAL instead.
#if defined(MSG_NOSIGNAL)
    const int kNoSignalSendFlag = MSG_NOSIGNAL;
#else
    const int kNoSignalSendFlag = 0;
#endif

    // The longest port, 65535, takes 5 characters and the terminator, so 8 bytes are enough.
    void FormatPort(uint16_t port, char (&text)[8])
    {
        snprintf(text, sizeof(text), "%hu", port);
    }
}  // namespace

Socket::Socket(int family, int type, int protocol) : fd(socket(family, type, protocol)), ioFlags(0)
{
    if (!CheckError(fd, "unable to create socket"))
        SetNoSigPipe(true);
}

Socket::~Socket()
{
    if (fd >= 0)
        close(fd);
}

// Returns true for an error, which is why callers negate it to report success. An errno equal to
// ignoreError counts as no error, and a null message suppresses only the log, not the result.
bool Socket::CheckError(int result, const char* message, int ignoreError, int contextInstanceID)
{
    if (result >= 0)
    {
        errno = 0;
        return false;
    }
    const int error = errno;
    if (error == ignoreError)
        return false;
    if (message != nullptr)
    {
        LogFormattedWithMode(kLogModeError, kSocketsSourceFile, 415, contextInstanceID, "Socket: %s, error: %s(%d)",
            message, strerror(error), error);
    }
    return true;
}

bool Socket::SetBlocking(bool blocking)
{
    if (fcntl(fd, F_SETFL, blocking ? 0 : O_NONBLOCK) == -1)
    {
        LogMessageWithMode("failed to set blocking mode", kLogModeError, kSocketsSourceFile, 382);
        return false;
    }
    return true;
}

bool Socket::SetNoSigPipe(bool value)
{
#if defined(SO_NOSIGPIPE)
    int option = value ? 1 : 0;
    return !CheckError(setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &option, sizeof(option)),
        "failed to install NOSIGPIPE");
#else
    (void)value;
    return true;
#endif
}

int Socket::Send(const void* data, size_t length, SocketMessageHeader* header)
{
    ssize_t result;
    if (header != nullptr)
        result = sendto(fd, data, length, header->flags | ioFlags | kNoSignalSendFlag, header->address,
            header->addressLength);
    else
        result = send(fd, data, length, ioFlags | kNoSignalSendFlag);
    // Without the reset, a caller that asks WouldBlock after a successful send could see the errno
    // of an earlier call. The result is the number of bytes sent, or -1.
    if (result >= 0)
        errno = 0;
    return static_cast<int>(result);
}

int Socket::Receive(void* buffer, size_t size, SocketMessageHeader* header)
{
    ssize_t result;
    // The system writes the sender's address to the header's buffer and replaces addressLength,
    // which therefore has to hold the room of that buffer before the call.
    if (header != nullptr)
        result = recvfrom(fd, buffer, size, header->flags | ioFlags, header->address, &header->addressLength);
    else
        result = recv(fd, buffer, size, ioFlags);
    if (result >= 0)
        errno = 0;
    return static_cast<int>(result);
}

// Covers the errors after which the same call can be tried again later; EINTR counts as one of
// them.
bool Socket::WouldBlock()
{
    const int error = errno;
    return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS || error == EINTR;
}

// Errors that concern one message or one peer, as opposed to the socket as a whole.
bool Socket::IsPeerError()
{
    const int error = errno;
    return error == EMSGSIZE || error == ECONNRESET || error == EHOSTDOWN || error == EHOSTUNREACH;
}

int Socket::GetLastError()
{
    return errno;
}

UdpSocket::UdpSocket() : Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), ownsDescriptor(true), family(AF_INET) {}

// Takes over an existing descriptor and makes it non-blocking. If that fails, the descriptor is
// closed and the object is left with -1, so callers find out from the descriptor. A descriptor of
// -1 takes the same path without a close.
UdpSocket::UdpSocket(int descriptor) : Socket(descriptor), ownsDescriptor(descriptor != -1), family(0)
{
    SetNoSigPipe(true);
    if (!SetBlocking(false))
    {
        if (ownsDescriptor && fd >= 0)
            close(fd);
        fd = -1;
        ownsDescriptor = false;
        ConsolePrintf("Error: cannot set socket in non block mode\n");
    }
}

UdpSocket::~UdpSocket()
{
    // The base destructor closes any descriptor that is not negative, so resetting it here is what
    // leaves one open that this object does not own.
    if (!ownsDescriptor)
        fd = -1;
}

void UdpSocket::Close()
{
    // Closing clears the ownership too, so a second Close does nothing and the destructors do not
    // close a number the system may have given out again.
    if (ownsDescriptor)
    {
        close(fd);
        fd = -1;
        ownsDescriptor = false;
    }
}

int UdpSocket::SendTo(const void* data, size_t length, const sockaddr* address, socklen_t addressLength)
{
    sendHeader.flags = 0;
    // The header's address field is writable because receiving uses it as well; sendto only reads
    // through it.
    sendHeader.address = const_cast<sockaddr*>(address);
    sendHeader.addressLength = addressLength;
    return Send(data, length, &sendHeader);
}

int UdpSocket::RecvFrom(void* buffer, size_t size, sockaddr* address, socklen_t* addressLength)
{
    receiveHeader.flags = 0;
    receiveHeader.address = address;
    // The length is the room on the way in and the address's own length on the way out. When the
    // room was too small, the returned length is larger than what was stored, so callers must
    // compare the two.
    receiveHeader.addressLength = addressLength != nullptr ? *addressLength : 0;
    const int result = Receive(buffer, size, &receiveHeader);
    if (addressLength != nullptr)
        *addressLength = receiveHeader.addressLength;
    return result;
}

bool UdpSocket::SetBroadcast()
{
    int value = 1;
    // The null message keeps a failure out of the log; only the result tells of it.
    // SetReceiveBufferSize does the same.
    return !CheckError(setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof(value)), nullptr);
}

bool UdpSocket::SetReceiveBufferSize(int bytes)
{
    return !CheckError(setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)), nullptr);
}

int CreateSocket(int family, int type, int protocol)
{
    const int descriptor = socket(family, type, protocol);
    if (descriptor < 0)
        return descriptor;
    // Keeps the descriptor from being inherited by a program this process starts with exec.
    fcntl(descriptor, F_SETFD, FD_CLOEXEC);
#if defined(SO_NOSIGPIPE)
    int one = 1;
    setsockopt(descriptor, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof(one));
#endif
    return descriptor;
}

namespace
{
    // A socket for one resolver result; an IPv6 socket is switched to serve IPv4 as well. -1 on failure.
    int OpenSocketForResult(const addrinfo* info)
    {
        const int descriptor = CreateSocket(info->ai_family, info->ai_socktype, info->ai_protocol);
        if (descriptor < 0 || info->ai_family != AF_INET6)
            return descriptor;
        // With IPV6_V6ONLY off, the socket also receives IPv4 traffic, whose senders appear as
        // mapped addresses such as ::ffff:10.0.0.1.
        int off = 0;
        if (setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) == 0)
            return descriptor;
        ConsolePrintf("Cannot switch socket in dual mode");
        close(descriptor);
        return -1;
    }
}  // namespace

int CreateBoundSocket(const char* host, uint16_t port, int* outFamily)
{
    char portText[8];
    FormatPort(port, portText);

    addrinfo hints = {};
    // The passive flag matters only for a null host, which then resolves to the wildcard address.
    // Port 0 lets the system choose one, to be read with GetSocketLocalPort.
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    const int status = getaddrinfo(host, portText, &hints, &results);
    if (status != 0)
    {
        ConsolePrintf("getaddrinfo: %s\n", gai_strerror(status));
        return -1;
    }

    int descriptor = -1;
    const addrinfo* chosen = nullptr;
    // First pass: an IPv6 socket that serves IPv4 too; second pass: any result.
    for (int pass = 0; pass < 2 && chosen == nullptr; ++pass)
    {
        for (const addrinfo* info = results; info != nullptr; info = info->ai_next)
        {
            if (pass == 0 && info->ai_family != AF_INET6)
                continue;
            descriptor = OpenSocketForResult(info);
            if (descriptor >= 0)
            {
                chosen = info;
                break;
            }
        }
    }

    if (chosen == nullptr)
    {
        ConsolePrintf("Error: cannot bind socket\n");
        freeaddrinfo(results);
        return -1;
    }

    // The chosen entry belongs to the result list, so the bind and the read of its family have to
    // come before freeaddrinfo.
    const int bindResult = bind(descriptor, chosen->ai_addr, chosen->ai_addrlen);
    if (outFamily != nullptr)
        *outFamily = chosen->ai_family;
    freeaddrinfo(results);
    if (bindResult != 0)
    {
        ConsolePrintf(
            "Socket: bind failed, error: Only one usage of each socket address (protocol/network address/port) is normally permitted.\n");
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// Returns the port in host byte order, or 65535 when the address cannot be read or is neither IPv4
// nor IPv6.
uint16_t GetSocketLocalPort(int descriptor)
{
    sockaddr_storage address = {};
    socklen_t length = sizeof(address);
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 65535;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    return 65535;
}

int ResolveNumericAddress(const char* host, uint16_t port, sockaddr* destination, size_t destinationSize, int family)
{
    if (host == nullptr)
        return -1;

    char portText[8];
    FormatPort(port, portText);

    if (family != AF_INET6 && family != AF_INET)
    {
        ConsolePrintf("invalid address {%s} or port {%d}\n", host, static_cast<int>(port));
        return -1;
    }

    addrinfo hints = {};
    // Accepts address literals only, so no name server is asked and a host name fails.
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;

    addrinfo* results = nullptr;
    char mapped[47];
    const char* text = host;
    if (family == AF_INET6)
    {
        // This call only tests whether the text is an IPv6 literal. Its result is freed at once,
        // since the common call below resolves again into the same pointer.
        if (getaddrinfo(host, portText, &hints, &results) == 0)
        {
            freeaddrinfo(results);
            results = nullptr;
        }
        else
        {
            // An IPv4 literal becomes its IPv4-mapped IPv6 address.
            snprintf(mapped, sizeof(mapped), "::FFFF:%s", host);
            text = mapped;
        }
    }

    const int status = getaddrinfo(text, portText, &hints, &results);
    if (status != 0)
    {
        ConsolePrintf("getaddrinfo: %s\n", gai_strerror(status));
        return -1;
    }

    const size_t length = results->ai_addrlen;
    // A null destination fails like one that is too small. On Linux an IPv4 address needs 16 bytes
    // and an IPv6 address 28.
    if (destination == nullptr || length > destinationSize)
    {
        ConsolePrintf("invalid address {%s}: %d bytes do not fit in %d\n", host, static_cast<int>(length),
            static_cast<int>(destinationSize));
        freeaddrinfo(results);
        return -1;
    }
    // Clears the whole destination, not just the part the address covers. The failures above
    // return earlier and leave it untouched.
    memset(destination, 0, destinationSize);
    memcpy(destination, results->ai_addr, length);
    freeaddrinfo(results);
    return static_cast<int>(length);
}

int ResolveIPv4AsIPv6(const char* ipv4, uint16_t port, sockaddr* destination, size_t destinationSize)
{
    const in_addr_t parsed = ipv4 != nullptr ? inet_addr(ipv4) : 0;
    if (parsed == 0 || parsed == INADDR_NONE)
    {
        LogFormattedWithMode(kLogModeError, kSocketsSourceFile, 1013, 0, "Wrong ipv4 address {%s}",
            ipv4 != nullptr ? ipv4 : "");
        return -1;
    }
    // Print the parsed address back in dotted form so that every form inet_addr accepts maps alike.
    in_addr address = {};
    address.s_addr = parsed;
    char dotted[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &address, dotted, sizeof(dotted));
    char mapped[sizeof("::ffff:") + INET_ADDRSTRLEN];
    snprintf(mapped, sizeof(mapped), "::ffff:%s", dotted);
    return ResolveNumericAddress(mapped, port, destination, destinationSize, AF_INET6);
}

core::string AddressToString(const sockaddr* address, socklen_t length)
{
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    const int status = getnameinfo(address, length, host, sizeof(host), service, sizeof(service),
        NI_NUMERICHOST | NI_NUMERICSERV);
    if (status != 0)
    {
        ConsolePrintf("getnameinfo: %s\n", gai_strerror(status));
        return core::string("xxxx:xx");
    }
    // An IPv6 host gets no brackets: ::1 with port 7777 reads ::1:7777, so the port is what
    // follows the last colon.
    core::string result(host);
    result += ":";
    result += service;
    return result;
}

void AddressToHostAndPort(const sockaddr* address, socklen_t length, char* host, size_t hostSize, int* outPort)
{
    char service[NI_MAXSERV];
    const int status = getnameinfo(address, length, host, static_cast<socklen_t>(hostSize), service, sizeof(service),
        NI_NUMERICHOST | NI_NUMERICSERV);
    // A host buffer too small for the text ends here as well, with the port set to -1.
    if (status != 0)
    {
        ConsolePrintf("getnameinfo: %s\n", gai_strerror(status));
        if (outPort != nullptr)
            *outPort = -1;
        return;
    }
    if (outPort != nullptr)
        *outPort = atoi(service);
}

// Returns how many addresses were written, at most capacity, or -1 when the interfaces cannot be
// listed. Addresses beyond the capacity are dropped without notice.
int GetBroadcastAddresses(uint32_t* addresses, int capacity)
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return -1;

    // Unique, ascending values; few interfaces, so a sorted insert into a small array is enough.
    dynamic_array<uint32_t> found(kMemOknet);
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next)
    {
        // Passes only interfaces that are up and are neither loopback nor point-to-point: of the
        // three flags, IFF_UP must be the only one set.
        if ((entry->ifa_flags & (IFF_UP | IFF_LOOPBACK | IFF_POINTOPOINT)) != IFF_UP)
            continue;
        if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const uint32_t ip = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        const uint32_t mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr;
        const uint32_t broadcast = ip | ~mask;
        size_t position = 0;
        while (position < found.size() && found[position] < broadcast)
            ++position;
        // Two interfaces in the same subnet give the same broadcast address, which is listed once.
        if (position < found.size() && found[position] == broadcast)
            continue;
        found.insert(found.begin() + position, broadcast);
    }
    freeifaddrs(interfaces);

    int written = 0;
    for (size_t i = 0; i < found.size() && written < capacity; ++i)
        addresses[written++] = found[i];
    return written;
}
