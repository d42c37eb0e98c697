#include "Runtime/Threads/Semaphore.h"

#include <cerrno>
#include <ctime>

Semaphore::Semaphore()
{
    sem_init(&m_Semaphore, 0, 0);
}

Semaphore::~Semaphore()
{
    sem_destroy(&m_Semaphore);
}

void Semaphore::Signal(int count)
{
    for (int i = 0; i < count; ++i)
        sem_post(&m_Semaphore);
}

bool Semaphore::WaitForSignal(int milliseconds)
{
    if (milliseconds < 0)
    {
        while (sem_wait(&m_Semaphore) != 0)
            if (errno != EINTR)
                return false;
        return true;
    }
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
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
