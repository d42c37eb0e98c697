// Recursive mutex over the platform mutex: the owning thread may lock it again.
#pragma once

#include <pthread.h>

class Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    bool TryLock();
    // Returns once whoever held the mutex has released it.
    void BlockUntilUnlocked();

    class AutoLock
    {
    public:
        explicit AutoLock(Mutex& m) : m_Mutex(m) { m_Mutex.Lock(); }
        ~AutoLock() { m_Mutex.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        Mutex& m_Mutex;
    };

private:
    pthread_mutex_t m_Mutex;
};
