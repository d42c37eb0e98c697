/*
 * Wraps a recursive pthread mutex, so each Lock or successful TryLock needs its own Unlock.
 */
#include "Runtime/Threads/Mutex.h"

Mutex::Mutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&m_Mutex);
}

void Mutex::Lock()
{
    pthread_mutex_lock(&m_Mutex);
}

void Mutex::Unlock()
{
    pthread_mutex_unlock(&m_Mutex);
}

bool Mutex::TryLock()
{
    return pthread_mutex_trylock(&m_Mutex) == 0;
}

void Mutex::BlockUntilUnlocked()
{
    // Does not wait when the calling thread already owns the mutex, as it is recursive.
    Lock();
    Unlock();
}
