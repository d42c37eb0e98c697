// Catches a reader that blocks opening a FIFO, without starting a thread: every second until the
// watch ends, a signal interrupts the reader and its handler opens the FIFO at the path for
// writing, recording a reader that has it open. A reader that retries its open after the signal
// gets through to a writer the handler holds until the next second, so it ends too.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

class FifoOpenWatch
{
public:
    // Starts watching the path; makes a FIFO there unless told not to.
    explicit FifoOpenWatch(const std::string& path, bool make = true)
    {
        m_Made = make && ::mkfifo(path.c_str(), 0600) == 0;
        std::strncpy(s_Path, path.c_str(), sizeof(s_Path) - 1);
        s_Released = 0;
        struct sigaction action = {};
        action.sa_handler = &FifoOpenWatch::OnAlarm;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGALRM, &action, &m_Previous);
        const struct itimerval timer = {{1, 0}, {1, 0}};
        ::setitimer(ITIMER_REAL, &timer, nullptr);
    }
    ~FifoOpenWatch()
    {
        const struct itimerval off = {};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigaction(SIGALRM, &m_Previous, nullptr);
        if (s_Held >= 0)
            ::close(s_Held);
        s_Held = -1;
    }
    FifoOpenWatch(const FifoOpenWatch&) = delete;
    FifoOpenWatch& operator=(const FifoOpenWatch&) = delete;

    bool Made() const { return m_Made; }
    // Whether a reader had to be released.
    bool Released() const { return s_Released != 0; }

private:
    static void OnAlarm(int)
    {
        const int saved = errno;
        if (s_Held >= 0)
            ::close(s_Held);
        s_Held = -1;
        const int fd = ::open(s_Path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat info;
        if (fd >= 0)
        {
            if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode))
                s_Released = 1;
            ::close(fd);
        }
        else if (errno == ENXIO)
            s_Held = ::open(s_Path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        errno = saved;
    }

    static inline char s_Path[4096] = {};
    static inline volatile sig_atomic_t s_Released = 0;
    static inline volatile sig_atomic_t s_Held = -1;
    struct sigaction m_Previous = {};
    bool m_Made = false;
};
