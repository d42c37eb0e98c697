/*
 * Wraps an unnamed POSIX semaphore and tracks its lifetime in one flag, so a signal or wait after
 * Destroy returns at once without touching it. The flag is a plain bool: Create, Destroy and Reset
 * must not overlap other calls.
 */
#include "Runtime/Threads/Semaphore.h"

#include <cerrno>
#include <ctime>

Semaphore::Semaphore() : m_Created(false)
{
    Create();
}

Semaphore::~Semaphore()
{
    Destroy();
}

void Semaphore::Create()
{
    if (m_Created)
        return;
    sem_init(&m_Semaphore, 0, 0);
    m_Created = true;
}

void Semaphore::Destroy()
{
    if (!m_Created)
        return;
    sem_destroy(&m_Semaphore);
    m_Created = false;
}

void Semaphore::Reset()
{
    Destroy();
    Create();
}

void Semaphore::Signal(int count)
{
    if (!m_Created)
        return;
    for (int i = 0; i < count; ++i)
        sem_post(&m_Semaphore);
}

bool Semaphore::WaitForSignal(int milliseconds)
{
    if (!m_Created)
        return false;
    if (milliseconds < 0)
    {
        while (sem_wait(&m_Semaphore) != 0)
            if (errno != EINTR)
                return false;
        return true;
    }
    if (milliseconds == 0)
    {
        while (sem_trywait(&m_Semaphore) != 0)
            if (errno != EINTR)
                return false;
        return true;
    }
    // sem_timedwait, not sem_clockwait: the thread sanitizer sees only the former as a blocking wait
    // (signals reach the thread while it waits, so the collector can stop it) and as ordering.
    timespec deadline;
    // The deadline is absolute, so a wait interrupted by a signal handler resumes with the time
    // that is left, not the full time-out.
    clock_gettime(CLOCK_REALTIME, &deadline);
    long long nanoseconds = static_cast<long long>(milliseconds) * 1000000LL;
    deadline.tv_sec += static_cast<time_t>(nanoseconds / 1000000000LL);
    deadline.tv_nsec += static_cast<long>(nanoseconds % 1000000000LL);
    // tv_nsec must stay below one second. Starting 0.9 s into a second, 1250 ms adds 1 s and 0.25
    // s; the 1.15 s fraction becomes one more second and 0.15 s.
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;)
    {
        if (sem_timedwait(&m_Semaphore, &deadline) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}
