#include "Testing/LoopbackSocketGuard.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    constexpr int kTrackedDescriptors = 65536;

    // Set once the socket of the descriptor was seen with its local address; a new socket clears it.
    std::atomic<uint8_t> s_Seen[kTrackedDescriptors];
    std::atomic<LoopbackSocketReport> s_Report{nullptr};
    // The process that set the report, and the one that reads the other processes' reports.
    std::atomic<pid_t> s_ReportProcess{0};
    std::atomic<pid_t> s_ReportsOwner{0};
    std::atomic<int> s_ReportCount{0};
    off_t s_ReportsRead = 0;
    constexpr const char* kReportsVariable = "LUDEX_SOCKET_REPORTS";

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

    // Appends the text as one line (written at once, so the lines of several processes do not mix) to the file
    // the environment variable names, when it names one.
    void AppendLine(const char* variable, const char* text)
    {
        const char* path = std::getenv(variable);
        if (path == nullptr || *path == 0)
            return;
        const int file = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (file < 0)
            return;
        char line[300];
        const int length = std::snprintf(line, sizeof(line), "%s\n", text);
        if (length > 0 && write(file, line, size_t(std::min(length, int(sizeof(line)) - 1))) < 0)
        {
        }
        close(file);
    }

    void ListSocket(const char* line)
    {
        AppendLine("LUDEX_SOCKET_LIST", line);
    }

    // A report of a process other than the reports' owner, one line for the owner to read.
    void AppendReport(const char* text)
    {
        if (getpid() != s_ReportsOwner.load(std::memory_order_relaxed))
            AppendLine(kReportsVariable, text);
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
        AppendReport(text);
        if (LoopbackSocketReport report = s_Report.load(std::memory_order_acquire))
        {
            // A forked child's report is its parent's to give.
            if (getpid() == s_ReportProcess.load(std::memory_order_relaxed))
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

LoopbackSocketReport SetLoopbackSocketReport(LoopbackSocketReport report)
{
    s_ReportProcess.store(getpid(), std::memory_order_relaxed);
    return s_Report.exchange(report, std::memory_order_acq_rel);
}

void StartOtherProcessSocketReports(const char* path)
{
    if (const char* inherited = std::getenv(kReportsVariable); inherited != nullptr && *inherited != 0)
        return;
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0)
        return;
    close(file);
    s_ReportsOwner.store(getpid(), std::memory_order_relaxed);
    s_ReportsRead = 0;
    setenv(kReportsVariable, path, 1);
}

std::string TakeOtherProcessSocketReports()
{
    const char* path = std::getenv(kReportsVariable);
    if (path == nullptr || getpid() != s_ReportsOwner.load(std::memory_order_relaxed))
        return {};
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return {};
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = pread(file, buffer, sizeof(buffer), s_ReportsRead)) > 0; s_ReportsRead += n)
        text.append(buffer, size_t(n));
    close(file);
    return text;
}

void AddOtherProcessSocketReport(const char* text)
{
    AppendReport(text);
    // Made in the test's own process (a program it could not start): given there, or it would go nowhere.
    if (getpid() == s_ReportProcess.load(std::memory_order_relaxed))
        if (LoopbackSocketReport report = s_Report.load(std::memory_order_acquire))
            report(text);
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

// A raw system call reaches the same checks as the library's calls. Its six arguments are read as the
// library's own syscall reads them, past what a caller with fewer passes: not an access the sanitizer may
// check.
extern "C" __attribute__((no_sanitize("address"))) long syscall(long number, ...) __THROW
{
    // No function-local static: its guard waits through syscall.
    using Next = long (*)(long, ...);
    static std::atomic<Next> s_Next{nullptr};
    Next next = s_Next.load(std::memory_order_acquire);
    if (next == nullptr)
    {
        next = NextFunction<Next>("syscall");
        s_Next.store(next, std::memory_order_release);
    }
    va_list list;
    va_start(list, number);
    long a[6];
    for (long& argument : a)
        argument = va_arg(list, long);
    va_end(list);
    const long result = next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
    const int savedError = errno;
    const int descriptor = int(a[0]);
    switch (number)
    {
        case SYS_socket:
            if (result >= 0 && result < kTrackedDescriptors)
                s_Seen[result].store(0, std::memory_order_relaxed);
            break;
        case SYS_bind: CheckSocket(descriptor, "bind"); break;
        case SYS_listen: CheckSocket(descriptor, "listen"); break;
        case SYS_connect: CheckSocket(descriptor, "connect"); break;
        case SYS_sendto: CheckSocket(descriptor, "sendto"); break;
        case SYS_sendmsg: CheckSocket(descriptor, "sendmsg"); break;
        case SYS_sendmmsg: CheckSocket(descriptor, "sendmmsg"); break;
        default: break;
    }
    errno = savedError;
    return result;
}
