#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>

#include "Runtime/Core/Containers/String.h"

// Stored address header of one datagram send or receive.
struct SocketMessageHeader
{
    int flags = 0;
    sockaddr* address = nullptr;
    socklen_t addressLength = 0;
};

// Owns one socket descriptor and closes it on destruction.
class Socket
{
public:
    Socket(int family, int type, int protocol);
    virtual ~Socket();

    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Returns true when result reports an error other than ignoreError; logs it when message is given.
    static bool CheckError(int result, const char* message = nullptr, int ignoreError = 0, int contextInstanceID = 0);

    bool SetBlocking(bool blocking);
    bool SetNoSigPipe(bool value);

    int Send(const void* data, size_t length, SocketMessageHeader* header);
    int Receive(void* buffer, size_t size, SocketMessageHeader* header);

    static bool WouldBlock();
    static bool IsPeerError();
    static int GetLastError();

    int GetDescriptor() const { return fd; }
    int GetIOFlags() const { return ioFlags; }
    void SetIOFlags(int flags) { ioFlags = flags; }

protected:
    explicit Socket(int descriptor) : fd(descriptor), ioFlags(0) {}

    int32_t fd;
    int32_t ioFlags;
};

// Datagram socket with stored send and receive headers.
class UdpSocket : public Socket
{
public:
    UdpSocket();
    explicit UdpSocket(int descriptor);
    ~UdpSocket() override;

    void Close();

    int SendTo(const void* data, size_t length, const sockaddr* address, socklen_t addressLength);
    int RecvFrom(void* buffer, size_t size, sockaddr* address, socklen_t* addressLength);

    bool SetBroadcast();
    bool SetReceiveBufferSize(int bytes);

    bool OwnsDescriptor() const { return ownsDescriptor; }
    int GetFamily() const { return family; }

private:
    bool ownsDescriptor;
    SocketMessageHeader sendHeader;
    SocketMessageHeader receiveHeader;
    int32_t family;
};

int CreateSocket(int family, int type, int protocol);

// Opens a datagram socket bound to host (null: any address) and port; an IPv6 socket also serves IPv4.
int CreateBoundSocket(const char* host, uint16_t port, int* outFamily);

// Local port in host byte order, 65535 when it cannot be read.
uint16_t GetSocketLocalPort(int descriptor);

// Resolves a numeric host into destination; returns the address length, or -1 (also when it does not fit).
int ResolveNumericAddress(const char* host, uint16_t port, sockaddr* destination, size_t destinationSize, int family);

// The IPv4-mapped IPv6 address of an IPv4 text.
int ResolveIPv4AsIPv6(const char* ipv4, uint16_t port, sockaddr* destination, size_t destinationSize);

core::string AddressToString(const sockaddr* address, socklen_t length);
void AddressToHostAndPort(const sockaddr* address, socklen_t length, char* host, size_t hostSize, int* outPort);

// Directed broadcast addresses (network byte order) of the up, non-loopback, non point-to-point IPv4
// interfaces, ascending and unique. Writes at most capacity values; returns their number, or -1.
int GetBroadcastAddresses(uint32_t* addresses, int capacity);
