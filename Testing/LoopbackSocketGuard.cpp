#include "Testing/LoopbackSocketGuard.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    constexpr int kTrackedDescriptors = 65536;

    // Set once the socket of the descriptor was seen with its local address; a new socket clears it.
    std::atomic<uint8_t> s_Seen[kTrackedDescriptors];
    std::atomic<LoopbackSocketReport> s_Report{nullptr};
    std::atomic<int> s_ReportCount{0};

    template<class Function>
    Function NextFunction(const char* name)
    {
        return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    }

    bool IsLoopback(const sockaddr_storage& address)
    {
        if (address.ss_family == AF_INET)
        {
            const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr);
            return (ip >> 24) == 127;
        }
        const in6_addr& ip = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&ip))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&ip) && ip.s6_addr[12] == 127;
    }

    void ListSocket(const char* line)
    {
        const char* path = std::getenv("LUDEX_SOCKET_LIST");
        if (path == nullptr || *path == 0)
            return;
        const int file = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (file < 0)
            return;
        char text[200];
        const int length = std::snprintf(text, sizeof(text), "%s\n", line);
        if (length > 0 && write(file, text, size_t(length)) < 0)
        {
        }
        close(file);
    }

    // Reads the local address once the socket has one: listed, and reported when not on loopback.
    void CheckSocket(int descriptor, const char* call)
    {
        if (descriptor < 0 || descriptor >= kTrackedDescriptors ||
            s_Seen[descriptor].load(std::memory_order_relaxed) != 0)
            return;
        const int savedError = errno;
        sockaddr_storage address = {};
        socklen_t length = sizeof(address);
        const bool named = getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        int type = 0;
        socklen_t typeLength = sizeof(type);
        getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &typeLength);
        errno = savedError;
        if (!named)
            return;
        if (address.ss_family != AF_INET && address.ss_family != AF_INET6)
        {
            s_Seen[descriptor].store(1, std::memory_order_relaxed);
            return;
        }
        const bool v4 = address.ss_family == AF_INET;
        const uint16_t port = ntohs(
            v4 ? reinterpret_cast<const sockaddr_in&>(address).sin_port
               : reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
        // Not bound yet (a connect that failed before the system chose an address).
        if (port == 0)
            return;
        if (s_Seen[descriptor].exchange(1, std::memory_order_relaxed) != 0)
            return;
        char ip[INET6_ADDRSTRLEN] = {};
        inet_ntop(address.ss_family,
            v4 ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in&>(address).sin_addr)
               : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr),
            ip, sizeof(ip));
        char line[160];
        std::snprintf(line, sizeof(line), "%d %s %s %s:%u", int(getpid()), call, type == SOCK_STREAM ? "tcp" : "udp",
            ip, unsigned(port));
        ListSocket(line);
        if (IsLoopback(address))
            return;
        s_ReportCount.fetch_add(1, std::memory_order_relaxed);
        char text[256];
        std::snprintf(text, sizeof(text),
            "A socket was bound on a non-loopback address (%s): tests bind and talk to 127.0.0.1 only.", line);
        if (LoopbackSocketReport report = s_Report.load(std::memory_order_acquire))
        {
            report(text);
            return;
        }
        std::fprintf(stderr, "%s\n", text);
        std::abort();
    }
    // The call, then the check; the call's error number is kept.
    template<typename Function, typename... Arguments>
    auto CallAndCheck(const char* call, Function next, int descriptor, Arguments... arguments)
    {
        const auto result = next(descriptor, arguments...);
        const int savedError = errno;
        CheckSocket(descriptor, call);
        errno = savedError;
        return result;
    }
}  // namespace

void SetLoopbackSocketReport(LoopbackSocketReport report)
{
    s_Report.store(report, std::memory_order_release);
}

int GetNonLoopbackSocketCount()
{
    return s_ReportCount.load(std::memory_order_relaxed);
}

extern "C" int socket(int domain, int type, int protocol) __THROW
{
    static const auto s_Next = NextFunction<int (*)(int, int, int)>("socket");
    const int descriptor = s_Next(domain, type, protocol);
    if (descriptor >= 0 && descriptor < kTrackedDescriptors)
        s_Seen[descriptor].store(0, std::memory_order_relaxed);
    return descriptor;
}

extern "C" int bind(int descriptor, const sockaddr* address, socklen_t length) __THROW
{
    static const auto s_Next = NextFunction<int (*)(int, const sockaddr*, socklen_t)>("bind");
    return CallAndCheck("bind", s_Next, descriptor, address, length);
}

extern "C" int listen(int descriptor, int backlog) __THROW
{
    static const auto s_Next = NextFunction<int (*)(int, int)>("listen");
    return CallAndCheck("listen", s_Next, descriptor, backlog);
}

extern "C" int connect(int descriptor, const sockaddr* address, socklen_t length)
{
    static const auto s_Next = NextFunction<int (*)(int, const sockaddr*, socklen_t)>("connect");
    return CallAndCheck("connect", s_Next, descriptor, address, length);
}

extern "C" ssize_t sendto(int descriptor, const void* bytes, size_t length, int flags, const sockaddr* to,
    socklen_t toLength)
{
    static const auto s_Next = NextFunction<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>(
        "sendto");
    return CallAndCheck("sendto", s_Next, descriptor, bytes, length, flags, to, toLength);
}

extern "C" ssize_t sendmsg(int descriptor, const msghdr* message, int flags)
{
    static const auto s_Next = NextFunction<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    return CallAndCheck("sendmsg", s_Next, descriptor, message, flags);
}

extern "C" int sendmmsg(int descriptor, mmsghdr* messages, unsigned int count, int flags)
{
    static const auto s_Next = NextFunction<int (*)(int, mmsghdr*, unsigned int, int)>("sendmmsg");
    return CallAndCheck("sendmmsg", s_Next, descriptor, messages, count, flags);
}
