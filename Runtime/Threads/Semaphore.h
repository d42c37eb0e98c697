// Counting semaphore, created with count 0.
#pragma once

#include <semaphore.h>

class Semaphore
{
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Signal(int count = 1);
    // Blocks until a unit is available; -1 waits forever. True when signalled, false on time-out.
    bool WaitForSignal(int milliseconds = -1);

private:
    sem_t m_Semaphore;
};
